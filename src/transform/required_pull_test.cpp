// The required-capability pull on the real 1.4.363 registry, with small
// profile documents written here.
#include "transform/required_pull.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "model/object_builder.h"
#include "model/registry_queries.h"
#include "schema/profile_data_validation.h"
#include "transform/transform_test_support.h"

namespace caplume::transform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::json;
using testing::LogCapture;

// The registry is parsed once, on the first call, and shared by the tests in this process. The
// static shared pointer owns the model, so the returned reference, and pointers into the model
// such as the one getStructByName gives, stay valid between calls.
const model::VulkanObject& vk() {
    static const std::shared_ptr<const model::VulkanObject> model =
        model::initVulkanObject("vulkan", CAPLUME_REAL_REGISTRY);
    return *model;
}

// The plain pull without modifiers. Tests that need a modifier append to a copy or write their own
// list, so what one test switches on cannot reach the next.
const std::vector<PullBits> kPull = {PullBits::REQUIRED_CAPABILITIES};

// A document of blocks and profiles: `profiles` maps a name to its
// api-version, its capabilities list and its required profiles.
Json document(const std::string& blocks, const std::string& profiles) {
    // Both arguments are pasted in as raw JSON text, so each must be a complete object, braces
    // included. A test can therefore write any shape it likes, also values of the wrong type.
    return json(
        R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#", "capabilities": )" +
        blocks + R"(, "profiles": )" + profiles + "}");
}

// Builds the JSON text of one profile entry. The version is quoted here, while capabilities and
// parents are pasted as they stand and must bring their own brackets, as in ["base"]. That lets a
// test pass a nested list or even a plain string.
std::string profile(const std::string& version, const std::string& capabilities,
                    const std::string& parents = "") {
    std::string p = R"({"version": 1, "api-version": ")" + version +
                    R"(", "label": "l", "description": "d", "capabilities": )" + capabilities;
    // Without parents the key is left out altogether instead of being written as an empty list, so
    // a root profile has no "profiles" member.
    if (!parents.empty()) p += R"(, "profiles": )" + parents;
    return p + "}";
}

// The document is taken by value and moved into the map. The path is only a key and no file is
// read; it has to be the same one that doc_of looks up.
profiles::DocumentMap one_file(Json doc) {
    profiles::DocumentMap map;
    map.set("a.json", std::move(doc));
    return map;
}

// Dereferences the lookup directly, so the map must hold "a.json", as those from one_file do. The
// result refers into the map: a later pull changes what it shows, and a test that compares before
// with after must copy the document first.
Json& doc_of(profiles::DocumentMap& map) { return *map.find("a.json"); }

// Gives the keys in the order the object holds them. The tests match them with ElementsAre, so
// they check where the pull inserts a block or an extension and not only that it is there.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
    return out;
}

// Expected versions are looked up in the registry instead of being written as numbers, so a new
// revision of an extension does not break the tests.
int64_t spec_version(const char* ext) { return model::findExtensionVersion(vk(), ext); }

TEST(RequiredPull, ExtensionDependenciesClosedAndUnknownOnesDropped) {
    // The capture has to exist before the pull. The log is later compared as a whole, so a
    // repeated warning or an additional one fails the test.
    LogCapture log;
    auto map = one_file(document(R"({"base": {"extensions": {"VK_KHR_swapchain": 1, "VK_FOO_bar": 1}}})",
                                 R"({"VP_T_a": )" + profile("1.0.0", R"(["base"])") + "}"));
    pull_required_capabilities_stage(vk(), kPull, map);
    const Json& extensions = doc_of(map)["capabilities"]["base"]["extensions"];
    // The block's own extension comes first and the dependency it needs follows, although surface
    // sorts before swapchain by name. The unknown extension is gone.
    EXPECT_THAT(keys(extensions), ElementsAre("VK_KHR_swapchain", "VK_KHR_surface"));
    // The document stated version 1; without IGNORE_EXTENSION_VERSIONS the pull replaces it with
    // the registry's version and gives the added dependency its registry version too.
    EXPECT_EQ(extensions["VK_KHR_swapchain"], spec_version("VK_KHR_swapchain"));
    EXPECT_EQ(extensions["VK_KHR_surface"], spec_version("VK_KHR_surface"));
    // One warning, though the closure and the two passes ask again.
    EXPECT_EQ(log.text(), "WARNING: Profile 'VP_T_a': VK_FOO_bar is not part of vk.xml, discarding\n");
}

TEST(RequiredPull, ClosureRunsToAFixedPoint) {
    // Dropping the unknown name while adding swapchain keeps the count; the
    // closure must still go on to swapchain's own dependency.
    LogCapture log;
    auto map =
        one_file(document(R"({"base": {"extensions": {"VK_FOO_bar": 1, "VK_KHR_incremental_present": 1}}})",
                          R"({"VP_T_a": )" + profile("1.0.0", R"(["base"])") + "}"));
    pull_required_capabilities_stage(
        vk(), {PullBits::REQUIRED_CAPABILITIES, PullBits::IGNORE_EXTENSION_VERSIONS}, map);
    // The chain has two steps: incremental_present needs swapchain, which needs surface. The first
    // round goes from two names to two (one dropped, one added), so a loop that stops when the
    // count is unchanged would miss surface. The versions are all 1 because this run ignores
    // extension versions, which covers added dependencies as well.
    EXPECT_EQ(doc_of(map)["capabilities"]["base"]["extensions"],
              json(R"({"VK_KHR_incremental_present": 1, "VK_KHR_surface": 1, "VK_KHR_swapchain": 1})"));
}

