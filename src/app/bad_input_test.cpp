// Bad input across the commands: each row runs one command line against a
// folder of broken files and states the exact standard error text and exit
// status. Whatever the row, an existing output file is left as it was and no
// temporary file stays behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>

#include "app/cli_tester.h"
#include "base/file_io.h"
#include "base/json_reader.h"
#include "profile_chain.h"

namespace caplume::app {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro under -fsanitize=address. The flag is read in one place,
// LongRequiredProfileChains, which runs chains of 20,000 profiles in either case and adds the
// 100,000 ones only when the flag is false.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// One object member without its braces, so a file is built as "{" + kSchema + ", ...}"; being a
// std::string lets a literal stand on either side of the +. Its length of 71 characters matters:
// in nonutf.json the bad byte comes after 1 + 71 + 26 characters, hence the "column 99 (char 98)"
// in the rows that read that file. It must stay above kFiles, whose initialiser reads it, directly
// and through value_file, while the statics of this file are set up in order.
const std::string kSchema = R"("$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#")";
// The start of a schema object, left open: its users append ", ..." and the closing brace, and
// wrap it in std::string first because two char pointers cannot be added. Its "$schema" and "$id"
// have the form that `validate -s` demands in the row for profiles-0.8.1-9.json, so the schemas
// built on it get as far as the check of their references. The "$id" is also part of the error
// expected for ref-pair.json.
const char* const kSchemaHeader = R"({"$schema": "http://json-schema.org/draft-07/schema#",
    "$id": "https://schema.tavrune.org/vulkan/profiles-0.8.2-1.json#")";

// A profile file of one 1.3 profile VP_A_b naming one block b.
std::string value_file(const std::string& block) {
    // `block` is pasted between the braces of b, so it holds members such as "features": {...}
    // with no braces around them. The names VP_A_b and b are fixed here, and
    // ValuesTheirMembersCannotHold writes both into the error it expects for the files made this
    // way; renaming either means changing that text too.
    return "{" + kSchema + R"(, "capabilities": {"b": {)" + block +
           R"(}}, "profiles": {"VP_A_b": {"version": 1,
        "api-version": "1.3.0", "label": "l", "description": "d", "capabilities": ["b"]}}})";
}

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
    {"collision.json",
     "{" + kSchema + R"(, "capabilities": {"b": {"extensions": {"VK_KHR_shader_float16_int8": 1}},
        "b_shaderInt8": {"features": {"VkPhysicalDeviceFeatures": {"shaderInt16": true}}}},
        "profiles": {"VP_A_b": {"version": 1, "api-version": "1.1.0", "label": "l", "description": "d",
        "capabilities": ["b"]}}})"},
    {"unknown.json",
     "{" + kSchema + R"(, "capabilities": {"b": {"extensions": {"VK_FOO_bar": 1, "VK_KHR_swapchain": 1},
        "features": {"VkNoSuchFeatures": {"x": true}, "VkPhysicalDeviceFeatures": {"noSuchFeature": true}},
        "properties": {"VkPhysicalDeviceProperties": {"limits": {"noSuchLimit": 1}}, "VkNoSuchProperties": 1}}},
        "profiles": {"VP_A_b": {"version": 1, "api-version": "1.0.0", "label": "l", "description": "d",
        "capabilities": ["b"]}}})"},
    {"unknown-names.json",
     "{" + kSchema + R"(, "capabilities": {"b": {"extensions": {"VK_FOO_bar": 1, "VK_KHR_swapchain": 1},
        "features": {"VkNoSuchFeatures": {"x": true}, "VkPhysicalDeviceFeatures": {"noSuchFeature": true}},
        "properties": {"VkPhysicalDeviceProperties": {"limits": {"noSuchLimit": 1}}, "VkNoSuchProperties": {}}}},
        "profiles": {"VP_A_b": {"version": 1, "api-version": "1.0.0", "label": "l", "description": "d",
        "capabilities": ["b"]}}})"},
    {"undefined-parent.json",
     "{" + kSchema + R"(, "capabilities": {"b": {}}, "profiles": {"VP_A_b": {"version": 1,
        "api-version": "1.3.0", "label": "l", "description": "d", "capabilities": ["b"], "profiles": ["VP_NONE_x"]}}})"},
    {"dir.json/", ""},
    {"notxml.xml", "not xml"},
    {"afile", "x"},
    {"keep.json", "previous"},
    {"profiles-0.8.1-9.json", R"({"x": 1})"},
    {"mixed/ok.json", "{" + kSchema + R"(, "capabilities": {"b": {}}, "profiles": {"VP_A_b": {"version": 1,
        "api-version": "1.3.0", "label": "l", "description": "d", "capabilities": ["b"]}}})"},
    {"schemas/", ""},
    // Integers beyond 64 bits, and integral numbers, for 64-bit members.
    {"big.json", "{" + kSchema + R"(, "capabilities": {"b": {"properties": {
        "VkPhysicalDeviceMaintenance3Properties": {"maxMemoryAllocationSize": 18446744073709551616},
        "VkPhysicalDeviceMaintenance4Properties": {"maxBufferSize": 1e19}}}},
        "profiles": {"VP_A_b": {"version": 1180591620717411303424, "api-version": "1.3.0", "label": "l",
        "description": "d", "capabilities": ["b"]}}})"},
    {"too-large.json",
     "{" + kSchema + R"(, "capabilities": {"b": {"properties": {"VkPhysicalDeviceProperties":
        {"limits": {"maxImageDimension2D": 4294967296}}}}}, "profiles": {"VP_A_b": {"version": 1,
        "api-version": "1.3.0", "label": "l", "description": "d", "capabilities": ["b"]}}})"},
    // Structures core since 1.2 that later versions' requirement lists name.
    {"core12.json", "{" + kSchema + R"(, "capabilities": {"b": {"features": {
        "VkPhysicalDeviceBufferDeviceAddressFeatures": {"bufferDeviceAddress": true},
        "VkPhysicalDeviceVulkanMemoryModelFeatures": {"vulkanMemoryModel": true}},
        "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}}}},
        "profiles": {"VP_A_b": {"version": 1, "api-version": "1.2.0", "label": "l", "description": "d",
        "capabilities": ["b"]}}})"},
    // Values their members cannot hold, one class a file (kValueClasses).
    {"values/text-limit.json", value_file(R"("properties": {"VkPhysicalDeviceProperties":
        {"limits": {"maxImageDimension2D": "8192"}}})")},
    {"values/list-limit.json", value_file(R"("properties": {"VkPhysicalDeviceProperties":
        {"limits": {"maxImageDimension2D": [4096, 1]}}})")},
    {"values/text-feature.json",
     value_file(R"("features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": "yes"}})")},
    {"values/number-feature.json",
     value_file(R"("features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": 1}})")},
    {"values/junk-queue-family.json", value_file(R"("queueFamiliesProperties": [{"VkQueueFamilyProperties":
        {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT"], "queueCount": 1}}, "junk"])")},
    {"values/wide-integer.json", value_file(R"("properties": {"VkPhysicalDeviceMaintenance3Properties":
        {"maxMemoryAllocationSize": 36893488147419103232}})")},
    {"values/negative-limit.json", value_file(R"("properties": {"VkPhysicalDeviceProperties":
        {"limits": {"maxImageDimension2D": -1}}})")},
    {"values/unknown-flag.json", value_file(R"("formats": {"VK_FORMAT_R8G8B8A8_UNORM": {"VkFormatProperties":
        {"optimalTilingFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE"]}}})")},
    // A profile whose block holds a wrong value, requiring one whose block is right.
    {"values/two.json",
     "{" + kSchema + R"(, "capabilities": {"good": {"features": {"VkPhysicalDeviceFeatures":
        {"robustBufferAccess": true}}}, "bad": {"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": 1}}}},
        "profiles": {"VP_A_good": {"version": 1, "api-version": "1.3.0", "label": "l", "description": "d",
        "capabilities": ["good"]}, "VP_A_bad": {"version": 1, "api-version": "1.3.0", "label": "l",
        "description": "d", "capabilities": ["bad"], "profiles": ["VP_A_good"]}}})"},
    // Schemas given with -s whose references lead back to themselves.
    {"self-ref.json", std::string(kSchemaHeader) + R"(, "$ref": "#"})"},
    {"ref-pair.json", std::string(kSchemaHeader) + R"(, "definitions": {"a": {"$ref": "#/definitions/b"},
        "b": {"allOf": [{"$ref": "#/definitions/a"}]}}, "properties": {"profiles": {"$ref": "#/definitions/a"}}})"},
};

