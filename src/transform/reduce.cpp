/*
 * Shrinks profile documents in place, in three separate ways. Consolidation folds a profile's
 * required profiles and mandatory blocks into one block, helper stripping rewrites combined flag
 * names as single-bit flags, and duplication stripping drops what a block repeats from itself or
 * from what its profile has already collected. Consolidation and duplication stripping each run
 * with one ProfileCollector over the map and report every entry whose contents they altered
 * through changed(), so that later collections see the edits. Adding or erasing a JSON member
 * moves its neighbours, which is why names to erase are gathered first and erased after the loop.
 */
#include "transform/reduce.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/error.h"
#include "base/logging.h"
#include "base/text.h"
#include "model/registry_queries.h"
#include "profiles/capability_rules.h"
#include "transform/document_access.h"
#include "transform/profile_checks.h"

namespace caplume::transform {

using model::VK_VERSION;
using model::VulkanObject;
using profiles::DocumentMap;

namespace {

// Every block name a profile names: in `capabilities` and in `optionals`.
std::vector<std::string> named_blocks(const Json& entry) {
    // A name may appear more than once; the callers only test whether a name is present.
    std::vector<std::string> names;
    for (const char* key : {"capabilities", "optionals"})
        if (const Json* list = member(entry, key)) {
            std::vector<std::string> more = profiles::collect_block_names(*list);
            names.insert(names.end(), more.begin(), more.end());
        }
    return names;
}

// The blocks that the alternatives of the profile's required profiles
// (recursively) name, each once, in the order first met.
std::vector<std::string> required_alternatives(const DocumentMap& map, const Json& entry) {
    std::vector<std::string> out;
    std::set<std::string> seen_profiles, seen_blocks;
    std::vector<std::string> pending = profiles::string_items(member(entry, "profiles"));
    // The last element is popped first, so the list is reversed to visit profiles in the order
    // written: ["A", "B"] is stored as B, A, and A with all it requires is handled before B.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        // Skips a profile reached a second time, which ends cycles and keeps a profile required
        // along two paths from being walked twice.
        if (!seen_profiles.insert(name).second) continue;
        std::optional<profiles::ProfileAndFile> found = profiles::get_profile_and_file_data(map, name);
        if (!found || !found->entry->is_object()) continue;
        // Block names are resolved in the document that defines the required profile, not in the
        // one being consolidated; a name without a block there is left out.
        const Json* blocks = object_member(*found->document, "capabilities");
        if (const Json* list = member(*found->entry, "capabilities"); list && list->is_array() && blocks)
            for (const Json& item : *list)
                if (item.is_array())
                    for (const std::string& block : profiles::string_items(&item))
                        if (blocks->contains(block) && seen_blocks.insert(block).second) out.push_back(block);
        std::vector<std::string> parents = profiles::string_items(member(*found->entry, "profiles"));
        pending.insert(pending.end(), parents.rbegin(), parents.rend());
    }
    return out;
}

// True when some profile of the map lists alternatives. Consolidation keeps
// alternatives as they are, so the answer holds for the whole pass.
bool has_alternatives(const DocumentMap& map) {
    // A nested array inside a profile's capabilities list is a set of alternatives; a plain string
    // is a mandatory block.
    for (const auto& [path, document] : map) {
        const Json* entries = object_member(document, "profiles");
        if (!entries) continue;
        for (const Json& entry : *entries)
            if (const Json* list = member(entry, "capabilities"); list && list->is_array())
                for (const Json& item : *list)
                    if (item.is_array()) return true;
    }
    return false;
}

// What one consolidation pass shares across its profiles.
struct Consolidation {
    // Held by reference, so the map must outlive the pass. In consolidate_profiles_files its
    // documents change while the pass runs.
    const DocumentMap& map;
    profiles::ProfileCollector collector;
    bool alternatives;
    explicit Consolidation(const DocumentMap& m) : map(m), collector(m), alternatives(has_alternatives(m)) {}
};

// Rewrites one entry. Profile A with capabilities ["x", ["y", "z"]] and profiles ["B"] ends with
// capabilities ["A_requirements", ["y", "z"]] and an empty profiles list, where A_requirements
// holds what B collects merged with block x. The conflict check comes before the first change to
// existing data, so a profile that throws is left as it was.
void consolidate_profile(Consolidation& pass, Json& document, const std::string& name, Json* entry) {
    if (!entry || !entry->is_object()) return;
    // Starts from what the required profiles provide; the profile's own blocks are merged on top
    // below, in list order.
    Json consolidated = pass.collector.collect_required(profiles::string_items(member(*entry, "profiles")));
    Json* blocks = object_member(document, "capabilities");
    Json alternatives = Json::array();
    if (const Json* list = member(*entry, "capabilities"); list && list->is_array())
        for (const Json& item : *list) {
            if (item.is_string()) {
                // A name without a block contributes nothing and also drops out of the rewritten
                // list.
                const Json* block = blocks ? object_member(*blocks, item.get<std::string>()) : nullptr;
                if (block) profiles::deep_merge_dict(consolidated, *block);
            } else if (item.is_array()) {
                Json alternative = Json::array();
                for (const std::string& block : profiles::string_items(&item)) alternative.push_back(block);
                alternatives.push_back(std::move(alternative));
            }
        }
    // With nothing mandatory collected the entry stays untouched, its required profiles and
    // alternatives included.
    if (consolidated.empty()) return;

    const std::string block_name = name + "_requirements";
    if (!blocks) blocks = &(document["capabilities"] = Json::object());
    // An existing block with equal contents is no conflict, since writing it again changes nothing
    // for its other users.
    if (const Json* existing = member(*blocks, block_name); existing && *existing != consolidated) {
        // Replacing a block that other profiles use would change them too.
        const Json* profiles_entry = object_member(document, "profiles");
        // Not null here: consolidate_document took the entry from this very object. Names under
        // optionals count as uses too.
        for (auto it = profiles_entry->begin(); it != profiles_entry->end(); ++it) {
            if (it.key() == name) continue;
            std::vector<std::string> used = named_blocks(it.value());
            if (std::find(used.begin(), used.end(), block_name) != used.end())
                throw base::Error("Profile '" + name + "': consolidation would replace block '" + block_name +
                                  "', which profile '" + it.key() + "' also uses (nothing was written)");
        }
    }
    // Has to run before the entry's profiles list is emptied below, because the walk starts from
    // that list. The flag spares the walk for every profile when the map has no alternatives at
    // all.
    std::vector<std::string> merged;
    if (pass.alternatives) merged = required_alternatives(pass.map, *entry);
    if (!merged.empty())
        base::log_warning("Profile '" + name + "': consolidation made the alternatives " +
                          base::join(merged, ", ") + " of its required profiles mandatory");
    (*blocks)[block_name] = std::move(consolidated);
    Json list = Json::array({block_name});
    for (Json& alternative : alternatives) list.push_back(std::move(alternative));
    (*entry)["capabilities"] = std::move(list);
    (*entry)["profiles"] = Json::array();
    // The entry's capabilities and profiles were both replaced, so a later profile that requires
    // this one must not be served an outdated collection.
    pass.collector.changed(*entry);
}

// Bits of one flag value, lowest first, as the names of the bitmask's
// single-bit flags.
std::vector<std::string> single_bits(const model::Bitmask& bitmask, model::EnumInt value) {
    // Keyed by bit position, which gives the lowest-first order and keeps the first name when two
    // flags share a position. A value of 6 yields the flags at positions 1 and 2. The range test
    // stands before the shift because shifting by a negative count is undefined.
    std::map<int, std::string> bits;
    for (const model::Flag& flag : bitmask.flags)
        if (flag.bitpos && !flag.multiBit && !flag.zero && *flag.bitpos >= 0 && *flag.bitpos < 127 &&
            (value >> *flag.bitpos) & 1)
            bits.emplace(*flag.bitpos, flag.name);
    std::vector<std::string> out;
    for (auto& [pos, name] : bits) out.push_back(std::move(name));
    return out;
}

// The capability or structure member `target` of structure `winner` that
// holds what `structure`.`name` holds.
std::string member_in(const VulkanObject& vk, const std::string& winner, const std::string& structure,
                      const std::string& name) {
    // The same member name in the winner is preferred; the registry's aliases are searched only
    // when the winner has no such member.
    const model::Struct* s = model::getStructByName(vk, winner);
    if (s && model::getMemberByName(*s, name)) return name;
    for (const model::CapabilityAlias& alias : model::gatherStructCapabilityAliases(vk, structure, name))
        if (alias.is_struct() && alias.struct_ == winner) return alias.member;
    // Without a match the name is passed on unchanged.
    return name;
}

// Null when the section, the structure or the member is absent, which the merge calls in
// fold_and_remove take as nothing stated.
const Json* value_at(const Json* structures, const std::string& structure, const std::string& name) {
    const Json* s = structures ? object_member(*structures, structure) : nullptr;
    return s ? member(*s, name) : nullptr;
}

// Removes the marked structures of `section` (structure -> the structure
// that makes it redundant), first folding into the winner what it does not
// already state, so no requirement is lost. A structure whose winner
// cannot take its members (VkPhysicalDeviceProperties keeps them nested)
// stays.
void fold_and_remove(const VulkanObject& vk, Json& section, const Json& context,
                     const std::map<std::string, std::string>& marked) {
    std::vector<std::string> removed;
    for (const auto& [structure, first_winner] : marked) {
        // Follow winners that are themselves removed to the one that stays.
        std::string winner = first_winner;
        std::set<std::string> seen{structure};
        // With marks A -> B and B -> C, the members of A go to C, because B is removed as well.
        // With A -> B and B -> A, the walk returns to A, the insert fails and the loop ends.
        for (auto next = marked.find(winner); next != marked.end(); next = marked.find(winner)) {
            if (!seen.insert(winner).second) break;
            winner = next->second;
        }
        // A winner that is still marked means the walk ended in a cycle. Skipping it keeps those
        // structures, as removing each in favour of the other would lose both.
        if (marked.count(winner) || winner == "VkPhysicalDeviceProperties") continue;
        const Json* found = object_member(section, structure);
        if (!found) continue;
        // A copy: creating the winner below adds a member to the section,
        // which moves the section's members.
        const Json members = *found;
        for (auto m = members.begin(); m != members.end(); ++m) {
            const std::string target = member_in(vk, winner, structure, m.key());
            const Json* held = value_at(&section, winner, target);
            // What the context and the section's winner state together. If that already satisfies
            // the member, nothing is written, so the section does not grow by repeating its
            // context.
            Json actual = profiles::merge_capability_value(target, value_at(&context, winner, target), held);
            if (profiles::is_property_satisfied(&actual, &m.value(), target)) continue;
            // When this has to create the winner, held is null, so the addition cannot leave held
            // pointing at a moved value.
            Json* into = ensure_object(section, winner);
            if (!into) break;
            (*into)[target] = profiles::merge_capability_value(target, held, &m.value());
        }
        removed.push_back(structure);
    }
    for (const std::string& name : removed) section.erase(name);
}

// Marks the structures of the block's section that another structure of
// the section or its context makes redundant: a split structure that an
// active bundle covers, or an alias that loses to another.
std::map<std::string, std::string> mark_redundant(const VulkanObject& vk, VK_VERSION version,
                                                  const Json& section, const Json& context,
                                                  const std::vector<std::string>& bundles,
                                                  bool (*covered)(const VulkanObject&, std::string_view,
                                                                  std::string_view)) {
    // The structures of the context and the section together, in the order
    // their merge would list them, each with whether the merge would hold
    // an object there; found without copying either.
    std::unordered_map<std::string_view, const Json*> in_section;
    // The keys are views into the section and the context, so neither may change while these
    // tables are in use.
    for (auto it = section.begin(); it != section.end(); ++it) in_section.emplace(it.key(), &it.value());
    std::unordered_set<std::string_view> in_context;
    std::vector<std::pair<const std::string*, bool>> all;
    if (context.is_object())
        for (auto it = context.begin(); it != context.end(); ++it) {
            in_context.insert(it.key());
            auto s = in_section.find(it.key());
            const Json& c = it.value();
            bool object = c.is_object();
            // A null in the context gives way to the section's value; otherwise the context's
            // value decides.
            if (s != in_section.end() && c.is_null()) object = s->second->is_object();
            all.emplace_back(&it.key(), object);
        }
    for (auto it = section.begin(); it != section.end(); ++it)
        if (!in_context.count(it.key())) all.emplace_back(&it.key(), it.value().is_object());
    // A bundle counts as active only when the context or the section really contains it; being
    // available in the version is not enough.
    std::vector<std::string> active;
    for (const std::string& bundle : bundles)
        if (in_context.count(bundle) || in_section.count(bundle)) active.push_back(bundle);
    std::map<std::string, std::string> marked;
    for (auto it = section.begin(); it != section.end(); ++it) {
        const std::string& name = it.key();
        // Bundles are never marked, so a split structure can fold into its bundle but not the
        // other way round.
        if (!it.value().is_object() || model::is_bundle_structure(name)) continue;
        // Bundles are tried before aliases and the first one that covers the structure wins.
        // Formats pass no covering function, so the null test leaves them with the alias check
        // alone.
        auto bundle = std::find_if(active.begin(), active.end(),
                                   [&](const std::string& b) { return covered && covered(vk, b, name); });
        if (bundle != active.end()) {
            marked[name] = *bundle;
            continue;
        }
        for (const auto& [other, object] : all) {
            if (*other == name || !object ||
                !model::are_structs_aliases_for_version(vk, version, name, *other))
                continue;
            // An alias already in the context wins outright. When both structures sit only in the
            // section, the registry rule picks which one goes.
            if (in_context.count(*other) ||
                model::should_remove_struct_a_in_favor_of_b(vk, version, name, *other)) {
                marked[name] = *other;
                break;
            }
        }
    }
    return marked;
}

void strip_intra_section(const VulkanObject& vk, VK_VERSION version, Json& block, const char* key,
                         const Json& context, const std::vector<std::string>& bundles,
                         bool (*covered)(const VulkanObject&, std::string_view, std::string_view)) {
    Json* section = object_member(block, key);
    if (!section) return;
    static const Json empty = Json::object();
    const Json& ctx = context.is_object() ? context : empty;
    // The marks are complete before folding starts and hold copied names, so the edits to the
    // section cannot invalidate them.
    fold_and_remove(vk, *section, ctx, mark_redundant(vk, version, *section, ctx, bundles, covered));
    // Also drops a section that was empty to begin with.
    if (section->empty()) block.erase(key);
}

// Falls back to one shared empty object, so callers need no null test. Otherwise the reference
// points into the capabilities passed in and lives only as long as they do.
const Json& section_of(const Json& capabilities, const char* key) {
    static const Json empty = Json::object();
    const Json* s = object_member(capabilities, key);
    return s ? *s : empty;
}

}  // namespace

