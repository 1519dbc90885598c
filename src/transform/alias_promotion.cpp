#include "transform/alias_promotion.h"

#include <algorithm>
#include <map>
#include <memory>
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
#include "transform/version_blocks.h"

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

// A profile reach as one pull sees it: the answers about structures it
// has asked for are kept, since every member of every block the profile
// uses asks them again.
class Reach {
  public:
    explicit Reach(BlockReach reach) : reach_(std::move(reach)) {
        sorted_enabled_.assign(reach_.enabled.begin(), reach_.enabled.end());
        std::sort(sorted_enabled_.begin(), sorted_enabled_.end());
    }

    VK_VERSION version() const { return reach_.version; }
    bool enables(const std::string& extension) const { return reach_.enabled.count(extension) != 0; }
    const std::vector<std::string>& sorted_enabled() const { return sorted_enabled_; }

    bool can_use(const VulkanObject& vk, const std::string& structure) {
        auto [it, added] = usable_.try_emplace(structure, false);
        if (added) it->second = isStructExtensionEnabled(vk, structure, reach_.version, reach_.enabled);
        return it->second;
    }

    // The other names of a member at the reach's version (the registry's
    // answers last as long as the model).
    const std::vector<model::CapabilityAlias>& aliases_of(const VulkanObject& vk,
                                                          const std::string& structure,
                                                          const std::string& name) {
        auto [it, added] = aliases_[structure].try_emplace(name, nullptr);
        if (added)
            it->second = &model::gatherDependentCapabilityAliases(
                vk, reach_.version, model::StructCapabilityAlias(structure, name));
        return *it->second;
    }

  private:
    BlockReach reach_;
    std::vector<std::string> sorted_enabled_;
    std::unordered_map<std::string, bool> usable_;
    std::unordered_map<std::string,
                       std::unordered_map<std::string, const std::vector<model::CapabilityAlias>*>>
        aliases_;  // structure -> member -> aliases
};

// What one run of the alias pull shares between its blocks.
struct AliasPull {
    const VulkanObject& vk;
    std::optional<profiles::FormatFeatureFlagConverter> converter;

    const profiles::FormatFeatureFlagConverter& formats() {
        if (!converter) converter.emplace(vk);
        return *converter;
    }
};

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

// The new category map while the pull builds it. Structures and their
// members are found through indexes: a consolidated block holds hundreds of
// members, each written under several names, and a scan of the map for
// each write made the pull quadratic.
class PulledCategory {
  public:
    explicit PulledCategory(const Json& category) {
        size_t place = 0;
        for (auto it = category.begin(); it != category.end(); ++it) input_place_.emplace(it.key(), place++);
    }

    // The input structure whose members are being pulled: structures that
    // first arrive from it are placed after it.
    void pulling_from(const std::string& structure) { current_ = input_place_.at(structure); }

    bool empty() const { return structures_.empty(); }

    // Writes one member (a value, or a name for the list form) under
    // `structure`; a structure already there in the other form is left
    // alone.
    void write_member(const std::string& structure, const std::string& name, const Json* value) {
        Structure& target = arrive(structure, value ? Kind::Map : Kind::List);
        if (value) {
            if (target.kind != Kind::Map) return;
            const size_t slot = target.find(name);
            if (slot == target.members.size())
                target.add(name, *value);
            else
                target.members[slot].second =
                    profiles::merge_capability_value(name, &target.members[slot].second, value);
        } else if (target.kind == Kind::List) {
            if (std::find(target.value.begin(), target.value.end(), Json(name)) == target.value.end())
                target.value.push_back(name);
        }
    }

    // A structure of the input that is not a structure of members: kept
    // when nothing else arrived under its name.
    void keep_as_is(const std::string& structure, const Json& value) {
        if (index_.count(structure)) return;
        arrive(structure, Kind::AsIs).value = value;
    }

