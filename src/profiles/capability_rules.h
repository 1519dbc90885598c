#pragma once
// How requirements on one capability combine and compare: merging two
// requirements into the stricter one, testing whether a value satisfies a
// requirement, and gathering every capability of a profile from its blocks
// and from the profiles it requires, across all loaded files. Every result
// is a fresh copy; the documents read are never changed.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"
#include "profiles/profile_files.h"

namespace caplume::profiles {

// A smaller value is stricter: names beginning with "min", and the four
// granularity / alignment limits.
bool is_min_limit_property(std::string_view name);
// A two-element [low, high] range: names ending in "Range".
bool is_range_limit_property(std::string_view name);

// Flag names with a number ("VK_SAMPLE_COUNT_16_BIT") sort by that number
// first, other strings after them by text, non-strings last.
struct FlagSortKey {
    int group = 0;
    std::string number;  // decimal digits without leading zeros, compared by length then text
    std::string text;
    bool operator<(const FlagSortKey& other) const;
};
FlagSortKey get_flag_sort_key(const Json& element);
// The elements of a list in flag order (stable for equal keys).
Json sort_flag_list(Json list);

// The stricter of two requirements on the capability `name`; either may be
// absent (nullptr or JSON null).
Json merge_capability_value(std::string_view name, const Json* a, const Json* b);
// True when `actual` meets `required` for the capability `name`.
bool is_property_satisfied(const Json* actual, const Json* required, std::string_view name);

// Every block name of a profile's `capabilities` array, variants included.
std::vector<std::string> collect_block_names(const Json& capabilities);
// The `capabilities` array with non-string items dropped; a variant list
// keeps only its string elements.
Json parse_profile_capabilities(const Json& capabilities);

// Merges `source` into `target` (both objects) in place.
void deep_merge_dict(Json& target, const Json& source);
// Removes from `target` what `reference` already requires. With
// `strip_list_elements`, lists of names lose the names the reference lists;
// other lists (numeric tuples, ranges) go only when equal in order.
void strip_dict_duplication(Json& target, const Json& reference, bool strip_list_elements = false);

struct ProfileAndFile {
    const Json* entry;
    const Json* document;
    const std::string* path;
};
// The first definition of the profile in map order.
std::optional<ProfileAndFile> get_profile_and_file_data(const DocumentMap& map, const std::string& name);
// The block of the first item of `capabilities` that resolves, or nullptr.
const Json* get_primary_capability_block(const Json& entry, const Json& capabilities);
// File paths ordered so that a file defining required profiles comes before
// the files that require them.
std::vector<std::string> get_topologically_sorted_file_keys(const DocumentMap& map);

Json collect_required_profiles_capabilities_recursive(const DocumentMap& map,
                                                      const std::vector<std::string>& names,
                                                      std::set<std::string>& visited);
Json collect_required_profiles_capabilities(const DocumentMap& map, const std::vector<std::string>& names);
// The capabilities of a profile including everything its required profiles
// require. Cycles among required profiles are cut.
Json collect_profile_capabilities(const DocumentMap& map, const Json& document, const Json& entry);

// The same for many profiles of one map: finished collections are reused
// from one profile to the next, so a chain of N required profiles costs N
// collections in all instead of N for each profile of the chain. The map may
// change only as far as `changed` is told: no profile may be added or
// removed, and each changed entry (or entry whose blocks changed) is
// reported before the next collection.
class ProfileCollector {
  public:
    explicit ProfileCollector(const DocumentMap& map);
    ~ProfileCollector();
    ProfileCollector(const ProfileCollector&) = delete;
    ProfileCollector& operator=(const ProfileCollector&) = delete;

    Json collect(const Json& document, const Json& entry);
    // What collect_required_profiles_capabilities gives.
    Json collect_required(const std::vector<std::string>& names);
    // Forgets what was collected from `entry` (a profile entry of the map).
    void changed(const Json& entry);

    class Collector;

  private:
    std::unique_ptr<Collector> collector_;
};

// The names of a JSON array of strings (other items skipped).
std::vector<std::string> string_items(const Json* array);

}  // namespace caplume::profiles
