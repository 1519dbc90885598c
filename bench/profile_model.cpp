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
#include "example_copies.h"
#include "gen/vulkan_profile.h"
#include "gen/vulkan_registry.h"

namespace {

constexpr const char* kBench = "profile_model";
constexpr int kCopies = 100;  // of each of the two examples: 200 files
constexpr int kRuns = 7;

using caplume::base::Json;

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
    const bench::ExampleCopies copies = bench::write_example_copies(dir, kCopies);
    const size_t files = copies.files;
    const size_t expected_profiles = copies.profiles;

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
