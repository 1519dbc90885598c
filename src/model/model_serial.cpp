#include "model/model_serial.h"

#include <cstring>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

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
    ar(r.flag);
    ar.shared(r.support, ar.root().syncSupportMax);
    ar.shared(r.equivalent, ar.root().syncEquivalentMax);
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
    ar(r.headerVersion, r.headerVersionComplete, r.extensions, r.versions, r.handles, r.commands, r.structs,
       r.enums, r.bitmasks, r.flags, r.constants, r.formats, r.funcPointers, r.syncStage, r.syncAccess,
       r.syncPipeline, r.spirv, r.platforms, r.vendorTags, r.aliasTypeRequirements, r.aliasFieldRequirements,
       r.aliasFlagRequirements, r.videoCodecs, r.videoStd, *r.syncSupportMax, *r.syncEquivalentMax);
}

// The record types other records point to. References are written as the
// target's position among all records of its type (the model's own maps
// first, then the video standard's), plus one; zero is no record.
using PointerKinds = std::tuple<Version, Handle, Command, Struct, Enum, Bitmask, Flags, EnumField, Flag>;

template <class T, class Tuple>
struct KindIndex;
template <class T, class... Ts>
struct KindIndex<T, std::tuple<Ts...>> {
    static constexpr size_t value = [] {
        size_t i = 0;
        ((std::is_same_v<T, Ts> ? false : (++i, true)) && ...);
        return i;
    }();
};
template <class T>
constexpr bool kIsPointerKind = KindIndex<T, PointerKinds>::value < std::tuple_size_v<PointerKinds>;

template <class T>
using RecordList = std::vector<const T*>;
using AllRecords = std::tuple<RecordList<Version>, RecordList<Handle>, RecordList<Command>,
                              RecordList<Struct>, RecordList<Enum>, RecordList<Bitmask>, RecordList<Flags>,
                              RecordList<EnumField>, RecordList<Flag>>;

template <class T>
void add_map(RecordList<T>& list, const OrderedMap<T>& map) {
    for (const auto& entry : map) list.push_back(&entry.value);
}

AllRecords list_records(const VulkanObject& vk) {
    AllRecords all;
    add_map(std::get<RecordList<Version>>(all), vk.versions);
    add_map(std::get<RecordList<Handle>>(all), vk.handles);
    add_map(std::get<RecordList<Command>>(all), vk.commands);
    add_map(std::get<RecordList<Struct>>(all), vk.structs);
    add_map(std::get<RecordList<Enum>>(all), vk.enums);
    add_map(std::get<RecordList<Bitmask>>(all), vk.bitmasks);
    add_map(std::get<RecordList<Flags>>(all), vk.flags);
    if (vk.videoStd) {
        add_map(std::get<RecordList<Struct>>(all), vk.videoStd->structs);
        add_map(std::get<RecordList<Enum>>(all), vk.videoStd->enums);
    }
    for (const Enum* e : std::get<RecordList<Enum>>(all))
        for (const EnumField& f : e->fields) std::get<RecordList<EnumField>>(all).push_back(&f);
    for (const Bitmask* b : std::get<RecordList<Bitmask>>(all))
        for (const Flag& f : b->flags) std::get<RecordList<Flag>>(all).push_back(&f);
    return all;
}

template <class E>
constexpr uint64_t kEnumLimit = 0;
template <>
constexpr uint64_t kEnumLimit<ExternSync> = static_cast<uint64_t>(ExternSync::SUBTYPE_MAYBE);
template <>
constexpr uint64_t kEnumLimit<CommandScope> = static_cast<uint64_t>(CommandScope::BOTH);
template <>
constexpr uint64_t kEnumLimit<CapabilityAlias::Kind> =
    static_cast<uint64_t>(CapabilityAlias::Kind::Extension);

// The fewest bytes a record can take: one per field at least. Bounds how
// many records a count may announce, so that memory stays proportional to
// the bytes read.
struct FieldCounter {
    size_t n = 0;
    template <class... T>
    void operator()(T&...) {
        n += sizeof...(T);
    }
    template <class T, class U>
    void shared(T&, U&) {
        ++n;
    }
    VulkanObject& root() {
        static VulkanObject unused;
        return unused;
    }
};
template <class T>
concept HasFields = requires(FieldCounter& c, T& r) {
    fields(c, r);
};

