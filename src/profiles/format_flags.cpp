/*
 * Translates format feature flag names between the 32-bit, 64-bit and extended families, and
 * writes one format structure out under each structure name that a version and extension set
 * admit. The constructor builds name-to-name tables once from the registry model by pairing flags
 * that share a bit position, and the list converters then only read those tables.
 * expand_format_struct uses the 32-bit names as a common middle form, converts outward from them,
 * and asks isFormatStructValid which results to keep. The converter stores a reference to the
 * model, so the model must outlive it.
 */
#include "profiles/format_flags.h"

#include <algorithm>
#include <map>

#include "base/text.h"

namespace caplume::profiles {

namespace {
bool enabled(const std::vector<std::string>& extensions, const char* name) {
    return std::find(extensions.begin(), extensions.end(), name) != extensions.end();
}

bool is_wide_64(const std::string& name) {
    return name == "VkFormatProperties3" || name == "VkFormatProperties3KHR";
}
bool is_extended(const std::string& name) { return name == "VkFormatProperties4KHR"; }
bool is_flags_kind(const std::string& name) {
    return name == "VkFormatProperties" || is_wide_64(name) || is_extended(name);
}

// Bit position to flag of a flag-bit enumeration, when the model has it.
std::map<int, const model::Flag*> flags_by_bit(const model::VulkanObject& vk, const char* bitmask) {
    std::map<int, const model::Flag*> out;
    // An enumeration the model lacks gives an empty map, so the converter simply has no pairs for
    // that family. Where two flags share a position, the first one listed stays. The pointers
    // refer into the model's own flag list.
    if (const model::Bitmask* b = vk.bitmasks.find(bitmask))
        for (const auto& f : b->flags)
            if (f.bitpos && !out.count(*f.bitpos)) out[*f.bitpos] = &f;
    return out;
}
}  // namespace

bool isFormatStructValid(const model::VulkanObject& vk, const std::string& name,
                         model::VK_VERSION api_version, const std::vector<std::string>& enabled_extensions) {
    (void)vk;
    if (name == "VkFormatProperties") return true;
    // Both 64-bit names get the same answer: from 1.3 on even the KHR name is accepted without the
    // extension, while below 1.3 even the plain name needs it.
    if (is_wide_64(name))
        return api_version >= model::VK_VERSION::V1_3() ||
               enabled(enabled_extensions, "VK_KHR_format_feature_flags2");
    if (is_extended(name)) return enabled(enabled_extensions, "VK_KHR_extended_flags");
    return false;
}

FormatFeatureFlagConverter::FormatFeatureFlagConverter(const model::VulkanObject& vk) : vk_(vk) {
    auto bits32 = flags_by_bit(vk, "VkFormatFeatureFlagBits");
    auto bits64 = flags_by_bit(vk, "VkFormatFeatureFlagBits2");
    auto bits4 = flags_by_bit(vk, "VkFormatFeatureFlagBits4KHR");
    for (const auto& [bit, f32] : bits32) {
        // The 32-bit flags drive the pairing, so a wide flag at a position no 32-bit flag uses
        // enters no table. Aliases are added only as source names; converting back gives the main
        // 32-bit name.
        if (auto it = bits64.find(bit); it != bits64.end()) {
            to64_[f32->name] = it->second->name;
            to32_[it->second->name] = f32->name;
            for (const auto& alias : f32->aliases) to64_[alias] = it->second->name;
        }
        if (auto it = bits4.find(bit); it != bits4.end()) {
            to4_[f32->name] = it->second->name;
            from4_to32_[it->second->name] = f32->name;
            for (const auto& alias : f32->aliases) to4_[alias] = it->second->name;
        }
    }
}

std::vector<std::string> FormatFeatureFlagConverter::to_flag64_list(
    const std::vector<std::string>& flags) const {
    std::vector<std::string> out;
    for (const auto& f : flags) {
        // A name that is neither paired nor already in the 64-bit family is dropped without
        // notice.
        if (auto it = to64_.find(f); it != to64_.end())
            out.push_back(it->second);
        else if (base::starts_with(f, "VK_FORMAT_FEATURE_2_"))
            out.push_back(f);
    }
    return out;
}

std::vector<std::string> FormatFeatureFlagConverter::to_flag4khr_list(
    const std::vector<std::string>& flags) const {
    std::vector<std::string> out;
    for (const auto& f : flags) {
        // The extended name is preferred, with the 64-bit name as fallback. A 64-bit name given as
        // input is passed on as it is, so getting its extended partner takes a trip through
        // to_flag32_list first.
        if (auto it = to4_.find(f); it != to4_.end())
            out.push_back(it->second);
        else if (auto it64 = to64_.find(f); it64 != to64_.end())
            out.push_back(it64->second);
        else if (base::starts_with(f, "VK_FORMAT_FEATURE_4_") || base::starts_with(f, "VK_FORMAT_FEATURE_2_"))
            out.push_back(f);
    }
    return out;
}

std::vector<std::string> FormatFeatureFlagConverter::to_flag32_list(
    const std::vector<std::string>& flags) const {
    std::vector<std::string> out;
    for (const auto& f : flags) {
        // Both wide prefixes also begin with VK_FORMAT_FEATURE_, so they are excluded by hand;
        // otherwise a wide flag without a 32-bit partner would pass for a 32-bit name.
        if (auto it = to32_.find(f); it != to32_.end())
            out.push_back(it->second);
        else if (auto it4 = from4_to32_.find(f); it4 != from4_to32_.end())
            out.push_back(it4->second);
        else if (base::starts_with(f, "VK_FORMAT_FEATURE_") &&
                 !base::starts_with(f, "VK_FORMAT_FEATURE_2_") &&
                 !base::starts_with(f, "VK_FORMAT_FEATURE_4_"))
            out.push_back(f);
    }
    return out;
}

Json FormatFeatureFlagConverter::expand_format_struct(
    const std::string& source_struct, const Json& members, model::VK_VERSION api_version,
    const std::vector<std::string>& enabled_extensions) const {
    // Other structures a format entry may chain (a device export states
    // VkSubpassResolvePerformanceQueryEXT per format) are not forms of the
    // format-feature structures: they keep their own name and members.
    if (!is_flags_kind(source_struct)) {
        Json out = Json::object();
        out[source_struct] = members;
        return out;
    }
    bool wide = is_wide_64(source_struct) || is_extended(source_struct);
    Json m32 = Json::object(), m64 = Json::object(), m4 = Json::object();
    // Members that are not an object leave all three forms empty, and the valid structure names
    // still come out, each holding {}.
    if (members.is_object()) {
        for (auto it = members.begin(); it != members.end(); ++it) {
            if (!it->is_array()) {
                m32[it.key()] = *it;
                m64[it.key()] = *it;
                m4[it.key()] = *it;
                continue;
            }
            std::vector<std::string> source;
            for (const auto& e : *it)
                if (e.is_string()) source.push_back(e.get<std::string>());
            std::vector<std::string> l32 = wide ? to_flag32_list(source) : source;
            std::vector<std::string> l64 = to_flag64_list(l32);
            std::vector<std::string> l4 = to_flag4khr_list(l32);
            // Flags without a 32-bit counterpart stay in the kind they were written in.
            std::vector<std::string>* own = is_wide_64(source_struct)    ? &l64
                                            : is_extended(source_struct) ? &l4
                                                                         : nullptr;
            // Restored flags go to the end of the list, so the order of the source can change, and
            // a flag already present is not added again.
            if (own)
                for (const auto& f : source)
                    if (std::find(own->begin(), own->end(), f) == own->end()) own->push_back(f);
            m32[it.key()] = l32;
            m64[it.key()] = l64;
            m4[it.key()] = l4;
        }
    }
    Json out = Json::object();
    const std::pair<const char*, Json*> kinds[] = {{"VkFormatProperties", &m32},
                                                   {"VkFormatProperties3", &m64},
                                                   {"VkFormatProperties3KHR", &m64},
                                                   {"VkFormatProperties4KHR", &m4}};
    // VkFormatProperties is valid for any version, so the result has at least that entry.
    for (const auto& [name, values] : kinds)
        if (isFormatStructValid(vk_, name, api_version, enabled_extensions)) out[name] = *values;
    return out;
}

}  // namespace caplume::profiles
