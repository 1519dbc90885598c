// The check against a real device: lavapipe's capabilities exported by
// `vulkaninfo --json` at test time. The device meets its own export; profiles
// one step stricter than the device give exactly the expected findings; and
// for a table of profiles the check and the generated library, run on
// lavapipe, give the same verdicts.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "base/file_io.h"
#include "base/log_capture.h"
#include "check/device_check.h"
#include "gen/lavapipe.h"
#include "gen/library/library_command.h"
#include "gen/vulkan_registry.h"
#include "profiles/profile_files.h"

namespace caplume::check {
namespace {

using gen::testing::LavapipeRun;
using gen::testing::ProcessResult;

const char* const kSchema = "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#";

const gen::VulkanRegistry& real_registry() {
    static const gen::VulkanRegistry reg(CAPLUME_REAL_REGISTRY);
    return reg;
}

// lavapipe's export, written once for every test of this file.
class LavapipeExport : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        run_ = new LavapipeRun();
        device_path_ = (run_->dir() / "device.json").string();
        ProcessResult r = run_->run({"vulkaninfo", "--json=0", "-o", device_path_});
        ASSERT_TRUE(r.ok()) << r.output;
    }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }

    static Json device_document() { return profiles::parse_json_text(base::read_file(device_path_)); }
    static const Json& device_block(const Json& doc) { return doc["capabilities"].begin().value(); }
    static std::string device_api() {
        Json doc = device_document();
        std::string v = doc["profiles"].begin().value()["api-version"].get<std::string>();
        return v.substr(0, v.rfind('.')) + ".0";
    }

    // One profile per (name, block), in one document.
    static Json profiles_document(const std::vector<std::pair<std::string, Json>>& table) {
        Json doc = Json::object();
        doc["$schema"] = kSchema;
        doc["capabilities"] = Json::object();
        doc["profiles"] = Json::object();
        for (const auto& [name, capabilities] : table) {
            Json caps = Json::array();
            auto add_block = [&](const Json& block, size_t i) {
                std::string block_name = name + "_" + std::to_string(i);
                doc["capabilities"][block_name] = block;
                return block_name;
            };
            // An array of blocks is a variant list; an object is one block.
            if (capabilities.is_array()) {
                Json variants = Json::array();
                for (size_t i = 0; i < capabilities.size(); ++i)
                    variants.push_back(add_block(capabilities[i], i));
                caps.push_back(variants);
            } else {
                caps.push_back(add_block(capabilities, 0));
            }
            doc["profiles"][name] = Json{{"version", 1},
                                         {"api-version", device_api()},
                                         {"label", name},
                                         {"description", "check agreement"},
                                         {"contributors", Json::object()},
                                         {"history", Json::array()},
                                         {"capabilities", caps}};
        }
        return doc;
    }

    static CheckReport check_file(const std::string& path) {
        DeviceDescription device = load_device_description(device_path_, std::nullopt);
        profiles::DocumentMap map = profiles::load_profiles_jsons(path);
        DeviceChecker checker(real_registry(), device);
        CheckReport report;
        for (const auto& [file, doc] : map)
            for (auto it = doc["profiles"].begin(); it != doc["profiles"].end(); ++it)
                checker.check_profile(map, it.key(), report);
        return report;
    }

    static std::string write(const std::string& name, const Json& doc) {
        std::string path = (run_->dir() / name).string();
        std::ofstream(path) << base::write_json(doc);
        return path;
    }

    // The six requirements one step beyond the device: a max limit, a min
    // limit, a feature, an extension, a format bit and a queue family. Each
    // entry: the path of the finding and the block that asks for it.
    static std::vector<std::pair<std::string, Json>> stricter_blocks() {
        Json doc = device_document();
        const Json& dev = device_block(doc);
        const Json& limits = dev["properties"]["VkPhysicalDeviceProperties"]["limits"];
        std::vector<std::pair<std::string, Json>> out;

        auto limit = [&](const char* name, const Json& value) {
            Json block;
            block["properties"]["VkPhysicalDeviceProperties"]["limits"][name] = value;
            out.emplace_back(std::string("VkPhysicalDeviceProperties.limits.") + name, block);
        };
        limit("maxImageDimension2D", limits["maxImageDimension2D"].get<int64_t>() + 1);
        limit("minTexelOffset", limits["minTexelOffset"].get<int64_t>() - 1);

        for (auto it = dev["features"]["VkPhysicalDeviceFeatures"].begin();
             it != dev["features"]["VkPhysicalDeviceFeatures"].end(); ++it) {
            if (it->get<bool>()) continue;
            Json block;
            block["features"]["VkPhysicalDeviceFeatures"][it.key()] = true;
            out.emplace_back("VkPhysicalDeviceFeatures." + it.key(), block);
            break;
        }
        for (const char* ext : {"VK_NV_ray_tracing", "VK_KHR_video_queue", "VK_AMD_shader_info"}) {
            if (dev["extensions"].contains(ext)) continue;
            Json block;
            block["extensions"][ext] = 1;
            out.emplace_back(ext, block);
            break;
        }
        const Json& optimal =
            dev["formats"]["VK_FORMAT_R8G8B8A8_UNORM"]["VkFormatProperties"]["optimalTilingFeatures"];
        for (const char* bit : {"VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_CUBIC_BIT_EXT",
                                "VK_FORMAT_FEATURE_STORAGE_IMAGE_ATOMIC_BIT",
                                "VK_FORMAT_FEATURE_FRAGMENT_DENSITY_MAP_BIT_EXT"}) {
            if (std::find(optimal.begin(), optimal.end(), Json(bit)) != optimal.end()) continue;
            Json block;
            block["formats"]["VK_FORMAT_R8G8B8A8_UNORM"]["VkFormatProperties"]["optimalTilingFeatures"] =
                Json::array({bit});
            out.emplace_back("VK_FORMAT_R8G8B8A8_UNORM.VkFormatProperties.optimalTilingFeatures", block);
            break;
        }
        int64_t most = 0;
        for (const auto& family : dev["queueFamiliesProperties"])
            most = std::max(most, family["VkQueueFamilyProperties"]["queueCount"].get<int64_t>());
        Json family;
        family["VkQueueFamilyProperties"]["queueFlags"] =
            dev["queueFamiliesProperties"][0]["VkQueueFamilyProperties"]["queueFlags"];
        family["VkQueueFamilyProperties"]["queueCount"] = most + 1;
        Json block;
        block["queueFamiliesProperties"] = Json::array({family});
        out.emplace_back("queueFamiliesProperties[0]", block);
        return out;
    }

    static LavapipeRun* run_;
    static std::string device_path_;
};

