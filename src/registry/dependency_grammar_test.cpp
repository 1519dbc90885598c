/*
 * Exercises the dependency grammar from text to result, with one helper for the boolean value and
 * one that prints the postfix tokens. The expected values cover grouping, ignored leading
 * operators and blanks. Failures are kept in two kinds: text the parser rejects, and names that
 * parse but fail on evaluation.
 */
#include "registry/dependency_grammar.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace caplume::registry {
namespace {

bool eval(std::string_view expr, const std::set<std::string, std::less<>>& yes) {
    // std::less<> lets count() take the string_view directly, without building a std::string.
    return evaluateDependency(expr, [&](std::string_view n) { return yes.count(n) > 0; });
}

std::string postfix(std::string_view expr) {
    std::string out;
    for (auto t : parseDependency(expr)) {
        if (!out.empty()) out += ' ';
        out += t;
    }
    return out;
}

TEST(DependencyGrammar, EvaluatesTable) {
    struct Case {
        const char* expr;
        bool expected;
    };
    // "true"/"false" are plain names here; only "true" is supported.
    const Case cases[] = {
        {"true", true},
        {"false", false},
        {"true,false+false", false},  // (true or false) and false
        {"true,(false+false)", true},
        {"true+true,false", true},  // (true and true) or false
        {"false+(true,true)", false},
        {"false,true", true},
        {"true+false", false},
        {"+true", true},  // leading operators are ignored
        {",+,true", true},
        {"false,+true", true},
        {"false+,true", false},
        {"((true))", true},
        {"  true  +  ( false , true )  ", true},
        {"false,false,false,true", true},
        {"true+true+true+false", false},
        {"VK_VERSION_1_1", false},
        {"VK_KHR_a::b", false},  // ':' belongs to names
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eval(c.expr, {"true"}), c.expected) << c.expr;
    }
}

TEST(DependencyGrammar, PostfixOrderGroupsFromTheLeft) {
    EXPECT_EQ(postfix("A,B+C"), "A B , C +");
    EXPECT_EQ(postfix("A+B,C"), "A B + C ,");
    EXPECT_EQ(postfix("A+(B,C)"), "A B C , +");
    EXPECT_EQ(postfix("+A"), "A");
    EXPECT_EQ(postfix("A,+B"), "A B ,");
}

TEST(DependencyGrammar, CallsTheTestWithNames) {
    std::vector<std::string> seen;
    // The callback answers true throughout, yet each name must be reported: evaluation does not
    // stop once the result is settled.
    evaluateDependency("VK_KHR_a+(VK_VERSION_1_1,VK_EXT_b)", [&](std::string_view n) {
        seen.emplace_back(n);
        return true;
    });
    // Evaluation runs from the last token to the first, so the names arrive in reverse; a set
    // keeps order out of the check.
    std::set<std::string> got(seen.begin(), seen.end());
    EXPECT_EQ(got, (std::set<std::string>{"VK_KHR_a", "VK_VERSION_1_1", "VK_EXT_b"}));
}

TEST(DependencyGrammar, RejectsTextOutsideTheGrammar) {
    // "A,(,)" fails because the comma inside the parentheses is skipped as a leading operator and
    // no atom follows it.
    for (const char* bad :
         {"", "   ", "A+", "A,", "(A", "A)", "()", "A B", "A & B", "A-B", "A+(B", "+", "A,(,)"}) {
        EXPECT_THROW(parseDependency(bad), DependencyParseError) << "'" << bad << "'";
    }
    try {
        parseDependency("A & B");
        FAIL();
    } catch (const DependencyParseError& e) {
        EXPECT_NE(std::string(e.what()).find("A & B"), std::string::npos);
    }
}

TEST(DependencyGrammar, NameNotStartingWithALetterIsAnInvalidOp) {
    for (const char* expr : {"1abc", "_x", "A+:b"}) {
        try {
            eval(expr, {"A"});
            FAIL() << expr;
        } catch (const DependencyParseError&) {
            // DependencyParseError derives from base::Error, so its handler must come first or the
            // next one would take it.
            FAIL() << "parse error for " << expr;
        } catch (const base::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("invalid op: ", 0), 0u) << e.what();
        }
    }
}

TEST(DependencyGrammar, HostileInputEndsWithoutCrashing) {
    std::string deep(100000, '(');
    // The nesting limit ends this after 200 levels, long before the end of the text.
    EXPECT_THROW(parseDependency(deep + "A"), DependencyParseError);
    std::string chain = "A";
    for (int i = 0; i < 100000; ++i) chain += ",B";
    // A is the leftmost operand of 100000 operators, so a true result shows that its value was
    // carried through the whole chain.
    EXPECT_TRUE(eval(chain, {"A"}));
}

}  // namespace
}  // namespace caplume::registry
