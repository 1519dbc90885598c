#pragma once
// The device-simulation layer generator: writes the generated source of the
// Vulkan layer VK_LAYER_TAVRUNE_profiles, a fixed frame (templates/) around
// code derived from the registry for every structure that can extend
// VkPhysicalDeviceFeatures2 or VkPhysicalDeviceProperties2: the members that
// hold simulated values, their JSON readers and dispatch, the duplicate
// checks, the promoted-extension lists, the copies into the application's
// query chains, the transfers between split and core bundle structures, and
// the device format queries. The file is written against the layer's
// companion headers (runtime/profiles*.h).
//
// The layer reads a JSON file the user chooses at run time: the generated
// readers check every JSON type before access, copy fixed-size arrays
// bounded by the member's size, clamp counts, and skip unknown names with a
// warning.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/command.h"
#include "gen/vulkan_registry.h"

namespace caplume::gen {

// The member name of a structure in the generated code:
//   create_var_name("VkPhysicalDeviceVulkan11Properties") -> "physical_device_vulkan_11_properties_"
//   create_var_name("VkPhysicalDeviceASTCDecodeFeaturesEXT") -> "physical_device_astcdecode_features_"
//   create_var_name("VkQueueFamilyGlobalPriorityPropertiesKHR")
//       -> "arrayof_queue_family_properties_[i].global_priority_properties_"
std::string create_var_name(std::string_view struct_name);

// Whether an alias with defining extensions `next` represents a structure
// better than the entry with `old` (see get_pdd_structs).
bool should_replace(const NameList& old, const NameList& next);

// The structures the layer handles, chosen once per run.
struct PddStructs {
    struct Entry {
        std::string name;
        NameList extensions;
    };
    std::vector<Entry> properties;  // registry order; an alias may stand for its group
    std::vector<Entry> features;
    NameList non_extension_properties;  // core structures
    NameList non_extension_features;
    struct ExtensionStructs {
        std::string extension;
        NameList properties;
        NameList features;
    };
    std::vector<ExtensionStructs> extension_structs;  // registry order of extensions
};
PddStructs get_pdd_structs(const VulkanRegistry& registry);

class VulkanProfilesLayerGenerator {
  public:
    explicit VulkanProfilesLayerGenerator(const VulkanRegistry& registry);

    // The whole file.
    std::string text() const;
    // Writes the file atomically (creating or replacing it).
    void generate(const std::filesystem::path& output) const;

    const PddStructs& structs() const { return pdd_; }

    // The generated families, each a block of the file.
    std::string generate_helpers() const;
    std::string generate_is_instance_extension() const;
    std::string generate_video_types() const;
    std::string generate_video_caps_types() const;
    std::string generate_video_format_types() const;
    std::string generate_for_each_video_profile() const;
    std::string generate_physical_device_data() const;
    std::string generate_physical_device_data_constructor() const;
    std::string generate_json_loader() const;
    std::string generate_is_format_functions() const;
    std::string generate_warn_duplicated() const;
    std::string generate_get_feature() const;
    std::string generate_get_property() const;
    std::string generate_add_promoted_extensions() const;
    std::string generate_json_get_value() const;
    std::string generate_fill_physical_device_pnext_chain() const;
    std::string generate_fill_queue_family_properties_pnext_chain() const;
    std::string generate_transfer_values() const;
    std::string generate_load_device_formats() const;
    std::string generate_enumerate_physical_device() const;
    std::string generate_enumerate_physical_device_transfers() const;

    // Lines the generator reports about the registry (unsupported member
    // shapes), in the order met; main_layer prints them.
    const NameList& problems() const { return problems_; }

  private:
    // The `#ifdef` / `#endif` lines around an item, empty when it belongs to
    // no platform.
    std::pair<std::string, std::string> struct_guard(std::string_view struct_name) const;
    std::pair<std::string, std::string> extension_guard(std::string_view extension) const;
    std::string generate_get_struct(bool features) const;
    NameList video_chain_structs(const std::string& base) const;
    std::string video_struct_precondition(const std::string& name) const;
    NameList video_struct_names(const std::string& name) const;
    std::string generate_get_value_function(const std::string& name) const;
    std::string generate_fill_case(const std::string& name) const;
    std::vector<std::pair<std::string, bool>> promoted_structs(const VulkanVersionNumber& version) const;

    const VulkanRegistry& registry_;
    PddStructs pdd_;
    mutable NameList problems_;
};

struct LayerOptions {
    std::string api = "vulkan";
    std::optional<std::string> registry;
    std::optional<std::string> output;
};

void main_layer(const LayerOptions& options);
void main_layer(const base::Options& options);
base::CommandSpec layer_command();

}  // namespace caplume::gen
