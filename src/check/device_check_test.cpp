/*
 * Runs the device checker against one small invented device and compares verdicts and findings
 * with tables of expected results. A test builds a profiles document from JSON text, loads the
 * device from a file in a temporary directory, and hands both with a shared registry to a checker
 * that fills a report. Most tests write a single requirement per profile, so that a finding can be
 * traced to one comparison. Others cover message texts, warnings, alternatives, required profiles
 * and the loader's refusal of malformed files. Expected values depend on the numbers in the device
 * text, so a change there has to be carried into the tables.
 */
#include "check/device_check.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/error.h"
#include "base/log_capture.h"
#include "base/temp_dir.h"
#include "gen/vulkan_registry.h"

namespace caplume::check {
namespace {

using profiles::DocumentMap;

// The expectations below are picked around these values: an image dimension of 8192 meets a
// requirement of 8192 and fails 8193. What is absent matters as much. There is no
// VkPhysicalDeviceVulkan13Features although the version is 1.3.250, no
// VkPhysicalDeviceVulkan12Properties although maxWidgets is given under another structure, and no
// sparseProperties. Adding any of them would change the outcome of a test.
const char* const kDevice = R"({
    "$schema": "https://schema.example.org/vulkan/profiles-0.8-latest.json#",
    "capabilities": {
        "device": {
            "extensions": {"VK_EXT_gizmo": 1},
            "features": {
                "VkPhysicalDeviceFeatures": {"robustBufferAccess": true, "shaderInt64": false},
                "VkPhysicalDeviceGizmoFeaturesEXT": {"gizmo": true, "gizmoSpin": false},
                "VkPhysicalDeviceVulkan12Features": {"drawIndirectCount": false, "timelineSemaphore": true}
            },
            "properties": {
                "VkPhysicalDeviceProperties": {
                    "limits": {
                        "maxImageDimension2D": 8192,
                        "maxComputeWorkGroupSize": [1024, 1024, 64],
                        "subPixelPrecisionBits": 8,
                        "maxSamplerAnisotropy": 16.0,
                        "bufferImageGranularity": 64,
                        "minUniformBufferOffsetAlignment": 16,
                        "minTexelOffset": -8,
                        "framebufferColorSampleCounts": ["VK_SAMPLE_COUNT_1_BIT", "VK_SAMPLE_COUNT_4_BIT"],
                        "timestampComputeAndGraphics": true,
                        "pointSizeRange": [1.0, 64.0],
                        "pointSizeGranularity": 0.125
                    }
                },
                "VkPhysicalDeviceGizmoPropertiesEXT": {
                    "maxGizmoExtent": {"width": 100, "height": 50},
                    "gizmoVersion": 3,
                    "gizmoScale": 1.5
                },
                "VkPhysicalDeviceWidgetCountPropertiesKHR": {"maxWidgets": 8}
            },
            "formats": {
                "VK_FORMAT_R8G8B8A8_UNORM": {
                    "VkFormatProperties": {
                        "optimalTilingFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT",
                                                  "VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT"]
                    }
                }
            },
            "queueFamiliesProperties": [
                {"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT", "VK_QUEUE_COMPUTE_BIT"],
                                             "queueCount": 1}},
                {"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_TRANSFER_BIT"], "queueCount": 4}}
            ]
        }
    },
    "profiles": {"VP_DEV_device": {"version": 1, "api-version": "1.3.250", "capabilities": ["device"]}}
})";

// Supplies the three inputs of a check: the registry, the device and the profiles. The registry is
// shared between tests, while the device file is written afresh whenever a test asks for the
// device.
class DeviceCheckTest : public ::testing::Test {
  protected:
    // The registry is a function-local static, so it is loaded on the first call and then reused
    // by later tests in the same process. Being const, it carries no changes from one test to
    // another.
    static const gen::VulkanRegistry& registry() {
        // The small registry has no video.xml nor API constants: said on
        // the log, which is kept out of the test output.
        static const gen::VulkanRegistry reg = [] {
            // The capture lives until the lambda returns, so it covers the loading of the registry
            // and nothing that a test logs later.
            base::LogCapture quiet;
            return gen::VulkanRegistry(CAPLUME_TESTDATA_DIR "/check/vk.xml");
        }();
        return reg;
    }

