#pragma once
// Canonicalisation of capability maps for a core version: split structures
// that a core bundle structure of the version covers
// (VkPhysicalDevice16BitStorageFeatures inside
// VkPhysicalDeviceVulkan11Features from 1.2 on) are folded into that bundle,
// so a pulled or rewritten profile names each capability once, in the
// structure the version makes canonical.
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json_writer.h"
#include "model/vk_version.h"
#include "model/vulkan_object.h"

namespace caplume::transform {

using base::Json;

struct CanonicalCapabilities {
    Json features = Json::object();
    Json properties = Json::object();
};

// The folded copies of a features map and a properties map (neither input
// is changed). Structures: VkPhysicalDeviceFeatures / VkPhysicalDeviceProperties
// first, then the bundles in (version, name) order, then the others in the
// order they entered; members keep their input order, members received by a
// bundle follow its own.
CanonicalCapabilities canonicalize_capabilities_for_version(const model::VulkanObject& vk,
                                                            model::VK_VERSION api_version,
                                                            const Json& features, const Json& properties);

// Structure name -> the order of its member names.
using MemberOrders = std::unordered_map<std::string, std::vector<std::string>>;

// The member order of every structure of a map whose value is an object.
MemberOrders record_member_orders(const Json& structures);

// Puts the members of each recorded structure back into the recorded order
// (those still present), the others after them in their current order.
void _restore_member_orders(Json& structures, const MemberOrders& orders);

}  // namespace caplume::transform
