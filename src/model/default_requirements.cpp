/*
 * Adds default requirements to a model: the feature requirement of Vulkan 1.0, and rows of
 * property requirements for versions and extensions. Both steps obtain a version through one
 * helper, which creates the record when it is missing; extensions are only looked up, and unknown
 * ones are passed over.
 */
#include "model/default_requirements.h"

#include <set>

namespace caplume::model {

const DefaultPropertyTable& DEFAULT_CORE_PROPERTY_REQUIREMENTS() {
    static const DefaultPropertyTable table;
    return table;
}

const DefaultPropertyTable& DEFAULT_EXTENSION_PROPERTY_REQUIREMENTS() {
    static const DefaultPropertyTable table;
    return table;
}

FeatureRequirement bakedVersion10FeatureRequirement() {
    return {"VkPhysicalDeviceFeatures", "robustBufferAccess", std::string("!VK_KHR_portability_subset")};
}

namespace {

Version& version_record(VulkanObject& vk, const std::string& name) {
    if (Version* v = vk.versions.find(name)) return *v;
    Version v;
    v.name = name;
    // For VK_VERSION_1_3 the nameString is the name within double quotes and the nameApi is
    // VK_API_VERSION_1_3. A name without the VK_ prefix serves as its own nameApi.
    v.nameString = "\"" + name + "\"";
    v.nameApi = name.rfind("VK_", 0) == 0 ? "VK_API_" + name.substr(3) : name;
    return *vk.versions.try_emplace(name, std::move(v)).first;
}

void append_defaults(std::vector<PropertyRequirement>& into,
                     const std::vector<PropertyRequirement>& defaults) {
    // The pairs are collected before anything is appended. Two defaults for one member under
    // opposite conditions, say 0 and 4, are thus both added; a check against the growing list
    // would drop the second.
    std::set<std::pair<std::string, std::string>> before;
    for (const PropertyRequirement& r : into) before.emplace(r.struct_, r.name);
    for (const PropertyRequirement& r : defaults)
        if (!before.count({r.struct_, r.name})) into.push_back(r);
}

}  // namespace

void _bakeDefaultVersionsIfMissing(VulkanObject& vk) {
    Version& v10 = version_record(vk, "VK_VERSION_1_0");
    if (v10.featureRequirement.empty()) v10.featureRequirement.push_back(bakedVersion10FeatureRequirement());
}

void _bakeDefaultPropertiesIfMissing(VulkanObject& vk) {
    _bakeDefaultPropertiesIfMissing(vk, DEFAULT_CORE_PROPERTY_REQUIREMENTS(),
                                    DEFAULT_EXTENSION_PROPERTY_REQUIREMENTS());
}

void _bakeDefaultPropertiesIfMissing(VulkanObject& vk, const DefaultPropertyTable& core,
                                     const DefaultPropertyTable& extensions) {
    for (const auto& [name, defaults] : core)
        append_defaults(version_record(vk, name).propertyRequirement, defaults);
    for (const auto& [name, defaults] : extensions)
        if (Extension* ext = vk.extensions.find(name)) append_defaults(ext->propertyRequirement, defaults);
}

}  // namespace caplume::model
