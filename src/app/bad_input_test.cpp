// Bad input across the commands: each row runs one command line against a
// folder of broken files and states the exact standard error text and exit
// status. Whatever the row, an existing output file is left as it was and no
// temporary file stays behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "app/cli_tester.h"
#include "base/file_io.h"
#include "base/json_reader.h"

namespace caplume::app {
namespace {

const std::string kSchema = R"("$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#")";

// File name -> content; a name ending in "/" is a directory.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"broken.json", "{"},
    {"empty.json", ""},
    {"nonutf.json", "{" + kSchema + ", \"profiles\": {\"VP_A_b\": \"\xff\"}}"},
    {"array.json", "[1, 2]"},
    {"profiles-list.json", "{" + kSchema + R"(, "profiles": [1]})"},
    {"block-array.json", "{" + kSchema + R"(, "capabilities": {"b": []}, "profiles": {"VP_A_b": {"version": 1,
        "api-version": "1.3.0", "label": "l", "description": "d", "capabilities": ["b"]}}})"},
    {"wrong-types.json", "{" + kSchema + R"(, "capabilities": {"b": {"features": {"VkPhysicalDeviceFeatures":
        {"robustBufferAccess": 3}}}}, "profiles": {"VP_A_b": {"version": "x", "api-version": 5, "label": 1,
        "description": "d", "capabilities": "b", "profiles": {"a": 1}}}})"},
    {"bad-version.json", "{" + kSchema + R"(, "capabilities": {"b": {}}, "profiles": {"VP_A_b": {"version": 1,
        "api-version": "one", "label": "l", "description": "d", "capabilities": ["b"]}}})"},
    {"cycle.json", "{" + kSchema + R"(, "capabilities": {"b": {}}, "profiles": {
        "VP_A_b": {"version": 1, "api-version": "1.3.0", "label": "l", "description": "d", "capabilities": ["b", "nope"],
                   "profiles": ["VP_B_b", "VP_NONE_x"]},
        "VP_B_b": {"version": 1, "api-version": "1.3.0", "label": "l", "description": "d", "capabilities": ["b"],
                   "profiles": ["VP_A_b"]}}})"},
    {"dir.json/", ""},
    {"notxml.xml", "not xml"},
    {"afile", "x"},
    {"keep.json", "previous"},
    {"profiles-0.8.1-9.json", R"({"x": 1})"},
};

struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string err;
    int status;
    std::string creates = "";  // an output file the row must write (removed after the check)
};

class BadInput : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const auto& [name, content] : kFiles) {
            if (name.back() == '/')
                std::filesystem::create_directories(t.path(name));
            else
                base::write_file_atomic(t.path(name), content);
        }
        base::write_file_atomic(t.path("truncated.xml"),
                                base::read_file(CAPLUME_REAL_REGISTRY).substr(0, 200000));
    }

    void run_rows(const std::vector<Row>& rows) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            CliResult r = t.run(row.args);
            EXPECT_EQ(r.status, row.status);
            EXPECT_EQ(r.err, row.err);
            EXPECT_EQ(base::read_file(t.path("keep.json")), "previous");
            EXPECT_EQ(base::read_file(t.path("afile")), "x");
            if (!row.creates.empty()) {
                EXPECT_NO_THROW(base::parse_json(base::read_file(t.path(row.creates))));
                std::filesystem::remove(t.path(row.creates));
            }
            expect_only_fixture_files();
        }
    }

    // Nothing was written: the folder holds the fixture files only.
    void expect_only_fixture_files() {
        std::set<std::string> expected{"truncated.xml"};
        for (const auto& [name, content] : kFiles)
            expected.insert(name.back() == '/' ? name.substr(0, name.size() - 1) : name);
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(t.tmp.path()))
            found.insert(entry.path().filename().string());
        EXPECT_EQ(found, expected);
    }

    CliTester t;
};

