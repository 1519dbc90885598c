// VK_VERSION parsing, interning and ordering, and the bundle structures.
#include "model/vk_version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include "base/error.h"

namespace caplume::model {
namespace {

using ::testing::ElementsAre;
using V = VK_VERSION;

// from_string reports a text without a version as the pair (-1, -1) instead of throwing, so the
// table can mix good and bad texts. The constructor, tested next, rejects "foo".
TEST(VkVersion, FromStringForms) {
    struct Case {
        const char* text;
        V::Tuple want;
    };
    // A third number is dropped ("1.2.250" gives 1.2), and case, surrounding spaces, brackets and
    // words do not matter. A major number alone is not enough: "VK_VERSION_1" and "1." both end as
    // (-1, -1).
    const Case cases[] = {
        {"VK_API_VERSION_1_2", {1, 2}},
        {"VK_VERSION_1_2", {1, 2}},
        {"1.2", {1, 2}},
        {"1.2.250", {1, 2}},
        {"vk_version_1_2", {1, 2}},
        {"  1.3.204 ", {1, 3}},
        {"(1.2)", {1, 2}},
        {"version 10.12 here", {10, 12}},
        {"VK_VERSION_1_3_X and 1.1", {1, 1}},  // a dotted pair anywhere wins over the names
        {"VK_API_VERSION_1_4", {1, 4}},
        {"foo", {-1, -1}},
        {"", {-1, -1}},
        {"none", {-1, -1}},
        {"VK_VERSION_NONE", {-1, -1}},
        {"VK_NONE", {-1, -1}},
        {"1.2 NONE", {-1, -1}},  // "NONE" anywhere
        {"VK_VERSION_1", {-1, -1}},
        {"1.", {-1, -1}},
    };
    for (const Case& c : cases) {
        // Adds the text to a failure message; otherwise every case would fail on the same line
        // with no hint which one it was.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(V::from_string(c.text).as_tuple(), c.want);
    }
}

// "none" and "foo" both parse to (-1, -1), so the constructor has to tell a request for NONE,
// which the empty text also is, from a text that failed to parse.
TEST(VkVersion, ConstructionFailsOnlyForTextThatIsNotNone) {
    EXPECT_EQ(V("VK_API_VERSION_1_2"), V::V1_2());
    EXPECT_EQ(V(" 1.2 "), V::V1_2());
    EXPECT_EQ(V("none"), V::NONE());
    EXPECT_EQ(V("VK_VERSION_NONE"), V::NONE());
    EXPECT_EQ(V(""), V::NONE());
    // Written out as try and catch because the message is checked too: it must quote the rejected
    // text.
    try {
        V("foo");
        ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
        EXPECT_STREQ(e.what(), "'foo' is not a valid VK_VERSION");
    }
    EXPECT_EQ(V(), V::NONE());
    EXPECT_EQ(V(-1, -1), V::NONE());
}

TEST(VkVersion, InterningAndNames) {
    // One value per pair: the same record whatever the way in.
    EXPECT_EQ(&V(1, 3).name(), &V::V1_3().name());
    // Comparing addresses instead of texts proves that both values read one stored name; two equal
    // copies of the string would fail here.
    EXPECT_EQ(&V("1.3").name(), &V::from_tuple({1, 3}).name());
    EXPECT_EQ(V::V1_3().name(), "VK_VERSION_1_3");
    EXPECT_EQ(V::V1_3().value(), "VK_VERSION_1_3");
    EXPECT_EQ(V::NONE().name(), "VK_VERSION_NONE");
    EXPECT_EQ(V::V1_3().repr(), "VK_VERSION.VK_VERSION_1_3");
    EXPECT_EQ(V::from_tuple({-1, -1}), V::NONE());
    // A name given for a pair that exists is ignored; a new pair takes it.
    EXPECT_EQ(V(1, 3, "Other").name(), "VK_VERSION_1_3");
    // The pair must be new to the process for the given name to stick. Creating (7, 9) anywhere
    // earlier would make this line fail, just as "Other" is ignored for (1, 3) above.
    EXPECT_EQ(V(7, 9, "VK_CUSTOM_7_9").name(), "VK_CUSTOM_7_9");
    EXPECT_EQ(V("7.9").name(), "VK_CUSTOM_7_9");
    std::ostringstream out;
    out << V::V1_1();
    EXPECT_EQ(out.str(), "VK_VERSION_1_1");
    // Equal versions must also hash alike: 1.1 goes in twice by different ways, so three
    // initialisers leave two elements.
    std::unordered_set<V> set{V::V1_1(), V("1.1"), V::V1_2()};
    EXPECT_EQ(set.size(), 2u);
}

// A text on the right-hand side is parsed before the comparison, so all the spellings that
// from_string accepts can be used there.
TEST(VkVersion, Ordering) {
    EXPECT_TRUE(V::V1_3() > V::V1_2());
    EXPECT_TRUE(V::V1_3() > "1.2");
    EXPECT_TRUE(V::V1_2() == "VK_API_VERSION_1_2");
    // Holds through equality: the 999 is dropped and 1.2 is left on both sides.
    EXPECT_TRUE(V::V1_2() <= "1.2.999");
    EXPECT_TRUE(V::V1_0() > "not a version");  // a text that parses to nothing is NONE
    EXPECT_TRUE(V::NONE() < V::V1_0());
    // Minor numbers compare as numbers; compared as text, "10" would come before "9".
    EXPECT_TRUE(V(1, 10) > V(1, 9));
    EXPECT_TRUE(V(2, 0) > V(1, 10));
    EXPECT_FALSE(V::V1_1() != V(1, 1));
}

// The list of known versions belongs to the whole process and other tests here create versions
// too, 1.5 among them. The test therefore measures against the list it finds and must not assume a
// fixed size.
TEST(VkVersion, KnownVersionsGrowWithParsedOnes) {
    std::vector<V> before = V::versions();
    // An ASSERT, since before[4] below would read past the end of a shorter list.
    ASSERT_GE(before.size(), 5u);
    EXPECT_EQ(before[0], V::V1_0());
    EXPECT_EQ(before[4], V::V1_4());
    V::from_string("VK_API_VERSION_1_5");  // parsing creates it
    std::vector<V> after = V::versions();
    // The list grows by one only if 1.5 was not yet known: from 5 to 6 in a fresh process, but not
    // at all when another test has already used V(1, 5).
    EXPECT_EQ(after.size(), before.size() + (std::count(before.begin(), before.end(), V(1, 5)) ? 0 : 1));
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
    EXPECT_NE(std::find(after.begin(), after.end(), V(1, 5)), after.end());
    // NONE is a value like the others but is kept out of the list, so a loop over the versions
    // never meets it.
    EXPECT_EQ(std::find(after.begin(), after.end(), V::NONE()), after.end());
    EXPECT_EQ(V::all_versions(), after);
}

// at() takes the short member names "V1_2" and "NONE" besides the usual texts. Unlike from_string
// it throws for a text it cannot place, here "V9_9x".
TEST(VkVersion, IndexingByText) {
    EXPECT_EQ(V::at("V1_2"), V::V1_2());
    EXPECT_EQ(V::at("NONE"), V::NONE());
    EXPECT_EQ(V::at("1.3"), V::V1_3());
    EXPECT_EQ(V::at("VK_VERSION_NONE"), V::NONE());
    EXPECT_THROW(V::at("V9_9x"), std::out_of_range);
}

TEST(BundleStructures, CoreVersions) {
    struct Case {
        const char* name;
        V::Tuple want;  // (-1, -1): not a bundle
    };
    // The first digit is the major number and the rest the minor one, so "110" reads as 1.10 and
    // "20" as 2.0. A single digit, a vendor suffix or the SC form makes the name an ordinary
    // structure.
    const Case cases[] = {
        {"VkPhysicalDeviceFeatures", {1, 0}},           {"VkPhysicalDeviceProperties", {1, 0}},
        {"VkPhysicalDeviceVulkan11Features", {1, 2}},  // entered the API with 1.2
        {"VkPhysicalDeviceVulkan11Properties", {1, 2}}, {"VkPhysicalDeviceVulkan13Features", {1, 3}},
        {"VkPhysicalDeviceVulkan14Properties", {1, 4}}, {"VkPhysicalDeviceVulkan110Features", {1, 10}},
        {"VkPhysicalDeviceVulkan20Features", {2, 0}},   {"VkPhysicalDeviceVulkan11FeaturesKHR", {-1, -1}},
        {"VkPhysicalDeviceVulkan1Features", {-1, -1}},  {"VkPhysicalDeviceVulkanSC10Features", {-1, -1}},
        {"VkPhysicalDeviceFeatures2", {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get_bundle_structure_core_version(c.name).as_tuple(), c.want);
        bool bundle = c.want.first >= 0;
        EXPECT_EQ(is_bundle_structure(c.name), bundle);
        EXPECT_EQ(BUNDLE_STRUCT_VERSIONS.contains(c.name), bundle);
        // The default (0, 0) differs from all the expected pairs, (-1, -1) included, so getting it
        // back shows that the lookup missed.
        EXPECT_EQ(BUNDLE_STRUCT_VERSIONS.get(c.name, V::Tuple{0, 0}), (bundle ? c.want : V::Tuple{0, 0}));
        if (bundle)
            EXPECT_EQ(BUNDLE_STRUCT_VERSIONS.at(c.name), c.want);
        else
            EXPECT_THROW(BUNDLE_STRUCT_VERSIONS.at(c.name), std::out_of_range);
    }
}

TEST(BundleStructures, ListsWithoutAModel) {
    const std::vector<std::string> features = {
        "VkPhysicalDeviceVulkan11Features", "VkPhysicalDeviceVulkan12Features",
        "VkPhysicalDeviceVulkan13Features", "VkPhysicalDeviceVulkan14Features"};
    EXPECT_EQ(get_feature_bundle_structures(), features);
    EXPECT_EQ(get_feature_bundle_structures(V::V1_2()), features);  // never below 1.4
    EXPECT_THAT(get_feature_bundle_structures(V(1, 5)).back(), "VkPhysicalDeviceVulkan15Features");
    // The 1.x names stop at 1.4 although the line above has just used 1.5, so the list for 2.1
    // goes from 1.4 straight to 2.0.
    EXPECT_THAT(get_property_bundle_structures(V(2, 1)),
                ElementsAre("VkPhysicalDeviceVulkan11Properties", "VkPhysicalDeviceVulkan12Properties",
                            "VkPhysicalDeviceVulkan13Properties", "VkPhysicalDeviceVulkan14Properties",
                            "VkPhysicalDeviceVulkan20Properties", "VkPhysicalDeviceVulkan21Properties"));
    // Empty because the 1.1 bundle takes effect only from 1.2, and the plain 1.0 structure is not
    // listed.
    EXPECT_THAT(get_active_feature_bundles(V::V1_1()), ::testing::IsEmpty());
    // Equal versions sort by name: the 1.1 bundle (in effect from 1.2) first.
    EXPECT_THAT(get_active_feature_bundles(V::V1_2()),
                ElementsAre("VkPhysicalDeviceVulkan11Features", "VkPhysicalDeviceVulkan12Features"));
    EXPECT_THAT(get_active_property_bundles(V::V1_3()),
                ElementsAre("VkPhysicalDeviceVulkan11Properties", "VkPhysicalDeviceVulkan12Properties",
                            "VkPhysicalDeviceVulkan13Properties"));
}

}  // namespace
}  // namespace caplume::model
