/*
 * Builds the JSON schema pieces for the lists inside a profile, plus the integer definitions that
 * have no upper bound. The required and optional capability lists go through one helper, so they
 * differ in their description text and in nothing else.
 */
#include "schema/schema_fragments.h"

namespace caplume::schema {

Json integer_definition() { return Json::object({{"type", "integer"}}); }

Json unsigned_integer_definition() { return Json::object({{"type", "integer"}, {"minimum", 0}}); }

// The anyOf lets one list mix both forms: ["base", ["a", "b"]] passes. A number fails, and so does
// a list inside the inner list, which holds strings only.
Json capability_list_items() {
    Json string_type = Json::object({{"type", "string"}});
    Json variants = Json::object({{"type", "array"}, {"uniqueItems", true}, {"items", string_type}});
    return Json::object({{"anyOf", Json::array({string_type, variants})}});
}

namespace {
Json capability_list(const char* description) {
    return Json::object({{"description", description},
                         {"type", "array"},
                         {"uniqueItems", true},
                         {"items", capability_list_items()}});
}
}  // namespace

Json profile_capabilities_property() {
    return capability_list("The list of required capability sets that can be referenced by a profile.");
}

Json profile_optionals_property() {
    return capability_list("The list of optional capability sets that can be referenced by a profile.");
}

Json profile_required_profiles_property() {
    return Json::object({{"description", "The list of required profiles by the profile."},
                         {"type", "array"},
                         {"additionalProperties", false},
                         {"uniqueItems", true},
                         {"items", Json::object({{"type", "string"}})}});
}

}  // namespace caplume::schema
