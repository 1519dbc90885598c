/*
 * Builds profile models from small JSON documents, fixture files and the example profiles, then
 * checks what the generators would read from them: requirement lists, merged and per-block views,
 * structure lists and guards. Many tests assemble text with `document()` and `profile_entry()` and
 * hand it to `build()`, which fills the database before it models any profile. Inconsistent input
 * mostly shows up as logged lines and not as exceptions, so a LogCapture has to be alive before
 * the build starts, and `error_lines()` makes its content comparable in order. The later tests
 * feed bad input and check that the rest of the model keeps its shape.
 */
#include "gen/vulkan_profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/error.h"
#include "base/file_io.h"
#include "base/json_reader.h"
#include "gen/gen_test_support.h"

namespace caplume::gen {
namespace {

using base::Json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LogCapture;
using testing::real_registry;
using testing::ScratchDir;

// The name is appended as it stands, so a caller may also climb out of the fixture directory:
// "../../../examples/x.json" ends up in the `examples` directory beside the test data.
std::string fixture(const std::string& name) {
    return std::string(CAPLUME_TESTDATA_DIR) + "/gen/profile_model/" + name;
}

// The small registry of this unit's fixtures (no video.xml beside it).
const VulkanRegistry& own_registry() {
    // Built on first use and shared by later calls, because a static local is initialised once.
    // That first use can fall while a test's own LogCapture is alive, as in the dependency table
    // below, so the loading runs under a capture of its own.
    static std::unique_ptr<VulkanRegistry> reg = [] {
        LogCapture quiet;
        return std::make_unique<VulkanRegistry>(fixture("vk.xml"));
    }();
    return *reg;
}

// Profiles built the way the library command builds them: the documents go
// into the database first, then each is parsed in order.
std::unique_ptr<VulkanProfilesFiles> build(const VulkanRegistry& reg, const std::vector<std::string>& docs,
                                           const std::optional<NameList>& filter = std::nullopt) {
    // Two passes, because a profile may require one from a later document. Modelling inside the
    // first loop would look up such a requirement in a database that does not hold it yet.
    auto files = std::make_unique<VulkanProfilesFiles>();
    for (const std::string& text : docs) files->json_profiles_database.add(base::parse_json(text));
    // Walks the database's own documents and not the texts: definitions and gathered blocks point
    // into them. Both members are looked up without a check, so each text passed in must hold
    // `profiles` and `capabilities`.
    for (const Json& doc : files->json_profiles_database.json_files())
        files->parseProfiles(reg, doc["profiles"], doc["capabilities"], filter);
    return files;
}

// A profile document with the given blocks and one profile entry per
// (name, entry) pair.
std::string document(const Json& capabilities, const Json& profiles) {
    // Returns text and not the value, so that what a test writes passes through the same parser as
    // a real file. The nested braces form an object because each inner list is a pair that starts
    // with a string.
    return Json{{"capabilities", capabilities}, {"profiles", profiles}}.dump();
}

// Braces decide the JSON kind of the arguments: a flat list of strings such as {"a", "b"} becomes
// an array, here a list of block or profile names, while {{"a", 1}} becomes an object. Leaving
// `required` at null writes no `profiles` member at all, which is how a profile without
// requirements looks.
Json profile_entry(const Json& capabilities, const std::string& api = "1.3.0",
                   const Json& required = nullptr) {
    // The five members the model insists on. A test for a bad entry starts from this valid one and
    // changes a single member, so that the logged message can have one cause only.
    Json e = {{"version", 1},
              {"api-version", api},
              {"label", "L"},
              {"description", "D"},
              {"capabilities", capabilities}};
    if (!required.is_null()) e["profiles"] = required;
    return e;
}

// Keeps the order and any repeats of the list, so an ElementsAre on the result checks the chaining
// order as well as the content. Entries are dereferenced without a null check.
std::vector<std::string> names(const StructList& list) {
    std::vector<std::string> out;
    for (const VulkanStruct* s : list) out.push_back(s->name);
    return out;
}

// Selects by the level prefix. The further lines of a message that spans several do not carry it
// and drop out, so a comparison sees just the first line of each message. Tests that care about
// the whole text compare `log.text()`.
std::vector<std::string> error_lines(const LogCapture& log) {
    std::vector<std::string> out;
    for (const std::string& l : log.lines())
        if (base::starts_with(l, "ERROR: ")) out.push_back(l);
    return out;
}

// ---------------------------------------------------------------------------
// Required profiles and gathered blocks

TEST(ProfileModel, ThreeLevelChainListsDependenciesFirst) {
    LogCapture log(base::Level::Error);
    VulkanProfilesFiles files(real_registry(), fixture("chain.json"));
    EXPECT_THAT(error_lines(log), IsEmpty());
    // The profiles come out with top first, ahead of the two it depends on. Requirements therefore
    // have to be resolved from the database and cannot rely on the required profile having been
    // modelled already.
    ASSERT_THAT(files.profiles.keys(), ElementsAre("VP_TEST_top", "VP_TEST_middle", "VP_TEST_base"));

    const VulkanProfile& top = *files.profiles.find("VP_TEST_top");
    // Dependencies come first and the profile itself is left out, whereas
    // `collectRequiredProfiles` puts the asked-for profile at the end of its result.
    EXPECT_THAT(top.profileRequirements, ElementsAre("VP_TEST_base", "VP_TEST_middle"));
    EXPECT_THAT(files.profiles.find("VP_TEST_middle")->profileRequirements, ElementsAre("VP_TEST_base"));
    EXPECT_THAT(files.profiles.find("VP_TEST_base")->profileRequirements, IsEmpty());

    // The merged views hold the blocks of the whole chain, base first; the
    // per-block views only the profile's own block.
    EXPECT_THAT(top.doc_capabilities.features.keys(),
                ElementsAre("VkPhysicalDeviceFeatures", "VkPhysicalDeviceVulkan12Features",
                            "VkPhysicalDeviceVulkan13Features"));
    // VK_KHR_maintenance4 comes from a required profile and reaches the merged view, yet the
    // guards checked below name VK_KHR_swapchain alone: `extensionRequirements` and the per-block
    // views are drawn from the profile's own blocks.
    EXPECT_THAT(top.merge_capabilities.extensions.keys(),
                ElementsAre("VK_KHR_maintenance4", "VK_KHR_swapchain"));
    EXPECT_THAT(top.split_capabilities.keys(), ElementsAre("top_block"));
    EXPECT_THAT(top.extensionRequirements, ElementsAre("VK_KHR_swapchain"));
    EXPECT_THAT(top.versionRequirements, ElementsAre("VK_VERSION_1_3"));
    EXPECT_EQ(top.label, "Top");
    EXPECT_EQ(top.version, "3");
    // The text keeps the patch number while the parsed number equals plain 1.3, and the guard is
    // VK_VERSION_1_3. Comparing `apiVersionNumber` therefore cannot tell 1.3.250 from 1.3.0; a
    // generator that needs the patch has to take it from `apiVersion`.
    EXPECT_EQ(top.apiVersion, "1.3.250");
    EXPECT_EQ(top.apiVersionNumber, VulkanVersionNumber(1, 3));
    EXPECT_FALSE(top.fallbacks.has_value());
    EXPECT_FALSE(top.multiple_variants);
    EXPECT_EQ(top.registry, &real_registry());
}

TEST(ProfileModel, RequiredProfilesKeepRepeatsOfDiamonds) {
    // The database answers this without a registry or a modelled profile. The graph is a diamond:
    // D requires B and X, and both of them require A.
    VulkanProfilesDatabase db;
    db.add(base::parse_json(
        document(Json::object(), {
                                     {"A", profile_entry(Json::array())},
                                     {"B", profile_entry(Json::array(), "1.3.0", {"A"})},
                                     {"X", profile_entry(Json::array(), "1.3.0", {"A"})},
                                     {"D", profile_entry(Json::array(), "1.3.0", {"B", "X"})},
                                 })));
    // The walk goes depth first: B yields A, B, then X yields A, X, and D closes the list. A is
    // repeated because the walk does not remember finished profiles. The `profileRequirements` of
    // a modelled profile name each one once, as the test with forty levels shows.
    EXPECT_THAT(db.collectRequiredProfiles("D"), ElementsAre("A", "B", "A", "X", "D"));
    EXPECT_THAT(db.collectRequiredProfiles("A"), ElementsAre("A"));
}

TEST(ProfileModel, ProfileDefinedInTwoDocumentsIsTakenFromTheFirst) {
    // The two entries differ in label and in block name, and each block exists in one document
    // only. A model that mixed the first entry with the second document's blocks would lose its
    // view and its extension.
    Json first = profile_entry(Json::array({"one"}));
    first["label"] = "first";
    Json second = profile_entry(Json::array({"two"}));
    second["label"] = "second";
    LogCapture log(base::Level::Error);
    auto files = build(
        real_registry(),
        {document({{"one", {{"extensions", {{"VK_KHR_swapchain", 70}}}}}}, {{"VP_TEST_twice", first}}),
         document({{"two", {{"extensions", {{"VK_KHR_maintenance4", 2}}}}}}, {{"VP_TEST_twice", second}})});
    // A repeated definition is not an error: the second is ignored without a report at this level.
    // The load order of the documents therefore decides which one counts.
    EXPECT_THAT(error_lines(log), IsEmpty());
    ASSERT_EQ(files->profiles.size(), 1u);
    const VulkanProfile& p = *files->profiles.find("VP_TEST_twice");
    EXPECT_EQ(p.label, "first");
    EXPECT_THAT(p.split_capabilities.keys(), ElementsAre("one"));
    EXPECT_THAT(p.doc_capabilities.extensions.keys(), ElementsAre("VK_KHR_swapchain"));
}

TEST(ProfileModel, FilterKeepsProfilesButResolvesFilteredOutRequirements) {
    LogCapture log(base::Level::Error);
    // The filter decides which profiles are modelled, not which can be required. Middle and base
    // are absent from `profiles` but still listed as requirements, so a consumer that looks up
    // each requirement in `profiles` must be ready to find nothing.
    VulkanProfilesFiles files(real_registry(), fixture("chain.json"), NameList{"VP_TEST_top"});
    EXPECT_THAT(error_lines(log), IsEmpty());
    ASSERT_THAT(files.profiles.keys(), ElementsAre("VP_TEST_top"));
    const VulkanProfile& top = *files.profiles.find("VP_TEST_top");
    EXPECT_THAT(top.profileRequirements, ElementsAre("VP_TEST_base", "VP_TEST_middle"));
    EXPECT_TRUE(top.doc_capabilities.features.contains("VkPhysicalDeviceFeatures"));
    EXPECT_TRUE(top.doc_capabilities.extensions.contains("VK_KHR_maintenance4"));
    // The database still holds the whole document.
    EXPECT_EQ(files.json_profiles_database.json_files().size(), 1u);
}

// ---------------------------------------------------------------------------
// Merge rules and views

TEST(ProfileModel, UndefinedBlockIgnoredUnlessNamedInAVariantList) {
    Json caps = {{"defined", {{"extensions", {{"VK_KHR_swapchain", 70}}}}},
                 {"other", {{"extensions", {{"VK_KHR_maintenance4", 2}}}}}};
    LogCapture log(base::Level::Error);
    // The inner Json::array is needed: nested braces {{"other", "missing"}} would be read as an
    // object with the key "other". As written, the entry's `capabilities` is a list whose one
    // element is a list, which is what marks a choice of variants.
    auto files = build(real_registry(),
                       {document(caps, {{"VP_TEST_plain", profile_entry({"nowhere", "defined"})},
                                        {"VP_TEST_choice",
                                         profile_entry(Json::array({Json::array({"other", "missing"})}))}})});
    // One message for two undefined names. "nowhere", referenced plainly, contributes nothing and
    // is passed over at this level, while an undefined name inside a variant list is reported.
    EXPECT_THAT(error_lines(log),
                ElementsAre("ERROR: Capabilities block 'missing' named in a variant list of profile "
                            "'VP_TEST_choice' is not defined"));

    const VulkanProfile& plain = *files->profiles.find("VP_TEST_plain");
    EXPECT_THAT(plain.split_capabilities.keys(), ElementsAre("defined"));
    EXPECT_FALSE(plain.multiple_variants);
    // References keep the names as written, defined or not, so this list has two entries while
    // `split_capabilities` has one. The two cannot be walked by a common index; look up each block
    // name and skip it when there is no view.
    ASSERT_EQ(plain.referencedCapabilities.size(), 2u);
    EXPECT_THAT(plain.referencedCapabilities[0].blocks, ElementsAre("nowhere"));

    const VulkanProfile& choice = *files->profiles.find("VP_TEST_choice");
    EXPECT_TRUE(choice.multiple_variants);
    ASSERT_EQ(choice.referencedCapabilities.size(), 1u);
    EXPECT_TRUE(choice.referencedCapabilities[0].variants);
    EXPECT_THAT(choice.referencedCapabilities[0].blocks, ElementsAre("other", "missing"));
    EXPECT_THAT(choice.split_capabilities.keys(), ElementsAre("other"));
}

// Two blocks that set the same members, checked in every view that holds them.
TEST(ProfileModel, LaterBlockWinsListsAccumulateIntegersMeetingRealsBecomeReals) {
    // The members of `limits` each exercise one merge rule when the second block arrives: an
    // integer followed by a real, a real followed by an integer, a list followed by a list, and an
    // integer followed by a string.
    Json first = Json::parse(R"({
        "extensions": {"VK_KHR_maintenance4": 1, "VK_KHR_swapchain": 70},
        "features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true, "samplerAnisotropy": true}},
        "properties": {"VkPhysicalDeviceProperties": {"limits": {
            "maxSamplerAnisotropy": 16, "maxImageDimension2D": 4096.5,
            "framebufferColorSampleCounts": ["VK_SAMPLE_COUNT_1_BIT"], "maxViewports": 16}}},
        "formats": {"VK_FORMAT_R8_UNORM": {"VkFormatProperties": {
            "optimalTilingFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT"]}}},
        "queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT"]}}]
    })");
    Json second = Json::parse(R"({
        "extensions": {"VK_KHR_surface": 25, "VK_KHR_maintenance4": 2},
        "features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": false}},
        "properties": {"VkPhysicalDeviceProperties": {"limits": {
            "maxSamplerAnisotropy": 16.5, "maxImageDimension2D": 8192,
            "framebufferColorSampleCounts": ["VK_SAMPLE_COUNT_4_BIT"], "maxViewports": "sixteen"}}},
        "formats": {"VK_FORMAT_R8_UNORM": {"VkFormatProperties": {
            "optimalTilingFeatures": ["VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT"]}}},
        "queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_COMPUTE_BIT"]}}]
    })");
    LogCapture log(base::Level::Error);
    auto files = build(real_registry(), {document({{"first", first}, {"second", second}},
                                                  {{"VP_TEST_merge", profile_entry({"first", "second"})}})});
    // The kind conflict is reported once, although two views merge it.
    EXPECT_THAT(error_lines(log),
                ElementsAre("ERROR: 'maxViewports' data type conflict during profile capability "
                            "data merge (src is 'string', dst is 'integer')"));
    const VulkanProfile& p = *files->profiles.find("VP_TEST_merge");

    const VulkanProfileCapabilities& doc = p.doc_capabilities;
    EXPECT_EQ(doc.blockName, "DOC");
    // Merging goes member by member, not structure by structure. The later false replaces the
    // earlier true, with no OR between blocks, and `samplerAnisotropy` survives although the
    // second block does not mention it.
    EXPECT_EQ(doc.features.find("VkPhysicalDeviceFeatures")->dump(),
              R"({"robustBufferAccess":false,"samplerAnisotropy":true})");
    const Json& limits = (*doc.properties.find("VkPhysicalDeviceProperties"))["limits"];
    EXPECT_TRUE(limits["maxSamplerAnisotropy"].is_number_float());
    // 16 followed by 16.5 gives 16.5, and 4096.5 followed by 8192 gives 8192.0. The later value
    // wins in both orders, but once either side is real the result stays real, so a generator
    // never sees the kind flip back to integer.
    EXPECT_EQ(limits["maxSamplerAnisotropy"].get<double>(), 16.5);
    EXPECT_TRUE(limits["maxImageDimension2D"].is_number_float());  // the integer came second
    EXPECT_EQ(limits["maxImageDimension2D"].get<double>(), 8192.0);
    EXPECT_EQ(limits["framebufferColorSampleCounts"].dump(),
              R"(["VK_SAMPLE_COUNT_1_BIT","VK_SAMPLE_COUNT_4_BIT"])");
    // A string cannot replace an integer: after the reported conflict the member keeps the value
    // of the earlier block.
    EXPECT_EQ(limits["maxViewports"], 16);
    EXPECT_EQ((*doc.formats.find("VK_FORMAT_R8_UNORM"))["VkFormatProperties"]["optimalTilingFeatures"].size(),
              2u);
    // Queue-family entries are appended and not matched with each other, so two blocks with one
    // entry each give two entries, and each keeps its own flags. Flag lists inside a structure, as
    // in the format above, do concatenate.
    ASSERT_EQ(doc.queueFamiliesProperties.size(), 2u);
    EXPECT_EQ(doc.queueFamiliesProperties[1].dump(),
              R"({"VkQueueFamilyProperties":{"queueFlags":["VK_QUEUE_COMPUTE_BIT"]}})");

    // A later version replaces an earlier one in place; the split by type.
    EXPECT_THAT(doc.extensions.keys(),
                ElementsAre("VK_KHR_maintenance4", "VK_KHR_swapchain", "VK_KHR_surface"));
    EXPECT_EQ(*doc.extensions.find("VK_KHR_maintenance4"), 2u);
    EXPECT_THAT(doc.deviceExtensions.keys(), ElementsAre("VK_KHR_maintenance4", "VK_KHR_swapchain"));
    EXPECT_THAT(doc.instanceExtensions.keys(), ElementsAre("VK_KHR_surface"));

    // Per-block views hold their own block only.
    EXPECT_THAT(p.split_capabilities.keys(), ElementsAre("first", "second"));
    const VulkanProfileCapabilities& own = *p.split_capabilities.find("first");
    EXPECT_EQ(own.blockName, "first");
    // The per-block view still says 1 where the documentation view says 2, since the later block's
    // version has no effect here. The same goes for `robustBufferAccess`, true here and false
    // there.
    EXPECT_EQ(*own.extensions.find("VK_KHR_maintenance4"), 1u);
    EXPECT_EQ((*own.features.find("VkPhysicalDeviceFeatures"))["robustBufferAccess"], true);
    // The guards are the blocks' extensions one after the other, so VK_KHR_maintenance4, which
    // both blocks list, appears twice. Code that wants one guard per extension has to drop the
    // repeats itself.
    EXPECT_THAT(p.extensionRequirements, ElementsAre("VK_KHR_maintenance4", "VK_KHR_swapchain",
                                                     "VK_KHR_surface", "VK_KHR_maintenance4"));
}

