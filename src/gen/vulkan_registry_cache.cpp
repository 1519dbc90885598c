/*
 * Turns a built VulkanRegistry, together with the log records of its build, into bytes and back,
 * and uses this to load the model from an on-disk cache entry. Per-type field lists drive writing,
 * reading and comparing alike. Pointers between records travel as positions in the model's own
 * maps, so a map has to be read before the references into it. The loader tries the cache entry
 * first, builds the model when the entry is absent or refused, and stores what it built. The log
 * stands ahead of the model in the bytes, and writer and reader must keep that order.
 */
#include "gen/vulkan_registry_cache.h"

#include <algorithm>
#include <optional>
#include <pugixml.hpp>
#include <unordered_map>

#include "base/record_codec.h"
#include "model/model_cache.h"
#include "model/model_serial.h"

namespace caplume::gen {

// The model's own fields, for the codec alone.
struct RegistryCodecAccess {
    // std::make_unique constructs from inside the library and can use only a public constructor;
    // the plain new here runs with this struct's own access.
    static std::unique_ptr<VulkanRegistry> make() {
        return std::unique_ptr<VulkanRegistry>(new VulkanRegistry);
    }
    // The order of this list is the order of the bytes, and kNames in registryDifferences follows
    // it name for name. A field inserted here needs its name at the same place there.
    template <class Ar>
    static void fields(Ar& ar, VulkanRegistry& r) {
        // Records are listed before the references to them: a reference is
        // resolved as soon as it is read.
        ar(r.api, r.require, r.remove, r.platforms, r.versions, r.extensions, r.structs, r.enums, r.bitmasks,
           r.constants, r.formatCompression, r.aliasFormats, r.betaFormatFeatures, r.enumerantProtects,
           r.includes, r.externalTypes, r.headerVersionNumber, r.videoCodecs, r.videoCodecsByValue,
           r.videoCodecsByStructName, r.generalCodec_, r.chromaSubsamplingLabels_, r.bitDepthLabels_);
    }
};

namespace {

using Record = base::LogRecorder::Record;

// In order: the text a cache file opens with, newline included, the prefix of its file name, and
// the model's name in log messages.
constexpr model::ModelCacheKind kGeneratorModel{"caplume generator registry model\n", "generator-",
                                                "Generator registry model"};

// Every record type lists its fields once, for writing, reading and
// comparing alike. A field added to a record but not to its list would be
// lost silently by the cache; the size checks stop the build instead
// (update the list, then the size).
static_assert(
    sizeof(VulkanPlatform) == 64 && sizeof(VulkanVersionNumber) == 112 && sizeof(VulkanStructMember) == 216 &&
        sizeof(VulkanStruct) == 272 && sizeof(VulkanEnum) == 152 && sizeof(VulkanBitmask) == 64 &&
        sizeof(VulkanStructMemberSet) == 48 && sizeof(VulkanDefinitions) == 112 &&
        sizeof(VulkanVersion) == 384 && sizeof(VulkanExtension) == 552 &&
        sizeof(VulkanVideoProfileStructMember) == 112 && sizeof(VulkanVideoProfileStruct) == 112 &&
        sizeof(VulkanVideoRequiredCapabilities) == 96 && sizeof(VulkanVideoFormat) == 168 &&
        sizeof(VulkanVideoCodec) == 312 && sizeof(VulkanRegistry) == 1960,
    "a registry record changed: update its field list in vulkan_registry_cache.cpp, then this check");

template <class Ar>
void fields(Ar& ar, VulkanPlatform& r) {
    ar(r.name, r.protect);
}
template <class Ar>
void fields(Ar& ar, VulkanVersionNumber& r) {
    // The three names are stored next to the numbers, so reading fills them in without parsing a
    // version string again.
    ar(r.major, r.minor, r.patch, r.versionName, r.versionMacro, r.versionStructSuffic);
}
template <class Ar>
void fields(Ar& ar, VulkanStructMember& r) {
    ar(r.name, r.type, r.limittype, r.isArray, r.arraySize, r.arraySizeMember, r.nullTerminated,
       r.arraySizeCap);
}
template <class Ar>
void fields(Ar& ar, VulkanStruct& r) {
    // An alias structure holds extends, members and aliases in common with its base; that sharing
    // has to survive a round trip, not just the contents.
    ar(r.name, r.sType, r.extends, r.members, r.aliases, r.isAlias, r.definedByVersion,
       r.definedByExtensions);
}
template <class Ar>
void fields(Ar& ar, VulkanEnum& r) {
    ar(r.name, r.aliases, r.isAlias, r.values, r.aliasValues);
}
template <class Ar>
void fields(Ar& ar, VulkanBitmask& r) {
    // bitsType points into the registry's enums and goes through the reference overloads below.
    ar(r.name, r.aliases, r.isAlias, r.bitsType);
}
template <class Ar>
void fields(Ar& ar, VulkanStructMemberSet& r) {
    ar(r.name, r.structs);
}
template <class Ar>
void fields(Ar& ar, VulkanDefinitions& r) {
    ar(r.enums, r.types);
}
template <class Ar>
void fields(Ar& ar, VulkanVersion& r) {
    ar(r.sTypeAliases, r.name, r.number, r.features, r.limits);
}
template <class Ar>
void fields(Ar& ar, VulkanExtension& r) {
    ar(r.sTypeAliases, r.name, r.upperCaseName, r.type, r.features, r.limits, r.platform, r.provisional,
       r.promotedTo, r.obsoletedBy, r.deprecatedBy, r.spec_version);
}
template <class Ar>
void fields(Ar& ar, VulkanVideoProfileStructMember& r) {
    ar(r.name, r.values);
}
template <class Ar>
void fields(Ar& ar, VulkanVideoProfileStruct& r) {
    ar(r.structName, r.members);
}
template <class Ar>
void fields(Ar& ar, VulkanVideoRequiredCapabilities& r) {
    ar(r.structName, r.member, r.value);
}
template <class Ar>
void fields(Ar& ar, VulkanVideoFormat& r) {
    ar(r.name, r.usage, r.properties, r.requiredCaps);
}
template <class Ar>
void fields(Ar& ar, VulkanVideoCodec& r) {
    ar(r.name, r.value, r.profileStructs, r.capabilities, r.formats);
}
template <class Ar>
void fields(Ar& ar, VulkanRegistry& r) {
    RegistryCodecAccess::fields(ar, r);
}
template <class Ar>
void fields(Ar& ar, Record& r) {
    ar(r.level, r.message);
}

// References are written as the target's position in its map, plus one;
// zero is none.
class Writer : public base::RecordWriter<Writer> {
  public:
    using RecordWriter::put;

