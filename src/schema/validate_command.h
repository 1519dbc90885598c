#pragma once
// The `validate` command: schema validation of profile files (against a
// given schema file or one generated in memory from the registry) and the
// static analysis of their profiles against the object model. Findings are
// logged; the result tells the caller whether anything failed, so the
// command can end with status 1 and the transform command can decide for
// itself.
#include <optional>
#include <string>
#include <vector>

#include "base/command.h"
#include "profiles/profile_validation.h"
#include "profiles/report_format.h"
#include "schema/profile_data_validation.h"

namespace caplume::schema {

struct ValidateOptions {
    std::string input;                  // a profile file or a directory of them
    std::optional<std::string> schema;  // a profiles schema file; generated from the registry when absent
    std::vector<std::string> modes = {"schema", "analysis"};
    std::string api = "vulkan";
    std::optional<std::string> registry;  // the shipped registry when absent
};

struct ValidateResult {
    bool schema_checked = false;  // the schema mode ran
    profiles::SchemaValidationReport schema;
    std::vector<DataIssue> issues;  // of the analysis, in order
    // Candidates of either mode that cannot be read or are not JSON (an
    // ERROR line each).
    std::vector<std::string> unreadable;

    // A file failed schema validation, a file could not be read (in either
    // mode), the schema was unusable, or the analysis met a profile it could
    // not read.
    // Warnings of the analysis do not count.
    bool failed() const;
};

// Runs the modes in order: schema, then analysis. Throws base::Error for a
// missing input path, an unreadable registry or an unknown API.
ValidateResult main_validate(const ValidateOptions& options);
// The findings of a result, for the JSON report: schema failures and
// unreadable files by file, analysis issues by input.
std::vector<profiles::Finding> validate_findings(const ValidateOptions& options,
                                                 const ValidateResult& result);

// The driver on parsed settings: throws base::ExitRequest(1) when the
// result failed. And the command's declaration.
void main_validate(const base::Options& options);
base::CommandSpec validate_command();

// The `--mode` words: split at commas, trimmed, duplicates dropped; no
// words means both modes. Throws a std::string message on an unknown mode.
std::vector<std::string> parse_validation_modes(const std::vector<std::string>& words);

// How many schemas main_validate has generated in this process: lets
// callers see that a run did or did not need one.
size_t generated_schema_count();

}  // namespace caplume::schema
