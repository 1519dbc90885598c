/*
 * Runs the library command's main function end to end against the real registry and judges it by
 * what it leaves behind: files on disk, thrown errors, captured log text and passages of the
 * generated headers. Inputs are mostly small JSON documents written into a scratch directory by
 * the test that needs them. Output directories are created beforehand, since the command refuses
 * missing ones, and failing runs are followed by a check that the output directory is still empty.
 */
#include "gen/library/library_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "base/log_capture.h"
#include "gen/gen_test_support.h"

namespace caplume::gen {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Joined by adjacent string literals, so the macro has to expand to a quoted string.
const std::string kSmall = CAPLUME_TESTDATA_DIR "/library/small.json";

// Gives the least a successful run needs: registry, input and an existing output directory.
// `modes` stays empty, which means both, so a test that wants one mode must set it. The scratch
// directory has to outlive the runs that use these options.
LibraryOptions options(const testing::ScratchDir& dir) {
    LibraryOptions o;
    o.registry = CAPLUME_REAL_REGISTRY;
    o.input = kSmall;
    o.output = dir.path();
    return o;
}

// One options object serves three runs, and each run uses another file name, so files left by an
// earlier run cannot satisfy a later check.
TEST(LibraryCommand, ModesChooseTheFilesAndDirectories) {
    base::LogCapture logs;
    testing::ScratchDir dir;
    // Needed only by the third run, but it must exist by then because --output-src is held to the
    // same directory check as --output.
    fs::create_directories(dir.path() + "/src");
    LibraryOptions o = options(dir);
    o.modes = {"header-only"};
    main_library(o);
    EXPECT_TRUE(fs::exists(dir.path() + "/vulkan_profiles.hpp"));
    EXPECT_FALSE(fs::exists(dir.path() + "/vulkan_profiles.h"));
    // header+source alone still writes the header-only file too; without
    // --output-src the source goes beside the headers.
    o.modes = {"header+source"};
    o.output_filename = "two";
    main_library(o);
    for (const char* f : {"two.h", "two.cpp", "two.hpp"}) EXPECT_TRUE(fs::exists(dir.path() + "/" + f)) << f;
    // An empty list must act like both modes. With a separate source directory, the .cpp moves to
    // src while the .h stays in the include directory.
    o.modes = {};
    o.output_filename = "three";
    o.output_src = dir.path() + "/src";
    main_library(o);
    EXPECT_TRUE(fs::exists(dir.path() + "/src/three.cpp"));
    EXPECT_TRUE(fs::exists(dir.path() + "/three.h"));
}

// Each failure ends with status 1 and writes nothing.
TEST(LibraryCommand, FailuresWriteNothing) {
    testing::ScratchDir dir;
    // The child is listed before its parent and both share an empty capability block, so nothing
    // but the selection of profiles can make this input fail. It also serves as the valid input of
    // the cases about output directories and file names.
    const std::string chain = dir.write("chain.json", R"({
        "$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
        "capabilities": {"b": {}},
        "profiles": {
            "VP_X_child": {"version": 1, "api-version": "1.3.204", "label": "l", "description": "d",
                           "profiles": ["VP_X_parent"], "capabilities": ["b"]},
            "VP_X_parent": {"version": 1, "api-version": "1.3.204", "label": "l", "description": "d",
                            "capabilities": ["b"]}}})");
    // depthClamp is the number 1 where the registry type wants a boolean; the JSON itself is well
    // formed, so the fault shows up only when the profile is read into the model.
    const std::string bad = dir.write("bad.json", R"({
        "$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
        "capabilities": {"b": {"features": {"VkPhysicalDeviceFeatures": {"depthClamp": 1}}}},
        "profiles": {"VP_X_a": {"version": 1, "api-version": "1.3.204", "label": "l", "description": "d",
                                "capabilities": ["b"]}}})");
    // Profiles the model cannot read fully: each would be missing from the
    // library or wrong in it.
    auto one_block = [&](const char* file, const std::string& block, const std::string& name = "VP_X_a") {
        // Splices `block` in as the JSON value of capability 'b', and `name` as a profile key.
        // Both are inserted as raw JSON text, so escapes in them are interpreted by the JSON
        // parser.
        return dir.write(file,
                         R"({
        "$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
        "capabilities": {"b": )" +
                             block + R"(},
        "profiles": {")" + name +
                             R"(": {"version": 1, "api-version": "1.3.204", "label": "l", "description": "d",
                                "capabilities": ["b"]}}})");
    };
    // The structure exists in the registry, but the block has no 'extensions' entry to bring it
    // in.
    const std::string unlisted = one_block(
        "unlisted.json",
        R"({"features": {"VkPhysicalDeviceAccelerationStructureFeaturesKHR": {"accelerationStructure": true}}})");
    const std::string beta = one_block(
        "beta.json", R"({"features": {"VkPhysicalDevicePortabilitySubsetFeaturesKHR": {"events": true}}})");
    const std::string listFeatures = one_block("list.json", R"({"features": [1, 2]})");
    const std::string nul = one_block("nul.json", "{}", "VP_X_a\\u0000b");
    fs::create_directories(dir.path() + "/empty");
    fs::create_directories(dir.path() + "/out");
    // `message` is a fragment expected in either the exception text or the log. `filter` left at
    // nullopt means that no --input-profiles value was given.
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::string> filter;
        std::string output;
        const char* message;
    };
    // The two cases with a bad output path do not use this directory, but it is checked after them
    // as well.
    const std::string out = dir.path() + "/out";
    for (const Case& c : std::vector<Case>{
             {"filter names a missing profile", chain, "VP_X_child,VP_X_none", out,
              "Profile(s) specified in '--input-profiles' not found in database: VP_X_none"},
             {"filter leaves out a parent", chain, "VP_X_child", out,
              "Profile 'VP_X_child' requires parent profile(s) 'VP_X_parent', which were omitted from "
              "'--input-profiles'."},
             {"no profile files", dir.path() + "/empty", std::nullopt, out,
              "No profile JSON files loaded from"},
             {"a value of the wrong type", bad, std::nullopt, out, "expected true or false"},
             {"a structure whose extension the block does not list", unlisted, std::nullopt, out,
              "ERROR: Unexpected required struct 'VkPhysicalDeviceAccelerationStructureFeaturesKHR'"},
             {"a beta structure without its extension", beta, std::nullopt, out,
              "ERROR: Unexpected required struct 'VkPhysicalDevicePortabilitySubsetFeaturesKHR'"},
             {"features that are no object", listFeatures, std::nullopt, out, "ERROR: Data type conf"},
             {"a NUL in a profile name", nul, std::nullopt, out, R"(Profile name "VP_X_a\000b" holds a NUL)"},
             {"output directory missing", chain, std::nullopt, dir.path() + "/nowhere", "does not exist"},
             {"output is a file", chain, std::nullopt, chain, "is not a directory"},
         }) {
        SCOPED_TRACE(c.name);
        // Created anew in each round, so a message logged by one case cannot satisfy the next.
        base::LogCapture logs;
        LibraryOptions o;
        o.registry = CAPLUME_REAL_REGISTRY;
        o.input = c.input;
        o.input_profiles = c.filter;
        o.output = c.output;
        try {
            main_library(o);
            ADD_FAILURE() << "no error";
        } catch (const base::Error& e) {
            EXPECT_EQ(e.status(), 1);
            // Some failures carry their message in the exception, while others log it and then
            // throw base::ExitRequest, as the omitted parent does. Joining both texts lets one
            // table cover the two kinds.
            EXPECT_THAT(std::string(e.what()) + logs.text(), HasSubstr(c.message));
        }
        // The directory is shared by all cases, so a file written by one failing run would make
        // the later checks fail too.
        EXPECT_TRUE(fs::is_empty(out));
    }
    // A file name that would leave the directory or break the #include line.
    for (const char* name : {"../up", "a>b", "x\ny", ""}) {
        SCOPED_TRACE(name);
        base::LogCapture logs;
        LibraryOptions o;
        o.registry = CAPLUME_REAL_REGISTRY;
        // The input and directory are valid here, which leaves the name as the only reason to
        // fail.
        o.input = chain;
        o.output = out;
        o.output_filename = name;
        try {
            main_library(o);
            ADD_FAILURE() << "no error";
        } catch (const base::Error& e) {
            EXPECT_THAT(e.what(), HasSubstr("must be a plain file name"));
        }
        EXPECT_TRUE(fs::is_empty(out));
    }
    // The filter with the parent generates both.
    base::LogCapture logs;
    LibraryOptions o;
    o.registry = CAPLUME_REAL_REGISTRY;
    o.input = chain;
    // Deliberately untidy: splitting at the commas gives ' VP_X_child ', ' VP_X_parent' and '',
    // and after trimming and dropping the empty entry two names remain. Without the trimming,
    // neither name would be found.
    o.input_profiles = " VP_X_child , VP_X_parent,";
    o.output = out;
    o.modes = {"header-only"};
    main_library(o);
    std::string text = testing::read_text(out + "/vulkan_profiles.hpp");
    // A define for each name shows that both profiles reached the generated header, not just the
    // child that was listed first.
    EXPECT_THAT(text, HasSubstr("#define VP_X_child 1"));
    EXPECT_THAT(text, HasSubstr("#define VP_X_parent 1"));
}

