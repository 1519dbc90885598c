// Requirement conditions, value parsing and the gathering of the feature
// and property requirements of versions and extensions, on the real
// 1.4.363 registry with its baked default tables.
#include "profiles/requirement_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "model/object_builder.h"

namespace caplume::profiles {
namespace {

using model::VK_VERSION;
using V = VK_VERSION;

// Writing expected values as JSON text lets a case pick the kind of number: 2 parses as an integer
// and 2.0 as a real, which matters where a test asks whether a value suits the member's type.
Json j(const char* text) { return Json::parse(text); }

// The callback is plain membership in the case's set, so a wrong result can only come from how the
// text is split, grouped and combined. Symbols with a meaning of their own, such as versions and
// negations, are left to FeatureConditionSymbols.
TEST(EvalExpression, PrecedenceGroupingAndOddText) {
    struct Case {
        const char* expression;
        // The symbols answered true, spelled exactly as the evaluator must hand them over. A
        // symbol passed with its surrounding blanks would not be found here.
        std::set<std::string> enabled;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"", {}, true},
        {"   ", {}, true},
        {"a", {"a"}, true},
        {"a", {}, false},
        {"a,b+c", {"a"}, true},  // a or (b and c)
        {"a+b,c", {"c"}, true},  // (a and b) or c
        {"a+b,c", {"a"}, false},
        {"(a,b)+c", {"a"}, false},  // parentheses group
        {"(a,b)+c", {"b", "c"}, true},
        {"(a,b", {"b"}, true},  // a missing ")" is tolerated
        {"a+", {"a"}, false},   // no symbol where one belongs: false
        {"a,", {"a"}, true},
        {"S::m,!T::n", {"!T::n"}, true},  // symbols keep "::" and "!"
        {" a + ( b , c ) ", {"a", "c"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // In " a + ( b , c ) " with a and c enabled, the group gives false or true, hence true,
        // and a + true is true. In "S::m,!T::n" the second symbol arrives whole, "!" included,
        // because the evaluator itself does not negate.
        EXPECT_EQ(evalExpression(c.expression,
                                 [&](std::string_view s) { return c.enabled.count(std::string(s)) > 0; }),
                  c.expected);
    }
}

// Both texts are far longer than a real condition, and the calls have to return at all before
// their results matter.
TEST(EvalExpression, HostileNestingEndsWithoutExhaustingTheStack) {
    std::string deep(200000, '(');
    deep += "a";
    // The callback says yes to everything and a missing ")" is tolerated, so a text parsed to its
    // end would be true. Expecting false pins down that nesting this deep is given up on and that
    // giving up counts as a condition that does not hold.
    EXPECT_FALSE(evalExpression(deep, [](std::string_view) { return true; }));
    std::string ops(100000, '+');
    // A long run of operators with no symbol between them: each operand is missing, and a missing
    // symbol is false.
    EXPECT_FALSE(evalExpression(ops, [](std::string_view) { return false; }));
}

// Loads the registry once for the whole suite and shares it between the tests. They get it only as
// a const reference, so no test can change what a later one sees and their order does not matter.
class RealRequirements : public ::testing::Test {
  protected:
    // GoogleTest runs this once before the first test of the suite, not before each one, which
    // keeps the cost of parsing the registry to a single load. The registry's location comes from
    // a macro that the build has to define.
    static void SetUpTestSuite() {
        model_ = model::initVulkanObject("vulkan", std::string(CAPLUME_REAL_REGISTRY), false);
    }
    // Frees the model after the suite's last test instead of leaving it to the destruction of
    // statics at exit.
    static void TearDownTestSuite() { model_.reset(); }
    // Dereferences the shared pointer, so it may be called only between the suite's set-up and
    // tear-down, that is, from within a test body.
    static const model::VulkanObject& vk() { return *model_; }
    static std::shared_ptr<const model::VulkanObject> model_;
};
// A static member that is not inline needs this single definition outside the class. It stays null
// until SetUpTestSuite fills it.
std::shared_ptr<const model::VulkanObject> RealRequirements::model_;

TEST_F(RealRequirements, FeatureConditionSymbols) {
    // `none` is never inserted into. The other two hold one pair each, so a case that passes with
    // one of them and fails with `none` depends on that single feature.
    FeatureSet none, geometry, timeline12;
    geometry.insert("VkPhysicalDeviceFeatures", "geometryShader");
    // Only the 1.2 bundle's spelling is inserted. The cases that ask for the timeline semaphore
    // structures therefore succeed only if the lookup follows aliases.
    timeline12.insert("VkPhysicalDeviceVulkan12Features", "timelineSemaphore");
    ExtensionSet exts = {"VK_EXT_discard_rectangles"};
    struct Case {
        const char* depends;
        // Points at one of the sets above, which outlive the table, so many cases can share a set
        // without copying it.
        const FeatureSet* features;
        V version;
        bool expected;
    };
    // The last case mixes all kinds of symbol: geometryShader is on, but the negated extension is
    // enabled, so the "+" pair is false; the "," alternative VK_VERSION_1_0 holds at 1.0 and makes
    // the whole true. At version NONE even VK_VERSION_1_1 fails, as no version is reached.
    const std::vector<Case> cases = {
        {"!VkPhysicalDeviceFeatures::geometryShader", &none, V::V1_0(), true},
        {"!VkPhysicalDeviceFeatures::geometryShader", &geometry, V::V1_0(), false},
        {"VkPhysicalDeviceFeatures::geometryShader", &geometry, V::V1_0(), true},
        // An alias of the pair counts as the pair.
        {"VkPhysicalDeviceTimelineSemaphoreFeatures::timelineSemaphore", &timeline12, V::V1_2(), true},
        {"!VkPhysicalDeviceTimelineSemaphoreFeaturesKHR::timelineSemaphore", &timeline12, V::V1_2(), false},
        {"VK_EXT_discard_rectangles", &none, V::V1_0(), true},
        {"!VK_EXT_discard_rectangles", &none, V::V1_0(), false},
        // Negations stack, with blanks anywhere around them.
        {"!!VK_EXT_discard_rectangles", &none, V::V1_0(), true},
        {"( ! ! ! VK_EXT_discard_rectangles )", &none, V::V1_0(), false},
        {"! VkPhysicalDeviceFeatures::geometryShader", &geometry, V::V1_0(), false},
        {"VK_KHR_swapchain", &none, V::V1_0(), false},
        {"VK_VERSION_1_2", &none, V::V1_2(), true},
        {"VK_VERSION_1_3", &none, V::V1_2(), false},
        {"VK_API_VERSION_1_1", &none, V::V1_2(), true},
        {"1.3", &none, V::V1_3(), true},
        {"VK_VERSION_1_1", &none, V::NONE(), false},
        {"VkPhysicalDeviceFeatures::geometryShader+!VK_EXT_discard_rectangles,VK_VERSION_1_0", &geometry,
         V::V1_0(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depends);
        EXPECT_EQ(evaluateFeatureDepends(vk(), std::string(c.depends), c.version, exts, *c.features),
                  c.expected);
    }
    // An absent condition is not the same input as an empty one: there is no text to evaluate. It
    // has to hold even with no version, no extensions and no features.
    EXPECT_TRUE(evaluateFeatureDepends(vk(), std::nullopt, V::NONE(), {}, none));
}

// The member's type decides how a text is read, not the text alone: "0" becomes an empty list for
// a flags member and the number 0 for an integer one.
TEST_F(RealRequirements, PropertyValueParsing) {
    struct Case {
        const char* structure;
        const char* member;
        std::optional<std::string> text;
        // An empty optional means the value is unknown. It differs from a present empty string,
        // which is what the empty text gives.
        std::optional<Json> expected;
    };
    const char* limits = "VkPhysicalDeviceLimits";
    // 4294967295 is the largest 32-bit unsigned value and would not survive a signed 32-bit parse.
    // "128, 128, x" shows that parsing is lenient: the odd item stays as text in the list, and it
    // is value_fits_member that later refuses such a list.
    const std::vector<Case> cases = {
        {limits, "viewportBoundsRange", "-8192.0, 8192.0", j("[-8192.0, 8192.0]")},
        {limits, "framebufferColorSampleCounts", "VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT",
         j(R"(["VK_SAMPLE_COUNT_1_BIT", "VK_SAMPLE_COUNT_4_BIT"])")},
        {limits, "framebufferColorSampleCounts", "0", j("[]")},  // flags: 0 is no flag
        {limits, "maxImageDimension2D", "0", j("0")},
        {limits, "maxImageDimension2D", "4294967295", j("4294967295")},
        {limits, "maxTexelOffset", "-8", j("-8")},
        {limits, "maxSamplerLodBias", "2.0", j("2.0")},
        {limits, "strictLines", " VK_TRUE ", j("true")},
        {limits, "strictLines", "false", j("false")},
        {"VkPhysicalDeviceVulkan11Properties", "subgroupSupportedStages", "VK_SHADER_STAGE_COMPUTE_BIT",
         j(R"(["VK_SHADER_STAGE_COMPUTE_BIT"])")},
        {limits, "maxComputeWorkGroupSize", "128, 128, x", j(R"([128, 128, "x"])")},
        {"VkPhysicalDeviceDescriptorBufferPropertiesEXT", "maxSamplerDescriptorBufferRange",
         "2048 * samplerDescriptorSize", Json("2048 * samplerDescriptorSize")},
        {limits, "maxImageDimension2D", "", Json("")},
        {limits, "maxImageDimension2D", "???", std::nullopt},
        {limits, "maxImageDimension2D", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Streaming an absent optional is not possible, so the label substitutes a marker for it.
        SCOPED_TRACE(std::string(c.member) + " " + c.text.value_or("<absent>"));
        EXPECT_EQ(parse_property_value(vk(), c.structure, c.member, c.text), c.expected);
    }
}

// The values are given already typed, so these cases test the fit alone and do not depend on
// parse_property_value.
TEST_F(RealRequirements, ValuesFitTheMembersShape) {
    struct Case {
        const char* structure;
        const char* member;
        Json value;
        bool fits;
    };
    // The fit is one-sided for numbers: the integer 2 is accepted for a real member, but 2.5 is
    // refused for an integer one. Sign counts too, as -1 fails an unsigned limit while -8 suits
    // the signed minTexelOffset. 1 is no substitute for true, and a member the structure lacks
    // gives false rather than an error.
    const std::vector<Case> cases = {
        {"VkPhysicalDeviceLimits", "maxImageDimension2D", j("4096"), true},
        {"VkPhysicalDeviceLimits", "maxImageDimension2D", j("-1"), false},
        {"VkPhysicalDeviceLimits", "maxImageDimension2D", j("2.5"), false},
        {"VkPhysicalDeviceLimits", "maxImageDimension2D", Json("2048 * x"), false},
        {"VkPhysicalDeviceLimits", "minTexelOffset", j("-8"), true},
        {"VkPhysicalDeviceLimits", "maxSamplerLodBias", j("2"), true},
        {"VkPhysicalDeviceLimits", "maxComputeWorkGroupSize", j("[128, 128, 64]"), true},
        {"VkPhysicalDeviceLimits", "maxComputeWorkGroupSize", j(R"([128, "x"])"), false},
        {"VkPhysicalDeviceLimits", "framebufferColorSampleCounts", j(R"(["VK_SAMPLE_COUNT_1_BIT"])"), true},
        {"VkPhysicalDeviceLimits", "framebufferColorSampleCounts", Json("VK_SAMPLE_COUNT_1_BIT"), false},
        {"VkPhysicalDeviceLimits", "strictLines", j("true"), true},
        {"VkPhysicalDeviceLimits", "strictLines", j("1"), false},
        {"VkPhysicalDevicePointClippingProperties", "pointClippingBehavior",
         Json("VK_POINT_CLIPPING_BEHAVIOR_ALL_CLIP_PLANES"), true},
        // A single flag of a FlagBits type is one name, as in the schema.
        {"VkPhysicalDeviceFragmentShadingRatePropertiesKHR", "maxFragmentShadingRateRasterizationSamples",
         Json("VK_SAMPLE_COUNT_4_BIT"), true},
        {"VkPhysicalDeviceFragmentShadingRatePropertiesKHR", "maxFragmentShadingRateRasterizationSamples",
         j(R"(["VK_SAMPLE_COUNT_4_BIT"])"), false},
        // A nested structure is an object, which no value text gives.
        {"VkPhysicalDeviceFragmentDensityMapPropertiesEXT", "minFragmentDensityTexelSize", j("[1, 1]"),
         false},
        {"VkPhysicalDeviceVulkan12Properties", "driverName", Json("x"), true},
        {"VkPhysicalDeviceLimits", "noSuchMember", j("1"), false},
    };
    for (const Case& c : cases) {
        // Several cases share a member, so the label needs the value as well to tell them apart.
        SCOPED_TRACE(std::string(c.member) + " " + c.value.dump());
        EXPECT_EQ(value_fits_member(vk(), c.structure, c.member, c.value), c.fits);
    }
}

TEST_F(RealRequirements, UnsupportedDefaultsAskForNothing) {
    struct Case {
        const char* structure;
        const char* member;
        // A present false, 0 or empty list is a value that can be written. An empty optional says
        // that no harmless value exists and the member has to be left out.
        std::optional<Json> expected;
    };
    // Which way a limit runs decides the answer. A device offering 4096 satisfies a maximum of 0,
    // as any device does, so 0 is harmless for maxImageDimension2D.
    const std::vector<Case> cases = {
        {"VkPhysicalDeviceVulkan12Features", "timelineSemaphore", Json(false)},
        {"VkPhysicalDeviceTimelineSemaphoreFeaturesKHR", "timelineSemaphore", Json(false)},  // by alias
        {"VkPhysicalDeviceLimits", "maxImageDimension2D", Json(0)},
        {"VkPhysicalDeviceLimits", "maxComputeWorkGroupSize", j("[]")},
        {"VkPhysicalDeviceLimits", "framebufferColorSampleCounts", j("[]")},
        // A pointer array cannot be written; an identifier asks for its value.
        {"VkPhysicalDeviceVulkan14Properties", "pCopySrcLayouts", std::nullopt},
        {"VkPhysicalDeviceVulkan14Properties", "optimalTilingLayoutUUID", std::nullopt},
        {"VkPhysicalDeviceIDProperties", "deviceUUID", std::nullopt},
        {"VkPhysicalDeviceLimits", "strictLines", Json(false)},
        // Where less is stricter, 0 would be the strictest requirement.
        {"VkPhysicalDeviceLimits", "minMemoryMapAlignment", std::nullopt},
        {"VkPhysicalDeviceLimits", "bufferImageGranularity", std::nullopt},
        {"VkPhysicalDeviceSparseProperties", "residencyAlignedMipSize",
         std::nullopt},  // a minimum-type boolean
        {"VkPhysicalDeviceLimits", "minTexelOffset", std::nullopt},
        {"VkPhysicalDeviceLimits", "maxSamplerLodBias", std::nullopt},                       // a real
        {"VkPhysicalDevicePointClippingProperties", "pointClippingBehavior", std::nullopt},  // an enumeration
        {"VkPhysicalDeviceDriverProperties", "driverName", std::nullopt},                    // a string
        {"VkPhysicalDeviceDriverProperties", "conformanceVersion", std::nullopt},            // a structure
        {"VkPhysicalDeviceFragmentShadingRatePropertiesKHR", "maxFragmentShadingRateRasterizationSamples",
         std::nullopt},  // one flag
        {"VkPhysicalDeviceLimits", "noSuchMember", std::nullopt},
        {"VkNoSuchStructure", "x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.structure) + "::" + c.member);
        EXPECT_EQ(get_member_unsupported_default(vk(), c.structure, c.member), c.expected);
    }
}

TEST_F(RealRequirements, CoreFeatureRequirementsAndGuards) {
    // The first version selects whose requirements are gathered and the second is the profile's
    // own. They are equal here, so the guard against newer versions does not apply.
    SatisfiedFeatures v13 =
        gatherSatisfiedCoreRequiredFeaturesForVersion(vk(), V::V1_3(), V::V1_3(), {}, FeatureSet());
    // The map is not const, so looking up an absent structure inserts null, and value() throws on
    // null. A bundle that was not gathered therefore fails the test instead of reading as a row of
    // false features.
    const Json& bundle = v13.features["VkPhysicalDeviceVulkan13Features"];
    for (const char* f : {"dynamicRendering", "synchronization2", "maintenance4", "inlineUniformBlock"})
        EXPECT_EQ(bundle.value(f, false), true) << f;
    // The 1.0 requirement holds unless the portability subset is on.
    EXPECT_EQ(
        gatherSatisfiedCoreRequiredFeaturesForVersion(vk(), V::V1_0(), V::V1_0(), {}, FeatureSet()).features,
        j(R"({"VkPhysicalDeviceFeatures": {"robustBufferAccess": true}})"));
    // The whole map is empty: a requirement whose condition fails is left out, neither written as
    // false nor represented by an empty structure.
    EXPECT_TRUE(gatherSatisfiedCoreRequiredFeaturesForVersion(vk(), V::V1_0(), V::V1_0(),
                                                              {"VK_KHR_portability_subset"}, FeatureSet())
                    .features.empty());
    // A newer version than the profile's, or none, gives nothing.
    EXPECT_TRUE(gatherSatisfiedCoreRequiredFeaturesForVersion(vk(), V::V1_3(), V::V1_2(), {}, FeatureSet())
                    .features.empty());
    EXPECT_TRUE(gatherSatisfiedCoreRequiredPropertiesForVersion(vk(), V::V1_0(), V::NONE(), {}, FeatureSet())
                    .empty());
    // An unknown extension name is an ordinary input with an empty result, not an error.
    EXPECT_TRUE(gatherSatisfiedExtensionRequiredFeatures(vk(), "VK_FOO_bar", V::V1_3(), {}, FeatureSet())
                    .features.empty());
}

TEST_F(RealRequirements, OneOfRequirementsUnlessAlreadyMet) {
    SatisfiedFeatures f16 = gatherSatisfiedExtensionRequiredFeatures(vk(), "VK_KHR_shader_float16_int8",
                                                                     V::V1_1(), {}, FeatureSet());
    // This has to be an ASSERT, since the lines below index the first element and must not run on
    // an empty vector.
    ASSERT_EQ(f16.one_of.size(), 1u);
    EXPECT_EQ(f16.one_of[0].struct_, "VkPhysicalDeviceShaderFloat16Int8FeaturesKHR");
    // ElementsAre compares the order too, so the fields have to keep this sequence.
    EXPECT_THAT(f16.one_of[0].fields, ::testing::ElementsAre("shaderFloat16", "shaderInt8"));
    EXPECT_EQ(f16.one_of[0].ext, "VK_KHR_shader_float16_int8");
    EXPECT_TRUE(f16.one_of[0].ver.is_none());
    FeatureSet int8;  // through the 1.2 bundle, an alias of the member
    int8.insert("VkPhysicalDeviceVulkan12Features", "shaderInt8");
    // One enabled field is enough to meet the requirement, so nothing is left to choose and it is
    // dropped. The 1.2 structure's pair counts even though the profile's version is 1.1.
    EXPECT_TRUE(
        gatherSatisfiedExtensionRequiredFeatures(vk(), "VK_KHR_shader_float16_int8", V::V1_1(), {}, int8)
            .one_of.empty());
}

TEST_F(RealRequirements, CorePropertiesWithAndWithoutUnsupportedValues) {
    FeatureSet none, geometry;
    geometry.insert("VkPhysicalDeviceFeatures", "geometryShader");
    // Gives null for a limit that was not gathered, so null reads as "not asked". The map is const
    // here and [] cannot insert, so both enclosing keys must already exist.
    auto limit = [](const Json& props, const char* name) {
        return props["VkPhysicalDeviceProperties"]["limits"].value(name, Json());
    };
    Json plain = gatherSatisfiedCoreRequiredPropertiesForVersion(vk(), V::V1_0(), V::V1_0(), {}, none);
    // What the registry asks only of devices without a feature is never
    // asked: a device meeting a profile that does not require the feature
    // may have it (lavapipe: largePoints, pointSizeGranularity 1/256).
    for (const char* absent : {"maxGeometryShaderInvocations", "pointSizeRange", "pointSizeGranularity"})
        EXPECT_TRUE(limit(plain, absent).is_null()) << absent;
    EXPECT_EQ(limit(plain, "maxImageDimension2D"), Json(4096));
    EXPECT_EQ(limit(plain, "framebufferColorSampleCounts"),
              j(R"(["VK_SAMPLE_COUNT_1_BIT", "VK_SAMPLE_COUNT_4_BIT"])"));
    // A nested map with no requirement in it is expected to be absent, not present and empty.
    EXPECT_TRUE(plain["VkPhysicalDeviceProperties"].contains("sparseProperties") == false);

    // The trailing true is `ignore_unsupported`, which drops requirements whose condition begins
    // with "!".
    Json ignoring =
        gatherSatisfiedCoreRequiredPropertiesForVersion(vk(), V::V1_0(), V::V1_0(), {}, none, true);
    EXPECT_TRUE(limit(ignoring, "maxGeometryShaderInvocations").is_null());
    // With geometryShader on, the limit of 32 appears although `ignore_unsupported` is still set:
    // the switch removes negated conditions only.
    Json with_geometry =
        gatherSatisfiedCoreRequiredPropertiesForVersion(vk(), V::V1_0(), V::V1_0(), {}, geometry, true);
    EXPECT_EQ(limit(with_geometry, "maxGeometryShaderInvocations"), Json(32));

    // 1.4 raises 1.0 limits; the extension table keeps its own structure names.
    EXPECT_EQ(limit(gatherSatisfiedCoreRequiredPropertiesForVersion(vk(), V::V1_4(), V::V1_4(), {}, none),
                    "maxImageDimension2D"),
              Json(8192));
    // Comparing the whole map also proves that nothing else is gathered. The extension is asked
    // for by name and need not be in the enabled set, which is empty here.
    EXPECT_EQ(gatherSatisfiedExtensionRequiredProperties(vk(), "VK_KHR_push_descriptor", V::V1_0(), {}, none),
              j(R"({"VkPhysicalDevicePushDescriptorPropertiesKHR": {"maxPushDescriptors": 32}})"));
    // Formulas kept as text in the table are never written as values.
    Json buffer = gatherSatisfiedExtensionRequiredProperties(vk(), "VK_EXT_descriptor_buffer", V::V1_3(),
                                                             {"VK_EXT_descriptor_buffer"}, none);
    // Only the unfit member is dropped. The check after it shows that the rest of the structure is
    // still gathered.
    EXPECT_FALSE(
        buffer["VkPhysicalDeviceDescriptorBufferPropertiesEXT"].contains("maxSamplerDescriptorBufferRange"));
    EXPECT_EQ(buffer["VkPhysicalDeviceDescriptorBufferPropertiesEXT"]["descriptorBufferOffsetAlignment"],
              Json(256));
}

}  // namespace
}  // namespace caplume::profiles