    // Returns the full path so that the call can stand directly where a path is expected. Writing
    // the same name again within a test replaces the earlier text.
    std::string write(const std::string& name, const std::string& text) {
        std::string path = tmp_.path() + "/" + name;
        // The stream is a temporary, destroyed at the end of this statement. The text is therefore
        // flushed and the file closed before the path is handed to a reader.
        std::ofstream(path) << text;
        return path;
    }

    // No profile has to be chosen here, because the document describes exactly one.
    DeviceDescription device() {
        return load_device_description(write("device.json", kDevice), std::nullopt);
    }

    // A document whose profiles and blocks are given as JSON text.
    static DocumentMap profiles_map(const std::string& profiles, const std::string& blocks) {
        DocumentMap map;
        // The name given here is what findings report as their file, and the tables compare
        // against it. Both arguments are pasted in as raw JSON, so each must be a complete object
        // with its braces.
        map.set("profiles.json",
                Json::parse(R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
                               "capabilities": )" +
                            blocks + R"(, "profiles": )" + profiles + "}"));
        return map;
    }

    // The findings of checking a profile VP_T_t made of one block `block`.
    CheckReport check_block(const std::string& block, const std::string& api_version = "1.0.0") {
        // The default version 1.0.0 is below the device's 1.3.250, so the version adds no finding
        // unless a test passes a higher one. The block is the only other source of requirements.
        DocumentMap map = profiles_map(
            R"({"VP_T_t": {"version": 1, "api-version": ")" + api_version + R"(", "capabilities": ["b"]}})",
            R"({"b": )" + block + "}");
        // The device is a named local declared before the checker, which takes it by reference, so
        // it outlives the checker.
        DeviceDescription dev = device();
        DeviceChecker checker(registry(), dev);
        CheckReport report;
        // The returned verdict is dropped because the same verdict is appended to the report,
        // where the callers read it.
        checker.check_profile(map, "VP_T_t", report);
        return report;
    }

    // The test framework creates a new fixture object for each test, so files written by one test
    // do not meet those of another.
    base::TempDir tmp_;
};

