/*
 * Checks the flag converter and the structure validity rule against the registry file that the
 * CAPLUME_REAL_REGISTRY macro names, not a hand-made model. The suite loads the registry once, and
 * the tests share that model, building their own converters on it where they need one. The
 * expansion tests compare compact JSON text, so they pin the written order of keys and list
 * elements as well as the values.
 */
#include "profiles/format_flags.h"

#include <gtest/gtest.h>

#include "base/json_reader.h"
#include "model/object_builder.h"

namespace caplume::profiles {
namespace {

class FormatFlags : public ::testing::Test {
  protected:
    // gtest runs this once before the first test of the suite, which saves loading the registry
    // for each test. The pointer is to const, so one test cannot change the model another relies
    // on.
    static void SetUpTestSuite() {
        vk_ = model::initVulkanObject("vulkan", std::string(CAPLUME_REAL_REGISTRY), false);
    }
    static std::shared_ptr<const model::VulkanObject> vk_;
};
std::shared_ptr<const model::VulkanObject> FormatFlags::vk_;

TEST_F(FormatFlags, ConvertsByBitPosition) {
    FormatFeatureFlagConverter c(*vk_);
    // One list covers three paths: a paired 32-bit name is translated, a 64-bit name passes
    // through, and a name of neither family vanishes.
    EXPECT_EQ(c.to_flag64_list({"VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT",
                                "VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT", "VK_SOMETHING_ELSE"}),
              (std::vector<std::string>{"VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT",
                                        "VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT"}));
    // The storage-read flag has no 32-bit partner and is dropped, so three names go in and two
    // come out.
    EXPECT_EQ(
        c.to_flag32_list({"VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT",
                          "VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT",
                          "VK_FORMAT_FEATURE_BLIT_SRC_BIT"}),
        (std::vector<std::string>{"VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT", "VK_FORMAT_FEATURE_BLIT_SRC_BIT"}));
    // An alias of a 32-bit flag maps to the same 64-bit flag.
    EXPECT_EQ(c.to_flag64_list({"VK_FORMAT_FEATURE_TRANSFER_SRC_BIT_KHR"}),
              std::vector<std::string>{"VK_FORMAT_FEATURE_2_TRANSFER_SRC_BIT"});
    // Order kept, duplicates kept.
    EXPECT_EQ(c.to_flag4khr_list({"VK_FORMAT_FEATURE_BLIT_DST_BIT", "VK_FORMAT_FEATURE_BLIT_DST_BIT"}).size(),
              2u);
}

TEST_F(FormatFlags, ValidStructuresByVersionAndExtensions) {
    using model::VK_VERSION;
    EXPECT_TRUE(isFormatStructValid(*vk_, "VkFormatProperties", VK_VERSION::V1_0(), {}));
    // Without the extension 1.2 is too early; the next two checks admit the structure by extension
    // and then by version.
    EXPECT_FALSE(isFormatStructValid(*vk_, "VkFormatProperties3", VK_VERSION::V1_2(), {}));
    EXPECT_TRUE(isFormatStructValid(*vk_, "VkFormatProperties3KHR", VK_VERSION::V1_2(),
                                    {"VK_KHR_format_feature_flags2"}));
    EXPECT_TRUE(isFormatStructValid(*vk_, "VkFormatProperties3", VK_VERSION::V1_3(), {}));
    // No version is enough for the extended structure. Its extension alone decides, which is why
    // 1.0 passes in the next check.
    EXPECT_FALSE(isFormatStructValid(*vk_, "VkFormatProperties4KHR", VK_VERSION::V1_4(), {}));
    EXPECT_TRUE(
        isFormatStructValid(*vk_, "VkFormatProperties4KHR", VK_VERSION::V1_0(), {"VK_KHR_extended_flags"}));
    // The name resembles the accepted ones, but names are matched whole, so it is refused even at
    // the highest version used here.
    EXPECT_FALSE(isFormatStructValid(*vk_, "VkFormatProperties2", VK_VERSION::V1_4(), {}));
}

TEST_F(FormatFlags, ExpandsOneStructureForEveryValidKind) {
    using model::VK_VERSION;
    FormatFeatureFlagConverter c(*vk_);
    // The number in "other" shows that a value which is not a list is copied unchanged into each
    // form.
    Json members =
        base::parse_json(R"({"optimalTilingFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT"], "other": 5})");
    // At 1.2 with no extensions only the 32-bit structure is valid, so the input comes back under
    // a single name.
    EXPECT_EQ(
        base::write_json_compact(
            c.expand_format_struct("VkFormatProperties", members, VK_VERSION::V1_2(), {})),
        R"({"VkFormatProperties": {"optimalTilingFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT"], "other": 5}})");
    EXPECT_EQ(
        base::write_json_compact(
            c.expand_format_struct("VkFormatProperties", members, VK_VERSION::V1_3(), {})),
        R"({"VkFormatProperties": {"optimalTilingFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT"], "other": 5}, )"
        R"("VkFormatProperties3": {"optimalTilingFeatures": ["VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT"], "other": 5}, )"
        R"("VkFormatProperties3KHR": {"optimalTilingFeatures": ["VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT"], "other": 5}})");

    Json wide =
        base::parse_json(R"({"optimalTilingFeatures": ["VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT",
                                                                "VK_FORMAT_FEATURE_2_BLIT_SRC_BIT"]})");
    // The flag without a 32-bit partner is missing from VkFormatProperties. In the 64-bit lists it
    // was added back after the converted flags, so it now follows the blit flag although the input
    // named it first.
    EXPECT_EQ(
        base::write_json_compact(c.expand_format_struct("VkFormatProperties3", wide, VK_VERSION::V1_3(), {})),
        R"({"VkFormatProperties": {"optimalTilingFeatures": ["VK_FORMAT_FEATURE_BLIT_SRC_BIT"]}, )"
        R"("VkFormatProperties3": {"optimalTilingFeatures": ["VK_FORMAT_FEATURE_2_BLIT_SRC_BIT", "VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT"]}, )"
        R"("VkFormatProperties3KHR": {"optimalTilingFeatures": ["VK_FORMAT_FEATURE_2_BLIT_SRC_BIT", "VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT"]}})");
}

// Structures chained per format that are not format-feature structures
// (device exports state them) are not forms of one another or of those.
TEST_F(FormatFlags, OtherStructuresKeepTheirOwnName) {
    using model::VK_VERSION;
    FormatFeatureFlagConverter c(*vk_);
    const Json members = base::parse_json(R"({"optimal": false})");
    // Neither the version nor the enabled extension may matter on this path, so each name is tried
    // at both ends of the version range.
    for (const char* name : {"VkSubpassResolvePerformanceQueryEXT", "VkFormatProperties2", "VkUnknownThing"})
        for (VK_VERSION v : {VK_VERSION::V1_0(), VK_VERSION::V1_4()})
            EXPECT_EQ(base::write_json_compact(
                          c.expand_format_struct(name, members, v, {"VK_KHR_format_feature_flags2"})),
                      std::string(R"({")") + name + R"(": {"optimal": false}})")
                << name << " at " << v.name();
}

}  // namespace
}  // namespace caplume::profiles
