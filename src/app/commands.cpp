/*
 * Maps a subcommand name to a small driver that translates the generic Options into the typed
 * arguments of the module doing the work. The drivers supply defaults for absent settings, such as
 * "vulkan" for the API and "pretty" for the format, and leave the real processing to the schema,
 * transform and profiles modules. run_command is the single entry point.
 */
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
#include "transform/transform_command.h"

namespace caplume::app {

namespace {

void main_version(const Options&) { base::output_stream() << version_string() << "\n" << std::flush; }

void main_summary(const Options& o) {
    profiles::main_summary(o.text("input"), o.text("input_profiles"), o.text("output"));
}

// One command with two modes, chosen by whether "input" is set. With it, an existing schema is
// upgraded and "api" and "registry" are not read; without it, a schema is generated from the
// registry and "format" is not read.
void main_schema(const Options& o) {
    if (o.has("input")) {
        schema::main_schema_upgrade(o.text("input"), o.text("output"),
                                    base::parse_output_format(o.text("format").value_or("pretty")).value());
        return;
    }
    schema::main_schema_generate(o.text("api").value_or("vulkan"), o.text("registry").value_or(""),
                                 o.text("output").value_or(""));
}

void main_transform(const Options& o) {
    transform::TransformOptions t;
    t.input = o.text("input");
    t.output = o.text("output");
    t.registry = o.text("registry");
    t.api = o.text("api").value_or("vulkan");
    t.format = base::parse_output_format(o.text("format").value_or("pretty")).value();
    // An absent list is passed on as an empty one, so the parser of pull bits needs no case for a
    // missing setting; "strip" below is treated alike.
    t.request.pull = transform::parse_pull_bits(o.list("pull").value_or(std::vector<std::string>{}));
    t.request.consolidate = o.flag("consolidate");
    t.request.strip = transform::parse_strip_bits(o.list("strip").value_or(std::vector<std::string>{}));
    t.request.sort = o.flag("sort");
    t.input_profiles = o.text("input_profiles");
    // Set only by callers other than the command line: a mode list, or true for both modes.
    if (auto modes = o.list("validate"))
        t.validate = *modes;
    else if (o.flag("validate"))
        t.validate = std::vector<std::string>{"schema", "analysis"};
    transform::main_transform(t);
}

// Schema failures (and profiles the analysis cannot read) end the command
// with status 1 once everything has been reported.
void main_validate(const Options& o) {
    schema::ValidateOptions v;
    v.input = o.text("input").value_or("");
    v.schema = o.text("schema");
    // The list form is tried first and the single text second. If neither is present, v.modes
    // keeps the default from ValidateOptions.
    if (auto modes = o.list("mode"))
        v.modes = *modes;
    else if (auto mode = o.text("mode"))  // one mode given as a single text (pipeline settings)
        v.modes = {*mode};
    v.api = o.text("api").value_or("vulkan");
    v.registry = o.text("registry");
    // The result is checked only after main_validate has returned, so an exit request does not cut
    // its reporting short.
    if (schema::main_validate(v).failed()) throw base::ExitRequest(1);
}

}  // namespace

void run_command(const Options& opts) {
    // Built on the first call and shared by later ones.
    static const std::map<std::string, std::function<void(const Options&)>> drivers = {
        {"version", main_version}, {"summary", main_summary},     {"validate", main_validate},
        {"schema", main_schema},   {"transform", main_transform},
    };
    // find is used because the map is const, and it lets an unknown name end in an error that
    // quotes it.
    auto it = drivers.find(opts.command);
    if (it == drivers.end()) throw base::Error("The '" + opts.command + "' command is not available yet");
    it->second(opts);
}

}  // namespace caplume::app
