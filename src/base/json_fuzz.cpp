// libFuzzer target: any text either parses or fails with a JsonParseError;
// what parses is written back pretty and flattened, and each written text
// parses again to the same document (so no number is rounded and no token
// that is not JSON is ever written). Never crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace {
using caplume::base::Json;

void round_trip(const Json& doc, caplume::base::OutputFormatType style) {
    std::string text = caplume::base::write_json(doc, style);
    Json again;
    try {
        again = caplume::base::parse_json(text);
    } catch (const caplume::base::JsonParseError& e) {
        std::fprintf(stderr, "written text does not parse: %s\n%s\n", e.what(), text.c_str());
        std::abort();
    }
    if (doc != again) {
        std::fprintf(stderr, "written text reads back different:\n%s\n", text.c_str());
        std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json doc;
    try {
        doc = caplume::base::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const caplume::base::JsonParseError&) {
        return 0;
    }
    round_trip(doc, caplume::base::OutputFormatType::pretty);
    round_trip(doc, caplume::base::OutputFormatType::flatten);
    return 0;
}
