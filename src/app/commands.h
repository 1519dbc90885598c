#pragma once
// The drivers of the subcommands, by name.
#include <string>
#include <vector>

#include "app/cli.h"

namespace caplume::app {

// Values of the transform's --pull and --strip options, in declaration order.
extern const std::vector<std::string> kPullBits;
extern const std::vector<std::string> kStripBits;

// Runs the driver of opts.command. Throws base::Error on failure.
void run_command(const Options& opts);

}  // namespace caplume::app
