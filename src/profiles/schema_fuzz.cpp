// libFuzzer target: the in-memory part of loading a schema file. Any text
// either parses or fails with a JsonParseError; a document accepted as a
// profiles schema is compiled, which succeeds or fails with an Error.
// Never crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fuzz_input.h"
#include "base/json_schema.h"
#include "profiles/profile_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = caplume::base::parse_fuzz_json(data, size);
    if (!parsed) return 0;
    const caplume::base::Json& doc = *parsed;
    // Schemas that fail the acceptance checks are still compiled: the
    // checks look at two keys only, and the compiler must survive anything.
    (void)caplume::profiles::is_profiles_schema(doc);
    try {
        caplume::base::JsonSchema::compile(doc);
    } catch (const caplume::base::Error&) {
    }
    return 0;
}
