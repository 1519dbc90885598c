/*
 * Supplies the shared groundwork for comparing a profile with a device: writing messages, querying
 * the device's lists and testing whether what it offers covers what is asked. Messages are
 * filtered by the settings' level mask, formatted into a string and then written to stderr under
 * one process-wide mutex. The enumeration helpers fill vectors through the instance dispatch
 * table, and the match functions compare the resulting structures without changing them. The
 * format checks combine both halves, testing a feature mask and logging a warning that names what
 * is required and what is there.
 */
#pragma once
// Small utilities of the VK_LAYER_TAVRUNE_profiles layer: logging (behind
// its own lock, so lines of several threads never mix), text helpers,
// two-call enumeration, and the queue-family and format helpers.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "profiles.h"
#include "profiles_settings.h"

#if defined(__GNUC__)
// Lets the compiler check arguments against the format string. Positions count from 1, so
// LogMessage, whose message is its third parameter, uses 3 and 4.
#define PROFILES_PRINTF(fmt_index, args_index) __attribute__((format(printf, fmt_index, args_index)))
#else
#define PROFILES_PRINTF(fmt_index, args_index)
#endif

// Formats in two passes: the first measures the text, the second writes it into a string of
// exactly that size.
inline std::string vformat(const char* message, va_list args) {
    va_list copy;
    // Measuring consumes a va_list, so it works on a copy and leaves args intact for the second
    // pass.
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, message, copy);
    va_end(copy);
    // Covers both a formatting error, which is negative, and an empty result.
    if (size <= 0) return std::string();
    // One extra character makes room for the terminating null that vsnprintf writes; the resize
    // below removes it again. For "abc" the size is 3, the buffer 4 and the returned length 3.
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), message, args);
    text.resize(static_cast<size_t>(size));
    return text;
}

// Declared separately because GCC does not accept the attribute in this position on a function
// definition.
inline std::string format(const char* message, ...) PROFILES_PRINTF(1, 2);
inline std::string format(const char* message, ...) {
    va_list args;
    va_start(args, message);
    std::string text = vformat(message, args);
    va_end(args);
    return text;
}

// A static inside an inline function is a single object across all source files that include this
// header, and it is created on first use. The mutex is not recursive: code that holds it must not
// call LogMessage or LogFlush.
inline std::mutex& ProfilesLogLock() {
    static std::mutex lock;
    return lock;
}

// Picks one name even when several bits are set, the most severe first: warning with error, 2 | 4
// = 6, prints as ERROR.
inline const char* ProfilesLogLevelName(DebugActionFlags level) {
    if (level & DEBUG_REPORT_ERROR_BIT) return "ERROR";
    if (level & DEBUG_REPORT_WARNING_BIT) return "WARNING";
    if (level & DEBUG_REPORT_NOTIFICATION_BIT) return "NOTIFICATION";
    return "DEBUG";
}

// Writes one message when the settings report its level. Messages carry
// their own line breaks; each is prefixed with the layer name and level.
inline void LogMessage(const ProfileLayerSettings* settings, DebugActionFlags level, const char* message, ...)
    PROFILES_PRINTF(3, 4);
inline void LogMessage(const ProfileLayerSettings* settings, DebugActionFlags level, const char* message,
                       ...) {
    // Messages can be logged before any settings exist; a null pointer then falls back to warnings
    // and errors.
    DebugActionFlags reports =
        settings ? settings->log.debug_reports : (DEBUG_REPORT_WARNING_BIT | DEBUG_REPORT_ERROR_BIT);
    // Tested before formatting, so a message that is not reported costs little. A level with
    // several bits passes when at least one of them is reported.
    if (!(reports & level)) return;
    va_list args;
    va_start(args, message);
    std::string text = vformat(message, args);
    va_end(args);
    // Taken only after the text is complete, so other threads wait for the write and not for the
    // formatting.
    std::lock_guard<std::mutex> lock(ProfilesLogLock());
    std::fprintf(stderr, "%s %s: %s", kLayerName, ProfilesLogLevelName(level), text.c_str());
}

inline void LogFlush(const ProfileLayerSettings*) {
    std::lock_guard<std::mutex> lock(ProfilesLogLock());
    std::fflush(stderr);
}

// The variant field of a Vulkan version is not part of the text.
inline std::string StringAPIVersion(uint32_t version) {
    return format("%u.%u.%u", VK_API_VERSION_MAJOR(version), VK_API_VERSION_MINOR(version),
                  VK_API_VERSION_PATCH(version));
}

