/*
 * Turns an object model into a flat string of bytes and back, and names the records in which two
 * models differ. A fields function per record type hands the members to a Writer or Reader in one
 * fixed order, and that order is the format. Pointers between records travel as positions in the
 * lists that list_records makes: the Writer numbers all records before it writes, while the Reader
 * notes each pointer's place and fills it in once the whole model exists. The index of struct
 * aliases is not stored but rebuilt at the end. Malformed bytes and pointers out of the model end
 * in ModelSerialError.
 */
#include "model/model_serial.h"

#include <cstring>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/record_codec.h"

namespace caplume::model {

namespace {

// Every record type lists its fields once, for writing, reading and
// comparing alike. A field added to a record but not to its list would be
// lost silently by the cache; the size checks below stop the build instead
// (update the list, then the size).
static_assert(sizeof(FeatureRequirement) == 104 && sizeof(PropertyRequirement) == 144 &&
                  sizeof(CapabilityAlias) == 104 && sizeof(Version) == 144 && sizeof(Extension) == 776 &&
                  sizeof(Legacy) == 112 && sizeof(Handle) == 288 && sizeof(ExtendedFlag) == 32 &&
                  sizeof(Member) == 528 && sizeof(Struct) == 376 && sizeof(EnumField) == 304 &&
                  sizeof(Enum) == 296 && sizeof(Flag) == 304 && sizeof(Bitmask) == 288 &&
                  sizeof(Flags) == 280 && sizeof(FuncPointerParam) == 128 && sizeof(FuncPointer) == 200 &&
                  sizeof(Constant) == 176 && sizeof(Param) == 336 && sizeof(Command) == 656 &&
                  sizeof(FormatComponent) == 104 && sizeof(FormatPlane) == 48 && sizeof(Format) == 272 &&
                  sizeof(SpirvEnables) == 320 && sizeof(Spirv) == 64 && sizeof(SyncSupport) == 72 &&
                  sizeof(SyncEquivalent) == 72 && sizeof(SyncStage) == 40 &&
                  sizeof(SyncPipelineStage) == 152 && sizeof(SyncPipeline) == 80 &&
                  sizeof(VideoProfileMember) == 112 && sizeof(VideoProfiles) == 112 &&
                  sizeof(VideoRequiredCapabilities) == 96 && sizeof(VideoFormat) == 168 &&
                  sizeof(VideoCodec) == 312 && sizeof(VideoStdHeader) == 128 && sizeof(VideoStd) == 320 &&
                  sizeof(VulkanObject) == 1568,
              "a model record changed: update its field list in model_serial.cpp, then this check");

// Ar is the Writer or the Reader. Swapping two members in such a list changes the bytes, and the
// size check above does not notice it; old entries are no concern, since the cache key contains
// the build id.
template <class Ar>
void fields(Ar& ar, FeatureRequirement& r) {
    ar(r.struct_, r.field, r.depends);
}
template <class Ar>
void fields(Ar& ar, PropertyRequirement& r) {
    ar(r.struct_, r.name, r.value, r.depends);
}
template <class Ar>
void fields(Ar& ar, CapabilityAlias& r) {
    ar(r.kind, r.struct_, r.member, r.name);
}
template <class Ar>
void fields(Ar& ar, Version& r) {
    ar(r.name, r.nameString, r.nameApi, r.featureRequirement, r.propertyRequirement);
}
template <class Ar>
void fields(Ar& ar, Extension& r) {
    // The lists from handles to flagBits hold pointers to records. The root stores the extensions
    // ahead of those records, so on reading these pointers refer to something that does not exist
    // yet and have to wait for resolve().
    ar(r.name, r.nameString, r.specVersion, r.specVersionValue, r.instance, r.device, r.depends, r.vendorTag,
       r.platform, r.protect, r.provisional, r.promotedTo, r.deprecatedBy, r.obsoletedBy, r.specialUse,
       r.featureRequirement, r.ratified, r.propertyRequirement, r.handles, r.commands, r.structs, r.enums,
       r.bitmasks, r.flags, r.enumFields, r.flagBits);
}
template <class Ar>
void fields(Ar& ar, Legacy& r) {
    ar(r.link, r.version, r.extensions, r.supersededBy);
}
template <class Ar>
void fields(Ar& ar, Handle& r) {
    // The parent is a pointer to another handle, possibly a later one or this one itself, and is
    // stored as a position; parentName is stored beside it as a field of its own.
    ar(r.name, r.aliases, r.type, r.protect, r.parent, r.parentName, r.instance, r.device, r.dispatchable,
       r.extensions, r.definingRequirements);
}
template <class Ar>
void fields(Ar& ar, ExtendedFlag& r) {
    ar(r.struct_);
}
template <class Ar>
void fields(Ar& ar, Member& r) {
    ar(r.name, r.capabilityAlias, r.type, r.fullType, r.noAutoValidity, r.limitType, r.const_, r.length,
       r.nullTerminated, r.pointer, r.fixedSizeArray, r.objectType, r.extendedFlag, r.optional,
       r.optionalPointer, r.externSync, r.cDeclaration, r.bitFieldWidth, r.selector, r.selection);
}
template <class Ar>
void fields(Ar& ar, Struct& r) {
    // On reading, the aliases stored here are the only source from which structAliasIndex is
    // rebuilt.
    ar(r.name, r.aliases, r.extensions, r.version, r.protect, r.members, r.union_, r.returnedOnly, r.sType,
       r.allowDuplicate, r.extends, r.extendedBy, r.definingRequirements, r.videoStdHeader);
}
template <class Ar>
void fields(Ar& ar, EnumField& r) {
    ar(r.name, r.aliases, r.parent, r.protect, r.negative, r.value, r.valueStr, r.extensions, r.extending,
       r.definingRequirements);
}
template <class Ar>
void fields(Ar& ar, Enum& r) {
    // The enum's fields are stored inside it, and other records point at them by position, so
    // their order must be kept as it is.
    ar(r.name, r.aliases, r.protect, r.bitWidth, r.returnedOnly, r.fields, r.extensions, r.fieldExtensions,
       r.definingRequirements, r.videoStdHeader);
}
template <class Ar>
void fields(Ar& ar, Flag& r) {
    ar(r.name, r.aliases, r.parent, r.protect, r.value, r.valueStr, r.bitpos, r.multiBit, r.zero,
       r.extensions, r.extending, r.definingRequirements);
}
template <class Ar>
void fields(Ar& ar, Bitmask& r) {
    // The flags have the same double role as the fields of an enum: they are stored here and are
    // the targets of numbered references.
    ar(r.name, r.aliases, r.flagName, r.protect, r.bitWidth, r.returnedOnly, r.flags, r.extensions,
       r.flagExtensions, r.definingRequirements);
}
template <class Ar>
void fields(Ar& ar, Flags& r) {
    ar(r.name, r.aliases, r.bitmaskName, r.protect, r.baseFlagsType, r.bitWidth, r.returnedOnly, r.extensions,
       r.definingRequirements);
}
template <class Ar>
void fields(Ar& ar, FuncPointerParam& r) {
    ar(r.name, r.type, r.fullType, r.cDeclaration);
}
template <class Ar>
void fields(Ar& ar, FuncPointer& r) {
    ar(r.name, r.protect, r.returnType, r.requires_, r.params, r.cFunctionPointer);
}
template <class Ar>
void fields(Ar& ar, Constant& r) {
    ar(r.name, r.type, r.value, r.valueStr, r.videoStdHeader);
}
template <class Ar>
void fields(Ar& ar, Param& r) {
    ar(r.name, r.alias, r.type, r.fullType, r.noAutoValidity, r.const_, r.length, r.nullTerminated, r.pointer,
       r.fixedSizeArray, r.objectType, r.optional, r.optionalPointer, r.externSync, r.externSyncPointer,
       r.cDeclaration);
}
template <class Ar>
void fields(Ar& ar, Command& r) {
    ar(r.name, r.alias, r.protect, r.extensions, r.version, r.returnType, r.params, r.instance, r.device,
       r.tasks, r.queues, r.allowNoQueues, r.successCodes, r.errorCodes, r.primary, r.secondary, r.renderPass,
       r.videoCoding, r.implicitExternSyncParams, r.legacy, r.legacyVersionName, r.cPrototype,
       r.cFunctionPointer, r.definingRequirements);
}
template <class Ar>
void fields(Ar& ar, FormatComponent& r) {
    ar(r.type, r.bits, r.numericFormat, r.planeIndex);
}
template <class Ar>
void fields(Ar& ar, FormatPlane& r) {
    ar(r.index, r.widthDivisor, r.heightDivisor, r.compatible);
}
template <class Ar>
void fields(Ar& ar, Format& r) {
    ar(r.name, r.className, r.blockSize, r.texelsPerBlock, r.blockExtent, r.packed, r.chroma, r.compressed,
       r.components, r.planes, r.spirvImageFormat);
}
template <class Ar>
void fields(Ar& ar, SpirvEnables& r) {
    ar(r.version, r.extension, r.struct_, r.feature, r.requires_, r.property, r.member, r.value);
}
template <class Ar>
void fields(Ar& ar, Spirv& r) {
    ar(r.name, r.extension, r.capability, r.enable);
}
template <class Ar>
void fields(Ar& ar, SyncSupport& r) {
    ar(r.queues, r.stages, r.max);
}
template <class Ar>
void fields(Ar& ar, SyncEquivalent& r) {
    ar(r.stages, r.accesses, r.max);
}
template <class Ar>
void fields(Ar& ar, SyncStage& r) {
    // The flag is an ordinary reference. The two shared calls name the root's member that may hold
    // the same record, which lets the Writer compare with it and the Reader hand it out again.
    ar(r.flag);
    ar.shared(r.support, &VulkanObject::syncSupportMax);
    ar.shared(r.equivalent, &VulkanObject::syncEquivalentMax);
}
template <class Ar>
void fields(Ar& ar, SyncPipelineStage& r) {
    ar(r.order, r.before, r.after, r.value);
}
template <class Ar>
void fields(Ar& ar, SyncPipeline& r) {
    ar(r.name, r.depends, r.stages);
}
template <class Ar>
void fields(Ar& ar, VideoProfileMember& r) {
    ar(r.name, r.values);
}
template <class Ar>
void fields(Ar& ar, VideoProfiles& r) {
    ar(r.name, r.members);
}
template <class Ar>
void fields(Ar& ar, VideoRequiredCapabilities& r) {
    ar(r.struct_, r.member, r.value);
}
template <class Ar>
void fields(Ar& ar, VideoFormat& r) {
    ar(r.name, r.usage, r.requiredCaps, r.properties);
}
template <class Ar>
void fields(Ar& ar, VideoCodec& r) {
    ar(r.name, r.value, r.profiles, r.capabilities, r.formats);
}
template <class Ar>
void fields(Ar& ar, VideoStdHeader& r) {
    ar(r.name, r.version, r.headerFile, r.depends);
}
template <class Ar>
void fields(Ar& ar, VideoStd& r) {
    ar(r.headers, r.enums, r.structs, r.constants);
}
template <class Ar>
void fields(Ar& ar, VulkanObject& r) {
    // The order here must match the names in modelDifferences. The last two members are
    // dereferenced, so they must not be null. They are stored after the sync stages that share
    // them; on reading they are filled in place, so stages that already hold the pointers see the
    // contents as well.
    ar(r.headerVersion, r.headerVersionComplete, r.extensions, r.versions, r.handles, r.commands, r.structs,
       r.enums, r.bitmasks, r.flags, r.constants, r.formats, r.funcPointers, r.syncStage, r.syncAccess,
       r.syncPipeline, r.spirv, r.platforms, r.vendorTags, r.aliasTypeRequirements, r.aliasFieldRequirements,
       r.aliasFlagRequirements, r.videoCodecs, r.videoStd, *r.syncSupportMax, *r.syncEquivalentMax);
}

// The record types other records point to. References are written as the
// target's position among all records of its type (the model's own maps
// first, then the video standard's), plus one; zero is no record.
using PointerKinds = std::tuple<Version, Handle, Command, Struct, Enum, Bitmask, Flags, EnumField, Flag>;

// Gives the position of T in the tuple, or the size of the tuple when T is not in it.
template <class T, class Tuple>
struct KindIndex;
template <class T, class... Ts>
struct KindIndex<T, std::tuple<Ts...>> {
    // The fold stops at the first match. For Command it counts past Version and Handle and stops
    // with 2; for a type outside the list it runs through and ends at 9.
    static constexpr size_t value = [] {
        size_t i = 0;
        ((std::is_same_v<T, Ts> ? false : (++i, true)) && ...);
        return i;
    }();
};
template <class T>
constexpr bool kIsPointerKind = KindIndex<T, PointerKinds>::value < std::tuple_size_v<PointerKinds>;

// The lists below must stand in the order of PointerKinds, since KindIndex and resolve_kind use
// one number for both tuples.
template <class T>
using RecordList = std::vector<const T*>;
using AllRecords = std::tuple<RecordList<Version>, RecordList<Handle>, RecordList<Command>,
                              RecordList<Struct>, RecordList<Enum>, RecordList<Bitmask>, RecordList<Flags>,
                              RecordList<EnumField>, RecordList<Flag>>;

// The list keeps addresses of the entries in the map, so it is good only while the map is not
// changed.
template <class T>
void add_map(RecordList<T>& list, const OrderedMap<T>& map) {
    for (const auto& entry : map) list.push_back(&entry.value);
}

// Writer and Reader both number records through this function, which is what makes a stored
// position mean the same record on both sides. With 3 structs in the model and 2 in the video
// standard, the first video struct has index 3 and is stored as 4.
AllRecords list_records(const VulkanObject& vk) {
    AllRecords all;
    add_map(std::get<RecordList<Version>>(all), vk.versions);
    add_map(std::get<RecordList<Handle>>(all), vk.handles);
    add_map(std::get<RecordList<Command>>(all), vk.commands);
    add_map(std::get<RecordList<Struct>>(all), vk.structs);
    add_map(std::get<RecordList<Enum>>(all), vk.enums);
    add_map(std::get<RecordList<Bitmask>>(all), vk.bitmasks);
    add_map(std::get<RecordList<Flags>>(all), vk.flags);
    // Without a video standard the lists are just shorter. The Reader calls this after the whole
    // model is read, so it sees the same lists as the Writer did.
    if (vk.videoStd) {
        add_map(std::get<RecordList<Struct>>(all), vk.videoStd->structs);
        add_map(std::get<RecordList<Enum>>(all), vk.videoStd->enums);
    }
    // This must follow the block above so that the fields of the video enums are numbered too. If
    // the first enum has 2 fields, the first field of the second enum gets index 2.
    for (const Enum* e : std::get<RecordList<Enum>>(all))
        for (const EnumField& f : e->fields) std::get<RecordList<EnumField>>(all).push_back(&f);
    for (const Bitmask* b : std::get<RecordList<Bitmask>>(all))
        for (const Flag& f : b->flags) std::get<RecordList<Flag>>(all).push_back(&f);
    return all;
}

// ---------------------------------------------------------------------------
// Writing

class Writer : public base::RecordWriter<Writer> {
  public:
    using RecordWriter::put;

