/*
 * Checks the version-name scan against accepted and rejected names, then the objects that the
 * factory returns. The variants are read through base pointers, which exercises the virtual
 * overrides.
 */
#include "registry/conventions.h"

#include <gtest/gtest.h>

namespace caplume::registry {
namespace {

TEST(Conventions, VersionNames) {
    VulkanConventions c;
    for (const char* yes : {"VK_VERSION_1_0", "VK_BASE_VERSION_1_1", "VK_COMPUTE_VERSION_1_2",
                            "VK_GRAPHICS_VERSION_1_3", "VKSC_VERSION_1_0", "VK_VERSION_12_34_extra"})
        EXPECT_TRUE(c.is_api_version_name(yes)) << yes;
    // Each name breaks one step of the scan: "_VERSION_1_0" has no leading letters,
    // "VK_VERSION__1" has no major digits, and "VK_BASE_COMPUTE_VERSION_1_0" has two infixes where
    // only one is taken.
    for (const char* no : {"VK_KHR_surface", "VK_VERSION_1", "VK_VERSION_1_", "VK_VERSION__1", "_VERSION_1_0",
                           "VK_VIDEO_VERSION_1_0", "VK_BASE_COMPUTE_VERSION_1_0", ""})
        EXPECT_FALSE(c.is_api_version_name(no)) << no;
}

TEST(Conventions, Variants) {
    auto vk = makeConventions("vulkan");
    auto sc = makeConventions("vulkansc");
    auto base = makeConventions("vulkanbase");
    ASSERT_TRUE(vk && sc && base);
    EXPECT_EQ(vk->xml_api_name(), "vulkan");
    EXPECT_EQ(sc->xml_api_name(), "vulkansc");
    EXPECT_EQ(base->xml_api_name(), "vulkanbase");
    // The answers agree because the other two classes override only the API name.
    for (auto* c : {vk.get(), sc.get(), base.get()}) {
        EXPECT_EQ(c->structtype_member_name(), "sType");
        EXPECT_EQ(c->nextpointer_member_name(), "pNext");
        EXPECT_EQ(c->api_prefix(), "VK_");
        EXPECT_EQ(c->file_suffix(), ".adoc");
        EXPECT_FALSE(c->constFlagBits());
    }
    EXPECT_EQ(makeConventions("opengl"), nullptr);
}

}  // namespace
}  // namespace caplume::registry
