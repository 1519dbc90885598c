/*
 * Collects character data that pugixml keeps in text nodes beside and between elements.
 */
#include "registry/xml_util.h"

#include <cstring>

namespace caplume::registry {

std::string_view text_view(pugi::xml_node n) {
    pugi::xml_node c = n.first_child();
    if (c && is_text(c)) return c.value();
    return {};
}

std::string text_of(pugi::xml_node n) {
    std::string out;
    // Text nodes split by a comment are joined: `a<!-- x -->b<c/>` gives "ab", while text_view
    // returns just "a".
    for (pugi::xml_node c = n.first_child(); c && !is_element(c); c = c.next_sibling()) {
        if (is_text(c)) out += c.value();
    }
    return out;
}

std::string tail_of(pugi::xml_node n) {
    std::string out;
    for (pugi::xml_node c = n.next_sibling(); c && !is_element(c); c = c.next_sibling()) {
        if (is_text(c)) out += c.value();
    }
    return out;
}

std::string itertext(pugi::xml_node n) {
    std::string out;
    for (pugi::xml_node c = n.first_child(); c; c = next_in_walk(n, c)) {
        if (is_text(c)) out += c.value();
    }
    return out;
}

pugi::xml_node child_with_name(pugi::xml_node parent, const char* tag, std::string_view name) {
    for (pugi::xml_node c : parent.children(tag)) {
        // A missing name child reads as empty text, so an empty `name` matches the first such
        // element.
        if (text_view(c.child("name")) == name) return c;
    }
    return {};
}

}  // namespace caplume::registry
