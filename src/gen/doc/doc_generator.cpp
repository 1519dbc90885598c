/*
 * Builds a Markdown document that compares Vulkan profiles, with one table column per profile.
 * main_doc loads the registry and the profile files, refuses input it cannot document, and parses
 * the profiles; the generator sorts them and works out the core extensions, and its Writer renders
 * the sections. Most sections take two passes: collect the structures and members that the
 * profiles give, then look up each profile's value for each row. Table expects text that is
 * already escaped. Problems met on the way are logged, and main_doc compares the count of logged
 * errors before it commits the output.
 */
#include "gen/doc/doc_generator.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "base/error.h"
#include "base/file_io.h"
#include "base/logging.h"
#include "base/output_set.h"
#include "base/text.h"
#include "doc_templates.h"
#include "gen/c_text.h"
#include "gen/printer.h"
#include "gen/vulkan_registry_cache.h"
#include "model/object_builder.h"
#include "profiles/profile_files.h"
#include "profiles/profile_names.h"
#include "profiles/required_chain.h"
#include "schema/validate_command.h"

namespace caplume::gen {

using base::Json;

// Puts a letter before the name so that plain string order gives the wanted groups: "VK_KHR_x"
// becomes "AVK_KHR_x" and "VK_EXT_x" becomes "CVK_EXT_x", while "VK_NV_x" stays as it is and sorts
// behind them, since V comes after C. The tag is read at offset 2, so it works for "VP_" profile
// names too. Names under seven characters cannot hold a full tag and are left alone.
std::string sort_KHR_EXT_first(std::string_view name) {
    if (name.size() >= 7) {
        std::string_view mid = name.substr(2, 5);
        if (mid == "_KHR_") return "A" + std::string(name);
        if (mid == "_KHX_") return "B" + std::string(name);
        if (mid == "_EXT_") return "C" + std::string(name);
    }
    return std::string(name);
}

namespace {

const Json kNull;

void sort_by_key(NameList& names) {
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return sort_KHR_EXT_first(a) < sort_KHR_EXT_first(b);
    });
}

// The member `name` of `object`, or null when `object` is no object or
// lacks it.
const Json* member_of(const Json* object, std::string_view name) {
    // Accepting null lets calls be nested, as in member_of(member_of(entry, a), b), with one check
    // at the end. The result points into the given object and is valid only as long as that object
    // is.
    if (!object || !object->is_object()) return nullptr;
    auto it = object->find(std::string(name));
    return it == object->end() ? nullptr : &*it;
}

// Present and not false, zero or empty.
bool truthy(const Json* v) {
    if (!v || v->is_null()) return false;
    if (v->is_boolean()) return v->get<bool>();
    // Only the difference from zero matters, so an unsigned value above the int64_t range may turn
    // negative here and still counts as set.
    if (v->is_number_integer() || v->is_number_unsigned()) return v->get<int64_t>() != 0;
    if (v->is_number_float()) return v->get<double>() != 0.0;
    if (v->is_string() || v->is_array() || v->is_object()) return !v->empty();
    return false;
}

// A scalar in its text form: numbers in their shortest decimal form, reals
// always with a fraction or an exponent.
std::string scalar_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_float()) return base::format_python_float(v.get<double>());
    // Read as uint64_t, so that 18446744073709551615 keeps its digits instead of turning into -1.
    if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    if (v.is_null()) return "null";
    return base::write_json_compact(v);
}

// The text of a value in a comparison table (raw: escaped when emitted).
std::string format_value(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? "VK_TRUE" : "VK_FALSE";
    // The keys are dropped and the values kept: an object with height 2 and width 1 becomes
    // "(2,1)". Nested objects and arrays go through the same function again.
    if (v.is_object()) {
        NameList parts;
        for (const Json& item : v) parts.push_back(format_value(item));
        return "(" + base::join(parts, ",") + ")";
    }
    if (v.is_array()) {
        // Must come before the all_of test, which is true for an empty list and would lead to
        // "()".
        if (v.empty()) return "-";
        // A list made only of strings is shown like a set of flags, "(A | B)"; any other list is
        // joined with commas, "(1,2)".
        bool names = std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); });
        NameList parts;
        for (const Json& item : v) parts.push_back(format_value(item));
        return "(" + base::join(parts, names ? " | " : ",") + ")";
    }
    return scalar_text(v);
}

// The text of a value in a video profile definition: a name unchanged, a
// list as its quoted elements in brackets, booleans as True / False.
std::string plain_value(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    if (v.is_array()) {
        // Only strings inside a list get quotes here: A and B become "['A', 'B']", while a string
        // that is the whole value reaches scalar_text and stays bare. Nested values recurse.
        NameList parts;
        for (const Json& item : v)
            parts.push_back(item.is_string() ? "'" + item.get<std::string>() + "'" : plain_value(item));
        return "[" + base::join(parts, ", ") + "]";
    }
    if (v.is_object()) {
        NameList parts;
        for (auto it = v.begin(); it != v.end(); ++it)
            parts.push_back("'" + it.key() + "': " + plain_value(*it));
        return "{" + base::join(parts, ", ") + "}";
    }
    return scalar_text(v);
}

// Apply this once, to raw text only: a second pass would escape the backslashes and entities that
// the first one added.
std::string cell(std::string_view raw) { return markdown_table_cell(raw); }

// A manual page address: every byte outside a safe set is percent-encoded,
// so a structure name taken from a profile cannot end the link.
std::string url_path(std::string_view entry) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: std::isalnum is undefined for negative values, and c >> 4 must
    // stay within 0 to 15 to index the digits.
    for (unsigned char c : entry) {
        if (std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Two hex digits, high half first: '(' is 0x28 and becomes "%28", and a two-byte UTF-8
            // character becomes two such groups.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The label and the page are separate because a row label may carry a limit suffix, such as "name
// (max)", while the page is that of a structure or an extension. Both arguments are raw; the entry
// goes through url_path.
std::string manual_link(std::string_view text, std::string_view entry) {
    std::string label;
    for (char c : cell(text)) {
        if (c == '[' || c == ']') label += '\\';
        label += c;
    }
    return "[" + label + "](" + std::string(kSpecificationBaseUrl) +
           "registry/vulkan/specs/1.1-extensions/man/html/" + url_path(entry) + ".html)";
}

// The patch number is left out. where() and scopes() both build "Vulkan 1.2" from this text and
// exact() compares the two strings, so they have to keep one form.
std::string version_text(const VulkanVersionNumber& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor);
}

// A Markdown table. Cells are given escaped; the separator row has one run
// of dashes per header cell, so an escaped bar in a profile name cannot add
// a column to it.
class Table {
  public:
    // Takes over header cells that are already escaped, the row label's column included.
    explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}
    // Writes a row with a single cell; Markdown tables fill the missing cells of a short row with
    // blanks. The name is not escaped here, so callers pass escaped or fixed text.
    void section(const std::string& name) { lines_.push_back("| **" + name + "** |"); }
    // The number of cells is not compared with the header. Callers push one label and then one
    // cell per profile, blank ones included, or later values would slide into the wrong column.
    void row(const std::vector<std::string>& cells) {
        std::string line = "|";
        for (const std::string& c : cells) line += " " + c + " |";
        lines_.push_back(std::move(line));
    }
    std::string render() const {
        std::string head = "|", separator = "|";
        for (const std::string& h : header_) {
            head += " " + h + " |";
            // The two extra dashes cover the blanks around the cell: a header of 4 bytes gets 6
            // dashes, and an empty one still gets 2.
            separator += std::string(h.size() + 2, '-') + "|";
        }
        std::string out = head + "\n" + separator + "\n";
        for (const std::string& l : lines_) out += l + "\n";
        return out;
    }

  private:
    std::vector<std::string> header_;
    // Section and data rows together, in the order they were added.
    std::vector<std::string> lines_;
};

