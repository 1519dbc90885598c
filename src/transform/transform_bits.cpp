/*
 * Maps the --pull and --strip words to enumerators and back by position: a word's index in its
 * list is the numeric value of its enumerator. Two templates do the lookup for both enums, and the
 * public functions only bind them to a list and a type name. Each list and its enum therefore have
 * to change together, in the same order.
 */
#include "transform/transform_bits.h"

#include "base/error.h"
#include "base/text.h"

namespace caplume::transform {

const std::vector<std::string>& pull_bit_values() {
    static const std::vector<std::string> values = {"required-capabilities",           "promoted-extensions",
                                                    "ignore-extension-versions",       "ignore-unsupported",
                                                    "override-with-core-capabilities", "aliases"};
    return values;
}

const std::vector<std::string>& strip_bit_values() {
    static const std::vector<std::string> values = {"helper-values", "duplication", "promoted-extensions"};
    return values;
}

// The reference points into the static list, so it stays valid after the call; a value cast from
// beyond the list makes at() throw std::out_of_range.
const std::string& to_string(PullBits bit) { return pull_bit_values().at(static_cast<size_t>(bit)); }
const std::string& to_string(StripBits bit) { return strip_bit_values().at(static_cast<size_t>(bit)); }

namespace {

template <class Bits>
std::optional<Bits> parse_word(const std::vector<std::string>& values, std::string_view word) {
    // The match is exact, case included, and the index becomes the enumerator: "aliases" sits at
    // 5, which is PullBits::ALIASES.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == word) return static_cast<Bits>(i);
    return std::nullopt;
}

template <class Bits>
std::vector<Bits> parse_words(const std::vector<std::string>& values, const std::vector<std::string>& words,
                              const char* type_name) {
    std::vector<Bits> out;
    for (const std::string& word : words) {
        auto bit = parse_word<Bits>(values, word);
        if (!bit)
            throw base::Error("'" + word + "' is not a " + type_name + " value (choose from " +
                              base::join(values, ", ") + ")");
        // Order and repeats of the input are kept.
        out.push_back(*bit);
    }
    return out;
}

}  // namespace

std::optional<PullBits> parse_pull_bit(std::string_view word) {
    return parse_word<PullBits>(pull_bit_values(), word);
}
std::optional<StripBits> parse_strip_bit(std::string_view word) {
    return parse_word<StripBits>(strip_bit_values(), word);
}

std::vector<PullBits> parse_pull_bits(const std::vector<std::string>& words) {
    return parse_words<PullBits>(pull_bit_values(), words, "PullBits");
}
std::vector<StripBits> parse_strip_bits(const std::vector<std::string>& words) {
    return parse_words<StripBits>(strip_bit_values(), words, "StripBits");
}

}  // namespace caplume::transform
