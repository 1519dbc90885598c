// Checks that the profiled device reports at least the expected feature flags for one format;
// masking with the expected bits lets extra flags pass, and an expectation of 0 holds for whatever
// is reported.
TEST_F(TestsCapabilitiesGenerated, $test$) {
    VkFormat format = $format$;
    VkFormatProperties format_properties{};
    vkGetPhysicalDeviceFormatProperties(gpu_profile, format, &format_properties);
    VkFormatFeatureFlags linear_tiling_features = $linear$;
    VkFormatFeatureFlags optimal_tiling_features = $optimal$;
    VkFormatFeatureFlags buffer_features = $buffer$;
    EXPECT_EQ(format_properties.linearTilingFeatures & linear_tiling_features, linear_tiling_features);
    EXPECT_EQ(format_properties.optimalTilingFeatures & optimal_tiling_features, optimal_tiling_features);
    EXPECT_EQ(format_properties.bufferFeatures & buffer_features, buffer_features);
}

