// Video: the profile's `videoProfiles` read into the device's simulated video
// profiles, the device's own video profiles, and the two video queries.

// The first structure of a type in a const chain.
template <typename T>
static const T *FindInChain(const void *next, VkStructureType type) {
    // Vulkan's extensible structures all begin with sType and pNext, so any node can be viewed as
    // VkBaseInStructure. The cast to T is right only if the caller passes the sType value that
    // belongs to T.
    for (auto *p = static_cast<const VkBaseInStructure *>(next); p != nullptr; p = p->pNext)
        if (p->sType == type) return reinterpret_cast<const T *>(p);
    return nullptr;
}

// Works in two passes: it first parses the JSON of all used blocks into entries, then visits each
// profile of the codec model and builds its simulated data from the device's values and the
// matching entries. LoadVideoProfiles must have filled device_video_profiles_ before this runs, or
// every profile counts as missing on the device. The result goes to video_profiles_, which the
// video queries read. A false return means something was rejected, not that nothing was stored.
bool JsonLoader::ReadVideoProfiles(const Json::Value &blocks, const std::vector<std::vector<std::string>> &capabilities,
                                   bool enable_warnings) {
    const SimulateCapabilityFlags simulate = layer_settings.simulate.capabilities;
    const bool simulate_caps = (simulate & SIMULATE_VIDEO_CAPABILITIES_BIT) != 0;
    const bool simulate_formats = (simulate & SIMULATE_VIDEO_FORMATS_BIT) != 0;
    // With neither bit set the JSON is not parsed at all, so mistakes in videoProfiles go
    // unreported.
    if (!simulate_caps && !simulate_formats) return true;
    bool failed = false;

    // Every entry of every block the profile uses, in order.
    struct Entry {
        // Decides which profiles the entry applies to (IsMatching) and whether it says enough to
        // simulate one the device lacks (IsComplete).
        JsonVideoProfileInfo info;
        JsonVideoProfileCaps caps;
        // Holds just the formats that passed IsValid; it may be empty while the capabilities are
        // still used.
        std::vector<JsonVideoProfileFormat> formats;
    };
    // Must not change after the parsing pass, because matching and given below keep pointers into
    // it.
    std::vector<Entry> entries;
    // The nested lists are flattened in order: {{a, b}, {c}} yields the entries of a, then b, then
    // c, and later merging follows that order.
    for (const auto &entry : capabilities) {
        for (const std::string &block_name : entry) {
            const Json::Value &video_profiles = JsonMember(JsonMember(blocks, block_name.c_str()), "videoProfiles");
            // A block without video profiles is normal and does not count as a failure.
            if (video_profiles.isNull()) continue;
            if (!video_profiles.isArray()) {
                WarnWrongType((block_name + "::videoProfiles").c_str(), "a list of video profiles");
                failed = true;
                continue;
            }
            for (Json::ArrayIndex i = 0, n = video_profiles.size(); i < n; ++i) {
                const Json::Value &video_profile = video_profiles[i];
                Entry parsed{JsonVideoProfileInfo(video_profile), JsonVideoProfileCaps(video_profile), {}};
                // A bad entry is dropped alone; the entries around it are still read, and failed
                // remembers the problem for the return value.
                if (!parsed.info.IsValid()) {
                    LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT, "Invalid video profile info defined in the profile\n");
                    failed = true;
                    continue;
                }
                if (!parsed.caps.IsValid()) {
                    LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT,
                               "Invalid video profile capabilities defined in the profile\n");
                    failed = true;
                    continue;
                }
                const Json::Value &formats = JsonMember(video_profile, "formats");
                // Formats of the wrong type mark the load as failed but do not drop the entry: the
                // loop below then runs zero times and the capabilities are kept.
                if (!formats.isNull() && !formats.isArray()) {
                    LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT, "Invalid video profile format defined in the profile\n");
                    failed = true;
                }
                for (Json::ArrayIndex j = 0, m = formats.isArray() ? formats.size() : 0; j < m; ++j) {
                    JsonVideoProfileFormat format(formats[j]);
                    if (!format.IsValid()) {
                        LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT,
                                   "Invalid video profile format defined in the profile\n");
                        failed = true;
                        continue;
                    }
                    parsed.formats.push_back(std::move(format));
                }
                entries.push_back(std::move(parsed));
            }
        }
    }
    // Nothing usable was given, so video_profiles_ is left alone. The result is true if no entry
    // was present and false if something was rejected.
    if (entries.empty()) return !failed;

    // Copied to locals so that the two checks below capture plain values instead of this.
    const uint32_t profile_api_version = profile_api_version_;
    PhysicalDeviceData *pdd = pdd_;
    // The chains built in this method are tested against the profile's version and the simulated
    // extensions, while LoadVideoProfiles tests against the device's own. The two chains for one
    // profile can therefore differ in what they were allowed to hold.
    const std::function<bool(uint32_t)> check_api_version = [profile_api_version](uint32_t version) {
        return profile_api_version >= version;
    };
    const std::function<bool(const char *)> check_extension = [pdd](const char *extension) {
        return PhysicalDeviceData::HasSimulatedExtension(pdd, extension);
    };
    // A return inside this callback only ends the work on the current profile; problems are passed
    // out through failed, captured by reference.
    ForEachVideoProfile([&](const VkVideoProfileInfoKHR &profile, const char *name) {
        VideoProfileData data{VideoProfileInfoChain(&profile)};
        if (!data.info.valid) {
            LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT, "Invalid video profile info chain for video profile '%s'\n",
                       name);
            failed = true;
            return;
        }
        const VkVideoCodecOperationFlagBitsKHR operation = profile.videoCodecOperation;
        data.caps = VideoCapabilitiesChain(operation, check_api_version, check_extension);
        if (!data.caps.valid) {
            LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT, "Invalid video capabilities chain for video profile '%s'\n",
                       name);
            failed = true;
            return;
        }
        // The device's entry is found by the profile info; FindSimulatedVideoProfile likewise
        // searches with a key that has nothing but info filled in, so the ordering or hashing of
        // VideoProfileData must not depend on caps or formats.
        const auto device_profile = pdd->device_video_profiles_.find(data);
        const bool on_device = device_profile != pdd->device_video_profiles_.end();
        bool supported = on_device;
        // The device's values are the starting point, which the profile's values then override.
        // For a profile the device lacks, the chain stays as constructed.
        if (on_device) data.caps.UpdateFrom(device_profile->caps);

        std::vector<const Entry *> matching;
        for (const Entry &entry : entries)
            if (entry.info.IsMatching(data.info)) matching.push_back(&entry);

        if (simulate_caps) {
            // When capabilities are simulated, a profile that no entry mentions is not stored,
            // even if the device supports it, and the capability query then reports it as
            // unsupported.
            if (matching.empty()) return;
            JsonVideoProfileCaps merged;
            bool complete = false;
            for (const Entry *entry : matching) {
                // A failed merge is recorded, but the loop goes on with the other entries.
                if (!merged.Combine(&layer_settings, entry->caps)) {
                    LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT,
                               "Failed to merge video capabilities for video profile '%s'\n", name);
                    failed = true;
                }
                // One complete entry is enough; the other matching entries may be partial and
                // still add to the merged values.
                if (entry->info.IsComplete(data.info)) complete = true;
            }
            // Only a complete description may introduce a profile the device does not have.
            // Partial entries can adjust existing device profiles but leave a missing one
            // unsupported.
            if (!supported && complete) {
                LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT,
                           "Simulating video profile '%s' that is not supported by the device\n", name);
                supported = true;
            }
            if (!supported) return;
            // Override works against the device's values already in data.caps and can warn;
            // without a device profile there is nothing to compare with, so the values are simply
            // copied.
            if (on_device) {
                if (!merged.Override(&layer_settings, data.caps, name, enable_warnings)) failed = true;
            } else {
                merged.CopyTo(data.caps);
            }
            // A decoder names one of its output modes.
            VkVideoDecodeCapabilitiesKHR &decode = data.caps.video_decode_capabilities_;
            // A zero sType is taken to mean that the chain has no decode structure, which leaves
            // other operations alone. If neither mode is given, the distinct mode is filled in.
            if (decode.sType != 0 && !(decode.flags & (VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_DISTINCT_BIT_KHR |
                                                       VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_COINCIDE_BIT_KHR)))
                decode.flags |= VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_DISTINCT_BIT_KHR;
        } else if (!supported) {
            // With only formats simulated, the capabilities remain the device's own, so a profile
            // the device lacks cannot be introduced.
            return;
        }

        if (simulate_formats) {
            for (const VkImageUsageFlags usage : data.GetSupportedFormatCategories()) {
                // Collects the format descriptions for this usage from all matching entries. It
                // can be empty, and then no format is stored for the usage, not even one the
                // device has.
                std::vector<const JsonVideoProfileFormat *> given;
                for (const Entry *entry : matching)
                    for (const JsonVideoProfileFormat &format : entry->formats)
                        if (format.IsMatchingUsage(usage)) given.push_back(&format);
                auto matches_given = [&](const VideoFormatPropertiesChain &chain) {
                    for (const JsonVideoProfileFormat *format : given)
                        if (format->IsMatching(chain)) return true;
                    return false;
                };
                // The device's formats the profile names, then the complete
                // ones it gives beyond them; each with whether the device has it.
                std::vector<std::pair<VideoFormatPropertiesChain, bool>> formats;
                if (on_device) {
                    const auto category = device_profile->formats.find(usage);
                    if (category != device_profile->formats.end()) {
                        for (const VideoFormatPropertiesChain &device_format : category->second) {
                            // The profile acts as a filter on the device's formats: those it does
                            // not name are hidden from the application.
                            if (!matches_given(device_format)) continue;
                            // A fresh chain is built with the profile's checks and then takes over
                            // the device's values, since device_format was built with the device's
                            // checks.
                            VideoFormatPropertiesChain chain(operation, usage, check_api_version, check_extension);
                            chain.UpdateFrom(device_format);
                            formats.emplace_back(chain, true);
                        }
                    }
                }
                for (const JsonVideoProfileFormat *format : given) {
                    bool known = false;
                    // The list is searched including formats added by earlier rounds. If the
                    // device has A and the profile gives A, B and B again, A stays a device format
                    // and B is added once; the second B is still merged in below.
                    for (const auto &f : formats) known = known || format->IsMatching(f.first);
                    if (known) continue;
                    VideoFormatPropertiesChain chain(operation, usage, check_api_version, check_extension);
                    // A partial description of a format the device lacks is skipped without
                    // marking a failure.
                    if (!chain.valid || !format->IsComplete(chain)) continue;
                    format->CopyTo(chain);
                    LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT,
                               "Simulating video format %s for video profile '%s' that is not supported by the device\n",
                               string_VkFormat(chain.video_format_properties_.format), name);
                    formats.emplace_back(chain, false);
                }
                // Indexing creates the category even when formats is empty, so an empty set can be
                // stored for a usage.
                SetOfVideoProfileFormats &stored = data.formats[usage];
                bool decode_output = false;
                for (auto &f : formats) {
                    VideoFormatPropertiesChain &chain = f.first;
                    JsonVideoProfileFormat merged;
                    for (const JsonVideoProfileFormat *format : given) {
                        // Combine runs only for descriptions that match this chain, so several
                        // entries can each contribute part of one format's data.
                        if (format->IsMatching(chain) && !merged.Combine(&layer_settings, *format)) {
                            LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT,
                                       "Failed to merge video format %s data for video profile '%s'\n",
                                       string_VkFormat(chain.video_format_properties_.format), name);
                            failed = true;
                        }
                    }
                    // Override comes first in the condition so that it runs for every format. Its
                    // warnings and failures count only for formats the device has (f.second),
                    // because a simulated one was just filled from the profile itself.
                    if (!merged.Override(&layer_settings, chain, name, f.second && enable_warnings) && f.second)
                        failed = true;
                    // Every stored format must carry the usage of its category, because the format
                    // query and the image check filter on imageUsageFlags and not on the category
                    // key.
                    chain.video_format_properties_.imageUsageFlags |= usage;
                    if (chain.video_format_properties_.imageUsageFlags & VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR)
                        decode_output = true;
                    stored.insert(chain);
                }
                // Coinciding output and DPB images need formats that can be both.
                VkVideoDecodeCapabilitiesKHR &decode = data.caps.video_decode_capabilities_;
                // Tested after each usage category, with decode_output covering that category
                // alone. Because usage was added to each format above, a category whose usage
                // includes the decode output bit passes with a single format, while an empty one
                // switches the flags from coincide to distinct. This alters data.caps, so it must
                // come before data is stored.
                if (decode.sType != 0 && (decode.flags & VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_COINCIDE_BIT_KHR) &&
                    !decode_output) {
                    decode.flags &= ~static_cast<VkVideoDecodeCapabilityFlagsKHR>(
                        VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_COINCIDE_BIT_KHR);
                    decode.flags |= VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_DISTINCT_BIT_KHR;
                }
            }
        }
        // The last profile applied (the requested one) has the last word.
        pdd->video_profiles_.erase(data);
        // A set's insert keeps an equal element that is already there, so the old one has to be
        // erased first for the new values to take effect.
        pdd->video_profiles_.insert(data);
    });
    return !failed;
}

