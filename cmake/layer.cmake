# The device-simulation layer VK_LAYER_TAVRUNE_profiles: the built caplume
# generates its source from the shipped registry (build/layer/
# profiles_generated.cpp); with the companion headers of
# src/gen/layer/runtime/, JsonCpp and the Vulkan utility libraries it becomes
# build/layer/libVkLayer_tavrune_profiles.so beside its manifest
# VkLayer_tavrune_profiles.json (`make layer`). The sanitizer build leaves it
# out: the generated code is compiled once per `make test`.
set(CAPLUME_UTILITY_DIR "${CAPLUME_THIRD_PARTY}/vulkan-utility/usr")
set(CAPLUME_UTILITY_INCLUDE "${CAPLUME_UTILITY_DIR}/include")
set(CAPLUME_LAYER_SETTINGS_LIBRARY "${CAPLUME_UTILITY_DIR}/lib/x86_64-linux-gnu/libVulkanLayerSettings.a")
set(CAPLUME_LAYER_RUNTIME "${CMAKE_SOURCE_DIR}/src/gen/layer/runtime")
set(CAPLUME_LAYER_DIR "${CMAKE_BINARY_DIR}/layer")

function(caplume_layer_manifest path library_path)
  set(CAPLUME_LAYER_LIBRARY_PATH ${library_path})
  set(CAPLUME_LAYER_API_VERSION "1.4.363")
  configure_file(${CAPLUME_LAYER_RUNTIME}/VkLayer_tavrune_profiles.json.in ${path} @ONLY)
endfunction()

if(NOT EXISTS "${CAPLUME_LAYER_SETTINGS_LIBRARY}" AND NOT CAPLUME_SANITIZE AND NOT CAPLUME_FUZZ)
  # A tree set up before the layer needed them: the tool builds, the layer waits for scripts/setup.
  message(WARNING "third_party/vulkan-utility is missing (run scripts/setup): the profiles layer is not built")
elseif(NOT CAPLUME_SANITIZE AND NOT CAPLUME_FUZZ)
  pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
  add_custom_command(
    OUTPUT ${CAPLUME_LAYER_DIR}/profiles_generated.cpp
    COMMAND caplume layer --quiet -r ${CAPLUME_REGISTRY_DIR}/vk.xml -o ${CAPLUME_LAYER_DIR}/profiles_generated.cpp
    DEPENDS caplume ${CAPLUME_REGISTRY_DIR}/vk.xml ${CAPLUME_REGISTRY_DIR}/video.xml
    COMMENT "Generating the profiles layer source"
    VERBATIM)
  add_library(VkLayer_tavrune_profiles MODULE
    ${CAPLUME_LAYER_DIR}/profiles_generated.cpp
    ${CAPLUME_LAYER_RUNTIME}/layer_exports.cpp
    ${CAPLUME_LAYER_RUNTIME}/strto_compat.cpp)
  target_include_directories(VkLayer_tavrune_profiles BEFORE PRIVATE
    ${CAPLUME_VULKAN_INCLUDE} ${CAPLUME_UTILITY_INCLUDE} ${CAPLUME_LAYER_RUNTIME})
  # The portability subset, which the layer can emulate, is a beta extension.
  target_compile_definitions(VkLayer_tavrune_profiles PRIVATE VK_ENABLE_BETA_EXTENSIONS)
  target_compile_options(VkLayer_tavrune_profiles PRIVATE -Werror)
  # -Bsymbolic: the layer's own vkGetInstanceProcAddr is the one it hands out.
  target_link_options(VkLayer_tavrune_profiles PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  target_link_libraries(VkLayer_tavrune_profiles PRIVATE ${CAPLUME_LAYER_SETTINGS_LIBRARY} PkgConfig::JSONCPP)
  set_target_properties(VkLayer_tavrune_profiles PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CAPLUME_LAYER_DIR}
    CXX_STANDARD 17)
  caplume_layer_manifest(${CAPLUME_LAYER_DIR}/VkLayer_tavrune_profiles.json ./libVkLayer_tavrune_profiles.so)
  # Installed: the library under lib/, the manifest under
  # share/vulkan/explicit_layer.d/, where the loader looks for it.
  caplume_layer_manifest(${CAPLUME_LAYER_DIR}/install/VkLayer_tavrune_profiles.json
                         ../../../lib/libVkLayer_tavrune_profiles.so)
  install(TARGETS VkLayer_tavrune_profiles LIBRARY DESTINATION lib)
  install(FILES ${CAPLUME_LAYER_DIR}/install/VkLayer_tavrune_profiles.json DESTINATION share/vulkan/explicit_layer.d)
  install(FILES ${CAPLUME_LAYER_RUNTIME}/profiles.h ${CAPLUME_LAYER_RUNTIME}/profiles_util.h
                ${CAPLUME_LAYER_RUNTIME}/profiles_json.h ${CAPLUME_LAYER_RUNTIME}/profiles_settings.h
          DESTINATION share/caplume/layer)
endif()

# The fuzz build (`make fuzz`): layer_loader_fuzz feeds profile files to the
# generated layer's profile loader against a fake device
# (testdata/layer/loader_fuzz.cpp). The layer source comes from the caplume
# of the normal build (CAPLUME_LAYER_GENERATOR, set by the Makefile): the
# generator is not what this target fuzzes, and building the whole tool again
# under the fuzz sanitizers would only slow `make fuzz` down.
if(CAPLUME_FUZZ AND CAPLUME_LAYER_GENERATOR AND EXISTS "${CAPLUME_LAYER_SETTINGS_LIBRARY}")
  pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
  add_custom_command(
    OUTPUT ${CAPLUME_LAYER_DIR}/profiles_generated.cpp
    COMMAND ${CAPLUME_LAYER_GENERATOR} layer --quiet -r ${CAPLUME_REGISTRY_DIR}/vk.xml
            -o ${CAPLUME_LAYER_DIR}/profiles_generated.cpp
    DEPENDS ${CAPLUME_LAYER_GENERATOR} ${CAPLUME_REGISTRY_DIR}/vk.xml ${CAPLUME_REGISTRY_DIR}/video.xml
    COMMENT "Generating the profiles layer source"
    VERBATIM)
  add_custom_target(caplume_layer_fuzz_source DEPENDS ${CAPLUME_LAYER_DIR}/profiles_generated.cpp)
  add_executable(layer_loader_fuzz ${CMAKE_SOURCE_DIR}/testdata/layer/loader_fuzz.cpp
                                   ${CAPLUME_LAYER_RUNTIME}/strto_compat.cpp)
  add_dependencies(layer_loader_fuzz caplume_layer_fuzz_source)
  target_include_directories(layer_loader_fuzz BEFORE PRIVATE
    ${CAPLUME_VULKAN_INCLUDE} ${CAPLUME_UTILITY_INCLUDE} ${CAPLUME_LAYER_RUNTIME} ${CAPLUME_LAYER_DIR})
  target_compile_definitions(layer_loader_fuzz PRIVATE VK_ENABLE_BETA_EXTENSIONS)
  target_link_options(layer_loader_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(layer_loader_fuzz PRIVATE ${CAPLUME_LAYER_SETTINGS_LIBRARY} PkgConfig::JSONCPP)
  set_target_properties(layer_loader_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} CXX_STANDARD 17)
endif()
