/*
 * Decides whether a JSON value fits a registry member, and which rule a limit type sets for a
 * device value. member_value_problem looks at the member's shape first; lists of scalars go
 * through elements_problem, which hands each element to scalar_value_problem, the same function
 * that judges plain scalar members. The checks stop at the first problem and return its text, or
 * nullopt for a fit. Types beyond the built-in integer, real and boolean names are looked up
 * through ValueTypes, and no state is kept between calls.
 */
#include "profiles/member_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/json_number.h"
#include "base/text.h"

namespace caplume::profiles {

namespace {

using base::Json;

// The minimum is signed and the maximum unsigned, so one row type can hold both the lowest int64_t
// and the highest uint64_t.
constexpr IntegerType kIntegerTypes[] = {
    {"uint8_t", 0, 0xFFu, "U"},
    {"int8_t", -128, 127, ""},
    {"uint16_t", 0, 0xFFFFu, "U"},
    {"int16_t", -32768, 32767, ""},
    {"uint32_t", 0, 0xFFFFFFFFu, "U"},
    {"int32_t", std::numeric_limits<int32_t>::min(), 0x7FFFFFFFu, ""},
    {"uint64_t", 0, std::numeric_limits<uint64_t>::max(), "ULL"},
    {"VkDeviceSize", 0, std::numeric_limits<uint64_t>::max(), "ULL"},
    // The library's structures hold size_t members on 32-bit targets too.
    {"size_t", 0, 0xFFFFFFFFu, "U"},
    {"int64_t", std::numeric_limits<int64_t>::min(),
     static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), "LL"},
};

// The text as a JSON string, so control characters and quotes show; long
// texts are cut.
std::string shown(std::string_view text) {
    std::string out;
    base::write_json_string(out, text.substr(0, 80));
    return out;
}

bool listed(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

const IntegerType* integer_type(std::string_view type) {
    for (const IntegerType& t : kIntegerTypes)
        if (t.name == type) return &t;
    return nullptr;
}

bool is_real_type(std::string_view type) { return type == "float" || type == "double"; }

std::optional<LimitRule> limit_rule(std::string_view lt) {
    // Pairs are matched as whole strings and not split at the comma, so a combination that is not
    // listed, such as "max,mul", gives nullopt even though both parts are known.
    LimitRule r;
    if (lt.empty() || lt == "exact" || lt == "struct" || lt == "noauto")
        r.equal = true;
    else if (lt == "bitmask")
        r.flags = true;
    else if (lt == "bits" || lt == "max")
        r.at_least = true;
    else if (lt == "min")
        r.at_most = true;
    else if (lt == "pot")
        r.power_of_two = true;
    else if (lt == "range")
        r.at_least = r.at_most = true;
    else if (lt == "max,pot" || lt == "pot,max")
        r.at_least = r.power_of_two = true;
    else if (lt == "min,pot" || lt == "pot,min")
        r.at_most = r.power_of_two = true;
    else if (lt == "min,mul" || lt == "mul,min")
        r.at_most = r.multiple = true;
    else
        return std::nullopt;
    return r;
}

std::optional<std::string> scalar_value_problem(const ValueTypes& types, std::string_view type,
                                                const Json& v) {
    const std::string t(type);
    if (type == "VkBool32") {
        if (!v.is_boolean()) return "expected true or false";
        return std::nullopt;
    }
    if (is_real_type(type)) {
        if (!base::is_json_number(v)) return "expected a number";
        // Big integers are turned away before the conversion to double, so the message can quote
        // their own text.
        if (base::is_big_integer(v))
            return std::string(base::big_integer_text(v)) + " is out of the range of " + t;
        double d = v.get<double>();
        bool isFloat = type == "float";
        // The range is tested on the double, before any narrowing: 1e39 is above the largest
        // float, about 3.4e38, so it fails for float and passes for double.
        if (!std::isfinite(d) || (isFloat && std::abs(d) > std::numeric_limits<float>::max()))
            return "the number is out of the range of " + t;
        // A value that the type can only hold as zero would silently ask for
        // something else.
        if (d != 0 && (isFloat ? static_cast<float>(d) == 0.0f : false))
            return "the number " + base::format_python_float(d) + " rounds to zero in " + t;
        return std::nullopt;
    }
    if (const IntegerType* it = integer_type(type)) {
        if (base::is_big_integer(v))
            return std::string(base::big_integer_text(v)) + " is out of the range of " + t;
        // Must come before the signed test: is_number_integer is also true for unsigned values,
        // and one above the int64_t maximum would then be read as a negative number.
        if (v.is_number_unsigned()) {
            uint64_t u = v.get<uint64_t>();
            if (u > it->max) return std::to_string(u) + " is out of the range of " + t;
            return std::nullopt;
        }
        if (v.is_number_integer()) {
            int64_t i = v.get<int64_t>();
            // The i > 0 test guards the cast, since -1 as uint64_t would exceed nearly any
            // maximum. For int8_t, -129 fails against the minimum and 200 against the maximum,
            // while -1 passes.
            if (i < it->min || (i > 0 && static_cast<uint64_t>(i) > it->max))
                return std::to_string(i) + " is out of the range of " + t;
            return std::nullopt;
        }
        // A floating-point value ends here even when it is whole, so 4.0 does not fit a uint32_t
        // member.
        return "expected an integer of type " + t;
    }
    if (const std::vector<std::string>* values = types.enumerants(type)) {
        if (!v.is_string() || !listed(*values, v.get<std::string>()))
            return "expected an enumerant of " + t +
                   (v.is_string() ? ", not " + shown(v.get<std::string>()) : "");
        return std::nullopt;
    }
    return "members of type '" + t + "' are not supported";
}

const MemberShape* StructureShape::find(std::string_view member) const {
    for (const MemberShape& m : members)
        if (m.name == member) return &m;
    return nullptr;
}

bool is_checked_type(const ValueTypes& types, std::string_view type) {
    // Worth asking before checking a value: a scalar of a type unknown here gets the "not
    // supported" message instead of passing.
    return type == "VkBool32" || type == "char" || is_real_type(type) || integer_type(type) ||
           types.enumerants(type) || types.flag_bits(type) || types.is_structure(type);
}

namespace {

std::optional<std::string> elements_problem(const ValueTypes& types, std::string_view type,
                                            const Json& list) {
    // The type is the same for the whole list, so this is looked up once. An empty list has no
    // problem.
    const bool structures = types.is_structure(type);
    for (const Json& e : list) {
        if (structures) {
            if (!e.is_object()) return "the value of structure '" + std::string(type) + "' is not an object";
        } else if (auto problem = scalar_value_problem(types, type, e)) {
            return problem;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> member_value_problem(const ValueTypes& types, const MemberShape& m,
                                                const Json& v) {
    const std::string t(m.type);
    // Taken only when there is no fixed length; a member that has both goes through the fixed-size
    // checks below.
    if (m.dynamic_length && !m.length) {
        if (!v.is_array()) return "expected a list";
        return elements_problem(types, m.type, v);
    }
    if (m.length) {
        const int64_t n = *m.length;
        // Stopping here also keeps the casts to uint64_t below from turning a negative length into
        // a huge one.
        if (n <= 0) return "only one-dimensional arrays of fixed size are supported";
        if (m.type == "char") {
            if (!v.is_string()) return "expected a string";
            const std::string& text = v.get_ref<const std::string&>();
            // A C string ends at its first NUL, so the text after it would be lost.
            if (text.find('\0') != std::string::npos) return "the string holds a NUL character";
            // One byte is kept for the terminating zero: with a length of 256, a text of 255 bytes
            // fits and one of 256 does not. Bytes are counted, not characters.
            if (text.size() + 1 > static_cast<uint64_t>(n))
                return "the string is " + std::to_string(text.size()) + " bytes long, the member holds " +
                       std::to_string(n - 1);
            return std::nullopt;
        }
        if (!v.is_array()) return "expected a list";
        // Only an excess fails; a list shorter than the member's length is accepted, so for a
        // length of 3 two elements pass and four do not.
        if (v.size() > static_cast<uint64_t>(n))
            return "the list has " + std::to_string(v.size()) + " elements, the member holds " +
                   std::to_string(n);
        return elements_problem(types, m.type, v);
    }
    if (types.is_structure(m.type)) {
        if (!v.is_object()) return "the value of structure '" + t + "' is not an object";
        return std::nullopt;
    }
    // Null means the type is no bitmask, while an empty list means a bitmask without flag bits,
    // for which only an empty JSON list fits. This must precede the scalar check, which does not
    // know bitmasks.
    if (const std::vector<std::string>* bits = types.flag_bits(m.type)) {
        if (!v.is_array()) return "expected a list of flag bits of " + t;
        for (const Json& e : v) {
            if (!e.is_string()) return "expected a list of flag bits of " + t;
            if (!listed(*bits, e.get<std::string>()))
                return shown(e.get<std::string>()) + " is not a flag bit of " + t;
        }
        return std::nullopt;
    }
    return scalar_value_problem(types, m.type, v);
}

}  // namespace caplume::profiles
