/*
 * Tests the transform command in two layers. The selection helpers run on a two-document map held
 * in memory, while the fixture tests run the options overload of main_transform on files in a
 * temporary directory and then look at the written files, the error text and the captured log.
 * Both layers use the same two documents, whose profiles differ in file, number and references so
 * that selecting one shows what is kept and what is dropped.
 */
#include "transform/transform_command.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/error.h"
#include "base/file_io.h"
#include "base/temp_dir.h"
#include "transform/transform_test_support.h"

namespace caplume::transform {
namespace {

using base::Json;
using testing::json;
using testing::LogCapture;

// A document's first line, up to its members.
const char* kSchemaLine = R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-7.json#", )";

// One profile and one block, so selecting anything from the other document drops this one
// entirely.
const char* kFirst = R"({
    "$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-7.json#",
    "capabilities": {"first_block": {"features": {"VkPhysicalDeviceFeatures": {"geometryShader": true}}}},
    "profiles": {
        "VP_FIRST": {"version": 1, "api-version": "1.2.0", "label": "first", "description": "d",
                     "capabilities": ["first_block"]}
    }
})";

// Two profiles allow a partial selection within one file. VP_SECOND_A requires a profile of the
// first document, and unused_block and history are there to show that members unrelated to the
// selection survive it.
const char* kSecond = R"({
    "$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-7.json#",
    "capabilities": {"second_block": {"extensions": {"VK_EXT_gizmo": 1}}, "unused_block": {}},
    "profiles": {
        "VP_SECOND_A": {"version": 1, "api-version": "1.1.0", "label": "a", "description": "d",
                        "capabilities": ["second_block"], "profiles": ["VP_FIRST"]},
        "VP_SECOND_B": {"version": 2, "api-version": "1.1.0", "label": "b", "description": "d",
                        "capabilities": ["second_block"]}
    },
    "history": [{"revision": 1, "date": "2026-01-01", "author": "me", "comment": "first"}]
})";

profiles::DocumentMap two_files() {
    profiles::DocumentMap map;
    map.set("/in/first.json", json(kFirst));
    map.set("/in/second.json", json(kSecond));
    return map;
}

TEST(SelectionTest, NamesAreSplitTrimmedAndEmptiesDropped) {
    const profiles::DocumentMap none;
    // An absent option and one holding only separators must give the same empty result, since the
    // driver tells "no selection" by emptiness alone.
    EXPECT_EQ(selected_profile_names(std::nullopt, none), std::vector<std::string>{});
    EXPECT_EQ(selected_profile_names(" , ,, ", none), std::vector<std::string>{});
    EXPECT_EQ(selected_profile_names(" VP_A ,,VP_B, ", none), (std::vector<std::string>{"VP_A", "VP_B"}));
}

TEST(SelectionTest, MissingProfilesAreNamedInOrder) {
    profiles::DocumentMap map = two_files();
    // An empty selection asks for nothing, so nothing can be missing.
    EXPECT_NO_THROW(check_selected_profiles(map, {}));
    EXPECT_NO_THROW(check_selected_profiles(map, {"VP_SECOND_B", "VP_FIRST"}));
    // Caught by hand rather than with EXPECT_THROW, so that the message and the status can both be
    // checked.
    try {
        // VP_FIRST exists and must stay out of the message. The name first_block exists only as a
        // capability block, so it has to be reported.
        check_selected_profiles(map, {"VP_NOPE", "VP_FIRST", "first_block", "VP_ALSO_NOPE"});
        FAIL() << "expected an error";
    } catch (const base::Error& e) {
        EXPECT_STREQ(
            e.what(),
            "Profile(s) specified in '--input-profiles' not found in database: VP_NOPE, first_block, "
            "VP_ALSO_NOPE");
        EXPECT_EQ(e.status(), 1);
    }
}

TEST(SelectionTest, KeepsOnlyDocumentsDefiningSelectedProfilesWithTheirOtherMembers) {
    profiles::DocumentMap map = two_files();
    profiles::DocumentMap selected = select_profiles(map, {"VP_SECOND_B"});
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front().first, "/in/second.json");
    // The expected document is the source with one profile erased, so comparing the full text also
    // catches a lost or altered member elsewhere.
    Json want = json(kSecond);
    want["profiles"].erase("VP_SECOND_A");
    EXPECT_EQ(base::write_json_compact(selected.front().second), base::write_json_compact(want));
    // The source map is untouched.
    EXPECT_TRUE((*map.find("/in/second.json"))["profiles"].contains("VP_SECOND_A"));

    profiles::DocumentMap both = select_profiles(map, {"VP_SECOND_B", "VP_FIRST", "VP_SECOND_A"});
    // VP_SECOND_B is named first in the selection, yet VP_SECOND_A must come first in the result.
    ASSERT_EQ(both.size(), 2u);
    // Document order is kept, not selection order.
    EXPECT_EQ((*both.find("/in/second.json"))["profiles"].begin().key(), "VP_SECOND_A");
}

