/*
 * Walks the combinations of chroma subsampling, luma depth and chroma depth, writing each into the
 * one structure the caller passed in, so a callback must copy what it wants to keep.
 */
#ifdef VK_KHR_video_queue
// Proposes every video profile the registry can describe, one after the other, through pVideoProfileInfo.
VPAPI_ATTR void vpForEachMatchingVideoProfiles(VkVideoProfileInfoKHR* pVideoProfileInfo, void* pUser, PFN_vpStructChainerCb pfnCb) {
    const VkVideoChromaSubsamplingFlagBitsKHR subsamplings[] = {
        VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR,
        VK_VIDEO_CHROMA_SUBSAMPLING_422_BIT_KHR,
        VK_VIDEO_CHROMA_SUBSAMPLING_444_BIT_KHR,
        VK_VIDEO_CHROMA_SUBSAMPLING_MONOCHROME_BIT_KHR
    };
    const VkVideoComponentBitDepthFlagBitsKHR bitDepths[] = {
        VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR,
        VK_VIDEO_COMPONENT_BIT_DEPTH_10_BIT_KHR,
        VK_VIDEO_COMPONENT_BIT_DEPTH_12_BIT_KHR
    };
    for (VkVideoChromaSubsamplingFlagBitsKHR subsampling : subsamplings) {
        pVideoProfileInfo->chromaSubsampling = subsampling;
        for (VkVideoComponentBitDepthFlagBitsKHR lumaBitDepth : bitDepths) {
            pVideoProfileInfo->lumaBitDepth = lumaBitDepth;
            for (VkVideoComponentBitDepthFlagBitsKHR chromaBitDepth : bitDepths) {
                pVideoProfileInfo->chromaBitDepth = chromaBitDepth;
                // With 4 subsamplings and 3 depths each for luma and chroma, this text runs 4 * 3
                // * 3 = 36 times per call.
                $codecs$
            }
        }
    }
}
#endif
