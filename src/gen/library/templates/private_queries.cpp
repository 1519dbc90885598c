VPAPI_ATTR const VpProfileDesc* vpGetProfileDesc(const char profileName[VP_MAX_PROFILE_NAME_SIZE]) {
    for (uint32_t i = 0; i < profileCount; ++i) {
        if (strncmp(profiles[i].props.profileName, profileName, VP_MAX_PROFILE_NAME_SIZE) == 0) return &profiles[i];
    }
    return nullptr;
}

// The profile's required profiles (dependencies first) and the profile itself; with a block name, the profile alone.
VPAPI_ATTR vpArray<VpProfileProperties> GatherProfiles(const VpProfileProperties& profile, const char* pBlockName = nullptr) {
    vpArray<VpProfileProperties> gatheredProfiles;

    if (pBlockName == nullptr) {
        const VpProfileDesc* profileDesc = vpGetProfileDesc(profile.profileName);
        if (profileDesc != nullptr) {
            for (uint32_t profileIndex = 0; profileIndex < profileDesc->requiredProfileCount; ++profileIndex) {
                gatheredProfiles.push_back(profileDesc->pRequiredProfiles[profileIndex]);
            }
        }
    }

    gatheredProfiles.push_back(profile);

    return gatheredProfiles;
}

// Major above, or equal major and minor at least the expected one; the patch is ignored.
VPAPI_ATTR bool vpCheckVersion(uint32_t actual, uint32_t expected) {
    uint32_t actualMajor = VK_API_VERSION_MAJOR(actual);
    uint32_t actualMinor = VK_API_VERSION_MINOR(actual);
    uint32_t expectedMajor = VK_API_VERSION_MAJOR(expected);
    uint32_t expectedMinor = VK_API_VERSION_MINOR(expected);
    return actualMajor > expectedMajor || (actualMajor == expectedMajor && actualMinor >= expectedMinor);
}

VPAPI_ATTR bool HasExtension(const vpArray<VkExtensionProperties>& list, const VkExtensionProperties& element) {
    for (std::size_t i = 0, n = list.size(); i < n; ++i) {
        if (strncmp(list[i].extensionName, element.extensionName, VK_MAX_EXTENSION_NAME_SIZE) == 0) {
            return true;
        }
    }
    return false;
}

VPAPI_ATTR bool CheckExtension(const VkExtensionProperties* supportedProperties, std::size_t supportedSize, const char* requestedExtension) {
    bool found = false;
    for (std::size_t i = 0, n = supportedSize; i < n; ++i) {
        if (strncmp(supportedProperties[i].extensionName, requestedExtension, VK_MAX_EXTENSION_NAME_SIZE) == 0) {
            found = true;
            break;
        }
    }
    $?debug$
    VP_DEBUG_COND_MSGF(!found, "Unsupported extension: %s", requestedExtension);
    $/debug$
    return found;
}

// The device offers the extension in the requested specification version
// or a newer one: an older version lacks what the newer one adds.
VPAPI_ATTR bool CheckExtension(const VkExtensionProperties* supportedProperties, std::size_t supportedSize, const VkExtensionProperties& requested) {
    for (std::size_t i = 0, n = supportedSize; i < n; ++i) {
        if (strncmp(supportedProperties[i].extensionName, requested.extensionName, VK_MAX_EXTENSION_NAME_SIZE) == 0) {
            const bool recent = supportedProperties[i].specVersion >= requested.specVersion;
            $?debug$
            VP_DEBUG_COND_MSGF(!recent, "Unsupported extension version: %s %u, the device offers %u", requested.extensionName, requested.specVersion, supportedProperties[i].specVersion);
            $/debug$
            return recent;
        }
    }
    $?debug$
    VP_DEBUG_MSGF("Unsupported extension: %s", requested.extensionName);
    $/debug$
    return false;
}

VPAPI_ATTR bool CheckExtension(const vpArray<const char*>& extensions, const char* extension) {
    for (const char* c : extensions) {
        if (strncmp(c, extension, VK_MAX_EXTENSION_NAME_SIZE) == 0) {
            return true;
        }
    }
    return false;
}

VPAPI_ATTR void GetExtensions(uint32_t extensionCount, const VkExtensionProperties* pExtensions, vpArray<const char*>& extensions) {
    for (uint32_t i = 0; i < extensionCount; ++i) {
        if (!CheckExtension(extensions, pExtensions[i].extensionName)) {
            extensions.push_back(pExtensions[i].extensionName);
        }
    }
}

