// The `combine` command from the command line on the real registry: both
// modes on two small profiles (the result validating against the generated
// schema), output paths and profile options, difference mode, and failures
// that must leave nothing behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/cli_tester.h"
#include "base/file_io.h"
#include "profiles/profile_files.h"

namespace caplume::app {
namespace {

// Runs `combine` in-process through CliTester on two small profile files that differ in chosen
// places, so each mode's result can be worked out by hand. Inputs are built from JSON text,
// written under `in`, combined, and the output is read back and compared field by field or as
// compact text. The combined file also goes through `validate`, which ties the writer to the
// schema. Failure cases compare the whole of standard error and check that no output file
// appeared.
base::Json read_json(const std::string& path) { return profiles::parse_json_text(base::read_file(path)); }

// A key with its value, not a complete document: profile_file() puts it straight after the opening
// brace.
const std::string kSchema = R"("$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#")";

// `block` is inserted as raw JSON, so it must be a complete value, `{}` at the least. The API
// version is inserted unchecked, which lets a test write a malformed one.
std::string profile_file(const std::string& name, const std::string& api_version, const std::string& block) {
    return "{" + kSchema + R"(, "capabilities": {"block": )" + block + R"(}, "profiles": {")" + name +
           R"(": {"version": 1, "api-version": ")" + api_version + R"(", "label": "l", "description": "d",
           "capabilities": ["block"]}}})";
}

// The more demanding side: larger image size, smaller alignment, and an extension, a feature and a
// format flag that block B does not offer.
const std::string kBlockA = R"({
    "extensions": {"VK_KHR_swapchain": 70, "VK_KHR_push_descriptor": 2},
    "features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true, "samplerAnisotropy": true}},
    "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 16384,
        "minUniformBufferOffsetAlignment": 64}}},
    "formats": {"VK_FORMAT_R8G8B8A8_UNORM": {"VkFormatProperties": {"optimalTilingFeatures": [
        "VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT", "VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT"]}}},
    "queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT",
        "VK_QUEUE_COMPUTE_BIT"], "queueCount": 1}}]})";
// Here shaderInt64 is false rather than absent, and the queue flags are those of block A in the
// opposite order, so a comparison by position would take one queue family for two.
const std::string kBlockB = R"({
    "extensions": {"VK_KHR_swapchain": 70},
    "features": {"VkPhysicalDeviceFeatures": {"shaderInt64": false, "samplerAnisotropy": true}},
    "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192,
        "minUniformBufferOffsetAlignment": 256}}},
    "formats": {"VK_FORMAT_R8G8B8A8_UNORM": {"VkFormatProperties": {"optimalTilingFeatures": [
        "VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT"]}}},
    "queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_COMPUTE_BIT",
        "VK_QUEUE_GRAPHICS_BIT"], "queueCount": 1}}]})";

// Inputs get a directory of their own, so results written elsewhere under `$tmpdir` are not picked
// up when `in` is read as a whole.
void write_inputs(const CliTester& t) {
    t.tmp.write("in/a.json", profile_file("VP_TEST_a", "1.3.250", kBlockA));
    t.tmp.write("in/b.json", profile_file("VP_TEST_b", "1.2.198", kBlockB));
}

// Gives null as soon as a step is not an object or lacks the key, instead of throwing. The pointer
// refers into `v` and is good only as long as `v` is. Only the shaderInt64 lookup expects null;
// the others name paths that both modes must produce.
const base::Json* at(const base::Json& v, std::initializer_list<const char*> path) {
    const base::Json* p = &v;
    for (const char* key : path) {
        if (!p->is_object() || !p->contains(key)) return nullptr;
        p = &p->at(key);
    }
    return p;
}

