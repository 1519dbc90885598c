/*
 * Merges the requirements of several profiles into one: a union that asks for what any input asks,
 * or an intersection of what every input is sure to ask. requirement_form reduces an input and the
 * profiles it requires to mandatory blocks and groups of alternatives, gather_block copies blocks
 * into Capabilities, combine_parts folds these from first to last, and assembled_block prunes and
 * sorts the result. The first part is treated apart, because an intersection may only shrink after
 * it. Inputs hold pointers into a DocumentMap that must outlive them. For a difference, the
 * intersection is passed on to strip copies of every document.
 */
#include "profiles/profile_combine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/error.h"
#include "base/logging.h"
#include "base/schema_base_url.h"
#include "base/text.h"
#include "model/registry_queries.h"
#include "profiles/capability_rules.h"
#include "profiles/json_compare.h"
#include "profiles/profile_names.h"
#include "profiles/profile_values.h"
#include "profiles/required_chain.h"

namespace caplume::profiles {

using model::Member;
using model::Struct;

// Each section starts as an empty object or array rather than null, so the code below can look up
// and append without testing first. A default-constructed value asks for nothing, which is how an
// alternative without a block is represented.
struct VulkanProfilesCombineGenerator::Capabilities {
    Json extensions = Json::object();
    Json features = Json::object();
    Json properties = Json::object();
    Json formats = Json::object();
    Json queue_families = Json::array();
    Json video_profiles = Json::array();
};

// Matches the exact lower-case words; other text, including "Union", gives nothing and leaves the
// error to the caller.
std::optional<CombineMode> parse_combine_mode(std::string_view text) {
    if (text == "intersection") return CombineMode::Intersection;
    if (text == "union") return CombineMode::Union;
    if (text == "difference") return CombineMode::Difference;
    return std::nullopt;
}

const char* combine_mode_name(CombineMode mode) {
    switch (mode) {
        case CombineMode::Intersection:
            return "intersection";
        case CombineMode::Union:
            return "union";
        case CombineMode::Difference:
            return "difference";
    }
    // Every enumerator returns inside the switch, so this is reached only with a value cast from
    // outside the enumeration.
    return "";
}

// Needs exactly three parts of one to nine decimal digits: "1.3.250" gives {"1", "3", "250"},
// while "1.3" gives nothing. The parts stay text as they were written, leading zeros included.
std::optional<std::vector<std::string>> parse_api_version(std::string_view text) {
    std::vector<std::string> parts = base::split(text, '.');
    if (parts.size() != 3) return std::nullopt;
    for (const std::string& p : parts) {
        // Bounded so that no part is absurdly long; versions are small numbers.
        if (p.empty() || p.size() > 9) return std::nullopt;
        for (char c : p)
            if (c < '0' || c > '9') return std::nullopt;
    }
    return parts;
}

// Compares part by part as numbers, since as text 1.3.9 would sort after 1.3.10. When all shared
// parts are equal the shorter version is lower. The parts must be digits, as parse_api_version
// ensures, or std::stoll throws.
int compare_api_versions(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        long long x = std::stoll(a[i]), y = std::stoll(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Accepts surrounding space and one sign, so " +5 " is 5. "-3" passes the digit check and is then
// refused as negative. `what` opens the error message and names the setting at fault.
long long parse_profile_version(std::string_view text, std::string_view what) {
    std::string_view t = base::trim(text);
    std::string_view digits = t;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    // Eighteen digits at most keep the value below the limit of long long (about 9.2e18), so the
    // std::stoll below cannot run out of range.
    bool ok = !digits.empty() && digits.size() <= 18 &&
              std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!ok) throw base::Error(std::string(what) + " must be an integer: '" + std::string(text) + "'");
    long long value = std::stoll(std::string(t));
    // A profile's version counts its revisions: the profiles schema has no
    // negative ones.
    if (value < 0)
        throw base::Error(std::string(what) + " must not be negative: '" + std::string(text) + "'");
    return value;
}

namespace {

// Returns null both for a missing key and for a value that is no object, so lookups in untrusted
// nesting need no separate kind check. The pointer refers into `object` and must not be used after
// that object changes.
const Json* member_of(const Json& object, const std::string& key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// True and false are no numbers here. Code that wants to treat them alike has to ask for booleans
// as well.
bool is_plain_number(const Json& v) { return v.is_number(); }

bool contains_equal(const Json& array, const Json& value) {
    for (const auto& e : array)
        if (json_equal(e, value)) return true;
    return false;
}

// Removes the keys of `object` for which `drop(key, value)` holds.
template <class Pred>
void erase_if(Json& object, Pred drop) {
    if (!object.is_object()) return;
    // The keys are collected first and erased afterwards, because erasing inside the loop would
    // invalidate the iterator. `drop` sees each value once and may change it, which the pruning
    // functions below rely on.
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (drop(it.key(), *it)) keys.push_back(it.key());
    for (const auto& k : keys) object.erase(k);
}

// Builds a new object by inserting the values in byte order of their keys, so the order of the
// inputs does not show in the order of insertion.
Json sorted_by_key(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    Json out = Json::object();
    for (const auto& k : keys) out[k] = object.at(k);
    return out;
}

// ---------------------------------------------------------------------------
// Gathering one input's own capabilities

using Capabilities = VulkanProfilesCombineGenerator::Capabilities;

// ---------------------------------------------------------------------------
// Number helpers for member values

bool member_is_float(const Member& m) { return m.type == "float" || m.type == "double"; }
// Only members of these two types have whole floating-point values rewritten by as_member_type;
// others keep the number kind they came with.
bool member_is_64bit(const Member& m) { return m.type == "uint64_t" || m.type == "VkDeviceSize"; }

// A whole floating-point value of a 64-bit integer member is written as an
// integer.
Json as_member_type(const Member* m, const Json& v) {
    // Without a registry member the type is unknown, so the value passes through unchanged, as do
    // values that are already integers.
    if (!m || !member_is_64bit(*m) || !v.is_number_float()) return v;
    double d = v.get<double>();
    if (!std::isfinite(d) || d != std::floor(d)) return v;
    // The bound is 2^64, the first double too large for the type, hence the strict comparison.
    // Casting a double outside the range would be undefined behaviour. 4096.0 becomes 4096.
    if (d >= 0 && d < 18446744073709551616.0) return Json(static_cast<std::uint64_t>(d));
    // -2^63 is itself representable in both types, so this bound is inclusive, unlike the upper
    // one.
    if (d < 0 && d >= -9223372036854775808.0) return Json(static_cast<std::int64_t>(d));
    return v;
}

// The larger (or smaller) of two numbers as one of the two values; nothing
// when either is not a number.
std::optional<Json> pick_number(const Json& a, const Json& b, bool larger) {
    if (!is_plain_number(a) || !is_plain_number(b)) return std::nullopt;
    int c = compare_numbers(a, b);
    // Equal numbers give `a`, so the earlier input's spelling survives: 8 against 8.0 stays 8. One
    // of the two JSON values is returned as it is, never a converted number.
    return larger ? (c >= 0 ? a : b) : (c <= 0 ? a : b);
}

// Zero is accepted as well. A float counts when it is whole and below 2^64: 4.0 gives 4, while
// 4.5, -1 and text give nothing.
std::optional<std::uint64_t> exact_positive_integer(const Json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        std::int64_t i = v.get<std::int64_t>();
        if (i >= 0) return static_cast<std::uint64_t>(i);
        return std::nullopt;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && d >= 0 && d == std::floor(d) && d < 18446744073709551616.0)
            return static_cast<std::uint64_t>(d);
    }
    return std::nullopt;
}

bool is_power_of_two(const Json& v) {
    auto n = exact_positive_integer(v);
    // A power of two has a single bit set, so clearing the lowest one leaves nothing: 8 & 7 is 0,
    // but 12 & 11 is 8. Zero would pass that test and is excluded separately.
    return n && *n > 0 && (*n & (*n - 1)) == 0;
}

// Union: the smaller power of two; intersection: the larger. Nothing when
// either value is not a positive power of two.
std::optional<Json> combine_pot(const Json& a, const Json& b, bool union_mode) {
    if (!is_power_of_two(a) || !is_power_of_two(b)) return std::nullopt;
    // Of two powers of two the smaller divides the larger. With 64 and 256, a union gives 64 and
    // an intersection 256.
    return pick_number(a, b, !union_mode);
}

// Absorbs rounding in a quotient: 2.99995 counts as whole, 2.999 does not. Infinity and NaN are
// refused before the rounding.
bool nearly_whole(double q) { return std::isfinite(q) && std::fabs(q - std::round(q)) <= 0.0001; }

// `v` must be a JSON integer. A value is returned on every path, so combine_mul dereferences the
// result without a check.
std::optional<std::uint64_t> abs_integer(const Json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    std::int64_t i = v.get<std::int64_t>();
    // Subtracting in unsigned arithmetic also works for -2^63, whose negation would overflow a
    // signed 64-bit integer.
    return i < 0 ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(i)
                 : static_cast<std::uint64_t>(i);
}

// Union of a `mul` limit: a value that both divide into (their greatest
// common divisor); intersection: a common multiple. Nothing when none is
// found.
std::optional<Json> combine_mul(const Json& a, const Json& b, bool union_mode, bool float_member) {
    if (!is_plain_number(a) || !is_plain_number(b)) return std::nullopt;
    // Exact integer arithmetic is used only when both values are integers and the member is not a
    // float. Otherwise the tolerant path on doubles below applies, even if just one of the two was
    // written as a float.
    if (a.is_number_integer() && b.is_number_integer() && !float_member) {
        std::uint64_t x = *abs_integer(a), y = *abs_integer(b);
        if (union_mode) {
            // 12 and 8 give 4, which both are multiples of. The result is 0 only when both inputs
            // are 0, and then there is no usable divisor.
            std::uint64_t g = std::gcd(x, y);
            if (g == 0) return std::nullopt;
            return Json(g);
        }
        // Zero is settled first because the overflow test below divides by `y`.
        if (x == 0 || y == 0) return Json(static_cast<std::uint64_t>(0));
        // Dividing before multiplying keeps the intermediate value small: 12 and 8 give a step of
        // 3, and 3 * 8 is 24.
        std::uint64_t step = x / std::gcd(x, y);
        // Tests by division whether step * y would exceed 64 bits. If so, no common multiple can
        // be written and the caller drops the member.
        if (step > std::numeric_limits<std::uint64_t>::max() / y) return std::nullopt;
        return Json(step * y);
    }
    double x = a.get<double>(), y = b.get<double>();
    double lo = std::min(x, y), hi = std::max(x, y);
    // Zero and negative values have no useful ratio, and a zero would end up as the divisor below.
    if (!(lo > 0)) return std::nullopt;
    // When the larger is a whole multiple of the smaller, the pair itself holds the answer: 0.5
    // and 1.5 have ratio 3, so a union gives 0.5 and an intersection 1.5.
    if (nearly_whole(hi / lo)) return Json(union_mode ? lo : hi);
    if (union_mode) return std::nullopt;
    // Looks for the smallest multiple of `lo`, up to ten times, that `hi` also divides. For 2.0
    // and 3.0, k = 2 fails (4/3) and k = 3 gives 6.0.
    for (int k = 2; k <= 10; ++k)
        if (nearly_whole(lo * k / hi)) return Json(lo * k);
    return std::nullopt;
}

// Numbers and booleans count as one kind, since a VkBool32 may be written either way.
// combine_members uses this to tell a real conflict from malformed input.
bool same_kind(const Json& a, const Json& b) {
    if (a.is_number() || a.is_boolean()) return b.is_number() || b.is_boolean();
    return a.type() == b.type();
}

// `v` must be a boolean or a number; a number is true unless it is zero. combine_ordered checks
// the kinds before it calls this.
bool truth(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return compare_numbers(v, Json(0)) != 0;
}

bool is_extent(const Member& m) { return m.type == "VkExtent2D" || m.type == "VkExtent3D"; }

// VkExtent2D has no depth. Code that loops over these keys must therefore cope with an absent
// component.
const char* const kExtentKeys[] = {"width", "height", "depth"};

// Applies `f` to each pair of components of two extents (or element-wise
// over two arrays, up to the shorter length); the combined value keeps the
// other components of `a`. A component for which `f` gives nothing drops
// the whole member.
template <class F>
std::optional<Json> componentwise(const Member& m, const Json& a, const Json& b, F f) {
    if (is_extent(m) && a.is_object() && b.is_object()) {
        Json out = a;
        for (const char* key : kExtentKeys) {
            const Json* x = member_of(a, key);
            const Json* y = member_of(b, key);
            // A component only one side has is not combined: `out` started as a copy of `a`, so it
            // keeps what `a` had, and a component only in `b` is not added.
            if (!x || !y) continue;
            auto r = f(*x, *y);
            if (!r) return std::nullopt;
            out[key] = *r;
        }
        return out;
    }
    if (a.is_array() && b.is_array()) {
        // Elements beyond the shorter array keep their value from `a`; extra elements of `b` are
        // ignored.
        Json out = a;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            auto r = f(a[i], b[i]);
            if (!r) return std::nullopt;
            out[i] = *r;
        }
        return out;
    }
    // Scalars land here, and so do pairs of different kinds, such as an array against a number.
    // `f` must therefore handle values that are not numbers.
    return f(a, b);
}

// ---------------------------------------------------------------------------
// Property members

std::vector<std::string> limit_tokens(const Member& m) {
    // Splits the registry's comma-separated limit type, so "min,pot" gives "min" and "pot". No
    // limit type gives an empty list, which other functions read as "no rule".
    std::vector<std::string> out;
    if (!m.limitType) return out;
    for (const auto& t : base::split(*m.limitType, ',')) out.emplace_back(base::trim(t));
    return out;
}

// Compares whole tokens, so a token that merely contains the wanted word does not match.
bool has_token(const Member& m, std::string_view token) {
    for (const auto& t : limit_tokens(m))
        if (t == token) return true;
    return false;
}

// A pointer flag or a leading "p" in the name is enough on the registry side, so the value must
// also be a JSON array; a scalar member whose name happens to begin with "p" is not taken for one.
// Arrays of fixed size are excluded because their positions carry meaning.
bool is_pointer_array(const Member& m, const Json& value) {
    return (m.pointer || base::starts_with(m.name, "p")) && m.fixedSizeArray.empty() && value.is_array();
}

std::string lower_first(std::string s) {
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

// Judges by the registry alone, without looking at a value, since it also serves to find which
// members are counts. The size check leaves at least two characters after the "p".
bool is_array_member(const Member& m) {
    return m.name.size() > 2 && m.name[0] == 'p' && (m.pointer || m.length.has_value());
}

// The member counting the elements of the array member `pName`s
// ("pCopySrcLayouts" -> "copySrcLayoutCount"), or "".
std::string count_member_name(const Struct& s, const std::string& array_name) {
    std::string base_name = array_name.substr(1);
    // The registry is asked whether the singular form exists before it is used. Names that do not
    // end in "s", or have no such member, fall through to the plain form: "pData" looks for
    // "dataCount".
    if (base::ends_with(base_name, "s")) {
        std::string singular = lower_first(base_name.substr(0, base_name.size() - 1)) + "Count";
        if (model::getMemberByName(s, singular)) return singular;
    }
    std::string plain = lower_first(base_name) + "Count";
    if (model::getMemberByName(s, plain)) return plain;
    return "";
}

bool is_count_member(const Struct& s, const std::string& name) {
    // Asked for every member of every structure each input combines: the
    // count members of a structure are found once. (A thread's own table
    // needs no lock; an entry is checked against the structure's name and
    // size, since a later model may reuse the address.)
    struct Counts {
        std::string structure;
        size_t members = 0;
        std::unordered_set<std::string> names;
    };
    thread_local std::unordered_map<const Struct*, Counts> known;
    Counts& c = known[&s];
    // A freshly created entry has an empty structure name and so fails this check too, which makes
    // one condition cover both the first fill and a stale entry.
    if (c.structure != s.name || c.members != s.members.size()) {
        c = Counts{s.name, s.members.size(), {}};
        for (const Member& m : s.members)
            if (is_array_member(m))
                if (std::string count = count_member_name(s, m.name); !count.empty()) c.names.insert(count);
    }
    return c.names.count(name) != 0;
}

// Null, "", {}, false and zero count as empty. An array never does, not even an empty one:
// sync_count_members handles arrays before it asks.
bool is_empty_value(const Json& v) {
    return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()) ||
           (v.is_object() && v.empty()) || (v.is_boolean() && !v.get<bool>()) ||
           (v.is_number() && compare_numbers(v, Json(0)) == 0);
}

// Count members follow the arrays they count.
void sync_count_members(const Struct& s, Json& values) {
    // Must run after the members are combined, because it reads the final array lengths. If an
    // intersection leaves two entries in pCopySrcLayouts, copySrcLayoutCount becomes 2 whatever
    // the inputs said.
    for (const Member& m : s.members) {
        if (!is_array_member(m)) continue;
        std::string count = count_member_name(s, m.name);
        if (count.empty()) continue;
        auto array = values.find(m.name);
        // Without an array, a count that is present, or an array member with an empty value, gets
        // a count of 0. When neither is there, no count is added, so structures do not gain
        // members nobody stated.
        if (array != values.end() && array->is_array())
            values[count] = array->size();
        else if (values.contains(count) || (array != values.end() && is_empty_value(*array)))
            values[count] = 0;
    }
}

// Holds the rules for merging one input's property members into the running result, chosen by each
// member's limit type in the registry. combine_parts makes one for each part, since `first`
// differs between them, and stronger_requirement uses one for a single pair of values. The result
// of earlier inputs is on the left (`a`), the new input on the right (`b`), and where no rule
// applies the left value stays.
class MemberCombiner {
  public:
    // `refuse_conflicts`: a union of two different fixed values is an error
    // (else the first value stays).
    MemberCombiner(const model::VulkanObject& vk, CombineMode mode, bool first, bool refuse_conflicts = true)
        : vk_(vk), union_(mode == CombineMode::Union), first_(first), refuse_conflicts_(refuse_conflicts) {}

