#pragma once
// Safe text for generated C/C++ and Markdown. The models hold raw text (a
// profile name, a block name, a description exactly as the profile file
// writes it); these pure functions make it safe at the moment it is
// emitted, so that no profile file can inject code or markup:
// - text inside a C/C++ string literal goes through c_string_literal;
// - text used as a C/C++ name goes through checked_c_identifier (an error
//   naming where the text came from) or c_identifier_from (a mapping that
//   always yields a valid name);
// - text in a comment goes through c_comment_text;
// - text in a Markdown table cell goes through markdown_table_cell, and in
//   an HTML attribute value through html_attribute_value.
#include <cstdint>
#include <string>
#include <string_view>

namespace caplume::gen {

class Printer;

// Typed emitted text. A hole of a C/C++ template takes one of these, and
// each is made only by the helpers below (or by a Printer, for code it
// rendered from a template), so text read from a profile file cannot reach
// generated code without going through a check or an escape. None converts
// from std::string.
class CIdentifier {
  public:
    const std::string& str() const { return text_; }
    friend bool operator==(const CIdentifier&, const CIdentifier&) = default;

  private:
    explicit CIdentifier(std::string text) : text_(std::move(text)) {}
    friend CIdentifier c_identifier(std::string_view, std::string_view, bool);
    friend CIdentifier mapped_c_identifier(std::string_view);
    std::string text_;
};

class CLiteral {
  public:
    const std::string& str() const { return text_; }

  private:
    explicit CLiteral(std::string text) : text_(std::move(text)) {}
    friend CLiteral c_string(std::string_view);
    friend CLiteral c_integer(std::string_view, int64_t);
    friend CLiteral c_unsigned(std::string_view, uint64_t);
    friend CLiteral c_real(double, std::string_view);
    std::string text_;
};

class CCode {
  public:
    const std::string& str() const { return text_; }

  private:
    explicit CCode(std::string text) : text_(std::move(text)) {}
    friend class Printer;
    friend CCode guarded_code(std::string_view, const CCode&);
    std::string text_;
};

// A C/C++ string literal, double quotes included, that spells `text` byte
// for byte: `"` and `\` are escaped, \n \r \t stay readable, every other
// control character and every byte outside ASCII becomes a three-digit octal
// escape (so a following digit cannot extend it), and the second `?` of a
// `??` pair is written `\?` so no trigraph can form.
//   c_string_literal("VP_a \"b\"\n")  ->  "VP_a \"b\"\n"  (as C source)
//   c_string_literal("caf\xc3\xa9")   ->  "caf\303\251"
//   c_string_literal("what??!")       ->  "what?\?!"
std::string c_string_literal(std::string_view text);
// The same as a typed literal.
CLiteral c_string(std::string_view text);

// An integer literal of a C integer type (uint8_t ... int64_t, VkDeviceSize,
// size_t) with the type's suffix; a value outside the type's range throws
// base::Error. INT64_MIN is written as an expression, since its digits
// alone do not fit.
//   c_integer("int64_t", -5) -> -5LL, c_unsigned("uint32_t", 7) -> 7U
CLiteral c_integer(std::string_view type, int64_t value);
CLiteral c_unsigned(std::string_view type, uint64_t value);
// The shortest literal of `type` (float or double) that reads back as the
// same value, always with a fraction or an exponent (and `f` for float).
// A value that overflows the type, is not finite, or would round to zero
// throws base::Error: the literal would silently ask for another value.
//   c_real(0.1, "float") -> 0.1f, c_real(16, "double") -> 16.0
CLiteral c_real(double value, std::string_view type);

// Whether `text` matches [A-Za-z_][A-Za-z0-9_]* and is not a C or C++
// keyword.
//   is_c_identifier("VP_KHR_roadmap_2022") -> true
//   is_c_identifier("2022_roadmap") -> false, is_c_identifier("class") -> false
bool is_c_identifier(std::string_view text);
// [A-Za-z0-9_]: the characters of a C/C++ name.
bool is_c_identifier_char(char c);
// Names that C or C++ reserves for the implementation: `__` anywhere, or `_`
// followed by an upper-case letter at the start.
//   is_reserved_c_identifier("_Foo") -> true, is_reserved_c_identifier("_foo") -> false
bool is_reserved_c_identifier(std::string_view text);

// `text` as a typed identifier when it is one (is_c_identifier) and, unless
// `allowReserved`, not a reserved name; otherwise throws base::Error as
// checked_c_identifier does. Generators that put no prefix of their own
// before a name refuse reserved ones.
CIdentifier c_identifier(std::string_view text, std::string_view what, bool allowReserved = true);
// c_identifier_from as a typed identifier.
CIdentifier mapped_c_identifier(std::string_view text);

// `text` itself when it is a usable C/C++ name (is_c_identifier); otherwise
// throws base::Error (status 1) naming what the text is and where it came
// from, with the text as a C string literal so that control characters show:
//   checked_c_identifier("VP a", "Profile name in 'p.json'") throws
//   "Profile name in 'p.json' is not a valid C/C++ identifier: "VP a" (...)"
std::string checked_c_identifier(std::string_view text, std::string_view what);

// A valid C/C++ name made from any text: every character outside
// [A-Za-z0-9_] (each byte of a non-ASCII character too) becomes `_`; a name
// that would start with a digit or be empty gets a leading `_`, and one that
// is a keyword gets a trailing `_`. Distinct texts can map to one name
// ("a-b" and "a.b" both give "a_b"): callers that need distinct names check.
//   c_identifier_from("baseline-1.3") -> "baseline_1_3"
//   c_identifier_from("3d") -> "_3d", c_identifier_from("int") -> "int_"
std::string c_identifier_from(std::string_view text);

// Text for a `//` or `/* */` comment: line breaks and other control
// characters become blanks (a line break would end a `//` comment), `*/`
// becomes `* /`, `??` becomes `? ?`, and final backslashes and blanks are
// dropped (a backslash at the end of a line continues the comment on the
// next one).
//   c_comment_text("a\nb */ c") -> "a b * / c"
std::string c_comment_text(std::string_view text);

// Text for one cell of a Markdown table: `\` and `|` are escaped with a
// backslash, and so is inline syntax (links, images, emphasis, code spans,
// the links GitHub makes of bare URLs), so a profile's text reads as text (an
// e-mail address stays a link to itself); `&`, `<` and `>` become entities
// (no HTML gets through), and each line break (\r\n, \n or \r) becomes `<br>`
// so the row stays one line; other control characters become blanks.
//   markdown_table_cell("a|b\nc<d>") -> "a\|b<br>c&lt;d&gt;"
//   markdown_table_cell("![x](https://h/i.png)") -> "!\[x\](https\://h/i.png)"
std::string markdown_table_cell(std::string_view text);

// Text for a double-quoted HTML attribute value placed in Markdown (the
// documentation's `title="..."` hovers inside table cells): `&`, `<`, `>`,
// `"`, `'` and `|` become entities, line breaks become `&#10;` / `&#13;`,
// other control characters blanks.
//   html_attribute_value("say \"hi\" | <b>") -> "say &quot;hi&quot; &#124; &lt;b&gt;"
std::string html_attribute_value(std::string_view text);

}  // namespace caplume::gen