namespace {

void consolidate_document(Consolidation& pass, Json& document) {
    Json* profiles_entry = object_member(document, "profiles");
    if (!profiles_entry) return;
    // Consolidation changes entries but never adds or removes one.
    std::vector<std::pair<std::string, Json*>> entries;
    for (auto it = profiles_entry->begin(); it != profiles_entry->end(); ++it)
        entries.emplace_back(it.key(), &it.value());
    for (auto& [name, entry] : entries) consolidate_profile(pass, document, name, entry);

    // Looked up afresh, since consolidation may have just created it. Old blocks go only after all
    // profiles are done, because a later profile of the document may still merge from them.
    Json* blocks = object_member(document, "capabilities");
    if (!blocks) return;
    // A block survives if any profile of this document still names it, whether as its new block,
    // as an alternative or as an optional. Blocks that were unused from the start go too.
    std::unordered_set<std::string> referenced;
    for (auto it = profiles_entry->begin(); it != profiles_entry->end(); ++it)
        for (std::string& name : named_blocks(it.value())) referenced.insert(std::move(name));
    std::vector<std::string> unused;
    for (auto it = blocks->begin(); it != blocks->end(); ++it)
        if (!referenced.count(it.key())) unused.push_back(it.key());
    for (const std::string& name : unused) blocks->erase(name);
}

}  // namespace

