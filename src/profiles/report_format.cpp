/*
 * Turns verdicts and findings into one JSON document and delivers text to a file or to the
 * standard output. The document is built in memory, one object per finding, and the delivering
 * step takes finished text, so turning the JSON into text falls to the caller in between.
 */
#include "profiles/report_format.h"

#include "base/logging.h"
#include "base/output_set.h"

namespace caplume::profiles {

Json finding_json(const Finding& f) {
    Json out = Json::object();
    out["file"] = f.file;
    out["profile"] = f.profile;
    out["severity"] = f.severity;
    out["rule"] = f.rule;
    out["path"] = f.path;
    out["message"] = f.message;
    out["required"] = f.required;
    out["actual"] = f.actual;
    return out;
}

Json report_json(const std::string& command, const std::optional<Json>& device,
                 const std::vector<ProfileVerdict>* profiles, const std::vector<Finding>& findings) {
    Json out = Json::object();
    out["$schema"] = kReportSchemaId;
    out["command"] = command;
    if (device) out["device"] = *device;
    // A null pointer leaves the member out, while an empty vector still writes an empty array, so
    // a reader can tell "no verdicts given" from "no profiles looked at".
    if (profiles) {
        Json list = Json::array();
        for (const auto& p : *profiles) {
            Json entry = Json::object();
            entry["profile"] = p.profile;
            entry["file"] = p.file;
            entry["supported"] = p.supported;
            entry["errors"] = p.errors;
            entry["not-stated"] = p.not_stated;
            list.push_back(std::move(entry));
        }
        out["profiles"] = std::move(list);
    }
    Json list = Json::array();
    for (const auto& f : findings) list.push_back(finding_json(f));
    out["findings"] = std::move(list);
    return out;
}

void write_report(const std::optional<std::string>& output, const std::string& text) {
    if (output && !output->empty()) {
        base::OutputSet outputs;
        outputs.add(*output, text);
        outputs.commit();
        // Logged after the commit, so an exception from it skips the message.
        base::log_info("Report written to " + *output);
    } else {
        base::output_stream() << text << std::flush;
    }
}

}  // namespace caplume::profiles