// Each requirement against the device above, by its limit type: met, or
// unmet with exactly one finding of this rule and path.
TEST_F(DeviceCheckTest, EachLimitTypeDecidesLikeTheLibrary) {
    struct Case {
        const char* block;
        const char* rule = nullptr;  // nullptr: met
        const char* path = nullptr;
    };
    // Rows usually come in pairs on either side of a limit. For 'min,mul' the device's granularity
    // is 64: a required 128 is met as 128 = 2 * 64, while 96 fails although 64 is below it, since
    // 96 leaves a remainder of 32. For queue families, graphics with a count of 2 fails: the
    // graphics family has 1 queue, and the 4 queues of the transfer family cannot be added to it.
    const Case cases[] = {
        // max: at least
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192}}}})"},
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8193}}}})",
         "property", "VkPhysicalDeviceProperties.limits.maxImageDimension2D"},
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxSamplerAnisotropy": 8.0}}}})"},
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxSamplerAnisotropy": 16.5}}}})",
         "property", "VkPhysicalDeviceProperties.limits.maxSamplerAnisotropy"},
        // bits: at least
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"subPixelPrecisionBits": 4}}}})"},
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"subPixelPrecisionBits": 9}}}})",
         "property", "VkPhysicalDeviceProperties.limits.subPixelPrecisionBits"},
        // min: at most, negative values too
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"minTexelOffset": -4}}}})"},
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"minTexelOffset": -16}}}})", "property",
         "VkPhysicalDeviceProperties.limits.minTexelOffset"},
        // min,mul: at most and a divisor of the requirement
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"bufferImageGranularity": 128}}}})"},
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"bufferImageGranularity": 96}}}})",
         "property", "VkPhysicalDeviceProperties.limits.bufferImageGranularity"},
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"pointSizeGranularity": 0.5}}}})"},
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"pointSizeGranularity": 0.0625}}}})",
         "property", "VkPhysicalDeviceProperties.limits.pointSizeGranularity"},
        // min,pot
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"minUniformBufferOffsetAlignment": 64}}}})"},
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"minUniformBufferOffsetAlignment": 8}}}})",
         "property", "VkPhysicalDeviceProperties.limits.minUniformBufferOffsetAlignment"},
        // range: the device's range covers the required one
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"pointSizeRange": [1.0, 32.0]}}}})"},
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"pointSizeRange": [0.5, 32.0]}}}})",
         "property", "VkPhysicalDeviceProperties.limits.pointSizeRange"},
        // fixed arrays compare element by element
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxComputeWorkGroupSize": [512, 1024, 64]}}}})"},
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxComputeWorkGroupSize": [1024, 2048, 64]}}}})",
         "property", "VkPhysicalDeviceProperties.limits.maxComputeWorkGroupSize[1]"},
        // bitmask: every required bit
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"framebufferColorSampleCounts": ["VK_SAMPLE_COUNT_4_BIT"]}}}})"},
        {R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"framebufferColorSampleCounts": ["VK_SAMPLE_COUNT_8_BIT"]}}}})",
         "property", "VkPhysicalDeviceProperties.limits.framebufferColorSampleCounts"},
        // exact, and nested structures take the member's limit type
        {R"({"properties": {"VkPhysicalDeviceGizmoPropertiesEXT": {"gizmoVersion": 3, "maxGizmoExtent": {"width": 64}}}})"},
        {R"({"properties": {"VkPhysicalDeviceGizmoPropertiesEXT": {"gizmoVersion": 4}}})", "property",
         "VkPhysicalDeviceGizmoPropertiesEXT.gizmoVersion"},
        {R"({"properties": {"VkPhysicalDeviceGizmoPropertiesEXT": {"maxGizmoExtent": {"height": 60}}}})",
         "property", "VkPhysicalDeviceGizmoPropertiesEXT.maxGizmoExtent.height"},
        // features: true must be true; false asks for nothing; alias names
        {R"({"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true, "shaderInt64": false}}})"},
        {R"({"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true}}})", "feature",
         "VkPhysicalDeviceFeatures.shaderInt64"},
        {R"({"features": {"VkPhysicalDeviceGizmoFeaturesKHR": {"gizmo": true}}})"},
        {R"({"features": {"VkPhysicalDeviceGizmoFeaturesKHR": {"gizmoSpin": true}}})", "feature",
         "VkPhysicalDeviceGizmoFeaturesKHR.gizmoSpin"},
        // extensions: device ones must be offered; instance ones are not the device's
        {R"({"extensions": {"VK_EXT_gizmo": 1, "VK_EXT_gizmo_surface": 1}})"},
        {R"({"extensions": {"VK_KHR_gizmo": 1}})", "extension", "VK_KHR_gizmo"},
        // an older version of an extension lacks what the newer one adds
        {R"({"extensions": {"VK_EXT_gizmo": 2}})", "extension", "VK_EXT_gizmo"},
        // one capability under a core bundle and the structure it absorbed,
        // in both directions and under the structure's alias name
        {R"({"features": {"VkPhysicalDeviceTimelineSemaphoreFeatures": {"timelineSemaphore": true}}})"},
        {R"({"features": {"VkPhysicalDeviceTimelineSemaphoreFeaturesKHR": {"timelineSemaphore": true}}})"},
        {R"({"features": {"VkPhysicalDeviceVulkan12Features": {"drawIndirectCount": true}}})", "feature",
         "VkPhysicalDeviceVulkan12Features.drawIndirectCount"},
        {R"({"properties": {"VkPhysicalDeviceVulkan12Properties": {"maxWidgets": 8}}})"},
        {R"({"properties": {"VkPhysicalDeviceVulkan12Properties": {"maxWidgets": 9}}})", "property",
         "VkPhysicalDeviceVulkan12Properties.maxWidgets"},
        // a structure of an extension the device does not offer
        {R"({"features": {"VkPhysicalDeviceWidgetFeaturesEXT": {"widget": true}}})", "feature",
         "VkPhysicalDeviceWidgetFeaturesEXT.widget"},
        // alias names of a format and of a flag bit
        {R"({"formats": {"VK_FORMAT_R8G8B8A8_UNORM_EXT": {"VkFormatProperties": {"optimalTilingFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT_EXT"]}}}})"},
        // formats: every required bit; a format the device lacks has none
        {R"({"formats": {"VK_FORMAT_R8G8B8A8_UNORM": {"VkFormatProperties": {"optimalTilingFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT"]}}}})"},
        {R"({"formats": {"VK_FORMAT_R8G8B8A8_UNORM": {"VkFormatProperties": {"optimalTilingFeatures": ["VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT"]}}}})",
         "format", "VK_FORMAT_R8G8B8A8_UNORM.VkFormatProperties.optimalTilingFeatures"},
        {R"({"formats": {"VK_FORMAT_UNDEFINED": {"VkFormatProperties": {"bufferFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT"]}}}})",
         "format", "VK_FORMAT_UNDEFINED.VkFormatProperties.bufferFeatures"},
        // queue families: one device family must meet the whole entry
        {R"({"queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_TRANSFER_BIT"], "queueCount": 2}}]})"},
        {R"({"queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT"], "queueCount": 2}}]})",
         "queue-family", "queueFamiliesProperties[0]"},
        // video profiles: the device describes none
        {R"({"videoProfiles": [{"profile": {"VkVideoProfileInfoKHR": {"videoCodecOperation": "VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR"}}}]})",
         "video-profile", "videoProfiles[0]"},
    };
    for (const Case& c : cases) {
        // Each row gets its own report, so findings cannot pile up across rows and the exact
        // counts below hold.
        CheckReport report = check_block(c.block);
        // A fatal assertion, since the lines below index the first verdict. It ends the whole
        // test, leaving the remaining rows unchecked.
        ASSERT_EQ(report.profiles.size(), 1u);
        if (!c.rule) {
            // The streamed text is evaluated only when the expectation fails. That matters because
            // a met row has no finding, and at(0) would throw on the empty list.
            EXPECT_TRUE(report.profiles[0].supported) << c.block << "\n" << report.findings.at(0).message;
            // A met row must be silent as well: a warning or an info finding would leave the
            // verdict true and still fail here.
            EXPECT_TRUE(report.findings.empty()) << c.block;
            continue;
        }
        EXPECT_FALSE(report.profiles[0].supported) << c.block;
        // Exactly one finding guards against a requirement being reported twice, for instance once
        // under the name the profile uses and once under the structure that the device file uses.
        ASSERT_EQ(report.findings.size(), 1u) << c.block;
        const Finding& f = report.findings[0];
        EXPECT_EQ(f.rule, c.rule) << c.block;
        // Rows with a rule also give a path. It uses the profile's own spelling, so a requirement
        // written under an alias is reported under that alias, as with
        // VkPhysicalDeviceGizmoFeaturesKHR.gizmoSpin.
        EXPECT_EQ(f.path, c.path) << c.block;
        EXPECT_EQ(f.severity, "error");
        EXPECT_EQ(f.profile, "VP_T_t");
        EXPECT_EQ(f.file, "profiles.json");
    }
}

