#pragma once
// Checks of loaded profile documents that every transform depends on, run
// once before the pipeline so that faults are reported once, clearly, and
// not rediscovered (or silently skipped) by each transform: dangling block
// and profile references and cycles are warned about (the transforms skip
// or cut them), and an unreadable api-version is an error when a transform
// needs it, since none can tell what such a profile needs.
#include <string_view>

#include "base/json_writer.h"
#include "model/vk_version.h"
#include "profiles/profile_files.h"

namespace caplume::transform {

using base::Json;

// The profile's api-version: 1.0 when absent; throws base::Error when the
// value is not a string naming a version.
model::VK_VERSION profile_api_version(const Json& entry, std::string_view profile_name);

// Logs a WARNING for each capability block that is not an object, each
// block name that a profile lists but its document lacks, each required
// profile that no document defines, and each cycle of required profiles.
// When `versions_needed` (a requested transform reads api-versions), throws
// base::Error for the first profile whose api-version is not a version.
void check_profile_documents(const profiles::DocumentMap& map, bool versions_needed = true);

}  // namespace caplume::transform
