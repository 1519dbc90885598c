// The generators' registry model in the on-disk cache: a model written and
// read back equals the fresh build record by record (the real registry, the
// mini one with its build log), references and shared parts land on the
// same records, a run from the cache logs what the build logged, and
// damaged or hostile cache files give a freshly built model with one
// WARNING.
#include "gen/vulkan_registry_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/error.h"
#include "gen/gen_test_support.h"
#include "model/model_cache.h"
#include "model/model_serial.h"

namespace caplume::gen {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LogCapture;
using testing::ScratchDir;
using ::testing::SizeIs;

// Turns the model cache on in a directory of the test's for its life.
class CacheRoot {
  public:
    explicit CacheRoot(const std::string& root) { model::setModelCacheRoot(fs::path(root)); }
    ~CacheRoot() { model::setModelCacheRoot(std::nullopt); }
};

std::vector<fs::path> generator_entries(const std::string& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(root) / "caplume" / "models", ec))
        if (e.path().filename().string().rfind("generator-", 0) == 0) out.push_back(e.path());
    return out;
}

// Where a model's pointers and shared parts lead, as names: two models agree
// here when each reference of one lands on the record of the same name in
// its own model, and the same records share their parts.
std::vector<std::string> references(const VulkanRegistry& reg) {
    std::vector<std::string> out;
    for (const auto& b : reg.bitmasks) {
        const VulkanEnum* bits = b.value.bitsType;
        bool own = bits && reg.enums.find(bits->name) == bits;
        out.push_back("bitmask " + b.key + " -> " + (bits ? bits->name : "(none)") +
                      (own ? "" : " (foreign)"));
    }
    for (const auto* map : {&reg.videoCodecsByValue, &reg.videoCodecsByStructName})
        for (const auto& c : *map) {
            bool own = reg.videoCodecs.find(c.value->name) == c.value;
            out.push_back("codec " + c.key + " -> " + c.value->name + (own ? "" : " (foreign)"));
        }
    // Each shared part named by the first record that holds it.
    std::map<const void*, std::string> first;
    auto part = [&](const void* p, const std::string& holder) {
        auto [it, added] = first.emplace(p, holder);
        if (!added) out.push_back(holder + " shares " + it->second);
    };
    for (const auto& s : reg.structs) {
        part(s.value.members.get(), "members of " + s.key);
        part(s.value.extends.get(), "extends of " + s.key);
        part(s.value.aliases.get(), "aliases of " + s.key);
    }
    for (const auto& e : reg.enums) {
        part(e.value.values.get(), "values of " + e.key);
        part(e.value.aliases.get(), "aliases of " + e.key);
    }
    for (const auto& v : reg.versions)
        for (const auto* sets : {&v.value.features, &v.value.limits})
            for (const auto& f : *sets) part(f.value.structs.get(), v.key + " " + f.key);
    for (const auto& x : reg.extensions)
        for (const auto* sets : {&x.value.features, &x.value.limits})
            for (const auto& f : *sets) part(f.value.structs.get(), x.key + " " + f.key);
    return out;
}

void expect_same_model(const VulkanRegistry& fresh, const VulkanRegistry& other) {
    EXPECT_THAT(registryDifferences(fresh, other), IsEmpty());
    EXPECT_EQ(references(fresh), references(other));
}

// The mini registry with what building it logged.
struct Built {
    std::unique_ptr<VulkanRegistry> registry;
    std::vector<base::LogRecorder::Record> log;
};
Built build_mini() {
    RegistryDocuments docs = [] {
        LogCapture quiet;
        return loadRegistryDocuments(testing::mini_registry_path());
    }();
    LogCapture quiet;
    base::LogRecorder recorder;
    Built b;
    b.registry = std::make_unique<VulkanRegistry>(*docs.registry, docs.video.get());
    b.log = recorder.records();
    return b;
}

TEST(RegistrySerial, RealRegistryReadsBackRecordByRecord) {
    const VulkanRegistry& fresh = testing::real_registry();
    std::string bytes = serializeVulkanRegistry(fresh, {});
    CachedVulkanRegistry back = deserializeVulkanRegistry(bytes);
    ASSERT_TRUE(back.registry);
    expect_same_model(fresh, *back.registry);
    EXPECT_FALSE(back.registry->videoCodecs.empty());
    EXPECT_GT(references(fresh).size(), 1000u);
    EXPECT_EQ(serializeVulkanRegistry(*back.registry, {}), bytes);

    // The comparison sees a changed record, and a part no longer shared.
    VulkanRegistry& reg = *back.registry;
    reg.structs.at("VkExtent2D").members->at("width").name = "depth";
    EXPECT_THAT(registryDifferences(fresh, reg), ElementsAre("structs VkExtent2D"));
    reg.structs.at("VkExtent2D").members->at("width").name = "width";
    VulkanStruct& alias = reg.structs.at("VkPhysicalDeviceFeatures2KHR");
    ASSERT_TRUE(alias.isAlias);
    alias.members = std::make_shared<MemberMap>(*alias.members);
    EXPECT_THAT(registryDifferences(fresh, reg), ::testing::Contains("structs VkPhysicalDeviceFeatures2KHR"));
    EXPECT_NE(references(fresh), references(reg));
}

