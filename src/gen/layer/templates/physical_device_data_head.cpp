// PhysicalDeviceData: the values the layer reports for one physical device.
class PhysicalDeviceData {
  public:
    static PhysicalDeviceData *Find(VkPhysicalDevice pd) {
        const auto iter = map().find(pd);
        return (iter != map().end()) ? iter->second.get() : nullptr;
    }

    static PhysicalDeviceData &Create(VkPhysicalDevice pd, VkInstance instance) {
        auto &slot = map()[pd];
        slot.reset(new PhysicalDeviceData(instance));
        return *slot;
    }

    static void Destroy(const VkPhysicalDevice pd) { map().erase(pd); }

    // The device's real extensions.
    static bool HasExtension(const PhysicalDeviceData *pdd, const char *extension_name) {
        for (const auto &ext : pdd->device_extensions_)
            if (strncmp(ext.extensionName, extension_name, VK_MAX_EXTENSION_NAME_SIZE) == 0) return true;
        return false;
    }

    // The extensions the layer reports.
    static bool HasSimulatedExtension(const PhysicalDeviceData *pdd, const char *extension_name) {
        for (const auto &ext : pdd->simulation_extensions_)
            if (strncmp(ext.extensionName, extension_name, VK_MAX_EXTENSION_NAME_SIZE) == 0) return true;
        return false;
    }
    static bool HasSimulatedExtension(VkPhysicalDevice pd, const char *extension_name) {
        const PhysicalDeviceData *pdd = Find(pd);
        return pdd != nullptr && HasSimulatedExtension(pdd, extension_name);
    }
    static bool HasSimulatedOrRealExtension(const PhysicalDeviceData *pdd, const char *extension_name) {
        return HasSimulatedExtension(pdd, extension_name) || HasExtension(pdd, extension_name);
    }
    static bool HasSimulatedOrRealExtension(VkPhysicalDevice pd, const char *extension_name) {
        const PhysicalDeviceData *pdd = Find(pd);
        return pdd != nullptr && HasSimulatedOrRealExtension(pdd, extension_name);
    }

    uint32_t GetEffectiveVersion() const {
        return requested_version < physical_device_properties_.apiVersion ? requested_version
                                                                          : physical_device_properties_.apiVersion;
    }

    VkInstance instance() const { return instance_; }

    ArrayOfVkExtensionProperties device_extensions_{};
    MapOfVkFormatProperties device_formats_{};
    MapOfVkFormatProperties3 device_formats_3_{};
    ArrayOfVkQueueFamilyProperties device_queue_family_properties_{};
    ArrayOfVkExtensionProperties simulation_extensions_{};

    VkPhysicalDeviceProperties physical_device_properties_{};
    VkPhysicalDeviceFeatures physical_device_features_{};
    VkPhysicalDeviceMemoryProperties physical_device_memory_properties_{};
    VkPhysicalDeviceToolProperties physical_device_tool_properties_{};
    VkSurfaceCapabilitiesKHR surface_capabilities_{};
    MapOfVkFormatProperties map_of_format_properties_{};
    MapOfVkFormatProperties3 map_of_format_properties_3_{};
    MapOfVkExtensionProperties map_of_extension_properties_{};
    ArrayOfVkQueueFamilyProperties arrayof_queue_family_properties_{};
    // The device's own video profiles, and those the layer reports.
    SetOfVideoProfiles device_video_profiles_{};
    SetOfVideoProfiles video_profiles_{};

    std::vector<VkImageLayout> pCopySrcLayouts_{};
    std::vector<VkImageLayout> pCopyDstLayouts_{};

    // The result of applying the profiles, given again by every later
    // enumeration (the loader enumerates before the application does).
    VkResult load_result_ = VK_SUCCESS;

    bool vulkan_1_1_properties_written_ = false;
    bool vulkan_1_2_properties_written_ = false;
    bool vulkan_1_3_properties_written_ = false;
    bool vulkan_1_4_properties_written_ = false;
    bool vulkan_1_1_features_written_ = false;
    bool vulkan_1_2_features_written_ = false;
    bool vulkan_1_3_features_written_ = false;
    bool vulkan_1_4_features_written_ = false;

    // The addresses of the members a profile set, so that a transfer between
    // a split structure and its core bundle moves only those.
    std::unordered_set<const void *> written_members_{};

