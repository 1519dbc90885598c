/*
 * Exercises the generator that turns a Vulkan registry into a test profile and into GoogleTest
 * source checking that profile. Two helper functions are checked against fixed numbers and names.
 * The larger tests run a ProfileGenerator on a small fixture registry, parse the profile as JSON
 * and compare its values with one number read from it, because one counter supplies them. Wherever
 * the source is generated too, generate_profile() runs first on the same generator. The last two
 * tests cover altered registries, which must raise base::Error, and the registry found by
 * resolve_registry_path().
 */
#include "gen/tests/tests_generator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "base/error.h"
#include "base/file_io.h"
#include "base/json_writer.h"
#include "base/temp_dir.h"
#include "registry/registry_document.h"

namespace caplume::gen {
namespace {

using base::Json;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(TestsGenerator, TheFormatFlagSequenceIsComputedExactly) {
    // The value for 10 is negative, so a result has to go through non_negative_mod() before it can
    // serve as an index.
    const std::pair<int64_t, int64_t> cases[] = {{1, 17979921}, {2, 32784057}, {10, -38852028}};
    for (const auto& [s, expected] : cases) EXPECT_EQ(test_random(s), expected) << "R(" << s << ")";
    // The C++ remainder keeps the sign of the dividend: -38852028 % 5 is -3, and adding 5 gives 2.
    EXPECT_EQ(non_negative_mod(test_random(10), 5), 2);
    // A negative multiple has remainder 0 and must stay 0; adding 5 to it would give 5, outside
    // the range 0 to 4.
    EXPECT_EQ(non_negative_mod(-5, 5), 0);
    EXPECT_EQ(non_negative_mod(7, 5), 2);
}

TEST(TestsGenerator, VariableNamesOfStructures) {
    // The expected names drop the VkPhysicalDevice prefix and the KHR or EXT suffix, and set
    // numbers off with underscores. A run of capitals is not split, so ASTCDecode becomes
    // astcdecode. A name that would begin with a digit gets f_ in front, since a C++ identifier
    // cannot start with one.
    const std::pair<const char*, const char*> cases[] = {
        {"VkPhysicalDeviceVulkan11Properties", "vulkan_11_properties"},
        {"VkPhysicalDeviceMaintenance4PropertiesKHR", "maintenance_4_properties"},
        {"VkPhysicalDeviceASTCDecodeFeaturesEXT", "astcdecode_features"},
        {"VkPhysicalDevice8BitStorageFeatures", "f_8_bit_storage_features"},
        {"VkPhysicalDeviceGizmoPropertiesEXT", "gizmo_properties"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(test_variable_name(name), expected) << name;
}

// The device check's small registry: a feature and a property structure of an
// extension (with extents, exact and noauto members, a counted array, flags),
// core-only bundles, an alias format and alias flag bits.
class TestsGeneratorOnSmallRegistry : public ::testing::Test {
  protected:
    static const VulkanRegistry& registry() {
        // Parsed on the first call and then shared by the tests of this fixture; it is handed out
        // as const so that no test can alter it for the next.
        static const VulkanRegistry reg(CAPLUME_TESTDATA_DIR "/check/vk.xml");
        return reg;
    }
};

TEST_F(TestsGeneratorOnSmallRegistry, OneCounterValuesEveryMemberByItsType) {
    ProfileGenerator generator(registry());
    const Json doc = Json::parse(generator.generate_profile());
    EXPECT_THAT(doc["$schema"].get<std::string>(), ::testing::EndsWith("vulkan/profiles-0.8.0-204.json#"));
    const Json& block = doc["capabilities"]["baseline"];

    // Every extension with its version; features only of extension-defined structures.
    EXPECT_EQ(block["extensions"]["VK_EXT_gizmo"], 1);
    EXPECT_EQ(block["extensions"]["VK_KHR_timeline_semaphore"], 2);
    EXPECT_TRUE(block["features"].contains("VkPhysicalDeviceGizmoFeaturesEXT"));
    EXPECT_EQ(block["features"]["VkPhysicalDeviceGizmoFeaturesEXT"],
              Json::parse(R"({"gizmo": true, "gizmoSpin": true})"));
    for (const char* core : {"VkPhysicalDeviceVulkan12Features", "VkPhysicalDeviceVulkan13Features",
                             "VkPhysicalDeviceFeatures2"})
        EXPECT_FALSE(block["features"].contains(core)) << core;

    // The first integer property gets 1; the counter runs through the members.
    const Json& props = block["properties"];
    // These two are ASSERTs because begin() is dereferenced afterwards, which an empty object does
    // not allow.
    ASSERT_FALSE(props.empty());
    const Json& first = props.begin().value();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.begin().value(), 1) << props.begin().key();

    const Json& gizmo = props["VkPhysicalDeviceGizmoPropertiesEXT"];
    // The counter has already run through the structures ahead of this one, so k is read from the
    // profile and the other values are checked as offsets from it. Inserting a counted member in
    // the fixture structure shifts the offsets after it.
    const int64_t k = gizmo["maxGizmoExtent"]["width"].get<int64_t>();
    EXPECT_EQ(gizmo["maxGizmoExtent"], Json::parse(R"({"width": )" + std::to_string(k) + R"(, "height": )" +
                                                   std::to_string(k + 1) + "}"));
    // Each extent takes one number per component: k and k + 1 above, k + 2 and k + 3 here, then k
    // + 4 and k + 5 for the granularity.
    EXPECT_EQ(gizmo["minGizmoExtent"]["width"], k + 2);
    EXPECT_EQ(gizmo["gizmoGranularity"]["height"], k + 5);
    EXPECT_EQ(gizmo["gizmoNeedsAlignment"], true);  // a bool leaves the counter alone
    EXPECT_EQ(gizmo["gizmoVersion"], k + 6);
    // Compared as written text because the decimal point is what matters: with k = 20 the profile
    // must say 27.0 and not 27.
    EXPECT_EQ(base::write_json_compact(gizmo["gizmoScale"]), std::to_string(k + 7) + ".0");
    EXPECT_EQ(gizmo["gizmoVendorID"], k + 8);
    const char* layouts[] = {"VK_IMAGE_LAYOUT_UNDEFINED", "VK_IMAGE_LAYOUT_GENERAL",
                             "VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL"};
    // An enum member uses its number to pick a value, modulo the count of values: with k = 20, 29
    // % 3 is 2, the third layout. It still uses up one number, as the flags member below does, so
    // gizmoPlain comes out at k + 11.
    EXPECT_EQ(gizmo["pCopySrcLayouts"], Json::array({layouts[(k + 9) % 3]}));
    const char* samples[] = {"VK_SAMPLE_COUNT_1_BIT", "VK_SAMPLE_COUNT_4_BIT", "VK_SAMPLE_COUNT_8_BIT"};
    EXPECT_EQ(gizmo["gizmoSampleCounts"], Json::array({samples[(k + 10) % 3]}));
    EXPECT_EQ(gizmo["gizmoPlain"], k + 11);
    EXPECT_EQ(gizmo["maxGizmoBytes"], k + 12);
    for (const char* excluded : {"sType", "pNext", "copySrcLayoutCount"})
        EXPECT_FALSE(gizmo.contains(excluded)) << excluded;

    // Formats: no alias, at most four distinct flags per list.
    const Json& formats = block["formats"];
    EXPECT_TRUE(formats.contains("VK_FORMAT_UNDEFINED"));
    EXPECT_TRUE(formats.contains("VK_FORMAT_R8G8B8A8_UNORM"));
    EXPECT_FALSE(formats.contains("VK_FORMAT_R8G8B8A8_UNORM_EXT"));
    for (auto it = formats.begin(); it != formats.end(); ++it)
        for (const char* list : {"linearTilingFeatures", "optimalTilingFeatures", "bufferFeatures"}) {
            const Json& flags = it.value()["VkFormatProperties"][list];
            // A set drops repeats, so equal sizes show that the list had none; A, B, A would give
            // 2 against 3.
            std::set<std::string> distinct;
            for (const Json& f : flags) distinct.insert(f.get<std::string>());
            EXPECT_EQ(distinct.size(), flags.size()) << it.key() << " " << list;
            EXPECT_LE(flags.size(), 4u);
            EXPECT_FALSE(distinct.count("VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT_EXT")) << "an alias flag";
        }

    // The fixed profile.
    const Json& profile = doc["profiles"]["VP_OSTREL_test_api"];
    EXPECT_EQ(profile["api-version"], "1.3.203");
    // This must be the key of the capabilities block read above, since the profile refers to the
    // block by name.
    EXPECT_EQ(profile["capabilities"], Json::array({"baseline"}));
    EXPECT_EQ(profile["history"].size(), 2u);
}

TEST_F(TestsGeneratorOnSmallRegistry, TwoRunsAreByteIdentical) {
    // Two separate generators, so equal output cannot come from state kept inside one of them.
    ProfileGenerator a(registry());
    ProfileGenerator b(registry());
    const std::string profile = a.generate_profile();
    EXPECT_EQ(profile, b.generate_profile());
    EXPECT_EQ(a.generate_tests(), b.generate_tests());
    // Generating again from the same generator starts the counter over.
    EXPECT_EQ(a.generate_profile(), profile);
}

TEST_F(TestsGeneratorOnSmallRegistry, TheTestSourceChecksWhatTheProfileSets) {
    // Profile and source come from the same generator, so the numbers read from the profile can be
    // looked for in the source.
    ProfileGenerator generator(registry());
    const Json doc = Json::parse(generator.generate_profile());
    const std::string source = generator.generate_tests();
    const Json& gizmo = doc["capabilities"]["baseline"]["properties"]["VkPhysicalDeviceGizmoPropertiesEXT"];
    const std::string k = std::to_string(gizmo["maxGizmoExtent"]["width"].get<int64_t>());
    const std::string version = std::to_string(gizmo["gizmoVersion"].get<int64_t>());

    const std::string expected[] = {
        "TEST_F(TestsCapabilitiesGenerated, TestGizmoPropertiesEXT) {\n#ifdef VK_EXT_gizmo\n",
        "supported = supported && IsSupported(gpu_profile, \"VK_EXT_gizmo\");",
        "VkPhysicalDeviceGizmoPropertiesEXT gizmo_properties_native{};",
        "vkGetPhysicalDeviceProperties2(gpu_profile, &gpu_props_profile);",
        "EXPECT_EQ(gizmo_properties_profile.maxGizmoExtent.width, " + k + "u);",
        "EXPECT_EQ(gizmo_properties_profile.gizmoNeedsAlignment, VK_TRUE);",
        // exact and noauto members are compared with the device's own value
        "if (!supported) {\n        EXPECT_EQ(gizmo_properties_profile.gizmoVersion, "
        "gizmo_properties_native.gizmoVersion);\n    }",
        "TEST_F(TestsCapabilitiesGenerated, TestGizmoFeaturesEXT) {",
        "EXPECT_EQ(gizmo_features.gizmoSpin, VK_TRUE);",
        "TEST_F(TestsCapabilitiesGenerated, Test_FORMAT_R8G8B8A8_UNORM) {",
        "EXPECT_EQ(format_properties.bufferFeatures & buffer_features, buffer_features);",
        "inst_builder.init(settings)",
    };
    for (const std::string& e : expected) EXPECT_THAT(source, HasSubstr(e));
    // The version does stand in the profile, so only the source can show that it is compared with
    // the native value instead.
    const std::string unexpected[] = {
        "TestVulkan12Features",                                     // core only
        "Test_FORMAT_R8G8B8A8_UNORM_EXT",                           // an alias format
        "gizmo_properties_profile.gizmoVersion, " + version + "u",  // exact: not against the profile
        "pCopySrcLayouts",                                          // a counted array: no storage to compare
    };
    for (const std::string& u : unexpected) EXPECT_THAT(source, Not(HasSubstr(u)));
}

// Registries of odd shape end the command with an error naming the problem;
// no registry text reaches the test source unchecked.
TEST(TestsGeneratorOnOddRegistries, ProblemsAreErrorsNamingThem) {
    const std::string fixture = base::read_file(CAPLUME_TESTDATA_DIR "/check/vk.xml");
    struct Case {
        const char* what;
        std::string from, to;
        const char* message;
    };
    // Both replacements would still read as C++ if copied into the source: 1+1 is an expression,
    // and the member name closes one call and opens another.
    const Case cases[] = {
        {"a version that is no number", R"(<enum value="1" name="VK_EXT_GIZMO_SPEC_VERSION"/>)",
         R"(<enum value="1+1" name="VK_EXT_GIZMO_SPEC_VERSION"/>)",
         "Extension 'VK_EXT_gizmo' has the specification version '1+1', which is not a number"},
        {"a member name that is code", "<name>gizmoPlain</name>", "<name>gizmoPlain); system(\"x\"</name>",
         "Member is not a valid C/C++ identifier"},
    };
    base::TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = fixture;
        // Stops the case when the fixture no longer holds the text; otherwise replace() would be
        // given npos and throw std::out_of_range.
        ASSERT_NE(text.find(c.from), std::string::npos);
        text.replace(text.find(c.from), c.from.size(), c.to);
        base::write_file_atomic(tmp.path() + "/vk.xml", text);
        // The file is rewritten in each round, so the registry is built after the write. It is
        // also built outside the try block: loading must succeed, and the error has to come from
        // generate_profile().
        VulkanRegistry reg(tmp.path() + "/vk.xml");
        ProfileGenerator generator(reg);
        try {
            generator.generate_profile();
            ADD_FAILURE() << "no error";
        } catch (const base::Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

// On the registry the tool ships: no format flag is a beta one, and no two
// tests share a name.
TEST(TestsGeneratorOnRealRegistry, FlagsAreNonBetaAndTestNamesUnique) {
    VulkanRegistry reg(registry::resolve_registry_path(std::nullopt));
    ProfileGenerator generator(reg);
    // The returned text is not needed; the call comes first because formats() and generate_tests()
    // are used after it.
    generator.generate_profile();
    for (const auto& f : generator.formats()) {
        EXPECT_EQ(std::count(reg.aliasFormats.begin(), reg.aliasFormats.end(), f.name), 0) << f.name;
        for (const auto* list : {&f.linear, &f.optimal, &f.buffer}) {
            EXPECT_LE(list->size(), 4u) << f.name;
            // The Vulkan headers declare beta names only under VK_ENABLE_BETA_EXTENSIONS, so
            // source naming such a flag would not compile without it.
            for (const std::string& flag : *list)
                EXPECT_EQ(std::count(reg.betaFormatFeatures.begin(), reg.betaFormatFeatures.end(), flag), 0)
                    << f.name << " " << flag;
        }
    }
    const std::string source = generator.generate_tests();
    std::set<std::string> names;
    for (size_t at = source.find("TEST_F(TestsCapabilitiesGenerated, "); at != std::string::npos;
         at = source.find("TEST_F(TestsCapabilitiesGenerated, ", at + 1)) {
        // 35 is the length of the search text, so start is the first character of the test name,
        // which ends at the closing parenthesis.
        const size_t start = at + 35;
        EXPECT_TRUE(names.insert(source.substr(start, source.find(')', start) - start)).second);
    }
    // With no match at all the loop would pass without checking a name, so a lower bound is
    // needed.
    EXPECT_GT(names.size(), 500u);
}

}  // namespace
}  // namespace caplume::gen
