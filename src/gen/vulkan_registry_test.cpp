/*
 * Checks the model that VulkanRegistry builds from vk.xml and video.xml, and the errors logged for
 * what it cannot use. Many cases run on a small registry that a fixture builds anew for each test
 * and keeps together with its log, because a bad element is reported there and not by an
 * exception. Others feed in damaged, empty or deeply nested input, where documents that cannot be
 * read as a registry must throw base::Error. The last group pins facts of the real registry, so
 * its expectations may have to follow an update of that file. Version numbers, flag conditions and
 * API names are tested without a registry.
 */
#include "gen/vulkan_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "gen/gen_test_support.h"

namespace caplume::gen {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LogCapture;
using testing::mini_registry_path;
using testing::real_registry;
using testing::ScratchDir;

// Takes its list by value, so the model's own list keeps its order. For checks that care which
// structures are in a list and not in what order they were found.
NameList sorted(NameList v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The mini registry of testdata/gen/mini, read once per test with its log.
class MiniRegistry : public ::testing::Test {
  protected:
    // The capture lives only while the registry is built, so log holds the build's records alone.
    // A test that looks for later messages starts a LogCapture of its own.
    void SetUp() override {
        LogCapture capture;
        reg = std::make_unique<VulkanRegistry>(mini_registry_path());
        log = capture.text();
    }
    // The added newline ties the match to the end of a line: a logged message that goes on after
    // the given text does not count. The start is not tied, so leaving out the beginning of a
    // message would still match.
    bool logged(const std::string& record) const { return log.find(record + "\n") != std::string::npos; }
    // Throws instead of giving null, so a missing structure fails the test by name rather than
    // crashing it. The reference is good for as long as the fixture's reg.
    const VulkanStruct& st(const std::string& name) const {
        const VulkanStruct* s = reg->structs.find(name);
        if (!s) throw std::runtime_error("no struct " + name);
        return *s;
    }
    // A missing structure throws inside st, a missing member here, so the message tells which of
    // the two names was not found.
    const VulkanStructMember& member(const std::string& s, const std::string& m) const {
        const VulkanStructMember* p = st(s).members->find(m);
        if (!p) throw std::runtime_error("no member " + s + "::" + m);
        return *p;
    }
    std::unique_ptr<VulkanRegistry> reg;
    std::string log;
};

TEST_F(MiniRegistry, MembersArraysAndCountedArrays) {
    // sType and pNext are not members; sType comes from the `values` attribute.
    EXPECT_EQ(st("VkPhysicalDeviceFooPropertiesEXT").sType,
              "VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FOO_PROPERTIES_EXT");
    // A structure without a structure type has nullopt here, not an empty string.
    EXPECT_EQ(st("VkPhysicalDeviceFeatures").sType, std::nullopt);
    // layoutCount is not in the list either: the count of an array is dropped as a member and
    // lives on as the array's arraySizeMember, checked below.
    EXPECT_THAT(st("VkPhysicalDeviceFooPropertiesEXT").members->keys(),
                ElementsAre("maxFoo", "pLayouts", "pWidgets"));
    EXPECT_THAT(*st("VkPhysicalDeviceVulkan11Features").extends,
                ElementsAre("VkPhysicalDeviceFeatures2", "VkDeviceCreateInfo"));

    const auto& layouts = member("VkPhysicalDeviceFooPropertiesEXT", "pLayouts");
    EXPECT_TRUE(layouts.isArray);
    EXPECT_EQ(layouts.arraySizeMember, "layoutCount");
    EXPECT_EQ(layouts.arraySizeCap, 64);  // VkImageLayout arrays get a cap
    EXPECT_TRUE(layouts.isDynamicallySizedArrayWithCap());
    // Another array of the same structure gets no cap, and without one
    // isDynamicallySizedArrayWithCap is false.
    const auto& widgets = member("VkPhysicalDeviceFooPropertiesEXT", "pWidgets");
    EXPECT_EQ(widgets.arraySizeCap, std::nullopt);
    EXPECT_FALSE(widgets.isDynamicallySizedArrayWithCap());

    // The two fixed lists keep their count members.
    EXPECT_THAT(st("VkPhysicalDeviceHostImageCopyProperties").members->keys(),
                ElementsAre("copySrcLayoutCount", "pCopySrcLayouts"));
    EXPECT_THAT(st("VkQueueFamilyGlobalPriorityProperties").members->keys(),
                ElementsAre("priorityCount", "priorities"));
    // This array has a fixed size and a count member at once, and the model keeps both: the
    // declared size as the constant's name, the count as the member's name.
    const auto& priorities = member("VkQueueFamilyGlobalPriorityProperties", "priorities");
    EXPECT_EQ(std::get<std::string>(priorities.arraySize), "VK_MAX_GLOBAL_PRIORITY_SIZE");
    EXPECT_EQ(priorities.arraySizeMember, "priorityCount");

    // len with null-terminated, alone and after a count.
    EXPECT_THAT(st("VkInstanceCreateInfo").members->keys(),
                ElementsAre("pApplicationName", "ppEnabledLayerNames"));
    // A length of null-terminated alone describes one string, so the member is not an array.
    const auto& app = member("VkInstanceCreateInfo", "pApplicationName");
    EXPECT_TRUE(app.nullTerminated);
    EXPECT_FALSE(app.isArray);
    // Here the count makes the member an array and null-terminated describes its elements, so both
    // flags are set. The type is the bare char, without const or pointer signs.
    const auto& layers = member("VkInstanceCreateInfo", "ppEnabledLayerNames");
    EXPECT_TRUE(layers.nullTerminated);
    EXPECT_TRUE(layers.isArray);
    EXPECT_EQ(layers.arraySizeMember, "enabledLayerCount");
    EXPECT_EQ(layers.type, "char");

    // Fixed shapes.
    const auto& count = member("VkPhysicalDeviceLimits", "maxComputeWorkGroupCount");
    EXPECT_TRUE(count.isArray);
    // arraySize is a variant: a number for one dimension, a pair for two, as with the matrix
    // below, and a string when the size is given by a constant's name.
    EXPECT_EQ(std::get<int64_t>(count.arraySize), 3);
    EXPECT_EQ(count.limittype, "max");
    const auto& matrix = member("VkOddArrays", "matrix");
    using Pair = std::pair<int64_t, int64_t>;
    EXPECT_EQ(std::get<Pair>(matrix.arraySize), Pair(3, 4));
    const auto& name = member("VkPhysicalDeviceProperties", "deviceName");
    EXPECT_EQ(std::get<std::string>(name.arraySize), "VK_MAX_PHYSICAL_DEVICE_NAME_SIZE");
    // The model stores the constant's name, and evalArraySize looks up its value, here 256. Sizes
    // that are numbers already come back as they are: 3 stays 3, and the matrix keeps its 4.
    EXPECT_EQ(std::get<int64_t>(reg->evalArraySize(name.arraySize)), 256);
    EXPECT_EQ(std::get<int64_t>(reg->evalArraySize(count.arraySize)), 3);
    EXPECT_EQ(std::get<Pair>(reg->evalArraySize(matrix.arraySize)).second, 4);

    // A bit field is not an array; an unknown member type is kept as written.
    EXPECT_FALSE(member("VkOddArrays", "bits").isArray);
    EXPECT_EQ(member("VkOddArrays", "mystery").type, "VkUnknownThing");
    // Alternative 0 of the variant means that there is no size. A scalar has it, and so does an
    // array whose size could not be read.
    EXPECT_EQ(member("VkPhysicalDeviceLimits", "maxImageDimension1D").arraySize.index(), 0u);
}

TEST_F(MiniRegistry, UnsupportedArrayShapes) {
    // The member is still marked as an array although its size is unknown, so isArray alone does
    // not promise a usable arraySize.
    const auto& broken = member("VkOddArrays", "broken");
    EXPECT_TRUE(broken.isArray);
    EXPECT_EQ(broken.arraySize.index(), 0u);
    EXPECT_TRUE(logged("ERROR: Unsupported array format for struct member 'VkOddArrays::broken'"));
    // The data graph structure's name member falls back to its known constant.
    const auto& dg = member("VkPhysicalDeviceDataGraphOperationSupportARM", "name");
    EXPECT_EQ(std::get<std::string>(dg.arraySize),
              "VK_MAX_PHYSICAL_DEVICE_DATA_GRAPH_OPERATION_SET_NAME_SIZE_ARM");
    // The fallback takes the place of the error, so the log must not mention this member at all.
    EXPECT_THAT(log, ::testing::Not(HasSubstr("VkPhysicalDeviceDataGraphOperationSupportARM::name")));

    // The fixture's log ended with the build; evalArraySize logs at the time of the call and needs
    // a capture of its own.
    LogCapture capture;
    EXPECT_EQ(reg->evalArraySize(ArraySize{std::string("VK_NOT_A_CONSTANT")}).index(), 0u);
    // This constant does exist, but its text is (~0ULL) and not a plain number, so it is refused
    // like an unknown name.
    EXPECT_EQ(reg->evalArraySize(ArraySize{std::string("VK_WHOLE_SIZE")}).index(), 0u);
    EXPECT_TRUE(capture.has("ERROR: Invalid array size 'VK_NOT_A_CONSTANT'"));
    EXPECT_TRUE(capture.has("ERROR: Invalid array size 'VK_WHOLE_SIZE'"));
}

TEST_F(MiniRegistry, SelectionOfVersionsExtensionsAndTypes) {
    // The unsupported feature shows up only in the log. It is left out, and the build goes on.
    EXPECT_THAT(reg->versions.keys(), ElementsAre("VK_VERSION_1_0", "VK_VERSION_1_1", "VK_VERSION_1_2"));
    EXPECT_TRUE(logged("ERROR: Unsupported feature with number '2'"));
    EXPECT_THAT(reg->extensions.keys(),
                ElementsAre("VK_KHR_16bit_storage", "VK_EXT_foo", "VK_KHR_foo", "VK_KHR_bar"));
    EXPECT_TRUE(logged("ERROR: Cannot find name enum for extension 'VK_EXT_noname'"));
    // Required only by the other API, by the skipped feature or by an
    // unsupported extension; removed by a later version.
    EXPECT_FALSE(reg->structs.contains("VkUnusedThing"));
    EXPECT_FALSE(reg->structs.contains("VkRemovedThing"));
    // The removal itself is kept, so a removed type can be told from one that was never mentioned.
    EXPECT_TRUE(reg->remove.types.count("VkRemovedThing"));
    // The extension without a name enumerant still contributes what it requires.
    EXPECT_TRUE(reg->enums.contains("VkPointClippingBehaviorKHR"));

    const VulkanExtension& bar = *reg->extensions.find("VK_KHR_bar");
    EXPECT_EQ(bar.upperCaseName, "VK_KHR_BAR");
    EXPECT_EQ(bar.type, "instance");
    EXPECT_EQ(bar.platform, "win32");
    // The attribute's text is kept, so this is a string and not a bool.
    EXPECT_EQ(bar.provisional, "true");
    EXPECT_EQ(bar.spec_version, "1");  // no SPEC_VERSION enumerant
    const VulkanExtension& foo = *reg->extensions.find("VK_EXT_foo");
    EXPECT_EQ(foo.upperCaseName, "VK_EXT_FOO");
    EXPECT_EQ(foo.spec_version, "3");
    EXPECT_EQ(foo.deprecatedBy, "VK_KHR_foo");
    // Attributes that the extension does not have come out as nullopt.
    EXPECT_EQ(foo.obsoletedBy, std::nullopt);
    EXPECT_EQ(foo.platform, std::nullopt);
    // VK_VERSION_9_9 is no version of this registry. promotedTo keeps such a target as written,
    // and the promotion queries pass over it.
    EXPECT_THAT(reg->extensions.find("VK_KHR_foo")->promotedTo, ElementsAre("VK_KHR_bar", "VK_VERSION_9_9"));

    EXPECT_EQ(reg->platforms.find("win32")->protect, "VK_USE_PLATFORM_WIN32_KHR");
    // vulkansc's define was stripped before the header version was read.
    EXPECT_EQ(reg->headerVersionNumber.str(), "1.2.206");
    // The name is made of major and minor only; the patch 206 shows in str() alone.
    EXPECT_EQ(reg->headerVersionNumber.versionName, "VK_VERSION_1_2");
}

TEST_F(MiniRegistry, DefiningVersionsAndExtensions) {
    EXPECT_EQ(st("VkPhysicalDeviceLimits").definedByVersion->str(), "1.0");
    // The version that requires the structure counts here, which is 1.2 in spite of the 11 in the
    // name. Its features are still credited to 1.1, as the next test checks.
    EXPECT_EQ(st("VkPhysicalDeviceVulkan11Features").definedByVersion->str(), "1.2");
    EXPECT_TRUE(st("VkPhysicalDeviceVulkan11Features").definedByExtensions.empty());
    // A structure that only extensions require has no version, and more than one extension can be
    // listed for it.
    EXPECT_EQ(st("VkPhysicalDeviceFooFeaturesEXT").definedByVersion, std::nullopt);
    EXPECT_THAT(st("VkPhysicalDeviceFooFeaturesEXT").definedByExtensions,
                ElementsAre("VK_EXT_foo", "VK_KHR_bar"));
    EXPECT_EQ(st("VkPhysicalDevice16BitStorageFeatures").definedByVersion->str(), "1.1");
    EXPECT_THAT(st("VkPhysicalDevice16BitStorageFeaturesKHR").definedByExtensions,
                ElementsAre("VK_KHR_16bit_storage"));
}

TEST_F(MiniRegistry, FeaturesAndLimitsPerVersionAndExtension) {
    const VulkanVersion& v10 = *reg->versions.find("VK_VERSION_1_0");
    const VulkanVersion& v11 = *reg->versions.find("VK_VERSION_1_1");
    const VulkanVersion& v12 = *reg->versions.find("VK_VERSION_1_2");
    EXPECT_THAT(v10.features.keys(), ElementsAre("robustBufferAccess", "fullDrawIndexUint32"));
    // Each feature carries the set of structures that have a member of its name, so one entry can
    // stand for several structures.
    EXPECT_THAT(*v10.features.find("robustBufferAccess")->structs, ElementsAre("VkPhysicalDeviceFeatures"));
    EXPECT_THAT(v10.limits.keys(),
                ElementsAre("maxImageDimension1D", "maxComputeWorkGroupCount", "maxColorAttachments",
                            "subPixelPrecisionBits", "mipmapPrecisionBits", "minMemoryMapAlignment",
                            "timestampPeriod", "pointSizeRange", "residencyStandard2DBlockShape"));
    // Limits of different structures end up in one list per version: this one comes from the
    // sparse properties, the first one above from the device limits.
    EXPECT_THAT(*v10.limits.find("residencyStandard2DBlockShape")->structs,
                ElementsAre("VkPhysicalDeviceSparseProperties"));

    // The 1.1 bundle structure is listed under 1.2 but belongs to 1.1.
    EXPECT_THAT(v11.features.keys(),
                ElementsAre("storageBuffer16BitAccess", "variablePointers", "multiview"));
    // Three structures carry this feature: the core one, its KHR alias and the 1.1 bundle. Their
    // order is not part of the check.
    EXPECT_THAT(sorted(*v11.features.find("storageBuffer16BitAccess")->structs),
                ElementsAre("VkPhysicalDevice16BitStorageFeatures", "VkPhysicalDevice16BitStorageFeaturesKHR",
                            "VkPhysicalDeviceVulkan11Features"));
    EXPECT_THAT(
        sorted(*v11.features.find("variablePointers")->structs),
        ElementsAre("VkPhysicalDeviceVariablePointerFeatures", "VkPhysicalDeviceVariablePointersFeatures"));
    EXPECT_THAT(v11.limits.keys(), ElementsAre("subgroupSize", "pointClippingBehavior"));
    // With the bundle structure credited to 1.1, no feature is left for 1.2.
    EXPECT_TRUE(v12.features.empty());
    // The count appears as a limit of its own because this structure is one of the two fixed lists
    // that keep their count members.
    EXPECT_THAT(v12.limits.keys(), ElementsAre("copySrcLayoutCount", "pCopySrcLayouts"));

    // An extension feature that a core version also has takes the core
    // version's very set; one that only shares the member name does not.
    const VulkanExtension& storage = *reg->extensions.find("VK_KHR_16bit_storage");
    // The pointers are compared, not the contents: a structure added to the set later is seen by
    // the version and by the extension.
    EXPECT_EQ(storage.features.find("storageBuffer16BitAccess")->structs,
              v11.features.find("storageBuffer16BitAccess")->structs);
    const VulkanExtension& foo = *reg->extensions.find("VK_EXT_foo");
    EXPECT_THAT(foo.features.keys(), ElementsAre("fooFeature", "multiview"));
    EXPECT_THAT(*foo.features.find("multiview")->structs, ElementsAre("VkPhysicalDeviceFooFeaturesEXT"));
    // Both are called multiview, but the extension's member sits in its own structure, so merging
    // the sets would claim that the core feature is found there too.
    EXPECT_NE(foo.features.find("multiview")->structs, v11.features.find("multiview")->structs);
    EXPECT_THAT(foo.limits.keys(), ElementsAre("maxFoo", "pLayouts", "pWidgets"));
    // VK_KHR_bar requires the same feature structure as VK_EXT_foo and so lists the same features.
    EXPECT_THAT(reg->extensions.find("VK_KHR_bar")->features.keys(), ElementsAre("fooFeature", "multiview"));
}

TEST_F(MiniRegistry, PromotionChains) {
    // VK_EXT_foo -> VK_KHR_foo -> (VK_KHR_bar, VK_VERSION_9_9 unknown) -> VK_VERSION_1_2
    EXPECT_EQ(reg->getExtensionPromotedToVersion("VK_EXT_foo")->name, "VK_VERSION_1_2");
    // The extensions are listed in the order they are reached. The starting extension is not in
    // the list, and neither are the versions.
    EXPECT_THAT(reg->getExtensionPromotedToExtensionList("VK_EXT_foo"),
                ElementsAre("VK_KHR_foo", "VK_KHR_bar"));
    // Promoted straight to a version, so there is a version to find but no extension on the way.
    EXPECT_EQ(reg->getExtensionPromotedToVersion("VK_KHR_16bit_storage")->name, "VK_VERSION_1_1");
    EXPECT_TRUE(reg->getExtensionPromotedToExtensionList("VK_KHR_16bit_storage").empty());
    // An unknown extension is answered with null here and an empty list below, so callers have to
    // check the pointer before using it.
    EXPECT_EQ(reg->getExtensionPromotedToVersion("VK_EXT_unknown"), nullptr);
    EXPECT_TRUE(reg->getExtensionPromotedToExtensionList("VK_EXT_unknown").empty());
}

TEST_F(MiniRegistry, AliasStructures) {
    const VulkanStruct& base = st("VkPhysicalDevice16BitStorageFeatures");
    const VulkanStruct& alias = st("VkPhysicalDevice16BitStorageFeaturesKHR");
    EXPECT_FALSE(base.isAlias);
    EXPECT_TRUE(alias.isAlias);
    // One shared object, not a copy.
    EXPECT_EQ(alias.members, base.members);
    EXPECT_EQ(alias.extends, base.extends);
    EXPECT_EQ(alias.aliases, base.aliases);
    // The list holds the base's own name first and then the alias, so either structure gives the
    // full set of names.
    EXPECT_THAT(*base.aliases, ElementsAre("VkPhysicalDevice16BitStorageFeatures",
                                           "VkPhysicalDevice16BitStorageFeaturesKHR"));
    // The alias structure type comes from the defining extension.
    EXPECT_EQ(alias.sType, "VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_16BIT_STORAGE_FEATURES_KHR");
    // Whatever alias enumerant 1.1 defines, the variable pointers alias uses the plural one.
    EXPECT_EQ(st("VkPhysicalDeviceVariablePointerFeatures").sType,
              "VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VARIABLE_POINTERS_FEATURES");

    EXPECT_EQ(reg->getNonAliasTypeName("VkPhysicalDevice16BitStorageFeaturesKHR", reg->structs),
              "VkPhysicalDevice16BitStorageFeatures");
    // A name that is no alias gives itself, so a caller can pass any known type without asking
    // first whether it is one. The same query works on structures, enumerations and bitmasks,
    // depending on the map it is given.
    EXPECT_EQ(reg->getNonAliasTypeName("VkPhysicalDevice16BitStorageFeatures", reg->structs),
              "VkPhysicalDevice16BitStorageFeatures");
    EXPECT_EQ(reg->getNonAliasTypeName("VkPointClippingBehaviorKHR", reg->enums), "VkPointClippingBehavior");
    EXPECT_EQ(reg->getNonAliasTypeName("VkQueueFlagsKHR", reg->bitmasks), "VkQueueFlags");
    // An unknown name gives nullopt and not the name that was passed in.
    EXPECT_EQ(reg->getNonAliasTypeName("VkNothing", reg->structs), std::nullopt);
}

TEST_F(MiniRegistry, EnumerationsBitmasksAndConstants) {
    // Own values, then values of versions, then of extensions; then alias
    // values of the enums element and of extensions (core-only aliases are not added).
    const VulkanEnum& queue = *reg->enums.find("VkQueueFlagBits");
    EXPECT_THAT(*queue.values,
                ElementsAre("VK_QUEUE_GRAPHICS_BIT", "VK_QUEUE_COMPUTE_BIT", "VK_QUEUE_PROTECTED_BIT",
                            "VK_QUEUE_FOO_BIT_EXT", "VK_QUEUE_GFX_BIT", "VK_QUEUE_FOO_ALIAS_BIT_EXT"));
    // Alias values stand in values beside the real ones, and only aliasValues tells them apart.
    // Code that needs each number once, such as the cases of a switch, has to leave them out:
    // VK_QUEUE_GFX_BIT equals VK_QUEUE_GRAPHICS_BIT.
    EXPECT_EQ(*queue.aliasValues.find("VK_QUEUE_FOO_ALIAS_BIT_EXT"), "VK_QUEUE_FOO_BIT_EXT");
    EXPECT_EQ(*queue.aliasValues.find("VK_QUEUE_GFX_BIT"), "VK_QUEUE_GRAPHICS_BIT");
    EXPECT_FALSE(queue.aliasValues.contains("VK_QUEUE_CORE_ALIAS_BIT"));

    const VulkanEnum& clip = *reg->enums.find("VkPointClippingBehavior");
    const VulkanEnum& clip_alias = *reg->enums.find("VkPointClippingBehaviorKHR");
    EXPECT_TRUE(clip_alias.isAlias);
    EXPECT_EQ(clip_alias.values, clip.values);
    EXPECT_EQ(clip_alias.aliases, clip.aliases);
    EXPECT_THAT(*clip.aliases, ElementsAre("VkPointClippingBehavior", "VkPointClippingBehaviorKHR"));
    // The alias points to an enumeration that cannot be found; this is logged, and the build
    // carries on.
    EXPECT_TRUE(logged("ERROR: Failed to find alias 'VkShadowEnum' of enum 'VkShadowEnumKHR'"));

    const VulkanBitmask& flags = *reg->bitmasks.find("VkQueueFlags");
    // The pointer must lead to the record inside reg->enums and not to a copy: the cache writes it
    // as a position in that map and throws for an address it does not find there.
    EXPECT_EQ(flags.bitsType, &queue);
    const VulkanBitmask& flags_alias = *reg->bitmasks.find("VkQueueFlagsKHR");
    EXPECT_TRUE(flags_alias.isAlias);
    // An alias bitmask leads straight to the same enumeration as its base.
    EXPECT_EQ(flags_alias.bitsType, &queue);
    EXPECT_EQ(flags_alias.aliases, flags.aliases);
    // Null has two causes: this bitmask has no bits enumeration, while the next one names an
    // enumeration that is missing, which leaves an error in the log.
    EXPECT_EQ(reg->bitmasks.find("VkPlainFlags")->bitsType, nullptr);
    EXPECT_EQ(reg->bitmasks.find("VkBrokenFlags")->bitsType, nullptr);
    EXPECT_TRUE(logged("ERROR: Could not find bits enum 'VkMissingFlagBits' for bitmask 'VkBrokenFlags'"));
    EXPECT_TRUE(logged("ERROR: Failed to find alias 'VkGhostFlags' of bitmask 'VkGhostFlagsKHR'"));
    // A bitmask's `requires` makes its flag bits required too.
    EXPECT_TRUE(reg->enums.contains("VkVideoChromaSubsamplingFlagBitsKHR"));

    EXPECT_EQ(*reg->constants.find("VK_MAX_GLOBAL_PRIORITY_SIZE_KHR"), "16");
    // Constants are kept as the text of the registry and not evaluated, so this value is an
    // expression in C.
    EXPECT_EQ(*reg->constants.find("VK_WHOLE_SIZE"), "(~0ULL)");
    EXPECT_EQ(*reg->formatCompression.find("VK_FORMAT_BC1_RGB_UNORM_BLOCK"), "BC");
    // A format without compression is absent from the map; it has no entry with an empty text.
    EXPECT_FALSE(reg->formatCompression.contains("VK_FORMAT_R8_UNORM"));
    EXPECT_THAT(reg->aliasFormats, ElementsAre("VK_FORMAT_FOO_ALIAS_EXT"));
    EXPECT_THAT(reg->betaFormatFeatures, ElementsAre("VK_FORMAT_BETA_KHR"));
    EXPECT_TRUE(reg->includes.count("vk_platform"));
    EXPECT_TRUE(reg->externalTypes.count("uint32_t"));
    EXPECT_TRUE(reg->externalTypes.count("StdVideoH264LevelIdc"));
}

TEST(VulkanVersionNumber, ParsingComparisonAndNames) {
    VulkanVersionNumber v("1.3.200");
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 3);
    EXPECT_EQ(v.patch, 200);
    EXPECT_EQ(v.str(), "1.3.200");
    EXPECT_EQ(v.versionName, "VK_VERSION_1_3");
    EXPECT_EQ(v.versionMacro, "VK_API_VERSION_1_3");
    // Major and minor stand side by side without a separator, so 1.3 gives 13.
    EXPECT_EQ(v.versionStructSuffic, "13");
    // The patch never takes part in comparisons.
    EXPECT_EQ(v, VulkanVersionNumber("1.3"));
    EXPECT_FALSE(v < VulkanVersionNumber("1.3.999"));
    EXPECT_LT(VulkanVersionNumber("1.2.999"), VulkanVersionNumber("1.3"));
    // The parts compare as numbers. Compared as text, 1.9 would come after 1.10.
    EXPECT_LT(VulkanVersionNumber("1.9"), VulkanVersionNumber("1.10"));
    EXPECT_GT(VulkanVersionNumber("2.0"), VulkanVersionNumber("1.10"));
    EXPECT_EQ(VulkanVersionNumber("1.3").str(), "1.3");
    // A patch that was not given is nullopt and not 0, which lets str() return 1.3 and not 1.3.0.
    EXPECT_EQ(VulkanVersionNumber("1.3").patch, std::nullopt);

    // Among these are a major of zero, a leading zero, an empty part, a fourth part and a number
    // too large for 32 bits. None of them throws: the error is logged, and the object is left with
    // major 0 and empty names.
    for (const char* bad :
         {"", "1", "0.1", "01.2", "1.x", "1.2.3.4", "1.2.", "v1.2", "1..2", "99999999999.1"}) {
        LogCapture capture;
        VulkanVersionNumber b(bad);
        EXPECT_TRUE(capture.has("ERROR: Invalid API version string: '" + std::string(bad) + "'")) << bad;
        EXPECT_EQ(b.major, 0) << bad;
        EXPECT_EQ(b.versionName, "") << bad;
    }
    LogCapture capture;
    // The digits are still parsed for an API that is not known, so str() works, but the names that
    // depend on the API stay empty.
    VulkanVersionNumber sc("1.0", "vulkansc");
    EXPECT_TRUE(capture.has("ERROR: Unknown target API 'vulkansc'"));
    EXPECT_EQ(sc.versionName, "");
    EXPECT_EQ(sc.str(), "1.0");
}

TEST(FlagConditions, EvaluateAndGenerate) {
    struct Case {
        const char* condition;
        // The names that count as present when the condition is evaluated; the tests give them in
        // different orders, which must not matter.
        NameList values;
        bool expected;
    };
    // '+' means and, ',' means or. A+B,C reads as (A+B),C, so C alone is enough while A alone
    // satisfies neither side. With A+(B,C), C alone fails, since A is needed as well.
    const Case cases[] = {
        {"A", {"A"}, true},        {"A", {"B"}, false},
        {"A+B", {"A"}, false},     {"A+B", {"B", "A"}, true},
        {"A,B", {"B"}, true},      {"A+B,C", {"C"}, true},  // '+' binds tighter than ','
        {"A+B,C", {"A"}, false},   {"A+(B,C)", {"A", "C"}, true},
        {"A+(B,C)", {"C"}, false}, {"(A,B)+C", {"B", "C"}, true},
        {"((A))", {"A"}, true},    {"A,,B", {"B"}, true},       // empty names are dropped
        {"", {"A"}, false},        {"A+(B", {"A", "B"}, true},  // unbalanced: tolerated
    };
    for (const auto& c : cases)
        EXPECT_EQ(evalConditionFromList(c.condition, c.values), c.expected) << c.condition;
    // Absurd nesting neither overflows the stack nor holds.
    EXPECT_FALSE(evalConditionFromList(std::string(1000000, '(') + "A", {"A"}));
    // Whatever bounds the nesting has to leave room for conditions like this one: 150 levels must
    // still be read in full.
    EXPECT_TRUE(evalConditionFromList(std::string(150, '(') + "A" + std::string(150, ')'), {"A"}));

    // No parentheses are added here: && binds tighter than || in C just as '+' does than ',', and
    // & binds tighter than both. Only the groups of the condition itself, as in the next case,
    // keep theirs.
    EXPECT_EQ(genCConditionForFlags("A+B,C", "flags"), "flags & A && flags & B || flags & C");
    EXPECT_EQ(genCConditionForFlags("(A,B)+C", "f"), "(f & A || f & B) && f & C");
    // The second argument goes into the result as text, so it can be any expression that & may
    // follow, such as a member access.
    EXPECT_EQ(genCConditionForFlags("A", "v.x"), "v.x & A");
    EXPECT_EQ(genCConditionForFlags("A,,B", "f"), "f & A ||  || f & B");
}

TEST(ApiNames, MatchAndStrip) {
    // The two absent cases differ: with no API asked for nothing matches, while a missing list of
    // APIs matches the one asked for.
    EXPECT_FALSE(apiNameMatch(std::nullopt, "vulkan"));
    EXPECT_TRUE(apiNameMatch("vulkan", std::nullopt));
    EXPECT_TRUE(apiNameMatch("vulkan", "vulkansc,vulkan"));
    // Names are compared whole. vulkan is the beginning of both vulkansc and vulkan2 and must
    // match neither. An empty list, unlike a missing one, matches nothing.
    EXPECT_FALSE(apiNameMatch("vulkan", "vulkansc"));
    EXPECT_FALSE(apiNameMatch("vulkan", "vulkan2"));
    EXPECT_FALSE(apiNameMatch("vulkan", ""));
}

// ---------------------------------------------------------------------------
// Input the reader has to survive

std::string mini_text() { return testing::read_text(mini_registry_path()); }

TEST(RegistryInput, MissingOrUnreadableFilesThrow) {
    ScratchDir dir;
    // Only base::Error is caught, so an exception of another type leaves the lambda and fails the
    // test. The text is matched in part because full messages may hold paths of the scratch
    // directory.
    auto expect_error = [](const std::string& path, const std::string& part) {
        try {
            VulkanRegistry r(path);
            ADD_FAILURE() << "no exception for " << path;
        } catch (const base::Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(part)) << path;
            EXPECT_EQ(e.status(), 1);
        }
    };
    LogCapture capture;
    expect_error(dir.path() + "/vk.xml", "does not exist");
    expect_error(dir.path(), "is a directory");
    expect_error(dir.write("a/vk.xml", "this is { not xml"), "Cannot parse registry");
    // The cut leaves the root element open, so the text is not well-formed. This needs a mini
    // registry longer than 5000 characters.
    expect_error(dir.write("b/vk.xml", mini_text().substr(0, 5000)), "Cannot parse registry");
    // The length is passed because the data begins with a NUL, which would otherwise end the
    // string at once.
    expect_error(dir.write("c/vk.xml", std::string("\x00\xff\xfe binary", 10)), "Cannot parse registry");
    // Well-formed XML is not enough: the root element has to be the right one too.
    expect_error(dir.write("d/vk.xml", "<?xml version=\"1.0\"?><notregistry/>"),
                 "no <registry> root element");
    // A broken video registry beside a good vk.xml is as fatal.
    dir.write("e/vk.xml", mini_text());
    dir.write("e/video.xml", "<registry><enums>");
    expect_error(dir.path() + "/e/vk.xml", "Cannot parse video registry");
}

