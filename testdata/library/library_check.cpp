// Runs the generated profiles library on the machine's Vulkan driver against
// the profiles device_probe wrote from the same device. Compiled once per
// form (PROFILES_HEADER names the header) and variant; in the debug variant
// VP_DEBUG_MESSAGE_CALLBACK names capture_debug_message below. Prints one
// line per failed check; exit status 0 when every check held.
#include PROFILES_HEADER

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef CHECK_SECOND_UNIT
uint32_t second_unit_profile_count();
#endif

static int failures = 0;
static std::string debug_messages;

#ifdef VP_DEBUG_MESSAGE_CALLBACK
void capture_debug_message(const char* message) {
    debug_messages += message;
    debug_messages += "\n";
}
#endif

#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)
#define CHECK_RESULT(expr, expected)                                                             \
    do {                                                                                         \
        VkResult r_ = (expr);                                                                    \
        if (r_ != (expected)) {                                                                  \
            std::fprintf(stderr, "%s:%d: %s gave %d\n", __FILE__, __LINE__, #expr, static_cast<int>(r_)); \
            ++failures;                                                                          \
        }                                                                                        \
    } while (0)

static VpProfileProperties profile(const char* name) {
    VpProfileProperties p{};
    std::strncpy(p.profileName, name, VP_MAX_PROFILE_NAME_SIZE - 1);
    p.specVersion = 1;
    return p;
}

// The two-call idiom of one list function: NULL array, N-1, N+2 and 0.
template <typename T, typename F>
static void check_two_call(const char* what, F call) {
    uint32_t n = 0;
    CHECK_RESULT(call(&n, nullptr), VK_SUCCESS);
    if (n == 0) {
        std::fprintf(stderr, "%s: empty list\n", what);
        ++failures;
        return;
    }
    std::vector<T> items(n + 2);
    uint32_t count = n - 1;
    CHECK_RESULT(call(&count, items.data()), n - 1 < n ? VK_INCOMPLETE : VK_SUCCESS);
    CHECK(count == n - 1);
    count = n + 2;
    CHECK_RESULT(call(&count, items.data()), VK_SUCCESS);
    CHECK(count == n);
    count = 0;
    std::vector<T> untouched(1);
    std::memset(static_cast<void*>(untouched.data()), 0x5A, sizeof(T));
    CHECK_RESULT(call(&count, untouched.data()), VK_INCOMPLETE);
    CHECK(count == 0);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(untouched.data());
    CHECK(bytes[0] == 0x5A);
}

int main() {
    // Lists.
    VpProfileProperties device = profile("VP_CAPLUME_device");
    check_two_call<VpProfileProperties>("vpGetProfiles", [](uint32_t* n, VpProfileProperties* p) { return vpGetProfiles(n, p); });
    check_two_call<VkExtensionProperties>("device extensions", [&](uint32_t* n, VkExtensionProperties* p) {
        return vpGetProfileDeviceExtensionProperties(&device, nullptr, n, p);
    });
    check_two_call<VkStructureType>("feature types", [&](uint32_t* n, VkStructureType* p) {
        return vpGetProfileFeatureStructureTypes(&device, nullptr, n, p);
    });
    check_two_call<VkStructureType>("property types", [&](uint32_t* n, VkStructureType* p) {
        return vpGetProfilePropertyStructureTypes(&device, nullptr, n, p);
    });
    check_two_call<VkFormat>("formats", [&](uint32_t* n, VkFormat* p) { return vpGetProfileFormats(&device, nullptr, n, p); });
    VpProfileProperties older = profile("VP_CAPLUME_older");
    check_two_call<VpProfileProperties>("required profiles", [&](uint32_t* n, VpProfileProperties* p) {
        return vpGetProfileRequiredProfiles(&older, n, p);
    });
    uint32_t profileCount = 0;
    CHECK_RESULT(vpGetProfiles(&profileCount, nullptr), VK_SUCCESS);
    CHECK(profileCount == 8);
#ifdef CHECK_SECOND_UNIT
    CHECK(second_unit_profile_count() == profileCount);
#endif

    // An unknown block name: nothing listed, VK_INCOMPLETE.
    uint32_t n = 0;
    CHECK_RESULT(vpGetProfileDeviceExtensionProperties(&device, "no such block", &n, nullptr), VK_INCOMPLETE);
    CHECK(n == 0);
    VpProfileProperties unknown = profile("VP_CAPLUME_unknown");
    CHECK_RESULT(vpGetProfileDeviceExtensionProperties(&unknown, nullptr, &n, nullptr), VK_ERROR_UNKNOWN);

    // A profile requiring a newer one takes each component of the highest version.
    CHECK(vpGetProfileAPIVersion(&older) == vpGetProfileAPIVersion(&device));
    CHECK(VK_API_VERSION_MINOR(vpGetProfileAPIVersion(&device)) >= 1);

    // Instance with the profile, without application info.
    VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, nullptr, 0, nullptr, 0, nullptr, 0, nullptr};
    VpInstanceCreateInfo vpici{&ici, 0, 1, &device, 0, nullptr};
    VkInstance instance = VK_NULL_HANDLE;
    CHECK_RESULT(vpCreateInstance(&vpici, nullptr, &instance), VK_SUCCESS);
    if (instance == VK_NULL_HANDLE) return 1;
    VkBool32 supported = VK_FALSE;
    // Instance support follows the loader's version (patch ignored).
    uint32_t instanceVersion = VK_API_VERSION_1_0;
    CHECK_RESULT(vkEnumerateInstanceVersion(&instanceVersion), VK_SUCCESS);
    const uint32_t profileVersion = vpGetProfileAPIVersion(&device);
    const bool loaderReaches = VK_API_VERSION_MAJOR(instanceVersion) > VK_API_VERSION_MAJOR(profileVersion) ||
                               (VK_API_VERSION_MAJOR(instanceVersion) == VK_API_VERSION_MAJOR(profileVersion) &&
                                VK_API_VERSION_MINOR(instanceVersion) >= VK_API_VERSION_MINOR(profileVersion));
    supported = loaderReaches ? VK_FALSE : VK_TRUE;
    CHECK_RESULT(vpGetInstanceProfileSupport(nullptr, &device, &supported), VK_SUCCESS);
    CHECK(supported == (loaderReaches ? VK_TRUE : VK_FALSE));

    uint32_t pdCount = 1;
    VkPhysicalDevice pd = VK_NULL_HANDLE;
    VkResult er = vkEnumeratePhysicalDevices(instance, &pdCount, &pd);
    CHECK(er == VK_SUCCESS || er == VK_INCOMPLETE);

    // The profile holds the device's own values.
    VkPhysicalDeviceProperties2 fromProfile{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, nullptr, {}};
    CHECK_RESULT(vpGetProfileProperties(&device, nullptr, &fromProfile), VK_SUCCESS);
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
    const Expect expects[] = {{"VP_CAPLUME_device", VK_TRUE, nullptr},
                              {"VP_CAPLUME_max", VK_FALSE, "maxImageDimension2D"},
                              {"VP_CAPLUME_min", VK_FALSE, "minTexelOffset"},
                              {"VP_CAPLUME_ext", VK_FALSE, "Unsupported extension"},
                              {"VP_CAPLUME_feature", VK_FALSE, "Unsupported feature condition"},
                              {"VP_CAPLUME_format", VK_FALSE, "Unsupported format condition"},
                              {"VP_CAPLUME_variants", VK_TRUE, nullptr},
                              {"VP_CAPLUME_older", VK_TRUE, nullptr}};
    for (const Expect& e : expects) {
        VpProfileProperties p = profile(e.name);
        debug_messages.clear();
        supported = e.supported ? VK_FALSE : VK_TRUE;
        CHECK_RESULT(vpGetPhysicalDeviceProfileSupport(instance, pd, &p, &supported), VK_SUCCESS);
        if (supported != e.supported) {
            std::fprintf(stderr, "%s: supported is %u\n", e.name, supported);
            ++failures;
        }
#ifdef VP_DEBUG_MESSAGE_CALLBACK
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
    CHECK_RESULT(vpGetPhysicalDeviceProfileVariantsSupport(instance, pd, &variants, &supported, &blockCount, blocks), VK_SUCCESS);
    CHECK(supported == VK_TRUE);
    CHECK(blockCount == 1);
    CHECK(std::strcmp(blocks[0].profiles.profileName, "VP_CAPLUME_variants") == 0);
    CHECK(std::strcmp(blocks[0].blockName, "khr_ok") == 0);
    VkBool32 multiple = VK_FALSE;
    CHECK_RESULT(vpHasMultipleVariantsProfile(&variants, &multiple), VK_SUCCESS);
    CHECK(multiple == VK_TRUE);

    // Device creation: the profile's features with the application's own,
    // robust access turned off on request.
    float priority = 1.0f;
    VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO, nullptr, 0, 0, 1, &priority};
    VkPhysicalDeviceFeatures appFeatures{};
    appFeatures.fullDrawIndexUint32 = VK_TRUE;
    VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, nullptr, 0, 1, &qci, 0, nullptr, 0, nullptr, &appFeatures};
    VpDeviceCreateInfo vpdci{&dci, VP_DEVICE_CREATE_DISABLE_ROBUST_ACCESS, 1, &device, 0, nullptr};
    VkDevice dev = VK_NULL_HANDLE;
    CHECK_RESULT(vpCreateDevice(pd, &vpdci, nullptr, &dev), VK_SUCCESS);
    if (dev != VK_NULL_HANDLE) vkDestroyDevice(dev, nullptr);
    // A named block of a profile.
    VpBlockProperties khr{};
    khr.profiles = variants;
    std::strcpy(khr.blockName, "khr_ok");
    VpDeviceCreateInfo byBlock{&dci, 0, 0, nullptr, 1, &khr};
    dev = VK_NULL_HANDLE;
    CHECK_RESULT(vpCreateDevice(pd, &byBlock, nullptr, &dev), VK_SUCCESS);
    if (dev != VK_NULL_HANDLE) vkDestroyDevice(dev, nullptr);

    vkDestroyInstance(instance, nullptr);
    if (failures == 0) std::printf("library check passed\n");
    return failures == 0 ? 0 : 1;
}
