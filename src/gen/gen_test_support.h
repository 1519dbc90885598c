/*
 * Gives tests a private directory to fill and one parsed registry to share. A test writes its
 * inputs through ScratchDir and passes the returned path on; the object must outlive every read of
 * those files, since its destructor deletes them. The registry is built on the first call and
 * handed out as const.
 */
#pragma once
// Helpers shared by the generator tests: captured log lines, temporary
// registry copies and the registries the tests read.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/log_capture.h"
#include "base/logging.h"
#include "base/text.h"
#include "gen/vulkan_registry.h"

namespace caplume::gen::testing {

using base::LogCapture;

class ScratchDir {
  public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "caplume-gen-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated copy of
        // the template.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~ScratchDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same directory while the other object still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string write(const std::string& name, const std::string& content) const {
        std::string p = path_ + "/" + name;
        // For a name such as "a/b.json" this creates "a" first; ofstream makes no directories.
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A file that cannot be opened gives an empty string, not an error.
inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string mini_registry_path() { return std::string(CAPLUME_TESTDATA_DIR) + "/gen/mini/vk.xml"; }
inline std::string mini_video_path() { return std::string(CAPLUME_TESTDATA_DIR) + "/gen/mini/video.xml"; }

// The real registry, read once per test program (it takes a while).
inline const VulkanRegistry& real_registry() {
    static std::unique_ptr<VulkanRegistry> reg = [] {
        // Scoped to the lambda, so the capture ends once the registry is loaded.
        LogCapture quiet;
        return std::make_unique<VulkanRegistry>(CAPLUME_REAL_REGISTRY);
    }();
    return *reg;
}

}  // namespace caplume::gen::testing
