/*
 * Turns JSON text into an ordered document in one forward pass. parse_json hands the text to a
 * Reader, whose main loop keeps open containers in its own list of frames instead of recursing, so
 * nesting costs heap memory rather than call stack. Each value is written through a slot pointer
 * to the root, to the end of an array or to a member of the innermost open object. The string and
 * number readers advance the shared byte offset pos_, and errors are thrown with that offset
 * converted to line, column and character. Object members reach the document only when their
 * object closes.
 */
#include "base/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json_number.h"

namespace caplume::base {
namespace {

using ObjectVector = std::vector<std::pair<const std::string, Json>>;

// Good for one parse() call: pos_ is not rewound afterwards.
class Reader {
  public:
    explicit Reader(std::string_view text) : s_(text) {}

    Json parse() {
        // substr clamps to the text, so input shorter than three bytes simply compares unequal.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        Json root;
        skip_ws();
        parse_value_into(root);
        skip_ws();
        // Only whitespace may follow the root value: "[1] [2]" stops here at character 4.
        if (pos_ != s_.size()) fail("Extra data", pos_);
        return root;
    }

  private:
    using KeyIndex = std::unordered_multimap<size_t, size_t>;
    // An open container. Object members are gathered in a plain vector and
    // moved into the document when the object closes: the document's own
    // member vector has const keys, so growing it would deep-copy subtrees.
    struct Frame {
        // Points into the parent's storage. That storage does not grow while this frame is open,
        // because only the innermost frame receives new items.
        Json* container = nullptr;
        bool is_object = false;
        // Stays empty for arrays, whose items go straight into the document.
        std::vector<std::pair<std::string, Json>> members;
        // Key hash to member position, built once an object grows past the
        // size where a linear look-up stops being cheap.
        KeyIndex index;
        bool indexed = false;
    };

    // `at` is a byte offset. The text is rescanned from its start, which happens only on failure
    // and spares the parsing code any line counting.
    [[noreturn]] void fail(const std::string& what, size_t at) const {
        // Python counts lines from 1 and columns and characters in code points.
        size_t line = 1, chars = 0, col_chars = 0;
        for (size_t i = 0; i < at && i < s_.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(s_[i]);
            // UTF-8 continuation bytes (10xxxxxx) belong to a character already counted.
            if ((c & 0xC0) == 0x80) continue;
            ++chars;
            ++col_chars;
            if (c == '\n') {
                ++line;
                col_chars = 0;
            }
        }
        throw JsonParseError(what + ": line " + std::to_string(line) + " column " +
                             std::to_string(col_chars + 1) + " (char " + std::to_string(chars) + ")");
    }

    void skip_ws() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++pos_;
        }
    }

