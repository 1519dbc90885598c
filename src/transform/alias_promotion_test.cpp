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
using testing::LogCapture;

using testing::real_model;
using testing::text;

// A document with one block `b` used by one profile per version given.
Json shared_block_document(const std::string& block, const std::vector<std::string>& versions) {
    // Both top-level objects exist before anything is filled in, so the document keeps its usual
    // shape even if `versions` is empty. `block` is JSON text and is parsed here, which lets
    // callers paste literals or pass `text(...)` of a value they built.
    Json doc = json(R"({"capabilities": {}, "profiles": {}})");
    doc["capabilities"]["b"] = json(block);
    // A profile's name is "P" plus its version text, so the tests can look up "P1.3.0" directly.
    // The versions in one call must therefore differ: a repeated one would write over the earlier
    // entry instead of adding a second user of `b`. Profiles are inserted in the order given,
    // which the order-swapping tests rely on.
    for (const std::string& v : versions)
        doc["profiles"]["P" + v] = Json::object({{"api-version", v}, {"capabilities", Json::array({"b"})}});
    return doc;
}

// The path is fixed to "a.json" because the tests fetch their result with `map.find("a.json")`;
// both have to change together. The document is taken by value and moved in, so a caller that
// passes an lvalue keeps its own copy.
profiles::DocumentMap one_file(Json doc) {
    profiles::DocumentMap map;
    map.set("a.json", std::move(doc));
    return map;
}

// Runs the pipeline twice: the second run must change nothing.
void run_twice(profiles::DocumentMap& map, const TransformRequest& request) {
    // The first run works on the caller's map in place. After this helper returns, the caller
    // checks the result of that first run, not of the second.
    transform_profiles_files(real_model(), map, request);
    // The copy is taken between the two runs. Taken earlier it would compare two first runs, which
    // says nothing about whether the output is stable under the same request.
    profiles::DocumentMap again = map;
    transform_profiles_files(real_model(), again, request);
    // The comparison goes by path and then by serialized text, so a changed value, a block added
    // by the second run or a moved list entry all show up as a difference in that document.
    for (const auto& [path, doc] : map) EXPECT_EQ(text(*again.find(path)), text(doc)) << "not idempotent";
}

// One block holds an extension promoted to 1.1 (maintenance1), one promoted to 1.3 (maintenance4)
// and one that stays an extension (mesh_shader). With users at 1.3 and 1.1 the strip works at 1.1,
// so maintenance1 goes and maintenance4 stays; with 1.3 and 1.0 nothing goes. The mixed cases list
// the newer profile first, so taking the first user's version instead of the lowest would fail.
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
    // Each case starts from a freshly built document, because the transform changes its map in
    // place and would otherwise hand an already stripped block to the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(base::join(c.versions, " and "));
        profiles::DocumentMap map = one_file(shared_block_document(block, c.versions));
        // The pull list, first in the request, is empty, and the strip list, third, holds the one
        // bit under test. No pull can put back what the strip takes out, so the expected maps show
        // the strip alone.
        run_twice(map, {{}, false, {StripBits::PROMOTED_EXTENSIONS}, false});
        EXPECT_EQ(text(map.find("a.json")->at("capabilities").at("b").at("extensions")), text(json(c.want)));
    }
    // Everything promoted: the emptied map goes.
    Json block_doc = shared_block_document(R"({"extensions": {"VK_KHR_maintenance1": 2}})", {"1.1.0"});
    // This calls the document-level function without the pipeline. The profile is at 1.1 and
    // VK_KHR_maintenance1 was promoted to 1.1, so the comparison is "at or below": a strict
    // "below" would leave the entry, and the block would not end up as an empty object.
    strip_promoted_extensions_profiles_file(real_model(), block_doc);
    EXPECT_EQ(text(block_doc["capabilities"]["b"]), "{}");
}

