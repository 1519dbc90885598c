#pragma once
// The JSON side of the VK_LAYER_TAVRUNE_profiles layer: JsonCpp, the profile
// schema validation hook and the duplicate-structure check. Profile files are
// chosen by the user, so everything here checks JSON types before access.
#include <json/json.h>

#include <string>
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

// A structure must be given under one of its names only: true when at most
// one of `names` is a member of `parent`; otherwise warns naming them.
inline bool WarnDuplicated(const ProfileLayerSettings* settings, const Json::Value& parent,
                           const std::vector<std::string>& names) {
    if (!parent.isObject()) return true;
    std::vector<std::string> present;
    for (const std::string& name : names)
        if (parent.isMember(name)) present.push_back(name);
    if (present.size() <= 1) return true;
    std::string list;
    for (size_t i = 1; i < present.size(); ++i) list += (i > 1 ? ", " : "") + present[i];
    LogMessage(
        settings, DEBUG_REPORT_WARNING_BIT,
        "Profile sets variables for %s while also using %s. The profile should use only one of them.\n",
        present[0].c_str(), list.c_str());
    return false;
}
