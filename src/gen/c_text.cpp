/*
 * Turns raw text and numbers into pieces that can be pasted into generated C/C++, Markdown and
 * HTML. Names take one of two paths: checked_c_identifier refuses a bad name with base::Error,
 * while c_identifier_from replaces whatever does not fit and does not refuse. Numbers are checked
 * against the range of their type before they are printed. The escaping functions read their input
 * once and build a new string, so they expect raw text: feeding them their own output would escape
 * it again. No state is kept between calls.
 */
#include "gen/c_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/error.h"
#include "profiles/member_values.h"

namespace caplume::gen {

namespace {

// Keywords of C (up to C23) and C++ (up to C++20), and the names the
// preprocessor reserves: none of them can name a macro, type or namespace.
constexpr std::string_view kKeywords[] = {"_Alignas",
                                          "_Alignof",
                                          "_Atomic",
                                          "_BitInt",
                                          "_Bool",
                                          "_Complex",
                                          "_Decimal128",
                                          "_Decimal32",
                                          "_Decimal64",
                                          "_Generic",
                                          "_Imaginary",
                                          "_Noreturn",
                                          "_Pragma",
                                          "_Static_assert",
                                          "_Thread_local",
                                          "__VA_ARGS__",
                                          "__VA_OPT__",
                                          "alignas",
                                          "alignof",
                                          "and",
                                          "and_eq",
                                          "asm",
                                          "auto",
                                          "bitand",
                                          "bitor",
                                          "bool",
                                          "break",
                                          "case",
                                          "catch",
                                          "char",
                                          "char16_t",
                                          "char32_t",
                                          "char8_t",
                                          "class",
                                          "co_await",
                                          "co_return",
                                          "co_yield",
                                          "compl",
                                          "concept",
                                          "const",
                                          "const_cast",
                                          "consteval",
                                          "constexpr",
                                          "constinit",
                                          "continue",
                                          "decltype",
                                          "default",
                                          "defined",
                                          "delete",
                                          "do",
                                          "double",
                                          "dynamic_cast",
                                          "else",
                                          "enum",
                                          "explicit",
                                          "export",
                                          "extern",
                                          "false",
                                          "float",
                                          "for",
                                          "friend",
                                          "goto",
                                          "if",
                                          "inline",
                                          "int",
                                          "long",
                                          "mutable",
                                          "namespace",
                                          "new",
                                          "noexcept",
                                          "not",
                                          "not_eq",
                                          "nullptr",
                                          "operator",
                                          "or",
                                          "or_eq",
                                          "private",
                                          "protected",
                                          "public",
                                          "register",
                                          "reinterpret_cast",
                                          "requires",
                                          "restrict",
                                          "return",
                                          "short",
                                          "signed",
                                          "sizeof",
                                          "static",
                                          "static_assert",
                                          "static_cast",
                                          "struct",
                                          "switch",
                                          "template",
                                          "this",
                                          "thread_local",
                                          "throw",
                                          "true",
                                          "try",
                                          "typedef",
                                          "typeid",
                                          "typename",
                                          "typeof",
                                          "typeof_unqual",
                                          "union",
                                          "unsigned",
                                          "using",
                                          "virtual",
                                          "void",
                                          "volatile",
                                          "wchar_t",
                                          "while",
                                          "xor",
                                          "xor_eq"};

// The match is exact and case-sensitive, so Int is not a keyword. The scan is linear and does not
// rely on the order of the table.
bool is_keyword(std::string_view text) {
    return std::find(std::begin(kKeywords), std::end(kKeywords), text) != std::end(kKeywords);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The parameter is unsigned because bytes from 0x80 up would be negative in a signed char and
// count as control characters.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The entity of a character that HTML reads as markup, or null.
const char* markup_entity(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        default:
            return nullptr;
    }
}

// Writes three digits even for small values. An octal escape ends after at most three, so a digit
// that follows in the text cannot be read as part of it, as it could after a hex escape. Byte 0xE9
// has the bit groups 3, 5 and 1 and becomes \351.
void append_octal(std::string& out, unsigned char c) {
    out.push_back('\\');
    out.push_back(static_cast<char>('0' + ((c >> 6) & 7)));
    out.push_back(static_cast<char>('0' + ((c >> 3) & 7)));
    out.push_back(static_cast<char>('0' + (c & 7)));
}

}  // namespace

std::string c_string_literal(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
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
            case '?':
                // Escaping the second of two question marks keeps trigraphs from forming. The test
                // looks at the input, not the output, so three in a row become ?\?\? with each
                // later one escaped.
                out += i > 0 && text[i - 1] == '?' ? "\\?" : "?";
                break;
            default:
                if (is_control(c) || c >= 0x80)
                    append_octal(out, c);
                else
                    out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
    return out;
}

// Plain ASCII ranges, so the answer does not depend on the locale and the bytes of a UTF-8 letter
// are refused.
bool is_c_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_';
}