// Each case is one block with a single user, so reach depends just on that version and the
// extensions the block lists. At 1.2 a timelineSemaphore in the Vulkan 1.2 bundle is also written
// to the core split structure, while the KHR structure appears once VK_KHR_timeline_semaphore is
// listed. In the merge case maxPerSetDescriptors is 1024 under one name and 2048 under the other,
// and both end at 2048; `false` meeting `true` ends as `true`.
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
        // Two values meeting under one name keep the stricter; a new
        // structure follows the one whose member first reached it; an input
        // structure keeps its members' order and its place; the list form
        // stays a list; a value that is no structure is kept where it was.
        {"merged values, places and member orders", "1.2.0",
         R"({"extensions": {"VK_KHR_timeline_semaphore": 1},
             "features": {
                 "VkPhysicalDeviceTimelineSemaphoreFeatures": {"timelineSemaphore": false},
                 "VkPhysicalDeviceFeatures": 7,
                 "VkPhysicalDeviceVulkan12Features": {"samplerMirrorClampToEdge": true, "timelineSemaphore": true},
                 "VkPhysicalDeviceVulkan11Features": ["storageBuffer16BitAccess"],
                 "VkPhysicalDevice16BitStorageFeatures": ["uniformAndStorageBuffer16BitAccess"]},
             "properties": {
                 "VkPhysicalDeviceMaintenance3Properties": {"maxPerSetDescriptors": 1024},
                 "VkPhysicalDeviceVulkan11Properties": {"maxMemoryAllocationSize": 4096,
                                                        "maxPerSetDescriptors": 2048}}})",
         R"({"extensions":{"VK_KHR_timeline_semaphore":1},"features":{)"
         R"("VkPhysicalDeviceTimelineSemaphoreFeatures":{"timelineSemaphore":true},)"
         R"("VkPhysicalDeviceTimelineSemaphoreFeaturesKHR":{"timelineSemaphore":true},)"
         R"("VkPhysicalDeviceFeatures":7,)"
         R"("VkPhysicalDeviceVulkan12Features":{"samplerMirrorClampToEdge":true,"timelineSemaphore":true},)"
         R"("VkPhysicalDeviceVulkan11Features":["storageBuffer16BitAccess","uniformAndStorageBuffer16BitAccess"],)"
         R"("VkPhysicalDevice16BitStorageFeatures":["storageBuffer16BitAccess",)"
         R"("uniformAndStorageBuffer16BitAccess"]},"properties":{)"
         R"("VkPhysicalDeviceMaintenance3Properties":{"maxPerSetDescriptors":2048,"maxMemoryAllocationSize":4096},)"
         R"("VkPhysicalDeviceVulkan11Properties":{"maxMemoryAllocationSize":4096,"maxPerSetDescriptors":2048}}})"},
    };
    // The case name goes into the trace because the compared values are long JSON texts that do
    // not tell which rule broke.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profiles::DocumentMap map = one_file(shared_block_document(c.block, {c.version}));
        run_twice(map, {{PullBits::ALIASES}, false, {}, false});
        // The whole block is compared, not just the category under test, so an extensions map
        // altered by the pull or an extra structure fails too. The expected text is parsed and
        // serialized again, which removes the spacing and line breaks of the literals from the
        // comparison.
        EXPECT_EQ(text(map.find("a.json")->at("capabilities").at("b")), text(json(c.want)));
    }
}

// Twenty members are used, with timelineSemaphore as the nineteenth, so the member that already
// has a value is met late, after the bundle has grown large. A lookup that stopped working beyond
// some size would then add a second timelineSemaphore or keep the old `false`.
TEST(AliasPullTest, LargeStructureKeepsItsMembersOnceInTheirOrder) {
    // The split structure reaches the bundle first with `false`; the
    // bundle's own members follow, more than a short structure holds, and
    // its `true` must meet the earlier value, not sit beside it.
    const std::vector<std::string> members = {"samplerMirrorClampToEdge",
                                              "drawIndirectCount",
                                              "storageBuffer8BitAccess",
                                              "uniformAndStorageBuffer8BitAccess",
                                              "storagePushConstant8",
                                              "shaderBufferInt64Atomics",
                                              "shaderSharedInt64Atomics",
                                              "shaderFloat16",
                                              "shaderInt8",
                                              "descriptorIndexing",
                                              "shaderInputAttachmentArrayDynamicIndexing",
                                              "shaderUniformTexelBufferArrayDynamicIndexing",
                                              "shaderStorageTexelBufferArrayDynamicIndexing",
                                              "shaderUniformBufferArrayNonUniformIndexing",
                                              "shaderSampledImageArrayNonUniformIndexing",
                                              "shaderStorageBufferArrayNonUniformIndexing",
                                              "shaderStorageImageArrayNonUniformIndexing",
                                              "shaderInputAttachmentArrayNonUniformIndexing",
                                              "timelineSemaphore",
                                              "bufferDeviceAddress"};
    // The bundle serves twice, as input and as expected output, so it is built from the list in
    // order and not changed afterwards. All its values are `true`, the value that must win over
    // the split structure's `false`.
    Json bundle = Json::object();
    for (const std::string& m : members) bundle[m] = true;
    // The split structure is put into `features` before the bundle. That order matters: its
    // `false` has to be carried to the bundle's name before the bundle's own members are read.
    Json block =
        json(R"({"features": {"VkPhysicalDeviceTimelineSemaphoreFeatures": {"timelineSemaphore": false}}})");
    // Adding the bundle second keeps it behind the split structure in the category, which sets up
    // the late meeting of the two values.
    block["features"]["VkPhysicalDeviceVulkan12Features"] = bundle;
    profiles::DocumentMap map = one_file(shared_block_document(text(block), {"1.2.0"}));
    run_twice(map, {{PullBits::ALIASES}, false, {}, false});
    const Json& features = map.find("a.json")->at("capabilities").at("b").at("features");
    // Equality with the input text covers three things at once: the twenty members keep their
    // order, timelineSemaphore stays at its own place instead of moving to the front where it was
    // first reached, and its value is `true`.
    EXPECT_EQ(text(features.at("VkPhysicalDeviceVulkan12Features")), text(bundle));
    // The merge works in the other direction as well. The structure that stated `false` ends with
    // `true`, since each name of a capability must carry the same, stricter requirement.
    EXPECT_EQ(text(features.at("VkPhysicalDeviceTimelineSemaphoreFeatures")),
              text(json(R"({"timelineSemaphore": true})")));
    // bufferDeviceAddress is the last member of the list and had no structure of its own in the
    // input. Finding it under its split name shows that the spreading goes on to the end of a
    // large structure.
    EXPECT_EQ(text(features.at("VkPhysicalDeviceBufferDeviceAddressFeatures")),
              text(json(R"({"bufferDeviceAddress": true})")));
}

