#pragma once
// The `doc` command: one Markdown file that compares the profiles of a
// profile directory side by side. A list of the profiles, then tables of
// their extensions, features, limits, queue families, formats and video
// profiles, one column per profile; each row names a requirement (linked to
// its manual page) and each cell shows how the profile treats it.
//
// The generator reads the generators' registry model and the profile model
// (each profile's documentation view, which merges every block of the
// profile and of the profiles it requires). Every text that comes from a
// profile file reaches the document through the table-cell and attribute
// escaping of c_text.h, so no profile can break a table or inject markup.
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "gen/vulkan_profile.h"
#include "gen/vulkan_registry.h"

namespace caplume::gen {

// The start of every manual page link; the page path follows it.
inline constexpr std::string_view kSpecificationBaseUrl = "https://registry.khronos.org/";

// The sort key of a profile or extension name: names with `_KHR_` at
// positions 2 to 6 first, then `_KHX_`, then `_EXT_`, then the others, each
// group in text order.
//   sort_KHR_EXT_first("VK_KHR_swapchain") -> "AVK_KHR_swapchain"
std::string sort_KHR_EXT_first(std::string_view name);

class VulkanProfilesDocGenerator {
  public:
    // The documented profiles are those of `files` without a choice of
    // variants, in sort-key order.
    VulkanProfilesDocGenerator(const VulkanRegistry& registry, const VulkanProfilesFiles& files);

    // The whole document.
    std::string text() const;
    // Logs "Generating '<path>'..." and writes the document atomically.
    void generate(const std::string& path) const;

    const std::vector<const VulkanProfile*>& profiles() const { return profiles_; }

  private:
    class Writer;

    const VulkanRegistry& registry_;
    std::vector<const VulkanProfile*> profiles_;
    VulkanVersionNumber maxRequiredCoreVersion_;
    NameList coreInstanceExtensions_;
    NameList coreDeviceExtensions_;
};

// The driver: loads the profiles (`--input`, filtered by
// `--input-profiles`), reads the registry (`--registry`, the shipped one
// when absent) and writes the document to `--output`. Throws base::Error on
// a failure.
void main_doc(const base::Options& options);
base::CommandSpec doc_command();

}  // namespace caplume::gen
