/*
 * Turns the Vulkan registry XML into the model that the generators read, and answers queries on
 * it. The documents are loaded or handed in, elements for other APIs are stripped, and
 * RegistryReader gathers the nodes and fills the registry's maps in a fixed order of steps; video
 * codecs and workarounds follow. Versions and extensions come first because the names they require
 * and remove decide which types enter the model. Later steps link aliases, then sort structure
 * members into the features and limits of versions and extensions. While it runs, the reader holds
 * views into the document and pointers into the model's maps, so the document must stay alive and
 * the mapped entries must stay in place. Conditions over flag names are evaluated or translated to
 * C separately, without a registry.
 */
#include "gen/vulkan_registry.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <pugixml.hpp>
#include <unordered_map>

#include "base/error.h"
#include "base/logging.h"
#include "base/text.h"
#include "registry/registry_document.h"
#include "registry/xml_util.h"

namespace caplume::gen {

using base::log_error;
using base::log_info;
using base::log_warning;
using registry::find_attribute;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Parses a whole decimal number; false on anything else (empty, signs, junk).
bool parse_int(std::string_view s, int64_t& out) {
    if (s.empty()) return false;
    // from_chars accepts a leading minus for a signed type, so the digits are checked first: "-5"
    // fails here.
    for (char c : s)
        if (!is_digit(c)) return false;
    // A number too large for int64_t makes from_chars report an error in ec, so overflow returns
    // false instead of a wrapped value.
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "M.m" with M starting with 1-9: the numbers of core versions.
bool is_version_number(std::string_view s) {
    size_t dot = s.find('.');
    // Needs at least one character on both sides of the dot: "1." has its dot at 1 and size 2, so
    // 1 + 1 >= 2 rejects it.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= s.size()) return false;
    if (s[0] < '1' || s[0] > '9') return false;
    // A second dot fails the digit test, so "1.2" passes and "1.2.3" does not.
    for (size_t i = 0; i < s.size(); ++i)
        if (i != dot && !is_digit(s[i])) return false;
    return true;
}

// Keeps an absent attribute (nullopt) apart from one that is present but empty. The text is
// copied, so the result may outlive the document.
std::optional<std::string> opt_attr(const pugi::xml_node& n, const char* name) {
    auto a = find_attribute(n, name);
    if (!a) return std::nullopt;
    return std::string(a.value());
}

bool has_attr(const pugi::xml_node& n, const char* name) {
    return static_cast<bool>(find_attribute(n, name));
}

// The name of a <type>: its `name` attribute, else its <name> child.
std::string_view type_name(const pugi::xml_node& t) {
    // The result is a view into the document's own text, valid as long as the document is. With
    // neither attribute nor child it is empty, as pugixml returns "" for the text of a null node.
    auto a = find_attribute(t, "name");
    if (a) return a.value();
    return t.child("name").text().get();
}

bool contains_name(const NameList& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Splits at commas without allocating the pieces.
template <class F>
void for_each_comma_item(std::string_view s, F&& f) {
    // Pieces are passed on untrimmed, empty ones included: "a,,b" gives three calls with "a", ""
    // and "b", and an empty text gives one call with "".
    size_t start = 0;
    while (true) {
        size_t pos = s.find(',', start);
        f(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos) return;
        start = pos + 1;
    }
}

// The attributes of a require/enum element that the reader asks for, read in
// one walk over the element's attributes: several passes look at each of the
// ~20000 enumerants of the registry. Absent attributes are null.
struct EnumNode {
    // Stores pointers into the document's text and copies nothing, so an EnumNode must not outlive
    // the document.
    explicit EnumNode(const pugi::xml_node& e) {
        for (auto a = e.first_attribute(); a; a = a.next_attribute()) {
            const char* n = a.name();
            const char* v = a.value();
            // Switching on the first letter spares most attributes a string comparison; strcmp
            // then settles the match, since other attributes may share that letter.
            switch (n[0]) {
                case 'n':
                    if (std::strcmp(n, "name") == 0) name = v;
                    break;
                case 'v':
                    if (std::strcmp(n, "value") == 0) value = v;
                    break;
                case 'a':
                    if (std::strcmp(n, "alias") == 0) alias = v;
                    break;
                case 'e':
                    if (std::strcmp(n, "extends") == 0) extends = v;
                    break;
                case 'p':
                    if (std::strcmp(n, "protect") == 0) protect = v;
                    break;
                default:
                    break;
            }
        }
    }
    // Starts as "" while the other fields start null: users build string views from the name
    // without a check, but test the others to learn whether the attribute was there.
    const char* name = "";
    const char* value = nullptr;
    const char* alias = nullptr;
    const char* extends = nullptr;
    const char* protect = nullptr;
};

// A version or extension with the elements of its require and remove blocks
// that the reader visits again and again, gathered once.
struct ScopeNodes {
    explicit ScopeNodes(pugi::xml_node n) : node(n) {
        for (auto block : n.children()) {
            if (block.type() != pugi::node_element) continue;
            bool is_require = std::strcmp(block.name(), "require") == 0;
            // Children other than require and remove blocks are passed over here. A step that
            // needs something else from the element reads it through `node`.
            if (!is_require && std::strcmp(block.name(), "remove") != 0) continue;
            for (auto c : block.children()) {
                if (c.type() != pugi::node_element) continue;
                const char* tag = c.name();
                bool is_enum = std::strcmp(tag, "enum") == 0;
                // Within a block only enum and type entries are gathered; commands and the like
                // are left out.
                if (!is_enum && std::strcmp(tag, "type") != 0) continue;
                if (is_require && is_enum)
                    require_enums.emplace_back(c);
                else if (is_require)
                    require_types.push_back(find_attribute(c, "name").value());
                else
                    (is_enum ? remove_enums : remove_types).push_back(find_attribute(c, "name").value());
            }
        }
    }

    pugi::xml_node node;
    std::vector<EnumNode> require_enums;          // require/enum, in document order
    std::vector<std::string_view> require_types;  // names of require/type
    std::vector<std::string_view> remove_enums;
    std::vector<std::string_view> remove_types;
    // require/type entries naming a known structure, once structures are read.
    std::vector<VulkanStruct*> require_structs;
    // Points at the entry in the registry's version map, set by parse_versions. It is held while
    // further versions are inserted, so it relies on the map leaving its entries where they are.
    VulkanVersion* version = nullptr;
    VulkanExtension* extension = nullptr;  // null when the extension has no name enumerant
};

void add_name(NameSet& set, std::string_view name) {
    // Look before inserting: emplace would build the string first.
    if (!set.count(name)) set.emplace(name);
}

// Adds what a version or extension requires and removes to the registry's sets.
void add_definitions(const ScopeNodes& scope, VulkanDefinitions& require, VulkanDefinitions& remove) {
    // The sets gather names from all kept versions and extensions together. Where a name was
    // required or removed is lost, so a removal in one scope counts against a requirement in any
    // other.
    for (const auto& e : scope.require_enums) add_name(require.enums, e.name);
    for (auto t : scope.require_types) add_name(require.types, t);
    for (auto n : scope.remove_enums) add_name(remove.enums, n);
    for (auto n : scope.remove_types) add_name(remove.types, n);
}

// Reads the structure-type aliases a version or extension defines.
void read_stype_aliases(const ScopeNodes& scope, VulkanDefinitionScope& out) {
    for (const auto& e : scope.require_enums) {
        if (!e.alias) continue;
        std::string_view name = e.name;
        if (!base::starts_with(name, "VK_STRUCTURE_TYPE_")) continue;
        // The key is the enumerant pointed to and the value is the new name: name
        // VK_STRUCTURE_TYPE_A_KHR with alias VK_STRUCTURE_TYPE_A is stored as A -> A_KHR.
        // parse_struct_aliases looks up the target's sType in this direction. A later alias of the
        // same enumerant replaces the earlier one.
        out.sTypeAliases.insert_or_assign(e.alias, std::string(name));
    }
}

// Worked out once per type in collect_nodes, so that the many passes over the types compare an
// enum value instead of attribute text.
enum class Category { Struct, Enum, Bitmask, Include, Define, Other };

Category category_of(const pugi::xml_node& t) {
    // A type without a category attribute yields "" here and ends up as Other.
    const char* c = find_attribute(t, "category").value();
    if (std::strcmp(c, "struct") == 0) return Category::Struct;
    if (std::strcmp(c, "enum") == 0) return Category::Enum;
    if (std::strcmp(c, "bitmask") == 0) return Category::Bitmask;
    if (std::strcmp(c, "include") == 0) return Category::Include;
    if (std::strcmp(c, "define") == 0) return Category::Define;
    return Category::Other;
}

struct TypeNode {
    pugi::xml_node node;
    Category category;
};

template <size_t N>
bool in_array(std::string_view name, const std::string_view (&list)[N]) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

}  // namespace

// ---------------------------------------------------------------------------
// Module functions

namespace {

// Recursive-descent evaluation of a flag condition:
//   expr := term (',' term)*     term := factor ('+' factor)*
//   factor := '(' expr ')' | name
// Empty names are dropped; a group left without operands is false. Unbalanced
// parentheses are tolerated rather than reported: these texts come from the
// registry, not from users.
class ConditionEval {
  public:
    // Keeps a view of the text and a reference to the list, so both must outlive the evaluator.
    // evalConditionFromList uses it as a temporary within one call.
    ConditionEval(std::string_view text, const NameList& values) : s_(text), values_(values) {}
    bool run() {
        bool r = expr();
        return r;
    }

  private:
    void skip_ws() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n')) ++pos_;
    }
    // Returns -1 for an empty operand, else 0/1.
    int factor() {
        skip_ws();
        // Nesting deeper than any real condition is refused rather than
        // allowed to exhaust the stack: the group is read as false.
        if (pos_ < s_.size() && s_[pos_] == '(' && depth_ >= kMaxDepth) {
            // Jumping to the end of the text makes every enclosing loop stop as well, so the rest
            // is not read. Operands already read still count: a true one joined by ',' before the
            // group keeps the result true.
            pos_ = s_.size();
            return 0;
        }
        if (pos_ < s_.size() && s_[pos_] == '(') {
            ++pos_;
            ++depth_;
            // Uses expr_opt and not expr, because expr reads on to the end of the text while a
            // group must stop at its closing parenthesis.
            int r = expr_opt();
            --depth_;
            skip_ws();
            if (pos_ < s_.size() && s_[pos_] == ')') ++pos_;
            return r;
        }
        size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] != '+' && s_[pos_] != ',' && s_[pos_] != '(' && s_[pos_] != ')')
            ++pos_;
        std::string_view name = base::trim(s_.substr(start, pos_ - start));
        // The -1 lets term() skip the operand instead of treating it as false: "A++B" has the same
        // value as "A+B".
        if (name.empty()) return -1;
        return contains_name(values_, name) ? 1 : 0;
    }
    int term() {
        int acc = -1;
        while (true) {
            int f = factor();
            // The first real operand replaces the -1, later ones are and-ed to it. factor() has
            // already moved pos_ by then, so the short circuit of && never leaves text unread.
            if (f >= 0) acc = (acc < 0) ? f : (acc && f);
            skip_ws();
            if (pos_ < s_.size() && s_[pos_] == '+') {
                ++pos_;
                continue;
            }
            return acc;
        }
    }
    int expr_opt() {
        int acc = -1;
        while (true) {
            int t = term();
            // Same folding as in term(), but with "or". Since whole terms are folded here, '+'
            // binds tighter than ',': "A,B+C" means A or (B and C).
            if (t >= 0) acc = (acc < 0) ? t : (acc || t);
            skip_ws();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            return acc;
        }
    }
    bool expr() {
        int r = -1;
        // expr_opt stops at the end of the text or at a parenthesis it cannot use, and that
        // character is then skipped, so each round moves forward and the loop ends.
        while (pos_ < s_.size()) {
            int t = expr_opt();
            // Parts divided by a stray parenthesis are or-ed: "A)B" is true when either name is in
            // the list.
            if (t >= 0) r = (r < 0) ? t : (r || t);
            // A stray ')' at top level: skip it and go on.
            if (pos_ < s_.size()) ++pos_;
        }
        // r is still -1 when no operand was found, so an empty condition is false.
        return r == 1;
    }