TEST(ProfileModel, MergedViewHoldsExtensionsAndFeaturesOnly) {
    VulkanProfilesFiles files(real_registry(), fixture("../../../examples/vp_tavrune_desktop.json"));
    const VulkanProfile& p = *files.profiles.find("VP_TAVRUNE_desktop_baseline_2024");
    const VulkanProfileCapabilities& merged = p.merge_capabilities;
    EXPECT_EQ(merged.blockName, "MERGED");
    EXPECT_THAT(merged.extensions.keys(), ElementsAre("VK_KHR_swapchain", "VK_KHR_push_descriptor"));
    EXPECT_EQ(merged.features.size(), 3u);
    // An empty section here says nothing about the blocks: this view leaves out everything but
    // extensions and features. The documentation view of the same profile holds two property
    // structures, two formats and one queue family, so code that needs those must read that view.
    EXPECT_TRUE(merged.properties.empty());
    EXPECT_TRUE(merged.formats.empty());
    EXPECT_TRUE(merged.queueFamiliesProperties.empty());
    EXPECT_TRUE(merged.videoProfiles.empty());
    EXPECT_TRUE(merged.videoProfilesByName.empty());
    // The same blocks give every section to the documentation view.
    EXPECT_EQ(p.doc_capabilities.properties.size(), 2u);
    EXPECT_EQ(p.doc_capabilities.formats.size(), 2u);
    EXPECT_EQ(p.doc_capabilities.queueFamiliesProperties.size(), 1u);
}

