/*
 * Looks up embedded text blocks by exact name; find() answers null for an unknown one, which get()
 * turns into an exception.
 */
#include "gen/templates.h"

#include <stdexcept>
#include <string>

namespace caplume::gen {

const Template* TemplateSet::find(std::string_view name) const {
    // The first match wins, and the returned pointer refers into items the set only views.
    for (const Template& t : items_)
        if (t.name == name) return &t;
    return nullptr;
}

const Template& TemplateSet::get(std::string_view name) const {
    if (const Template* t = find(name)) return *t;
    std::string known;
    for (const Template& t : items_) known += (known.empty() ? "" : ", ") + std::string(t.name);
    throw std::logic_error("no template '" + std::string(name) + "' in " + std::string(folder_) +
                           " (it has: " + (known.empty() ? "none" : known) + ")");
}

}  // namespace caplume::gen
