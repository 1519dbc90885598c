// The `check` command from the command line on the real registry: text and
// JSON reports (the JSON validated against the report schema shipped with the
// tool), the exit status, profile selection and device choice, and bad input
// that must end with one ERROR line and leave no report behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/cli_tester.h"
#include "base/file_io.h"
#include "base/json_schema.h"
#include "profiles/profile_files.h"

namespace caplume::app {
namespace {

// Drives the `check` command in-process through CliTester, on one device file and one profiles
// file written to the tester's temporary directory before each fixture test. The fixture's helper
// puts the common arguments first and the test's extras after them; the exit status, the captured
// streams and the written report are then compared with expected values. JSON reports also go
// through the shipped schema, and one test sends a `validate` report through that same schema, so
// both commands are held to one report format. The findings expected from `check` follow from the
// two JSON texts below: change a number there and the expectations move with it.
base::Json read_json(const std::string& path) { return profiles::parse_json_text(base::read_file(path)); }

// A device as another tool writes it: its own schema base URL.
const char* const kDevice = R"({
    "$schema": "https://schema.example.org/vulkan/profiles-0.8-latest.json#",
    "capabilities": {"device": {
        "extensions": {"VK_KHR_maintenance4": 2},
        "features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true, "shaderInt64": false}},
        "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192,
            "minMemoryMapAlignment": 64}}},
        "queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT"],
            "queueCount": 1}}]}},
    "profiles": {"VP_DEV_gpu": {"version": 1, "api-version": "1.3.250", "capabilities": ["device"]}}
})";

// Block `ok` is met by the device above: it asks for 4096 where the device has 8192, and for
// extension version 1 where it has 2. Block `big` asks for 16384 and for shaderInt64, which the
// device reports as false, so it gives two unmet requirements. VP_TEST_bad takes both blocks, and
// only `big` fails it.
const char* const kProfiles = R"({
    "$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
    "capabilities": {
        "ok": {"extensions": {"VK_KHR_maintenance4": 1},
               "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}}},
        "big": {"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 16384}}},
                "features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true}}}
    },
    "profiles": {
        "VP_TEST_good": {"version": 1, "api-version": "1.3.0", "label": "l", "description": "d",
                         "capabilities": ["ok"]},
        "VP_TEST_bad": {"version": 1, "api-version": "1.3.0", "label": "l", "description": "d",
                        "capabilities": ["ok", "big"]}
    }
})";

class CheckCommand : public ::testing::Test {
  protected:
    // Both files must exist before check() runs, since its fixed arguments name them.
    void SetUp() override {
        t.tmp.write("device.json", kDevice);
        t.tmp.write("profiles.json", kProfiles);
    }
    // `extra` goes last so that a one-value option given again replaces the fixed one: a second
    // `--device` swaps the device without restating the rest. The bad-input cases count on this.
    CliResult check(std::vector<std::string> extra) {
        std::vector<std::string> args = {"check",
                                         "-r",
                                         CAPLUME_REAL_REGISTRY,
                                         "-i",
                                         "$tmpdir/profiles.json",
                                         "--device",
                                         "$tmpdir/device.json"};
        args.insert(args.end(), extra.begin(), extra.end());
        return t.run(args);
    }
    CliTester t;
};

TEST_F(CheckCommand, TextReportListsFindingsAndOneSummaryLinePerProfile) {
    // No `-o`, so the report comes on standard output. Status 1 tells here that a profile is not
    // supported, not that the run broke down: standard error stays empty.
    CliResult r = check({});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    // Under limittype 'max' a requirement above the device's value is unmet: 16384 against 8192
    // fails, while the 4096 of block `ok` passes by the same rule.
    EXPECT_NE(
        r.out.find("  error [property] Block 'big': VkPhysicalDeviceProperties.limits.maxImageDimension2D is "
                   "8192, the profile requires at least 16384 (limittype 'max')\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  error [feature] Block 'big': VkPhysicalDeviceFeatures.shaderInt64 is false"),
              std::string::npos)
        << r.out;
    // Both summaries are sought as one string, which fixes their order and lets no line stand
    // between them. The 2 counts the property and the feature checked above.
    EXPECT_NE(r.out.find("\nVP_TEST_good: supported\nVP_TEST_bad: NOT supported (2 unmet requirements)\n"),
              std::string::npos)
        << r.out;

    // With the failing profile left out the same files give status 0, so the status depends on the
    // chosen profiles and not on everything the file defines.
    CliResult good = check({"--input-profiles", "VP_TEST_good"});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out.find("VP_TEST_bad"), std::string::npos);
    EXPECT_NE(good.out.find("VP_TEST_good: supported\n"), std::string::npos);
}

