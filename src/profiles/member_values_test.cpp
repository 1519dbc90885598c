/*
 * Checks which JSON values fit a structure member, which types that check covers, and what rule a
 * limit type stands for. A small in-memory registry answers the type questions, so the expected
 * results depend on a handful of known names. The main test runs a table of cases through one loop
 * and compares exact problem texts, while the other two query the lookup functions directly.
 */
#include "profiles/member_values.h"

#include <gtest/gtest.h>

#include <map>

#include "base/json_number.h"

namespace caplume::profiles {
namespace {

using base::Json;

// A registry of one enumeration, two bitmasks (one without bits) and one
// structure.
class SmallTypes : public ValueTypes {
  public:
    const std::vector<std::string>* enumerants(std::string_view type) const override {
        return type == "VkPhysicalDeviceType" ? &enumerants_ : nullptr;
    }
    // The two empty answers differ: nullptr means the type is no bitmask at all, while a pointer
    // to the empty none_ means a bitmask that accepts no bit. VkNoBitsFlags therefore still counts
    // as a checked type.
    const std::vector<std::string>* flag_bits(std::string_view type) const override {
        if (type == "VkSampleCountFlags") return &bits_;
        if (type == "VkNoBitsFlags") return &none_;
        return nullptr;
    }
    bool is_structure(std::string_view type) const override { return type == "VkExtent2D"; }
    const StructureShape* structure(std::string_view name) const override {
        return name == "VkExtent2D" ? &extent_ : nullptr;
    }

