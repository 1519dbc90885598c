#pragma once
// The canonical order of capability blocks, so transformed profiles compare
// well as text: extensions in dependency order (KHR, then EXT, then other
// vendors among independent ones), structures by category and core version,
// members in registry or name order, formats by name, and the sections of
// a block as extensions, features, properties, then the rest. Order only:
// the content never changes.
#include <string>
#include <string_view>
#include <tuple>

#include "base/json_writer.h"
#include "model/vulkan_object.h"
#include "profiles/profile_files.h"

namespace caplume::transform {

using base::Json;

enum class CategoryPriority { CORE = 0, KHR = 1, EXT = 2, VENDOR = 3 };
enum class CoreStructTier { BUNDLE = 0, SPLIT = 1 };
enum class ExtensionPriority { KHR = 0, EXT = 1, VENDOR = 2 };
enum class MemberSortFallback { UNKNOWN_MEMBER_INDEX = 9999 };

// (category, tier, major, minor, name); tier and version are 0 outside
// the core category.
using StructSortKey = std::tuple<int, int, int, int, std::string>;
StructSortKey get_struct_sort_key(const model::VulkanObject& vk, const std::string& name);
std::pair<int, std::string> get_ext_priority_key(const std::string& name);

// The extensions (a name -> version map or a list of names) in canonical
// order, in the same form. An extension the registry lacks is kept (and
// reported as a WARNING naming the profile, when given).
Json sort_extensions(const model::VulkanObject& vk, const Json& extensions,
                     std::string_view profile_name = "");
void sort_capabilities_block(const model::VulkanObject& vk, Json& block, std::string_view profile_name = "");
void sort_profiles_file(const model::VulkanObject& vk, Json& document);
void sort_profiles_files(const model::VulkanObject& vk, profiles::DocumentMap& map);

}  // namespace caplume::transform
