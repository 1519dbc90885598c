// The default property requirements: reading the data file, the embedded
// tables against the real 1.4.363 registry, and baking them into a model.
#include "model/default_requirements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "base/error.h"
#include "model/object_builder.h"
#include "model/registry_queries.h"

namespace caplume::model {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Takes the fields in the order structure, member, value, condition. A value of nullopt and an
// empty string are different rows.
PropertyRequirement row(std::string s, std::string m, OptString value, OptString depends) {
    return {std::move(s), std::move(m), std::move(value), std::move(depends)};
}

// VK_VERSION_1_1 comes first and returns after VK_VERSION_1_0, so its two rows must be gathered
// under one key in first place. The carriage return of the second row must not end up in its
// condition. Nothing between two tabs is an empty value, whereas "~" gives nullopt.
TEST(DefaultRequirementsData, ReadsRowsKeysInFirstOrderAndAbsentMarks) {
    DefaultPropertyTables t = parse_default_property_requirements(
        "# comment\n"
        "VK_VERSION_1_1\tS\ta\t4\t~\n"
        "VK_EXT_x\tT\tb\t~\tVK_EXT_x\r\n"
        "\n"
        "VK_VERSION_1_0\tS\tc\t1, 2\t!F::f\n"
        "VK_VERSION_1_1\tS\td\t\t~\n");
    ASSERT_EQ(t.core.size(), 2u);
    EXPECT_EQ(t.core[0].first, "VK_VERSION_1_1");
    EXPECT_THAT(t.core[0].second,
                ElementsAre(row("S", "a", "4", std::nullopt), row("S", "d", std::string(), std::nullopt)));
    EXPECT_EQ(t.core[1].first, "VK_VERSION_1_0");
    EXPECT_THAT(t.core[1].second, ElementsAre(row("S", "c", "1, 2", "!F::f")));
    // A key that does not name a core version goes to the extension table, even though its row
    // stood between core rows.
    ASSERT_EQ(t.extensions.size(), 1u);
    EXPECT_THAT(t.extensions[0].second, ElementsAre(row("T", "b", std::nullopt, "VK_EXT_x")));
}

TEST(DefaultRequirementsData, MalformedLinesNameTheirLine) {
    for (const char* text : {"VK_VERSION_1_0\tS\tm\t1\n",           // four fields
                             "a\tb\tc\td\te\tf\n",                  // six
                             "ok\tS\tm\t1\t~\n\tS\tm\t1\t~\n",      // empty key on line 2
                             "ok\tS\tm\t1\t~\nk\t~\tm\t1\t~\n"}) {  // absent structure on line 2
        SCOPED_TRACE(text);
        try {
            parse_default_property_requirements(text);
            // Reached only when the parser accepted the text. The failure does not end the test,
            // so the remaining texts are still tried.
            ADD_FAILURE() << "no error";
        } catch (const base::Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(std::string("line ") + (text[0] == 'o' ? "2" : "1")));
        }
    }
}

// Matches the value as well, because a member can have several rows under one key:
// maxGeometryShaderInvocations has 0 and 32. The condition is left out of the match so that the
// caller can compare it and show a wrong one. The result points into the table and is null when no
// row fits.
const PropertyRequirement* find_row(const DefaultPropertyTable& table, const std::string& key,
                                    const std::string& s, const std::string& m, const OptString& value) {
    for (const auto& [k, rows] : table)
        if (k == key)
            for (const PropertyRequirement& r : rows)
                if (r.struct_ == s && r.name == m && r.value == value) return &r;
    return nullptr;
}

