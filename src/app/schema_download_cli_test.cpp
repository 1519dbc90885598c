// Downloading published schemas from a real HTTPS server on 127.0.0.1 that
// the test starts (self-signed certificate trusted through --ca-file): a
// good listing fills the per-user cache and a later run makes no request;
// hostile listing entries (escaping names, wrong hashes, other URLs and
// schemes, a redirect to http, oversized or unparsable files) keep nothing,
// write nothing outside the cache and get a WARNING each; a schema's remote
// reference is never fetched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/cli_tester.h"
#include "app/https_test_server.h"
#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/log_capture.h"
#include "base/scoped_environment.h"
#include "base/sha1.h"
#include "profiles/schema_cache.h"

namespace caplume::app {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The user's cache and the working directory (where local schema folders
// would be found) of one test.
class Scope {
  public:
    // The old directory is read in the initializer list, before the body changes it. Both changes
    // affect the whole process, so tests using this class cannot run side by side in one process.
    Scope(const std::string& cache_home, const std::string& cwd)
        : cache_("XDG_CACHE_HOME", cache_home.c_str()), old_cwd_(fs::current_path()) {
        fs::current_path(cwd);
    }
    // The tests declare their Scope after the CliTester whose directory it enters. It is therefore
    // destroyed first, and the process has left that directory before the tester goes away.
    ~Scope() { fs::current_path(old_cwd_); }

  private:
    base::ScopedEnvironment cache_;
    fs::path old_cwd_;
};

// Without `url` the entry has no download_url, and the file is then requested under the download
// base by its name. Nothing is escaped: a caller can pass a JSON escape such as \n inside the
// name, and the parser of the listing turns it into the real character.
std::string listing_entry(const std::string& name, const std::string& sha, const std::string& url = "") {
    std::string entry = R"({"name": ")" + name + R"(", "sha": ")" + sha + R"(", "type": "file")";
    if (!url.empty()) entry += R"(, "download_url": ")" + url + R"(")";
    return entry + "}";
}

// Every file below `root`, relative to it.
std::set<std::string> files_below(const fs::path& root) {
    // Directories are left out, so a stray empty one goes unnoticed here. The iterator throws if
    // `root` does not exist.
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

// Declares API version 1.0.0 but uses a Vulkan 1.3 feature, and names schema 250, which no test
// offers. The results 1.3.303 and schema 303 can thus come only from the evaluation.
const std::string kProfile = R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-250.json#",
    "capabilities": {"b": {"features": {"VkPhysicalDeviceVulkan13Features": {"dynamicRendering": true}}}},
    "profiles": {"VP_TEST_a": {"version": 1, "api-version": "1.0.0", "label": "l", "description": "d",
                 "capabilities": ["b"]}}})";

