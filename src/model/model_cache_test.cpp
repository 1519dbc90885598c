// The model cache: a model written and read back equals the fresh build
// record by record (the real registry with video, the builder's small one),
// references land on the same records, damaged or hostile cache files give
// a freshly built model with at most one WARNING, and the directory rules
// (private, no links, read-only means no cache).
#include "model/model_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/file_io.h"
#include "base/log_capture.h"
#include "base/scoped_environment.h"
#include "base/temp_dir.h"
#include "model/model_serial.h"
#include "model/object_builder.h"

namespace caplume::model {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Both paths come from macros that the build must define: the small registry by the directory it
// lies in, the real one as a complete path.
const std::string kSmallXml = std::string(CAPLUME_TESTDATA_DIR) + "/model/builder/vk.xml";
const std::string kRealXml = CAPLUME_REAL_REGISTRY;

// Sets the cache directory for one test and turns the cache off afterwards.
class CacheDirectory {
  public:
    // The tests name the directory in which entries end up, while the setter wants the cache root
    // two levels above it, so two parents are stripped: /tmp/x/caplume/models gives /tmp/x. No
    // directory means that the cache is off.
    explicit CacheDirectory(std::optional<fs::path> models_dir) {
        setModelCacheRoot(models_dir ? std::optional(models_dir->parent_path().parent_path()) : std::nullopt);
    }
    // The root is a setting shared by all tests of the program, so it must not outlast this one.
    // It goes back to nothing and not to an earlier value, so these objects cannot be nested.
    ~CacheDirectory() { setModelCacheRoot(std::nullopt); }
};

// A directory that cannot be opened, for example because the cache never made it, gives an empty
// list instead of an exception. The order of the paths is unspecified, so callers take front()
// only where they expect one file.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
    return out;
}

template <class T>
std::string name_of(const T* record) {
    return record ? record->name : "(none)";
}

// The references of a model as names, so that two models can be compared
// without the serializer's own notion of a reference.
std::vector<std::string> references(const VulkanObject& vk) {
    // The lines are compared as an ordered list, so a reference that moved within its record
    // counts as a difference too.
    std::vector<std::string> out;
    for (const auto& e : vk.extensions) {
        for (const Struct* s : e.value.structs) out.push_back(e.key + " struct " + s->name);
        for (const Command* c : e.value.commands) out.push_back(e.key + " command " + c->name);
        for (const Handle* h : e.value.handles) out.push_back(e.key + " handle " + h->name);
        for (const Enum* x : e.value.enums) out.push_back(e.key + " enum " + x->name);
        for (const Bitmask* x : e.value.bitmasks) out.push_back(e.key + " bitmask " + x->name);
        for (const Flags* x : e.value.flags) out.push_back(e.key + " flags " + x->name);
        // The parent is part of the line so that a pointer to a field of the same name in another
        // enum does not pass for the right one.
        for (const auto& f : e.value.enumFields)
            for (const EnumField* x : f.value) out.push_back(e.key + " field " + x->parent + "." + x->name);
        for (const auto& f : e.value.flagBits)
            for (const Flag* x : f.value) out.push_back(e.key + " flag " + x->parent + "." + x->name);
    }
    for (const auto& c : vk.commands) {
        out.push_back(c.key + " version " + name_of(c.value.version));
        if (c.value.legacy) out.push_back(c.key + " legacy " + name_of(c.value.legacy->version));
    }
    for (const auto& s : vk.structs) out.push_back(s.key + " version " + name_of(s.value.version));
    for (const auto& h : vk.handles) out.push_back(h.key + " parent " + name_of(h.value.parent));
    for (const auto* list : {&vk.syncStage, &vk.syncAccess})
        for (const SyncStage& s : *list) {
            // This compares addresses, not contents: a stage that shared the root's maximal record
            // before must share the root's record of the new model, not hold an equal copy of it.
            out.push_back("sync " + name_of(s.flag) + (s.support == vk.syncSupportMax ? " max" : " own") +
                          (s.equivalent == vk.syncEquivalentMax ? " max" : " own"));
            // Both the record and the list inside it may be absent; then no names follow the
            // stage's line.
            if (s.support && s.support->stages)
                for (const Flag* f : *s.support->stages) out.push_back("  stage " + f->name);
            if (s.equivalent && s.equivalent->accesses)
                for (const Flag* f : *s.equivalent->accesses) out.push_back("  access " + f->name);
        }
    // The alias index is not part of the serialized bytes but is rebuilt after reading, so
    // modelDifferences does not cover it and it has to be checked here.
    for (const auto& e : vk.structs)
        for (const std::string& alias : e.value.aliases) {
            const Struct* const* found = vk.structAliasIndex.find(alias);
            out.push_back("alias " + alias + " -> " + (found ? (*found)->name : "(none)"));
        }
    return out;
}

