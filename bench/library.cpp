// The whole `caplume library` command, each run a fresh process: over
// examples/ and over 50 renamed copies of every example file (time and peak
// memory), beside the `schema` command on the same registry. Then the
// compile time (g++ -O0, -fsyntax-only excluded: a full compile to an object)
// of a file that includes the generated header-only library for examples/,
// beside one that only includes <vulkan/vulkan.h>. Last, a library of 1,000
// profiles (renamed copies of the examples): its generation time, its line
// count, and the g++ -O0 compile time and peak memory of a file including it.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/temp_dir.h"
#include "bench_util.h"
#include "example_copies.h"

namespace {

constexpr const char* kBench = "library";

bool command_median(const std::vector<std::string>& argv, int runs, double& ms, double& peak) {
    std::vector<double> wall, mem;
    for (int i = 0; i < runs; ++i) {
        bench::ChildResult r = bench::run_child(argv);
        if (r.status != 0) {
            std::fprintf(stderr, "library: the command failed (status %d)\n", r.status);
            return false;
        }
        wall.push_back(r.ms);
        mem.push_back(r.peak_mb);
    }
    ms = bench::median(wall);
    peak = bench::median(mem);
    return true;
}

}  // namespace

int main() {
    const std::string caplume = std::string(CAPLUME_BUILD_DIR) + "/caplume";
    const std::string registry = CAPLUME_REAL_REGISTRY;
    const std::string examples = std::string(CAPLUME_SOURCE_DIR) + "/examples";
    caplume::base::TempDir dir;
    const std::string out = dir.path() + "/inc/vulkan";
    std::filesystem::create_directories(out);
    const int runs = 5;

    double examples_ms = 0, examples_mb = 0, copies_ms = 0, copies_mb = 0, schema_ms = 0, schema_mb = 0;
    if (!command_median({caplume, "library", "--quiet", "-r", registry, "-i", examples, "-o", out}, runs,
                        examples_ms, examples_mb))
        return 1;
    caplume::base::TempDir copies;
    bench::ExampleCopies written = bench::write_example_copies(copies, 50);
    const std::string copies_out = dir.path() + "/copies";
    std::filesystem::create_directories(copies_out);
    if (!command_median(
            {caplume, "library", "--quiet", "-r", registry, "-i", copies.path(), "-o", copies_out}, runs,
            copies_ms, copies_mb))
        return 1;
    const std::string schema_out = dir.path() + "/schema.json";
    if (!command_median({caplume, "schema", "-r", registry, "-o", schema_out}, runs, schema_ms, schema_mb))
        return 1;

    // Compile times with g++ -O0 against the headers of third_party/.
    const std::string include = std::string(CAPLUME_SOURCE_DIR) + "/third_party/vulkan/usr/include";
    const std::string bare = dir.path() + "/bare.cpp";
    const std::string with = dir.path() + "/with.cpp";
    std::ofstream(bare) << "#include <vulkan/vulkan.h>\nint main() { return 0; }\n";
    std::ofstream(with) << "#include <vulkan/vulkan_profiles.hpp>\nint main() { uint32_t n = 0; "
                           "return vpGetProfiles(&n, nullptr); }\n";
    auto compile = [&](const std::string& src) {
        return "g++ -std=c++17 -O0 -I '" + include + "' -I '" + dir.path() + "/inc' -c '" + src + "' -o '" +
               src + ".o'";
    };
    double bare_ms = bench::median_command_ms(runs, compile(bare));
    double with_ms = bench::median_command_ms(runs, compile(with));

    // 1,000 profiles: one generation and one compile (the compile takes a
    // minute or more).
    caplume::base::TempDir thousand;
    bench::ExampleCopies perCopy = bench::write_example_copies(thousand, 1);
    const int copiesFor1000 = static_cast<int>((1000 + perCopy.profiles - 1) / perCopy.profiles);
    caplume::base::TempDir thousandIn;
    bench::ExampleCopies big = bench::write_example_copies(thousandIn, copiesFor1000);
    const std::string bigOut = dir.path() + "/big/vulkan";
    std::filesystem::create_directories(bigOut);
    double big_ms = 0, big_mb = 0;
    if (!command_median({caplume, "library", "--quiet", "-r", registry, "-i", thousandIn.path(), "-o", bigOut,
                         "--mode", "header-only"},
                        3, big_ms, big_mb))
        return 1;
    size_t big_lines = 0;
    {
        std::ifstream lib(bigOut + "/vulkan_profiles.hpp");
        for (std::string line; std::getline(lib, line);) ++big_lines;
    }
    const std::string bigSrc = dir.path() + "/big_main.cpp";
    std::ofstream(bigSrc) << "#include <vulkan/vulkan_profiles.hpp>\nint main() { uint32_t n = 0; "
                             "return vpGetProfiles(&n, nullptr); }\n";
    bench::ChildResult bigCompile =
        bench::run_child({"/usr/bin/g++", "-std=c++17", "-O0", "-I", include, "-I", dir.path() + "/big", "-c",
                          bigSrc, "-o", bigSrc + ".o"});
    if (bigCompile.status != 0) {
        std::fprintf(stderr, "library: the 1,000-profile library does not compile\n");
        return 1;
    }

    bench::print_figure(kBench, "examples_command_ms", examples_ms);
    bench::print_figure(kBench, "examples_peak_mb", examples_mb);
    bench::print_figure(kBench, "copies_profiles", static_cast<double>(written.profiles));
    bench::print_figure(kBench, "copies_command_ms", copies_ms);
    bench::print_figure(kBench, "copies_peak_mb", copies_mb);
    bench::print_figure(kBench, "schema_command_ms", schema_ms);
    bench::print_figure(kBench, "examples_over_schema", examples_ms / schema_ms);
    bench::print_figure(kBench, "copies_over_schema", copies_ms / schema_ms);
    bench::print_figure(kBench, "compile_bare_vulkan_ms", bare_ms);
    bench::print_figure(kBench, "compile_with_library_ms", with_ms);
    bench::print_figure(kBench, "library_added_over_bare", (with_ms - bare_ms) / bare_ms);
    bench::print_figure(kBench, "thousand_profiles", static_cast<double>(big.profiles));
    bench::print_figure(kBench, "thousand_command_ms", big_ms);
    bench::print_figure(kBench, "thousand_over_schema", big_ms / schema_ms);
    bench::print_figure(kBench, "thousand_lines", static_cast<double>(big_lines));
    bench::print_figure(kBench, "thousand_compile_ms", bigCompile.ms);
    bench::print_figure(kBench, "thousand_compile_peak_mb", bigCompile.peak_mb);
    return 0;
}
