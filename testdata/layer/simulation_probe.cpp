// Prints what an application sees of the first physical device, one fact a
// line ("name: value"), so a test can run it with and without the profiles
// layer and compare: core limits and features, the extension list and its
// two-call behaviour, queue families, format queries, tools, the API version,
// and a digest of every Vulkan 1.1-1.4 property and feature structure (with
// the application's pointers checked separately).
#include <vulkan/vulkan.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// Xors each byte into h and multiplies, wrapping modulo 2^64, so both the value and the position
// of a byte matter. Passing an earlier result as h continues that digest over a second buffer, as
// the layout arrays below do. With size 0 the result is h unchanged.
static uint64_t Digest(const void *data, size_t size, uint64_t h = 1469598103934665603ull) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The structure's bytes after sType and pNext.
template <typename T>
static uint64_t Members(const T &s) {
    // T must begin with sType and pNext, as Vulkan's extensible structures do. With 8-byte
    // pointers pNext sits at 8, so hashing starts at byte 16. The chain pointer has to stay out
    // because it holds a stack address that can differ between two runs with equal values.
    const size_t offset = offsetof(VkBaseOutStructure, pNext) + sizeof(void *);
    return Digest(reinterpret_cast<const char *>(&s) + offset, sizeof(T) - offset);
}

