// The check against a real device: lavapipe's capabilities exported by
// `vulkaninfo --json` at test time. The device meets its own export; profiles
// one step stricter than the device give exactly the expected findings; and
// for a table of profiles the check and the generated library, run on
// lavapipe, give the same verdicts.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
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

    // Builds the agreement program against a generated library in
    // `include_dir` and runs it on lavapipe: profile name -> 1 when the
    // library reports it supported. Empty (with a failure) when it cannot.
    static std::map<std::string, int> library_verdicts(const std::filesystem::path& include_dir,
                                                       const std::string& program) {
        gen::testing::VulkanBuild b{{std::filesystem::path(CAPLUME_TESTDATA_DIR) / "check" / "agreement.cpp"},
                                    run_->dir() / program};
        b.include_dirs = {include_dir};
        ProcessResult built = gen::testing::build_vulkan(b);
        if (!built.ok()) ADD_FAILURE() << built.output;
        ProcessResult ran = built.ok() ? run_->run({(run_->dir() / program).string()}) : built;
        if (built.ok() && !ran.ok()) ADD_FAILURE() << ran.output;
        std::map<std::string, int> verdicts;
        if (!ran.ok()) return verdicts;
        std::istringstream lines(ran.output);
        std::string name;
        int verdict = 0;
        while (lines >> name >> verdict) verdicts[name] = verdict;
        return verdicts;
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
    EXPECT_EQ(library_verdicts(run_->dir() / "inc", "agreement"), expected);
}

// The standing agreement, run as a user runs the README's chain with the
// built program: lavapipe's own export (under vulkaninfo's schema base URL,
// read next to ours) and copies of it each one requirement beyond the
// device. The generated library on the device and `check` on the export
// agree: the export is supported, every copy is not, and `check` names the
// changed requirement. The layer simulating each file on lavapipe makes the
// library find that file's own profile supported. The export after the
// whole transform pipeline is still met by the device.
class LavapipeAgreement : public LavapipeExport {
  protected:
    static ProcessResult caplume(std::vector<std::string> args) {
        args.insert(args.begin(), std::string(CAPLUME_BUILD_DIR) + "/caplume");
        for (const char* url : {"https://schema.tavrune.org/", "https://schema.khronos.org/"})
            args.insert(args.end(), {"--schema-base-url", url});
        return run_->run(args, {}, std::chrono::seconds(300));
    }

    // One requirement beyond the device: the copy's block changed in place,
    // and the path of the finding `check` must give for it.
    struct Mutation {
        std::string name;
        std::function<std::string(Json& block, const Json& device)> change;  // gives the path
    };