TEST(RegistryInput, EmptyRegistrySurvivesWithErrors) {
    ScratchDir dir;
    LogCapture capture;
    // A registry element with nothing in it counts as a valid document, so missing parts are
    // logged and leave their maps empty where a missing file would throw.
    VulkanRegistry r(dir.write("vk.xml", "<registry/>"));
    EXPECT_TRUE(r.structs.empty());
    EXPECT_TRUE(r.versions.empty());
    EXPECT_TRUE(capture.has("ERROR: Failed to find API constants in the registry"));
    EXPECT_TRUE(capture.has("WARNING: Video registry file '" + dir.path() +
                            "/video.xml' does not exist, building without video support"));
    // With no header version to read, the number keeps its zeros and has no patch.
    EXPECT_EQ(r.headerVersionNumber.str(), "0.0");
}

// The video registry is the video.xml beside the registry file, whatever the
// registry file is called (the registry is never read again as video.xml).
TEST(RegistryInput, RegistryNotNamedVkXmlReadsTheVideoXmlBesideIt) {
    ScratchDir dir;
    // The directory's name contains vk.xml on purpose: code that replaced this text in the path,
    // rather than taking the file's directory, would look for the video registry in the wrong
    // place.
    std::string path = dir.write("vk.xml.d/registry.xml", mini_text());
    {
        LogCapture capture(base::Level::Info);
        VulkanRegistry r(path);
        EXPECT_TRUE(capture.has("WARNING: Video registry file '" + dir.path() +
                                "/vk.xml.d/video.xml' does not exist, building without video support"));
        EXPECT_FALSE(r.constants.contains("VK_EXT_FOO_SPEC_VERSION"));
        EXPECT_TRUE(r.videoCodecs.empty());
    }
    dir.write("vk.xml.d/video.xml", testing::read_text(testing::mini_video_path()));
    // The two loading messages are logged at Info, which a capture made without a level does not
    // show.
    LogCapture capture(base::Level::Info);
    VulkanRegistry r(path);
    EXPECT_TRUE(capture.has("INFO: Loading registry file: '" + path + "'"));
    EXPECT_TRUE(capture.has("INFO: Loading video registry file: '" + dir.path() + "/vk.xml.d/video.xml'"));
    EXPECT_FALSE(r.videoCodecs.empty());
}

