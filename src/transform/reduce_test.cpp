// Consolidation, the helper-value and duplication strips on the real
// 1.4.363 registry, with small documents of our own.
#include "transform/reduce.h"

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

// Stores the document under the key a.json, which block() looks up, so the two helpers are used as
// a pair.
profiles::DocumentMap one_file(const std::string& doc) {
    profiles::DocumentMap map;
    map.set("a.json", json(doc));
    return map;
}

// The map must hold a.json and the block must still exist after the transform. The reference
// points into the map, so it is good only while the map lives unchanged.
const Json& block(const profiles::DocumentMap& map, const std::string& name) {
    return map.find("a.json")->at("capabilities").at(name);
}

// The profile's version decides which name stays: at 1.3.0 the core name, at 1.2.0 the KHR one. In
// each two-name case the winner is stated second, so a strip that simply kept the first name it
// met would fail.
TEST(DuplicationStripTest, AliasStructuresKeepThePreferredName) {
    struct Case {
        // Becomes the profile's api-version, the only part of the document besides the features
        // that differs between cases.
        const char* version;
        const char* features;
        const char* want;
    } cases[] = {
        {"1.3.0",
         R"({"VkPhysicalDeviceMaintenance4FeaturesKHR": {"maintenance4": true},
             "VkPhysicalDeviceMaintenance4Features": {"maintenance4": true}})",
         R"({"VkPhysicalDeviceMaintenance4Features":{"maintenance4":true}})"},
        {"1.2.0",
         R"({"VkPhysicalDeviceMaintenance4Features": {"maintenance4": true},
             "VkPhysicalDeviceMaintenance4FeaturesKHR": {"maintenance4": true}})",
         R"({"VkPhysicalDeviceMaintenance4FeaturesKHR":{"maintenance4":true}})"},
        // What the removed name alone required is folded into the one kept.
        {"1.3.0",
         R"({"VkPhysicalDeviceMaintenance4FeaturesKHR": {"maintenance4": true},
             "VkPhysicalDeviceMaintenance4Features": {"maintenance4": false}})",
         R"({"VkPhysicalDeviceMaintenance4Features":{"maintenance4":true}})"},
        // A covered split structure whose member the bundle entry lacks.
        {"1.2.0",
         R"({"VkPhysicalDeviceVulkan12Features": {"drawIndirectCount": true},
             "VkPhysicalDeviceTimelineSemaphoreFeatures": {"timelineSemaphore": true}})",
         R"({"VkPhysicalDeviceVulkan12Features":{"drawIndirectCount":true,"timelineSemaphore":true}})"},
        // Not covered at 1.1: no bundle there.
        {"1.1.0", R"({"VkPhysicalDeviceTimelineSemaphoreFeaturesKHR": {"timelineSemaphore": true}})",
         R"({"VkPhysicalDeviceTimelineSemaphoreFeaturesKHR":{"timelineSemaphore":true}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.features);
        // Block b starts empty and gets its features below, so the table needs to hold only the
        // features.
        profiles::DocumentMap map = one_file(R"({"capabilities": {"b": {}}, "profiles": {"P": {
            "api-version": ")" + std::string(c.version) +
                                             R"(", "capabilities": ["b"]}}})");
        map.find("a.json")->at("capabilities")["b"]["features"] = json(c.features);
        // Only the duplication strip is asked for and consolidation is off, so block b keeps its
        // name and any change in it comes from the strip.
        transform_profiles_files(real_model(), map, {{}, false, {StripBits::DUPLICATION}, false});
        // The expected text is parsed and written again like the result, so spacing in the table
        // does not matter.
        EXPECT_EQ(text(block(map, "b").at("features")), text(json(c.want)));
    }
}

