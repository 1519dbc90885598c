// libFuzzer target: any text either parses or fails with a JsonParseError;
// what parses is written back pretty and flattened, and each written text
// parses again to the same document. Never crashes or hangs.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace {
using caplume::base::Json;

// nlohmann's == treats NaN as unequal to itself; a written NaN must read
// back as NaN, so compare structurally with NaN equal to NaN.
bool same(const Json& a, const Json& b) {
    if (a.is_number_float() && b.is_number_float()) {
        double x = a.get<double>(), y = b.get<double>();
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    if (a.type() != b.type()) return a == b;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto ib = b.begin();
        for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib)
            if (ia.key() != ib.key() || !same(ia.value(), ib.value())) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

void round_trip(const Json& doc, caplume::base::OutputFormatType style) {
    std::string text = caplume::base::write_json(doc, style);
    Json again;
    try {
        again = caplume::base::parse_json(text);
    } catch (const caplume::base::JsonParseError& e) {
        std::fprintf(stderr, "written text does not parse: %s\n%s\n", e.what(), text.c_str());
        std::abort();
    }
    if (!same(doc, again)) {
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