// The registry built from documents parsed by the caller (fuzz targets,
// tests) is the one built from the files.
TEST(RegistryInput, BuildsFromParsedDocuments) {
    LogCapture capture;
    VulkanRegistry from_files(mini_registry_path());
    auto vk = registry::parse_registry_text(mini_text());
    auto video = registry::parse_registry_text(testing::read_text(testing::mini_video_path()));
    VulkanRegistry from_docs(*vk, video.get());
    // keys() is compared as a list, so the order of the records has to agree as well as their
    // names. What the records contain is not compared here.
    EXPECT_EQ(from_docs.structs.keys(), from_files.structs.keys());
    EXPECT_EQ(from_docs.enums.keys(), from_files.enums.keys());
    EXPECT_EQ(from_docs.constants.keys(), from_files.constants.keys());
    EXPECT_EQ(from_docs.extensions.keys(), from_files.extensions.keys());
    EXPECT_EQ(from_docs.videoCodecs.keys(), from_files.videoCodecs.keys());
    EXPECT_FALSE(from_docs.videoCodecs.empty());
    // Without video.xml: no codecs, no video enumerations.
    auto vk_again = registry::parse_registry_text(mini_text());
    // Built from a newly parsed document, so that the result cannot depend on anything the first
    // build did to vk.
    VulkanRegistry no_video(*vk_again, nullptr);
    EXPECT_TRUE(no_video.videoCodecs.empty());
    EXPECT_EQ(no_video.structs.keys(), from_files.structs.keys());
}

