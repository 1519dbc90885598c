#pragma once
// Declarations of the commands whose drivers are still to be built: the
// front end parses and documents them and ends them with "not available
// yet". When a driver lands, its spec moves beside its `main_<command>` and
// the command table points there instead.
#include "base/command.h"

namespace caplume::app {

base::CommandSpec tests_command();

}  // namespace caplume::app
