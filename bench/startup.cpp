// Every command over examples/ as users run it: each run a fresh process
// from start to exit (median of several), with a warm model cache (in a
// private directory of this run) and without it (--no-cache), beside the
// anchor measured the same way in the same run: a process that only parses
// vk.xml with pugixml. Also `caplume version` and the peak memory of each
// command with and without the cache.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

constexpr const char* kBench = "startup";

struct Figures {
    double ms = 0;
    double peak_mb = 0;
};

Figures run(const std::vector<std::string>& argv, int runs) {
    std::vector<double> wall, peak;
    for (int i = 0; i < runs; ++i) {
        bench::ChildResult r = bench::run_child(argv);
        if (r.status != 0) {
            std::fprintf(stderr, "startup: '%s %s' failed (status %d)\n", argv[0].c_str(), argv[1].c_str(),
                         r.status);
            std::exit(1);
        }
        wall.push_back(r.ms);
        peak.push_back(r.peak_mb);
    }
    return {bench::median(wall), bench::median(peak)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--parse-child") {
        pugi::xml_document doc;
        return doc.load_file(argv[2], pugi::parse_default | pugi::parse_ws_pcdata) ? 0 : 1;
    }
    const std::string registry = CAPLUME_REAL_REGISTRY;
    const std::string caplume = std::string(CAPLUME_BUILD_DIR) + "/caplume";
    const std::string examples = std::string(CAPLUME_SOURCE_DIR) + "/examples/";
    char tmpl[] = "/tmp/caplume-bench-startup-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string tmp = tmpl;
    // The cache of this run only: the user's is neither used nor touched.
    setenv("XDG_CACHE_HOME", (tmp + "/cache").c_str(), 1);
    const int runs = 7;

    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    Figures parse = run({self, "--parse-child", registry}, runs);
    bench::print_figure(kBench, "bare_parse_process_ms", parse.ms);

    const std::string schema = tmp + "/profiles.json";
    struct Command {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Command> commands = {
        {"version", {"version"}},
        {"summary", {"summary", "-i", examples}},
        {"schema", {"schema", "-o", schema}},
        {"transform", {"transform", "-i", examples, "-o", tmp + "/transformed/"}},
        {"combine",
         {"combine", "-i", examples, "-o", tmp + "/combined.json", "--mode", "union", "--profile-name",
          "VP_BENCH_everything"}},
        {"library", {"library", "-i", examples, "-o", tmp + "/library"}},
        {"doc", {"doc", "-i", examples, "-o", tmp + "/profiles.md"}},
        {"check",
         {"check", "-i", examples + "vp_tavrune_desktop.json", "--input-profiles",
          "VP_TAVRUNE_desktop_baseline_2024", "--device", examples + "vp_tavrune_desktop.json",
          "--device-profile", "VP_TAVRUNE_desktop_advanced_2025", "-o", tmp + "/report.txt"}},
        {"layer", {"layer", "-o", tmp + "/layer.cpp"}},
        {"tests",
         {"tests", "--output-profile", tmp + "/VP_BENCH_generated.json", "--output-cpp", tmp + "/tests.cpp"}},
        {"min_api_version", {"min-api-version", "-i", examples}},
        {"extract",
         {"extract", "-i", examples, "-o", tmp + "/extracted.json", "--input-profiles",
          "VP_TAVRUNE_desktop_advanced_2025"}},
        {"validate", {"validate", "-i", examples, "-s", schema}},
    };
    std::filesystem::create_directories(tmp + "/library");
    for (const Command& c : commands) {
        std::vector<std::string> argv{caplume};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::vector<std::string> no_cache = argv;
        no_cache.push_back("--no-cache");
        Figures fresh = run(no_cache, runs);
        run(argv, 1);  // fills the cache
        Figures warm = run(argv, runs);
        std::string name = c.name;
        bench::print_figure(kBench, (name + "_no_cache_ms").c_str(), fresh.ms);
        bench::print_figure(kBench, (name + "_warm_cache_ms").c_str(), warm.ms);
        bench::print_figure(kBench, (name + "_warm_cache_over_bare_parse").c_str(), warm.ms / parse.ms);
        bench::print_figure(kBench, (name + "_no_cache_peak_mb").c_str(), fresh.peak_mb);
        bench::print_figure(kBench, (name + "_warm_cache_peak_mb").c_str(), warm.peak_mb);
    }
    std::filesystem::remove_all(tmp);
    return 0;
}