// --strip: helper values become their bits and a split structure that a
// bundle states goes, so vpCreateDevice never chains the same feature twice;
// --intermediate keeps the stripped documents.
TEST(LibraryCommand, StripRewritesTheProfilesBeforeGenerating) {
    testing::ScratchDir dir;
    // States timelineSemaphore twice, in the Vulkan 1.2 bundle and in the split structure, and
    // uses a helper value for the shader stages, so one document exercises both kinds of
    // stripping. It sits in its own 'in' directory, which keeps it apart from the outputs when the
    // directory is given as input.
    const std::string input = dir.write("in/strip.json", R"({
        "$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
        "capabilities": {"b": {
            "features": {"VkPhysicalDeviceVulkan12Features": {"timelineSemaphore": true},
                         "VkPhysicalDeviceTimelineSemaphoreFeatures": {"timelineSemaphore": true}},
            "properties": {"VkPhysicalDeviceVulkan11Properties": {
                "subgroupSupportedStages": ["VK_SHADER_STAGE_ALL_GRAPHICS"]}}}},
        "profiles": {"VP_X_strip": {"version": 1, "api-version": "1.2.0", "label": "l", "description": "d",
                                    "capabilities": ["b"]}}})");
    fs::create_directories(dir.path() + "/plain");
    fs::create_directories(dir.path() + "/stripped");
    fs::create_directories(dir.path() + "/mid");
    base::LogCapture logs;
    LibraryOptions o;
    o.registry = CAPLUME_REAL_REGISTRY;
    o.input = dir.path() + "/in";
    o.modes = {"header-only"};
    o.output = dir.path() + "/plain";
    // The run without stripping is the control: it proves that the split structure and the helper
    // value do appear when nothing removes them. Without it, the checks for their absence could
    // pass for the wrong reason.
    main_library(o);
    o.output = dir.path() + "/stripped";
    o.strip = true;
    o.intermediate = dir.path() + "/mid";
    main_library(o);

    const std::string plain = testing::read_text(dir.path() + "/plain/vulkan_profiles.hpp");
    const std::string stripped = testing::read_text(dir.path() + "/stripped/vulkan_profiles.hpp");
    // Used with EXPECT_TRUE and EXPECT_FALSE, so a failed check prints the expression and not the
    // whole generated header, as a string matcher would.
    auto has = [](const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    };
    // The case label is searched for instead of the bare structure type, because the label marks
    // where the generated code handles that structure.
    const std::string split = "case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TIMELINE_SEMAPHORE_FEATURES:";
    EXPECT_TRUE(has(plain, split));
    EXPECT_TRUE(has(plain, "VK_SHADER_STAGE_ALL_GRAPHICS"));
    EXPECT_FALSE(has(stripped, split));
    EXPECT_FALSE(has(stripped, "VK_SHADER_STAGE_ALL_GRAPHICS"));
    // VK_SHADER_STAGE_ALL_GRAPHICS is 0x1F, the union of the vertex, two tessellation, geometry
    // and fragment bits (0x1 to 0x10). After stripping, the fragment bit must be spelled out; the
    // saved document is checked for the vertex bit below.
    EXPECT_TRUE(has(stripped, "VK_SHADER_STAGE_FRAGMENT_BIT"));
    // The bundle has to survive, otherwise removing the duplicate would have lost the feature
    // altogether.
    EXPECT_TRUE(has(stripped, "case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES:"));
    // The intermediate document keeps the file name of its input. Reading it checks the stripping
    // itself, apart from what the generator makes of the result.
    const std::string mid = testing::read_text(dir.path() + "/mid/strip.json");
    EXPECT_THAT(mid, Not(HasSubstr("VkPhysicalDeviceTimelineSemaphoreFeatures")));
    EXPECT_THAT(mid, HasSubstr("VK_SHADER_STAGE_VERTEX_BIT"));
}