template <class T>
size_t min_bytes() {
    if constexpr (HasFields<T>) {
        static const size_t n = [] {
            T dummy{};
            FieldCounter counter;
            fields(counter, dummy);
            return counter.n;
        }();
        return n;
    } else {
        return 1;
    }
}

// ---------------------------------------------------------------------------
// Writing

class Writer {
  public:
    explicit Writer(const VulkanObject& vk) : vk_(vk) {
        AllRecords all = list_records(vk);
        std::apply(
            [this](auto&... lists) {
                size_t kind = 0;
                ((index_lists(kind++, lists)), ...);
            },
            all);
    }

    const VulkanObject& root() const { return vk_; }
    std::string& out() { return out_; }

    template <class... T>
    requires(sizeof...(T) > 1) void operator()(T&... values) { ((*this)(values), ...); }

    void number(uint64_t v) {
        while (v >= 0x80) {
            out_.push_back(static_cast<char>((v & 0x7f) | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<char>(v));
    }
    void operator()(const std::string& s) {
        number(s.size());
        out_.append(s);
    }
    void operator()(bool b) { out_.push_back(b ? 1 : 0); }
    void operator()(int v) { number(zigzag(v)); }
    void operator()(int64_t v) { number(zigzag(v)); }
    void operator()(EnumInt v) {
        auto bits = static_cast<unsigned __int128>(v);
        number(static_cast<uint64_t>(bits));
        number(static_cast<uint64_t>(bits >> 64));
    }
    void operator()(double v) {
        char bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        out_.append(bytes, sizeof v);
    }
    template <class E>
    requires std::is_enum_v<E>
    void operator()(E e) { number(static_cast<uint64_t>(e)); }
    void operator()(const std::variant<EnumInt, double>& v) {
        (*this)(v.index() == 1);
        std::visit([this](auto x) { (*this)(x); }, v);
    }
    template <class T>
    void operator()(const std::optional<T>& o) {
        (*this)(o.has_value());
        if (o) (*this)(*o);
    }
    template <class T>
    void operator()(const std::unique_ptr<T>& p) {
        (*this)(p != nullptr);
        if (p) (*this)(*p);
    }
    template <class T>
    void operator()(const std::vector<T>& v) {
        number(v.size());
        for (const T& x : v) (*this)(x);
    }
    template <class T>
    void operator()(const OrderedMap<T>& m) {
        number(m.size());
        for (const auto& entry : m) {
            (*this)(entry.key);
            (*this)(entry.value);
        }
    }
    template <class T>
    requires kIsPointerKind<T>
    void operator()(const T* p) {
        if (!p) return number(0);
        const auto& index = indexes_[KindIndex<T, PointerKinds>::value];
        auto it = index.find(p);
        if (it == index.end()) throw ModelSerialError("a record refers to a record outside the model");
        number(it->second + 1);
    }
    template <class T>
    requires std::is_class_v<T>
    void operator()(const T& record) { fields(*this, const_cast<T&>(record)); }
    template <class T>
    void shared(const std::shared_ptr<const T>& p, const std::shared_ptr<T>& shared_max) {
        if (!p) return number(0);
        if (p == shared_max) return number(1);
        number(2);
        (*this)(*p);
    }

  private:
    static uint64_t zigzag(int64_t v) {
        return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
    }
    template <class T>
    void index_lists(size_t kind, const RecordList<T>& list) {
        auto& index = indexes_[kind];
        index.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) index.emplace(list[i], i);
    }

    const VulkanObject& vk_;
    std::unordered_map<const void*, uint64_t> indexes_[std::tuple_size_v<PointerKinds>];
    std::string out_;
};

// ---------------------------------------------------------------------------
// Reading

class Reader {
  public:
    Reader(std::string_view in, VulkanObject& vk) : in_(in), vk_(vk) {}

    VulkanObject& root() { return vk_; }
    bool at_end() const { return pos_ == in_.size(); }

    template <class... T>
    requires(sizeof...(T) > 1) void operator()(T&... values) { ((*this)(values), ...); }

