/*
 * Checks the text helpers in two ways: by comparing what they return with expected spellings, and
 * by handing generated C and C++ to the system compilers, which then judge the literals and names.
 * The kCases table feeds both the first test and the last, so a row added there is compared as
 * text, read back by a compiled program and used as a name. Number literals get the same double
 * check from a table of their own. The compiling tests run cc and c++ through std::system inside a
 * temporary directory, so both commands must be on the path.
 */
#include "gen/c_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <type_traits>

#include "base/error.h"
#include "base/file_io.h"
#include "base/temp_dir.h"

namespace caplume::gen {
namespace {

using ::testing::HasSubstr;

// Question marks written as '#', so this file holds no trigraphs of its own.
std::string q(std::string text) {
    // Replaces every '#', so a text passed through here cannot hold a real one. q("a##b") gives an
    // a, two question marks and a b.
    std::replace(text.begin(), text.end(), '#', '?');
    return text;
}

// One input and the exact result expected from five helpers. Input is a std::string rather than a
// const char* because one row holds a NUL byte, which survives only with an explicit length.
struct TextCase {
    // Only labels the row in failure output.
    const char* what;
    std::string input;
    // The C source spelling with its outer quotes, so an empty input expects two quote characters.
    std::string literal;    // c_string_literal
    bool identifier;        // is_c_identifier
    std::string mapped;     // c_identifier_from
    std::string cell;       // markdown_table_cell
    std::string attribute;  // html_attribute_value
};

// One row per kind of awkward text, with what each helper makes of it.
const TextCase kCases[] = {
    {"plain name", "VP_KHR_roadmap_2022", R"("VP_KHR_roadmap_2022")", true, "VP_KHR_roadmap_2022",
     "VP_KHR_roadmap_2022", "VP_KHR_roadmap_2022"},
    {"quotes", R"(say "hi" 'x')", R"("say \"hi\" 'x'")", false, "say__hi___x_", R"(say "hi" 'x')",
     "say &quot;hi&quot; &#39;x&#39;"},
    {"backslash", R"(a\b\)", R"("a\\b\\")", false, "a_b_", R"(a\\b\\)", R"(a\b\)"},
    {"newline", "a\nb\r\nc\rd", R"("a\nb\r\nc\rd")", false, "a_b__c_d", "a<br>b<br>c<br>d",
     "a&#10;b&#13;&#10;c&#13;d"},
    {"NUL and other control characters", std::string("a\0b\x1f\x7f\t", 6), R"("a\000b\037\177\t")", false,
     "a_b___", "a b   ", "a b   "},
    {"non-ASCII", "caf\xc3\xa9 \xe2\x9c\x93", R"("caf\303\251 \342\234\223")", false, "caf______",
     "caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
    {"octal escape before a digit",
     "\x01"
     "7",
     R"("\0017")", false, "_7", " 7", " 7"},
    {"trigraph", q("what##! ##/ ###"), q(R"("what#\#! #\#/ #\#\#")"), false, "what___________",
     q("what##! ##/ ###"), q("what##! ##/ ###")},
    {"empty", "", R"("")", false, "_", "", ""},
    {"keyword-like", "class", R"("class")", false, "class_", "class", "class"},
    {"keyword of C only", "restrict", R"("restrict")", false, "restrict_", "restrict", "restrict"},
    {"keyword prefix is fine", "classes", R"("classes")", true, "classes", "classes", "classes"},
    {"leading digit", "3d_block", R"("3d_block")", false, "_3d_block", "3d_block", "3d_block"},
    {"leading underscore", "_block", R"("_block")", true, "_block", R"(\_block)", "_block"},
    {"markup", "a|b <i>&amp;</i>", R"("a|b <i>&amp;</i>")", false, "a_b__i__amp___i_",
     R"(a\|b &lt;i&gt;&amp;amp;&lt;/i&gt;)", "a&#124;b &lt;i&gt;&amp;amp;&lt;/i&gt;"},
    {"Markdown inline syntax",
     "![i](https://e.example/x.png) [l](www.e.example) *a* _b_ `c` ~~d~~ m@e.example",
     R"("![i](https://e.example/x.png) [l](www.e.example) *a* _b_ `c` ~~d~~ m@e.example")", false,
     "__i__https___e_example_x_png___l__www_e_example___a___b___c____d___m_e_example",
     R"(!\[i\](https\://e.example/x.png) \[l\](www\.e.example) \*a\* \_b\_ \`c\` \~\~d\~\~ m@e.example)",
     "![i](https://e.example/x.png) [l](www.e.example) *a* _b_ `c` ~~d~~ m@e.example"},
    {"underscores inside words stay", "VP_A_b snake_case _x x_ a__b", R"("VP_A_b snake_case _x x_ a__b")",
     false, "VP_A_b_snake_case__x_x__a__b", R"(VP_A_b snake_case \_x x\_ a\_\_b)",
     "VP_A_b snake_case _x x_ a__b"},
    {"code injection attempt", "x\"); system(\"rm -rf /\"); //", R"("x\"); system(\"rm -rf /\"); //")", false,
     "x____system__rm__rf________", "x\"); system(\"rm -rf /\"); //",
     "x&quot;); system(&quot;rm -rf /&quot;); //"},
};

TEST(CText, EachHelperOnAwkwardText) {
    for (const auto& c : kCases) {
        // The expectations below go on after a failure, so the trace is what tells which row a
        // message belongs to.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c_string_literal(c.input), c.literal);
        EXPECT_EQ(is_c_identifier(c.input), c.identifier);
        EXPECT_EQ(c_identifier_from(c.input), c.mapped);
        // Tests the rule itself next to the spelling in the table: "class" maps to "class_", which
        // must no longer count as a keyword, and the empty text maps to "_".
        EXPECT_TRUE(is_c_identifier(c_identifier_from(c.input)));
        EXPECT_EQ(markdown_table_cell(c.input), c.cell);
        EXPECT_EQ(html_attribute_value(c.input), c.attribute);
    }
}

// A good name must come back unchanged, and a bad one must raise an error that says where the text
// came from and shows it escaped.
TEST(CText, CheckedIdentifierNamesTheSourceOfABadName) {
    EXPECT_EQ(checked_c_identifier("VP_LUNARG_x", "Profile name in 'p.json'"), "VP_LUNARG_x");
    // A rejected text, and the C literal by which the error message must show it.
    struct Bad {
        std::string text;
        const char* shown;
    };
    // The rows break the naming rule in different ways: nothing at all, a leading digit, a blank,
    // a keyword, a line break, bytes outside ASCII and a hyphen.
    const Bad bad[] = {{"", R"("")"},       {"3d", R"("3d")"},     {"a b", R"("a b")"},
                       {"int", R"("int")"}, {"a\nb", R"("a\nb")"}, {"na\xc3\xafve", R"("na\303\257ve")"},
                       {"a-b", R"("a-b")"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.shown);
        // Caught by hand instead of with EXPECT_THROW, because the status and the whole message
        // are compared too. ADD_FAILURE is reached only when no exception left the call.
        try {
            checked_c_identifier(b.text, "Block name in profile 'VP_x' of 'p.json'");
            ADD_FAILURE() << "accepted";
        } catch (const base::Error& e) {
            EXPECT_EQ(e.status(), 1);
            EXPECT_EQ(std::string(e.what()),
                      std::string("Block name in profile 'VP_x' of 'p.json' is not a valid C/C++ "
                                  "identifier: ") +
                          b.shown +
                          " (use letters, digits and underscores, not starting with a "
                          "digit, and no keyword)");
            // For the input with a line break the message must hold a backslash and an n, not the
            // break itself, or one error would spread over two log lines.
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one ERROR line";
        }
    }
}

// Raw text cannot become typed emitted text by accident: only the helpers
// make it.
static_assert(!std::is_convertible_v<std::string, CIdentifier>);
static_assert(!std::is_convertible_v<std::string, CLiteral>);
static_assert(!std::is_convertible_v<std::string, CCode>);
// The checks above cover implicit conversion only. These also rule out direct construction: the
// constructors are private, and the trait judges access from outside the class.
static_assert(!std::is_constructible_v<CIdentifier, std::string>);
static_assert(!std::is_constructible_v<CLiteral, std::string>);
static_assert(!std::is_constructible_v<CCode, std::string>);
static_assert(!std::is_constructible_v<CCode, const char*>);

// With the default for allowReserved a reserved name such as "__x" passes; with false the same
// name throws.
TEST(CText, TypedIdentifiersAreCheckedAndMayRefuseReservedNames) {
    EXPECT_EQ(c_identifier("VP_x", "Profile").str(), "VP_x");
    EXPECT_EQ(c_identifier("__x", "Profile").str(), "__x");
    EXPECT_THROW(c_identifier("a b", "Profile"), base::Error);
    // Covers the reserved shapes: a double underscore at the start, an underscore before an
    // upper-case letter, and a double underscore in the middle.
    for (const char* reserved : {"__x", "_X", "a__b"}) {
        EXPECT_TRUE(is_reserved_c_identifier(reserved)) << reserved;
        EXPECT_THROW(c_identifier(reserved, "Test name", false), base::Error) << reserved;
    }
    // Near misses that must stay usable: a single underscore before a lower-case letter, at the
    // end or inside the name, and an upper-case letter without an underscore.
    for (const char* fine : {"_x", "x_", "a_b", "X"}) {
        EXPECT_FALSE(is_reserved_c_identifier(fine)) << fine;
        EXPECT_EQ(c_identifier(fine, "Test name", false).str(), fine);
    }
    EXPECT_EQ(mapped_c_identifier("a-b").str(), "a_b");
    EXPECT_EQ(c_string("a\"b").str(), R"("a\"b")");
    // Looping over a std::string leaves out the terminating NUL. A bare literal would include it,
    // and NUL is not a name character, so this loop would fail.
    for (char c : std::string("azAZ09_")) EXPECT_TRUE(is_c_identifier_char(c)) << c;
    // The last character has its high bit set, so its value is negative where char is signed; it
    // must be refused like the punctuation.
    for (char c : std::string("-. $\n\x80")) EXPECT_FALSE(is_c_identifier_char(c)) << c;
}

// A literal, the type it was made for and its expected spelling. The type is also written into the
// generated source, so it must be a name that source knows.
struct NumberCase {
    const char* type;
    std::string literal;  // made by the test body
    const char* expected;
};

// Each literal is checked as text and compiled: it must initialise its type
// without narrowing and compare equal to the value it was made from.
TEST(CText, NumberLiteralsFitTheirTypeAndReadBackExactly) {
    // Order matters: row n becomes the variable vn, and the assertions in the generated source
    // name rows by number. v3 is the INT64_MIN row and v10 the 1e-40 row, so new rows belong at
    // the end.
    const NumberCase cases[] = {
        {"uint32_t", c_unsigned("uint32_t", 4294967295u).str(), "4294967295U"},
        {"uint8_t", c_integer("uint8_t", 0).str(), "0U"},
        {"int32_t", c_integer("int32_t", -2147483648LL).str(), "-2147483648"},
        {"int64_t", c_integer("int64_t", std::numeric_limits<int64_t>::min()).str(),
         "(-9223372036854775807LL - 1)"},
        {"int64_t", c_integer("int64_t", -5).str(), "-5LL"},
        {"uint64_t", c_unsigned("uint64_t", std::numeric_limits<uint64_t>::max()).str(),
         "18446744073709551615ULL"},
        {"VkDeviceSize", c_unsigned("VkDeviceSize", 256).str(), "256ULL"},
        {"float", c_real(0.1, "float").str(), "0.1f"},
        {"float", c_real(16, "float").str(), "16.0f"},
        {"float", c_real(3.4028234663852886e38, "float").str(), "3.4028235e+38f"},
        {"float", c_real(1e-40, "float").str(), "9.99995e-41f"},
        {"double", c_real(0.1, "double").str(), "0.1"},
        {"double", c_real(1e-300, "double").str(), "1e-300"},
        {"double", c_real(-2.5, "double").str(), "-2.5"},
    };
    // The typedef stands in for the Vulkan header, so that the VkDeviceSize row compiles without
    // it.
    std::string src = "#include <cstdint>\n#include <cstddef>\ntypedef uint64_t VkDeviceSize;\n";
    int n = 0;
    for (const NumberCase& c : cases) {
        EXPECT_EQ(c.literal, c.expected) << c.type;
        std::string name = "v" + std::to_string(n++);
        // Brace initialisation refuses narrowing, so a literal that does not fit the type is a
        // compile error: uint32_t with 4294967296ULL in braces would be rejected.
        src += "constexpr " + std::string(c.type) + " " + name + "{" + c.literal + "};\n";
    }
    src +=
        "static_assert(v0 == 4294967295u && v2 == INT32_MIN && v3 == INT64_MIN && v5 == UINT64_MAX);\n"
        "static_assert(v7 == static_cast<float>(0.1) && v8 == 16.0f && v10 == static_cast<float>(1e-40));\n"
        "static_assert(v11 == 0.1 && v12 == 1e-300);\n";
    base::TempDir dir;
    base::write_file_atomic(dir / "numbers.cpp", src);
    // A syntax-only run still evaluates constexpr initialisers and static_assert, so no object
    // file is needed. With -Werror a mere warning about a literal fails the test as well.
    std::string cmd = "c++ -std=c++20 -Wall -Werror -fsyntax-only " + (dir / "numbers.cpp") + " > " +
                      (dir / "log") + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << base::read_file(dir / "log") << src;

    // Values a literal of the type cannot hold are errors, not another value.
    const std::pair<const char*, std::function<void()>> bad[] = {
        {"uint32 overflow", [] { c_unsigned("uint32_t", 4294967296u); }},
        {"negative unsigned", [] { c_integer("uint16_t", -1); }},
        {"int8 underflow", [] { c_integer("int8_t", -129); }},
        {"unknown type", [] { c_integer("VkFoo", 1); }},
        {"float overflow", [] { c_real(1e39, "float"); }},
        {"float rounds to zero", [] { c_real(1e-50, "float"); }},
        {"not finite", [] { c_real(std::numeric_limits<double>::infinity(), "double"); }},
        {"not a real type", [] { c_real(1, "uint32_t"); }},
    };
    // Each call is wrapped in a function so that it runs inside EXPECT_THROW and not while the
    // table is built.
    for (const auto& [what, f] : bad) EXPECT_THROW(f(), base::Error) << what;
}

// Besides the comment closer, the rows cover the two ways a line can run on: a final backslash,
// also with blanks behind it, and the trigraph that stands for a backslash.
TEST(CText, CommentTextCannotEndTheComment) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain words", "plain words"},
        {"a\nb */ c", "a b * / c"},
        {"ends in a backslash\\", "ends in a backslash"},
        {"backslash then blanks\\  ", "backslash then blanks"},
        {q("trigraph ##/"), q("trigraph # #/")},
        {"**/", "** /"},
        {std::string("nul\0x", 5), "nul x"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(c_comment_text(in), out) << in;
}

// The literals and names are compiled, so the compiler itself says whether
// they spell the original bytes and are valid names (trigraphs switched on).
TEST(CText, CompilersReadTheLiteralsBackAndAcceptTheNames) {
    base::TempDir dir;
    std::string all_bytes;
    // Starts at 1: NUL gets an input of its own below, where a digit follows it.
    for (int b = 1; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
    // In the second input two NUL bytes stand before the digit 1, so an escape shorter than three
    // octal digits would swallow the digit. The literal is split for the same reason. The third
    // input holds the nine trigraphs of C.
    std::vector<std::string> inputs = {all_bytes,
                                       std::string("\0\0"
                                                   "1",
                                                   3),
                                       q("##=##(##)##'##<##!##>##-##/")};
    for (const auto& c : kCases) inputs.push_back(c.input);

    std::string src = "#include <string.h>\n#include <stdio.h>\nint main(void) {\n    int bad = 0;\n";
    std::string decls;
    // For each input the program gets a block with two arrays: s from the literal under test, and
    // e with the expected bytes as plain decimal numbers, which involve no escaping. The final 0
    // in e matches the terminator of s.
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& in = inputs[i];
        std::string n = std::to_string(i);
        src += "    { static const char s[] = " + c_string_literal(in) + ";\n";
        src += "      static const unsigned char e[] = {";
        for (unsigned char ch : in) src += std::to_string(ch) + ",";
        src += "0};\n";
        // The size is compared first, and the || stops there on a mismatch, so memcmp reads e.size
        // bytes only when s has as many. sizeof counts the terminator, hence the + 1.
        src += "      if (sizeof(s) != " + std::to_string(in.size() + 1) +
               " || memcmp(s, e, sizeof(e)) != 0) { printf(\"case " + n + "\\n\"); bad = 1; } }\n";
        // The name is declared twice: with an index, which makes it distinct, and bare in the next
        // line. Only the bare form shows whether a mapped keyword is usable, since a suffix would
        // hide the problem.
        decls += "int " + c_identifier_from(in) + "_" + n + " = 0;\n";
        decls += "int " + c_identifier_from(in) + " = 0; /* " + c_comment_text(in) + " */ // " +
                 c_comment_text(in) + "\n";
        // Stands directly after a line comment. Were that comment to end in a backslash, it would
        // run on into this line, which -Wall reports and -Werror turns into a failure.
        decls += "int after_comment_" + n + " = 0;\n";
    }
    src += "    return bad;\n}\n";
    // c_identifier_from maps some inputs alike: declare each name once.
    std::string unique_decls;
    // Two initialised definitions of one name do not compile, so the first line for a name is kept
    // and later ones are dropped.
    std::vector<std::string> seen;
    size_t start = 0;
    while (start < decls.size()) {
        size_t nl = decls.find('\n', start);
        std::string line = decls.substr(start, nl - start);
        // Skips the four characters of "int " and reads up to the next blank: "int a_b = 0;" gives
        // "a_b".
        std::string name = line.substr(4, line.find(' ', 4) - 4);
        if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
            seen.push_back(name);
            unique_decls += line + "\n";
        }
        start = nl + 1;
    }
    base::write_file_atomic(dir / "literals.c", src);
    // The same declarations go to both compilers because the keyword sets differ: "restrict" is
    // one only in C and "class" only in C++, and a mapped name must avoid both.
    base::write_file_atomic(dir / "names.c", unique_decls + "int main(void) { return 0; }\n");
    base::write_file_atomic(dir / "names.cpp", unique_decls + "int main() { return 0; }\n");

    auto run = [&](const std::string& cmd) {
        int rc = std::system((cmd + " > " + (dir / "log.txt") + " 2>&1").c_str());
        std::string log = base::read_file(dir / "log.txt");
        return std::make_pair(rc, log);
    };
    // Compiles with trigraphs switched on and then runs the program. The && makes either step fail
    // the check: the compiler through its status, the program by returning bad.
    auto [c_rc, c_log] = run("cc -std=c11 -trigraphs -Wall -Werror -Wno-trigraphs -o " + (dir / "literals") +
                             " " + (dir / "literals.c") + " && " + (dir / "literals"));
    EXPECT_EQ(c_rc, 0) << c_log;
    auto [n_rc, n_log] =
        run("cc -std=c11 -Wall -Werror -Wno-unused -c -o " + (dir / "n.o") + " " + (dir / "names.c"));
    EXPECT_EQ(n_rc, 0) << n_log;
    auto [p_rc, p_log] =
        run("c++ -std=c++20 -Wall -Werror -Wno-unused -c -o " + (dir / "p.o") + " " + (dir / "names.cpp"));
    EXPECT_EQ(p_rc, 0) << p_log;
}

}  // namespace
}  // namespace caplume::gen
