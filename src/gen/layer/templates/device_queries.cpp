// The physical device queries: the driver's answer, then the simulated
// structures copied over it.

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceProperties2Impl(VkPhysicalDevice physicalDevice,
                                                            VkPhysicalDeviceProperties2 *pProperties) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return;
        dt->GetPhysicalDeviceProperties2(physicalDevice, pProperties);
        if (PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice)) FillPNextChain(pdd, pProperties->pNext);
    } catch (...) {
    }
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceFeatures2Impl(VkPhysicalDevice physicalDevice,
                                                          VkPhysicalDeviceFeatures2 *pFeatures) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return;
        dt->GetPhysicalDeviceFeatures2(physicalDevice, pFeatures);
        if (PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice)) FillPNextChain(pdd, pFeatures->pNext);
    } catch (...) {
    }
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceQueueFamilyProperties2Impl(
    VkPhysicalDevice physicalDevice, uint32_t *pQueueFamilyPropertyCount,
    VkQueueFamilyProperties2 *pQueueFamilyProperties) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return;
        dt->GetPhysicalDeviceQueueFamilyProperties2(physicalDevice, pQueueFamilyPropertyCount, pQueueFamilyProperties);
        PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice);
        if (pdd && pQueueFamilyProperties && !pdd->arrayof_queue_family_properties_.empty())
            FillQueueFamilyPropertiesPNextChain(pdd, pQueueFamilyProperties, *pQueueFamilyPropertyCount);
    } catch (...) {
    }
}

VKAPI_ATTR VkResult VKAPI_CALL EnumerateInstanceLayerProperties(uint32_t *pCount, VkLayerProperties *pProperties) {
    if (pProperties == nullptr) {
        *pCount = kLayerPropertiesCount;
        return VK_SUCCESS;
    }
    const uint32_t n = *pCount < kLayerPropertiesCount ? *pCount : kLayerPropertiesCount;
    for (uint32_t i = 0; i < n; ++i) pProperties[i] = kLayerProperties[i];
    *pCount = n;
    return n < kLayerPropertiesCount ? VK_INCOMPLETE : VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL EnumerateInstanceExtensionProperties(const char *pLayerName, uint32_t *pCount,
                                                                    VkExtensionProperties *pProperties) {
    if (pLayerName == nullptr || strcmp(pLayerName, kLayerName) != 0) return VK_ERROR_LAYER_NOT_PRESENT;
    if (pProperties == nullptr) {
        *pCount = kInstanceExtensionPropertiesCount;
        return VK_SUCCESS;
    }
    const uint32_t n = *pCount < kInstanceExtensionPropertiesCount ? *pCount : kInstanceExtensionPropertiesCount;
    for (uint32_t i = 0; i < n; ++i) pProperties[i] = kInstanceExtensionProperties[i];
    *pCount = n;
    return n < kInstanceExtensionPropertiesCount ? VK_INCOMPLETE : VK_SUCCESS;
}

