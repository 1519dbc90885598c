#pragma once
// Info records: one per indexed registry element, holding the element and
// what the requirement walk learns about it. Names are views into storage
// owned by the Registry and live as long as it does.
#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace caplume::registry {

using OptName = std::optional<std::string_view>;

struct TypeInfo;
struct EnumInfo;
struct CmdInfo;

// A run of entries in one of the registry's reference pools.
struct RefSpan {
    uint32_t begin = 0;
    uint32_t count = 0;
};

// What a type refers to, read once from its element and resolved to
// records, so that marking and emission do not re-read the document.
struct TypeRefs {
    bool built = false;
    std::string_view category;   // "" when absent
    std::string_view alias;      // "" when absent
    std::string_view requires_;  // "" when absent
    std::string_view bitvalues;  // "" when absent
    // Texts of descendant <type> and <enum> elements with their records
    // (null when unknown), in document order.
    RefSpan types;
    RefSpan enums;
};

struct CmdRefs {
    bool built = false;
    std::string_view alias;  // "" when absent
    RefSpan types;
};

// One child of a <require> block that names an item.
struct RequireItem {
    std::string_view name;
    pugi::xml_node elem;
    void* info = nullptr;                     // the item's TypeInfo, EnumInfo or CmdInfo, null when unknown
    std::optional<std::string_view> extends;  // enums only
    bool has_alias = false;                   // enums only
};

// A <require> block with its items, split by kind, in document order. The
// items live in the feature's `requireItems`.
struct RequireBlock {
    pugi::xml_node elem;
    std::optional<std::string_view> depends;
    std::span<const RequireItem> types;
    std::span<const RequireItem> enums;
    std::span<const RequireItem> commands;
    int passes = -1;  // API, profile and depends tests of this run: -1 until known
};

// What a <deprecate> block says about an item. Most items are never
// deprecated, so records carry this only on demand.
struct Deprecation {
    std::optional<std::string> deprecatedbyversion;
    std::optional<std::string> supersededby;
    std::vector<std::string> deprecatedbyextensions;
    std::optional<std::string> deprecatedlink;
};

struct BaseInfo {
    explicit BaseInfo(pugi::xml_node e, std::string_view n) : elem(e), name(n) {}

    pugi::xml_node elem;
    std::string_view name;  // the key under which the record is indexed
    bool required = false;
    bool declared = false;
    std::unique_ptr<Deprecation> deprecation;  // null when never deprecated

    Deprecation& deprecation_mut() {
        if (!deprecation) deprecation = std::make_unique<Deprecation>();
        return *deprecation;
    }
    const std::optional<std::string>& deprecatedbyversion() const {
        return deprecation ? deprecation->deprecatedbyversion : kNone;
    }
    const std::optional<std::string>& supersededby() const {
        return deprecation ? deprecation->supersededby : kNone;
    }
    const std::optional<std::string>& deprecatedlink() const {
        return deprecation ? deprecation->deprecatedlink : kNone;
    }
    const std::vector<std::string>& deprecatedbyextensions() const {
        static const std::vector<std::string> none;
        return deprecation ? deprecation->deprecatedbyextensions : none;
    }

  private:
    static inline const std::optional<std::string> kNone{};
};

struct TypeInfo : BaseInfo {
    using BaseInfo::BaseInfo;
    // The <member> children, in order.
    std::vector<pugi::xml_node> getMembers() const {
        std::vector<pugi::xml_node> out;
        for (pugi::xml_node m : elem.children("member")) out.push_back(m);
        return out;
    }
    // Marking has visited this type's dependencies (guards reference cycles).
    bool dependencies_marked = false;
    TypeRefs refs;  // built on first use by the walk
};

struct GroupInfo : BaseInfo {
    using BaseInfo::BaseInfo;
};

struct EnumInfo : BaseInfo {
    EnumInfo(pugi::xml_node e, std::string_view n) : BaseInfo(e, n) { read_attributes(); }
    std::string_view type;  // the `type` attribute, "" when absent
    OptName alias;          // the `alias` attribute
    OptName extends;        // the `extends` attribute

    // Takes the element's attributes in one pass (again after `elem` was
    // replaced).
    void read_attributes() {
        type = {};
        alias.reset();
        extends.reset();
        for (pugi::xml_attribute a = elem.first_attribute(); a; a = a.next_attribute()) {
            std::string_view an = a.name();
            if (an == "type")
                type = a.value();
            else if (an == "alias")
                alias = std::string_view(a.value());
            else if (an == "extends")
                extends = std::string_view(a.value());
        }
    }
};

struct CmdInfo : BaseInfo {
    using BaseInfo::BaseInfo;
    // The <param> children, in order.
    std::vector<pugi::xml_node> getParams() const {
        std::vector<pugi::xml_node> out;
        for (pugi::xml_node p : elem.children("param")) out.push_back(p);
        return out;
    }
    CmdRefs refs;  // built on first use by the walk
};

// A core version (`feature`) or an extension.
struct FeatureInfo : BaseInfo {
    using BaseInfo::BaseInfo;
    bool emit = false;
    bool is_extension = false;
    int sortorder = 0;
    std::string_view category;               // "VERSION", or the extension's second name word
    std::string_view version;                // the version's name, "0" for an extension
    std::string_view versionNumber;          // the version's `number`, "0" for an extension
    long long number = 0;                    // the extension's `number`, 0 for a version
    OptName supported;                       // extensions: `supported`, "disabled" when absent
    std::vector<pugi::xml_node> deprecates;  // versions: the <deprecate> children
    // The <require> blocks, read once when the walk first needs them.
    std::vector<RequireBlock> requireBlocks;
    std::vector<RequireItem> requireItems;
    bool requireBlocksRead = false;
};

struct SpirvInfo : BaseInfo {
    using BaseInfo::BaseInfo;
    bool emit = false;
};

struct FormatInfo : BaseInfo {
    using BaseInfo::BaseInfo;
    bool emit = false;
};

struct SyncStageInfo : BaseInfo {
    using BaseInfo::BaseInfo;
};
struct SyncAccessInfo : BaseInfo {
    using BaseInfo::BaseInfo;
};
struct SyncPipelineInfo : BaseInfo {
    using BaseInfo::BaseInfo;
};

}  // namespace caplume::registry
