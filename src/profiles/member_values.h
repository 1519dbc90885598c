#pragma once
// The rules a profile's member value must follow, whatever reads it: the
// profile commands, the device check and the code generators all ask these
// functions whether a JSON value fits a registry member (its type, range,
// enumerants, flag bits, string and list sizes) and what a limit type asks of
// a device value. They know no registry model: a small interface
// (ValueTypes) answers the type lookups, so each model plugs in.
//
//   member_value_problem(types, {"VkPhysicalDeviceLimits", "maxImageDimension1D", "uint32_t"}, -1)
//     -> "-1 is out of the range of uint32_t"
//   limit_rule("min,pot") -> {.at_most = true, .power_of_two = true}
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"

namespace caplume::profiles {

// An integer C type of a member and its range.
struct IntegerType {
    std::string_view name;
    int64_t min;
    uint64_t max;
    std::string_view suffix;  // of a C literal of the type: "U", "LL", "ULL" or ""
};

// The integer type of that name (uint8_t ... int64_t, VkDeviceSize, size_t;
// VkBool32 is a boolean, not an integer, to profiles), or null.
const IntegerType* integer_type(std::string_view type);
// float or double.
bool is_real_type(std::string_view type);

// What a member's limit type asks of the device's value against the
// profile's value. An unknown limit type has no rule (nullopt).
struct LimitRule {
    bool at_least = false;      // max, bits: the device offers this much or more
    bool at_most = false;       // min: this much or less
    bool power_of_two = false;  // pot: the device value is a power of two
    bool multiple = false;      // mul: the profile value is a multiple of the device's
    bool flags = false;         // bitmask: every flag the profile names is set
    bool equal = false;         // exact, struct, noauto or none: the same value
    bool operator==(const LimitRule&) const = default;
};
// "" (no limit type), exact, struct, noauto, bitmask, bits, max, min, pot,
// range and the pairs "max,pot", "min,pot", "min,mul" in either order.
//   limit_rule("range") -> {.at_least = true, .at_most = true}
std::optional<LimitRule> limit_rule(std::string_view limittype);

// A member as the checks see it.
struct MemberShape {
    std::string_view structure;  // for messages only
    std::string_view name;
    std::string_view type;
    // An array member: its fixed length (a string member of type char counts
    // its terminating zero); nullopt when the member is no array.
    std::optional<int64_t> length;
    bool dynamic_length = false;  // the length comes from another member
};

// A structure as the checks see it: its members in registry order.
struct StructureShape {
    std::string_view name;
    std::vector<MemberShape> members;
    const MemberShape* find(std::string_view member) const;
};

// The type lookups the checks need from a registry model.
class ValueTypes {
  public:
    virtual ~ValueTypes() = default;
    // The enumerants of an enumeration type (aliases of values included), or
    // null when `type` is no enumeration.
    virtual const std::vector<std::string>* enumerants(std::string_view type) const = 0;
    // The flag bits of a bitmask type (empty when it has none), or null when
    // `type` is no bitmask.
    virtual const std::vector<std::string>* flag_bits(std::string_view type) const = 0;
    // Whether `type` is a structure (its members are checked one by one by
    // the caller).
    virtual bool is_structure(std::string_view type) const = 0;
    // The structure of that name (an alias name too), or null.
    virtual const StructureShape* structure(std::string_view name) const = 0;
};

// Whether the rule has anything to say about values of `type`: integers,
// reals, VkBool32, char strings, enumerations, bitmasks and structures the
// types know. Values of other types (handles, pointers, types of a registry
// part that was not read) are not checked.
bool is_checked_type(const ValueTypes& types, std::string_view type);

// What is wrong with `value` as the value of `member`, or nullopt when it
// fits. A structure member (or element of an array of structures) is only
// checked to be an object; an array member is checked as a whole and element
// by element; an array whose length another member gives is a list of any
// length.
std::optional<std::string> member_value_problem(const ValueTypes& types, const MemberShape& member,
                                                const base::Json& value);
// The same for one scalar of type `type` (an element of a list).
std::optional<std::string> scalar_value_problem(const ValueTypes& types, std::string_view type,
                                                const base::Json& value);

}  // namespace caplume::profiles
