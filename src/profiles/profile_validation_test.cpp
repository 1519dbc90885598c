/*
 * Drives the schema validators over small files in a temporary directory and compares what they
 * return, what they log and what they put in a SchemaValidationReport. The first test turns on
 * INFO lines through LogCapture to see the full description of a failure, the second leaves the
 * level alone to see what remains at the default. The last one passes schemas that cannot be used,
 * once by path and once as parsed JSON, where no document gets as far as being validated.
 */
#include "profiles/profile_validation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "base/logging.h"
#include "base/temp_dir.h"
#include "profiles/profile_files.h"

namespace caplume::profiles {
namespace {
using ::testing::HasSubstr;

// A small profiles schema: features are objects of booleans.
const std::string kSchema = R"({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": "https://schema.tavrune.org/vulkan/profiles-0.8.2-1.json#",
    "type": "object",
    "required": ["$schema", "profiles"],
    "properties": {
        "$schema": {"type": "string"},
        "capabilities": {"type": "object", "additionalProperties": {"$ref": "#/definitions/block"}},
        "profiles": {"type": "object"}
    },
    "definitions": {
        "block": {
            "type": "object",
            "additionalProperties": false,
            "properties": {"features": {"type": "object", "additionalProperties": {"type": "object",
                "additionalProperties": {"type": "boolean"}}}}
        }
    }
})";

// Pastes `value` into the text as raw JSON, so the caller decides its type: `true` fits the
// schema, `3` and `"yes"` (with its own quotes) do not. The five closing braces end the structure,
// features, block b, capabilities and the document.
std::string doc(const std::string& value) {
    return R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-1.json#", "profiles": {},
               "capabilities": {"b": {"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": )" +
           value + "}}}}}";
}

// Collects log text for as long as it is in scope. The sink points at the `lines` member, so the
// destructor detaches it before that member goes away, and it puts the level back to Warning so
// that later tests see the default output.
struct LogCapture {
    std::ostringstream lines;
    LogCapture() {
        base::set_log_sink(&lines);
        // Without this the three detail lines would be filtered out, as they are logged at INFO.
        base::set_level(base::Level::Info);
    }
    ~LogCapture() {
        base::set_log_sink(nullptr);
        base::set_level(base::Level::Warning);
    }
};

TEST(ProfileValidation, DirectoryCountsValidFilesAndExplainsFailures) {
    base::TempDir tmp;
    std::string schema = tmp.write("profiles-0.8.2-1.json", kSchema);
    tmp.write("d/a.json", doc("true"));
    tmp.write("d/b.json", doc("false"));
    tmp.write("d/c.json", doc("\"yes\""));
    tmp.write("d/not-json.json", "{");
    tmp.write("d/not-a-profile.json", R"({"x": 1})");
    LogCapture log;
    SchemaValidationReport report;
    // Five candidates give a count of 2: a and b pass, c has a string where the schema wants a
    // boolean, not-json.json does not parse, and not-a-profile.json is skipped without counting as
    // a failure.
    EXPECT_EQ(validate_profiles_jsons(tmp / "d", schema, &report), 2);
    EXPECT_THAT(log.lines.str(), HasSubstr("INFO: Validation Message: "));
    // The three details, then the one line that shows at the default level.
    EXPECT_THAT(log.lines.str(), HasSubstr("INFO: Location in JSON: capabilities -> b -> features -> "
                                           "VkPhysicalDeviceFeatures -> robustBufferAccess\n"
                                           "INFO: Invalid value/context: \"yes\"\n"
                                           "ERROR: Profile file '" +
                                           tmp / "d/c.json" + "' failed schema validation: "));
    EXPECT_THAT(
        log.lines.str(),
        HasSubstr(" (at capabilities -> b -> features -> VkPhysicalDeviceFeatures -> robustBufferAccess)\n"));
    EXPECT_EQ(report.passed, 2);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].path, tmp / "d/c.json");
    // The violation carries the offending value alone, not the structure or document around it.
    EXPECT_EQ(report.failures[0].violation.instance, Json("yes"));
    // Broken JSON is a failure too; JSON that is no profile file is not.
    EXPECT_EQ(report.unreadable, std::vector<std::string>{tmp / "d/not-json.json"});
    EXPECT_FALSE(report.schema_unusable);
    EXPECT_TRUE(report.failed());

    SchemaValidationReport single;
    EXPECT_TRUE(validate_profiles_json(tmp / "d/a.json", schema, &single));
    EXPECT_FALSE(single.failed());
    // The same report is passed again and is added to, not reset: the pass of a.json stays counted
    // while c.json is appended to the failures.
    EXPECT_FALSE(validate_profiles_json(tmp / "d/c.json", schema, &single));
    EXPECT_EQ(single.passed, 1);
    ASSERT_EQ(single.failures.size(), 1u);
    EXPECT_EQ(single.failures[0].violation.path,
              (std::vector<std::string>{"capabilities", "b", "features", "VkPhysicalDeviceFeatures",
                                        "robustBufferAccess"}));
    EXPECT_THAT(log.lines.str(),
                HasSubstr("INFO: Validating profile file: " + tmp / "d/a.json with " + schema));
}

TEST(ProfileValidation, OnlyTheErrorLineShowsByDefault) {
    base::TempDir tmp;
    std::string schema = tmp.write("profiles-0.8.2-1.json", kSchema);
    tmp.write("d/a.json", doc("true"));
    tmp.write("d/c.json", doc("3"));
    std::ostringstream lines;
    base::set_log_sink(&lines);
    EXPECT_EQ(validate_profiles_jsons(tmp / "d", schema), 1);
    base::set_log_sink(nullptr);
    std::string text = lines.str();
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // text begins with the ERROR line.
    EXPECT_EQ(text.rfind("ERROR: Profile file '" + tmp / "d/c.json" + "' failed schema validation: ", 0), 0u)
        << text;
    // One newline in all means that no INFO line came through and that the valid a.json logged
    // nothing.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(ProfileValidation, UnusableSchemas) {
    base::TempDir tmp;
    tmp.write("d/a.json", doc("true"));
    std::string not_schema = tmp.write("profiles-x.json", R"({"type": "object"})");
    LogCapture log;
    SchemaValidationReport report;
    EXPECT_EQ(validate_profiles_jsons(tmp / "d", not_schema, &report), 0);
    EXPECT_TRUE(report.schema_unusable);
    // A schema is not called an invalid profile file: the line says what it lacks.
    const std::string why =
        "ERROR: The schema file '" + not_schema +
        "' is not a profiles schema: it needs a draft-07 \"$schema\" and an \"$id\" starting "
        "with 'https://schema.tavrune.org/vulkan/profiles-0.'\n";
    EXPECT_EQ(log.lines.str(), why);
    // Position 7 is just past "ERROR: ". The report holds the same sentence without that prefix
    // and without the newline.
    EXPECT_EQ(report.schema_problem + "\n", why.substr(7));
    EXPECT_FALSE(validate_profiles_json(tmp / "d/a.json", not_schema));
    EXPECT_EQ(log.lines.str(), why + why);

    // The number 12 is no legal value for "type", so compiling fails before the document, which is
    // itself well formed, is looked at.
    Json bad_schema =
        parse_json_text(R"({"$schema": "http://json-schema.org/draft-07/schema#", "type": 12})");
    EXPECT_FALSE(validate_profiles_json_data(parse_json_text(doc("true")), bad_schema));
    EXPECT_THAT(log.lines.str(), HasSubstr("ERROR: The provided schema itself is invalid: "));
}

}  // namespace
}  // namespace caplume::profiles
