#pragma once
// File access shared by every command. Outputs are written atomically: a
// temporary file in the target's directory, renamed over the target once
// fully written, so a failed run never leaves a partial file.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace caplume::base {

// What a path names, following symbolic links. Input files must be
// Regular: anything else (a FIFO, a device, a socket) is Other.
enum class PathKind { Missing, Regular, Directory, Other };
PathKind path_kind(const std::filesystem::path& path);

// Reads a whole regular file; throws Error("<reason>") naming the failure
// (missing, a directory, not a regular file, unreadable). Never blocks on a
// FIFO or a device. The file counts as an input of the running command
// (base/input_files.h): no output of the command may replace it.
std::string read_file(const std::filesystem::path& path);
// The same for a file that is no input (the previous content of an output).
std::string read_file_untracked(const std::filesystem::path& path);

// Writes `content` INTO `path`, the one way every output is written:
// - a regular file, or a path that does not exist yet, is replaced
//   atomically (a temporary file in the same directory, renamed over it),
//   creating parent directories as needed; an existing file keeps its mode
//   (and, where allowed, its owner);
// - a symbolic link is followed: the file it names is replaced the same way,
//   in that file's directory, and the link stays;
// - anything else that exists (a device, a FIFO, /dev/stdout) is written
//   directly, as a stream, without a temporary file;
// - a directory is refused.
// Throws Error("Failed to write '<path>': <reason>").
void write_file_atomic(const std::filesystem::path& path, std::string_view content);

// Fault injection for tests of output atomicity: when set, write_file_atomic
// asks it at each step ("create", "write", "rename") and fails that step with
// the errno it returns when non-zero. nullptr removes it.
void set_write_fault_for_testing(int (*fault)(const char* step));

// Creates a directory and its parents; throws Error on failure.
void create_directories(const std::filesystem::path& path);

// Entries of a directory (not recursive), sorted by name (byte order);
// throws Error when the directory cannot be read.
std::vector<std::filesystem::path> list_directory(const std::filesystem::path& dir);

// The directory of the running executable (from /proc/self/exe).
std::filesystem::path executable_dir();

// Joins a directory path and an entry name the way the user wrote the
// directory ("dir" + "a.json" -> "dir/a.json", "dir/" + "a.json" -> "dir/a.json").
std::string join_path(std::string_view dir, std::string_view name);

// The last component of a path ("a/b/c.json" -> "c.json").
std::string file_name(std::string_view path);

}  // namespace caplume::base
