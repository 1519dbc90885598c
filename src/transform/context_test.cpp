/*
 * Tests the capability context and its filters: property lookup, structure availability, the
 * feature and property filters, folding blocks into a context, and gathering what required
 * profiles give. Inputs are JSON literals, and where a model is needed it comes from
 * `small_model()`, so the alias names in the tables must be ones that model knows. The broader
 * checks are tables whose rows are named by `SCOPED_TRACE`. JSON results are compared as compact
 * text, which takes in the whole result, including structures that should have vanished.
 */
#include "transform/context.h"

#include <gtest/gtest.h>

#include "transform/transform_test_support.h"

namespace caplume::transform {
namespace {

using testing::json;
using testing::small_model;

// A literal compared directly with this must use the writer's spacing, one space after each colon
// and comma, or equal values will not match.
std::string text(const Json& j) { return base::write_json_compact(j); }

// Found values are compared as JSON text, so `8192` and `true` go through the same column.
TEST(GetParentPropertyValueTest, LooksUnderOwnNameNestedLimitsAndAliases) {
    // The two multiview values differ (6 and 9) so that an alias leading to the wrong member shows
    // up. They are stored only under the Multiview structure, so the Vulkan11 and KHR rows can
    // find them through aliases alone.
    const Json properties = json(R"({
        "VkPhysicalDeviceProperties": {"apiVersion": 4194304, "limits": {"maxImageDimension2D": 8192},
                                       "sparseProperties": {"residencyStandard2DBlockShape": true}},
        "VkPhysicalDeviceMultiviewProperties": {"maxMultiviewViewCount": 6, "maxMultiviewInstanceIndex": 9}})");
    // The last two rows must miss: the Vulkan12 member is nowhere in the map, and the limits are
    // reached through VkPhysicalDeviceProperties, not by the name VkPhysicalDeviceLimits.
    struct Case {
        const char* structure;
        const char* property;
        const char* want;  // nullptr: not found
    } cases[] = {
        {"VkPhysicalDeviceProperties", "maxImageDimension2D", "8192"},
        {"VkPhysicalDeviceProperties", "residencyStandard2DBlockShape", "true"},
        {"VkPhysicalDeviceProperties", "apiVersion", nullptr},  // plain members are never found
        {"VkPhysicalDeviceMultiviewProperties", "maxMultiviewViewCount", "6"},
        {"VkPhysicalDeviceVulkan11Properties", "maxMultiviewViewCount", "6"},      // through the alias
        {"VkPhysicalDeviceVulkan11Properties", "maxMultiviewInstanceCount", "9"},  // alias with another name
        {"VkPhysicalDeviceMultiviewPropertiesKHR", "maxMultiviewViewCount", "6"},  // structure alias name
        {"VkPhysicalDeviceVulkan12Properties", "maxTimelineSemaphoreValueDifference", nullptr},
        {"VkPhysicalDeviceLimits", "maxImageDimension2D", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.structure) + "::" + c.property);
        const Json* got = get_parent_property_value(properties, c.structure, c.property, small_model());
        if (!c.want) {
            EXPECT_EQ(got, nullptr);
        } else {
            // A fatal check, because the next line dereferences the pointer; on failure the
            // remaining rows do not run.
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(text(*got), c.want);
        }
    }
    // A properties value that is not an object reads as holding nothing, with no exception.
    EXPECT_EQ(get_parent_property_value(json("[]"), "VkPhysicalDeviceProperties", "maxImageDimension2D",
                                        small_model()),
              nullptr);
}

// Version and extensions are judged per name, not per feature: at 1.0 with VK_KHR_16bit_storage
// enabled, the KHR structure is usable while its core twin is not. The row for an unknown
// structure expects true, so a true result does not show that the model knows the name.
TEST(IsStructExtensionEnabledTest, ByVersionAndEnabledExtensions) {
    struct Case {
        const char* structure;
        const char* version;
        ExtensionSet enabled;
        bool want;
    } cases[] = {
        {"VkPhysicalDeviceGizmoFeaturesEXT", "1.2", {}, false},
        {"VkPhysicalDeviceGizmoFeaturesEXT", "1.0", {"VK_EXT_gizmo"}, true},
        {"VkPhysicalDevice16BitStorageFeatures", "1.1", {}, true},
        {"VkPhysicalDevice16BitStorageFeatures", "1.0", {}, false},
        // The extension brings the KHR name; the core name comes with the version only.
        {"VkPhysicalDevice16BitStorageFeatures", "1.0", {"VK_KHR_16bit_storage"}, false},
        {"VkPhysicalDevice16BitStorageFeaturesKHR", "1.0", {"VK_KHR_16bit_storage"}, true},
        // An extension structure name needs its extension, whatever the version.
        {"VkPhysicalDevice16BitStorageFeaturesKHR", "1.2", {}, false},
        {"VkPhysicalDeviceTimelineSemaphoreFeatures", "1.1", {}, false},
        {"VkPhysicalDeviceTimelineSemaphoreFeatures", "1.1", {"VK_KHR_timeline_semaphore"}, false},
        {"VkPhysicalDeviceTimelineSemaphoreFeaturesKHR", "1.1", {"VK_KHR_timeline_semaphore"}, true},
        {"VkPhysicalDeviceVulkan12Features", "1.1", {}, false},
        {"VkPhysicalDeviceVulkan12Features", "1.2", {}, true},
        {"VkPhysicalDeviceFeatures", "1.0", {}, true},
        {"VkPhysicalDeviceUnknownFeatures", "1.0", {}, true},  // nothing requires it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.structure) + " at " + c.version);
        EXPECT_EQ(
            isStructExtensionEnabled(small_model(), c.structure, model::VK_VERSION(c.version), c.enabled),
            c.want);
    }
}