// The device's own video profiles: the capabilities and, when formats are
// simulated, the formats of each profile the codec model describes that the
// device supports.
static void LoadVideoProfiles(VkInstance instance, VkPhysicalDevice pd, PhysicalDeviceData *pdd,
                              SimulateCapabilityFlags flags) {
    // Returning early leaves device_video_profiles_ empty, and ReadVideoProfiles then treats every
    // profile as absent from the device.
    if (!PhysicalDeviceData::HasExtension(pdd, VK_KHR_VIDEO_QUEUE_EXTENSION_NAME)) return;
    const VkuInstanceDispatchTable *dt = instance_dispatch_table(pd);
    // The table's pointers lead down the call chain, so the queries below return the device's
    // answers and not the simulated ones from this layer's functions of the same name.
    if (dt == nullptr || dt->GetPhysicalDeviceVideoCapabilitiesKHR == nullptr) return;
    const JsonLoader *loader = JsonLoader::Find(instance);
    const ProfileLayerSettings *settings = loader ? &loader->layer_settings : nullptr;
    // Measured against the device's effective version, in contrast to the profile's version used
    // in ReadVideoProfiles.
    const std::function<bool(uint32_t)> check_api_version = [pdd](uint32_t version) {
        return pdd->GetEffectiveVersion() >= version;
    };
    const std::function<bool(const char *)> check_extension = [pdd](const char *extension) {
        return PhysicalDeviceData::HasExtension(pdd, extension);
    };
    ForEachVideoProfile([&](const VkVideoProfileInfoKHR &profile, const char *name) {
        VideoProfileData data{VideoProfileInfoChain(&profile)};
        if (!data.info.valid) {
            LogMessage(settings, DEBUG_REPORT_ERROR_BIT, "Invalid video profile info chain for video profile '%s'.\n", name);
            return;
        }
        const VkVideoCodecOperationFlagBitsKHR operation = profile.videoCodecOperation;
        // The chain has to be built before the query, because the driver fills the structures
        // linked behind video_capabilities_.
        data.caps = VideoCapabilitiesChain(operation, check_api_version, check_extension);
        if (!data.caps.valid) {
            LogMessage(settings, DEBUG_REPORT_ERROR_BIT, "Invalid video capabilities chain for video profile '%s'.\n", name);
            return;
        }
        // Any result but success means the device does not offer this profile; that is expected
        // for many of them, so it is skipped without a log message.
        if (dt->GetPhysicalDeviceVideoCapabilitiesKHR(pd, &data.info.video_profile_info_, &data.caps.video_capabilities_) !=
            VK_SUCCESS)
            return;
        if ((flags & SIMULATE_VIDEO_FORMATS_BIT) && dt->GetPhysicalDeviceVideoFormatPropertiesKHR != nullptr) {
            for (const VkImageUsageFlags usage : data.GetSupportedFormatCategories()) {
                // The format query takes its profiles from a list structure in the pNext chain;
                // this one holds just the current profile, so the answer applies to it alone.
                VkVideoProfileListInfoKHR list{VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR, nullptr, 1,
                                               &data.info.video_profile_info_};
                VkPhysicalDeviceVideoFormatInfoKHR format_info{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_FORMAT_INFO_KHR, &list,
                                                               usage};
                uint32_t count = 0;
                // The first call asks only for the number of formats. On failure or zero the usage
                // gets no category at all.
                if (dt->GetPhysicalDeviceVideoFormatPropertiesKHR(pd, &format_info, &count, nullptr) != VK_SUCCESS ||
                    count == 0)
                    continue;
                const VideoFormatPropertiesChain empty(operation, usage, check_api_version, check_extension);
                if (!empty.valid) {
                    LogMessage(settings, DEBUG_REPORT_ERROR_BIT,
                               "Invalid video format properties chain for video profile '%s'.\n", name);
                    continue;
                }
                // The driver writes an array of base structures, each linked to
                // the extension structures of its own chain.
                std::vector<VideoFormatPropertiesChain> chains(count, empty);
                std::vector<VkVideoFormatPropertiesKHR> properties(count);
                // Copying the base structure also copies its pNext, so the driver writes the
                // extension data straight into chains[i]. The chains vector must not be resized
                // while these pointers are in use.
                for (uint32_t i = 0; i < count; ++i) properties[i] = chains[i].video_format_properties_;
                const VkResult result =
                    dt->GetPhysicalDeviceVideoFormatPropertiesKHR(pd, &format_info, &count, properties.data());
                // VK_INCOMPLETE still delivers count valid elements, so they are kept.
                if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
                    LogMessage(settings, DEBUG_REPORT_ERROR_BIT,
                               "Failed to query video format properties for video profile '%s'.\n", name);
                    continue;
                }
                SetOfVideoProfileFormats &stored = data.formats[usage];
                // The second call rewrites count: if it drops from 5 to 4, the fifth chain is
                // ignored, and the size test keeps the index inside the vector.
                for (uint32_t i = 0; i < count && i < chains.size(); ++i) {
                    // Only the base structure needs copying back, as the extension structures were
                    // written in place. The assignment would also overwrite pNext, so the chain's
                    // own link is saved and restored.
                    void *next = chains[i].video_format_properties_.pNext;
                    chains[i].video_format_properties_ = properties[i];
                    chains[i].video_format_properties_.pNext = next;
                    stored.insert(chains[i]);
                }
            }
        }
        // Stored even without formats: a successful capability query is what makes a profile count
        // as present on the device.
        pdd->device_video_profiles_.insert(data);
    });
}

