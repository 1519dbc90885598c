// The schema base URL as a setting: `--schema-base-url` (before or after the
// command name) wins over CAPLUME_SCHEMA_BASE_URL, which wins over ours; it
// decides which files load, and the `$id` of a generated schema.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "app/cli_tester.h"
#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/schema_base_url.h"

namespace caplume::app {
namespace {
using ::testing::HasSubstr;

// Sets the environment variable for one scope.
class ScopedEnvironment {
  public:
    // The optional keeps two states apart: nullopt removes a variable inherited from the shell
    // that runs the tests, while an empty string sets it to empty, which BadValues needs. The
    // overwrite flag 1 makes the case's value replace one already there.
    explicit ScopedEnvironment(const std::optional<std::string>& value) {
        if (value)
            ::setenv(base::kSchemaBaseUrlVariable, value->c_str(), 1);
        else
            ::unsetenv(base::kSchemaBaseUrlVariable);
    }
    // Leaves the variable unset instead of putting back what it held before the scope, so a test
    // that needs a value must open its own scope.
    ~ScopedEnvironment() { ::unsetenv(base::kSchemaBaseUrlVariable); }
};

std::string profile_file(const std::string& base, const std::string& name) {
    return R"({"$schema": ")" + base + R"(vulkan/profiles-0.8.2-363.json#", "profiles": {")" + name +
           R"(": {"version": 2, "api-version": "1.3.0"}}})";
}

