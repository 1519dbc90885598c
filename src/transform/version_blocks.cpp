/*
 * Keeps requirements of a newer profile out of blocks that older profiles also list. A
 * VersionBlocks object copies the shared blocks when it is built, a transform then writes into the
 * document, and settle() splits what was added into a separate version block while restoring the
 * shared one. The question of who lists which block is answered from a per-thread cache keyed by
 * the document's address. That cache goes stale when a list changes, so block_lists_changed() has
 * to follow such a change.
 */
#include "transform/version_blocks.h"

#include <algorithm>
#include <unordered_map>

#include "base/error.h"
#include "profiles/capability_rules.h"
#include "profiles/profile_combine.h"
#include "transform/profile_checks.h"

namespace caplume::transform {

using model::VK_VERSION;

namespace {

// Which profiles of a document list each block, with their versions. Asked
// for every profile a pull visits, so it is kept until a list changes: the
// pulls say so (block_lists_changed) when they start and whenever they list
// a block somewhere.
struct BlockUsers {
    // Compared by address and not dereferenced through this field; null means that nothing is
    // cached yet.
    const Json* document = nullptr;
    // Block name to the profiles that list it, each paired with its API version, so one lookup
    // answers for whichever profile and version is asked about.
    std::unordered_map<std::string, std::vector<std::pair<std::string, VK_VERSION>>> listers;
};

// One cache per thread: block_lists_changed() clears the copy of the calling thread and leaves
// those of other threads as they are.
thread_local BlockUsers known_users;

const BlockUsers& block_users(const Json& document, const Json& entries) {
    BlockUsers& cache = known_users;
    // A hit is decided by the address alone. An edit inside the same document, or another document
    // built at the same address, would get the old answers unless the cache was cleared first.
    if (cache.document == &document) return cache;
    cache = BlockUsers{&document, {}};
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it->is_object()) continue;
        const Json* list = member(*it, "capabilities");
        if (!list) continue;
        VK_VERSION version = VK_VERSION::V1_0();
        try {
            version = profile_api_version(*it, it.key());
        } catch (const base::Error&) {
            continue;  // reported by the checks before the pipeline
        }
        for (const std::string& block : profiles::collect_block_names(*list))
            cache.listers[block].emplace_back(it.key(), version);
    }
    return cache;
}

}  // namespace

// An empty BlockUsers has a null document pointer, which matches no document, so the next query
// rebuilds the map.
void block_lists_changed() { known_users = BlockUsers{}; }

bool shared_with_older(const Json& document, const std::string& profile, const std::string& block,
                       VK_VERSION version) {
    return !shared_with_older(document, profile, std::vector<std::string>{block}, version).empty();
}

std::vector<std::string> shared_with_older(const Json& document, const std::string& profile,
                                           const std::vector<std::string>& blocks, VK_VERSION version) {
    std::vector<std::string> out;
    const Json* entries = object_member(document, "profiles");
    if (!entries) return out;
    const BlockUsers& users = block_users(document, *entries);
    for (const std::string& block : blocks) {
        auto found = users.listers.find(block);
        if (found == users.listers.end()) continue;
        // Strictly older versions count: for a profile at 1.3, another lister at 1.2 makes the
        // block shared, while one at 1.3 or 1.4 does not. The break keeps a block from being
        // reported once per older lister.
        for (const auto& [name, other] : found->second)
            if (name != profile && other < version) {
                out.push_back(block);
                break;
            }
    }
    return out;
}

// For a block named base at version 1.3 this gives base_vulkan13.
std::string version_block_name(const std::string& block, VK_VERSION version) {
    return block + "_vulkan" + std::to_string(version.major()) + std::to_string(version.minor());
}

void list_after(Json& list, const std::string& after, const std::string& added) {
    if (!list.is_array()) return;
    for (const Json& item : list)
        if (item.is_string() && item.get<std::string>() == added) return;
    Json updated = Json::array();
    bool placed = false;
    for (const Json& item : list) {
        updated.push_back(item);
        if (placed) continue;
        // A list item is either a block name or an array of alternative names. For the list [a,
        // [b, c]] with `after` b, the new name goes behind the whole array, not inside it.
        bool names = item.is_string() && item.get<std::string>() == after;
        if (item.is_array())
            for (const Json& n : item) names = names || (n.is_string() && n.get<std::string>() == after);
        if (names) {
            updated.push_back(added);
            placed = true;
        }
    }
    // When nothing names `after`, the new block still gets listed, at the end.
    if (!placed) updated.push_back(added);
    list = std::move(updated);
}

