#pragma once
// The video codec model of the generator registry: the codecs that vk.xml
// describes (its `videocodecs` element), the structures that describe a video
// profile, its capabilities and its format properties for each codec, and the
// categories of video formats with what they require. The registry builds it
// (VulkanRegistry::parseVideoCodecs) and answers the per-profile questions
// (codec, display name) on top of it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"
#include "base/ordered_map.h"

namespace caplume::gen {

using base::NameHash;
using base::OrderedMap;

class VulkanRegistry;

struct VulkanVideoProfileStructMember {
    std::string name;
    // member value as the registry writes it (enumerant, VK_TRUE, VK_FALSE)
    // -> label used in video profile names
    OrderedMap<std::string> values;
};

struct VulkanVideoProfileStruct {
    std::string structName;
    OrderedMap<VulkanVideoProfileStructMember> members;
};

// A capability a video profile must have for a format category to apply.
struct VulkanVideoRequiredCapabilities {
    std::string structName;
    std::string member;
    std::string value;
};

// A category of video formats (e.g. "Decode Output", "DPB").
struct VulkanVideoFormat {
    std::string name;
    std::string usage;                   // flag condition over VkImageUsageFlagBits names
    OrderedMap<std::string> properties;  // allowed format-properties structures
    std::vector<VulkanVideoRequiredCapabilities> requiredCaps;

    // Whether the usage condition holds for a format's imageUsageFlags.
    bool matchesImageUsageFlags(const std::vector<std::string>& flags) const;
    // Whether the video profile's `capabilities` object meets every required
    // capability (a category without requirements always qualifies).
    bool hasRequiredCapabilities(const base::Json& videoCapabilities, const VulkanRegistry& registry) const;
};

struct VulkanVideoCodec {
    std::string name;
    std::optional<std::string> value;  // VkVideoCodecOperationFlagBitsKHR value of a specific codec
    OrderedMap<VulkanVideoProfileStruct> profileStructs;
    OrderedMap<std::string> capabilities;
    OrderedMap<VulkanVideoFormat> formats;

    // A codec that names a codec operation, as opposed to one that groups others.
    bool isSpecific() const { return value.has_value(); }

    // The categories one format entry of a video profile belongs to, in the
    // codec's order. Logs why when there is none.
    std::vector<const VulkanVideoFormat*> getVideoFormatCategoriesForFormat(
        const base::Json& videoFormat, const base::Json& videoCapabilities,
        const VulkanRegistry& registry) const;
};

}  // namespace caplume::gen