    // The category map: structures by place, members of an input structure
    // in the input's order first, then those it gained in arrival order.
    Json take(const MemberOrders& orders) {
        std::vector<size_t> order(structures_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return structures_[a].place < structures_[b].place; });
        Json out = Json::object();
        Json::object_t& entries = out.get_ref<Json::object_t&>();
        entries.reserve(order.size());
        for (size_t i : order) {
            Structure& s = structures_[i];
            if (s.kind == Kind::Map) s.value = members_in_order(s, orders);
            entries.emplace_back(std::move(s.name), std::move(s.value));
        }
        return out;
    }

  private:
    enum class Kind { Map, List, AsIs };
    struct Structure {
        std::string name;
        Kind kind;
        // Where it goes: a structure of the input at its own place, a new
        // one after the input structure whose member first reached it. A
        // second pull then finds every structure where the first left it,
        // even when a later structure gave an earlier one new members.
        std::pair<size_t, size_t> place;                    // (anchor, arrival)
        Json value;                                         // list form, or a value kept as is
        std::vector<std::pair<std::string, Json>> members;  // map form
        // Member -> position in members, built once a structure has grown
        // past what a scan finds quickly (most hold a few members).
        std::unordered_map<std::string, size_t> index;

        static constexpr size_t kScanned = 16;

        size_t find(const std::string& name) const {
            if (members.size() <= kScanned) {
                for (size_t i = 0; i < members.size(); ++i)
                    if (members[i].first == name) return i;
                return members.size();
            }
            auto it = index.find(name);
            return it == index.end() ? members.size() : it->second;
        }

        void add(const std::string& name, const Json& value) {
            members.emplace_back(name, value);
            if (members.size() == kScanned + 1)
                for (size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
            else if (members.size() > kScanned + 1)
                index.emplace(name, members.size() - 1);
        }
    };

    Structure& arrive(const std::string& structure, Kind kind) {
        auto [slot, added] = index_.try_emplace(structure, structures_.size());
        if (added) {
            auto own = input_place_.find(structure);
            std::pair<size_t, size_t> place = own != input_place_.end()
                                                  ? std::make_pair(own->second, size_t{0})
                                                  : std::make_pair(current_, structures_.size() + 1);
            structures_.push_back(
                {structure, kind, place, kind == Kind::List ? Json::array() : Json(), {}, {}});
        }
        return structures_[slot->second];
    }

    static Json members_in_order(Structure& s, const MemberOrders& orders) {
        Json out = Json::object();
        Json::object_t& entries = out.get_ref<Json::object_t&>();
        entries.reserve(s.members.size());
        std::vector<bool> taken(s.members.size(), false);
        if (auto recorded = orders.find(s.name); recorded != orders.end())
            for (const std::string& name : recorded->second)
                if (const size_t i = s.find(name); i < s.members.size() && !taken[i]) {
                    taken[i] = true;
                    entries.emplace_back(name, std::move(s.members[i].second));
                }
        for (size_t i = 0; i < s.members.size(); ++i)
            if (!taken[i])
                entries.emplace_back(std::move(s.members[i].first), std::move(s.members[i].second));
        return out;
    }

    std::unordered_map<std::string, size_t> input_place_;
    size_t current_ = 0;
    std::vector<Structure> structures_;
    std::unordered_map<std::string, size_t> index_;  // structure -> position in structures_
};

