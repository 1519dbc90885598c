#pragma once
// The `combine` command: one profile made from several (intersection or
// union), or each input file rewritten to what its profiles do not all
// share (difference).
#include <optional>
#include <string>

#include "base/command.h"
#include "base/json_writer.h"
#include "profiles/profile_combine.h"

namespace caplume::profiles {

struct CombineOptions {
    std::string api = "vulkan";
    std::optional<std::string> registry;  // the installed vk.xml when absent
    std::optional<std::string> input;
    std::optional<std::string> input_profiles;  // comma-separated profile names
    std::optional<std::string> output;
    std::optional<std::string> profile_name;
    std::optional<std::string> profile_version;
    std::optional<std::string> profile_label;
    std::optional<std::string> profile_desc;
    std::optional<std::string> profile_date;
    std::optional<std::string> profile_api_version;
    std::string profile_stage = "STABLE";
    std::optional<std::string> profile_required_profiles;
    CombineMode mode = CombineMode::Intersection;
    base::OutputFormatType format = base::OutputFormatType::pretty;
};

// Throws base::Error on every failure (status 1); nothing is written then.
void main_combine(const CombineOptions& options);
// The driver on parsed settings, and the command's declaration.
void main_combine(const base::Options& options);
base::CommandSpec combine_command();

}  // namespace caplume::profiles
