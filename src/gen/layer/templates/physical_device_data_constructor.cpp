  private:
    PhysicalDeviceData(VkInstance instance) : instance_(instance) {
