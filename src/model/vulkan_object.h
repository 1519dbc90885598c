#pragma once
// VulkanObject: the complete model of the Vulkan API that the profile
// commands query (extensions, versions, structures and members,
// enumerations, bitmasks, flags types, handles, commands, constants,
// formats, SPIR-V enables, synchronisation tables, video codecs, video
// standard headers). The builder (object_builder.h) fills it from the
// registry walk; afterwards it is read-only, except for the memo tables of
// the queries (registry_queries.h).
//
// Records are plain data. The model owns them in stable storage (maps whose
// entries never move), and records refer to each other with non-owning
// pointers (a command to its Version, a handle to its parent Handle, a sync
// stage to its Flag). Field names are the registry's vocabulary; the few
// that are C++ keywords carry a trailing underscore (struct_, union_,
// const_, requires_).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/name_index.h"
#include "base/ordered_map.h"
#include "registry/output_generator.h"

namespace caplume::model {

using base::OrderedMap;

using OptString = std::optional<std::string>;
using StringList = std::vector<std::string>;
// Enumerant values need more than 64 bits of range (bit 63 of a 64-bit
// mask, negative values).
using EnumInt = registry::EnumInt;
// Name of a core version or extension -> the `depends` expression under
// which it lists an item (absent when unconditional).
using DefiningRequirements = OrderedMap<OptString>;

struct Version;
struct Handle;
struct Flag;

// ---------------------------------------------------------------------------
// Requirements

// One feature boolean that a version or extension requires. `field` may
// name several comma-separated members of which at least one is required.
struct FeatureRequirement {
    std::string struct_;
    std::string field;
    OptString depends;
    bool operator==(const FeatureRequirement&) const = default;
};

// One property value that a version or extension requires.
struct PropertyRequirement {
    std::string struct_;
    std::string name;
    OptString value;
    OptString depends;
    bool operator==(const PropertyRequirement&) const = default;
};

// ---------------------------------------------------------------------------
// Capability aliases: the same capability under another structure's member
// (Struct kind), or a capability that an extension enables (Extension kind).

struct CapabilityAlias {
    enum class Kind { Struct, Extension };
    Kind kind = Kind::Struct;
    std::string struct_;  // Struct kind
    std::string member;   // Struct kind
    std::string name;     // Extension kind

