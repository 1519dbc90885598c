#include "app/front_end.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <new>
#include <ostream>

#include "app/command_table.h"
#include "base/error.h"
#include "base/input_files.h"
#include "base/logging.h"
#include "base/schema_base_url.h"
#include "base/text.h"
#include "model/model_cache.h"

namespace caplume::app {
using base::Level;

namespace {

std::vector<std::pair<std::string, std::string>> subcommand_list() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& c : command_table()) out.emplace_back(c.name, c.help);
    return out;
}

ParserSpec top_parser() {
    ParserSpec spec{"caplume", "Transform Vulkan profile JSON file", global_options()};
    spec.options.push_back(base::flag_option({"--version", "-v"}, "Print caplume version."));
    return spec;
}

// Every command accepts the global options, listed first.
ParserSpec sub_parser(const base::CommandSpec& command) {
    ParserSpec spec{"caplume " + command.name, command.help, global_options()};
    spec.options.insert(spec.options.end(), command.options.begin(), command.options.end());
    return spec;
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
    const base::CommandSpec* command = find_command(name);
    if (!command) {
        std::string choices;
        for (const auto& c : command_table()) choices += (choices.empty() ? "'" : ", '") + c.name + "'";
        std::string hint;
        if (std::string near = suggest_command(name); !near.empty())
            hint = ", maybe you meant '" + near + "'?";
        throw UsageFailure{top.prog, base::UsageError("argument command: invalid choice: '" + name + "'" +
                                                          hint + " (choose from " + choices + ")",
                                                      format_usage(top, subs))};
    }
    // The subcommand's own values (and defaults) decide the logging options;
    // what came before the subcommand name was only checked.
    ParserSpec spec = sub_parser(*command);
    Options opts;
    try {
        parse_options(spec, args, pos + 1, false, opts);
        check_required(spec, opts);
    } catch (const base::UsageError& e) {
        throw UsageFailure{spec.prog, e};
    }
    // The schema base URL counts wherever it is given, the command's own
    // value first.
    if (!opts.values().count("schema_base_url") && top_given.has("schema_base_url"))
        opts.set("schema_base_url", *top_given.text("schema_base_url"));
    if (top_given.flag("no_cache")) opts.set("no_cache", true);
    if (auto url = opts.text("schema_base_url"); url && !base::is_schema_base_url_list(*url))
        throw UsageFailure{
            spec.prog, base::UsageError("argument --schema-base-url: expected a URL (one word without blanks "
                                        "or control characters)",
                                        format_usage(spec))};
    apply_defaults(spec, opts);
    opts.command = name;
    opts.declare(declared_settings(*command));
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
    // Every file this run reads is one its outputs must not replace.
    base::InputTracking inputs;
    try {
        base::set_schema_base_url("");  // ours, until this run has chosen
        Options opts = parse_or_fail(args);
        base::set_level(choose_level(opts));
        if (opts.flag("no_cache")) model::setModelCacheRoot(std::nullopt);
        base::set_schema_base_url(base::choose_schema_base_url(opts.text("schema_base_url"),
                                                               std::getenv(base::kSchemaBaseUrlVariable)));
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
