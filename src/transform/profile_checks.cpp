/*
 * Examines the loaded profile documents without changing them, and logs a warning for malformed
 * blocks and entries, undefined block names, unknown required profiles and requirement cycles. An
 * unreadable `api-version` throws instead, when the caller needs versions. One pass over the
 * documents does the checks local to a file and gathers who requires whom; unknown names and
 * cycles wait until it ends, since a later file may define a name.
 */
#include "transform/profile_checks.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "base/file_io.h"
#include "base/logging.h"
#include "base/text.h"
#include "profiles/capability_rules.h"

namespace caplume::transform {

namespace {

// Returns null for a non-object too, so callers can pass a document of any shape. The pointer
// refers into `object` and lives no longer than it.
const Json* member_of(const Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::string file_label(const std::string& path) { return base::file_name(path); }

// Reports every cycle of the "requires" relation once, by an iterative
// depth-first walk (a long chain of profiles must not exhaust the stack).
void warn_required_profile_cycles(
    const std::vector<std::string>& order,
    const std::unordered_map<std::string, std::vector<std::string>>& requires_of) {
    // Open means on the current stack, so an edge to an Open profile closes a cycle. Done means
    // fully explored; reaching it again, as when two profiles share a parent, is no cycle.
    enum class Mark { None, Open, Done };
    std::unordered_map<std::string, Mark> mark;
    // `name` points into `order` or `requires_of`, which must not change during the walk; `next`
    // is the index of the edge to follow next.
    struct Frame {
        const std::string* name;
        size_t next = 0;
    };
    for (const std::string& root : order) {
        if (mark[root] != Mark::None) continue;
        std::vector<Frame> stack{{&root}};
        mark[root] = Mark::Open;
        while (!stack.empty()) {
            // The push below may move the frames, so `top` must not be used after it; `next`
            // refers into `requires_of` and stays valid.
            Frame& top = stack.back();
            auto edges = requires_of.find(*top.name);
            if (edges == requires_of.end() || top.next >= edges->second.size()) {
                mark[*top.name] = Mark::Done;
                stack.pop_back();
                continue;
            }
            const std::string& next = edges->second[top.next++];
            if (!requires_of.count(next)) continue;  // defined nowhere: reported elsewhere
            Mark& m = mark[next];
            if (m == Mark::Open) {
                // An Open name is on the stack, so the search stops with `i` at least 1. With A
                // requiring B, B requiring C and C requiring B, the stack is A, B, C; `i` stops at
                // 2 and the report reads B -> C -> B, without A.
                std::vector<std::string> cycle;
                size_t i = stack.size();
                while (i > 0 && *stack[i - 1].name != next) --i;
                for (size_t j = i - 1; j < stack.size(); ++j) cycle.push_back(*stack[j].name);
                cycle.push_back(next);
                base::log_warning("Required profiles form a cycle: " + base::join(cycle, " -> ") +
                                  "; the cycle is cut");
            } else if (m == Mark::None) {
                m = Mark::Open;
                stack.push_back({&next});
            }
        }
    }
}

}  // namespace

// A missing version means 1.0. A present one must be a string that parses, so a JSON number such
// as 1.1 throws.
model::VK_VERSION profile_api_version(const Json& entry, std::string_view profile_name) {
    const Json* value = member_of(entry, "api-version");
    if (!value) return model::VK_VERSION::V1_0();
    if (value->is_string()) {
        model::VK_VERSION v = model::VK_VERSION::from_string(value->get<std::string>());
        if (!v.is_none()) return v;
    }
    throw base::Error("Profile '" + std::string(profile_name) +
                      "': 'api-version' is not a version: " + base::write_json_compact(*value));
}

void check_profile_documents(const profiles::DocumentMap& map, bool versions_needed) {
    // Profile name -> names it requires, for its first definition (the one
    // every lookup finds).
    std::unordered_map<std::string, std::vector<std::string>> requires_of;
    // Names in the order first met, which keeps the order of cycle warnings independent of the
    // hash map.
    std::vector<std::string> order;
    std::vector<std::pair<std::string, std::string>> dangling;  // (profile, required name)

    for (const auto& [path, doc] : map) {
        const Json* blocks = member_of(doc, "capabilities");
        if (blocks && blocks->is_object())
            for (const auto& [name, block] : blocks->items())
                if (!block.is_object())
                    base::log_warning("Capability block '" + name + "' of '" + file_label(path) +
                                      "' is not an object; it is ignored");
        const Json* profiles = member_of(doc, "profiles");
        if (!profiles || !profiles->is_object()) continue;
        for (const auto& [name, entry] : profiles->items()) {
            if (!entry.is_object()) {
                base::log_warning("Profile '" + name + "' of '" + file_label(path) +
                                  "' is not an object; it is ignored");
                continue;
            }
            // Called only for its exception, which ends the whole check at the first bad version.
            if (versions_needed) profile_api_version(entry, name);
            // Names are looked up in the same document only. A block that exists with the wrong
            // shape passes here, having been reported above.
            for (const std::string& block :
                 profiles::collect_block_names(entry.value("capabilities", Json())))
                if (!blocks || !blocks->is_object() || !blocks->contains(block))
                    base::log_warning("Profile '" + name + "' names capability block '" + block + "' that '" +
                                      file_label(path) + "' does not define; it is ignored");
            std::vector<std::string> required = profiles::string_items(member_of(entry, "profiles"));
            // Later definitions of a name add no edges to the cycle walk, but their required names
            // are still checked below.
            if (requires_of.emplace(name, required).second) order.push_back(name);
            for (const std::string& r : required) dangling.emplace_back(name, r);
        }
    }
    for (const auto& [name, required] : dangling)
        if (!requires_of.count(required))
            base::log_warning("Profile '" + name + "' requires profile '" + required +
                              "' that no loaded file defines; it contributes nothing");
    warn_required_profile_cycles(order, requires_of);
}

}  // namespace caplume::transform
