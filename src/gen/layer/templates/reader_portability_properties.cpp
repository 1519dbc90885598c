// Reads minVertexInputBindingStrideAlignment from a JSON object into the portability subset
// properties, with WarnIfLesser as the check; anything but an object is reported and returns false
// with dest untouched.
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
        GET_VALUE_WARN(member, minVertexInputBindingStrideAlignment, false, requested_profile, WarnIfLesser);
    }
    return valid;
}

