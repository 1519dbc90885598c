// ===== generate_helpers
SimulateCapabilityFlags GetSimulateCapabilityFlags(const std::vector<std::string> &values) {
    // Names are matched exactly and or-ed together, so order and repeats make no difference. A
    // name outside the chain adds nothing and raises no message, and an empty list gives 0.
    SimulateCapabilityFlags result = 0;
    for (std::size_t i = 0, n = values.size(); i < n; ++i) {
        if (values[i] == "SIMULATE_API_VERSION_BIT") {
            result |= SIMULATE_API_VERSION_BIT;
        } else if (values[i] == "SIMULATE_FEATURES_BIT") {
            result |= SIMULATE_FEATURES_BIT;
        } else if (values[i] == "SIMULATE_PROPERTIES_BIT") {
            result |= SIMULATE_PROPERTIES_BIT;
        } else if (values[i] == "SIMULATE_EXTENSIONS_BIT") {
            result |= SIMULATE_EXTENSIONS_BIT;
        } else if (values[i] == "SIMULATE_FORMATS_BIT") {
            result |= SIMULATE_FORMATS_BIT;
        } else if (values[i] == "SIMULATE_QUEUE_FAMILY_PROPERTIES_BIT") {
            result |= SIMULATE_QUEUE_FAMILY_PROPERTIES_BIT;
        } else if (values[i] == "SIMULATE_VIDEO_CAPABILITIES_BIT") {
            result |= SIMULATE_VIDEO_CAPABILITIES_BIT;
        } else if (values[i] == "SIMULATE_VIDEO_FORMATS_BIT") {
            result |= SIMULATE_VIDEO_FORMATS_BIT;
        } else if (values[i] == "SIMULATE_MAX_ENUM") {
            result |= SIMULATE_MAX_ENUM;
        }
    }
    return result;
}

// Walks the flags in a fixed order and appends each set one with a trailing separator. Features
// together with formats give "SIMULATE_FEATURES_BIT, SIMULATE_FORMATS_BIT". No set flag gives an
// empty string, and a bit without a test here does not show.
std::string GetSimulateCapabilitiesLog(SimulateCapabilityFlags flags) {
    std::string result = {};

    if (flags & SIMULATE_API_VERSION_BIT) {
        result += "SIMULATE_API_VERSION_BIT, ";
    }
    if (flags & SIMULATE_FEATURES_BIT) {
        result += "SIMULATE_FEATURES_BIT, ";
    }
    if (flags & SIMULATE_PROPERTIES_BIT) {
        result += "SIMULATE_PROPERTIES_BIT, ";
    }
    if (flags & SIMULATE_EXTENSIONS_BIT) {
        result += "SIMULATE_EXTENSIONS_BIT, ";
    }
    if (flags & SIMULATE_FORMATS_BIT) {
        result += "SIMULATE_FORMATS_BIT, ";
    }
    if (flags & SIMULATE_QUEUE_FAMILY_PROPERTIES_BIT) {
        result += "SIMULATE_QUEUE_FAMILY_PROPERTIES_BIT, ";
    }
    if (flags & SIMULATE_VIDEO_CAPABILITIES_BIT) {
        result += "SIMULATE_VIDEO_CAPABILITIES_BIT, ";
    }
    if (flags & SIMULATE_VIDEO_FORMATS_BIT) {
        result += "SIMULATE_VIDEO_FORMATS_BIT, ";
    }

    // The emptiness check is needed because size() is unsigned: subtracting 2 from 0 would wrap to
    // a huge length and resize would throw.
    if (!result.empty()) result.resize(result.size() - 2);  // the last ", "
    return result;
}

// Same scheme as GetSimulateCapabilitiesLog, for the message severities. The order of the text
// follows the tests below, not the order in which the flags were set.
std::string GetDebugReportsLog(DebugActionFlags flags) {
    std::string result = {};

    if (flags & DEBUG_REPORT_NOTIFICATION_BIT) {
        result += "DEBUG_REPORT_NOTIFICATION_BIT, ";
    }
    if (flags & DEBUG_REPORT_WARNING_BIT) {
        result += "DEBUG_REPORT_WARNING_BIT, ";
    }
    if (flags & DEBUG_REPORT_ERROR_BIT) {
        result += "DEBUG_REPORT_ERROR_BIT, ";
    }
    if (flags & DEBUG_REPORT_DEBUG_BIT) {
        result += "DEBUG_REPORT_DEBUG_BIT, ";
    }

    if (!result.empty()) result.resize(result.size() - 2);  // the last ", "
    return result;
}

// Covers the two queue bits that this registry defines; other bits in the mask are left out of the
// text, so a mask made of those alone gives an empty string.
std::string GetQueueFlagsToString(VkQueueFlags flags) {
    std::string result = {};

    if (flags & VK_QUEUE_GRAPHICS_BIT) {
        result += "VK_QUEUE_GRAPHICS_BIT, ";
    }
    if (flags & VK_QUEUE_COMPUTE_BIT) {
        result += "VK_QUEUE_COMPUTE_BIT, ";
    }

    if (!result.empty()) result.resize(result.size() - 2);  // the last ", "
    return result;
}

// A format outside the list gets the same text as VK_FORMAT_UNDEFINED, so a caller can't tell the
// two apart from the result.
std::string vkFormatToString(VkFormat fmt) {
    switch (fmt) {
        case VK_FORMAT_UNDEFINED:
            return "VK_FORMAT_UNDEFINED";
        case VK_FORMAT_BC1_RGB_UNORM_BLOCK:
            return "VK_FORMAT_BC1_RGB_UNORM_BLOCK";
        default:
            return "VK_FORMAT_UNDEFINED";
    }
}

[[maybe_unused]] static VkFormat StringToFormat(const std::string &input_value) {
    // A function-local static: the map is built on the first call and reused by later ones.
    static const std::unordered_map<std::string, VkFormat> map = {
        {"VK_FORMAT_UNDEFINED", VK_FORMAT_UNDEFINED},
        {"VK_FORMAT_BC1_RGB_UNORM_BLOCK", VK_FORMAT_BC1_RGB_UNORM_BLOCK},
    };
    const auto it = map.find(input_value);
    if (it != map.end()) {
        return it->second;
    }
    // An unknown name and the literal name of the undefined format give the same value, which
    // mirrors vkFormatToString.
    return VK_FORMAT_UNDEFINED;
}

