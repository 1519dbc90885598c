// libFuzzer target: any bytes as the body of a model cache file (and as a
// whole file) give a model or a refusal, never a crash, a hang or an
// allocation beyond the input's size. A model read back is written out and
// read again, which must succeed: the reader keeps only what it checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/model_cache.h"
#include "model/model_serial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace caplume::model;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<VulkanObject> vk;
    try {
        vk = deserializeVulkanObject(bytes);
    } catch (const ModelSerialError&) {
    }
    if (vk && !deserializeVulkanObject(serializeVulkanObject(*vk))) std::abort();
    std::string why;
    readModelCacheFile(bytes, "key", &why);
    readModelCacheFile(modelCacheFileText("key", bytes), "key", &why);
    return 0;
}
