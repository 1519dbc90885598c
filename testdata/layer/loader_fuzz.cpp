// libFuzzer target: a profile file for the profile loader of the generated
// layer, applied to a fake device of ours (no driver), as the layer does at
// the first device enumeration. The first input byte picks the settings (what
// is simulated, fail-on-error, whether messages are formatted); the rest is
// the file. Any crash, sanitizer report or hang is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "profiles_generated.cpp"

namespace {

QueueFamilyProperties family(VkQueueFlags flags, uint32_t count) {
    QueueFamilyProperties f;
    f.properties_2.queueFamilyProperties.queueFlags = flags;
    f.properties_2.queueFamilyProperties.queueCount = count;
    f.properties_2.queueFamilyProperties.timestampValidBits = 64;
    return f;
}

// A device with a few limits, extensions, formats and queue families, so
// that the profile's values have something to be checked against.
void fake_device(PhysicalDeviceData& pdd) {
    pdd.physical_device_properties_.apiVersion = VK_API_VERSION_1_3;
    std::snprintf(pdd.physical_device_properties_.deviceName, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE,
                  "fuzz device");
    pdd.physical_device_properties_.limits.maxImageDimension2D = 16384;
    pdd.physical_device_properties_.limits.maxBoundDescriptorSets = 8;
    pdd.physical_device_properties_.limits.maxComputeWorkGroupSize[0] = 1024;
    pdd.physical_device_properties_.limits.maxSamplerAnisotropy = 16.0f;
    pdd.physical_device_features_.robustBufferAccess = VK_TRUE;
    pdd.physical_device_features_.samplerAnisotropy = VK_TRUE;
    for (const char* name : {VK_KHR_MAINTENANCE_1_EXTENSION_NAME, VK_KHR_MAINTENANCE_4_EXTENSION_NAME,
                             VK_KHR_SWAPCHAIN_EXTENSION_NAME, VK_KHR_VIDEO_QUEUE_EXTENSION_NAME}) {
        VkExtensionProperties e{};
        std::snprintf(e.extensionName, VK_MAX_EXTENSION_NAME_SIZE, "%s", name);
        e.specVersion = 2;
        pdd.device_extensions_.push_back(e);
    }
    pdd.simulation_extensions_ = pdd.device_extensions_;
    VkFormatProperties rgba{};
    rgba.optimalTilingFeatures = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    rgba.bufferFeatures = VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT;
    pdd.device_formats_[VK_FORMAT_R8G8B8A8_UNORM] = rgba;
    VkFormatProperties3 rgba3{};
    rgba3.sType = VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3;
    rgba3.optimalTilingFeatures =
        rgba.optimalTilingFeatures | VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT;
    rgba3.bufferFeatures = rgba.bufferFeatures;
    pdd.device_formats_3_[VK_FORMAT_R8G8B8A8_UNORM] = rgba3;
    pdd.device_queue_family_properties_ = {family(VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT, 1),
                                           family(VK_QUEUE_TRANSFER_BIT, 2),
                                           family(VK_QUEUE_VIDEO_DECODE_BIT_KHR, 1)};
}

const std::string& profile_path() {
    static const std::string path = "/tmp/caplume-layer-loader-fuzz-" + std::to_string(getpid()) + ".json";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    {
        FILE* f = std::fopen(profile_path().c_str(), "wb");
        if (!f) return 0;
        if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    requested_version = VK_API_VERSION_1_3;
    VkPhysicalDevice device = reinterpret_cast<VkPhysicalDevice>(static_cast<uintptr_t>(0x1000));
    JsonLoader& loader = JsonLoader::Create();
    PhysicalDeviceData& pdd = PhysicalDeviceData::Create(device, VK_NULL_HANDLE);
    fake_device(pdd);
    loader.pdd_ = &pdd;
    ProfileLayerSettings& settings = loader.layer_settings;
    settings.simulate.profile_file = profile_path();
    // Half the inputs simulate everything, the others a few sections.
    settings.simulate.capabilities = (choice & 1)
                                         ? SIMULATE_MAX_ENUM
                                         : (SIMULATE_API_VERSION_BIT | SIMULATE_PROPERTIES_BIT |
                                            ((choice & 2) ? SIMULATE_FORMATS_BIT : 0) |
                                            ((choice & 4) ? SIMULATE_QUEUE_FAMILY_PROPERTIES_BIT : 0));
    settings.log.debug_fail_on_error = (choice & 8) != 0;
    // Messages are formatted for an eighth of the inputs only: they go to
    // standard error beside the fuzzer's own lines, and output is slow.
    settings.log.debug_reports = (choice & 0x70) == 0x70
                                     ? (DEBUG_REPORT_NOTIFICATION_BIT | DEBUG_REPORT_WARNING_BIT |
                                        DEBUG_REPORT_ERROR_BIT | DEBUG_REPORT_DEBUG_BIT)
                                     : 0;
    if (choice & 0x80) settings.simulate.default_feature_values = DEFAULT_FEATURE_VALUES_FALSE;
    if (loader.LoadProfilesDatabase() == VK_SUCCESS)
        loader.LoadDevice(pdd.physical_device_properties_.deviceName, &pdd);
    PhysicalDeviceData::Destroy(device);
    JsonLoader::Destroy(VK_NULL_HANDLE);
    return 0;
}
