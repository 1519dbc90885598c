// The smallest Vulkan layer of ours: it passes everything down the chain and
// marks what vkGetPhysicalDeviceProperties returns (the device name gets the
// prefix kMarker), so a program can tell that the layer was loaded and
// intercepts the call. One instance at a time is enough for the check.
// Linked with -Wl,-Bsymbolic so that its own vkGetInstanceProcAddr is the one
// it hands out, not the loader's.
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <cstring>

namespace {

constexpr char kMarker[] = "caplume smoke layer: ";

PFN_vkGetInstanceProcAddr next_get_instance_proc_addr = nullptr;
PFN_vkDestroyInstance next_destroy_instance = nullptr;
PFN_vkGetPhysicalDeviceProperties next_get_physical_device_properties = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL CreateInstance(const VkInstanceCreateInfo* info,
                                              const VkAllocationCallbacks* allocator, VkInstance* instance) {
    auto* link = static_cast<const VkLayerInstanceCreateInfo*>(info->pNext);
    while (link && !(link->sType == VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO &&
                     link->function == VK_LAYER_LINK_INFO))
        link = static_cast<const VkLayerInstanceCreateInfo*>(link->pNext);
    if (!link) return VK_ERROR_INITIALIZATION_FAILED;
    PFN_vkGetInstanceProcAddr next = link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    // The next layer reads its own link: move the chain on.
    const_cast<VkLayerInstanceCreateInfo*>(link)->u.pLayerInfo = link->u.pLayerInfo->pNext;
    auto create = reinterpret_cast<PFN_vkCreateInstance>(next(VK_NULL_HANDLE, "vkCreateInstance"));
    if (!create) return VK_ERROR_INITIALIZATION_FAILED;
    VkResult result = create(info, allocator, instance);
    if (result != VK_SUCCESS) return result;
    next_get_instance_proc_addr = next;
    next_destroy_instance = reinterpret_cast<PFN_vkDestroyInstance>(next(*instance, "vkDestroyInstance"));
    next_get_physical_device_properties =
        reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(next(*instance, "vkGetPhysicalDeviceProperties"));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyInstance(VkInstance instance, const VkAllocationCallbacks* allocator) {
    if (next_destroy_instance) next_destroy_instance(instance, allocator);
    next_get_instance_proc_addr = nullptr;
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceProperties(VkPhysicalDevice device,
                                                       VkPhysicalDeviceProperties* properties) {
    next_get_physical_device_properties(device, properties);
    char name[VK_MAX_PHYSICAL_DEVICE_NAME_SIZE];
    std::memcpy(name, properties->deviceName, sizeof(name));
    name[sizeof(name) - 1] = '\0';
    std::strncpy(properties->deviceName, kMarker, sizeof(properties->deviceName) - 1);
    std::strncat(properties->deviceName, name, sizeof(properties->deviceName) - std::strlen(kMarker) - 1);
}

}  // namespace

extern "C" VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetInstanceProcAddr(VkInstance instance,
                                                                          const char* name) {
    if (std::strcmp(name, "vkGetInstanceProcAddr") == 0)
        return reinterpret_cast<PFN_vkVoidFunction>(&vkGetInstanceProcAddr);
    if (std::strcmp(name, "vkCreateInstance") == 0)
        return reinterpret_cast<PFN_vkVoidFunction>(&CreateInstance);
    if (std::strcmp(name, "vkDestroyInstance") == 0)
        return reinterpret_cast<PFN_vkVoidFunction>(&DestroyInstance);
    if (std::strcmp(name, "vkGetPhysicalDeviceProperties") == 0)
        return reinterpret_cast<PFN_vkVoidFunction>(&GetPhysicalDeviceProperties);
    return next_get_instance_proc_addr ? next_get_instance_proc_addr(instance, name) : nullptr;
}
