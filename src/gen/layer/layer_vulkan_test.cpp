// The generated layer source compiled and run for real: the layer the build
// made (build/layer/) loads through its manifest on lavapipe, the source
// compiles with clang++ too, and the generated readers survive hostile JSON
// under AddressSanitizer and UndefinedBehaviorSanitizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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

// Both paths are built during static initialization. kGenerated reads kLayerDir, so it has to stay
// below it: objects of one source file are initialized in the order they are declared.
const fs::path kLayerDir = CAPLUME_LAYER_DIR;
const fs::path kGenerated = kLayerDir / "profiles_generated.cpp";

// The tests that put together a g++ command themselves turn each entry into an -I pair, and the
// clang++ test hands the list to build_vulkan as include_dirs. In the g++ commands the order here
// is also the order in which the compiler searches.
std::vector<fs::path> layer_includes() {
    return {CAPLUME_UTILITY_INCLUDE, CAPLUME_LAYER_RUNTIME_DIR, "/usr/include/jsoncpp", kLayerDir};
}

// One probe is built and then run twice, first without the layer and then with it. The first run
// is the reference: it shows what lavapipe alone answers, and the second run must repeat it once
// the layer's own lines are taken out.
TEST(LayerOnLavapipe, TheLoaderLoadsTheBuiltLayer) {
    ASSERT_TRUE(fs::exists(kLayerDir / "libVkLayer_tavrune_profiles.so"));
    ASSERT_TRUE(fs::exists(kLayerDir / "VkLayer_tavrune_profiles.json"));
    LavapipeRun run;
    ProcessResult b = build_vulkan(
        {.sources = {CAPLUME_TESTDATA_DIR "/layer/layer_probe.cpp"}, .output = run.dir() / "probe"});
    // A failed build ends the test here with the compiler's messages. Going on would only report
    // that the probe cannot be started.
    ASSERT_TRUE(b.ok()) << b.output;
    ProcessResult plain = run.run({(run.dir() / "probe").string()});
    ASSERT_TRUE(plain.ok()) << plain.output;
    // This makes the later check for "layer listed" mean something: the line must be absent as
    // long as the layer is not requested.
    EXPECT_THAT(plain.output, Not(HasSubstr("layer listed")));
    // The layer from its own manifest, its settings from the environment.
    ProcessResult layered =
        run.run({(run.dir() / "probe").string()},
                {"VK_LAYER_PATH=" + kLayerDir.string(), "VK_INSTANCE_LAYERS=VK_LAYER_TAVRUNE_profiles",
                 "VK_TAVRUNE_PROFILES_DEBUG_REPORTS=DEBUG_REPORT_NOTIFICATION_BIT"});
    ASSERT_TRUE(layered.ok()) << layered.output;
    EXPECT_THAT(layered.output, HasSubstr("layer listed: Tavrune Profiles layer"));
    // The run sets the debug reports but not the simulated capabilities, so this line also fixes
    // their default: API version, features and properties. Extensions, formats, queue families and
    // video are not in it, which is why tests of those name the capabilities themselves.
    EXPECT_THAT(layered.output,
                HasSubstr("VK_LAYER_TAVRUNE_profiles NOTIFICATION: VK_LAYER_TAVRUNE_profiles settings: "
                          "simulate capabilities: SIMULATE_API_VERSION_BIT, SIMULATE_FEATURES_BIT, "
                          "SIMULATE_PROPERTIES_BIT; debug reports: DEBUG_REPORT_NOTIFICATION_BIT"));
    // Without a profile, every value the application reads is the device's,
    // and its chain is left as it built it.
    auto device_lines = [](const std::string& out) {
        // Drops the two kinds of line that the layer adds, the probe's "layer listed" line and the
        // layer's own log lines, and keeps the rest in order. Both outputs go through the same
        // filter, so the comparison below sees only what the probe printed about the device.
        std::string kept;
        for (const auto& line : base::split(out, '\n'))
            if (line.find("layer listed") == std::string::npos &&
                line.find("VK_LAYER_TAVRUNE") == std::string::npos)
                kept += line + "\n";
        return kept;
    };
    EXPECT_EQ(device_lines(layered.output), device_lines(plain.output));
    // Equal outputs alone would also hold if both runs printed "chain kept: 0", so the value
    // itself is checked once. The comparison above carries it over to the run with the layer.
    EXPECT_THAT(plain.output, HasSubstr("chain kept: 1"));
}

