#pragma once
// The drivers of the subcommands, by name.
#include <string>
#include <vector>

#include "app/cli.h"

namespace caplume::app {

// Runs the driver of opts.command. Throws base::Error on failure.
void run_command(const Options& opts);

}  // namespace caplume::app
