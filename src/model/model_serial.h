#pragma once
// The object model as bytes and back, for the on-disk model cache. The
// bytes are this build's own layout (the cache key carries the build id,
// so no other build ever reads them), but reading never trusts them: every
// length, count, enumerator and cross-record reference is checked, and
// anything out of place throws ModelSerialError instead of building a
// model from it.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/vulkan_object.h"

namespace caplume::model {

class ModelSerialError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws ModelSerialError when a record refers to one the model does not own
// (such a model cannot be written and read back faithfully).
std::string serializeVulkanObject(const VulkanObject& vk);

// The model the bytes describe, with its alias index rebuilt and empty memo
// tables. Throws ModelSerialError for bytes that are not such a model.
std::unique_ptr<VulkanObject> deserializeVulkanObject(std::string_view bytes);

// Where two models differ, record by record: the entries of the root's maps
// ("structs VkExtent2D") and lists ("syncStage #3") and its other fields,
// each compared with references as positions. Empty when they are equal.
std::vector<std::string> modelDifferences(const VulkanObject& a, const VulkanObject& b);

}  // namespace caplume::model
