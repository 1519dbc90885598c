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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/private_cache_dir.h"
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

// The cache's rules for every model of a registry (the object model above,
// the generators' registry model): one kind of entry per model, each with
// its own file names and first line.
struct ModelCacheKind {
    std::string_view magic;        // the first line of its files
    std::string_view file_prefix;  // its file names start with this
    std::string_view what;         // "Object model", for messages
};

// The file for a key and a body of the kind, and the body of such a file
// for the key (nothing, with the reason in `why`, when it is not one: the
// key and the body's checksum must match).
std::string cacheFileText(const ModelCacheKind& kind, std::string_view key, std::string_view body);
std::optional<std::string_view> cacheFileBody(const ModelCacheKind& kind, std::string_view file,
                                              std::string_view key, std::string* why);

// The entry of one model of the registry at `registry_path` for the API
// (`video`: whether the model depends on the video.xml beside it). Inactive
// (no cache) when the cache is off, the program has no build id, a registry
// file cannot be read or the directory cannot be used.
class ModelCacheEntry {
  public:
    ModelCacheEntry(const ModelCacheKind& kind, std::string_view api, const std::string& registry_path,
                    bool video);

    // The checked body of the stored entry, or nothing; a damaged file is
    // told with one WARNING. The view lives as long as the entry.
    std::optional<std::string_view> body();
    // The body was read as a model: says so at DEBUG.
    void used() const;
    // The body could not be read as a model: one WARNING with the reason.
    void reject(const std::string& why) const;
    // Stores the body of a freshly built model (best effort: a failure is
    // told at DEBUG, and so is a model that cannot be serialized).
    void store(const std::function<std::string()>& body) const;

  private:
    const ModelCacheKind& kind_;
    std::optional<std::string> key_;
    std::optional<base::PrivateCacheDir> dir_;
    std::string name_;
    std::string file_;
};

}  // namespace caplume::model
