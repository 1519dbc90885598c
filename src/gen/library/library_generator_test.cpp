/*
 * Checks the text the library generator produces, without compiling it. build() turns JSON texts
 * into a VulkanProfilesFiles holding the documents and their parsed profiles; a
 * VulkanProfilesLibraryGenerator made from that and the real registry then returns the library as
 * strings. Golden files pin whole outputs for the small fixture, while the other tests search for
 * single lines that must or must not appear. Inputs are the fixture or documents composed by
 * one_profile() and with_version(). Each test creates a LogCapture before it builds.
 */
#include "gen/library/library_generator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "base/error.h"
#include "base/json_reader.h"
#include "gen/c_text.h"
#include "gen/gen_test_support.h"
#include "gen/golden.h"

namespace caplume::gen {
namespace {

using ::testing::HasSubstr;
using testing::LogCapture;
using ::testing::Not;
using testing::real_registry;

// Errors from reading or parsing a document are not caught here but reach the caller, which is why
// the hostile-input test calls this inside its try block. The result is held by pointer, and
// callers pass it on by dereferencing it.
std::unique_ptr<VulkanProfilesFiles> build(const std::vector<std::string>& docs) {
    auto files = std::make_unique<VulkanProfilesFiles>();
    for (const std::string& text : docs) files->json_profiles_database.add(base::parse_json(text));
    // Runs only after all texts have been added, so parsing starts with the complete set of
    // documents. Both keys are read through a const reference, which cannot add a missing one, so
    // each document has to bring "profiles" and "capabilities".
    for (const base::Json& doc : files->json_profiles_database.json_files())
        files->parseProfiles(real_registry(), doc["profiles"], doc["capabilities"]);
    return files;
}

// A document with one block `b` of the given content and one profile using it.
std::string one_profile(const std::string& name, const std::string& block,
                        const std::string& apiVersion = "1.3.204", const std::string& blockName = "b") {
    // The two names go through c_string_literal(), so a quote, backslash or newline in them still
    // gives a well-formed string; `block` and `apiVersion` are pasted in unchanged, and `block`
    // must therefore be JSON text already. The block name is written twice, as the key under
    // "capabilities" and as the only entry of the profile's list, so that the reference always
    // resolves.
    return R"({"capabilities": {)" + c_string_literal(blockName) + ": " + block + R"(}, "profiles": {)" +
           c_string_literal(name) + R"(: {"version": 1, "api-version": ")" + apiVersion +
           R"(", "label": "l", "description": "d", "capabilities": [)" + c_string_literal(blockName) + "]}}}";
}

// The document with its profiles' `version` replaced by `number` (any JSON number text).
std::string with_version(std::string document, const std::string& number) {
    // Matches the exact spelling one_profile() writes, comma included. The leading quote keeps
    // "api-version" from matching, since a dash precedes `version` there. Passing the number as
    // text allows values that no integer type holds, such as 1180591620717411303424, which is 2 to
    // the power 70.
    const std::string one = R"("version": 1,)";
    // The search resumes one character after the match, so the loop also ends when `number` is "1"
    // and the replacement equals the text it replaced.
    for (size_t at = document.find(one); at != std::string::npos; at = document.find(one, at + 1))
        document.replace(at, one.size(), "\"version\": " + number + ",");
    return document;
}

// CAPLUME_TESTDATA_DIR has to be a string literal, because it is joined to the rest of the path by
// adjacent-literal concatenation.
std::string small_fixture() { return testing::read_text(CAPLUME_TESTDATA_DIR "/library/small.json"); }

TEST(LibraryGenerator, GoldenFilesOfTheSmallFixture) {
    LogCapture logs;
    auto files = build({small_fixture()});
    // The same parsed files feed both generators. The release form is pinned as a single header
    // and as a header with its source; the debug form is pinned as a single header only.
    VulkanProfilesLibraryGenerator release(real_registry(), *files);
    EXPECT_TRUE(testing::matches_golden(release.headerOnly(), "library/small/vulkan_profiles.hpp"));
    EXPECT_TRUE(testing::matches_golden(release.header(), "library/small/vulkan_profiles.h"));
    EXPECT_TRUE(testing::matches_golden(release.source(), "library/small/vulkan_profiles.cpp"));
    // The last argument selects the debug form. The file name before it has to be spelled out to
    // reach that parameter, and repeats the name the release goldens carry.
    VulkanProfilesLibraryGenerator debug(real_registry(), *files, "vulkan_profiles", true);
    EXPECT_TRUE(testing::matches_golden(debug.headerOnly(), "library/small/debug/vulkan_profiles.hpp"));
}