TEST(AliasPullTest, SharedBlockKeepsStructuresAnyUserReaches) {
    // The 1.2 profile that enables the extension reaches the KHR structure,
    // so it stays in the shared block; the core names only the 1.3 profile
    // reaches go into its own block, listed right after the shared one (the
    // 1.2 profile would be asked for a 1.3 structure otherwise).
    const char* block = R"({"extensions": {"VK_KHR_dynamic_rendering": 1},
        "features": {"VkPhysicalDeviceDynamicRenderingFeaturesKHR": {"dynamicRendering": true}}})";
    // Both listing orders must give the same blocks. A pull that settled the shared block by the
    // first profile it met would pass with one order and fail with the other.
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"1.3.0", "1.2.0"}, std::vector<std::string>{"1.2.0", "1.3.0"}}) {
        SCOPED_TRACE(order[0]);
        profiles::DocumentMap map = one_file(shared_block_document(block, order));
        run_twice(map, {{PullBits::ALIASES}, false, {}, false});
        const Json& doc = *map.find("a.json");
        // The block lists VK_KHR_dynamic_rendering itself, so both users reach the KHR structure
        // and it may stay shared. The exact comparison also rules out core 1.3 names here, which
        // the 1.2 profile could not satisfy.
        EXPECT_EQ(
            text(doc.at("capabilities").at("b").at("features")),
            text(json(R"({"VkPhysicalDeviceDynamicRenderingFeaturesKHR": {"dynamicRendering": true}})")));
        // The generated block's name is the shared block's name followed by the version it serves,
        // here "b" and "_vulkan13". `at` throws if the block is missing, so a pull that did not
        // split ends the test at this point.
        const Json& own = doc.at("capabilities").at("b_vulkan13").at("features");
        // dynamicRendering has two core names at 1.3, the split structure and the member of the
        // Vulkan 1.3 bundle. Both have to be in the 1.3 profile's block, because writing one of
        // them would leave the alias set incomplete.
        EXPECT_TRUE(own.contains("VkPhysicalDeviceDynamicRenderingFeatures")) << text(own);
        EXPECT_TRUE(own.contains("VkPhysicalDeviceVulkan13Features")) << text(own);
        // The list is compared with its order: the generated block comes after the shared one and
        // does not replace it, so the profile still gets the KHR structure and the extension from
        // `b`.
        EXPECT_EQ(text(doc.at("profiles").at("P1.3.0").at("capabilities")),
                  text(json(R"(["b", "b_vulkan13"])")));
        // The older profile must not refer to the generated block, or it would take on 1.3
        // requirements after all.
        EXPECT_EQ(text(doc.at("profiles").at("P1.2.0").at("capabilities")), text(json(R"(["b"])")));
    }
}

