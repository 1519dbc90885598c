#include "transform/alias_promotion.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "model/registry_queries.h"
#include "profiles/capability_rules.h"
#include "profiles/format_flags.h"
#include "transform/canonical.h"
#include "transform/context.h"
#include "transform/document_access.h"
#include "transform/profile_checks.h"
#include "transform/required_pull.h"

namespace caplume::transform {

using model::VK_VERSION;
using model::VulkanObject;
using profiles::DocumentMap;
using profiles::ExtensionSet;

namespace {

// The extension names of an `extensions` map or list.
void add_extension_keys(const Json* extensions, ExtensionSet& into) {
    if (!extensions) return;
    if (extensions->is_object())
        for (auto it = extensions->begin(); it != extensions->end(); ++it) into.insert(it.key());
    else if (extensions->is_array())
        for (const std::string& name : profiles::string_items(extensions)) into.insert(name);
}

// Writes one member (a value, or a name for the list form) into the new
// category map under `structure`; a structure already there in the other
// form is left alone.
void write_member(Json& out, const std::string& structure, const std::string& name, const Json* value) {
    auto it = out.find(structure);
    if (it == out.end()) it = out.emplace(structure, value ? Json::object() : Json::array()).first;
    Json& target = *it;
    if (value) {
        if (!target.is_object()) return;
        auto existing = target.find(name);
        if (existing == target.end())
            target[name] = *value;
        else
            *existing = profiles::merge_capability_value(name, &*existing, value);
    } else if (target.is_array()) {
        if (std::find(target.begin(), target.end(), Json(name)) == target.end()) target.push_back(name);
    }
}

// An extension alias that a profile enables: named in the block too. A
// version the block already gives is kept (it may be higher than 1).
void write_extension(Json& block, const std::string& extension) {
    Json* extensions = member(block, "extensions");
    if (!extensions) return;
    if (extensions->is_object()) {
        if (!extensions->contains(extension)) (*extensions)[extension] = 1;
    } else if (extensions->is_array()) {
        if (std::find(extensions->begin(), extensions->end(), Json(extension)) == extensions->end())
            extensions->push_back(extension);
    }
}

void pull_aliases_category(const VulkanObject& vk, const std::vector<BlockReach>& reaches, Json& block,
                           const char* key) {
    Json* category = object_member(block, key);
    if (!category || category->empty()) return;
    const MemberOrders orders = record_member_orders(*category);
    Json out = Json::object();
    std::vector<std::pair<std::string, Json>> kept_as_is;
    // Where each structure of the result goes: a structure of the input at
    // its own place, a new one after the input structure whose member first
    // reached it. A second pull then finds every structure where the first
    // left it, even when a later structure gave an earlier one new members.
    std::unordered_map<std::string, size_t> input_place;
    size_t place = 0;
    for (auto it = category->begin(); it != category->end(); ++it) input_place.emplace(it.key(), place++);
    std::unordered_map<std::string, std::pair<size_t, size_t>> out_place;  // (anchor, arrival)
    size_t current = 0;
    auto arrived = [&](const std::string& structure) {
        if (out_place.count(structure)) return;
        auto own = input_place.find(structure);
        out_place.emplace(structure, own != input_place.end()
                                         ? std::make_pair(own->second, size_t{0})
                                         : std::make_pair(current, out_place.size() + 1));
    };
    auto pull_member = [&](const std::string& structure, const std::string& name, const Json* value) {
        for (const BlockReach& reach : reaches) {
            auto write = [&](const model::CapabilityAlias& candidate) {
                if (candidate.is_struct()) {
                    if (isStructExtensionEnabled(vk, candidate.struct_, reach.version, reach.enabled)) {
                        write_member(out, candidate.struct_, candidate.member, value);
                        arrived(candidate.struct_);
                    }
                } else if (reach.enabled.count(candidate.name)) {
                    write_extension(block, candidate.name);
                }
            };
            const model::CapabilityAlias self = model::StructCapabilityAlias(structure, name);
            write(self);
            for (const model::CapabilityAlias& alias :
                 model::gatherDependentCapabilityAliases(vk, reach.version, self))
                write(alias);
        }
    };
    for (auto it = category->begin(); it != category->end(); ++it) {
        current = input_place[it.key()];
        const Json& members = it.value();
        if (members.is_object()) {
            for (auto m = members.begin(); m != members.end(); ++m)
                pull_member(it.key(), m.key(), &m.value());
        } else if (members.is_array()) {
            for (const std::string& name : profiles::string_items(&members))
                pull_member(it.key(), name, nullptr);
        } else {
            // Not a structure of members: nothing to pull, but not ours to drop.
            kept_as_is.emplace_back(it.key(), members);
        }
    }
    if (out.empty()) return;
    for (auto& [name, value] : kept_as_is)
        if (!out.contains(name)) {
            out[name] = std::move(value);
            arrived(name);
        }
    std::vector<std::pair<std::pair<size_t, size_t>, std::string>> order;
    for (auto it = out.begin(); it != out.end(); ++it) order.push_back({out_place.at(it.key()), it.key()});
    std::sort(order.begin(), order.end());
    Json placed = Json::object();
    for (const auto& [key, name] : order) placed[name] = std::move(out[name]);
    _restore_member_orders(placed, orders);
    *category = std::move(placed);
}

// Deep merge in which a flag list keeps its order and gains the flags it
// lacks at its end: merging the expansions of a format's structures must
// not reorder what a first pull wrote, or a second pull would change it.
void merge_keeping_order(Json& target, const Json& source) {
    for (auto it = source.begin(); it != source.end(); ++it) {
        auto existing = target.find(it.key());
        if (existing == target.end()) {
            target[it.key()] = it.value();
        } else if (existing->is_object() && it.value().is_object()) {
            merge_keeping_order(*existing, it.value());
        } else if (existing->is_array() && it.value().is_array()) {
            for (const Json& element : it.value())
                if (std::find(existing->begin(), existing->end(), element) == existing->end())
                    existing->push_back(element);
        } else {
            *existing = profiles::merge_capability_value(it.key(), &*existing, &it.value());
        }
    }
}

void pull_aliases_formats(const VulkanObject& vk, const std::vector<BlockReach>& reaches, Json& block) {
    Json* formats = object_member(block, "formats");
    if (!formats || formats->empty()) return;
    const profiles::FormatFeatureFlagConverter converter(vk);
    Json out = Json::object();
    for (auto format = formats->begin(); format != formats->end(); ++format) {
        if (!format.value().is_object()) {
            out[format.key()] = format.value();  // malformed: kept as written
            continue;
        }
        Json expanded = Json::object();
        for (auto entry = format.value().begin(); entry != format.value().end(); ++entry) {
            if (!entry.value().is_object()) {
                if (!expanded.contains(entry.key())) expanded[entry.key()] = entry.value();
                continue;
            }
            for (const BlockReach& reach : reaches) {
                std::vector<std::string> enabled(reach.enabled.begin(), reach.enabled.end());
                std::sort(enabled.begin(), enabled.end());
                merge_keeping_order(expanded, converter.expand_format_struct(entry.key(), entry.value(),
                                                                             reach.version, enabled));
            }
        }
        if (!expanded.empty()) out[format.key()] = std::move(expanded);
    }
    if (!out.empty()) *formats = std::move(out);
}

// The blocks of a document (in the order profiles first name them), each
// with the profiles of the document that use it.
std::vector<std::pair<std::string, std::vector<BlockReach>>> block_reaches(
    profiles::ProfileCollector& collector, const Json& document) {
    std::vector<std::pair<std::string, std::vector<BlockReach>>> out;
    std::unordered_map<std::string, size_t> index;
    const Json* profiles_entry = object_member(document, "profiles");
    if (!profiles_entry || !object_member(document, "capabilities")) return out;
    for (auto it = profiles_entry->begin(); it != profiles_entry->end(); ++it) {
        const Json* list = member(it.value(), "capabilities");
        if (!it.value().is_object() || !list) continue;
        BlockReach reach{profile_api_version(it.value(), it.key()), {}};
        Json all = collector.collect(document, it.value());
        add_extension_keys(member(all, "extensions"), reach.enabled);
        for (const std::string& name : profiles::collect_block_names(*list)) {
            auto [slot, added] = index.emplace(name, out.size());
            if (added) out.push_back({name, {}});
            std::vector<BlockReach>& reaches = out[slot->second].second;
            bool known = std::any_of(reaches.begin(), reaches.end(), [&](const BlockReach& r) {
                return r.version == reach.version && r.enabled == reach.enabled;
            });
            if (!known) reaches.push_back(reach);
        }
    }
    return out;
}

void pull_aliases_with(const VulkanObject& vk, Json& document,
                       const std::vector<std::pair<std::string, std::vector<BlockReach>>>& reaches) {
    for (const auto& [name, reach] : reaches)
        if (Json* block = block_of(document, name)) pull_aliases_capabilities_block(vk, reach, *block);
}

// The name of the profile's primary block: the first item of its list
// (the first name of a list of alternatives) that names a block.
std::optional<std::string> primary_block_name(Json& document, const Json& entry) {
    const Json* list = member(entry, "capabilities");
    if (!list || !list->is_array()) return std::nullopt;
    for (const Json& item : *list) {
        const Json* name = item.is_array() && !item.empty() ? &item[0] : &item;
        if (name->is_string() && block_of(document, name->get<std::string>()))
            return name->get<std::string>();
    }
    return std::nullopt;
}

// The profiles of a document that use each block, by block name, with
// their versions.
std::unordered_map<std::string, std::vector<VK_VERSION>> block_versions(const Json& document) {
    std::unordered_map<std::string, std::vector<VK_VERSION>> out;
    const Json* profiles_entry = object_member(document, "profiles");
    if (!profiles_entry) return out;
    for (auto it = profiles_entry->begin(); it != profiles_entry->end(); ++it) {
        const Json* list = member(it.value(), "capabilities");
        if (!it.value().is_object() || !list) continue;
        VK_VERSION version = profile_api_version(it.value(), it.key());
        for (const std::string& name : profiles::collect_block_names(*list)) out[name].push_back(version);
    }
    return out;
}

}  // namespace

Json& pull_aliases_capabilities_block(const VulkanObject& vk, const std::vector<BlockReach>& reaches,
                                      Json& block) {
    if (!block.is_object() || reaches.empty()) return block;
    pull_aliases_category(vk, reaches, block, "features");
    pull_aliases_category(vk, reaches, block, "properties");
    pull_aliases_formats(vk, reaches, block);
    return block;
}

Json& pull_aliases_capabilities_block(const VulkanObject& vk, VK_VERSION version, Json& block,
                                      const ExtensionSet& enabled) {
    return pull_aliases_capabilities_block(vk, std::vector<BlockReach>{{version, enabled}}, block);
}

void pull_aliases_profiles_file(const VulkanObject& vk, const DocumentMap& map, Json& document) {
    profiles::ProfileCollector collector(map);
    pull_aliases_with(vk, document, block_reaches(collector, document));
}

void pull_aliases_profiles_files(const VulkanObject& vk, DocumentMap& map) {
    // The extensions a profile enables do not change in this pull (it only
    // names extensions the profile already enables), so every reach is
    // gathered first, from the unchanged map.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<BlockReach>>>>> plan;
    {
        profiles::ProfileCollector collector(map);
        for (const std::string& path : profiles::get_topologically_sorted_file_keys(map))
            if (const Json* document = map.find(path))
                plan.emplace_back(path, block_reaches(collector, *document));
    }
    for (const auto& [path, reaches] : plan)
        if (Json* document = map.find(path)) pull_aliases_with(vk, *document, reaches);
}

namespace {

void pull_promoted_extensions_with(const VulkanObject& vk, bool ignore_extension_versions, Json& document,
                                   ParentCollections* collections) {
    Json* profiles_entry = object_member(document, "profiles");
    if (!profiles_entry) return;
    const std::vector<PullBits> pull = ignore_extension_versions
                                           ? std::vector<PullBits>{PullBits::IGNORE_EXTENSION_VERSIONS}
                                           : std::vector<PullBits>{};
    const std::vector<VK_VERSION> versions = model_core_versions(vk);
    for (const std::string& name : parents_first_order(*profiles_entry)) {
        const Json& entry = (*profiles_entry)[name];
        if (!entry.is_object()) continue;
        VK_VERSION version = profile_api_version(entry, name);
        CapabilityContext context;
        Json parents = Json::object();
        if (collections && member(entry, "profiles")) {
            parents = collections->of_parents(entry);
            add_extension_keys(member(parents, "extensions"), context.extensions);
            if (const Json* features = object_member(parents, "features"))
                profiles::add_true_features(*features, context.features);
        }
        std::optional<std::string> primary = primary_block_name(document, entry);
        if (!primary) {
            if (collections) collections->finish(document, entry, std::move(parents));
            continue;
        }
        if (Json* extensions = ensure_object(*block_of(document, *primary), "extensions")) {
            for (VK_VERSION v : versions) {
                if (v > version) break;
                for (const auto& [extension, spec_version] :
                     model::gatherPromotedExtensionsForExactVersion(vk, v))
                    if (!extensions->contains(extension) && !context.extensions.count(extension))
                        (*extensions)[extension] = ignore_extension_versions ? 1 : spec_version;
            }
        }
        for (const std::string& block_name : profiles::collect_block_names(*member(entry, "capabilities"))) {
            Json* block = block_of(document, block_name);
            if (!block) continue;
            pull_extension_dependencies_capabilities_block(vk, version, pull, *block, &context, name);
            if (const Json* extensions = object_member(*block, "extensions"))
                add_extension_keys(extensions, context.extensions);
            if (const Json* features = object_member(*block, "features"))
                profiles::add_true_features(*features, context.features);
        }
        // What children of this profile collect from it.
        if (collections) collections->finish(document, entry, std::move(parents));
    }
}

// Whether a document names one block from the lists of two profiles, or
// twice from one.
bool any_block_shared(const DocumentMap& map) {
    for (const auto& [path, document] : map) {
        const Json* profiles_entry = object_member(document, "profiles");
        if (!profiles_entry) continue;
        std::unordered_set<std::string> used;
        for (auto it = profiles_entry->begin(); it != profiles_entry->end(); ++it)
            if (const Json* list = member(it.value(), "capabilities"))
                for (const std::string& name : profiles::collect_block_names(*list))
                    if (!used.insert(name).second) return true;
    }
    return false;
}

}  // namespace

void pull_promoted_extensions_profiles_file(const VulkanObject& vk, bool ignore_extension_versions,
                                            Json& document, const DocumentMap* map) {
    std::optional<ParentCollections> collections;
    if (map) collections.emplace(*map);
    pull_promoted_extensions_with(vk, ignore_extension_versions, document, map ? &*collections : nullptr);
}

void pull_promoted_extensions_profiles_files(const VulkanObject& vk, bool ignore_extension_versions,
                                             DocumentMap& map) {
    // Passes over the files, parents first, each sharing the collections of
    // the profiles it has done. A block that profiles of several versions
    // share is pulled for each of them: what the newer profile added there
    // can need dependencies at the older one's version, which only the next
    // pass adds. Passes run until one changes nothing (bounded), so a
    // second run of the pull finds nothing to add.
    const std::vector<std::string> order = profiles::get_topologically_sorted_file_keys(map);
    // Without a block that several profiles use, one pass settles.
    const int passes = any_block_shared(map) ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const DocumentMap before = passes > 1 ? map : DocumentMap();
        ParentCollections collections(map);
        for (const std::string& path : order)
            if (Json* document = map.find(path))
                pull_promoted_extensions_with(vk, ignore_extension_versions, *document, &collections);
        bool changed = false;
        for (const auto& [path, document] : map)
            changed = changed || !before.find(path) || *before.find(path) != document;
        if (!changed) break;
    }
}

void strip_promoted_extensions_capabilities_block(const VulkanObject& vk, VK_VERSION version, Json& block) {
    Json* extensions = object_member(block, "extensions");
    if (!extensions) return;
    std::vector<std::string> promoted;
    for (auto it = extensions->begin(); it != extensions->end(); ++it)
        if (model::is_extension_promoted_to_version(vk, it.key(), version)) promoted.push_back(it.key());
    for (const std::string& name : promoted) extensions->erase(name);
    if (extensions->empty()) block.erase("extensions");
}

void strip_promoted_extensions_profiles_file(const VulkanObject& vk, Json& document) {
    for (const auto& [name, versions] : block_versions(document))
        if (Json* block = block_of(document, name))
            strip_promoted_extensions_capabilities_block(
                vk, *std::min_element(versions.begin(), versions.end()), *block);
}

void strip_promoted_extensions_profiles_files(const VulkanObject& vk, DocumentMap& map) {
    for (const std::string& path : profiles::get_topologically_sorted_file_keys(map))
        if (Json* document = map.find(path)) strip_promoted_extensions_profiles_file(vk, *document);
}

}  // namespace caplume::transform
