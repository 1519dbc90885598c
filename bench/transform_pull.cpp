// The required-capability pull over 200 profile files (renamed copies of
// the examples): the pull alone on a model already built, per file (and
// each other pull and strip alone, per file), and the
// whole `caplume transform --pull required-capabilities` command in a fresh
// process (registry model, loading, pull, writing) with its peak memory, and
// the same for the command with every transform; and the promoted and
// required pulls and the whole pipeline on one file holding a chain of
// 1,000 profiles, each requiring the next (linear in the chain's length,
// not quadratic).
//
//   bench_transform_pull [vk.xml]
#include <time.h>

#include <sstream>
#include <string>

#include "base/logging.h"
#include "base/temp_dir.h"
#include "bench_util.h"
#include "example_copies.h"
#include "model/object_builder.h"
#include "profiles/profile_files.h"
#include "transform/required_pull.h"
#include "transform/transform_pipeline.h"

namespace {

constexpr const char* kBench = "transform_pull";
constexpr int kRuns = 5;
constexpr int kChain = 1000;

// One document of `count` profiles P0..P<count-1>, each requiring the
// next, each with a block of its own listing one extension; the first half
// at 1.3, the rest at 1.1.
caplume::base::Json chain_document(int count) {
    using caplume::base::Json;
    Json doc = Json::object();
    doc["$schema"] = "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#";
    doc["capabilities"] = Json::object();
    doc["profiles"] = Json::object();
    for (int i = 0; i < count; ++i) {
        const std::string block = "b" + std::to_string(i);
        doc["capabilities"][block]["extensions"]["VK_KHR_swapchain"] = 1;
        Json entry = Json::object();
        entry["version"] = 1;
        entry["api-version"] = i < count / 2 ? "1.3.0" : "1.1.0";
        entry["capabilities"] = Json::array({block});
        if (i + 1 < count) entry["profiles"] = Json::array({"P" + std::to_string(i + 1)});
        doc["profiles"]["P" + std::to_string(i)] = std::move(entry);
    }
    return doc;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string registry_path = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    std::ostringstream sink;
    caplume::base::set_log_sink(&sink);

    caplume::base::TempDir dir;
    bench::ExampleCopies copies = bench::write_example_copies(dir, 100);
    // The commands first, while this process is small: a child's peak
    // memory counts the pages it shares with its parent until it starts
    // the program.
    const std::string binary = std::string(CAPLUME_BUILD_DIR) + "/caplume";
    double command_ms = 0, peak_mb = 0;
    std::vector<double> times, peaks;
    for (int i = 0; i < 3; ++i) {
        bench::ChildResult r =
            bench::run_child({binary, "transform", "-r", registry_path, "-i", dir.path(), "-o",
                              dir.path() + "/out", "--pull", "required-capabilities"});
        if (r.status != 0)
            std::fprintf(stderr, "bench: the transform command failed (status %d)\n", r.status);
        times.push_back(r.ms);
        peaks.push_back(r.peak_mb);
    }
    command_ms = bench::median(times);
    peak_mb = bench::median(peaks);
    times.clear();
    peaks.clear();
    for (int i = 0; i < 3; ++i) {
        bench::ChildResult r = bench::run_child(
            {binary, "transform", "-r", registry_path, "-i", dir.path(), "-o", dir.path() + "/all", "--pull",
             "required-capabilities", "promoted-extensions", "aliases", "--consolidate", "--strip",
             "helper-values", "duplication", "promoted-extensions", "--sort"});
        if (r.status != 0)
            std::fprintf(stderr, "bench: the whole pipeline command failed (status %d)\n", r.status);
        times.push_back(r.ms);
        peaks.push_back(r.peak_mb);
    }
    const double pipeline_command_ms = bench::median(times);
    const double pipeline_peak_mb = bench::median(peaks);
    auto vk = caplume::model::initVulkanObject("vulkan", registry_path);
    const caplume::profiles::DocumentMap loaded = caplume::profiles::load_profiles_jsons(dir.path());

    const std::vector<caplume::transform::PullBits> pull = {
        caplume::transform::PullBits::REQUIRED_CAPABILITIES};
    // Wall time, and the processor time of this process, which other work on
    // a shared machine does not inflate.
    auto cpu_ms = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    };
    size_t blocks = 0;
    std::vector<double> cpu;
    double pull_ms = bench::median_ms(kRuns, [&] {
        caplume::profiles::DocumentMap map = loaded;  // each run pulls the untouched files
        double start = cpu_ms();
        caplume::transform::pull_required_capabilities_stage(*vk, pull, map);
        cpu.push_back(cpu_ms() - start);
        blocks += map.front().second["capabilities"].size();
    });

