#pragma once
// The profile names of an `--input-profiles` list. A name may hold commas
// (a device export is named after the device:
// "VP_VULKANINFO_llvmpipe_(LLVM_15_0_6,_256_bits)_0_0_1"), so the list is
// split at commas and names the loaded documents define are joined again.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/profile_files.h"

namespace caplume::profiles {

// From the items of a split list: the longest run of adjacent items that,
// joined again with commas, is a name (`is_name`) becomes one name; an item
// that starts no such run stays as it is. So exact names win and plain
// lists still work: {"VP_X_(a", "b)", "VP_Y"} -> {"VP_X_(a,b)", "VP_Y"} when
// "VP_X_(a,b)" is a name. No name is longer than `longest` characters,
// which bounds the runs tried.
std::vector<std::string> join_comma_names(const std::vector<std::string>& items,
                                          const std::function<bool(const std::string&)>& is_name,
                                          size_t longest);

// The list split at commas (items trimmed, empty ones dropped), with the
// names of profiles of `map` joined again.
std::vector<std::string> profile_names_of_list(std::string_view list, const DocumentMap& map);

}  // namespace caplume::profiles