// The starting block is already complete for a 1.0 profile: VK_KHR_swapchain depends on
// VK_KHR_surface and both are listed. The dependency pull therefore has nothing to add to `b`, and
// a change seen there can come just from the 1.3 profile's promotions leaking into it.
TEST(PromotedPullTest, SharedBlockGetsOnlyWhatItsOldestUserNeeds) {
    // A 1.0 and a 1.3 profile share `b`: the extensions promoted to 1.1-1.3
    // (and what they require) are the 1.3 profile's alone, so they go into
    // its own block, listed right after `b`; `b` stays as the 1.0 profile
    // needs it.
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"1.3.0", "1.0.0"}, std::vector<std::string>{"1.0.0", "1.3.0"}}) {
        SCOPED_TRACE(order[0]);
        profiles::DocumentMap map = one_file(shared_block_document(
            R"({"extensions": {"VK_KHR_swapchain": 70, "VK_KHR_surface": 25}})", order));
        run_twice(map, {{PullBits::PROMOTED_EXTENSIONS}, false, {}, false});
        const Json& doc = *map.find("a.json");
        EXPECT_EQ(text(doc.at("capabilities").at("b")),
                  text(json(R"({"extensions": {"VK_KHR_swapchain": 70, "VK_KHR_surface": 25}})")));
        const Json& own = doc.at("capabilities").at("b_vulkan13");
        // One extension promoted to 1.2 and one promoted to 1.3 are looked up, so the pull has to
        // cover the versions up to the profile's own and not just the newest. The full set is left
        // to the registry and not spelled out here.
        EXPECT_TRUE(own.at("extensions").contains("VK_KHR_timeline_semaphore")) << text(own);
        EXPECT_TRUE(own.at("extensions").contains("VK_KHR_dynamic_rendering")) << text(own);
        EXPECT_EQ(text(doc.at("profiles").at("P1.3.0").at("capabilities")),
                  text(json(R"(["b", "b_vulkan13"])")));
        EXPECT_EQ(text(doc.at("profiles").at("P1.0.0").at("capabilities")), text(json(R"(["b"])")));
    }
}

// The extensions that enable a name are collected over everything CHILD requires, directly or not.
// The cases cover a second file, longer chains, a profile required twice, rings that lead back to
// the child or lie beyond it, an alternative inside a capabilities list, and extensions given as a
// list instead of a map. The rings also demand that the walk remembers where it has been, as it
// would not end otherwise.
TEST(AliasPullTest, ExtensionsOfRequiredProfilesEnableTheirNames) {
    // CHILD (1.2, in child.json) asks for timelineSemaphore in its bundle;
    // the KHR structure name is written only when some profile CHILD
    // reaches names VK_KHR_timeline_semaphore.
    const char* child = R"({"capabilities": {"c": {"features":
            {"VkPhysicalDeviceVulkan12Features": {"timelineSemaphore": true}}}}, "profiles":
        {"CHILD": {"api-version": "1.2.0", "capabilities": ["c"], "profiles": ["PARENT"]}}})";
    const char* timeline_map = R"({"VK_KHR_timeline_semaphore": 2})";
    // Both arguments are raw JSON text: `profiles` holds the members of the profiles object
    // without its braces, `extensions` a complete value, so a case can pass a map or a list. The
    // block is called "p" in each file made here, which is the name the case profiles must use.
    auto parent_file = [](const std::string& profiles, const std::string& extensions) {
        return R"({"capabilities": {"p": {"extensions": )" + extensions + R"(}}, "profiles": {)" + profiles +
               "}}";
    };
    // `want` says whether the KHR structure is expected. The one `false` case has the extension in
    // the same file as PARENT, but under OTHER, which CHILD does not require: being in a loaded
    // document is not enough to enable a name.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // before child.json
        bool want;
    } cases[] = {
        {"a parent in another file",
         {{"p.json", parent_file(R"("PARENT": {"capabilities": ["p"]})", timeline_map)}},
         true},
        {"a grandparent, through a ring back to the child",
         {{"p.json", parent_file(R"("PARENT": {"capabilities": [], "profiles": ["GRAND"]},
                                    "GRAND": {"capabilities": [["x", "p"]], "profiles": ["CHILD"]})",
                                 timeline_map)}},
         true},
        {"a great-grandparent along a chain",
         {{"p.json", parent_file(R"("PARENT": {"capabilities": [], "profiles": ["GRAND"]},
                                    "GRAND": {"capabilities": [], "profiles": ["GREAT", "GREAT"]},
                                    "GREAT": {"capabilities": ["p"]})",
                                 timeline_map)}},
         true},
        {"a profile on a ring the child only leads into",
         {{"p.json", parent_file(R"("PARENT": {"capabilities": [], "profiles": ["GRAND"]},
                                    "GRAND": {"capabilities": [], "profiles": ["GREAT"]},
                                    "GREAT": {"capabilities": ["p"], "profiles": ["GRAND"]})",
                                 timeline_map)}},
         true},
        {"a grandparent naming its extensions in a list",
         {{"p.json", parent_file(R"("PARENT": {"capabilities": [], "profiles": ["GRAND"]},
                                    "GRAND": {"capabilities": ["p"]})",
                                 R"(["VK_KHR_timeline_semaphore"])")}},
         true},
        {"a parent naming its extensions in a list",
         {{"p.json",
           parent_file(R"("PARENT": {"capabilities": ["p"]})", R"(["VK_KHR_timeline_semaphore"])")}},
         true},
        {"a profile the child does not require",
         {{"p.json",
           parent_file(R"("PARENT": {"capabilities": []}, "OTHER": {"capabilities": ["p"]})", timeline_map)}},
         false},
        // The parent leads back to the name CHILD, which resolves to the
        // first file's definition: its blocks count.
        {"the child's own name, defined first in another file",
         {{"first.json", parent_file(R"("CHILD": {"capabilities": ["p"]})", timeline_map)},
          {"p.json", parent_file(R"("PARENT": {"capabilities": [], "profiles": ["CHILD"]})", "{}")}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profiles::DocumentMap map;
        // The files go in before child.json and in the order of the case. The last case needs
        // this, since CHILD is defined twice there and the name resolves to the definition in the
        // earlier file, whose block names the extension.
        for (const auto& [path, content] : c.files) map.set(path, json(content));
        map.set("child.json", json(child));
        run_twice(map, {{PullBits::ALIASES}, false, {}, false});
        const Json& features = map.find("child.json")->at("capabilities").at("c").at("features");
        // The core split structure depends on version 1.2 alone, so it is expected in each case.
        // It shows that the pull did run, which gives the `false` case its meaning: the KHR name
        // is absent because it is out of reach, not because nothing was written.
        EXPECT_TRUE(features.contains("VkPhysicalDeviceTimelineSemaphoreFeatures")) << text(features);
        EXPECT_EQ(features.contains("VkPhysicalDeviceTimelineSemaphoreFeaturesKHR"), c.want)
            << text(features);
    }
}