    // Counts open groups: with 200 of them open, the next '(' is refused. Each level takes three
    // nested calls (factor, expr_opt, term), so raising the limit costs stack.
    static constexpr int kMaxDepth = 200;
    std::string_view s_;
    const NameList& values_;
    size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace

// For example, "A+B,C" with the list {C} gives (false and false) or true, which is true.
bool evalConditionFromList(std::string_view condition, const NameList& values) {
    return ConditionEval(condition, values).run();
}

// Rewrites the text piece by piece without building a tree. That works because C ranks the
// operators alike: & binds tighter than &&, and && tighter than ||, just as '+' binds tighter than
// ','. With variable "flags", "A+(B,C)" becomes "flags & A && (flags & B || flags & C)".
std::string genCConditionForFlags(std::string_view condition, std::string_view variable) {
    std::string out;
    size_t i = 0;
    while (i < condition.size()) {
        char c = condition[i];
        if (c == '+') {
            out += " && ";
            ++i;
        } else if (c == ',') {
            out += " || ";
            ++i;
        } else if (c == '(' || c == ')') {
            out += c;
            ++i;
        } else {
            size_t start = i;
            while (i < condition.size() && condition[i] != '+' && condition[i] != ',' &&
                   condition[i] != '(' && condition[i] != ')')
                ++i;
            std::string_view name = base::trim(condition.substr(start, i - start));
            // A run of blanks, as between '+' and '(' in "A + (B)", trims to nothing and must not
            // produce an operand.
            if (!name.empty()) {
                out += variable;
                out += " & ";
                out += name;
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Small model types

VulkanVersionNumber::VulkanVersionNumber(std::string_view text, std::string_view api) {
    // M.m or M.m.p, M without leading zero.
    bool ok = false;
    size_t d1 = text.find('.');
    if (d1 != std::string_view::npos && !text.empty() && text[0] >= '1' && text[0] <= '9') {
        // For "1.3.280" d1 is 1 and d2 is 3, so the minor part is "3" and the patch text "280".
        // With four parts the patch text still holds a dot, and parse_int rejects it.
        size_t d2 = text.find('.', d1 + 1);
        int64_t ma = 0, mi = 0, pa = 0;
        std::string_view smaj = text.substr(0, d1);
        std::string_view smin =
            text.substr(d1 + 1, d2 == std::string_view::npos ? std::string_view::npos : d2 - d1 - 1);
        // The parts are parsed as 64-bit numbers and checked against INT32_MAX, so the casts to
        // int below cannot change a value.
        if (parse_int(smaj, ma) && parse_int(smin, mi) && ma <= INT32_MAX && mi <= INT32_MAX) {
            if (d2 == std::string_view::npos) {
                ok = true;
            } else if (parse_int(text.substr(d2 + 1), pa) && pa <= INT32_MAX) {
                ok = true;
                patch = static_cast<int>(pa);
            }
            if (ok) {
                major = static_cast<int>(ma);
                minor = static_cast<int>(mi);
            }
        }
    }
    // A bad text is logged, not thrown: major, minor and the names keep their initial values, and
    // the caller still gets an object.
    if (!ok) {
        log_error("Invalid API version string: '" + std::string(text) + "'");
        patch.reset();
        return;
    }
    set_names(api);
}

// Takes the numbers as given, without the checks of the text constructor.
VulkanVersionNumber::VulkanVersionNumber(int maj, int min, std::optional<int> p, std::string_view api)
    : major(maj), minor(min), patch(p) {
    set_names(api);
}

void VulkanVersionNumber::set_names(std::string_view api) {
    // For another API the numbers stay in place but the three names are not set.
    if (api != "vulkan") {
        log_error("Unknown target API '" + std::string(api) + "'");
        return;
    }
    std::string mm = std::to_string(major) + "_" + std::to_string(minor);
    // For 1.3 this gives VK_VERSION_1_3 and VK_API_VERSION_1_3, and the structure suffix "13".
    versionName = "VK_VERSION_" + mm;
    versionMacro = "VK_API_VERSION_" + mm;
    versionStructSuffic = std::to_string(major) + std::to_string(minor);
}

std::string VulkanVersionNumber::str() const {
    std::string s = std::to_string(major) + "." + std::to_string(minor);
    if (patch) s += "." + std::to_string(*patch);
    return s;
}

bool VulkanStruct::extendsStruct(std::string_view base) const { return contains_name(*extends, base); }

bool VulkanStructMemberSet::hasStruct(std::string_view s) const { return contains_name(*structs, s); }

// ---------------------------------------------------------------------------
// Construction

namespace {

// Everything the construction steps share while the documents are alive.
class RegistryReader {
  public:
    RegistryReader(VulkanRegistry& reg, pugi::xml_node root) : reg_(reg), root_(root) {}

    // The order of these steps matters. The require and remove sets must be complete before
    // structures, enumerations and bitmasks are filtered by them. Bitmasks point at enumerations,
    // aliases need their targets in the maps, and features and limits share the alias lists, which
    // must be final by then.
    void run() {
        // The real registry requires ~20k enumerants and ~6k types.
        reg_.require.enums.reserve(32768);
        reg_.require.types.reserve(8192);
        collect_nodes();
        parse_platforms();
        parse_versions();
        parse_extensions();
        parse_type_dependencies();
        parse_structs();
        parse_prerequisites();
        parse_enums();
        parse_formats();
        parse_bitmasks();
        parse_constants();
        parse_aliases();
        parse_external_types();
        parse_features_and_limits(true);
        parse_features_and_limits(false);
        parse_header_version();
    }

  private:
    // Removal wins: a name that any kept version or extension removes is not required, even if
    // another one requires it.
    bool required_type(std::string_view name) const {
        return reg_.require.types.count(name) && !reg_.remove.types.count(name);
    }

    void collect_nodes() {
        type_nodes_.reserve(8192);
        for (auto types : root_.children("types"))
            for (auto t : types.children("type")) type_nodes_.push_back({t, category_of(t)});
        for (auto f : root_.children("feature")) {
            auto api = find_attribute(f, "api");
            // A missing attribute is passed as nullopt and not as an empty text, so apiNameMatch
            // can tell the two apart.
            if (apiNameMatch(reg_.api, api ? std::optional<std::string_view>(api.value()) : std::nullopt))
                feature_nodes_.emplace_back(f);
        }
        extension_nodes_.reserve(1024);
        for (auto exts : root_.children("extensions"))
            for (auto e : exts.children("extension")) {
                auto sup = find_attribute(e, "supported");
                if (apiNameMatch(reg_.api, sup ? std::optional<std::string_view>(sup.value()) : std::nullopt))
                    extension_nodes_.emplace_back(e);
            }
        // emplace keeps the first block when two share a name. The keys are views into the
        // document's text.
        for (auto e : root_.children("enums")) enums_nodes_.emplace(find_attribute(e, "name").value(), e);
    }

    void parse_platforms() {
        for (auto ps : root_.children("platforms"))
            for (auto p : ps.children("platform")) {
                std::string name = find_attribute(p, "name").value();
                // parse_enumerant_protects looks up an extension's platform here to find the guard
                // macro.
                reg_.platforms.insert_or_assign(name,
                                                VulkanPlatform{name, find_attribute(p, "protect").value()});
            }
    }

    void parse_versions() {
        std::vector<ScopeNodes> kept;
        for (auto& f : feature_nodes_) {
            std::string_view number = find_attribute(f.node, "number").value();
            // A feature dropped here adds nothing to the require and remove sets either, since
            // add_definitions comes after this check.
            if (!is_version_number(number)) {
                log_error("Unsupported feature with number '" + std::string(number) + "'");
                continue;
            }
            std::string name = find_attribute(f.node, "name").value();
            VulkanVersion v;
            v.name = name;
            v.number = VulkanVersionNumber(number, reg_.api);
            read_stype_aliases(f, v);
            // Must be set for each node that is kept: parse_prerequisites and
            // parse_features_and_limits follow this pointer without a null check.
            f.version = &reg_.versions.insert_or_assign(name, std::move(v));
            add_definitions(f, reg_.require, reg_.remove);
            // Rebuilds the list from the accepted features in their old order. Moving the node
            // keeps the version pointer just stored in it.
            kept.push_back(std::move(f));
        }
        feature_nodes_ = std::move(kept);
    }

    void parse_extensions() {
        for (auto& e : extension_nodes_) {
            std::string name = find_attribute(e.node, "name").value();
            // The value of a name enumerant carries its quotes in the XML, so the comparison needs
            // them too. The check on the value keeps an unrelated enumerant ending in
            // _EXTENSION_NAME from being taken.
            std::string quoted = "\"" + name + "\"";
            std::optional<std::string> upper;
            std::optional<std::string> spec_version;
            for (const auto& en : e.require_enums) {
                std::string_view en_name = en.name;
                std::string_view value = en.value ? en.value : "";
                // For VK_KHR_swapchain, the enumerant VK_KHR_SWAPCHAIN_EXTENSION_NAME with value
                // "VK_KHR_swapchain" in quotes gives VK_KHR_SWAPCHAIN. The first match wins.
                if (!upper && base::ends_with(en_name, "_EXTENSION_NAME") && quoted == value)
                    upper = std::string(en_name.substr(0, en_name.size() - std::strlen("_EXTENSION_NAME")));
                if (!spec_version && base::ends_with(en_name, "SPEC_VERSION"))
                    spec_version = std::string(value);
            }
            if (!upper) {
                // The extension then gets no entry in the model and its pointer stays null, which
                // parse_features_and_limits checks.
                log_error("Cannot find name enum for extension '" + name + "'");
            } else {
                VulkanExtension x;
                x.name = name;
                x.upperCaseName = *upper;
                x.type = find_attribute(e.node, "type").value();
                x.platform = opt_attr(e.node, "platform");
                x.provisional = opt_attr(e.node, "provisional");
                if (auto p = find_attribute(e.node, "promotedto"))
                    for_each_comma_item(p.value(), [&](std::string_view s) { x.promotedTo.emplace_back(s); });
                x.obsoletedBy = opt_attr(e.node, "obsoletedby");
                x.deprecatedBy = opt_attr(e.node, "deprecatedby");
                if (spec_version) x.spec_version = *spec_version;
                read_stype_aliases(e, x);
                e.extension = &reg_.extensions.insert_or_assign(name, std::move(x));
            }
            // Runs for an extension without a name enumerant as well, so the types and enumerants
            // it requires still reach the model.
            add_definitions(e, reg_.require, reg_.remove);
        }
    }

    bool type_api_matches(const pugi::xml_node& t) const {
        auto a = find_attribute(t, "api");
        return !a || apiNameMatch(reg_.api, std::string_view(a.value()));
    }

    // One pass each, no closure: a type required only through a chain of two
    // `requires` stays unrequired, as the generators expect.
    void parse_type_dependencies() {
        // The set grows during the walk, so document order counts: a type sees the names added by
        // types before it in this pass, not those added after it.
        for (auto& tn : type_nodes_) {
            const pugi::xml_node& t = tn.node;
            auto req = find_attribute(t, "requires");
            if (!req || !type_api_matches(t)) continue;
            // Types named by an attribute have no <name> child and so do not pass on their
            // requirement here.
            auto name = t.child("name");
            if (name && reg_.require.types.count(std::string_view(name.text().get())))
                reg_.require.types.emplace(req.value());
        }
        // Runs after the `requires` pass, so a type that pass brought in also brings in its alias
        // target. The alias steps later skip a pair unless both names are required.
        for (auto& tn : type_nodes_) {
            const pugi::xml_node& t = tn.node;
            auto alias = find_attribute(t, "alias");
            if (!alias || !type_api_matches(t)) continue;
            if (reg_.require.types.count(std::string_view(find_attribute(t, "name").value())))
                reg_.require.types.emplace(alias.value());
        }
    }

    // Reads the shape after a member's <name>: "[N]", "[N][M]" or "[" <enum> "]".
    // Returns false for any other shape.
    static bool read_array_shape(const pugi::xml_node& name_node, VulkanStructMember& m) {
        pugi::xml_node tail = name_node.next_sibling();
        std::string_view text =
            tail.type() == pugi::node_pcdata ? base::trim(tail.value()) : std::string_view();
        // The size is an <enum> element, so the text before it is just the bracket: name, "[",
        // <enum>, "]". The three siblings are read one after the other.
        if (text == "[") {
            pugi::xml_node en = tail.next_sibling();
            if (en.type() == pugi::node_element && std::strcmp(en.name(), "enum") == 0) {
                std::string_view after = en.next_sibling().type() == pugi::node_pcdata
                                             ? base::trim(en.next_sibling().value())
                                             : std::string_view();
                if (base::starts_with(after, "]")) {
                    // Stores the constant's name and not its value, as constants are parsed later;
                    // evalArraySize resolves it on request.
                    m.arraySize = std::string(base::trim(en.text().get()));
                    return true;
                }
            }
            return false;
        }
        // [N] or [N][M]
        if (text.size() < 3 || text.front() != '[' || text.back() != ']') return false;
        // Drops the outer brackets: "[3][4]" becomes "3][4", the split is found at 1, and the
        // parts "3" and "4" give the pair (3, 4).
        std::string_view inner = text.substr(1, text.size() - 2);
        size_t split = inner.find("][");
        int64_t n = 0, k = 0;
        if (split == std::string_view::npos) {
            if (!parse_int(inner, n)) return false;
            m.arraySize = n;
            return true;
        }
        // With three dimensions the second part still contains "][", so parse_int fails and the
        // shape is refused.
        if (!parse_int(inner.substr(0, split), n) || !parse_int(inner.substr(split + 2), k)) return false;
        m.arraySize = std::make_pair(n, k);
        return true;
    }

    void parse_structs() {
        for (auto& tn : type_nodes_) {
            // Elements that are aliases pass through here too. They get an entry of their own,
            // which parse_struct_aliases later links to the target's data.
            if (tn.category != Category::Struct) continue;
            const pugi::xml_node& t = tn.node;
            std::string_view sname = find_attribute(t, "name").value();
            if (!required_type(sname)) continue;
            VulkanStruct s;
            s.name = std::string(sname);
            if (auto ext = find_attribute(t, "structextends"))
                for_each_comma_item(ext.value(), [&](std::string_view x) { s.extends->emplace_back(x); });
            // The alias list starts with the structure's own name. Code that asks for a member's
            // structures copies or shares this list, so it must not be empty.
            s.aliases->push_back(s.name);
            MemberMap& members = *s.members;
            for (auto mem : t.children("member")) {
                pugi::xml_node name_node = mem.child("name");
                if (!name_node) continue;
                std::string_view mname = name_node.text().get();
                // sType and pNext are common to chainable structures and say nothing about
                // features or limits, so they stay out of the member map. The sType value is kept
                // on the structure.
                if (mname == "sType") {
                    if (auto v = find_attribute(mem, "values")) s.sType = v.value();
                    continue;
                }
                if (mname == "pNext") continue;
                VulkanStructMember m;
                m.name = std::string(mname);
                m.type = mem.child("type").text().get();
                m.limittype = opt_attr(mem, "limittype");
                pugi::xml_node tail = name_node.next_sibling();
                if (tail.type() == pugi::node_pcdata && base::starts_with(base::trim(tail.value()), "[")) {
                    m.isArray = true;
                    if (!read_array_shape(name_node, m)) {
                        // The size constant for this structure is given by name when its shape
                        // cannot be read; for other structures an unreadable shape is logged and
                        // the member keeps isArray without a size.
                        if (sname == "VkPhysicalDeviceDataGraphOperationSupportARM")
                            m.arraySize =
                                std::string("VK_MAX_PHYSICAL_DEVICE_DATA_GRAPH_OPERATION_SET_NAME_SIZE_ARM");
                        else
                            log_error("Unsupported array format for struct member '" + s.name +
                                      "::" + m.name + "'");
                    }
                }
                // A pointer member can be an array too. len="count,null-terminated" names `count`
                // as the member holding the size and also sets nullTerminated. If several size
                // entries are given, the last one is kept.
                if (auto len = find_attribute(mem, "len")) {
                    for_each_comma_item(len.value(), [&](std::string_view entry) {
                        if (entry == "null-terminated") {
                            m.nullTerminated = true;
                        } else {
                            m.isArray = true;
                            m.arraySizeMember = std::string(entry);
                            // Depends on m.type having been read above.
                            if (m.type == "VkImageLayout") m.arraySizeCap = 64;
                        }
                    });
                }
                members.insert_or_assign(m.name, std::move(m));
            }
            // A member that just holds the length of an array is dropped from the map, so it is
            // not treated as a value of its own. Structures in either of the two lists keep
            // theirs.
            if (!in_array(sname, struct_with_valid_dynamic_array) &&
                !in_array(sname, struct_with_dynamic_array_size_cap)) {
                // The names are gathered first and erased afterwards, because erasing would
                // disturb the walk over the same map.
                std::vector<std::string> counts;
                for (const auto& e : members)
                    if (e.value.isArray && e.value.arraySizeMember)
                        counts.push_back(*e.value.arraySizeMember);
                for (const auto& c : counts) members.erase(c);
            }
            reg_.structs.insert_or_assign(s.name, std::move(s));
        }
    }

    void parse_prerequisites() {
        auto resolve = [&](ScopeNodes& scope) {
            // Names that are not structures, or that were filtered out, are not found and simply
            // skipped. The pointers kept here are used until the reader is done, so structures
            // must not be inserted or moved after this step.
            for (auto t : scope.require_types)
                if (VulkanStruct* s = reg_.structs.find(t)) scope.require_structs.push_back(s);
        };
        for (auto& f : feature_nodes_) {
            resolve(f);
            // If two versions require the same structure, the later one in document order is kept.
            // Extensions are collected in a list instead.
            for (VulkanStruct* s : f.require_structs) s->definedByVersion = f.version->number;
        }
        for (auto& e : extension_nodes_) {
            resolve(e);
            std::string_view ename = find_attribute(e.node, "name").value();
            for (VulkanStruct* s : e.require_structs) s->definedByExtensions.emplace_back(ename);
        }
    }

    void parse_enums() {
        // Values that versions and extensions add to each enumeration, versions first.
        std::unordered_map<std::string_view, std::vector<std::string_view>> extended;
        auto collect = [&](const ScopeNodes& scope) {
            for (const auto& en : scope.require_enums) {
                // Alias enumerants are left out here; parse_alias_values appends them once the
                // real values are in place.
                if (!en.extends || en.alias) continue;
                extended[en.extends].push_back(en.name);
            }
        };
        for (auto& f : feature_nodes_) collect(f);
        for (auto& e : extension_nodes_) collect(e);

        for (auto& tn : type_nodes_) {
            if (tn.category != Category::Enum) continue;
            const pugi::xml_node& t = tn.node;
            std::string_view name = find_attribute(t, "name").value();
            if (!required_type(name)) continue;
            VulkanEnum en;
            en.name = std::string(name);
            en.aliases->push_back(en.name);
            NameList& values = *en.values;
            // Values come in a fixed order: those of the enumeration's own block, then those added
            // by versions, then those added by extensions.
            if (auto it = enums_nodes_.find(name); it != enums_nodes_.end())
                for (auto v : it->second.children("enum"))
                    if (!has_attr(v, "alias")) values.emplace_back(find_attribute(v, "name").value());
            if (auto it = extended.find(name); it != extended.end())
                for (auto v : it->second) values.emplace_back(v);
            // Filters after merging, so a removed enumerant goes whichever source it came from.
            if (!reg_.remove.enums.empty())
                values.erase(
                    std::remove_if(values.begin(), values.end(),
                                   [&](const std::string& v) { return reg_.remove.enums.count(v) > 0; }),
                    values.end());
            reg_.enums.insert_or_assign(en.name, std::move(en));
        }
    }

    // The protect macro of each enumerant that no core version defines: its
    // own protect attribute, or the platform of its first defining extension.
    void parse_enumerant_protects() {
        // Starts with the enumerants of versions, which need no guard, and then also takes each
        // extension enumerant once it has been decided.
        NameSet core;
        for (auto& f : feature_nodes_)
            for (const auto& en : f.require_enums) core.emplace(en.name);
        for (auto& e : extension_nodes_) {
            std::string_view platformProtect;
            // An extension without a platform, or with one that is not in the platform map, leaves
            // the guard empty.
            if (auto pl = find_attribute(e.node, "platform"))
                if (const VulkanPlatform* p = reg_.platforms.find(pl.value())) platformProtect = p->protect;
            for (const auto& en : e.require_enums) {
                if (core.count(std::string_view(en.name)) || reg_.enumerantProtects.find(en.name)) continue;
                // The enumerant's own guard goes before the platform's. If neither exists nothing
                // is stored, so absence from the map means unguarded.
                std::string_view protect = en.protect ? std::string_view(en.protect) : platformProtect;
                if (!protect.empty()) reg_.enumerantProtects.insert_or_assign(en.name, std::string(protect));
                // The first defining extension decides, with or without a guard.
                core.emplace(en.name);
            }
        }
    }

    void parse_formats() {
        parse_enumerant_protects();
        for (auto fs : root_.children("formats"))
            for (auto f : fs.children("format"))
                if (auto c = find_attribute(f, "compressed"))
                    reg_.formatCompression.insert_or_assign(find_attribute(f, "name").value(),
                                                            std::string(c.value()));
        for (auto& e : extension_nodes_)
            for (const auto& en : e.require_enums) {
                // The alias must extend VkFormat itself; aliases of other enumerations are passed
                // over.
                if (en.alias && en.extends && std::strcmp(en.extends, "VkFormat") == 0)
                    reg_.aliasFormats.emplace_back(en.name);
                // Takes enumerants by their guard alone, whatever enumeration they extend.
                if (en.protect && std::strcmp(en.protect, "VK_ENABLE_BETA_EXTENSIONS") == 0)
                    reg_.betaFormatFeatures.emplace_back(en.name);
            }
    }

    void parse_bitmasks() {
        for (auto& tn : type_nodes_) {
            if (tn.category != Category::Bitmask) continue;
            const pugi::xml_node& t = tn.node;
            // Aliases wait for parse_bitmask_aliases, because the target's entry must exist first.
            if (has_attr(t, "alias")) continue;
            pugi::xml_node name_node = t.child("name");
            if (!name_node) continue;
            std::string_view name = name_node.text().get();
            if (!required_type(name)) continue;
            VulkanBitmask b;
            b.name = std::string(name);
            b.aliases->push_back(b.name);
            // `bitvalues` is preferred and `requires` is the fallback. A bitmask with neither
            // keeps no bits type, and that is not an error.
            const char* bits = nullptr;
            if (auto a = find_attribute(t, "bitvalues"))
                bits = a.value();
            else if (auto r = find_attribute(t, "requires"))
                bits = r.value();
            if (bits) {
                // Points into the enumeration map, so parse_enums has to come first and its
                // entries have to stay in place.
                if (const VulkanEnum* en = reg_.enums.find(bits))
                    b.bitsType = en;
                else
                    log_error("Could not find bits enum '" + std::string(bits) + "' for bitmask '" + b.name +
                              "'");
            }
            reg_.bitmasks.insert_or_assign(b.name, std::move(b));
        }
    }

    void parse_constants() {
        auto it = enums_nodes_.find("API Constants");
        if (it == enums_nodes_.end()) {
            log_error("Failed to find API constants in the registry");
            return;
        }
        // Kept for parse_constant_aliases, which reads the same block again; it stays a null node
        // when the block is missing.
        api_constants_ = it->second;
        for (auto en : api_constants_.children("enum"))
            if (auto v = find_attribute(en, "value"))
                reg_.constants.insert_or_assign(find_attribute(en, "name").value(), std::string(v.value()));
    }

    void parse_struct_aliases() {
        for (auto& tn : type_nodes_) {
            if (tn.category != Category::Struct) continue;
            const pugi::xml_node& t = tn.node;
            auto target_attr = find_attribute(t, "alias");
            if (!target_attr) continue;
            std::string_view name = find_attribute(t, "name").value();
            std::string_view target_name = target_attr.value();
            if (!required_type(name) || !required_type(target_name)) continue;
            VulkanStruct* alias = reg_.structs.find(name);
            VulkanStruct* target = reg_.structs.find(target_name);
            if (!alias || !target) continue;
            alias->isAlias = true;
            // Extends, members and aliases are shared with the target, not copied. The push_back
            // below therefore shows on both sides: with target A and alias A_KHR, both then list
            // [A, A_KHR].
            alias->extends = target->extends;
            alias->members = target->members;
            alias->aliases = target->aliases;
            alias->aliases->push_back(alias->name);
            // A target that no version or extension lists as a structure takes over where its
            // alias is defined, so it does not end up without any origin.
            if (!target->definedByVersion && target->definedByExtensions.empty()) {
                target->definedByVersion = alias->definedByVersion;
                target->definedByExtensions = alias->definedByExtensions;
            }
            if (!target->sType) continue;
            const std::string& base_stype = *target->sType;
            std::optional<std::string> found;
            if (alias->definedByVersion) {
                for (const auto& v : reg_.versions) {
                    // Versions newer than the one defining the alias are passed over, as their
                    // enumerant names would not exist yet in that version.
                    if (v.value.number > *alias->definedByVersion) continue;
                    if (const std::string* a = v.value.sTypeAliases.find(base_stype)) {
                        found = *a;
                        break;
                    }
                }
            }
            // Extensions are tried when no version supplied a name. Example: the target's sType is
            // VK_STRUCTURE_TYPE_A, and the extension defining A_KHR maps that to
            // VK_STRUCTURE_TYPE_A_KHR, which becomes the alias's sType.
            if (!found) {
                for (const auto& ext_name : alias->definedByExtensions) {
                    const VulkanExtension* ext = reg_.extensions.find(ext_name);
                    if (!ext) continue;
                    if (const std::string* a = ext->sTypeAliases.find(base_stype)) {
                        found = *a;
                        break;
                    }
                }
            }
            // The registry spells this one alias enumerant differently from
            // its structure (VARIABLE_POINTER_FEATURES); the generators need
            // the plural form that the headers define for every release.
            if (target->name == "VkPhysicalDeviceVariablePointersFeatures")
                found = "VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VARIABLE_POINTERS_FEATURES";
            if (found) alias->sType = *found;
        }
    }

    void parse_enum_aliases() {
        for (auto& tn : type_nodes_) {
            if (tn.category != Category::Enum) continue;
            const pugi::xml_node& t = tn.node;
            auto target_attr = find_attribute(t, "alias");
            if (!target_attr) continue;
            std::string_view name = find_attribute(t, "name").value();
            std::string_view target_name = target_attr.value();
            if (!required_type(name) || !required_type(target_name)) continue;
            VulkanEnum* target = reg_.enums.find(target_name);
            if (!target) {
                log_error("Failed to find alias '" + std::string(target_name) + "' of enum '" +
                          std::string(name) + "'");
                continue;
            }
            VulkanEnum* alias = reg_.enums.find(name);
            // An enumeration that names itself as its alias is skipped, or its name would be
            // appended to its own list.
            if (!alias || alias == target) continue;
            alias->isAlias = true;
            alias->aliases = target->aliases;
            alias->aliases->push_back(alias->name);
            // Compares the pointers, not the contents: if both already share one list there is
            // nothing to merge.
            if (alias->values != target->values) {
                // Values that were added under the alias's name are appended to the target's list
                // before it is shared, so none is lost. insert() tests and marks in one go, which
                // also drops repeats.
                NameSet present(target->values->begin(), target->values->end());
                for (const auto& v : *alias->values)
                    if (present.insert(v).second) target->values->push_back(v);
                alias->values = target->values;
            }
        }
    }

    void add_alias_value(VulkanEnum& en, std::string_view name, std::string_view target) {
        // The alias name goes into the ordinary value list and, with the name it stands for, into
        // aliasValues, so users can tell it from a real value.
        en.values->emplace_back(name);
        en.aliasValues.insert_or_assign(name, std::string(target));
    }

    // Runs after parse_enum_aliases, when aliased enumerations share one value list, so a name
    // appended through one of them shows under the others.
    void parse_alias_values() {
        for (auto e : root_.children("enums")) {
            VulkanEnum* en = reg_.enums.find(find_attribute(e, "name").value());
            if (!en) continue;
            for (auto v : e.children("enum"))
                if (auto a = find_attribute(v, "alias"))
                    add_alias_value(*en, find_attribute(v, "name").value(), a.value());
        }
        // Covers alias enumerants that extensions add; those in the enumeration's own block were
        // handled above.
        for (auto& x : extension_nodes_)
            for (const auto& v : x.require_enums) {
                if (!v.alias || !v.extends) continue;
                if (VulkanEnum* en = reg_.enums.find(v.extends)) add_alias_value(*en, v.name, v.alias);
            }
    }

    void parse_bitmask_aliases() {
        for (auto& tn : type_nodes_) {
            if (tn.category != Category::Bitmask) continue;
            const pugi::xml_node& t = tn.node;
            auto target_attr = find_attribute(t, "alias");
            if (!target_attr) continue;
            std::string_view name = find_attribute(t, "name").value();
            std::string_view target_name = target_attr.value();
            if (!required_type(name) || !required_type(target_name)) continue;
            VulkanBitmask* target = reg_.bitmasks.find(target_name);
            if (!target) {
                log_error("Failed to find alias '" + std::string(target_name) + "' of bitmask '" +
                          std::string(name) + "'");
                continue;
            }
            // Unlike structures and enumerations, an aliased bitmask has no entry yet, so it is
            // built here. The bits type is copied and the alias list is shared with the target.
            VulkanBitmask b;
            b.name = std::string(name);
            b.isAlias = true;
            b.bitsType = target->bitsType;
            b.aliases = target->aliases;
            b.aliases->push_back(b.name);
            reg_.bitmasks.insert_or_assign(b.name, std::move(b));
        }
    }

    void parse_constant_aliases() {
        if (!api_constants_) return;
        // Copies the value found under the target's name. Going in document order, an alias of
        // another alias resolves when that one stands earlier; otherwise the constant is left out.
        for (auto en : api_constants_.children("enum"))
            if (auto a = find_attribute(en, "alias"))
                if (const std::string* v = reg_.constants.find(a.value()))
                    reg_.constants.insert_or_assign(find_attribute(en, "name").value(), std::string(*v));
    }

    void parse_aliases() {
        parse_struct_aliases();
        parse_enum_aliases();
        parse_alias_values();
        parse_bitmask_aliases();
        parse_constant_aliases();
    }

    void parse_external_types() {
        // Two passes, because a type may stand before the include it requires. The set of includes
        // must be complete before the second pass tests against it.
        for (auto& t : type_nodes_)
            if (t.category == Category::Include) reg_.includes.emplace(type_name(t.node));
        for (auto& t : type_nodes_)
            if (auto r = find_attribute(t.node, "requires");
                r && reg_.includes.count(std::string_view(r.value())))
                reg_.externalTypes.emplace(type_name(t.node));
    }

    static void add_members(OrderedMap<VulkanStructMemberSet>& out, const VulkanStruct& s,
                            const NameList& structs) {
        for (const auto& m : *s.members) {
            // A member name seen before keeps its entry and gains the further structure names: if
            // S and T both have member x, the set for x holds both. add_unique avoids repeats.
            auto [entry, created] = out.try_emplace(m.key);
            if (created) entry->name = m.key;
            for (const auto& n : structs) add_unique(*entry->structs, n);
        }
    }

    // Features (feature structures chained into VkPhysicalDeviceFeatures2) or
    // limits (property structures chained into VkPhysicalDeviceProperties2).
    void parse_features_and_limits(bool features) {
        const std::string_view chain = features ? "VkPhysicalDeviceFeatures2" : "VkPhysicalDeviceProperties2";
        // The registry lists the Vulkan 1.1 bundle structure under 1.2; the
        // generators attribute it to 1.1, the version whose members it bundles.
        const std::string_view bundle11 =
            features ? "VkPhysicalDeviceVulkan11Features" : "VkPhysicalDeviceVulkan11Properties";
        for (auto& f : feature_nodes_) {
            VulkanVersion& v = *f.version;
            auto& out = features ? v.features : v.limits;
            // Version 1.0 has no structures to chain, so its members come from fixed structures by
            // name. They do not extend `chain` and would fail the test below.
            if (v.number.major == 1 && v.number.minor == 0) {
                if (features) {
                    if (const VulkanStruct* s = reg_.structs.find("VkPhysicalDeviceFeatures"))
                        add_members(out, *s, NameList{"VkPhysicalDeviceFeatures"});
                } else {
                    for (const char* n : {"VkPhysicalDeviceLimits", "VkPhysicalDeviceSparseProperties"})
                        if (const VulkanStruct* s = reg_.structs.find(n)) add_members(out, *s, *s->aliases);
                }
                continue;
            }
            std::vector<const VulkanStruct*> candidates;
            for (const VulkanStruct* s : f.require_structs) {
                if (!s->extendsStruct(chain)) continue;
                // Skipped for 1.2 and added to 1.1 below, so the bundle's members are counted for
                // one of the two.
                if (v.number.major == 1 && v.number.minor == 2 && s->name == bundle11) continue;
                candidates.push_back(s);
            }
            if (v.number.major == 1 && v.number.minor == 1)
                if (const VulkanStruct* s = reg_.structs.find(bundle11)) candidates.push_back(s);
            for (const VulkanStruct* s : candidates) add_members(out, *s, *s->aliases);
        }
        // Member name -> the sets of the versions that have it, in version order.
        std::unordered_map<std::string_view, std::vector<const std::shared_ptr<NameList>*>> core_sets;
        for (const auto& ver : reg_.versions)
            for (const auto& item : features ? ver.value.features : ver.value.limits)
                core_sets[item.key].push_back(&item.value.structs);
        for (auto& e : extension_nodes_) {
            if (!e.extension) continue;
            auto& out = features ? e.extension->features : e.extension->limits;
            for (const VulkanStruct* s : e.require_structs) {
                if (!s->extendsStruct(chain)) continue;
                for (const auto& m : *s->members) {
                    VulkanStructMemberSet item;
                    item.name = m.key;
                    // The structure's alias list is complete and no longer
                    // changes: every member of the structure shares it.
                    item.structs = s->aliases;
                    // A member the extension shares with a core version
                    // takes that version's set, so it knows every
                    // structure the member can be found in.
                    if (auto it = core_sets.find(m.key); it != core_sets.end()) {
                        for (const std::shared_ptr<NameList>* core : it->second) {
                            // Every name in the current set must be in the version's set, or
                            // taking that set would lose a structure. The test is repeated with
                            // the set taken last: [F, F_KHR] moves to a 1.1 set [F, F_KHR] and
                            // then to a 1.2 set [F, F_KHR, G], but not to one lacking F_KHR.
                            bool superset =
                                std::all_of(item.structs->begin(), item.structs->end(),
                                            [&](const std::string& n) { return contains_name(**core, n); });
                            if (superset) item.structs = *core;
                        }
                    }
                    // If two structures of one extension share a member name, the later
                    // structure's entry replaces the earlier.
                    out.insert_or_assign(m.key, std::move(item));
                }
            }
        }
    }

    void parse_header_version() {
        // Compares all versions instead of taking the last, so the result does not depend on their
        // order in the document.
        const VulkanVersionNumber* highest = nullptr;
        for (const auto& v : reg_.versions)
            if (!highest || v.value.number > *highest) highest = &v.value.number;
        if (highest)
            reg_.headerVersionNumber =
                VulkanVersionNumber(highest->major, highest->minor, std::nullopt, reg_.api);
        for (auto& tn : type_nodes_) {
            if (tn.category != Category::Define) continue;
            pugi::xml_node name = tn.node.child("name");
            if (!name || std::strcmp(name.text().get(), "VK_HEADER_VERSION") != 0) continue;
            // The number is the plain text after the <name> child. With the tail " 280" and 1.3 as
            // the highest version, the header version becomes 1.3.280.
            pugi::xml_node tail = name.next_sibling();
            if (tail.type() != pugi::node_pcdata) break;
            std::string_view text = tail.value();
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
            // Stops at the first character that is not a digit, so text after the number does no
            // harm. With no digits parse_int gets an empty text, returns false, and the patch
            // stays unset.
            size_t n = 0;
            while (n < text.size() && is_digit(text[n])) ++n;
            int64_t value = 0;
            if (parse_int(text.substr(0, n), value) && value <= INT32_MAX)
                reg_.headerVersionNumber.patch = static_cast<int>(value);
            break;
        }
    }

    VulkanRegistry& reg_;
    pugi::xml_node root_;
    pugi::xml_node api_constants_;
    std::vector<TypeNode> type_nodes_;
    std::vector<ScopeNodes> feature_nodes_;
    std::vector<ScopeNodes> extension_nodes_;
    // The keys are views into the document, like those in the gathered nodes; the reader is
    // therefore used up within build() while the document is alive.
    std::unordered_map<std::string_view, pugi::xml_node> enums_nodes_;
};

}  // namespace

namespace {

void log_loading_registry(const std::string& registryFile) {
    log_info("Loading registry file: '" + registryFile + "'");
}

// Says whether the video registry is there; its path when it is.
std::optional<std::string> log_loading_video(const std::string& registryFile) {
    std::string video_path = registry::video_registry_path(registryFile);
    std::error_code ec;
    // The overload with an error code does not throw. A path that cannot be checked counts as
    // missing and leads to the warning.
    if (std::filesystem::exists(video_path, ec)) {
        log_info("Loading video registry file: '" + video_path + "'");
        return video_path;
    }
    log_warning("Video registry file '" + video_path + "' does not exist, building without video support");
    return std::nullopt;
}

}  // namespace

// `video` stays empty when there is no such file, which build() accepts. The main registry has no
// such fallback here.
RegistryDocuments loadRegistryDocuments(const std::string& registryFile) {
    RegistryDocuments docs;
    log_loading_registry(registryFile);
    docs.registry = registry::load_registry_document(registryFile);
    if (std::optional<std::string> video_path = log_loading_video(registryFile))
        docs.video = registry::load_registry_document(*video_path, "video registry");
    return docs;
}

// Writes the same messages as loadRegistryDocuments without loading anything, for a caller that
// gets the documents in another way.
void announceRegistryDocuments(const std::string& registryFile) {
    log_loading_registry(registryFile);
    log_loading_video(registryFile);
}

VulkanRegistry::VulkanRegistry(const std::string& registryFile, const std::string& apiName) : api(apiName) {
    // The documents die at the end of this constructor, so whatever the model keeps must be a copy
    // and not a view into them.
    RegistryDocuments docs = loadRegistryDocuments(registryFile);
    build(*docs.registry, docs.video.get());
}

// The caller's registry document is changed: build() strips the elements of other APIs from it, so
// it cannot serve a different API afterwards.
VulkanRegistry::VulkanRegistry(pugi::xml_document& registry, const pugi::xml_document* video,
                               const std::string& apiName)
    : api(apiName) {
    build(registry, video);
}

void VulkanRegistry::build(pugi::xml_document& doc, const pugi::xml_document* video) {
    generalCodec_.name = "General";
    // Must come before the reader, which mostly does not look at API attributes on nested elements
    // itself.
    registry::stripNonmatchingAPIs(doc, api);
    pugi::xml_node root = doc.child("registry");
    // The reader is a temporary, so its views and nodes are gone before the next step starts.
    RegistryReader(*this, root).run();
    // A null node stands for a missing video registry. Runs after the reader, so the rest of the
    // model is already filled.
    parseVideoCodecs(root, video ? video->child("registry") : pugi::xml_node());
    applyWorkarounds();
}

// ---------------------------------------------------------------------------
// Queries

const VulkanVersion* VulkanRegistry::getExtensionPromotedToVersion(std::string_view extensionName) const {
    const VulkanExtension* ext = extensions.find(extensionName);
    if (!ext) return nullptr;
    // A copy, so extending it below leaves the model alone.
    NameList queue = ext->promotedTo;
    // A promotion cycle in a broken registry must not hang the walk.
    size_t guard = 0;
    // Walks by index because the queue grows during the loop, which would invalidate iterators.
    // Names are visited breadth first, so the version with the fewest promotion steps is returned:
    // if A is promoted to B and B to VK_VERSION_1_2, asking for A gives 1.2.
    for (size_t i = 0; i < queue.size() && guard < 100000; ++i, ++guard) {
        if (const VulkanExtension* next = extensions.find(queue[i])) {
            queue.insert(queue.end(), next->promotedTo.begin(), next->promotedTo.end());
        } else if (const VulkanVersion* v = versions.find(queue[i])) {
            return v;
        }
    }
    return nullptr;
}

NameList VulkanRegistry::getExtensionPromotedToExtensionList(std::string_view extensionName) const {
    NameList result;
    const VulkanExtension* ext = extensions.find(extensionName);
    if (!ext) return result;
    NameList queue = ext->promotedTo;
    size_t guard = 0;
    // The same walk as in getExtensionPromotedToVersion, but it goes on past versions and gathers
    // the extensions, nearest first. An extension reached along two paths is listed for both.
    for (size_t i = 0; i < queue.size() && guard < 100000; ++i, ++guard) {
        if (const VulkanExtension* next = extensions.find(queue[i])) {
            result.push_back(queue[i]);
            queue.insert(queue.end(), next->promotedTo.begin(), next->promotedTo.end());
        }
    }
    return result;
}

const VulkanStruct* VulkanRegistry::getChainableStructDef(std::string_view name,
                                                          std::string_view extends) const {
    const VulkanStruct* s = structs.find(name);
    if (!s) {
        log_error("Structure '" + std::string(name) + "' does not exist");
        return nullptr;
    }
    // This and the next check just log; the structure is returned all the same. A null result
    // means that the name is unknown.
    if (!s->sType) log_error("Structure '" + std::string(name) + "' is not chainable");
    // Asking whether a structure extends itself is accepted, which lets a caller pass the head of
    // a chain.
    if (extends != name && !s->extendsStruct(extends))
        log_error("Structure '" + std::string(name) + "' does not extend '" + std::string(extends) + "'");
    return s;
}

ArraySize VulkanRegistry::evalArraySize(const ArraySize& arraySize) const {
    // Numbers, pairs and the empty state need no lookup and are returned unchanged.
    if (const std::string* name = std::get_if<std::string>(&arraySize)) {
        const std::string* value = constants.find(*name);
        int64_t n = 0;
        // Accepts plain decimal constants: "256" gives 256, while a value such as "256U" or an
        // expression is logged as invalid and gives the empty state.
        if (value && parse_int(base::trim(*value), n)) return n;
        log_error("Invalid array size '" + *name + "'");
        return std::monostate{};
    }
    return arraySize;
}

}  // namespace caplume::gen
