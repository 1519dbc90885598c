// The physical device queries: answered from the device data the profiles
// filled; a device without data (enumerated before the layer saw it) gets the
// driver's answer.

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceProperties(VkPhysicalDevice physicalDevice,
                                                       VkPhysicalDeviceProperties *pProperties) {
    // The query returns void and is called through a C interface, so an exception must not leave
    // it: the catch-all ends the call and the output keeps whatever was written before the throw.
    // The other void queries below do the same, while functions below that have a try block and
    // return VkResult turn a throw into VK_ERROR_INITIALIZATION_FAILED.
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        // Without a dispatch table there is no driver function to forward to, so the caller's
        // structure is left untouched.
        if (dt == nullptr) return;
        if (PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice)) {
            *pProperties = pdd->physical_device_properties_;
        } else {
            dt->GetPhysicalDeviceProperties(physicalDevice, pProperties);
        }
    } catch (...) {
    }
}

// The driver runs first, so that chained structures the layer has no data for still hold the
// device's values. Only then are the base properties and the chain overwritten from the stored
// data; in the reverse order the driver would overwrite the profile's values.
VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceProperties2Impl(VkPhysicalDevice physicalDevice,
                                                            VkPhysicalDeviceProperties2 *pProperties) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return;
        PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice);
        // The core entry point belongs to Vulkan 1.1, so a device with a lower effective version,
        // such as 1.0, goes through the KHR function when the table has it. A device without
        // stored data has no effective version to test and takes the core pointer.
        if (pdd && pdd->GetEffectiveVersion() < VK_API_VERSION_1_1 && dt->GetPhysicalDeviceProperties2KHR) {
            dt->GetPhysicalDeviceProperties2KHR(physicalDevice, pProperties);
        } else {
            dt->GetPhysicalDeviceProperties2(physicalDevice, pProperties);
        }
        if (pdd == nullptr) return;
        pProperties->properties = pdd->physical_device_properties_;
        FillPNextChain(pdd, pProperties->pNext);
    } catch (...) {
    }
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceFeatures(VkPhysicalDevice physicalDevice,
                                                     VkPhysicalDeviceFeatures *pFeatures) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return;
        // The stored features replace the driver's answer as a whole and nothing is merged, so a
        // feature stored as VK_FALSE is reported that way even where the device supports it.
        if (PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice)) {
            *pFeatures = pdd->physical_device_features_;
        } else {
            dt->GetPhysicalDeviceFeatures(physicalDevice, pFeatures);
        }
    } catch (...) {
    }
}

// Unlike in the properties query, the driver call is conditional here. When it is skipped, a
// chained structure that FillPNextChain does not handle keeps the values the caller put in it. The
// stored features are written last, so they win over anything the driver returned.
VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceFeatures2Impl(VkPhysicalDevice physicalDevice,
                                                          VkPhysicalDeviceFeatures2 *pFeatures) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return;
        PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice);
        // A device without stored data offers no instance to look a loader up by, so its loader is
        // null too. The condition below tests both pointers before it reads through the loader.
        const JsonLoader *loader = pdd ? JsonLoader::Find(pdd->instance()) : nullptr;
        // Structures the layer does not know keep the device's values when the
        // settings say so, and always when no profile is loaded: the layer is
        // then transparent.
        if (pdd == nullptr || loader == nullptr || !loader->HasProfileFiles() ||
            loader->layer_settings.simulate.unknown_feature_values == UNKNOWN_FEATURE_VALUES_DEVICE) {
            if (pdd && pdd->GetEffectiveVersion() < VK_API_VERSION_1_1 && dt->GetPhysicalDeviceFeatures2KHR) {
                dt->GetPhysicalDeviceFeatures2KHR(physicalDevice, pFeatures);
            } else {
                dt->GetPhysicalDeviceFeatures2(physicalDevice, pFeatures);
            }
        }
        if (pdd == nullptr) return;
        FillPNextChain(pdd, pFeatures->pNext);
        pFeatures->features = pdd->physical_device_features_;
    } catch (...) {
    }
}

