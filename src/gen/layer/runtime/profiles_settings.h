/*
 * Turns one instance's layer settings into a plain ProfileLayerSettings value that the rest of the
 * layer can pass around by pointer. InitProfilesLayerSettings first resets the structure to its
 * member initializers, then opens a setting set through the Vulkan utility library and overwrites
 * just the members whose key the set reports as present. Flag settings arrive as lists of bit
 * names, which the two name-to-bit functions map to masks, and base URLs pass through JoinUrlParts
 * to undo splitting. Defaults are written twice, as text in kProfileSettings and as initializers
 * in ProfileLayerSettings, and the two must agree. The set is destroyed at the end, so later code
 * depends on the filled structure alone.
 */
#pragma once
// Settings of the VK_LAYER_TAVRUNE_profiles layer: the table of every setting
// (its key in VkLayerSettingsCreateInfoEXT and vk_layer_settings.txt, its
// environment variable, its type and default), the structure an instance's
// settings are read into, and the reading itself. Settings are read the way
// every Vulkan layer reads them (the Vulkan utility libraries' layer settings
// library): a VkLayerSettingsCreateInfoEXT of the instance wins over the
// environment, which wins over the default; lists in the environment are
// separated by ',' (and ':' on Linux for paths).
//
// The tests generator reads this same header to know the settings' names.
#include <vulkan/layer/vk_layer_settings.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>
#include <vulkan/layer/vk_layer_settings.hpp>

// This name selects the layer's own entries when the setting set is created, and LogMessage prints
// it at the start of its lines.
static const char kLayerName[] = "VK_LAYER_TAVRUNE_profiles";

// The keys of the settings an application (and the generated layer tests)
// most often sets in VkLayerSettingsCreateInfoEXT; the table below uses them.
static const char kLayerSettingsProfileFile[] = "profile_file";
static const char kLayerSettingsProfileName[] = "profile_name";
static const char kLayerSettingsSimulateCapabilities[] = "simulate_capabilities";
static const char kLayerSettingsEmulatePortability[] = "emulate_portability";
static const char kLayerSettingsDebugReports[] = "debug_reports";
static const char kLayerSettingsDebugFailOnError[] = "debug_fail_on_error";

// Profile files are accepted when their `$schema` holds one of these followed
// by "vulkan/profiles"; the `schema_base_urls` setting replaces the list (for
// example to simulate a device description exported under another base URL).
static const char* const kSchemaBaseUrls[] = {"https://schema.tavrune.org/"};

// One bit per capability group, so a profile can be simulated in part. Names are matched as text
// by ProfileSimulateCapabilityBit, so a bit added here also needs a row there before the setting
// can select it.
enum SimulateCapabilityBits {
    SIMULATE_API_VERSION_BIT = 1 << 0,
    SIMULATE_FEATURES_BIT = 1 << 1,
    SIMULATE_PROPERTIES_BIT = 1 << 2,
    SIMULATE_EXTENSIONS_BIT = 1 << 3,
    SIMULATE_FORMATS_BIT = 1 << 4,
    SIMULATE_QUEUE_FAMILY_PROPERTIES_BIT = 1 << 5,
    SIMULATE_VIDEO_CAPABILITIES_BIT = 1 << 6,
    SIMULATE_VIDEO_FORMATS_BIT = 1 << 7,
    // Has bits 0 to 30 set, so naming it in the simulate_capabilities setting turns on all the
    // groups above at once.
    SIMULATE_MAX_ENUM = 0x7FFFFFFF
};
// A plain int, because OR-ing the unscoped enumerators gives an int and would otherwise need a
// cast back to the enumeration.
typedef int SimulateCapabilityFlags;

