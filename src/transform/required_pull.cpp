#include "transform/required_pull.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "base/error.h"
#include "base/file_io.h"
#include "base/logging.h"
#include "model/registry_queries.h"
#include "profiles/capability_rules.h"
#include "profiles/profile_combine.h"
#include "transform/canonical.h"
#include "transform/document_access.h"
#include "transform/profile_checks.h"
#include "transform/version_blocks.h"

namespace caplume::transform {

using model::ExtensionVersions;
using model::VK_VERSION;
using model::VulkanObject;
using profiles::DocumentMap;

namespace {

bool has_block(const Json& document, const std::string& name) {
    const Json* blocks = member(document, "capabilities");
    return blocks && blocks->is_object() && blocks->contains(name);
}

std::vector<std::string> extension_names(const Json& block) {
    std::vector<std::string> names;
    const Json* extensions = member(block, "extensions");
    if (!extensions) return names;
    if (extensions->is_object()) {
        for (auto it = extensions->begin(); it != extensions->end(); ++it) names.push_back(it.key());
    } else if (extensions->is_array()) {
        names = profiles::string_items(extensions);
    }
    return names;
}

void add_extension_names(const Json& capabilities, profiles::ExtensionSet& into) {
    const Json* extensions = member(capabilities, "extensions");
    if (extensions && extensions->is_object())
        for (auto it = extensions->begin(); it != extensions->end(); ++it) into.insert(it.key());
}

const Json& part_or_empty(const Json& capabilities, std::string_view key) {
    static const Json empty = Json::object();
    const Json* m = member(capabilities, key);
    return m && m->is_object() ? *m : empty;
}

// Deep-merges `source` into the block's member `key` when there is
// something to merge (the member is created then); a member of another
// shape is left alone.
void merge_into_block(Json& block, const std::string& key, const Json& source) {
    if (!source.is_object() || source.empty()) return;
    if (Json* target = ensure_object(block, key)) profiles::deep_merge_dict(*target, source);
}

// Pulled properties merged into a block: a value the block states stays
// unless the pulled requirement is stronger by the member's limit type.
// A member the block states under another name of it is merged there, so
// the block never states one member twice with different values.
void merge_properties_into_block(const VulkanObject& vk, Json& block, const Json& source) {
    if (!source.is_object() || source.empty()) return;
    Json* target = ensure_object(block, "properties");
    if (!target) return;
    Json renamed = Json::object();
    for (auto s = source.begin(); s != source.end(); ++s) {
        if (!s->is_object()) continue;
        for (auto m = s->begin(); m != s->end(); ++m) {
            std::string structure = s.key(), name = m.key();
            const Json* own = object_member(*target, structure);
            if (!own || !own->contains(name))
                for (const model::CapabilityAlias& alias :
                     model::gatherStructCapabilityAliases(vk, s.key(), m.key()))
                    if (const Json* other =
                            alias.is_struct() ? object_member(*target, alias.struct_) : nullptr;
                        other && other->contains(alias.member)) {
                        structure = alias.struct_;
                        name = alias.member;
                        break;
                    }
            renamed[structure][name] = *m;
        }
    }
    profiles::merge_properties_by_limit_type(vk, *target, renamed);
}

// The profile's only block, when its list names exactly one block (an
// object); otherwise null.
const Json* single_own_block(const Json& document, const Json& entry) {
    const Json* blocks = member(document, "capabilities");
    const Json* list = member(entry, "capabilities");
    if (!blocks || !blocks->is_object() || !list) return nullptr;
    std::vector<std::string> names = profiles::collect_block_names(*list);
    if (names.size() != 1) return nullptr;
    const Json* block = member(*blocks, names.front());
    return block && block->is_object() ? block : nullptr;
}

std::string version_suffix(VK_VERSION v) { return std::to_string(v.major()) + std::to_string(v.minor()); }

// A pulled true feature that the block states false under another name of
// the member: the stated name gets the requirement too, else the block
// would ask for the member and not ask for it at once.
void raise_stated_aliases(const VulkanObject& vk, Json& block, const Json& pulled) {
    Json* stated = object_member(block, "features");
    if (!stated || !pulled.is_object()) return;
    for (auto s = pulled.begin(); s != pulled.end(); ++s) {
        if (!s->is_object()) continue;
        for (auto m = s->begin(); m != s->end(); ++m) {
            if (!m->is_boolean() || !m->get<bool>()) continue;
            for (const model::CapabilityAlias& alias :
                 model::gatherStructCapabilityAliases(vk, s.key(), m.key())) {
                if (!alias.is_struct()) continue;
                Json* structure = object_member(*stated, alias.struct_);
                Json* value = structure ? member(*structure, alias.member) : nullptr;
                if (value && value->is_boolean() && !value->get<bool>()) *value = true;
            }
        }
    }
}

}  // namespace

void add_stated_properties(Json& document, const std::vector<std::string>& block_names,
                           CapabilityContext& context) {
    // A value a later block states is as much the profile's as one an
    // earlier block states: a pulled default must not contradict either.
    for (const std::string& name : block_names)
        if (const Json* block = block_of(document, name))
            if (const Json* properties = object_member(*block, "properties"))
                profiles::deep_merge_dict(context.stated, *properties);
}

namespace {

bool feature_held(const VulkanObject& vk, const ContextFeatures& held, const std::string& structure,
                  const std::string& member);

// More required profiles than any real profile has; past this the pull
// stops with an error rather than spend unbounded time.
constexpr size_t kMaxRequiredProfiles = 1000;

// The state of one run of the pull: the blocks it created (which it may
// keep filling), and the warnings already given (the dependency closure
// asks the same questions several times).
class Pull {
  public:
    Pull(const VulkanObject& vk, const std::vector<PullBits>& pull)
        : vk_(vk), pull_(pull), settings_(pull_settings(pull)), versions_(model_core_versions(vk)) {}

