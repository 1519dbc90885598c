/*
 * Turns a dependency expression into postfix tokens by recursive descent, then evaluates those
 * tokens from the last one backwards. The parser appends to a single output list while one
 * position moves through the text, and the evaluator moves one shared index down that list. In
 * both, recursion depth follows the nesting of parentheses, not the length of the text. Names are
 * checked in two stages: the parser accepts a run of name characters, and the evaluator rejects
 * one that does not begin with a letter.
 */
#include "registry/dependency_grammar.h"

namespace caplume::registry {
namespace {

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
}
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::vector<std::string_view> run() {
        expression(0);
        skip_blanks();
        // expression() stops at the first thing that is not an operator, so "A B" and "A)" arrive
        // here with text left.
        if (pos_ != text_.size()) fail("unexpected text");
        return std::move(out_);
    }

  private:
    // Nesting is bounded so that a hostile text cannot exhaust the stack.
    static constexpr int kMaxDepth = 200;

    void skip_blanks() {
        while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
    }
    bool at_operator() {
        skip_blanks();
        return pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == ',');
    }

    [[noreturn]] void fail(const char* what) {
        throw DependencyParseError("Cannot parse dependency expression '" + std::string(text_) +
                                   "': " + what + " at position " + std::to_string(pos_));
    }

    void expression(int depth) {
        atom(depth);
        while (at_operator()) {
            std::string_view op = text_.substr(pos_, 1);
            ++pos_;
            atom(depth);
            // Emitting the operator after its right atom and before the next one is what groups
            // from the left: "A+B,C" gives A B + C and then the comma.
            out_.push_back(op);
        }
    }

    void atom(int depth) {
        // Leading operators carry no meaning and are skipped.
        while (at_operator()) ++pos_;
        skip_blanks();
        if (pos_ >= text_.size()) fail("expected a name or '('");
        char c = text_[pos_];
        if (c == '(') {
            // Depth is the number of parentheses already open, so 200 are accepted and the 201st
            // fails.
            if (depth >= kMaxDepth) fail("parentheses nested too deeply");
            ++pos_;
            expression(depth + 1);
            skip_blanks();
            if (pos_ >= text_.size() || text_[pos_] != ')') fail("expected ')'");
            ++pos_;
            return;
        }
        size_t start = pos_;
        while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
        if (pos_ == start) fail("expected a name or '('");
        out_.push_back(text_.substr(start, pos_ - start));
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::vector<std::string_view> out_;
};

// Evaluates the sequence from its end: an operator takes its right operand,
// then its left one. Left operands form a chain as long as the expression,
// so that chain is walked in a loop; recursion only enters right operands,
// whose depth is the nesting of parentheses.
bool eval_from(const std::vector<std::string_view>& postfix, size_t& index,
               const std::function<bool(std::string_view)>& isSupported) {
    std::vector<std::pair<bool, bool>> pending;  // (is "and", value of the right operand)
    bool value = false;
    while (true) {
        if (index == 0) throw DependencyParseError("Dependency expression is missing an operand");
        std::string_view token = postfix[--index];
        if (token == "+" || token == ",") {
            // This consumes one complete right operand and leaves index at the end of the left
            // one.
            bool right = eval_from(postfix, index, isSupported);
            pending.emplace_back(token == "+", right);
            continue;
        }
        if (token.empty() || !is_letter(token.front()))
            throw base::Error("invalid op: " + std::string(token));
        value = isSupported(token);
        break;
    }
    // The outermost operator was met first, so the list is applied in reverse. For "A,B+C" pending
    // holds (and, C) then (or, B), and value is A: the loop computes A or B, then combines that
    // with C. Operands are not short-circuited, so isSupported has already run for each name.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        value = it->first ? (value && it->second) : (value || it->second);
    return value;
}

}  // namespace

std::vector<std::string_view> parseDependency(std::string_view expression) {
    return Parser(expression).run();
}

bool evaluatePostfix(const std::vector<std::string_view>& postfix,
                     const std::function<bool(std::string_view)>& isSupported) {
    size_t index = postfix.size();
    bool value = eval_from(postfix, index, isSupported);
    // A well-formed sequence uses up its tokens exactly; A B with no operator would leave A
    // unread.
    if (index != 0) throw DependencyParseError("Dependency expression has operands left over");
    return value;
}

bool evaluateDependency(std::string_view expression,
                        const std::function<bool(std::string_view)>& isSupported) {
    return evaluatePostfix(parseDependency(expression), isSupported);
}

}  // namespace caplume::registry
