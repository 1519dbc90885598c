// Queries one property structure twice, from the native and from the profiled device, so that the
// inserted checks can compare the profiled values with recorded literals or with the native ones.
TEST_F(TestsCapabilitiesGenerated, $test$) {
$ifdefs$
    bool supported = true;
    // One line per defining extension goes here, each able to turn the flag false.
    $supported$
    $type$ $var$_native{};
    $var$_native.sType = $stype$;
    VkPhysicalDeviceProperties2 gpu_props_native{};
    gpu_props_native.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    gpu_props_native.pNext = &$var$_native;
    vkGetPhysicalDeviceProperties2(gpu_native, &gpu_props_native);
    $type$ $var$_profile{};
    $var$_profile.sType = $stype$;
    VkPhysicalDeviceProperties2 gpu_props_profile{};
    gpu_props_profile.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    gpu_props_profile.pNext = &$var$_profile;
    vkGetPhysicalDeviceProperties2(gpu_profile, &gpu_props_profile);
    (void)supported;
    $checks$
$endifs$
}

