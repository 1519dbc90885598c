/*
 * Checks the loading and saving of profile and schema files on real files in temporary
 * directories, comparing both the documents returned and the log lines written. The load tests lay
 * out a directory of good, foreign and broken files and then ask which survive, in what order, and
 * with which messages. The save tests mostly go through a helper that stages the documents and
 * commits them at once; one test looks at the output set between these two steps to show that
 * staging alone touches nothing on disk.
 */
#include "profiles/profile_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "base/error.h"
#include "base/log_capture.h"
#include "base/logging.h"
#include "base/temp_dir.h"

namespace caplume::profiles {
namespace {
using base::TempDir;
using ::testing::HasSubstr;

// The loader compares only the start of this text, up to "profiles-0.", so the digits after it can
// change without breaking the tests.
const std::string kSchema = "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#";

// `extra` lands after the brace that closes "profiles", so it must begin with a comma to add
// top-level members. Both arguments are pasted in without escaping and have to be valid JSON as
// they stand.
std::string profile_text(const std::string& name, const std::string& extra = "") {
    return R"({"$schema": ")" + kSchema + R"(", "capabilities": {}, "profiles": {")" + name +
           R"(": {"version": 1, "api-version": "1.3.250", "label": "L", "description": "D", "capabilities": []}})" +
           extra + "}";
}

// These tests read INFO lines too.
struct LogCapture : base::LogCapture {
    // With the level at INFO, an empty capture also proves that no "Loading:" line was written.
    LogCapture() : base::LogCapture(base::Level::Info) {}
};

// Six files go in and one comes out: the others fail on syntax, extension, missing "profiles",
// foreign `$schema`, or lying in a subdirectory.
TEST(LoadProfiles, DirectoryKeepsProfileFilesOnly) {
    TempDir tmp;
    tmp.write("dir/a.json", profile_text("VP_TEST_a"));
    tmp.write("dir/b.json", "{ not json");
    tmp.write("dir/c.txt", profile_text("VP_TEST_c"));
    tmp.write("dir/d.json", R"({"just": "data"})");
    tmp.write("dir/e.json",
              R"({"$schema": "https://elsewhere.example/vulkan/profiles-0.8.2-1.json#", "profiles": {}})");
    tmp.write("dir/sub/f.json", profile_text("VP_TEST_f"));
    LogCapture log;
    DocumentMap map = load_profiles_jsons(tmp / "dir");
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.front().first, tmp / "dir/a.json");
    std::string lines = log.text();
    EXPECT_THAT(lines, HasSubstr("INFO: Loading: " + tmp / "dir/a.json\n"));
    EXPECT_THAT(lines, HasSubstr("ERROR: Failed to load profile file '" + tmp / "dir/b.json" + "': "));
    // Looking for the bare file name makes a line of any level or wording that mentions the file
    // fail the test.
    EXPECT_EQ(lines.find("d.json"), std::string::npos)
        << "a JSON file that is not a profile file is skipped silently";
}

// The same files give the same result on every machine: a directory is
// read in name order, whatever order the file system lists it in.
TEST(LoadProfiles, DirectoryIsReadInNameOrder) {
    TempDir tmp;
    // The names are given nearly in reverse so that creation order cannot pass for sorted order.
    // The expected order compares bytes: "B" (0x42) comes before "a" (0x61), and "a.json" before
    // "a0.json" because "." (0x2E) is below "0" (0x30).
    const std::vector<std::string> names = {"h", "g", "f", "e", "d", "c", "b", "a", "B", "a0"};
    for (const auto& n : names) tmp.write("dir/" + n + ".json", profile_text("VP_TEST_" + n));
    DocumentMap map = load_profiles_jsons(tmp / "dir");
    std::vector<std::string> order;
    for (const auto& [path, doc] : map) order.push_back(base::file_name(path));
    EXPECT_EQ(order, (std::vector<std::string>{"B.json", "a.json", "a0.json", "b.json", "c.json", "d.json",
                                               "e.json", "f.json", "g.json", "h.json"}));
}

