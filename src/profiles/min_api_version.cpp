/*
 * Shows the api-version and schema recorded in profile files, or works out the lowest ones that
 * suit each profile. For an evaluation, schemas are gathered from a directory or the cache, newest
 * header version first, and a profile is validated down that list until one refuses it; the last
 * that accepted it supplies the patch number. The major and minor numbers come separately, from
 * the structures and extensions the profile names and from the registry's depends expressions.
 * Results are collected in copies of the documents and saved only after the whole loop, so a
 * profile that fails stops the command before any profile file is written.
 */
#include "profiles/min_api_version.h"

#include <algorithm>

#include "base/error.h"
#include "base/input_files.h"
#include "base/json_reader.h"
#include "base/logging.h"
#include "base/output_set.h"
#include "base/schema_base_url.h"
#include "base/text.h"
#include "model/object_builder.h"
#include "model/registry_queries.h"
#include "profiles/capability_rules.h"
#include "profiles/profile_extract.h"
#include "profiles/profile_names.h"
#include "profiles/profile_validation.h"
#include "profiles/required_chain.h"
#include "registry/dependency_grammar.h"

namespace caplume::profiles {

using model::VK_VERSION;

// ---------------------------------------------------------------------------
// Available schemas

struct AvailableSchema::Compiled {
    // Separates "not compiled yet" from "compiled and failed"; in both states the schema below is
    // empty.
    bool tried = false;
    std::optional<base::JsonSchema> schema;
};

// The document is only stored here and compiled on the first call of accepts, so schemas the
// search never reaches cost no compilation. The compiled state sits behind a shared pointer, which
// lets the const accepts fill it in.
AvailableSchema::AvailableSchema(long header_version, std::string path, Json document)
    : header_version_(header_version),
      path_(std::move(path)),
      document_(std::move(document)),
      compiled_(std::make_shared<Compiled>()) {}

std::string AvailableSchema::file_name() const { return std::filesystem::path(path_).filename().string(); }

// False means either that the document breaks the schema or that the schema itself is unusable.
// When the schema does not compile, violation is left untouched, so a caller must be ready for an
// empty message.
bool AvailableSchema::accepts(const Json& document, base::SchemaViolation* violation) const {
    if (!compiled_->tried) {
        // Set before compiling, so that a schema that throws is neither compiled again nor
        // reported again for the next profile.
        compiled_->tried = true;
        try {
            compiled_->schema = base::JsonSchema::compile(document_);
        } catch (const base::SchemaInvalidError& e) {
            base::log_error("The schema '" + path_ + "' itself is invalid: " + e.what());
        }
    }
    if (!compiled_->schema) return false;
    try {
        return validate_profiles_json_data(document, *compiled_->schema, violation);
    } catch (const base::SchemaInvalidError& e) {
        base::log_error("The schema '" + path_ + "' cannot validate the profile: " + e.what());
        return false;
    }
}

namespace {

// These paths are relative to the working directory and tried in this order; the first directory
// that yields a usable schema ends the search.
const char* const kCandidateDirectories[] = {"schema", "schemas", "external/Tavrune-Schemas/vulkan",
                                             "Tavrune-Schemas/vulkan"};

// For each header version, the readable file of the greatest schema
// version; `read` gives a file's text or nothing.
template <class Read>
std::vector<AvailableSchema> schemas_of(const std::vector<std::string>& names, const std::string& dir,
                                        Read read) {
    // Groups the files by header version; names that do not parse as schema file names are
    // dropped.
    std::map<long, std::vector<std::pair<std::vector<long>, std::string>>> by_header;
    for (const auto& name : names)
        if (auto parsed = parse_schema_filename(name))
            by_header[parsed->header_version].emplace_back(parsed->schema_version, name);
    std::vector<AvailableSchema> out;
    // Walking the map backwards puts the greatest header version first, the order
    // find_min_schema_for_profile depends on.
    for (auto it = by_header.rbegin(); it != by_header.rend(); ++it) {
        auto& files = it->second;
        // The version vectors compare number by number, so {0, 8, 2} comes before {0, 8, 1} and
        // {0, 10, 0} before both, which comparing text would get wrong.
        std::stable_sort(files.begin(), files.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [version, name] : files) {
            std::string path = base::join_path(dir, name);
            std::optional<std::string> text = read(name);
            if (!text) {
                base::log_debug("Skipping schema file '" + path + "': it cannot be read");
                continue;
            }
            try {
                // The break keeps one file per header version. It is reached only if parsing
                // succeeded; an unreadable or malformed file lets the next lower schema version of
                // the same header take its place.
                out.emplace_back(it->first, path, base::parse_json(*text));
                break;
            } catch (const base::JsonParseError& e) {
                base::log_debug("Skipping schema file '" + path + "': " + e.what());
            }
        }
    }
    return out;
}

// A directory that cannot be listed counts as one without schemas, so the caller moves on to its
// next source.
std::vector<AvailableSchema> schemas_in_directory(const std::string& dir) {
    std::vector<std::string> names;
    try {
        for (const auto& entry : base::list_directory(dir)) names.push_back(entry.filename().string());
    } catch (const base::Error& e) {
        base::log_debug(e.what());
        return {};
    }
    return schemas_of(names, dir, [&](const std::string& name) -> std::optional<std::string> {
        try {
            return base::read_file(base::join_path(dir, name));
        } catch (const base::Error&) {
            return std::nullopt;
        }
    });
}

std::vector<AvailableSchema> schemas_in_cache(const SchemaCacheDir& cache, size_t max_bytes) {
    return schemas_of(cache.file_names(), cache.path().string(),
                      [&](const std::string& name) { return cache.read(name, max_bytes); });
}

}  // namespace

// Sources are tried from the nearest to the farthest: the directory named by the user or else the
// candidate directories, then the cache, then a refresh of the cache. An empty result is possible
// and has already been logged as a warning in some cases; main_min_api_version turns it into an
// error.
std::vector<AvailableSchema> load_available_schemas(const SchemaSources& sources) {
    if (sources.directory) {
        if (base::path_kind(*sources.directory) != base::PathKind::Directory)
            throw base::Error(
                "The schema directory '" + *sources.directory + "' given with --schemas " +
                (base::path_kind(*sources.directory) == base::PathKind::Missing
                     ? "does not exist; 'caplume schema -o " + base::join_path(*sources.directory, "") +
                           "profiles-0.8.2-<header version>.json' writes one there from the registry"
                     : "is not a directory"));
        auto found = schemas_in_directory(*sources.directory);
        // A named directory that exists but holds no usable schema is not an error: control falls
        // through to the cache. In that case the cache is refreshed before use, because the
        // shortcut below applies only without --schemas.
        if (!found.empty()) return found;
    } else {
        for (const char* dir : kCandidateDirectories) {
            if (base::path_kind(dir) != base::PathKind::Directory) continue;
            auto found = schemas_in_directory(dir);
            if (!found.empty()) return found;
        }
    }
    std::optional<std::filesystem::path> cache_path =
        sources.cache ? sources.cache : default_schema_cache_path();
    if (!cache_path) {
        base::log_warning(
            "No cache directory for downloaded schemas: neither XDG_CACHE_HOME nor HOME is set");
        return {};
    }
    try {
        // Without --schemas the cache is the last candidate directory: one
        // that already holds a usable schema is used as it is.
        if (auto cache = sources.directory ? std::nullopt : SchemaCacheDir::open(*cache_path, false)) {
            auto found = schemas_in_cache(*cache, sources.download.max_schema_bytes);
            if (!found.empty()) return found;
        }
        auto cache = SchemaCacheDir::open(*cache_path, true);
        refresh_schema_cache(*cache, sources.download);
        return schemas_in_cache(*cache, sources.download.max_schema_bytes);
    } catch (const base::Error& e) {
        // A cache or download failure is only a warning here, since the caller decides whether it
        // can do without schemas.
        base::log_warning(std::string("The schema cache is not used: ") + e.what());
        return {};
    }
}

// Expects the schemas newest first. With header versions 300, 290 and 280, a profile accepted by
// the first two and refused by 280 gets 290. The search ends at the first refusal, so nothing
// older is tried after it. The result points into the given vector, which must outlive it, and is
// null if the newest schema refuses the document or the vector is empty.
const AvailableSchema* find_min_schema_for_profile(const Json& document,
                                                   const std::vector<AvailableSchema>& schemas,
                                                   const std::string& profile_name) {
    const AvailableSchema* passed = nullptr;
    for (const auto& schema : schemas) {
        base::log_info("Checking schema '" + schema.file_name() + "'" +
                       (profile_name.empty() ? "" : " for profile '" + profile_name + "'") + "...");
        // Created anew for each schema, so that a reported reason cannot come from an earlier one.
        base::SchemaViolation violation;
        if (!schema.accepts(document, &violation)) {
            // Only a refusal by the newest schema is an error. Once a schema has passed, a refusal
            // just marks the lower end of the range.
            if (!passed) {
                // The reason, at every log level: without it the user cannot
                // tell what to fix.
                std::string reason = violation.message.empty() ? "." : ": " + violation.message;
                if (std::string at = violation.location(); !violation.message.empty() && !at.empty())
                    reason += " (at " + at + ")";
                base::log_error("Profile '" + profile_name +
                                "' failed schema validation against the newest schema '" +
                                schema.file_name() + "'" + reason);
            }
            return passed;
        }
        passed = &schema;
    }
    return passed;
}

// ---------------------------------------------------------------------------
// Minimum core versions

MinCoreVersions::MinCoreVersions(const model::VulkanObject* vk) : vk_(vk) {
    // Version 1.0 is there even without a model, so the list is never empty and extension_version
    // may call back() on it.
    core_versions_.push_back(VK_VERSION::V1_0());
    if (vk_)
        for (const auto& entry : vk_->versions) {
            VK_VERSION v = VK_VERSION::from_string(entry.key);
            if (!v.is_none() &&
                std::find(core_versions_.begin(), core_versions_.end(), v) == core_versions_.end())
                core_versions_.push_back(v);
        }
    // Ascending order matters: extension_version takes the first candidate that satisfies an
    // expression as the lowest one, and the last as the newest.
    std::sort(core_versions_.begin(), core_versions_.end());
}

namespace {
// A refusal met while evaluating an extension the expression names: passed
// on as it is, naming the extension whose expression is broken.
class NestedDependsError : public base::Error {
  public:
    using base::Error::Error;
};
}  // namespace

// A structure that is core gets the version that made it so. Otherwise any one of its defining
// extensions is enough to provide it, so the least demanding of them counts: with extensions
// needing 1.1 and 1.3, the answer is 1.1. Without a model only the core bundle structures are told
// apart, and the rest count as 1.0.
VK_VERSION MinCoreVersions::get_struct_min_core_version(const std::string& name) {
    if (!vk_) {
        VK_VERSION bundle = model::get_bundle_structure_core_version(name);
        return bundle.is_none() ? VK_VERSION::V1_0() : bundle;
    }
    VK_VERSION core = model::getStructCoreVersion(*vk_, name);
    if (!core.is_none()) return core;
    std::optional<VK_VERSION> lowest;
    for (const auto& ext : model::getStructDefiningExtensions(*vk_, name)) {
        VK_VERSION v = get_extension_min_core_version(ext);
        if (!lowest || v < *lowest) lowest = v;
    }
    return lowest.value_or(VK_VERSION::V1_0());
}

VK_VERSION MinCoreVersions::get_extension_min_core_version(const std::string& name) {
    // Only results reached outside any cycle are kept: inside one, a result
    // depends on where the walk entered it.
    if (auto it = memo_.find(name); it != memo_.end()) return it->second;
    // An empty active_ means this call was not made from within another extension's evaluation. A
    // nested result is not stored even when no cycle is involved; it is worked out again when next
    // needed.
    bool top = active_.empty();
    VK_VERSION v = extension_version(name);
    if (top) memo_.emplace(name, v);
    return v;
}

// Finds the lowest core version at which the extension's depends expression holds. If the
// expression needs VK_VERSION_1_1 together with an extension that itself needs 1.2, then 1.0 and
// 1.1 fail and 1.2 is returned.
VK_VERSION MinCoreVersions::extension_version(const std::string& name) {
    // A name already being evaluated closes a cycle. Answering 1.0 ends the recursion and leaves
    // the decision to the other terms of the expression.
    if (!vk_ || active_.count(name)) return VK_VERSION::V1_0();
    const model::Extension* ext = vk_->extensions.find(name);
    // An unknown name or an extension without dependencies adds no demand of its own, hence 1.0.
    if (!ext || !ext->depends || ext->depends->empty()) return VK_VERSION::V1_0();
    // An expression the grammar refuses says nothing about the versions the
    // extension needs: answering as if it held would claim a version that
    // may be too old, so the command stops instead.
    std::vector<std::string_view> postfix;
    try {
        postfix = registry::parseDependency(*ext->depends);
    } catch (const base::Error& e) {
        throw NestedDependsError("Extension " + name +
                                 " has a depends expression that cannot be read: " + e.what());
    }
    // Must be in place before the terms are evaluated, since they can lead back to this name, and
    // is removed again once the result is known.
    active_.insert(name);
    // This stays the answer when no known version satisfies the expression.
    VK_VERSION result = core_versions_.back();
    for (VK_VERSION candidate : core_versions_) {
        bool holds_here = false;
        auto holds = [&](std::string_view term) {
            for (std::string_view prefix : {"VK_VERSION_", "VK_API_VERSION_"})
                if (base::starts_with(term, prefix)) {
                    // A term with a version prefix that does not yield a version counts as met, so
                    // it cannot raise the result.
                    VK_VERSION needed = VK_VERSION::from_string(term);
                    return needed.is_none() || candidate >= needed;
                }
            // Any other term is taken as an extension name, and it holds from that extension's own
            // minimum version on.
            return candidate >= get_extension_min_core_version(std::string(term));
        };
        try {
            // Evaluating a term can recurse and throw. The handler for NestedDependsError has to
            // come first: it derives from base::Error, so the general handler would otherwise wrap
            // it again under the name of this outer extension.
            holds_here = registry::evaluatePostfix(postfix, holds);
        } catch (const NestedDependsError&) {
            throw;
        } catch (const base::Error& e) {
            throw NestedDependsError("Extension " + name +
                                     " has a depends expression that cannot be read: " + e.what());
        }
        if (holds_here) {
            result = candidate;
            break;
        }
    }
    active_.erase(name);
    return result;
}

namespace {

// Gathers names from object keys at any depth. The prefix test is case-sensitive, which keeps
// VK_KHR_swapchain among the extensions and VkPhysicalDeviceFeatures among the structures. String
// values such as enumerants are not looked at. Repeated names are kept, which does no harm because
// the caller only takes a maximum.
void collect_names(const Json& value, std::vector<std::string>& extensions,
                   std::vector<std::string>& structs) {
    if (value.is_array()) {
        for (const auto& item : value) collect_names(item, extensions, structs);
        return;
    }
    if (!value.is_object()) return;
    for (const auto& [key, item] : value.items()) {
        if (base::starts_with(key, "VK_"))
            extensions.push_back(key);
        else if (base::starts_with(key, "Vk"))
            structs.push_back(key);
        collect_names(item, extensions, structs);
    }
}

}  // namespace

VK_VERSION MinCoreVersions::calculate_profile_min_core_version(const DocumentMap& map, const Json& document,
                                                               const std::string& profile_name) {
    Json capabilities;
    if (auto found = get_profile_and_file_data(map, profile_name)) {
        capabilities = collect_profile_capabilities(map, *found->document, *found->entry);
    } else if (document.contains("profiles") && document["profiles"].is_object() &&
               document["profiles"].contains(profile_name)) {
        capabilities = collect_profile_capabilities(map, document, document["profiles"][profile_name]);
    } else if (document.contains("capabilities")) {
        capabilities = document["capabilities"];
    }
    std::vector<std::string> extensions, structs;
    collect_names(capabilities, extensions, structs);
    VK_VERSION result = VK_VERSION::V1_0();
    for (const auto& s : structs) result = std::max(result, get_struct_min_core_version(s));
    if (vk_)
        for (const auto& e : extensions) result = std::max(result, get_extension_min_core_version(e));
    return result;
}

// ---------------------------------------------------------------------------
// The command

namespace {

std::string schema_name_of(const Json& document) {
    std::string schema;
    if (document.is_object() && document.contains("$schema") && document["$schema"].is_string())
        schema = document["$schema"].get<std::string>();
    if (schema.empty()) return "unknown";
    // Without a slash, rfind returns npos, and adding 1 wraps it to 0, so the whole text is kept.
    // A value ending in /profiles-0.8.2-300.json# becomes profiles-0.8.2-300.json.
    std::string name = schema.substr(schema.rfind('/') + 1);
    while (!name.empty() && name.back() == '#') name.pop_back();
    return name;
}

// The pointers refer to entries inside the given document, so it must stay alive and unchanged
// while they are used. A document without a profiles object gives an empty list.
std::vector<std::pair<std::string, const Json*>> profiles_of(const Json& document) {
    std::vector<std::pair<std::string, const Json*>> out;
    if (document.is_object() && document.contains("profiles") && document["profiles"].is_object())
        for (const auto& [name, entry] : document["profiles"].items()) out.emplace_back(name, &entry);
    return out;
}

void display(const DocumentMap& map, const std::set<std::string>& filter) {
    for (const auto& [path, document] : map) {
        std::string schema = schema_name_of(document);
        for (const auto& [name, entry] : profiles_of(document)) {
            // An empty filter selects all profiles; the evaluation loop follows the same rule.
            if (!filter.empty() && !filter.count(name)) continue;
            std::string api = "unknown";
            if (entry->is_object() && entry->contains("api-version")) {
                const Json& v = (*entry)["api-version"];
                // An api-version that is not a string is shown as its JSON text instead of being
                // refused.
                api = v.is_string() ? v.get<std::string>() : base::write_json_compact(v);
            }
            base::log_info("Profile '" + name + "': api-version = " + api + ", schema = " + schema);
        }
    }
}

// The fallback is returned as it is; only a URL the user gave is checked. The setting's
// underscores become hyphens so that the message shows the option as typed, such as
// --schemas-listing-url.
std::string optional_https_url(const base::Options& o, const char* setting, const std::string& fallback) {
    std::optional<std::string> url = o.text(setting);
    if (!url) return fallback;
    if (!is_https_url(*url))
        throw base::Error("The URL given with --" + base::replace_all(setting, "_", "-") +
                          " must be an https URL without blanks: '" + printable_text(*url) + "'");
    return *url;
}

}  // namespace

void main_min_api_version(const base::Options& o) {
    std::optional<std::string> input = o.text("input");
    std::set<std::string> filter;
    const std::optional<std::string> names = o.text("input_profiles");
    MinApiVersionMode mode = o.text("mode").value_or("display") == "evaluate" ? MinApiVersionMode::EVALUATE
                                                                              : MinApiVersionMode::SHOW;
    OutputFormatType format = base::parse_output_format(o.text("format").value_or("pretty")).value();
    std::optional<std::string> output = o.text("output");
    if (output) check_output_path(output);

    // Settings are checked before anything is read or fetched.
    SchemaSources sources;
    sources.directory = o.text("schemas");
    SchemaDownloadSettings defaults = default_schema_download_settings();
    sources.download.listing_url = optional_https_url(o, "schemas_listing_url", defaults.listing_url);
    std::string base_url = optional_https_url(o, "schemas_download_url", defaults.download_base);
    // Schema file names are appended straight to this base, so without the slash the last path
    // part and the file name would run together.
    if (base_url.back() != '/') base_url += '/';
    sources.download.download_base = base_url;
    sources.download.ca_file = o.text("ca_file");
    if (sources.download.ca_file && base::path_kind(*sources.download.ca_file) != base::PathKind::Regular)
        throw base::Error("The certificate file '" + *sources.download.ca_file +
                          "' given with --ca-file is not a readable file");

    DocumentMap map = load_profiles_jsons(input);
    if (map.empty()) throw base::Error("No profile files loaded from " + input.value_or(""));
    check_required_chain_length(map, "min-api-version does not follow so many (nothing was written)");
    if (names)
        for (auto& n : profile_names_of_list(*names, map)) filter.insert(n);
    // Display mode ends here, before any schema is loaded or registry built, and writes no file
    // even if an output path was given.
    if (mode == MinApiVersionMode::SHOW) return display(map, filter);

    std::vector<AvailableSchema> schemas = load_available_schemas(sources);
    if (schemas.empty())
        throw base::Error("No valid Vulkan profile schemas available for validation detection.");

    std::shared_ptr<const model::VulkanObject> vk;
    std::optional<std::string> registry = o.text("registry");
    try {
        vk = model::initVulkanObject("vulkan", registry);
    } catch (const std::exception& e) {
        // A registry the user named must work; without one, the evaluation
        // goes on knowing only the core bundle structures.
        if (registry)
            throw base::Error("Cannot build the registry model from '" + *registry + "': " + e.what());
        base::log_debug(std::string("No registry model, evaluating without it: ") + e.what());
    }
    // Holds a plain pointer to the model, so vk has to stay alive as long as this object. A null
    // pointer is accepted and means evaluating without a registry.
    MinCoreVersions versions(vk.get());

    // One index for every evaluated profile: its warnings about the map's
    // entries then appear once.
    const ProfileIndex index(map);
    DocumentMap updated;
    std::vector<std::pair<std::string, std::string>> evaluated_profiles;
    std::vector<std::pair<std::string, long>> evaluated_files;
    for (const auto& [path, document] : map) {
        // Changes go into a copy because the entry pointers from profiles_of refer to the
        // original, and because later profiles are still evaluated against the map as it was
        // loaded.
        Json copy = document;
        std::optional<long> file_header;
        for (const auto& [name, entry] : profiles_of(document)) {
            if (!filter.empty() && !filter.count(name)) continue;
            // Loading already warned about an entry that is no object.
            if (!entry->is_object()) continue;
            std::optional<Json> pulled = extract_profile(index, {name}, ExtractMode::Pull);
            // The extracted form of the profile is what gets validated; the file's whole document
            // serves only when the extraction gives nothing.
            const Json& checked = pulled ? *pulled : document;
            const AvailableSchema* schema = find_min_schema_for_profile(checked, schemas, name);
            if (!schema)
                throw base::Error("Schema validation failed for profile '" + name +
                                  "'. Aborting min-api-version evaluation.");
            VK_VERSION core = versions.calculate_profile_min_core_version(map, checked, name);
            // Core version 1.3 and a schema of header version 290 give "1.3.290".
            std::string text = std::to_string(core.major()) + "." + std::to_string(core.minor()) + "." +
                               std::to_string(schema->header_version());
            base::log_info("Profile '" + name + "': min required schema header version = " +
                           std::to_string(schema->header_version()) + " (api-version = " + text + ")");
            copy["profiles"][name]["api-version"] = text;
            evaluated_profiles.emplace_back(name, text);
            // A file has one $schema for all its profiles, so the highest header version wins:
            // profiles needing 280 and 295 make it 295.
            file_header = std::max(file_header.value_or(schema->header_version()), schema->header_version());
        }
        // A file in which no profile was evaluated is left out of updated and is therefore not
        // saved.
        if (!file_header) continue;
        base::log_info("File '" + path +
                       "': overall file schema header version = " + std::to_string(*file_header));
        copy["$schema"] =
            base::schema_base_url() + "vulkan/profiles-0.8.2-" + std::to_string(*file_header) + ".json#";
        updated.set(path, std::move(copy));
        evaluated_files.emplace_back(path, *file_header);
    }

    // Without an output path the evaluated versions are only logged.
    if (output) {
        if (updated.empty()) {
            base::log_warning("No profile was evaluated; nothing written to " + *output);
        } else {
            base::OutputSet outputs;
            // Writing the evaluated versions in place is allowed when the
            // output names the input itself.
            base::permit_rewrite_when_same(input.value_or(""), *output);
            save_profiles_jsons(updated, output, format, outputs);
            // The success message follows the commit, so an exception from saving or committing
            // leaves no claim that the files were saved.
            outputs.commit();
            base::log_info("Updated profiles file(s) saved to " + *output);
        }
    }
    if (evaluated_profiles.empty()) return;
    base::log_info("--- Minimum API Version Evaluation Summary ---");
    for (const auto& [name, text] : evaluated_profiles)
        base::log_info("Profile '" + name + "': evaluated api-version = " + text);
    for (const auto& [path, header] : evaluated_files)
        base::log_info("File '" + path + "': evaluated schema header version = " + std::to_string(header));
}

// The handler reads each option by its long name with hyphens turned into underscores, as
// --input-profiles is read as input_profiles. Renaming an option here therefore means changing the
// key in main_min_api_version too.
base::CommandSpec min_api_version_command() {
    using base::choice_option;
    using base::text_option;
    return {"min-api-version",
            "Display or process the minimum Vulkan API version of profile(s).",
            {text_option({"--registry", "-r"}, false, "Use specified Vulkan registry file (vk.xml)."),
             text_option({"--input", "-i"}, true, "Path to input profiles file or directory."),
             text_option({"--input-profiles"}, false, "Comma separated list of profile names to process."),
             text_option({"--output", "-o"}, false, "Path to output profiles file or directory."),
             text_option({"--schemas"}, false,
                         "Path to directory containing Vulkan profile schemas (profiles-*.json)."),
             choice_option({"--mode", "-m"}, {"display", "evaluate"}, "display",
                           "Operation mode: \"display\" (display api-version/schema read from input), "
                           "\"evaluate\" (evaluate schemas to determine min Vulkan header version and update "
                           "JSONs if output path is provided). Default: display."),
             base::format_option("Formatting style for output JSON files."),
             text_option({"--schemas-listing-url"}, false,
                         "https URL of the published schema listing, used when no local schema is found "
                         "(default: <schema base URL>vulkan/index.json)."),
             text_option({"--schemas-download-url"}, false,
                         "https URL to which a schema file name is appended to download it (default: <schema "
                         "base URL>vulkan/)."),
             text_option({"--ca-file"}, false,
                         "PEM file of the certificates to trust for schema downloads instead of the "
                         "system's.")},
            {},
            main_min_api_version};
}

}  // namespace caplume::profiles