    // Both indexes are complete before the first record is written. Their keys are addresses
    // inside reg's maps, so reg must outlive the writer and stay unchanged while it works.
    explicit Writer(const VulkanRegistry& reg) {
        index(reg.enums, enums_);
        index(reg.videoCodecs, codecs_);
    }

    // Sorted: the set's own order depends on how it was filled.
    void put(const NameSet& set) {
        std::vector<const std::string*> names;
        names.reserve(set.size());
        for (const std::string& name : set) names.push_back(&name);
        std::sort(names.begin(), names.end(), [](const auto* a, const auto* b) { return *a < *b; });
        // The count goes first, since the reader needs it to know how many names follow.
        number(names.size());
        for (const std::string* name : names) put(*name);
    }
    void put(const VulkanEnum* p) { reference(p, enums_); }
    void put(const VulkanVideoCodec* p) { reference(p, codecs_); }

  private:
    using Index = std::unordered_map<const void*, uint64_t>;
    template <class T>
    static void index(const OrderedMap<T>& map, Index& out) {
        out.reserve(map.size());
        // The position is the index's size before the insertion: the first entry gets 0, the
        // second 1. This holds only because out starts empty.
        for (const auto& entry : map) out.emplace(&entry.value, out.size());
    }
    void reference(const void* p, const Index& index) {
        if (!p) return number(0);
        auto it = index.find(p);
        // Writing zero instead would silently turn the pointer into no reference at all on
        // reading.
        if (it == index.end()) throw model::ModelSerialError("a record refers to a record outside the model");
        // The record at position 2 is written as 3, and Reader::reference takes the one off again.
        number(it->second + 1);
    }

    // Kept apart because the same number means a different record in each map.
    Index enums_, codecs_;
};

class Reader : public base::RecordReader<Reader> {
  public:
    using RecordReader::get;

    // reg is the very model being filled, so a reference is looked up in its maps as they stand at
    // that moment.
    Reader(std::string_view in, const VulkanRegistry& reg) : RecordReader(in), reg_(reg) {}

    [[noreturn]] static void fail(const std::string& what) {
        throw model::ModelSerialError("registry model data: " + what);
    }
    // A limit alone leaves room for values between two levels, such as 45 between Warning and
    // Error; is_level refuses those afterwards.
    static constexpr uint64_t enum_limit(base::Level) { return static_cast<uint64_t>(base::Level::Critical); }

    // A repeated name is refused because the writer takes its names from a set and cannot produce
    // one. Names out of sorted order are accepted, and come out sorted when written again.
    void get(NameSet& set) {
        size_t n = count();
        set.clear();
        set.reserve(n);
        for (size_t i = 0; i < n; ++i)
            if (!set.emplace(view()).second) fail("a name twice in one set");
    }
    void get(const VulkanEnum*& p) { p = reference(reg_.enums); }
    void get(const VulkanVideoCodec*& p) { p = reference(reg_.videoCodecs); }

