// libFuzzer target: the generators' registry built from any text. The input
// is the vk.xml text, optionally followed by a NUL byte and the video.xml
// text. Text that is not a registry document fails with base::Error; any
// registry document is built (problems are logged and reading goes on).
// Nothing may crash, hang or throw anything else.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "base/logging.h"
#include "gen/vulkan_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace caplume;
    static bool quiet = (base::set_level(base::Level::Off), true);
    (void)quiet;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t nul = input.find('\0');
    try {
        std::unique_ptr<pugi::xml_document> vk = registry::parse_registry_text(input.substr(0, nul));
        std::unique_ptr<pugi::xml_document> video;
        if (nul != std::string_view::npos) video = registry::parse_registry_text(input.substr(nul + 1));
        gen::VulkanRegistry reg(*vk, video.get());
        // The queries the generators run over everything they read.
        for (const auto& e : reg.extensions) {
            (void)reg.getExtensionPromotedToVersion(e.key);
            (void)reg.getExtensionPromotedToExtensionList(e.key);
        }
        for (const auto& s : reg.structs) {
            (void)reg.getNonAliasTypeName(s.key, reg.structs);
            for (const auto& m : *s.value.members) (void)reg.evalArraySize(m.value.arraySize);
        }
    } catch (const base::Error&) {
    }
    return 0;
}
