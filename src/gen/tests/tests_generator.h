#pragma once
// The tests generator: a test profile that sets every extension and every
// extension-defined feature, property and format capability of the registry
// to a known, reproducible value, and a GoogleTest source that loads that
// profile through the profiles layer and checks that the simulated device
// reports exactly those values.
//
// Values come from one running counter, so the profile and the test source
// agree only when the same generator writes both, profile first.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "gen/vulkan_registry.h"

namespace caplume::gen {

// The pseudo-random sequence of the format flags: the double-precision value
// sin(s * 12.9898) * 43758.5453123 times 1000, truncated toward zero.
int64_t test_random(int64_t s);
// The remainder of a by b (b > 0) that is never negative.
int64_t non_negative_mod(int64_t a, int64_t b);

// The variable name of a structure in the test source:
//   test_variable_name("VkPhysicalDeviceVulkan11Properties") -> "vulkan_11_properties"
//   test_variable_name("VkPhysicalDeviceMaintenance4PropertiesKHR") -> "maintenance_4_properties"
std::string test_variable_name(std::string_view struct_name);

class ProfileGenerator {
  public:
    explicit ProfileGenerator(const VulkanRegistry& registry);

    // The test profile; records the values the tests check.
    std::string generate_profile();
    // The test source; needs generate_profile() first.
    std::string generate_tests();

    // One recorded value of a property member, as C expressions: a single
    // value, one per array element, or one per component of an extent or
    // version ("width", "height", ...).
    struct Value {
        std::string member;
        std::vector<std::string> elements;                            // per element (one for a single value)
        std::vector<std::pair<std::string, std::string>> components;  // per component
        bool array = false;   // a fixed-size array, compared per element
        bool text = false;    // a string compared with strncmp
        bool native = false;  // compared with the native value
    };
    struct Format {
        std::string name;
        std::vector<std::string> linear, optimal, buffer;  // flag names
    };

    const std::vector<std::pair<std::string, std::vector<Value>>>& property_values() const {
        return properties_;
    }
    const std::vector<std::string>& feature_structs() const { return features_; }
    const std::vector<Format>& formats() const { return formats_; }

  private:
    std::string property_value(const VulkanStructMember& m, Value& recorded);
    std::vector<std::string> format_flags();

    const VulkanRegistry& reg_;
    int64_t counter_ = 1;
    bool generated_ = false;
    std::vector<std::pair<std::string, std::vector<Value>>> properties_;  // structure -> values
    std::vector<std::string> features_;
    std::vector<Format> formats_;
};

struct TestsOptions {
    std::string api = "vulkan";
    std::optional<std::string> registry;
    std::optional<std::string> output_profile;
    std::optional<std::string> output_cpp;
};
void main_tests(const TestsOptions& options);
base::CommandSpec tests_command();

}  // namespace caplume::gen
