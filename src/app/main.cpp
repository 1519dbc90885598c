#include "app/front_end.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return caplume::app::run_main(args);
}