// Made by SetUp: FIFOs (a profile file or schema file that would block a
// reader forever).
const std::vector<std::string> kFifos = {"fifo.json", "mixed/fifo.json", "schemas/profiles-0.8.1-1.json"};

// The rows are brace lists, so the order of the fields is part of the tables; `creates` is last
// with a default so that rows that write nothing can leave it out. The test folder is spelled
// $tmpdir in `args` and in `err` alike: run_rows substitutes nothing itself and compares the text
// just as the tester returns it.
struct Row {
    // Shown through SCOPED_TRACE when a check of the row fails. It is a bare pointer, so the text
    // must outlive the row: a string literal, or a literal held by a static table like
    // kValueClasses, but not the c_str() of a local string.
    const char* name;
    // Starts with the subcommand; the name of the program is not part of the list.
    std::vector<std::string> args;
    // The whole of the standard error, compared for equality, so the order of the lines and the
    // final line feed count, and "" demands silence. Rewording a message of the tool means
    // changing the rows that quote it, often in several tests.
    std::string err;
    // In these tables a row with an ERROR line expects 1, while a run that only warned still
    // expects 0, as with cycle.json under `validate`.
    int status;
    // Given relative to the test folder, without the $tmpdir that `args` needs. run_rows parses
    // the file as JSON, so a row with another kind of output does not fit there;
    // LongRequiredProfileChains has its own loop and uses the field for a plain text report.
    std::string creates = "";  // an output file the row must write (removed after the check)
};

// GoogleTest constructs a new fixture object for each TEST_F, so SetUp lays the files out again
// before each test. The rows inside one test share a single folder, though, and for that reason
// every row has to leave it as it found it: run_rows removes what a row created and then compares
// the folder with the fixture list.
class BadInput : public ::testing::Test {
  protected:
    void SetUp() override {
        // A trailing slash makes an empty folder, anything else a file with the given bytes. The
        // folders mixed/ and values/ have no entry of their own, so this relies on the writer to
        // create the parents of files such as mixed/ok.json.
        for (const auto& [name, content] : kFiles) {
            if (name.back() == '/')
                std::filesystem::create_directories(t.path(name));
            else
                base::write_file_atomic(t.path(name), content);
        }
        // Cut from the real registry at a fixed length, which leaves elements open at the end. The
        // truncated row of the Schema test expects its error at offset 199999, the last of the
        // 200,000 bytes kept, so the length and that number change together. The file is not in
        // kFiles, and expect_only_fixture_files therefore adds its name by hand.
        base::write_file_atomic(t.path("truncated.xml"),
                                base::read_file(CAPLUME_REAL_REGISTRY).substr(0, 200000));
        // mkfifo creates no parent folders, so this has to follow the loop above: mixed/ exists by
        // then through mixed/ok.json and schemas/ through its own entry. The check is an ASSERT
        // because a fatal failure in SetUp makes GoogleTest skip the test body, whose rows would
        // otherwise report missing files instead of the real cause.
        for (const auto& fifo : kFifos) ASSERT_EQ(::mkfifo(t.path(fifo).c_str(), 0600), 0) << fifo;
    }

    // Runs the rows in order in the one folder and checks the side effects after each, not just at
    // the end, so that a stray file is reported under the row that left it. The checks are
    // EXPECTs: a failing row does not stop the later ones. Rows that should fail point their
    // output at keep.json or below afile, and those that should succeed write a new file named in
    // `creates`.
    void run_rows(const std::vector<Row>& rows) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            CliResult r = t.run(row.args);
            EXPECT_EQ(r.status, row.status);
            EXPECT_EQ(r.err, row.err);
            // Checked after every row, whether or not it names these files. keep.json stands for
            // an output from an earlier run, so any write by a failing command shows as a change
            // from "previous"; afile is a regular file used as if it were a folder, as in
            // $tmpdir/afile/s.json, and must not be replaced by one.
            EXPECT_EQ(base::read_file(t.path("keep.json")), "previous");
            EXPECT_EQ(base::read_file(t.path("afile")), "x");
            // Parsing the output shows that it is complete JSON, not that its content is right.
            // The removal must come before the folder is listed below, because a created file is
            // not in the fixture list, and it also gives the next row that writes out.json a
            // folder without one.
            if (!row.creates.empty()) {
                EXPECT_NO_THROW(base::parse_json(base::read_file(t.path(row.creates))));
                std::filesystem::remove(t.path(row.creates));
            }
            expect_only_fixture_files();
        }
    }

    // Nothing was written: the folder holds the fixture files only.
    void expect_only_fixture_files() {
        // Built from the same tables as SetUp, so a new entry in kFiles or kFifos needs no change
        // here; only truncated.xml, which SetUp makes separately, is named. Folder entries lose
        // their trailing slash, "dir.json/" becoming "dir.json", because the paths found below
        // carry none.
        std::set<std::string> expected{"truncated.xml"};
        for (const auto& [name, content] : kFiles)
            expected.insert(name.back() == '/' ? name.substr(0, name.size() - 1) : name);
        expected.insert(kFifos.begin(), kFifos.end());
        std::set<std::string> found;
        // The walk goes into subfolders, so a temporary file left beside an output in values/ or
        // schemas/ is found as well as one at the top. It does not follow symbolic links to
        // folders, which is the default of this iterator.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(t.tmp.path())) {
            // Names are made relative to the test folder, so that <folder>/mixed/ok.json compares
            // equal to the "mixed/ok.json" of kFiles.
            std::string name = std::filesystem::relative(entry.path(), t.tmp.path()).string();
            // A folder counts only when it is itself a fixture entry, as dir.json and schemas are.
            // The folders mixed and values exist merely as parents of listed files and are in
            // neither set; without this condition they would show up as unexpected.
            if (!entry.is_directory() || expected.count(name)) found.insert(name);
        }
        // The comparison of names below cannot tell a FIFO from a regular file that has taken its
        // place, so the type is tested separately. The test only asks for the status of the path;
        // opening the FIFO to look at it would block.
        for (const auto& fifo : kFifos) EXPECT_TRUE(std::filesystem::is_fifo(t.path(fifo))) << fifo;
        // Equality of the sets catches both directions, a file left behind and a fixture file
        // deleted. Contents are not compared here; run_rows does that for keep.json and afile.
        EXPECT_EQ(found, expected);
    }

    CliTester t;
};

// Columns count from 1 and chars from 0: broken.json is a lone "{", so the parser misses its
// property name at column 2 (char 1), and empty.json fails at column 1 (char 0). An empty -i is
// expected to read as no input at all, not as a missing path.
TEST_F(BadInput, Summary) {
    // The two rows with an output that cannot be written take wrong-types.json and
    // block-array.json as input on purpose of their exact error text: the write error is the only
    // line, so they also pin down that summary says nothing about the values in those files. A
    // file or FIFO that is merely skipped gives a WARNING and status 0, but a folder with nothing
    // to load is an ERROR.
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
         "ERROR: '$tmpdir/array.json' is not a profile file: it is not a JSON object\n",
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
        {"a FIFO named as input",
         {"summary", "-i", "$tmpdir/fifo.json"},
         "ERROR: Input path '$tmpdir/fifo.json' is neither a regular file nor a directory\n",
         1},
        {"a FIFO inside the input directory is skipped",
         {"summary", "-i", "$tmpdir/mixed"},
         "WARNING: Skipping '$tmpdir/mixed/fifo.json': not a regular file\n",
         0},
        {"an empty input path",
         {"summary", "-i", ""},
         "ERROR: No input directory or file set, use --input\n",
         1},
    });
}

