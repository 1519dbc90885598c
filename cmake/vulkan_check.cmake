# Vulkan programs of the test suite: compiled once per configuration against
# the Vulkan headers of third_party/ (first on the include path, before the
# system's older ones) and linked with the system loader; run on lavapipe
# with testdata/vulkan/lavapipe_run.h. Needs the packages scripts/setup
# installs (libvulkan-dev, mesa-vulkan-drivers from bookworm-backports).
find_library(CAPLUME_VULKAN_LOADER NAMES vulkan)
if(NOT CAPLUME_VULKAN_LOADER)
  message(FATAL_ERROR "the Vulkan loader (libvulkan-dev) is missing: run scripts/setup first")
endif()

# An executable that calls Vulkan through the loader.
function(caplume_vulkan_program target)
  add_executable(${target} ${ARGN})
  target_include_directories(${target} BEFORE PRIVATE ${CAPLUME_VULKAN_INCLUDE} ${CMAKE_SOURCE_DIR}/testdata/vulkan)
  target_link_libraries(${target} PRIVATE ${CAPLUME_VULKAN_LOADER})
endfunction()

# A layer library. -Bsymbolic keeps its own entry points bound to itself:
# otherwise its vkGetInstanceProcAddr may resolve to the loader's and
# vkCreateInstance deadlocks.
function(caplume_vulkan_layer target)
  add_library(${target} MODULE ${ARGN})
  target_include_directories(${target} BEFORE PRIVATE ${CAPLUME_VULKAN_INCLUDE})
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
endfunction()

# The check itself: a Vulkan 1.4 device on lavapipe, and a layer of ours
# loaded from a manifest in a temporary folder that intercepts
# vkGetPhysicalDeviceProperties.
caplume_vulkan_layer(caplume_smoke_layer ${CMAKE_SOURCE_DIR}/testdata/vulkan/smoke_layer.cpp)
caplume_vulkan_program(vulkan_device_check ${CMAKE_SOURCE_DIR}/testdata/vulkan/device_check.cpp)
add_test(NAME VulkanCheck.LavapipeDeviceAndLayer
         COMMAND vulkan_device_check $<TARGET_FILE:caplume_smoke_layer>)
set_tests_properties(VulkanCheck.LavapipeDeviceAndLayer PROPERTIES TIMEOUT 120)
