// Fills the portability subset features from one of two sources, chosen by the emulate_portability
// setting. With emulation on, the layer settings supply the values and the profile's JSON only
// drives the loop; with it off, each JSON member goes through GET_VALUE_WARN together with
// WarnIfNotEqualBool. Input that is not a JSON object is reported and refused before dest is
// touched.
bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value &parent,
                           VkPhysicalDevicePortabilitySubsetFeaturesKHR *dest) {
    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT,
               "\tJsonLoader::GetStruct(VkPhysicalDevicePortabilitySubsetFeaturesKHR)\n");
    if (!parent.isObject()) {
        WarnWrongType("VkPhysicalDevicePortabilitySubsetFeaturesKHR", "an object");
        return false;
    }
    bool valid = true;
    const ProfileLayerSettings::Portability &p = layer_settings.portability;
    for (const auto &member : parent.getMemberNames()) {
        // The test sits inside the member loop, so the settings are copied once per JSON member:
        // an object with two members copies them twice with the same result, and an empty object
        // leaves dest as it was.
        if (layer_settings.simulate.emulate_portability) {
            // The member's name and value play no part here: a profile that says events is true
            // still ends with VK_FALSE when the settings have events off.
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
            // Each macro line names one field, so a feature added to the structure needs a line
            // here and an assignment in the branch above.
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

