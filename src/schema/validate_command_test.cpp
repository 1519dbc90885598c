// The validate driver over the small registry of testdata/model/builder and
// the fixtures of testdata/validate: which modes run, what is logged at which
// level, and when the run counts as failed.
#include "schema/validate_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "base/error.h"
#include "base/logging.h"
#include "base/temp_dir.h"
#include "base/text.h"

namespace caplume::schema {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Joined from string pieces, so CAPLUME_TESTDATA_DIR must expand to a string. run() puts this path
// in when a test leaves the registry unset.
const std::string kRegistry = std::string(CAPLUME_TESTDATA_DIR) + "/model/builder/vk.xml";
// The counts and whole-log comparisons below depend on what this directory holds: two files that
// pass the schema and c_invalid.json, which does not. Adding a file here changes those
// expectations.
const std::string kMixed = std::string(CAPLUME_TESTDATA_DIR) + "/validate/mixed";
// A bare JSON member with no braces and no trailing comma, so each document built from it opens
// with "{" and continues with ", ".
const std::string kHeader = R"("$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-42.json#")";

// The driver's result together with the text logged during that one run. A run that throws yields
// no Outcome.
struct Outcome {
    ValidateResult result;
    std::string log;
};

// Runs the driver with log lines at `level` and above captured.
Outcome run(ValidateOptions options, base::Level level = base::Level::Warning) {
    // The options are a copy, so filling in the default leaves the caller's object alone. A
    // registry the test chose itself is kept, which the missing registry case at the end relies
    // on.
    if (!options.registry) options.registry = kRegistry;
    std::ostringstream lines;
    // The sink is shared by the whole process and is about to point at a local stream. The earlier
    // one is remembered because the logger must not hold the address of `lines` once this function
    // ends.
    std::ostream* previous = base::log_sink();
    base::set_log_sink(&lines);
    base::set_level(level);
    Outcome r;
    try {
        r.result = main_validate(options);
    } catch (...) {
        // Unwinding destroys `lines`, so the sink is put back before the exception travels on. The
        // rethrow lets the tests of unusable inputs see the driver's own error.
        base::set_log_sink(previous);
        base::set_level(base::Level::Warning);
        throw;
    }
    base::set_log_sink(previous);
    // The level returns to Warning, not to whatever was set before the call. A level that a test
    // sets outside run() does not survive it.
    base::set_level(base::Level::Warning);
    r.log = lines.str();
    return r;
}

// The mode list keeps the order given, and by default holds both modes. Registry, schema file and
// API name stay at their defaults, for the test to change afterwards.
ValidateOptions on(const std::string& input, std::vector<std::string> modes = {"schema", "analysis"}) {
    ValidateOptions o;
    o.input = input;
    o.modes = std::move(modes);
    return o;
}

// Like the two lines after it, this ends in a newline, so that expected logs can be built by plain
// concatenation and compared as a whole.
const std::string kInvalidLine =
    "ERROR: Profile file '" + kMixed +
    "/c_invalid.json' failed schema validation: Expected boolean, found string "
    "(at capabilities -> base -> features -> VkPhysicalDeviceFeatures -> robustBufferAccess)\n";
const std::string kNewerLine =
    "WARNING: Profile 'VP_TEST_newer' targets Vulkan VK_VERSION_1_0 but inherits profile 'VP_TEST_base' "
    "which "
    "targets newer Vulkan VK_VERSION_1_1\n";
// Two spellings of a version meet in this one line: the structure's requirement is written 1.1,
// the profile's target VK_VERSION_1_0.
const std::string kCoreLine =
    "WARNING: Core structure 'VkPhysicalDeviceWidgetFeatures' requires Vulkan 1.1 but profile "
    "'VP_TEST_newer' "
    "targets Vulkan VK_VERSION_1_0\n";

TEST(ValidateCommand, TwoValidFilesAndAnInvalidOne) {
    // At INFO: the count of files that passed and the details of the failure.
    Outcome verbose = run(on(kMixed), base::Level::Info);
    EXPECT_THAT(verbose.log, HasSubstr("INFO: Validated 2 file(s) against generated schema.\n"));
    // One substring spans all four lines, so the details must come directly before the ERROR line,
    // in this order and with nothing between them.
    EXPECT_THAT(verbose.log, HasSubstr("INFO: Validation Message: Expected boolean, found string\n"
                                       "INFO: Location in JSON: capabilities -> base -> features -> "
                                       "VkPhysicalDeviceFeatures -> robustBufferAccess\n"
                                       "INFO: Invalid value/context: \"yes\"\n" +
                                       kInvalidLine));
    EXPECT_TRUE(verbose.result.schema_checked);
    EXPECT_EQ(verbose.result.schema.passed, 2);
    // A fatal assertion, because the next line indexes the list and must not run when it is empty.
    ASSERT_EQ(verbose.result.schema.failures.size(), 1u);
    EXPECT_EQ(verbose.result.schema.failures[0].path, kMixed + "/c_invalid.json");
    EXPECT_TRUE(verbose.result.failed());

    // At the default level: one ERROR line for the invalid file, then the
    // analysis warnings and the same value refused by the value rule;
    // nothing else.
    const std::string value_line =
        "ERROR: '" + kMixed +
        "/c_invalid.json', profile 'VP_TEST_invalid', block 'base', structure "
        "'VkPhysicalDeviceFeatures', member 'robustBufferAccess': \"yes\" is not a "
        "valid value: expected true or false\n";
    Outcome quiet = run(on(kMixed));
    // Equality on the whole log checks the order as well: the schema's line comes before those of
    // the analysis. It also shows that no INFO line gets through at this level.
    EXPECT_EQ(quiet.log, kInvalidLine + kNewerLine + kCoreLine + value_line);
    EXPECT_TRUE(quiet.result.failed());

    // The analysis fails on the value, not on its warnings.
    Outcome analysis = run(on(kMixed, {"analysis"}));
    // Without the schema mode the first line disappears and the other three stay the same.
    EXPECT_EQ(analysis.log, kNewerLine + kCoreLine + value_line);
    EXPECT_FALSE(analysis.result.schema_checked);
    // One issue for each logged line. The size is asserted first because indexes 1 and 2 are read
    // below; index 2 is the refused value, the only line of the three logged as an ERROR.
    ASSERT_EQ(analysis.result.issues.size(), 3u);
    EXPECT_FALSE(analysis.result.issues[1].is_error());
    EXPECT_TRUE(analysis.result.issues[2].is_error());
    EXPECT_TRUE(analysis.result.failed());
    // The input may be a single file as well as a directory. This one leaves out c_invalid.json,
    // and with it the error.
    Outcome warnings_only = run(on(kMixed + "/b_newer.json", {"analysis"}));
    EXPECT_FALSE(warnings_only.result.failed());

    // The schema alone, on one valid file.
    Outcome valid = run(on(kMixed + "/a_base.json", {"schema"}), base::Level::Info);
    // With a generated schema the count line appears for a single file too, unlike the run on one
    // file with a given schema in GivenSchemaFiles.
    EXPECT_THAT(valid.log, HasSubstr("INFO: Validated 1 file(s) against generated schema.\n"));
    EXPECT_THAT(valid.log, Not(HasSubstr("WARNING")));
    EXPECT_FALSE(valid.result.failed());
}

TEST(ValidateCommand, OnlyTheSchemaModeBuildsASchema) {
    struct Case {
        std::vector<std::string> modes;
        std::optional<std::string> schema_file;
        // How many schemas the run is expected to add to generated_schema_count().
        size_t generated;
    };
    base::TempDir tmp;
    // The row with a schema file stores just its path, so the file can be written after the table,
    // as long as that happens before the loop runs.
    const Case cases[] = {
        {{"analysis"}, std::nullopt, 0},
        {{"schema"}, std::nullopt, 1},
        {{"analysis", "schema"}, std::nullopt, 1},
        {{"schema"}, tmp / "profiles-0.8.2-42.json", 0},  // a given schema file is used as it is
        {{}, std::nullopt, 0},
    };
    // A schema file of our own that accepts any profile document.
    tmp.write("profiles-0.8.2-42.json", R"({"$schema": "http://json-schema.org/draft-07/schema#",
        "$id": "https://schema.tavrune.org/vulkan/profiles-0.8.2-42.json#", "type": "object"})");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.modes) + (c.schema_file ? " with a schema file" : ""));
        // The counter keeps growing across runs, so each row compares the difference: from 3 to 4
        // counts as one schema generated.
        size_t before = generated_schema_count();
        ValidateOptions o = on(kMixed, c.modes);
        o.schema = c.schema_file;
        Outcome r = run(o);
        EXPECT_EQ(generated_schema_count() - before, c.generated);
        // The mode decides this flag, not the generation: the row with a given file expects 0
        // schemas generated and still a checked schema.
        EXPECT_EQ(r.result.schema_checked,
                  std::find(c.modes.begin(), c.modes.end(), "schema") != c.modes.end());
    }
}

