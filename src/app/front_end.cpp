#include "app/front_end.h"

namespace caplume::app {
int run_main(const std::vector<std::string>& args) { return 2; }
}  // namespace caplume::app