// Files with profiles that are not read say so: a WARNING in a directory,
// an ERROR with the reason when the file is named by itself. Other JSON in
// a directory (a schema, a graph file) passes silently.
TEST(LoadProfiles, ProfileFilesThatAreNotReadAreNamed) {
    TempDir tmp;
    std::string no_schema = tmp.write("dir/a.json", R"({"profiles": {"VP_TEST_a": {}}})");
    std::string other = tmp.write("dir/b.json", R"({"$schema": "http://json-schema.org/draft-07/schema#",
        "profiles": {}})");
    tmp.write("dir/c.json", profile_text("VP_TEST_c"));
    tmp.write("dir/d.json", R"({"nodes": []})");
    LogCapture log;
    DocumentMap map = load_profiles_jsons(tmp / "dir");
    EXPECT_EQ(map.size(), 1u);
    // Comparing the whole log also fixes the order of the lines, which follows the file names, and
    // shows that d.json adds none.
    EXPECT_EQ(log.text(), "WARNING: Skipping '" + no_schema + "': it has no \"$schema\" text\n" +
                              "WARNING: Skipping '" + other +
                              "': its \"$schema\" does not start with "
                              "'https://schema.tavrune.org/vulkan/profiles-0.'\n" +
                              "INFO: Loading: " + tmp / "dir/c.json\n");
    // d.json passes silently as a directory entry but is refused with a reason when named by
    // itself, so the same file is checked both ways.
    for (const auto& [file, reason] : std::vector<std::pair<std::string, std::string>>{
             {no_schema, "it has no \"$schema\" text"},
             {tmp / "dir/d.json", "it has no \"profiles\" member"}}) {
        try {
            load_profiles_jsons(file);
            // ADD_FAILURE records the miss and lets the loop reach the next file, where FAIL would
            // leave the test.
            ADD_FAILURE() << file;
        } catch (const base::Error& e) {
            EXPECT_EQ(e.what(), "'" + file + "' is not a profile file: " + reason);
        }
    }
}

// The two files that share a name have another between them, so comparing neighbours would not be
// enough. The duplicate is only warned about: all three documents stay in the map.
TEST(LoadProfiles, ProfileDefinedInTwoFilesIsWarnedAbout) {
    TempDir tmp;
    std::string a = tmp.write("dir/a.json", profile_text("VP_TEST_x"));
    std::string b = tmp.write("dir/b.json", profile_text("VP_TEST_y"));
    std::string c = tmp.write("dir/c.json", profile_text("VP_TEST_x"));
    base::LogCapture log(base::Level::Warning);
    DocumentMap map = load_profiles_jsons(tmp / "dir");
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(log.text(),
              "WARNING: Profile 'VP_TEST_x' is defined in two files, '" + a + "' and '" + c + "'\n");
}

// The extension filter belongs to directory listing; a file named by the user is judged by its
// content alone.
TEST(LoadProfiles, FileIsLoadedWhateverItsName) {
    TempDir tmp;
    std::string p = tmp.write("profile.txt", profile_text("VP_TEST_a"));
    DocumentMap map = load_profiles_jsons(p);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_TRUE(map.front().second["profiles"].contains("VP_TEST_a"));
}

// An absent or missing path throws, unlike a file with bad content, which is logged and gives an
// empty result.
TEST(LoadProfiles, MissingPaths) {
    try {
        load_profiles_jsons(std::nullopt);
        FAIL();
    } catch (const base::Error& e) {
        EXPECT_STREQ(e.what(), "No input directory or file set, use --input");
        EXPECT_EQ(e.status(), 1);
    }
    try {
        load_profiles_jsons("/nonexistent/caplume/x.json");
        FAIL();
    } catch (const base::Error& e) {
        EXPECT_STREQ(e.what(), "Input path '/nonexistent/caplume/x.json' does not exist");
    }
}