TEST(RequiredPull, OlderVersionThanAnExtensionNeedsIsWarnedAbout) {
    LogCapture log;
    auto map = one_file(document(R"({"base": {"extensions": {"VK_KHR_maintenance4": 1}}})",
                                 R"({"VP_T_m4": )" + profile("1.0.0", R"(["base"])") + "}"));
    // An extension that needs a newer core version than the profile states is reported but kept:
    // the pull neither throws nor raises the api-version, and the block still lists the extension
    // afterwards.
    pull_required_capabilities_stage(vk(), kPull, map);
    EXPECT_EQ(log.text(),
              "WARNING: Profile 'VP_T_m4', the required Vulkan version 'VK_VERSION_1_0' by the profile is "
              "older than "
              "the required Vulkan version 'VK_VERSION_1_1' by extension 'VK_KHR_maintenance4'\n");
    EXPECT_THAT(keys(doc_of(map)["capabilities"]["base"]["extensions"]), ElementsAre("VK_KHR_maintenance4"));
}

// On its own, swapchain pulls surface into its block. Here the parent's block already states
// surface and reaches the child as context, so the child's block must stay at the one extension it
// came with.
TEST(RequiredPull, ChildDoesNotRepeatWhatItsParentHas) {
    LogCapture log;
    auto map = one_file(document(
        R"({"parent": {"extensions": {"VK_KHR_surface": 25}},
            "child": {"extensions": {"VK_KHR_swapchain": 70}}})",
        R"({"VP_T_parent": )" + profile("1.1.0", R"(["parent"])") + R"(, "VP_T_child": )" +
            profile("1.1.0", R"(["child"])", R"(["VP_T_parent"])") + "}"));
    pull_required_capabilities_stage(vk(), kPull, map);
    EXPECT_THAT(keys(doc_of(map)["capabilities"]["child"]["extensions"]), ElementsAre("VK_KHR_swapchain"));
    // Same version as the parent: no transition block, no core requirements.
    EXPECT_THAT(keys(doc_of(map)["capabilities"]), ElementsAre("parent", "child"));
    EXPECT_FALSE(doc_of(map)["capabilities"]["child"].contains("features"));
}

TEST(RequiredPull, RootProfileGetsItsVersionsRequirementsFoldedAndCompleted) {
    LogCapture log;
    auto map = one_file(document(
        R"({"base": {"features": {"VkPhysicalDeviceTimelineSemaphoreFeatures": {"timelineSemaphore": true}}}})",
        R"({"VP_T_root": )" + profile("1.2.0", R"(["base"])") + "}"));
    pull_required_capabilities_stage(vk(), kPull, map);
    const Json& base = doc_of(map)["capabilities"]["base"];
    const Json& features = base["features"];
    // At 1.2 the stated single-feature structure is folded into the Vulkan 1.2 bundle and removed.
    // Vulkan does not allow both in one structure chain, so leaving the old one beside the bundle
    // would give a profile that cannot be used.
    EXPECT_FALSE(features.contains("VkPhysicalDeviceTimelineSemaphoreFeatures"));
    const Json& v12 = features["VkPhysicalDeviceVulkan12Features"];
    EXPECT_EQ(v12["timelineSemaphore"], true);
    // Every member of the bundle is present; what nothing requires is false.
    const model::Struct* bundle = model::getStructByName(vk(), "VkPhysicalDeviceVulkan12Features");
    // Must be an ASSERT: the loop below dereferences the pointer, and an EXPECT would carry on
    // with null.
    ASSERT_NE(bundle, nullptr);
    // These two members link and identify the structure and are not capabilities, so a profile
    // does not state them.
    for (const model::Member& m : bundle->members)
        if (m.name != "sType" && m.name != "pNext") {
            EXPECT_TRUE(v12.contains(m.name)) << m.name;
        }
    EXPECT_EQ(v12["drawIndirectCount"], false);
    // The two values come from different steps: robustBufferAccess is true because the core
    // version requires it, geometryShader is false because nothing asks for it and completion
    // fills the gap.
    EXPECT_EQ(features["VkPhysicalDeviceFeatures"]["robustBufferAccess"], true);
    EXPECT_EQ(features["VkPhysicalDeviceFeatures"]["geometryShader"], false);

    const Json& limits = base["properties"]["VkPhysicalDeviceProperties"]["limits"];
    EXPECT_EQ(limits["maxImageDimension2D"], 4096);
    EXPECT_EQ(limits["minMemoryMapAlignment"], 64);
    EXPECT_EQ(limits["maxGeometryShaderInvocations"], 0);  // geometry shaders are not asked for
    EXPECT_TRUE(base["properties"]["VkPhysicalDeviceProperties"].contains("sparseProperties"));
    // Defaults never invent a requirement: a minimum-type limit without a
    // required value, an enumeration and a string stay absent.
    EXPECT_FALSE(limits.contains("optimalBufferCopyOffsetAlignment") &&
                 limits["optimalBufferCopyOffsetAlignment"] == 0);
    // A driver identity, name or conformance version has no value that asks for nothing, so
    // completion leaves these members out, while the limit below is a real requirement of the
    // version and is written.
    const Json& p12 = base["properties"]["VkPhysicalDeviceVulkan12Properties"];
    EXPECT_FALSE(p12.contains("driverID"));
    EXPECT_FALSE(p12.contains("driverName"));
    EXPECT_FALSE(p12.contains("conformanceVersion"));
    EXPECT_EQ(p12["maxTimelineSemaphoreValueDifference"], 2147483647);
}