// Gives each test its own temporary directory with both documents under "in", and options that ask
// for no transform, selection or validation. Tests change only what they need; "out" does not
// exist until a run writes it.
class MainTransformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tmp.write("in/first.json", kFirst);
        tmp.write("in/second.json", kSecond);
        options.input = tmp / "in";
        options.output = tmp / "out";
        options.registry = testing::kSmallRegistry;
    }
    // Returns the message of the base::Error, or an empty string when the run succeeds. Another
    // exception type is not caught and fails the test.
    std::string error_of(const TransformOptions& o) {
        try {
            main_transform(o);
        } catch (const base::Error& e) {
            EXPECT_EQ(e.status(), 1);
            return e.what();
        }
        return "";
    }
    bool output_exists() const { return std::filesystem::exists(tmp / "out"); }

    base::TempDir tmp;
    TransformOptions options;
};

TEST_F(MainTransformTest, WithoutTransformsDocumentsAreWrittenBackUnchanged) {
    // Both passes write to the same directory, so the second also has to replace the files left by
    // the first.
    for (auto format : {base::OutputFormatType::pretty, base::OutputFormatType::flatten}) {
        SCOPED_TRACE(format == base::OutputFormatType::pretty ? "pretty" : "flatten");
        options.format = format;
        // These two values are modifiers; without a pull that they modify, they must leave the
        // documents as they are.
        options.request.pull = {PullBits::IGNORE_UNSUPPORTED, PullBits::OVERRIDE_CORE_CAPABILITIES};
        LogCapture log(base::Level::Info);
        main_transform(options);
        for (const char* name : {"first.json", "second.json"}) {
            std::string written = base::read_file(tmp / ("out/" + std::string(name)));
            // The expected text is the input parsed and formatted again in the same style, so the
            // layout of the input does not matter but a changed member does.
            EXPECT_EQ(written, profiles::profile_file_text(
                                   json(base::read_file(tmp / ("in/" + std::string(name)))), format));
        }
        EXPECT_EQ(log.lines().back(), "INFO: Transformed profile files saved to " + tmp / "out");
    }
}

TEST_F(MainTransformTest, SelectionWritesOnlyTheDefiningFile) {
    // The blanks around the name show that trimming also works through the whole command.
    options.input_profiles = " VP_SECOND_B ";
    main_transform(options);
    EXPECT_FALSE(std::filesystem::exists(tmp / "out/first.json"));
    Json written = json(base::read_file(tmp / "out/second.json"));
    EXPECT_EQ(written["profiles"].size(), 1u);
    EXPECT_TRUE(written["profiles"].contains("VP_SECOND_B"));
    // No profile refers to this block, so its presence shows that selection does not prune
    // capabilities.
    EXPECT_TRUE(written["capabilities"].contains("unused_block"));
    EXPECT_TRUE(written.contains("history"));
}

TEST_F(MainTransformTest, ASelectionOfOnlyCommasSelectsNothing) {
    // Must act like no selection and write both files, rather than select nothing and write none.
    options.input_profiles = " , ";
    main_transform(options);
    EXPECT_TRUE(std::filesystem::exists(tmp / "out/first.json"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "out/second.json"));
}

// Only a transform that reads the api-version may refuse a profile whose
// api-version is not a version; with none asked for, the file is written
// back as it is.
TEST_F(MainTransformTest, AnApiVersionThatIsNotAVersionNeedsNoTransform) {
    tmp.write("bad/bad.json", std::string(kSchemaLine) +
                                  R"("profiles": {"VP_BAD": {"api-version": "1.x", "capabilities": []}}})");
    options.input = tmp / "bad";
    main_transform(options);
    EXPECT_EQ(json(base::read_file(tmp / "out/bad.json"))["profiles"]["VP_BAD"]["api-version"], "1.x");
}

