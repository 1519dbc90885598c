/*
 * Loads profile files, turns each selected profile into a row of five text cells and prints the
 * rows as an aligned table. The driver takes the header version once per file from its `$schema`
 * text and shares it among that file's rows. Rows are gathered in load order, sorted by name and
 * only then formatted, since column widths depend on all of them. The report goes to a file or to
 * the output stream, and a run that selects no profile writes neither.
 */
#include "profiles/summary.h"

#include <algorithm>

#include "base/error.h"
#include "base/file_io.h"
#include "base/logging.h"
#include "base/output_set.h"
#include "base/regex.h"
#include "base/text.h"
#include "profiles/profile_files.h"
#include "profiles/profile_names.h"

namespace caplume::profiles {

// Tries the published file name first, where group 1 is the part between the last hyphen and
// `.json`. Other texts fall back to their last run of digits, so `v2/thing12/other-99` gives "99".
// The expressions are static and thus built once, on first use.
std::string header_version_of_schema(const std::string& schema) {
    if (schema.empty()) return "N/A";
    static const base::Regex file_name(R"(profiles-\d+\.\d+(?:\.\d+)?-(\d+|latest)\.json)");
    if (auto m = file_name.search(schema)) return std::string(m->group(1));
    static const base::Regex digits(R"(\d+)");
    auto all = digits.find_all(schema);
    if (!all.empty()) return std::string(all.back().group());
    return "N/A";
}

namespace {

// Width in characters (code points) of UTF-8 text.
size_t text_width(const std::string& s) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter such
    // as C3 A9 counts once. Counting bytes instead would leave columns with such names misaligned.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Text that is already wide enough is returned whole, never cut. The comparison must come before
// the subtraction, which is unsigned and would wrap to a huge count.
std::string pad(const std::string& s, size_t width) {
    size_t w = text_width(s);
    return w >= width ? s : s + std::string(width - w, ' ');
}

// A JSON value shown the way a person reads it: integers in decimal,
// strings as they are.
std::string value_text(const Json& v) {
    // Strings are taken out directly because writing them as JSON would add quotes and escapes.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    if (v.is_null()) return "None";
    return base::write_json(v);
}

}  // namespace

// Each row needs exactly five cells in the order of the headings: the width pass reads five from
// every row, and `line` looks up a width for each cell it is given.
std::string format_summary_table(const std::vector<std::vector<std::string>>& rows) {
    const std::vector<std::string> headers = {"Profile Name", "Profile Version", "API Version",
                                              "Header Version", "Filename"};
    std::vector<size_t> widths;
    // Widths start from the headings, so a column is never narrower than its title: "Profile Name"
    // gives 12, and an 18-character profile name raises that to 18.
    for (const auto& h : headers) widths.push_back(text_width(h));
    for (const auto& row : rows)
        for (size_t i = 0; i < headers.size(); ++i) widths[i] = std::max(widths[i], text_width(row[i]));
    auto line = [&](const std::vector<std::string>& cells) {
        std::string out;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i) out += "  ";
            // The last cell is padded too, so lines may end in spaces.
            out += pad(cells[i], widths[i]);
        }
        return out;
    };
    std::vector<std::string> lines{line(headers)};
    std::vector<std::string> rule;
    for (size_t w : widths) rule.push_back(std::string(w, '-'));
    lines.push_back(base::join(rule, "  "));
    for (const auto& row : rows) lines.push_back(line(row));
    return base::join(lines, "\n");
}

void main_summary(const std::optional<std::string>& input, const std::optional<std::string>& input_profiles,
                  const std::optional<std::string>& output) {
    DocumentMap map = load_profiles_jsons(input);
    // No loaded file is an error, unlike loaded files without a matching profile, which only give
    // a log line further down.
    if (map.empty()) throw base::Error("No profile files loaded from " + input.value_or(""));

    std::vector<std::string> filter;
    if (input_profiles) filter = profile_names_of_list(*input_profiles, map);
    auto selected = [&](const std::string& name) {
        // An empty filter selects everything, which covers both a missing option and a list that
        // yields no names.
        return filter.empty() || std::find(filter.begin(), filter.end(), name) != filter.end();
    };

    std::vector<std::vector<std::string>> rows;
    for (const auto& [path, doc] : map) {
        auto schema = doc.find("$schema");
        // A missing or non-text `$schema` is passed on as an empty string, which comes back as
        // "N/A".
        std::string header = header_version_of_schema(
            schema != doc.end() && schema->is_string() ? schema->get<std::string>() : "");
        auto found = doc.find("profiles");
        // Only this file is skipped; the others still contribute rows.
        if (found == doc.end() || !found->is_object()) {
            base::log_warning("Skipping '" + path + "': 'profiles' is not an object");
            continue;
        }
        for (const auto& [name, entry] : found->items()) {
            if (!selected(name)) continue;
            std::string version = "N/A", api_version = "N/A";
            // A profile whose entry is not an object still gets its row, with "N/A" in both
            // version columns.
            if (entry.is_object()) {
                if (auto it = entry.find("version"); it != entry.end()) version = value_text(*it);
                if (auto it = entry.find("api-version"); it != entry.end()) api_version = value_text(*it);
            }
            rows.push_back({name, version, api_version, header, base::file_name(path)});
        }
    }
    if (rows.empty()) {
        base::log_info("No matching profiles found.");
        return;
    }
    // Stable, so that profiles of the same name from several files stay in load order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
    std::string report = format_summary_table(rows);
    // An empty output path is no path: the report goes to the standard output.
    if (output && !output->empty()) {
        base::OutputSet outputs;
        // The formatted table has no final line feed, so both branches add one.
        outputs.add(*output, report + "\n");
        outputs.commit();
        base::log_info("Summary report written to " + *output);
    } else {
        base::output_stream() << report << "\n" << std::flush;
    }
}

void main_summary(const base::Options& o) {
    main_summary(o.text("input"), o.text("input_profiles"), o.text("output"));
}

base::CommandSpec summary_command() {
    using base::text_option;
    // The bare `main_summary` at the end refers to the overload that takes the parsed options.
    return {"summary",
            "List profiles from a file or directory with profile version, Vulkan API version, and schema "
            "header version.",
            {text_option({"--registry", "-r"}, false, "Use specified Vulkan registry file (vk.xml)."),
             text_option({"--input", "-i"}, true, "Path to input profiles file or directory."),
             text_option({"--input-profiles"}, false, "Comma separated list of profile names to summarize."),
             text_option({"--output", "-o"}, false, "Path to output file for summary report.")},
            {},
            main_summary};
}

}  // namespace caplume::profiles
