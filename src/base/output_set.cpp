#include "base/output_set.h"

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "base/file_io.h"
#include "base/input_files.h"

namespace caplume::base {
namespace fs = std::filesystem;

namespace {

std::string key_of(const fs::path& path) { return path.lexically_normal().string(); }

// The closest existing ancestor of `dir` ("" when none is found) must be a
// directory for `dir` to be created.
bool lies_under_a_file(fs::path dir) {
    std::error_code ec;
    while (!dir.empty()) {
        auto st = fs::status(dir, ec);
        if (fs::exists(st)) return !fs::is_directory(st);
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return false;
}

void check_writable(const fs::path& path) {
    auto fail = [&](int err) {
        throw Error("Failed to write '" + path.string() + "': " + std::strerror(err));
    };
    std::error_code ec;
    if (fs::is_directory(path, ec)) fail(EISDIR);
    if (auto input = input_named_by(path))
        throw Error("Output path '" + path.string() + "' names the input file '" + *input +
                    "'; choose another output path (nothing was written)");
    if (lies_under_a_file(path.parent_path())) fail(ENOTDIR);
}

void check_creatable(const fs::path& dir) {
    if (lies_under_a_file(dir))
        throw Error("Failed to create directory '" + dir.string() + "': " + std::strerror(ENOTDIR));
}

// What a target was before the commit wrote it.
struct Previous {
    fs::path path;
    enum { Absent, Content, Unknown } kind = Unknown;
    std::string content;
};

Previous previous_state(const fs::path& path) {
    Previous p;
    p.path = path;
    std::error_code ec;
    auto own = fs::symlink_status(path, ec);
    if (!fs::exists(own)) {
        p.kind = Previous::Absent;
    } else if (fs::is_regular_file(path, ec)) {  // a regular file, or a link to one
        try {
            p.content = read_file_untracked(path);
            p.kind = Previous::Content;
        } catch (const Error&) {
        }
    }
    // Devices, FIFOs and files that could not be read cannot be put back.
    return p;
}

void roll_back(const std::vector<Previous>& written) {
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
        std::error_code ec;
        try {
            if (it->kind == Previous::Content) write_file_atomic(it->path, it->content);
            if (it->kind == Previous::Absent) fs::remove(it->path, ec);
        } catch (const Error&) {
            // Best effort: the commit's own error is the one reported.
        }
    }
}

}  // namespace

void OutputSet::add(const fs::path& path, std::string text) {
    std::string key = key_of(path);
    for (auto& f : files_)
        if (f.key == key) {
            f.text = std::move(text);
            return;
        }
    files_.push_back({path, std::move(key), std::move(text)});
}

void OutputSet::add_directory(const fs::path& path) { directories_.push_back(path); }

const std::string* OutputSet::find(const fs::path& path) const {
    std::string key = key_of(path);
    for (const auto& f : files_)
        if (f.key == key) return &f.text;
    return nullptr;
}

std::vector<fs::path> OutputSet::paths() const {
    std::vector<fs::path> out;
    for (const auto& f : files_) out.push_back(f.path);
    return out;
}

void OutputSet::commit() {
    std::vector<File> files = std::move(files_);
    std::vector<fs::path> directories = std::move(directories_);
    files_.clear();
    directories_.clear();
    for (const auto& d : directories) check_creatable(d);
    for (const auto& f : files) check_writable(f.path);
    for (const auto& d : directories) base::create_directories(d);
    // A write that still fails (a disk that fills up) puts back what the
    // earlier writes of this commit replaced, as far as it can.
    std::vector<Previous> written;
    for (const auto& f : files) {
        Previous previous = previous_state(f.path);
        try {
            base::write_file_atomic(f.path, f.text);
        } catch (...) {
            roll_back(written);
            throw;
        }
        written.push_back(std::move(previous));
    }
}

}  // namespace caplume::base