void consolidate_profiles_file(const DocumentMap& map, Json& document) {
    Consolidation pass(map);
    consolidate_document(pass, document);
}

// One pass object serves all files, so a profile consolidated in one file is seen in its new form
// by the files handled after it.
void consolidate_profiles_files(DocumentMap& map) {
    Consolidation pass(map);
    for (const std::string& path : profiles::get_topologically_sorted_file_keys(map))
        if (Json* document = map.find(path)) consolidate_document(pass, *document);
}

HelperValues get_bitmask_helper_values(const VulkanObject& vk) {
    HelperValues helpers;
    for (const auto& entry : vk.bitmasks) {
        const model::Bitmask& bitmask = entry.value;
        for (const model::Flag& flag : bitmask.flags) {
            // A plain single-bit flag is not a helper and gets no entry, so its name is left alone
            // wherever it occurs.
            if (flag.bitpos && !flag.multiBit && !flag.zero) continue;
            // Flags at bits 0 and 1 and a helper of value 3 give the helper those two names. A
            // zero flag gets an empty list, which _strip_helpers_from_dict takes as a request to
            // remove it.
            std::vector<std::string> bits =
                flag.zero ? std::vector<std::string>{} : single_bits(bitmask, flag.value);
            helpers[flag.name] = bits;
            for (const std::string& alias : flag.aliases) helpers[alias] = bits;
        }
    }
    return helpers;
}

