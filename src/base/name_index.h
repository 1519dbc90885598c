#pragma once
// An open-addressing hash table from names to small values, used for every
// by-name lookup of the registry. Entries are kept densely in insertion
// order; the probe array holds only 32 bits of hash and an entry number per
// slot, so tables stay small and lookups touch little memory. Keys are
// views that must outlive the table (the registry interns them).
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace caplume::base {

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
    // An empty view may carry a null pointer, which memcpy must never get.
    if (n != 0) std::memcpy(&w, p, n);
    h = (h ^ w) * 0x100000001b3ull;
    h ^= h >> 32;
    h *= 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
}

template <class V>
class NameIndex {
  public:
    using Entry = std::pair<std::string_view, V>;

    // The value of a name, or null.
    const V* find(std::string_view key) const {
        if (slots_.empty()) return nullptr;
        uint64_t h = hash_name(key);
        uint32_t tag = static_cast<uint32_t>(h >> 32);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            uint64_t s = slots_[i];
            if (s == 0) return nullptr;
            if (static_cast<uint32_t>(s >> 32) == tag) {
                const Entry& e = entries_[static_cast<uint32_t>(s) - 1];
                if (e.first == key) return &e.second;
            }
        }
    }
    V* find(std::string_view key) { return const_cast<V*>(static_cast<const NameIndex*>(this)->find(key)); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Inserts when absent; returns the stored value and whether it is new.
    std::pair<V*, bool> try_emplace(std::string_view key, V value) {
        return try_emplace_with(
            key, [](std::string_view k) { return k; }, std::move(value));
    }
    // As try_emplace, hashing once; a new entry stores make_key(key) (an
    // equal view that outlives the table) instead of `key`.
    template <class MakeKey>
    std::pair<V*, bool> try_emplace_with(std::string_view key, MakeKey&& make_key, V value) {
        if ((entries_.size() + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? 16 : slots_.size() * 2);
        uint64_t h = hash_name(key);
        uint32_t tag = static_cast<uint32_t>(h >> 32);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            uint64_t s = slots_[i];
            if (s == 0) {
                entries_.emplace_back(make_key(key), std::move(value));
                slots_[i] = (static_cast<uint64_t>(tag) << 32) | static_cast<uint32_t>(entries_.size());
                return {&entries_.back().second, true};
            }
            if (static_cast<uint32_t>(s >> 32) == tag) {
                Entry& e = entries_[static_cast<uint32_t>(s) - 1];
                if (e.first == key) return {&e.second, false};
            }
        }
    }
    void reserve(size_t n) {
        entries_.reserve(n);
        size_t want = 16;
        while (want * 3 < n * 4) want *= 2;
        if (want > slots_.size()) rehash(want);
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() {
        slots_.clear();
        entries_.clear();
        mask_ = 0;
    }
    // Entries in insertion order.
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    const Entry& entry(size_t i) const { return entries_[i]; }

  private:
    void rehash(size_t capacity) {
        slots_.assign(capacity, 0);
        mask_ = capacity - 1;
        for (size_t n = 0; n < entries_.size(); ++n) {
            uint64_t h = hash_name(entries_[n].first);
            size_t i = h & mask_;
            while (slots_[i] != 0) i = (i + 1) & mask_;
            slots_[i] =
                (static_cast<uint64_t>(static_cast<uint32_t>(h >> 32)) << 32) | static_cast<uint32_t>(n + 1);
        }
    }
    std::vector<uint64_t> slots_;  // 0: empty; else (hash tag << 32) | (entry number + 1)
    std::vector<Entry> entries_;
    size_t mask_ = 0;
};

}  // namespace caplume::base