TEST_F(DeviceCheckTest, FindingsCarryRequiredActualAndDirection) {
    // Two limits fail in opposite directions: 8192 is less than the required 16384, and the
    // device's -8 is greater than the required -16. Both are reported, so a check does not stop at
    // the first failure.
    CheckReport report =
        check_block(R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 16384,
                        "minTexelOffset": -16}}}})");
    ASSERT_EQ(report.findings.size(), 2u);
    // Both values are kept as JSON numbers, not as text, so a consumer of the report can compare
    // them without parsing the message.
    EXPECT_EQ(report.findings[0].required, Json(16384));
    EXPECT_EQ(report.findings[0].actual, Json(8192));
    EXPECT_NE(report.findings[0].message.find("at least 16384 (limittype 'max')"), std::string::npos)
        << report.findings[0].message;
    EXPECT_NE(report.findings[1].message.find("at most -16 (limittype 'min')"), std::string::npos)
        << report.findings[1].message;
    // The count in the verdict agrees with the number of error findings, here two from a single
    // structure.
    EXPECT_EQ(report.profiles[0].errors, 2u);
}

TEST_F(DeviceCheckTest, MessagesSayWhatTheDeviceStates) {
    struct Case {
        const char* block;
        const char* message;  // a part of the one finding's message
    };
    // Messages are matched by a fragment, so wording around it may change freely. The rows
    // separate a member that is absent, one that is stated as false, a value found under another
    // structure (maxWidgets is 8 there, 9 is required) and an extension offered in too old a
    // version.
    const Case cases[] = {
        {R"({"features": {"VkPhysicalDeviceWidgetFeaturesEXT": {"widget": true}}})",
         "VkPhysicalDeviceWidgetFeaturesEXT.widget is not reported by the device, the profile requires true "
         "(the device reports no VkPhysicalDeviceWidgetFeaturesEXT)"},
        // a flag limit asks for true, whatever its limit type
        {R"({"properties": {"VkPhysicalDeviceProperties": {"sparseProperties": {"residencyStandard2DBlockShape": true}}}})",
         "VkPhysicalDeviceProperties.sparseProperties.residencyStandard2DBlockShape is not reported by the "
         "device, "
         "the profile requires true"},
        {R"({"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true}}})",
         "VkPhysicalDeviceFeatures.shaderInt64 is false, the profile requires true"},
        {R"({"properties": {"VkPhysicalDeviceVulkan12Properties": {"maxWidgets": 9}}})",
         "VkPhysicalDeviceVulkan12Properties.maxWidgets is 8, the profile requires at least 9 (limittype "
         "'max') "
         "(the device file states it as VkPhysicalDeviceWidgetCountPropertiesKHR.maxWidgets)"},
        {R"({"extensions": {"VK_EXT_gizmo": 999}})",
         "Extension VK_EXT_gizmo is offered in version 1, the profile requires 999"},
    };
    for (const Case& c : cases) {
        CheckReport report = check_block(c.block);
        ASSERT_EQ(report.findings.size(), 1u) << c.block;
        // The fragment is searched for in the only finding, which the assertion above has made
        // certain to exist.
        EXPECT_NE(report.findings[0].message.find(c.message), std::string::npos)
            << report.findings[0].message;
    }
}