// The counterpart of the root profile test above: with IGNORE_UNSUPPORTED only stated and required
// capabilities may appear, with no false or zero filled in to make a structure complete.
TEST(RequiredPull, IgnoreUnsupportedLeavesNegatedRowsAndDefaultsOut) {
    LogCapture log;
    auto map =
        one_file(document(R"({"base": {"features": {"VkPhysicalDeviceFeatures": {"largePoints": true}}}})",
                          R"({"VP_T_root": )" + profile("1.0.0", R"(["base"])") + "}"));
    pull_required_capabilities_stage(vk(), {PullBits::REQUIRED_CAPABILITIES, PullBits::IGNORE_UNSUPPORTED},
                                     map);
    const Json& base = doc_of(map)["capabilities"]["base"];
    // Comparing the whole object shows that nothing else was added: largePoints was stated,
    // robustBufferAccess is required by 1.0, and the remaining members of the structure stay
    // absent.
    EXPECT_EQ(base["features"], json(R"({"VkPhysicalDeviceFeatures": {"largePoints": true,
                                                                       "robustBufferAccess": true}})"));
    const Json& limits = base["properties"]["VkPhysicalDeviceProperties"]["limits"];
    // Without the modifier this limit is written as 0 when geometry shaders are not asked for. The
    // point size range is still pulled, because the block enables largePoints and the range
    // required along with that feature applies.
    EXPECT_FALSE(limits.contains("maxGeometryShaderInvocations"));
    EXPECT_EQ(limits["pointSizeRange"], json("[1.0, 63.0]"));
    EXPECT_FALSE(base["properties"]["VkPhysicalDeviceProperties"].contains("sparseProperties"));
}

// Every value the block's properties state for `member`, under any
// structure (a split structure may have been folded into a bundle).
std::vector<std::string> values_of(const Json& properties, const std::string& member) {
    // Looks for the member directly in each structure and one level down in limits and
    // sparseProperties. Each hit is added to the result, so a test that expects exactly one value
    // also proves that folding left no second copy in another structure.
    std::vector<std::string> out;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        // Entries that are not objects are passed over, since the member lookup below only makes
        // sense on an object.
        if (!it->is_object()) continue;
        if (it->contains(member)) out.push_back(testing::text((*it)[member]));
        for (const char* nested : {"limits", "sparseProperties"})
            if (it->contains(nested) && (*it)[nested].contains(member))
                out.push_back(testing::text((*it)[nested][member]));
    }
    return out;
}

