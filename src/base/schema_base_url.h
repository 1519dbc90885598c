#pragma once
// The schema base URL: the common prefix of every `$schema` and `$id` of
// profile documents, generated schemas and the graph schema. A setting, so
// files published under another base URL can be read: the front end sets it
// on every entry from `--schema-base-url` or CAPLUME_SCHEMA_BASE_URL.
#include <optional>
#include <string>
#include <string_view>

namespace caplume::base {

inline constexpr const char* kDefaultSchemaBaseUrl = "https://schema.tavrune.org/";
inline constexpr const char* kSchemaBaseUrlVariable = "CAPLUME_SCHEMA_BASE_URL";

// The base URL in effect (always ending in '/').
const std::string& schema_base_url();
void set_schema_base_url(std::string_view url);

// A usable base URL: one word, without blanks or control characters (it
// appears in messages and in written files).
bool is_schema_base_url(std::string_view url);

// The base URL a run uses: the option when given, else the environment
// variable when set and not empty, else the default. A '/' is added when
// missing ("https://x.org/s" -> "https://x.org/s/"). An empty value counts
// as not given. Throws base::Error when the value chosen is no URL.
std::string choose_schema_base_url(const std::optional<std::string>& option, const char* environment_value);

// For a `$schema` (or `$id`) value of the shape
// "<base>vulkan/profiles-0.<...>.json#" whose base is not the one in
// effect: that base. Otherwise nothing.
std::optional<std::string> foreign_schema_base_url(std::string_view schema);

}  // namespace caplume::base
