#pragma once
// The `min-api-version` command: shows the api-version each profile
// declares (display), or works out the lowest one it can declare
// (evaluate): the minor version from the newest core version that any
// structure or extension it uses needs, the patch number from the oldest
// published profiles schema that it still validates against, walking down
// from the newest. Evaluated documents can be written back with those
// api-versions and a matching `$schema`.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/command.h"
#include "base/json_schema.h"
#include "model/vk_version.h"
#include "model/vulkan_object.h"
#include "profiles/profile_files.h"
#include "profiles/schema_cache.h"

namespace caplume::profiles {

enum class MinApiVersionMode { SHOW, EVALUATE };

// One published schema: one per header version.
class AvailableSchema {
  public:
    AvailableSchema(long header_version, std::string path, Json document);

    long header_version() const { return header_version_; }
    const std::string& path() const { return path_; }
    std::string file_name() const;
    const Json& document() const { return document_; }
    // Whether the document passes the schema (compiled on first use; a
    // schema that does not compile logs an ERROR once and passes nothing).
    // The first reason of a failure goes to `violation` when given.
    bool accepts(const Json& document, base::SchemaViolation* violation = nullptr) const;

  private:
    long header_version_;
    std::string path_;
    Json document_;
    struct Compiled;
    std::shared_ptr<Compiled> compiled_;
};

// Where schemas come from: `directory` alone when given (a missing one is
// an error; one without schemas leads to the download cache), else the
// usual folders of the working directory and then the cache.
struct SchemaSources {
    std::optional<std::string> directory;
    std::optional<std::filesystem::path> cache;  // default_schema_cache_path() when absent
    SchemaDownloadSettings download = default_schema_download_settings();
};

// Highest header version first. Throws base::Error when `directory` is
// given but is not a directory.
std::vector<AvailableSchema> load_available_schemas(const SchemaSources& sources);

// The oldest schema of the unbroken run of schemas, from the newest down,
// that the document passes; nothing (with an ERROR line) when it fails the
// newest.
const AvailableSchema* find_min_schema_for_profile(const Json& document,
                                                   const std::vector<AvailableSchema>& schemas,
                                                   const std::string& profile_name);

// Minimum core versions, memoised for one model (which may be null: then
// only the names of core bundle structures say anything).
class MinCoreVersions {
  public:
    explicit MinCoreVersions(const model::VulkanObject* vk);

    model::VK_VERSION get_struct_min_core_version(const std::string& name);
    // The oldest core version at which the extension's `depends` holds,
    // versions counting as met from themselves on and extensions from their
    // own minimum; 1.0 for unknown names, for no `depends`, and for an
    // extension already being evaluated (a cycle).
    model::VK_VERSION get_extension_min_core_version(const std::string& name);
    // Over everything the profile collects (its blocks and required
    // profiles): every `VK_` key an extension, every other `Vk` key a
    // structure.
    model::VK_VERSION calculate_profile_min_core_version(const DocumentMap& map, const Json& document,
                                                         const std::string& profile_name);

  private:
    model::VK_VERSION extension_version(const std::string& name);

    const model::VulkanObject* vk_;
    std::vector<model::VK_VERSION> core_versions_;  // oldest first
    std::map<std::string, model::VK_VERSION, std::less<>> memo_;
    std::set<std::string, std::less<>> active_;
};

// Driver on parsed settings, and the command's declaration.
void main_min_api_version(const base::Options& options);
base::CommandSpec min_api_version_command();

}  // namespace caplume::profiles
