// two structures
namespace blocks {

static const VkStructureType featureStructTypes[] = {
    VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES,
    VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
};

// Dispatches on sType alone and handles only the structure p points at; pNext is not followed. An
// sType without a case leaves the structure untouched. p must not be null.
void fill(VkBaseOutStructure* p) {
    switch (p->sType) {
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES: {
            // The Vulkan structs are unrelated C types, so the cast goes through void*.
            VkPhysicalDeviceVulkan13Features* s = static_cast<VkPhysicalDeviceVulkan13Features*>(static_cast<void*>(p));
            s->maintenance4 = VK_TRUE;
            s->synchronization2 = VK_TRUE;
        } break;
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2: {
            VkPhysicalDeviceFeatures2* s = static_cast<VkPhysicalDeviceFeatures2*>(static_cast<void*>(p));
        } break;
    }
}
}  // namespace blocks
