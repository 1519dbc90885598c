/*
 * Answers a query for portability subset properties by copying the values held for the physical
 * device into the caller's struct, but only when the extension is simulated or portability is
 * emulated.
 */
#ifdef VK_ENABLE_BETA_EXTENSIONS
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PORTABILITY_SUBSET_PROPERTIES_KHR: {
                if (PhysicalDeviceData::HasSimulatedExtension(physicalDeviceData, "VK_KHR_portability_subset") ||
                    layer_settings->simulate.emulate_portability) {
                    VkPhysicalDevicePortabilitySubsetPropertiesKHR *data =
                        reinterpret_cast<VkPhysicalDevicePortabilitySubsetPropertiesKHR *>(place);
                    // The struct assignment overwrites pNext too, so the caller's link is saved
                    // first and restored; otherwise the rest of its chain would be lost.
                    void *pNext = data->pNext;
                    *data = physicalDeviceData->physical_device_portability_subset_properties_;
                    data->pNext = pNext;
                    if (layer_settings->portability.vertexAttributeAccessBeyondStride) {
                        data->minVertexInputBindingStrideAlignment =
                            layer_settings->portability.minVertexInputBindingStrideAlignment;
                    }
                }
            } break;
#endif  // VK_ENABLE_BETA_EXTENSIONS