// Puts two files that differ just in base URL and profile name into one folder. Each case must
// report one of them and skip the other with a warning, so the output shows which base URL won.
TEST(SchemaBaseUrlCli, WhichFilesSummaryReads) {
    const std::string kOurs = "https://schema.tavrune.org/";
    const std::string kOther = "https://other.example/";
    // Compared as the complete error output, so the final newline and the literal `$tmpdir` count.
    // The suggested options name the accepted base URL first and the skipped file's second;
    // kOursSkipped is the same text with the two exchanged.
    const std::string kOtherSkipped =
        "WARNING: Skipping '$tmpdir/d/other.json': its \"$schema\" has the schema base URL "
        "'https://other.example/' instead of 'https://schema.tavrune.org/' (use --schema-base-url "
        "https://schema.tavrune.org/ --schema-base-url https://other.example/ to read it too)\n";
    const std::string kOursSkipped =
        "WARNING: Skipping '$tmpdir/d/ours.json': its \"$schema\" has the schema base URL "
        "'https://schema.tavrune.org/' instead of 'https://other.example/' (use --schema-base-url "
        "https://other.example/ --schema-base-url https://schema.tavrune.org/ to read it too)\n";
    struct Case {
        std::optional<std::string> environment;
        std::vector<std::string> args;
        // The other of the two names must be absent from the report; the loop derives it from this
        // one.
        std::string profile_listed;  // the one profile of the report
        std::string err;
    };
    const Case cases[] = {
        {std::nullopt, {"summary", "-i", "$tmpdir/d"}, "VP_T_ours", kOtherSkipped},
        {kOther, {"summary", "-i", "$tmpdir/d"}, "VP_T_other", kOursSkipped},
        {"https://other.example", {"summary", "-i", "$tmpdir/d"}, "VP_T_other", kOursSkipped},
        {std::nullopt,
         {"summary", "-i", "$tmpdir/d", "--schema-base-url", kOther},
         "VP_T_other",
         kOursSkipped},
        {std::nullopt,
         {"--schema-base-url", kOther, "summary", "-i", "$tmpdir/d"},
         "VP_T_other",
         kOursSkipped},
        // The option wins over the environment, the command's own value over the one before it.
        {kOther, {"summary", "-i", "$tmpdir/d", "--schema-base-url", kOurs}, "VP_T_ours", kOtherSkipped},
        {std::nullopt,
         {"--schema-base-url", kOurs, "summary", "-i", "$tmpdir/d", "--schema-base-url", kOther},
         "VP_T_other",
         kOursSkipped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " env " + c.environment.value_or("-"));
        // Must be in place before the run, and ends with each iteration so that no case inherits
        // the variable of the one before.
        ScopedEnvironment env(c.environment);
        CliTester t;
        t.tmp.write("d/ours.json", profile_file(kOurs, "VP_T_ours"));
        t.tmp.write("d/other.json", profile_file(kOther, "VP_T_other"));
        CliResult r = t.run(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_THAT(r.out, HasSubstr(c.profile_listed));
        // Looks for the profile that should have been skipped: for "VP_T_ours" this is
        // "VP_T_other", and the reverse.
        EXPECT_EQ(r.out.find(c.profile_listed == "VP_T_ours" ? "VP_T_other" : "VP_T_ours"),
                  std::string::npos);
        EXPECT_EQ(r.err, c.err);
    }
    // Each run chooses again: nothing of an earlier run stays.
    ScopedEnvironment env(std::nullopt);
    CliTester t;
    t.tmp.write("d/ours.json", profile_file(kOurs, "VP_T_ours"));
    // The folder holds one file, under our base URL, so accepting just the other one leaves
    // nothing to read and the status is 1. The next run drops the option and succeeds on the same
    // folder; it would fail as well if the choice outlived the run.
    EXPECT_EQ(t.run({"summary", "-i", "$tmpdir/d", "--schema-base-url", kOther}).status, 1);
    EXPECT_EQ(t.run({"summary", "-i", "$tmpdir/d"}).status, 0);
}

// A device export under vulkaninfo's base URL and the project's own files,
// read in one run: the option repeated, or a list in the variable.
TEST(SchemaBaseUrlCli, SeveralBaseUrlsReadTogether) {
    const std::string kOurs = "https://schema.tavrune.org/";
    const std::string kOther = "https://other.example/";
    struct Case {
        std::optional<std::string> environment;
        std::vector<std::string> args;
    };
    // The same pair of base URLs reaches the command in three ways: after the command name, before
    // it and in the opposite order, and as one blank-separated value of the variable.
    const Case cases[] = {
        {std::nullopt,
         {"summary", "-i", "$tmpdir/d", "--schema-base-url", kOurs, "--schema-base-url", kOther}},
        {std::nullopt,
         {"--schema-base-url", kOther, "--schema-base-url", kOurs, "summary", "-i", "$tmpdir/d"}},
        {kOurs + " " + kOther, {"summary", "-i", "$tmpdir/d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ScopedEnvironment env(c.environment);
        CliTester t;
        t.tmp.write("d/ours.json", profile_file(kOurs, "VP_T_ours"));
        t.tmp.write("d/other.json", profile_file(kOther, "VP_T_other"));
        // Shows that accepting several base URLs is still a closed list and does not turn the
        // check off.
        t.tmp.write("d/third.json", profile_file("https://third.example/", "VP_T_third"));
        CliResult r = t.run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr("VP_T_ours"));
        EXPECT_THAT(r.out, HasSubstr("VP_T_other"));
        // A file under none of them is still skipped, with a word.
        EXPECT_THAT(r.err, HasSubstr("Skipping '$tmpdir/d/third.json'"));
        EXPECT_EQ(r.out.find("VP_T_third"), std::string::npos);
    }
}

TEST(SchemaBaseUrlCli, GeneratedSchemaIdAndTransformedFiles) {
    ScopedEnvironment env(std::nullopt);
    CliTester t;
    // The base URL has a path and no final slash. The expected `$id` keeps "schemas" and has a
    // slash before "vulkan"; plain joining would give "schemasvulkan".
    CliResult r = t.run({"schema", "-r", CAPLUME_REAL_REGISTRY, "-o", "$tmpdir/s.json", "--schema-base-url",
                         "https://other.example/schemas"});
    // Stops here on failure, since the next line reads the file the command should have written.
    ASSERT_EQ(r.status, 0) << r.err;
    base::Json schema = base::parse_json(base::read_file(t.path("s.json")));
    EXPECT_EQ(schema.at("$id"), "https://other.example/schemas/vulkan/profiles-0.8.2-363.json#");

    // A file under that base URL is transformed and written back as it was.
    std::string text = profile_file("https://other.example/schemas/", "VP_T_other");
    t.tmp.write("in/p.json", text);
    // Needs the option as well: without it the input's base URL would not be the accepted one and
    // the file would be skipped.
    r = t.run({"transform", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/in", "-o", "$tmpdir/out",
               "--schema-base-url", "https://other.example/schemas/"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Compares parsed values, because the input is written on two lines and the output has the
    // layout of the writer.
    EXPECT_EQ(base::parse_json(base::read_file(t.path("out/p.json"))), base::parse_json(text));
}

// Checks that a bad value ends the run with one clear message, whichever way it arrives.
TEST(SchemaBaseUrlCli, BadValues) {
    struct Case {
        std::optional<std::string> environment;
        std::vector<std::string> args;
        // 2 for a bad command line, 1 for a bad environment variable, 0 when the value is
        // accepted.
        int status;
        // The last line of the error output without its newline; empty means that nothing at all
        // may be printed.
        std::string last_line;
    };
    // The prefix of the message tells where the option stood: "caplume summary:" after the command
    // name, "caplume:" before it. A blank is refused in the option but separates words in the
    // variable. The value with a line break is not repeated in its message, so its second line
    // cannot pass for an error of the program.
    const Case cases[] = {
        {std::nullopt,
         {"summary", "-i", "x", "--schema-base-url", ""},
         2,
         "caplume summary: error: argument --schema-base-url: expected a URL (one word without blanks or "
         "control "
         "characters)"},
        {std::nullopt,
         {"--schema-base-url", "https://a b/", "version"},
         2,
         "caplume: error: argument --schema-base-url: expected one word without blanks (repeat the option "
         "for several)"},
        {"https://x.example/\nERROR: forged",
         {"version"},
         1,
         "ERROR: The CAPLUME_SCHEMA_BASE_URL environment variable is not a list of URLs (words without "
         "control characters, separated by blanks)"},
        // An empty variable counts as not set.
        {"", {"version"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ScopedEnvironment env(c.environment);
        CliTester t;
        CliResult r = t.run(c.args);
        EXPECT_EQ(r.status, c.status);
        // The newline put before both texts ties the match to a whole line: a longer line that
        // merely ends in the same words fails, and a message that is the first line still matches.
        if (c.last_line.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_THAT("\n" + r.err, testing::EndsWith("\n" + c.last_line + "\n")) << r.err;
    }
}

}  // namespace
}  // namespace caplume::app
