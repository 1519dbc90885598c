// Extracting profiles: each of 200 profiles (renamed copies of the examples,
// loaded once) extracted on its own in both modes, in-process, reported per
// profile (goal: under 5 ms each); and the whole `caplume extract` command in
// a fresh process, loading the 100 files.
//
//   bench_extract
#include <sstream>
#include <string>

#include "base/logging.h"
#include "base/temp_dir.h"
#include "bench_util.h"
#include "example_copies.h"
#include "profiles/profile_combine.h"
#include "profiles/profile_extract.h"
#include "profiles/profile_files.h"

namespace {
constexpr const char* kBench = "extract";
constexpr int kRuns = 5;
}  // namespace

int main() {
    namespace profiles = caplume::profiles;
    std::ostringstream sink;
    caplume::base::set_log_sink(&sink);

    caplume::base::TempDir dir;
    // The two example files hold two profiles each: 50 copies of each give 200.
    bench::ExampleCopies copies = bench::write_example_copies(dir, 50);
    profiles::DocumentMap map = profiles::load_profiles_jsons(dir.path());
    std::vector<std::string> names;
    for (const auto& input : profiles::all_profiles(map)) names.push_back(input.name);

    size_t blocks = 0;
    auto per_profile_ms = [&](profiles::ExtractMode mode) {
        double total = bench::median_ms(kRuns, [&] {
            for (const auto& name : names)
                if (auto doc = profiles::extract_profile(map, {name}, mode))
                    blocks += doc->at("capabilities").size();
        });
        return total / static_cast<double>(names.size());
    };
    double reference_ms = per_profile_ms(profiles::ExtractMode::Reference);
    double pull_ms = per_profile_ms(profiles::ExtractMode::Pull);

    std::string binary = std::string(CAPLUME_BUILD_DIR) + "/caplume";
    caplume::base::TempDir out;
    double command_ms = bench::median_ms(kRuns, [&] {
        bench::run_child({binary, "extract", "-i", dir.path(), "-o", out / "out.json", "--input-profiles",
                          names.back(), "-m", "pull-required-profiles", "--quiet"});
    });

    bench::print_figure(kBench, "profiles", static_cast<double>(names.size()));
    bench::print_figure(kBench, "files", static_cast<double>(copies.files));
    bench::print_figure(kBench, "reference_ms_per_profile", reference_ms);
    bench::print_figure(kBench, "pull_ms_per_profile", pull_ms);
    bench::print_figure(kBench, "command_ms", command_ms);
    return blocks == 0 ? 1 : 0;
}