[[maybe_unused]] static VkImageLayout StringToImageLayout(const std::string &input_value) {
    static const std::unordered_map<std::string, VkImageLayout> map = {
        {"VK_IMAGE_LAYOUT_UNDEFINED", VK_IMAGE_LAYOUT_UNDEFINED},
    };
    const auto it = map.find(input_value);
    if (it != map.end()) {
        return it->second;
    }
    // As with formats, the fallback for an unknown name is itself a legal value, so failure is not
    // visible to the caller.
    return VK_IMAGE_LAYOUT_UNDEFINED;
}

// The value of a value name of the enumerations and flag bits that profiles
// write by name; `found` (when given) tells whether the name is known.
[[maybe_unused]] static uint64_t VkStringToUint64(const std::string &input_value, bool *found = nullptr) {
    // One table for several enumerations, which works because Vulkan value names are unique across
    // them. The casts bring the different enum types to one 64-bit type that also has room for
    // 64-bit flags.
    static const std::unordered_map<std::string, uint64_t> map = {
        // VkPointClippingBehavior
        {"VK_POINT_CLIPPING_BEHAVIOR_ALL_CLIP_PLANES", static_cast<uint64_t>(VK_POINT_CLIPPING_BEHAVIOR_ALL_CLIP_PLANES)},
        // VkQueueFlagBits
        {"VK_QUEUE_GRAPHICS_BIT", static_cast<uint64_t>(VK_QUEUE_GRAPHICS_BIT)},
        {"VK_QUEUE_COMPUTE_BIT", static_cast<uint64_t>(VK_QUEUE_COMPUTE_BIT)},
    };
    const auto it = map.find(input_value);
    // The flag is needed because 0 is also a real value:
    // VK_POINT_CLIPPING_BEHAVIOR_ALL_CLIP_PLANES is 0, the same as the fallback for an unknown
    // name. A caller that passes no pointer gives up that distinction.
    if (found) *found = it != map.end();
    if (it != map.end()) {
        return it->second;
    }
    return 0;
}

// Takes a single bit name, not a joined list: the whole string is looked up, so
// "VK_QUEUE_GRAPHICS_BIT, VK_QUEUE_COMPUTE_BIT" finds nothing and gives an empty mask. Several
// bits need one call per name and an or of the results.
[[maybe_unused]] static VkQueueFlags StringToVkQueueFlags(const std::string &input_value) {
    static const std::unordered_map<std::string, VkQueueFlags> map = {
        {"VK_QUEUE_GRAPHICS_BIT", VK_QUEUE_GRAPHICS_BIT},
        {"VK_QUEUE_COMPUTE_BIT", VK_QUEUE_COMPUTE_BIT},
    };
    const auto it = map.find(input_value);
    if (it != map.end()) {
        return it->second;
    }
    return VkQueueFlags{};
}

// Vulkan's C struct comes without comparison operators. Hashed containers keyed by VkExtent2D need
// this equality next to the hash below, and the two must look at the same fields so that equal
// extents hash alike.
[[maybe_unused]] static bool operator==(const VkExtent2D &a, const VkExtent2D &b) { return a.width == b.width && a.height == b.height; }
[[maybe_unused]] static bool operator!=(const VkExtent2D &a, const VkExtent2D &b) { return !(a == b); }
namespace std {
// Specialised inside std so that unordered containers pick it up without naming a hasher.
template <>
struct hash<VkExtent2D> {
    size_t operator()(const VkExtent2D &p) const noexcept {
        size_t h = 0;
        // Starting from 0, the first step reduces to the width's hash plus the constant. The
        // second mixes in shifted copies of that result, which makes the order of the fields
        // count: 1 by 2 and 2 by 1 are not folded symmetrically, as a plain xor of the two hashes
        // would do.
        h ^= hash<uint32_t>{}(p.width) + 0x9e3779b97f4a7c16ULL + (h << 6) + (h >> 2);
        h ^= hash<uint32_t>{}(p.height) + 0x9e3779b97f4a7c16ULL + (h << 6) + (h >> 2);
        return h;
    }
};
}  // namespace std

// ===== generate_is_instance_extension
[[maybe_unused]] static bool IsInstanceExtension(const char *name) {
    // AddPromotedExtensions consults this table to leave instance-level extensions out of what a
    // device reports.
    static const char *const table[] = {
        VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME,
    };

    // Compares the text and not the pointers, so the name may come from any buffer, but it has to
    // be a valid terminated string.
    for (const char *instance_extension : table) {
        if (strcmp(name, instance_extension) == 0) return true;
    }
    return false;
}

// ===== generate_physical_device_data
    // Core properties

    // Core features
    VkPhysicalDeviceVulkan11Features physical_device_vulkan_11_features_{};

    // VK_KHR_16bit_storage
    VkPhysicalDevice16BitStorageFeaturesKHR physical_device_16_bit_storage_features_{};

    // VK_EXT_gadget
    VkPhysicalDeviceGadgetPropertiesEXT physical_device_gadget_properties_{};

    // VK_KHR_win32_gadget
#ifdef VK_USE_PLATFORM_WIN32_KHR
    VkPhysicalDeviceWin32GadgetFeaturesKHR physical_device_win_32_gadget_features_{};
#endif  // VK_USE_PLATFORM_WIN32_KHR

    // VK_AMDX_beta_gadget
#ifdef VK_ENABLE_BETA_EXTENSIONS
    VkPhysicalDeviceBetaGadgetPropertiesAMDX physical_device_beta_gadget_properties_{};
#endif  // VK_ENABLE_BETA_EXTENSIONS
// ===== generate_physical_device_data_constructor
        physical_device_vulkan_11_features_.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES;
        // The sType values matter twice. A driver identifies the structs of a query chain by them,
        // and FillPNextChain later copies a whole struct over the caller's, sType included, so a
        // wrong value here would also end up in the caller's struct.
        physical_device_16_bit_storage_features_.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_16BIT_STORAGE_FEATURES_KHR;
        physical_device_gadget_properties_.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GADGET_PROPERTIES_EXT;
#ifdef VK_USE_PLATFORM_WIN32_KHR
        // The guard has to match the one around the member's declaration, since the member does
        // not exist without it.
        physical_device_win_32_gadget_features_.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_WIN32_GADGET_FEATURES_KHR;
#endif  // VK_USE_PLATFORM_WIN32_KHR
#ifdef VK_ENABLE_BETA_EXTENSIONS
        physical_device_beta_gadget_properties_.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BETA_GADGET_PROPERTIES_AMDX;
