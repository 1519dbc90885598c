    }

    PhysicalDeviceData(const PhysicalDeviceData &) = delete;
    PhysicalDeviceData &operator=(const PhysicalDeviceData &) = delete;

    const VkInstance instance_;

    typedef std::unordered_map<VkPhysicalDevice, std::unique_ptr<PhysicalDeviceData>> Map;
    static Map &map() {
        static Map physical_device_data_map;
        return physical_device_data_map;
    }
};

