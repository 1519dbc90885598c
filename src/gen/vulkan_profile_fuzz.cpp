// libFuzzer target: the generators' profile model built from any JSON text,
// against the generators' registry of the real vk.xml (built once). The text
// is registered as two documents, so required profiles and repeated
// definitions across files are reached too. Problems are logged and
// modelling goes on; nothing may crash, hang or throw anything but
// base::Error.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/error.h"
#include "base/fuzz_input.h"
#include "base/logging.h"
#include "gen/vulkan_profile.h"
#include "gen/vulkan_registry.h"

namespace {

const caplume::gen::VulkanRegistry& generator_registry() {
    static std::unique_ptr<caplume::gen::VulkanRegistry> reg = [] {
        caplume::base::set_level(caplume::base::Level::Off);
        return std::make_unique<caplume::gen::VulkanRegistry>(CAPLUME_FUZZ_REGISTRY);
    }();
    return *reg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace caplume;
    const gen::VulkanRegistry& reg = generator_registry();
    std::optional<base::Json> doc = base::parse_fuzz_json(data, size);
    if (!doc) return 0;
    try {
        gen::VulkanProfilesFiles files(reg, std::vector<base::Json>{*doc, *doc});
        for (const auto& p : files.profiles) {
            (void)files.json_profiles_database.collectRequiredProfiles(p.key);
        }
    } catch (const base::Error&) {
    }
    return 0;
}
