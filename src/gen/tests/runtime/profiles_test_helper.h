#pragma once
// Support for the layer tests `caplume tests` generates: an instance that runs
// the profiles layer with the settings a test suite gives it, and a second
// instance without any layer, so that a test can compare what the layer
// reports (MODE_PROFILE) with what the device itself reports (MODE_NATIVE).
//
// The layer is found the usual way (VK_LAYER_PATH or an installed manifest);
// it is enabled by name here, so VK_INSTANCE_LAYERS must not name it, or the
// native instance would see the layer too. The settings' key names come from
// the layer's own settings header.
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "profiles_settings.h"

namespace profiles_test {

enum Mode { MODE_PROFILE, MODE_NATIVE };

class VulkanInstanceBuilder {
  public:
    VulkanInstanceBuilder() = default;
    VulkanInstanceBuilder(const VulkanInstanceBuilder&) = delete;
    VulkanInstanceBuilder& operator=(const VulkanInstanceBuilder&) = delete;
    ~VulkanInstanceBuilder() { reset(); }

    // Creates both instances; the settings go to the layer's instance only.
    VkResult init(const std::vector<VkLayerSettingEXT>& settings, uint32_t api_version = VK_API_VERSION_1_3) {
        reset();
        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.pApplicationName = "caplume generated layer tests";
        app.apiVersion = api_version;

        VkLayerSettingsCreateInfoEXT layer_settings{};
        layer_settings.sType = VK_STRUCTURE_TYPE_LAYER_SETTINGS_CREATE_INFO_EXT;
        layer_settings.settingCount = static_cast<uint32_t>(settings.size());
        layer_settings.pSettings = settings.empty() ? nullptr : settings.data();

        const char* layers[] = {kLayerName};
        VkInstanceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        info.pNext = &layer_settings;
        info.pApplicationInfo = &app;
        info.enabledLayerCount = 1;
        info.ppEnabledLayerNames = layers;
        VkResult result = vkCreateInstance(&info, nullptr, &profile_);
        if (result != VK_SUCCESS) {
            profile_ = VK_NULL_HANDLE;
            return result;
        }

        VkInstanceCreateInfo native_info{};
        native_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        native_info.pApplicationInfo = &app;
        result = vkCreateInstance(&native_info, nullptr, &native_);
        if (result != VK_SUCCESS) native_ = VK_NULL_HANDLE;
        return result;
    }

    // The first physical device of the instance of that mode; null when
    // there is none.
    VkPhysicalDevice getPhysicalDevice(Mode mode) const {
        VkInstance instance = mode == MODE_PROFILE ? profile_ : native_;
        if (instance == VK_NULL_HANDLE) return VK_NULL_HANDLE;
        uint32_t count = 0;
        if (vkEnumeratePhysicalDevices(instance, &count, nullptr) != VK_SUCCESS || count == 0)
            return VK_NULL_HANDLE;
        std::vector<VkPhysicalDevice> devices(count);
        VkResult result = vkEnumeratePhysicalDevices(instance, &count, devices.data());
        if ((result != VK_SUCCESS && result != VK_INCOMPLETE) || count == 0) return VK_NULL_HANDLE;
        return devices[0];
    }

    void reset() {
        if (profile_ != VK_NULL_HANDLE) vkDestroyInstance(profile_, nullptr);
        if (native_ != VK_NULL_HANDLE) vkDestroyInstance(native_, nullptr);
        profile_ = VK_NULL_HANDLE;
        native_ = VK_NULL_HANDLE;
    }

  private:
    VkInstance profile_ = VK_NULL_HANDLE;
    VkInstance native_ = VK_NULL_HANDLE;
};

}  // namespace profiles_test

// The base of the generated test fixtures.
class VkTestFramework : public ::testing::Test {};
