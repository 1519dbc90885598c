// The `schema` command from the command line: generation, and its failures
// leaving earlier output alone.
#include <gtest/gtest.h>

#include "app/cli_tester.h"
#include "base/file_io.h"
#include "base/json_reader.h"

namespace caplume::app {
namespace {

// Runs the command twice, first with a registry named by -r and then without one, so that the
// shipped registry is used.
TEST(SchemaCommand, GeneratesIntoNewDirectories) {
    CliTester t;
    // The "out" directory does not exist yet, so the command has to create it before it writes.
    CliResult r = t.run({"schema", "-r", CAPLUME_REAL_REGISTRY, "-o", "$tmpdir/out/profiles-0.8.2-363.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    base::Json schema = base::parse_json(base::read_file(t.path("out/profiles-0.8.2-363.json")));
    EXPECT_EQ(schema.at("$id"), "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#");
    // The given registry is read with the video standard.
    EXPECT_TRUE(schema.at("definitions").contains("StdVideoH264ProfileIdc"));

    // Without --verbose the first run had to stay silent; here the option brings out the INFO
    // line.
    r = t.run({"schema", "-o", "$tmpdir/default.json", "--verbose"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("INFO: Generating '$tmpdir/default.json'...\n"), std::string::npos) << r.err;
    base::Json shipped = base::parse_json(base::read_file(t.path("default.json")));
    // The patch number in the title, 363, is the one that ends the schema's file name.
    EXPECT_EQ(shipped.at("title"), "Vulkan Profiles Schema for Vulkan 1.4.363");
    // The shipped registry is read with its video standard too, so profiles
    // that name video standard enumerants validate.
    EXPECT_EQ(
        shipped.at("definitions").at("VkVideoDecodeH264ProfileInfoKHR").at("properties").at("stdProfileIdc"),
        base::Json::object({{"$ref", "#/definitions/StdVideoH264ProfileIdc"}}));
}

// All cases share one tester and its files, so keep.json and afile are checked again after each
// run.
TEST(SchemaCommand, FailuresLeaveEarlierOutputUntouched) {
    CliTester t;
    // Seven characters long, which is why the parser reports offset 7, the end of the text.
    base::write_file_atomic(t.path("bad.xml"), "not xml");
    // Cuts the registry in the middle of its elements. With 200000 bytes kept, the last one has
    // offset 199999, the place named in the expected error.
    base::write_file_atomic(t.path("truncated.xml"),
                            base::read_file(CAPLUME_REAL_REGISTRY).substr(0, 200000));
    // A regular file that one case uses as a directory, to make creating the output path fail.
    base::write_file_atomic(t.path("afile"), "x");
    base::write_file_atomic(t.path("keep.json"), "previous");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The first three cases fail on the registry while aiming at keep.json; the last two have a
    // good registry and fail on the output path. Index 2 holds the registry and index 4 the output
    // in each, which the trace below relies on.
    const Case cases[] = {
        {{"schema", "-r", "$tmpdir/bad.xml", "-o", "$tmpdir/keep.json"},
         "ERROR: Cannot parse registry $tmpdir/bad.xml: No document element found at offset 7\n"},
        {{"schema", "-r", "$tmpdir/truncated.xml", "-o", "$tmpdir/keep.json"},
         "ERROR: Cannot parse registry $tmpdir/truncated.xml: Start-end tags mismatch at offset 199999\n"},
        {{"schema", "-r", "$tmpdir/none.xml", "-o", "$tmpdir/keep.json"},
         "ERROR: The provided alternative XML file does not exist or is not a file: $tmpdir/none.xml\n"},
        {{"schema", "-r", CAPLUME_REAL_REGISTRY, "-o", "$tmpdir/afile/x.json"},
         "ERROR: Failed to write '$tmpdir/afile/x.json': Not a directory\n"},
        {{"schema", "-r", CAPLUME_REAL_REGISTRY, "-o", "$tmpdir"},
         "ERROR: Failed to write '$tmpdir': Is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[2] + " " + c.args[4]);
        CliResult r = t.run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(base::read_file(t.path("keep.json")), "previous");
        EXPECT_EQ(base::read_file(t.path("afile")), "x");
    }
}

}  // namespace
}  // namespace caplume::app
