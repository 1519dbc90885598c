// A pipeline graph over the examples: ten transform steps in one `caplume
// graph` run against one `caplume transform` of the same profiles, both in
// fresh processes. The graph builds the registry model once for all its
// steps, so the ten steps should cost under twice the single step.
//
//   bench_graph [vk.xml]
#include <string>

#include "base/temp_dir.h"
#include "bench_util.h"

namespace {
constexpr const char* kBench = "graph";
constexpr int kRuns = 5;
constexpr int kSteps = 10;
}  // namespace

int main(int argc, char** argv) {
    const std::string registry_path = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    const std::string examples = std::string(CAPLUME_SOURCE_DIR) + "/examples";
    const std::string binary = std::string(CAPLUME_BUILD_DIR) + "/caplume";
    caplume::base::TempDir dir;

    // Each step reads the previous step's output, so the steps also run in a chain.
    std::string nodes;
    for (int i = 0; i < kSteps; ++i) {
        std::string input = i == 0 ? examples : "$step" + std::to_string(i - 1) + ".output";
        nodes += std::string(i ? ",\n" : "") + R"(    {"id": "step)" + std::to_string(i) +
                 R"(", "command": "transform", "args": {"input": ")" + input + R"(", "output": ")" +
                 dir.path() + "/out" + std::to_string(i) + R"(", "pull": ["ignore-unsupported"]}})";
    }
    std::string graph = dir.write("graph.json", "{\"nodes\": [\n" + nodes + "\n]}\n");

    bench::ChildResult check = bench::run_child({binary, "graph", "-i", graph, "-r", registry_path});
    if (check.status != 0) {
        std::fprintf(stderr, "bench: the graph failed with status %d\n", check.status);
        return 1;
    }
    double graph_ms = bench::median_ms(kRuns, [&] {
        bench::run_child({binary, "graph", "-i", graph, "-r", registry_path, "--quiet"});
    });
    double transform_ms = bench::median_ms(kRuns, [&] {
        bench::run_child({binary, "transform", "-r", registry_path, "-i", examples, "-o",
                          dir.path() + "/single", "--pull", "ignore-unsupported", "--quiet"});
    });

    bench::print_figure(kBench, "steps", kSteps);
    bench::print_figure(kBench, "graph_ms", graph_ms);
    bench::print_figure(kBench, "one_transform_ms", transform_ms);
    bench::print_figure(kBench, "graph_to_one_step_ratio", graph_ms / transform_ms);
    return 0;
}