// Installed, the manifest sits under share/vulkan/explicit_layer.d/ and its
// library path leads to the library under lib/: the loader loads it from there.
TEST(LayerOnLavapipe, TheInstalledManifestFindsItsLibrary) {
    LavapipeRun run;
    fs::path prefix = run.dir() / "prefix";
    // Runs the install step of the finished build tree into a prefix inside the run's own
    // directory, so nothing outside it is written. It only copies what has been built, so the
    // layer must already exist in CAPLUME_BUILD_DIR.
    ProcessResult install = testing::run_process(
        {CAPLUME_CMAKE_COMMAND, "--install", CAPLUME_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_TRUE(install.ok()) << install.output;
    fs::path manifests = prefix / "share/vulkan/explicit_layer.d";
    ASSERT_TRUE(fs::is_regular_file(manifests / "VkLayer_tavrune_profiles.json"));
    ASSERT_TRUE(fs::is_regular_file(prefix / "lib/libVkLayer_tavrune_profiles.so"));
    // EXPECT instead of ASSERT, so one run names each header that is not installed and not just
    // the first.
    for (const char* header : {"profiles.h", "profiles_util.h", "profiles_json.h", "profiles_settings.h"})
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/caplume/layer" / header)) << header;
    ProcessResult b = build_vulkan(
        {.sources = {CAPLUME_TESTDATA_DIR "/layer/layer_probe.cpp"}, .output = run.dir() / "probe"});
    ASSERT_TRUE(b.ok()) << b.output;
    // The layer path is the installed manifest directory, not kLayerDir. The loader resolves a
    // relative library path against the place of the manifest, so this run depends on the
    // installed layout and not on the one in the build directory.
    ProcessResult r =
        run.run({(run.dir() / "probe").string()},
                {"VK_LAYER_PATH=" + manifests.string(), "VK_INSTANCE_LAYERS=VK_LAYER_TAVRUNE_profiles"});
    ASSERT_TRUE(r.ok()) << r.output;
    EXPECT_THAT(r.output, HasSubstr("layer listed: Tavrune Profiles layer"));
    EXPECT_THAT(r.output, HasSubstr("done"));
}

// Checks that the generated source is accepted by a second compiler with warnings as errors. No
// code is produced: -fsyntax-only stops after the semantic checks, so the output name is never
// filled with an object file. Arguments that only matter to later stages would then be reported by
// clang++ as unused, and -Werror would turn that into a failure, hence the last flag.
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
    // Only the first 20000 characters go into the message, because errors in a large generated
    // file can run very long. Shorter output is printed whole.
    EXPECT_TRUE(r.ok()) << r.output.substr(0, 20000);
}

// The readers on hostile JSON: no sanitizer report, one warning per case,
// none for the well-formed ones.
TEST(LayerReaders, HostileJsonUnderSanitizers) {
    LavapipeRun run;
    // -fno-sanitize-recover=undefined makes the harness stop with a failing exit code at the first
    // undefined behaviour; by default the sanitizer would print a report and go on.
    // -Wno-unused-function is needed because -Wall and -Werror would otherwise reject static
    // functions that the harness does not call.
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
    // The flag and the directory are two separate arguments, so a directory name with spaces in it
    // needs no quoting.
    for (const auto& dir : layer_includes()) argv.insert(argv.end(), {"-I", dir.string()});
    // The order matters to the linker, which resolves symbols from left to right: the sources come
    // first, then the settings library, then jsoncpp. A static library named ahead of the code
    // that uses it could leave symbols undefined.
    argv.insert(argv.end(), {CAPLUME_TESTDATA_DIR "/layer/reader_harness.cpp",
                             CAPLUME_LAYER_RUNTIME_DIR "/strto_compat.cpp", CAPLUME_LAYER_SETTINGS_LIBRARY,
                             "-ljsoncpp", "-o", (run.dir() / "harness").string()});
    // Building with both sanitizers is slow, so the compiler gets up to 900 seconds. The harness
    // itself runs below with the default limit.
    ProcessResult b = testing::run_process(argv, {}, std::chrono::seconds(900));
    ASSERT_TRUE(b.ok()) << b.output.substr(0, 20000);
    ProcessResult r =
        testing::run_process({(run.dir() / "harness").string()},
                             {"ASAN_OPTIONS=detect_leaks=1", "UBSAN_OPTIONS=print_stacktrace=1"});
    ASSERT_TRUE(r.ok()) << r.output;
    // The harness reports its own failed checks and the sanitizer its findings as text, so the
    // output is searched in addition to the exit code tested above.
    EXPECT_THAT(r.output, Not(HasSubstr("CHECK FAILED")));
    EXPECT_THAT(r.output, Not(HasSubstr("runtime error")));
    // The loop below closes a case when it meets the next "=== " line, so the last case is only
    // checked if this end marker is there.
    EXPECT_THAT(r.output, HasSubstr("=== done"));
    std::string name;
    int warnings = 0;
    // Judges the case that has just ended. The name is empty before the first header and after
    // "done", and then there is nothing to judge. A case whose name starts with "fine:" must have
    // given no warning, any other exactly one, so two warnings for one bad value fail just as none
    // does.
    auto finish = [&] {
        if (name.empty()) return;
        int expected = name.rfind("fine:", 0) == 0 ? 0 : 1;
        EXPECT_EQ(warnings, expected) << "case '" << name << "'\n" << r.output;
    };
    // Each header closes the case before it and opens a new one with the count at 0. With "===
    // fine: a", "=== b", one warning line and "=== done", the header of b checks 0 against 0, and
    // "done" checks 1 against 1 and then clears the name so that it is not taken for a case.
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

// The profile loader against a fake device of ours (no driver), built with
// AddressSanitizer and UndefinedBehaviorSanitizer: queue family placement
// with gaps and on many families, required profiles forming a diamond with a
// cycle (each applied once, required ones first), and video (lavapipe has
// none) over a fake video driver: the harness checks the answers of the two
// video queries, this test the messages.
TEST(LayerLoader, QueueFamiliesAndRequiredProfilesOnAFakeDevice) {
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
    // The same link order as for the reader harness: sources, settings library, then jsoncpp. Only
    // the harness source differs.
    argv.insert(argv.end(), {CAPLUME_TESTDATA_DIR "/layer/loader_harness.cpp",
                             CAPLUME_LAYER_RUNTIME_DIR "/strto_compat.cpp", CAPLUME_LAYER_SETTINGS_LIBRARY,
                             "-ljsoncpp", "-o", (run.dir() / "harness").string()});
    ProcessResult b = testing::run_process(argv, {}, std::chrono::seconds(900));
    ASSERT_TRUE(b.ok()) << b.output.substr(0, 20000);
    // The harness gets the run's directory as its argument and at most 60 seconds, so a loader
    // that went round the cycle of required profiles for ever would fail the test and not hang it.
    ProcessResult r = testing::run_process(
        {(run.dir() / "harness").string(), run.dir().string()},
        {"ASAN_OPTIONS=detect_leaks=1", "UBSAN_OPTIONS=print_stacktrace=1"}, std::chrono::seconds(60));
    ASSERT_TRUE(r.ok()) << r.output;
    EXPECT_THAT(r.output, Not(HasSubstr("CHECK FAILED")));
    EXPECT_THAT(r.output, Not(HasSubstr("runtime error")));
    EXPECT_THAT(r.output, HasSubstr("=== done"));
    // The log of each case: only families that cannot all be given at once say so.
    std::map<std::string, std::string> logs;
    // Splits the output into one log per case, keyed by the text after "=== ". Lines ahead of the
    // first header land under the empty name. The lookups below use the full header text, so a
    // case renamed in the harness has to be renamed here as well.
    std::string name;
    for (const auto& line : base::split(r.output, '\n')) {
        if (line.rfind("=== ", 0) == 0)
            name = line.substr(4);
        else
            logs[name] += line + "\n";
    }
    const std::string together =
        "WARNING: Device supports all individual profile queue families, but not all of them simultaneously.";
    // Three outcomes are told apart here: families that fit together give no warning, families
    // that fit one by one but not together give the "not all of them simultaneously" line, and
    // having more profile families than device families gives no warning in itself.
    EXPECT_THAT(logs["three profile families on four device families"], Not(HasSubstr("WARNING")));
    EXPECT_THAT(logs["a gap filled from the device family"], Not(HasSubstr("WARNING")));
    EXPECT_THAT(logs["each supported, not all at once"], HasSubstr(together));
    EXPECT_THAT(logs["more profile families than device families"], Not(HasSubstr("WARNING")));
    EXPECT_THAT(logs["sixteen device families, one that none gives"], HasSubstr(together));
    // Required profiles, each once, required ones first.
    std::string applied;
    // Collects the profile names in the order in which the log applies them. From "- Overriding
    // device capabilities with the 'VP_TAVRUNE_d' ..." it takes the text between the opening quote
    // and the next one, and adds a space. A name is added for each such line, so a profile applied
    // twice would show up twice.
    for (const auto& line : base::split(logs["required profiles: a diamond with a cycle"], '\n')) {
        const size_t at = line.find("- Overriding device capabilities with the '");
        if (at == std::string::npos) continue;
        const size_t start = at + std::string("- Overriding device capabilities with the '").size();
        applied += line.substr(start, line.find('\'', start) - start) + " ";
    }
    // One comparison covers order and count: d comes before b and c, which come before a, and none
    // is repeated in spite of the cycle.
    EXPECT_EQ(applied, "VP_TAVRUNE_d VP_TAVRUNE_b VP_TAVRUNE_c VP_TAVRUNE_a ");
    // Video capabilities: a conflict is one error line naming the member; a
    // device below a requirement is one warning line per member.
    EXPECT_EQ(logs["video capabilities: a conflict"],
              "VK_LAYER_TAVRUNE_profiles ERROR: Conflicting video capability defined in the profile for "
              "VkVideoCapabilitiesKHR::VkExtensionProperties::specVersion\n");
    // The whole section is compared, not searched for a part, so an extra line, a missing line or
    // another order fails too.
    EXPECT_EQ(logs["video capabilities: over the device"],
              "VK_LAYER_TAVRUNE_profiles WARNING: Simulating video capability "
              "VkVideoCapabilitiesKHR::maxDpbSlots that "
              "is not supported by the device for video profile 'H.264 short profile'\n"
              "VK_LAYER_TAVRUNE_profiles WARNING: Simulating video capability "
              "VkVideoCapabilitiesKHR::VkExtensionProperties::extensionName that is not supported by the "
              "device for "
              "video profile 'H.264 short profile'\n");
    // Video over the fake video driver: what the device has gives no message;
    // a profile or format simulated without the device says so once each; an
    // entry that cannot be read is one line.
    auto problems = [&](const std::string& section) {
        // Keeps the warnings and errors of a section and cuts each at its first space, which
        // removes the layer's name: "VK_LAYER_TAVRUNE_profiles ERROR: x" becomes "ERROR: x".
        // Notifications and other lines are left out, so an empty result means that the section
        // had no complaint.
        std::string out;
        for (const auto& line : base::split(logs[section], '\n'))
            if (line.find(" WARNING: ") != std::string::npos || line.find(" ERROR: ") != std::string::npos)
                out += line.substr(line.find(' ') + 1) + "\n";
        return out;
    };
    EXPECT_EQ(problems("video: the device's own profiles"), "");
    EXPECT_EQ(problems("video: an entry over the device's profile"), "");
    const std::string main_profile = "'H.264 Decode (4:2:0 8-bit) Main progressive'";
    const std::string simulated_format =
        "WARNING: Simulating video format VK_FORMAT_G8_B8R8_2PLANE_420_UNORM for video profile " +
        main_profile + " that is not supported by the device\n";
    // The profile line comes first and then the format line twice, since the comparison is exact
    // in number and order.
    EXPECT_EQ(problems("video: a complete entry the device lacks"),
              "WARNING: Simulating video profile " + main_profile + " that is not supported by the device\n" +
                  simulated_format + simulated_format);
    EXPECT_EQ(problems("video: videoProfiles an object"),
              "WARNING: 'video::videoProfiles' must be a list of video profiles in the profile, the value is "
              "ignored.\n");
    EXPECT_EQ(problems("video: an entry's profile a list"),
              "ERROR: Invalid video profile info defined in the profile\n");
    EXPECT_EQ(problems("video: capabilities of the wrong type"),
              "ERROR: Invalid video profile capabilities defined in the profile\n");
    EXPECT_EQ(problems("video: formats an object"),
              "ERROR: Invalid video profile format defined in the profile\n");
    EXPECT_EQ(problems("video: a format of the wrong type"),
              "ERROR: Invalid video profile format defined in the profile\n");
}

// ---------------------------------------------------------------------------
// The layer simulating a device from a profile file: a probe prints what the
// application sees (testdata/layer/simulation_probe.cpp), run on lavapipe
// without the layer, with it and no profile, and with profiles.

const char kSchema[] = "https://schema.tavrune.org/vulkan/profiles-0.8.2-303.json#";
// Names each capability the tests simulate, including the ones the layer leaves out by default:
// extensions, formats, queue family properties and the two video kinds. A profile with such
// sections has to be run with this setting or one like it.
const char kAllSimulated[] =
    "VK_TAVRUNE_PROFILES_SIMULATE_CAPABILITIES=SIMULATE_API_VERSION_BIT,SIMULATE_FEATURES_BIT,"
    "SIMULATE_PROPERTIES_BIT,SIMULATE_EXTENSIONS_BIT,SIMULATE_FORMATS_BIT,SIMULATE_QUEUE_FAMILY_PROPERTIES_"
    "BIT,SIMULATE_VIDEO_CAPABILITIES_BIT,SIMULATE_VIDEO_FORMATS_BIT";
// With this setting a problem shows in a result code as well as in the log: the call that meets it
// returns -3. Tests that expect no problem also set it, so that a result of 0 proves more.
const char kFailOnError[] = "VK_TAVRUNE_PROFILES_DEBUG_FAIL_ON_ERROR=true";
// Adds notifications to warnings and errors. The tests that look for the warnings or errors alone
// do not need it, as those appear without this setting.
const char kAllReports[] =
    "VK_TAVRUNE_PROFILES_DEBUG_REPORTS=DEBUG_REPORT_NOTIFICATION_BIT,DEBUG_REPORT_WARNING_BIT,"
    "DEBUG_REPORT_ERROR_BIT";

// A profile file: `blocks` is the text of the capabilities object, `profiles`
// that of the profiles object.
std::string profile_file(const std::string& blocks, const std::string& profiles,
                         const std::string& schema = kSchema) {
    // The text is pasted in as it is, neither checked nor escaped. Callers supply the quotes and
    // commas between entries, and the malformed cases rely on broken or wrongly typed text
    // reaching the file unchanged.
    return "{\"$schema\": \"" + schema + "\", \"capabilities\": {" + blocks + "}, \"profiles\": {" +
           profiles + "}}";
}
// One profile using the blocks it names.
std::string profile_entry(const std::string& name, const std::string& blocks,
                          const std::string& required = "", const std::string& api_version = "1.2.100") {
    // `blocks` and `required` are the insides of JSON lists, so names in them carry their own
    // quotes: passing "\"base\"" gives "capabilities": ["base"]. With an empty `required` the
    // "profiles" key is left out altogether, not written as an empty list.
    return "\"" + name + "\": {\"version\": 1, \"api-version\": \"" + api_version +
           "\", \"label\": \"l\", \"description\": \"d\", \"capabilities\": [" + blocks + "]" +
           (required.empty() ? "" : ", \"profiles\": [" + required + "]") + "}";
}
// A file with one profile VP_TAVRUNE_test and one block `base`.
std::string one_block(const std::string& block, const std::string& api_version = "1.2.100") {
    return profile_file("\"base\": {" + block + "}",
                        profile_entry("VP_TAVRUNE_test", "\"base\"", "", api_version));
}

// The number of the layer's log lines of a level in a program's output.
int layer_lines(const std::string& output, const std::string& level) {
    // Counts lines, not messages: a message with line breaks counts once as long as the layer's
    // prefix stands only on its first line. The colon belongs to the search text, so the level
    // must match in full.
    int n = 0;
    for (const auto& line : base::split(output, '\n'))
        if (line.find("VK_LAYER_TAVRUNE_profiles " + level + ":") != std::string::npos) ++n;
    return n;
}

// Runs the simulation probe with different profiles and settings and compares what it prints with
// a reference run without the layer. The build and the reference run are done once for the suite
// and shared through the static members; a test adds only its own runs through simulate() and
// reads them with fact() and native(). The tests must not change the shared members, since later
// ones depend on them.
class LayerSimulation : public ::testing::Test {
  protected:
    // Failures are not reported here. The results are kept, and SetUp() checks them in front of
    // each test, so each one shows the reason. The reference run is only tried when the build
    // succeeded, so native_ stays null after a failed build.
    static void SetUpTestSuite() {
        run_ = std::make_unique<LavapipeRun>();
        probe_ = run_->dir() / "probe";
        build_ = std::make_unique<ProcessResult>(build_vulkan(
            {.sources = {CAPLUME_TESTDATA_DIR "/layer/simulation_probe.cpp"}, .output = probe_}));
        if (build_->ok()) native_ = std::make_unique<ProcessResult>(run_->run({probe_.string()}));
    }
    // The results go first and the run that produced them last. Resetting here also keeps the
    // objects from living on until static destruction at program exit.
    static void TearDownTestSuite() {
        native_.reset();
        build_.reset();
        run_.reset();
    }
    // The order of the checks matters. Once the build is known to be good, native_ has been set,
    // so the message of the second check can read it. A failed ASSERT in SetUp() makes GoogleTest
    // skip the test body.
    void SetUp() override {
        ASSERT_TRUE(build_->ok()) << build_->output;
        ASSERT_TRUE(native_ && native_->ok()) << native_->output;
        ASSERT_TRUE(fs::exists(kLayerDir / "libVkLayer_tavrune_profiles.so"));
    }

    // The probe with the layer; the profile (when given) is written to a file
    // named by the profile_file setting.
    ProcessResult simulate(const std::string& profile, std::vector<std::string> env = {},
                           const std::vector<std::string>& args = {}) {
        // An empty string means no profile at all, so the setting is not given. googletest makes a
        // new fixture object for each test, so files_ starts at 0 again and a later test
        // overwrites profile1.json of an earlier one, while the runs inside one test get separate
        // files. The temporary stream is closed at the end of its statement, so the file is
        // complete before the probe starts.
        if (!profile.empty()) {
            fs::path file = run_->dir() / ("profile" + std::to_string(++files_) + ".json");
            std::ofstream(file) << profile;
            env.push_back("VK_TAVRUNE_PROFILES_PROFILE_FILE=" + file.string());
        }
        // `env` is a copy, so these additions do not reach the caller's list. They are made for
        // each run, with or without a profile, so simulate("") still loads the layer.
        env.push_back("VK_LAYER_PATH=" + kLayerDir.string());
        env.push_back("VK_INSTANCE_LAYERS=VK_LAYER_TAVRUNE_profiles");
        std::vector<std::string> argv = {probe_.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_->run(argv, env);
    }

    // The value of the probe's line "<key>: <value>", or "(missing)".
    static std::string fact(const std::string& output, const std::string& key) {
        // The key must stand at the start of the line and be followed by ": ". So
        // "maxImageDimension2D" does not match the line "properties2 maxImageDimension2D: ...",
        // nor "extensions" the line "extensions with capacity 0: ...". If a key occurs more than
        // once, the first line counts.
        for (const auto& line : base::split(output, '\n'))
            if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
        return "(missing)";
    }
    static std::string native(const std::string& key) { return fact(native_->output, key); }

    static std::unique_ptr<LavapipeRun> run_;
    static std::unique_ptr<ProcessResult> build_;
    static std::unique_ptr<ProcessResult> native_;
    static fs::path probe_;
    int files_ = 0;
};
std::unique_ptr<LavapipeRun> LayerSimulation::run_;
std::unique_ptr<ProcessResult> LayerSimulation::build_;
std::unique_ptr<ProcessResult> LayerSimulation::native_;
fs::path LayerSimulation::probe_;

// Without a profile every value is the device's, down to every member of the
// Vulkan 1.1-1.4 structures, and the application's chains and pointers stay
// as it built them; only the tool list gains the layer.
TEST_F(LayerSimulation, WithoutAProfileTheLayerIsTransparent) {
    ProcessResult r = simulate("");
    ASSERT_TRUE(r.ok()) << r.output;
    // The reference run decides which keys are compared, so a fact added to the probe is covered
    // without a change here. The tools line is skipped because the layer adds itself to it. A line
    // without ": ", such as "done", becomes a key as a whole and reads "(missing)" on both sides,
    // so it passes.
    for (const auto& line : base::split(native_->output, '\n')) {
        if (line.empty() || line.rfind("tools: ", 0) == 0) continue;
        const std::string key = line.substr(0, line.find(": "));
        EXPECT_EQ(fact(r.output, key), native(key)) << key;
    }
    // Equality was checked above, so it is enough to look at the reference values: a 1 here means
    // a 1 with the layer too.
    EXPECT_EQ(native("application pointers kept"), "1");
    EXPECT_EQ(native("property chain kept"), "1");
    EXPECT_EQ(native("feature chain kept"), "1");
}

// Takes one limit below and above the device's value of 16384: 4096 is reported without a
// complaint, 32768 is reported with a warning, and the same 32768 with fail-on-error refuses the
// device.
TEST_F(LayerSimulation, PropertiesAreReportedAndCheckedAgainstTheDevice) {
    const std::string limit = native("maxImageDimension2D");
    // The numbers below are chosen around this limit: 4096 must be less, 32768 is twice as much,
    // and the warning text contains 16384. Another lavapipe limit would make them fail for a
    // reason that has nothing to do with the layer.
    ASSERT_EQ(limit, "16384") << "lavapipe's own limit changed: adjust the cases below";
    // A smaller limit is simply reported, by both queries; not-modifiable
    // members keep the device's values.
    ProcessResult smaller = simulate(
        one_block(
            "\"properties\": {\"VkPhysicalDeviceProperties\": {\"deviceID\": 1234, \"deviceName\": \"fake\", "
            "\"limits\": {\"maxImageDimension2D\": 4096}}}"),
        {kFailOnError});
    ASSERT_TRUE(smaller.ok()) << smaller.output;
    // Fail-on-error is set, so a result of 0 says that the smaller limit was not treated as a
    // problem, nor were the device name and ID that the profile tries to change.
    EXPECT_EQ(fact(smaller.output, "vkEnumeratePhysicalDevices"), "0") << smaller.output;
    EXPECT_EQ(fact(smaller.output, "maxImageDimension2D"), "4096");
    EXPECT_EQ(fact(smaller.output, "properties2 maxImageDimension2D"), "4096");
    EXPECT_EQ(fact(smaller.output, "deviceName"), native("deviceName"));
    EXPECT_EQ(fact(smaller.output, "deviceID"), native("deviceID"));
    EXPECT_EQ(layer_lines(smaller.output, "WARNING") + layer_lines(smaller.output, "ERROR"), 0)
        << smaller.output;

    // Twice the device's limit: reported as asked, with the warning; with
    // fail-on-error the device enumeration fails.
    const std::string twice = one_block(
        "\"properties\": {\"VkPhysicalDeviceProperties\": {\"limits\": {\"maxImageDimension2D\": 32768}}}");
    ProcessResult greater = simulate(twice);
    ASSERT_TRUE(greater.ok()) << greater.output;
    EXPECT_EQ(fact(greater.output, "maxImageDimension2D"), "32768");
    EXPECT_THAT(greater.output,
                HasSubstr("WARNING: 'maxImageDimension2D' profile value (32768) is greater than "
                          "device (" +
                          native("deviceName") + ") value (16384)\n"));
    EXPECT_EQ(fact(greater.output, "vkEnumeratePhysicalDevices"), "0");
    ProcessResult failing = simulate(twice, {kFailOnError});
    // The probe itself still ends normally when the enumeration fails; the Vulkan result is only
    // in the line it prints. So the exit code and the fact are checked separately.
    ASSERT_TRUE(failing.ok()) << failing.output;
    EXPECT_EQ(fact(failing.output, "vkEnumeratePhysicalDevices"), "-3");  // VK_ERROR_INITIALIZATION_FAILED
}

// The profile asks for one feature the device lacks and says nothing of one it has. The first
// shows whether features are simulated, the second what the layer does with features the profile
// leaves out.
TEST_F(LayerSimulation, FeaturesFollowTheSimulationAndDefaultValueSettings) {
    ASSERT_EQ(native("feature textureCompressionETC2"), "0 0");
    ASSERT_EQ(native("feature geometryShader"), "1 1");
    const std::string profile =
        one_block("\"features\": {\"VkPhysicalDeviceFeatures\": {\"textureCompressionETC2\": true}}");
    // One run of the same profile under other settings: `etc2` and `geometry` are the values the
    // probe must print, and `warned` says whether the log must mention the feature that the device
    // lacks.
    struct Case {
        const char* name;
        std::vector<std::string> env;
        const char* etc2;
        const char* geometry;
        bool warned;
    };
    // geometryShader is not in the profile, so it tells the defaults apart: it stays "1 1" with
    // the device's values and turns to "0 0" with false as default. The first and third cases
    // expect the same, which shows that the device's values are the default. In the second case
    // only properties are simulated, so even the requested feature stays off and nothing is warned
    // about.
    const Case cases[] = {
        {"features simulated (the default)", {}, "1 1", "1 1", true},
        {"features not simulated",
         {"VK_TAVRUNE_PROFILES_SIMULATE_CAPABILITIES=SIMULATE_PROPERTIES_BIT"},
         "0 0",
         "1 1",
         false},
        {"device values as defaults",
         {"VK_TAVRUNE_PROFILES_DEFAULT_FEATURE_VALUES=DEFAULT_FEATURE_VALUES_DEVICE"},
         "1 1",
         "1 1",
         true},
        {"false as defaults",
         {"VK_TAVRUNE_PROFILES_DEFAULT_FEATURE_VALUES=DEFAULT_FEATURE_VALUES_FALSE"},
         "1 1",
         "0 0",
         true},
    };
    for (const Case& c : cases) {
        ProcessResult r = simulate(profile, c.env);
        ASSERT_TRUE(r.ok()) << c.name << "\n" << r.output;
        EXPECT_EQ(fact(r.output, "feature textureCompressionETC2"), c.etc2) << c.name;
        EXPECT_EQ(fact(r.output, "feature geometryShader"), c.geometry) << c.name;
        // Compares whether the text was found with whether it should be, so an unexpected warning
        // fails a case just as a missing one does.
        EXPECT_EQ(r.output.find(
                      "'textureCompressionETC2' profile value is enabled in the profile, but the device (" +
                      native("deviceName") + ") does not support it") != std::string::npos,
                  c.warned)
            << c.name << "\n"
            << r.output;
    }
}

// The profile lists three extensions and one is left: VK_KHR_maintenance4 is excluded by the
// setting and VK_KHR_surface is an instance extension, which a device does not report. That leaves
// "0 1 VK_KHR_maintenance1": the result code, the count, then the names.
TEST_F(LayerSimulation, ExtensionsAreTheRequiredOnesLessTheExcluded) {
    ProcessResult r =
        simulate(one_block("\"extensions\": {\"VK_KHR_maintenance1\": 2, \"VK_KHR_maintenance4\": 2, "
                           "\"VK_KHR_surface\": 25}"),
                 {"VK_TAVRUNE_PROFILES_SIMULATE_CAPABILITIES=SIMULATE_EXTENSIONS_BIT",
                  "VK_TAVRUNE_PROFILES_EXCLUDE_DEVICE_EXTENSIONS=VK_KHR_maintenance4", kAllReports});
    ASSERT_TRUE(r.ok()) << r.output;
    EXPECT_EQ(fact(r.output, "extensions"), "0 1 VK_KHR_maintenance1");
    // The application offers room for no extension at all, so it gets the code for an incomplete
    // list and a count of 0 written, not an error.
    EXPECT_EQ(fact(r.output, "extensions with capacity 0"), "5 0");  // VK_INCOMPLETE
    EXPECT_THAT(r.output,
                HasSubstr("NOTIFICATION: Required VK_KHR_surface extension is an instance extension."));
    // Excluding alone (no extension simulation) removes the extension from the device's own list.
    ProcessResult excluded =
        simulate("", {"VK_TAVRUNE_PROFILES_EXCLUDE_DEVICE_EXTENSIONS=VK_KHR_maintenance4"});
    ASSERT_TRUE(excluded.ok()) << excluded.output;
    // First makes sure that the device has the extension, as its absence below would otherwise
    // prove nothing. The spaces around the names keep a longer name from matching, and
    // VK_KHR_maintenance5 must still be there, so only the named extension was removed.
    EXPECT_THAT(native("extensions"), HasSubstr(" VK_KHR_maintenance4 "));
    EXPECT_THAT(fact(excluded.output, "extensions"), Not(HasSubstr(" VK_KHR_maintenance4 ")));
    EXPECT_THAT(fact(excluded.output, "extensions"), HasSubstr(" VK_KHR_maintenance5 "));
}

// Queue families and formats are not simulated by default, so the runs use kAllSimulated. The
// profile's one family, compute (0x2) with one queue, replaces the device's list in both queries.
TEST_F(LayerSimulation, QueueFamiliesAndFormatsComeFromTheProfile) {
    ProcessResult r = simulate(
        one_block(
            "\"queueFamiliesProperties\": [{\"VkQueueFamilyProperties\": {\"queueFlags\": "
            "[\"VK_QUEUE_COMPUTE_BIT\"], \"queueCount\": 1}}], \"formats\": {\"VK_FORMAT_R8G8B8A8_UNORM\": "
            "{\"VkFormatProperties\": {\"optimalTilingFeatures\": "
            "[\"VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT\"]}}}"),
        {kAllSimulated, kFailOnError});
    ASSERT_TRUE(r.ok()) << r.output;
    EXPECT_EQ(fact(r.output, "vkEnumeratePhysicalDevices"), "0") << r.output;
    EXPECT_EQ(fact(r.output, "queue families"), "1 {0x2, 1}");
    EXPECT_EQ(fact(r.output, "queue families 2"), "1 {0x2, 1}");
    // R8G8B8A8_UNORM (37): SAMPLED_IMAGE only, also through VkFormatProperties3;
    // the device still answers image queries for it.
    EXPECT_EQ(fact(r.output, "format 37"),
              "optimal 0x1 linear 0x0 buffer 0x0; 3: optimal 0x1 linear 0x0 buffer 0x0; image 0 16384");
    // R8G8B8A8_SRGB (43), which the profile lacks: nothing, and image queries
    // fail with VK_ERROR_FORMAT_NOT_SUPPORTED.
    EXPECT_EQ(fact(r.output, "format 43"),
              "optimal 0x0 linear 0x0 buffer 0x0; 3: optimal 0x0 linear 0x0 buffer 0x0; image -11 0");
    // A family the device cannot give is reported, and fails the device with fail-on-error.
    ProcessResult missing =
        simulate(one_block("\"queueFamiliesProperties\": [{\"VkQueueFamilyProperties\": {\"queueFlags\": "
                           "[\"VK_QUEUE_VIDEO_DECODE_BIT_KHR\"], \"queueCount\": 1}}]"),
                 {kAllSimulated, kFailOnError});
    ASSERT_TRUE(missing.ok()) << missing.output;
    EXPECT_THAT(missing.output, HasSubstr("WARNING: Device (" + native("deviceName") +
                                          ") has no queue family that supports VkQueueFamilyProperties "
                                          "[queueFlags: VK_QUEUE_VIDEO_DECODE_BIT_KHR, queueCount: 1"));
    // The warning above and this code belong together: fail-on-error turns the family that cannot
    // be matched into a failed enumeration.
    EXPECT_EQ(fact(missing.output, "vkEnumeratePhysicalDevices"), "-3");
}

// Bits that only the 64-bit query knows (STORAGE_READ_WITHOUT_FORMAT is bit
// 31) are merged into the 32-bit flags; a device that has them in its 64-bit
// properties supports them, so its own description must not fail on it.
TEST_F(LayerSimulation, SixtyFourBitOnlyFormatBitsAreCheckedAndNamedByTheirOwnQuery) {
    ProcessResult r =
        simulate(one_block("\"formats\": {\"VK_FORMAT_R8G8B8A8_UNORM\": {\"VkFormatProperties3\": "
                           "{\"optimalTilingFeatures\": [\"VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT\", "
                           "\"VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT\"]}}}"),
                 {kAllSimulated, kFailOnError});
    ASSERT_TRUE(r.ok()) << r.output;
    EXPECT_EQ(fact(r.output, "vkEnumeratePhysicalDevices"), "0") << r.output;
    EXPECT_THAT(r.output, Not(HasSubstr("WARNING")));
    // SAMPLED_IMAGE is bit 0 and the other one bit 31, so together they give 0x80000001. The
    // profile states them only in VkFormatProperties3, yet the older query must return the same
    // value.
    EXPECT_EQ(fact(r.output, "format 37"),
              "optimal 0x80000001 linear 0x0 buffer 0x0; 3: optimal 0x80000001 linear 0x0 buffer 0x0; image "
              "0 16384");
    // A format the device has without that bit: the warning names it by its
    // 64-bit name (it has no 32-bit one) and the device fails with fail-on-error.
    ProcessResult lacking =
        simulate(one_block("\"formats\": {\"VK_FORMAT_R8G8B8A8_SRGB\": {\"VkFormatProperties3\": "
                           "{\"optimalTilingFeatures\": [\"VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT\", "
                           "\"VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT\"]}}}"),
                 {kAllSimulated, kFailOnError});
    ASSERT_TRUE(lacking.ok()) << lacking.output;
    // SAMPLED_IMAGE exists in both sets of flags and appears under its 32-bit name; only the bit
    // without such a name uses the 64-bit one. The text is matched with its line breaks and tabs.
    EXPECT_THAT(lacking.output,
                HasSubstr("For VK_FORMAT_R8G8B8A8_SRGB `optimalTilingFeatures`,\nthe Profile requires:\n"
                          "\t\"VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT|"
                          "VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT\"\n"));
    EXPECT_THAT(lacking.output, Not(HasSubstr("Unhandled")));
    EXPECT_EQ(fact(lacking.output, "vkEnumeratePhysicalDevices"), "-3");
}

// The same format entry gives 0x1 and a working image query when the format is not excluded, as
// the queue family and format test shows. Here the exclusion wins over the profile: each flag is 0
// and the image query returns -11.
TEST_F(LayerSimulation, ExcludedFormatsReportNothingEvenWhenTheProfileHasThem) {
    ProcessResult r =
        simulate(one_block("\"formats\": {\"VK_FORMAT_R8G8B8A8_UNORM\": {\"VkFormatProperties\": "
                           "{\"optimalTilingFeatures\": "
                           "[\"VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT\"]}}}"),
                 {kAllSimulated, "VK_TAVRUNE_PROFILES_EXCLUDE_FORMATS=VK_FORMAT_R8G8B8A8_UNORM"});
    ASSERT_TRUE(r.ok()) << r.output;
    EXPECT_EQ(fact(r.output, "format 37"),
              "optimal 0x0 linear 0x0 buffer 0x0; 3: optimal 0x0 linear 0x0 buffer 0x0; image -11 0");
}

// The profile has an empty features section, so the version is the one thing it changes. With the
// default capabilities the application sees 1.2.100; when only features are simulated, it sees the
// device's own version again.
TEST_F(LayerSimulation, ApiVersionOverrideAndToolList) {
    const std::string profile = one_block("\"features\": {}", "1.2.100");
    ProcessResult r = simulate(profile);
    ASSERT_TRUE(r.ok()) << r.output;
    EXPECT_EQ(fact(r.output, "apiVersion"), "1.2.100");
    ProcessResult device =
        simulate(profile, {"VK_TAVRUNE_PROFILES_SIMULATE_CAPABILITIES=SIMULATE_FEATURES_BIT"});
    ASSERT_TRUE(device.ok()) << device.output;
    EXPECT_EQ(fact(device.output, "apiVersion"), native("apiVersion"));
    // The layer's tool first, then the device's own (none on lavapipe).
    ASSERT_EQ(native("tools"), "0 0");
    // The result code and the count come first, then the one tool: "0 1" here against "0 0" on the
    // device alone.
    EXPECT_EQ(fact(r.output, "tools"), "0 1 [Tavrune Profiles layer|1.3.0|VK_LAYER_TAVRUNE_profiles|0x10]");
}

// One file holds several profiles, and the profile name setting selects one for each run. The four
// runs cover a requirement that is met, one that names a profile not in the file, one the device
// cannot fulfil, and that last profile requested directly.
TEST_F(LayerSimulation, RequiredProfilesAreAppliedAndCheckedAsTheirOwn) {
    const std::string blocks =
        "\"parent\": {\"properties\": {\"VkPhysicalDeviceProperties\": {\"limits\": "
        "{\"maxImageDimension1D\": "
        "2048}}}}, \"child\": {\"properties\": {\"VkPhysicalDeviceProperties\": {\"limits\": "
        "{\"maxImageDimension2D\": 4096}}}}, \"greedy\": {\"properties\": {\"VkPhysicalDeviceProperties\": "
        "{\"limits\": {\"maxImageDimension3D\": 1000000}}}}";
    // child requires parent, greedy_child requires greedy, and orphan requires a name the file
    // does not have. greedy asks for a maxImageDimension3D of 1000000, which is beyond the device.
    const std::string file = profile_file(
        blocks, profile_entry("VP_TAVRUNE_child", "\"child\"", "\"VP_TAVRUNE_parent\"") + ", " +
                    profile_entry("VP_TAVRUNE_parent", "\"parent\"") + ", " +
                    profile_entry("VP_TAVRUNE_greedy_child", "\"child\"", "\"VP_TAVRUNE_greedy\"") + ", " +
                    profile_entry("VP_TAVRUNE_greedy", "\"greedy\"") + ", " +
                    profile_entry("VP_TAVRUNE_orphan", "\"child\"", "\"VP_TAVRUNE_missing\""));
    ProcessResult r =
        simulate(file, {"VK_TAVRUNE_PROFILES_PROFILE_NAME=VP_TAVRUNE_child", kFailOnError, kAllReports});
    ASSERT_TRUE(r.ok()) << r.output;
    EXPECT_EQ(fact(r.output, "vkEnumeratePhysicalDevices"), "0") << r.output;
    // 4096 comes from the requested profile's block and 2048 from that of the required one, so
    // both were applied in one run.
    EXPECT_EQ(fact(r.output, "maxImageDimension2D"), "4096");
    EXPECT_EQ(fact(r.output, "maxImageDimension1D"), "2048");
    EXPECT_THAT(r.output, HasSubstr("- Overriding device capabilities with the 'VP_TAVRUNE_parent' profile "
                                    "capabilities required by the requested 'VP_TAVRUNE_child' profile.\n"));
    // Fail-on-error is not set here: a required profile that cannot be found makes the enumeration
    // fail in any case, and with another code than a requirement beyond the device does.
    ProcessResult alone = simulate(file, {"VK_TAVRUNE_PROFILES_PROFILE_NAME=VP_TAVRUNE_orphan"});
    EXPECT_EQ(fact(alone.output, "vkEnumeratePhysicalDevices"), "-13") << alone.output;  // VK_ERROR_UNKNOWN
    EXPECT_THAT(
        alone.output,
        HasSubstr("ERROR: - 'VP_TAVRUNE_missing' profile required by 'VP_TAVRUNE_orphan' not found.\n"));
    // A requirement of the required profile that the device lacks fails the
    // device exactly as the profile's own would.
    ProcessResult greedy =
        simulate(file, {"VK_TAVRUNE_PROFILES_PROFILE_NAME=VP_TAVRUNE_greedy_child", kFailOnError});
    EXPECT_EQ(fact(greedy.output, "vkEnumeratePhysicalDevices"), "-3") << greedy.output;
    // The counterpart to the run above: requested directly, the greedy profile fails with the same
    // code -3 that it causes as a requirement.
    ProcessResult own = simulate(file, {"VK_TAVRUNE_PROFILES_PROFILE_NAME=VP_TAVRUNE_greedy", kFailOnError});
    EXPECT_EQ(fact(own.output, "vkEnumeratePhysicalDevices"), "-3") << own.output;
}

// A device description exported under another base URL is simulated once that
// base URL is among the settings', unchanged otherwise.
TEST_F(LayerSimulation, SchemaBaseUrlsComeFromTheSettings) {
    const std::string exported = profile_file(
        "\"base\": {\"properties\": {\"VkPhysicalDeviceProperties\": {\"limits\": {\"maxImageDimension2D\": "
        "4096}}}}",
        profile_entry("VP_TAVRUNE_test", "\"base\""),
        "https://example.org/exports/vulkan/profiles-0.8-latest.json#");
    // A file under an unlisted base is passed over and not treated as an error: the device's own
    // limit is reported. All reports are on, so the notification about loading would be seen if
    // the file were taken.
    ProcessResult ignored = simulate(exported, {kAllReports});
    ASSERT_TRUE(ignored.ok()) << ignored.output;
    EXPECT_EQ(fact(ignored.output, "maxImageDimension2D"), native("maxImageDimension2D"));
    EXPECT_THAT(ignored.output, Not(HasSubstr("NOTIFICATION: Loading")));
    // The setting is a list separated by commas. Each entry is the part of the "$schema" value
    // ahead of "vulkan/", with its final slash.
    ProcessResult accepted = simulate(
        exported,
        {"VK_TAVRUNE_PROFILES_SCHEMA_BASE_URLS=https://schema.tavrune.org/,https://example.org/exports/"});
    ASSERT_TRUE(accepted.ok()) << accepted.output;
    EXPECT_EQ(fact(accepted.output, "maxImageDimension2D"), "4096");
}

// The device's own `vulkaninfo --json` export, taken now, simulated on that
// very device with every section and fail-on-error: it is read whole (every
// value name it uses is known, the structure forms it lists together agree),
// nothing is reported, and the application sees the device's own values.
TEST_F(LayerSimulation, TheDevicesOwnExportIsAppliedWithoutAComplaint) {
    const fs::path exported = run_->dir() / "own_export.json";
    // Run without the layer, so the export describes lavapipe itself and not a simulated device.
    ProcessResult info = run_->run({"vulkaninfo", "--json=0", "-o", exported.string()});
    ASSERT_TRUE(info.ok()) << info.output;
    std::ifstream in(exported);
    // The extra parentheses around the first iterator are needed: without them C++ would read the
    // line as the declaration of a function named `text`.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The export has to give driver data both as a separate structure and in the Vulkan 1.2
    // bundle. Only then does the run below really test that structures listed in two forms are
    // accepted when they agree.
    ASSERT_THAT(text, HasSubstr("\"VkPhysicalDeviceDriverProperties\""));
    ASSERT_THAT(text, HasSubstr("\"VkPhysicalDeviceVulkan12Properties\""));
    const std::string schema_line = text.substr(text.find("\"$schema\""), 120);
    const size_t url = schema_line.find("https://");
    ASSERT_NE(url, std::string::npos) << schema_line;
    // Cuts the base out of the export's own schema value, from the start of the URL through the
    // slash ahead of "vulkan/". If the URL starts at 12 and "/vulkan/" at 40, the length is 40 + 1
    // - 12 = 29, and the last character taken is that slash. Reading it from the export lets the
    // test work with whatever base the installed vulkaninfo writes.
    const std::string base = schema_line.substr(url, schema_line.find("/vulkan/", url) + 1 - url);

    ProcessResult r = simulate(
        text, {kAllSimulated, kFailOnError, kAllReports, "VK_TAVRUNE_PROFILES_SCHEMA_BASE_URLS=" + base});
    ASSERT_TRUE(r.ok()) << r.output;
    EXPECT_EQ(fact(r.output, "vkEnumeratePhysicalDevices"), "0") << r.output;
    EXPECT_THAT(r.output, HasSubstr("- Overriding device capabilities with the 'VP_VULKANINFO_"));
    EXPECT_THAT(r.output, Not(HasSubstr("unknown value name")));
    // This is part of the message for two forms of a structure that disagree, the one
    // StructuresGivenTwiceMustAgree looks for.
    EXPECT_THAT(r.output, Not(HasSubstr("while also using")));
    EXPECT_EQ(layer_lines(r.output, "WARNING") + layer_lines(r.output, "ERROR"), 0) << r.output;
    // The property and feature structures, the limits, the API version and
    // the queue families are the device's own. Left out: the formats and the
    // Vulkan 1.1 properties, because the export names only the flag bits its
    // vulkaninfo knows (an older one lacks the host-image-transfer format bit
    // and the subgroup rotate bits), and the 32-bit format flags gain the
    // 64-bit-only bit the export states.
    for (const auto& line : base::split(native_->output, '\n')) {
        // "extensions" is tested without a colon, so this also skips the line "extensions with
        // capacity 0". The extension names are compared further down, where additions are allowed.
        if (line.empty() || line.rfind("tools: ", 0) == 0 || line.rfind("extensions", 0) == 0 ||
            line.rfind("format ", 0) == 0 || line.rfind("digest Vulkan11Properties: ", 0) == 0)
            continue;
        const std::string key = line.substr(0, line.find(": "));
        EXPECT_EQ(fact(r.output, key), native(key)) << key;
    }
    // The device's extensions are all reported; extensions promoted into the
    // profile's version may be added, but never instance extensions.
    const std::vector<std::string> reported = base::split(fact(r.output, "extensions"), ' ');
    for (const std::string& name : base::split(native("extensions"), ' ')) {
        // The line starts with the result code and the count, so only the words beginning with
        // "VK_" are looked up.
        if (name.rfind("VK_", 0) == 0) {
            EXPECT_NE(std::find(reported.begin(), reported.end(), name), reported.end()) << name;
        }
    }
    for (const char* instance : {"VK_KHR_get_physical_device_properties2",
                                 "VK_KHR_external_memory_capabilities", "VK_KHR_device_group_creation"})
        EXPECT_EQ(std::find(reported.begin(), reported.end(), instance), reported.end()) << instance;
}

// A structure given under two of its forms (split and core bundle, or with
// the bundle's own member names) is a contradiction only when the forms
// disagree: then the warning names them and fail-on-error refuses the device.
TEST_F(LayerSimulation, StructuresGivenTwiceMustAgree) {
    struct Case {
        const char* name;
        const char* properties;
        bool agree;
    };
    // In the first case maxMultiInstanceIndex stands only in the bundle, and the forms still
    // agree: a member given once contradicts nothing. The subgroup cases pair supportedStages with
    // subgroupSupportedStages, which is one value under two names. The last case sets a structure
    // against its KHR alias.
    const Case cases[] = {
        {"split and bundle agree",
         "\"VkPhysicalDeviceMultiviewProperties\": {\"maxMultiviewViewCount\": 4}, "
         "\"VkPhysicalDeviceVulkan11Properties\": {\"maxMultiviewViewCount\": 4, \"maxMultiInstanceIndex\": "
         "7}",
         true},
        {"split and bundle disagree",
         "\"VkPhysicalDeviceMultiviewProperties\": {\"maxMultiviewViewCount\": 4}, "
         "\"VkPhysicalDeviceVulkan11Properties\": {\"maxMultiviewViewCount\": 5}",
         false},
        {"members the bundle renames agree",
         "\"VkPhysicalDeviceSubgroupProperties\": {\"supportedStages\": [\"VK_SHADER_STAGE_COMPUTE_BIT\"]}, "
         "\"VkPhysicalDeviceVulkan11Properties\": {\"subgroupSupportedStages\": "
         "[\"VK_SHADER_STAGE_COMPUTE_BIT\"]}",
         true},
        {"members the bundle renames disagree",
         "\"VkPhysicalDeviceSubgroupProperties\": {\"supportedStages\": [\"VK_SHADER_STAGE_COMPUTE_BIT\"]}, "
         "\"VkPhysicalDeviceVulkan11Properties\": {\"subgroupSupportedStages\": "
         "[\"VK_SHADER_STAGE_FRAGMENT_BIT\"]}",
         false},
        {"an alias and its structure disagree",
         "\"VkPhysicalDeviceDriverProperties\": {\"driverID\": \"VK_DRIVER_ID_MESA_LLVMPIPE\"}, "
         "\"VkPhysicalDeviceDriverPropertiesKHR\": {\"driverID\": \"VK_DRIVER_ID_MESA_RADV\"}",
         false},
    };
    for (const Case& c : cases) {
        // Adds the case's name to each failure inside the loop, including those of the ASSERT, so
        // the messages below need only the output.
        SCOPED_TRACE(c.name);
        ProcessResult r = simulate(one_block(std::string("\"properties\": {") + c.properties + "}", "1.1.0"),
                                   {kFailOnError});
        ASSERT_TRUE(r.ok()) << r.output;
        // The cases are told apart by the result code, because fail-on-error turns the warning
        // about a disagreement into a refused device.
        EXPECT_EQ(fact(r.output, "vkEnumeratePhysicalDevices"), c.agree ? "0" : "-3") << r.output;
        if (c.agree) {
            EXPECT_EQ(layer_lines(r.output, "WARNING") + layer_lines(r.output, "ERROR"), 0) << r.output;
        } else {
            EXPECT_THAT(r.output, HasSubstr(" while also using "));
            EXPECT_THAT(r.output, HasSubstr(". The profile should use only one of them.\n"));
        }
    }
}

// A Vulkan 1.0 application without VK_KHR_get_physical_device_properties2
// gets the extension added to its instance (the layer needs the queries) and
// still sees the profile's values.
TEST_F(LayerSimulation, VulkanOneZeroApplicationsGetTheQueryExtension) {
    // The last argument is the probe's command line, "1.0", which the other tests leave empty. The
    // notification is looked for below, so all reports are on, and only properties are simulated.
    ProcessResult r = simulate(
        one_block(
            "\"properties\": {\"VkPhysicalDeviceProperties\": {\"limits\": {\"maxImageDimension2D\": 4096}}}",
            "1.0.100"),
        {kAllReports, "VK_TAVRUNE_PROFILES_SIMULATE_CAPABILITIES=SIMULATE_PROPERTIES_BIT"}, {"1.0"});
    ASSERT_TRUE(r.ok()) << r.output;
    EXPECT_THAT(r.output,
                HasSubstr("NOTIFICATION: The Profiles Layer requires the "
                          "VK_KHR_get_physical_device_properties2 extension, but it was not included in "
                          "VkInstanceCreateInfo::ppEnabledExtensionNames, adding the extension.\n"));
    EXPECT_EQ(fact(r.output, "vkEnumeratePhysicalDevices"), "0");
    EXPECT_EQ(fact(r.output, "maxImageDimension2D"), "4096");
    EXPECT_EQ(fact(r.output, "properties2 maxImageDimension2D"), "4096");
}

// Portability emulation on a device without VK_KHR_portability_subset: the
// extension is counted, and appended when the application's array has room.
TEST_F(LayerSimulation, PortabilityEmulationAddsTheExtension) {
    ProcessResult r = simulate("", {"VK_TAVRUNE_PROFILES_EMULATE_PORTABILITY=true"});
    ASSERT_TRUE(r.ok()) << r.output;
    const std::string native_list = native("extensions");
    // The device must lack the extension, or the count would not grow by one.
    ASSERT_THAT(native_list, Not(HasSubstr("VK_KHR_portability_subset")));
    // The list reads "<result> <count> <names>". Position 2 is just past "0 ", and the next space
    // ends the count. From "0 120 VK_A" this takes "120", and the expected line becomes "0 121
    // VK_A VK_KHR_portability_subset": one more in the count, the device's names unchanged, the
    // new one last.
    const std::string count = native_list.substr(2, native_list.find(' ', 2) - 2);
    EXPECT_EQ(fact(r.output, "extensions"), "0 " + std::to_string(std::stoi(count) + 1) +
                                                native_list.substr(native_list.find(' ', 2)) +
                                                " VK_KHR_portability_subset");
}

// Malformed profile files, each with the call that fails with fail-on-error
// and a part of the one log line it gives.
struct MalformedCase {
    const char* name;
    std::string profile;
    // The key of the probe's line that must show -3 with fail-on-error, as fact() reads it. It is
    // either the instance creation or the device enumeration.
    const char* fails;
    const char* line;
};
// Shared by the run against the built layer and the one under the sanitizers. Both expect exactly
// one warning or error line from each profile, so a new case should hold a single mistake; a
// second one would give a second line or hide the first.
std::vector<MalformedCase> malformed_cases() {
    const std::string entry = profile_entry("VP_TAVRUNE_test", "\"base\"");
    auto block = [](const std::string& text) { return one_block(text); };
    // As many closing as opening brackets, so the text is well-formed and only its depth of 100000
    // is the problem.
    std::string nested(100000, '[');
    nested += std::string(100000, ']');
    // Twenty entries are more than the 16 that a global priority list in Vulkan can hold. The
    // separator is left out before the first entry, since a leading comma would make this a JSON
    // syntax error and a different case.
    std::string priorities;
    for (int i = 0; i < 20; ++i)
        priorities += std::string(i ? ", " : "") + "\"VK_QUEUE_GLOBAL_PRIORITY_MEDIUM\"";
    // A device LUID in Vulkan has 8 bytes, so a list of 64 would run far past the array if it were
    // copied without a check of its length.
    std::string luid;
    for (int i = 0; i < 64; ++i) luid += std::string(i ? ", " : "") + "1";
    // Most entries are valid JSON with a value of the wrong type or size, put at different depths
    // from the root down to a single member. The long extension name has 7 + 292 = 299 characters,
    // where Vulkan's name array holds 256 bytes with the final null, and the message gives the
    // length instead of the name.
    return {
        {"$schema not a string",
         "{\"$schema\": 5, \"capabilities\": {\"base\": {}}, \"profiles\": {" + entry + "}}",
         "vkEnumeratePhysicalDevices", "JSON element \"$schema\" is not a string"},
        {"profiles a list",
         "{\"$schema\": \"" + std::string(kSchema) + "\", \"capabilities\": {}, \"profiles\": []}",
         "vkCreateInstance", "JSON element \"profiles\" is not an object"},
        {"capabilities of numbers",
         profile_file("\"base\": {}",
                      "\"VP_TAVRUNE_test\": {\"api-version\": \"1.2.100\", \"capabilities\": [1, 2]}"),
         "vkEnumeratePhysicalDevices", "must be block names or lists of block names"},
        {"api-version not a version",
         profile_file("\"base\": {}",
                      "\"VP_TAVRUNE_test\": {\"api-version\": \"x\", \"capabilities\": [\"base\"]}"),
         "vkCreateInstance", "has no valid \"api-version\""},
        {"not JSON", "{\"$schema\": ", "vkCreateInstance", "Fail to parse file"},
        {"100,000 nested arrays", nested, "vkCreateInstance", "Fail to parse file"},
        {"root not an object", "[1]", "vkCreateInstance", "Json document root is not an object"},
        {"top-level capabilities a string",
         "{\"$schema\": \"" + std::string(kSchema) + "\", \"capabilities\": \"x\", \"profiles\": {" + entry +
             "}}",
         "vkEnumeratePhysicalDevices", "The capability block 'base' is not an object"},
        {"block a number", profile_file("\"base\": 7", entry), "vkEnumeratePhysicalDevices",
         "The capability block 'base' is not an object"},
        {"features a list", block("\"features\": []"), "vkEnumeratePhysicalDevices", "base::features"},
        {"properties a string", block("\"properties\": \"p\""), "vkEnumeratePhysicalDevices",
         "base::properties"},
        {"extensions a list", block("\"extensions\": [1]"), "vkEnumeratePhysicalDevices", "base::extensions"},
        {"extension version a string", block("\"extensions\": {\"VK_EXT_mesh_shader\": \"one\"}"),
         "vkEnumeratePhysicalDevices", "VK_EXT_mesh_shader"},
        {"300-character extension name",
         block("\"extensions\": {\"VK_KHR_" + std::string(292, 'x') + "\": 1}"), "vkEnumeratePhysicalDevices",
         "An extension name of 299 characters"},
        {"formats a list", block("\"formats\": [1]"), "vkEnumeratePhysicalDevices", "base::formats"},
        {"format entry a list", block("\"formats\": {\"VK_FORMAT_R8G8B8A8_UNORM\": []}"),
         "vkEnumeratePhysicalDevices", "VK_FORMAT_R8G8B8A8_UNORM"},
        {"queue families an object", block("\"queueFamiliesProperties\": {}"), "vkEnumeratePhysicalDevices",
         "base::queueFamiliesProperties"},
        {"queue count a string",
         block("\"queueFamiliesProperties\": [{\"VkQueueFamilyProperties\": {\"queueCount\": \"1\"}}]"),
         "vkEnumeratePhysicalDevices", "queueCount"},
        {"20 queue priorities",
         block("\"queueFamiliesProperties\": [{\"VkQueueFamilyGlobalPriorityPropertiesKHR\": "
               "{\"priorities\": [" +
               priorities + "]}}]"),
         "vkEnumeratePhysicalDevices", "holds more than 16 priorities"},
        {"structure a number", block("\"features\": {\"VkPhysicalDeviceFeatures\": 3}"),
         "vkEnumeratePhysicalDevices", "VkPhysicalDeviceFeatures"},
        {"feature a string",
         block("\"features\": {\"VkPhysicalDeviceFeatures\": {\"geometryShader\": \"yes\"}}"),
         "vkEnumeratePhysicalDevices", "geometryShader"},
        {"limits a list", block("\"properties\": {\"VkPhysicalDeviceProperties\": {\"limits\": []}}"),
         "vkEnumeratePhysicalDevices", "VkPhysicalDeviceLimits"},
        {"over-long maxComputeWorkGroupCount",
         block("\"properties\": {\"VkPhysicalDeviceProperties\": {\"limits\": {\"maxComputeWorkGroupCount\": "
               "[1, 2, 3, "
               "4, 5]}}}"),
         "vkEnumeratePhysicalDevices", "maxComputeWorkGroupCount"},
        {"64-byte deviceLUID",
         block("\"properties\": {\"VkPhysicalDeviceIDProperties\": {\"deviceLUID\": [" + luid + "]}}"),
         "vkEnumeratePhysicalDevices", "deviceLUID"},
        {"video profiles a string", block("\"videoProfiles\": \"x\""), "vkEnumeratePhysicalDevices",
         "base::videoProfiles"},
        {"video profile info a list", block("\"videoProfiles\": [{\"profile\": []}]"),
         "vkEnumeratePhysicalDevices", "Invalid video profile info"},
        {"video capability a string",
         block("\"videoProfiles\": [{\"capabilities\": {\"VkVideoCapabilitiesKHR\": {\"maxDpbSlots\": "
               "\"x\"}}}]"),
         "vkEnumeratePhysicalDevices", "Invalid video profile capabilities"},
        {"video format list a number", block("\"videoProfiles\": [{\"formats\": 3}]"),
         "vkEnumeratePhysicalDevices", "Invalid video profile format"},
    };
}

// Malformed profiles: the application goes on (VK_SUCCESS) with one log line
// naming the problem; with fail-on-error the instance creation (for a file the
// layer cannot take) or the device enumeration (for a profile it cannot apply)
// fails instead.
TEST_F(LayerSimulation, MalformedProfilesGiveOneLineEachAndNoCrash) {
    for (const MalformedCase& c : malformed_cases()) {
        // Each profile runs in both modes: the log line must be the same one, and only the effect
        // on the application differs.
        for (bool fail_on_error : {false, true}) {
            std::vector<std::string> env = {kAllSimulated};
            if (fail_on_error) env.push_back(kFailOnError);
            ProcessResult r = simulate(c.profile, env);
            // Each check below carries the case, the mode and the start of the output, as a bare
            // number would not tell which of the many runs failed.
            const std::string where = std::string(c.name) + (fail_on_error ? " (fail-on-error)" : "") + "\n" +
                                      r.output.substr(0, 4000);
            ASSERT_TRUE(r.ok()) << where;
            EXPECT_EQ(layer_lines(r.output, "WARNING") + layer_lines(r.output, "ERROR"), 1) << where;
            EXPECT_THAT(r.output, HasSubstr(c.line)) << where;
            if (!fail_on_error) {
                EXPECT_EQ(fact(r.output, "vkCreateInstance"), "0") << where;
                EXPECT_EQ(fact(r.output, "vkEnumeratePhysicalDevices"), "0") << where;
                // The device's own limit must come through, so a profile that cannot be used
                // leaves no trace in what the application reads. The "done" line shows that the
                // probe got to its end.
                EXPECT_EQ(fact(r.output, "maxImageDimension2D"), native("maxImageDimension2D")) << where;
                EXPECT_THAT(r.output, HasSubstr("\ndone\n")) << where;
            } else {
                EXPECT_EQ(fact(r.output, c.fails), "-3") << where;  // VK_ERROR_INITIALIZATION_FAILED
            }
        }
    }
}

// The layer built with AddressSanitizer and UndefinedBehaviorSanitizer (and
// the programs that load it): the malformed profiles give no report, and two
// threads creating and destroying instances at once work.
TEST(LayerUnderSanitizers, MalformedProfilesAndTwoThreads) {
    LavapipeRun run;
    // The library and the programs share these flags on purpose. The AddressSanitizer runtime has
    // to be loaded with the program from the start, so a library built with it cannot simply be
    // opened by a program built without it.
    const std::vector<std::string> sanitize = {"-std=c++17",
                                               "-O1",
                                               "-g",
                                               "-fsanitize=address,undefined",
                                               "-fno-sanitize-recover=undefined",
                                               "-fno-omit-frame-pointer"};
    std::vector<std::string> argv = {"g++"};
    argv.insert(argv.end(), sanitize.begin(), sanitize.end());
    // -Bsymbolic ties the library's references to its own definitions, so functions of the same
    // name elsewhere in the process do not take their place. The beta extensions are switched on
    // as in the regular build.
    argv.insert(argv.end(), {"-fPIC", "-shared", "-Wl,-Bsymbolic", "-DVK_ENABLE_BETA_EXTENSIONS", "-I",
                             CAPLUME_VULKAN_INCLUDE});
    for (const auto& dir : layer_includes()) argv.insert(argv.end(), {"-I", dir.string()});
    const fs::path library = run.dir() / "libsanitized.so";
    argv.insert(argv.end(), {kGenerated.string(), CAPLUME_LAYER_RUNTIME_DIR "/layer_exports.cpp",
                             CAPLUME_LAYER_RUNTIME_DIR "/strto_compat.cpp", CAPLUME_LAYER_SETTINGS_LIBRARY,
                             "-ljsoncpp", "-o", library.string()});
    // The generated source is compiled as a whole with two sanitizers and optimization, so this
    // gets 1200 seconds, more than the harnesses have.
    ProcessResult layer = testing::run_process(argv, {}, std::chrono::seconds(1200));
    ASSERT_TRUE(layer.ok()) << layer.output.substr(0, 20000);
    std::vector<std::string> flags = sanitize;
    flags.push_back("-pthread");
    for (const char* program : {"simulation_probe", "instance_threads"}) {
        ProcessResult b =
            build_vulkan({.sources = {std::string(CAPLUME_TESTDATA_DIR "/layer/") + program + ".cpp"},
                          .output = run.dir() / program,
                          .flags = flags});
        ASSERT_TRUE(b.ok()) << b.output;
    }
    // Here the sanitized library is made known to the run itself. The environment built below
    // names neither a layer path nor a layer, so the one in kLayerDir is not requested.
    run.add_layer("VK_LAYER_TAVRUNE_profiles", library);
    // Leak detection is off here, while the two harnesses have it on: this process also contains
    // the Vulkan loader and the driver, and their leaks would be counted too.
    const std::vector<std::string> sanitizer_env = {"ASAN_OPTIONS=detect_leaks=0",
                                                    "UBSAN_OPTIONS=print_stacktrace=1"};
    // Writes the profile, adds the settings shared by these runs and starts the program. The file
    // name is the same each time and is overwritten, which works because the runs follow one
    // another; runs at the same time would need separate files.
    auto run_with = [&](const char* program, const std::string& profile, std::vector<std::string> env) {
        const fs::path file = run.dir() / "profile.json";
        std::ofstream(file) << profile;
        env.insert(env.end(), sanitizer_env.begin(), sanitizer_env.end());
        env.push_back("VK_TAVRUNE_PROFILES_PROFILE_FILE=" + file.string());
        env.push_back(kAllSimulated);
        return run.run({(run.dir() / program).string()}, env);
    };
    // The exit code alone is not relied on: the output must also be free of the words that begin
    // an AddressSanitizer report or mark one from UndefinedBehaviorSanitizer.
    auto clean = [](const ProcessResult& r) {
        return r.ok() && r.output.find("AddressSanitizer") == std::string::npos &&
               r.output.find("runtime error") == std::string::npos;
    };
    // Only EXPECT is used in this loop, so one failing case does not keep the others from running.
    for (const MalformedCase& c : malformed_cases()) {
        for (bool fail_on_error : {false, true}) {
            std::vector<std::string> env;
            if (fail_on_error) env.push_back(kFailOnError);
            ProcessResult r = run_with("simulation_probe", c.profile, env);
            EXPECT_TRUE(clean(r)) << c.name << (fail_on_error ? " (fail-on-error)\n" : "\n") << r.output;
            EXPECT_THAT(r.output, HasSubstr(c.line)) << c.name;
            EXPECT_EQ(layer_lines(r.output, "WARNING") + layer_lines(r.output, "ERROR"), 1) << c.name << "\n"
                                                                                            << r.output;
        }
    }
    // A valid profile with a limit below the device's, so the threads go through loading and
    // applying it and not through an error path.
    const std::string limited = one_block(
        "\"properties\": {\"VkPhysicalDeviceProperties\": {\"limits\": {\"maxImageDimension2D\": 4096}}}");
    ProcessResult threads = run_with("instance_threads", limited, {});
    EXPECT_TRUE(clean(threads)) << threads.output;
    // The program counts the failures of its threads itself. The line must be there with a count
    // of 0, so a run that ends before both threads are done does not pass.
    EXPECT_THAT(threads.output, HasSubstr("threads done, failures: 0"));
}

}  // namespace
}  // namespace caplume::gen
