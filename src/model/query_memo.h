#pragma once
// The memo tables of the registry queries, kept with the model they answer
// for (the model is read-only once built; these fill on first use).
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/registry_queries.h"
#include "model/vk_version.h"
#include "model/vulkan_object.h"

namespace caplume::model {

// The memo tables of one model, and the indexes the queries build once.
struct QueryMemo {
    // Structure name -> first version (in `versions` order) whose feature or
    // property requirements name it.
    bool requirementVersionsBuilt = false;
    // Structure name -> earliest version whose requirement lists name it.
    std::unordered_map<std::string, VK_VERSION> earliestRequirementVersion;
    // Extension name -> position in `extensions`.
    std::unordered_map<std::string, size_t> extensionPosition;
    std::vector<std::string> vendorTags;
    // Canonical capability key -> the members that carry it, model order.
    bool capabilityKeysBuilt = false;
    std::unordered_map<std::string, std::vector<std::pair<const Struct*, const Member*>>> membersByKey;
    std::unordered_map<std::string, std::pair<const Struct*, const Member*>> firstByExtensionAlias;

    std::unordered_map<std::string, std::vector<CapabilityAlias>> capabilityAliases;
    std::unordered_map<std::string, std::vector<CapabilityAlias>> dependentCapabilityAliases;
    std::unordered_map<std::string, bool> structAliasPairs;
    std::unordered_map<std::string, int> structRanks;
    std::unordered_map<std::string, NameSet> requiredExtensions;
    // The model's Vulkan bundle structures ("Features", "Properties"), in
    // version order.
    std::unordered_map<std::string, std::vector<std::string>> bundleStructures;

    std::unordered_map<std::string, VK_VERSION> structCoreVersions;
    // Version name -> the extensions promoted to exactly that version.
    std::unordered_map<std::string, ExtensionVersions> promotedExtensions;

    // The profiles layer's table of requirement values, typed there.
    std::shared_ptr<void> requirementValues;
};

QueryMemo& memo_of(const VulkanObject& vk);

}  // namespace caplume::model
