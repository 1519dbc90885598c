/*
 * Runs the schema upgrade on fixture files and checks the written documents, the progress and log
 * lines, and the error for a directory without schemas. Each test writes under its own temporary
 * directory and captures output before the upgrade starts.
 */
#include "schema/schema_upgrade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "base/error.h"
#include "base/log_capture.h"
#include "base/logging.h"
#include "base/temp_dir.h"

namespace caplume::schema {
namespace {
using base::TempDir;

// Adjacent literals are joined at compile time, so the macro must expand to a string literal.
const std::string kFixtures = CAPLUME_TESTDATA_DIR "/schema/upgrade";

// The output stream and the log down to INFO.
struct Captured : base::LogCapture {
    Captured() : base::LogCapture(base::Level::Info, Output::Capture) {}
};

// The expected files are goldens: after an intended change to the upgrade,
// regenerate them with `build/caplume schema -i testdata/schema/upgrade -o
// testdata/schema/upgrade/expected` and review the difference.
TEST(SchemaUpgrade, UpgradesOldLayoutsByteForByte) {
    TempDir tmp;
    Captured c;
    main_schema_upgrade(kFixtures, tmp / "out", base::OutputFormatType::pretty);
    // Only the file names differ between the two sides: output is read from `out`, goldens from
    // `expected`.
    for (const char* name : {"profiles-0.8.2-204.json", "profiles-0.8.2-250.json"})
        EXPECT_EQ(TempDir::read(tmp / ("out/" + std::string(name))),
                  TempDir::read(kFixtures + "/expected/" + name))
            << name;
    EXPECT_THAT(
        c.output(),
        testing::HasSubstr("Upgrading schema 'profiles-0.8.1-250.json' to 'profiles-0.8.2-250.json'...\n"));
    // `/` binds tighter than `+`, so the newline is part of the joined path text and pins the end
    // of the log line.
    EXPECT_THAT(c.text(), testing::HasSubstr("INFO: Upgraded 2 profile schema(s) saved to " + tmp / "out\n"));
}

TEST(SchemaUpgrade, SingleFileOutputAndNames) {
    TempDir tmp;
    Captured c;
    // Here the output names a file, where the test above names a directory.
    main_schema_upgrade(kFixtures + "/profiles-0.8.1-250.json", tmp / "one.json",
                        base::OutputFormatType::flatten);
    std::string text = TempDir::read(tmp / "one.json");
    // The match covers the flattened one-line array as well as the filtered entries.
    EXPECT_THAT(text, testing::HasSubstr("\"required\": [ \"label\" ],"));
    EXPECT_THAT(
        text, testing::HasSubstr("\"$id\": \"https://schema.tavrune.org/vulkan/profiles-0.8.2-250.json#\""));
    EXPECT_EQ(upgraded_schema_name("profiles-0.8.0-1.json"), "profiles-0.8.2-1.json");
    // A name already at 0.8.2 must not change.
    EXPECT_EQ(upgraded_schema_name("profiles-0.8.2-1.json"), "profiles-0.8.2-1.json");
}

TEST(SchemaUpgrade, NothingToUpgradeIsAnError) {
    TempDir tmp;
    // Valid JSON with a matching name prefix, yet the loader does not count it as a schema.
    tmp.write("d/profiles-x.json", R"({"type": "object"})");
    Captured c;
    try {
        main_schema_upgrade(tmp / "d", tmp / "out", base::OutputFormatType::pretty);
        // Reached only when nothing was thrown.
        FAIL();
    } catch (const base::Error& e) {
        EXPECT_EQ(std::string(e.what()), "No profile schema files found at " + tmp / "d");
        EXPECT_EQ(e.status(), 1);
    }
    // The error comes before saving, so no output may exist.
    EXPECT_FALSE(std::filesystem::exists(tmp / "out"));
}

}  // namespace
}  // namespace caplume::schema
