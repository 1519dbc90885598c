/*
 * Turns version texts, number pairs and bundle structure names into interned version values, and
 * lists the bundle structures in effect at a version. Parsing and construction from a pair both
 * end in intern, which keeps one Record per pair in a process-wide table, so equality is a pointer
 * comparison while ordering compares the numbers. BundleStructVersions works on plain pairs and
 * leaves that table alone; get_bundle_structure_core_version turns its answer into an interned
 * value. Bundle lists come from a model's structures or from a generated series, are sorted, and
 * are then filtered by version for the active variants.
 */
#include "model/vk_version.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <map>
#include <ostream>
#include <stdexcept>

#include "base/error.h"
#include "base/text.h"
#include "model/query_memo.h"
#include "model/vulkan_object.h"

namespace caplume::model {

struct VK_VERSION::Record {
    int major;
    int minor;
    std::string name;
};

namespace {

// The process-wide interning table, in order of creation. Function-local,
// so the predefined values can be made from any static initialiser.
struct Table {
    // A deque because push_back leaves existing elements where they are: by_pair and every
    // VK_VERSION hold raw pointers into it, which a growing vector would invalidate.
    std::deque<VK_VERSION::Record> records;
    // Ordered by (major, minor), which versions() relies on for its sorted result.
    std::map<VK_VERSION::Tuple, const VK_VERSION::Record*> by_pair;
};

Table& table() {
    static Table t;
    return t;
}

std::string default_name(int major, int minor) {
    if (major < 0) return "VK_VERSION_NONE";
    return "VK_VERSION_" + std::to_string(major) + "_" + std::to_string(minor);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits at `i`; saturates instead of overflowing.
int read_number(std::string_view s, size_t& i) {
    // v never exceeds INT_MAX between steps, so v * 10 + 9 fits in a long long before it is
    // clamped again. The whole run is consumed even once saturated, leaving i on the first
    // non-digit.
    long long v = 0;
    while (i < s.size() && is_digit(s[i])) {
        v = std::min<long long>(v * 10 + (s[i] - '0'), INT_MAX);
        ++i;
    }
    return static_cast<int>(v);
}

// The first "<digits>.<digits>" anywhere in the text.
std::optional<VK_VERSION::Tuple> find_dotted(std::string_view s) {
    for (size_t start = 0; start < s.size(); ++start) {
        // Starts only at the beginning of a digit run, so "x12.3" gives 12.3 and never 2.3.
        if (!is_digit(s[start]) || (start > 0 && is_digit(s[start - 1]))) continue;
        size_t i = start;
        int major = read_number(s, i);
        // A digit must follow the dot. In "2. 1.3" the first run is therefore passed over and the
        // result is 1.3.
        if (i + 1 < s.size() && s[i] == '.' && is_digit(s[i + 1])) {
            ++i;
            int minor = read_number(s, i);
            return VK_VERSION::Tuple{major, minor};
        }
    }
    return std::nullopt;
}

// The first "<prefix><digits>_<digits>" anywhere in the text.
std::optional<VK_VERSION::Tuple> find_prefixed(std::string_view s, std::string_view prefix) {
    for (size_t pos = s.find(prefix); pos != std::string_view::npos; pos = s.find(prefix, pos + 1)) {
        size_t i = pos + prefix.size();
        // A prefix without a number after it does not end the search; the loop goes on to the next
        // occurrence.
        if (i >= s.size() || !is_digit(s[i])) continue;
        int major = read_number(s, i);
        if (i + 1 < s.size() && s[i] == '_' && is_digit(s[i + 1])) {
            ++i;
            int minor = read_number(s, i);
            return VK_VERSION::Tuple{major, minor};
        }
    }
    return std::nullopt;
}

// Looks the pair up before creating anything, so a record is never replaced or renamed once made.
// The record goes into the deque first, because the map stores its final address.
const VK_VERSION::Record* intern(int major, int minor, std::optional<std::string_view> name) {
    Table& t = table();
    auto it = t.by_pair.find({major, minor});
    if (it != t.by_pair.end()) return it->second;
    t.records.push_back({major, minor, name ? std::string(*name) : default_name(major, minor)});
    const VK_VERSION::Record* rec = &t.records.back();
    t.by_pair.emplace(VK_VERSION::Tuple{major, minor}, rec);
    return rec;
}

}  // namespace

// Narrower than from_string, which takes any text containing "NONE" as none. The text constructor
// and at() use the difference to tell a deliberate "none" from a text that failed to parse:
// "NONESUCH" parses to NONE but is false here.
bool is_none_text(std::string_view text) {
    std::string s = base::to_upper(base::trim(text));
    return s.empty() || s == "NONE" || s == "VK_NONE" || s == "VK_VERSION_NONE";
}

// Gives the same record as NONE(), whichever runs first, since default_name yields the same name
// for a negative major.
VK_VERSION::VK_VERSION() : rec_(intern(-1, -1, std::nullopt)) {}

VK_VERSION::VK_VERSION(int major, int minor, std::optional<std::string_view> name)
    : rec_(intern(major, minor, name)) {}

// from_string builds its result through the pair and default constructors, so delegating to it
// does not recurse.
VK_VERSION::VK_VERSION(std::string_view text) : VK_VERSION(from_string(base::trim(text))) {
    if (is_none() && !is_none_text(text))
        throw base::Error("'" + std::string(text) + "' is not a valid VK_VERSION");
}

VK_VERSION VK_VERSION::from_string(std::string_view text) {
    // Upper-casing lets "vk_version_1_2" match the prefixes below.
    std::string s = base::to_upper(base::trim(text));
    // Tested before any number is looked for, so "none 1.2" is NONE.
    if (s.empty() || s.find("NONE") != std::string::npos || s == "VK_NONE") return VK_VERSION();
    if (auto p = find_dotted(s)) return VK_VERSION(p->first, p->second);
    if (auto p = find_prefixed(s, "VK_VERSION_")) return VK_VERSION(p->first, p->second);
    // Needs its own search: "VK_API_VERSION_1_2" does not contain "VK_VERSION_", because "API_"
    // stands in between.
    if (auto p = find_prefixed(s, "VK_API_VERSION_")) return VK_VERSION(p->first, p->second);
    return VK_VERSION();
}

VK_VERSION VK_VERSION::from_tuple(Tuple pair) {
    if (pair == Tuple{-1, -1}) return VK_VERSION();
    return VK_VERSION(pair.first, pair.second);
}

int VK_VERSION::major() const { return rec_->major; }
int VK_VERSION::minor() const { return rec_->minor; }
const std::string& VK_VERSION::name() const { return rec_->name; }
// Compares record identity, so it holds just for the pair (-1, -1).
bool VK_VERSION::is_none() const { return *this == NONE(); }
std::string VK_VERSION::repr() const { return "VK_VERSION." + name(); }

VK_VERSION VK_VERSION::NONE() {
    static const VK_VERSION v(-1, -1, "VK_VERSION_NONE");
    return v;
}
VK_VERSION VK_VERSION::V1_0() {
    static const VK_VERSION v(1, 0);
    return v;
}
VK_VERSION VK_VERSION::V1_1() {
    static const VK_VERSION v(1, 1);
    return v;
}
VK_VERSION VK_VERSION::V1_2() {
    static const VK_VERSION v(1, 2);
    return v;
}
VK_VERSION VK_VERSION::V1_3() {
    static const VK_VERSION v(1, 3);
    return v;
}
VK_VERSION VK_VERSION::V1_4() {
    static const VK_VERSION v(1, 4);
    return v;
}

std::vector<VK_VERSION> VK_VERSION::versions() {
    // Make sure the predefined values exist even before anything used them.
    V1_0(), V1_1(), V1_2(), V1_3(), V1_4();
    std::vector<VK_VERSION> out;
    // Wraps the existing record directly rather than going through intern, so the table is not
    // touched while it is being iterated. The major test drops NONE and any 0.x value.
    for (const auto& [pair, rec] : table().by_pair)
        if (pair.first >= 1) out.push_back(VK_VERSION(rec));
    return out;  // the map is ordered by pair
}

VK_VERSION VK_VERSION::at(std::string_view text) {
    // Member names are matched exactly, case included, and need this table because from_string
    // cannot read them: "V1_2" has neither a dot nor a known prefix. Holding functions rather than
    // values means a constant is made only when asked for.
    static const std::pair<std::string_view, VK_VERSION (*)()> members[] = {
        {"NONE", &NONE}, {"V1_0", &V1_0}, {"V1_1", &V1_1}, {"V1_2", &V1_2}, {"V1_3", &V1_3}, {"V1_4", &V1_4}};
    for (const auto& [member, make] : members)
        if (text == member) return make();
    VK_VERSION v = from_string(text);
    if (v.is_none() && !is_none_text(text)) throw std::out_of_range(std::string(text));
    return v;
}

std::ostream& operator<<(std::ostream& out, VK_VERSION v) { return out << v.name(); }

// ---------------------------------------------------------------------------
// Bundle structures

std::optional<VK_VERSION::Tuple> BundleStructVersions::find(std::string_view name) const {
    if (name == "VkPhysicalDeviceFeatures" || name == "VkPhysicalDeviceProperties")
        return VK_VERSION::Tuple{1, 0};
    constexpr std::string_view prefix = "VkPhysicalDeviceVulkan";
    if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = name.substr(prefix.size());
    std::string_view digits;
    if (rest.size() > 8 && rest.substr(rest.size() - 8) == "Features")
        digits = rest.substr(0, rest.size() - 8);
    else if (rest.size() > 10 && rest.substr(rest.size() - 10) == "Properties")
        digits = rest.substr(0, rest.size() - 10);
    else
        return std::nullopt;
    // At least two digits are needed, one for the major and one or more for the minor.
    if (digits.size() < 2 || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
    // The first digit is the major and all the rest the minor: "13" is 1.3 and "110" is 1.10.
    int major = digits[0] - '0';
    size_t i = 1;
    int minor = read_number(digits, i);
    // Pairs compare major first, so "VkPhysicalDeviceVulkan11Features" gives (1, 1) raised to (1,
    // 2), while "VkPhysicalDeviceVulkan13Features" stays at (1, 3).
    return std::max(VK_VERSION::Tuple{1, 2}, VK_VERSION::Tuple{major, minor});
}

bool BundleStructVersions::contains(std::string_view name) const { return find(name).has_value(); }

VK_VERSION::Tuple BundleStructVersions::at(std::string_view name) const {
    if (auto v = find(name)) return *v;
    throw std::out_of_range(std::string(name));
}

VK_VERSION::Tuple BundleStructVersions::get(std::string_view name, VK_VERSION::Tuple fallback) const {
    return find(name).value_or(fallback);
}

VK_VERSION get_bundle_structure_core_version(std::string_view name) {
    // from_tuple interns the pair, so merely asking about "VkPhysicalDeviceVulkan19Features" makes
    // 1.9 appear in versions() from then on. is_bundle_structure has the same effect.
    if (auto v = BUNDLE_STRUCT_VERSIONS.find(name)) return VK_VERSION::from_tuple(*v);
    return VK_VERSION::NONE();
}

bool is_bundle_structure(std::string_view name) { return !get_bundle_structure_core_version(name).is_none(); }

namespace {

// In version order, each once.
std::vector<std::string> sorted_bundle_structures(std::vector<std::string> names) {
    std::vector<std::pair<VK_VERSION::Tuple, std::string>> keyed;
    // std::move only casts here; the string is moved inside emplace_back, after get has read it.
    // Sorting on the pair puts 1.10 after 1.9, which plain name order would not, and names sharing
    // a version, such as the 11 and 12 families at 1.2, fall back to name order.
    for (auto& n : names) keyed.emplace_back(BUNDLE_STRUCT_VERSIONS.get(n, {-1, -1}), std::move(n));
    std::sort(keyed.begin(), keyed.end());
    // unique removes only neighbouring duplicates, so it has to follow the sort.
    keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(std::move(k.second));
    return out;
}

std::vector<std::string> bundle_structures(std::string_view suffix, std::string_view base_name,
                                           VK_VERSION api_version, const VulkanObject* vk) {
    std::vector<std::string> names;
    if (vk) {
        // The model's list does not depend on the version: found once.
        auto& memo = memo_of(*vk).bundleStructures;
        // Keyed by suffix alone, which is enough because each suffix is always passed with the
        // same base_name. A hit returns a copy of the stored list without looking at the model's
        // structures again.
        auto known = memo.find(std::string(suffix));
        if (known != memo.end()) return known->second;
        for (const auto& entry : vk->structs) {
            const std::string& n = entry.key;
            // The cheap prefix test first: this runs over every structure.
            if (base::starts_with(n, "VkPhysicalDeviceVulkan") && n != base_name &&
                base::ends_with(n, suffix) && is_bundle_structure(n))
                names.push_back(n);
        }
        return memo.emplace(std::string(suffix), sorted_bundle_structures(std::move(names))).first->second;
    }
    VK_VERSION v = api_version.is_none() ? VK_VERSION::V1_4() : api_version;
    // Version 1.0 still yields minors 1 to 4, and 1.6 extends the series to 6. Another major keeps
    // the 1.x series at 4.
    int last_minor = v.major() == 1 ? std::max(4, v.minor()) : 4;
    for (int m = 1; m <= last_minor; ++m)
        names.push_back("VkPhysicalDeviceVulkan1" + std::to_string(m) + std::string(suffix));
    // Does nothing below major 2. For 2.1 it adds the 20 and 21 names; for 3.0 it adds 20 to 24,
    // then 30.
    for (int major = 2; major <= v.major(); ++major) {
        int top = major == v.major() ? v.minor() : 4;
        for (int m = 0; m <= top; ++m)
            names.push_back("VkPhysicalDeviceVulkan" + std::to_string(major) + std::to_string(m) +
                            std::string(suffix));
    }
    return sorted_bundle_structures(std::move(names));
}

// Keeps the incoming order. At 1.1 nothing passes, since the earliest family members take effect
// at 1.2, where both the 11 and 12 names do.
std::vector<std::string> active(std::vector<std::string> names, VK_VERSION api_version) {
    std::vector<std::string> out;
    for (auto& n : names)
        if (get_bundle_structure_core_version(n) <= api_version) out.push_back(std::move(n));
    return out;
}

}  // namespace

std::vector<std::string> get_feature_bundle_structures(VK_VERSION api_version, const VulkanObject* vk) {
    return bundle_structures("Features", "VkPhysicalDeviceFeatures", api_version, vk);
}

std::vector<std::string> get_property_bundle_structures(VK_VERSION api_version, const VulkanObject* vk) {
    return bundle_structures("Properties", "VkPhysicalDeviceProperties", api_version, vk);
}

// The version is used twice, to extend the generated series and then to filter it. NONE sorts
// below every bundle's version, so it gives an empty list here, although
// get_feature_bundle_structures treats it as 1.4.
std::vector<std::string> get_active_feature_bundles(VK_VERSION api_version, const VulkanObject* vk) {
    return active(get_feature_bundle_structures(api_version, vk), api_version);
}

std::vector<std::string> get_active_property_bundles(VK_VERSION api_version, const VulkanObject* vk) {
    return active(get_property_bundle_structures(api_version, vk), api_version);
}

}  // namespace caplume::model