void pull_aliases_category(AliasPull& pull, const std::vector<Reach*>& reaches, Json& block,
                           std::unordered_set<std::string>& named_extensions, const char* key) {
    Json* category = object_member(block, key);
    if (!category || category->empty()) return;
    const MemberOrders orders = record_member_orders(*category);
    PulledCategory out(*category);
    auto pull_member = [&](const std::string& structure, const std::string& name, const Json* value) {
        for (Reach* reach : reaches) {
            if (reach->can_use(pull.vk, structure)) out.write_member(structure, name, value);
            for (const model::CapabilityAlias& alias : reach->aliases_of(pull.vk, structure, name)) {
                if (alias.is_struct()) {
                    if (reach->can_use(pull.vk, alias.struct_))
                        out.write_member(alias.struct_, alias.member, value);
                } else if (reach->enables(alias.name) && named_extensions.insert(alias.name).second) {
                    // Naming an extension twice changes nothing.
                    write_extension(block, alias.name);
                }
            }
        }
    };
    std::vector<std::pair<const std::string*, const Json*>> as_is;
    for (auto it = category->begin(); it != category->end(); ++it) {
        out.pulling_from(it.key());
        const Json& members = it.value();
        if (members.is_object()) {
            for (auto m = members.begin(); m != members.end(); ++m)
                pull_member(it.key(), m.key(), &m.value());
        } else if (members.is_array()) {
            for (const std::string& name : profiles::string_items(&members))
                pull_member(it.key(), name, nullptr);
        } else {
            // Not a structure of members: nothing to pull, but not ours to drop.
            as_is.emplace_back(&it.key(), &members);
        }
    }
    if (out.empty()) return;
    for (const auto& [name, value] : as_is) out.keep_as_is(*name, *value);
    *category = out.take(orders);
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

void pull_aliases_formats(AliasPull& pull, const std::vector<Reach*>& reaches, Json& block) {
    Json* formats = object_member(block, "formats");
    if (!formats || formats->empty()) return;
    const profiles::FormatFeatureFlagConverter& converter = pull.formats();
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
            for (const Reach* reach : reaches)
                merge_keeping_order(
                    expanded, converter.expand_format_struct(entry.key(), entry.value(), reach->version(),
                                                             reach->sorted_enabled()));
            // The structure the profile states stays as it is, whether or not
            // the profile's version can query it: its flags without a 32-bit
            // counterpart (VkFormatProperties3 in a 1.2 profile) would
            // otherwise be lost, and the result would ask for less.
            Json stated = Json::object();
            stated[entry.key()] = entry.value();
            merge_keeping_order(expanded, stated);
        }
        if (!expanded.empty()) out[format.key()] = std::move(expanded);
    }
    if (!out.empty()) *formats = std::move(out);
}

void pull_aliases_block(AliasPull& pull, const std::vector<Reach*>& reaches, Json& block) {
    if (!block.is_object() || reaches.empty()) return;
    std::unordered_set<std::string> named_extensions;
    pull_aliases_category(pull, reaches, block, named_extensions, "features");
    pull_aliases_category(pull, reaches, block, named_extensions, "properties");
    pull_aliases_formats(pull, reaches, block);
}

// The distinct reaches of one pull: profiles of one version that enable the
// same extensions share one, and with it what it learnt about structures.
class Reaches {
  public:
    size_t add(BlockReach reach) {
        std::vector<std::string> names(reach.enabled.begin(), reach.enabled.end());
        std::sort(names.begin(), names.end());
        auto [it, added] = ids_.try_emplace({reach.version.name(), std::move(names)}, reaches_.size());
        if (added) reaches_.push_back(std::make_unique<Reach>(std::move(reach)));
        return it->second;
    }
    Reach* operator[](size_t id) { return reaches_[id].get(); }

  private:
    std::map<std::pair<std::string, std::vector<std::string>>, size_t> ids_;
    std::vector<std::unique_ptr<Reach>> reaches_;
};

// The extensions each profile enables: the extension names of its blocks
// and of the blocks of every profile it requires, directly or not, which is
// what the keys of its merged collection hold. Merging whole collections
// only to read those names was most of the pull's cost, so the names are
// gathered directly. Two cases need the collector's own merge, and from the
// first of them on every profile is asked of it, after it has seen the
// profiles before (its answers depend on what it has collected already): a
// block listing its extensions in another form than a map (the merge
// decides what stays), and a profile whose required profiles lead back to
// its own name defined first elsewhere.
class EnabledExtensions {
  public:
    explicit EnabledExtensions(const DocumentMap& map) : collector_(map) {
        for (const auto& [path, document] : map)
            if (const Json* entries = object_member(document, "profiles"))
                for (auto it = entries->begin(); it != entries->end(); ++it)
                    first_definition_.try_emplace(it.key(), std::make_pair(&it.value(), &document));
    }

    ExtensionSet of(const Json& document, const std::string& name, const Json& entry) {
        ExtensionSet out;
        if (!use_collector_) {
            if (gather(document, name, entry, out)) {
                asked_.emplace_back(&document, &entry);
                return out;
            }
            use_collector_ = true;
            for (const auto& [earlier_document, earlier_entry] : asked_)
                collector_.collect(*earlier_document, *earlier_entry);
            out.clear();
        }
        add_extension_keys(member(collector_.collect(document, entry), "extensions"), out);
        return out;
    }

  private:
    using Definition = std::pair<const Json*, const Json*>;  // (entry, document)

