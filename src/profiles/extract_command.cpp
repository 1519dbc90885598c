#include "profiles/extract_command.h"

#include "base/error.h"
#include "base/logging.h"
#include "base/output_set.h"
#include "base/text.h"
#include "model/object_builder.h"
#include "profiles/profile_extract.h"
#include "profiles/profile_names.h"
#include "profiles/profile_values.h"

namespace caplume::profiles {

namespace {

// The JSON value of `--contributors` / `--history`, or nothing for an absent
// or empty text. Anything but an object (an array for history) would make
// the written file invalid, so it is refused like malformed text.
std::optional<Json> json_setting(const base::Options& o, const char* setting, const char* option,
                                 bool object) {
    std::optional<std::string> text = o.text(setting);
    if (!text || text->empty()) return std::nullopt;
    const std::string failure = std::string("Failed to parse '") + option + "' JSON string: ";
    Json value;
    try {
        value = parse_json_text(*text);
    } catch (const base::Error& e) {
        throw base::Error(failure + e.what());
    }
    if (object && !value.is_object()) throw base::Error(failure + "expected a JSON object");
    if (!object && !value.is_array()) throw base::Error(failure + "expected a JSON array");
    return value;
}

}  // namespace

void main_extract(const base::Options& o) {
    const std::optional<std::string> names_text = o.text("input_profiles");
    if (!names_text || base::split_name_list(*names_text).empty())
        throw base::Error("Extract command requires '--input-profiles'");
    std::optional<Json> contributors = json_setting(o, "contributors", "--contributors", true);
    std::optional<Json> history = json_setting(o, "history", "--history", false);
    ExtractMode mode = parse_extract_mode(o.text("mode").value_or("reference-required-profiles")).value();
    auto format = base::parse_output_format(o.text("format").value_or("pretty")).value();
    std::optional<std::string> output = o.text("output");
    // Checked before reading, so a missing --output costs no loading.
    check_output_path(output);

    std::optional<std::string> input = o.text("input");
    DocumentMap map = load_profiles_jsons(input);
    if (map.empty()) throw base::Error("No profile files loaded from " + input.value_or(""));
    const std::vector<std::string> names = profile_names_of_list(*names_text, map);
    // The profiles are copied as they are, so their values answer to the
    // same rule as every other command's: the registry says what each
    // member can hold.
    auto vk = model::initVulkanObject("vulkan", o.text("registry"));
    check_document_values(ModelValueTypes(*vk), map, &names);
    std::optional<Json> document = extract_profile(map, names, mode, contributors, history);
    if (!document) throw base::ExitRequest(1);

    DocumentMap out;
    out.set(*output, std::move(*document));
    base::OutputSet outputs;
    save_profiles_jsons(out, output, format, outputs);
    outputs.commit();
    base::log_info("Extracted profile(s) (" + base::join(names, ", ") + ") saved to " + *output);
}

base::CommandSpec extract_command() {
    using base::choice_option;
    using base::text_option;
    return {
        "extract",
        "Extract profile(s) from profile JSON file(s) into a single profile JSON file.",
        // Declared so that command lines and graph steps that pass a registry
        // to every command still run; extraction needs none.
        {text_option({"--registry", "-r"}, false,
                     "Use specified registry file instead of vk.xml (the values of the profiles are checked "
                     "against it)."),
         text_option({"--input", "-i"}, true, "Path to input profiles file or directory."),
         text_option({"--output", "-o"}, true, "Path to output profile JSON file."),
         text_option({"--input-profiles"}, true, "Comma separated list of profile names to extract."),
         choice_option({"--mode", "-m"}, {"reference-required-profiles", "pull-required-profiles"},
                       "reference-required-profiles",
                       "Extraction mode: \"reference-required-profiles\" keeps parent profile references "
                       "external, \"pull-required-profiles\" includes required parent profiles and "
                       "blocks."),
         base::format_option("Formatting style for the output file."),
         text_option({"--contributors"}, false,
                     "Contributors of the new file as a JSON object (default: those of the source files)."),
         text_option({"--history"}, false,
                     "History of the new file as a JSON array (default: that of the source files).")},
        {},
        main_extract};
}

}  // namespace caplume::profiles