    void dependencies_of_block(VK_VERSION version, Json& block, const CapabilityContext* context,
                               std::string_view profile_name);
    // The blocks of one profile, in list order, each after the context of
    // its required profiles (`parents`) and its earlier blocks.
    void dependencies_of_profile(Json& document, const Json& entry, const std::string& name,
                                 VK_VERSION version, const Json& parents);
    void dependencies_of_file(Json& document, const DocumentMap* map);
    void dependencies_of_files(DocumentMap& map);
    void required_of_files(DocumentMap& map);
    void required_of_profile(DocumentMap& map, const std::string& name, std::set<std::string>& processed);
    void split_disjunction(Json& document, const std::string& profile_name, const std::string& block_name,
                           const profiles::OneOfRequirement& d);

  private:
    struct Profile {
        DocumentMap& map;
        Json& document;
        std::string name;
        VK_VERSION version;
        Json parents = Json::object();  // what the required profiles collect
        CapabilityContext context;
        // The context joined with everything the profile states itself.
        CapabilityContext explicit_context;

        // The extensions and true features of the required profiles.
        profiles::ExtensionSet parents_extensions;
        profiles::FeatureSet parents_features;

        // The extension names and true features of current(), without
        // merging the blocks.
        std::pair<profiles::ExtensionSet, profiles::FeatureSet> enabled() {
            std::pair<profiles::ExtensionSet, profiles::FeatureSet> out{parents_extensions, parents_features};
            const Json* blocks = member(document, "capabilities");
            const Json* list = member(entry(), "capabilities");
            if (!blocks || !list) return out;
            for (const std::string& name : profiles::collect_block_names(*list)) {
                const Json* block = member(*blocks, name);
                if (!block || !block->is_object()) continue;
                add_extension_names(*block, out.first);
                profiles::add_true_features(part_or_empty(*block, "features"), out.second);
            }
            return out;
        }

        // The extension names of enabled() alone.
        profiles::ExtensionSet enabled_extensions() {
            profiles::ExtensionSet out = parents_extensions;
            const Json* blocks = member(document, "capabilities");
            const Json* list = member(entry(), "capabilities");
            if (!blocks || !list) return out;
            for (const std::string& name : profiles::collect_block_names(*list))
                if (const Json* block = member(*blocks, name); block && block->is_object())
                    add_extension_names(*block, out);
            return out;
        }

        Json& entry() { return document["profiles"][name]; }
        // The round of the stages under way (see pull_single).
        int round = 0;
        // The block the primary stage folds the profile's core requirements
        // into.
        std::optional<std::string> primary_target;
    };

    ExtensionVersions closure(VK_VERSION version, const std::vector<std::string>& names,
                              std::string_view profile_name);
    ExtensionVersions closure_of(VK_VERSION version, const std::vector<std::string>& names,
                                 std::string_view profile_name);
    void warn_once(const std::vector<std::string>& messages);

    // The collections of the profile's required profiles, merged (see
    // ParentCollections).
    Json parents_collection(const DocumentMap& map, const Json& entry) {
        return collections(map).of_parents(entry);
    }
    ParentCollections& collections(const DocumentMap& map) {
        if (!finished_) finished_.emplace(map);
        return *finished_;
    }
    // Throws when a profile reaches more required profiles than the pull follows.
    void check_reach(const DocumentMap& map);

    void pull_single(DocumentMap& map, Json& document, const std::string& name);
    void transition_stage(Profile& p);
    void primary_stage(Profile& p);
    void extension_stage(Profile& p);
    void fold_block(Profile& p, const std::string& name);

    // Creates the block (before the block `before` in the document's
    // blocks, or at the end) unless it exists. An existing block is the
    // pull's to fill when this run created it, or when the profile that
    // needs it (`owner`) already lists it: an earlier run, or another
    // transform since, made it for that profile. Any other existing block
    // must already hold `content`, else the generated name collides.
    void claim_block(Json& document, const std::string& name, const Json& content, const Json& owner,
                     const std::string& purpose, std::optional<std::string> before = std::nullopt);

    // What the blocks of the profile the dependency pull is on state
    // (merged on first need), unless the context brings its own.
    const Json& stated_for(const CapabilityContext& ctx) {
        if (!ctx.stated.empty() || !stated_document_) return ctx.stated;
        if (!stated_cache_) {
            CapabilityContext merged;
            add_stated_properties(*stated_document_, stated_blocks_, merged);
            stated_cache_ = std::move(merged.stated);
        }
        return *stated_cache_;
    }
    Json* stated_document_ = nullptr;
    std::vector<std::string> stated_blocks_;
    std::optional<Json> stated_cache_;

