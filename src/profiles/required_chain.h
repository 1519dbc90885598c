#pragma once
// How deep chains of required profiles go. Commands that follow required
// profiles depth first refuse a chain longer than every other command
// follows, before they walk it, so that no input can exhaust the stack.
#include <cstddef>
#include <string>

#include "profiles/profile_files.h"

namespace caplume::profiles {

// The most required profiles any command follows from one profile.
inline constexpr size_t kMaxRequiredProfiles = 1000;

// Throws base::Error("Profile '<name>' requires more than 1000 profiles,
// directly or through others; <consequence>") when a profile of `map` starts a chain of more than
// kMaxRequiredProfiles required profiles, each requiring the next. A
// profile defined several times requires what any definition requires;
// undefined profiles and cycles end a chain. Time and memory are linear in
// the profiles and their requirements.
void check_required_chain_length(const DocumentMap& map, const std::string& consequence);

}  // namespace caplume::profiles
