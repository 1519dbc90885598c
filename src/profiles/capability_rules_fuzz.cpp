// libFuzzer target: the capability rules on any profile document. The text
// is parsed; the document is loaded as two files (itself and a copy under
// another name, so required profiles resolve across files), every profile
// collects its capabilities, and every pair of capability blocks is merged,
// compared and stripped. Nothing may crash, hang or recurse without bound,
// whatever the shapes (blocks that are arrays, cycles of required profiles,
// names that resolve nowhere).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fuzz_input.h"
#include "profiles/capability_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace caplume;
    auto parsed = base::parse_fuzz_json(data, size);
    if (!parsed) return 0;
    const base::Json& doc = *parsed;
    profiles::DocumentMap map;
    map.set("a.json", doc);
    map.set("b.json", doc);
    (void)profiles::get_topologically_sorted_file_keys(map);
    if (!doc.is_object()) return 0;

    if (auto found = doc.find("profiles"); found != doc.end() && found->is_object()) {
        for (const auto& [name, entry] : found->items()) {
            (void)profiles::collect_profile_capabilities(map, doc, entry);
            (void)profiles::get_profile_and_file_data(map, name);
            if (entry.is_object())
                if (auto caps = entry.find("capabilities"); caps != entry.end()) {
                    (void)profiles::collect_block_names(*caps);
                    (void)profiles::parse_profile_capabilities(*caps);
                }
        }
    }
    if (auto blocks = doc.find("capabilities"); blocks != doc.end() && blocks->is_object()) {
        for (const auto& [a_name, a] : blocks->items()) {
            for (const auto& [b_name, b] : blocks->items()) {
                (void)profiles::merge_capability_value(a_name, &a, &b);
                (void)profiles::is_property_satisfied(&a, &b, b_name);
                if (a.is_object() && b.is_object()) {
                    base::Json merged = a;
                    profiles::deep_merge_dict(merged, b);
                    profiles::strip_dict_duplication(merged, b, true);
                }
            }
        }
    }
    return 0;
}
