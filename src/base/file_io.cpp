#include "base/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/error.h"

namespace caplume::base {
namespace fs = std::filesystem;

namespace {
std::string errno_text(int err) { return std::strerror(err); }

int (*g_write_fault)(const char*) = nullptr;

// An injected failure for `step`, or 0.
int injected(const char* step) { return g_write_fault ? g_write_fault(step) : 0; }
}  // namespace

void set_write_fault_for_testing(int (*fault)(const char* step)) { g_write_fault = fault; }

std::string read_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(errno_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw Error(errno_text(EISDIR));
    }
    std::string data;
    if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw Error(errno_text(err));
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

void create_directories(const fs::path& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) throw Error("Failed to create directory '" + path.string() + "': " + ec.message());
    if (!fs::is_directory(path, ec))
        throw Error("Failed to create directory '" + path.string() + "': " + errno_text(ENOTDIR));
}

void write_file_atomic(const fs::path& path, std::string_view content) {
    auto fail = [&](const std::string& reason) -> void {
        throw Error("Failed to write '" + path.string() + "': " + reason);
    };
    fs::path parent = path.parent_path();
    std::error_code ec;
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) fail(ec.message());
    }
    if (fs::is_directory(path, ec)) fail(errno_text(EISDIR));
    std::string tmpl =
        (parent.empty() ? fs::path(".") : parent).string() + "/." + path.filename().string() + ".tmpXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (int err = injected("create")) fail(errno_text(err));
    int fd = ::mkstemp(name.data());
    if (fd < 0) fail(errno_text(errno));
    std::string tmp(name.data());
    auto cleanup_fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        fail(errno_text(err));
    };
    // mkstemp creates 0600; give the file the usual permissions of a new file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    size_t off = 0;
    if (int err = injected("write")) {
        // Fail after part of the content reached the temporary file.
        if (::write(fd, content.data(), content.size() / 2) < 0) {
        }
        cleanup_fail(err);
    }
    while (off < content.size()) {
        ssize_t n = ::write(fd, content.data() + off, content.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            cleanup_fail(errno);
        }
        off += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        fail(errno_text(err));
    }
    int rename_fault = injected("rename");
    if (rename_fault || ::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = rename_fault ? rename_fault : errno;
        ::unlink(tmp.c_str());
        fail(errno_text(err));
    }
}

std::vector<fs::path> list_directory(const fs::path& dir) {
    // readdir order is the file system's own listing order, which callers keep.
    DIR* d = ::opendir(dir.c_str());
    if (!d) throw Error(errno_text(errno));
    std::vector<fs::path> out;
    while (struct dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        out.emplace_back(n);
    }
    ::closedir(d);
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
