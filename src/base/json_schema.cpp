// The only translation unit that includes jsoncons: its schema validator is
// header-only and costs half a minute and most of a gigabyte to compile.
#include "base/json_schema.h"

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <jsoncons/json.hpp>
#include <jsoncons_ext/jsonschema/jsonschema.hpp>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/json_number.h"

// ---------------------------------------------------------------------------
// Two behaviours of the validator replaced for our document type
//
// - "$ref": a schema whose references lead back to themselves without going
//   deeper into the document ("$ref": "#", a definition naming itself, a
//   pair a -> b -> a) would recurse until the stack overflows. A reference
//   that would apply a schema to the very value it is already applying it
//   to stops the whole validation, and the schema is reported unusable.
//   Legitimately recursive schemas descend into the document at each round.
//   As a last guard, references also stop when too many are nested or too
//   little stack is left.
// - "uniqueItems": the validator compares every pair of items, quadratic in
//   the length of the array; a hash set of each item's canonical text is
//   linear.

namespace caplume::base::schema_guard {

// References followed one inside the other, at most. A legitimate schema
// follows a few per level of the document (at most 256 levels deep); each
// one costs the validator a copy of the path of references so far, so the
// bound also bounds a cost quadratic in it.
constexpr std::size_t kMaxNestedReferences = 1024;

// Per validating thread: the lowest stack address references may reach, the
// (schema, document value) pairs being validated through a reference, and
// why the validation was stopped (empty while it runs normally).
thread_local const char* stack_floor = nullptr;
thread_local std::vector<std::pair<const void*, const void*>> active;
thread_local std::string stopped;

inline bool stack_exhausted() {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    return active.size() >= kMaxNestedReferences || (stack_floor != nullptr && here < stack_floor);
}

// A schema location as the user wrote it: "#/definitions/a", not prefixed
// by the validator's default base URI.
inline std::string schema_location_text(const std::string& uri) {
    constexpr std::string_view kDefaultBase = "https://jsoncons.com";
    if (uri.compare(0, kDefaultBase.size(), kDefaultBase) != 0) return uri;
    std::string rest = uri.substr(kDefaultBase.size());
    return rest.empty() ? "#" : rest;
}

// The canonical text of a value for equality as JSON Schema defines it:
// numbers by mathematical value (1 and 1.0 are equal), objects whatever
// their key order (ours are sorted), arrays in order, strings exactly. Every
// value's text is self-delimiting.
void append_canonical(std::string& out, const jsoncons::json& v) {
    using jsoncons::json_type;
    switch (v.type()) {
        case json_type::null_value:
            out += "n;";
            return;
        case json_type::bool_value:
            out += v.as<bool>() ? "t;" : "f;";
            return;
        case json_type::int64_value:
            out += '#' + std::to_string(v.as<std::int64_t>()) + ';';
            return;
        case json_type::uint64_value:
            out += '#' + std::to_string(v.as<std::uint64_t>()) + ';';
            return;
        case json_type::half_value:
        case json_type::double_value: {
            double d = v.as<double>();
            if (std::isfinite(d) && std::trunc(d) == d)
                out += '#' + integral_double_text(d) + ';';
            else
                out += '#' + format_python_float(d) + ';';
            return;
        }
        case json_type::string_value: {
            auto text = v.as_string_view();
            if (v.tag() == jsoncons::semantic_tag::bigint) {
                out += '#';
                out.append(text.data(), text.size());
                out += ';';
                return;
            }
            out += 's' + std::to_string(text.size()) + ':';
            out.append(text.data(), text.size());
            return;
        }
        case json_type::array_value:
            out += '[' + std::to_string(v.size()) + ';';
            for (const auto& item : v.array_range()) append_canonical(out, item);
            return;
        case json_type::object_value:
            out += '{' + std::to_string(v.size()) + ';';
            for (const auto& member : v.object_range()) {
                out += 's' + std::to_string(member.key().size()) + ':';
                out.append(member.key().data(), member.key().size());
                append_canonical(out, member.value());
            }
            return;
        default:
            out += '?' + v.as<std::string>() + ';';
            return;
    }
}

}  // namespace caplume::base::schema_guard

