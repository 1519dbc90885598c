#pragma once
// Read-only questions the profile operations ask of a VulkanObject: which
// record a structure name denotes, from which core version a structure is
// part of the API, which extensions define it, whether an extension was
// promoted, which capabilities are aliases of each other, which of two
// equivalent structures to keep, and which extensions a set of extensions
// depends on. Free functions taking the model first; none fails on unknown
// names. The costly ones are memoised in tables kept with the model
// (VulkanObject::memo), filled lazily and never invalidated since the model
// does not change after building.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/vk_version.h"
#include "model/vulkan_object.h"

namespace caplume::model {

using NameSet = std::set<std::string, std::less<>>;
// Extension name -> version number, in insertion order.
using ExtensionVersions = std::vector<std::pair<std::string, int64_t>>;

// The record stored under the name, else the first record (in map order)
// whose aliases contain it, else null.
const Struct* getStructByName(const VulkanObject& vk, std::string_view name);
// The same over any map of structures (the video standard's, for one).
const Struct* getStructByName(const OrderedMap<Struct>& structs, std::string_view name);
const Member* getMemberByName(const Struct& s, std::string_view name);

// The extension's promotedTo split at ",", trimmed, empty entries dropped.
StringList getExtensionPromotedTo(const VulkanObject& vk, std::string_view ext);
// Extensions of the model that define the structure: the keys of its
// definingRequirements, its extensions, and the listings of the name when
// it is an alias; core version names drop out.
NameSet getStructDefiningExtensions(const VulkanObject& vk, std::string_view name);
// The name ends in KHR or EXT, or in the vendor tag of some extension.
bool is_extension_struct_name(const VulkanObject& vk, std::string_view name);
// The version from which the structure is core, or NONE: a bundle's own
// version; NONE for an extension name; the first version whose feature or
// property requirements name it (1.0 last); the version that declared it;
// the first promotion target of a defining extension that is a version.
VK_VERSION getStructCoreVersion(const VulkanObject& vk, std::string_view name);
// Some promotion target of the extension is a version <= `version` (not NONE).
bool is_extension_promoted_to_version(const VulkanObject& vk, std::string_view ext, VK_VERSION version);
// a and b are the same structure, or aliases, or hold the same capability
// under their first member at `version`.
bool are_structs_aliases_for_version(const VulkanObject& vk, VK_VERSION version, std::string_view a,
                                     std::string_view b);
// 3: core and available at `version`; 2: an alias name or no core version;
// 1: core from a later version.
int get_struct_rank(const VulkanObject& vk, VK_VERSION version, std::string_view name);
// The defining extensions of the name and of its aliases, except those
// promoted to a version <= `version`.
NameSet get_required_extensions_for_struct(const VulkanObject& vk, std::string_view name, VK_VERSION version);
// Every member of the structure but sType and pNext is a member of the
// bundle (false for the bundle itself, a bundle, a missing record, or a
// structure with no other members).
bool is_struct_covered_by_bundle(const VulkanObject& vk, std::string_view bundle, std::string_view name);
// As above, or each other member is in the bundle or has a structure
// capability alias that names the bundle.
bool is_property_struct_covered_by_bundle(const VulkanObject& vk, std::string_view bundle,
                                          std::string_view name);
// 0 not an extension name, 1 KHR, 2 EXT, 3 another vendor.
int get_struct_vendor_priority(const VulkanObject& vk, std::string_view name);
// Prefer a core structure available at the version, then an extension
// structure, then a later core one; then core, KHR, EXT, other vendors;
// then the smaller name.
bool should_remove_struct_a_in_favor_of_b(const VulkanObject& vk, VK_VERSION version, std::string_view a,
                                          std::string_view b);

// Every other capability that is the same as `alias` (structure members
// with the same canonical key, their structures' alias names, the
// extensions that enable them), the query itself left out. Memoised.
const std::vector<CapabilityAlias>& gatherCapabilityAliases(const VulkanObject& vk,
                                                            const CapabilityAlias& alias);
// The same for the member `member` of `structure` (the transforms ask it
// for every member they compare).
const std::vector<CapabilityAlias>& gatherStructCapabilityAliases(const VulkanObject& vk,
                                                                  std::string_view structure,
                                                                  std::string_view member);
// The aliases that exist at `version`: structures core after it and
// extensions promoted to a version <= it are dropped (NONE keeps all).
// Memoised.
const std::vector<CapabilityAlias>& gatherDependentCapabilityAliases(const VulkanObject& vk,
                                                                     VK_VERSION version,
                                                                     const CapabilityAlias& alias);

// The extensions a `depends` expression makes mandatory at
// `current_version`; a version in it newer than `current_version` makes
// the result empty and is logged as a warning naming the profile and the
// extension (or added to `messages` instead, when given).
StringList collectExtensions(VK_VERSION current_version, std::optional<std::string_view> expression,
                             std::optional<std::string_view> extension_name = std::nullopt,
                             std::optional<std::string_view> profile_name = std::nullopt,
                             StringList* messages = nullptr);
// The extension's specVersionValue, 0 for an unknown extension.
int64_t findExtensionVersion(const VulkanObject& vk, std::string_view ext);
// The extensions with their dependencies first, in order of first
// appearance, each with its version (1 when versions are ignored). An
// extension the model lacks is skipped with a warning ("... is not part of
// vk.xml, discarding"). With `messages`, the warnings are added there
// instead of logged.
ExtensionVersions gatherDependentExtensions(const VulkanObject& vk, VK_VERSION version,
                                            bool ignore_extension_versions,
                                            const std::vector<std::string>& extensions,
                                            std::string_view profile_name = "",
                                            StringList* messages = nullptr);
// Structures with a pointer member that has a length, sorted by name.
StringList gatherDynamicStructs(const VulkanObject& vk);
// Extensions promoted to exactly `version`, with their versions (1 for 0).
ExtensionVersions gatherPromotedExtensionsForExactVersion(const VulkanObject& vk, VK_VERSION version);

}  // namespace caplume::model