TEST(ProfileModel, StructureListsOfTheProfilesOwnBlocks) {
    // The alias structures are defined by extensions only.
    Json a = Json::parse(R"({
        "extensions": {"VK_KHR_shader_float16_int8": 1},
        "features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true},
                     "VkPhysicalDeviceShaderFloat16Int8Features": {"shaderFloat16": true},
                     "VkPhysicalDeviceFloat16Int8FeaturesKHR": {"shaderInt8": true}},
        "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxViewports": 16}},
                       "VkPhysicalDeviceVulkan12Properties": {"maxUpdateAfterBindDescriptorsInAllPools": 1024}},
        "formats": {"VK_FORMAT_R8_UNORM": {"VkFormatProperties": {"bufferFeatures": []}},
                    "VK_FORMAT_R8G8_UNORM": {"VkFormatProperties3": {"bufferFeatures": []}}},
        "queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueCount": 1}},
                                    {"VkQueueFamilyGlobalPriorityProperties": {"priorityCount": 1}}]
    })");
    // This block names the head structure directly, with the core features nested one level deeper
    // under `features`. The block also lists VK_KHR_get_physical_device_properties2, because the
    // KHR name is defined by that extension and the API version alone would not satisfy the
    // dependency check.
    Json b = Json::parse(R"({
        "extensions": {"VK_KHR_get_physical_device_properties2": 2},
        "features": {"VkPhysicalDeviceFeatures2KHR": {"features": {"robustBufferAccess": true}},
                     "VkPhysicalDeviceShaderFloat16Int8Features": {"shaderInt8": true}}
    })");
    Json base =
        Json::parse(R"({"features": {"VkPhysicalDeviceVulkan13Features": {"dynamicRendering": true}}})");
    LogCapture log(base::Level::Error);
    // The profile asks for API 1.4 because block "a" names VkQueueFamilyGlobalPriorityProperties,
    // core since 1.4, without listing an extension for it. With a lower version the dependency
    // check would report it and the expectation of no errors would fail.
    auto files =
        build(real_registry(),
              {document({{"a", a}, {"b", b}, {"base", base}},
                        {{"VP_TEST_base", profile_entry({"base"}, "1.4.0")},
                         {"VP_TEST_structs", profile_entry({"a", "b"}, "1.4.0", {"VP_TEST_base"})}})});
    EXPECT_THAT(error_lines(log), IsEmpty());
    const VulkanProfileStructs& s = files->profiles.find("VP_TEST_structs")->structs;
    // Alias names are distinct structures; the required profile's blocks
    // do not count.
    EXPECT_THAT(names(s.feature),
                ElementsAre("VkPhysicalDeviceFeatures2KHR", "VkPhysicalDeviceShaderFloat16Int8Features",
                            "VkPhysicalDeviceFloat16Int8FeaturesKHR"));
    // The plain VkPhysicalDeviceProperties is not chained under its own name; the head
    // VkPhysicalDeviceProperties2KHR takes its place. In the feature list above,
    // VkPhysicalDeviceFeatures and VkPhysicalDeviceFeatures2KHR likewise share one entry, and the
    // structure that both blocks name is listed once.
    EXPECT_THAT(names(s.property),
                ElementsAre("VkPhysicalDeviceProperties2KHR", "VkPhysicalDeviceVulkan12Properties"));
    // Two structure names in the block give three entries: VkFormatProperties3KHR is listed
    // although neither format names it. Structures from different formats are collected into one
    // list for the whole profile.
    EXPECT_THAT(names(s.format),
                ElementsAre("VkFormatProperties2KHR", "VkFormatProperties3KHR", "VkFormatProperties3"));
    EXPECT_THAT(names(s.queueFamily),
                ElementsAre("VkQueueFamilyProperties2KHR", "VkQueueFamilyGlobalPriorityProperties"));
    EXPECT_TRUE(s.videoProfileInfo.empty());
}