TEST_F(CheckCommand, JsonReportValidatesAgainstTheShippedSchema) {
    // Taken from the build directory, so the schema must be in place there before this test runs.
    const std::string schema_path =
        std::string(CAPLUME_BUILD_DIR) + "/share/caplume/report/caplume-report.json";
    base::JsonSchema schema = base::JsonSchema::compile(read_json(schema_path));
    CliResult r = check({"--format", "json", "-o", "$tmpdir/report.json"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    base::Json report = read_json(t.path("report.json"));
    // The result tests true when there is a violation. Its message is read only if the expectation
    // fails, which is just when there is one to read.
    auto violation = schema.validate(report);
    EXPECT_FALSE(violation) << violation->message << " at " << violation->location();
    // An ASSERT, because the indexed checks below mean nothing if the list has another length.
    ASSERT_EQ(report["findings"].size(), 2u);
    // The feature finding comes first although block `big` writes its properties before its
    // features, so these indexes rest on the report's order, not the file's.
    EXPECT_EQ(report["findings"][0]["path"], "VkPhysicalDeviceFeatures.shaderInt64");
    EXPECT_EQ(report["findings"][0]["required"], true);
    EXPECT_EQ(report["findings"][0]["actual"], false);
    const base::Json& f = report["findings"][1];
    EXPECT_EQ(f["profile"], "VP_TEST_bad");
    EXPECT_EQ(f["rule"], "property");
    EXPECT_EQ(f["path"], "VkPhysicalDeviceProperties.limits.maxImageDimension2D");
    EXPECT_EQ(f["required"], 16384);
    EXPECT_EQ(f["actual"], 8192);
    // Profiles stand in the order of the input file: good, then bad. Sorting by name would swap
    // these two.
    EXPECT_EQ(report["profiles"][0]["supported"], true);
    EXPECT_EQ(report["profiles"][1]["supported"], false);
    // No `--device-profile` was given: the device file has a single profile, and that one is
    // taken.
    EXPECT_EQ(report["device"]["profile"], "VP_DEV_gpu");

    // A report that is not what the schema describes is refused by it.
    base::Json broken = report;
    // Guards against a schema that accepts anything, which would make the passing validation above
    // worthless.
    broken["findings"][0].erase("actual");
    EXPECT_TRUE(schema.validate(broken));
}

TEST(ValidateJsonReport, FindingsOfBothModesValidateAgainstTheShippedSchema) {
    const std::string schema_path =
        std::string(CAPLUME_BUILD_DIR) + "/share/caplume/report/caplume-report.json";
    base::JsonSchema schema = base::JsonSchema::compile(read_json(schema_path));
    const std::string mini = std::string(CAPLUME_TESTDATA_DIR) + "/model/builder/vk.xml";
    const std::string mixed = std::string(CAPLUME_TESTDATA_DIR) + "/validate/mixed";
    CliTester t;
    CliResult r =
        t.run({"validate", "-i", mixed, "-r", mini, "--format", "json", "-o", "$tmpdir/report.json"});
    EXPECT_EQ(r.status, 1) << r.err;
    base::Json report = read_json(t.path("report.json"));
    auto violation = schema.validate(report);
    EXPECT_FALSE(violation) << violation->message << " at " << violation->location();
    EXPECT_EQ(report["command"], "validate");
    // Each finding becomes one line of severity, rule, file, profile and path, so a single
    // comparison fixes count, order and content. Empty fields keep their blanks: the schema
    // finding has no profile, hence two blanks after c_invalid.json, and the analysis findings
    // have no path, hence the blank at the end.
    std::vector<std::string> seen;
    for (const auto& f : report["findings"])
        seen.push_back(f["severity"].get<std::string>() + " " + f["rule"].get<std::string>() + " " +
                       base::file_name(f["file"].get<std::string>()) + " " + f["profile"].get<std::string>() +
                       " " + f["path"].get<std::string>());
    EXPECT_EQ(
        seen,
        (std::vector<std::string>{
            "error schema c_invalid.json  capabilities -> base -> features -> VkPhysicalDeviceFeatures -> "
            "robustBufferAccess",
            // Analysis findings name the file and the profile they are about.
            "warning analysis b_newer.json VP_TEST_newer ", "warning analysis b_newer.json VP_TEST_newer ",
            // And the value the schema refused, by the value rule.
            "error analysis c_invalid.json VP_TEST_invalid "}));
    EXPECT_EQ(report["findings"][0]["actual"], "yes");

    // Without findings: an empty list, status 0, on the standard output.
    CliResult clean =
        t.run({"validate", "-i", mixed + "/a_base.json", "-r", mini, "-m", "schema", "--format", "json"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    // Parsing the whole of standard output also requires that nothing but the JSON is printed
    // there.
    base::Json empty = profiles::parse_json_text(clean.out);
    EXPECT_EQ(empty["findings"], base::Json::array());
    EXPECT_FALSE(schema.validate(empty));
}

TEST_F(CheckCommand, BadInputEndsWithOneErrorAndWritesNothing) {
    t.tmp.write("two.json",
                R"({"profiles": {"VP_A_a": {"capabilities": []}, "VP_B_b": {"capabilities": []}}})");
    t.tmp.write("broken.json", "{\"profiles\": {");
    // An earlier report already stands at the output path. Each case must leave it untouched,
    // which also catches a command that empties its output file before it has checked its input.
    t.tmp.write("report.json", "previous");
    ::mkfifo(t.path("fifo").c_str(), 0600);
    // `error` is a part sought anywhere in standard error, so a bare "ERROR: " accepts any such
    // message. Status 2 marks a usage error from option parsing, status 1 a failure after it.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* error;
    };
    // A plain blocking open of the fifo would wait for a writer that never comes, so a command
    // that tried it would hang this test. The messages can spell `$tmpdir` because CliTester puts
    // that word back in place of the real path in standard error.
    const std::vector<Case> cases = {
        {{"--device", "$tmpdir/missing.json"}, 1, "ERROR: Cannot read device file '$tmpdir/missing.json'"},
        {{"--device", "$tmpdir/broken.json"},
         1,
         "ERROR: Device file '$tmpdir/broken.json' is not valid JSON"},
        {{"--device", "$tmpdir/fifo"}, 1, "ERROR: Cannot read device file '$tmpdir/fifo'"},
        {{"--device", "$tmpdir"}, 1, "ERROR: Cannot read device file '$tmpdir'"},
        {{"--device", "$tmpdir/two.json"},
         1,
         "ERROR: Device file '$tmpdir/two.json' describes 2 profiles ('VP_A_a', 'VP_B_b'): choose one with "
         "--device-profile"},
        {{"--device-profile", "VP_X_none"},
         1,
         "ERROR: Device file '$tmpdir/device.json' has no profile 'VP_X_none'"},
        {{"--input-profiles", "VP_TEST_good,VP_TEST_\"odd\nname"},
         1,
         "ERROR: Profile 'VP_TEST_\"odd\nname' is not defined in $tmpdir/profiles.json"},
        {{"-i", "$tmpdir/nothing"}, 1, "ERROR: "},
        {{"--format", "xml"}, 2, "invalid choice: 'xml'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "$tmpdir/report.json"});
        CliResult r = check(args);
        SCOPED_TRACE(base::join(c.args, " "));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(base::read_file(t.path("report.json")), "previous");
    }
    // The device choice by name works where the file has several.
    t.tmp.write("two.json",
                std::string(kDevice).replace(std::string(kDevice).find("\"profiles\": {"), 13,
                                             "\"profiles\": {\"VP_DEV_other\": {\"capabilities\": []}, "));
    // The rewritten file lists VP_DEV_other, with no capabilities, ahead of VP_DEV_gpu. Taking the
    // first profile instead of the named one would offer nothing that VP_TEST_good asks for.
    CliResult chosen = check({"--device", "$tmpdir/two.json", "--device-profile", "VP_DEV_gpu",
                              "--input-profiles", "VP_TEST_good"});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
}

}  // namespace
}  // namespace caplume::app
