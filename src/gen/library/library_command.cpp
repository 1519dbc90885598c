/*
 * Turns a set of profile JSON documents into generated Vulkan profiles library files. Command-line
 * values are first gathered into a LibraryOptions, and one long function then carries the
 * documents through selection, parent checks, optional stripping and parsing into the model the
 * generator reads. The document map is the state passed along: filtering replaces it and stripping
 * rewrites it in place, so both must happen before the model is built from it. Problems are raised
 * as exceptions, and the collected output is committed only as the last working step.
 */
#include "gen/library/library_command.h"

#include <cctype>
#include <filesystem>

#include "base/error.h"
#include "base/logging.h"
#include "base/output_set.h"
#include "base/text.h"
#include "gen/library/library_generator.h"
#include "gen/vulkan_profile.h"
#include "gen/vulkan_registry.h"
#include "gen/vulkan_registry_cache.h"
#include "model/object_builder.h"
#include "profiles/profile_files.h"
#include "profiles/required_chain.h"
#include "registry/registry_document.h"
#include "schema/validate_command.h"
#include "transform/transform_pipeline.h"

namespace caplume::gen {

namespace {

using base::Json;

// An output directory must exist: the library is a set of files written into it.
std::filesystem::path existing_directory(const std::optional<std::string>& path, const char* option) {
    // An unset option and an empty string are treated alike, so the user sees the option name
    // instead of an error about a directory called ''.
    if (!path || path->empty())
        throw base::Error(std::string("Generating library requires specifying ") + option);
    // The error_code overloads keep std::filesystem from throwing its own exception; a path that
    // cannot be queried counts as no directory and ends in the 'does not exist' error below.
    std::error_code ec;
    if (std::filesystem::exists(*path, ec) && !std::filesystem::is_directory(*path, ec))
        throw base::Error(std::string("Output directory '") + *path + "' (" + option +
                          ") is not a directory");
    if (!std::filesystem::is_directory(*path, ec))
        throw base::Error(std::string("Output directory '") + *path + "' (" + option + ") does not exist");
    return *path;
}

}  // namespace

// Returns normally only after the outputs have been committed; every failure found here leaves by
// exception. The name and directory checks come before any profile is read, so a mistyped option
// is reported without loading the input.
void main_library(const LibraryOptions& o) {
    if (!o.input) throw base::Error("Generating library requires specifying --registry and --input");
    // The name becomes file names and an #include line of the generated source.
    const std::string& name = o.output_filename;
    // Starts false for the names the character test would wrongly accept ('', '.' and '..'), and
    // the loop can only turn it from true to false. 'two' passes, while '../up' fails at the '/'.
    // The cast to unsigned char is needed because std::isalnum is undefined for negative char
    // values.
    bool plain = !name.empty() && name != "." && name != "..";
    for (char c : name)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.');
    if (!plain)
        throw base::Error("--output-filename '" + name +
                          "' must be a plain file name of letters, digits, '_', '-' and '.'");
    std::filesystem::path includeDir = existing_directory(o.output, "--output");
    // Left unset, this tells the generator that no source directory was requested. Modes
    // {"header-only"} leave it unset; an empty list or one containing "header+source" sets it,
    // falling back to the include directory when no source directory is given.
    std::optional<std::filesystem::path> sourceDir;
    bool both = o.modes.empty();
    bool headerSource = both || std::find(o.modes.begin(), o.modes.end(), "header+source") != o.modes.end();
    if (headerSource)
        sourceDir = o.output_src ? existing_directory(o.output_src, "--output-src") : includeDir;

    // Validation uses the same registry and API as the generation below, and it reads the input
    // itself, before filtering, so a profile outside the selection is still part of what is
    // validated.
    if (o.validate) {
        schema::ValidateOptions v;
        v.input = *o.input;
        v.modes = *o.validate;
        v.api = o.api;
        v.registry = o.registry;
        if (schema::main_validate(v).failed())
            throw base::Error("Validation of '" + v.input + "' failed; no library was generated");
    }

    // Blank entries are dropped after trimming: " VP_X_child , VP_X_parent," gives exactly two
    // names. A value made only of commas and blanks leaves the filter empty, which selects all
    // profiles.
    NameList filter;
    if (o.input_profiles)
        for (const std::string& n : base::split(*o.input_profiles, ',')) {
            std::string t(base::trim(n));
            if (!t.empty()) filter.push_back(t);
        }

    profiles::check_input_path(o.input);
    profiles::DocumentMap map = profiles::load_profiles_jsons(o.input);
    // Runs on the full input, ahead of the filter and of every later step that works with required
    // profiles.
    profiles::check_required_chain_length(map, "library does not follow so many (nothing was written)");
    // An empty map skips the filter so that the error reported is the one about no files being
    // loaded, not one about unknown names.
    if (!filter.empty() && !map.empty()) {
        // Names are pooled over all documents, so a filter entry is satisfied by whichever file
        // defines it. All unknown names are collected first and reported in one error.
        NameList available, missing;
        for (const auto& [path, doc] : map)
            if (doc.is_object() && doc.contains("profiles") && doc["profiles"].is_object())
                for (auto it = doc["profiles"].begin(); it != doc["profiles"].end(); ++it)
                    available.push_back(it.key());
        for (const std::string& n : filter)
            if (std::find(available.begin(), available.end(), n) == available.end()) missing.push_back(n);
        if (!missing.empty())
            throw base::Error("Profile(s) specified in '--input-profiles' not found in database: " +
                              base::join(missing, ", "));
        // Each document is copied with its 'profiles' object cut down to the selection, while the
        // other members, including 'capabilities', stay whole. Documents with no selected profile
        // are dropped.
        profiles::DocumentMap kept;
        for (const auto& [path, doc] : map) {
            if (!doc.is_object() || !doc.contains("profiles") || !doc["profiles"].is_object()) continue;
            Json profilesObj = Json::object();
            for (auto it = doc["profiles"].begin(); it != doc["profiles"].end(); ++it)
                if (std::find(filter.begin(), filter.end(), it.key()) != filter.end())
                    profilesObj[it.key()] = it.value();
            if (profilesObj.empty()) continue;
            Json copy = doc;
            copy["profiles"] = std::move(profilesObj);
            kept.set(path, std::move(copy));
        }
        map = std::move(kept);
    }
    if (map.empty()) throw base::Error("No profile JSON files loaded from '" + o.input.value_or("") + "'");

    // Required profiles that the selection left out.
    NameList defined;
    // Collected after filtering and over all remaining documents: a parent may live in another
    // file than its child, but one that was filtered out no longer counts as defined.
    for (const auto& [path, doc] : map)
        if (doc.is_object() && doc.contains("profiles") && doc["profiles"].is_object())
            for (auto it = doc["profiles"].begin(); it != doc["profiles"].end(); ++it)
                defined.push_back(it.key());
    // A flag instead of an immediate exit, so that each profile with absent parents is logged
    // before the command ends. With the filter 'VP_X_child', for example, `defined` holds only
    // that name, and its parent 'VP_X_parent' lands in `missing`.
    bool missingParents = false;
    for (const auto& [path, doc] : map) {
        if (!doc.is_object() || !doc.contains("profiles") || !doc["profiles"].is_object()) continue;
        for (auto it = doc["profiles"].begin(); it != doc["profiles"].end(); ++it) {
            if (!it.value().is_object() || !it.value().contains("profiles") ||
                !it.value()["profiles"].is_array())
                continue;
            NameList missing;
            for (const Json& r : it.value()["profiles"])
                if (r.is_string() &&
                    std::find(defined.begin(), defined.end(), r.get<std::string>()) == defined.end())
                    missing.push_back(r.get<std::string>());
            if (!missing.empty()) {
                base::log_error("Profile '" + it.key() + "' requires parent profile(s) '" +
                                base::join(missing, ", ") + "', which were omitted from '--input-profiles'.");
                missingParents = true;
            }
        }
    }
    if (missingParents) throw base::ExitRequest(1);

    // Shared by the intermediate files and the library, and committed once at the end; an
    // exception on the way there skips the commit for both.
    base::OutputSet outputs;
    // Must precede the model building below, which copies nothing back: the generator sees the
    // stripped capabilities only because `map` is rewritten here first. Intermediate files are
    // saved only on this path, so `intermediate` has no effect without `strip`.
    if (o.strip) {
        auto vk = model::initVulkanObject(o.api, o.registry);
        transform::transform_profiles_files(
            *vk, map, {transform::PullBits::ALIASES}, false,
            {transform::StripBits::DUPLICATION, transform::StripBits::HELPER_VALUES}, false);
        if (o.intermediate)
            profiles::save_profiles_jsons(map, o.intermediate, base::OutputFormatType::pretty, outputs);
    }

    // Owns the registry that both the parsing and the generator use by reference, so it has to
    // live until generation is done.
    std::unique_ptr<VulkanRegistry> registry_model =
        loadOrBuildVulkanRegistry(registry::resolve_registry_path(o.registry), o.api);
    const VulkanRegistry& registry = *registry_model;
    VulkanProfilesFiles files;
    for (const auto& [path, doc] : map) files.json_profiles_database.add(doc);
    // A profile the model cannot read fully would be missing from the
    // library or wrong in it: its ERRORs end the command, writing nothing.
    const std::size_t errorsBefore = base::errors_logged();
    // All documents are parsed before the error count is compared, so one run logs the problems of
    // every file. Comparing with the earlier count, not with zero, keeps errors logged before this
    // point from ending the command.
    for (const Json& doc : files.json_profiles_database.json_files()) {
        if (!doc.is_object() || !doc.contains("capabilities") || !doc["capabilities"].is_object())
            throw base::Error("A profile file has no 'capabilities' object");
        files.parseProfiles(registry, doc["profiles"], doc["capabilities"]);
    }
    if (base::errors_logged() != errorsBefore) throw base::ExitRequest(1);
    VulkanProfilesLibraryGenerator generator(registry, files, o.output_filename, o.debug, o.include_header);
    generator.generate(includeDir, sourceDir, outputs);
    outputs.commit();
    base::log_info("Generated C/C++ Vulkan Profiles library files ('" + o.output_filename + "')");
}

// The keys match the long option names declared in library_command() with dashes turned into
// underscores, such as `output_filename` for --output-filename; the two places have to change
// together.
void main_library(const base::Options& o) {
    LibraryOptions l;
    l.api = o.text("api").value_or("vulkan");
    l.registry = o.text("registry");
    l.input = o.text("input");
    l.input_profiles = o.text("input_profiles");
    l.output = o.text("output");
    l.output_src = o.text("output_src");
    l.output_filename = o.text("output_filename").value_or("");
    // An empty name given on the command line becomes the default here, so the empty-name error of
    // the other overload is reached only by callers that fill LibraryOptions themselves.
    if (l.output_filename.empty()) l.output_filename = "vulkan_profiles";
    // No list becomes an empty one, which the other overload reads as both modes.
    l.modes = o.list("mode").value_or(std::vector<std::string>{});
    l.strip = o.flag("strip");
    l.intermediate = o.text("intermediate");
    // Either switch is enough: --config release does not cancel --debug.
    l.debug = o.flag("debug") || o.text("config").value_or("release") == "debug";
    l.include_header = o.text("include_header");
    // A mode list, or true for both modes.
    if (auto modes = o.list("validate"))
        l.validate = *modes;
    else if (o.flag("validate"))
        l.validate = std::vector<std::string>{"schema", "analysis"};
    main_library(l);
}

// `validate` is named apart from the option specs because it has no switch of its own, yet the
// handler's overload still looks it up in the same Options.
base::CommandSpec library_command() {
    using base::choice_option;
    using base::flag_option;
    using base::text_option;
    base::OptionSpec mode{{"--mode"}, base::ArgKind::Words};
    mode.choices = {"header-only", "header+source"};
    mode.default_value = std::vector<std::string>{"header-only", "header+source"};
    mode.help = "Library output generation mode.";
    base::OptionSpec file_name = text_option(
        {"--output-filename"}, false, "Output filename for profile library, default \"vulkan_profiles\".");
    file_name.default_value = std::string("vulkan_profiles");
    return {
        "library",
        "Generate the Vulkan profiles C/C++ API library headers and source files.",
        {base::api_option(),
         text_option({"--registry", "-r"}, false, "Use specified registry file instead of vk.xml."),
         text_option({"--input", "-i"}, true, "Path to directory with profiles."),
         text_option({"--input-profiles"}, false, "Comma separated list of profiles."),
         text_option({"--output", "-o", "--output-inc"}, false,
                     "Output include directory for profile library."),
         text_option({"--output-src"}, false, "Output source directory for profile library."), file_name,
         mode,
         flag_option({"--strip"},
                     "Strip redundant profile capabilities before generating the library to ensure a valid "
                     "Vulkan API usage when calling vkCreateDevice."),
         text_option({"--intermediate"}, false,
                     "Directory path for intermediate transformed profiles (used when --strip is provided)."),
         flag_option({"--debug", "-d"}, "Also generate library variant with debug messages."),
         choice_option({"--config", "-c"}, {"release", "debug"}, "release", "Select build configuration."),
         text_option({"--include-header"}, false,
                     "Override the header file include directive in generated C++ source files.")},
        {"validate"},
        [](const base::Options& o) { main_library(o); }};
}

}  // namespace caplume::gen