void _strip_helpers_from_dict(Json& value, const HelperValues& helpers) {
    // An explicit stack: documents may nest deeper than the call stack goes.
    std::vector<Json*> pending{&value};
    auto helper = [&](const Json& j) -> const std::vector<std::string>* {
        if (!j.is_string()) return nullptr;
        auto it = helpers.find(j.get_ref<const std::string&>());
        return it == helpers.end() ? nullptr : &it->second;
    };
    while (!pending.empty()) {
        Json& node = *pending.back();
        pending.pop_back();
        if (node.is_array()) {
            // Arrays without a helper are not rebuilt, so duplicates they already contain stay.
            bool touched = std::any_of(node.begin(), node.end(), [&](const Json& e) { return helper(e); });
            if (touched) {
                Json out = Json::array();
                for (Json& element : node) {
                    const std::vector<std::string>* bits = helper(element);
                    if (!bits) {
                        out.push_back(std::move(element));
                        continue;
                    }
                    // Adds a bit only if it is stated nowhere else. Kept elements are moved from
                    // node to out as the loop goes, so later ones are found in node and earlier
                    // ones in out. With H meaning A and B, ["A", "H", "C"] becomes ["A", "B",
                    // "C"], and ["H", "B"] becomes ["A", "B"].
                    for (const std::string& bit : *bits) {
                        Json b(bit);
                        if (std::find(node.begin(), node.end(), b) == node.end() &&
                            std::find(out.begin(), out.end(), b) == out.end())
                            out.push_back(std::move(b));
                    }
                }
                node = std::move(out);
            }
            // Pointers are taken only after the array has its final contents; taken earlier they
            // would refer to the replaced elements.
            for (Json& element : node)
                if (element.is_structured()) pending.push_back(&element);
        } else if (node.is_object()) {
            std::vector<std::string> zero;
            for (auto it = node.begin(); it != node.end(); ++it) {
                // A single value has no room for several names: a zero helper removes the member,
                // a helper of one bit is replaced by that bit's name, and a helper of two or more
                // bits stays as it is.
                if (const std::vector<std::string>* bits = helper(it.value())) {
                    if (bits->empty())
                        zero.push_back(it.key());
                    else if (bits->size() == 1)
                        it.value() = bits->front();
                }
            }
            // Erasing moves the members: walk into them only afterwards.
            for (const std::string& key : zero) node.erase(key);
            for (auto it = node.begin(); it != node.end(); ++it)
                if (it.value().is_structured()) pending.push_back(&it.value());
        }
    }
}

