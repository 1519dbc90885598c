#pragma once
// JSON Schema (draft-07) validation of our JSON trees. The validator library
// is heavy to compile, so it lives in json_schema.cpp alone; this header only
// shows the small interface the rest of the tool needs.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json_writer.h"

namespace caplume::base {

// The one violation reported for an invalid document: the most relevant of
// all that the validator found (the deepest in the document, looking through
// anyOf/oneOf/allOf and through schemas for additional properties).
struct SchemaViolation {
    std::string message;            // the validator's own message
    std::vector<std::string> path;  // keys and array indices from the document root to the offending value
    Json instance;                  // the offending value

    // The path joined by " -> "; empty for the document itself.
    std::string location() const;
};

// The schema itself is not a valid draft-07 schema.
class SchemaInvalidError : public Error {
  public:
    using Error::Error;
};

class JsonSchema {
  public:
    // Documents (and schemas) nested deeper than this are refused without
    // handing them to the validator, whose recursion follows the nesting and
    // whose time grows with its square (1000 levels take a second). Profile
    // documents nest about ten levels.
    static constexpr std::size_t kMaxDepth = 256;
    // Strings (values and keys) longer than this are refused: the validator's
    // regular-expression engine recurses once per character.
    static constexpr std::size_t kMaxStringLength = 100000;

    // Checks the schema against the draft-07 meta-schema, then compiles it.
    // Throws SchemaInvalidError when either fails. A schema is always treated
    // as draft-07, whatever its "$schema" says.
    static JsonSchema compile(const Json& schema);

    // std::nullopt when the document is valid; otherwise the single most
    // relevant violation. A document beyond kMaxDepth or kMaxStringLength
    // gives a violation that says so. Throws SchemaInvalidError when the
    // schema cannot be used for the document: its references lead back to
    // themselves without going deeper into the document.
    std::optional<SchemaViolation> validate(const Json& document) const;

    JsonSchema(JsonSchema&&) noexcept;
    JsonSchema& operator=(JsonSchema&&) noexcept;
    ~JsonSchema();

    struct Impl;

  private:
    explicit JsonSchema(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The identifier of the draft-07 meta-schema, as schemas name it in "$schema".
extern const char* const kDraft07SchemaUri;

}  // namespace caplume::base