TEST(ProfileModel, HeadStructuresFallBackWhenTheRegistryLacksTheirKhrNames) {
    LogCapture log(base::Level::Error);
    // The block names just the core VkPhysicalDeviceFeatures, so the head of the list has to be
    // derived. Against the real registry that gives VkPhysicalDeviceFeatures2KHR; this registry
    // lacks the KHR name, so the core name VkPhysicalDeviceFeatures2 is used, and no error is
    // logged.
    auto files = build(
        own_registry(),
        {document({{"b", {{"features", {{"VkPhysicalDeviceFeatures", {{"robustBufferAccess", true}}}}}}}},
                  {{"VP_TEST_old", profile_entry({"b"}, "1.1.0")}})});
    EXPECT_THAT(error_lines(log), IsEmpty());
    EXPECT_THAT(names(files->profiles.find("VP_TEST_old")->structs.feature),
                ElementsAre("VkPhysicalDeviceFeatures2"));
}

// ---------------------------------------------------------------------------
// Video profiles

Json h264_profile(const char* depth) {
    // The display name is put together from these values: the operation gives "H.264 Decode", the
    // subsampling "4:2:0", the depth "8-bit" and the profile "Main". Two calls with the same depth
    // therefore land under one name and are merged, and another depth opens a second entry.
    return Json{{"VkVideoProfileInfoKHR",
                 {{"videoCodecOperation", "VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR"},
                  {"chromaSubsampling", {"VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR"}},
                  {"lumaBitDepth", {depth}},
                  {"chromaBitDepth", {depth}}}},
                {"VkVideoDecodeH264ProfileInfoKHR", {{"stdProfileIdc", "STD_VIDEO_H264_PROFILE_IDC_MAIN"}}}};
}

Json video_format(const char* format, const char* usage) {
    return Json{{"VkVideoFormatPropertiesKHR", {{"format", format}, {"imageUsageFlags", {usage}}}}};
}

TEST(ProfileModel, VideoProfilesMergeByDisplayName) {
    const char* k8 = "VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR";
    Json first = {
        {"profile", h264_profile(k8)},
        {"capabilities", {{"VkVideoCapabilitiesKHR", {{"maxDpbSlots", 17}}}}},
        {"formats",
         {video_format("VK_FORMAT_G8_B8R8_2PLANE_420_UNORM", "VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR")}}};
    // Same profile object as `first`, with another capability structure and the same format under
    // another usage. The merge should unite the capabilities and append the format.
    Json again = {
        {"profile", h264_profile(k8)},
        {"capabilities",
         {{"VkVideoDecodeH264CapabilitiesKHR", {{"maxLevelIdc", "STD_VIDEO_H264_LEVEL_IDC_5_1"}}}}},
        {"formats",
         {video_format("VK_FORMAT_G8_B8R8_2PLANE_420_UNORM", "VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR")}}};
    // Same display name: H.265 capabilities do not belong to an H.264 profile.
    Json wrong = {
        {"profile", h264_profile(k8)},
        {"capabilities",
         {{"VkVideoDecodeH265CapabilitiesKHR", {{"maxLevelIdc", "STD_VIDEO_H265_LEVEL_IDC_5_1"}}}}}};
    Json ten = {{"profile", h264_profile("VK_VIDEO_COMPONENT_BIT_DEPTH_10_BIT_KHR")}};
    // The H.265 extension is listed on purpose, although no H.265 profile is present. It satisfies
    // the dependency check for the H.265 capability structure, so the one error left to report is
    // the mismatch of codecs.
    Json block = {{"extensions",
                   {{"VK_KHR_video_queue", 8},
                    {"VK_KHR_video_decode_queue", 8},
                    {"VK_KHR_video_decode_h264", 9},
                    {"VK_KHR_video_decode_h265", 8}}},
                  {"videoProfiles", {first, again, wrong, ten}}};
    LogCapture log(base::Level::Error);
    auto files =
        build(real_registry(), {document({{"video", block}}, {{"VP_TEST_video", profile_entry({"video"})}})});
    // The lookup takes the whole video profile entry, not its `profile` member, which is why a
    // merged `json` in the same layout can be handed to it too.
    const std::string name = real_registry().getVideoProfileNameFromVideoProfile(first);
    const std::string name10 = real_registry().getVideoProfileNameFromVideoProfile(ten);
    EXPECT_EQ(name, "H.264 Decode (4:2:0 8-bit) Main");
    EXPECT_THAT(
        error_lines(log),
        ElementsAre(
            "ERROR: Unexpected video capability structure 'VkVideoDecodeH265CapabilitiesKHR' in video "
            "profile '" +
            name + "' in profile 'VP_TEST_video'."));

    const VulkanProfile& p = *files->profiles.find("VP_TEST_video");
    const VulkanProfileCapabilities& view = *p.split_capabilities.find("video");
    ASSERT_THAT(view.videoProfilesByName.keys(), ElementsAre(name, name10));
    ASSERT_EQ(view.videoProfiles.size(), 2u);
    const VulkanProfileVideoProfile& merged = *view.videoProfiles[0];
    // The vector and the map share one object. That is why the view can be moved but not copied: a
    // copied vector would keep pointing into the map of the original.
    EXPECT_EQ(&merged, view.videoProfilesByName.find(name));
    EXPECT_EQ(merged.codec, real_registry().videoCodecs.find("H.264 Decode"));
    EXPECT_EQ(merged.profile(), first["profile"]);
    EXPECT_THAT(merged.capabilities().dump(), HasSubstr("\"maxDpbSlots\":17"));
    EXPECT_THAT(merged.capabilities().dump(), HasSubstr("VkVideoDecodeH264CapabilitiesKHR"));
    // Both entries name the same format and differ in usage only, yet they stay two: formats are
    // appended and not merged by name.
    EXPECT_EQ(merged.formats().size(), 2u);
    EXPECT_EQ(p.doc_capabilities.videoProfiles.size(), 2u);

    EXPECT_THAT(names(*p.structs.videoProfileInfo.find(name)),
                ElementsAre("VkVideoProfileInfoKHR", "VkVideoDecodeH264ProfileInfoKHR"));
    // The H.265 structure was reported but is still listed. An error in the log does not take a
    // structure out of the lists that the library generator chains.
    EXPECT_THAT(names(*p.structs.videoCapability.find(name)),
                ElementsAre("VkVideoCapabilitiesKHR", "VkVideoDecodeH264CapabilitiesKHR",
                            "VkVideoDecodeH265CapabilitiesKHR"));
    EXPECT_THAT(names(*p.structs.videoFormat.find(name)), ElementsAre("VkVideoFormatPropertiesKHR"));
    // The 10-bit profile gave neither capabilities nor formats. Its name is present in the map all
    // the same, with an empty list, so the pointer from `find` can be dereferenced.
    EXPECT_THAT(names(*p.structs.videoCapability.find(name10)), IsEmpty());
}

