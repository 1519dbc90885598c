/*
 * Gives the JSON objects of a profiles document one fixed key order, working in place from the
 * file down to blocks, sections, structures and members. Apart from the extensions, each object is
 * rebuilt from a sorted list of its keys, with the values moved along. Structures are compared by
 * a tuple key; extensions go through a topological sort that uses a vendor key to choose among
 * those free to go next. The registry model is only read, for definitions, core versions and
 * dependencies, and no state is kept between calls.
 */
#include "transform/canonical_sort.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/logging.h"
#include "model/registry_queries.h"
#include "model/vk_version.h"
#include "profiles/capability_rules.h"
#include "transform/document_access.h"

namespace caplume::transform {

using model::VK_VERSION;
using model::VulkanObject;

namespace {

constexpr int rank(CategoryPriority p) { return static_cast<int>(p); }
constexpr int rank(CoreStructTier t) { return static_cast<int>(t); }
// Index given to a member the definition lacks. It has to exceed every real member index, or such
// members would mix with the defined ones.
constexpr size_t kUnknownMember = static_cast<size_t>(MemberSortFallback::UNKNOWN_MEMBER_INDEX);

// Rebuilds an object with its members in the order of `keys` (a
// permutation of its keys).
Json reordered(Json& object, const std::vector<std::string>& keys) {
    // Looked up by index: structures hold up to a few hundred members.
    Json::object_t::Container& entries = object.get_ref<Json::object_t&>();
    // The views point at key strings inside entries. Only values are moved out below, so the views
    // stay valid.
    std::unordered_map<std::string_view, size_t> position;
    for (size_t i = 0; i < entries.size(); ++i) position.emplace(entries[i].first, i);
    Json::object_t out;
    out.reserve(keys.size());
    std::unordered_set<std::string_view> placed;
    for (const std::string& key : keys) {
        // emplace_back appends without looking for an equal key, so this set is what stops a
        // repeated name from producing two members.
        if (!placed.insert(key).second) continue;
        auto at = position.find(key);
        // Moving the value hollows out the source object, so callers assign the result back over
        // it. A key the object lacks gets null.
        out.Container::emplace_back(key,
                                    at == position.end() ? Json() : std::move(entries[at->second].second));
    }
    return Json(std::move(out));
}

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Sorts one level by byte order; nested objects keep their own order.
void sort_members_by_name(Json& structure) {
    if (!structure.is_object()) return;
    std::vector<std::string> keys = keys_of(structure);
    std::sort(keys.begin(), keys.end());
    structure = reordered(structure, keys);
}

// Bundle members by their place in the registry definition; members the
// definition lacks after them.
void sort_bundle_members(const VulkanObject& vk, const std::string& name, Json& structure) {
    const model::Struct* definition = model::getStructByName(vk, name);
    if (!definition || !structure.is_object()) return;
    std::unordered_map<std::string, size_t> position;
    for (size_t i = 0; i < definition->members.size(); ++i) position.emplace(definition->members[i].name, i);
    std::vector<std::string> keys = keys_of(structure);
    std::stable_sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
        // A defined member's index lies below the fallback, so it precedes undefined ones:
        // zUnknown, timelineSemaphore, aUnknown becomes timelineSemaphore, aUnknown, zUnknown.
        auto pa = position.find(a), pb = position.find(b);
        size_t ia = pa == position.end() ? kUnknownMember : pa->second;
        size_t ib = pb == position.end() ? kUnknownMember : pb->second;
        // Members the registry does not define follow, by name, so the
        // order does not depend on the input's.
        if (ia == kUnknownMember && ib == kUnknownMember) return a < b;
        return ia < ib;
    });
    structure = reordered(structure, keys);
}

// Orders the structures, then the members inside each. Bundles follow their definition only when
// registry_member_order is set; all else goes by member name.
void sort_structures(const VulkanObject& vk, Json& structures, bool registry_member_order) {
    if (!structures.is_object()) return;
    // Keys are computed once per structure so that the comparator does not repeat registry
    // lookups.
    std::vector<std::pair<StructSortKey, std::string>> keyed;
    for (auto it = structures.begin(); it != structures.end(); ++it)
        keyed.emplace_back(get_struct_sort_key(vk, it.key()), it.key());
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> keys;
    for (auto& [key, name] : keyed) keys.push_back(name);
    structures = reordered(structures, keys);
    for (auto it = structures.begin(); it != structures.end(); ++it) {
        if (registry_member_order && model::is_bundle_structure(it.key()))
            sort_bundle_members(vk, it.key(), it.value());
        else
            sort_members_by_name(it.value());
    }
}

}  // namespace

