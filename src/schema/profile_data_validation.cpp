/*
 * Checks loaded profile documents against the Vulkan model and returns the problems found, as
 * errors or warnings tied to a file and a profile. A chain length check over the whole map comes
 * first and ends the run if it fails. After that each profile has its version, its block names and
 * its required profiles examined, and then its collected capabilities. That order matters, because
 * a profile that reaches too many others is dropped before its capabilities are collected. One
 * name index over all documents is shared by the whole run.
 */
#include "schema/profile_data_validation.h"

#include <algorithm>
#include <unordered_map>

#include "model/registry_queries.h"
#include "profiles/capability_rules.h"
#include "profiles/json_compare.h"
#include "profiles/required_chain.h"

namespace caplume::schema {

namespace {

using profiles::DocumentMap;

// Gives null both for a missing key and for a value that is not an object, so callers need one
// test. The pointer refers into `object` and lives no longer than it.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Leaves out the patch number: 1.3.250 becomes "1.3".
std::string version_number(VK_VERSION v) {
    return std::to_string(v.major()) + "." + std::to_string(v.minor());
}

// Two arrays hold the same elements in any order (each element matched once,
// so [a, a, b] and [a, b, b] differ); other values compare as values.
bool same_capability_value(const Json& a, const Json& b) {
    if (!a.is_array() || !b.is_array()) return profiles::json_equal(a, b);
    if (a.size() != b.size()) return false;
    // With equal sizes, giving each element of `a` its own partner uses up all of `b`, so no
    // second pass from `b` to `a` is needed.
    std::vector<bool> used(b.size(), false);
    for (const auto& x : a) {
        bool found = false;
        for (size_t i = 0; i < b.size() && !found; ++i) {
            if (!used[i] && profiles::json_equal(x, b[i])) used[i] = found = true;
        }
        if (!found) return false;
    }
    return true;
}

// A promotion target of the extension that is a core version at or below
// `version`; targets that are other extensions do not count.
bool promoted_to_version_at_most(const model::VulkanObject& vk, std::string_view extension,
                                 VK_VERSION version) {
    for (const auto& target : model::getExtensionPromotedTo(vk, extension)) {
        // "VK_VERSION_1_2" passes this prefix test, while a target such as "VK_KHR_..." is
        // skipped.
        if (target.rfind("VK_VERSION_", 0) != 0) continue;
        VK_VERSION promoted = VK_VERSION::from_string(target);
        if (!promoted.is_none() && promoted <= version) return true;
    }
    return false;
}

}  // namespace

// Lookups by name are hashed: the document's own `profiles` object searches
// its keys one by one.
struct VulkanProfilesDataValidation::ProfileIndex {
    // The values point into the documents, so the map must outlive the index and stay unchanged
    // while it is in use.
    std::unordered_map<std::string, const Json*> entries;

