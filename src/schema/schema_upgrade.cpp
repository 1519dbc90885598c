/*
 * Rewrites profiles schema documents so that they follow the 0.8.2 layout, and drives that rewrite
 * from input path to saved files. The driver loads a map of documents, edits each one in place,
 * moves it into a second map under its new name, and saves that map only after the loop has
 * finished. Parts of a document that are absent or have an unexpected JSON type are passed over,
 * not reported. Replacement definitions and properties come from the shared schema fragments.
 */
#include "schema/schema_upgrade.h"

#include <algorithm>

#include "base/error.h"
#include "base/file_io.h"
#include "base/input_files.h"
#include "base/logging.h"
#include "base/text.h"
#include "profiles/profile_files.h"
#include "schema/schema_fragments.h"

namespace caplume::schema {
using base::Json;

namespace {
// Text that names neither old version comes back unchanged, so a 0.8.2 name maps to itself.
std::string upgrade_version_text(const std::string& text) {
    std::string out = base::replace_all(text, "profiles-0.8.0", "profiles-0.8.2");
    return base::replace_all(out, "profiles-0.8.1", "profiles-0.8.2");
}

// The pointer refers into `object`, not to a copy, so writes through it change the document. Null
// covers both a missing key and a value that is not an object.
Json* object_member(Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// `required` is handled before the `properties` check, so a profile without `properties` still has
// its list filtered.
void upgrade_profile_schema(Json& profile) {
    if (!profile.is_object()) return;
    if (auto required = profile.find("required"); required != profile.end() && required->is_array()) {
        Json kept = Json::array();
        // Survivors keep their order, and entries that are not strings stay: ["label", "history"]
        // becomes ["label"].
        for (const auto& r : *required)
            if (!(r.is_string() && (r == "contributors" || r == "history"))) kept.push_back(r);
        *required = std::move(kept);
    }
    Json* properties = object_member(profile, "properties");
    if (!properties) return;
    if (Json* capabilities = object_member(*properties, "capabilities"))
        if (capabilities->contains("items")) (*capabilities)["items"] = capability_list_items();
    // Added only when absent, so a definition the schema already has is kept.
    if (!properties->contains("optionals")) (*properties)["optionals"] = profile_optionals_property();
    if (!properties->contains("profiles")) (*properties)["profiles"] = profile_required_profiles_property();
}
}  // namespace

std::string upgraded_schema_name(const std::string& name) { return upgrade_version_text(name); }

void upgrade_schema_document(Json& schema) {
    if (!schema.is_object()) return;
    if (auto id = schema.find("$id"); id != schema.end() && id->is_string())
        *id = upgrade_version_text(id->get<std::string>());
    if (Json* definitions = object_member(schema, "definitions")) {
        // Integer definitions are replaced where present, never introduced.
        if (definitions->contains("int64_t")) (*definitions)["int64_t"] = integer_definition();
        for (const char* name : {"uint64_t", "VkDeviceSize", "size_t"})
            if (definitions->contains(name)) (*definitions)[name] = unsigned_integer_definition();
    }
    Json* properties = object_member(schema, "properties");
    if (!properties) return;
    if (Json* profiles = object_member(*properties, "profiles"))
        if (Json* patterns = object_member(*profiles, "patternProperties"))
            for (auto& profile : *patterns) upgrade_profile_schema(profile);
    // Here the two properties themselves go; inside a profile only their `required` entries are
    // dropped.
    properties->erase("contributors");
    properties->erase("history");
}

void main_schema_upgrade(const std::optional<std::string>& input, const std::optional<std::string>& output,
                         base::OutputFormatType format) {
    profiles::check_output_path(output);
    profiles::DocumentMap loaded = profiles::load_schema_jsons(input);
    if (loaded.empty()) throw base::Error("No profile schema files found at " + input.value_or(""));
    profiles::DocumentMap upgraded;
    for (auto& [path, doc] : loaded) {
        std::string old_name = base::file_name(path);
        std::string new_name = upgraded_schema_name(old_name);
        base::output_stream() << "Upgrading schema '" << old_name << "' to '" << new_name << "'..."
                              << std::endl;
        // Edits `doc` inside `loaded`; the move below then empties it, so `loaded` must not be
        // read after this loop.
        upgrade_schema_document(doc);
        // The key's directory does not matter: saving uses the file name only.
        upgraded.set(new_name, std::move(doc));
    }
    base::OutputSet outputs;
    // Upgrading in place is allowed when the output names the input itself.
    base::permit_rewrite_when_same(*input, *output);
    profiles::save_profiles_jsons(upgraded, output, format, outputs);
    outputs.commit();
    base::log_info("Upgraded " + std::to_string(upgraded.size()) + " profile schema(s) saved to " +
                   output.value_or(""));
}

}  // namespace caplume::schema
