/*
 * Turns a set of Vulkan profiles into the text of a C++ library, either as a header and source
 * pair or as one header-only file, by filling named templates. The constructor does the work
 * through a short-lived Impl: check() validates the profiles and sorts them into a table,
 * privateData() renders their tables and functions, and defs() renders the public macros. The
 * order matters, because rendering the private data records which platform or beta guards a
 * profile names, and defs() reads that record. ValueWriter translates JSON values into fill
 * statements and C predicates, which functions() groups into switch cases by structure. Both
 * rendered texts stay in the generator, and header(), source() and headerOnly() wrap them in file
 * templates. Input that fails a check ends in a base::Error.
 */
#include "gen/library/library_generator.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

#include "base/error.h"
#include "base/logging.h"
#include "base/text.h"
#include "gen/c_identifiers.h"
#include "gen/c_text.h"
#include "gen/printer.h"
#include "gen/registry_views.h"
#include "library_templates.h"
#include "profiles/member_values.h"

namespace caplume::gen {

namespace {

using base::Json;

// The checks test `size >= kMaxNameSize`, so the longest accepted name has 255 bytes and leaves
// one for the zero.
constexpr size_t kMaxNameSize = 256;  // VP_MAX_PROFILE_NAME_SIZE, terminating zero included

const Template& tmpl(std::string_view name) { return library_templates().get(name); }

std::string lit(std::string_view text) { return c_string_literal(text); }

// Text for messages: the name as a C string literal, so control characters
// and quotes show.
std::string shown(std::string_view text) { return c_string_literal(text.substr(0, 80)); }

// Being [[noreturn]], this lets callers use the tested pointer or value right after the check
// without an else branch.
[[noreturn]] void fail(const std::string& message) { throw base::Error(message); }

// Cuts a leading "Vk" and lowers the first letter that remains: VkPhysicalDeviceFeatures2 becomes
// physicalDeviceFeatures2. A name without the prefix keeps its whole text.
std::string variable_name(std::string_view structName) {
    std::string s(structName.substr(base::starts_with(structName, "Vk") ? 2 : 0));
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF. The emptiness test protects s[0], for instance when the name is just "Vk".
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

// One statement that writes a profile value: a template of its own
// (fill_assign.cpp, fill_or.cpp, fill_copy.cpp) and what fills its holes.
struct Fill {
    // A view and not a copy, so it must refer to text that outlives the Fill. ValueWriter passes
    // string literals.
    std::string_view templ;
    std::string target;    // the member written through `s`
    std::string value;     // a checked C expression
    // Zero stands for "not a copy", and functions() then leaves the size out of the template
    // variables. A copied text gives at least 1, because its terminating zero is counted.
    std::size_t size = 0;  // bytes copied, for fill_copy.cpp
};

// The checked values of a member: how to write them and the C predicates
// that compare them.
struct Emitted {
    std::vector<Fill> fills;
    // The count need not match `fills`: a range of two values gives two fills and two predicates,
    // while a feature set to false gives a fill and no predicate.
    std::vector<std::string> predicates;
};

// Translates JSON values to C by recursion: structure() walks the members, member() branches on
// their shape, scalar() yields the C expression and compare() the test on it. The methods are
// const but still grow the caller's guard list through a reference, so that list must outlive the
// writer.
class ValueWriter {
  public:
    // `protects` collects the guards of the platform and beta enumerants
    // the written values name.
    ValueWriter(const VulkanRegistry& reg, std::string where, NameList& protects)
        : reg_(reg), where_(std::move(where)), protects_(protects) {}

    // Members of `st` from the object `values`, written through `access`
    // ("s->" or "s->properties.").
    void structure(const VulkanStruct& st, const std::string& access, const Json& values,
                   const std::optional<std::string>& parentLimit, Emitted& out) const {
        // Iterating a value of another kind would not yield member names, so it is refused here
        // with the profile and block in the message. This also covers nested structures, which
        // come back through this method.
        if (!values.is_object()) fail(where_ + ": the value of structure '" + st.name + "' is not an object");
        // The names are collected and sorted first, so the order of the generated statements
        // follows the member names and not the order of the JSON object.
        std::vector<std::string> names;
        for (auto it = values.begin(); it != values.end(); ++it) names.push_back(it.key());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const VulkanStructMember* m = st.members->find(name);
            if (!m) fail(where_ + ": structure '" + st.name + "' has no member " + shown(name));
            // A member's own limittype wins over the one inherited from the structure around it.
            // Calls for a top-level structure pass nullopt, so there a member without a limittype
            // has none.
            member(st, *m, access, values[name], m->limittype ? m->limittype : parentLimit, out);
        }
    }

  private:
    // Gives the start of an error message, such as: Profile "VP_x", block "b", member
    // 'VkFoo::bar'.
    std::string at(const VulkanStruct& st, const VulkanStructMember& m) const {
        return where_ + ", member '" + st.name + "::" + m.name + "'";
    }

    // Branches in a fixed order: sized arrays, nested structures, bitmasks, then single values.
    // Every branch but the last returns, so the code after it can assume that shape is ruled out.
    void member(const VulkanStruct& st, const VulkanStructMember& m, const std::string& access, const Json& v,
                const std::optional<std::string>& limit, Emitted& out) const {
        // The C expression of the member as seen from the filler: access "s->properties." and
        // member "limits" give "s->properties.limits". The same text serves as assignment target
        // and as left side of the predicates.
        const std::string a = access + m.name;
        const profiles::MemberShape shape = member_shape(reg_, st, m);
        // Must come before the branches below, because they read the JSON value with typed getters
        // and do not test its kind again.
        if (auto problem = profiles::member_value_problem(types_, shape, v))
            fail(at(st, m) + ": " + *problem);
        // The library's structures have no storage behind such a pointer.
        if (shape.dynamic_length && !shape.length)
            fail(at(st, m) + ": arrays of dynamic size are not supported");
        if (shape.length) {
            // The declared length of the C array, which may differ from the length of the given
            // value.
            const int64_t n = *shape.length;
            if (m.type == "char") {
                // The value holds no NUL (checked), so both copy and
                // comparison see all of it.
                const std::string& text = v.get_ref<const std::string&>();
                std::string l = lit(text);
                // The size is that of the text plus its zero, not that of the array: "abc" copies
                // 4 bytes into a char[256], and the rest of the array is left untouched.
                out.fills.push_back({"fill_copy.cpp", a, l, text.size() + 1});
                // The bound is the array's declared length, so the comparison cannot read past the
                // member. Since it is not the length of the text, a device that reports "abcd"
                // does not match "abc".
                out.predicates.push_back("strncmp(" + a + ", " + l + ", " + std::to_string(n) + ") == 0");
                return;
            }
            // All elements are translated before any predicate is written, because the range case
            // below needs both ends at once.
            std::vector<std::string> values;
            for (const Json& e : v) values.push_back(scalar(st, m, e));
            // The loop runs over the given values and not up to the declared length, so only
            // indexes that have a value are assigned.
            for (size_t i = 0; i < values.size(); ++i)
                out.fills.push_back({"fill_assign.cpp", a + "[" + std::to_string(i) + "]", values[i]});
            std::string lt = limit.value_or("");
            // The device's range has to enclose the profile's. For the value [1, 64] the
            // predicates are `a[0] <= 1` and `a[1] >= 64`, so a device range of 1 to 128 passes
            // and one of 2 to 128 fails.
            if (lt == "range" && values.size() == 2) {
                out.predicates.push_back(a + "[0] <= " + values[0]);
                out.predicates.push_back(a + "[1] >= " + values[1]);
                return;
            }
            // The other arrays are compared element by element, index against index, with the rule
            // of the member's limittype applied to each. A "range" that does not have two values
            // also ends up here.
            for (size_t i = 0; i < values.size(); ++i)
                compare(st, m, a + "[" + std::to_string(i) + "]", values[i], limit, false, out);
            return;
        }
        // The nested structure is written in place by extending the access path, as in
        // "s->properties.limits.", and not as a case of its own. The current limit is handed down
        // for members that have none.
        if (const VulkanStruct* nested = reg_.structs.find(m.type)) {
            structure(*nested, a + ".", v, limit, out);
            return;
        }
        if (reg_.bitmasks.find(m.type)) {
            if (v.empty()) return;  // asks for nothing
            // Repeated names are dropped and the order is kept: ["A", "B", "A"] becomes (A | B).
            // The guard of a bit is looked up when its name is first added.
            std::vector<std::string> bits;
            for (const Json& e : v) {
                std::string bit = e.get<std::string>();
                if (add_unique(bits, bit)) note_enumerant(bit);
            }
            // The parentheses are required: `==` binds tighter than `|` in C, so `a == A | B`
            // would compare with A alone.
            std::string e = "(" + base::join(bits, " | ") + ")";
            out.fills.push_back({"fill_or.cpp", a, e});
            // A missing limittype is looked up as the empty string. A rule of equality demands the
            // same set of bits, so extra device bits fail it; otherwise the decision is left to
            // vpCheckFlags in the generated library.
            const auto rule = profiles::limit_rule(limit.value_or(""));
            if (rule && rule->equal)
                out.predicates.push_back(a + " == " + e);
            else
                out.predicates.push_back("vpCheckFlags(" + a + ", " + e + ")");
            return;
        }
        // The same expression is used for the assignment and for the predicate, so what the
        // library writes and what it tests cannot drift apart.
        std::string e = scalar(st, m, v);
        out.fills.push_back({"fill_assign.cpp", a, e});
        // The boolean argument is true only for a JSON false. The filler still writes VK_FALSE in
        // that case; it is the comparison that compare() may leave out.
        compare(st, m, a, e, limit, v.is_boolean() && !v.get<bool>(), out);
    }

    // The C expression of one scalar value, already checked against the
    // member type.
    std::string scalar(const VulkanStruct& st, const VulkanStructMember& m, const Json& v) const {
        // Array elements arrive here one at a time, so this check names the member whose element
        // has the wrong type before a typed getter reads it.
        if (auto problem = profiles::scalar_value_problem(types_, m.type, v))
            fail(at(st, m) + ": " + *problem);
        if (m.type == "VkBool32") return v.get<bool>() ? "VK_TRUE" : "VK_FALSE";
        if (profiles::is_real_type(m.type)) return c_real(v.get<double>(), m.type).str();
        // Unsigned and signed JSON numbers are read through different 64-bit types because neither
        // covers the other: 18446744073709551615 does not fit int64_t, and -1 does not fit
        // uint64_t.
        if (profiles::integer_type(m.type))
            return (v.is_number_unsigned() ? c_unsigned(m.type, v.get<uint64_t>())
                                           : c_integer(m.type, v.get<int64_t>()))
                .str();
        // What is left is the name of an enumerant. Its guard is recorded because the generated
        // code will contain the name itself, which is unknown to the compiler where the guard is
        // not defined.
        note_enumerant(v.get<std::string>());
        return c_identifier(v.get<std::string>(), "Enumerant").str();
    }

    // An empty result means that the enumerant needs no guard. Otherwise the guard goes, once,
    // into the list shared with the caller.
    void note_enumerant(const std::string& name) const {
        if (std::string p = enumerant_protect(reg_, name); !p.empty()) add_unique(protects_, p);
    }

    // Predicates of one value by the member's limit type. A feature left
    // false asks for nothing.
    void compare(const VulkanStruct& st, const VulkanStructMember& m, const std::string& a,
                 const std::string& e, const std::optional<std::string>& limit, bool falseBool,
                 Emitted& out) const {
        const bool real = profiles::is_real_type(m.type);
        std::string lt = limit.value_or("");
        // The early return needs both conditions: a false value whose member has a limittype is
        // still compared by that rule.
        if (lt.empty() && falseBool) return;
        // A character has no meaningful upper or lower bound, so it is tested for equality
        // whatever limittype the member or its parent carries.
        if (m.type == "char") lt = "exact";
        // The bit test applies to integers only, since C has no `&` for floating point. For 8 it
        // computes 8 & 7 = 0 and passes, for 12 it computes 12 & 11 = 8 and fails. A value of 0
        // passes too.
        auto pot = [&] { return real ? "isPowerOfTwo(" + a + ")" : "(" + a + " & (" + a + " - 1)) == 0"; };
        // A bound that every value of the member's type meets asks for
        // nothing, and compilers reject the comparison as always true.
        const profiles::IntegerType* it = profiles::integer_type(m.type);
        // VkBool32 is named explicitly so that it counts as unsigned even when integer_type()
        // returns nothing for it. Enumerants and real types are not unsigned here, so their lower
        // bounds are kept.
        const bool unsignedType = m.type == "VkBool32" || (it && it->min == 0);
        // The test compares expression text, not numbers: a zero is recognised when it is spelled
        // the way c_unsigned() spells it for the same type.
        const bool lowest =
            unsignedType && (e == "VK_FALSE" || e == (it ? c_unsigned(m.type, 0).str() : std::string("0")));
        // The counterpart for upper bounds: for a uint32_t, `a <= 4294967295` holds for every
        // value. Signed types are left out, as `it->min` is not 0 for them.
        const bool highest = it && it->min == 0 && e == c_unsigned(m.type, it->max).str();
        // Example: an unsigned limit of 0 adds no predicate, while a limit of 4 adds `a >= 4`.
        auto atLeast = [&] {
            if (!lowest) out.predicates.push_back(a + " >= " + e);
        };
        auto atMost = [&] {
            if (!highest) out.predicates.push_back(a + " <= " + e);
        };
        const std::optional<profiles::LimitRule> rule = profiles::limit_rule(lt);
        // An unknown limittype stops generation, because leaving the predicate out would make the
        // library accept devices it has not tested.
        if (!rule) fail(at(st, m) + ": unsupported limittype '" + lt + "'");
        // Flags and equality each stand alone. The bounds, power-of-two and multiple rules in the
        // last branch can be combined, and each adds a predicate of its own.
        if (rule->flags) {
            out.predicates.push_back("vpCheckFlags(" + a + ", " + e + ")");
        } else if (rule->equal) {
            out.predicates.push_back(a + " == " + e);
        } else {
            // This bound suits limits where a smaller device value is better: a profile value of
            // 64 gives `a <= 64`, which a device value of 16 meets.
            if (rule->at_most) atMost();
            if (rule->at_least) atLeast();
            // A real maximum that must be a power of two is only bounded.
            if (rule->power_of_two && !(real && rule->at_least)) out.predicates.push_back(pot());
            // The profile's value is the first argument and the device's the second, the reverse
            // of the order in the bounds. Being a multiple is not symmetrical, so swapping them
            // changes the question asked.
            if (rule->multiple)
                out.predicates.push_back(real ? "isMultiple(" + e + ", " + a + ")"
                                              : "isMultipleInt(" + e + ", " + a + ")");
        }
    }

    const VulkanRegistry& reg_;
    // Built from reg_ by its default initialiser. Members are initialised in order of declaration,
    // so reg_ has to stay above it.
    RegistryValueTypes types_{reg_};
    std::string where_;
    // The caller's list and not a copy: writers made one after the other for the same profile add
    // to the same set of guards.
    NameList& protects_;
};

// What one kind of descriptor reads: the head structure, the core structure
// written through it, and the member that holds it.
struct Kind {
    const char* head;     // VkPhysicalDeviceFeatures2
    // The empty string, not null, marks a kind without a core structure: functions() reads its
    // first character to decide.
    const char* inner;    // VkPhysicalDeviceFeatures
    const char* member;   // features
    // With null, comparators of this kind carry no debug message, even when a debug library is
    // generated.
    const char* message;  // debug message prefix, or null
};
// A value given for VkPhysicalDeviceFeatures is written through the head, with the access path
// "s->features.".
const Kind kFeature{"VkPhysicalDeviceFeatures2", "VkPhysicalDeviceFeatures", "features",
                    "Unsupported feature condition: "};
const Kind kProperty{"VkPhysicalDeviceProperties2", "VkPhysicalDeviceProperties", "properties",
                     "Unsupported properties condition: "};
const Kind kQueueFamily{"VkQueueFamilyProperties2", "VkQueueFamilyProperties", "queueFamilyProperties",
                        nullptr};
// Unlike the other prefixes this one has no colon, because view() adds the format as a suffix:
// "Unsupported format condition for VK_FORMAT_R8_UNORM: " followed by the predicate.
const Kind kFormat{"VkFormatProperties2", "VkFormatProperties", "formatProperties",
                   "Unsupported format condition"};
// Video structures have no core structure written through the head.
const Kind kVideoInfo{"VkVideoProfileInfoKHR", "", "", nullptr};
const Kind kVideoCapability{"VkVideoCapabilitiesKHR", "", "", "Unsupported video capability condition: "};
const Kind kVideoFormat{"VkVideoFormatPropertiesKHR", "", "", nullptr};

// The canonical structures of a list, each once, in order.
std::vector<const VulkanStruct*> canonical_list(const VulkanRegistry& reg, const StructList& list) {
    std::vector<const VulkanStruct*> out;
    for (const VulkanStruct* s : list) {
        // An alias and the structure it stands for resolve to the same pointer, so comparing
        // pointers is enough to find duplicates. Names without a canonical structure are skipped.
        const VulkanStruct* c = canonical_struct(reg, s->name);
        if (c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

// What check() works out for one profile, in two steps: the fields that depend on the profile
// alone come first, then `required` and the raised API version, which need the whole table.
struct ProfileInfo {
    // Points into the profile files handed to the generator, so those must stay alive and
    // unchanged while Impl is in use.
    const VulkanProfile* profile = nullptr;
    std::string ident;
    std::string upper;
    // Made from the index in the sorted table, as in "profile_0", so it is a valid and unique C++
    // name whatever the profile is called.
    std::string ns;     // private namespace
    NameList required;  // each once, dependencies first
    // Starts as the profile's own api-version and is later raised to cover the profiles it
    // requires.
    uint32_t major = 0, minor = 0, patch = 0;
    uint32_t specVersion = 0;
};

// Parses one decimal part of a version into `out`, which is left untouched on failure. With a
// maximum of 1023, "1023" and "007" are accepted, while "1024", "+1" and the empty text are
// refused.
bool parse_component(std::string_view text, uint32_t max, uint32_t& out) {
    // The limit of 10 digits keeps the sum below from overflowing: the largest input, 9999999999,
    // fits easily in a uint64_t, and the range test can then be made once at the end.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

// Lives only inside the generator's constructor. check() has to run first, since the other methods
// rely on the sorted table, then privateData(), then defs().
struct VulkanProfilesLibraryGenerator::Impl {
    const VulkanRegistry& reg;
    const VulkanProfilesFiles& files;
    bool debug;
    // Must not be reordered once check() has filled it, because byName and the namespace numbers
    // both refer to positions in it.
    std::vector<ProfileInfo> infos;  // sorted by name
    // The transparent comparator std::less<> allows lookup by string_view without building a
    // std::string.
    std::map<std::string, size_t, std::less<>> byName;

    // The name must be in the table, as the result of find() is used directly. Callers pass names
    // of table entries or required names, which walk() has already looked up.
    const ProfileInfo& info(std::string_view name) const { return infos[byName.find(name)->second]; }

    // Validates and fills the table in three passes: each profile by itself, then the required
    // lists, then the raised API versions. Later passes need the earlier ones complete for all
    // profiles.
    void check() {
        NameList names;
        for (const auto& e : files.profiles) names.push_back(e.key);
        // Sorting fixes the numbering and the order of the generated code, whatever order the
        // profile files were read in.
        std::sort(names.begin(), names.end());
        // Starts out with the identifiers that the templates use, so a profile macro that would
        // collide with one of the library's own names is caught as well.
        CIdentifierAllocator macros("the library", identifiers_in(library_templates().all()));
        for (const std::string& name : names) {
            const VulkanProfile& p = *files.profiles.find(name);
            ProfileInfo in;
            in.profile = &p;
            if (name.size() >= kMaxNameSize)
                fail("Profile name " + shown(name) + "... is " + std::to_string(name.size()) +
                     " bytes long: profile names must be shorter than 256 bytes");
            // The library compares names as C strings: "VP_a\0b" would answer for "VP_a".
            if (name.find('\0') != std::string::npos)
                fail("Profile name " + shown(name) + " holds a NUL character");
            in.ident = c_identifier_from(name);
            in.upper = base::to_upper(in.ident);
            if (!base::starts_with(in.ident, "VP_"))
                fail("Profile name " + shown(name) + " must start with 'VP_' to be used in the library");
            // The current size is the index this profile will get, because an iteration either
            // appends one entry or throws.
            in.ns = "profile_" + std::to_string(infos.size());
            // Different names can need the same macro: VP_ab and VP_AB are distinct identifiers,
            // but both ask for VP_AB_NAME. The catch adds the reason, since the clash is hard to
            // see from the names alone.
            try {
                for (const std::string& macro : {in.ident, in.upper + "_NAME", in.upper + "_SPEC_VERSION",
                                                 in.upper + "_MIN_API_VERSION"})
                    macros.claim(macro, "Profile " + shown(name), "macro");
            } catch (const base::Error& e) {
                fail(std::string(e.what()) + " (names are mapped to identifiers and upper-cased)");
            }
            // The library holds a profile's version as a uint32_t.
            const char* version_end = p.version.data() + p.version.size();
            // from_chars stops at the first character that is not a digit and reports overflow in
            // `ec`. Both are tested, so "1x" is refused by the position and 4294967296 by the
            // error code.
            auto parsed = std::from_chars(p.version.data(), version_end, in.specVersion);
            if (parsed.ec != std::errc() || parsed.ptr != version_end)
                fail("Profile " + shown(name) + ": version " + p.version + " is out of range");
            NameList parts = base::split(p.apiVersion, '.');
            // Exactly three parts are needed, each within its own maximum: "1.3.204" is accepted,
            // while "1.3" and "1.3.4096" are refused.
            if (parts.size() != 3 || !parse_component(parts[0], 7, in.major) ||
                !parse_component(parts[1], 1023, in.minor) || !parse_component(parts[2], 4095, in.patch))
                fail("Profile " + shown(name) + ": api-version " + shown(p.apiVersion) +
                     " is not a version of the form major.minor.patch");
            check_blocks(p);
            // The index is taken before the push, when size() still equals the position the entry
            // will have.
            byName.emplace(name, infos.size());
            infos.push_back(std::move(in));
        }
        // A pass of its own, because a profile may require one that sorts after it and byName must
        // hold all names by then.
        for (ProfileInfo& in : infos) resolve_required(in);
        // The minimum API version of a profile covers its required profiles.
        for (ProfileInfo& in : infos) {
            // Each component takes its own maximum: 1.1.200 with 1.3.50 gives 1.3.200, which is
            // not lower than either. The list holds indirect requirements too, so it makes no
            // difference whether the required entry has been raised yet.
            for (const std::string& r : in.required) {
                const ProfileInfo& ri = info(r);
                in.major = std::max(in.major, ri.major);
                in.minor = std::max(in.minor, ri.minor);
                in.patch = std::max(in.patch, ri.patch);
            }
        }
    }

    // Checks the names that end up as C strings in the library, for length and for embedded zeros,
    // and that the referenced blocks exist.
    void check_blocks(const VulkanProfile& p) {
        for (const auto& ref : p.referencedCapabilities) {
            for (const std::string& block : ref.blocks) {
                if (block.size() >= kMaxNameSize)
                    fail("Profile " + shown(p.key) + ": block name " + shown(block) + "... is " +
                         std::to_string(block.size()) +
                         " bytes long: block names must be shorter than 256 bytes");
                if (block.find('\0') != std::string::npos)
                    fail("Profile " + shown(p.key) + ": block name " + shown(block) +
                         " holds a NUL character");
                // An undefined block is an error when the reference lists variants, and otherwise
                // only a warning. profile_private() later finds no entry for such a block and
                // skips it.
                if (!p.split_capabilities.find(block)) {
                    if (ref.variants)
                        fail("Profile " + shown(p.key) + ": block " + shown(block) + " is not defined");
                    base::log_warning("Profile " + shown(p.key) + ": block " + shown(block) +
                                      " is not defined, ignoring it");
                }
            }
        }
        // Fallbacks are checked as text only. They need not be part of the library:
        // profile_private() lists an absent one with version 0.
        if (p.fallbacks)
            for (const std::string& f : *p.fallbacks)
                if (f.size() >= kMaxNameSize || f.find('\0') != std::string::npos)
                    fail("Profile " + shown(p.key) + ": fallback name " + shown(f) +
                         (f.size() >= kMaxNameSize ? "... is too long" : " holds a NUL character"));
    }

    // Required profiles, each once (first occurrence), dependencies first;
    // a cycle or a profile missing from the library is an error.
    void resolve_required(ProfileInfo& in) {
        // `stack` is the path from the starting profile to the current one and finds cycles; `out`
        // holds the finished profiles and prevents repeats.
        NameList stack;
        NameList out;
        walk(in.profile->key, stack, out);
        // walk() appends a profile after its requirements, so the starting profile is the last
        // entry. If A requires B and B requires C, the result C, B, A is cut to C, B.
        out.pop_back();  // the profile itself
        in.required = std::move(out);
    }

    // Depth-first walk that appends a name to `out` when leaving it, which is what puts
    // dependencies first.
    void walk(const std::string& name, NameList& stack, NameList& out) {
        if (std::find(stack.begin(), stack.end(), name) != stack.end()) {
            // The repeated name is added once more so that the message shows a closed loop, such
            // as "A" -> "B" -> "A". The stack need not be restored, since fail() throws.
            stack.push_back(name);
            NameList shownNames;
            for (const auto& s : stack) shownNames.push_back(shown(s));
            fail("Required profiles form a cycle: " + base::join(shownNames, " -> "));
        }
        // Reached when two profiles share a requirement: the second visit changes nothing, so the
        // first occurrence decides the position.
        if (std::find(out.begin(), out.end(), name) != out.end()) return;
        if (!byName.count(name)) fail("Required profile " + shown(name) + " is not part of the library");
        stack.push_back(name);
        // The list comes from the profile's JSON entry. A profile without an entry, or without a
        // "profiles" key, counts as requiring nothing.
        const auto* def = files.json_profiles_database.findProfile(name);
        if (def && def->entry && def->entry->is_object() && def->entry->contains("profiles")) {
            const Json& list = (*def->entry)["profiles"];
            if (!list.is_array()) fail("Profile " + shown(name) + ": 'profiles' is not a list");
            for (const Json& r : list) {
                if (!r.is_string()) fail("Profile " + shown(name) + ": 'profiles' holds a non-string entry");
                walk(r.get<std::string>(), stack, out);
            }
        }
        // The name leaves the path only after all its requirements are done. From here on it is
        // found in `out`, so meeting it again is a repeat and not a cycle.
        stack.pop_back();
        out.push_back(name);
    }

    // ---- per-profile macros

    std::string defs() const {
        // Puts required profiles ahead of those that need them, although the table is sorted by
        // name. A profile's guard tests the macros of its required profiles, and the preprocessor
        // knows those only if they were defined further up.
        NameList order;
        for (const ProfileInfo& in : infos) {
            for (const std::string& r : in.required)
                if (std::find(order.begin(), order.end(), r) == order.end()) order.push_back(r);
            if (std::find(order.begin(), order.end(), in.profile->key) == order.end())
                order.push_back(in.profile->key);
        }
        Printer pr;
        for (const std::string& name : order) {
            const ProfileInfo& in = info(name);
            const VulkanProfile& p = *in.profile;
            // The conditions are collected in groups: API versions, required profiles, extensions,
            // then platform or beta guards. Sorting is done within a group, so the groups keep
            // this order.
            NameList guard = p.versionRequirements;
            std::sort(guard.begin(), guard.end());
            // The required profiles appear in the guard by identifier, which is the macro that
            // marks a profile as available, and not by profile name.
            NameList req;
            for (const std::string& r : in.required) req.push_back(info(r).ident);
            std::sort(req.begin(), req.end());
            guard.insert(guard.end(), req.begin(), req.end());
            // Extensions of the header guard the profile; those of a
            // platform or beta (checked by name) do not. Only platform or
            // beta structures and values that the profile's code names need
            // their guard, and the user is told which.
            NameList exts;
            for (const std::string& x : p.extensionRequirements)
                if (extension_protect(reg, x).empty()) exts.push_back(x);
            std::sort(exts.begin(), exts.end());
            guard.insert(guard.end(), exts.begin(), exts.end());
            // Filled by privateData(). If defs() ran first, the map would be empty and the
            // platform and beta guards would be missing from the conditions.
            if (auto it = profileProtects_.find(name); it != profileProtects_.end() && !it->second.empty()) {
                guard.insert(guard.end(), it->second.begin(), it->second.end());
                base::log_warning(
                    "Profile " + shown(name) +
                    " names platform or beta structures or values: the library lists it only where " +
                    base::join(it->second, " and ") + (it->second.size() == 1 ? " is" : " are") + " defined");
            }
            // Without any condition the guarded section of the template is dropped.
            pr.emit(tmpl("profile_defs.h"), {{"guarded", Printer::Keep{!guard.empty()}},
                                             {"conditions",
                                              [&](Printer& q) {
                                                  // All conditions but the last are followed by "&&"
                                                  // and a backslash at the end of the line, which
                                                  // continues the preprocessor directive on the next
                                                  // line.
                                                  for (size_t i = 0; i < guard.size(); ++i)
                                                      q.emit(
                                                          tmpl("guard_condition.h"),
                                                          {{"macro", c_identifier(guard[i], "Guard name")},
                                                           {"join", i + 1 < guard.size() ? " && \\\n" : ""}});
                                              }},
                                             {"P", in.ident},
                                             {"UP", in.upper},
                                             {"name", lit(name)},
                                             {"spec_version", std::to_string(in.specVersion)},
                                             {"major", std::to_string(in.major)},
                                             {"minor", std::to_string(in.minor)},
                                             {"patch", std::to_string(in.patch)}});
        }
        return pr.take();
    }

    // ---- private data

    std::string where(const VulkanProfile& p, std::string_view block) const {
        return "Profile " + shown(p.key) + ", block " + shown(block);
    }

    // The filler and comparator of one kind over one view's values.
    std::pair<std::string, std::string> functions(const VulkanProfile& p, const std::string& block,
                                                  const Kind& kind,
                                                  const std::vector<const VulkanStruct*>& list,
                                                  const OrderedMap<Json>& values,
                                                  const std::string& messageSuffix) const {
        // Every structure of the view must be one the chain can carry.
        const bool hasInner = *kind.inner != '\0';
        // The main loop below goes over `list` and not over `values`, so a structure outside the
        // list would be passed over there without notice. This pass turns that into an error
        // first.
        for (const auto& e : values) {
            // The core structure cannot be chained by itself; it is exempt here because its values
            // are written through the head.
            if (hasInner && e.key == kind.inner) continue;
            const VulkanStruct* c = canonical_struct(reg, e.key);
            if (!c) fail(where(p, block) + ": unknown structure " + shown(e.key));
            if (std::find(list.begin(), list.end(), c) == list.end())
                fail(where(p, block) + ": structure '" + e.key + "' cannot be chained into " + kind.head);
        }
        // Cases are gathered first and printed at the end by cases(), because an empty switch is
        // rendered differently from one with cases.
        std::vector<Case> fills, compares;
        ValueWriter writer(reg, where(p, block), protects_);
        for (const VulkanStruct* st : list) {
            // The guard is recorded even if the view gives no value for the structure, since the
            // list it comes from also feeds the type arrays.
            note(*st);
            Emitted em;
            if (hasInner && st->name == kind.head)
                if (const Json* inner = values.find(kind.inner))
                    writer.structure(*reg.structs.find(kind.inner), std::string("s->") + kind.member + ".",
                                     *inner, std::nullopt, em);
            // Keys that are aliases of one structure all write into the same `em`. The switch then
            // gets a single case for the structure type; two equal case labels would not compile.
            for (const auto& e : values) {
                if ((hasInner && e.key == kind.inner) || canonical_struct(reg, e.key) != st) continue;
                writer.structure(*st, "s->", e.value, std::nullopt, em);
            }
            // A structure without statements gets no case in either switch.
            if (em.fills.empty() && em.predicates.empty()) continue;
            const CIdentifier type = c_identifier(st->name, "Structure");
            const CIdentifier stype = c_identifier(*st->sType, "Structure type");
            // The statements are moved into the callback because `em` ends with this iteration,
            // while the callback runs later in cases(). Only the fills are moved, so the
            // predicates are still intact for the code below.
            fills.push_back({type, stype, [fills = std::move(em.fills)](Printer& q) {
                                 for (const Fill& f : fills) {
                                     Printer::Vars vars{{"target", f.target}, {"value", f.value}};
                                     if (f.size) vars.push_back({"size", f.size});
                                     q.emit(tmpl(f.templ), vars);
                                 }
                             }});
            // Happens, for example, when all given features are false: the filler writes them, but
            // there is nothing to compare.
            if (em.predicates.empty()) continue;
            const bool message = debug && kind.message;
            // Loop variables are captured by value, as the callback runs after the loop. What is
            // captured by reference lives until the function returns, and cases() has run the
            // callbacks by then.
            compares.push_back(
                {type, stype, [&, message, st, preds = std::move(em.predicates)](Printer& q) {
                     for (const std::string& pr : preds) {
                         // Makes the message readable without the generated code:
                         // "s->features.robustBufferAccess" turns into
                         // "VkPhysicalDeviceFeatures2::features.robustBufferAccess".
                         const std::string text = base::replace_all(pr, "s->", st->name + "::");
                         q.emit(tmpl("compare.cpp"),
                                {{"predicate", pr},
                                 {"debug", Printer::Keep{message}},
                                 {"message", lit(std::string(kind.message ? kind.message : "") +
                                                 messageSuffix + text)}});
                     }
                 }});
        }
        return {cases(fills), cases(compares)};
    }

    // One case of a filler or comparator switch: the structure and the statements of its body.
    struct Case {
        CIdentifier type;
        CIdentifier stype;
        Printer::Callback body;
    };

    // Of `any` and `none` one is true and the other false, so the template can hold separate text
    // for a switch without cases.
    static std::string cases(const std::vector<Case>& list) {
        return render(
            tmpl("switch.cpp"),
            {{"any", Printer::Keep{!list.empty()}},
             {"none", Printer::Keep{list.empty()}},
             {"cases", [&](Printer& q) {
                  for (const Case& c : list)
                      q.emit(tmpl("case.cpp"), {{"type", c.type}, {"stype", c.stype}, {"body", c.body}});
              }}});
    }

    // The structures of a chainer after its head, each with the variable
    // that holds it and the one it links to.
    struct Link {
        CIdentifier type;
        CIdentifier var;
        CIdentifier stype;
        std::string next;  // the previous structure's address, or nullptr
    };

    std::vector<Link> links(const std::vector<const VulkanStruct*>& list, const char* head,
                            const std::string& access) const {
        // Links run backwards: for A, B, C the first points to nullptr, B to A and C to B. Each
        // initialiser thus refers only to a variable declared above it, and the chain is entered
        // at its last element.
        std::vector<Link> out;
        std::string prev = "nullptr";
        for (const VulkanStruct* st : list) {
            note(*st);
            // The head is not a link of its own chain. Skipping it before `prev` changes keeps the
            // next structure linked to the one before the head.
            if (st->name == head) continue;
            CIdentifier var = c_identifier(variable_name(st->name), "Variable");
            out.push_back(
                {c_identifier(st->name, "Structure"), var, c_identifier(*st->sType, "Structure type"), prev});
            // `access` makes the same code serve plain locals, giving "&x", and members of an
            // array element, giving "&ext[i].x".
            prev = "&" + access + var.str();
        }
        return out;
    }

    // A chainer of structures for one query: locals linked under the head.
    std::string chainer(const std::vector<const VulkanStruct*>& list, const char* head) const {
        const std::vector<Link> chain = links(list, head, "");
        std::string first = "nullptr";
        // The last link is the entry point, because links() points each structure back at the
        // previous one. Without links the head's chain is nullptr.
        if (!chain.empty()) first = "reinterpret_cast<VkBaseOutStructure*>(&" + chain.back().var.str() + ")";
        return render(tmpl("chainer.cpp"),
                      {{"decls",
                        [&](Printer& q) {
                            for (const Link& l : chain)
                                q.emit(
                                    tmpl("chain_local.cpp"),
                                    {{"type", l.type}, {"var", l.var}, {"stype", l.stype}, {"next", l.next}});
                        }},
                       {"linked", Printer::Keep{!list.empty()}},
                       {"first", first}});
    }

    // The variant for queries that return several heads: each array element needs its own set of
    // chained structures, held in `ext[i]`.
    std::string array_chainer(const std::vector<const VulkanStruct*>& list, const char* head) const {
        const std::vector<Link> chain = links(list, head, "ext[i].");
        // Besides saving a pointless array, this return protects chain.back() below, which needs
        // at least one link.
        if (chain.empty()) return render(tmpl("array_chainer_empty.cpp"));
        return render(tmpl("array_chainer.cpp"),
                      {{"members",
                        [&](Printer& q) {
                            for (const Link& l : chain)
                                q.emit(tmpl("array_chain_member.cpp"), {{"type", l.type}, {"var", l.var}});
                        }},
                       {"links",
                        [&](Printer& q) {
                            for (const Link& l : chain)
                                q.emit(tmpl("array_chain_link.cpp"),
                                       {{"var", l.var}, {"stype", l.stype}, {"next", l.next}});
                        }},
                       {"last", "&ext[i]." + chain.back().var.str()},
                       {"head", head}});
    }

    // A callback that emits rendered items one after the other.
    static Printer::Callback each(const std::vector<std::string>& items) {
        // Holds a reference to the vector, so the vector must live until rendering is done. That
        // holds where the callback goes straight into static_array(), which renders before it
        // returns.
        return [&items](Printer& q) {
            for (const std::string& item : items) q.emit("$item$\n", {{"item", Printer::Verbatim{item}}});
        };
    }

    // `static const <type> <name>[] = { ... };` with one item per call of `items`.
    static std::string static_array(std::string_view type, std::string_view name, Printer::Callback items) {
        // Callers must skip empty lists: an array without a size and without items does not
        // compile in C++. They pair the array with count_and(), which writes "0, nullptr" when it
        // is absent.
        return render(tmpl("static_array.cpp"),
                      {{"type", type}, {"name", name}, {"items", std::move(items)}});
    }

    std::string ext_array(const char* arrayName, const OrderedMap<uint32_t>& exts) const {
        // Sorting a copy by name makes the output independent of the order in which the extensions
        // were merged.
        std::vector<std::pair<std::string, uint32_t>> sorted;
        for (const auto& e : exts) sorted.emplace_back(e.key, e.value);
        std::sort(sorted.begin(), sorted.end());
        // No array is written at all. view() tests the same maps for emptiness when it writes the
        // references, so both decisions agree.
        if (sorted.empty()) return "";
        std::vector<std::pair<std::string, uint32_t>> items;
        for (const auto& [name, version] : sorted) {
            // The header's name macro where the header always has it;
            // platform and beta extensions (whose macros only their
            // platform headers define) and unknown ones by their name, so
            // that no define is needed to check for them.
            const VulkanExtension* ext = reg.extensions.find(name);
            // A C expression: either a macro such as VK_KHR_SWAPCHAIN_EXTENSION_NAME for
            // VK_KHR_swapchain, or a quoted literal.
            std::string value;
            if (ext && extension_protect(reg, name).empty())
                value = checked_c_identifier(ext->upperCaseName + "_EXTENSION_NAME", "Extension");
            else if (name.size() < kMaxNameSize)
                value = lit(name);
            else
                // No device offers a name this long; the empty name matches
                // none either, so the profile is unsupported as it should be.
                value = lit("");
            items.emplace_back(value, version);
        }
        return static_array("VkExtensionProperties", arrayName, [&](Printer& q) {
            for (const auto& [value, version] : items)
                q.emit(tmpl("extension_item.cpp"), {{"name", value}, {"version", version}});
        });
    }

    // Yields two C values in one string, the count and the pointer. `exists` must match whether
    // the array was really written, otherwise the generated code names something that is not
    // there.
    static std::string count_and(bool exists, const std::string& array) {
        return exists ? "vpCountOf(" + array + "), " + array : "0, nullptr";
    }

    // The structures of one profile by kind. view() takes two of these: `lists` for the structures
    // its code handles, and `arrays` for the type arrays that exist at profile level.
    struct Lists {
        std::vector<const VulkanStruct*> feature, property, queueFamily, format;
    };

    // Extension arrays, descriptors and chainers of one view; the variant
    // entry that refers to them.
    std::string view(const VulkanProfile& p, const VulkanProfileCapabilities& v, const Lists& lists,
                     const Lists& arrays, const std::string& prefix, std::string& variant) const {
        const std::string& block = v.blockName;
        Printer pr;
        std::string out;
        // The array names are the same for every view; the namespace the caller wraps around the
        // text keeps them apart.
        out += ext_array("instanceExtensions", v.instanceExtensions);
        out += ext_array("deviceExtensions", v.deviceExtensions);
        auto [ffill, fcomp] = functions(p, block, kFeature, lists.feature, v.features, "");
        auto [pfill, pcomp] = functions(p, block, kProperty, lists.property, v.properties, "");
        out +=
            render(tmpl("desc.cpp"),
                   {{"type", "VpFeatureDesc"}, {"name", "featureDesc"}, {"fill", ffill}, {"compare", fcomp}});
        out += render(
            tmpl("desc.cpp"),
            {{"type", "VpPropertyDesc"}, {"name", "propertyDesc"}, {"fill", pfill}, {"compare", pcomp}});
        bool hasQueueFamilies = !v.queueFamiliesProperties.empty();
        if (hasQueueFamilies) {
            std::vector<std::string> items;
            // Each entry becomes a descriptor of its own and is not merged with the others, so
            // different queue families can be asked for separately.
            for (const Json& q : v.queueFamiliesProperties) {
                OrderedMap<Json> values;
                if (!q.is_object()) fail(where(p, block) + ": a queue family entry is not an object");
                // Copied into an OrderedMap because functions() takes its values in that form.
                for (auto it = q.begin(); it != q.end(); ++it) values.insert_or_assign(it.key(), it.value());
                auto [qfill, qcomp] = functions(p, block, kQueueFamily, lists.queueFamily, values, "");
                items.push_back(
                    render(tmpl("desc_item.cpp"), {{"format", ""}, {"fill", qfill}, {"compare", qcomp}}));
            }
            out += static_array("VpQueueFamilyDesc", "queueFamilyDesc", each(items));
        }
        bool hasFormats = !v.formats.empty();
        if (hasFormats) {
            const VulkanEnum* formats = reg.enums.find("VkFormat");
            std::vector<std::string> names;
            for (const auto& f : v.formats) names.push_back(f.key);
            // Sorted so that the descriptors follow the format names and not the order of the
            // profile file.
            std::sort(names.begin(), names.end());
            std::vector<std::string> items;
            for (const std::string& f : names) {
                // If the registry has no VkFormat enumeration, any format is refused, as nothing
                // can confirm its name.
                if (!formats ||
                    std::find(formats->values->begin(), formats->values->end(), f) == formats->values->end())
                    fail(where(p, block) + ": " + shown(f) + " is not a VkFormat");
                // The format's name goes into the descriptor as an enumerant, so its guard counts
                // for the profile like those of the values.
                if (std::string pr = enumerant_protect(reg, f); !pr.empty()) add_unique(protects_, pr);
                const Json& byStruct = *v.formats.find(f);
                if (!byStruct.is_object())
                    fail(where(p, block) + ": the value of format '" + f + "' is not an object");
                OrderedMap<Json> values;
                for (auto it = byStruct.begin(); it != byStruct.end(); ++it) {
                    // VkFormatProperties3 stands for itself; the KHR alias too.
                    values.insert_or_assign(it.key(), it.value());
                }
                auto [ffill2, fcomp2] =
                    functions(p, block, kFormat, lists.format, values, " for " + f + ": ");
                // The shared item template takes the format as a first field with its comma. Queue
                // family and video format items pass an empty text there, since their descriptors
                // have no such field.
                items.push_back(render(tmpl("desc_item.cpp"),
                                       {{"format", f + ", "}, {"fill", ffill2}, {"compare", fcomp2}}));
            }
            out += static_array("VpFormatDesc", "formatDesc", each(items));
        }
        // The feature chainer carries only the structures this view names.
        std::vector<const VulkanStruct*> named;
        // Walking the list and not the values keeps the order of the list and adds a structure
        // once, even if two aliases name it. The head counts as used when the core features are
        // given.
        for (const VulkanStruct* st : lists.feature) {
            bool used = false;
            for (const auto& e : v.features)
                used = used || canonical_struct(reg, e.key) == st ||
                       (e.key == kFeature.inner && st->name == kFeature.head);
            if (used) named.push_back(st);
        }
        out += render(tmpl("chainers.cpp"),
                      {{"feature", chainer(named, kFeature.head)},
                       {"property", chainer(lists.property, kProperty.head)},
                       {"queue_family", array_chainer(lists.queueFamily, kQueueFamily.head)},
                       {"format", chainer(lists.format, kFormat.head)}});
        // video() fills this reference, so it has to run before the variant entry is rendered.
        std::string videoRef;
        out += video(p, v, prefix, videoRef);
        bool hasInst = !v.instanceExtensions.empty(), hasDev = !v.deviceExtensions.empty();
        // The entry is placed outside the namespace of the arrays, hence the prefix, such as
        // "blocks::block_0::". The structure type arrays carry no prefix because they sit at
        // profile level and are shared by all views.
        variant =
            render(tmpl("variant.cpp"),
                   {{"block", lit(block)},
                    {"instance", count_and(hasInst, prefix + "instanceExtensions")},
                    {"device", count_and(hasDev, prefix + "deviceExtensions")},
                    {"feature_types", count_and(!arrays.feature.empty(), "featureStructTypes")},
                    {"feature_desc", prefix + "featureDesc"},
                    {"property_types", count_and(!arrays.property.empty(), "propertyStructTypes")},
                    {"property_desc", prefix + "propertyDesc"},
                    {"queue_family_types", count_and(!arrays.queueFamily.empty(), "queueFamilyStructTypes")},
                    {"queue_family_desc", count_and(hasQueueFamilies, prefix + "queueFamilyDesc")},
                    {"format_types", count_and(!arrays.format.empty(), "formatStructTypes")},
                    {"format_desc", count_and(hasFormats, prefix + "formatDesc")},
                    {"chainers", prefix + "chainerDesc"},
                    {"video", videoRef}});
        return out;
    }

    // The members of a JSON object by structure name; `what` names it in errors.
    OrderedMap<Json> struct_values(const VulkanProfile& p, const std::string& block, const Json& object,
                                   const std::string& what) const {
        // A null value gives an empty map, so an absent "profile" or "capabilities" key leads to a
        // descriptor with empty switches and not to an error.
        OrderedMap<Json> values;
        if (object.is_null()) return values;
        if (!object.is_object()) fail(where(p, block) + ": " + what + " is not an object");
        for (auto it = object.begin(); it != object.end(); ++it)
            values.insert_or_assign(it.key(), it.value());
        return values;
    }

    // The descriptors of a view's video profiles and the reference of the
    // variant entry to them ("0, nullptr" without video profiles).
    std::string video(const VulkanProfile& p, const VulkanProfileCapabilities& v, const std::string& prefix,
                      std::string& ref) const {
        // Set before the early return, so the caller has a valid reference even when there are no
        // video profiles.
        ref = "0, nullptr";
        if (v.videoProfiles.empty()) return "";
        const std::string& block = v.blockName;
        // The registered structures are kept per video profile name. A name without a list gives
        // an empty vector, which makes type_array() write nothing.
        auto listed = [&](const OrderedMap<StructList>& lists, const std::string& name) {
            const StructList* l = lists.find(name);
            return l ? canonical_list(reg, *l) : std::vector<const VulkanStruct*>{};
        };
        std::string out;
        std::vector<std::string> entries;
        size_t n = 0;
        for (const VulkanProfileVideoProfile* vp : v.videoProfiles) {
            if (vp->name.size() >= kMaxNameSize || vp->name.find('\0') != std::string::npos)
                fail(where(p, block) + ": video profile name " + shown(vp->name) +
                     (vp->name.size() >= kMaxNameSize ? "... is too long" : " holds a NUL character"));
            // Numbered from 1, since a video profile's name may not be usable as a C++ identifier.
            std::string ns = "video_profile_" + std::to_string(++n);
            auto info = listed(p.structs.videoProfileInfo, vp->name);
            auto caps = listed(p.structs.videoCapability, vp->name);
            auto formats = listed(p.structs.videoFormat, vp->name);
            // A null value for `field` to return by reference when a key is missing. It is
            // declared in the loop body, ahead of the lambda, so it outlives the references handed
            // out.
            const Json empty;
            auto field = [&](const char* key) -> const Json& {
                auto it = vp->json.find(key);
                return it == vp->json.end() ? empty : *it;
            };
            std::string body;
            body += type_array("infoStructTypes", info);
            body += type_array("capabilityStructTypes", caps);
            body += type_array("formatStructTypes", formats);
            std::string suffix = " of video profile " + shown(vp->name);
            auto [ifill, icomp] =
                functions(p, block, kVideoInfo, info,
                          struct_values(p, block, field("profile"), "profile" + suffix), "");
            body += render(tmpl("desc.cpp"), {{"type", "VpVideoProfileInfoDesc"},
                                              {"name", "infoDesc"},
                                              {"fill", ifill},
                                              {"compare", icomp}});
            auto [cfill, ccomp] =
                functions(p, block, kVideoCapability, caps,
                          struct_values(p, block, field("capabilities"), "capabilities" + suffix), "");
            body += render(tmpl("desc.cpp"), {{"type", "VpVideoCapabilityDesc"},
                                              {"name", "capabilityDesc"},
                                              {"fill", cfill},
                                              {"compare", ccomp}});
            const Json& formatList = field("formats");
            // Null is let through because a video profile may leave "formats" out; the loop below
            // then has nothing to visit.
            if (!formatList.is_null() && !formatList.is_array())
                fail(where(p, block) + ": the formats" + suffix + " are not a list");
            std::vector<std::string> items;
            for (const Json& f : formatList) {
                auto [ffill, fcomp] = functions(p, block, kVideoFormat, formats,
                                                struct_values(p, block, f, "a format" + suffix), "");
                items.push_back(
                    render(tmpl("desc_item.cpp"), {{"format", ""}, {"fill", ffill}, {"compare", fcomp}}));
            }
            bool hasFormats = !items.empty();
            if (hasFormats) body += static_array("VpVideoFormatDesc", "formatDesc", each(items));
            body +=
                render(tmpl("video_chainers.cpp"), {{"info", chainer(info, kVideoInfo.head)},
                                                    {"capability", chainer(caps, kVideoCapability.head)},
                                                    {"format", array_chainer(formats, kVideoFormat.head)}});
            // The names inside are the same for each video profile, so each body is closed into
            // its own namespace before its entry refers to it through `q`.
            out += render(tmpl("namespace.cpp"), {{"name", ns}, {"body", body}});
            std::string q = ns + "::";
            entries.push_back(
                render(tmpl("video_profile_item.cpp"),
                       {{"name", lit(vp->name)},
                        {"ns", ns},
                        {"info_types", count_and(!info.empty(), q + "infoStructTypes")},
                        {"capability_types", count_and(!caps.empty(), q + "capabilityStructTypes")},
                        {"format_types", count_and(!formats.empty(), q + "formatStructTypes")},
                        {"format_desc", count_and(hasFormats, q + "formatDesc")}}));
        }
        // Written after the namespaces, because its entries name arrays defined in them.
        out += static_array("VpVideoProfileDesc", "videoProfileDesc", each(entries));
        // The array is known to exist here: the list was not empty, and each of its elements has
        // either added an entry or thrown.
        ref = count_and(true, prefix + "videoProfileDesc");
        return out;
    }

    // Lists the sType values of the structures in list order, the head included. An empty list
    // gives no text, which callers mirror with count_and().
    std::string type_array(const char* name, const std::vector<const VulkanStruct*>& list) const {
        if (list.empty()) return "";
        std::vector<std::string> items;
        for (const VulkanStruct* st : list) {
            note(*st);
            items.push_back(
                render(tmpl("type_item.cpp"), {{"stype", c_identifier(*st->sType, "Structure type")}}));
        }
        return static_array("VkStructureType", name, each(items));
    }

    // Renders everything private to one profile inside its namespace. Its line in the profile
    // table is kept aside, since the table follows all profiles.
    std::string profile_private(const ProfileInfo& in) const {
        const VulkanProfile& p = *in.profile;
        Lists lists{canonical_list(reg, p.structs.feature), canonical_list(reg, p.structs.property),
                    canonical_list(reg, p.structs.queueFamily), canonical_list(reg, p.structs.format)};
        std::string body;
        // These four arrays come first because the variant entries of all views below refer to
        // them.
        body += type_array("featureStructTypes", lists.feature);
        body += type_array("propertyStructTypes", lists.property);
        body += type_array("queueFamilyStructTypes", lists.queueFamily);
        body += type_array("formatStructTypes", lists.format);
        std::string merged = "nullptr";
        // Profiles with several variants have no single merged set of capabilities, so their table
        // entry keeps nullptr.
        if (!p.multiple_variants) {
            // The merged view carries extensions and features only; its
            // structures come from the profile's own lists.
            std::string variant;
            // The merged view also holds the required profiles' structures.
            Lists mergedLists{lists.feature, {}, {}, {}};
            // Structures brought in by required profiles are added to the list here. One left out
            // would make functions() stop with its "cannot be chained" error.
            for (const auto& e : p.merge_capabilities.features) {
                // The core features have no place in the chain of their own, so they are
                // represented by the head that contains them.
                const VulkanStruct* c = e.key == kFeature.inner ? canonical_struct(reg, kFeature.head)
                                                                : canonical_struct(reg, e.key);
                if (c && c->extendsStruct(kFeature.head) &&
                    std::find(mergedLists.feature.begin(), mergedLists.feature.end(), c) ==
                        mergedLists.feature.end())
                    mergedLists.feature.push_back(c);
                // The head is matched by name, because the test above asks for structures that
                // extend it.
                if (c && c->name == kFeature.head &&
                    std::find(mergedLists.feature.begin(), mergedLists.feature.end(), c) ==
                        mergedLists.feature.end())
                    mergedLists.feature.push_back(c);
            }
            std::string text = view(p, p.merge_capabilities, mergedLists, lists, "merged::", variant);
            body += render(tmpl("namespace.cpp"), {{"name", "merged"}, {"body", text}});
            body += render(tmpl("merged_capabilities.cpp"), {{"variant", variant}});
            merged = in.ns + "::mergedCapabilities";
        }
        std::string blocks, capabilities;
        size_t n = 0;
        std::map<std::string, std::string, std::less<>> blockNs;
        std::map<std::string, std::string, std::less<>> blockVariant;
        // All defined blocks are rendered, whether referenced or not. They are numbered because a
        // block name may not be a valid C++ identifier.
        for (const auto& e : p.split_capabilities) {
            std::string ns = "block_" + std::to_string(n++);
            std::string variant;
            std::string text = view(p, e.value, lists, lists, "blocks::" + ns + "::", variant);
            blocks += render(tmpl("namespace.cpp"), {{"name", ns}, {"body", text}});
            blockNs.emplace(e.key, ns);
            blockVariant.emplace(e.key, variant);
        }
        size_t entry = 0;
        std::vector<std::string> entries;
        // The blocks of one reference are alternatives, so their variant entries are joined into
        // one list: a reference to "a" and "b" gives one entry with two variants.
        for (const auto& ref : p.referencedCapabilities) {
            std::string variants;
            for (const std::string& b : ref.blocks)
                if (auto it = blockVariant.find(b); it != blockVariant.end()) variants += it->second;
            // All blocks of this reference were undefined, which check_blocks() has already
            // reported. Skipping the entry avoids an array without items.
            if (variants.empty()) continue;
            std::string ns = "entry_" + std::to_string(entry++);
            blocks += render(tmpl("entry.cpp"), {{"name", ns}, {"variants", variants}});
            entries.push_back(render(tmpl("capabilities_item.cpp"), {{"ns", ns}}));
        }
        body += render(tmpl("namespace.cpp"), {{"name", "blocks"}, {"body", blocks}});
        if (!entries.empty()) body += static_array("VpCapabilitiesDesc", "capabilities", each(entries));
        auto profile_item = [](const std::string& name, uint32_t version) {
            return render(tmpl("profile_item.cpp"), {{"name", lit(name)}, {"version", version}});
        };
        std::vector<std::string> required, fallbacks;
        for (const std::string& r : in.required) required.push_back(profile_item(r, info(r).specVersion));
        if (!required.empty()) body += static_array("VpProfileProperties", "profiles", each(required));
        if (p.fallbacks)
            for (const std::string& f : *p.fallbacks) {
                // A fallback outside the library has no known version, so it is listed with 0.
                // Required profiles need no such case, as walk() has made sure they exist.
                auto it = byName.find(f);
                fallbacks.push_back(profile_item(f, it == byName.end() ? 0u : infos[it->second].specVersion));
            }
        if (!fallbacks.empty()) body += static_array("VpProfileProperties", "fallbacks", each(fallbacks));
        std::string tableEntry =
            render(tmpl("profile_entry.cpp"),
                   {{"P", in.ident},
                    {"UP", in.upper},
                    {"merged", merged},
                    {"required", count_and(!required.empty(), in.ns + "::profiles")},
                    {"capabilities", count_and(!entries.empty(), in.ns + "::capabilities")},
                    {"fallbacks", count_and(!fallbacks.empty(), in.ns + "::fallbacks")}});
        // Collected in a member and not returned, because privateData() prints the table once
        // after the last profile.
        tableEntries_ += tableEntry;
        return render(tmpl("profile_private.cpp"), {{"P", in.ident}, {"ns", in.ns}, {"body", body}});
    }

    std::string feature_infos() const {
        return render(tmpl("feature_infos.cpp"),
                      {{"items", [&](Printer& q) {
                            // Lists the feature structures that extend both the feature query and
                            // VkDeviceCreateInfo, which means that they can also be chained when a
                            // device is created.
                            for (const ExtendingStruct& e : structs_extending(reg, kFeature.head)) {
                                const VulkanStruct& st = *e.structure;
                                if (!st.extendsStruct("VkDeviceCreateInfo")) continue;
                                CCode item =
                                    render_code(tmpl("feature_info_item.cpp"),
                                                {{"stype", c_identifier(*st.sType, "Structure type")},
                                                 {"name", c_identifier(st.name, "Structure")}});
                                // A guard is put around a single item, so where a platform or beta
                                // macro is not defined only that structure drops out of the array.
                                q.emit("$item$", {{"item", guarded_code(e.protect, item)}});
                            }
                        }}});
    }

    // vpForEachMatchingVideoProfiles: every combination of subsampling, bit
    // depths, codec operation and codec profile values the registry knows.
    std::string video_enumerator() const {
        // One video profile structure of a codec, and one proposed combination.
        struct Local {
            CIdentifier type, var, stype;
        };
        using Assignments = std::vector<std::pair<std::string, CIdentifier>>;
        Printer codecs;
        for (const auto& ce : reg.videoCodecs) {
            const VulkanVideoCodec& codec = ce.value;
            if (!codec.isSpecific()) continue;
            // Taken from the first profile structure that names a defining extension, and used for
            // the codec's whole block.
            std::string guard;
            std::vector<Local> locals;
            // Combinations grow member by member; the first member varies fastest.
            std::vector<Assignments> all{{}};
            // Builds the product of all member values, starting from one empty combination. Two
            // values of one member and three of the next give 2, then 6 combinations; a codec
            // without members keeps the single empty one.
            for (const auto& pe : codec.profileStructs) {
                const VulkanStruct* st = reg.structs.find(pe.key);
                if (!st || !st->sType)
                    fail("Video profile structure '" + pe.key + "' is not in the registry");
                if (guard.empty() && !st->definedByExtensions.empty())
                    guard = checked_c_identifier(st->definedByExtensions.front(), "Extension");
                // substr(2) drops the "Vk" of the structure name, so
                // VkVideoDecodeH264ProfileInfoKHR gives var_VideoDecodeH264ProfileInfoKHR.
                CIdentifier var = c_identifier("var_" + pe.key.substr(2), "Structure");
                locals.push_back(
                    {c_identifier(pe.key, "Structure"), var, c_identifier(*st->sType, "Structure type")});
                for (const auto& me : pe.value.members) {
                    // Without this test, a member that has no values would leave `next` empty and
                    // wipe out the combinations built so far.
                    if (me.value.values.empty()) continue;
                    std::vector<Assignments> next;
                    // With the values outside and the existing combinations inside, a in {1, 2}
                    // followed by b in {x, y} gives (1,x), (2,x), (1,y), (2,y).
                    for (const auto& ve : me.value.values)
                        for (const auto& combo : all) {
                            auto c = combo;
                            c.emplace_back(var.str() + "." + checked_c_identifier(me.key, "Member"),
                                           c_identifier(ve.key, "Video profile value"));
                            next.push_back(std::move(c));
                        }
                    all = std::move(next);
                }
            }
            CCode block = render_code(
                tmpl("video_codec.cpp"),
                {{"operation", c_identifier(*codec.value, "Codec operation")},
                 {"structs",
                  [&](Printer& q) {
                      for (const Local& l : locals)
                          q.emit(tmpl("video_profile_struct.cpp"),
                                 {{"type", l.type}, {"var", l.var}, {"stype", l.stype}});
                  }},
                 {"combinations", [&](Printer& q) {
                      // Each combination assigns only what changed since the previous one.
                      std::map<std::string, std::string> previous;
                      for (const Assignments& combo : all)
                          q.emit(
                              tmpl("video_combination.cpp"),
                              {{"assignments", [&](Printer& a) {
                                    for (const auto& [lhs, value] : combo) {
                                        // The lookup creates an empty entry on first use, which
                                        // differs from any identifier, so the first combination
                                        // assigns all members. Going from (1,x) to (2,x) then
                                        // writes a alone.
                                        if (previous[lhs] == value.str()) continue;
                                        previous[lhs] = value.str();
                                        a.emit(tmpl("fill_assign.cpp"), {{"target", lhs}, {"value", value}});
                                    }
                                }}});
                  }}});
            codecs.emit("$code$", {{"code", guarded_code(guard, block)}});
        }
        return render(tmpl("video_enumerator.cpp"), {{"codecs", codecs.take()}});
    }

    // Renders the private part in the order the generated code needs: a profile's data ahead of
    // the table that refers to it.
    std::string privateData() {
        tableEntries_.clear();
        std::string out = video_enumerator();
        for (const ProfileInfo& in : infos) {
            // The list is shared by all methods that render a profile, so it must be emptied here
            // or one profile would inherit the guards of the one before.
            protects_.clear();
            out += profile_private(in);
            std::sort(protects_.begin(), protects_.end());
            // Kept per profile for defs(), which adds these guards to the profile's conditions and
            // warns about them.
            profileProtects_[in.profile->key] = protects_;
        }
        out += render(tmpl("profile_table.cpp"), {{"entries", tableEntries_}});
        out += feature_infos();
        return out;
    }

    // The guards of the platform and beta entities that the profile being
    // written names.
    void note(const VulkanStruct& st) const {
        if (std::string p = struct_protect(reg, st); !p.empty()) add_unique(protects_, p);
    }

    // Mutable because the rendering methods are const but record results on the side. They
    // therefore depend on privateData() clearing them at the right moment.
    mutable std::string tableEntries_;
    mutable NameList protects_;
    std::map<std::string, NameList, std::less<>> profileProtects_;  // profile -> guards its code needs
};

// Checks and renders all profile data up front, so bad profile data throws here and the output
// methods are left with assembling texts.
VulkanProfilesLibraryGenerator::VulkanProfilesLibraryGenerator(const VulkanRegistry& registry,
                                                               const VulkanProfilesFiles& profiles,
                                                               std::string name, bool debug,
                                                               std::optional<std::string> includeHeader)
    : registry_(registry),
      profiles_(profiles),
      name_(std::move(name)),
      debug_(debug),
      includeHeader_(std::move(includeHeader)) {
    // Aggregate initialisation in order of declaration: the five empty braces stand for infos,
    // byName, tableEntries_, protects_ and profileProtects_. A member added to Impl has to be
    // matched here.
    Impl impl{registry, profiles, debug, {}, {}, {}, {}, {}};
    impl.check();
    // The private data first: it finds the guards each profile needs.
    privateData_ = impl.privateData();
    defs_ = impl.defs();
}

VulkanProfilesLibraryGenerator::~VulkanProfilesLibraryGenerator() = default;

namespace {

std::string license() { return render(tmpl("license.txt"), {{"tool_version", CAPLUME_VERSION}}); }

// A fixed template as it is: its text has no holes.
Printer::Verbatim fixed(std::string_view name) { return {std::string(tmpl(name).text)}; }

// A fixed template with its debug sections kept or dropped.
Printer::Verbatim fixed(std::string_view name, bool debug) {
    return {render(tmpl(name), {{"debug", Printer::Keep{debug}}})};
}

// The private data and functions, the same in the header-only form and the source.
Printer::Verbatim implementation(const std::string& privateData, bool debug) {
    // Shared by headerOnly() and source(), so both forms contain the same code. The debug flag
    // acts here on the template sections, and earlier, in functions(), on the comparator messages.
    return {render(tmpl("file_implementation.cpp"), {{"debug", Printer::Keep{debug}},
                                                     {"debug_defs", fixed("debug_defs.cpp")},
                                                     {"private_types", fixed("private_types.cpp")},
                                                     {"private_data", Printer::Verbatim{privateData}},
                                                     {"private_queries", fixed("private_queries.cpp", debug)},
                                                     {"public_impl", fixed("public_impl.cpp", debug)}})};
}

}  // namespace

std::string VulkanProfilesLibraryGenerator::headerOnly() const {
    return render(tmpl("file_header_only.hpp"), {{"license", license()},
                                                 {"hpp_begin", fixed("hpp_begin.hpp")},
                                                 {"std_includes", fixed("std_includes.cpp")},
                                                 {"defs", Printer::Verbatim{defs_}},
                                                 {"public_decls", fixed("public_decls.h")},
                                                 {"implementation", implementation(privateData_, debug_)}});
}

// Holds macros and declarations but no private data, and does not depend on the debug flag.
std::string VulkanProfilesLibraryGenerator::header() const {
    return render(tmpl("file_header.h"), {{"license", license()},
                                          {"h_begin", fixed("h_begin.h")},
                                          {"defs", Printer::Verbatim{defs_}},
                                          {"public_decls", fixed("public_decls.h")},
                                          {"h_end", fixed("h_end.h")}});
}

std::string VulkanProfilesLibraryGenerator::source() const {
    std::string include;
    // A value of nothing but blanks counts as not given and falls back to the default path. This
    // also guarantees that h[0] exists below.
    if (includeHeader_ && !base::trim(*includeHeader_).empty()) {
        std::string h(base::trim(*includeHeader_));
        // A line break would end the #include directive early and leave the rest as stray code in
        // the source.
        if (h.find_first_of("\n\r") != std::string::npos) fail("--include-header must be one line");
        // Text that already begins with a bracket or quote is used as it stands; a bare my.h
        // becomes "my.h".
        include = (h[0] == '<' || h[0] == '"') ? h : "\"" + h + "\"";
    } else {
        // For a library named foo this gives <vulkan/foo.h>, or <vulkan/debug/foo.h> for a debug
        // build of it.
        include = std::string("<vulkan/") + (debug_ ? "debug/" : "") + name_ + ".h>";
    }
    return render(tmpl("file_source.cpp"), {{"license", license()},
                                            {"std_includes", fixed("std_includes.cpp")},
                                            {"include", include},
                                            {"implementation", implementation(privateData_, debug_)}});
}

void VulkanProfilesLibraryGenerator::generate(const std::filesystem::path& includeDir,
                                              const std::optional<std::filesystem::path>& sourceDir,
                                              base::OutputSet& outputs) const {
    auto add = [&](const std::filesystem::path& path, std::string text) {
        base::log_info("Generating '" + std::filesystem::absolute(path).string() + "'...");
        outputs.add(path, std::move(text));
    };
    // The header and source pair is produced only when a source directory is given, while the
    // header-only file is added in either case.
    if (sourceDir) {
        add(includeDir / (name_ + ".h"), header());
        add(*sourceDir / (name_ + ".cpp"), source());
    }
    add(includeDir / (name_ + ".hpp"), headerOnly());
}

}  // namespace caplume::gen