VPAPI_ATTR vpArray<VpBlockProperties> GatherBlocks(uint32_t enabledFullProfileCount, const VpProfileProperties* pEnabledFullProfiles,
                                                       uint32_t enabledProfileBlockCount, const VpBlockProperties* pEnabledProfileBlocks) {
    vpArray<VpBlockProperties> results;

    for (std::size_t profileIndex = 0; profileIndex < enabledFullProfileCount; ++profileIndex) {
        const vpArray<VpProfileProperties>& profiles = GatherProfiles(pEnabledFullProfiles[profileIndex]);

        for (std::size_t i = 0; i < profiles.size(); ++i) {
            VpBlockProperties block{};
            block.profiles = profiles[i];
            results.push_back(block);
        }
    }

    for (std::size_t i = 0; i < enabledProfileBlockCount; ++i) {
        results.push_back(pEnabledProfileBlocks[i]);
    }

    return results;
}

// Whether a chosen block selects this variant: every variant for an empty block name, else the variant of that name.
VPAPI_ATTR bool vpBlockSelects(const VpBlockProperties& block, const VpVariantDesc& variant) {
    return block.blockName[0] == '\0' || strncmp(block.blockName, variant.blockName, VP_MAX_PROFILE_NAME_SIZE) == 0;
}

VPAPI_ATTR bool vpVariantSelected(const char* pBlockName, const VpVariantDesc& variant) {
    return pBlockName == nullptr || strncmp(variant.blockName, pBlockName, VP_MAX_PROFILE_NAME_SIZE) == 0;
}

// The walks every query shares. Each visits in table order: the required profiles first, then the profile itself.

// visit(profileDesc) for the profile and the profiles it requires (the profile alone with a block name);
// VK_ERROR_UNKNOWN, and no visit after it, at a profile the library does not hold.
template <typename Visit>
VPAPI_ATTR VkResult vpForEachProfileDesc(const VpProfileProperties& profile, const char* pBlockName, Visit visit) {
    const vpArray<VpProfileProperties>& gathered_profiles = GatherProfiles(profile, pBlockName);
    for (std::size_t profile_index = 0; profile_index < gathered_profiles.size(); ++profile_index) {
        const VpProfileDesc* pDesc = vpGetProfileDesc(gathered_profiles[profile_index].profileName);
        if (pDesc == nullptr) return VK_ERROR_UNKNOWN;
        visit(*pDesc);
    }
    return VK_SUCCESS;
}

// visit(capabilities, variant) for every variant of every capabilities entry of one profile.
template <typename Visit>
VPAPI_ATTR void vpForEachVariant(const VpProfileDesc& profileDesc, Visit visit) {
    for (uint32_t capability_index = 0; capability_index < profileDesc.requiredCapabilityCount; ++capability_index) {
        const VpCapabilitiesDesc& cap_desc = profileDesc.pRequiredCapabilities[capability_index];
        for (uint32_t variant_index = 0; variant_index < cap_desc.variantCount; ++variant_index) {
            visit(cap_desc, cap_desc.pVariants[variant_index]);
        }
    }
}

// visit(variant) for every variant a block name selects over the profile chain (every variant without a name).
// VK_INCOMPLETE when a block name selects none; VK_ERROR_UNKNOWN at a profile the library does not hold.
template <typename Visit>
VPAPI_ATTR VkResult vpForEachSelectedVariant(const VpProfileProperties& profile, const char* pBlockName, Visit visit) {
    bool selected = false;
    VkResult result = vpForEachProfileDesc(profile, pBlockName, [&](const VpProfileDesc& profileDesc) {
        vpForEachVariant(profileDesc, [&](const VpCapabilitiesDesc&, const VpVariantDesc& variant) {
            if (!vpVariantSelected(pBlockName, variant)) return;
            selected = true;
            visit(variant);
        });
    });
    if (result != VK_SUCCESS) return result;
    return selected || pBlockName == nullptr ? VK_SUCCESS : VK_INCOMPLETE;
}

// Whether any capabilities entry over the profile chain offers alternatives.
VPAPI_ATTR VkResult vpHasMultipleVariants(const VpProfileProperties& profile, VkBool32& multiple) {
    multiple = VK_FALSE;
    return vpForEachProfileDesc(profile, nullptr, [&](const VpProfileDesc& profileDesc) {
        vpForEachVariant(profileDesc, [&](const VpCapabilitiesDesc& cap_desc, const VpVariantDesc&) {
            if (cap_desc.variantCount > 1) multiple = VK_TRUE;
        });
    });
}