TEST(DefaultRequirementsData, TellingRows) {
    const auto& core = DEFAULT_CORE_PROPERTY_REQUIREMENTS();
    const auto& ext = DEFAULT_EXTENSION_PROPERTY_REQUIREMENTS();
    struct Telling {
        const DefaultPropertyTable* table;
        std::string key, structure, member;
        OptString value, depends;
    };
    const std::string limits = "VkPhysicalDeviceLimits";
    // The samples cover the forms a value takes: a number, a pair, flag bits joined by "|", and
    // none at all. Members with a plain and a negated condition are listed twice, since each
    // condition needs a row with its own value.
    const std::vector<Telling> rows = {
        {&core, "VK_VERSION_1_0", limits, "maxImageDimension2D", "4096", std::nullopt},
        {&core, "VK_VERSION_1_0", limits, "maxGeometryShaderInvocations", "0",
         "!VkPhysicalDeviceFeatures::geometryShader"},
        {&core, "VK_VERSION_1_0", limits, "maxGeometryShaderInvocations", "32",
         "VkPhysicalDeviceFeatures::geometryShader"},
        {&core, "VK_VERSION_1_0", limits, "framebufferColorSampleCounts",
         "VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT", std::nullopt},
        {&core, "VK_VERSION_1_0", limits, "pointSizeRange", "1.0, 1.0",
         "!VkPhysicalDeviceFeatures::largePoints"},
        {&core, "VK_VERSION_1_1", "VkPhysicalDeviceIDProperties", "deviceUUID", std::nullopt, std::nullopt},
        {&core, "VK_VERSION_1_3", "VkPhysicalDeviceVulkan13Properties", "maxInlineUniformBlockSize", "256",
         "VkPhysicalDeviceVulkan13Features::inlineUniformBlock"},
        {&core, "VK_VERSION_1_4", limits, "maxImageDimension2D", "8192", std::nullopt},
        {&ext, "VK_EXT_discard_rectangles", "VkPhysicalDeviceDiscardRectanglePropertiesEXT",
         "maxDiscardRectangles", "0", "!VK_EXT_discard_rectangles"},
        {&ext, "VK_EXT_discard_rectangles", "VkPhysicalDeviceDiscardRectanglePropertiesEXT",
         "maxDiscardRectangles", "4", "VK_EXT_discard_rectangles"},
        {&ext, "VK_KHR_push_descriptor", "VkPhysicalDevicePushDescriptorPropertiesKHR", "maxPushDescriptors",
         "32", std::nullopt},
        {&ext, "VK_KHR_acceleration_structure", "VkPhysicalDeviceAccelerationStructurePropertiesKHR",
         "maxPrimitiveCount", "536870911", std::nullopt},
        // Bounds the reference puts the other way than the member's limit
        // type (descriptor sizes: at most 256 where the registry calls more
        // better) cannot be asked for: they keep no value.
        {&ext, "VK_EXT_descriptor_buffer", "VkPhysicalDeviceDescriptorBufferDensityMapPropertiesEXT",
         "combinedImageSamplerDensityMapDescriptorSize", std::nullopt, std::nullopt},
        {&ext, "VK_EXT_descriptor_buffer", "VkPhysicalDeviceDescriptorBufferPropertiesEXT",
         "samplerDescriptorSize", std::nullopt, std::nullopt},
        {&ext, "VK_EXT_conservative_rasterization", "VkPhysicalDeviceConservativeRasterizationPropertiesEXT",
         "extraPrimitiveOverestimationSizeGranularity", std::nullopt, std::nullopt},
    };
    for (const Telling& t : rows) {
        SCOPED_TRACE(t.key + " " + t.member);
        const PropertyRequirement* r = find_row(*t.table, t.key, t.structure, t.member, t.value);
        // Ends the test at the first missing row, because the next line dereferences the pointer;
        // the trace above tells which row it was.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->depends, t.depends);
    }
}

