// The alias and promotion pulls and the promoted-extension strip on the
// real 1.4.363 registry, with small documents of our own.
#include "transform/alias_promotion.h"

#include <gtest/gtest.h>

#include "model/object_builder.h"
#include "transform/transform_pipeline.h"
#include "transform/transform_test_support.h"

namespace caplume::transform {
namespace {

using testing::json;

using testing::real_model;
using testing::text;

// A document with one block `b` used by one profile per version given.
Json shared_block_document(const std::string& block, const std::vector<std::string>& versions) {
    Json doc = json(R"({"capabilities": {}, "profiles": {}})");
    doc["capabilities"]["b"] = json(block);
    for (const std::string& v : versions)
        doc["profiles"]["P" + v] = Json::object({{"api-version", v}, {"capabilities", Json::array({"b"})}});
    return doc;
}

profiles::DocumentMap one_file(Json doc) {
    profiles::DocumentMap map;
    map.set("a.json", std::move(doc));
    return map;
}

// Runs the pipeline twice: the second run must change nothing.
void run_twice(profiles::DocumentMap& map, const TransformRequest& request) {
    transform_profiles_files(real_model(), map, request);
    profiles::DocumentMap again = map;
    transform_profiles_files(real_model(), again, request);
    for (const auto& [path, doc] : map) EXPECT_EQ(text(*again.find(path)), text(doc)) << "not idempotent";
}

TEST(PromotedStripTest, KeepsWhatTheOldestProfileUsingTheBlockNeeds) {
    const std::string block =
        R"({"extensions": {"VK_KHR_maintenance1": 2, "VK_KHR_maintenance4": 2, "VK_EXT_mesh_shader": 1}})";
    struct Case {
        std::vector<std::string> versions;
        const char* want;
    } cases[] = {
        {{"1.0.0"}, R"({"VK_KHR_maintenance1":2,"VK_KHR_maintenance4":2,"VK_EXT_mesh_shader":1})"},
        {{"1.1.0"}, R"({"VK_KHR_maintenance4":2,"VK_EXT_mesh_shader":1})"},
        {{"1.3.0"}, R"({"VK_EXT_mesh_shader":1})"},
        {{"1.3.0", "1.0.0"}, R"({"VK_KHR_maintenance1":2,"VK_KHR_maintenance4":2,"VK_EXT_mesh_shader":1})"},
        {{"1.3.0", "1.1.0"}, R"({"VK_KHR_maintenance4":2,"VK_EXT_mesh_shader":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(base::join(c.versions, " and "));
        profiles::DocumentMap map = one_file(shared_block_document(block, c.versions));
        run_twice(map, {{}, false, {StripBits::PROMOTED_EXTENSIONS}, false});
        EXPECT_EQ(text(map.find("a.json")->at("capabilities").at("b").at("extensions")), text(json(c.want)));
    }
    // Everything promoted: the emptied map goes.
    Json block_doc = shared_block_document(R"({"extensions": {"VK_KHR_maintenance1": 2}})", {"1.1.0"});
    strip_promoted_extensions_profiles_file(real_model(), block_doc);
    EXPECT_EQ(text(block_doc["capabilities"]["b"]), "{}");
}

TEST(AliasPullTest, WritesEachNameTheProfileCanReach) {
    struct Case {
        const char* name;
        const char* version;
        const char* block;
        const char* want;
    } cases[] = {
        {"core split structure at 1.2, no extension", "1.2.0",
         R"({"features": {"VkPhysicalDeviceVulkan12Features": {"timelineSemaphore": true}}})",
         R"({"features":{"VkPhysicalDeviceVulkan12Features":{"timelineSemaphore":true},)"
         R"("VkPhysicalDeviceTimelineSemaphoreFeatures":{"timelineSemaphore":true}}})"},
        {"the KHR name when the extension is listed", "1.2.0",
         R"({"extensions": {"VK_KHR_timeline_semaphore": 2},
             "features": {"VkPhysicalDeviceVulkan12Features": {"timelineSemaphore": true}}})",
         R"({"extensions":{"VK_KHR_timeline_semaphore":2},"features":{"VkPhysicalDeviceVulkan12Features":)"
         R"({"timelineSemaphore":true},"VkPhysicalDeviceTimelineSemaphoreFeatures":{"timelineSemaphore":true},)"
         R"("VkPhysicalDeviceTimelineSemaphoreFeaturesKHR":{"timelineSemaphore":true}}})"},
        {"a structure the profile cannot reach goes, the rest stays", "1.1.0",
         R"({"features": {"VkPhysicalDeviceMeshShaderFeaturesEXT": {"meshShader": true},
                          "VkPhysicalDeviceFeatures": {"geometryShader": true}}})",
         R"({"features":{"VkPhysicalDeviceFeatures":{"geometryShader":true}}})"},
        {"the only structure of a category is never emptied away", "1.1.0",
         R"({"features": {"VkPhysicalDeviceMeshShaderFeaturesEXT": {"meshShader": true}}})",
         R"({"features":{"VkPhysicalDeviceMeshShaderFeaturesEXT":{"meshShader":true}}})"},
        {"an enabled extension alias keeps the version the block gives", "1.1.0",
         R"({"extensions": {"VK_KHR_timeline_semaphore": 2},
             "features": {"VkPhysicalDeviceTimelineSemaphoreFeaturesKHR": {"timelineSemaphore": true}}})",
         R"({"extensions":{"VK_KHR_timeline_semaphore":2},"features":)"
         R"({"VkPhysicalDeviceTimelineSemaphoreFeaturesKHR":{"timelineSemaphore":true}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profiles::DocumentMap map = one_file(shared_block_document(c.block, {c.version}));
        run_twice(map, {{PullBits::ALIASES}, false, {}, false});
        EXPECT_EQ(text(map.find("a.json")->at("capabilities").at("b")), text(json(c.want)));
    }
}

