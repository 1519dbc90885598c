#include "base/file_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/error.h"
#include "base/temp_dir.h"

namespace caplume::base {
namespace {

const char* g_failing_step = nullptr;
int fail_step(const char* step) { return std::strcmp(step, g_failing_step) == 0 ? ENOSPC : 0; }

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FileIo, FailedWriteLeavesThePreviousFileAndNoTemporary) {
    for (const char* step : {"create", "write", "rename"}) {
        TempDir tmp;
        std::string target = tmp.write("out/report.json", "previous content\n");
        g_failing_step = step;
        set_write_fault_for_testing(fail_step);
        try {
            write_file_atomic(target, std::string(100000, 'x'));
            ADD_FAILURE() << "no failure at " << step;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Failed to write '" + target + "': " + std::strerror(ENOSPC))
                << step;
        }
        set_write_fault_for_testing(nullptr);
        EXPECT_EQ(TempDir::read(target), "previous content\n") << step;
        EXPECT_EQ(entries(tmp / "out"), std::vector<std::string>{"report.json"}) << step;
    }
}

TEST(FileIo, WritesCreateParentsAndReplaceWholeFiles) {
    TempDir tmp;
    std::string target = tmp / "a/b/c.txt";
    write_file_atomic(target, "first version, longer\n");
    write_file_atomic(target, "second\n");
    EXPECT_EQ(TempDir::read(target), "second\n");
    EXPECT_EQ(entries(tmp / "a/b"), std::vector<std::string>{"c.txt"});
    // Outputs get the permissions of any new file, not the private ones of a
    // temporary file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(target).permissions()), 0666u & ~mask);
}

TEST(FileIo, ReadAndWriteErrorsNameTheReason) {
    TempDir tmp;
    tmp.write("file", "x");
    EXPECT_THROW(read_file(tmp / "missing"), Error);
    EXPECT_THROW(read_file(tmp.path()), Error);
    EXPECT_THROW(write_file_atomic(tmp / "file/child.txt", "y"), Error);
    EXPECT_THROW(write_file_atomic(tmp.path(), "y"), Error);
    EXPECT_EQ(TempDir::read(tmp / "file"), "x");
    EXPECT_EQ(file_name("a/b/c.json"), "c.json");
    EXPECT_EQ(join_path("dir/", "a.json"), "dir/a.json");
    EXPECT_EQ(join_path("dir", "a.json"), "dir/a.json");
}

}  // namespace
}  // namespace caplume::base
