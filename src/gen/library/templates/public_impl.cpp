/*
 * Answers queries about the compiled-in profiles and creates Vulkan instances and devices that
 * meet them. Many calls pick a function table, check that the pointers they need are loaded, find
 * the profile's static description and walk its variants, handing the results to shared list or
 * chain helpers. Support checks compare those variants with what the loader or device reports,
 * while the creation calls merge the variants' extensions and features with the application's own.
 * vpCreateInstance also loads missing instance-level pointers into the table, and the later device
 * checks and device creation read them from there.
 */
#ifdef VP_USE_OBJECT
// Builds a table from the constructor's defaults, then lays the caller's non-null pointers over
// them. pAllocator is ignored: the table comes from operator new, and vpDestroyFunctions relies on
// that.
VPAPI_ATTR VkResult vpCreateFunctions(const VpFunctionsCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VpFunctions* pFunctions) {
    (void)pAllocator;
    if (pFunctions == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
    VpFunctions_T* table = new (std::nothrow) VpFunctions_T();
    *pFunctions = table;
    // When memory runs out *pFunctions has already been set to null, so the caller is not left
    // with a stale handle.
    if (table == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
    // A null pCreateInfo is allowed and leaves the defaults as they are: the linked entry points,
    // or nulls under VK_NO_PROTOTYPES.
    if (pCreateInfo != nullptr) {
// Skips null fields so that a partly filled structure does not wipe out a default pointer.
#define VP_COPY_FUNCTION(FIELD) if (pCreateInfo->FIELD != nullptr) table->FIELD = pCreateInfo->FIELD
        VP_COPY_FUNCTION(GetInstanceProcAddr);
        VP_COPY_FUNCTION(EnumerateInstanceVersion);
        VP_COPY_FUNCTION(EnumerateInstanceExtensionProperties);
        VP_COPY_FUNCTION(EnumerateDeviceExtensionProperties);
        VP_COPY_FUNCTION(CreateInstance);
        VP_COPY_FUNCTION(CreateDevice);
        VP_COPY_FUNCTION(GetPhysicalDeviceFeatures2);
        VP_COPY_FUNCTION(GetPhysicalDeviceProperties2);
        VP_COPY_FUNCTION(GetPhysicalDeviceFormatProperties2);
        VP_COPY_FUNCTION(GetPhysicalDeviceQueueFamilyProperties2);
#undef VP_COPY_FUNCTION
    }
    // Checks the global pointers alone, because the device queries can still be loaded later by
    // vpInitializeInstanceFunctions. An error here does not free the table.
    return table->validate();
}

VPAPI_ATTR void vpDestroyFunctions(VpFunctions functions, const VkAllocationCallbacks* pAllocator) {
    (void)pAllocator;
    // Deleting a null handle does nothing. The default table from Get() is a static object and
    // must not be passed here.
    delete functions;
}
#endif

// Loads the entry points that Vulkan lets a caller look up without an instance, replacing whatever
// the table held. The instance-level pointers are left alone; vpInitializeInstanceFunctions sets
// those.
VPAPI_ATTR VkResult vpInitializeGlobalFunctions(VP_OBJECT_PARAM PFN_vkGetInstanceProcAddr GetInstanceProcAddr) {
    VP_OBJECT_UNUSED
    if (GetInstanceProcAddr == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
    VpFunctions_T& table = VP_OBJECT_TABLE;
    table.GetInstanceProcAddr = GetInstanceProcAddr;
    // Comes back null from a Vulkan 1.0 loader. validate() accepts that, and the instance support
    // check then takes the version to be 1.0.
    table.EnumerateInstanceVersion = reinterpret_cast<PFN_vkEnumerateInstanceVersion>(GetInstanceProcAddr(VK_NULL_HANDLE, "vkEnumerateInstanceVersion"));
    table.EnumerateInstanceExtensionProperties = reinterpret_cast<PFN_vkEnumerateInstanceExtensionProperties>(GetInstanceProcAddr(VK_NULL_HANDLE, "vkEnumerateInstanceExtensionProperties"));
    table.CreateInstance = reinterpret_cast<PFN_vkCreateInstance>(GetInstanceProcAddr(VK_NULL_HANDLE, "vkCreateInstance"));
    return table.validate();
}

// Loads the device-related entry points through an existing instance, in two passes: core names
// first, then the KHR names for queries still null if the flag asks for them. Needs
// GetInstanceProcAddr in the table already, from linking, vpCreateFunctions or
// vpInitializeGlobalFunctions.
VPAPI_ATTR VkResult vpInitializeInstanceFunctions(VP_OBJECT_PARAM VkInstance instance, VpInstanceFunctionsLoadFlags flags) {
    VP_OBJECT_UNUSED
    VpFunctions_T& table = VP_OBJECT_TABLE;
    if (table.GetInstanceProcAddr == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
    const bool missingOnly = (flags & VP_INSTANCE_FUNCTIONS_LOAD_MISSING_ONLY_BIT) != 0;
    const bool khr = (flags & VP_INSTANCE_FUNCTIONS_LOAD_KHR_GET_PHYSICAL_DEVICE_PROPERTIES2_BIT) != 0;

// Without the missing-only flag a pointer is replaced even if the lookup returns null, so a failed
// load shows up in the checks at the end instead of leaving a pointer from another instance.
#define VP_LOAD_INSTANCE_FUNCTION(NAME, PFN, FIELD) \
    if (!missingOnly || table.FIELD == nullptr) table.FIELD = reinterpret_cast<PFN>(table.GetInstanceProcAddr(instance, NAME))
    VP_LOAD_INSTANCE_FUNCTION("vkEnumerateDeviceExtensionProperties", PFN_vkEnumerateDeviceExtensionProperties, EnumerateDeviceExtensionProperties);
    VP_LOAD_INSTANCE_FUNCTION("vkGetPhysicalDeviceFeatures2", PFN_vkGetPhysicalDeviceFeatures2, GetPhysicalDeviceFeatures2);
    VP_LOAD_INSTANCE_FUNCTION("vkGetPhysicalDeviceProperties2", PFN_vkGetPhysicalDeviceProperties2, GetPhysicalDeviceProperties2);
    VP_LOAD_INSTANCE_FUNCTION("vkGetPhysicalDeviceFormatProperties2", PFN_vkGetPhysicalDeviceFormatProperties2, GetPhysicalDeviceFormatProperties2);
    VP_LOAD_INSTANCE_FUNCTION("vkGetPhysicalDeviceQueueFamilyProperties2", PFN_vkGetPhysicalDeviceQueueFamilyProperties2, GetPhysicalDeviceQueueFamilyProperties2);
    VP_LOAD_INSTANCE_FUNCTION("vkCreateDevice", PFN_vkCreateDevice, CreateDevice);
    // The KHR functions are aliases of the core ones with the same signatures, so they fit the
    // same fields. Running after the core names makes them a fallback: a query found under its
    // core name is kept.
    if (khr) {
        if (table.GetPhysicalDeviceFeatures2 == nullptr) table.GetPhysicalDeviceFeatures2 = reinterpret_cast<PFN_vkGetPhysicalDeviceFeatures2>(table.GetInstanceProcAddr(instance, "vkGetPhysicalDeviceFeatures2KHR"));
        if (table.GetPhysicalDeviceProperties2 == nullptr) table.GetPhysicalDeviceProperties2 = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties2>(table.GetInstanceProcAddr(instance, "vkGetPhysicalDeviceProperties2KHR"));
        if (table.GetPhysicalDeviceFormatProperties2 == nullptr) table.GetPhysicalDeviceFormatProperties2 = reinterpret_cast<PFN_vkGetPhysicalDeviceFormatProperties2>(table.GetInstanceProcAddr(instance, "vkGetPhysicalDeviceFormatProperties2KHR"));
        if (table.GetPhysicalDeviceQueueFamilyProperties2 == nullptr) table.GetPhysicalDeviceQueueFamilyProperties2 = reinterpret_cast<PFN_vkGetPhysicalDeviceQueueFamilyProperties2>(table.GetInstanceProcAddr(instance, "vkGetPhysicalDeviceQueueFamilyProperties2KHR"));
    }
#undef VP_LOAD_INSTANCE_FUNCTION

    // These two are core Vulkan 1.0 functions with no KHR form, so a null here is a plain load
    // failure whatever the flags say.
    if (table.EnumerateDeviceExtensionProperties == nullptr || table.CreateDevice == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
    // The result tells the caller what to try next. Without the KHR flag,
    // VK_ERROR_EXTENSION_NOT_PRESENT says the queries were not found under their core names; with
    // it, both sets of names have failed.
    if (table.GetPhysicalDeviceFeatures2 == nullptr || table.GetPhysicalDeviceProperties2 == nullptr ||
        table.GetPhysicalDeviceFormatProperties2 == nullptr || table.GetPhysicalDeviceQueueFamilyProperties2 == nullptr)
        return khr ? VK_ERROR_INITIALIZATION_FAILED : VK_ERROR_EXTENSION_NOT_PRESENT;
    return VK_SUCCESS;
}

// Lists the profiles compiled into the library. The empty entry that closes the table is outside
// profileCount, so it is not reported; with no profile compiled in, the list is empty.
VPAPI_ATTR VkResult vpGetProfiles(VP_OBJECT_PARAM uint32_t* pPropertyCount, VpProfileProperties* pProperties) {
    VP_OBJECT_UNUSED
    VkResult result = VP_OBJECT_TABLE.validate();
    if (result != VK_SUCCESS) return result;

    detail::vpArray<VpProfileProperties> list;
    for (uint32_t i = 0; i < detail::profileCount; ++i) list.push_back(detail::profiles[i].props);
    return detail::vpWriteList(list, pPropertyCount, pProperties);
}

// Lists the profiles that the named one builds on. Only the name takes part in the lookup, so the
// specVersion in pProfile has no effect. pProfile must not be null.
VPAPI_ATTR VkResult vpGetProfileRequiredProfiles(VP_OBJECT_PARAM const VpProfileProperties* pProfile, uint32_t* pPropertyCount, VpProfileProperties* pProperties) {
    VP_OBJECT_UNUSED
    VkResult result = VP_OBJECT_TABLE.validate();
    if (result != VK_SUCCESS) return result;

    const detail::VpProfileDesc* pDesc = detail::vpGetProfileDesc(pProfile->profileName);
    if (pDesc == nullptr) return VK_ERROR_UNKNOWN;

    // Copies the half-open range between the two pointers. With a count of 0 they are equal and
    // nothing is read, even if the table holds a null pointer.
    detail::vpArray<VpProfileProperties> list(pDesc->pRequiredProfiles, pDesc->pRequiredProfiles + pDesc->requiredProfileCount);
    return detail::vpWriteList(list, pPropertyCount, pProperties);
}

// Combines the minimum versions of the descriptions that vpForEachProfileDesc visits for this
// profile. vpCreateInstance uses the result to choose an API version when the application gives
// none.
VPAPI_ATTR uint32_t vpGetProfileAPIVersion(VP_OBJECT_PARAM const VpProfileProperties* pProfile) {
    VP_OBJECT_UNUSED
    if (VP_OBJECT_TABLE.validate() != VK_SUCCESS) return 0;

    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    // Takes the maximum of major, minor and patch separately. Minimums of 1.1.204 and 1.3.0 give
    // 1.3.204, which is no lower than either but equals neither.
    const VkResult result = detail::vpForEachProfileDesc(*pProfile, nullptr, [&](const detail::VpProfileDesc& desc) {
        if (VK_API_VERSION_MAJOR(desc.minApiVersion) > major) major = VK_API_VERSION_MAJOR(desc.minApiVersion);
        if (VK_API_VERSION_MINOR(desc.minApiVersion) > minor) minor = VK_API_VERSION_MINOR(desc.minApiVersion);
        if (VK_API_VERSION_PATCH(desc.minApiVersion) > patch) patch = VK_API_VERSION_PATCH(desc.minApiVersion);
    });
    return result == VK_SUCCESS ? VK_MAKE_API_VERSION(0, major, minor, patch) : 0;
}

// Lists the fallback profiles of the named one. It asks for the fully loaded table, so unlike
// vpGetProfileRequiredProfiles it fails until the physical device queries are set.
VPAPI_ATTR VkResult vpGetProfileFallbacks(VP_OBJECT_PARAM const VpProfileProperties* pProfile, uint32_t* pPropertyCount, VpProfileProperties* pProperties) {
    VP_OBJECT_UNUSED
    VkResult result = VP_OBJECT_TABLE.validate(true);
    if (result != VK_SUCCESS) return result;

    const detail::VpProfileDesc* pDesc = detail::vpGetProfileDesc(pProfile->profileName);
    if (pDesc == nullptr) return VK_ERROR_UNKNOWN;

    detail::vpArray<VpProfileProperties> list(pDesc->pFallbacks, pDesc->pFallbacks + pDesc->fallbackCount);
    return detail::vpWriteList(list, pPropertyCount, pProperties);
}

// Needs the full table too. Both pointers are dereferenced without a test, so neither may be null.
VPAPI_ATTR VkResult vpHasMultipleVariantsProfile(VP_OBJECT_PARAM const VpProfileProperties* pProfile, VkBool32* pHasMultipleVariants) {
    VP_OBJECT_UNUSED
    VkResult result = VP_OBJECT_TABLE.validate(true);
    if (result != VK_SUCCESS) return result;

    return detail::vpHasMultipleVariants(*pProfile, *pHasMultipleVariants);
}

// Tests a profile and its required profiles against what the loader offers for pLayerName, and
// reports the blocks behind the verdict. If the table is not ready the call returns before
// *pSupported is written, so read that flag after checking the result.
VPAPI_ATTR VkResult vpGetInstanceProfileVariantsSupport(VP_OBJECT_PARAM const char* pLayerName, const VpProfileProperties* pProfile, VkBool32* pSupported,
                                                        uint32_t* pPropertyCount, VpBlockProperties* pProperties) {
    VP_OBJECT_UNUSED
    const VpFunctions_T& table = VP_OBJECT_TABLE;
    VkResult result = table.validate();
    if (result != VK_SUCCESS) return result;

    // Version 1.0 is the right answer when the query function is missing, since the function
    // arrived with Vulkan 1.1.
    uint32_t api_version = VK_API_VERSION_1_0;
    if (table.EnumerateInstanceVersion != nullptr) {
        result = table.EnumerateInstanceVersion(&api_version);
        if (result != VK_SUCCESS) {
            *pSupported = VK_FALSE;
            return result;
        }
    }

    uint32_t supported_instance_extension_count = 0;
    // The usual Vulkan two-call pattern: the first call gets the count, the second fills an array
    // of that size.
    result = table.EnumerateInstanceExtensionProperties(pLayerName, &supported_instance_extension_count, nullptr);
    if (result != VK_SUCCESS) {
        *pSupported = VK_FALSE;
        return result;
    }
    detail::vpArray<VkExtensionProperties> supported_instance_extensions(supported_instance_extension_count);
    result = table.EnumerateInstanceExtensionProperties(pLayerName, &supported_instance_extension_count, supported_instance_extensions.data());
    // VK_INCOMPLETE means the list grew between the two calls. The entries that fitted are still
    // valid, so the check goes on with them.
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        *pSupported = VK_FALSE;
        return result;
    }
    // The second call may write fewer entries than the first one counted. Cutting the array to the
    // new count keeps blank entries out of the comparisons below.
    supported_instance_extensions.resize(supported_instance_extension_count);

    VkBool32 supported = VK_TRUE;

    // The library queries devices through the properties2 functions, which are core from Vulkan
    // 1.1. On 1.0 they exist only through this extension, so without it no profile can be
    // supported.
    if (api_version < VK_API_VERSION_1_1) {
        bool found_properties2 = false;
        for (const VkExtensionProperties& extension : supported_instance_extensions) {
            if (strncmp(extension.extensionName, VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME, VK_MAX_EXTENSION_NAME_SIZE) == 0) {
                found_properties2 = true;
            }
        }
        // The flag is cleared but the call goes on, so the block lists are still gathered for the
        // caller.
        if (!found_properties2) {
            $?debug$
            VP_DEBUG_MSG("Unsupported mandatory extension VK_KHR_get_physical_device_properties2 on Vulkan 1.0");
            $/debug$
            supported = VK_FALSE;
        }
    }

    // An unknown name is an error, not just an unsupported profile, so the caller can tell the two
    // apart.
    const detail::VpProfileDesc* pProfileDesc = detail::vpGetProfileDesc(pProfile->profileName);
    if (pProfileDesc == nullptr) {
        *pSupported = VK_FALSE;
        return VK_ERROR_UNKNOWN;
    }

    detail::vpArray<VpBlockProperties> supported_blocks;
    detail::vpArray<VpBlockProperties> unsupported_blocks;

    // The profile itself is tested first. Its results go into the same flag and the same two lists
    // that the required profiles share below.
    result = detail::vpGetInstanceProfileSupportSingleProfile(api_version, supported_instance_extensions, pProfile, &supported, supported_blocks, unsupported_blocks);
    if (result != VK_SUCCESS) {
        *pSupported = supported;
        return result;
    }

    for (uint32_t i = 0; i < pProfileDesc->requiredProfileCount; ++i) {
        result = detail::vpGetInstanceProfileSupportSingleProfile(0, supported_instance_extensions, &pProfileDesc->pRequiredProfiles[i], &supported, supported_blocks, unsupported_blocks);
        if (result != VK_SUCCESS) {
            *pSupported = supported;
            return result;
        }
    }

    *pSupported = supported;
    // The verdict chooses the list: the blocks that passed for a supported profile, the blocks
    // that failed otherwise.
    return detail::vpWriteList(supported ? supported_blocks : unsupported_blocks, pPropertyCount, pProperties);
}

// Gives the verdict of vpGetInstanceProfileVariantsSupport without the block list, by passing a
// count of 0 and no array.
VPAPI_ATTR VkResult vpGetInstanceProfileSupport(VP_OBJECT_PARAM const char* pLayerName, const VpProfileProperties* pProfile, VkBool32* pSupported) {
    VP_OBJECT_UNUSED
    uint32_t count = 0;
    VkResult result = vpGetInstanceProfileVariantsSupport(VP_OBJECT_ARG pLayerName, pProfile, pSupported, &count, nullptr);
    // VK_INCOMPLETE concerns just the block list, which was not asked for here; the verdict is
    // already in *pSupported, so the call counts as a success.
    return result == VK_INCOMPLETE ? VK_SUCCESS : result;
}

// Creates an instance with the application's extensions plus those of the chosen profiles, then
// loads the entry points that need an instance. The application's structures are copied before
// being changed, so its own input stays as it was.
VPAPI_ATTR VkResult vpCreateInstance(VP_OBJECT_PARAM const VpInstanceCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkInstance* pInstance) {
    VP_OBJECT_UNUSED
    VpFunctions_T& table = VP_OBJECT_TABLE;
    VkResult result = table.validate();
    if (result != VK_SUCCESS) return result;

    // Null arguments are handed to vkCreateInstance itself, so its own handling of them applies.
    if (pCreateInfo == nullptr || pInstance == nullptr) {
        return table.CreateInstance(pCreateInfo == nullptr ? nullptr : pCreateInfo->pCreateInfo, pAllocator, pInstance);
    }

    const detail::vpArray<VpBlockProperties>& blocks = detail::GatherBlocks(
        pCreateInfo->enabledFullProfileCount, pCreateInfo->pEnabledFullProfiles,
        pCreateInfo->enabledProfileBlockCount, pCreateInfo->pEnabledProfileBlocks);

    VkInstanceCreateInfo createInfo{ VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, nullptr, 0, nullptr, 0, nullptr, 0, nullptr };
    // A shallow copy: layers, extension names and the pNext chain still belong to the application
    // and must live until vkCreateInstance returns.
    if (pCreateInfo->pCreateInfo != nullptr) createInfo = *pCreateInfo->pCreateInfo;

    detail::vpArray<const char*> extensions;
    // Starts from the application's own extensions. The array holds pointers, not copies of the
    // strings.
    for (uint32_t i = 0; i < createInfo.enabledExtensionCount; ++i) {
        extensions.push_back(createInfo.ppEnabledExtensionNames[i]);
    }

    // The highest API version over every chosen profile.
    uint32_t api_version = 0;
    for (const VpBlockProperties& block : blocks) {
        result = detail::vpForEachBlockVariant(block, [&](const detail::VpCapabilitiesDesc&, const detail::VpVariantDesc& variant) {
            detail::GetExtensions(variant.instanceExtensionCount, variant.pInstanceExtensions, extensions);
        });
        // A block whose profile or variant cannot be resolved ends the call here, before an
        // instance exists.
        if (result != VK_SUCCESS) return result;

        // The version covers the whole profile even when the block names one variant. A failed
        // lookup gives 0, which cannot raise the maximum.
        const uint32_t block_version = vpGetProfileAPIVersion(VP_OBJECT_ARG &block.profiles);
        if (block_version > api_version) api_version = block_version;
    }

    // The profile version serves as the default. An application that brings its own
    // VkApplicationInfo replaces the whole structure, including apiVersion, so its choice wins
    // over the profiles.
    VkApplicationInfo appInfo{ VK_STRUCTURE_TYPE_APPLICATION_INFO, nullptr, nullptr, 0, nullptr, 0, api_version };
    if (createInfo.pApplicationInfo != nullptr) {
        appInfo = *createInfo.pApplicationInfo;
    }
    // Vulkan treats an apiVersion of 0 as 1.0. Making that explicit also covers a call with no
    // profile and no application info, where api_version is still 0.
    if (appInfo.apiVersion == 0) appInfo.apiVersion = VK_API_VERSION_1_0;
    // Points at a local variable, which is enough because it outlives the vkCreateInstance call
    // below.
    createInfo.pApplicationInfo = &appInfo;

    bool added_properties2 = false;
    // Below 1.1 the physical device queries that the support checks use come from this extension.
    // added_properties2 remembers that it was added here, so that the KHR names are tried after
    // creation.
    if (appInfo.apiVersion < VK_API_VERSION_1_1 && !detail::CheckExtension(extensions, VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME)) {
        extensions.push_back(VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME);
        added_properties2 = true;
    }

#ifdef __APPLE__
    // On Apple platforms the loader hides portability drivers unless this flag is set, and the
    // flag is valid only with the extension enabled, so the two go together.
    if (!detail::CheckExtension(extensions, VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME)) {
        extensions.push_back(VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME);
    }
    createInfo.flags |= VK_INSTANCE_CREATE_ENUMERATE_PORTABILITY_BIT_KHR;
#endif

    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    // Taken after the last push_back, because growing the array may move its buffer and leave an
    // earlier pointer dangling.
    createInfo.ppEnabledExtensionNames = extensions.empty() ? nullptr : extensions.data();

    result = table.CreateInstance(&createInfo, pAllocator, pInstance);
    if (result != VK_SUCCESS) return result;

    // Missing-only keeps pointers that the application supplied or that were linked in, and fills
    // the gaps from the new instance.
    VpInstanceFunctionsLoadFlags load_flags = VP_INSTANCE_FUNCTIONS_LOAD_MISSING_ONLY_BIT;
    if (added_properties2) load_flags |= VP_INSTANCE_FUNCTIONS_LOAD_KHR_GET_PHYSICAL_DEVICE_PROPERTIES2_BIT;
    return vpInitializeInstanceFunctions(VP_OBJECT_ARG *pInstance, load_flags);
}

// Tests a device against a profile in three steps: gather what the device offers, compare versions
// for each gathered profile, then look for a passing variant in each capability entry. The
// instance is used just to load the two video entry points; the rest goes through the table.
VPAPI_ATTR VkResult vpGetPhysicalDeviceProfileVariantsSupport(VP_OBJECT_PARAM VkInstance instance, VkPhysicalDevice physicalDevice, const VpProfileProperties* pProfile,
                                                              VkBool32* pSupported, uint32_t* pPropertyCount, VpBlockProperties* pProperties) {
    VP_OBJECT_UNUSED
    const VpFunctions_T& table = VP_OBJECT_TABLE;
    VkResult result = table.validate(true);
    if (result != VK_SUCCESS) return result;
    // validate(true) does not cover this pointer, so it is checked separately before the calls
    // below.
    if (table.EnumerateDeviceExtensionProperties == nullptr) return VK_ERROR_INITIALIZATION_FAILED;

    uint32_t supported_device_extension_count = 0;
    result = table.EnumerateDeviceExtensionProperties(physicalDevice, nullptr, &supported_device_extension_count, nullptr);
    if (result != VK_SUCCESS) return result;
    detail::vpArray<VkExtensionProperties> supported_device_extensions(supported_device_extension_count);
    result = table.EnumerateDeviceExtensionProperties(physicalDevice, nullptr, &supported_device_extension_count, supported_device_extensions.data());
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) return result;
    // Drops unused entries if the second call returned fewer than the first announced, as in the
    // instance check.
    supported_device_extensions.resize(supported_device_extension_count);

    const detail::VpProfileDesc* pProfileDesc = detail::vpGetProfileDesc(pProfile->profileName);
    if (pProfileDesc == nullptr) return VK_ERROR_UNKNOWN;

    // The device's own API version is read here, and it is this version, not the instance's, that
    // the profile minimum is compared with.
    VkPhysicalDeviceProperties2KHR device_properties{ VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2_KHR, nullptr, {} };
    table.GetPhysicalDeviceProperties2(physicalDevice, &device_properties);

    // Holds what is the same for all variants. The loop copies it for each one, so changes made
    // during one variant's check do not reach the next.
    detail::UserData deviceData{};
    deviceData.physicalDevice = physicalDevice;
    deviceData.functions = &table;
    deviceData.supported = true;
#ifdef VK_KHR_video_queue
    // The video entry points may be called only for a device that offers video queues.
    for (const VkExtensionProperties& extension : supported_device_extensions) {
        if (strncmp(extension.extensionName, VK_KHR_VIDEO_QUEUE_EXTENSION_NAME, VK_MAX_EXTENSION_NAME_SIZE) == 0) deviceData.videoQueue = true;
    }
    // These are extension functions outside the table, so they are looked up through the instance
    // for each call.
    deviceData.GetPhysicalDeviceVideoCapabilitiesKHR = reinterpret_cast<PFN_vkGetPhysicalDeviceVideoCapabilitiesKHR>(
        table.GetInstanceProcAddr(instance, "vkGetPhysicalDeviceVideoCapabilitiesKHR"));
    deviceData.GetPhysicalDeviceVideoFormatPropertiesKHR = reinterpret_cast<PFN_vkGetPhysicalDeviceVideoFormatPropertiesKHR>(
        table.GetInstanceProcAddr(instance, "vkGetPhysicalDeviceVideoFormatPropertiesKHR"));
#endif

    // Both lists are filled as the check proceeds, since the final verdict, and so which list to
    // report, is known only at the end.
    detail::vpArray<VpBlockProperties> supported_blocks;
    detail::vpArray<VpBlockProperties> unsupported_blocks;
    VkBool32 supported = VK_TRUE;

    const detail::vpArray<VpProfileProperties>& gathered_profiles = detail::GatherProfiles(*pProfile);
    for (std::size_t profile_index = 0; profile_index < gathered_profiles.size(); ++profile_index) {
        const VpProfileProperties& profile = gathered_profiles[profile_index];
        const detail::VpProfileDesc* pDesc = detail::vpGetProfileDesc(profile.profileName);
        if (pDesc == nullptr) return VK_ERROR_UNKNOWN;

        VpBlockProperties block{};
        // An empty block name marks an entry that speaks for the profile as a whole, used for the
        // two version failures below.
        detail::vpSetBlock(block, profile, device_properties.properties.apiVersion, "");

        // The caller may ask for a newer revision than the one compiled in. Asking for version 3
        // when the table holds 2 is unsupported, while asking for 1 passes. The checks go on after
        // a failure so the report is fuller.
        if (pDesc->props.specVersion < profile.specVersion) {
            $?debug$
            VP_DEBUG_MSGF("Unsupported requested %s profile version: %u, profile supported at version %u", profile.profileName, profile.specVersion, pDesc->props.specVersion);
            $/debug$
            supported = VK_FALSE;
            unsupported_blocks.push_back(block);
        }

        // Tested apart from the revision, so a profile that fails both adds two blocks to the
        // unsupported list.
        if (!detail::vpCheckVersion(device_properties.properties.apiVersion, pDesc->minApiVersion)) {
            $?debug$
            VP_DEBUG_MSGF("Unsupported API version: %u.%u.%u", VK_API_VERSION_MAJOR(pDesc->minApiVersion), VK_API_VERSION_MINOR(pDesc->minApiVersion), VK_API_VERSION_PATCH(pDesc->minApiVersion));
            $/debug$
            supported = VK_FALSE;
            unsupported_blocks.push_back(block);
        }

        // All capability entries must be met, but within one entry the variants are alternatives
        // and one is enough. An entry without variants counts as unsupported.
        for (uint32_t capability_index = 0; capability_index < pDesc->requiredCapabilityCount; ++capability_index) {
            const detail::VpCapabilitiesDesc& cap_desc = pDesc->pRequiredCapabilities[capability_index];
            bool entry_supported = false;

            // Stops at the first variant that passes. If the first of three fails and the second
            // passes, the first is listed as unsupported, the second as supported, and the third
            // is not tried.
            for (uint32_t variant_index = 0; variant_index < cap_desc.variantCount && !entry_supported; ++variant_index) {
                const detail::VpVariantDesc& variant = cap_desc.pVariants[variant_index];

                bool variant_supported = true;
                for (uint32_t i = 0; i < variant.deviceExtensionCount; ++i) {
                    if (!detail::CheckExtension(supported_device_extensions.data(), supported_device_extensions.size(),
                                                variant.pDeviceExtensions[i])) {
                        variant_supported = false;
                    }
                }

                // A missing extension already rules the variant out, and it also means that
                // structures belonging to that extension should not be used to query the device.
                if (variant_supported) {
                    detail::UserData userData = deviceData;
                    userData.variant = &variant;
                    variant_supported = detail::vpCheckVariantDevice(userData);
                }

                // Reuses the same block for each variant. That works because push_back stores a
                // copy in the list.
                detail::vpSetBlock(block, profile, device_properties.properties.apiVersion, variant.blockName);
                if (variant_supported) {
                    entry_supported = true;
                    supported_blocks.push_back(block);
                } else {
                    unsupported_blocks.push_back(block);
                }
            }

            if (!entry_supported) supported = VK_FALSE;
        }
    }

    *pSupported = supported;
    // For a supported profile the failed alternatives are left out of the report; for an
    // unsupported one the list may also hold failures from entries that were met by a later
    // variant.
    return detail::vpWriteList(supported ? supported_blocks : unsupported_blocks, pPropertyCount, pProperties);
}

// The verdict alone, made the same way as in vpGetInstanceProfileSupport.
VPAPI_ATTR VkResult vpGetPhysicalDeviceProfileSupport(VP_OBJECT_PARAM VkInstance instance, VkPhysicalDevice physicalDevice, const VpProfileProperties* pProfile, VkBool32* pSupported) {
    VP_OBJECT_UNUSED
    uint32_t count = 0;
    VkResult result = vpGetPhysicalDeviceProfileVariantsSupport(VP_OBJECT_ARG instance, physicalDevice, pProfile, pSupported, &count, nullptr);
    // Asking for no blocks can yield VK_INCOMPLETE, which says nothing about the device, so it
    // becomes success.
    return result == VK_INCOMPLETE ? VK_SUCCESS : result;
}

// Creates a device whose feature chain joins three sources: the chosen profiles, the application's
// pEnabledFeatures and the feature structures in its pNext chain. The order matters: collect
// structure types, build the chain, fill in profile values, add the application's, apply the
// robustness flags, then attach the remaining application structures.
VPAPI_ATTR VkResult vpCreateDevice(VP_OBJECT_PARAM VkPhysicalDevice physicalDevice, const VpDeviceCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator, VkDevice* pDevice) {
    VP_OBJECT_UNUSED
    const VpFunctions_T& table = VP_OBJECT_TABLE;
    // Just this pointer is called directly here, so the other device queries need not be loaded.
    if (table.CreateDevice == nullptr) return VK_ERROR_INITIALIZATION_FAILED;

    if (physicalDevice == VK_NULL_HANDLE || pCreateInfo == nullptr || pDevice == nullptr) {
        return table.CreateDevice(physicalDevice, pCreateInfo == nullptr ? nullptr : pCreateInfo->pCreateInfo, pAllocator, pDevice);
    }
    // There is no useful default as there is for an instance, because the queue create infos must
    // come from the application.
    if (pCreateInfo->pCreateInfo == nullptr) return VK_ERROR_UNKNOWN;
    const VkDeviceCreateInfo& appInfo = *pCreateInfo->pCreateInfo;

    const detail::vpArray<VpBlockProperties>& blocks = detail::GatherBlocks(
        pCreateInfo->enabledFullProfileCount, pCreateInfo->pEnabledFullProfiles,
        pCreateInfo->enabledProfileBlockCount, pCreateInfo->pEnabledProfileBlocks);

    detail::vpArray<const char*> extensions;
    for (uint32_t i = 0; i < appInfo.enabledExtensionCount; ++i) {
        extensions.push_back(appInfo.ppEnabledExtensionNames[i]);
    }

    // The set of feature structures the new chain must hold. Duplicates are kept out because
    // Vulkan allows a feature structure type once in a device's pNext chain.
    detail::vpArray<VkStructureType> structureTypes;
    for (const VpBlockProperties& block : blocks) {
        const VkResult known = detail::vpForEachBlockVariant(block, [&](const detail::VpCapabilitiesDesc&, const detail::VpVariantDesc& variant) {
            for (uint32_t k = 0; k < variant.featureStructTypeCount; ++k) {
                if (!detail::vpContains(structureTypes, variant.pFeatureStructTypes[k]))
                    structureTypes.push_back(variant.pFeatureStructTypes[k]);
            }
            detail::GetExtensions(variant.deviceExtensionCount, variant.pDeviceExtensions, extensions);
        });
        // Unknown blocks are caught in this first pass, before anything is built.
        if (known != VK_SUCCESS) return known;
    }
    // The application's own feature structures, and where its other structures start.
    const VkBaseInStructure* appTail = static_cast<const VkBaseInStructure*>(appInfo.pNext);
    // Moves appTail to just after the last feature structure found. For a chain of feature A,
    // other B, feature C, other D it ends at D: A and C are merged into the new chain, D is
    // attached after it, and B is dropped. With no feature structure the whole chain counts as the
    // tail.
    for (const VkBaseInStructure* p = appTail; p != nullptr; p = p->pNext) {
        if (detail::FeaturesChain::isFeatureStructure(p->sType)) {
            if (!detail::vpContains(structureTypes, p->sType)) structureTypes.push_back(p->sType);
            appTail = p->pNext;
        }
    }
    $?debug$
    for (const VkBaseInStructure* p = static_cast<const VkBaseInStructure*>(appInfo.pNext); p != appTail; p = p->pNext) { VP_DEBUG_COND_MSGF(!detail::FeaturesChain::isFeatureStructure(p->sType), "Structure type %d placed before a feature structure is not passed on", static_cast<int>(p->sType)); }
    $/debug$

    detail::FeaturesChain chain;
    // Needs the complete list of types, from profiles and application alike, so it runs after both
    // scans.
    chain.Build(structureTypes);

    // Profile values: every single-variant entry of the chosen profiles, or the named variants only.
    for (const VpBlockProperties& block : blocks) {
        const bool named = block.blockName[0] != '\0';
        detail::vpForEachBlockVariant(block, [&](const detail::VpCapabilitiesDesc& cap_desc, const detail::VpVariantDesc& variant) {
            // Alternatives of a multi-variant entry are skipped unless named, since nothing here
            // says which of them this device supports, and enabling an unsupported feature makes
            // device creation fail.
            if (named || cap_desc.variantCount == 1) detail::vpFillChain(&chain.physicalDeviceFeatures2KHR, variant.feature.pfnFiller);
        });
    }

    // Vulkan forbids pEnabledFeatures together with a VkPhysicalDeviceFeatures2 in pNext. The
    // flags are therefore merged into the chain, and the field is left null in the final
    // structure.
    if (appInfo.pEnabledFeatures != nullptr) {
        detail::FeaturesChain::OrFeatures(chain.physicalDeviceFeatures2KHR.features, *appInfo.pEnabledFeatures);
    }
    // Runs after the profile values are in place and stops at appTail, because the structures from
    // there on are linked in unchanged.
    for (const VkBaseInStructure* p = static_cast<const VkBaseInStructure*>(appInfo.pNext); p != appTail; p = p->pNext) {
        chain.ApplyFeatures(p);
    }
    // Comes after the profile and application values so that the flags act on the merged features.
    chain.ApplyRobustness(pCreateInfo->flags);

    // The application's structures after its feature structures go on after ours.
    VkBaseOutStructure* last = reinterpret_cast<VkBaseOutStructure*>(&chain.physicalDeviceFeatures2KHR);
    while (last->pNext != nullptr) last = last->pNext;
    // The cast is needed because our chain links are not const. The application's structures are
    // linked, not copied, so they must live until vkCreateDevice returns.
    last->pNext = const_cast<VkBaseOutStructure*>(reinterpret_cast<const VkBaseOutStructure*>(appTail));

    // The application's layer fields are not carried over and stay zero; Vulkan has deprecated
    // device layers.
    VkDeviceCreateInfo createInfo{ VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, nullptr, 0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr };
    createInfo.pNext = &chain.physicalDeviceFeatures2KHR;
    createInfo.flags = appInfo.flags;
    createInfo.queueCreateInfoCount = appInfo.queueCreateInfoCount;
    createInfo.pQueueCreateInfos = appInfo.pQueueCreateInfos;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.empty() ? nullptr : extensions.data();
    createInfo.pEnabledFeatures = nullptr;

    // The chain and the extension array are locals. They need to last just for this call, as
    // Vulkan does not keep pointers to creation structures.
    return table.CreateDevice(physicalDevice, &createInfo, pAllocator, pDevice);
}

// Differs from the device version below just in the tag that selects which of a variant's two
// extension lists is read.
VPAPI_ATTR VkResult vpGetProfileInstanceExtensionProperties(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                            uint32_t* pPropertyCount, VkExtensionProperties* pProperties) {
    VP_OBJECT_UNUSED
    VkResult result = VP_OBJECT_TABLE.validate();
    if (result != VK_SUCCESS) return result;
    return detail::vpGetProfileExtensionProperties(pProfile, pBlockName, detail::EXTENSION_INSTANCE, pPropertyCount, pProperties);
}

VPAPI_ATTR VkResult vpGetProfileDeviceExtensionProperties(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                          uint32_t* pPropertyCount, VkExtensionProperties* pProperties) {
    VP_OBJECT_UNUSED
    VkResult result = VP_OBJECT_TABLE.validate();
    if (result != VK_SUCCESS) return result;
    return detail::vpGetProfileExtensionProperties(pProfile, pBlockName, detail::EXTENSION_DEVICE, pPropertyCount, pProperties);
}

// Writes the profile's feature values into a chain that the caller has prepared. No entry point is
// needed, so it works before the table is loaded.
VPAPI_ATTR VkResult vpGetProfileFeatures(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName, void* pNext) {
    VP_OBJECT_UNUSED
    return detail::vpForEachSelectedVariant(*pProfile, pBlockName, [&](const detail::VpVariantDesc& variant) {
        detail::vpFillChain(pNext, variant.feature.pfnFiller);
    });
}

VPAPI_ATTR VkResult vpGetProfileProperties(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName, void* pNext) {
    VP_OBJECT_UNUSED
    // Without a block name the values of a profile with alternatives are not one set of values.
    if (pBlockName == nullptr) {
        // Alternatives may ask for different limits, and filling one chain from all of them would
        // mix values that belong to different variants. Naming a block removes the doubt.
        VkBool32 multiple = VK_FALSE;
        const VkResult result = detail::vpHasMultipleVariants(*pProfile, multiple);
        if (result != VK_SUCCESS || multiple == VK_TRUE) return VK_ERROR_UNKNOWN;
    }
    return detail::vpForEachSelectedVariant(*pProfile, pBlockName, [&](const detail::VpVariantDesc& variant) {
        detail::vpFillChain(pNext, variant.property.pfnFiller);
    });
}

// Follows Vulkan's two-call pattern across all selected variants. With three families and room for
// two, it fills two, sets the count to 2 and returns VK_INCOMPLETE; without an array it sets the
// count to 3.
VPAPI_ATTR VkResult vpGetProfileQueueFamilyProperties(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                      uint32_t* pPropertyCount, VkQueueFamilyProperties2KHR* pProperties) {
    VP_OBJECT_UNUSED
    if (pPropertyCount == nullptr) return VK_ERROR_UNKNOWN;

    uint32_t total = 0;
    uint32_t written = 0;
    bool too_short = false;
    const VkResult result = detail::vpForEachSelectedVariant(*pProfile, pBlockName, [&](const detail::VpVariantDesc& variant) {
        // total is stepped in the loop header, so families are counted even when the continue
        // below skips the filling.
        for (uint32_t k = 0; k < variant.queueFamilyCount; ++k, ++total) {
            if (pProperties == nullptr) continue;
            if (written < *pPropertyCount) {
                detail::vpFillChain(&pProperties[written], variant.pQueueFamilies[k].pfnFiller);
                ++written;
            } else {
                too_short = true;
            }
        }
    });
    // This error leaves *pPropertyCount untouched. Other results still come with a valid count and
    // go back to the caller.
    if (result == VK_ERROR_UNKNOWN) return result;
    *pPropertyCount = pProperties == nullptr ? total : written;
    return too_short ? VK_INCOMPLETE : result;
}

VPAPI_ATTR VkResult vpGetProfileFormats(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName, uint32_t* pFormatCount, VkFormat* pFormats) {
    VP_OBJECT_UNUSED
    detail::vpArray<VkFormat> results;
    const VkResult result = detail::vpForEachSelectedVariant(*pProfile, pBlockName, [&](const detail::VpVariantDesc& variant) {
        for (uint32_t k = 0; k < variant.formatCount; ++k) {
            // Several variants may list the same format, and the caller should see it once, in the
            // order of first appearance.
            if (!detail::vpContains(results, variant.pFormats[k].format)) results.push_back(variant.pFormats[k].format);
        }
    });
    if (result == VK_ERROR_UNKNOWN) return result;

    VkResult listed = detail::vpWriteList(results, pFormatCount, pFormats);
    // A result from the walk other than success takes priority over the one from writing the list.
    return result == VK_SUCCESS ? listed : result;
}

// Fills the caller's chain with what the selected variants require of one format. A format that no
// variant lists is not an error by itself: nothing is written and the result comes from the walk
// alone.
VPAPI_ATTR VkResult vpGetProfileFormatProperties(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName, VkFormat format, void* pNext) {
    VP_OBJECT_UNUSED
    return detail::vpForEachSelectedVariant(*pProfile, pBlockName, [&](const detail::VpVariantDesc& variant) {
        for (uint32_t k = 0; k < variant.formatCount; ++k) {
            if (variant.pFormats[k].format != format) continue;
            detail::vpFillChain(pNext, variant.pFormats[k].pfnFiller);
#if defined(VK_VERSION_1_3) || defined(VK_KHR_format_feature_flags2)
            // The same requirements given through the other structure of the pair.
            VkFormatProperties3KHR given3{ VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3_KHR, nullptr, 0, 0, 0 };
            // Runs the filler a second time on a private pair of structures, to learn the
            // requirements in both forms whichever ones the caller's chain holds. The two are then
            // crossed over below.
            VkFormatProperties2KHR given2{ VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2_KHR, &given3, {} };
            detail::vpFillChain(&given2, variant.pFormats[k].pfnFiller);
            // Either lookup gives null if the caller did not include that structure, and its half
            // of the copying is then skipped.
            VkFormatProperties2KHR* out2 = static_cast<VkFormatProperties2KHR*>(detail::vpGetStructure(pNext, VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2_KHR));
            VkFormatProperties3KHR* out3 = static_cast<VkFormatProperties3KHR*>(detail::vpGetStructure(pNext, VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3_KHR));
            if (out3 != nullptr) {
                // Bits are added with OR, so those the filler wrote directly, or that an earlier
                // variant contributed, are kept.
                out3->linearTilingFeatures |= given2.formatProperties.linearTilingFeatures;
                out3->optimalTilingFeatures |= given2.formatProperties.optimalTilingFeatures;
                out3->bufferFeatures |= given2.formatProperties.bufferFeatures;
            }
            if (out2 != nullptr) {
                // The newer structure has 64-bit flags and the older one 32-bit flags, so the
                // upper half is masked off: 0x100000001 adds just 0x1.
                out2->formatProperties.linearTilingFeatures |= static_cast<VkFormatFeatureFlags>(given3.linearTilingFeatures & 0xFFFFFFFFu);
                out2->formatProperties.optimalTilingFeatures |= static_cast<VkFormatFeatureFlags>(given3.optimalTilingFeatures & 0xFFFFFFFFu);
                out2->formatProperties.bufferFeatures |= static_cast<VkFormatFeatureFlags>(given3.bufferFeatures & 0xFFFFFFFFu);
            }
#endif
        }
    });
}

// The four structure type queries share one helper and differ in the tag they pass. A caller uses
// the types to build the chain for the matching value query, here vpGetProfileFeatures.
VPAPI_ATTR VkResult vpGetProfileFeatureStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                      uint32_t* pStructureTypeCount, VkStructureType* pStructureTypes) {
    VP_OBJECT_UNUSED
    VkResult result = VP_OBJECT_TABLE.validate();
    if (result != VK_SUCCESS) return result;
    return detail::vpGetProfileStructureTypes(pProfile, pBlockName, detail::STRUCTURE_FEATURE, pStructureTypeCount, pStructureTypes);
}

VPAPI_ATTR VkResult vpGetProfilePropertyStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                       uint32_t* pStructureTypeCount, VkStructureType* pStructureTypes) {
    VP_OBJECT_UNUSED
    VkResult result = VP_OBJECT_TABLE.validate();
    if (result != VK_SUCCESS) return result;
    return detail::vpGetProfileStructureTypes(pProfile, pBlockName, detail::STRUCTURE_PROPERTY, pStructureTypeCount, pStructureTypes);
}

// Gives the types to chain to each VkQueueFamilyProperties2KHR element before calling
// vpGetProfileQueueFamilyProperties.
VPAPI_ATTR VkResult vpGetProfileQueueFamilyStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                          uint32_t* pStructureTypeCount, VkStructureType* pStructureTypes) {
    VP_OBJECT_UNUSED
    VkResult result = VP_OBJECT_TABLE.validate();
    if (result != VK_SUCCESS) return result;
    return detail::vpGetProfileStructureTypes(pProfile, pBlockName, detail::STRUCTURE_QUEUE_FAMILY, pStructureTypeCount, pStructureTypes);
}

