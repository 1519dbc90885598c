#pragma once
// The Vulkan side of the VK_LAYER_TAVRUNE_profiles layer: the Vulkan headers
// and the generic utilities it is built on, finding its link in the layer
// chain, and the per-instance dispatch tables (guarded by their own lock, so
// that several instances can be created and destroyed from several threads).
#include <vulkan/utility/vk_dispatch_table.h>
#include <vulkan/utility/vk_format_utils.h>
#include <vulkan/vk_enum_string_helper.h>
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

// Every dispatchable object starts with the loader's dispatch pointer; the
// objects of one instance share it, so it keys the instance's table.
typedef void* dispatch_key;
template <typename T>
inline dispatch_key get_dispatch_key(const T* object) {
    return *reinterpret_cast<dispatch_key const*>(object);
}
template <typename T>
inline dispatch_key get_dispatch_key(T* const* object) {
    return *reinterpret_cast<dispatch_key const*>(object);
}

// The loader's link information for this layer in a vkCreateInstance call.
inline VkLayerInstanceCreateInfo* get_chain_info(const VkInstanceCreateInfo* pCreateInfo,
                                                 VkLayerFunction func) {
    auto* chain_info = static_cast<VkLayerInstanceCreateInfo*>(const_cast<void*>(pCreateInfo->pNext));
    while (chain_info && !(chain_info->sType == VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO &&
                           chain_info->function == func))
        chain_info = static_cast<VkLayerInstanceCreateInfo*>(const_cast<void*>(chain_info->pNext));
    return chain_info;
}

class InstanceDispatchTables {
  public:
    VkuInstanceDispatchTable* Init(VkInstance instance, PFN_vkGetInstanceProcAddr gipa) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& table = tables_[get_dispatch_key(instance)];
        table = std::make_unique<VkuInstanceDispatchTable>();
        vkuInitInstanceDispatchTable(instance, table.get(), gipa);
        return table.get();
    }
    template <typename T>
    VkuInstanceDispatchTable* Find(T object) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = tables_.find(get_dispatch_key(object));
        return it == tables_.end() ? nullptr : it->second.get();
    }
    template <typename T>
    void Destroy(T object) {
        std::lock_guard<std::mutex> lock(mutex_);
        tables_.erase(get_dispatch_key(object));
    }

  private:
    std::mutex mutex_;
    std::unordered_map<dispatch_key, std::unique_ptr<VkuInstanceDispatchTable>> tables_;
};

inline InstanceDispatchTables& ProfilesInstanceDispatchTables() {
    static InstanceDispatchTables tables;
    return tables;
}

inline VkuInstanceDispatchTable* initInstanceTable(VkInstance instance, PFN_vkGetInstanceProcAddr gipa) {
    return ProfilesInstanceDispatchTables().Init(instance, gipa);
}

// The table of the instance that owns `object` (an instance or a physical
// device); null for an object of no instance this layer created.
template <typename T>
inline VkuInstanceDispatchTable* instance_dispatch_table(T object) {
    return ProfilesInstanceDispatchTables().Find(object);
}

template <typename T>
inline void destroy_instance_dispatch_table(T object) {
    ProfilesInstanceDispatchTables().Destroy(object);
}

// Limit holders of the video capabilities and format properties: what the
// profiles require of one member, by the member's limit type. Combine merges
// one more requirement into the holder (false on a conflict: two different
// exact values); Override writes the requirement over the device's value and
// tells whether the device's value met it. Without a requirement nothing is
// written and the device's value stands.
//   LimitExact: exact and noauto members; the value must be equal.
//   LimitMin:   limit types with "min" (smaller is better, e.g. alignments):
//               the smallest requirement wins, the device must be at or below it.
//   LimitMax:   limit types with "max" or "bits" (larger is better): the
//               largest requirement wins, the device must be at or above it.
//   LimitFlags: bitmasks; the requirements are ORed, the device must hold every bit.
template <typename T>
struct LimitExact {
    std::optional<T> limit;
    bool Combine(const T& value) {
        if (limit && !(*limit == value)) return false;
        limit = value;
        return true;
    }
    bool Override(T& device) const {
        if (!limit) return true;
        const bool met = device == *limit;
        device = *limit;
        return met;
    }
};
template <typename T>
struct LimitMin {
    std::optional<T> limit;
    bool Combine(const T& value) {
        if (!limit || value < *limit) limit = value;
        return true;
    }
    bool Override(T& device) const {
        if (!limit) return true;
        const bool met = !(*limit < device);
        device = *limit;
        return met;
    }
};
template <typename T>
struct LimitMax {
    std::optional<T> limit;
    bool Combine(const T& value) {
        if (!limit || *limit < value) limit = value;
        return true;
    }
    bool Override(T& device) const {
        if (!limit) return true;
        const bool met = !(device < *limit);
        device = *limit;
        return met;
    }
};
template <typename T>
struct LimitFlags {
    std::optional<T> limit;
    bool Combine(const T& value) {
        limit = static_cast<T>((limit ? *limit : T{}) | value);
        return true;
    }
    bool Override(T& device) const {
        if (!limit) return true;
        const bool met = (device & *limit) == *limit;
        device = *limit;
        return met;
    }
};
