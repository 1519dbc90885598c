/*
 * Adjusts an already loaded Vulkan registry in memory so that code generation works from usable
 * limittype values. A constant table pairs a struct name and a group of its members with the
 * limittype they should have and the existing values that may be replaced. The apply step looks up
 * each pair in the registry, edits the members it finds in place and ignores names the registry
 * does not have. It also handles one member by header version and removes two structs. It must run
 * after the registry's structs are filled and before anything reads their limittypes, since it
 * works only on entries present at that moment.
 */
#include "gen/workarounds.h"

#include <algorithm>
#include <string>

#include "base/logging.h"
#include "gen/vulkan_registry.h"

namespace caplume::gen {

// Each row reads: struct name, member names, limittypes that may be replaced, limittype to set. A
// struct gets several rows when its members need different results; VkPhysicalDeviceLimits, for
// instance, has seven. An empty replace list means the row only fills in a member that has no
// limittype at all. Rows apply to the exact struct named, so a property found in two structs needs
// a row for each: subgroupSize is listed under both VkPhysicalDeviceVulkan11Properties and
// VkPhysicalDeviceSubgroupProperties.
const std::vector<LimitTypeCorrection>& limittype_corrections() {
    // Built once, on the first call, and shared by every later caller. A limittype is one whole
    // string, commas included, so "min,mul" is a single value and not two alternatives. The
    // timestampPeriod row shows the difference: its replace list holds two entries, "noauto" and
    // "min,mul", and either one becomes "exact". The same member name may also need different
    // values in different structs: driverID becomes "noauto" in VkPhysicalDeviceVulkan12Properties
    // but "exact" in VkPhysicalDeviceDriverProperties.
    static const std::vector<LimitTypeCorrection> table = {
        {"VkPhysicalDeviceLimits", {"subPixelPrecisionBits", "subTexelPrecisionBits", "mipmapPrecisionBits", "viewportSubPixelBits", "subPixelInterpolationOffsetBits"}, {"noauto"}, "bits"},
        {"VkPhysicalDeviceLimits", {"minMemoryMapAlignment"}, {"noauto"}, "max,pot"},
        {"VkPhysicalDeviceLimits", {"minTexelBufferOffsetAlignment", "minUniformBufferOffsetAlignment", "minStorageBufferOffsetAlignment", "optimalBufferCopyOffsetAlignment", "optimalBufferCopyRowPitchAlignment", "nonCoherentAtomSize"}, {"noauto"}, "min,pot"},
        {"VkPhysicalDeviceLimits", {"timestampPeriod"}, {"noauto", "min,mul"}, "exact"},
        {"VkPhysicalDeviceLimits", {"bufferImageGranularity"}, {"noauto"}, "min,mul"},
        {"VkPhysicalDeviceLimits", {"pointSizeGranularity", "lineWidthGranularity"}, {"max"}, "min,mul"},
        {"VkPhysicalDeviceLimits", {"strictLines", "standardSampleLocations"}, {"noauto", "bitmask", "exact"}, "max"},
        {"VkPhysicalDeviceSparseProperties", {"residencyAlignedMipSize"}, {"bitmask", "not"}, "min"},
        {"VkPhysicalDeviceVulkan11Properties", {"deviceUUID", "driverUUID", "deviceLUID", "deviceNodeMask", "deviceLUIDValid", "pointClippingBehavior", "protectedNoFault"}, {}, "exact"},
        {"VkPhysicalDeviceVulkan11Properties", {"subgroupSize"}, {}, "max,pot"},
        {"VkPhysicalDeviceVulkan12Properties", {"driverID", "driverName", "driverInfo", "conformanceVersion"}, {}, "noauto"},
        {"VkPhysicalDeviceVulkan12Properties", {"denormBehaviorIndependence", "roundingModeIndependence"}, {}, "exact"},
        {"VkPhysicalDeviceVulkan13Properties", {"storageTexelBufferOffsetAlignmentBytes", "uniformTexelBufferOffsetAlignmentBytes"}, {"noauto"}, "min,pot"},
        {"VkPhysicalDeviceVulkan13Properties", {"storageTexelBufferOffsetSingleTexelAlignment", "uniformTexelBufferOffsetSingleTexelAlignment"}, {"noauto"}, "exact"},
        {"VkPhysicalDeviceVulkan13Properties", {"minSubgroupSize"}, {"min"}, "min,pot"},
        {"VkPhysicalDeviceVulkan13Properties", {"maxSubgroupSize"}, {"max"}, "max,pot"},
        {"VkPhysicalDeviceVulkan14Properties", {"maxCombinedImageSamplerDescriptorCount"}, {}, "max"},
        {"VkPhysicalDeviceTexelBufferAlignmentProperties", {"storageTexelBufferOffsetAlignmentBytes", "uniformTexelBufferOffsetAlignmentBytes"}, {}, "min,pot"},
        {"VkPhysicalDeviceTexelBufferAlignmentProperties", {"storageTexelBufferOffsetSingleTexelAlignment", "uniformTexelBufferOffsetSingleTexelAlignment"}, {}, "exact"},
        {"VkPhysicalDeviceProperties", {"apiVersion", "driverVersion", "vendorID", "deviceID", "deviceType", "deviceName", "pipelineCacheUUID"}, {}, "noauto"},
        {"VkPhysicalDeviceToolProperties", {"name", "version", "purposes", "description", "layer"}, {}, "noauto"},
        {"VkPhysicalDeviceSubgroupSizeControlProperties", {"minSubgroupSize"}, {}, "min,pot"},
        {"VkPhysicalDeviceSubgroupSizeControlProperties", {"maxSubgroupSize"}, {}, "max,pot"},
        {"VkPhysicalDeviceDriverProperties", {"driverID", "driverName", "driverInfo", "conformanceVersion"}, {"noauto"}, "exact"},
        {"VkPhysicalDeviceIDProperties", {"deviceUUID", "driverUUID", "deviceNodeMask"}, {}, "noauto"},
        {"VkPhysicalDeviceIDProperties", {"deviceLUID", "deviceLUIDValid"}, {"noauto"}, "max"},
        {"VkPhysicalDeviceSubgroupProperties", {"subgroupSize"}, {}, "max,pot"},
        {"VkPhysicalDevicePointClippingProperties", {"pointClippingBehavior"}, {}, "exact"},
        {"VkPhysicalDeviceProtectedMemoryProperties", {"protectedNoFault"}, {}, "exact"},
        {"VkPhysicalDeviceFloatControlsProperties", {"denormBehaviorIndependence", "roundingModeIndependence"}, {}, "exact"},
        {"VkPhysicalDevicePortabilitySubsetPropertiesKHR", {"minVertexInputBindingStrideAlignment"}, {}, "min,pot"},
        {"VkPhysicalDeviceFragmentShadingRatePropertiesKHR", {"maxFragmentShadingRateAttachmentTexelSizeAspectRatio", "maxFragmentSizeAspectRatio"}, {}, "max,pot"},
        {"VkPhysicalDeviceFragmentShadingRatePropertiesKHR", {"maxFragmentShadingRateCoverageSamples", "maxFragmentShadingRateRasterizationSamples"}, {}, "max"},
        {"VkPhysicalDeviceRayTracingPipelinePropertiesKHR", {"shaderGroupHandleSize", "shaderGroupBaseAlignment", "shaderGroupHandleCaptureReplaySize"}, {}, "exact"},
        {"VkPhysicalDeviceRayTracingPipelinePropertiesKHR", {"shaderGroupHandleAlignment"}, {}, "min,pot"},
        {"VkPhysicalDeviceConservativeRasterizationPropertiesEXT", {"primitiveOverestimationSize", "degenerateTrianglesRasterized", "degenerateLinesRasterized"}, {}, "exact"},
        {"VkPhysicalDeviceConservativeRasterizationPropertiesEXT", {"extraPrimitiveOverestimationSizeGranularity"}, {}, "min,mul"},
        {"VkPhysicalDeviceConservativeRasterizationPropertiesEXT", {"conservativePointAndLineRasterization"}, {"bitmask"}, "max"},
        {"VkPhysicalDeviceLineRasterizationPropertiesEXT", {"lineSubPixelPrecisionBits"}, {}, "bits"},
        {"VkPhysicalDeviceTransformFeedbackPropertiesEXT", {"maxTransformFeedbackBufferDataStride"}, {}, "max"},
        {"VkPhysicalDeviceExternalMemoryHostPropertiesEXT", {"minImportedHostPointerAlignment"}, {}, "min,pot"},
        {"VkPhysicalDevicePCIBusInfoPropertiesEXT", {"pciDomain", "pciBus", "pciDevice", "pciFunction"}, {}, "noauto"},
        {"VkPhysicalDeviceDrmPropertiesEXT", {"hasPrimary", "hasRender"}, {"bitmask"}, "max"},
        {"VkPhysicalDeviceDrmPropertiesEXT", {"primaryMajor", "primaryMinor", "renderMajor", "renderMinor"}, {}, "noauto"},
        {"VkPhysicalDeviceFragmentDensityMap2PropertiesEXT", {"subsampledLoads", "subsampledCoarseReconstructionEarlyAccess"}, {"noauto"}, "exact"},
        {"VkPhysicalDeviceSampleLocationsPropertiesEXT", {"sampleLocationSubPixelBits"}, {"noauto"}, "bits"},
        {"VkPhysicalDeviceRobustness2PropertiesEXT", {"robustStorageBufferAccessSizeAlignment", "robustUniformBufferAccessSizeAlignment"}, {"noauto"}, "min,pot"},
        {"VkPhysicalDeviceShaderCorePropertiesAMD", {"shaderEngineCount", "shaderArraysPerEngineCount", "computeUnitsPerShaderArray", "simdPerComputeUnit", "wavefrontsPerSimd", "sgprsPerSimd", "vgprsPerSimd"}, {"max"}, "exact"},
        {"VkPhysicalDeviceShaderCorePropertiesAMD", {"sgprAllocationGranularity", "vgprAllocationGranularity"}, {"noauto"}, "min,mul"},
        {"VkPhysicalDeviceSubpassShadingPropertiesHUAWEI", {"maxSubpassShadingWorkgroupSizeAspectRatio"}, {"noauto"}, "max,pot"},
        {"VkPhysicalDeviceRayTracingPropertiesNV", {"shaderGroupHandleSize", "shaderGroupBaseAlignment"}, {"noauto"}, "exact"},
        {"VkPhysicalDeviceShadingRateImagePropertiesNV", {"shadingRateTexelSize"}, {"noauto"}, "exact"},
        {"VkPhysicalDeviceMeshShaderPropertiesNV", {"meshOutputPerVertexGranularity", "meshOutputPerPrimitiveGranularity"}, {"noauto"}, "min,mul"},
        {"VkPhysicalDevicePipelineRobustnessPropertiesEXT", {"defaultRobustnessStorageBuffers", "defaultRobustnessUniformBuffers", "defaultRobustnessVertexInputs", "defaultRobustnessImages"}, {"noauto"}, "exact"},
        {"VkPhysicalDeviceDeviceGeneratedCommandsPropertiesNV", {"minSequencesCountBufferOffsetAlignment", "minSequencesIndexBufferOffsetAlignment", "minIndirectCommandsBufferOffsetAlignment"}, {"noauto"}, "min"},
        {"VkPhysicalDeviceFragmentDensityMapOffsetPropertiesQCOM", {"fragmentDensityOffsetGranularity"}, {"max"}, "min,mul"},
        {"VkPhysicalDeviceSchedulingControlsPropertiesARM", {"schedulingControlsFlags"}, {}, "bitmask"},
        {"VkPhysicalDeviceExternalFormatResolvePropertiesANDROID", {"nullColorAttachmentWithExternalFormatResolve"}, {"noauto", "not"}, "min"},
        {"VkPhysicalDeviceRenderPassStripedPropertiesARM", {"renderPassStripeGranularity"}, {"min", "max,mul"}, "min,mul"},
        {"VkPhysicalDeviceRenderPassStripedPropertiesARM", {"maxRenderPassStripes"}, {}, "max"},
        {"VkPhysicalDeviceMaintenance6PropertiesKHR", {"maxCombinedImageSamplerDescriptorCount"}, {}, "max"},
        {"VkPhysicalDeviceDeviceGeneratedCommandsPropertiesEXT", {"supportedIndirectCommandsInputModes", "supportedIndirectCommandsShaderStages", "supportedIndirectCommandsShaderStagesPipelineBinding", "supportedIndirectCommandsShaderStagesShaderBinding"}, {}, "bitmask"},
        {"VkPhysicalDeviceCooperativeVectorPropertiesNV", {"maxCooperativeVectorComponents"}, {}, "max"},
        {"VkPhysicalDeviceGpaPropertiesAMD", {"flags"}, {"noauto"}, "bitmask"},
        {"VkFormatProperties", {"linearTilingFeatures", "optimalTilingFeatures", "bufferFeatures"}, {}, "bitmask"},
        {"VkFormatProperties3", {"linearTilingFeatures", "optimalTilingFeatures", "bufferFeatures"}, {}, "bitmask"},
        {"VkQueueFamilyProperties", {"queueFlags"}, {}, "bitmask"},
        {"VkQueueFamilyProperties", {"queueCount"}, {}, "max"},
        {"VkQueueFamilyProperties", {"timestampValidBits"}, {}, "bits"},
        {"VkQueueFamilyProperties", {"minImageTransferGranularity"}, {}, "min,mul"},
        {"VkSparseImageFormatProperties", {"aspectMask", "flags"}, {}, "bitmask"},
        {"VkSparseImageFormatProperties", {"imageGranularity"}, {}, "min,mul"},
        {"VkPhysicalDeviceDescriptorBufferTensorPropertiesARM", {"tensorCaptureReplayDescriptorDataSize", "tensorViewCaptureReplayDescriptorDataSize"}, {}, "noauto"},
        {"VkPhysicalDeviceDescriptorBufferTensorPropertiesARM", {"tensorDescriptorSize"}, {}, "max"},
    };
    // Returning a reference is sound because the table is static and outlives the call; callers
    // get it as const and so cannot alter the shared rows.
    return table;
}

// Changes the registry itself, so whatever reads it afterwards sees the corrected values. The
// first step depends on the header's patch number: 206 sets maxColorAttachments to "max" whatever
// it held before, while 207 or an absent patch number leaves it alone. No table row names that
// member, so the loop below does not touch it again. A second run over the same registry would
// find the table's values already in place and change nothing more there.
void VulkanRegistry::applyWorkarounds() {
    // Before header 207 the registry had no usable limit type for this one.
    if (headerVersionNumber.patch && *headerVersionNumber.patch < 207)
        if (VulkanStruct* s = structs.find("VkPhysicalDeviceLimits"))
            if (VulkanStructMember* m = s->members->find("maxColorAttachments")) m->limittype = "max";

    // No struct and member pair occurs in two rows, so the order of the rows has no effect on the
    // result. A new row that repeats a pair would break this, because it would be tested against
    // the value an earlier row had just written.
    for (const auto& c : limittype_corrections()) {
        VulkanStruct* s = structs.find(c.structName);
        // A registry need not define every struct in the table, as with older headers or
        // extensions it does not contain. The whole row is then skipped without a message, which
        // also means a misspelled struct name here goes unnoticed.
        if (!s) continue;
        for (std::string_view member_name : c.members) {
            // The lookup yields a pointer into the registry's own member, so the assignment below
            // edits the registry and not a copy. A member that is not found is passed over
            // silently, and the rest of the row still applies.
            VulkanStructMember* m = s->members->find(member_name);
            if (!m) continue;
            // The test for a missing limittype must come first, because the search dereferences
            // it. The match is on the complete string: for pointSizeGranularity, whose row
            // replaces "max" with "min,mul", a missing value or "max" is rewritten, "min,mul"
            // passes through silently as already correct, and "noauto" goes to the logging branch
            // because it is not listed.
            if (!m->limittype ||
                std::find(c.replaces.begin(), c.replaces.end(), *m->limittype) != c.replaces.end()) {
                // Builds a string owned by the member, so the stored limittype does not depend on
                // the table row it came from.
                m->limittype = std::string(c.limittype);
            } else if (*m->limittype != c.limittype) {
                base::log_warning("Profiles is overwriting " + std::string(c.structName) + "::" +
                                  std::string(member_name) + " to " + std::string(c.limittype) +
                                  ", but current XML value is " + *m->limittype);
            }
        }
    }

    // These chain into VkFormatProperties2 but return an array the
    // application allocates; generated code can neither fill nor compare it.
    structs.erase("VkDrmFormatModifierPropertiesListEXT");
    // Both list structs have to go, since each has the same application-allocated array. No table
    // row refers to either, and no pointer obtained in the loop is still in use here, so removing
    // them cannot disturb the corrections made above.
    structs.erase("VkDrmFormatModifierPropertiesList2EXT");
}

}  // namespace caplume::gen