TEST(LoadProfiles, BadInputIsReportedAndSkipped) {
    struct Case {
        const char* name;
        std::string content;
        const char* reason;  // part of the ERROR line, or "" when skipped silently
    };
    // The nesting is a hundred times the limit of 1000 in the expected message; a recursive parser
    // without a limit could run out of stack here.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Columns count from 1 and chars from 0: the text `{"$schema": ` is 12 characters long, so the
    // missing value is at column 13, char 12.
    const Case cases[] = {
        {"invalid JSON", "{\"$schema\": ", "Expecting value: line 1 column 13 (char 12)"},
        {"empty file", "", "Expecting value: line 1 column 1 (char 0)"},
        {"non-UTF-8 bytes", "{\"$schema\": \"" + kSchema + "\", \"profiles\": {\"VP_\xff\xfe\": {}}}",
         "Invalid UTF-8 byte"},
        {"100,000 levels", deep, "maximum nesting depth of 1000 exceeded"},
        {"top level is an array", "[1, 2]", ""},
        {"$schema is not a string", R"({"$schema": 5, "profiles": {}})", "WARNING"},
        {"no profiles", R"({"$schema": ")" + kSchema + R"("})", ""},
    };
    for (const auto& c : cases) {
        // A fresh directory and capture for each case keep the lines of one case out of the next
        // one's comparison.
        TempDir tmp;
        std::string p = tmp.write("bad.json", c.content);
        LogCapture log;
        EXPECT_EQ(load_profiles_json(p), std::nullopt) << c.name;
        // "WARNING" is a marker that selects this branch, not text to search for. The conversion
        // to std::string is needed because `==` on two character pointers compares addresses.
        if (std::string(c.reason) == "WARNING") {
            // Profiles behind a `$schema` that is not ours: named, not silently skipped.
            EXPECT_EQ(log.text(), "WARNING: Skipping '" + p + "': it has no \"$schema\" text\n") << c.name;
        } else if (*c.reason) {
            EXPECT_THAT(log.text(), HasSubstr("ERROR: Failed to load profile file '" + p + "': ")) << c.name;
            EXPECT_THAT(log.text(), HasSubstr(c.reason)) << c.name;
        } else {
            EXPECT_EQ(log.text(), "") << c.name;
        }
    }
}

TEST(LoadProfiles, UnreadableFileIsReported) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir tmp;
    std::string p = tmp.write("a.json", profile_text("VP_TEST_a"));
    // Mode 0 takes the read right from the owner as well, so the file exists but cannot be opened.
    // The test is skipped for root, whom permission bits do not stop.
    chmod(p.c_str(), 0);
    LogCapture log;
    EXPECT_EQ(load_profiles_json(p), std::nullopt);
    EXPECT_THAT(log.text(), HasSubstr("Permission denied"));
}

TEST(LoadProfiles, RepeatedKeyKeepsFirstPositionAndLastValue) {
    Json doc = parse_json_text(R"({"a": 1, "b": 2, "a": 3})");
    // A parser that removed the first "a" and appended the new one would give "b" before "a".
    EXPECT_EQ(base::write_json(doc), "{\n    \"a\": 3,\n    \"b\": 2\n}");
}

// Saves and commits at once, as a command that has succeeded does.
void save(const DocumentMap& map, const std::optional<std::string>& output,
          OutputFormatType style = OutputFormatType::pretty) {
    // An error thrown while staging skips the commit, and errors of either step reach the calling
    // test, which the failure tests below rely on.
    base::OutputSet outputs;
    save_profiles_jsons(map, output, style, outputs);
    outputs.commit();
}

TEST(SaveProfiles, SingleFileAndDirectoryModes) {
    TempDir tmp;
    DocumentMap map;
    // The keys need not exist on disk. Directory mode uses their last component, so "in/x.json" is
    // written as "x.json" below the output path.
    for (const char* n : {"x.json", "y.json", "z.json"})
        map.set(std::string("in/") + n, parse_json_text(profile_text(n)));

    {
        // The documents a single file cannot hold are counted in a warning.
        LogCapture log;
        save(map, tmp / "out.json");
        EXPECT_THAT(log.text(), HasSubstr("WARNING: Output '" + tmp / "out.json" +
                                          "' is a single file: only the first of 3 documents is written, "
                                          "2 dropped"));
    }
    EXPECT_EQ(TempDir::read(tmp / "out.json"),
              profile_file_text(map.front().second, OutputFormatType::pretty));

    {
        // Neither save drops a document, three into a directory and one into a file, so no warning
        // may appear.
        LogCapture log;
        save(map, tmp / "out");
        DocumentMap one;
        one.set("in/x.json", map.front().second);
        save(one, tmp / "one.json");
        EXPECT_EQ(log.text(), "");
    }
    // substr(3) cuts the leading "in/" from the key, leaving the expected output name.
    for (const auto& [path, doc] : map)
        EXPECT_EQ(TempDir::read(tmp / ("out/" + path.substr(3))),
                  profile_file_text(doc, OutputFormatType::pretty));

    // An existing file without the .json extension is written as a single file.
    tmp.write("report", "old");
    save(map, tmp / "report", OutputFormatType::flatten);
    EXPECT_EQ(TempDir::read(tmp / "report"),
              profile_file_text(map.front().second, OutputFormatType::flatten));
}