TEST(RegistrySerial, BuildLogAndVideoModelOfTheMiniRegistry) {
    Built built = build_mini();
    ASSERT_FALSE(built.log.empty());  // the mini registry has problems on purpose
    CachedVulkanRegistry back =
        deserializeVulkanRegistry(serializeVulkanRegistry(*built.registry, built.log));
    expect_same_model(*built.registry, *back.registry);
    ASSERT_THAT(back.buildLog, SizeIs(built.log.size()));
    for (size_t i = 0; i < built.log.size(); ++i) {
        EXPECT_EQ(back.buildLog[i].level, built.log[i].level);
        EXPECT_EQ(back.buildLog[i].message, built.log[i].message);
    }
}

TEST(RegistrySerial, EveryCutOrFlippedByteIsRefusedOrReadBack) {
    Built built = build_mini();
    std::string bytes = serializeVulkanRegistry(*built.registry, built.log);
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 64)
        EXPECT_THROW(deserializeVulkanRegistry(std::string_view(bytes).substr(0, cut)),
                     model::ModelSerialError)
            << cut;
    EXPECT_THROW(deserializeVulkanRegistry(bytes + "x"), model::ModelSerialError);
    // A changed byte gives a refusal or a model that writes itself back as
    // what was read: nothing dangling, nothing invented.
    for (size_t at = 0; at < bytes.size(); at += 1 + at / 32)
        for (char value : {'\0', '\x02', '\x7f', '\xff'}) {
            std::string bad = bytes;
            bad[at] = value;
            try {
                CachedVulkanRegistry back = deserializeVulkanRegistry(bad);
                CachedVulkanRegistry again =
                    deserializeVulkanRegistry(serializeVulkanRegistry(*back.registry, back.buildLog));
                EXPECT_THAT(registryDifferences(*back.registry, *again.registry), IsEmpty()) << at;
            } catch (const model::ModelSerialError&) {
            }
        }
}

TEST(RegistrySerial, ForgedRecordsAreRefused) {
    Built built = build_mini();
    // One log record of level 15: no such level.
    std::string forged_level = "\x01\x0f\x01x" + serializeVulkanRegistry(*built.registry, {}).substr(1);
    EXPECT_THROW(deserializeVulkanRegistry(forged_level), model::ModelSerialError);
    // A count far beyond the data.
    std::string huge_count = "\xff\xff\xff\xff\x0f" + serializeVulkanRegistry(*built.registry, {}).substr(1);
    EXPECT_THROW(deserializeVulkanRegistry(huge_count), model::ModelSerialError);

    // A bitmask whose bits enumeration is not the model's cannot be written.
    VulkanEnum stranger;
    ASSERT_FALSE(built.registry->bitmasks.empty());
    (*built.registry->bitmasks.begin()).value.bitsType = &stranger;
    EXPECT_THROW(serializeVulkanRegistry(*built.registry, {}), model::ModelSerialError);
}

TEST(RegistryCache, SecondLoadComesFromTheCacheAndSaysTheSame) {
    ScratchDir home;
    CacheRoot cache(home.path());
    const std::string mini = testing::mini_registry_path();
    Built fresh = build_mini();

    struct Run {
        std::string log;
        size_t errors = 0;
        std::unique_ptr<VulkanRegistry> registry;
    };
    auto run = [&] {
        LogCapture capture(base::Level::Info);
        size_t before = base::errors_logged();
        Run r;
        r.registry = loadOrBuildVulkanRegistry(mini);
        r.errors = base::errors_logged() - before;
        r.log = capture.text();
        return r;
    };
    Run cold = run();
    ASSERT_THAT(generator_entries(home.path()), SizeIs(1));
    Run warm = run();
    expect_same_model(*fresh.registry, *cold.registry);
    expect_same_model(*fresh.registry, *warm.registry);
    EXPECT_EQ(warm.log, cold.log);
    EXPECT_EQ(warm.errors, cold.errors);
    EXPECT_GT(cold.errors, 0u);
    EXPECT_THAT(cold.log, HasSubstr("INFO: Loading registry file: '" + mini + "'\n"));
    {
        LogCapture capture(base::Level::Debug);
        loadOrBuildVulkanRegistry(mini);
        EXPECT_THAT(capture.text(), HasSubstr("Generator registry model read from the cache"));
    }
    // Another API is another entry.
    {
        LogCapture quiet;
        EXPECT_EQ(loadOrBuildVulkanRegistry(mini, "vulkansc")->api, "vulkansc");
    }
    EXPECT_THAT(generator_entries(home.path()), SizeIs(2));
}