TEST_F(BadInput, Summary) {
    run_rows({
        {"missing input",
         {"summary", "-i", "$tmpdir/missing"},
         "ERROR: Input path '$tmpdir/missing' does not exist\n",
         1},
        {"invalid JSON",
         {"summary", "-i", "$tmpdir/broken.json"},
         "ERROR: Failed to load profile file '$tmpdir/broken.json': Expecting property name enclosed in "
         "double "
         "quotes: line 1 column 2 (char 1)\nERROR: No profile files loaded from $tmpdir/broken.json\n",
         1},
        {"empty file",
         {"summary", "-i", "$tmpdir/empty.json"},
         "ERROR: Failed to load profile file '$tmpdir/empty.json': Expecting value: line 1 column 1 (char "
         "0)\n"
         "ERROR: No profile files loaded from $tmpdir/empty.json\n",
         1},
        {"non-UTF-8 bytes",
         {"summary", "-i", "$tmpdir/nonutf.json"},
         "ERROR: Failed to load profile file '$tmpdir/nonutf.json': Invalid UTF-8 byte: line 1 column 99 "
         "(char "
         "98)\nERROR: No profile files loaded from $tmpdir/nonutf.json\n",
         1},
        {"a JSON array",
         {"summary", "-i", "$tmpdir/array.json"},
         "ERROR: No profile files loaded from $tmpdir/array.json\n",
         1},
        {"profiles is a list (nothing to report)",
         {"summary", "-i", "$tmpdir/profiles-list.json"},
         "WARNING: Skipping '$tmpdir/profiles-list.json': 'profiles' is not an object\n",
         0},
        {"output path under a file",
         {"summary", "-i", "$tmpdir/wrong-types.json", "-o", "$tmpdir/afile/report.txt"},
         "ERROR: Failed to write '$tmpdir/afile/report.txt': Not a directory\n",
         1},
        {"output path is a directory",
         {"summary", "-i", "$tmpdir/block-array.json", "-o", "$tmpdir/dir.json"},
         "ERROR: Failed to write '$tmpdir/dir.json': Is a directory\n",
         1},
        {"a directory without profile files",
         {"summary", "-i", "$tmpdir/dir.json"},
         "ERROR: No profile files loaded from $tmpdir/dir.json\n",
         1},
    });
}

TEST_F(BadInput, Schema) {
    run_rows({
        {"registry that is not XML",
         {"schema", "-r", "$tmpdir/notxml.xml", "-o", "$tmpdir/keep.json"},
         "ERROR: Cannot parse registry $tmpdir/notxml.xml: No document element found at offset 7\n",
         1},
        {"truncated registry",
         {"schema", "-r", "$tmpdir/truncated.xml", "-o", "$tmpdir/keep.json"},
         "ERROR: Cannot parse registry $tmpdir/truncated.xml: Start-end tags mismatch at offset 199999\n",
         1},
        {"registry is a directory",
         {"schema", "-r", "$tmpdir/dir.json", "-o", "$tmpdir/keep.json"},
         "ERROR: The provided alternative XML file does not exist or is not a file: $tmpdir/dir.json\n",
         1},
        {"output under a file",
         {"schema", "-r", CAPLUME_REAL_REGISTRY, "-o", "$tmpdir/afile/s.json"},
         "ERROR: Failed to write '$tmpdir/afile/s.json': Not a directory\n",
         1},
        {"upgrade: missing input",
         {"schema", "-i", "$tmpdir/missing", "-o", "$tmpdir/keep.json"},
         "ERROR: Input path '$tmpdir/missing' does not exist\n",
         1},
        {"upgrade: a file not named as a schema",
         {"schema", "-i", "$tmpdir/broken.json", "-o", "$tmpdir/keep.json"},
         "WARNING: Skipping 'broken.json': filename does not start with 'profiles-'\n"
         "ERROR: No profile schema files found at $tmpdir/broken.json\n",
         1},
        {"upgrade: valid JSON that is no profiles schema",
         {"schema", "-i", "$tmpdir/profiles-0.8.1-9.json", "-o", "$tmpdir/keep.json"},
         "ERROR: No profile schema files found at $tmpdir/profiles-0.8.1-9.json\n",
         1},
        {"upgrade: a directory without schema files",
         {"schema", "-i", "$tmpdir/dir.json", "-o", "$tmpdir/keep.json"},
         "ERROR: No profile schema files found at $tmpdir/dir.json\n",
         1},
    });
}

