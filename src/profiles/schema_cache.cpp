#include "profiles/schema_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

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
constexpr size_t kMaxListingEntries = 1000;
constexpr long kListingTimeoutSeconds = 5;
constexpr long kSchemaTimeoutSeconds = 10;

bool all_digits(std::string_view s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool is_git_hash(std::string_view s) {
    if (s.size() != 40) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Nesting depth of a parsed document (the reader already refuses more than
// base::kMaxJsonNestingDepth, so the recursion is bounded).
int json_depth(const base::Json& value) {
    int deepest = 0;
    if (value.is_object() || value.is_array())
        for (const auto& item : value) deepest = std::max(deepest, json_depth(item));
    return (value.is_object() || value.is_array()) ? deepest + 1 : 0;
}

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

std::string errno_text(int error) { return std::strerror(error); }

// Opens (creating with 0700 when asked) the directory `name` below the open
// directory `parent`, refusing links and directories of other owners.
int open_private_dir(int parent, const std::string& name, const std::filesystem::path& shown, bool create) {
    if (create && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        throw base::Error("cannot create '" + shown.string() + "': " + errno_text(errno));
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT && !create) return -1;
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            throw base::Error("'" + shown.string() + "' is a symbolic link");
        throw base::Error("cannot open '" + shown.string() + "': " + errno_text(error));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw base::Error("'" + shown.string() + "' is not a directory");
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        throw base::Error("'" + shown.string() + "' is owned by user " + std::to_string(st.st_uid) +
                          ", not by the user running caplume");
    }
    // Ours: nobody else may add or replace files in it.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        int error = errno;
        ::close(fd);
        throw base::Error("cannot restrict the permissions of '" + shown.string() +
                          "': " + errno_text(error));
    }
    return fd;
}

std::string random_suffix() {
    static std::mt19937_64 engine(std::random_device{}() ^ static_cast<unsigned long>(::getpid()));
    static const char* const kChars = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    for (int i = 0; i < 12; ++i) out += kChars[engine() % 36];
    return out;
}

}  // namespace

std::optional<SchemaFileName> parse_schema_filename(std::string_view name) {
    constexpr std::string_view kPrefix = "profiles-", kSuffix = ".json";
    if (!base::starts_with(name, kPrefix) || !base::ends_with(name, kSuffix) ||
        name.size() < kPrefix.size() + kSuffix.size())
        return std::nullopt;
    std::string_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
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
    std::filesystem::path root;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg == '/') {
        root = xdg;
    } else if (home && *home == '/') {
        root = std::filesystem::path(home) / ".cache";
    } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && *pw->pw_dir == '/') {
        root = std::filesystem::path(pw->pw_dir) / ".cache";
    } else {
        return std::nullopt;
    }
    return root / "caplume" / "schemas";
}

std::optional<SchemaCacheDir> SchemaCacheDir::open(const std::filesystem::path& path, bool create) {
    std::filesystem::path ours = path.parent_path();  // <root>/caplume
    std::filesystem::path root = ours.parent_path();
    // The root is the user's own cache directory: wherever it is, a link
    // to it is the user's choice.
    if (create) {
        std::error_code ec;
        if (!std::filesystem::exists(root, ec)) {
            // Created as XDG asks: readable by its owner only.
            std::filesystem::create_directories(root, ec);
            if (ec) throw base::Error("cannot create '" + root.string() + "': " + ec.message());
            ::chmod(root.c_str(), 0700);
        }
    }
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT && !create) return std::nullopt;
        throw base::Error("cannot open '" + root.string() + "': " + errno_text(error));
    }
    // Each directory of ours is opened relative to the one above it.
    for (const std::filesystem::path& dir : {ours, path}) {
        int next = -1;
        try {
            next = open_private_dir(fd, dir.filename().string(), dir, create);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        if (next < 0) return std::nullopt;
        fd = next;
    }
    return SchemaCacheDir(fd, path);
}

SchemaCacheDir::SchemaCacheDir(SchemaCacheDir&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

SchemaCacheDir& SchemaCacheDir::operator=(SchemaCacheDir&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

SchemaCacheDir::~SchemaCacheDir() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> SchemaCacheDir::file_names() const {
    std::vector<std::string> names;
    int fd = ::dup(fd_);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (dirent* e = ::readdir(dir)) {
        struct stat st {};
        if (::fstatat(fd_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    return names;
}

std::optional<std::string> SchemaCacheDir::read(const std::string& name, std::size_t max_bytes) const {
    // O_NONBLOCK: a FIFO planted under a schema's name must not block.
    int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > max_bytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || content.size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

void SchemaCacheDir::write(const std::string& name, std::string_view content) const {
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = ".tmp-" + random_suffix();
        fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0)
        throw base::Error("cannot create a temporary file in '" + path_.string() + "': " + errno_text(errno));
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int error = errno;
            ::close(fd);
            ::unlinkat(fd_, temp.c_str(), 0);
            throw base::Error("cannot write '" + (path_ / name).string() + "': " + errno_text(error));
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int error = errno;
        ::unlinkat(fd_, temp.c_str(), 0);
        throw base::Error("cannot write '" + (path_ / name).string() + "': " + errno_text(error));
    }
    if (::renameat(fd_, temp.c_str(), fd_, name.c_str()) != 0) {
        int error = errno;
        ::unlinkat(fd_, temp.c_str(), 0);
        throw base::Error("cannot write '" + (path_ / name).string() + "': " + errno_text(error));
    }
}

std::string printable_text(std::string_view text) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    size_t shown = 0;
    for (unsigned char c : text) {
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
        bool repeated = false;
        for (const auto& e : entries) repeated = repeated || e.name == name;
        if (repeated) {
            base::log_warning("Skipping schema listing entry '" + shown + "': listed twice");
            continue;
        }
        if (entries.size() >= kMaxListingEntries) {
            base::log_warning("The schema listing names more than " + std::to_string(kMaxListingEntries) +
                              " schema files; the rest are skipped");
            break;
        }
        entries.push_back({name, sha->get<std::string>(), url});
    }
    return entries;
}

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
    if (listing.ok)
        entries = parse_schema_listing(listing.body, settings.download_base);
    else
        base::log_debug("Failed fetching the schema listing '" + printable_text(settings.listing_url) +
                        "': " + printable_text(listing.error));

    std::vector<std::string> present = cache.file_names();
    std::vector<const SchemaListingEntry*> wanted;
    for (const auto& e : entries) {
        bool have = std::find(present.begin(), present.end(), e.name) != present.end();
        auto known = manifest.find(e.name);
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
        std::string hash = base::git_blob_sha1(reply.body);
        if (hash != e->sha) {
            fail("its content hash " + hash + " is not the listing's " + e->sha);
            continue;
        }
        std::string why;
        if (!parse_capped(reply.body, static_cast<int>(base::JsonSchema::kMaxDepth), &why)) {
            fail(why);
            continue;
        }
        try {
            cache.write(e->name, reply.body);
            manifest[e->name] = e->sha;
        } catch (const base::Error& error) {
            fail(error.what());
        }
    }
    try {
        cache.write(kManifestName, schema_manifest_text(manifest));
    } catch (const base::Error& error) {
        base::log_debug(std::string("Failed writing the schema manifest: ") + error.what());
    }
}

}  // namespace caplume::profiles
