// A small program built against the profiles library that `caplume library`
// generates from the example profiles (make demo): it lists the profiles of
// the library and tells which of them the first Vulkan device supports, and
// creates a device with the first supported one.
#include <cstdio>
#include <vector>
#include <vulkan/vulkan_profiles.hpp>

int main() {
    uint32_t count = 0;
    if (vpGetProfiles(&count, nullptr) != VK_SUCCESS) return 1;
    std::vector<VpProfileProperties> profiles(count);
    if (vpGetProfiles(&count, profiles.data()) != VK_SUCCESS) return 1;

    // An instance with the instance extensions of every profile of the library.
    VpInstanceCreateInfo instanceInfo{};
    instanceInfo.enabledFullProfileCount = count;
    instanceInfo.pEnabledFullProfiles = profiles.data();
    VkInstance instance = VK_NULL_HANDLE;
    VkResult result = vpCreateInstance(&instanceInfo, nullptr, &instance);
    if (result != VK_SUCCESS) {
        std::printf("vpCreateInstance failed: %d\n", static_cast<int>(result));
        return 1;
    }
    uint32_t deviceCount = 1;
    VkPhysicalDevice device = VK_NULL_HANDLE;
    result = vkEnumeratePhysicalDevices(instance, &deviceCount, &device);
    if ((result != VK_SUCCESS && result != VK_INCOMPLETE) || deviceCount == 0) {
        std::printf("no Vulkan device\n");
        return 1;
    }
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(device, &properties);
    std::printf("Device: %s (Vulkan %u.%u.%u)\n", properties.deviceName,
                VK_API_VERSION_MAJOR(properties.apiVersion), VK_API_VERSION_MINOR(properties.apiVersion),
                VK_API_VERSION_PATCH(properties.apiVersion));

    const VpProfileProperties* chosen = nullptr;
    for (const VpProfileProperties& profile : profiles) {
        VkBool32 supported = VK_FALSE;
        result = vpGetPhysicalDeviceProfileSupport(instance, device, &profile, &supported);
        if (result != VK_SUCCESS) {
            std::printf("  %s: query failed (%d)\n", profile.profileName, static_cast<int>(result));
            return 1;
        }
        std::printf("  %-40s %s\n", profile.profileName, supported ? "supported" : "not supported");
        if (supported && chosen == nullptr) chosen = &profile;
    }

    if (chosen != nullptr) {
        float priority = 1.0f;
        VkDeviceQueueCreateInfo queueInfo{
            VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO, nullptr, 0, 0, 1, &priority};
        VkDeviceCreateInfo createInfo{
            VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, nullptr, 0, 1, &queueInfo, 0, nullptr, 0, nullptr, nullptr};
        VpDeviceCreateInfo deviceInfo{&createInfo, 0, 1, chosen, 0, nullptr};
        VkDevice logical = VK_NULL_HANDLE;
        result = vpCreateDevice(device, &deviceInfo, nullptr, &logical);
        std::printf("vpCreateDevice with %s: %s\n", chosen->profileName,
                    result == VK_SUCCESS ? "VK_SUCCESS" : "failed");
        if (logical != VK_NULL_HANDLE) vkDestroyDevice(logical, nullptr);
    }
    vkDestroyInstance(instance, nullptr);
    return result == VK_SUCCESS ? 0 : 1;
}