// A structure the device offers (its core version, an extension it
// offers) but its file does not state cannot be judged from the file: a
// warning, counted apart; the verdict is met when nothing else fails.
TEST_F(DeviceCheckTest, StructuresTheFileDoesNotStateAreWarnings) {
    // The device states version 1.3.250 but no VkPhysicalDeviceVulkan13Features, so the structure
    // counts as offered but unstated. The second feature is met and must add nothing. Compare
    // VkPhysicalDeviceWidgetFeaturesEXT in the tests above: its extension is not offered, which
    // makes the same absence an error.
    CheckReport report = check_block(
        R"({"features": {"VkPhysicalDeviceVulkan13Features": {"widgetry": true},
                         "VkPhysicalDeviceFeatures": {"robustBufferAccess": true}}})");
    ASSERT_EQ(report.findings.size(), 1u);
    const Finding& f = report.findings[0];
    EXPECT_EQ(f.severity, "warning");
    EXPECT_EQ(f.rule, "not-stated");
    // The path names the structure without a member, because the gap concerns the structure as a
    // whole and not the value of widgetry.
    EXPECT_EQ(f.path, "VkPhysicalDeviceVulkan13Features");
    EXPECT_NE(f.message.find("is not stated by the device file, though the device offers Vulkan 1.3"),
              std::string::npos)
        << f.message;
    // A warning leaves the verdict met. Anyone who reads only this flag misses the gap, which is
    // why it has a counter of its own.
    EXPECT_TRUE(report.profiles[0].supported);
    EXPECT_EQ(report.profiles[0].not_stated, 1u);
    EXPECT_EQ(report.profiles[0].errors, 0u);

    // With an unmet requirement besides, both are counted.
    CheckReport both = check_block(
        R"({"features": {"VkPhysicalDeviceVulkan13Features": {"widgetry": true},
                         "VkPhysicalDeviceFeatures": {"shaderInt64": true}}})");
    // The unmet shaderInt64 decides the verdict, and the warning does not hide it. Each of the two
    // findings raises its own counter and not the other's.
    EXPECT_FALSE(both.profiles[0].supported);
    EXPECT_EQ(both.profiles[0].not_stated, 1u);
    EXPECT_EQ(both.profiles[0].errors, 1u);

    // A format the file leaves out is one the device does not support.
    CheckReport format = check_block(
        R"({"formats": {"VK_FORMAT_UNDEFINED": {"VkFormatProperties": {"bufferFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT"]}}}})");
    // Absence means different things for formats and structures: a missing format gives a real
    // failure and leaves the counter of unstated structures at zero.
    EXPECT_FALSE(format.profiles[0].supported);
    EXPECT_EQ(format.profiles[0].not_stated, 0u);
}