    // Combines the members of the input's structure `b` into the combined
    // structure `a`.
    void add_members(std::string_view struct_name, Json& a, const Json& b, bool top_level) const {
        if (!a.is_object() || !b.is_object()) return;
        // May be null for a structure the registry lacks. Such members keep their first value in
        // either mode, while an intersection still removes keys the new input does not have.
        const Struct* s = model::getStructByName(vk_, struct_name);
        // Only this structure carries `limits` and `sparseProperties` as nested objects with
        // registry structures of their own, and only at the top level are they descended into.
        bool device_properties = top_level && s && s->name == "VkPhysicalDeviceProperties";
        auto nested_limits = [&](const std::string& key) {
            return device_properties && (key == "limits" || key == "sparseProperties");
        };
        // A union keeps members whose value is fixed (noauto): a device
        // meeting it must have that very value, as every input asks.
        if (s && !union_)
            erase_if(a, [&](const std::string& key, const Json& value) {
                if (nested_limits(key)) return false;
                const Member* m = model::getMemberByName(*s, key);
                return m && is_noauto(*s, *m, value);
            });
        // A member missing from one input is not required by it, so it cannot stay in the
        // intersection. On the first input `a` has nothing to compare yet.
        if (!union_ && !first_)
            erase_if(a, [&](const std::string& key, const Json&) { return !b.contains(key); });

        for (auto it = b.begin(); it != b.end(); ++it) {
            const std::string& key = it.key();
            if (nested_limits(key)) {
                if (!a.contains(key)) {
                    if (!adds()) continue;
                    a[key] = Json::object();
                }
                // Passing false stops the descent after one level: inside, no key is treated as
                // `limits` again and no member is combined as a nested structure.
                add_members(key == "limits" ? "VkPhysicalDeviceLimits" : "VkPhysicalDeviceSparseProperties",
                            a[key], *it, false);
                continue;
            }
            const Member* m = s ? model::getMemberByName(*s, key) : nullptr;
            auto existing = a.find(key);
            if (existing == a.end()) {
                // Keeps fixed values out of an intersection from the first input on. The erase
                // above sees only members that were already in `a`.
                if (!union_ && m && is_noauto(*s, *m, *it)) continue;
                // After the first input an intersection takes nothing new, since a member absent
                // from `a` was not asked for by some earlier input.
                if (adds()) a[key] = as_member_type(m, *it);
                continue;
            }
            if (!m) continue;                        // unknown to the registry: the first value stays
            // Combining counts as numbers could disagree with the merged array. sync_count_members
            // derives them at the end instead.
            if (is_count_member(*s, key)) continue;  // follows its array below
            if (top_level && has_token(*m, "struct")) {
                combine_nested_struct(*m, *existing, *it);
                continue;
            }
            std::optional<Json> combined = combine_members(*m, *existing, *it);
            if (combined)
                *existing = std::move(*combined);
            else
                a.erase(key);
        }
        // Runs after the loop, when every array has its final length. An unknown structure has no
        // member list to find counts in.
        if (s) sync_count_members(*s, a);
    }

