#include "app/front_end.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <new>
#include <ostream>

#include "app/commands.h"
#include "base/error.h"
#include "base/logging.h"
#include "base/text.h"
#include "transform/transform_bits.h"

namespace caplume::app {
using base::Level;

namespace {

const std::vector<std::string> kLogTypes = {"none", "all", "info", "warning", "error", "critical"};

std::vector<std::string> convert_log_types(const std::vector<std::string>& words) {
    std::vector<std::string> items;
    for (const auto& word : words) {
        for (const auto& raw : base::split(word, ',')) {
            std::string item = base::to_lower(base::trim(raw));
            if (item.empty()) continue;
            if (std::find(kLogTypes.begin(), kLogTypes.end(), item) == kLogTypes.end())
                throw std::string("invalid choice: '" + item +
                                  "' (choose from none, all, info, warning, error, critical)");
            if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
        }
    }
    auto has = [&](const char* t) { return std::find(items.begin(), items.end(), t) != items.end(); };
    if (has("none") && items.size() > 1) throw std::string("'none' cannot be combined with other log types");
    if (has("all") && items.size() > 1) throw std::string("'all' cannot be combined with other log types");
    return items;
}

std::vector<std::string> convert_validation_modes(const std::vector<std::string>& words) {
    if (words.empty()) return {"schema", "analysis"};
    std::vector<std::string> items;
    for (const auto& word : words) {
        for (const auto& raw : base::split(word, ',')) {
            std::string item(base::trim(raw));
            if (item.empty()) continue;
            if (item != "schema" && item != "analysis")
                throw std::string("invalid choice: '" + item + "' (choose from 'schema', 'analysis')");
            if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
        }
    }
    return items;
}

std::vector<OptionSpec> logging_options() {
    OptionSpec quiet{{"--quiet"}, ArgKind::Flag};
    quiet.help = "Suppress warning and informational messages (ERROR level only).";
    quiet.group = "logging";
    OptionSpec verbose{{"--verbose"}, ArgKind::Flag};
    verbose.help = "Enable verbose output (INFO, WARNING, and ERROR levels).";
    verbose.group = "logging";
    OptionSpec log{{"--log"}, ArgKind::Words};
    log.help =
        "Filter output by specific message types (choices: none, all, info, warning, error, critical). "
        "Cannot be "
        "combined with --quiet or --verbose.";
    log.group = "logging";
    log.metavar = "LOG";
    log.convert_words = convert_log_types;
    return {quiet, verbose, log};
}

OptionSpec text(std::vector<std::string> names, bool required, std::string help) {
    OptionSpec o{std::move(names), ArgKind::Text};
    o.required = required;
    o.help = std::move(help);
    return o;
}

OptionSpec choice(std::vector<std::string> names, std::vector<std::string> choices, std::string def,
                  std::string help) {
    OptionSpec o{std::move(names), ArgKind::Text};
    o.choices = std::move(choices);
    o.default_value = std::move(def);
    o.help = std::move(help);
    return o;
}

OptionSpec flag(std::vector<std::string> names, std::string help) {
    OptionSpec o{std::move(names), ArgKind::Flag};
    o.help = std::move(help);
    return o;
}

OptionSpec api() { return choice({"--api"}, {"vulkan"}, "vulkan", "Target API"); }

OptionSpec format(std::string help) {
    return choice({"--format"}, {"pretty", "flatten"}, "pretty", std::move(help));
}

OptionSpec enum_words(std::vector<std::string> names, std::string enum_type, std::vector<std::string> values,
                      std::string help_prefix) {
    OptionSpec o{std::move(names), ArgKind::Words};
    o.help = help_prefix + " (choices: " + base::join(values, ", ") + ").";
    o.choices = std::move(values);
    o.enum_type = std::move(enum_type);
    o.metavar = "OPTION";
    o.default_value = std::vector<std::string>{};
    return o;
}

struct Subcommand {
    std::string name;
    std::string help;
    std::vector<OptionSpec> options;
};

std::vector<Subcommand> build_subcommands() {
    const std::string reg_use_specific = "Use a specific Vulkan registry file (vk.xml).";
    const std::string reg_instead = "Use specified registry file instead of vk.xml.";
    const std::string reg_specified = "Use specified Vulkan registry file (vk.xml).";
    const std::string comma_profiles = "Comma separated list of profiles.";
    const std::string fmt_profiles = "Formatting style for the profiles files (default: pretty).";

    std::vector<Subcommand> s;
    s.push_back({"graph",
                 "Execute a pipeline graph of caplume operations from a JSON configuration file.",
                 {text({"--input", "-i"}, true, "Path to graph execution JSON configuration file."),
                  text({"--registry", "-r"}, true,
                       "Use specified Vulkan registry file (vk.xml) across all graph steps.")}});

    OptionSpec modes{{"--mode", "-m"}, ArgKind::Words};
    modes.help = "Validation mode(s) to execute (default: schema analysis).";
    modes.metavar = "MODE";
    modes.convert_words = convert_validation_modes;
    modes.default_value = std::vector<std::string>{"schema", "analysis"};
    s.push_back(
        {"validate",
         "Validate a profile file against a profile schema or perform static analysis.",
         {api(), text({"--registry", "-r"}, false, reg_use_specific),
          text({"--schema", "-s"}, false,
               "Use a profile schema (profiles-*.json). By default, generate a profile schema vk.xml."),
          text({"--input", "-i"}, true, "Path to the input profiles files."), modes}});

    s.push_back(
        {"schema",
         "Generate a profile json schema file or upgrade profile JSON file(s) to schema 0.8.2.",
         {text({"--registry", "-r"}, false, reg_use_specific),
          text({"--input", "-i"}, false, "Path to input profiles JSON file or directory to upgrade."),
          text({"--output", "-o"}, true,
               "Path to output profile schema file or upgraded profiles file/directory."),
          flag({"--upgrade"}, "Upgrade input profile JSON file(s) from schema 0.8.0 / 0.8.1 to 0.8.2."),
          format("Formatting style for output files."), api()}});

    s.push_back(
        {"transform",
         "Transform an implicit profile to an explicit profile by pulling Vulkan capabilities dependencies "
         "from vk.xml.",
         {api(), text({"--registry", "-r"}, false, reg_use_specific),
          text({"--input", "-i"}, true, "Path to the input profiles files."),
          text({"--input-profiles"}, false, comma_profiles),
          text({"--output", "-o"}, true, "Path to the output profiles files."), format(fmt_profiles),
          enum_words({"--pull"}, "PullBits", transform::pull_bit_values(),
                     "Pull capability options to apply"),
          flag({"--consolidate"}, "Consolidate capabilities."),
          enum_words({"--strip"}, "StripBits", transform::strip_bit_values(), "Strip options to apply"),
          flag({"--sort"}, "Sort profile capabilities.")}});

    s.push_back(
        {"combine",
         "Generate combined Vulkan profile JSON files.",
         {api(), text({"--registry", "-r"}, true, reg_instead),
          text({"--input", "-i"}, true, "Path to directory with profiles."),
          text({"--input-profiles"}, false, comma_profiles),
          text({"--output", "-o"}, true, "Path to output profile."),
          text({"--profile-name"}, false,
               "Profile name of the output profile. If the argument is not set, the value is generated."),
          text({"--profile-version"}, false,
               "Override the Profile version of the generated profile. If the argument is not set, the value "
               "is 1."),
          text({"--profile-label"}, false,
               "Override the Label of the generated profile. If the argument is not set, the value is "
               "generated."),
          text({"--profile-desc"}, false,
               "Override the Description of the generated profile. If the argument is not set, the value is "
               "generated."),
          text({"--profile-date"}, false,
               "Override the release date of the generated profile. If the argument is not set, the value is "
               "generated."),
          text({"--profile-api-version"}, false,
               "Override the Vulkan API version of the generated profile. If the argument is not set, the "
               "value is "
               "generated."),
          choice({"--profile-stage"}, {"ALPHA", "BETA", "STABLE"}, "STABLE",
                 "Override the development stage of the generated profile."),
          text({"--profile-required-profiles"}, false,
               "Comma separated list of required profiles by the generated profile."),
          choice({"--mode", "-m"}, {"intersection", "union", "difference"}, "intersection",
                 "Mode of profile combination."),
          format(fmt_profiles)}});

    s.push_back(
        {"extract",
         "Extract profile(s) from profile JSON file(s) into a single profile JSON file.",
         {text({"--registry", "-r"}, false, reg_specified),
          text({"--input", "-i"}, true, "Path to input profiles file or directory."),
          text({"--output", "-o"}, true, "Path to output profile JSON file."),
          text({"--input-profiles"}, true, "Comma separated list of profile names to extract."),
          choice({"--mode", "-m"}, {"reference-required-profiles", "pull-required-profiles"},
                 "reference-required-profiles",
                 "Extraction mode: \"reference-required-profiles\" keeps parent profile references external, "
                 "\"pull-required-profiles\" includes required parent profiles and blocks."),
          format("Formatting style for the output file."), text({"--contributors"}, false, ""),
          text({"--history"}, false, "")}});

    s.push_back(
        {"min-api-version",
         "Display or process the minimum Vulkan API version of profile(s).",
         {text({"--registry", "-r"}, false, reg_specified),
          text({"--input", "-i"}, true, "Path to input profiles file or directory."),
          text({"--input-profiles"}, false, "Comma separated list of profile names to process."),
          text({"--output", "-o"}, false, "Path to output profiles file or directory."),
          text({"--schemas"}, false,
               "Path to directory containing Vulkan profile schemas (profiles-*.json)."),
          choice(
              {"--mode", "-m"}, {"display", "evaluate"}, "display",
              "Operation mode: \"display\" (display api-version/schema read from input), \"evaluate\" "
              "(evaluate "
              "schemas to determine min Vulkan header version and update JSONs if output path is provided). "
              "Default: display."),
          format("Formatting style for output JSON files.")}});

    OptionSpec lib_mode{{"--mode"}, ArgKind::Words};
    lib_mode.choices = {"header-only", "header+source"};
    lib_mode.default_value = std::vector<std::string>{"header-only", "header+source"};
    lib_mode.help = "Library output generation mode.";
    OptionSpec out_name = text({"--output-filename"}, false,
                               "Output filename for profile library, default \"vulkan_profiles\".");
    out_name.default_value = std::string("vulkan_profiles");
    s.push_back(
        {"library",
         "Generate the Vulkan profiles C/C++ API library headers and source files.",
         {api(), text({"--registry", "-r"}, true, reg_instead),
          text({"--input", "-i"}, true, "Path to directory with profiles."),
          text({"--input-profiles"}, false, comma_profiles),
          text({"--output", "-o", "--output-inc"}, false, "Output include directory for profile library."),
          text({"--output-src"}, false, "Output source directory for profile library."), out_name, lib_mode,
          flag({"--strip"},
               "Strip redundant profile capabilities before generating the library to ensure a valid Vulkan "
               "API usage when calling vkCreateDevice."),
          text({"--intermediate"}, false,
               "Directory path for intermediate transformed profiles (used when --strip is provided)."),
          flag({"--debug", "-d"}, "Also generate library variant with debug messages."),
          choice({"--config", "-c"}, {"release", "debug"}, "release", "Select build configuration."),
          text({"--include-header"}, false,
               "Override the header file include directive in generated C++ source files.")}});

    s.push_back({"doc",
                 "Generate markdown documentation for Vulkan profiles.",
                 {api(), text({"--registry", "-r"}, true, reg_instead),
                  text({"--input", "-i"}, true, "Path to directory with profiles."),
                  text({"--input-profiles"}, false, comma_profiles),
                  text({"--output", "-o"}, true, "Output markdown file for profiles documentation.")}});

    s.push_back({"layer",
                 "Generate the Vulkan profiles layer source file.",
                 {api(), text({"--registry", "-r"}, false, reg_instead),
                  text({"--output", "-o", "--out-layer"}, false, "Output the layer source file.")}});

    s.push_back({"tests",
                 "Generate test profile and test C++ source file.",
                 {api(), text({"--registry", "-r"}, true, reg_instead),
                  text({"--output-profile"}, true, "Output profile test file."),
                  text({"--output-cpp"}, false, "Output C++ tests file.")}});

    s.push_back(
        {"summary",
         "List profiles from a file or directory with profile version, Vulkan API version, and schema header "
         "version.",
         {text({"--registry", "-r"}, false, reg_specified),
          text({"--input", "-i"}, true, "Path to input profiles file or directory."),
          text({"--input-profiles"}, false, "Comma separated list of profile names to summarize."),
          text({"--output", "-o"}, false, "Path to output file for summary report.")}});

    s.push_back({"version", "Print caplume version.", {}});

    for (auto& sub : s) {
        auto logs = logging_options();
        sub.options.insert(sub.options.begin(), logs.begin(), logs.end());
    }
    return s;
}

const std::vector<Subcommand>& subcommands() {
    static const std::vector<Subcommand> table = build_subcommands();
    return table;
}

std::vector<std::pair<std::string, std::string>> subcommand_list() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& s : subcommands()) out.emplace_back(s.name, s.help);
    return out;
}