// A double underscore counts anywhere in the name, a single one only at the start before an
// upper-case letter: a__b and _Test are reserved, _test and a lone underscore are not.
bool is_reserved_c_identifier(std::string_view text) {
    if (text.find("__") != std::string_view::npos) return true;
    return text.size() >= 2 && text[0] == '_' && text[1] >= 'A' && text[1] <= 'Z';
}

CLiteral c_string(std::string_view text) { return CLiteral(c_string_literal(text)); }

// Validity is checked first, so a name that is both malformed and reserved is reported as
// malformed.
CIdentifier c_identifier(std::string_view text, std::string_view what, bool allowReserved) {
    std::string name = checked_c_identifier(text, what);
    if (!allowReserved && is_reserved_c_identifier(name))
        throw base::Error(std::string(what) +
                          " is a name reserved to the compiler: " + c_string_literal(text) +
                          " (names may not contain '__' nor start with '_' and an upper-case letter)");
    return CIdentifier(std::move(name));
}

// Different texts can give the same name here: a-b and a.b both become a_b. Nor are reserved names
// refused. CIdentifierAllocator::unique settles both before it calls this.
CIdentifier mapped_c_identifier(std::string_view text) { return CIdentifier(c_identifier_from(text)); }

namespace {
// Turns the null that marks an unknown type into an error, so callers can use the range and suffix
// without a check.
const profiles::IntegerType& known_integer_type(std::string_view type) {
    const profiles::IntegerType* t = profiles::integer_type(type);
    if (!t) throw base::Error("'" + std::string(type) + "' is not an integer type");
    return *t;
}
[[noreturn]] void out_of_range(const std::string& value, std::string_view type) {
    throw base::Error(value + " is out of the range of " + std::string(type));
}
}  // namespace

CLiteral c_unsigned(std::string_view type, uint64_t value) {
    const profiles::IntegerType& t = known_integer_type(type);
    if (value > t.max) out_of_range(std::to_string(value), type);
    return CLiteral(std::to_string(value) + std::string(t.suffix));
}

CLiteral c_integer(std::string_view type, int64_t value) {
    // Values from zero up share the upper bound check in c_unsigned; the cast cannot change them.
    // Only negative values need the lower bound below.
    if (value >= 0) return c_unsigned(type, static_cast<uint64_t>(value));
    const profiles::IntegerType& t = known_integer_type(type);
    if (value < t.min) out_of_range(std::to_string(value), type);
    // C has no negative literals: the minus applies to 9223372036854775808, which does not fit in
    // long long. The smallest value is therefore spelled as a subtraction, in parentheses so that
    // it holds together inside a larger expression.
    if (value == std::numeric_limits<int64_t>::min()) return CLiteral("(-9223372036854775807LL - 1)");
    // A negative literal of a signed type: the unsigned suffix would wrap it.
    return CLiteral(std::to_string(value) + (t.suffix == "U" ? "" : std::string(t.suffix)));
}

CLiteral c_real(double v, std::string_view type) {
    const bool isFloat = type == "float";
    if (!isFloat && type != "double") throw base::Error("'" + std::string(type) + "' is not a real type");
    // The float limit is compared in double, before any cast, because converting a double beyond
    // the range of float is undefined. Infinity and NaN have no literal and are refused for both
    // types.
    if (!std::isfinite(v) || (isFloat && std::abs(v) > std::numeric_limits<float>::max()))
        throw base::Error("the number is out of the range of " + std::string(type));
    // A tiny value such as 1e-50 would silently become 0 as a float; a true zero is let through.
    if (v != 0 && isFloat && static_cast<float>(v) == 0.0f)
        throw base::Error("the number rounds to zero in " + std::string(type));
    char buf[64];
    // Looks for the fewest digits that read back as the same value. As a double, 0.1 succeeds at
    // 15 digits, while 0.1 + 0.2 needs all 17 and prints as 0.30000000000000004. Seventeen digits
    // are enough for any double, so the last round needs no fallback. A float is compared after
    // narrowing, so 0.1 stops at 6 digits.
    for (int precision = isFloat ? 6 : 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision,
                      isFloat ? static_cast<double>(static_cast<float>(v)) : v);
        double back = std::strtod(buf, nullptr);
        if (isFloat ? static_cast<float>(back) == static_cast<float>(v) : back == v) break;
    }
    std::string s = buf;
    // %g prints 3.0 as 3, which would be an integer literal, and 3f is not valid at all. An
    // exponent already makes the literal a floating one.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return CLiteral(isFloat ? s + "f" : s);
}