    // The requirement that meets both `stated` and `pulled` (union), where
    // one exists; a member whose value is fixed (exact, noauto) keeps the
    // stated value, and so does a pair with no common stronger value.
    Json stronger(const Member& m, const Json& stated, const Json& pulled) const {
        // Returning here also keeps the conflict error of combine_members out of this path: only a
        // pair of pointer arrays can go on with a fixed member, and those are merged as sets.
        if ((has_token(m, "exact") || has_token(m, "noauto")) && !is_pointer_array(m, stated)) return stated;
        // Without a limit type no value is known to be the stronger one. Enum and flag types pass,
        // because combine_members merges them as bitmasks.
        if (limit_tokens(m).empty() && !is_enum_or_flags_type(m.type)) return stated;
        std::optional<Json> combined = combine_members(m, stated, pulled);
        return combined ? std::move(*combined) : stated;
    }

  private:
    // Whether a key missing from the result may enter it. In an intersection that holds only for
    // the first input, which supplies the starting set.
    bool adds() const { return union_ || first_; }

    // Arrays behind pointers and their counts are exempt: the arrays combine as sets, and the
    // counts are recomputed from them.
    bool is_noauto(const Struct& s, const Member& m, const Json& value) const {
        return has_token(m, "noauto") && !is_pointer_array(m, value) && !is_count_member(s, m.name);
    }

    bool is_enum_or_flags_type(const std::string& type) const {
        if (vk_.enums.contains(type) || vk_.flags.contains(type) || vk_.bitmasks.contains(type)) return true;
        // The registry may list the values of a flags type under its bits name, so
        // VkSampleCountFlags is also looked up as VkSampleCountFlagBits. The lookup then tries the
        // same name with a KHR suffix.
        std::string bits = base::replace_all(type, "Flags", "FlagBits");
        return vk_.enums.contains(bits) || vk_.bitmasks.contains(bits) || vk_.enums.contains(bits + "KHR") ||
               vk_.bitmasks.contains(bits + "KHR");
    }

    void combine_nested_struct(const Member& m, Json& a, const Json& b) const {
        const Struct* nested = model::getStructByName(vk_, m.type);
        if (!nested || !a.is_object() || !b.is_object()) return;
        // Walks the registry's members rather than the JSON keys, so a key the registry does not
        // know is left as the first input wrote it.
        for (const Member& nm : nested->members) {
            const Json* in = member_of(b, nm.name);
            if (!in) continue;
            auto existing = a.find(nm.name);
            if (existing == a.end()) {
                if (adds()) a[nm.name] = as_member_type(&nm, *in);
                continue;
            }
            std::optional<Json> combined = combine_members(nm, *existing, *in);
            if (combined)
                *existing = std::move(*combined);
            else
                a.erase(nm.name);
        }
        sync_count_members(*nested, a);
    }

    // Floats of a fixed member may differ by up to 0.00001, so a value that went through text does
    // not count as a conflict. Everything else needs JSON equality.
    static bool exact_equal(const Member& m, const Json& a, const Json& b) {
        if (member_is_float(m) && is_plain_number(a) && is_plain_number(b))
            return std::fabs(a.get<double>() - b.get<double>()) <= 0.00001;
        return json_equal(a, b);
    }

    // The combined value of a member both sides have, or nothing to drop it.
    std::optional<Json> combine_members(const Member& m, const Json& a, const Json& b) const {
        bool pointer_array = is_pointer_array(m, a);
        bool fixed = has_token(m, "exact") || has_token(m, "noauto");
        if (fixed && !pointer_array) {
            // An intersection drops a noauto member even when both values agree; only a union
            // keeps it.
            if (!union_ && has_token(m, "noauto")) return std::nullopt;
            if (exact_equal(m, a, b)) return a;
            // A union asks for both values: no device can have them. (Values
            // of different kinds are malformed input, left to the value rule.)
            if (union_ && !refuse_conflicts_) return a;
            // Equal values have returned above, so these two differ and no device can report both.
            // The exception ends the whole combination rather than choosing one of them.
            if (union_ && same_kind(a, b))
                throw base::Error("Member " + m.name + " (limittype '" + m.limitType.value_or("") +
                                  "') is required to be exactly " + base::write_json_compact(a) +
                                  " and exactly " + base::write_json_compact(b) +
                                  ": no device meets both, so the profiles have no union (nothing was "
                                  "written)");
            // Two different exact values have nothing in common, so an intersection drops the
            // member. A union gets here only when the two values are of different kinds.
            return std::nullopt;
        }
        // The checks run in a fixed order: `max` and `bits` first, then `min`. A `bits` limit is
        // compared as a plain number, where more is stronger.
        bool is_max = has_token(m, "max") || has_token(m, "bits");
        bool is_min = has_token(m, "min");
        bool is_range = has_token(m, "range");
        // Applies only when no ordering token is present. Pointer arrays and enum or flag types
        // are treated as sets even if the registry gives them no limit type.
        bool is_bitmask = !is_max && !is_min && !is_range &&
                          (has_token(m, "bitmask") || pointer_array || is_enum_or_flags_type(m.type));
        if (is_max) return combine_ordered(m, a, b, /*larger_is_stronger=*/true);
        if (is_min) {
            bool float_member = member_is_float(m);
            // A `min` limit that must be a power of two or a multiple is not merely compared. If
            // the helper finds no value for one component, componentwise gives nothing and the
            // whole member is dropped.
            if (has_token(m, "pot"))
                return componentwise(m, a, b,
                                     [&](const Json& x, const Json& y) { return combine_pot(x, y, union_); });
            if (has_token(m, "mul"))
                return componentwise(m, a, b, [&](const Json& x, const Json& y) {
                    return combine_mul(x, y, union_, float_member);
                });
            return combine_ordered(m, a, b, /*larger_is_stronger=*/false);
        }
        if (is_bitmask) return combine_bitmask(a, b);
        if (is_range) return combine_range(a, b);
        // No rule matched, so neither value can be called stronger and the first input's value
        // stays.
        return a;
    }

