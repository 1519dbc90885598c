#pragma once
// An open-addressing hash table from names to small values, used for every
// by-name lookup of the registry. Names are views that must outlive the
// table (the registry interns them). Lookups touch one slot array and, on
// a hash match, the name's characters: far fewer cache misses than a
// node-based map.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace caplume::registry {

inline uint64_t hash_name(std::string_view s) {
    // 64-bit FNV-1a over 8-byte words, then a final mix: quick for the
    // 10-60 character names of the registry.
    uint64_t h = 0xcbf29ce484222325ull ^ s.size();
    const char* p = s.data();
    size_t n = s.size();
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0x100000001b3ull;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0x100000001b3ull;
    h ^= h >> 32;
    h *= 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
}

template <class V>
class NameIndex {
public:
    // The value of a name, or null.
    const V* find(std::string_view key) const {
        if (slots_.empty()) return nullptr;
        uint64_t h = hash_name(key);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.hash == h && s.key == key) return &s.value;
        }
    }
    V* find(std::string_view key) { return const_cast<V*>(static_cast<const NameIndex*>(this)->find(key)); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Inserts when absent; returns the stored value and whether it is new.
    std::pair<V*, bool> try_emplace(std::string_view key, V value) {
        if ((count_ + 1) * 4 > slots_.size() * 3) grow();
        uint64_t h = hash_name(key);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.used) {
                s.used = true;
                s.hash = h;
                s.key = key;
                s.value = std::move(value);
                ++count_;
                return {&s.value, true};
            }
            if (s.hash == h && s.key == key) return {&s.value, false};
        }
    }
    void reserve(size_t n) {
        size_t want = 16;
        while (want * 3 < n * 4) want *= 2;
        if (want > slots_.size()) rehash(want);
    }
    size_t size() const { return count_; }
    void clear() {
        slots_.clear();
        mask_ = 0;
        count_ = 0;
    }

private:
    struct Slot {
        uint64_t hash = 0;
        std::string_view key;
        V value{};
        bool used = false;
    };
    void grow() { rehash(slots_.empty() ? 16 : slots_.size() * 2); }
    void rehash(size_t capacity) {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.resize(capacity);
        mask_ = capacity - 1;
        for (Slot& s : old) {
            if (!s.used) continue;
            for (size_t i = s.hash & mask_;; i = (i + 1) & mask_) {
                if (!slots_[i].used) {
                    slots_[i] = std::move(s);
                    break;
                }
            }
        }
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
};

}  // namespace caplume::registry