TEST(RegistryCache, RealRegistryFromTheCacheEqualsTheFreshBuild) {
    ScratchDir home;
    CacheRoot cache(home.path());
    LogCapture capture;
    loadOrBuildVulkanRegistry(CAPLUME_REAL_REGISTRY);
    std::unique_ptr<VulkanRegistry> cached = loadOrBuildVulkanRegistry(CAPLUME_REAL_REGISTRY);
    expect_same_model(testing::real_registry(), *cached);
    EXPECT_EQ(capture.text(), "");
}

// What the key follows: a video.xml added beside the registry is another
// entry; one that cannot be read is reported by the build, cache or not.
TEST(RegistryCache, VideoRegistryBesideIsPartOfTheKey) {
    ScratchDir home;
    CacheRoot cache(home.path() + "/cache");
    std::string path = home.write("reg/vk.xml", testing::read_text(testing::mini_registry_path()));
    LogCapture capture;
    EXPECT_TRUE(loadOrBuildVulkanRegistry(path)->videoCodecs.empty());
    EXPECT_TRUE(loadOrBuildVulkanRegistry(path)->videoCodecs.empty());
    home.write("reg/video.xml", testing::read_text(testing::mini_video_path()));
    EXPECT_FALSE(loadOrBuildVulkanRegistry(path)->videoCodecs.empty());
    EXPECT_THAT(generator_entries(home.path() + "/cache"), SizeIs(2));
    fs::remove(home.path() + "/reg/video.xml");
    fs::create_directory(home.path() + "/reg/video.xml");
    try {
        loadOrBuildVulkanRegistry(path);
        ADD_FAILURE() << "a video.xml directory was not reported";
    } catch (const base::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("is a directory"));
    }
}

// Damaged and hostile entries: each gives the fresh model, what its build
// logs plus one WARNING first, and a good entry afterwards.
TEST(RegistryCache, DamagedEntriesAreRebuilt) {
    ScratchDir home;
    CacheRoot cache(home.path());
    const std::string mini = testing::mini_registry_path();
    Built fresh = build_mini();
    std::string build_log;
    {
        LogCapture capture;
        loadOrBuildVulkanRegistry(mini);
        build_log = capture.text();
    }
    ASSERT_THAT(generator_entries(home.path()), SizeIs(1));
    const fs::path entry = generator_entries(home.path()).front();
    const std::string good = testing::read_text(entry);
    const std::string body = serializeVulkanRegistry(*fresh.registry, fresh.log);
    ASSERT_GT(good.size(), body.size() + 16);
    const std::string header = good.substr(0, good.size() - body.size() - 16);
    const std::string magic = "caplume generator registry model\n";
    const std::string key = header.substr(magic.size() + 16);
    std::string flipped = good;
    flipped[flipped.size() - 10] ^= 0x40;
    std::string hostile_level = body;
    hostile_level[1] = 45;  // the first log record's level: between WARNING and ERROR

    struct Case {
        const char* name;
        std::string content;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "not a model cache file of this key"},
        {"cut in the body", good.substr(0, good.size() - 100), "checksum"},
        {"byte flipped in the body", flipped, "checksum"},
        {"another key", registryCacheFileText("another key", body), "not a model cache file of this key"},
        {"the object model's kind", model::modelCacheFileText(key, body),
         "not a model cache file of this key"},
        {"not ours at all", std::string(4096, 'A'), "not a model cache file of this key"},
        {"forged checksum over hostile bytes",
         registryCacheFileText(key, "\x01\x01" + std::string(64, '\xff')), "registry model data:"},
        {"forged checksum over a log level", registryCacheFileText(key, hostile_level), "no known level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(entry, std::ios::binary | std::ios::trunc) << c.content;
        LogCapture capture;
        std::unique_ptr<VulkanRegistry> reg = loadOrBuildVulkanRegistry(mini);
        expect_same_model(*fresh.registry, *reg);
        std::vector<std::string> lines = capture.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_THAT(lines.front(), HasSubstr("WARNING: Ignoring the model cache file"));
        EXPECT_THAT(lines.front(), HasSubstr(c.reason));
        EXPECT_EQ(capture.text().substr(lines.front().size() + 1), build_log);
        EXPECT_EQ(testing::read_text(entry), good);
    }
}

}  // namespace
}  // namespace caplume::gen