// Runs the same command three times against one server. Its request log keeps growing, so the
// totals 3, 3 and 4 show what each run asked for.
TEST(SchemaDownload, GoodListingFillsTheCacheOnceAndLaterRunsMakeNoRequest) {
    HttpsTestServer server;
    CliTester t;
    t.tmp.write("in/a.json", kProfile);
    fs::create_directories(t.path("empty"));
    // The schema for 303 accepts any document, while the one for 290 demands a member "x" that the
    // profile lacks. Validation must reject 290, which leaves 303 as the answer.
    const std::string s303 = "{}", s290 = R"({"required": ["x"]})";
    std::ofstream(server.www() + "/profiles-0.8.2-303.json") << s303;
    std::ofstream(server.www() + "/profiles-0.8.2-290.json") << s290;
    // README.md must be passed over without a warning or a request. The entry for 290 has no URL
    // of its own, so both ways of finding a download address are used.
    std::ofstream(server.www() + "/index.json")
        << "[" << listing_entry("README.md", std::string(40, '0')) << ", "
        << listing_entry("profiles-0.8.2-303.json", base::git_blob_sha1(s303),
                         server.url("/profiles-0.8.2-303.json"))
        << ", " << listing_entry("profiles-0.8.2-290.json", base::git_blob_sha1(s290)) << "]";

    // The cache home does not exist yet, and the working directory has no schemas folder that
    // could serve instead of a download.
    Scope scope(t.path("cachehome"), t.tmp.path());
    std::vector<std::string> args = {"min-api-version",
                                     "-i",
                                     "$tmpdir/in/a.json",
                                     "-m",
                                     "evaluate",
                                     "-r",
                                     CAPLUME_REAL_REGISTRY,
                                     "-o",
                                     "$tmpdir/out.json",
                                     "--schemas-listing-url",
                                     server.url("/index.json"),
                                     "--schemas-download-url",
                                     server.url("/"),
                                     "--ca-file",
                                     server.ca_file()};
    CliResult first = t.run(args);
    ASSERT_EQ(first.status, 0) << first.err;
    // Even the first run, which downloads, prints nothing when all goes well.
    EXPECT_EQ(first.err, "");
    auto json = base::parse_json(base::read_file(t.path("out.json")));
    EXPECT_EQ(json["profiles"]["VP_TEST_a"]["api-version"], "1.3.303");
    EXPECT_EQ(json["$schema"], "https://schema.tavrune.org/vulkan/profiles-0.8.2-303.json#");
    // The listing comes first and the schemas follow in its order, 303 before 290. README.md does
    // not appear.
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{"/index.json caplume", "/profiles-0.8.2-303.json caplume",
                                        "/profiles-0.8.2-290.json caplume"}));

    fs::path cache = t.path("cachehome/caplume/schemas");
    // An exact set, so a leftover temporary file or a stored README.md would fail the test.
    EXPECT_EQ(
        files_below(t.path("cachehome")),
        (std::set<std::string>{"caplume/schemas/manifest.json", "caplume/schemas/profiles-0.8.2-303.json",
                               "caplume/schemas/profiles-0.8.2-290.json"}));
    // Both directories the program makes below the cache home must be open to their owner alone.
    // lstat looks at the entry itself, so a symbolic link in its place would not pass with its
    // target's mode.
    for (const fs::path& dir : {cache, cache.parent_path()}) {
        struct stat st {};
        ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    EXPECT_EQ(base::read_file(cache / "profiles-0.8.2-290.json"), s290);
    // The manifest pairs each file with the git blob hash from the listing; the third run compares
    // these to decide what to fetch.
    auto manifest = profiles::parse_schema_manifest(base::read_file(cache / "manifest.json"));
    EXPECT_EQ(manifest, (profiles::SchemaManifest{{"profiles-0.8.2-290.json", base::git_blob_sha1(s290)},
                                                  {"profiles-0.8.2-303.json", base::git_blob_sha1(s303)}}));

    // The cache holds usable schemas: no request at all.
    CliResult second = t.run(args);
    ASSERT_EQ(second.status, 0) << second.err;
    // Still the three requests of the first run.
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(base::parse_json(base::read_file(t.path("out.json"))), json);

    // An empty --schemas folder refreshes the cache: the listing is asked
    // for again, but files whose hash is unchanged are not.
    args.insert(args.end(), {"--schemas", "$tmpdir/empty"});
    // `args` has now grown by --schemas with a folder that holds no schema.
    CliResult third = t.run(args);
    ASSERT_EQ(third.status, 0) << third.err;
    // Three earlier requests plus one for the listing; both hashes match the manifest, so neither
    // file is fetched.
    EXPECT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(server.requests().back(), "/index.json caplume");
}

