/*
 * Answers two questions about JSON values: whether they are equal, and how they are ordered where
 * an order exists. Both rely on compare_numbers for numbers and booleans, and the ordering uses
 * json_equal to find the first array element that differs.
 */
#include "profiles/json_compare.h"

#include <cmath>
#include <cstdint>

#include "base/json_number.h"

namespace caplume::profiles {

int compare_numbers(const Json& a, const Json& b) {
    static const Json kZero = 0, kOne = 1;
    // Returns a reference, so the numbers standing for booleans must be static to outlive the
    // lambda.
    auto number = [](const Json& v) -> const Json& {
        return v.is_boolean() ? (v.get<bool>() ? kOne : kZero) : v;
    };
    return base::compare_json_numbers(number(a), number(b));
}

bool json_equal(const Json& a, const Json& b) {
    if (is_number_or_bool(a) && is_number_or_bool(b)) {
        // NaN equals nothing, itself included, so it is ruled out before the three-way comparison.
        if (a.is_number_float() && std::isnan(a.get<double>())) return false;
        if (b.is_number_float() && std::isnan(b.get<double>())) return false;
        return compare_numbers(a, b) == 0;
    }
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::value_t::object: {
            if (a.size() != b.size()) return false;
            for (auto it = a.begin(); it != a.end(); ++it) {
                // Keys are unique and the sizes match, so finding each key of a in b is enough; no
                // reverse pass is needed.
                auto other = b.find(it.key());
                if (other == b.end() || !json_equal(*it, *other)) return false;
            }
            return true;
        }
        case Json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (!json_equal(a[i], b[i])) return false;
            return true;
        }
        case Json::value_t::string:
            return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
        case Json::value_t::null:
            return true;
        default:
            return a == b;
    }
}

bool python_compare(const Json& a, const Json& b, int& result) {
    if (is_number_or_bool(a) && is_number_or_bool(b)) {
        result = compare_numbers(a, b);
        return true;
    }
    if (a.is_string() && b.is_string()) {
        int c = a.get_ref<const std::string&>().compare(b.get_ref<const std::string&>());
        result = c < 0 ? -1 : c > 0 ? 1 : 0;
        return true;
    }
    if (a.is_array() && b.is_array()) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            if (json_equal(a[i], b[i])) continue;
            // The first differing pair decides alone. For [1, "a"] against [1, 2] that pair has no
            // order, so the arrays have none either and result stays untouched.
            return python_compare(a[i], b[i], result);
        }
        // One array is a prefix of the other here, and the shorter sorts first: [1] comes before
        // [1, 0].
        result = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
        return true;
    }
    return false;
}

}  // namespace caplume::profiles