    uint64_t number() {
        if (pos_ < in_.size() && !(static_cast<uint8_t>(in_[pos_]) & 0x80))
            return static_cast<uint8_t>(in_[pos_++]);
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t byte = next_byte();
            if (shift == 63 && byte > 1) fail("a number out of range");
            v |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return v;
        }
        fail("a number out of range");
    }
    // A count of items that each take at least `item_bytes`: never more
    // than the bytes left allow, so a forged count cannot make us allocate
    // the moon.
    size_t count(size_t item_bytes = 1) {
        uint64_t n = number();
        if (n > (in_.size() - pos_) / item_bytes) fail("a count beyond the end of the data");
        return static_cast<size_t>(n);
    }
    std::string_view view() {
        size_t n = count();
        std::string_view s(in_.data() + pos_, n);
        pos_ += n;
        return s;
    }
    void operator()(std::string& s) {
        std::string_view v = view();
        if (s.empty()) {
            s = std::string(v);
        } else {
            s.assign(v);
        }
    }
    void operator()(bool& b) {
        uint8_t byte = next_byte();
        if (byte > 1) fail("a flag other than 0 or 1");
        b = byte == 1;
    }
    void operator()(int& v) {
        int64_t wide = unzigzag(number());
        if (wide < INT32_MIN || wide > INT32_MAX) fail("an integer out of range");
        v = static_cast<int>(wide);
    }
    void operator()(int64_t& v) { v = unzigzag(number()); }
    void operator()(EnumInt& v) {
        uint64_t low = number();
        uint64_t high = number();
        v = static_cast<EnumInt>((static_cast<unsigned __int128>(high) << 64) | low);
    }
    void operator()(double& v) {
        if (in_.size() - pos_ < sizeof v) fail("the data ends early");
        std::memcpy(&v, in_.data() + pos_, sizeof v);
        pos_ += sizeof v;
    }
    template <class E>
    requires std::is_enum_v<E>
    void operator()(E& e) {
        uint64_t v = number();
        if (v > kEnumLimit<E>) fail("an enumerator out of range");
        e = static_cast<E>(v);
    }
    void operator()(std::variant<EnumInt, double>& v) {
        bool real = false;
        (*this)(real);
        if (real) {
            (*this)(v.emplace<double>());
        } else {
            (*this)(v.emplace<EnumInt>());
        }
    }
    template <class T>
    void operator()(std::optional<T>& o) {
        bool present = false;
        (*this)(present);
        o.reset();
        if (present) (*this)(o.emplace());
    }
    template <class T>
    void operator()(std::unique_ptr<T>& p) {
        bool present = false;
        (*this)(present);
        p.reset();
        if (present) {
            p = std::make_unique<T>();
            (*this)(*p);
        }
    }
    // Items are read in place: references into them (the fix-ups below)
    // stay valid because nothing grows a container after it is read.
    template <class T>
    void operator()(std::vector<T>& v) {
        size_t n = count(min_bytes<T>());
        v.clear();
        v.resize(n);
        for (T& x : v) (*this)(x);
    }
    template <class T>
    void operator()(OrderedMap<T>& m) {
        size_t n = count(1 + min_bytes<T>());
        m.clear();
        m.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            auto [value, added] = m.try_emplace(view());
            if (!added) fail("a name twice in one map");
            (*this)(*value);
        }
    }
    template <class T>
    requires kIsPointerKind<T>
    void operator()(const T*& p) {
        p = nullptr;
        if (uint64_t n = number())
            std::get<KindIndex<T, PointerKinds>::value>(fixups_).push_back({&p, n - 1});
    }
    template <class T>
    requires(std::is_class_v<T>) void operator()(T& record) { fields(*this, record); }
    template <class T>
    void shared(std::shared_ptr<const T>& p, const std::shared_ptr<T>& shared_max) {
        switch (number()) {
            case 0:
                p.reset();
                return;
            case 1:
                p = shared_max;
                return;
            case 2: {
                auto own = std::make_shared<T>();
                (*this)(*own);
                p = std::move(own);
                return;
            }
            default:
                fail("an unknown kind of shared record");
        }
    }

    // Points every reference at its record, once all records exist.
    void resolve() {
        AllRecords all = list_records(vk_);
        resolve_kind<0>(all);
    }

    [[noreturn]] static void fail(const std::string& what) { throw ModelSerialError("model data: " + what); }

  private:
    template <class T>
    using Slots = std::vector<std::pair<const T**, uint64_t>>;
    using Fixups = std::tuple<Slots<Version>, Slots<Handle>, Slots<Command>, Slots<Struct>, Slots<Enum>,
                              Slots<Bitmask>, Slots<Flags>, Slots<EnumField>, Slots<Flag>>;

    template <size_t K>
    void resolve_kind(const AllRecords& all) {
        if constexpr (K < std::tuple_size_v<PointerKinds>) {
            const auto& list = std::get<K>(all);
            for (auto [slot, index] : std::get<K>(fixups_)) {
                if (index >= list.size()) fail("a reference to a missing record");
                *slot = list[index];
            }
            resolve_kind<K + 1>(all);
        }
    }

    uint8_t next_byte() {
        if (pos_ >= in_.size()) fail("the data ends early");
        return static_cast<uint8_t>(in_[pos_++]);
    }
    static int64_t unzigzag(uint64_t v) {
        return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
    }

    std::string_view in_;
    size_t pos_ = 0;
    VulkanObject& vk_;
    Fixups fixups_;
};