    const VulkanObject& vk_;
    const std::vector<PullBits>& pull_;
    PullSettings settings_;
    std::vector<VK_VERSION> versions_;
    std::set<std::pair<const Json*, std::string>> created_;
    // The collections of the current pass, over the map it walks.
    std::optional<ParentCollections> finished_;
    bool reach_checked_ = false;
    std::unordered_set<std::string> warned_;
    // Extension name and version -> its dependency answer, one per run.
    std::unordered_map<std::string, std::pair<ExtensionVersions, std::vector<std::string>>> answers_;
    // Extension name and version -> its answer, when it gave no warning.
    std::unordered_map<std::string, ExtensionVersions> quiet_answers_;
    // Version, profile and extension list -> the closed list.
    std::unordered_map<std::string, ExtensionVersions> closures_;
};

void Pull::warn_once(const std::vector<std::string>& messages) {
    for (const std::string& m : messages)
        if (warned_.insert(m).second) base::log_warning(m);
}

ExtensionVersions Pull::closure(VK_VERSION version, const std::vector<std::string>& names,
                                std::string_view profile_name) {
    // A block's list is closed again on every pass and round over it; the
    // answer (and its warnings, already given) stays the same.
    std::string list_key = version.name() + '\x1f' + std::string(profile_name);
    for (const std::string& name : names) list_key += '\x1f' + name;
    auto known = closures_.find(list_key);
    if (known != closures_.end()) return known->second;
    return closures_.emplace(std::move(list_key), closure_of(version, names, profile_name)).first->second;
}

ExtensionVersions Pull::closure_of(VK_VERSION version, const std::vector<std::string>& names,
                                   std::string_view profile_name) {
    // The answer for a list is the answers for its names one by one, in
    // order, without repetition; each name is asked once per run.
    auto answer_for = [&](const std::vector<std::string>& current) {
        ExtensionVersions out;
        std::unordered_set<std::string> seen;
        for (const std::string& name : current) {
            // The profile's name shows only in the warnings: an answer
            // without warnings serves every profile.
            std::string quiet_key = name + '\x1f' + version.name();
            const ExtensionVersions* answer = nullptr;
            if (auto quiet = quiet_answers_.find(quiet_key); quiet != quiet_answers_.end()) {
                answer = &quiet->second;
            } else {
                std::string key = quiet_key + '\x1f' + std::string(profile_name);
                auto it = answers_.find(key);
                if (it == answers_.end()) {
                    std::vector<std::string> messages;
                    ExtensionVersions one = model::gatherDependentExtensions(
                        vk_, version, settings_.ignore_extension_versions, {name}, profile_name, &messages);
                    if (messages.empty()) {
                        answer = &quiet_answers_.emplace(std::move(quiet_key), std::move(one)).first->second;
                    } else {
                        it = answers_.emplace(key, std::make_pair(std::move(one), std::move(messages))).first;
                    }
                }
                if (!answer) {
                    warn_once(it->second.second);
                    answer = &it->second.first;
                }
            }
            for (const auto& [ext, v] : *answer)
                if (seen.insert(ext).second) out.emplace_back(ext, v);
        }
        return out;
    };
    // Until the set of names stops changing (a fixed point exists: past the
    // first answer the known names only grow); bounded all the same.
    std::vector<std::string> current = names;
    ExtensionVersions answer;
    for (size_t round = 0; round <= vk_.extensions.size() + 1; ++round) {
        answer = answer_for(current);
        std::vector<std::string> next;
        for (const auto& [ext, v] : answer) next.push_back(ext);
        std::set<std::string> a(current.begin(), current.end()), b(next.begin(), next.end());
        if (a == b) break;
        current = std::move(next);
    }
    return answer;
}

void Pull::dependencies_of_block(VK_VERSION version, Json& block, const CapabilityContext* context,
                                 std::string_view profile_name) {
    if (!block.is_object()) return;
    Json* extensions = member(block, "extensions");
    if (!extensions || !extensions->is_object()) return;
    static const CapabilityContext empty_context;
    const CapabilityContext& ctx = context ? *context : empty_context;

    std::vector<std::string> own = extension_names(block);
    ExtensionVersions closed = closure(version, own, profile_name);
    std::unordered_map<std::string, int64_t> closed_versions;
    for (const auto& [ext, v] : closed) closed_versions.emplace(ext, v);

    Json rebuilt = Json::object();
    for (const std::string& ext : own) {
        auto it = closed_versions.find(ext);
        if (it != closed_versions.end()) rebuilt[ext] = it->second;
    }
    for (const auto& [ext, v] : closed)
        if (!rebuilt.contains(ext) && !ctx.extensions.count(ext)) rebuilt[ext] = v;
    *extensions = std::move(rebuilt);

    profiles::ExtensionSet enabled_exts = ctx.extensions;
    std::vector<std::string> names = extension_names(block);
    enabled_exts.insert(names.begin(), names.end());
    profiles::FeatureSet enabled_features = ctx.features;
    profiles::add_true_features(part_or_empty(block, "features"), enabled_features);

    for (const std::string& ext : names) {
        Json features = profiles::gatherSatisfiedExtensionRequiredFeatures(vk_, ext, version, enabled_exts,
                                                                           enabled_features)
                            .features;
        Json kept = filter_features_against_context(vk_, features, ctx.features, settings_.override_core);
        if (!kept.empty()) {
            raise_stated_aliases(vk_, block, kept);
            merge_into_block(block, "features", kept);
            profiles::add_true_features(kept, enabled_features);
        }
        Json properties = profiles::gatherSatisfiedExtensionRequiredProperties(
            vk_, ext, version, enabled_exts, enabled_features, settings_.ignore_unsupported);
        if (properties.empty()) continue;
        merge_properties_into_block(
            vk_, block,
            drop_stated_properties(
                vk_,
                filter_properties_against_context(vk_, properties, ctx.properties, settings_.override_core),
                stated_for(ctx)));
    }
}

void Pull::dependencies_of_profile(Json& document, const Json& entry, const std::string& name,
                                   VK_VERSION version, const Json& parents) {
    CapabilityContext context;
    update_context_from_capabilities(parents, context);
    const std::vector<std::string> block_names =
        profiles::collect_block_names(entry.value("capabilities", Json()));
    // What the profile's blocks state is merged only if a pulled property
    // needs it (most blocks pull none).
    stated_document_ = &document;
    stated_blocks_ = block_names;
    stated_cache_.reset();
    // What the profile's version adds to a block older profiles share goes
    // into its version block.
    VersionBlocks shared(vk_, document, name, version);
    for (size_t i = 0; i < block_names.size(); ++i) {
        Json* block = block_of(document, block_names[i]);
        if (!block) continue;
        dependencies_of_block(version, *block, &context, name);
        // Each block sees the ones before it; nothing reads the context
        // after the last.
        if (i + 1 < block_names.size()) update_context_from_capabilities(*block, context);
    }
    stated_document_ = nullptr;
    shared.settle();
}

void Pull::dependencies_of_file(Json& document, const DocumentMap* map) {
    Json* profiles_entry = object_member(document, "profiles");
    if (!profiles_entry) return;
    DocumentMap* all = const_cast<DocumentMap*>(map);
    for (const std::string& name : parents_first_order(*profiles_entry)) {
        const Json& entry = document["profiles"][name];
        if (!entry.is_object()) continue;
        VK_VERSION version = profile_api_version(entry, name);
        Json parents = Json::object();
        if (all) parents = parents_collection(*all, entry);
        dependencies_of_profile(document, entry, name, version, parents);
        if (all) collections(*all).finish(document, entry, std::move(parents));
    }
}

void Pull::dependencies_of_files(DocumentMap& map) {
    check_reach(map);
    finished_.reset();
    for (const std::string& path : profiles::get_topologically_sorted_file_keys(map))
        if (Json* document = map.find(path)) dependencies_of_file(*document, &map);
    finished_.reset();
}

void Pull::check_reach(const DocumentMap& map) {
    if (reach_checked_) return;
    reach_checked_ = true;
    // Name -> required profiles of its first definition.
    std::unordered_map<std::string, std::vector<std::string>> parents;
    std::vector<std::string> order;
    for (const auto& [path, document] : map) {
        const Json* profiles_entry = member(document, "profiles");
        if (!profiles_entry || !profiles_entry->is_object()) continue;
        for (auto it = profiles_entry->begin(); it != profiles_entry->end(); ++it)
            if (parents.emplace(it.key(), profiles::string_items(member(*it, "profiles"))).second)
                order.push_back(it.key());
    }
    for (const std::string& name : order) {
        std::unordered_set<std::string> reached;
        std::vector<const std::string*> stack{&name};
        while (!stack.empty()) {
            const std::string* top = stack.back();
            stack.pop_back();
            auto edges = parents.find(*top);
            if (edges == parents.end()) continue;
            for (const std::string& p : edges->second) {
                if (p == name || !parents.count(p) || !reached.insert(p).second) continue;
                if (reached.size() > kMaxRequiredProfiles)
                    throw base::Error(
                        "Profile '" + name + "' requires more than " + std::to_string(kMaxRequiredProfiles) +
                        " profiles, directly or through others; the required-capability pull does "
                        "not follow so many (nothing was written)");
                stack.push_back(&p);
            }
        }
    }
}

void Pull::required_of_files(DocumentMap& map) {
    dependencies_of_files(map);
    finished_.reset();
    std::set<std::string> processed;
    for (const std::string& path : profiles::get_topologically_sorted_file_keys(map)) {
        Json* document = map.find(path);
        if (!document) continue;
        Json* profiles_entry = object_member(*document, "profiles");
        if (!profiles_entry) continue;
        std::vector<std::string> names;
        for (auto it = profiles_entry->begin(); it != profiles_entry->end(); ++it) names.push_back(it.key());
        for (const std::string& name : names) required_of_profile(map, name, processed);
    }
    finished_.reset();
}

void Pull::required_of_profile(DocumentMap& map, const std::string& name, std::set<std::string>& processed) {
    // Required profiles first, in list order, each once: a depth-first walk
    // with an explicit stack, the profile itself pulled after its parents.
    struct Frame {
        std::string name;
        std::vector<std::string> parents;
        size_t next = 0;
    };
    auto open = [&](const std::string& n, std::vector<Frame>& stack) {
        if (!processed.insert(n).second) return;
        auto [entry, document] = find_profile_in_files_dict(map, n);
        if (!entry) return;
        stack.push_back({n, entry->is_object() ? profiles::string_items(member(*entry, "profiles"))
                                               : std::vector<std::string>{}});
    };
    check_reach(map);
    std::vector<Frame> stack;
    open(name, stack);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.parents.size()) {
            std::string parent = top.parents[top.next++];
            open(parent, stack);
            continue;
        }
        std::string done = std::move(top.name);
        stack.pop_back();
        auto [entry, document] = find_profile_in_files_dict(map, done);
        if (entry && document && entry->is_object()) pull_single(map, *document, done);
    }
}