// The two checks complement each other: modelDifferences covers the serialized fields but sees
// references as positions, while the names show which record a pointer really reached.
void expect_same_model(const VulkanObject& fresh, const VulkanObject& cached) {
    EXPECT_THAT(modelDifferences(fresh, cached), IsEmpty());
    EXPECT_EQ(references(fresh), references(cached));
}

TEST(ModelSerial, RealRegistryReadsBackRecordByRecord) {
    std::unique_ptr<VulkanObject> fresh = buildVulkanObject("vulkan", kRealXml, true);
    std::string bytes = serializeVulkanObject(*fresh);
    std::unique_ptr<VulkanObject> back = deserializeVulkanObject(bytes);
    expect_same_model(*fresh, *back);
    ASSERT_TRUE(back->videoStd);
    EXPECT_EQ(back->structs.size(), fresh->structs.size());
    // Writing the copy again must give identical bytes, which holds only if the order of the
    // records, and with it the numbering of the references, survived the round trip.
    EXPECT_EQ(serializeVulkanObject(*back), bytes);
    // The comparison itself sees a change in one record.
    back->structs.at("VkExtent2D").members.at(0).name = "depth";
    // The changed member name is reported under the record that holds it: the name of the root's
    // field, then the key in that map.
    EXPECT_THAT(modelDifferences(*fresh, *back), ::testing::ElementsAre("structs VkExtent2D"));
}

TEST(ModelSerial, ReferencesOfTheSmallRegistryLandOnTheirRecords) {
    for (bool video : {false, true}) {
        std::unique_ptr<VulkanObject> fresh = buildVulkanObject("vulkan", kSmallXml, video);
        std::unique_ptr<VulkanObject> back = deserializeVulkanObject(serializeVulkanObject(*fresh));
        expect_same_model(*fresh, *back);
        // Whether there is a video standard at all must survive as well, so that a model built
        // without one does not come back with an empty one.
        EXPECT_EQ(fresh->videoStd != nullptr, back->videoStd != nullptr);
    }
}

TEST(ModelSerial, EveryCutOrFlippedByteIsRefusedOrReadBack) {
    // The loops below widen their steps as they advance, to bound the number of reads: the cuts
    // move by 1 + cut / 64, so each of the first 64 prefixes is tried, while at 6400 the step is
    // 101.
    std::unique_ptr<VulkanObject> fresh = buildVulkanObject("vulkan", kSmallXml, false);
    std::string bytes = serializeVulkanObject(*fresh);
    // Every prefix is incomplete: the reader must say so, not guess.
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 64)
        EXPECT_THROW(deserializeVulkanObject(std::string_view(bytes).substr(0, cut)), ModelSerialError)
            << cut;
    // A complete model followed by one more byte reads well up to its end, so only the check for
    // leftover bytes can refuse it.
    EXPECT_THROW(deserializeVulkanObject(bytes + "x"), ModelSerialError);
    // A changed byte gives a refusal or a model that writes itself back
    // as what was read (no reference left dangling, nothing invented).
    for (size_t at = 0; at < bytes.size(); at += 1 + at / 32)
        for (char value : {'\0', '\x7f', '\xff'}) {
            // Each trial starts from a new copy, so at most one byte differs from the good text;
            // where the byte already had the value, the good text itself is read.
            std::string bad = bytes;
            bad[at] = value;
            try {
                std::unique_ptr<VulkanObject> vk = deserializeVulkanObject(bad);
                // Comparing with the damaged bytes, not the good ones, is the strict part: a
                // reader that accepted two spellings of one value would write back the usual one
                // and fail here.
                EXPECT_EQ(serializeVulkanObject(*vk), bad) << at;
            } catch (const ModelSerialError&) {
            }
        }
}