// Walks the collection a block is stripped against as it grows: first what PARENT states, then
// each earlier mandatory block of CHILD. The alternatives come last and add nothing for one
// another.
TEST(DuplicationStripTest, ChildLosesWhatItsParentsAndEarlierBlocksState) {
    // The parent's file comes second: it is still stripped first.
    profiles::DocumentMap map;
    // List order matters here: "again" asks for VK_KHR_maintenance4 version 1, which is redundant
    // only because "more", listed before it, already asks for version 2.
    map.set("child.json", json(R"({"capabilities": {
        "same": {"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192}}},
                 "features": {"VkPhysicalDeviceFeatures": {"geometryShader": true}}},
        "more": {"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 16384}}},
                 "extensions": {"VK_KHR_maintenance4": 2, "VK_KHR_swapchain": 70}},
        "again": {"extensions": {"VK_KHR_maintenance4": 1}, "features": {"VkPhysicalDeviceFeatures": {"geometryShader": true}}},
        "alt1": {"features": {"VkPhysicalDeviceFeatures": {"geometryShader": true, "tessellationShader": true}}},
        "alt2": {"features": {"VkPhysicalDeviceFeatures": {"tessellationShader": true}}}},
      "profiles": {"CHILD": {"api-version": "1.2.0", "profiles": ["PARENT"],
                             "capabilities": ["same", "more", "again", ["alt1", "alt2"]]}}})"));
    // Sets the baseline for CHILD: swapchain 60, an image dimension of 8192 and geometryShader. So
    // 70 and 16384 in "more" are stronger and stay, while the 8192 in "same" is a repeat.
    map.set("parent.json", json(R"({"capabilities": {"p": {
        "extensions": {"VK_KHR_swapchain": 60},
        "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192}}},
        "features": {"VkPhysicalDeviceFeatures": {"geometryShader": true}}}},
      "profiles": {"PARENT": {"api-version": "1.2.0", "capabilities": ["p"]}}})"));
    transform_profiles_files(real_model(), map, {{}, false, {StripBits::DUPLICATION}, false});
    const Json& blocks = map.find("child.json")->at("capabilities");
    // Sections that lose their last entry go too, but the emptied block itself stays, since CHILD
    // still names it.
    EXPECT_EQ(text(blocks.at("same")), "{}");
    // A higher extension version than the parent's is a requirement of its own.
    EXPECT_EQ(text(blocks.at("more")),
              text(json(R"({"properties":{"VkPhysicalDeviceProperties":{"limits":)"
                        R"({"maxImageDimension2D":16384}}},"extensions":{"VK_KHR_maintenance4":2,)"
                        R"("VK_KHR_swapchain":70}})")));
    // Two sources empty this block: "more" covers the extension version, and PARENT covers
    // geometryShader.
    EXPECT_EQ(text(blocks.at("again")), "{}");
    // Alternatives: each against the same collection, none strips another.
    EXPECT_EQ(text(blocks.at("alt1")),
              text(json(R"({"features":{"VkPhysicalDeviceFeatures":{"tessellationShader":true}}})")));
    // alt1 states tessellationShader as well, but a device may meet the profile through alt2
    // alone, so alt2 must keep it.
    EXPECT_EQ(text(blocks.at("alt2")),
              text(json(R"({"features":{"VkPhysicalDeviceFeatures":{"tessellationShader":true}}})")));
    // Nothing comes before the parent's block, so it keeps its limit. If it lost it too, the
    // requirement removed from "same" would be stated nowhere.
    EXPECT_EQ(text(map.find("parent.json")->at("capabilities").at("p").at("properties")),
              text(json(R"({"VkPhysicalDeviceProperties":{"limits":{"maxImageDimension2D":8192}}})")));
}

// For CHILD the shared block repeats PARENT, but ALONE has no required profile and would lose
// geometryShader. ALONE also lists the block twice, so stripping the second use against the first
// would empty the block for both.
TEST(DuplicationStripTest, BlocksUsedMoreThanOnceKeepWhatAnyUseNeeds) {
    profiles::DocumentMap map = one_file(R"({"capabilities": {
        "p": {"features": {"VkPhysicalDeviceFeatures": {"geometryShader": true}}},
        "shared": {"features": {"VkPhysicalDeviceFeatures": {"geometryShader": true}}}},
      "profiles": {"PARENT": {"api-version": "1.0.0", "capabilities": ["p"]},
                   "CHILD": {"api-version": "1.0.0", "profiles": ["PARENT"], "capabilities": ["shared"]},
                   "ALONE": {"api-version": "1.0.0", "capabilities": ["shared", "shared"]}}})");
    transform_profiles_files(real_model(), map, {{}, false, {StripBits::DUPLICATION}, false});
    EXPECT_EQ(text(block(map, "shared")),
              text(json(R"({"features":{"VkPhysicalDeviceFeatures":{"geometryShader":true}}})")));
}

// In the first case ALL_GRAPHICS stands for five bits; the vertex bit is already listed, so only
// four are added after it. The third case shows that a zero value goes at any depth, while a
// member naming several bits keeps its text.
TEST(HelperValueStripTest, MultiBitValuesBecomeTheirBitsAndZeroValuesGo) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {R"(["VK_SHADER_STAGE_VERTEX_BIT", "VK_SHADER_STAGE_ALL_GRAPHICS"])",
         R"(["VK_SHADER_STAGE_VERTEX_BIT","VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT",)"
         R"("VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT","VK_SHADER_STAGE_GEOMETRY_BIT",)"
         R"("VK_SHADER_STAGE_FRAGMENT_BIT"])"},
        {R"(["VK_RESOLVE_MODE_NONE"])", "[]"},
        {R"({"a": "VK_RESOLVE_MODE_NONE", "b": "VK_SHADER_STAGE_ALL_GRAPHICS", "c": [[{"d": ["VK_RESOLVE_MODE_NONE", 3]}]]})",
         R"({"b":"VK_SHADER_STAGE_ALL_GRAPHICS","c":[[{"d":[3]}]]})"},
        {R"(["VK_SAMPLE_COUNT_1_BIT", "not a flag", true])",
         R"(["VK_SAMPLE_COUNT_1_BIT","not a flag",true])"},
    };
    const HelperValues helpers = get_bitmask_helper_values(real_model());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Parsed afresh for each case because the strip edits the value in place.
        Json value = json(c.in);
        _strip_helpers_from_dict(value, helpers);
        EXPECT_EQ(text(value), text(json(c.want)));
    }
}

