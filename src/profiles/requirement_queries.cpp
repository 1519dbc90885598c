/*
 * Works out which features and properties the registry requires of a Vulkan version or an
 * extension, given the version, extensions and features in use. A lookup finds the registry
 * record, each requirement's condition is evaluated, and those that hold are collected into JSON
 * keyed by structure. Property texts are parsed, shaped for their member and checked against its
 * type before they count. Two results outlive a call: compiled conditions, kept per thread, and
 * parsed property values, kept in the model's memo under the address of their requirement, so
 * requirements must stay where they are while that memo is in use.
 */
#include "profiles/requirement_queries.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>

#include "base/text.h"
#include "model/query_memo.h"
#include "model/registry_queries.h"
#include "profiles/capability_rules.h"

namespace caplume::profiles {

using model::VK_VERSION;
using model::VulkanObject;

namespace {

constexpr std::string_view kLimits = "VkPhysicalDeviceLimits";
constexpr std::string_view kSparse = "VkPhysicalDeviceSparseProperties";
constexpr std::string_view kDeviceProperties = "VkPhysicalDeviceProperties";

// Deeper nesting than any real condition is cut (read as false) rather than
// followed, so no input can exhaust the stack.
constexpr int kMaxConditionDepth = 200;

// The tokens of a condition: "(", ")", ",", "+" and the trimmed text between
// them; empty pieces are dropped.
std::vector<std::string_view> condition_tokens(std::string_view text) {
    // "(A + B),C" gives "(", "A", "+", "B", ")", ",", "C". The tokens are views into `text`, which
    // must outlive them.
    std::vector<std::string_view> tokens;
    size_t start = 0;
    auto flush = [&](size_t end) {
        std::string_view piece = base::trim(text.substr(start, end - start));
        if (!piece.empty()) tokens.push_back(piece);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '(' || c == ')' || c == ',' || c == '+') {
            flush(i);
            tokens.push_back(text.substr(i, 1));
            start = i + 1;
        }
    }
    flush(text.size());
    return tokens;
}

// The recursive descent over the tokens of a condition; `test(i)` gives the
// value of the symbol at token i.
template <class Test>
class ConditionParser {
  public:
    ConditionParser(const std::vector<std::string_view>& tokens, const Test& test)
        : tokens_(tokens), test_(test) {}

    // Reads one expression from the first token and ignores what follows it: "A)B" has the value
    // of A. The position is not reset, so a parser serves for one call.
    bool parse() { return expression(0); }

  private:
    bool at(std::string_view op) const { return pos_ < tokens_.size() && tokens_[pos_] == op; }

    // or := and ("," and)*
    bool expression(int depth) {
        bool value = conjunction(depth);
        while (at(",")) {
            ++pos_;
            // The call stands to the left of "||" so that it runs even when the value is already
            // true. Short-circuiting would skip it and leave pos_ before an operand nobody has
            // read.
            value = conjunction(depth) || value;
        }
        return value;
    }

    // and := primary ("+" primary)*
    bool conjunction(int depth) {
        bool value = primary(depth);
        while (at("+")) {
            ++pos_;
            // Same order as in expression(): the operand has to be consumed even when the value is
            // already false.
            value = primary(depth) && value;
        }
        return value;
    }

    bool primary(int depth) {
        // An operand missing at the end reads as false, so "A+" is false while "A," keeps the
        // value of A.
        if (pos_ >= tokens_.size()) return false;
        if (at("(")) {
            ++pos_;
            if (depth >= kMaxConditionDepth) {
                // Jumping to the end makes the enclosing levels finish without reading more. Only
                // the part cut off is false: in "A,((...", a true A still makes the whole
                // condition true.
                pos_ = tokens_.size();
                return false;
            }
            bool value = expression(depth + 1);
            if (at(")")) ++pos_;  // a missing ")" is tolerated
            return value;
        }
        // Whatever stands where a symbol belongs is taken as one.
        return test_(pos_++);
    }

    // Held by reference: the token list and the test must both outlive the parser.
    const std::vector<std::string_view>& tokens_;
    const Test& test_;
    size_t pos_ = 0;
};

bool is_version_symbol(std::string_view symbol);

// A symbol of a requirement condition, read once: "!" negates (any number
// of times), "Struct::member" is a feature, a version symbol that names a
// version is that version, anything else an extension name.
struct ConditionSymbol {
    enum class Kind { FEATURE, VERSION, EXTENSION };
    Kind kind = Kind::EXTENSION;
    bool negated = false;
    std::string first, second;  // structure and member, or the extension name
    VK_VERSION version;

