/*
 * Keeps the process-wide list of accepted base URLs and decides which URLs go into it.
 * choose_schema_base_url validates and normalises the settings into one string but does not apply
 * it; set_schema_base_url parses such a string and replaces the list. The getters and
 * foreign_schema_base_url then read that list. It is never empty and each entry ends in '/', which
 * the lookups rely on.
 */
#include "base/schema_base_url.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"

namespace caplume::base {

namespace {
// Longer texts are no base URL a person would type.
constexpr size_t kMaxLength = 2048;

// Built on first use. Assigning a new list invalidates references to its elements, so a result of
// schema_base_url() should not be kept across a set call.
std::vector<std::string>& current() {
    static std::vector<std::string> urls{kDefaultSchemaBaseUrl};
    return urls;
}

// Needs a non-empty url, since back() on an empty string is undefined; words() yields no empty
// items.
std::string with_final_slash(std::string_view url) {
    std::string out(url);
    if (out.back() != '/') out += '/';
    return out;
}

// The words of a list separated by blanks (spaces and tabs).
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        // After trailing blanks at equals end, and no empty word is added.
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// The list normalised: each with its final '/', each once, in order.
std::vector<std::string> normalised(std::string_view urls) {
    std::vector<std::string> out;
    for (std::string_view url : words(urls)) {
        std::string u = with_final_slash(url);
        if (std::find(out.begin(), out.end(), u) == out.end()) out.push_back(std::move(u));
    }
    return out;
}
}  // namespace

const std::string& schema_base_url() { return current().front(); }
const std::vector<std::string>& schema_base_urls() { return current(); }

void set_schema_base_url(std::string_view urls) {
    std::vector<std::string> list = normalised(urls);
    // Keeps front() valid for an empty or all-blank argument.
    if (list.empty()) list.emplace_back(kDefaultSchemaBaseUrl);
    current() = std::move(list);
}

bool is_schema_base_url(std::string_view url) {
    if (url.empty() || url.size() > kMaxLength) return false;
    // Read as unsigned so that bytes from 0x80 up are not negative and taken for control
    // characters.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) return false;
    return true;
}

bool is_schema_base_url_list(std::string_view urls) {
    const auto list = words(urls);
    if (list.empty()) return false;
    for (unsigned char c : urls)
        if ((c < ' ' && c != '\t') || c == 0x7f) return false;
    for (std::string_view url : list)
        if (!is_schema_base_url(url)) return false;
    return true;
}

std::string choose_schema_base_url(const std::optional<std::string>& option, const char* environment_value) {
    auto joined = [](std::string_view urls) {
        std::string out;
        for (const std::string& u : normalised(urls)) out += (out.empty() ? "" : " ") + u;
        return out;
    };
    // An option of blanks alone falls through to the environment, but an invalid one throws even
    // if the environment value is usable.
    if (option && !words(*option).empty()) {
        if (!is_schema_base_url_list(*option))
            throw Error(
                "The schema base URL given with --schema-base-url is not a URL (one word without "
                "blanks or control characters)");
        return joined(*option);
    }
    if (environment_value && !words(environment_value).empty()) {
        if (!is_schema_base_url_list(environment_value))
            throw Error(std::string("The ") + kSchemaBaseUrlVariable +
                        " environment variable is not a list of URLs (words without control characters, "
                        "separated by blanks)");
        return joined(environment_value);
    }
    return kDefaultSchemaBaseUrl;
}

std::optional<std::string> foreign_schema_base_url(std::string_view schema) {
    constexpr std::string_view kPath = "vulkan/profiles-0.";
    // The last occurrence counts, so a base that itself contains this path stays whole.
    size_t at = schema.rfind(kPath);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = schema.substr(at + kPath.size());
    if (!ends_with(rest, ".json#") && !ends_with(rest, ".json")) return std::nullopt;
    // One file name after the base: "0.8.2-363.json#", not "0.8/other/x.json".
    if (rest.find('/') != std::string_view::npos) return std::nullopt;
    std::string_view base = schema.substr(0, at);
    // Only URL-like text is worth a message (a line break would forge log
    // lines).
    if (!is_schema_base_url(base)) return std::nullopt;
    // An exact comparison, including the final '/' and letter case.
    for (const std::string& accepted : schema_base_urls())
        if (base == accepted) return std::nullopt;
    return std::string(base);
}

}  // namespace caplume::base