TEST(LibraryGenerator, ValuesOfEachKindAreWrittenAndComparedByTheirType) {
    LogCapture logs;
    auto files = build({small_fixture()});
    std::string text = VulkanProfilesLibraryGenerator(real_registry(), *files).headerOnly();
    // An ERROR in the log means the fixture itself was not fully accepted, which would explain
    // missing lines further down.
    EXPECT_THAT(logs.text(), Not(HasSubstr("ERROR")));
    // Most members give an assignment that fills the structure and a `ret = ret && (...)` line
    // that checks a device. The comparison follows the limit type: a maximum needs device >=
    // profile, a minimum <=, and a range uses <= for element 0 and >= for element 1. The
    // power-of-two test looks at the device value alone: 64 & 63 is 0 and passes, 96 & 95 is 64
    // and fails. In the version row, 1.4.100 with 1.3.204 gives the larger of each component: 1, 4
    // and 204.
    for (const char* expected : {
             "s->features.robustBufferAccess = VK_TRUE;",
             "ret = ret && (s->features.robustBufferAccess == VK_TRUE);",
             "s->features.geometryShader = VK_FALSE;",  // written, but asks for nothing
             "s->properties.limits.maxImageDimension2D = 4096U;",
             "ret = ret && (s->properties.limits.maxImageDimension2D >= 4096U);",
             "ret = ret && (s->properties.limits.minTexelOffset <= -8);",
             "s->properties.limits.pointSizeRange[1] = 64.5f;",
             "ret = ret && (s->properties.limits.pointSizeRange[0] <= 1.0f);",
             "ret = ret && (s->properties.limits.pointSizeRange[1] >= 64.5f);",
             "s->properties.limits.maxSamplerAnisotropy = 16.0f;",
             "s->properties.limits.framebufferColorSampleCounts |= (VK_SAMPLE_COUNT_1_BIT | "
             "VK_SAMPLE_COUNT_4_BIT);",
             "ret = ret && (vpCheckFlags(s->properties.limits.framebufferColorSampleCounts, "
             "(VK_SAMPLE_COUNT_1_BIT | "
             "VK_SAMPLE_COUNT_4_BIT)));",
             "ret = ret && (isMultipleInt(4096ULL, s->properties.limits.bufferImageGranularity));",
             "ret = ret && ((s->properties.limits.nonCoherentAtomSize & "
             "(s->properties.limits.nonCoherentAtomSize - 1)) == 0);",
             "s->properties.limits.sparseAddressSpaceSize = 1073741824ULL;",
             "s->properties.deviceType = VK_PHYSICAL_DEVICE_TYPE_CPU;",
             "s->bufferFeatures |= (VK_FORMAT_FEATURE_2_UNIFORM_TEXEL_BUFFER_BIT);",
             "VkExtensionProperties{ VK_KHR_MAINTENANCE_4_EXTENSION_NAME, 2 },",
             "#define VP_TEST_SMALL_BASE_MIN_API_VERSION VK_MAKE_VERSION(1, 3, 204)",
             // 1.4.100 requiring 1.3.204: each component separately
             "#define VP_TEST_SMALL_TOP_MIN_API_VERSION VK_MAKE_VERSION(1, 4, 204)",
             "\"choice \\\"b\\\"\\n\",",
             // Video profiles: info, capabilities and formats, by their limit types.
             "s->stdProfileIdc = STD_VIDEO_H264_PROFILE_IDC_HIGH;",
             "ret = ret && (s->videoCodecOperation == VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR);",
             "ret = ret && (s->maxDpbSlots >= 17U);",
             "ret = ret && (s->minBitstreamBufferOffsetAlignment <= 256ULL);",
             "ret = ret && (s->maxLevelIdc >= STD_VIDEO_H264_LEVEL_IDC_5_1);",
             "ret = ret && (vpCheckFlags(s->imageUsageFlags, (VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR)));",
             "{ { \"H.264 Decode (4:2:0 8-bit) High\" }, ",
             "vpCountOf(blocks::block_0::videoProfileDesc), blocks::block_0::videoProfileDesc",
             // The enumerator proposes every codec profile value of the registry.
             "var_VideoDecodeH264ProfileInfoKHR.stdProfileIdc = "
             "STD_VIDEO_H264_PROFILE_IDC_HIGH_444_PREDICTIVE;",
         })
        EXPECT_THAT(text, HasSubstr(expected));
    // No comparison for a feature left false, nothing for an empty flag list.
    EXPECT_THAT(text, Not(HasSubstr("geometryShader == VK_FALSE")));
    // The member name alone is searched for, so neither an assignment nor a comparison of it may
    // appear.
    EXPECT_THAT(text, Not(HasSubstr("subgroupSupportedStages")));
    // Required profiles come first in the macros even when their name sorts later.
    EXPECT_LT(text.find("#define VP_TEST_small_base 1"), text.find("#define VP_TEST_small_top 1"));
}

