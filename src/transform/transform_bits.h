#pragma once
// The words of the transform's --pull and --strip options as enumerations.
// The declaration order is the order of the choices in the help text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caplume::transform {

enum class PullBits {
    REQUIRED_CAPABILITIES,       // required-capabilities
    PROMOTED_EXTENSIONS,         // promoted-extensions
    IGNORE_EXTENSION_VERSIONS,   // ignore-extension-versions (modifier)
    IGNORE_UNSUPPORTED,          // ignore-unsupported (modifier)
    OVERRIDE_CORE_CAPABILITIES,  // override-with-core-capabilities (modifier)
    ALIASES,                     // aliases
};

enum class StripBits {
    HELPER_VALUES,        // helper-values
    DUPLICATION,          // duplication
    PROMOTED_EXTENSIONS,  // promoted-extensions
};

// Every value word, in declaration order.
const std::vector<std::string>& pull_bit_values();
const std::vector<std::string>& strip_bit_values();

const std::string& to_string(PullBits bit);
const std::string& to_string(StripBits bit);

std::optional<PullBits> parse_pull_bit(std::string_view word);
std::optional<StripBits> parse_strip_bit(std::string_view word);

// Whole word lists; an unknown word throws base::Error naming it.
std::vector<PullBits> parse_pull_bits(const std::vector<std::string>& words);
std::vector<StripBits> parse_strip_bits(const std::vector<std::string>& words);

}  // namespace caplume::transform
