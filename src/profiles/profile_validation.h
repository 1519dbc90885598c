#pragma once
// Validation of profile documents against a profiles JSON schema. A failed
// validation is described by three INFO lines (the validator's message, the
// location of the offending value, the value); callers log their verdict.
#include <optional>
#include <string>

#include "base/json_schema.h"
#include "base/json_writer.h"

namespace caplume::profiles {

using base::Json;

// Logs the three INFO lines of a violation.
void log_schema_violation(const base::SchemaViolation& violation);

bool validate_profiles_json_data(const Json& document, const base::JsonSchema& schema);
// Compiles the schema first: an invalid schema logs "The provided schema
// itself is invalid: <message>" at ERROR and gives false.
bool validate_profiles_json_data(const Json& document, const Json& schema);
bool validate_profiles_json(const std::string& document_path, const std::string& schema_path);

// Validates the file at `path`, or every `*.json` file of the directory;
// gives the number of files that passed.
int validate_profiles_jsons_data(const std::string& path, const base::JsonSchema& schema);
int validate_profiles_jsons(const std::string& path, const std::string& schema_path);

}  // namespace caplume::profiles
