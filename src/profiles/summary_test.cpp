/*
 * Runs the summary driver on small profile files in a temporary directory and compares the exact
 * table text, the log and the thrown error. `doc` builds the file contents, and `Captured`
 * collects what the driver prints and logs. A capture has to exist before the driver runs, so
 * tests that run the driver twice give each run its own scope. The schema version lookup is tested
 * directly, without files.
 */
#include "profiles/summary.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/error.h"
#include "base/log_capture.h"
#include "base/logging.h"
#include "base/temp_dir.h"

namespace caplume::profiles {
namespace {
using base::TempDir;

// The output stream and the log down to INFO.
struct Captured : base::LogCapture {
    // INFO has to be let through because the tests look for the "No matching profiles" and "report
    // written" lines, which are logged at that level.
    Captured() : base::LogCapture(base::Level::Info, Output::Capture) {}
};

// `profiles` is the inside of the object, without its braces, so a caller can pass several members
// separated by commas.
std::string doc(const std::string& schema_tail, const std::string& profiles) {
    return R"({"$schema": "https://schema.tavrune.org/vulkan/)" + schema_tail + R"(", "profiles": {)" +
           profiles + "}}";
}

TEST(Summary, ReportOfOneProfile) {
    TempDir tmp;
    tmp.write("vp_a.json", doc("profiles-0.8.2-303.json#",
                               R"("VP_EXAMPLE_minimum": {"version": 2, "api-version": "1.3.303"})"));
    Captured c;
    main_summary(tmp / "vp_a.json", std::nullopt, std::nullopt);
    // Both width rules show here: the name column grows to the 18 characters of the profile name,
    // while the version column keeps the 15 of its heading although the value is just "2".
    // "Filename" gets a trailing space to match the nine characters of `vp_a.json`.
    EXPECT_EQ(c.output(),
              "Profile Name        Profile Version  API Version  Header Version  Filename \n"
              "------------------  ---------------  -----------  --------------  ---------\n"
              "VP_EXAMPLE_minimum  2                1.3.303      303             vp_a.json\n");
}

TEST(Summary, HeaderVersionOfSchema) {
    // The fourth text is not a schema file name, so of its digit runs 2, 12 and 99 the last one
    // counts; the fifth has no digits at all.
    const std::pair<const char*, const char*> cases[] = {
        {"https://schema.tavrune.org/vulkan/profiles-0.8.2-303.json#", "303"},
        {"https://schema.tavrune.org/vulkan/profiles-0.8-latest.json#", "latest"},
        {"https://schema.tavrune.org/vulkan/profiles-0.8.1-7.json#", "7"},
        {"https://schema.tavrune.org/v2/thing12/other-99", "99"},
        {"https://schema.tavrune.org/vulkan/profiles-x.json#", "N/A"},
        {"", "N/A"},
    };
    for (const auto& [schema, expected] : cases)
        EXPECT_EQ(header_version_of_schema(schema), expected) << schema;
}

TEST(Summary, RowsSortedStablyWithFilterAndMissingValues) {
    TempDir tmp;
    // Load order is the directory listing order; use one file per directory
    // entry and a single-file input to keep the order known.
    tmp.write("d/one.json",
              doc("profiles-0.8-latest.json#",
                  R"("VP_B_x": {"api-version": "1.2.0"}, "VP_A_y": {"version": 3, "api-version": "1.3.1"})"));
    {
        Captured c;
        // A list of blanks and commas names no profile and must act like no filter, not like one
        // that matches nothing.
        main_summary(tmp / "d/one.json", std::string(" , ,"), std::nullopt);
        // The file lists VP_B_x first, but rows are ordered by name. VP_B_x has no `version`,
        // hence its "N/A".
        EXPECT_EQ(c.output(),
                  "Profile Name  Profile Version  API Version  Header Version  Filename\n"
                  "------------  ---------------  -----------  --------------  --------\n"
                  "VP_A_y        3                1.3.1        latest          one.json\n"
                  "VP_B_x        N/A              1.2.0        latest          one.json\n");
    }
    {
        Captured c;
        main_summary(tmp / "d/one.json", std::string("VP_NONE_z"), std::nullopt);
        // Not even the headings are printed when nothing matches.
        EXPECT_EQ(c.output(), "");
        EXPECT_NE(c.text().find("INFO: No matching profiles found.\n"), std::string::npos);
    }
}

TEST(Summary, SameProfileInTwoFilesGivesTwoRowsInLoadOrder) {
    TempDir tmp;
    tmp.write("d/a.json", doc("profiles-0.8.2-1.json#", R"("VP_T_p": {"version": 1})"));
    tmp.write("d/b.json", doc("profiles-0.8.2-2.json#", R"("VP_T_p": {"version": 2})"));
    Captured c;
    // The `report` directory is not made by the test, so writing the report has to create it.
    main_summary(tmp / "d", std::nullopt, tmp / "report/summary.txt");
    std::string report = TempDir::read(tmp / "report/summary.txt");
    // The name is padded from 6 to 12 characters and followed by the two-space gap, which makes
    // eight spaces before the version that tells the two rows apart.
    size_t first = report.find("VP_T_p        1 "), second = report.find("VP_T_p        2 ");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    // Rows of equal names keep the order in which their files were loaded.
    bool a_first = c.text().find("a.json") < c.text().find("b.json");
    // The directory's listing order is not fixed, so the expected order is taken from which file
    // the log mentions first.
    EXPECT_EQ(first < second, a_first);
    EXPECT_EQ(report.back(), '\n');
    EXPECT_NE(c.text().find("INFO: Summary report written to " + tmp / "report/summary.txt"),
              std::string::npos);
    // With an output path given, the report must not be printed as well.
    EXPECT_EQ(c.output(), "");
}

TEST(Summary, NothingLoadedIsAnError) {
    TempDir tmp;
    // Valid JSON, but not a profiles document: it is left out on loading, so the driver ends up
    // with no files at all.
    tmp.write("d/x.json", R"({"not": "a profile"})");
    try {
        main_summary(tmp / "d", std::nullopt, std::nullopt);
        FAIL();
    } catch (const base::Error& e) {
        EXPECT_EQ(std::string(e.what()), "No profile files loaded from " + tmp / "d");
        EXPECT_EQ(e.status(), 1);
    }
}

}  // namespace
}  // namespace caplume::profiles