// visit(capabilities, variant) for every variant of a chosen block's profile that the block selects.
template <typename Visit>
VPAPI_ATTR VkResult vpForEachBlockVariant(const VpBlockProperties& block, Visit visit) {
    const VpProfileDesc* pProfileDesc = vpGetProfileDesc(block.profiles.profileName);
    if (pProfileDesc == nullptr) return VK_ERROR_UNKNOWN;
    vpForEachVariant(*pProfileDesc, [&](const VpCapabilitiesDesc& cap_desc, const VpVariantDesc& variant) {
        if (vpBlockSelects(block, variant)) visit(cap_desc, variant);
    });
    return VK_SUCCESS;
}

// Two-call idiom over a gathered list. With an array too short, VK_INCOMPLETE and *pCount unchanged.
template <typename T>
VPAPI_ATTR VkResult vpWriteList(const vpArray<T>& list, uint32_t* pCount, T* pOut) {
    if (pOut == nullptr) {
        *pCount = static_cast<uint32_t>(list.size());
        return VK_SUCCESS;
    }
    if (list.size() > *pCount) {
        for (uint32_t i = 0; i < *pCount; ++i) pOut[i] = list[i];
        return VK_INCOMPLETE;
    }
    for (std::size_t i = 0; i < list.size(); ++i) pOut[i] = list[i];
    *pCount = static_cast<uint32_t>(list.size());
    return VK_SUCCESS;
}

VPAPI_ATTR void vpSetBlock(VpBlockProperties& block, const VpProfileProperties& profile, uint32_t apiVersion, const char* blockName) {
    block = VpBlockProperties{};
    block.profiles = profile;
    block.apiVersion = apiVersion;
    strncpy(block.blockName, blockName, VP_MAX_PROFILE_NAME_SIZE - 1);
    block.blockName[VP_MAX_PROFILE_NAME_SIZE - 1] = '\0';
}

VPAPI_ATTR VkResult vpGetInstanceProfileSupportSingleProfile(
    uint32_t api_version, const vpArray<VkExtensionProperties>& supported_extensions, const VpProfileProperties* pProfile,
    VkBool32* pSupported, vpArray<VpBlockProperties>& supported_blocks, vpArray<VpBlockProperties>& unsupported_blocks) {
    const VpProfileDesc* pProfileDesc = vpGetProfileDesc(pProfile->profileName);
    if (pProfileDesc == nullptr) {
        *pSupported = VK_FALSE;
        return VK_ERROR_UNKNOWN;
    }

    VpBlockProperties block{};
    vpSetBlock(block, *pProfile, api_version, "");

    if (pProfileDesc->props.specVersion < pProfile->specVersion) {
        $?debug$
        VP_DEBUG_MSGF("Unsupported requested %s profile version: %u, profile supported at version %u", pProfile->profileName, pProfile->specVersion, pProfileDesc->props.specVersion);
        $/debug$
        *pSupported = VK_FALSE;
        unsupported_blocks.push_back(block);
    }

    if (api_version > 0 && !vpCheckVersion(api_version, pProfileDesc->minApiVersion)) {
        $?debug$
        VP_DEBUG_MSGF("Unsupported Profile API version %u.%u.%u on a Vulkan system with version %u.%u.%u", VK_API_VERSION_MAJOR(pProfileDesc->minApiVersion), VK_API_VERSION_MINOR(pProfileDesc->minApiVersion), VK_API_VERSION_PATCH(pProfileDesc->minApiVersion), VK_API_VERSION_MAJOR(api_version), VK_API_VERSION_MINOR(api_version), VK_API_VERSION_PATCH(api_version));
        $/debug$
        *pSupported = VK_FALSE;
        unsupported_blocks.push_back(block);
    }

    for (uint32_t capability_index = 0; capability_index < pProfileDesc->requiredCapabilityCount; ++capability_index) {
        const VpCapabilitiesDesc& capabilities_desc = pProfileDesc->pRequiredCapabilities[capability_index];

        VkBool32 supported_capabilities = VK_FALSE;
        for (uint32_t variant_index = 0; variant_index < capabilities_desc.variantCount; ++variant_index) {
            const VpVariantDesc& variant_desc = capabilities_desc.pVariants[variant_index];

            VkBool32 supported_variant = VK_TRUE;
            for (uint32_t i = 0; i < variant_desc.instanceExtensionCount; ++i) {
                if (!CheckExtension(supported_extensions.data(), supported_extensions.size(),
                                    variant_desc.pInstanceExtensions[i].extensionName)) {
                    supported_variant = VK_FALSE;
                    vpSetBlock(block, *pProfile, api_version, variant_desc.blockName);
                    unsupported_blocks.push_back(block);
                }
            }

            if (supported_variant == VK_TRUE) {
                supported_capabilities = VK_TRUE;
                vpSetBlock(block, *pProfile, api_version, variant_desc.blockName);
                supported_blocks.push_back(block);
            }
        }

        if (supported_capabilities == VK_FALSE) {
            *pSupported = VK_FALSE;
            return VK_SUCCESS;
        }
    }

    return VK_SUCCESS;
}

