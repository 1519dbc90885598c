#pragma once
// An insertion-ordered map from names to values with hash lookup by name.
// The generators emit code in registry order, so iteration follows insertion
// order; they also look names up constantly, so lookups are hashed.
// Entries live on the heap: pointers and references to values stay valid
// while other entries are added or removed (the model links entries by
// pointer, e.g. a bitmask to its flag-bits enumeration).
// Most maps of the model are tiny (the members of one structure, the values
// of one profile member); they are searched linearly and get their hash
// index only once they grow past a few entries, which halves the cost of
// building the model.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace caplume::gen {

// Transparent string hashing, so lookups by string_view allocate nothing.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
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
        bool operator!=(const Iter& o) const { return it_ != o.it_; }

      private:
        Base it_{};
    };
    using iterator = Iter<typename std::vector<std::unique_ptr<Entry>>::iterator, Entry>;
    using const_iterator = Iter<typename std::vector<std::unique_ptr<Entry>>::const_iterator, const Entry>;

    OrderedMap() = default;
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(OrderedMap&&) noexcept = default;
    // Copies are deep: the copy owns its own entries.
    OrderedMap(const OrderedMap& other) { copy_from(other); }
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            entries_.clear();
            index_.clear();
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

    // The value under `key`, created (value-initialised, appended at the
    // end) when absent.
    V& operator[](std::string_view key) { return try_emplace(key).first; }

    // Inserts at the end unless the key exists; gives the value and whether
    // it was inserted.
    template <class... Args>
    std::pair<V&, bool> try_emplace(std::string_view key, Args&&... args) {
        if (Entry* found = find_entry(key)) return {found->value, false};
        auto e = std::make_unique<Entry>(Entry{std::string(key), V(std::forward<Args>(args)...)});
        Entry* raw = e.get();
        entries_.push_back(std::move(e));
        if (!index_.empty())
            index_.emplace(std::string_view(raw->key), raw);
        else if (entries_.size() > kLinearLimit)
            build_index();
        return {raw->value, true};
    }

    // Replaces the value of an existing key in place (its position stays) or
    // appends a new entry. The value is taken by reference and moved only
    // after the key is copied, so `insert_or_assign(x.name, std::move(x))`
    // is safe.
    template <class U>
    V& insert_or_assign(std::string_view key, U&& value) {
        if (Entry* found = find_entry(key)) {
            found->value = std::forward<U>(value);
            return found->value;
        }
        return try_emplace(key, std::forward<U>(value)).first;
    }

    bool erase(std::string_view key) {
        Entry* raw = find_entry(key);
        if (!raw) return false;
        if (!index_.empty()) index_.erase(std::string_view(raw->key));
        for (auto e = entries_.begin(); e != entries_.end(); ++e) {
            if (e->get() == raw) {
                entries_.erase(e);
                break;
            }
        }
        return true;
    }

    void clear() {
        entries_.clear();
        index_.clear();
    }

    // Keys in order (a copy, for messages and tests).
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        out.reserve(entries_.size());
        for (const auto& e : entries_) out.push_back(e->key);
        return out;
    }

    iterator begin() { return iterator(entries_.begin()); }
    iterator end() { return iterator(entries_.end()); }
    const_iterator begin() const { return const_iterator(entries_.begin()); }
    const_iterator end() const { return const_iterator(entries_.end()); }

    void reserve(size_t n) { entries_.reserve(n); }

  private:
    static constexpr size_t kLinearLimit = 8;

    Entry* find_entry(std::string_view key) const {
        if (index_.empty()) {
            for (const auto& e : entries_)
                if (e->key == key) return e.get();
            return nullptr;
        }
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : it->second;
    }

    void build_index() {
        index_.reserve(entries_.size() * 2);
        for (const auto& e : entries_) index_.emplace(std::string_view(e->key), e.get());
    }

    void copy_from(const OrderedMap& other) {
        entries_.reserve(other.entries_.size());
        for (const auto& e : other.entries_) entries_.push_back(std::make_unique<Entry>(*e));
        if (entries_.size() > kLinearLimit) build_index();
    }

    std::vector<std::unique_ptr<Entry>> entries_;
    std::unordered_map<std::string_view, Entry*, NameHash, std::equal_to<>> index_;
};

}  // namespace caplume::gen
