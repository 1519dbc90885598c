
            // The extensions reported: those the profiles require, or the device's own, less the excluded ones.
            if (simulate & SIMULATE_EXTENSIONS_BIT) {
                pdd.simulation_extensions_.clear();
                for (const auto &entry : pdd.map_of_extension_properties_) pdd.simulation_extensions_.push_back(entry.second);
            } else {
                pdd.simulation_extensions_ = pdd.device_extensions_;
            }
            pdd.simulation_extensions_.erase(
                std::remove_if(pdd.simulation_extensions_.begin(), pdd.simulation_extensions_.end(),
                               [&](const VkExtensionProperties &e) { return json_loader->IsExtensionExcluded(e.extensionName); }),
                pdd.simulation_extensions_.end());
        }
        LogFlush(&settings);
        return result;
    } catch (...) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
}

