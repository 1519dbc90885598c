// Schema validation of long lists with "uniqueItems": a profile whose
// `fallback` list names 50,000 distinct profiles, validated against the
// profiles schema generated from the registry (the work of `validate -m
// schema` on that file once the schema is compiled). The goal is under 1 s;
// a check of every pair of items took about 14 s. A second figure doubles
// the list, to show the growth is near-linear.
//
//   bench_unique_items [vk.xml]
#include <cstdio>
#include <string>

#include "base/json_schema.h"
#include "base/json_writer.h"
#include "bench_util.h"
#include "model/object_builder.h"
#include "schema/schema_generator.h"

namespace {

constexpr int kRuns = 5;

using caplume::base::Json;

Json profile_with_fallbacks(int count) {
    Json fallback = Json::array();
    for (int i = 0; i < count; ++i) fallback.push_back("VP_BENCH_fallback_" + std::to_string(i));
    Json entry = {{"version", 1},
                  {"api-version", "1.3.250"},
                  {"label", "l"},
                  {"description", "d"},
                  {"capabilities", Json::array({"baseline"})},
                  {"fallback", std::move(fallback)}};
    return {{"$schema", "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#"},
            {"capabilities", {{"baseline", Json::object()}}},
            {"profiles", {{"VP_BENCH_main", std::move(entry)}}}};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string registry_path = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    auto vk = caplume::model::buildVulkanObject("vulkan", registry_path, true);
    auto schema =
        caplume::base::JsonSchema::compile(caplume::schema::VulkanProfilesSchemaGenerator2(*vk).schema());
    for (int count : {50000, 100000}) {
        Json doc = profile_with_fallbacks(count);
        bool valid = true;
        double ms = bench::median_ms(kRuns, [&] { valid = !schema.validate(doc).has_value(); });
        if (!valid) std::fprintf(stderr, "bench: the %d-item document did not validate\n", count);
        std::printf("unique_items.fallback_%d_ms: %.1f\n", count, ms);
    }
    return 0;
}
