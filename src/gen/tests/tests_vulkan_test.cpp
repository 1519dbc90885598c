// The generated layer tests, built with GoogleTest and our test helper and run
// on lavapipe through the built profiles layer: they pass, and a profile
// changed after generation makes the matching test fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/file_io.h"
#include "base/json_writer.h"
#include "gen/lavapipe.h"
#include "gen/tests/tests_generator.h"
#include "registry/registry_document.h"

namespace caplume::gen {
namespace {

namespace fs = std::filesystem;
using base::Json;
using testing::LavapipeRun;
using testing::ProcessResult;

// Groups of generated tests that cannot pass on lavapipe through the layer,
// each with its reason; they are left out by name, never silently.
struct KnownFailure {
    const char* pattern;  // a --gtest_filter pattern
    const char* reason;
};
const std::vector<KnownFailure> kKnownFailures = {
    {"TestsCapabilitiesGenerated.TestDriverPropertiesKHR",
     "the layer leaves VkConformanceVersion members to the driver (conformanceVersion is the driver's own "
     "claim), while the test profile sets them"},
    {"TestsCapabilitiesGenerated.Test_FORMAT_UNDEFINED",
     "the layer refuses VK_FORMAT_UNDEFINED as a format name (no device supports it), while the test profile "
     "sets flags for every VkFormat value"},
};

// In a GoogleTest filter the patterns after the first minus sign are excluded and colons separate
// them, so two entries give "*-A:B". An empty table leaves "*", which runs every test.
std::string negative_filter() {
    std::string filter = "*";
    for (size_t i = 0; i < kKnownFailures.size(); ++i)
        filter += std::string(i == 0 ? "-" : ":") + kKnownFailures[i].pattern;
    return filter;
}

class GeneratedLayerTests : public ::testing::Test {
  protected:
    // Runs once before the first test, because generating and building are too slow to repeat. The
    // build result is only stored here; each test asserts it before running the program.
    static void SetUpTestSuite() {
        run_ = std::make_unique<LavapipeRun>();
        VulkanRegistry reg(registry::resolve_registry_path(std::nullopt));
        ProfileGenerator generator(reg);
        // The JSON file and the C++ source must come from the same generator, or the numbers
        // compiled into the tests would not be those in the profile.
        profile_ = Json::parse(generator.generate_profile());
        write_profile(profile_);
        base::write_file_atomic(run_->dir() / "tests.cpp", generator.generate_tests());
        // With -Werror a mere warning in the generated source fails the build. Joining the
        // directory with an empty path adds the trailing separator, so a file name can be appended
        // directly to the macro.
        build_ = std::make_unique<ProcessResult>(testing::build_vulkan(
            {.sources = {run_->dir() / "tests.cpp", CAPLUME_GTEST_MAIN_LIBRARY, CAPLUME_GTEST_LIBRARY},
             .output = run_->dir() / "tests",
             .flags = {"-std=c++17", "-Wall", "-Werror", "-pthread",
                       "-DJSON_TEST_FILES_PATH=\"" + (run_->dir() / "").string() + "\""},
             .include_dirs = {CAPLUME_TESTS_RUNTIME_DIR, CAPLUME_LAYER_RUNTIME_DIR, CAPLUME_UTILITY_INCLUDE}},
            std::chrono::seconds(1200)));
    }
    static void TearDownTestSuite() {
        build_.reset();
        run_.reset();
    }

    // The built program reads this file when it runs, so rewriting it changes the outcome without
    // a new build.
    static void write_profile(const Json& profile) {
        base::write_file_atomic(run_->dir() / "VP_OSTREL_test_api_generated.json", base::write_json(profile));
    }

    static ProcessResult run_tests(const std::string& filter) {
        // VK_LAYER_PATH tells the Vulkan loader where to look for the layer.
        return run_->run({(run_->dir() / "tests").string(), "--gtest_filter=" + filter},
                         {"VK_LAYER_PATH=" CAPLUME_LAYER_DIR}, std::chrono::seconds(600));
    }

    static std::unique_ptr<LavapipeRun> run_;
    static std::unique_ptr<ProcessResult> build_;
    static Json profile_;
};
std::unique_ptr<LavapipeRun> GeneratedLayerTests::run_;
std::unique_ptr<ProcessResult> GeneratedLayerTests::build_;
Json GeneratedLayerTests::profile_;

// What GoogleTest printed for each test that failed, from its RUN line to
// its FAILED line (the whole output of 700 tests hides them).
std::string failed_tests_output(const std::string& output) {
    std::string failed;
    size_t run = 0;
    while ((run = output.find("[ RUN      ] ", run)) != std::string::npos) {
        size_t next = output.find("[ RUN      ] ", run + 1);
        size_t fail = output.find("[  FAILED  ] ", run);
        // A FAILED line beyond the next RUN line belongs to a later test: for RUN a, OK a, RUN b,
        // FAILED b, the search from a finds the line of b and a is left out.
        if (fail != std::string::npos && (next == std::string::npos || fail < next)) {
            size_t end = output.find('\n', fail);
            failed += output.substr(run, (end == std::string::npos ? output.size() : end + 1) - run);
        }
        if (next == std::string::npos) break;
        run = next;
    }
    return failed.substr(0, 40000);
}

TEST_F(GeneratedLayerTests, PassOnLavapipeThroughTheLayer) {
    ASSERT_TRUE(build_->ok()) << build_->output.substr(0, 20000);
    ProcessResult r = run_tests(negative_filter());
    // The end of the output holds GoogleTest's summary. The size is compared first because the
    // subtraction is unsigned and would wrap on output shorter than 4000 characters.
    EXPECT_TRUE(r.ok()) << failed_tests_output(r.output)
                        << r.output.substr(r.output.size() > 4000 ? r.output.size() - 4000 : 0);
    // GoogleTest prints this line in its closing summary, so finding it shows that the program got
    // that far.
    EXPECT_NE(r.output.find("[  PASSED  ]"), std::string::npos) << r.output.substr(0, 2000);
}

TEST_F(GeneratedLayerTests, AProfileChangedAfterGenerationFailsItsTest) {
    ASSERT_TRUE(build_->ok()) << build_->output.substr(0, 20000);
    // A copy is changed, so that profile_ can restore the file afterwards.
    Json changed = profile_;
    Json& banks =
        changed["capabilities"]["baseline"]["properties"]["VkPhysicalDevicePushConstantBankPropertiesNV"];
    ASSERT_TRUE(banks.contains("maxComputePushConstantBanks"));
    // The old number is compiled into the test, so a different one in the file must make the
    // comparison fail.
    banks["maxComputePushConstantBanks"] = banks["maxComputePushConstantBanks"].get<int64_t>() + 100;
    write_profile(changed);
    ProcessResult broken = run_tests("TestsCapabilitiesGenerated.TestPushConstantBankPropertiesNV");
    // Restored right after the run, since the file is shared with the other test and with the
    // second run below. The ASSERTs above come before the first write, so leaving early cannot
    // leave a changed file behind.
    write_profile(profile_);
    EXPECT_FALSE(broken.ok()) << broken.output;
    // The member's name in the output ties the failure to this comparison and not to, say, a
    // failed start.
    EXPECT_NE(broken.output.find("maxComputePushConstantBanks"), std::string::npos) << broken.output;
    // The same test passes on the profile as generated.
    ProcessResult fine = run_tests("TestsCapabilitiesGenerated.TestPushConstantBankPropertiesNV");
    EXPECT_TRUE(fine.ok()) << fine.output;
}

}  // namespace
}  // namespace caplume::gen
