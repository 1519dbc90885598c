#pragma once
// The <videocodecs> element of vk.xml as plain records, read once for both
// models: the object model (VideoCodec in src/model) and the generators'
// registry (VulkanVideoCodec in src/gen). Each model applies its own rules to
// the records (which codec copies which, what an unknown `extend` means).
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

namespace caplume::registry {

struct VideoProfileMemberElement {
    std::string name;
    // (value, name) of each <videoprofile>: the member value as the registry
    // writes it and the label used in video profile names.
    std::vector<std::pair<std::string, std::string>> values;
};

struct VideoProfilesElement {
    std::string structName;
    std::vector<VideoProfileMemberElement> members;
};

struct VideoRequireCapabilitiesElement {
    std::string structName;
    std::string member;
    std::string value;
};

struct VideoFormatElement {
    std::optional<std::string> name;    // a new format category
    std::optional<std::string> extend;  // or one the codec already has
    std::string usage;
    std::vector<std::string> properties;  // <videoformatproperties struct="...">
    std::vector<VideoRequireCapabilitiesElement> requiredCaps;
};

struct VideoCodecElement {
    std::string name;
    std::optional<std::string> value;   // the codec operation of a specific codec
    std::optional<std::string> extend;  // the codec it builds on
    std::vector<VideoProfilesElement> profiles;
    std::vector<std::string> capabilities;  // <videocapabilities struct="...">
    std::vector<VideoFormatElement> formats;
};

// Every <videocodecs>/<videocodec> element below the registry root, in
// document order; within a codec each kind of child in document order.
// Missing attributes read as empty text (or absent, where optional).
std::vector<VideoCodecElement> read_videocodecs(pugi::xml_node registry_root);

}  // namespace caplume::registry