  private:
    template <class T>
    const T* reference(const OrderedMap<T>& map) {
        uint64_t n = number();
        if (n == 0) return nullptr;
        // Zero has returned already, so n - 1 cannot wrap. With 5 records, 5 gives the last one,
        // entry 4, and 6 is refused.
        if (n - 1 >= map.size()) fail("a reference to a missing record");
        // The model keeps this address, so nothing may move the map's entries afterwards.
        return &map.entry(n - 1).value;
    }

    const VulkanRegistry& reg_;
};

bool is_level(base::Level level) {
    using base::Level;
    return level == Level::Debug || level == Level::Info || level == Level::Warning ||
           level == Level::Error || level == Level::Critical;
}

}  // namespace

std::string serializeVulkanRegistry(const VulkanRegistry& registry, const std::vector<Record>& buildLog) {
    Writer writer(registry);
    writer.put(buildLog);
    writer.put(registry);
    return std::move(writer.out());
}

CachedVulkanRegistry deserializeVulkanRegistry(std::string_view bytes) {
    CachedVulkanRegistry out;
    // Made before the reader, which resolves references against it. Returning out moves only the
    // owning pointer, so addresses inside the model stay valid.
    out.registry = RegistryCodecAccess::make();
    Reader reader(bytes, *out.registry);
    reader.get(out.buildLog);
    reader.get(*out.registry);
    if (!reader.at_end()) Reader::fail("bytes after the model");
    // Checked before the caller gets the records, since the loader passes their levels straight to
    // base::log.
    for (const Record& r : out.buildLog)
        if (!is_level(r.level)) Reader::fail("a log record of no known level");
    return out;
}

std::vector<std::string> registryDifferences(const VulkanRegistry& a, const VulkanRegistry& b) {
    static const std::vector<std::string_view> kNames = {"api",
                                                         "require",
                                                         "remove",
                                                         "platforms",
                                                         "versions",
                                                         "extensions",
                                                         "structs",
                                                         "enums",
                                                         "bitmasks",
                                                         "constants",
                                                         "formatCompression",
                                                         "aliasFormats",
                                                         "betaFormatFeatures",
                                                         "enumerantProtects",
                                                         "includes",
                                                         "externalTypes",
                                                         "headerVersionNumber",
                                                         "videoCodecs",
                                                         "videoCodecsByValue",
                                                         "videoCodecsByStructName",
                                                         "generalCodec",
                                                         "chromaSubsamplingLabels",
                                                         "bitDepthLabels"};
    // Each writer indexes its own model, so references compare as positions; the addresses of two
    // models would always differ.
    Writer wa(a), wb(b);
    return base::recordDifferences(wa, a, wb, b, kNames);
}

std::string registryCacheFileText(std::string_view key, std::string_view body) {
    return model::cacheFileText(kGeneratorModel, key, body);
}

CachedVulkanRegistry readRegistryCacheFile(std::string_view file, std::string_view key, std::string* why) {
    std::optional<std::string_view> body = model::cacheFileBody(kGeneratorModel, file, key, why);
    if (!body) return {};
    try {
        return deserializeVulkanRegistry(*body);
    } catch (const model::ModelSerialError& e) {
        if (why) *why = e.what();
        return {};
    }
}

std::unique_ptr<VulkanRegistry> loadOrBuildVulkanRegistry(const std::string& registryFile,
                                                          const std::string& api) {
    // The model reads video.xml whenever it is there.
    model::ModelCacheEntry entry(kGeneratorModel, api, registryFile, true);
    if (std::optional<std::string_view> body = entry.body()) {
        try {
            // The whole body is decoded before anything is announced or logged, so a refused entry
            // leaves no partial replay ahead of the build's own records.
            CachedVulkanRegistry cached = deserializeVulkanRegistry(*body);
            entry.used();
            // Gives the messages about loading the files, ahead of the replayed records, so that a
            // cached run logs in the same order as a build.
            announceRegistryDocuments(registryFile);
            for (const Record& r : cached.buildLog) base::log(r.level, r.message);
            return std::move(cached.registry);
        } catch (const model::ModelSerialError& e) {
            // Control falls through to the build below, whose result is then stored.
            entry.reject(e.what());
        }
    }
    std::unique_ptr<VulkanRegistry> registry;
    std::vector<Record> build_log;
    {
        // The inner block ends the recorder and frees the parsed documents before the model is
        // serialized.
        RegistryDocuments docs = loadRegistryDocuments(registryFile);
        // What loading the files logged names their paths: logged anew on
        // every read from the cache, not kept in it.
        base::LogRecorder recorder;
        registry = std::make_unique<VulkanRegistry>(*docs.registry, docs.video.get(), api);
        build_log = recorder.records();
    }
    // The lambda refers to registry and build_log, so the bytes must be made before registry is
    // returned.
    entry.store([&] { return serializeVulkanRegistry(*registry, build_log); });
    return registry;
}

}  // namespace caplume::gen
