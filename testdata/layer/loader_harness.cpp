// Calls the profile loader of the generated layer directly, against a fake
// device of ours (no driver): queue family placement on a device with four
// families, a device with many families, and required profiles that form a
// diamond and a cycle; the video profiles the codec model describes, their
// info chains and the profile entries matched against them, and the limit
// holders of video capabilities; and the video queries over a fake video
// driver (the device's own video profiles, a profile's `videoProfiles`
// entries applied over them or simulated without them, the two video queries
// and the video check of image format queries). A broken post-condition
// prints "CHECK FAILED".
#include "profiles_generated.cpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// A failed check prints its line and the run goes on, so one broken condition does not hide the
// later ones. The exit status does not show it: main returns 0 at its end either way, and whoever
// runs the harness has to search standard error for the text.
void check(bool ok, const char *what) {
    if (!ok) std::fprintf(stderr, "CHECK FAILED: %s\n", what);
}

// Builds families for both sides of the placement tests. The profile side leaves `timestamp_bits`
// at 0, which stands for a field the profile does not set; the device side gives a different
// number per family, so that a value found in the result tells which device family it was taken
// from.
QueueFamilyProperties family(VkQueueFlags flags, uint32_t count, uint32_t timestamp_bits = 0) {
    QueueFamilyProperties f;
    f.properties_2.queueFamilyProperties.queueFlags = flags;
    f.properties_2.queueFamilyProperties.queueCount = count;
    f.properties_2.queueFamilyProperties.timestampValidBits = timestamp_bits;
    return f;
}

VkQueueFlags flags_of(const QueueFamilyProperties &f) { return f.properties_2.queueFamilyProperties.queueFlags; }
uint32_t count_of(const QueueFamilyProperties &f) { return f.properties_2.queueFamilyProperties.queueCount; }

}  // namespace

