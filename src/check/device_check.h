#pragma once
// Does a device, described by a profile-format document (such as the one
// `vulkaninfo --json` writes), meet the requirements of a profile? Each
// member is compared by the registry's limit type of that member, the way
// the generated profiles library compares a real device, so that both give
// the same verdict; every unmet requirement becomes a finding.
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "gen/vulkan_registry.h"
#include "profiles/profile_files.h"
#include "profiles/report_format.h"

namespace caplume::check {

using base::Json;

using profiles::Finding;
using profiles::ProfileVerdict;

struct CheckReport {
    std::vector<ProfileVerdict> profiles;
    std::vector<Finding> findings;
    bool all_supported() const;
};

// The capabilities of the device: one profile of the device document, with
// its blocks merged.
struct DeviceDescription {
    std::string path;
    std::string profile;
    std::optional<std::string> api_version;  // "1.4.305"
    Json capabilities = Json::object();
};

// Reads the device document, whatever the base URL of its `$schema`.
// `device_profile` picks the profile when the document has several. Throws
// base::Error for an unreadable or malformed file, a document without
// profiles, several profiles and no choice, or an unknown choice.
DeviceDescription load_device_description(const std::string& path,
                                          const std::optional<std::string>& device_profile);

class DeviceChecker {
  public:
    DeviceChecker(const gen::VulkanRegistry& registry, const DeviceDescription& device);
    ~DeviceChecker();
    DeviceChecker(const DeviceChecker&) = delete;
    DeviceChecker& operator=(const DeviceChecker&) = delete;

    // Checks the profile `name` of `map` and the profiles it requires,
    // appending its verdict and findings to `report`. Returns the verdict.
    bool check_profile(const profiles::DocumentMap& map, const std::string& name, CheckReport& report) const;

    class Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace caplume::check