// Follows Vulkan's two-call scheme: a null array asks for the count, and a call with an array
// fills at most the given number of entries and writes back how many were filled. An empty stored
// list hands both kinds of call to the driver, so the count and the entries come from the same
// source.
VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceQueueFamilyProperties(VkPhysicalDevice physicalDevice,
                                                                  uint32_t *pQueueFamilyPropertyCount,
                                                                  VkQueueFamilyProperties *pQueueFamilyProperties) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return;
        PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice);
        if (pdd == nullptr || pdd->arrayof_queue_family_properties_.empty()) {
            dt->GetPhysicalDeviceQueueFamilyProperties(physicalDevice, pQueueFamilyPropertyCount, pQueueFamilyProperties);
            return;
        }
        const uint32_t total = static_cast<uint32_t>(pdd->arrayof_queue_family_properties_.size());
        if (pQueueFamilyProperties == nullptr) {
            *pQueueFamilyPropertyCount = total;
            return;
        }
        // With 3 stored families and room for 2, n is 2: two entries are written and the count
        // becomes 2. The function returns void, so a short array shows only in that count.
        const uint32_t n = std::min(*pQueueFamilyPropertyCount, total);
        for (uint32_t i = 0; i < n; ++i)
            pQueueFamilyProperties[i] = pdd->arrayof_queue_family_properties_[i].properties_2.queueFamilyProperties;
        *pQueueFamilyPropertyCount = n;
    } catch (...) {
    }
}

// Uses the same two-call scheme as the query without chains, but assigns only the
// queueFamilyProperties member of each element. Assigning the whole stored properties_2 would
// replace the caller's sType and pNext and cut the chains that are filled at the end.
VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceQueueFamilyProperties2Impl(
    VkPhysicalDevice physicalDevice, uint32_t *pQueueFamilyPropertyCount,
    VkQueueFamilyProperties2 *pQueueFamilyProperties) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return;
        PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice);
        if (pdd == nullptr || pdd->arrayof_queue_family_properties_.empty()) {
            // The enclosing test lets a null pdd in as well as an empty list, so the pointer is
            // checked again before the effective version is read.
            if (pdd && pdd->GetEffectiveVersion() < VK_API_VERSION_1_1 &&
                dt->GetPhysicalDeviceQueueFamilyProperties2KHR) {
                dt->GetPhysicalDeviceQueueFamilyProperties2KHR(physicalDevice, pQueueFamilyPropertyCount,
                                                               pQueueFamilyProperties);
            } else {
                dt->GetPhysicalDeviceQueueFamilyProperties2(physicalDevice, pQueueFamilyPropertyCount,
                                                            pQueueFamilyProperties);
            }
            return;
        }
        const uint32_t total = static_cast<uint32_t>(pdd->arrayof_queue_family_properties_.size());
        if (pQueueFamilyProperties == nullptr) {
            *pQueueFamilyPropertyCount = total;
            return;
        }
        const uint32_t n = std::min(*pQueueFamilyPropertyCount, total);
        for (uint32_t i = 0; i < n; ++i)
            pQueueFamilyProperties[i].queueFamilyProperties =
                pdd->arrayof_queue_family_properties_[i].properties_2.queueFamilyProperties;
        *pQueueFamilyPropertyCount = n;
        // Covers only the first n elements, the ones written above, since the caller's array may
        // end there.
        FillQueueFamilyPropertiesPNextChain(pdd, pQueueFamilyProperties, n);
    } catch (...) {
    }
}

