// The parts of min-api-version that need no network: schema file names,
// choosing local schemas, the walk down the schemas, and minimum core
// versions over a small registry (versions in both spellings, extension
// chains, alternatives, a cycle, a version the registry lacks) and without
// any registry.
#include "profiles/min_api_version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/log_capture.h"
#include "base/temp_dir.h"
#include "model/object_builder.h"

namespace caplume::profiles {
namespace {

using model::VK_VERSION;
using ::testing::HasSubstr;

// Table of names for parse_schema_filename. A schema version may have one, two or three numbers,
// the header version is the number after the last dash, and a row with an empty version expects
// the name to be refused.
TEST(MinApiVersion, SchemaFileNames) {
    struct Case {
        const char* name;
        std::vector<long> version;  // empty: not a schema file name
        long header;
    };
    const Case cases[] = {
        {"profiles-0.8.2-303.json", {0, 8, 2}, 303},
        {"profiles-0.8-250.json", {0, 8}, 250},
        {"profiles-1-7.json", {1}, 7},
        {"profiles-0.8-latest.json", {}, 0},
        {"profiles-/../x.json", {}, 0},
        {"profiles-0..8-303.json", {}, 0},
        {"profiles--303.json", {}, 0},
        {"profiles-0.8.2-303.json.tmp", {}, 0},
        {"profiles-0.8.2-1234567890.json", {}, 0},  // more digits than a header version has
        {"profiles-0.8.2-+3.json", {}, 0},
        {"profiles-0.8.2-303.JSON", {}, 0},
        {"schema-0.8.2-303.json", {}, 0},
    };
    for (const auto& c : cases) {
        auto parsed = parse_schema_filename(c.name);
        // An empty version vector marks a refused name. The loop moves on here because `parsed` is
        // then empty and must not be dereferenced below.
        if (c.version.empty()) {
            EXPECT_FALSE(parsed) << c.name;
            continue;
        }
        // ASSERT ends the test at once, since the two lines below dereference `parsed`, which
        // would be undefined on an empty optional.
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(parsed->schema_version, c.version) << c.name;
        EXPECT_EQ(parsed->header_version, c.header) << c.name;
    }
}

// Checks the choice among files in a given directory: one schema for each header version, the
// greatest schema version that parses as JSON, and the result sorted from header 303 down to 250.
TEST(MinApiVersion, LocalSchemasOnePerHeaderNewestFirst) {
    base::TempDir tmp;
    // The titles tell the two files for header 290 apart: 0.8.2 must beat 0.8.1, so the loaded
    // document has to carry "new".
    tmp.write("s/profiles-0.8.1-290.json", R"({"title": "old"})");
    tmp.write("s/profiles-0.8.2-290.json", R"({"title": "new"})");
    tmp.write("s/profiles-0.8.2-303.json", "{}");
    // The greatest schema version of 250 is not JSON: the next one serves.
    tmp.write("s/profiles-0.9-250.json", "{not json");
    tmp.write("s/profiles-0.8.2-250.json", R"({"title": "250"})");
    // Neither this name nor other.json carries a header version, so both must be passed over
    // without an error.
    tmp.write("s/profiles-0.8-latest.json", "{}");
    tmp.write("s/other.json", "{}");
    SchemaSources sources;
    sources.directory = tmp / "s";
    sources.cache = tmp / "cache/caplume/schemas";
    auto schemas = load_available_schemas(sources);
    // Five files have usable names, but they cover only three header versions: 303, 290 twice and
    // 250 twice. ASSERT guards the indexing that follows.
    ASSERT_EQ(schemas.size(), 3u);
    EXPECT_EQ(schemas[0].file_name(), "profiles-0.8.2-303.json");
    EXPECT_EQ(schemas[1].file_name(), "profiles-0.8.2-290.json");
    EXPECT_EQ(schemas[1].document()["title"], "new");
    EXPECT_EQ(schemas[2].file_name(), "profiles-0.8.2-250.json");
    EXPECT_EQ(schemas[2].header_version(), 250);
    // Local schemas were found: the cache was not even created.
    EXPECT_FALSE(std::filesystem::exists(tmp / "cache"));
}

TEST(MinApiVersion, SchemaDirectoryThatIsNoDirectoryIsAnError) {
    base::TempDir tmp;
    tmp.write("file.json", "{}");
    // Two ways for the path to be no directory: nothing exists there, or a regular file does. Both
    // must give the same error.
    for (const std::string& dir : {tmp / "missing", tmp / "file.json"}) {
        SchemaSources sources;
        sources.directory = dir;
        sources.cache = tmp / "cache/caplume/schemas";
        try {
            load_available_schemas(sources);
            // Reached only when no exception was thrown, which is the failure this test looks for.
            ADD_FAILURE() << dir;
        } catch (const base::Error& e) {
            EXPECT_THAT(e.what(), HasSubstr("given with --schemas")) << dir;
            EXPECT_EQ(e.status(), 1);
        }
        // The error has to come before any fallback to the cache, so the cache folder must not
        // have been created.
        EXPECT_FALSE(std::filesystem::exists(tmp / "cache")) << dir;
    }
}

// The walk from the newest schema down stops at the first one that fails.
TEST(MinApiVersion, MinimumSchemaIsTheEndOfTheUnbrokenRun) {
    // An empty schema accepts every document, while the one below demands a member `x` that the
    // test document lacks. Each row can thus set the outcome of each schema freely.
    const char* const kPass = "{}";
    const char* const kFail = R"({"required": ["x"]})";
    struct Case {
        const char *s303, *s290, *s250;
        long expected;  // 0: no result
    };
    // In the second row 250 passes again below a failing 290, yet the answer is 303, because the
    // walk must not skip a gap. In the last row the newest schema fails, so there is no answer
    // even though both older ones pass.
    const Case cases[] = {
        {kPass, kPass, kFail, 290},
        {kPass, kFail, kPass, 303},
        {kPass, kPass, kPass, 250},
        {kFail, kPass, kPass, 0},
    };
    base::Json document = base::Json::object({{"profiles", base::Json::object()}});
    for (const auto& c : cases) {
        std::vector<AvailableSchema> schemas;
        schemas.emplace_back(303, "d/profiles-0.8.2-303.json", base::parse_json(c.s303));
        schemas.emplace_back(290, "d/profiles-0.8.2-290.json", base::parse_json(c.s290));
        schemas.emplace_back(250, "d/profiles-0.8.2-250.json", base::parse_json(c.s250));
        // Created inside the loop, so the text checked for one row cannot come from an earlier
        // row.
        base::LogCapture log;
        const AvailableSchema* found = find_min_schema_for_profile(document, schemas, "VP_A");
        if (c.expected == 0) {
            EXPECT_EQ(found, nullptr);
            EXPECT_THAT(log.text(),
                        HasSubstr("ERROR: Profile 'VP_A' failed schema validation against the newest "
                                  "schema 'profiles-0.8.2-303.json': "));
        } else {
            ASSERT_NE(found, nullptr) << c.expected;
            EXPECT_EQ(found->header_version(), c.expected);
        }
    }
}

TEST(MinApiVersion, ExtensionAndStructureVersionsFromTheRegistry) {
    auto vk = model::initVulkanObject("vulkan", std::string(CAPLUME_TESTDATA_DIR "/min_api_version/vk.xml"));
    MinCoreVersions versions(vk.get());
    // A version no candidate reaches gives the newest the model knows (its
    // default requirements add versions beyond the registry's own).
    VK_VERSION newest = VK_VERSION::V1_0();
    for (const auto& v : vk->versions) newest = std::max(newest, VK_VERSION::from_string(v.key));
    ASSERT_GE(newest, VK_VERSION::V1_2());
    struct Case {
        const char* name;
        VK_VERSION expected;
    };
    // The last two rows are names without an extension entry. VK_FORMAT_R8_UNORM matters because
    // profile keys starting with `VK_` are looked up as extensions, and a format name must not
    // raise the result above 1.0.
    const Case extensions[] = {
        {"VK_EXT_plain", VK_VERSION::V1_0()},    {"VK_EXT_needs", VK_VERSION::V1_1()},
        {"VK_EXT_chain", VK_VERSION::V1_1()},    {"VK_EXT_either", VK_VERSION::V1_0()},
        {"VK_EXT_api_term", VK_VERSION::V1_2()}, {"VK_EXT_cycle_a", VK_VERSION::V1_1()},
        {"VK_EXT_cycle_b", VK_VERSION::V1_1()},  {"VK_EXT_future", newest},
        {"VK_EXT_unknown", VK_VERSION::V1_0()},  {"VK_FORMAT_R8_UNORM", VK_VERSION::V1_0()},
    };
    // One MinCoreVersions answers the whole table, so later rows also run against memoised
    // results. Both members of the cycle must report 1.1, whichever was asked first.
    for (const auto& c : extensions)
        EXPECT_EQ(versions.get_extension_min_core_version(c.name), c.expected) << c.name;
    const Case structs[] = {
        {"VkPhysicalDeviceFeatures", VK_VERSION::V1_0()},
        {"VkPhysicalDeviceEleven11Features", VK_VERSION::V1_1()},
        {"VkPhysicalDevicePlainFeaturesEXT", VK_VERSION::V1_0()},
        {"VkPhysicalDeviceNeedsFeaturesEXT", VK_VERSION::V1_1()},
        {"VkPhysicalDeviceVulkan13Features", VK_VERSION::V1_3()},
        {"VkNoSuchStructure", VK_VERSION::V1_0()},
    };
    // Structures follow the extension or core version that brings them: the structure belonging to
    // the extension that needs 1.1 gives 1.1, and an unknown name gives 1.0.
    for (const auto& c : structs)
        EXPECT_EQ(versions.get_struct_min_core_version(c.name), c.expected) << c.name;
}

TEST(MinApiVersion, ProfileVersionCollectsRequiredProfiles) {
    auto vk = model::initVulkanObject("vulkan", std::string(CAPLUME_TESTDATA_DIR "/min_api_version/vk.xml"));
    DocumentMap map;
    // VP_CHILD names only a 1.0 extension itself; its parent brings the
    // extension that needs 1.1, nested inside a queue-family-like array.
    map.set("parent.json", base::parse_json(R"({"capabilities": {"p": {"extensions": {"VK_EXT_chain": 1}}},
        "profiles": {"VP_PARENT": {"capabilities": ["p"]}}})"));
    map.set("child.json", base::parse_json(R"({"capabilities": {"c": {"extensions": {"VK_EXT_plain": 1},
        "queueFamiliesProperties": [{"VkQueueFamilyProperties": {}}]}},
        "profiles": {"VP_CHILD": {"capabilities": ["c"], "profiles": ["VP_PARENT"]},
                     "VP_ALONE": {"capabilities": ["c"]}}})"));
    // The pointer returned by find is dereferenced unchecked, which holds because child.json was
    // set just above. VP_PARENT lives in the other document, so it can be reached only through the
    // map.
    const base::Json& child = *map.find("child.json");
    MinCoreVersions with_model(vk.get());
    EXPECT_EQ(with_model.calculate_profile_min_core_version(map, child, "VP_CHILD"), VK_VERSION::V1_1());
    EXPECT_EQ(with_model.calculate_profile_min_core_version(map, child, "VP_ALONE"), VK_VERSION::V1_0());
    // Without a model only bundle structures count.
    MinCoreVersions without(nullptr);
    // The same profile that gave 1.1 gives 1.0 here: without a registry, the dependencies of
    // VK_EXT_chain are unknown.
    EXPECT_EQ(without.calculate_profile_min_core_version(map, child, "VP_CHILD"), VK_VERSION::V1_0());
    base::Json bundle = base::parse_json(
        R"({"capabilities": {"b": {"features": {"VkPhysicalDeviceVulkan12Features": {}}}}})");
    // The document is not in the map and defines no profile of this name, yet the bundle structure
    // in its block still yields 1.2.
    EXPECT_EQ(without.calculate_profile_min_core_version(map, bundle, "VP_NOWHERE"), VK_VERSION::V1_2());
}

