#pragma once
// The JSON side of the VK_LAYER_TAVRUNE_profiles layer: JsonCpp, the profile
// schema validation hook and the duplicate-structure check. Profile files are
// chosen by the user, so everything here checks JSON types before access.
#include <json/json.h>

#include <string>
#include <utility>
#include <vector>

#include "profiles_settings.h"
#include "profiles_util.h"

// Validation against the profiles schema. The layer carries no schema, so
// Init() reports that none is available and the loader reads files
// unvalidated (every reader checks the types it meets).
class JsonValidator {
  public:
    bool Init() { return false; }
    bool Check(const Json::Value&) { return true; }
};

// JSON values equal as a profile means them: numbers by value whatever their
// JSON form (1, 1.0), arrays element by element, objects member by member.
inline bool JsonEqual(const Json::Value& a, const Json::Value& b) {
    if (a.isNumeric() && b.isNumeric()) {
        if (a.isIntegral() && b.isIntegral()) {
            if (a.isUInt64() && b.isUInt64()) return a.asUInt64() == b.asUInt64();
            return a.isInt64() && b.isInt64() && a.asInt64() == b.asInt64();
        }
        return a.asDouble() == b.asDouble();
    }
    if (a.isArray() && b.isArray()) {
        if (a.size() != b.size()) return false;
        for (Json::ArrayIndex i = 0; i < a.size(); ++i)
            if (!JsonEqual(a[i], b[i])) return false;
        return true;
    }
    if (a.isObject() && b.isObject()) {
        if (a.size() != b.size()) return false;
        for (const std::string& name : a.getMemberNames())
            if (!b.isMember(name) || !JsonEqual(a[name], b[name])) return false;
        return true;
    }
    return a == b;
}

// Members that a core bundle structure names differently:
// {name in the other structures, name in the bundle}.
using RenamedMembers = std::vector<std::pair<const char*, const char*>>;

// A structure must be given under one of its names only, unless the names
// given all state the same values: a device's own export lists every form of
// a structure (the split structure, its alias, the core bundle) with the very
// same values, and that is no contradiction. True when at most one of `names`
// is a member of `parent` or when every member given under two of them has
// the same value under both; otherwise warns naming them. `renamed` applies
// between the last of `names` (the bundle, when there is one) and the others.
inline bool WarnDuplicated(const ProfileLayerSettings* settings, const Json::Value& parent,
                           const std::vector<std::string>& names, const RenamedMembers& renamed = {}) {
    if (!parent.isObject()) return true;
    std::vector<std::string> present;
    for (const std::string& name : names)
        if (parent.isMember(name)) present.push_back(name);
    if (present.size() <= 1) return true;
    auto agree = [&](const std::string& a_name, const std::string& b_name) {
        const Json::Value& a = parent[a_name];
        const Json::Value& b = parent[b_name];
        if (!a.isObject() || !b.isObject()) return false;
        const bool b_is_bundle = b_name == names.back();
        for (const std::string& member : a.getMemberNames()) {
            std::string other = member;
            if (b_is_bundle)
                for (const auto& r : renamed)
                    if (member == r.first) other = r.second;
            if (b.isMember(other) && !JsonEqual(a[member], b[other])) return false;
        }
        return true;
    };
    bool all_agree = true;
    for (size_t i = 0; i < present.size() && all_agree; ++i)
        for (size_t j = i + 1; j < present.size() && all_agree; ++j)
            all_agree = agree(present[i], present[j]);
    if (all_agree) return true;
    std::string list;
    for (size_t i = 1; i < present.size(); ++i) list += (i > 1 ? ", " : "") + present[i];
    LogMessage(
        settings, DEBUG_REPORT_WARNING_BIT,
        "Profile sets variables for %s while also using %s. The profile should use only one of them.\n",
        present[0].c_str(), list.c_str());
    return false;
}
