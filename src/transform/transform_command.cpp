/*
 * Drives the transform command from parsed settings to written files. The settings overload of
 * main_transform fills a TransformOptions and hands it to the other overload, which checks the
 * request, loads the documents into one map, transforms that map in place and saves it. Checks on
 * paths, selection and documents come before the registry model is built, and output is committed
 * last, so an exception on the way leaves the commit unreached. An empty selection stands for all
 * profiles throughout.
 */
#include "transform/transform_command.h"

#include <unordered_set>

#include "base/error.h"
#include "base/input_files.h"
#include "base/logging.h"
#include "base/output_set.h"
#include "base/text.h"
#include "model/object_builder.h"
#include "profiles/profile_names.h"
#include "profiles/profile_values.h"
#include "schema/validate_command.h"
#include "transform/profile_checks.h"
#include "transform/transform_bits.h"

namespace caplume::transform {

namespace {

// A document without "profiles", or with one that is not an object, counts as defining nothing
// rather than as an error. The value under the name is not looked at.
bool defines_profile(const base::Json& doc, const std::string& name) {
    auto profiles = doc.find("profiles");
    return profiles != doc.end() && profiles->is_object() && profiles->contains(name);
}

// The validation command runs in-process before the transforms when asked,
// on the same input and registry. Its findings are already logged; a failed
// file stops the run, since transforming a document the schema rejects
// would only write the fault back out.
void run_validation_before_transform(const TransformOptions& options) {
    schema::ValidateOptions v;
    v.input = options.input.value_or("");
    v.modes = *options.validate;
    v.api = options.api;
    v.registry = options.registry;
    // Turning the failed result into an exception is what stops main_transform, which calls this
    // before it loads any document.
    if (schema::main_validate(v).failed())
        throw base::Error("Validation of '" + v.input + "' failed; nothing was transformed");
}

}  // namespace

std::vector<std::string> selected_profile_names(const std::optional<std::string>& input_profiles,
                                                const profiles::DocumentMap& map) {
    // No option and a list of nothing but commas both end as an empty vector, which main_transform
    // treats as no selection.
    if (!input_profiles) return {};
    return profiles::profile_names_of_list(*input_profiles, map);
}

// Collects every missing name before throwing, so one run reports them all, in selection order.
// Only names under "profiles" count: the name of a capability block is reported as missing.
void check_selected_profiles(const profiles::DocumentMap& map, const std::vector<std::string>& selected) {
    std::vector<std::string> missing;
    for (const std::string& name : selected) {
        bool found = false;
        for (const auto& [path, doc] : map)
            if (defines_profile(doc, name)) {
                found = true;
                // One defining document is enough; the break leaves only the loop over documents,
                // and the next name is then looked up.
                break;
            }
        if (!found) missing.push_back(name);
    }
    if (!missing.empty())
        throw base::Error("Profile(s) specified in '--input-profiles' not found in database: " +
                          base::join(missing, ", "));
}

profiles::DocumentMap select_profiles(const profiles::DocumentMap& map,
                                      const std::vector<std::string>& selected) {
    // A set makes the lookup cheap and drops repeated names. It also loses the selection order,
    // which does not matter because the loops below follow the documents.
    std::unordered_set<std::string> wanted(selected.begin(), selected.end());
    profiles::DocumentMap out;
    for (const auto& [path, doc] : map) {
        auto profiles = doc.find("profiles");
        if (profiles == doc.end() || !profiles->is_object()) continue;
        base::Json kept = base::Json::object();
        for (const auto& [name, entry] : profiles->items())
            if (wanted.count(name)) kept[name] = entry;
        // A document with no selected profile is left out of the map altogether, so no file is
        // written for it.
        if (kept.empty()) continue;
        base::Json copy = base::Json::object();
        // Only the "profiles" value is swapped for the reduced one. The other members are carried
        // over whole, including capability blocks that none of the kept profiles use.
        for (const auto& [key, value] : doc.items()) copy[key] = key == "profiles" ? kept : value;
        out.set(path, std::move(copy));
    }
    return out;
}

void main_transform(const TransformOptions& options) {
    // Refuse transforms that do not exist yet before anything is read, so a
    // run never half-succeeds with an option quietly dropped.
    check_transforms_available(options.request);
    profiles::check_input_path(options.input);
    profiles::check_output_path(options.output);
    // Runs once the paths are checked but before the load, so a failed validation costs no further
    // work.
    if (options.validate) run_validation_before_transform(options);

    profiles::DocumentMap map = profiles::load_profiles_jsons(options.input);
    if (map.empty())
        throw base::Error("No profiles JSON files loaded from '" + options.input.value_or("") + "'");

    // The selection is checked against the loaded map before the model is built, so a mistyped
    // name fails early.
    std::vector<std::string> selected = selected_profile_names(options.input_profiles, map);
    check_selected_profiles(map, selected);
    // The second argument tells the check whether the requested transforms use the api-version;
    // without such a transform, a profile with the api-version "1.x" still passes.
    check_profile_documents(map, uses_api_version(options.request));

    auto vk = model::initVulkanObject(options.api, options.registry);
    // Every document is written back: a value no device can report must not
    // be carried (or merged) into the output.
    profiles::check_document_values(profiles::ModelValueTypes(*vk), map);
    transform_profiles_files(*vk, map, options.request);

    // Narrowing comes after the pipeline, which therefore sees the unselected profiles too. With
    // two files loaded and only VP_SECOND_B selected, both are transformed and one is saved.
    if (!selected.empty()) map = select_profiles(map, selected);
    base::OutputSet outputs;
    // Rewriting profiles in place is this command's job, when asked for by
    // naming the input itself as the output.
    base::permit_rewrite_when_same(*options.input, *options.output);
    profiles::save_profiles_jsons(map, options.output, options.format, outputs);
    // Reached only when saving did not throw; moving it earlier would lose that order.
    outputs.commit();
    base::log_info("Transformed profile files saved to " + options.output.value_or(""));
}

void main_transform(const base::Options& o) {
    TransformOptions t;
    t.input = o.text("input");
    t.output = o.text("output");
    t.registry = o.text("registry");
    t.api = o.text("api").value_or("vulkan");
    t.format = base::parse_output_format(o.text("format").value_or("pretty")).value();
    // An absent option becomes an empty list; an unknown word throws here, before the driver
    // starts.
    t.request.pull = parse_pull_bits(o.list("pull").value_or(std::vector<std::string>{}));
    t.request.consolidate = o.flag("consolidate");
    t.request.strip = parse_strip_bits(o.list("strip").value_or(std::vector<std::string>{}));
    t.request.sort = o.flag("sort");
    // Passed on unsplit, because selected_profile_names does the splitting.
    t.input_profiles = o.text("input_profiles");
    // Set only by callers other than the command line: a mode list, or true for both modes.
    if (auto modes = o.list("validate"))
        t.validate = *modes;
    else if (o.flag("validate"))
        t.validate = std::vector<std::string>{"schema", "analysis"};
    main_transform(t);
}

base::CommandSpec transform_command() {
    using base::flag_option;
    using base::text_option;
    const std::string format_help = "Formatting style for the profiles files (default: pretty).";
    // The choices come from the same lists the parser uses, so a new word reaches the option
    // without a change here. The "validate" entry near the end names the setting that has no
    // option of its own.
    return {"transform",
            "Transform an implicit profile to an explicit profile by pulling Vulkan capabilities "
            "dependencies from vk.xml.",
            {base::api_option(),
             text_option({"--registry", "-r"}, false, "Use a specific Vulkan registry file (vk.xml)."),
             text_option({"--input", "-i"}, true, "Path to the input profiles files."),
             text_option({"--input-profiles"}, false, "Comma separated list of profiles."),
             text_option({"--output", "-o"}, true, "Path to the output profiles files."),
             base::format_option(format_help),
             base::enum_words_option({"--pull"}, "PullBits", pull_bit_values(),
                                     "Pull capability options to apply"),
             flag_option({"--consolidate"}, "Consolidate capabilities."),
             base::enum_words_option({"--strip"}, "StripBits", strip_bit_values(), "Strip options to apply"),
             flag_option({"--sort"}, "Sort profile capabilities.")},
            {"validate"},
            main_transform};
}

}  // namespace caplume::transform
