#include "app/front_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/cli_tester.h"
#include "base/error.h"

namespace caplume::app {
namespace {
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kProfile =
    R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#", "profiles": {"VP_T_a": {"version": 1, "api-version": "1.3.0"}}})";
// Loads with a WARNING ('profiles' is not an object) and shows INFO lines.
const std::string kOddProfile =
    R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#", "profiles": []})";

TEST(FrontEnd, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string message;  // the last stderr line
    };
    const Case cases[] = {
        {{}, "caplume: error: the following arguments are required: command"},
        {{"bogus"},
         "caplume: error: argument command: invalid choice: 'bogus' (choose from 'graph', 'validate', "
         "'schema', 'transform', 'combine', 'extract', 'min-api-version', 'library', 'doc', 'layer', "
         "'tests', 'summary', 'check', 'version')"},
        {{"summary"}, "caplume summary: error: the following arguments are required: --input/-i"},
        {{"combine", "-i", "x"}, "caplume combine: error: the following arguments are required: --output/-o"},
        {{"tests"}, "caplume tests: error: the following arguments are required: --output-profile"},
        {{"graph", "-r", "vk.xml"}, "caplume graph: error: the following arguments are required: --input/-i"},
        {{"summary", "-i", "x", "--bogus"}, "caplume summary: error: unrecognized arguments: --bogus"},
        {{"summary", "-i"}, "caplume summary: error: argument --input/-i: expected one argument"},
        {{"summary", "--quiet", "--verbose", "-i", "x"},
         "caplume summary: error: argument --verbose: not allowed with argument --quiet"},
        {{"--quiet", "--log", "info", "version"},
         "caplume: error: argument --log: not allowed with argument --quiet"},
        {{"version", "--log", "none,warning"},
         "caplume version: error: argument --log: 'none' cannot be combined with other log types"},
        {{"version", "--log", "all", "info"},
         "caplume version: error: argument --log: 'all' cannot be combined with other log types"},
        {{"version", "--log", "info,debug"},
         "caplume version: error: argument --log: invalid choice: 'debug' (choose from none, all, info, "
         "warning, "
         "error, critical)"},
        {{"validate", "-i", "x", "-m", "Schema"},
         "caplume validate: error: argument -m: invalid choice: 'Schema' (choose from 'schema', 'analysis')"},
        {{"validate", "-i", "x", "--mode", "schema,foo"},
         "caplume validate: error: argument --mode: invalid choice: 'foo' (choose from 'schema', "
         "'analysis')"},
        {{"transform", "-i", "x", "-o", "y", "--pull", "aliases", "bogus"},
         "caplume transform: error: argument --pull: invalid PullBits value: 'bogus'"},
        {{"transform", "-i", "x", "-o", "y", "--strip", "sort"},
         "caplume transform: error: argument --strip: invalid StripBits value: 'sort'"},
        {{"transform", "-i", "x", "-o", "y", "--sort=yes"},
         "caplume transform: error: argument --sort: ignored explicit argument 'yes'"},
        {{"schema", "-o", "x", "--format", "ugly"},
         "caplume schema: error: argument --format: invalid choice: 'ugly' (choose from 'pretty', "
         "'flatten')"},
        {{"combine", "-r", "r", "-i", "i", "-o", "o", "--profile-stage", "GAMMA"},
         "caplume combine: error: argument --profile-stage: invalid choice: 'GAMMA' (choose from 'ALPHA', "
         "'BETA', "
         "'STABLE')"},
        {{"library", "-r", "r", "-i", "i", "--out", "z"},
         "caplume library: error: ambiguous option: --out could match --output, --output-inc, --output-src, "
         "--output-filename"},
        {{"library", "-r", "r", "-i", "i", "--mode", "header"},
         "caplume library: error: argument --mode: invalid choice: 'header' (choose from 'header-only', "
         "'header+source')"},
    };
    for (const auto& c : cases) {
        CliTester t;
        CliResult r = t.run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_THAT(r.err, StartsWith("usage: caplume")) << c.message;
        EXPECT_THAT(r.err, HasSubstr("\n" + c.message + "\n")) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(FrontEnd, ParsedSettings) {
    Options o = parse_command_line({"validate", "-i", "x", "-m", "schema,analysis,schema"});
    EXPECT_EQ(o.list("mode"), (std::vector<std::string>{"schema", "analysis"}));
    o = parse_command_line({"validate", "-i", "x", "-m"});
    EXPECT_EQ(o.list("mode"), (std::vector<std::string>{"schema", "analysis"}));
    o = parse_command_line({"validate", "-i", "x", "-m", " analysis , ", "schema"});
    EXPECT_EQ(o.list("mode"), (std::vector<std::string>{"analysis", "schema"}));
    o = parse_command_line({"validate", "-i", "x"});
    EXPECT_EQ(o.list("mode"), (std::vector<std::string>{"schema", "analysis"}));
    EXPECT_EQ(o.text("api"), "vulkan");
    EXPECT_FALSE(o.has("registry"));

    o = parse_command_line({"transform", "-i", "in", "--outp", "out", "--pull", "--strip", "duplication"});
    EXPECT_EQ(o.command, "transform");
    EXPECT_EQ(o.text("input"), "in");
    EXPECT_EQ(o.text("output"), "out");
    EXPECT_EQ(o.list("pull"), std::vector<std::string>{});
    EXPECT_EQ(o.list("strip"), std::vector<std::string>{"duplication"});
    EXPECT_EQ(o.text("format"), "pretty");
    EXPECT_FALSE(o.flag("sort"));

    o = parse_command_line(
        {"library", "-r", "vk.xml", "-i", "p", "--output-inc", "inc", "--input-profiles=A,B"});
    EXPECT_EQ(o.text("output"), "inc");
    EXPECT_EQ(o.text("input_profiles"), "A,B");
    EXPECT_EQ(o.text("output_filename"), "vulkan_profiles");
    EXPECT_EQ(o.list("mode"), (std::vector<std::string>{"header-only", "header+source"}));
    EXPECT_EQ(o.text("config"), "release");

    // --registry is optional wherever the shipped registry can serve.
    for (std::vector<std::string> args : {std::vector<std::string>{"combine", "-i", "d", "-o", "c.json"},
                                          {"library", "-i", "d"},
                                          {"doc", "-i", "d", "-o", "d.md"},
                                          {"tests", "--output-profile", "t.json"},
                                          {"layer"}}) {
        o = parse_command_line(args);
        EXPECT_FALSE(o.has("registry")) << args.front();
    }

    o = parse_command_line({"layer", "--out-layer", "gen.cpp"});
    EXPECT_EQ(o.text("output"), "gen.cpp");
    o = parse_command_line({"combine", "-rvk.xml", "-i", "d", "-o", "o.json", "--log"});
    EXPECT_EQ(o.text("registry"), "vk.xml");
    EXPECT_EQ(o.text("mode"), "intersection");
    EXPECT_EQ(o.list("log"), std::vector<std::string>{});

    try {
        parse_command_line({"transform", "--inp", "x", "-o", "y"});
        FAIL() << "--inp matches --input and --input-profiles";
    } catch (const base::UsageError& e) {
        EXPECT_STREQ(
            e.what(),
            "caplume transform: error: ambiguous option: --inp could match --input, --input-profiles");
        EXPECT_EQ(e.status(), 2);
    }
}

TEST(FrontEnd, VersionAndHelp) {
    for (std::vector<std::string> args : {std::vector<std::string>{"version"}, {"--version"}, {"-v"}}) {
        CliTester t;
        CliResult r = t.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "caplume version 1.4.363 (ALPHA)\n");
        EXPECT_EQ(r.err, "");
    }
    CliTester t;
    CliResult r = t.run({"version", "--verbose"});
    EXPECT_EQ(r.out, "caplume version 1.4.363 (ALPHA)\n");
    EXPECT_THAT(r.err, testing::MatchesRegex("INFO: Command 'version' executed in [0-9]+\\.[0-9]{3}s\n"));

    r = t.run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("Transform Vulkan profile JSON file"));
    EXPECT_THAT(
        r.out,
        HasSubstr(
            "    min-api-version     Display or process the minimum Vulkan API version of profile(s)."));
    r = t.run({"transform", "-h"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("Pull capability options to apply (choices: required-capabilities,"));
    EXPECT_THAT(r.out, HasSubstr("--strip [OPTION ...]"));
}

TEST(FrontEnd, LogLevelChoice) {
    struct Case {
        std::vector<std::string> args;
        bool shows_info, shows_warning, shows_error;
    };
    // A summary of a directory with one good file (INFO lines), one odd file
    // (a WARNING) and one invalid file (an ERROR).
    const Case cases[] = {
        {{"summary", "-i", "$tmpdir/d"}, false, true, true},
        {{"--quiet", "summary", "-i", "$tmpdir/d"}, false, true, true},
        {{"summary", "-i", "$tmpdir/d", "--quiet"}, false, false, true},
        {{"summary", "-i", "$tmpdir/d", "--verbose"}, true, true, true},
        {{"summary", "-i", "$tmpdir/d", "--log", "ALL"}, true, true, true},
        {{"summary", "-i", "$tmpdir/d", "--log"}, false, true, true},
        {{"summary", "-i", "$tmpdir/d", "--log", "error,info"}, true, true, true},
        {{"summary", "-i", "$tmpdir/d", "--log", "critical"}, false, false, false},
        {{"summary", "-i", "$tmpdir/d", "--log", "none"}, false, false, false},
    };
    for (const auto& c : cases) {
        CliTester t;
        t.tmp.write("d/good.json", kProfile);
        t.tmp.write("d/odd.json", kOddProfile);
        t.tmp.write("d/bad.json", "{");
        CliResult r = t.run(c.args);
        std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_THAT(r.out, HasSubstr("VP_T_a")) << what;
        EXPECT_EQ(r.err.find("INFO: Command 'summary' executed in") != std::string::npos, c.shows_info)
            << what;
        EXPECT_EQ(r.err.find("WARNING: Skipping") != std::string::npos, c.shows_warning) << what;
        EXPECT_EQ(r.err.find("ERROR: Failed to load profile file") != std::string::npos, c.shows_error)
            << what;
    }
}

TEST(FrontEnd, DriverFailuresEndWithStatusOne) {
    CliTester t;
    CliResult r = t.run({"summary", "-i", "$tmpdir/missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: Input path '$tmpdir/missing' does not exist\n");

    r = t.run({"tests", "--output-profile", "$tmpdir/p.json", "--registry", "$tmpdir/missing.xml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "ERROR: The provided alternative XML file does not exist or is not a file: $tmpdir/missing.xml\n");
    EXPECT_FALSE(std::filesystem::exists(t.path("p.json")));
    // The test source would replace the profile it goes with.
    r = t.run({"tests", "--output-profile", "$tmpdir/p.json", "--output-cpp", "$tmpdir/./p.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: --output-profile and --output-cpp name the same file '$tmpdir/./p.json'\n");
    EXPECT_FALSE(std::filesystem::exists(t.path("p.json")));

    // The layer source has no default place: the output path is required.
    r = t.run({"layer"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: No output path set, use --output\n");
}

}  // namespace
}  // namespace caplume::app
