// Parsing profile files into the generators' profile model once the
// VulkanRegistry is built: 200 files made from the example profiles (each
// copy with its own profile names, required-profile links renamed alike) in
// a temporary directory, loaded and modelled by VulkanProfilesFiles, beside
// the bare read-and-parse of the same files (the floor of the model).
//
//   bench_profile_model [vk.xml]
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/logging.h"
#include "base/temp_dir.h"
#include "base/text.h"
#include "bench_util.h"
#include "gen/vulkan_profile.h"
#include "gen/vulkan_registry.h"

namespace {

constexpr const char* kBench = "profile_model";
constexpr int kCopies = 100;  // of each of the two examples: 200 files
constexpr int kRuns = 7;

using caplume::base::Json;

// A copy of an example document whose profiles (and the links between them)
// carry the suffix `_<n>`.
Json renamed(const Json& doc, int n) {
    const std::string suffix = "_" + std::to_string(n);
    Json out = doc;
    Json profiles = Json::object();
    for (auto it = doc["profiles"].begin(); it != doc["profiles"].end(); ++it) {
        Json entry = it.value();
        for (const char* links : {"profiles", "fallback"})
            if (entry.contains(links))
                for (Json& name : entry[links]) name = name.get<std::string>() + suffix;
        profiles[it.key() + suffix] = std::move(entry);
    }
    out["profiles"] = std::move(profiles);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string registry_path = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    // Log lines are formatted as in a real run but not shown.
    std::ostringstream sink;
    caplume::base::set_log_sink(&sink);

    double start = bench::now_ms();
    caplume::gen::VulkanRegistry registry(registry_path);
    double registry_ms = bench::now_ms() - start;

    caplume::base::TempDir dir;
    const std::string examples = std::string(CAPLUME_SOURCE_DIR) + "/examples";
    size_t files = 0;
    size_t expected_profiles = 0;
    for (const auto& entry : caplume::base::list_directory(examples)) {
        std::string name = entry.string();
        if (!caplume::base::ends_with(name, ".json")) continue;
        Json doc = caplume::base::parse_json(caplume::base::read_file(examples + "/" + name));
        std::string stem = name.substr(0, name.size() - 5);
        for (int i = 0; i < kCopies; ++i) {
            dir.write(stem + "_" + std::to_string(i) + ".json",
                      caplume::base::write_json(renamed(doc, i)) + "\n");
            ++files;
            expected_profiles += doc["profiles"].size();
        }
    }

    size_t profiles = 0;
    double model_ms = bench::median_ms(kRuns, [&] {
        sink.str("");
        caplume::gen::VulkanProfilesFiles parsed(registry, dir.path());
        profiles = parsed.profiles.size();
    });
    size_t error_lines = 0;
    for (char c : sink.str()) error_lines += c == '\n';

    double parse_ms = bench::median_ms(kRuns, [&] {
        size_t n = 0;
        for (const auto& entry : caplume::base::list_directory(dir.path()))
            n +=
                caplume::base::parse_json(caplume::base::read_file(dir.path() + "/" + entry.string())).size();
        if (n == 0) std::fprintf(stderr, "bench: nothing parsed\n");
    });
    caplume::base::set_log_sink(nullptr);

    if (profiles != expected_profiles) {
        std::fprintf(stderr, "bench: %zu profiles modelled, %zu expected\n", profiles, expected_profiles);
        return 1;
    }
    bench::print_figure(kBench, "files", static_cast<double>(files));
    bench::print_figure(kBench, "profiles", static_cast<double>(profiles));
    bench::print_figure(kBench, "registry_ms", registry_ms);
    bench::print_figure(kBench, "load_and_model_ms", model_ms);
    bench::print_figure(kBench, "read_and_parse_ms", parse_ms);
    bench::print_figure(kBench, "per_profile_ms", model_ms / static_cast<double>(profiles));
    bench::print_figure(kBench, "model_only_per_profile_ms",
                        (model_ms - parse_ms) / static_cast<double>(profiles));
    bench::print_figure(kBench, "ratio_to_bare_parse", model_ms / parse_ms);
    bench::print_figure(kBench, "log_lines_per_run", static_cast<double>(error_lines));
    return 0;
}
