/*
 * Checks the limit type corrections from two ends: the rows of the table itself, and the values
 * they leave in a parsed registry. Two tests build a VulkanRegistry from a scratch copy of the
 * mini registry, whose header version they choose, and read the outcome through one lookup helper.
 * The log of that build is kept, so that a silent correction can be told from a reported one. The
 * last test uses the real registry and walks the whole table to confirm that its rows took effect.
 */
#include "gen/workarounds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "gen/gen_test_support.h"

namespace caplume::gen {
namespace {

using testing::LogCapture;
using testing::real_registry;
using testing::ScratchDir;

// The structure and the member must exist, since neither lookup is checked for null. An empty
// result means that the member has no limit type.
std::optional<std::string> limittype(const VulkanRegistry& r, const std::string& s, const std::string& m) {
    return r.structs.find(s)->members->find(m)->limittype;
}

// The mini registry with its header version replaced, in a scratch copy
// (video.xml beside it so that the only warnings are the corrections').
struct MiniCopy {
    explicit MiniCopy(int header_version) {
        std::string text = testing::read_text(testing::mini_registry_path());
        // The searched text includes the number, so the mini registry must state exactly 206. If
        // it moved on, nothing would be replaced and the headerVersionNumber checks below would
        // fail.
        text = base::replace_all(text, "<name>VK_HEADER_VERSION</name> 206",
                                 "<name>VK_HEADER_VERSION</name> " + std::to_string(header_version));
        dir.write("video.xml", testing::read_text(testing::mini_video_path()));
        // The capture starts after the files are written, so the log covers just the parse, during
        // which the corrections are applied.
        LogCapture capture;
        reg = std::make_unique<VulkanRegistry>(dir.write("vk.xml", text));
        log = capture.text();
    }
    // Declared before reg so that it is destroyed after it.
    ScratchDir dir;
    std::unique_ptr<VulkanRegistry> reg;
    std::string log;
};

// The two versions lie on either side of a switch: from otherwise equal text the member reads max
// at 206 and bitmask at 207.
TEST(Workarounds, MaxColorAttachmentsDependsOnHeaderVersion) {
    MiniCopy old_header(206);
    EXPECT_EQ(old_header.reg->headerVersionNumber.patch, 206);
    EXPECT_EQ(limittype(*old_header.reg, "VkPhysicalDeviceLimits", "maxColorAttachments"), "max");
    MiniCopy new_header(207);
    EXPECT_EQ(new_header.reg->headerVersionNumber.patch, 207);
    EXPECT_EQ(limittype(*new_header.reg, "VkPhysicalDeviceLimits", "maxColorAttachments"), "bitmask");
}

TEST(Workarounds, CorrectionTableOnMiniRegistry) {
    MiniCopy mini(207);
    const VulkanRegistry& r = *mini.reg;
    struct Case {
        const char* structName;
        const char* member;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"VkPhysicalDeviceLimits", "subPixelPrecisionBits", "bits"},     // absent: filled in
        {"VkPhysicalDeviceLimits", "mipmapPrecisionBits", "bits"},       // noauto: a listed value, replaced
        {"VkPhysicalDeviceLimits", "minMemoryMapAlignment", "max,pot"},  // already right
        {"VkPhysicalDeviceLimits", "timestampPeriod", "min"},            // unlisted value: kept
        {"VkPhysicalDeviceLimits", "pointSizeRange", "range"},           // not in the table
        {"VkPhysicalDeviceVulkan11Properties", "subgroupSize", "max,pot"},
        {"VkPhysicalDeviceVulkan11Properties", "pointClippingBehavior", "exact"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(limittype(r, c.structName, c.member), c.expected) << c.structName << "::" << c.member;
    // Only the kept, different value is reported.
    std::vector<std::string> warnings;
    for (const auto& line : base::split(mini.log, '\n'))
        if (base::starts_with(line, "WARNING:")) warnings.push_back(line);
    // ElementsAre also fixes the number of warnings: one for an absent or listed value, which must
    // be corrected silently, would fail here.
    EXPECT_THAT(warnings, ::testing::ElementsAre(
                              "WARNING: Profiles is overwriting VkPhysicalDeviceLimits::timestampPeriod "
                              "to exact, but current XML value is min"));
    EXPECT_FALSE(r.structs.contains("VkDrmFormatModifierPropertiesListEXT"));
}

TEST(Workarounds, TableNamesEveryMemberOnce) {
    std::set<std::pair<std::string_view, std::string_view>> seen;
    // emplace yields false for a pair already in the set, so a member listed twice is named in the
    // failure.
    for (const auto& c : limittype_corrections())
        for (auto m : c.members)
            EXPECT_TRUE(seen.emplace(c.structName, m).second) << c.structName << "::" << m;
    // Keeps the loop above from passing on an empty or badly shortened table.
    EXPECT_GT(seen.size(), 100u);
}

TEST(Workarounds, RealRegistry) {
    // Here timestampPeriod comes with min,mul, which the table replaces, while the plain min of
    // the mini registry was kept with a warning.
    const VulkanRegistry& r = real_registry();
    // Registry values of the real registry that the table changes or keeps.
    EXPECT_EQ(limittype(r, "VkPhysicalDeviceLimits", "timestampPeriod"), "exact");    // was min,mul
    EXPECT_EQ(limittype(r, "VkPhysicalDeviceLimits", "maxColorAttachments"), "max");  // 363: untouched
    EXPECT_EQ(limittype(r, "VkPhysicalDeviceLimits", "bufferImageGranularity"), "min,mul");
    EXPECT_EQ(limittype(r, "VkPhysicalDeviceProperties", "deviceName"), "noauto");
    EXPECT_EQ(limittype(r, "VkQueueFamilyProperties", "queueCount"), "max");
    EXPECT_EQ(limittype(r, "VkFormatProperties3", "optimalTilingFeatures"), "bitmask");
    // Corrections through a base structure are seen through its aliases.
    EXPECT_EQ(limittype(r, "VkPhysicalDeviceSubgroupSizeControlPropertiesEXT", "minSubgroupSize"), "min,pot");
    EXPECT_FALSE(r.structs.contains("VkDrmFormatModifierPropertiesListEXT"));
    EXPECT_FALSE(r.structs.contains("VkDrmFormatModifierPropertiesList2EXT"));
    // Every correction's structure and member exists in the real registry.
    for (const auto& c : limittype_corrections()) {
        const VulkanStruct* s = r.structs.find(c.structName);
        ASSERT_NE(s, nullptr) << c.structName;
        for (auto m : c.members) {
            const VulkanStructMember* member = s->members->find(m);
            ASSERT_NE(member, nullptr) << c.structName << "::" << m;
            // A value kept because its row does not list it in replaces would differ here, so a
            // registry update that brings a new one fails at that member.
            EXPECT_EQ(member->limittype, std::string(c.limittype)) << c.structName << "::" << m;
        }
    }
}

}  // namespace
}  // namespace caplume::gen
