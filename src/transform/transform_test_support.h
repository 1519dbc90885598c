#pragma once
// Shared by the transform tests: the small registry's model, built once,
// JSON written inline, and a capture of log lines.
#include <sstream>
#include <string>
#include <vector>

#include "base/log_capture.h"
#include "base/logging.h"
#include "base/text.h"
#include "model/object_builder.h"
#include "profiles/profile_files.h"

namespace caplume::transform::testing {

inline const std::string kSmallRegistry = std::string(CAPLUME_TESTDATA_DIR) + "/transform/vk.xml";

inline const model::VulkanObject& small_model() {
    static const std::unique_ptr<model::VulkanObject> vk =
        model::buildVulkanObject("vulkan", kSmallRegistry, false);
    return *vk;
}

inline base::Json json(const std::string& text) { return profiles::parse_json_text(text); }

using base::LogCapture;

}  // namespace caplume::transform::testing