enum structure_type {
    STRUCTURE_FEATURE = 0,
    STRUCTURE_PROPERTY,
    STRUCTURE_QUEUE_FAMILY,
    STRUCTURE_FORMAT
};

VPAPI_ATTR VkResult vpGetProfileStructureTypes(const VpProfileProperties* pProfile, const char* pBlockName, structure_type type,
                                               uint32_t* pStructureTypeCount, VkStructureType* pStructureTypes) {
    vpArray<VkStructureType> results;
    const VkResult result = vpForEachSelectedVariant(*pProfile, pBlockName, [&](const VpVariantDesc& variant) {
        uint32_t count = 0;
        const VkStructureType* data = nullptr;

        switch (type) {
            default:
            case STRUCTURE_FEATURE:
                count = variant.featureStructTypeCount;
                data = variant.pFeatureStructTypes;
                break;
            case STRUCTURE_PROPERTY:
                count = variant.propertyStructTypeCount;
                data = variant.pPropertyStructTypes;
                break;
            case STRUCTURE_QUEUE_FAMILY:
                count = variant.queueFamilyStructTypeCount;
                data = variant.pQueueFamilyStructTypes;
                break;
            case STRUCTURE_FORMAT:
                count = variant.formatStructTypeCount;
                data = variant.pFormatStructTypes;
                break;
        }

        for (uint32_t i = 0; i < count; ++i) {
            if (!vpContains(results, data[i])) results.push_back(data[i]);
        }
    });
    if (result == VK_ERROR_UNKNOWN) return result;

    // Few elements: an insertion sort.
    for (std::size_t i = 1; i < results.size(); ++i) {
        const VkStructureType element = results[i];
        std::size_t j = i;
        for (; j > 0 && results[j - 1] > element; --j) results[j] = results[j - 1];
        results[j] = element;
    }

    VkResult listed = vpWriteList(results, pStructureTypeCount, pStructureTypes);
    return result == VK_SUCCESS ? listed : result;
}

enum ExtensionType {
    EXTENSION_INSTANCE,
    EXTENSION_DEVICE,
};

VPAPI_ATTR VkResult vpGetProfileExtensionProperties(const VpProfileProperties* pProfile, const char* pBlockName, ExtensionType type,
                                                    uint32_t* pPropertyCount, VkExtensionProperties* pProperties) {
    vpArray<VkExtensionProperties> results;
    const VkResult result = vpForEachSelectedVariant(*pProfile, pBlockName, [&](const VpVariantDesc& variant) {
        uint32_t count = type == EXTENSION_INSTANCE ? variant.instanceExtensionCount : variant.deviceExtensionCount;
        const VkExtensionProperties* data = type == EXTENSION_INSTANCE ? variant.pInstanceExtensions : variant.pDeviceExtensions;
        for (uint32_t i = 0; i < count; ++i) {
            if (!HasExtension(results, data[i])) results.push_back(data[i]);
        }
    });
    if (result == VK_ERROR_UNKNOWN) return result;

    VkResult listed = vpWriteList(results, pPropertyCount, pProperties);
    return result == VK_SUCCESS ? listed : result;
}

#ifdef VK_KHR_video_queue
// The video profiles of the selected variants over the profile chain, in table order.
VPAPI_ATTR VkResult vpGatherVideoProfiles(const VpProfileProperties* pProfile, const char* pBlockName,
                                          vpArray<const VpVideoProfileDesc*>& videoProfiles) {
    return vpForEachSelectedVariant(*pProfile, pBlockName, [&](const VpVariantDesc& variant) {
        for (uint32_t k = 0; k < variant.videoProfileCount; ++k) {
            videoProfiles.push_back(&variant.pVideoProfiles[k]);
        }
    });
}

// The video profile at an index, or null with VK_ERROR_UNKNOWN.
VPAPI_ATTR const VpVideoProfileDesc* vpGetProfileVideoProfileDesc(const VpProfileProperties* pProfile, const char* pBlockName,
                                                                  uint32_t videoProfileIndex, VkResult& result) {
    vpArray<const VpVideoProfileDesc*> videoProfiles;
    result = vpGatherVideoProfiles(pProfile, pBlockName, videoProfiles);
    if (result == VK_ERROR_UNKNOWN || videoProfileIndex >= videoProfiles.size()) {
        result = VK_ERROR_UNKNOWN;
        return nullptr;
    }
    result = VK_SUCCESS;
    return videoProfiles[videoProfileIndex];
}

