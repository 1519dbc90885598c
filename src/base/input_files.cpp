/*
 * Files read are recorded by device and inode in the state that one global pointer names, and
 * output targets are looked up there. Opening a scope saves that pointer and installs an empty
 * state; closing it deletes the state and restores the saved one, so scopes must end in reverse
 * order. Without a scope, recording does nothing and lookups find nothing.
 */
#include "base/input_files.h"

#include <sys/stat.h>

#include <map>
#include <utility>

namespace caplume::base {

struct InputTrackingState {
    std::map<std::pair<dev_t, ino_t>, std::string> files;
    bool rewrite_permitted = false;
};

namespace {
InputTrackingState* g_current = nullptr;
}  // namespace

InputTracking::InputTracking() : saved_(g_current) { g_current = new InputTrackingState; }

InputTracking::~InputTracking() {
    delete g_current;
    g_current = saved_;
}

void note_input_read(const std::filesystem::path& path, dev_t dev, ino_t ino) {
    // emplace keeps the first entry, so a file read under two spellings is reported by the first.
    if (g_current) g_current->files.emplace(std::make_pair(dev, ino), path.string());
}

namespace {
std::optional<std::pair<dev_t, ino_t>> identity(const std::filesystem::path& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}
}  // namespace

void note_input_path(const std::filesystem::path& path) {
    if (auto id = identity(path); id && g_current) g_current->files.emplace(*id, path.string());
}

void permit_rewrite_when_same(const std::string& input, const std::string& output) {
    if (!g_current) return;
    auto in = identity(input);
    // Testing `in` first matters: two missing paths both give nullopt and would compare equal.
    if (in && in == identity(output)) g_current->rewrite_permitted = true;
}

std::optional<std::string> input_named_by(const std::filesystem::path& target) {
    if (!g_current || g_current->rewrite_permitted) return std::nullopt;
    auto id = identity(target);
    if (!id) return std::nullopt;
    auto it = g_current->files.find(*id);
    if (it == g_current->files.end()) return std::nullopt;
    return it->second;
}

}  // namespace caplume::base