    // What a required profile reaches, itself included. Kept for profiles
    // outside rings, so that each profile of a long chain takes its
    // parent's answer instead of walking the chain again.
    struct Closure {
        ExtensionSet names;
        bool plain = true;  // every block reached lists its extensions as a map
    };

    const Definition* definition(const std::string& name) const {
        auto found = first_definition_.find(name);
        if (found == first_definition_.end() || !found->second.first->is_object()) return nullptr;
        return &found->second;
    }

    // The closure of a profile, or null when it lies on a ring (or reaches
    // one): then its names are walked. Depth first with an explicit stack:
    // chains may be as long as the files are large.
    const Closure* closure_of(const Definition& start) {
        struct Frame {
            Definition at;
            std::vector<std::string> parents;
            size_t next = 0;
            bool ring = false;
        };
        if (auto done = closures_.find(start.first); done != closures_.end())
            return done->second ? &*done->second : nullptr;
        std::unordered_set<const Json*> open{start.first};
        std::vector<Frame> stack;
        stack.push_back({start, profiles::string_items(member(*start.first, "profiles"))});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.parents.size()) {
                const Definition* parent = definition(top.parents[top.next++]);
                if (!parent) continue;
                if (open.count(parent->first)) {
                    top.ring = true;
                } else if (auto done = closures_.find(parent->first); done == closures_.end()) {
                    open.insert(parent->first);
                    stack.push_back({*parent, profiles::string_items(member(*parent->first, "profiles"))});
                } else if (!done->second) {
                    top.ring = true;
                }
                continue;
            }
            // A parent on a ring puts this profile on it too.
            std::optional<Closure> closure;
            if (!top.ring) {
                closure.emplace();
                closure->plain = add_blocks(*top.at.second, *top.at.first, closure->names);
                for (const std::string& name : top.parents) {
                    const Definition* parent = definition(name);
                    if (!parent) continue;
                    const std::optional<Closure>& reached = closures_.at(parent->first);
                    if (!reached) {
                        closure.reset();
                        break;
                    }
                    closure->names.insert(reached->names.begin(), reached->names.end());
                    closure->plain = closure->plain && reached->plain;
                }
            }
            const Json* entry = top.at.first;
            open.erase(entry);
            closures_.emplace(entry, std::move(closure));
            stack.pop_back();
        }
        const std::optional<Closure>& result = closures_.at(start.first);
        return result ? &*result : nullptr;
    }

    // False when the collector must answer.
    bool gather(const Json& document, const std::string& name, const Json& entry, ExtensionSet& out) {
        if (!add_blocks(document, entry, out)) return false;
        // A profile whose name is defined first elsewhere must see whether
        // its required profiles lead back to that name, so it walks every
        // name itself.
        const Definition* own = definition(name);
        const bool shortcuts = !own || own->first == &entry;
        std::unordered_set<std::string> seen;
        std::vector<std::string> pending = profiles::string_items(member(entry, "profiles"));
        while (!pending.empty()) {
            std::string next = std::move(pending.back());
            pending.pop_back();
            if (!seen.insert(next).second) continue;
            const Definition* required = definition(next);
            if (!required) continue;
            if (next == name && required->first != &entry) return false;
            if (shortcuts)
                if (const Closure* closure = closure_of(*required)) {
                    if (!closure->plain) return false;
                    out.insert(closure->names.begin(), closure->names.end());
                    continue;
                }
            for (std::string& parent : profiles::string_items(member(*required->first, "profiles")))
                pending.push_back(std::move(parent));
            if (!add_blocks(*required->second, *required->first, out)) return false;
        }
        return true;
    }

    static bool add_blocks(const Json& document, const Json& entry, ExtensionSet& out) {
        const Json* blocks = object_member(document, "capabilities");
        const Json* list = member(entry, "capabilities");
        if (!blocks || !list || !list->is_array()) return true;
        auto add = [&](const Json& name) {
            if (!name.is_string()) return true;
            const Json* block = object_member(*blocks, name.get_ref<const std::string&>());
            const Json* extensions = block ? member(*block, "extensions") : nullptr;
            if (!extensions) return true;
            if (!extensions->is_object()) return false;
            for (auto it = extensions->begin(); it != extensions->end(); ++it) out.insert(it.key());
            return true;
        };
        for (const Json& item : *list) {
            if (!item.is_array()) {
                if (!add(item)) return false;
                continue;
            }
            for (const Json& variant : item)
                if (!add(variant)) return false;
        }
        return true;
    }

    profiles::ProfileCollector collector_;
    std::unordered_map<std::string, Definition> first_definition_;
    std::unordered_map<const Json*, std::optional<Closure>> closures_;  // by entry; none: on a ring
    std::vector<std::pair<const Json*, const Json*>> asked_;  // (document, entry) in the order asked
    bool use_collector_ = false;
};