// One structure type list (count and array members) of the video profile at an index, with the two-call idiom.
VPAPI_ATTR VkResult vpGetVideoProfileStructureTypes(const VpProfileProperties* pProfile, const char* pBlockName,
                                                    uint32_t videoProfileIndex, uint32_t VpVideoProfileDesc::*count,
                                                    const VkStructureType* VpVideoProfileDesc::*types,
                                                    uint32_t* pStructureTypeCount, VkStructureType* pStructureTypes) {
    VkResult result = VK_SUCCESS;
    const VpVideoProfileDesc* pDesc = vpGetProfileVideoProfileDesc(pProfile, pBlockName, videoProfileIndex, result);
    if (pDesc == nullptr) return result;
    const VkStructureType* pTypes = pDesc->*types;
    return vpWriteList(vpArray<VkStructureType>(pTypes, pTypes + pDesc->*count), pStructureTypeCount, pStructureTypes);
}
#endif

// The zeroed feature structures handed to vkCreateDevice, one per chosen type the library knows.
struct FeaturesChain {
    VkPhysicalDeviceFeatures2KHR physicalDeviceFeatures2KHR{ VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2_KHR, nullptr, {} };
    vpArray<void*> storage;  // the zeroed structures after the head, freed with the chain

    FeaturesChain() = default;
    FeaturesChain(const FeaturesChain&) = delete;
    FeaturesChain& operator=(const FeaturesChain&) = delete;
    ~FeaturesChain() {
        for (void* p : storage) std::free(p);
    }

    static bool isFeatureStructure(VkStructureType type) {
        return type == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2_KHR || structureSize(type) != 0;
    }

    static std::size_t structureSize(VkStructureType type) {
        for (const FeatureStructInfo& info : featureStructInfos) {
            if (info.sType == type) return info.size;
        }
        return 0;
    }

    // Number of VkBool32 members after sType and pNext.
    static std::size_t boolCount(std::size_t size) {
        return size > sizeof(VkBaseOutStructure) ? (size - sizeof(VkBaseOutStructure)) / sizeof(VkBool32) : 0;
    }

    void Build(const vpArray<VkStructureType>& structureTypes) {
        VkBaseOutStructure* last = reinterpret_cast<VkBaseOutStructure*>(&physicalDeviceFeatures2KHR);
        for (VkStructureType type : structureTypes) {
            if (type == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2_KHR) continue;
            if (vpGetStructure(&physicalDeviceFeatures2KHR, type) != nullptr) continue;
            const std::size_t size = structureSize(type);
            if (size == 0) continue;
            void* block = std::calloc(1, size);
            if (block == nullptr) std::abort();  // out of memory
            storage.push_back(block);
            VkBaseOutStructure* p = static_cast<VkBaseOutStructure*>(block);
            p->sType = type;
            p->pNext = nullptr;
            last->pNext = p;
            last = p;
        }
    }

    // Sets every feature that the application's structure enables (OR: the profile's values stay).
    void ApplyFeatures(const VkBaseInStructure* appStructure) {
        if (appStructure->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2_KHR) {
            const VkPhysicalDeviceFeatures2KHR* app = reinterpret_cast<const VkPhysicalDeviceFeatures2KHR*>(appStructure);
            OrFeatures(physicalDeviceFeatures2KHR.features, app->features);
            return;
        }
        const std::size_t count = boolCount(structureSize(appStructure->sType));
        void* target = vpGetStructure(&physicalDeviceFeatures2KHR, appStructure->sType);
        if (count == 0 || target == nullptr) return;
        VkBool32* dst = reinterpret_cast<VkBool32*>(static_cast<char*>(target) + sizeof(VkBaseOutStructure));
        const VkBool32* src = reinterpret_cast<const VkBool32*>(reinterpret_cast<const char*>(appStructure) + sizeof(VkBaseOutStructure));
        for (std::size_t i = 0; i < count; ++i) {
            if (src[i] == VK_TRUE) dst[i] = VK_TRUE;
        }
    }

