// The Vulkan path the generator tests rely on: code built against the
// third_party/ headers runs on lavapipe through the system loader, sees a
// Vulkan 1.4 device, and a layer of ours loads from a temporary manifest and
// intercepts vkGetPhysicalDeviceProperties.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "gen/lavapipe.h"

namespace caplume::gen::testing {
namespace {

const std::filesystem::path kFixtures = CAPLUME_TESTDATA_DIR "/vulkan";

ProcessResult build_program(const LavapipeRun& run, const std::string& compiler) {
    return build_vulkan({.sources = {kFixtures / "device_check.cpp"},
                         .output = run.dir() / ("device_check_" + compiler),
                         .compiler = compiler});
}

TEST(Lavapipe, ProgramsBuiltWithEitherCompilerSeeAVulkan14Device) {
    LavapipeRun run;
    for (const std::string compiler : {"g++", "clang++"}) {
        SCOPED_TRACE(compiler);
        ProcessResult built = build_program(run, compiler);
        ASSERT_TRUE(built.ok()) << built.output;
        ProcessResult r = run.run({(run.dir() / ("device_check_" + compiler)).string(), "--device"});
        EXPECT_TRUE(r.ok()) << r.output;
        EXPECT_NE(r.output.find("llvmpipe"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("Vulkan 1.4."), std::string::npos) << r.output;
    }
}

TEST(Lavapipe, ALayerOfOursLoadsFromItsManifestAndInterceptsTheCall) {
    LavapipeRun run;
    ProcessResult program = build_program(run, "g++");
    ASSERT_TRUE(program.ok()) << program.output;
    ProcessResult layer = build_vulkan(
        {.sources = {kFixtures / "smoke_layer.cpp"}, .output = run.dir() / "smoke_layer.so", .layer = true});
    ASSERT_TRUE(layer.ok()) << layer.output;
    std::string exe = (run.dir() / "device_check_g++").string();

    // Without the layer the same check fails: it tells the two apart.
    ProcessResult without = run.run({exe, "--layer"});
    EXPECT_EQ(without.status, 1) << without.output;
    EXPECT_NE(without.output.find("does not list VK_LAYER_CAPLUME_smoke"), std::string::npos)
        << without.output;

    run.add_layer("VK_LAYER_CAPLUME_smoke", run.dir() / "smoke_layer.so");
    ProcessResult with = run.run({exe, "--layer"});
    EXPECT_TRUE(with.ok()) << with.output;
    EXPECT_NE(with.output.find("'caplume smoke layer: llvmpipe"), std::string::npos) << with.output;
}

TEST(Lavapipe, BuildErrorsComeBackWithTheCompilerMessages) {
    LavapipeRun run;
    std::ofstream(run.dir() / "broken.cpp")
        << "#include <vulkan/vulkan.h>\nint main() { return vkNoSuchCall(); }\n";
    std::ofstream(run.dir() / "warns.cpp") << "int main() { int unused; return 0; }\n";
    struct Case {
        const char* source;
        const char* message;
    };
    for (const Case& c : {Case{"broken.cpp", "vkNoSuchCall"}, Case{"warns.cpp", "unused"}}) {
        SCOPED_TRACE(c.source);
        ProcessResult r = build_vulkan({.sources = {run.dir() / c.source}, .output = run.dir() / "out"});
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(run.dir() / "out"));
    }
    ProcessResult missing = build_vulkan({.sources = {run.dir() / "x.cpp"},
                                          .output = run.dir() / "out",
                                          .compiler = "no-such-compiler-caplume"});
    EXPECT_EQ(missing.status, 127) << missing.output;
}

// Paths go to the compiler and the program as they are, never through a
// shell; the program's own exit status comes back.
TEST(Lavapipe, OddPathsAreHandedOverAsTheyAre) {
    LavapipeRun run;
    std::filesystem::path odd = run.dir() / "a b\"c\n'd $(x)";
    std::filesystem::create_directories(odd);
    std::ofstream(odd / "p q.cpp") << "#include <vulkan/vulkan.h>\n"
                                      "int main(int argc, char**) { return argc == 2 ? 3 : 4; }\n";
    ProcessResult built = build_vulkan({.sources = {odd / "p q.cpp"}, .output = odd / "p q"});
    ASSERT_TRUE(built.ok()) << built.output;
    ProcessResult r = run.run({(odd / "p q").string(), "one; exit 9"});
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_FALSE(r.ok());
}

// The machine's Vulkan settings never reach the program: only lavapipe, a
// fresh runtime folder, and the layers of this run.
TEST(Lavapipe, RunsSeeOnlyTheirOwnVulkanEnvironment) {
    ::setenv("VK_LAYER_PATH", "/caplume/elsewhere", 1);
    ::setenv("VK_LOADER_DEBUG", "all", 1);
    ::setenv("CAPLUME_KEPT", "yes", 1);
    LavapipeRun run;
    ProcessResult r = run.run({"env"}, {"VK_EXTRA=1"});
    ::unsetenv("VK_LAYER_PATH");
    ::unsetenv("VK_LOADER_DEBUG");
    ::unsetenv("CAPLUME_KEPT");
    ASSERT_TRUE(r.ok()) << r.output;
    for (const std::string& line :
         {std::string("VK_DRIVER_FILES=") + kLavapipeIcd, std::string("VK_ICD_FILENAMES=") + kLavapipeIcd,
          "XDG_RUNTIME_DIR=" + (run.dir() / "runtime").string(), std::string("CAPLUME_KEPT=yes"),
          std::string("VK_EXTRA=1")})
        EXPECT_NE(r.output.find(line + "\n"), std::string::npos) << line << "\n" << r.output;
    for (const char* gone : {"VK_LAYER_PATH=", "VK_LOADER_DEBUG=", "VK_INSTANCE_LAYERS="})
        EXPECT_EQ(r.output.find(gone), std::string::npos) << gone << "\n" << r.output;
    EXPECT_THROW(run.add_layer("VK_LAYER_\"x", "/bin/true"), std::invalid_argument);
    EXPECT_THROW(run.add_layer("", "/bin/true"), std::invalid_argument);
}

// A program that hangs (a layer deadlocked in vkCreateInstance, say) is
// killed with its children, and the run says so.
TEST(Lavapipe, AHangingProgramIsKilledAfterItsTimeOut) {
    auto start = std::chrono::steady_clock::now();
    ProcessResult r = run_process({"sh", "-c", "sleep 30 & sleep 30"}, {}, std::chrono::seconds(1));
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.ok());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_THROW(run_process({"env"}, {"NO_EQUALS_SIGN"}), std::invalid_argument);
}

}  // namespace
}  // namespace caplume::gen::testing