#endif  // VK_ENABLE_BETA_EXTENSIONS
// ===== generate_json_loader
    bool GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceVulkan11Features *dest);
    // The overload is picked by the type of dest. The KHR struct name is an alias of the promoted
    // one, so this single overload serves both spellings that GetFeature accepts.
    bool GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDevice16BitStorageFeaturesKHR *dest);
    bool GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceGadgetPropertiesEXT *dest);
#ifdef VK_USE_PLATFORM_WIN32_KHR
    bool GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceWin32GadgetFeaturesKHR *dest);
#endif  // VK_USE_PLATFORM_WIN32_KHR
#ifdef VK_ENABLE_BETA_EXTENSIONS
    bool GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceBetaGadgetPropertiesAMDX *dest);
#endif  // VK_ENABLE_BETA_EXTENSIONS
    bool GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceFeatures *dest);
    bool GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDevicePortabilitySubsetFeaturesKHR *dest);
    bool GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceProperties *dest);
    // Reached in two ways: from GetProperty, when a profile names the limits struct directly, and
    // from the VkPhysicalDeviceProperties overload, for its nested limits object.
    bool GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceLimits *dest);
    bool GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceSparseProperties *dest);
    bool GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceToolProperties *dest);
    bool GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDevicePortabilitySubsetPropertiesKHR *dest);
// ===== generate_is_format_functions
[[maybe_unused]] static bool IsBCFormat(VkFormat format) {
    // Lists the block-compressed formats that the registry knows; a format missing from the cases
    // is reported as not BC.
    switch (format) {
        case VK_FORMAT_BC1_RGB_UNORM_BLOCK:
            return true;
        default:
            return false;
    }
}

// ===== generate_warn_duplicated
bool JsonLoader::WarnDuplicatedFeature(const Json::Value &parent) {
    bool valid = true;
    // The three names can carry the same feature: the promoted struct, its KHR alias and the
    // Vulkan 1.1 aggregate. They are passed as one group so that a profile setting more than one
    // of them can be noticed. The and keeps an earlier failure when more groups follow.
    valid &= WarnDuplicated(&layer_settings, parent, {"VkPhysicalDevice16BitStorageFeatures", "VkPhysicalDevice16BitStorageFeaturesKHR", "VkPhysicalDeviceVulkan11Features"});
    return valid;
}

bool JsonLoader::WarnDuplicatedProperty(const Json::Value &parent) {
    // No property struct in this registry has a second name or an aggregate, so there is no group
    // to check and the result is true.
    bool valid = true;
    return valid;
}

// ===== generate_get_feature
bool JsonLoader::GetFeature(const char *device_name, bool requested_profile, const Json::Value &features, const std::string &name) {
    // An absent struct asks for nothing, so it counts as success and leaves the device data as it
    // is.
    if (!features.isObject() || !features.isMember(name)) return true;
    const Json::Value &feature = features[name];

    if (name == "VkPhysicalDeviceFeatures") {
        return GetStruct(device_name, requested_profile, feature, &pdd_->physical_device_features_);
    } else if (name == "VkPhysicalDeviceVulkan11Features") {
        // The aggregate is named after 1.1 but was added to Vulkan in 1.2, hence the higher
        // version here than for the 16-bit storage struct below.
        if (!CheckVersionSupport(VK_API_VERSION_1_2, name)) return false;
        return GetStruct(device_name, requested_profile, feature, &pdd_->physical_device_vulkan_11_features_);
    } else if (name == "VkPhysicalDevice16BitStorageFeaturesKHR") {
        // The suffixed name is tied to its extension, whatever the API version. When the extension
        // is not supported, valid() turns the support state into the return value and the struct
        // is not read.
        auto support = CheckExtensionSupport(VK_KHR_16BIT_STORAGE_EXTENSION_NAME, name);
        if (support != ExtensionSupport::SUPPORTED) return valid(support);
        return GetStruct(device_name, requested_profile, feature, &pdd_->physical_device_16_bit_storage_features_);
    } else if (name == "VkPhysicalDevice16BitStorageFeatures") {
        // The unsuffixed name came with the promotion to core 1.1, so it is checked against the
        // version and not the extension. Both spellings write to the same member, which lets later
        // code look in one place.
        if (!CheckVersionSupport(VK_API_VERSION_1_1, name)) return false;
        return GetStruct(device_name, requested_profile, feature, &pdd_->physical_device_16_bit_storage_features_);
    } else if (name == "VkPhysicalDeviceWin32GadgetFeaturesKHR") {
#ifdef VK_USE_PLATFORM_WIN32_KHR
        auto support = CheckExtensionSupport(VK_KHR_WIN32_GADGET_EXTENSION_NAME, name);
        if (support != ExtensionSupport::SUPPORTED) return valid(support);
        return GetStruct(device_name, requested_profile, feature, &pdd_->physical_device_win_32_gadget_features_);
#else
        // Without the platform macro there is neither a struct type nor a member to fill, so a
        // profile that asks for this struct fails instead of passing unnoticed.
        return false;
#endif  // VK_USE_PLATFORM_WIN32_KHR
    }
    (void)device_name;
    (void)requested_profile;
    // Reached by a name that no branch knows. Such a struct is not read and does not make the
    // profile fail.
    return true;
}

// ===== generate_get_property
bool JsonLoader::GetProperty(const char *device_name, bool requested_profile, const Json::Value &props, const std::string &name) {
    // Same contract as GetFeature: a struct that the profile does not mention is a success.
    if (!props.isObject() || !props.isMember(name)) return true;
    const Json::Value &property = props[name];

    if (name == "VkPhysicalDeviceLimits") {
        // The limits may stand as a struct of their own or nested in VkPhysicalDeviceProperties.
        // Both routes end in the limits member of the same properties struct, and the sparse
        // properties work the same way.
        return GetStruct(device_name, requested_profile, property, &pdd_->physical_device_properties_.limits);
    } else if (name == "VkPhysicalDeviceSparseProperties") {
        return GetStruct(device_name, requested_profile, property, &pdd_->physical_device_properties_.sparseProperties);
    } else if (name == "VkPhysicalDeviceProperties") {
        return GetStruct(device_name, requested_profile, property, &pdd_->physical_device_properties_);
    } else if (name == "VkPhysicalDeviceGadgetPropertiesEXT") {
        // An extension struct without a core counterpart has this one spelling, so the extension
        // check is its sole gate.
        auto support = CheckExtensionSupport(VK_EXT_GADGET_EXTENSION_NAME, name);
        if (support != ExtensionSupport::SUPPORTED) return valid(support);
        return GetStruct(device_name, requested_profile, property, &pdd_->physical_device_gadget_properties_);
    } else if (name == "VkPhysicalDeviceBetaGadgetPropertiesAMDX") {
#ifdef VK_ENABLE_BETA_EXTENSIONS
        auto support = CheckExtensionSupport(VK_AMDX_BETA_GADGET_EXTENSION_NAME, name);
        if (support != ExtensionSupport::SUPPORTED) return valid(support);
        return GetStruct(device_name, requested_profile, property, &pdd_->physical_device_beta_gadget_properties_);
#else
        // As for the platform struct in GetFeature, a build without beta extensions has nowhere to
        // store these values, and the request fails.
        return false;
#endif  // VK_ENABLE_BETA_EXTENSIONS
    }
    (void)device_name;
    (void)requested_profile;
    return true;
}