// These bits serve both as the level of a single message and as the mask of levels to report;
// LogMessage ANDs the two. The numeric order is not an order of severity, since notification is
// the lowest bit and debug the highest: reporting one level does not bring in another.
enum DebugActionBits {
    DEBUG_REPORT_NOTIFICATION_BIT = 1 << 0,
    DEBUG_REPORT_WARNING_BIT = 1 << 1,
    DEBUG_REPORT_ERROR_BIT = 1 << 2,
    DEBUG_REPORT_DEBUG_BIT = 1 << 3,
    DEBUG_REPORT_MAX_ENUM = 0x7FFFFFFF
};
typedef int DebugActionFlags;

// Both choices are read from text in InitProfilesLayerSettings, where a spelling that is not
// recognised ends at the same value as the default in ProfileLayerSettings.
enum DefaultFeatureValues { DEFAULT_FEATURE_VALUES_FALSE = 0, DEFAULT_FEATURE_VALUES_DEVICE };
enum UnknownFeatureValues { UNKNOWN_FEATURE_VALUES_UNSUPPORTED = 0, UNKNOWN_FEATURE_VALUES_DEVICE };

// Tells a reader of the table how default_value is to be understood: a list or a set of flags is
// several words separated by commas in one string, the other types are a single value.
enum ProfileSettingType { SETTING_BOOL, SETTING_UINT32, SETTING_STRING, SETTING_LIST, SETTING_FLAGS };

// Holds text only, so that one row shape fits settings of all types; default_value has to be
// parsed according to type.
struct ProfileSettingInfo {
    const char* key;          // name in VkLayerSettingsCreateInfoEXT and vk_layer_settings.txt
    const char* environment;  // environment variable
    ProfileSettingType type;
    const char* default_value;  // as the environment would spell it
};

