#pragma once
// Values shared by every output the tool writes.

namespace caplume::base {

// Common prefix of every `$schema` and `$id` of profile documents, generated
// schemas and the graph schema.
inline constexpr const char* kSchemaBaseUrl = "https://schema.tavrune.org/";

// The JSON Schema draft-07 meta-schema identifier.
inline constexpr const char* kDraft07SchemaUri = "http://json-schema.org/draft-07/schema#";

}  // namespace caplume::base
