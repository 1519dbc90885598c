// The object model of the real vk.xml with video.xml: one complete build
// (parse, index, walk, model, defaults) timed in fresh processes, as every
// command pays it once per run, beside the anchors measured in the same run
// (a bare pugixml parse of vk.xml, in a fresh process and warm, and
// Python's ElementTree parse of it), and the peak memory of such a process. Then the effect of the query memo
// tables: 10,000 capability-alias queries over real members, on a fresh
// model and again.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "model/model_cache.h"
#include "model/object_builder.h"
#include "model/registry_queries.h"

namespace {

using namespace caplume::model;

constexpr const char* kBench = "object_model";

// The model cache of this run only (beside the children's output file), never the user's.
std::string cache_dir(const std::string& out) { return out + "-cache"; }
std::string out_file() { return "/tmp/caplume-bench-object-model-" + std::to_string(getpid()); }

// Child modes: build the model once (or only parse the file, the floor of
// the same fresh process), write the time to `out`.
int child(const std::string& mode, const std::string& registry, const std::string& out) {
    if (mode == "--cache-child") setModelCacheRoot(cache_dir(out));
    // The model and document live past the timer: the program never frees
    // its model, so neither does the figure.
    std::unique_ptr<VulkanObject> vk;
    pugi::xml_document doc;
    double start = bench::now_ms();
    size_t structs = 0;
    if (mode == "--child") {
        vk = buildVulkanObject("vulkan", registry, true);
        structs = vk->structs.size();
    } else if (mode == "--cache-child") {
        vk = loadOrBuildVulkanObject("vulkan", registry, true);
        structs = vk->structs.size();
    } else {
        doc.load_file(registry.c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
    }
    double ms = bench::now_ms() - start;
    std::ofstream(out) << ms << "\n" << structs << "\n";
    std::fflush(nullptr);
    _exit(0);
}

struct Fresh {
    double ms = 0;       // median time measured inside the child
    double peak_mb = 0;  // median peak memory of the child
    size_t structs = 0;
};

// Runs a child mode `runs` times, each in a fresh process.
Fresh run_fresh(const std::string& self, const std::string& mode, const std::string& registry, int runs) {
    std::string out = out_file();
    std::vector<double> ms, peaks;
    Fresh f;
    for (int i = 0; i < runs; ++i) {
        bench::ChildResult r = bench::run_child({self, mode, registry, out});
        if (r.status != 0) {
            std::fprintf(stderr, "object_model: child run failed\n");
            std::exit(1);
        }
        std::ifstream in(out);
        double t = 0;
        in >> t >> f.structs;
        ms.push_back(t);
        peaks.push_back(r.peak_mb);
    }
    std::remove(out.c_str());
    f.ms = bench::median(ms);
    f.peak_mb = bench::median(peaks);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && (std::string(argv[1]) == "--child" || std::string(argv[1]) == "--parse-child" ||
                      std::string(argv[1]) == "--cache-child"))
        return child(argv[1], argv[2], argv[3]);
    std::string registry = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    const int runs = 10;

    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return 1;
    std::string self(buf, static_cast<size_t>(n));

    // Fresh processes pay the page faults of a growing heap, which cost
    // more than the parse itself on these machines: the fair floor of a
    // fresh build is a fresh parse. The in-process anchors are reported
    // too, beside the model rebuilt in one warm process.
    Fresh model = run_fresh(self, "--child", registry, runs);
    Fresh parse = run_fresh(self, "--parse-child", registry, runs);
    run_fresh(self, "--cache-child", registry, 1);  // fills the cache
    Fresh cached = run_fresh(self, "--cache-child", registry, runs);
    std::filesystem::remove_all(cache_dir(out_file()));
    double warm = bench::median_ms(runs, [&] { buildVulkanObject("vulkan", registry, true); });
    double bare = bench::pugixml_parse_ms(registry, runs);
    double etree = bench::python_etree_parse_ms(registry, runs);

    bench::print_figure(kBench, "model_ms", model.ms);
    bench::print_figure(kBench, "bare_pugixml_parse_fresh_ms", parse.ms);
    bench::print_figure(kBench, "ratio_to_bare_parse", parse.ms > 0 ? model.ms / parse.ms : -1);
    bench::print_figure(kBench, "python_etree_parse_ms", etree);
    bench::print_figure(kBench, "ratio_to_etree_parse", etree > 0 ? model.ms / etree : -1);
    bench::print_figure(kBench, "model_from_cache_ms", cached.ms);
    bench::print_figure(kBench, "cache_ratio_to_bare_parse", parse.ms > 0 ? cached.ms / parse.ms : -1);
    bench::print_figure(kBench, "cache_peak_rss_mb", cached.peak_mb);
    bench::print_figure(kBench, "model_warm_ms", warm);
    bench::print_figure(kBench, "bare_pugixml_parse_ms", bare);
    bench::print_figure(kBench, "ratio_warm_to_bare_parse", bare > 0 ? warm / bare : -1);
    bench::print_figure(kBench, "peak_rss_mb", model.peak_mb);
    bench::print_figure(kBench, "structs", static_cast<double>(model.structs));

    // Memo tables: the same 10,000 queries on a fresh model, then again.
    std::unique_ptr<VulkanObject> vk = buildVulkanObject("vulkan", registry, true);
    std::vector<CapabilityAlias> queries;
    while (queries.size() < 10000) {
        for (const auto& s : vk->structs)
            for (const Member& m : s.value.members)
                if (queries.size() < 10000) queries.push_back(StructCapabilityAlias(s.key, m.name));
    }
    size_t found = 0;
    double first = bench::now_ms();
    for (const CapabilityAlias& q : queries) found += gatherCapabilityAliases(*vk, q).size();
    first = bench::now_ms() - first;
    double second = bench::now_ms();
    for (const CapabilityAlias& q : queries) found += gatherCapabilityAliases(*vk, q).size();
    second = bench::now_ms() - second;
    bench::print_figure(kBench, "capability_aliases_first_pass_ms", first);
    bench::print_figure(kBench, "capability_aliases_second_pass_ms", second);
    bench::print_figure(kBench, "capability_aliases_found", static_cast<double>(found));
    return 0;
}
