// Checking many profiles against one device: 200 profiles (renamed copies of
// the examples) against a device file that meets them all (their union, so
// every requirement is compared), per profile once the registry model and
// the device are loaded (goal: under 1 ms per profile).
//
//   bench_check [vk.xml]
#include <sstream>
#include <string>

#include "base/file_io.h"
#include "base/json_writer.h"
#include "base/logging.h"
#include "base/temp_dir.h"
#include "bench_util.h"
#include "check/device_check.h"
#include "example_copies.h"
#include "gen/vulkan_registry.h"
#include "model/object_builder.h"
#include "profiles/profile_combine.h"
#include "profiles/profile_files.h"

namespace {
constexpr const char* kBench = "check";
constexpr int kRuns = 5;
}  // namespace

int main(int argc, char** argv) {
    namespace profiles = caplume::profiles;
    namespace check = caplume::check;
    const std::string registry_path = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    std::ostringstream sink;
    caplume::base::set_log_sink(&sink);

    caplume::base::TempDir dir;
    // Each example file holds two profiles: 50 copies of each give 200.
    bench::ExampleCopies copies = bench::write_example_copies(dir, 50);
    profiles::DocumentMap map = profiles::load_profiles_jsons(dir.path());
    std::vector<profiles::CombineInput> inputs = profiles::all_profiles(map);

    auto vk = caplume::model::initVulkanObject("vulkan", registry_path);
    caplume::base::Json device = caplume::base::Json::object();
    device["$schema"] = "https://schema.example.org/vulkan/profiles-0.8-latest.json#";
    device["capabilities"]["device"] = profiles::VulkanProfilesCombineGenerator(*vk).combine_capabilities(
        inputs, profiles::CombineMode::Union);
    device["profiles"]["VP_BENCH_device"] = {{"api-version", "1.4.999"}, {"capabilities", {"device"}}};
    caplume::base::TempDir device_dir;
    std::string device_path = device_dir / "device.json";
    caplume::base::write_file_atomic(device_path, caplume::base::write_json(device));

    caplume::gen::VulkanRegistry registry(registry_path);
    check::DeviceDescription description = check::load_device_description(device_path, std::nullopt);
    check::DeviceChecker checker(registry, description);
    size_t supported = 0, findings = 0;
    double all_ms = bench::median_ms(kRuns, [&] {
        check::CheckReport report;
        for (const auto& input : inputs) supported += checker.check_profile(map, input.name, report) ? 1 : 0;
        findings += report.findings.size();
    });

    bench::print_figure(kBench, "profiles", static_cast<double>(inputs.size()));
    bench::print_figure(kBench, "files", static_cast<double>(copies.files));
    bench::print_figure(kBench, "supported_share", static_cast<double>(supported) / (kRuns * inputs.size()));
    bench::print_figure(kBench, "all_profiles_ms", all_ms);
    bench::print_figure(kBench, "per_profile_ms", all_ms / static_cast<double>(inputs.size()));
    return inputs.empty() ? 1 : 0;
}
