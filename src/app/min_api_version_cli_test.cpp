// The `min-api-version` command from the command line with local schemas
// and the real registry: evaluation (the walk down the schemas, minimum core
// versions from structures and extensions, the file's $schema), display,
// the profile filter, and the failures that must write nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/cli_tester.h"
#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/scoped_environment.h"

namespace caplume::app {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Gives one member of a "profiles" object without a comma, so callers join several with ", "
// themselves. Both arguments are pasted in unescaped and must hold no quotes or backslashes. The
// api-version 1.4.300 is a starting value that no evaluation here arrives at, so a profile that
// still has it afterwards was left alone.
std::string profile(const std::string& name, const std::string& block) {
    return R"(")" + name + R"(": {"version": 1, "api-version": "1.4.300", "label": "l", "description": "d",
        "capabilities": [")" +
           block + R"("]})";
}

// Three profiles: one using a 1.3 bundle, one a 1.1 extension only, one
// nothing at all.
const std::string kThree = R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-300.json#",
    "capabilities": {
        "b13": {"features": {"VkPhysicalDeviceVulkan13Features": {"dynamicRendering": true}}},
        "bm4": {"extensions": {"VK_KHR_maintenance4": 1}},
        "none": {}},
    "profiles": {)" + profile("VP_T_13", "b13") +
                           ", " + profile("VP_T_m4", "bm4") + ", " + profile("VP_T_none", "none") + "}}";

// Keeps downloads away from the user's cache and the network (the listing
// URL of evaluate() refuses connections).
class Offline : public base::ScopedEnvironment {
  public:
    // `cache` is a path that the tests name but do not create, so a directory found there after a
    // run was made by the command.
    explicit Offline(const std::string& cache) : base::ScopedEnvironment("XDG_CACHE_HOME", cache.c_str()) {}
};

