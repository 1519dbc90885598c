/*
 * Turns Json documents into text, either over several lines with write_json or on a single line
 * with write_json_compact. Both walk the containers themselves and pass leaves to
 * write_json_scalar, which escapes strings so that they come out as pure ASCII. The helpers append
 * to a string owned by the caller and never clear it. format_python_float stands beside them and
 * spells a double the way Python's repr does, apart from NaN and the infinities.
 */
#include "base/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/json_number.h"

namespace caplume::base {

// The match is exact and case-sensitive, so "Pretty" or empty text gives no value and the caller
// decides what that means.
std::optional<OutputFormatType> parse_output_format(std::string_view text) {
    if (text == "pretty") return OutputFormatType::pretty;
    if (text == "flatten") return OutputFormatType::flatten;
    return std::nullopt;
}

std::string format_python_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Negative zero equals 0.0, so its sign has to be read with signbit.
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
    // Shortest round-trip digits in scientific form, e.g. "1.5e-07", "4e+00".
    char buf[64];
    // The shortest scientific form of a double takes at most 24 characters, so the buffer cannot
    // run out and the error code needs no check.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    size_t epos = sci.find('e');
    std::string_view mantissa = sci.substr(0, epos);
    int exponent = 0;
    // std::from_chars accepts a minus sign but no plus sign, so a plus has to be skipped first.
    std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    // Python's repr: decimal point position decpt = exponent + 1; plain
    // notation when -4 < decpt <= 16, exponent notation otherwise.
    int decpt = exponent + 1;
    std::string out;
    if (negative) out += '-';
    // 0.0001 has decpt -3 and stays plain, while 0.00001 has -4 and becomes 1e-05. At the other
    // end 1e15 has decpt 16 and is written out, and 1e16 becomes 1e+16.
    if (decpt > -4 && decpt <= 16) {
        // Zeros go between the point and the digits: for 0.0001, decpt -3 gives "0.", "000" and
        // "1".
        if (decpt <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-decpt), '0');
            out += digits;
        } else if (static_cast<size_t>(decpt) >= digits.size()) {
            out += digits;
            out.append(static_cast<size_t>(decpt) - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, static_cast<size_t>(decpt));
            out += '.';
            out += digits.substr(static_cast<size_t>(decpt));
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        int mag = exponent < 0 ? -exponent : exponent;
        // Python writes at least two exponent digits, as in 1e-05.
        if (mag < 10) out += '0';
        out += std::to_string(mag);
    }
    return out;
}

namespace {
const char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned cp) {
    out += "\\u";
    out += kHex[(cp >> 12) & 0xF];
    out += kHex[(cp >> 8) & 0xF];
    out += kHex[(cp >> 4) & 0xF];
    out += kHex[cp & 0xF];
}

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i.
// Bytes that do not form a valid sequence are taken one at a time as
// U+FFFD so that the output is always ASCII (the JSON reader rejects invalid
// UTF-8, so this only matters for text built in memory).
unsigned decode_utf8(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A byte that cannot start a sequence, or a sequence cut off by the end of the text, consumes
    // one byte. The length test must come before the loop below reads ahead.
    if (c >= 0xF8 || (c >= 0x80 && c < 0xC0) || i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    unsigned cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (int k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        // Only the first byte is consumed, so the byte that broke the sequence is decoded on its
        // own next: C3 41 gives U+FFFD and then "A".
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits. For C3 A9 the lead leaves 3, and (3 << 6) | 0x29
        // is 0xE9.
        cp = (cp << 6) | (cc & 0x3Fu);
    }
    i += static_cast<size_t>(len);
    return cp;
}
}  // namespace

void write_json_string(std::string& out, std::string_view text) {
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            // Copy the longest run of plain ASCII at once.
            size_t j = i + 1;
            while (j < text.size()) {
                unsigned char d = static_cast<unsigned char>(text[j]);
                if (d < 0x20 || d >= 0x7F || d == '"' || d == '\\') break;
                ++j;
            }
            out.append(text.substr(i, j - i));
            i = j;
            continue;
        }
        if (c < 0x80) {
            ++i;
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                // Takes the remaining control characters and 0x7F, which have no short escape
                // here.
                default:
                    append_u_escape(out, c);
                    break;
            }
            continue;
        }
        unsigned cp = decode_utf8(text, i);
        if (cp >= 0x10000) {
            // JSON escapes hold 16 bits, so this forms a surrogate pair. U+1F600 leaves 0xF600,
            // whose upper bits give D83D and lower ten bits DE00.
            cp -= 0x10000;
            append_u_escape(out, 0xD800 + (cp >> 10));
            append_u_escape(out, 0xDC00 + (cp & 0x3FF));
        } else {
            append_u_escape(out, cp);
        }
    }
    out += '"';
}