// ---------------------------------------------------------------------------
// Compile-time requirements and structure checks

struct DependencyCase {
    const char* title;
    // A function and not a reference, so building the table loads no registry; each one is loaded
    // when a case first calls it.
    const VulkanRegistry& (*registry)();
    const char* structure;
    const char* api;
    std::vector<std::string> extensions;
    const char* expected;  // the message with {B} for the block name; empty: none
};

TEST(ProfileModel, StructuresTheProfileCannotUseAreReportedPerView) {
    // A structure is accepted when the profile's API version reaches the one that defines it or
    // when the block lists a defining extension. VkPhysicalDeviceBothFeatures shows that one of
    // the two is enough: at API 1.0 it is reported with no extension and accepted with
    // VK_KHR_both. A structure that nothing defines gets a message of its own, whatever the
    // version.
    const std::vector<DependencyCase> cases = {
        {"core 1.2 structure in a 1.1 profile",
         real_registry,
         "VkPhysicalDeviceVulkan12Features",
         "1.1.0",
         {},
         "Unexpected required struct 'VkPhysicalDeviceVulkan12Features' in profile 'VP_TEST_dep', this "
         "struct requires "
         "API version '1.2' which is not required in the capabilities block '{B}'.\n"},
        {"core 1.2 structure in a 1.2 profile",
         real_registry,
         "VkPhysicalDeviceVulkan12Features",
         "1.2.0",
         {},
         ""},
        {"extension structure without its extension",
         real_registry,
         "VkPhysicalDeviceMeshShaderFeaturesEXT",
         "1.3.0",
         {},
         "Unexpected required struct 'VkPhysicalDeviceMeshShaderFeaturesEXT' in profile 'VP_TEST_dep', this "
         "struct "
         "requires an extension 'VK_EXT_mesh_shader' which is not required in the capabilities block "
         "'{B}'.\n"},
        {"extension structure with its extension",
         real_registry,
         "VkPhysicalDeviceMeshShaderFeaturesEXT",
         "1.3.0",
         {"VK_EXT_mesh_shader"},
         ""},
        {"structure of a version and an extension",
         own_registry,
         "VkPhysicalDeviceBothFeatures",
         "1.0.0",
         {},
         "Unexpected required struct 'VkPhysicalDeviceBothFeatures' in profile 'VP_TEST_dep', this struct "
         "requires API "
         "version '1.1' or an extension 'VK_KHR_both' which are not required in the capabilities block "
         "'{B}'.\n"},
        {"the same with the extension",
         own_registry,
         "VkPhysicalDeviceBothFeatures",
         "1.0.0",
         {"VK_KHR_both"},
         ""},
        {"structure defined by nothing",
         own_registry,
         "VkPhysicalDeviceOrphanFeatures",
         "1.1.0",
         {},
         "Unexpected required struct 'VkPhysicalDeviceOrphanFeatures' in capabilities block '{B}' of profile "
         "'VP_TEST_dep'.\n"},
    };
    for (const DependencyCase& c : cases) {
        SCOPED_TRACE(c.title);
        // "x" is not a member of the real structures. The cases that expect an empty log show that
        // this check looks at the structure name only and not at the member names inside.
        Json block = {{"features", {{c.structure, {{"x", true}}}}}};
        // Indexing creates the `extensions` object with the first name, so a case without
        // extensions gets a block that has no such section at all.
        for (const std::string& e : c.extensions) block["extensions"][e] = 1;
        LogCapture log(base::Level::Error);
        auto files = build(c.registry(),
                           {document({{"blk", block}}, {{"VP_TEST_dep", profile_entry({"blk"}, c.api)}})});
        ASSERT_TRUE(files->profiles.contains("VP_TEST_dep"));
        std::string expected = c.expected;
        if (expected.empty()) {
            EXPECT_EQ(log.text(), "");
        } else {
            // The merged view first, then the block's own view.
            std::string merged = base::replace_all(expected, "{B}", "MERGE");
            std::string own = base::replace_all(expected, "{B}", "blk");
            // Each expected message already ends in a line break and logging adds one more, which
            // leaves an empty line after each message. The whole text is compared here, so both
            // the break and the order of the two views count.
            EXPECT_EQ(log.text(), "ERROR: " + merged + "\nERROR: " + own + "\n");
        }
    }
}

TEST(ProfileModel, UnknownVersionsExtensionsAndStructuresAreReported) {
    Json block = {{"extensions", {{"VK_KHR_nonexistent", 1}, {"VK_KHR_swapchain", 70}}},
                  {"properties", {{"VkPhysicalDeviceNonexistentProperties", {{"x", 1}}}}}};
    // Captures from Warning upwards, unlike the neighbouring tests, because the last check looks
    // for a warning. `error_lines` filters it out of the comparison below.
    LogCapture log(base::Level::Warning);
    auto files = build(real_registry(),
                       {document({{"blk", block}}, {{"VP_TEST_odd", profile_entry({"blk"}, "9.9.1")}})});
    EXPECT_THAT(
        error_lines(log),
        ElementsAre("ERROR: Structure 'VkPhysicalDeviceNonexistentProperties' does not exist",
                    "ERROR: No version '9.9.1' found in registry required by profile 'VP_TEST_odd'",
                    "ERROR: Struct 'VkPhysicalDeviceNonexistentProperties' in profile 'VP_TEST_odd' does not "
                    "exist in the registry"));
    const VulkanProfile& p = *files->profiles.find("VP_TEST_odd");
    // Guards are made only from what the registry knows: 9.9 gives no version macro and
    // VK_KHR_nonexistent no extension guard. The per-block view below still lists that extension,
    // so guards and view can differ.
    EXPECT_THAT(p.versionRequirements, IsEmpty());
    EXPECT_THAT(p.extensionRequirements, ElementsAre("VK_KHR_swapchain"));
    // An extension the registry does not know stays a requirement (checked
    // by name as a device extension), with a warning.
    EXPECT_THAT(p.split_capabilities.find("blk")->extensions.keys(),
                ElementsAre("VK_KHR_nonexistent", "VK_KHR_swapchain"));
    EXPECT_THAT(p.split_capabilities.find("blk")->deviceExtensions.keys(),
                ElementsAre("VK_KHR_nonexistent", "VK_KHR_swapchain"));
    EXPECT_TRUE(
        log.has("WARNING: Extension \"VK_KHR_nonexistent\" is not in the registry: profile 'VP_TEST_odd' is "
                "supported only where the device offers an extension of that name"));
}

