/*
 * Checks the template printer by comparing rendered text and error messages, and then the
 * golden-file comparison by rewriting files in a temporary folder. Two tests walk tables whose
 * rows hold a template, its variables and the expected text or message. Others nest function
 * holes, emit twice into one Printer, or use templates embedded from files. The golden test also
 * changes a process-wide environment variable, so its switch objects must not overlap in lifetime.
 */
#include "gen/printer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "base/file_io.h"
#include "base/temp_dir.h"
#include "base/text.h"
#include "gen/golden.h"
#include "printer_test_templates.h"

namespace caplume::gen {
namespace {

using ::testing::HasSubstr;

// One row of the rendering table. templ and expected are views, and vars owns its values but only
// views their names, so the text behind them must outlive the row; string literals do.
struct RenderCase {
    const char* what;
    std::string_view templ;
    Printer::Vars vars;
    std::string_view expected;
};

// The column of a hole is the width of the unfinished output line, not its place in the template.
// In `call($args$)` that line is `call(`, 5 characters, so `second` gets 5 blanks. In `  x = $v$;`
// it is 6 characters, so `2` and the closing `;` get 6 blanks while `#if` and `#endif` stay at
// column 0.
TEST(Printer, FillsHolesAndIndentsValuesAtTheHoleColumn) {
    const RenderCase cases[] = {
        {"plain holes", "int $name$ = $value$;\n", {{"name", "x"}, {"value", 42}}, "int x = 42;\n"},
        {"a hole used twice", "$a$ + $a$", {{"a", "b"}}, "b + b"},
        {"$$ is a dollar sign", "cost: $$$n$ and $$\n", {{"n", "3"}}, "cost: $3 and $\n"},
        {"negative and unsigned numbers",
         "$a$ $b$",
         {{"a", -7}, {"b", 18446744073709551615ull}},
         "-7 18446744073709551615"},
        {"multi-line value alone on its line",
         "{\n    $body$\n}\n",
         {{"body", "a;\nb;\n"}},
         "{\n    a;\n    b;\n}\n"},
        {"continuation lines start at the hole's column",
         "call($args$);\n",
         {{"args", "first,\nsecond"}},
         "call(first,\n     second);\n"},
        {"blank lines of a value get no indentation",
         "    $body$\n",
         {{"body", "a;\n\nb;"}},
         "    a;\n\n    b;\n"},
        {"tabs before the hole are kept", "\t$body$\n", {{"body", "a;\nb;"}}, "\ta;\n\tb;\n"},
        {"an empty value alone on its line removes the line", "{\n    $body$\n}\n", {{"body", ""}}, "{\n}\n"},
        {"an empty value inside a line leaves the line", "f($args$);\n", {{"args", ""}}, "f();\n"},
        {"blanks after a lone hole are dropped", "  $a$   \nx\n", {{"a", "v"}}, "  v\nx\n"},
        {"a value ending in a line feed before text is indented for that text",
         "  $a$end\n",
         {{"a", "x\n"}},
         "  x\n  end\n"},
        {"a lone hole at the end of a template keeps the value's line feed",
         "  $a$",
         {{"a", "x\ny\n"}},
         "  x\n  y\n"},
        {"a value's own dollar signs and holes are not expanded", "$a$\n", {{"a", "$b$ $$"}}, "$b$ $$\n"},
        {"preprocessor lines of a value stay at column 0",
         "    {\n        $body$\n    }\n",
         {{"body", "#ifdef X\na;\n  #endif\nb;\n"}},
         "    {\n#ifdef X\n        a;\n  #endif\n        b;\n    }\n"},
        {"a preprocessor line after text in the hole's line is not indented",
         "  x = $v$;\n",
         {{"v", "1 +\n#if A\n2\n#endif\n"}},
         "  x = 1 +\n#if A\n      2\n#endif\n      ;\n"},
        {"verbatim values are never re-indented",
         "    s = $json$;\n",
         {{"json", Printer::Verbatim{"R\"({\n  \"a\": 1\n})\""}}},
         "    s = R\"({\n  \"a\": 1\n})\";\n"},
        {"a verbatim value alone on its line keeps its text as it is",
         "  $raw$\n",
         {{"raw", Printer::Verbatim{"a\n b\n"}}},
         "  a\n b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(render(c.templ, c.vars), c.expected);
    }
}

TEST(Printer, SectionsKeepOrDropTheirLines) {
    // The blanks before each marker are already in the output when the marker is read; the
    // renderer cuts them off again, so a kept section leaves neither marker lines nor stray
    // blanks.
    const char* templ =
        "f() {\n"
        "    a();\n"
        "    $?debug$\n"
        "    log($what$);\n"
        "    $/debug$\n"
        "    b();\n"
        "}\n";
    EXPECT_EQ(render(templ, {{"debug", Printer::Keep{true}}, {"what", "\"x\""}}),
              "f() {\n    a();\n    log(\"x\");\n    b();\n}\n");
    // Dropped, the section's holes are not filled: their variables may be
    // missing, and given they are not unused ones.
    EXPECT_EQ(render(templ, {{"debug", Printer::Keep{false}}}), "f() {\n    a();\n    b();\n}\n");
    EXPECT_EQ(render(templ, {{"debug", Printer::Keep{false}}, {"what", "\"x\""}}),
              "f() {\n    a();\n    b();\n}\n");
    // Two sections of one name, one at the end of the template without a line feed.
    EXPECT_EQ(render("$?d$\nx\n$/d$\ny\n$?d$\nz\n$/d$", {{"d", Printer::Keep{false}}}), "y\n");
    // The last marker ends the text with no line feed after it; the final line feed of the output
    // comes from the line of z.
    EXPECT_EQ(render("$?d$\nx\n$/d$\ny\n$?d$\nz\n$/d$", {{"d", Printer::Keep{true}}}), "x\ny\nz\n");
}

TEST(Printer, FunctionHolesEmitLoopsAtTheHoleColumn) {
    // The callback captures this by reference, which works because emit runs callbacks before it
    // returns.
    std::vector<std::string> names = {"VK_A", "VK_B", "VK_C"};
    Printer p;
    p.emit("switch (x) {\n    $cases$\n    default: break;\n}\n",
           {{"cases", [&](Printer& q) {
                 // Each pass starts at column 0 of the callback's own Printer, and the hole then
                 // shifts the finished text by 4, so `f();` moves from 4 blanks to 8. The line
                 // feed after the last `break;` is dropped because the template's own follows,
                 // which keeps a blank line from appearing before `default`.
                 for (const auto& n : names) q.emit("case $n$:\n    f();\n    break;\n", {{"n", n}});
             }}});
    EXPECT_EQ(p.text(),
              "switch (x) {\n"
              "    case VK_A:\n        f();\n        break;\n"
              "    case VK_B:\n        f();\n        break;\n"
              "    case VK_C:\n        f();\n        break;\n"
              "    default: break;\n}\n");

    // A loop that emits nothing leaves no blank line; nested loops indent
    // by both columns.
    EXPECT_EQ(render("a\n  $empty$\nb\n", {{"empty", [](Printer&) {}}}), "a\nb\n");
    // The inner hole adds 2 blanks and the outer one 4, so `x;` ends up with 6.
    EXPECT_EQ(render("ns {\n    $outer$\n}\n", {{"outer",
                                                 [](Printer& q) {
                                                     q.emit("block {\n  $inner$\n}\n",
                                                            {{"inner", [](Printer& r) {
                                                                  r.emit("x;\n");
                                                                  r.emit("y;\n");
                                                              }}});
                                                 }}}),
              "ns {\n    block {\n      x;\n      y;\n    }\n}\n");
}

// The hole opens the second template, yet its column counts what the first emit left on the line:
// `value = ` is 8 characters, so `b)` gets 8 blanks.
TEST(Printer, SuccessiveEmitsContinueTheCurrentLine) {
    Printer p;
    p.emit("value = ");
    p.emit("$v$;\n", {{"v", "f(a,\nb)"}});
    EXPECT_EQ(p.text(), "value = f(a,\n        b);\n");
}

TEST(Printer, MistakesInTemplatesAndVariablesAreHardErrors) {
    struct ErrorCase {
        const char* what;
        std::string_view templ;
        Printer::Vars vars;
        const char* message;
    };
    // The rows reach different checks. A kept section without its end is noticed after the whole
    // template has been read, a dropped one as soon as the search for its end marker fails, with
    // the same wording. In `$a b$` the name scan stops at the blank, so the `$` is rejected before
    // any variable is looked up.
    const ErrorCase cases[] = {
        {"missing variable", "int $name$;", {}, "template '<inline>': no variable 'name'"},
        {"unused variable", "int x;", {{"name", "y"}}, "template '<inline>': variable 'name' is not used"},
        {"unused among used ones", "$a$", {{"a", "1"}, {"b", "2"}}, "variable 'b' is not used"},
        {"unclosed hole", "int $name;\n", {{"name", "x"}}, "'$' at offset 4 does not open a hole"},
        {"dollar at the end", "x$", {}, "'$' at offset 1 does not open a hole"},
        {"hole name with a blank", "$a b$", {{"a b", "x"}}, "'$' at offset 0 does not open a hole"},
        {"variable given twice", "$a$", {{"a", "1"}, {"a", "2"}}, "variable 'a' given twice"},
        {"section without its end", "$?d$\nx\n", {{"d", Printer::Keep{true}}}, "section 'd' has no end"},
        {"dropped section without its end",
         "$?d$\nx\n",
         {{"d", Printer::Keep{false}}},
         "section 'd' has no end"},
        {"section end without a start", "x\n$/d$\n", {}, "section end 'd' closes no section"},
        {"nested sections",
         "$?d$\n$?e$\n$/e$\n$/d$\n",
         {{"d", Printer::Keep{true}}, {"e", Printer::Keep{true}}},
         "section 'e' inside section 'd'"},
        {"marker not alone on its line",
         "x $?d$\n$/d$\n",
         {{"d", Printer::Keep{true}}},
         "must be alone on its line"},
        {"section switch given as text", "$?d$\n$/d$\n", {{"d", "yes"}}, "give it as Printer::Keep"},
        {"section switch used as a value",
         "$d$",
         {{"d", Printer::Keep{true}}},
         "is a section switch, not a value"},
        {"unused section switch", "x", {{"d", Printer::Keep{true}}}, "variable 'd' is not used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Printer p;
        // Gives the printer earlier output, so that the check after the catch can tell a rollback
        // from an output that was emptied.
        p.emit("kept\n");
        try {
            p.emit(c.templ, c.vars);
            ADD_FAILURE() << "no error";
        } catch (const PrinterError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        // An unused variable is found only after the whole template has been appended, so `int x;`
        // must be cut off again for this to hold.
        EXPECT_EQ(p.text(), "kept\n") << "a failed emit must leave the output as it was";
    }
    // An error inside a function hole reaches the caller.
    EXPECT_THROW(render("$f$", {{"f", [](Printer& q) { q.emit("$missing$"); }}}), PrinterError);
}

TEST(Printer, EmbeddedTemplatesAreTheFilesByteForByteAndFoundByName) {
    const TemplateSet& set = printer_test_templates();
    EXPECT_EQ(set.folder(), "testdata/gen/templates");
    ASSERT_EQ(set.all().size(), 2u);
    for (const Template& t : set.all())
        EXPECT_EQ(t.text, base::read_file(std::string(CAPLUME_TESTDATA_DIR) + "/gen/templates/" +
                                          std::string(t.name)))
            << t.name;
    // Compares addresses: both lookups must give the same stored template, not an equal copy.
    EXPECT_EQ(&set.get("case.cpp"), set.find("case.cpp"));
    EXPECT_EQ(set.find("nope.cpp"), nullptr);
    try {
        set.get("nope.cpp");
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(),
                     "no template 'nope.cpp' in testdata/gen/templates (it has: case.cpp, struct_types.hpp)");
    }
}

TEST(Printer, TemplateFilesRenderToTheGoldenOutput) {
    const TemplateSet& set = printer_test_templates();
    struct Struct {
        std::string stype, name;
        std::vector<std::string> members;
    };
    std::vector<Struct> structs = {
        {"VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES",
         "VkPhysicalDeviceVulkan13Features",
         {"s->maintenance4 = VK_TRUE;", "s->synchronization2 = VK_TRUE;"}},
        {"VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2", "VkPhysicalDeviceFeatures2", {}},
    };
    Printer p;
    // The holes nest three deep: functions emits the switch, cases loops over the structures, and
    // case.cpp takes the joined members as its statements. The callbacks hold structs and set by
    // reference, and both outlive this emit.
    p.emit(
        set.get("struct_types.hpp"),
        {{"comment", "two structures"},
         {"namespace", "blocks"},
         {"array", "featureStructTypes"},
         {"types",
          [&](Printer& q) {
              for (const auto& s : structs) q.emit("$t$,\n", {{"t", s.stype}});
          }},
         {"functions", [&](Printer& q) {
              q.emit(
                  "void fill(VkBaseOutStructure* p) {\n    switch (p->sType) {\n        $cases$\n    }\n}\n",
                  {{"cases", [&](Printer& r) {
                        for (const auto& s : structs)
                            r.emit(set.get("case.cpp"), {{"stype", s.stype},
                                                         {"struct", s.name},
                                                         {"statements", base::join(s.members, "\n")}});
                    }}});
          }}});
    EXPECT_TRUE(testing::matches_golden(p.text(), "printer/struct_types.hpp"));
}

// Sets CAPLUME_UPDATE_GOLDENS for a scope and restores it afterwards (the
// test program may itself run under `make goldens`).
class UpdateSwitch {
  public:
    // Copies the old value into a string before changing the variable, since the pointer from
    // getenv may not stay valid after setenv or unsetenv.
    explicit UpdateSwitch(bool on) {
        if (const char* v = std::getenv("CAPLUME_UPDATE_GOLDENS")) saved_ = v;
        if (on)
            ::setenv("CAPLUME_UPDATE_GOLDENS", "1", 1);
        else
            ::unsetenv("CAPLUME_UPDATE_GOLDENS");
    }
    ~UpdateSwitch() {
        if (saved_)
            ::setenv("CAPLUME_UPDATE_GOLDENS", saved_->c_str(), 1);
        else
            ::unsetenv("CAPLUME_UPDATE_GOLDENS");
    }

  private:
    // Empty when the variable was not set, which is kept apart from a variable set to an empty
    // text.
    std::optional<std::string> saved_;
};

TEST(Golden, AStaleOrMissingGoldenFailsAndTheUpdateSwitchRewritesIt) {
    base::TempDir dir;
    dir.write("g/out.txt", "line 1\nline 2\n");
    // Starts with the switch off, so that even under `make goldens` the next checks compare
    // instead of rewriting.
    std::optional<UpdateSwitch> update(false);
    EXPECT_TRUE(testing::matches_golden("line 1\nline 2\n", "g/out.txt", dir.path()));

    auto stale = testing::matches_golden("line 1\nline two\n", "g/out.txt", dir.path());
    EXPECT_FALSE(stale);
    EXPECT_THAT(stale.message(), HasSubstr("is stale: first difference at line 2"));
    EXPECT_THAT(stale.message(), HasSubstr("golden:    line 2"));
    EXPECT_THAT(stale.message(), HasSubstr("generated: line two"));
    EXPECT_THAT(stale.message(), HasSubstr("make goldens"));

    auto longer = testing::matches_golden("line 1\nline 2\nline 3\n", "g/out.txt", dir.path());
    EXPECT_FALSE(longer);
    EXPECT_THAT(longer.message(), HasSubstr("line 3"));
    EXPECT_THAT(longer.message(), HasSubstr("<end of text>"));

    auto missing = testing::matches_golden("x", "g/none.txt", dir.path());
    EXPECT_FALSE(missing);
    EXPECT_THAT(missing.message(), HasSubstr("does not exist"));
    EXPECT_FALSE(testing::matches_golden("x", "../escape.txt", dir.path()));

    // emplace destroys the old switch before it builds the new one, so the environment is first
    // put back and the new switch saves the outer value, not one set by this test. Building the
    // new one first would break that restore.
    update.emplace(true);
    EXPECT_TRUE(testing::matches_golden("new\n", "g/out.txt", dir.path()));
    EXPECT_TRUE(testing::matches_golden("made\n", "g/sub/none.txt", dir.path()));
    // Off again, so the last comparison passes only if the file really holds the new text.
    update.emplace(false);
    EXPECT_EQ(base::read_file(dir / "g/out.txt"), "new\n");
    EXPECT_EQ(base::read_file(dir / "g/sub/none.txt"), "made\n");
    EXPECT_TRUE(testing::matches_golden("new\n", "g/out.txt", dir.path()));
}

}  // namespace
}  // namespace caplume::gen