// The counts of the derived tables, per key and structure, so that a data
// file cut short or mangled is noticed. They differ from the reference
// tables where the rules of scripts/derive_default_requirements.py take
// every property structure a version adds (1.2 also lists
// VkPhysicalDeviceDescriptorIndexingProperties, 1.3 the inline-uniform-block
// and integer-dot-product structures, 1.4 the maintenance5/6 structures) and
// give a row for every limit whose unsupported value the chapter states.
TEST(DefaultRequirementsData, RowCountsPerVersionAndStructure) {
    std::map<std::string, std::map<std::string, int>> counts;
    std::map<std::string, int> totals;
    for (const auto& [key, rows] : DEFAULT_CORE_PROPERTY_REQUIREMENTS())
        for (const PropertyRequirement& r : rows) {
            ++counts[key][r.struct_];
            ++totals[key];
        }
    // Comparing whole maps also catches a version key that should not be there, which separate
    // lookups would miss.
    EXPECT_EQ(totals, (std::map<std::string, int>{{"VK_VERSION_1_0", 143},
                                                  {"VK_VERSION_1_1", 15},
                                                  {"VK_VERSION_1_2", 118},
                                                  {"VK_VERSION_1_3", 89},
                                                  {"VK_VERSION_1_4", 80}}));
    // The two structures account for all of 1.0: 138 + 5 = 143.
    EXPECT_EQ(counts["VK_VERSION_1_0"],
              (std::map<std::string, int>{{"VkPhysicalDeviceLimits", 138},
                                          {"VkPhysicalDeviceSparseProperties", 5}}));
    // From here on single structures are picked out, so the numbers need not add up to the totals:
    // for 1.2 they give 15 + 52 = 67 of 118. Indexing a structure that is absent yields 0, which
    // shows up as a plain mismatch.
    EXPECT_EQ(counts["VK_VERSION_1_1"]["VkPhysicalDeviceIDProperties"], 5);
    EXPECT_EQ(counts["VK_VERSION_1_2"]["VkPhysicalDeviceVulkan11Properties"], 15);
    EXPECT_EQ(counts["VK_VERSION_1_2"]["VkPhysicalDeviceVulkan12Properties"], 52);
    EXPECT_EQ(counts["VK_VERSION_1_3"]["VkPhysicalDeviceVulkan13Properties"], 45);
    EXPECT_EQ(counts["VK_VERSION_1_4"]["VkPhysicalDeviceLimits"], 30);
    EXPECT_EQ(counts["VK_VERSION_1_4"]["VkPhysicalDeviceVulkan14Properties"], 25);

    size_t extension_rows = 0;
    for (const auto& [key, rows] : DEFAULT_EXTENSION_PROPERTY_REQUIREMENTS()) extension_rows += rows.size();
    EXPECT_EQ(DEFAULT_EXTENSION_PROPERTY_REQUIREMENTS().size(), 73u);
    // A lost row leaves the number of keys unchanged as long as its key has others, so the rows
    // are summed as well.
    EXPECT_EQ(extension_rows, 393u);
}

// Shares one model of the real registry among the tests of this suite, so that it is built once.
// It is held as const, which keeps one test from changing what the next one sees.
class RealDefaults : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        model_ = initVulkanObject("vulkan", std::string(CAPLUME_REAL_REGISTRY), false);
    }
    // Releases the model after the last test of the suite; the static pointer would otherwise hold
    // it until the program ends.
    static void TearDownTestSuite() { model_.reset(); }
    // Valid only between the suite's set-up and tear-down, as the pointer is empty outside them.
    static const VulkanObject& vk() { return *model_; }
    static std::shared_ptr<const VulkanObject> model_;
};
std::shared_ptr<const VulkanObject> RealDefaults::model_;

// Checks the names in the tables against the registry, since baking copies rows without looking up
// their structure or member.
TEST_F(RealDefaults, EveryStructureMemberAndKeyExistsInTheRegistry) {
    for (const DefaultPropertyTable* table :
         {&DEFAULT_CORE_PROPERTY_REQUIREMENTS(), &DEFAULT_EXTENSION_PROPERTY_REQUIREMENTS()})
        for (const auto& [key, rows] : *table) {
            // Only extension keys are tested. Baking creates a missing version, so finding a core
            // key in this model would prove nothing.
            if (table == &DEFAULT_EXTENSION_PROPERTY_REQUIREMENTS()) {
                EXPECT_TRUE(vk().extensions.contains(key)) << key;
            }
            for (const PropertyRequirement& r : rows) {
                const Struct* s = getStructByName(vk(), r.struct_);
                // A missing structure ends the test, because its members could not be looked up;
                // unknown members are merely recorded and the loop goes on.
                ASSERT_NE(s, nullptr) << key << " " << r.struct_;
                EXPECT_NE(getMemberByName(*s, r.name), nullptr) << key << " " << r.struct_ << "::" << r.name;
            }
        }
}

