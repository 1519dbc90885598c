/*
 * Validates profile documents against a JSON schema and sorts the outcomes into passed, failed,
 * unreadable and not a profile. The path-based functions load the schema first, compile it once,
 * then load each document and pass it to one shared step that logs and records the result. A
 * schema that cannot be loaded or compiled is recorded apart from document failures. The report is
 * optional: a null pointer drops the record but keeps the log lines.
 */
#include "profiles/profile_validation.h"

#include <filesystem>

#include "base/file_io.h"
#include "base/logging.h"
#include "base/schema_base_url.h"
#include "base/text.h"
#include "profiles/profile_files.h"

namespace caplume::profiles {

// These details go out at INFO level; the ERROR line that names the file comes from
// log_schema_failure.
void log_schema_violation(const base::SchemaViolation& violation) {
    base::log_info("Validation Message: " + violation.message);
    base::log_info("Location in JSON: " + violation.location());
    base::log_info("Invalid value/context: " + base::write_json_compact(violation.instance));
}

void log_schema_failure(const SchemaFailure& failure) {
    // An empty location drops the whole suffix, so the message never ends in "(at )".
    std::string location = failure.violation.location();
    base::log_error("Profile file '" + failure.path + "' failed schema validation: " +
                    failure.violation.message + (location.empty() ? "" : " (at " + location + ")"));
}

// `violation_out` may be null and is left untouched when the document is valid. Logging comes
// before the move, which empties the local violation.
bool validate_profiles_json_data(const Json& document, const base::JsonSchema& schema,
                                 base::SchemaViolation* violation_out) {
    auto violation = schema.validate(document);
    if (!violation) return true;
    log_schema_violation(*violation);
    if (violation_out) *violation_out = std::move(*violation);
    return false;
}

namespace {

// Validates one loaded document of `path`, logging the ERROR line of a
// failure and recording the outcome.
bool validate_file_document(const std::string& path, const Json& document, const base::JsonSchema& schema,
                            SchemaValidationReport* report) {
    // The violation starts empty and is filled only on failure; it is logged before being moved
    // into the report.
    SchemaFailure failure{path, {}};
    if (validate_profiles_json_data(document, schema, &failure.violation)) {
        if (report) ++report->passed;
        return true;
    }
    log_schema_failure(failure);
    if (report) report->failures.push_back(std::move(failure));
    return false;
}

// The loader returns nothing both for broken files and for other JSON, so the file is read a
// second time to tell them apart, and only when there is a report to fill.
void note_unloaded(const std::string& path, SchemaValidationReport* report) {
    base::log_debug("Could not load profile file: " + path);
    if (!report) return;
    if (profile_file_unreadable(path))
        report->unreadable.push_back(path);
    else
        report->not_profiles.push_back(path);
}

}  // namespace

// Any exception from reading or parsing counts as unreadable, so malformed JSON does too.
// Well-formed JSON of any kind gives false, profile or not.
bool profile_file_unreadable(const std::string& path) {
    try {
        parse_json_text(base::read_file(path));
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

// False means either an invalid document or an invalid schema; only the log tells which. The
// schema is compiled on each call, so the overload taking a compiled one suits repeated use.
bool validate_profiles_json_data(const Json& document, const Json& schema) {
    try {
        return validate_profiles_json_data(document, base::JsonSchema::compile(schema));
    } catch (const base::SchemaInvalidError& e) {
        base::log_error(std::string("The provided schema itself is invalid: ") + e.what());
        return false;
    }
}

namespace {

// The message is taken by value so that it can be logged and then moved into the report.
void schema_unusable(SchemaValidationReport* report, std::string message) {
    base::log_error(message);
    if (!report) return;
    report->schema_unusable = true;
    report->schema_problem = std::move(message);
}

// Why a schema file given by the user could not be loaded (a file that
// cannot be read or parsed has had its own ERROR line already).
std::string unusable_schema_message(const std::string& schema_path) {
    if (profile_file_unreadable(schema_path)) return "The schema file '" + schema_path + "' cannot be used";
    return "The schema file '" + schema_path +
           "' is not a profiles schema: it needs a draft-07 \"$schema\" and an \"$id\" starting with '" +
           base::schema_base_url() + "vulkan/profiles-0.'";
}

}  // namespace

bool validate_profiles_json(const std::string& document_path, const std::string& schema_path,
                            SchemaValidationReport* report) {
    // An unusable schema ends the call before the document is opened, so the report then says
    // nothing about the document.
    auto schema = load_schema_json(schema_path);
    if (!schema) {
        schema_unusable(report, unusable_schema_message(schema_path));
        return false;
    }
    auto document = load_profiles_json(document_path);
    if (!document) {
        note_unloaded(document_path, report);
        return false;
    }
    base::log_info("Validating profile file: " + document_path + " with " + schema_path);
    try {
        return validate_file_document(document_path, *document, base::JsonSchema::compile(*schema), report);
    } catch (const base::SchemaInvalidError& e) {
        schema_unusable(report, std::string("The provided schema itself is invalid: ") + e.what());
        return false;
    }
}

int validate_profiles_jsons_data(const std::string& path, const base::JsonSchema& schema,
                                 SchemaValidationReport* report) {
    std::vector<std::string> candidates;
    // A directory that cannot be listed leaves `candidates` empty: the path is recorded as
    // unreadable, the loop does not run and the result is 0.
    try {
        candidates = profile_file_candidates(path);
    } catch (const base::Error& e) {
        base::log_error(e.what());
        if (report) report->unreadable.push_back(path);
    }
    // Counts passing files only: of five candidates with one failing and one that is no profile,
    // the result is 3.
    int valid = 0;
    for (const auto& candidate : candidates) {
        auto document = load_profiles_json(candidate);
        if (!document) {
            note_unloaded(candidate, report);
            continue;
        }
        if (validate_file_document(candidate, *document, schema, report)) ++valid;
    }
    return valid;
}

// A result of 0 can mean that no file passed or that the schema was unusable; `schema_unusable` in
// the report separates the two.
int validate_profiles_jsons(const std::string& path, const std::string& schema_path,
                            SchemaValidationReport* report) {
    auto schema = load_schema_json(schema_path);
    if (!schema) {
        schema_unusable(report, unusable_schema_message(schema_path));
        return 0;
    }
    try {
        return validate_profiles_jsons_data(path, base::JsonSchema::compile(*schema), report);
    } catch (const base::SchemaInvalidError& e) {
        schema_unusable(report, std::string("The provided schema itself is invalid: ") + e.what());
        return 0;
    }
}

}  // namespace caplume::profiles
