/*
 * Hands out identifiers for one piece of generated code and remembers them, so that two sources do
 * not end up sharing a name. claim keeps the given name or throws, while unique alters the text
 * until a name is free. Both record in taken_, so what one hands out limits the other.
 */
#include "gen/c_identifiers.h"

#include "base/error.h"

namespace caplume::gen {

CIdentifierAllocator::CIdentifierAllocator(std::string owner, std::set<std::string, std::less<>> ownNames,
                                           bool allowReserved)
    : owner_(std::move(owner)), own_(std::move(ownNames)), allowReserved_(allowReserved) {}

bool CIdentifierAllocator::taken(std::string_view identifier) const {
    return own_.count(identifier) || taken_.count(identifier);
}

CIdentifier CIdentifierAllocator::claim(std::string_view identifier, std::string_view source,
                                        std::string_view kind) {
    CIdentifier id =
        c_identifier(identifier, std::string(kind) + " of " + std::string(source), allowReserved_);
    if (own_.count(id.str()))
        throw base::Error(std::string(source) + " would define the " + std::string(kind) + " '" + id.str() +
                          "', which " + owner_ + " itself uses");
    // emplace leaves an existing entry alone, so it->second is the first source and a repeat by
    // that source passes.
    auto [it, added] = taken_.emplace(id.str(), std::string(source));
    if (!added && it->second != source)
        throw base::Error(it->second + " and " + std::string(source) + " both map to the " +
                          std::string(kind) + " '" + id.str() + "'");
    return id;
}

CIdentifier CIdentifierAllocator::unique(std::string_view text) {
    std::string base = c_identifier_from(text);
    if (!allowReserved_) {
        // One underscore goes at a time, so a___b becomes a__b and then a_b.
        for (size_t at; (at = base.find("__")) != std::string::npos;) base.erase(at, 1);
        if (is_reserved_c_identifier(base)) base = "n" + base;
    }
    std::string name = base;
    for (int n = 2; taken(name); ++n) name = base + "_" + std::to_string(n);
    taken_.emplace(name, std::string(text));
    return mapped_c_identifier(name);
}

}  // namespace caplume::gen