Json& claim_version_block(Json& document, const std::string& profile, const std::string& shared,
                          VK_VERSION version, const Json& content) {
    const std::string name = version_block_name(shared, version);
    Json& blocks = document["capabilities"];
    Json& entry = document["profiles"][profile];
    auto existing = blocks.find(name);
    if (existing != blocks.end()) {
        // A block the profile already lists is taken as its own from an earlier claim, so its
        // content is not compared. An unlisted block of that name is accepted if it already
        // satisfies `content`. The throw comes before the rebuild and the list change below.
        std::vector<std::string> used = profiles::collect_block_names(entry.value("capabilities", Json()));
        const bool listed = std::find(used.begin(), used.end(), name) != used.end();
        if (!existing->is_object() ||
            (!listed && !profiles::is_property_satisfied(&*existing, &content, name)))
            throw base::Error("The block '" + name + "' that the pull would create for the Vulkan " +
                              std::to_string(version.major()) + "." + std::to_string(version.minor()) +
                              " requirements of profile '" + profile + "' on the shared block '" + shared +
                              "' already exists with other content; rename it (nothing was written)");
    } else {
        // Placed right after the shared block, so the blocks read in the
        // order the profile lists them.
        Json rebuilt = Json::object();
        for (auto it = blocks.begin(); it != blocks.end(); ++it) {
            rebuilt[it.key()] = std::move(it.value());
            if (it.key() == shared) rebuilt[name] = Json::object();
        }
        // Covers a shared name that is not among the document's blocks: the new block then goes
        // last.
        if (!rebuilt.contains(name)) rebuilt[name] = Json::object();
        blocks = std::move(rebuilt);
    }
    if (Json* list = member(entry, "capabilities")) list_after(*list, shared, name);
    // list_after may have changed the profile's list, so the cached listers no longer hold.
    block_lists_changed();
    return blocks[name];
}

void merge_into_version_block(const model::VulkanObject& vk, Json& block, const Json& source) {
    if (!block.is_object() || !source.is_object()) return;
    for (auto it = source.begin(); it != source.end(); ++it) {
        auto existing = block.find(it.key());
        if (existing == block.end()) {
            block[it.key()] = it.value();
        } else if (it.key() == "properties" && existing->is_object() && it->is_object()) {
            profiles::merge_properties_by_limit_type(vk, *existing, *it);
        } else if (existing->is_object() && it->is_object()) {
            profiles::deep_merge_dict(*existing, *it);
        } else {
            *existing = *it;
        }
    }
}

// From {a: 1, b: {x: 1}} to {a: 2, b: {x: 1, y: 2}} the result is {a: 2, b: {y: 2}}. Members that
// disappeared leave no trace here; remove_dropped handles those. A nested object without
// differences is left out.
Json added_members(const Json& before, const Json& after) {
    Json out = Json::object();
    if (!after.is_object()) return out;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const Json* was = member(before, it.key());
        if (!was) {
            out[it.key()] = it.value();
        } else if (was->is_object() && it->is_object()) {
            Json inner = added_members(*was, *it);
            if (!inner.empty()) out[it.key()] = std::move(inner);
        } else if (*was != *it) {
            out[it.key()] = it.value();
        }
    }
    return out;
}

namespace {

// Removes from `target` the members `before` had and `after` lacks.
void remove_dropped(Json& target, const Json& before, const Json& after) {
    if (!target.is_object() || !before.is_object()) return;
    for (auto it = before.begin(); it != before.end(); ++it) {
        const Json* now = member(after, it.key());
        if (!now) {
            // The loop walks `before`, a separate object from `target`, so erasing here does not
            // disturb the iteration.
            target.erase(it.key());
        } else if (it->is_object() && now->is_object()) {
            if (Json* inner = member(target, it.key())) remove_dropped(*inner, *it, *now);
        }
    }
}

}  // namespace

VersionBlocks::VersionBlocks(const model::VulkanObject& vk, Json& document, std::string profile,
                             VK_VERSION version)
    : vk_(vk), document_(document), profile_(std::move(profile)), version_(version) {
    const Json* entries = object_member(document_, "profiles");
    const Json* entry = entries ? member(*entries, profile_) : nullptr;
    const Json* list = entry ? member(*entry, "capabilities") : nullptr;
    if (!list) return;
    // The blocks are copied by value, because settle() needs their content from before the
    // transform wrote to the document.
    for (const std::string& name :
         shared_with_older(document_, profile_, profiles::collect_block_names(*list), version_))
        if (Json* block = block_of(document_, name)) shared_.emplace_back(name, *block);
}

// If a shared block held {a: 1, b: 2} and the transform left {a: 1, c: 3}, the shared block ends
// as {a: 1} and the version block receives {c: 3}. A changed value counts as added, so the shared
// block gets its old value back and the new value moves over.
void VersionBlocks::settle() {
    for (auto& [name, before] : shared_) {
        Json* block = block_of(document_, name);
        if (!block) continue;
        // The difference is taken and the shared block restored before claim_version_block runs,
        // because that call may rebuild the capabilities object and leave `block` pointing at a
        // value that was moved away.
        Json added = added_members(before, *block);
        Json restored = before;
        remove_dropped(restored, before, *block);
        *block = std::move(restored);
        if (added.empty()) continue;
        Json& target = claim_version_block(document_, profile_, name, version_, added);
        merge_into_version_block(vk_, target, added);
    }
    // With the snapshots gone, empty() turns true and a second settle() changes nothing.
    shared_.clear();
}

}  // namespace caplume::transform