    explicit ConditionSymbol(std::string_view symbol) {
        symbol = base::trim(symbol);
        // Blanks after a "!" are trimmed as well, so "! ! X" ends as plain X and "!X" as negated.
        while (base::starts_with(symbol, "!")) {
            negated = !negated;
            symbol = base::trim(symbol.substr(1));
        }
        // Looked for before the version test, so a symbol with "::" is a feature whatever it
        // starts with. The split is at the first "::".
        if (size_t sep = symbol.find("::"); sep != std::string_view::npos) {
            kind = Kind::FEATURE;
            first = std::string(symbol.substr(0, sep));
            second = std::string(symbol.substr(sep + 2));
            return;
        }
        if (is_version_symbol(symbol)) {
            version = VK_VERSION::from_string(symbol);
            // Text that looks like a version but reads as none falls through and is looked up as
            // an extension name.
            if (!version.is_none()) {
                kind = Kind::VERSION;
                return;
            }
        }
        first = std::string(symbol);
    }
};

// A condition's tokens and symbols, read once per text: the registry's
// requirements ask the same conditions for every block of every profile.
struct CompiledCondition {
    // An own copy, since the tokens point into it. Moving or copying the struct could leave them
    // pointing at the old characters, which is why it is built on the heap and stays there.
    std::string text;
    std::vector<std::string_view> tokens;                 // into `text`
    // Runs parallel to `tokens`, so index i means the same in both. Slots of operators normally
    // stay empty.
    std::vector<std::optional<ConditionSymbol>> symbols;  // per token, built when first tested
};

const CompiledCondition& compiled_condition(const std::string& text) {
    // One cache per thread, so filling it needs no lock. The unique_ptr keeps each entry at its
    // address when the map grows, and as no entry is removed, returned references hold for the
    // life of the thread.
    thread_local std::unordered_map<std::string, std::unique_ptr<CompiledCondition>> known;
    auto it = known.find(text);
    if (it != known.end()) return *it->second;
    auto compiled = std::make_unique<CompiledCondition>();
    compiled->text = text;
    // Cut from the stored copy, not from the parameter, whose characters may be gone at the next
    // lookup.
    compiled->tokens = condition_tokens(compiled->text);
    compiled->symbols.resize(compiled->tokens.size());
    return *known.emplace(text, std::move(compiled)).first->second;
}

// A feature also counts as enabled when it is stated under an alias in another structure. The
// exact name is tried first, which spares the alias query when it is present.
bool feature_enabled(const VulkanObject& vk, std::string_view structure, std::string_view member,
                     const FeatureSet& enabled) {
    if (enabled.contains(structure, member)) return true;
    for (const model::CapabilityAlias& alias : model::gatherStructCapabilityAliases(vk, structure, member))
        if (alias.is_struct() && enabled.contains(alias.struct_, alias.member)) return true;
    return false;
}

// A leading digit is enough, so "1.2" qualifies; whether the text really names a version is left
// to VK_VERSION::from_string.
bool is_version_symbol(std::string_view symbol) {
    return base::starts_with(symbol, "VK_VERSION_") || base::starts_with(symbol, "VK_API_VERSION_") ||
           (!symbol.empty() && symbol.front() >= '0' && symbol.front() <= '9');
}

// Requirements of a version apply from that version on: 1.1 passes for an API version of 1.3, and
// 1.3 fails for 1.1. An unset version on either side fails.
bool guard_version(VK_VERSION exact_ver, VK_VERSION api_version) {
    return !exact_ver.is_none() && !api_version.is_none() && exact_ver <= api_version;
}

const model::Version* version_record(const VulkanObject& vk, VK_VERSION exact_ver) {
    return vk.versions.find(exact_ver.name());
}

// A condition that negates a feature ("!VkPhysicalDeviceFeatures::largePoints")
// describes devices that lack it. A profile that does not require the
// feature says nothing about whether a device has it, so a device meeting
// the profile may have it and not meet the requirement (lavapipe has
// largePoints, and a pointSizeGranularity above 0.0): such a requirement is
// never implied by a profile. A negated extension stays: the one in use
// (`!VK_KHR_portability_subset`) marks implementations that are not
// conformant.
bool asks_for_a_missing_capability(const model::OptString& depends) {
    if (!depends) return false;
    const std::string& text = *depends;
    // Each "!" is paired with the text up to the next operator only. In "!X+S::f" the piece is
    // "X", so the feature behind the plus does not make the condition a negated one.
    for (size_t bang = text.find('!'); bang != std::string::npos; bang = text.find('!', bang + 1)) {
        size_t end = text.find_first_of("+,()", bang + 1);
        std::string_view symbol = std::string_view(text).substr(
            bang + 1, end == std::string::npos ? std::string::npos : end - bang - 1);
        if (symbol.find("::") != std::string_view::npos) return true;
    }
    return false;
}

// `ver` and `ext` do not affect the choice; they are recorded with an open alternative to tell
// where it came from.
SatisfiedFeatures gather_features(const VulkanObject& vk,
                                  const std::vector<model::FeatureRequirement>& requirements, VK_VERSION ver,
                                  const model::OptString& ext, VK_VERSION api_version,
                                  const ExtensionSet& enabled_exts, const FeatureSet& enabled_features) {
    SatisfiedFeatures out;
    for (const model::FeatureRequirement& r : requirements) {
        if (asks_for_a_missing_capability(r.depends)) continue;
        if (!evaluateFeatureDepends(vk, r.depends, api_version, enabled_exts, enabled_features)) continue;
        std::vector<std::string> fields = base::split_name_list(r.field);
        if (fields.empty()) continue;
        // Several names mean that any one of them is enough. If none is enabled yet, the choice is
        // passed on in one_of rather than made here, and nothing is added to the features.
        if (fields.size() > 1) {
            if (!is_any_feature_enabled(vk, r.struct_, fields, enabled_features))
                out.one_of.push_back({r.struct_, fields, r.depends, ver, ext});
            continue;
        }
        // The first requirement on a structure finds no object here, so one is made before a
        // member is set; later ones add to it.
        Json& entry = out.features[r.struct_];
        if (!entry.is_object()) entry = Json::object();
        entry[fields.front()] = true;
    }
    return out;
}

// An enumeration or a single flag (a FlagBits type) is one name in a
// profile; a flags type (VkFlags) is a list of names.
bool is_single_name_type(const VulkanObject& vk, const std::string& type) {
    return vk.enums.contains(type) || vk.bitmasks.contains(type);
}

// The member holds a list in a profile: pointers, arrays, flags.
bool member_is_list(const VulkanObject& vk, const model::Member& m) {
    // FlagBits types are left out even when the limit type is "bitmask", because a profile states
    // them as one name. A pointer, length or array of such a type is still a list.
    return m.pointer || m.length || !m.fixedSizeArray.empty() || vk.flags.contains(m.type) ||
           (m.limitType == "bitmask" && !is_single_name_type(vk, m.type));
}

// One name read as a list of one becomes the name for a single-name member.
Json shaped_for_member(const VulkanObject& vk, const model::Member& member, Json value) {
    // parse_property_value returns names as a list even when there is just one, so ["VK_X"]
    // becomes "VK_X" here. Two names for such a member stay a list, which value_fits_member then
    // refuses.
    if (is_single_name_type(vk, member.type) && !member_is_list(vk, member) && value.is_array() &&
        value.size() == 1 && value[0].is_string())
        return Json(value[0]);
    return value;
}

// The value a property requirement asks for as a profile states it (parsed,
// shaped for its member), or nothing when it states nothing a profile can
// hold (formulas and references kept as text, values of another shape than
// the member's). The same for every use: worked out once per model.
const std::optional<Json>& requirement_value(const VulkanObject& vk, const model::PropertyRequirement& r) {
    using Values = std::unordered_map<const model::PropertyRequirement*, std::optional<Json>>;
    // The slot has no type of its own, so the cast below is valid only as long as whatever fills
    // it stores a `Values`.
    std::shared_ptr<void>& slot = model::memo_of(vk).requirementValues;
    if (!slot) slot = std::make_shared<Values>();
    Values& values = *static_cast<Values*>(slot.get());
    // The key is the requirement's address, so `r` has to be the model's own object: a copy would
    // miss the entry, and a temporary could leave one behind for an address that is used again. An
    // entry holding nothing is a hit too, so a failed parse is not repeated.
    if (auto known = values.find(&r); known != values.end()) return known->second;
    std::optional<Json> value;
    if (std::optional<Json> parsed = parse_property_value(vk, r.struct_, r.name, r.value)) {
        const model::Struct* s = model::getStructByName(vk, r.struct_);
        const model::Member* m = s ? model::getMemberByName(*s, r.name) : nullptr;
        if (m) {
            // Shaping comes before the type check, as a single name still wrapped in a list would
            // not fit its member.
            Json shaped = shaped_for_member(vk, *m, std::move(*parsed));
            if (value_fits_member(vk, r.struct_, r.name, shaped)) value = std::move(shaped);
        }
    }
    // References to elements of an unordered_map survive later insertions, so the result may be
    // returned by reference.
    return values.emplace(&r, std::move(value)).first->second;
}

// `core` tells whether the requirements come from a Vulkan version, which decides where limits are
// placed. The result is an object even when nothing applies.
Json gather_properties(const VulkanObject& vk, const std::vector<model::PropertyRequirement>& requirements,
                       bool core, VK_VERSION api_version, const ExtensionSet& enabled_exts,
                       const FeatureSet& enabled_features, bool ignore_unsupported) {
    Json out = Json::object();
    for (const model::PropertyRequirement& r : requirements) {
        if (!r.value || *r.value == "???") continue;
        (void)ignore_unsupported;  // such requirements are never pulled (see asks_for_a_missing_capability)
        if (asks_for_a_missing_capability(r.depends)) continue;
        if (!evaluateFeatureDepends(vk, r.depends, api_version, enabled_exts, enabled_features)) continue;
        const std::optional<Json>& known = requirement_value(vk, r);
        if (!known) continue;
        // Copied because the memo's value serves later calls, while this one is moved from or
        // handed to the merge.
        Json value = *known;
        Json* target;
        // For a version, limits and sparse properties go where a profile states them:
        // VkPhysicalDeviceLimits.maxImageDimension2D lands in "VkPhysicalDeviceProperties" under
        // "limits". Other structures, and those of extensions, stay under their own name.
        if (core && (r.struct_ == kLimits || r.struct_ == kSparse)) {
            Json& props = out[std::string(kDeviceProperties)];
            if (!props.is_object()) props = Json::object();
            target = &props[r.struct_ == kLimits ? "limits" : "sparseProperties"];
        } else {
            target = &out[r.struct_];
        }
        if (!target->is_object()) *target = Json::object();
        // When several satisfied requirements name the same member, their values are merged by the
        // member's rule, so the later one does not simply replace the earlier.
        auto it = target->find(r.name);
        if (it == target->end())
            (*target)[r.name] = std::move(value);
        else
            *it = merge_capability_value(r.name, &*it, &value);
    }
    return out;
}

// The sign picks the type: a negative number is read as int64_t, others as uint64_t, so that large
// unsigned values fit. The whole text must be used up, so "16u" gives nothing, and neither does a
// number out of range.
std::optional<Json> parse_integer(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char* end = text.data() + text.size();
    if (text.front() == '-') {
        int64_t v = 0;
        auto [p, ec] = std::from_chars(text.data(), end, v);
        if (ec == std::errc() && p == end) return Json(v);
        return std::nullopt;
    }
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec == std::errc() && p == end) return Json(v);
    return std::nullopt;
}