ParserSpec top_parser() {
    ParserSpec spec{"caplume", "Transform Vulkan profile JSON file", logging_options()};
    spec.options.push_back(flag({"--version", "-v"}, "Print caplume version."));
    return spec;
}

ParserSpec sub_parser(const Subcommand& sub) {
    return ParserSpec{"caplume " + sub.name, sub.help, sub.options};
}

Level choose_level(const Options& o) {
    if (o.flag("quiet")) return Level::Error;
    if (o.flag("verbose")) return Level::Info;
    if (auto log = o.list("log")) {
        auto has = [&](const char* t) { return std::find(log->begin(), log->end(), t) != log->end(); };
        if (has("none")) return Level::Off;
        if (has("all")) return Level::Info;
        if (has("info")) return Level::Info;
        if (has("warning")) return Level::Warning;
        if (has("error")) return Level::Error;
        if (has("critical")) return Level::Critical;
        return Level::Warning;
    }
    return Level::Warning;
}

struct UsageFailure {
    std::string prog;
    base::UsageError error;
};

}  // namespace

std::string version_string() {
    std::string v = CAPLUME_VERSION;
    if (v.empty()) return "caplume version unknown";
    return "caplume version " + v + " (ALPHA)";
}

namespace {
Options parse_or_fail(const std::vector<std::string>& args) {
    ParserSpec top = top_parser();
    auto subs = subcommand_list();
    Options top_given;
    size_t pos = 0;
    try {
        pos = parse_options(top, args, 0, true, top_given, subs);
    } catch (const base::UsageError& e) {
        throw UsageFailure{top.prog, e};
    }
    if (top_given.flag("version")) throw EarlyExit{version_string() + "\n"};
    if (pos >= args.size())
        throw UsageFailure{top.prog, base::UsageError("the following arguments are required: command",
                                                      format_usage(top, subs))};
    const std::string& name = args[pos];
    auto it = std::find_if(subcommands().begin(), subcommands().end(),
                           [&](const Subcommand& s) { return s.name == name; });
    if (it == subcommands().end()) {
        std::string choices;
        for (const auto& s : subcommands()) choices += (choices.empty() ? "'" : ", '") + s.name + "'";
        throw UsageFailure{top.prog, base::UsageError("argument command: invalid choice: '" + name +
                                                          "' (choose from " + choices + ")",
                                                      format_usage(top, subs))};
    }
    // The subcommand's own values (and defaults) decide the logging options;
    // what came before the subcommand name was only checked.
    ParserSpec spec = sub_parser(*it);
    Options opts;
    try {
        parse_options(spec, args, pos + 1, false, opts);
        check_required(spec, opts);
    } catch (const base::UsageError& e) {
        throw UsageFailure{spec.prog, e};
    }
    apply_defaults(spec, opts);
    opts.command = name;
    return opts;
}
}  // namespace

Options parse_command_line(const std::vector<std::string>& args) {
    try {
        return parse_or_fail(args);
    } catch (const UsageFailure& f) {
        throw base::UsageError(f.prog + ": error: " + f.error.what(), f.error.usage());
    }
}

int run_main(const std::vector<std::string>& args) {
    try {
        Options opts = parse_or_fail(args);
        base::set_level(choose_level(opts));
        auto start = std::chrono::steady_clock::now();
        run_command(opts);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        base::log_info("Command '" + opts.command + "' executed in " + base::format_fixed(seconds, 3) + "s");
        return 0;
    } catch (const EarlyExit& e) {
        base::output_stream() << e.text << std::flush;
        return 0;
    } catch (const UsageFailure& f) {
        base::error_stream() << f.error.usage() << f.prog << ": error: " << f.error.what() << "\n"
                             << std::flush;
        return 2;
    } catch (const base::ExitRequest& e) {
        return e.status();
    } catch (const base::Error& e) {
        base::log_error(e.what());
        return e.status();
    } catch (const std::bad_alloc&) {
        base::log_error("out of memory");
        return 1;
    } catch (const std::exception& e) {
        base::log_error(e.what());
        return 1;
    }
}

}  // namespace caplume::app