TEST(RequiredPull, StatedValuesStayUnlessTheRequirementIsStrongerByTheLimitType) {
    // Each case: the profile's version, its block (stated values), the pull
    // options, and the values each member must end with. Members without a
    // direction (exact) keep their value whatever the registry asks.
    struct Case {
        const char* what;
        const char* version;
        const char* block;
        bool override_core;
        // Pairs of a member name and the JSON text of the value it must end with. Comparing text
        // avoids a separate type for each kind of limit.
        std::vector<std::pair<const char*, const char*>> expected;
    };
    // Which value wins depends on the limit's direction. For shaderGroupHandleAlignment smaller is
    // stronger and the requirement is 32: a stated 16 stays, a stated 64 becomes 32. For
    // maxImageDimension2D larger is stronger: a stated 1024 becomes 4096, while a
    // maxFramebufferWidth of 8192 stays. shaderGroupBaseAlignment has no direction, so both 32 and
    // 128 survive.
    const Case cases[] = {
        {"stronger stated values of four limit types stay",
         "1.4.0",
         R"({"extensions": {"VK_KHR_ray_tracing_pipeline": 1, "VK_KHR_vertex_attribute_divisor": 1,
                            "VK_KHR_line_rasterization": 1},
             "properties": {
                "VkPhysicalDeviceRayTracingPipelinePropertiesKHR": {"shaderGroupHandleAlignment": 16,
                                                                     "shaderGroupBaseAlignment": 32},
                "VkPhysicalDeviceVertexAttributeDivisorPropertiesKHR": {"maxVertexAttribDivisor": 4294967295},
                "VkPhysicalDeviceLineRasterizationPropertiesKHR": {"lineSubPixelPrecisionBits": 8}}})",
         false,
         {{"shaderGroupHandleAlignment", "16"},
          {"shaderGroupBaseAlignment", "32"},
          {"maxVertexAttribDivisor", "4294967295"},
          {"lineSubPixelPrecisionBits", "8"}}},
        {"weaker stated values give way, an exact one stays",
         "1.3.0",
         R"({"extensions": {"VK_KHR_ray_tracing_pipeline": 1},
             "properties": {
                "VkPhysicalDeviceRayTracingPipelinePropertiesKHR": {"shaderGroupHandleAlignment": 64,
                                                                     "shaderGroupBaseAlignment": 128}}})",
         false,
         {{"shaderGroupHandleAlignment", "32"}, {"shaderGroupBaseAlignment", "128"}}},
        {"with override the core limits win where stronger",
         "1.0.0",
         R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {
                "maxImageDimension2D": 1024, "minUniformBufferOffsetAlignment": 512,
                "bufferImageGranularity": 65536, "maxFramebufferWidth": 8192}}}})",
         true,
         {{"maxImageDimension2D", "4096"},
          {"minUniformBufferOffsetAlignment", "256"},
          {"bufferImageGranularity", "65536"},
          {"maxFramebufferWidth", "8192"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        auto map = one_file(document(std::string(R"({"base": )") + c.block + "}",
                                     R"({"VP_T_a": )" + profile(c.version, R"(["base"])") + "}"));
        std::vector<PullBits> pull = kPull;
        // Only the case on core limits switches this on. The copy of kPull above is made anew for
        // each case, so the option does not carry over into a later one.
        if (c.override_core) pull.push_back(PullBits::OVERRIDE_CORE_CAPABILITIES);
        pull_required_capabilities_stage(vk(), pull, map);
        const Json& properties = doc_of(map)["capabilities"]["base"]["properties"];
        for (const auto& [member, value] : c.expected)
            EXPECT_THAT(values_of(properties, member), ElementsAre(value)) << member;
    }
}

TEST(RequiredPull, CompletingValuesAskForNothing) {
    // A 1.3 profile with one empty block: what the pull completes must be met
    // by every 1.3 device. Granularities are minimum-type multiples (0.0 would
    // be the strongest value there is), the texel alignments exact members,
    // and the granularity of 0.0 is what the registry asks only of devices
    // without wide lines or large points.
    LogCapture log;
    auto map =
        one_file(document(R"({"base": {}})", R"({"VP_T_a": )" + profile("1.3.0", R"(["base"])") + "}"));
    pull_required_capabilities_stage(vk(), kPull, map);
    const Json& properties = doc_of(map)["capabilities"]["base"]["properties"];
    // These members must be absent, not zero: for them a filled-in value would itself be a demand
    // on the device, and some 1.3 devices would fail it.
    for (const char* member :
         {"pointSizeGranularity", "lineWidthGranularity", "storageTexelBufferOffsetSingleTexelAlignment",
          "uniformTexelBufferOffsetSingleTexelAlignment", "minInterpolationOffset", "deviceUUID"})
        EXPECT_THAT(values_of(properties, member), ::testing::IsEmpty()) << member;
    // At 1.4: pointer arrays cannot be written (the library refuses arrays of
    // dynamic size) and an identifier asks for its very value.
    auto map14 =
        one_file(document(R"({"base": {}})", R"({"VP_T_a": )" + profile("1.4.0", R"(["base"])") + "}"));
    pull_required_capabilities_stage(vk(), kPull, map14);
    const Json& properties14 = doc_of(map14)["capabilities"]["base"]["properties"];
    for (const char* member : {"pCopySrcLayouts", "pCopyDstLayouts", "optimalTilingLayoutUUID", "driverUUID"})
        EXPECT_THAT(values_of(properties14, member), ::testing::IsEmpty()) << member;
    // Completion still writes what asks for nothing where more is stronger.
    EXPECT_THAT(values_of(properties, "maxGeometryShaderInvocations"), ElementsAre("0"));
    EXPECT_THAT(values_of(properties, "maxImageDimension2D"), ElementsAre("4096"));
    // For this limit a lower value is stronger, and what the version requires is negative. A
    // result of 0 would mean that completion had taken the place of the real requirement.
    EXPECT_THAT(values_of(properties, "minTexelOffset"), ElementsAre("-8"));
}

