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

// The model of the real registry, built once for every test that needs it.
inline const model::VulkanObject& real_model() {
    static const std::shared_ptr<const model::VulkanObject> vk =
        model::initVulkanObject("vulkan", CAPLUME_REAL_REGISTRY);
    return *vk;
}

inline base::Json json(const std::string& text) { return profiles::parse_json_text(text); }

// Compact text of a value, so failures show the whole of it.
inline std::string text(const base::Json& j) { return base::write_json_compact(j); }

using base::LogCapture;

}  // namespace caplume::transform::testing