TEST_F(RealDefaults, BakedIntoTheModel) {
    const Version& v10 = vk().versions.at("VK_VERSION_1_0");
    // This and the sizes below equal the row totals of the tables, so a default that was skipped
    // or a requirement from elsewhere would show.
    EXPECT_EQ(v10.propertyRequirement.size(), 143u);
    EXPECT_THAT(v10.featureRequirement, ElementsAre(bakedVersion10FeatureRequirement()));
    EXPECT_EQ(vk().versions.at("VK_VERSION_1_4").propertyRequirement.size(), 80u);
    EXPECT_EQ(vk().extensions.at("VK_KHR_push_descriptor").propertyRequirement.size(), 1u);
    // An extension without defaults keeps an empty list.
    EXPECT_TRUE(vk().extensions.at("VK_KHR_swapchain").propertyRequirement.empty());
}

// Uses small hand-made tables in place of the embedded ones, so that the outcome depends on the
// baking rules alone.
TEST(DefaultRequirementsBaking, KeepsPairsTheRecordHadAndSkipsUnknownExtensions) {
    auto vk = std::make_unique<VulkanObject>();
    Version v11;
    v11.name = "VK_VERSION_1_1";
    // The value 1 differs from the 2 in the table below, which tells a kept row from an
    // overwritten or added one.
    v11.propertyRequirement = {row("S", "a", "1", std::nullopt)};
    vk->versions.try_emplace("VK_VERSION_1_1", std::move(v11));
    Extension e;
    e.name = "VK_EXT_known";
    vk->extensions.try_emplace("VK_EXT_known", std::move(e));

    DefaultPropertyTable core = {
        {"VK_VERSION_1_1",
         {row("S", "a", "2", std::nullopt), row("S", "b", "0", "!F::f"), row("S", "b", "4", "F::f")}},
        {"VK_VERSION_1_3", {row("T", "c", "8", std::nullopt)}}};
    DefaultPropertyTable extensions = {{"VK_EXT_known", {row("U", "d", "1", std::nullopt)}},
                                       {"VK_EXT_absent", {row("U", "e", "1", std::nullopt)}}};
    // The order of the two calls shows in the keys: 1.0 is appended here, and 1.3 only by the next
    // call, when its table row finds no record.
    _bakeDefaultVersionsIfMissing(*vk);
    _bakeDefaultPropertiesIfMissing(*vk, core, extensions);

    // A pair the record had stays as it was; repeated pairs of the table are all added.
    EXPECT_THAT(vk->versions.at("VK_VERSION_1_1").propertyRequirement,
                ElementsAre(row("S", "a", "1", std::nullopt), row("S", "b", "0", "!F::f"),
                            row("S", "b", "4", "F::f")));
    // Keys come in order of insertion, not sorted: 1.1 was there from the start, and the created
    // versions follow it.
    EXPECT_THAT(vk->versions.keys(), ElementsAre("VK_VERSION_1_1", "VK_VERSION_1_0", "VK_VERSION_1_3"));
    // The table gives only the key, so this name was derived when the record was created.
    EXPECT_EQ(vk->versions.at("VK_VERSION_1_3").nameApi, "VK_API_VERSION_1_3");
    EXPECT_THAT(vk->extensions.at("VK_EXT_known").propertyRequirement,
                ElementsAre(row("U", "d", "1", std::nullopt)));
    EXPECT_FALSE(vk->extensions.contains("VK_EXT_absent"));
}

}  // namespace
}  // namespace caplume::model
