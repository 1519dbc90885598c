// The only translation unit that includes jsoncons: its schema validator is
// header-only and costs half a minute and most of a gigabyte to compile.
#include "base/json_schema.h"

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <functional>
#include <jsoncons/json.hpp>
#include <jsoncons_ext/jsonschema/jsonschema.hpp>
#include <utility>

namespace caplume::base {

const char* const kDraft07SchemaUri = "http://json-schema.org/draft-07/schema#";

namespace {

namespace jcs = jsoncons::jsonschema;
// Objects with sorted keys: the validator looks members up by name all the
// time, and the order-preserving variant searches linearly (measured: twice
// as slow over profile documents). Violations therefore come in key order.
using JcJson = jsoncons::json;
using Message = jcs::validation_message;

// ---------------------------------------------------------------------------
// Running on a large stack
//
// The validator recurses once per nesting level of the document and schema,
// and std::regex (which it uses for "pattern" and "patternProperties")
// recurses once per character of the string it matches: a 50,000-character
// key overflows an 8 MB stack. Large or deep input is therefore validated on
// a thread of its own with a large stack (only the pages actually used are
// ever committed), and the limits on depth and string length keep it inside
// that stack.
constexpr std::size_t kValidatorStackBytes = std::size_t{256} << 20;

void run_on_large_stack(const std::function<void()>& fn) {
    struct Task {
        const std::function<void()>* fn;
        std::exception_ptr error;
    } task{&fn, nullptr};
    auto body = [](void* arg) -> void* {
        auto* t = static_cast<Task*>(arg);
        try {
            (*t->fn)();
        } catch (...) {
            t->error = std::current_exception();
        }
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_t thread;
    bool started = pthread_attr_init(&attr) == 0;
    if (started) {
        started = pthread_attr_setstacksize(&attr, kValidatorStackBytes) == 0 &&
                  pthread_create(&thread, &attr, body, &task) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started) throw Error("Cannot start the schema validator: no thread for its stack");
    pthread_join(thread, nullptr);
    if (task.error) std::rethrow_exception(task.error);
}

// ---------------------------------------------------------------------------
// Limits

struct LimitBreach {
    std::vector<std::string> path;
    std::string message;
    Json instance;
};

struct TreeShape {
    std::optional<LimitBreach> breach;
    std::size_t depth = 0;    // containers on the longest chain
    std::size_t longest = 0;  // longest string, key or value
};

// Ordinary documents are validated right on the caller's stack: starting a
// thread costs about as much as converting the document. These bounds keep
// the recursion far inside an 8 MB stack, even with sanitizers.
constexpr std::size_t kInlineDepth = 64;
constexpr std::size_t kInlineStringLength = 2048;

// Walks the tree without recursion: its shape, and the first place that
// breaks kMaxDepth or kMaxStringLength.
TreeShape scan_tree(const Json& root) {
    TreeShape shape;
    auto too_long = [&shape](const std::string& s) {
        shape.longest = std::max(shape.longest, s.size());
        return s.size() > JsonSchema::kMaxStringLength;
    };
    auto long_message = [](const char* what, std::size_t size) {
        return std::string(what) + " of " + std::to_string(size) +
               " characters is longer than the limit of " + std::to_string(JsonSchema::kMaxStringLength);
    };
    if (root.is_string() && too_long(root.get_ref<const std::string&>())) {
        shape.breach =
            LimitBreach{{}, long_message("String", root.get_ref<const std::string&>().size()), root};
        return shape;
    }
    if (!root.is_structured()) return shape;

    struct Frame {
        const Json* node;
        Json::const_iterator it;
        std::size_t index;
    };
    std::vector<Frame> stack;
    std::vector<std::string> path;
    stack.push_back({&root, root.cbegin(), 0});
    shape.depth = 1;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.it == top.node->cend()) {
            stack.pop_back();
            if (!path.empty()) path.pop_back();
            continue;
        }
        const Json& child = *top.it;
        std::string step = top.node->is_object() ? top.it.key() : std::to_string(top.index);
        ++top.it;
        ++top.index;
        if (top.node->is_object() && too_long(step)) {
            std::size_t size = step.size();
            path.push_back(std::move(step));
            shape.breach = LimitBreach{path, long_message("Key", size), child};
            return shape;
        }
        if (child.is_string() && too_long(child.get_ref<const std::string&>())) {
            path.push_back(std::move(step));
            shape.breach =
                LimitBreach{path, long_message("String", child.get_ref<const std::string&>().size()), child};
            return shape;
        }
        if (child.is_structured()) {
            path.push_back(std::move(step));
            if (stack.size() >= JsonSchema::kMaxDepth) {
                // The value itself is as deep as what was refused: give none.
                shape.breach = LimitBreach{
                    path, "Value nested deeper than " + std::to_string(JsonSchema::kMaxDepth) + " levels",
                    Json()};
                return shape;
            }
            stack.push_back({&child, child.cbegin(), 0});
            shape.depth = std::max(shape.depth, stack.size());
        }
    }
    return shape;
}

bool fits_inline(const TreeShape& shape) {
    return shape.depth <= kInlineDepth && shape.longest <= kInlineStringLength;
}

void run_validator(const TreeShape& shape, const std::function<void()>& fn) {
    if (fits_inline(shape))
        fn();
    else
        run_on_large_stack(fn);
}

// ---------------------------------------------------------------------------
// Conversion to jsoncons (recursive: depth was checked before)

JcJson to_jsoncons(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return JcJson::null();
        case Json::value_t::boolean:
            return JcJson(j.get<bool>());
        case Json::value_t::number_integer:
            return JcJson(j.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return JcJson(j.get<std::uint64_t>());
        case Json::value_t::number_float:
            return JcJson(j.get<double>());
        case Json::value_t::string: {
            const std::string& s = j.get_ref<const std::string&>();
            return JcJson(jsoncons::string_view(s.data(), s.size()));
        }
        case Json::value_t::array: {
            JcJson out(jsoncons::json_array_arg);
            out.reserve(j.size());
            for (const Json& item : j) out.push_back(to_jsoncons(item));
            return out;
        }
        case Json::value_t::object: {
            // One bulk insert sorts the members once.
            std::vector<std::pair<std::string, JcJson>> members;
            members.reserve(j.size());
            for (auto it = j.cbegin(); it != j.cend(); ++it)
                members.emplace_back(it.key(), to_jsoncons(it.value()));
            JcJson out(jsoncons::json_object_arg);
            out.insert(std::make_move_iterator(members.begin()), std::make_move_iterator(members.end()));
            return out;
        }
        default:  // binary and discarded values never come from a JSON text
            return JcJson::null();
    }
}

// ---------------------------------------------------------------------------
// Schema preparation
//
// jsoncons validates a schema-valued "additionalProperties" on its own and
// reports only "Additional property 'x' found but was invalid." at the
// enclosing object, dropping the errors that say what is wrong inside 'x'.
// The same constraint written as "patternProperties" reports those inner
// errors where they are. So each schema-valued additionalProperties becomes
// one more pattern that matches exactly the keys that no "properties" name
// and no other pattern covers.

std::string escape_regex_literal(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (std::string_view("^$\\.*+?()[]{}|").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// A pattern matching the keys that neither `properties` names nor any of
// `patterns` matches (patterns match anywhere in the key, as regex_search
// does; "[\s\S]*?" lets the lookahead try every start).
std::string unmatched_keys_pattern(const Json* properties, const Json* patterns) {
    std::string out = "^";
    if (properties && properties->is_object() && !properties->empty()) {
        out += "(?!(?:";
        bool first = true;
        for (auto it = properties->cbegin(); it != properties->cend(); ++it) {
            if (!first) out += '|';
            first = false;
            out += escape_regex_literal(it.key());
        }
        out += ")$)";
    }
    if (patterns && patterns->is_object()) {
        for (auto it = patterns->cbegin(); it != patterns->cend(); ++it)
            out += "(?![\\s\\S]*?(?:" + it.key() + "))";
    }
    return out;
}

bool has_backreference(const std::string& pattern) {
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            if (pattern[i + 1] >= '1' && pattern[i + 1] <= '9') return true;
            ++i;
        }
    }
    return false;
}

void rewrite_additional_properties(Json& schema);

void rewrite_schema_map(Json& map) {
    if (!map.is_object()) return;
    for (auto& entry : map.items()) rewrite_additional_properties(entry.value());
}

void rewrite_schema_list(Json& list) {
    if (list.is_array())
        for (Json& item : list) rewrite_additional_properties(item);
    else
        rewrite_additional_properties(list);
}

void rewrite_additional_properties(Json& schema) {
    if (!schema.is_object()) return;
    for (const char* key : {"additionalItems", "additionalProperties", "not", "if", "then", "else",
                            "contains", "propertyNames"}) {
        auto it = schema.find(key);
        if (it != schema.end()) rewrite_additional_properties(*it);
    }
    for (const char* key : {"properties", "patternProperties", "definitions", "dependencies"}) {
        auto it = schema.find(key);
        if (it != schema.end()) rewrite_schema_map(*it);
    }
    for (const char* key : {"items", "allOf", "anyOf", "oneOf"}) {
        auto it = schema.find(key);
        if (it != schema.end()) rewrite_schema_list(*it);
    }

    auto additional = schema.find("additionalProperties");
    if (additional == schema.end() || !additional->is_object() || additional->empty()) return;
    const Json* properties = schema.contains("properties") ? &schema["properties"] : nullptr;
    Json* patterns = schema.contains("patternProperties") ? &schema["patternProperties"] : nullptr;
    if (patterns && !patterns->is_object()) return;
    if (patterns) {
        // Group numbers of back-references would shift once the patterns
        // are joined: keep such (rare) schemas as they are.
        for (auto it = patterns->cbegin(); it != patterns->cend(); ++it)
            if (has_backreference(it.key())) return;
    }
    std::string pattern = unmatched_keys_pattern(properties, patterns);
    if (patterns && patterns->contains(pattern)) return;
    Json subschema = std::move(*additional);
    schema.erase("additionalProperties");
    schema["patternProperties"][pattern] = std::move(subschema);
}

// ---------------------------------------------------------------------------
// Choosing the most relevant violation
//
// Like Python jsonschema's best_match, but preferring the deepest place in
// the document: among errors, the one whose cause lies deepest; a wrapper
// (anyOf, oneOf, allOf, contains) is replaced by its most relevant inner
// error unless its two most relevant inner errors are equally relevant
// (then no branch stands out and the wrapper's own message is clearer).

struct Relevance {
    std::size_t depth;
    bool strong;    // not a mere "one of several branches failed"
    bool not_type;  // a type mismatch mostly says that a branch did not apply