// ===== generate_add_promoted_extensions
void JsonLoader::AddPromotedExtensions(uint32_t api_version) {
    // Splits the version for the message below; the comparisons further down use the packed
    // number, which orders by major and then minor.
    const uint32_t minor = VK_API_VERSION_MINOR(api_version);
    const uint32_t major = VK_API_VERSION_MAJOR(api_version);
    LogMessage(&layer_settings, DEBUG_REPORT_NOTIFICATION_BIT,
               "- Adding promoted extensions to core in Vulkan (%" PRIu32 ".%" PRIu32 ").\n", major, minor);

    // Ends with nullptr, which is what stops the loop below, so new names belong before it.
    static const char *const promoted_1_1[] = {
        VK_KHR_16BIT_STORAGE_EXTENSION_NAME,
        VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME,
        nullptr};
    // The version blocks are cumulative, not exclusive: a device at 1.2 or later passes this test
    // as well as the next one. Of the two names listed, 16-bit storage is added, while the
    // physical device properties extension is skipped as an instance extension.
    if (api_version >= VK_API_VERSION_1_1) {
        for (const char *const *name = promoted_1_1; *name; ++name) {
            // Instance extensions promoted with the version are not the device's to report.
            if (IsInstanceExtension(*name)) continue;
            VkExtensionProperties extension{};
            // Copies at most one character less than the array holds. Since the struct was zeroed
            // above, the last byte stays 0 and the name is terminated even when it is cut.
            strncpy(extension.extensionName, *name, VK_MAX_EXTENSION_NAME_SIZE - 1);
            // The device's own version when it lists the extension.
            extension.specVersion = 1;
            // Looks through the device's own list to replace the default of 1. If the device lists
            // the extension at revision 3, the simulated entry also says 3.
            for (const VkExtensionProperties &own : pdd_->device_extensions_)
                if (strcmp(own.extensionName, *name) == 0) extension.specVersion = own.specVersion;
            // Keeps an extension that was already simulated from showing up twice in the list. The
            // map insertion after it runs in both cases.
            if (!PhysicalDeviceData::HasSimulatedExtension(pdd_, *name)) {
                pdd_->simulation_extensions_.push_back(extension);
            }
            pdd_->map_of_extension_properties_.insert({*name, extension});
        }
    }
    // Nothing in this registry was promoted to 1.2, so the table holds just its terminator and the
    // loop ends before its first pass.
    static const char *const promoted_1_2[] = {
        nullptr};
    // Repeats the steps of the 1.1 block for its own table, so a change to how promoted extensions
    // are recorded has to be made in both.
    if (api_version >= VK_API_VERSION_1_2) {
        for (const char *const *name = promoted_1_2; *name; ++name) {
            // Instance extensions promoted with the version are not the device's to report.
            if (IsInstanceExtension(*name)) continue;
            VkExtensionProperties extension{};
            strncpy(extension.extensionName, *name, VK_MAX_EXTENSION_NAME_SIZE - 1);
            // The device's own version when it lists the extension.
            extension.specVersion = 1;
            for (const VkExtensionProperties &own : pdd_->device_extensions_)
                if (strcmp(own.extensionName, *name) == 0) extension.specVersion = own.specVersion;
            if (!PhysicalDeviceData::HasSimulatedExtension(pdd_, *name)) {
                pdd_->simulation_extensions_.push_back(extension);
            }
            pdd_->map_of_extension_properties_.insert({*name, extension});
        }
    }
}

// ===== generate_json_get_value
bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceVulkan11Features *dest) {
    (void)dest;
    (void)requested_profile;
    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT, "\tJsonLoader::GetStruct(VkPhysicalDeviceVulkan11Features)\n");
    // getMemberNames needs an object, so a number or a string under this name is turned away here
    // with a warning and a false result.
    if (!parent.isObject()) {
        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT, "'VkPhysicalDeviceVulkan11Features' is not a JSON object in the profile, it is ignored.\n");
        return false;
    }
    bool valid = true;
    for (const auto &member : parent.getMemberNames()) {
        // The loop runs over the names the profile wrote, so a field that the profile leaves out
        // is not compared and keeps the value already in the device data. A boolean feature is
        // compared for equality, unlike the numeric limits further down.
        GET_VALUE_WARN(member, storageBuffer16BitAccess, false, requested_profile, WarnIfNotEqualBool);
        (void)member;
    }
    (void)device_name;
    return valid;
}

bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDevice16BitStorageFeaturesKHR *dest) {
    (void)dest;
    (void)requested_profile;
    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT, "\tJsonLoader::GetStruct(VkPhysicalDevice16BitStorageFeaturesKHR)\n");
    // The message names the KHR struct even when the profile used the promoted spelling, because
    // both spellings arrive at this overload.
    if (!parent.isObject()) {
        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT, "'VkPhysicalDevice16BitStorageFeaturesKHR' is not a JSON object in the profile, it is ignored.\n");
        return false;
    }
    bool valid = true;
    for (const auto &member : parent.getMemberNames()) {
        // The same field exists in the Vulkan 1.1 aggregate. A value read here reaches that struct
        // later, through TransferValue.
        GET_VALUE_WARN(member, storageBuffer16BitAccess, false, requested_profile, WarnIfNotEqualBool);
        (void)member;
    }
    (void)device_name;
    return valid;
}

bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceGadgetPropertiesEXT *dest) {
    (void)dest;
    (void)requested_profile;
    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT, "\tJsonLoader::GetStruct(VkPhysicalDeviceGadgetPropertiesEXT)\n");
    if (!parent.isObject()) {
        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT, "'VkPhysicalDeviceGadgetPropertiesEXT' is not a JSON object in the profile, it is ignored.\n");
        return false;
    }
    bool valid = true;
    for (const auto &member : parent.getMemberNames()) {
        // The comparison passed to the macro follows the meaning of the limit. A maximum takes
        // WarnIfGreater, since a profile asking for more than the device has is the case worth
        // reporting. A minimum such as minGadgetSize takes the lesser variant, because there the
        // smaller value is the more demanding one.
        GET_VALUE_WARN(member, maxGadgets, false, requested_profile, WarnIfGreater);
        GET_VALUE_WARN(member, minGadgetSize, false, requested_profile, WarnIfLesserFloat);
        // Enum values are written by name in a profile and have no order, so this goes through the
        // enum macro with an equality check.
        GET_VALUE_ENUM_WARN(member, gadgetClipping, true, requested_profile, WarnIfNotEqualEnum);
        // Arrays go through a function that gets the field name as a string next to the current
        // member name, so the call is made for each member of the object.
        GetArray(device_name, parent, member, "gadgetName", dest->gadgetName, true);
        GetArray(device_name, parent, member, "gadgetUUID", dest->gadgetUUID, true);
        GET_VALUE_WARN(member, maxGadgetExtent, false, requested_profile, WarnIfGreater);
        // size_t has its own macro and comparison, because its width depends on the platform,
        // unlike the fixed-width fields around it.
        GET_VALUE_SIZE_T_WARN(member, gadgetAlignment, false, requested_profile, WarnIfGreaterSizet);
        GET_VALUE_WARN(member, maxGadgetMemory, false, requested_profile, WarnIfGreater);
        // A flag field takes no comparison argument, unlike the numeric and enum fields above.
        GET_VALUE_FLAG_WARN(member, gadgetQueues, false, requested_profile);
        (void)member;
    }
    (void)device_name;
    return valid;
}

#ifdef VK_USE_PLATFORM_WIN32_KHR
bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceWin32GadgetFeaturesKHR *dest) {
    (void)dest;
    (void)requested_profile;
    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT, "\tJsonLoader::GetStruct(VkPhysicalDeviceWin32GadgetFeaturesKHR)\n");
    // Runs after GetFeature has confirmed the extension, so what is left to check here is the
    // shape of the JSON.
    if (!parent.isObject()) {
        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT, "'VkPhysicalDeviceWin32GadgetFeaturesKHR' is not a JSON object in the profile, it is ignored.\n");
        return false;
    }
    bool valid = true;
    for (const auto &member : parent.getMemberNames()) {
        GET_VALUE_WARN(member, win32Gadgets, false, requested_profile, WarnIfNotEqualBool);
        (void)member;
    }
    (void)device_name;
    return valid;
}

#endif  // VK_USE_PLATFORM_WIN32_KHR
#ifdef VK_ENABLE_BETA_EXTENSIONS
bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceBetaGadgetPropertiesAMDX *dest) {
    (void)dest;
    (void)requested_profile;
    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT, "\tJsonLoader::GetStruct(VkPhysicalDeviceBetaGadgetPropertiesAMDX)\n");
    if (!parent.isObject()) {
        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT, "'VkPhysicalDeviceBetaGadgetPropertiesAMDX' is not a JSON object in the profile, it is ignored.\n");
        return false;
    }
    bool valid = true;
    for (const auto &member : parent.getMemberNames()) {
        // A maximum, so it is compared in the same direction as maxGadgets.
        GET_VALUE_WARN(member, maxBetaGadgets, false, requested_profile, WarnIfGreater);
        (void)member;
    }
    (void)device_name;
    return valid;
}

#endif  // VK_ENABLE_BETA_EXTENSIONS
bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceFeatures *dest) {
    (void)dest;
    (void)requested_profile;
    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT, "\tJsonLoader::GetStruct(VkPhysicalDeviceFeatures)\n");
    // The core feature struct reaches this overload without a version or extension check in
    // GetFeature, since it belongs to Vulkan from 1.0 on.
    if (!parent.isObject()) {
        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT, "'VkPhysicalDeviceFeatures' is not a JSON object in the profile, it is ignored.\n");
        return false;
    }
    bool valid = true;
    for (const auto &member : parent.getMemberNames()) {
        // Lists the core features that this registry knows; another name in the profile's object
        // matches no line here.
        GET_VALUE_WARN(member, robustBufferAccess, false, requested_profile, WarnIfNotEqualBool);
        (void)member;
    }
    (void)device_name;
    return valid;
}

bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent,
                           VkPhysicalDevicePortabilitySubsetFeaturesKHR *dest) {
    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT,
               "\tJsonLoader::GetStruct(VkPhysicalDevicePortabilitySubsetFeaturesKHR)\n");
    if (!parent.isObject()) {
        WarnWrongType("VkPhysicalDevicePortabilitySubsetFeaturesKHR", "an object");
        return false;
    }
    bool valid = true;
    // A reference to the user's portability settings, which replace the profile's values when
    // emulation is on.
    const ProfileLayerSettings::Portability &p = layer_settings.portability;
    for (const auto &member : parent.getMemberNames()) {
        // With emulation on, the profile's own values are not consulted: every field comes from
        // the settings, and each member of the object repeats the same assignments. An object
        // without members never enters the loop and leaves dest as it was.
        if (layer_settings.simulate.emulate_portability) {
            // The settings are plain bools, while Vulkan's VkBool32 is a 32-bit integer, so each
            // one is turned into VK_TRUE or VK_FALSE.
            dest->constantAlphaColorBlendFactors = p.constantAlphaColorBlendFactors ? VK_TRUE : VK_FALSE;
            dest->events = p.events ? VK_TRUE : VK_FALSE;
            dest->imageViewFormatReinterpretation = p.imageViewFormatReinterpretation ? VK_TRUE : VK_FALSE;
            dest->imageViewFormatSwizzle = p.imageViewFormatSwizzle ? VK_TRUE : VK_FALSE;
            dest->imageView2DOn3DImage = p.imageView2DOn3DImage ? VK_TRUE : VK_FALSE;
            dest->multisampleArrayImage = p.multisampleArrayImage ? VK_TRUE : VK_FALSE;
            dest->mutableComparisonSamplers = p.mutableComparisonSamplers ? VK_TRUE : VK_FALSE;
            dest->pointPolygons = p.pointPolygons ? VK_TRUE : VK_FALSE;
            dest->samplerMipLodBias = p.samplerMipLodBias ? VK_TRUE : VK_FALSE;
            dest->separateStencilMaskRef = p.separateStencilMaskRef ? VK_TRUE : VK_FALSE;
            dest->shaderSampleRateInterpolationFunctions = p.shaderSampleRateInterpolationFunctions ? VK_TRUE : VK_FALSE;
            dest->tessellationIsolines = p.tessellationIsolines ? VK_TRUE : VK_FALSE;
            dest->tessellationPointMode = p.tessellationPointMode ? VK_TRUE : VK_FALSE;
            dest->triangleFans = p.triangleFans ? VK_TRUE : VK_FALSE;
            dest->vertexAttributeAccessBeyondStride = p.vertexAttributeAccessBeyondStride ? VK_TRUE : VK_FALSE;
        } else {
            // Without emulation the profile's values are compared with the device's one by one, as
            // for an ordinary feature struct. A new portability field has to be added to both
            // branches.
            GET_VALUE_WARN(member, constantAlphaColorBlendFactors, false, requested_profile, WarnIfNotEqualBool);
            GET_VALUE_WARN(member, events, false, requested_profile, WarnIfNotEqualBool);
            GET_VALUE_WARN(member, imageViewFormatReinterpretation, false, requested_profile, WarnIfNotEqualBool);
            GET_VALUE_WARN(member, imageViewFormatSwizzle, false, requested_profile, WarnIfNotEqualBool);
            GET_VALUE_WARN(member, imageView2DOn3DImage, false, requested_profile, WarnIfNotEqualBool);
            GET_VALUE_WARN(member, multisampleArrayImage, false, requested_profile, WarnIfNotEqualBool);
            GET_VALUE_WARN(member, mutableComparisonSamplers, false, requested_profile, WarnIfNotEqualBool);
            GET_VALUE_WARN(member, pointPolygons, false, requested_profile, WarnIfNotEqualBool);
            GET_VALUE_WARN(member, samplerMipLodBias, false, requested_profile, WarnIfNotEqualBool);
            GET_VALUE_WARN(member, separateStencilMaskRef, false, requested_profile, WarnIfNotEqualBool);
            GET_VALUE_WARN(member, shaderSampleRateInterpolationFunctions, false, requested_profile,
                           WarnIfNotEqualBool);
            GET_VALUE_WARN(member, tessellationIsolines, false, requested_profile, WarnIfNotEqualBool);
            GET_VALUE_WARN(member, tessellationPointMode, false, requested_profile, WarnIfNotEqualBool);
            GET_VALUE_WARN(member, triangleFans, false, requested_profile, WarnIfNotEqualBool);
            GET_VALUE_WARN(member, vertexAttributeAccessBeyondStride, false, requested_profile, WarnIfNotEqualBool);
        }
    }
    return valid;
}

bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent,
                           VkPhysicalDeviceProperties *dest) {
    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT, "\tJsonLoader::GetStruct(VkPhysicalDeviceProperties)\n");
    if (!parent.isObject()) {
        WarnWrongType("VkPhysicalDeviceProperties", "an object");
        return false;
    }
    bool valid = true;
    // The first pass handles the nested objects, which have overloads of their own; the second
    // reads the plain fields. A failure in limits is remembered but does not stop the rest, so the
    // profile's remaining problems are still reported in one run.
    for (const auto &prop : parent.getMemberNames()) {
        if (prop == "limits" && !GetStruct(device_name, requested_profile, parent["limits"], &dest->limits))
            valid = false;
        if (prop == "sparseProperties" &&
            !GetStruct(device_name, requested_profile, parent["sparseProperties"], &dest->sparseProperties))
            valid = false;
    }
    for (const auto &member : parent.getMemberNames()) {
        // The version and the driver, vendor and device numbers use the macro without a comparison
        // function, while deviceType below is an enum and is compared for equality.
        GET_VALUE(member, apiVersion, false, requested_profile);
        GET_VALUE(member, driverVersion, true, requested_profile);
        GET_VALUE(member, vendorID, true, requested_profile);
        GET_VALUE(member, deviceID, true, requested_profile);
        GET_VALUE_ENUM_WARN(member, deviceType, true, requested_profile, WarnIfNotEqualEnum);
        // Unlike the GetArray calls for the gadget struct, this macro takes the field as a bare
        // name and receives neither the device name nor the parent explicitly.
        GET_ARRAY(member, deviceName, true);
        GET_ARRAY(member, pipelineCacheUUID, true);
    }
    return valid;
}

bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceLimits *dest) {
    (void)dest;
    (void)requested_profile;
    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT, "\tJsonLoader::GetStruct(VkPhysicalDeviceLimits)\n");
    // May be called for the nested limits object or for a struct written under its own name; the
    // warning text is the same for both.
    if (!parent.isObject()) {
        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT, "'VkPhysicalDeviceLimits' is not a JSON object in the profile, it is ignored.\n");
        return false;
    }
    bool valid = true;
    for (const auto &member : parent.getMemberNames()) {
        // Asking for 16384 on a device that offers 8192 is the case WarnIfGreater is there for,
        // while asking for 4096 stays within the device's limit.
        GET_VALUE_WARN(member, maxImageDimension1D, false, requested_profile, WarnIfGreater);
        (void)member;
    }
    (void)device_name;
    return valid;
}

bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent, VkPhysicalDeviceSparseProperties *dest) {
    (void)dest;
    (void)requested_profile;
    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT, "\tJsonLoader::GetStruct(VkPhysicalDeviceSparseProperties)\n");
    if (!parent.isObject()) {
        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT, "'VkPhysicalDeviceSparseProperties' is not a JSON object in the profile, it is ignored.\n");
        return false;
    }
    bool valid = true;
    for (const auto &member : parent.getMemberNames()) {
        // The sparse properties are booleans, so they are compared for equality like features
        // although they sit among the properties.
        GET_VALUE_WARN(member, residencyStandard2DBlockShape, false, requested_profile, WarnIfNotEqualBool);
        (void)member;
    }
    (void)device_name;
    return valid;
}

bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent,
                           VkPhysicalDevicePortabilitySubsetPropertiesKHR *dest) {
    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT,
               "\tJsonLoader::GetStruct(VkPhysicalDevicePortabilitySubsetPropertiesKHR)\n");
    if (!parent.isObject()) {
        WarnWrongType("VkPhysicalDevicePortabilitySubsetPropertiesKHR", "an object");
        return false;
    }
    bool valid = true;
    for (const auto &member : parent.getMemberNames()) {
        // An alignment is a minimum: a smaller value puts fewer demands on the application. It is
        // therefore compared with WarnIfLesser, the opposite direction to a maximum.
        GET_VALUE_WARN(member, minVertexInputBindingStrideAlignment, false, requested_profile, WarnIfLesser);
    }
    return valid;
}

