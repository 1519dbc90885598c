#pragma once
// The boolean expressions of `depends` attributes: names joined by "+"
// (and) and "," (or), both of the same precedence and grouping from the
// left, with parentheses. Operators in front of an atom are ignored, so
// "+A" reads as "A".
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace caplume::registry {

// A text that does not fit the grammar.
class DependencyParseError : public base::Error {
  public:
    explicit DependencyParseError(const std::string& message) : base::Error(message) {}
};

// Parses an expression into postfix order: each name when read, each
// operator after its right operand ("A,B+C" gives A B , C +). The tokens
// are views into `expression`. Throws DependencyParseError.
std::vector<std::string_view> parseDependency(std::string_view expression);

// Parses and evaluates an expression; a name counts as true when
// `isSupported` says so. Throws DependencyParseError for text outside the
// grammar and base::Error("invalid op: <token>") for a name that does not
// begin with a letter.
bool evaluateDependency(std::string_view expression,
                        const std::function<bool(std::string_view)>& isSupported);

// Evaluates a postfix sequence made by parseDependency.
bool evaluatePostfix(const std::vector<std::string_view>& postfix,
                     const std::function<bool(std::string_view)>& isSupported);

}  // namespace caplume::registry