TEST(MinApiVersion, DependsExpressionTheGrammarRefusesIsAnErrorNamingTheExtension) {
    // VK_EXT_needs needs 1.1; with its expression broken the answer must not
    // fall back to 1.0. VK_EXT_chain depends on it: the error names the
    // extension whose expression is broken, not the one asked about.
    std::string registry = base::read_file(CAPLUME_TESTDATA_DIR "/min_api_version/vk.xml");
    const std::string good =
        R"(name="VK_EXT_needs" number="302" type="device" supported="vulkan" depends="VK_VERSION_1_1")";
    // If the registry file is edited so that this text no longer occurs, the replacement below has
    // nothing to act on. The test stops here instead.
    ASSERT_NE(registry.find(good), std::string::npos);
    // These parentheses balance, so it is the nesting depth of 256 alone that must make the
    // expression unreadable.
    std::string deep;
    for (int i = 0; i < 256; ++i) deep += '(';
    deep += "VK_VERSION_1_1";
    for (int i = 0; i < 256; ++i) deep += ')';
    const std::string broken[] = {"(VK_VERSION_1_1",
                                  "VK_VERSION_1_1)",
                                  "VK_VERSION_1_1+",
                                  "VK_VERSION_1_1,",
                                  "VK_VERSION_1_1 $junk",
                                  "VK_VERSION_1_1+3D",
                                  deep};
    for (const std::string& expression : broken) {
        base::TempDir tmp;
        std::string text = registry;
        std::string replaced = good;
        // 14 is the length of "VK_VERSION_1_1", which occurs once in `good`, so only the depends
        // value changes and the rest of the entry stays as it was.
        replaced.replace(replaced.find("VK_VERSION_1_1"), 14, expression);
        text.replace(text.find(good), good.size(), replaced);
        tmp.write("vk.xml", text);
        auto vk = model::initVulkanObject("vulkan", tmp / "vk.xml");
        for (const char* asked : {"VK_EXT_needs", "VK_EXT_chain"}) {
            // A new object for each question, so that nothing memoised for VK_EXT_needs can
            // influence what VK_EXT_chain reports.
            MinCoreVersions versions(vk.get());
            try {
                VK_VERSION v = versions.get_extension_min_core_version(asked);
                ADD_FAILURE() << expression << ": " << asked << " answered " << v.name();
            } catch (const base::Error& e) {
                EXPECT_THAT(e.what(), HasSubstr("Extension VK_EXT_needs has a depends expression that cannot "
                                                "be read"))
                    << expression;
            }
        }
    }
}

}  // namespace
}  // namespace caplume::profiles
