// The whole `caplume schema` command on the real registry (with the video
// standard), each run a fresh process from start to exit, beside the anchors
// measured in the same run: a bare pugixml parse of vk.xml and Python's
// ElementTree parse of it. Also the peak memory of the command.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {
constexpr const char* kBench = "schema";
}

int main(int argc, char** argv) {
    std::string registry = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    std::string caplume = std::string(CAPLUME_BUILD_DIR) + "/caplume";
    std::string out = "/tmp/caplume-bench-schema-" + std::to_string(getpid()) + ".json";
    const int runs = 10;

    std::vector<double> wall, peak;
    for (int i = 0; i < runs; ++i) {
        bench::ChildResult r = bench::run_child({caplume, "schema", "-r", registry, "-o", out});
        if (r.status != 0) {
            std::fprintf(stderr, "schema: the command failed (status %d)\n", r.status);
            return 1;
        }
        wall.push_back(r.ms);
        peak.push_back(r.peak_mb);
    }
    std::remove(out.c_str());
    double command_ms = bench::median(wall);
    double parse_ms = bench::pugixml_parse_ms(registry, runs);
    double etree_ms = bench::python_etree_parse_ms(registry, runs);

    bench::print_figure(kBench, "command_ms", command_ms);
    bench::print_figure(kBench, "pugixml_parse_ms", parse_ms);
    bench::print_figure(kBench, "python_etree_parse_ms", etree_ms);
    bench::print_figure(kBench, "command_over_parse", command_ms / parse_ms);
    bench::print_figure(kBench, "etree_over_command", etree_ms / command_ms);
    bench::print_figure(kBench, "peak_mb", bench::median(peak));
    return 0;
}
