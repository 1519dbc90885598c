// Lists the instance layers, then prints what the first physical device
// reports through vkGetPhysicalDeviceProperties2 and vkGetPhysicalDeviceFeatures2
// with core and extension structures chained: run with and without the
// profiles layer (and no profile), the device values must be the same.
#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main() {
    uint32_t count = 0;
    // The first call only fetches the count, which sizes the vector that the second call fills.
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    for (const auto &l : layers)
        if (std::strcmp(l.layerName, "VK_LAYER_TAVRUNE_profiles") == 0) std::printf("layer listed: %s\n", l.description);

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "probe";
    // Version 1.3 covers the core 1.1, 1.2 and 1.3 structures and the two "2" queries used below.
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) {
        std::printf("vkCreateInstance failed\n");
        return 1;
    }
    uint32_t n = 0;
    vkEnumeratePhysicalDevices(instance, &n, nullptr);
    std::vector<VkPhysicalDevice> devices(n);
    vkEnumeratePhysicalDevices(instance, &n, devices.data());
    if (n == 0) return 1;

    // The chain is built from its tail, giving props -> v11 -> v12 -> m3. Each sType must match
    // its struct, since that tag is how the implementation knows what to write. The locals must
    // outlive the query because pNext holds plain pointers to them.
    VkPhysicalDeviceMaintenance3Properties m3{};
    m3.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES;
    VkPhysicalDeviceVulkan12Properties v12{};
    v12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_PROPERTIES;
    v12.pNext = &m3;
    VkPhysicalDeviceVulkan11Properties v11{};
    v11.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_PROPERTIES;
    v11.pNext = &v12;
    VkPhysicalDeviceProperties2 props{};
    props.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    props.pNext = &v11;
    vkGetPhysicalDeviceProperties2(devices[0], &props);
    // apiVersion is printed as the packed integer, so 1.3.0 appears as 4206592 (1 << 22 plus 3 <<
    // 12).
    std::printf("device: %s api %u\n", props.properties.deviceName, props.properties.apiVersion);
    // The same limit is read from the extension structure and from the core 1.1 one, so a value
    // changed in only one of them shows up.
    std::printf("maxPerSetDescriptors: %u %u\n", m3.maxPerSetDescriptors, v11.maxPerSetDescriptors);
    std::printf("maxMemoryAllocationSize: %llu\n", static_cast<unsigned long long>(m3.maxMemoryAllocationSize));
    std::printf("subgroupSize: %u driver: %s\n", v11.subgroupSize, v12.driverName);
    // Prints 1 only if every link still points where it was set and the tail is still null; a
    // chain left relinked by the query prints 0.
    std::printf("chain kept: %d\n", props.pNext == &v11 && v11.pNext == &v12 && v12.pNext == &m3 && m3.pNext == nullptr);

    // A second chain, features -> f13 -> s16, again mixes a core structure with a narrower one.
    // Zero initialisation means a structure that was never filled prints 0.
    VkPhysicalDevice16BitStorageFeatures s16{};
    s16.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_16BIT_STORAGE_FEATURES;
    VkPhysicalDeviceVulkan13Features f13{};
    f13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    f13.pNext = &s16;
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &f13;
    vkGetPhysicalDeviceFeatures2(devices[0], &features);
    std::printf("dynamicRendering: %u storageBuffer16BitAccess: %u\n", f13.dynamicRendering,
                s16.storageBuffer16BitAccess);
    // Physical device handles belong to the instance, so this must follow the last query.
    vkDestroyInstance(instance, nullptr);
    std::printf("done\n");
    return 0;
}
