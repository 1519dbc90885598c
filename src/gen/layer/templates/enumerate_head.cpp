// The device's real queue families, with the structures its extensions add.
static void LoadQueueFamilyProperties(const VkuInstanceDispatchTable *dt, VkPhysicalDevice pd, PhysicalDeviceData *pdd) {
    const bool core = pdd->GetEffectiveVersion() >= VK_API_VERSION_1_1;
    PFN_vkGetPhysicalDeviceQueueFamilyProperties2 query =
        core ? dt->GetPhysicalDeviceQueueFamilyProperties2 : dt->GetPhysicalDeviceQueueFamilyProperties2KHR;
    if (query == nullptr) return;
    uint32_t count = 0;
    query(pd, &count, nullptr);
    ArrayOfVkQueueFamilyProperties &families = pdd->device_queue_family_properties_;
    families.assign(count, QueueFamilyProperties());
    std::vector<VkQueueFamilyProperties2> chains(count);
    for (uint32_t i = 0; i < count; ++i) {
        QueueFamilyProperties &f = families[i];
        void *next = nullptr;
        auto link = [&next](auto &structure) {
            structure.pNext = next;
            next = &structure;
        };
        if (PhysicalDeviceData::HasExtension(pdd, "VK_KHR_maintenance9")) link(f.ownership_transfer_properties_);
        if (PhysicalDeviceData::HasExtension(pdd, "VK_KHR_maintenance11"))
            link(f.optimal_image_transfer_granularity_properties_);
        if (PhysicalDeviceData::HasExtension(pdd, VK_KHR_GLOBAL_PRIORITY_EXTENSION_NAME)) link(f.global_priority_properties_);
        if (PhysicalDeviceData::HasExtension(pdd, VK_KHR_VIDEO_QUEUE_EXTENSION_NAME)) {
            link(f.video_properties_);
            link(f.query_result_status_properties_);
        }
        if (PhysicalDeviceData::HasExtension(pdd, VK_NV_DEVICE_DIAGNOSTIC_CHECKPOINTS_EXTENSION_NAME)) {
            link(f.checkpoint_properties_);
            if (PhysicalDeviceData::HasExtension(pdd, VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME))
                link(f.checkpoint_properties_2_);
        }
        chains[i] = f.properties_2;
        chains[i].pNext = next;
    }
    query(pd, &count, chains.data());
    families.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        families[i].properties_2.queueFamilyProperties = chains[i].queueFamilyProperties;
        // The copies keep no links into this function's storage.
        families[i].ownership_transfer_properties_.pNext = nullptr;
        families[i].optimal_image_transfer_granularity_properties_.pNext = nullptr;
        families[i].global_priority_properties_.pNext = nullptr;
        families[i].video_properties_.pNext = nullptr;
        families[i].query_result_status_properties_.pNext = nullptr;
        families[i].checkpoint_properties_.pNext = nullptr;
        families[i].checkpoint_properties_2_.pNext = nullptr;
    }
}