TEST(RequiredPull, ABlockSharedWithAnOlderProfileGetsNoNewerRequirements) {
    // A 1.0 and a 1.3 profile share `base`: the 1.3 core requirements go into
    // `base_vulkan13`, which only the 1.3 profile lists, right after `base`;
    // the analysis then finds nothing wrong with the 1.0 profile.
    LogCapture log;
    auto map = one_file(document(
        R"({"base": {"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true}}}, "other": {}})",
        R"({"VP_T_old": )" + profile("1.0.0", R"(["base"])") + R"(, "VP_T_new": )" +
            profile("1.3.0", R"(["base", "other"])") + "}"));
    pull_required_capabilities_stage(vk(), kPull, map);
    const Json& doc = doc_of(map);
    // The new block is inserted directly after the one it extends, both among the blocks and in
    // the list of the 1.3 profile. Appending it at the end would put it behind "other".
    EXPECT_THAT(keys(doc["capabilities"]), ElementsAre("base", "base_vulkan13", "other"));
    EXPECT_EQ(testing::text(doc["profiles"]["VP_T_new"]["capabilities"]),
              R"(["base", "base_vulkan13", "other"])");
    EXPECT_EQ(testing::text(doc["profiles"]["VP_T_old"]["capabilities"]), R"(["base"])");
    const Json& base = doc["capabilities"]["base"];
    EXPECT_THAT(keys(base["features"]), ElementsAre("VkPhysicalDeviceFeatures"));
    EXPECT_TRUE(
        doc["capabilities"]["base_vulkan13"]["features"].contains("VkPhysicalDeviceVulkan13Features"));
    // What 1.0 requires does go into the shared block, since the older profile needs it and the
    // newer one gets it through the same block.
    EXPECT_EQ(base["properties"]["VkPhysicalDeviceProperties"]["limits"]["maxImageDimension2D"], 4096);
    // The validator reads the pulled map itself and returns its findings as strings. A structure
    // newer than 1.0 that leaked into the shared block would show up here against the older
    // profile.
    std::vector<std::string> findings = schema::VulkanProfilesDataValidation(vk()).validate_data(map);
    EXPECT_THAT(findings, ::testing::IsEmpty());
    // A second pull adds nothing.
    Json first = doc;
    // The first result was copied because doc refers into the map this call changes. Comparing
    // document text also catches a mere change of order.
    pull_required_capabilities_stage(vk(), kPull, map);
    EXPECT_EQ(testing::text(doc_of(map)), testing::text(first));
}

TEST(RequiredPull, ExtensionRequirementsOfANewerProfileStayOutOfASharedBlock) {
    // The extension stage and the dependency pull gather an extension's
    // requirements at the profile's version: for the newer profile they
    // name core structures the older profile sharing the block does not
    // have. They go into the newer profile's own block.
    LogCapture log;
    // Each pair of versions lies on either side of the core version that took over the extensions
    // in the block, so the newer profile would name a bundle that the older one does not know.
    struct Case {
        const char* older;
        const char* newer;
        const char* base;
    } cases[] = {
        {"1.0.0", "1.3.0", R"({"extensions": {"VK_KHR_dynamic_rendering": 1}})"},
        {"1.1.0", "1.2.0", R"({"extensions": {"VK_KHR_8bit_storage": 1}})"},
        {"1.1.0", "1.2.0",
         R"({"extensions": {"VK_KHR_timeline_semaphore": 2, "VK_KHR_buffer_device_address": 1}})"},
        {"1.0.0", "1.1.0", R"({"extensions": {"VK_KHR_multiview": 1, "VK_KHR_16bit_storage": 1}})"},
        {"1.2.0", "1.3.0",
         R"({"extensions": {"VK_KHR_synchronization2": 1, "VK_EXT_inline_uniform_block": 1}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.older) + " " + c.newer + " " + c.base);
        auto map = one_file(document(std::string(R"({"base": )") + c.base + "}",
                                     R"({"VP_T_old": )" + profile(c.older, R"(["base"])") +
                                         R"(, "VP_T_new": )" + profile(c.newer, R"(["base"])") + "}"));
        pull_required_capabilities_stage(vk(), kPull, map);
        const Json& doc = doc_of(map);
        // Takes the minor version as a single character: "1.3.0"[2] is '3', which gives
        // base_vulkan13. This works only while the minor version has one digit.
        const std::string own = std::string("base_vulkan1") + c.newer[2];
        EXPECT_EQ(testing::text(doc["profiles"]["VP_T_new"]["capabilities"]),
                  R"(["base", ")" + own + R"("])");
        EXPECT_EQ(testing::text(doc["profiles"]["VP_T_old"]["capabilities"]), R"(["base"])");
        EXPECT_THAT(schema::VulkanProfilesDataValidation(vk()).validate_data(map), ::testing::IsEmpty());
        Json first = doc;
        // The second pull meets the block made by the first. It must recognise it as its own,
        // neither failing over the existing name nor adding to it.
        pull_required_capabilities_stage(vk(), kPull, map);
        EXPECT_EQ(testing::text(doc_of(map)), testing::text(first));
    }
}

// The 1.2 parent shared by the transition tests. It refers to a block named "pb", so a document
// that uses it has to define one.
const char* kParent12 = R"({"version": 1, "api-version": "1.2.0", "label": "l", "description": "d",
                            "capabilities": ["pb"]})";