// from_chars ignores the locale, so "." is the decimal point everywhere. Trailing characters, as
// in "1.0f", make it fail.
std::optional<Json> parse_real(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec == std::errc() && p == end) return Json(v);
    return std::nullopt;
}

// A real when the text has ".", else an integer; nothing when that fails.
std::optional<Json> parse_number(std::string_view text) {
    // "64" becomes an integer and "64.0" a real. "1e5" has no "." and is refused, because the
    // integer reader stops at the "e".
    return text.find('.') != std::string_view::npos ? parse_real(text) : parse_integer(text);
}

const model::Member* find_member(const VulkanObject& vk, std::string_view structure,
                                 std::string_view member) {
    const model::Struct* s = model::getStructByName(vk, structure);
    return s ? model::getMemberByName(*s, member) : nullptr;
}

bool is_flags_type(const VulkanObject& vk, const std::string& type) {
    return vk.bitmasks.contains(type) || vk.flags.contains(type);
}

const std::set<std::string, std::less<>>& unsigned_types() {
    static const std::set<std::string, std::less<>> types = {"uint8_t",         "uint16_t",    "uint32_t",
                                                             "uint64_t",        "size_t",      "VkDeviceSize",
                                                             "VkDeviceAddress", "VkSampleMask"};
    return types;
}