    static std::vector<Mutation> mutations() {
        auto limit = [](const char* member, int64_t step) {
            return [=](Json& block, const Json&) {
                Json& v = block["properties"]["VkPhysicalDeviceProperties"]["limits"][member];
                v = v.get<int64_t>() + step;
                return std::string("VkPhysicalDeviceProperties.limits.") + member;
            };
        };
        return {
            {"max_limit", limit("maxImageDimension2D", 1)},
            {"min_limit", limit("minTexelOffset", -1)},
            {"feature",
             [](Json& block, const Json&) {
                 Json& features = block["features"]["VkPhysicalDeviceFeatures"];
                 for (auto it = features.begin(); it != features.end(); ++it)
                     if (!it->get<bool>()) {
                         *it = true;
                         return "VkPhysicalDeviceFeatures." + it.key();
                     }
                 return std::string("no false feature");
             }},
            {"format_flag",
             [](Json& block, const Json&) {
                 Json& bits = block["formats"]["VK_FORMAT_R8G8B8A8_UNORM"]["VkFormatProperties"]
                                   ["optimalTilingFeatures"];
                 for (const char* bit :
                      {"VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_CUBIC_BIT_EXT",
                       "VK_FORMAT_FEATURE_FRAGMENT_DENSITY_MAP_BIT_EXT", "VK_FORMAT_FEATURE_DISJOINT_BIT"})
                     if (std::find(bits.begin(), bits.end(), Json(bit)) == bits.end()) {
                         bits.push_back(bit);
                         return std::string(
                             "VK_FORMAT_R8G8B8A8_UNORM.VkFormatProperties.optimalTilingFeatures");
                     }
                 return std::string("no missing format flag");
             }},
            {"queue_flag",
             [](Json& block, const Json&) {
                 block["queueFamiliesProperties"][0]["VkQueueFamilyProperties"]["queueFlags"].push_back(
                     "VK_QUEUE_VIDEO_DECODE_BIT_KHR");
                 return std::string("queueFamiliesProperties[0]");
             }},
            {"extension",
             [](Json& block, const Json&) {
                 block["extensions"]["VK_NV_ray_tracing"] = 3;
                 return std::string("VK_NV_ray_tracing");
             }},
            {"extension_version",
             [](Json& block, const Json&) {
                 Json& v = block["extensions"]["VK_KHR_maintenance1"];
                 v = v.get<int64_t>() + 1;
                 return std::string("VK_KHR_maintenance1");
             }},
            // Stated under the core bundle that the export does not state
            // (its vulkaninfo predates it), beyond what the export states
            // under the structure the bundle absorbed.
            {"other_form",
             [](Json& block, const Json&) {
                 const Json& props = block["properties"];
                 for (const auto& [structure, member] : std::vector<std::pair<const char*, const char*>>{
                          {"VkPhysicalDevicePushDescriptorPropertiesKHR", "maxPushDescriptors"},
                          {"VkPhysicalDevicePushDescriptorProperties", "maxPushDescriptors"},
                          {"VkPhysicalDeviceLineRasterizationPropertiesEXT", "lineSubPixelPrecisionBits"}})
                     if (props.contains(structure) && props[structure].contains(member)) {
                         Json value = props[structure][member].get<int64_t>() + 1;
                         block["properties"]["VkPhysicalDeviceVulkan14Properties"][member] = value;
                         return std::string("VkPhysicalDeviceVulkan14Properties.") + member;
                     }
                 return std::string("no absorbed structure stated");
             }},
        };
    }
};

