#pragma once
// Format feature flags between the three format-properties structure kinds:
// 32-bit (VkFormatProperties), 64-bit (VkFormatProperties3 and its KHR
// alias) and extended (VkFormatProperties4KHR). Flags correspond by bit
// position.
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json_writer.h"
#include "model/vk_version.h"
#include "model/vulkan_object.h"

namespace caplume::profiles {

using base::Json;

// True when a profile of `api_version` with `enabled_extensions` may hold the
// format structure `name`.
bool isFormatStructValid(const model::VulkanObject& vk, const std::string& name,
                         model::VK_VERSION api_version, const std::vector<std::string>& enabled_extensions);

class FormatFeatureFlagConverter {
  public:
    explicit FormatFeatureFlagConverter(const model::VulkanObject& vk);

    std::vector<std::string> to_flag64_list(const std::vector<std::string>& flags) const;
    std::vector<std::string> to_flag4khr_list(const std::vector<std::string>& flags) const;
    std::vector<std::string> to_flag32_list(const std::vector<std::string>& flags) const;

    // The members of one format structure written out for every structure
    // kind valid for the version and extensions, each with its own flag names.
    // Any other structure comes back alone, as it was.
    Json expand_format_struct(const std::string& source_struct, const Json& members,
                              model::VK_VERSION api_version,
                              const std::vector<std::string>& enabled_extensions) const;

  private:
    const model::VulkanObject& vk_;
    std::unordered_map<std::string, std::string> to64_, to32_, to4_, from4_to32_;
};

}  // namespace caplume::profiles
