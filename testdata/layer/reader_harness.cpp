// Calls the generated readers of the profiles layer directly, outside the
// loader, on hostile JSON: wrong types at every level, over-long arrays and
// strings, unknown names, huge numbers, deep nesting. Built with
// AddressSanitizer and UndefinedBehaviorSanitizer. Before each case it
// writes "=== <case>" to standard error, where the layer also logs, so the
// test can count the warnings of each case; a broken post-condition prints
// "CHECK FAILED".
#include "profiles_generated.cpp"

#include <cstdio>
#include <sstream>

namespace {

// A text that fails to parse is reported and replaced by a null value, so the case still runs, but
// on null instead of its intended input. jsoncpp's default settings accept a root that is neither
// object nor array, which the bare true and [1, 2] cases rely on.
Json::Value parse(const std::string &text) {
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &root, &errors)) {
        std::fprintf(stderr, "CHECK FAILED: the case's JSON does not parse: %s\n", errors.c_str());
        return Json::Value();
    }
    return root;
}

// Reports and carries on, so one broken condition does not hide the cases after it. Nothing is
// counted or returned: standard error is the sole record.
void check(bool ok, const char *what) {
    if (!ok) std::fprintf(stderr, "CHECK FAILED: %s\n", what);
}

// The separator goes between items and not after the last, so the result can be placed straight
// into a JSON array: repeat("1", 3) gives "1,1,1". A count of zero gives an empty string.
std::string repeat(const std::string &item, int n, const char *sep = ",") {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? sep : "") + item;
    return out;
}

}  // namespace

