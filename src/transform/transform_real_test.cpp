// The canonicalisation and the context filters on the real 1.4.363
// registry: chosen capabilities whose bundles, aliases and versions are
// known, so that a newer registry breaks only what truly changed.
#include <gtest/gtest.h>

#include "model/object_builder.h"
#include "transform/canonical.h"
#include "transform/context.h"
#include "transform/transform_test_support.h"

namespace caplume::transform {
namespace {

using testing::json;

using testing::real_model;
using testing::text;

// Runs each row through canonicalize_capabilities_for_version with an empty properties object and
// compares compact JSON. At 1.2 the 16-bit storage struct folds into
// VkPhysicalDeviceVulkan11Features, and its false member is dropped on the way. At 1.1 the same
// input stays as written, false member included, because the Vulkan11 struct itself came with 1.2.
// Where the aggregate says false and the standalone struct says true, the true value wins.
TEST(RealRegistryTransformTest, CanonicalisationFoldsIntoTheVersionsBundles) {
    struct Case {
        const char* version;
        const char* features;
        const char* want;
    } cases[] = {
        {"1.2",
         R"({"VkPhysicalDevice16BitStorageFeatures": {"storageBuffer16BitAccess": true, "storagePushConstant16": false}})",
         R"({"VkPhysicalDeviceVulkan11Features": {"storageBuffer16BitAccess": true}})"},
        {"1.1",
         R"({"VkPhysicalDevice16BitStorageFeatures": {"storageBuffer16BitAccess": true, "storagePushConstant16": false}})",
         R"({"VkPhysicalDevice16BitStorageFeatures": {"storageBuffer16BitAccess": true, "storagePushConstant16": false}})"},
        {"1.2",
         R"({"VkPhysicalDeviceVulkan12Features": {"timelineSemaphore": false},
             "VkPhysicalDeviceTimelineSemaphoreFeatures": {"timelineSemaphore": true}})",
         R"({"VkPhysicalDeviceVulkan12Features": {"timelineSemaphore": true}})"},
        // Dynamic rendering is 1.3 core: it folds from 1.3 on, not at 1.2.
        {"1.2", R"({"VkPhysicalDeviceDynamicRenderingFeatures": {"dynamicRendering": true}})",
         R"({"VkPhysicalDeviceDynamicRenderingFeatures": {"dynamicRendering": true}})"},
        {"1.4",
         R"({"VkPhysicalDeviceDynamicRenderingFeatures": {"dynamicRendering": true},
             "VkPhysicalDeviceFeatures": {"geometryShader": true}})",
         R"({"VkPhysicalDeviceFeatures": {"geometryShader": true},
             "VkPhysicalDeviceVulkan13Features": {"dynamicRendering": true}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.features);
        // The properties argument is an empty object, so the second check below also proves that
        // folding features creates no properties.
        CanonicalCapabilities got = canonicalize_capabilities_for_version(
            real_model(), model::VK_VERSION(c.version), json(c.features), json("{}"));
        EXPECT_EQ(text(got.features), text(json(c.want)));
        EXPECT_EQ(text(got.properties), "{}");
    }
}

// Checks that the context filters match a capability under another struct name and weigh limits by
// value instead of comparing them for equality.
TEST(RealRegistryTransformTest, FiltersSeeAliasesAndSatisfaction) {
    ContextFeatures features;
    features.insert("VkPhysicalDevice16BitStorageFeatures", "storageBuffer16BitAccess");
    const Json candidate =
        json(R"({"VkPhysicalDeviceVulkan11Features": {"storageBuffer16BitAccess": true}})");
    // The context holds the member under its 16-bit storage struct, while the candidate spells it
    // through the Vulkan11 struct. With the last argument false the candidate counts as present
    // and is filtered to an empty object; with true the same candidate comes back whole.
    EXPECT_EQ(text(filter_features_against_context(real_model(), candidate, features, false)), "{}");
    EXPECT_EQ(text(filter_features_against_context(real_model(), candidate, features, true)),
              text(candidate));

    const Json limit = json(R"({"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}})");
    // The candidate asks for 4096. A context of 8192 already covers that, so the limit is dropped
    // with or without the override. A context of 2048 falls short, and the limit then survives
    // solely when override_core is true.
    struct Case {
        int context_value;
        bool override_core;
        bool survives;
    } cases[] = {{8192, false, false}, {8192, true, false}, {2048, false, false}, {2048, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.context_value) + (c.override_core ? " with override" : ""));
        Json context = json(R"({"VkPhysicalDeviceProperties": {"limits": {}}})");
        context["VkPhysicalDeviceProperties"]["limits"]["maxImageDimension2D"] = c.context_value;
        EXPECT_EQ(text(filter_properties_against_context(real_model(), limit, context, c.override_core)),
                  c.survives ? text(limit) : "{}");
    }

    // The lookup asks for the member through the Vulkan11 properties struct while the JSON holds
    // it under the multiview struct, so a hit shows that related structs are searched too.
    const Json multiview = json(R"({"VkPhysicalDeviceMultiviewProperties": {"maxMultiviewViewCount": 6}})");
    const Json* found = get_parent_property_value(multiview, "VkPhysicalDeviceVulkan11Properties",
                                                  "maxMultiviewViewCount", real_model());
    // An ASSERT and not an EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, 6);
}

// A version struct depends on the API version alone: the Vulkan13 one is there at 1.3 and missing
// at 1.2. A struct with an extension suffix depends on its extension being enabled, so the KHR
// dynamic rendering struct is refused at 1.3 with an empty set even though the feature is core
// there.
TEST(RealRegistryTransformTest, StructureAvailability) {
    struct Case {
        const char* structure;
        const char* version;
        ExtensionSet enabled;
        bool want;
    } cases[] = {
        {"VkPhysicalDeviceVulkan13Features", "1.3", {}, true},
        {"VkPhysicalDeviceVulkan13Features", "1.2", {}, false},
        {"VkPhysicalDeviceDynamicRenderingFeaturesKHR", "1.2", {"VK_KHR_dynamic_rendering"}, true},
        {"VkPhysicalDeviceDynamicRenderingFeaturesKHR", "1.3", {}, false},
        {"VkPhysicalDeviceMeshShaderFeaturesEXT", "1.4", {}, false},
        {"VkPhysicalDeviceMeshShaderFeaturesEXT", "1.1", {"VK_EXT_mesh_shader"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.structure) + " at " + c.version);
        EXPECT_EQ(
            isStructExtensionEnabled(real_model(), c.structure, model::VK_VERSION(c.version), c.enabled),
            c.want);
    }
}

}  // namespace
}  // namespace caplume::transform
