#pragma once
// VulkanRegistry: the code generators' own, lighter model of vk.xml (and of
// video.xml beside it). It answers what the library, documentation, layer
// and tests generators need: structures with their members, array shapes and
// limit types; enumerations, bitmasks and constants; the features and limits
// each core version and extension introduces; which version or extension
// defines each structure; promotion chains; the header version; and the video
// codec model (video_codecs.h). Built once, then only read.
//
// Names of types, fields and operations follow the registry's vocabulary
// (camelCase) because the generators are written against exactly these
// names.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_writer.h"
#include "base/ordered_map.h"
#include "gen/video_codecs.h"
#include "registry/registry_document.h"

namespace pugi {
class xml_node;
class xml_document;
}  // namespace pugi

namespace caplume::gen {

using base::NameHash;
using base::OrderedMap;

using NameList = std::vector<std::string>;
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// Appends `item` unless the list holds it already; whether it was added.
template <class T, class U>
bool add_unique(std::vector<T>& list, const U& item) {
    for (const T& e : list)
        if (e == item) return false;
    list.emplace_back(item);
    return true;
}

// Structures whose counted arrays keep their count member: the count is
// meaningful on its own for them.
inline constexpr std::string_view struct_with_valid_dynamic_array[] = {
    "VkQueueFamilyGlobalPriorityProperties"};
inline constexpr std::string_view struct_with_dynamic_array_size_cap[] = {
    "VkPhysicalDeviceHostImageCopyProperties", "VkPhysicalDeviceHostImageCopyPropertiesEXT",
    "VkPhysicalDeviceVulkan14Properties"};

struct VulkanPlatform {
    std::string name;
    std::string protect;
};

// A core version number. Equality and ordering look at major and minor only:
// 1.3.200 equals 1.3.
struct VulkanVersionNumber {
    int major = 0;
    int minor = 0;
    std::optional<int> patch;
    // Only for the target API `vulkan`: VK_VERSION_1_3, VK_API_VERSION_1_3, "13".
    std::string versionName;
    std::string versionMacro;
    std::string versionStructSuffic;

    VulkanVersionNumber() = default;
    // Parses "M.m" or "M.m.p". Invalid text is logged and leaves 0.0 without
    // names; an API other than `vulkan` is logged and leaves the names empty.
    explicit VulkanVersionNumber(std::string_view text, std::string_view api = "vulkan");
    VulkanVersionNumber(int major, int minor, std::optional<int> patch = std::nullopt,
                        std::string_view api = "vulkan");

    // "M.m", or "M.m.p" with a patch.
    std::string str() const;

    friend bool operator==(const VulkanVersionNumber& a, const VulkanVersionNumber& b) {
        return a.major == b.major && a.minor == b.minor;
    }
    friend auto operator<=>(const VulkanVersionNumber& a, const VulkanVersionNumber& b) {
        if (auto c = a.major <=> b.major; c != 0) return c;
        return a.minor <=> b.minor;
    }

  private:
    void set_names(std::string_view api);
};

// The shape of an array member: none, [N], [N][M], or [CONSTANT_NAME].
using ArraySize = std::variant<std::monostate, int64_t, std::pair<int64_t, int64_t>, std::string>;

struct VulkanStructMember {
    std::string name;
    std::string type;  // the text of the member's <type> element only
    std::optional<std::string> limittype;
    bool isArray = false;
    ArraySize arraySize;
    std::optional<std::string> arraySizeMember;
    bool nullTerminated = false;
    std::optional<int64_t> arraySizeCap;

    bool isDynamicallySizedArrayWithCap() const { return isArray && arraySizeCap.has_value(); }
};

using MemberMap = OrderedMap<VulkanStructMember>;

// A structure. An alias structure shares `members`, `extends` and `aliases`
// with its base: one object, so a change through one is seen through all.
struct VulkanStruct {
    std::string name;
    std::optional<std::string> sType;
    std::shared_ptr<NameList> extends = std::make_shared<NameList>();
    std::shared_ptr<MemberMap> members = std::make_shared<MemberMap>();
    std::shared_ptr<NameList> aliases = std::make_shared<NameList>();
    bool isAlias = false;
    std::optional<VulkanVersionNumber> definedByVersion;
    NameList definedByExtensions;

