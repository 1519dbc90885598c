// Every command that reads profiles, on one chain of 100,000 required
// profiles (each requiring the next): none may recurse through it or report
// each profile on it. Those that follow required profiles stop with one
// ERROR line; the figure is each command's time, in-process, the registry
// model already built (it is memoised across runs).
//
//   bench_long_chain
#include <sstream>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "base/file_io.h"
#include "base/logging.h"
#include "base/temp_dir.h"
#include "bench_util.h"
#include "profile_chain.h"

namespace {
constexpr const char* kBench = "long_chain";
constexpr size_t kLength = 100000;
}  // namespace

int main() {
    caplume::base::TempDir dir;
    const std::string input = dir / "chain.json";
    const std::string device = dir / "device.json";
    caplume::base::write_file_atomic(input, caplume::testdata::profile_chain_file(kLength));
    caplume::base::write_file_atomic(device, caplume::testdata::profile_chain_file(1));
    const std::string out = dir / "out";
    caplume::base::create_directories(out);  // library writes into an existing folder
    const std::vector<std::pair<const char*, std::vector<std::string>>> commands = {
        {"summary", {"summary", "-i", input, "-o", out + ".txt"}},
        {"validate", {"validate", "-i", input, "-m", "analysis"}},
        {"transform", {"transform", "-i", input, "-o", out + ".json", "--pull", "required-capabilities"}},
        {"combine", {"combine", "-i", input, "-o", out + ".json", "--input-profiles", "VP_C_0"}},
        {"extract",
         {"extract", "-i", input, "-o", out + ".json", "--input-profiles", "VP_C_0", "-m",
          "pull-required-profiles"}},
        {"min_api_version", {"min-api-version", "-i", input}},
        {"library", {"library", "-i", input, "-o", out}},
        {"doc", {"doc", "-i", input, "-o", out + ".md"}},
        {"check", {"check", "-i", input, "--device", device}},
    };
    std::ostringstream sink;
    caplume::base::set_log_sink(&sink);
    caplume::base::set_output_sink(&sink);
    bench::print_figure(kBench, "profiles", static_cast<double>(kLength));
    for (const auto& [name, args] : commands) {
        int status = 0;
        double ms = bench::median_ms(3, [&] { status = caplume::app::run_main(args); });
        bench::print_figure(kBench, (std::string(name) + "_ms").c_str(), ms);
        bench::print_figure(kBench, (std::string(name) + "_status").c_str(), status);
        sink.str("");
    }
    return 0;
}
