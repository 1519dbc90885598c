/*
 * Keeps built models on disk and reads them back instead of parsing the registry again. A key text
 * records the program build, the API, the video choice and the content of the registry files; its
 * hash goes into the file name and its full text into the file, where it is compared on reading.
 * ModelCacheEntry carries one lookup: the constructor forms the key and opens the directory, body
 * reads and checks the file, and store writes a new one. When no usable entry is found,
 * loadOrBuildVulkanObject builds the model and stores it.
 */
#include "model/model_cache.h"

#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "base/logging.h"
#include "base/name_index.h"
#include "base/private_cache_dir.h"
#include "model/model_serial.h"
#include "model/object_builder.h"

namespace caplume::model {

namespace {

// The prefix separates this kind's files from others in the same directory, so that cleaning up
// one kind leaves the rest alone.
constexpr ModelCacheKind kObjectModel{"caplume object model\n", "object-", "Object model"};
// Far above any real model (some 10 MB); a larger file is not ours.
constexpr size_t kMaxCacheFileBytes = size_t{512} << 20;

// Empty until setModelCacheRoot is called, and an empty root turns the cache off.
std::optional<std::filesystem::path>& cache_root() {
    static std::optional<std::filesystem::path> root;
    return root;
}

// Gives 16 digits with leading zeros, so 255 becomes 00000000000000ff. cacheFileBody relies on
// this width to cut the checksum off.
std::string hex64(uint64_t v) {
    static const char* const kHex = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = kHex[v & 0xf];
    return out;
}

// Identifies a file's content: its size and a hash of its blocks, read
// through one buffer rather than into a string of the whole file. Throws
// base::Error when it cannot be read.
std::string content_id(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the check below then
    // turns such a file away.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw base::Error(std::strerror(errno));
    struct stat st {};
    // Checked on the descriptor, not the path, so the file examined is the one that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw base::Error("not a regular file");
    }
    // The hash is taken block by block, so another block size would change the identity of files
    // longer than one block.
    constexpr size_t kBlock = size_t{1} << 18;
    std::unique_ptr<char[]> block(new char[kBlock]);
    uint64_t hash = 0, size = 0;
    while (true) {
        ssize_t n = ::read(fd, block.get(), kBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            throw base::Error(std::strerror(errno));
        }
        if (n == 0) break;
        // Multiplying the earlier hash makes the order of the blocks count; a bare XOR would give
        // two swapped blocks the same result.
        hash = base::hash_name(std::string_view(block.get(), static_cast<size_t>(n))) ^
               (hash * 0x9e3779b97f4a7c15ull);
        size += static_cast<uint64_t>(n);
    }
    ::close(fd);
    return std::to_string(size) + ":" + hex64(hash);
}

// Callback for dl_iterate_phdr that appends the program's GNU build ID as hex digits and leaves
// the string alone when there is none. A nonzero return ends the iteration.
int find_build_id(dl_phdr_info* info, size_t, void* data) {
    auto* out = static_cast<std::string*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
        const char* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            // Copied out instead of read through a cast, so the position of the note need not be
            // aligned for the header type.
            std::memcpy(&note, p, sizeof note);
            const char* name = p + sizeof note;
            // Name and descriptor are padded to a multiple of four bytes: a length of 5 takes up
            // 8, a length of 20 stays 20.
            const char* desc = name + ((note.n_namesz + 3) & ~3u);
            const char* next = desc + ((note.n_descsz + 3) & ~3u);
            // A note that claims to reach past its segment ends the scan there, before its name or
            // descriptor is read.
            if (next > end) break;
            // The name length of 4 counts the terminating null, which the comparison includes.
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                static const char* const kHex = "0123456789abcdef";
                for (uint32_t b = 0; b < note.n_descsz; ++b) {
                    auto byte = static_cast<unsigned char>(desc[b]);
                    out->push_back(kHex[byte >> 4]);
                    out->push_back(kHex[byte & 0xf]);
                }
                return 1;
            }
            p = next;
        }
    }
    return 1;  // only the program itself, the first object listed
}

