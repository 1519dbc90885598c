#pragma once
// The `transform` command: load the profile files, check the profile
// selection, build the registry model, run the pipeline over every loaded
// profile and write the documents back (only those defining a selected
// profile, with only the selected profiles, when a selection is given).
#include <optional>
#include <string>
#include <vector>

#include "base/command.h"
#include "base/json_writer.h"
#include "profiles/profile_files.h"
#include "transform/transform_pipeline.h"

namespace caplume::transform {

struct TransformOptions {
    std::optional<std::string> input;
    std::optional<std::string> output;
    std::optional<std::string> registry;  // the installed vk.xml when absent
    std::string api = "vulkan";
    base::OutputFormatType format = base::OutputFormatType::pretty;
    TransformRequest request;
    std::optional<std::string> input_profiles;  // comma-separated profile names
    // Validation modes ("schema", "analysis") to run on the input before
    // transforming; a failed file ends the command. No command-line option
    // sets it.
    std::optional<std::vector<std::string>> validate;
};

// The selected profile names: split at commas, trimmed, empty ones dropped.
std::vector<std::string> selected_profile_names(const std::optional<std::string>& input_profiles,
                                                const profiles::DocumentMap& map);

// Throws base::Error("Profile(s) specified in '--input-profiles' not found
// in database: <names>") when a selected name is defined by no document.
void check_selected_profiles(const profiles::DocumentMap& map, const std::vector<std::string>& selected);

// The documents that define a selected profile, each a shallow copy whose
// `profiles` holds only the selected ones, in document order.
profiles::DocumentMap select_profiles(const profiles::DocumentMap& map,
                                      const std::vector<std::string>& selected);

// Throws base::Error on every failure (status 1); nothing is written then.
void main_transform(const TransformOptions& options);
// The driver on parsed settings, and the command's declaration.
void main_transform(const base::Options& options);
base::CommandSpec transform_command();

}  // namespace caplume::transform