TEST_F(LavapipeAgreement, ExportAndCopiesBeyondItAgreeInCheckAndLibrary) {
    const Json device = device_document();
    const std::filesystem::path dir = run_->dir() / "agreement_profiles";
    std::filesystem::create_directories(dir);
    const std::string export_name = device["profiles"].begin().key();
    std::ofstream(dir / "export.json") << base::write_json(device);

    std::map<std::string, std::string> expected_path;  // copy's profile -> finding path
    for (const Mutation& m : mutations()) {
        Json copy = device;
        Json entry = copy["profiles"].begin().value();
        const std::string block_name = "device_" + m.name;
        Json block = copy["capabilities"].begin().value();
        const std::string path = m.change(block, device);
        copy["capabilities"] = Json::object({{block_name, block}});
        entry["capabilities"] = Json::array({block_name});
        const std::string profile = "VP_TEST_beyond_" + m.name;
        copy["profiles"] = Json::object({{profile, entry}});
        std::ofstream(dir / (m.name + ".json")) << base::write_json(copy);
        expected_path[profile] = path;
    }

    // check, as the README runs it: every profile of the folder.
    const std::string report_path = (run_->dir() / "agreement_report.json").string();
    ProcessResult checked = caplume(
        {"check", "-i", dir.string(), "--device", device_path_, "--format", "json", "-o", report_path});
    ASSERT_EQ(checked.status, 1) << checked.output;  // the copies are not supported
    const Json report = profiles::parse_json_text(base::read_file(report_path));
    std::map<std::string, int> check_verdicts;
    for (const Json& p : report["profiles"])
        check_verdicts[p["profile"].get<std::string>()] = p["supported"].get<bool>() ? 1 : 0;
    std::map<std::string, std::vector<std::string>> errors;  // profile -> paths of its errors
    for (const Json& f : report["findings"])
        if (f["severity"] == "error")
            errors[f["profile"].get<std::string>()].push_back(f["path"].get<std::string>());
    EXPECT_EQ(check_verdicts[export_name], 1) << base::write_json(report);
    EXPECT_TRUE(errors[export_name].empty());
    for (const auto& [profile, path] : expected_path) {
        EXPECT_EQ(check_verdicts[profile], 0) << profile;
        EXPECT_EQ(errors[profile], std::vector<std::string>{path}) << profile;
    }

    // The generated library on the device, from the same files.
    const std::filesystem::path include = run_->dir() / "agreement_include";
    std::filesystem::create_directories(include / "vulkan");
    ProcessResult generated = caplume({"library", "-i", dir.string(), "-o", (include / "vulkan").string()});
    ASSERT_TRUE(generated.ok()) << generated.output;
    EXPECT_EQ(library_verdicts(include, "agreement_export"), check_verdicts);

    // The third judge: the layer simulating each file on lavapipe shows what
    // the file says, so the library run through it finds the file's own
    // profile supported, the copies beyond the device included.
    std::map<std::string, std::string> file_of = {{export_name, (dir / "export.json").string()}};
    for (const Mutation& m : mutations())
        file_of["VP_TEST_beyond_" + m.name] = (dir / (m.name + ".json")).string();
    for (const auto& [profile, file] : file_of) {
        ProcessResult simulated = run_->run(
            {(run_->dir() / "agreement_export").string()},
            {"VK_LAYER_PATH=" CAPLUME_LAYER_DIR, "VK_INSTANCE_LAYERS=VK_LAYER_TAVRUNE_profiles",
             "VK_TAVRUNE_PROFILES_PROFILE_FILE=" + file, "VK_TAVRUNE_PROFILES_PROFILE_NAME=" + profile,
             "VK_TAVRUNE_PROFILES_SCHEMA_BASE_URLS=https://schema.tavrune.org/,https://schema.khronos.org/",
             "VK_TAVRUNE_PROFILES_SIMULATE_CAPABILITIES=SIMULATE_API_VERSION_BIT,SIMULATE_FEATURES_BIT,"
             "SIMULATE_PROPERTIES_BIT,SIMULATE_EXTENSIONS_BIT,SIMULATE_FORMATS_BIT,"
             "SIMULATE_QUEUE_FAMILY_PROPERTIES_BIT"});
        ASSERT_TRUE(simulated.ok()) << profile << ": " << simulated.output;
        std::istringstream lines(simulated.output);
        std::string line;
        int verdict = -1;
        while (std::getline(lines, line))
            if (line == profile + " 0" || line == profile + " 1") verdict = line.back() - '0';
        EXPECT_EQ(verdict, 1) << "the library through the layer simulating " << file
                              << " does not find its own profile " << profile << " supported:\n"
                              << simulated.output;
    }

    // The export after the README's whole pipeline is still met, but for
    // the API's own minimums the device falls short of (below); findings of
    // structures the device file does not state are allowed.
    const std::filesystem::path out = run_->dir() / "agreement_transformed";
    ProcessResult transformed =
        caplume({"transform", "-i", (dir / "export.json").string(), "-o", out.string(), "--pull",
                 "required-capabilities", "aliases", "--strip", "duplication", "helper-values",
                 "--consolidate", "--sort"});
    ASSERT_TRUE(transformed.ok()) << transformed.output;
    ProcessResult valid = caplume({"validate", "-i", out.string()});
    EXPECT_TRUE(valid.ok()) << valid.output;
    const std::string piped_report = (run_->dir() / "agreement_piped.json").string();
    ProcessResult piped = caplume(
        {"check", "-i", out.string(), "--device", device_path_, "--format", "json", "-o", piped_report});
    const Json piped_json = profiles::parse_json_text(base::read_file(piped_report));
    // The pull makes the API's own required minimums explicit. Where the
    // device reports less than such a minimum it is not conformant there,
    // and its export after the pull is rightly unmet on exactly those: each
    // error must be a required value of the API that the export's own value
    // falls short of. Anything else is a wrong verdict.
    std::set<std::pair<std::string, std::string>> api_minimums;  // (Structure.member, value)
    {
        std::istringstream table(base::read_file(std::string(CAPLUME_SOURCE_DIR) +
                                                 "/src/model/default_property_requirements.tsv"));
        for (std::string line; std::getline(table, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> cells;
            std::istringstream row(line);
            for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
            if (cells.size() >= 4) api_minimums.insert({cells[1] + "." + cells[2], cells[3]});
        }
    }
    int below_api_minimum = 0;
    for (const Json& f : piped_json["findings"]) {
        if (f["severity"] == "warning") continue;
        const std::string member = f["path"].get<std::string>();
        EXPECT_TRUE(f["required"].is_number() && f["actual"].is_number() &&
                    f["actual"].get<double>() < f["required"].get<double>() &&
                    api_minimums.count({member, base::write_json_compact(f["required"])}))
            << "not a minimum of the API the device falls short of: " << base::write_json(f);
        ++below_api_minimum;
    }
    EXPECT_EQ(piped.status, below_api_minimum ? 1 : 0) << piped.output;
    if (below_api_minimum)
        std::cout << "note: lavapipe reports " << below_api_minimum
                  << " limit(s) below the API's required minimum; its pulled export is unmet there\n";
}

// The minimum device profiles shipped in examples/minimum/: made again from
// their seeds they are byte for byte the shipped files (nobody edited them
// by hand, and the pull that makes them is stable), they validate, and
// lavapipe, a Vulkan 1.4 device, meets every one of them.
TEST_F(LavapipeAgreement, MinimumDevicesAreMadeAgainValidateAndAreMetByLavapipe) {
    const std::filesystem::path shipped = std::filesystem::path(CAPLUME_SOURCE_DIR) / "examples" / "minimum";
    const std::filesystem::path made = run_->dir() / "minimum";
    ProcessResult make = run_->run({std::string(CAPLUME_SOURCE_DIR) + "/scripts/make_minimum",
                                    std::string(CAPLUME_BUILD_DIR) + "/caplume", made.string()});
    ASSERT_TRUE(make.ok()) << make.output;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(made)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"vp_tavrune_minimum_1_1.json", "vp_tavrune_minimum_1_2.json",
                                        "vp_tavrune_minimum_1_3.json", "vp_tavrune_minimum_1_4.json"}));
    for (const std::string& name : names)
        EXPECT_EQ(base::read_file(made / name), base::read_file(shipped / name))
            << name << " differs from what `make minimum` writes; run it and commit the result";

    ProcessResult valid = caplume({"validate", "-i", shipped.string()});
    EXPECT_TRUE(valid.ok()) << valid.output;

    const std::string report_path = (run_->dir() / "minimum_report.json").string();
    ProcessResult checked = caplume(
        {"check", "-i", shipped.string(), "--device", device_path_, "--format", "json", "-o", report_path});
    EXPECT_EQ(checked.status, 0) << checked.output;
    const Json report = profiles::parse_json_text(base::read_file(report_path));
    std::set<std::string> supported;
    for (const Json& p : report["profiles"])
        if (p["supported"].get<bool>()) supported.insert(p["profile"].get<std::string>());
    EXPECT_EQ(supported, (std::set<std::string>{"VP_TAVRUNE_minimum_1_1", "VP_TAVRUNE_minimum_1_2",
                                                "VP_TAVRUNE_minimum_1_3", "VP_TAVRUNE_minimum_1_4"}))
        << base::write_json(report);
    for (const Json& f : report["findings"]) EXPECT_EQ(f["severity"], "warning") << base::write_json(f);
}

}  // namespace
}  // namespace caplume::check