    static void OrFeatures(VkPhysicalDeviceFeatures& dst, const VkPhysicalDeviceFeatures& src) {
        VkBool32* d = reinterpret_cast<VkBool32*>(&dst);
        const VkBool32* s = reinterpret_cast<const VkBool32*>(&src);
        for (std::size_t i = 0; i < sizeof(VkPhysicalDeviceFeatures) / sizeof(VkBool32); ++i) {
            if (s[i] == VK_TRUE) d[i] = VK_TRUE;
        }
    }

    void ApplyRobustness(VpDeviceCreateFlags flags) {
#ifdef VK_VERSION_1_1
        if (flags & VP_DEVICE_CREATE_DISABLE_ROBUST_BUFFER_ACCESS_BIT) {
            physicalDeviceFeatures2KHR.features.robustBufferAccess = VK_FALSE;
        }
#endif
#ifdef VK_EXT_robustness2
        VkPhysicalDeviceRobustness2FeaturesEXT* robustness2 = static_cast<VkPhysicalDeviceRobustness2FeaturesEXT*>(
            vpGetStructure(&physicalDeviceFeatures2KHR, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT));
        if (robustness2 != nullptr) {
            if (flags & VP_DEVICE_CREATE_DISABLE_ROBUST_BUFFER_ACCESS_BIT) robustness2->robustBufferAccess2 = VK_FALSE;
            if (flags & VP_DEVICE_CREATE_DISABLE_ROBUST_IMAGE_ACCESS_BIT) robustness2->robustImageAccess2 = VK_FALSE;
        }
#endif
#ifdef VK_EXT_image_robustness
        VkPhysicalDeviceImageRobustnessFeaturesEXT* image_robustness = static_cast<VkPhysicalDeviceImageRobustnessFeaturesEXT*>(
            vpGetStructure(&physicalDeviceFeatures2KHR, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_IMAGE_ROBUSTNESS_FEATURES_EXT));
        if (image_robustness != nullptr && (flags & VP_DEVICE_CREATE_DISABLE_ROBUST_IMAGE_ACCESS_BIT)) {
            image_robustness->robustImageAccess = VK_FALSE;
        }
#endif
#ifdef VK_VERSION_1_3
        VkPhysicalDeviceVulkan13Features* vulkan13 = static_cast<VkPhysicalDeviceVulkan13Features*>(
            vpGetStructure(&physicalDeviceFeatures2KHR, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES));
        if (vulkan13 != nullptr && (flags & VP_DEVICE_CREATE_DISABLE_ROBUST_IMAGE_ACCESS_BIT)) {
            vulkan13->robustImageAccess = VK_FALSE;
        }
#endif
    }
};

// Everything one device test needs, handed to the chainers' callbacks.
struct UserData {
    VkPhysicalDevice physicalDevice;
    const VpFunctions_T* functions;
    const VpVariantDesc* variant;
    std::size_t index;
    bool supported;
#ifdef VK_KHR_video_queue
    bool videoQueue;
    PFN_vkGetPhysicalDeviceVideoCapabilitiesKHR GetPhysicalDeviceVideoCapabilitiesKHR;
    PFN_vkGetPhysicalDeviceVideoFormatPropertiesKHR GetPhysicalDeviceVideoFormatPropertiesKHR;
    const VpVideoProfileDesc* videoProfile;
    VkVideoProfileInfoKHR* pVideoProfileInfo;
    const VkPhysicalDeviceVideoFormatInfoKHR* pVideoFormatInfo;
    const VpVideoFormatDesc* videoFormat;
    bool videoProfileFailed;
    bool videoFormatFound;
    uint32_t videoMatchCount;
#endif
};

VPAPI_ATTR bool vpCompareChain(VkBaseOutStructure* p, PFN_vpStructComparator comparator) {
    bool ret = true;
    while (p != nullptr) {
        ret = comparator(p) && ret;
        p = p->pNext;
    }
    return ret;
}

VPAPI_ATTR void vpFillChain(void* pNext, PFN_vpStructFiller filler) {
    VkBaseOutStructure* p = static_cast<VkBaseOutStructure*>(pNext);
    while (p != nullptr) {
        filler(p);
        p = p->pNext;
    }
}