void Pull::pull_single(DocumentMap& map, Json& document, const std::string& name) {
    if (!ensure_object(document, "capabilities")) return;
    Json& entry = document["profiles"][name];
    if (!entry.is_object()) return;
    auto caps = entry.find("capabilities");
    if (caps == entry.end())
        entry["capabilities"] = Json::array();
    else if (!caps->is_array())
        return;

    Profile p{map, document, name,        profile_api_version(entry, name), Json::object(), {}, {}, {},
              {},  0,        std::nullopt};
    std::vector<std::string> required = profiles::string_items(member(entry, "profiles"));
    if (!required.empty()) {
        p.parents = parents_collection(map, entry);
        update_context_from_capabilities(p.parents, p.context);
        p.parents_extensions = p.context.extensions;
        p.parents_features = p.context.features;
    }

    // What the extension stage enables can meet conditions of requirements
    // the stages before it found unmet (a feature an extension requires is
    // the condition of a core limit): the stages run again until what the
    // profile enables stops growing, so a second pull finds nothing to add.
    const CapabilityContext inherited = p.context;
    constexpr int kMaxRounds = 4;
    for (int round = 0; round < kMaxRounds; ++round) {
        // What the stages add to a block that older profiles share goes
        // into the profile's version block (the primary stage writes there
        // directly), settled before the next round reads the blocks.
        VersionBlocks shared(vk_, document, name, p.version);
        // The dependency pull of every block ran before the first round;
        // a later round runs it again, as the features it sees have grown.
        p.round = round;
        if (round > 0) {
            dependencies_of_profile(document, p.entry(), name, p.version, p.parents);
            p.context = inherited;
        }
        p.explicit_context = p.context;
        // What the profile states itself: its blocks merged (one block is
        // read where it is rather than copied).
        const Json* own = single_own_block(document, p.entry());
        Json merged = Json::object();
        if (!own) {
            merge_own_blocks(document, p.entry(), merged);
            own = &merged;
        }
        profiles::add_true_features(part_or_empty(*own, "features"), p.explicit_context.features);
        profiles::deep_merge_dict(p.explicit_context.properties, part_or_empty(*own, "properties"));
        auto [extensions_before, features_before] = p.enabled();

        if (!required.empty())
            transition_stage(p);
        else
            primary_stage(p);
        extension_stage(p);
        shared.settle();
        auto [extensions_after, features_after] = p.enabled();
        if (extensions_after.size() == extensions_before.size() &&
            features_after.size() == features_before.size())
            break;
    }
    // What the extension stage added to the primary block after it was
    // folded is folded and completed too, as a second pull would.
    if (p.primary_target) fold_block(p, *p.primary_target);
    // What children of this profile collect from it.
    collections(map).finish(p.document, p.entry(), std::move(p.parents));
}