TEST(FilterFeaturesTest, DropsWhatTheContextHoldsUnlessOverridden) {
    // The first two features are held under their own structures while the candidate asks for them
    // through VkPhysicalDeviceVulkan11Features, so they can be matched only by alias. The second
    // also changes its member name, samplerYcbcrConversion against ycbcrConversion.
    ContextFeatures context;
    context.insert("VkPhysicalDevice16BitStorageFeatures", "storageBuffer16BitAccess");
    context.insert("VkPhysicalDeviceSamplerYcbcrConversionFeatures", "samplerYcbcrConversion");
    context.insert("VkPhysicalDeviceFeatures", "geometryShader");
    // Two entries must vanish with and without override: the Gizmo structure, left empty once its
    // false member is dropped, and the Vulkan12 entry, which is not a map.
    const Json candidate = json(R"({
        "VkPhysicalDeviceFeatures": {"geometryShader": true},
        "VkPhysicalDeviceVulkan11Features": {"storageBuffer16BitAccess": true, "storagePushConstant16": true,
                                             "ycbcrConversion": true},
        "VkPhysicalDeviceGizmoFeaturesEXT": {"gizmo": false},
        "VkPhysicalDeviceVulkan12Features": "not a map"})");
    // Only storagePushConstant16 is new to the context. The other true members are held by name or
    // alias, and VkPhysicalDeviceFeatures goes entirely because its single member does.
    EXPECT_EQ(text(filter_features_against_context(small_model(), candidate, context, false)),
              R"({"VkPhysicalDeviceVulkan11Features": {"storagePushConstant16": true}})");
    // With override every true member survives; false ones never do.
    EXPECT_EQ(text(filter_features_against_context(small_model(), candidate, context, true)),
              R"({"VkPhysicalDeviceFeatures": {"geometryShader": true}, )"
              R"("VkPhysicalDeviceVulkan11Features": {"storageBuffer16BitAccess": true, )"
              R"("storagePushConstant16": true, "ycbcrConversion": true}})");
}

// Without override, mere presence in the context drops a candidate, whatever the value; with it,
// the values are compared. In the weaker row the context has 2048 against a wanted 4096: plain
// gives `{}`, override writes 4096 again.
TEST(FilterPropertiesTest, KeepsMissingAndWithOverrideUnsatisfiedProperties) {
    struct Case {
        const char* name;
        const char* candidate;
        // In the alias row the context holds 4 for a wanted 6. Plain drops that member and keeps
        // only the absent instance count; override keeps both, under the candidate's structure
        // name rather than the alias.
        const char* context;
        // Expected with `override_core` false.
        const char* want_plain;
        // Expected with `override_core` true.
        const char* want_override;
    } cases[] = {
        {"context value satisfies the candidate",
         R"({"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}})",
         R"({"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192}}})", "{}", "{}"},
        {"context value is weaker",
         R"({"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}})",
         R"({"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 2048}}})", "{}",
         R"({"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}})"},
        {"minimum limit compares the other way",
         R"({"VkPhysicalDeviceProperties": {"limits": {"minMemoryMapAlignment": 64}}})",
         R"({"VkPhysicalDeviceProperties": {"limits": {"minMemoryMapAlignment": 4096}}})", "{}",
         R"({"VkPhysicalDeviceProperties": {"limits": {"minMemoryMapAlignment": 64}}})"},
        {"absent from the context, plain members dropped",
         R"({"VkPhysicalDeviceProperties": {"apiVersion": 1, "limits": {"maxImageDimension2D": 4096},
                                            "sparseProperties": {}}})",
         "{}", R"({"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}})",
         R"({"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}})"},
        {"held under an alias structure",
         R"({"VkPhysicalDeviceVulkan11Properties": {"maxMultiviewViewCount": 6, "maxMultiviewInstanceCount": 3}})",
         R"({"VkPhysicalDeviceMultiviewProperties": {"maxMultiviewViewCount": 4}})",
         R"({"VkPhysicalDeviceVulkan11Properties": {"maxMultiviewInstanceCount": 3}})",
         R"({"VkPhysicalDeviceVulkan11Properties": {"maxMultiviewViewCount": 6, "maxMultiviewInstanceCount": 3}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json candidate = json(c.candidate), context = json(c.context);
        // The expected literal is parsed and written again, so its spacing does not matter here.
        EXPECT_EQ(text(filter_properties_against_context(small_model(), candidate, context, false)),
                  text(json(c.want_plain)));
        EXPECT_EQ(text(filter_properties_against_context(small_model(), candidate, context, true)),
                  text(json(c.want_override)));
    }
}