TEST(AliasPullTest, SharedBlockKeepsStructuresAnyUserReaches) {
    // The 1.3 profile cannot reach the KHR structure; the 1.2 profile that
    // enables the extension can, so it stays, and the core name is added
    // for the 1.3 profile.
    const char* block = R"({"extensions": {"VK_KHR_dynamic_rendering": 1},
        "features": {"VkPhysicalDeviceDynamicRenderingFeaturesKHR": {"dynamicRendering": true}}})";
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"1.3.0", "1.2.0"}, std::vector<std::string>{"1.2.0", "1.3.0"}}) {
        SCOPED_TRACE(order[0]);
        profiles::DocumentMap map = one_file(shared_block_document(block, order));
        run_twice(map, {{PullBits::ALIASES}, false, {}, false});
        const Json& features = map.find("a.json")->at("capabilities").at("b").at("features");
        EXPECT_TRUE(features.contains("VkPhysicalDeviceDynamicRenderingFeaturesKHR")) << text(features);
        EXPECT_TRUE(features.contains("VkPhysicalDeviceDynamicRenderingFeatures")) << text(features);
        EXPECT_TRUE(features.contains("VkPhysicalDeviceVulkan13Features")) << text(features);
    }
}

TEST(AliasPullTest, FormatsGainTheStructuresTheVersionCanQuery) {
    const char* block = R"({"formats": {"VK_FORMAT_R8G8B8A8_UNORM": {"VkFormatProperties": {
        "optimalTilingFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT", "VK_FORMAT_FEATURE_BLIT_SRC_BIT"]}}}})";
    profiles::DocumentMap old_map = one_file(shared_block_document(block, {"1.2.0"}));
    run_twice(old_map, {{PullBits::ALIASES}, false, {}, false});
    EXPECT_EQ(text(old_map.find("a.json")->at("capabilities").at("b")), text(json(block)));

    profiles::DocumentMap map = one_file(shared_block_document(block, {"1.3.0"}));
    run_twice(map, {{PullBits::ALIASES}, false, {}, false});
    const Json& format =
        map.find("a.json")->at("capabilities").at("b").at("formats").at("VK_FORMAT_R8G8B8A8_UNORM");
    const char* wide = R"({"optimalTilingFeatures":["VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT",)"
                       R"("VK_FORMAT_FEATURE_2_BLIT_SRC_BIT"]})";
    EXPECT_EQ(text(format),
              text(json(std::string(R"({"VkFormatProperties":{"optimalTilingFeatures":)") +
                        R"(["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT","VK_FORMAT_FEATURE_BLIT_SRC_BIT"]},)" +
                        R"("VkFormatProperties3":)" + wide + R"(,"VkFormatProperties3KHR":)" + wide + "}")));
}

TEST(PromotedPullTest, ChildGainsOnlyWhatItsParentLacks) {
    profiles::DocumentMap map;
    // The child's file comes first: the parent's file is still done first.
    map.set("child.json", json(R"({"capabilities": {"c": {}},
        "profiles": {"CHILD": {"api-version": "1.2.0", "profiles": ["PARENT"], "capabilities": ["c"]}}})"));
    map.set("parent.json", json(R"({"capabilities": {"p": {}},
        "profiles": {"PARENT": {"api-version": "1.1.0", "capabilities": ["p"]}}})"));
    run_twice(map, {{PullBits::PROMOTED_EXTENSIONS}, false, {}, false});
    const Json& parent = map.find("parent.json")->at("capabilities").at("p").at("extensions");
    const Json& child = map.find("child.json")->at("capabilities").at("c").at("extensions");
    EXPECT_TRUE(parent.contains("VK_KHR_maintenance1")) << text(parent);
    EXPECT_FALSE(parent.contains("VK_KHR_timeline_semaphore")) << text(parent);
    EXPECT_TRUE(child.contains("VK_KHR_timeline_semaphore")) << text(child);
    EXPECT_TRUE(child.contains("VK_KHR_driver_properties")) << text(child);
    EXPECT_FALSE(child.contains("VK_KHR_maintenance1")) << text(child);
    EXPECT_FALSE(child.contains("VK_KHR_multiview")) << text(child);
    EXPECT_EQ(child["VK_KHR_timeline_semaphore"], 2);

    // A 1.0 profile: nothing promoted, an empty map written.
    profiles::DocumentMap root = one_file(shared_block_document("{}", {"1.0.0"}));
    run_twice(root, {{PullBits::PROMOTED_EXTENSIONS}, false, {}, false});
    EXPECT_EQ(text(root.find("a.json")->at("capabilities").at("b")), text(json(R"({"extensions":{}})")));

    // Versions ignored: every extension written is at version 1.
    profiles::DocumentMap ignored = one_file(shared_block_document("{}", {"1.2.0"}));
    run_twice(ignored,
              {{PullBits::PROMOTED_EXTENSIONS, PullBits::IGNORE_EXTENSION_VERSIONS}, false, {}, false});
    const Json& extensions = ignored.find("a.json")->at("capabilities").at("b").at("extensions");
    ASSERT_FALSE(extensions.empty());
    for (const auto& [name, version] : extensions.items()) EXPECT_EQ(version, 1) << name;
}

}  // namespace
}  // namespace caplume::transform
