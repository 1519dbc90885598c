#pragma once
// The few naming facts of the Vulkan registry that the reader and the walk
// need, per API variant (Vulkan, Vulkan SC, Vulkan base).
#include <memory>
#include <string_view>

namespace caplume::registry {

struct GeneratorOptions;

class ConventionsBase {
  public:
    virtual ~ConventionsBase() = default;
    virtual std::string_view xml_api_name() const = 0;
    virtual std::string_view structtype_member_name() const = 0;
    virtual std::string_view nextpointer_member_name() const = 0;
    virtual std::string_view api_prefix() const = 0;
    virtual std::string_view file_suffix() const = 0;
    // Letters, optionally "_BASE", "_COMPUTE" or "_GRAPHICS", then
    // "_VERSION_", digits, "_", digits, at the start of the name
    // ("VK_VERSION_1_1", "VK_BASE_VERSION_1_0").
    virtual bool is_api_version_name(std::string_view name) const = 0;
    virtual bool should_insert_may_alias_macro(const GeneratorOptions& options) const = 0;
    virtual bool constFlagBits() const = 0;
};

class VulkanConventions : public ConventionsBase {
  public:
    std::string_view xml_api_name() const override { return "vulkan"; }
    std::string_view structtype_member_name() const override { return "sType"; }
    std::string_view nextpointer_member_name() const override { return "pNext"; }
    std::string_view api_prefix() const override { return "VK_"; }
    std::string_view file_suffix() const override { return ".adoc"; }
    bool is_api_version_name(std::string_view name) const override;
    bool should_insert_may_alias_macro(const GeneratorOptions&) const override { return false; }
    bool constFlagBits() const override { return false; }
};

class VulkanSCConventions : public VulkanConventions {
  public:
    std::string_view xml_api_name() const override { return "vulkansc"; }
};

class VulkanBaseConventions : public VulkanConventions {
  public:
    std::string_view xml_api_name() const override { return "vulkanbase"; }
};

// The version-name test shared by the conventions and the walk.
bool isApiVersionName(std::string_view name);

// The conventions for an API name ("vulkan", "vulkansc", "vulkanbase"), or
// null for any other name.
std::unique_ptr<ConventionsBase> makeConventions(std::string_view api_name);

// The conventions used where no options give any, chosen once from the
// environment variable VULKAN_API ("vulkansc", "vulkanbase", else Vulkan).
const ConventionsBase& defaultConventions();

}  // namespace caplume::registry
