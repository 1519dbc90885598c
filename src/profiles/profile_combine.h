#pragma once
// Combining profiles into one. `intersection` keeps what every input
// requires (the weaker value of each limit), so a device meeting any input
// meets the result; `union` gathers every requirement (the stronger value),
// so a device meeting the result meets every input. The direction of each
// limit comes from the registry's limit type of the member. `difference`
// rewrites documents to what is not common to all their profiles.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"
#include "model/vulkan_object.h"
#include "profiles/profile_files.h"

namespace caplume::profiles {

enum class CombineMode { Intersection, Union, Difference };

// "intersection", "union", "difference".
std::optional<CombineMode> parse_combine_mode(std::string_view text);
const char* combine_mode_name(CombineMode mode);

// The three decimal parts of an "a.b.c" API version, or nothing.
std::optional<std::vector<std::string>> parse_api_version(std::string_view text);
// Compares two parsed versions part by part, by value: negative, 0, positive.
int compare_api_versions(const std::vector<std::string>& a, const std::vector<std::string>& b);

// One input profile: the document that defines it, its name and its entry.
struct CombineInput {
    const Json* document = nullptr;
    std::string name;
    const Json* entry = nullptr;
    // Where its required profiles are looked up (none: they are not).
    const DocumentMap* map = nullptr;
};

// What a profile asks for, its required profiles included: blocks that
// must all be met, and groups of alternatives of which one must be.
struct RequirementForm {
    struct Alternative {
        std::string profile;     // the profile that lists it
        std::string block_name;  // as that profile names it
        const Json* block;       // null when no block has the name: asks for nothing
    };
    std::vector<const Json*> mandatory;
    std::vector<std::vector<Alternative>> groups;
};
RequirementForm requirement_form(const CombineInput& input);

// A combined profile: its block, and the groups of alternatives (block name
// below the profile's name, block) that union keeps as choices.
struct CombinedProfile {
    Json block = Json::object();
    std::vector<std::vector<std::pair<std::string, Json>>> alternatives;
};

// The settings of one combined profile and the profiles it is made from.
struct CombineConfig {
    std::string name = "VP_merged";
    long long version = 1;
    std::string label;
    std::string description;
    std::string stage = "STABLE";
    std::string date;  // kept, never written
    std::vector<std::string> api_version = {"1", "0", "0"};
    std::vector<std::string> required_profiles;
    std::vector<CombineInput> inputs;
    CombineMode merge_mode = CombineMode::Intersection;

    CombineConfig() = default;
    // Loads every profile of `input` (all of them when `profile_names` is
    // empty, else the named ones) and sets the API version: `api_version`
    // when given, else the lowest input version for an intersection and the
    // highest for a union. `origin` names the setting in messages
    // ("--input-profiles"). Throws base::Error when nothing is loaded, when
    // no named profile exists (a WARNING for each missing name otherwise),
    // or when a version is not a version.
    CombineConfig(const std::optional<std::string>& input, const std::vector<std::string>& profile_names,
                  const std::optional<std::string>& api_version, CombineMode mode,
                  std::string_view origin = "--input-profiles");

    // Sets the settings from a JSON object: version, label, description,
    // status or stage, date, api-version, required-profiles or profiles.
    // Throws base::Error naming `where` and the key for a value of the
    // wrong kind.
    void apply_json_value(const std::string& profile_name, const Json& value, std::string_view where);

  private:
    std::shared_ptr<DocumentMap> documents_;  // what `inputs` point into
};

// Throws base::Error("<what> must be an integer: <text>") unless `text` is
// a whole number.
long long parse_profile_version(std::string_view text, std::string_view what);

// The name has the form VP_<AUTHOR>_<name> ("VP_KHR_roadmap") that the
// profiles schema requires of profile names.
bool is_schema_profile_name(std::string_view name);

class VulkanProfilesCombineGenerator {
  public:
    explicit VulkanProfilesCombineGenerator(const model::VulkanObject& vk) : vk_(vk) {}

    // Adds the combined profile `<name>` and its block `<name>_block` to the
    // document (replacing entries of the same names).
    void combine(const CombineConfig& config, Json& document, CombineMode mode) const;
    // The combined capability block of the inputs (for a union, without the
    // alternatives of combine_profile).
    Json combine_capabilities(const std::vector<CombineInput>& inputs, CombineMode mode) const;
    // Each input is read with its required profiles. An intersection keeps
    // what every input is sure to ask for (of a choice of alternatives, only
    // what every alternative asks); a union gathers what every input asks
    // for and keeps each choice of alternatives.
    CombinedProfile combine_profile(const std::vector<CombineInput>& inputs, CombineMode mode) const;
    // The profile entry of the combined profile.
    Json get_profile(const CombineConfig& config, const std::string& block_name) const;

    struct Capabilities;

  private:
    Capabilities combine_parts(const std::vector<Capabilities>& parts, CombineMode mode,
                               bool refuse_conflicts = true) const;
    Capabilities weakest_guarantee(const CombineInput& input) const;

    const model::VulkanObject& vk_;
};

// The inputs of a document map: every profile of every document, in map
// and key order. Profiles sections and entries that are not objects are
// skipped with a WARNING.
std::vector<CombineInput> all_profiles(const DocumentMap& map);

// Copies of the documents with every capability block stripped of what all
// their profiles have in common. Lists of names lose the common names one
// by one; other lists are kept or removed whole.
DocumentMap difference_documents(const model::VulkanObject& vk, const DocumentMap& map);

// The requirement on member `member` of `structure` that meets both a
// stated and a pulled requirement, by the registry's limit type of the
// member: the stated value stays unless the pulled one is stronger (then the
// one that meets both is written). Members whose value is fixed (`exact`,
// `noauto`), without a limit type, or unknown keep the stated value.
Json stronger_requirement(const model::VulkanObject& vk, std::string_view structure, std::string_view member,
                          const Json& stated, const Json& pulled);
// Merges a properties map (structure -> members) into another with
// stronger_requirement; `limits` and `sparseProperties` of
// VkPhysicalDeviceProperties are merged member by member.
void merge_properties_by_limit_type(const model::VulkanObject& vk, Json& target, const Json& source);

// A new document for combined profiles: $schema, empty capabilities and
// profiles, then the contributors and history given.
Json new_combined_document(Json contributors = Json::object(), Json history = Json::array());

}  // namespace caplume::profiles
