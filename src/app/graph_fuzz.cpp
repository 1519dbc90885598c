// libFuzzer target: any graph file through everything `graph` does before a
// step runs: the schema check, node checks, dependency order, reference
// resolution and argument lists, and each ordinary step's argument list
// through the command-line parser. No step runs. Nothing may crash, hang, or
// throw anything but base::Error.
#include <cstddef>
#include <cstdint>

#include "app/cli.h"
#include "app/front_end.h"
#include "app/graph_runner.h"
#include "base/error.h"
#include "base/fuzz_input.h"
#include "base/logging.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace caplume;
    static const bool quiet = [] {
        base::set_level(base::Level::Off);
        return true;
    }();
    (void)quiet;
    auto parsed = base::parse_fuzz_json(data, size);
    if (!parsed) return 0;
    try {
        app::GraphPlan plan = app::plan_graph(*parsed, "fuzz.json", {"vk.xml", false, false, ""});
        for (const auto& step : plan.steps) {
            if (step.batch) continue;
            try {
                (void)app::parse_command_line(step.argv);
            } catch (const base::UsageError&) {
            } catch (const app::EarlyExit&) {
            }
        }
    } catch (const base::Error&) {
    }
    return 0;
}
