// The validate command through the front end: exit statuses and what a
// user sees on the error stream at each log level.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/cli_tester.h"
#include "app/command_table.h"
#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "schema/validate_command.h"

namespace caplume::app {
namespace {

using ::testing::HasSubstr;

// Strings at namespace scope in one source file are initialised from top to bottom, so `kMixed`
// has to stay above the expected messages that are built from it.
const std::string kMini = std::string(CAPLUME_TESTDATA_DIR) + "/model/builder/vk.xml";
const std::string kMixed = std::string(CAPLUME_TESTDATA_DIR) + "/validate/mixed";
// What the schema mode prints for the directory. It is the only line with `-m schema`, and it
// comes first when both modes run.
const std::string kInvalidLine =
    "ERROR: Profile file '" + kMixed +
    "/c_invalid.json' failed schema validation: Expected boolean, found string "
    "(at capabilities -> base -> features -> VkPhysicalDeviceFeatures -> robustBufferAccess)\n";
// Printed by the analysis, ahead of its error. Both lines come from a profile that targets 1.0: it
// inherits a profile that targets 1.1, and it uses a structure that needs 1.1. `--quiet` drops
// them.
const std::string kWarnings =
    "WARNING: Profile 'VP_TEST_newer' targets Vulkan VK_VERSION_1_0 but inherits profile 'VP_TEST_base' "
    "which "
    "targets newer Vulkan VK_VERSION_1_1\n"
    "WARNING: Core structure 'VkPhysicalDeviceWidgetFeatures' requires Vulkan 1.1 but profile "
    "'VP_TEST_newer' "
    "targets Vulkan VK_VERSION_1_0\n";
// The analysis holds the same value to the member's type.
const std::string kInvalidValue = "ERROR: '" + kMixed +
                                  "/c_invalid.json', profile 'VP_TEST_invalid', block 'base', structure "
                                  "'VkPhysicalDeviceFeatures', member 'robustBufferAccess': \"yes\" is not a "
                                  "valid value: expected true or false\n";

// Compares the complete error stream, so a line that is added, lost or moved fails a row. Without
// `-m` both modes run, the schema finding first. `--quiet` takes away the warnings but neither the
// errors nor the status 1 that they cause.
TEST(ValidateCli, StatusesAndLines) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // the whole error stream
    };
    const Case cases[] = {
        {{"validate", "-i", kMixed, "-r", kMini}, 1, kInvalidLine + kWarnings + kInvalidValue},
        {{"validate", "-i", kMixed, "-r", kMini, "--quiet"}, 1, kInvalidLine + kInvalidValue},
        {{"validate", "-i", kMixed, "-r", kMini, "-m", "analysis"}, 1, kWarnings + kInvalidValue},
        {{"validate", "-i", kMixed + "/a_base.json", "-r", kMini, "-m", "schema"}, 0, ""},
        {{"validate", "-i", "$tmpdir/missing", "-r", kMini},
         1,
         "ERROR: Input path '$tmpdir/missing' does not exist\n"},
        {{"validate", "-i", kMixed, "-r", kMini, "-s", "$tmpdir/profiles-x.json", "-m", "schema"},
         1,
         "ERROR: The schema file '$tmpdir/profiles-x.json' is not a profiles schema: it needs a draft-07 "
         "\"$schema\" and an \"$id\" starting with 'https://schema.tavrune.org/vulkan/profiles-0.'\n"},
        {{"validate", "-i", kMixed, "-r", "$tmpdir/missing.xml"}, 1, ""},  // checked below by prefix
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // A new tester for each row, so no row sees files that an earlier one left behind.
        // Arguments and expected texts both spell its directory as `$tmpdir`.
        CliTester t;
        // Valid JSON with neither `$schema` nor `$id`, so it is refused as a schema rather than as
        // unreadable. Only the row with `-s` names it.
        t.tmp.write("profiles-x.json", R"({"type": "object"})");
        CliResult r = t.run(c.args);
        EXPECT_EQ(r.status, c.status);
        // An empty expectation has two meanings, told apart by the status. With status 1 the
        // wording is left open and only the `ERROR: ` prefix is checked; with status 0 the stream
        // has to be empty, as for `a_base.json`.
        if (c.err.empty() && c.status != 0)
            EXPECT_THAT(r.err, testing::StartsWith("ERROR: ")) << r.err;
        else
            EXPECT_EQ(r.err, c.err);
        // Findings and failures go to the error stream alone, so standard output stays empty in
        // each row, failing or not.
        EXPECT_EQ(r.out, "");
    }
}

