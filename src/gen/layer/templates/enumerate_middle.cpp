
            dt->GetPhysicalDeviceProperties2(physical_device, &property_chain);
            dt->GetPhysicalDeviceFeatures2(physical_device, &feature_chain);
            pdd.physical_device_features_ = feature_chain.features;
            LoadDeviceFormats(instance, &pdd, physical_device, &pdd.device_formats_, &pdd.device_formats_3_);

