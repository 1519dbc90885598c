// The schema cache without a network: where it lives, which directories it
// accepts (links, other owners, open permissions), how it reads and writes
// files, and what the listing and manifest parsers keep.
#include "profiles/schema_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/error.h"
#include "base/log_capture.h"
#include "base/scoped_environment.h"
#include "base/temp_dir.h"

namespace caplume::profiles {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Each row sets both variables and names the one path that must result. XDG_CACHE_HOME counts only
// when it is absolute, so the relative, empty and unset rows all end up under HOME with `.cache`
// added. HOME is absolute in each row, so the fallback to the account's home directory is not
// reached here.
TEST(SchemaCache, DefaultPathFollowsXdgThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/cache", "/h", "/x/cache/caplume/schemas"},
        // A relative XDG_CACHE_HOME is ignored, as the XDG rules ask.
        {"relative", "/h", "/h/.cache/caplume/schemas"},
        {"", "/h", "/h/.cache/caplume/schemas"},
        {nullptr, "/h", "/h/.cache/caplume/schemas"},
    };
    for (const auto& c : cases) {
        // A null `xdg` stands for an unset variable, as distinct from an empty one, which is why
        // the field is a plain pointer and is checked before it is printed below.
        base::ScopedEnvironment xdg("XDG_CACHE_HOME", c.xdg);
        base::ScopedEnvironment home("HOME", c.home);
        auto path = default_schema_cache_path();
        ASSERT_TRUE(path) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(path->string(), c.expected);
    }
}

// Uses lstat so that a link would report its own mode, not its target's. The mask drops the file
// type and keeps the permission, set-id and sticky bits: 040700 becomes 0700. If lstat fails, the
// expectation is recorded and the zeroed struct gives 0.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(SchemaCache, CreatesPrivateDirectoriesAndWritesAtomically) {
    base::TempDir tmp;
    fs::path path = fs::path(tmp.path()) / "home/.cache/caplume/schemas";
    // Without `create`, a missing directory gives an empty result rather than an error, and no
    // part of the path may be made on the way.
    EXPECT_FALSE(SchemaCacheDir::open(path, false));
    EXPECT_FALSE(fs::exists(tmp / "home"));
    auto cache = SchemaCacheDir::open(path, true);
    ASSERT_TRUE(cache);
    // The levels checked are `schemas`, `caplume` and `.cache`: parents created along the way must
    // be as private as the last directory.
    for (const fs::path& dir : {path, path.parent_path(), path.parent_path().parent_path()})
        EXPECT_EQ(mode_of(dir), 0700u) << dir;
    cache->write("profiles-0.8.2-1.json", "one");
    cache->write("profiles-0.8.2-1.json", "two");
    EXPECT_EQ(cache->read("profiles-0.8.2-1.json", 100), "two");
    // The content is three bytes long, so a cap of 2 must give nothing at all, not the first two
    // bytes.
    EXPECT_FALSE(cache->read("profiles-0.8.2-1.json", 2));  // over the size cap
    EXPECT_FALSE(cache->read("missing.json", 100));
    // No temporary file stays behind.
    EXPECT_EQ(cache->file_names(), std::vector<std::string>{"profiles-0.8.2-1.json"});
    // An existing directory of ours that others may write is closed again.
    fs::permissions(path, fs::perms::all);
    // The mode is tightened on a plain open too, not just on creation: 0777 goes in and 0700 must
    // come out.
    ASSERT_TRUE(SchemaCacheDir::open(path, false));
    EXPECT_EQ(mode_of(path), 0700u);
}

