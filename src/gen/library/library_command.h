#pragma once
// The `library` command: selects and checks the profiles of the input
// (optionally stripped through the transforms first) and writes the profiles
// library (library_generator.h) into the include and source directories.
#include <optional>
#include <string>
#include <vector>

#include "base/command.h"

namespace caplume::gen {

struct LibraryOptions {
    std::string api = "vulkan";
    std::optional<std::string> registry;
    std::optional<std::string> input;
    std::optional<std::string> input_profiles;
    std::optional<std::string> output;
    std::optional<std::string> output_src;
    std::string output_filename = "vulkan_profiles";
    std::vector<std::string> modes;  // empty: both
    bool strip = false;
    std::optional<std::string> intermediate;
    bool debug = false;
    std::optional<std::string> include_header;
    // Validation modes run on the input before anything else; no option sets
    // it, callers such as the graph runner do.
    std::optional<std::vector<std::string>> validate;
};

void main_library(const LibraryOptions& options);
void main_library(const base::Options& options);
base::CommandSpec library_command();

}  // namespace caplume::gen
