#pragma once
#include <string>
#include <vector>

namespace caplume::app {

// Parses the argument list (without the program name), runs one subcommand
// and returns the process exit status.
int run_main(const std::vector<std::string>& args);

}  // namespace caplume::app