// Calls refresh_schema_cache directly instead of the command, so that it can set a small size
// limit and read the log. Each case lists a single bad entry, so one warning and a known number of
// requests are due.
TEST(SchemaDownload, HostileListingEntriesKeepNothing) {
    HttpsTestServer server;
    base::TempDir tmp;
    const std::string good = "{}";
    // 300 levels of nesting, above the limit of 256, in text that is otherwise valid JSON.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    // Exists so that "profiles-/../x.json", resolved against the server's root, would find a real
    // file with the listed hash. The name check has to stop it.
    std::ofstream(server.www() + "/x.json") << good;
    std::ofstream(server.www() + "/profiles-0.8.2-100.json") << good;
    std::ofstream(server.www() + "/profiles-0.8.2-101.json") << good;
    // 5000 blanks and two braces make 5002 bytes, more than the limit of 4096 set below. The
    // content is valid JSON and its listed hash is right, so size is the one reason to refuse it.
    std::ofstream(server.www() + "/profiles-0.8.2-103.json") << std::string(5000, ' ') + "{}";
    std::ofstream(server.www() + "/profiles-0.8.2-104.json") << "{not json";
    std::ofstream(server.www() + "/profiles-0.8.2-105.json") << deep;
    // Sends the name for 102 on to the file for 100, whose content has the listed hash; the hash
    // check would therefore not be what stops a redirect that was followed.
    std::ofstream(server.www() + "/redirects.json") << R"({"profiles-0.8.2-102.json": "http://127.0.0.1:)" +
                                                           server.port() + R"(/profiles-0.8.2-100.json"})";
    // A readable file whose hash matches the listing, so the file URL has to be refused for its
    // scheme.
    tmp.write("outside/profiles-0.8.2-106.json", good);

    struct Case {
        const char* what;
        std::string entry;
        std::string base_path;  // the download base's path on the server
        std::string warning;
        // 0 when the entry itself is refused, 1 when the file is requested and its answer is then
        // turned down.
        size_t fetched;  // requests after the listing's
    };
    const std::string sha = base::git_blob_sha1(good);
    const Case cases[] = {
        {"name leaving the cache", listing_entry("profiles-/../x.json", sha), "/",
         "Skipping schema listing entry 'profiles-/../x.json': not a schema file name", 0},
        {"name with a line break", listing_entry("profiles-0.8.2-100\\nWARNING: forged.json", sha), "/",
         "Skipping schema listing entry 'profiles-0.8.2-100\\x0aWARNING: forged.json': not a schema file "
         "name",
         0},
        {"wrong hash", listing_entry("profiles-0.8.2-100.json", base::git_blob_sha1("{ }")), "/",
         "Failed downloading schema profiles-0.8.2-100.json: its content hash " + sha +
             " is not the listing's " + base::git_blob_sha1("{ }"),
         1},
        {"file URL",
         listing_entry("profiles-0.8.2-106.json", sha,
                       "file://" + tmp.path() + "/outside/profiles-0.8.2-106.json"),
         "/", "Skipping schema listing entry 'profiles-0.8.2-106.json': its download URL 'file://", 0},
        {"http URL",
         listing_entry("profiles-0.8.2-101.json", sha,
                       "http://127.0.0.1:" + server.port() + "/profiles-0.8.2-101.json"),
         "/", "Skipping schema listing entry 'profiles-0.8.2-101.json': its download URL 'http://", 0},
        {"redirect to http", listing_entry("profiles-0.8.2-102.json", sha), "/redirect/",
         "Failed downloading schema profiles-0.8.2-102.json: ", 1},
        {"oversized file",
         listing_entry("profiles-0.8.2-103.json", base::git_blob_sha1(std::string(5000, ' ') + "{}")), "/",
         "Failed downloading schema profiles-0.8.2-103.json: larger than 4096 bytes", 1},
        {"not JSON", listing_entry("profiles-0.8.2-104.json", base::git_blob_sha1("{not json")), "/",
         "Failed downloading schema profiles-0.8.2-104.json: not JSON", 1},
        {"deeply nested", listing_entry("profiles-0.8.2-105.json", base::git_blob_sha1(deep)), "/",
         "Failed downloading schema profiles-0.8.2-105.json: nested deeper than 256 levels", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home for each case, so that a file kept by one cannot hide in the next.
        base::TempDir home;
        // Replaces the listing of the previous case. The stream is a temporary, closed at the end
        // of the statement, so the listing is complete before the server is asked for it.
        std::ofstream(server.www() + "/index.json", std::ios::trunc) << "[" << c.entry << "]";
        // The server outlives the cases, so its earlier requests are counted here and removed
        // further down.
        size_t before = server.requests().size();
        profiles::SchemaDownloadSettings settings;
        settings.listing_url = server.url("/index.json");
        settings.download_base = server.url(c.base_path);
        settings.ca_file = server.ca_file();
        settings.max_schema_bytes = 4096;
        // The home is empty, so opening the cache has to create its directories. The assertion
        // guards the dereference below.
        auto cache = profiles::SchemaCacheDir::open(home / "caplume/schemas", true);
        ASSERT_TRUE(cache);
        // Starts after the cache is opened and so holds the messages of the refresh alone.
        base::LogCapture log;
        profiles::refresh_schema_cache(*cache, settings);
        EXPECT_THAT(log.text(), HasSubstr("WARNING: " + c.warning));
        EXPECT_EQ(log.count("WARNING:"), 1u) << log.text();
        // The warning about the broken name contains these words in the middle of its line and
        // must still count as one warning. A name printed raw would start a second line with them.
        EXPECT_EQ(log.count("WARNING: forged"), 0u);
        // Only the (empty) manifest, nothing beside the cache.
        EXPECT_EQ(files_below(home.path()), std::set<std::string>{"caplume/schemas/manifest.json"});
        EXPECT_EQ(
            profiles::parse_schema_manifest(base::read_file(home / "caplume/schemas/manifest.json")).size(),
            0u);
        // Refused names and URLs are never requested.
        std::vector<std::string> made = server.requests();
        made.erase(made.begin(), made.begin() + static_cast<long>(before));
        // One request for the listing and those of the case. This has to be an assertion, because
        // front() on an empty vector is undefined.
        ASSERT_EQ(made.size(), 1 + c.fetched);
        EXPECT_EQ(made.front(), "/index.json caplume");
    }
    // After all cases the directory outside the cache still holds its own file and nothing else.
    EXPECT_EQ(files_below(tmp.path()), std::set<std::string>{"outside/profiles-0.8.2-106.json"});
}

