// The installed program: `cmake --install` into a fresh prefix gives
// <prefix>/bin/caplume and <prefix>/share/caplume/registry/, and the program
// finds that registry from any working directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/temp_dir.h"

namespace caplume::app {
namespace {
using ::testing::HasSubstr;
namespace fs = std::filesystem;

struct ShellRun {
    int status = -1;
    std::string err;
};

// Runs a shell command in `dir`, its error stream captured.
ShellRun run_in(const std::string& dir, const std::string& command) {
    std::string err_file = dir + "/.stderr";
    int raw = std::system(("cd '" + dir + "' && " + command + " 2> '" + err_file + "'").c_str());
    ShellRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = base::TempDir::read(err_file);
    fs::remove(err_file);
    return r;
}

TEST(Install, InstalledProgramFindsItsRegistry) {
    base::TempDir prefix, elsewhere;
    ShellRun install =
        run_in(elsewhere.path(), std::string("'") + CAPLUME_CMAKE_COMMAND + "' --install '" +
                                     CAPLUME_BUILD_DIR + "' --prefix '" + prefix.path() + "' > /dev/null");
    ASSERT_EQ(install.status, 0) << install.err;
    for (const char* file :
         {"bin/caplume", "share/caplume/registry/vk.xml", "share/caplume/registry/video.xml"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    const std::string caplume = prefix / "bin/caplume";

    // No --registry: the installed one, found from another directory.
    ShellRun schema = run_in(elsewhere.path(), "'" + caplume + "' schema -o out/s.json");
    ASSERT_EQ(schema.status, 0) << schema.err;
    EXPECT_EQ(schema.err, "");
    EXPECT_EQ(base::parse_json(base::read_file(elsewhere / "out/s.json")).at("$id"),
              "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#");
    ShellRun validate =
        run_in(elsewhere.path(), "'" + caplume + "' validate -i '" CAPLUME_SOURCE_DIR "/examples'");
    EXPECT_EQ(validate.status, 0) << validate.err;

    // Without its registry the program says where it looked.
    fs::remove_all(prefix / "share");
    ShellRun broken = run_in(elsewhere.path(), "'" + caplume + "' schema -o out/t.json");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err, "ERROR: The vk.xml installed with caplume could not be found at " + prefix.path() +
                              "/bin/share/caplume/registry/vk.xml or " + prefix.path() +
                              "/share/caplume/registry/vk.xml: the installation is broken\n");
    EXPECT_FALSE(fs::exists(elsewhere / "out/t.json"));
}

}  // namespace
}  // namespace caplume::app
