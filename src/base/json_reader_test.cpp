/*
 * Checks the JSON reader through parse_json alone: the exact error messages and positions, the
 * values and their kinds, and the handling of repeated keys. Malformed texts are listed with the
 * full message expected. Accepted texts are inspected through the resulting document, including
 * its member order, in a small object and in one large enough for hashed key look-up.
 */
#include "base/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/json_number.h"

namespace caplume::base {
namespace {

TEST(JsonReader, ErrorsNameThePlaceLikePython) {
    // Positions count characters, not bytes: in the row with C3 A9 FF the bad byte is at byte
    // offset 3, but the two-byte character before it counts once, giving char 2. The deepest row
    // has 1001 brackets, one more than allowed.
    const std::pair<std::string, std::string> cases[] = {
        {"", "Expecting value: line 1 column 1 (char 0)"},
        {"  \n  ", "Expecting value: line 2 column 3 (char 5)"},
        {"{\"a\": }", "Expecting value: line 1 column 7 (char 6)"},
        {"{\"a\" 1}", "Expecting ':' delimiter: line 1 column 6 (char 5)"},
        {"{\"a\": 1 \"b\": 2}", "Expecting ',' delimiter: line 1 column 9 (char 8)"},
        {"{\"a\": 1,}", "Expecting property name enclosed in double quotes: line 1 column 9 (char 8)"},
        {"{'a': 1}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
        {"[1, 2", "Expecting ',' delimiter: line 1 column 6 (char 5)"},
        {"[1] [2]", "Extra data: line 1 column 5 (char 4)"},
        {"\"abc", "Unterminated string starting at: line 1 column 1 (char 0)"},
        {"\"a\tb\"", "Invalid control character at: line 1 column 3 (char 2)"},
        {"\"\\x\"", "Invalid \\escape: line 1 column 2 (char 1)"},
        {"\"\\u12G4\"", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
        {"\"\\ud800\"", "Unpaired surrogate in \\uXXXX escape: line 1 column 2 (char 1)"},
        {"\"\xc3\xa9\xff\"", "Invalid UTF-8 byte: line 1 column 3 (char 2)"},
        {"\"\xed\xa0\x80\"", "Invalid UTF-8 byte: line 1 column 2 (char 1)"},
        {"\"\xc0\xaf\"", "Invalid UTF-8 byte: line 1 column 2 (char 1)"},
        {"tru", "Expecting value: line 1 column 1 (char 0)"},
        {"-", "Expecting value: line 1 column 1 (char 0)"},
        {"01", "Extra data: line 1 column 2 (char 1)"},
        // Python reads these, but they are not JSON and could not be written back.
        {"[NaN]", "Expecting value: line 1 column 2 (char 1)"},
        {"{\"a\": Infinity}", "Expecting value: line 1 column 7 (char 6)"},
        {"[1, -Infinity]", "Expecting value: line 1 column 5 (char 4)"},
        {"[1e400]", "Number out of range: line 1 column 2 (char 1)"},
        {"-1.5e309", "Number out of range: line 1 column 1 (char 0)"},
        {std::string(1001, '[') + std::string(1001, ']'),
         "maximum nesting depth of 1000 exceeded: line 1 column 1001 (char 1000)"},
    };
    for (const auto& [text, message] : cases) {
        try {
            parse_json(text);
            // Reached only if the text was accepted. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const JsonParseError& e) {
            EXPECT_EQ(e.what(), message) << text;
        }
    }
}

TEST(JsonReader, ValuesAndOrder) {
    Json doc = parse_json(
        "\xEF\xBB\xBF{\"z\": 1, \"a\": [true, false, null, -0.0, 1e308, 1e-400, 18446744073709551615, "
        "-9223372036854775808,"
        " 18446744073709551616, \"\\u00e9\\ud83d\\ude00\\n\"], \"z\": 2, \"n\": -1180591620717411303424}");
    ASSERT_TRUE(doc.is_object());
    auto it = doc.begin();
    EXPECT_EQ(it.key(), "z");
    // The repeated key stays in front of "a" but carries its last value.
    EXPECT_EQ(*it, 2);
    EXPECT_EQ((++it).key(), "a");
    const Json& a = doc["a"];
    // The sign bit is checked because -0.0 == 0.0 holds, so an equality test would miss a lost
    // sign.
    EXPECT_TRUE(std::signbit(a[3].get<double>()));
    EXPECT_EQ(a[4].get<double>(), 1e308);
    // Too small for a double, so it is read as 0 rather than refused like 1e400.
    EXPECT_EQ(a[5].get<double>(), 0.0);
    // 2^64 - 1 is the largest integer kept natively; the element checked as a big integer below is
    // one higher.
    EXPECT_TRUE(a[6].is_number_unsigned());
    EXPECT_EQ(a[6].get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(a[7].get<std::int64_t>(), INT64_MIN);
    // Integers beyond 64 bits stay integers, exactly.
    ASSERT_TRUE(is_big_integer(a[8]));
    EXPECT_EQ(big_integer_text(a[8]), "18446744073709551616");
    // U+00E9 becomes C3 A9, and the surrogate pair D83D DE00 becomes the single code point
    // U+1F600, F0 9F 98 80, not two three-byte sequences.
    EXPECT_EQ(a[9].get<std::string>(), "\xc3\xa9\xf0\x9f\x98\x80\n");
    ASSERT_TRUE(is_big_integer(doc["n"]));
    EXPECT_EQ(big_integer_text(doc["n"]), "-1180591620717411303424");
}

TEST(JsonReader, LargeObjectsKeepFirstPositionAndLastValue) {
    // Past the size where keys are indexed by hash.
    std::string text = "{";
    for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    // The two repeated keys entered the index differently: k5 when it was built from the existing
    // members at the 25th key, k99 when it was added afterwards. Both must be found again.
    text += "\"k5\": \"again\", \"k99\": {\"deep\": [1]}}";
    Json doc = parse_json(text);
    // 102 members were written, but the two repeats must not add entries.
    ASSERT_EQ(doc.size(), 100u);
    EXPECT_EQ(doc["k5"], "again");
    // The replacement is itself a container, so a reused slot must also serve as the parent of
    // nested values.
    EXPECT_EQ(doc["k99"]["deep"][0], 1);
    int i = 0;
    // Covers the order across the switch from linear to hashed look-up, with k5 and k99 still in
    // their first places.
    for (auto it = doc.begin(); it != doc.end(); ++it, ++i) EXPECT_EQ(it.key(), "k" + std::to_string(i));
}

}  // namespace
}  // namespace caplume::base