// Separates two kinds of failure: a listing that cannot be fetched stays quiet at the default log
// level, while a listing URL with a scheme other than https is refused with a warning.
TEST(SchemaDownload, UnreachableOrRefusedListingDownloadsNothing) {
    HttpsTestServer server;
    struct Case {
        const char* what;
        std::string listing_url;
        std::optional<std::string> ca_file;
        const char* warning;  // empty: none at the default level
    };
    // With nullopt no extra certificate is given, so the handshake with the self-signed server has
    // to fail. The last two cases do pass the certificate file, which leaves the scheme as the
    // reason for refusal.
    const Case cases[] = {
        // The system's certificates do not trust the test's own.
        {"unknown certificate", server.url("/index.json"), std::nullopt, ""},
        {"missing listing", server.url("/nothing.json"), server.ca_file(), ""},
        {"http listing", "http://127.0.0.1:" + server.port() + "/index.json", server.ca_file(),
         "WARNING: Schemas are downloaded over https only; 'http://127.0.0.1:"},
        {"file listing", "file:///etc/passwd", server.ca_file(),
         "WARNING: Schemas are downloaded over https only"},
    };
    // The listing exists and is valid, so the first case can fail on the certificate alone.
    std::ofstream(server.www() + "/index.json") << "[]";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        base::TempDir home;
        auto cache = profiles::SchemaCacheDir::open(home / "caplume/schemas", true);
        ASSERT_TRUE(cache);
        profiles::SchemaDownloadSettings settings;
        settings.listing_url = c.listing_url;
        settings.download_base = server.url("/");
        settings.ca_file = c.ca_file;
        base::LogCapture log;
        profiles::refresh_schema_cache(*cache, settings);
        // Tests the first character of the text: an empty string means that the log must be empty
        // too.
        if (*c.warning)
            EXPECT_THAT(log.text(), HasSubstr(c.warning));
        else
            EXPECT_EQ(log.text(), "");
        // A failed listing still writes the (empty) manifest; a refused URL
        // stops before anything.
        EXPECT_EQ(cache->file_names(),
                  *c.warning ? std::vector<std::string>{} : std::vector<std::string>{"manifest.json"});
    }
}

TEST(SchemaDownload, RemoteReferencesOfASchemaAreNeverFetched) {
    HttpsTestServer server;
    CliTester t;
    t.tmp.write("in/a.json", kProfile);
    std::ofstream(server.www() + "/remote.json") << "{}";
    // The whole schema is a reference to a file the server really offers and that accepts
    // everything. If it were fetched, the profile would validate and the run would succeed.
    t.tmp.write("schemas/profiles-0.8.2-303.json", R"({"$ref": ")" + server.url("/remote.json") + R"("})");
    Scope scope(t.path("cachehome"), t.tmp.path());
    // Passing the certificate file removes the other obstacle: a request would get through, so an
    // empty request log means that none was tried.
    CliResult r =
        t.run({"min-api-version", "-i", "$tmpdir/in/a.json", "-m", "evaluate", "-r", CAPLUME_REAL_REGISTRY,
               "--schemas", "$tmpdir/schemas", "--ca-file", server.ca_file()});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("ERROR: Schema validation failed for profile 'VP_TEST_a'."));
    EXPECT_EQ(server.requests(), std::vector<std::string>{});
}

}  // namespace
}  // namespace caplume::app