VKAPI_ATTR VkResult VKAPI_CALL EnumeratePhysicalDevices(VkInstance instance, uint32_t *pPhysicalDeviceCount,
                                                        VkPhysicalDevice *pPhysicalDevices) {
    try {
        std::lock_guard<std::recursive_mutex> lock(global_lock);
        const VkuInstanceDispatchTable *dt = instance_dispatch_table(instance);
        if (dt == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
        VkResult result = dt->EnumeratePhysicalDevices(instance, pPhysicalDeviceCount, pPhysicalDevices);
        if (result != VK_SUCCESS || pPhysicalDevices == nullptr) return result;
        JsonLoader *json_loader = JsonLoader::Find(instance);
        if (json_loader == nullptr) return result;
        const ProfileLayerSettings &settings = json_loader->layer_settings;

        std::vector<VkPhysicalDevice> physical_devices;
        EnumerateAll<VkPhysicalDevice>(physical_devices, [&](uint32_t *count, VkPhysicalDevice *results) {
            return dt->EnumeratePhysicalDevices(instance, count, results);
        });
        for (const VkPhysicalDevice physical_device : physical_devices) {
            if (const PhysicalDeviceData *known = PhysicalDeviceData::Find(physical_device)) {
                if (result == VK_SUCCESS) result = known->load_result_;
                continue;
            }
            PhysicalDeviceData &pdd = PhysicalDeviceData::Create(physical_device, instance);
            EnumerateExtensions(dt, physical_device, pdd.device_extensions_);
            pdd.simulation_extensions_ = pdd.device_extensions_;
            dt->GetPhysicalDeviceProperties(physical_device, &pdd.physical_device_properties_);
            const uint32_t effective_api_version = pdd.GetEffectiveVersion();
            const bool api_version_above_1_1 = effective_api_version >= VK_API_VERSION_1_1;
            const bool api_version_above_1_2 = effective_api_version >= VK_API_VERSION_1_2;
            const bool api_version_above_1_3 = effective_api_version >= VK_API_VERSION_1_3;
            const bool api_version_above_1_4 = effective_api_version >= VK_API_VERSION_1_4;
            (void)api_version_above_1_1;
            (void)api_version_above_1_2;
            (void)api_version_above_1_3;
            (void)api_version_above_1_4;
            device_has_astc_hdr = PhysicalDeviceData::HasExtension(&pdd, VK_EXT_TEXTURE_COMPRESSION_ASTC_HDR_EXTENSION_NAME);
            device_has_pvrtc = PhysicalDeviceData::HasExtension(&pdd, VK_IMG_FORMAT_PVRTC_EXTENSION_NAME);

            VkPhysicalDeviceProperties2 property_chain = {};
            property_chain.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
            VkPhysicalDeviceFeatures2 feature_chain = {};
            feature_chain.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
            VkPhysicalDeviceMemoryProperties2 memory_chain = {};
            memory_chain.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2;

#ifdef VK_ENABLE_BETA_EXTENSIONS
            if (PhysicalDeviceData::HasExtension(&pdd, VK_KHR_PORTABILITY_SUBSET_EXTENSION_NAME)) {
                pdd.physical_device_portability_subset_properties_.pNext = property_chain.pNext;
                property_chain.pNext = &(pdd.physical_device_portability_subset_properties_);
                pdd.physical_device_portability_subset_features_.pNext = feature_chain.pNext;
                feature_chain.pNext = &(pdd.physical_device_portability_subset_features_);
            } else if (settings.simulate.emulate_portability) {
                const ProfileLayerSettings::Portability &p = settings.portability;
                pdd.physical_device_portability_subset_properties_.minVertexInputBindingStrideAlignment =
                    p.minVertexInputBindingStrideAlignment;
                VkPhysicalDevicePortabilitySubsetFeaturesKHR &f = pdd.physical_device_portability_subset_features_;
                f.constantAlphaColorBlendFactors = p.constantAlphaColorBlendFactors;
                f.events = p.events;
                f.imageViewFormatReinterpretation = p.imageViewFormatReinterpretation;
                f.imageViewFormatSwizzle = p.imageViewFormatSwizzle;
                f.imageView2DOn3DImage = p.imageView2DOn3DImage;
                f.multisampleArrayImage = p.multisampleArrayImage;
                f.mutableComparisonSamplers = p.mutableComparisonSamplers;
                f.pointPolygons = p.pointPolygons;
                f.samplerMipLodBias = p.samplerMipLodBias;
                f.separateStencilMaskRef = p.separateStencilMaskRef;
                f.shaderSampleRateInterpolationFunctions = p.shaderSampleRateInterpolationFunctions;
                f.tessellationIsolines = p.tessellationIsolines;
                f.tessellationPointMode = p.tessellationPointMode;
                f.triangleFans = p.triangleFans;
                f.vertexAttributeAccessBeyondStride = p.vertexAttributeAccessBeyondStride;
            }
#endif  // VK_ENABLE_BETA_EXTENSIONS