    // All positions are worked out up front, because a record may refer to one that is written
    // later. The model is held by reference and must neither change nor go away while the writer
    // is in use.
    explicit Writer(const VulkanObject& vk) : vk_(vk) {
        AllRecords all = list_records(vk);
        std::apply(
            [this](auto&... lists) {
                // The fold with the comma runs from left to right, so the lists get the numbers 0,
                // 1, 2 and so on in the same order in which KindIndex counts.
                size_t kind = 0;
                ((index_lists(kind++, lists)), ...);
            },
            all);
    }

    // The value goes out as two 64-bit halves, the low one first: 5 becomes 5 and 0, while 2^64 +
    // 5 would become 5 and 1.
    void put(EnumInt v) {
        auto bits = static_cast<unsigned __int128>(v);
        number(static_cast<uint64_t>(bits));
        number(static_cast<uint64_t>(bits >> 64));
    }
    // The constraint limits this overload to the record types in PointerKinds, so a pointer to any
    // other type is not taken for a numbered reference.
    template <class T>
    requires kIsPointerKind<T>
    void put(const T* p) {
        if (!p) return number(0);
        const auto& index = indexes_[KindIndex<T, PointerKinds>::value];
        auto it = index.find(p);
        // A position cannot be made up for an unknown address, so the whole model is refused
        // rather than stored with a wrong link.
        if (it == index.end()) throw ModelSerialError("a record refers to a record outside the model");
        // The plus one keeps zero free for a null pointer: record 0 is written as 1.
        number(it->second + 1);
    }
    // The sync records most stages share (the root's maximal ones) are
    // written once, with the root.
    template <class T>
    void shared(const std::shared_ptr<const T>& p, std::shared_ptr<T> VulkanObject::*shared_max) {
        // A leading number says what follows: 0 for no record, 1 for the root's record, 2 for a
        // record of its own written right behind. The test is on the address, so an equal copy of
        // the root's record is written out as 2.
        if (!p) return number(0);
        if (p == vk_.*shared_max) return number(1);
        number(2);
        put(*p);
    }

