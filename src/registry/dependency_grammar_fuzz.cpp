// libFuzzer target: any text either evaluates or fails with an Error; it
// never crashes or hangs. Build with -fsanitize=fuzzer against
// caplume_registry.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "registry/dependency_grammar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        caplume::registry::evaluateDependency(text, [](std::string_view n) { return n.size() % 2 == 0; });
    } catch (const caplume::base::Error&) {
    }
    return 0;
}