    // A limit where one direction is stronger: union takes the stronger
    // value, intersection the weaker; values that are not numbers keep the
    // first.
    std::optional<Json> combine_ordered(const Member& m, const Json& a, const Json& b,
                                        bool larger_is_stronger) const {
        if (m.type == "VkBool32") {
            // Text or another malformed value cannot be judged as true or false, so the first
            // value is kept rather than dropped.
            if (!is_number_or_bool(a) || !is_number_or_bool(b)) return a;
            // For a max limit true is stronger; for a min limit false is.
            bool either = union_ == larger_is_stronger;
            // Union with `max` and intersection with `min` give true if either side is true; the
            // two other pairings need both. For true and false, a union gives true under `max` and
            // false under `min`.
            bool v = either ? (truth(a) || truth(b)) : (truth(a) && truth(b));
            // The result keeps the first input's spelling: true and false stay booleans, while 1
            // and 0 stay numbers.
            return a.is_boolean() ? Json(v) : Json(v ? 1 : 0);
        }
        // True when the larger number is wanted. For 4096 and 8192 under `max`, a union gives 8192
        // and an intersection 4096; under `min` it is the reverse.
        bool larger = union_ == larger_is_stronger;
        auto pick = [&](const Json& x, const Json& y) -> std::optional<Json> {
            // pick_number gives nothing for values that are not numbers. Falling back to `x` means
            // an ordered limit is never dropped by this rule.
            auto r = pick_number(x, y, larger);
            return r ? as_member_type(&m, *r) : x;
        };
        return componentwise(m, a, b, pick);
    }

    std::optional<Json> combine_bitmask(const Json& a, const Json& b) const {
        // Arrays of flag names are merged as sets in the order of `a`. [A, B] and [B, C] give [A,
        // B, C] as a union and [B] as an intersection.
        if (a.is_array() && b.is_array()) {
            Json out = Json::array();
            if (union_) {
                out = a;
                for (const auto& e : b)
                    if (!contains_equal(out, e)) out.push_back(e);
            } else {
                for (const auto& e : a)
                    if (contains_equal(b, e)) out.push_back(e);
            }
            return out;
        }
        if (a.is_boolean() && b.is_boolean())
            return Json(union_ ? (a.get<bool>() || b.get<bool>()) : (a.get<bool>() && b.get<bool>()));
        // Flags written as integers are merged bit by bit: 6 and 3 give 7 as a union and 2 as an
        // intersection.
        if (a.is_number_integer() && b.is_number_integer()) {
            std::uint64_t x = a.get<std::uint64_t>(), y = b.get<std::uint64_t>();
            return Json(union_ ? (x | y) : (x & y));
        }
        // The two sides spell the flags differently, for example a list against a number. They
        // cannot be merged without translation, so the first stays.
        return a;
    }

    std::optional<Json> combine_range(const Json& a, const Json& b) const {
        // A range must be a pair [low, high] of numbers on both sides; anything else keeps the
        // first value. The number check below also guarantees that pick_number returns a value for
        // each dereference.
        if (!a.is_array() || !b.is_array() || a.size() != 2 || b.size() != 2) return a;
        for (const Json* v : {&a[0], &a[1], &b[0], &b[1]})
            if (!is_plain_number(*v)) return a;
        Json out = Json::array();
        // A union widens, taking the lower low and the higher high, and an intersection narrows.
        // [1, 64] and [8, 256] give [1, 256] as a union and [8, 64] as an intersection.
        out.push_back(*pick_number(a[0], b[0], !union_));
        out.push_back(*pick_number(a[1], b[1], union_));
        return out;
    }

