// libFuzzer target: any bytes as the body of a generator registry cache file
// (and as a whole file) give a model or a refusal, never a crash, a hang or
// an allocation beyond the input's size. A model read back is written out
// and read again, which must succeed and give the same model: the reader
// keeps only what it checked, and every reference it resolved is the
// model's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gen/vulkan_registry_cache.h"
#include "model/model_serial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace caplume;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    gen::CachedVulkanRegistry cached;
    try {
        cached = gen::deserializeVulkanRegistry(bytes);
    } catch (const model::ModelSerialError&) {
    }
    if (cached.registry) {
        gen::CachedVulkanRegistry again =
            gen::deserializeVulkanRegistry(gen::serializeVulkanRegistry(*cached.registry, cached.buildLog));
        if (!gen::registryDifferences(*cached.registry, *again.registry).empty()) std::abort();
    }
    std::string why;
    gen::readRegistryCacheFile(bytes, "key", &why);
    gen::readRegistryCacheFile(gen::registryCacheFileText("key", bytes), "key", &why);
    return 0;
}