VPAPI_ATTR VkResult vpGetProfileFormatStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                     uint32_t* pStructureTypeCount, VkStructureType* pStructureTypes) {
    VP_OBJECT_UNUSED
    VkResult result = VP_OBJECT_TABLE.validate();
    if (result != VK_SUCCESS) return result;
    return detail::vpGetProfileStructureTypes(pProfile, pBlockName, detail::STRUCTURE_FORMAT, pStructureTypeCount, pStructureTypes);
}

#ifdef VK_KHR_video_queue
// Lists the video profiles of the selected block. A position in this list is what the other video
// queries take as videoProfileIndex, so use the same profile and block name for both.
VPAPI_ATTR VkResult vpGetProfileVideoProfiles(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                              uint32_t* pVideoProfileCount, VpVideoProfileProperties* pVideoProfiles) {
    VP_OBJECT_UNUSED
    if (pVideoProfileCount == nullptr) return VK_ERROR_UNKNOWN;
    // Holds pointers to the descriptions instead of copies; the names are copied out at the end.
    detail::vpArray<const detail::VpVideoProfileDesc*> videoProfiles;
    VkResult result = detail::vpGatherVideoProfiles(pProfile, pBlockName, videoProfiles);
    if (result == VK_ERROR_UNKNOWN) return result;
    if (pVideoProfiles == nullptr) {
        *pVideoProfileCount = static_cast<uint32_t>(videoProfiles.size());
        return result;
    }
    uint32_t written = 0;
    for (const detail::VpVideoProfileDesc* pDesc : videoProfiles) {
        // Tested before each write, so the array is not overrun and an exact fit stays a success.
        // With two profiles and a count of 1, the second pass ends the loop with VK_INCOMPLETE.
        if (written == *pVideoProfileCount) {
            result = VK_INCOMPLETE;
            break;
        }
        pVideoProfiles[written++] = pDesc->properties;
    }
    *pVideoProfileCount = written;
    return result;
}