// Structure name -> member names, in order of first appearance.
using StructMembers = OrderedMap<NameList>;

}  // namespace

// ---------------------------------------------------------------------------

class VulkanProfilesDocGenerator::Writer {
  public:
    // Keeps references to the generator and its registry, so it must not outlive them; text()
    // makes one for a single write() call.
    explicit Writer(const VulkanProfilesDocGenerator& g) : g_(g), reg_(g.registry_) {}

    // The order of these calls is the order of the document. After its title a part gets its
    // legend, which the profile list does not have, and then the text its method returns.
    std::string write() {
        Printer p;
        p.emit(doc_templates().get("header.md"));
        section(p, "Vulkan Profiles List");
        p.emit(profiles_list());
        section(p, "Vulkan Profiles Extensions");
        p.emit(doc_templates().get("legend/extensions.md"));
        p.emit(extensions());
        section(p, "Vulkan Profile Features");
        p.emit(doc_templates().get("legend/features.md"));
        p.emit(features());
        section(p, "Vulkan Profile Limits (Properties)");
        p.emit(doc_templates().get("legend/limits.md"));
        p.emit(limits());
        section(p, "Vulkan Profile Queue Families");
        p.emit(doc_templates().get("legend/queue_families.md"));
        p.emit(queue_families());
        section(p, "Vulkan Profile Formats");
        p.emit(doc_templates().get("legend/formats.md"));
        p.emit(formats());
        section(p, "Vulkan Profile Video Profiles");
        p.emit(doc_templates().get("legend/video_profiles.md"));
        p.emit(video_profiles());
        return p.take();
    }

  private:
    static void section(Printer& p, std::string_view title) {
        p.emit(doc_templates().get("section.md"), {{"title", title}});
    }

    // The columns follow g_.profiles_. Row code has to loop over that same vector in the same
    // order, because nothing else ties a cell to its profile.
    Table comparison_table() const {
        std::vector<std::string> header{"Profiles"};
        for (const VulkanProfile* p : g_.profiles_) header.push_back(cell(p->key));
        return Table(std::move(header));
    }

    // Where a structure is defined: a core version, else its extensions.
    std::string where(std::string_view structName) const {
        // Answered before the registry is asked: Vulkan 1.2 introduced these two bundles, but they
        // hold what 1.1 defined, and their members belong in the 1.1 section.
        if (structName == "VkPhysicalDeviceVulkan11Properties" ||
            structName == "VkPhysicalDeviceVulkan11Features")
            return "Vulkan 1.1";
        const VulkanStruct* s = reg_.structs.find(structName);
        if (s && s->definedByVersion) return "Vulkan " + version_text(*s->definedByVersion);
        // Several extensions are joined, as in "VK_KHR_a/VK_EXT_b", which is why exact() also
        // looks at them one by one.
        if (s && !s->definedByExtensions.empty()) return base::join(s->definedByExtensions, "/");
        // Reached for a structure the registry does not know, or one it gives neither a version
        // nor an extension.
        return "Vulkan 1.0";
    }

    // Whether a structure belongs to the given section by definition, not merely as an equivalent.
    // The first test settles core versions and structures of a single extension.
    bool exact(std::string_view structName, std::string_view section) const {
        if (section == where(structName)) return true;
        const VulkanStruct* s = reg_.structs.find(structName);
        // A structure with a core version belongs to that version only: its extensions are not
        // considered, so in their sections it counts as an equivalent.
        if (!s || s->definedByVersion) return false;
        // Needed when several extensions define the structure: where() gives "A/B", which equals
        // neither section name "A" nor "B".
        return std::find(s->definedByExtensions.begin(), s->definedByExtensions.end(), section) !=
               s->definedByExtensions.end();
    }

    // Gives raw text such as "defined in VkX (Vulkan 1.2)"; callers escape it with
    // html_attribute_value before it goes into the attribute.
    std::string title(bool is_exact, std::string_view structName) const {
        return std::string(is_exact ? "defined in " : "equivalent defined in ") + std::string(structName) +
               " (" + where(structName) + ")";
    }

    // A value cell with the structure it was found in as a hover title; in
    // italics when found in an equivalent structure of another section.
    std::string property_cell(const Json& value, std::string_view structName,
                              std::optional<std::string_view> section) const {
        // Queue families and formats have no defining section and pass none, so their values are
        // never set in italics.
        bool is_exact = !section || exact(structName, *section);
        // The value is escaped before the underscores are added, since escaping afterwards would
        // turn the italics into literal underscores.
        std::string v = cell(format_value(value));
        if (!is_exact) v = "_" + v + "_";
        return "<span title=\"" + html_attribute_value(title(is_exact, structName)) + "\">" + v + "</span>";
    }

    // Brings an alias and its target under one name, so profiles that use either share their rows.
    // A name the registry cannot resolve is kept as it is.
    std::string base_name(const std::string& structName) const {
        return reg_.getNonAliasTypeName(structName, reg_.structs).value_or(structName);
    }

