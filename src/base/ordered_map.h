#pragma once
// Name -> value in insertion order, with hashed lookup: the API model and
// the generators emit in registry order and look names up constantly.
// Each entry lives in its own allocation, so pointers to values stay valid
// while the map grows (records of the model point at each other). Small
// maps (most of them: the defining requirements of one item, the members
// of one structure) are searched linearly; a hash index is built once a map
// passes a few entries.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/name_index.h"

namespace caplume::base {

// Transparent string hashing for standard containers keyed by name, so
// lookups by string_view allocate nothing.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return static_cast<size_t>(hash_name(s)); }
};

template <class V>
class OrderedMap {
  public:
    struct Entry {
        std::string key;
        V value;
    };

    template <class Base, class E>
    class Iter {
      public:
        using difference_type = std::ptrdiff_t;
        using value_type = E;
        Iter() = default;
        explicit Iter(Base it) : it_(it) {}
        E& operator*() const { return **it_; }
        E* operator->() const { return it_->get(); }
        Iter& operator++() {
            ++it_;
            return *this;
        }
        Iter operator++(int) {
            Iter t = *this;
            ++it_;
            return t;
        }
        bool operator==(const Iter& o) const { return it_ == o.it_; }

      private:
        Base it_{};
    };
    using iterator = Iter<typename std::vector<std::unique_ptr<Entry>>::iterator, Entry>;
    using const_iterator = Iter<typename std::vector<std::unique_ptr<Entry>>::const_iterator, const Entry>;

    OrderedMap() = default;
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(OrderedMap&&) noexcept = default;
    // Copies are deep (video codecs that extend another start from copies).
    OrderedMap(const OrderedMap& other) { copy_from(other); }
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            clear();
            copy_from(other);
        }
        return *this;
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(std::string_view key) const { return find_entry(key) != nullptr; }

    V* find(std::string_view key) {
        Entry* e = find_entry(key);
        return e ? &e->value : nullptr;
    }
    const V* find(std::string_view key) const {
        Entry* e = find_entry(key);
        return e ? &e->value : nullptr;
    }
    // The value of a key that must exist; throws std::out_of_range.
    const V& at(std::string_view key) const {
        if (const V* v = find(key)) return *v;
        throw std::out_of_range(std::string(key));
    }
    V& at(std::string_view key) {
        if (V* v = find(key)) return *v;
        throw std::out_of_range(std::string(key));
    }

    // Appends a new key; an existing key keeps its place and value.
    // Returns the stored value and whether it was added. The value is taken
    // by reference and moved only after the key is copied, so
    // `try_emplace(x.name, std::move(x))` is safe.
    template <class U = V>
    std::pair<V*, bool> try_emplace(std::string_view key, U&& value = U{}) {
        if (Entry* e = find_entry(key)) return {&e->value, false};
        return {&append(key, std::forward<U>(value)), true};
    }
    // Replaces the value of an existing key in place, else appends (safe
    // in the same way).
    template <class U>
    V& insert_or_assign(std::string_view key, U&& value) {
        if (Entry* e = find_entry(key)) {
            e->value = std::forward<U>(value);
            return e->value;
        }
        return append(key, std::forward<U>(value));
    }
    // The value of the key, appended value-initialised when absent.
    V& operator[](std::string_view key) { return *try_emplace(key).first; }

    // Removes the key; the other entries keep their order. Gives whether
    // it was present.
    bool erase(std::string_view key) {
        Entry* e = find_entry(key);
        if (!e) return false;
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->get() == e) {
                entries_.erase(it);
                break;
            }
        }
        // The index has no removal; rebuilt from the remaining entries.
        index_.clear();
        if (entries_.size() > kLinearLimit)
            for (const auto& x : entries_) index_.try_emplace(x->key, x.get());
        return true;
    }

    void clear() {
        entries_.clear();
        index_.clear();
    }
    void reserve(size_t n) { entries_.reserve(n); }

    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        out.reserve(entries_.size());
        for (const auto& e : entries_) out.push_back(e->key);
        return out;
    }
    // The entry at a position of the insertion order.
    const Entry& entry(size_t i) const { return *entries_[i]; }

    iterator begin() { return iterator(entries_.begin()); }
    iterator end() { return iterator(entries_.end()); }
    const_iterator begin() const { return const_iterator(entries_.begin()); }
    const_iterator end() const { return const_iterator(entries_.end()); }

  private:
    static constexpr size_t kLinearLimit = 8;

    Entry* find_entry(std::string_view key) const {
        if (entries_.size() <= kLinearLimit) {
            for (const auto& e : entries_)
                if (e->key == key) return e.get();
            return nullptr;
        }
        Entry* const* e = index_.find(key);
        return e ? *e : nullptr;
    }

    template <class U>
    V& append(std::string_view key, U&& value) {
        // Braced initialisation copies the key before the value is moved.
        entries_.push_back(std::make_unique<Entry>(Entry{std::string(key), V(std::forward<U>(value))}));
        Entry* e = entries_.back().get();
        if (entries_.size() > kLinearLimit) {
            if (index_.empty()) {
                for (const auto& x : entries_) index_.try_emplace(x->key, x.get());
            } else {
                index_.try_emplace(e->key, e);
            }
        }
        return e->value;
    }

    void copy_from(const OrderedMap& other) {
        entries_.reserve(other.entries_.size());
        for (const auto& e : other.entries_) append(e->key, e->value);
    }

    std::vector<std::unique_ptr<Entry>> entries_;
    // Keys are views of the entries' own keys, which never move.
    NameIndex<Entry*> index_;
};

}  // namespace caplume::base