VPAPI_ATTR VkResult vpGetProfileVideoProfileInfo(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                 uint32_t videoProfileIndex, VkVideoProfileInfoKHR* pVideoProfileInfo) {
    VP_OBJECT_UNUSED
    VkResult result = VK_SUCCESS;
    // The helper returns the description and sets result through its last argument, so a null
    // pointer here goes with the result that is returned below.
    const detail::VpVideoProfileDesc* pDesc = detail::vpGetProfileVideoProfileDesc(pProfile, pBlockName, videoProfileIndex, result);
    if (pDesc != nullptr) detail::vpFillChain(pVideoProfileInfo, pDesc->info.pfnFiller);
    return result;
}

VPAPI_ATTR VkResult vpGetProfileVideoProfileInfoStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                               uint32_t videoProfileIndex, uint32_t* pStructureTypeCount,
                                                               VkStructureType* pStructureTypes) {
    // The two member pointers tell the shared helper which count and which array of the
    // description to read; the capability and format versions pass other pairs.
    VP_OBJECT_UNUSED
    return detail::vpGetVideoProfileStructureTypes(pProfile, pBlockName, videoProfileIndex, &detail::VpVideoProfileDesc::infoStructTypeCount,
                                                   &detail::VpVideoProfileDesc::pInfoStructTypes, pStructureTypeCount, pStructureTypes);
}