const std::set<std::string, std::less<>>& signed_types() {
    static const std::set<std::string, std::less<>> types = {"int8_t", "int16_t", "int32_t", "int64_t"};
    return types;
}

bool is_real_type(std::string_view type) { return type == "float" || type == "double"; }
bool is_bool_type(std::string_view type) { return type == "VkBool32" || type == "bool"; }

// Checks one value, not a list. A boolean member takes true or false but not 0 or 1, and a type
// found in none of the groups fits nothing.
bool scalar_fits(const VulkanObject& vk, const std::string& type, const Json& value) {
    if (is_bool_type(type)) return value.is_boolean();
    // A number stored as signed is accepted when it is not negative; Json(0), made from an int, is
    // one.
    if (unsigned_types().count(type))
        return value.is_number_unsigned() || (value.is_number_integer() && value >= 0);
    if (signed_types().count(type)) return value.is_number_integer();
    // Integers pass as well, so a float member may be given as 64.
    if (is_real_type(type)) return value.is_number();
    if (is_single_name_type(vk, type))
        return value.is_string() && base::starts_with(value.get<std::string>(), "VK_");
    return false;
}

// A limit type can hold several words: "min,pot" gives two parts, and a member without one gives
// an empty list.
std::vector<std::string> limit_type_parts(const model::Member& m) {
    return m.limitType ? base::split_name_list(*m.limitType) : std::vector<std::string>{};
}

}  // namespace

