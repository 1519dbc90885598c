#include "profiles/profile_validation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

std::string doc(const std::string& value) {
    return R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-1.json#", "profiles": {},
               "capabilities": {"b": {"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": )" + value + "}}}}}";
}

struct LogCapture {
    std::ostringstream lines;
    LogCapture() {
        base::set_log_sink(&lines);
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
    LogCapture log;
    EXPECT_EQ(validate_profiles_jsons(tmp / "d", schema), 2);
    EXPECT_THAT(log.lines.str(), HasSubstr("INFO: Validation Message: "));
    EXPECT_THAT(log.lines.str(), HasSubstr(
        "INFO: Location in JSON: capabilities -> b -> features -> VkPhysicalDeviceFeatures -> robustBufferAccess\n"
        "INFO: Invalid value/context: \"yes\"\n"));

    EXPECT_TRUE(validate_profiles_json(tmp / "d/a.json", schema));
    EXPECT_FALSE(validate_profiles_json(tmp / "d/c.json", schema));
    EXPECT_THAT(log.lines.str(), HasSubstr("INFO: Validating profile file: " + tmp / "d/a.json with " + schema));
}

TEST(ProfileValidation, UnusableSchemas) {
    base::TempDir tmp;
    tmp.write("d/a.json", doc("true"));
    std::string not_schema = tmp.write("profiles-x.json", R"({"type": "object"})");
    LogCapture log;
    EXPECT_EQ(validate_profiles_jsons(tmp / "d", not_schema), 0);
    EXPECT_THAT(log.lines.str(), HasSubstr("ERROR: Invalid profile file: " + not_schema + "\n"));
    EXPECT_FALSE(validate_profiles_json(tmp / "d/a.json", not_schema));
    EXPECT_THAT(log.lines.str(), HasSubstr("ERROR: [ERROR] Invalid profile file: " + not_schema + "\n"));

    Json bad_schema = parse_json_text(R"({"$schema": "http://json-schema.org/draft-07/schema#", "type": 12})");
    EXPECT_FALSE(validate_profiles_json_data(parse_json_text(doc("true")), bad_schema));
    EXPECT_THAT(log.lines.str(), HasSubstr("ERROR: The provided schema itself is invalid: "));
}

}  // namespace
}  // namespace caplume::profiles
