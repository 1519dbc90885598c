// Combining many profiles: the union and the intersection of 200 profiles
// (renamed copies of the examples) on the real model, in-process, and the
// whole `caplume combine` command in a fresh process (registry model
// included; goal: under 1 s).
//
//   bench_combine [vk.xml]
#include <sstream>
#include <string>

#include "base/logging.h"
#include "base/temp_dir.h"
#include "bench_util.h"
#include "example_copies.h"
#include "model/object_builder.h"
#include "profiles/profile_combine.h"
#include "profiles/profile_files.h"

namespace {
constexpr const char* kBench = "combine";
constexpr int kRuns = 5;
}  // namespace

int main(int argc, char** argv) {
    namespace profiles = caplume::profiles;
    const std::string registry_path = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    std::ostringstream sink;
    caplume::base::set_log_sink(&sink);

    caplume::base::TempDir dir;
    // Each example file holds two profiles: 50 copies of each give 200.
    bench::ExampleCopies copies = bench::write_example_copies(dir, 50);
    auto vk = caplume::model::initVulkanObject("vulkan", registry_path);
    profiles::DocumentMap map = profiles::load_profiles_jsons(dir.path());
    std::vector<profiles::CombineInput> inputs = profiles::all_profiles(map);
    profiles::VulkanProfilesCombineGenerator generator(*vk);

    size_t sections = 0;
    double union_ms = bench::median_ms(kRuns, [&] {
        sections += generator.combine_capabilities(inputs, profiles::CombineMode::Union).size();
    });
    double intersection_ms = bench::median_ms(kRuns, [&] {
        sections += generator.combine_capabilities(inputs, profiles::CombineMode::Intersection).size();
    });

    std::string binary = std::string(CAPLUME_BUILD_DIR) + "/caplume";
    caplume::base::TempDir out;
    auto command_ms = [&](const char* mode) {
        return bench::median_ms(kRuns, [&] {
            bench::run_child({binary, "combine", "-r", registry_path, "-i", dir.path(), "-o",
                              out / (std::string(mode) + ".json"), "-m", mode, "--quiet"});
        });
    };
    double union_command_ms = command_ms("union");
    double intersection_command_ms = command_ms("intersection");

    bench::print_figure(kBench, "profiles", static_cast<double>(inputs.size()));
    bench::print_figure(kBench, "files", static_cast<double>(copies.files));
    bench::print_figure(kBench, "union_ms", union_ms);
    bench::print_figure(kBench, "intersection_ms", intersection_ms);
    bench::print_figure(kBench, "union_command_ms", union_command_ms);
    bench::print_figure(kBench, "intersection_command_ms", intersection_command_ms);
    return sections == 0 ? 1 : 0;
}
