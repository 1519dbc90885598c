// The model cache changes nothing users see: the program's commands over
// the examples (those of the object model and of the generators' registry
// model) give the same output streams, status and files, byte for
// byte, without the cache (--no-cache), with a cold cache (the run that
// writes it) and with a warm one (the run that reads it). Run as the
// installed program runs, in fresh processes, with a private cache.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

#include "base/file_io.h"
#include "base/scoped_environment.h"
#include "base/temp_dir.h"

namespace caplume::app {
namespace {
namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
    std::map<std::string, std::string> files;  // below the run's output directory
};

void expect_same(const Outcome& a, const Outcome& b, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    std::vector<std::string> names_a, names_b;
    for (const auto& [name, content] : a.files) names_a.push_back(name);
    for (const auto& [name, content] : b.files) names_b.push_back(name);
    EXPECT_EQ(names_a, names_b);
    for (const auto& [name, content] : a.files)
        if (auto it = b.files.find(name); it != b.files.end()) {
            EXPECT_TRUE(it->second == content) << name;
        }
}

// Runs the program in `dir`; its outputs go below out/ (and build/, where
// the example graph writes).
Outcome run_in(const fs::path& dir, const std::string& args) {
    fs::remove_all(dir / "out");
    fs::remove_all(dir / "build");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "out/library");
    std::string command =
        "cd '" + dir.string() + "' && '" CAPLUME_BUILD_DIR "/caplume' " + args + " > .stdout 2> .stderr";
    int raw = std::system(command.c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = base::read_file(dir / ".stdout");
    // The timings: what differs from run to run whatever the cache.
    r.err = std::regex_replace(base::read_file(dir / ".stderr"), std::regex(" in [0-9]+\\.[0-9]+s"),
                               " in <time>");
    for (const char* written : {"out", "build"}) {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir / written, ec))
            if (e.is_regular_file())
                r.files[fs::relative(e.path(), dir).string()] = base::read_file(e.path());
    }
    return r;
}

TEST(ModelCacheCli, OutputsAreTheSameWithAndWithoutTheCache) {
    base::TempDir work;
    base::ScopedEnvironment cache_home("XDG_CACHE_HOME", (work / "cache").c_str());
    const std::string ex = "'" CAPLUME_SOURCE_DIR "/examples/'";
    fs::create_directory_symlink(CAPLUME_SOURCE_DIR "/examples", work / "examples");
    const std::vector<std::string> commands = {
        "summary -i " + ex,
        "schema -o out/s.json --verbose",
        "validate -i " + ex + " --verbose",
        "transform -i " + ex + " -o out/t/ --verbose",
        "transform -i " + ex +
            " -o out/p/ --pull required-capabilities aliases --strip duplication "
            "helper-values --consolidate --sort --verbose",
        "combine -i " + ex + " -o out/c.json --mode union --profile-name VP_TAVRUNE_everything --verbose",
        "combine -i " + ex + " -o out/i.json --mode intersection --profile-name VP_TAVRUNE_common",
        "extract -i " + ex +
            " -o out/one.json --input-profiles VP_TAVRUNE_desktop_advanced_2025 "
            "-m pull-required-profiles",
        "min-api-version -i " + ex + " --verbose",
        "graph -i examples/graph/demo_pipeline.json -r '" CAPLUME_BUILD_DIR
        "/share/caplume/registry/vk.xml' --verbose",
        "library -i " + ex + " -o out/library --verbose",
        "doc -i " + ex + " -o out/profiles.md",
        "check -i examples/vp_tavrune_desktop.json --input-profiles VP_TAVRUNE_desktop_baseline_2024 "
        "--device examples/vp_tavrune_desktop.json --device-profile VP_TAVRUNE_desktop_advanced_2025 "
        "--format json -o out/report.json --verbose",
        "layer -o out/layer.cpp --verbose",
        "tests --output-profile out/VP_TEST_generated.json --output-cpp out/tests.cpp",
        // Failures too: the same message, status and nothing written.
        "transform -i " + ex + " -o out/t/ --registry missing.xml",
        "layer -o out/layer.cpp --registry examples/vp_tavrune_mobile.json",
        "validate -i out/none/",
    };
    for (const std::string& args : commands) {
        SCOPED_TRACE(args);
        Outcome plain = run_in(work.path(), args + " --no-cache");
        Outcome cold = run_in(work.path(), args);
        Outcome warm = run_in(work.path(), args);
        expect_same(plain, cold, "cold cache");
        expect_same(plain, warm, "warm cache");
        EXPECT_EQ(plain.err.find("ERROR") == std::string::npos, plain.status == 0) << plain.err;
    }
    // The cache was used: one entry per registry model asked for (the
    // object model with and without the video standard, the generators'
    // model), nothing else.
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(work / "cache/caplume/models"))
        entries.push_back(e.path().filename().string().substr(0, 7));
    std::sort(entries.begin(), entries.end());
    EXPECT_THAT(entries, ::testing::ElementsAre("generat", "object-", "object-"));
}

}  // namespace
}  // namespace caplume::app