// The blocks of a document in the order profiles first name them, each with
// the distinct reaches of the profiles of the document that use it.
using BlockPlan = std::vector<std::pair<std::string, std::vector<size_t>>>;

BlockPlan block_reaches(EnabledExtensions& enabled, Reaches& known, const Json& document) {
    BlockPlan out;
    std::unordered_map<std::string, size_t> index;
    const Json* profiles_entry = object_member(document, "profiles");
    if (!profiles_entry || !object_member(document, "capabilities")) return out;
    for (auto it = profiles_entry->begin(); it != profiles_entry->end(); ++it) {
        const Json* list = member(it.value(), "capabilities");
        if (!it.value().is_object() || !list) continue;
        BlockReach reach{profile_api_version(it.value(), it.key()),
                         enabled.of(document, it.key(), it.value())};
        const size_t id = known.add(std::move(reach));
        for (const std::string& name : profiles::collect_block_names(*list)) {
            auto [slot, added] = index.emplace(name, out.size());
            if (added) out.push_back({name, {}});
            std::vector<size_t>& reaches = out[slot->second].second;
            if (std::find(reaches.begin(), reaches.end(), id) == reaches.end()) reaches.push_back(id);
        }
    }
    return out;
}

// The profiles of the document of exactly `version` that list the block.
std::vector<std::string> profiles_listing(const Json& document, const std::string& block,
                                          VK_VERSION version) {
    std::vector<std::string> out;
    const Json* entries = object_member(document, "profiles");
    if (!entries) return out;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        const Json* list = member(it.value(), "capabilities");
        if (!it.value().is_object() || !list) continue;
        std::vector<std::string> used = profiles::collect_block_names(*list);
        if (std::find(used.begin(), used.end(), block) != used.end() &&
            profile_api_version(it.value(), it.key()) == version)
            out.push_back(it.key());
    }
    return out;
}

// A block that profiles of several versions share gets the names the
// oldest of them can use; what the names of a newer version add goes into
// that version's block, listed by its profiles right after the shared one.
// Returns whether blocks were created.
bool pull_aliases_shared_block(AliasPull& pull, const std::vector<Reach*>& reaches, Json& document,
                               const std::string& name) {
    std::vector<VK_VERSION> versions;
    for (const Reach* reach : reaches)
        if (std::find(versions.begin(), versions.end(), reach->version()) == versions.end())
            versions.push_back(reach->version());
    std::sort(versions.begin(), versions.end());
    auto of_version = [&](VK_VERSION v) {
        std::vector<Reach*> out;
        for (Reach* reach : reaches)
            if (reach->version() == v) out.push_back(reach);
        return out;
    };
    const Json original = *block_of(document, name);
    pull_aliases_block(pull, of_version(versions.front()), *block_of(document, name));
    bool created = false;
    for (size_t i = 1; i < versions.size(); ++i) {
        Json newer = original;
        const std::vector<Reach*> own = of_version(versions[i]);
        pull_aliases_block(pull, own, newer);
        const Json added = added_members(*block_of(document, name), newer);
        if (added.empty()) continue;
        for (const std::string& profile : profiles_listing(document, name, versions[i])) {
            const bool existed = block_of(document, version_block_name(name, versions[i])) != nullptr;
            Json& target = claim_version_block(document, profile, name, versions[i], added);
            created = created || !existed;
            merge_into_version_block(pull.vk, target, added);
            pull_aliases_block(pull, own, target);
        }
    }
    return created;
}