TEST(ValidateCommand, GivenSchemaFiles) {
    base::TempDir tmp;
    // This schema demands booleans at capabilities, any block, features, any structure, any
    // member. The string "yes" in c_invalid.json therefore still fails, while the other two files
    // pass.
    std::string accepting =
        tmp.write("profiles-0.8.2-42.json", R"({"$schema": "http://json-schema.org/draft-07/schema#",
        "$id": "https://schema.tavrune.org/vulkan/profiles-0.8.2-42.json#", "type": "object",
        "properties": {"capabilities": {"additionalProperties": {"properties": {"features": {"additionalProperties":
            {"additionalProperties": {"type": "boolean"}}}}}}}})");
    std::string not_schema = tmp.write("profiles-x.json", R"({"type": "object"})");

    // A directory: the count names the schema file.
    ValidateOptions directory = on(kMixed, {"schema"});
    directory.schema = accepting;
    Outcome dir = run(directory, base::Level::Info);
    EXPECT_THAT(dir.log, HasSubstr("INFO: Validated 2 file(s) against schema " + accepting + ".\n"));
    // Just the start of the line is matched, which leaves the reason after the colon open.
    EXPECT_THAT(dir.log,
                HasSubstr("ERROR: Profile file '" + kMixed + "/c_invalid.json' failed schema validation: "));
    EXPECT_TRUE(dir.result.failed());

    // A file: no count line.
    ValidateOptions file = on(kMixed + "/a_base.json", {"schema"});
    file.schema = accepting;
    Outcome one = run(file, base::Level::Info);
    EXPECT_THAT(one.log,
                HasSubstr("INFO: Validating profile file: " + kMixed + "/a_base.json with " + accepting));
    EXPECT_THAT(one.log, Not(HasSubstr("Validated")));
    EXPECT_FALSE(one.result.failed());

    // A file that is no profile schema validates nothing and fails.
    struct Case {
        std::string input;
        std::string line;
    };
    // A file and a directory as input must give the same single line.
    const Case cases[] = {
        {kMixed + "/a_base.json",
         "ERROR: The schema file '" + not_schema +
             "' is not a profiles schema: it needs a draft-07 \"$schema\" and an \"$id\" starting with "
             "'https://schema.tavrune.org/vulkan/profiles-0.'\n"},
        {kMixed,
         "ERROR: The schema file '" + not_schema +
             "' is not a profiles schema: it needs a draft-07 \"$schema\" and an \"$id\" starting with "
             "'https://schema.tavrune.org/vulkan/profiles-0.'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ValidateOptions o = on(c.input, {"schema"});
        o.schema = not_schema;
        Outcome r = run(o);
        // The directory holds several files, yet the whole log is one line: the schema is refused
        // once, not once for each profile file.
        EXPECT_EQ(r.log, c.line);
        EXPECT_TRUE(r.result.schema.schema_unusable);
        EXPECT_TRUE(r.result.failed());
    }
}