TEST(UpdateContextTest, AddsExtensionsTrueFeaturesAndMergedProperties) {
    CapabilityContext context;
    // Of the features only geometryShader may enter the context: robustBufferAccess is false, and
    // the Gizmo structure is a bare `true` instead of a map of members.
    update_context_from_capabilities(json(R"({
        "extensions": {"VK_KHR_16bit_storage": 1},
        "features": {"VkPhysicalDeviceFeatures": {"geometryShader": true, "robustBufferAccess": false},
                     "VkPhysicalDeviceGizmoFeaturesEXT": true},
        "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096,
                                                                 "minMemoryMapAlignment": 256}}}})"),
                                     context);
    // Each limit is merged on its own, the stronger value winning whichever block brings it: 8192
    // replaces 4096 for the maximum, while 256 stays against 4096 for the minimum.
    update_context_from_capabilities(json(R"({
        "extensions": ["VK_EXT_gizmo"],
        "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192,
                                                                 "minMemoryMapAlignment": 4096}}}})"),
                                     context);
    // A block that is not an object adds nothing and does not throw, so the checks below see just
    // the first two calls.
    update_context_from_capabilities(json(R"("not a block")"), context);

    EXPECT_EQ(context.extensions, ExtensionSet{"VK_KHR_16bit_storage"});  // a list is not an extensions map
    EXPECT_TRUE(context.features.contains("VkPhysicalDeviceFeatures", "geometryShader"));
    EXPECT_FALSE(context.features.contains("VkPhysicalDeviceFeatures", "robustBufferAccess"));
    // The exact count also shows that the malformed Gizmo entry left nothing behind.
    EXPECT_EQ(context.features.size(), 1u);
    EXPECT_EQ(
        text(context.properties),
        R"({"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192, "minMemoryMapAlignment": 256}}})");
}

// TOP and BASE require each other from different files, so the walk ends only if it cuts the
// cycle; NOWHERE is defined by no file and must be skipped.
TEST(RequiredProfilesContextTest, GathersEveryRequiredProfileAcrossFilesAndSurvivesCycles) {
    profiles::DocumentMap map;
    // Block `b` exists only in this file, so BASE's block names have to be resolved in BASE's own
    // document, not in that of the profile that requires it.
    map.set("base.json", json(R"({
        "capabilities": {"b": {"extensions": {"VK_EXT_gizmo": 1},
                               "features": {"VkPhysicalDeviceGizmoFeaturesEXT": {"gizmo": true}}}},
        "profiles": {"BASE": {"capabilities": ["b"], "profiles": ["TOP"]}}})"));
    map.set("top.json", json(R"({
        "capabilities": {"t": {"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 64}}}}},
        "profiles": {"TOP": {"capabilities": ["t"], "profiles": ["BASE", "NOWHERE"]},
                     "LONE": {"capabilities": ["t"]}}})"));
    // This refers to an entry inside the map, so the map must stay alive and unchanged while it is
    // used.
    const Json& top = (*map.find("top.json"))["profiles"]["TOP"];
    CapabilityContext context = build_required_profiles_context(map, top);
    EXPECT_TRUE(context.features.contains("VkPhysicalDeviceGizmoFeaturesEXT", "gizmo"));
    // The exact set shows that neither the cycle nor the unknown name brings in another extension.
    EXPECT_EQ(context.extensions, ExtensionSet{"VK_EXT_gizmo"});

    // LONE requires no profile, so it inherits no features or extensions, although the same map
    // holds a profile that has both.
    CapabilityContext lone =
        build_required_profiles_context(map, (*map.find("top.json"))["profiles"]["LONE"]);
    EXPECT_EQ(lone.features.size(), 0u);
    EXPECT_TRUE(lone.extensions.empty());
}

}  // namespace
}  // namespace caplume::transform
