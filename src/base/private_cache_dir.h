#pragma once
// A private cache directory of the user's: `<root>/caplume/<name>` below the
// user's cache root (`$XDG_CACHE_HOME`, else `~/.cache`), that only its
// owner can write. The two directories of ours are opened without following
// symbolic links and refused when someone else owns them; files are reached
// relative to the open directory and written as a temporary file renamed
// over the name, so a reader never sees half a file.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caplume::base {

// The user's cache root: `$XDG_CACHE_HOME` when it is an absolute path,
// else `$HOME/.cache` (HOME absolute), else `.cache` in the home directory
// of the user's account. Nothing when no home can be found.
std::optional<std::filesystem::path> user_cache_root();

class PrivateCacheDir {
  public:
    // Opens `<root>/caplume/<name>`; with `create`, missing directories are
    // created with mode 0700. The two directories of ours must be real
    // directories (not symbolic links) owned by the effective user; group
    // and other permissions on them are removed. Nothing when the directory
    // is missing (and not created); throws base::Error with the reason when
    // it is refused or cannot be created.
    static std::optional<PrivateCacheDir> open(const std::filesystem::path& path, bool create);

    PrivateCacheDir(PrivateCacheDir&& other) noexcept;
    PrivateCacheDir& operator=(PrivateCacheDir&& other) noexcept;
    ~PrivateCacheDir();

    const std::filesystem::path& path() const { return path_; }
    // Names of the regular files in it, sorted by name.
    std::vector<std::string> file_names() const;
    // The content of a regular file (not a link, FIFO or device) of at most
    // `max_bytes`, or nothing.
    std::optional<std::string> read(const std::string& name, std::size_t max_bytes) const;
    // Writes a temporary file beside it, then renames it over `name`.
    // Throws base::Error with the reason.
    void write(const std::string& name, std::string_view content) const;
    // Removes a file of it; false when it could not.
    bool remove(const std::string& name) const;

  private:
    PrivateCacheDir(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace caplume::base
