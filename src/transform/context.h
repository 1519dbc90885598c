#pragma once
// The capability context of a profile: what its required profiles and the
// blocks already visited give it (true features, merged properties,
// extensions). Pulls use it to add only what a profile does not already
// have; these are the filters and the bookkeeping they share.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/json_writer.h"
#include "model/vk_version.h"
#include "model/vulkan_object.h"
#include "profiles/profile_files.h"
#include "profiles/requirement_queries.h"

namespace caplume::transform {

using base::Json;

// (structure, member) pairs whose value is known to be true.
using ContextFeatures = profiles::FeatureSet;
using ExtensionSet = profiles::ExtensionSet;

struct CapabilityContext {
    ContextFeatures features;
    Json properties = Json::object();
    ExtensionSet extensions;
    // What the profile's own blocks state, all of them: a pulled value they
    // already meet (under any name of the member) is not written again.
    Json stated = Json::object();
};

// The value of `property` of `structure` in a properties map, looked up
// under the structure's own name and then under each of its structure
// capability aliases; for VkPhysicalDeviceProperties in its `limits` and
// then its `sparseProperties`. Null when absent (its plain members are
// never found).
const Json* get_parent_property_value(const Json& properties, std::string_view structure,
                                      std::string_view property, const model::VulkanObject& vk);

// Whether the structure can be used by a profile of `version` (NONE: not
// known) that enables `enabled` extensions.
bool isStructExtensionEnabled(const model::VulkanObject& vk, std::string_view structure,
                              model::VK_VERSION version, const ExtensionSet& enabled);

// The candidate features that are true and that the context does not hold
// under their own name or an alias; with `override_core`, every true one.
// Empty structures are dropped; the candidate order is kept.
Json filter_features_against_context(const model::VulkanObject& vk, const Json& features,
                                     const ContextFeatures& context, bool override_core);

// The candidate properties the context does not have; with
// `override_core`, also those it has with a value that does not satisfy
// the candidate. Plain members of VkPhysicalDeviceProperties are dropped,
// as are emptied sub-maps and structures.
Json filter_properties_against_context(const model::VulkanObject& vk, const Json& properties,
                                       const Json& context_properties, bool override_core);

// The candidate properties less those that `stated` meets under the
// member's name or an alias (a weaker stated value leaves the candidate).
Json drop_stated_properties(const model::VulkanObject& vk, const Json& properties, const Json& stated);

// Adds a block (or any map with `extensions`, `features`, `properties`) to
// the context.
void update_context_from_capabilities(const Json& capabilities, CapabilityContext& context);

// The context that a profile inherits from the profiles it requires
// (collected through every loaded file; cycles cut, unknown names skipped).
CapabilityContext build_required_profiles_context(const profiles::DocumentMap& map, const Json& entry);

// Merges the blocks a profile lists (alternatives included) into `into`.
void merge_own_blocks(const Json& document, const Json& entry, Json& into);

// What profiles collect from the profiles they require, during one pass of
// a transform that visits parents before children. The collection of every
// profile the pass has finished is kept, so a child's comes from its
// parents' collections instead of a walk down the whole chain of required
// profiles: a long chain costs time linear in its length. A profile not yet
// finished is collected afresh through every file (cycles cut, unknown
// names skipped).
class ParentCollections {
  public:
    explicit ParentCollections(const profiles::DocumentMap& map);

    // The merged collections of the entry's required profiles.
    Json of_parents(const Json& entry);
    // Records the profile's collection once the pass is done with it:
    // `parents` (what of_parents gave) with its own blocks merged in.
    void finish(const Json& document, const Json& entry, Json parents);
    void clear() { finished_.clear(); }

  private:
    void merge_collection_of(const std::string& name, Json& into);

    const profiles::DocumentMap& map_;
    // The profiles some profile requires: only their collections are ever
    // asked for, so only theirs are kept.
    std::unordered_set<const Json*> required_;
    std::unordered_map<const Json*, Json> finished_;
};

}  // namespace caplume::transform
