// Prints, for every profile of the generated library, whether
// vpGetPhysicalDeviceProfileSupport finds the first physical device to
// support it: one line "<profile name> <0|1>". Exit status 0 when every
// query succeeded.
#include <cstdio>
#include <vector>
#include <vulkan/vulkan_profiles.hpp>

int main() {
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) return 2;
    uint32_t device_count = 1;
    VkPhysicalDevice device = VK_NULL_HANDLE;
    VkResult enumerated = vkEnumeratePhysicalDevices(instance, &device_count, &device);
    if ((enumerated != VK_SUCCESS && enumerated != VK_INCOMPLETE) || device_count == 0) return 3;

    uint32_t count = 0;
    if (vpGetProfiles(&count, nullptr) != VK_SUCCESS) return 4;
    std::vector<VpProfileProperties> profiles(count);
    if (vpGetProfiles(&count, profiles.data()) != VK_SUCCESS) return 4;
    int status = 0;
    for (const VpProfileProperties& profile : profiles) {
        VkBool32 supported = VK_FALSE;
        VkResult r = vpGetPhysicalDeviceProfileSupport(instance, device, &profile, &supported);
        if (r != VK_SUCCESS) status = 5;
        std::printf("%s %d\n", profile.profileName, supported == VK_TRUE ? 1 : 0);
    }
    vkDestroyInstance(instance, nullptr);
    return status;
}
