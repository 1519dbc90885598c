#include "app/commands.h"

#include <functional>
#include <map>

#include "app/front_end.h"
#include "base/error.h"
#include "base/logging.h"
#include "profiles/summary.h"
#include "schema/schema_generator.h"
#include "schema/schema_upgrade.h"

namespace caplume::app {

const std::vector<std::string> kPullBits = {"required-capabilities",       "promoted-extensions",
                                            "ignore-extension-versions",   "ignore-unsupported",
                                            "override-with-core-capabilities", "aliases"};
const std::vector<std::string> kStripBits = {"helper-values", "duplication", "promoted-extensions"};

namespace {

void main_version(const Options&) { base::output_stream() << version_string() << "\n" << std::flush; }

void main_summary(const Options& o) {
    profiles::main_summary(o.text("input"), o.text("input_profiles"), o.text("output"));
}

void main_schema(const Options& o) {
    if (o.has("input")) {
        schema::main_schema_upgrade(o.text("input"), o.text("output"),
                                    base::parse_output_format(o.text("format").value_or("pretty")).value());
        return;
    }
    schema::main_schema_generate(o.text("api").value_or("vulkan"), o.text("registry").value_or(""),
                                 o.text("output").value_or(""));
}

}  // namespace

void run_command(const Options& opts) {
    static const std::map<std::string, std::function<void(const Options&)>> drivers = {
        {"version", main_version},
        {"summary", main_summary},
        {"schema", main_schema},
    };
    auto it = drivers.find(opts.command);
    if (it == drivers.end()) throw base::Error("The '" + opts.command + "' command is not available yet");
    it->second(opts);
}

}  // namespace caplume::app
