#pragma once
// The download cache of published profiles schemas: a per-user directory
// (`$XDG_CACHE_HOME/caplume/schemas`, else `~/.cache/caplume/schemas`) that
// only its owner can write, holding schema files and `manifest.json` (file
// name -> the content hash the repository listing gave for it).
//
// Everything in it comes from the network, so nothing is trusted on the way
// in: only names of the form `profiles-<n>(.<n>)*-<n>.json` are accepted,
// URLs are the configured download base followed by such a name, transfers
// are https only, sizes and nesting are capped, and a file's git blob hash
// must match the listing before it is written (temporary file, then
// rename). The directory is opened without following symbolic links and
// refused when someone else owns it.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/private_cache_dir.h"

namespace caplume::profiles {

// The schema file name of published schemas: the schema version numbers
// (`0.8.2` -> {0, 8, 2}) and the header version. Nothing for other names
// (`profiles-0.8-latest.json`, `profiles-/../x.json`) and for numbers of
// more than nine digits.
struct SchemaFileName {
    std::vector<long> schema_version;
    long header_version = 0;
};
std::optional<SchemaFileName> parse_schema_filename(std::string_view name);

// The user's schema cache directory: `$XDG_CACHE_HOME` when it is an
// absolute path, else `$HOME/.cache` (HOME absolute), else the home
// directory of the user's account; then `caplume/schemas`. Nothing when no
// home can be found.
std::optional<std::filesystem::path> default_schema_cache_path();

// An open cache directory (base/private_cache_dir.h).
using SchemaCacheDir = base::PrivateCacheDir;

// One file of the repository listing that may be downloaded.
struct SchemaListingEntry {
    std::string name;
    std::string sha;  // git blob hash, 40 lower-case hexadecimal digits
    std::string url;  // download base followed by the name
};

// Parses the listing reply (a JSON array of objects with `name`, `sha` and
// an optional `download_url`). Names other than `profiles-*.json` are
// ignored; entries that look like schema files but have an unusable name,
// hash or URL (a URL other than `<download_base><name>`) are left out with a
// WARNING each. Never throws: an unusable reply gives a WARNING and no
// entries.
std::vector<SchemaListingEntry> parse_schema_listing(std::string_view text, const std::string& download_base);

// The manifest: file name -> hash. Unreadable text, or entries with a name
// or hash that could not have come from a listing, count as absent.
using SchemaManifest = std::map<std::string, std::string>;
SchemaManifest parse_schema_manifest(std::string_view text);
std::string schema_manifest_text(const SchemaManifest& manifest);

struct SchemaDownloadSettings {
    std::string listing_url;             // returns the listing
    std::string download_base;           // a schema's URL is this followed by its name
    std::optional<std::string> ca_file;  // certificates to trust instead of the system's
    std::size_t max_listing_bytes = std::size_t{1} << 20;
    std::size_t max_schema_bytes = std::size_t{32} << 20;
};

// The settings' defaults under the schema base URL in effect:
// `<base>vulkan/index.json` and `<base>vulkan/`.
SchemaDownloadSettings default_schema_download_settings();

// Brings the cache up to date with the listing: fetches the files that are
// missing or whose manifest hash differs, keeps those whose content hash
// matches the listing, and writes the manifest. Network failures and
// refused entries are logged (DEBUG for an unreachable listing, WARNING
// otherwise) and never thrown.
void refresh_schema_cache(const SchemaCacheDir& cache, const SchemaDownloadSettings& settings);

// `text` for a log line: control characters, quotes, backslashes and bytes
// beyond ASCII as \xNN escapes, cut after 200 characters.
std::string printable_text(std::string_view text);

// True for "https://" followed by at least one character, and no blanks or
// control characters.
bool is_https_url(std::string_view url);

}  // namespace caplume::profiles
