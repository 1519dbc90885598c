#pragma once
// The on-disk cache of built object models: a command that reads the
// registry loads the model it built on an earlier run instead of building
// it again.
//
// An entry is keyed by everything the model depends on: the content hashes
// (and sizes) of vk.xml and of the video.xml beside it, the API, the video
// flag and the build id of the running program, which changes whenever its
// code does. Entries live in the user's private cache directory
// (`<cache root>/caplume/models`, base/private_cache_dir.h: 0700, owned by
// the user, no symbolic links, written as a temporary file and renamed).
// Nothing read from it is trusted: the file must carry the exact key and a
// checksum of its body, and the body is read by the checked reader of
// model_serial.h. A missing, stale or damaged entry gives a freshly built
// model (damage with one WARNING) and a rewritten entry; an unusable cache
// directory just means no cache.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/vulkan_object.h"

namespace caplume::model {

// The cache root the cache lives under (`<root>/caplume/models`), or
// nothing for no cache (the default: the program turns it on with the
// user's cache root, tests choose a private one).
void setModelCacheRoot(std::optional<std::filesystem::path> root);
std::optional<std::filesystem::path> modelCacheRoot();

// The GNU build id of the running program in hexadecimal, or empty when it
// has none (then nothing is cached: there is no key for its code).
const std::string& programBuildId();

// The model of the registry at `registry_path` for the API (with the video
// standard when `video`), from the cache when it holds a valid entry, else
// built (buildVulkanObject) and stored.
std::unique_ptr<VulkanObject> loadOrBuildVulkanObject(std::string_view target_api,
                                                      const std::string& registry_path, bool video);

// The parts of cache files, for the loader's tests and fuzzing: the whole
// file for a key and a serialized model, and the model of such a file for
// the key (nothing, with the reason in `why`, when it is not one).
std::string modelCacheFileText(std::string_view key, std::string_view body);
std::unique_ptr<VulkanObject> readModelCacheFile(std::string_view file, std::string_view key,
                                                 std::string* why);

}  // namespace caplume::model
