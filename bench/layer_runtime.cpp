// What the profiles layer adds to an application's start on lavapipe:
// vkCreateInstance, vkEnumeratePhysicalDevices and the properties-2 and
// features-2 queries (with the Vulkan 1.1-1.3 structures chained), timed
// inside a fresh process, with the layer and a profile against the same
// without the layer, in one run. Two profiles: an example profile, and a
// file of at least 1 MB made from lavapipe's own `vulkaninfo --json` export (its device
// block repeated until the file reaches 1 MB, every copy applied) with every
// simulated section on. The goal is under 20 ms added for the 1 MB file.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json_reader.h"
#include "bench_util.h"

namespace {
constexpr const char* kBench = "layer_runtime";
constexpr const char* kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.json";

struct Environment {
    std::vector<std::pair<std::string, std::string>> variables;
    // The maxImageDimension2D the application must see (0: any), so that a
    // layer that was not loaded or applied nothing cannot pass for a fast one.
    uint32_t max_image_dimension_2d = 0;
};

// A zeroed structure of the given type, chained in front of `next`.
template <typename T>
T chained(VkStructureType type, void* next = nullptr) {
    T s{};
    s.sType = type;
    s.pNext = next;
    return s;
}

// Runs in the child: the timed part of an application's start. Returns the
// milliseconds, or a negative value when a call failed.
double start_application(uint32_t max_image_dimension_2d) {
    void* vulkan = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!vulkan) return -1;
    auto gipa = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(vulkan, "vkGetInstanceProcAddr"));
    if (!gipa) return -1;
    auto create = reinterpret_cast<PFN_vkCreateInstance>(gipa(VK_NULL_HANDLE, "vkCreateInstance"));
    double start = bench::now_ms();
    auto app = chained<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.apiVersion = VK_API_VERSION_1_3;
    auto info = chained<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (!create || create(&info, nullptr, &instance) != VK_SUCCESS) return -1;
    auto enumerate =
        reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(gipa(instance, "vkEnumeratePhysicalDevices"));
    auto properties2 = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties2>(
        gipa(instance, "vkGetPhysicalDeviceProperties2"));
    auto features2 =
        reinterpret_cast<PFN_vkGetPhysicalDeviceFeatures2>(gipa(instance, "vkGetPhysicalDeviceFeatures2"));
    auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(gipa(instance, "vkDestroyInstance"));
    uint32_t count = 0;
    double result = -1;
    if (enumerate(instance, &count, nullptr) == VK_SUCCESS && count > 0) {
        std::vector<VkPhysicalDevice> devices(count);
        if (enumerate(instance, &count, devices.data()) == VK_SUCCESS) {
            auto p13 = chained<VkPhysicalDeviceVulkan13Properties>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_PROPERTIES);
            auto p12 = chained<VkPhysicalDeviceVulkan12Properties>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_PROPERTIES, &p13);
            auto p11 = chained<VkPhysicalDeviceVulkan11Properties>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_PROPERTIES, &p12);
            auto properties =
                chained<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &p11);
            auto f13 = chained<VkPhysicalDeviceVulkan13Features>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
            auto f12 = chained<VkPhysicalDeviceVulkan12Features>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &f13);
            auto f11 = chained<VkPhysicalDeviceVulkan11Features>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES, &f12);
            auto features =
                chained<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &f11);
            for (VkPhysicalDevice device : devices) {
                properties2(device, &properties);
                features2(device, &features);
            }
            result = bench::now_ms() - start;
            if (max_image_dimension_2d &&
                properties.properties.limits.maxImageDimension2D != max_image_dimension_2d)
                result = -1;
        }
    }
    destroy(instance, nullptr);
    return result;
}

// One application start in a fresh process with these variables set.
double timed_start(const Environment& environment) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        close(fds[0]);
        for (const auto& [name, value] : environment.variables) setenv(name.c_str(), value.c_str(), 1);
        // The layer's and the loader's messages are not what is measured.
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        double ms = start_application(environment.max_image_dimension_2d);
        ssize_t written = write(fds[1], &ms, sizeof ms);
        _exit(written == sizeof ms ? 0 : 1);
    }
    close(fds[1]);
    double ms = -1;
    if (read(fds[0], &ms, sizeof ms) != sizeof ms) ms = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// Lavapipe's export, its device block repeated until the file holds at
