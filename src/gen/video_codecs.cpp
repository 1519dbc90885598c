/*
 * Builds the registry's model of video codecs from XML and uses it to interpret video profiles
 * held as JSON. parseVideoCodecs() fills videoCodecs, which owns the codecs, and two indexes that
 * point into it, by operation value and by structure name; it then builds the display labels. The
 * const lookups read that state, so parsing has to come first. They find the codec of a profile,
 * the categories of a format and a readable profile name. Input they cannot place leads to a null
 * pointer, an empty list or a fallback, in many cases with a logged error.
 */
#include "gen/video_codecs.h"

#include <cstring>
#include <pugixml.hpp>

#include "base/logging.h"
#include "gen/vulkan_registry.h"
#include "registry/videocodecs_reader.h"

namespace caplume::gen {

using base::Json;
using base::log_error;

namespace {

std::string json_text(const Json& j) { return base::write_json(j); }

// A member value as the registry writes it: booleans become VK_TRUE/VK_FALSE.
std::string value_key(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? "VK_TRUE" : "VK_FALSE";
    // Strings are returned bare: JSON text would put quotes around them, and they would no longer
    // equal the registry's values.
    if (v.is_string()) return v.get<std::string>();
    return json_text(v);
}

// The flag names of a JSON list (non-strings are ignored).
NameList flag_list(const Json& v) {
    NameList out;
    if (v.is_array()) {
        for (const auto& item : v)
            if (item.is_string()) out.push_back(item.get<std::string>());
    } else if (v.is_string()) {
        // A bare string counts as a list of one; values of other types give an empty list.
        out.push_back(v.get<std::string>());
    }
    return out;
}

const Json kEmptyObject = Json::object();

}  // namespace

// ---------------------------------------------------------------------------
// Format categories

bool VulkanVideoFormat::matchesImageUsageFlags(const std::vector<std::string>& flags) const {
    return evalConditionFromList(usage, flags);
}

// A category without requirements accepts any capabilities. A structure or member that the
// capabilities lack counts as an unmet requirement, not as an error.
bool VulkanVideoFormat::hasRequiredCapabilities(const Json& videoCapabilities,
                                                const VulkanRegistry& registry) const {
    // Every requirement must be met (with one requirement per category in
    // the registry, this is the natural reading of a list of requirements).
    for (const auto& req : requiredCaps) {
        const Json* obj = registry.findStructObject(videoCapabilities, req.structName);
        if (!obj) return false;
        auto it = obj->find(req.member);
        if (it == obj->end()) return false;
        bool met;
        // An array holds flag names, so the requirement is evaluated as a condition over them. A
        // single value is compared in the registry's spelling, so that a JSON true meets a
        // requirement of VK_TRUE.
        if (it->is_array())
            met = evalConditionFromList(req.value, flag_list(*it));
        else
            met = value_key(*it) == req.value;
        if (!met) return false;
    }
    return true;
}

// A format can fall into several categories. The pointers lead into this codec's own formats, so
// they hold only while the codec exists and its formats are left unchanged.
std::vector<const VulkanVideoFormat*> VulkanVideoCodec::getVideoFormatCategoriesForFormat(
    const Json& videoFormat, const Json& videoCapabilities, const VulkanRegistry& registry) const {
    std::vector<const VulkanVideoFormat*> result;
    const Json* base = registry.getBaseVideoFormatPropertiesFromVideoFormat(videoFormat);
    if (!base || !base->contains("imageUsageFlags")) {
        log_error("Missing imageUsageFlags from video format:\n" + json_text(videoFormat));
        return result;
    }
    NameList flags = flag_list((*base)["imageUsageFlags"]);
    // Remembers the last category whose usage matched but whose requirements did not. It only
    // selects the error message below, which tells missing prerequisites from an unknown usage.
    const VulkanVideoFormat* skipped = nullptr;
    for (const auto& e : formats) {
        const VulkanVideoFormat& category = e.value;
        if (!category.matchesImageUsageFlags(flags)) continue;
        if (!category.hasRequiredCapabilities(videoCapabilities, registry)) {
            skipped = &category;
            continue;
        }
        result.push_back(&category);
    }
    // A skipped category is reported only when nothing else matched; next to an accepted one it is
    // normal.
    if (result.empty()) {
        if (skipped)
            log_error("Video format from category " + skipped->name + " with missing prerequisites:\n" +
                      json_text(videoFormat));
        else
            log_error("Unrecognized video format category for imageUsageFlags in video format:\n" +
                      json_text(videoFormat));
    }
    return result;
}

// ---------------------------------------------------------------------------
// Building the model

void VulkanRegistry::parseVideoCodecs(pugi::xml_node vkRoot, pugi::xml_node videoRoot) {
    // The two indexes hold pointers into videoCodecs, so all three are emptied together; otherwise
    // a second parse would leave pointers to codecs that are gone.
    videoCodecs.clear();
    videoCodecsByValue.clear();
    videoCodecsByStructName.clear();
    // Without a video registry the codec maps stay empty and just the labels are built.
    if (videoRoot) {
        // Only enum entries with a value define a constant. One that is already known is
        // overwritten.
        for (auto exts : videoRoot.children("extensions"))
            for (auto ext : exts.children("extension"))
                for (auto req : ext.children("require"))
                    for (auto en : req.children("enum"))
                        if (auto v = en.attribute("value"))
                            constants.insert_or_assign(en.attribute("name").value(), std::string(v.value()));
        for (auto es : videoRoot.children("enums")) {
            std::string_view name = es.attribute("name").value();
            // Just the enums that the model lists as external types are taken over. Each is
            // removed from that list once it is defined, so a second block of the same name is
            // skipped.
            if (!externalTypes.count(name)) continue;
            VulkanEnum en;
            en.name = std::string(name);
            en.aliases->push_back(en.name);
            for (auto v : es.children("enum"))
                if (!v.attribute("alias")) en.values->emplace_back(v.attribute("name").value());
            enums.insert_or_assign(en.name, std::move(en));
            // name views the XML text and not en.name, so it is still valid after en has been
            // moved from.
            externalTypes.erase(externalTypes.find(name));
        }

        // The codec elements are read from the main registry, although this happens only when the
        // video registry is present.
        for (const registry::VideoCodecElement& c : registry::read_videocodecs(vkRoot)) {
            VulkanVideoCodec* codec;
            if (c.value) {
                VulkanVideoCodec copy;
                // The copy takes over the profiles, capabilities and formats the base has at this
                // moment, so the base must come earlier in the list; a base that is not found
                // leaves the codec empty. Copying before the insertion also keeps the result
                // independent of what the insertion does to the map.
                if (const VulkanVideoCodec* base = videoCodecs.find(c.extend.value_or(""))) copy = *base;
                copy.name = c.name;
                copy.value = c.value;
                codec = &videoCodecs.insert_or_assign(c.name, std::move(copy));
                // The index stores an address, so videoCodecs has to keep its elements in place
                // while more codecs are added.
                videoCodecsByValue.insert_or_assign(*c.value, codec);
            } else {
                // A codec that groups others starts empty: its `extend` is not used.
                VulkanVideoCodec fresh;
                fresh.name = c.name;
                codec = &videoCodecs.insert_or_assign(c.name, std::move(fresh));
            }
            for (const auto& p : c.profiles) {
                // Merges with what is there: a structure copied from the base keeps its members,
                // and new values are added to them. A value listed again gets the new label.
                auto [ps, created] = codec->profileStructs.try_emplace(p.structName);
                if (created) ps->structName = p.structName;
                // Only structures that this element lists are indexed to it; copied ones keep
                // pointing to the codec that listed them. When several codecs list the same
                // structure, the last one read wins.
                videoCodecsByStructName.insert_or_assign(p.structName, codec);
                for (const auto& m : p.members) {
                    auto [member, mcreated] = ps->members.try_emplace(m.name);
                    if (mcreated) member->name = m.name;
                    for (const auto& [value, label] : m.values) member->values.insert_or_assign(value, label);
                }
            }
            for (const std::string& sname : c.capabilities) {
                // Key and value are the same name: the map serves as an ordered set, so a
                // structure listed twice is kept once.
                codec->capabilities.insert_or_assign(sname, sname);
                videoCodecsByStructName.insert_or_assign(sname, codec);
            }
            for (const auto& f : c.formats) {
                VulkanVideoFormat* format = nullptr;
                if (f.name) {
                    VulkanVideoFormat fresh;
                    fresh.name = *f.name;
                    fresh.usage = f.usage;
                    // A named category replaces one of the same name, including one copied from
                    // the base codec.
                    format = &codec->formats.insert_or_assign(fresh.name, std::move(fresh));
                } else if (f.extend) {
                    // Only this codec's categories are searched, meaning those copied from its
                    // base and those read before this one. Extending changes this codec's copy and
                    // leaves the base as it was.
                    format = codec->formats.find(*f.extend);
                    if (!format) {
                        log_error("Video format category '" + *f.extend +
                                  "' not found but it is attempted to be extended");
                        continue;
                    }
                } else {
                    log_error(R"("name" or "extend" is attribute is required for "videoformat" element)");
                    continue;
                }
                for (const std::string& sname : f.properties) {
                    format->properties.insert_or_assign(sname, sname);
                    videoCodecsByStructName.insert_or_assign(sname, codec);
                }
                // Requirements are appended to those already present, and
                // hasRequiredCapabilities() wants all of them met, so extending a category can
                // only make it stricter.
                for (const auto& req : f.requiredCaps)
                    format->requiredCaps.push_back({req.structName, req.member, req.value});
            }
        }
    }
    // Comes last because the labels are spread over aliases found in enums, which the block above
    // can add to.
    build_video_labels();
}

void VulkanRegistry::build_video_labels() {
    chromaSubsamplingLabels_.clear();
    bitDepthLabels_.clear();
    chromaSubsamplingLabels_.insert_or_assign("VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR", "4:2:0");
    chromaSubsamplingLabels_.insert_or_assign("VK_VIDEO_CHROMA_SUBSAMPLING_422_BIT_KHR", "4:2:2");
    chromaSubsamplingLabels_.insert_or_assign("VK_VIDEO_CHROMA_SUBSAMPLING_444_BIT_KHR", "4:4:4");
    chromaSubsamplingLabels_.insert_or_assign("VK_VIDEO_CHROMA_SUBSAMPLING_MONOCHROME_BIT_KHR", "monochrome");
    bitDepthLabels_.insert_or_assign("VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR", "8");
    bitDepthLabels_.insert_or_assign("VK_VIDEO_COMPONENT_BIT_DEPTH_10_BIT_KHR", "10");
    bitDepthLabels_.insert_or_assign("VK_VIDEO_COMPONENT_BIT_DEPTH_12_BIT_KHR", "12");
    // Alias values share the label of the value they alias, both ways.
    auto extend = [&](OrderedMap<std::string>& labels, std::string_view enumName) {
        // The type name may itself be an alias, so it is resolved first; if the registry does not
        // know it, the fixed labels stand alone.
        auto base_name = getNonAliasTypeName(enumName, enums);
        if (!base_name) return;
        const VulkanEnum* en = enums.find(*base_name);
        // The key is the alias and the value its target. If some name were an alias of the 8-bit
        // value, it would also get the label "8"; when both sides have a label, neither is
        // changed.
        for (const auto& av : en->aliasValues) {
            const std::string* target_label = labels.find(av.value);
            const std::string* alias_label = labels.find(av.key);
            if (target_label && !alias_label)
                labels.insert_or_assign(av.key, std::string(*target_label));
            else if (alias_label && !target_label)
                labels.insert_or_assign(av.value, std::string(*alias_label));
        }
    };
    extend(chromaSubsamplingLabels_, "VkVideoChromaSubsamplingFlagBitsKHR");
    extend(bitDepthLabels_, "VkVideoComponentBitDepthFlagBitsKHR");
}

// ---------------------------------------------------------------------------
// Lookups on video profile JSON

const Json* VulkanRegistry::findStructObject(const Json& object, std::string_view structName) const {
    if (!object.is_object()) return nullptr;
    // An entry that is not an object counts as absent, so callers can use find() on the result
    // without checking its type.
    auto lookup = [&](std::string_view name) -> const Json* {
        auto it = object.find(std::string(name));
        if (it == object.end() || !it->is_object()) return nullptr;
        return &*it;
    };
    // The exact name wins over an alias. A name the registry does not know as a structure can be
    // matched only exactly.
    if (const Json* j = lookup(structName)) return j;
    if (const VulkanStruct* s = structs.find(structName))
        for (const auto& alias : *s->aliases)
            if (alias != structName)
                if (const Json* j = lookup(alias)) return j;
    return nullptr;
}

// Returns null without logging when the profile or the structure is missing, as callers treat that
// as a normal case.
const Json* VulkanRegistry::getBaseVideoProfileInfoFromVideoProfile(const Json& videoProfile) const {
    if (!videoProfile.is_object()) return nullptr;
    auto it = videoProfile.find("profile");
    if (it == videoProfile.end()) return nullptr;
    return findStructObject(*it, "VkVideoProfileInfoKHR");
}

const Json* VulkanRegistry::getBaseVideoFormatPropertiesFromVideoFormat(const Json& format) const {
    const Json* base = findStructObject(format, "VkVideoFormatPropertiesKHR");
    if (!base) log_error("Did not find base video format properties in video format:\n" + json_text(format));
    return base;
}

// Always gives a codec: the one named by videoCodecOperation if it is known, else one guessed from
// structure names, else generalCodec_. A missing operation goes to the guess without a log entry,
// while an unknown or non-string one is logged first.
const VulkanVideoCodec& VulkanRegistry::getVideoCodecFromVideoProfile(const Json& videoProfile) const {
    const Json* base = getBaseVideoProfileInfoFromVideoProfile(videoProfile);
    if (base) {
        auto op = base->find("videoCodecOperation");
        if (op != base->end()) {
            if (op->is_string())
                if (const VulkanVideoCodec* const* c =
                        videoCodecsByValue.find(op->get_ref<const std::string&>()))
                    return **c;
            // Unrecognised: go on and guess from the structures used, which
            // still names the right codec when only the operation is mistyped.
            log_error("Unrecognized videoCodecOperation in video profile:\n" +
                      json_text(videoProfile["profile"]));
        }
    }
    const VulkanVideoCodec* chosen = nullptr;
    auto consider = [&](const Json& object) {
        if (!object.is_object()) return;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const VulkanVideoCodec* const* c = videoCodecsByStructName.find(it.key());
            if (!c) continue;
            // A general codec gives way to the next match, but the first specific one stays:
            // general, A, B ends with A if A and B are both specific.
            if (!chosen || !chosen->isSpecific()) chosen = *c;
        }
    };
    if (videoProfile.is_object()) {
        // The order matters because the first specific match is kept: a structure in the profile
        // outweighs one in the capabilities, and the formats come last.
        if (auto it = videoProfile.find("profile"); it != videoProfile.end()) consider(*it);
        if (auto it = videoProfile.find("capabilities"); it != videoProfile.end()) consider(*it);
        if (auto it = videoProfile.find("formats"); it != videoProfile.end() && it->is_array())
            for (const auto& f : *it) consider(f);
    }
    return chosen ? *chosen : generalCodec_;
}

