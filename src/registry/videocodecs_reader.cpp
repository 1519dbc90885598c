/*
 * Copies the video codec elements of the registry into records that own their strings, so the
 * result stays valid after the pugixml document is gone. The nested loops follow the nesting of
 * the elements: each level appends an empty record to its parent's vector, then fills it through a
 * reference. Values are taken as written; nothing is checked or resolved here.
 */
#include "registry/videocodecs_reader.h"

#include "registry/xml_util.h"

namespace caplume::registry {

namespace {

std::string text_attr(pugi::xml_node n, const char* name) { return std::string(attr_or_empty(n, name)); }

// Keeps value="" apart from a missing attribute: the first gives an optional holding an empty
// string, the second nothing. text_attr turns both into "".
std::optional<std::string> opt_attr(pugi::xml_node n, const char* name) {
    if (auto v = attr(n, name)) return std::string(*v);
    return std::nullopt;
}

}  // namespace

std::vector<VideoCodecElement> read_videocodecs(pugi::xml_node registry_root) {
    std::vector<VideoCodecElement> codecs;
    for (pugi::xml_node list : registry_root.children("videocodecs")) {
        for (pugi::xml_node c : list.children("videocodec")) {
            // The reference holds only until the next emplace_back on the same vector, which comes
            // with the next element. The records nested below rely on the same order.
            VideoCodecElement& codec = codecs.emplace_back();
            codec.name = text_attr(c, "name");
            codec.value = opt_attr(c, "value");
            codec.extend = opt_attr(c, "extend");
            for (pugi::xml_node p : c.children("videoprofiles")) {
                VideoProfilesElement& profiles = codec.profiles.emplace_back();
                profiles.structName = text_attr(p, "struct");
                for (pugi::xml_node m : p.children("videoprofilemember")) {
                    VideoProfileMemberElement& member = profiles.members.emplace_back();
                    member.name = text_attr(m, "name");
                    for (pugi::xml_node v : m.children("videoprofile"))
                        member.values.emplace_back(text_attr(v, "value"), text_attr(v, "name"));
                }
            }
            for (pugi::xml_node caps : c.children("videocapabilities"))
                codec.capabilities.push_back(text_attr(caps, "struct"));
            for (pugi::xml_node f : c.children("videoformat")) {
                VideoFormatElement& format = codec.formats.emplace_back();
                format.name = opt_attr(f, "name");
                format.extend = opt_attr(f, "extend");
                format.usage = text_attr(f, "usage");
                // One pass serves both kinds of child; elements with other tags are passed over.
                for (pugi::xml_node child : f.children()) {
                    if (!is_element(child)) continue;
                    std::string_view tag = child.name();
                    if (tag == "videoformatproperties")
                        format.properties.push_back(text_attr(child, "struct"));
                    else if (tag == "videorequirecapabilities")
                        format.requiredCaps.push_back({text_attr(child, "struct"), text_attr(child, "member"),
                                                       text_attr(child, "value")});
                }
            }
        }
    }
    return codecs;
}

}  // namespace caplume::registry
