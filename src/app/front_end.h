#pragma once
// The program's single entry point: parses the command line (a subcommand
// and its options), chooses the log level, runs the subcommand's driver and
// logs the elapsed time. Re-entrant, so a pipeline can run one step per call.
#include <functional>
#include <string>
#include <vector>

#include "app/cli.h"

namespace caplume::app {

// Parses the argument list (without the program name), runs one subcommand
// and returns the process exit status (0, 1 for failures, 2 for usage
// errors). Never throws.
int run_main(const std::vector<std::string>& args);

// The version line: "caplume version 1.4.363 (ALPHA)".
std::string version_string();

// Parses an argument list into options without running anything; throws
// base::UsageError or EarlyExit. Exposed for tests.
Options parse_command_line(const std::vector<std::string>& args);

}  // namespace caplume::app