TEST(SaveProfiles, StagedUntilCommitted) {
    TempDir tmp;
    DocumentMap map;
    map.set("in/a.json", parse_json_text(profile_text("VP_TEST_a")));
    map.set("other/a.json", parse_json_text(profile_text("VP_TEST_b")));
    map.set("in/c.json", parse_json_text(profile_text("VP_TEST_c")));
    base::OutputSet outputs;
    save_profiles_jsons(map, tmp / "out", OutputFormatType::pretty, outputs);
    // Two inputs named a.json make one output: the later document.
    EXPECT_EQ(outputs.paths(), (std::vector<std::filesystem::path>{tmp / "out/a.json", tmp / "out/c.json"}));
    EXPECT_THAT(*outputs.find(tmp / "out/a.json"), HasSubstr("VP_TEST_b"));
    // Staging does not even create the output directory; that is left to the commit.
    EXPECT_FALSE(std::filesystem::exists(tmp / "out"));
    outputs.commit();
    EXPECT_THAT(TempDir::read(tmp / "out/a.json"), HasSubstr("VP_TEST_b"));

    // Nothing to save into a directory still leaves the directory.
    save(DocumentMap{}, tmp / "empty");
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "empty"));
    save(DocumentMap{}, tmp / "none.json");
    // Single-file mode writes the first document, so an empty map has nothing to write and no file
    // appears.
    EXPECT_FALSE(std::filesystem::exists(tmp / "none.json"));
}

TEST(SaveProfiles, WrittenTextRoundTrips) {
    TempDir tmp;
    DocumentMap map;
    map.set("a.json", parse_json_text(profile_text(
                          "VP_TEST_a", R"(, "note": "Bj\u00f6rk \ud83c\udfb5", "f": 16.0, "i": 16)")));
    save(map, tmp / "a.json");
    std::string text = TempDir::read(tmp / "a.json");
    EXPECT_THAT(text, HasSubstr(R"("note": "Bj\u00f6rk \ud83c\udfb5")"));
    // A float with a whole value must keep its ".0", or reading the file back would turn 16.0 into
    // the integer 16.
    EXPECT_THAT(text, HasSubstr("\"f\": 16.0,"));
    EXPECT_THAT(text, HasSubstr("\"i\": 16\n"));
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(parse_json_text(text), map.front().second);
}

TEST(SaveProfiles, FailuresLeaveExistingFilesUntouched) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    TempDir tmp;
    DocumentMap map;
    map.set("a.json", parse_json_text(profile_text("VP_TEST_a")));
    tmp.write("ro/a.json", "previous");
    // Mode 0555 forbids new entries in the directory but does not change the mode of a.json
    // itself. The save must fail with the old content intact, not truncate the file first.
    chmod((tmp / "ro").c_str(), 0555);
    EXPECT_THROW(save(map, tmp / "ro/a.json"), base::Error);
    EXPECT_EQ(TempDir::read(tmp / "ro/a.json"), "previous");
}

TEST(SaveProfiles, OutputUnderAFileFails) {
    TempDir tmp;
    DocumentMap map;
    map.set("a.json", parse_json_text(profile_text("VP_TEST_a")));
    tmp.write("file", "x");
    try {
        // "file" is a regular file, so nothing can be created beneath it. The error has to name
        // the full output path.
        save(map, tmp / "file/out.json");
        FAIL();
    } catch (const base::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Failed to write '" + tmp / "file/out.json" + "'"));
    }
    EXPECT_THROW(save(map, std::nullopt), base::Error);
    EXPECT_EQ(TempDir::read(tmp / "file"), "x");
}

TEST(LoadSchemas, NamesAndIdentifiers) {
    TempDir tmp;
    const std::string schema =
        R"({"$schema": "http://json-schema.org/draft-07/schema#", "$id": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#"})";
    // Each of the two rejected files breaks one rule: profiles-other.json has a foreign "$id",
    // while other.json has the right content under a name without the "profiles-" prefix.
    tmp.write("s/profiles-0.8.2-363.json", schema);
    tmp.write("s/profiles-other.json",
              R"({"$schema": "http://json-schema.org/draft-07/schema#", "$id": "https://x/"})");
    tmp.write("s/other.json", schema);
    DocumentMap map = load_schema_jsons(tmp / "s");
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.front().first, tmp / "s/profiles-0.8.2-363.json");

    LogCapture log;
    // The name rule holds for a schema named by itself too, and the result is an empty map with a
    // warning, where a refused profile file would throw.
    EXPECT_TRUE(load_schema_jsons(tmp / "s/other.json").empty());
    EXPECT_EQ(log.text(), "WARNING: Skipping 'other.json': filename does not start with 'profiles-'\n");
}

}  // namespace
}  // namespace caplume::profiles
