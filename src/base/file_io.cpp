#include "base/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/input_files.h"

namespace caplume::base {
namespace fs = std::filesystem;

namespace {
std::string errno_text(int err) { return std::strerror(err); }

int (*g_write_fault)(const char*) = nullptr;

// An injected failure for `step`, or 0.
int injected(const char* step) { return g_write_fault ? g_write_fault(step) : 0; }
}  // namespace

void set_write_fault_for_testing(int (*fault)(const char* step)) { g_write_fault = fault; }

PathKind path_kind(const fs::path& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISREG(st.st_mode)) return PathKind::Regular;
    if (S_ISDIR(st.st_mode)) return PathKind::Directory;
    return PathKind::Other;
}

namespace {
std::string read_regular_file(const fs::path& path, bool track) {
    // Opened without blocking and checked before any read: a FIFO (or a
    // device) named as input would otherwise block forever, and checking the
    // name before opening it leaves a window in which it could be swapped.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw Error(errno_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = errno;
        ::close(fd);
        if (S_ISDIR(st.st_mode)) throw Error(errno_text(EISDIR));
        throw Error(st.st_mode ? "Not a regular file" : errno_text(err));
    }
    // Read straight into a string of the size fstat gives; a file that
    // grows meanwhile is read on to its end, one that shrinks is cut.
    std::string data(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0, '\0');
    size_t got = 0;
    char buf[1 << 14];
    while (true) {
        // Into the string while it has room, then (the end expected) into a
        // small buffer.
        bool direct = got < data.size();
        ssize_t n = direct ? ::read(fd, data.data() + got, data.size() - got) : ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw Error(errno_text(err));
        }
        if (n == 0) break;
        if (!direct) data.append(buf, static_cast<size_t>(n));
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    if (track) note_input_read(path, st.st_dev, st.st_ino);
    return data;
}
}  // namespace

std::string read_file(const fs::path& path) { return read_regular_file(path, true); }

std::string read_file_untracked(const fs::path& path) { return read_regular_file(path, false); }

void create_directories(const fs::path& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) throw Error("Failed to create directory '" + path.string() + "': " + ec.message());
    if (!fs::is_directory(path, ec))
        throw Error("Failed to create directory '" + path.string() + "': " + errno_text(ENOTDIR));
}

namespace {

// The path a chain of symbolic links ends at (the path itself when it is no
// link); the end may not exist yet (a dangling link).
fs::path follow_links(const fs::path& path) {
    fs::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::error_code ec;
        fs::path next = fs::read_symlink(current, ec);
        if (ec) throw Error(ec.message());
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    throw Error(errno_text(ELOOP));
}

// Writes everything; 0, or the errno of the failure.
int write_all(int fd, std::string_view content) {
    size_t off = 0;
    while (off < content.size()) {
        ssize_t n = ::write(fd, content.data() + off, content.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        off += static_cast<size_t>(n);
    }
    return 0;
}

// A device, FIFO or terminal (/dev/stdout) takes the text as a stream:
// replacing it by a regular file would destroy it.
void write_stream(const fs::path& path, std::string_view content) {
    if (int err = injected("write")) throw Error(errno_text(err));
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw Error(errno_text(errno));
    if (int err = write_all(fd, content)) {
        ::close(fd);
        throw Error(errno_text(err));
    }
    if (::close(fd) != 0) throw Error(errno_text(errno));
}

// Writes a temporary file beside `target` and renames it over the target.
// An existing target keeps its permissions and, where allowed, its owner.
void replace_atomically(const fs::path& target, std::string_view content) {
    fs::path parent = target.parent_path();
    std::error_code ec;
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) throw Error(ec.message());
    }
    struct stat existing {};
    bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) throw Error(errno_text(EISDIR));
    std::string tmpl =
        (parent.empty() ? fs::path(".") : parent).string() + "/." + target.filename().string() + ".tmpXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (int err = injected("create")) throw Error(errno_text(err));
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw Error(errno_text(errno));
    std::string tmp(name.data());
    auto discard = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw Error(errno_text(err));
    };
    if (exists) {
        // Before the mode: changing the owner clears set-user-ID bits.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        }
        ::fchmod(fd, existing.st_mode & 07777);
    } else {
        // mkstemp creates 0600; give the file the usual permissions of a new file.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    if (int err = injected("write")) {
        // Fail after part of the content reached the temporary file.
        if (::write(fd, content.data(), content.size() / 2) < 0) {
        }
        discard(err);
    }
    if (int err = write_all(fd, content)) discard(err);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw Error(errno_text(err));
    }
    int rename_fault = injected("rename");
    if (rename_fault || ::rename(tmp.c_str(), target.c_str()) != 0) {
        int err = rename_fault ? rename_fault : errno;
        ::unlink(tmp.c_str());
        throw Error(errno_text(err));
    }
}

}  // namespace

void write_file_atomic(const fs::path& path, std::string_view content) {
    try {
        if (path.empty()) throw Error(errno_text(ENOENT));
        switch (path_kind(path)) {
            case PathKind::Directory:
                throw Error(errno_text(EISDIR));
            case PathKind::Other:
                write_stream(path, content);
                return;
            case PathKind::Regular:
            case PathKind::Missing:
                // Through a symbolic link the text goes into the file it
                // names, and the link stays.
                replace_atomically(follow_links(path), content);
                return;
        }
    } catch (const Error& e) {
        throw Error("Failed to write '" + path.string() + "': " + e.what());
    }
}

std::vector<fs::path> list_directory(const fs::path& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) throw Error(errno_text(errno));
    std::vector<fs::path> out;
    while (struct dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        out.emplace_back(n);
    }
    ::closedir(d);
    // The file system's own order differs between machines; sorted by name,
    // the same files give the same results (which of two definitions wins,
    // the order of messages and outputs) everywhere.
    std::sort(out.begin(), out.end());
    return out;
}

fs::path executable_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path();
    return exe.parent_path();
}

std::string join_path(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string file_name(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    size_t pos = path.rfind('/');
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

}  // namespace caplume::base