void pull_aliases_with(AliasPull& pull, Reaches& known, Json& document, const BlockPlan& plan) {
    Json* blocks = object_member(document, "capabilities");
    if (!blocks) return;
    // Blocks by name: a consolidated document may hold many.
    std::unordered_map<std::string, Json*> by_name;
    auto index = [&] {
        by_name.clear();
        Json* all = object_member(document, "capabilities");
        for (auto it = all->begin(); it != all->end(); ++it) by_name.try_emplace(it.key(), &it.value());
    };
    index();
    std::vector<Reach*> reaches;
    for (const auto& [name, ids] : plan) {
        auto block = by_name.find(name);
        if (block == by_name.end() || !block->second->is_object()) continue;
        reaches.clear();
        for (size_t id : ids) reaches.push_back(known[id]);
        const bool mixed = std::any_of(reaches.begin(), reaches.end(), [&](const Reach* r) {
            return r->version() != reaches.front()->version();
        });
        if (!mixed) {
            pull_aliases_block(pull, reaches, *block->second);
        } else if (pull_aliases_shared_block(pull, reaches, document, name)) {
            index();  // the blocks moved
        }
    }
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
    AliasPull pull{vk, std::nullopt};
    std::vector<std::unique_ptr<Reach>> owned;
    std::vector<Reach*> pointers;
    for (const BlockReach& reach : reaches) {
        owned.push_back(std::make_unique<Reach>(reach));
        pointers.push_back(owned.back().get());
    }
    pull_aliases_block(pull, pointers, block);
    return block;
}

Json& pull_aliases_capabilities_block(const VulkanObject& vk, VK_VERSION version, Json& block,
                                      const ExtensionSet& enabled) {
    return pull_aliases_capabilities_block(vk, std::vector<BlockReach>{{version, enabled}}, block);
}

void pull_aliases_profiles_file(const VulkanObject& vk, const DocumentMap& map, Json& document) {
    EnabledExtensions enabled(map);
    AliasPull pull{vk, std::nullopt};
    Reaches known;
    const BlockPlan plan = block_reaches(enabled, known, document);
    pull_aliases_with(pull, known, document, plan);
}

void pull_aliases_profiles_files(const VulkanObject& vk, DocumentMap& map) {
    // The extensions a profile enables do not change in this pull (it only
    // names extensions the profile already enables), so every reach is
    // gathered first, from the unchanged map.
    AliasPull pull{vk, std::nullopt};
    Reaches known;
    std::vector<std::pair<std::string, BlockPlan>> plan;
    {
        EnabledExtensions enabled(map);
        for (const std::string& path : profiles::get_topologically_sorted_file_keys(map))
            if (const Json* document = map.find(path))
                plan.emplace_back(path, block_reaches(enabled, known, *document));
    }
    for (const auto& [path, blocks] : plan)
        if (Json* document = map.find(path)) pull_aliases_with(pull, known, *document, blocks);
}

