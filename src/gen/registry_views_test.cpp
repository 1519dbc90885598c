/*
 * Tests the registry views on two registries: a small fixture made for the guard rules, and the
 * real registry for the value checker. The fixture cases compare exact macro names, order and
 * record identity. The last test goes through RegistryValueTypes and member_shape into
 * member_value_problem, so it also covers how these work together.
 */
#include "gen/registry_views.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "gen/gen_test_support.h"
#include "gen/printer.h"

namespace caplume::gen {
namespace {

using testing::LogCapture;

const VulkanRegistry& guards_registry() {
    // Loaded once, on the first call, and shared by the tests that only read it; the log capture
    // ends when loading is done.
    static std::unique_ptr<VulkanRegistry> reg = [] {
        LogCapture quiet;
        return std::make_unique<VulkanRegistry>(std::string(CAPLUME_TESTDATA_DIR) + "/gen/guards/vk.xml");
    }();
    return *reg;
}

TEST(RegistryViews, OneGuardRuleForStructuresEnumerantsAndExtensions) {
    const VulkanRegistry& reg = guards_registry();
    struct Case {
        const char* name;
        const char* protect;
    };
    // An empty protect means no guard is expected. VkCoreFeatures shows that a core version
    // outweighs a defining extension.
    const Case structs[] = {
        {"VkCoreFeatures", ""},  // core, also defined by an extension
        {"VkWinFeaturesKHR", "VK_USE_PLATFORM_WIN32_KHR"},
        {"VkBetaFeaturesKHR", "VK_ENABLE_BETA_EXTENSIONS"},
        {"VkSharedFeaturesEXT", ""},  // its first defining extension has no platform
    };
    for (const Case& c : structs) {
        // Names the failing case, since the assertions in the loop body do not print it
        // themselves.
        SCOPED_TRACE(c.name);
        const VulkanStruct* st = reg.structs.find(c.name);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(struct_protect(reg, *st), c.protect);
    }
    const Case enumerants[] = {
        {"VK_FORMAT_UNDEFINED", ""},
        {"VK_FORMAT_CORE_KHR", ""},
        {"VK_FORMAT_SHARED_EXT", ""},  // defined first by the plain extension
        {"VK_FORMAT_WIN_KHR", "VK_USE_PLATFORM_WIN32_KHR"},
        {"VK_FORMAT_BETA_KHR", "VK_ENABLE_BETA_EXTENSIONS"},
    };
    // Enumerant guards come from a table in the registry, not from extension_protect, so the cases
    // repeat the rule to show that both agree.
    for (const Case& c : enumerants) EXPECT_EQ(enumerant_protect(reg, c.name), c.protect) << c.name;
    const Case extensions[] = {
        {"VK_KHR_core", ""},
        {"VK_KHR_win", "VK_USE_PLATFORM_WIN32_KHR"},
        {"VK_KHR_beta", "VK_ENABLE_BETA_EXTENSIONS"},
        {"VK_KHR_provisional_only", "VK_ENABLE_BETA_EXTENSIONS"},
        {"VK_KHR_unknown", ""},
    };
    for (const Case& c : extensions) EXPECT_EQ(extension_protect(reg, c.name), c.protect) << c.name;
}

TEST(RegistryViews, StructuresExtendingAStructureInRegistryOrderOncePerType) {
    const VulkanRegistry& reg = guards_registry();
    std::vector<std::pair<std::string, std::string>> got;
    for (const ExtendingStruct& e : structs_extending(reg, "VkPhysicalDeviceFeatures2"))
        got.emplace_back(e.structure->name, e.protect);
    // The alias VkCoreFeaturesKHR and VkSameTypeFeaturesEXT (the structure
    // type of VkCoreFeatures again) are left out.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"VkCoreFeatures", ""},
        {"VkWinFeaturesKHR", "VK_USE_PLATFORM_WIN32_KHR"},
        {"VkBetaFeaturesKHR", "VK_ENABLE_BETA_EXTENSIONS"},
        {"VkSharedFeaturesEXT", ""},
    };
    // Comparing vectors checks the order as well as the content, so a change in registry order or
    // in which duplicate is kept fails here.
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(structs_extending(reg, "VkNothing").empty());
    // These compare addresses: the alias must lead to the very record of its base structure, and a
    // name that is no alias to its own record.
    EXPECT_EQ(canonical_struct(reg, "VkCoreFeaturesKHR"), reg.structs.find("VkCoreFeatures"));
    EXPECT_EQ(canonical_struct(reg, "VkWinFeaturesKHR"), reg.structs.find("VkWinFeaturesKHR"));
    EXPECT_EQ(canonical_struct(reg, "VkNothing"), nullptr);
}

TEST(RegistryViews, GuardedCodeWrapsOnlyWhenThereIsAMacro) {
    CCode code = render_code("int x;\n");
    // With no macro the text comes back unchanged, without even an empty guard around it.
    EXPECT_EQ(guarded_code("", code).str(), "int x;\n");
    EXPECT_EQ(guarded_code("VK_USE_PLATFORM_WIN32_KHR", code).str(),
              "#ifdef VK_USE_PLATFORM_WIN32_KHR\nint x;\n#endif\n");
    // A registry whose protect attribute is no name cannot inject code.
    EXPECT_THROW(guarded_code("X\n#include <evil>", code), base::Error);
}

TEST(RegistryViews, RegistryAnswersTheValueChecker) {
    const VulkanRegistry& reg = testing::real_registry();
    RegistryValueTypes types(reg);
    const VulkanStruct* props = reg.structs.find("VkPhysicalDeviceProperties");
    ASSERT_NE(props, nullptr);
    const VulkanStructMember* name = props->members->find("deviceName");
    ASSERT_NE(name, nullptr);
    profiles::MemberShape shape = member_shape(reg, *props, *name);
    // The registry gives this array size as a named constant, so this shows that member_shape
    // evaluates it to a number.
    EXPECT_EQ(shape.length, 256);
    // The longest string that fits is 255 bytes, because the 256th element holds the terminating
    // null; one byte more must be reported.
    EXPECT_EQ(profiles::member_value_problem(types, shape, std::string(255, 'a')), std::nullopt);
    EXPECT_EQ(profiles::member_value_problem(types, shape, std::string(256, 'a')).value_or(""),
              "the string is 256 bytes long, the member holds 255");
    const VulkanStructMember* type = props->members->find("deviceType");
    // An enum value is given by its name and checked against the list from enumerants().
    EXPECT_EQ(profiles::member_value_problem(types, member_shape(reg, *props, *type),
                                             "VK_PHYSICAL_DEVICE_TYPE_CPU"),
              std::nullopt);
    const VulkanStruct* limits = reg.structs.find("VkPhysicalDeviceLimits");
    const VulkanStructMember* counts = limits->members->find("framebufferColorSampleCounts");
    // Flags are given as an array of bit names. No sample count has the value 3, so the name is
    // missing from the flag bits and the message quotes it with the member's type.
    EXPECT_EQ(profiles::member_value_problem(types, member_shape(reg, *limits, *counts),
                                             base::Json::array({"VK_SAMPLE_COUNT_3_BIT"}))
                  .value_or(""),
              "\"VK_SAMPLE_COUNT_3_BIT\" is not a flag bit of VkSampleCountFlags");
    EXPECT_TRUE(types.is_structure("VkPhysicalDeviceLimits"));
    // Enums and bitmasks are separate lookups: a flags type has no enumerants and an enum type no
    // flag bits, and null lets the checker tell them apart.
    EXPECT_EQ(types.enumerants("VkSampleCountFlags"), nullptr);
    EXPECT_EQ(types.flag_bits("VkPhysicalDeviceType"), nullptr);
}

}  // namespace
}  // namespace caplume::gen
