VKAPI_ATTR VkResult VKAPI_CALL EnumeratePhysicalDevices(VkInstance instance, uint32_t *pPhysicalDeviceCount,
                                                        VkPhysicalDevice *pPhysicalDevices) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(instance);
        if (dt == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
        VkResult result = dt->EnumeratePhysicalDevices(instance, pPhysicalDeviceCount, pPhysicalDevices);
        if (result != VK_SUCCESS || pPhysicalDevices == nullptr) return result;

        for (uint32_t d = 0; d < *pPhysicalDeviceCount; ++d) {
            VkPhysicalDevice physical_device = pPhysicalDevices[d];
            if (PhysicalDeviceData::Find(physical_device) != nullptr) continue;
            PhysicalDeviceData &pdd = PhysicalDeviceData::Create(physical_device, instance);
            EnumerateExtensions(dt, physical_device, pdd.device_extensions_);
            dt->GetPhysicalDeviceProperties(physical_device, &pdd.physical_device_properties_);
            const uint32_t effective_api_version = pdd.GetEffectiveVersion();
            const bool api_version_above_1_1 = effective_api_version >= VK_API_VERSION_1_1;
            const bool api_version_above_1_2 = effective_api_version >= VK_API_VERSION_1_2;
            const bool api_version_above_1_3 = effective_api_version >= VK_API_VERSION_1_3;
            const bool api_version_above_1_4 = effective_api_version >= VK_API_VERSION_1_4;
            (void)api_version_above_1_1;
            (void)api_version_above_1_2;
            (void)api_version_above_1_3;
            (void)api_version_above_1_4;
            if (!api_version_above_1_1) continue;

            VkPhysicalDeviceProperties2 property_chain = {};
            property_chain.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
            VkPhysicalDeviceFeatures2 feature_chain = {};
            feature_chain.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;