TEST(ModelSerial, ForgedCountsAndReferencesAreRefused) {
    // An empty model, then the same with a forged field.
    VulkanObject empty;
    // Writing a default model works only because its two maximal sync records already exist, as
    // the root's field list dereferences them.
    std::string bytes = serializeVulkanObject(empty);
    ASSERT_NO_THROW(deserializeVulkanObject(bytes));
    // headerVersion "" and headerVersionComplete "" are the first two
    // bytes; the extension count follows.
    std::string huge_count = bytes.substr(0, 2) + "\xff\xff\xff\xff\x0f" + bytes.substr(3);
    // The forged bytes take the place of the single byte at offset 2, and all that follows is
    // unchanged, so the count alone is at fault. It must be refused before anything is allocated
    // on its word.
    EXPECT_THROW(deserializeVulkanObject(huge_count), ModelSerialError);
    std::string long_number = bytes.substr(0, 2) + std::string(11, '\x80') + "\x01" + bytes.substr(3);
    // Here twelve bytes stand where the one-byte count was, to show that a number that does not
    // come to an end in time is refused.
    EXPECT_THROW(deserializeVulkanObject(long_number), ModelSerialError);

    // A handle whose parent is record 5 of 1.
    VulkanObject one;
    // The subscript creates the record under that key. Without a parent the reference is written
    // as zero.
    one.handles["VkInstance"].name = "VkInstance";
    std::string good = serializeVulkanObject(one);
    std::unique_ptr<VulkanObject> back = deserializeVulkanObject(good);
    EXPECT_EQ(back->handles.at("VkInstance").parent, nullptr);
    // The handle becomes its own parent. It is record 0 of the handles, so the reference is
    // written as 1 in place of 0.
    one.handles["VkInstance"].parent = &one.handles.at("VkInstance");
    std::string self = serializeVulkanObject(one);
    back = deserializeVulkanObject(self);
    // The pointer must lead into the model that was read, not back to the handle of the model that
    // was written.
    EXPECT_EQ(back->handles.at("VkInstance").parent, &back->handles.at("VkInstance"));
    // The two texts differ only in the parent reference, so the first unequal byte is its place.
    // Here npos means that the sizes agree and the search is still open.
    std::string::size_type at = good.size() == self.size() ? std::string::npos : 0;
    for (size_t i = 0; i < good.size() && at == std::string::npos; ++i)
        if (good[i] != self[i]) at = i;
    ASSERT_NE(at, std::string::npos);
    // A stored 6 means index 5, as references are written plus one. The model has one handle, so 5
    // lies past the end of the list and the reader fails when it resolves references.
    self[at] = 6;
    EXPECT_THROW(deserializeVulkanObject(self), ModelSerialError);

    // A reference to a record the model does not own cannot be written.
    Handle stranger;
    // This handle belongs to no map of the model, so the writer finds no position for its address
    // and throws instead of writing a made-up one.
    one.handles["VkInstance"].parent = &stranger;
    EXPECT_THROW(serializeVulkanObject(one), ModelSerialError);
}

TEST(ModelCache, SecondBuildComesFromTheCacheAndEqualsTheFreshOne) {
    base::TempDir home;
    fs::path dir = fs::path(home.path()) / "caplume" / "models";
    // Declared after the temporary directory and so destroyed before it: the cache is off again by
    // the time the directory goes.
    CacheDirectory cache(dir);
    // Built without the cache, as the reference for both the storing and the loading run.
    std::unique_ptr<VulkanObject> fresh = buildVulkanObject("vulkan", kRealXml, true);
    {
        base::LogCapture log(base::Level::Debug);
        // The first call finds no entry, so it has to build the model and store it. The log must
        // not claim a cache hit.
        std::unique_ptr<VulkanObject> first = loadOrBuildVulkanObject("vulkan", kRealXml, true);
        expect_same_model(*fresh, *first);
        EXPECT_THAT(log.text(), ::testing::Not(HasSubstr("read from the cache")));
    }
    ASSERT_THAT(files_in(dir), SizeIs(1));
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type. Both levels that the cache
    // creates, models and the caplume directory above it, must be open to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(dir.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    {
        base::LogCapture log(base::Level::Debug);
        std::unique_ptr<VulkanObject> second = loadOrBuildVulkanObject("vulkan", kRealXml, true);
        expect_same_model(*fresh, *second);
        EXPECT_THAT(log.text(), HasSubstr("read from the cache"));
        EXPECT_THAT(log.text(), ::testing::Not(HasSubstr("WARNING")));
    }
    // Another API or no video is another entry, not this one.
    std::unique_ptr<VulkanObject> plain = loadOrBuildVulkanObject("vulkan", kRealXml, false);
    EXPECT_FALSE(plain->videoStd);
    // The video flag is part of the key, so the entry with video stays and a second file appears
    // next to it.
    EXPECT_THAT(files_in(dir), SizeIs(2));
}