void strip_helper_values_profiles_files(const VulkanObject& vk, DocumentMap& map) {
    const HelperValues helpers = get_bitmask_helper_values(vk);
    if (helpers.empty()) return;
    for (auto& [path, document] : map) _strip_helpers_from_dict(document, helpers);
}

void strip_intra_block_feature_duplication(const VulkanObject& vk, VK_VERSION version, Json& block,
                                           const Json& context_features) {
    strip_intra_section(vk, version, block, "features", context_features,
                        model::get_active_feature_bundles(version), &model::is_struct_covered_by_bundle);
}

void strip_intra_block_property_duplication(const VulkanObject& vk, VK_VERSION version, Json& block,
                                            const Json& context_properties) {
    strip_intra_section(vk, version, block, "properties", context_properties,
                        model::get_active_property_bundles(version),
                        &model::is_property_struct_covered_by_bundle);
}

// Formats have one level more than features and properties: format name, then structures. Each
// format is therefore stripped as a section of its own against the same format in the context.
void strip_intra_block_format_duplication(const VulkanObject& vk, VK_VERSION version, Json& block,
                                          const Json& context_formats) {
    Json* formats = object_member(block, "formats");
    if (!formats) return;
    std::vector<std::string> emptied;
    for (auto it = formats->begin(); it != formats->end(); ++it) {
        if (!it.value().is_object()) continue;
        // The shared code works on a named section of a block, so the format's contents are moved
        // into a temporary one and moved back afterwards. If the member is gone by then, stripping
        // left the format empty.
        Json wrapper = Json::object({{"s", std::move(it.value())}});
        strip_intra_section(vk, version, wrapper, "s", section_of(context_formats, it.key().c_str()), {},
                            nullptr);
        if (wrapper.contains("s"))
            it.value() = std::move(wrapper["s"]);
        else
            emptied.push_back(it.key());
    }
    for (const std::string& name : emptied) formats->erase(name);
    if (formats->empty()) block.erase("formats");
}

