/*
 * Splits a comma-separated list and restores the names that hold commas themselves. The keys of
 * each document's "profiles" object are collected with the length of the longest, and both steer a
 * left-to-right scan that takes the longest matching run at each item and resumes after it.
 */
#include "profiles/profile_names.h"

#include <algorithm>
#include <unordered_set>

#include "base/text.h"

namespace caplume::profiles {

std::vector<std::string> join_comma_names(const std::vector<std::string>& items,
                                          const std::function<bool(const std::string&)>& is_name,
                                          size_t longest) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < items.size()) {
        // The runs starting at i, shortest first, while they may still be a name.
        std::string run = items[i];
        size_t best_end = i;  // the item alone, unless a longer run names something
        // The 1 counts the comma: with `longest` 10, "VP_X_(a" (7) and "b)" (2) make exactly 10
        // and are tried. With no profiles loaded `longest` is 0 and items stay single.
        for (size_t j = i + 1; j < items.size() && run.size() + 1 + items[j].size() <= longest; ++j) {
            run += ",";
            run += items[j];
            if (is_name(run)) best_end = j;
        }
        std::string name = items[i];
        for (size_t j = i + 1; j <= best_end; ++j) name += "," + items[j];
        out.push_back(std::move(name));
        i = best_end + 1;
    }
    return out;
}

std::vector<std::string> profile_names_of_list(std::string_view list, const DocumentMap& map) {
    std::unordered_set<std::string> names;
    size_t longest = 0;
    for (const auto& [path, doc] : map)
        if (auto entries = doc.find("profiles"); entries != doc.end() && entries->is_object())
            for (auto it = entries->begin(); it != entries->end(); ++it) {
                names.insert(it.key());
                longest = std::max(longest, it.key().size());
            }
    return join_comma_names(
        base::split_name_list(list), [&](const std::string& n) { return names.count(n) != 0; }, longest);
}

}  // namespace caplume::profiles