namespace jsoncons::jsonschema {

template <>
walk_result ref_validator<jsoncons::json>::do_validate(const eval_context<jsoncons::json>& context,
                                                       const jsoncons::json& instance,
                                                       const jsonpointer::json_pointer& instance_location,
                                                       evaluation_results& results, error_reporter& reporter,
                                                       jsoncons::json& patch) const {
    namespace guard = caplume::base::schema_guard;
    if (!guard::stopped.empty()) return walk_result::abort;
    std::string location = guard::schema_location_text(this->schema_location().string());
    if (!referred_schema_) {
        guard::stopped = "Unresolved schema reference " + location;
        return walk_result::abort;
    }
    // Validation is deterministic: the same schema applied to the very same
    // value while already applying it would repeat itself forever.
    std::pair<const void*, const void*> key{referred_schema_, &instance};
    if (std::find(guard::active.begin(), guard::active.end(), key) != guard::active.end()) {
        guard::stopped =
            "The '$ref' at '" + location + "' leads back to itself without going deeper into the document";
        return walk_result::abort;
    }
    if (guard::stack_exhausted()) {
        guard::stopped = "References nest too deeply at '" + location + "'";
        return walk_result::abort;
    }
    eval_context<jsoncons::json> this_context(context, this->keyword_name());
    guard::active.push_back(key);
    walk_result result =
        referred_schema_->validate(this_context, instance, instance_location, results, reporter, patch);
    guard::active.pop_back();
    return result;
}

template <>
bool unique_items_validator<jsoncons::json>::array_has_unique_items(const jsoncons::json& a) {
    std::unordered_set<std::string> seen;
    seen.reserve(a.size());
    std::string text;
    for (const auto& item : a.array_range()) {
        text.clear();
        caplume::base::schema_guard::append_canonical(text, item);
        if (!seen.insert(text).second) return false;
    }
    return true;
}

}  // namespace jsoncons::jsonschema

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

// The lowest address of the running thread's stack (cached: a thread's
// stack does not move, and finding the main thread's costs a read of the
// process's memory map).
const char* stack_low_end(std::size_t& size) {
    thread_local const char* low = nullptr;
    thread_local std::size_t cached_size = 0;
    if (!low) {
        pthread_attr_t attr;
        void* addr = nullptr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            if (pthread_attr_getstack(&attr, &addr, &cached_size) != 0) addr = nullptr;
            pthread_attr_destroy(&attr);
        }
        low = static_cast<const char*>(addr);
    }
    size = cached_size;
    return low;
}

// Runs `fn` with the reference guard armed on the current thread; gives why
// the guard stopped the validation, or nothing.
std::optional<std::string> run_guarded(const std::function<void()>& fn) {
    std::size_t size = 0;
    const char* low = stack_low_end(size);
    // What a validation may still need below the last reference it follows:
    // regular-expression matching recurses once per character.
    const std::size_t margin = std::max<std::size_t>(std::size_t{2} << 20, size / 8);
    struct Arm {
        Arm(const char* floor) {
            schema_guard::stack_floor = floor;
            schema_guard::active.clear();
            schema_guard::stopped.clear();
        }
        ~Arm() {
            schema_guard::stack_floor = nullptr;
            schema_guard::active.clear();
            schema_guard::stopped.clear();
        }
    } arm(low && size > margin ? low + margin : nullptr);
    fn();
    if (schema_guard::stopped.empty()) return std::nullopt;
    return schema_guard::stopped;
}