    // The limit type of a member of a structure, as a suffix of its row label.
    std::string limit_name(const std::string& member, std::string_view structName) const {
        // A structure or member that the registry does not know, or that has no limit type, gives
        // the bare member name.
        const VulkanStruct* s = reg_.structs.find(structName);
        const VulkanStructMember* m = s ? s->members->find(member) : nullptr;
        if (!m || !m->limittype) return member;
        const std::string& t = *m->limittype;
        if (t == "noauto" || t == "bitmask") return member;
        // Both orders of a pair lead to one label: "pot,max" and "max,pot" give "name (max,pot)".
        // "range" is shown as "min-max".
        static const std::map<std::string, std::string, std::less<>> kinds = {
            {"exact", "exact"},     {"max", "max"},         {"max,pot", "max,pot"}, {"pot,max", "max,pot"},
            {"min", "min"},         {"min,pot", "min,pot"}, {"pot,min", "min,pot"}, {"min,mul", "min,mul"},
            {"mul,min", "min,mul"}, {"bits", "bits"},       {"range", "min-max"}};
        auto it = kinds.find(t);
        if (it == kinds.end()) {
            // More than a message: the logged error makes the check after rendering in main_doc
            // fail, so a new limit type in the registry stops the document until it gets an entry
            // above.
            base::log_error("Unexpected limittype '" + t + "'");
            return member;
        }
        return member + " (" + it->second + ")";
    }

    // ---- profiles list

    std::string profiles_list() const {
        Table t = comparison_table();
        // This table is turned round: a row is an attribute of the profiles. The callback returns
        // raw text for one profile, and escaping happens here in one place.
        auto add = [&](const char* label, auto&& value_of) {
            std::vector<std::string> cells{label};
            for (const VulkanProfile* p : g_.profiles_) cells.push_back(cell(value_of(*p)));
            t.row(cells);
        };
        // An empty list shows as "-". Fallbacks are optional, and value_or makes an absent list
        // look the same as an empty one.
        auto names = [](const NameList& list) {
            return list.empty() ? std::string("-") : base::join(list, ", ");
        };
        add("Label", [](const VulkanProfile& p) { return p.label; });
        add("Description", [](const VulkanProfile& p) { return p.description; });
        add("Version", [](const VulkanProfile& p) { return p.version; });
        add("Required API version", [](const VulkanProfile& p) { return p.apiVersion; });
        add("Required profiles", [&](const VulkanProfile& p) { return names(p.profileRequirements); });
        add("Fallback profiles",
            [&](const VulkanProfile& p) { return names(p.fallbacks.value_or(NameList{})); });
        return t.render();
    }

    // ---- extensions

    std::string extensions() const {
        Table t = comparison_table();
        // The member pointer selects the instance or the device map, so both halves share this
        // code. It only decides which rows appear.
        auto add_section = [&](const char* name, const NameList& core, auto member) {
            // Starting from the core list gives a row to promoted extensions that no profile
            // names; the profiles' own extensions are then added without duplicates.
            NameList rows = core;
            for (const VulkanProfile* p : g_.profiles_)
                for (const auto& e : p->merge_capabilities.*member) add_unique(rows, e.key);
            sort_by_key(rows);
            t.section(name);
            for (const std::string& ext : rows) {
                std::vector<std::string> cells{manual_link(ext, ext)};
                const VulkanVersion* promoted = reg_.getExtensionPromotedToVersion(ext);
                for (const VulkanProfile* p : g_.profiles_) {
                    // The order of the tests sets the precedence: a required extension is ticked
                    // even if the profile's version already contains it. For one promoted to 1.2
                    // and not required, a 1.3 profile shows "1.2 Core" and a 1.1 profile a cross.
                    if (p->merge_capabilities.extensions.contains(ext))
                        cells.push_back(":heavy_check_mark:");
                    else if (promoted && promoted->number <= p->apiVersionNumber)
                        cells.push_back(version_text(promoted->number) + " Core");
                    else
                        cells.push_back(":x:");
                }
                t.row(cells);
            }
        };
        add_section("Instance extensions", g_.coreInstanceExtensions_,
                    &VulkanProfileCapabilities::instanceExtensions);
        add_section("Device extensions", g_.coreDeviceExtensions_,
                    &VulkanProfileCapabilities::deviceExtensions);
        return t.render();
    }

    // ---- features and limits share their sections: core versions in
    // ascending order, then extensions in sort-key order.

    // A section: a core version (whose members the registry may spread over
    // several feature groups of one number) or an extension.
    struct Scope {
        // Compared as a string by exact(), so it must be spelled as where() spells it: "Vulkan
        // 1.2" or the extension name.
        std::string name;
        // Pointers into the registry, which owns the maps.
        std::vector<const OrderedMap<VulkanStructMemberSet>*> members;

        // Knowing the member name is not enough, as unrelated structures may share one: the map's
        // entry has to list this structure too.
        bool has(const std::string& member, const std::string& structName) const {
            for (const auto* map : members)
                if (const VulkanStructMemberSet* set = map->find(member); set && set->hasStruct(structName))
                    return true;
            return false;
        }
    };

    std::vector<Scope> scopes(bool features) const {
        std::vector<const VulkanVersion*> versions;
        for (const auto& v : reg_.versions) versions.push_back(&v.value);
        // Ascending order is needed for more than looks: the merge below compares a version only
        // with the last section, so versions of one number must be neighbours.
        std::stable_sort(
            versions.begin(), versions.end(),
            [](const VulkanVersion* a, const VulkanVersion* b) { return a->number < b->number; });
        std::vector<Scope> out;
        for (const VulkanVersion* v : versions) {
            std::string name = "Vulkan " + version_text(v->number);
            // Opens a section only when the name changes. Two registry entries for 1.4 give one
            // "Vulkan 1.4" section with two maps.
            if (out.empty() || out.back().name != name) out.push_back({name, {}});
            out.back().members.push_back(features ? &v->features : &v->limits);
        }
        NameList exts;
        for (const auto& e : reg_.extensions) exts.push_back(e.key);
        sort_by_key(exts);
        for (const std::string& e : exts) {
            // The lookup cannot fail, since the name was read from this same map.
            const VulkanExtension& ext = *reg_.extensions.find(e);
            out.push_back({e, {features ? &ext.features : &ext.limits}});
        }
        return out;
    }

    // The structures that may hold a member, as the row's synonyms: for a
    // structure of a core version that version's set (1.1 for the 1.1
    // bundle), else the structure's aliases.
    NameList synonyms(const std::string& structName, const std::string& memberName, bool features) const {
        // With no synonyms the row still works: link_target falls back to the structure itself,
        // and values are looked up there alone.
        const VulkanStruct* s = reg_.structs.find(structName);
        if (!s) return {};
        // Copied because the 1.1 bundles replace it with 1.1, in line with where().
        std::optional<VulkanVersionNumber> version = s->definedByVersion;
        if (structName ==
            (features ? "VkPhysicalDeviceVulkan11Features" : "VkPhysicalDeviceVulkan11Properties"))
            version = VulkanVersionNumber(1, 1);
        if (version) {
            NameList out;
            // Does not stop at the first match, as several registry entries can have the same
            // number; their structures are joined into one list without duplicates.
            for (const auto& v : reg_.versions) {
                if (!(v.value.number == *version)) continue;
                const auto& map = features ? v.value.features : v.value.limits;
                if (const VulkanStructMemberSet* set = map.find(memberName))
                    for (const std::string& n : *set->structs) add_unique(out, n);
            }
            return out;
        }
        return *s->aliases;
    }