// A registry whose elements nest 100,000 levels deep, inside kept elements
// and inside removed ones (the API filter once recursed into them and
// crashed): the registry is built and the deep parts are ignored.
TEST(RegistryInput, SurvivesDeepNesting) {
    // An opening tag takes 3 characters and a closing one 4, so this text is 700,000 characters
    // long. It goes into the registry three times.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<n>";
    for (int i = 0; i < 100000; ++i) deep += "</n>";
    std::string text = mini_text();
    size_t types = text.find("<types");
    // Without this check a changed mini registry would make insert throw on a position of npos,
    // which says less about the cause.
    ASSERT_NE(types, std::string::npos);
    // The first copy sits in an element for vulkansc, which the filter for the default API
    // removes; the second sits in one that it keeps.
    text.insert(types, "<comment api=\"vulkansc\">" + deep + "</comment><comment>" + deep + "</comment>");
    size_t member_end = text.find("</member>");
    ASSERT_NE(member_end, std::string::npos);
    // The third copy goes inside a member of a structure, so the code that reads members meets the
    // nesting too.
    text.insert(member_end, deep);
    LogCapture capture;
    auto doc = registry::parse_registry_text(text);
    VulkanRegistry r(*doc, nullptr);
    // This model reads video.xml and r does not. The test before this one shows that the structure
    // names do not depend on it.
    VulkanRegistry reference(mini_registry_path());
    EXPECT_EQ(r.structs.keys(), reference.structs.keys());
    EXPECT_EQ(r.extensions.keys(), reference.extensions.keys());
}