// The key of a registry file pair; nothing when a file cannot be read (the
// build then reports it).
std::optional<std::string> cache_key(std::string_view api, const std::string& registry_path, bool video) {
    // Another build may construct or serialize the model differently, so its files must not match.
    std::string key = "build " + programBuildId() + "\napi " + std::string(api) + "\nvideo " +
                      (video ? "yes" : "no") + "\n";
    try {
        key += "vk.xml " + content_id(registry_path) + "\n";
    } catch (const base::Error&) {
        return std::nullopt;
    }
    if (video) {
        std::string video_path = video_registry_path(registry_path);
        // A missing video.xml is part of the state the model was built from;
        // one that is there but cannot be read is left to the build to report.
        std::error_code ec;
        if (!std::filesystem::exists(video_path, ec)) {
            key += "video.xml none\n";
        } else {
            try {
                key += "video.xml " + content_id(video_path) + "\n";
            } catch (const base::Error&) {
                return std::nullopt;
            }
        }
    }
    return key;
}

// The build ID part lets remove_other_builds sort files by name without opening them. Two keys
// whose hashes coincide share a name, which costs only a rebuild, because the full key is compared
// on reading.
std::string file_name_for(const ModelCacheKind& kind, std::string_view key) {
    return std::string(kind.file_prefix) + programBuildId().substr(0, 16) + "-" +
           hex64(base::hash_name(key)) + ".bin";
}

// Entries of other builds are never read again.
void remove_other_builds(const ModelCacheKind& kind, const base::PrivateCacheDir& dir) {
    // Must stay the same as the start of the names from file_name_for, or store would delete the
    // file it has just written.
    std::string ours = std::string(kind.file_prefix) + programBuildId().substr(0, 16) + "-";
    for (const std::string& name : dir.file_names())
        if (name.compare(0, kind.file_prefix.size(), kind.file_prefix) == 0 &&
            name.compare(0, ours.size(), ours) != 0)
            dir.remove(name);
}

uint64_t body_checksum(std::string_view body) { return base::hash_name(body); }

}  // namespace

void setModelCacheRoot(std::optional<std::filesystem::path> root) { cache_root() = std::move(root); }

std::optional<std::filesystem::path> modelCacheRoot() { return cache_root(); }

// Worked out on the first call and kept. It is empty when the program carries no build ID, and
// ModelCacheEntry then does without a cache.
const std::string& programBuildId() {
    static const std::string id = [] {
        std::string out;
        dl_iterate_phdr(find_build_id, &out);
        return out;
    }();
    return id;
}

std::string cacheFileText(const ModelCacheKind& kind, std::string_view key, std::string_view body) {
    std::string out;
    // The 32 is for the two hex numbers of 16 digits each, the key length and the checksum.
    out.reserve(kind.magic.size() + key.size() + 32 + body.size());
    out += kind.magic;
    out += hex64(key.size());
    out += key;
    out += hex64(body_checksum(body));
    out += body;
    return out;
}

// The result is a view into file, whose text must outlive it. The reason is written only on
// refusal, and why may be null.
std::optional<std::string_view> cacheFileBody(const ModelCacheKind& kind, std::string_view file,
                                              std::string_view key, std::string* why) {
    auto refuse = [&](const char* reason) -> std::optional<std::string_view> {
        if (why) *why = reason;
        return std::nullopt;
    };
    std::string header = std::string(kind.magic) + hex64(key.size());
    // substr stops at the end of the text, so a file shorter than the header simply compares
    // unequal.
    if (file.substr(0, header.size()) != header) return refuse("not a model cache file of this key");
    file.remove_prefix(header.size());
    if (file.substr(0, key.size()) != key) return refuse("not a model cache file of this key");
    file.remove_prefix(key.size());
    // Needed before the split below, since substr throws when its start lies past the end. Exactly
    // 16 characters are allowed and mean an empty body.
    if (file.size() < 16) return refuse("the file is cut short");
    std::string_view checksum = file.substr(0, 16);
    std::string_view body = file.substr(16);
    if (checksum != hex64(body_checksum(body))) return refuse("its checksum does not match its content");
    return body;
}