    // The structure a row links to: a synonym that is neither an alias nor a
    // Vulkan<N> bundle, else the structure itself.
    std::string link_target(const std::string& structName, const NameList& syns, bool features) const {
        // The suffix tells which bundles to pass over, such as VkPhysicalDeviceVulkan12Features
        // for features. A reader is sent to the smaller structure that explains the member rather
        // than to the bundle repeating it.
        const std::string bundle = features ? "Features" : "Properties";
        for (const std::string& n : syns) {
            const VulkanStruct* s = reg_.structs.find(n);
            // A synonym the registry does not know is passed over as well, as nothing shows
            // whether it is an alias.
            if (!s || s->isAlias) continue;
            if (base::starts_with(n, "VkPhysicalDeviceVulkan") && base::ends_with(n, bundle)) continue;
            return n;
        }
        return structName;
    }

    struct Row {
        std::string member;
        std::string structName;
    };

    // Rows of each section: every member a defined structure gives that the
    // scope's map knows with that structure among its structures.
    template <class RowCells>
    std::string scoped_table(const StructMembers& defined, bool features, RowCells&& row_cells) const {
        // Shared by features and limits: this decides sections and rows, and the callback turns a
        // row into its label and one cell per profile.
        Table t = comparison_table();
        for (const Scope& scope : scopes(features)) {
            std::vector<Row> rows;
            // Made anew for each section: a member appears once in a section but may appear again
            // in another one that knows it.
            std::set<std::string> seen;
            for (const auto& s : defined) {
                for (const std::string& m : s.value) {
                    // The scope is tested first, so a member is marked as seen only when it really
                    // gets a row. If two structures of the scope give it, the first one in
                    // "defined" becomes the row's structure.
                    if (!scope.has(m, s.key) || !seen.insert(m).second) continue;
                    rows.push_back({m, s.key});
                }
            }
            // A version or extension from which no profile gives a member gets no heading.
            if (rows.empty()) continue;
            // Rows are ordered by member name alone, whatever structure they came from.
            std::stable_sort(rows.begin(), rows.end(),
                             [](const Row& a, const Row& b) { return a.member < b.member; });
            t.section(cell(scope.name));
            for (const Row& r : rows) t.row(row_cells(scope, r));
        }
        return t.render();
    }

    std::string features() const {
        StructMembers defined;
        for (const VulkanProfile* p : g_.profiles_) {
            for (const auto& s : p->doc_capabilities.features) {
                std::string name = s.key;
                const Json* members = &s.value;
                // The wrapper holds its members one level down, under "features". Unwrapping it
                // here lets profiles that use the wrapper share rows with those that use
                // VkPhysicalDeviceFeatures directly.
                if (name == "VkPhysicalDeviceFeatures2" || name == "VkPhysicalDeviceFeatures2KHR") {
                    name = "VkPhysicalDeviceFeatures";
                    members = member_of(members, "features");
                    // A wrapper that gives no features object adds no rows.
                    if (!members || !members->is_object()) continue;
                }
                NameList& list = defined[base_name(name)];
                bool nested = false;
                for (auto it = members->begin(); it != members->end(); ++it) {
                    // Features are plain booleans. Anything else gets no row and is logged once
                    // per structure, which also keeps main_doc from writing the document.
                    if (!it->is_boolean()) {
                        nested = true;
                        continue;
                    }
                    add_unique(list, it.key());
                }
                if (nested)
                    base::log_error("Unexpected nested feature data in profile '" + p->key + "' structure '" +
                                    s.key + "'");
            }
        }
        return scoped_table(defined, true, [&](const Scope& scope, const Row& r) {
            NameList syns = synonyms(r.structName, r.member, true);
            std::vector<std::string> cells{manual_link(r.member, link_target(r.structName, syns, true))};
            for (const VulkanProfile* p : g_.profiles_) {
                const auto& view = p->doc_capabilities.features;
                const Json* value = nullptr;
                std::string found;
                // Does nothing once a value is found, so the order of the calls below is the
                // precedence: the row's own structure, its wrappers, then the synonyms. A false
                // counts as found, so it hides a true in a later structure; limits() treats its
                // synonyms differently.
                auto look = [&](const Json* object, const std::string& shown) {
                    if (value) return;
                    if (const Json* v = member_of(object, r.member)) value = v, found = shown;
                };
                look(view.find(r.structName), r.structName);
                // The wrapper is searched but the plain structure is reported, so that exact() and
                // the hover title judge the structure that defines the member.
                if (r.structName == "VkPhysicalDeviceFeatures")
                    for (const char* w : {"VkPhysicalDeviceFeatures2", "VkPhysicalDeviceFeatures2KHR"})
                        look(member_of(view.find(w), "features"), r.structName);
                for (const std::string& syn : syns) look(view.find(syn), syn);
                // False and absent both end as a cross. A true value is ticked when its structure
                // belongs to this section and gets a warning sign when only an equivalent
                // structure gave it.
                if (value && value->is_boolean() && value->get<bool>()) {
                    bool is_exact = exact(found, scope.name);
                    cells.push_back("<span title=\"" + html_attribute_value(title(is_exact, found)) + "\">" +
                                    (is_exact ? ":heavy_check_mark:" : ":warning:") + "</span>");
                } else {
                    cells.push_back(":x:");
                }
            }
            return cells;
        });
    }