// ---------------------------------------------------------------------------
// The real registry

TEST(RealRegistry, BuildsWithoutErrors) {
    LogCapture capture;
    // Builds a model of its own instead of using real_registry(), whose build may lie before this
    // capture and would then leave nothing in it to count.
    VulkanRegistry r(CAPLUME_REAL_REGISTRY);
    EXPECT_EQ(capture.count("ERROR:"), 0u) << capture.text();
    EXPECT_EQ(capture.count("WARNING:"), 0u) << capture.text();
    // Tied to the registry file in use, so this value has to change together with it.
    EXPECT_EQ(r.headerVersionNumber.str(), "1.4.363");
}

TEST(RealRegistry, EdgeCasesOnRealStructures) {
    const VulkanRegistry& r = real_registry();
    // Vulkan 1.1 bundle structures belong to version 1.1, never to 1.2.
    for (const auto& v : r.versions) {
        bool is11 = v.value.number == VulkanVersionNumber(1, 1);
        for (const auto& f : v.value.features)
            EXPECT_TRUE(is11 || !f.value.hasStruct("VkPhysicalDeviceVulkan11Features"))
                << v.key << " " << f.key;
        for (const auto& l : v.value.limits)
            EXPECT_TRUE(is11 || !l.value.hasStruct("VkPhysicalDeviceVulkan11Properties"))
                << v.key << " " << l.key;
    }
    // The loop above would also pass if no version had the bundle structures at all. These two
    // flags show that they are really found.
    bool found11 = false, found11props = false;
    for (const auto& v : r.versions) {
        if (const VulkanFeature* f = v.value.features.find("multiview"))
            found11 = found11 || (v.value.number == VulkanVersionNumber(1, 1) &&
                                  f->hasStruct("VkPhysicalDeviceVulkan11Features"));
        // The version is not checked again here, because the loop above has already ruled out
        // every other one.
        if (const VulkanLimit* l = v.value.limits.find("subgroupSize"))
            found11props = found11props || l->hasStruct("VkPhysicalDeviceVulkan11Properties");
    }
    EXPECT_TRUE(found11);
    EXPECT_TRUE(found11props);

    // A promoted feature: the extension sees every core structure holding it.
    const VulkanFeature* f =
        r.extensions.find("VK_KHR_16bit_storage")->features.find("storageBuffer16BitAccess");
    // An ASSERT, since the next lines use the pointer and an EXPECT would let the test run on with
    // null.
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->hasStruct("VkPhysicalDeviceVulkan11Features"));
    EXPECT_TRUE(f->hasStruct("VkPhysicalDevice16BitStorageFeaturesKHR"));

    EXPECT_EQ(r.structs.find("VkPhysicalDeviceVariablePointerFeatures")->sType,
              "VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VARIABLE_POINTERS_FEATURES");
    // The digit gets an underscore of its own, MAINTENANCE_5, which plain upper-casing of the
    // structure's name would not give.
    EXPECT_EQ(r.structs.find("VkPhysicalDeviceMaintenance5PropertiesKHR")->sType,
              "VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_5_PROPERTIES_KHR");
    EXPECT_EQ(r.structs.find("VkPhysicalDeviceFeatures2KHR")->sType,
              "VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2_KHR");

    // Counted arrays and the two fixed lists.
    const VulkanStruct& hic = *r.structs.find("VkPhysicalDeviceHostImageCopyProperties");
    EXPECT_TRUE(hic.members->contains("copySrcLayoutCount"));
    EXPECT_TRUE(hic.members->find("pCopySrcLayouts")->isDynamicallySizedArrayWithCap());
    EXPECT_TRUE(r.structs.find("VkQueueFamilyGlobalPriorityProperties")->members->contains("priorityCount"));
    const VulkanStruct& layered = *r.structs.find("VkPhysicalDeviceLayeredApiPropertiesListKHR");
    // The usual treatment of a counted array, as opposed to the fixed lists above: the count is no
    // member, and only its name is left on the array.
    EXPECT_FALSE(layered.members->contains("layeredApiCount"));
    EXPECT_EQ(layered.members->find("pLayeredApis")->arraySizeMember, "layeredApiCount");
    EXPECT_EQ(r.structs.find("VkPhysicalDeviceProperties")->members->find("deviceName")->arraySize,
              ArraySize{std::string("VK_MAX_PHYSICAL_DEVICE_NAME_SIZE")});

    EXPECT_EQ(r.getExtensionPromotedToVersion("VK_KHR_maintenance4")->name, "VK_VERSION_1_3");
    // The extension reaches 1.4 by way of VK_KHR_line_rasterization, so both queries have to
    // follow the chain past its first step.
    EXPECT_EQ(r.getExtensionPromotedToVersion("VK_EXT_line_rasterization")->number.str(), "1.4");
    EXPECT_THAT(r.getExtensionPromotedToExtensionList("VK_EXT_line_rasterization"),
                ElementsAre("VK_KHR_line_rasterization"));
    // Plain upper-casing would give VK_KHR_MAINTENANCE1, without the last underscore.
    EXPECT_EQ(r.extensions.find("VK_KHR_maintenance1")->upperCaseName, "VK_KHR_MAINTENANCE_1");
    EXPECT_EQ(r.extensions.find("VK_KHR_surface")->type, "instance");
    EXPECT_EQ(r.bitmasks.find("VkQueueFlags")->bitsType, r.enums.find("VkQueueFlagBits"));
    EXPECT_EQ(*r.constants.find("VK_UUID_SIZE"), "16");
}

