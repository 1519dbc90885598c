#pragma once
// A compact byte codec for models made of plain records, shared by the
// on-disk caches of both registry models. A record type lists its fields
// once, in a function found by argument-dependent lookup beside the codec
// that uses it:
//
//     template <class Ar>
//     void fields(Ar& ar, Extent& r) { ar(r.width, r.height, r.name); }
//
// and the same list serves writing, reading and counting. Numbers are
// LEB128, signed ones zigzagged; strings, lists and maps carry their length
// first; shared objects (std::shared_ptr) keep their sharing. A codec for a
// model derives from RecordWriter / RecordReader (CRTP) and adds what only
// it knows: references between its records, the ranges of its enums (a
// `static constexpr uint64_t enum_limit(E)` per enum type) and how it
// reports bad data (a `[[noreturn]] static void fail(const std::string&)`).
//
// Bytes are read as untrusted: every length, count, flag, variant index and
// shared-object number is checked, a count can never announce more items
// than the bytes left could hold, and anything out of place goes to the
// codec's fail() instead of into the model.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/ordered_map.h"

namespace caplume::base {

// Counts the fields of a record: each takes at least one byte, which bounds
// how many records a count may announce. `Tag` is the codec's type, so that
// argument-dependent lookup finds the codec's field lists.
template <class Tag>
struct RecordFieldCounter {
    size_t n = 0;
    template <class... T>
    void operator()(T&...) {
        n += sizeof...(T);
    }
    template <class T, class U>
    void shared(T&, U) {
        ++n;
    }
};

template <class Tag, class T>
concept HasRecordFields = requires(RecordFieldCounter<Tag>& c, T& r) {
    fields(c, r);
};

// The fewest bytes a T takes in the codec `Tag`.
template <class Tag, class T>
size_t record_min_bytes() {
    if constexpr (HasRecordFields<Tag, T>) {
        static const size_t n = [] {
            T dummy{};
            RecordFieldCounter<Tag> counter;
            fields(counter, dummy);
            return counter.n;
        }();
        return n;
    } else {
        return 1;
    }
}

template <class T>
struct IsOrderedMap : std::false_type {};
template <class T>
struct IsOrderedMap<OrderedMap<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class Derived>
class RecordWriter {
  public:
    std::string& out() { return out_; }

    template <class... T>
    void operator()(T&... values) {
        (self().put(values), ...);
    }

    void number(uint64_t v) {
        while (v >= 0x80) {
            out_.push_back(static_cast<char>((v & 0x7f) | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<char>(v));
    }
    void put(const std::string& s) {
        number(s.size());
        out_.append(s);
    }
    void put(bool b) { out_.push_back(b ? 1 : 0); }
    void put(int v) { number(zigzag(v)); }
    void put(int64_t v) { number(zigzag(v)); }
    void put(double v) {
        char bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        out_.append(bytes, sizeof v);
    }
    void put(std::monostate) {}
    template <class E>
    requires std::is_enum_v<E>
    void put(E e) { number(static_cast<uint64_t>(e)); }
    template <class A, class B>
    void put(const std::pair<A, B>& p) {
        self().put(p.first);
        self().put(p.second);
    }
    template <class... Ts>
    void put(const std::variant<Ts...>& v) {
        number(v.index());
        std::visit([this](const auto& x) { self().put(x); }, v);
    }
    template <class T>
    void put(const std::optional<T>& o) {
        put(o.has_value());
        if (o) self().put(*o);
    }
    template <class T>
    void put(const std::unique_ptr<T>& p) {
        put(p != nullptr);
        if (p) self().put(*p);
    }
    // 0: none; 1: a new object, its content follows; n + 2: the n-th object
    // met before (in first-met order), the same object again.
    template <class T>
    void put(const std::shared_ptr<T>& p) {
        if (!p) return number(0);
        auto [it, added] = shared_ids_.try_emplace(p.get(), shared_ids_.size());
        if (!added) return number(it->second + 2);
        number(1);
        self().put(*p);
    }
    template <class T>
    void put(const std::vector<T>& v) {
        number(v.size());
        for (const T& x : v) self().put(x);
    }
    template <class T>
    void put(const OrderedMap<T>& m) {
        number(m.size());
        for (const auto& entry : m) {
            put(entry.key);
            self().put(entry.value);
        }
    }
    template <class T>
    requires std::is_class_v<T>
    void put(const T& record) { fields(self(), const_cast<T&>(record)); }

  private:
    Derived& self() { return static_cast<Derived&>(*this); }
    static uint64_t zigzag(int64_t v) {
        return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
    }

    std::string out_;
    std::unordered_map<const void*, uint64_t> shared_ids_;
};

template <class Derived>
class RecordReader {
  public:
    explicit RecordReader(std::string_view in) : in_(in) {}

    bool at_end() const { return pos_ == in_.size(); }

    template <class... T>
    void operator()(T&... values) {
        (self().get(values), ...);
    }

    uint64_t number() {
        if (pos_ < in_.size() && !(static_cast<uint8_t>(in_[pos_]) & 0x80))
            return static_cast<uint8_t>(in_[pos_++]);
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t byte = next_byte();
            if (shift == 63 && byte > 1) Derived::fail("a number out of range");
            v |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return v;
        }
        Derived::fail("a number out of range");
    }
    // A count of items that each take at least `item_bytes`: never more
    // than the bytes left allow, so a forged count cannot make us allocate
    // the moon.
    size_t count(size_t item_bytes = 1) {
        uint64_t n = number();
        if (n > (in_.size() - pos_) / item_bytes) Derived::fail("a count beyond the end of the data");
        return static_cast<size_t>(n);
    }
    std::string_view view() {
        size_t n = count();
        std::string_view s(in_.data() + pos_, n);
        pos_ += n;
        return s;
    }
    void get(std::string& s) { s.assign(view()); }
    void get(bool& b) {
        uint8_t byte = next_byte();
        if (byte > 1) Derived::fail("a flag other than 0 or 1");
        b = byte == 1;
    }
    void get(int& v) {
        int64_t wide = unzigzag(number());
        if (wide < INT32_MIN || wide > INT32_MAX) Derived::fail("an integer out of range");
        v = static_cast<int>(wide);
    }
    void get(int64_t& v) { v = unzigzag(number()); }
    void get(double& v) {
        if (in_.size() - pos_ < sizeof v) Derived::fail("the data ends early");
        std::memcpy(&v, in_.data() + pos_, sizeof v);
        pos_ += sizeof v;
    }
    void get(std::monostate&) {}
    template <class E>
    requires std::is_enum_v<E>
    void get(E& e) {
        uint64_t v = number();
        if (v > Derived::enum_limit(E{})) Derived::fail("an enumerator out of range");
        e = static_cast<E>(v);
    }
    template <class A, class B>
    void get(std::pair<A, B>& p) {
        self().get(p.first);
        self().get(p.second);
    }
    template <class... Ts>
    void get(std::variant<Ts...>& v) {
        uint64_t index = number();
        if (index >= sizeof...(Ts)) Derived::fail("an unknown kind of value");
        get_alternative<0>(v, static_cast<size_t>(index));
    }
    template <class T>
    void get(std::optional<T>& o) {
        bool present = false;
        get(present);
        o.reset();
        if (present) self().get(o.emplace());
    }
    template <class T>
    void get(std::unique_ptr<T>& p) {
        bool present = false;
        get(present);
        p.reset();
        if (present) {
            p = std::make_unique<T>();
            self().get(*p);
        }
    }
    template <class T>
    void get(std::shared_ptr<T>& p) {
        using Object = std::remove_const_t<T>;
        uint64_t n = number();
        if (n == 0) {
            p.reset();
        } else if (n == 1) {
            auto own = std::make_shared<Object>();
            // Numbered before its content, as the writer numbers it.
            shared_.push_back({&typeid(Object), own});
            self().get(*own);
            p = std::move(own);
        } else {
            if (n - 2 >= shared_.size()) Derived::fail("a reference to a missing shared object");
            const auto& [type, object] = shared_[n - 2];
            if (*type != typeid(Object)) Derived::fail("a shared object of another kind");
            p = std::static_pointer_cast<Object>(object);
        }
    }
    // Items are read in place: references into them stay valid because
    // nothing grows a container after it is read.
    template <class T>
    void get(std::vector<T>& v) {
        size_t n = count(record_min_bytes<Derived, T>());
        v.clear();
        v.resize(n);
        for (T& x : v) self().get(x);
    }
    template <class T>
    void get(OrderedMap<T>& m) {
        size_t n = count(1 + record_min_bytes<Derived, T>());
        m.clear();
        m.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            auto [value, added] = m.try_emplace(view());
            if (!added) Derived::fail("a name twice in one map");
            self().get(*value);
        }
    }
    template <class T>
    requires std::is_class_v<T>
    void get(T& record) { fields(self(), record); }