// The command has two jobs, and -i chooses between them: without it a schema is generated from the
// registry given with -r, with it older schema files are read, which the row names call upgrade.
// Both need an output path, and the failing rows aim at keep.json so that run_rows notices a
// write.
TEST_F(BadInput, Schema) {
    // Offset 7 is the length of "not xml", the point where the parser ran out of text. In the
    // upgrade rows the file name is judged before the content: broken.json is skipped for its name
    // and its broken JSON is not mentioned, while profiles-0.8.1-9.json has a fitting name but
    // holds {"x": 1}, so only the closing error is expected.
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
        {"an empty output path", {"schema", "-o", ""}, "ERROR: No output path set, use --output\n", 1},
        {"upgrade: an empty output path",
         {"schema", "-i", "$tmpdir/profiles-0.8.1-9.json", "-o", ""},
         "ERROR: No output path set, use --output\n",
         1},
        {"upgrade: an empty input path",
         {"schema", "-i", "", "-o", "$tmpdir/keep.json"},
         "ERROR: No input directory or file set, use --input\n",
         1},
        {"upgrade: a FIFO named as input",
         {"schema", "-i", "$tmpdir/fifo.json", "-o", "$tmpdir/keep.json"},
         "ERROR: Input path '$tmpdir/fifo.json' is neither a regular file nor a directory\n",
         1},
        {"upgrade: a FIFO schema file in the directory is skipped",
         {"schema", "-i", "$tmpdir/schemas", "-o", "$tmpdir/keep.json"},
         "WARNING: Skipping '$tmpdir/schemas/profiles-0.8.1-1.json': not a regular file\n"
         "ERROR: No profile schema files found at $tmpdir/schemas\n",
         1},
    });
}

// Without -m both the schema check and the analysis run, and a file can be reported by each:
// block-array.json gives one line from either. Problems in loading are different: broken.json and
// mixed/fifo.json are expected once although both modes need the files. Undefined names and cycles
// are warnings and leave the status at 0. Each profile on the cycle gets its own line, starting
// from itself, whereas `transform` reports the same cycle once.
TEST_F(BadInput, Validate) {
    // In big.json 18446744073709551616 is 2^64, one more than a 64-bit unsigned integer holds, so
    // it is out of range. 1e19 is below 2^64 and still refused, because it is written as a real
    // number; the schema alone accepts both. In wrong-types.json "capabilities" is the string "b"
    // and not a list, which is why block b is reported as listed by no profile. In too-large.json
    // 4294967296 is 2^32, one above the maximum of 4294967295.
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
         "version checks are skipped\n"
         "ERROR: '$tmpdir/wrong-types.json', block 'b' (listed by no profile), structure "
         "'VkPhysicalDeviceFeatures', member 'robustBufferAccess': 3 is not a valid value: expected true or "
         "false\n",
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
         "line 1 column 2 (char 1)\nERROR: The schema file '$tmpdir/broken.json' cannot be used\n",
         1},
        {"schema file that is no profiles schema, directory input",
         {"validate", "-m", "schema", "-s", "$tmpdir/profiles-0.8.1-9.json", "-i", "$tmpdir/dir.json"},
         "ERROR: The schema file '$tmpdir/profiles-0.8.1-9.json' is not a profiles schema: it needs a "
         "draft-07 \"$schema\" and an \"$id\" starting with "
         "'https://schema.tavrune.org/vulkan/profiles-0.'\n",
         1},
        {"an empty input path",
         {"validate", "-i", ""},
         "ERROR: No input directory or file set, use --input\n",
         1},
        {"a FIFO named as input",
         {"validate", "-i", "$tmpdir/fifo.json"},
         "ERROR: Input path '$tmpdir/fifo.json' is neither a regular file nor a directory\n",
         1},
        {"a FIFO named as schema",
         {"validate", "-m", "schema", "-s", "$tmpdir/fifo.json", "-i", "$tmpdir/mixed/ok.json"},
         "ERROR: Failed to load schema file '$tmpdir/fifo.json': Not a regular file\n"
         "ERROR: The schema file '$tmpdir/fifo.json' cannot be used\n",
         1},
        {"a FIFO inside the input directory is skipped, and reported once for both modes",
         {"validate", "-i", "$tmpdir/mixed"},
         "WARNING: Skipping '$tmpdir/mixed/fifo.json': not a regular file\n",
         0},
        {"a schema whose $ref is itself",
         {"validate", "-m", "schema", "-s", "$tmpdir/self-ref.json", "-i", "$tmpdir/mixed/ok.json"},
         "ERROR: The provided schema itself is invalid: The '$ref' at '#' leads back to itself without going "
         "deeper into the document\n",
         1},
        {"a schema whose definitions refer to each other",
         {"validate", "-m", "schema", "-s", "$tmpdir/ref-pair.json", "-i", "$tmpdir/mixed"},
         "WARNING: Skipping '$tmpdir/mixed/fifo.json': not a regular file\n"
         "ERROR: The provided schema itself is invalid: The '$ref' at "
         "'https://schema.tavrune.org/vulkan/profiles-0.8.2-1.json#/definitions/a' leads back to itself "
         "without "
         "going deeper into the document\n",
         1},
        {"integers beyond 64 bits and integral reals pass the schema, not the value rule",
         {"validate", "-i", "$tmpdir/big.json"},
         "ERROR: '$tmpdir/big.json', profile 'VP_A_b', block 'b', structure "
         "'VkPhysicalDeviceMaintenance3Properties', member 'maxMemoryAllocationSize': 18446744073709551616 "
         "is "
         "not a valid value: 18446744073709551616 is out of the range of VkDeviceSize\n"
         "ERROR: '$tmpdir/big.json', profile 'VP_A_b', block 'b', structure "
         "'VkPhysicalDeviceMaintenance4Properties', member 'maxBufferSize': 1e+19 is not a valid value: "
         "expected an integer of type VkDeviceSize\n",
         1},
        {"the schema alone takes them", {"validate", "-m", "schema", "-i", "$tmpdir/big.json"}, "", 0},
        {"a 1.2 profile with structures core since 1.2 (no warning)",
         {"validate", "-i", "$tmpdir/core12.json"},
         "",
         0},
        {"a value above its maximum",
         {"validate", "-m", "schema", "-i", "$tmpdir/too-large.json"},
         "ERROR: Profile file '$tmpdir/too-large.json' failed schema validation: Maximum value is 4294967295 "
         "but "
         "found 4294967296 (at capabilities -> b -> properties -> VkPhysicalDeviceProperties -> limits -> "
         "maxImageDimension2D)\n",
         1},
    });
}