inline bool EndsWith(const std::string& text, const std::string& end) {
    // The size test must come first: the subtraction is unsigned and would wrap for a shorter
    // text, and compare would then throw. An empty ending matches any text.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// True when all wanted bits are present, not just some: have 5 and want 4 passes, have 5 and want
// 6 does not. Wanting 0 passes for any value. Both arguments must have the same type, which stops
// 32-bit and 64-bit masks from being mixed unnoticed.
template <typename T>
inline bool HasFlags(T have, T want) {
    return (have & want) == want;
}

// A format counts as supported as soon as one of its three feature masks has a bit set.
inline bool IsFormatSupported(const VkFormatProperties& props) {
    return props.linearTilingFeatures != 0 || props.optimalTilingFeatures != 0 || props.bufferFeatures != 0;
}

// The names of 32-bit format feature flags. Bit 31 has no name among them:
// it is VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT, merged in from
// VkFormatProperties3, and giving it to the 32-bit string function converts
// it to an enumeration that cannot hold it (undefined behaviour, and an
// "Unhandled" name at best). It is named by its 64-bit name instead.
inline std::string FormatFeatureFlagsText(VkFormatFeatureFlags flags) {
    constexpr VkFormatFeatureFlags kHighBit = 0x80000000u;
    const VkFormatFeatureFlags low = flags & ~kHighBit;
    // The 32-bit function is also called when flags is 0, so that case gets that function's text.
    // Only bit 31 standing alone starts from an empty string, which avoids a stray separator:
    // 0x80000000 gives one name, 0x80000001 gives two joined by "|".
    std::string text = low || !(flags & kHighBit) ? string_VkFormatFeatureFlags(low) : std::string();
    if (flags & kHighBit) {
        if (!text.empty()) text += "|";
        text += string_VkFormatFeatureFlags2(static_cast<VkFormatFeatureFlags2>(kHighBit));
    }
    return text;
}

// Profile format features the device lacks are reported; true when none.
inline bool WarnMissingFormatFeatures(const ProfileLayerSettings* settings, const char* device_name,
                                      const std::string& format_name, const std::string& features_name,
                                      VkFormatFeatureFlags profile_features,
                                      VkFormatFeatureFlags device_features) {
    // A profile that asks for no features passes here whatever the device reports.
    if (HasFlags(device_features, profile_features)) return true;
    LogMessage(settings, DEBUG_REPORT_WARNING_BIT,
               "For %s `%s`,\nthe Profile requires:\n\t\"%s\"\nbut the Device (%s) %s.\nThe "
               "`%s` can't be simulated on this Device.\n",
               format_name.c_str(), features_name.c_str(), FormatFeatureFlagsText(profile_features).c_str(),
               device_name,
               device_features
                   ? ("only supports:\n\t\"" + FormatFeatureFlagsText(device_features) + "\"").c_str()
                   : "does not support it",
               format_name.c_str());
    return false;
}

// The 64-bit counterpart of WarnMissingFormatFeatures. Bit 31 needs no special treatment here, as
// the 64-bit string function has a name for it.
inline bool WarnMissingFormatFeatures2(const ProfileLayerSettings* settings, const char* device_name,
                                       const std::string& format_name, const std::string& features_name,
                                       VkFormatFeatureFlags2 profile_features,
                                       VkFormatFeatureFlags2 device_features) {
    if (HasFlags(device_features, profile_features)) return true;
    LogMessage(settings, DEBUG_REPORT_WARNING_BIT,
               "For %s `%s`,\nthe Profile requires:\n\t\"%s\"\nbut the Device (%s) %s.\nThe "
               "`%s` can't be simulated on this Device.\n",
               format_name.c_str(), features_name.c_str(),
               string_VkFormatFeatureFlags2(profile_features).c_str(), device_name,
               device_features
                   ? ("only supports:\n\t\"" + string_VkFormatFeatureFlags2(device_features) + "\"").c_str()
                   : "does not support it",
               format_name.c_str());
    return false;
}

// Two-call enumeration: the count, then the items.
template <typename T, typename F>
inline VkResult EnumerateAll(std::vector<T>& items, F&& call) {
    uint32_t count = 0;
    VkResult result;
    // The list can grow between the two calls. The second call then returns VK_INCOMPLETE and the
    // loop starts over with a fresh count.
    do {
        result = call(&count, nullptr);
        if (result != VK_SUCCESS) return result;
        items.resize(count);
        result = call(&count, items.data());
    } while (result == VK_INCOMPLETE);
    // Drops surplus elements when the second call wrote fewer than were counted. An error from
    // that call also comes through here, so the result has to be checked before items is used.
    items.resize(count);
    return result;
}

// This Vulkan query returns nothing, so there is no incomplete state to retry and the result is a
// constant VK_SUCCESS, which gives it the same form as EnumerateExtensions.
inline VkResult EnumerateProperties(const VkuInstanceDispatchTable* dt, VkPhysicalDevice physical_device,
                                    std::vector<VkQueueFamilyProperties>& items) {
    uint32_t count = 0;
    dt->GetPhysicalDeviceQueueFamilyProperties(physical_device, &count, nullptr);
    items.resize(count);
    dt->GetPhysicalDeviceQueueFamilyProperties(physical_device, &count, items.data());
    items.resize(count);
    return VK_SUCCESS;
}

inline VkResult EnumerateExtensions(const VkuInstanceDispatchTable* dt, VkPhysicalDevice physical_device,
                                    std::vector<VkExtensionProperties>& items) {
    // The null layer name asks for the device's own extensions rather than those of a named layer.
    return EnumerateAll(items, [&](uint32_t* count, VkExtensionProperties* props) {
        return dt->EnumerateDeviceExtensionProperties(physical_device, nullptr, count, props);
    });
}

typedef std::unordered_map<std::string, VkExtensionProperties> MapOfVkExtensionProperties;
typedef std::unordered_map<uint32_t /*VkFormat*/, VkFormatProperties> MapOfVkFormatProperties;
typedef std::unordered_map<uint32_t /*VkFormat*/, VkFormatProperties3KHR> MapOfVkFormatProperties3;
typedef std::vector<VkExtensionProperties> ArrayOfVkExtensionProperties;

// One queue family: the base properties and every structure that can extend
// VkQueueFamilyProperties2.
struct QueueFamilyProperties {
    // The members start with their structure type set and no chain. Whoever links them through
    // pNext must do so after the object has reached its final place, since a copy would keep
    // pointers into the original.
    VkQueueFamilyProperties2 properties_2{VK_STRUCTURE_TYPE_QUEUE_FAMILY_PROPERTIES_2, nullptr, {}};
    VkQueueFamilyOwnershipTransferPropertiesKHR ownership_transfer_properties_{
        VK_STRUCTURE_TYPE_QUEUE_FAMILY_OWNERSHIP_TRANSFER_PROPERTIES_KHR, nullptr, 0};
    VkQueueFamilyOptimalImageTransferGranularityPropertiesKHR optimal_image_transfer_granularity_properties_{
        VK_STRUCTURE_TYPE_QUEUE_FAMILY_OPTIMAL_IMAGE_TRANSFER_GRANULARITY_PROPERTIES_KHR, nullptr, {}};
    VkQueueFamilyGlobalPriorityProperties global_priority_properties_{
        VK_STRUCTURE_TYPE_QUEUE_FAMILY_GLOBAL_PRIORITY_PROPERTIES, nullptr, 0, {}};
    VkQueueFamilyCheckpointPropertiesNV checkpoint_properties_{
        VK_STRUCTURE_TYPE_QUEUE_FAMILY_CHECKPOINT_PROPERTIES_NV, nullptr, 0};
    VkQueueFamilyCheckpointProperties2NV checkpoint_properties_2_{
        VK_STRUCTURE_TYPE_QUEUE_FAMILY_CHECKPOINT_PROPERTIES_2_NV, nullptr, 0};
    VkQueueFamilyVideoPropertiesKHR video_properties_{VK_STRUCTURE_TYPE_QUEUE_FAMILY_VIDEO_PROPERTIES_KHR,
                                                      nullptr, 0};
    VkQueueFamilyQueryResultStatusPropertiesKHR query_result_status_properties_{
        VK_STRUCTURE_TYPE_QUEUE_FAMILY_QUERY_RESULT_STATUS_PROPERTIES_KHR, nullptr, VK_FALSE};
};
// Growing the vector can move its elements, so pNext chains between their members should be set up
// after the last resize.
typedef std::vector<QueueFamilyProperties> ArrayOfVkQueueFamilyProperties;

// Whether a device queue family gives at least what a profile family asks.
inline bool QueueFamilyMatch(const VkQueueFamilyProperties& device, const VkQueueFamilyProperties& profile) {
    // The device family may offer more queue types than asked, but must have all those the profile
    // names.
    if (!HasFlags(device.queueFlags, profile.queueFlags)) return false;
    if (device.queueCount < profile.queueCount) return false;
    if (device.timestampValidBits < profile.timestampValidBits) return false;
    // A larger granularity is a weaker promise; zero means "whole image only".
    auto finer = [](uint32_t dev, uint32_t prof) { return prof == 0 || (dev != 0 && dev <= prof); };
    return finer(device.minImageTransferGranularity.width, profile.minImageTransferGranularity.width) &&
           finer(device.minImageTransferGranularity.height, profile.minImageTransferGranularity.height) &&
           finer(device.minImageTransferGranularity.depth, profile.minImageTransferGranularity.depth);
}

// Every global priority the profile lists is one the device family offers.
inline bool GlobalPriorityMatch(const VkQueueFamilyGlobalPriorityProperties& device,
                                const VkQueueFamilyGlobalPriorityProperties& profile) {
    // Both counts are capped at the fixed length of the priorities arrays, so a larger count, for
    // instance one from a profile, cannot lead the loops past the end.
    uint32_t device_count = std::min<uint32_t>(device.priorityCount, VK_MAX_GLOBAL_PRIORITY_SIZE);
    uint32_t profile_count = std::min<uint32_t>(profile.priorityCount, VK_MAX_GLOBAL_PRIORITY_SIZE);
    // Order and extra device entries do not matter: a profile listing 256 and 128 matches a device
    // with 128, 256 and 512. An empty profile list matches any device.
    for (uint32_t i = 0; i < profile_count; ++i) {
        bool found = false;
        for (uint32_t j = 0; j < device_count && !found; ++j)
            found = device.priorities[j] == profile.priorities[i];
        if (!found) return false;
    }
    return true;
}
