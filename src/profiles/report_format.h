#pragma once
// The JSON report of `check` and `validate --format json`: one object per
// finding (file, profile, severity, rule, path, message, required, actual),
// in a document that the report schema shipped with the tool describes
// (share/caplume/report/caplume-report.json).
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace caplume::profiles {

using base::Json;

// One unmet requirement or problem (severity "error" or "warning"), or a
// note (severity "info") such as the alternative of a variant list that
// matched.
struct Finding {
    std::string file;
    std::string profile;
    std::string severity;
    std::string rule;  // check: api-version, extension, feature, property, format, queue-family,
                       // video-profile, variant, required-profile; validate: schema, unreadable, analysis
    std::string path;  // "VkPhysicalDeviceProperties.limits.maxImageDimension2D"
    std::string message;
    Json required;  // null when the rule has no value
    Json actual;    // null when the device states nothing
};

struct ProfileVerdict {
    std::string profile;
    std::string file;
    bool supported = false;
    size_t errors = 0;
    // check: requirements the device file does not state, so that the
    // verdict is given with that caveat.
    size_t not_stated = 0;
};

inline constexpr const char* kReportSchemaId = "https://schema.tavrune.org/caplume/report-1.json#";

Json finding_json(const Finding& finding);
// The report document: `command`, then `device` when given, `profiles` when
// given, and `findings`.
Json report_json(const std::string& command, const std::optional<Json>& device,
                 const std::vector<ProfileVerdict>* profiles, const std::vector<Finding>& findings);

// Writes a report atomically to `output`, or to the standard output when
// there is no output path (an empty path is none).
void write_report(const std::optional<std::string>& output, const std::string& text);

}  // namespace caplume::profiles