void Pull::claim_block(Json& document, const std::string& name, const Json& content, const Json& owner,
                       const std::string& purpose, std::optional<std::string> before) {
    Json& blocks = document["capabilities"];
    auto existing = blocks.find(name);
    if (existing != blocks.end()) {
        if (created_.count({&document, name})) return;
        if (const Json* list = member(owner, "capabilities")) {
            std::vector<std::string> used = profiles::collect_block_names(*list);
            if (std::find(used.begin(), used.end(), name) != used.end()) return;
        }
        if (existing->is_object() && profiles::is_property_satisfied(&*existing, &content, name)) return;
        throw base::Error("The block '" + name + "' that the pull would create for " + purpose +
                          " already exists with other content; rename it (nothing was written)");
    }
    created_.insert({&document, name});
    if (!before || !blocks.contains(*before)) {
        blocks[name] = Json::object();
        return;
    }
    Json rebuilt = Json::object();
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        if (it.key() == *before) rebuilt[name] = Json::object();
        rebuilt[it.key()] = std::move(it.value());
    }
    blocks = std::move(rebuilt);
}

void Pull::transition_stage(Profile& p) {
    for (const std::string& parent : profiles::string_items(member(p.entry(), "profiles"))) {
        auto [parent_entry, parent_document] = find_profile_in_files_dict(p.map, parent);
        if (!parent_entry || !parent_entry->is_object()) continue;
        VK_VERSION parent_version = profile_api_version(*parent_entry, parent);
        if (!(p.version > parent_version)) continue;

        auto [enabled_exts, enabled_features] = p.enabled();
        enabled_exts.insert(p.context.extensions.begin(), p.context.extensions.end());

        Json features = Json::object(), properties = Json::object();
        for (VK_VERSION v : versions_) {
            if (!(v > parent_version) || v > p.version) continue;
            Json f = profiles::gatherSatisfiedCoreRequiredFeaturesForVersion(vk_, v, p.version, enabled_exts,
                                                                             enabled_features)
                         .features;
            profiles::deep_merge_dict(features, f);
            profiles::add_true_features(f, enabled_features);
            profiles::deep_merge_dict(properties, profiles::gatherSatisfiedCoreRequiredPropertiesForVersion(
                                                      vk_, v, p.version, enabled_exts, enabled_features,
                                                      settings_.ignore_unsupported));
        }
        CanonicalCapabilities canonical = canonicalize_capabilities_for_version(
            vk_, p.version,
            filter_features_against_context(vk_, features, p.explicit_context.features,
                                            settings_.override_core),
            filter_properties_against_context(vk_, properties, p.explicit_context.properties,
                                              settings_.override_core));
        populate_missing_structure_defaults(vk_, canonical.features, canonical.properties,
                                            settings_.ignore_unsupported, &p.explicit_context);
        if (canonical.features.empty() && canonical.properties.empty()) continue;

        std::string block_name = parent + "_to_vulkan" + version_suffix(p.version);
        // The anchor: the first block name of the list other than the
        // transition block, or the first of a list of alternatives.
        std::optional<std::string> anchor;
        for (const Json& item : p.entry()["capabilities"]) {
            if (item.is_string() && item.get<std::string>() != block_name) {
                anchor = item.get<std::string>();
                break;
            }
            if (item.is_array() && !item.empty() && item[0].is_string()) {
                anchor = item[0].get<std::string>();
                break;
            }
        }
        Json content = Json::object();
        if (!canonical.features.empty()) content["features"] = canonical.features;
        if (!canonical.properties.empty()) content["properties"] = canonical.properties;
        claim_block(p.document, block_name, content, p.entry(),
                    "the transition of profile '" + p.name + "' from profile '" + parent + "' to Vulkan " +
                        std::to_string(p.version.major()) + "." + std::to_string(p.version.minor()),
                    anchor);
        Json* block = block_of(p.document, block_name);
        if (!block) continue;  // an existing block of another shape: left alone
        merge_into_block(*block, "features", canonical.features);
        merge_properties_into_block(vk_, *block, canonical.properties);

        Json& list = p.entry()["capabilities"];
        Json reordered = Json::array({block_name});
        for (const Json& item : list)
            if (!(item.is_string() && item.get<std::string>() == block_name)) reordered.push_back(item);
        list = std::move(reordered);
        block_lists_changed();
        update_context_from_capabilities(*block, p.context);
    }
}

