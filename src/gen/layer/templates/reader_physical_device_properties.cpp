// Reads a profile's JSON object into a VkPhysicalDeviceProperties, handing the nested limits and
// sparseProperties objects to their own GetStruct overloads and the plain members to the GET_
// macros. A value that is not an object is reported and refused before dest is touched.
bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent,
                           VkPhysicalDeviceProperties *dest) {
    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT, "\tJsonLoader::GetStruct(VkPhysicalDeviceProperties)\n");
    if (!parent.isObject()) {
        WarnWrongType("VkPhysicalDeviceProperties", "an object");
        return false;
    }
    bool valid = true;
    for (const auto &prop : parent.getMemberNames()) {
        // A nested failure only clears valid, so the remaining members are still read and can
        // report their own problems in the same run.
        if (prop == "limits" && !GetStruct(device_name, requested_profile, parent["limits"], &dest->limits))
            valid = false;
        if (prop == "sparseProperties" &&
            !GetStruct(device_name, requested_profile, parent["sparseProperties"], &dest->sparseProperties))
            valid = false;
    }
    for (const auto &member : parent.getMemberNames()) {
        GET_VALUE(member, apiVersion, false, requested_profile);
        GET_VALUE(member, driverVersion, true, requested_profile);
        GET_VALUE(member, vendorID, true, requested_profile);
        GET_VALUE(member, deviceID, true, requested_profile);
        GET_VALUE_ENUM_WARN(member, deviceType, true, requested_profile, WarnIfNotEqualEnum);
        GET_ARRAY(member, deviceName, true);
        GET_ARRAY(member, pipelineCacheUUID, true);
    }
    return valid;
}