  private:
    // The key is a plain address, so one kind of map serves all record types; each kind still has
    // its own map, so that positions are looked up only among records of the same type.
    template <class T>
    void index_lists(size_t kind, const RecordList<T>& list) {
        auto& index = indexes_[kind];
        index.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) index.emplace(list[i], i);
    }

    const VulkanObject& vk_;
    std::unordered_map<const void*, uint64_t> indexes_[std::tuple_size_v<PointerKinds>];
};

// ---------------------------------------------------------------------------
// Reading

class Reader : public base::RecordReader<Reader> {
  public:
    using RecordReader::get;

    // The reader fills the model through get but also keeps it, because shared records come from
    // its root and resolve() lists its records.
    Reader(std::string_view in, VulkanObject& vk) : RecordReader(in), vk_(vk) {}

    // Static so that deserializeVulkanObject can report its own checks in the same form. It does
    // not return, so callers need no path for what comes after.
    [[noreturn]] static void fail(const std::string& what) { throw ModelSerialError("model data: " + what); }
    // The overloads are chosen by the enum type and give the highest value that counts as valid
    // for it. An enumerator added above one of these needs its limit raised here.
    static constexpr uint64_t enum_limit(ExternSync) {
        return static_cast<uint64_t>(ExternSync::SUBTYPE_MAYBE);
    }
    static constexpr uint64_t enum_limit(CommandScope) { return static_cast<uint64_t>(CommandScope::BOTH); }
    static constexpr uint64_t enum_limit(CapabilityAlias::Kind) {
        return static_cast<uint64_t>(CapabilityAlias::Kind::Extension);
    }