    explicit ProfileIndex(const DocumentMap& map) {
        for (const auto& [path, document] : map) {
            const Json* profile_entries = member(document, "profiles");
            if (!profile_entries || !profile_entries->is_object()) continue;
            for (auto it = profile_entries->begin(); it != profile_entries->end(); ++it)
                entries.emplace(it.key(), &*it);  // the first definition wins
        }
    }
    const Json* find(const std::string& name) const {
        auto it = entries.find(name);
        return it == entries.end() ? nullptr : it->second;
    }
};

// A missing api-version counts as 1.0, while one that is not a string gives NONE. Callers test
// is_none() before comparing, so an unreadable version switches off the version checks instead of
// producing false reports.
VK_VERSION VulkanProfilesDataValidation::profile_api_version(const Json& entry) {
    const Json* text = member(entry, "api-version");
    if (!text) return VK_VERSION::V1_0();
    if (!text->is_string()) return VK_VERSION::NONE();
    return VK_VERSION::from_string(text->get_ref<const std::string&>());
}

std::vector<DataIssue> VulkanProfilesDataValidation::validate_data_issues(const DocumentMap& map) const {
    std::vector<DataIssue> issues;
    // The file and profile being analysed, which every issue carries.
    const std::string* file = nullptr;
    const std::string* profile = nullptr;
    // Captures the two pointers by reference, so an issue carries whatever file and profile are
    // current when it is added. Until the loop sets them, both fields are empty.
    auto add = [&](DataIssue::Severity severity, std::string message) {
        issues.push_back({severity, std::move(message), file ? *file : "", profile ? *profile : ""});
    };
    auto warn = [&](std::string message) { add(DataIssue::Severity::Warning, std::move(message)); };
    auto fail = [&](std::string message) { add(DataIssue::Severity::Error, std::move(message)); };

    // One error for a chain too long to follow, rather than one for each
    // profile on it (a crafted file may hold a hundred thousand).
    try {
        profiles::check_required_chain_length(map, "no profile was analysed");
    } catch (const base::Error& e) {
        fail(e.what());
        return issues;
    }
    const ProfileIndex index(map);
    profiles::ProfileCollector collector(map);
    for (const auto& [path, document] : map) {
        const Json* profile_entries = member(document, "profiles");
        if (!profile_entries || !profile_entries->is_object()) continue;
        // Block names are looked up in the profile's own document, unlike required profiles, which
        // the index finds in any loaded one.
        const Json* blocks = member(document, "capabilities");
        file = &path;
        for (auto it = profile_entries->begin(); it != profile_entries->end(); ++it) {
            const std::string& name = it.key();
            const Json& entry = *it;
            profile = &name;
            if (!entry.is_object()) {
                fail("Profile '" + name + "' in '" + path + "' is not an object");
                continue;
            }

            VK_VERSION version = profile_api_version(entry);
            if (version.is_none()) {
                // The key exists on this branch, because a missing one reads as 1.0. Work on the
                // profile continues, since the checks that need no version still apply.
                fail("Profile '" + name + "' has api-version " +
                     base::write_json_compact(*member(entry, "api-version")) +
                     " which is not a Vulkan version (expected <major>.<minor>.<patch>, such as 1.3.250); "
                     "its version checks are skipped");
            }

            // Names that resolve to nothing are ignored when capabilities are
            // collected; a validator says so, since the profile then asks
            // for less than its author wrote.
            std::set<std::string> reported_blocks;
            const Json* block_list = member(entry, "capabilities");
            for (const auto& block_name : profiles::collect_block_names(block_list ? *block_list : Json())) {
                // A block listed twice is reported once.
                if (!reported_blocks.insert(block_name).second) continue;
                const Json* block =
                    blocks && blocks->is_object() ? member(*blocks, block_name.c_str()) : nullptr;
                if (!block) {
                    warn("Profile '" + name + "' names capability block '" + block_name +
                         "' which is not defined in its file");
                } else if (!block->is_object()) {
                    fail("Capability block '" + block_name + "' of profile '" + name + "' is not an object");
                }
            }

            size_t reached = 0;
            for (auto& message : required_profile_issues(index, name, entry, reached))
                warn(std::move(message));
            // The walk stops as soon as the count passes the limit, so `reached` is at most one
            // above it; exactly kMaxRequiredProfiles is still accepted. Warnings found before the
            // stop are kept.
            if (reached > kMaxRequiredProfiles) {
                fail("Profile '" + name + "' requires more than " + std::to_string(kMaxRequiredProfiles) +
                     " profiles, directly or through others; its capabilities are not checked");
                continue;
            }

            Json collected = collector.collect(document, entry);
            // Taken from the collected result, not from the entry itself. The keys are the
            // extension names; their values are not looked at.
            std::set<std::string, std::less<>> enabled;
            if (const Json* extensions = member(collected, "extensions");
                extensions && extensions->is_object())
                for (auto e = extensions->begin(); e != extensions->end(); ++e) enabled.insert(e.key());

            for (const char* category_name : {"features", "properties"}) {
                const Json* category = member(collected, category_name);
                if (!category || !category->is_object()) continue;
                if (!version.is_none())
                    for (auto& message :
                         validate_core_structures_and_extensions(name, version, *category, enabled))
                        warn(std::move(message));
                // Fresh for each category, so a pair seen under features does not suppress a
                // comparison under properties.
                CheckedPairs checked;
                for (auto& message : validate_aliased_capabilities(name, *category, checked))
                    warn(std::move(message));
            }
        }
    }
    return issues;
}

// Same checks in the same order, reduced to the message texts; severity, file and profile are
// dropped.
std::vector<std::string> VulkanProfilesDataValidation::validate_data(const DocumentMap& map) const {
    std::vector<std::string> texts;
    for (auto& issue : validate_data_issues(map)) texts.push_back(std::move(issue.message));
    return texts;
}

std::vector<std::string> VulkanProfilesDataValidation::validate_required_profile_api_versions(
    const DocumentMap& map, const std::string& profile_name, const Json& profile_entry) const {
    size_t reached = 0;
    // The temporary index lives until the call returns, which is long enough because the result
    // holds strings and no pointers into it.
    return required_profile_issues(ProfileIndex(map), profile_name, profile_entry, reached);
}

// The walk stops once it has reached more than kMaxRequiredProfiles
// profiles; `reached` tells the caller how far it got.
std::vector<std::string> VulkanProfilesDataValidation::required_profile_issues(
    const ProfileIndex& index, const std::string& profile_name, const Json& profile_entry,
    size_t& reached) const {
    std::vector<std::string> issues;
    VK_VERSION own = profile_api_version(profile_entry);

    // Depth first with an explicit stack: a chain of required profiles may
    // be as long as the document is large.
    struct Frame {
        std::vector<std::string> names;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    // Grows and shrinks together with `stack`, one name per frame. If A requires B and B requires
    // C, then while C's list is read the path is A, B, C and the stack has three frames.
    std::vector<std::string> path{profile_name};  // the chain that leads to the top frame's names
    std::set<std::string> visited;
    bool cycle_reported = false;
    stack.push_back({profiles::string_items(member(profile_entry, "profiles"))});

    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.names.size()) {
            stack.pop_back();
            path.pop_back();
            continue;
        }
        // Advancing `next` here lets the frame resume at the following name once the deeper ones
        // are done. `frame` must not be used after the push_back at the end of the loop, which may
        // move the frames.
        const std::string name = frame.names[frame.next++];
        const bool direct = stack.size() == 1;
        // Tested before `visited`, so the starting profile is never entered again. A requiring B
        // requiring A yields 'A' -> 'B' -> 'A', and just the first such chain is reported. A loop
        // that does not pass through the start ends quietly at the `visited` test.
        if (name == profile_name) {
            if (!cycle_reported) {
                std::string chain;
                for (const auto& step : path) chain += "'" + step + "' -> ";
                issues.push_back("Profile '" + profile_name +
                                 "' requires itself through its required profiles: " + chain + "'" + name +
                                 "'");
                cycle_reported = true;
            }
            continue;
        }
        // Each name is followed once, even when several profiles require it, which also bounds the
        // walk on loops.
        if (!visited.insert(name).second) continue;
        const Json* found = index.find(name);
        if (!found) {
            // A missing name further down is not reported here; validate_data_issues reports it
            // when it reaches the profile that lists it directly.
            if (direct)
                issues.push_back("Profile '" + profile_name + "' requires profile '" + name +
                                 "' which is not defined in any loaded file");
            continue;
        }
        // Counts distinct profiles that were found, so undefined names do not use up the limit.
        if (++reached > kMaxRequiredProfiles) break;
        const Json& entry = *found;
        if (!entry.is_object()) continue;
        VK_VERSION required = profile_api_version(entry);
        // Every profile reached is compared with the starting one, not with the one that lists it.
        // A start at 1.1.0 that reaches 1.3.250 is reported, the reverse is not.
        if (!own.is_none() && !required.is_none() && own < required) {
            issues.push_back("Profile '" + profile_name + "' targets Vulkan " + own.name() +
                             " but inherits profile '" + name + "' which targets newer Vulkan " +
                             required.name());
        }
        // Both pushes must stay paired, since the pop above removes one entry from each.
        path.push_back(name);
        stack.push_back({profiles::string_items(member(entry, "profiles"))});
    }
    return issues;
}