    bool is_struct() const { return kind == Kind::Struct; }
    bool is_extension() const { return kind == Kind::Extension; }
    bool operator==(const CapabilityAlias&) const = default;
};
inline CapabilityAlias StructCapabilityAlias(std::string struct_name, std::string member) {
    return {CapabilityAlias::Kind::Struct, std::move(struct_name), std::move(member), {}};
}
inline CapabilityAlias ExtensionCapabilityAlias(std::string name) {
    return {CapabilityAlias::Kind::Extension, {}, {}, std::move(name)};
}

// ---------------------------------------------------------------------------
// Versions and extensions

struct Version {
    std::string name;        // VK_VERSION_1_2
    std::string nameString;  // "\"VK_VERSION_1_2\""
    std::string nameApi;     // VK_API_VERSION_1_2
    std::vector<FeatureRequirement> featureRequirement;
    std::vector<PropertyRequirement> propertyRequirement;
};

struct Command;
struct Struct;
struct Enum;
struct EnumField;
struct Bitmask;
struct Flags;

struct Extension {
    std::string name;
    std::string nameString;   // name of its ..._EXTENSION_NAME constant
    std::string specVersion;  // name of its ..._SPEC_VERSION constant
    int64_t specVersionValue = 0;
    bool instance = false;
    bool device = false;
    OptString depends;
    std::string vendorTag;
    OptString platform;
    OptString protect;
    bool provisional = false;
    OptString promotedTo;
    OptString deprecatedBy;
    OptString obsoletedBy;
    StringList specialUse;
    std::vector<FeatureRequirement> featureRequirement;
    bool ratified = false;
    std::vector<PropertyRequirement> propertyRequirement;
    // What the extension defines or adds, without repetition.
    std::vector<const Handle*> handles;
    std::vector<const Command*> commands;
    std::vector<const Struct*> structs;
    std::vector<const Enum*> enums;
    std::vector<const Bitmask*> bitmasks;
    std::vector<const Flags*> flags;
    OrderedMap<std::vector<const EnumField*>> enumFields;  // enumeration name -> fields it adds
    OrderedMap<std::vector<const Flag*>> flagBits;         // bitmask name -> flags it adds
};

// The deprecation of a command.
struct Legacy {
    OptString link;
    const Version* version = nullptr;  // absent for an extension or for 1.0
    StringList extensions;
    OptString supersededBy;
};

// ---------------------------------------------------------------------------
// Types

enum class ExternSync { NONE, ALWAYS, MAYBE, SUBTYPE, SUBTYPE_MAYBE };
enum class CommandScope { NONE, INSIDE, OUTSIDE, BOTH };

struct Handle {
    std::string name;
    StringList aliases;
    std::string type;  // objtypeenum
    OptString protect;
    const Handle* parent = nullptr;
    OptString parentName;  // the `parent` attribute
    bool instance = false;
    bool device = false;
    bool dispatchable = false;
    StringList extensions;
    DefiningRequirements definingRequirements;
};

struct ExtendedFlag {
    std::string struct_;
};

struct Member {
    std::string name;
    std::optional<CapabilityAlias> capabilityAlias;
    std::string type;
    std::string fullType;  // "const void*"
    bool noAutoValidity = false;
    OptString limitType;
    bool const_ = false;
    OptString length;
    bool nullTerminated = false;
    bool pointer = false;
    StringList fixedSizeArray;
    OptString objectType;
    std::optional<ExtendedFlag> extendedFlag;
    bool optional = false;
    bool optionalPointer = false;
    ExternSync externSync = ExternSync::NONE;
    std::string cDeclaration;
    std::optional<int> bitFieldWidth;
    OptString selector;
    StringList selection;
};

struct Struct {
    std::string name;
    StringList aliases;
    StringList extensions;
    const Version* version = nullptr;  // core version that first required it
    OptString protect;
    std::vector<Member> members;
    bool union_ = false;
    bool returnedOnly = false;
    OptString sType;
    bool allowDuplicate = false;
    StringList extends;
    StringList extendedBy;  // sorted by name
    DefiningRequirements definingRequirements;
    OptString videoStdHeader;
};

struct EnumField {
    std::string name;
    StringList aliases;
    std::string parent;
    OptString protect;
    bool negative = false;
    EnumInt value = 0;
    std::string valueStr;
    StringList extensions;
    bool extending = false;
    DefiningRequirements definingRequirements;
};

struct Enum {
    std::string name;
    StringList aliases;
    OptString protect;
    int bitWidth = 32;
    bool returnedOnly = true;
    std::vector<EnumField> fields;
    StringList extensions;
    StringList fieldExtensions;
    DefiningRequirements definingRequirements;
    OptString videoStdHeader;
};

struct Flag {
    std::string name;
    StringList aliases;
    std::string parent;
    OptString protect;
    EnumInt value = 0;
    std::string valueStr;
    std::optional<int> bitpos;
    bool multiBit = false;
    bool zero = false;
    StringList extensions;
    bool extending = false;
    DefiningRequirements definingRequirements;
};

struct Bitmask {
    std::string name;  // the FlagBits name
    StringList aliases;
    std::string flagName;  // the Flags name
    OptString protect;
    int bitWidth = 32;
    bool returnedOnly = true;
    std::vector<Flag> flags;
    StringList extensions;
    StringList flagExtensions;
    DefiningRequirements definingRequirements;
};

struct Flags {
    std::string name;
    StringList aliases;
    OptString bitmaskName;
    OptString protect;
    std::string baseFlagsType;  // VkFlags or VkFlags64
    int bitWidth = 32;
    bool returnedOnly = true;
    StringList extensions;
    DefiningRequirements definingRequirements;
};

struct FuncPointerParam {
    std::string name;
    std::string type;
    std::string fullType;
    std::string cDeclaration;
};

struct FuncPointer {
    std::string name;
    OptString protect;
    std::string returnType;
    OptString requires_;
    std::vector<FuncPointerParam> params;
    std::string cFunctionPointer;
};

// An API constant: an integer or a real.
struct Constant {
    std::string name;
    std::string type;  // uint32_t, uint64_t, float, ...
    std::variant<EnumInt, double> value;
    std::string valueStr;
    OptString videoStdHeader;