    // Held by reference, so the model must outlive the combiner.
    const model::VulkanObject& vk_;
    bool union_;
    // True while the first part is being read, when even an intersection may add members.
    bool first_;
    bool refuse_conflicts_;
};

// ---------------------------------------------------------------------------
// Sections

void add_feature_struct(Json& features, const std::string& name, const Json& members, bool union_mode,
                        bool first) {
    if (!members.is_object()) return;
    auto existing = features.find(name);
    if (existing == features.end() || !existing->is_object()) {
        // In an intersection, a structure that only a later input has is not required by the
        // earlier ones and is left out.
        if (union_mode || first) features[name] = members;
        return;
    }
    Json& combined = *existing;
    // Boolean features are joined with "or", so true wins over false. Where either value is no
    // boolean, the first one stays.
    if (union_mode) {
        for (auto it = members.begin(); it != members.end(); ++it) {
            auto c = combined.find(it.key());
            if (c == combined.end())
                combined[it.key()] = *it;
            else if (c->is_boolean() && it->is_boolean())
                *c = c->get<bool>() || it->get<bool>();
        }
    } else {
        // A feature survives only with the same value on both sides: true against false removes
        // the member rather than leaving false. Values are taken from `combined`, so nothing new
        // can enter.
        erase_if(combined, [&](const std::string& key, const Json& value) {
            const Json* other = member_of(members, key);
            return !other || !json_equal(value, *other);
        });
    }
}

// Format features can be stated in any of these structures. Each is combined on its own, and flags
// are not carried from one to another.
const char* const kFormatStructs[] = {"VkFormatProperties", "VkFormatProperties3", "VkFormatProperties3KHR"};
const char* const kFormatCategories[] = {"linearTilingFeatures", "optimalTilingFeatures", "bufferFeatures"};

void combine_format(Json& combined, const Json& input, bool union_mode, bool first) {
    for (const char* s : kFormatStructs) {
        // The lookup creates the structure even if no input has it. assembled_formats removes the
        // ones that are still empty at the end.
        Json& target = combined[s];
        if (!target.is_object()) target = Json::object();
        const Json* in_struct = member_of(input, s);
        for (const char* category : kFormatCategories) {
            const Json* in_flags = in_struct ? member_of(*in_struct, category) : nullptr;
            if (!in_flags || !in_flags->is_array()) {
                // An input that states nothing for the category in this
                // structure requires none of its flags there (a device
                // meeting it may report them in this structure only).
                if (!union_mode && !first) target.erase(category);
                continue;
            }
            auto existing = target.find(category);
            if (existing == target.end() || !existing->is_array()) {
                // After the first input of an intersection, a missing category means that an
                // earlier input required none of its flags, so it must not come back.
                if (union_mode || first) target[category] = *in_flags;
                continue;
            }
            Json& flags = *existing;
            if (union_mode) {
                for (const auto& f : *in_flags)
                    if (!contains_equal(flags, f)) flags.push_back(f);
            } else {
                // Keeps the flags that the input has as well. The list may end up empty; it then
                // stays as an empty array until assembled_formats removes it.
                Json kept = Json::array();
                for (const auto& f : flags)
                    if (contains_equal(*in_flags, f)) kept.push_back(f);
                flags = std::move(kept);
            }
        }
    }
}

// Queue flags are a set: their order carries no meaning.
bool same_set(const Json& a, const Json& b) {
    if (!a.is_array() || !b.is_array()) return json_equal(a, b);
    // Checks containment both ways, so order and repetition do not matter: [A, B] equals [B, A,
    // A], while [A] differs from [A, B].
    for (const auto& e : a)
        if (!contains_equal(b, e)) return false;
    for (const auto& e : b)
        if (!contains_equal(a, e)) return false;
    return true;
}

// Two absent values are the same, and an absent one differs from any present one. Both pointers
// are valid by the time they are dereferenced.
bool same_optional(const Json* a, const Json* b) {
    if (!a || !b) return !a && !b;
    return json_equal(*a, *b);
}

// Decides whether two entries describe the same queue family for combine_list. Once both have
// VkQueueFamilyProperties, only flags, queue count, timestamp bits and transfer granularity
// decide; without it the entries must be equal as a whole.
bool same_queue_family(const Json& a, const Json& b) {
    const Json* pa = member_of(a, "VkQueueFamilyProperties");
    const Json* pb = member_of(b, "VkQueueFamilyProperties");
    if (!pa || !pb || !pa->is_object() || !pb->is_object()) return json_equal(a, b);
    const Json* fa = member_of(*pa, "queueFlags");
    const Json* fb = member_of(*pb, "queueFlags");
    // A family that states its flags is not the same as one that leaves them open. After this
    // line, either both pointers are set or neither is.
    if ((fa == nullptr) != (fb == nullptr)) return false;
    if (fa && !same_set(*fa, *fb)) return false;
    for (const char* key : {"queueCount", "timestampValidBits"})
        if (!same_optional(member_of(*pa, key), member_of(*pb, key))) return false;
    const Json* ga = member_of(*pa, "minImageTransferGranularity");
    const Json* gb = member_of(*pb, "minImageTransferGranularity");
    // Compares the granularity by component, so a missing structure equals one that states none of
    // the three components.
    for (const char* key : kExtentKeys)
        if (!same_optional(ga ? member_of(*ga, key) : nullptr, gb ? member_of(*gb, key) : nullptr))
            return false;
    return true;
}

template <class Same>
void combine_list(Json& combined, const Json& input, bool union_mode, bool first, Same same) {
    auto in_input = [&](const Json& e) {
        for (const auto& i : input)
            if (same(e, i)) return true;
        return false;
    };
    if (union_mode) {
        for (const auto& e : input) {
            bool present = false;
            // Searches the growing result, so an entry repeated inside one input is added only
            // once as well.
            for (const auto& c : combined)
                if (same(c, e)) present = true;
            if (!present) combined.push_back(e);
        }
    } else if (first) {
        // An intersection starts with the first input's whole list, and later inputs can only
        // remove entries from it.
        combined = input;
    } else {
        // An input without entries requires none of them.
        Json kept = Json::array();
        for (const auto& e : combined)
            if (in_input(e)) kept.push_back(e);
        combined = std::move(kept);
    }
}

// Nested objects left empty (a `limits` with nothing in common) go too.
void drop_empty_objects(Json& object) {
    // Children are pruned before their parent is tested, so {"limits": {"x": {}}} disappears
    // completely. Only empty objects go: an empty array or a zero is a stated value and stays.
    erase_if(object, [](const std::string&, Json& value) {
        if (value.is_object()) drop_empty_objects(value);
        return value.is_object() && value.empty();
    });
}

// Takes its argument by value, so pruning does not touch the caller's section. A structure goes
// when it is no object or when nothing is left in it.
Json sorted_structs(Json section) {
    erase_if(section, [](const std::string&, Json& value) {
        if (!value.is_object()) return true;
        drop_empty_objects(value);
        return value.empty();
    });
    return sorted_by_key(section);
}

Json assembled_formats(Json formats) {
    // Prunes from the inside out: empty flag lists first, then structures without categories, then
    // formats without structures. The other order would leave parents that became empty only
    // afterwards.
    erase_if(formats, [](const std::string&, Json& format) {
        if (!format.is_object()) return true;
        erase_if(format, [](const std::string&, Json& st) {
            if (!st.is_object()) return true;
            erase_if(st,
                     [](const std::string&, const Json& flags) { return flags.is_array() && flags.empty(); });
            return st.empty();
        });
        return format.empty();
    });
    return sorted_by_key(formats);
}

// The version required of an extension: union the higher, intersection the
// lower (a device with the lower one meets one of the inputs).
Json extension_version(const Json& combined, const Json& input, bool union_mode) {
    // Both are known to be numbers here, so pick_number always has a result. Versions 2 and 3 give
    // 3 as a union and 2 as an intersection.
    if (is_plain_number(combined) && is_plain_number(input)) return *pick_number(combined, input, union_mode);
    return union_mode ? input : combined;
}

// Returns null when the profile states no version and throws when it states an unreadable one.
// Otherwise the result points at `storage`, which the next call with the same storage overwrites.
const std::vector<std::string>* input_api_version(const CombineInput& input,
                                                  std::vector<std::string>& storage) {
    const Json* v = member_of(*input.entry, "api-version");
    if (!v) return nullptr;
    std::optional<std::vector<std::string>> parts;
    if (v->is_string()) parts = parse_api_version(v->get_ref<const std::string&>());
    if (!parts)
        throw base::Error("Profile '" + input.name +
                          "' has an api-version that is not a version: " + base::write_json_compact(*v));
    storage = std::move(*parts);
    return &storage;
}

}  // namespace

// ---------------------------------------------------------------------------

std::vector<CombineInput> all_profiles(const DocumentMap& map) {
    // The inputs point at documents and entries inside `map`, so the map must outlive them and
    // stay unchanged. A document without a usable `profiles` object costs a warning, not the whole
    // run.
    std::vector<CombineInput> inputs;
    for (const auto& [path, doc] : map) {
        const Json* profiles = member_of(doc, "profiles");
        if (!profiles || !profiles->is_object()) {
            base::log_warning("The 'profiles' of '" + path + "' is not an object; the file is ignored");
            continue;
        }
        for (auto it = profiles->begin(); it != profiles->end(); ++it) {
            if (!it->is_object()) {
                base::log_warning("Profile '" + it.key() + "' of '" + path +
                                  "' is not an object; it is ignored");
                continue;
            }
            inputs.push_back({&doc, it.key(), &*it, &map});
        }
    }
    return inputs;
}

// Loads the profile files and selects the inputs. An explicit API version is parsed before any
// file is read; otherwise the version is derived from the inputs at the end.
CombineConfig::CombineConfig(const std::optional<std::string>& input,
                             const std::vector<std::string>& listed_names,
                             const std::optional<std::string>& api_version_text, CombineMode mode,
                             std::string_view origin)
    : merge_mode(mode) {
    if (api_version_text) {
        auto parts = parse_api_version(*api_version_text);
        if (!parts)
            throw base::Error("The API version '" + *api_version_text + "' is not a version such as 1.3.250");
        api_version = *parts;
    }
    // The inputs hold raw pointers into this map. Shared ownership keeps the map at one address
    // while this object or a copy of it lives, so those pointers remain valid in copies too.
    documents_ = std::make_shared<DocumentMap>(load_profiles_jsons(input));
    check_required_chain_length(*documents_, "combine does not follow so many (nothing was written)");
    std::vector<CombineInput> found = all_profiles(*documents_);
    if (listed_names.empty()) {
        inputs = std::move(found);
        if (inputs.empty()) throw base::Error("No profiles found in '" + input.value_or("") + "'");
    } else {
        // Names may hold commas (a device export's name does): items of the
        // list that the loaded files define when joined again are one name.
        std::set<std::string> known;
        size_t longest = 0;
        for (const auto& f : found) {
            known.insert(f.name);
            longest = std::max(longest, f.name.size());
        }
        const std::vector<std::string> profile_names = join_comma_names(
            listed_names, [&](const std::string& n) { return known.count(n) != 0; }, longest);
        std::set<std::string> wanted(profile_names.begin(), profile_names.end());
        std::set<std::string> matched;
        // Inputs follow the order of the loaded files, not of the list. This matters because
        // several rules keep the first input's value. A name defined in two files selects both.
        for (auto& f : found)
            if (wanted.count(f.name)) {
                matched.insert(f.name);
                inputs.push_back(std::move(f));
            }
        std::vector<std::string> missing;
        // Reports missing names in the order they were asked for, each once, even if the list
        // repeats one.
        for (const auto& name : profile_names)
            if (!matched.count(name) && std::find(missing.begin(), missing.end(), name) == missing.end())
                missing.push_back(name);
        // A result combined from fewer inputs than asked for would be
        // reported as the combination of all of them: a missing name (a typo,
        // a file skipped for its base URL) ends the command.
        if (!missing.empty())
            throw base::Error("Profile(s) named in '" + std::string(origin) + "' not found in '" +
                              input.value_or("") + "': " + base::join(missing, ", "));
    }
    // An explicit version has been stored already, and a difference builds no combined profile
    // whose version would have to be chosen.
    if (api_version_text || mode == CombineMode::Difference) return;
    // Without an explicit version the result targets the lowest input
    // version for an intersection (every input's devices qualify) and the
    // highest for a union (it needs everything every input needs).
    std::optional<std::vector<std::string>> chosen;
    std::vector<std::string> storage;
    for (const auto& in : inputs) {
        const std::vector<std::string>* v = input_api_version(in, storage);
        // Inputs without a version have no say. If none states one, `api_version` keeps the value
        // it had.
        if (!v) continue;
        int c = chosen ? compare_api_versions(*v, *chosen) : 0;
        // Copies the version, since `v` points at `storage`, which the next round overwrites.
        // Inputs at 1.1.100 and 1.3.250 give 1.3.250 for a union and 1.1.100 for an intersection.
        if (!chosen || (mode == CombineMode::Union ? c > 0 : c < 0)) chosen = *v;
    }
    if (chosen) api_version = *chosen;
}

