// libFuzzer target: any text given as a registry is read and walked with
// the object builder's options, or fails with an Error; it never crashes
// or hangs. Build with -fsanitize=fuzzer against caplume_registry.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "registry/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace caplume::registry;
    testing::RecordingGenerator gen;
    GeneratorOptions opts;
    testing::builderOptions(opts);
    try {
        Registry reg(&gen, &opts);
        reg.loadText(std::string_view(reinterpret_cast<const char*>(data), size));
        reg.apiGen();
    } catch (const caplume::base::Error&) {
    }
    return 0;
}