// The format properties the layer reports, without the lock or the driver
// call of the entry point.
static VkFormatProperties SimulatedFormatProperties(PhysicalDeviceData *pdd, const JsonLoader &loader, VkFormat format,
                                                    const VkFormatProperties &device) {
    const ProfileLayerSettings &settings = loader.layer_settings;
    // An excluded format reports no features, whatever the profile or the device says. Testing
    // this first also keeps such a format from reaching the warning below.
    if (loader.IsFormatExcluded(format)) return VkFormatProperties{};
    const auto it = pdd->map_of_format_properties_.find(format);
    const bool has_entry = it != pdd->map_of_format_properties_.end();
    const bool simulated = (settings.simulate.capabilities & SIMULATE_FORMATS_BIT) != 0;
    // When formats are simulated, a format missing from the map yields zero flags even if the
    // device supports it. The device's flags are the result only when formats are not simulated.
    VkFormatProperties result = simulated ? (has_entry ? it->second : VkFormatProperties{}) : device;
    // What follows only decides whether to warn. A flag the profile has and the device lacks is
    // still reported to the application.
    if (IsFormatSupported(result) && has_entry) {
        result = simulated ? it->second : device;
        const VkFormatProperties &profile = it->second;
        // The profile's 32-bit flags carry the low 64-bit ones, which the
        // device reports only through VkFormatProperties3.
        VkFormatProperties merged = device;
        const auto device_3 = pdd->device_formats_3_.find(format);
        if (device_3 != pdd->device_formats_3_.end()) {
            // The cast keeps the low 32 bits. If the device reports 0x1 here and 0x100004001 in
            // its 64-bit flags, the cast gives 0x4001 and so does the merge. Without this step a
            // profile asking for 0x4000 would draw a warning about a feature the device has.
            merged.linearTilingFeatures |= static_cast<VkFormatFeatureFlags>(device_3->second.linearTilingFeatures);
            merged.optimalTilingFeatures |= static_cast<VkFormatFeatureFlags>(device_3->second.optimalTilingFeatures);
            merged.bufferFeatures |= static_cast<VkFormatFeatureFlags>(device_3->second.bufferFeatures);
        }
        if (!HasFlags(merged.linearTilingFeatures, profile.linearTilingFeatures) ||
            !HasFlags(merged.optimalTilingFeatures, profile.optimalTilingFeatures) ||
            !HasFlags(merged.bufferFeatures, profile.bufferFeatures))
            LogMessage(&settings, DEBUG_REPORT_WARNING_BIT, "format %s is simulating unsupported features!\n",
                       vkFormatToString(format).c_str());
    }
    return result;
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceFormatProperties(VkPhysicalDevice physicalDevice, VkFormat format,
                                                             VkFormatProperties *pFormatProperties) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return;
        PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice);
        const JsonLoader *loader = pdd ? JsonLoader::Find(pdd->instance()) : nullptr;
        // Exclusion is tested before the simulation bit, so an excluded format reads as
        // unsupported even when formats are not simulated.
        if (loader && loader->IsFormatExcluded(format)) {
            *pFormatProperties = VkFormatProperties{};
            return;
        }
        // A loader can only be found through a non-null pdd, so once this test has passed, pdd can
        // be handed on below without a check of its own.
        if (loader == nullptr || !(loader->layer_settings.simulate.capabilities & SIMULATE_FORMATS_BIT)) {
            dt->GetPhysicalDeviceFormatProperties(physicalDevice, format, pFormatProperties);
            return;
        }
        VkFormatProperties device{};
        // The driver's answer goes into a local because it serves as the reference for the
        // warning, while the caller's structure receives the simulated flags.
        dt->GetPhysicalDeviceFormatProperties(physicalDevice, format, &device);
        *pFormatProperties = SimulatedFormatProperties(pdd, *loader, format, device);
        LogFlush(&loader->layer_settings);
    } catch (...) {
    }
}

// Walks the caller's chain and rewrites each VkFormatProperties3 in it, leaving other structures
// as they are. A format that is excluded or absent from the 64-bit map gets zero flags.
static void FillFormatPropertiesPNextChain(PhysicalDeviceData *pdd, void *place, VkFormat format, bool excluded) {
    for (; place; place = reinterpret_cast<VkBaseOutStructure *>(place)->pNext) {
        VkBaseOutStructure *structure = reinterpret_cast<VkBaseOutStructure *>(place);
        if (structure->sType != VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3) continue;
        VkFormatProperties3 *data = reinterpret_cast<VkFormatProperties3 *>(place);
        // The whole-structure copy below also replaces sType and pNext with those of the map
        // entry, so the caller's link is saved here and both are put back afterwards. The loop
        // advances through this same pNext, so a lost link would end the walk early or lead it out
        // of the caller's chain.
        void *pNext = data->pNext;
        const auto it = pdd->map_of_format_properties_3_.find(format);
        if (excluded || it == pdd->map_of_format_properties_3_.end()) {
            data->linearTilingFeatures = 0;
            data->optimalTilingFeatures = 0;
            data->bufferFeatures = 0;
        } else {
            *data = it->second;
        }
        data->sType = VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3;
        data->pNext = pNext;
    }
}

