#pragma once
// The profiles library generator: C++ code that embeds a set of profiles and
// lets an application list them, read their requirements, test an instance
// and a physical device for support, and create an instance and a device
// with the profiles enabled. Two forms with one interface: a header-only
// `<name>.hpp`, and a `<name>.h` with a `<name>.cpp`; each in a release form
// and a debug form that reports why a requirement is not met.
//
// Nothing from a profile file reaches the generated code unchecked:
// - profile names become identifiers only after mapping (c_identifier_from),
//   must start with `VP_`, and may clash neither with each other (after
//   upper-casing too) nor with a name of the library itself; block names
//   only ever appear inside string literals (namespaces are numbered);
// - every member value is checked against the registry member's type
//   (bool, integer range, enumerant, flag bits, string and list sizes,
//   nested structures) before it is written;
// - names of 256 bytes or more, required-profile cycles, undefined required
//   profiles and API versions without three components are errors.
// Every failure throws base::Error naming the profile, block, structure and
// member; nothing is emitted then.
#include <filesystem>
#include <optional>
#include <string>

#include "base/output_set.h"
#include "gen/vulkan_profile.h"
#include "gen/vulkan_registry.h"

namespace caplume::gen {

class VulkanProfilesLibraryGenerator {
  public:
    // Checks every profile at once (throws base::Error).
    VulkanProfilesLibraryGenerator(const VulkanRegistry& registry, const VulkanProfilesFiles& profiles,
                                   std::string name = "vulkan_profiles", bool debug = false,
                                   std::optional<std::string> includeHeader = std::nullopt);
    ~VulkanProfilesLibraryGenerator();

    std::string headerOnly() const;  // <name>.hpp
    std::string header() const;      // <name>.h
    std::string source() const;      // <name>.cpp

    // Stages <name>.hpp (and <name>.h, <name>.cpp when there is a source
    // directory) into `outputs`.
    void generate(const std::filesystem::path& includeDir,
                  const std::optional<std::filesystem::path>& sourceDir, base::OutputSet& outputs) const;

  private:
    struct Impl;
    const VulkanRegistry& registry_;
    const VulkanProfilesFiles& profiles_;
    std::string name_;
    bool debug_;
    std::optional<std::string> includeHeader_;
    // Generated once, shared by the forms.
    std::string defs_;
    std::string privateData_;
};

}  // namespace caplume::gen