// A bound every value of the member's type meets asks for nothing; compilers
// reject `unsigned >= 0` under -Wextra -Werror (vulkaninfo exports have them).
TEST(LibraryGenerator, BoundsThatEveryValueMeetsAreNotCompared) {
    LogCapture logs;
    // Zero is the smallest unsigned value and 18446744073709551615 is the largest 64-bit one, so
    // `>= 0` and `<= 18446744073709551615` hold on every device. VK_FALSE is 0, so a boolean
    // compared with >= against false is the same case.
    auto files = build({one_profile("VP_X_bounds", R"({"properties": {
        "VkPhysicalDeviceProperties": {"limits": {"viewportSubPixelBits": 0, "maxImageDimension2D": 0,
                                                  "minTexelBufferOffsetAlignment": 18446744073709551615}},
        "VkPhysicalDeviceVulkan12Properties": {"shaderDenormFlushToZeroFloat16": false}}})",
                                    "1.2.0")});
    std::string text = VulkanProfilesLibraryGenerator(real_registry(), *files).headerOnly();
    // The assignments must survive even though the comparisons go: filling a structure and
    // checking one are separate outputs. The power-of-two check stays because it reads only the
    // device's value, not the bound.
    for (const char* written :
         {"s->properties.limits.viewportSubPixelBits = 0U;",
          "s->properties.limits.minTexelBufferOffsetAlignment = 18446744073709551615ULL;",
          "s->shaderDenormFlushToZeroFloat16 = VK_FALSE;",
          // the power-of-two half of min,pot still holds
          "(s->properties.limits.minTexelBufferOffsetAlignment - 1)) == 0"})
        EXPECT_NE(text.find(written), std::string::npos) << written;
    // Each search text stops after the operator, so a comparison against whatever value would be
    // caught.
    for (const char* dropped : {"viewportSubPixelBits >=", "maxImageDimension2D >=",
                                "minTexelBufferOffsetAlignment <=", "shaderDenormFlushToZeroFloat16 >="})
        EXPECT_EQ(text.find(dropped), std::string::npos) << dropped;
}

TEST(LibraryGenerator, ReleaseFormDropsDebugLinesOfTheFixedTextOnly) {
    LogCapture logs;
    // The profile name itself begins with VP_DEBUG_, so removing every line that holds that text
    // would also delete the profile's own macros.
    auto files = build(
        {one_profile("VP_DEBUG_x", R"({"features": {"VkPhysicalDeviceFeatures": {"depthClamp": true}}})")});
    std::string release = VulkanProfilesLibraryGenerator(real_registry(), *files).headerOnly();
    std::string debug =
        VulkanProfilesLibraryGenerator(real_registry(), *files, "vulkan_profiles", true).headerOnly();
    // The profile's own lines stay.
    EXPECT_THAT(release, HasSubstr("#define VP_DEBUG_x 1"));
    // This guard belongs to the profile, not to the library's debug support, and the profile's
    // code depends on it.
    EXPECT_THAT(release, HasSubstr("#ifdef VP_DEBUG_x"));
    // No debug text of the library itself.
    std::string stripped = std::regex_replace(release, std::regex("VP_DEBUG_(x|X_\\w+)\\b"), "");
    // The regex has removed VP_DEBUG_x and the names built from its upper-case form, VP_DEBUG_X_
    // plus a suffix. The word boundary keeps a longer name such as VP_DEBUG_xy intact, so whatever
    // VP_DEBUG text remains comes from the library.
    EXPECT_THAT(stripped, Not(HasSubstr("VP_DEBUG")));
    // The message condition is the comparison negated, so the message belongs to the case where
    // the device fails the requirement.
    EXPECT_THAT(
        debug, HasSubstr("VP_DEBUG_COND_MSG(!(s->features.depthClamp == VK_TRUE), "
                         "\"Unsupported feature condition: VkPhysicalDeviceFeatures2::features.depthClamp == "
                         "VK_TRUE\");"));
    EXPECT_THAT(debug, HasSubstr("#define VP_DEBUG_MSGF(MSGFMT, ...)"));
}