// The order matters. Redundant structures are first folded within the block, then whatever the
// collected capabilities already state is removed, and extensions come last because the structures
// still present decide which extensions must stay.
void strip_duplication_capabilities_block(const VulkanObject& vk, VK_VERSION version, Json& block,
                                          const Json& collected) {
    if (!block.is_object()) return;
    strip_intra_block_feature_duplication(vk, version, block, section_of(collected, "features"));
    strip_intra_block_property_duplication(vk, version, block, section_of(collected, "properties"));
    strip_intra_block_format_duplication(vk, version, block, section_of(collected, "formats"));
    for (const char* key : {"features", "properties", "formats"}) {
        Json* section = object_member(block, key);
        const Json* reference = object_member(collected, key);
        if (!section || !reference) continue;
        profiles::strip_dict_duplication(*section, *reference);
        if (section->empty()) block.erase(key);
    }

    Json* extensions = object_member(block, "extensions");
    const Json* known = object_member(collected, "extensions");
    if (!extensions || !known) return;
    // Extensions that the remaining structures require are kept even when they were already
    // collected.
    model::NameSet needed;
    for (const char* key : {"features", "properties"})
        if (const Json* section = object_member(block, key))
            for (auto it = section->begin(); it != section->end(); ++it)
                for (const std::string& ext :
                     model::get_required_extensions_for_struct(vk, it.key(), version))
                    needed.insert(ext);
    // An extension collected at version 1 is dropped when the block asks for 1 and no remaining
    // structure needs it, but stays when the block asks for 2.
    std::vector<std::string> repeated;
    for (auto it = extensions->begin(); it != extensions->end(); ++it) {
        const Json* before = member(*known, it.key());
        // A higher version than the one collected is a requirement of its own.
        if (before && !needed.count(it.key()) &&
            profiles::is_property_satisfied(before, &it.value(), it.key()))
            repeated.push_back(it.key());
    }
    for (const std::string& name : repeated) extensions->erase(name);
    if (extensions->empty()) block.erase("extensions");
}