std::optional<std::string> run_validator(const TreeShape& shape, const std::function<void()>& fn) {
    std::optional<std::string> stopped;
    auto guarded = [&] { stopped = run_guarded(fn); };
    if (fits_inline(shape))
        guarded();
    else
        run_on_large_stack(guarded);
    return stopped;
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
        case Json::value_t::number_float: {
            // Integral numbers are integers for the schema (1e19 for a
            // 64-bit member); those beyond 64 bits go as the validator's
            // big integers, which it compares exactly.
            double d = j.get<double>();
            if (std::isfinite(d) && std::trunc(d) == d &&
                (d < -9223372036854775808.0 || d >= 9223372036854775808.0))
                return JcJson(integral_double_text(d), jsoncons::semantic_tag::bigint);
            return JcJson(d);
        }
        case Json::value_t::binary:
            if (is_big_integer(j)) {
                std::string_view text = big_integer_text(j);
                return JcJson(jsoncons::string_view(text.data(), text.size()),
                              jsoncons::semantic_tag::bigint);
            }
            return JcJson::null();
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
        default:  // discarded values never come from a JSON text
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

// Calls `fn` on every subschema of `schema`, innermost first, and then on
// `schema` itself.
void visit_subschemas(Json& schema, const std::function<void(Json&)>& fn) {
    if (!schema.is_object()) return;
    for (const char* key : {"additionalItems", "additionalProperties", "not", "if", "then", "else",
                            "contains", "propertyNames"}) {
        auto it = schema.find(key);
        if (it != schema.end()) visit_subschemas(*it, fn);
    }
    for (const char* key : {"properties", "patternProperties", "definitions", "dependencies"}) {
        auto it = schema.find(key);
        if (it != schema.end() && it->is_object())
            for (auto& entry : it->items()) visit_subschemas(entry.value(), fn);
    }
    for (const char* key : {"items", "allOf", "anyOf", "oneOf"}) {
        auto it = schema.find(key);
        if (it == schema.end()) continue;
        if (it->is_array())
            for (Json& item : *it) visit_subschemas(item, fn);
        else
            visit_subschemas(*it, fn);
    }
    fn(schema);
}

void rewrite_additional_properties(Json& schema) {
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

// The validator compares an integer beyond 64 bits with a bound by reading
// the bound as an integer too, which fails for a fraction ("minimum": 0.5).
// Integral bounds are therefore given as integers, and a fractional one is
// split: integers beyond 64 bits meet it rounded (n >= 0.5 is n >= 1 for an
// integer n), every other value meets it as written.
void prepare_numeric_bounds(Json& schema) {
    Json guards = Json::array();
    for (const char* key : {"minimum", "maximum", "exclusiveMinimum", "exclusiveMaximum"}) {
        auto it = schema.find(key);
        if (it == schema.end() || !it->is_number_float()) continue;
        double bound = it->get<double>();
        if (!std::isfinite(bound)) continue;
        if (std::trunc(bound) == bound) {
            *it = make_json_integer(integral_double_text(bound));
            continue;
        }
        std::string_view name = key;
        bool round_up = name == "minimum" || name == "exclusiveMaximum";
        double whole = round_up ? std::ceil(bound) : std::floor(bound);
        Json beyond_64_bits = {{"type", "integer"},
                               {"not",
                                {{"minimum", std::numeric_limits<std::int64_t>::min()},
                                 {"maximum", std::numeric_limits<std::uint64_t>::max()}}}};
        guards.push_back({{"if", std::move(beyond_64_bits)},
                          {"then", {{key, make_json_integer(integral_double_text(whole))}}},
                          {"else", {{key, bound}}}});
        schema.erase(key);
    }
    if (guards.empty()) return;
    Json& all = schema["allOf"];
    if (!all.is_array()) all = Json::array();
    for (Json& guard : guards) all.push_back(std::move(guard));
}

// The schema as the validator gets it.
Json prepare_schema(const Json& schema) {
    Json prepared = schema;
    visit_subschemas(prepared, [](Json& subschema) {
        rewrite_additional_properties(subschema);
        prepare_numeric_bounds(subschema);
    });
    // Always draft-07, whatever version the schema names.
    if (prepared.is_object() && prepared.contains("$schema")) prepared["$schema"] = kDraft07SchemaUri;
    return prepared;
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
    // The validator writes "Maximum value is 4294967295 but found4294967296".
    constexpr std::string_view kFound = " but found";
    if (std::size_t at = violation.message.find(kFound); at != std::string::npos) {
        std::size_t after = at + kFound.size();
        if (after < violation.message.size() && violation.message[after] != ' ')
            violation.message.insert(after, " ");
    }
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
        return jcs::make_json_schema(to_jsoncons(prepare_schema(text_form)), draft07_options());
    }();
    return meta;
}

// "<message> (at <location>)", or the message alone at the root.
std::string with_location(const std::string& message, const SchemaViolation& where) {
    std::string location = where.location();
    return location.empty() ? message : message + " (at " + location + ")";
}

}  // namespace

std::string SchemaViolation::location() const {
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
        throw SchemaInvalidError(with_location(v.message, v));
    }
    auto impl = std::make_unique<Impl>();
    std::optional<std::string> invalid;
    std::optional<std::string> stopped = run_validator(shape, [&] {
        JcJson original = to_jsoncons(schema);
        if (auto violation = best_violation(collect_errors(meta_schema(), original), schema)) {
            invalid = with_location(violation->message, *violation);
            return;
        }
        try {
            impl->compiled.emplace(
                jcs::make_json_schema(to_jsoncons(prepare_schema(schema)), draft07_options()));
        } catch (const std::exception& e) {
            // Unresolvable references, patterns that do not compile, ...
            invalid = e.what();
        }
    });
    if (stopped) throw SchemaInvalidError(*stopped);
    if (invalid) throw SchemaInvalidError(*invalid);
    return JsonSchema(std::move(impl));
}

std::optional<SchemaViolation> JsonSchema::validate(const Json& document) const {
    TreeShape shape = scan_tree(document);
    if (shape.breach)
        return SchemaViolation{std::move(shape.breach->message), std::move(shape.breach->path),
                               std::move(shape.breach->instance)};
    std::optional<SchemaViolation> result;
    std::optional<std::string> stopped = run_validator(shape, [&] {
        try {
            result = best_violation(collect_errors(*impl_->compiled, to_jsoncons(document)), document);
        } catch (const std::exception& e) {
            throw Error(std::string("Schema validation failed: ") + e.what());
        }
    });
    // The schema cannot be used for this document: nothing is known of it.
    if (stopped) throw SchemaInvalidError(*stopped);
    return result;
}

}  // namespace caplume::base