// ===== generate_fill_physical_device_pnext_chain
void FillPNextChain(PhysicalDeviceData *physicalDeviceData, void *place) {
    const JsonLoader *loader = JsonLoader::Find(physicalDeviceData->instance());
    // Without a loader for this instance there are no settings and no profile to apply, so the
    // chain keeps what it already holds.
    if (loader == nullptr) return;
    const ProfileLayerSettings *layer_settings = &loader->layer_settings;
    (void)layer_settings;

    while (place) {
        // Every struct in a pNext chain starts with sType and pNext, which is what makes this view
        // valid before the real type is known.
        VkBaseOutStructure *structure = reinterpret_cast<VkBaseOutStructure *>(place);

        // These switch statements check which struct is in the pNext chain and, if the physical device has
        // the proper extension, fill the struct with any override data provided by the PhysicalDeviceData object.
        switch (structure->sType) {
#ifdef VK_ENABLE_BETA_EXTENSIONS
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PORTABILITY_SUBSET_PROPERTIES_KHR: {
                // Emulating portability is enough by itself, so the struct is filled even when the
                // extension is not in the simulated list.
                if (PhysicalDeviceData::HasSimulatedExtension(physicalDeviceData, "VK_KHR_portability_subset") ||
                    layer_settings->simulate.emulate_portability) {
                    VkPhysicalDevicePortabilitySubsetPropertiesKHR *data =
                        reinterpret_cast<VkPhysicalDevicePortabilitySubsetPropertiesKHR *>(place);
                    // The stored struct carries a pNext of its own, left from the query chain it
                    // was linked into. Assigning the whole struct would overwrite the caller's
                    // link with that one, so the caller's pointer is kept aside and put back. The
                    // cases below repeat this pattern.
                    void *pNext = data->pNext;
                    *data = physicalDeviceData->physical_device_portability_subset_properties_;
                    data->pNext = pNext;
                    // The alignment from the settings replaces the stored one just when access
                    // beyond the stride is switched on; otherwise the value copied above stands.
                    if (layer_settings->portability.vertexAttributeAccessBeyondStride) {
                        data->minVertexInputBindingStrideAlignment =
                            layer_settings->portability.minVertexInputBindingStrideAlignment;
                    }
                }
            } break;
#endif  // VK_ENABLE_BETA_EXTENSIONS
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES: {
                // Uses the same 1.2 threshold as GetFeature. Below that version the caller's
                // struct is left as it came.
                if (physicalDeviceData->GetEffectiveVersion() >= VK_API_VERSION_1_2) {
                    VkPhysicalDeviceVulkan11Features *data = reinterpret_cast<VkPhysicalDeviceVulkan11Features *>(place);
                    void *pNext = data->pNext;
                    *data = physicalDeviceData->physical_device_vulkan_11_features_;
                    data->pNext = pNext;
                }
            } break;
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_16BIT_STORAGE_FEATURES_KHR: {
                // Either route is enough: the simulated extension, or an effective version of 1.1
                // where the struct is core. At 1.0 without the extension the struct is passed
                // over.
                if (((PhysicalDeviceData::HasSimulatedExtension(physicalDeviceData, VK_KHR_16BIT_STORAGE_EXTENSION_NAME))) || physicalDeviceData->GetEffectiveVersion() >= VK_API_VERSION_1_1) {
                    VkPhysicalDevice16BitStorageFeaturesKHR *data = reinterpret_cast<VkPhysicalDevice16BitStorageFeaturesKHR *>(place);
                    void *pNext = data->pNext;
                    *data = physicalDeviceData->physical_device_16_bit_storage_features_;
                    data->pNext = pNext;
                }
            } break;
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GADGET_PROPERTIES_EXT: {
                // Not promoted to a core version, so the version plays no part and the extension
                // alone decides.
                if ((PhysicalDeviceData::HasSimulatedExtension(physicalDeviceData, VK_EXT_GADGET_EXTENSION_NAME))) {
                    VkPhysicalDeviceGadgetPropertiesEXT *data = reinterpret_cast<VkPhysicalDeviceGadgetPropertiesEXT *>(place);
                    void *pNext = data->pNext;
                    *data = physicalDeviceData->physical_device_gadget_properties_;
                    data->pNext = pNext;
                }
            } break;
#ifdef VK_USE_PLATFORM_WIN32_KHR
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_WIN32_GADGET_FEATURES_KHR: {
                // The case exists solely in builds with the platform macro; elsewhere this sType
                // falls to the default and the struct stays untouched.
                if ((PhysicalDeviceData::HasSimulatedExtension(physicalDeviceData, VK_KHR_WIN32_GADGET_EXTENSION_NAME))) {
                    VkPhysicalDeviceWin32GadgetFeaturesKHR *data = reinterpret_cast<VkPhysicalDeviceWin32GadgetFeaturesKHR *>(place);
                    void *pNext = data->pNext;
                    *data = physicalDeviceData->physical_device_win_32_gadget_features_;
                    data->pNext = pNext;
                }
            } break;
#endif  // VK_USE_PLATFORM_WIN32_KHR
#ifdef VK_ENABLE_BETA_EXTENSIONS
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BETA_GADGET_PROPERTIES_AMDX: {
                // Needs the beta macro at build time and the simulated extension at run time.
                if ((PhysicalDeviceData::HasSimulatedExtension(physicalDeviceData, VK_AMDX_BETA_GADGET_EXTENSION_NAME))) {
                    VkPhysicalDeviceBetaGadgetPropertiesAMDX *data = reinterpret_cast<VkPhysicalDeviceBetaGadgetPropertiesAMDX *>(place);
                    void *pNext = data->pNext;
                    *data = physicalDeviceData->physical_device_beta_gadget_properties_;
                    data->pNext = pNext;
                }
            } break;
#endif  // VK_ENABLE_BETA_EXTENSIONS
            // A struct that is not known here keeps its content, and the walk goes on to the next
            // one.
            default:
                break;
        }

        // Read after the switch through the same memory that a case may have overwritten. It is
        // the caller's link because the case restored it; without that, the walk would leave the
        // caller's chain for the device data's own.
        place = structure->pNext;
    }
}

