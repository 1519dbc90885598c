// Runs the generated profiles library on the machine's Vulkan driver against
// the profiles device_probe wrote from the same device. Compiled once per
// form (PROFILES_HEADER names the header) and variant; in the debug variant
// VP_DEBUG_MESSAGE_CALLBACK names capture_debug_message below; with
// VP_USE_OBJECT every call goes through a table made by vpCreateFunctions.
// vkCreateDevice is reached through a recording entry point, so the check
// reads back what vpCreateDevice handed the driver. Prints one line per
// failed check; exit status 0 when every check held.
#include PROFILES_HEADER

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef CHECK_SECOND_UNIT
// Has to be defined in another source file linked into this build. Its count is compared with the
// one seen in this unit.
uint32_t second_unit_profile_count();
#endif

#ifdef VP_USE_OBJECT
static VpFunctions table = nullptr;
// Lets one call text serve both builds: vpGetProfiles(VPF n, p) becomes vpGetProfiles(table, n, p)
// with the object and vpGetProfiles(n, p) without. The comma belongs to the macro, so none may
// follow VPF at a call.
#define VPF table,
#else
#define VPF
#endif

// Raised by the macros and by the hand-written checks, and turned into the exit status at the end
// of main.
static int failures = 0;
// Declared in every variant because the verdict loop clears it unconditionally. Only the debug
// callback adds to it.
static std::string debug_messages;

#ifdef VP_DEBUG_MESSAGE_CALLBACK
// Appends, so that all messages of one query are kept and a search can find the expected one among
// them.
void capture_debug_message(const char* message) {
    debug_messages += message;
    debug_messages += "\n";
}
#endif

