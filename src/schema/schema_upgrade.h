#pragma once
// Upgrade of published profiles schema files of the 0.8.0 and 0.8.1 layouts
// to the 0.8.2 layout.
#include <optional>
#include <string>

#include "base/json_writer.h"

namespace caplume::schema {

// "profiles-0.8.1-250.json" -> "profiles-0.8.2-250.json".
std::string upgraded_schema_name(const std::string& name);

// Rewrites one schema document in place.
void upgrade_schema_document(base::Json& schema);

// The `schema --input` command: loads the schema files at `input`, upgrades
// them and saves them under their new names. Throws base::Error when no
// schema file is found.
void main_schema_upgrade(const std::optional<std::string>& input, const std::optional<std::string>& output,
                         base::OutputFormatType format);

}  // namespace caplume::schema