    std::string limits() const {
        StructMembers defined;
        auto add_members = [&](const std::string& name, const Json* members) {
            // A wrapper without the inner object passes null here and adds nothing.
            if (!members || !members->is_object()) return;
            NameList& list = defined[name];
            for (auto it = members->begin(); it != members->end(); ++it) add_unique(list, it.key());
        };
        for (const VulkanProfile* p : g_.profiles_) {
            for (const auto& s : p->doc_capabilities.properties) {
                // Becomes the object that holds "limits" and "sparseProperties": the value itself
                // for VkPhysicalDeviceProperties, its "properties" member for the two wrappers,
                // and null for other structures.
                const Json* props = &s.value;
                if (s.key == "VkPhysicalDeviceProperties2" || s.key == "VkPhysicalDeviceProperties2KHR")
                    props = member_of(props, "properties");
                else if (s.key != "VkPhysicalDeviceProperties")
                    props = nullptr;
                if (props) {
                    // The two inner objects are filed under their own structure names, so their
                    // rows are linked and labelled as members of VkPhysicalDeviceLimits and
                    // VkPhysicalDeviceSparseProperties.
                    add_members("VkPhysicalDeviceLimits", member_of(props, "limits"));
                    add_members("VkPhysicalDeviceSparseProperties", member_of(props, "sparseProperties"));
                    continue;
                }
                add_members(base_name(s.key), &s.value);
            }
        }
        return scoped_table(defined, false, [&](const Scope& scope, const Row& r) {
            NameList syns = synonyms(r.structName, r.member, false);
            std::vector<std::string> cells{
                manual_link(limit_name(r.member, r.structName), link_target(r.structName, syns, false))};
            for (const VulkanProfile* p : g_.profiles_) {
                const auto& view = p->doc_capabilities.properties;
                const Json* value = nullptr;
                std::string found;
                // No profile key carries these two names, as the values sit inside a properties
                // structure; the row has to be traced back the way the first pass took it apart.
                if (r.structName == "VkPhysicalDeviceLimits" ||
                    r.structName == "VkPhysicalDeviceSparseProperties") {
                    const char* part =
                        r.structName == "VkPhysicalDeviceLimits" ? "limits" : "sparseProperties";
                    // The later wrapper wins.
                    for (const char* w : {"VkPhysicalDeviceProperties", "VkPhysicalDeviceProperties2",
                                          "VkPhysicalDeviceProperties2KHR"}) {
                        const Json* props = view.find(w);
                        // Only the numbered wrappers have the extra "properties" level; the plain
                        // structure holds the part directly.
                        if (std::string_view(w) != "VkPhysicalDeviceProperties")
                            props = member_of(props, "properties");
                        if (const Json* v = member_of(member_of(props, part), r.member)) value = v, found = w;
                    }
                } else if (const Json* v = member_of(view.find(r.structName), r.member)) {
                    value = v, found = r.structName;
                }
                // Synonyms are asked only when the row's own structure gave nothing.
                for (const std::string& syn : syns) {
                    if (value) break;
                    const Json* v = member_of(view.find(syn), r.member);
                    // A zero, false or empty value in an equivalent structure is passed over, so
                    // the cell stays "-" unless a later synonym says more. In the row's own
                    // structure such a value is shown.
                    if (truthy(v)) value = v, found = syn;
                }
                cells.push_back(value ? property_cell(*value, found, scope.name) : "-");
            }
            return cells;
        });
    }

    // ---- queue families

    // The value of `member` of `structName` in one entry (a queue family or
    // a format): under the structure itself (or the wrappers `wrappers`,
    // inside their `inner` object), else under an alias when it says
    // something. Sets `found` to the structure it was found under.
    const Json* entry_value(const Json& entry, const std::string& structName, const std::string& member,
                            const std::vector<std::pair<std::string, std::string>>& wrappers,
                            std::string& found) const {
        const Json* value = nullptr;
        // Presence is enough here: a zero in the structure itself is shown, and neither wrappers
        // nor aliases can replace it. Those count only when truthy.
        if (const Json* v = member_of(member_of(&entry, structName), member)) value = v, found = structName;
        for (const auto& [w, inner] : wrappers) {
            if (value) break;
            const Json* object = member_of(&entry, w);
            // An empty inner name means that the member lies directly in the wrapper, as in
            // VkFormatProperties3.
            if (!inner.empty()) object = member_of(object, inner);
            const Json* v = member_of(object, member);
            if (truthy(v)) value = v, found = w;
        }
        if (!value)
            if (const VulkanStruct* s = reg_.structs.find(structName))
                for (const std::string& alias : *s->aliases) {
                    const Json* v = member_of(member_of(&entry, alias), member);
                    if (truthy(v)) {
                        value = v, found = alias;
                        break;
                    }
                }
        return value;
    }

    static void add_sorted(StructMembers& map, const std::string& name, const Json* members) {
        if (!members || !members->is_object()) return;
        // Created only after the check above, so a structure that is no object leaves no entry
        // behind.
        NameList& list = map[name];
        for (auto it = members->begin(); it != members->end(); ++it) add_unique(list, it.key());
        // Sorted again after each addition, because add_unique may add members of another profile
        // out of order. Only members are sorted; structures stay in order of first appearance.
        std::sort(list.begin(), list.end());
    }

    std::string queue_families() const {
        // Position -> structures used there by any profile, with the union
        // of their members.
        std::vector<StructMembers> positions;
        for (const VulkanProfile* p : g_.profiles_) {
            const auto& entries = p->doc_capabilities.queueFamiliesProperties;
            // Grows to the longest list and never shrinks. Families are matched by position: with
            // 3 families in one profile and 1 in another there are three sections.
            if (positions.size() < entries.size()) positions.resize(entries.size());
            for (size_t i = 0; i < entries.size(); ++i) {
                if (!entries[i].is_object()) continue;
                for (auto it = entries[i].begin(); it != entries[i].end(); ++it) {
                    // Both wrappers are taken apart into VkQueueFamilyProperties; entry_value gets
                    // the same pairs below to find the values again.
                    if (it.key() == "VkQueueFamilyProperties2" || it.key() == "VkQueueFamilyProperties2KHR")
                        add_sorted(positions[i], "VkQueueFamilyProperties",
                                   member_of(&*it, "queueFamilyProperties"));
                    else
                        add_sorted(positions[i], base_name(it.key()), &*it);
                }
            }
        }
        const std::vector<std::pair<std::string, std::string>> wrappers = {
            {"VkQueueFamilyProperties2", "queueFamilyProperties"},
            {"VkQueueFamilyProperties2KHR", "queueFamilyProperties"}};
        Table t = comparison_table();
        for (size_t i = 0; i < positions.size(); ++i) {
            // The position as the profile gives it, counted from 0.
            t.section("Queue family #" + std::to_string(i));
            for (const auto& s : positions[i]) {
                for (const std::string& m : s.value) {
                    std::vector<std::string> cells{manual_link(limit_name(m, s.key), s.key)};
                    for (const VulkanProfile* p : g_.profiles_) {
                        const auto& entries = p->doc_capabilities.queueFamiliesProperties;
                        // Blank means that the profile has no family at this position. A "-" means
                        // that it has one, but no value for this member was found in it.
                        if (i >= entries.size()) {
                            cells.push_back("");
                            continue;
                        }
                        std::string found;
                        // Wrappers apply to the base structure only; for others an empty list is
                        // passed, so just the structure and its aliases are searched.
                        const Json* v = entry_value(
                            entries[i], s.key, m,
                            s.key == "VkQueueFamilyProperties" ? wrappers : decltype(wrappers){}, found);
                        cells.push_back(v ? property_cell(*v, found, std::nullopt) : "-");
                    }
                    t.row(cells);
                }
            }
        }
        return t.render();
    }