    bool is_real() const { return std::holds_alternative<double>(value); }
    EnumInt integer() const {
        return is_real() ? static_cast<EnumInt>(std::get<double>(value)) : std::get<EnumInt>(value);
    }
    double real() const {
        return is_real() ? std::get<double>(value) : static_cast<double>(std::get<EnumInt>(value));
    }
};

// ---------------------------------------------------------------------------
// Commands

struct Param {
    std::string name;
    OptString alias;
    std::string type;
    std::string fullType;
    bool noAutoValidity = false;
    bool const_ = false;
    OptString length;
    bool nullTerminated = false;
    bool pointer = false;
    StringList fixedSizeArray;
    OptString objectType;
    bool optional = false;
    bool optionalPointer = false;
    ExternSync externSync = ExternSync::NONE;
    OptString externSyncPointer;
    std::string cDeclaration;
};

struct Command {
    std::string name;
    OptString alias;
    OptString protect;
    StringList extensions;
    const Version* version = nullptr;
    std::string returnType;
    std::vector<Param> params;
    bool instance = false;
    bool device = false;
    StringList tasks;
    StringList queues;
    bool allowNoQueues = false;
    StringList successCodes;
    StringList errorCodes;
    bool primary = false;
    bool secondary = false;
    CommandScope renderPass = CommandScope::NONE;
    CommandScope videoCoding = CommandScope::NONE;
    StringList implicitExternSyncParams;
    std::optional<Legacy> legacy;
    OptString legacyVersionName;  // the deprecating version's name, as read
    std::string cPrototype;
    std::string cFunctionPointer;
    DefiningRequirements definingRequirements;
};

// ---------------------------------------------------------------------------
// Formats, SPIR-V, synchronisation

struct FormatComponent {
    std::string type;  // R, G, B, A, D, S, ...
    std::string bits;  // a number or "compressed"
    std::string numericFormat;
    std::optional<int> planeIndex;
};

struct FormatPlane {
    int index = 0;
    int widthDivisor = 1;
    int heightDivisor = 1;
    std::string compatible;
};

struct Format {
    std::string name;
    std::string className;
    int blockSize = 0;
    int texelsPerBlock = 0;
    StringList blockExtent;
    std::optional<int> packed;
    OptString chroma;
    OptString compressed;
    std::vector<FormatComponent> components;
    std::vector<FormatPlane> planes;
    OptString spirvImageFormat;
};

struct SpirvEnables {
    OptString version;
    OptString extension;
    OptString struct_;
    OptString feature;
    OptString requires_;
    OptString property;
    OptString member;
    OptString value;
};

struct Spirv {
    std::string name;
    bool extension = false;
    bool capability = false;
    std::vector<SpirvEnables> enable;
};

struct SyncSupport {
    std::optional<StringList> queues;
    std::optional<std::vector<const Flag*>> stages;
    bool max = false;
};

struct SyncEquivalent {
    std::optional<std::vector<const Flag*>> stages;
    std::optional<std::vector<const Flag*>> accesses;
    bool max = false;
};

// A stage or access without its own support or equivalence shares the one
// maximal record of the model.
struct SyncStage {
    const Flag* flag = nullptr;
    std::shared_ptr<const SyncSupport> support;
    std::shared_ptr<const SyncEquivalent> equivalent;
};
using SyncAccess = SyncStage;

struct SyncPipelineStage {
    OptString order;
    OptString before;
    OptString after;
    std::string value;
};

struct SyncPipeline {
    std::string name;
    StringList depends;
    std::vector<SyncPipelineStage> stages;
};

// ---------------------------------------------------------------------------
// Video

struct VideoProfileMember {
    std::string name;
    OrderedMap<std::string> values;  // value -> name
};

struct VideoProfiles {
    std::string name;
    OrderedMap<VideoProfileMember> members;
};

struct VideoRequiredCapabilities {
    std::string struct_;
    std::string member;
    std::string value;
};

struct VideoFormat {
    std::string name;
    std::string usage;
    std::vector<VideoRequiredCapabilities> requiredCaps;
    OrderedMap<std::string> properties;  // structure name -> the same name
};

struct VideoCodec {
    std::string name;
    OptString value;
    OrderedMap<VideoProfiles> profiles;
    OrderedMap<std::string> capabilities;  // structure name -> the same name
    OrderedMap<VideoFormat> formats;
};

struct VideoStdHeader {
    std::string name;
    OptString version;
    std::string headerFile;
    StringList depends;
};

struct VideoStd {
    OrderedMap<VideoStdHeader> headers;
    OrderedMap<Enum> enums;
    OrderedMap<Struct> structs;
    OrderedMap<Constant> constants;
};

// ---------------------------------------------------------------------------
// The root

// Alias name -> (version or extension name -> depends).
using AliasRequirements = OrderedMap<DefiningRequirements>;

struct QueryMemo;
struct QueryMemoDeleter {
    void operator()(QueryMemo* memo) const;
};

struct VulkanObject {
    VulkanObject();
    ~VulkanObject();
    VulkanObject(const VulkanObject&) = delete;
    VulkanObject& operator=(const VulkanObject&) = delete;