TEST_F(BadInput, Validate) {
    run_rows({
        {"missing input",
         {"validate", "-i", "$tmpdir/missing"},
         "ERROR: Input path '$tmpdir/missing' does not exist\n",
         1},
        {"invalid JSON, both modes",
         {"validate", "-i", "$tmpdir/broken.json"},
         "ERROR: Failed to load profile file '$tmpdir/broken.json': Expecting property name enclosed in "
         "double "
         "quotes: line 1 column 2 (char 1)\n",
         1},
        {"empty file, analysis only",
         {"validate", "-m", "analysis", "-i", "$tmpdir/empty.json"},
         "ERROR: Failed to load profile file '$tmpdir/empty.json': Expecting value: line 1 column 1 (char "
         "0)\n",
         1},
        {"non-UTF-8 bytes",
         {"validate", "-m", "schema", "-i", "$tmpdir/nonutf.json"},
         "ERROR: Failed to load profile file '$tmpdir/nonutf.json': Invalid UTF-8 byte: line 1 column 99 "
         "(char "
         "98)\n",
         1},
        {"a capability block that is an array",
         {"validate", "-i", "$tmpdir/block-array.json"},
         "ERROR: Profile file '$tmpdir/block-array.json' failed schema validation: Expected object, found "
         "array (at "
         "capabilities -> b)\nERROR: Capability block 'b' of profile 'VP_A_b' is not an object\n",
         1},
        {"member values of the wrong types",
         {"validate", "-i", "$tmpdir/wrong-types.json"},
         "ERROR: Profile file '$tmpdir/wrong-types.json' failed schema validation: Expected boolean, found "
         "integer "
         "(at capabilities -> b -> features -> VkPhysicalDeviceFeatures -> robustBufferAccess)\nERROR: "
         "Profile 'VP_A_b' "
         "has api-version 5 which is not a Vulkan version (expected <major>.<minor>.<patch>, such as "
         "1.3.250); its "
         "version checks are skipped\n",
         1},
        {"an api-version that is not a version",
         {"validate", "-m", "analysis", "-i", "$tmpdir/bad-version.json"},
         "ERROR: Profile 'VP_A_b' has api-version \"one\" which is not a Vulkan version (expected "
         "<major>.<minor>.<patch>, such as 1.3.250); its version checks are skipped\n",
         1},
        {"undefined block and profile, and a cycle (warnings only)",
         {"validate", "-i", "$tmpdir/cycle.json"},
         "WARNING: Profile 'VP_A_b' names capability block 'nope' which is not defined in its file\n"
         "WARNING: Profile 'VP_A_b' requires itself through its required profiles: 'VP_A_b' -> 'VP_B_b' -> "
         "'VP_A_b'\n"
         "WARNING: Profile 'VP_A_b' requires profile 'VP_NONE_x' which is not defined in any loaded file\n"
         "WARNING: Profile 'VP_B_b' requires itself through its required profiles: 'VP_B_b' -> 'VP_A_b' -> "
         "'VP_B_b'\n",
         0},
        {"registry that is not XML",
         {"validate", "-r", "$tmpdir/notxml.xml", "-i", "$tmpdir/cycle.json"},
         "ERROR: Cannot parse registry $tmpdir/notxml.xml: No document element found at offset 7\n",
         1},
        {"schema file that is not JSON",
         {"validate", "-m", "schema", "-s", "$tmpdir/broken.json", "-i", "$tmpdir/cycle.json"},
         "ERROR: Failed to load schema file '$tmpdir/broken.json': Expecting property name enclosed in "
         "double quotes: "
         "line 1 column 2 (char 1)\nERROR: [ERROR] Invalid profile file: $tmpdir/broken.json\n",
         1},
        {"schema file that is no profiles schema, directory input",
         {"validate", "-m", "schema", "-s", "$tmpdir/profiles-0.8.1-9.json", "-i", "$tmpdir/dir.json"},
         "ERROR: Invalid profile file: $tmpdir/profiles-0.8.1-9.json\n",
         1},
    });
}