// Hostile input: each row is refused with a message naming the problem, or
// generates output that keeps the original text inside string literals.
struct HostileCase {
    // Labels the row in SCOPED_TRACE, which ties a failure inside the loop to its input.
    const char* name;
    // Owned by the row because most documents are composed at run time; the other members point at
    // string literals, which live for the whole program.
    std::string document;
    // Exactly one of this and `kept` is set in each row, and the loop decides by this one which
    // outcome to demand.
    const char* error;  // substring of the error, or null when generation succeeds
    const char* kept;   // text the output must hold when it succeeds
};

TEST(LibraryGenerator, HostileInputIsRefusedOrKeptInsideStringLiterals) {
    // A valid block, so that a row using it tests only the name or version it varies.
    const std::string feature = R"({"features": {"VkPhysicalDeviceFeatures": {"depthClamp": true}}})";
    // Each profile requires the other, so following the requirements from VP_X_a leads back to it.
    // The expected message spells out that path, with the first name repeated at the end.
    const std::string cycle = R"({"capabilities": {"b": {}}, "profiles": {
        "VP_X_a": {"version": 1, "api-version": "1.3.204", "label": "l", "description": "d", "profiles": ["VP_X_b"], "capabilities": ["b"]},
        "VP_X_b": {"version": 1, "api-version": "1.3.204", "label": "l", "description": "d", "profiles": ["VP_X_a"], "capabilities": ["b"]}}})";
    // VP_X_a and VP_X_A are different macros as they stand, but the names derived from the
    // upper-cased form coincide: both give VP_X_A_NAME.
    const std::string upperClash = R"({"capabilities": {"b": {}}, "profiles": {
        "VP_X_a": {"version": 1, "api-version": "1.3.204", "label": "l", "description": "d", "capabilities": ["b"]},
        "VP_X_A": {"version": 1, "api-version": "1.3.204", "label": "l", "description": "d", "capabilities": ["b"]}}})";
    // The nested list makes "b" and "nowhere" alternatives. A defined alternative does not excuse
    // an undefined one beside it.
    const std::string undefinedVariant = R"({"capabilities": {"b": {}}, "profiles": {
        "VP_X_a": {"version": 1, "api-version": "1.3.204", "label": "l", "description": "d", "capabilities": [["b", "nowhere"]]}}})";
    // Every character that cannot stand in an identifier becomes one underscore: the space and
    // parenthesis before LLVM give two, and 15.0.6 becomes 15_0_6.
    const std::string vulkaninfo = "VP_VULKANINFO_llvmpipe (LLVM 15.0.6, 256 bits)_1_3_255";
    // Several rows sit next to a limit. Version 4294967295 is accepted while 4294967296, one more
    // than 32 bits hold, is refused. A device name of 300 characters exceeds the 255 its array
    // holds beside the terminator, and "VP_X_" plus 295 letters makes a 300-byte profile name. The
    // accepted names appear in two ways: escaped inside a string literal, or mapped to a macro
    // name.
    const std::vector<HostileCase> cases = {
        {"quote and backslash in a profile name", one_profile("VP_X_\"q\\", feature), nullptr,
         "\"VP_X_\\\"q\\\\\""},
        {"newline in a profile name", one_profile("VP_X_a\nb", feature), nullptr, "\"VP_X_a\\nb\""},
        {"newline and quote in a block name", one_profile("VP_X_blk", feature, "1.3.204", "a\"\n*/"), nullptr,
         "\"a\\\"\\n*/\""},
        {"block named like an extension", one_profile("VP_X_e", feature, "1.3.204", "VK_KHR_maintenance4"),
         nullptr, "\"VK_KHR_maintenance4\""},
        {"block named like a keyword", one_profile("VP_X_k", feature, "1.3.204", "default"), nullptr,
         "\"default\""},
        {"block named with a digit", one_profile("VP_X_d", feature, "1.3.204", "2022"), nullptr, "\"2022\""},
        {"block named with a dash", one_profile("VP_X_h", feature, "1.3.204", "a-b"), nullptr, "\"a-b\""},
        {"all upper-case profile name", one_profile("VP_TEST_BASIC", feature), nullptr,
         "#define VP_TEST_BASIC 1"},
        {"vulkaninfo export name", one_profile(vulkaninfo, feature), nullptr,
         "#define VP_VULKANINFO_llvmpipe__LLVM_15_0_6__256_bits__1_3_255 1"},
        {"empty flag list",
         one_profile(
             "VP_X_f",
             R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"framebufferColorSampleCounts": []}}}})"),
         nullptr, "#define VP_X_f 1"},
        {"code in an integer member",
         one_profile(
             "VP_X_i",
             R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": "1; abort();"}}}})"),
         "member 'VkPhysicalDeviceLimits::maxImageDimension2D': expected an integer", nullptr},
        {"integer out of range",
         one_profile(
             "VP_X_r",
             R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4294967296}}}})"),
         "4294967296 is out of the range of uint32_t", nullptr},
        {"negative unsigned",
         one_profile(
             "VP_X_n",
             R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": -1}}}})"),
         "-1 is out of the range of uint32_t", nullptr},
        {"string for a boolean",
         one_profile("VP_X_s", R"({"features": {"VkPhysicalDeviceFeatures": {"depthClamp": "1"}}})"),
         "expected true or false", nullptr},
        {"unknown enumerant",
         one_profile(
             "VP_X_u",
             R"({"properties": {"VkPhysicalDeviceProperties": {"deviceType": "VK_X); abort(); (0"}}})"),
         "expected an enumerant of VkPhysicalDeviceType", nullptr},
        {"bit of another flags type",
         one_profile(
             "VP_X_g",
             R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"framebufferColorSampleCounts": ["VK_QUEUE_GRAPHICS_BIT"]}}}})"),
         "is not a flag bit of VkSampleCountFlags", nullptr},
        {"string too long for a char array",
         one_profile("VP_X_c", R"({"properties": {"VkPhysicalDeviceProperties": {"deviceName": ")" +
                                   std::string(300, 'a') + "\"}}}"),
         "the member holds 255", nullptr},
        {"list too long for an array",
         one_profile(
             "VP_X_l",
             R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxComputeWorkGroupSize": [1, 2, 3, 4]}}}})"),
         "the list has 4 elements, the member holds 3", nullptr},
        {"unknown structure", one_profile("VP_X_v", R"({"features": {"VkNoSuchFeatures": {"x": true}}})"),
         "unknown structure \"VkNoSuchFeatures\"", nullptr},
        {"unknown member",
         one_profile("VP_X_m", R"({"features": {"VkPhysicalDeviceFeatures": {"noSuch": true}}})"),
         "has no member \"noSuch\"", nullptr},
        {"300-byte profile name", one_profile("VP_X_" + std::string(295, 'a'), feature),
         "profile names must be shorter than 256 bytes", nullptr},
        {"300-byte block name", one_profile("VP_X_b", feature, "1.3.204", std::string(300, 'b')),
         "block names must be shorter than 256 bytes", nullptr},
        {"api-version without a patch", one_profile("VP_X_p", feature, "1.3"), "is not a version of the form",
         nullptr},
        {"largest version", with_version(one_profile("VP_X_w", feature), "4294967295"), nullptr,
         "#define VP_X_W_SPEC_VERSION 4294967295\n"},
        {"version beyond 32 bits", with_version(one_profile("VP_X_w", feature), "4294967296"),
         "Profile \"VP_X_w\": version 4294967296 is out of range", nullptr},
        {"version beyond 64 bits", with_version(one_profile("VP_X_w", feature), "1180591620717411303424"),
         "Profile \"VP_X_w\": version 1180591620717411303424 is out of range", nullptr},
        {"negative version", with_version(one_profile("VP_X_w", feature), "-1"),
         "Profile \"VP_X_w\": version -1 is out of range", nullptr},
        {"name without VP_", one_profile("uint32_t", feature), "must start with 'VP_'", nullptr},
        {"name of a library macro", one_profile("VP_MAX_PROFILE_NAME_SIZE", feature),
         "which the library itself uses", nullptr},
        {"names clashing when upper-cased", upperClash, "both map to the macro 'VP_X_A_NAME'", nullptr},
        {"names clashing after mapping",
         R"({"capabilities": {"b": {}}, "profiles": {
            "VP_X_a-b": {"version": 1, "api-version": "1.3.204", "label": "l", "description": "d", "capabilities": ["b"]},
            "VP_X_a.b": {"version": 1, "api-version": "1.3.204", "label": "l", "description": "d", "capabilities": ["b"]}}})",
         "both map to the macro 'VP_X_a_b'", nullptr},
        {"undefined block in a variant list", undefinedVariant, "block \"nowhere\" is not defined", nullptr},
        {"cycle of required profiles", cycle,
         "Required profiles form a cycle: \"VP_X_a\" -> \"VP_X_b\" -> \"VP_X_a\"", nullptr},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so the log of one row does not run into the next.
        LogCapture logs;
        // Declared outside the try block so that it outlives the generator created inside.
        std::unique_ptr<VulkanProfilesFiles> files;
        // Covers parsing, construction and output, since a row may be refused at different stages.
        // Only base::Error is caught; an exception of another type would leave the loop and end
        // the test before the remaining rows.
        try {
            files = build({c.document});
            VulkanProfilesLibraryGenerator generator(real_registry(), *files);
            // A row that expects an error must have thrown by now: the refusal is due while
            // parsing or constructing, before any text is requested.
            if (c.error) {
                ADD_FAILURE() << "no error";
                continue;
            }
            std::string text = generator.headerOnly();
            // `kept` is not null here, because the rows without it were dealt with by the branch
            // above.
            EXPECT_THAT(text, HasSubstr(c.kept));
            // The header-source form carries the same profile text.
            EXPECT_THAT(generator.header() + generator.source(), HasSubstr(c.kept));
        } catch (const base::Error& e) {
            if (!c.error) {
                ADD_FAILURE() << "unexpected error: " << e.what();
                // Moves on before the matcher below, which would otherwise be built from a null
                // `error`.
                continue;
            }
            EXPECT_THAT(e.what(), HasSubstr(c.error));
            EXPECT_EQ(e.status(), 1);
        }
    }
}

