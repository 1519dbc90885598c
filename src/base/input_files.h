#pragma once
// The files one command has read, so that none of its outputs replaces one
// of them: a typo such as `-o profiles.json` for `-o profiles.md` must not
// destroy the source. Files are compared by device and inode, so a link or
// another spelling of the same path is caught.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace caplume::base {

struct InputTrackingState;

// Tracks the files read (by read_file) while it lives; a nested scope (a
// pipeline step run by the graph command) starts afresh and gives the outer
// scope's files back when it ends. Outside any scope nothing is tracked.
class InputTracking {
  public:
    InputTracking();
    ~InputTracking();
    InputTracking(const InputTracking&) = delete;
    InputTracking& operator=(const InputTracking&) = delete;

  private:
    InputTrackingState* saved_;
};

// Records that the current command read `path` (identified by `dev`/`ino`).
void note_input_read(const std::filesystem::path& path, dev_t dev, ino_t ino);
// The same for a file read by other means (the registry's XML parser).
void note_input_path(const std::filesystem::path& path);

// For the commands whose job may be to rewrite profile files in place: when
// `output` names the same file or folder as `input`, the outputs of this
// command may replace its inputs. Anything else changes nothing.
void permit_rewrite_when_same(const std::string& input, const std::string& output);

// The input file (as it was spelled when read) that `target` names, or
// nothing: a target that does not exist, is not an input, or may be
// rewritten.
std::optional<std::string> input_named_by(const std::filesystem::path& target);

}  // namespace caplume::base
