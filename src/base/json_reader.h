#pragma once
// Our JSON reader: strict JSON text into an ordered document, keeping key
// order (a repeated key keeps its first position and its last value), with
// the error messages of Python's json module ("Expecting value: line 1
// column 1 (char 0)"). Much faster than nlohmann's own parser for ordered
// documents, whose object insertion searches linearly.
#include <string_view>

#include "base/error.h"
#include "base/json_writer.h"

namespace caplume::base {

// Documents nested deeper than this are refused: no profile comes near it,
// and deeper trees cost quadratic time and memory to write back.
inline constexpr int kMaxJsonNestingDepth = 1000;

class JsonParseError : public Error {
  public:
    using Error::Error;
};

// Parses UTF-8 JSON text (a leading byte-order mark is skipped). Integers of
// any size are kept exactly (base/json_number.h). NaN, Infinity and numbers
// too large for a double are refused: they have no JSON form to write back.
// Throws JsonParseError.
Json parse_json(std::string_view text);

}  // namespace caplume::base