  private:
    Derived& self() { return static_cast<Derived&>(*this); }
    template <size_t I, class... Ts>
    void get_alternative(std::variant<Ts...>& v, size_t index) {
        if constexpr (I < sizeof...(Ts)) {
            if (index == I) return self().get(v.template emplace<I>());
            get_alternative<I + 1>(v, index);
        }
    }
    uint8_t next_byte() {
        if (pos_ >= in_.size()) Derived::fail("the data ends early");
        return static_cast<uint8_t>(in_[pos_++]);
    }
    static int64_t unzigzag(uint64_t v) {
        return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
    }

    std::string_view in_;
    size_t pos_ = 0;
    std::vector<std::pair<const std::type_info*, std::shared_ptr<void>>> shared_;
};

// Cuts a root record into its records, for comparing two models record by
// record: each entry of the root's maps ("structs VkExtent2D") and lists
// ("syncStage #3") on its own, each other root field whole, labelled with
// the field's name from `names` (in the order of the root's field list).
// The pieces are written by one writer, so references and sharing are
// compared as the writer numbers them.
template <class Writer>
class RecordSplitter {
  public:
    using Pieces = std::vector<std::pair<std::string, std::string>>;
    RecordSplitter(Writer& writer, const std::vector<std::string_view>& names, Pieces& out)
        : writer_(writer), names_(names), out_(out) {}

    template <class... T>
    void operator()(T&... values) {
        (one(values), ...);
    }

  private:
    template <class T>
    void one(T& value) {
        std::string label =
            field_ < names_.size() ? std::string(names_[field_]) : "field " + std::to_string(field_);
        ++field_;
        if constexpr (IsOrderedMap<T>::value) {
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
        writer_.put(value);
        out_.emplace_back(std::move(label), writer_.out());
    }

    Writer& writer_;
    const std::vector<std::string_view>& names_;
    Pieces& out_;
    size_t field_ = 0;
};

// Where two models differ, piece by piece (RecordSplitter): the labels of
// the pieces whose bytes differ, and of those only one model has.
template <class Writer, class Root>
std::vector<std::string> recordDifferences(Writer& wa, const Root& a, Writer& wb, const Root& b,
                                           const std::vector<std::string_view>& names) {
    typename RecordSplitter<Writer>::Pieces pa, pb;
    RecordSplitter<Writer> sa(wa, names, pa), sb(wb, names, pb);
    fields(sa, const_cast<Root&>(a));
    fields(sb, const_cast<Root&>(b));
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

}  // namespace caplume::base