// ---------------------------------------------------------------------------
// A fake video driver: one H.264 decode profile (4:2:0, 8-bit, High,
// progressive) with its capabilities, two output formats (NV12 and P010) and
// one DPB format (NV12), reached through the layer's dispatch table.
namespace fake {

// Every dispatchable object starts with the loader's dispatch pointer: the
// instance and its device share it, so the device finds the instance's table.
struct Dispatchable {
    void *key;
};
// The two keys have to stay equal. initInstanceTable is given the instance object, while the
// queries are given the device object, and the shared key is all that joins them.
Dispatchable instance_object{reinterpret_cast<void *>(0xD15A7C4)};
Dispatchable device_object{reinterpret_cast<void *>(0xD15A7C4)};
// Counts the calls that reach the driver, refused ones included. VideoQueries compares it before
// and after a query to prove that the layer passed that query down exactly once.
int capability_queries = 0;

// Accepts one exact profile and refuses a null pointer. Only the first structure after the info is
// looked at, so the H.264 structure has to come directly behind it. The same info with the Main
// idc, or with an interlaced layout, is refused.
bool IsDeviceProfile(const VkVideoProfileInfoKHR *p) {
    if (!p || p->videoCodecOperation != VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR ||
        p->chromaSubsampling != VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR ||
        p->lumaBitDepth != VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR || p->chromaBitDepth != VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR)
        return false;
    const auto *h264 = static_cast<const VkVideoDecodeH264ProfileInfoKHR *>(p->pNext);
    return h264 && h264->sType == VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PROFILE_INFO_KHR &&
           h264->stdProfileIdc == STD_VIDEO_H264_PROFILE_IDC_HIGH &&
           h264->pictureLayout == VK_VIDEO_DECODE_H264_PICTURE_LAYOUT_PROGRESSIVE_KHR;
}

VKAPI_ATTR VkResult VKAPI_CALL VideoCapabilities(VkPhysicalDevice, const VkVideoProfileInfoKHR *profile,
                                                 VkVideoCapabilitiesKHR *caps) {
    // Counted before the profile is tested, so a refused call counts too.
    ++capability_queries;
    if (!IsDeviceProfile(profile)) return VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR;
    // The chain is walked by sType, so the caller may link its structures in whatever order it
    // likes, and a structure of another type is passed over untouched. The cast works because each
    // Vulkan chain structure begins with sType and pNext.
    for (auto *p = reinterpret_cast<VkBaseOutStructure *>(caps); p; p = p->pNext) {
        if (p->sType == VK_STRUCTURE_TYPE_VIDEO_CAPABILITIES_KHR) {
            auto *c = reinterpret_cast<VkVideoCapabilitiesKHR *>(p);
            c->flags = VK_VIDEO_CAPABILITY_SEPARATE_REFERENCE_IMAGES_BIT_KHR;
            c->minBitstreamBufferOffsetAlignment = 256;
            c->minBitstreamBufferSizeAlignment = 256;
            c->pictureAccessGranularity = {16, 16};
            c->minCodedExtent = {16, 16};
            c->maxCodedExtent = {4096, 4096};
            // The checks in VideoQueries recognise the driver by this number: 17 slots means the
            // driver's own value, 9 or 5 a value from a profile entry. Keep it different from
            // those when changing either side.
            c->maxDpbSlots = 17;
            c->maxActiveReferencePictures = 16;
            std::strcpy(c->stdHeaderVersion.extensionName, VK_STD_VULKAN_VIDEO_CODEC_H264_DECODE_EXTENSION_NAME);
            c->stdHeaderVersion.specVersion = VK_STD_VULKAN_VIDEO_CODEC_H264_DECODE_SPEC_VERSION;
        } else if (p->sType == VK_STRUCTURE_TYPE_VIDEO_DECODE_CAPABILITIES_KHR) {
            // The driver offers only the coincide mode. A later check expects the layer to answer
            // the distinct mode instead, once the profile's formats leave no DPB format.
            reinterpret_cast<VkVideoDecodeCapabilitiesKHR *>(p)->flags =
                VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_COINCIDE_BIT_KHR;
        } else if (p->sType == VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_CAPABILITIES_KHR) {
            reinterpret_cast<VkVideoDecodeH264CapabilitiesKHR *>(p)->maxLevelIdc = STD_VIDEO_H264_LEVEL_IDC_5_2;
        }
    }
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL VideoFormats(VkPhysicalDevice, const VkPhysicalDeviceVideoFormatInfoKHR *info,
                                            uint32_t *count, VkVideoFormatPropertiesKHR *properties) {
    // As in IsDeviceProfile, only the first chained structure is considered. A list of two
    // profiles is refused even if both are the device's, so an answer to a query with two profiles
    // has to be the layer's own work and cannot have come from here.
    const auto *list = static_cast<const VkVideoProfileListInfoKHR *>(info->pNext);
    if (!list || list->sType != VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR || list->profileCount != 1 ||
        !IsDeviceProfile(list->pProfiles))
        return VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR;
    // Each format reports this same full usage, whatever usage was asked for. That gives the layer
    // something to narrow: an entry that names only the decode output usage must bring these four
    // bits down to one.
    const VkImageUsageFlags usage = VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR | VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR |
                                    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    std::vector<VkFormat> formats = {VK_FORMAT_G8_B8R8_2PLANE_420_UNORM};
    // The usage is compared as a whole, not bit by bit. Decode output alone gives NV12 and P010,
    // DPB alone gives NV12, and a mix of the two or some other usage gives an empty list with
    // success.
    if (info->imageUsage == VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR)
        formats.push_back(VK_FORMAT_G10X6_B10X6R10X6_2PLANE_420_UNORM_3PACK16);
    else if (info->imageUsage != VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR)
        formats.clear();
    // First half of the two-call pattern: without an array only the number is reported, 2 for
    // output and 1 for DPB.
    if (!properties) {
        *count = static_cast<uint32_t>(formats.size());
        return VK_SUCCESS;
    }
    // Writes no more elements than the caller has room for. sType, pNext and componentMapping are
    // not written and keep what the caller put there.
    for (uint32_t i = 0; i < *count && i < formats.size(); ++i) {
        properties[i].format = formats[i];
        properties[i].imageType = VK_IMAGE_TYPE_2D;
        properties[i].imageTiling = VK_IMAGE_TILING_OPTIMAL;
        properties[i].imageUsageFlags = usage;
        properties[i].imageCreateFlags = VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    }
    // With room for one of the two output formats, NV12 is written and the result is
    // VK_INCOMPLETE.
    return *count < formats.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL ImageFormatProperties2(VkPhysicalDevice, const VkPhysicalDeviceImageFormatInfo2 *,
                                                      VkImageFormatProperties2 *properties) {
    // No format or usage is turned down here. A refusal seen through QueryImage is therefore the
    // layer's, and a success means that its video check let the query through.
    properties->imageFormatProperties.maxArrayLayers = 7;
    return VK_SUCCESS;
}

// The only way into the fake driver: initInstanceTable asks it for entry points by name. Just the
// three queries used here resolve, and each other name gives null, so a further driver query made
// by the layer needs its own branch here.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetInstanceProcAddr(VkInstance, const char *name) {
    if (!std::strcmp(name, "vkGetPhysicalDeviceVideoCapabilitiesKHR"))
        return reinterpret_cast<PFN_vkVoidFunction>(VideoCapabilities);
    if (!std::strcmp(name, "vkGetPhysicalDeviceVideoFormatPropertiesKHR"))
        return reinterpret_cast<PFN_vkVoidFunction>(VideoFormats);
    if (!std::strcmp(name, "vkGetPhysicalDeviceImageFormatProperties2"))
        return reinterpret_cast<PFN_vkVoidFunction>(ImageFormatProperties2);
    return nullptr;
}

}  // namespace fake

// An H.264 decode profile as an application gives it.
struct H264Profile {
    // Only sType is given; aggregate initialisation zeroes the remaining members, so `h264.pNext`
    // is null and the chain ends there.
    VkVideoDecodeH264ProfileInfoKHR h264{VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PROFILE_INFO_KHR};
    VkVideoProfileInfoKHR info{VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR};
    H264Profile(StdVideoH264ProfileIdc idc, VkVideoDecodeH264PictureLayoutFlagBitsKHR layout) {
        h264.stdProfileIdc = idc;
        h264.pictureLayout = layout;
        // The info points into the same object. A shallow copy of `info`, such as QueryFormats
        // makes, still refers to this `h264`, so the H264Profile has to outlive the query.
        info.pNext = &h264;
        info.videoCodecOperation = VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR;
        info.chromaSubsampling = VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR;
        info.lumaBitDepth = VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR;
        info.chromaBitDepth = VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR;
    }
    // A copied object would keep the pointer to the `h264` of its source and describe the wrong
    // profile, or a dead one, so copying is ruled out.
    H264Profile(const H264Profile &) = delete;
};

// What the layer answers for a profile: the capabilities query's result and
// the values it wrote.
struct CapsAnswer {
    VkResult result;
    VkVideoCapabilitiesKHR caps;
    VkVideoDecodeCapabilitiesKHR decode;
    VkVideoDecodeH264CapabilitiesKHR h264;
};
// Asks the layer's entry point, not the fake driver, with the chain caps, decode, h264. All
// structures start zeroed, so a member that nobody writes reads 0, and after a failing result the
// values mean nothing.
CapsAnswer QueryCaps(VkPhysicalDevice pd, const H264Profile &profile) {
    CapsAnswer a{};
    a.h264.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_CAPABILITIES_KHR;
    a.decode.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_CAPABILITIES_KHR;
    a.decode.pNext = &a.h264;
    a.caps.sType = VK_STRUCTURE_TYPE_VIDEO_CAPABILITIES_KHR;
    a.caps.pNext = &a.decode;
    a.result = GetPhysicalDeviceVideoCapabilitiesKHR(pd, &profile.info, &a.caps);
    return a;
}
// The formats the layer answers for the profiles and usage (two-call
// pattern), or the failing result.
struct FormatsAnswer {
    VkResult result;
    std::vector<VkVideoFormatPropertiesKHR> formats;
};
// Runs the count call and then the fetch call against the layer. An empty `formats` can mean
// either a refusal or a profile without formats for the usage; a caller that has to tell them
// apart must look at `result`.
FormatsAnswer QueryFormats(VkPhysicalDevice pd, std::vector<const VkVideoProfileInfoKHR *> profiles,
                           VkImageUsageFlags usage) {
    std::vector<VkVideoProfileInfoKHR> infos;
    // The profile list needs its infos side by side in one array, so they are copied out of their
    // H264Profile objects. The copies are shallow and their pNext still leads to the original
    // codec structures.
    for (const auto *p : profiles) infos.push_back(*p);
    VkVideoProfileListInfoKHR list{VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR, nullptr,
                                   static_cast<uint32_t>(infos.size()), infos.data()};
    VkPhysicalDeviceVideoFormatInfoKHR info{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_FORMAT_INFO_KHR, &list, usage};
    FormatsAnswer a{};
    uint32_t count = 0;
    a.result = GetPhysicalDeviceVideoFormatPropertiesKHR(pd, &info, &count, nullptr);
    if (a.result != VK_SUCCESS) return a;
    // Each element needs its sType before the fetch call, since the caller of a Vulkan query fills
    // in the types and the query fills in the rest.
    a.formats.assign(count, VkVideoFormatPropertiesKHR{VK_STRUCTURE_TYPE_VIDEO_FORMAT_PROPERTIES_KHR});
    a.result = GetPhysicalDeviceVideoFormatPropertiesKHR(pd, &info, &count, a.formats.data());
    return a;
}
bool HasFormat(const FormatsAnswer &a, VkFormat format) {
    for (const auto &f : a.formats)
        if (f.format == format) return true;
    return false;
}
// Asks about an image that is to be used with one video profile: 2D, optimal tiling, no create
// flags. Only the result code is returned, because the checks are about which error the layer
// picks and not about the image limits.
VkResult QueryImage(VkPhysicalDevice pd, const H264Profile &profile, VkFormat format, VkImageUsageFlags usage) {
    VkVideoProfileListInfoKHR list{VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR, nullptr, 1, &profile.info};
    VkPhysicalDeviceImageFormatInfo2 info{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_IMAGE_FORMAT_INFO_2, &list, format,
                                          VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL, usage, 0};
    VkImageFormatProperties2 properties{VK_STRUCTURE_TYPE_IMAGE_FORMAT_PROPERTIES_2};
    return GetPhysicalDeviceImageFormatProperties2Impl(pd, &info, &properties);
}

// A fresh loader (the device queries find it under the null instance, as
// the harness's device data has no instance) that loads `text` into a fresh
// device data of the fake device, as the device enumeration does; the result
// of loading the device.
VkResult LoadVideoDevice(const std::string &file, const std::string &text, SimulateCapabilityFlags simulate,
                         bool fail_on_error = false) {
    // The settings are filled in before LoadProfilesDatabase and LoadDevice run, as neither call
    // is handed any settings itself.
    JsonLoader &loader = JsonLoader::Create();
    loader.layer_settings.log.debug_reports =
        DEBUG_REPORT_NOTIFICATION_BIT | DEBUG_REPORT_WARNING_BIT | DEBUG_REPORT_ERROR_BIT;
    loader.layer_settings.log.debug_fail_on_error = fail_on_error;
    loader.layer_settings.simulate.capabilities = simulate;
    // The handle is the address of a real object whose first word is the dispatch key. The made-up
    // 0x1000 handle that main uses would not do here, since there is nothing behind it to read a
    // key from.
    VkPhysicalDevice pd = reinterpret_cast<VkPhysicalDevice>(&fake::device_object);
    PhysicalDeviceData &pdd = PhysicalDeviceData::Create(pd, VK_NULL_HANDLE);
    pdd.physical_device_properties_.apiVersion = VK_API_VERSION_1_4;
    // Just what H.264 decode needs: the video queue, the decode queue and the codec. No encode
    // extension and no other codec is listed, in line with what the fake driver supports.
    for (const char *name : {VK_KHR_VIDEO_QUEUE_EXTENSION_NAME, VK_KHR_VIDEO_DECODE_QUEUE_EXTENSION_NAME,
                             VK_KHR_VIDEO_DECODE_H264_EXTENSION_NAME}) {
        VkExtensionProperties e{};
        std::strcpy(e.extensionName, name);
        e.specVersion = 1;
        pdd.device_extensions_.push_back(e);
    }
    // Has to follow the loop, or the simulated device would start without the three extensions.
    pdd.simulation_extensions_ = pdd.device_extensions_;
    // Reads the driver's own video profiles into the device data. It comes before LoadDevice so
    // that the entries of the profile file find the device's capabilities and formats to be laid
    // over.
    LoadVideoProfiles(VK_NULL_HANDLE, pd, &pdd, simulate);
    // The stream is a temporary and is destroyed at the end of this statement, which flushes and
    // closes the file. The loader reads it a few lines below, and a named stream still open then
    // could leave it with part of the text.
    std::ofstream(file) << text;
    loader.layer_settings.simulate.profile_file = file;
    // Must be the name that VideoProfileFile writes, as that is the one profile in the file.
    loader.layer_settings.simulate.profile_name = "VP_TAVRUNE_video";
    // A code of its own for a file that does not load at all. The cases with unreadable entries
    // expect VK_ERROR_INITIALIZATION_FAILED from LoadDevice, so a failure at this earlier step
    // does not pass for theirs.
    if (loader.LoadProfilesDatabase() != VK_SUCCESS) return VK_ERROR_UNKNOWN;
    loader.pdd_ = &pdd;
    return loader.LoadDevice("fake video device", &pdd);
}

// A profile file of one profile whose block holds `video_profiles`.
std::string VideoProfileFile(const std::string &video_profiles) {
    // The argument is pasted in unchanged as the value of `videoProfiles`, so it must be a JSON
    // value by itself: "[]" gives a profile with no entries, and "{}" gives well-formed JSON of
    // the wrong type, which one of the bad cases relies on.
    return R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-303.json#",
  "capabilities": {"video": {"videoProfiles": )" +
           video_profiles + R"(}},
  "profiles": {"VP_TAVRUNE_video": {"api-version": "1.4.0", "capabilities": ["video"]}}})";
}

