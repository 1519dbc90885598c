/*
 * Checks OutputSet on real temporary directories by comparing the files found after a commit with
 * the expected ones. The first test runs a table of staging functions, each in a fresh directory,
 * covering success and failures met before anything is replaced. The second injects a write error
 * in the middle of a commit through a global hook and counter, so both are reset around it. The
 * last looks at the staged state before and after committing.
 */
#include "base/output_set.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "base/error.h"
#include "base/file_io.h"
#include "base/temp_dir.h"

namespace caplume::base {
namespace {
namespace fs = std::filesystem;

// Every regular file below `dir`, relative path to content.
std::map<std::string, std::string> tree(const std::string& dir) {
    // Directories get no entry, so trees that differ in empty directories compare equal.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = TempDir::read(e.path().string());
    return out;
}

TEST(OutputSet, CommitsEverythingOrLeavesEveryTargetUntouched) {
    struct Case {
        std::string name;
        // Stages outputs below the directory; may throw to fail the "command".
        std::function<void(OutputSet&, const TempDir&)> stage;
        std::optional<std::string> error;          // of the command or the commit; $tmpdir for the directory
        std::map<std::string, std::string> files;  // afterwards, besides the fixture's
    };
    const std::map<std::string, std::string> fixture = {{"old.json", "old\n"}, {"afile", "x"}};
    const Case cases[] = {
        {"two files, one in new directories",
         [](OutputSet& s, const TempDir& t) {
             s.add(t / "old.json", "new\n");
             s.add(t / "a/b/c.txt", "c");
         },
         std::nullopt,
         {{"old.json", "new\n"}, {"afile", "x"}, {"a/b/c.txt", "c"}}},
        {"the same target twice: the last text wins",
         [](OutputSet& s, const TempDir& t) {
             s.add(t / "out/a.json", "first");
             // Normalises to the same key as the path above, so one file is written.
             s.add(t / "out/./a.json", "second");
         },
         std::nullopt,
         {{"old.json", "old\n"}, {"afile", "x"}, {"out/a.json", "second"}}},
        {"the command fails after the first add",
         [](OutputSet& s, const TempDir& t) {
             s.add(t / "old.json", "new\n");
             s.add(t / "n.json", "n");
             // Thrown while staging, so commit() is not reached and both texts are dropped with
             // the set.
             throw Error("late failure");
         },
         "late failure", fixture},
        {"a later target is a directory",
         [](OutputSet& s, const TempDir& t) {
             s.add(t / "old.json", "new\n");
             s.add(t / "n.json", "n");
             // The temporary directory itself is the target. It comes last, so an unchanged
             // old.json shows that no earlier target was left replaced.
             s.add(t.path(), "x");
         },
         "Failed to write '$tmpdir': Is a directory", fixture},
        {"a later target lies under a file",
         [](OutputSet& s, const TempDir& t) {
             s.add(t / "old.json", "new\n");
             // The file is the grandparent of the target, so looking at the direct parent alone
             // would not find it.
             s.add(t / "afile/deeper/n.json", "n");
         },
         "Failed to write '$tmpdir/afile/deeper/n.json': Not a directory", fixture},
        {"a directory under a file",
         [](OutputSet& s, const TempDir& t) {
             s.add(t / "old.json", "new\n");
             s.add_directory(t / "afile/d");
         },
         "Failed to create directory '$tmpdir/afile/d': Not a directory", fixture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        for (const auto& [name, text] : fixture) t.write(name, text);
        std::optional<std::string> error;
        try {
            OutputSet set;
            c.stage(set, t);
            set.commit();
            EXPECT_TRUE(set.empty());
        } catch (const Error& e) {
            std::string message = e.what();
            // The directory differs from run to run, so each occurrence becomes the placeholder
            // used in the expected messages.
            for (size_t at; (at = message.find(t.path())) != std::string::npos;)
                message.replace(at, t.path().size(), "$tmpdir");
            error = message;
        }
        EXPECT_EQ(error, c.error);
        // Compares the whole tree, so a case has to list the fixture's files too, changed or not.
        EXPECT_EQ(tree(t.path()), c.files);
    }
}

// Fails the third file creation of the process from now on (the third
// output of a commit), and nothing after it.
int g_creates = 0;
// Returns the errno value to fail with, or 0 to let the step go on. Creations one and two pass,
// the third gets ENOSPC, and one made while restoring would count as the fourth or later and pass.
int fail_third_create(const char* step) {
    if (std::string(step) != "create") return 0;
    return ++g_creates == 3 ? ENOSPC : 0;
}

TEST(OutputSet, AWriteFailingDuringTheCommitPutsBackWhatItReplaced) {
    TempDir t;
    t.write("old.json", "old\n");
    OutputSet set;
    set.add(t / "old.json", "new\n");
    set.add(t / "sub/new.txt", "new");
    set.add(t / "third.txt", "3");
    g_creates = 0;
    set_write_fault_for_testing(fail_third_create);
    try {
        set.commit();
        ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to write '" + t / "third.txt" + "': " + std::strerror(ENOSPC));
    }
    // Reached after the expected error too, since the catch swallows it; otherwise the hook would
    // stay in force for later tests.
    set_write_fault_for_testing(nullptr);
    // The replaced file has its content back; the new one is gone.
    EXPECT_EQ(tree(t.path()), (std::map<std::string, std::string>{{"old.json", "old\n"}}));
    EXPECT_TRUE(set.empty());
}

TEST(OutputSet, StagedTextsAndDirectories) {
    TempDir t;
    OutputSet set;
    EXPECT_TRUE(set.empty());
    set.add(t / "b.txt", "b");
    set.add(t / "a.txt", "a");
    // The same target as the first add: the size stays 2 and b.txt stays ahead of a.txt, but its
    // text becomes "b2".
    set.add(t / "./b.txt", "b2");
    set.add_directory(t / "empty/dir");
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.paths(), (std::vector<fs::path>{t / "b.txt", t / "a.txt"}));
    ASSERT_NE(set.find(t / "b.txt"), nullptr);
    EXPECT_EQ(*set.find(t / "b.txt"), "b2");
    EXPECT_EQ(set.find(t / "c.txt"), nullptr);
    EXPECT_FALSE(fs::exists(t / "a.txt"));

    set.commit();
    EXPECT_TRUE(set.empty());
    EXPECT_TRUE(fs::is_directory(t / "empty/dir"));
    EXPECT_EQ(TempDir::read(t / "b.txt"), "b2");
    // A second commit has nothing left to write.
    fs::remove(t / "a.txt");
    // With a.txt deleted by hand, a commit that still held its text would bring it back.
    set.commit();
    EXPECT_FALSE(fs::exists(t / "a.txt"));
}

}  // namespace
}  // namespace caplume::base
