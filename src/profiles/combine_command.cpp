/*
 * Turns the settings of the `combine` command into profile files on disk. Parsed options are
 * copied into a CombineOptions, which the main driver checks before it picks one of two paths.
 * Difference mode loads the input files, rewrites their documents and saves them under the output;
 * the other modes build a single new document from a config and save that. Both paths stage their
 * result in an OutputSet and commit it as the last step, so an exception on the way leaves the
 * commit unreached.
 */
#include "profiles/combine_command.h"

#include "base/error.h"
#include "base/input_files.h"
#include "base/logging.h"
#include "base/output_set.h"
#include "base/text.h"
#include "model/object_builder.h"
#include "profiles/required_chain.h"

namespace caplume::profiles {

namespace {

// Relies on main_combine having checked input and output, since both are dereferenced here without
// another test.
void combine_difference(const CombineOptions& o) {
    // The stage is missing from this test because it holds "STABLE" even when the user gave none,
    // so its presence can't be told. The options named here only cause a warning, and the run goes
    // on.
    if (o.input_profiles || o.profile_name || o.profile_version || o.profile_label || o.profile_desc ||
        o.profile_date || o.profile_api_version || o.profile_required_profiles)
        base::log_warning(
            "The difference mode rewrites every input file; '--input-profiles' and the "
            "'--profile-*' options are not used");
    DocumentMap map = load_profiles_jsons(o.input);
    check_required_chain_length(map, "combine does not follow so many (nothing was written)");
    // Tested before the registry is loaded, so an input without profiles fails early.
    if (map.empty()) throw base::Error("No profiles JSON files loaded from '" + o.input.value_or("") + "'");
    auto vk = model::initVulkanObject(o.api, o.registry);
    base::OutputSet outputs;
    // The difference rewrites its inputs: in place when the output names the input.
    base::permit_rewrite_when_same(*o.input, *o.output);
    save_profiles_jsons(difference_documents(*vk, map), o.output, o.format, outputs);
    outputs.commit();
}

}  // namespace

void main_combine(const CombineOptions& o) {
    // Without --registry the vk.xml installed with caplume serves.
    if (!o.input) throw base::Error("Combining profiles requires specifying --input");
    if (!o.output) throw base::Error("Combining profiles requires specifying --output");
    // Settings are checked before anything is read, so a typo costs nothing.
    std::optional<long long> version;
    // Parsed here but applied only once the config exists. As this comes before the mode is looked
    // at, a malformed version also stops a difference run, which otherwise ignores the option.
    if (o.profile_version) version = parse_profile_version(*o.profile_version, "Option '--profile-version'");
    // Only the success of the parse matters; the config receives the original text.
    if (o.profile_api_version && !parse_api_version(*o.profile_api_version))
        throw base::Error("Option '--profile-api-version' must be a version such as 1.3.250: '" +
                          *o.profile_api_version + "'");
    if (o.mode == CombineMode::Difference) return combine_difference(o);

    // Stays empty when --input-profiles is absent.
    std::vector<std::string> names;
    if (o.input_profiles) names = base::split_name_list(*o.input_profiles);
    CombineConfig config(o.input, names, o.profile_api_version, o.mode);
    // The overrides must follow the constructor, as they replace what it put into the config. An
    // absent option leaves the constructor's value alone.
    if (o.profile_name) config.name = *o.profile_name;
    if (version) config.version = *version;
    if (o.profile_label) config.label = *o.profile_label;
    if (o.profile_desc) config.description = *o.profile_desc;
    if (o.profile_date) config.date = *o.profile_date;
    // Assigned without a test because the stage has a default and is never absent.
    config.stage = o.profile_stage;
    if (o.profile_required_profiles)
        config.required_profiles = base::split_name_list(*o.profile_required_profiles);

    auto vk = model::initVulkanObject(o.api, o.registry);
    Json document = new_combined_document();
    VulkanProfilesCombineGenerator(*vk).combine(config, document, o.mode);
    // A map with one entry, keyed by the output path, lets the single document go through the same
    // save function as the many of difference mode.
    DocumentMap out;
    out.set(*o.output, std::move(document));
    base::OutputSet outputs;
    save_profiles_jsons(out, o.output, o.format, outputs);
    outputs.commit();
}

// Keys are spelled with underscores where the command line has dashes: "--input-profiles" is read
// as "input_profiles". Absent options stay nullopt, which is how the driver tells them from given
// ones.
void main_combine(const base::Options& o) {
    CombineOptions c;
    c.api = o.text("api").value_or("vulkan");
    c.registry = o.text("registry");
    c.input = o.text("input");
    c.input_profiles = o.text("input_profiles");
    c.output = o.text("output");
    c.profile_name = o.text("profile_name");
    c.profile_version = o.text("profile_version");
    c.profile_label = o.text("profile_label");
    c.profile_desc = o.text("profile_desc");
    c.profile_date = o.text("profile_date");
    c.profile_api_version = o.text("profile_api_version");
    c.profile_stage = o.text("profile_stage").value_or("STABLE");
    c.profile_required_profiles = o.text("profile_required_profiles");
    // The words accepted here are those of the --mode choice list below, so a word added there
    // must also be known to parse_combine_mode.
    c.mode = parse_combine_mode(o.text("mode").value_or("intersection")).value();
    c.format = base::parse_output_format(o.text("format").value_or("pretty")).value();
    main_combine(c);
}

// The defaults shown to the user are repeated in main_combine and in CombineOptions; change them
// together.
base::CommandSpec combine_command() {
    using base::choice_option;
    using base::text_option;
    // The last entry names an overloaded function; the type of the field selects the overload that
    // takes base::Options.
    return {
        "combine",
        "Generate combined Vulkan profile JSON files.",
        {base::api_option(),
         text_option({"--registry", "-r"}, false, "Use specified registry file instead of vk.xml."),
         text_option({"--input", "-i"}, true, "Path to directory with profiles."),
         text_option({"--input-profiles"}, false, "Comma separated list of profiles."),
         text_option({"--output", "-o"}, true, "Path to output profile."),
         text_option(
             {"--profile-name"}, false,
             "Profile name of the output profile. If the argument is not set, the value is generated."),
         text_option(
             {"--profile-version"}, false,
             "Override the Profile version of the generated profile. If the argument is not set, the value "
             "is 1."),
         text_option({"--profile-label"}, false,
                     "Override the Label of the generated profile. If the argument is not set, the value is "
                     "generated."),
         text_option(
             {"--profile-desc"}, false,
             "Override the Description of the generated profile. If the argument is not set, the value is "
             "generated."),
         text_option(
             {"--profile-date"}, false,
             "Override the release date of the generated profile. If the argument is not set, the value is "
             "generated."),
         text_option(
             {"--profile-api-version"}, false,
             "Override the Vulkan API version of the generated profile. If the argument is not set, the "
             "value is generated."),
         choice_option({"--profile-stage"}, {"ALPHA", "BETA", "STABLE"}, "STABLE",
                       "Override the development stage of the generated profile."),
         text_option({"--profile-required-profiles"}, false,
                     "Comma separated list of required profiles by the generated profile."),
         choice_option({"--mode", "-m"}, {"intersection", "union", "difference"}, "intersection",
                       "Mode of profile combination."),
         base::format_option("Formatting style for the profiles files (default: pretty).")},
        {},
        main_combine};
}

}  // namespace caplume::profiles
