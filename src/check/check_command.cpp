/*
 * Runs the check of a device file against profiles and turns the outcome into a text or JSON
 * report. The command's options become a CheckSettings, and main_check takes it through loading
 * the profile files and the device, choosing the profile names, loading the registry and checking
 * the values. One DeviceChecker then adds its results for each name to a single CheckReport, which
 * format_check_report renders. Input is checked before the report is written, so bad input ends in
 * an exception with no report. An unmet profile ends in an exit request after the report is out.
 */
#include "check/check_command.h"

#include <algorithm>

#include "base/error.h"
#include "base/logging.h"
#include "base/text.h"
#include "gen/registry_views.h"
#include "gen/vulkan_registry.h"
#include "gen/vulkan_registry_cache.h"
#include "profiles/profile_files.h"
#include "profiles/profile_names.h"
#include "profiles/profile_values.h"
#include "profiles/report_format.h"
#include "profiles/required_chain.h"
#include "registry/registry_document.h"

namespace caplume::check {

namespace {

// Every profile of the loaded files, in file and key order, each once.
std::vector<std::string> all_profile_names(const profiles::DocumentMap& map) {
    std::vector<std::string> names;
    for (const auto& [path, doc] : map) {
        auto found = doc.find("profiles");
        // A document without a "profiles" object adds no names and is not an error here;
        // main_check fails only when no file gives one.
        if (found == doc.end() || !found->is_object()) continue;
        for (auto it = found->begin(); it != found->end(); ++it)
            if (std::find(names.begin(), names.end(), it.key()) == names.end()) names.push_back(it.key());
    }
    return names;
}

// Only a count of 1 takes the singular: 1 gives "1 structure", 0 gives "0 structures".
std::string plural(size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// One line of text per value: a newline or a control character in a
// profile's text must not forge report lines.
std::string one_line(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (static_cast<unsigned char>(c) < 0x20)
            out += ' ';
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string format_check_report(const CheckReport& report, const DeviceDescription& device,
                                const std::string& format) {
    // Every format other than "json" falls through to text; main_check has already refused unknown
    // names.
    if (format == "json") {
        Json d = Json::object();
        d["file"] = device.path;
        d["profile"] = device.profile;
        // A device without a stated version gives JSON null here, where the text report prints
        // "unknown".
        d["api-version"] = device.api_version ? Json(*device.api_version) : Json();
        return base::write_json(profiles::report_json("check", d, &report.profiles, report.findings)) + "\n";
    }
    std::string out = "Device: " + one_line(device.profile) + " (" + one_line(device.path) + "), Vulkan " +
                      one_line(device.api_version.value_or("unknown")) + "\n";
    // Findings are grouped by profile, in report order. The heading waits for the first match, so
    // a profile without findings gets none and shows up only in the summary below.
    for (const auto& p : report.profiles) {
        bool any = false;
        for (const auto& f : report.findings) {
            if (f.profile != p.profile) continue;
            if (!any) out += one_line(p.profile) + " (" + one_line(p.file) + "):\n";
            any = true;
            out += "  " + f.severity + " [" + f.rule + "] " + one_line(f.message) + "\n";
        }
    }
    for (const auto& p : report.profiles) {
        // Requirements the device file does not state are counted apart:
        // the verdict holds for what the file states.
        std::string caveat =
            p.not_stated ? plural(p.not_stated, "structure") + " not stated by the device file" : "";
        // With 2 errors and 1 structure not stated, the line ends in "NOT supported (2 unmet
        // requirements, 1 structure not stated by the device file)". A supported profile keeps the
        // caveat too, but without an error count.
        if (p.supported)
            out += one_line(p.profile) + ": supported" + (caveat.empty() ? "" : " (" + caveat + ")") + "\n";
        else
            out += one_line(p.profile) + ": NOT supported (" + plural(p.errors, "unmet requirement") +
                   (caveat.empty() ? "" : ", " + caveat) + ")\n";
    }
    return out;
}

void main_check(const CheckSettings& s) {
    // The settings are checked before any file is read, so a mistyped format fails at once.
    if (s.format != "text" && s.format != "json")
        throw base::Error("Unknown report format '" + s.format + "' (choose from text, json)");
    // An empty path counts as no path.
    if (!s.device || s.device->empty()) throw base::Error("No device file given, use --device");
    profiles::DocumentMap map = profiles::load_profiles_jsons(s.input);
    if (map.empty()) throw base::Error("No profile files loaded from " + s.input.value_or(""));
    profiles::check_required_chain_length(map, "check does not follow so many (nothing was written)");
    DeviceDescription device = load_device_description(*s.device, s.device_profile);

    std::vector<std::string> names = all_profile_names(map);
    // Without a list, every profile found is checked. With one, the report follows the order of
    // the wanted names, not that of the files: B, A, B is checked as B, A.
    if (s.input_profiles) {
        std::vector<std::string> wanted = profiles::profile_names_of_list(*s.input_profiles, map);
        if (wanted.empty()) throw base::Error("--input-profiles names no profile");
        std::vector<std::string> chosen;
        for (const auto& w : wanted) {
            if (std::find(names.begin(), names.end(), w) == names.end())
                throw base::Error("Profile '" + w + "' is not defined in " + *s.input);
            // A profile named twice is checked and reported once.
            if (std::find(chosen.begin(), chosen.end(), w) == chosen.end()) chosen.push_back(w);
        }
        names = std::move(chosen);
    }
    if (names.empty()) throw base::Error("No profiles found in " + s.input.value_or(""));

    // registry_model owns the registry and must live until the checks below are done, since they
    // work through a reference to it.
    std::unique_ptr<gen::VulkanRegistry> registry_model =
        gen::loadOrBuildVulkanRegistry(registry::resolve_registry_path(s.registry));
    const gen::VulkanRegistry& registry = *registry_model;
    // A value of the wrong kind would be compared as something else (the
    // text "8192" against a device's number): the verdict would be a guess.
    profiles::check_document_values(gen::RegistryValueTypes(registry), map, &names);
    DeviceChecker checker(registry, device);
    CheckReport report;
    // Each call adds to the same report, so the order of names is the order of the profiles in the
    // output.
    for (const auto& name : names) checker.check_profile(map, name, report);

    std::string text = format_check_report(report, device, s.format);
    profiles::write_report(s.output, text);
    // This must stay after write_report: a CI job that sees status 1 still needs the report to
    // learn what is unmet.
    if (!report.all_supported()) throw base::ExitRequest(1);
}

// The keys are the long option names of check_command without the leading dashes and with
// underscores for inner ones, as in "--device-profile" and "device_profile". Rename both together.
void main_check(const base::Options& o) {
    CheckSettings s;
    s.registry = o.text("registry");
    s.input = o.text("input");
    s.device = o.text("device");
    s.device_profile = o.text("device_profile");
    s.input_profiles = o.text("input_profiles");
    s.format = o.text("format").value_or("text");
    s.output = o.text("output");
    main_check(s);
}

base::CommandSpec check_command() {
    using base::text_option;
    return {"check",
            "Check whether a device, described by a profile-format file such as the one vulkaninfo --json "
            "writes, meets profiles, and list every unmet requirement.",
            {text_option({"--registry", "-r"}, false, "Use specified Vulkan registry file (vk.xml)."),
             text_option({"--input", "-i"}, true, "Path to the profiles file or directory to check."),
             text_option({"--device"}, true, "Path to the device file (for example from vulkaninfo --json)."),
             text_option({"--device-profile"}, false,
                         "The profile of the device file that describes the device, when it has several."),
             text_option({"--input-profiles"}, false, "Comma separated list of profile names to check."),
             base::choice_option({"--format"}, {"text", "json"}, "text", "Report format."),
             text_option({"--output", "-o"}, false, "Path to the report file (default: standard output).")},
            {},
            main_check};
}

}  // namespace caplume::check