// With the argument "1.0" the application asks for a Vulkan 1.0 instance
// (without VK_KHR_get_physical_device_properties2).
int main(int argc, char **argv) {
    // Has to come before the first output on stdout. Line buffering hands over each finished line
    // even into a pipe, so if a later call crashes, the facts printed before it are still there.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "simulation probe";
    // Any argument other than "1.0", or none, asks for 1.3. The argument changes nothing else: the
    // same queries follow in both modes.
    app.apiVersion = argc > 1 && std::strcmp(argv[1], "1.0") == 0 ? VK_API_VERSION_1_0 : VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    VkResult r = vkCreateInstance(&info, nullptr, &instance);
    std::printf("vkCreateInstance: %d\n", r);
    // A failed creation is itself a result to compare, already printed above, so the exit status
    // stays 0.
    if (r != VK_SUCCESS) return 0;
    uint32_t n = 0;
    vkEnumeratePhysicalDevices(instance, &n, nullptr);
    std::vector<VkPhysicalDevice> devices(n);
    // On input n is the capacity of the array, on output the number of handles written.
    r = vkEnumeratePhysicalDevices(instance, &n, devices.data());
    std::printf("vkEnumeratePhysicalDevices: %d\n", r);
    if (r != VK_SUCCESS) {
        vkDestroyInstance(instance, nullptr);
        return 0;
    }
    // An empty device list is the one case that ends with a nonzero status, since nothing below
    // can be asked without a device.
    if (n == 0) return 1;
    VkPhysicalDevice gpu = devices[0];

    VkPhysicalDeviceProperties core{};
    vkGetPhysicalDeviceProperties(gpu, &core);
    std::printf("deviceName: %s\n", core.deviceName);
    std::printf("deviceID: %u\n", core.deviceID);
    std::printf("apiVersion: %u.%u.%u\n", VK_API_VERSION_MAJOR(core.apiVersion), VK_API_VERSION_MINOR(core.apiVersion),
                VK_API_VERSION_PATCH(core.apiVersion));
    std::printf("maxImageDimension1D: %u\n", core.limits.maxImageDimension1D);
    std::printf("maxImageDimension2D: %u\n", core.limits.maxImageDimension2D);

    // Every Vulkan 1.1-1.4 structure, chained in the application's order.
    VkImageLayout src_layouts[64] = {};
    // Both arrays start zeroed, so entries the driver leaves alone have a known value when they
    // are hashed.
    VkImageLayout dst_layouts[64] = {};
    // The chain is built from its tail to its head because each pNext needs the address of a
    // structure declared earlier. The braces zero the members, so a structure the driver does not
    // know and skips gives the digest of zeros instead of stack leftovers.
    VkPhysicalDeviceVulkan14Properties p14{};
    p14.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_4_PROPERTIES;
    // The two counts go in as array capacities and come back as the number of layouts written,
    // which is why they are read again after the query.
    p14.copySrcLayoutCount = 64;
    p14.pCopySrcLayouts = src_layouts;
    p14.copyDstLayoutCount = 64;
    p14.pCopyDstLayouts = dst_layouts;
    VkPhysicalDeviceVulkan13Properties p13{};
    p13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_PROPERTIES;
    p13.pNext = &p14;
    VkPhysicalDeviceVulkan12Properties p12{};
    p12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_PROPERTIES;
    p12.pNext = &p13;
    VkPhysicalDeviceVulkan11Properties p11{};
    p11.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_PROPERTIES;
    p11.pNext = &p12;
    VkPhysicalDeviceProperties2 props{};
    props.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    props.pNext = &p11;
    vkGetPhysicalDeviceProperties2(gpu, &props);
    std::printf("properties2 maxImageDimension2D: %u\n", props.properties.limits.maxImageDimension2D);
    // Hashes the whole structure, including the bytes of deviceName after its terminator. Two runs
    // can therefore print the same name and still differ here.
    std::printf("digest core properties: %016llx\n", (unsigned long long)Digest(&props.properties, sizeof(props.properties)));
    std::printf("digest Vulkan11Properties: %016llx\n", (unsigned long long)Members(p11));
    std::printf("digest Vulkan12Properties: %016llx\n", (unsigned long long)Members(p12));
    std::printf("digest Vulkan13Properties: %016llx\n", (unsigned long long)Members(p13));
    // Something that copies a complete structure over the application's one would replace these
    // two pointers with its own. Comparing them with the local arrays shows whether only the
    // values were written.
    const bool pointers_kept = p14.pCopySrcLayouts == src_layouts && p14.pCopyDstLayouts == dst_layouts;
    std::printf("application pointers kept: %d\n", pointers_kept);
    std::printf("property chain kept: %d\n",
                props.pNext == &p11 && p11.pNext == &p12 && p12.pNext == &p13 && p13.pNext == &p14 && !p14.pNext);
    // The digest is taken from a copy with both pointers cleared, because the arrays' stack
    // addresses would otherwise enter it and change from run to run. The layouts they point to are
    // hashed separately below.
    VkPhysicalDeviceVulkan14Properties p14_values = p14;
    p14_values.pCopySrcLayouts = nullptr;
    p14_values.pCopyDstLayouts = nullptr;
    // The returned count is capped at 64 so that hashing stays inside the array. A count of 10
    // hashes the first 10 layouts, and a count of 70 hashes 64.
    uint64_t layouts = Digest(src_layouts, sizeof(VkImageLayout) * (p14.copySrcLayoutCount < 64 ? p14.copySrcLayoutCount : 64));
    // Starts from the source digest, so one number covers both arrays, source first.
    layouts = Digest(dst_layouts, sizeof(VkImageLayout) * (p14.copyDstLayoutCount < 64 ? p14.copyDstLayoutCount : 64), layouts);
    std::printf("digest Vulkan14Properties: %016llx %016llx\n", (unsigned long long)Members(p14_values),
                (unsigned long long)layouts);

    // A structure promoted into Vulkan 1.1 from instance extensions, asked alone.
    VkPhysicalDeviceIDProperties id{};
    id.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES;
    VkPhysicalDeviceProperties2 id_props{};
    id_props.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    id_props.pNext = &id;
    vkGetPhysicalDeviceProperties2(gpu, &id_props);
    // Only the UUID bytes are hashed. The other members of the ID structure do not affect this
    // line.
    std::printf("deviceUUID of the ID properties: %016llx\n",
                (unsigned long long)Digest(id.deviceUUID, sizeof(id.deviceUUID)));

    // Chained tail first and zeroed like the properties above, with all four structures and the
    // core features filled by one call.
    VkPhysicalDeviceVulkan14Features f14{};
    f14.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_4_FEATURES;
    VkPhysicalDeviceVulkan13Features f13{};
    f13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    f13.pNext = &f14;
    VkPhysicalDeviceVulkan12Features f12{};
    f12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    f12.pNext = &f13;
    VkPhysicalDeviceVulkan11Features f11{};
    f11.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES;
    f11.pNext = &f12;
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &f11;
    vkGetPhysicalDeviceFeatures2(gpu, &features);
    std::printf("digest core features: %016llx\n", (unsigned long long)Digest(&features.features, sizeof(features.features)));
    std::printf("digest Vulkan11Features: %016llx\n", (unsigned long long)Members(f11));
    std::printf("digest Vulkan12Features: %016llx\n", (unsigned long long)Members(f12));
    std::printf("digest Vulkan13Features: %016llx\n", (unsigned long long)Members(f13));
    std::printf("digest Vulkan14Features: %016llx\n", (unsigned long long)Members(f14));
    // The last term checks that the tail still ends in null, so a structure left linked behind f14
    // shows as 0 just like a broken link in the middle.
    std::printf("feature chain kept: %d\n",
                features.pNext == &f11 && f11.pNext == &f12 && f12.pNext == &f13 && f13.pNext == &f14 && !f14.pNext);
    VkPhysicalDeviceFeatures core_features{};
    vkGetPhysicalDeviceFeatures(gpu, &core_features);
    // Each of these lines prints the answer of the old entry point and then that of the "2" entry
    // point, so a change that reaches only one of them is visible within a single run.
    std::printf("feature textureCompressionETC2: %u %u\n", core_features.textureCompressionETC2,
                features.features.textureCompressionETC2);
    std::printf("feature geometryShader: %u %u\n", core_features.geometryShader, features.features.geometryShader);
    std::printf("feature textureCompressionASTC_LDR: %u %u\n", core_features.textureCompressionASTC_LDR,
                features.features.textureCompressionASTC_LDR);

    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    // The second call rewrites count, and the loop below uses that value. Names are printed in the
    // order returned, so a reordered list also counts as a difference.
    r = vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, extensions.data());
    std::printf("extensions: %d %u", r, count);
    for (uint32_t i = 0; i < count; ++i) std::printf(" %s", extensions[i].extensionName);
    std::printf("\n");
    VkExtensionProperties one{};
    uint32_t zero = 0;
    // The array pointer must not be null here, as null would turn this into a count query. With
    // capacity 0 and at least one extension, Vulkan returns VK_INCOMPLETE (5) and leaves the count
    // at 0.
    r = vkEnumerateDeviceExtensionProperties(gpu, nullptr, &zero, &one);
    std::printf("extensions with capacity 0: %d %u\n", r, zero);

    count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, families.data());
    std::printf("queue families: %u", count);
    for (const auto &f : families) std::printf(" {0x%x, %u}", f.queueFlags, f.queueCount);
    std::printf("\n");
    count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties2(gpu, &count, nullptr);
    // The driver expects sType to be set in each element before the call, so the vector is filled
    // with copies of one prepared element.
    std::vector<VkQueueFamilyProperties2> families2(count, {VK_STRUCTURE_TYPE_QUEUE_FAMILY_PROPERTIES_2, nullptr, {}});
    vkGetPhysicalDeviceQueueFamilyProperties2(gpu, &count, families2.data());
    std::printf("queue families 2: %u", count);
    for (const auto &f : families2) std::printf(" {0x%x, %u}", f.queueFamilyProperties.queueFlags, f.queueFamilyProperties.queueCount);
    std::printf("\n");

    for (VkFormat format : {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_SRGB}) {
        // Declared inside the loop so that each format starts from zeros and cannot show values of
        // the previous one.
        VkFormatProperties3 p3{};
        p3.sType = VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3;
        VkFormatProperties2 p2{};
        p2.sType = VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2;
        p2.pNext = &p3;
        vkGetPhysicalDeviceFormatProperties2(gpu, format, &p2);
        VkFormatProperties p1{};
        vkGetPhysicalDeviceFormatProperties(gpu, format, &p1);
        VkImageFormatProperties image{};
        // The result code is printed beside the width, so an unsupported combination appears as an
        // error code and not just as a width of 0.
        VkResult ri = vkGetPhysicalDeviceImageFormatProperties(gpu, format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
                                                               VK_IMAGE_USAGE_SAMPLED_BIT, 0, &image);
        std::printf("format %d: optimal 0x%x linear 0x%x buffer 0x%x; 3: optimal 0x%llx linear 0x%llx buffer 0x%llx; "
                    "image %d %u\n",
                    format, p1.optimalTilingFeatures, p1.linearTilingFeatures, p1.bufferFeatures,
                    (unsigned long long)p3.optimalTilingFeatures, (unsigned long long)p3.linearTilingFeatures,
                    (unsigned long long)p3.bufferFeatures, ri, image.maxExtent.width);
    }

    count = 0;
    vkGetPhysicalDeviceToolProperties(gpu, &count, nullptr);
    std::vector<VkPhysicalDeviceToolProperties> tools(count);
    // The count is known only after the first call, and sType must be in place before the second
    // one fills the elements.
    for (auto &t : tools) t.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TOOL_PROPERTIES;
    r = vkGetPhysicalDeviceToolProperties(gpu, &count, tools.data());
    std::printf("tools: %d %u", r, count);
    for (const auto &t : tools) std::printf(" [%s|%s|%s|0x%x]", t.name, t.version, t.layer, t.purposes);
    std::printf("\n");

    vkDestroyInstance(instance, nullptr);
    // None of the early returns prints this line, so its absence tells a test that the run stopped
    // before the last query.
    std::printf("done\n");
    return 0;
}