// Takes the settings for one combined profile from JSON. Keys that are absent leave the current
// value alone, and a value of the wrong kind throws with `where` in front of the message. Settings
// read before such an error have already been stored.
void CombineConfig::apply_json_value(const std::string& profile_name, const Json& value,
                                     std::string_view where) {
    name = profile_name;
    if (!value.is_object()) throw base::Error(std::string(where) + ": the settings are not an object");
    auto text = [&](const char* key) -> std::optional<std::string> {
        const Json* v = member_of(value, key);
        if (!v) return std::nullopt;
        if (!v->is_string()) throw base::Error(std::string(where) + ": '" + key + "' must be a text");
        return v->get<std::string>();
    };
    if (const Json* v = member_of(value, "version")) {
        // Numbers pass through text so that parse_profile_version applies one set of limits to
        // every spelling: -1 is refused as negative and 19 digits as too long. A float such as 2.0
        // fits none of the branches and is an error.
        if (v->is_number_unsigned())
            version = parse_profile_version(std::to_string(v->get<std::uint64_t>()),
                                            std::string(where) + ": 'version'");
        else if (v->is_number_integer())
            version = parse_profile_version(std::to_string(v->get<long long>()),
                                            std::string(where) + ": 'version'");
        else if (v->is_string())
            version =
                parse_profile_version(v->get_ref<const std::string&>(), std::string(where) + ": 'version'");
        else
            throw base::Error(std::string(where) +
                              ": 'version' must be an integer: " + base::write_json_compact(*v));
    }
    if (auto t = text("label")) label = *t;
    if (auto t = text("description")) description = *t;
    std::optional<std::string> stage_text = text("status");
    // `status` is the key that written profiles use and wins when both are present. `stage` is
    // read only in its absence.
    if (!stage_text) stage_text = text("stage");
    if (stage_text) {
        if (*stage_text != "ALPHA" && *stage_text != "BETA" && *stage_text != "STABLE")
            throw base::Error(std::string(where) + ": the stage must be ALPHA, BETA or STABLE: '" +
                              *stage_text + "'");
        stage = *stage_text;
    }
    if (auto t = text("date")) date = *t;
    if (const Json* v = member_of(value, "api-version")) {
        std::optional<std::vector<std::string>> parts;
        if (v->is_string()) {
            parts = parse_api_version(v->get_ref<const std::string&>());
        } else if (v->is_array()) {
            std::vector<std::string> words;
            // [1, 3, 250] becomes "1.3.250" and goes through the same parser as text. An item that
            // is neither an unsigned number nor text becomes "x", which the parser refuses, so
            // there is a single error for all malformed versions.
            for (const auto& p : *v)
                words.push_back(p.is_number_unsigned() ? std::to_string(p.get<std::uint64_t>())
                                : p.is_string()        ? p.get<std::string>()
                                                       : std::string("x"));
            parts = parse_api_version(base::join(words, "."));
        }
        if (!parts)
            throw base::Error(std::string(where) + ": 'api-version' is not a version such as 1.3.250: " +
                              base::write_json_compact(*v));
        api_version = *parts;
    }
    const Json* required = member_of(value, "required-profiles");
    // Fallback key, looked at only when `required-profiles` is absent; the two lists are never
    // joined.
    if (!required) required = member_of(value, "profiles");
    if (required) {
        if (required->is_string()) {
            required_profiles = base::split_name_list(required->get_ref<const std::string&>());
        } else if (required->is_array()) {
            // A list replaces the required profiles set earlier instead of adding to them.
            required_profiles.clear();
            for (const auto& r : *required) {
                if (!r.is_string())
                    throw base::Error(std::string(where) +
                                      ": required profiles must be names: " + base::write_json_compact(r));
                required_profiles.push_back(r.get<std::string>());
            }
        } else {
            throw base::Error(std::string(where) + ": required profiles must be a text or a list of names");
        }
    }
}

// Gives the requirement that satisfies both values of one property member. A structure or member
// unknown to the registry has no rule, so the stated value is returned.
Json stronger_requirement(const model::VulkanObject& vk, std::string_view structure, std::string_view member,
                          const Json& stated, const Json& pulled) {
    const Struct* s = model::getStructByName(vk, structure);
    const Member* m = s ? model::getMemberByName(*s, member) : nullptr;
    if (!m) return stated;
    // A plain boolean without a limit type needs its own rule, because `stronger` would just
    // return the stated value: true on either side is the stronger demand.
    if (stated.is_boolean() && pulled.is_boolean() && m->type == "VkBool32" && limit_tokens(*m).empty())
        return Json(stated.get<bool>() || pulled.get<bool>());
    return MemberCombiner(vk, CombineMode::Union, false).stronger(*m, stated, pulled);
}

namespace {

// Adds to `target` what only `source` has and settles shared members with stronger_requirement.
// The value already in `target` counts as the stated one and wins where no stronger common value
// is known.
void merge_structure_by_limit_type(const model::VulkanObject& vk, const std::string& structure, Json& target,
                                   const Json& source, bool device_properties) {
    for (auto it = source.begin(); it != source.end(); ++it) {
        auto existing = target.find(it.key());
        if (existing == target.end()) {
            target[it.key()] = *it;
            continue;
        }
        // These two are structures of their own, so their members are compared under the right
        // structure name. The recursion passes false and goes no deeper. If either side is no
        // object, the target stays as it is.
        if (device_properties && (it.key() == "limits" || it.key() == "sparseProperties")) {
            if (existing->is_object() && it->is_object())
                merge_structure_by_limit_type(
                    vk, it.key() == "limits" ? "VkPhysicalDeviceLimits" : "VkPhysicalDeviceSparseProperties",
                    *existing, *it, false);
            continue;
        }
        *existing = stronger_requirement(vk, structure, it.key(), *existing, *it);
    }
}

}  // namespace

// Merges a whole `properties` section into `target`, structure by structure. A structure only
// `source` has is copied, and a pair in which either side is no object leaves the target
// unchanged.
void merge_properties_by_limit_type(const model::VulkanObject& vk, Json& target, const Json& source) {
    if (!target.is_object() || !source.is_object()) return;
    for (auto it = source.begin(); it != source.end(); ++it) {
        auto existing = target.find(it.key());
        if (existing == target.end()) {
            target[it.key()] = *it;
            continue;
        }
        if (!existing->is_object() || !it->is_object()) continue;
        merge_structure_by_limit_type(vk, it.key(), *existing, *it, it.key() == "VkPhysicalDeviceProperties");
    }
}

// Starts a document with empty `capabilities` and `profiles` for combine to fill. The two
// arguments are stored as given.
Json new_combined_document(Json contributors, Json history) {
    Json doc = Json::object();
    doc["$schema"] = base::schema_base_url() + "vulkan/profiles-0.8-latest.json#";
    doc["capabilities"] = Json::object();
    doc["profiles"] = Json::object();
    doc["contributors"] = std::move(contributors);
    doc["history"] = std::move(history);
    return doc;
}

namespace {

// One capability block's own content, as combine reads it.
Capabilities gather_block(const Json& block) {
    Capabilities c;
    // A block that is no object asks for nothing, so the result is empty rather than an error.
    if (!block.is_object()) return c;
    // Extension values are copied whatever their kind, while the sections below take only objects,
    // so later code may assume a structure where it finds an entry.
    if (const Json* e = member_of(block, "extensions"); e && e->is_object())
        for (auto it = e->begin(); it != e->end(); ++it) c.extensions[it.key()] = *it;
    if (const Json* f = member_of(block, "features"); f && f->is_object())
        for (auto it = f->begin(); it != f->end(); ++it)
            if (it->is_object()) c.features[it.key()] = *it;
    if (const Json* p = member_of(block, "properties"); p && p->is_object())
        for (auto it = p->begin(); it != p->end(); ++it)
            if (it->is_object()) c.properties[it.key()] = *it;
    if (const Json* f = member_of(block, "formats"); f && f->is_object())
        for (auto it = f->begin(); it != f->end(); ++it)
            if (it->is_object()) c.formats[it.key()] = *it;
    if (const Json* q = member_of(block, "queueFamiliesProperties"); q && q->is_array())
        for (const auto& e : *q)
            if (e.is_object()) c.queue_families.push_back(e);
    if (const Json* v = member_of(block, "videoProfiles"); v && v->is_array())
        for (const auto& e : *v)
            if (e.is_object()) c.video_profiles.push_back(e);
    return c;
}

}  // namespace