LavapipeRun* LavapipeExport::run_ = nullptr;
std::string LavapipeExport::device_path_;

TEST_F(LavapipeExport, TheDeviceMeetsItsOwnExport) {
    // The export as a profile file of ours; the device file keeps its own
    // schema base URL.
    Json doc = device_document();
    doc["$schema"] = kSchema;
    CheckReport report = check_file(write("own.json", doc));
    ASSERT_EQ(report.profiles.size(), 1u);
    EXPECT_TRUE(report.profiles[0].supported);
    for (const auto& f : report.findings) ADD_FAILURE() << f.path << ": " << f.message;
}

TEST_F(LavapipeExport, OneStepStricterGivesExactlyThoseFindings) {
    auto stricter = stricter_blocks();
    ASSERT_EQ(stricter.size(), 6u) << "a candidate for each kind of requirement must be beyond lavapipe";
    Json merged = Json::object();
    std::vector<std::string> expected;
    for (const auto& [path, block] : stricter) {
        merged.merge_patch(block);
        expected.push_back(path);
    }
    CheckReport report =
        check_file(write("stricter.json", profiles_document({{"VP_TEST_stricter", merged}})));
    ASSERT_EQ(report.profiles.size(), 1u);
    EXPECT_FALSE(report.profiles[0].supported);
    std::vector<std::string> paths;
    for (const auto& f : report.findings) paths.push_back(f.path);
    std::sort(paths.begin(), paths.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
}

TEST_F(LavapipeExport, CheckAndGeneratedLibraryGiveTheSameVerdicts) {
    Json doc = device_document();
    const Json& dev = device_block(doc);
    const Json& limits = dev["properties"]["VkPhysicalDeviceProperties"]["limits"];
    Json met;
    met["properties"]["VkPhysicalDeviceProperties"]["limits"]["maxImageDimension2D"] =
        limits["maxImageDimension2D"];
    met["properties"]["VkPhysicalDeviceProperties"]["limits"]["minTexelOffset"] = limits["minTexelOffset"];
    met["properties"]["VkPhysicalDeviceProperties"]["limits"]["bufferImageGranularity"] =
        limits["bufferImageGranularity"];
    met["properties"]["VkPhysicalDeviceProperties"]["limits"]["pointSizeRange"] = limits["pointSizeRange"];
    met["features"]["VkPhysicalDeviceFeatures"]["robustBufferAccess"] = true;
    // Only the structures the library can query (not the dynamic array of
    // the global-priority structure, for instance).
    met["formats"]["VK_FORMAT_R8G8B8A8_UNORM"]["VkFormatProperties"] =
        dev["formats"]["VK_FORMAT_R8G8B8A8_UNORM"]["VkFormatProperties"];
    Json family;
    family["VkQueueFamilyProperties"] = dev["queueFamiliesProperties"][0]["VkQueueFamilyProperties"];
    met["queueFamiliesProperties"] = Json::array({family});

    std::vector<std::pair<std::string, Json>> table = {{"VP_TEST_met", met}};
    int i = 0;
    for (const auto& [path, block] : stricter_blocks()) {
        std::string n = std::to_string(i++);
        table.emplace_back("VP_TEST_unmet_" + n, block);
        // A variant list is met when any alternative is.
        table.emplace_back("VP_TEST_variant_" + n, Json::array({block, met}));
    }
    Json granularity;
    granularity["properties"]["VkPhysicalDeviceProperties"]["limits"]["bufferImageGranularity"] =
        limits["bufferImageGranularity"].get<int64_t>() * 3;  // looser, but not a multiple of a power of two
    table.emplace_back("VP_TEST_granularity", granularity);
    table.emplace_back("VP_TEST_nothing", Json::object());

    std::string input = write("table.json", profiles_document(table));
    CheckReport report = check_file(input);
    std::map<std::string, int> expected;
    for (const auto& p : report.profiles) expected[p.profile] = p.supported ? 1 : 0;
    EXPECT_EQ(expected["VP_TEST_met"], 1);
    EXPECT_EQ(expected["VP_TEST_unmet_0"], 0);

    base::LogCapture logs;
    gen::LibraryOptions o;
    o.registry = CAPLUME_REAL_REGISTRY;
    o.input = input;
    o.output = (run_->dir() / "inc" / "vulkan").string();
    std::filesystem::create_directories(o.output.value());
    gen::main_library(o);
    gen::testing::VulkanBuild b{{std::filesystem::path(CAPLUME_TESTDATA_DIR) / "check" / "agreement.cpp"},
                                run_->dir() / "agreement"};
    b.include_dirs = {run_->dir() / "inc"};
    ProcessResult built = gen::testing::build_vulkan(b);
    ASSERT_TRUE(built.ok()) << built.output;
    ProcessResult ran = run_->run({(run_->dir() / "agreement").string()});
    ASSERT_TRUE(ran.ok()) << ran.output;

    std::map<std::string, int> library;
    std::istringstream lines(ran.output);
    std::string name;
    int verdict = 0;
    while (lines >> name >> verdict) library[name] = verdict;
    EXPECT_EQ(library, expected) << ran.output;
}

}  // namespace
}  // namespace caplume::check