// InitProfilesLayerSettings does not walk this table: it names its keys itself and takes defaults
// from the initializers of ProfileLayerSettings. A setting that is added, renamed or given another
// default therefore has to be changed here, in the structure and in the reading function together.
// For example, minVertexInputBindingStrideAlignment is "4" here and 4 in the structure.
static const ProfileSettingInfo kProfileSettings[] = {
    {kLayerSettingsProfileFile, "VK_TAVRUNE_PROFILES_PROFILE_FILE", SETTING_STRING, ""},
    {"profile_dirs", "VK_TAVRUNE_PROFILES_PROFILE_DIRS", SETTING_LIST, ""},
    {kLayerSettingsProfileName, "VK_TAVRUNE_PROFILES_PROFILE_NAME", SETTING_STRING, "${VP_DEFAULT}"},
    {"profile_validation", "VK_TAVRUNE_PROFILES_PROFILE_VALIDATION", SETTING_BOOL, "false"},
    {kLayerSettingsSimulateCapabilities, "VK_TAVRUNE_PROFILES_SIMULATE_CAPABILITIES", SETTING_FLAGS,
     "SIMULATE_API_VERSION_BIT,SIMULATE_FEATURES_BIT,SIMULATE_PROPERTIES_BIT"},
    {kLayerSettingsEmulatePortability, "VK_TAVRUNE_PROFILES_EMULATE_PORTABILITY", SETTING_BOOL, "false"},
    {"exclude_device_extensions", "VK_TAVRUNE_PROFILES_EXCLUDE_DEVICE_EXTENSIONS", SETTING_LIST, ""},
    {"exclude_formats", "VK_TAVRUNE_PROFILES_EXCLUDE_FORMATS", SETTING_LIST, ""},
    {"default_feature_values", "VK_TAVRUNE_PROFILES_DEFAULT_FEATURE_VALUES", SETTING_STRING,
     "DEFAULT_FEATURE_VALUES_DEVICE"},
    {"unknown_feature_values", "VK_TAVRUNE_PROFILES_UNKNOWN_FEATURE_VALUES", SETTING_STRING,
     "UNKNOWN_FEATURE_VALUES_UNSUPPORTED"},
    {"schema_base_urls", "VK_TAVRUNE_PROFILES_SCHEMA_BASE_URLS", SETTING_LIST, "https://schema.tavrune.org/"},
    {kLayerSettingsDebugReports, "VK_TAVRUNE_PROFILES_DEBUG_REPORTS", SETTING_FLAGS,
     "DEBUG_REPORT_WARNING_BIT,DEBUG_REPORT_ERROR_BIT"},
    {kLayerSettingsDebugFailOnError, "VK_TAVRUNE_PROFILES_DEBUG_FAIL_ON_ERROR", SETTING_BOOL, "false"},
    {"vertexAttributeAccessBeyondStride", "VK_TAVRUNE_PROFILES_VERTEXATTRIBUTEACCESSBEYONDSTRIDE",
     SETTING_BOOL, "true"},
    {"minVertexInputBindingStrideAlignment", "VK_TAVRUNE_PROFILES_MINVERTEXINPUTBINDINGSTRIDEALIGNMENT",
     SETTING_UINT32, "4"},
    {"constantAlphaColorBlendFactors", "VK_TAVRUNE_PROFILES_CONSTANTALPHACOLORBLENDFACTORS", SETTING_BOOL,
     "true"},
    {"events", "VK_TAVRUNE_PROFILES_EVENTS", SETTING_BOOL, "true"},
    {"imageViewFormatReinterpretation", "VK_TAVRUNE_PROFILES_IMAGEVIEWFORMATREINTERPRETATION", SETTING_BOOL,
     "true"},
    {"imageViewFormatSwizzle", "VK_TAVRUNE_PROFILES_IMAGEVIEWFORMATSWIZZLE", SETTING_BOOL, "true"},
    {"imageView2DOn3DImage", "VK_TAVRUNE_PROFILES_IMAGEVIEW2DON3DIMAGE", SETTING_BOOL, "true"},
    {"multisampleArrayImage", "VK_TAVRUNE_PROFILES_MULTISAMPLEARRAYIMAGE", SETTING_BOOL, "true"},
    {"mutableComparisonSamplers", "VK_TAVRUNE_PROFILES_MUTABLECOMPARISONSAMPLERS", SETTING_BOOL, "true"},
    {"pointPolygons", "VK_TAVRUNE_PROFILES_POINTPOLYGONS", SETTING_BOOL, "true"},
    {"samplerMipLodBias", "VK_TAVRUNE_PROFILES_SAMPLERMIPLODBIAS", SETTING_BOOL, "true"},
    {"separateStencilMaskRef", "VK_TAVRUNE_PROFILES_SEPARATESTENCILMASKREF", SETTING_BOOL, "true"},
    {"shaderSampleRateInterpolationFunctions", "VK_TAVRUNE_PROFILES_SHADERSAMPLERATEINTERPOLATIONFUNCTIONS",
     SETTING_BOOL, "true"},
    {"tessellationIsolines", "VK_TAVRUNE_PROFILES_TESSELLATIONISOLINES", SETTING_BOOL, "true"},
    {"tessellationPointMode", "VK_TAVRUNE_PROFILES_TESSELLATIONPOINTMODE", SETTING_BOOL, "true"},
    {"triangleFans", "VK_TAVRUNE_PROFILES_TRIANGLEFANS", SETTING_BOOL, "true"},
};