// The simulated video profile of an application's info chain, or null.
static const VideoProfileData *FindSimulatedVideoProfile(const PhysicalDeviceData *pdd, const VkVideoProfileInfoKHR *profile) {
    // Only the info part is filled in, which is all the lookup needs.
    const VideoProfileData key{VideoProfileInfoChain(profile)};
    if (!key.info.valid) return nullptr;
    const auto it = pdd->video_profiles_.find(key);
    // Points at the element inside video_profiles_, so it must not be used after ReadVideoProfiles
    // has erased and replaced that profile.
    return it == pdd->video_profiles_.end() ? nullptr : &*it;
}

// The loader of a device whose video `bit` the settings simulate, or null.
static const JsonLoader *VideoSimulation(const PhysicalDeviceData *pdd, SimulateCapabilityFlags bit) {
    const JsonLoader *loader = pdd ? JsonLoader::Find(pdd->instance()) : nullptr;
    // Capabilities and formats are switched separately, so one query can be simulated while the
    // other is passed on. A non-null result also proves that pdd is not null, which the callers
    // rely on.
    return loader && (loader->layer_settings.simulate.capabilities & bit) ? loader : nullptr;
}

// Answers from the stored simulated profile when capabilities are simulated and otherwise passes
// the call on unchanged.
VKAPI_ATTR VkResult VKAPI_CALL GetPhysicalDeviceVideoCapabilitiesKHR(VkPhysicalDevice physicalDevice,
                                                                     const VkVideoProfileInfoKHR *pVideoProfile,
                                                                     VkVideoCapabilitiesKHR *pCapabilities) {
    // No C++ exception may cross the Vulkan C interface, so each one is turned into an error code.
    try {
        // Held until the function returns, so it covers both the lookup and the use of the pointer
        // it gives.
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
        const PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice);
        // Comes before the test of the driver's function pointer, so simulated profiles are
        // answered even where the driver has no video support.
        if (VideoSimulation(pdd, SIMULATE_VIDEO_CAPABILITIES_BIT)) {
            const VideoProfileData *data = FindSimulatedVideoProfile(pdd, pVideoProfile);
            if (data == nullptr) return VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR;
            data->caps.CopyTo(pCapabilities);
            return VK_SUCCESS;
        }
        if (dt->GetPhysicalDeviceVideoCapabilitiesKHR == nullptr) return VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR;
        return dt->GetPhysicalDeviceVideoCapabilitiesKHR(physicalDevice, pVideoProfile, pCapabilities);
    } catch (...) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
}

