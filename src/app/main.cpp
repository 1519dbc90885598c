#include "app/front_end.h"
#include "base/private_cache_dir.h"
#include "model/model_cache.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The program keeps its built registry models in the user's cache;
    // in-process runs (the tests) choose their own directory or none.
    caplume::model::setModelCacheRoot(caplume::base::user_cache_root());
    return caplume::app::run_main(args);
}