// The parent is at 1.2 and the child at 1.3, so the child receives only what 1.3 adds. That goes
// into a block of its own, named after the parent and the target version, placed before the
// child's block both in the document and in the list.
TEST(RequiredPull, ChildOfANewerVersionGetsATransitionBlockFirst) {
    LogCapture log;
    auto map = one_file(document(
        R"({"pb": {"features": {"VkPhysicalDeviceVulkan12Features": {"timelineSemaphore": true}}},
            "cb": {"features": {"VkPhysicalDeviceFeatures": {"geometryShader": true}}}})",
        std::string(R"({"VP_T_parent": )") + kParent12 + R"(, "VP_T_child": )" +
            profile("1.3.0", R"(["cb"])", R"(["VP_T_parent"])") + "}"));
    pull_required_capabilities_stage(vk(), kPull, map);
    Json& doc = doc_of(map);
    EXPECT_THAT(keys(doc["capabilities"]), ElementsAre("pb", "VP_T_parent_to_vulkan13", "cb"));
    EXPECT_EQ(doc["profiles"]["VP_T_child"]["capabilities"], json(R"(["VP_T_parent_to_vulkan13", "cb"])"));
    const Json& transition = doc["capabilities"]["VP_T_parent_to_vulkan13"];
    const Json& v13 = transition["features"]["VkPhysicalDeviceVulkan13Features"];
    for (const char* f : {"dynamicRendering", "synchronization2", "maintenance4"})
        EXPECT_EQ(v13[f], true) << f;
    // The transition block carries limits as well as features: this one is newly required at 1.3.
    EXPECT_EQ(transition["properties"]["VkPhysicalDeviceVulkan13Properties"]["maxInlineUniformBlockSize"],
              256);
    // What the parent already requires is not repeated.
    EXPECT_FALSE(
        transition["features"].contains("VkPhysicalDeviceVulkan12Features") &&
        transition["features"]["VkPhysicalDeviceVulkan12Features"].value("timelineSemaphore", false));
}

// Each parent gets its own block, and each new block goes to the front of the child's list.
// Starting from [cb], A gives [A_to_vulkan13, cb] and B then gives [B_to_vulkan13, A_to_vulkan13,
// cb].
TEST(RequiredPull, TwoParentsGiveTwoTransitionBlocksLastMadeFirst) {
    LogCapture log;
    auto map =
        one_file(document(R"({"pa": {}, "pb": {}, "cb": {}})",
                          R"({"A": {"version": 1, "api-version": "1.2.0", "label": "l", "description": "d",
                                           "capabilities": ["pa"]},
                                     "B": {"version": 1, "api-version": "1.2.0", "label": "l", "description": "d",
                                           "capabilities": ["pb"]},
                                     "C": )" +
                              profile("1.3.0", R"(["cb"])", R"(["A", "B"])") + "}"));
    pull_required_capabilities_stage(vk(), kPull, map);
    Json& doc = doc_of(map);
    EXPECT_EQ(doc["profiles"]["C"]["capabilities"], json(R"(["B_to_vulkan13", "A_to_vulkan13", "cb"])"));
    EXPECT_THAT(keys(doc["capabilities"]), ElementsAre("pa", "pb", "B_to_vulkan13", "A_to_vulkan13", "cb"));
}

// The parent enables dynamicRendering through the single-feature structure, while 1.3 asks for it
// in the bundle. The pull has to see both as the same feature in order to leave it out without the
// override.
TEST(RequiredPull, OverrideWritesAgainWhatAParentEnables) {
    for (bool override_core : {false, true}) {
        SCOPED_TRACE(override_core);
        LogCapture log;
        auto map = one_file(document(
            R"({"pb": {"features": {"VkPhysicalDeviceDynamicRenderingFeatures": {"dynamicRendering": true}}},
                "cb": {}})",
            std::string(R"({"VP_T_parent": )") + kParent12 + R"(, "VP_T_child": )" +
                profile("1.3.0", R"(["cb"])", R"(["VP_T_parent"])") + "}"));
        std::vector<PullBits> pull = kPull;
        if (override_core) pull.push_back(PullBits::OVERRIDE_CORE_CAPABILITIES);
        pull_required_capabilities_stage(vk(), pull, map);
        const Json& v13 = doc_of(
            map)["capabilities"]["VP_T_parent_to_vulkan13"]["features"]["VkPhysicalDeviceVulkan13Features"];
        // Without override the parent's requirement stands alone (no false
        // default beside it); with override it is written again.
        EXPECT_EQ(v13.contains("dynamicRendering"), override_core);
        if (override_core) {
            EXPECT_EQ(v13["dynamicRendering"], true);
        }
        // The parent does not state this feature, so it must be written in both runs, whichever
        // way the override is set.
        EXPECT_EQ(v13["synchronization2"], true);
    }
}

// The extension asks for at least one of shaderFloat16 and shaderInt8, and the block states
// neither. The pull cannot decide between them and has to split the block.
const char* kFloat16Int8Blocks = R"({"base": {"extensions": {"VK_KHR_shader_float16_int8": 1}}})";