// Tests the version limit of the wide format structure from both sides with the same input.
// VkFormatProperties3 is core from 1.3, so a 1.2 profile that lists no extension keeps its block
// unchanged, while a 1.3 profile gains the wide forms.
TEST(AliasPullTest, FormatsGainTheStructuresTheVersionCanQuery) {
    const char* block = R"({"formats": {"VK_FORMAT_R8G8B8A8_UNORM": {"VkFormatProperties": {
        "optimalTilingFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT", "VK_FORMAT_FEATURE_BLIT_SRC_BIT"]}}}})";
    profiles::DocumentMap old_map = one_file(shared_block_document(block, {"1.2.0"}));
    run_twice(old_map, {{PullBits::ALIASES}, false, {}, false});
    EXPECT_EQ(text(old_map.find("a.json")->at("capabilities").at("b")), text(json(block)));

    // A new map is built instead of reusing the first one, so the 1.3 result comes from the
    // original block alone.
    profiles::DocumentMap map = one_file(shared_block_document(block, {"1.3.0"}));
    run_twice(map, {{PullBits::ALIASES}, false, {}, false});
    const Json& format =
        map.find("a.json")->at("capabilities").at("b").at("formats").at("VK_FORMAT_R8G8B8A8_UNORM");
    // Flag names change with the structure: VK_FORMAT_FEATURE_BLIT_SRC_BIT becomes
    // VK_FORMAT_FEATURE_2_BLIT_SRC_BIT. Copying the list unchanged would put names into
    // VkFormatProperties3 that do not belong to its flag type.
    const char* wide = R"({"optimalTilingFeatures":["VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT",)"
                       R"("VK_FORMAT_FEATURE_2_BLIT_SRC_BIT"]})";
    // The whole format entry is compared, so no further structure may appear. The stated structure
    // stays first with its own flag names, and the KHR form gets the same content as the core one
    // although the block lists no extension.
    EXPECT_EQ(text(format),
              text(json(std::string(R"({"VkFormatProperties":{"optimalTilingFeatures":)") +
                        R"(["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT","VK_FORMAT_FEATURE_BLIT_SRC_BIT"]},)" +
                        R"("VkFormatProperties3":)" + wide + R"(,"VkFormatProperties3KHR":)" + wide + "}")));
}