// The documentation is written only when nothing went wrong: an ERROR while
// it is built ends the command with status 1 and no file.
TEST_F(BadInput, Doc) {
    // Problems found while the text is built are collected, and a last line then says that nothing
    // was written; a missing input, a file that is no profile file and a cycle end the command
    // earlier, without that line. An unknown extension is only a WARNING; in unknown.json it is
    // the unknown structures that make the command fail. A required profile that no file defines
    // is an ERROR here, while `validate` and `transform` only warn of it.
    run_rows({
        {"missing input",
         {"doc", "-i", "$tmpdir/missing", "-o", "$tmpdir/keep.json"},
         "ERROR: Input path '$tmpdir/missing' does not exist\n",
         1},
        {"a named file that is no profile file",
         {"doc", "-i", "$tmpdir/array.json", "-o", "$tmpdir/keep.json"},
         "ERROR: '$tmpdir/array.json' is not a profile file: it is not a JSON object\n",
         1},
        {"unknown extensions, structures and members",
         {"doc", "-i", "$tmpdir/unknown.json", "-o", "$tmpdir/keep.json"},
         "WARNING: Extension \"VK_FOO_bar\" is not in the registry: profile 'VP_A_b' is supported only where "
         "the device offers an extension of that name\n"
         "ERROR: Structure 'VkNoSuchProperties' in the 'properties' of capabilities block 'b' of profile "
         "'VP_A_b' is "
         "integer, expected an object\n"
         "ERROR: Structure 'VkNoSuchFeatures' does not exist\n"
         "ERROR: Struct 'VkNoSuchFeatures' in profile 'VP_A_b' does not exist in the registry\n"
         "ERROR: The documentation of '$tmpdir/unknown.json' has errors (above); nothing was written to "
         "'$tmpdir/keep.json'\n",
         1},
        {"a required profile defined nowhere",
         {"doc", "-i", "$tmpdir/undefined-parent.json", "-o", "$tmpdir/keep.json"},
         "ERROR: Profile 'VP_A_b' requires profile 'VP_NONE_x', which no loaded profile file defines\n"
         "ERROR: The documentation of '$tmpdir/undefined-parent.json' has errors (above); nothing was "
         "written to "
         "'$tmpdir/keep.json'\n",
         1},
        {"a cycle of required profiles",
         {"doc", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/keep.json"},
         "ERROR: Profile 'VP_A_b' requires itself through its required profiles: VP_A_b -> VP_B_b -> "
         "VP_A_b\n",
         1},
        {"values of the wrong kinds",
         {"doc", "-i", "$tmpdir/wrong-types.json", "-o", "$tmpdir/keep.json"},
         "ERROR: Profile 'VP_A_b' has a 'label' member that is integer, expected a string; the profile is "
         "left out\n"
         "ERROR: The documentation of '$tmpdir/wrong-types.json' has errors (above); nothing was written to "
         "'$tmpdir/keep.json'\n",
         1},
        {"output under a file",
         {"doc", "-i", "$tmpdir/mixed/ok.json", "-o", "$tmpdir/afile/x.md"},
         "ERROR: Failed to write '$tmpdir/afile/x.md': Not a directory\n",
         1},
    });
}

// What the transform reports about cycle.json before it transforms it.
const std::string kCycleWarnings =
    "WARNING: Profile 'VP_A_b' names capability block 'nope' that 'cycle.json' does not define; it is "
    "ignored\n"
    "WARNING: Profile 'VP_A_b' requires profile 'VP_NONE_x' that no loaded file defines; it contributes "
    "nothing\n"
    "WARNING: Required profiles form a cycle: VP_A_b -> VP_B_b -> VP_A_b; the cycle is cut\n";

// Rows that end with status 0 write out.json, the failing ones aim at keep.json. The warnings
// about cycle.json come from one shared string because they are expected unchanged, and once,
// whichever transforms are asked for. They name the file without its folder, unlike the errors
// about values, which give the full path. For the failed write to afile/out.json they come first,
// so the input is examined before the output is opened.
TEST_F(BadInput, Transform) {
    // Two files differ in one value: VkNoSuchProperties is 1 in unknown.json, which is refused,
    // and {} in unknown-names.json, which is kept. A malformed api-version matters only to a
    // transform that needs it, so bad-version.json passes a plain run and fails with the
    // required-capabilities pull. In collision.json the file already has a block b_shaderInt8, the
    // name the pull would give to the shaderInt8 alternative of block b, but with shaderInt16 in
    // it, so the pull must refuse instead of merging or overwriting.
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
         "ERROR: '$tmpdir/array.json' is not a profile file: it is not a JSON object\n",
         1},
        {"an api-version that is not a version, with no transform that needs it",
         {"transform", "-i", "$tmpdir/bad-version.json", "-o", "$tmpdir/out.json"},
         "",
         0,
         "out.json"},
        {"an empty output path",
         {"transform", "-i", "$tmpdir/cycle.json", "-o", ""},
         "ERROR: No output path set, use --output\n",
         1},
        {"an empty input path",
         {"transform", "-i", "", "-o", "$tmpdir/keep.json"},
         "ERROR: No input directory or file set, use --input\n",
         1},
        {"a FIFO named as input",
         {"transform", "-i", "$tmpdir/fifo.json", "-o", "$tmpdir/keep.json"},
         "ERROR: Input path '$tmpdir/fifo.json' is neither a regular file nor a directory\n",
         1},
        {"a selection naming nothing loaded",
         {"transform", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/keep.json", "--input-profiles",
          "VP_Z_z,VP_A_b"},
         "ERROR: Profile(s) specified in '--input-profiles' not found in database: VP_Z_z\n",
         1},
        {"the duplication strip over values of the wrong JSON types",
         {"transform", "-i", "$tmpdir/wrong-types.json", "-o", "$tmpdir/keep.json", "--strip", "duplication"},
         "ERROR: Profile 'VP_A_b': 'api-version' is not a version: 5\n",
         1},
        {"every transform over undefined blocks and profiles and a cycle: warnings, the file still written",
         {"transform", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/out.json", "--pull",
          "required-capabilities", "promoted-extensions", "aliases", "--consolidate", "--strip",
          "helper-values", "duplication", "promoted-extensions", "--sort"},
         // The promoted extensions include one that asks for one of two
         // features: the required pull after the promoted pull makes that a
         // choice, which consolidating the profiles of the cycle (each the
         // other's required profile) makes mandatory.
         kCycleWarnings + "WARNING: Profile 'VP_A_b': consolidation made the alternatives b_shaderFloat16, "
                          "b_shaderInt8 of "
                          "its required profiles mandatory\n"
                          "WARNING: Profile 'VP_B_b': consolidation made the alternatives b_shaderFloat16, "
                          "b_shaderInt8 of "
                          "its required profiles mandatory\n",
         0,
         "out.json"},
        {"every transform over unknown names: warnings, the rest kept",
         {"transform", "-i", "$tmpdir/unknown-names.json", "-o", "$tmpdir/out.json", "--pull",
          "required-capabilities", "promoted-extensions", "aliases", "--consolidate", "--strip",
          "helper-values", "duplication", "promoted-extensions", "--sort"},
         "WARNING: Profile 'VP_A_b': VK_FOO_bar is not part of vk.xml, discarding\n",
         0,
         "out.json"},
        {"output under a file",
         {"transform", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/afile/out.json"},
         kCycleWarnings + "ERROR: Failed to write '$tmpdir/afile/out.json': Not a directory\n",
         1},
        {"a block that is an array is ignored, the file still written",
         {"transform", "-i", "$tmpdir/block-array.json", "-o", "$tmpdir/out.json"},
         "WARNING: Capability block 'b' of 'block-array.json' is not an object; it is ignored\n",
         0,
         "out.json"},
        {"the pull over undefined blocks and profiles and a cycle: warnings, the file still written",
         {"transform", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/out.json", "--pull",
          "required-capabilities"},
         kCycleWarnings,
         0,
         "out.json"},
        {"the pull over a block that is an array",
         {"transform", "-i", "$tmpdir/block-array.json", "-o", "$tmpdir/out.json", "--pull",
          "required-capabilities"},
         "WARNING: Capability block 'b' of 'block-array.json' is not an object; it is ignored\n",
         0,
         "out.json"},
        {"the pull over a profile whose api-version is not a version",
         {"transform", "-i", "$tmpdir/bad-version.json", "-o", "$tmpdir/keep.json", "--pull",
          "required-capabilities"},
         "ERROR: Profile 'VP_A_b': 'api-version' is not a version: \"one\"\n",
         1},
        {"the pull over values of the wrong JSON types",
         {"transform", "-i", "$tmpdir/wrong-types.json", "-o", "$tmpdir/keep.json", "--pull",
          "required-capabilities", "ignore-unsupported"},
         "ERROR: Profile 'VP_A_b': 'api-version' is not a version: 5\n",
         1},
        {"the pull over unknown extensions, structures and members: a warning, the rest left as it is",
         {"transform", "-i", "$tmpdir/unknown-names.json", "-o", "$tmpdir/out.json", "--pull",
          "required-capabilities"},
         "WARNING: Profile 'VP_A_b': VK_FOO_bar is not part of vk.xml, discarding\n",
         0,
         "out.json"},
        {"a block the pull would create exists with other content: nothing written",
         {"transform", "-i", "$tmpdir/collision.json", "-o", "$tmpdir/keep.json", "--pull",
          "required-capabilities"},
         "ERROR: The block 'b_shaderInt8' that the pull would create for the alternative 'shaderInt8' of "
         "block 'b' "
         "(profile 'VP_A_b') already exists with other content; rename it (nothing was written)\n",
         1},
        {"the alias and promotion pulls and the promoted strip over undefined blocks and profiles and a "
         "cycle",
         {"transform", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/out.json", "--pull", "promoted-extensions",
          "aliases", "--strip", "promoted-extensions"},
         kCycleWarnings,
         0,
         "out.json"},
        {"the alias and promotion pulls and the promoted strip over a block that is an array",
         {"transform", "-i", "$tmpdir/block-array.json", "-o", "$tmpdir/out.json", "--pull",
          "promoted-extensions", "aliases", "--strip", "promoted-extensions"},
         "WARNING: Capability block 'b' of 'block-array.json' is not an object; it is ignored\n",
         0,
         "out.json"},
        {"the alias pull over values of the wrong JSON types",
         {"transform", "-i", "$tmpdir/wrong-types.json", "-o", "$tmpdir/keep.json", "--pull", "aliases"},
         "ERROR: Profile 'VP_A_b': 'api-version' is not a version: 5\n",
         1},
        {"the alias and promotion pulls and the promoted strip over unknown names: one warning, the rest "
         "kept",
         {"transform", "-i", "$tmpdir/unknown-names.json", "-o", "$tmpdir/out.json", "--pull",
          "promoted-extensions", "aliases", "--strip", "promoted-extensions"},
         "WARNING: Profile 'VP_A_b': VK_FOO_bar is not part of vk.xml, discarding\n",
         0,
         "out.json"},
        {"a structure that is no object",
         {"transform", "-i", "$tmpdir/unknown.json", "-o", "$tmpdir/keep.json"},
         "ERROR: '$tmpdir/unknown.json', profile 'VP_A_b', block 'b', structure 'VkNoSuchProperties': 1 is "
         "not "
         "a valid value: the value of structure 'VkNoSuchProperties' is not an object\n",
         1},
        {"undefined block and profile, and a cycle: warnings, the file still written",
         {"transform", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/out.json"},
         kCycleWarnings,
         0,
         "out.json"},
    });
}

