#pragma once
// Views of the generators' registry model that every generator needs in the
// same form: the structure a name stands for, the macro that guards a
// platform or beta entity, the structures that extend a structure, and the
// registry as the value checker's type lookups.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gen/c_text.h"
#include "gen/vulkan_registry.h"
#include "profiles/member_values.h"

namespace caplume::gen {

// The structure a name stands for in generated switches and chains: alias
// names share one structure type value, so they share one structure.
//   canonical_struct(reg, "VkPhysicalDeviceFeatures2KHR") -> VkPhysicalDeviceFeatures2
const VulkanStruct* canonical_struct(const VulkanRegistry& reg, std::string_view name);

// The macro that code naming an entity must be guarded by, empty when none.
// One rule for all: an extension is guarded by its platform's macro
// (VK_USE_PLATFORM_ANDROID_KHR), a beta extension by VK_ENABLE_BETA_EXTENSIONS;
// a structure or enumerant that a core version defines needs no guard, any
// other takes the guard of its first defining extension (an enumerant's own
// protect attribute comes first). Code that is always compiled with the beta
// extensions enabled (the layer) passes `guard_beta` false.
std::string extension_protect(const VulkanRegistry& reg, std::string_view extension, bool guard_beta = true);
std::string struct_protect(const VulkanRegistry& reg, const VulkanStruct& structure, bool guard_beta = true);
std::string enumerant_protect(const VulkanRegistry& reg, std::string_view enumerant);

// `code` inside `#ifdef <protect>` ... `#endif`, or `code` itself when the
// protect macro is empty. The macro is checked to be an identifier.
//   guarded_code("VK_USE_PLATFORM_WIN32_KHR", code) -> #ifdef VK_USE_PLATFORM_WIN32_KHR\n<code>#endif\n
CCode guarded_code(std::string_view protect, const CCode& code);

// A structure that extends another, with the macro guarding it.
struct ExtendingStruct {
    const VulkanStruct* structure;
    std::string protect;
};
// The non-alias structures that can be chained into `base`, in registry
// order, each structure type once.
std::vector<ExtendingStruct> structs_extending(const VulkanRegistry& reg, std::string_view base);

// The registry's answers to the value checker.
class RegistryValueTypes : public profiles::ValueTypes {
  public:
    explicit RegistryValueTypes(const VulkanRegistry& reg) : reg_(reg) {}
    const std::vector<std::string>* enumerants(std::string_view type) const override;
    const std::vector<std::string>* flag_bits(std::string_view type) const override;
    bool is_structure(std::string_view type) const override;
    const profiles::StructureShape* structure(std::string_view name) const override;

  private:
    const VulkanRegistry& reg_;
    // Shapes made on first use, by the structure's own (not alias) record.
    mutable std::map<const VulkanStruct*, profiles::StructureShape> shapes_;
};

// A member as the value checker sees it (array lengths evaluated).
profiles::MemberShape member_shape(const VulkanRegistry& reg, const VulkanStruct& structure,
                                   const VulkanStructMember& member);

}  // namespace caplume::gen
