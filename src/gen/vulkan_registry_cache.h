#pragma once
// The generators' registry model in the on-disk model cache
// (model/model_cache.h): `check`, `doc`, `library`, `layer` and `tests` load
// the model an earlier run built instead of parsing vk.xml and video.xml
// again. The entry's key and the directory rules are those of the object
// model's cache; its bytes are written with the same record codec
// (base/record_codec.h) and read as untrusted.
//
// Building the model may log (problems of a broken registry, workarounds
// that disagree with it): the entry keeps those records and a model read
// from it logs them again, so a run says the same with or without the cache.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging.h"
#include "gen/vulkan_registry.h"

namespace caplume::gen {

// A model and what building it logged.
struct CachedVulkanRegistry {
    std::unique_ptr<VulkanRegistry> registry;
    std::vector<base::LogRecorder::Record> buildLog;
};

// Throws model::ModelSerialError when a record refers to one the model does
// not own (such a model cannot be written and read back faithfully).
std::string serializeVulkanRegistry(const VulkanRegistry& registry,
                                    const std::vector<base::LogRecorder::Record>& buildLog);
// Throws model::ModelSerialError for bytes that are not such a model.
CachedVulkanRegistry deserializeVulkanRegistry(std::string_view bytes);

// Where two models differ, record by record: the entries of the model's
// maps ("structs VkExtent2D") and lists, and its other fields ("api"), with
// references as positions and shared parts as first met. Empty when they
// are equal.
std::vector<std::string> registryDifferences(const VulkanRegistry& a, const VulkanRegistry& b);

// The model of `registryFile` for the API, from the cache when it holds a
// valid entry, else built (as VulkanRegistry(registryFile, api)) and stored.
// Logs what the build logs either way.
std::unique_ptr<VulkanRegistry> loadOrBuildVulkanRegistry(const std::string& registryFile,
                                                          const std::string& api = "vulkan");

// The cache file of a key and a body, and the model of such a file (null,
// with the reason in `why`, when it is not one): for the loader's tests and
// fuzzing.
std::string registryCacheFileText(std::string_view key, std::string_view body);
CachedVulkanRegistry readRegistryCacheFile(std::string_view file, std::string_view key, std::string* why);

}  // namespace caplume::gen
