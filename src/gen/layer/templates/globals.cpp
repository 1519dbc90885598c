// Global constants

const uint32_t kVersionProfilesMajor = 1;
const uint32_t kVersionProfilesMinor = 3;
const uint32_t kVersionProfilesPatch = 0;
// Packs the three numbers into one integer: 1.3.0 becomes (1 << 22) | (3 << 12) | 0 = 4206592.
const uint32_t kVersionProfilesImplementation =
    VK_MAKE_VERSION(kVersionProfilesMajor, kVersionProfilesMinor, kVersionProfilesPatch);

[[maybe_unused]] static const char *SCHEMA_URI_BASE = "https://schema.tavrune.org/vulkan/profiles-";

// The final Vulkan 1.0 specification version.
static const VkLayerProperties kLayerProperties[] = {
    {"VK_LAYER_TAVRUNE_profiles", VK_MAKE_VERSION(1, 0, 68), kVersionProfilesImplementation, "Tavrune Profiles layer"}};
// Derived from the array, so it follows when entries are added; now 1.
static const uint32_t kLayerPropertiesCount = static_cast<uint32_t>(sizeof(kLayerProperties) / sizeof(kLayerProperties[0]));

// Kept in step with its count below, which is computed from the array size.
[[maybe_unused]] static const VkExtensionProperties kInstanceExtensionProperties[] = {
    {VK_EXT_LAYER_SETTINGS_EXTENSION_NAME, VK_EXT_LAYER_SETTINGS_SPEC_VERSION}};
[[maybe_unused]] static const uint32_t kInstanceExtensionPropertiesCount =
    static_cast<uint32_t>(sizeof(kInstanceExtensionProperties) / sizeof(kInstanceExtensionProperties[0]));

// The portability subset's macros are in the beta headers only.
[[maybe_unused]] static const VkExtensionProperties kDeviceExtensionProperties[] = {
    {VK_EXT_TOOLING_INFO_EXTENSION_NAME, VK_EXT_TOOLING_INFO_SPEC_VERSION}, {"VK_KHR_portability_subset", 1}};
// Two entries at present: tooling info and the portability subset.
[[maybe_unused]] static const uint32_t kDeviceExtensionPropertiesCount =
    static_cast<uint32_t>(sizeof(kDeviceExtensionProperties) / sizeof(kDeviceExtensionProperties[0]));

// Global variables

static uint32_t requested_version = 0;
// These five flags are single values for the process, not one set for each device or instance.
[[maybe_unused]] static bool device_has_astc_hdr = false;
[[maybe_unused]] static bool device_has_astc = false;
[[maybe_unused]] static bool device_has_etc2 = false;
[[maybe_unused]] static bool device_has_bc = false;
[[maybe_unused]] static bool device_has_pvrtc = false;
// Recursive, so a thread that already holds it can enter the layer again without deadlocking.
// CreateInstance and DestroyInstance hold it for their whole run, including the calls to the next
// layer.
static std::recursive_mutex global_lock;  // Enforce thread-safety for this layer.

