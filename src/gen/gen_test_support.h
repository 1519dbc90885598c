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

#include "base/logging.h"
#include "base/text.h"
#include "gen/vulkan_registry.h"

namespace caplume::gen::testing {

// Captures log lines at WARNING and above while alive.
class LogCapture {
  public:
    explicit LogCapture(base::Level level = base::Level::Warning)
        : previous_(base::level()), previous_sink_(base::log_sink()) {
        base::set_level(level);
        base::set_log_sink(&out_);
    }
    // Captures nest (a shared fixture may be built inside a test's capture):
    // restore what was there before.
    ~LogCapture() {
        base::set_log_sink(previous_sink_);
        base::set_level(previous_);
    }
    std::string text() const { return out_.str(); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (auto& l : base::split(out_.str(), '\n'))
            if (!l.empty()) out.push_back(l);
        return out;
    }
    // Whole log records (a record may span lines), as "<LEVEL>: <message>".
    bool has(const std::string& record) const { return out_.str().find(record + "\n") != std::string::npos; }
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (auto& l : lines())
            if (base::starts_with(l, prefix)) ++n;
        return n;
    }
    void clear() { out_.str(""); }

  private:
    std::ostringstream out_;
    base::Level previous_;
    std::ostream* previous_sink_;
};

class ScratchDir {
  public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "caplume-gen-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string write(const std::string& name, const std::string& content) const {
        std::string p = path_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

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
        LogCapture quiet;
        return std::make_unique<VulkanRegistry>(CAPLUME_REAL_REGISTRY);
    }();
    return *reg;
}

}  // namespace caplume::gen::testing
