#include "base/schema_base_url.h"

#include "base/error.h"
#include "base/text.h"

namespace caplume::base {

namespace {
// Longer texts are no base URL a person would type.
constexpr size_t kMaxLength = 2048;

std::string& current() {
    static std::string url = kDefaultSchemaBaseUrl;
    return url;
}

std::string with_final_slash(std::string_view url) {
    std::string out(url);
    if (out.back() != '/') out += '/';
    return out;
}
}  // namespace

const std::string& schema_base_url() { return current(); }

void set_schema_base_url(std::string_view url) {
    current() = url.empty() ? std::string(kDefaultSchemaBaseUrl) : with_final_slash(url);
}

bool is_schema_base_url(std::string_view url) {
    if (url.empty() || url.size() > kMaxLength) return false;
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) return false;
    return true;
}

std::string choose_schema_base_url(const std::optional<std::string>& option, const char* environment_value) {
    if (option && !option->empty()) {
        if (!is_schema_base_url(*option))
            throw Error(
                "The schema base URL given with --schema-base-url is not a URL (one word without "
                "blanks or control characters)");
        return with_final_slash(*option);
    }
    if (environment_value && *environment_value) {
        if (!is_schema_base_url(environment_value))
            throw Error(std::string("The ") + kSchemaBaseUrlVariable +
                        " environment variable is not a URL (one word without blanks or control characters)");
        return with_final_slash(environment_value);
    }
    return kDefaultSchemaBaseUrl;
}

std::optional<std::string> foreign_schema_base_url(std::string_view schema) {
    constexpr std::string_view kPath = "vulkan/profiles-0.";
    size_t at = schema.rfind(kPath);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = schema.substr(at + kPath.size());
    if (!ends_with(rest, ".json#") && !ends_with(rest, ".json")) return std::nullopt;
    // One file name after the base: "0.8.2-363.json#", not "0.8/other/x.json".
    if (rest.find('/') != std::string_view::npos) return std::nullopt;
    std::string_view base = schema.substr(0, at);
    // Only URL-like text is worth a message (a line break would forge log
    // lines).
    if (base == schema_base_url() || !is_schema_base_url(base)) return std::nullopt;
    return std::string(base);
}

}  // namespace caplume::base