TEST_F(DeviceCheckTest, ApiVersionIgnoresThePatchLevel) {
    // Only major and minor are compared: 1.3.999 is met by 1.3.250 although 999 is greater than
    // 250, while 1.4.0 is not met because 4 is greater than 3. The empty block keeps other
    // requirements out of the result.
    EXPECT_TRUE(check_block("{}", "1.3.999").profiles[0].supported);
    CheckReport newer = check_block("{}", "1.4.0");
    ASSERT_EQ(newer.findings.size(), 1u);
    EXPECT_EQ(newer.findings[0].rule, "api-version");
    // The finding still shows complete versions, patch level included, though the patch plays no
    // part in the decision.
    EXPECT_EQ(newer.findings[0].required, Json("1.4.0"));
    EXPECT_EQ(newer.findings[0].actual, Json("1.3.250"));
}

TEST_F(DeviceCheckTest, VariantsAreMetByAnyAlternative) {
    // Against the device, 'fast' fails because shaderInt64 is false, 'wide' fails because 99999
    // exceeds 8192, and 'plain' is met. Pairing them gives one variant with a match and one
    // without.
    const std::string blocks = R"({
        "fast": {"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true}}},
        "wide": {"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 99999}}}},
        "plain": {"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true}}}})";
    DeviceDescription dev = device();
    // One checker serves both documents below. Checking is const and takes the document as an
    // argument, so nothing of the first check is expected to show in the second.
    DeviceChecker checker(registry(), dev);

    // The inner list is what makes the blocks alternatives: one of them is enough. Blocks named
    // directly in the outer list, as in the other tests, are requirements.
    DocumentMap met = profiles_map(
        R"({"VP_T_v": {"version": 1, "api-version": "1.0.0", "capabilities": [["fast", "plain"]]}})", blocks);
    CheckReport report;
    EXPECT_TRUE(checker.check_profile(met, "VP_T_v", report));
    // The failure of 'fast' is left out once 'plain' is met. Just one info finding remains, which
    // tells the reader which alternative satisfied the profile.
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].severity, "info");
    EXPECT_EQ(report.findings[0].rule, "variant");
    EXPECT_EQ(report.findings[0].actual, Json("plain"));

    DocumentMap unmet = profiles_map(
        R"({"VP_T_v": {"version": 1, "api-version": "1.0.0", "capabilities": [["fast", "wide"]]}})", blocks);
    CheckReport failing;
    EXPECT_FALSE(checker.check_profile(unmet, "VP_T_v", failing));
    // One finding for the variant itself comes first, followed by the reasons for each alternative
    // in the order listed, so one failed variant yields more findings than it has alternatives.
    ASSERT_EQ(failing.findings.size(), 3u);
    EXPECT_EQ(failing.findings[0].rule, "variant");
    EXPECT_EQ(failing.findings[1].path, "VkPhysicalDeviceFeatures.shaderInt64");
    // The message has to name the alternative, since the path alone does not tell which block
    // asked for the feature.
    EXPECT_NE(failing.findings[1].message.find("Alternative 'fast'"), std::string::npos);
    EXPECT_EQ(failing.findings[2].path, "VkPhysicalDeviceProperties.limits.maxImageDimension2D");
    EXPECT_NE(failing.findings[2].message.find("Alternative 'wide'"), std::string::npos);
}

TEST_F(DeviceCheckTest, RequiredProfilesMustBeMetToo) {
    const std::string blocks = R"({
        "strict": {"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true}}},
        "easy": {"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true}}}})";
    // Three shapes of dependency: a child that is met by itself but requires a stricter parent, a
    // profile that requires an unknown one, and two that require each other.
    DocumentMap map = profiles_map(R"({
        "VP_T_child": {"version": 1, "api-version": "1.0.0", "capabilities": ["easy"], "profiles": ["VP_T_parent"]},
        "VP_T_parent": {"version": 1, "api-version": "1.0.0", "capabilities": ["strict"]},
        "VP_T_orphan": {"version": 1, "api-version": "1.0.0", "capabilities": ["easy"], "profiles": ["VP_T_nowhere"]},
        "VP_T_a": {"version": 1, "api-version": "1.0.0", "capabilities": ["easy"], "profiles": ["VP_T_b"]},
        "VP_T_b": {"version": 1, "api-version": "1.0.0", "capabilities": ["easy"], "profiles": ["VP_T_a"]}})",
                                   blocks);
    DeviceDescription dev = device();
    DeviceChecker checker(registry(), dev);
    struct Case {
        const char* profile;
        const char* rule = nullptr;  // the one finding; nullptr: met, no finding
        const char* path = nullptr;
    };
    // A check that followed the cycle without remembering where it had been would never return, so
    // the last row tests termination as much as the verdict. The orphan row gives no path, and the
    // path comparison is skipped for it.
    const Case cases[] = {
        {"VP_T_child", "feature", "VkPhysicalDeviceFeatures.shaderInt64"},  // the parent's requirement
        {"VP_T_orphan", "required-profile"},
        {"VP_T_a"},  // a cycle ends, and both are met
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        CheckReport report;
        // The expected verdict follows from the row: met exactly when no rule is named. Here the
        // returned value is tested, not the copy in the report.
        EXPECT_EQ(checker.check_profile(map, c.profile, report), c.rule == nullptr);
        if (!c.rule) {
            EXPECT_TRUE(report.findings.empty());
            continue;
        }
        ASSERT_EQ(report.findings.size(), 1u);
        EXPECT_EQ(report.findings[0].rule, c.rule);
        if (c.path) {
            EXPECT_EQ(report.findings[0].path, c.path);
        }
        // The finding carries the name of the profile that was asked for. A requirement that comes
        // from VP_T_parent is thus listed under VP_T_child.
        EXPECT_EQ(report.findings[0].profile, c.profile);
    }
}

TEST_F(DeviceCheckTest, DeviceFilesAreReadWhateverTheirSchema) {
    DeviceDescription dev = device();
    EXPECT_EQ(dev.profile, "VP_DEV_device");
    // The version is optional, and comparing an empty optional with a string gives false, so a
    // missing version fails the expectation without throwing.
    EXPECT_EQ(dev.api_version, "1.3.250");
    EXPECT_TRUE(dev.capabilities.contains("formats"));

    // This text has no schema entry and no profile versions, yet it must load. The first block is
    // empty, so finding the extension further down proves that the chosen profile's block was
    // used.
    const std::string two = R"({"capabilities": {"a": {}, "b": {"extensions": {"VK_EXT_gizmo": 1}}},
        "profiles": {"VP_X_one": {"api-version": "1.1.0", "capabilities": ["a"]},
                     "VP_X_two": {"api-version": "1.2.0", "capabilities": ["b"]}}})";
    std::string path = write("two.json", two);
    DeviceDescription chosen = load_device_description(path, std::string("VP_X_two"));
    EXPECT_EQ(chosen.api_version, "1.2.0");
    EXPECT_TRUE(chosen.capabilities["extensions"].contains("VK_EXT_gizmo"));

    struct Bad {
        std::string path;
        std::optional<std::string> choice;
        const char* message;
    };
    // The files are written while the table is being built, so each exists before the loop starts.
    // The second row passes the directory itself, a path that exists but cannot be read as a file.
    // The two rows using 'path' share one valid document and differ only in the choice: none
    // given, or a name it does not have.
    const Bad bad[] = {
        {tmp_.path() + "/missing.json", std::nullopt, "Cannot read device file"},
        {tmp_.path(), std::nullopt, "Cannot read device file"},
        {write("broken.json", "{\"profiles\": "), std::nullopt, "is not valid JSON"},
        {write("list.json", "[1, 2]"), std::nullopt, "describes no device"},
        {write("empty.json", R"({"profiles": {}})"), std::nullopt, "describes no device"},
        {write("entry.json", R"({"profiles": {"VP_X_a": 3}})"), std::nullopt, "is not an object"},
        {path, std::nullopt,
         "describes 2 profiles ('VP_X_one', 'VP_X_two'): choose one with --device-profile"},
        {path, std::string("VP_X_three"), "has no profile 'VP_X_three'"},
        // malformed descriptions are refused, not read as a device that has nothing
        {write(
             "noblock.json",
             R"({"capabilities": {}, "profiles": {"VP_X": {"api-version": "1.3.0", "capabilities": ["gone"]}}})"),
         std::nullopt, "names the block 'gone', which the file does not define"},
        {write("nocaps.json", R"({"profiles": {"VP_X": {"api-version": "1.3.0"}}})"), std::nullopt,
         "names no capabilities block"},
        {write(
             "featlist.json",
             R"({"capabilities": {"d": {"features": [1]}}, "profiles": {"VP_X": {"api-version": "1.3.0", "capabilities": ["d"]}}})"),
         std::nullopt, "has a block 'd' whose \"features\" is not an object"},
        {write(
             "structlist.json",
             R"({"capabilities": {"d": {"properties": {"VkPhysicalDeviceProperties": []}}}, "profiles": {"VP_X": {"api-version": "1.3.0", "capabilities": ["d"]}}})"),
         std::nullopt, "gives VkPhysicalDeviceProperties no object"},
        {write(
             "extver.json",
             R"({"capabilities": {"d": {"extensions": {"VK_EXT_gizmo": "one"}}}, "profiles": {"VP_X": {"api-version": "1.3.0", "capabilities": ["d"]}}})"),
         std::nullopt, "gives VK_EXT_gizmo no version number"},
        {write(
             "queues.json",
             R"({"capabilities": {"d": {"queueFamiliesProperties": {}}}, "profiles": {"VP_X": {"api-version": "1.3.0", "capabilities": ["d"]}}})"),
         std::nullopt, "\"queueFamiliesProperties\" is not a list"},
        {write(
             "banana.json",
             R"({"capabilities": {"d": {}}, "profiles": {"VP_X": {"api-version": "banana", "capabilities": ["d"]}}})"),
         std::nullopt, "has \"api-version\" \"banana\", which is no version"},
        {write("noversion.json",
               R"({"capabilities": {"d": {}}, "profiles": {"VP_X": {"capabilities": ["d"]}}})"),
         std::nullopt, "has no \"api-version\""},
    };
    for (const Bad& b : bad) {
        try {
            load_device_description(b.path, b.choice);
            // Reached only when loading did not throw. The failure is not fatal, so the remaining
            // rows are still tried.
            ADD_FAILURE() << b.path << " was accepted";
        } catch (const base::Error& e) {
            // Only the project's own error type is caught. Any other exception leaves the loop and
            // fails the test, so a raw error from the JSON parser would not pass as a proper
            // refusal.
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace caplume::check
