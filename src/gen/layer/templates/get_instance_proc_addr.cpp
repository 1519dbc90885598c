// Resolves Vulkan function names to entry points, so that callers reach this layer first and the
// next one for everything else. The two macros each expand to one string comparison and an early
// return, so the list is searched from top to bottom. Names that match nothing go to the next
// layer through the instance's dispatch table.
#define GET_PROC_ADDR(func) \
    if (strcmp("vk" #func, pName) == 0) return reinterpret_cast<PFN_vkVoidFunction>(func);
// Lets several names share one implementation: the core name and its KHR or EXT form both return
// the same Impl function.
#define GET_PROC_ADDR_ALIAS(func, impl) \
    if (strcmp("vk" #func, pName) == 0) return reinterpret_cast<PFN_vkVoidFunction>(impl);

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetInstanceProcAddr(VkInstance instance, const char *pName) {
    if (pName == nullptr) return nullptr;
    // Returning itself here keeps later lookups through the returned pointer inside this layer.
    GET_PROC_ADDR(GetInstanceProcAddr);
    GET_PROC_ADDR(CreateInstance);
    GET_PROC_ADDR(EnumerateInstanceLayerProperties);
    GET_PROC_ADDR(EnumerateInstanceExtensionProperties);
    GET_PROC_ADDR(EnumeratePhysicalDevices);
    GET_PROC_ADDR(DestroyInstance);
    GET_PROC_ADDR(EnumerateDeviceExtensionProperties);
    GET_PROC_ADDR(GetPhysicalDeviceProperties);
    GET_PROC_ADDR(GetPhysicalDeviceFeatures);
    GET_PROC_ADDR(GetPhysicalDeviceFormatProperties);
    GET_PROC_ADDR(GetPhysicalDeviceImageFormatProperties);
    GET_PROC_ADDR(GetPhysicalDeviceQueueFamilyProperties);
    GET_PROC_ADDR_ALIAS(GetPhysicalDeviceFormatProperties2, GetPhysicalDeviceFormatProperties2Impl);
    GET_PROC_ADDR_ALIAS(GetPhysicalDeviceFormatProperties2KHR, GetPhysicalDeviceFormatProperties2Impl);
    GET_PROC_ADDR_ALIAS(GetPhysicalDeviceImageFormatProperties2, GetPhysicalDeviceImageFormatProperties2Impl);
    GET_PROC_ADDR_ALIAS(GetPhysicalDeviceImageFormatProperties2KHR, GetPhysicalDeviceImageFormatProperties2Impl);
    GET_PROC_ADDR_ALIAS(GetPhysicalDeviceToolProperties, GetPhysicalDeviceToolPropertiesImpl);
    GET_PROC_ADDR_ALIAS(GetPhysicalDeviceToolPropertiesEXT, GetPhysicalDeviceToolPropertiesImpl);
    GET_PROC_ADDR_ALIAS(GetPhysicalDeviceProperties2, GetPhysicalDeviceProperties2Impl);
    GET_PROC_ADDR_ALIAS(GetPhysicalDeviceProperties2KHR, GetPhysicalDeviceProperties2Impl);
    GET_PROC_ADDR_ALIAS(GetPhysicalDeviceFeatures2, GetPhysicalDeviceFeatures2Impl);
    GET_PROC_ADDR_ALIAS(GetPhysicalDeviceFeatures2KHR, GetPhysicalDeviceFeatures2Impl);
    GET_PROC_ADDR_ALIAS(GetPhysicalDeviceQueueFamilyProperties2, GetPhysicalDeviceQueueFamilyProperties2Impl);
    GET_PROC_ADDR_ALIAS(GetPhysicalDeviceQueueFamilyProperties2KHR, GetPhysicalDeviceQueueFamilyProperties2Impl);
    GET_PROC_ADDR(GetPhysicalDeviceVideoCapabilitiesKHR);
    GET_PROC_ADDR(GetPhysicalDeviceVideoFormatPropertiesKHR);
    // The names above resolve even with a null instance, which an application needs to obtain
    // vkCreateInstance. Past this point a dispatch table is required, and a null instance has
    // none.
    if (instance == VK_NULL_HANDLE) return nullptr;
    const VkuInstanceDispatchTable *dt = instance_dispatch_table(instance);
    if (dt == nullptr || dt->GetInstanceProcAddr == nullptr) return nullptr;
    return dt->GetInstanceProcAddr(instance, pName);
}

#undef GET_PROC_ADDR
#undef GET_PROC_ADDR_ALIAS
