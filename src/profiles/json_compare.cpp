#include "profiles/json_compare.h"

#include <cmath>
#include <cstdint>

namespace caplume::profiles {

int compare_numbers(const Json& a, const Json& b) {
    auto as_int = [](const Json& v, bool& is_int, std::int64_t& i, std::uint64_t& u, bool& is_unsigned,
                     double& d) {
        is_int = true;
        is_unsigned = false;
        if (v.is_boolean()) {
            i = v.get<bool>() ? 1 : 0;
        } else if (v.is_number_unsigned()) {
            u = v.get<std::uint64_t>();
            is_unsigned = true;
        } else if (v.is_number_integer()) {
            i = v.get<std::int64_t>();
        } else {
            is_int = false;
            d = v.get<double>();
        }
    };
    bool ai, bi, au, bu;
    std::int64_t a_i = 0, b_i = 0;
    std::uint64_t a_u = 0, b_u = 0;
    double a_d = 0, b_d = 0;
    as_int(a, ai, a_i, a_u, au, a_d);
    as_int(b, bi, b_i, b_u, bu, b_d);
    if (ai && bi) {
        // Exact comparison of 64-bit integers of either signedness.
        if (au && bu) return a_u < b_u ? -1 : a_u > b_u ? 1 : 0;
        if (au)
            return b_i < 0 ? 1
                           : (a_u < static_cast<std::uint64_t>(b_i)   ? -1
                              : a_u > static_cast<std::uint64_t>(b_i) ? 1
                                                                      : 0);
        if (bu)
            return a_i < 0 ? -1
                           : (static_cast<std::uint64_t>(a_i) < b_u   ? -1
                              : static_cast<std::uint64_t>(a_i) > b_u ? 1
                                                                      : 0);
        return a_i < b_i ? -1 : a_i > b_i ? 1 : 0;
    }
    double x = ai ? (au ? static_cast<double>(a_u) : static_cast<double>(a_i)) : a_d;
    double y = bi ? (bu ? static_cast<double>(b_u) : static_cast<double>(b_i)) : b_d;
    return x < y ? -1 : x > y ? 1 : 0;
}

bool json_equal(const Json& a, const Json& b) {
    if (is_number_or_bool(a) && is_number_or_bool(b)) {
        if (a.is_number_float() && std::isnan(a.get<double>())) return false;
        if (b.is_number_float() && std::isnan(b.get<double>())) return false;
        return compare_numbers(a, b) == 0;
    }
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::value_t::object: {
            if (a.size() != b.size()) return false;
            for (auto it = a.begin(); it != a.end(); ++it) {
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
            return python_compare(a[i], b[i], result);
        }
        result = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
        return true;
    }
    return false;
}

}  // namespace caplume::profiles