// Follows the usual two-call pattern of Vulkan: a null array asks for the count, a second call
// fetches the elements. Simulated formats are limited to those shared by all profiles in the
// caller's list.
VKAPI_ATTR VkResult VKAPI_CALL GetPhysicalDeviceVideoFormatPropertiesKHR(
    VkPhysicalDevice physicalDevice, const VkPhysicalDeviceVideoFormatInfoKHR *pVideoFormatInfo,
    uint32_t *pVideoFormatPropertyCount, VkVideoFormatPropertiesKHR *pVideoFormatProperties) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(physicalDevice);
        if (dt == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
        const PhysicalDeviceData *pdd = PhysicalDeviceData::Find(physicalDevice);
        if (!VideoSimulation(pdd, SIMULATE_VIDEO_FORMATS_BIT)) {
            if (dt->GetPhysicalDeviceVideoFormatPropertiesKHR == nullptr)
                return VK_ERROR_VIDEO_PROFILE_OPERATION_NOT_SUPPORTED_KHR;
            return dt->GetPhysicalDeviceVideoFormatPropertiesKHR(physicalDevice, pVideoFormatInfo,
                                                                 pVideoFormatPropertyCount, pVideoFormatProperties);
        }
        const auto *list = FindInChain<VkVideoProfileListInfoKHR>(pVideoFormatInfo->pNext,
                                                                  VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR);
        // The stored formats are kept per profile, so without a profile list there is nothing to
        // look up.
        if (list == nullptr) return VK_ERROR_VIDEO_PROFILE_OPERATION_NOT_SUPPORTED_KHR;
        const VkImageUsageFlags usage = pVideoFormatInfo->imageUsage;
        // The formats of the first profile with the usage, kept while every
        // other profile has them too, with the limits all of them meet.
        std::vector<VideoFormatPropertiesChain> result;
        // If the first profile has formats A and B and the second has B and C, only B remains. An
        // empty list gives zero formats and success, while one unknown profile fails the whole
        // query.
        for (uint32_t i = 0; i < list->profileCount; ++i) {
            const VideoProfileData *data = FindSimulatedVideoProfile(pdd, &list->pProfiles[i]);
            if (data == nullptr) return VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR;
            if (i == 0) {
                // All categories are searched, since a format may carry more usage bits than the
                // one it is filed under. The same format can then turn up in two categories, so
                // std::find keeps duplicates out. A usage of 0 accepts every format.
                for (const auto &category : data->formats)
                    for (const VideoFormatPropertiesChain &format : category.second)
                        if ((format.video_format_properties_.imageUsageFlags & usage) == usage &&
                            std::find(result.begin(), result.end(), format) == result.end())
                            result.push_back(format);
                continue;
            }
            std::vector<VideoFormatPropertiesChain> kept;
            for (VideoFormatPropertiesChain &format : result) {
                for (const auto &category : data->formats) {
                    const auto found = category.second.find(format);
                    if (found == category.second.end()) continue;
                    // Narrows the format in place before it is copied to kept, so the limits
                    // tighten with each further profile.
                    format.IntersectWith(*found);
                    kept.push_back(format);
                    // Stops at the first category that has the format; going on could add it to
                    // kept twice.
                    break;
                }
            }
            result = std::move(kept);
        }
        const uint32_t total = static_cast<uint32_t>(result.size());
        if (pVideoFormatProperties == nullptr) {
            *pVideoFormatPropertyCount = total;
            return VK_SUCCESS;
        }
        const uint32_t written = std::min(*pVideoFormatPropertyCount, total);
        for (uint32_t i = 0; i < written; ++i) result[i].CopyTo(&pVideoFormatProperties[i]);
        // Here written equals the caller's count, so the count is already right: with room for 2
        // of 5 formats, 2 are written and the count stays 2.
        if (written < total) return VK_INCOMPLETE;
        *pVideoFormatPropertyCount = total;
        return VK_SUCCESS;
    } catch (...) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
}

