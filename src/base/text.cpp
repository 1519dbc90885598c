/*
 * Trims, splits, joins, compares and rewrites strings byte by byte, without shared state. trim
 * returns a view into its argument, which must outlive the result; the other text-producing
 * functions return new strings. split_name_list builds on split and trim.
 */
#include "base/text.h"

#include <cctype>
#include <cstdio>

namespace caplume::base {

std::string_view trim(std::string_view s) {
    auto is_blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// n separators give n + 1 items, empty ones included: "a,,b" gives "a", "", "b", and "" gives one
// empty item.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t pos = s.find(sep, start);
        if (pos == std::string_view::npos) {
            out.emplace_back(s.substr(start));
            return out;
        }
        out.emplace_back(s.substr(start, pos - start));
        start = pos + 1;
    }
}

std::vector<std::string> split_name_list(std::string_view s) {
    std::vector<std::string> out;
    for (const auto& item : split(s, ',')) {
        auto t = trim(item);
        // t points into item, so it is copied before the loop moves on.
        if (!t.empty()) out.emplace_back(t);
    }
    return out;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
    // The size test comes first because the unsigned subtraction would wrap for a short s.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string to_lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for negative char values.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string to_upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    size_t start = 0;
    while (true) {
        // An empty from would be found at start forever, so the text is returned unchanged.
        size_t pos = from.empty() ? std::string_view::npos : s.find(from, start);
        if (pos == std::string_view::npos) {
            out.append(s.substr(start));
            return out;
        }
        out.append(s.substr(start, pos - start));
        out.append(to);
        // Continues after the match, so inserted text is not searched again: "aa" to "b" turns
        // "aaa" into "ba".
        start = pos + from.size();
    }
}

std::string collapse_blanks(std::string_view text) {
    auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        // Leaves before a blank is added for trailing white space.
        if (i >= text.size()) break;
        // Added only between words, so leading white space leaves nothing.
        if (!out.empty()) out += ' ';
        while (i < text.size() && !is_space(text[i])) out += text[i++];
    }
    return out;
}

std::string format_fixed(double value, int decimals) {
    char buf[64];
    // Rounds to the given decimals: 0.0416 with 3 gives "0.042".
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

}  // namespace caplume::base
