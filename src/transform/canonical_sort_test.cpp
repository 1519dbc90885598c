// The canonical sort on the real 1.4.363 registry.
#include "transform/canonical_sort.h"

#include <gtest/gtest.h>

#include "model/object_builder.h"
#include "profiles/json_compare.h"
#include "transform/transform_test_support.h"

namespace caplume::transform {
namespace {

using testing::json;
using testing::LogCapture;

using testing::real_model;
using testing::text;

// Object equality may not reveal a wrong order, so the tests compare the key sequence itself.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
    return out;
}

TEST(CanonicalSortTest, ExtensionsFollowDependenciesThenVendorThenName) {
    // The input order is wrong on purpose: VK_KHR_ray_query stands before VK_KHR_spirv_1_4 and the
    // AMD extension comes first.
    const Json in =
        json(R"({"VK_AMD_shader_core_properties": 2, "VK_KHR_ray_query": 1, "VK_EXT_mesh_shader": 1,
        "VK_KHR_spirv_1_4": 1, "VK_KHR_acceleration_structure": 13})");
    // By name alone VK_KHR_ray_query would precede VK_KHR_spirv_1_4; its dependency puts it
    // behind. VK_EXT_mesh_shader then follows the KHR names, and the AMD one comes last.
    const std::vector<std::string> want = {"VK_KHR_acceleration_structure", "VK_KHR_spirv_1_4",
                                           "VK_KHR_ray_query", "VK_EXT_mesh_shader",
                                           "VK_AMD_shader_core_properties"};
    Json sorted = sort_extensions(real_model(), in, "P");
    EXPECT_EQ(keys(sorted), want);
    // The version has to travel with its name.
    EXPECT_EQ(sorted["VK_KHR_acceleration_structure"], 13);
    // The same names as a list must give the same order and come back as a list.
    Json list = Json::array();
    for (auto it = in.begin(); it != in.end(); ++it) list.push_back(it.key());
    EXPECT_EQ(sort_extensions(real_model(), list), Json(want));

    // Unknown to the registry: kept, with a warning.
    LogCapture log;
    EXPECT_EQ(text(sort_extensions(real_model(), json(R"({"VK_FOO_bar": 1, "VK_KHR_swapchain": 70})"), "P")),
              text(json(R"({"VK_KHR_swapchain":70,"VK_FOO_bar":1})")));
    // The message comes from the dependency lookup and speaks of discarding, yet the sort keeps
    // the entry, as the check before shows.
    EXPECT_TRUE(log.has("WARNING: Profile 'P': VK_FOO_bar is not part of vk.xml, discarding")) << log.text();
}

TEST(CanonicalSortTest, StructuresMembersFormatsAndSections) {
    // Each section is out of order at its own level, and the sections themselves are listed in
    // reverse of the wanted order.
    Json block = json(R"({
        "formats": {"VK_FORMAT_R8_UNORM": {"VkFormatProperties3KHR": {"b": [], "a": []}, "VkFormatProperties": {}},
                    "VK_FORMAT_B8G8R8A8_UNORM": {}},
        "properties": {"VkPhysicalDeviceProperties": {"sparseProperties": {"z": 1, "a": 2}, "limits": {"y": 1, "b": 2}}},
        "features": {"VkPhysicalDeviceTileShadingFeaturesQCOM": {}, "VkPhysicalDeviceShaderObjectFeaturesEXT": {},
                     "VkPhysicalDeviceMaintenance5FeaturesKHR": {}, "VkPhysicalDeviceVulkan13Features": {},
                     "VkPhysicalDeviceVulkan11Features": {}, "VkPhysicalDeviceFeatures": {},
                     "VkPhysicalDeviceShaderFloat16Int8Features": {"shaderInt8": true, "shaderFloat16": true},
                     "VkPhysicalDeviceVulkan12Features": {"zUnknown": true, "timelineSemaphore": true,
                         "aUnknown": true, "samplerMirrorClampToEdge": true}},
        "extensions": {"VK_KHR_swapchain": 70}})");
    const Json before = block;
    sort_capabilities_block(real_model(), block);
    EXPECT_EQ(keys(block), (std::vector<std::string>{"extensions", "features", "properties", "formats"}));
    // The three Vulkan1x bundles precede the split ShaderFloat16Int8 structure, and the extension
    // structures follow as KHR, EXT, then QCOM.
    EXPECT_EQ(keys(block["features"]),
              (std::vector<std::string>{
                  "VkPhysicalDeviceFeatures", "VkPhysicalDeviceVulkan11Features",
                  "VkPhysicalDeviceVulkan12Features", "VkPhysicalDeviceVulkan13Features",
                  "VkPhysicalDeviceShaderFloat16Int8Features", "VkPhysicalDeviceMaintenance5FeaturesKHR",
                  "VkPhysicalDeviceShaderObjectFeaturesEXT", "VkPhysicalDeviceTileShadingFeaturesQCOM"}));
    // The defined members take registry order; the two unknown ones follow by name although
    // zUnknown came first in the input.
    EXPECT_EQ(
        keys(block["features"]["VkPhysicalDeviceVulkan12Features"]),
        (std::vector<std::string>{"samplerMirrorClampToEdge", "timelineSemaphore", "aUnknown", "zUnknown"}));
    // A split structure is sorted by member name, not by its definition.
    EXPECT_EQ(keys(block["features"]["VkPhysicalDeviceShaderFloat16Int8Features"]),
              (std::vector<std::string>{"shaderFloat16", "shaderInt8"}));
    // Only the structure's own members move: nested limits keep their order.
    EXPECT_EQ(
        text(block["properties"]),
        text(json(
            R"({"VkPhysicalDeviceProperties":{"limits":{"y":1,"b":2},"sparseProperties":{"z":1,"a":2}}})")));
    EXPECT_EQ(keys(block["formats"]),
              (std::vector<std::string>{"VK_FORMAT_B8G8R8A8_UNORM", "VK_FORMAT_R8_UNORM"}));
    // Inside a format both the structures and their members are sorted.
    EXPECT_EQ(text(block["formats"]["VK_FORMAT_R8_UNORM"]),
              text(json(R"({"VkFormatProperties":{},"VkFormatProperties3KHR":{"a":[],"b":[]}})")));

    // The key order of block has changed by now, so this comparison has to ignore order; it shows
    // that no value was lost or altered.
    EXPECT_TRUE(profiles::json_equal(block, before));
    // Sorting an already sorted block must change nothing, down to the written text.
    Json again = block;
    sort_capabilities_block(real_model(), again);
    EXPECT_EQ(text(again), text(block));
}

}  // namespace
}  // namespace caplume::transform