#ifdef VK_KHR_video_queue
// One proposed device video profile: it counts when its info chain matches the profile's, the device reports
// capabilities for it, and those capabilities and the described formats meet the profile.
VPAPI_ATTR void vpCheckVideoProfileCandidate(VkBaseOutStructure* pInfo, void* pUser) {
    UserData* pUserData = static_cast<UserData*>(pUser);
    const VpVideoProfileDesc& profile = *pUserData->videoProfile;
    if (pUserData->videoProfileFailed) return;
    VkVideoProfileInfoKHR* pVideoProfileInfo = reinterpret_cast<VkVideoProfileInfoKHR*>(pInfo);
    bool matches = true;
    for (VkBaseOutStructure* p = pInfo; p != nullptr; p = p->pNext) {
        matches = profile.info.pfnComparator(p) && matches;
    }
    if (!matches) return;
    pUserData->pVideoProfileInfo = pVideoProfileInfo;

    VkVideoCapabilitiesKHR capabilities{};
    capabilities.sType = VK_STRUCTURE_TYPE_VIDEO_CAPABILITIES_KHR;
    profile.chainers.pfnCapability(reinterpret_cast<VkBaseOutStructure*>(&capabilities), pUser,
        [](VkBaseOutStructure* p, void* pUser) {
            UserData* pUserData = static_cast<UserData*>(pUser);
            const VpVideoProfileDesc& profile = *pUserData->videoProfile;
            VkResult result = pUserData->GetPhysicalDeviceVideoCapabilitiesKHR(pUserData->physicalDevice, pUserData->pVideoProfileInfo,
                                                                               reinterpret_cast<VkVideoCapabilitiesKHR*>(p));
            if (result != VK_SUCCESS) return;  // the device has no such video profile
            if (!vpCompareChain(p, profile.capability.pfnComparator)) {
                pUserData->videoProfileFailed = true;
                return;
            }
            VkVideoProfileListInfoKHR profileList{};
            profileList.sType = VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR;
            profileList.profileCount = 1;
            profileList.pProfiles = pUserData->pVideoProfileInfo;
            for (uint32_t i = 0; i < profile.formatCount; ++i) {
                pUserData->videoFormat = &profile.pFormats[i];
                VkVideoFormatPropertiesKHR wanted{};
                wanted.sType = VK_STRUCTURE_TYPE_VIDEO_FORMAT_PROPERTIES_KHR;
                profile.pFormats[i].pfnFiller(reinterpret_cast<VkBaseOutStructure*>(&wanted));
                VkPhysicalDeviceVideoFormatInfoKHR formatInfo{};
                formatInfo.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_FORMAT_INFO_KHR;
                formatInfo.pNext = &profileList;
                formatInfo.imageUsage = wanted.imageUsageFlags;
                uint32_t count = 0;
                result = pUserData->GetPhysicalDeviceVideoFormatPropertiesKHR(pUserData->physicalDevice, &formatInfo, &count, nullptr);
                pUserData->videoFormatFound = false;
                if (result == VK_SUCCESS && count > 0) {
                    VkVideoFormatPropertiesKHR blank{};
                    blank.sType = VK_STRUCTURE_TYPE_VIDEO_FORMAT_PROPERTIES_KHR;
                    vpArray<VkVideoFormatPropertiesKHR> properties(count, blank);
                    // The array chainer's callback sees only the array: the query's info travels in the record.
                    pUserData->pVideoFormatInfo = &formatInfo;
                    profile.chainers.pfnFormat(count, reinterpret_cast<VkBaseOutStructure*>(properties.data()), pUser,
                        [](uint32_t count, VkBaseOutStructure* p, void* pUser) {
                            UserData* pUserData = static_cast<UserData*>(pUser);
                            const VkPhysicalDeviceVideoFormatInfoKHR* pFormatInfo = pUserData->pVideoFormatInfo;
                            VkVideoFormatPropertiesKHR* pProperties = reinterpret_cast<VkVideoFormatPropertiesKHR*>(p);
                            uint32_t written = count;
                            if (pUserData->GetPhysicalDeviceVideoFormatPropertiesKHR(pUserData->physicalDevice, pFormatInfo, &written, pProperties) < 0) return;
                            for (uint32_t j = 0; j < written && j < count && !pUserData->videoFormatFound; ++j) {
                                pUserData->videoFormatFound = vpCompareChain(reinterpret_cast<VkBaseOutStructure*>(&pProperties[j]), pUserData->videoFormat->pfnComparator);
                            }
                        });
                }
                if (!pUserData->videoFormatFound) {
                    pUserData->videoProfileFailed = true;
                    return;
                }
            }
            ++pUserData->videoMatchCount;
        });
}
#endif