TEST(ModelCache, ChangedRegistryIsAnotherEntry) {
    base::TempDir home;
    fs::path dir = fs::path(home.path()) / "caplume" / "models";
    CacheDirectory cache(dir);
    std::string xml = base::read_file(kSmallXml);
    // Both loads use this same path, so only the content of the file can tell the entries apart.
    std::string path = home.write("reg/vk.xml", xml);
    EXPECT_EQ(loadOrBuildVulkanObject("vulkan", path, false)->headerVersion, "42");
    std::string changed = xml;
    size_t at = changed.find("VK_HEADER_VERSION</name> 42");
    ASSERT_NE(at, std::string::npos);
    // The replacement is as long as the text it replaces, 42 becoming 43, so the size stays the
    // same and the content hash alone must make the difference.
    changed.replace(at, std::string("VK_HEADER_VERSION</name> 42").size(), "VK_HEADER_VERSION</name> 43");
    home.write("reg/vk.xml", changed);
    EXPECT_EQ(loadOrBuildVulkanObject("vulkan", path, false)->headerVersion, "43");
    // The entry of the earlier content is left in place beside the new one.
    EXPECT_THAT(files_in(dir), SizeIs(2));
}

// Damaged and hostile entries: each gives the fresh model, at most one
// WARNING, and a good entry afterwards.
TEST(ModelCache, DamagedEntriesAreRebuilt) {
    base::TempDir home;
    fs::path dir = fs::path(home.path()) / "caplume" / "models";
    CacheDirectory cache(dir);
    std::unique_ptr<VulkanObject> fresh = buildVulkanObject("vulkan", kSmallXml, true);
    loadOrBuildVulkanObject("vulkan", kSmallXml, true);
    ASSERT_THAT(files_in(dir), SizeIs(1));
    const fs::path entry = files_in(dir).front();
    // These bytes are the measure for the whole test: after each damaged entry the rewritten file
    // must equal them exactly.
    const std::string good = base::read_file(entry);
    std::string flipped = good;
    // The body is the last part of the file, so the tenth byte from the end lies in it. One
    // flipped bit there leaves the key intact but breaks the checksum.
    flipped[flipped.size() - 10] ^= 0x40;

    struct Case {
        const char* name;
        std::string content;
        bool warns;
    };
    // A file is the first line, 16 digits for the length of the key, the key, a 16-character
    // checksum and the body. The entry for another key follows that layout with a key of length 3,
    // "abc", so it must fail on the key.
    const Case cases[] = {
        {"empty", "", true},
        {"cut in the body", good.substr(0, good.size() - 100), true},
        {"byte flipped in the body", flipped, true},
        {"another key", "caplume object model\n0000000000000003abc" + good.substr(good.size() - 50), true},
        {"not ours at all", std::string(4096, 'A'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary that closes at the end of this statement, so the damaged bytes
        // are in the file before the load below opens it.
        std::ofstream(entry, std::ios::binary | std::ios::trunc) << c.content;
        base::LogCapture log(base::Level::Warning);
        std::unique_ptr<VulkanObject> vk = loadOrBuildVulkanObject("vulkan", kSmallXml, true);
        expect_same_model(*fresh, *vk);
        EXPECT_THAT(log.lines(), SizeIs(c.warns ? 1 : 0));
        if (c.warns) {
            EXPECT_THAT(log.text(), HasSubstr("Ignoring the model cache file"));
        }
        // This also puts the file back in order for the next case.
        EXPECT_EQ(base::read_file(entry), good);
    }

    // A body that is well formed but not what the checksum promised, and
    // a checksum made to match a hostile body: refused by the reader.
    std::string header = good.substr(0, good.size() - serializeVulkanObject(*fresh).size() - 16);
    // The header above was cut off in front of the 16-character checksum, so it ends with the key.
    // This body is then given a checksum of its own.
    std::string hostile_body = "\x01\x01" + std::string(64, '\xff');
    // Dropping the first line and the 16 length digits leaves exactly the key the loader will ask
    // for. Key and checksum therefore match, and only the model reader is left to refuse the body.
    std::string forged =
        modelCacheFileText(header.substr(std::string("caplume object model\n").size() + 16), hostile_body);
    std::ofstream(entry, std::ios::binary | std::ios::trunc) << forged;
    base::LogCapture log(base::Level::Warning);
    expect_same_model(*fresh, *loadOrBuildVulkanObject("vulkan", kSmallXml, true));
    // The reader puts this prefix on its own errors, so finding it proves that the file passed the
    // checksum and was refused while being read as a model.
    EXPECT_THAT(log.text(), HasSubstr("model data:"));
    EXPECT_EQ(base::read_file(entry), good);
}

TEST(ModelCache, EntryThatIsNotARegularFileIsNotRead) {
    base::TempDir home;
    fs::path dir = fs::path(home.path()) / "caplume" / "models";
    CacheDirectory cache(dir);
    std::unique_ptr<VulkanObject> fresh = buildVulkanObject("vulkan", kSmallXml, false);
    loadOrBuildVulkanObject("vulkan", kSmallXml, false);
    const fs::path entry = files_in(dir).front();
    fs::path elsewhere = fs::path(home.path()) / "elsewhere.bin";
    fs::rename(entry, elsewhere);
    // The link leads to a perfectly valid entry for this key, so a loader that followed it would
    // return the right model; the checks on the files below tell the difference.
    fs::create_symlink(elsewhere, entry);
    base::LogCapture log(base::Level::Warning);
    expect_same_model(*fresh, *loadOrBuildVulkanObject("vulkan", kSmallXml, false));
    // The link was replaced by a file of ours; its target is untouched.
    EXPECT_FALSE(fs::is_symlink(entry));
    EXPECT_TRUE(fs::is_regular_file(entry));
    EXPECT_TRUE(fs::is_regular_file(elsewhere));
    // A link counts as no entry rather than as a damaged one, so there is no WARNING.
    EXPECT_EQ(log.text(), "");
}

TEST(ModelCache, UnusableDirectoriesMeanNoCache) {
    base::TempDir home;
    std::unique_ptr<VulkanObject> fresh = buildVulkanObject("vulkan", kSmallXml, false);
    fs::path target = fs::path(home.path()) / "target";
    fs::create_directories(target);
    fs::create_directories(fs::path(home.path()) / "linked" / "caplume");
    fs::create_directory_symlink(target, fs::path(home.path()) / "linked" / "caplume" / "models");
    fs::create_directories(fs::path(home.path()) / "readonly");
    // The owner may list and enter the directory but not create anything in it, so the cache
    // cannot make its subdirectories.
    fs::permissions(fs::path(home.path()) / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
    home.write("file/caplume", "not a directory");

    struct Case {
        const char* name;
        fs::path dir;
    };
    const Case cases[] = {
        {"models is a link", fs::path(home.path()) / "linked" / "caplume" / "models"},
        {"read-only root", fs::path(home.path()) / "readonly" / "caplume" / "models"},
        {"caplume is a file", fs::path(home.path()) / "file" / "caplume" / "models"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up inside the loop so that each case starts with its own root and ends with the
        // cache off.
        CacheDirectory cache(c.dir);
        base::LogCapture log(base::Level::Warning);
        expect_same_model(*fresh, *loadOrBuildVulkanObject("vulkan", kSmallXml, false));
        EXPECT_EQ(log.text(), "");
    }
    // Nothing may have been written through the link into the directory it points to.
    EXPECT_THAT(files_in(target), IsEmpty());
    // The superuser is not bound by permission bits and could create the directory, so the check
    // makes sense only for other users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(fs::exists(fs::path(home.path()) / "readonly" / "caplume"));
    }
}

TEST(ModelCache, NoDirectoryNoFiles) {
    base::TempDir home;
    CacheDirectory cache(std::nullopt);
    // The usual variable for a user's cache directory points into the temporary directory, so a
    // cache that fell back to it without being turned on would leave files there.
    base::ScopedEnvironment xdg("XDG_CACHE_HOME", home.path().c_str());
    loadOrBuildVulkanObject("vulkan", kSmallXml, false);
    EXPECT_THAT(files_in(home.path()), IsEmpty());
}

// Forty hexadecimal digits are 20 bytes, the length of a SHA-1 build id. Without a build id
// nothing would be cached, and the tests above that expect an entry could not pass.
TEST(ModelCache, TheProgramHasABuildId) { EXPECT_THAT(programBuildId(), SizeIs(40)); }

}  // namespace
}  // namespace caplume::model