void Pull::primary_stage(Profile& p) {
    std::optional<std::string> primary;
    for (const Json& item : p.entry()["capabilities"]) {
        std::optional<std::string> candidate;
        if (item.is_string()) candidate = item.get<std::string>();
        if (item.is_array() && !item.empty() && item[0].is_string()) candidate = item[0].get<std::string>();
        if (candidate && has_block(p.document, *candidate)) {
            primary = candidate;
            break;
        }
    }
    if (!primary || !block_of(p.document, *primary)) return;
    // A block that profiles of an older version share gets none of this
    // profile's core requirements: they go into a block of its own version,
    // listed right after the shared one.
    const bool shared = shared_with_older(p.document, p.name, *primary, p.version);
    const std::string target = shared ? version_block_name(*primary, p.version) : *primary;

    auto [enabled_exts, enabled_features] = p.enabled();

    Json features = Json::object(), properties = Json::object();
    for (VK_VERSION v : versions_) {
        if (v > p.version) continue;
        Json f = profiles::gatherSatisfiedCoreRequiredFeaturesForVersion(vk_, v, p.version, enabled_exts,
                                                                         enabled_features)
                     .features;
        profiles::deep_merge_dict(features, f);
        profiles::add_true_features(f, enabled_features);
        profiles::deep_merge_dict(
            properties, profiles::gatherSatisfiedCoreRequiredPropertiesForVersion(
                            vk_, v, p.version, enabled_exts, enabled_features, settings_.ignore_unsupported));
    }
    CanonicalCapabilities core = canonicalize_capabilities_for_version(
        vk_, p.version,
        filter_features_against_context(vk_, features, p.explicit_context.features, settings_.override_core),
        filter_properties_against_context(vk_, properties, p.explicit_context.properties,
                                          settings_.override_core));
    populate_missing_structure_defaults(vk_, core.features, core.properties, settings_.ignore_unsupported,
                                        &p.explicit_context);
    // A later round with nothing new to add: the block was folded and
    // completed by the first.
    if (p.round > 0 && core.features.empty() && core.properties.empty()) return;
    if (shared) {
        if (core.features.empty() && core.properties.empty()) return;
        Json content = Json::object();
        if (!core.features.empty()) content["features"] = core.features;
        if (!core.properties.empty()) content["properties"] = core.properties;
        claim_version_block(p.document, p.name, *primary, p.version, content);
    }

    Json& block = *block_of(p.document, target);
    merge_into_block(block, "features", core.features);
    merge_properties_into_block(vk_, block, core.properties);
    p.primary_target = target;
    fold_block(p, target);
}

void Pull::fold_block(Profile& p, const std::string& name) {
    Json* found = block_of(p.document, name);
    if (!found) return;
    Json& block = *found;
    // The whole block folded into the bundles of the version and completed.
    Json* block_features = member(block, "features");
    Json* block_properties = member(block, "properties");
    bool features_ok = block_features && block_features->is_object();
    bool properties_ok = block_properties && block_properties->is_object();
    if (!features_ok && !properties_ok) return;
    CanonicalCapabilities whole =
        canonicalize_capabilities_for_version(vk_, p.version, features_ok ? *block_features : Json::object(),
                                              properties_ok ? *block_properties : Json::object());
    populate_missing_structure_defaults(vk_, whole.features, whole.properties, settings_.ignore_unsupported,
                                        &p.explicit_context);
    if (features_ok && !whole.features.empty()) *block_features = std::move(whole.features);
    if (properties_ok && !whole.properties.empty()) *block_properties = std::move(whole.properties);
    // A false that asks for nothing gives way to a true the profile states
    // for the member elsewhere, under any of its names (an alternative, an
    // extension structure the fold keeps): both would read as a contradiction.
    if (Json* folded = object_member(block, "features")) {
        const profiles::FeatureSet listed = p.enabled().second;
        for (auto s = folded->begin(); s != folded->end(); ++s) {
            if (!s->is_object()) continue;
            std::vector<std::string> dropped;
            for (auto m = s->begin(); m != s->end(); ++m)
                if (m->is_boolean() && !m->get<bool>() &&
                    (feature_held(vk_, p.explicit_context.features, s.key(), m.key()) ||
                     feature_held(vk_, listed, s.key(), m.key())))
                    dropped.push_back(m.key());
            for (const std::string& name : dropped) s->erase(name);
        }
    }
}

