#include "profiles/profile_names.h"

#include <gtest/gtest.h>

namespace caplume::profiles {
namespace {

// A device export names its profile after the device, commas included: a
// run of list items that names a loaded profile is one name, the longest
// run first, and plain lists split as always.
TEST(ProfileNameList, NamesHoldingCommasAreJoinedAgain) {
    DocumentMap map;
    map.set("a.json", Json::parse(R"({"profiles": {"VP_X_(a,_b)_1": {}, "VP_A": {}, "VP_B": {},
                                                   "VP_A,VP_B": {}, "VP_C,": {}}})"));
    struct Case {
        const char* list;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"VP_X_(a,_b)_1", {"VP_X_(a,_b)_1"}},
        {"VP_A,VP_X_(a,_b)_1,VP_B", {"VP_A", "VP_X_(a,_b)_1", "VP_B"}},
        // the exact name wins over the two it also splits into
        {"VP_A,VP_B", {"VP_A,VP_B"}},
        {" VP_B , VP_A ", {"VP_B", "VP_A"}},
        // unknown items stay as they are, for the command to name them
        {"VP_X_(a,VP_B", {"VP_X_(a", "VP_B"}},
        {"VP_Q,_b)_1", {"VP_Q", "_b)_1"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(profile_names_of_list(c.list, map), c.names) << c.list;
    // A long list of commas is no slow path: runs stop at the longest name.
    EXPECT_EQ(profile_names_of_list(std::string(200000, ',') + "VP_A", map),
              std::vector<std::string>{"VP_A"});
    std::string many;
    for (int i = 0; i < 50000; ++i) many += "VP_A,VP_B,";
    const std::vector<std::string> pairs = profile_names_of_list(many, map);
    EXPECT_EQ(pairs.size(), 50000u);
    EXPECT_EQ(pairs.back(), "VP_A,VP_B");
}

}  // namespace
}  // namespace caplume::profiles