// Combines several capability sets: `Union` gives what meets all of them,
// `Intersection` what each of them meets.
VulkanProfilesCombineGenerator::Capabilities VulkanProfilesCombineGenerator::combine_parts(
    const std::vector<Capabilities>& parts, CombineMode mode, bool refuse_conflicts) const {
    bool union_mode = mode == CombineMode::Union;
    Capabilities acc;
    for (size_t i = 0; i < parts.size(); ++i) {
        bool first = i == 0;
        // Only a union, or the first part of an intersection, may bring in new entries. With no
        // parts at all the loop never runs and the result is empty.
        bool adds = union_mode || first;
        const Capabilities& in = parts[i];

        // Entries this part lacks go first. The loops below visit only what the part has, so they
        // would never meet, and so never remove, the others.
        if (!adds) {
            auto keep_common = [](Json& combined, const Json& input) {
                erase_if(combined, [&](const std::string& key, const Json&) { return !input.contains(key); });
            };
            keep_common(acc.features, in.features);
            keep_common(acc.properties, in.properties);
            keep_common(acc.formats, in.formats);
            // An input without extensions requires none.
            erase_if(acc.extensions,
                     [&](const std::string& key, const Json&) { return !in.extensions.contains(key); });
        }
        for (auto it = in.extensions.begin(); it != in.extensions.end(); ++it) {
            auto existing = acc.extensions.find(it.key());
            if (existing != acc.extensions.end())
                *existing = extension_version(*existing, *it, union_mode);
            else if (adds)
                acc.extensions[it.key()] = *it;
        }

        for (auto it = in.features.begin(); it != in.features.end(); ++it)
            add_feature_struct(acc.features, it.key(), *it, union_mode, first);

        // Created anew for each part because the rules for adding members depend on `first`.
        MemberCombiner members(vk_, mode, first, refuse_conflicts);
        for (auto it = in.properties.begin(); it != in.properties.end(); ++it) {
            auto existing = acc.properties.find(it.key());
            if (existing == acc.properties.end()) {
                if (!adds) continue;
                // Starts as an empty object so that add_members applies its checks to the first
                // input too, instead of a plain copy that would skip the rules for fixed values
                // and number types.
                acc.properties[it.key()] = Json::object();
                existing = acc.properties.find(it.key());
            }
            members.add_members(it.key(), *existing, *it, true);
        }

        for (auto it = in.formats.begin(); it != in.formats.end(); ++it) {
            if (!it->is_object()) continue;
            if (!acc.formats.contains(it.key())) {
                if (!adds) continue;
                acc.formats[it.key()] = Json::object();
            }
            combine_format(acc.formats[it.key()], *it, union_mode, first);
        }

        // An empty list must still be processed in a later part of an intersection, because it
        // removes every entry. In a union, or for the first part, it would change nothing.
        if (!in.queue_families.empty() || !adds)
            combine_list(acc.queue_families, in.queue_families, union_mode, first, same_queue_family);
        if (!in.video_profiles.empty() || !adds)
            combine_list(acc.video_profiles, in.video_profiles, union_mode, first,
                         [](const Json& a, const Json& b) { return json_equal(a, b); });
    }
    return acc;
}

namespace {

// Turns the merged sections into one capability block, pruned and sorted. Empty sections are left
// out, so a combination with nothing in common gives an empty object.
Json assembled_block(Capabilities acc) {
    Json block = Json::object();
    if (!acc.extensions.empty()) block["extensions"] = sorted_by_key(acc.extensions);
    if (Json f = sorted_structs(acc.features); !f.empty()) block["features"] = std::move(f);
    if (Json p = sorted_structs(acc.properties); !p.empty()) block["properties"] = std::move(p);
    if (Json f = assembled_formats(acc.formats); !f.empty()) block["formats"] = std::move(f);
    if (!acc.queue_families.empty()) block["queueFamiliesProperties"] = std::move(acc.queue_families);
    if (!acc.video_profiles.empty()) block["videoProfiles"] = std::move(acc.video_profiles);
    return block;
}

}  // namespace

RequirementForm requirement_form(const CombineInput& input) {
    // The profiles it requires first (depth first, in list order, each
    // once: a cycle is cut), the profile last, each read in the document
    // that defines it; iteratively, so no chain can exhaust the stack.
    struct Frame {
        std::string name;
        const Json* document;
        const Json* entry;
        std::vector<std::string> parents;
        // Index of the next required profile to visit. It lets a frame resume where it stopped
        // once a parent has been dealt with.
        size_t next = 0;
    };
    // Holds the starting profile from the beginning, so a cycle leading back to it is cut like any
    // other repeated name.
    std::set<std::string> visited{input.name};
    std::vector<Frame> stack;
    std::vector<Frame> order;
    auto open = [&](std::string name, const Json* document, const Json* entry) {
        std::vector<std::string> parents;
        // Without a map there is nowhere to look up other profiles, so the required ones are not
        // followed and only the input's own blocks count.
        if (entry && entry->is_object() && input.map) parents = string_items(member_of(*entry, "profiles"));
        stack.push_back({std::move(name), document, entry, std::move(parents)});
    };
    open(input.name, input.document, input.entry);
    while (!stack.empty()) {
        // This reference is valid only until `open` pushes another frame, which may move the
        // vector's storage. That is why the parent's name is copied and the loop restarts after a
        // push.
        Frame& top = stack.back();
        if (top.next < top.parents.size()) {
            std::string parent = top.parents[top.next++];
            if (!visited.insert(parent).second) continue;
            // A required profile the map does not define is passed over here without an error; its
            // name stays marked as visited.
            if (auto found = get_profile_and_file_data(*input.map, parent))
                open(parent, found->document, found->entry);
            continue;
        }
        // A frame is finished only after all its parents. If A requires B and C, and B requires C,
        // the order is C, B, A. The frame is moved out before the pop destroys it.
        order.push_back(std::move(top));
        stack.pop_back();
    }

    RequirementForm form;
    for (const Frame& item : order) {
        if (!item.entry || !item.entry->is_object() || !item.document) continue;
        const Json* blocks = member_of(*item.document, "capabilities");
        const Json* list = member_of(*item.entry, "capabilities");
        if (!blocks || !list || !list->is_array()) continue;
        for (const Json& entry : *list) {
            // A name directly in the list is a block the device must meet. A nested array is a
            // choice, where meeting one of the named blocks is enough.
            if (entry.is_string()) {
                if (const Json* b = member_of(*blocks, entry.get<std::string>()); b && b->is_object())
                    form.mandatory.push_back(b);
                continue;
            }
            if (!entry.is_array()) continue;
            std::vector<RequirementForm::Alternative> group;
            for (const Json& name : entry) {
                if (!name.is_string()) continue;
                const Json* b = member_of(*blocks, name.get<std::string>());
                // An alternative that names no block asks for nothing.
                group.push_back({item.name, name.get<std::string>(), b && b->is_object() ? b : nullptr});
            }
            // An array without any usable name offers no choice and is left out instead of
            // becoming a group that nothing could meet.
            if (!group.empty()) form.groups.push_back(std::move(group));
        }
    }
    return form;
}

VulkanProfilesCombineGenerator::Capabilities VulkanProfilesCombineGenerator::weakest_guarantee(
    const CombineInput& input) const {
    RequirementForm form = requirement_form(input);
    // One block is its own guarantee: no union of it with nothing.
    if (form.groups.empty() && form.mandatory.size() == 1) return gather_block(*form.mandatory.front());
    std::vector<Capabilities> parts;
    // Compares block addresses, so a block reached through two required profiles is copied and
    // merged just once.
    std::unordered_set<const Json*> gathered;
    for (const Json* block : form.mandatory)
        if (gathered.insert(block).second) parts.push_back(gather_block(*block));
    // Met through any one alternative: only what every alternative asks
    // for is certain.
    for (const auto& group : form.groups) {
        // For alternatives asking for extensions X and Y, or for Y alone, only Y is certain. An
        // alternative without a block is empty and makes the whole group guarantee nothing.
        std::vector<Capabilities> alternatives;
        for (const auto& alternative : group)
            alternatives.push_back(alternative.block ? gather_block(*alternative.block) : Capabilities{});
        parts.push_back(combine_parts(alternatives, CombineMode::Intersection));
    }
    // A profile whose blocks ask two values of one fixed member is met by no
    // device: whatever the intersection keeps of it is sound.
    return combine_parts(parts, CombineMode::Union, /*refuse_conflicts=*/false);
}

// Returns only the merged block. Callers that must keep the choices of a union need
// combine_profile, whose result also holds the alternatives.
Json VulkanProfilesCombineGenerator::combine_capabilities(const std::vector<CombineInput>& inputs,
                                                          CombineMode mode) const {
    return combine_profile(inputs, mode).block;
}