    // Two separate statements fix the order, low half first as written; inside one expression the
    // order of the two reads would not be guaranteed.
    void get(EnumInt& v) {
        uint64_t low = number();
        uint64_t high = number();
        v = static_cast<EnumInt>((static_cast<unsigned __int128>(high) << 64) | low);
    }
    template <class T>
    requires kIsPointerKind<T>
    void get(const T*& p) {
        // The pointer stays null until resolve() has run, so nothing may follow it while the model
        // is still being read.
        p = nullptr;
        // What is noted is the address of the pointer itself together with the index, the stored
        // number minus one. The record that contains it must therefore stay where it is until
        // resolve() has written to that address.
        if (uint64_t n = number())
            std::get<KindIndex<T, PointerKinds>::value>(fixups_).push_back({&p, n - 1});
    }
    template <class T>
    void shared(std::shared_ptr<const T>& p, std::shared_ptr<T> VulkanObject::*shared_max) {
        switch (number()) {
            case 0:
                p.reset();
                return;
            case 1:
                // The contents of the root's record come at the very end of the input, so it is
                // not filled yet; sharing the pointer now is enough.
                p = vk_.*shared_max;
                return;
            case 2: {
                // Created as a changeable object so that it can be filled, then handed over as
                // const. The object itself stays in place when the pointer is moved, so references
                // noted inside it remain valid.
                auto own = std::make_shared<T>();
                get(*own);
                p = std::move(own);
                return;
            }
            default:
                fail("an unknown kind of shared record");
        }
    }

