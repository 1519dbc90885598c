#pragma once
// The outputs of one command, held in memory and written only once the
// whole command has succeeded: a command that fails half-way leaves every
// target as it was. Each file is written atomically by write_file_atomic.
#include <filesystem>
#include <string>
#include <vector>

namespace caplume::base {

class OutputSet {
  public:
    // Stages `text` for `path`. Adding a path again replaces its text and
    // keeps its first position.
    void add(const std::filesystem::path& path, std::string text);
    // A directory that must exist once committed, even if no file lands in it.
    void add_directory(const std::filesystem::path& path);

    bool empty() const { return files_.empty() && directories_.empty(); }
    size_t size() const { return files_.size(); }
    // The staged text of `path`, or null.
    const std::string* find(const std::filesystem::path& path) const;
    // Staged file paths, in order.
    std::vector<std::filesystem::path> paths() const;

    // Checks first that every target can be written (none is a directory,
    // none lies under a file), so the common failures leave every target
    // untouched; then creates the directories and writes the files in order.
    // When a write still fails, the files this commit already replaced get
    // their previous content back (and new ones are removed) before the
    // error is thrown: base::Error ("Failed to write '<path>': <reason>", or
    // "Failed to create directory ..."). The set is empty afterwards, even
    // on failure.
    void commit();

  private:
    struct File {
        std::filesystem::path path;
        std::string key;  // the normalised path: "out/./a.json" and "out/a.json" are one target
        std::string text;
    };
    std::vector<File> files_;
    std::vector<std::filesystem::path> directories_;
};

}  // namespace caplume::base