// The driver fills the base structure and the chain first. Its formatProperties then serve as the
// device side of the comparison and are replaced only after SimulatedFormatProperties has returned
// its result by value.
VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceFormatProperties2Impl(VkPhysicalDevice physicalDevice, VkFormat format,
                                                                  VkFormatProperties2 *pFormatProperties) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return;
        PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice);
        if (pdd && pdd->GetEffectiveVersion() < VK_API_VERSION_1_1 && dt->GetPhysicalDeviceFormatProperties2KHR) {
            dt->GetPhysicalDeviceFormatProperties2KHR(physicalDevice, format, pFormatProperties);
        } else {
            dt->GetPhysicalDeviceFormatProperties2(physicalDevice, format, pFormatProperties);
        }
        const JsonLoader *loader = pdd ? JsonLoader::Find(pdd->instance()) : nullptr;
        // Without a loader there are no settings to apply and the driver's answer stands. Past
        // this point pdd is non-null too, because the loader was found through it.
        if (loader == nullptr) return;
        const bool excluded = loader->IsFormatExcluded(format);
        if (excluded) {
            pFormatProperties->formatProperties = VkFormatProperties{};
        } else if (loader->layer_settings.simulate.capabilities & SIMULATE_FORMATS_BIT) {
            pFormatProperties->formatProperties =
                SimulatedFormatProperties(pdd, *loader, format, pFormatProperties->formatProperties);
        }
        // The 64-bit flags always agree with the 32-bit ones the layer reports.
        if (excluded || (loader->layer_settings.simulate.capabilities & SIMULATE_FORMATS_BIT))
            FillFormatPropertiesPNextChain(pdd, pFormatProperties->pNext, format, excluded);
        LogFlush(&loader->layer_settings);
    } catch (...) {
    }
}

// Whether the layer reports a format as unsupported.
static bool IsFormatReportedUnsupported(VkPhysicalDevice physicalDevice, VkFormat format) {
    VkFormatProperties properties{};
    // Going through the layer's own entry point applies exclusion and simulation just as the
    // application would see them. The structure starts out zeroed, so a query that returns early
    // leaves no feature flags set.
    GetPhysicalDeviceFormatProperties(physicalDevice, format, &properties);
    return !IsFormatSupported(properties);
}

// The layer only adds a refusal. A format it reports as supported still goes to the driver, which
// supplies the real limits and may itself refuse a format the profile offers.
VKAPI_ATTR VkResult VKAPI_CALL GetPhysicalDeviceImageFormatProperties(
    VkPhysicalDevice physicalDevice, VkFormat format, VkImageType type, VkImageTiling tiling, VkImageUsageFlags usage,
    VkImageCreateFlags flags, VkImageFormatProperties *pImageFormatProperties) {
    try {
        // The mutex has to be recursive: IsFormatReportedUnsupported calls
        // GetPhysicalDeviceFormatProperties, which locks it again on the same thread while this
        // lock is held.
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
        PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice);
        const JsonLoader *loader = pdd ? JsonLoader::Find(pdd->instance()) : nullptr;
        // An excluded format takes the layer's path even without the simulation bit; otherwise the
        // format query would call it unsupported while this one let the driver accept it.
        const bool simulated = loader && ((loader->layer_settings.simulate.capabilities & SIMULATE_FORMATS_BIT) ||
                                          loader->IsFormatExcluded(format));
        if (simulated && IsFormatReportedUnsupported(physicalDevice, format)) {
            *pImageFormatProperties = VkImageFormatProperties{};
            return VK_ERROR_FORMAT_NOT_SUPPORTED;
        }
        return dt->GetPhysicalDeviceImageFormatProperties(physicalDevice, format, type, tiling, usage, flags,
                                                          pImageFormatProperties);
    } catch (...) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
}

