#pragma once
// The registry gives one capability several names: a member of a core
// bundle, of the structure it was promoted from, of that structure's
// extension-suffixed alias; an extension promoted into a core version.
// The alias pull writes every requirement under each name a profile can
// reach (and format requirements into every format-properties structure it
// can query); the promoted-extension pull adds the extensions promoted into
// a profile's core versions, with their dependencies; the promoted-extension
// strip removes extensions that a profile's core version already contains.
#include <vector>

#include "base/json_writer.h"
#include "model/vk_version.h"
#include "model/vulkan_object.h"
#include "profiles/profile_files.h"
#include "profiles/requirement_queries.h"

namespace caplume::transform {

using base::Json;

// One profile that uses a block: its version and the extensions it enables
// (across its blocks and required profiles).
struct BlockReach {
    model::VK_VERSION version;
    profiles::ExtensionSet enabled;
};

// The alias pull of one block for every profile that uses it: a member is
// written under each name some profile can reach, and a structure is left
// out only when none of them can reach it. A category whose result would be
// empty stays as it was. Changes the block in place and gives it back.
Json& pull_aliases_capabilities_block(const model::VulkanObject& vk, const std::vector<BlockReach>& reaches,
                                      Json& block);
Json& pull_aliases_capabilities_block(const model::VulkanObject& vk, model::VK_VERSION version, Json& block,
                                      const profiles::ExtensionSet& enabled);
// The blocks of one document, each with the profiles of the document that
// use it (`map` gives the extensions of their required profiles).
void pull_aliases_profiles_file(const model::VulkanObject& vk, const profiles::DocumentMap& map,
                                Json& document);
void pull_aliases_profiles_files(const model::VulkanObject& vk, profiles::DocumentMap& map);

// Adds to each profile's primary block the extensions promoted into the
// core versions up to its own that neither the block nor its required
// profiles list, then runs the extension-dependency pull on each of its
// blocks (later blocks do not repeat what earlier ones added). `map` (may
// be null) gives the required profiles' context.
void pull_promoted_extensions_profiles_file(const model::VulkanObject& vk, bool ignore_extension_versions,
                                            Json& document, const profiles::DocumentMap* map);
// Every document, parents first.
void pull_promoted_extensions_profiles_files(const model::VulkanObject& vk, bool ignore_extension_versions,
                                             profiles::DocumentMap& map);

// Removes from the block's extensions map every extension promoted into a
// core version at or below `version`; `extensions` goes when it empties.
void strip_promoted_extensions_capabilities_block(const model::VulkanObject& vk, model::VK_VERSION version,
                                                  Json& block);
// Each block of the document with the oldest version among the profiles of
// the document that use it, so a block shared with an older profile keeps
// what that profile still needs.
void strip_promoted_extensions_profiles_file(const model::VulkanObject& vk, Json& document);
void strip_promoted_extensions_profiles_files(const model::VulkanObject& vk, profiles::DocumentMap& map);

}  // namespace caplume::transform