void write_json_scalar(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
        // Binary values take the same route as numbers, so append_json_number has to handle them.
        case Json::value_t::binary:
            append_json_number(out, value);
            break;
        case Json::value_t::string:
            write_json_string(out, value.get_ref<const Json::string_t&>());
            break;
        // Objects and arrays would land here too and be written as null, so callers must deal with
        // containers first.
        default:  // discarded values never occur in documents
            out += "null";
            break;
    }
}

namespace {
// The line break comes before each line, so the finished document has no trailing newline.
void indent(std::string& out, int level) {
    out += '\n';
    out.append(static_cast<size_t>(level) * 4, ' ');
}

bool is_scalar_array(const Json& value) {
    for (const auto& e : value)
        if (e.is_array() || e.is_object()) return false;
    return true;
}

void write_compact(std::string& out, const Json& v, int depth) {
    // Bounds the recursion. Anything deeper is replaced by dots, and the result is then no longer
    // valid JSON.
    if (depth > 1000) {
        out += "...";
        return;
    }
    if (v.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            write_json_string(out, it.key());
            out += ": ";
            write_compact(out, *it, depth + 1);
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ", ";
            first = false;
            write_compact(out, e, depth + 1);
        }
        out += ']';
    } else {
        write_json_scalar(out, v);
    }
}

// Iterative writer: profile documents from outside may nest very deeply,
// and recursion would overflow the stack.
void write_value(std::string& out, const Json& root, bool flatten) {
    // An open container and its next child. It points into the document, which must stay unchanged
    // while writing.
    struct Frame {
        const Json* value;
        Json::const_iterator it;
        bool first;
    };
    std::vector<Frame> stack;
    // Writes a scalar, an empty container or a flattened array completely. For other containers it
    // writes the opening bracket and pushes a frame, leaving the children to the loop below.
    auto open = [&](const Json& v) {
        if (v.is_object()) {
            if (v.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            stack.push_back({&v, v.begin(), true});
        } else if (v.is_array()) {
            if (v.empty()) {
                out += "[]";
                return;
            }
            // With flatten, an array without nested containers stays on one line, as in [ 1, 2 ].
            if (flatten && is_scalar_array(v)) {
                out += "[ ";
                bool first = true;
                for (const auto& e : v) {
                    if (!first) out += ", ";
                    first = false;
                    write_json_scalar(out, e);
                }
                out += " ]";
                return;
            }
            out += '[';
            stack.push_back({&v, v.begin(), true});
        } else {
            write_json_scalar(out, v);
        }
    };
    open(root);
    while (!stack.empty()) {
        Frame& f = stack.back();
        // The number of open containers is the indentation of their children; the closing bracket
        // goes one level back.
        int level = static_cast<int>(stack.size());
        if (f.it == f.value->end()) {
            indent(out, level - 1);
            out += f.value->is_object() ? '}' : ']';
            stack.pop_back();
            continue;
        }
        if (!f.first) out += ',';
        f.first = false;
        indent(out, level);
        const Json* child;
        if (f.value->is_object()) {
            write_json_string(out, f.it.key());
            out += ": ";
        }
        child = &*f.it;
        // The iterator must advance before the call: a push may move the frames, after which f no
        // longer refers to one.
        ++f.it;
        open(*child);  // may push and invalidate `f`
    }
}
}  // namespace

std::string write_json_compact(const Json& doc) {
    std::string out;
    write_compact(out, doc, 0);
    return out;
}

std::string write_json(const Json& doc, OutputFormatType style) {
    std::string out;
    out.reserve(4096);
    write_value(out, doc, style == OutputFormatType::flatten);
    return out;
}

}  // namespace caplume::base