    // ---- formats

    std::string canonical_format(const std::string& name) const {
        // Older and vendor spellings of a format lead to one name, so they share a section.
        // Without an alias entry the name is kept.
        if (const VulkanEnum* e = reg_.enums.find("VkFormat"))
            if (const std::string* target = e->aliasValues.find(name)) return *target;
        return name;
    }

    std::string formats() const {
        std::map<std::string, StructMembers> defined;  // in name order
        for (const VulkanProfile* p : g_.profiles_) {
            for (const auto& f : p->doc_capabilities.formats) {
                StructMembers& structs = defined[canonical_format(f.key)];
                for (auto it = f.value.begin(); it != f.value.end(); ++it) {
                    const std::string& s = it.key();
                    // The versions of this structure are joined into one set of rows. Version 2
                    // nests its members under "formatProperties", while version 3 holds them
                    // directly.
                    if (s == "VkFormatProperties2" || s == "VkFormatProperties2KHR")
                        add_sorted(structs, "VkFormatProperties", member_of(&*it, "formatProperties"));
                    else if (s == "VkFormatProperties3" || s == "VkFormatProperties3KHR")
                        add_sorted(structs, "VkFormatProperties", &*it);
                    else
                        add_sorted(structs, base_name(s), &*it);
                }
            }
        }
        // The order is the order of search after the structure itself: the first wrapper with a
        // truthy value supplies the cell and its hover title.
        const std::vector<std::pair<std::string, std::string>> wrappers = {
            {"VkFormatProperties", ""},
            {"VkFormatProperties2", "formatProperties"},
            {"VkFormatProperties2KHR", "formatProperties"},
            {"VkFormatProperties3", ""},
            {"VkFormatProperties3KHR", ""}};
        Table t = comparison_table();
        for (const auto& [format, structs] : defined) {
            t.section(cell(format));
            for (const auto& s : structs) {
                // Marks the joined rows: they link to VkFormatProperties3 and are searched through
                // the wrappers, while other structures link to themselves.
                bool base = s.key == "VkFormatProperties";
                for (const std::string& m : s.value) {
                    std::vector<std::string> cells{
                        manual_link(limit_name(m, s.key), base ? "VkFormatProperties3" : s.key)};
                    for (const VulkanProfile* p : g_.profiles_) {
                        const Json* entry = p->doc_capabilities.formats.find(format);
                        if (!entry) {
                            // Blank says that there is no entry under this format name, unlike
                            // "-", which says that the entry gives no value for the member.
                            cells.push_back("");
                            continue;
                        }
                        std::string found;
                        const Json* v =
                            entry_value(*entry, s.key, m, base ? wrappers : decltype(wrappers){}, found);
                        cells.push_back(v ? property_cell(*v, found, std::nullopt) : "-");
                    }
                    t.row(cells);
                }
            }
        }
        return t.render();
    }

    // ---- video profiles

    const VulkanProfileVideoProfile* video_of(const VulkanProfile& p, const std::string& name) const {
        // Null when the profile does not have the video profile; apart from the definition,
        // callers must expect that for some columns.
        return p.doc_capabilities.videoProfilesByName.find(name);
    }

    std::string video_profiles() const {
        NameList names;
        for (const VulkanProfile* p : g_.profiles_)
            for (const auto& v : p->doc_capabilities.videoProfilesByName) add_unique(names, v.key);
        std::sort(names.begin(), names.end());
        Table t = comparison_table();
        for (const std::string& name : names) {
            std::vector<std::string> cells{cell(name)};
            for (const VulkanProfile* p : g_.profiles_)
                cells.push_back(video_of(*p, name) ? ":heavy_check_mark:" : ":x:");
            t.row(cells);
        }
        // The overview table comes first and is followed by one detailed part per name. These
        // names come from the profiles themselves, which is what video_profile() relies on.
        std::string out = t.render();
        for (const std::string& name : names) out += video_profile(name);
        return out;
    }

    std::string video_cell(const Json* value, const std::string& structName) const {
        // The structure name is unused in this case, so callers may pass the empty name that a
        // failed lookup leaves.
        if (!value) return "-";
        return "<span title=\"" +
               html_attribute_value("defined in " + structName + " (" + where(structName) + ")") + "\">" +
               cell(format_value(*value)) + "</span>";
    }

    // The value of `member` under `structName` or its first alias present in
    // `object`; `found` names the structure.
    const Json* struct_member(const Json& object, const std::string& structName, const std::string& member,
                              std::string& found) const {
        // Only the first structure present is searched. If it lacks the member the result is null,
        // even when an alias further on has it.
        return member_of(struct_object(object, structName, found), member);
    }
    const Json* struct_object(const Json& object, const std::string& structName, std::string& found) const {
        // The requested name goes before its aliases. "found" is set only on success.
        if (const Json* s = member_of(&object, structName)) {
            found = structName;
            return s;
        }
        if (const VulkanStruct* s = reg_.structs.find(structName))
            for (const std::string& alias : *s->aliases)
                if (const Json* a = member_of(&object, alias)) {
                    found = alias;
                    return a;
                }
        return nullptr;
    }