    bool extendsStruct(std::string_view base) const;
};

struct VulkanEnum {
    std::string name;
    std::shared_ptr<NameList> aliases = std::make_shared<NameList>();
    bool isAlias = false;
    // Non-alias values first, then alias values; shared with alias enumerations.
    std::shared_ptr<NameList> values = std::make_shared<NameList>();
    OrderedMap<std::string> aliasValues;  // alias value name -> aliased value name
};

struct VulkanBitmask {
    std::string name;
    std::shared_ptr<NameList> aliases = std::make_shared<NameList>();
    bool isAlias = false;
    const VulkanEnum* bitsType = nullptr;
};

// A feature (member of a feature structure) or a limit (member of a property
// structure) and the structures in which it can be found. An extension's entry
// may share the very set of a core version's entry.
struct VulkanStructMemberSet {
    std::string name;
    std::shared_ptr<NameList> structs = std::make_shared<NameList>();

    bool hasStruct(std::string_view s) const;
};
using VulkanFeature = VulkanStructMemberSet;
using VulkanLimit = VulkanStructMemberSet;

struct VulkanDefinitions {
    NameSet enums;
    NameSet types;
};

struct VulkanDefinitionScope {
    // base VK_STRUCTURE_TYPE_... enumerant -> the alias enumerant this scope defines for it
    OrderedMap<std::string> sTypeAliases;
};

struct VulkanVersion : VulkanDefinitionScope {
    std::string name;
    VulkanVersionNumber number;
    OrderedMap<VulkanFeature> features;
    OrderedMap<VulkanLimit> limits;
};

struct VulkanExtension : VulkanDefinitionScope {
    std::string name;
    std::string upperCaseName;  // e.g. VK_KHR_MAINTENANCE_1
    std::string type;           // instance or device
    OrderedMap<VulkanFeature> features;
    OrderedMap<VulkanLimit> limits;
    std::optional<std::string> platform;
    std::optional<std::string> provisional;
    NameList promotedTo;
    std::optional<std::string> obsoletedBy;
    std::optional<std::string> deprecatedBy;
    std::string spec_version = "1";
};

struct RegistryCodecAccess;

class VulkanRegistry {
  public:
    // Reads `registryFile` and, when present, the video.xml in its directory
    // (registry::video_registry_path). Problems in the registry are logged
    // at ERROR and reading goes on; a file that cannot be loaded throws
    // base::Error (registry::load_registry_document).
    explicit VulkanRegistry(const std::string& registryFile, const std::string& api = "vulkan");
    // Builds from documents already parsed (with registry::kParseOptions);
    // `video` may be null. The registry document is filtered in place (the
    // elements of other APIs are removed).
    VulkanRegistry(pugi::xml_document& registry, const pugi::xml_document* video,
                   const std::string& api = "vulkan");

    VulkanRegistry(const VulkanRegistry&) = delete;
    VulkanRegistry& operator=(const VulkanRegistry&) = delete;

    std::string api;
    VulkanDefinitions require;
    VulkanDefinitions remove;
    OrderedMap<VulkanPlatform> platforms;
    OrderedMap<VulkanVersion> versions;
    OrderedMap<VulkanExtension> extensions;
    OrderedMap<VulkanStruct> structs;
    OrderedMap<VulkanEnum> enums;
    OrderedMap<VulkanBitmask> bitmasks;
    OrderedMap<std::string> constants;          // name -> value text as written
    OrderedMap<std::string> formatCompression;  // format -> compression scheme
    NameList aliasFormats;
    NameList betaFormatFeatures;
    // Enumerant -> the macro guarding it, for enumerants that no core version
    // defines and whose first defining extension (or own entry) is guarded.
    OrderedMap<std::string> enumerantProtects;
    NameSet includes;
    NameSet externalTypes;
    VulkanVersionNumber headerVersionNumber;