TEST_F(BadInput, Transform) {
    run_rows({
        {"missing input",
         {"transform", "-i", "$tmpdir/missing", "-o", "$tmpdir/keep.json"},
         "ERROR: Input path '$tmpdir/missing' does not exist\n",
         1},
        {"invalid JSON",
         {"transform", "-i", "$tmpdir/broken.json", "-o", "$tmpdir/keep.json"},
         "ERROR: Failed to load profile file '$tmpdir/broken.json': Expecting property name enclosed in "
         "double "
         "quotes: line 1 column 2 (char 1)\nERROR: No profiles JSON files loaded from "
         "'$tmpdir/broken.json'\n",
         1},
        {"JSON that is no profile file",
         {"transform", "-i", "$tmpdir/array.json", "-o", "$tmpdir/keep.json"},
         "ERROR: No profiles JSON files loaded from '$tmpdir/array.json'\n",
         1},
        {"an api-version that is not a version",
         {"transform", "-i", "$tmpdir/bad-version.json", "-o", "$tmpdir/keep.json"},
         "ERROR: Profile 'VP_A_b': 'api-version' is not a version: \"one\"\n",
         1},
        {"a selection naming nothing loaded",
         {"transform", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/keep.json", "--input-profiles",
          "VP_Z_z,VP_A_b"},
         "ERROR: Profile(s) specified in '--input-profiles' not found in database: VP_Z_z\n",
         1},
        {"a transform still to come",
         {"transform", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/keep.json", "--strip", "duplication"},
         "ERROR: Transform option(s) not available yet: --strip duplication\n",
         1},
        {"output under a file",
         {"transform", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/afile/out.json"},
         "WARNING: Profile 'VP_A_b' names capability block 'nope' that 'cycle.json' does not define; it is "
         "ignored\n"
         "WARNING: Profile 'VP_A_b' requires profile 'VP_NONE_x' that no loaded file defines; it contributes "
         "nothing\n"
         "WARNING: Required profiles form a cycle: VP_A_b -> VP_B_b -> VP_A_b; the cycle is cut\n"
         "ERROR: Failed to write '$tmpdir/afile/out.json': Not a directory\n",
         1},
        {"a block that is an array is ignored, the file still written",
         {"transform", "-i", "$tmpdir/block-array.json", "-o", "$tmpdir/out.json"},
         "WARNING: Capability block 'b' of 'block-array.json' is not an object; it is ignored\n",
         0,
         "out.json"},
        {"undefined block and profile, and a cycle: warnings, the file still written",
         {"transform", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/out.json"},
         "WARNING: Profile 'VP_A_b' names capability block 'nope' that 'cycle.json' does not define; it is "
         "ignored\n"
         "WARNING: Profile 'VP_A_b' requires profile 'VP_NONE_x' that no loaded file defines; it contributes "
         "nothing\n"
         "WARNING: Required profiles form a cycle: VP_A_b -> VP_B_b -> VP_A_b; the cycle is cut\n",
         0,
         "out.json"},
    });
}

// A write that fails at any step (a read-only directory, a full disk) must
// leave the previous output as it was; simulated so that it also holds when
// the tests run as root, for whom permissions do not stop a write.
int read_only_directory(const char* step) { return std::string(step) == "create" ? EROFS : 0; }
int full_disk(const char* step) { return std::string(step) == "write" ? ENOSPC : 0; }

TEST_F(BadInput, FailedWritesKeepThePreviousOutput) {
    base::write_file_atomic(t.path("old-schema.json"), "old");
    for (auto fault : {read_only_directory, full_disk}) {
        base::set_write_fault_for_testing(fault);
        CliResult r = t.run({"schema", "-r", CAPLUME_REAL_REGISTRY, "-o", "$tmpdir/old-schema.json"});
        base::set_write_fault_for_testing(nullptr);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  std::string("ERROR: Failed to write '$tmpdir/old-schema.json': ") +
                      (fault == read_only_directory ? "Read-only file system" : "No space left on device") +
                      "\n");
        EXPECT_EQ(base::read_file(t.path("old-schema.json")), "old");
    }
    std::filesystem::remove(t.path("old-schema.json"));
    expect_only_fixture_files();
}

}  // namespace
}  // namespace caplume::app
