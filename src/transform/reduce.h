#pragma once
// Transforms that make profiles smaller or simpler without weakening them:
// consolidation folds each profile's required profiles and mandatory
// blocks into one block `<profile>_requirements`; the helper-value strip
// writes flag names that stand for several bits (or none) as single bits;
// the duplication strip removes what a block repeats from its profile's
// required profiles or earlier blocks, and structures that another
// structure of the same requirements already states.
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json_writer.h"
#include "model/vk_version.h"
#include "model/vulkan_object.h"
#include "profiles/profile_files.h"

namespace caplume::transform {

using base::Json;

// One document: each profile that has something to fold gets one block
// holding its required profiles' capabilities (their alternatives merged
// as mandatory, with a WARNING naming them) and its own mandatory blocks;
// its own alternatives stay alternatives. Blocks no profile of the
// document names any more (in `capabilities` or `optionals`) are removed.
void consolidate_profiles_file(const profiles::DocumentMap& map, Json& document);
// Every document, parents first.
void consolidate_profiles_files(profiles::DocumentMap& map);

// Flag name (or alias) that is no single bit -> the single-bit flag names of
// its bitmask that make up its value, in bit order (empty for a zero value).
using HelperValues = std::unordered_map<std::string, std::vector<std::string>>;
HelperValues get_bitmask_helper_values(const model::VulkanObject& vk);
// In a JSON value, in place: a helper name in a list becomes its bits (each
// once, in its place); a zero value is removed from lists and as a member.
// A member whose text names several bits cannot hold them and is kept.
void _strip_helpers_from_dict(Json& value, const HelperValues& helpers);
void strip_helper_values_profiles_files(const model::VulkanObject& vk, profiles::DocumentMap& map);

// Strips one block against the capabilities collected before it. A split
// structure covered by a bundle, or an alias structure that loses to
// another, is removed only once what stays states every requirement it
// held (those missing are folded in first).
void strip_duplication_capabilities_block(const model::VulkanObject& vk, model::VK_VERSION version,
                                          Json& block, const Json& collected);
void strip_intra_block_feature_duplication(const model::VulkanObject& vk, model::VK_VERSION version,
                                           Json& block, const Json& context_features);
void strip_intra_block_property_duplication(const model::VulkanObject& vk, model::VK_VERSION version,
                                            Json& block, const Json& context_properties);
void strip_intra_block_format_duplication(const model::VulkanObject& vk, model::VK_VERSION version,
                                          Json& block, const Json& context_formats);
// One document: each profile's blocks in list order, each against its
// required profiles and its earlier mandatory blocks. A block that is
// named more than once in the document (by several profiles, or twice by
// one) is stripped only within itself, since what is redundant for one use
// may be needed by another.
void strip_duplication_profiles_file(const model::VulkanObject& vk, const profiles::DocumentMap& map,
                                     Json& document);
void strip_duplication_profiles_files(const model::VulkanObject& vk, profiles::DocumentMap& map);

}  // namespace caplume::transform
