// The doc command through the front end: statuses, error lines, and that a
// failed run leaves the output file as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/cli_tester.h"
#include "base/file_io.h"

namespace caplume::app {
namespace {

using ::testing::HasSubstr;

// CAPLUME_TESTDATA_DIR is a string macro that the build has to define; the input is read from
// there and the output goes to the temporary directory.
const std::string kTwoProfiles = std::string(CAPLUME_TESTDATA_DIR) + "/gen/doc/two_profiles";

// Wraps profile entries in a complete profiles file. It defines the single capability "b", the one
// that entry() refers to, so the two helpers must be changed together.
std::string file_with(const std::string& profiles) {
    return R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
               "capabilities": {"b": {}}, "profiles": {)" +
           profiles + "}}";
}

// Writes one profile as a JSON member. `required` is pasted unquoted into the "profiles" array, so
// the caller supplies the quotes: "\"VP_X_b\"" becomes ["VP_X_b"].
std::string entry(const std::string& name, const std::string& required) {
    return "\"" + name + R"(": {"version": 1, "api-version": "1.0.0", "label": "L", "description": "D",
               "capabilities": ["b"], "profiles": [)" +
           required + "]}";
}

// Runs the command once per case, each in a fresh temporary directory with the same input files,
// and checks status, streams and the output file together.
TEST(DocCli, StatusesAndLines) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string err;  // the whole error stream ("" with status 2: only its start is checked)
    };
    // Arguments and expected messages both write the temporary directory as $tmpdir, so the texts
    // do not depend on where it lies. An expected error ending in a newline is compared whole, one
    // without is only a prefix. In the second cycle case the filter names VP_X_c, yet the message
    // starts at VP_X_a, where the loop closes. In the filter with VP_nope, the blank after the
    // comma and the trailing comma are tolerated, and just the unknown name is reported.
    const Case cases[] = {
        {"the shipped registry by default", {"doc", "-i", kTwoProfiles, "-o", "$tmpdir/out.md"}, 0, ""},
        {"a cycle of required profiles",
         {"doc", "-i", "$tmpdir/cycle", "-o", "$tmpdir/out.md"},
         1,
         "ERROR: Profile 'VP_X_a' requires itself through its required profiles: VP_X_a -> VP_X_b -> "
         "VP_X_a\n"},
        {"a cycle reached from a filtered profile",
         {"doc", "-i", "$tmpdir/cycle", "-o", "$tmpdir/out.md", "--input-profiles", "VP_X_c"},
         1,
         "ERROR: Profile 'VP_X_a' requires itself through its required profiles: VP_X_a -> VP_X_b -> "
         "VP_X_a\n"},
        {"a profile that is not there",
         {"doc", "-i", kTwoProfiles, "-o", "$tmpdir/out.md", "--input-profiles",
          "VP_TAVRUNE_base_1_1, VP_nope,"},
         1,
         "ERROR: Profile(s) specified in '--input-profiles' not found in database: VP_nope\n"},
        {"an input that does not exist",
         {"doc", "-i", "$tmpdir/missing", "-o", "$tmpdir/out.md"},
         1,
         "ERROR: Input path '$tmpdir/missing' does not exist\n"},
        {"a registry that does not exist",
         {"doc", "-r", "$tmpdir/vk.xml", "-i", kTwoProfiles, "-o", "$tmpdir/out.md"},
         1,
         "ERROR: The provided alternative XML file does not exist or is not a file: $tmpdir/vk.xml\n"},
        {"only a profile with a choice of variants",
         {"doc", "-i", "$tmpdir/variants", "-o", "$tmpdir/out.md"},
         1,
         "ERROR: No valid non-variant profiles were found to generate documentation.\n"},
        {"a filter naming only a profile with a choice of variants",
         {"doc", "-i", "$tmpdir/mixed", "-o", "$tmpdir/out.md", "--input-profiles", "VP_X_v"},
         1,
         "ERROR: No valid non-variant profiles were found to generate documentation.\n"},
        {"a file without profiles",
         {"doc", "-i", "$tmpdir/none", "-o", "$tmpdir/out.md"},
         1,
         "ERROR: No valid non-variant profiles were found to generate documentation.\n"},
        {"a profile the model cannot read fully",
         {"doc", "-i", "$tmpdir/unlisted", "-o", "$tmpdir/out.md"},
         1,
         "ERROR: Unexpected required struct 'VkPhysicalDeviceAccelerationStructureFeaturesKHR'"},
        {"an output that is a directory", {"doc", "-i", kTwoProfiles, "-o", "$tmpdir/cycle"}, 1, "ERROR: "},
        {"no output", {"doc", "-i", kTwoProfiles}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliTester t;
        // VP_X_a and VP_X_b require each other, while VP_X_c requires VP_X_a without being part of
        // the loop. That allows the cycle to be reached from outside it.
        t.tmp.write("cycle/p.json",
                    file_with(entry("VP_X_a", "\"VP_X_b\"") + "," + entry("VP_X_b", "\"VP_X_a\"") + "," +
                              entry("VP_X_c", "\"VP_X_a\"")));
        // The inner array in "capabilities" is a choice between "a" and "b", which makes this a
        // variant profile. As the file has no other profile, nothing is left to document.
        t.tmp.write("variants/p.json",
                    R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
                        "capabilities": {"a": {}, "b": {}},
                        "profiles": {"VP_X_v": {"version": 1, "api-version": "1.0.0", "label": "L",
                                                "description": "D", "capabilities": [["a", "b"]]}}})");
        // Adds the plain profile VP_X_n beside the variant one. The file as a whole could be
        // documented, so the failure in this case comes from the filter that picks VP_X_v.
        t.tmp.write("mixed/p.json",
                    R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
                        "capabilities": {"a": {}, "b": {}},
                        "profiles": {"VP_X_v": {"version": 1, "api-version": "1.0.0", "label": "L",
                                                "description": "D", "capabilities": [["a", "b"]]},
                                     "VP_X_n": {"version": 1, "api-version": "1.0.0", "label": "L",
                                                "description": "D", "capabilities": ["a"]}}})");
        t.tmp.write("none/p.json",
                    R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
                        "capabilities": {}, "profiles": {}})");
        // The capability uses a feature struct but lists no extension, and the command is expected
        // to stop with an error rather than document the profile in part.
        t.tmp.write("unlisted/p.json",
                    R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
                        "capabilities": {"a": {"features": {"VkPhysicalDeviceAccelerationStructureFeaturesKHR":
                                                                {"accelerationStructure": true}}}},
                        "profiles": {"VP_X_n": {"version": 1, "api-version": "1.3.0", "label": "L",
                                                "description": "D", "capabilities": ["a"]}}})");
        // Known contents are put in place before the run, so that a failed run which truncates or
        // rewrites the file is noticed.
        t.tmp.write("out.md", "before");
        CliResult r = t.run(c.args);
        EXPECT_EQ(r.status, c.status);
        // Standard output stays empty in each case: the document goes to the file and messages go
        // to the error stream.
        EXPECT_EQ(r.out, "");
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_THAT(base::read_file(t.path("out.md")), HasSubstr("# Vulkan Profiles Definitions\n"));
        } else {
            // For status 2 the error text is not compared here, only the status and the untouched
            // output file.
            if (c.status == 1) {
                EXPECT_THAT(r.err, ::testing::StartsWith(c.err));
            }
            // The status test must come first: the status 2 case has an empty expected text, and
            // back() on an empty string is undefined.
            if (c.status == 1 && c.err.back() == '\n') {
                EXPECT_EQ(r.err, c.err);
            }
            // Holds for status 1 and status 2 alike: whether the run fails on its arguments or on
            // its input, the earlier file survives.
            EXPECT_EQ(base::read_file(t.path("out.md")), "before");
        }
    }
}

}  // namespace
}  // namespace caplume::app