// A fragment, not a complete object: one key with its value, to be placed inside the braces of a
// "profile" object and followed by a comma and the codec structure. The codec operation is a
// single name, while the subsampling and the depths are flags and so must be lists.
const char kH264Info[] = R"("VkVideoProfileInfoKHR": {"videoCodecOperation": "VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR",
    "chromaSubsampling": ["VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR"], "lumaBitDepth": ["VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR"],
    "chromaBitDepth": ["VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR"]})";

// Each part loads a new profile file through LoadVideoDevice and then asks the layer about the
// same device handle, so the answers in a part depend on the load just before it. A query moved
// across a load would be checked against the wrong entries.
void VideoQueries(const std::string &dir) {
    VkInstance instance = reinterpret_cast<VkInstance>(&fake::instance_object);
    VkPhysicalDevice pd = reinterpret_cast<VkPhysicalDevice>(&fake::device_object);
    // Must come before the first LoadVideoDevice: reading the device's video profiles and the
    // queries passed down both go through this table.
    initInstanceTable(instance, fake::GetInstanceProcAddr);
    // The three profiles differ in how they relate to the device and the entries. `high` is the
    // one the driver has; `high_interlaced` shares its idc but has a layout the driver lacks;
    // `main_profile` is missing from the driver and can only come from a complete entry.
    const H264Profile high(STD_VIDEO_H264_PROFILE_IDC_HIGH, VK_VIDEO_DECODE_H264_PICTURE_LAYOUT_PROGRESSIVE_KHR);
    const H264Profile high_interlaced(STD_VIDEO_H264_PROFILE_IDC_HIGH,
                                      VK_VIDEO_DECODE_H264_PICTURE_LAYOUT_INTERLACED_INTERLEAVED_LINES_BIT_KHR);
    const H264Profile main_profile(STD_VIDEO_H264_PROFILE_IDC_MAIN, VK_VIDEO_DECODE_H264_PICTURE_LAYOUT_PROGRESSIVE_KHR);
    const SimulateCapabilityFlags all_video = SIMULATE_VIDEO_CAPABILITIES_BIT | SIMULATE_VIDEO_FORMATS_BIT;
    const VkFormat nv12 = VK_FORMAT_G8_B8R8_2PLANE_420_UNORM;
    const VkFormat p010 = VK_FORMAT_G10X6_B10X6R10X6_2PLANE_420_UNORM_3PACK16;

    std::fprintf(stderr, "=== video: the device's own profiles\n");
    check(LoadVideoDevice(dir + "/no_video.json", VideoProfileFile("[]"), all_video) == VK_SUCCESS, "no video profiles load");
    {
        const PhysicalDeviceData *pdd = PhysicalDeviceData::Find(pd);
        // The driver accepts one combination of codec, subsampling, depths, idc and layout, so one
        // profile is left of all that the codec model describes.
        check(pdd->device_video_profiles_.size() == 1, "the one profile the device supports");
        const VideoProfileData &device = *pdd->device_video_profiles_.begin();
        check(device.caps.video_capabilities_.maxDpbSlots == 17 &&
                  device.caps.video_decode_h_264_capabilities_.maxLevelIdc == STD_VIDEO_H264_LEVEL_IDC_5_2,
              "its capabilities, codec structure included");
        // The formats are kept in a map by usage category, one key for output and one for DPB. The
        // sizes follow from VideoFormats: 2 for output (NV12 and P010) and 1 for DPB (NV12).
        const auto output = device.formats.find(VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR);
        const auto dpb = device.formats.find(VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR);
        check(output != device.formats.end() && output->second.size() == 2 && dpb != device.formats.end() &&
                  dpb->second.size() == 1,
              "its formats by category");
        // The device's profiles and the simulated ones are held apart: `device_video_profiles_`
        // has one element here while `video_profiles_` is empty. The queries answer from the
        // simulated set, hence the refusal that follows.
        check(pdd->video_profiles_.empty(), "a profile without video profiles simulates none");
        check(QueryCaps(pd, high).result == VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR,
              "so even the device's profile is not supported");
    }

    // The acceptance case: one entry (H.264 decode, 4:2:0, 8-bit, High) over a
    // device that has that profile.
    std::fprintf(stderr, "=== video: an entry over the device's profile\n");
    // The entry names the High idc but no picture layout, so it matches High in each layout
    // without being complete for one. Its values differ from the driver's on purpose: 9 slots
    // against 17, an alignment of 512 against 256, level 5.1 against 5.2.
    const std::string over_device = VideoProfileFile(std::string(R"([{"profile": {)") + kH264Info +
                                                     R"(, "VkVideoDecodeH264ProfileInfoKHR": {"stdProfileIdc": "STD_VIDEO_H264_PROFILE_IDC_HIGH"}},
      "capabilities": {"VkVideoCapabilitiesKHR": {"maxDpbSlots": 9, "minBitstreamBufferOffsetAlignment": 512},
                       "VkVideoDecodeH264CapabilitiesKHR": {"maxLevelIdc": "STD_VIDEO_H264_LEVEL_IDC_5_1"}},
      "formats": [{"VkVideoFormatPropertiesKHR": {"format": "VK_FORMAT_G8_B8R8_2PLANE_420_UNORM",
                                                  "imageUsageFlags": ["VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR"]}}]}])");
    check(LoadVideoDevice(dir + "/over_device.json", over_device, all_video) == VK_SUCCESS, "the entry loads");
    {
        const CapsAnswer a = QueryCaps(pd, high);
        check(a.result == VK_SUCCESS, "the device's profile is answered");
        check(a.caps.maxDpbSlots == 9 && a.caps.minBitstreamBufferOffsetAlignment == 512 &&
                  a.h264.maxLevelIdc == STD_VIDEO_H264_LEVEL_IDC_5_1,
              "with the profile's values");
        // Members the entry does not mention keep the driver's values: a width of 4096, 16 active
        // references and the header name.
        check(a.caps.maxCodedExtent.width == 4096 && a.caps.maxActiveReferencePictures == 16 &&
                  std::string(a.caps.stdHeaderVersion.extensionName) == VK_STD_VULKAN_VIDEO_CODEC_H264_DECODE_EXTENSION_NAME,
              "and the device's for the rest");
        check(a.caps.pNext == &a.decode && a.decode.pNext == &a.h264, "the application's chain keeps its links");
        // The driver reports the coincide mode, but the entry names NV12 for output only. With no
        // DPB format left, an image cannot serve as both, and the flags must change to the
        // distinct mode.
        check(a.decode.flags == VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_DISTINCT_BIT_KHR,
              "no DPB format that is also an output: the distinct mode");
        // The entry matches this profile, since it gives no layout, but the driver lacks it and
        // the missing layout keeps the entry from being complete. Without device values or a full
        // description there is nothing to simulate.
        check(QueryCaps(pd, high_interlaced).result == VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR,
              "a matching profile that neither the device has nor the entry completes is not supported");
        check(QueryCaps(pd, main_profile).result == VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR,
              "a profile the entry does not match is not supported");

        // The driver has NV12 and P010 for output and the entry names NV12 alone, which leaves
        // one.
        const FormatsAnswer output = QueryFormats(pd, {&high.info}, VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR);
        check(output.result == VK_SUCCESS && output.formats.size() == 1 && HasFormat(output, nv12),
              "the output formats are the device's that the profile names");
        // Guards the index below: a failed check does not stop the run, so the size has to be
        // tested again before an element is read.
        if (output.formats.size() == 1)
            check(output.formats[0].imageUsageFlags == VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR &&
                      output.formats[0].imageCreateFlags == VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT &&
                      output.formats[0].imageTiling == VK_IMAGE_TILING_OPTIMAL,
                  "with the profile's usage and the device's other members");
        // The DPB category becomes empty although the driver has NV12 there, because the entry
        // gives that format the output usage only.
        check(QueryFormats(pd, {&high.info}, VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR).formats.empty(),
              "no DPB format the profile names");
        check(QueryFormats(pd, {&main_profile.info}, VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR).result ==
                  VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR,
              "formats of a profile not supported");
        // Without a profile list the layer cannot tell which profile is meant. The expected error
        // differs from the one for a profile that is known but not supported.
        VkPhysicalDeviceVideoFormatInfoKHR no_list{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_FORMAT_INFO_KHR, nullptr,
                                                   VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR};
        uint32_t count = 0;
        check(GetPhysicalDeviceVideoFormatPropertiesKHR(pd, &no_list, &count, nullptr) ==
                  VK_ERROR_VIDEO_PROFILE_OPERATION_NOT_SUPPORTED_KHR,
              "a format query without a profile list");
        VkVideoProfileListInfoKHR list{VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR, nullptr, 1, &high.info};
        VkPhysicalDeviceVideoFormatInfoKHR with_list{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_FORMAT_INFO_KHR, &list,
                                                     VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR};
        // An array pointer with a count of 0 is a fetch with no room, not a count call. The one
        // NV12 format does not fit, so the result is VK_INCOMPLETE and the count stays 0.
        VkVideoFormatPropertiesKHR none{VK_STRUCTURE_TYPE_VIDEO_FORMAT_PROPERTIES_KHR};
        count = 0;
        check(GetPhysicalDeviceVideoFormatPropertiesKHR(pd, &with_list, &count, &none) == VK_INCOMPLETE && count == 0,
              "no room for the one format");

        // The fake driver accepts each image query, so this success shows that the video check
        // passed, and the three errors after it show where the check stops a query: at the format,
        // at the usage and at the profile.
        check(QueryImage(pd, high, nv12, VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR) == VK_SUCCESS,
              "an output image of a simulated format goes on to the driver");
        check(QueryImage(pd, high, p010, VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR) ==
                  VK_ERROR_VIDEO_PROFILE_FORMAT_NOT_SUPPORTED_KHR,
              "a format the device has but the profile does not name");
        check(QueryImage(pd, high, nv12, VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR) ==
                  VK_ERROR_VIDEO_PROFILE_FORMAT_NOT_SUPPORTED_KHR,
              "a usage the format lacks");
        check(QueryImage(pd, main_profile, nv12, VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR) ==
                  VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR,
              "an image for a profile not supported");

        // Without the video bits the driver answers.
        JsonLoader::Find(VK_NULL_HANDLE)->layer_settings.simulate.capabilities = 0;
        // Taken after the simulation bits were cleared, since the test is that the next query
        // raises the count by exactly one.
        const int before = fake::capability_queries;
        const CapsAnswer native = QueryCaps(pd, high);
        check(native.result == VK_SUCCESS && native.caps.maxDpbSlots == 17 && fake::capability_queries == before + 1,
              "the driver's capabilities without simulation");
        // Two again, NV12 and P010: the entry's choice of NV12 no longer applies.
        check(QueryFormats(pd, {&high.info}, VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR).formats.size() == 2,
              "the driver's formats without simulation");
        check(QueryImage(pd, high, p010, VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR) == VK_SUCCESS,
              "the driver's image answer without simulation");
        // Puts the simulation bits back, so that the cleared setting is not carried beyond these
        // three driver checks.
        JsonLoader::Find(VK_NULL_HANDLE)->layer_settings.simulate.capabilities = all_video;
    }

    // A complete entry for a profile the device lacks (Main) is simulated,
    // its formats too, with a warning each.
    std::fprintf(stderr, "=== video: a complete entry the device lacks\n");
    // The first format element gives each member needed to stand without a device format. The
    // second names only the format, a usage and the protected flag; it is not complete by itself
    // but matches the format built from the first, so the two must end up as one NV12 format and
    // not as two.
    const std::string complete = VideoProfileFile(std::string(R"([{"profile": {)") + kH264Info +
                                                  R"(, "VkVideoDecodeH264ProfileInfoKHR": {"stdProfileIdc": "STD_VIDEO_H264_PROFILE_IDC_MAIN",
                                                  "pictureLayout": "VK_VIDEO_DECODE_H264_PICTURE_LAYOUT_PROGRESSIVE_KHR"}},
      "capabilities": {"VkVideoCapabilitiesKHR": {"maxDpbSlots": 5, "maxCodedExtent": {"width": 1920, "height": 1088}}},
      "formats": [{"VkVideoFormatPropertiesKHR": {"format": "VK_FORMAT_G8_B8R8_2PLANE_420_UNORM", "imageType": "VK_IMAGE_TYPE_2D",
                   "imageTiling": "VK_IMAGE_TILING_OPTIMAL", "componentMapping": {"r": "VK_COMPONENT_SWIZZLE_IDENTITY",
                   "g": "VK_COMPONENT_SWIZZLE_IDENTITY", "b": "VK_COMPONENT_SWIZZLE_IDENTITY", "a": "VK_COMPONENT_SWIZZLE_IDENTITY"},
                   "imageUsageFlags": ["VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR", "VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR"]}},
                  {"VkVideoFormatPropertiesKHR": {"format": "VK_FORMAT_G8_B8R8_2PLANE_420_UNORM",
                   "imageUsageFlags": ["VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR"], "imageCreateFlags": ["VK_IMAGE_CREATE_PROTECTED_BIT"]}}]}])");
    check(LoadVideoDevice(dir + "/complete.json", complete, all_video) == VK_SUCCESS, "the complete entry loads");
    {
        const CapsAnswer a = QueryCaps(pd, main_profile);
        // The driver does not have Main, so there are no device values to fall back on. The
        // members given in the entry appear as written, 5 slots and 1920 by 1088, and the active
        // reference count, which it leaves out, is 0.
        check(a.result == VK_SUCCESS && a.caps.maxDpbSlots == 5 && a.caps.maxCodedExtent.width == 1920 &&
                  a.caps.maxCodedExtent.height == 1088 && a.caps.maxActiveReferencePictures == 0,
              "the profile the device lacks has the entry's capabilities alone");
        // The entry gives no decode flags and there is no device profile to take them from. The
        // distinct mode is expected even though NV12 has both the output and the DPB usage here.
        check(a.decode.flags == VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_DISTINCT_BIT_KHR,
              "a decoder without an output mode gets the distinct one");
        check(QueryCaps(pd, high).result == VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR,
              "the device's own profile, which no entry matches, is dropped");
        const FormatsAnswer output = QueryFormats(pd, {&main_profile.info}, VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR);
        check(output.result == VK_SUCCESS && output.formats.size() == 1 && HasFormat(output, nv12),
              "the complete format is simulated, once");
        if (output.formats.size() == 1)
            check(output.formats[0].imageCreateFlags == VK_IMAGE_CREATE_PROTECTED_BIT &&
                      output.formats[0].imageUsageFlags ==
                          (VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR | VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR),
                  "with the flags of every element that matches it");
        check(QueryFormats(pd, {&main_profile.info}, VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR).formats.size() == 1,
              "the DPB category has it too");
        // Formats common to a profile and itself are the same formats, so the repeated profile
        // must neither empty the list nor double it.
        check(QueryFormats(pd, {&main_profile.info, &main_profile.info}, VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR)
                      .formats.size() == 1,
              "a profile listed twice keeps its formats");
        check(QueryImage(pd, main_profile, nv12,
                         VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR | VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR) == VK_SUCCESS,
              "an image of the simulated format");
    }

    // Two profiles in one format query: the formats both have, with the
    // flags both have.
    std::fprintf(stderr, "=== video: two profiles in one format query\n");
    // The entry for High relies on the device and names NV12 (output, sampled) and P010 (output).
    // The entry for Main is complete and names NV12 (output, transfer source). They share one
    // format and, within it, one usage bit.
    const std::string two = VideoProfileFile(std::string(R"([{"profile": {)") + kH264Info +
                                             R"(, "VkVideoDecodeH264ProfileInfoKHR": {"stdProfileIdc": "STD_VIDEO_H264_PROFILE_IDC_HIGH"}},
      "formats": [{"VkVideoFormatPropertiesKHR": {"format": "VK_FORMAT_G8_B8R8_2PLANE_420_UNORM",
                   "imageUsageFlags": ["VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR", "VK_IMAGE_USAGE_SAMPLED_BIT"]}},
                  {"VkVideoFormatPropertiesKHR": {"format": "VK_FORMAT_G10X6_B10X6R10X6_2PLANE_420_UNORM_3PACK16",
                   "imageUsageFlags": ["VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR"]}}]},
     {"profile": {)" + kH264Info +
                                             R"(, "VkVideoDecodeH264ProfileInfoKHR": {"stdProfileIdc": "STD_VIDEO_H264_PROFILE_IDC_MAIN",
                   "pictureLayout": "VK_VIDEO_DECODE_H264_PICTURE_LAYOUT_PROGRESSIVE_KHR"}},
      "formats": [{"VkVideoFormatPropertiesKHR": {"format": "VK_FORMAT_G8_B8R8_2PLANE_420_UNORM", "imageType": "VK_IMAGE_TYPE_2D",
                   "imageTiling": "VK_IMAGE_TILING_OPTIMAL", "componentMapping": {"r": "VK_COMPONENT_SWIZZLE_IDENTITY",
                   "g": "VK_COMPONENT_SWIZZLE_IDENTITY", "b": "VK_COMPONENT_SWIZZLE_IDENTITY", "a": "VK_COMPONENT_SWIZZLE_IDENTITY"},
                   "imageUsageFlags": ["VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR", "VK_IMAGE_USAGE_TRANSFER_SRC_BIT"]}}]}])");
    check(LoadVideoDevice(dir + "/two.json", two, all_video) == VK_SUCCESS, "two entries load");
    {
        const FormatsAnswer high_alone = QueryFormats(pd, {&high.info}, VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR);
        check(high_alone.formats.size() == 2, "High alone: both formats of the device");
        // Traced through: {NV12, P010} and {NV12} have NV12 in common, and (output | sampled) &
        // (output | transfer source) leaves output. The fake driver refuses lists of two profiles,
        // so the layer has to work this out from its own data.
        const FormatsAnswer both = QueryFormats(pd, {&high.info, &main_profile.info}, VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR);
        check(both.result == VK_SUCCESS && both.formats.size() == 1 && HasFormat(both, nv12),
              "High and Main: the one format both have");
        if (both.formats.size() == 1)
            check(both.formats[0].imageUsageFlags == VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR,
                  "with the usage both have");
    }

    // Entries that cannot be read: one error line each; the read fails.
    struct Bad {
        // `what` serves both as the heading in the log and as the text of a failed check;
        // `video_profiles` is the value pasted into VideoProfileFile.
        const char *what, *video_profiles;
    };
    // Each case is well-formed JSON with a wrong type one step further in: the list itself, an
    // entry's profile, a member of the capabilities, the list of formats and a member of one
    // format.
    const Bad bad[] = {
        {"video: videoProfiles an object", "{}"},
        {"video: an entry's profile a list", R"([{"profile": []}])"},
        {"video: capabilities of the wrong type", R"([{"capabilities": {"VkVideoCapabilitiesKHR": {"maxDpbSlots": "many"}}}])"},
        {"video: formats an object", R"([{"formats": {}}])"},
        {"video: a format of the wrong type", R"([{"formats": [{"VkVideoFormatPropertiesKHR": {"format": 7}}]}])"},
    };
    // Fail-on-error is switched on only for these loads, and the expected result is the failure.
    // The cases share one file name; opening the stream truncates the file, so nothing of the
    // previous case remains in it.
    for (const Bad &b : bad) {
        std::fprintf(stderr, "=== %s\n", b.what);
        check(LoadVideoDevice(dir + "/bad.json", VideoProfileFile(b.video_profiles), all_video, true) ==
                  VK_ERROR_INITIALIZATION_FAILED,
              b.what);
    }
}