bool is_c_identifier(std::string_view text) {
    // The empty test must come first, since text[0] does not exist in an empty view.
    if (text.empty() || is_digit(text[0])) return false;
    if (!std::all_of(text.begin(), text.end(), is_c_identifier_char)) return false;
    return !is_keyword(text);
}

std::string checked_c_identifier(std::string_view text, std::string_view what) {
    if (is_c_identifier(text)) return std::string(text);
    throw base::Error(std::string(what) + " is not a valid C/C++ identifier: " + c_string_literal(text) +
                      " (use letters, digits and underscores, not starting with a digit, and no keyword)");
}

// The result is a valid identifier for any input: empty text gives _, 3d gives _3d and int gives
// int_. Each byte is mapped by itself, so a two-byte UTF-8 character becomes two underscores. The
// result may still be a reserved name, as when a--b becomes a__b.
std::string c_identifier_from(std::string_view text) {
    std::string out;
    if (text.empty() || is_digit(text[0])) out.push_back('_');
    for (char c : text) out.push_back(is_c_identifier_char(c) ? c : '_');
    if (is_keyword(out)) out.push_back('_');
    return out;
}

std::string c_comment_text(std::string_view text) {
    std::string out;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        char w = is_control(c) ? ' ' : ch;
        // "*/" would end a block comment, "??" could start a trigraph.
        if ((w == '/' && !out.empty() && out.back() == '*') ||
            (w == '?' && !out.empty() && out.back() == '?'))
            out.push_back(' ');
        out.push_back(w);
    }
    // A backslash at the end of the line, even followed by blanks, splices
    // the next line into the comment.
    while (!out.empty() && (out.back() == '\\' || out.back() == ' ')) out.pop_back();
    return out;
}

namespace {

// Setting bit 0x20 folds upper case onto lower case. Bytes outside ASCII do not count as letters,
// so an underscore beside an accented letter is treated as outside a word and escaped.
bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// Whether `c` at `i` could start or end Markdown inline syntax: a link or
// image (`[`, `]`), emphasis or strike-through (`*`, `~`, and `_` unless
// inside a word, where it never counts), a code span, or one of the links
// that GitHub makes of bare text (`scheme://`, `www.`). An e-mail address
// stays a `mailto:` link whatever is escaped (GitHub finds it in the text
// after escapes are read); its target is the text the reader sees.
bool markdown_inline_syntax(std::string_view text, size_t i) {
    char c = text[i];
    switch (c) {
        case '[':
        case ']':
        case '*':
        case '~':
        case '`':
            return true;
        case '_':
            // The size tests come before the neighbours are read. In a_b the underscore is left
            // alone, while in _a, a_ and a__b each one is escaped.
            return i == 0 || i + 1 == text.size() || !is_ascii_alnum(text[i - 1]) ||
                   !is_ascii_alnum(text[i + 1]);
        case ':':
            return text.substr(i + 1, 2) == "//";
        case '.':
            // Without this guard i - 3 would wrap around, as size_t has no negative values. The
            // loop then accepts www in either case.
            if (i < 3) return false;
            for (size_t k = i - 3; k < i; ++k)
                if ((text[k] | 0x20) != 'w') return false;
            return true;
        default:
            return false;
    }
}

}  // namespace

// Table rows must stay on one line, so line breaks become break tags and an unescaped pipe would
// start a new column. Markup characters are tried first and leave as entities, which means that an
// entity spelled in the text is shown literally instead of being decoded.
std::string markdown_table_cell(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (const char* entity = markup_entity(c)) {
            out += entity;
        } else if (c == '\\' || c == '|' || markdown_inline_syntax(text, i)) {
            out += '\\';
            out += c;
        } else if (c == '\r' || c == '\n') {
            // Skips the second half of a CR LF pair, which would otherwise give two breaks.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "<br>";
        } else {
            out.push_back(is_control(static_cast<unsigned char>(c)) ? ' ' : c);
        }
    }
    return out;
}

// Both quote characters are replaced, so the value fits an attribute in either quoting style. Line
// breaks survive as character references, unlike the other control characters, which become
// spaces. The pipe is replaced too, since a raw one would split the cell if the tag stands in a
// Markdown table.
std::string html_attribute_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        const char* entity = markup_entity(c);
        if (!entity) {
            switch (c) {
                case '"':
                    entity = "&quot;";
                    break;
                case '\'':
                    entity = "&#39;";
                    break;
                case '|':
                    entity = "&#124;";
                    break;
                case '\n':
                    entity = "&#10;";
                    break;
                case '\r':
                    entity = "&#13;";
                    break;
                default:
                    break;
            }
        }
        if (entity)
            out += entity;
        else
            out.push_back(is_control(static_cast<unsigned char>(c)) ? ' ' : c);
    }
    return out;
}

}  // namespace caplume::gen