CombinedProfile VulkanProfilesCombineGenerator::combine_profile(const std::vector<CombineInput>& inputs,
                                                                CombineMode mode) const {
    CombinedProfile out;
    std::vector<Capabilities> parts;
    // A difference takes this path as well, since it needs the common part. The intersection is
    // between whole inputs, so each one is first reduced to what it is sure to ask.
    if (mode != CombineMode::Union) {
        // A device meeting any input meets what every input is sure to ask.
        for (const CombineInput& input : inputs) parts.push_back(weakest_guarantee(input));
        out.block = assembled_block(combine_parts(parts, CombineMode::Intersection));
        return out;
    }
    // Everything every input asks for, its required profiles included; a
    // choice of alternatives stays a choice.
    // A block reached from several inputs (a required profile they share)
    // adds nothing the second time: the union of a block with itself is the
    // block.
    std::unordered_set<const Json*> gathered;
    for (const CombineInput& input : inputs) {
        RequirementForm form = requirement_form(input);
        for (const Json* block : form.mandatory)
            if (gathered.insert(block).second) parts.push_back(gather_block(*block));
        for (const auto& group : form.groups) {
            // Each alternative is named after its profile and its block, so blocks of the same
            // name from different profiles stay apart. One without a block becomes an empty
            // object, which keeps the option of asking for nothing.
            std::vector<std::pair<std::string, Json>> alternatives;
            for (const auto& alternative : group)
                alternatives.emplace_back(
                    alternative.profile + "_" + alternative.block_name,
                    assembled_block(alternative.block ? gather_block(*alternative.block) : Capabilities{}));
            out.alternatives.push_back(std::move(alternatives));
        }
    }
    // Conflicts are refused here by default, so two inputs demanding different values of an exact
    // member make this call throw.
    out.block = assembled_block(combine_parts(parts, CombineMode::Union));
    return out;
}

Json VulkanProfilesCombineGenerator::get_profile(const CombineConfig& config,
                                                 const std::string& block_name) const {
    Json entry = Json::object();
    entry["version"] = config.version;
    // The status is written only for ALPHA and BETA; a stable profile is one without the key.
    if (config.stage != "STABLE") entry["status"] = config.stage;
    entry["api-version"] = base::join(config.api_version, ".");
    entry["label"] = config.label;
    entry["description"] = config.description;
    if (!config.required_profiles.empty()) entry["profiles"] = config.required_profiles;
    // The list starts with the merged block as a mandatory item, and combine appends the groups of
    // alternatives behind it.
    entry["capabilities"] = Json::array({block_name});
    return entry;
}

// Requires "VP_", then at least one upper-case letter or digit, an underscore and a word
// character. "VP_ABC_base" passes, "VP_abc_base" stops at the first lower-case letter, and
// "VP_ABC" has no second part.
bool is_schema_profile_name(std::string_view name) {
    auto upper_or_digit = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    auto word = [&](char c) { return upper_or_digit(c) || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!base::starts_with(name, "VP_")) return false;
    size_t i = 3;
    while (i < name.size() && upper_or_digit(name[i])) ++i;
    return i > 3 && i + 1 < name.size() && name[i] == '_' && word(name[i + 1]);
}

namespace {

// The inputs and the profiles they require must hold only values their
// members can take: a wrong kind merges into nonsense (a union keeps the
// first input's text "8192" over another's 4096), so nothing is combined.
void check_input_values(const model::VulkanObject& vk, const std::vector<CombineInput>& inputs) {
    ModelValueTypes types(vk);
    // Inputs are grouped by map, so each set of documents is checked once for all its profiles. A
    // vector keeps the maps in input order, so which problem is reported first does not depend on
    // addresses.
    std::vector<std::pair<const DocumentMap*, std::vector<std::string>>> by_map;
    for (const CombineInput& input : inputs) {
        if (!input.map) {
            // Read without its required profiles: its own blocks only.
            const Json* blocks = member_of(*input.document, "capabilities");
            const Json* caps = member_of(*input.entry, "capabilities");
            // A missing `capabilities` list is passed as null. The first problem found ends the
            // check, after the profile and block names have been filled in for the message.
            for (const std::string& name : collect_block_names(caps ? *caps : Json()))
                if (const Json* block = blocks ? member_of(*blocks, name) : nullptr)
                    for (ValueProblem& p : block_value_problems(types, *block)) {
                        p.profile = input.name;
                        p.block = name;
                        throw base::Error(value_problem_message(p));
                    }
            continue;
        }
        auto it =
            std::find_if(by_map.begin(), by_map.end(), [&](const auto& e) { return e.first == input.map; });
        if (it == by_map.end()) it = by_map.insert(by_map.end(), {input.map, {}});
        it->second.push_back(input.name);
    }
    for (const auto& [map, names] : by_map) check_document_values(types, *map, &names);
}

}  // namespace

// Builds the combined profile and stores it with its blocks in `document`, keeping what else the
// document holds. The checks and the merge come before the first change to `document`, so an error
// in any of them leaves it untouched.
void VulkanProfilesCombineGenerator::combine(const CombineConfig& config, Json& document,
                                             CombineMode mode) const {
    if (!is_schema_profile_name(config.name))
        base::log_warning(
            "Profile name '" + config.name +
            "' does not have the form VP_<AUTHOR>_<name> that the profiles schema requires; the "
            "combined file will not pass schema validation");
    // A profile that requires itself can never be met; writing it would
    // leave a file that later reads as a cycle.
    if (std::find(config.required_profiles.begin(), config.required_profiles.end(), config.name) !=
        config.required_profiles.end())
        throw base::Error("Profile '" + config.name +
                          "' cannot require itself: its required profiles name it (nothing was written)");
    check_input_values(vk_, config.inputs);
    base::log_info("Building Vulkan " + base::join(config.api_version, ".") + " profile '" + config.name +
                   "'");
    std::string block_name = config.name + "_block";
    CombinedProfile combined = combine_profile(config.inputs, mode);
    // Anything that is no object, such as a default null, is replaced by a new skeleton. An
    // existing object is extended, which lets several combined profiles share one document.
    if (!document.is_object()) document = new_combined_document();
    Json& blocks = document["capabilities"];
    if (!blocks.is_object()) blocks = Json::object();
    blocks[block_name] = std::move(combined.block);
    Json entry = get_profile(config, block_name);
    // Alternatives of the inputs stay alternatives, each block under the
    // combined profile's name and the name of the profile it comes from.
    for (auto& group : combined.alternatives) {
        Json names = Json::array();
        for (auto& [name, block] : group) {
            std::string written = config.name + "_" + name;
            // Two inputs that share a required profile produce the same alternative twice, which
            // is harmless. Different content under one name would silently change what the earlier
            // group asks for, so it is an error.
            if (blocks.contains(written) && !json_equal(blocks[written], block))
                throw base::Error("The alternative block '" + written +
                                  "' of the combined profile would hold two different blocks; rename one of "
                                  "the input blocks (nothing was written)");
            blocks[written] = std::move(block);
            names.push_back(written);
        }
        // Groups are compared as whole lists of names, so a choice reached through two inputs is
        // listed once in the profile.
        if (std::find(entry["capabilities"].begin(), entry["capabilities"].end(), names) ==
            entry["capabilities"].end())
            entry["capabilities"].push_back(std::move(names));
    }
    Json& profiles = document["profiles"];
    if (!profiles.is_object()) profiles = Json::object();
    profiles[config.name] = std::move(entry);
}

// Returns a copy of every document in which each capability block has been stripped against what
// all profiles of all documents have in common. The profile entries themselves are copied
// unchanged, and `map` is not modified.
DocumentMap difference_documents(const model::VulkanObject& vk, const DocumentMap& map) {
    // Every block of every file is rewritten.
    check_document_values(ModelValueTypes(vk), map);
    std::vector<CombineInput> inputs = all_profiles(map);
    if (inputs.empty()) throw base::Error("No profiles found to compare");
    VulkanProfilesCombineGenerator generator(vk);
    // Computed over all profiles before any document is copied, so every file is stripped against
    // the same common block and their order does not matter.
    Json common = generator.combine_capabilities(inputs, CombineMode::Intersection);
    DocumentMap out;
    for (const auto& [path, doc] : map) {
        Json copy = doc;
        if (Json* blocks =
                copy.is_object() && copy.contains("capabilities") ? &copy["capabilities"] : nullptr;
            blocks && blocks->is_object())
            for (auto it = blocks->begin(); it != blocks->end(); ++it)
                if (it->is_object()) strip_dict_duplication(*it, common, true);
        out.set(path, std::move(copy));
    }
    return out;
}

}  // namespace caplume::profiles
