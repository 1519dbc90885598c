/*
 * Integers of any size are kept exactly: as a native 64-bit value where one fits, otherwise as a
 * binary value with its own subtype whose bytes are the decimal text. Comparison picks an exact
 * helper for each pairing of these forms and doubles, and swaps the operands and negates the
 * result for the mirrored cases. Both comparing and writing big integers rely on the canonical
 * text that make_json_integer produces.
 */
#include "base/json_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "base/error.h"

namespace caplume::base {

namespace {

// Compares two canonical decimal integer texts (optional '-', no leading zeros).
int compare_decimal(std::string_view a, std::string_view b) {
    bool a_negative = !a.empty() && a.front() == '-';
    bool b_negative = !b.empty() && b.front() == '-';
    if (a_negative != b_negative) return a_negative ? -1 : 1;
    if (a_negative) {
        a.remove_prefix(1);
        b.remove_prefix(1);
    }
    // With no leading zeros the longer text is the larger magnitude: "99" sorts below "100" by
    // length, though a plain text comparison would say the opposite.
    int magnitude = a.size() != b.size() ? (a.size() < b.size() ? -1 : 1) : a.compare(b);
    magnitude = magnitude < 0 ? -1 : magnitude > 0 ? 1 : 0;
    return a_negative ? -magnitude : magnitude;
}

int sign_of(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// A native integer against a double, exactly (no rounding of either).
template <class Int>
int compare_integer_double(Int i, double d) {
    // NaN yields 0 against everything, so a result of 0 does not prove the values equal.
    if (std::isnan(d)) return 0;
    // The range of Int as doubles, both exact: [min, 2^digits).
    const double low = static_cast<double>(std::numeric_limits<Int>::min());
    // This is one past the maximum, 2^63 or 2^64, because the maximum itself has no exact double.
    // Both range checks must come before the cast below, which is undefined for a value outside
    // Int.
    const double high = std::ldexp(1.0, std::numeric_limits<Int>::digits);
    if (d < low) return 1;
    if (d >= high) return -1;
    double whole = std::trunc(d);
    auto t = static_cast<Int>(whole);
    if (i != t) return i < t ? -1 : 1;
    // The whole parts are equal, so the fraction decides: 3 against 3.5 gives -1, and -3 against
    // -3.5 gives 1.
    return -sign_of(d - whole);
}

int compare_big_double(std::string_view big, double d) {
    if (std::isnan(d)) return 0;
    bool negative = big.front() == '-';
    if (std::isinf(d)) return d > 0 ? -1 : 1;
    // A big integer lies outside the 64-bit range, beyond every double of
    // smaller magnitude; doubles that large are integral.
    if (std::fabs(d) < 9223372036854775808.0) return negative ? -1 : 1;
    // Comparing digits avoids rounding the big integer: 18446744073709551617 against the double
    // 2^64 gives 1, where a conversion to double would make them equal.
    return compare_decimal(big, integral_double_text(d));
}

int compare_native_ints(const Json& a, const Json& b) {
    if (a.is_number_unsigned() && b.is_number_unsigned()) {
        auto x = a.get<std::uint64_t>(), y = b.get<std::uint64_t>();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.is_number_unsigned()) {
        auto y = b.get<std::int64_t>();
        // A negative y is settled first, since the cast would turn -1 into 2^64-1. The recursive
        // call then has two unsigned values and ends in the branch above.
        return y < 0 ? 1 : compare_native_ints(a, Json(static_cast<std::uint64_t>(y)));
    }
    if (b.is_number_unsigned()) return -compare_native_ints(b, a);
    auto x = a.get<std::int64_t>(), y = b.get<std::int64_t>();
    return x < y ? -1 : x > y ? 1 : 0;
}

// A native integer or double against a double.
int compare_with_double(const Json& a, double d) {
    // Unsigned must be tested first: is_number_integer() is also true for unsigned values, and
    // reading one above 2^63-1 as int64 would make it negative.
    if (a.is_number_unsigned()) return compare_integer_double(a.get<std::uint64_t>(), d);
    if (a.is_number_integer()) return compare_integer_double(a.get<std::int64_t>(), d);
    double x = a.get<double>();
    if (std::isnan(x) || std::isnan(d)) return 0;
    return x < d ? -1 : x > d ? 1 : 0;
}

}  // namespace

Json make_json_integer(std::string_view text) {
    std::string_view digits = text;
    bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    if (digits.empty()) throw Error("Not an integer: '" + std::string(text) + "'");
    for (char c : digits)
        if (c < '0' || c > '9') throw Error("Not an integer: '" + std::string(text) + "'");
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    // "-007" becomes "-7" and "-0" becomes "0", so equal integers share one text.
    std::string canonical = (negative && digits != "0" ? "-" : "") + std::string(digits);
    const char* begin = canonical.data();
    const char* end = begin + canonical.size();
    if (negative) {
        std::int64_t v = 0;
        auto r = std::from_chars(begin, end, v);
        if (r.ec == std::errc() && r.ptr == end) return Json(v);
    } else {
        std::uint64_t v = 0;
        auto r = std::from_chars(begin, end, v);
        if (r.ec == std::errc() && r.ptr == end) return Json(v);
    }
    // Reached only when from_chars reports overflow: 18446744073709551615 still fits uint64, while
    // 18446744073709551616 is stored as text.
    return Json::binary(std::vector<std::uint8_t>(canonical.begin(), canonical.end()), kBigIntegerSubtype);
}

bool is_big_integer(const Json& value) {
    if (!value.is_binary()) return false;
    const auto& bin = value.get_binary();
    return bin.has_subtype() && bin.subtype() == kBigIntegerSubtype;
}

// The view points into `value`'s own bytes, so it must not outlive that value or a change to it.
std::string_view big_integer_text(const Json& value) {
    const auto& bin = value.get_binary();
    return {reinterpret_cast<const char*>(bin.data()), bin.size()};
}

bool is_json_number(const Json& value) { return value.is_number() || is_big_integer(value); }

bool is_json_integer(const Json& value) { return value.is_number_integer() || is_big_integer(value); }

int compare_json_numbers(const Json& a, const Json& b) {
    bool a_big = is_big_integer(a), b_big = is_big_integer(b);
    if (a_big && b_big) return compare_decimal(big_integer_text(a), big_integer_text(b));
    if (a_big) {
        if (b.is_number_float()) return compare_big_double(big_integer_text(a), b.get<double>());
        // A native integer never reaches the magnitude of a big one of the same sign, so the big
        // one's sign alone decides.
        return big_integer_text(a).front() == '-' ? -1 : 1;
    }
    if (b_big) return -compare_json_numbers(b, a);
    if (b.is_number_float()) return compare_with_double(a, b.get<double>());
    if (a.is_number_float()) return -compare_with_double(b, a.get<double>());
    return compare_native_ints(a, b);
}

std::string integral_double_text(double value) {
    // The largest double has 309 integer digits, so a sign and any finite value fit.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, std::trunc(value), std::chars_format::fixed, 0);
    std::string out(buf, r.ptr);
    // Truncating -0.5 gives negative zero, which would break the canonical form.
    if (out == "-0") out = "0";
    return out;
}

void append_json_number(std::string& out, const Json& value) {
    char buf[32];
    switch (value.type()) {
        case Json::value_t::number_integer: {
            auto r = std::to_chars(buf, buf + sizeof buf, value.get<std::int64_t>());
            out.append(buf, r.ptr);
            return;
        }
        case Json::value_t::number_unsigned: {
            auto r = std::to_chars(buf, buf + sizeof buf, value.get<std::uint64_t>());
            out.append(buf, r.ptr);
            return;
        }
        case Json::value_t::number_float: {
            double d = value.get<double>();
            // Checked before anything is appended, so `out` is unchanged when this throws.
            if (!std::isfinite(d))
                throw Error("Cannot write the number " + format_python_float(d) + ": it has no JSON form");
            out += format_python_float(d);
            return;
        }
        default:
            if (is_big_integer(value)) {
                out += big_integer_text(value);
                return;
            }
            throw Error(std::string("Not a number: a JSON ") + value.type_name());
    }
}

}  // namespace caplume::base
