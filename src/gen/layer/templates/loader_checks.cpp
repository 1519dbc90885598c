bool JsonLoader::CheckVersionSupport(uint32_t version, const std::string &name) {
    if (pdd_ == nullptr) return false;
    const uint32_t effective = pdd_->GetEffectiveVersion();
    if (effective < version) {
        LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT,
                   "Profile sets %s which is provided by Vulkan version %s, but the current effective API version is "
                   "%s.\n",
                   name.c_str(), StringAPIVersion(version).c_str(), StringAPIVersion(effective).c_str());
        return false;
    }
    return true;
}

JsonLoader::ExtensionSupport JsonLoader::CheckExtensionSupport(const char *extension, const std::string &name) {
    // Exclusion is tested before the null check and the device lists, so an excluded extension
    // gives EXCLUDED whatever the device supports.
    for (const auto &ext : excluded_extensions_) {
        if (ext == extension) {
            LogMessage(&layer_settings, DEBUG_REPORT_NOTIFICATION_BIT,
                       "Profile requires %s capabilities, but %s is excluded, device values are used.\n", name.c_str(),
                       extension);
            return ExtensionSupport::EXCLUDED;
        }
    }
    if (pdd_ == nullptr) return ExtensionSupport::UNSUPPORTED;
    if (layer_settings.simulate.capabilities & SIMULATE_EXTENSIONS_BIT) {
        if (!PhysicalDeviceData::HasSimulatedExtension(pdd_, extension)) {
            LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT,
                       "Profile requires %s capabilitiess, but %s is not required by the profile, device values are "
                       "used.\n",
                       name.c_str(), extension);
            // Without `debug_fail_on_error` a missing extension is only logged and the result is
            // still SUPPORTED.
            if (layer_settings.log.debug_fail_on_error) return ExtensionSupport::UNSUPPORTED;
        }
    } else if (!PhysicalDeviceData::HasExtension(pdd_, extension)) {
        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT,
                   "Profile requires by %s capabilities, but %s is not supported by the device.\n", name.c_str(),
                   extension);
    }
    return ExtensionSupport::SUPPORTED;
}

