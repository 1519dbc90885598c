#include "base/file_io.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode;
}

// The reading end of a FIFO, opened before the test writes into it. It
// also holds a writing end until finish(), so that no side can block: what
// is written (less than the pipe's buffer) waits in the FIFO, and finish()
// reads it up to the end, whatever the code under test did with the FIFO.
class FifoReader {
  public:
    explicit FifoReader(const std::string& path) {
        read_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        held_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ::fcntl(read_, F_SETFL, 0);
    }
    std::string finish() {
        ::close(held_);
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(read_, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        ::close(read_);
        return text;
    }

  private:
    int read_ = -1, held_ = -1;
};

TEST(FileIo, WritesGoIntoWhatThePathNames) {
    TempDir tmp;
    std::string target = tmp.write("real/report.txt", "old\n");
    ::chmod(target.c_str(), 0640);
    std::filesystem::create_directories(tmp / "links");
    std::filesystem::create_symlink("../real/report.txt", tmp / "links/report.txt");
    std::filesystem::create_symlink(tmp / "links/report.txt", tmp / "chain.txt");
    std::filesystem::create_symlink("real/new.txt", tmp / "dangling.txt");

    // Through a chain of links: the file at its end gets the text and keeps
    // its mode; the links stay links, and the temporary file was made beside
    // the target, not beside the link.
    write_file_atomic(tmp / "chain.txt", "new\n");
    EXPECT_EQ(TempDir::read(target), "new\n");
    EXPECT_TRUE(S_ISLNK(mode_of(tmp / "chain.txt")));
    EXPECT_TRUE(S_ISLNK(mode_of(tmp / "links/report.txt")));
    EXPECT_EQ(mode_of(target) & 07777, 0640u);
    EXPECT_EQ(entries(tmp / "links"), std::vector<std::string>{"report.txt"});

    // A read-only file keeps its mode too.
    ::chmod(target.c_str(), 0444);
    write_file_atomic(target, "again\n");
    EXPECT_EQ(TempDir::read(target), "again\n");
    EXPECT_EQ(mode_of(target) & 07777, 0444u);

    // A dangling link: the file it names is created.
    write_file_atomic(tmp / "dangling.txt", "created\n");
    EXPECT_TRUE(S_ISLNK(mode_of(tmp / "dangling.txt")));
    EXPECT_EQ(TempDir::read(tmp / "real/new.txt"), "created\n");
    EXPECT_EQ(entries(tmp / "real"), (std::vector<std::string>{"new.txt", "report.txt"}));

    // A FIFO (as /dev/stdout is when piped), directly or through a link, is
    // written as a stream and stays a FIFO.
    std::string fifo = tmp / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, tmp / "stdout");
    for (const std::string& path : {fifo, tmp / "stdout"}) {
        FifoReader reader(fifo);
        write_file_atomic(path, "streamed\n");
        EXPECT_EQ(reader.finish(), "streamed\n") << path;
        EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
    }

    // A link loop names nothing that can be written.
    std::filesystem::create_symlink(tmp / "loop-a", tmp / "loop-b");
    std::filesystem::create_symlink(tmp / "loop-b", tmp / "loop-a");
    EXPECT_THROW(write_file_atomic(tmp / "loop-a", "x"), Error);
}

TEST(FileIo, ReadsWholeFilesWhateverSizeTheyAnnounce) {
    TempDir dir;
    // Sizes around the reader's buffers, and a file whose announced size
    // (0) is not its content's.
    for (size_t size : {size_t{0}, size_t{1}, size_t{16383}, size_t{16384}, size_t{16385}, size_t{200000}}) {
        std::string content(size, 'x');
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
        EXPECT_EQ(read_file(dir.write("f" + std::to_string(size), content)), content) << size;
    }
    std::string status = read_file("/proc/self/status");
    EXPECT_THAT(status, ::testing::StartsWith("Name:"));
    EXPECT_THAT(status, ::testing::HasSubstr("\nPid:"));
}

TEST(FileIo, OnlyRegularFilesAreRead) {
    TempDir tmp;
    std::string file = tmp.write("a.json", "{}");
    std::string fifo = tmp / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, tmp / "link.json");
    struct Case {
        std::string path;
        PathKind kind;
        std::string read_error;  // empty: reads
    };
    const Case cases[] = {
        {file, PathKind::Regular, ""},
        {tmp.path(), PathKind::Directory, std::strerror(EISDIR)},
        {fifo, PathKind::Other, "Not a regular file"},
        {tmp / "link.json", PathKind::Other, "Not a regular file"},
        {"/dev/zero", PathKind::Other, "Not a regular file"},
        {tmp / "missing.json", PathKind::Missing, std::strerror(ENOENT)},
        {"", PathKind::Missing, std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path_kind(c.path), c.kind);
        try {
            EXPECT_EQ(read_file(c.path), "{}");
            EXPECT_EQ(c.read_error, "");
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.read_error);
        }
    }
}

}  // namespace
}  // namespace caplume::base
