#pragma once

#ifndef VPAPI_ATTR
// Inline lets several translation units include the definitions without duplicate symbols at link
// time.
#define VPAPI_ATTR inline
#endif

#include <vulkan/vulkan.h>