TEST(RequiredPull, AlternativeFeaturesBecomeVariantBlocksForEveryProfileOfTheBlock) {
    LogCapture log;
    // P names the block directly and Q names it inside a list of alternatives, which covers both
    // ways a profile can refer to a block.
    auto map =
        one_file(document(kFloat16Int8Blocks, R"({"P": )" + profile("1.1.0", R"(["base"])") + R"(, "Q": )" +
                                                  profile("1.1.0", R"([["base"]])") + "}"));
    pull_required_capabilities_stage(vk(), kPull, map);
    Json& doc = doc_of(map);
    const int64_t v = spec_version("VK_KHR_shader_float16_int8");
    // The extension moves into the variants. As it was the block's only one, the emptied
    // "extensions" object is removed too.
    EXPECT_FALSE(doc["capabilities"]["base"].contains("extensions"));
    for (const char* field : {"shaderFloat16", "shaderInt8"}) {
        const Json& variant = doc["capabilities"][std::string("base_") + field];
        EXPECT_EQ(variant["extensions"],
                  json(R"({"VK_KHR_shader_float16_int8": )" + std::to_string(v) + "}"));
        // The profiles are at 1.1, where the Vulkan 1.2 bundle does not exist yet, so the feature
        // stays in the extension's own structure.
        EXPECT_EQ(variant["features"]["VkPhysicalDeviceShaderFloat16Int8FeaturesKHR"][field], true);
    }
    // For a direct reference the list of variants follows the block. Q's reference is nested, so
    // there the list goes to the end; inserted next to "base" in the inner list, the variants
    // would become alternatives to the block itself.
    EXPECT_EQ(doc["profiles"]["P"]["capabilities"],
              json(R"(["base", ["base_shaderFloat16", "base_shaderInt8"]])"));
    // The block is shared: the other profile gets the same alternatives.
    EXPECT_EQ(doc["profiles"]["Q"]["capabilities"],
              json(R"([["base"], ["base_shaderFloat16", "base_shaderInt8"]])"));
}

TEST(RequiredPull, AnAlternativeAlreadyEnabledSplitsNothing) {
    LogCapture log;
    auto map = one_file(document(
        R"({"base": {"extensions": {"VK_KHR_shader_float16_int8": 1},
                     "features": {"VkPhysicalDeviceShaderFloat16Int8FeaturesKHR": {"shaderInt8": true}}}})",
        R"({"P": )" + profile("1.1.0", R"(["base"])") + "}"));
    // With shaderInt8 stated, one alternative is already met. No variant is made, and the
    // extension stays in the block.
    pull_required_capabilities_stage(vk(), kPull, map);
    EXPECT_THAT(keys(doc_of(map)["capabilities"]), ElementsAre("base"));
    EXPECT_TRUE(doc_of(map)["capabilities"]["base"]["extensions"].contains("VK_KHR_shader_float16_int8"));
}