    auto operator<=>(const Relevance&) const = default;
};

Relevance relevance(const Message& m) {
    const std::string& keyword = m.keyword();
    return {m.instance_location().tokens().size(), keyword != "anyOf" && keyword != "oneOf",
            keyword != "type"};
}

const Message& dig(const Message& message) {
    const Message* current = &message;
    while (!current->details().empty()) {
        const auto& details = current->details();
        const Message* best = &details[0];
        std::optional<Relevance> second;
        Relevance best_rank = relevance(*best);
        for (std::size_t i = 1; i < details.size(); ++i) {
            Relevance r = relevance(details[i]);
            if (r > best_rank) {
                second = best_rank;
                best = &details[i];
                best_rank = r;
            } else if (!second || r > *second) {
                second = r;
            }
        }
        if (second && *second == best_rank) break;
        current = best;
    }
    return *current;
}

const Json* value_at(const Json& root, const std::vector<std::string>& path) {
    const Json* node = &root;
    for (const std::string& step : path) {
        if (node->is_object()) {
            auto it = node->find(step);
            if (it == node->end()) return nullptr;
            node = &*it;
        } else if (node->is_array()) {
            std::size_t index = 0;
            auto [end, ec] = std::from_chars(step.data(), step.data() + step.size(), index);
            if (ec != std::errc() || end != step.data() + step.size() || index >= node->size())
                return nullptr;
            node = &(*node)[index];
        } else {
            return nullptr;
        }
    }
    return node;
}

std::optional<SchemaViolation> best_violation(const std::vector<Message>& errors, const Json& document) {
    if (errors.empty()) return std::nullopt;
    const Message* best = &dig(errors[0]);
    Relevance best_rank = relevance(*best);
    for (std::size_t i = 1; i < errors.size(); ++i) {
        const Message& leaf = dig(errors[i]);
        Relevance r = relevance(leaf);
        if (r > best_rank) {
            best = &leaf;
            best_rank = r;
        }
    }
    SchemaViolation violation;
    violation.message = best->message();
    violation.path = best->instance_location().tokens();
    if (const Json* value = value_at(document, violation.path)) violation.instance = *value;
    return violation;
}

std::vector<Message> collect_errors(const jcs::json_schema<JcJson>& schema, const JcJson& instance) {
    std::vector<Message> errors;
    schema.validate(instance, [&errors](const Message& m) -> jcs::walk_result {
        errors.push_back(m);
        return jcs::walk_result::advance;
    });
    return errors;
}

jcs::evaluation_options draft07_options() {
    jcs::evaluation_options options;
    options.default_version(jcs::schema_version::draft7());
    return options;
}

// The meta-schema checks subschemas through schema-valued
// additionalProperties too ("properties", "definitions"), so it gets the same
// preparation as our own schemas.
const jcs::json_schema<JcJson>& meta_schema() {
    static const jcs::json_schema<JcJson> meta = [] {
        Json text_form = Json::parse(jcs::draft7::schema_draft7<JcJson>::get_schema().to_string());
        rewrite_additional_properties(text_form);
        return jcs::make_json_schema(to_jsoncons(text_form), draft07_options());
    }();
    return meta;
}

}  // namespace

