// The `transform` command from the command line, on the example profiles
// and the real registry: outputs to a directory and to one file, the
// profile selection, and failures that must leave nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/cli_tester.h"
#include "base/file_io.h"
#include "base/text.h"
#include "profiles/profile_files.h"

namespace caplume::app {
namespace {

const std::string kExamples = std::string(CAPLUME_SOURCE_DIR) + "/examples";
// OneUnwritableOutputLeavesEveryOutputUntouched picks "the other file" by index and needs exactly
// two entries here.
const std::vector<std::string> kExampleFiles = {"vp_tavrune_desktop.json", "vp_tavrune_mobile.json"};

base::Json read_json(const std::string& path) { return profiles::parse_json_text(base::read_file(path)); }

// A set, so comparisons ignore the order of the profiles. A document without "profiles" makes at()
// throw, which fails the test.
std::set<std::string> profile_names(const base::Json& doc) {
    std::set<std::string> names;
    for (const auto& [name, entry] : doc.at("profiles").items()) names.insert(name);
    return names;
}

// Runs once per output format. The pull value ignore-unsupported counts as no transform, so the
// content has to come through unchanged.
TEST(TransformCommand, WritesTheExamplesBackToADirectory) {
    for (const char* format : {"pretty", "flatten"}) {
        SCOPED_TRACE(format);
        CliTester t;
        CliResult r = t.run({"transform", "-r", CAPLUME_REAL_REGISTRY, "-i", kExamples, "-o", "$tmpdir/out",
                             "--format", format, "--pull", "ignore-unsupported", "--verbose"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("INFO: Transformed profile files saved to $tmpdir/out\n"), std::string::npos)
            << r.err;
        for (const std::string& name : kExampleFiles) {
            SCOPED_TRACE(name);
            // The expected text is this input passed through the program's own formatter. The test
            // thus proves that the content is kept, not that the layout is right.
            base::Json in = read_json(kExamples + "/" + name);
            std::string written = base::read_file(t.path("out/" + name));
            // With no transform asked for, only the format changes.
            EXPECT_EQ(written, profiles::profile_file_text(in, *base::parse_output_format(format)));
            // Checks the same file by another road: parsed again, it must still define the same
            // profiles.
            EXPECT_EQ(profile_names(profiles::parse_json_text(written)), profile_names(in));
        }
    }
}

// Written back with no transform, a document keeps its content byte for
// byte when it is already in the pretty form: integers of any size stay
// integers, exactly.
TEST(TransformCommand, NumbersOfAnySizeAreWrittenBackUnchanged) {
    CliTester t;
    // The values sit on the edges of their types: 18446744073709551615 is the largest unsigned
    // 64-bit number, 4294967295 the largest unsigned 32-bit one and -2147483648 the smallest
    // signed 32-bit one. The version is 2 to the power 70, which fits no 64-bit integer. 16.0 and
    // 1e+30 must keep their spelling. The layout, with four blanks per level and a final newline,
    // is part of the comparison.
    const std::string text = R"({
    "$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
    "capabilities": {
        "b": {
            "properties": {
                "VkPhysicalDeviceMaintenance3Properties": {
                    "maxMemoryAllocationSize": 18446744073709551615,
                    "maxPerSetDescriptors": 4294967295
                },
                "VkPhysicalDeviceProperties": {
                    "limits": {
                        "maxSamplerAnisotropy": 16.0,
                        "pointSizeRange": [
                            1.0,
                            1e+30
                        ],
                        "minTexelOffset": -2147483648
                    }
                }
            }
        }
    },
    "profiles": {
        "VP_A_b": {
            "version": 1180591620717411303424,
            "api-version": "1.3.0",
            "label": "l",
            "description": "d",
            "capabilities": [
                "b"
            ]
        }
    }
}
)";
    base::write_file_atomic(t.path("in/big.json"), text);
    CliResult r = t.run({"transform", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/in", "-o", "$tmpdir/out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(base::read_file(t.path("out/big.json")), text);
    // Beyond what the member holds, a number is refused and nothing is written.
    base::write_file_atomic(t.path("in/big.json"),
                            base::replace_all(text, "18446744073709551615", "18446744073709551616"));
    // Runs into the same output directory, where the file of the first run still lies.
    r = t.run({"transform", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/in", "-o", "$tmpdir/out"});
    EXPECT_EQ(r.status, 1);
    // The value is now 2 to the power 64, one more than VkDeviceSize can hold. The far larger
    // profile version passed in the first run, so the limit comes from the type of the member and
    // not from the JSON reader.
    EXPECT_EQ(
        r.err,
        "ERROR: '$tmpdir/in/big.json', profile 'VP_A_b', block 'b', structure "
        "'VkPhysicalDeviceMaintenance3Properties', member 'maxMemoryAllocationSize': 18446744073709551616 "
        "is not a valid value: 18446744073709551616 is out of the range of VkDeviceSize\n");
    // Still the text of the first run: the refused document has not replaced it.
    EXPECT_EQ(base::read_file(t.path("out/big.json")), text);
}

// An output path ending in .json that does not exist yet is taken as one file, and the surplus
// document is reported instead of being lost silently.
TEST(TransformCommand, WritesTheFirstDocumentToASingleFile) {
    CliTester t;
    CliResult r =
        t.run({"transform", "-r", CAPLUME_REAL_REGISTRY, "-i", kExamples, "-o", "$tmpdir/one.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Two example files are loaded, one is written and one dropped, hence the numbers in the
    // warning. The run still ends with status 0.
    EXPECT_EQ(r.err,
              "WARNING: Output '$tmpdir/one.json' is a single file: only the first of 2 documents is "
              "written, 1 dropped; name a directory to write them all\n");
    base::Json written = read_json(t.path("one.json"));
    // The first document loaded (directory order) is the one written.
    profiles::DocumentMap loaded = profiles::load_profiles_jsons(kExamples);
    // The expected document comes from the program's own loader, so the test does not depend on
    // which of the two files the loader puts first.
    EXPECT_EQ(profile_names(written), profile_names(loaded.front().second));
    EXPECT_EQ(base::read_file(t.path("one.json")),
              profiles::profile_file_text(loaded.front().second, base::OutputFormatType::pretty));
}

// Selecting a profile acts on two levels: files that define none of the chosen profiles are not
// written, and the files that remain lose their other profiles.
TEST(TransformCommand, SelectionWritesOnlyTheFileDefiningTheProfile) {
    CliTester t;
    // The blanks around the name and the empty item after the comma must be ignored; taken
    // literally, either would be reported as a profile that is not found.
    CliResult r = t.run({"transform", "-r", CAPLUME_REAL_REGISTRY, "-i", kExamples, "-o", "$tmpdir/out",
                         "--input-profiles", " VP_TAVRUNE_mobile_video_2025 ,"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(t.path("out/vp_tavrune_desktop.json")));
    base::Json written = read_json(t.path("out/vp_tavrune_mobile.json"));
    // The mobile file also defines other profiles, which the selection has to drop.
    EXPECT_EQ(profile_names(written), std::set<std::string>{"VP_TAVRUNE_mobile_video_2025"});
    // Every block stays, including those only the dropped profile used.
    EXPECT_EQ(written.at("capabilities"),
              read_json(kExamples + "/vp_tavrune_mobile.json").at("capabilities"));
}

// Covers unknown profile names and an input folder without files. Both must stop the run before
// the output directory is made.
TEST(TransformCommand, FailuresEndWithStatusOneAndWriteNothing) {
    struct Case {
        // Added after the common arguments.
        std::vector<std::string> extra;
        // Names the missing profiles in the order given. VP_TAVRUNE_mobile_2024 exists and is
        // therefore not listed, but one known name does not save the run. The second case adds
        // transforms, which must not change the message.
        std::string error;
    } cases[] = {
        {{"--input-profiles", "VP_NOPE,VP_TAVRUNE_mobile_2024,VP_ALSO_NOPE"},
         "ERROR: Profile(s) specified in '--input-profiles' not found in database: VP_NOPE, VP_ALSO_NOPE\n"},
        {{"--input-profiles", "VP_NOPE", "--sort", "--consolidate", "--strip", "duplication",
          "helper-values"},
         "ERROR: Profile(s) specified in '--input-profiles' not found in database: VP_NOPE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A new temporary directory for each case, so an "out" found there can only come from this
        // run.
        CliTester t;
        std::vector<std::string> args = {"transform", "-r", CAPLUME_REAL_REGISTRY, "-i",
                                         kExamples,   "-o", "$tmpdir/out"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        CliResult r = t.run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.error);
        // Not even the empty directory may be left behind.
        EXPECT_FALSE(std::filesystem::exists(t.path("out")));
    }

    CliTester t;
    // The folder exists but holds no JSON file, which must be an error and not a successful run
    // with nothing to do.
    base::create_directories(t.path("empty"));
    CliResult r =
        t.run({"transform", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/empty", "-o", "$tmpdir/out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: No profiles JSON files loaded from '$tmpdir/empty'\n");
    EXPECT_FALSE(std::filesystem::exists(t.path("out")));
}

TEST(TransformCommand, OneUnwritableOutputLeavesEveryOutputUntouched) {
    // Each example file in turn cannot be written (a directory stands in its
    // place); the other keeps its previous content, whatever the order in
    // which the outputs come.
    for (size_t blocked = 0; blocked < kExampleFiles.size(); ++blocked) {
        // With two files, 1 - blocked is the index of the other: 0 gives 1 and 1 gives 0.
        const std::string& kept = kExampleFiles[1 - blocked];
        SCOPED_TRACE(kExampleFiles[blocked]);
        CliTester t;
        // A directory under the name of the output file makes the write fail, whatever permissions
        // the test runs with.
        base::create_directories(t.path("out/" + kExampleFiles[blocked]));
        t.tmp.write("out/" + kept, "previous");
        CliResult r = t.run({"transform", "-r", CAPLUME_REAL_REGISTRY, "-i", kExamples, "-o", "$tmpdir/out"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "ERROR: Failed to write '$tmpdir/out/" + kExampleFiles[blocked] + "': Is a directory\n");
        // Since each file is blocked once, one of the two rounds has the good output ahead of the
        // bad one. That round fails if outputs are replaced one by one until an error turns up.
        EXPECT_EQ(base::read_file(t.path("out/" + kept)), "previous");
    }
}

// Chains three runs: transform the examples, validate the result, then transform the result again.
// The last run finds output that is valid but not yet complete, because a second pull would then
// add something.
TEST(TransformCommand, RequiredCapabilityPullOfTheExamplesValidatesAndIsStable) {
    CliTester t;
    CliResult r = t.run({"transform", "-r", CAPLUME_REAL_REGISTRY, "-i", kExamples, "-o", "$tmpdir/out",
                         "--pull", "required-capabilities"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    base::Json mobile = read_json(t.path("out/vp_tavrune_mobile.json"));
    // The 1.3 child of the 1.1 profile starts with its transition block.
    EXPECT_EQ(mobile["profiles"]["VP_TAVRUNE_mobile_video_2025"]["capabilities"][0],
              "VP_TAVRUNE_mobile_2024_to_vulkan13");
    // The block must be defined as well as named, since a name without a definition is ignored
    // with a warning.
    EXPECT_TRUE(mobile["capabilities"].contains("VP_TAVRUNE_mobile_2024_to_vulkan13"));

    // Reads the directory just written, so this checks the transformed files and not the examples.
    CliResult v = t.run({"validate", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/out"});
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(v.err.find("ERROR"), std::string::npos) << v.err;

    // Same options, with the first output as input and a new directory as output, so that both
    // results can be compared byte for byte.
    CliResult again = t.run({"transform", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/out", "-o",
                             "$tmpdir/again", "--pull", "required-capabilities"});
    ASSERT_EQ(again.status, 0) << again.err;
    for (const std::string& name : kExampleFiles)
        EXPECT_EQ(base::read_file(t.path("again/" + name)), base::read_file(t.path("out/" + name))) << name;
}

// Applies the three checks of the test above to each set of options: the run succeeds, its output
// validates, and a second pass changes nothing.
TEST(TransformCommand, EachTransformOfTheExamplesValidatesAndIsStable) {
    // Single transforms come first and the two long combinations last, so a failure in a single
    // one points to its cause. Options that take several values list them one after another.
    const std::vector<std::vector<std::string>> option_sets = {
        {"--pull", "promoted-extensions"},
        {"--pull", "promoted-extensions", "ignore-extension-versions"},
        {"--pull", "aliases"},
        {"--strip", "promoted-extensions"},
        {"--pull", "promoted-extensions", "--strip", "promoted-extensions"},
        {"--consolidate"},
        {"--strip", "helper-values", "duplication"},
        {"--sort"},
        {"--pull", "required-capabilities", "aliases", "--strip", "duplication", "helper-values",
         "--consolidate", "--sort"},
        {"--pull", "required-capabilities", "promoted-extensions", "aliases", "--strip", "duplication",
         "helper-values", "promoted-extensions", "--consolidate", "--sort"},
    };
    for (const std::vector<std::string>& options : option_sets) {
        SCOPED_TRACE(base::join(options, " "));
        CliTester t;
        // The positions matter further down: index 4 is the input and index 6 the output, and both
        // are replaced for the second run. The options of the case are appended, so they do not
        // shift them.
        std::vector<std::string> args = {"transform", "-r", CAPLUME_REAL_REGISTRY, "-i",
                                         kExamples,   "-o", "$tmpdir/out"};
        args.insert(args.end(), options.begin(), options.end());
        CliResult r = t.run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;

        // Checks for errors alone; warnings are accepted both here and in the transform.
        CliResult v = t.run({"validate", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/out"});
        EXPECT_EQ(v.status, 0) << v.err;
        EXPECT_EQ(v.err.find("ERROR"), std::string::npos) << v.err;

        // Run on its own output, the same options change nothing.
        args[4] = "$tmpdir/out";
        args[6] = "$tmpdir/again";
        CliResult again = t.run(args);
        ASSERT_EQ(again.status, 0) << again.err;
        // Compares the raw text, so a changed order of members or blocks fails just as a changed
        // value does.
        for (const std::string& name : kExampleFiles)
            EXPECT_EQ(base::read_file(t.path("again/" + name)), base::read_file(t.path("out/" + name)))
                << name;
    }
}

// A profile without required profiles whose block is also one of its
// alternatives: consolidation merges its blocks into one that no pull has
// completed yet, so the pulls run again after it here too; a second run of
// the whole pipeline then changes nothing.
TEST(TransformCommand, TheWholePipelineIsStableOnAProfileWithoutRequiredProfiles) {
    // Block "b" is required directly and is also a choice in the group ["b", "c"]. Blocks "a" and
    // "c" are empty, and the feature in "b" is false, which gives the strip and consolidate steps
    // something to work on.
    const std::string document = R"({
        "$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
        "capabilities": {
            "a": {},
            "b": {"features": {"VkPhysicalDeviceVideoMaintenance2FeaturesKHR": {"videoMaintenance2": false}}},
            "c": {}
        },
        "profiles": {"VP_ROOT": {"version": 1, "api-version": "1.2.0", "label": "Root", "description": "d",
                                 "capabilities": ["a", "b", ["b", "c"]]}}})";
    // Two rounds: the pipeline as it is, then with the pull and strip of promoted extensions
    // added.
    for (bool promoted : {false, true}) {
        SCOPED_TRACE(promoted ? "with the promoted-extension pull and strip" : "");
        CliTester t;
        t.tmp.write("in/p.json", document);
        std::vector<std::string> args = {"transform",
                                         "-r",
                                         CAPLUME_REAL_REGISTRY,
                                         "-i",
                                         "$tmpdir/in",
                                         "-o",
                                         "$tmpdir/out",
                                         "--pull",
                                         "required-capabilities",
                                         "aliases",
                                         "--strip",
                                         "duplication",
                                         "helper-values",
                                         "--consolidate",
                                         "--sort"};
        if (promoted) {
            // Index 9 is "aliases", so the new value lands between "required-capabilities" and
            // "aliases", still among the values of --pull. Indexes 4 and 6 lie before it and keep
            // their meaning for the second run.
            args.insert(args.begin() + 9, "promoted-extensions");
            args.push_back("--strip");
            args.push_back("promoted-extensions");
        }
        // The status has to be 0 before the output can serve as input for the next run.
        ASSERT_EQ(t.run(args).status, 0);
        args[4] = "$tmpdir/out";
        args[6] = "$tmpdir/again";
        ASSERT_EQ(t.run(args).status, 0);
        EXPECT_EQ(base::read_file(t.path("again/p.json")), base::read_file(t.path("out/p.json")));
    }
}

// Malformed profile data must not stop the command: the faulty part is ignored with a warning, or
// passed through when nothing needs to read it.
TEST(TransformCommand, BadProfilesAreReportedWithoutCrashing) {
    const std::string schema = R"("$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#")";
    // The expected error text is compared whole, so an extra or repeated warning fails too, and so
    // does a change in their order. In the cycle case P requires Q and Q requires P again, which
    // must be reported once, as P -> Q -> P, and must not loop.
    struct Case {
        const char* name;
        std::string document;
        int status;
        std::string err;
    } cases[] = {
        {"a block that is not an object and a block named nowhere",
         "{" + schema + R"(, "capabilities": {"b": 3}, "profiles": {"P": {"capabilities": ["b", "nope"]}}})",
         0,
         "WARNING: Capability block 'b' of 'p.json' is not an object; it is ignored\n"
         "WARNING: Profile 'P' names capability block 'nope' that 'p.json' does not define; it is ignored\n"},
        {"a required profile defined nowhere and a cycle",
         "{" + schema + R"(, "profiles": {"P": {"profiles": ["Q", "GONE"]}, "Q": {"profiles": ["P"]}}})", 0,
         "WARNING: Profile 'P' requires profile 'GONE' that no loaded file defines; it contributes nothing\n"
         "WARNING: Required profiles form a cycle: P -> Q -> P; the cycle is cut\n"},
        // No transform reads it: the file is written back.
        {"an api-version that is not a version",
         "{" + schema + R"(, "profiles": {"P": {"api-version": ["1", "3"]}}})", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliTester t;
        t.tmp.write("in/p.json", c.document);
        CliResult r =
            t.run({"transform", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/in", "-o", "$tmpdir/out"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        // Ties the output to the status: the file has to exist exactly when the case expects 0.
        EXPECT_EQ(std::filesystem::exists(t.path("out/p.json")), c.status == 0);
    }
}

}  // namespace
}  // namespace caplume::app