VPAPI_ATTR bool vpCheckVariantDevice(UserData& userData) {
    const VpVariantDesc& variant = *userData.variant;

    userData.supported = true;
    {
        VkPhysicalDeviceFeatures2KHR features{ VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2_KHR, nullptr, {} };
        variant.chainers.pfnFeature(reinterpret_cast<VkBaseOutStructure*>(&features), &userData,
            [](VkBaseOutStructure* p, void* pUser) {
                UserData* pUserData = static_cast<UserData*>(pUser);
                pUserData->functions->GetPhysicalDeviceFeatures2(pUserData->physicalDevice, reinterpret_cast<VkPhysicalDeviceFeatures2KHR*>(p));
                pUserData->supported = vpCompareChain(p, pUserData->variant->feature.pfnComparator) && pUserData->supported;
            });
    }
    {
        VkPhysicalDeviceProperties2KHR properties{ VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2_KHR, nullptr, {} };
        variant.chainers.pfnProperty(reinterpret_cast<VkBaseOutStructure*>(&properties), &userData,
            [](VkBaseOutStructure* p, void* pUser) {
                UserData* pUserData = static_cast<UserData*>(pUser);
                pUserData->functions->GetPhysicalDeviceProperties2(pUserData->physicalDevice, reinterpret_cast<VkPhysicalDeviceProperties2KHR*>(p));
                pUserData->supported = vpCompareChain(p, pUserData->variant->property.pfnComparator) && pUserData->supported;
            });
    }
    if (variant.queueFamilyCount > 0) {
        uint32_t count = 0;
        userData.functions->GetPhysicalDeviceQueueFamilyProperties2(userData.physicalDevice, &count, nullptr);
        vpArray<VkQueueFamilyProperties2KHR> families(count, VkQueueFamilyProperties2KHR{ VK_STRUCTURE_TYPE_QUEUE_FAMILY_PROPERTIES_2_KHR, nullptr, {} });
        variant.chainers.pfnQueueFamily(count, reinterpret_cast<VkBaseOutStructure*>(families.data()), &userData,
            [](uint32_t count, VkBaseOutStructure* p, void* pUser) {
                UserData* pUserData = static_cast<UserData*>(pUser);
                VkQueueFamilyProperties2KHR* pFamilies = reinterpret_cast<VkQueueFamilyProperties2KHR*>(p);
                uint32_t written = count;
                pUserData->functions->GetPhysicalDeviceQueueFamilyProperties2(pUserData->physicalDevice, &written, pFamilies);
                for (uint32_t i = 0; i < pUserData->variant->queueFamilyCount; ++i) {
                    bool found = false;
                    for (uint32_t j = 0; j < written && !found; ++j) {
                        found = vpCompareChain(reinterpret_cast<VkBaseOutStructure*>(&pFamilies[j]), pUserData->variant->pQueueFamilies[i].pfnComparator);
                    }
                    if (!found) {
                        pUserData->supported = false;
                        return;
                    }
                }
            });
    }
    for (uint32_t i = 0; i < variant.formatCount && userData.supported; ++i) {
        userData.index = i;
        VkFormatProperties2KHR properties{ VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2_KHR, nullptr, {} };
        variant.chainers.pfnFormat(reinterpret_cast<VkBaseOutStructure*>(&properties), &userData,
            [](VkBaseOutStructure* p, void* pUser) {
                UserData* pUserData = static_cast<UserData*>(pUser);
                const VpFormatDesc& format = pUserData->variant->pFormats[pUserData->index];
                pUserData->functions->GetPhysicalDeviceFormatProperties2(pUserData->physicalDevice, format.format, reinterpret_cast<VkFormatProperties2KHR*>(p));
                pUserData->supported = vpCompareChain(p, format.pfnComparator) && pUserData->supported;
            });
    }
#ifdef VK_KHR_video_queue
    if (userData.supported && variant.videoProfileCount > 0) {
        if (!userData.videoQueue || userData.GetPhysicalDeviceVideoCapabilitiesKHR == nullptr || userData.GetPhysicalDeviceVideoFormatPropertiesKHR == nullptr) {
            $?debug$
            VP_DEBUG_MSG("Unsupported video profiles: the device has no video queues");
            $/debug$
            userData.supported = false;
        }
        for (uint32_t i = 0; i < variant.videoProfileCount && userData.supported; ++i) {
            userData.videoProfile = &variant.pVideoProfiles[i];
            userData.videoProfileFailed = false;
            userData.videoMatchCount = 0;
            VkVideoProfileInfoKHR info{};
            info.sType = VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR;
            vpForEachMatchingVideoProfiles(&info, &userData, vpCheckVideoProfileCandidate);
            if (userData.videoProfileFailed || userData.videoMatchCount == 0) {
                $?debug$
                VP_DEBUG_MSGF("Unsupported video profile: %s", userData.videoProfile->properties.name);
                $/debug$
                userData.supported = false;
            }
        }
    }
#endif
    return userData.supported;
}

} // namespace detail
