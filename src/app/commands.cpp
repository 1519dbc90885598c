#include "app/commands.h"

#include <functional>
#include <map>

#include "app/front_end.h"
#include "base/error.h"
#include "base/logging.h"
#include "profiles/summary.h"
#include "schema/schema_generator.h"
#include "schema/schema_upgrade.h"
#include "schema/validate_command.h"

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

// Schema failures (and profiles the analysis cannot read) end the command
// with status 1 once everything has been reported.
void main_validate(const Options& o) {
    schema::ValidateOptions v;
    v.input = o.text("input").value_or("");
    v.schema = o.text("schema");
    v.modes = o.list("mode").value_or(std::vector<std::string>{"schema", "analysis"});
    v.api = o.text("api").value_or("vulkan");
    v.registry = o.text("registry");
    if (schema::main_validate(v).failed()) throw base::ExitRequest(1);
}

}  // namespace

void run_command(const Options& opts) {
    static const std::map<std::string, std::function<void(const Options&)>> drivers = {
        {"version", main_version},
        {"summary", main_summary},
        {"validate", main_validate},
        {"schema", main_schema},
    };
    auto it = drivers.find(opts.command);
    if (it == drivers.end()) throw base::Error("The '" + opts.command + "' command is not available yet");
    it->second(opts);
}

}  // namespace caplume::app
