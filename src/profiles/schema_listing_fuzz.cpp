// libFuzzer target: the texts the schema download reads from the network
// and from its cache. Any bytes as a repository listing, as a manifest and
// as a schema file name: each either gives entries that passed every check
// or nothing, and never crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/logging.h"
#include "profiles/schema_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace caplume::profiles;
    caplume::base::set_level(caplume::base::Level::Off);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string base = "https://h/vulkan/";
    for (const auto& entry : parse_schema_listing(text, base)) {
        // What the listing lets through must be safe to fetch and store.
        if (!parse_schema_filename(entry.name) || entry.url != base + entry.name || entry.sha.size() != 40)
            std::abort();
    }
    SchemaManifest manifest = parse_schema_manifest(text);
    if (parse_schema_manifest(schema_manifest_text(manifest)) != manifest) std::abort();
    if (auto name = parse_schema_filename(text)) {
        if (text.find('/') != std::string_view::npos || name->schema_version.empty()) std::abort();
    }
    (void)printable_text(text);
    return 0;
}
