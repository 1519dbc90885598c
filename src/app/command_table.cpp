/*
 * Builds the table of subcommands and answers the questions asked of it: which spec has a given
 * name, which name a mistyped one was probably meant to be, and which settings a command may read.
 * The table is made once, on first use, and lookups return pointers into it. run_command ties
 * these together: it finds the spec by name, declares the permitted setting names on a copy of the
 * options, then calls the driver stored in the spec.
 */
#include "app/command_table.h"

#include <algorithm>

#include "app/front_end.h"
#include "app/graph_runner.h"
#include "base/error.h"
#include "base/logging.h"
#include "base/schema_base_url.h"
#include "base/text.h"
#include "check/check_command.h"
#include "gen/doc/doc_generator.h"
#include "gen/layer/layer_generator.h"
#include "gen/library/library_command.h"
#include "gen/tests/tests_generator.h"
#include "profiles/combine_command.h"
#include "profiles/extract_command.h"
#include "profiles/min_api_version.h"
#include "profiles/summary.h"
#include "schema/schema_generator.h"
#include "schema/validate_command.h"
#include "transform/transform_command.h"

namespace caplume::app {

namespace {

const std::vector<std::string> kLogTypes = {"none", "all", "info", "warning", "error", "critical"};

// Turns the words given to --log into a list of distinct lower-case types in the order first seen.
// A word may hold several types separated by commas, so {"Info,warning", "info"} gives {"info",
// "warning"}. Bad input is reported by throwing a plain std::string holding the message, which a
// catch of std::exception does not see.
std::vector<std::string> convert_log_types(const std::vector<std::string>& words) {
    std::vector<std::string> items;
    for (const auto& word : words) {
        for (const auto& raw : base::split(word, ',')) {
            std::string item = base::to_lower(base::trim(raw));
            // Skips the blank pieces left by stray commas, as in "info,,error", before they reach
            // the check for known types.
            if (item.empty()) continue;
            if (std::find(kLogTypes.begin(), kLogTypes.end(), item) == kLogTypes.end())
                throw std::string("invalid choice: '" + item +
                                  "' (choose from none, all, info, warning, error, critical)");
            // Duplicates are dropped here, ahead of the size checks below, so "none,none" shrinks
            // to one item and is accepted while "none,info" is rejected.
            if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
        }
    }
    auto has = [&](const char* t) { return std::find(items.begin(), items.end(), t) != items.end(); };
    if (has("none") && items.size() > 1) throw std::string("'none' cannot be combined with other log types");
    if (has("all") && items.size() > 1) throw std::string("'all' cannot be combined with other log types");
    return items;
}

void main_version(const Options&) { base::output_stream() << version_string() << "\n" << std::flush; }

base::CommandSpec version_command() { return {"version", "Print caplume version.", {}, {}, main_version}; }

// The order here is visible: it is the order of the help listing, and it settles ties between
// equally close names in suggest_command.
std::vector<base::CommandSpec> build_table() {
    return {graph_command(),
            schema::validate_command(),
            schema::schema_command(),
            transform::transform_command(),
            profiles::combine_command(),
            profiles::extract_command(),
            profiles::min_api_version_command(),
            gen::library_command(),
            gen::doc_command(),
            gen::layer_command(),
            gen::tests_command(),
            profiles::summary_command(),
            check::check_command(),
            version_command()};
}

// Edits (insertions, deletions, substitutions) between two short words.
size_t edit_distance(std::string_view a, std::string_view b) {
    // One row of the usual distance table is kept and overwritten for each character of `a`. After
    // step i, row[j] is the distance between the first i characters of `a` and the first j of `b`.
    // For "ab" and "b" the row goes {0,1}, {1,1}, {2,1}, so the result is 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old value must be saved before it is overwritten, because the next column needs
            // it as its diagonal.
            size_t above = row[j];
            // The cheapest of deleting a[i-1], inserting b[j-1], or pairing the two characters,
            // which costs nothing when they are equal.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

const std::vector<base::CommandSpec>& command_table() {
    // A local static is built on the first call and lives until the program ends, so the pointers
    // handed out by find_command stay valid.
    static const std::vector<base::CommandSpec> table = build_table();
    return table;
}

const base::CommandSpec* find_command(std::string_view name) {
    for (const auto& c : command_table())
        if (c.name == name) return &c;
    return nullptr;
}

// A prefix that fits exactly one command wins outright, however many letters are missing;
// otherwise the nearest name by edit distance is taken.
std::string suggest_command(std::string_view name) {
    // Long inputs are no typo of a command name; this also bounds the work.
    if (name.empty() || name.size() > 64) return "";
    std::vector<std::string> prefixed;
    for (const auto& c : command_table())
        if (base::starts_with(c.name, name)) prefixed.push_back(c.name);
    if (prefixed.size() == 1) return prefixed.front();
    std::string best;
    size_t best_distance = 0;
    for (const auto& c : command_table()) {
        size_t d = edit_distance(name, c.name);
        // The allowance grows with the length of the command name: one edit for "doc" (3/3), two
        // for "summary" (7/3), five for "min-api-version" (15/3).
        if (d > std::max<size_t>(1, c.name.size() / 3)) continue;
        // The strict comparison keeps the earlier table entry on a tie.
        if (best.empty() || d < best_distance) {
            best = c.name;
            best_distance = d;
        }
    }
    return best;
}

std::vector<OptionSpec> global_options() {
    OptionSpec quiet{{"--quiet"}, base::ArgKind::Flag};
    quiet.help = "Suppress warning and informational messages (ERROR level only).";
    quiet.group = "logging";
    OptionSpec verbose{{"--verbose"}, base::ArgKind::Flag};
    verbose.help = "Enable verbose output (INFO, WARNING, and ERROR levels).";
    verbose.group = "logging";
    OptionSpec log{{"--log"}, base::ArgKind::Words};
    log.help =
        "Filter output by specific message types (choices: none, all, info, warning, error, critical). "
        "Cannot be combined with --quiet or --verbose.";
    log.group = "logging";
    log.metavar = "LOG";
    // The parser's raw words go through convert_log_types, so spelling, duplicates and forbidden
    // combinations are dealt with there.
    log.convert_words = convert_log_types;
    OptionSpec schema_base_url{{"--schema-base-url"}, base::ArgKind::Text};
    schema_base_url.metavar = "URL";
    schema_base_url.repeatable = true;
    schema_base_url.help =
        std::string("Base URL of the profiles schemas: the prefix of every $schema and $id ") +
        "read or written. Repeat it to read files under several base URLs; the first is the one written " +
        "(default: the " + base::kSchemaBaseUrlVariable +
        " environment variable, a blank-separated list, else " + base::kDefaultSchemaBaseUrl + ").";
    OptionSpec no_cache{{"--no-cache"}, base::ArgKind::Flag};
    no_cache.help =
        "Build the registry model from the registry files instead of reading it from the model cache "
        "(and do not write the cache).";
    return {quiet, verbose, log, schema_base_url, no_cache};
}

std::set<std::string> declared_settings(const base::CommandSpec& command) {
    std::set<std::string> names(command.internal_settings.begin(), command.internal_settings.end());
    for (const auto& o : global_options()) names.insert(o.setting_name());
    for (const auto& o : command.options) names.insert(o.setting_name());
    return names;
}

void run_command(const Options& opts) {
    const base::CommandSpec* command = find_command(opts.command);
    if (!command || !command->driver)
        throw base::Error("The '" + opts.command + "' command is not available yet");
    // The caller's options are const, so the permitted names are declared on a copy. This has to
    // happen before the driver runs, since the driver reads its settings from that copy.
    Options checked = opts;
    checked.declare(declared_settings(*command));
    command->driver(checked);
}

}  // namespace caplume::app