    // Points every reference at its record, once all records exist.
    void resolve() {
        // The lists can be made only now: positions count all records of a type, including those
        // of the video standard, which is read near the end.
        AllRecords all = list_records(vk_);
        resolve_kind<0>(all);
    }

  private:
    template <class T>
    using Slots = std::vector<std::pair<const T**, uint64_t>>;
    using Fixups = std::tuple<Slots<Version>, Slots<Handle>, Slots<Command>, Slots<Struct>, Slots<Enum>,
                              Slots<Bitmask>, Slots<Flags>, Slots<EnumField>, Slots<Flag>>;

    template <size_t K>
    void resolve_kind(const AllRecords& all) {
        // Works through the kinds one after another and ends after the last. The same K picks the
        // list of records and the noted pointers, which is why the two tuples share one order.
        if constexpr (K < std::tuple_size_v<PointerKinds>) {
            const auto& list = std::get<K>(all);
            for (auto [slot, index] : std::get<K>(fixups_)) {
                // The index comes straight from the input and so must be checked before use. A
                // stored 6 gives index 5, which a list of one record does not have.
                if (index >= list.size()) fail("a reference to a missing record");
                *slot = list[index];
            }
            resolve_kind<K + 1>(all);
        }
    }

    VulkanObject& vk_;
    Fixups fixups_;
};

}  // namespace