// The validate setting checks the input first: a file that fails stops the
// run before anything is written; a valid input is validated, then generated.
TEST(LibraryCommand, ValidationRunsFirstWhenAsked) {
    testing::ScratchDir dir;
    fs::create_directories(dir.path() + "/out");
    // The version is the string 'one' where the schema wants a number, so the schema mode alone is
    // enough to reject the file.
    const std::string bad = dir.write("bad/bad.json", R"({
        "$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
        "capabilities": {"b": {}},
        "profiles": {"VP_X_bad": {"version": "one", "api-version": "1.3.204", "label": "l",
                                  "description": "d", "capabilities": ["b"]}}})");
    LibraryOptions o;
    o.registry = CAPLUME_REAL_REGISTRY;
    o.input = dir.path() + "/bad";
    o.output = dir.path() + "/out";
    o.validate = std::vector<std::string>{"schema"};
    {
        // The inner block ends this capture before the second one starts, so the log checks of the
        // two runs stay separate.
        base::LogCapture logs;
        try {
            main_library(o);
            ADD_FAILURE() << "no error";
        } catch (const base::Error& e) {
            EXPECT_EQ(e.status(), 1);
            // Compared in full, unlike the fragments elsewhere: the message names the input path
            // exactly as it was passed in, here a directory.
            EXPECT_EQ(std::string(e.what()),
                      "Validation of '" + dir.path() + "/bad' failed; no library was generated");
            EXPECT_THAT(logs.text(), HasSubstr("failed schema validation"));
        }
        EXPECT_TRUE(fs::is_empty(dir.path() + "/out"));
    }
    // Captures from Info level because the line reporting a successful validation is looked for in
    // the log.
    base::LogCapture logs(base::Level::Info);
    o.input = kSmall;
    o.validate = std::vector<std::string>{"schema", "analysis"};
    // The output directory was just found empty, so the header checked below can only come from
    // this run. Together with the log line it shows that validation was followed by generation.
    main_library(o);
    EXPECT_THAT(logs.text(), HasSubstr("Validated 1 file(s) against generated schema."));
    EXPECT_TRUE(fs::exists(dir.path() + "/out/vulkan_profiles.hpp"));
}

}  // namespace
}  // namespace caplume::gen
