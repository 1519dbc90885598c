/*
 * Checks name allocation through claim and unique, and the scan that collects names from template
 * texts. Calls within a test share an allocator where names must meet, so an earlier name decides
 * what a later one gets or why it is refused. Several failures are compared by their full message,
 * so rewording an error breaks these tests.
 */
#include "gen/c_identifiers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "gen/templates.h"

namespace caplume::gen {
namespace {

using ::testing::HasSubstr;

// Other exception types pass through and fail the test. The fixed text for a call that does not
// throw matches no expected message, so a missing error shows up as a mismatch.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const base::Error& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(CIdentifierAllocator, ClaimsRefuseOwnNamesCollisionsAndBadNames) {
    CIdentifierAllocator ids("the library", {"vpGetProfiles", "VP_MAX_PROFILE_NAME_SIZE"});
    EXPECT_EQ(ids.claim("VP_a_b", "Profile \"VP_a-b\"", "macro").str(), "VP_a_b");
    // The same source may claim its name again.
    EXPECT_EQ(ids.claim("VP_a_b", "Profile \"VP_a-b\"", "macro").str(), "VP_a_b");
    EXPECT_TRUE(ids.taken("VP_a_b"));
    EXPECT_EQ(error_of([&] { ids.claim("VP_a_b", "Profile \"VP_a.b\"", "macro"); }),
              "Profile \"VP_a-b\" and Profile \"VP_a.b\" both map to the macro 'VP_a_b'");
    EXPECT_EQ(error_of([&] { ids.claim("VP_MAX_PROFILE_NAME_SIZE", "Profile \"VP_MAX\"", "macro"); }),
              "Profile \"VP_MAX\" would define the macro 'VP_MAX_PROFILE_NAME_SIZE', which the library "
              "itself uses");
    EXPECT_THAT(error_of([&] { ids.claim("1x", "Test \"1x\"", "test name"); }),
                HasSubstr("is not a valid C/C++ identifier"));
    // Reserved names are refused only where the generator adds no prefix.
    EXPECT_EQ(ids.claim("__x", "Profile \"__x\"", "macro").str(), "__x");
    CIdentifierAllocator bare("the tests", {}, false);
    EXPECT_THAT(error_of([&] { bare.claim("__x", "Test \"__x\"", "test name"); }), HasSubstr("reserved"));
    EXPECT_THAT(error_of([&] { bare.claim("_Test", "Test \"_Test\"", "test name"); }), HasSubstr("reserved"));
}

TEST(CIdentifierAllocator, UniqueNamesGetTheFirstFreeSuffix) {
    CIdentifierAllocator ids("the tests", {"main"}, false);
    // The order matters: my-test maps to my_test, which the first case has taken, so it gets the
    // suffix _2. Likewise a_b finds its name held by a__b, which lost an underscore.
    const std::pair<const char*, const char*> cases[] = {
        {"my test", "my_test"}, {"my-test", "my_test_2"}, {"my.test", "my_test_3"},
        {"main", "main_2"},     {"__init", "_init"},      {"_Upper", "n_Upper"},
        {"3d", "_3d"},          {"a__b", "a_b"},          {"a_b", "a_b_2"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ids.unique(text).str(), expected) << text;
}

TEST(CIdentifierAllocator, IdentifiersOfTemplatesSkipNumbers) {
    // The name x is found through the parameter, not inside 0x1F, which is skipped as one run.
    const Template t[] = {{"a", "int vpFoo(uint32_t x) { return 0x1F + 2u; }\n#define VP_X 1\n"}};
    auto ids = identifiers_in(t);
    for (const char* name : {"int", "vpFoo", "uint32_t", "x", "return", "define", "VP_X"})
        EXPECT_TRUE(ids.count(name)) << name;
    for (const char* number : {"0x1F", "x1F", "2u", "u", "1"}) EXPECT_FALSE(ids.count(number)) << number;
}

}  // namespace
}  // namespace caplume::gen
