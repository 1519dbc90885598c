// Building the generators' VulkanRegistry (with video.xml) from the real
// registry, each run in a fresh process so that no warm heap flatters it,
// beside the two anchors: a bare pugixml parse of vk.xml and Python's
// ElementTree parse of it, each also in a fresh process (the warm, repeated
// in-process parses are printed too); and the same model read from a warm
// model cache (a private one of this run) in a fresh process.
//
//   bench_generator_registry [vk.xml]
//
// The program re-executes itself with `--child <what> <registry> <out>`; the
// child times its own work and writes the milliseconds to <out>.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/logging.h"
#include "bench_util.h"
#include "gen/vulkan_registry.h"
#include "gen/vulkan_registry_cache.h"
#include "model/model_cache.h"

namespace {

constexpr const char* kBench = "generator_registry";
constexpr int kRuns = 10;

// The model cache of this run only, never the user's: named after the
// parent process, which removes it at the end.
std::string cache_dir(pid_t parent) {
    return "/tmp/bench_generator_registry_cache_" + std::to_string(parent);
}

int run_as_child(const std::string& what, const std::string& registry, const std::string& out) {
    caplume::base::set_level(caplume::base::Level::Off);
    if (what == "cache") caplume::model::setModelCacheRoot(cache_dir(getppid()));
    // The model and document live past the timer: the commands never see
    // their destruction either.
    std::unique_ptr<caplume::gen::VulkanRegistry> reg;
    pugi::xml_document doc;
    double start = bench::now_ms();
    size_t items = 0;
    if (what == "model") {
        reg = std::make_unique<caplume::gen::VulkanRegistry>(registry);
    } else if (what == "cache") {
        reg = caplume::gen::loadOrBuildVulkanRegistry(registry);
    } else {
        doc.load_file(registry.c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
        items = doc.first_child() ? 1 : 0;
    }
    if (reg) items = reg->structs.size() + reg->enums.size() + reg->videoCodecs.size();
    double ms = bench::now_ms() - start;
    std::ofstream(out) << ms << "\n";
    std::fflush(nullptr);
    _exit(items > 0 ? 0 : 3);
}

// One child run: its own timing of the work and its peak memory.
struct ChildRun {
    double ms = -1;
    double peak_mb = 0;
};

ChildRun run_one(const std::string& self, const std::string& what, const std::string& registry,
                 const std::string& out) {
    ChildRun run;
    bench::ChildResult r = bench::run_child({self, "--child", what, registry, out});
    if (FILE* fp = std::fopen(out.c_str(), "r")) {
        if (std::fscanf(fp, "%lf", &run.ms) != 1) run.ms = -1;
        std::fclose(fp);
    }
    std::remove(out.c_str());
    if (r.status != 0) run.ms = -1;
    run.peak_mb = r.peak_mb;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return run_as_child(argv[2], argv[3], argv[4]);

    std::string registry = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    std::string self = "/proc/self/exe";
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n > 0) self.assign(buf, static_cast<size_t>(n));

    // The machines these run on are shared and their load changes by the
    // second, so the three contenders take turns in every round instead of
    // running one after the other.
    std::string out = "/tmp/bench_generator_registry_" + std::to_string(getpid()) + ".txt";
    std::vector<double> model, parse, etree, ratios, cached, cache_ratios;
    double peak_mb = 0, parse_peak_mb = 0, cache_peak_mb = 0;
    run_one(self, "cache", registry, out);  // fills the cache
    for (int i = 0; i < kRuns; ++i) {
        ChildRun m = run_one(self, "model", registry, out);
        ChildRun p = run_one(self, "parse", registry, out);
        ChildRun c = run_one(self, "cache", registry, out);
        double e = bench::python_etree_parse_ms(registry, 1);  // one parse in a fresh interpreter
        if (m.ms < 0 || p.ms < 0 || c.ms < 0) {
            std::fprintf(stderr, "%s: a child run failed\n", kBench);
            return 1;
        }
        model.push_back(m.ms);
        parse.push_back(p.ms);
        ratios.push_back(m.ms / p.ms);
        cached.push_back(c.ms);
        cache_ratios.push_back(c.ms / p.ms);
        cache_peak_mb = std::max(cache_peak_mb, c.peak_mb);
        if (e > 0) etree.push_back(e);
        peak_mb = std::max(peak_mb, m.peak_mb);
        parse_peak_mb = std::max(parse_peak_mb, p.peak_mb);
    }
    // Warm, in this process, also taking turns.
    caplume::base::set_level(caplume::base::Level::Off);
    std::vector<double> bare_warm_runs, model_warm_runs;
    for (int i = 0; i < kRuns; ++i) {
        bare_warm_runs.push_back(bench::pugixml_parse_ms(registry, 1));
        model_warm_runs.push_back(bench::median_ms(1, [&] { caplume::gen::VulkanRegistry reg(registry); }));
    }
    double bare_warm = bench::median(bare_warm_runs);
    double model_warm = bench::median(model_warm_runs);
    double etree_warm = bench::python_etree_parse_ms(registry, kRuns);
    double model_ms = bench::median(model);
    double parse_ms = bench::median(parse);

    bench::print_figure(kBench, "model_ms", model_ms);
    bench::print_figure(kBench, "bare_parse_ms", parse_ms);
    bench::print_figure(kBench, "bare_parse_warm_ms", bare_warm);
    bench::print_figure(kBench, "ratio_to_bare_parse", model_ms / parse_ms);
    bench::print_figure(kBench, "ratio_to_bare_parse_per_round", bench::median(ratios));
    bench::print_figure(kBench, "warm_cache_ms", bench::median(cached));
    bench::print_figure(kBench, "warm_cache_ratio_to_bare_parse", bench::median(cached) / parse_ms);
    bench::print_figure(kBench, "warm_cache_ratio_to_bare_parse_per_round", bench::median(cache_ratios));
    bench::print_figure(kBench, "model_warm_ms", model_warm);
    bench::print_figure(kBench, "ratio_warm_to_bare_parse_warm", model_warm / bare_warm);
    if (!etree.empty()) {
        double etree_ms = bench::median(etree);
        bench::print_figure(kBench, "etree_parse_ms", etree_ms);
        bench::print_figure(kBench, "ratio_to_etree_parse", model_ms / etree_ms);
    }
    if (etree_warm > 0) bench::print_figure(kBench, "etree_parse_warm_ms", etree_warm);
    bench::print_figure(kBench, "peak_mb", peak_mb);
    bench::print_figure(kBench, "bare_parse_peak_mb", parse_peak_mb);
    bench::print_figure(kBench, "warm_cache_peak_mb", cache_peak_mb);
    std::filesystem::remove_all(cache_dir(getpid()));
    return 0;
}
