// The whole `caplume layer` command on the real registry, each run a fresh
// process, beside the `schema` command measured the same way (the goal is
// under twice its time); the generated line count; and the time g++ takes
// to compile the generated file at -O0 and -O2 (the layer's headers and
// JsonCpp included; one run each, as the compiles are long).
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {
constexpr const char* kBench = "layer";
}  // namespace

int main(int argc, char** argv) {
    std::string registry = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    std::string caplume = std::string(CAPLUME_BUILD_DIR) + "/caplume";
    std::string tmp = "/tmp/caplume-bench-layer-" + std::to_string(getpid());
    std::string out = tmp + ".cpp", schema = tmp + ".json";
    const int runs = 7;

    double layer = bench::median_child_ms({caplume, "layer", "-r", registry, "-o", out}, runs);
    double schema_ms = bench::median_child_ms({caplume, "schema", "-r", registry, "-o", schema}, runs);
    if (layer < 0 || schema_ms < 0) {
        std::fprintf(stderr, "layer: a command failed\n");
        return 1;
    }
    std::ifstream in(out);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;

    std::string includes = std::string(" -I ") + CAPLUME_SOURCE_DIR + "/third_party/vulkan/usr/include -I " +
                           CAPLUME_SOURCE_DIR + "/third_party/vulkan-utility/usr/include -I " +
                           CAPLUME_SOURCE_DIR + "/src/gen/layer/runtime -I /usr/include/jsoncpp";
    auto compile_ms = [&](const char* level) {
        return bench::median_command_ms(
            1, "g++ -std=c++17 " + std::string(level) + includes + " -c " + out + " -o " + tmp + ".o");
    };
    double o0 = compile_ms("-O0"), o2 = compile_ms("-O2");
    std::remove(out.c_str());
    std::remove(schema.c_str());
    std::remove((tmp + ".o").c_str());

    bench::print_figure(kBench, "command_ms", layer);
    bench::print_figure(kBench, "schema_command_ms", schema_ms);
    bench::print_figure(kBench, "command_over_schema", layer / schema_ms);
    bench::print_figure(kBench, "generated_lines", static_cast<double>(lines));
    bench::print_figure(kBench, "compile_O0_ms", o0);
    bench::print_figure(kBench, "compile_O2_ms", o2);
    return 0;
}
