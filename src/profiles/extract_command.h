#pragma once
// The `extract` command: named profiles copied out of profile files into one
// new profile document.
#include "base/command.h"

namespace caplume::profiles {

// Throws base::Error on every failure (status 1); nothing is written then.
void main_extract(const base::Options& options);
base::CommandSpec extract_command();

}  // namespace caplume::profiles
