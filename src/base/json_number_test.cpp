/*
 * Pins how JSON numbers are built, compared and written, using table-driven cases around the
 * limits of 64-bit integers and of doubles. Integers go from text through make_json_integer and
 * back through append_json_number, so a digit lost on either side shows up as a different text.
 * Comparisons mix native integers, doubles and big integers, and each pair is checked in both
 * orders. The last test covers doubles that have no JSON text and the exact digits of integral
 * ones.
 */
#include "base/json_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "base/error.h"
#include "base/json_reader.h"

namespace caplume::base {
namespace {

// A 1 followed by 399 sevens: about 1.8e399, beyond the largest double (about 1.8e308), so a
// detour through double could not keep it.
const std::string k400Digits = "1" + std::string(399, '7');

TEST(JsonNumber, IntegersKeepTheirKindAndText) {
    struct Case {
        std::string text;
        Json::value_t native;  // discarded: a big integer
        std::string written;
    };
    // The rows sit on both sides of each limit: 18446744073709551615 (2^64 - 1) is the last native
    // value and the next integer is big, likewise -2^63 and the one below it. A minus sign selects
    // the signed kind even for "-0", which is written back without its sign.
    const Case cases[] = {
        {"0", Json::value_t::number_unsigned, "0"},
        {"-0", Json::value_t::number_integer, "0"},
        {"007", Json::value_t::number_unsigned, "7"},
        {"-9223372036854775808", Json::value_t::number_integer, "-9223372036854775808"},
        {"18446744073709551615", Json::value_t::number_unsigned, "18446744073709551615"},
        {"18446744073709551616", Json::value_t::discarded, "18446744073709551616"},
        {"-9223372036854775809", Json::value_t::discarded, "-9223372036854775809"},
        {"1180591620717411303424", Json::value_t::discarded, "1180591620717411303424"},
        {"-000" + k400Digits, Json::value_t::discarded, "-" + k400Digits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Json v = make_json_integer(c.text);
        EXPECT_TRUE(is_json_number(v));
        EXPECT_TRUE(is_json_integer(v));
        if (c.native == Json::value_t::discarded) {
            // ASSERT ends the test here on failure, because big_integer_text on the next line is
            // meant for big integers only.
            ASSERT_TRUE(is_big_integer(v));
            EXPECT_EQ(big_integer_text(v), c.written);
        } else {
            EXPECT_EQ(v.type(), c.native);
        }
        std::string out;
        append_json_number(out, v);
        EXPECT_EQ(out, c.written);
    }
    // Fractions and exponents are refused even where the value would be integral, as in "1e3", and
    // so is a leading plus.
    for (const char* bad : {"", "-", "1.5", "1e3", "12a", "+1"})
        EXPECT_THROW(make_json_integer(bad), Error) << bad;
    EXPECT_FALSE(is_json_number(Json("12")));
    EXPECT_FALSE(is_json_number(Json(true)));
    // The stored kind decides, not the value: 1.0 is a double, hence no integer.
    EXPECT_FALSE(is_json_integer(Json(1.0)));
}

TEST(JsonNumber, ComparesExactlyAcrossKinds) {
    const Json big = make_json_integer("1180591620717411303424");  // 2^70
    const Json big_plus_one = make_json_integer("1180591620717411303425");
    const Json negative_big = make_json_integer("-1180591620717411303424");
    const Json huge = make_json_integer(k400Digits);
    struct Case {
        const char* name;
        Json a, b;
        int expected;
    };
    // 9007199254740993 is 2^53 + 1, which no double can hold; converted to double it would round
    // to 9007199254740992 and wrongly compare equal. The 2^70 + 1 row checks the same for big
    // integers.
    const Case cases[] = {
        {"big integers by value", big, big_plus_one, -1},
        {"a big integer and its own double", big, Json(1180591620717411303424.0), 0},
        {"a big integer above the nearest double", big_plus_one, Json(1180591620717411303424.0), 1},
        {"a big integer against a small double", big, Json(0.5), 1},
        {"a negative big integer against any native", negative_big,
         Json(std::numeric_limits<std::int64_t>::min()), -1},
        {"a big integer against the largest unsigned", big, Json(std::numeric_limits<std::uint64_t>::max()),
         1},
        {"400 digits against 2^70", huge, big, 1},
        {"400 digits against the largest double", huge, Json(std::numeric_limits<double>::max()), 1},
        {"an integer and a double beyond 2^53", Json(std::uint64_t{9007199254740993}),
         Json(9007199254740992.0), 1},
        {"an integer below a fraction", Json(std::int64_t{-3}), Json(-2.5), -1},
        {"an unsigned integer and an equal double", Json(std::uint64_t{16}), Json(16.0), 0},
        {"signed and unsigned", Json(std::int64_t{-1}), Json(std::uint64_t{0}), -1},
        {"doubles", Json(0.25), Json(0.5), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compare_json_numbers(c.a, c.b), c.expected);
        // Swapping the operands must flip the sign. Both checks use equality, so they demand
        // exactly -1, 0 or 1, which is stricter than the header's "negative, zero or positive".
        EXPECT_EQ(compare_json_numbers(c.b, c.a), -c.expected);
    }
}

TEST(JsonNumber, DoublesWithoutJsonFormAreRefused) {
    std::string out;
    for (double d : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(append_json_number(out, Json(d)), Error);
    // The refused doubles must leave the output untouched, without a partial text before the
    // throw.
    EXPECT_EQ(out, "");
    EXPECT_EQ(integral_double_text(1e19), "10000000000000000000");
    // Negative zero loses its sign here, since an integer text has no use for it.
    EXPECT_EQ(integral_double_text(-0.0), "0");
    EXPECT_EQ(integral_double_text(-1180591620717411303424.0), "-1180591620717411303424");
}

}  // namespace
}  // namespace caplume::base
