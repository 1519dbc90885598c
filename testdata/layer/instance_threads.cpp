// Two threads creating, querying and destroying instances at once, many
// times over: run under the profiles layer (built with sanitizers) to show
// that its per-instance state is shared safely.
#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

// Atomic because both threads increment it without a lock.
static std::atomic<int> failures{0};

// Each round owns its instance from creation to destruction, so the threads share nothing here
// except the failure count.
static void Loop(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.apiVersion = VK_API_VERSION_1_3;
        VkInstanceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        info.pApplicationInfo = &app;
        VkInstance instance = VK_NULL_HANDLE;
        if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) {
            ++failures;
            // No instance exists after a failed create, so the round ends before any query or
            // destroy.
            continue;
        }
        uint32_t n = 0;
        vkEnumeratePhysicalDevices(instance, &n, nullptr);
        std::vector<VkPhysicalDevice> devices(n);
        // n holds the count from the first call and is overwritten with the number of handles
        // written. Finding no device also counts as a failure.
        if (vkEnumeratePhysicalDevices(instance, &n, devices.data()) != VK_SUCCESS || n == 0) ++failures;
        for (uint32_t d = 0; d < n; ++d) {
            VkPhysicalDeviceProperties2 props{};
            props.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
            vkGetPhysicalDeviceProperties2(devices[d], &props);
            // Checked per device and per round: two mismatching devices over 25 rounds add 50 for
            // one thread.
            if (props.properties.limits.maxImageDimension2D != 4096) ++failures;
            uint32_t count = 0;
            vkEnumerateDeviceExtensionProperties(devices[d], nullptr, &count, nullptr);
        }
        vkDestroyInstance(instance, nullptr);
    }
}

int main() {
    std::thread a(Loop, 25), b(Loop, 25);
    a.join();
    b.join();
    // Both joins come first, so the count is final when it is read.
    std::printf("threads done, failures: %d\n", failures.load());
    return 0;
}