// The cases run in sequence on one shared loader and one device record that is not reset between
// them. A value kept by one case is still there for the next, and the copy test at the end depends
// on layouts read earlier, so reordering cases can change what the checks see.
int main() {
    requested_version = VK_API_VERSION_1_4;
    JsonLoader &loader = JsonLoader::Create();
    // An invented handle, as no Vulkan instance or device is created here. It must not reach a
    // real driver.
    VkPhysicalDevice device = reinterpret_cast<VkPhysicalDevice>(static_cast<uintptr_t>(0x1000));
    PhysicalDeviceData &pdd = PhysicalDeviceData::Create(device, VK_NULL_HANDLE);
    pdd.physical_device_properties_.apiVersion = VK_API_VERSION_1_4;
    // GetStruct is handed its destination, but GetProperty gets just a block name; its results are
    // checked in this same record.
    loader.pdd_ = &pdd;
    const char *dev = "harness device";

    // Has to run before the case's parse() call as well as its read, so that a parse failure is
    // also listed under the right marker.
    auto begin = [](const char *name) {
        std::fflush(stdout);
        std::fprintf(stderr, "=== %s\n", name);
    };

    begin("limits of the wrong type");
    loader.GetStruct(dev, false, parse(R"({"limits": "not an object"})"), &pdd.physical_device_properties_);
    begin("properties of the wrong type");
    loader.GetStruct(dev, false, parse("[1, 2]"), &pdd.physical_device_properties_);
    begin("negative unsigned limit");
    // Plain conversion to 32 unsigned bits would turn -1 into 4294967295, a plausible-looking huge
    // limit.
    loader.GetStruct(dev, false, parse(R"({"limits": {"maxImageDimension1D": -1}})"), &pdd.physical_device_properties_);
    begin("huge unsigned limit");
    // In C++, converting a double to an integer type that cannot hold it is undefined, so the
    // range has to be tested before the conversion.
    loader.GetStruct(dev, false, parse(R"({"limits": {"maxImageDimension1D": 1e300}})"),
                     &pdd.physical_device_properties_);
    begin("signed limit out of range");
    // 3000000000 fits an unsigned 32-bit integer but exceeds 2147483647, the largest value of this
    // signed member.
    loader.GetStruct(dev, false, parse(R"({"limits": {"minTexelOffset": 3000000000}})"),
                     &pdd.physical_device_properties_);
    begin("negative size_t limit");
    loader.GetStruct(dev, false, parse(R"({"limits": {"minMemoryMapAlignment": -5}})"),
                     &pdd.physical_device_properties_);
    begin("too many array elements");
    // The member holds three elements. A fourth written without a bound would land in
    // maxComputeWorkGroupInvocations, the next member of the structure.
    loader.GetStruct(dev, false, parse(R"({"limits": {"maxComputeWorkGroupCount": [1, 2, 3, 4, 5]}})"),
                     &pdd.physical_device_properties_);
    check(pdd.physical_device_properties_.limits.maxComputeWorkGroupCount[2] == 3, "first three elements kept");
    begin("array element of the wrong type");
    loader.GetStruct(dev, false, parse(R"({"limits": {"maxComputeWorkGroupCount": [1, "two", 3]}})"),
                     &pdd.physical_device_properties_);
    begin("float beyond float range");
    // 1e39 is an ordinary double but lies above the largest float, about 3.4e38, so the trouble
    // arises on narrowing and not in the parser.
    loader.GetStruct(dev, false, parse(R"({"limits": {"pointSizeRange": [1e39, 1.0]}})"),
                     &pdd.physical_device_properties_);
    begin("deep nesting where a number belongs");
    // The 500 arrays inside two objects stay below jsoncpp's default nesting limit of 1000, so the
    // text parses and the nested value does reach the reader.
    loader.GetStruct(dev, false,
                     parse(R"({"limits": {"maxImageDimension1D": )" + repeat("[", 500, "") + repeat("]", 500, "") +
                           "}}"),
                     &pdd.physical_device_properties_);
    begin("boolean of the wrong type");
    loader.GetStruct(dev, false, parse(R"({"sparseProperties": {"residencyStandard2DBlockShape": "true"}})"),
                     &pdd.physical_device_properties_);
    begin("device name not a string");
    loader.GetStruct(dev, false, parse(R"({"deviceName": 7})"), &pdd.physical_device_properties_);

    begin("over-long driver name");
    // 300 characters exceed the 256 bytes of driverName, which include the final NUL.
    loader.GetStruct(dev, false, parse(R"({"driverName": ")" + std::string(300, 'x') + R"("})"),
                     &pdd.physical_device_vulkan_12_properties_);
    // The registry marks its strings not modifiable; the reader they share
    // cuts a modifiable one to its size with a final NUL.
    begin("over-long modifiable string");
    char text[8];
    // Filling the buffer with a non-zero byte leaves no NUL in it, so the comparison below can
    // succeed only if the reader writes its own: seven of the twelve letters, then NUL in the
    // eighth byte.
    std::memset(text, 'y', sizeof(text));
    loader.GetArray(dev, parse(R"({"name": "abcdefghijkl"})"), "name", "name", text, false);
    check(std::strcmp(text, "abcdefg") == 0, "string cut to its size with a final NUL");
    begin("driver name not a string");
    loader.GetStruct(dev, false, parse(R"({"driverName": ["x"]})"), &pdd.physical_device_vulkan_12_properties_);
    begin("unknown flag name");
    loader.GetStruct(dev, false,
                     parse(R"({"subgroupSupportedStages": ["VK_SHADER_STAGE_VERTEX_BIT", "VK_SHADER_STAGE_BOGUS"]})"),
                     &pdd.physical_device_vulkan_11_properties_);
    // Compares the whole mask instead of testing one bit, so it also shows that the unknown name
    // added no other bits.
    check(pdd.physical_device_vulkan_11_properties_.subgroupSupportedStages == VK_SHADER_STAGE_VERTEX_BIT,
          "known flag kept");
    begin("flags not a list");
    // The name is a valid flag, but it stands alone instead of in an array.
    loader.GetStruct(dev, false, parse(R"({"subgroupSupportedStages": "VK_SHADER_STAGE_VERTEX_BIT"})"),
                     &pdd.physical_device_vulkan_11_properties_);
    begin("unknown enumerant");
    loader.GetStruct(dev, false, parse(R"({"pointClippingBehavior": "VK_POINT_CLIPPING_BEHAVIOR_NOWHERE"})"),
                     &pdd.physical_device_vulkan_11_properties_);
    begin("enumerant of the wrong type");
    loader.GetStruct(dev, false, parse(R"({"pointClippingBehavior": {}})"), &pdd.physical_device_vulkan_11_properties_);
    begin("huge 64-bit limit");
    // 1e30 is beyond even an unsigned 64-bit integer, whose maximum is about 1.8e19.
    loader.GetStruct(dev, false, parse(R"({"maxMemoryAllocationSize": 1e30})"),
                     &pdd.physical_device_vulkan_11_properties_);
    begin("too many UUID bytes");
    // A Vulkan UUID has 16 bytes, so four of these twenty elements have no place.
    loader.GetStruct(dev, false, parse(R"({"deviceUUID": [)" + repeat("1", 20) + "]}"),
                     &pdd.physical_device_vulkan_11_properties_);
    begin("UUID byte out of range");
    // Cut down to one byte, 300 would become 44.
    loader.GetStruct(dev, false, parse(R"({"deviceUUID": [300]})"), &pdd.physical_device_vulkan_11_properties_);

    begin("feature as a string");
    loader.GetStruct(dev, false, parse(R"({"samplerMirrorClampToEdge": "yes"})"),
                     &pdd.physical_device_vulkan_12_features_);
    begin("feature as 2");
    // VkBool32 has just two valid values, 0 and 1, so 2 is a number of the right kind but not a
    // boolean.
    loader.GetStruct(dev, false, parse(R"({"samplerMirrorClampToEdge": 2})"), &pdd.physical_device_vulkan_12_features_);
    begin("features of the wrong type");
    loader.GetStruct(dev, false, parse(R"(true)"), &pdd.physical_device_vulkan_12_features_);
    begin("fine: feature as 1");
    loader.GetStruct(dev, false, parse(R"({"samplerMirrorClampToEdge": 1})"), &pdd.physical_device_vulkan_12_features_);
    check(pdd.physical_device_vulkan_12_features_.samplerMirrorClampToEdge == VK_TRUE, "1 reads as VK_TRUE");
    begin("fine: feature as a boolean");
    // The unknown member sits beside a known one, and the check below shows that the known one is
    // still read.
    loader.GetStruct(dev, false, parse(R"({"drawIndirectCount": true, "unknownMember": {"deep": [1]}})"),
                     &pdd.physical_device_vulkan_12_features_);
    check(pdd.physical_device_vulkan_12_features_.drawIndirectCount == VK_TRUE, "true reads as VK_TRUE");

    begin("extent of the wrong type");
    loader.GetStruct(dev, false, parse(R"({"maxFragmentSize": 3})"),
                     &pdd.physical_device_fragment_shading_rate_properties_);
    begin("extent member negative");
    // One bad member must not cost its sibling: width is negative, while height is valid and is
    // checked afterwards.
    loader.GetStruct(dev, false, parse(R"({"maxFragmentSize": {"width": -1, "height": 4}})"),
                     &pdd.physical_device_fragment_shading_rate_properties_);
    check(pdd.physical_device_fragment_shading_rate_properties_.maxFragmentSize.height == 4, "valid height kept");

    begin("too many image layouts");
    // The 70 names exceed the 64 entries kept. The count must be clamped together with the list,
    // since whoever reads the list trusts the count for its length.
    loader.GetProperty(dev, false,
                       parse(R"({"VkPhysicalDeviceVulkan14Properties": {"pCopySrcLayouts": [)" +
                             repeat("\"VK_IMAGE_LAYOUT_GENERAL\"", 70) + "]}}"),
                       "VkPhysicalDeviceVulkan14Properties");
    check(pdd.physical_device_vulkan_14_properties_.copySrcLayoutCount == 64, "layout count clamped to 64");
    begin("unknown image layout");
    // The line break inside the raw string falls between two array elements, where JSON allows
    // white space. The count of 1 shows that a skipped name is not counted.
    loader.GetProperty(dev, false,
                       parse(R"({"VkPhysicalDeviceVulkan14Properties": {"pCopyDstLayouts": ["VK_IMAGE_LAYOUT_GENERAL",
                             "VK_IMAGE_LAYOUT_SIDEWAYS"]}})"),
                       "VkPhysicalDeviceVulkan14Properties");
    check(pdd.physical_device_vulkan_14_properties_.copyDstLayoutCount == 1, "unknown layout skipped");
    begin("property block of the wrong type");
    loader.GetProperty(dev, false, parse(R"({"VkPhysicalDeviceVulkan14Properties": 5})"),
                       "VkPhysicalDeviceVulkan14Properties");
    begin("fine: properties not an object");
    loader.GetProperty(dev, false, parse(R"([1])"), "VkPhysicalDeviceVulkan14Properties");

    // The two-call rule when the simulated layouts are copied out.
    begin("fine: two-call copy of the layouts");
    pdd.simulation_extensions_.clear();
    // Zero initialisation leaves pNext null, which ends the chain after this one structure, and
    // sType tells the chain walker which structure it is.
    VkPhysicalDeviceVulkan14Properties out{};
    out.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_4_PROPERTIES;
    // The zeroed entries equal VK_IMAGE_LAYOUT_UNDEFINED, so finding VK_IMAGE_LAYOUT_GENERAL in
    // the last one proves that it was written. The source is the 64 layouts kept from the "too
    // many image layouts" case.
    VkImageLayout app_layouts[3] = {};
    out.pCopySrcLayouts = app_layouts;
    out.copySrcLayoutCount = 3;
    FillPNextChain(&pdd, &out);
    // Copying the structure as a whole would replace this pointer with the layer's own and leave
    // the application's array unfilled.
    check(out.pCopySrcLayouts == app_layouts, "the application's pointer is kept");
    check(out.copySrcLayoutCount == 3 && app_layouts[2] == VK_IMAGE_LAYOUT_GENERAL, "at most the application's count");
    // Here the layout pointer stays null, which asks for the number available, 64, so that the
    // caller can size an array for a second call.
    VkPhysicalDeviceVulkan14Properties query{};
    query.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_4_PROPERTIES;
    FillPNextChain(&pdd, &query);
    check(query.pCopySrcLayouts == nullptr && query.copySrcLayoutCount == 64, "a null pointer gets the count");
    // Shows that the run got through every case. The exit status is 0 even when checks failed, so
    // the output has to be searched for their messages.
    std::fprintf(stderr, "=== done\n");
    return 0;
}