// Adds to what the set already holds. Members that are false or not boolean are skipped, so a
// false value does not remove a feature entered before.
void add_true_features(const Json& features, FeatureSet& into) {
    if (!features.is_object()) return;
    for (const auto& [structure, members] : features.items()) {
        if (!members.is_object()) continue;
        for (const auto& [member, value] : members.items())
            if (value.is_boolean() && value.get<bool>()) into.insert(structure, member);
    }
}

// The callback gets each symbol as written, including a leading "!", so negation is its own affair
// here, unlike in evaluateFeatureDepends.
bool evalExpression(std::string_view expression,
                    const std::function<bool(std::string_view)>& is_symbol_enabled) {
    // Settled before parsing, because the parser reads an empty token list as false.
    if (base::trim(expression).empty()) return true;
    std::vector<std::string_view> tokens = condition_tokens(expression);
    auto test = [&](size_t i) { return is_symbol_enabled(tokens[i]); };
    return ConditionParser<decltype(test)>(tokens, test).parse();
}

bool evaluateFeatureDepends(const VulkanObject& vk, const model::OptString& depends, VK_VERSION api_version,
                            const ExtensionSet& enabled_exts, const FeatureSet& enabled_features) {
    if (!depends) return true;
    if (base::trim(*depends).empty()) return true;
    const CompiledCondition& condition = compiled_condition(*depends);
    auto test = [&](size_t i) {
        // The cast lets a symbol be read on first use through the const reference. The object
        // itself is not const and belongs to this thread's cache, so no other thread sees the
        // write.
        std::optional<ConditionSymbol>& slot = const_cast<CompiledCondition&>(condition).symbols[i];
        if (!slot) slot.emplace(condition.tokens[i]);
        const ConditionSymbol& symbol = *slot;
        bool value = false;
        switch (symbol.kind) {
            case ConditionSymbol::Kind::FEATURE:
                value = feature_enabled(vk, symbol.first, symbol.second, enabled_features);
                break;
            case ConditionSymbol::Kind::VERSION:
                // Without an API version no version symbol holds, so its negation does.
                value = !api_version.is_none() && api_version >= symbol.version;
                break;
            case ConditionSymbol::Kind::EXTENSION:
                value = enabled_exts.count(symbol.first) != 0;
                break;
        }
        // Unequal means true: a missing extension under "!" gives false against true, so the
        // condition holds; an enabled one gives true against true and fails.
        return value != symbol.negated;
    };
    return ConditionParser<decltype(test)>(condition.tokens, test).parse();
}

