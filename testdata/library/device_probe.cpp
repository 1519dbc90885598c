// Reads the first physical device and writes a profile file whose values are
// the device's own: VP_CAPLUME_device (met exactly), five profiles each one
// step stricter (a max limit, a min limit, an extension, a feature, a format
// bit), every block with two queue families the device has;
// VP_CAPLUME_variants with a choice between a block the device cannot meet
// and one it meets (with two instance extensions); VP_CAPLUME_older (Vulkan
// 1.0, two fallbacks) that requires VP_CAPLUME_device; and VP_CAPLUME_video:
// the device's values and an H.264 decode video profile with its extensions
// (lavapipe has none, so it is unsupported for them).
//   device_probe <output.json>
#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Returns the exit status so that a caller can report and leave main in one statement.
int fail(const char* what) {
    std::fprintf(stderr, "device_probe: %s\n", what);
    return 1;
}

// Adds the quotes and escapes nothing, so the text must contain no quote or backslash. The callers
// pass Vulkan identifiers, profile names and a dotted version number.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: device_probe <output.json>");
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO, nullptr, "probe", 1, nullptr, 0, VK_API_VERSION_1_3};
    VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, nullptr, 0, &app, 0, nullptr, 0, nullptr};
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&ici, nullptr, &instance) != VK_SUCCESS) return fail("vkCreateInstance failed");
    // Room for one handle is enough because the first device is the one wanted. A machine with
    // several devices answers VK_INCOMPLETE, which is accepted below. library_check enumerates in
    // the same way and so meets the same first device.
    uint32_t n = 1;
    VkPhysicalDevice pd = VK_NULL_HANDLE;
    VkResult r = vkEnumeratePhysicalDevices(instance, &n, &pd);
    if ((r != VK_SUCCESS && r != VK_INCOMPLETE) || n == 0) return fail("no physical device");

    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(pd, &props);
    VkPhysicalDeviceFeatures features;
    vkGetPhysicalDeviceFeatures(pd, &features);
    uint32_t extCount = 0;
    vkEnumerateDeviceExtensionProperties(pd, nullptr, &extCount, nullptr);
    std::vector<VkExtensionProperties> exts(extCount);
    vkEnumerateDeviceExtensionProperties(pd, nullptr, &extCount, exts.data());
    // Returns the extension's specVersion, or -1 if the device does not list it. Callers test for
    // presence with >= 0, so a reported version of 0 would still count as present.
    auto version_of = [&](const char* name) -> int {
        for (const auto& e : exts)
            if (std::strcmp(e.extensionName, name) == 0) return static_cast<int>(e.specVersion);
        return -1;
    };

    // Candidates in order of preference: the first one the device lists is used in the blocks it
    // should meet.
    const char* present[] = {"VK_KHR_maintenance4", "VK_KHR_push_descriptor", "VK_KHR_swapchain"};
    // Candidates for the block that must fail on its extension. If the device lists the first
    // name, the next one is tried, and so on.
    const char* absent[] = {"VK_NV_ray_tracing", "VK_AMD_shader_ballot", "VK_QCOM_render_pass_transform",
                            "VK_NV_shading_rate_image"};
    std::string have, lack;
    int haveVersion = 0;
    // The empty() test keeps the first match. The comma joins both assignments under the one if,
    // so the name and its version stay together.
    for (const char* e : present)
        if (have.empty() && version_of(e) >= 0) have = e, haveVersion = version_of(e);
    for (const char* e : absent)
        if (lack.empty() && version_of(e) < 0) lack = e;
    // Without one extension of each kind, the expected verdicts could not be built, so the program
    // stops before it writes a file.
    if (have.empty() || lack.empty()) return fail("no suitable extensions");

    // A feature the device has and one it lacks.
    struct Named {
        const char* name;
        VkBool32 value;
    };
    // Each name is written to the JSON as it stands, so it must be spelled exactly like the member
    // whose value it is paired with.
    const Named named[] = {{"samplerAnisotropy", features.samplerAnisotropy},
                           {"sparseBinding", features.sparseBinding},
                           {"sparseResidencyBuffer", features.sparseResidencyBuffer},
                           {"shaderResourceResidency", features.shaderResourceResidency},
                           {"variableMultisampleRate", features.variableMultisampleRate},
                           {"inheritedQueries", features.inheritedQueries},
                           {"geometryShader", features.geometryShader},
                           {"shaderFloat64", features.shaderFloat64}};
    std::string featureHave, featureLack;
    for (const Named& f : named) {
        // One pass fills both names, each with the first match. The two ifs are separate because
        // the choices are independent.
        if (f.value && featureHave.empty()) featureHave = f.name;
        if (!f.value && featureLack.empty()) featureLack = f.name;
    }
    // Reached when the device has all eight features or none of them. A name for each side is
    // needed.
    if (featureHave.empty() || featureLack.empty()) return fail("no suitable features");

    VkFormatProperties fp;
    // The same format as the one block() writes below. Only its optimal tiling bits are used.
    vkGetPhysicalDeviceFormatProperties(pd, VK_FORMAT_R8G8B8A8_UNORM, &fp);
    struct Bit {
        const char* name;
        VkFormatFeatureFlags bit;
    };
    const Bit bits[] = {{"VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT", VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT},
                        {"VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT", VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT},
                        {"VK_FORMAT_FEATURE_DISJOINT_BIT", VK_FORMAT_FEATURE_DISJOINT_BIT},
                        {"VK_FORMAT_FEATURE_SAMPLED_IMAGE_YCBCR_CONVERSION_LINEAR_FILTER_BIT",
                         VK_FORMAT_FEATURE_SAMPLED_IMAGE_YCBCR_CONVERSION_LINEAR_FILTER_BIT},
                        {"VK_FORMAT_FEATURE_MIDPOINT_CHROMA_SAMPLES_BIT", VK_FORMAT_FEATURE_MIDPOINT_CHROMA_SAMPLES_BIT}};
    // These names are quoted here because they are joined straight into a JSON list, while bitLack
    // stays bare and is quoted where the "format" block uses it.
    std::vector<std::string> bitsHave;
    std::string bitLack;
    for (const Bit& b : bits) {
        if (fp.optimalTilingFeatures & b.bit)
            bitsHave.push_back(quoted(b.name));
        else if (bitLack.empty())
            bitLack = b.name;
    }
    if (bitsHave.empty() || bitLack.empty()) return fail("no suitable format bits");
    std::string haveList;
    // Puts the separator before each element but the first, so names A and B become "A", "B" with
    // no trailing comma, which JSON would reject.
    for (size_t i = 0; i < bitsHave.size(); ++i) haveList += (i ? ", " : "") + bitsHave[i];

    // Unpacks the packed version into text, for example 0x00403000 into "1.3.0".
    const std::string api = std::to_string(VK_API_VERSION_MAJOR(props.apiVersion)) + "." +
                            std::to_string(VK_API_VERSION_MINOR(props.apiVersion)) + "." +
                            std::to_string(VK_API_VERSION_PATCH(props.apiVersion));
    // Both limits are held as signed long so that one step can be added or subtracted and block()
    // can take either. A maximum of 16384 becomes 16385 and a minimum of -8 becomes -9, each just
    // beyond what the device offers.
    const long maxDim = static_cast<long>(props.limits.maxImageDimension2D);
    const long minOffset = static_cast<long>(props.limits.minTexelOffset);

    // Builds one capabilities block as JSON text. Everything that varies is a parameter, so a
    // stricter block differs from "device" in one respect and a failed verdict points at it.
    // robustBufferAccess is in every block built here, and library_check relies on it when it asks
    // for robust access to be turned off. It also expects the graphics family before the compute
    // family.
    auto block = [&](const std::string& ext, int extVersion, const std::string& feature, long dim, long offset,
                     const std::string& formatBits) {
        return "{ \"extensions\": { " + quoted(ext) + ": " + std::to_string(extVersion) +
               " }, \"features\": { \"VkPhysicalDeviceFeatures\": { " + quoted(feature) +
               ": true, \"robustBufferAccess\": true } }, \"properties\": { \"VkPhysicalDeviceProperties\": { "
               "\"limits\": { \"maxImageDimension2D\": " +
               std::to_string(dim) + ", \"minTexelOffset\": " + std::to_string(offset) +
               " } } }, \"formats\": { \"VK_FORMAT_R8G8B8A8_UNORM\": { \"VkFormatProperties\": { "
               "\"optimalTilingFeatures\": [" +
               formatBits + "] } } }, \"queueFamiliesProperties\": [ "
               "{ \"VkQueueFamilyProperties\": { \"queueFlags\": [\"VK_QUEUE_GRAPHICS_BIT\"] } }, "
               "{ \"VkQueueFamilyProperties\": { \"queueFlags\": [\"VK_QUEUE_COMPUTE_BIT\"] } } ] }";
    };
    // caps and required are inserted as raw JSON. required must be empty or a list of quoted
    // names. caps may carry further keys after its list, which is how VP_CAPLUME_older gets its
    // "fallback" entry without another parameter.
    auto profile = [&](const std::string& name, const std::string& caps, const std::string& apiVersion,
                       const std::string& required) {
        return quoted(name) + ": { \"version\": 1, \"api-version\": " + quoted(apiVersion) +
               ", \"label\": \"x\", \"description\": \"x\", \"profiles\": [" + required +
               "], \"capabilities\": " + caps + " }";
    };
    std::ofstream out(argv[1]);
    // Blocks come first, then the profiles that name them. In "capabilities" a plain name must be
    // met, while an inner list such as [["nvonly", "khr_ok"]] is a choice of which one suffices.
    // VP_CAPLUME_older states 1.0.0 itself and gets the device's version only through its required
    // profile. library_check expects exactly these nine profiles, and its tables repeat their
    // names, so a change here needs one there.
    out << "{\n\"$schema\": \"https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#\",\n\"capabilities\": {\n"
        << "\"device\": " << block(have, haveVersion, featureHave, maxDim, minOffset, haveList) << ",\n"
        << "\"max\": " << block(have, haveVersion, featureHave, maxDim + 1, minOffset, haveList) << ",\n"
        << "\"min\": " << block(have, haveVersion, featureHave, maxDim, minOffset - 1, haveList) << ",\n"
        << "\"ext\": " << block(lack, 1, featureHave, maxDim, minOffset, haveList) << ",\n"
        << "\"feature\": " << block(have, haveVersion, featureLack, maxDim, minOffset, haveList) << ",\n"
        << "\"format\": " << block(have, haveVersion, featureHave, maxDim, minOffset, haveList + ", " + quoted(bitLack))
        << ",\n"
        << "\"nvonly\": { \"extensions\": { " << quoted(lack) << ": 1 } },\n"
        << "\"khr_ok\": { \"extensions\": { " << quoted(have) << ": " << haveVersion
        << ", \"VK_KHR_get_physical_device_properties2\": 2, \"VK_KHR_device_group_creation\": 1 } },\n"
        << "\"video\": { \"extensions\": { \"VK_KHR_video_queue\": 1, \"VK_KHR_video_decode_queue\": 1, "
           "\"VK_KHR_video_decode_h264\": 1 }, \"videoProfiles\": [ { \"profile\": { \"VkVideoProfileInfoKHR\": { "
           "\"videoCodecOperation\": \"VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR\", "
           "\"chromaSubsampling\": [\"VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR\"], "
           "\"lumaBitDepth\": [\"VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR\"], "
           "\"chromaBitDepth\": [\"VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR\"] }, "
           "\"VkVideoDecodeH264ProfileInfoKHR\": { \"stdProfileIdc\": \"STD_VIDEO_H264_PROFILE_IDC_MAIN\", "
           "\"pictureLayout\": \"VK_VIDEO_DECODE_H264_PICTURE_LAYOUT_PROGRESSIVE_KHR\" } }, "
           "\"capabilities\": { \"VkVideoCapabilitiesKHR\": { \"maxDpbSlots\": 17 } }, "
           "\"formats\": [ { \"VkVideoFormatPropertiesKHR\": { \"format\": \"VK_FORMAT_G8_B8R8_2PLANE_420_UNORM\", "
           "\"imageUsageFlags\": [\"VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR\"] } } ] } ] }\n"
        << "},\n\"profiles\": {\n"
        << profile("VP_CAPLUME_device", "[\"device\"]", api, "") << ",\n"
        << profile("VP_CAPLUME_max", "[\"max\"]", api, "") << ",\n"
        << profile("VP_CAPLUME_min", "[\"min\"]", api, "") << ",\n"
        << profile("VP_CAPLUME_ext", "[\"ext\"]", api, "") << ",\n"
        << profile("VP_CAPLUME_feature", "[\"feature\"]", api, "") << ",\n"
        << profile("VP_CAPLUME_format", "[\"format\"]", api, "") << ",\n"
        << profile("VP_CAPLUME_variants", "[[\"nvonly\", \"khr_ok\"]]", api, "") << ",\n"
        << profile("VP_CAPLUME_older", "[\"khr_ok\"], \"fallback\": [\"VP_CAPLUME_device\", \"VP_CAPLUME_max\"]",
                   "1.0.0", "\"VP_CAPLUME_device\"")
        << ",\n"
        << profile("VP_CAPLUME_video", "[\"device\", \"video\"]", api, "") << "\n"
        << "}\n}\n";
    // Shows in the test log which extension, feature, limits and version were picked on this
    // machine.
    std::printf("%s %s %ld %ld %s\n", have.c_str(), featureHave.c_str(), maxDim, minOffset, api.c_str());
    vkDestroyInstance(instance, nullptr);
    // A stream that failed to open stays in its failed state through the writes, so a bad output
    // path is reported here.
    return out ? 0 : fail("cannot write the profile file");
}