// Each case alters a copy of the working options and gives the exact message it expects. An empty
// expected text means that some error must occur, whatever its wording.
TEST_F(MainTransformTest, FailuresEndWithStatusOneAndWriteNothing) {
    struct Case {
        const char* name;
        std::function<void(TransformOptions&)> change;
        std::string want;
    } cases[] = {
        {"unknown selected profile", [](TransformOptions& o) { o.input_profiles = "VP_FIRST,VP_GONE"; },
         "Profile(s) specified in '--input-profiles' not found in database: VP_GONE"},
        {"nothing to load",
         [this](TransformOptions& o) {
             // The directory exists and holds a file, but not a profiles JSON file, so the load
             // returns an empty map rather than failing on the path.
             tmp.write("empty/readme.txt", "no profiles here");
             o.input = tmp / "empty";
         },
         "No profiles JSON files loaded from '" + tmp / "empty" + "'"},
        {"a selection naming a missing profile, with every transform asked for",
         [](TransformOptions& o) {
             o.input_profiles = "VP_GONE";
             // The braces fill the request by position, and the two plain true values are
             // consolidate and sort. Getting the selection error also shows that
             // check_transforms_available, which runs earlier, accepts this request.
             o.request = {{PullBits::REQUIRED_CAPABILITIES, PullBits::PROMOTED_EXTENSIONS, PullBits::ALIASES},
                          true,
                          {StripBits::HELPER_VALUES, StripBits::DUPLICATION, StripBits::PROMOTED_EXTENSIONS},
                          true};
         },
         "Profile(s) specified in '--input-profiles' not found in database: VP_GONE"},
        {"a file that fails validation run first",
         [this](TransformOptions& o) {
             tmp.write("invalid/bad.json",
                       std::string(kSchemaLine) +
                           R"("profiles": {"VP_BAD": {"version": "one", "capabilities": []}}})");
             o.input = tmp / "invalid";
             o.registry = CAPLUME_REAL_REGISTRY;
             // The expected message comes from run_validation_before_transform; the validator's
             // own findings go to the log instead.
             o.validate = std::vector<std::string>{"schema"};
         },
         "Validation of '" + tmp / "invalid" + "' failed; nothing was transformed"},
        {"a registry that cannot be read", [](TransformOptions& o) { o.registry = "/nonexistent/vk.xml"; },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy keeps one case's change out of the next. Files written into the temporary
        // directory do stay, which is why the cases use separate input directories.
        TransformOptions o = options;
        c.change(o);
        LogCapture log;
        std::string error = error_of(o);
        if (c.want.empty())
            EXPECT_FALSE(error.empty());
        else
            EXPECT_EQ(error, c.want);
        // Checked after every case because the directory is shared: output left by one case would
        // otherwise be blamed on a later one.
        EXPECT_FALSE(output_exists());
    }
}

TEST_F(MainTransformTest, ValidationRunsFirstWhenAsked) {
    // Reads the example files of the source tree, while the output still goes to the temporary
    // directory.
    options.input = std::string(CAPLUME_SOURCE_DIR) + "/examples";
    options.registry = CAPLUME_REAL_REGISTRY;
    options.validate = std::vector<std::string>{"schema", "analysis"};
    LogCapture log(base::Level::Info);
    main_transform(options);
    EXPECT_TRUE(std::filesystem::exists(tmp / "out/vp_tavrune_desktop.json"));
    // The validation reports before the transform's last line.
    std::vector<std::string> lines = log.lines();
    // Finding this line anywhere is enough: the last line is checked to be a different one, so the
    // validation must have reported before it.
    auto validated =
        std::find(lines.begin(), lines.end(), "INFO: Validated 2 file(s) against generated schema.");
    EXPECT_NE(validated, lines.end()) << base::join(lines, "\n");
    EXPECT_EQ(lines.back(), "INFO: Transformed profile files saved to " + tmp / "out");
}

TEST_F(MainTransformTest, DanglingReferencesAreWarnedAboutAndTheFilesStillWritten) {
    // Holds four faults at once: a block that is a string, a block name that is not defined, a
    // required profile that no file defines, and a profile that requires itself.
    tmp.write("in/third.json", std::string(kSchemaLine) + R"("capabilities": {"odd": "text"},
        "profiles": {"VP_THIRD": {"capabilities": ["odd", "gone"], "profiles": ["VP_NOWHERE", "VP_THIRD"]}}})");
    LogCapture log;
    main_transform(options);
    // The whole log is compared, so the order of the warnings counts and an extra one fails. The
    // closing INFO line is not expected, since this capture is made without asking for the Info
    // level.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "WARNING: Capability block 'odd' of 'third.json' is not an object; it is ignored",
                  "WARNING: Profile 'VP_THIRD' names capability block 'gone' that 'third.json' does not "
                  "define; it is "
                  "ignored",
                  "WARNING: Profile 'VP_THIRD' requires profile 'VP_NOWHERE' that no loaded file defines; it "
                  "contributes nothing",
                  "WARNING: Required profiles form a cycle: VP_THIRD -> VP_THIRD; the cycle is cut"}));
    EXPECT_TRUE(std::filesystem::exists(tmp / "out/third.json"));
}

}  // namespace
}  // namespace caplume::transform