void Pull::extension_stage(Profile& p) {
    std::vector<std::string> block_names = profiles::collect_block_names(p.entry()["capabilities"]);
    for (const std::string& block_name : block_names) {
        Json* block = block_of(p.document, block_name);
        if (!block) continue;
        std::vector<std::string> names = extension_names(*block);
        profiles::ExtensionSet enabled_exts = p.enabled_extensions();
        profiles::FeatureSet enabled_features = p.context.features;
        profiles::add_true_features(part_or_empty(*block, "features"), enabled_features);

        for (const std::string& ext : names) {
            profiles::SatisfiedFeatures satisfied = profiles::gatherSatisfiedExtensionRequiredFeatures(
                vk_, ext, p.version, enabled_exts, enabled_features);
            for (const profiles::OneOfRequirement& d : satisfied.one_of)
                split_disjunction(p.document, p.name, block_name, d);
            block = block_of(p.document, block_name);  // the blocks may have moved
            if (!block) break;
            Json kept = filter_features_against_context(vk_, satisfied.features, p.explicit_context.features,
                                                        settings_.override_core);
            raise_stated_aliases(vk_, *block, kept);
            merge_into_block(*block, "features", kept);
            profiles::add_true_features(kept, enabled_features);
            Json properties = profiles::gatherSatisfiedExtensionRequiredProperties(
                vk_, ext, p.version, enabled_exts, enabled_features, settings_.ignore_unsupported);
            if (properties.empty()) continue;
            merge_properties_into_block(
                vk_, *block,
                filter_properties_against_context(vk_, properties, p.explicit_context.properties,
                                                  settings_.override_core));
        }
        // The next block sees this one; the next round starts from the
        // inherited context again.
        if (&block_name == &block_names.back()) break;
        if (Json* b = block_of(p.document, block_name)) update_context_from_capabilities(*b, p.context);
    }
}

void Pull::split_disjunction(Json& document, const std::string& profile_name, const std::string& block_name,
                             const profiles::OneOfRequirement& d) {
    Json* block = block_of(document, block_name);
    if (!block) return;
    int64_t version = 1;
    if (d.ext) {
        Json* extensions = object_member(*block, "extensions");
        if (extensions && extensions->contains(*d.ext)) {
            const Json& v = (*extensions)[*d.ext];
            if (v.is_number_integer()) version = v.get<int64_t>();
            extensions->erase(*d.ext);
            if (extensions->empty()) block->erase("extensions");
        }
    }
    static const Json no_profile = Json::object();
    const Json* profiles_of_document = object_member(document, "profiles");
    const Json* owner_entry = profiles_of_document ? member(*profiles_of_document, profile_name) : nullptr;
    const Json& owner = owner_entry ? *owner_entry : no_profile;
    Json variants = Json::array();
    for (const std::string& field : d.fields) {
        std::string name = block_name + "_" + field;
        Json content = Json::object();
        if (d.ext) content["extensions"] = Json::object({{*d.ext, version}});
        content["features"] = Json::object({{d.struct_, Json::object({{field, true}})}});
        claim_block(
            document, name, content, owner,
            "the alternative '" + field + "' of block '" + block_name + "' (profile '" + profile_name + "')");
        if (Json* variant = block_of(document, name)) {
            if (d.ext)
                if (Json* extensions = ensure_object(*variant, "extensions")) (*extensions)[*d.ext] = version;
            if (Json* features = ensure_object(*variant, "features"))
                if (Json* structure = ensure_object(*features, d.struct_)) (*structure)[field] = true;
        }
        variants.push_back(name);
    }

    // Every profile that uses the block gets the same alternatives, since
    // the extension has left the block for all of them.
    Json* profiles_entry = object_member(document, "profiles");
    if (!profiles_entry) return;
    for (auto it = profiles_entry->begin(); it != profiles_entry->end(); ++it) {
        Json* list = member(*it, "capabilities");
        if (!list || !list->is_array()) continue;
        std::vector<std::string> used = profiles::collect_block_names(*list);
        if (std::find(used.begin(), used.end(), block_name) == used.end()) continue;
        if (std::find(list->begin(), list->end(), variants) != list->end()) continue;
        Json updated = Json::array();
        bool placed = false;
        for (const Json& item : *list) {
            updated.push_back(item);
            if (!placed && item.is_string() && item.get<std::string>() == block_name) {
                updated.push_back(variants);
                placed = true;
            }
        }
        if (!placed) updated.push_back(variants);
        *list = std::move(updated);
    }
    block_lists_changed();
}

bool feature_held(const VulkanObject& vk, const ContextFeatures& held, const std::string& structure,
                  const std::string& member) {
    if (held.contains(structure, member)) return true;
    for (const model::CapabilityAlias& alias : model::gatherStructCapabilityAliases(vk, structure, member))
        if (alias.is_struct() && held.contains(alias.struct_, alias.member)) return true;
    return false;
}

// Adds the default of every member the structure lacks, except members the
// profile already states (`held`, under their own name or an alias): a
// default there would only contradict what the profile requires.
void fill_members(const VulkanObject& vk, const std::string& definition, Json& members,
                  const std::function<bool(const std::string&)>& held) {
    const model::Struct* s = model::getStructByName(vk, definition);
    if (!s || !members.is_object()) return;
    for (const model::Member& m : s->members) {
        if (m.name == "sType" || m.name == "pNext" || members.contains(m.name) || held(m.name)) continue;
        if (std::optional<Json> value = profiles::get_member_unsupported_default(vk, definition, m.name))
            members[m.name] = std::move(*value);
    }
}

}  // namespace