// The name is the codec's name, then subsampling and bit depths in parentheses, then one label per
// known structure member. For 4:2:0 with 8 bits in both depths the middle part is "(4:2:0 8-bit)".
std::string VulkanRegistry::getVideoProfileNameFromVideoProfile(const Json& videoProfile) const {
    const VulkanVideoCodec& codec = getVideoCodecFromVideoProfile(videoProfile);
    std::string name = codec.name;
    const Json* profile = nullptr;
    if (videoProfile.is_object())
        if (auto it = videoProfile.find("profile"); it != videoProfile.end()) profile = &*it;

    // Inside this block profile can be dereferenced, because base was found within it.
    if (const Json* base = getBaseVideoProfileInfoFromVideoProfile(videoProfile)) {
        // The single flag name of a member, logged when it is not exactly one.
        auto single = [&](const char* member) -> std::optional<std::string> {
            auto it = base->find(member);
            if (it == base->end()) return std::nullopt;
            // An odd member is logged but still used where possible: a bare string gives its
            // value, and a list of two gives the first. Without a usable string the part is left
            // out of the name.
            NameList values = flag_list(*it);
            if (!it->is_array() || it->size() != 1)
                log_error(std::string("Expected ") + member +
                          " to only contain a single value in video profile:\n" + json_text(*profile));
            if (values.empty()) return std::nullopt;
            return values.front();
        };
        // An unrecognised value stands for itself, so that distinct profiles
        // keep distinct names.
        auto label = [&](const OrderedMap<std::string>& labels, const std::optional<std::string>& value,
                         const std::string& message) -> std::optional<std::string> {
            if (!value) return std::nullopt;
            if (const std::string* l = labels.find(*value)) return *l;
            log_error(message + json_text(*profile));
            return *value;
        };
        auto subsampling = label(chromaSubsamplingLabels_, single("chromaSubsampling"),
                                 "Unrecognized chromaSubsampling in video profile:\n");
        auto luma = label(bitDepthLabels_, single("lumaBitDepth"), "Unrecognized lumaBitDepth in profile:\n");
        // Monochrome video has no chroma depth to read, so chroma starts equal to luma and the
        // name shows one depth. When the subsampling is missing the comparison below is true and
        // chroma is read as usual.
        std::optional<std::string> chroma = luma;
        if (subsampling != "monochrome")
            chroma =
                label(bitDepthLabels_, single("chromaBitDepth"), "Unrecognized chromaBitDepth in profile:\n");
        std::vector<std::string> modifiers;
        if (subsampling) modifiers.push_back(*subsampling);
        // Equal depths are written once, and two missing ones not at all.
        if (luma == chroma) {
            if (luma) modifiers.push_back(*luma + "-bit");
        } else {
            // Luma 10 with chroma 8 gives "10:8-bit"; a missing side becomes a star, as in
            // "10:*-bit".
            modifiers.push_back(luma.value_or("*") + ":" + chroma.value_or("*") + "-bit");
        }
        // Without this check a profile lacking these members would end in empty parentheses.
        if (!modifiers.empty()) {
            name += " (";
            for (size_t i = 0; i < modifiers.size(); ++i) {
                if (i) name += ' ';
                name += modifiers[i];
            }
            name += ')';
        }
    }

    if (profile && profile->is_object()) {
        // Follows the order of the codec's model, so the order of keys in the JSON does not affect
        // the name. Structures and members that the profile does not have are passed over.
        for (const auto& ps : codec.profileStructs) {
            const Json* obj = findStructObject(*profile, ps.key);
            if (!obj) continue;
            for (const auto& m : ps.value.members) {
                auto it = obj->find(m.key);
                if (it == obj->end()) continue;
                // Brought into the registry's spelling because the labels are keyed by it; a JSON
                // true is looked up as VK_TRUE.
                std::string key = value_key(*it);
                name += ' ';
                if (const std::string* l = m.value.values.find(key)) {
                    name += *l;
                } else {
                    log_error("Unrecognized profile struct member value for '" + ps.key + "::" + m.key +
                              "' in video profile:\n" + json_text(*profile));
                    // The raw value takes the place of the label, so profiles that differ only
                    // here still get different names.
                    name += key;
                }
            }
        }
    }
    return name;
}

}  // namespace caplume::gen
