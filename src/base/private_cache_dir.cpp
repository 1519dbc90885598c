/*
 * Finds the user's cache root and gives access to one private directory two levels below it.
 * Opening walks down one directory at a time, each opened relative to its parent's descriptor and
 * checked for type, owner and permissions. The object then owns the last descriptor, and listing,
 * reading, writing and removing go through it instead of resolving the full path again. Opening
 * and writing report failures by throwing, while listing, reading and removing answer with an
 * empty or false result.
 */
#include "base/private_cache_dir.h"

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
#include <utility>

#include "base/error.h"

namespace caplume::base {

namespace {

std::string errno_text(int error) { return std::strerror(error); }

// Opens (creating with 0700 when asked) the directory `name` below the open
// directory `parent`, refusing links and directories of other owners.
int open_private_dir(int parent, const std::string& name, const std::filesystem::path& shown, bool create) {
    // EEXIST is accepted because a directory that was already there goes through the same checks
    // below as a new one.
    if (create && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error("cannot create '" + shown.string() + "': " + errno_text(errno));
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because the fstatat below may overwrite errno. That call serves to give a
        // link its own message.
        int error = errno;
        if (error == ENOENT && !create) return -1;
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            throw Error("'" + shown.string() + "' is a symbolic link");
        throw Error("cannot open '" + shown.string() + "': " + errno_text(error));
    }
    struct stat st {};
    // Type, owner and mode are taken from the open descriptor, so they describe the directory that
    // will be used even if its name is changed meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw Error("'" + shown.string() + "' is not a directory");
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        throw Error("'" + shown.string() + "' is owned by user " + std::to_string(st.st_uid) +
                    ", not by the user running caplume");
    }
    // Ours: nobody else may add or replace files in it.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        int error = errno;
        ::close(fd);
        throw Error("cannot restrict the permissions of '" + shown.string() + "': " + errno_text(error));
    }
    // The caller owns the descriptor and has to close it.
    return fd;
}

// The engine is seeded once per process. A name that is already taken is handled by write(), which
// creates the file exclusively and tries another suffix.
std::string random_suffix() {
    static std::mt19937_64 engine(std::random_device{}() ^ static_cast<unsigned long>(::getpid()));
    static const char* const kChars = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    for (int i = 0; i < 12; ++i) out += kChars[engine() % 36];
    return out;
}

}  // namespace

std::optional<std::filesystem::path> user_cache_root() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // An unset, empty or relative value fails this test and falls through to the next source.
    if (xdg && *xdg == '/') return std::filesystem::path(xdg);
    if (home && *home == '/') return std::filesystem::path(home) / ".cache";
    // Looks up the effective user, the same one open_private_dir requires as owner.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && *pw->pw_dir == '/')
        return std::filesystem::path(pw->pw_dir) / ".cache";
    return std::nullopt;
}

// The path must end in the two private levels: "/home/u/.cache/caplume/x" gives
// "/home/u/.cache/caplume" as `ours` and "/home/u/.cache" as `root`.
std::optional<PrivateCacheDir> PrivateCacheDir::open(const std::filesystem::path& path, bool create) {
    std::filesystem::path ours = path.parent_path();  // <root>/caplume
    std::filesystem::path root = ours.parent_path();
    // The root is the user's own cache directory: wherever it is, a link
    // to it is the user's choice.
    if (create) {
        std::error_code ec;
        // Mode 0700 is set just on a root created here; an existing one keeps its permissions.
        if (!std::filesystem::exists(root, ec)) {
            // Created as XDG asks: readable by its owner only.
            std::filesystem::create_directories(root, ec);
            if (ec) throw Error("cannot create '" + root.string() + "': " + ec.message());
            ::chmod(root.c_str(), 0700);
        }
    }
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT && !create) return std::nullopt;
        throw Error("cannot open '" + root.string() + "': " + errno_text(error));
    }
    // Each directory of ours is opened relative to the one above it.
    for (const std::filesystem::path& dir : {ours, path}) {
        // `fd` is the parent of `dir`. It is closed whether or not the child opens, so one
        // descriptor is held after each round.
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
    // Ownership of the descriptor passes to the object, whose destructor closes it.
    return PrivateCacheDir(fd, path);
}

// The source is left with -1, so its destructor does not close the descriptor taken over here.
PrivateCacheDir::PrivateCacheDir(PrivateCacheDir&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

PrivateCacheDir& PrivateCacheDir::operator=(PrivateCacheDir&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

PrivateCacheDir::~PrivateCacheDir() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> PrivateCacheDir::file_names() const {
    std::vector<std::string> names;
    // closedir also closes the descriptor given to fdopendir, so a duplicate is used to keep fd_
    // open. Both share one read position, hence the rewind: a second listing would otherwise start
    // where the last one ended.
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
    // Sorted like every directory the tool reads: the same cache gives the
    // same result on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> PrivateCacheDir::read(const std::string& name, std::size_t max_bytes) const {
    // O_NONBLOCK: a FIFO planted under a schema's name must not block.
    int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Tested before the buffer is allocated, so `max_bytes` also bounds the memory used. A file of
    // exactly that size is accepted.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > max_bytes) {
        ::close(fd);
        return std::nullopt;
    }
    // Straight into a string of the announced size; a file that changes
    // meanwhile is read as far as that size and one byte more, and refused
    // when it differs.
    std::string content(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // With an announced size of 10 the buffer holds 11 bytes: a file that grew yields 11, one cut
    // to 7 yields 7, and both are refused.
    if (got != static_cast<std::size_t>(st.st_size)) return std::nullopt;
    content.resize(got);
    return content;
}

// The content goes to a new file in the same directory, and the rename comes last, so a failure
// before it leaves the old content under `name`.
void PrivateCacheDir::write(const std::string& name, std::string_view content) const {
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = ".tmp-" + random_suffix();
        fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // A name collision is worth another suffix; other errors end the loop with errno still set
        // for the message.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0)
        throw Error("cannot create a temporary file in '" + path_.string() + "': " + errno_text(errno));
    size_t done = 0;
    while (done < content.size()) {
        // A write may take part of the data: if 60 of 100 bytes go out, the next round starts at
        // offset 60 with 40 left. Empty content skips the loop and gives an empty file.
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int error = errno;
            ::close(fd);
            ::unlinkat(fd_, temp.c_str(), 0);
            throw Error("cannot write '" + (path_ / name).string() + "': " + errno_text(error));
        }
        done += static_cast<size_t>(n);
    }
    // Synced before the rename, so that the name does not come to refer to data that has not
    // reached storage.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int error = errno;
        ::unlinkat(fd_, temp.c_str(), 0);
        throw Error("cannot write '" + (path_ / name).string() + "': " + errno_text(error));
    }
    if (::renameat(fd_, temp.c_str(), fd_, name.c_str()) != 0) {
        // Saved before the temporary file is unlinked, which may change errno.
        int error = errno;
        ::unlinkat(fd_, temp.c_str(), 0);
        throw Error("cannot write '" + (path_ / name).string() + "': " + errno_text(error));
    }
}

// With flags 0 unlinkat does not remove directories. A name that does not exist gives false as
// well.
bool PrivateCacheDir::remove(const std::string& name) const { return ::unlinkat(fd_, name.c_str(), 0) == 0; }

}  // namespace caplume::base
