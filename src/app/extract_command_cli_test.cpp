// The `extract` command from the command line: the merge rules as a pulled
// child profile shows them, cycles of required profiles, the schema of the
// new file, output paths and options, and failures that leave nothing
// written.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/cli_tester.h"
#include "base/file_io.h"
#include "profiles/profile_files.h"

namespace caplume::app {
namespace {

base::Json read_json(const std::string& path) { return profiles::parse_json_text(base::read_file(path)); }
// Compact text without the blanks after separators, so expected texts stay
// short (no fixture string holds ", " or "\": ").
std::string compact(const base::Json& v) {
    return base::replace_all(base::replace_all(base::write_json_compact(v), "\": ", "\":"), ", ", ",");
}

std::string schema_line(const std::string& header) {
    return R"("$schema": "https://schema.tavrune.org/vulkan/profiles-)" + header + R"(.json#")";
}

// One file of one profile with one block; `parents` are its required profiles.
std::string profile_file(const std::string& name, const std::string& block, const std::string& parents = "",
                         const std::string& header = "0.8.2-303") {
    return "{" + schema_line(header) + R"(, "capabilities": {"block": )" + block + R"(}, "profiles": {")" +
           name + R"(": {"version": 1, "api-version": "1.3.250", "label": "l", "description": "d",
           "profiles": [)" +
           parents + R"(], "capabilities": ["block"]}}})";
}

TEST(ExtractCommand, PulledChildMergesItsParentsRequirements) {
    struct Row {
        std::string member;  // a member of the limits
        std::string parent, child, merged;
    } rows[] = {
        {"maxImageDimension2D", "4096", "8192", "8192"},
        {"minMemoryMapAlignment", "4096", "64", "64"},
        {"bufferImageGranularity", "131072", "1024", "1024"},
        {"pointSizeRange", "[1.0, 64.0]", "[0.5, 32.0]", "[0.5,64.0]"},
        {"maxComputeWorkGroupSize", "[1024, 1024, 64]", "[512, 2048, 64]", "[1024,2048,64]"},
        {"framebufferColorSampleCounts", R"(["VK_SAMPLE_COUNT_4_BIT"])",
         R"(["VK_SAMPLE_COUNT_16_BIT", "VK_SAMPLE_COUNT_1_BIT"])",
         R"(["VK_SAMPLE_COUNT_1_BIT","VK_SAMPLE_COUNT_4_BIT","VK_SAMPLE_COUNT_16_BIT"])"},
        {"maxSamplerAnisotropy", "16.0", "16", "16.0"},
    };
    auto block = [&](bool parent, const char* timeline) {
        std::string limits;
        for (const auto& r : rows)
            limits +=
                (limits.empty() ? "" : ", ") + ("\"" + r.member + "\": ") + (parent ? r.parent : r.child);
        return R"({"features": {"VkPhysicalDeviceVulkan12Features": {"timelineSemaphore": )" +
               std::string(timeline) + R"(}}, "properties": {"VkPhysicalDeviceProperties": {"limits": {)" +
               limits + "}}}}";
    };
    CliTester t;
    t.tmp.write("in/parent.json", profile_file("VP_T_parent", block(true, "false")));
    t.tmp.write("in/child.json", profile_file("VP_T_child", block(false, "true"), R"("VP_T_parent")"));
    CliResult r = t.run({"extract", "-i", "$tmpdir/in", "-o", "$tmpdir/out.json", "--input-profiles",
                         "VP_T_child", "-m", "pull-required-profiles"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    base::Json doc = read_json(t.path("out.json"));
    const base::Json& pulled = doc.at("capabilities").at("VP_T_child_block");
    const base::Json& limits = pulled.at("properties").at("VkPhysicalDeviceProperties").at("limits");
    for (const auto& row : rows) EXPECT_EQ(compact(limits.at(row.member)), row.merged) << row.member;
    EXPECT_EQ(pulled.at("features").at("VkPhysicalDeviceVulkan12Features").at("timelineSemaphore"), true);
    EXPECT_EQ(compact(doc.at("profiles").at("VP_T_child").at("profiles")), "[]");
    // A float stays a float in the file.
    EXPECT_NE(base::read_file(t.path("out.json")).find("\"maxSamplerAnisotropy\": 16.0\n"),
              std::string::npos);
}

TEST(ExtractCommand, RequiredProfilesInACycleAreCollectedOnce) {
    CliTester t;
    t.tmp.write("in/a.json", profile_file("VP_T_a", R"({"extensions": {"VK_KHR_a": 1}})", R"("VP_T_b")"));
    t.tmp.write("in/b.json", profile_file("VP_T_b", R"({"extensions": {"VK_KHR_b": 2}})", R"("VP_T_a")"));
    CliResult r = t.run({"extract", "-i", "$tmpdir/in", "-o", "$tmpdir/out.json", "--input-profiles",
                         "VP_T_a,VP_T_b", "-m", "pull-required-profiles"});
    ASSERT_EQ(r.status, 0) << r.err;
    base::Json doc = read_json(t.path("out.json"));
    EXPECT_EQ(compact(doc.at("capabilities")),
              R"({"VP_T_a_block":{"extensions":{"VK_KHR_b":2,"VK_KHR_a":1}},)"
              R"("VP_T_b_block":{"extensions":{"VK_KHR_a":1,"VK_KHR_b":2}}})");
}

TEST(ExtractCommand, SchemaOfTheNewFileIsTheNewestOfItsSources) {
    struct Case {
        std::string first, second, expected;
    } cases[] = {
        {"0.8.2-250", "0.8.2-303", "0.8.2-303"},
        {"0.8.2-303", "0.8.2-250", "0.8.2-303"},
        {"0.8-latest", "0.8.2-303", "0.8.2-303"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        CliTester t;
        t.tmp.write("in/1.json", profile_file("VP_T_x", "{}", "", c.first));
        t.tmp.write("in/2.json", profile_file("VP_T_y", "{}", "", c.second));
        CliResult r = t.run(
            {"extract", "-i", "$tmpdir/in", "-o", "$tmpdir/out.json", "--input-profiles", "VP_T_y, VP_T_x"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_json(t.path("out.json")).at("$schema"),
                  "https://schema.tavrune.org/vulkan/profiles-" + c.expected + ".json#");
    }
}

TEST(ExtractCommand, ReferenceModeOutputsAndOptions) {
    CliTester t;
    t.tmp.write("in/a.json", profile_file("VP_T_a", R"({"extensions": {"VK_KHR_a": 1}})", R"("VP_T_b")"));
    CliResult r = t.run({"extract", "-i", "$tmpdir/in/a.json", "-o", "$tmpdir/out", "--input-profiles",
                         "VP_T_a", "--format", "flatten", "--contributors", R"({"Ann": {"company": "A"}})",
                         "--history", "", "--verbose"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("INFO: Extracted profile(s) (VP_T_a) saved to $tmpdir/out\n"), std::string::npos)
        << r.err;
    // A path without .json is a directory receiving the file under its own name.
    std::string text = base::read_file(t.path("out/out"));
    EXPECT_NE(text.find(R"("capabilities": [ "VP_T_a_block" ])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("profiles": [ "VP_T_b" ])"), std::string::npos) << text;
    base::Json doc = read_json(t.path("out/out"));
    EXPECT_EQ(compact(doc.at("contributors")), R"({"Ann":{"company":"A"}})");
    EXPECT_FALSE(doc.contains("history"));
    EXPECT_EQ(compact(doc.at("capabilities")), R"({"VP_T_a_block":{"extensions":{"VK_KHR_a":1}}})");
}

TEST(ExtractCommand, ExtractedExamplesValidateOnTheRealRegistry) {
    // Every block the new file names is defined in it, and it passes the
    // schema of the real registry and the analysis.
    const std::string examples = std::string(CAPLUME_SOURCE_DIR) + "/examples";
    for (const char* mode : {"reference-required-profiles", "pull-required-profiles"}) {
        SCOPED_TRACE(mode);
        CliTester t;
        CliResult r =
            t.run({"extract", "-i", examples, "-o", "$tmpdir/out.json", "-m", mode, "--input-profiles",
                   "VP_TAVRUNE_desktop_advanced_2025,VP_TAVRUNE_desktop_baseline_2024,"
                   "VP_TAVRUNE_mobile_video_2025,VP_TAVRUNE_mobile_2024"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        r = t.run({"validate", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/out.json"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ExtractCommand, FailuresWriteNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        std::string err;
    } cases[] = {
        {"a profile no file defines",
         {"--input-profiles", "VP_T_a,VP_NONE"},
         "ERROR: Profile 'VP_NONE' not found in input files.\n"},
        {"two different blocks for one name",
         {"--input-profiles", "VP_T_a,VP_T_a_b"},
         "ERROR: Block name 'VP_T_a_b_x' would hold two different blocks: block 'b_x' of profile 'VP_T_a' "
         "('$tmpdir/in/a.json') and block 'x' of profile 'VP_T_a_b' ('$tmpdir/in/ab.json'); rename one of "
         "them\n"},
        {"the same profiles pulled: their blocks are named after the profiles",
         {"--input-profiles", "VP_T_a_b,VP_T_a", "-m", "pull-required-profiles"},
         ""},
        {"no profile names",
         {"--input-profiles", " , "},
         "ERROR: Extract command requires '--input-profiles'\n"},
        {"contributors that are not JSON",
         {"--input-profiles", "VP_T_a", "--contributors", "{\"a\""},
         "ERROR: Failed to parse '--contributors' JSON string: Expecting ':' delimiter: line 1 column 5 "
         "(char "
         "4)\n"},
        {"contributors that are no object",
         {"--input-profiles", "VP_T_a", "--contributors", "[]"},
         "ERROR: Failed to parse '--contributors' JSON string: expected a JSON object\n"},
        {"history that is no array",
         {"--input-profiles", "VP_T_a", "--history", "{}"},
         "ERROR: Failed to parse '--history' JSON string: expected a JSON array\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CliTester t;
        // "VP_T_a" + "b_x" and "VP_T_a_b" + "x" make one name.
        t.tmp.write("in/a.json",
                    base::replace_all(profile_file("VP_T_a", R"({"extensions": {"VK_KHR_a": 1}})"),
                                      "\"block\"", "\"b_x\""));
        t.tmp.write("in/ab.json", base::replace_all(profile_file("VP_T_a_b", "{}"), "\"block\"", "\"x\""));
        t.tmp.write("out.json", "previous");
        std::vector<std::string> args = {"extract", "-i", "$tmpdir/in", "-o", "$tmpdir/out.json"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        CliResult r = t.run(args);
        if (c.err.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(compact(read_json(t.path("out.json")).at("profiles").at("VP_T_a").at("capabilities")),
                      R"(["VP_T_a_block"])");
            continue;
        }
        EXPECT_EQ(base::read_file(t.path("out.json")), "previous");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
}  // namespace caplume::app
