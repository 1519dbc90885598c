#pragma once
// Tolerant access to the parts of a profile document that the transforms
// walk: a member of the wrong shape reads as absent, so hand-written or
// hostile documents are skipped where they are malformed instead of
// throwing half-way through a transform.
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"

namespace caplume::transform {

using base::Json;

inline Json* member(Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

inline const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

inline Json* object_member(Json& object, std::string_view key) {
    Json* m = member(object, key);
    return m && m->is_object() ? m : nullptr;
}

inline const Json* object_member(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    return m && m->is_object() ? m : nullptr;
}

// The member `key` of `object`, created as an empty object when absent;
// null when it exists with another shape (left as it is).
inline Json* ensure_object(Json& object, const std::string& key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end()) return &(object[key] = Json::object());
    return it->is_object() ? &*it : nullptr;
}

// The capability block `name` of a document, when it is an object.
inline Json* block_of(Json& document, const std::string& name) {
    Json* blocks = object_member(document, "capabilities");
    return blocks ? object_member(*blocks, name) : nullptr;
}

// The profile names of a document's `profiles` object, each after those of
// its required profiles that the same object defines (so a child sees its
// parents done), otherwise in document order.
std::vector<std::string> parents_first_order(const Json& profiles_entry);

}  // namespace caplume::transform