TEST(RealRegistry, ChainableStructureChecks) {
    const VulkanRegistry& r = real_registry();
    LogCapture capture;
    EXPECT_EQ(r.getChainableStructDef("VkPhysicalDeviceVulkan13Features", "VkPhysicalDeviceFeatures2")->name,
              "VkPhysicalDeviceVulkan13Features");
    // A structure may be named as its own base: it is returned, and no error is logged.
    EXPECT_EQ(r.getChainableStructDef("VkPhysicalDeviceFeatures2", "VkPhysicalDeviceFeatures2")->name,
              "VkPhysicalDeviceFeatures2");
    // Counted before the failing calls below, which log into the same capture.
    EXPECT_EQ(capture.count("ERROR:"), 0u);
    EXPECT_EQ(r.getChainableStructDef("VkNoSuchStruct", "VkPhysicalDeviceFeatures2"), nullptr);
    // A structure that exists is returned even when it cannot be chained, and the problem shows
    // only in the log. A result that is not null therefore does not mean that the chain is valid.
    EXPECT_NE(r.getChainableStructDef("VkPhysicalDeviceLimits", "VkPhysicalDeviceProperties2"), nullptr);
    EXPECT_NE(r.getChainableStructDef("VkPhysicalDeviceVulkan13Features", "VkPhysicalDeviceProperties2"),
              nullptr);
    EXPECT_TRUE(capture.has("ERROR: Structure 'VkNoSuchStruct' does not exist"));
    // VkPhysicalDeviceLimits fails two checks, and both are reported: it is not chainable, and it
    // does not extend the structure asked for. VkPhysicalDeviceVulkan13Features does extend
    // another structure, as the first call shows, and fails here for the base it was paired with.
    EXPECT_TRUE(capture.has("ERROR: Structure 'VkPhysicalDeviceLimits' is not chainable"));
    EXPECT_TRUE(capture.has(
        "ERROR: Structure 'VkPhysicalDeviceLimits' does not extend 'VkPhysicalDeviceProperties2'"));
    EXPECT_TRUE(capture.has(
        "ERROR: Structure 'VkPhysicalDeviceVulkan13Features' does not extend 'VkPhysicalDeviceProperties2'"));
}

}  // namespace
}  // namespace caplume::gen