    // Video codec model.
    OrderedMap<VulkanVideoCodec> videoCodecs;
    OrderedMap<const VulkanVideoCodec*> videoCodecsByValue;       // specific codecs only
    OrderedMap<const VulkanVideoCodec*> videoCodecsByStructName;  // profile/capability/format structures

    // The version into which an extension was finally promoted, if any.
    const VulkanVersion* getExtensionPromotedToVersion(std::string_view extensionName) const;
    // The extensions on an extension's promotion chain, in walk order.
    NameList getExtensionPromotedToExtensionList(std::string_view extensionName) const;
    // The structure `name`, checked to be chainable into `extends`; the
    // checks log errors. Null only when the structure does not exist.
    const VulkanStruct* getChainableStructDef(std::string_view name, std::string_view extends) const;
    // The integer size of an array shape (monostate when it has none or an
    // unknown constant, which is logged).
    ArraySize evalArraySize(const ArraySize& arraySize) const;
    // The base name of an alias group in `types` (structs, enums or bitmasks).
    template <class T>
    std::optional<std::string> getNonAliasTypeName(std::string_view alias, const OrderedMap<T>& types) const;

    // Video lookups on the JSON of one video profile (or format entry) of a
    // profile file. They log what they cannot recognise and go on.
    const base::Json* getBaseVideoProfileInfoFromVideoProfile(const base::Json& videoProfile) const;
    const base::Json* getBaseVideoFormatPropertiesFromVideoFormat(const base::Json& format) const;
    const VulkanVideoCodec& getVideoCodecFromVideoProfile(const base::Json& videoProfile) const;
    std::string getVideoProfileNameFromVideoProfile(const base::Json& videoProfile) const;

    // The JSON object under `structName` or under one of its alias names in
    // `object` (null when none is there or `object` is not an object).
    const base::Json* findStructObject(const base::Json& object, std::string_view structName) const;

    // The last construction steps; public so their effect can be inspected.
    // `videoRoot` is a null node when there is no video registry.
    void parseVideoCodecs(pugi::xml_node vkRoot, pugi::xml_node videoRoot);
    void applyWorkarounds();

  private:
    // The on-disk cache (vulkan_registry_cache.h) fills an empty one.
    friend struct RegistryCodecAccess;
    VulkanRegistry() = default;

    void build(pugi::xml_document& registry, const pugi::xml_document* video);
    void build_video_labels();

    VulkanVideoCodec generalCodec_;
    OrderedMap<std::string> chromaSubsamplingLabels_;
    OrderedMap<std::string> bitDepthLabels_;
};

// The documents a registry model is built from: `registryFile` and, when
// present, the video.xml in its directory, loaded (and announced at INFO,
// a missing video.xml with a WARNING) as the file constructor does.
struct RegistryDocuments {
    std::unique_ptr<pugi::xml_document> registry;
    std::unique_ptr<pugi::xml_document> video;
};
RegistryDocuments loadRegistryDocuments(const std::string& registryFile);
// Logs what loadRegistryDocuments logs when both files load, without
// loading them: for a model that comes from elsewhere (the cache).
void announceRegistryDocuments(const std::string& registryFile);

template <class T>
std::optional<std::string> VulkanRegistry::getNonAliasTypeName(std::string_view alias,
                                                               const OrderedMap<T>& types) const {
    const T* entry = types.find(alias);
    if (!entry) return std::nullopt;
    if (!entry->isAlias) return std::string(alias);
    for (const auto& name : *entry->aliases) {
        const T* other = types.find(name);
        if (other && !other->isAlias) return name;
    }
    return std::nullopt;
}

// Shared with the object model: registry/registry_document.h.
using registry::apiNameMatch;
using registry::stripNonmatchingAPIs;

// Flag conditions: names joined by '+' (and) and ',' (or), with parentheses;
// '+' binds tighter. True when the condition holds with each name true
// exactly when it is in `values`.
bool evalConditionFromList(std::string_view condition, const NameList& values);
// The same condition as a C expression over `variable`:
// "A+B,C" on "flags" gives "flags & A && flags & B || flags & C".
std::string genCConditionForFlags(std::string_view condition, std::string_view variable);

}  // namespace caplume::gen