TEST(LibraryGenerator, StagesTheFilesOfEachForm) {
    LogCapture logs;
    auto files = build({small_fixture()});
    // The third argument names the output files and, through them, the header the source includes.
    VulkanProfilesLibraryGenerator generator(real_registry(), *files, "my_profiles");
    base::OutputSet both;
    // With a source directory three files are staged: the .cpp goes there and the .h goes to the
    // include directory.
    generator.generate("inc", std::filesystem::path("src"), both);
    ASSERT_EQ(both.size(), 3u);
    // The include path is always below vulkan/ and does not follow the output directory "inc".
    EXPECT_THAT(*both.find("src/my_profiles.cpp"), HasSubstr("#include <vulkan/my_profiles.h>"));
    EXPECT_TRUE(both.find("inc/my_profiles.h"));
    base::OutputSet headerOnly;
    // Without a source directory only the single-header form is staged.
    generator.generate("inc", std::nullopt, headerOnly);
    ASSERT_EQ(headerOnly.size(), 1u);
    EXPECT_TRUE(headerOnly.find("inc/my_profiles.hpp"));
    // An include override is wrapped in quotes unless it has its own.
    for (auto [given, written] :
         std::vector<std::pair<std::string, std::string>>{{" my/header.h ", "#include \"my/header.h\""},
                                                          {"<sys/header.h>", "#include <sys/header.h>"},
                                                          {"\"quoted.h\"", "#include \"quoted.h\""}}) {
        // The override replaces the whole include target, even in the debug form used here. Blanks
        // around it are trimmed, as the first pair shows.
        VulkanProfilesLibraryGenerator g(real_registry(), *files, "vulkan_profiles", true, given);
        EXPECT_THAT(g.source(), HasSubstr(written + "\n"));
    }
    // With no override the debug form includes its header from the debug/ subdirectory, so both
    // variants can share one include root.
    EXPECT_THAT(VulkanProfilesLibraryGenerator(real_registry(), *files, "v", true).source(),
                HasSubstr("#include <vulkan/debug/v.h>"));
}

}  // namespace
}  // namespace caplume::gen