// The initializers below are the defaults in effect: a default-constructed object is what an
// instance gets when no setting is present or when the setting set cannot be created. The strings
// and vectors own their contents, so a copy does not depend on the setting set they were read
// from.
struct ProfileLayerSettings {
    struct Simulate {
        std::string profile_file;
        std::vector<std::string> profile_dirs;
        std::string profile_name = "${VP_DEFAULT}";
        bool profile_validation = false;
        // The default mask is 1 | 2 | 4 = 7, so extensions, formats, queue families and video are
        // left out until the setting names them.
        SimulateCapabilityFlags capabilities =
            SIMULATE_API_VERSION_BIT | SIMULATE_FEATURES_BIT | SIMULATE_PROPERTIES_BIT;
        bool emulate_portability = false;
        std::vector<std::string> exclude_device_extensions;
        std::vector<std::string> exclude_formats;
        DefaultFeatureValues default_feature_values = DEFAULT_FEATURE_VALUES_DEVICE;
        UnknownFeatureValues unknown_feature_values = UNKNOWN_FEATURE_VALUES_UNSUPPORTED;
        // Copied from the built-in array, so a setting can replace the list for one instance
        // without touching the shared constant.
        std::vector<std::string> schema_base_urls{std::begin(kSchemaBaseUrls), std::end(kSchemaBaseUrls)};
    } simulate;
    struct Log {
        // Warnings and errors, 2 | 4 = 6. LogMessage repeats this mask for calls without settings,
        // so the two should change together.
        DebugActionFlags debug_reports = DEBUG_REPORT_WARNING_BIT | DEBUG_REPORT_ERROR_BIT;
        bool debug_fail_on_error = false;
    } log;
    // Member names match their setting keys letter for letter, which keeps the long run of reads
    // in InitProfilesLayerSettings easy to check against this list.
    struct Portability {
        bool vertexAttributeAccessBeyondStride = true;
        uint32_t minVertexInputBindingStrideAlignment = 4;
        bool constantAlphaColorBlendFactors = true;
        bool events = true;
        bool imageViewFormatReinterpretation = true;
        bool imageViewFormatSwizzle = true;
        bool imageView2DOn3DImage = true;
        bool multisampleArrayImage = true;
        bool mutableComparisonSamplers = true;
        bool pointPolygons = true;
        bool samplerMipLodBias = true;
        bool separateStencilMaskRef = true;
        bool shaderSampleRateInterpolationFunctions = true;
        bool tessellationIsolines = true;
        bool tessellationPointMode = true;
        bool triangleFans = true;
    } portability;
};

// Maps one word of the simulate_capabilities setting to its bit by an exact, case-sensitive
// comparison over a small table.
inline SimulateCapabilityFlags ProfileSimulateCapabilityBit(const std::string& name) {
    static const struct {
        const char* name;
        SimulateCapabilityFlags bit;
    } kBits[] = {{"SIMULATE_API_VERSION_BIT", SIMULATE_API_VERSION_BIT},
                 {"SIMULATE_FEATURES_BIT", SIMULATE_FEATURES_BIT},
                 {"SIMULATE_PROPERTIES_BIT", SIMULATE_PROPERTIES_BIT},
                 {"SIMULATE_EXTENSIONS_BIT", SIMULATE_EXTENSIONS_BIT},
                 {"SIMULATE_FORMATS_BIT", SIMULATE_FORMATS_BIT},
                 {"SIMULATE_QUEUE_FAMILY_PROPERTIES_BIT", SIMULATE_QUEUE_FAMILY_PROPERTIES_BIT},
                 {"SIMULATE_VIDEO_CAPABILITIES_BIT", SIMULATE_VIDEO_CAPABILITIES_BIT},
                 {"SIMULATE_VIDEO_FORMATS_BIT", SIMULATE_VIDEO_FORMATS_BIT},
                 {"SIMULATE_MAX_ENUM", SIMULATE_MAX_ENUM}};
    for (const auto& b : kBits)
        if (name == b.name) return b.bit;
    // Zero is neutral when OR-ed into a mask, so an unknown word is dropped without disturbing the
    // bits of its neighbours.
    return 0;
}

