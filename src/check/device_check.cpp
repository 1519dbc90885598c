/*
 * Loads a device description from JSON and judges profiles against it. load_device_description
 * rejects malformed files, picks one device profile and collects its capabilities into one object.
 * The checker then indexes that object once, by canonical structure name, as pointers into the
 * caller's DeviceDescription, which must therefore outlive the checker unchanged. A check runs
 * from the profile chain down through blocks and structures to single members, and appends
 * findings to the caller's report. Findings of severity "error" make a profile unsupported, while
 * warnings and infos leave the verdict alone.
 */
#include "check/device_check.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>

#include "base/error.h"
#include "base/file_io.h"
#include "base/text.h"
#include "profiles/capability_rules.h"
#include "profiles/json_compare.h"

namespace caplume::check {

using profiles::compare_numbers;
using profiles::DocumentMap;
using profiles::is_number_or_bool;
using profiles::json_equal;

// A requirement the device file cannot answer (a warning, not unmet).
constexpr const char* kNotStated = "not-stated";

// With no profiles in the report the loop finds nothing unsupported and the result is true.
bool CheckReport::all_supported() const {
    for (const auto& p : profiles)
        if (!p.supported) return false;
    return true;
}

namespace {

// Quotes each name and puts a comma between them: a and b give 'a', 'b'. An empty list gives an
// empty text.
std::string names_text(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "'" : ", '") + n + "'";
    return out;
}

// Major and minor of "a.b.c"; the library ignores the patch level.
std::optional<std::pair<long long, long long>> major_minor(const Json* text) {
    // A null pointer or a value that is not a string gives no version, so callers can pass the
    // result of member_of straight in.
    if (!text || !text->is_string()) return std::nullopt;
    auto parts = base::split(text->get_ref<const std::string&>(), '.');
    if (parts.size() < 2) return std::nullopt;
    // stoll throws on text without a leading number and on a number too large for long long. Both
    // end as "no version" rather than as an exception in the caller.
    try {
        size_t used = 0;
        long long major = std::stoll(parts[0], &used);
        // stoll stops at the first character it cannot use: "3beta" would read as 3 with one
        // character used. Comparing that count with the length rejects such a part.
        if (used != parts[0].size()) return std::nullopt;
        long long minor = std::stoll(parts[1], &used);
        if (used != parts[1].size()) return std::nullopt;
        return std::make_pair(major, minor);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Returns null for a null or non-object parent, for a missing key and for a JSON null. Lookups can
// therefore be chained without a test between them, and an explicit null counts as not stated.
const Json* member_of(const Json* object, const std::string& key) {
    if (!object || !object->is_object()) return nullptr;
    auto it = object->find(key);
    return it == object->end() || it->is_null() ? nullptr : &*it;
}

// Reads a number as a flag: zero is false, anything else is true. Callers first make sure the
// value is a number or a boolean.
bool truth(const Json& v) { return v.is_boolean() ? v.get<bool>() : compare_numbers(v, Json(0)) != 0; }

std::string shown(const Json* v) { return v ? base::write_json_compact(*v) : "nothing"; }

// "is 5", or that the device states no value at all.
std::string is_text(const Json* actual) {
    return actual ? "is " + base::write_json_compact(*actual) : "is not reported by the device";
}

// Items that are not strings are skipped, and a missing value or one that is no list gives an
// empty result, the same as a list that names no flag.
std::vector<std::string> flag_names(const Json* v) {
    std::vector<std::string> out;
    if (v && v->is_array())
        for (const auto& e : *v)
            if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Loading the device

namespace {

// "1.3" or "1.3.250": two or three runs of digits.
bool is_version_text(const Json& v) {
    if (!v.is_string()) return false;
    const auto parts = base::split(v.get_ref<const std::string&>(), '.');
    if (parts.size() < 2 || parts.size() > 3) return false;
    // At most nine digits per part keeps the number far inside long long, so major_minor cannot
    // overflow on a text that passed this test.
    for (const auto& p : parts)
        if (p.empty() || p.size() > 9 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    return true;
}

// A malformed device file would otherwise read as a device that has
// nothing, and every profile would get a report of unmet requirements.
void check_device_entry(const std::string& path, const std::string& profile, const Json& doc,
                        const Json& entry) {
    // Does not return: it throws with the file and profile named. The code after a failed test
    // relies on this when it dereferences the pointer just tested.
    auto fail = [&](const std::string& what) {
        throw base::Error("Device file '" + path + "': profile '" + profile + "' " + what);
    };
    // An absent version and a null one give the same message, because member_of returns null for
    // both.
    const Json* version = member_of(&entry, "api-version");
    if (!version) fail("has no \"api-version\"");
    if (!is_version_text(*version) || !major_minor(version))
        fail("has \"api-version\" " + base::write_json_compact(*version) +
             ", which is no version such as 1.3.250");
    const Json* list = member_of(&entry, "capabilities");
    if (!list || !list->is_array() || list->empty()) fail("names no capabilities block");
    // May be null when the file has no such section. The lookup in check_block then finds nothing,
    // and the message says that the file does not define the block.
    const Json* blocks = member_of(&doc, "capabilities");
    // Tests the shape of one named block: the name is a string, the block exists, and its sections
    // have the containers that the indexing code later walks.
    auto check_block = [&](const Json& name) {
        if (!name.is_string()) fail("names a capabilities block by " + base::write_json_compact(name));
        const std::string& block_name = name.get_ref<const std::string&>();
        const Json* block = member_of(blocks, block_name);
        if (!block) fail("names the block '" + block_name + "', which the file does not define");
        if (!block->is_object()) fail("names the block '" + block_name + "', which is not an object");
        auto where = [&](const char* key) {
            return "has a block '" + block_name + "' whose \"" + key + "\" ";
        };
        if (const Json* e = member_of(block, "extensions")) {
            if (!e->is_object()) fail(where("extensions") + "is not an object");
            // The version must be a JSON integer, so true, "1" and 1.0 are all refused.
            for (auto it = e->begin(); it != e->end(); ++it)
                if (!it->is_number_integer())
                    fail(where("extensions") + "gives " + it.key() + " no version number");
        }
        // These sections map a name to an object. For formats this tests the format entry alone;
        // what lies inside it is not examined here.
        for (const char* key : {"features", "properties", "formats"})
            if (const Json* section = member_of(block, key)) {
                if (!section->is_object()) fail(where(key) + "is not an object");
                for (auto it = section->begin(); it != section->end(); ++it)
                    if (!it->is_object()) fail(where(key) + "gives " + it.key() + " no object");
            }
        // These two sections are lists of objects, with no names to look up, so the shape test
        // differs from the one above.
        for (const char* key : {"queueFamiliesProperties", "videoProfiles"})
            if (const Json* section = member_of(block, key)) {
                if (!section->is_array()) fail(where(key) + "is not a list");
                for (const Json& item : *section)
                    if (!item.is_object()) fail(where(key) + "holds an item that is not an object");
            }
    };
    // An item is either one block name or a list of names. In a list each name is tested, so a
    // broken block is reported even when it is just one of several.
    for (const Json& item : *list) {
        if (item.is_array())
            for (const Json& name : item) check_block(name);
        else
            check_block(item);
    }
}

}  // namespace

// Reads, parses, chooses, validates and collects, in that order, and throws base::Error with the
// path in the message when a step fails. The profile name may be left out when the file holds
// exactly one profile.
DeviceDescription load_device_description(const std::string& path,
                                          const std::optional<std::string>& device_profile) {
    std::string text;
    try {
        // The low-level error is caught and thrown again so that the user learns which file it
        // concerns and that it is the device file, not a profile file.
        text = base::read_file(path);
    } catch (const base::Error& e) {
        throw base::Error("Cannot read device file '" + path + "': " + e.what());
    }
    Json doc;
    try {
        doc = profiles::parse_json_text(text);
    } catch (const base::Error& e) {
        throw base::Error("Device file '" + path + "' is not valid JSON: " + e.what());
    }
    const Json* entries = member_of(&doc, "profiles");
    if (!entries || !entries->is_object() || entries->empty())
        throw base::Error("Device file '" + path +
                          "' describes no device: it has no \"profiles\" object with a profile");
    // Collected up front because both error messages below list the names the user can choose
    // from.
    std::vector<std::string> names;
    for (auto it = entries->begin(); it != entries->end(); ++it) names.push_back(it.key());
    std::string chosen;
    if (device_profile) {
        if (!entries->contains(*device_profile))
            throw base::Error("Device file '" + path + "' has no profile '" + *device_profile + "' (it has " +
                              names_text(names) + ")");
        chosen = *device_profile;
    } else if (names.size() > 1) {
        throw base::Error("Device file '" + path + "' describes " + std::to_string(names.size()) +
                          " profiles (" + names_text(names) + "): choose one with --device-profile");
    } else {
        // There is exactly one name here: an empty "profiles" object was refused above, and more
        // than one was refused in the branch before.
        chosen = names.front();
    }
    // Indexing a const JSON object requires the key to exist. It does, since chosen was either
    // found by contains or taken from the object's own keys.
    const Json& entry = (*entries)[chosen];
    if (!entry.is_object())
        throw base::Error("Device file '" + path + "': profile '" + chosen + "' is not an object");

    // Must come before the values are read: the version is fetched as a string below, which would
    // throw a JSON library error instead of a base::Error if it had another type.
    check_device_entry(path, chosen, doc, entry);

    DeviceDescription device;
    device.path = path;
    device.profile = chosen;
    device.api_version = entry["api-version"].get<std::string>();
    // The map holds the device file alone, so the collection step works on this one document and
    // not on the profile files being checked.
    DocumentMap map;
    map.set(path, doc);
    device.capabilities = profiles::collect_profile_capabilities(map, *map.find(path), entry);
    // Leaves the caller with an object even when nothing was collected, so an empty device and a
    // full one have the same shape.
    if (!device.capabilities.is_object()) device.capabilities = Json::object();
    return device;
}

// ---------------------------------------------------------------------------
// Comparing

namespace {

// Findings of one block, before the variant rule decides whether they count.
using Findings = std::vector<Finding>;

}  // namespace

// The indexes are filled once in the constructor and then just read by const methods, so one
// checker can judge several profiles in turn. The device's JSON is not copied into them: they
// point into the DeviceDescription, except for the version text, which is kept here.
class DeviceChecker::Impl {
  public:
    // Keeps references to both arguments. A temporary DeviceDescription would leave each index
    // with dangling pointers once the constructor call is over.
    Impl(const gen::VulkanRegistry& registry, const DeviceDescription& device)
        : reg_(registry), device_(device) {
        const Json& caps = device.capabilities;
        if (const Json* ext = member_of(&caps, "extensions"); ext && ext->is_object())
            for (auto it = ext->begin(); it != ext->end(); ++it) extensions_[it.key()] = &*it;
        // One name table serves all sections. It is keyed by the address of the JSON value, so the
        // same structure stated under two formats has two entries that do not collide.
        index_structs(member_of(&caps, "features"), features_, &stated_names_);
        index_structs(member_of(&caps, "properties"), properties_, &stated_names_);
        // Format names are made canonical before indexing, so two alias names of one format fill a
        // single index. The structures of the name met first win.
        if (const Json* formats = member_of(&caps, "formats"); formats && formats->is_object())
            for (auto it = formats->begin(); it != formats->end(); ++it)
                index_structs(&*it, formats_[canonical_format(it.key())], &stated_names_);
        // One index per family, in file order. Families are kept apart because a requirement has
        // to be met by a single family, not by several together.
        if (const Json* families = member_of(&caps, "queueFamiliesProperties");
            families && families->is_array())
            for (const auto& family : *families)
                index_structs(&family, queue_families_.emplace_back(), &stated_names_);
        // Video profiles stay as raw pointers. Their inner sections are indexed on demand in
        // video_profile_matches.
        if (const Json* video = member_of(&caps, "videoProfiles"); video && video->is_array())
            for (const auto& v : *video) video_profiles_.push_back(&v);
        if (device.api_version) {
            // major_minor reads a JSON value, so the text is stored as one first. Without a
            // version device_version_ stays empty: a profile's version requirement is then unmet
            // and offered_by cannot name a core version.
            api_version_json_ = *device.api_version;
            device_version_ = major_minor(&api_version_json_);
        }
        index_equivalents();
    }

    // Appends findings and one verdict to the report without clearing it, so repeated calls gather
    // several profiles. Returns the same answer that the verdict holds.
    bool check_profile(const DocumentMap& map, const std::string& name, CheckReport& report) const {
        ProfileVerdict verdict;
        verdict.profile = name;
        // Looked up here just to name the file in the verdict. check_chain repeats the lookup and
        // reports a profile that is not found.
        auto found = profiles::get_profile_and_file_data(map, name);
        if (found) verdict.file = *found->path;
        // Marks where this profile's findings begin. If the report already holds 5 and this check
        // adds 3, the loop below counts indexes 5 to 7 and leaves the earlier profiles' errors
        // out.
        size_t first = report.findings.size();
        std::set<std::string> visited;
        check_chain(map, name, name, verdict.file, visited, report.findings);
        for (size_t i = first; i < report.findings.size(); ++i) {
            if (report.findings[i].severity == "error") ++verdict.errors;
            // Counted apart from errors, so the caller can tell a fully judged profile from one
            // with open questions. It does not influence supported.
            if (report.findings[i].rule == kNotStated) ++verdict.not_stated;
        }
        verdict.supported = verdict.errors == 0;
        report.profiles.push_back(verdict);
        return verdict.supported;
    }

  private:
    using StructIndex = std::map<std::string, const Json*, std::less<>>;

    // Maps an alias to the structure it stands for. A name the registry cannot resolve comes back
    // unchanged, so it can still serve as a key and appear in messages.
    std::string canonical(const std::string& name) const {
        return reg_.getNonAliasTypeName(name, reg_.structs).value_or(name);
    }

    // The name a format or flag bit has when it is not an alias (the device
    // may state either name of one value).
    static std::string resolve_value_alias(const base::OrderedMap<std::string>& aliases, std::string name) {
        // Follows alias to alias: with A naming B and B naming C, the result is C. The limit of 8
        // steps ends the loop even if the table holds a cycle.
        for (int hops = 0; hops < 8; ++hops) {
            const std::string* next = aliases.find(name);
            if (!next || *next == name) break;
            name = *next;
        }
        return name;
    }
    std::string canonical_format(const std::string& name) const {
        // Without a VkFormat enum in the registry names are compared as written.
        const gen::VulkanEnum* formats = reg_.enums.find("VkFormat");
        return formats ? resolve_value_alias(formats->aliasValues, name) : name;
    }
    std::string canonical_flag(const std::string& bitmask, const std::string& name) const {
        // A bitmask unknown to the registry, or one without a bits type, has no aliases to follow,
        // so the name is returned as it stands.
        const gen::VulkanBitmask* b = reg_.bitmasks.find(bitmask);
        return b && b->bitsType ? resolve_value_alias(b->bitsType->aliasValues, name) : name;
    }

    // (structure, member) -> the other structures that hold the same
    // feature or limit: a core bundle and the structure it absorbed, in
    // both directions, as the registry's versions and extensions list them.
    void index_equivalents() {
        using Sets = std::map<std::string, std::vector<std::string>>;  // member -> structures
        // Adds to each member the structures that the registry lists for it. It adds to what is
        // there already, which lets several registry entries feed one Sets.
        auto add_sets = [&](const base::OrderedMap<gen::VulkanStructMemberSet>& sets, Sets& into) {
            for (const auto& item : sets) {
                auto& names = into[item.key];
                for (const auto& n : *item.value.structs) {
                    // Resolved before the duplicate test. Otherwise a structure and its alias
                    // would count as two and be recorded as equivalents of each other.
                    std::string c = canonical(n);
                    if (std::find(names.begin(), names.end(), c) == names.end()) names.push_back(c);
                }
            }
        };
        // Turns each list into pairs in both directions: a member listed for structures A, B and C
        // gives A the others B and C, B gets A and C, and C gets A and B.
        auto index = [&](const Sets& sets) {
            for (const auto& [member, names] : sets) {
                // A single structure has no other form, so no entry is made and equivalents()
                // falls back to its empty list.
                if (names.size() < 2) continue;
                for (const auto& a : names) {
                    // The same pair can come from both a core version and an extension. The search
                    // below keeps it from being listed twice.
                    auto& others = equivalents_[{a, member}];
                    for (const auto& b : names)
                        if (b != a && std::find(others.begin(), others.end(), b) == others.end())
                            others.push_back(b);
                }
            }
        };
        // A core version may come as several registry entries of one number
        // (VK_BASE_VERSION_1_4, VK_COMPUTE_VERSION_1_4, ...): the bundle in
        // one and the structure it absorbed in another are still one version.
        std::map<std::pair<int, int>, Sets> by_version;
        for (const auto& v : reg_.versions) {
            Sets& sets = by_version[{v.value.number.major, v.value.number.minor}];
            add_sets(v.value.features, sets);
            add_sets(v.value.limits, sets);
        }
        // Runs after the loop above has gathered all versions. Indexing inside that loop would
        // miss pairs whose halves sit in two registry entries of the same number.
        for (const auto& [number, sets] : by_version) index(sets);
        for (const auto& e : reg_.extensions) {
            // A fresh Sets for each extension: structures of two unrelated extensions may share a
            // member name, and one common Sets would wrongly tie them together.
            Sets sets;
            add_sets(e.value.features, sets);
            add_sets(e.value.limits, sets);
            index(sets);
        }
    }

    const std::vector<std::string>& equivalents(const std::string& structure,
                                                const std::string& member) const {
        // Static because the method returns a reference, which has to stay valid after the call
        // when nothing is found.
        static const std::vector<std::string> kNone;
        auto it = equivalents_.find({structure, member});
        return it == equivalents_.end() ? kNone : it->second;
    }

    // Why the device has the structure although its file does not state
    // it: the core version or an extension that defines it, which the
    // device offers. Nothing when it offers neither.
    std::optional<std::string> offered_by(const gen::VulkanStruct& st) const {
        // The structure's alias records are searched too, since each record carries its own
        // defining version and extensions. An extension on an alias record also shows that the
        // device offers the structure.
        std::vector<const gen::VulkanStruct*> records{&st};
        for (const auto& n : *st.aliases)
            if (const gen::VulkanStruct* other = reg_.structs.find(n); other && other != &st)
                records.push_back(other);
        // Versions are tried before extensions, so the text names the core version when both
        // apply. The pairs compare major first, then minor: a 1.3 device covers a structure from
        // 1.2, a 1.1 device does not.
        for (const gen::VulkanStruct* r : records)
            if (r->definedByVersion && device_version_ &&
                *device_version_ >= std::make_pair<long long, long long>(r->definedByVersion->major,
                                                                         r->definedByVersion->minor))
                return "Vulkan " + std::to_string(r->definedByVersion->major) + "." +
                       std::to_string(r->definedByVersion->minor);
        for (const gen::VulkanStruct* r : records)
            for (const auto& e : r->definedByExtensions)
                if (extensions_.count(e)) return "extension " + e;
        return std::nullopt;
    }

    // `names`, when given, keeps the name each structure is stated under.
    void index_structs(const Json* object, StructIndex& index,
                       std::map<const Json*, std::string>* names = nullptr) const {
        // A missing section is accepted and leaves the index as it was, so callers need not test
        // for it.
        if (!object || !object->is_object()) return;
        for (auto it = object->begin(); it != object->end(); ++it)
            if (it->is_object()) {
                // emplace keeps the first entry. If the file states a structure under two alias
                // names, the one that comes first in the JSON object's order is compared and the
                // other is ignored.
                index.emplace(canonical(it.key()), &*it);
                if (names) names->emplace(&*it, it.key());
            }
    }

    // The name the device file states a structure under (an alias name
    // stays as written, so a finding points at the text the user sees).
    std::string stated_name(const Json* structure, const std::string& canonical_name) const {
        // Looked up by address, so it works for pointers that came from the indexes filled in the
        // constructor. For others the canonical name is used.
        auto it = stated_names_.find(structure);
        return it == stated_names_.end() ? canonical_name : it->second;
    }

    // The key must already be canonical. Looking up an alias name would find nothing even though
    // the device states the structure.
    static const Json* find_struct(const StructIndex& index, const std::string& canonical_name) {
        auto it = index.find(canonical_name);
        return it == index.end() ? nullptr : it->second;
    }

    // The profile `name` and, depth first, the profiles it requires: each of
    // them must be met, as the library checks the whole chain.
    void check_chain(const DocumentMap& map, const std::string& top, const std::string& name,
                     const std::string& top_file, std::set<std::string>& visited, Findings& out) const {
        // Ends the recursion when profiles require each other in a circle, and keeps a profile
        // that is reached by two paths from being reported twice.
        if (!visited.insert(name).second) return;
        auto found = profiles::get_profile_and_file_data(map, name);
        if (!found || !found->entry->is_object()) {
            // An undefined profile has no file of its own, so the finding points at the top
            // profile's file. It is an error, since a requirement that cannot be read cannot be
            // met.
            out.push_back({found ? *found->path : top_file, top, "error", "required-profile", name,
                           found ? "Profile '" + name + "' is not an object"
                                 : "Profile '" + name + "' is defined in no loaded file",
                           Json(), Json()});
            return;
        }
        const Json& entry = *found->entry;
        const std::string& file = *found->path;
        check_api_version(top, file, name, entry, out);
        // Block names are resolved in the document that defines this profile. A required profile
        // from another file thus uses its own blocks, even if names coincide.
        const Json* blocks = member_of(found->document, "capabilities");
        if (const Json* caps = member_of(&entry, "capabilities"); caps && caps->is_array()) {
            size_t index = 0;
            for (const auto& item : *caps) {
                check_capability_entry(top, file, name, item, blocks, index, out);
                ++index;
            }
        }
        // The profile's own findings come first, then those of the profiles it requires. top is
        // passed on unchanged, so the findings are credited to the profile the user asked about.
        for (const auto& required : profiles::string_items(member_of(&entry, "profiles")))
            check_chain(map, top, required, top_file, visited, out);
    }

    void check_api_version(const std::string& top, const std::string& file, const std::string& name,
                           const Json& entry, Findings& out) const {
        const Json* wanted = member_of(&entry, "api-version");
        auto required = major_minor(wanted);
        // No readable version means no requirement. Past this line wanted is known to be a string,
        // which the message below relies on.
        if (!required) return;
        // Compared as numbers, not as text: 1.10 is above 1.9. A device at 1.3.100 meets a profile
        // that asks for 1.3.250, since the patch level is not in the pair.
        if (device_version_ && *device_version_ >= *required) return;
        std::string device_text = device_.api_version ? *device_.api_version : "unknown";
        out.push_back({file, top, "error", "api-version", name + ".api-version",
                       "Profile '" + name + "' needs Vulkan " + wanted->get<std::string>() +
                           ", the device offers " + device_text,
                       *wanted, device_.api_version ? Json(*device_.api_version) : Json()});
    }

    void check_capability_entry(const std::string& top, const std::string& file, const std::string& profile,
                                const Json& item, const Json* blocks, size_t index, Findings& out) const {
        // A plain name is a block that must be met outright, and its findings go straight to the
        // output. A list offers alternatives, of which one is enough.
        if (item.is_string()) {
            const Json* block = member_of(blocks, item.get<std::string>());
            if (block) check_block(top, file, item.get<std::string>(), *block, out);
            return;
        }
        if (!item.is_array()) return;
        std::vector<std::string> names;
        for (const auto& n : item)
            if (n.is_string() && member_of(blocks, n.get<std::string>()))
                names.push_back(n.get<std::string>());
        if (names.empty()) return;
        // Points at the item by its position, since a list of alternatives has no name of its own.
        std::string where = profile + ".capabilities[" + std::to_string(index) + "]";
        // Gets one entry per unmet alternative, in the order of names, so failing[i] belongs to
        // names[i] in the loop at the end.
        std::vector<Findings> failing;
        for (const auto& name : names) {
            // Findings are held back until the outcome is known. Written directly to out, the
            // errors of a failed alternative would count against the profile even if a later one
            // is met.
            Findings mine;
            check_block(top, file, name, *member_of(blocks, name), mine);
            bool met = true;
            // Warnings do not rule an alternative out, so a block with members that cannot be
            // judged from the file still counts as met.
            for (const auto& f : mine) met = met && f.severity != "error";
            if (met) {
                out.push_back({file, top, "info", "variant", where,
                               "Alternative '" + name + "' of " + names_text(names) + " is met", Json(name),
                               Json(name)});
                // What is left here is free of errors but may hold warnings. They are passed on,
                // so the not-stated count still includes them.
                for (auto& f : mine) {
                    f.message = "Alternative '" + name + "': " + f.message;
                    out.push_back(std::move(f));
                }
                // The first alternative that is met settles the item and later ones are not looked
                // at.
                return;
            }
            failing.push_back(std::move(mine));
        }
        // The summary and the details are all errors: two alternatives with 1 and 2 errors of
        // their own add 4 to the verdict.
        out.push_back({file, top, "error", "variant", where,
                       "No alternative of " + names_text(names) + " is met", Json(names), Json()});
        for (size_t i = 0; i < failing.size(); ++i)
            for (auto& f : failing[i]) {
                f.message = "Alternative '" + names[i] + "': " + f.message;
                out.push_back(std::move(f));
            }
    }

    // Walks the six kinds of section a block can hold. A section that is absent or has another
    // shape asks for nothing, and the order here is the order of findings in the report.
    void check_block(const std::string& top, const std::string& file, const std::string& block_name,
                     const Json& block, Findings& out) const {
        Sink sink{top, file, block_name, out};
        if (const Json* ext = member_of(&block, "extensions"); ext && ext->is_object())
            for (auto it = ext->begin(); it != ext->end(); ++it) check_extension(it.key(), *it, sink);
        if (const Json* features = member_of(&block, "features"); features && features->is_object())
            for (auto it = features->begin(); it != features->end(); ++it)
                check_struct_group("feature", it.key(), *it, features_, it.key(), sink);
        if (const Json* props = member_of(&block, "properties"); props && props->is_object())
            for (auto it = props->begin(); it != props->end(); ++it)
                check_struct_group("property", it.key(), *it, properties_, it.key(), sink);
        if (const Json* formats = member_of(&block, "formats"); formats && formats->is_object())
            for (auto it = formats->begin(); it != formats->end(); ++it) check_format(it.key(), *it, sink);
        if (const Json* families = member_of(&block, "queueFamiliesProperties");
            families && families->is_array())
            for (size_t i = 0; i < families->size(); ++i) check_queue_family(i, (*families)[i], sink);
        if (const Json* video = member_of(&block, "videoProfiles"); video && video->is_array())
            for (size_t i = 0; i < video->size(); ++i) check_video_profile(i, (*video)[i], sink);
    }

    // Carries what the findings of one block have in common, so the checks below pass a single
    // argument. It holds references, so it must not outlive the strings and the list it was built
    // from.
    struct Sink {
        const std::string& profile;
        const std::string& file;
        const std::string& block;
        Findings& out;
        // Errors are the default; a caller has to ask for a milder severity. The block name is put
        // in front so that a message is clear on its own.
        void add(std::string rule, std::string path, std::string message, Json required, Json actual,
                 const char* severity = "error") const {
            out.push_back({file, profile, severity, std::move(rule), std::move(path),
                           "Block '" + block + "': " + message, std::move(required), std::move(actual)});
        }
    };

    void check_extension(const std::string& name, const Json& version, const Sink& sink) const {
        // Instance extensions are a matter of the instance, which a device
        // description does not hold; the library checks them there too.
        if (const auto* ext = reg_.extensions.find(name); ext && ext->type == "instance") return;
        // Extension names are compared as written, without alias resolution.
        auto offered = extensions_.find(name);
        if (offered == extensions_.end()) {
            sink.add("extension", name,
                     "Extension " + name + " (version " + shown(&version) + ") is not offered", version,
                     Json());
            return;
        }
        // An older version of an extension lacks what the newer one adds.
        const Json& have = *offered->second;
        // Versions are compared when both are numbers: 2 offered against 3 required is reported, 3
        // against 2 is fine. Otherwise it is enough that the extension is offered.
        if (version.is_number() && have.is_number() && compare_numbers(have, version) < 0)
            sink.add("extension", name,
                     "Extension " + name + " is offered in version " + shown(&have) +
                         ", the profile requires " + shown(&version),
                     version, have);
    }

    // One structure of a features, properties or format section. A member
    // the device file states under another form of the same capability (a
    // core bundle and the structure it absorbed) is judged there; one it
    // does not state anywhere, of a structure the device offers, cannot be
    // judged from the file and becomes one warning for the structure.
    void check_struct_group(const std::string& rule, const std::string& name, const Json& required,
                            const StructIndex& index, const std::string& path, const Sink& sink,
                            bool may_be_unstated = true) const {
        if (!required.is_object()) return;
        std::string key = canonical(name);
        const gen::VulkanStruct* st = reg_.structs.find(key);
        // Reported under the name the profile uses. Without a registry entry there are no member
        // types or limit types to compare by.
        if (!st) {
            sink.add(rule, path, "Structure " + name + " is not part of the registry", required, Json());
            return;
        }
        // When the device states the structure itself, it is judged on that alone. Other forms are
        // not consulted, and a member left out there counts as false or zero.
        const Json* actual = find_struct(index, key);
        if (actual) {
            Comparison c{rule, sink, path, false};
            compare_struct(*st, required, actual, std::nullopt, path, c);
            return;
        }
        // For a format the device does not list this stays empty, so the members below turn into
        // plain unmet requirements instead of a warning.
        const std::optional<std::string> offered =
            may_be_unstated ? offered_by(*st) : std::optional<std::string>();
        // The members are sorted three ways: those stated in another structure are compared at
        // once, those the device should have but does not state go to unjudged, and the rest go to
        // own.
        Json unjudged = Json::object();
        Json own = Json::object();
        for (auto it = required.begin(); it != required.end(); ++it) {
            const gen::VulkanStructMember* m = st->members->find(it.key());
            const Json* stated = nullptr;
            std::string stated_as;
            // A member the registry does not know skips the search and ends up in own, where
            // compare_struct reports it as not being a member.
            if (m)
                for (const auto& other : equivalents(key, it.key())) {
                    const Json* structure = find_struct(index, other);
                    // The first equivalent structure with a value for the member decides. One that
                    // is stated without this member does not end the search.
                    if (const Json* value = member_of(structure, it.key())) {
                        stated = value;
                        // Keeps the place where the value was found, under the name the device
                        // file uses, so the message leads the user to the right line of that file.
                        stated_as = stated_name(structure, other) + "." + it.key();
                        break;
                    }
                }
            if (stated) {
                Comparison c{rule, sink, path, false, stated_as};
                compare_member(*m, m->limittype, *it, stated, path + "." + it.key(), c);
            } else if (offered && m) {
                unjudged[it.key()] = *it;
            } else {
                own[it.key()] = *it;
            }
        }
        if (!own.empty()) {
            // Nothing is stated, so the null actual makes each member compare with false or zero:
            // a "max" limit of 4 fails against 0, while a feature required as false passes.
            Comparison c{rule, sink, path, true};
            compare_struct(*st, own, nullptr, std::nullopt, path, c);
        }
        if (!unjudged.empty()) {
            std::vector<std::string> members;
            for (auto it = unjudged.begin(); it != unjudged.end(); ++it) members.push_back(it.key());
            // One warning covers all the members, so a large structure does not flood the report.
            // offered has a value here, because members enter unjudged under no other condition.
            sink.add(kNotStated, path,
                     name + " is not stated by the device file, though the device offers " + *offered +
                         ", which defines it: " + base::join(members, ", ") +
                         " cannot be judged from the file",
                     unjudged, Json(), "warning");
        }
    }

    void check_format(const std::string& format, const Json& required, const Sink& sink) const {
        if (!required.is_object()) return;
        // Both sides use the canonical name, so a profile and a device may use different aliases
        // of one format.
        auto device_format = formats_.find(canonical_format(format));
        static const StructIndex kNoFormat;
        // A missing format is given an empty index instead of being reported at once. Its
        // requirements are then judged member by member, and those asking for nothing still pass.
        const StructIndex& index = device_format == formats_.end() ? kNoFormat : device_format->second;
        // A format the device file leaves out is one the device does not support.
        for (auto it = required.begin(); it != required.end(); ++it)
            check_struct_group("format", it.key(), *it, index, format + "." + it.key(), sink,
                               device_format != formats_.end());
    }

    // Unmet requirements of one described structure set (a queue family or a
    // video format) against one device entry, counted only.
    bool entry_matches(const Json& required, const StructIndex& device) const {
        // Findings land in this local list and are dropped on return. Trying an entry that does
        // not fit therefore leaves no trace in the report.
        Findings scratch;
        std::string none;
        Sink quiet{none, none, none, scratch};
        for (auto it = required.begin(); it != required.end(); ++it) {
            if (!it->is_object()) continue;
            std::string key = canonical(it.key());
            const gen::VulkanStruct* st = reg_.structs.find(key);
            // A structure missing from the registry cannot be compared, so the entry does not
            // match.
            if (!st) return false;
            Comparison c{"", quiet, "", false};
            // A structure the device entry lacks is passed as null and compared as false or zero.
            // Equivalent structures and the not-stated warning play no part here.
            compare_struct(*st, *it, find_struct(device, key), std::nullopt, "", c);
            // One finding settles the answer, so the remaining structures are skipped.
            if (!scratch.empty()) return false;
        }
        return true;
    }

    void check_queue_family(size_t index, const Json& required, const Sink& sink) const {
        if (!required.is_object()) return;
        // One family has to satisfy the whole entry. Entries are judged independently, so two of
        // them may be met by the same family.
        for (const auto& family : queue_families_)
            if (entry_matches(required, family)) return;
        sink.add("queue-family", "queueFamiliesProperties[" + std::to_string(index) + "]",
                 "No queue family of the device matches " + base::write_json_compact(required), required,
                 Json());
    }

    void check_video_profile(size_t index, const Json& required, const Sink& sink) const {
        if (!required.is_object()) return;
        for (const Json* device : video_profiles_)
            if (video_profile_matches(required, *device)) return;
        // The message shows the "profile" part when there is one, since it identifies the video
        // profile, while the finding carries the complete requirement.
        sink.add("video-profile", "videoProfiles[" + std::to_string(index) + "]",
                 "No video profile of the device matches " +
                     base::write_json_compact(
                         member_of(&required, "profile") ? *member_of(&required, "profile") : required),
                 required, Json());
    }

    bool video_profile_matches(const Json& required, const Json& device) const {
        // Built without the name table, since entry_matches discards its findings and no message
        // would use the names.
        auto section = [&](const char* key) {
            StructIndex index;
            index_structs(member_of(&device, key), index);
            return index;
        };
        const Json* profile = member_of(&required, "profile");
        // The profile description itself must be the same profile.
        if (profile && profile->is_object()) {
            // Compared for equality, without limit types. If the requirement has no "profile"
            // object this test is skipped and the capabilities and formats decide.
            const Json* theirs = member_of(&device, "profile");
            if (!theirs || !json_equal(*profile, *theirs)) return false;
        }
        if (const Json* caps = member_of(&required, "capabilities"); caps && caps->is_object())
            if (!entry_matches(*caps, section("capabilities"))) return false;
        if (const Json* formats = member_of(&required, "formats"); formats && formats->is_array()) {
            std::vector<StructIndex> device_formats;
            if (const Json* theirs = member_of(&device, "formats"); theirs && theirs->is_array())
                for (const auto& f : *theirs) index_structs(&f, device_formats.emplace_back());
            // Each required format needs one device format that meets it alone. The same device
            // format may serve several required ones.
            for (const auto& f : *formats) {
                if (!f.is_object()) continue;
                bool any = false;
                for (const auto& d : device_formats) any = any || entry_matches(f, d);
                if (!any) return false;
            }
        }
        return true;
    }

    // ---- members

    struct Comparison {
        // The rule name that findings of this comparison carry, such as "feature" or "property".
        std::string rule;
        const Sink& sink;
        // Path of the structure where the comparison began. It stays the same while nested members
        // extend their own path, and its last dotted part names the structure in messages.
        std::string top_path;
        // Set when the device states nothing for the structure, so a message about a member can
        // say that the whole structure is absent.
        bool struct_missing;
        std::string stated_as = {};  // the other form the device file states the member under
    };

    static bool is_real(const std::string& type) { return type == "float" || type == "double"; }

    // The value assumed for a member the device does not state. A VkBool32 gets false, so it is
    // compared as a flag.
    static Json zero_of(const gen::VulkanStructMember& m) {
        if (m.type == "VkBool32") return Json(false);
        return Json(0);
    }

    void report(const Comparison& c, const std::string& path, const std::string& text, const Json& required,
                const Json* actual) const {
        // The path says where the requirement stands in the profile. The notes added below explain
        // the device side: either the structure is absent or the value was found elsewhere.
        std::string message = path + " " + text;
        if (c.struct_missing)
            message += " (the device reports no " + base::split(c.top_path, '.').back() + ")";
        if (!c.stated_as.empty()) message += " (the device file states it as " + c.stated_as + ")";
        c.sink.add(c.rule, path, message, required, actual ? *actual : Json());
    }

    // The requirement drives the walk, so members that just the device states are ignored. actual
    // may be null: each lookup then gives null too.
    void compare_struct(const gen::VulkanStruct& st, const Json& required, const Json* actual,
                        const std::optional<std::string>& parent_limit, const std::string& path,
                        const Comparison& c) const {
        if (!required.is_object()) return;
        for (auto it = required.begin(); it != required.end(); ++it) {
            const std::string member_path = path + "." + it.key();
            const gen::VulkanStructMember* m = st.members->find(it.key());
            if (!m) {
                report(c, member_path, "is not a member of " + st.name, *it, nullptr);
                // An unknown member does not stop the walk, so the other members are still judged.
                continue;
            }
            // The member's own limit type wins. One without any takes that of the structure it is
            // nested in, which compare_member hands down.
            compare_member(*m, m->limittype ? m->limittype : parent_limit, *it, member_of(actual, it.key()),
                           member_path, c);
        }
    }

    // The order of the tests matters: text comes before other arrays, arrays before nested
    // structures and bitmasks, and a single value is what is left.
    void compare_member(const gen::VulkanStructMember& m, const std::optional<std::string>& limit,
                        const Json& required, const Json* actual, const std::string& path,
                        const Comparison& c) const {
        const std::string lt = m.type == "char" ? "exact" : limit.value_or("");
        // A char array is a text and is compared whole. In the array branch below, a JSON string
        // would be reported as a requirement that is not a list.
        if (m.isArray && m.type == "char") {
            if (!actual || !json_equal(required, *actual))
                report(c, path, is_text(actual) + ", the profile requires exactly " + shown(&required),
                       required, actual);
            return;
        }
        if (m.isArray) {
            if (!required.is_array()) {
                report(c, path, "has a requirement that is not a list", required, actual);
                return;
            }
            static const Json kEmpty = Json::array();
            // A missing value and one that is not a list both become an empty list, so the
            // comparisons below treat the elements as zero.
            const Json& have = actual && actual->is_array() ? *actual : kEmpty;
            // The device's range must enclose the required one: [1, 64] covers [1, 32], but not
            // [0, 32], because 1 is above 0. A range without exactly two values falls through to
            // the comparison by element.
            if (lt == "range" && required.size() == 2) {
                Json low = have.size() > 0 ? have[0] : Json(0), high = have.size() > 1 ? have[1] : Json(0);
                bool ok = is_number_or_bool(low) && is_number_or_bool(high) &&
                          is_number_or_bool(required[0]) && is_number_or_bool(required[1]) &&
                          ordered(m, low, required[0]) <= 0 && ordered(m, high, required[1]) >= 0;
                if (!ok)
                    report(c, path,
                           is_text(actual) + ", the profile requires a range covering " + shown(&required) +
                               " (limittype 'range')",
                           required, actual);
                return;
            }
            // Elements are judged one by one. With [4, 4, 4] required and [4, 4] stated, the third
            // is compared with zero and reported as not stated. Extra device elements are ignored.
            for (size_t i = 0; i < required.size(); ++i) {
                Json element = i < have.size() ? have[i] : zero_of(m);
                if (!scalar_met(m, lt, required[i], element))
                    report(c, path + "[" + std::to_string(i) + "]",
                           is_text(i < have.size() ? &have[i] : nullptr) + ", the profile requires " +
                               direction(lt, required[i]),
                           required[i], i < have.size() ? &have[i] : nullptr);
            }
            return;
        }
        if (const gen::VulkanStruct* nested = reg_.structs.find(m.type)) {
            // The same Comparison goes along, so findings inside the nested structure keep the
            // rule, the sink and the starting path.
            compare_struct(*nested, required, actual, limit, path, c);
            return;
        }
        if (reg_.bitmasks.find(m.type)) {
            auto want = flag_names(&required);
            if (want.empty()) return;  // asks for nothing
            auto have = flag_names(actual);
            // Both lists are resolved before they are compared, so a flag stated under an alias on
            // one side still matches.
            for (auto& f : want) f = canonical_flag(m.type, f);
            for (auto& f : have) f = canonical_flag(m.type, f);
            // Sets make order and repeated names irrelevant.
            std::set<std::string> have_set(have.begin(), have.end()), want_set(want.begin(), want.end());
            // With these limit types the device must have the same flags and no more. With any
            // other, extra device flags are welcome and just the missing ones are reported.
            bool exact = lt.empty() || lt == "exact" || lt == "noauto" || lt == "struct";
            std::vector<std::string> missing;
            for (const auto& f : want_set)
                if (!have_set.count(f)) missing.push_back(f);
            if (exact && have_set != want_set) {
                report(c, path, is_text(actual) + ", the profile requires exactly " + shown(&required),
                       required, actual);
            } else if (!missing.empty()) {
                report(c, path, "lacks " + base::join(missing, ", ") + " (limittype '" + lt + "')", required,
                       actual);
            }
            return;
        }
        // A feature left false asks for nothing.
        if (lt.empty() && required.is_boolean() && !required.get<bool>()) return;
        // An unstated value counts as false or zero for the test, but actual is still used for the
        // message, which then says that the device does not report it.
        Json have = actual ? *actual : zero_of(m);
        if (!scalar_met(m, lt, required, have))
            report(c, path, is_text(actual) + ", the profile requires " + direction(lt, required), required,
                   actual);
    }

    // Puts the rule of scalar_met into words. The two must change together, or a message will
    // describe another condition than the one that failed.
    static std::string direction(const std::string& lt, const Json& required) {
        // A flag is met by true whatever its limit type: "at least true" says nothing more.
        if (required.is_boolean()) return required.get<bool>() ? "true" : "false";
        std::string v = base::write_json_compact(required);
        std::string tail = lt.empty() ? "" : " (limittype '" + lt + "')";
        if (lt == "max" || lt == "bits") return "at least " + v + tail;
        if (lt == "max,pot" || lt == "pot,max") return "at least " + v + " and a power of two" + tail;
        if (lt == "min") return "at most " + v + tail;
        if (lt == "pot") return "a power of two" + tail;
        if (lt == "min,pot" || lt == "pot,min") return "at most " + v + " and a power of two" + tail;
        if (lt == "min,mul" || lt == "mul,min") return "at most " + v + " and a divisor of it" + tail;
        if (lt == "bitmask") return "the bits " + v + tail;
        // Also the wording for a limit type not listed above, since scalar_met falls back to
        // equality for it.
        return "exactly " + v + tail;
    }

    // Negative, zero or positive as `a` is below, equal to or above `b`,
    // compared in the member's own type (float members as float).
    static int ordered(const gen::VulkanStructMember& m, const Json& a, const Json& b) {
        // JSON numbers are read as double. Narrowing both sides lets 0.1 in a profile equal
        // 0.10000000149011612 in a device file, which is the same float written out in full.
        if (m.type == "float") {
            float x = to_float(to_double(a)), y = to_float(to_double(b));
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return compare_numbers(a, b);
    }

    // Beyond the range of float a value compares as an infinity.
    static float to_float(double d) {
        // Converting a double that float cannot hold is undefined in C++, so such values are
        // caught before the cast: 1e39 becomes infinity.
        if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
        if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
        return static_cast<float>(d);
    }
    // A value that is neither number nor boolean would make the JSON library throw, so callers
    // test with is_number_or_bool first.
    static double to_double(const Json& v) {
        return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>();
    }
    static std::uint64_t to_unsigned(const Json& v) {
        if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
        if (v.is_number_unsigned()) return v.get<std::uint64_t>();
        // A negative integer wraps around as in two's complement, so -1 turns into a value with
        // all 64 bits set.
        if (v.is_number_integer()) return static_cast<std::uint64_t>(v.get<std::int64_t>());
        double d = v.get<double>();
        // Written as a negated range test so that a value that is not a number lands here too. The
        // bounds keep the cast to a signed 64-bit integer below defined.
        if (!(d > -9.2e18 && d < 9.2e18)) return ~std::uint64_t(0);  // no 64-bit integer: matches no divisor
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
    }

    static bool power_of_two(const gen::VulkanStructMember& m, const Json& a) {
        if (is_real(m.type) || a.is_number_float()) {
            double v = to_double(a);
            // Rejects values with a fractional part, apart from a tiny excess: 8.00005 passes and
            // is cut to 8, while 8.5 fails.
            if (!(std::fabs(std::fmod(v, 1.0)) < 0.0001)) return false;
            double magnitude = std::fabs(v);
            // The cast on the next line is defined just for magnitudes below this limit.
            if (!(magnitude < 18446744073709551616.0)) return false;  // beyond 64 bits, or not a number
            auto u = static_cast<std::uint64_t>(magnitude);
            return (u & (u - 1)) == 0;
        }
        std::uint64_t u = to_unsigned(a);
        // A power of two has a single bit set, and subtracting one clears it: 64 & 63 is 0, but 48
        // & 47 is 32. Zero also gives 0 and passes.
        return (u & (u - 1)) == 0;
    }

    // `multiple` divides `source`.
    static bool divides(const gen::VulkanStructMember& m, const Json& multiple, const Json& source) {
        // With floating values the remainder may be off by a rounding error, hence the tolerance.
        // A zero divisor makes fmod return not-a-number, which fails the comparison.
        if (is_real(m.type) || multiple.is_number_float() || source.is_number_float())
            return std::fabs(std::fmod(to_double(source), to_double(multiple))) < 0.0001;
        std::uint64_t a = to_unsigned(multiple), e = to_unsigned(source);
        // Integer modulo by zero is undefined, so zero is handled first: it divides zero and
        // nothing else.
        if (a == 0) return e == 0;
        return e % a == 0;
    }

    // The core rule for one value: e is what the profile requires and a is what the device has.
    // Swapping them would turn "at least" into "at most".
    bool scalar_met(const gen::VulkanStructMember& m, const std::string& lt, const Json& e,
                    const Json& a) const {
        bool numeric = is_number_or_bool(e) && is_number_or_bool(a);
        // Gathers the limit types that mean equality and all values that cannot be ordered. A
        // "range" on a single value is also treated as equality.
        if (!numeric || lt.empty() || lt == "exact" || lt == "struct" || lt == "noauto" || lt == "range") {
            if (numeric) return ordered(m, a, e) == 0;
            // A boolean against something that is neither number nor boolean is not met. The test
            // comes before truth, which needs a comparable value.
            if (e.is_boolean() || a.is_boolean())
                return is_number_or_bool(a) && is_number_or_bool(e) && truth(a) == truth(e);
            return json_equal(a, e);
        }
        if (lt == "bitmask") {
            // With a boolean on either side, bits make no sense. A required false is met by
            // whatever the device has, a required true needs a true or nonzero value.
            if (e.is_boolean() || a.is_boolean()) return !truth(e) || truth(a);
            // The required bits must all be set, and others may be: 6 is met by 14, since 14 & 6
            // is 6, but not by 12, since 12 & 6 is 4.
            return (to_unsigned(a) & to_unsigned(e)) == to_unsigned(e);
        }
        if (lt == "bits" || lt == "max") return ordered(m, a, e) >= 0;
        // For float and double members just the lower bound is tested; the power of two applies to
        // the other types.
        if (lt == "max,pot" || lt == "pot,max")
            return ordered(m, a, e) >= 0 && (is_real(m.type) || power_of_two(m, a));
        if (lt == "min") return ordered(m, a, e) <= 0;
        // The required value plays no part: the device's value must be a power of two, whatever
        // its size.
        if (lt == "pot") return power_of_two(m, a);
        if (lt == "min,pot" || lt == "pot,min") return ordered(m, a, e) <= 0 && power_of_two(m, a);
        // The device value has to divide the required one. With 64 required, 16 passes since 64 %
        // 16 is 0, but 48 fails although it is smaller, since 64 % 48 is 16.
        if (lt == "min,mul" || lt == "mul,min") return ordered(m, a, e) <= 0 && divides(m, a, e);
        // An unknown limit type is judged by equality, the strictest reading.
        return ordered(m, a, e) == 0;
    }

    const gen::VulkanRegistry& reg_;
    // A reference, not a copy: the pointers in the indexes below lead into its capabilities.
    const DeviceDescription& device_;
    Json api_version_json_;
    std::optional<std::pair<long long, long long>> device_version_;
    // Extension name to the version the device states for it.
    std::map<std::string, const Json*, std::less<>> extensions_;
    StructIndex features_;
    StructIndex properties_;
    // Canonical format name to the structures stated for that format.
    std::map<std::string, StructIndex, std::less<>> formats_;
    // The name each structure has in the device file, by the address of its JSON value. Used for
    // messages, while lookups go by canonical names.
    std::map<const Json*, std::string> stated_names_;
    std::vector<StructIndex> queue_families_;
    std::vector<const Json*> video_profiles_;
    // Keyed by canonical structure name and member name. A structure is not listed among its own
    // equivalents.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> equivalents_;
};

// Builds all the indexes at once, so the cost is paid here and not for each profile that is
// checked.
DeviceChecker::DeviceChecker(const gen::VulkanRegistry& registry, const DeviceDescription& device)
    : impl_(std::make_unique<Impl>(registry, device)) {}
// Defined here because destroying the implementation object requires its complete type, which is
// known just in this source file.
DeviceChecker::~DeviceChecker() = default;

bool DeviceChecker::check_profile(const DocumentMap& map, const std::string& name,
                                  CheckReport& report) const {
    return impl_->check_profile(map, name, report);
}

}  // namespace caplume::check
