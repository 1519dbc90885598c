#pragma once
// The `summary` command: one row per profile of the loaded files, with its
// version, API version, the header version of its file's schema and the file
// name, as an aligned text table.
#include <optional>
#include <string>
#include <vector>

#include "base/command.h"
#include "base/json_writer.h"

namespace caplume::profiles {

// "303" for ".../profiles-0.8.2-303.json#", "latest" for
// ".../profiles-0.8-latest.json#", else the last run of digits, else "N/A".
std::string header_version_of_schema(const std::string& schema);

// The report lines joined by line feeds (no final line feed).
std::string format_summary_table(const std::vector<std::vector<std::string>>& rows);

void main_summary(const std::optional<std::string>& input, const std::optional<std::string>& input_profiles,
                  const std::optional<std::string>& output);
// The driver on parsed settings, and the command's declaration.
void main_summary(const base::Options& options);
base::CommandSpec summary_command();

}  // namespace caplume::profiles