// An empty list gives false.
bool is_any_feature_enabled(const VulkanObject& vk, std::string_view structure,
                            const std::vector<std::string>& fields, const FeatureSet& enabled_features) {
    for (const std::string& field : fields)
        if (feature_enabled(vk, structure, field, enabled_features)) return true;
    return false;
}

// Covers the requirements of this one version only; those of earlier versions take a call each.
// `exact_ver` selects the record, while `api_version` is what the conditions are tested against.
SatisfiedFeatures gatherSatisfiedCoreRequiredFeaturesForVersion(const VulkanObject& vk, VK_VERSION exact_ver,
                                                                VK_VERSION api_version,
                                                                const ExtensionSet& enabled_exts,
                                                                const FeatureSet& enabled_features) {
    if (!guard_version(exact_ver, api_version)) return {};
    const model::Version* v = version_record(vk, exact_ver);
    if (!v) return {};
    return gather_features(vk, v->featureRequirement, exact_ver, std::nullopt, api_version, enabled_exts,
                           enabled_features);
}

// Whether the extension is itself in `enabled_exts` is not tested, and it is not added. A
// condition that names it therefore holds only if the caller put it in the set.
SatisfiedFeatures gatherSatisfiedExtensionRequiredFeatures(const VulkanObject& vk, std::string_view ext_name,
                                                           VK_VERSION api_version,
                                                           const ExtensionSet& enabled_exts,
                                                           const FeatureSet& enabled_features) {
    const model::Extension* ext = vk.extensions.find(ext_name);
    if (!ext) return {};
    return gather_features(vk, ext->featureRequirement, VK_VERSION(), std::string(ext_name), api_version,
                           enabled_exts, enabled_features);
}

Json gatherSatisfiedCoreRequiredPropertiesForVersion(const VulkanObject& vk, VK_VERSION exact_ver,
                                                     VK_VERSION api_version, const ExtensionSet& enabled_exts,
                                                     const FeatureSet& enabled_features,
                                                     bool ignore_unsupported) {
    // An empty object rather than null, the same as when no requirement applies.
    if (!guard_version(exact_ver, api_version)) return Json::object();
    const model::Version* v = version_record(vk, exact_ver);
    if (!v) return Json::object();
    return gather_properties(vk, v->propertyRequirement, true, api_version, enabled_exts, enabled_features,
                             ignore_unsupported);
}

Json gatherSatisfiedExtensionRequiredProperties(const VulkanObject& vk, std::string_view ext_name,
                                                VK_VERSION api_version, const ExtensionSet& enabled_exts,
                                                const FeatureSet& enabled_features, bool ignore_unsupported) {
    const model::Extension* ext = vk.extensions.find(ext_name);
    if (!ext) return Json::object();
    // With `core` false, limits stay under their structure's own name.
    return gather_properties(vk, ext->propertyRequirement, false, api_version, enabled_exts, enabled_features,
                             ignore_unsupported);
}

// The tests run from the most specific form to the least, and text that matches none is returned
// as a string. The result need not suit the member: a formula comes back as text, and
// value_fits_member has to sort it out.
std::optional<Json> parse_property_value(const VulkanObject& vk, std::string_view structure,
                                         std::string_view member, const model::OptString& text) {
    if (!text || *text == "???") return std::nullopt;
    std::string_view t = base::trim(*text);
    if (t == "true" || t == "VK_TRUE") return Json(true);
    if (t == "false" || t == "VK_FALSE") return Json(false);
    // For flags and lists "0" means that nothing is set, which a profile writes as an empty list;
    // for other members it is the number 0.
    if (t == "0" || t.empty()) {
        if (is_member_list_or_bitmask(vk, structure, member)) return Json::array();
        return t.empty() ? Json("") : Json(0);
    }
    // "VK_A|VK_B" becomes ["VK_A", "VK_B"], and a lone "VK_A" becomes ["VK_A"]. Tested before the
    // comma, so that lists of names do not reach the number parsing.
    if (t.find('|') != std::string_view::npos || base::starts_with(t, "VK_")) {
        Json names = Json::array();
        for (const std::string& name : base::split_name_list(base::replace_all(t, "|", ",")))
            names.push_back(name);
        return names;
    }
    // "1,64.0" becomes [1, 64.0]. A piece that is no number is kept as text, so positions in the
    // list are not shifted.
    if (t.find(',') != std::string_view::npos) {
        Json parts = Json::array();
        for (const std::string& piece : base::split(t, ',')) {
            std::string_view part = base::trim(piece);
            std::optional<Json> n = parse_number(part);
            parts.push_back(n ? std::move(*n) : Json(std::string(part)));
        }
        return parts;
    }
    if (std::optional<Json> n = parse_number(t)) return n;
    return Json(std::string(t));
}

