// The operations that every pull repeats per profile: gather the profile's
// capabilities, fold them into the bundles of its version, build the
// context of its required profiles and filter against it (with and without
// override). Run 200 times over each example profile on the real model: the
// first pass also fills the query memo tables, the warm passes find them
// filled. Beside it, a fresh `caplume transform` of the examples
// (registry model included) against Python's bare parse of the same vk.xml.
//
//   bench_transform_context [vk.xml]
#include <sstream>
#include <string>
#include <vector>

#include "base/logging.h"
#include "bench_util.h"
#include "model/object_builder.h"
#include "profiles/capability_rules.h"
#include "profiles/profile_files.h"
#include "transform/canonical.h"
#include "transform/context.h"
#include "transform/profile_checks.h"

namespace {

constexpr const char* kBench = "transform_context";
constexpr int kRuns = 7;

using caplume::base::Json;
namespace profiles = caplume::profiles;
namespace transform = caplume::transform;

struct Visit {
    const Json* document;
    const Json* entry;
    std::string name;
};

// One pass over every profile; gives a count so the work is not optimised away.
size_t pass(const caplume::model::VulkanObject& vk, const profiles::DocumentMap& map,
            const std::vector<Visit>& visits) {
    size_t kept = 0;
    for (const Visit& v : visits) {
        Json caps = profiles::collect_profile_capabilities(map, *v.document, *v.entry);
        auto version = transform::profile_api_version(*v.entry, v.name);
        transform::CanonicalCapabilities canonical = transform::canonicalize_capabilities_for_version(
            vk, version, caps.value("features", Json::object()), caps.value("properties", Json::object()));
        transform::CapabilityContext context = transform::build_required_profiles_context(map, *v.entry);
        for (bool override_core : {false, true}) {
            kept += transform::filter_features_against_context(vk, canonical.features, context.features,
                                                               override_core)
                        .size();
            kept += transform::filter_properties_against_context(vk, canonical.properties, context.properties,
                                                                 override_core)
                        .size();
        }
    }
    return kept;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string registry_path = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    std::ostringstream sink;
    caplume::base::set_log_sink(&sink);

    auto vk = caplume::model::initVulkanObject("vulkan", registry_path);
    profiles::DocumentMap examples =
        profiles::load_profiles_jsons(std::string(CAPLUME_SOURCE_DIR) + "/examples");
    // The same examples many times over: each copy is one more document of
    // the map, so required profiles resolve within the first copy as they
    // would in a real directory of files.
    std::vector<Visit> visits;
    for (int copy = 0; copy < 200; ++copy)
        for (const auto& [path, doc] : examples)
            for (const auto& [name, entry] : doc.at("profiles").items())
                visits.push_back({&doc, &entry, name});

    double start = bench::now_ms();
    size_t kept = pass(*vk, examples, visits);
    double first_ms = bench::now_ms() - start;
    double warm_ms = bench::median_ms(kRuns, [&] { kept += pass(*vk, examples, visits); });

    std::string binary = std::string(CAPLUME_BUILD_DIR) + "/caplume";
    std::string out = std::string(CAPLUME_BUILD_DIR) + "/bench/transform_context_out";
    double command_ms = bench::median_ms(5, [&] {
        bench::run_child({binary, "transform", "-r", registry_path, "-i",
                          std::string(CAPLUME_SOURCE_DIR) + "/examples", "-o", out});
    });
    double python_ms = bench::python_etree_parse_ms(registry_path, 5);

    bench::print_figure(kBench, "profiles_per_pass", static_cast<double>(visits.size()));
    bench::print_figure(kBench, "first_pass_ms", first_ms);
    bench::print_figure(kBench, "warm_pass_ms", warm_ms);
    bench::print_figure(kBench, "warm_us_per_profile", warm_ms * 1000.0 / static_cast<double>(visits.size()));
    bench::print_figure(kBench, "transform_command_ms", command_ms);
    if (python_ms > 0) bench::print_figure(kBench, "command_ratio_to_python_parse", command_ms / python_ms);
    return kept == 0 ? 1 : 0;
}