// Makes two independent tests on each structure name, so one structure can yield both messages.
// `api_version` must not be none; validate_data_issues skips the call in that case.
std::vector<std::string> VulkanProfilesDataValidation::validate_core_structures_and_extensions(
    const std::string& profile_name, VK_VERSION api_version, const Json& category,
    const std::set<std::string, std::less<>>& enabled_extensions) const {
    std::vector<std::string> issues;
    if (!category.is_object()) return issues;
    for (auto it = category.begin(); it != category.end(); ++it) {
        const std::string& structure = it.key();
        VK_VERSION core = model::getStructCoreVersion(vk_, structure);
        if (!core.is_none() && api_version < core) {
            issues.push_back("Core structure '" + structure + "' requires Vulkan " + version_number(core) +
                             " but profile '" + profile_name + "' targets Vulkan " + api_version.name());
        }
        if (!model::is_extension_struct_name(vk_, structure)) continue;
        auto defining = model::getStructDefiningExtensions(vk_, structure);
        if (defining.empty()) continue;
        // One defining extension is enough, either listed by the profile or promoted to a core
        // version it already targets. With a target of 1.3, an extension promoted to
        // VK_VERSION_1_2 need not be listed.
        bool declared = std::any_of(defining.begin(), defining.end(), [&](const std::string& extension) {
            return enabled_extensions.count(extension) ||
                   promoted_to_version_at_most(vk_, extension, api_version);
        });
        if (!declared) {
            issues.push_back("Structure '" + structure + "' in profile '" + profile_name +
                             "' belongs to extension '" + *defining.begin() +
                             "' which is not declared in extensions");
        }
    }
    return issues;
}