// Wider than member_is_list: a FlagBits type counts here too, because a "0" for it also means no
// flag. An unknown member gives false.
bool is_member_list_or_bitmask(const VulkanObject& vk, std::string_view structure, std::string_view member) {
    const model::Member* m = find_member(vk, structure, member);
    if (!m) return false;
    return m->pointer || m->length || !m->fixedSizeArray.empty() || m->limitType == "bitmask" ||
           is_flags_type(vk, m->type);
}

bool value_fits_member(const VulkanObject& vk, std::string_view structure, std::string_view member,
                       const Json& value) {
    const model::Member* m = find_member(vk, structure, member);
    if (!m) return false;
    // Comes before the list test, since a char array is one string in a profile and not a list.
    if (m->type == "char") return value.is_string();
    if (member_is_list(vk, *m)) {
        // Items are checked one by one and the first misfit refuses the list. An empty list fits,
        // and the number of items is not compared with the array's size.
        if (!value.is_array()) return false;
        bool flags = vk.flags.contains(m->type);
        for (const Json& item : value) {
            if (flags ? !(item.is_string() && base::starts_with(item.get<std::string>(), "VK_"))
                      : !scalar_fits(vk, m->type, item))
                return false;
        }
        return true;
    }
    return scalar_fits(vk, m->type, value);
}

// Returns a value for the member that asks nothing of a device, or nothing when there is no such
// value.
std::optional<Json> get_member_unsupported_default(const VulkanObject& vk, std::string_view structure,
                                                   std::string_view member) {
    const model::Member* m = find_member(vk, structure, member);
    if (!m) return std::nullopt;
    // Structures whose name ends in "Features" are settled here: a single boolean defaults to
    // false, and other members have no default.
    if (base::ends_with(structure, "Features")) {
        if (is_bool_type(m->type) && m->fixedSizeArray.empty()) return Json(false);
        return std::nullopt;
    }
    std::vector<std::string> parts = limit_type_parts(*m);
    if (m->type != "char" && member_is_list(vk, *m)) {
        // An empty list asks for nothing, except of a pointer array (which
        // cannot be written at all) and of an identifier such as a UUID
        // (exact: it asks for that very value).
        const bool fixed = std::find(parts.begin(), parts.end(), "noauto") != parts.end() ||
                           std::find(parts.begin(), parts.end(), "exact") != parts.end();
        if (m->pointer || fixed) return std::nullopt;
        return Json::array();
    }
    // True when the limit type has at least one word and each is in `allowed`: "max" passes
    // {"max", "bits"}, "max,pot" does not. A missing limit type fails, hence the separate
    // parts.empty() test for booleans.
    auto only = [&](std::initializer_list<std::string_view> allowed) {
        if (parts.empty()) return false;
        for (const std::string& p : parts)
            if (std::find(allowed.begin(), allowed.end(), p) == allowed.end()) return false;
        return true;
    };
    // Only where more is stronger is false or 0 the weakest requirement: for
    // a limit where less is stronger it is the strongest, an exact member
    // asks for that very value, and a power of two or a multiple asks
    // something whatever the value.
    if (is_bool_type(m->type) && (parts.empty() || only({"max", "bits"}))) return Json(false);
    // An unsigned "max" member gets 0, while one marked "min" or without a limit type falls
    // through to nothing, as do signed and real members.
    if (unsigned_types().count(m->type) && only({"max", "bits"})) return Json(0);
    return std::nullopt;
}

}  // namespace caplume::profiles
