/*
 * Keeps a local directory of versioned profile schemas in step with a JSON listing fetched over
 * https. A refresh reads the manifest of content hashes noted by earlier runs, fetches and filters
 * the listing, downloads the files that are absent or whose hash differs, and writes the manifest
 * back. A download is stored only after its hash matches the listing and its text parses within a
 * depth limit. Failed downloads and failed cache writes are logged instead of thrown, and one bad
 * entry does not stop the others.
 */
#include "profiles/schema_cache.h"

#include <algorithm>
#include <cstdlib>

#include "base/error.h"
#include "base/json_reader.h"
#include "base/json_schema.h"
#include "base/json_writer.h"
#include "base/logging.h"
#include "base/schema_base_url.h"
#include "base/sha1.h"
#include "base/text.h"
#include "profiles/https_get.h"

namespace caplume::profiles {

namespace {

constexpr const char* kManifestName = "manifest.json";
// The listing is an array of flat objects; the manifest one object.
constexpr int kMaxListingDepth = 8;
// Also bounds the scan for repeated names, which walks all accepted entries for each new one.
constexpr size_t kMaxListingEntries = 1000;
constexpr long kListingTimeoutSeconds = 5;
constexpr long kSchemaTimeoutSeconds = 10;

// Nine digits at most keeps the value at or below 999999999, which fits a 32-bit long, so the
// std::stol calls on accepted text cannot overflow. Empty text is refused because std::stol throws
// on it.
bool all_digits(std::string_view s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Upper-case digits are refused, so a hash has one spelling and can be compared as a plain string.
bool is_git_hash(std::string_view s) {
    if (s.size() != 40) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Nesting depth of a parsed document (the reader already refuses more than
// base::kMaxJsonNestingDepth, so the recursion is bounded).
int json_depth(const base::Json& value) {
    // A scalar counts 0 and an empty array 1. For [{"a": 1}] the number gives 0, the object 1 and
    // the array 2.
    int deepest = 0;
    if (value.is_object() || value.is_array())
        for (const auto& item : value) deepest = std::max(deepest, json_depth(item));
    return (value.is_object() || value.is_array()) ? deepest + 1 : 0;
}

// `why` may be null when the caller has no use for the reason. Text that is malformed or too deep
// gives nothing; exceptions other than JsonParseError pass through.
std::optional<base::Json> parse_capped(std::string_view text, int max_depth, std::string* why) {
    try {
        base::Json doc = base::parse_json(text);
        if (json_depth(doc) > max_depth) {
            if (why) *why = "nested deeper than " + std::to_string(max_depth) + " levels";
            return std::nullopt;
        }
        return doc;
    } catch (const base::JsonParseError& e) {
        if (why) *why = std::string("not JSON: ") + e.what();
        return std::nullopt;
    }
}

}  // namespace

std::optional<SchemaFileName> parse_schema_filename(std::string_view name) {
    constexpr std::string_view kPrefix = "profiles-", kSuffix = ".json";
    // The length test keeps the unsigned subtraction below from wrapping.
    if (!base::starts_with(name, kPrefix) || !base::ends_with(name, kSuffix) ||
        name.size() < kPrefix.size() + kSuffix.size())
        return std::nullopt;
    std::string_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    // The last dash separates the header version from the schema version.
    // "profiles-0.8.2-257.json" leaves "0.8.2-257", giving 0, 8, 2 and header version 257;
    // "profiles-0.8-latest.json" fails because "latest" is not digits.
    size_t dash = middle.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view header = middle.substr(dash + 1);
    if (!all_digits(header)) return std::nullopt;
    SchemaFileName out;
    out.header_version = std::stol(std::string(header));
    for (const auto& part : base::split(middle.substr(0, dash), '.')) {
        if (!all_digits(part)) return std::nullopt;
        out.schema_version.push_back(std::stol(part));
    }
    return out;
}

std::optional<std::filesystem::path> default_schema_cache_path() {
    std::optional<std::filesystem::path> root = base::user_cache_root();
    if (!root) return std::nullopt;
    return *root / "caplume" / "schemas";
}

// Escaping quotes and backslashes keeps a quoted name in a log line from appearing to end early,
// and an escape from being confused with literal text. A newline becomes \x0a.
std::string printable_text(std::string_view text) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    size_t shown = 0;
    // The unsigned type matters: a byte above 0x7f held in a signed char would give a negative
    // index into the digit table.
    for (unsigned char c : text) {
        // Counts input bytes, not output: each may grow to four characters, so the result is at
        // most 803 long.
        if (++shown > 200) {
            out += "...";
            break;
        }
        if (c < 0x20 || c >= 0x7f || c == '\'' || c == '"' || c == '\\') {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool is_https_url(std::string_view url) {
    return base::starts_with(url, "https://") && url.size() > 8 && base::is_schema_base_url(url);
}

// An unusable document gives an empty list, while a bad entry is skipped and the rest are kept.
std::vector<SchemaListingEntry> parse_schema_listing(std::string_view text,
                                                     const std::string& download_base) {
    std::vector<SchemaListingEntry> entries;
    std::string why;
    auto doc = parse_capped(text, kMaxListingDepth, &why);
    if (!doc || !doc->is_array()) {
        base::log_warning("The schema listing is unusable: " + (doc ? std::string("not a JSON array") : why));
        return entries;
    }
    for (const auto& item : *doc) {
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) continue;
        const std::string& name = item["name"].get_ref<const std::string&>();
        if (!base::starts_with(name, "profiles-") || !base::ends_with(name, ".json")) continue;
        std::string shown = printable_text(name);
        if (!parse_schema_filename(name)) {
            // Published names such as profiles-0.8-latest.json are not
            // usable; anything else is suspicious.
            bool plain =
                name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") == std::string::npos &&
                name.find("..") == std::string::npos;
            if (plain)
                base::log_debug("Skipping schema listing entry '" + shown + "': not a versioned schema file");
            else
                base::log_warning("Skipping schema listing entry '" + shown + "': not a schema file name");
            continue;
        }
        const base::Json* sha = item.contains("sha") ? &item["sha"] : nullptr;
        if (!sha || !sha->is_string() || !is_git_hash(sha->get_ref<const std::string&>())) {
            base::log_warning("Skipping schema listing entry '" + shown + "': no usable content hash");
            continue;
        }
        // The URL is built from the configured base and the checked name. A download_url in the
        // listing can only confirm it: absent or null is accepted, anything different drops the
        // entry.
        std::string url = download_base + name;
        if (item.contains("download_url") && !item["download_url"].is_null()) {
            const base::Json& given = item["download_url"];
            if (!given.is_string() || given.get_ref<const std::string&>() != url) {
                base::log_warning("Skipping schema listing entry '" + shown + "': its download URL '" +
                                  printable_text(given.is_string() ? given.get_ref<const std::string&>()
                                                                   : std::string("(not a string)")) +
                                  "' is not '" + printable_text(url) +
                                  "' under the configured download base");
                continue;
            }
        }
        // The first entry of a name wins.
        bool repeated = false;
        for (const auto& e : entries) repeated = repeated || e.name == name;
        if (repeated) {
            base::log_warning("Skipping schema listing entry '" + shown + "': listed twice");
            continue;
        }
        // Tested after the filters, so skipped entries do not use up the allowance.
        if (entries.size() >= kMaxListingEntries) {
            base::log_warning("The schema listing names more than " + std::to_string(kMaxListingEntries) +
                              " schema files; the rest are skipped");
            break;
        }
        entries.push_back({name, sha->get<std::string>(), url});
    }
    return entries;
}

// Anything unusable is dropped silently. The cost is only a repeated download, since a file
// without a known hash is fetched again.
SchemaManifest parse_schema_manifest(std::string_view text) {
    SchemaManifest manifest;
    auto doc = parse_capped(text, kMaxListingDepth, nullptr);
    if (!doc || !doc->is_object()) return manifest;
    for (const auto& [name, sha] : doc->items())
        if (parse_schema_filename(name) && sha.is_string() && is_git_hash(sha.get_ref<const std::string&>()))
            manifest[name] = sha.get<std::string>();
    return manifest;
}

std::string schema_manifest_text(const SchemaManifest& manifest) {
    base::Json doc = base::Json::object();
    for (const auto& [name, sha] : manifest) doc[name] = sha;
    return base::write_json(doc) + "\n";
}

SchemaDownloadSettings default_schema_download_settings() {
    SchemaDownloadSettings s;
    s.listing_url = base::schema_base_url() + "vulkan/index.json";
    s.download_base = base::schema_base_url() + "vulkan/";
    return s;
}

void refresh_schema_cache(const SchemaCacheDir& cache, const SchemaDownloadSettings& settings) {
    // Both URLs must pass before the cache or the network is touched.
    for (const std::string* url : {&settings.listing_url, &settings.download_base})
        if (!is_https_url(*url)) {
            base::log_warning("Schemas are downloaded over https only; '" + printable_text(*url) +
                              "' is not an https URL, nothing downloaded");
            return;
        }
    SchemaManifest manifest;
    if (auto text = cache.read(kManifestName, settings.max_listing_bytes))
        manifest = parse_schema_manifest(*text);

    HttpsReply listing = https_get(
        {settings.listing_url, kListingTimeoutSeconds, settings.max_listing_bytes, settings.ca_file});
    std::vector<SchemaListingEntry> entries;
    // If the fetch failed, `entries` stays empty, so nothing is downloaded and the cached schemas
    // remain as they are.
    if (listing.ok)
        entries = parse_schema_listing(listing.body, settings.download_base);
    else
        base::log_debug("Failed fetching the schema listing '" + printable_text(settings.listing_url) +
                        "': " + printable_text(listing.error));

    std::vector<std::string> present = cache.file_names();
    // Points into `entries`, which must not be modified from here on.
    std::vector<const SchemaListingEntry*> wanted;
    for (const auto& e : entries) {
        bool have = std::find(present.begin(), present.end(), e.name) != present.end();
        auto known = manifest.find(e.name);
        // A matching hash is not enough, as the file may have been deleted since the manifest was
        // written. The end() test has to come before the hash is read through the iterator.
        if (!have || known == manifest.end() || known->second != e.sha) wanted.push_back(&e);
    }
    if (!wanted.empty()) {
        base::log_info("Downloading " + std::to_string(wanted.size()) +
                       " new or updated schema file(s) to '" +
                       std::filesystem::absolute(cache.path()).string() + "'...");
    }
    for (const SchemaListingEntry* e : wanted) {
        auto fail = [&](const std::string& reason) {
            base::log_warning("Failed downloading schema " + e->name + ": " + reason);
        };
        HttpsReply reply =
            https_get({e->url, kSchemaTimeoutSeconds, settings.max_schema_bytes, settings.ca_file});
        if (!reply.ok) {
            fail(printable_text(reply.error));
            continue;
        }
        // A git blob hash covers a short header with the length as well as the content, so a plain
        // SHA-1 of the body would not match.
        std::string hash = base::git_blob_sha1(reply.body);
        if (hash != e->sha) {
            fail("its content hash " + hash + " is not the listing's " + e->sha);
            continue;
        }
        std::string why;
        // The limit is the schema validator's own depth limit, so a more deeply nested file is not
        // stored even when its hash is right.
        if (!parse_capped(reply.body, static_cast<int>(base::JsonSchema::kMaxDepth), &why)) {
            fail(why);
            continue;
        }
        try {
            // The file goes first: if writing throws, the manifest keeps its old state and the
            // next refresh tries this schema again.
            cache.write(e->name, reply.body);
            manifest[e->name] = e->sha;
        } catch (const base::Error& error) {
            fail(error.what());
        }
    }
    // Runs after the loop, so schemas stored before or after a failed one are recorded too. If
    // this write fails, the stale hashes merely cause those files to be fetched again.
    try {
        cache.write(kManifestName, schema_manifest_text(manifest));
    } catch (const base::Error& error) {
        base::log_debug(std::string("Failed writing the schema manifest: ") + error.what());
    }
}

}  // namespace caplume::profiles
