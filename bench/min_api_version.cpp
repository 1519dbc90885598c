// `caplume min-api-version -m evaluate` over 200 profile files (renamed
// copies of the examples, two profiles each) with 3 local schemas (the
// generated schema of the registry under three header versions, so every
// profile is validated against all three), in a fresh process each run.
// The per-file cost is the difference to a run over 2 files, spread over
// the 198 extra files, so start-up and the registry model drop out.
//
//   bench_min_api_version [vk.xml]
#include <string>

#include "base/temp_dir.h"
#include "bench_util.h"
#include "example_copies.h"

namespace {
constexpr const char* kBench = "min_api_version";
constexpr int kRuns = 5;
}  // namespace

int main(int argc, char** argv) {
    const std::string registry_path = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    const std::string binary = std::string(CAPLUME_BUILD_DIR) + "/caplume";
    caplume::base::TempDir schemas, many, few, out;
    for (const char* header : {"363", "300", "250"})
        if (bench::run_child({binary, "schema", "-r", registry_path, "-o",
                              schemas / (std::string("profiles-0.8.2-") + header + ".json"), "--quiet"})
                .status != 0)
            return 1;
    bench::ExampleCopies copies = bench::write_example_copies(many, 100);
    bench::ExampleCopies single = bench::write_example_copies(few, 1);

    bool failed = false;
    auto command_ms = [&](const caplume::base::TempDir& input) {
        return bench::median_ms(kRuns, [&] {
            failed |=
                bench::run_child({binary, "min-api-version", "-m", "evaluate", "-r", registry_path, "-i",
                                  input.path(), "--schemas", schemas.path(), "-o", out.path(), "--quiet"})
                    .status != 0;
        });
    };
    double many_ms = command_ms(many);
    double few_ms = command_ms(few);

    bench::print_figure(kBench, "files", static_cast<double>(copies.files));
    bench::print_figure(kBench, "profiles", static_cast<double>(copies.profiles));
    bench::print_figure(kBench, "command_ms", many_ms);
    bench::print_figure(kBench, "command_2_files_ms", few_ms);
    bench::print_figure(kBench, "per_file_ms",
                        (many_ms - few_ms) / static_cast<double>(copies.files - single.files));
    return failed ? 1 : 0;
}