TEST(SchemaCache, LinksAndForeignDirectoriesAreRefused) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; both directories
        // are handed in, since each case gets its own temporary tree.
        void (*prepare)(const fs::path& root, const fs::path& elsewhere);
        const char* reason;
    };
    const Case cases[] = {
        {"linked schemas folder",
         [](const fs::path& root, const fs::path& elsewhere) {
             fs::create_directories(root / "caplume");
             fs::create_directory_symlink(elsewhere, root / "caplume/schemas");
         },
         "is a symbolic link"},
        {"linked caplume folder",
         [](const fs::path& root, const fs::path& elsewhere) {
             fs::create_directories(root);
             fs::create_directory_symlink(elsewhere, root / "caplume");
         },
         "is a symbolic link"},
        {"schemas is a file",
         [](const fs::path& root, const fs::path&) {
             fs::create_directories(root / "caplume");
             std::ofstream(root / "caplume/schemas") << "x";
         },
         "cannot open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        base::TempDir tmp;
        fs::path root = fs::path(tmp.path()) / "cache", elsewhere = fs::path(tmp.path()) / "elsewhere";
        fs::create_directories(elsewhere);
        c.prepare(root, elsewhere);
        // Opening for reading and opening with creation must both refuse. `false` runs first, so
        // it sees the tree exactly as `prepare` left it.
        for (bool create : {false, true}) {
            try {
                SchemaCacheDir::open(root / "caplume/schemas", create);
                // Reached when open returns normally, even with an empty result: these paths must
                // raise an Error, not pass for a missing cache.
                ADD_FAILURE() << "accepted";
            } catch (const base::Error& e) {
                EXPECT_THAT(e.what(), HasSubstr(c.reason));
            }
        }
        // With the `caplume` link followed, creation would have made a `schemas` folder in here,
        // so an empty directory shows that nothing went through the link.
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

TEST(SchemaCache, DirectoryOfAnotherUserIsRefused) {
    // Only root can give a directory away; CI runs as root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to chown";
    base::TempDir tmp;
    fs::path path = fs::path(tmp.path()) / "cache/caplume/schemas";
    fs::create_directories(path);
    // Only the last directory changes hands; its parents still belong to the test's user, so the
    // refusal has to come from the owner of `schemas` itself.
    ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
    try {
        SchemaCacheDir::open(path, true);
        ADD_FAILURE() << "accepted";
    } catch (const base::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("is owned by user 12345, not by the user running caplume"));
    }
}

TEST(SchemaCache, NonRegularFilesAreNotRead) {
    base::TempDir tmp;
    fs::path path = fs::path(tmp.path()) / "cache/caplume/schemas";
    auto cache = SchemaCacheDir::open(path, true);
    ASSERT_TRUE(cache);
    std::ofstream(tmp / "secret.json") << "{}";
    // The target is readable and well under the 100-byte cap used below, so being a link is the
    // one reason left for the read to give nothing.
    fs::create_symlink(tmp / "secret.json", path / "profiles-0.8.2-1.json");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here; a blocking
    // open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((path / "profiles-0.8.2-2.json").c_str(), 0600), 0);
    EXPECT_FALSE(cache->read("profiles-0.8.2-1.json", 100));
    EXPECT_FALSE(cache->read("profiles-0.8.2-2.json", 100));  // and does not block
    EXPECT_EQ(cache->file_names(), std::vector<std::string>{});
    // Writing over a link replaces the link, never the file it names.
    cache->write("profiles-0.8.2-1.json", "new");
    EXPECT_EQ(base::TempDir::read(tmp / "secret.json"), "{}");
    EXPECT_EQ(cache->read("profiles-0.8.2-1.json", 100), "new");
}

TEST(SchemaCache, ListingKeepsUsableEntriesOnly) {
    const std::string sha(40, 'a');
    const std::string base = "https://h/vulkan/";
    struct Case {
        std::string listing;
        std::vector<std::string> kept;  // names
        const char* warning;            // empty: none
    };
    // The first row must log nothing although five of its seven elements are dropped: README.md,
    // the `latest` name, the numeric name, 7 and null. Forty capital A's have the right length but
    // the wrong case, so they are no hash. A name listed twice keeps one entry and warns. The
    // nested row opens 21 arrays, well past the limit of 8.
    const Case cases[] = {
        {R"([{"name": "profiles-0.8.2-303.json", "sha": ")" + sha + R"("},
            {"name": "profiles-0.8.2-290.json", "sha": ")" +
             sha +
             R"(", "download_url": "https://h/vulkan/profiles-0.8.2-290.json"},
            {"name": "README.md", "sha": "x"}, {"name": "profiles-0.8-latest.json", "sha": ")" +
             sha + R"("},
            {"name": 3}, 7, null])",
         {"profiles-0.8.2-303.json", "profiles-0.8.2-290.json"},
         ""},
        {R"([{"name": "profiles-0.8.2-1.json", "sha": "ABC"}])", {}, "no usable content hash"},
        {R"([{"name": "profiles-0.8.2-1.json", "sha": ")" + std::string(40, 'A') + R"("}])",
         {},
         "no usable content hash"},
        {R"([{"name": "profiles-0.8.2-1.json"}])", {}, "no usable content hash"},
        {R"([{"name": "profiles-0.8.2-1.json", "sha": ")" + sha +
             R"(", "download_url": "https://h/vulkan/../x/profiles-0.8.2-1.json"}])",
         {},
         "its download URL"},
        {R"([{"name": "profiles-0.8.2-1.json", "sha": ")" + sha + R"(", "download_url": 5}])",
         {},
         "its download URL '(not a string)'"},
        {R"([{"name": "profiles-0.8.2-1.json", "sha": ")" + sha +
             R"("}, {"name": "profiles-0.8.2-1.json", "sha": ")" + sha + R"("}])",
         {"profiles-0.8.2-1.json"},
         "listed twice"},
        {R"([{"name": "profiles-a/b-1.json", "sha": ")" + sha + R"("}])", {}, "not a schema file name"},
        {R"({"name": "profiles-0.8.2-1.json"})", {}, "not a JSON array"},
        {"[" + std::string(20, '[') + std::string(20, ']') + "]", {}, "nested deeper than 8 levels"},
        {"not json", {}, "The schema listing is unusable: not JSON"},
    };
    for (const auto& c : cases) {
        // A new capture for each row keeps a warning of one row from satisfying the next.
        base::LogCapture log;
        auto entries = parse_schema_listing(c.listing, base);
        std::vector<std::string> names;
        for (const auto& e : entries) {
            names.push_back(e.name);
            // Holds for entries without a `download_url` as well: their URL is built from the base
            // and the name.
            EXPECT_EQ(e.url, base + e.name);
        }
        EXPECT_EQ(names, c.kept) << c.listing;
        // An empty `warning` demands a silent log, not just the absence of one message; otherwise
        // a part of the message is enough.
        if (*c.warning)
            EXPECT_THAT(log.text(), HasSubstr(c.warning)) << c.listing;
        else
            EXPECT_EQ(log.text(), "") << c.listing;
    }
}