// An image for video profiles: each listed profile must be simulated and have
// a format of the image's format, type and tiling with its usage and flags.
static VkResult CheckVideoImageFormat(const PhysicalDeviceData *pdd, const VkPhysicalDeviceImageFormatInfo2 *info) {
    // Success means that video simulation raises no objection, either because formats are not
    // simulated or because the image names no profiles.
    if (!VideoSimulation(pdd, SIMULATE_VIDEO_FORMATS_BIT)) return VK_SUCCESS;
    const auto *list = FindInChain<VkVideoProfileListInfoKHR>(info->pNext, VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR);
    if (list == nullptr) return VK_SUCCESS;
    // This flag says how the image relates to profiles and is not a property of a format, so it is
    // removed before the comparison with imageCreateFlags.
    const VkImageCreateFlags flags =
        info->flags & ~static_cast<VkImageCreateFlags>(VK_IMAGE_CREATE_VIDEO_PROFILE_INDEPENDENT_BIT_KHR);
    for (uint32_t i = 0; i < list->profileCount; ++i) {
        const VideoProfileData *data = FindSimulatedVideoProfile(pdd, &list->pProfiles[i]);
        if (data == nullptr) return VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR;
        bool found = false;
        for (const auto &category : data->formats) {
            for (const VideoFormatPropertiesChain &format : category.second) {
                const VkVideoFormatPropertiesKHR &p = format.video_format_properties_;
                // One single format must satisfy everything. For a usage of decode output plus
                // DPB, two formats with one bit each do not pass. Extra usage or create flags on
                // the format do no harm.
                if (p.format == info->format && p.imageType == info->type && p.imageTiling == info->tiling &&
                    (p.imageUsageFlags & info->usage) == info->usage && (p.imageCreateFlags & flags) == flags)
                    found = true;
            }
        }
        // Each listed profile needs its own match, so the first one without a fitting format
        // rejects the image.
        if (!found) return VK_ERROR_VIDEO_PROFILE_FORMAT_NOT_SUPPORTED_KHR;
    }
    return VK_SUCCESS;
}