// A format stated through VkFormatProperties3 or its KHR name keeps every
// flag it names, 64-bit-only flags and KHR flag names included, whatever
// structures the profile's version can query besides.
TEST(AliasPullTest, FormatsKeepTheWideStructureTheyState) {
    // No extension is listed, so at 1.0 and 1.2 the wide structures are outside what the profile
    // reaches by itself. The first format mixes a flag that has a 32-bit form with one that has
    // none, and the second uses a flag name ending in KHR.
    const char* block = R"({"formats": {
        "VK_FORMAT_R8G8B8A8_UNORM": {"VkFormatProperties3": {"optimalTilingFeatures":
            ["VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT", "VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT"]}},
        "VK_FORMAT_R8_UNORM": {"VkFormatProperties3KHR": {"optimalTilingFeatures":
            ["VK_FORMAT_FEATURE_2_STORAGE_WRITE_WITHOUT_FORMAT_BIT_KHR"]}}}})";
    for (const char* version : {"1.0.0", "1.2.0", "1.3.0"}) {
        SCOPED_TRACE(version);
        profiles::DocumentMap map = one_file(shared_block_document(block, {version}));
        run_twice(map, {{PullBits::ALIASES}, false, {}, false});
        const Json& formats = map.find("a.json")->at("capabilities").at("b").at("formats");
        // The wide list must come back complete and in order. Rebuilding it from
        // VkFormatProperties would lose VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT, which
        // has no name there.
        EXPECT_EQ(text(formats.at("VK_FORMAT_R8G8B8A8_UNORM").at("VkFormatProperties3")),
                  text(json(R"({"optimalTilingFeatures": ["VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT",
                               "VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT"]})")));
        // Going to the narrow structure, a flag without a 32-bit name is left out instead of being
        // written under a wrong one: two flags go in and one, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT,
        // comes out.
        EXPECT_EQ(text(formats.at("VK_FORMAT_R8G8B8A8_UNORM").at("VkFormatProperties")),
                  text(json(R"({"optimalTilingFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT"]})")));
        // The flag keeps its KHR spelling inside the structure that stated it; it is not rewritten
        // to the core flag name.
        EXPECT_EQ(text(formats.at("VK_FORMAT_R8_UNORM").at("VkFormatProperties3KHR")),
                  text(json(R"({"optimalTilingFeatures":
                               ["VK_FORMAT_FEATURE_2_STORAGE_WRITE_WITHOUT_FORMAT_BIT_KHR"]})")));
    }
}

// A device export chains other structures per format; they are no forms
// of the format-feature structures and keep their own name.
TEST(AliasPullTest, FormatsKeepOtherStructuresUnderTheirOwnName) {
    // The second structure holds a boolean, not a list of flags, so treating each member of a
    // format as a flag list would fail on it or drop it.
    const char* block = R"({"extensions": {"VK_EXT_multisampled_render_to_single_sampled": 1},
        "formats": {"VK_FORMAT_R8_UNORM": {
        "VkFormatProperties": {"bufferFeatures": ["VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT"]},
        "VkSubpassResolvePerformanceQueryEXT": {"optimal": false}}}})";
    profiles::DocumentMap map = one_file(shared_block_document(block, {"1.3.0"}));
    run_twice(map, {{PullBits::ALIASES}, false, {}, false});
    const Json& format =
        map.find("a.json")->at("capabilities").at("b").at("formats").at("VK_FORMAT_R8_UNORM");
    const char* wide = R"({"bufferFeatures":["VK_FORMAT_FEATURE_2_VERTEX_BUFFER_BIT"]})";
    // The expected order places the generated wide forms right after VkFormatProperties, which
    // they come from, and ahead of the unrelated structure. That one keeps its name and its
    // `false` value.
    EXPECT_EQ(text(format), text(json(std::string(R"({"VkFormatProperties":{"bufferFeatures":)") +
                                      R"(["VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT"]},"VkFormatProperties3":)" +
                                      wide + R"(,"VkFormatProperties3KHR":)" + wide +
                                      R"(,"VkSubpassResolvePerformanceQueryEXT":{"optimal":false}})")));
}

// PARENT is at 1.1 and CHILD at 1.2, so each promotion belongs to exactly one of them:
// maintenance1 and multiview (1.1) to the parent, timeline_semaphore and driver_properties (1.2)
// to the child.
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
    // The pull stops at the profile's own version: an extension promoted to 1.2 must not reach a
    // 1.1 profile just because a profile that requires it is newer.
    EXPECT_FALSE(parent.contains("VK_KHR_timeline_semaphore")) << text(parent);
    EXPECT_TRUE(child.contains("VK_KHR_timeline_semaphore")) << text(child);
    EXPECT_TRUE(child.contains("VK_KHR_driver_properties")) << text(child);
    // These two hold if the parent is finished first. If the child were done while `p` is still
    // empty, maintenance1 and multiview would look missing and would be added to `c` as well.
    EXPECT_FALSE(child.contains("VK_KHR_maintenance1")) << text(child);
    EXPECT_FALSE(child.contains("VK_KHR_multiview")) << text(child);
    // With versions respected, the entry carries the extension's version from the registry, here
    // 2. The last part of this test asks for the same kind of pull with versions ignored and
    // expects 1.
    EXPECT_EQ(child["VK_KHR_timeline_semaphore"], 2);

    // A 1.0 profile: nothing promoted, an empty map written.
    profiles::DocumentMap root = one_file(shared_block_document("{}", {"1.0.0"}));
    run_twice(root, {{PullBits::PROMOTED_EXTENSIONS}, false, {}, false});
    EXPECT_EQ(text(root.find("a.json")->at("capabilities").at("b")), text(json(R"({"extensions":{}})")));

    // Versions ignored: every extension written is at version 1.
    profiles::DocumentMap ignored = one_file(shared_block_document("{}", {"1.2.0"}));
    // Ignoring versions is a second bit in the pull list and goes together with the pull that it
    // modifies.
    run_twice(ignored,
              {{PullBits::PROMOTED_EXTENSIONS, PullBits::IGNORE_EXTENSION_VERSIONS}, false, {}, false});
    const Json& extensions = ignored.find("a.json")->at("capabilities").at("b").at("extensions");
    // Without this check the loop below would pass on an empty map and prove nothing.
    ASSERT_FALSE(extensions.empty());
    for (const auto& [name, version] : extensions.items()) EXPECT_EQ(version, 1) << name;
}

