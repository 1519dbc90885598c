// The object model of the real 1.4.363 registry with video.xml. The counts
// are facts of that registry (structures: the struct and union types a
// Vulkan version or extension requires, 40 fewer than it declares for
// Vulkan; the others belong to Vulkan SC or disabled extensions); a newer
// registry changes them and only them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/object_builder.h"
#include "model/registry_queries.h"

namespace caplume::model {
namespace {

using ::testing::ElementsAre;
using V = VK_VERSION;

// The registry is loaded once for the whole suite and the tests share the model through a const
// reference, so no test can disturb another by changing it.
class RealModel : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Memoised repeats this call with the same arguments and expects the same object back;
        // change both together.
        model_ = initVulkanObject("vulkan", std::string(CAPLUME_REAL_REGISTRY), true);
    }
    // Gives up the suite's reference when its last test is done, not at the destruction of
    // statics.
    static void TearDownTestSuite() { model_.reset(); }
    static const VulkanObject& vk() { return *model_; }
    static std::shared_ptr<const VulkanObject> model_;
};
std::shared_ptr<const VulkanObject> RealModel::model_;

TEST_F(RealModel, Counts) {
    EXPECT_EQ(vk().headerVersion, "363");
    EXPECT_EQ(vk().headerVersionComplete, "1.4.363");
    EXPECT_EQ(vk().structs.size(), 1455u);
    EXPECT_EQ(vk().extensions.size(), 477u);
    EXPECT_EQ(vk().enums.size(), 163u);
    EXPECT_EQ(vk().bitmasks.size(), 179u);
    EXPECT_EQ(vk().commands.size(), 842u);
    EXPECT_EQ(vk().formats.size(), 297u);
    EXPECT_EQ(vk().constants.size(), 39u);
    EXPECT_EQ(vk().videoCodecs.size(), 9u);
    // videoStd is a null pointer when video.xml was not read, so the test must stop here before
    // the next line follows it.
    ASSERT_TRUE(vk().videoStd);
    EXPECT_EQ(vk().videoStd->headers.size(), 12u);
}

TEST_F(RealModel, VersionsAndExtensions) {
    // The order is checked as well: 1.0 comes last, so code looking for the earliest version must
    // compare versions and not take the first entry.
    EXPECT_THAT(vk().versions.keys(), ElementsAre("VK_VERSION_1_1", "VK_VERSION_1_2", "VK_VERSION_1_3",
                                                  "VK_VERSION_1_4", "VK_VERSION_1_0"));
    EXPECT_EQ(vk().extensions.entry(0).key, "VK_KHR_surface");
    const Extension& swapchain = vk().extensions.at("VK_KHR_swapchain");
    EXPECT_EQ(swapchain.nameString, "VK_KHR_SWAPCHAIN_EXTENSION_NAME");
    EXPECT_EQ(swapchain.specVersion, "VK_KHR_SWAPCHAIN_SPEC_VERSION");
    EXPECT_EQ(swapchain.specVersionValue, 70);
    EXPECT_TRUE(swapchain.device);
    const Extension& xlib = vk().extensions.at("VK_KHR_xlib_surface");
    EXPECT_TRUE(xlib.instance);
    // protect is optional, and an empty optional never equals a text, so this also proves that the
    // value is there. The same goes for promotedTo below.
    EXPECT_EQ(xlib.protect, "VK_USE_PLATFORM_XLIB_KHR");
    EXPECT_EQ(vk().extensions.at("VK_KHR_get_physical_device_properties2").promotedTo, "VK_VERSION_1_1");
}

