#pragma once
// The required-capability pull (`--pull required-capabilities`): turns
// implicit profiles into explicit ones. Each block's extensions are closed
// under their registry dependencies, with the features and limits those
// extensions require; each profile receives what its core version requires
// (a child, what the versions between its parents' and its own require, in
// a transition block `<parent>_to_vulkan<major><minor>`); requirements that
// name alternative features become variant blocks `<block>_<feature>`.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/vk_version.h"
#include "model/vulkan_object.h"
#include "profiles/profile_files.h"
#include "profiles/requirement_queries.h"
#include "transform/context.h"
#include "transform/transform_bits.h"

namespace caplume::transform {

// The core versions of the model, ascending.
std::vector<model::VK_VERSION> model_core_versions(const model::VulkanObject& vk);

// Adds the properties the listed blocks state to the context.
void add_stated_properties(Json& document, const std::vector<std::string>& block_names,
                           CapabilityContext& context);

// The modifiers of the pull options.
struct PullSettings {
    bool ignore_extension_versions = false;
    bool override_core = false;
    bool ignore_unsupported = false;
};
PullSettings pull_settings(const std::vector<PullBits>& pull);

// The extension-dependency pull of one block: closes its extensions (to a
// fixed point), keeps its own first, adds dependencies the context lacks,
// and merges the features and properties the extensions require that the
// context does not hold. `context` may be null (empty); it is not changed.
void pull_extension_dependencies_capabilities_block(const model::VulkanObject& vk, model::VK_VERSION version,
                                                    const std::vector<PullBits>& pull, Json& block,
                                                    const CapabilityContext* context,
                                                    std::string_view profile_name = "");
// Every profile of one document, its blocks in list order; `map` (may be
// null) gives the context of required profiles.
void pull_extension_dependencies_profiles_file(const model::VulkanObject& vk,
                                               const std::vector<PullBits>& pull, Json& document,
                                               const profiles::DocumentMap* map);
// Every document, parents first.
void pull_extension_dependencies_profiles_files(const model::VulkanObject& vk,
                                                const std::vector<PullBits>& pull,
                                                profiles::DocumentMap& map);

// The dependency pull again, then every profile (its required profiles
// first, each once). Throws base::Error when a block it would create exists
// with other content, or a profile's api-version is no version; the
// documents may then be half changed and must not be written.
void pull_required_capabilities_profiles_files(const model::VulkanObject& vk,
                                               const std::vector<PullBits>& pull, profiles::DocumentMap& map);
// The pipeline's step: the dependency pull over all files, then the
// required-capability pull, sharing one run (each warning is given once).
void pull_required_capabilities_stage(const model::VulkanObject& vk, const std::vector<PullBits>& pull,
                                      profiles::DocumentMap& map);
// One profile after its required profiles (iteratively, so no chain of
// profiles can exhaust the stack); names in `processed` are skipped and
// every processed name is added.
void pull_required_capabilities_single_profile(const model::VulkanObject& vk,
                                               const std::vector<PullBits>& pull, profiles::DocumentMap& map,
                                               const std::string& profile_name,
                                               std::set<std::string>& processed);

// The entry and the document of the first definition of the profile in map
// order, or (null, null).
std::pair<Json*, Json*> find_profile_in_files_dict(profiles::DocumentMap& map,
                                                   const std::string& profile_name);

// Completes every structure of both maps with the members it lacks, where
// a default exists that asks for nothing (see get_member_unsupported_default);
// VkPhysicalDeviceProperties gets its `limits` and `sparseProperties`
// completed. Members that `held` (the profile's own requirements) states,
// under their name or an alias, get no default. Nothing happens with
// `ignore_unsupported`.
void populate_missing_structure_defaults(const model::VulkanObject& vk, Json& features, Json& properties,
                                         bool ignore_unsupported, const CapabilityContext* held = nullptr);

// Splits a requirement of one of several features, raised in `block_name`
// of the profile, into variant blocks: the extension moves from the block
// into each variant, each variant requires one feature, and every profile
// of the document that references the block gets the list of variants
// (after the block when it names it directly, else at the end).
void process_or_disjunction(const model::VulkanObject& vk, Json& document, const std::string& profile_name,
                            const std::string& block_name, const profiles::OneOfRequirement& disjunction);

}  // namespace caplume::transform
