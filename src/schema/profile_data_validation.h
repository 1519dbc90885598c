#pragma once
// Static analysis of profile documents against the API object model: what
// a JSON schema cannot see because it needs the registry or crosses
// profiles. Three checks per profile, over the capabilities it collects
// from its blocks (all variants) and its required profiles:
//   1. a required profile, at any depth, that targets a newer API version;
//   2. a structure that is core only from a newer version, or that belongs
//      to an extension the profile neither declares nor gets through a
//      promotion at or below its version;
//   3. aliased members (the same capability under two structures) whose
//      values disagree.
// Besides these, malformed references are reported instead of silently
// ignored: blocks and required profiles named but defined nowhere, cycles of
// required profiles, blocks that are not objects and api-versions that are
// not versions. The last two make a profile unreadable and are errors; all
// others are warnings.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/json_writer.h"
#include "model/vk_version.h"
#include "model/vulkan_object.h"
#include "profiles/profile_files.h"

namespace caplume::schema {

using base::Json;
using model::VK_VERSION;

struct DataIssue {
    enum class Severity { Warning, Error };
    Severity severity = Severity::Warning;
    std::string message;
    std::string file;     // the file defining the profile ("" when the issue is not one profile's)
    std::string profile;  // the profile it is about ("" likewise)
    bool is_error() const { return severity == Severity::Error; }
    bool operator==(const DataIssue&) const = default;
};

class VulkanProfilesDataValidation {
  public:
    using CheckedPairs = std::set<std::pair<std::string, std::string>>;

    explicit VulkanProfilesDataValidation(const model::VulkanObject& vk) : vk_(vk) {}

    // Every issue of every profile of every document, in map and key order,
    // with its severity.
    std::vector<DataIssue> validate_data_issues(const profiles::DocumentMap& map) const;
    // The texts of validate_data_issues.
    std::vector<std::string> validate_data(const profiles::DocumentMap& map) const;

    // Check 1 for one profile: every required profile reached from it
    // (depth first, each name once, so cycles end) whose API version is
    // newer than the profile's own; also required profiles defined nowhere
    // (the profile's direct ones) and cycles that lead back to the profile.
    std::vector<std::string> validate_required_profile_api_versions(const profiles::DocumentMap& map,
                                                                    const std::string& profile_name,
                                                                    const Json& profile_entry) const;
    // Check 2 over one category (`features` or `properties`) of the collected
    // capabilities.
    std::vector<std::string> validate_core_structures_and_extensions(
        const std::string& profile_name, VK_VERSION api_version, const Json& category,
        const std::set<std::string, std::less<>>& enabled_extensions) const;
    // Check 3 over one category; pairs already compared (either side) are
    // recorded in `checked` so a disagreement is reported once.
    std::vector<std::string> validate_aliased_capabilities(const std::string& profile_name,
                                                           const Json& category, CheckedPairs& checked) const;

    // The API version a profile entry targets (major and minor only): 1.0
    // when it has no api-version, NONE when its api-version is not a version.
    static VK_VERSION profile_api_version(const Json& entry);

    // A profile that reaches more required profiles than this (directly or
    // through others) is reported as an error and not collected, which
    // bounds the time a crafted file can take (real profiles reach a
    // handful).
    static constexpr size_t kMaxRequiredProfiles = 1000;

    // Profile name -> its first definition in map order.
    struct ProfileIndex;

  private:
    std::vector<std::string> required_profile_issues(const ProfileIndex& index,
                                                     const std::string& profile_name,
                                                     const Json& profile_entry, size_t& reached) const;

    const model::VulkanObject& vk_;
};

}  // namespace caplume::schema
