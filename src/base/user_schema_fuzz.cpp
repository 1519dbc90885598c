// libFuzzer target: schemas given with `validate -s` come from users. Any
// document is compiled; a schema that compiles then validates a small
// profile document (and the schema document itself). Each step gives a
// verdict or fails with an Error (an unusable schema: references that lead
// back to themselves, ...). Never crashes or hangs.
#include <cstddef>
#include <cstdint>

#include "base/fuzz_input.h"
#include "base/json_schema.h"

namespace {

const caplume::base::Json& small_profile() {
    static const caplume::base::Json doc = caplume::base::parse_json(R"({
        "$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
        "capabilities": {
            "baseline": {
                "extensions": {"VK_KHR_maintenance4": 2},
                "features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true}},
                "properties": {"VkPhysicalDeviceProperties": {"limits": {
                    "maxImageDimension2D": 4096, "pointSizeRange": [1.0, 64.5],
                    "maxComputeWorkGroupSize": [1024, 1024, 64], "bufferImageGranularity": 1e19,
                    "maxMemoryAllocationCount": 1180591620717411303424}}},
                "queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["A", "B", "A"]}}]
            }
        },
        "profiles": {"VP_TEST_a": {"version": 1, "api-version": "1.3.250", "label": "l", "description": "d",
            "capabilities": ["baseline", ["baseline", "x"]], "profiles": [], "fallback": ["VP_TEST_a"]}}
    })");
    return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = caplume::base::parse_fuzz_json(data, size);
    if (!parsed) return 0;
    try {
        auto schema = caplume::base::JsonSchema::compile(*parsed);
        (void)schema.validate(small_profile());
        (void)schema.validate(*parsed);
    } catch (const caplume::base::Error&) {
    }
    return 0;
}
