/*
 * Answers lookups on a loaded VulkanRegistry without changing it. The protect functions turn an
 * extension, structure or enumerant into a macro name, and guarded_code wraps generated text in
 * that macro. RegistryValueTypes gives the value checker the same registry, building structure
 * shapes through member_shape. Returned pointers refer to records of the registry or the shape
 * cache, so the registry must outlive them.
 */
#include "gen/registry_views.h"

#include <algorithm>

namespace caplume::gen {

namespace {
constexpr std::string_view kBetaProtect = "VK_ENABLE_BETA_EXTENSIONS";
}  // namespace

const VulkanStruct* canonical_struct(const VulkanRegistry& reg, std::string_view name) {
    auto base = reg.getNonAliasTypeName(name, reg.structs);
    // A name with no alias entry is looked up as it stands, so an unknown name ends as null.
    return reg.structs.find(base ? std::string_view(*base) : name);
}

std::string extension_protect(const VulkanRegistry& reg, std::string_view extension, bool guard_beta) {
    const VulkanExtension* ext = reg.extensions.find(extension);
    if (!ext) return "";
    // The platform macro wins over the beta macro; a platform the registry does not list falls
    // through to the beta test.
    if (ext->platform)
        if (const VulkanPlatform* p = reg.platforms.find(*ext->platform)) return p->protect;
    if (guard_beta && ext->provisional && *ext->provisional == "true") return std::string(kBetaProtect);
    return "";
}

std::string struct_protect(const VulkanRegistry& reg, const VulkanStruct& st, bool guard_beta) {
    // A core version makes the structure available without any extension, so it is tested before
    // the extension list; this also keeps front() off an empty list.
    if (st.definedByVersion || st.definedByExtensions.empty()) return "";
    return extension_protect(reg, st.definedByExtensions.front(), guard_beta);
}

std::string enumerant_protect(const VulkanRegistry& reg, std::string_view enumerant) {
    const std::string* p = reg.enumerantProtects.find(enumerant);
    return p ? *p : "";
}

CCode guarded_code(std::string_view protect, const CCode& code) {
    if (protect.empty()) return code;
    std::string macro = c_identifier(protect, "Guard macro of the registry").str();
    // #endif follows the code directly, so non-empty code must end with a newline.
    return CCode("#ifdef " + macro + "\n" + code.str() + "#endif\n");
}

std::vector<ExtendingStruct> structs_extending(const VulkanRegistry& reg, std::string_view base) {
    std::vector<ExtendingStruct> out;
    std::vector<std::string_view> seen;
    for (const auto& e : reg.structs) {
        const VulkanStruct& st = e.value;
        if (st.isAlias || !st.sType || !st.extendsStruct(base)) continue;
        // Two structures can share one sType value, which would give duplicate case labels in a
        // switch; the first in registry order is kept.
        if (std::find(seen.begin(), seen.end(), *st.sType) != seen.end()) continue;
        seen.push_back(*st.sType);
        out.push_back({&st, struct_protect(reg, st)});
    }
    return out;
}

const std::vector<std::string>* RegistryValueTypes::enumerants(std::string_view type) const {
    const VulkanEnum* en = reg_.enums.find(type);
    return en ? en->values.get() : nullptr;
}

const std::vector<std::string>* RegistryValueTypes::flag_bits(std::string_view type) const {
    // Null means the type is no bitmask, while this empty list means a bitmask that has no bits
    // defined.
    static const std::vector<std::string> none;
    const VulkanBitmask* mask = reg_.bitmasks.find(type);
    if (!mask) return nullptr;
    return mask->bitsType ? mask->bitsType->values.get() : &none;
}

bool RegistryValueTypes::is_structure(std::string_view type) const {
    return reg_.structs.find(type) != nullptr;
}

const profiles::StructureShape* RegistryValueTypes::structure(std::string_view name) const {
    const VulkanStruct* st = reg_.structs.find(name);
    if (!st) return nullptr;
    // Map nodes do not move on later insertions, so pointers handed out earlier stay valid as the
    // cache grows.
    auto [it, added] = shapes_.try_emplace(st);
    if (added) {
        it->second.name = st->name;
        for (const auto& e : *st->members) it->second.members.push_back(member_shape(reg_, *st, e.value));
    }
    return &it->second;
}

profiles::MemberShape member_shape(const VulkanRegistry& reg, const VulkanStruct& st,
                                   const VulkanStructMember& m) {
    profiles::MemberShape shape{st.name, m.name, m.type, std::nullopt, false};
    // A non-array member keeps the empty length set above. An array of constant size gets that
    // number, one sized by another member gets no length, and any other gets 0.
    if (m.isArray) {
        ArraySize size = reg.evalArraySize(m.arraySize);
        const int64_t* n = std::get_if<int64_t>(&size);
        shape.dynamic_length = m.arraySizeMember.has_value();
        // An array of another shape (two dimensions, unknown constant) is
        // one the checks do not support.
        shape.length = n ? *n : (shape.dynamic_length ? std::optional<int64_t>() : std::optional<int64_t>(0));
        if (!n && shape.dynamic_length) shape.length.reset();
    }
    return shape;
}

}  // namespace caplume::gen