// Works as ProfileSimulateCapabilityBit does, for the words of debug_reports. There is no row for
// DEBUG_REPORT_MAX_ENUM, so that word gives 0 and the levels wanted have to be listed one by one.
inline DebugActionFlags ProfileDebugActionBit(const std::string& name) {
    static const struct {
        const char* name;
        DebugActionFlags bit;
    } kBits[] = {{"DEBUG_REPORT_NOTIFICATION_BIT", DEBUG_REPORT_NOTIFICATION_BIT},
                 {"DEBUG_REPORT_WARNING_BIT", DEBUG_REPORT_WARNING_BIT},
                 {"DEBUG_REPORT_ERROR_BIT", DEBUG_REPORT_ERROR_BIT},
                 {"DEBUG_REPORT_DEBUG_BIT", DEBUG_REPORT_DEBUG_BIT}};
    for (const auto& b : kBits)
        if (name == b.name) return b.bit;
    return 0;
}

// Lists from the environment are also split at ':' on Linux, which cuts
// "https://host/" in two: a scheme is joined again with the part after it.
inline std::vector<std::string> JoinUrlParts(const std::vector<std::string>& parts) {
    std::vector<std::string> urls;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // A scheme is joined only when the next part begins with "//"; rfind with position 0 tests
        // just the start of the string. The size check comes first so that a scheme in last place
        // does not read past the end. The parts "https", "//host/" and "abc" become two entries,
        // the joined URL and "abc", while a URL that arrives whole takes the other branch
        // unchanged.
        if ((part == "http" || part == "https" || part == "file") && i + 1 < parts.size() &&
            parts[i + 1].rfind("//", 0) == 0) {
            urls.push_back(part + ":" + parts[i + 1]);
            // Skips the part just consumed; otherwise "//host/" would be added again as an entry
            // of its own.
            ++i;
        } else if (!part.empty()) {
            // Empty parts are dropped, so a doubled or trailing separator adds no entry.
            urls.push_back(part);
        }
    }
    return urls;
}