TEST(PromotedPullTest, LongChainAddsEachPromotionOnceAlongTheChain) {
    // P0 requires P1, ... the last is the root; the first half at 1.2, the
    // rest at 1.1. The root gains what was promoted to 1.1, the first 1.2
    // profile down the chain what was promoted to 1.2; everyone else has it
    // from the profiles it requires.
    constexpr int kCount = 1000;
    Json doc = json(R"({"capabilities": {}, "profiles": {}})");
    // Indexes 0 to 499 are at 1.2 and 500 to 999 at 1.1. Each profile has its own block, so a
    // block's extensions show what its one profile gained.
    for (int i = 0; i < kCount; ++i) {
        const std::string block = "b" + std::to_string(i);
        doc["capabilities"][block] = Json::object();
        Json entry = Json::object(
            {{"api-version", i < kCount / 2 ? "1.2.0" : "1.1.0"}, {"capabilities", Json::array({block})}});
        // The last profile gets no "profiles" member, which makes P999 the root. The document
        // lists the chain from the child end, so handling profiles in listing order would visit P0
        // first, before anything it inherits has been filled in.
        if (i + 1 < kCount) entry["profiles"] = Json::array({"P" + std::to_string(i + 1)});
        doc["profiles"]["P" + std::to_string(i)] = std::move(entry);
    }
    profiles::DocumentMap map = one_file(std::move(doc));
    transform_profiles_files(real_model(), map, {{PullBits::PROMOTED_EXTENSIONS}, false, {}, false});
    const Json& blocks = map.find("a.json")->at("capabilities");
    for (int i = 0; i < kCount; ++i) {
        // `at` requires the map to exist in each block, also where the pull found nothing to add:
        // an empty map is written rather than leaving the block as it was.
        const Json& extensions = blocks.at("b" + std::to_string(i)).at("extensions");
        SCOPED_TRACE("b" + std::to_string(i) + " " + text(extensions));
        // Everything promoted to 1.1 lands in b999. All other profiles have it through their
        // chain, however long: P0 inherits it over 999 steps.
        EXPECT_EQ(extensions.contains("VK_KHR_maintenance1"), i == kCount - 1);
        // P499 is the 1.2 profile that directly requires a 1.1 one, so nothing above it supplies
        // the 1.2 promotions. P498 and those before it get them from P499.
        EXPECT_EQ(extensions.contains("VK_KHR_timeline_semaphore"), i == kCount / 2 - 1);
        // Apart from the two blocks that gain something, the maps must be completely empty, which
        // also catches promotions and dependencies that the two lookups above do not name.
        if (i != kCount - 1 && i != kCount / 2 - 1) {
            EXPECT_TRUE(extensions.empty());
        }
    }
}

// Both blocks are used by both profiles, and the newer profile also requires the older one. What
// is pulled for one profile therefore changes the input of the other, so a single pass in either
// order could leave work for the next run, which `run_twice` would report.
TEST(PromotedPullTest, WithTheStripSettlesInOneRunOnBlocksSharedAcrossVersions) {
    // A 1.2 and a 1.4 profile share both blocks: what the 1.4 pass adds to
    // b0 depends on VK_KHR_dynamic_rendering at 1.2, which the 1.2 pass must
    // add too, in the same run, or a second run would.
    Json doc = json(R"({"capabilities": {"b0": {}, "b2": {"extensions": {"VK_KHR_maintenance5": 1}}},
        "profiles": {"P0": {"api-version": "1.2.0", "capabilities": ["b0", "b2"]},
                     "P1": {"api-version": "1.4.0", "capabilities": ["b0", "b2"], "profiles": ["P0"]}}})");
    // The same input is tried with the pull alone and with pull and strip together. The pair is
    // the harder case: the strip must not remove what the pull would add back on the next run.
    for (const TransformRequest& request :
         {TransformRequest{{PullBits::PROMOTED_EXTENSIONS}, false, {}, false},
          TransformRequest{
              {PullBits::PROMOTED_EXTENSIONS}, false, {StripBits::PROMOTED_EXTENSIONS}, false}}) {
        SCOPED_TRACE(request.strip.empty() ? "pull" : "pull and strip");
        LogCapture log;
        // `doc` is copied for each request, so the second request does not start from the output
        // of the first.
        profiles::DocumentMap map = one_file(doc);
        run_twice(map, request);
        // Promoted to 1.3: the 1.2 profile still needs it after the strip.
        EXPECT_TRUE(map.find("a.json")
                        ->at("capabilities")
                        .at("b2")
                        .at("extensions")
                        .contains("VK_KHR_dynamic_rendering"));
    }
}