TEST_F(RealModel, StructuresAndTheirVersions) {
    // Looking up the KHR alias returns the record of the core structure, which is why the name
    // found has no suffix.
    const Struct* f2 = getStructByName(vk(), "VkPhysicalDeviceFeatures2KHR");
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(f2->name, "VkPhysicalDeviceFeatures2");
    EXPECT_EQ(f2->version->name, "VK_VERSION_1_1");
    EXPECT_THAT(f2->extensions, ElementsAre("VK_KHR_get_physical_device_properties2"));

    // The version in a bundle's name is not the one that introduced it: the 1.1 bundle is first
    // required by 1.2, and both the record and the query must say so.
    const Struct& v11 = vk().structs.at("VkPhysicalDeviceVulkan11Features");
    EXPECT_EQ(v11.version->name, "VK_VERSION_1_2");
    EXPECT_EQ(getStructCoreVersion(vk(), "VkPhysicalDeviceVulkan11Features"), V::V1_2());
    // The answer depends on the spelling: the KHR alias has no core version of its own, while the
    // core name on the next line gives 1.3.
    EXPECT_EQ(getStructCoreVersion(vk(), "VkPhysicalDeviceMaintenance4FeaturesKHR"), V::NONE());
    EXPECT_EQ(getStructCoreVersion(vk(), "VkPhysicalDeviceMaintenance4Features"), V::V1_3());
    // Core since 1.2, named by later versions' requirement lists only.
    EXPECT_EQ(getStructCoreVersion(vk(), "VkPhysicalDeviceBufferDeviceAddressFeatures"), V::V1_2());
    EXPECT_EQ(getStructCoreVersion(vk(), "VkPhysicalDeviceVulkanMemoryModelFeatures"), V::V1_2());
    // Named by the 1.0 and the 1.4 property requirements: the earliest counts.
    EXPECT_EQ(getStructCoreVersion(vk(), "VkPhysicalDeviceLimits"), V::V1_0());
    EXPECT_EQ(getStructCoreVersion(vk(), "VkPhysicalDeviceSparseProperties"), V::V1_0());
    EXPECT_EQ(getStructCoreVersion(vk(), "VkPhysicalDeviceShaderIntegerDotProductFeatures"), V::V1_3());
    // The rank depends on the version asked for. At 1.1 the core name of this 1.3 structure gets
    // 1; at 1.3 it gets 3 and so beats its KHR alias, which gets 2.
    EXPECT_EQ(get_struct_rank(vk(), V::V1_1(), "VkPhysicalDeviceMaintenance4Features"), 1);
    EXPECT_EQ(get_struct_rank(vk(), V::V1_3(), "VkPhysicalDeviceMaintenance4Features"), 3);
    EXPECT_EQ(get_struct_rank(vk(), V::V1_3(), "VkPhysicalDeviceMaintenance4FeaturesKHR"), 2);

    // A bundle member points back to the same capability in the separate structure. The member
    // checked after it has no such structure and points to the extension that enables it.
    const Member* alias =
        getMemberByName(vk().structs.at("VkPhysicalDeviceVulkan11Features"), "storageBuffer16BitAccess");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->capabilityAlias,
              StructCapabilityAlias("VkPhysicalDevice16BitStorageFeatures", "storageBuffer16BitAccess"));
    EXPECT_EQ(getMemberByName(vk().structs.at("VkPhysicalDeviceVulkan12Features"), "samplerMirrorClampToEdge")
                  ->capabilityAlias,
              ExtensionCapabilityAlias("VK_KHR_sampler_mirror_clamp_to_edge"));
}

