#pragma once
// The one list of commands. It drives parsing, help, dispatch, the
// suggestion for a mistyped command name and "not available yet"; the graph
// runner finds a command's option specs here by name.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli.h"
#include "base/command.h"

namespace caplume::app {

// Every command, in the order of the help listing.
const std::vector<base::CommandSpec>& command_table();
// The command named `name`, or null.
const base::CommandSpec* find_command(std::string_view name);
// The closest command name to a mistyped one ("sumary" -> "summary"), or ""
// when none is close.
std::string suggest_command(std::string_view name);

// The options the top-level parser and every command accept: --quiet,
// --verbose and --log (one group: they exclude one another), and
// --schema-base-url.
std::vector<OptionSpec> global_options();
// The setting names a command's driver may read: its options, the global
// options and its internal settings.
std::set<std::string> declared_settings(const base::CommandSpec& command);

// Runs the driver of opts.command. Throws base::Error on failure, and
// std::logic_error in builds that check setting names when `opts` holds a
// setting the command does not declare.
void run_command(const Options& opts);

}  // namespace caplume::app