// The examples and a file whose pull splits an alternative into variant
// blocks and gives a child a transition block.
profiles::DocumentMap composition_input() {
    // The examples are read from the source tree through the CAPLUME_SOURCE_DIR macro, which the
    // build has to define. Each file there takes part in this test, so an added example is
    // covered, and can fail it, without a change here.
    profiles::DocumentMap map = profiles::load_profiles_jsons(std::string(CAPLUME_SOURCE_DIR) + "/examples");
    // The parent at 1.1 and the child at 1.3 use separate blocks, so promotions to 1.2 and 1.3
    // fall to the child while the parent's own stay in `pb`. VK_KHR_shader_float16_int8 was
    // promoted to 1.2 but is already listed by the parent, so the child has it through the profile
    // it requires.
    map.set("extra.json", json(R"({"capabilities": {"pb": {"extensions": {"VK_KHR_shader_float16_int8": 1}},
        "cb": {"extensions": {"VK_EXT_mesh_shader": 1}}},
        "profiles": {"VP_T_parent": {"api-version": "1.1.0", "capabilities": ["pb"]},
                     "VP_T_child": {"api-version": "1.3.0", "capabilities": ["cb"], "profiles": ["VP_T_parent"]}}})"));
    return map;
}

TEST(PullCompositionTest, EachPullRunsOnTheOthersOutputAndSettles) {
    // Every pull on the output of every other (and of all three): no
    // generated block collides with one an earlier pull made or filled, and
    // the second pull, run again on its own output, changes nothing.
    LogCapture log;
    // A pull added to the pipeline belongs in this array and in the combined entry below. The
    // array feeds both loops, so it is then tried as first and as second step.
    const PullBits pulls[] = {PullBits::REQUIRED_CAPABILITIES, PullBits::PROMOTED_EXTENSIONS,
                              PullBits::ALIASES};
    std::vector<std::vector<PullBits>> firsts;
    for (PullBits p : pulls) firsts.push_back({p});
    // With the three single pulls this makes four first steps, each followed by three second ones:
    // twelve combinations. Three of them run a pull directly on its own output.
    firsts.push_back({PullBits::REQUIRED_CAPABILITIES, PullBits::PROMOTED_EXTENSIONS, PullBits::ALIASES});
    for (const std::vector<PullBits>& first : firsts)
        for (PullBits second : pulls) {
            // The label names just the first pull of the list, and the added words tell the
            // combined run from the single REQUIRED_CAPABILITIES run, which starts with the same
            // one.
            SCOPED_TRACE(to_string(first.front()) + (first.size() > 1 ? " and the rest" : "") + ", then " +
                         to_string(second));
            // The input is rebuilt for each combination, because the transform works in place and
            // blocks generated by one combination would otherwise be input to the next.
            profiles::DocumentMap map = composition_input();
            transform_profiles_files(real_model(), map, {first, false, {}, false});
            profiles::DocumentMap composed = map;
            // A clash of generated block names is expected to surface as an exception, so not
            // throwing is itself part of the check. ASSERT ends the test here, since comparing a
            // half-transformed map afterwards would add misleading failures.
            ASSERT_NO_THROW(transform_profiles_files(real_model(), composed, {{second}, false, {}, false}));
            profiles::DocumentMap again = composed;
            ASSERT_NO_THROW(transform_profiles_files(real_model(), again, {{second}, false, {}, false}));
            // Stability is judged against `composed`, the result after the second pull, not
            // against `map`: the second pull may change what the first one left, but must change
            // nothing when repeated. The comparison uses the pretty file text, so it covers the
            // form a profile file is written in.
            for (const auto& [path, doc] : composed)
                EXPECT_EQ(profiles::profile_file_text(*again.find(path), base::OutputFormatType::pretty),
                          profiles::profile_file_text(doc, base::OutputFormatType::pretty))
                    << path;
        }
}

}  // namespace
}  // namespace caplume::transform
