#pragma once
// Values shared by every output the tool writes.

namespace caplume::base {

// Common prefix of every `$schema` and `$id` of profile documents, generated
// schemas and the graph schema.
inline constexpr const char* kSchemaBaseUrl = "https://schema.tavrune.org/";

}  // namespace caplume::base