    std::string video_profile(const std::string& name) const {
        // Requires a name that at least one profile has, since the result is used without a check.
        // The codec and the definition table come from this first profile; the later tables
        // compare them all.
        const VulkanProfileVideoProfile* first = nullptr;
        for (const VulkanProfile* p : g_.profiles_)
            if ((first = video_of(*p, name))) break;
        const VulkanVideoCodec& codec = *first->codec;
        std::string out = "\n### " + cell(name) + "\n\n#### Video Profile Definition\n\n";

        // Definition: the first profile's values, `*` where it gives none.
        std::string definition = "| Profile member | Value |\n|----------------|-------|\n";
        // The generic structure leads, then those the codec adds; the capabilities and formats
        // below are built the same way.
        NameList profile_structs{"VkVideoProfileInfoKHR"};
        for (const auto& s : codec.profileStructs) profile_structs.push_back(s.key);
        for (const std::string& sname : profile_structs) {
            const VulkanStruct* s = reg_.structs.find(sname);
            // Without a registry entry there is no member list to print.
            if (!s) continue;
            definition += "| **" + cell(base_name(sname)) + "** |\n";
            for (const auto& m : *s->members) {
                std::string found;
                const Json* v = struct_member(first->profile(), sname, m.key, found);
                definition +=
                    "| " + manual_link(m.key, sname) + " | " + (v ? cell(plain_value(*v)) : "*") + " |\n";
            }
        }
        out += definition;

        // Capabilities.
        out += "\n#### Video Capabilities\n\n";
        NameList cap_structs{"VkVideoCapabilitiesKHR"};
        for (const auto& s : codec.capabilities) cap_structs.push_back(s.key);
        Table caps = comparison_table();
        for (const std::string& sname : cap_structs) {
            const VulkanStruct* s = reg_.structs.find(sname);
            if (!s) continue;
            std::vector<std::string> rows;
            // Kept apart from the rows: a structure that a profile gives without any known member
            // still gets its heading, and one that no profile gives is left out.
            bool given = false;
            for (const auto& m : *s->members) {
                bool any = false;
                for (const VulkanProfile* p : g_.profiles_) {
                    std::string found;
                    const VulkanProfileVideoProfile* vp = video_of(*p, name);
                    if (!vp) continue;
                    if (struct_object(vp->capabilities(), sname, found)) given = true;
                    // Rows are limited to members that some profile gives; the definition table,
                    // in contrast, lists every member of a known structure.
                    if (struct_member(vp->capabilities(), sname, m.key, found)) any = true;
                }
                if (any) rows.push_back(m.key);
            }
            if (!given) continue;
            caps.section(cell(base_name(sname)));
            for (const std::string& m : rows) {
                std::vector<std::string> cells{manual_link(limit_name(m, sname), sname)};
                for (const VulkanProfile* p : g_.profiles_) {
                    const VulkanProfileVideoProfile* vp = video_of(*p, name);
                    std::string found;
                    const Json* v = vp ? struct_member(vp->capabilities(), sname, m, found) : nullptr;
                    cells.push_back(video_cell(v, found));
                }
                caps.row(cells);
            }
        }
        out += caps.render();

        // Formats: per category, as many sections as one profile has entries.
        out += "\n#### Video Formats\n\n";
        Table formats = comparison_table();
        for (const auto& category : codec.formats) {
            // profile -> its entries of this category
            std::vector<std::vector<const Json*>> entries(g_.profiles_.size());
            // Decides how often the category is repeated. With 2 entries in one profile and 1 in
            // another there are sections #1 and #2, and the second profile's cells in #2 are
            // blank.
            size_t most = 0;
            for (size_t i = 0; i < g_.profiles_.size(); ++i) {
                const VulkanProfileVideoProfile* vp = video_of(*g_.profiles_[i], name);
                if (!vp) continue;
                // A format can fall into several categories and is then listed in each. The match
                // is by address, so it depends on the lookup returning pointers to the categories
                // held by this codec.
                for (const Json& f : vp->formats())
                    for (const VulkanVideoFormat* c :
                         codec.getVideoFormatCategoriesForFormat(f, vp->capabilities(), reg_))
                        if (c == &category.value) entries[i].push_back(&f);
                most = std::max(most, entries[i].size());
            }
            if (most == 0) continue;
            NameList structs{"VkVideoFormatPropertiesKHR"};
            for (const auto& s : category.value.properties) structs.push_back(s.key);
            // Chosen once per category over all its entries, so that the numbered sections below
            // show the same rows.
            NameList counted;
            for (const std::string& sname : structs)
                if (video_struct_counts(sname, entries)) counted.push_back(sname);
            for (size_t n = 0; n < most; ++n) {
                // Counted from 1 for the reader, unlike the queue families, which keep their
                // index.
                formats.section(cell(category.value.name + " Format #" + std::to_string(n + 1)));
                for (const std::string& sname : counted) {
                    // Not null: video_struct_counts() rejects structures that the registry does
                    // not know.
                    const VulkanStruct* s = reg_.structs.find(sname);
                    for (const auto& m : *s->members) {
                        std::vector<std::string> cells{manual_link(limit_name(m.key, sname), sname)};
                        for (size_t i = 0; i < g_.profiles_.size(); ++i) {
                            if (entries[i].size() <= n) {
                                cells.push_back("");
                                continue;
                            }
                            std::string found;
                            const Json* v = struct_member(*entries[i][n], sname, m.key, found);
                            cells.push_back(video_cell(v, found));
                        }
                        formats.row(cells);
                    }
                }
            }
        }
        out += formats.render();
        return out;
    }

    // A format-properties structure counts when a profile that gives it may
    // use it: the structure (or an alias) comes with a core version not
    // above the profile's, or with an extension the profile requires.
    bool video_struct_counts(const std::string& sname,
                             const std::vector<std::vector<const Json*>>& entries) const {
        const VulkanStruct* s = reg_.structs.find(sname);
        if (!s) return false;
        for (size_t i = 0; i < g_.profiles_.size(); ++i) {
            const VulkanProfile& p = *g_.profiles_[i];
            // The outer index of entries runs parallel to g_.profiles_, so the structure is judged
            // against the version and extensions of the very profile that gave it.
            for (const Json* e : entries[i]) {
                // An alias counts as giving the structure, but presence alone does not decide: the
                // tests below must also hold. One matching profile is enough for the rows to
                // appear in the whole table.
                bool gives = member_of(e, sname) != nullptr;
                for (const std::string& alias : *s->aliases) gives = gives || member_of(e, alias);
                if (!gives) continue;
                for (const std::string& alias : *s->aliases) {
                    const VulkanStruct* a = reg_.structs.find(alias);
                    if (!a) continue;
                    // A structure that came with 1.3 does not pass this test for a 1.2 profile;
                    // one of its extensions must then be among those the profile requires.
                    if (a->definedByVersion && *a->definedByVersion <= p.apiVersionNumber) return true;
                    for (const std::string& ext : a->definedByExtensions)
                        if (p.doc_capabilities.extensions.contains(ext)) return true;
                }
            }
        }
        return false;
    }

    const VulkanProfilesDocGenerator& g_;
    const VulkanRegistry& reg_;
};

// ---------------------------------------------------------------------------

VulkanProfilesDocGenerator::VulkanProfilesDocGenerator(const VulkanRegistry& registry,
                                                       const VulkanProfilesFiles& files)
    : registry_(registry), maxRequiredCoreVersion_(1, 0) {
    // Profiles with several variants are left out. The rest are kept as pointers into files, which
    // therefore has to outlive the generator.
    for (const auto& p : files.profiles)
        if (!p.value.multiple_variants) profiles_.push_back(&p.value);
    // Fixes the column order for the whole document, with the same key as the extension rows:
    // "VP_KHR_a" comes before "VP_EXT_b".
    std::stable_sort(profiles_.begin(), profiles_.end(), [](const VulkanProfile* a, const VulkanProfile* b) {
        return sort_KHR_EXT_first(a->key) < sort_KHR_EXT_first(b->key);
    });
    if (profiles_.empty())
        base::log_error("No valid non-variant profiles were found to generate documentation.");
    // Starts from 1.0 and ends as the highest version that any documented profile requires.
    for (const VulkanProfile* p : profiles_)
        if (maxRequiredCoreVersion_ < p->apiVersionNumber) maxRequiredCoreVersion_ = p->apiVersionNumber;
    for (const auto& e : registry.extensions) {
        const VulkanVersion* v = registry.getExtensionPromotedToVersion(e.key);
        // Keeps extensions that are core by that highest version: if it is 1.3, one promoted to
        // 1.2 is listed and one promoted to 1.4 is not. Those never promoted are left to the
        // profiles that name them.
        if (!v || maxRequiredCoreVersion_ < v->number) continue;
        if (e.value.type == "instance") coreInstanceExtensions_.push_back(e.key);
        if (e.value.type == "device") coreDeviceExtensions_.push_back(e.key);
    }
}

