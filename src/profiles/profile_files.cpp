/*
 * Loads profile files and schema files from one path into a DocumentMap, and turns such a map back
 * into output files. Loading first checks the path, then lists the candidate files, parses each,
 * and keeps those whose schema text matches a base URL that base::schema_base_urls gives at that
 * moment, so these must be set up beforehand. In a directory, a file that cannot be read or does
 * not match is left out and the rest are still loaded, while a named file that parses but is no
 * profile file is an error. Saving hands finished texts to the caller's OutputSet.
 */
#include "profiles/profile_files.h"

#include <filesystem>
#include <map>
#include <string_view>

#include "base/error.h"
#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/logging.h"
#include "base/output_set.h"
#include "base/schema_base_url.h"
#include "base/text.h"

namespace caplume::profiles {
namespace fs = std::filesystem;

// Replacing a document keeps its place in the map; only a new path goes to the end. The order
// matters to users of the map: saving to a single file writes the front entry, and extraction
// takes a profile from the later document.
void DocumentMap::set(const std::string& path, Json doc) {
    if (Json* existing = find(path)) {
        *existing = std::move(doc);
        return;
    }
    entries_.emplace_back(path, std::move(doc));
}

// Paths are compared as plain text, so "a.json" and "./a.json" are two entries. The scan is linear
// in the number of files.
Json* DocumentMap::find(const std::string& path) {
    for (auto& e : entries_)
        if (e.first == path) return &e.second;
    return nullptr;
}

const Json* DocumentMap::find(const std::string& path) const {
    // The cast is harmless only as long as the other overload changes nothing; it lets both share
    // one search.
    return const_cast<DocumentMap*>(this)->find(path);
}

Json parse_json_text(const std::string& text) { return base::parse_json(text); }

namespace {

using base::PathKind;

// Reads and parses a file; logs "<what> '<path>': <reason>" at ERROR on failure.
std::optional<Json> read_json_file(const std::string& path, const char* what) {
    // Catching std::bad_alloc as well means a file too large for memory costs only that file in a
    // directory scan. After either failure the caller gets nothing and the ERROR line is already
    // written, so it need not report again.
    try {
        return parse_json_text(base::read_file(path));
    } catch (const base::Error& e) {
        base::log_error(std::string(what) + " '" + path + "': " + e.what());
    } catch (const std::bad_alloc&) {
        base::log_error(std::string(what) + " '" + path + "': out of memory");
    }
    return std::nullopt;
}

// Keeps the order in which base::list_directory returns the entries. An empty prefix lets every
// ".json" name through. Unlike an unreadable file, an unreadable directory throws, since there is
// nothing left to load.
std::vector<std::string> directory_candidates(const std::string& dir, const std::string& prefix,
                                              bool warn_skipped) {
    std::vector<std::string> out;
    std::vector<fs::path> entries;
    try {
        entries = base::list_directory(dir);
    } catch (const base::Error& e) {
        throw base::Error("Cannot read directory '" + dir + "': " + e.what());
    }
    for (const auto& entry : entries) {
        std::string name = entry.string();
        // The name is tested first, so the warning below concerns only entries that would
        // otherwise have been read.
        if (!base::ends_with(name, ".json") || !base::starts_with(name, prefix)) continue;
        std::string path = base::join_path(dir, name);
        // A FIFO would block the reader, a device would feed it endlessly.
        if (base::path_kind(path) != PathKind::Regular) {
            if (warn_skipped) base::log_warning("Skipping '" + path + "': not a regular file");
            continue;
        }
        out.push_back(std::move(path));
    }
    return out;
}

}  // namespace

namespace {

// Used for the text of a message only. The actual test spells out the same "vulkan/profiles-0."
// ending for every accepted base URL, so the two have to change together.
std::string profiles_schema_prefix() { return base::schema_base_url() + "vulkan/profiles-0."; }

// The text starts with the profiles schema prefix of a base URL in effect.
bool has_profiles_schema_prefix(const std::string& text) {
    // The order of the two tests matters: substr throws when its start lies past the end, and the
    // first test ensures the text is at least as long as the URL. The ending takes in any minor
    // version of major 0, so "profiles-0.8.2-303" passes and "profiles-1.0-1" does not.
    for (const std::string& url : base::schema_base_urls())
        if (base::starts_with(text, url) &&
            base::starts_with(std::string_view(text).substr(url.size()), "vulkan/profiles-0."))
            return true;
    return false;
}

std::string accepted_base_urls_text() {
    std::string out;
    // The first URL gets an opening quote; each later one closes the quote before it and opens its
    // own. Two URLs a and b give 'a', 'b'.
    for (const std::string& url : base::schema_base_urls()) out += (out.empty() ? "'" : "', '") + url;
    return out + "'";
}

std::string foreign_base_url_reason(const char* key, const std::string& foreign) {
    const auto& urls = base::schema_base_urls();
    std::string also;
    // The suggested command line repeats the URLs already in effect and puts the foreign one last,
    // so a user who copies it names all of them.
    for (const std::string& url : urls) also += " --schema-base-url " + url;
    return std::string("its \"") + key + "\" has the schema base URL '" + foreign + "' instead of " +
           (urls.size() == 1 ? "" : "one of ") + accepted_base_urls_text() + " (use" + also +
           " --schema-base-url " + foreign + " to read it too)";
}

struct Mismatch {
    std::string reason;
    bool foreign_base = false;  // a profile file, but under another schema base URL
};

// Gives nothing when the document is acceptable. The object test comes first because the lookups
// after it need an object. The value of "profiles" is not examined, so a document that passes may
// still hold something other than an object there.
std::optional<Mismatch> profile_mismatch(const Json& doc) {
    if (!doc.is_object()) return Mismatch{"it is not a JSON object"};
    if (!doc.contains("profiles")) return Mismatch{"it has no \"profiles\" member"};
    auto schema = doc.find("$schema");
    if (schema == doc.end() || !schema->is_string()) return Mismatch{"it has no \"$schema\" text"};
    const auto& text = schema->get_ref<const std::string&>();
    if (has_profiles_schema_prefix(text)) return std::nullopt;
    // Asked only after every accepted base URL has failed, so a file under one of those is not
    // called foreign.
    if (auto foreign = base::foreign_schema_base_url(text))
        return Mismatch{foreign_base_url_reason("$schema", *foreign), true};
    return Mismatch{"its \"$schema\" does not start with '" + profiles_schema_prefix() + "'"};
}

}  // namespace

std::optional<std::string> not_a_profile_reason(const Json& doc) {
    if (auto mismatch = profile_mismatch(doc)) return mismatch->reason;
    return std::nullopt;
}

// An empty result covers both an unreadable file and one that was passed over; only the log tells
// them apart.
std::optional<Json> load_profiles_json(const std::string& path) {
    auto doc = read_json_file(path, "Failed to load profile file");
    if (!doc) return std::nullopt;
    if (auto mismatch = profile_mismatch(*doc)) {
        // Files of other tools pass silently; a file with profiles that is
        // skipped for its `$schema` (missing, another tool's, another base
        // URL) is worth a word: the user may have meant it to be read.
        if (mismatch->foreign_base || (doc->is_object() && doc->contains("profiles")))
            base::log_warning("Skipping '" + path + "': " + mismatch->reason);
        return std::nullopt;
    }
    base::log_info("Loading: " + path);
    return doc;
}

// An empty result means there is nothing to complain about here, not that the file is a profile
// file: an unreadable one gives the same. The parsed document is thrown away, so loading reads the
// file again.
std::optional<std::string> named_file_not_a_profile(const std::string& path) {
    std::optional<Json> doc;
    try {
        doc = parse_json_text(base::read_file(path));
    } catch (const base::Error&) {
        return std::nullopt;  // unreadable: the loaders report it
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return not_a_profile_reason(*doc);
}

// Returns Regular or Directory and throws for everything else, so callers may dereference the
// optional path afterwards.
PathKind check_input_path(const std::optional<std::string>& path) {
    if (!path || path->empty()) throw base::Error("No input directory or file set, use --input");
    PathKind kind = base::path_kind(*path);
    if (kind == PathKind::Missing) throw base::Error("Input path '" + *path + "' does not exist");
    if (kind == PathKind::Other)
        throw base::Error("Input path '" + *path + "' is neither a regular file nor a directory");
    return kind;
}

// Only a directory is expanded. Any other path, even a missing one, comes back as the single
// candidate, and reading it reports the problem.
std::vector<std::string> profile_file_candidates(const std::string& path, bool warn_skipped) {
    if (base::path_kind(path) == PathKind::Directory) return directory_candidates(path, "", warn_skipped);
    return {path};
}

namespace {

// One profile defined in two files: which definition a command uses is
// easily not the one the user meant.
void warn_profiles_defined_twice(const DocumentMap& map) {
    // Holds pointers to the paths inside the map, which stays unchanged while this runs. Since
    // emplace leaves an existing entry alone, a profile in files a, b and c is reported as a with
    // b and then a with c.
    std::map<std::string, const std::string*> first_file;
    for (const auto& [path, doc] : map) {
        auto profiles = doc.find("profiles");
        if (profiles == doc.end() || !profiles->is_object()) continue;
        for (auto it = profiles->begin(); it != profiles->end(); ++it) {
            auto [seen, added] = first_file.emplace(it.key(), &path);
            if (!added)
                base::log_warning("Profile '" + it.key() + "' is defined in two files, '" + *seen->second +
                                  "' and '" + path + "'");
        }
    }
}

}  // namespace

DocumentMap load_profiles_jsons(const std::optional<std::string>& path) {
    DocumentMap map;
    // A named file that cannot be read or parsed gives an empty map after its ERROR line, whereas
    // one that parses but is no profile file throws. Callers therefore have to expect an empty
    // map.
    if (check_input_path(path) == PathKind::Regular) {
        // A file named by itself must be a profile file: skipping it would
        // leave the user wondering why nothing happened.
        auto doc = read_json_file(*path, "Failed to load profile file");
        if (!doc) return map;
        if (auto reason = not_a_profile_reason(*doc))
            throw base::Error("'" + *path + "' is not a profile file: " + *reason);
        base::log_info("Loading: " + *path);
        map.set(*path, std::move(*doc));
        return map;
    }
    for (const auto& c : profile_file_candidates(*path))
        if (auto doc = load_profiles_json(c)) map.set(c, std::move(*doc));
    warn_profiles_defined_twice(map);
    return map;
}

// Two things must hold: "$schema" names the draft-07 meta-schema, and "$id" starts like a profiles
// schema under an accepted base URL. A profile file carries that second text in "$schema" instead,
// so it is not taken for a schema.
bool is_profiles_schema(const Json& doc) {
    if (!doc.is_object()) return false;
    // The meta-schema identifier may be written with or without "https".
    bool draft07 = false;
    if (auto it = doc.find("$schema"); it != doc.end() && it->is_string()) {
        const auto& s = it->get_ref<const std::string&>();
        draft07 =
            base::ends_with(s, "draft-07/schema#") && (base::starts_with(s, "http://json-schema.org/") ||
                                                       base::starts_with(s, "https://json-schema.org/"));
    }
    auto id = doc.find("$id");
    return draft07 && id != doc.end() && id->is_string() &&
           has_profiles_schema_prefix(id->get<std::string>());
}

std::optional<Json> load_schema_json(const std::string& path) {
    auto doc = read_json_file(path, "Failed to load schema file");
    if (!doc) return std::nullopt;
    if (!is_profiles_schema(*doc)) {
        // Other JSON files are passed over without a word; only an "$id" under a foreign base URL
        // is reported. The conditional gives a document that is no object the end iterator, so it
        // counts as having no "$id".
        if (auto id = doc->is_object() ? doc->find("$id") : doc->end(); id != doc->end() && id->is_string())
            if (auto foreign = base::foreign_schema_base_url(id->get<std::string>()))
                base::log_warning("Skipping '" + path + "': " + foreign_base_url_reason("$id", *foreign));
        return std::nullopt;
    }
    base::log_info("Loading schema: " + path);
    return doc;
}

DocumentMap load_schema_jsons(const std::optional<std::string>& path) {
    std::vector<std::string> candidates;
    switch (check_input_path(path)) {
        case PathKind::Regular: {
            // The name without its directory is tested, the same rule that the directory scan
            // applies to its entries. A file that fails it is not opened, and the result is an
            // empty map.
            std::string name = base::file_name(*path);
            if (!base::starts_with(name, "profiles-") || !base::ends_with(name, ".json")) {
                base::log_warning("Skipping '" + name + "': filename does not start with 'profiles-'");
                return {};
            }
            candidates.push_back(*path);
            break;
        }
        case PathKind::Directory:
            candidates = directory_candidates(*path, "profiles-", true);
            break;
        case PathKind::Missing:
        case PathKind::Other:
            break;  // refused by check_input_path
    }
    DocumentMap map;
    for (const auto& c : candidates)
        if (auto doc = load_schema_json(c)) map.set(c, std::move(*doc));
    return map;
}

void check_output_path(const std::optional<std::string>& output) {
    if (!output || output->empty()) throw base::Error("No output path set, use --output");
}

std::string profile_file_text(const Json& doc, OutputFormatType style) {
    return base::write_json(doc, style) + "\n";
}

void save_profiles_jsons(const DocumentMap& map, const std::optional<std::string>& output,
                         OutputFormatType style, base::OutputSet& outputs) {
    // Has to come before the dereference below, as the optional may be empty.
    check_output_path(output);
    const std::string& out = *output;
    std::string ext = fs::path(out).extension().string();
    // Anything that exists and is not a directory (a file, a link to one,
    // a device, a FIFO) receives the first document.
    PathKind kind = base::path_kind(out);
    // The extension is enough by itself, so a new "out.json" becomes a file, while a path that
    // does not exist and has another ending is taken as a directory.
    bool single_file = ext == ".json" || kind == PathKind::Regular || kind == PathKind::Other;
    if (single_file) {
        // With an empty map a file output gets nothing, while a directory output is still
        // registered below.
        if (!map.empty()) outputs.add(out, profile_file_text(map.front().second, style));
        if (map.size() > 1)
            base::log_warning("Output '" + out + "' is a single file: only the first of " +
                              std::to_string(map.size()) + " documents is written, " +
                              std::to_string(map.size() - 1) +
                              " dropped; name a directory to write them all");
        return;
    }
    // Two documents with one file name write one file: the later wins.
    outputs.add_directory(out);
    for (const auto& [path, doc] : map)
        outputs.add(base::join_path(out, base::file_name(path)), profile_file_text(doc, style));
}

}  // namespace caplume::profiles