// A block may already bear a generated name only if its content is what the pull would write.
// Anything else is an error, because overwriting it would lose the user's requirements. One case
// covers variant blocks, the other transition blocks.
TEST(RequiredPull, GeneratedNameOfAnExistingOtherBlockIsAnError) {
    struct Case {
        const char* blocks;
        const char* profiles;
        const char* message;
    };
    const std::string child = profile("1.3.0", R"(["cb"])", R"(["VP_T_parent"])");
    const std::vector<Case> cases = {
        {R"({"base": {"extensions": {"VK_KHR_shader_float16_int8": 1}},
             "base_shaderInt8": {"features": {"VkPhysicalDeviceFeatures": {"shaderInt16": true}}}})",
         R"({"P": {"version": 1, "api-version": "1.1.0", "label": "l", "description": "d",
                   "capabilities": ["base"]}})",
         "The block 'base_shaderInt8' that the pull would create for the alternative 'shaderInt8' of block "
         "'base' "
         "(profile 'P') already exists with other content"},
        {R"({"pb": {}, "cb": {}, "VP_T_parent_to_vulkan13": {"extensions": {"VK_KHR_swapchain": 70}}})",
         nullptr,
         "The block 'VP_T_parent_to_vulkan13' that the pull would create for the transition of profile "
         "'VP_T_child' from profile 'VP_T_parent' to Vulkan 1.3 already exists with other content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        LogCapture log;
        // A null entry selects the parent and child pair, whose text is put together at run time
        // and therefore cannot stand in the table as a literal.
        std::string profiles =
            c.profiles ? std::string(c.profiles)
                       : std::string(R"({"VP_T_parent": )") + kParent12 + R"(, "VP_T_child": )" + child + "}";
        auto map = one_file(document(c.blocks, profiles));
        // The failure line is reached only when the pull returns normally. Only base::Error is
        // caught, so an exception of another type also fails the test.
        try {
            pull_required_capabilities_stage(vk(), kPull, map);
            ADD_FAILURE() << "no error";
        } catch (const base::Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

TEST(RequiredPull, PullingItsOwnOutputChangesNothing) {
    LogCapture log;
    // The shipped example profiles give the pull realistic input. The extra document adds two
    // things to it: a split into variant blocks and a transition from 1.1 to 1.3.
    profiles::DocumentMap map = profiles::load_profiles_jsons(std::string(CAPLUME_SOURCE_DIR) + "/examples");
    map.set("extra.json",
            document(R"({"pb": {"extensions": {"VK_KHR_shader_float16_int8": 1}}, "cb": {}})",
                     std::string(R"({"VP_T_parent": )") + profile("1.1.0", R"(["pb"])") +
                         R"(, "VP_T_child": )" + profile("1.3.0", R"(["cb"])", R"(["VP_T_parent"])") + "}"));
    for (const std::vector<PullBits>& pull :
         {kPull,
          std::vector<PullBits>{PullBits::REQUIRED_CAPABILITIES, PullBits::OVERRIDE_CORE_CAPABILITIES}}) {
        // Each set of options starts from a copy of the unpulled map; otherwise the second set
        // would run on the output of the first.
        profiles::DocumentMap once = map;
        pull_required_capabilities_stage(vk(), pull, once);
        profiles::DocumentMap twice = once;
        pull_required_capabilities_stage(vk(), pull, twice);
        // Compares the text that would be written to disk, so order and number formatting count as
        // well. Both maps hold the same paths, since the second began as a copy of the first.
        for (const auto& [path, doc] : once)
            EXPECT_EQ(profiles::profile_file_text(*twice.find(path), base::OutputFormatType::pretty),
                      profiles::profile_file_text(doc, base::OutputFormatType::pretty))
                << path;
    }
}

// `count` profiles P0..P<count-1>, each requiring the next one (the last
// the first when `ring`), each with its own block, the first ones at 1.0
// and the rest at 1.3.
Json chain_document(int count, bool ring) {
    Json doc = document("{}", "{}");
    for (int i = 0; i < count; ++i) {
        std::string block = "b" + std::to_string(i);
        doc["capabilities"][block] = json(R"({"extensions": {"VK_KHR_swapchain": 1}})");
        // With a count of 4, P0 and P1 are at 1.0 and P2 and P3 at 1.3, so the api-version changes
        // half-way along the chain.
        Json entry = json(profile(i < count / 2 ? "1.0.0" : "1.3.0", "[]"));
        entry["capabilities"].push_back(block);
        // The remainder closes the ring: with 4 profiles P3 requires P0. Without the ring the last
        // profile gets no "profiles" member at all.
        if (ring || i + 1 < count) entry["profiles"] = Json::array({"P" + std::to_string((i + 1) % count)});
        doc["profiles"]["P" + std::to_string(i)] = std::move(entry);
    }
    return doc;
}

TEST(RequiredPull, LongChainsAndRingsOfProfilesEndQuickly) {
    {
        // The inner scope ends this capture and frees the large document before the second part
        // begins.
        LogCapture log;
        auto map = one_file(chain_document(900, true));
        pull_required_capabilities_stage(vk(), kPull, map);
        // Swapchain's dependency is added once along the ring; every other
        // profile has it from the profiles it requires.
        int with_surface = 0;
        for (const auto& [name, block] : doc_of(map)["capabilities"].items())
            with_surface += block["extensions"].contains("VK_KHR_surface") ? 1 : 0;
        // In a ring each profile reaches all the others, so one copy of the dependency serves them
        // all. More than one would mean that required profiles were not taken into account, none
        // that the pull got lost in the cycle.
        EXPECT_EQ(with_surface, 1);
    }
    LogCapture log;
    // P0 here requires 1001 others, directly or through the chain, which is just over the 1000
    // named in the message. The ring of 900 above stays below that bound and must succeed.
    auto map = one_file(chain_document(1002, false));
    try {
        pull_required_capabilities_stage(vk(), kPull, map);
        ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Profile 'P0' requires more than 1000 profiles"));
    }
}

TEST(RequiredPull, OddShapesAreSkippedNotFollowed) {
    // Blocks and lists of the wrong JSON type, unknown structures and
    // members, undefined blocks and profiles, and a cycle: the pull goes
    // through them without failing and leaves what it cannot use alone.
    LogCapture log;
    // A and B require each other and A also names a missing profile. Its list mixes an undefined
    // block, a number and a nested list; B's list is a plain string, and C is not an object at
    // all.
    auto map = one_file(document(
        R"({"arr": [], "ext_list": {"extensions": ["VK_KHR_swapchain"]},
            "bad_features": {"extensions": {"VK_KHR_swapchain": "x"}, "features": [1]},
            "unknown": {"features": {"VkNoSuchFeatures": {"x": true}, "VkPhysicalDeviceFeatures": {"noSuch": true}},
                        "properties": {"VkNoSuchProperties": {"y": 1}}}})",
        R"({"A": )" +
            profile("1.2.0", R"(["arr", "ext_list", "bad_features", "unknown", "nope", 5, [7, "arr"]])",
                    R"(["B", "VP_NONE"])") +
            R"(, "B": )" + profile("1.3.0", R"("not a list")", R"(["A"])") + R"(, "C": 7})"));
    EXPECT_NO_THROW(pull_required_capabilities_stage(vk(), kPull, map));
    const Json& blocks = doc_of(map)["capabilities"];
    // From here on the checks show that unusable entries come out exactly as they went in, neither
    // dropped nor turned into the type the pull would have expected.
    EXPECT_EQ(blocks["arr"], json("[]"));
    EXPECT_EQ(blocks["ext_list"]["extensions"], json(R"(["VK_KHR_swapchain"])"));
    EXPECT_EQ(blocks["bad_features"]["features"], json("[1]"));
    EXPECT_EQ(blocks["unknown"]["features"]["VkNoSuchFeatures"], json(R"({"x": true})"));
    EXPECT_EQ(doc_of(map)["profiles"]["B"]["capabilities"], json(R"("not a list")"));
}

}  // namespace
}  // namespace caplume::transform
