/*
 * Works out what a profile already gets from the profiles it requires, and strips from a
 * capability set whatever that context provides. A context gathers extensions, true features and
 * merged properties from capability blocks; the filters look each member up in it, by its own name
 * and by its registry aliases, and return new maps. ParentCollections serves a pass over many
 * profiles: of_parents gathers what an entry's required profiles bring, and finish stores the
 * completed collection so that later profiles can reuse it. Entries are recognised by address
 * there, so the documents must not be moved or rebuilt while it is in use.
 */
#include "transform/context.h"

#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "model/registry_queries.h"
#include "profiles/capability_rules.h"
#include "profiles/profile_combine.h"

namespace caplume::transform {

namespace {

constexpr std::string_view kDeviceProperties = "VkPhysicalDeviceProperties";

bool is_true(const Json& v) { return v.is_boolean() && v.get<bool>(); }

// Null stands for both a missing member and a parent that is not an object, so lookups can be
// chained without type checks.
const Json* member_of(const Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// The property inside one structure entry of a properties map.
const Json* property_in_entry(const Json& entry, std::string_view structure, std::string_view property) {
    // VkPhysicalDeviceProperties nests its values one level deeper, so a request for
    // maxImageDimension2D is answered from limits. Other structures hold their members directly.
    if (structure != kDeviceProperties) return member_of(entry, property);
    for (const char* sub : {"limits", "sparseProperties"})
        if (const Json* nested = member_of(entry, sub))
            if (const Json* v = member_of(*nested, property)) return v;
    return nullptr;
}

bool context_has_feature(const model::VulkanObject& vk, const ContextFeatures& context,
                         const std::string& structure, const std::string& member) {
    if (context.contains(structure, member)) return true;
    // The same feature may be stated under another structure, such as the bundle that covers a
    // split one. Aliases that are not structure members cannot be in the context and are skipped.
    for (const model::CapabilityAlias& alias : model::gatherStructCapabilityAliases(vk, structure, member))
        if (alias.is_struct() && context.contains(alias.struct_, alias.member)) return true;
    return false;
}

}  // namespace

// Tries the exact name first, then each structure alias in the registry's order, and returns the
// first hit or null. The pointer refers into properties and is valid only as long as that object
// is unchanged.
const Json* get_parent_property_value(const Json& properties, std::string_view structure,
                                      std::string_view property, const model::VulkanObject& vk) {
    if (const Json* entry = member_of(properties, structure))
        if (const Json* v = property_in_entry(*entry, structure, property)) return v;
    for (const model::CapabilityAlias& alias :
         model::gatherStructCapabilityAliases(vk, structure, property)) {
        if (!alias.is_struct()) continue;
        if (const Json* entry = member_of(properties, alias.struct_))
            if (const Json* v = property_in_entry(*entry, alias.struct_, alias.member)) return v;
    }
    return nullptr;
}

// An extension structure needs one of its requirements enabled, while a core structure can also
// qualify through the version or through promotion. The order of the tests matters: the extension
// case returns before the rule that accepts a structure without requirements.
bool isStructExtensionEnabled(const model::VulkanObject& vk, std::string_view structure,
                              model::VK_VERSION version, const ExtensionSet& enabled) {
    std::vector<std::string> keys;
    if (const auto* requirements = vk.aliasTypeRequirements.find(structure))
        for (const auto& e : *requirements) keys.push_back(e.key);
    if (const model::Struct* s = vk.structs.find(structure)) {
        // The extension list is used only when the structure has no defining requirements;
        // requirements recorded for an alias name have been added already in either case.
        if (!s->definingRequirements.empty()) {
            for (const auto& e : s->definingRequirements) keys.push_back(e.key);
        } else {
            keys.insert(keys.end(), s->extensions.begin(), s->extensions.end());
        }
    }
    auto any_enabled = [&] {
        for (const std::string& k : keys)
            if (enabled.count(k)) return true;
        return false;
    };

    // With no requirement keys this is false, so the core version cannot enable an extension
    // structure here.
    if (model::is_extension_struct_name(vk, structure)) return any_enabled();

    model::VK_VERSION core = model::getStructCoreVersion(vk, structure);
    if (!core.is_none() && !version.is_none() && version >= core) return true;
    // A core structure that nothing is recorded as requiring counts as enabled.
    if (keys.empty()) return true;
    if (any_enabled()) return true;
    // The remaining tests compare against a version and cannot succeed without one.
    if (version.is_none()) return false;
    // A version key counts when it is not above the requested version: VK_VERSION_1_2 passes for
    // 1.3 but not for 1.1. An extension key counts once that version has absorbed the extension.
    for (const std::string& k : keys) {
        if (base::starts_with(k, "VK_VERSION_") || base::starts_with(k, "VK_API_VERSION_")) {
            model::VK_VERSION v = model::VK_VERSION::from_string(k);
            if (!v.is_none() && v <= version) return true;
        } else if (vk.extensions.contains(k) && model::is_extension_promoted_to_version(vk, k, version)) {
            return true;
        }
    }
    return false;
}

// Keeps true features only. If the context has x of a structure, then x true, y true, z false
// leaves just y; with override_core both x and y stay. Structures left without members are
// omitted.
Json filter_features_against_context(const model::VulkanObject& vk, const Json& features,
                                     const ContextFeatures& context, bool override_core) {
    Json out = Json::object();
    if (!features.is_object()) return out;
    for (const auto& [structure, members] : features.items()) {
        if (!members.is_object()) continue;
        Json kept = Json::object();
        for (const auto& [member, value] : members.items()) {
            if (!is_true(value)) continue;
            if (override_core || !context_has_feature(vk, context, structure, member)) kept[member] = value;
        }
        if (!kept.empty()) out[structure] = std::move(kept);
    }
    return out;
}

Json drop_stated_properties(const model::VulkanObject& vk, const Json& properties, const Json& stated) {
    // With nothing stated there is nothing to drop, and the input is returned as it is.
    if (!stated.is_object() || stated.empty() || !properties.is_object()) return properties;
    // Met by the registry's limit type of the member: the stated value is
    // the one that meets both.
    auto met = [&](const std::string& structure, const std::string& property, const Json& value,
                   std::string_view definition) {
        const Json* have = get_parent_property_value(stated, structure, property, vk);
        // A property is dropped when the stated value already is the stronger of the two, which
        // includes equal values. If the stronger one is the value at hand, or nothing is stated,
        // the property stays.
        return have && profiles::stronger_requirement(vk, definition, property, *have, value) == *have;
    };
    Json out = Json::object();
    for (const auto& [structure, members] : properties.items()) {
        if (!members.is_object()) continue;
        Json kept = Json::object();
        for (const auto& [key, value] : members.items()) {
            // Nested limits are looked up under VkPhysicalDeviceProperties, but their limit type
            // is defined in the nested structure, hence the separate definition name.
            if (structure == kDeviceProperties && value.is_object()) {
                Json sub = Json::object();
                for (const auto& [property, v] : value.items())
                    if (!met(structure, property, v,
                             key == "sparseProperties" ? "VkPhysicalDeviceSparseProperties"
                                                       : "VkPhysicalDeviceLimits"))
                        sub[property] = v;
                if (!sub.empty()) kept[key] = std::move(sub);
            } else if (!met(structure, key, value, structure)) {
                kept[key] = value;
            }
        }
        if (!kept.empty()) out[structure] = std::move(kept);
    }
    return out;
}

Json filter_properties_against_context(const model::VulkanObject& vk, const Json& properties,
                                       const Json& context_properties, bool override_core) {
    Json out = Json::object();
    if (!properties.is_object()) return out;
    auto survives = [&](const std::string& structure, const std::string& property, const Json& value) {
        const Json* have = get_parent_property_value(context_properties, structure, property, vk);
        if (!have) return true;
        // Without override_core a property the context states is dropped whatever its value. With
        // it, the property survives when the satisfaction check on the two values fails.
        return override_core && !profiles::is_property_satisfied(have, &value, property);
    };
    auto filter_members = [&](const std::string& structure, const Json& members) {
        Json kept = Json::object();
        for (const auto& [property, value] : members.items())
            if (survives(structure, property, value)) kept[property] = value;
        return kept;
    };
    for (const auto& [structure, members] : properties.items()) {
        if (!members.is_object()) continue;
        Json kept = Json::object();
        // The nested objects are filtered one by one under the outer structure's name, because the
        // context lookup searches limits and sparseProperties itself. Other values at this level
        // are left out.
        if (structure == kDeviceProperties) {
            for (const auto& [sub, nested] : members.items()) {
                if (!nested.is_object()) continue;
                Json kept_sub = filter_members(structure, nested);
                if (!kept_sub.empty()) kept[sub] = std::move(kept_sub);
            }
        } else {
            kept = filter_members(structure, members);
        }
        if (!kept.empty()) out[structure] = std::move(kept);
    }
    return out;
}

// Adds to the context and removes nothing, so it can be called for several capability sets in
// turn. Extension versions are not kept, and false features are ignored, so they never cancel a
// true one.
void update_context_from_capabilities(const Json& capabilities, CapabilityContext& context) {
    if (!capabilities.is_object()) return;
    if (const Json* extensions = member_of(capabilities, "extensions"); extensions && extensions->is_object())
        for (const auto& [name, version] : extensions->items()) context.extensions.insert(name);
    if (const Json* features = member_of(capabilities, "features"); features && features->is_object())
        for (const auto& [structure, members] : features->items()) {
            if (!members.is_object()) continue;
            for (const auto& [member, value] : members.items())
                if (is_true(value)) context.features.insert(structure, member);
        }
    if (const Json* properties = member_of(capabilities, "properties"); properties && properties->is_object())
        profiles::deep_merge_dict(context.properties, *properties);
}

// An entry that is not an object or requires no profiles gives an empty context, against which the
// filters treat no capability as provided.
CapabilityContext build_required_profiles_context(const profiles::DocumentMap& map, const Json& entry) {
    CapabilityContext context;
    if (!entry.is_object()) return context;
    std::vector<std::string> required = profiles::string_items(member_of(entry, "profiles"));
    if (required.empty()) return context;
    update_context_from_capabilities(profiles::collect_required_profiles_capabilities(map, required),
                                     context);
    return context;
}

void merge_own_blocks(const Json& document, const Json& entry, Json& into) {
    const Json* blocks = member_of(document, "capabilities");
    const Json* list = member_of(entry, "capabilities");
    if (!blocks || !blocks->is_object() || !list) return;
    // Blocks are merged in the order the entry lists them; names without an object block in this
    // document are skipped.
    for (const std::string& name : profiles::collect_block_names(*list)) {
        const Json* block = member_of(*blocks, name);
        if (block && block->is_object()) profiles::deep_merge_dict(into, *block);
    }
}

// Finds the entries that some profile requires. Only their collections can be asked for again, so
// finish stores these and ignores the rest.
ParentCollections::ParentCollections(const profiles::DocumentMap& map) : map_(map) {
    std::unordered_set<std::string> names;
    for (const auto& [path, document] : map) {
        const Json* profiles_entry = member_of(document, "profiles");
        if (!profiles_entry || !profiles_entry->is_object()) continue;
        for (const auto& entry : *profiles_entry)
            if (entry.is_object())
                for (std::string& name : profiles::string_items(member_of(entry, "profiles")))
                    names.insert(std::move(name));
    }
    for (const std::string& name : names)
        if (std::optional<profiles::ProfileAndFile> found = profiles::get_profile_and_file_data(map, name))
            required_.insert(found->entry);
}

void ParentCollections::merge_collection_of(const std::string& name, Json& into) {
    // The blocks of the profile and of every profile it reaches, required
    // profiles before the profiles requiring them, each once (a cycle is
    // cut); a profile this pass has finished brings its whole collection.
    // Depth first with an explicit stack: chains and rings of profiles may
    // be as long as the files are large.
    struct Frame {
        // Both pointers refer into the document map and are not owned; next is the index of the
        // first parent not yet visited.
        const Json* entry;
        const Json* document;
        std::vector<std::string> parents;
        size_t next = 0;
    };
    // Starting with the name itself keeps a ring from opening it again. If P requires A and B, and
    // both require C, with none finished, the merge order is C, A, B, P.
    std::unordered_set<std::string> seen{name};
    std::vector<Frame> stack;
    auto open = [&](const std::string& n) {
        std::optional<profiles::ProfileAndFile> found = profiles::get_profile_and_file_data(map_, n);
        if (!found || !found->entry->is_object()) return;
        // A finished collection already contains its parents, so the frame gets an empty list and
        // is merged at once.
        bool done = finished_.count(found->entry) != 0;
        stack.push_back({found->entry, found->document,
                         done ? std::vector<std::string>{}
                              : profiles::string_items(member_of(*found->entry, "profiles"))});
    };
    open(name);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.parents.size()) {
            // open may reallocate the stack and leave top dangling, so the name is copied out
            // first and the loop starts over right after the call.
            std::string parent = top.parents[top.next++];
            if (seen.insert(parent).second) open(parent);
            continue;
        }
        // Reached only when the parents are done, which puts required profiles before the one
        // requiring them.
        auto finished = finished_.find(top.entry);
        if (finished != finished_.end())
            profiles::deep_merge_dict(into, finished->second);
        else
            merge_own_blocks(*top.document, *top.entry, into);
        stack.pop_back();
    }
}

Json ParentCollections::of_parents(const Json& entry) {
    Json out = Json::object();
    // Drops only a parent listed twice. Each merge below tracks its visits separately, so a
    // profile shared by two parents is merged for both.
    std::unordered_set<std::string> seen;
    for (const std::string& parent : profiles::string_items(member_of(entry, "profiles")))
        if (seen.insert(parent).second) merge_collection_of(parent, out);
    return out;
}

// Call this once the entry's content is final, with parents as of_parents returned it. The stored
// result is a snapshot, and later changes to the entry do not reach it.
void ParentCollections::finish(const Json& document, const Json& entry, Json parents) {
    if (!required_.count(&entry)) return;
    // Own blocks go on top of the parents' collection, the same order merge_collection_of uses for
    // unfinished profiles, so a stored collection can replace the walk.
    merge_own_blocks(document, entry, parents);
    finished_[&entry] = std::move(parents);
}

}  // namespace caplume::transform