// ===== generate_fill_queue_family_properties_pnext_chain
void FillQueueFamilyPropertiesPNextChain(PhysicalDeviceData *physicalDeviceData,
                                         VkQueueFamilyProperties2KHR *pQueueFamilyProperties2, uint32_t count) {
    // Callers may ask for the number of families alone and pass no array, in which case there is
    // nothing to fill.
    if (pQueueFamilyProperties2 == nullptr) return;
    const std::size_t families = physicalDeviceData->arrayof_queue_family_properties_.size();
    // Stops at the smaller of the two counts. With room for 4 entries and 2 known families,
    // entries 0 and 1 are visited and the rest stay as they are.
    for (uint32_t i = 0; i < count && i < families; ++i) {
        void *place = pQueueFamilyProperties2[i].pNext;
        while (place) {
            VkBaseOutStructure *structure = reinterpret_cast<VkBaseOutStructure *>(place);
            // No struct of this registry extends the queue family properties, so the walk passes
            // over the chain without writing to it. A struct that does would get its own case
            // here.
            switch (structure->sType) {
                default:
                    break;
            }
            place = structure->pNext;
        }
    }
}

// ===== generate_transfer_values
// VK_VULKAN_1_1
void TransferValue(VkPhysicalDeviceVulkan11Features *dest, VkPhysicalDevice16BitStorageFeaturesKHR *src, bool promoted_written, const std::unordered_set<const void *> &written) {
    // The macro receives just the field name, so it relies on this function's parameter names;
    // renaming one of them would break it. The call site passes the 16-bit storage struct as the
    // source and the Vulkan 1.1 aggregate as the destination.
    TRANSFER_VALUE(storageBuffer16BitAccess);
}

// VK_VULKAN_1_2
// ===== generate_load_device_formats
void LoadDeviceFormats(VkInstance instance, PhysicalDeviceData *pdd, VkPhysicalDevice pd, MapOfVkFormatProperties *dest,
                       MapOfVkFormatProperties3 *dest3) {
    // Limited to the formats the registry knows. A format outside this list gets no entry in
    // either map from this function.
    std::vector<VkFormat> formats = {
        VK_FORMAT_UNDEFINED,
        VK_FORMAT_BC1_RGB_UNORM_BLOCK,
    };
    const VkuInstanceDispatchTable *dt = instance_dispatch_table(instance);
    // Without a dispatch table there is no way to call the driver, and both maps stay as the
    // caller passed them.
    if (dt == nullptr) return;
    for (const auto format : formats) {
        // Declared inside the loop, so each format starts from zeroed structs and no flags carry
        // over from the one before.
        VkFormatProperties3KHR format_properties_3 = {};
        format_properties_3.sType = VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3_KHR;
        VkFormatProperties2 format_properties = {};
        format_properties.sType = VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2;
        // Chaining the second struct lets one driver call fill both the classic properties and the
        // 64-bit flags of the newer struct. A driver that does not know the chained struct leaves
        // its flags at zero.
        format_properties.pNext = &format_properties_3;
        // The core entry point exists from 1.1 on; an older device needs the KHR one, which is
        // null when the extension is not there.
        if (pdd->GetEffectiveVersion() >= VK_API_VERSION_1_1) {
            dt->GetPhysicalDeviceFormatProperties2(pd, format, &format_properties);
        } else if (dt->GetPhysicalDeviceFormatProperties2KHR != nullptr) {
            dt->GetPhysicalDeviceFormatProperties2KHR(pd, format, &format_properties);
        } else {
            // With neither entry point the format is skipped, so no zeroed entry is stored that
            // would read as a format without support.
            continue;
        }
        (*dest)[format] = format_properties.formatProperties;
        (*dest3)[format] = format_properties_3;
    }
}

// ===== generate_enumerate_physical_device
            if (PhysicalDeviceData::HasExtension(&pdd, VK_KHR_16BIT_STORAGE_EXTENSION_NAME) || api_version_above_1_1) {
                // Puts the struct at the front of the feature chain: it first takes over the
                // current head's link, then becomes the head. Swapping the two lines would make it
                // point at itself. The chain points into pdd, so pdd must not be moved or copied
                // over until the query is done.
                pdd.physical_device_16_bit_storage_features_.pNext = feature_chain.pNext;
                feature_chain.pNext = &(pdd.physical_device_16_bit_storage_features_);
            }
            if (PhysicalDeviceData::HasExtension(&pdd, VK_EXT_GADGET_EXTENSION_NAME)) {
                // Properties have a chain of their own, because features and properties are
                // fetched by different Vulkan calls.
                pdd.physical_device_gadget_properties_.pNext = property_chain.pNext;
                property_chain.pNext = &(pdd.physical_device_gadget_properties_);
            }
#ifdef VK_USE_PLATFORM_WIN32_KHR
            if (PhysicalDeviceData::HasExtension(&pdd, VK_KHR_WIN32_GADGET_EXTENSION_NAME)) {
                // Linked for the real extension of the device, whereas FillPNextChain later asks
                // about the simulated one. Here the driver's own values are wanted, and it should
                // not be handed structs of extensions it lacks.
                pdd.physical_device_win_32_gadget_features_.pNext = feature_chain.pNext;
                feature_chain.pNext = &(pdd.physical_device_win_32_gadget_features_);
            }
#endif  // VK_USE_PLATFORM_WIN32_KHR
#ifdef VK_ENABLE_BETA_EXTENSIONS
            if (PhysicalDeviceData::HasExtension(&pdd, VK_AMDX_BETA_GADGET_EXTENSION_NAME)) {
                // Follows the gadget struct onto the property chain, so with both extensions
                // present the driver meets this one first.
                pdd.physical_device_beta_gadget_properties_.pNext = property_chain.pNext;
                property_chain.pNext = &(pdd.physical_device_beta_gadget_properties_);
            }
#endif  // VK_ENABLE_BETA_EXTENSIONS
            // Linked last and therefore first in the chain: with 16-bit storage also present, the
            // order is the Vulkan 1.1 aggregate, then 16-bit storage, then whatever was linked
            // before. The flag mirrors the 1.2 requirement seen in GetFeature and FillPNextChain.
            if (api_version_above_1_2) {
                pdd.physical_device_vulkan_11_features_.pNext = feature_chain.pNext;
                feature_chain.pNext = &(pdd.physical_device_vulkan_11_features_);
            }
// ===== generate_enumerate_physical_device_transfers
            // VK_VULKAN_1_1
            TransferValue(&(pdd.physical_device_vulkan_11_features_), &(pdd.physical_device_16_bit_storage_features_), pdd.vulkan_1_1_features_written_, pdd.written_members_);
            // VK_VULKAN_1_2