// Fills a chain prepared by the caller, whose structure types can be found with
// vpGetProfileVideoCapabilityStructureTypes.
VPAPI_ATTR VkResult vpGetProfileVideoCapabilities(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                  uint32_t videoProfileIndex, void* pNext) {
    VP_OBJECT_UNUSED
    VkResult result = VK_SUCCESS;
    const detail::VpVideoProfileDesc* pDesc = detail::vpGetProfileVideoProfileDesc(pProfile, pBlockName, videoProfileIndex, result);
    if (pDesc != nullptr) detail::vpFillChain(pNext, pDesc->capability.pfnFiller);
    return result;
}

VPAPI_ATTR VkResult vpGetProfileVideoCapabilityStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                              uint32_t videoProfileIndex, uint32_t* pStructureTypeCount,
                                                              VkStructureType* pStructureTypes) {
    VP_OBJECT_UNUSED
    return detail::vpGetVideoProfileStructureTypes(pProfile, pBlockName, videoProfileIndex, &detail::VpVideoProfileDesc::capabilityStructTypeCount,
                                                   &detail::VpVideoProfileDesc::pCapabilityStructTypes, pStructureTypeCount, pStructureTypes);
}

VPAPI_ATTR VkResult vpGetProfileVideoFormatProperties(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                      uint32_t videoProfileIndex, uint32_t* pPropertyCount,
                                                      VkVideoFormatPropertiesKHR* pProperties) {
    VP_OBJECT_UNUSED
    if (pPropertyCount == nullptr) return VK_ERROR_UNKNOWN;
    VkResult result = VK_SUCCESS;
    const detail::VpVideoProfileDesc* pDesc = detail::vpGetProfileVideoProfileDesc(pProfile, pBlockName, videoProfileIndex, result);
    // Sets the count to zero so a caller that loops over it without checking the result reads
    // nothing.
    if (pDesc == nullptr) {
        *pPropertyCount = 0;
        return result;
    }
    if (pProperties == nullptr) {
        *pPropertyCount = pDesc->formatCount;
        return VK_SUCCESS;
    }
    uint32_t written = 0;
    // Stops at whichever runs out first, the formats or the room. With four formats and room for
    // three, three are filled and the test below turns the result into VK_INCOMPLETE.
    for (; written < pDesc->formatCount && written < *pPropertyCount; ++written) {
        detail::vpFillChain(&pProperties[written], pDesc->pFormats[written].pfnFiller);
    }
    if (written < pDesc->formatCount) result = VK_INCOMPLETE;
    *pPropertyCount = written;
    return result;
}

// Gives the types to chain to each VkVideoFormatPropertiesKHR element before calling
// vpGetProfileVideoFormatProperties.
VPAPI_ATTR VkResult vpGetProfileVideoFormatStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                          uint32_t videoProfileIndex, uint32_t* pStructureTypeCount,
                                                          VkStructureType* pStructureTypes) {
    VP_OBJECT_UNUSED
    return detail::vpGetVideoProfileStructureTypes(pProfile, pBlockName, videoProfileIndex, &detail::VpVideoProfileDesc::formatStructTypeCount,
                                                   &detail::VpVideoProfileDesc::pFormatStructTypes, pStructureTypeCount, pStructureTypes);
}
#endif  // VK_KHR_video_queue
