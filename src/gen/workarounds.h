#pragma once
// Corrections to the registry's `limittype` values. The generators compare
// and merge property values by their limit type; for some members the
// registry leaves it out or gives one that does not describe how the value
// behaves, so a fixed table replaces or fills it in
// (VulkanRegistry::applyWorkarounds).
#include <string_view>
#include <vector>

namespace caplume::gen {

struct LimitTypeCorrection {
    std::string_view structName;
    std::vector<std::string_view> members;
    // Values (besides none at all) that the correction overwrites silently.
    std::vector<std::string_view> replaces;
    std::string_view limittype;
};

// The table, in the order it is applied. No member occurs twice.
const std::vector<LimitTypeCorrection>& limittype_corrections();

}  // namespace caplume::gen
