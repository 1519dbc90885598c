#pragma once
// Small string helpers shared by every unit.
#include <string>
#include <string_view>
#include <vector>

namespace caplume::base {

// Trims blanks, tabs and line breaks at both ends.
std::string_view trim(std::string_view s);
std::vector<std::string> split(std::string_view s, char sep);
// Comma-separated name list of the command line: split at commas, each item
// trimmed, empty items dropped ("a, b,,c" -> {"a", "b", "c"}).
std::vector<std::string> split_name_list(std::string_view s);
std::string join(const std::vector<std::string>& items, std::string_view sep);
bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
// Replaces every occurrence of `from` (non-empty) by `to`.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);
// Runs of white space become one blank, none at either end
// ("  a \n b " -> "a b").
std::string collapse_blanks(std::string_view text);
// Formats seconds with three decimals ("0.042").
std::string format_fixed(double value, int decimals);

}  // namespace caplume::base
