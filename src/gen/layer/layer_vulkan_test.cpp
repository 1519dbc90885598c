// The generated layer source compiled and run for real: the layer the build
// made (build/layer/) loads through its manifest on lavapipe, the source
// compiles with clang++ too, and the generated readers survive hostile JSON
// under AddressSanitizer and UndefinedBehaviorSanitizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "gen/lavapipe.h"

namespace caplume::gen {
namespace {

using testing::build_vulkan;
using ::testing::HasSubstr;
using testing::LavapipeRun;
using ::testing::Not;
using testing::ProcessResult;
using testing::VulkanBuild;
namespace fs = std::filesystem;

const fs::path kLayerDir = CAPLUME_LAYER_DIR;
const fs::path kGenerated = kLayerDir / "profiles_generated.cpp";

std::vector<fs::path> layer_includes() {
    return {CAPLUME_UTILITY_INCLUDE, CAPLUME_LAYER_RUNTIME_DIR, "/usr/include/jsoncpp", kLayerDir};
}

TEST(LayerOnLavapipe, TheLoaderLoadsTheBuiltLayer) {
    ASSERT_TRUE(fs::exists(kLayerDir / "libVkLayer_tavrune_profiles.so"));
    ASSERT_TRUE(fs::exists(kLayerDir / "VkLayer_tavrune_profiles.json"));
    LavapipeRun run;
    ProcessResult b = build_vulkan(
        {.sources = {CAPLUME_TESTDATA_DIR "/layer/layer_probe.cpp"}, .output = run.dir() / "probe"});
    ASSERT_TRUE(b.ok()) << b.output;
    ProcessResult plain = run.run({(run.dir() / "probe").string()});
    ASSERT_TRUE(plain.ok()) << plain.output;
    EXPECT_THAT(plain.output, Not(HasSubstr("layer listed")));
    // The layer from its own manifest, its settings from the environment.
    ProcessResult layered =
        run.run({(run.dir() / "probe").string()},
                {"VK_LAYER_PATH=" + kLayerDir.string(), "VK_INSTANCE_LAYERS=VK_LAYER_TAVRUNE_profiles",
                 "VK_TAVRUNE_PROFILES_DEBUG_REPORTS=DEBUG_REPORT_NOTIFICATION_BIT"});
    ASSERT_TRUE(layered.ok()) << layered.output;
    EXPECT_THAT(layered.output, HasSubstr("layer listed: Tavrune Profiles layer"));
    EXPECT_THAT(layered.output,
                HasSubstr("VK_LAYER_TAVRUNE_profiles NOTIFICATION: VK_LAYER_TAVRUNE_profiles settings: "
                          "simulate capabilities: SIMULATE_API_VERSION_BIT, SIMULATE_FEATURES_BIT, "
                          "SIMULATE_PROPERTIES_BIT; debug reports: DEBUG_REPORT_NOTIFICATION_BIT"));
    // Without a profile, every value the application reads is the device's,
    // and its chain is left as it built it.
    auto device_lines = [](const std::string& out) {
        std::string kept;
        for (const auto& line : base::split(out, '\n'))
            if (line.find("layer listed") == std::string::npos &&
                line.find("VK_LAYER_TAVRUNE") == std::string::npos)
                kept += line + "\n";
        return kept;
    };
    EXPECT_EQ(device_lines(layered.output), device_lines(plain.output));
    EXPECT_THAT(plain.output, HasSubstr("chain kept: 1"));
}

// Installed, the manifest sits under share/vulkan/explicit_layer.d/ and its
// library path leads to the library under lib/: the loader loads it from there.
TEST(LayerOnLavapipe, TheInstalledManifestFindsItsLibrary) {
    LavapipeRun run;
    fs::path prefix = run.dir() / "prefix";
    ProcessResult install = testing::run_process(
        {CAPLUME_CMAKE_COMMAND, "--install", CAPLUME_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_TRUE(install.ok()) << install.output;
    fs::path manifests = prefix / "share/vulkan/explicit_layer.d";
    ASSERT_TRUE(fs::is_regular_file(manifests / "VkLayer_tavrune_profiles.json"));
    ASSERT_TRUE(fs::is_regular_file(prefix / "lib/libVkLayer_tavrune_profiles.so"));
    for (const char* header : {"profiles.h", "profiles_util.h", "profiles_json.h", "profiles_settings.h"})
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/caplume/layer" / header)) << header;
    ProcessResult b = build_vulkan(
        {.sources = {CAPLUME_TESTDATA_DIR "/layer/layer_probe.cpp"}, .output = run.dir() / "probe"});
    ASSERT_TRUE(b.ok()) << b.output;
    ProcessResult r =
        run.run({(run.dir() / "probe").string()},
                {"VK_LAYER_PATH=" + manifests.string(), "VK_INSTANCE_LAYERS=VK_LAYER_TAVRUNE_profiles"});
    ASSERT_TRUE(r.ok()) << r.output;
    EXPECT_THAT(r.output, HasSubstr("layer listed: Tavrune Profiles layer"));
    EXPECT_THAT(r.output, HasSubstr("done"));
}

TEST(LayerOnLavapipe, GeneratedSourceCompilesWithClang) {
    LavapipeRun run;
    // The build compiled it with g++ and the beta extensions; clang++ without them.
    ProcessResult r =
        build_vulkan({.sources = {kGenerated},
                      .output = run.dir() / "unused.o",
                      .compiler = "clang++",
                      .flags = {"-std=c++17", "-Wall", "-Wextra", "-Werror", "-Wno-unused-parameter",
                                "-fsyntax-only", "-Wno-unused-command-line-argument"},
                      .include_dirs = layer_includes(),
                      .layer = true});
    EXPECT_TRUE(r.ok()) << r.output.substr(0, 20000);
}

// The readers on hostile JSON: no sanitizer report, one warning per case,
// none for the well-formed ones.
TEST(LayerReaders, HostileJsonUnderSanitizers) {
    LavapipeRun run;
    std::vector<std::string> argv = {"g++",
                                     "-std=c++17",
                                     "-O0",
                                     "-g",
                                     "-fsanitize=address,undefined",
                                     "-fno-sanitize-recover=undefined",
                                     "-fno-omit-frame-pointer",
                                     "-Wall",
                                     "-Werror",
                                     "-Wno-unused-function",
                                     "-I",
                                     CAPLUME_VULKAN_INCLUDE};
    for (const auto& dir : layer_includes()) argv.insert(argv.end(), {"-I", dir.string()});
    argv.insert(argv.end(), {CAPLUME_TESTDATA_DIR "/layer/reader_harness.cpp",
                             CAPLUME_LAYER_RUNTIME_DIR "/strto_compat.cpp", CAPLUME_LAYER_SETTINGS_LIBRARY,
                             "-ljsoncpp", "-o", (run.dir() / "harness").string()});
    ProcessResult b = testing::run_process(argv, {}, std::chrono::seconds(900));
    ASSERT_TRUE(b.ok()) << b.output.substr(0, 20000);
    ProcessResult r =
        testing::run_process({(run.dir() / "harness").string()},
                             {"ASAN_OPTIONS=detect_leaks=1", "UBSAN_OPTIONS=print_stacktrace=1"});
    ASSERT_TRUE(r.ok()) << r.output;
    EXPECT_THAT(r.output, Not(HasSubstr("CHECK FAILED")));
    EXPECT_THAT(r.output, Not(HasSubstr("runtime error")));
    EXPECT_THAT(r.output, HasSubstr("=== done"));
    std::string name;
    int warnings = 0;
    auto finish = [&] {
        if (name.empty()) return;
        int expected = name.rfind("fine:", 0) == 0 ? 0 : 1;
        EXPECT_EQ(warnings, expected) << "case '" << name << "'\n" << r.output;
    };
    for (const auto& line : base::split(r.output, '\n')) {
        if (line.rfind("=== ", 0) == 0) {
            finish();
            name = line.substr(4);
            warnings = 0;
            if (name == "done") name.clear();
        } else if (line.find("VK_LAYER_TAVRUNE_profiles WARNING:") != std::string::npos) {
            ++warnings;
        }
    }
}

}  // namespace
}  // namespace caplume::gen