// Compares each member with its aliases in other structures of the same category. `checked`
// belongs to the caller and is both read and extended here, so pairs already in it are passed
// over.
std::vector<std::string> VulkanProfilesDataValidation::validate_aliased_capabilities(
    const std::string& profile_name, const Json& category, CheckedPairs& checked) const {
    std::vector<std::string> issues;
    if (!category.is_object()) return issues;
    for (auto s = category.begin(); s != category.end(); ++s) {
        if (!s->is_object()) continue;
        for (auto m = s->begin(); m != s->end(); ++m) {
            if (!checked.emplace(s.key(), m.key()).second) continue;
            const auto& aliases =
                model::gatherCapabilityAliases(vk_, model::StructCapabilityAlias(s.key(), m.key()));
            for (const auto& alias : aliases) {
                if (!alias.is_struct()) continue;
                // Marks the other side as done, so a mismatch between two aliases is reported from
                // whichever comes first in the category and not again from its partner.
                checked.emplace(alias.struct_, alias.member);
                const Json* other_struct = member(category, alias.struct_.c_str());
                // An alias the profile does not set is no conflict; both sides must be present to
                // disagree.
                if (!other_struct) continue;
                const Json* other = member(*other_struct, alias.member.c_str());
                if (!other || same_capability_value(*m, *other)) continue;
                issues.push_back("Member '" + m.key() + "' in structure '" + s.key() + "' (value: " +
                                 base::write_json_compact(*m) + ") has mismatching value with member '" +
                                 alias.member + "' in aliased structure '" + alias.struct_ + "' (value: " +
                                 base::write_json_compact(*other) + ") in profile '" + profile_name + "'");
            }
        }
    }
    return issues;
}

}  // namespace caplume::schema
