#include "gen/c_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "base/error.h"
#include "base/file_io.h"
#include "base/temp_dir.h"

namespace caplume::gen {
namespace {

using ::testing::HasSubstr;

// Question marks written as '#', so this file holds no trigraphs of its own.
std::string q(std::string text) {
    std::replace(text.begin(), text.end(), '#', '?');
    return text;
}

struct TextCase {
    const char* what;
    std::string input;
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
    {"leading underscore", "_block", R"("_block")", true, "_block", "_block", "_block"},
    {"markup", "a|b <i>&amp;</i>", R"("a|b <i>&amp;</i>")", false, "a_b__i__amp___i_",
     R"(a\|b &lt;i&gt;&amp;amp;&lt;/i&gt;)", "a&#124;b &lt;i&gt;&amp;amp;&lt;/i&gt;"},
    {"code injection attempt", "x\"); system(\"rm -rf /\"); //", R"("x\"); system(\"rm -rf /\"); //")", false,
     "x____system__rm__rf________", "x\"); system(\"rm -rf /\"); //",
     "x&quot;); system(&quot;rm -rf /&quot;); //"},
};

TEST(CText, EachHelperOnAwkwardText) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c_string_literal(c.input), c.literal);
        EXPECT_EQ(is_c_identifier(c.input), c.identifier);
        EXPECT_EQ(c_identifier_from(c.input), c.mapped);
        EXPECT_TRUE(is_c_identifier(c_identifier_from(c.input)));
        EXPECT_EQ(markdown_table_cell(c.input), c.cell);
        EXPECT_EQ(html_attribute_value(c.input), c.attribute);
    }
}

TEST(CText, CheckedIdentifierNamesTheSourceOfABadName) {
    EXPECT_EQ(checked_c_identifier("VP_LUNARG_x", "Profile name in 'p.json'"), "VP_LUNARG_x");
    struct Bad {
        std::string text;
        const char* shown;
    };
    const Bad bad[] = {{"", R"("")"},       {"3d", R"("3d")"},     {"a b", R"("a b")"},
                       {"int", R"("int")"}, {"a\nb", R"("a\nb")"}, {"na\xc3\xafve", R"("na\303\257ve")"},
                       {"a-b", R"("a-b")"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.shown);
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
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one ERROR line";
        }
    }
}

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
    for (int b = 1; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
    std::vector<std::string> inputs = {all_bytes,
                                       std::string("\0\0"
                                                   "1",
                                                   3),
                                       q("##=##(##)##'##<##!##>##-##/")};
    for (const auto& c : kCases) inputs.push_back(c.input);

    std::string src = "#include <string.h>\n#include <stdio.h>\nint main(void) {\n    int bad = 0;\n";
    std::string decls;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& in = inputs[i];
        std::string n = std::to_string(i);
        src += "    { static const char s[] = " + c_string_literal(in) + ";\n";
        src += "      static const unsigned char e[] = {";
        for (unsigned char ch : in) src += std::to_string(ch) + ",";
        src += "0};\n";
        src += "      if (sizeof(s) != " + std::to_string(in.size() + 1) +
               " || memcmp(s, e, sizeof(e)) != 0) { printf(\"case " + n + "\\n\"); bad = 1; } }\n";
        decls += "int " + c_identifier_from(in) + "_" + n + " = 0;\n";
        decls += "int " + c_identifier_from(in) + " = 0; /* " + c_comment_text(in) + " */ // " +
                 c_comment_text(in) + "\n";
        decls += "int after_comment_" + n + " = 0;\n";
    }
    src += "    return bad;\n}\n";
    // c_identifier_from maps some inputs alike: declare each name once.
    std::string unique_decls;
    std::vector<std::string> seen;
    size_t start = 0;
    while (start < decls.size()) {
        size_t nl = decls.find('\n', start);
        std::string line = decls.substr(start, nl - start);
        std::string name = line.substr(4, line.find(' ', 4) - 4);
        if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
            seen.push_back(name);
            unique_decls += line + "\n";
        }
        start = nl + 1;
    }
    base::write_file_atomic(dir / "literals.c", src);
    base::write_file_atomic(dir / "names.c", unique_decls + "int main(void) { return 0; }\n");
    base::write_file_atomic(dir / "names.cpp", unique_decls + "int main() { return 0; }\n");

    auto run = [&](const std::string& cmd) {
        int rc = std::system((cmd + " > " + (dir / "log.txt") + " 2>&1").c_str());
        std::string log = base::read_file(dir / "log.txt");
        return std::make_pair(rc, log);
    };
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
