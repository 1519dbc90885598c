/*
 * Tests whether a name is an API version name and picks the naming conventions for an API. The
 * test is a left-to-right scan in a free function, to which the virtual method forwards, so both
 * give the same answer. The default conventions come from the same factory as explicitly named
 * ones.
 */
#include "registry/conventions.h"

#include <cstdlib>

namespace caplume::registry {

bool isApiVersionName(std::string_view name) {
    auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    while (i < name.size() && is_letter(name[i])) ++i;
    if (i == 0) return false;
    std::string_view rest = name.substr(i);
    for (std::string_view infix : {"_BASE", "_COMPUTE", "_GRAPHICS"}) {
        // The optional infix is taken only when the version part follows it.
        if (rest.substr(0, infix.size()) == infix && rest.substr(infix.size(), 9) == "_VERSION_") {
            rest.remove_prefix(infix.size());
            break;
        }
    }
    if (rest.substr(0, 9) != "_VERSION_") return false;
    rest.remove_prefix(9);
    size_t d = 0;
    while (d < rest.size() && is_digit(rest[d])) ++d;
    // For "VK_VERSION_12_34_extra", rest is now "12_34_extra" and d is 2. One digit after the
    // underscore is enough, so the tail is ignored.
    if (d == 0 || d >= rest.size() || rest[d] != '_') return false;
    return d + 1 < rest.size() && is_digit(rest[d + 1]);
}

bool VulkanConventions::is_api_version_name(std::string_view name) const { return isApiVersionName(name); }

std::unique_ptr<ConventionsBase> makeConventions(std::string_view api_name) {
    if (api_name == "vulkan") return std::make_unique<VulkanConventions>();
    if (api_name == "vulkansc") return std::make_unique<VulkanSCConventions>();
    if (api_name == "vulkanbase") return std::make_unique<VulkanBaseConventions>();
    return nullptr;
}

const ConventionsBase& defaultConventions() {
    static const std::unique_ptr<ConventionsBase> chosen = [] {
        const char* env = std::getenv("VULKAN_API");
        std::string_view api = env ? env : "";
        // Any other value, or none, becomes "vulkan", so the factory cannot return null and the
        // dereference below holds.
        if (api == "vulkansc" || api == "vulkanbase") return makeConventions(api);
        return makeConventions("vulkan");
    }();
    return *chosen;
}

}  // namespace caplume::registry
