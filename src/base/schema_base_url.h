#pragma once
// The schema base URL: the common prefix of every `$schema` and `$id` of
// profile documents, generated schemas and the graph schema. A setting, so
// files published under another base URL can be read: the front end sets it
// on every entry from `--schema-base-url` or CAPLUME_SCHEMA_BASE_URL.
// Several may be in effect at once (a device export from vulkaninfo and
// the project's own files in one run): files under any of them are read,
// and the first is the one written.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caplume::base {

inline constexpr const char* kDefaultSchemaBaseUrl = "https://schema.tavrune.org/";
inline constexpr const char* kSchemaBaseUrlVariable = "CAPLUME_SCHEMA_BASE_URL";

// The base URL written (always ending in '/'): the first in effect.
const std::string& schema_base_url();
// Every base URL in effect, the written one first.
const std::vector<std::string>& schema_base_urls();
// Sets the base URLs from a blank-separated list ("" restores the default).
void set_schema_base_url(std::string_view urls);

// A usable base URL: one word, without blanks or control characters (it
// appears in messages and in written files).
bool is_schema_base_url(std::string_view url);
// A non-empty blank-separated list of usable base URLs.
bool is_schema_base_url_list(std::string_view urls);

// The base URLs a run uses, as a blank-separated list: the option when
// given (a repeated option gives its values in order, blank-separated),
// else the environment variable when set and not empty, else the default.
// A '/' is added to each where missing ("https://x.org/s" ->
// "https://x.org/s/"); a repeated URL counts once. An empty value counts
// as not given. Throws base::Error when a value is no URL.
std::string choose_schema_base_url(const std::optional<std::string>& option, const char* environment_value);

// For a `$schema` (or `$id`) value of the shape
// "<base>vulkan/profiles-0.<...>.json#" whose base is none of those in
// effect: that base. Otherwise nothing.
std::optional<std::string> foreign_schema_base_url(std::string_view schema);

}  // namespace caplume::base
