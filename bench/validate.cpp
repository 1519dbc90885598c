// Validating a directory of 200 profile files: the example profiles copied
// with their own profile names into a temporary directory.
//
// In-process, the fixed costs are timed apart (building the object model,
// generating and compiling the schema) from the per-file work that follows
// (schema validation of every file; loading and analysing every file); the
// goal is under 2 ms per file for that work. Then the built `caplume
// validate` runs in fresh processes for each mode: total time and peak
// memory.
//
//   bench_validate [vk.xml]
#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/json_schema.h"
#include "base/json_writer.h"
#include "base/logging.h"
#include "base/temp_dir.h"
#include "base/text.h"
#include "bench_util.h"
#include "example_copies.h"
#include "model/object_builder.h"
#include "profiles/profile_files.h"
#include "profiles/profile_validation.h"
#include "schema/profile_data_validation.h"
#include "schema/schema_generator.h"

namespace {

constexpr const char* kBench = "validate";
constexpr int kCopies = 100;  // of each of the two examples: 200 files
constexpr int kRuns = 5;
constexpr double kGoalPerFileMs = 2.0;

using caplume::base::Json;

bool is_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string registry_path = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    std::ostringstream sink;
    caplume::base::set_log_sink(&sink);

    caplume::base::TempDir dir;
    const size_t files = bench::write_example_copies(dir, kCopies).files;

    // Fixed costs, each timed once as a command pays them once.
    double start = bench::now_ms();
    auto vk = caplume::model::buildVulkanObject("vulkan", registry_path, true);
    double model_ms = bench::now_ms() - start;
    start = bench::now_ms();
    Json schema = caplume::schema::VulkanProfilesSchemaGenerator2(*vk).schema();
    double schema_generate_ms = bench::now_ms() - start;
    start = bench::now_ms();
    auto compiled = caplume::base::JsonSchema::compile(schema);
    double schema_compile_ms = bench::now_ms() - start;

    // Per-file work once those exist.
    int passed = 0;
    double schema_files_ms = bench::median_ms(kRuns, [&] {
        sink.str("");
        passed = caplume::profiles::validate_profiles_jsons_data(dir.path(), compiled);
    });
    size_t issues = 0, errors = 0;
    caplume::schema::VulkanProfilesDataValidation validation(*vk);
    double analysis_files_ms = bench::median_ms(kRuns, [&] {
        sink.str("");
        auto map = caplume::profiles::load_profiles_jsons(dir.path());
        auto found = validation.validate_data_issues(map);
        issues = found.size();
        errors = 0;
        for (const auto& issue : found) errors += issue.is_error();
    });
    caplume::base::set_log_sink(nullptr);

    if (passed != static_cast<int>(files) || errors != 0) {
        std::fprintf(stderr, "bench: %d of %zu files passed the schema, %zu analysis errors\n", passed, files,
                     errors);
        return 1;
    }
    const double per_file_ms = (schema_files_ms + analysis_files_ms) / static_cast<double>(files);

    bench::print_figure(kBench, "files", static_cast<double>(files));
    bench::print_figure(kBench, "model_ms", model_ms);
    bench::print_figure(kBench, "schema_generate_ms", schema_generate_ms);
    bench::print_figure(kBench, "schema_compile_ms", schema_compile_ms);
    bench::print_figure(kBench, "schema_files_ms", schema_files_ms);
    bench::print_figure(kBench, "analysis_files_ms", analysis_files_ms);
    bench::print_figure(kBench, "analysis_issues", static_cast<double>(issues));
    bench::print_figure(kBench, "schema_per_file_ms", schema_files_ms / static_cast<double>(files));
    bench::print_figure(kBench, "analysis_per_file_ms", analysis_files_ms / static_cast<double>(files));
    bench::print_figure(kBench, "per_file_ms", per_file_ms);
    bench::print_figure(kBench, "goal_per_file_ms", kGoalPerFileMs);
    bench::print_figure(kBench, "goal_met", per_file_ms < kGoalPerFileMs ? 1.0 : 0.0);

    // The command itself, in fresh processes.
    const std::string binary = std::string(CAPLUME_BUILD_DIR) + "/caplume";
    if (!is_file(binary)) {
        std::fprintf(stderr, "bench: %s is not built; command figures skipped\n", binary.c_str());
        return 0;
    }
    struct Mode {
        const char* figure;
        std::vector<std::string> modes;
    };
    const Mode modes[] = {
        {"both", {"schema", "analysis"}}, {"schema", {"schema"}}, {"analysis", {"analysis"}}};
    for (const auto& mode : modes) {
        std::vector<std::string> args = {binary, "validate", "-r",      registry_path,
                                         "-i",   dir.path(), "--quiet", "-m"};
        args.insert(args.end(), mode.modes.begin(), mode.modes.end());
        std::vector<double> ms, mb;
        for (int i = 0; i < kRuns; ++i) {
            bench::ChildResult r = bench::run_child(args);
            if (r.status != 0) {
                std::fprintf(stderr, "bench: caplume validate (%s) ended with status %d\n", mode.figure,
                             r.status);
                return 1;
            }
            ms.push_back(r.ms);
            mb.push_back(r.peak_mb);
        }
        std::string figure = std::string("command_") + mode.figure;
        bench::print_figure(kBench, (figure + "_ms").c_str(), bench::median(ms));
        bench::print_figure(kBench, (figure + "_peak_mb").c_str(), bench::median(mb));
    }
    return 0;
}