// Takes the directory for the profile files as its argument and returns 2 without one. The
// directory must exist already, because opening an output stream does not create it.
int main(int argc, char **argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    // A global that the loader reads, so it is set before the first load.
    requested_version = VK_API_VERSION_1_4;
    JsonLoader &loader = JsonLoader::Create();
    loader.layer_settings.log.debug_reports =
        DEBUG_REPORT_NOTIFICATION_BIT | DEBUG_REPORT_WARNING_BIT | DEBUG_REPORT_ERROR_BIT;
    // A made-up handle with nothing behind it. It is enough for the placement and limit tests,
    // which work on the data filled in by hand; the video queries need the fake driver's device
    // object instead.
    VkPhysicalDevice device = reinterpret_cast<VkPhysicalDevice>(static_cast<uintptr_t>(0x1000));
    PhysicalDeviceData &pdd = PhysicalDeviceData::Create(device, VK_NULL_HANDLE);
    pdd.physical_device_properties_.apiVersion = VK_API_VERSION_1_4;
    // Well above the 1024 and 2048 that the profiles further down ask for, so both values are
    // within the device's limit and the final one shows which profile was applied last.
    pdd.physical_device_properties_.limits.maxImageDimension2D = 16384;
    loader.pdd_ = &pdd;

    std::fprintf(stderr, "=== three profile families on four device families\n");
    // Four families that differ in flags, queue count and timestamp bits: index 0 does graphics,
    // compute and transfer with 1 queue, index 1 compute with 4, index 2 transfer with 2, index 3
    // video decode with 1.
    pdd.device_queue_family_properties_ = {family(VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 1, 64),
                                           family(VK_QUEUE_COMPUTE_BIT, 4, 48), family(VK_QUEUE_TRANSFER_BIT, 2, 32),
                                           family(VK_QUEUE_VIDEO_DECODE_BIT_KHR, 1, 16)};
    // Asked for in the reverse of the device's order, so the result shows a real placement. The
    // first family does compute and transfer too but has a single queue, so 2 transfer queues fit
    // only index 2 and 4 compute queues only index 1; graphics fits only index 0.
    ArrayOfVkQueueFamilyProperties wanted = {family(VK_QUEUE_TRANSFER_BIT, 2), family(VK_QUEUE_COMPUTE_BIT, 4),
                                             family(VK_QUEUE_GRAPHICS_BIT, 1)};
    check(loader.OrderQueueFamilyProperties(&wanted), "three families placed");
    // The vector is rewritten in place, in the device's order. A device family that no profile
    // family took is left out when it comes after the last one placed, so the size is 3 and not 4.
    check(wanted.size() == 3, "the free last device family is dropped");
    if (wanted.size() == 3) {
        check(flags_of(wanted[0]) == VK_QUEUE_GRAPHICS_BIT && count_of(wanted[0]) == 1, "graphics at index 0");
        check(flags_of(wanted[1]) == VK_QUEUE_COMPUTE_BIT && count_of(wanted[1]) == 4, "compute at index 1");
        check(flags_of(wanted[2]) == VK_QUEUE_TRANSFER_BIT && count_of(wanted[2]) == 2, "transfer at index 2");
        // The profile family left the bits at 0, and 64 is the number of the device family at
        // index 0, where it was placed.
        check(wanted[0].properties_2.queueFamilyProperties.timestampValidBits == 64, "unset field from the device");
    }

    std::fprintf(stderr, "=== a gap filled from the device family\n");
    // Video decode fits only index 3 and graphics only index 0, which leaves 1 and 2 open between
    // them. The queue count of 0 counts as not set, so the device's count of 1 is taken.
    wanted = {family(VK_QUEUE_VIDEO_DECODE_BIT_KHR, 1), family(VK_QUEUE_GRAPHICS_BIT, 0)};
    check(loader.OrderQueueFamilyProperties(&wanted), "two families placed");
    check(wanted.size() == 4, "placed at indices 0 and 3");
    if (wanted.size() == 4) {
        check(flags_of(wanted[0]) == VK_QUEUE_GRAPHICS_BIT && count_of(wanted[0]) == 1, "graphics, count from device");
        // An index between two placed families cannot be dropped, as that would shift the later
        // ones, so it is filled with the device's own family.
        check(flags_of(wanted[1]) == VK_QUEUE_COMPUTE_BIT && count_of(wanted[1]) == 4, "gap 1 is the device's");
        check(flags_of(wanted[2]) == VK_QUEUE_TRANSFER_BIT && count_of(wanted[2]) == 2, "gap 2 is the device's");
        check(flags_of(wanted[3]) == VK_QUEUE_VIDEO_DECODE_BIT_KHR, "video decode at index 3");
    }

    std::fprintf(stderr, "=== each supported, not all at once\n");
    // Taken singly, each fits index 1. Index 0 also does compute but has one queue, too few for
    // either, so both compete for the same device family and the placement as a whole must fail.
    wanted = {family(VK_QUEUE_COMPUTE_BIT, 4), family(VK_QUEUE_COMPUTE_BIT, 3)};
    check(!loader.OrderQueueFamilyProperties(&wanted), "two families wanting the one compute family");

    std::fprintf(stderr, "=== more profile families than device families\n");
    // With no flags and one queue each of these fits all four device families, so the failure
    // comes from the number alone: five families cannot have an index each among four.
    wanted = {family(0, 1), family(0, 1), family(0, 1), family(0, 1), family(0, 1)};
    check(!loader.OrderQueueFamilyProperties(&wanted), "five families on four");

    std::fprintf(stderr, "=== sixteen device families, one that none gives\n");
    // Replaces the four families for the rest of main. All sixteen are alike with one queue, so a
    // family of two queues has no candidate, and the search has to end with a failure however many
    // families there are.
    pdd.device_queue_family_properties_.assign(16, family(VK_QUEUE_GRAPHICS_BIT, 1));
    wanted = {family(VK_QUEUE_GRAPHICS_BIT, 2)};
    check(!loader.OrderQueueFamilyProperties(&wanted), "no place for a family of two queues");

    std::fprintf(stderr, "=== required profiles: a diamond with a cycle\n");
    const std::string file = dir + "/profiles.json";
    // VP_TAVRUNE_a requires b and c, both require d, and d requires a again. The loader meets d by
    // two paths and must not follow the way back to a for ever. Only a asks for 1024; the other
    // three ask for 2048, so the final limit tells the order of application.
    std::ofstream(file)
        << R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-303.json#",
  "capabilities": {"a": {"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 1024}}}},
                   "d": {"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 2048}}}}},
  "profiles": {
    "VP_TAVRUNE_a": {"api-version": "1.3.0", "capabilities": ["a"], "profiles": ["VP_TAVRUNE_b", "VP_TAVRUNE_c"]},
    "VP_TAVRUNE_b": {"api-version": "1.3.0", "capabilities": ["d"], "profiles": ["VP_TAVRUNE_d"]},
    "VP_TAVRUNE_c": {"api-version": "1.3.0", "capabilities": ["d"], "profiles": ["VP_TAVRUNE_d"]},
    "VP_TAVRUNE_d": {"api-version": "1.3.0", "capabilities": ["d"], "profiles": ["VP_TAVRUNE_a"]}}})";
    loader.layer_settings.simulate.profile_file = file;
    loader.layer_settings.simulate.profile_name = "VP_TAVRUNE_a";
    check(loader.LoadProfilesDatabase() == VK_SUCCESS, "the file loads");
    check(loader.LoadDevice("harness device", &pdd) == VK_SUCCESS, "the profiles apply");
    // Were one of the required profiles applied after a, the limit would read 2048.
    check(pdd.physical_device_properties_.limits.maxImageDimension2D == 1024, "the requested profile applies last");
    std::fprintf(stderr, "=== video profiles enumerated from the codec model\n");
    std::vector<std::string> names;
    // The two flags start from opposite values. `chains_ok` holds until a bad chain clears it,
    // while `high_separate_ok` has to be earned: if the wanted name never comes up it stays false
    // and its check fails.
    bool chains_ok = true, high_separate_ok = false;
    ForEachVideoProfile([&](const VkVideoProfileInfoKHR &info, const char *name) {
        names.push_back(name);
        if (info.videoCodecOperation != VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR) return;
        const auto *h264 = static_cast<const VkVideoDecodeH264ProfileInfoKHR *>(info.pNext);
        // The structure must be present, of the right type and the last in the chain. The return
        // leaves this one call of the lambda, and the enumeration goes on with the next profile.
        if (!h264 || h264->sType != VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PROFILE_INFO_KHR || h264->pNext) {
            chains_ok = false;
            return;
        }
        // Picked because each part of the name differs from the common case. "12:10-bit" is luma
        // before chroma, so the depths must be 12 and 10 in that order, which would expose swapped
        // depths.
        if (std::string(name) == "H.264 Decode (4:2:2 12:10-bit) High interlaced (separate planes)")
            high_separate_ok = h264->stdProfileIdc == STD_VIDEO_H264_PROFILE_IDC_HIGH &&
                               h264->pictureLayout ==
                                   VK_VIDEO_DECODE_H264_PICTURE_LAYOUT_INTERLACED_SEPARATE_PLANES_BIT_KHR &&
                               info.chromaSubsampling == VK_VIDEO_CHROMA_SUBSAMPLING_422_BIT_KHR &&
                               info.lumaBitDepth == VK_VIDEO_COMPONENT_BIT_DEPTH_12_BIT_KHR &&
                               info.chromaBitDepth == VK_VIDEO_COMPONENT_BIT_DEPTH_10_BIT_KHR;
    });
    auto has = [&](const std::string &n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    // `rfind(p, 0) == 0` looks for the text at position 0 only, which makes it a test for a
    // prefix.
    auto count_prefix = [&](const std::string &p) {
        return std::count_if(names.begin(), names.end(), [&](const std::string &n) { return n.rfind(p, 0) == 0; });
    };
    check(chains_ok, "each H.264 decode info chain holds its profile structure alone");
    // The idc moves from Baseline to Main while the layout stays progressive: the enumeration runs
    // through the codec structure's first member before it advances the next.
    check(names.size() >= 2 && names[0] == "H.264 Decode (4:2:0 8-bit) Baseline progressive" &&
              names[1] == "H.264 Decode (4:2:0 8-bit) Main progressive",
          "the first member changes fastest");
    check(has("H.264 Decode (4:2:0 10:8-bit) Main progressive"), "luma and chroma depths that differ");
    check(high_separate_ok, "the members and depths behind a name");
    // Six idc values times three picture layouts give 18. The closing bracket in the prefix keeps
    // out the names with two depths, which have a colon there. The same 18 is expected below for
    // an entry that names no codec structure.
    check(count_prefix("H.264 Decode (4:2:0 8-bit) ") == 18, "six profiles by three layouts");
    check(has("H.264 Decode (monochrome 10-bit) Main progressive"), "monochrome with equal depths");
    // The colon after the first depth appears only in names whose luma and chroma depths differ.
    // Monochrome has no chroma, so such a pair would have no meaning.
    check(count_prefix("H.264 Decode (monochrome 10:") == 0 && count_prefix("H.264 Decode (monochrome 8:") == 0,
          "no monochrome profile with two depths");

    std::fprintf(stderr, "=== video profile info chains and profile entries\n");
    {
        // Each enumerated profile, copied into a chain: valid, in the input's
        // order, equal to its copies and to no other profile.
        std::vector<VideoProfileInfoChain> chains;
        // Runs in step with `chains`: the name at an index belongs to the chain at the same index,
        // which the matching loop below relies on.
        std::vector<std::string> chain_names;
        ForEachVideoProfile([&](const VkVideoProfileInfoKHR& info, const char* name) {
            // The chain object makes its own copy of the structures. As the vector grows it
            // relocates its elements, so a chain that linked to its old address would break; the
            // check on `first` below would catch that.
            chains.emplace_back(&info);
            chain_names.push_back(name);
        });
        bool copies_ok = true;
        for (const VideoProfileInfoChain& c : chains) {
            // Covers the copy constructor and, through a default-constructed object, the
            // assignment. Both must link the structures of the new object, which is why the pNext
            // pointers have to differ while equality and hash agree.
            VideoProfileInfoChain copy(c), assigned;
            assigned = c;
            copies_ok = copies_ok && c.valid && copy == c && assigned == c && copy.Hash() == c.Hash() &&
                        copy.video_profile_info_.pNext != c.video_profile_info_.pNext;
        }
        check(copies_ok, "a chain equals its copies, which hold their own structures");
        // The set drops chains that compare equal, so an unchanged size means no two profiles were
        // taken for the same one.
        std::unordered_set<VideoProfileInfoChain> distinct(chains.begin(), chains.end());
        check(distinct.size() == chains.size(), "every enumerated profile is a different chain");
        const VideoProfileInfoChain& first = chains.front();
        check(first.video_profile_info_.pNext ==
                      reinterpret_cast<const void*>(&first.video_decode_h_264_profile_info_) &&
                  first.video_decode_h_264_profile_info_.pNext == nullptr,
              "the copy links its own structures");

        // Chains an application may give.
        VkVideoDecodeH264ProfileInfoKHR h264{};
        h264.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PROFILE_INFO_KHR;
        // Copied before the next line sets the link, so its own pNext is null and the chain ends
        // there. Copied afterwards, it would point to itself and the chain would have no end.
        VkVideoDecodeH264ProfileInfoKHR h264_again = h264;
        h264.pNext = &h264_again;
        VkVideoProfileInfoKHR twice{};
        twice.sType = VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR;
        twice.pNext = &h264;
        check(!VideoProfileInfoChain(&twice).valid, "a structure given twice makes the chain invalid");
        VkVideoProfileListInfoKHR foreign{};
        foreign.sType = VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR;
        // Starts as a copy with a valid type, and only the link is replaced. The profile list is a
        // real Vulkan structure but does not belong in a profile's own chain.
        VkVideoProfileInfoKHR other = twice;
        other.pNext = &foreign;
        check(!VideoProfileInfoChain(&other).valid, "a structure of another kind makes the chain invalid");
        check(!VideoProfileInfoChain(nullptr).valid && VideoProfileInfoChain(nullptr) != first,
              "no chain is invalid and equals no profile");

        // Profile entries matched against every enumerated profile.
        auto parse = [](const char* text) {
            Json::Value v;
            Json::Reader().parse(text, v);
            return v;
        };
        struct Entry {
            const char* what;
            const char* json;
            bool valid;
            // For an entry that is not valid both counts are 0, because the loop below does not
            // try it against the profiles.
            size_t matching, complete;  // profiles it matches, and is complete for
            const char* first_match;
        };
        const char* h264_420_8 =
            "\"VkVideoProfileInfoKHR\": {\"videoCodecOperation\": "
            "\"VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR\", "
            "\"chromaSubsampling\": [\"VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR\"], \"lumaBitDepth\": "
            "[\"VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR\"], \"chromaBitDepth\": "
            "[\"VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR\"]}";
        // The three strings are named because `entries` keeps only their c_str() pointers; they
        // have to live as long as the table.
        const std::string full = std::string("{\"profile\": {") + h264_420_8 +
                                 ", \"VkVideoDecodeH264ProfileInfoKHR\": {\"stdProfileIdc\": "
                                 "\"STD_VIDEO_H264_PROFILE_IDC_HIGH\", \"pictureLayout\": "
                                 "\"VK_VIDEO_DECODE_H264_PICTURE_LAYOUT_PROGRESSIVE_KHR\"}}}";
        const std::string info_only = std::string("{\"profile\": {") + h264_420_8 + "}}";
        const std::string h265 = std::string("{\"profile\": {") + h264_420_8 +
                                 ", \"VkVideoDecodeH265ProfileInfoKHR\": {\"stdProfileIdc\": "
                                 "\"STD_VIDEO_H265_PROFILE_IDC_MAIN\"}}}";
        // How the counts arise: with every member given, one profile matches and is complete. The
        // info alone fits all 18 combinations of idc and layout but is complete for none. An H.265
        // structure beside the H.264 operation fits nothing, and an entry without a profile object
        // restricts nothing, so it matches all profiles.
        const Entry entries[] = {
            {"every member given", full.c_str(), true, 1, 1, "H.264 Decode (4:2:0 8-bit) High progressive"},
            {"the info structure alone", info_only.c_str(), true, 18, 0,
             "H.264 Decode (4:2:0 8-bit) Baseline progressive"},
            {"a structure of another codec", h265.c_str(), true, 0, 0, nullptr},
            {"no profile object", "{\"capabilities\": {}}", true, chains.size(), 0, nullptr},
            {"profile not an object", "{\"profile\": []}", false, 0, 0, nullptr},
            {"entry not an object", "[]", false, 0, 0, nullptr},
            {"a name instead of a list of flags",
             "{\"profile\": {\"VkVideoProfileInfoKHR\": {\"chromaSubsampling\": "
             "\"VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR\"}}}",
             false, 0, 0, nullptr},
            {"an unknown value name",
             "{\"profile\": {\"VkVideoProfileInfoKHR\": {\"videoCodecOperation\": \"VK_NOT_A_CODEC\"}}}",
             false, 0, 0, nullptr},
            {"a structure that is not an object", "{\"profile\": {\"VkVideoDecodeH264ProfileInfoKHR\": 7}}",
             false, 0, 0, nullptr},
        };
        for (const Entry& e : entries) {
            const JsonVideoProfileInfo info(parse(e.json));
            size_t matching = 0, complete = 0;
            std::string first_match;
            // Validity is part of the loop condition, so an entry that could not be read is never
            // matched and keeps both counts at 0.
            for (size_t i = 0; info.IsValid() && i < chains.size(); ++i) {
                if (!info.IsMatching(chains[i])) continue;
                // The post-increment makes this true for the first match only, so the name kept is
                // the earliest in enumeration order.
                if (matching++ == 0) first_match = chain_names[i];
                if (info.IsComplete(chains[i])) ++complete;
            }
            check(info.IsValid() == e.valid, e.what);
            check(matching == e.matching && complete == e.complete, e.what);
            if (e.first_match) check(first_match == e.first_match, e.what);
        }
    }

    std::fprintf(stderr, "=== video capabilities\n");
    {
        // Both predicates say yes to everything, so the codec operation alone decides which
        // structures are linked.
        auto all_versions = [](uint32_t) { return true; };
        auto all_extensions = [](const char *) { return true; };
        // An empty chain for H.264 decode: the codec's structures, the last first.
        VideoCapabilitiesChain h264(VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR, all_versions, all_extensions);
        // The expected order is the base structure, the H.264 one, then the general decode one. A
        // structure that does not belong to the operation has sType 0, which is how the encode one
        // shows that it was left out.
        check(h264.valid && h264.video_capabilities_.sType == VK_STRUCTURE_TYPE_VIDEO_CAPABILITIES_KHR &&
                  h264.video_capabilities_.pNext == &h264.video_decode_h_264_capabilities_ &&
                  h264.video_decode_h_264_capabilities_.pNext == &h264.video_decode_capabilities_ &&
                  h264.video_decode_capabilities_.pNext == nullptr && h264.video_encode_capabilities_.sType == 0,
              "the H.264 decode capabilities chain");
        // Structures whose extension is missing are left out.
        VideoCapabilitiesChain encode(
            VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR, all_versions, [](const char *name) {
                // Allows the encode queue and the H.264 encode extension and no other, so the
                // structure for quantization maps must be missing from the chain.
                return std::string(name) == "VK_KHR_video_encode_queue" ||
                       std::string(name) == "VK_KHR_video_encode_h264";
            });
        int encode_structs = 0;
        // Starts behind the base structure, so only the linked ones are counted: the H.264 encode
        // structure and the general encode one make 2.
        for (auto *p = static_cast<const VkBaseInStructure *>(encode.video_capabilities_.pNext); p; p = p->pNext)
            ++encode_structs;
        check(encode.valid && encode_structs == 2 && encode.video_encode_h_264_capabilities_.sType != 0 &&
                  encode.video_encode_capabilities_.sType != 0 &&
                  encode.video_encode_quantization_map_capabilities_.sType == 0,
              "only the structures whose extension is there");
        check(!VideoCapabilitiesChain(VK_VIDEO_CODEC_OPERATION_NONE_KHR, all_versions, all_extensions).valid,
              "an unknown operation gives an invalid chain");
        VideoCapabilitiesChain copy(h264);
        check(copy.valid && copy.video_capabilities_.pNext == &copy.video_decode_h_264_capabilities_ &&
                  copy.video_decode_h_264_capabilities_.pNext == &copy.video_decode_capabilities_,
              "a copy links its own structures");

        auto parse = [](const char *text) {
            Json::Value v;
            Json::Reader().parse(text, v);
            return JsonVideoProfileCaps(v);
        };
        const JsonVideoProfileCaps given = parse(
            "{\"capabilities\": {\"VkVideoCapabilitiesKHR\": {\"maxDpbSlots\": 17, \"minCodedExtent\": {\"width\": "
            "16, \"height\": 32}, \"flags\": [\"VK_VIDEO_CAPABILITY_SEPARATE_REFERENCE_IMAGES_BIT_KHR\"], "
            "\"stdHeaderVersion\": {\"extensionName\": \"VK_STD_vulkan_video_codec_h264_decode\", \"specVersion\": "
            "4194304}}, \"VkVideoDecodeH264CapabilitiesKHR\": {\"maxLevelIdc\": \"STD_VIDEO_H264_LEVEL_IDC_5_2\"}}}");
        check(given.IsValid(), "a capabilities object is read");
        VideoCapabilitiesChain written = h264;
        // Set to a value that the JSON does not mention. CopyTo must bring it back to 0, which
        // shows that it writes over cleared structures and does not merge into what was there.
        written.video_capabilities_.maxActiveReferencePictures = 9;
        given.CopyTo(written);
        const VkVideoCapabilitiesKHR &w = written.video_capabilities_;
        check(w.maxDpbSlots == 17 && w.minCodedExtent.width == 16 && w.minCodedExtent.height == 32 &&
                  w.flags == VK_VIDEO_CAPABILITY_SEPARATE_REFERENCE_IMAGES_BIT_KHR &&
                  std::string(w.stdHeaderVersion.extensionName) == "VK_STD_vulkan_video_codec_h264_decode" &&
                  w.stdHeaderVersion.specVersion == 4194304 && w.maxActiveReferencePictures == 0 &&
                  written.video_decode_h_264_capabilities_.maxLevelIdc == STD_VIDEO_H264_LEVEL_IDC_5_2 &&
                  w.pNext == &written.video_decode_h_264_capabilities_,
              "copied: the given members over zeroed structures, links kept");

        // Combined requirements: max keeps the larger, min the smaller; two
        // different header versions conflict.
        JsonVideoProfileCaps merged = given;
        // Works on a copy, as `given` is needed unchanged below. Slots keep the larger of 17 and
        // 9. The smallest coded extent keeps the smaller value per member: 16 of 16 and 64 for the
        // width, 8 of 32 and 8 for the height.
        check(merged.Combine(&loader.layer_settings,
                             parse("{\"capabilities\": {\"VkVideoCapabilitiesKHR\": {\"maxDpbSlots\": 9, "
                                   "\"minCodedExtent\": {\"width\": 64, \"height\": 8}}}}")),
              "compatible requirements combine");
        VideoCapabilitiesChain combined = h264;
        merged.CopyTo(combined);
        check(combined.video_capabilities_.maxDpbSlots == 17 && combined.video_capabilities_.minCodedExtent.width == 16 &&
                  combined.video_capabilities_.minCodedExtent.height == 8,
              "the stronger requirement wins, member by member");
        std::fprintf(stderr, "=== video capabilities: a conflict\n");
        // The version has to be equal on both sides, and 4194304 against 1 has no stronger value
        // to prefer.
        check(!merged.Combine(&loader.layer_settings,
                              parse("{\"capabilities\": {\"VkVideoCapabilitiesKHR\": {\"stdHeaderVersion\": "
                                    "{\"specVersion\": 1}}}}")),
              "two header versions conflict");

        // Over a device's capabilities: met, or warned and failed.
        std::fprintf(stderr, "=== video capabilities: over the device\n");
        // Meets `given` with room to spare: 32 slots for 17, a smallest height of 16 for 32, one
        // flag more than asked, level 6.2 for 5.2, and the same header name and version.
        VideoCapabilitiesChain device = h264;
        device.video_capabilities_.maxDpbSlots = 32;
        device.video_capabilities_.minCodedExtent = {16, 16};
        device.video_capabilities_.flags = VK_VIDEO_CAPABILITY_SEPARATE_REFERENCE_IMAGES_BIT_KHR |
                                           VK_VIDEO_CAPABILITY_PROTECTED_CONTENT_BIT_KHR;
        std::strcpy(device.video_capabilities_.stdHeaderVersion.extensionName, "VK_STD_vulkan_video_codec_h264_decode");
        device.video_capabilities_.stdHeaderVersion.specVersion = 4194304;
        device.video_decode_h_264_capabilities_.maxLevelIdc = STD_VIDEO_H264_LEVEL_IDC_6_2;
        VideoCapabilitiesChain met = device;
        // A device that meets a requirement takes on the required value and does not keep its
        // better one: 32 slots become 17, and the smallest height rises from 16 to 32.
        check(given.Override(&loader.layer_settings, met, "H.264 device profile", true) &&
                  met.video_capabilities_.maxDpbSlots == 17 && met.video_capabilities_.minCodedExtent.height == 32 &&
                  met.video_decode_h_264_capabilities_.maxLevelIdc == STD_VIDEO_H264_LEVEL_IDC_5_2,
              "a device that meets the requirements takes them");
        VideoCapabilitiesChain short_device = device;
        // One slot too few and another header name. The result is false, yet the values are
        // written all the same, so after a failure the chain holds the requirements and not what
        // the device can do.
        short_device.video_capabilities_.maxDpbSlots = 16;
        std::strcpy(short_device.video_capabilities_.stdHeaderVersion.extensionName, "VK_STD_other");
        check(!given.Override(&loader.layer_settings, short_device, "H.264 short profile", true) &&
                  short_device.video_capabilities_.maxDpbSlots == 17 &&
                  std::string(short_device.video_capabilities_.stdHeaderVersion.extensionName) ==
                      "VK_STD_vulkan_video_codec_h264_decode",
              "a device below a requirement is overridden and fails");

        // Capabilities objects that cannot be read.
        for (const char *bad :
             {"{\"capabilities\": []}", "{\"capabilities\": {\"VkVideoCapabilitiesKHR\": {\"maxDpbSlots\": \"x\"}}}",
              "{\"capabilities\": {\"VkVideoCapabilitiesKHR\": {\"minCodedExtent\": 5}}}",
              "{\"capabilities\": {\"VkVideoCapabilitiesKHR\": {\"flags\": [\"VK_NOT_A_FLAG\"]}}}",
              "{\"capabilities\": {\"VkVideoCapabilitiesKHR\": {\"maxDpbSlots\": -1}}}",
              "{\"capabilities\": {\"VkVideoDecodeH264CapabilitiesKHR\": 3}}"})
            check(!parse(bad).IsValid(), bad);
        // Leaving the object out is allowed, unlike giving it the wrong type as in the cases
        // above.
        check(parse("{\"formats\": []}").IsValid(), "no capabilities object: valid, nothing given");
    }

    std::fprintf(stderr, "=== video limit holders\n");
    {
        struct Case {
            const char *what;
            bool combined, met;      // what Combine of both requirements and Override gave
            uint32_t limit, device;  // the requirement and the device's value after Override
        };
        // The holder and the device value are passed by value, so each row starts with no limit
        // and its own device number. The order is the loader's: combine both requirements first,
        // then apply the outcome to the device.
        auto run = [](auto holder, uint32_t a, uint32_t b, uint32_t device, const char *what) {
            Case c{what, holder.Combine(a), false, 0, device};
            // Combine stands on the left so that it runs even if the first call failed; with the
            // operands swapped, && could skip it and the limit would lack `b`.
            c.combined = holder.Combine(b) && c.combined;
            c.met = holder.Override(device);
            c.limit = holder.limit.value_or(0);
            c.device = device;
            return c;
        };
        // The flags rows show the rule best: 0x1 and 0x4 combine to 0x5. A device with 0x7 holds
        // both bits and meets it; 0x3 lacks 0x4 and does not. In the conflicting row, 4 and then
        // 5, the first requirement stays as the limit.
        Case cases[] = {
            // exact: equal requirements combine, different ones conflict; the device must be equal
            run(LimitExact<uint32_t>{}, 4, 4, 4, "exact, equal"),
            run(LimitExact<uint32_t>{}, 4, 5, 4, "exact, conflict"),
            run(LimitExact<uint32_t>{}, 4, 4, 8, "exact, device differs"),
            // min (smaller is better): the smallest wins, the device must be at or below it
            run(LimitMin<uint32_t>{}, 64, 16, 16, "min, device equal"),
            run(LimitMin<uint32_t>{}, 64, 16, 32, "min, device above"),
            // max (larger is better): the largest wins, the device must be at or above it
            run(LimitMax<uint32_t>{}, 8, 17, 17, "max, device equal"),
            run(LimitMax<uint32_t>{}, 8, 17, 16, "max, device below"),
            // flags: ORed, the device must hold every bit
            run(LimitFlags<uint32_t>{}, 0x1, 0x4, 0x7, "flags, device holds them"),
            run(LimitFlags<uint32_t>{}, 0x1, 0x4, 0x3, "flags, device lacks one"),
        };
        // One element per row of `cases`, in the same order, so a row added to one table needs its
        // counterpart in the other.
        const struct {
            bool combined, met;
            uint32_t limit;
        } expected[] = {{true, true, 4},   {false, true, 4},  {true, false, 4},
                        {true, true, 16},  {true, false, 16}, {true, true, 17},
                        {true, false, 17}, {true, true, 0x5}, {true, false, 0x5}};
        for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
            const Case& c = cases[i];
            // The device value is compared with the expected limit in each row, whether met or
            // not, because Override writes the limit in both cases: a device at 32 with a limit of
            // 16 ends at 16 and counts as not met.
            check(c.combined == expected[i].combined && c.met == expected[i].met &&
                      c.limit == expected[i].limit && c.device == expected[i].limit,
                  c.what);
        }
        // Without a requirement the device's value stands and counts as met.
        uint32_t device_value = 9;
        check(LimitMax<uint32_t>{}.Override(device_value) && device_value == 9,
              "no requirement, device kept");
    }

    // Comes last because each load inside sets up the loader for the null instance anew. Nothing
    // after this call uses `loader` or `pdd`, and later tests that need them belong above it.
    VideoQueries(dir);

    std::fprintf(stderr, "=== done\n");
    return 0;
}