TEST(ValidateCommand, BadInput) {
    struct Case {
        const char* what;
        std::string profiles_file;  // written as d/p.json
        std::vector<std::string> modes;
        std::string log;  // at the default level, with "$d" for the directory
        bool failed;
    };
    // The members shared by the profiles in the table, again without braces. Each row adds its own
    // api-version and lists after it.
    const std::string profile_head = R"("version": 1, "label": "L", "description": "D")";
    // Rows that expect an ERROR line also expect failure, and rows with nothing but warnings
    // expect success. In the cycle, each of the two profiles gets its own warning, with the chain
    // written from its own name back to itself.
    const Case cases[] = {
        {"a capability block that is not an object",
         "{" + kHeader + R"(, "capabilities": {"b": [1, 2]}, "profiles": {"VP_T_a": {)" + profile_head +
             R"(, "api-version": "1.1.0", "capabilities": ["b"]}}})",
         {"analysis"},
         "ERROR: Capability block 'b' of profile 'VP_T_a' is not an object\n",
         true},
        {"the same with the schema: the file fails it too",
         "{" + kHeader + R"(, "capabilities": {"b": [1, 2]}, "profiles": {"VP_T_a": {)" + profile_head +
             R"(, "api-version": "1.1.0", "capabilities": ["b"]}}})",
         {"schema", "analysis"},
         "ERROR: Profile file '$d/p.json' failed schema validation: Expected object, found array (at "
         "capabilities -> "
         "b)\nERROR: Capability block 'b' of profile 'VP_T_a' is not an object\n",
         true},
        {"a capabilities list naming an undefined block",
         "{" + kHeader + R"(, "capabilities": {"b": {}}, "profiles": {"VP_T_a": {)" + profile_head +
             R"(, "api-version": "1.1.0", "capabilities": ["b", "missing"]}}})",
         {"analysis"},
         "WARNING: Profile 'VP_T_a' names capability block 'missing' which is not defined in its file\n",
         false},
        {"a required profile defined nowhere",
         "{" + kHeader + R"(, "capabilities": {}, "profiles": {"VP_T_a": {)" + profile_head +
             R"(, "api-version": "1.1.0", "profiles": ["VP_T_nowhere"], "capabilities": []}}})",
         {"analysis"},
         "WARNING: Profile 'VP_T_a' requires profile 'VP_T_nowhere' which is not defined in any loaded "
         "file\n",
         false},
        {"a cycle of required profiles",
         "{" + kHeader + R"(, "capabilities": {"b": {"extensions": {"VK_ACME_gadget": 1}}}, "profiles": {
             "VP_T_a": {)" +
             profile_head + R"(, "api-version": "1.1.0", "profiles": ["VP_T_b"], "capabilities": ["b"]},
             "VP_T_b": {)" +
             profile_head + R"(, "api-version": "1.1.0", "profiles": ["VP_T_a"], "capabilities": ["b"]}}})",
         {"schema", "analysis"},
         "WARNING: Profile 'VP_T_a' requires itself through its required profiles: 'VP_T_a' -> 'VP_T_b' -> "
         "'VP_T_a'\n"
         "WARNING: Profile 'VP_T_b' requires itself through its required profiles: 'VP_T_b' -> 'VP_T_a' -> "
         "'VP_T_b'\n",
         false},
        {"an api-version that is not a version",
         "{" + kHeader + R"(, "capabilities": {}, "profiles": {"VP_T_a": {)" + profile_head +
             R"(, "api-version": "one.two", "capabilities": []}}})",
         {"analysis"},
         "ERROR: Profile 'VP_T_a' has api-version \"one.two\" which is not a Vulkan version (expected "
         "<major>.<minor>.<patch>, such as 1.3.250); its version checks are skipped\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each row. The driver is given the directory, not the file, so
        // anything left by an earlier row would be validated too.
        base::TempDir tmp;
        tmp.write("d/p.json", c.profiles_file);
        Outcome r = run(on(tmp / "d", c.modes));
        // The temporary path is known only at run time, so "$d/p.json" in the table becomes the
        // real path here. Rows without "$d" are compared unchanged.
        EXPECT_EQ(r.log, base::replace_all(c.log, "$d", tmp / "d"));
        EXPECT_EQ(r.result.failed(), c.failed);
    }
}

TEST(ValidateCommand, InputsThatCannotBeValidated) {
    // Shared by the whole test: broken.json stays in place for the later runs, and p.json joins it
    // after the first.
    base::TempDir tmp;
    tmp.write("d/broken.json", "{\"profiles\": ");
    // A file that is not JSON fails the schema mode; the loader says why.
    Outcome broken = run(on(tmp / "d", {"schema"}));
    EXPECT_THAT(broken.log, HasSubstr("ERROR: Failed to load profile file '" + tmp / "d/broken.json" + "'"));
    // The schema mode records the path in its own part of the result; the analysis alone, further
    // down, records it in the result itself.
    EXPECT_EQ(broken.result.schema.unreadable, std::vector<std::string>{tmp / "d/broken.json"});
    EXPECT_TRUE(broken.result.failed());
    // With both modes it is reported once, and the other files are still
    // analysed.
    tmp.write("d/p.json",
              "{" + kHeader + R"(, "capabilities": {}, "profiles": {"VP_T_a": {"profiles": ["VP_T_x"]}}})");
    Outcome both = run(on(tmp / "d"));
    // The first and last positions are equal when the text occurs once. Were both modes to report
    // the file, the last position would lie further on.
    EXPECT_EQ(both.log.find("Failed to load profile file"), both.log.rfind("Failed to load profile file"))
        << both.log;
    EXPECT_THAT(both.log,
                HasSubstr("WARNING: Profile 'VP_T_a' requires profile 'VP_T_x' which is not defined"));
    EXPECT_TRUE(both.result.failed());
    Outcome analysis = run(on(tmp / "d", {"analysis"}));
    EXPECT_THAT(analysis.log, HasSubstr("Failed to load profile file"));
    // The analysis alone fails on it too: an ERROR line never ends in success.
    EXPECT_EQ(analysis.result.unreadable, std::vector<std::string>{tmp / "d/broken.json"});
    EXPECT_TRUE(analysis.result.failed());

    struct Case {
        ValidateOptions options;
        // The complete text of the exception, compared for equality.
        std::string message;
    };
    // Kept out of the table because its check is on the error type alone, not on the message.
    ValidateOptions bad_registry = on(tmp / "d");
    bad_registry.registry = tmp / "nothing.xml";
    ValidateOptions bad_api = on(tmp / "d");
    bad_api.api = "vulkanxx";
    const Case cases[] = {
        {on(tmp / "missing"), "Input path '" + tmp / "missing" + "' does not exist"},
        {on(""), "No input directory or file set, use --input"},
        {bad_api, "Invalid API name: vulkanxx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            run(c.options);
            // Reached when run() returns normally. It records a failure without leaving the test,
            // so the remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const base::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.status(), 1);
        }
    }
    EXPECT_THROW(run(bad_registry), base::Error);
}

}  // namespace
}  // namespace caplume::schema
