// The Vulkan check of the test suite, built against the Vulkan headers of
// third_party/ (1.4.363) and run on lavapipe through the system loader
// (src/gen/lavapipe_vulkan_test.cpp):
//   device_check --device   a lavapipe device that reports Vulkan 1.4
//   device_check --layer    the smoke layer is listed, loaded, and intercepts
//                           vkGetPhysicalDeviceProperties
#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one of two checks chosen by a command-line flag; the exit status is 0 when it holds, or 1
// with a line on stderr. Both create an instance through the loader, enumerate its physical
// devices and read their properties. The device check goes on to query the features of a llvmpipe
// device, while the layer check looks for a marker at the start of the first device's name.
constexpr char kLayer[] = "VK_LAYER_CAPLUME_smoke";
// Must match the prefix in smoke_layer.cpp byte for byte, trailing space included, since each side
// defines its own copy.
constexpr char kMarker[] = "caplume smoke layer: ";

int fail(const std::string& message) {
    std::fprintf(stderr, "vulkan check: %s\n", message.c_str());
    return 1;
}

// Owns the VkInstance for one scope. The constructor does not throw, so callers test result before
// using devices(). It enables no layers itself: the smoke layer has to come from the environment,
// such as VK_INSTANCE_LAYERS.
struct Instance {
    VkInstance handle = VK_NULL_HANDLE;
    VkResult result;
    Instance() {
        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.pApplicationName = "caplume vulkan check";
        app.apiVersion = VK_API_VERSION_1_4;
        VkInstanceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        info.pApplicationInfo = &app;
        result = vkCreateInstance(&info, nullptr, &handle);
    }
    ~Instance() {
        if (handle) vkDestroyInstance(handle, nullptr);
    }
    std::vector<VkPhysicalDevice> devices() const {
        uint32_t n = 0;
        vkEnumeratePhysicalDevices(handle, &n, nullptr);
        std::vector<VkPhysicalDevice> out(n);
        vkEnumeratePhysicalDevices(handle, &n, out.data());
        // The second call writes back how many handles it filled, which may be fewer than the
        // first call counted.
        out.resize(n);
        return out;
    }
};

// Unpacks the bit fields of a packed version: 4210695, which is (1 << 22) | (4 << 12) | 7, gives
// "1.4.7".
std::string version_text(uint32_t v) {
    return std::to_string(VK_API_VERSION_MAJOR(v)) + "." + std::to_string(VK_API_VERSION_MINOR(v)) + "." +
           std::to_string(VK_API_VERSION_PATCH(v));
}

// A lavapipe device of Vulkan 1.4 that reports a 1.4 feature through a
// structure of the 1.4 headers.
int check_device() {
    Instance instance;
    if (instance.result != VK_SUCCESS)
        return fail("vkCreateInstance failed: " + std::to_string(instance.result));
    std::vector<VkPhysicalDevice> devices = instance.devices();
    if (devices.empty()) return fail("no physical device (is lavapipe installed? run scripts/setup)");
    for (VkPhysicalDevice d : devices) {
        VkPhysicalDeviceProperties p;
        vkGetPhysicalDeviceProperties(d, &p);
        std::printf("device '%s', Vulkan %s\n", p.deviceName, version_text(p.apiVersion).c_str());
        // Other devices are printed and skipped; the first llvmpipe device decides the result.
        if (std::strstr(p.deviceName, "llvmpipe") == nullptr) continue;
        if (VK_API_VERSION_MAJOR(p.apiVersion) != 1 || VK_API_VERSION_MINOR(p.apiVersion) < 4)
            return fail("lavapipe reports Vulkan " + version_text(p.apiVersion) + ", not 1.4");
        VkPhysicalDeviceVulkan14Features f14{};
        f14.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_4_FEATURES;
        VkPhysicalDeviceFeatures2 f2{};
        f2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        // The query fills f14 through this chain, recognising it by sType. Zeroed beforehand,
        // pushDescriptor stays false unless the driver sets it.
        f2.pNext = &f14;
        vkGetPhysicalDeviceFeatures2(d, &f2);
        // Every Vulkan 1.4 device supports push descriptors.
        if (f14.pushDescriptor != VK_TRUE) return fail("the 1.4 device does not report pushDescriptor");
        return 0;
    }
    return fail("no lavapipe (llvmpipe) device among the devices");
}

int check_layer() {
    uint32_t n = 0;
    vkEnumerateInstanceLayerProperties(&n, nullptr);
    std::vector<VkLayerProperties> layers(n);
    vkEnumerateInstanceLayerProperties(&n, layers.data());
    bool listed = false;
    for (uint32_t i = 0; i < n; ++i) listed = listed || std::strcmp(layers[i].layerName, kLayer) == 0;
    // Tested before an instance is created, so that an undiscovered manifest is reported apart
    // from a layer that was found but does not intercept.
    if (!listed) return fail(std::string("the loader does not list ") + kLayer);
    Instance instance;
    if (instance.result != VK_SUCCESS)
        return fail("vkCreateInstance with the layer failed: " + std::to_string(instance.result));
    std::vector<VkPhysicalDevice> devices = instance.devices();
    if (devices.empty()) return fail("no physical device through the layer");
    VkPhysicalDeviceProperties p;
    vkGetPhysicalDeviceProperties(devices[0], &p);
    std::printf("device through the layer: '%s'\n", p.deviceName);
    // Compares the 21 characters of the marker without its terminator, so any device name may
    // follow it.
    if (std::strncmp(p.deviceName, kMarker, std::strlen(kMarker)) != 0)
        return fail("the layer did not intercept vkGetPhysicalDeviceProperties");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--device") == 0) return check_device();
    if (argc == 2 && std::strcmp(argv[1], "--layer") == 0) return check_layer();
    return fail("usage: device_check --device | --layer");
}