namespace {

void strip_duplication_document(const VulkanObject& vk, profiles::ProfileCollector& collector,
                                Json& document) {
    Json* profiles_entry = object_member(document, "profiles");
    if (!profiles_entry || !object_member(document, "capabilities")) return;
    // The profiles naming each block: stripping a block changes what they
    // collect.
    std::unordered_map<std::string, std::vector<const Json*>> users;
    // The stored pointers remain valid because this pass edits only the capability blocks, never
    // the profile entries.
    for (auto it = profiles_entry->begin(); it != profiles_entry->end(); ++it)
        if (const Json* list = member(it.value(), "capabilities"))
            for (const std::string& name : profiles::collect_block_names(*list))
                users[name].push_back(&it.value());
    static const Json nothing = Json::object();
    for (auto it = profiles_entry->begin(); it != profiles_entry->end(); ++it) {
        const Json* list = member(it.value(), "capabilities");
        if (!it.value().is_object() || !list || !list->is_array()) continue;
        // An absent api-version reads as 1.0; a value that names no version throws base::Error and
        // ends the pass at this profile.
        VK_VERSION version = profile_api_version(it.value(), it.key());
        // Grows as the list is walked. For capabilities ["x", "y"], x is compared with what the
        // required profiles provide, and y with that plus x.
        Json collected = collector.collect_required(profiles::string_items(member(it.value(), "profiles")));
        std::vector<std::string> stripped;
        for (const Json& item : *list) {
            std::vector<std::string> names;
            if (item.is_array())
                names = profiles::string_items(&item);
            else if (item.is_string())
                names.push_back(item.get<std::string>());
            for (const std::string& name : names) {
                Json* block = block_of(document, name);
                if (!block) continue;
                // A block named by several profiles is compared with nothing, because what this
                // profile has collected may be absent from another. Only repetition inside the
                // block itself is then removed.
                strip_duplication_capabilities_block(vk, version, *block,
                                                     users[name].size() > 1 ? nothing : collected);
                stripped.push_back(name);
                // Only mandatory blocks join the collection. An alternative may not be the one
                // that is met, so later blocks cannot rely on it.
                if (item.is_string()) profiles::deep_merge_dict(collected, *block);
            }
        }
        // Each profile naming a stripped block is reported, not just the current one, since their
        // collections draw on the same block.
        for (const std::string& name : stripped)
            for (const Json* user : users[name]) collector.changed(*user);
    }
}

}  // namespace

void strip_duplication_profiles_file(const VulkanObject& vk, const DocumentMap& map, Json& document) {
    profiles::ProfileCollector collector(map);
    strip_duplication_document(vk, collector, document);
}

// The collector is shared across files, so blocks stripped in one document are taken into account
// when a later document's profiles collect from it.
void strip_duplication_profiles_files(const VulkanObject& vk, DocumentMap& map) {
    profiles::ProfileCollector collector(map);
    for (const std::string& path : profiles::get_topologically_sorted_file_keys(map))
        if (Json* document = map.find(path)) strip_duplication_document(vk, collector, *document);
}

}  // namespace caplume::transform
