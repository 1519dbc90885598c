#pragma once
// The requirements a core version or extension implies beyond what the
// registry states: the one feature requirement of Vulkan 1.0 and the
// default property requirements, baked into every model after the build.
// The property tables are data (default_property_requirements.tsv beside
// this file, derived by scripts/derive_default_requirements.py), embedded
// in the binary by the build and read once.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/vulkan_object.h"

namespace caplume::model {

// Version or extension name -> its default property requirements, in order.
using DefaultPropertyTable = std::vector<std::pair<std::string, std::vector<PropertyRequirement>>>;

struct DefaultPropertyTables {
    DefaultPropertyTable core;        // keys VK_VERSION_<major>_<minor>
    DefaultPropertyTable extensions;  // every other key
};

// Reads the data file's text: one requirement per line, the five fields
// key, structure, member, value and condition separated by tabs, "~" for
// an absent value or condition; blank lines and lines starting with "#"
// are skipped. Keys keep the order of their first row. A line without five
// fields, or with an empty key, structure or member, throws base::Error
// naming its line number.
DefaultPropertyTables parse_default_property_requirements(std::string_view text);

// The embedded tables of required property values per core version and per
// extension.
const DefaultPropertyTable& DEFAULT_CORE_PROPERTY_REQUIREMENTS();
const DefaultPropertyTable& DEFAULT_EXTENSION_PROPERTY_REQUIREMENTS();

// robustBufferAccess, required by 1.0 unless the portability subset is on.
FeatureRequirement bakedVersion10FeatureRequirement();

// Appends VK_VERSION_1_0 (which the walk never creates) after the other
// versions with the baked feature requirement; an existing 1.0 without
// feature requirements receives it.
void _bakeDefaultVersionsIfMissing(VulkanObject& vk);
// Appends the table rows to the versions (created when missing) and to the
// extensions of the model, skipping (structure, member) pairs the record
// already required before.
void _bakeDefaultPropertiesIfMissing(VulkanObject& vk);
void _bakeDefaultPropertiesIfMissing(VulkanObject& vk, const DefaultPropertyTable& core,
                                     const DefaultPropertyTable& extensions);

}  // namespace caplume::model