// A file named by itself that is JSON but no profile file is an error; in a
// directory such files are skipped. Profile files under another schema base
// URL are read once the base URL is set.
TEST(ValidateCli, FilesThatAreNotProfileFiles) {
    // Holds the text "yes" where a boolean belongs, so the file yields a schema finding and an
    // analysis finding as soon as it is read. That makes the two outcomes easy to tell apart:
    // status 1 when it was read, status 0 when it was skipped.
    const std::string kForeign = R"({"$schema": "https://other.example/vulkan/profiles-0.8.2-42.json#",
        "capabilities": {"b": {"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": "yes"}}}},
        "profiles": {"VP_TEST_f": {"version": 1, "api-version": "1.0.0", "label": "F", "description": "F",
                                   "capabilities": ["b"]}}})";
    const std::string kForeignInvalid =
        "ERROR: Profile file '$tmpdir/d/foreign.json' failed schema validation: Expected boolean, found "
        "string "
        "(at capabilities -> b -> features -> VkPhysicalDeviceFeatures -> robustBufferAccess)\n";
    const std::string kForeignValue =
        "ERROR: '$tmpdir/d/foreign.json', profile 'VP_TEST_f', block 'b', structure "
        "'VkPhysicalDeviceFeatures', "
        "member 'robustBufferAccess': \"yes\" is not a valid value: expected true or false\n";
    // In the directory, the other tool's file with profiles is named.
    const std::string kForeignInvalidInDirectory =
        kForeignInvalid +
        "WARNING: Skipping '$tmpdir/d/vulkaninfo.json': its \"$schema\" does not start with "
        "'https://other.example/vulkan/profiles-0.'\n" +
        kForeignValue;
    // The directory also holds `array.json`, which gets no line here: it is skipped silently
    // because it has no profiles to lose. Skipping alone leaves the status at 0.
    const std::string kSkipped =
        "WARNING: Skipping '$tmpdir/d/foreign.json': its \"$schema\" has the schema base URL "
        "'https://other.example/' instead of 'https://schema.tavrune.org/' (use --schema-base-url "
        "https://schema.tavrune.org/ --schema-base-url https://other.example/ to read it too)\n"
        // A file with profiles that is skipped for its `$schema` is named too.
        "WARNING: Skipping '$tmpdir/d/vulkaninfo.json': its \"$schema\" does not start with "
        "'https://schema.tavrune.org/vulkan/profiles-0.'\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::vector<std::string> kRun = {"validate", "-r", kMini};
    // Puts the command name and the registry in front of a row's own arguments. The last row is
    // written out in full instead, since its `--schema-base-url` has to come before the command
    // name.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), kRun.begin(), kRun.end());
        return args;
    };
    // The same files appear named and inside their directory, which turns an error with status 1
    // into a skip with status 0. The base URL is given once without its trailing slash and twice
    // with it, and `foreign.json` is read in all three rows.
    const Case cases[] = {
        {run({"-i", kMixed + "/d_other.json"}), 1,
         "ERROR: '" + kMixed + "/d_other.json' is not a profile file: it has no \"profiles\" member\n"},
        {run({"-i", "$tmpdir/d/array.json", "-m", "analysis"}), 1,
         "ERROR: '$tmpdir/d/array.json' is not a profile file: it is not a JSON object\n"},
        {run({"-i", "$tmpdir/d/vulkaninfo.json"}), 1,
         "ERROR: '$tmpdir/d/vulkaninfo.json' is not a profile file: its \"$schema\" does not start with "
         "'https://schema.tavrune.org/vulkan/profiles-0.'\n"},
        {run({"-i", "$tmpdir/d/foreign.json", "-m", "schema"}), 1,
         "ERROR: '$tmpdir/d/foreign.json' is not a profile file: its \"$schema\" has the schema base URL "
         "'https://other.example/' instead of 'https://schema.tavrune.org/' (use --schema-base-url "
         "https://schema.tavrune.org/ --schema-base-url https://other.example/ to read it too)\n"},
        // In a directory: skipped, the foreign one with one WARNING although both modes run.
        {run({"-i", "$tmpdir/d"}), 0, kSkipped},
        {run({"-i", "$tmpdir/d", "-m", "analysis"}), 0, kSkipped},
        // Read once the base URL is set, before or after the command name.
        {run({"-i", "$tmpdir/d/foreign.json", "--schema-base-url", "https://other.example"}), 1,
         kForeignInvalid + kForeignValue},
        {run({"-i", "$tmpdir/d", "--schema-base-url", "https://other.example/"}), 1,
         kForeignInvalidInDirectory},
        {{"--schema-base-url", "https://other.example/", "validate", "-r", kMini, "-i", "$tmpdir/d"},
         1,
         kForeignInvalidInDirectory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CliTester t;
        t.tmp.write("d/foreign.json", kForeign);
        t.tmp.write("d/array.json", "[1, 2]");
        // The `profiles` member is present though empty, so the file gets past the check that
        // refuses `d_other.json` and is turned down for its `$schema` instead.
        t.tmp.write("d/vulkaninfo.json",
                    R"({"$schema": "https://x.example/devsim-1.json#", "profiles": {}})");
        CliResult r = t.run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

// The JSON report carries what the text says: the reason a file could not be
// read, why a schema cannot be used, and an input the command refuses; and
// `-o` with the text format is refused rather than left empty.
TEST(ValidateCli, JsonReportCarriesWhatTheTextSays) {
    struct Case {
        // Label for the failure trace; the command never sees it.
        const char* what;
        std::vector<std::string> args;
        std::string rule;
        std::string file;
        std::string message;
    };
    const std::string not_schema =
        "The schema file '$tmpdir/profiles-x.json' is not a profiles schema: it needs a draft-07 \"$schema\" "
        "and an \"$id\" starting with 'https://schema.tavrune.org/vulkan/profiles-0.'";
    // Each row leads to exactly one finding. The first shows that broken JSON found in a directory
    // is reported, unlike readable JSON that merely is no profile file.
    const Case cases[] = {
        {"a file that is not JSON, with the parser's reason",
         {"-i", "$tmpdir/d", "-m", "schema"},
         "unreadable",
         "$tmpdir/d/broken.json",
         "Failed to load profile file '$tmpdir/d/broken.json': Expecting property name enclosed in double "
         "quotes: line 1 column 2 (char 1)"},
        {"a schema that is no profiles schema",
         {"-i", kMixed + "/a_base.json", "-m", "schema", "-s", "$tmpdir/profiles-x.json"},
         "schema",
         "$tmpdir/profiles-x.json",
         not_schema},
        {"a named file that is no profile file",
         {"-i", "$tmpdir/other.json"},
         "input",
         "$tmpdir/other.json",
         "'$tmpdir/other.json' is not a profile file: it has no \"profiles\" member"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CliTester t;
        // The lone brace is one character long, so the parser stops just behind it, at column 2
        // and offset 1. The expected reason quotes these numbers, so changing this text changes
        // them too.
        t.tmp.write("d/broken.json", "{");
        t.tmp.write("other.json", R"({"nodes": []})");
        t.tmp.write("profiles-x.json", R"({"type": "object"})");
        std::vector<std::string> args = {"validate", "-r", kMini, "--format", "json", "-o", "$tmpdir/r.json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliResult r = t.run(args);
        EXPECT_EQ(r.status, 1);
        // The text line is the report's message with `ERROR: ` in front. Checking both against
        // `c.message` keeps the two outputs from drifting apart.
        EXPECT_THAT(r.err, HasSubstr("ERROR: " + c.message + "\n"));
        // The report on disk names the real temporary directory, which differs between runs.
        // Replacing it in the raw text before parsing covers the file and message members in one
        // go.
        base::Json report =
            base::parse_json(base::replace_all(base::read_file(t.path("r.json")), t.tmp.path(), "$tmpdir"));
        // An assertion rather than an expectation, because the lines below index the first
        // finding. When it fails it leaves the whole test, including the `-o` check after the
        // loop, and prints the report.
        ASSERT_EQ(report["findings"].size(), 1u) << base::write_json(report);
        EXPECT_EQ(report["findings"][0]["rule"], c.rule);
        EXPECT_EQ(report["findings"][0]["file"], c.file);
        EXPECT_EQ(report["findings"][0]["message"], c.message);
    }
    // No `--format` is given here, so the text format applies and `-o` conflicts with it.
    CliTester t;
    CliResult r = t.run({"validate", "-r", kMini, "-i", kMixed, "-o", "$tmpdir/r.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "ERROR: '--output' writes the JSON report: add '--format json', or redirect standard error for the "
        "text report (2> $tmpdir/r.txt)\n");
    // The refusal must come before the output is opened, or an empty file would be left behind.
    EXPECT_FALSE(std::filesystem::exists(t.path("r.txt")));
}

TEST(ValidateCli, VerboseShowsTheCountAndDetails) {
    CliTester t;
    CliResult r = t.run({"validate", "-i", kMixed, "-r", kMini, "--verbose"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("INFO: Validated 2 file(s) against generated schema.\n"));
    // Searching for the detail and the error as one string also checks that the detail stands
    // directly above the error it belongs to.
    EXPECT_THAT(r.err, HasSubstr("INFO: Invalid value/context: \"yes\"\n" + kInvalidLine));
    // The summary comes before the analysis.
    EXPECT_LT(r.err.find("INFO: Validated 2 file(s)"), r.err.find("WARNING: "));
}

TEST(ValidateCli, ExampleProfilesPassOnTheRealRegistry) {
    CliTester t;
    // `--verbose` is needed for the INFO lines checked below; the tables above show that a plain
    // run prints none.
    CliResult r = t.run({"validate", "-i", std::string(CAPLUME_SOURCE_DIR) + "/examples", "-r",
                         CAPLUME_REAL_REGISTRY, "--verbose"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("INFO: Validated 2 file(s) against generated schema.\n"));
    // The text stops before the duration, which changes from run to run.
    EXPECT_THAT(r.err, HasSubstr("INFO: Command 'validate' executed in "));
    // Searches the whole stream for the bare words, so no line at any level may contain them, not
    // even inside an INFO message.
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
}

// Fills `Options` by hand and calls `run_command` directly, without going through `CliTester`. The
// mode is stored as a string, for which `Options::list` returns nothing, so a driver that asked
// only for a list would miss it.
TEST(ValidateCli, OneModeGivenAsText) {
    // Pipeline settings may carry the mode as one text instead of a list.
    struct Case {
        std::string mode;
        // How many schemas the run should generate: none for the analysis alone, one for the
        // schema mode. This shows that the mode left out did no work, which the messages alone
        // cannot prove.
        size_t schemas_generated;
        std::string err;
    };
    const Case cases[] = {{"analysis", 0, kWarnings + kInvalidValue}, {"schema", 1, kInvalidLine}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Options o;
        o.command = "validate";
        o.set("input", kMixed);
        o.set("registry", kMini);
        o.set("mode", c.mode);
        std::ostringstream err;
        // The sink is shared by the whole process and points at a stream local to this iteration,
        // so it is reset below before that stream is destroyed.
        base::set_log_sink(&err);
        // The counter keeps running across the tests of this process, so only the difference over
        // the run means anything.
        size_t before = schema::generated_schema_count();
        int status = 0;
        // A failing run reports its status by throwing `ExitRequest`; a normal return leaves the 0
        // set above.
        try {
            run_command(o);
        } catch (const base::ExitRequest& e) {
            status = e.status();
        }
        base::set_log_sink(nullptr);
        EXPECT_EQ(schema::generated_schema_count() - before, c.schemas_generated);
        EXPECT_EQ(err.str(), c.err);
        // The expected status follows from the expected text. Both rows contain an ERROR line, so
        // both want 1.
        EXPECT_EQ(status, c.err.find("ERROR") != std::string::npos ? 1 : 0);
    }
}

}  // namespace
}  // namespace caplume::app
