#pragma once
// Shared by the transform tests: the small registry's model, built once,
// JSON written inline, and a capture of log lines.
#include <sstream>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/text.h"
#include "model/object_builder.h"
#include "profiles/profile_files.h"

namespace caplume::transform::testing {

inline const std::string kSmallRegistry = std::string(CAPLUME_TESTDATA_DIR) + "/transform/vk.xml";

inline const model::VulkanObject& small_model() {
    static const std::unique_ptr<model::VulkanObject> vk = model::buildVulkanObject("vulkan", kSmallRegistry, false);
    return *vk;
}

inline base::Json json(const std::string& text) { return profiles::parse_json_text(text); }

// Captures log lines at `level` and above while alive; restores what was
// there before, so captures nest.
class LogCapture {
public:
    explicit LogCapture(base::Level level = base::Level::Warning)
        : previous_(base::level()), previous_sink_(base::log_sink()) {
        base::set_level(level);
        base::set_log_sink(&out_);
    }
    ~LogCapture() {
        base::set_log_sink(previous_sink_);
        base::set_level(previous_);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (auto& l : base::split(out_.str(), '\n'))
            if (!l.empty()) out.push_back(l);
        return out;
    }

private:
    base::Level previous_;
    std::ostream* previous_sink_;
    std::ostringstream out_;
};

}  // namespace caplume::transform::testing
