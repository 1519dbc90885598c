#include "profiles/profile_validation.h"

#include <filesystem>

#include "base/file_io.h"
#include "base/logging.h"
#include "base/text.h"
#include "profiles/profile_files.h"

namespace caplume::profiles {

void log_schema_violation(const base::SchemaViolation& violation) {
    base::log_info("Validation Message: " + violation.message);
    base::log_info("Location in JSON: " + violation.location());
    base::log_info("Invalid value/context: " + base::write_json_compact(violation.instance));
}

bool validate_profiles_json_data(const Json& document, const base::JsonSchema& schema) {
    auto violation = schema.validate(document);
    if (!violation) return true;
    log_schema_violation(*violation);
    return false;
}

bool validate_profiles_json_data(const Json& document, const Json& schema) {
    try {
        return validate_profiles_json_data(document, base::JsonSchema::compile(schema));
    } catch (const base::SchemaInvalidError& e) {
        base::log_error(std::string("The provided schema itself is invalid: ") + e.what());
        return false;
    }
}

bool validate_profiles_json(const std::string& document_path, const std::string& schema_path) {
    auto schema = load_schema_json(schema_path);
    if (!schema) {
        base::log_error("[ERROR] Invalid profile file: " + schema_path);
        return false;
    }
    auto document = load_profiles_json(document_path);
    if (!document) {
        base::log_debug("Could not load profile file: " + document_path);
        return false;
    }
    base::log_info("Validating profile file: " + document_path + " with " + schema_path);
    return validate_profiles_json_data(*document, *schema);
}

int validate_profiles_jsons_data(const std::string& path, const base::JsonSchema& schema) {
    std::vector<std::string> candidates;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        try {
            for (const auto& entry : base::list_directory(path))
                if (base::ends_with(entry.string(), ".json")) candidates.push_back(base::join_path(path, entry.string()));
        } catch (const base::Error& e) {
            base::log_error("Cannot read directory '" + path + "': " + e.what());
        }
    } else {
        candidates.push_back(path);
    }
    int valid = 0;
    for (const auto& candidate : candidates) {
        auto document = load_profiles_json(candidate);
        if (!document) {
            base::log_debug("Could not load profile file: " + candidate);
            continue;
        }
        if (validate_profiles_json_data(*document, schema)) ++valid;
    }
    return valid;
}

int validate_profiles_jsons(const std::string& path, const std::string& schema_path) {
    auto schema = load_schema_json(schema_path);
    if (!schema) {
        base::log_error("Invalid profile file: " + schema_path);
        return 0;
    }
    try {
        return validate_profiles_jsons_data(path, base::JsonSchema::compile(*schema));
    } catch (const base::SchemaInvalidError& e) {
        base::log_error(std::string("The provided schema itself is invalid: ") + e.what());
        return 0;
    }
}

}  // namespace caplume::profiles