// Builds the argument list of an evaluation with the real registry. Tests that give --schemas read
// local schema files instead of asking the listing URL.
std::vector<std::string> evaluate(std::vector<std::string> extra) {
    std::vector<std::string> args = {"min-api-version",
                                     "-m",
                                     "evaluate",
                                     "-r",
                                     CAPLUME_REAL_REGISTRY,
                                     "--schemas-listing-url",
                                     "https://127.0.0.1:1/index.json"};
    // The extra arguments go last because a later option replaces an earlier one: the failure
    // cases give their own -r or --schemas-listing-url this way.
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

base::Json read_json(const std::string& path) { return base::parse_json(base::read_file(path)); }

// Counts lines that begin with `prefix`, not occurrences: for "ERROR:", the text "ERROR: a\nINFO:
// ERROR: b\n" gives 1.
size_t count_lines(const std::string& text, const std::string& prefix) {
    size_t n = 0;
    for (const auto& line : base::split(text, '\n'))
        if (base::starts_with(line, prefix)) ++n;
    return n;
}

// The patch number comes from the schemas and the minor version from the capabilities. Schemas are
// tried from the newest down, and the last one accepted before the first refusal gives the number.
TEST(MinApiVersionCommand, EvaluatesVersionsFromSchemasAndCapabilities) {
    // An empty schema accepts any JSON. The other asks for a top-level member "x", which the
    // profile files here do not have, so it refuses every one of them.
    const char* const kPass = "{}";
    const char* const kFail = R"({"required": ["x"]})";
    struct Case {
        const char *s290, *s250;
        std::string header;
    };
    // 303 accepts in both cases. In the first, 290 accepts too and 250 refuses, which gives 290.
    // In the second, 290 refuses, so the result stays 303 although 250 would accept: the walk must
    // not go on past a refusal.
    const Case cases[] = {{kPass, kFail, "290"}, {kFail, kPass, "303"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        CliTester t;
        t.tmp.write("in/three.json", kThree);
        t.tmp.write("s/profiles-0.8.2-303.json", "{}");
        t.tmp.write("s/profiles-0.8.2-290.json", c.s290);
        t.tmp.write("s/profiles-0.8.2-250.json", c.s250);
        Offline offline(t.path("cache"));
        CliResult r = t.run(evaluate({"-i", "$tmpdir/in", "--schemas", "$tmpdir/s", "-o", "$tmpdir/out/"}));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        base::Json out = read_json(t.path("out/three.json"));
        EXPECT_EQ(out["$schema"], "https://schema.tavrune.org/vulkan/profiles-0.8.2-" + c.header + ".json#");
        // The 1.3 feature structure asks for core 1.3, the extension for 1.1, and a profile whose
        // capabilities are empty falls to 1.0. All three start at 1.4.300, so this also shows that
        // a version can be lowered.
        EXPECT_EQ(out["profiles"]["VP_T_13"]["api-version"], "1.3." + c.header);
        EXPECT_EQ(out["profiles"]["VP_T_m4"]["api-version"], "1.1." + c.header);
        EXPECT_EQ(out["profiles"]["VP_T_none"]["api-version"], "1.0." + c.header);
        // Everything else is kept as it was.
        base::Json in = read_json(t.path("in/three.json"));
        EXPECT_EQ(out["capabilities"], in["capabilities"]);
        EXPECT_EQ(out["profiles"]["VP_T_13"]["label"], "l");
        // With local schemas there is nothing to download, so the cache directory must not even be
        // created.
        EXPECT_FALSE(fs::exists(t.path("cache")));
    }
}

// Each profile is walked down the schemas separately, then the file's $schema takes the highest
// header version among its evaluated profiles: 290 and 303 give 303 for a.json, while b.json with
// its single profile gets 290.
TEST(MinApiVersionCommand, FileSchemaIsTheNewestOfItsProfilesAndFilterSkipsFiles) {
    CliTester t;
    t.tmp.write("in/a.json", R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-1.json#",
        "capabilities": {"none": {}},
        "profiles": {)" + profile("VP_OLD", "none") +
                                 ", " + profile("VP_NEW", "none") + "}}");
    t.tmp.write("in/b.json", R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-1.json#",
        "capabilities": {"none": {}}, "profiles": {)" +
                                 profile("VP_B", "none") + "}}");
    t.tmp.write("s/profiles-0.8.2-303.json", "{}");
    // VP_NEW is refused by 290, the others only by 250.
    t.tmp.write("s/profiles-0.8.2-290.json",
                R"({"properties": {"profiles": {"not": {"required": ["VP_NEW"]}}}})");
    // Refuses every profile, so 290 is the lowest result possible here.
    t.tmp.write("s/profiles-0.8.2-250.json", R"({"required": ["x"]})");
    Offline offline(t.path("cache"));

    // The INFO lines checked below are printed only with --verbose.
    CliResult all =
        t.run(evaluate({"-i", "$tmpdir/in", "--schemas", "$tmpdir/s", "-o", "$tmpdir/all/", "--verbose"}));
    ASSERT_EQ(all.status, 0) << all.err;
    base::Json a = read_json(t.path("all/a.json"));
    // The 290 schema refuses any document whose profiles include VP_NEW. VP_OLD can pass it only
    // because it is validated without its neighbour from the same file.
    EXPECT_EQ(a["profiles"]["VP_OLD"]["api-version"], "1.0.290");
    EXPECT_EQ(a["profiles"]["VP_NEW"]["api-version"], "1.0.303");
    EXPECT_EQ(a["$schema"], "https://schema.tavrune.org/vulkan/profiles-0.8.2-303.json#");
    EXPECT_EQ(read_json(t.path("all/b.json"))["$schema"],
              "https://schema.tavrune.org/vulkan/profiles-0.8.2-290.json#");
    EXPECT_THAT(all.err,
                HasSubstr("INFO: Checking schema 'profiles-0.8.2-290.json' for profile 'VP_NEW'...\n"));
    // One unbroken string, so it also fixes the order: a.json before b.json, and profiles as
    // written in the file, VP_OLD ahead of VP_NEW, not sorted by name.
    EXPECT_THAT(all.err,
                HasSubstr("INFO: --- Minimum API Version Evaluation Summary ---\nINFO: Profile 'VP_OLD': "
                          "evaluated api-version = 1.0.290\nINFO: Profile 'VP_NEW': evaluated api-version "
                          "= 1.0.303\nINFO: Profile 'VP_B': evaluated api-version = 1.0.290\n"));

    // The blanks around the name and the empty item after the comma must be ignored.
    CliResult one = t.run(evaluate({"-i", "$tmpdir/in", "--schemas", "$tmpdir/s", "-o", "$tmpdir/one/",
                                    "--input-profiles", " VP_OLD ,"}));
    ASSERT_EQ(one.status, 0) << one.err;
    // No profile of b.json is selected, so the file is not written at all.
    EXPECT_FALSE(fs::exists(t.path("one/b.json")));
    base::Json only = read_json(t.path("one/a.json"));
    EXPECT_EQ(only["profiles"]["VP_OLD"]["api-version"], "1.0.290");
    // A profile left out by the filter stays in the written file with its old version, and it does
    // not count for $schema, which is therefore 290 here and not 303.
    EXPECT_EQ(only["profiles"]["VP_NEW"]["api-version"], "1.4.300");
    EXPECT_EQ(only["$schema"], "https://schema.tavrune.org/vulkan/profiles-0.8.2-290.json#");
}

// The number 7 stands between two good profiles, so the second one shows that evaluation goes on
// past the bad entry and still ends with status 0.
TEST(MinApiVersionCommand, EntryThatIsNoProfileIsWarnedAboutOnce) {
    CliTester t;
    t.tmp.write("in/a.json", R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-300.json#",
        "capabilities": {"none": {}},
        "profiles": {)" + profile("VP_A", "none") +
                                 R"(, "VP_BROKEN": 7, )" + profile("VP_B", "none") + "}}");
    // With a single schema that accepts, the walk simply runs out of older ones and the result is
    // 303.
    t.tmp.write("s/profiles-0.8.2-303.json", "{}");
    Offline offline(t.path("cache"));
    CliResult r = t.run(evaluate({"-i", "$tmpdir/in", "--schemas", "$tmpdir/s", "-o", "$tmpdir/out/"}));
    ASSERT_EQ(r.status, 0) << r.err;
    size_t broken = 0;
    // Searches for the name anywhere in a line, so the test does not depend on the wording of the
    // warning.
    for (const auto& line : base::split(r.err, '\n'))
        if (line.find("VP_BROKEN") != std::string::npos) ++broken;
    EXPECT_EQ(broken, 1u) << r.err;
    base::Json out = read_json(t.path("out/a.json"));
    EXPECT_EQ(out["profiles"]["VP_A"]["api-version"], "1.0.303");
    EXPECT_EQ(out["profiles"]["VP_B"]["api-version"], "1.0.303");
}

// Without -m the command displays and needs no schemas. A missing api-version is shown as
// "unknown", and the schema is the last part of the $schema URL without its "#".
TEST(MinApiVersionCommand, DisplayListsProfilesAtInfoOnly) {
    CliTester t;
    t.tmp.write("in/three.json", kThree);
    t.tmp.write("in/bare.json", R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8-latest.json#",
        "capabilities": {}, "profiles": {"VP_BARE": {"capabilities": []}}})");
    CliResult quiet = t.run({"min-api-version", "-i", "$tmpdir/in/three.json"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
    CliResult verbose =
        t.run({"min-api-version", "-i", "$tmpdir/in", "--verbose", "--input-profiles", "VP_T_m4,VP_BARE"});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_THAT(
        verbose.err,
        HasSubstr("INFO: Profile 'VP_T_m4': api-version = 1.4.300, schema = profiles-0.8.2-300.json\n"));
    EXPECT_THAT(
        verbose.err,
        HasSubstr("INFO: Profile 'VP_BARE': api-version = unknown, schema = profiles-0.8-latest.json\n"));
    // VP_T_13 is in the same file as the selected VP_T_m4, so the filter works on profiles and not
    // on whole files.
    EXPECT_THAT(verbose.err, ::testing::Not(HasSubstr("VP_T_13")));
}

TEST(MinApiVersionCommand, FailuresEndWithOneErrorAndWriteNothing) {
    CliTester t;
    t.tmp.write("in/three.json", kThree);
    t.tmp.write("notjson/x.txt", "");
    // The newest schema refuses while the older 290 accepts: a profile that fails the newest one
    // is an error, and the walk does not look for an older match.
    t.tmp.write("s/profiles-0.8.2-303.json", R"({"required": ["x"]})");
    t.tmp.write("s/profiles-0.8.2-290.json", "{}");
    // A "type" must be a name or a list of names, so this is valid JSON but no usable schema.
    t.tmp.write("bad/profiles-0.8.2-303.json", R"({"type": 12})");
    t.tmp.write("broken/vk.xml", "<registry><types>");
    fs::create_directories(t.path("empty"));
    Offline offline(t.path("cache"));
    struct Case {
        std::vector<std::string> args;
        std::string error;
        size_t errors = 1;  // ERROR lines in all
    };
    // Expected texts name $tmpdir just as the arguments do. A refused profile gives two ERROR
    // lines, both about VP_T_13, the first in the file, because evaluation stops there; an
    // unusable schema adds one more. The line break in the last URL must be printed as \x0a, which
    // keeps that message on one line.
    const Case cases[] = {
        {{"-i", "$tmpdir/notjson", "--schemas", "$tmpdir/s"},
         "ERROR: No profile files loaded from $tmpdir/notjson\n"},
        {{"-i", "$tmpdir/in", "--schemas", "$tmpdir/missing"},
         "ERROR: The schema directory '$tmpdir/missing' given with --schemas does not exist; 'caplume schema "
         "-o "
         "$tmpdir/missing/profiles-0.8.2-<header version>.json' writes one there from the registry\n"},
        {{"-i", "$tmpdir/in", "--schemas", "$tmpdir/empty"},
         "ERROR: No valid Vulkan profile schemas available for validation detection.\n"},
        {{"-i", "$tmpdir/in", "--schemas", "$tmpdir/s"},
         "ERROR: Profile 'VP_T_13' failed schema validation against the newest schema "
         "'profiles-0.8.2-303.json': Required property 'x' not found.\n"
         "ERROR: Schema validation failed for profile 'VP_T_13'. Aborting min-api-version evaluation.\n",
         2},
        // An unusable schema fails every profile: the newest one failed.
        {{"-i", "$tmpdir/in", "--schemas", "$tmpdir/bad"},
         "ERROR: The schema '$tmpdir/bad/profiles-0.8.2-303.json' itself is invalid: ",
         3},
        {{"-i", "$tmpdir/in", "--schemas", "$tmpdir/s", "-r", "$tmpdir/broken/vk.xml"},
         "ERROR: Cannot build the registry model from '$tmpdir/broken/vk.xml': "},
        {{"-i", "$tmpdir/in", "--schemas-listing-url", "http://127.0.0.1:1/index.json"},
         "ERROR: The URL given with --schemas-listing-url must be an https URL without blanks: "
         "'http://127.0.0.1:1/index.json'\n"},
        {{"-i", "$tmpdir/in", "--schemas-download-url", "https://h/a\nb"},
         "ERROR: The URL given with --schemas-download-url must be an https URL without blanks: "
         "'https://h/a\\x0ab'\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = evaluate(c.args);
        args.insert(args.end(), {"-o", "$tmpdir/out/"});
        // A later --registry wins over the real one evaluate() names.
        CliResult r = t.run(args);
        EXPECT_EQ(r.status, 1) << c.error;
        EXPECT_THAT(r.err, HasSubstr(c.error));
        // The substring check above would let further errors pass, so the number of ERROR lines is
        // compared as well.
        EXPECT_EQ(count_lines(r.err, "ERROR:"), c.errors) << r.err;
        // Checks the directory rather than a file: the output path must not be created before the
        // evaluation has succeeded.
        EXPECT_FALSE(fs::exists(t.path("out"))) << c.error;
    }
}

}  // namespace
}  // namespace caplume::app