VKAPI_ATTR VkResult VKAPI_CALL GetPhysicalDeviceImageFormatProperties2Impl(
    VkPhysicalDevice physicalDevice, const VkPhysicalDeviceImageFormatInfo2 *pImageFormatInfo,
    VkImageFormatProperties2 *pImageFormatProperties) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
        PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice);
        const JsonLoader *loader = pdd ? JsonLoader::Find(pdd->instance()) : nullptr;
        // The video check comes before the format rules and the driver call, and any result other
        // than VK_SUCCESS ends the query with that result.
        const VkResult video = CheckVideoImageFormat(pdd, pImageFormatInfo);
        if (video != VK_SUCCESS) return video;
        const bool simulated =
            loader && ((loader->layer_settings.simulate.capabilities & SIMULATE_FORMATS_BIT) ||
                       loader->IsFormatExcluded(pImageFormatInfo->format));
        if (simulated && IsFormatReportedUnsupported(physicalDevice, pImageFormatInfo->format)) {
            // Only the embedded limits are zeroed; sType, pNext and the chained structures stay as
            // the caller passed them.
            pImageFormatProperties->imageFormatProperties = VkImageFormatProperties{};
            return VK_ERROR_FORMAT_NOT_SUPPORTED;
        }
        if (pdd && pdd->GetEffectiveVersion() < VK_API_VERSION_1_1 && dt->GetPhysicalDeviceImageFormatProperties2KHR)
            return dt->GetPhysicalDeviceImageFormatProperties2KHR(physicalDevice, pImageFormatInfo,
                                                                  pImageFormatProperties);
        return dt->GetPhysicalDeviceImageFormatProperties2(physicalDevice, pImageFormatInfo, pImageFormatProperties);
    } catch (...) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
}

// Reports the layer itself as the first tool and the tools known further down the call chain after
// it, so a total is the next function's count plus one.
VKAPI_ATTR VkResult VKAPI_CALL GetPhysicalDeviceToolPropertiesImpl(VkPhysicalDevice physicalDevice, uint32_t *pToolCount,
                                                                   VkPhysicalDeviceToolProperties *pToolProperties) {
    try {
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
        // The core pointer is preferred and the EXT one is the fallback. Both may be null, in
        // which case the layer is the only tool listed.
        PFN_vkGetPhysicalDeviceToolProperties next = dt->GetPhysicalDeviceToolProperties
                                                         ? dt->GetPhysicalDeviceToolProperties
                                                         : dt->GetPhysicalDeviceToolPropertiesEXT;
        // Zero initialisation matters for the strings: each strncpy copies at most one byte less
        // than the size constant, so the last byte stays zero and ends the text even when it is
        // cut.
        VkPhysicalDeviceToolProperties own{};
        own.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TOOL_PROPERTIES;
        strncpy(own.name, kLayerProperties[0].description, VK_MAX_EXTENSION_NAME_SIZE - 1);
        strncpy(own.version,
                format("%u.%u.%u", kVersionProfilesMajor, kVersionProfilesMinor, kVersionProfilesPatch).c_str(),
                VK_MAX_EXTENSION_NAME_SIZE - 1);
        own.purposes = VK_TOOL_PURPOSE_MODIFYING_FEATURES_BIT;
        strncpy(own.description, kLayerProperties[0].description, VK_MAX_DESCRIPTION_SIZE - 1);
        strncpy(own.layer, kLayerName, VK_MAX_EXTENSION_NAME_SIZE - 1);

        if (pToolProperties == nullptr) {
            uint32_t count = 0;
            VkResult result = next ? next(physicalDevice, &count, nullptr) : VK_SUCCESS;
            *pToolCount = count + 1;
            return result;
        }
        // Room for zero tools cannot hold even the layer's own entry, so nothing is written and
        // the caller learns that the list is incomplete.
        if (*pToolCount == 0) return VK_INCOMPLETE;
        // The caller's chain pointer is saved because assigning own would replace it with null.
        void *pNext = pToolProperties[0].pNext;
        pToolProperties[0] = own;
        pToolProperties[0].pNext = pNext;
        uint32_t count = *pToolCount - 1;
        VkResult result = VK_SUCCESS;
        if (next) {
            // With room for 3 tools, up to 2 go in from index 1. With room for 1, count is 0 and
            // the null array makes this a count query: if 2 tools exist, count becomes 2 with
            // VK_SUCCESS, which the next line turns into VK_INCOMPLETE. Count is then reset to 0,
            // so the final total is 1, the layer's entry alone.
            result = next(physicalDevice, &count, count ? pToolProperties + 1 : nullptr);
            if (*pToolCount == 1 && result == VK_SUCCESS && count > 0) result = VK_INCOMPLETE;
            if (*pToolCount == 1) count = 0;
        } else {
            count = 0;
        }
        *pToolCount = count + 1;
        return result;
    } catch (...) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
}