// least `bytes`, under our schema base URL: the file's path and the
// profile's name, empty on failure.
std::pair<std::string, std::string> make_large_profile(const std::filesystem::path& dir, size_t bytes) {
    std::string command = "cd '" + dir.string() + "' && VK_DRIVER_FILES=" + kLavapipe +
                          " VK_ICD_FILENAMES=" + kLavapipe + " XDG_RUNTIME_DIR='" + dir.string() +
                          "' vulkaninfo --json >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::filesystem::path exported;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".json") exported = entry.path();
    if (exported.empty()) return {};
    std::ifstream in(exported);
    std::stringstream text;
    text << in.rdbuf();
    caplume::base::Json doc = caplume::base::parse_json(text.str());
    doc["$schema"] = "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#";
    auto& profiles = doc["profiles"];
    if (profiles.empty() || !doc["capabilities"].contains("device")) return {};
    auto& profile = profiles.begin().value();
    const caplume::base::Json block = doc["capabilities"]["device"];
    std::string text_out = caplume::base::write_json(doc);
    for (int copy = 1; text_out.size() < bytes; ++copy) {
        std::string name = "device_copy_" + std::to_string(copy);
        doc["capabilities"][name] = block;
        profile["capabilities"].push_back(name);
        text_out = caplume::base::write_json(doc);
    }
    std::filesystem::path out = dir / "large_profile.json";
    std::ofstream(out) << text_out;
    return {out.string(), profiles.begin().key()};
}

}  // namespace

int main() {
    const std::string layer_dir = std::string(CAPLUME_BUILD_DIR) + "/layer";
    if (!std::filesystem::exists(layer_dir + "/libVkLayer_tavrune_profiles.so")) {
        std::fprintf(stderr, "layer_runtime: build the layer first (make layer)\n");
        return 1;
    }
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("caplume-bench-layer-runtime-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto [large, large_name] = make_large_profile(dir, 1 << 20);
    if (large.empty()) {
        std::fprintf(stderr, "layer_runtime: could not make the 1 MB profile from vulkaninfo --json\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    const double large_kb = static_cast<double>(std::filesystem::file_size(large)) / 1024.0;

    const Environment native{{{"VK_DRIVER_FILES", kLavapipe},
                              {"VK_ICD_FILENAMES", kLavapipe},
                              {"XDG_RUNTIME_DIR", dir.string()},
                              {"VK_INSTANCE_LAYERS", ""}}};
    auto with_layer = [&](const std::string& file, const std::string& name, const std::string& simulate,
                          uint32_t max_image_dimension_2d) {
        Environment e = native;
        e.max_image_dimension_2d = max_image_dimension_2d;
        e.variables.back().second = "VK_LAYER_TAVRUNE_profiles";
        e.variables.insert(e.variables.end(), {{"VK_LAYER_PATH", layer_dir},
                                               {"VK_TAVRUNE_PROFILES_PROFILE_FILE", file},
                                               {"VK_TAVRUNE_PROFILES_PROFILE_NAME", name},
                                               {"VK_TAVRUNE_PROFILES_SIMULATE_CAPABILITIES", simulate}});
        return e;
    };
    const std::string all =
        "SIMULATE_API_VERSION_BIT,SIMULATE_FEATURES_BIT,SIMULATE_PROPERTIES_BIT,SIMULATE_EXTENSIONS_BIT,"
        "SIMULATE_FORMATS_BIT,SIMULATE_QUEUE_FAMILY_PROPERTIES_BIT";
    // The mobile example lowers maxImageDimension2D to 4096.
    const Environment example =
        with_layer(std::string(CAPLUME_SOURCE_DIR) + "/examples/vp_tavrune_mobile.json",
                   "VP_TAVRUNE_mobile_2024", all, 4096);
    const Environment large_profile = with_layer(large, large_name, all, 0);

    // Interleaved so that a change of the machine's load touches all three alike.
    const int runs = 9;
    std::vector<double> t_native, t_example, t_large;
    bool failed = false;
    for (int i = 0; i < runs && !failed; ++i) {
        double a = timed_start(native), b = timed_start(example), c = timed_start(large_profile);
        failed = a < 0 || b < 0 || c < 0;
        t_native.push_back(a);
        t_example.push_back(b);
        t_large.push_back(c);
    }
    std::filesystem::remove_all(dir);
    if (failed) {
        std::fprintf(stderr, "layer_runtime: an application start failed\n");
        return 1;
    }
    const double n = bench::median(t_native), e = bench::median(t_example), l = bench::median(t_large);
    bench::print_figure(kBench, "native_ms", n);
    bench::print_figure(kBench, "example_profile_ms", e);
    bench::print_figure(kBench, "example_profile_added_ms", e - n);
    bench::print_figure(kBench, "large_profile_kb", large_kb);
    bench::print_figure(kBench, "large_profile_ms", l);
    bench::print_figure(kBench, "large_profile_added_ms", l - n);
    return 0;
}
