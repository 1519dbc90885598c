// Queries one feature structure, chained into VkPhysicalDeviceFeatures2, from the profiled device
// and runs the inserted checks.
TEST_F(TestsCapabilitiesGenerated, $test$) {
$ifdefs$
    $type$ $var${};
    $var$.sType = $stype$;
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &$var$;
    vkGetPhysicalDeviceFeatures2(gpu_profile, &features);
    $checks$
$endifs$
}

