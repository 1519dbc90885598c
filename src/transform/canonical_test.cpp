/*
 * Checks the folding of split structures into version bundles, and the restoring of recorded
 * member orders, on a small registry model. The folding cases form a table of JSON texts run
 * through one parameterized test, which parses the inputs, calls the function and compares written
 * text so that key order counts. A separate test covers recording and restoring member orders,
 * without a model. To add a folding case, add a row to the table; its place in the table becomes
 * part of the test name.
 */
#include "transform/canonical.h"

#include <gtest/gtest.h>

#include "transform/transform_test_support.h"

namespace caplume::transform {
namespace {

using testing::json;
using testing::small_model;

// One row: the inputs and wanted outputs are JSON texts, and version is the core version to
// canonicalise for. It decides whether a bundle applies: the same 16-bit storage input folds into
// VkPhysicalDeviceVulkan11Features at 1.2 and stays as it is at 1.1. An empty side is written as
// {} because each text is parsed.
struct CanonicalCase {
    const char* name;
    const char* version;
    const char* features;
    const char* properties;
    const char* want_features;
    const char* want_properties;
};

// Key order is part of the result, so results compare as written text.
const CanonicalCase kCases[] = {
    {"split structure folds into its 1.2 bundle; false members are dropped", "1.2",
     R"({"VkPhysicalDevice16BitStorageFeatures": {"storageBuffer16BitAccess": true, "storagePushConstant16": false}})",
     "{}", R"({"VkPhysicalDeviceVulkan11Features": {"storageBuffer16BitAccess": true}})", "{}"},
    {"no bundle is active before 1.2", "1.1",
     R"({"VkPhysicalDevice16BitStorageFeatures": {"storageBuffer16BitAccess": true, "storagePushConstant16": false}})",
     R"({"VkPhysicalDeviceMultiviewProperties": {"maxMultiviewViewCount": 6}})",
     R"({"VkPhysicalDevice16BitStorageFeatures": {"storageBuffer16BitAccess": true, "storagePushConstant16": false}})",
     R"({"VkPhysicalDeviceMultiviewProperties": {"maxMultiviewViewCount": 6}})"},
    {"a covered true member overrides the bundle's false one", "1.2",
     R"({"VkPhysicalDeviceVulkan12Features": {"timelineSemaphore": false},
         "VkPhysicalDeviceTimelineSemaphoreFeatures": {"timelineSemaphore": true}})",
     "{}", R"({"VkPhysicalDeviceVulkan12Features": {"timelineSemaphore": true}})", "{}"},
    {"a feature structure whose member the bundle names differently is not covered", "1.3",
     R"({"VkPhysicalDeviceSamplerYcbcrConversionFeatures": {"samplerYcbcrConversion": true}})", "{}",
     R"({"VkPhysicalDeviceSamplerYcbcrConversionFeatures": {"samplerYcbcrConversion": true}})", "{}"},
    {"an alias structure name folds too", "1.2",
     R"({"VkPhysicalDeviceTimelineSemaphoreFeaturesKHR": {"timelineSemaphore": true}})", "{}",
     R"({"VkPhysicalDeviceVulkan12Features": {"timelineSemaphore": true}})", "{}"},
    {"structures ordered: core 1.0 structure, bundles by version, then the rest", "1.2",
     R"({"VkPhysicalDeviceGizmoFeaturesEXT": {"gizmo": true},
         "VkPhysicalDeviceVulkan12Features": {"samplerMirrorClampToEdge": true},
         "VkPhysicalDevice16BitStorageFeatures": {"storagePushConstant16": true},
         "VkPhysicalDeviceFeatures": {"geometryShader": true}})",
     "{}",
     R"({"VkPhysicalDeviceFeatures": {"geometryShader": true},
         "VkPhysicalDeviceVulkan11Features": {"storagePushConstant16": true},
         "VkPhysicalDeviceVulkan12Features": {"samplerMirrorClampToEdge": true},
         "VkPhysicalDeviceGizmoFeaturesEXT": {"gizmo": true}})",
     "{}"},
    {"a bundle keeps its own members first, received ones follow in arrival order", "1.2",
     R"({"VkPhysicalDevice16BitStorageFeatures": {"storagePushConstant16": true, "storageBuffer16BitAccess": true},
         "VkPhysicalDeviceVulkan11Features": {"ycbcrConversion": true}})",
     "{}",
     R"({"VkPhysicalDeviceVulkan11Features": {"ycbcrConversion": true, "storagePushConstant16": true,
                                              "storageBuffer16BitAccess": true}})",
     "{}"},
    {"structures that are not objects are left out", "1.2",
     R"({"VkPhysicalDevice16BitStorageFeatures": true, "VkPhysicalDeviceFeatures": {"robustBufferAccess": false}})",
     R"({"VkPhysicalDeviceMultiviewProperties": 4})",
     R"({"VkPhysicalDeviceFeatures": {"robustBufferAccess": false}})", "{}"},
    {"covered properties move whatever their value, under the bundle's name, and merge to the stricter one",
     "1.2", "{}",
     R"({"VkPhysicalDeviceMultiviewProperties": {"maxMultiviewViewCount": 16, "maxMultiviewInstanceIndex": 0},
         "VkPhysicalDeviceVulkan11Properties": {"maxMultiviewViewCount": 8},
         "VkPhysicalDeviceTimelineSemaphoreProperties": {"maxTimelineSemaphoreValueDifference": 100},
         "VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}})",
     "{}",
     R"({"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}},
         "VkPhysicalDeviceVulkan11Properties": {"maxMultiviewViewCount": 16, "maxMultiviewInstanceCount": 0},
         "VkPhysicalDeviceVulkan12Properties": {"maxTimelineSemaphoreValueDifference": 100}})"},
};

