// Generic layer dispatch functions that forward to the next layer and
// read the settings of each instance.

VkResult LayerSetupCreateInstance(const VkInstanceCreateInfo *pCreateInfo, const VkAllocationCallbacks *pAllocator,
                                  VkInstance *pInstance) {
    VkLayerInstanceCreateInfo *chain_info = get_chain_info(pCreateInfo, VK_LAYER_LINK_INFO);
    if (chain_info == nullptr || chain_info->u.pLayerInfo == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
    PFN_vkGetInstanceProcAddr fp_get_instance_proc_addr = chain_info->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    PFN_vkCreateInstance fp_create_instance =
        reinterpret_cast<PFN_vkCreateInstance>(fp_get_instance_proc_addr(VK_NULL_HANDLE, "vkCreateInstance"));
    if (fp_create_instance == nullptr) return VK_ERROR_INITIALIZATION_FAILED;

    // The next layer reads its own link.
    chain_info->u.pLayerInfo = chain_info->u.pLayerInfo->pNext;
    VkResult result = fp_create_instance(pCreateInfo, pAllocator, pInstance);
    if (result != VK_SUCCESS) return result;

    requested_version = (pCreateInfo->pApplicationInfo && pCreateInfo->pApplicationInfo->apiVersion)
                            ? pCreateInfo->pApplicationInfo->apiVersion
                            : VK_API_VERSION_1_0;
    initInstanceTable(*pInstance, fp_get_instance_proc_addr);
    JsonLoader::Store(*pInstance);
    return result;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateInstance(const VkInstanceCreateInfo *pCreateInfo,
                                              const VkAllocationCallbacks *pAllocator, VkInstance *pInstance) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        JsonLoader &json_loader = JsonLoader::Create();
        InitProfilesLayerSettings(pCreateInfo, pAllocator, &json_loader.layer_settings);
        LogMessage(&json_loader.layer_settings, DEBUG_REPORT_NOTIFICATION_BIT,
                   "%s settings: simulate capabilities: %s; debug reports: %s\n", kLayerName,
                   GetSimulateCapabilitiesLog(json_loader.layer_settings.simulate.capabilities).c_str(),
                   GetDebugReportsLog(json_loader.layer_settings.log.debug_reports).c_str());
        VkResult result = LayerSetupCreateInstance(pCreateInfo, pAllocator, pInstance);
        if (result != VK_SUCCESS) JsonLoader::Destroy(VK_NULL_HANDLE);
        return result;
    } catch (...) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
}

VKAPI_ATTR void VKAPI_CALL DestroyInstance(VkInstance instance, const VkAllocationCallbacks *pAllocator) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        if (VkuInstanceDispatchTable *dt = instance_dispatch_table(instance)) {
            std::vector<VkPhysicalDevice> physical_devices;
            EnumerateAll<VkPhysicalDevice>(physical_devices, [&](uint32_t *count, VkPhysicalDevice *results) {
                return dt->EnumeratePhysicalDevices(instance, count, results);
            });
            for (const auto physical_device : physical_devices) PhysicalDeviceData::Destroy(physical_device);
            dt->DestroyInstance(instance, pAllocator);
        }
        destroy_instance_dispatch_table(instance);
        JsonLoader::Destroy(instance);
    } catch (...) {
    }
}