    // The other pulls and strips, each alone on the untouched files.
    struct Stage {
        const char* figure;
        caplume::transform::TransformRequest request;
    };
    using caplume::transform::PullBits;
    using caplume::transform::StripBits;
    const Stage stages[] = {
        {"promoted_pull_ms_per_file", {{PullBits::PROMOTED_EXTENSIONS}, false, {}, false}},
        {"alias_pull_ms_per_file", {{PullBits::ALIASES}, false, {}, false}},
        {"promoted_strip_ms_per_file", {{}, false, {StripBits::PROMOTED_EXTENSIONS}, false}},
        {"consolidate_ms_per_file", {{}, true, {}, false}},
        {"helper_strip_ms_per_file", {{}, false, {StripBits::HELPER_VALUES}, false}},
        {"duplication_strip_ms_per_file", {{}, false, {StripBits::DUPLICATION}, false}},
        {"sort_ms_per_file", {{}, false, {}, true}},
        {"pipeline_ms_per_file",
         {{PullBits::REQUIRED_CAPABILITIES, PullBits::PROMOTED_EXTENSIONS, PullBits::ALIASES},
          true,
          {StripBits::HELPER_VALUES, StripBits::DUPLICATION, StripBits::PROMOTED_EXTENSIONS},
          true}},
    };
    std::vector<std::pair<const char*, double>> stage_ms;
    for (const Stage& stage : stages) {
        double ms = bench::median_ms(kRuns, [&] {
            caplume::profiles::DocumentMap map = loaded;
            caplume::transform::transform_profiles_files(*vk, map, stage.request);
            blocks += map.front().second["capabilities"].size();
        });
        stage_ms.emplace_back(stage.figure, ms / static_cast<double>(copies.files));
    }

    // A long chain of required profiles, one file.
    caplume::profiles::DocumentMap chain;
    chain.set("chain.json", chain_document(kChain));
    std::vector<std::pair<const char*, double>> chain_ms;
    chain_ms.emplace_back("chain_promoted_pull_ms", bench::median_ms(3, [&] {
                              caplume::profiles::DocumentMap map = chain;
                              caplume::transform::transform_profiles_files(
                                  *vk, map,
                                  {{caplume::transform::PullBits::PROMOTED_EXTENSIONS}, false, {}, false});
                              blocks += map.front().second["capabilities"].size();
                          }));
    chain_ms.emplace_back("chain_pipeline_ms", bench::median_ms(1, [&] {
                              caplume::profiles::DocumentMap map = chain;
                              caplume::transform::transform_profiles_files(
                                  *vk, map, stages[std::size(stages) - 1].request);
                              blocks += map.front().second["capabilities"].size();
                          }));
    chain_ms.emplace_back("chain_required_pull_ms", bench::median_ms(3, [&] {
                              caplume::profiles::DocumentMap map = chain;
                              caplume::transform::pull_required_capabilities_stage(*vk, pull, map);
                              blocks += map.front().second["capabilities"].size();
                          }));

    bench::print_figure(kBench, "files", static_cast<double>(copies.files));
    bench::print_figure(kBench, "profiles", static_cast<double>(copies.profiles));
    bench::print_figure(kBench, "pull_ms", pull_ms);
    bench::print_figure(kBench, "pull_ms_per_file", pull_ms / static_cast<double>(copies.files));
    bench::print_figure(kBench, "pull_cpu_ms_per_file",
                        bench::median(cpu) / static_cast<double>(copies.files));
    for (const auto& [figure, ms] : stage_ms) bench::print_figure(kBench, figure, ms);
    bench::print_figure(kBench, "chain_profiles", kChain);
    for (const auto& [figure, ms] : chain_ms) bench::print_figure(kBench, figure, ms);
    bench::print_figure(kBench, "command_ms", command_ms);
    bench::print_figure(kBench, "command_peak_mb", peak_mb);
    bench::print_figure(kBench, "pipeline_command_ms", pipeline_command_ms);
    bench::print_figure(kBench, "pipeline_command_peak_mb", pipeline_peak_mb);
    return blocks == 0 ? 1 : 0;
}