// Tuples compare from the left, so a bundle precedes every split core structure whatever their
// versions. VkPhysicalDeviceTileShadingFeaturesQCOM gets (3, 0, 0, 0, name), behind KHR at 1 and
// EXT at 2.
StructSortKey get_struct_sort_key(const VulkanObject& vk, const std::string& name) {
    if (model::is_bundle_structure(name)) {
        VK_VERSION v = model::get_bundle_structure_core_version(name);
        return {rank(CategoryPriority::CORE), rank(CoreStructTier::BUNDLE), v.major(), v.minor(), name};
    }
    if (!model::is_extension_struct_name(vk, name)) {
        VK_VERSION v = model::getStructCoreVersion(vk, name);
        // A name that is neither a bundle nor an extension structure and has no core version is
        // placed with the 1.0 split structures.
        if (v.is_none()) v = VK_VERSION::V1_0();
        return {rank(CategoryPriority::CORE), rank(CoreStructTier::SPLIT), v.major(), v.minor(), name};
    }
    auto ends_with = [&](std::string_view suffix) {
        return name.size() >= suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (ends_with("KHR")) return {rank(CategoryPriority::KHR), 0, 0, 0, name};
    if (ends_with("EXT")) return {rank(CategoryPriority::EXT), 0, 0, 0, name};
    return {rank(CategoryPriority::VENDOR), 0, 0, 0, name};
}

// rfind with position 0 is a prefix test. VK_KHR_swapchain gives (0, name) and VK_FOO_bar gives
// (2, name).
std::pair<int, std::string> get_ext_priority_key(const std::string& name) {
    if (name.rfind("VK_KHR_", 0) == 0) return {static_cast<int>(ExtensionPriority::KHR), name};
    if (name.rfind("VK_EXT_", 0) == 0) return {static_cast<int>(ExtensionPriority::EXT), name};
    return {static_cast<int>(ExtensionPriority::VENDOR), name};
}

// An extension becomes ready once the listed extensions it depends on are placed, and the ready
// one with the smallest priority key goes next. Names that wait on each other in a cycle never
// become ready and are appended at the end in key order.
Json sort_extensions(const VulkanObject& vk, const Json& extensions, std::string_view profile_name) {
    std::vector<std::string> names;
    if (extensions.is_object())
        names = keys_of(extensions);
    else if (extensions.is_array())
        for (const Json& e : extensions)
            if (e.is_string()) names.push_back(e.get<std::string>());
    if (names.size() != (extensions.is_object() || extensions.is_array() ? extensions.size() : 0))
        return extensions;  // a list holding more than names: not ours to reorder
    std::unordered_set<std::string> present(names.begin(), names.end());

    // Prerequisites: the extensions of the same list each one depends on.
    std::unordered_map<std::string, std::unordered_set<std::string>> waiting;
    std::unordered_map<std::string, std::vector<std::string>> dependents;
    std::vector<std::string> ready;
    for (const std::string& name : names) {
        std::vector<std::string> messages;
        model::ExtensionVersions deps =
            model::gatherDependentExtensions(vk, VK_VERSION::NONE(), true, {name}, profile_name, &messages);
        for (const std::string& m : messages) base::log_warning(m);
        std::vector<std::string> direct;
        for (const auto& [dep, version] : deps) direct.push_back(dep);
        // An extension its dependency expression names, also as one
        // alternative to a core version, comes first when both are listed.
        if (const model::Extension* ext = vk.extensions.find(name); ext && ext->depends) {
            const std::string& expression = *ext->depends;
            // Cuts the expression into runs of letters, digits and underscores, with operators and
            // brackets as gaps. Tokens that are not in the list, such as VK_VERSION_1_1, drop out
            // at the present check below.
            for (size_t i = 0; i < expression.size();) {
                size_t end = i;
                while (end < expression.size() &&
                       (std::isalnum(static_cast<unsigned char>(expression[end])) || expression[end] == '_'))
                    ++end;
                if (end > i) direct.push_back(expression.substr(i, end - i));
                i = end + 1;
            }
        }
        // Waiting for an unlisted extension, or for itself, would keep a name from ever becoming
        // ready. Testing the insert result registers the dependent once even when both sources
        // name the same dependency.
        for (const std::string& dep : direct)
            if (dep != name && present.count(dep) && waiting[name].insert(dep).second)
                dependents[dep].push_back(name);
        if (waiting[name].empty()) ready.push_back(name);
    }
    auto by_key = [](const std::string& a, const std::string& b) {
        return get_ext_priority_key(a) < get_ext_priority_key(b);
    };
    std::vector<std::string> order;
    std::unordered_set<std::string> placed;
    // The minimum is chosen anew each round, so a name freed by the last placement competes at
    // once: VK_KHR_ray_query, freed by VK_KHR_spirv_1_4, still goes ahead of a waiting VK_EXT_
    // name.
    while (!ready.empty()) {
        auto first = std::min_element(ready.begin(), ready.end(), by_key);
        std::string next = *first;
        ready.erase(first);
        // A name repeated in an input list can be ready twice; only the first is placed.
        if (!placed.insert(next).second) continue;
        order.push_back(next);
        for (const std::string& dependent : dependents[next]) {
            auto& w = waiting[dependent];
            if (w.erase(next) && w.empty()) ready.push_back(dependent);
        }
    }
    std::vector<std::string> rest;
    for (const std::string& name : names)
        if (!placed.count(name)) rest.push_back(name);
    std::sort(rest.begin(), rest.end(), by_key);
    for (std::string& name : rest)
        if (placed.insert(name).second) order.push_back(std::move(name));

    if (extensions.is_array()) {
        Json out = Json::array();
        for (const std::string& name : order) out.push_back(name);
        return out;
    }
    Json out = Json::object();
    for (const std::string& name : order) out[name] = extensions.at(name);
    return out;
}

void sort_capabilities_block(const VulkanObject& vk, Json& block, std::string_view profile_name) {
    if (!block.is_object()) return;
    if (Json* extensions = member(block, "extensions"))
        *extensions = sort_extensions(vk, *extensions, profile_name);
    if (Json* features = member(block, "features")) sort_structures(vk, *features, true);
    if (Json* properties = member(block, "properties")) sort_structures(vk, *properties, true);
    if (Json* formats = object_member(block, "formats")) {
        std::vector<std::string> keys = keys_of(*formats);
        std::sort(keys.begin(), keys.end());
        *formats = reordered(*formats, keys);
        for (auto it = formats->begin(); it != formats->end(); ++it) sort_structures(vk, it.value(), false);
    }
    // The leading sections are listed only when present, so none is added; the others follow in
    // their current order.
    std::vector<std::string> keys;
    for (const char* first : {"extensions", "features", "properties"})
        if (block.contains(first)) keys.push_back(first);
    for (auto it = block.begin(); it != block.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) keys.push_back(it.key());
    // Has to come last, because the rebuild replaces the storage the section pointers above refer
    // to.
    block = reordered(block, keys);
}

void sort_profiles_file(const VulkanObject& vk, Json& document) {
    Json* blocks = object_member(document, "capabilities");
    if (!blocks) return;
    // Each block once, with the name of the first profile that uses it for
    // the messages: the order does not depend on the profile.
    std::unordered_map<std::string, std::string> first_user;
    if (const Json* profiles_entry = object_member(document, "profiles"))
        for (auto it = profiles_entry->begin(); it != profiles_entry->end(); ++it)
            if (const Json* list = member(it.value(), "capabilities"))
                for (const std::string& name : profiles::collect_block_names(*list))
                    first_user.emplace(name, it.key());
    for (auto it = blocks->begin(); it != blocks->end(); ++it) {
        auto user = first_user.find(it.key());
        // The conditional yields a std::string that lives until the call returns, so the
        // string_view parameter stays valid. A block that no profile uses is sorted too, with an
        // empty name.
        sort_capabilities_block(vk, it.value(), user == first_user.end() ? "" : user->second);
    }
}

void sort_profiles_files(const VulkanObject& vk, profiles::DocumentMap& map) {
    for (auto& [path, document] : map) sort_profiles_file(vk, document);
}

}  // namespace caplume::transform
