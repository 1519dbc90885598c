/*
 * Pins both word lists and checks parsing in each direction.
 */
#include "transform/transform_bits.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace caplume::transform {
namespace {

// The lists are spelled out again here, so reordering or renaming a word fails even when the round
// trip still holds.
TEST(TransformBitsTest, WordsRoundTripInDeclarationOrder) {
    EXPECT_EQ(pull_bit_values(), (std::vector<std::string>{"required-capabilities", "promoted-extensions",
                                                           "ignore-extension-versions", "ignore-unsupported",
                                                           "override-with-core-capabilities", "aliases"}));
    EXPECT_EQ(strip_bit_values(),
              (std::vector<std::string>{"helper-values", "duplication", "promoted-extensions"}));
    for (const std::string& word : pull_bit_values()) EXPECT_EQ(to_string(*parse_pull_bit(word)), word);
    for (const std::string& word : strip_bit_values()) EXPECT_EQ(to_string(*parse_strip_bit(word)), word);
    // The result follows the order of the input, not that of the enum.
    EXPECT_EQ(parse_pull_bits({"aliases", "required-capabilities"}),
              (std::vector<PullBits>{PullBits::ALIASES, PullBits::REQUIRED_CAPABILITIES}));
    // Each word belongs to the other option, so the lists must not mix.
    EXPECT_FALSE(parse_pull_bit("helper-values"));
    EXPECT_FALSE(parse_strip_bit("aliases"));
    // One unknown word rejects the whole list, although "duplication" before it is valid.
    EXPECT_THROW(parse_strip_bits({"duplication", "everything"}), base::Error);
}

}  // namespace
}  // namespace caplume::transform