  private:
    std::vector<std::string> enumerants_{"VK_PHYSICAL_DEVICE_TYPE_CPU", "VK_PHYSICAL_DEVICE_TYPE_OTHER"};
    // VK_SAMPLE_COUNT_2_BIT must stay absent, because the unknown flag bit case expects it to be
    // refused.
    std::vector<std::string> bits_{"VK_SAMPLE_COUNT_1_BIT", "VK_SAMPLE_COUNT_4_BIT"};
    std::vector<std::string> none_;
    StructureShape extent_{"VkExtent2D", {scalar_member("width"), scalar_member("height")}};
    static MemberShape scalar_member(std::string_view name) {
        return {"VkExtent2D", name, "uint32_t", std::nullopt, false};
    }
};

// One row of the table. The problem text is compared in full, so rewording a message in the
// checker breaks its row here.
struct ValueCase {
    const char* what;
    MemberShape member;
    Json value;
    const char* problem;  // null: the value fits
};

MemberShape scalar(std::string_view type) { return {"VkS", "m", type, std::nullopt, false}; }
// The count n is a capacity, not a required length: a single structure fits an array of 2, and a
// char array of 4 holds 3 bytes of text plus the closing zero.
MemberShape array(std::string_view type, int64_t n) { return {"VkS", "m", type, n, false}; }
// The last field marks a list whose length another member holds. There is no capacity to compare
// with, so five elements fit, yet the elements are still checked and 300 is refused for uint8_t.
MemberShape dynamic(std::string_view type) { return {"VkS", "m", type, std::nullopt, true}; }

TEST(MemberValues, ChecksEachKindOfMember) {
    // This is 2 to the 64th, one more than uint64_t can hold, so it is built from its digits
    // instead of an integer literal.
    const Json big = base::make_json_integer("18446744073709551616");
    // For float, 1e39 lies above the largest finite value of about 3.4e38, and 1e-50 lies below
    // the smallest positive one of about 1.4e-45, while double can hold it. The NUL case passes
    // the length 5 explicitly, since otherwise the string would end at the embedded zero and fit.
    const ValueCase cases[] = {
        {"boolean", scalar("VkBool32"), true, nullptr},
        {"number for a boolean", scalar("VkBool32"), 1, "expected true or false"},
        {"uint32 at its maximum", scalar("uint32_t"), 4294967295u, nullptr},
        {"uint32 above its maximum", scalar("uint32_t"), 4294967296u,
         "4294967296 is out of the range of uint32_t"},
        {"negative for unsigned", scalar("uint32_t"), -1, "-1 is out of the range of uint32_t"},
        {"int8 below its minimum", scalar("int8_t"), -129, "-129 is out of the range of int8_t"},
        {"int64 minimum", scalar("int64_t"), std::numeric_limits<int64_t>::min(), nullptr},
        {"integer beyond 64 bits", scalar("uint64_t"), big,
         "18446744073709551616 is out of the range of uint64_t"},
        {"real for an integer", scalar("uint32_t"), 1.5, "expected an integer of type uint32_t"},
        {"string for an integer", scalar("VkDeviceSize"), "1", "expected an integer of type VkDeviceSize"},
        {"float", scalar("float"), 0.5, nullptr},
        {"integer for a float", scalar("float"), 3, nullptr},
        {"float overflow", scalar("float"), 1e39, "the number is out of the range of float"},
        {"float that rounds to zero", scalar("float"), 1e-50, "the number 1e-50 rounds to zero in float"},
        {"tiny double is fine", scalar("double"), 1e-50, nullptr},
        {"boolean for a float", scalar("float"), false, "expected a number"},
        {"enumerant", scalar("VkPhysicalDeviceType"), "VK_PHYSICAL_DEVICE_TYPE_CPU", nullptr},
        {"unknown enumerant", scalar("VkPhysicalDeviceType"), "VK_X\n",
         "expected an enumerant of VkPhysicalDeviceType, not \"VK_X\\n\""},
        {"unsupported type", scalar("VkFoo"), 1, "members of type 'VkFoo' are not supported"},
        {"flag bits", scalar("VkSampleCountFlags"), Json::array({"VK_SAMPLE_COUNT_4_BIT"}), nullptr},
        {"unknown flag bit", scalar("VkSampleCountFlags"), Json::array({"VK_SAMPLE_COUNT_2_BIT"}),
         "\"VK_SAMPLE_COUNT_2_BIT\" is not a flag bit of VkSampleCountFlags"},
        {"a bitmask without bits takes no bit", scalar("VkNoBitsFlags"), Json::array({"VK_X"}),
         "\"VK_X\" is not a flag bit of VkNoBitsFlags"},
        {"flags not in a list", scalar("VkSampleCountFlags"), "VK_SAMPLE_COUNT_1_BIT",
         "expected a list of flag bits of VkSampleCountFlags"},
        {"structure", scalar("VkExtent2D"), Json::object(), nullptr},
        {"structure not an object", scalar("VkExtent2D"), 3,
         "the value of structure 'VkExtent2D' is not an object"},
        {"string that fits with its zero", array("char", 4), "abc", nullptr},
        {"string one byte too long", array("char", 4), "abcd",
         "the string is 4 bytes long, the member holds 3"},
        {"string with a NUL", array("char", 8), std::string("ab\0cd", 5), "the string holds a NUL character"},
        {"list that fits", array("uint8_t", 2), Json::array({1, 2}), nullptr},
        {"list too long", array("uint8_t", 2), Json::array({1, 2, 3}),
         "the list has 3 elements, the member holds 2"},
        {"list element out of range", array("uint8_t", 2), Json::array({256}),
         "256 is out of the range of uint8_t"},
        {"not a list", array("uint8_t", 2), 1, "expected a list"},
        {"list whose length another member holds", dynamic("uint8_t"), Json::array({1, 2, 3, 4, 5}), nullptr},
        {"element of such a list out of range", dynamic("uint8_t"), Json::array({1, 300}),
         "300 is out of the range of uint8_t"},
        {"such a list given as one value", dynamic("uint8_t"), 1, "expected a list"},
        {"list of structures", array("VkExtent2D", 2), Json::array({Json::object()}), nullptr},
        {"list of structures holding a number", array("VkExtent2D", 2), Json::array({Json::object(), 2}),
         "the value of structure 'VkExtent2D' is not an object"},
    };
    SmallTypes types;
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto problem = member_value_problem(types, c.member, c.value);
        // When a problem is expected but none is found, value_or supplies a placeholder text, so
        // the comparison fails readably instead of reading an empty optional.
        if (c.problem)
            EXPECT_EQ(problem.value_or("<fits>"), c.problem);
        else
            EXPECT_EQ(problem, std::nullopt);
    }
}

TEST(MemberValues, TypesTheRuleChecks) {
    SmallTypes types;
    for (const char* type : {"VkBool32", "char", "float", "int64_t", "VkDeviceSize", "VkPhysicalDeviceType",
                             "VkSampleCountFlags", "VkNoBitsFlags", "VkExtent2D"})
        EXPECT_TRUE(is_checked_type(types, type)) << type;
    for (const char* type : {"", "void", "VkBuffer", "StdVideoH264ProfileIdc"})
        EXPECT_FALSE(is_checked_type(types, type)) << type;
    // A null pointer has to end the test here, because the next lines dereference it.
    ASSERT_NE(types.structure("VkExtent2D"), nullptr);
    EXPECT_EQ(types.structure("VkExtent2D")->find("height")->type, "uint32_t");
    EXPECT_EQ(types.structure("VkExtent2D")->find("depth"), nullptr);
}

// Combined words set several flags, as pot,min does with at_most and power_of_two. An unrecognised
// text such as max,mul or maximum must give nullopt instead of falling back to equality.
TEST(MemberValues, LimitTypesAndIntegerTypes) {
    EXPECT_EQ(limit_rule(""), (LimitRule{.equal = true}));
    EXPECT_EQ(limit_rule("noauto"), (LimitRule{.equal = true}));
    EXPECT_EQ(limit_rule("bits"), (LimitRule{.at_least = true}));
    EXPECT_EQ(limit_rule("range"), (LimitRule{.at_least = true, .at_most = true}));
    EXPECT_EQ(limit_rule("pot,min"), (LimitRule{.at_most = true, .power_of_two = true}));
    EXPECT_EQ(limit_rule("mul,min"), (LimitRule{.at_most = true, .multiple = true}));
    EXPECT_EQ(limit_rule("bitmask"), (LimitRule{.flags = true}));
    EXPECT_EQ(limit_rule("max,mul"), std::nullopt);
    EXPECT_EQ(limit_rule("maximum"), std::nullopt);

    ASSERT_NE(integer_type("int16_t"), nullptr);
    EXPECT_EQ(integer_type("int16_t")->min, -32768);
    EXPECT_EQ(integer_type("VkDeviceSize")->max, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(integer_type("VkBool32"), nullptr);
    EXPECT_EQ(integer_type("float"), nullptr);
    EXPECT_TRUE(is_real_type("double"));
    EXPECT_FALSE(is_real_type("uint32_t"));
}

}  // namespace
}  // namespace caplume::profiles