class CanonicalizeTest : public ::testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalizeTest, FoldsAndOrders) {
    const CanonicalCase& c = GetParam();
    Json features = json(c.features);
    Json properties = json(c.properties);
    // These copies have to be taken before the call, or a change to the inputs would go unnoticed.
    const Json features_before = features, properties_before = properties;
    CanonicalCapabilities got = canonicalize_capabilities_for_version(
        small_model(), model::VK_VERSION(c.version), features, properties);
    // The wanted text is parsed and written again by the same writer, so line breaks and spacing
    // in the table do not matter while key order and values do.
    EXPECT_EQ(base::write_json_compact(got.features), base::write_json_compact(json(c.want_features)));
    // In the property case the split structure's 16 meets the bundle's 8 and 16 is wanted, while
    // maxMultiviewInstanceIndex 0 has to arrive as maxMultiviewInstanceCount 0. Unlike a false
    // feature, a zero property is not dropped.
    EXPECT_EQ(base::write_json_compact(got.properties), base::write_json_compact(json(c.want_properties)));
    // The inputs are left as they were.
    EXPECT_EQ(base::write_json_compact(features), base::write_json_compact(features_before));
    EXPECT_EQ(base::write_json_compact(properties), base::write_json_compact(properties_before));
}

INSTANTIATE_TEST_SUITE_P(Cases, CanonicalizeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CanonicalCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in parameter
                             // names, so the index is used and not the descriptive sentence. The
                             // first row runs as case0.
                             return "case" + std::to_string(info.index);
                         });

// Structure A holds z, x, new, y and was recorded as x, gone, y, z, so it becomes x, y, z, new.
// The vanished member gone is not brought back, and B, which was never recorded, keeps its order.
TEST(RestoreMemberOrdersTest, RecordedMembersFirstThenTheRestInCurrentOrder) {
    // D already starts with its recorded members and stays as it is.
    Json structures = json(
        R"({"A": {"z": 1, "x": 2, "new": 3, "y": 4}, "B": {"q": 1}, "C": 5, "D": {"a": 1, "b": 2, "c": 3}})");
    // Only the order of the names is recorded, so the zeros here must not replace the values in
    // structures.
    MemberOrders orders = record_member_orders(
        json(R"({"A": {"x": 0, "gone": 0, "y": 0, "z": 0}, "C": 1, "D": {"a": 0, "b": 0}})"));
    // C is a number in the recorded map, so it has no members and gets no entry.
    EXPECT_EQ(orders.count("C"), 0u);
    _restore_member_orders(structures, orders);
    // This text is compared as it stands, without parsing, so its spaces after colons and commas
    // have to match the writer's output exactly.
    EXPECT_EQ(
        base::write_json_compact(structures),
        R"({"A": {"x": 2, "y": 4, "z": 1, "new": 3}, "B": {"q": 1}, "C": 5, "D": {"a": 1, "b": 2, "c": 3}})");
}

}  // namespace
}  // namespace caplume::transform
