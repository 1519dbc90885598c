// The whole `caplume tests` command on the real registry (profile and test
// source), each run a fresh process, beside the `schema` command measured the
// same way (the goal is under twice its time); the generated test count; and
// the time g++ takes to compile the generated test source at -O0 with our
// helper header and GoogleTest (one run, as the compile is long).
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {
constexpr const char* kBench = "tests_gen";
}  // namespace

int main(int argc, char** argv) {
    std::string registry = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    std::string caplume = std::string(CAPLUME_BUILD_DIR) + "/caplume";
    std::string tmp = "/tmp/caplume-bench-tests-" + std::to_string(getpid());
    std::string profile = tmp + ".json", source = tmp + ".cpp", schema = tmp + "-schema.json";
    const int runs = 7;

    double tests = bench::median_child_ms(
        {caplume, "tests", "-r", registry, "--output-profile", profile, "--output-cpp", source}, runs);
    double schema_ms = bench::median_child_ms({caplume, "schema", "-r", registry, "-o", schema}, runs);
    if (tests < 0 || schema_ms < 0) {
        std::fprintf(stderr, "tests_gen: a command failed\n");
        return 1;
    }
    std::ifstream in(source);
    size_t count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("TEST_F(", 0) == 0) ++count;

    std::string src = CAPLUME_SOURCE_DIR;
    double compile = bench::median_command_ms(
        1, "g++ -std=c++17 -O0 -DJSON_TEST_FILES_PATH='\"/tmp/\"' -I " + src +
               "/third_party/vulkan/usr/include -I " + src + "/third_party/vulkan-utility/usr/include -I " +
               src + "/src/gen/tests/runtime -I " + src + "/src/gen/layer/runtime -c " + source + " -o " +
               tmp + ".o");
    for (const std::string& f : {profile, source, schema, tmp + ".o"}) std::remove(f.c_str());

    bench::print_figure(kBench, "command_ms", tests);
    bench::print_figure(kBench, "schema_command_ms", schema_ms);
    bench::print_figure(kBench, "command_over_schema", tests / schema_ms);
    bench::print_figure(kBench, "generated_tests", static_cast<double>(count));
    bench::print_figure(kBench, "compile_O0_ms", compile);
    return 0;
}
