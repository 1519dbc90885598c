// The whole `caplume doc` command, each run a fresh process from start to
// exit: over examples/ alone, and over examples/ with 50 renamed copies of
// each example file (many columns, many files). Beside it, in the same run,
// the `schema` command on the same registry: the goal is a doc run under
// twice its time.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/temp_dir.h"
#include "bench_util.h"
#include "example_copies.h"

namespace {
constexpr const char* kBench = "doc";
}  // namespace

int main(int argc, char** argv) {
    std::string registry = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    std::string caplume = std::string(CAPLUME_BUILD_DIR) + "/caplume";
    caplume::base::TempDir dir;
    caplume::base::TempDir copies;
    bench::ExampleCopies written = bench::write_example_copies(copies, 50);
    const std::string examples = std::string(CAPLUME_SOURCE_DIR) + "/examples";
    // The renamed copies beside the examples themselves.
    for (const auto& entry : caplume::base::list_directory(examples))
        copies.write(entry.string(), caplume::base::read_file(examples + "/" + entry.string()));
    const int runs = 7;

    double examples_ms =
        bench::median_child_ms({caplume, "doc", "-r", registry, "-i", examples, "-o", dir / "e.md"}, runs);
    double copies_ms = bench::median_child_ms(
        {caplume, "doc", "-r", registry, "-i", copies.path(), "-o", dir / "c.md"}, runs);
    double schema_ms =
        bench::median_child_ms({caplume, "schema", "-r", registry, "-o", dir / "s.json"}, runs);
    if (examples_ms < 0 || copies_ms < 0 || schema_ms < 0) return 1;

    bench::print_figure(kBench, "examples_ms", examples_ms);
    bench::print_figure(kBench, "copies_ms", copies_ms);
    bench::print_figure(kBench, "copies_files", static_cast<double>(written.files));
    bench::print_figure(kBench, "schema_ms", schema_ms);
    bench::print_figure(kBench, "examples_over_schema", examples_ms / schema_ms);
    bench::print_figure(kBench, "copies_over_schema", copies_ms / schema_ms);
    return 0;
}
