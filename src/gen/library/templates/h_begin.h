#ifndef VULKAN_PROFILES_H_
#define VULKAN_PROFILES_H_ 1

#define VPAPI_ATTR

#ifdef __cplusplus
extern "C" {
#endif

#include <vulkan/vulkan.h>
