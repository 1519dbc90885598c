#pragma once
// Fragments of the profiles JSON schema shared by the schema generator and
// the upgrade of older schema files, so both write the same text.
#include "base/json_writer.h"

namespace caplume::schema {

using base::Json;

// The base definitions of integer types without upper bounds.
Json integer_definition();           // {"type": "integer"}
Json unsigned_integer_definition();  // {"type": "integer", "minimum": 0}

// Items of a profile's `capabilities` and `optionals`: a block name, or a
// list of alternative block names.
Json capability_list_items();
Json profile_capabilities_property();
Json profile_optionals_property();
Json profile_required_profiles_property();

}  // namespace caplume::schema
