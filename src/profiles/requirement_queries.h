#pragma once
// Which of the requirements that a core version or an extension implies
// (the registry's feature requirements and the default property
// requirements baked into the model) hold for a profile: conditions are
// evaluated against the profile's API version, enabled extensions and
// enabled features, and the required values are read into the JSON shapes
// of profile capability maps.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/json_writer.h"
#include "model/vk_version.h"
#include "model/vulkan_object.h"

namespace caplume::profiles {

using base::Json;

// (structure, member) pairs, of features known to be true.
class FeatureSet {
  public:
    void insert(std::string_view structure, std::string_view member) { keys_.insert(key(structure, member)); }
    bool contains(std::string_view structure, std::string_view member) const {
        // Asked for every feature a transform compares: the key is built in
        // a reused buffer rather than allocated each time.
        thread_local std::string k;
        k.assign(structure).push_back('\x1f');
        k.append(member);
        return keys_.count(k) != 0;
    }
    size_t size() const { return keys_.size(); }

  private:
    // '\x1f' never occurs in a structure name, so the joined key is unambiguous.
    static std::string key(std::string_view structure, std::string_view member) {
        std::string k;
        k.reserve(structure.size() + member.size() + 1);
        k.append(structure).push_back('\x1f');
        k.append(member);
        return k;
    }
    std::unordered_set<std::string> keys_;
};

using ExtensionSet = std::unordered_set<std::string>;

// Adds every (structure, member) whose value is true in a features map.
void add_true_features(const Json& features, FeatureSet& into);

// A requirement condition: symbols joined by "+" (and, binding tighter)
// and "," (or), grouped by parentheses. Absent or blank is true; a missing
// ")" is tolerated; a missing symbol is false. Never fails.
bool evalExpression(std::string_view expression,
                    const std::function<bool(std::string_view)>& is_symbol_enabled);

// evalExpression with the symbols of requirement conditions: "!" negates,
// "Struct::member" is an enabled feature (or an alias of one), a version
// holds up to `api_version`, any other name is an enabled extension.
bool evaluateFeatureDepends(const model::VulkanObject& vk, const model::OptString& depends,
                            model::VK_VERSION api_version, const ExtensionSet& enabled_exts,
                            const FeatureSet& enabled_features);

// One of the fields (or a capability alias of it) is enabled.
bool is_any_feature_enabled(const model::VulkanObject& vk, std::string_view structure,
                            const std::vector<std::string>& fields, const FeatureSet& enabled_features);

// A requirement that at least one of several features be enabled.
struct OneOfRequirement {
    std::string struct_;
    std::vector<std::string> fields;
    model::OptString depends;
    model::VK_VERSION ver;  // NONE when an extension imposes it
    model::OptString ext;
    bool operator==(const OneOfRequirement&) const = default;
};

struct SatisfiedFeatures {
    Json features = Json::object();  // structure -> member -> true
    std::vector<OneOfRequirement> one_of;
};

// The feature requirements of exactly `exact_ver`, or of the extension,
// whose conditions hold. Empty for an unknown version or extension, for a
// NONE version, or when `exact_ver` is newer than `api_version`.
SatisfiedFeatures gatherSatisfiedCoreRequiredFeaturesForVersion(const model::VulkanObject& vk,
                                                                model::VK_VERSION exact_ver,
                                                                model::VK_VERSION api_version,
                                                                const ExtensionSet& enabled_exts,
                                                                const FeatureSet& enabled_features);
SatisfiedFeatures gatherSatisfiedExtensionRequiredFeatures(const model::VulkanObject& vk,
                                                           std::string_view ext_name,
                                                           model::VK_VERSION api_version,
                                                           const ExtensionSet& enabled_exts,
                                                           const FeatureSet& enabled_features);

// The property requirements whose value is known and fits the member and
// whose conditions hold, as a properties map (core requirements on
// VkPhysicalDeviceLimits and VkPhysicalDeviceSparseProperties under
// VkPhysicalDeviceProperties as `limits` and `sparseProperties`). With
// `ignore_unsupported`, requirements whose condition begins with "!" are
// left out.
Json gatherSatisfiedCoreRequiredPropertiesForVersion(
    const model::VulkanObject& vk, model::VK_VERSION exact_ver, model::VK_VERSION api_version,
    const ExtensionSet& enabled_exts, const FeatureSet& enabled_features, bool ignore_unsupported = false);
Json gatherSatisfiedExtensionRequiredProperties(const model::VulkanObject& vk, std::string_view ext_name,
                                                model::VK_VERSION api_version,
                                                const ExtensionSet& enabled_exts,
                                                const FeatureSet& enabled_features,
                                                bool ignore_unsupported = false);

// The typed value of a requirement's value text: booleans, numbers, lists
// of numbers or of flag names, or the text itself; nothing for an absent
// or unknown ("???") value.
std::optional<Json> parse_property_value(const model::VulkanObject& vk, std::string_view structure,
                                         std::string_view member, const model::OptString& text);

// The member is a pointer, an array, or a bitmask or flags value.
bool is_member_list_or_bitmask(const model::VulkanObject& vk, std::string_view structure,
                               std::string_view member);

// Whether a typed value can stand for the member in a profile: a list for
// a list member (flag names for flags, numbers for numeric arrays), a
// boolean for VkBool32, an integer for an integer type, a number for a
// real, an enumerant name for an enumeration. Text that is no name (a
// formula kept as text) fits nothing.
bool value_fits_member(const model::VulkanObject& vk, std::string_view structure, std::string_view member,
                       const Json& value);

// The value to write for a member that a pulled structure lacks, when one
// exists that asks for nothing (the weakest requirement): false for a
// boolean (a feature, or a property that is not of minimum type), an empty
// list for a list or bitmask member, 0 for an unsigned integer limit of
// maximum type. Nothing for anything else (minimum-type limits, signed
// and real numbers, enumerations, strings, nested structures), since any
// value there would make the profile stricter or invalid.
std::optional<Json> get_member_unsupported_default(const model::VulkanObject& vk, std::string_view structure,
                                                   std::string_view member);

}  // namespace caplume::profiles