// ---------------------------------------------------------------------------
// The example profiles and loading from a path

TEST(ProfileModel, ExampleProfilesParse) {
    LogCapture log(base::Level::Error);
    VulkanProfilesFiles files(real_registry(), std::string(CAPLUME_SOURCE_DIR) + "/examples");
    EXPECT_EQ(files.json_profiles_database.json_files().size(), 2u);
    ASSERT_EQ(files.profiles.size(), 4u);
    EXPECT_THAT(error_lines(log), ::testing::IsEmpty()) << log.text();

    const VulkanProfile& advanced = *files.profiles.find("VP_TAVRUNE_desktop_advanced_2025");
    EXPECT_THAT(advanced.profileRequirements, ElementsAre("VP_TAVRUNE_desktop_baseline_2024"));
    EXPECT_TRUE(advanced.multiple_variants);
    // Each block of the choice gets a view of its own. The required baseline profile's blocks get
    // none here, since views are made only for blocks that this profile references itself.
    EXPECT_THAT(advanced.split_capabilities.keys(), ElementsAre("raytracing_khr", "raytracing_query"));
    // Every variant reaches the merged view.
    EXPECT_TRUE(advanced.merge_capabilities.extensions.contains("VK_KHR_ray_tracing_pipeline"));
    EXPECT_TRUE(advanced.merge_capabilities.extensions.contains("VK_KHR_ray_query"));

    const VulkanProfile& video = *files.profiles.find("VP_TAVRUNE_mobile_video_2025");
    EXPECT_THAT(video.profileRequirements, ElementsAre("VP_TAVRUNE_mobile_2024"));
    EXPECT_EQ(video.doc_capabilities.videoProfiles.size(), 1u);
    EXPECT_EQ(video.doc_capabilities.properties.size(), 1u);  // from the required mobile profile
    EXPECT_EQ(video.structs.videoFormat.size(), 1u);
}

TEST(ProfileModel, LoadingFromADirectoryTakesJsonProfileFilesOnly) {
    // Info level is needed to see the "Loading profile file" line. Comparing the complete list of
    // lines also proves that the files left out produce no message of their own.
    LogCapture log(base::Level::Info);
    VulkanProfilesFiles files(real_registry(), fixture("load_dir"));
    // The broken file is skipped silently; the object without capabilities
    // and the .txt file are not profile files.
    EXPECT_THAT(files.profiles.keys(), ElementsAre("VP_TEST_loaded"));
    EXPECT_EQ(files.json_profiles_database.json_files().size(), 1u);
    EXPECT_THAT(log.lines(),
                ElementsAre("INFO: Loading profile file: '" + fixture("load_dir") + "/profiles.json'"));

    // A file named directly is read whatever its name.
    VulkanProfilesFiles single(real_registry(), fixture("load_dir/profiles.json.txt"));
    EXPECT_THAT(single.profiles.keys(), ElementsAre("VP_TEST_in_txt"));

    // A path that does not exist is the one failure in this test that throws. Unreadable content
    // inside an existing directory is skipped, so a mistyped path does not pass for an empty set
    // of profiles.
    EXPECT_THROW(VulkanProfilesFiles(real_registry(), fixture("no_such_dir")), base::Error);
}

TEST(ProfileModel, DocumentsLoadedByTheCallerBuildTheSameModel) {
    LogCapture log;
    VulkanProfilesFiles from_path(real_registry(), fixture("chain.json"));
    Json chain = base::parse_json(testing::read_text(fixture("chain.json")));
    // Documents that are not profile files are left out, as in a directory.
    VulkanProfilesFiles from_docs(
        real_registry(), std::vector<Json>{Json::array({1, 2}), Json{{"profiles", Json::object()}}, chain});
    EXPECT_EQ(from_docs.profiles.keys(), from_path.profiles.keys());
    // The list and the object without `capabilities` are dropped before they reach the database,
    // so they neither count as documents nor take part in resolving requirements.
    EXPECT_EQ(from_docs.json_profiles_database.json_files().size(), 1u);
    for (const auto& p : from_path.profiles) {
        const VulkanProfile& q = *from_docs.profiles.find(p.key);
        EXPECT_EQ(q.profileRequirements, p.value.profileRequirements) << p.key;
        EXPECT_EQ(q.split_capabilities.keys(), p.value.split_capabilities.keys()) << p.key;
    }
    // The filter works on documents handed over directly just as it does on a path: one profile is
    // registered, although the document defines the two it requires as well.
    VulkanProfilesFiles filtered(real_registry(), std::vector<Json>{chain}, NameList{"VP_TEST_top"});
    EXPECT_THAT(filtered.profiles.keys(), ElementsAre("VP_TEST_top"));
}

// ---------------------------------------------------------------------------
// Bad input: logged, survived, never looping

// Any integer is a version, beyond 64 bits too; it is kept as written.
TEST(ProfileModel, VersionIsAnyInteger) {
    // The second value is the largest unsigned 64-bit integer, 2^64 - 1, and the last two are 2^70
    // and its negative. They fit no built-in integer type that the parser could store them in, so
    // the model has to carry the digits as text.
    for (const std::string number :
         {"0", "18446744073709551615", "1180591620717411303424", "-1180591620717411303424"}) {
        SCOPED_TRACE(number);
        LogCapture log(base::Level::Error);
        // The number is spliced into raw text because `profile_entry()` goes through a Json value,
        // which would turn an integer of this size into a real before the model saw it.
        auto files = build(real_registry(), {R"({"capabilities": {"blk": {}}, "profiles": {"VP_TEST_v":
            {"version": )" + number + R"(, "api-version": "1.3.0", "label": "L", "description": "D",
             "capabilities": ["blk"]}}})"});
        EXPECT_THAT(error_lines(log), IsEmpty());
        ASSERT_THAT(files->profiles.keys(), ElementsAre("VP_TEST_v"));
        EXPECT_EQ(files->profiles.find("VP_TEST_v")->version, number);
    }
}