TEST(SchemaCache, ManifestRoundTripAndBadEntries) {
    SchemaManifest manifest{{"profiles-0.8.2-1.json", std::string(40, 'b')}};
    EXPECT_EQ(parse_schema_manifest(schema_manifest_text(manifest)), manifest);
    // One bad entry does not void the rest: the name with a path and the entry whose hash is a
    // number are dropped, and the good one stays.
    EXPECT_EQ(parse_schema_manifest(R"({"profiles-0.8.2-1.json": ")" + std::string(40, 'b') +
                                    R"(", "../evil.json": ")" + std::string(40, 'b') +
                                    R"(", "profiles-0.8.2-2.json": 5})"),
              manifest);
    // `[]` and `null` are valid JSON but not objects; the empty text and `{` do not parse. All
    // four count as an empty manifest, without an exception.
    for (const char* bad : {"", "[]", "{", "null"}) EXPECT_TRUE(parse_schema_manifest(bad).empty()) << bad;
}

TEST(SchemaCache, PrintableTextAndHttpsUrls) {
    // Escaping works byte by byte, so the two-byte UTF-8 letter at the end becomes two escapes,
    // \xc3 and \xa9.
    EXPECT_EQ(printable_text("a\nb'\"\\\xc3\xa9"), "a\\x0ab\\x27\\x22\\x5c\\xc3\\xa9");
    // The dots come on top of the limit: 250 characters become 200 plus three.
    EXPECT_EQ(printable_text(std::string(250, 'x')), std::string(200, 'x') + "...");
    for (const char* good : {"https://h/", "https://127.0.0.1:4443/x"})
        EXPECT_TRUE(is_https_url(good)) << good;
    for (const char* bad : {"http://h/", "file:///etc/passwd", "https://", "https://h/a b", "HTTPS://h/", ""})
        EXPECT_FALSE(is_https_url(bad)) << bad;
}

}  // namespace
}  // namespace caplume::profiles
