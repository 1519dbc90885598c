/*
 * Answers questions about a built Vulkan model: which record a structure name denotes, from which
 * version it is core, which extensions it needs, which other names carry the same capability, and
 * what an extension's dependency expression demands. Name lookup sits at the bottom; core versions
 * and capability aliases build on it, and structure ranks, bundle coverage and the choice between
 * two structures build on those. Costly answers go into the model's QueryMemo, which is created on
 * first use and then fills key by key, so the model must not change once queries have begun.
 * Dependency expressions take a separate path through a small recursive parser whose results are
 * not memoised.
 */
#include "model/registry_queries.h"

#include <algorithm>
#include <unordered_map>

#include "base/error.h"
#include "base/logging.h"
#include "base/text.h"
#include "model/query_memo.h"

namespace caplume::model {

// Defined here because query_memo.h makes QueryMemo a complete type; deleting it through a mere
// forward declaration would not run the destructors of its maps.
void QueryMemoDeleter::operator()(QueryMemo* memo) const { delete memo; }

// Creates the memo on the first query and fills the two tables that need just one pass over the
// extensions; the other indexes are built later behind their own flags.
QueryMemo& memo_of(const VulkanObject& vk) {
    if (!vk.memo) {
        vk.memo.reset(new QueryMemo);
        QueryMemo& m = *vk.memo;
        size_t i = 0;
        for (const auto& e : vk.extensions) {
            // Positions follow the model's extension order. struct_core_version sorts by them, so
            // a choice between several extensions is repeatable.
            m.extensionPosition.emplace(e.key, i++);
            // Each non-empty tag is kept once, in order of first appearance, which keeps the
            // suffix scan in is_extension_struct_name short.
            if (!e.value.vendorTag.empty() &&
                std::find(m.vendorTags.begin(), m.vendorTags.end(), e.value.vendorTag) == m.vendorTags.end())
                m.vendorTags.push_back(e.value.vendorTag);
        }
    }
    return *vk.memo;
}

namespace {

// The separator is a control character that does not occur in identifiers, so ("ab", "c") and
// ("a", "bc") give different keys.
std::string pair_key(std::string_view a, std::string_view b) {
    std::string k;
    k.reserve(a.size() + b.size() + 1);
    k.append(a).append(1, '\x1f').append(b);
    return k;
}

// The leading S or E keeps structure members and extension names apart in one map.
// gatherStructCapabilityAliases builds the S form by hand, so both must change together.
std::string alias_key(const CapabilityAlias& a) {
    return a.is_struct() ? "S" + pair_key(a.struct_, a.member) : "E" + a.name;
}

// The name of the record a structure name denotes, or the name itself.
std::string canonical_struct(const VulkanObject& vk, std::string_view name) {
    // Names the model does not know pass through unchanged, so keys can still be formed for them
    // and members that refer to the same unknown name still group together.
    const Struct* s = getStructByName(vk, name);
    return s ? s->name : std::string(name);
}

// (major, minor) from the first two digit runs of a name; one run gives
// (n, 0), none gives (0, 0).
VK_VERSION::Tuple digit_runs_pair(std::string_view text) {
    // For example "VK_VERSION_1_2" gives (1, 2), and "VK_API_VERSION_1_3" gives (1, 3); later
    // digit runs are ignored.
    int runs[2] = {0, 0};
    int found = 0;
    size_t i = 0;
    while (i < text.size() && found < 2) {
        if (text[i] >= '0' && text[i] <= '9') {
            long long v = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                // Capping at every digit keeps the product within long long and the result within
                // int, however long the digit run is.
                v = std::min<long long>(v * 10 + (text[i] - '0'), 1000000000);
                ++i;
            }
            runs[found++] = static_cast<int>(v);
        } else {
            ++i;
        }
    }
    return {runs[0], runs[1]};
}

// Files each member under one key per capability, so members that share a capability end up in the
// same list. A member with a structure alias goes under the alias target, any other under its own
// structure and name. One alias step is followed, and gatherCapabilityAliases has to derive its
// key the same way or it will miss the list.
void build_capability_keys(const VulkanObject& vk, QueryMemo& m) {
    if (m.capabilityKeysBuilt) return;
    m.capabilityKeysBuilt = true;
    std::unordered_map<std::string, std::string> canonical;  // alias structure name -> canonical
    for (const auto& e : vk.structs) {
        const Struct& s = e.value;
        for (const Member& mem : s.members) {
            std::string key;
            if (mem.capabilityAlias && mem.capabilityAlias->is_struct()) {
                const std::string& t = mem.capabilityAlias->struct_;
                auto it = canonical.find(t);
                // Many members point at the same few structures, so each target name is resolved
                // once per build.
                if (it == canonical.end()) it = canonical.emplace(t, canonical_struct(vk, t)).first;
                key = pair_key(it->second, mem.capabilityAlias->member);
            } else {
                key = pair_key(s.name, mem.name);
                // An extension alias does not change the key; it only records the way from the
                // extension name to the member. try_emplace keeps the first such member in model
                // order.
                if (mem.capabilityAlias && mem.capabilityAlias->is_extension())
                    m.firstByExtensionAlias.try_emplace(mem.capabilityAlias->name, &s, &mem);
            }
            // The stored pointers refer into vk.structs, so they hold only while that container is
            // left unchanged.
            m.membersByKey[key].emplace_back(&s, &mem);
        }
    }
}

// True when at least one promotion target is a version no newer than the given one. Targets that
// do not parse as a version, such as another extension's name, are passed over, and with no
// version given nothing counts as promoted.
bool promoted_to_version_at_most(const VulkanObject& vk, std::string_view ext, VK_VERSION version) {
    if (version.is_none()) return false;
    for (const std::string& target : getExtensionPromotedTo(vk, ext)) {
        VK_VERSION v = VK_VERSION::from_string(target);
        if (!v.is_none() && v <= version) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------

const Struct* getStructByName(const VulkanObject& vk, std::string_view name) {
    // A record's own name wins over an alias; the index then maps an alias to its record without a
    // scan. Callers can detect an alias by comparing the returned record's name with the one they
    // asked for.
    if (const Struct* s = vk.structs.find(name)) return s;
    const Struct* const* s = vk.structAliasIndex.find(name);
    return s ? *s : nullptr;
}

// For a bare structure map that comes without an alias index: the same lookup order, but aliases
// are found by scanning the records, and the first match in map order is returned.
const Struct* getStructByName(const OrderedMap<Struct>& structs, std::string_view name) {
    if (const Struct* s = structs.find(name)) return s;
    for (const auto& e : structs)
        if (std::find(e.value.aliases.begin(), e.value.aliases.end(), name) != e.value.aliases.end())
            return &e.value;
    return nullptr;
}

const Member* getMemberByName(const Struct& s, std::string_view name) {
    for (const Member& m : s.members)
        if (m.name == name) return &m;
    return nullptr;
}

// The field may hold several targets separated by commas. Parts are trimmed and empty ones
// dropped, so "A, ,B" gives A and B. An unknown extension and one without a promotion both give an
// empty list.
StringList getExtensionPromotedTo(const VulkanObject& vk, std::string_view ext) {
    StringList out;
    const Extension* e = vk.extensions.find(ext);
    if (!e || !e->promotedTo) return out;
    for (const std::string& part : base::split(*e->promotedTo, ',')) {
        std::string_view t = base::trim(part);
        if (!t.empty()) out.emplace_back(t);
    }
    return out;
}

// Merges the record's own lists with the requirements listed for the exact name asked about, so an
// alias can bring in extensions that its record does not list.
NameSet getStructDefiningExtensions(const VulkanObject& vk, std::string_view name) {
    NameSet out;
    auto add = [&](std::string_view n) {
        // Only extensions of this model get through. struct_core_version relies on that when it
        // looks up their positions with at(), which throws for an unknown key.
        if (vk.extensions.contains(n)) out.emplace(n);
    };
    if (const Struct* s = getStructByName(vk, name)) {
        for (const auto& e : s->definingRequirements) add(e.key);
        for (const std::string& e : s->extensions) add(e);
    }
    if (const DefiningRequirements* listed = vk.aliasTypeRequirements.find(name))
        for (const auto& e : *listed) add(e.key);
    return out;
}

bool is_extension_struct_name(const VulkanObject& vk, std::string_view name) {
    if (base::ends_with(name, "KHR") || base::ends_with(name, "EXT")) return true;
    for (const std::string& tag : memo_of(vk).vendorTags)
        if (base::ends_with(name, tag)) return true;
    return false;
}

namespace {

// The sources are tried in a fixed order: bundle names, then the extension suffix, which settles
// the answer as none, then requirement lists and the declared version, and last the promotions of
// the defining extensions. An alias with an extension suffix therefore has no core version even
// when its record is core.
VK_VERSION struct_core_version(const VulkanObject& vk, std::string_view name) {
    VK_VERSION bundle = get_bundle_structure_core_version(name);
    if (!bundle.is_none()) return bundle;
    if (is_extension_struct_name(vk, name)) return VK_VERSION::NONE();

    // A structure is core from the earliest of the version that declared it
    // and the versions whose requirement lists name it: a later version may
    // require a structure that an earlier one made core
    // (VkPhysicalDeviceBufferDeviceAddressFeatures: core in 1.2, required
    // from 1.3), and must not make it look newer than it is.
    QueryMemo& m = memo_of(vk);
    // One pass over all versions builds the index for every structure, so later calls need a
    // single lookup.
    if (!m.requirementVersionsBuilt) {
        m.requirementVersionsBuilt = true;
        auto note = [&m](const std::string& structure, VK_VERSION v) {
            auto [it, added] = m.earliestRequirementVersion.try_emplace(structure, v);
            // Keeping the smaller version makes the result independent of the order of
            // vk.versions: a structure noted for 1.3 and then for 1.2 ends at 1.2.
            if (!added && v < it->second) it->second = v;
        };
        for (const auto& e : vk.versions) {
            VK_VERSION v = VK_VERSION::from_string(e.key);
            if (v.is_none()) continue;
            for (const FeatureRequirement& r : e.value.featureRequirement) note(r.struct_, v);
            for (const PropertyRequirement& r : e.value.propertyRequirement) note(r.struct_, v);
        }
    }
    VK_VERSION core = VK_VERSION::NONE();
    if (auto it = m.earliestRequirementVersion.find(std::string(name));
        it != m.earliestRequirementVersion.end())
        core = it->second;
    if (const Struct* s = getStructByName(vk, name)) {
        if (s->version) {
            VK_VERSION declared = VK_VERSION::from_string(s->version->name);
            // The declared version can only lower the result or supply a missing one, never raise
            // it.
            if (!declared.is_none() && (core.is_none() || declared < core)) core = declared;
        }
    }
    if (!core.is_none()) return core;

    NameSet defining = getStructDefiningExtensions(vk, name);
    std::vector<std::string_view> ordered(defining.begin(), defining.end());
    // Model order decides which extension is asked first. The loop below returns the first target
    // that parses as a version, so a different order could give a different answer.
    std::sort(ordered.begin(), ordered.end(), [&](std::string_view a, std::string_view b) {
        return m.extensionPosition.at(std::string(a)) < m.extensionPosition.at(std::string(b));
    });
    for (std::string_view ext : ordered)
        for (const std::string& target : getExtensionPromotedTo(vk, ext)) {
            VK_VERSION v = VK_VERSION::from_string(target);
            if (!v.is_none()) return v;
        }
    return VK_VERSION::NONE();
}

}  // namespace

VK_VERSION getStructCoreVersion(const VulkanObject& vk, std::string_view name) {
    // Asked for every structure of every block a transform reads.
    std::unordered_map<std::string, VK_VERSION>& known = memo_of(vk).structCoreVersions;
    std::string key(name);
    // A stored none is an answer too, so structures without a core version are not worked out
    // again.
    if (auto it = known.find(key); it != known.end()) return it->second;
    VK_VERSION core = struct_core_version(vk, name);
    known.emplace(std::move(key), core);
    return core;
}

bool is_extension_promoted_to_version(const VulkanObject& vk, std::string_view ext, VK_VERSION version) {
    return promoted_to_version_at_most(vk, ext, version);
}

bool are_structs_aliases_for_version(const VulkanObject& vk, VK_VERSION version, std::string_view a,
                                     std::string_view b) {
    if (a == b) return true;
    QueryMemo& m = memo_of(vk);
    // The version is part of the key because shares_first_member filters capabilities by version.
    // The names are not sorted, so (a, b) and (b, a) fill separate entries with the same result.
    std::string key = version.name() + '\x1f' + pair_key(a, b);
    if (auto it = m.structAliasPairs.find(key); it != m.structAliasPairs.end()) return it->second;

    auto has_alias = [](const Struct* s, std::string_view n) {
        return s && std::find(s->aliases.begin(), s->aliases.end(), n) != s->aliases.end();
    };
    // The first member of `from` holds a capability that `to` also holds.
    auto shares_first_member = [&](std::string_view from, const Struct* rec, std::string_view to) {
        if (!rec || rec->members.empty()) return false;
        for (const CapabilityAlias& c : gatherDependentCapabilityAliases(
                 vk, version, StructCapabilityAlias(std::string(from), rec->members[0].name)))
            if (c.is_struct() && c.struct_ == to) return true;
        return false;
    };
    const Struct* ra = getStructByName(vk, a);
    const Struct* rb = getStructByName(vk, b);
    // The plain alias checks come first; the capability lists are gathered only if both fail.
    bool result = has_alias(ra, b) || has_alias(rb, a) || shares_first_member(a, ra, b) ||
                  shares_first_member(b, rb, a);
    m.structAliasPairs.emplace(std::move(key), result);
    return result;
}

// Higher is better for the given version. At 1.1, a structure core since 1.1 ranks 3, an alias or
// a structure that is not core ranks 2, and one that becomes core in 1.2 ranks 1, so an extension
// structure is preferred to one the version does not have yet. With no version given, core
// structures also rank 1.
int get_struct_rank(const VulkanObject& vk, VK_VERSION version, std::string_view name) {
    QueryMemo& m = memo_of(vk);
    std::string key = version.name() + '\x1f' + std::string(name);
    if (auto it = m.structRanks.find(key); it != m.structRanks.end()) return it->second;
    const Struct* s = getStructByName(vk, name);
    bool isAlias = s && s->name != name;
    VK_VERSION core = getStructCoreVersion(vk, name);
    int rank;
    if (isAlias || core.is_none())
        rank = 2;
    else
        rank = !version.is_none() && core <= version ? 3 : 1;
    m.structRanks.emplace(std::move(key), rank);
    return rank;
}

// Collects the defining extensions of the name and of its record's aliases, then leaves out those
// already promoted at or below the version. With no version, nothing is left out.
NameSet get_required_extensions_for_struct(const VulkanObject& vk, std::string_view name,
                                           VK_VERSION version) {
    QueryMemo& m = memo_of(vk);
    std::string key = pair_key(name, version.name());
    if (auto it = m.requiredExtensions.find(key); it != m.requiredExtensions.end()) return it->second;
    StringList names{std::string(name)};
    if (const Struct* s = getStructByName(vk, name))
        for (const std::string& a : s->aliases)
            if (std::find(names.begin(), names.end(), a) == names.end()) names.push_back(a);
    NameSet out;
    for (const std::string& n : names)
        for (const std::string& ext : getStructDefiningExtensions(vk, n))
            if (!promoted_to_version_at_most(vk, ext, version)) out.insert(ext);
    m.requiredExtensions.emplace(std::move(key), out);
    return out;
}

namespace {

bool is_chain_member(const Member& m) { return m.name == "sType" || m.name == "pNext"; }

}  // namespace

// Coverage is judged by member names: each member of the structure except the chain members must
// exist in the bundle. A structure with nothing but chain members is not covered, nor is an
// unknown one or another bundle.
bool is_struct_covered_by_bundle(const VulkanObject& vk, std::string_view bundle, std::string_view name) {
    if (bundle == name || is_bundle_structure(name)) return false;
    const Struct* b = getStructByName(vk, bundle);
    const Struct* s = getStructByName(vk, name);
    if (!b || !s) return false;
    bool any = false;
    for (const Member& m : s->members) {
        if (is_chain_member(m)) continue;
        any = true;
        if (!getMemberByName(*b, m.name)) return false;
    }
    return any;
}

// Widens the test above for properties that the bundle holds under another member name: a member
// missing by name still counts if one of its capability aliases lies in the bundle.
bool is_property_struct_covered_by_bundle(const VulkanObject& vk, std::string_view bundle,
                                          std::string_view name) {
    if (is_struct_covered_by_bundle(vk, bundle, name)) return true;
    const Struct* b = getStructByName(vk, bundle);
    const Struct* s = getStructByName(vk, name);
    if (!b || !s) return false;
    for (const Member& m : s->members) {
        if (is_chain_member(m) || getMemberByName(*b, m.name)) continue;
        bool aliased = false;
        for (const CapabilityAlias& c :
             gatherCapabilityAliases(vk, StructCapabilityAlias(std::string(name), m.name)))
            aliased = aliased || (c.is_struct() && c.struct_ == bundle);
        if (!aliased) return false;
    }
    return true;
}

// Lower is preferred: 0 for a name without an extension suffix, 1 for KHR, 2 for EXT, 3 for a
// vendor's tag.
int get_struct_vendor_priority(const VulkanObject& vk, std::string_view name) {
    if (!is_extension_struct_name(vk, name)) return 0;
    if (base::ends_with(name, "KHR")) return 1;
    if (base::ends_with(name, "EXT")) return 2;
    return 3;
}

// Compares rank, then vendor priority, then the name, where the alphabetically later one goes. For
// two different names exactly one of (a, b) and (b, a) is true, so a pair never loses both; equal
// names give false.
bool should_remove_struct_a_in_favor_of_b(const VulkanObject& vk, VK_VERSION version, std::string_view a,
                                          std::string_view b) {
    int ra = get_struct_rank(vk, version, a);
    int rb = get_struct_rank(vk, version, b);
    if (ra != rb) return ra < rb;
    int pa = get_struct_vendor_priority(vk, a);
    int pb = get_struct_vendor_priority(vk, b);
    if (pa != pb) return pa > pb;
    return a > b;
}

// ---------------------------------------------------------------------------
// Capability aliases

const std::vector<CapabilityAlias>& gatherStructCapabilityAliases(const VulkanObject& vk,
                                                                  std::string_view structure,
                                                                  std::string_view member) {
    // The memo key of StructCapabilityAlias(structure, member), built
    // without allocating on the way to an answer already known.
    thread_local std::string key;
    // thread_local keeps the string's capacity between calls, so a repeated lookup needs no
    // allocation once the buffer has grown.
    key.assign("S").append(structure).append(1, '\x1f').append(member);
    QueryMemo& m = memo_of(vk);
    if (auto it = m.capabilityAliases.find(key); it != m.capabilityAliases.end()) return it->second;
    return gatherCapabilityAliases(vk, StructCapabilityAlias(std::string(structure), std::string(member)));
}

// Turns the alias into the key used by build_capability_keys, then lists every spelling of the
// members filed there. An alias that matches nothing gives an empty list, which is memoised as
// well.
const std::vector<CapabilityAlias>& gatherCapabilityAliases(const VulkanObject& vk,
                                                            const CapabilityAlias& alias) {
    QueryMemo& m = memo_of(vk);
    std::string memoKey = alias_key(alias);
    if (auto it = m.capabilityAliases.find(memoKey); it != m.capabilityAliases.end()) return it->second;
    build_capability_keys(vk, m);

    std::vector<CapabilityAlias> out;
    std::optional<std::string> key;
    // The key starts from the canonical structure name and moves to the alias target if the member
    // has one. If A.x is an alias of B.y, both A.x and B.y lead to the key of B.y, and so to the
    // same list.
    if (alias.is_struct()) {
        const Struct* rec = getStructByName(vk, alias.struct_);
        key = pair_key(rec ? rec->name : alias.struct_, alias.member);
        if (rec)
            if (const Member* mem = getMemberByName(*rec, alias.member))
                if (mem->capabilityAlias && mem->capabilityAlias->is_struct())
                    key = pair_key(canonical_struct(vk, mem->capabilityAlias->struct_),
                                   mem->capabilityAlias->member);
    } else if (auto it = m.firstByExtensionAlias.find(alias.name); it != m.firstByExtensionAlias.end()) {
        key = pair_key(it->second.first->name, it->second.second->name);
    }
    if (key)
        if (auto it = m.membersByKey.find(*key); it != m.membersByKey.end()) {
            auto add = [&](CapabilityAlias c) {
                if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(std::move(c));
            };
            for (const auto& [s, mem] : it->second) {
                add(StructCapabilityAlias(s->name, mem->name));
                // A capability can be named through each alias of its structure. A record with one
                // alias thus adds two entries for the member, and a third if the member maps to an
                // extension the model has.
                for (const std::string& a : s->aliases) add(StructCapabilityAlias(a, mem->name));
                if (mem->capabilityAlias && mem->capabilityAlias->is_extension() &&
                    vk.extensions.contains(mem->capabilityAlias->name))
                    add(ExtensionCapabilityAlias(mem->capabilityAlias->name));
            }
        }
    // The alias asked about is not part of its own answer, so a capability with a single spelling
    // gives an empty list.
    out.erase(std::remove(out.begin(), out.end(), alias), out.end());
    // The reference handed out stays valid while the memo lives, since unordered_map does not move
    // its elements when it grows.
    return m.capabilityAliases.emplace(std::move(memoKey), std::move(out)).first->second;
}

// Narrows the full list to the spellings that matter at one version. At 1.1, a structure core
// since 1.2 is dropped because (1, 2) > (1, 1), and an extension promoted to 1.1 is dropped
// because the version already includes it, while one promoted to 1.2 stays. Structures without a
// core version stay too.
const std::vector<CapabilityAlias>& gatherDependentCapabilityAliases(const VulkanObject& vk,
                                                                     VK_VERSION version,
                                                                     const CapabilityAlias& alias) {
    QueryMemo& m = memo_of(vk);
    std::string memoKey = version.name() + '\x1f' + alias_key(alias);
    if (auto it = m.dependentCapabilityAliases.find(memoKey); it != m.dependentCapabilityAliases.end())
        return it->second;
    const std::vector<CapabilityAlias>& all = gatherCapabilityAliases(vk, alias);
    std::vector<CapabilityAlias> out;
    if (version.is_none()) {
        out = all;
    } else {
        VK_VERSION::Tuple pair = digit_runs_pair(version.name());
        for (const CapabilityAlias& c : all) {
            if (c.is_struct()) {
                VK_VERSION core = getStructCoreVersion(vk, c.struct_);
                if (!core.is_none() && core.as_tuple() > pair) continue;
            } else if (const Extension* ext = vk.extensions.find(c.name); ext && ext->promotedTo) {
                const std::string& target = *ext->promotedTo;
                // A promotion target may be another extension. Its name can contain digits that do
                // not denote a version, so only targets recognised as versions are compared.
                bool coreTarget = vk.versions.contains(target) || base::starts_with(target, "VK_VERSION_") ||
                                  base::starts_with(target, "VK_API_VERSION_");
                if (coreTarget && digit_runs_pair(target) <= pair) continue;
            }
            out.push_back(c);
        }
    }
    return m.dependentCapabilityAliases.emplace(std::move(memoKey), std::move(out)).first->second;
}

// ---------------------------------------------------------------------------
// Extension dependencies

namespace {

// The value of a `depends` sub-expression: true, false, or the extensions
// it requires.
struct DependsValue {
    // The default, a list with no names, stands for an operand that requires nothing.
    enum class Kind { True, False, List } kind = Kind::List;
    StringList names;
};

// Evaluates while it parses, with one token of lookahead. The tokens, extension name and profile
// name are views, so the caller's strings must outlive the object. run() uses up the tokens and is
// meant for one call.
class ExtensionCollector {
  public:
    ExtensionCollector(std::string_view expression, VK_VERSION current, std::optional<std::string_view> ext,
                       std::optional<std::string_view> profile)
        : current_(current), ext_(ext), profile_(profile) {
        tokenize(expression);
    }

    DependsValue run() { return expression(); }
    const StringList& messages() const { return messages_; }

  private:
    static bool is_word_char(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }

    // "(A+B),C" gives seven tokens: the four marks and three words. Any other character just ends
    // a word and is dropped.
    void tokenize(std::string_view text) {
        size_t i = 0;
        while (i < text.size()) {
            char c = text[i];
            if (is_word_char(c)) {
                size_t start = i;
                while (i < text.size() && is_word_char(text[i])) ++i;
                tokens_.push_back(text.substr(start, i - start));
            } else {
                if (c == '(' || c == ')' || c == '+' || c == ',') tokens_.push_back(text.substr(i, 1));
                ++i;
            }
        }
    }

    bool at(std::string_view t) const { return pos_ < tokens_.size() && tokens_[pos_] == t; }

    // Both operators bind equally and group from the left, so "A,B+C" means (A,B)+C and yields A
    // and C. Parentheses are needed for any other grouping.
    DependsValue expression() {
        DependsValue left = primary();
        while (at("+") || at(",")) {
            bool conjunction = tokens_[pos_] == "+";
            ++pos_;
            DependsValue right = primary();
            left = conjunction ? both(std::move(left), std::move(right))
                               : either(std::move(left), std::move(right));
        }
        return left;
    }

    DependsValue primary() {
        if (pos_ >= tokens_.size()) return {};  // a missing operand requires nothing
        if (at("(")) {
            ++pos_;
            // A deep hostile nesting ends in an error, not a stack overflow.
            if (++depth_ > 1000) throw base::Error("Dependency expression nests too deeply");
            DependsValue inner = expression();
            // Only groups still open count towards the limit, so many groups side by side do not
            // reach it.
            --depth_;
            // A closing parenthesis missing at the end of the text is tolerated.
            if (at(")")) ++pos_;
            return inner;
        }
        return leaf(tokens_[pos_++]);
    }

    DependsValue leaf(std::string_view token) {
        // Most leaves are extension names: tell them from versions without
        // the exception the checked constructor throws.
        std::optional<VK_VERSION> version = VK_VERSION::from_string(base::trim(token));
        // from_string gives none both for text that is no version and for text that says none;
        // is_none_text tells the two apart, and only the former is treated as an extension name.
        if (version->is_none() && !is_none_text(token)) version.reset();
        if (!version) return {DependsValue::Kind::List, {std::string(token)}};
        // Without a current version, every version requirement counts as met.
        if (current_.is_none() || current_ >= *version) return {DependsValue::Kind::True, {}};
        std::string msg =
            profile_ ? "Profile '" + std::string(*profile_) + "'" : std::string("Invalid Profiles File");
        msg += ", the required Vulkan version '" + current_.name() +
               "' by the profile is older than the required Vulkan version '" + version->name() + "' ";
        msg += ext_ ? "by extension '" + std::string(*ext_) + "'" : std::string("by an extension");
        // Kept rather than reported at once, because another alternative may still satisfy the
        // expression; collectExtensions passes the messages on only if the whole result is false.
        messages_.push_back(std::move(msg));
        return {DependsValue::Kind::False, {}};
    }

    // False wins, true adds nothing, and two lists are joined. Repeated names stay in the list;
    // gatherDependentExtensions filters them.
    static DependsValue both(DependsValue a, DependsValue b) {
        using K = DependsValue::Kind;
        if (a.kind == K::False || b.kind == K::False) return {K::False, {}};
        if (a.kind == K::True) return b;
        if (b.kind == K::True) return a;
        a.names.insert(a.names.end(), b.names.begin(), b.names.end());
        return a;
    }

    // True wins and false gives way to the other side; of two lists the left one is taken.
    // "VK_VERSION_1_1,A" requires nothing at 1.1 but A at 1.0.
    static DependsValue either(DependsValue a, DependsValue b) {
        using K = DependsValue::Kind;
        if (a.kind == K::True || b.kind == K::True) return {K::True, {}};
        if (a.kind == K::False) return b;
        if (b.kind == K::False) return a;
        return a;
    }

    VK_VERSION current_;
    std::optional<std::string_view> ext_;
    std::optional<std::string_view> profile_;
    std::vector<std::string_view> tokens_;
    size_t pos_ = 0;
    int depth_ = 0;
    StringList messages_;
};

}  // namespace

// An empty result can mean no expression, a condition already met, or one that cannot be met; only
// the last produces messages, sent to the caller's list if there is one and otherwise to the log.
StringList collectExtensions(VK_VERSION current_version, std::optional<std::string_view> expression,
                             std::optional<std::string_view> extension_name,
                             std::optional<std::string_view> profile_name, StringList* messages) {
    if (!expression || base::trim(*expression).empty()) return {};
    ExtensionCollector collector(*expression, current_version, extension_name, profile_name);
    DependsValue v = collector.run();
    if (v.kind == DependsValue::Kind::False)
        for (const std::string& msg : collector.messages()) {
            if (messages)
                messages->push_back(msg);
            else
                base::log_warning(msg);
        }
    if (v.kind != DependsValue::Kind::List) return {};
    return v.names;
}

// Returns 0 for an extension the model does not have.
int64_t findExtensionVersion(const VulkanObject& vk, std::string_view ext) {
    const Extension* e = vk.extensions.find(ext);
    return e ? e->specVersionValue : 0;
}

// Places each extension's dependencies before the extension itself and keeps the first occurrence
// of a name. If B depends on A, the input {B, A} gives A, B. Only the listed extensions have their
// expressions evaluated; the dependencies found are not expanded in turn.
ExtensionVersions gatherDependentExtensions(const VulkanObject& vk, VK_VERSION version,
                                            bool ignore_extension_versions,
                                            const std::vector<std::string>& extensions,
                                            std::string_view profile_name, StringList* messages) {
    ExtensionVersions out;
    NameSet present;
    auto add = [&](const std::string& name, int64_t v) {
        if (present.insert(name).second) out.emplace_back(name, v);
    };
    std::optional<std::string_view> profile;
    if (!profile_name.empty()) profile = profile_name;
    for (const std::string& name : extensions) {
        const Extension* ext = vk.extensions.find(name);
        if (!ext) {
            // The extension is dropped and the run goes on: a warning.
            std::string msg = name + " is not part of vk.xml, discarding";
            if (profile) msg = "Profile '" + std::string(*profile) + "': " + msg;
            if (messages)
                messages->push_back(std::move(msg));
            else
                base::log_warning(msg);
            continue;
        }
        std::optional<std::string_view> depends;
        if (ext->depends) depends = *ext->depends;
        for (const std::string& dep : collectExtensions(version, depends, name, profile, messages))
            add(dep, ignore_extension_versions ? 1 : findExtensionVersion(vk, dep));
        add(name, ignore_extension_versions ? 1 : ext->specVersionValue);
    }
    return out;
}

// Picks structures with at least one member that is a pointer with a length. The break lists each
// structure once, and sorting makes the result independent of model order.
StringList gatherDynamicStructs(const VulkanObject& vk) {
    StringList out;
    for (const auto& e : vk.structs)
        for (const Member& m : e.value.members)
            if (m.pointer && m.length) {
                out.push_back(e.key);
                break;
            }
    std::sort(out.begin(), out.end());
    return out;
}

ExtensionVersions gatherPromotedExtensionsForExactVersion(const VulkanObject& vk, VK_VERSION version) {
    if (version.is_none()) return {};
    // The empty slot is inserted first and then filled in place, so a version without promoted
    // extensions is also remembered.
    auto [it, added] = memo_of(vk).promotedExtensions.try_emplace(version.name());
    if (!added) return it->second;
    ExtensionVersions& out = it->second;
    // Equality is intended here, unlike in promoted_to_version_at_most: extensions promoted to
    // earlier versions are left out. A spec version of 0 is reported as 1.
    for (const auto& e : vk.extensions)
        if (e.value.promotedTo && VK_VERSION::from_string(*e.value.promotedTo) == version)
            out.emplace_back(e.key, e.value.specVersionValue == 0 ? 1 : e.value.specVersionValue);
    return out;
}

}  // namespace caplume::model
