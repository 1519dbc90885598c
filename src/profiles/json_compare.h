#pragma once
// Comparing JSON values as values: objects are equal whatever their key
// order, numbers compare by value across integer and floating point, and a
// boolean equals the number 1 or 0 (profiles written by different tools mix
// these forms, and documents must compare as the same requirement).
#include "base/json_number.h"
#include "base/json_writer.h"

namespace caplume::profiles {

using base::Json;

bool json_equal(const Json& a, const Json& b);

// Numbers (booleans included, integers of any size) compare exactly by
// value: negative, zero or positive. Only meaningful when both are numbers
// or booleans.
int compare_numbers(const Json& a, const Json& b);

inline bool is_number_or_bool(const Json& v) { return base::is_json_number(v) || v.is_boolean(); }

// Python's ordering of two values when it has one (numbers and booleans
// among themselves, strings among themselves, arrays lexicographically):
// sets `result` to negative, zero or positive and gives true; false when the
// two cannot be ordered.
bool python_compare(const Json& a, const Json& b, int& result);

}  // namespace caplume::profiles