std::string modelCacheFileText(std::string_view key, std::string_view body) {
    return cacheFileText(kObjectModel, key, body);
}

std::unique_ptr<VulkanObject> readModelCacheFile(std::string_view file, std::string_view key,
                                                 std::string* why) {
    std::optional<std::string_view> body = cacheFileBody(kObjectModel, file, key, why);
    if (!body) return nullptr;
    try {
        return deserializeVulkanObject(*body);
    } catch (const ModelSerialError& e) {
        if (why) *why = e.what();
        return nullptr;
    }
}

ModelCacheEntry::ModelCacheEntry(const ModelCacheKind& kind, std::string_view api,
                                 const std::string& registry_path, bool video)
    : kind_(kind) {
    std::optional<std::filesystem::path> root = cache_root();
    // Each early return leaves dir_ empty, which makes body and store do nothing. Once dir_ is
    // set, key_ and name_ are set too.
    if (!root || programBuildId().empty()) return;
    key_ = cache_key(api, registry_path, video);
    if (!key_) return;
    try {
        dir_ = base::PrivateCacheDir::open(*root / "caplume" / "models", true);
    } catch (const base::Error& e) {
        // A read-only or missing place just means no cache; a directory
        // that someone else could have planted is worth saying.
        base::log_debug("The model cache is not used: " + std::string(e.what()));
    }
    if (dir_) name_ = file_name_for(kind, *key_);
}

std::optional<std::string_view> ModelCacheEntry::body() {
    if (!dir_) return std::nullopt;
    std::optional<std::string> file = dir_->read(name_, kMaxCacheFileBytes);
    if (!file) return std::nullopt;
    // The text moves into the entry before it is examined, because the returned view points into
    // it. The view holds while the entry lives and body is not called again.
    file_ = std::move(*file);
    std::string why;
    std::optional<std::string_view> body = cacheFileBody(kind_, file_, *key_, &why);
    if (!body) reject(why);
    return body;
}

// Like reject, may be called only after body found a file, as it dereferences dir_.
void ModelCacheEntry::used() const {
    base::log_debug(std::string(kind_.what) + " read from the cache '" + (dir_->path() / name_).string() +
                    "'");
}

void ModelCacheEntry::reject(const std::string& why) const {
    base::log_warning("Ignoring the model cache file '" + (dir_->path() / name_).string() + "' (" + why +
                      "); building the model anew");
}

// Takes a function rather than the text, so that nothing is serialized when there is no cache. A
// failure while serializing or writing is only logged, since the caller already has its model.
void ModelCacheEntry::store(const std::function<std::string()>& body) const {
    if (!dir_) return;
    try {
        dir_->write(name_, cacheFileText(kind_, *key_, body()));
        // Comes after the write, so a write that throws leaves the files of other builds in place.
        remove_other_builds(kind_, *dir_);
    } catch (const std::exception& e) {
        base::log_debug("The model cache was not written: " + std::string(e.what()));
    }
}

std::unique_ptr<VulkanObject> loadOrBuildVulkanObject(std::string_view target_api,
                                                      const std::string& registry_path, bool video) {
    ModelCacheEntry entry(kObjectModel, target_api, registry_path, video);
    if (std::optional<std::string_view> body = entry.body()) {
        try {
            std::unique_ptr<VulkanObject> vk = deserializeVulkanObject(*body);
            // Reported only once the body has been deserialized, because content with a matching
            // checksum can still be refused there. In that case control goes on to the build, and
            // store writes under the same name.
            entry.used();
            return vk;
        } catch (const ModelSerialError& e) {
            entry.reject(e.what());
        }
    }
    std::unique_ptr<VulkanObject> vk = buildVulkanObject(target_api, registry_path, video);
    entry.store([&] { return serializeVulkanObject(*vk); });
    return vk;
}

}  // namespace caplume::model