// A request naming this layer is answered from a static table before any dispatch table is needed.
// A different layer name, or a device without a loader, goes to the driver. Only a null name with
// a loader present reaches the simulated list and the portability step.
VKAPI_ATTR VkResult VKAPI_CALL EnumerateDeviceExtensionProperties(VkPhysicalDevice physicalDevice,
                                                                  const char *pLayerName, uint32_t *pCount,
                                                                  VkExtensionProperties *pProperties) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        if (pLayerName && strcmp(pLayerName, kLayerName) == 0) {
            if (pProperties == nullptr) {
                *pCount = kDeviceExtensionPropertiesCount;
                return VK_SUCCESS;
            }
            const uint32_t n = std::min(*pCount, kDeviceExtensionPropertiesCount);
            for (uint32_t i = 0; i < n; ++i) pProperties[i] = kDeviceExtensionProperties[i];
            *pCount = n;
            return n < kDeviceExtensionPropertiesCount ? VK_INCOMPLETE : VK_SUCCESS;
        }
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
        PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice);
        const JsonLoader *loader = pdd ? JsonLoader::Find(pdd->instance()) : nullptr;
        if (pLayerName != nullptr || loader == nullptr)
            return dt->EnumerateDeviceExtensionProperties(physicalDevice, pLayerName, pCount, pProperties);

        const ProfileLayerSettings &settings = loader->layer_settings;
        // The fill below overwrites *pCount with the number of entries written, so the room the
        // caller offered is remembered here for the portability step.
        const uint32_t capacity = pProperties ? *pCount : 0;
        VkResult result;
        // A list of excluded extensions is enough to leave the driver's answer aside, even without
        // the simulation bit.
        const bool simulated = (settings.simulate.capabilities & SIMULATE_EXTENSIONS_BIT) ||
                               !settings.simulate.exclude_device_extensions.empty();
        if (simulated) {
            // Enumeration starts this list as a copy of the device's own extensions.
            const ArrayOfVkExtensionProperties &list = pdd->simulation_extensions_;
            const uint32_t total = static_cast<uint32_t>(list.size());
            if (pProperties == nullptr) {
                *pCount = total;
                result = VK_SUCCESS;
            } else {
                // With 5 entries and room for 3, three are copied, the count becomes 3 and the
                // result is VK_INCOMPLETE.
                const uint32_t n = std::min(*pCount, total);
                for (uint32_t i = 0; i < n; ++i) pProperties[i] = list[i];
                *pCount = n;
                result = n < total ? VK_INCOMPLETE : VK_SUCCESS;
            }
        } else {
            result = dt->EnumerateDeviceExtensionProperties(physicalDevice, nullptr, pCount, pProperties);
        }
        if (result == VK_SUCCESS && settings.simulate.emulate_portability &&
            !PhysicalDeviceData::HasSimulatedOrRealExtension(pdd, "VK_KHR_portability_subset")) {
            // A count query has to include the extra extension, or the caller would allocate an
            // array one entry short.
            if (pProperties == nullptr) {
                *pCount += 1;
            } else if (*pCount < capacity) {
                // With 10 extensions and room for 11, the extra one lands at index 10 and the
                // count becomes 11. It is taken from index 1 of the table, so the order of that
                // table matters here.
                pProperties[*pCount] = kDeviceExtensionProperties[1];
                *pCount += 1;
            }
        }
        return result;
    } catch (...) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
}

// Answers from a static table alone, without the lock or a dispatch table, so it works before any
// instance exists. A short array receives the first entries and VK_INCOMPLETE.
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
    // The null test must come first, since strcmp may not be given a null pointer. Only this
    // layer's own name is answered; there is no driver to forward other names to.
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