namespace {

// The extensions promoted into each core version of the model, in
// ascending version order: every profile of a pull asks for them.
using PromotedByVersion = std::vector<std::pair<VK_VERSION, model::ExtensionVersions>>;

PromotedByVersion promoted_by_version(const VulkanObject& vk) {
    PromotedByVersion out;
    for (VK_VERSION v : model_core_versions(vk))
        out.emplace_back(v, model::gatherPromotedExtensionsForExactVersion(vk, v));
    return out;
}

void pull_promoted_extensions_with(const VulkanObject& vk, const PromotedByVersion& promoted,
                                   bool ignore_extension_versions, Json& document,
                                   ParentCollections* collections) {
    Json* profiles_entry = object_member(document, "profiles");
    if (!profiles_entry) return;
    const std::vector<PullBits> pull = ignore_extension_versions
                                           ? std::vector<PullBits>{PullBits::IGNORE_EXTENSION_VERSIONS}
                                           : std::vector<PullBits>{};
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
        // What the profile's version adds to a block that older profiles
        // share goes into its version block.
        VersionBlocks shared(vk, document, name, version);
        if (Json* extensions = ensure_object(*block_of(document, *primary), "extensions")) {
            // Names are appended to the map directly: the set says which it
            // holds, where a lookup in the map would scan it for each name.
            std::unordered_set<std::string> listed;
            for (auto it = extensions->begin(); it != extensions->end(); ++it) listed.insert(it.key());
            Json::object_t& entries = extensions->get_ref<Json::object_t&>();
            for (const auto& [v, promoted_here] : promoted) {
                if (v > version) break;
                for (const auto& [extension, spec_version] : promoted_here)
                    if (!context.extensions.count(extension) && listed.insert(extension).second)
                        entries.emplace_back(extension,
                                             ignore_extension_versions ? Json(1) : Json(spec_version));
            }
        }
        const std::vector<std::string> block_names =
            profiles::collect_block_names(*member(entry, "capabilities"));
        add_stated_properties(document, block_names, context);
        for (const std::string& block_name : block_names) {
            Json* block = block_of(document, block_name);
            if (!block) continue;
            pull_extension_dependencies_capabilities_block(vk, version, pull, *block, &context, name);
            if (const Json* extensions = object_member(*block, "extensions"))
                add_extension_keys(extensions, context.extensions);
            if (const Json* features = object_member(*block, "features"))
                profiles::add_true_features(*features, context.features);
        }
        shared.settle();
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
    block_lists_changed();  // other transforms may have run since
    std::optional<ParentCollections> collections;
    if (map) collections.emplace(*map);
    pull_promoted_extensions_with(vk, promoted_by_version(vk), ignore_extension_versions, document,
                                  map ? &*collections : nullptr);
}

void pull_promoted_extensions_profiles_files(const VulkanObject& vk, bool ignore_extension_versions,
                                             DocumentMap& map) {
    // Passes over the files, parents first, each sharing the collections of
    // the profiles it has done. A block that profiles of several versions
    // share is pulled for each of them: what the newer profile added there
    // can need dependencies at the older one's version, which only the next
    // pass adds. Passes run until one changes nothing (bounded), so a
    // second run of the pull finds nothing to add.
    block_lists_changed();  // other transforms may have run since
    const std::vector<std::string> order = profiles::get_topologically_sorted_file_keys(map);
    // Without a block that several profiles use, one pass settles.
    const int passes = any_block_shared(map) ? 4 : 1;
    const PromotedByVersion promoted = promoted_by_version(vk);
    for (int pass = 0; pass < passes; ++pass) {
        const DocumentMap before = passes > 1 ? map : DocumentMap();
        ParentCollections collections(map);
        for (const std::string& path : order)
            if (Json* document = map.find(path))
                pull_promoted_extensions_with(vk, promoted, ignore_extension_versions, *document,
                                              &collections);
        bool changed = false;
        for (const auto& [path, document] : map)
            changed = changed || !before.find(path) || *before.find(path) != document;
        if (!changed) break;
    }
}

void strip_promoted_extensions_capabilities_block(const VulkanObject& vk, VK_VERSION version, Json& block) {
    ExtensionSet remaining;
    if (Json* extensions = object_member(block, "extensions")) {
        std::vector<std::string> promoted;
        for (auto it = extensions->begin(); it != extensions->end(); ++it)
            if (model::is_extension_promoted_to_version(vk, it.key(), version)) promoted.push_back(it.key());
        for (const std::string& name : promoted) extensions->erase(name);
        for (auto it = extensions->begin(); it != extensions->end(); ++it) remaining.insert(it.key());
        if (extensions->empty()) block.erase("extensions");
    }
    // A structure named after an extension the block does not keep, whose
    // every member the block also states under a core name, only repeats
    // them: it goes too, else the output would depend on whether a pull
    // before the strip still reached the name (a second run changed it).
    for (const char* key : {"features", "properties"}) {
        Json* category = object_member(block, key);
        if (!category) continue;
        std::vector<std::string> redundant;
        for (auto it = category->begin(); it != category->end(); ++it) {
            if (!it->is_object() || it->empty() || !model::is_extension_struct_name(vk, it.key()) ||
                isStructExtensionEnabled(vk, it.key(), version, remaining))
                continue;
            bool repeated = true;
            for (auto m = it->begin(); repeated && m != it->end(); ++m) {
                bool found = false;
                for (const model::CapabilityAlias& alias :
                     model::gatherStructCapabilityAliases(vk, it.key(), m.key()))
                    if (alias.is_struct() && alias.struct_ != it.key() &&
                        !model::is_extension_struct_name(vk, alias.struct_))
                        if (const Json* other = object_member(*category, alias.struct_);
                            other && other->contains(alias.member))
                            found = true;
                repeated = found;
            }
            if (repeated) redundant.push_back(it.key());
        }
        for (const std::string& name : redundant) category->erase(name);
    }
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