    std::string headerVersion;          // "363"
    std::string headerVersionComplete;  // "1.4.363"
    OrderedMap<Extension> extensions;   // walk order
    OrderedMap<Version> versions;       // 1.1 upwards, then VK_VERSION_1_0
    OrderedMap<Handle> handles;
    OrderedMap<Command> commands;
    OrderedMap<Struct> structs;
    OrderedMap<Enum> enums;
    OrderedMap<Bitmask> bitmasks;  // by FlagBits name
    OrderedMap<Flags> flags;       // by Flags name
    OrderedMap<Constant> constants;
    OrderedMap<Format> formats;
    OrderedMap<FuncPointer> funcPointers;
    std::vector<SyncStage> syncStage;
    std::vector<SyncAccess> syncAccess;
    std::vector<SyncPipeline> syncPipeline;
    std::vector<Spirv> spirv;
    OrderedMap<std::string> platforms;  // platform -> protect macro
    StringList vendorTags;
    AliasRequirements aliasTypeRequirements;   // inner maps sorted by name
    AliasRequirements aliasFieldRequirements;  // inner maps in walk order
    AliasRequirements aliasFlagRequirements;   // inner maps in walk order
    OrderedMap<VideoCodec> videoCodecs;
    std::unique_ptr<VideoStd> videoStd;  // only when video.xml was read

    // The shared maximal sync records (all stages, all accesses).
    std::shared_ptr<SyncSupport> syncSupportMax;
    std::shared_ptr<SyncEquivalent> syncEquivalentMax;

    // Structure alias name -> its record (the first structure, in map
    // order, that lists it), filled by the builder.
    base::NameIndex<const Struct*> structAliasIndex;

    // Memo tables of the registry queries, created on first use.
    mutable std::unique_ptr<QueryMemo, QueryMemoDeleter> memo;
};

}  // namespace caplume::model
