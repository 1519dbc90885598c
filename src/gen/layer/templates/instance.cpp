// Generic layer dispatch functions that forward to the next layer and
// read the settings of each instance.

VkResult LayerSetupCreateInstance(const VkInstanceCreateInfo *pCreateInfo, const VkAllocationCallbacks *pAllocator,
                                  VkInstance *pInstance) {
    // The loader passes each layer its link to the next one inside the pNext chain of the create
    // info. Without that link there is nothing to forward to, so creation fails.
    VkLayerInstanceCreateInfo *chain_info = get_chain_info(pCreateInfo, VK_LAYER_LINK_INFO);
    if (chain_info == nullptr || chain_info->u.pLayerInfo == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
    // Must be copied before the link is advanced below, since u.pLayerInfo then describes the
    // layer after this one.
    PFN_vkGetInstanceProcAddr fp_get_instance_proc_addr = chain_info->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    // No instance exists yet, so vkCreateInstance is looked up with a null handle.
    PFN_vkCreateInstance fp_create_instance =
        reinterpret_cast<PFN_vkCreateInstance>(fp_get_instance_proc_addr(VK_NULL_HANDLE, "vkCreateInstance"));
    if (fp_create_instance == nullptr) return VK_ERROR_INITIALIZATION_FAILED;

    // The next layer reads its own link.
    chain_info->u.pLayerInfo = chain_info->u.pLayerInfo->pNext;
    VkResult result = fp_create_instance(pCreateInfo, pAllocator, pInstance);
    if (result != VK_SUCCESS) return result;

    // The handle is valid only after success, so the dispatch table is built here and not earlier.
    initInstanceTable(*pInstance, fp_get_instance_proc_addr);
    // Moves the loader from the null key to the new instance. On the failure paths above it stays
    // under the null key, where CreateInstance removes it.
    JsonLoader::Store(*pInstance);
    return result;
}

// Null entries in the name array are skipped, and a count of zero never touches the array.
static bool HasEnabledExtension(const VkInstanceCreateInfo *info, const char *name) {
    for (uint32_t i = 0; i < info->enabledExtensionCount; ++i)
        if (info->ppEnabledExtensionNames[i] && strcmp(info->ppEnabledExtensionNames[i], name) == 0) return true;
    return false;
}

// Settles the API version and extensions to request, then creates the instance. The caller must
// hold global_lock, because requested_version is shared, and must have filled the layer settings,
// because logging starts at once.
static VkResult CreateInstanceLocked(const VkInstanceCreateInfo *pCreateInfo, const VkAllocationCallbacks *pAllocator,
                                     VkInstance *pInstance, JsonLoader &json_loader) {
    const ProfileLayerSettings *settings = &json_loader.layer_settings;
    LogMessage(settings, DEBUG_REPORT_DEBUG_BIT, "CreateInstance\n");
    LogMessage(settings, DEBUG_REPORT_DEBUG_BIT, "JsonCpp version %s\n", JSONCPP_VERSION_STRING);
    LogMessage(settings, DEBUG_REPORT_NOTIFICATION_BIT, "%s version %d.%d.%d\n", kLayerName, kVersionProfilesMajor,
               kVersionProfilesMinor, kVersionProfilesPatch);
    LogMessage(settings, DEBUG_REPORT_NOTIFICATION_BIT, "%s settings: simulate capabilities: %s; debug reports: %s\n",
               kLayerName, GetSimulateCapabilitiesLog(settings->simulate.capabilities).c_str(),
               GetDebugReportsLog(settings->log.debug_reports).c_str());

    // Has to precede GetProfileApiVersion: a new loader reports version 0, which would skip the
    // version check against the profile.
    VkResult result = json_loader.LoadProfilesDatabase();
    if (result != VK_SUCCESS) return result;

    const VkApplicationInfo *app = pCreateInfo->pApplicationInfo;
    // A missing application info or an apiVersion of 0 both mean Vulkan 1.0.
    requested_version = (app && app->apiVersion) ? app->apiVersion : VK_API_VERSION_1_0;
    // Compares major and minor only, so a newer patch of the same minor version is accepted.
    if (VK_API_VERSION_MAJOR(requested_version) > VK_API_VERSION_MAJOR(VK_HEADER_VERSION_COMPLETE) ||
        (VK_API_VERSION_MAJOR(requested_version) == VK_API_VERSION_MAJOR(VK_HEADER_VERSION_COMPLETE) &&
         VK_API_VERSION_MINOR(requested_version) > VK_API_VERSION_MINOR(VK_HEADER_VERSION_COMPLETE))) {
        LogMessage(settings, DEBUG_REPORT_ERROR_BIT,
                   "The Vulkan application requested a Vulkan %s instance but the %s was build against %s. Please, "
                   "update the layer.\n",
                   StringAPIVersion(requested_version).c_str(), kLayerName,
                   StringAPIVersion(VK_HEADER_VERSION_COMPLETE).c_str());
        // Without fail-on-error the message is only logged and creation goes on with the requested
        // version.
        if (settings->log.debug_fail_on_error) return VK_ERROR_INITIALIZATION_FAILED;
    }

    bool version_raised = false;
    const uint32_t profile_version = json_loader.GetProfileApiVersion();
    const bool has_profile = !settings->simulate.profile_file.empty() || !settings->simulate.profile_dirs.empty();
    // Both patch numbers are set to 0 first. A request for 1.1.0 against a profile for 1.1.139 is
    // therefore no mismatch, while 1.0 against 1.2 is.
    if (has_profile && profile_version != 0 &&
        VK_MAKE_API_VERSION(0, VK_API_VERSION_MAJOR(requested_version), VK_API_VERSION_MINOR(requested_version), 0) <
            VK_MAKE_API_VERSION(0, VK_API_VERSION_MAJOR(profile_version), VK_API_VERSION_MINOR(profile_version), 0)) {
        // An empty name or the default placeholder selects no particular profile, so the message
        // names the file instead.
        const bool named = !settings->simulate.profile_name.empty() && settings->simulate.profile_name != "${VP_DEFAULT}";
        const std::string selected = named ? settings->simulate.profile_name + " profile"
                                           : settings->simulate.profile_file + " file";
        if (settings->simulate.capabilities & SIMULATE_API_VERSION_BIT) {
            LogMessage(settings, DEBUG_REPORT_NOTIFICATION_BIT,
                       "The Vulkan application requested a Vulkan %s instance but the selected %s requires %s. The "
                       "application requested instance version is overridden to %s.\n",
                       StringAPIVersion(requested_version).c_str(), selected.c_str(),
                       StringAPIVersion(profile_version).c_str(), StringAPIVersion(profile_version).c_str());
            // Changing the shared value here also affects the extension check below, which then
            // judges the raised version.
            requested_version = profile_version;
            version_raised = true;
        } else {
            LogMessage(settings, DEBUG_REPORT_WARNING_BIT,
                       "The Vulkan application requested a Vulkan %s instance but the selected %s requires %s. The "
                       "profile may not be initialized correctly which will produce unexpected warning messages.\n",
                       StringAPIVersion(requested_version).c_str(), selected.c_str(),
                       StringAPIVersion(profile_version).c_str());
        }
    }

    const bool has_properties_2 =
        HasEnabledExtension(pCreateInfo, VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME);
    // The properties2 queries are core from Vulkan 1.1, so the extension matters only for 1.0. A
    // request raised from 1.0 to 1.2 passes on its minor number and gets no added extension.
    const bool properties_2_available = VK_API_VERSION_MINOR(requested_version) > 0 ||
                                        VK_API_VERSION_MAJOR(requested_version) > 1 || has_properties_2;
    // Nothing needs changing, so the caller's own create info is forwarded as it is.
    if (properties_2_available && !version_raised) return LayerSetupCreateInstance(pCreateInfo, pAllocator, pInstance);

    if (!has_properties_2 && !properties_2_available)
        LogMessage(settings, DEBUG_REPORT_NOTIFICATION_BIT,
                   "The Profiles Layer requires the %s extension, but it was not included in "
                   "VkInstanceCreateInfo::ppEnabledExtensionNames, adding the extension.\n",
                   VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME);
    // A shallow copy, because the caller's struct is const. It shares the pNext chain, so
    // LayerSetupCreateInstance still finds the layer link there.
    VkInstanceCreateInfo create_info = *pCreateInfo;
    if (HasEnabledExtension(pCreateInfo, VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME))
        create_info.flags |= VK_INSTANCE_CREATE_ENUMERATE_PORTABILITY_BIT_KHR;
    VkApplicationInfo new_app{};
    new_app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    // Copying the application's info keeps its names and engine version; only apiVersion may be
    // replaced.
    if (app) new_app = *app;
    if (version_raised) new_app.apiVersion = requested_version;
    // With no application info and no raised version, the pointer stays null as the caller left
    // it.
    if (app || version_raised) create_info.pApplicationInfo = &new_app;
    // Only the pointers are copied; the strings still belong to the caller.
    std::vector<const char *> extensions(pCreateInfo->ppEnabledExtensionNames,
                                         pCreateInfo->ppEnabledExtensionNames + pCreateInfo->enabledExtensionCount);
    if (!has_properties_2 && !properties_2_available)
        extensions.push_back(VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME);
    // Count and pointer are taken after the push_back, which may reallocate the array. The vector
    // and new_app are locals that outlive the call below.
    create_info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    create_info.ppEnabledExtensionNames = extensions.data();
    return LayerSetupCreateInstance(&create_info, pAllocator, pInstance);
}

VKAPI_ATTR VkResult VKAPI_CALL CreateInstance(const VkInstanceCreateInfo *pCreateInfo,
                                              const VkAllocationCallbacks *pAllocator, VkInstance *pInstance) {
    // Exceptions must not cross the C interface, so any of them becomes an initialization failure.
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        // The instance handle is not known yet, so the loader is filed under the null handle,
        // replacing any left there. The lock keeps two creations from sharing that slot.
        JsonLoader &json_loader = JsonLoader::Create();
        InitProfilesLayerSettings(pCreateInfo, pAllocator, &json_loader.layer_settings);
        VkResult result = CreateInstanceLocked(pCreateInfo, pAllocator, pInstance, json_loader);
        // Comes before the Destroy below, which frees the loader and its settings. After success
        // the reference is still valid, since Store moves the owning pointer and not the object.
        LogFlush(&json_loader.layer_settings);
        if (result != VK_SUCCESS) JsonLoader::Destroy(VK_NULL_HANDLE);
        return result;
    } catch (...) {
        JsonLoader::Destroy(VK_NULL_HANDLE);
        return VK_ERROR_INITIALIZATION_FAILED;
    }
}

VKAPI_ATTR void VKAPI_CALL DestroyInstance(VkInstance instance, const VkAllocationCallbacks *pAllocator) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        if (VkuInstanceDispatchTable *dt = instance_dispatch_table(instance)) {
            std::vector<VkPhysicalDevice> physical_devices;
            // The devices must be listed while the instance is still alive, as their handles are
            // the keys for dropping the per-device data. The call goes straight to the next layer,
            // bypassing this layer's own enumeration.
            EnumerateAll<VkPhysicalDevice>(physical_devices, [&](uint32_t *count, VkPhysicalDevice *results) {
                return dt->EnumeratePhysicalDevices(instance, count, results);
            });
            for (const auto physical_device : physical_devices) PhysicalDeviceData::Destroy(physical_device);
            dt->DestroyInstance(instance, pAllocator);
        }
        destroy_instance_dispatch_table(instance);
        // Frees the loader that Store filed under this handle, together with the instance's
        // settings and parsed profiles.
        JsonLoader::Destroy(instance);
    } catch (...) {
    }
}