// PARENT folds p1 alone and keeps p2 as its alternative. P folds p1, p2 and its own block a, and
// keeps the choice between b and c.
TEST(ConsolidationTest, FoldsParentsAndMandatoryBlocksKeepingAlternatives) {
    profiles::DocumentMap map = one_file(R"({"capabilities": {
        "p1": {"features": {"VkPhysicalDeviceFeatures": {"geometryShader": true}}},
        "p2": {"features": {"VkPhysicalDeviceFeatures": {"tessellationShader": true}}},
        "a": {"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192}}}},
        "b": {"extensions": {"VK_KHR_swapchain": 70}}, "c": {"extensions": {"VK_KHR_maintenance4": 2}},
        "opt": {}, "unused": {}},
      "profiles": {"PARENT": {"api-version": "1.0.0", "capabilities": ["p1", ["p2"]]},
                   "P": {"api-version": "1.0.0", "profiles": ["PARENT"], "capabilities": ["a", ["b", "c"]],
                         "optionals": ["opt"]}}})");
    // Must exist before the transform runs, since the warning is read from it afterwards.
    LogCapture log;
    transform_profiles_files(real_model(), map, {{}, true, {}, false});
    // The warning matters because the fold makes P stricter: p2 was one way to meet PARENT and is
    // now required outright.
    EXPECT_NE(log.text().find("WARNING: Profile 'P': consolidation made the alternatives p2 of its required "
                              "profiles mandatory"),
              std::string::npos)
        << log.text();
    const Json& doc = *map.find("a.json");
    EXPECT_EQ(text(doc.at("profiles").at("P").at("capabilities")),
              text(json(R"(["P_requirements",["b","c"]])")));
    // The list is emptied because P_requirements now holds all that PARENT asked for.
    EXPECT_EQ(text(doc.at("profiles").at("P").at("profiles")), "[]");
    EXPECT_EQ(
        text(doc.at("capabilities").at("P_requirements")),
        text(json(
            R"({"features":{"VkPhysicalDeviceFeatures":{"geometryShader":true,"tessellationShader":true}},)"
            R"("properties":{"VkPhysicalDeviceProperties":{"limits":{"maxImageDimension2D":8192}}}})")));
    std::vector<std::string> kept;
    for (const auto& [name, value] : doc.at("capabilities").items()) kept.push_back(name);
    // p1, a and unused are gone, as no profile names them any more. p2 survives through PARENT's
    // alternatives and opt through P's optionals; the new blocks come at the end, the parent's
    // first.
    EXPECT_EQ(kept,
              (std::vector<std::string>{"p2", "b", "c", "opt", "PARENT_requirements", "P_requirements"}));

    // Consolidating a consolidated document must change nothing. The second run works on a copy
    // because doc points into map and serves as the expected value.
    profiles::DocumentMap again = map;
    transform_profiles_files(real_model(), again, {{}, true, {}, false});
    EXPECT_EQ(text(*again.find("a.json")), text(doc));
}

// P has a single mandatory block and no required profiles, which is still enough to fold. The
// generated name is then P_requirements, which Q lists, so replacing that block would change what
// Q asks for.
TEST(ConsolidationTest, RefusesToReplaceABlockOtherProfilesUse) {
    profiles::DocumentMap map = one_file(R"({"capabilities": {
        "x": {"features": {"VkPhysicalDeviceFeatures": {"geometryShader": true}}}, "P_requirements": {}},
      "profiles": {"P": {"capabilities": ["x"]}, "Q": {"capabilities": ["P_requirements"]}}})");
    try {
        transform_profiles_files(real_model(), map, {{}, true, {}, false});
        // Reached only when the transform does not throw.
        FAIL() << "expected an error";
    } catch (const base::Error& e) {
        // Compares the whole message, so it must go on naming the folded profile, the block and
        // the other user.
        EXPECT_STREQ(e.what(),
                     "Profile 'P': consolidation would replace block 'P_requirements', which profile "
                     "'Q' also uses (nothing was written)");
    }
}

}  // namespace
}  // namespace caplume::transform