    // Does not look at what follows the word: "truex" reads as true, and the leftover "x" is then
    // rejected as extra data or a missing delimiter.
    bool literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) == word) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    // Parses one value into `root`; containers are opened and filled by the
    // loop below without recursion.
    void parse_value_into(Json& root) {
        std::vector<Frame> frames;  // frames[0..depth) are open; the rest are kept for reuse
        size_t depth = 0;
        // Where the next value goes; it must be set again before each round of the outer loop.
        Json* slot = &root;
        while (true) {
            // Read a value into *slot; a container opens a frame.
            if (pos_ >= s_.size()) fail("Expecting value", pos_);
            char c = s_[pos_];
            bool opened = false;
            switch (c) {
                case '{':
                case '[': {
                    // Checked before the container is created, so an empty one counts too: with a
                    // limit of 1000, the 1001st nested bracket is refused.
                    if (depth >= static_cast<size_t>(kMaxJsonNestingDepth))
                        fail("maximum nesting depth of " + std::to_string(kMaxJsonNestingDepth) + " exceeded",
                             pos_);
                    bool is_object = c == '{';
                    *slot = is_object ? Json::object() : Json::array();
                    ++pos_;
                    skip_ws();
                    char close = is_object ? '}' : ']';
                    // Handling the empty container here lets the loop below assume that a
                    // just-opened one must have a first member.
                    if (pos_ < s_.size() && s_[pos_] == close) {
                        ++pos_;
                        break;  // empty container: a complete value
                    }
                    if (depth == frames.size()) frames.emplace_back();
                    // Taken only after the possible emplace_back, which can move the frames and
                    // invalidate references to them.
                    Frame& f = frames[depth++];
                    f.container = slot;
                    f.is_object = is_object;
                    f.members.clear();
                    // Closing an object leaves its index filled, so a reused frame must drop it;
                    // stale positions would refer to another object's members.
                    f.index.clear();
                    f.indexed = false;
                    opened = true;
                    break;
                }
                case '"':
                    *slot = parse_string();
                    break;
                case 't':
                    if (!literal("true")) fail("Expecting value", pos_);
                    *slot = true;
                    break;
                case 'f':
                    if (!literal("false")) fail("Expecting value", pos_);
                    *slot = false;
                    break;
                case 'n':
                    if (!literal("null")) fail("Expecting value", pos_);
                    *slot = nullptr;
                    break;
                default:
                    // NaN and Infinity, which Python also reads, are not
                    // JSON: no document could be written back with them.
                    if (c == '-' || (c >= '0' && c <= '9')) {
                        // parse_number relies on this test: it reads the current byte without a
                        // bounds check of its own.
                        parse_number(*slot);
                    } else {
                        fail("Expecting value", pos_);
                    }
            }

            // Find the next slot: the first member of a just-opened
            // container, or the next member after a completed value.
            bool first = opened;
            // Repeats once per container that closes: after "1" in "[[1]]" it pops two frames and
            // then returns at depth 0.
            while (true) {
                if (depth == 0) return;
                Frame& f = frames[depth - 1];
                skip_ws();
                if (!first) {
                    char close = f.is_object ? '}' : ']';
                    if (pos_ < s_.size() && s_[pos_] == close) {
                        ++pos_;
                        if (f.is_object) close_object(f);
                        --depth;
                        continue;  // the container is a completed value of its parent
                    }
                    // Also reached when the text ends inside a container: "[1, 2" reports a
                    // missing delimiter at its end. After the comma a closing bracket is no longer
                    // accepted, so trailing commas fail.
                    if (pos_ >= s_.size() || s_[pos_] != ',') fail("Expecting ',' delimiter", pos_);
                    ++pos_;
                    skip_ws();
                }
                if (f.is_object) {
                    if (pos_ >= s_.size() || s_[pos_] != '"')
                        fail("Expecting property name enclosed in double quotes", pos_);
                    std::string key = parse_string();
                    skip_ws();
                    if (pos_ >= s_.size() || s_[pos_] != ':') fail("Expecting ':' delimiter", pos_);
                    ++pos_;
                    skip_ws();
                    // The pointer stays valid while the value is read, since the member vector
                    // grows only when the next key arrives.
                    slot = &member_slot(f, std::move(key));
                } else {
                    auto& arr = f.container->get_ref<Json::array_t&>();
                    // Growing may relocate earlier items, but those are complete and no open frame
                    // points to them.
                    arr.emplace_back();
                    slot = &arr.back();
                }
                break;
            }
        }
    }

    static void close_object(Frame& f) {
        // Works on the vector beneath the ordered object, whose emplace_back does no search for an
        // equal key. member_slot has already ruled out duplicates.
        auto& members = static_cast<ObjectVector&>(f.container->get_ref<Json::object_t&>());
        // Reserving the exact count up front prevents the regrowth that would copy members already
        // moved in.
        members.reserve(f.members.size());
        for (auto& m : f.members) members.emplace_back(std::move(m.first), std::move(m.second));
        f.members.clear();
    }

    // The value slot of `key` in the object of frame `f`: a new member at the
    // end, or the existing member for a repeated key (first position kept).
    static Json& member_slot(Frame& f, std::string key) {
        auto& members = f.members;
        constexpr size_t kLinearLimit = 24;
        size_t hash = 0;
        if (f.indexed) {
            // Computed before `key` is moved into the vector, because the new index entry below
            // needs it as well.
            hash = std::hash<std::string_view>()(key);
            auto range = f.index.equal_range(hash);
            for (auto it = range.first; it != range.second; ++it) {
                auto& m = members[it->second];
                // Different keys can share a hash, so the text decides.
                if (m.first == key) {
                    // Drops the earlier value and hands out the same slot, so the new value takes
                    // over the old position: {"z": 1, "a": 0, "z": 2} keeps z first, with 2.
                    m.second = nullptr;
                    return m.second;
                }
            }
        } else {
            for (auto& m : members)
                if (m.first.size() == key.size() && m.first == key) {
                    m.second = nullptr;
                    return m.second;
                }
        }
        members.emplace_back(std::move(key), nullptr);
        if (f.indexed) {
            // The index stores positions, not pointers, because the vector may relocate as it
            // grows; members are not removed while the object is open, so positions hold.
            f.index.emplace(hash, members.size() - 1);
        } else if (members.size() > kLinearLimit) {
            // The 25th distinct key triggers this: all 25 members are indexed at once, and later
            // keys are added one by one.
            f.indexed = true;
            f.index.reserve(members.size() * 2);
            for (size_t i = 0; i < members.size(); ++i)
                f.index.emplace(std::hash<std::string_view>()(members[i].first), i);
        }
        return members.back().second;
    }

    // Expects pos_ on the opening quote and leaves it just past the closing one. Serves both keys
    // and string values.
    std::string parse_string() {
        size_t start = pos_;  // at the opening quote
        ++pos_;
        std::string out;
        while (true) {
            size_t run = pos_;
            // Plain ASCII is gathered as a run and appended in one piece. The scan stops at a
            // quote, a backslash, a control character or a non-ASCII byte, each handled below.
            while (pos_ < s_.size()) {
                unsigned char c = static_cast<unsigned char>(s_[pos_]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++pos_;
            }
            out.append(s_.data() + run, pos_ - run);
            // Points at the opening quote rather than the end of the text, where the reader gave
            // up.
            if (pos_ >= s_.size()) fail("Unterminated string starting at", start);
            unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c < 0x20) fail("Invalid control character at", pos_);
            if (c >= 0x80) {
                size_t len = utf8_sequence_length(pos_);
                if (len == 0) fail("Invalid UTF-8 byte", pos_);
                // Copied as it stands once validated, so the result holds well-formed UTF-8.
                out.append(s_.data() + pos_, len);
                pos_ += len;
                continue;
            }
            // Escape.
            size_t esc = pos_;
            ++pos_;
            if (pos_ >= s_.size()) fail("Unterminated string starting at", start);
            char e = s_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    // hex4 has consumed the digits, so pos_ is now just after the escape, where
                    // the second half of a surrogate pair must start.
                    unsigned cp = hex4(esc);
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (s_.substr(pos_, 2) != "\\u") fail("Unpaired surrogate in \\uXXXX escape", esc);
                        size_t esc2 = pos_;
                        pos_ += 2;
                        unsigned lo = hex4(esc2);
                        if (lo < 0xDC00 || lo > 0xDFFF) fail("Unpaired surrogate in \\uXXXX escape", esc);
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        fail("Unpaired surrogate in \\uXXXX escape", esc);
                    }
                    append_utf8(out, cp);
                    break;
                }
                default:
                    fail("Invalid \\escape", esc);
            }
        }
    }

    // Reads the four hex digits after "\u"; errors point at the "u", as Python's do.
    unsigned hex4(size_t esc) {
        // Ensures four bytes remain, so the loop can read without further bounds checks.
        if (pos_ + 4 > s_.size()) fail("Invalid \\uXXXX escape", esc + 1);
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char h = s_[pos_++];
            v <<= 4;
            if (h >= '0' && h <= '9')
                v |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                v |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                v |= static_cast<unsigned>(h - 'A' + 10);
            else
                fail("Invalid \\uXXXX escape", esc + 1);
        }
        return v;
    }

    // Expects a code point that is no surrogate and at most 0x10FFFF, which the caller's checks
    // guarantee. For example 0xE9 takes the two-byte form: 0xC0 | 3 and 0x80 | 0x29, that is C3
    // A9.
    static void append_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Length of the well-formed UTF-8 sequence at i (no overlongs, no
    // surrogates, nothing above U+10FFFF), or 0.
    size_t utf8_sequence_length(size_t i) const {
        // Past the end this gives 0, which is not a continuation byte, so a sequence cut off by
        // the end of the text yields length 0.
        auto byte = [&](size_t k) { return k < s_.size() ? static_cast<unsigned char>(s_[k]) : 0u; };
        unsigned c = byte(i);
        auto cont = [&](unsigned b) { return (b & 0xC0) == 0x80; };
        // C0 and C1 are left out because they could only start overlong forms of ASCII, such as C0
        // AF for "/".
        if (c >= 0xC2 && c <= 0xDF) return cont(byte(i + 1)) ? 2 : 0;
        if (c >= 0xE0 && c <= 0xEF) {
            unsigned c1 = byte(i + 1);
            if (!cont(c1) || !cont(byte(i + 2))) return 0;
            // A smaller second byte would encode a value below 0x800, which fits in two bytes.
            if (c == 0xE0 && c1 < 0xA0) return 0;
            // ED A0 80 would be U+D800, the first surrogate.
            if (c == 0xED && c1 >= 0xA0) return 0;
            return 3;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            unsigned c1 = byte(i + 1);
            if (!cont(c1) || !cont(byte(i + 2)) || !cont(byte(i + 3))) return 0;
            // Below 0x90 the value would be under 0x10000 and fit in three bytes.
            if (c == 0xF0 && c1 < 0x90) return 0;
            // F4 90 80 80 would be 0x110000, just past the last code point.
            if (c == 0xF4 && c1 >= 0x90) return 0;
            return 4;
        }
        return 0;
    }

    // Finds the extent of the literal by JSON's grammar first and converts it afterwards, so the
    // conversion functions see only text of a known form.
    void parse_number(Json& slot) {
        size_t start = pos_;
        if (s_[pos_] == '-') ++pos_;
        auto digit = [&] { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
        // Reported at the sign: "-" and "-Infinity" both end here.
        if (!digit()) fail("Expecting value", start);
        // A leading zero stands alone. In "01" the number ends after the 0, and the caller rejects
        // the 1 as extra data.
        if (s_[pos_] == '0') {
            ++pos_;
        } else {
            while (digit()) ++pos_;
        }
        bool is_float = false;
        // The point is consumed only if a digit follows; "1." reads as 1 and leaves the point for
        // the caller to reject.
        if (pos_ < s_.size() && s_[pos_] == '.' && pos_ + 1 < s_.size() && s_[pos_ + 1] >= '0' &&
            s_[pos_ + 1] <= '9') {
            is_float = true;
            ++pos_;
            while (digit()) ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            size_t save = pos_;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (digit()) {
                is_float = true;
                while (digit()) ++pos_;
            } else {
                pos_ = save;  // not an exponent: left for the caller to reject
            }
        }
        const char* b = s_.data() + start;
        const char* e = s_.data() + pos_;
        if (!is_float) {
            // The sign picks the type: negative integers are stored signed, all others unsigned,
            // which extends the native range up to 2^64 - 1. "-0" becomes a signed 0, whereas
            // "-0.0" is a double and keeps its sign.
            if (*b == '-') {
                std::int64_t v = 0;
                auto r = std::from_chars(b, e, v);
                if (r.ec == std::errc() && r.ptr == e) {
                    slot = v;
                    return;
                }
            } else {
                std::uint64_t v = 0;
                auto r = std::from_chars(b, e, v);
                if (r.ec == std::errc() && r.ptr == e) {
                    slot = v;
                    return;
                }
            }
            // Integers beyond 64 bits are kept exactly.
            slot = make_json_integer(std::string_view(b, static_cast<size_t>(e - b)));
            return;
        }
        double d = 0;
        auto r = std::from_chars(b, e, d);
        // Reported for results that are too large as well as too small, so strtod is used to tell
        // them apart: 1e400 becomes infinite and is refused, 1e-400 becomes 0. It needs a
        // terminated string, hence the copy.
        if (r.ec == std::errc::result_out_of_range) {
            d = std::strtod(std::string(b, e).c_str(), nullptr);  // 0 for an underflow
            if (std::isinf(d)) fail("Number out of range", start);
        }
        slot = d;
    }

    // Not owned: the text must outlive the Reader.
    std::string_view s_;
    // Byte offset of the next unread byte, at most s_.size(); the substr calls depend on this, as
    // they throw for an offset beyond the end.
    size_t pos_ = 0;
};

}  // namespace

Json parse_json(std::string_view text) { return Reader(text).parse(); }

}  // namespace caplume::base
