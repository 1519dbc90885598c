#include "schema/validate_command.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "base/error.h"
#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/json_schema.h"
#include "base/logging.h"
#include "base/text.h"
#include "model/object_builder.h"
#include "profiles/profile_files.h"
#include "profiles/profile_values.h"
#include "schema/schema_generator.h"

namespace caplume::schema {

namespace {

size_t generated_schemas = 0;

bool has_mode(const ValidateOptions& options, const char* mode) {
    return std::find(options.modes.begin(), options.modes.end(), mode) != options.modes.end();
}

void run_schema_mode(const ValidateOptions& options, const model::VulkanObject& vk, ValidateResult& result) {
    result.schema_checked = true;
    auto& report = result.schema;
    if (!options.schema) {
        ++generated_schemas;
        Json generated = VulkanProfilesSchemaGenerator2(vk).schema();
        try {
            auto compiled = base::JsonSchema::compile(generated);
            int passed = profiles::validate_profiles_jsons_data(options.input, compiled, &report);
            base::log_info("Validated " + std::to_string(passed) + " file(s) against generated schema.");
        } catch (const base::SchemaInvalidError& e) {
            report.schema_problem = std::string("The provided schema itself is invalid: ") + e.what();
            base::log_error(report.schema_problem);
            report.schema_unusable = true;
        }
        return;
    }
    if (base::path_kind(options.input) == base::PathKind::Regular) {
        profiles::validate_profiles_json(options.input, *options.schema, &report);
        return;
    }
    int passed = profiles::validate_profiles_jsons(options.input, *options.schema, &report);
    // An unusable schema validated nothing; its ERROR line says so.
    if (!report.schema_unusable)
        base::log_info("Validated " + std::to_string(passed) + " file(s) against schema " + *options.schema +
                       ".");
}

// The profile files of the input, as load_profiles_jsons gives them, but
// without the candidates the schema mode already found unreadable or not
// profile files (loading them again would repeat their ERROR and WARNING
// lines); candidates that cannot be read are added to `unreadable`.
profiles::DocumentMap load_for_analysis(const std::string& input, std::vector<std::string>& unreadable,
                                        const std::vector<std::string>& not_profiles, bool warn_skipped) {
    std::set<std::string> skip(unreadable.begin(), unreadable.end());
    skip.insert(not_profiles.begin(), not_profiles.end());
    profiles::DocumentMap map;
    if (skip.count(input)) return map;
    for (const auto& candidate : profiles::profile_file_candidates(input, warn_skipped)) {
        if (skip.count(candidate)) continue;
        if (auto document = profiles::load_profiles_json(candidate))
            map.set(candidate, std::move(*document));
        else if (profiles::profile_file_unreadable(candidate))
            unreadable.push_back(candidate);
    }
    return map;
}

void run_analysis_mode(const ValidateOptions& options, const model::VulkanObject& vk,
                       ValidateResult& result) {
    // The schema mode, when it ran, already warned about skipped entries.
    profiles::DocumentMap map = load_for_analysis(options.input, result.unreadable,
                                                  result.schema.not_profiles, !result.schema_checked);
    result.issues = VulkanProfilesDataValidation(vk).validate_data_issues(map);
    // Values the members cannot hold, by the rule every command applies.
    for (const profiles::ValueProblem& p :
         profiles::document_value_problems(profiles::ModelValueTypes(vk), map))
        result.issues.push_back(
            {DataIssue::Severity::Error, profiles::value_problem_message(p), p.file, p.profile});
    for (const auto& issue : result.issues) {
        if (issue.is_error())
            base::log_error(issue.message);
        else
            base::log_warning(issue.message);
    }
}

}  // namespace

bool ValidateResult::failed() const {
    if (schema_checked && schema.failed()) return true;
    if (!unreadable.empty()) return true;
    return std::any_of(issues.begin(), issues.end(), [](const DataIssue& issue) { return issue.is_error(); });
}

size_t generated_schema_count() { return generated_schemas; }

ValidateResult main_validate(const ValidateOptions& options) {
    std::error_code ec;
    profiles::check_input_path(options.input);
    // A file named by itself must be a profile file: validating nothing and
    // succeeding would tell the user it passed. (In a directory, other JSON
    // files are simply skipped.)
    if (base::path_kind(options.input) == base::PathKind::Regular)
        if (auto reason = profiles::named_file_not_a_profile(options.input))
            throw base::Error("'" + options.input + "' is not a profile file: " + *reason);

    const bool schema_mode = has_mode(options, "schema");
    const bool analysis_mode = has_mode(options, "analysis");

    // The analysis needs no video standard. A generated schema does: without
    // it, profiles that name video standard enumerants would be refused. So
    // the model carries it when a schema is generated and video.xml is there.
    bool video = false;
    if (schema_mode && !options.schema) {
        std::string registry = model::resolve_registry_path(options.registry);
        video = std::filesystem::is_regular_file(model::video_registry_path(registry), ec);
    }
    std::shared_ptr<const model::VulkanObject> vk =
        model::initVulkanObject(options.api, options.registry, video);

    ValidateResult result;
    if (schema_mode) {
        run_schema_mode(options, *vk, result);
        result.unreadable = result.schema.unreadable;
    }
    if (analysis_mode) run_analysis_mode(options, *vk, result);
    return result;
}

std::vector<std::string> parse_validation_modes(const std::vector<std::string>& words) {
    if (words.empty()) return {"schema", "analysis"};
    std::vector<std::string> items;
    for (const auto& word : words) {
        for (const auto& raw : base::split(word, ',')) {
            std::string item(base::trim(raw));
            if (item.empty()) continue;
            if (item != "schema" && item != "analysis")
                throw std::string("invalid choice: '" + item + "' (choose from 'schema', 'analysis')");
            if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
        }
    }
    return items;
}

// Schema failures (and profiles the analysis cannot read) end the command
// with status 1 once everything has been reported.
void main_validate(const base::Options& o) {
    ValidateOptions v;
    v.input = o.text("input").value_or("");
    v.schema = o.text("schema");
    if (auto modes = o.list("mode"))
        v.modes = *modes;
    else if (auto mode = o.text("mode"))  // one mode given as a single text (pipeline settings)
        v.modes = {*mode};
    v.api = o.text("api").value_or("vulkan");
    v.registry = o.text("registry");
    std::string format = o.text("format").value_or("text");
    std::optional<std::string> output = o.text("output");
    if (format != "text" && format != "json")
        throw base::Error("Unknown report format '" + format + "' (choose from text, json)");
    // The text report is the log on standard error; an output path that
    // received nothing would look like a clean run.
    if (format == "text" && output && !output->empty())
        throw base::Error(
            "'--output' writes the JSON report: add '--format json', or redirect standard error "
            "for the text report (2> " +
            *output + ")");
    ValidateResult result;
    try {
        result = main_validate(v);
    } catch (const base::Error& e) {
        // A run that stops on bad input still gives CI its report (an
        // error without a message has been reported already).
        if (format == "json" && *e.what())
            profiles::write_report(output,
                                   base::write_json(profiles::report_json(
                                       "validate", std::nullopt, nullptr,
                                       {{v.input, "", "error", "input", "", e.what(), Json(), Json()}})) +
                                       "\n");
        throw;
    }
    if (format == "json") {
        std::string text = base::write_json(profiles::report_json("validate", std::nullopt, nullptr,
                                                                  validate_findings(v, result))) +
                           "\n";
        profiles::write_report(output, text);
    }
    if (result.failed()) throw base::ExitRequest(1);
}

namespace {

// The ERROR line of a file that could not be loaded, with the reason.
std::string unreadable_message(const std::string& path) {
    try {
        base::parse_json(base::read_file(path));
    } catch (const base::Error& e) {
        return "Failed to load profile file '" + path + "': " + e.what();
    } catch (const std::bad_alloc&) {
        return "Failed to load profile file '" + path + "': out of memory";
    }
    return "Failed to load profile file '" + path + "'";
}

}  // namespace

std::vector<profiles::Finding> validate_findings(const ValidateOptions& options,
                                                 const ValidateResult& result) {
    std::vector<profiles::Finding> out;
    auto add = [&](std::string file, std::string profile, std::string severity, std::string rule,
                   std::string path, std::string message, Json actual) {
        out.push_back({std::move(file), std::move(profile), std::move(severity), std::move(rule),
                       std::move(path), std::move(message), Json(), std::move(actual)});
    };
    if (result.schema.schema_unusable)
        add(options.schema.value_or(""), "", "error", "schema", "",
            result.schema.schema_problem.empty() ? "The schema cannot be used" : result.schema.schema_problem,
            Json());
    for (const auto& f : result.schema.failures)
        add(f.path, "", "error", "schema", f.violation.location(), f.violation.message, f.violation.instance);
    for (const auto& path : result.unreadable)
        add(path, "", "error", "unreadable", "", unreadable_message(path), Json());
    for (const auto& issue : result.issues)
        add(issue.file.empty() ? options.input : issue.file, issue.profile,
            issue.is_error() ? "error" : "warning", "analysis", "", issue.message, Json());
    return out;
}

base::CommandSpec validate_command() {
    using base::text_option;
    base::OptionSpec modes{{"--mode", "-m"}, base::ArgKind::Words};
    modes.help = "Validation mode(s) to execute (default: schema analysis).";
    modes.metavar = "MODE";
    modes.convert_words = parse_validation_modes;
    modes.default_value = std::vector<std::string>{"schema", "analysis"};
    return {
        "validate",
        "Validate a profile file against a profile schema or perform static analysis.",
        {base::api_option(),
         text_option({"--registry", "-r"}, false, "Use a specific Vulkan registry file (vk.xml)."),
         text_option({"--schema", "-s"}, false,
                     "Use a profile schema (profiles-*.json). By default, generate a profile schema "
                     "vk.xml."),
         text_option({"--input", "-i"}, true, "Path to the input profiles files."), modes,
         base::choice_option({"--format"}, {"text", "json"}, "text",
                             "Report format: the log lines (text), or a JSON report of the findings."),
         text_option({"--output", "-o"}, false, "Path to the JSON report file (default: standard output).")},
        {},
        main_validate};
}

}  // namespace caplume::schema
