#pragma once
// Numbers of JSON documents. The document type holds 64-bit integers and
// doubles only; an integer literal beyond 64 bits (a "version" of 2^70, a
// 400-digit number) must still be read, compared and written back exactly,
// never rounded to a double nor written as a float. Such an integer is kept
// as a binary value with a private subtype holding its decimal text; these
// helpers are the only code that knows that, and every place that reads
// numbers goes through them.
//
// Invariant: an integer in [INT64_MIN, UINT64_MAX] is always a native
// integer, so a big integer is never equal to a native one.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_writer.h"

namespace caplume::base {

// The binary subtype that marks a big integer (an arbitrary private value).
inline constexpr std::uint64_t kBigIntegerSubtype = 0x6269676e;

// The integer written as `text`: an optional '-' and decimal digits
// (leading zeros are dropped). A native integer when it fits 64 bits,
// otherwise a big integer. Throws base::Error when `text` is not of that form.
Json make_json_integer(std::string_view text);

bool is_big_integer(const Json& value);
// The decimal text of a big integer ("-1180591620717411303424").
std::string_view big_integer_text(const Json& value);

// Numbers of any kind (native integers, doubles, big integers); booleans
// are not numbers here.
bool is_json_number(const Json& value);
bool is_json_integer(const Json& value);

// Exact comparison of two numbers of any kind by their mathematical value
// (2^70 against 1.5e21, 9007199254740993 against 9007199254740992.0):
// negative, zero or positive. NaN, which documents never hold, compares
// equal to everything. Both must be numbers.
int compare_json_numbers(const Json& a, const Json& b);

// The JSON text of a number: integers in decimal, big integers verbatim,
// doubles in Python's shortest round-trip form. Throws base::Error for a
// double that is not finite, which has no JSON text.
void append_json_number(std::string& out, const Json& value);

// The exact decimal digits of an integral finite double ("1e19" ->
// "10000000000000000000").
std::string integral_double_text(double value);

}  // namespace caplume::base
