
            // Reads the device's real properties, features and memory properties through the
            // chains built earlier in the loop, then moves the results into the device data.
            // Format, queue family and video data follow only if the settings simulate them, and
            // the profile is applied last, on top of these values. The order matters: the profile
            // loader receives device data that already holds what the driver reported.
            if (api_version_above_1_1) {
                dt->GetPhysicalDeviceProperties2(physical_device, &property_chain);
                // Under any other default the driver is not asked, and the base features stay at
                // the zeros the chain was initialised with.
                if (settings.simulate.default_feature_values == DEFAULT_FEATURE_VALUES_DEVICE)
                    dt->GetPhysicalDeviceFeatures2(physical_device, &feature_chain);
                dt->GetPhysicalDeviceMemoryProperties2(physical_device, &memory_chain);
            } else if (dt->GetPhysicalDeviceProperties2KHR != nullptr) {
                dt->GetPhysicalDeviceProperties2KHR(physical_device, &property_chain);
                if (settings.simulate.default_feature_values == DEFAULT_FEATURE_VALUES_DEVICE)
                    dt->GetPhysicalDeviceFeatures2KHR(physical_device, &feature_chain);
                dt->GetPhysicalDeviceMemoryProperties2KHR(physical_device, &memory_chain);
            } else {
                // Without either chained query only the base structures can be read, so the driver
                // fills none of the linked extension structures.
                dt->GetPhysicalDeviceProperties(physical_device, &property_chain.properties);
                if (settings.simulate.default_feature_values == DEFAULT_FEATURE_VALUES_DEVICE)
                    dt->GetPhysicalDeviceFeatures(physical_device, &feature_chain.features);
                dt->GetPhysicalDeviceMemoryProperties(physical_device, &memory_chain.memoryProperties);
            }
            pdd.physical_device_properties_ = property_chain.properties;
            pdd.physical_device_features_ = feature_chain.features;
            pdd.physical_device_memory_properties_ = memory_chain.memoryProperties;
            // The structures keep no links into this function's chains.
            for (VkBaseOutStructure *s = reinterpret_cast<VkBaseOutStructure *>(property_chain.pNext); s;) {
                VkBaseOutStructure *next = s->pNext;
                s->pNext = nullptr;
                s = next;
            }
            for (VkBaseOutStructure *s = reinterpret_cast<VkBaseOutStructure *>(feature_chain.pNext); s;) {
                VkBaseOutStructure *next = s->pNext;
                s->pNext = nullptr;
                s = next;
            }

            device_has_astc = pdd.physical_device_features_.textureCompressionASTC_LDR;
            device_has_bc = pdd.physical_device_features_.textureCompressionBC;
            device_has_etc2 = pdd.physical_device_features_.textureCompressionETC2;
            const SimulateCapabilityFlags simulate = settings.simulate.capabilities;
            if (simulate & SIMULATE_FORMATS_BIT)
                LoadDeviceFormats(instance, &pdd, physical_device, &pdd.device_formats_, &pdd.device_formats_3_);
            if (simulate & SIMULATE_QUEUE_FAMILY_PROPERTIES_BIT) LoadQueueFamilyProperties(dt, physical_device, &pdd);
            if (simulate & (SIMULATE_VIDEO_CAPABILITIES_BIT | SIMULATE_VIDEO_FORMATS_BIT))
                LoadVideoProfiles(instance, physical_device, &pdd, simulate);

            LogMessage(&settings, DEBUG_REPORT_NOTIFICATION_BIT, "Found \"%s\" with Vulkan %s driver.\n",
                       pdd.physical_device_properties_.deviceName,
                       StringAPIVersion(pdd.physical_device_properties_.apiVersion).c_str());
            // After a failure, later devices are still created and read from the driver, but no
            // profile is loaded for them.
            if (result == VK_SUCCESS) {
                try {
                    result = json_loader->LoadDevice(pdd.physical_device_properties_.deviceName, &pdd);
                } catch (const std::exception &e) {
                    // A shape of profile JSON the readers did not foresee: the
                    // device keeps what was read so far.
                    LogMessage(&settings, DEBUG_REPORT_ERROR_BIT, "The profile could not be read: %s\n", e.what());
                    result = settings.log.debug_fail_on_error ? VK_ERROR_INITIALIZATION_FAILED : VK_SUCCESS;
                }
                // The result is kept because a later enumeration skips devices it already knows
                // and reports this stored value instead of loading the profile again.
                pdd.load_result_ = result;
            }