// Runs the built tool with its standard output on a pipe and gives what it
// printed there.
std::string run_tool_stdout(const std::string& args) {
    // `args` goes through the shell as it stands, so it must not hold spaces inside a path or
    // other characters the shell treats specially. The standard error is dropped here; tests that
    // care about messages use the in-process tester instead.
    std::string command = std::string(CAPLUME_BUILD_DIR) + "/caplume " + args + " 2>/dev/null";
    // With "r" the standard output of the child is a real pipe, which is the reason for this
    // helper: the test of /dev/stdout needs an output that is not a regular file.
    FILE* pipe = ::popen(command.c_str(), "r");
    // A text that no report starts with, so the comparison in the test fails with a readable
    // reason.
    if (!pipe) return "<popen failed>";
    std::string out;
    char buf[4096];
    // The number of bytes of the last read. The final block is usually short, for example 300 of
    // 4096 bytes, and appending exactly that many keeps stale bytes of the buffer out of the
    // result; 0 ends the loop at end of file or on an error.
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

// Files are read only as far as the chosen profiles need. VP_A_b lists the undefined block nope,
// so picking it brings a warning, while picking VP_B_b from the same file brings none. A name that
// is not found fails the whole command even when another name in the list was found, and nothing
// is written.
TEST_F(BadInput, Extract) {
    // Serves the rows that must fail: the output is fixed to keep.json, whose content run_rows
    // checks. Rows that need another output path, or write a file, spell out their arguments in
    // full.
    auto extract = [](std::string input, std::vector<std::string> extra) {
        std::vector<std::string> args = {"extract", "-i", "$tmpdir/" + input, "-o", "$tmpdir/keep.json"};
        // The extra options go after -i and -o, so a list option such as --input-profiles is
        // followed by its own value and not by the paths.
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // The row for --history passes 100,000 opening brackets, far more than a recursive parser
    // should follow. Chars 0 to 999 open the 1,000 levels allowed and the next one, char 1000 or
    // column 1001, is the first too many, which is the position expected. The name with a quote
    // and a line feed is expected back in the message raw, without escaping.
    run_rows({
        {"missing input", extract("missing", {"--input-profiles", "VP_A_b"}),
         "ERROR: Input path '$tmpdir/missing' does not exist\n", 1},
        {"invalid JSON", extract("broken.json", {"--input-profiles", "VP_A_b"}),
         "ERROR: Failed to load profile file '$tmpdir/broken.json': Expecting property name enclosed in "
         "double quotes: line 1 column 2 (char 1)\nERROR: No profile files loaded from $tmpdir/broken.json\n",
         1},
        {"a JSON array", extract("array.json", {"--input-profiles", "VP_A_b"}),
         "ERROR: '$tmpdir/array.json' is not a profile file: it is not a JSON object\n", 1},
        {"a FIFO named as input", extract("fifo.json", {"--input-profiles", "VP_A_b"}),
         "ERROR: Input path '$tmpdir/fifo.json' is neither a regular file nor a directory\n", 1},
        {"profiles is a list", extract("profiles-list.json", {"--input-profiles", "VP_A_b"}),
         "WARNING: The 'profiles' of '$tmpdir/profiles-list.json' is not an object; the file is ignored\n"
         "ERROR: Profile 'VP_A_b' not found in input files.\n",
         1},
        {"a name with quotes and a line feed",
         extract("cycle.json", {"--input-profiles", "VP_A_b,VP_\"x\ny\""}),
         "WARNING: Profile 'VP_A_b' lists block 'nope' in its 'capabilities', but '$tmpdir/cycle.json' does "
         "not define it; 'VP_A_b_nope' is left undefined\nERROR: Profile 'VP_\"x\ny\"' not found in input "
         "files.\n",
         1},
        {"no output path",
         {"extract", "-i", "$tmpdir/cycle.json", "-o", "", "--input-profiles", "VP_A_b"},
         "ERROR: No output path set, use --output\n",
         1},
        {"output path is a directory",
         {"extract", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/dir.json", "--input-profiles", "VP_A_b"},
         "WARNING: Profile 'VP_A_b' lists block 'nope' in its 'capabilities', but '$tmpdir/cycle.json' does "
         "not define it; 'VP_A_b_nope' is left undefined\nERROR: Failed to write '$tmpdir/dir.json': Is a "
         "directory\n",
         1},
        {"output path under a file",
         {"extract", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/afile/x.json", "--input-profiles", "VP_B_b",
          "-m", "pull-required-profiles"},
         "ERROR: Failed to write '$tmpdir/afile/x.json': Not a directory\n",
         1},
        {"history of deep nesting",
         extract("cycle.json", {"--input-profiles", "VP_A_b", "--history", std::string(100000, '[')}),
         "ERROR: Failed to parse '--history' JSON string: maximum nesting depth of 1000 exceeded: line 1 "
         "column "
         "1001 (char 1000)\n",
         1},
        {"required profiles in a cycle, pulled",
         {"extract", "-i", "$tmpdir/cycle.json", "-o", "$tmpdir/out.json", "--input-profiles",
          "VP_B_b,VP_A_b", "-m", "pull-required-profiles"},
         "",
         0,
         "out.json"},
        {"values of the wrong kinds",
         {"extract", "-i", "$tmpdir/wrong-types.json", "-o", "$tmpdir/out.json", "--input-profiles",
          "VP_A_b"},
         "WARNING: Profile 'VP_A_b' ('$tmpdir/wrong-types.json'): its 'capabilities' is not a list of block "
         "names; it is written empty: \"b\"\n",
         0,
         "out.json"},
        {"values of the wrong kinds, pulled",
         {"extract", "-i", "$tmpdir/wrong-types.json", "-o", "$tmpdir/out.json", "--input-profiles", "VP_A_b",
          "-m", "pull-required-profiles"},
         "WARNING: Profile 'VP_A_b' ('$tmpdir/wrong-types.json'): its 'capabilities' is not a list of block "
         "names; it is written empty: \"b\"\n",
         0,
         "out.json"},
    });
}

// Each class of wrong value, and what every command that reads profile
// values says about it: one ERROR line (the same text everywhere), status 1,
// nothing written.
struct ValueClass {
    const char* file;  // under values/
    // The middle of the message, between "block 'b', " and the colon before `problem`. Members of
    // a nested structure are given with a dot, as in limits.maxImageDimension2D, and a format
    // structure also names its format.
    std::string where;
    // Begins with the offending value written as JSON, so text keeps its quotes and a list its
    // brackets, and goes on with the reason. The test puts the colon before it and the line feed
    // after it.
    std::string problem;
};
// Every file named here must exist in kFiles under values/ and be made with value_file, since the
// test assumes its profile and block names. Queue families are counted from 0: the text "junk" is
// the second entry, so it is queue family 1. The wide integer 36893488147419103232 is 2^65, too
// large for the 64-bit VkDeviceSize, and the flag name fails because it lacks the _BIT ending of
// the real flag bit.
const ValueClass kValueClasses[] = {
    {"text-limit.json", "structure 'VkPhysicalDeviceProperties', member 'limits.maxImageDimension2D'",
     "\"8192\" is not a valid value: expected an integer of type uint32_t"},
    {"list-limit.json", "structure 'VkPhysicalDeviceProperties', member 'limits.maxImageDimension2D'",
     "[4096, 1] is not a valid value: expected an integer of type uint32_t"},
    {"text-feature.json", "structure 'VkPhysicalDeviceFeatures', member 'robustBufferAccess'",
     "\"yes\" is not a valid value: expected true or false"},
    {"number-feature.json", "structure 'VkPhysicalDeviceFeatures', member 'robustBufferAccess'",
     "1 is not a valid value: expected true or false"},
    {"junk-queue-family.json", "section 'queueFamiliesProperties', queue family 1",
     "\"junk\" is not a valid value: expected an object of structure names and their members"},
    {"wide-integer.json",
     "structure 'VkPhysicalDeviceMaintenance3Properties', member 'maxMemoryAllocationSize'",
     "36893488147419103232 is not a valid value: 36893488147419103232 is out of the range of VkDeviceSize"},
    {"negative-limit.json", "structure 'VkPhysicalDeviceProperties', member 'limits.maxImageDimension2D'",
     "-1 is not a valid value: -1 is out of the range of uint32_t"},
    {"unknown-flag.json",
     "structure 'VkFormatProperties' of format VK_FORMAT_R8G8B8A8_UNORM, member "
     "'optimalTilingFeatures'",
     "[\"VK_FORMAT_FEATURE_SAMPLED_IMAGE\"] is not a valid value: \"VK_FORMAT_FEATURE_SAMPLED_IMAGE\" is not "
     "a flag bit of VkFormatFeatureFlags"},
};

// Crosses the tables: 8 wrong values by 9 command lines make 72 rows that expect one and the same
// line per value, whichever command reads it. Five more rows cover which profiles are read at all
// and two options of `combine`. A command with its own wording for a bad value, or one that
// reports it twice, fails here.
TEST_F(BadInput, ValuesTheirMembersCannotHold) {
    std::vector<Row> rows;
    // Adding an entry to kValueClasses is enough to try a new kind of wrong value on all the
    // commands below.
    for (const ValueClass& c : kValueClasses) {
        const std::string in = std::string("$tmpdir/values/") + c.file;
        // Put together in the order file, profile, block, place, problem. For number-feature.json
        // it ends in "structure 'VkPhysicalDeviceFeatures', member 'robustBufferAccess': 1 is not
        // a valid value: expected true or false".
        const std::string err =
            "ERROR: '" + in + "', profile 'VP_A_b', block 'b', " + c.where + ": " + c.problem + "\n";
        // `validate` runs with the analysis only, because the schema check words its findings
        // differently and would add a line of its own. The wrong file is the input in each
        // command; for `check` the device file is the valid mixed/ok.json, so the error can only
        // come from the profile side. `combine` in difference mode is given a folder as output,
        // and a new file appearing there would show in the folder listing.
        const std::vector<std::vector<std::string>> commands = {
            {"validate", "-m", "analysis", "-i", in},
            {"check", "-i", in, "--device", "$tmpdir/mixed/ok.json"},
            {"combine", "-i", in, "-o", "$tmpdir/keep.json", "--profile-name", "VP_A_all"},
            {"combine", "-i", in, "-o", "$tmpdir/keep.json", "--profile-name", "VP_A_all", "--mode", "union"},
            {"combine", "-i", in, "-o", "$tmpdir/values", "--mode", "difference"},
            {"extract", "-i", in, "-o", "$tmpdir/keep.json", "--input-profiles", "VP_A_b"},
            {"extract", "-i", in, "-o", "$tmpdir/keep.json", "--input-profiles", "VP_A_b", "-m",
             "pull-required-profiles"},
            {"transform", "-i", in, "-o", "$tmpdir/keep.json"},
            {"transform", "-i", in, "-o", "$tmpdir/keep.json", "--pull", "required-capabilities", "aliases",
             "--strip", "duplication", "--sort"},
        };
        // The file name serves as the row name, so the nine rows of one file share it in a failure
        // message. The pointer stays valid after the loop because it refers to a literal of the
        // static table.
        for (const auto& args : commands) rows.push_back({c.file, args, err, 1});
    }
    // Only what is read counts for the commands that pick profiles.
    const std::string bad_err =
        "ERROR: '$tmpdir/values/two.json', profile 'VP_A_bad', block 'bad', structure "
        "'VkPhysicalDeviceFeatures', member 'robustBufferAccess': 1 is not a valid value: expected true or "
        "false\n";
    // VP_A_bad is the profile whose own block holds the wrong value; it requires VP_A_good, whose
    // block is right. Choosing VP_A_bad means that its block is read, and so the error is due.
    rows.push_back({"a profile that requires the wrong one",
                    {"extract", "-i", "$tmpdir/values/two.json", "-o", "$tmpdir/keep.json",
                     "--input-profiles", "VP_A_bad"},
                    bad_err,
                    1});
    // The other way round: VP_A_good requires nothing, so block bad is not needed and the wrong
    // value in the same file must not stop the command. Reporting every value of a loaded file
    // would make this row fail.
    rows.push_back({"a profile the wrong one requires",
                    {"combine", "-i", "$tmpdir/values/two.json", "-o", "$tmpdir/out.json", "--input-profiles",
                     "VP_A_good", "--profile-name", "VP_A_all"},
                    "",
                    0,
                    "out.json"});
    // The same rule for `check`. The report is asked for as JSON because run_rows parses the file
    // named in `creates`.
    rows.push_back({"check of the good profile only",
                    {"check", "-i", "$tmpdir/values/two.json", "--device", "$tmpdir/mixed/ok.json",
                     "--input-profiles", "VP_A_good", "--format", "json", "-o", "$tmpdir/out.json"},
                    "",
                    0,
                    "out.json"});
    // The name of the new profile stands in its own list of required profiles. That would write a
    // profile that is a cycle by itself, so the command has to stop before it writes.
    rows.push_back(
        {"a combined profile that requires itself",
         {"combine", "-i", "$tmpdir/mixed/ok.json", "-o", "$tmpdir/keep.json", "--profile-name", "VP_A_self",
          "--profile-required-profiles", "VP_A_b,VP_A_self"},
         "ERROR: Profile 'VP_A_self' cannot require itself: its required profiles name it (nothing was "
         "written)\n",
         1});
    // The "-5" has to be taken as the value of the option, not as another option, for this message
    // to appear.
    rows.push_back(
        {"a negative profile version",
         {"combine", "-i", "$tmpdir/mixed/ok.json", "-o", "$tmpdir/keep.json", "--profile-version", "-5"},
         "ERROR: Option '--profile-version' must not be negative: '-5'\n",
         1});
    run_rows(rows);
}

TEST_F(BadInput, OutputsGoIntoWhatThePathNames) {
    // Only the start of the report is compared, as the rows below the header depend on the
    // profile. Taking substr of a shorter or empty output does not throw; it gives a shorter text,
    // and the comparison fails.
    const std::string report_head = "Profile Name  Profile Version  API Version  Header Version  Filename";
    // An empty output path is no path: the report goes to the standard output.
    CliResult r = t.run({"summary", "-i", "$tmpdir/mixed/ok.json", "-o", ""});
    // With an empty -o the report has to arrive in the captured standard output with no error
    // line, in contrast to `schema`, `transform` and `extract`, where an empty output path is an
    // error.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, report_head.size()), report_head);

    // /dev/stdout is a pipe here: written as a stream, never replaced.
    EXPECT_EQ(run_tool_stdout("summary -i " + t.path("mixed/ok.json") + " -o /dev/stdout")
                  .substr(0, report_head.size()),
              report_head);

    // A symbolic link: the file it names receives the report, and keeps its mode.
    std::string target = t.path("reports/summary.txt");
    // The target starts with other content and is then given mode 0640, so that both a write that
    // missed it and a mode reset to that of a newly created file can be told apart.
    base::write_file_atomic(target, "old");
    ::chmod(target.c_str(), 0640);
    // An atomic write usually renames a temporary file over the path. Done on the link itself,
    // that would leave a regular file in place of the link and the target unchanged; the checks
    // below look at the link, the content of the target and its mode separately to catch this.
    std::filesystem::create_symlink(target, t.path("link.txt"));
    r = t.run({"summary", "-i", "$tmpdir/mixed/ok.json", "-o", "$tmpdir/link.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(t.path("link.txt")));
    EXPECT_EQ(base::read_file(target).substr(0, report_head.size()), report_head);
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));

    // The same for the profile files that transform writes.
    std::filesystem::create_symlink(target, t.path("out.json"));
    // The link out.json leads to the same target, which now holds the summary report, so a success
    // here also shows that old text of another kind is fully replaced.
    r = t.run({"transform", "-i", "$tmpdir/mixed/ok.json", "-o", "$tmpdir/out.json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(t.path("out.json")));
    // Parsed values are compared and not the text, since layout may differ. With no transform
    // asked for, the profiles written must equal those read.
    EXPECT_EQ(base::parse_json(base::read_file(target)),
              base::parse_json(base::read_file(t.path("mixed/ok.json"))));

    // remove_all deletes a symbolic link itself and not what it names, so it does not matter that
    // the links dangle once reports/ is gone. All three must go before the folder is compared with
    // the fixture list.
    for (const char* name : {"reports", "link.txt", "out.json"}) std::filesystem::remove_all(t.path(name));
    expect_only_fixture_files();
}

// An output path that names a file the command read is refused, however it
// is spelled (another spelling, a symbolic link, a hard link), and the input
// is left as it was. Only the commands whose job is to rewrite profiles may
// write over their input, and only when the output names the input itself.
TEST_F(BadInput, OutputNamingAnInputIsRefused) {
    // A folder of one profile file, links to it from elsewhere, a registry
    // of its own, and a schema for min-api-version.
    const std::string a = t.path("in/a.json");
    // Kept in memory as the reference for the byte-for-byte comparison after each refused command.
    const std::string original = base::read_file(t.path("mixed/ok.json"));
    // Must come before the hard link is made, because a hard link needs an existing file, while a
    // symbolic link could be created to a missing one.
    base::write_file_atomic(a, original);
    std::filesystem::create_directories(t.path("links"));
    std::filesystem::create_directories(t.path("lib"));
    std::filesystem::create_symlink(a, t.path("links/sym.json"));
    // A hard link has no trace of the other name in its path, and resolving links does not reveal
    // it; only comparing the identity of the two files shows that they are one. That makes it the
    // hardest spelling for the commands to recognise.
    std::filesystem::create_hard_link(a, t.path("links/hard.json"));
    // The registry is copied into reg/ because one case below names it as the output: should the
    // refusal not work, the copy is overwritten and not the real registry that other tests read.
    const std::string registry_dir = std::filesystem::path(CAPLUME_REAL_REGISTRY).parent_path();
    for (const char* name : {"vk.xml", "video.xml"})
        base::write_file_atomic(t.path(std::string("reg/") + name),
                                base::read_file(registry_dir + "/" + name));
    // An ASSERT, since the min-api-version commands below have no schema to evaluate against
    // without this file, and their failures would hide the cause.
    ASSERT_EQ(t.run({"schema", "-o", "$tmpdir/schemas-ok/profiles-0.8.2-363.json"}).status, 0);

    // Both paths are expected as they were spelled on the command line, so in/./a.json is not
    // shortened. When the input is a folder, the message names the file in it that would be hit:
    // -i $tmpdir/in gives $tmpdir/in/a.json.
    auto refused = [](const std::string& output, const std::string& input) {
        return "ERROR: Output path '" + output + "' names the input file '" + input +
               "'; choose another output path (nothing was written)\n";
    };
    const std::string in = "$tmpdir/in/a.json";
    // Like Row, but without a status or a created file, because each case must end with status 1
    // and write nothing.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // `transform`, `combine` and `min-api-version` appear here although they may rewrite their
    // input: in these cases the input is a folder and the output just one file of it, which would
    // put the result for the whole folder over one of its sources. `extract` is refused even when
    // input and output are the same file, as it is not one of the rewriting commands. For `check`
    // the device file is an input too, and for `schema` the registry is.
    const std::vector<Case> cases = {
        {"summary, the same file spelled with ./",
         {"summary", "-i", in, "-o", "$tmpdir/in/./a.json"},
         refused("$tmpdir/in/./a.json", in)},
        {"validate's JSON report over a symbolic link to the input",
         {"validate", "-i", in, "--format", "json", "-o", "$tmpdir/links/sym.json"},
         refused("$tmpdir/links/sym.json", in)},
        {"doc over a hard link to the input",
         {"doc", "-i", in, "-o", "$tmpdir/links/hard.json"},
         refused("$tmpdir/links/hard.json", in)},
        {"check's report over the device file",
         {"check", "-i", "$tmpdir/mixed/ok.json", "--device", "$tmpdir/links/hard.json", "-o", in},
         refused(in, "$tmpdir/links/hard.json")},
        {"combine over a file of the input directory",
         {"combine", "-i", "$tmpdir/in", "-o", in, "--profile-name", "VP_A_merged"},
         refused(in, in)},
        {"extract over the input file",
         {"extract", "-i", in, "-o", in, "--input-profiles", "VP_A_b"},
         refused(in, in)},
        {"library's intermediate profiles into the input directory",
         {"library", "-i", "$tmpdir/in", "-o", "$tmpdir/lib", "--strip", "--intermediate", "$tmpdir/in/"},
         refused("$tmpdir/in/a.json", in)},
        {"transform from a directory into a link to one of its files",
         {"transform", "-i", "$tmpdir/in", "-o", "$tmpdir/links/sym.json"},
         refused("$tmpdir/links/sym.json", in)},
        {"min-api-version evaluating a folder into a link to one of its files",
         {"min-api-version", "-i", "$tmpdir/in", "-m", "evaluate", "--schemas", "$tmpdir/schemas-ok", "-o",
          "$tmpdir/links/sym.json"},
         refused("$tmpdir/links/sym.json", in)},
        {"the schema generator over the registry it reads",
         {"schema", "-r", "$tmpdir/reg/vk.xml", "-o", "$tmpdir/reg/./vk.xml"},
         refused("$tmpdir/reg/./vk.xml", "$tmpdir/reg/vk.xml")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CliResult r = t.run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(base::read_file(a), original);
        // `library` has two destinations, the library folder and the intermediate profiles, and
        // only the second one hits the input. An empty lib shows that the refusal came before
        // either was written.
        EXPECT_TRUE(std::filesystem::is_empty(t.path("lib")));
    }

    // Rewriting in place, by naming the input itself (the file, a link to
    // it, or the folder under another spelling), is the job of these commands.
    const std::vector<std::vector<std::string>> in_place = {
        {"transform", "-i", in, "-o", in, "--format", "flatten"},
        {"transform", "-i", "$tmpdir/in", "-o", "$tmpdir/in/../in/"},
        {"combine", "-i", in, "-o", "$tmpdir/links/hard.json", "--mode", "difference"},
        {"min-api-version", "-i", in, "-m", "evaluate", "--schemas", "$tmpdir/schemas-ok", "-o",
         "$tmpdir/links/sym.json"},
        {"min-api-version", "-i", "$tmpdir/in", "-m", "evaluate", "--schemas", "$tmpdir/schemas-ok", "-o",
         "$tmpdir/in"},
    };
    // The commands run one after another on the same a.json, each reading what the one before it
    // left, so the content cannot be compared with the original. What must survive each step is
    // that the file parses and still has VP_A_b, and that the symbolic link is still a link
    // although one command writes through it.
    for (const auto& args : in_place) {
        SCOPED_TRACE(args[0] + " " + args[2] + " -> " + args[4]);
        CliResult r = t.run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(base::parse_json(base::read_file(a)).at("profiles").contains("VP_A_b"));
        EXPECT_TRUE(std::filesystem::is_symlink(t.path("links/sym.json")));
    }
    for (const char* name : {"in", "links", "lib", "reg", "schemas-ok"})
        std::filesystem::remove_all(t.path(name));
    expect_only_fixture_files();
}

// Long chains of required profiles: no command may recurse through them
// (a stack overflow) or report each profile on them; a command that follows
// them stops with one ERROR line and writes nothing, the others do their job.
TEST_F(BadInput, LongRequiredProfileChains) {
    // The part of the message that the commands share; each row adds its own ending after the
    // final space. The limit of 1000 in it also fixes the profile computed below, so the two
    // change together.
    const std::string too_long = "requires more than 1000 profiles, directly or through others; ";
    // A recursive walk overflows the stack well before 20,000 profiles; the
    // 100,000 rows (seconds each) run in the optimised build only, which is
    // where time and stack are what users get.
    std::vector<size_t> lengths = {20000};
    if (!kSanitized) lengths.push_back(100000);
    for (size_t length : lengths) {
        // The length is part of the name, and each file is deleted at the end of its round, so
        // there is only one such file, which can be large, at a time.
        const std::string file = "chain-" + std::to_string(length) + ".json";
        base::write_file_atomic(t.path(file), testdata::profile_chain_file(length));
        // The profile whose chain first exceeds the limit when walked from
        // the first profile: the one 1,001 profiles from the end.
        const std::string first_over = "Profile 'VP_C_" + std::to_string(length - 1002) + "' " + too_long;
        const std::string in = "$tmpdir/" + file;
        // With 20,000 profiles the limit is first passed at VP_C_18998: it requires VP_C_18999 to
        // VP_C_19999, which is 1,001 profiles, while VP_C_18999 still has 1,000. The rows for the
        // pull of `transform` and for `extract` expect VP_C_0, the start of the chain, instead.
        // `library` is pointed at the empty folder dir.json, where a written file would show in
        // the final listing, and `summary` must succeed because it has no need to follow the
        // chain.
        const std::vector<Row> rows = {
            {"validate",
             {"validate", "-i", in, "-m", "analysis"},
             "ERROR: " + first_over + "no profile was analysed\n",
             1},
            {"check",
             {"check", "-i", in, "--device", "$tmpdir/mixed/ok.json", "-o", "$tmpdir/keep.json"},
             "ERROR: " + first_over + "check does not follow so many (nothing was written)\n",
             1},
            {"doc",
             {"doc", "-i", in, "-o", "$tmpdir/keep.json"},
             "ERROR: " + first_over + "doc does not follow so many (nothing was written)\n",
             1},
            {"library",
             {"library", "-i", in, "-o", "$tmpdir/dir.json"},
             "ERROR: " + first_over + "library does not follow so many (nothing was written)\n",
             1},
            {"transform",
             {"transform", "-i", in, "-o", "$tmpdir/keep.json", "--pull", "required-capabilities"},
             "ERROR: Profile 'VP_C_0' " + too_long +
                 "the required-capability pull does not follow so many (nothing was written)\n",
             1},
            {"extract",
             {"extract", "-i", in, "-o", "$tmpdir/keep.json", "--input-profiles", "VP_C_0", "-m",
              "pull-required-profiles"},
             "ERROR: Profile 'VP_C_0' " + too_long +
                 "extraction does not follow so many (nothing was written)\n",
             1},
            {"combine",
             {"combine", "-i", in, "-o", "$tmpdir/keep.json", "--input-profiles", "VP_C_0"},
             "ERROR: " + first_over + "combine does not follow so many (nothing was written)\n",
             1},
            {"min-api-version",
             {"min-api-version", "-i", in},
             "ERROR: " + first_over + "min-api-version does not follow so many (nothing was written)\n",
             1},
            {"summary: follows no chain",
             {"summary", "-i", in, "-o", "$tmpdir/summary.txt"},
             "",
             0,
             "summary.txt"},
        };
        // The loop is separate from run_rows for two reasons: the chain file is not a fixture
        // file, so comparing the folder after each row would fail, and the report of `summary` is
        // plain text, which run_rows would try to parse as JSON. The folder is compared once,
        // after the chain files are gone.
        for (const auto& row : rows) {
            SCOPED_TRACE(std::to_string(length) + " " + row.name);
            CliResult r = t.run(row.args);
            EXPECT_EQ(r.status, row.status);
            EXPECT_EQ(r.err, row.err);
            EXPECT_EQ(base::read_file(t.path("keep.json")), "previous");
            if (!row.creates.empty()) std::filesystem::remove(t.path(row.creates));
        }
        std::filesystem::remove(t.path(file));
    }
    expect_only_fixture_files();
}

// A write that fails at any step (a read-only directory, a full disk) must
// leave the previous output as it was; simulated so that it also holds when
// the tests run as root, for whom permissions do not stop a write.
int read_only_directory(const char* step) { return std::string(step) == "create" ? EROFS : 0; }
// The hook is given the name of a step and returns the errno to fail it with, or 0 to let it go
// on. Failing at "write" comes after the temporary file has been created, so here the clean-up is
// tested too; failing at "create" comes before there is anything to remove.
int full_disk(const char* step) { return std::string(step) == "write" ? ENOSPC : 0; }

// The hook lives in this process, so it can only reach commands that the tester runs in-process; a
// run through run_tool_stdout would not see it.
TEST_F(BadInput, FailedWritesKeepThePreviousOutput) {
    base::write_file_atomic(t.path("old-schema.json"), "old");
    // Each fault is tried against the same old file, so the second round also depends on the first
    // having left it alone.
    for (auto fault : {read_only_directory, full_disk}) {
        base::set_write_fault_for_testing(fault);
        CliResult r = t.run({"schema", "-r", CAPLUME_REAL_REGISTRY, "-o", "$tmpdir/old-schema.json"});
        // Cleared straight after the command and before the checks, because the setting is global:
        // left in place, it would make later writes fail, including those of SetUp in the next
        // test.
        base::set_write_fault_for_testing(nullptr);
        EXPECT_EQ(r.status, 1);
        // The reasons are the system's texts for EROFS and ENOSPC, so this shows that the error
        // code of the failing step reaches the message unchanged.
        EXPECT_EQ(r.err,
                  std::string("ERROR: Failed to write '$tmpdir/old-schema.json': ") +
                      (fault == read_only_directory ? "Read-only file system" : "No space left on device") +
                      "\n");
        EXPECT_EQ(base::read_file(t.path("old-schema.json")), "old");
    }
    // old-schema.json was made by this test and is not in the fixture list, so it has to go first;
    // whatever else is found then is a temporary file that a failed write left behind.
    std::filesystem::remove(t.path("old-schema.json"));
    expect_only_fixture_files();
}

}  // namespace
}  // namespace caplume::app
