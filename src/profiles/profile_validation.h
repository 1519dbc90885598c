#pragma once
// Validation of profile documents against a profiles JSON schema. A failed
// validation is described by three INFO lines (the validator's message, the
// location of the offending value, the value). The functions that validate
// files by path add one ERROR line per failing file, so a failure is never
// silent at the default level, and can fill a report for callers that need
// to know which files failed.
#include <optional>
#include <string>
#include <vector>

#include "base/json_schema.h"
#include "base/json_writer.h"

namespace caplume::profiles {

using base::Json;

// One file that did not pass.
struct SchemaFailure {
    std::string path;
    base::SchemaViolation violation;
};

// What a validation by path found, beyond the count of files that passed.
// For a candidate that gave no profile document: true when it cannot be
// read or is not JSON (the loader logged an ERROR), false when it is JSON
// that is simply not a profile file.
bool profile_file_unreadable(const std::string& path);

struct SchemaValidationReport {
    int passed = 0;
    std::vector<SchemaFailure> failures;    // in validation order
    std::vector<std::string> unreadable;    // candidates that are not JSON or cannot be read (an ERROR each)
    std::vector<std::string> not_profiles;  // JSON candidates that are not profile files (skipped)
    bool schema_unusable = false;  // the schema could not be loaded or compiled: nothing was validated
    std::string schema_problem;    // why, as the ERROR line said

    bool failed() const { return schema_unusable || !failures.empty() || !unreadable.empty(); }
};

// Logs the three INFO lines of a violation.
void log_schema_violation(const base::SchemaViolation& violation);
// Logs the one ERROR line of a file that failed: the file, the validator's
// message and the location of the offending value.
void log_schema_failure(const SchemaFailure& failure);

// `violation`, when given, receives the violation of an invalid document.
bool validate_profiles_json_data(const Json& document, const base::JsonSchema& schema,
                                 base::SchemaViolation* violation = nullptr);
// Compiles the schema first: an invalid schema logs "The provided schema
// itself is invalid: <message>" at ERROR and gives false.
bool validate_profiles_json_data(const Json& document, const Json& schema);
bool validate_profiles_json(const std::string& document_path, const std::string& schema_path,
                            SchemaValidationReport* report = nullptr);

// Validates the file at `path`, or every `*.json` file of the directory;
// gives the number of files that passed. A report, when given, is added to.
int validate_profiles_jsons_data(const std::string& path, const base::JsonSchema& schema,
                                 SchemaValidationReport* report = nullptr);
int validate_profiles_jsons(const std::string& path, const std::string& schema_path,
                            SchemaValidationReport* report = nullptr);

}  // namespace caplume::profiles