std::vector<std::string> modelDifferences(const VulkanObject& a, const VulkanObject& b) {
    // One name per member in the root's field list, in the same order; a member added or moved
    // there needs the same change here, or differences are reported under the wrong name.
    static const std::vector<std::string_view> kNames = {"headerVersion",
                                                         "headerVersionComplete",
                                                         "extensions",
                                                         "versions",
                                                         "handles",
                                                         "commands",
                                                         "structs",
                                                         "enums",
                                                         "bitmasks",
                                                         "flags",
                                                         "constants",
                                                         "formats",
                                                         "funcPointers",
                                                         "syncStage",
                                                         "syncAccess",
                                                         "syncPipeline",
                                                         "spirv",
                                                         "platforms",
                                                         "vendorTags",
                                                         "aliasTypeRequirements",
                                                         "aliasFieldRequirements",
                                                         "aliasFlagRequirements",
                                                         "videoCodecs",
                                                         "videoStd",
                                                         "syncSupportMax",
                                                         "syncEquivalentMax"};
    // Each writer numbers the records of its own model, so references are compared as positions
    // and not as addresses, which differ between any two models. A record inserted in the middle
    // therefore also changes those that refer to later ones.
    Writer wa(a), wb(b);
    return base::recordDifferences(wa, a, wb, b, kNames);
}

std::string serializeVulkanObject(const VulkanObject& vk) {
    Writer writer(vk);
    writer.put(vk);
    // The writer is about to go, so its buffer is moved out instead of copied.
    return std::move(writer.out());
}

std::unique_ptr<VulkanObject> deserializeVulkanObject(std::string_view bytes) {
    auto vk = std::make_unique<VulkanObject>();
    Reader reader(bytes, *vk);
    reader.get(*vk);
    // A model must use up its input exactly. Checking this before resolve() refuses such input
    // without touching the references.
    if (!reader.at_end()) Reader::fail("bytes after the model");
    // Stages stored as sharing a record get one of these two, so both must really be marked
    // maximal; other contents are refused.
    if (!vk->syncSupportMax->max || !vk->syncEquivalentMax->max)
        Reader::fail("shared sync records not maximal");
    // Comes after the last read, when all records are in place, and before the model is handed
    // out, since the references are null up to here.
    reader.resolve();
    // Only the model's own structs are indexed, not those of the video standard. If two of them
    // list the same alias, the first one keeps it. The index points into the model on the heap, so
    // returning the owning pointer leaves it valid.
    for (const auto& entry : vk->structs)
        for (const std::string& alias : entry.value.aliases)
            vk->structAliasIndex.try_emplace(alias, &entry.value);
    return vk;
}

}  // namespace caplume::model