// Cuts a model into its records: each entry of the root's maps and lists on
// its own, each other root field whole, labelled for the reader of a
// difference.
class Splitter {
  public:
    using Pieces = std::vector<std::pair<std::string, std::string>>;
    Splitter(const VulkanObject& vk, Pieces& out) : writer_(vk), out_(out) {}

    template <class... T>
    void operator()(T&... values) {
        (one(values), ...);
    }

  private:
    template <class T>
    struct IsMap : std::false_type {};
    template <class T>
    struct IsMap<OrderedMap<T>> : std::true_type {};
    template <class T>
    struct IsVector : std::false_type {};
    template <class T>
    struct IsVector<std::vector<T>> : std::true_type {};

    template <class T>
    void one(T& value) {
        static const char* const kNames[] = {"headerVersion",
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
        std::string label = field_ < std::size(kNames) ? kNames[field_] : "field " + std::to_string(field_);
        ++field_;
        if constexpr (IsMap<T>::value) {
            for (const auto& entry : value) piece(label + " " + entry.key, entry.value);
        } else if constexpr (IsVector<T>::value) {
            for (size_t i = 0; i < value.size(); ++i) piece(label + " #" + std::to_string(i), value[i]);
        } else {
            piece(label, value);
        }
    }
    template <class T>
    void piece(std::string label, const T& value) {
        writer_.out().clear();
        writer_(value);
        out_.emplace_back(std::move(label), writer_.out());
    }

    Writer writer_;
    Pieces& out_;
    size_t field_ = 0;
};

}  // namespace

std::vector<std::string> modelDifferences(const VulkanObject& a, const VulkanObject& b) {
    Splitter::Pieces pa, pb;
    Splitter sa(a, pa), sb(b, pb);
    fields(sa, const_cast<VulkanObject&>(a));
    fields(sb, const_cast<VulkanObject&>(b));
    std::vector<std::string> out;
    for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        if (i >= pa.size()) {
            out.push_back("only in the second: " + pb[i].first);
        } else if (i >= pb.size()) {
            out.push_back("only in the first: " + pa[i].first);
        } else if (pa[i].first != pb[i].first) {
            out.push_back(pa[i].first + " / " + pb[i].first);
        } else if (pa[i].second != pb[i].second) {
            out.push_back(pa[i].first);
        }
    }
    return out;
}

std::string serializeVulkanObject(const VulkanObject& vk) {
    Writer writer(vk);
    writer(vk);
    return std::move(writer.out());
}

std::unique_ptr<VulkanObject> deserializeVulkanObject(std::string_view bytes) {
    auto vk = std::make_unique<VulkanObject>();
    Reader reader(bytes, *vk);
    reader(*vk);
    if (!reader.at_end()) Reader::fail("bytes after the model");
    if (!vk->syncSupportMax->max || !vk->syncEquivalentMax->max)
        Reader::fail("shared sync records not maximal");
    reader.resolve();
    for (const auto& entry : vk->structs)
        for (const std::string& alias : entry.value.aliases)
            vk->structAliasIndex.try_emplace(alias, &entry.value);
    return vk;
}

}  // namespace caplume::model