TEST_F(RealModel, CommandsAndHandles) {
    // vkGetPhysicalDeviceProperties works on a physical device and still counts as instance level,
    // as does the VkPhysicalDevice handle below; device level starts with VkDevice.
    EXPECT_TRUE(vk().commands.at("vkEnumerateInstanceVersion").instance);
    EXPECT_TRUE(vk().commands.at("vkGetPhysicalDeviceProperties").instance);
    EXPECT_TRUE(vk().commands.at("vkCmdDraw").device);
    EXPECT_EQ(vk().commands.at("vkEnumerateInstanceVersion").cFunctionPointer,
              "typedef VkResult (VKAPI_PTR *PFN_vkEnumerateInstanceVersion)(uint32_t* pApiVersion);");
    const Handle& queue = vk().handles.at("VkQueue");
    EXPECT_EQ(queue.parent->name, "VkDevice");
    EXPECT_TRUE(queue.device);
    EXPECT_FALSE(queue.instance);
    EXPECT_TRUE(vk().handles.at("VkPhysicalDevice").instance);
    EXPECT_TRUE(vk().handles.at("VkCommandBuffer").device);  // through VkCommandPool
    // For two booleans, being unequal means that exactly one is set: a handle belongs to the
    // instance or to the device, never to both or neither.
    for (const auto& h : vk().handles) EXPECT_NE(h.value.instance, h.value.device) << h.key;
}

TEST_F(RealModel, CapabilityAliasesOfRealMembers) {
    const auto storage =
        StructCapabilityAlias("VkPhysicalDevice16BitStorageFeatures", "storageBuffer16BitAccess");
    // The capability asked about is not part of its own result; only the other places that express
    // it are listed.
    EXPECT_THAT(
        gatherCapabilityAliases(vk(), storage),
        ElementsAre(
            StructCapabilityAlias("VkPhysicalDevice16BitStorageFeaturesKHR", "storageBuffer16BitAccess"),
            StructCapabilityAlias("VkPhysicalDeviceVulkan11Features", "storageBuffer16BitAccess")));
    // At 1.1 the bundle member drops out, since VkPhysicalDeviceVulkan11Features exists only from
    // 1.2, and the KHR structure is left alone.
    EXPECT_THAT(gatherDependentCapabilityAliases(vk(), V::V1_1(), storage),
                ElementsAre(StructCapabilityAlias("VkPhysicalDevice16BitStorageFeaturesKHR",
                                                  "storageBuffer16BitAccess")));
    const auto mirror = StructCapabilityAlias("VkPhysicalDeviceVulkan12Features", "samplerMirrorClampToEdge");
    EXPECT_THAT(gatherCapabilityAliases(vk(), mirror),
                ElementsAre(ExtensionCapabilityAlias("VK_KHR_sampler_mirror_clamp_to_edge")));
    // The extension alias found without a version is not reported for 1.2, so nothing remains.
    EXPECT_THAT(gatherDependentCapabilityAliases(vk(), V::V1_2(), mirror), ::testing::IsEmpty());
    EXPECT_TRUE(is_struct_covered_by_bundle(vk(), "VkPhysicalDeviceVulkan11Features",
                                            "VkPhysicalDevice16BitStorageFeatures"));
    // Three bundles are in effect at 1.3: the 1.1 one, which came with 1.2, and those of 1.2 and
    // 1.3. The 1.4 bundle is still left out.
    EXPECT_THAT(get_active_feature_bundles(V::V1_3(), &vk()),
                ElementsAre("VkPhysicalDeviceVulkan11Features", "VkPhysicalDeviceVulkan12Features",
                            "VkPhysicalDeviceVulkan13Features"));
}

TEST_F(RealModel, DependentExtensionsOfTheRegistry) {
    // The result holds the requested extension itself beside the one it depends on. The
    // parentheses around the braced value keep the macro from splitting it at its commas.
    EXPECT_EQ(gatherDependentExtensions(vk(), V::V1_0(), true, {"VK_KHR_swapchain"}),
              (ExtensionVersions{{"VK_KHR_surface", 1}, {"VK_KHR_swapchain", 1}}));
}

TEST_F(RealModel, Memoised) {
    auto again = initVulkanObject("vulkan", std::string(CAPLUME_REAL_REGISTRY), true);
    // Compares addresses, so a second model with equal contents would fail: the call must return
    // the object that already exists.
    EXPECT_EQ(again.get(), model_.get());
}

}  // namespace
}  // namespace caplume::model