std::vector<VK_VERSION> model_core_versions(const VulkanObject& vk) {
    std::vector<VK_VERSION> versions;
    for (const auto& v : vk.versions) {
        VK_VERSION parsed = VK_VERSION::from_string(v.key);
        if (!parsed.is_none()) versions.push_back(parsed);
    }
    std::sort(versions.begin(), versions.end());
    versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
    return versions;
}

std::vector<std::string> parents_first_order(const Json& profiles_entry) {
    std::vector<std::string> order;
    std::unordered_set<std::string> placed;
    struct Frame {
        std::string name;
        std::vector<std::string> parents;
        size_t next = 0;
    };
    for (auto it = profiles_entry.begin(); it != profiles_entry.end(); ++it) {
        if (!placed.insert(it.key()).second) continue;
        std::vector<Frame> stack{{it.key(), profiles::string_items(member(*it, "profiles"))}};
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.parents.size()) {
                const std::string parent = top.parents[top.next++];
                const Json* entry = member(profiles_entry, parent);
                if (entry && placed.insert(parent).second)
                    stack.push_back({parent, profiles::string_items(member(*entry, "profiles"))});
                continue;
            }
            order.push_back(std::move(top.name));
            stack.pop_back();
        }
    }
    return order;
}

PullSettings pull_settings(const std::vector<PullBits>& pull) {
    auto has = [&](PullBits bit) { return std::find(pull.begin(), pull.end(), bit) != pull.end(); };
    return {has(PullBits::IGNORE_EXTENSION_VERSIONS), has(PullBits::OVERRIDE_CORE_CAPABILITIES),
            has(PullBits::IGNORE_UNSUPPORTED)};
}

void pull_extension_dependencies_capabilities_block(const VulkanObject& vk, VK_VERSION version,
                                                    const std::vector<PullBits>& pull, Json& block,
                                                    const CapabilityContext* context,
                                                    std::string_view profile_name) {
    Pull(vk, pull).dependencies_of_block(version, block, context, profile_name);
}

void pull_extension_dependencies_profiles_file(const VulkanObject& vk, const std::vector<PullBits>& pull,
                                               Json& document, const DocumentMap* map) {
    block_lists_changed();  // other transforms may have run since
    Pull(vk, pull).dependencies_of_file(document, map);
}

void pull_extension_dependencies_profiles_files(const VulkanObject& vk, const std::vector<PullBits>& pull,
                                                DocumentMap& map) {
    block_lists_changed();  // other transforms may have run since
    Pull(vk, pull).dependencies_of_files(map);
}

void pull_required_capabilities_profiles_files(const VulkanObject& vk, const std::vector<PullBits>& pull,
                                               DocumentMap& map) {
    block_lists_changed();  // other transforms may have run since
    Pull(vk, pull).required_of_files(map);
}

void pull_required_capabilities_stage(const VulkanObject& vk, const std::vector<PullBits>& pull,
                                      DocumentMap& map) {
    block_lists_changed();  // other transforms may have run since
    Pull run(vk, pull);
    run.dependencies_of_files(map);
    run.required_of_files(map);
}

void pull_required_capabilities_single_profile(const VulkanObject& vk, const std::vector<PullBits>& pull,
                                               DocumentMap& map, const std::string& profile_name,
                                               std::set<std::string>& processed) {
    block_lists_changed();  // other transforms may have run since
    Pull(vk, pull).required_of_profile(map, profile_name, processed);
}

std::pair<Json*, Json*> find_profile_in_files_dict(DocumentMap& map, const std::string& profile_name) {
    for (auto& [path, document] : map) {
        Json* profiles_entry = object_member(document, "profiles");
        if (!profiles_entry) continue;
        auto it = profiles_entry->find(profile_name);
        if (it != profiles_entry->end()) return {&*it, &document};
    }
    return {nullptr, nullptr};
}

void populate_missing_structure_defaults(const VulkanObject& vk, Json& features, Json& properties,
                                         bool ignore_unsupported, const CapabilityContext* held) {
    if (ignore_unsupported) return;
    auto held_feature = [&](const std::string& structure) {
        return [&vk, held, structure](const std::string& member) {
            return held && feature_held(vk, held->features, structure, member);
        };
    };
    auto held_property = [&](const std::string& structure) {
        return [&vk, held, structure](const std::string& member) {
            return held && get_parent_property_value(held->properties, structure, member, vk) != nullptr;
        };
    };
    if (features.is_object())
        for (auto it = features.begin(); it != features.end(); ++it)
            fill_members(vk, it.key(), it.value(), held_feature(it.key()));
    if (!properties.is_object()) return;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (it.key() != "VkPhysicalDeviceProperties") {
            fill_members(vk, it.key(), it.value(), held_property(it.key()));
            continue;
        }
        if (!it.value().is_object()) continue;
        // Limits and sparse properties are looked up under
        // VkPhysicalDeviceProperties in a properties map.
        if (Json* limits = ensure_object(it.value(), "limits"))
            fill_members(vk, "VkPhysicalDeviceLimits", *limits, held_property("VkPhysicalDeviceProperties"));
        if (Json* sparse = ensure_object(it.value(), "sparseProperties"))
            fill_members(vk, "VkPhysicalDeviceSparseProperties", *sparse,
                         held_property("VkPhysicalDeviceProperties"));
    }
}

void process_or_disjunction(const VulkanObject& vk, Json& document, const std::string& profile_name,
                            const std::string& block_name, const profiles::OneOfRequirement& disjunction) {
    static const std::vector<PullBits> none;
    Pull(vk, none).split_disjunction(document, profile_name, block_name, disjunction);
}

}  // namespace caplume::transform