// Renders anew on each call; nothing is cached.
std::string VulkanProfilesDocGenerator::text() const { return Writer(*this).write(); }

// Renders and writes without looking at logged errors. main_doc needs that check between the two
// steps, so it calls text() and commits the result itself.
void VulkanProfilesDocGenerator::generate(const std::string& path) const {
    base::log_info("Generating '" + path + "'...");
    base::OutputSet out;
    out.add(path, text());
    out.commit();
}

// ---------------------------------------------------------------------------

void main_doc(const base::Options& o) {
    // Missing and empty values are treated alike and end the command before anything is read.
    std::optional<std::string> input = o.text("input"), output = o.text("output");
    if (!input || !output || input->empty() || output->empty())
        throw base::Error(
            "Generating markdown documentation requires specifying --registry, --input, and --output");
    std::string api = o.text("api").value_or("vulkan");
    std::optional<std::string> registry_option = o.text("registry");
    // Validation runs before the registry and the profiles are loaded, so a failure costs no
    // further work and leaves an existing output as it was.
    if (o.flag("validate")) {
        schema::ValidateOptions v;
        v.input = *input;
        v.schema = o.text("schema");
        v.api = api;
        v.registry = registry_option;
        if (schema::main_validate(v).failed())
            throw base::Error("Validation of '" + *input + "' failed; no documentation was generated");
    }
    std::string registry_path = model::resolve_registry_path(registry_option);
    // Owns the registry. The generator keeps a reference to it, so it is declared first and
    // destroyed last.
    std::unique_ptr<VulkanRegistry> registry_model = loadOrBuildVulkanRegistry(registry_path, api);
    const VulkanRegistry& registry = *registry_model;

    // Loaded as every other command loads profiles: named files must be
    // profile files, unreadable ones are reported, directories are read in
    // name order.
    profiles::DocumentMap loaded = profiles::load_profiles_jsons(*input);
    // Done before the cycle search and the parsing, both of which follow the chains of required
    // profiles.
    profiles::check_required_chain_length(loaded, "doc does not follow so many (nothing was written)");
    // Without a value every loaded profile is wanted; with one, only the names in the list.
    std::optional<NameList> filter;
    // Names may hold commas: those the loaded files define are joined again.
    if (auto names = o.text("input_profiles")) filter = profiles::profile_names_of_list(*names, loaded);
    // Errors the generator reports (an unknown structure, a required-profile
    // chain it cannot follow) leave the document incomplete: nothing is written.
    const size_t errors_before = base::errors_logged();
    VulkanProfilesFiles files;
    // The generator needs both members; a profile file may lack "capabilities".
    for (auto& [path, doc] : loaded)
        if (doc.contains("profiles") && doc.contains("capabilities"))
            files.json_profiles_database.add(std::move(doc));
    // Required profiles are resolved across every loaded file; a cycle among
    // them has no order to document.
    NameList roots;
    // The search for cycles starts from the requested profiles, or from every profile in the
    // usable files when no list was given.
    if (filter) {
        roots = *filter;
    } else {
        for (const Json& doc : files.json_profiles_database.json_files())
            for (auto it = doc["profiles"].begin();
                 doc["profiles"].is_object() && it != doc["profiles"].end(); ++it)
                roots.push_back(it.key());
    }
    for (const std::string& name : roots)
        if (auto cycle = files.json_profiles_database.findRequiredProfileCycle(name))
            throw base::Error(
                "Profile '" + cycle->front() +
                "' requires itself through its required profiles: " + base::join(*cycle, " -> "));
    // Called after parsing and again after rendering, since both can log errors without throwing.
    auto stop_on_errors = [&] {
        if (base::errors_logged() != errors_before)
            throw base::Error("The documentation of '" + *input +
                              "' has errors (above); nothing was written to '" + *output + "'");
    };
    // A profile the model cannot read fully would be missing from the
    // documentation or wrong in it: the generator does not run on it.
    for (const Json& doc : files.json_profiles_database.json_files())
        files.parseProfiles(registry, doc["profiles"], doc["capabilities"], filter);
    stop_on_errors();

    if (filter) {
        // Checked only after parsing, which fills files.profiles. The missing names are collected
        // first, so that one message reports them together.
        NameList missing;
        for (const std::string& name : *filter)
            if (!files.profiles.contains(name)) add_unique(missing, name);
        if (!missing.empty())
            throw base::Error("Profile(s) specified in '--input-profiles' not found in database: " +
                              base::join(missing, ", "));
    }
    VulkanProfilesDocGenerator generator(registry, files);
    // A document without a profile to compare is no documentation: the
    // generator has logged why, and an existing file stays as it was.
    if (generator.profiles().empty()) throw base::ExitRequest(1);
    base::log_info("Generating '" + *output + "'...");
    // The whole text is made in memory before any output is opened. An error logged while
    // rendering, such as an unexpected limit type, is caught by the next line and no file is
    // touched.
    std::string text = generator.text();
    stop_on_errors();
    base::OutputSet out;
    out.add(*output, std::move(text));
    out.commit();
}

// Describes the command and ties it to main_doc. The handler reads options by name without the
// leading dashes and with underscores inside: "--input-profiles" arrives as "input_profiles".
// Renaming an option here means changing its lookup there.
base::CommandSpec doc_command() {
    using base::text_option;
    return {"doc",
            "Generate markdown documentation for Vulkan profiles.",
            {base::api_option(),
             text_option({"--registry", "-r"}, false, "Use specified registry file instead of vk.xml."),
             text_option({"--input", "-i"}, true, "Path to directory with profiles."),
             text_option({"--input-profiles"}, false, "Comma separated list of profiles."),
             text_option({"--output", "-o"}, true, "Output markdown file for profiles documentation.")},
            {"validate", "schema"},
            main_doc};
}

}  // namespace caplume::gen