std::string SchemaViolation::location() const {
    if (path.empty()) return "<root>";
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i) out += " -> ";
        out += path[i];
    }
    return out;
}

struct JsonSchema::Impl {
    std::optional<jcs::json_schema<JcJson>> compiled;
};

JsonSchema::JsonSchema(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JsonSchema::JsonSchema(JsonSchema&&) noexcept = default;
JsonSchema& JsonSchema::operator=(JsonSchema&&) noexcept = default;
JsonSchema::~JsonSchema() = default;

JsonSchema JsonSchema::compile(const Json& schema) {
    TreeShape shape = scan_tree(schema);
    if (shape.breach) {
        SchemaViolation v{shape.breach->message, shape.breach->path, {}};
        throw SchemaInvalidError(v.message + " (at " + v.location() + ")");
    }
    auto impl = std::make_unique<Impl>();
    std::optional<std::string> invalid;
    run_validator(shape, [&] {
        JcJson original = to_jsoncons(schema);
        if (auto violation = best_violation(collect_errors(meta_schema(), original), schema)) {
            invalid = violation->message + " (at " + violation->location() + ")";
            return;
        }
        Json prepared = schema;
        rewrite_additional_properties(prepared);
        // Always draft-07, whatever version the schema names.
        if (prepared.is_object() && prepared.contains("$schema")) prepared["$schema"] = kDraft07SchemaUri;
        try {
            impl->compiled.emplace(jcs::make_json_schema(to_jsoncons(prepared), draft07_options()));
        } catch (const std::exception& e) {
            // Unresolvable references, patterns that do not compile, ...
            invalid = e.what();
        }
    });
    if (invalid) throw SchemaInvalidError(*invalid);
    return JsonSchema(std::move(impl));
}

std::optional<SchemaViolation> JsonSchema::validate(const Json& document) const {
    TreeShape shape = scan_tree(document);
    if (shape.breach)
        return SchemaViolation{std::move(shape.breach->message), std::move(shape.breach->path),
                               std::move(shape.breach->instance)};
    std::optional<SchemaViolation> result;
    run_validator(shape, [&] {
        try {
            result = best_violation(collect_errors(*impl_->compiled, to_jsoncons(document)), document);
        } catch (const std::exception& e) {
            throw Error(std::string("Schema validation failed: ") + e.what());
        }
    });
    return result;
}

}  // namespace caplume::base