TEST(ProfileModel, EntriesThatCannotBeModelledAreLeftOut) {
    struct Case {
        const char* member;
        Json value;  // null: the member is removed
        const char* expected;
    };
    // The kind counts and not the value: 2.0 is refused as a version although it is a whole
    // number, and "2" is refused although it spells one. The kinds are worded as integer, real,
    // string and list.
    const std::vector<Case> cases = {
        {"label", nullptr, "Profile 'VP_TEST_bad' lacks the required member 'label'"},
        {"description", nullptr, "Profile 'VP_TEST_bad' lacks the required member 'description'"},
        {"version", nullptr, "Profile 'VP_TEST_bad' lacks the required member 'version'"},
        {"api-version", nullptr, "Profile 'VP_TEST_bad' lacks the required member 'api-version'"},
        {"capabilities", nullptr, "Profile 'VP_TEST_bad' lacks the required member 'capabilities'"},
        {"label", 7, "Profile 'VP_TEST_bad' has a 'label' member that is integer, expected a string"},
        {"version", "2", "Profile 'VP_TEST_bad' has a 'version' member that is string, expected an integer"},
        {"version", 2.0, "Profile 'VP_TEST_bad' has a 'version' member that is real, expected an integer"},
        {"api-version", Json::array({1, 3}),
         "Profile 'VP_TEST_bad' has a 'api-version' member that is list, expected a string"},
        {"capabilities", "blk",
         "Profile 'VP_TEST_bad' has a 'capabilities' member that is string, expected a list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Json entry = profile_entry({"blk"});
        // Null serves as the sign for removal, so this table does not cover a member that is
        // present with the value null. The sweep over the example documents further down tries
        // that.
        if (c.value.is_null())
            entry.erase(c.member);
        else
            entry[c.member] = c.value;
        LogCapture log(base::Level::Error);
        auto files = build(real_registry(),
                           {document({{"blk", Json::object()}},
                                     {{"VP_TEST_bad", entry}, {"VP_TEST_good", profile_entry({"blk"})}})});
        // The bad entry stands before the good one, so the second expectation shows that its
        // exception is caught per profile and does not end the loop over the document.
        EXPECT_THAT(error_lines(log),
                    ElementsAre("ERROR: " + std::string(c.expected) + "; the profile is left out"));
        EXPECT_THAT(files->profiles.keys(), ElementsAre("VP_TEST_good"));
    }
}

TEST(ProfileModel, MalformedValuesAreReportedAndSkipped) {
    struct Case {
        const char* title;
        Json block;
        std::vector<std::string> errors;
    };
    // In the merge messages `src` is the value being merged in and `dst` what the view holds: a
    // list given for `features` is a list meeting an object. A video profile whose `profile` is
    // not an object still gets a display name, "General", which the later messages use.
    const std::vector<Case> cases = {
        {"a block that is not an object",
         Json::array({1}),
         {"ERROR: Capabilities block 'blk' of profile 'VP_TEST_odd' is list, expected an object"}},
        {"a section of the wrong kind",
         {{"features", Json::array()}, {"queueFamiliesProperties", Json::object()}},
         {"ERROR: Data type confict during profile capability data merge (src is 'list', dst is 'object')",
          "ERROR: Data type confict during profile capability data merge (src is 'object', dst is 'list')"}},
        {"a structure that is not an object",
         {{"properties", {{"VkPhysicalDeviceProperties", 3}}}},
         {"ERROR: Structure 'VkPhysicalDeviceProperties' in the 'properties' of capabilities block 'blk' of "
          "profile "
          "'VP_TEST_odd' is integer, expected an object"}},
        {"an object meeting a boolean",
         {{"features", {{"VkPhysicalDeviceFeatures", {{"robustBufferAccess", true}}}}},
          {"formats", {{"VK_FORMAT_R8_UNORM", "fast"}}}},
         {"ERROR: Format 'VK_FORMAT_R8_UNORM' in the 'formats' of capabilities block 'blk' of profile "
          "'VP_TEST_odd' "
          "is string, expected an object"}},
        {"an extension version that is not an integer",
         {{"extensions", {{"VK_KHR_swapchain", "70"}}}},
         {"ERROR: Specification version of extension 'VK_KHR_swapchain' in the 'extensions' of capabilities "
          "block "
          "'blk' of profile 'VP_TEST_odd' is \"70\", expected an unsigned 32-bit integer"}},
        {"a video profile with an unknown codec operation",
         {{"extensions", {{"VK_KHR_video_queue", 8}}},
          {"videoProfiles",
           {{{"profile",
              {{"VkVideoProfileInfoKHR", {{"videoCodecOperation", "VK_VIDEO_CODEC_OPERATION_BOGUS"}}}}}}}}},
         {"ERROR: Unrecognized videoCodecOperation in video profile:"}},
        {"video profile entries of the wrong kind",
         {{"videoProfiles", {5, {{"profile", 1}, {"formats", {2}}}}}},
         {"ERROR: A video profile in the 'videoProfiles' of capabilities block 'blk' of profile "
          "'VP_TEST_odd' is "
          "integer, expected an object",
          "ERROR: The profile of video profile 'General' in the 'videoProfiles' of capabilities block 'blk' "
          "of profile "
          "'VP_TEST_odd' is integer, expected an object",
          "ERROR: A format of video profile 'General' in the 'videoProfiles' of capabilities block 'blk' of "
          "profile "
          "'VP_TEST_odd' is integer, expected an object"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        LogCapture log(base::Level::Error);
        auto files =
            build(real_registry(), {document({{"blk", c.block}}, {{"VP_TEST_odd", profile_entry({"blk"})}})});
        std::vector<std::string> errors = error_lines(log);
        // Keeps at most one error more than expected. With one expected and five logged, two are
        // compared: enough to fail the test, while the printed difference stays short. The full
        // log is added through the message.
        errors.resize(std::min(errors.size(), c.errors.size() + 1));
        EXPECT_EQ(errors, c.errors) << log.text();
        // Problems inside a block cost the value concerned, not the profile. Only an entry that
        // cannot be modelled at all is left out.
        EXPECT_TRUE(files->profiles.contains("VP_TEST_odd"));
    }

    // The object meeting a boolean, with the boolean first.
    Json first = {{"features", {{"VkPhysicalDeviceFeatures", {{"robustBufferAccess", true}}}}}};
    // The second block puts an object where the first put a boolean. As the later one it would
    // normally win, but the kinds do not fit together, so the earlier true is kept and one error
    // is logged.
    Json second = {{"features", {{"VkPhysicalDeviceFeatures", {{"robustBufferAccess", {{"x", 1}}}}}}}};
    LogCapture log(base::Level::Error);
    auto files =
        build(real_registry(),
              {document({{"a", first}, {"b", second}}, {{"VP_TEST_odd", profile_entry({"a", "b"})}})});
    EXPECT_THAT(error_lines(log),
                ElementsAre("ERROR: Data type confict during profile capability data merge (src is "
                            "'object', dst is 'boolean')"));
    EXPECT_EQ((*files->profiles.find("VP_TEST_odd")
                    ->doc_capabilities.features.find("VkPhysicalDeviceFeatures"))["robustBufferAccess"],
              true);
}

TEST(ProfileModel, CyclesAndMissingRequiredProfilesAreReported) {
    Json caps = {{"blk", {{"extensions", {{"VK_KHR_swapchain", 70}}}}}};
    LogCapture log(base::Level::Error);
    // Each profile reports the cycle from its own point of view, so one ring of two profiles gives
    // two messages, each path starting and ending with the profile being modelled.
    auto files =
        build(real_registry(),
              {document(caps, {{"VP_TEST_a", profile_entry({"blk"}, "1.3.0", {"VP_TEST_b"})},
                               {"VP_TEST_b", profile_entry({"blk"}, "1.3.0", {"VP_TEST_a"})},
                               {"VP_TEST_self", profile_entry({"blk"}, "1.3.0", {"VP_TEST_self"})},
                               {"VP_TEST_orphan", profile_entry({"blk"}, "1.3.0", {"VP_TEST_nowhere"})}})});
    EXPECT_THAT(
        error_lines(log),
        ElementsAre("ERROR: Profile 'VP_TEST_a' requires itself through its required profiles: VP_TEST_a -> "
                    "VP_TEST_b -> VP_TEST_a",
                    "ERROR: Profile 'VP_TEST_b' requires itself through its required profiles: VP_TEST_b -> "
                    "VP_TEST_a -> VP_TEST_b",
                    "ERROR: Profile 'VP_TEST_self' requires itself through its required profiles: "
                    "VP_TEST_self -> VP_TEST_self",
                    "ERROR: Profile 'VP_TEST_orphan' requires profile 'VP_TEST_nowhere', which no loaded "
                    "profile file defines"));
    // The walk stops where it meets a profile already on its path. From a it reaches b, and going
    // back to a adds nothing, so b is the sole requirement; a profile that requires itself ends up
    // with none.
    EXPECT_THAT(files->profiles.find("VP_TEST_a")->profileRequirements, ElementsAre("VP_TEST_b"));
    EXPECT_THAT(files->profiles.find("VP_TEST_self")->profileRequirements, IsEmpty());
    // An undefined profile, unlike the closing step of a cycle, stays in the list. It contributes
    // no blocks, and the profile's own block is merged as usual.
    EXPECT_THAT(files->profiles.find("VP_TEST_orphan")->profileRequirements, ElementsAre("VP_TEST_nowhere"));
    EXPECT_EQ(files->profiles.find("VP_TEST_orphan")->doc_capabilities.extensions.size(), 1u);
}

TEST(ProfileModel, ExponentialRequirementGraphsAreCutShort) {
    // Each level requires the previous one twice: 2^40 walk steps unbounded.
    Json profiles = Json::object();
    profiles["P0"] = profile_entry(Json::array());
    for (int i = 1; i <= 40; ++i) {
        std::string prev = "P" + std::to_string(i - 1);
        profiles["P" + std::to_string(i)] = profile_entry(Json::array(), "1.3.0", {prev, prev});
    }
    LogCapture log(base::Level::Error);
    // The filter keeps this to a single walk, starting from P40. Without it each of the 41
    // profiles would be modelled and the higher ones would run into the limit as well.
    auto files = build(real_registry(), {document(Json::object(), profiles)}, NameList{"P40"});
    ASSERT_TRUE(files->profiles.contains("P40"));
    // The profiles reached before the cut, each named once, each after the
    // one it requires.
    NameList reached;
    // A complete walk of Pn lists 2^(n+1) - 1 names, because each level doubles the previous one
    // and adds itself: 1 for P0, 3 for P1, 2047 for P10 and 8191 for P12. The limit of 4096 cuts
    // the walk before P11 is listed, and dropping the repeats leaves P0 to P10.
    for (int i = 0; i <= 10; ++i) reached.push_back("P" + std::to_string(i));
    EXPECT_EQ(files->profiles.find("P40")->profileRequirements, reached);
    EXPECT_THAT(log.text(), HasSubstr("ERROR: Profile 'P40' requires more than 4096 profiles"));
}

// Every value of the example documents, replaced in turn by a value of each
// other kind: the model reports and survives, and what it keeps has the shape
// its consumers rely on.
void replace_everywhere(Json& node, const std::function<void()>& check) {
    // Covers null, integer, real, string, boolean, list and object. The last two go one level
    // deeper, so code that accepts the outer container also meets a wrong kind inside it.
    static const std::vector<Json> kinds = {nullptr,
                                            7,
                                            -1,
                                            2.5,
                                            "text",
                                            true,
                                            Json::array({1}),
                                            Json::object(),
                                            Json::array({Json::array()}),
                                            Json::object({{"k", 1}})};
    // Scalars have no children, which ends the recursion. The root itself is never replaced, so
    // the document stays an object throughout.
    if (!node.is_object() && !node.is_array()) return;
    auto visit = [&](Json& child) {
        Json saved = child;
        for (const Json& k : kinds) {
            // Both tests are needed, because numbers of different types compare equal: a saved 7.0
            // equals 7 but is another kind, and that replacement must still run.
            if (k.type() == saved.type() && k == saved) continue;
            child = k;
            check();
        }
        // The value is put back before the descent. Otherwise the recursion would walk the last
        // replacement and not the original, and more than one value would be wrong at a time.
        child = std::move(saved);
        replace_everywhere(child, check);
    };
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it) visit(it.value());
    } else {
        for (Json& child : node) visit(child);
    }
}

TEST(ProfileModel, EveryValueOfTheWrongKindIsSurvived) {
    for (const char* example : {"vp_tavrune_desktop.json", "vp_tavrune_mobile.json"}) {
        SCOPED_TRACE(example);
        Json doc =
            base::parse_json(base::read_file(std::string(CAPLUME_SOURCE_DIR) + "/examples/" + example));
        Json mutated = doc;
        size_t runs = 0;
        // The errors are expected here in great numbers and are not checked, so the capture is set
        // above their level.
        LogCapture quiet(base::Level::Critical);
        replace_everywhere(mutated, [&] {
            ++runs;
            auto files = std::make_unique<VulkanProfilesFiles>();
            // Adds a copy, so the model keeps its own snapshot while the sweep goes on changing
            // `mutated`.
            files->json_profiles_database.add(mutated);
            const Json& d = files->json_profiles_database.json_files().front();
            const Json& profiles = d.contains("profiles") ? d["profiles"] : Json();
            const Json& caps = d.contains("capabilities") ? d["capabilities"] : Json();
            // Calls `parseProfiles` directly, because the constructors ignore a document whose two
            // sections have the wrong shape and such replacements would never reach the model. A
            // failed assertion leaves just this lambda, and the sweep goes on with the next value.
            ASSERT_NO_THROW(files->parseProfiles(real_registry(), profiles, caps));
            for (const auto& p : files->profiles) {
                for (const VulkanProfileCapabilities* view :
                     {&p.value.doc_capabilities, &p.value.merge_capabilities}) {
                    for (const auto& s : view->features) ASSERT_TRUE(s.value.is_object());
                    for (const auto& s : view->properties) ASSERT_TRUE(s.value.is_object());
                    for (const auto& f : view->formats) {
                        ASSERT_TRUE(f.value.is_object());
                        // Formats nest one level deeper than features and properties, so both the
                        // format and each structure inside it must be objects. Generators index
                        // into them without asking for the kind.
                        for (const Json& s : f.value) ASSERT_TRUE(s.is_object());
                    }
                    for (const Json& q : view->queueFamiliesProperties) ASSERT_TRUE(q.is_object());
                    ASSERT_EQ(view->videoProfiles.size(), view->videoProfilesByName.size());
                    for (const VulkanProfileVideoProfile* vp : view->videoProfiles) {
                        ASSERT_EQ(vp, view->videoProfilesByName.find(vp->name));
                        // Even a video profile with a damaged `profile` must have a codec, and its
                        // three sections must exist with the right kind, empty if need be, since
                        // the accessors look them up without a check.
                        ASSERT_TRUE(vp->codec != nullptr);
                        ASSERT_TRUE(vp->profile().is_object() && vp->capabilities().is_object() &&
                                    vp->formats().is_array());
                    }
                }
            }
        });
        // Guards against a sweep that does nothing: if the example held few values or the
        // recursion stopped early, the assertions inside the lambda would hardly run and the test
        // would pass without having shown anything.
        EXPECT_GT(runs, 500u);
    }
}

}  // namespace
}  // namespace caplume::gen
