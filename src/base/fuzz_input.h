#pragma once
// The fuzz targets that work on JSON documents start from the same step:
// the input bytes as a document, or nothing when they are not JSON (a
// parse failure is the reader's expected answer, not a finding).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json_reader.h"

namespace caplume::base {

inline std::optional<Json> parse_fuzz_json(const uint8_t* data, size_t size) {
    try {
        return parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
}

}  // namespace caplume::base