// Reads the settings of one instance: its VkLayerSettingsCreateInfoEXT
// first, then the environment, then the defaults above. A setting that is
// not set keeps its default.
inline void InitProfilesLayerSettings(const VkInstanceCreateInfo* pCreateInfo,
                                      const VkAllocationCallbacks* pAllocator,
                                      ProfileLayerSettings* settings) {
    *settings = ProfileLayerSettings();
    VkuLayerSettingSet set = VK_NULL_HANDLE;
    // A null pCreateInfo is allowed and means that the application supplies no settings structure.
    // If creation fails, the function returns with the defaults assigned above and nothing to
    // destroy.
    if (vkuCreateLayerSettingSet(kLayerName,
                                 pCreateInfo ? vkuFindLayerSettingsCreateInfo(pCreateInfo) : nullptr,
                                 pAllocator, nullptr, &set) != VK_SUCCESS)
        return;
    // These helpers test for the key before reading, so an absent setting leaves the default in
    // its output untouched.
    auto text = [&](const char* key, std::string& out) {
        if (vkuHasLayerSetting(set, key)) vkuGetLayerSettingValue(set, key, out);
    };
    auto list = [&](const char* key, std::vector<std::string>& out) {
        if (vkuHasLayerSetting(set, key)) {
            // A list that is present replaces the default rather than extending it.
            out.clear();
            vkuGetLayerSettingValues(set, key, out);
        }
    };
    auto flag = [&](const char* key, bool& out) {
        if (vkuHasLayerSetting(set, key)) vkuGetLayerSettingValue(set, key, out);
    };
    // Reports whether the key was present, because the caller must clear its mask only in that
    // case; clearing it regardless would lose the default.
    auto words = [&](const char* key, std::vector<std::string>& out) {
        if (!vkuHasLayerSetting(set, key)) return false;
        vkuGetLayerSettingValues(set, key, out);
        return true;
    };
    ProfileLayerSettings::Simulate& s = settings->simulate;
    text("profile_file", s.profile_file);
    list("profile_dirs", s.profile_dirs);
    text("profile_name", s.profile_name);
    flag("profile_validation", s.profile_validation);
    std::vector<std::string> values;
    if (words("simulate_capabilities", values)) {
        // The words replace the default mask instead of adding to it. SIMULATE_FEATURES_BIT with
        // SIMULATE_FORMATS_BIT gives 2 | 16 = 18, and the API version and properties bits of the
        // default are gone. If none of the words is known, the mask stays 0.
        s.capabilities = 0;
        for (const std::string& v : values) s.capabilities |= ProfileSimulateCapabilityBit(v);
    }
    flag("emulate_portability", s.emulate_portability);
    list("exclude_device_extensions", s.exclude_device_extensions);
    list("exclude_formats", s.exclude_formats);
    // Read apart from the other lists because the parts must pass through JoinUrlParts before they
    // are stored.
    if (vkuHasLayerSetting(set, "schema_base_urls")) {
        std::vector<std::string> parts;
        vkuGetLayerSettingValues(set, "schema_base_urls", parts);
        s.schema_base_urls = JoinUrlParts(parts);
    }
    std::string choice;
    if (vkuHasLayerSetting(set, "default_feature_values")) {
        vkuGetLayerSettingValue(set, "default_feature_values", choice);
        // Only the exact word for FALSE changes the outcome; any other text selects the device's
        // values, which is also the default.
        s.default_feature_values = choice == "DEFAULT_FEATURE_VALUES_FALSE" ? DEFAULT_FEATURE_VALUES_FALSE
                                                                            : DEFAULT_FEATURE_VALUES_DEVICE;
    }
    if (vkuHasLayerSetting(set, "unknown_feature_values")) {
        vkuGetLayerSettingValue(set, "unknown_feature_values", choice);
        // The same pattern the other way round: only the exact word for DEVICE leaves the default
        // of unsupported.
        s.unknown_feature_values = choice == "UNKNOWN_FEATURE_VALUES_DEVICE"
                                       ? UNKNOWN_FEATURE_VALUES_DEVICE
                                       : UNKNOWN_FEATURE_VALUES_UNSUPPORTED;
    }
    // The vector is shared with simulate_capabilities, so it is emptied to keep those words out of
    // the debug mask.
    values.clear();
    if (words("debug_reports", values)) {
        settings->log.debug_reports = 0;
        for (const std::string& v : values) settings->log.debug_reports |= ProfileDebugActionBit(v);
    }
    flag("debug_fail_on_error", settings->log.debug_fail_on_error);
    ProfileLayerSettings::Portability& p = settings->portability;
    flag("vertexAttributeAccessBeyondStride", p.vertexAttributeAccessBeyondStride);
    // The one integer setting, read directly because the helpers above cover strings, lists and
    // booleans.
    if (vkuHasLayerSetting(set, "minVertexInputBindingStrideAlignment"))
        vkuGetLayerSettingValue(set, "minVertexInputBindingStrideAlignment",
                                p.minVertexInputBindingStrideAlignment);
    flag("constantAlphaColorBlendFactors", p.constantAlphaColorBlendFactors);
    flag("events", p.events);
    flag("imageViewFormatReinterpretation", p.imageViewFormatReinterpretation);
    flag("imageViewFormatSwizzle", p.imageViewFormatSwizzle);
    flag("imageView2DOn3DImage", p.imageView2DOn3DImage);
    flag("multisampleArrayImage", p.multisampleArrayImage);
    flag("mutableComparisonSamplers", p.mutableComparisonSamplers);
    flag("pointPolygons", p.pointPolygons);
    flag("samplerMipLodBias", p.samplerMipLodBias);
    flag("separateStencilMaskRef", p.separateStencilMaskRef);
    flag("shaderSampleRateInterpolationFunctions", p.shaderSampleRateInterpolationFunctions);
    flag("tessellationIsolines", p.tessellationIsolines);
    flag("tessellationPointMode", p.tessellationPointMode);
    flag("triangleFans", p.triangleFans);
    // Must come after the last read and use the allocator given at creation, as Vulkan requires
    // matching allocation callbacks.
    vkuDestroyLayerSettingSet(set, pAllocator);
}
