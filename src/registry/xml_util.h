#pragma once
// Reading pugixml elements the way the registry code thinks of them: an
// element has text (the character data before its first child element) and
// each child has tail text (the character data after its end tag, up to the
// next element). Only element children count as children.
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace caplume::registry {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

// The attribute of that name, or a null attribute. The library's own lookup
// calls strcmp for every attribute it passes; the readers ask for
// attributes of ~200000 elements, so the first character is compared inline.
inline pugi::xml_attribute find_attribute(pugi::xml_node n, const char* name) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* an = a.name();
        if (an[0] == name[0] && std::strcmp(an, name) == 0) return a;
    }
    return {};
}
// The value of an attribute, or nothing when the element lacks it.
inline std::optional<std::string_view> attr(pugi::xml_node n, const char* name) {
    pugi::xml_attribute a = find_attribute(n, name);
    if (!a) return std::nullopt;
    return std::string_view(a.value());
}
// The value of an attribute, or "" when absent.
inline std::string_view attr_or_empty(pugi::xml_node n, const char* name) {
    return find_attribute(n, name).value();
}
// True when the attribute is present and not empty (a "truthy" attribute).
inline bool has_value(pugi::xml_node n, const char* name) { return *find_attribute(n, name).value() != '\0'; }

inline bool is_element(pugi::xml_node n) { return n.type() == pugi::node_element; }
inline bool is_text(pugi::xml_node n) {
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

// Text before the first child element. The common case (one text node)
// costs no copy; see `text_of` for the complete value.
std::string_view text_view(pugi::xml_node n);
// Full text before the first child element (all leading text nodes).
std::string text_of(pugi::xml_node n);
// Text after the element's end tag, up to the next sibling element.
std::string tail_of(pugi::xml_node n);
// All text inside the element, nested elements included, in document order.
std::string itertext(pugi::xml_node n);

// The first child element with that tag whose text is `text` (a child
// selected by the text of a `name` child goes through `child_with_name`).
pugi::xml_node child_with_name(pugi::xml_node parent, const char* tag, std::string_view name);

// Next node of a pre-order walk below `root` (iterative, so deep nesting
// cannot exhaust the stack); null after the last one.
inline pugi::xml_node next_in_walk(pugi::xml_node root, pugi::xml_node c, bool descend = true) {
    if (descend) {
        if (pugi::xml_node child = c.first_child()) return child;
    }
    while (c != root) {
        if (pugi::xml_node s = c.next_sibling()) return s;
        c = c.parent();
    }
    return {};
}

// Calls fn(node) for every descendant element with the tag, in document
// order (the element itself excluded).
template <class Fn>
void for_each_descendant(pugi::xml_node n, const char* tag, Fn&& fn) {
    std::string_view want(tag);
    for (pugi::xml_node c = n.first_child(); c; c = next_in_walk(n, c)) {
        if (c.type() == pugi::node_element && want == c.name()) fn(c);
    }
}

}  // namespace caplume::registry
