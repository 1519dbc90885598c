/*
 * Gives a new model its two shared synchronisation records, already marked as maximal, before
 * anything else fills it.
 */
#include "model/vulkan_object.h"

namespace caplume::model {

VulkanObject::VulkanObject()
    : syncSupportMax(std::make_shared<SyncSupport>()), syncEquivalentMax(std::make_shared<SyncEquivalent>()) {
    syncSupportMax->max = true;
    syncEquivalentMax->max = true;
}

VulkanObject::~VulkanObject() = default;

}  // namespace caplume::model