TEST(CombineCommand, IntersectionAndUnionOfTwoProfiles) {
    // Which number wins depends on the kind of limit, not on its size: the intersection takes the
    // smaller image dimension (8192 of 8192 and 16384) but the larger alignment (256 of 64 and
    // 256), and the union does the reverse. The API version is the lower one for the intersection
    // and the higher one for the union.
    struct Case {
        const char* mode;
        const char* api_version;
        int max_image_dimension;
        int min_alignment;
        const char* shader_int64;  // "" when absent
        std::vector<std::string> extensions;
        size_t optimal_flags;
    } cases[] = {
        {"intersection", "1.2.198", 8192, 256, "", {"VK_KHR_swapchain"}, 1},
        {"union", "1.3.250", 16384, 64, "true", {"VK_KHR_push_descriptor", "VK_KHR_swapchain"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        CliTester t;
        write_inputs(t);
        CliResult r = t.run({"combine", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/in", "-o",
                             "$tmpdir/out.json", "--mode", c.mode, "--profile-name", "VP_TEST_combined"});
        // An ASSERT, since after a failed run there is no output file to read below.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        base::Json doc = read_json(t.path("out.json"));
        const base::Json& profile = doc.at("profiles").at("VP_TEST_combined");
        EXPECT_EQ(profile.at("api-version"), c.api_version);
        // The combined block is named after the new profile with `_block` added, not after the
        // input blocks.
        const base::Json& block = doc.at("capabilities").at("VP_TEST_combined_block");
        EXPECT_EQ(*at(block, {"properties", "VkPhysicalDeviceProperties", "limits", "maxImageDimension2D"}),
                  c.max_image_dimension);
        EXPECT_EQ(*at(block, {"properties", "VkPhysicalDeviceProperties", "limits",
                              "minUniformBufferOffsetAlignment"}),
                  c.min_alignment);
        // True in one input and false in the other: the intersection leaves the feature out
        // instead of writing false.
        const base::Json* int64 = at(block, {"features", "VkPhysicalDeviceFeatures", "shaderInt64"});
        EXPECT_EQ(int64 ? base::write_json_compact(*int64) : "", c.shader_int64);
        std::vector<std::string> extensions;
        for (const auto& [name, version] : block.at("extensions").items()) extensions.push_back(name);
        // Compares order as well as content: the union lists the push descriptor extension first
        // although block A writes the swapchain first.
        EXPECT_EQ(extensions, c.extensions);
        // Block A has two flags and block B one of them, so the intersection keeps 1 and the union
        // 2.
        EXPECT_EQ(
            at(block, {"formats", "VK_FORMAT_R8G8B8A8_UNORM", "VkFormatProperties", "optimalTilingFeatures"})
                ->size(),
            c.optimal_flags);
        // The same queue family, whatever the order of its flags.
        EXPECT_EQ(block.at("queueFamiliesProperties").size(), 1u);

        // Feeds the result back to the tool, so a combined file that reads well but breaks the
        // schema still fails.
        CliResult v =
            t.run({"validate", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/out.json", "-m", "schema"});
        EXPECT_EQ(v.status, 0) << v.err;
        EXPECT_EQ(v.err, "");
    }
}

TEST(CombineCommand, OutputPathsAndProfileOptions) {
    CliTester t;
    write_inputs(t);
    // No mode is given; the API version 1.2.198 expected below is the lower of the two inputs, as
    // in the intersection case.
    const std::vector<std::string> base_args = {
        "combine", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/in", "--profile-name", "VP_TEST_c"};
    auto run = [&](const std::string& output, std::vector<std::string> extra) {
        std::vector<std::string> args = base_args;
        args.push_back("-o");
        args.push_back(output);
        args.insert(args.end(), extra.begin(), extra.end());
        return t.run(args);
    };
    ASSERT_EQ(run("$tmpdir/plain.json", {}).status, 0);
    base::Json plain = read_json(t.path("plain.json"));
    // Compared as text, which fixes the order of keys too, and shows that `status` is left out
    // when no stage is given while label and description stay as empty strings.
    EXPECT_EQ(base::write_json_compact(plain.at("profiles").at("VP_TEST_c")),
              R"({"version": 1, "api-version": "1.2.198", "label": "", "description": "", )"
              R"("capabilities": ["VP_TEST_c_block"]})");
    EXPECT_EQ(base::write_json_compact(plain.at("contributors")), "{}");
    EXPECT_EQ(base::write_json_compact(plain.at("history")), "[]");

    // An output without .json is a directory holding a file of its own name.
    ASSERT_EQ(run("$tmpdir/out/combined", {}).status, 0);
    // Equal to the plain file byte for byte, so the contents must not depend on the output path.
    EXPECT_EQ(base::read_file(t.path("out/combined/combined")), base::read_file(t.path("plain.json")));

    // The date is accepted but leaves no trace in the file, so two runs with different dates can
    // be compared directly.
    ASSERT_EQ(run("$tmpdir/dated.json", {"--profile-date", "2025-02-03"}).status, 0);
    EXPECT_EQ(base::read_file(t.path("dated.json")), base::read_file(t.path("plain.json")));

    // The required profiles are given with stray blanks and an empty entry, and just two clean
    // names must come out. The quote in the label must come out escaped. The API version given
    // here, 1.3.0, overrides the 1.3.250 of the one chosen input.
    CliResult r = run("$tmpdir/full.json",
                      {"--profile-stage", "BETA", "--profile-version", "3", "--profile-label", "L\"q",
                       "--profile-desc", "D", "--profile-api-version", "1.3.0", "--profile-required-profiles",
                       " VP_TEST_a, ,VP_TEST_b", "--format", "flatten", "--input-profiles", "VP_TEST_a"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    base::Json full = read_json(t.path("full.json"));
    EXPECT_EQ(
        base::write_json_compact(full.at("profiles").at("VP_TEST_c")),
        R"({"version": 3, "status": "BETA", "api-version": "1.3.0", "label": "L\"q", "description": "D", )"
        R"("profiles": ["VP_TEST_a", "VP_TEST_b"], "capabilities": ["VP_TEST_c_block"]})");
    // Only VP_TEST_a was combined: its push descriptor extension is there.
    EXPECT_TRUE(
        full.at("capabilities").at("VP_TEST_c_block").at("extensions").contains("VK_KHR_push_descriptor"));
}

TEST(CombineCommand, DifferenceRewritesEachInput) {
    CliTester t;
    write_inputs(t);
    // In this mode the output is a directory that receives one file for each input, under the
    // input's own name, and no profile name is needed.
    CliResult r = t.run({"combine", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/in", "-o", "$tmpdir/diff",
                         "-m", "difference"});
    ASSERT_EQ(r.status, 0) << r.err;
    base::Json a = read_json(t.path("diff/a.json"));
    base::Json b = read_json(t.path("diff/b.json"));
    const base::Json& block_a = a.at("capabilities").at("block");
    // The common flag, extension and feature go; what differs stays.
    EXPECT_EQ(base::write_json_compact(block_a.at("extensions")), R"({"VK_KHR_push_descriptor": 2})");
    // Flag lists are compared element by element: the sampled-image flag is in both blocks and
    // goes, the color-attachment flag is in A alone and stays.
    EXPECT_EQ(base::write_json_compact(block_a.at("formats")),
              R"({"VK_FORMAT_R8G8B8A8_UNORM": {"VkFormatProperties": {"optimalTilingFeatures": )"
              R"(["VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT"]}}})");
    // samplerAnisotropy is true in both and goes; shaderInt64 stays because its values differ.
    EXPECT_EQ(base::write_json_compact(block_a.at("features")),
              R"({"VkPhysicalDeviceFeatures": {"shaderInt64": true}})");
    // The only format flag in B is also in A, so nothing is left, and the emptied section is
    // dropped rather than kept as an empty object.
    EXPECT_FALSE(b.at("capabilities").at("block").contains("formats"));
    // Only capabilities are reduced: the profiles still match those of the input.
    EXPECT_EQ(a.at("profiles"), read_json(t.path("in/a.json")).at("profiles"));
}

TEST(CombineCommand, FailuresEndWithStatusOneAndWriteNothing) {
    // `error` is the whole of standard error, line end included, so an extra warning or a second
    // error line fails the case.
    struct Case {
        std::vector<std::string> extra;
        std::string error;
    } cases[] = {
        {{"--profile-version", "1.5"}, "ERROR: Option '--profile-version' must be an integer: '1.5'\n"},
        {{"--profile-api-version", "1.3"},
         "ERROR: Option '--profile-api-version' must be a version such as 1.3.250: '1.3'\n"},
        {{"--input-profiles", "VP_X,VP_Y"},
         "ERROR: Profile(s) named in '--input-profiles' not found in '$tmpdir/in': VP_X, VP_Y\n"},
        {{"--input-profiles", "VP_TEST_a,VP_TEST_gone"},
         "ERROR: Profile(s) named in '--input-profiles' not found in '$tmpdir/in': VP_TEST_gone\n"},
        {{"-i", "$tmpdir/nowhere"}, "ERROR: Input path '$tmpdir/nowhere' does not exist\n"},
        {{"-i", "$tmpdir/empty"}, "ERROR: No profiles found in '$tmpdir/empty'\n"},
        {{"-i", "$tmpdir/empty", "-m", "difference"},
         "ERROR: No profiles JSON files loaded from '$tmpdir/empty'\n"},
        {{"-i", "$tmpdir/bad"},
         "ERROR: Profile 'VP_TEST_bad' has an api-version that is not a version: \"1.3\"\n"},
        {{"-r", "$tmpdir/no-vk.xml"},
         "ERROR: The provided alternative XML file does not exist or is not a file: $tmpdir/no-vk.xml\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A new tester for each case, so a file written by one cannot hide or fake the result of
        // the next.
        CliTester t;
        write_inputs(t);
        // Exists but holds no files, unlike `nowhere`, which is not created: the two must give
        // different messages.
        base::create_directories(t.path("empty"));
        // Well-formed JSON whose version has two parts where three are expected, so the failure
        // comes from the version check and not from parsing.
        t.tmp.write("bad/x.json", profile_file("VP_TEST_bad", "1.3", "{}"));
        std::vector<std::string> args = {"combine",    "-r", CAPLUME_REAL_REGISTRY, "-i",
                                         "$tmpdir/in", "-o", "$tmpdir/out.json"};
        // The case's arguments come last so that its `-i` or `-r` takes the place of the working
        // one above; the rest of the command line stays sound and only the one fault is tested.
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        CliResult r = t.run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.error);
        // Checked after each failure, since an error found late must not leave a partial file
        // either.
        EXPECT_FALSE(std::filesystem::exists(t.path("out.json")));
    }
}

}  // namespace
}  // namespace caplume::app