// A failed check is counted and the run goes on, so one run reports all failures. The do-while
// makes the macro a single statement that takes a semicolon, even under an if without braces.
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)
// Evaluates expr once and keeps the result in r_, so a call with side effects is not repeated for
// the message. The # operator takes the argument before expansion, so the report shows the call as
// written, VPF included.
#define CHECK_RESULT(expr, expected)                                                             \
    do {                                                                                         \
        VkResult r_ = (expr);                                                                    \
        if (r_ != (expected)) {                                                                  \
            std::fprintf(stderr, "%s:%d: %s gave %d\n", __FILE__, __LINE__, #expr, static_cast<int>(r_)); \
            ++failures;                                                                          \
        }                                                                                        \
    } while (0)

// What vpCreateDevice handed to vkCreateDevice, read while the call lasts.
struct Recorded {
    // Becomes 1 on each recorded call, because the record is reset first. A value of 0 means that
    // the recording entry point was not reached.
    int calls = 0;
    // Vulkan does not allow pEnabledFeatures to be set together with a chained
    // VkPhysicalDeviceFeatures2, so this should be true whenever featuresChained is.
    bool enabledFeaturesNull = false;
    // Copied by value, since the structures handed to the driver need to live no longer than the
    // call.
    VkPhysicalDeviceFeatures features{};
    bool featuresChained = false;
    VkBool32 shaderDrawParameters = VK_FALSE;
    // Stays 0 if the private data structure is missing from the chain, which shows whether a
    // structure that holds no features was passed on.
    uint32_t privateDataSlots = 0;
};
static Recorded recorded;

static VKAPI_ATTR VkResult VKAPI_CALL record_create_device(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* pCreateInfo,
                                                           const VkAllocationCallbacks* pAllocator, VkDevice* pDevice) {
    // Starts afresh so that nothing from an earlier device creation remains in the fields this
    // call does not set.
    recorded = Recorded{};
    ++recorded.calls;
    recorded.enabledFeaturesNull = pCreateInfo->pEnabledFeatures == nullptr;
    // All chained structures begin with sType and pNext, so the walk needs only the common header.
    // Each cast to a full type is made after its sType has matched, and unknown structures are
    // stepped over.
    for (const VkBaseInStructure* p = static_cast<const VkBaseInStructure*>(pCreateInfo->pNext); p != nullptr; p = p->pNext) {
        if (p->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2) {
            recorded.featuresChained = true;
            recorded.features = reinterpret_cast<const VkPhysicalDeviceFeatures2*>(p)->features;
        } else if (p->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES) {
            recorded.shaderDrawParameters = reinterpret_cast<const VkPhysicalDeviceVulkan11Features*>(p)->shaderDrawParameters;
        } else if (p->sType == VK_STRUCTURE_TYPE_DEVICE_PRIVATE_DATA_CREATE_INFO) {
            recorded.privateDataSlots = reinterpret_cast<const VkDevicePrivateDataCreateInfo*>(p)->privateDataSlotRequestCount;
        }
    }
    // This names the function linked from the loader, not the library's pointer to it, so the call
    // does not come back here. The driver's result is returned unchanged.
    return vkCreateDevice(physicalDevice, pCreateInfo, pAllocator, pDevice);
}

#ifndef VP_USE_OBJECT
// Swaps one name for the recording function and passes the other lookups on to the real loader.
// The object build needs no such function, as it puts the recorder straight into its create info.
static VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL recording_get_instance_proc_addr(VkInstance instance, const char* pName) {
    if (std::strcmp(pName, "vkCreateDevice") == 0) return reinterpret_cast<PFN_vkVoidFunction>(record_create_device);
    return vkGetInstanceProcAddr(instance, pName);
}
#endif

// The zeroed structure and the copy limit of one less than the array keep the name terminated.
// specVersion 1 matches the "version": 1 that device_probe writes for each profile.
static VpProfileProperties profile(const char* name) {
    VpProfileProperties p{};
    std::strncpy(p.profileName, name, VP_MAX_PROFILE_NAME_SIZE - 1);
    p.specVersion = 1;
    return p;
}

// The two-call idiom of one list function: NULL array, N-1, N+2 and 0.
template <typename T, typename F>
static void check_two_call(const char* what, F call) {
    // T is named by the caller, as it cannot be deduced from the lambda. The lambda fixes all
    // arguments except the count and the array.
    uint32_t n = 0;
    CHECK_RESULT(call(&n, nullptr), VK_SUCCESS);
    // An empty list counts as a failure because the profiles were chosen to have entries in each
    // list checked. Returning here also keeps n - 1 below from wrapping to the largest uint32_t.
    if (n == 0) {
        std::fprintf(stderr, "%s: empty list\n", what);
        ++failures;
        return;
    }
    // Two spare elements, so the call with capacity n + 2 has real storage behind it.
    std::vector<T> items(n + 2);
    uint32_t count = n - 1;
    // With n = 3 the capacity is 2, and the call must report VK_INCOMPLETE and leave the count at
    // 2. With n = 1 this is already a call with capacity 0.
    CHECK_RESULT(call(&count, items.data()), n - 1 < n ? VK_INCOMPLETE : VK_SUCCESS);
    CHECK(count == n - 1);
    // Too large a capacity must come back reduced to the real number, so 5 becomes 3 for a list of
    // three.
    count = n + 2;
    CHECK_RESULT(call(&count, items.data()), VK_SUCCESS);
    CHECK(count == n);
    count = 0;
    // Capacity 0 needs a non-null array, since null would ask for the count. The element is filled
    // with 0x5A, and its first byte is examined afterwards to show whether the library wrote
    // despite having no room.
    std::vector<T> untouched(1);
    std::memset(static_cast<void*>(untouched.data()), 0x5A, sizeof(T));
    CHECK_RESULT(call(&count, untouched.data()), VK_INCOMPLETE);
    CHECK(count == 0);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(untouched.data());
    CHECK(bytes[0] == 0x5A);
}

int main() {
#ifdef VP_USE_OBJECT
    VpFunctionsCreateInfo functionsInfo{};
    // All other members stay null, and the library is expected to build a working table from that.
    // Only device creation is redirected.
    functionsInfo.CreateDevice = record_create_device;
    CHECK_RESULT(vpCreateFunctions(&functionsInfo, nullptr, &table), VK_SUCCESS);
    // Going on with a null table would send the later calls to the default one, which does not
    // have the recording entry point.
    if (table == nullptr) return 1;
    // A null table is the default one.
    uint32_t defaultCount = 0;
    CHECK_RESULT(vpGetProfiles(nullptr, &defaultCount, nullptr), VK_SUCCESS);
    // Nine is the number of profiles that device_probe writes. This number and the one checked
    // further down must follow any change there.
    CHECK(defaultCount == 9);
#else
    CHECK_RESULT(vpInitializeGlobalFunctions(nullptr), VK_ERROR_INITIALIZATION_FAILED);
    // The recording lookup must be in place before any device is created, or recorded would stay
    // empty.
    CHECK_RESULT(vpInitializeGlobalFunctions(recording_get_instance_proc_addr), VK_SUCCESS);
#endif
    // Lists.
    VpProfileProperties device = profile("VP_CAPLUME_device");
    check_two_call<VpProfileProperties>("vpGetProfiles", [](uint32_t* n, VpProfileProperties* p) { return vpGetProfiles(VPF n, p); });
    check_two_call<VkExtensionProperties>("device extensions", [&](uint32_t* n, VkExtensionProperties* p) {
        return vpGetProfileDeviceExtensionProperties(VPF &device, nullptr, n, p);
    });
    check_two_call<VkStructureType>("feature types", [&](uint32_t* n, VkStructureType* p) {
        return vpGetProfileFeatureStructureTypes(VPF &device, nullptr, n, p);
    });
    check_two_call<VkStructureType>("property types", [&](uint32_t* n, VkStructureType* p) {
        return vpGetProfilePropertyStructureTypes(VPF &device, nullptr, n, p);
    });
    check_two_call<VkFormat>("formats", [&](uint32_t* n, VkFormat* p) { return vpGetProfileFormats(VPF &device, nullptr, n, p); });
    // This profile is used for the lists that VP_CAPLUME_device leaves empty: it requires one
    // profile, names two fallbacks and has instance extensions.
    VpProfileProperties older = profile("VP_CAPLUME_older");
    check_two_call<VpProfileProperties>("required profiles", [&](uint32_t* n, VpProfileProperties* p) {
        return vpGetProfileRequiredProfiles(VPF &older, n, p);
    });
    uint32_t profileCount = 0;
    check_two_call<VkExtensionProperties>("instance extensions", [&](uint32_t* n, VkExtensionProperties* p) {
        return vpGetProfileInstanceExtensionProperties(VPF &older, nullptr, n, p);
    });
    check_two_call<VpProfileProperties>("fallbacks", [&](uint32_t* n, VpProfileProperties* p) {
        return vpGetProfileFallbacks(VPF &older, n, p);
    });
    check_two_call<VkQueueFamilyProperties2KHR>("queue families", [&](uint32_t* n, VkQueueFamilyProperties2KHR* p) {
        return vpGetProfileQueueFamilyProperties(VPF &device, nullptr, n, p);
    });
    check_two_call<VkStructureType>("queue family types", [&](uint32_t* n, VkStructureType* p) {
        return vpGetProfileQueueFamilyStructureTypes(VPF &device, nullptr, n, p);
    });
    // A null count pointer leaves the library nowhere to report to, so it must be refused even
    // though the array is null as well.
    CHECK_RESULT(vpGetProfileQueueFamilyProperties(VPF &device, nullptr, nullptr, nullptr), VK_ERROR_UNKNOWN);
    VkQueueFamilyProperties2KHR families[2]{};
    // The caller sets sType before the call, as with the driver's own query for queue families.
    for (VkQueueFamilyProperties2KHR& f : families) f.sType = VK_STRUCTURE_TYPE_QUEUE_FAMILY_PROPERTIES_2_KHR;
    uint32_t familyCount = 2;
    CHECK_RESULT(vpGetProfileQueueFamilyProperties(VPF &device, nullptr, &familyCount, families), VK_SUCCESS);
    CHECK(familyCount == 2);
    // Tests for equality, not just for the presence of the bit, and expects the order in which
    // device_probe wrote the two families.
    CHECK(families[0].queueFamilyProperties.queueFlags == VK_QUEUE_GRAPHICS_BIT);
    CHECK(families[1].queueFamilyProperties.queueFlags == VK_QUEUE_COMPUTE_BIT);

    // Video profiles: listed, read back, indexed.
    VpProfileProperties video = profile("VP_CAPLUME_video");
    check_two_call<VpVideoProfileProperties>("video profiles", [&](uint32_t* n, VpVideoProfileProperties* p) {
        return vpGetProfileVideoProfiles(VPF &video, nullptr, n, p);
    });
    VpVideoProfileProperties videoNames[1]{};
    uint32_t videoCount = 1;
    // A block name limits the query to that block. "video" holds the single H.264 profile, so an
    // array of one is enough.
    CHECK_RESULT(vpGetProfileVideoProfiles(VPF &video, "video", &videoCount, videoNames), VK_SUCCESS);
    CHECK(videoCount == 1 && std::strstr(videoNames[0].name, "H.264 Decode") != nullptr);
    // "device" exists in this profile and has no video profiles, so the answer is success with a
    // count of 0. An unknown block name gives VK_INCOMPLETE instead, as checked below.
    CHECK_RESULT(vpGetProfileVideoProfiles(VPF &video, "device", &videoCount, nullptr), VK_SUCCESS);
    CHECK(videoCount == 0);
    CHECK_RESULT(vpGetProfileVideoProfiles(VPF &video, nullptr, nullptr, nullptr), VK_ERROR_UNKNOWN);
    VkVideoDecodeH264ProfileInfoKHR h264{};
    h264.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PROFILE_INFO_KHR;
    VkVideoProfileInfoKHR videoInfo{};
    videoInfo.sType = VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR;
    // The codec's own structure hangs from the general one, and a single call has to fill both.
    // Index 0 selects the only video profile.
    videoInfo.pNext = &h264;
    CHECK_RESULT(vpGetProfileVideoProfileInfo(VPF &video, nullptr, 0, &videoInfo), VK_SUCCESS);
    CHECK(videoInfo.videoCodecOperation == VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR);
    CHECK(videoInfo.chromaSubsampling == VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR);
    CHECK(h264.stdProfileIdc == STD_VIDEO_H264_PROFILE_IDC_MAIN);
    VkVideoCapabilitiesKHR videoCaps{};
    videoCaps.sType = VK_STRUCTURE_TYPE_VIDEO_CAPABILITIES_KHR;
    CHECK_RESULT(vpGetProfileVideoCapabilities(VPF &video, nullptr, 0, &videoCaps), VK_SUCCESS);
    // 17 is the maxDpbSlots value that device_probe writes into the "video" block, as are the
    // codec, chroma and profile values checked above.
    CHECK(videoCaps.maxDpbSlots == 17);
    VkVideoFormatPropertiesKHR videoFormats[2]{};
    for (VkVideoFormatPropertiesKHR& f : videoFormats) f.sType = VK_STRUCTURE_TYPE_VIDEO_FORMAT_PROPERTIES_KHR;
    uint32_t videoFormatCount = 2;
    // The array has room for two and the profile holds one format, so the count must come back
    // lowered from 2 to 1.
    CHECK_RESULT(vpGetProfileVideoFormatProperties(VPF &video, nullptr, 0, &videoFormatCount, videoFormats), VK_SUCCESS);
    CHECK(videoFormatCount == 1 && videoFormats[0].format == VK_FORMAT_G8_B8R8_2PLANE_420_UNORM);
    check_two_call<VkStructureType>("video info types", [&](uint32_t* n, VkStructureType* p) {
        return vpGetProfileVideoProfileInfoStructureTypes(VPF &video, nullptr, 0, n, p);
    });
    check_two_call<VkStructureType>("video capability types", [&](uint32_t* n, VkStructureType* p) {
        return vpGetProfileVideoCapabilityStructureTypes(VPF &video, nullptr, 0, n, p);
    });
    check_two_call<VkStructureType>("video format types", [&](uint32_t* n, VkStructureType* p) {
        return vpGetProfileVideoFormatStructureTypes(VPF &video, nullptr, 0, n, p);
    });
    // An index beyond the video profiles fills nothing.
    videoCaps.maxDpbSlots = 5;
    // Index 1 is the first one past the end. The member was set to 5, which differs from the
    // profile's 17, so a structure filled in spite of the error would be noticed.
    CHECK_RESULT(vpGetProfileVideoCapabilities(VPF &video, nullptr, 1, &videoCaps), VK_ERROR_UNKNOWN);
    CHECK(videoCaps.maxDpbSlots == 5);
    // Set to 2 so that the 0 expected below can only come from the failing call.
    videoFormatCount = 2;
    CHECK_RESULT(vpGetProfileVideoFormatProperties(VPF &video, nullptr, 1, &videoFormatCount, videoFormats), VK_ERROR_UNKNOWN);
    CHECK(videoFormatCount == 0);

    CHECK_RESULT(vpGetProfiles(VPF &profileCount, nullptr), VK_SUCCESS);
    CHECK(profileCount == 9);
#ifdef CHECK_SECOND_UNIT
    // Both units include the same profiles, so their counts must agree.
    CHECK(second_unit_profile_count() == profileCount);
#endif

    // An unknown block name: nothing listed, VK_INCOMPLETE.
    uint32_t n = 0;
    CHECK_RESULT(vpGetProfileDeviceExtensionProperties(VPF &device, "no such block", &n, nullptr), VK_INCOMPLETE);
    CHECK(n == 0);
    VpProfileProperties unknown = profile("VP_CAPLUME_unknown");
    // A profile the library does not know is an error, unlike an unknown block in a known profile,
    // which gives VK_INCOMPLETE above.
    CHECK_RESULT(vpGetProfileDeviceExtensionProperties(VPF &unknown, nullptr, &n, nullptr), VK_ERROR_UNKNOWN);

    // A profile requiring a newer one takes each component of the highest version.
    CHECK(vpGetProfileAPIVersion(VPF &older) == vpGetProfileAPIVersion(VPF &device));
    // Gives the comparison above its meaning: VP_CAPLUME_older states 1.0.0 itself, so with a
    // minor version of at least 1 the equal result must come from the profile it requires. For a
    // device at 1.3.255, the components of 1.0.0 and 1.3.255 combine to 1.3.255.
    CHECK(VK_API_VERSION_MINOR(vpGetProfileAPIVersion(VPF &device)) >= 1);

    // Instance with the profile, without application info.
    VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, nullptr, 0, nullptr, 0, nullptr, 0, nullptr};
    // One full profile and no single blocks. The base create info names no extensions, so what the
    // instance needs must come from the profile.
    VpInstanceCreateInfo vpici{&ici, 0, 1, &device, 0, nullptr};
    VkInstance instance = VK_NULL_HANDLE;
    CHECK_RESULT(vpCreateInstance(VPF &vpici, nullptr, &instance), VK_SUCCESS);
    // Everything below works on this instance, so the run ends here instead of failing in each
    // later call.
    if (instance == VK_NULL_HANDLE) return 1;
#ifndef VP_USE_OBJECT
    // Reload every instance entry point, vkCreateDevice from the recording loader.
    CHECK_RESULT(vpInitializeInstanceFunctions(instance, 0), VK_SUCCESS);
#endif
    VkBool32 supported = VK_FALSE;
    // Instance support follows the loader's version (patch ignored).
    uint32_t instanceVersion = VK_API_VERSION_1_0;
    CHECK_RESULT(vkEnumerateInstanceVersion(&instanceVersion), VK_SUCCESS);
    const uint32_t profileVersion = vpGetProfileAPIVersion(VPF &device);
    // Compares major first and looks at minor only when the majors are equal. A 1.4 loader reaches
    // a 1.3 profile and a 1.2 loader does not, while 1.3.200 against 1.3.255 counts as reached.
    const bool loaderReaches = VK_API_VERSION_MAJOR(instanceVersion) > VK_API_VERSION_MAJOR(profileVersion) ||
                               (VK_API_VERSION_MAJOR(instanceVersion) == VK_API_VERSION_MAJOR(profileVersion) &&
                                VK_API_VERSION_MINOR(instanceVersion) >= VK_API_VERSION_MINOR(profileVersion));
    // Starts with the opposite of the expected answer, so a call that succeeds without writing the
    // result fails the check below.
    supported = loaderReaches ? VK_FALSE : VK_TRUE;
    CHECK_RESULT(vpGetInstanceProfileSupport(VPF nullptr, &device, &supported), VK_SUCCESS);
    CHECK(supported == (loaderReaches ? VK_TRUE : VK_FALSE));

    // Asks for one device, as device_probe does, so that the profile's values are compared with
    // the device they came from.
    uint32_t pdCount = 1;
    VkPhysicalDevice pd = VK_NULL_HANDLE;
    VkResult er = vkEnumeratePhysicalDevices(instance, &pdCount, &pd);
    CHECK(er == VK_SUCCESS || er == VK_INCOMPLETE);

    // The profile holds the device's own values.
    VkPhysicalDeviceProperties2 fromProfile{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, nullptr, {}};
    // These numbers went from the driver through the JSON file and the generated header. Comparing
    // them with a direct query shows that an unsigned and a negative limit both survived the way.
    CHECK_RESULT(vpGetProfileProperties(VPF &device, nullptr, &fromProfile), VK_SUCCESS);
    VkPhysicalDeviceProperties actual;
    vkGetPhysicalDeviceProperties(pd, &actual);
    CHECK(fromProfile.properties.limits.maxImageDimension2D == actual.limits.maxImageDimension2D);
    CHECK(fromProfile.properties.limits.minTexelOffset == actual.limits.minTexelOffset);

    // Verdicts: met exactly, and one step stricter in each kind.
    struct Expect {
        const char* name;
        VkBool32 supported;
        const char* message;  // what the debug variant reports
    };
    // Each row matches a profile of device_probe. The text is a part of the message that names the
    // reason, so a profile refused for another reason is caught in the debug variant.
    // VP_CAPLUME_variants passes because one block of its choice is met. VP_CAPLUME_video is
    // expected to fail on its extensions, which holds only on a device without them.
    const Expect expects[] = {{"VP_CAPLUME_device", VK_TRUE, nullptr},
                              {"VP_CAPLUME_max", VK_FALSE, "maxImageDimension2D"},
                              {"VP_CAPLUME_min", VK_FALSE, "minTexelOffset"},
                              {"VP_CAPLUME_ext", VK_FALSE, "Unsupported extension"},
                              {"VP_CAPLUME_feature", VK_FALSE, "Unsupported feature condition"},
                              {"VP_CAPLUME_format", VK_FALSE, "Unsupported format condition"},
                              {"VP_CAPLUME_variants", VK_TRUE, nullptr},
                              {"VP_CAPLUME_older", VK_TRUE, nullptr},
                              {"VP_CAPLUME_video", VK_FALSE, "Unsupported extension: VK_KHR_video"}};
    for (const Expect& e : expects) {
        VpProfileProperties p = profile(e.name);
        // Without this, a message left by an earlier profile could satisfy the search for this
        // one.
        debug_messages.clear();
        // Preset to the wrong answer, so an untouched result shows up as a failure.
        supported = e.supported ? VK_FALSE : VK_TRUE;
        CHECK_RESULT(vpGetPhysicalDeviceProfileSupport(VPF instance, pd, &p, &supported), VK_SUCCESS);
        if (supported != e.supported) {
            std::fprintf(stderr, "%s: supported is %u\n", e.name, supported);
            ++failures;
        }
#ifdef VP_DEBUG_MESSAGE_CALLBACK
        // Rows with a null message are skipped, so messages given for a supported profile are not
        // treated as failures.
        if (e.message && debug_messages.find(e.message) == std::string::npos) {
            std::fprintf(stderr, "%s: no debug message with '%s' in:\n%s", e.name, e.message, debug_messages.c_str());
            ++failures;
        }
#endif
    }

    // Variants: the block that decided it.
    VpProfileProperties variants = profile("VP_CAPLUME_variants");
    VpBlockProperties blocks[4]{};
    uint32_t blockCount = 4;
    // Of the two blocks in the choice only "khr_ok" can be met, so the count must drop from 4 to 1
    // and the entry must name both that block and its profile.
    CHECK_RESULT(vpGetPhysicalDeviceProfileVariantsSupport(VPF instance, pd, &variants, &supported, &blockCount, blocks), VK_SUCCESS);
    CHECK(supported == VK_TRUE);
    CHECK(blockCount == 1);
    CHECK(std::strcmp(blocks[0].profiles.profileName, "VP_CAPLUME_variants") == 0);
    CHECK(std::strcmp(blocks[0].blockName, "khr_ok") == 0);
    VkBool32 multiple = VK_FALSE;
    CHECK_RESULT(vpHasMultipleVariantsProfile(VPF &variants, &multiple), VK_SUCCESS);
    CHECK(multiple == VK_TRUE);

    // Device creation: the profile's features with the application's own,
    // robust access turned off on request.
    float priority = 1.0f;
    // Asks for one queue from family 0. The profile contributes extensions and features, while the
    // queues remain the application's own choice.
    VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO, nullptr, 0, 0, 1, &priority};
    VkPhysicalDeviceFeatures appFeatures{};
    // The profile does not ask for this feature, so finding it in the recorded call shows that the
    // application's request was merged in and not replaced.
    appFeatures.fullDrawIndexUint32 = VK_TRUE;
    // The application's own feature structure, then a structure that is not one.
    VkDevicePrivateDataCreateInfo privateData{VK_STRUCTURE_TYPE_DEVICE_PRIVATE_DATA_CREATE_INFO, nullptr, 1};
    VkPhysicalDeviceVulkan11Features appVulkan11{};
    appVulkan11.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES;
    appVulkan11.pNext = &privateData;
    appVulkan11.shaderDrawParameters = VK_TRUE;
    // The application's features arrive by two routes at once: core ones through pEnabledFeatures,
    // and newer ones through the pNext chain. The library has to combine both with those of the
    // profile.
    VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &appVulkan11, 0, 1, &qci, 0, nullptr, 0, nullptr, &appFeatures};
    // The flag works against robustBufferAccess, which the "device" block asks for, so the result
    // shows which of the two wins.
    VpDeviceCreateInfo vpdci{&dci, VP_DEVICE_CREATE_DISABLE_ROBUST_ACCESS, 1, &device, 0, nullptr};
    VkDevice dev = VK_NULL_HANDLE;
    CHECK_RESULT(vpCreateDevice(VPF pd, &vpdci, nullptr, &dev), VK_SUCCESS);
    if (dev != VK_NULL_HANDLE) vkDestroyDevice(dev, nullptr);
    // Read back: the profile's features, the application's, robust access off, the other structure passed on.
    VkPhysicalDeviceFeatures2 wanted{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, nullptr, {}};
    // The expected set is built from the library's own answer and then given the two changes
    // requested above, because the feature picked by device_probe varies with the machine.
    CHECK_RESULT(vpGetProfileFeatures(VPF &device, nullptr, &wanted), VK_SUCCESS);
    // Makes sure that the profile really asks for robust access. Otherwise, finding it off in the
    // recorded call would prove nothing.
    CHECK(wanted.features.robustBufferAccess == VK_TRUE);
    wanted.features.robustBufferAccess = VK_FALSE;
    wanted.features.fullDrawIndexUint32 = VK_TRUE;
    CHECK(recorded.calls == 1);
    // The application did pass pEnabledFeatures, so null here means that its contents were moved
    // into the chained structure checked next.
    CHECK(recorded.enabledFeaturesNull);
    CHECK(recorded.featuresChained);
    // The structure consists of VkBool32 members without padding, so a byte comparison is exact.
    // It also catches a feature that was enabled without being asked for.
    CHECK(std::memcmp(&recorded.features, &wanted.features, sizeof(VkPhysicalDeviceFeatures)) == 0);
    CHECK(recorded.shaderDrawParameters == VK_TRUE);
    CHECK(recorded.privateDataSlots == 1);
    // A named block of a profile.
    VpBlockProperties khr{};
    khr.profiles = variants;
    std::strcpy(khr.blockName, "khr_ok");
    // No full profiles and one block this time. Flags are 0, so robust access is left as it comes,
    // and dci is reused with the same application features.
    VpDeviceCreateInfo byBlock{&dci, 0, 0, nullptr, 1, &khr};
    // dev still holds the handle destroyed above. Clearing it keeps a failed creation from leading
    // to a second destroy.
    dev = VK_NULL_HANDLE;
    CHECK_RESULT(vpCreateDevice(VPF pd, &byBlock, nullptr, &dev), VK_SUCCESS);
    if (dev != VK_NULL_HANDLE) vkDestroyDevice(dev, nullptr);

    // The devices are already gone at this point, as Vulkan requires before their instance is
    // destroyed.
    vkDestroyInstance(instance, nullptr);
#ifdef VP_USE_OBJECT
    vpDestroyFunctions(table, nullptr);
#endif
    if (failures == 0) std::printf("library check passed\n");
    // Any number of failures becomes status 1, because a raw count could wrap to 0 where exit
    // codes are cut to eight bits.
    return failures == 0 ? 0 : 1;
}
