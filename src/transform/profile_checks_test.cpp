/*
 * Feeds small inline JSON documents to the api-version reader and the document checks, and
 * compares what they throw or log with exact expectations. Documents enter a DocumentMap under a
 * path, a LogCapture is created just before the call, and its lines are then compared, so wording
 * and order of the warnings are part of the contract. One case builds a very long chain of
 * profiles in code, since its point is the size of the input.
 */
#include "transform/profile_checks.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "transform/transform_test_support.h"

namespace caplume::transform {
namespace {

using testing::json;
using testing::LogCapture;

TEST(ProfileApiVersionTest, ReadsVersionsAndRejectsEverythingElse) {
    struct Case {
        // Parsed as a whole profile entry, so an empty object stands for a profile without an
        // api-version.
        const char* entry;
        const char* want;  // nullptr: an error
    } cases[] = {
        {R"({})", "VK_VERSION_1_0"},
        {R"({"api-version": "1.3.204"})", "VK_VERSION_1_3"},
        {R"({"api-version": "1.2"})", "VK_VERSION_1_2"},
        {R"({"api-version": "VK_VERSION_1_1"})", "VK_VERSION_1_1"},
        {R"({"api-version": "latest"})", nullptr},
        {R"({"api-version": "NONE"})", nullptr},
        {R"({"api-version": ""})", nullptr},
        {R"({"api-version": 1.3})", nullptr},
        {R"({"api-version": null})", nullptr},
    };
    // The profile name passed here plays no part in the result; it matters for the error text,
    // which is checked separately below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        if (c.want) {
            EXPECT_EQ(profile_api_version(json(c.entry), "P").name(), c.want);
        } else {
            EXPECT_THROW(profile_api_version(json(c.entry), "P"), base::Error);
        }
    }
    // The table above checks just the type of the error. This case fixes its text: the profile's
    // name, then the offending value quoted as JSON.
    try {
        profile_api_version(json(R"({"api-version": "one point three"})"), "VP_X");
        // FAIL() records the failure and leaves the test, so a reader that accepts the text cannot
        // pass by never reaching the catch block.
        FAIL() << "expected an error";
    } catch (const base::Error& e) {
        EXPECT_STREQ(e.what(), "Profile 'VP_X': 'api-version' is not a version: \"one point three\"");
    }
}

TEST(CheckProfileDocumentsTest, WarnsAboutDanglingReferencesAndCycles) {
    struct Case {
        const char* name;
        // Pairs of path and JSON text. The expected warnings show the file name alone, 'a.json'
        // for /in/a.json.
        std::vector<std::pair<std::string, std::string>> files;
        // In the order logged: faults within a document come before required profiles that are
        // defined nowhere.
        std::vector<std::string> want;
    } cases[] = {
        {"a clean pair of files",
         {{"/in/a.json",
           R"({"capabilities": {"x": {}}, "profiles": {"A": {"capabilities": ["x"], "profiles": ["B"]}}})"},
          {"/in/b.json", R"({"capabilities": {"y": {}}, "profiles": {"B": {"capabilities": [["y"]]}}})"}},
         {}},
        {"block that is not an object, block and profile defined nowhere",
         {{"/in/a.json", R"({"capabilities": {"x": [], "y": {}},
                             "profiles": {"A": {"capabilities": ["y", ["x", "missing"]], "profiles": ["GHOST"]},
                                          "Z": 7}})"}},
         {"WARNING: Capability block 'x' of 'a.json' is not an object; it is ignored",
          "WARNING: Profile 'A' names capability block 'missing' that 'a.json' does not define; it is "
          "ignored",
          "WARNING: Profile 'Z' of 'a.json' is not an object; it is ignored",
          "WARNING: Profile 'A' requires profile 'GHOST' that no loaded file defines; it contributes "
          "nothing"}},
        {"a document without blocks",
         {{"/in/a.json", R"({"profiles": {"A": {"capabilities": ["x"]}}})"}},
         {"WARNING: Profile 'A' names capability block 'x' that 'a.json' does not define; it is ignored"}},
        {"a cycle across files and a profile requiring itself",
         {{"/in/a.json", R"({"profiles": {"A": {"profiles": ["B"]}, "S": {"profiles": ["S"]}}})"},
          {"/in/b.json", R"({"profiles": {"B": {"profiles": ["C"]}, "C": {"profiles": ["A"]}}})"}},
         {"WARNING: Required profiles form a cycle: A -> B -> C -> A; the cycle is cut",
          "WARNING: Required profiles form a cycle: S -> S; the cycle is cut"}},
        {"a diamond is not a cycle",
         {{"/in/a.json", R"({"profiles": {"TOP": {"profiles": ["L", "R"]}, "L": {"profiles": ["BASE"]},
                                          "R": {"profiles": ["BASE"]}, "BASE": {}}})"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profiles::DocumentMap map;
        for (const auto& [path, text] : c.files) map.set(path, json(text));
        LogCapture log;
        check_profile_documents(map);
        // Compares the whole list, so an unexpected extra warning fails a case just as a missing
        // one does, and an empty list demands silence.
        EXPECT_EQ(log.lines(), c.want);
    }
}

TEST(CheckProfileDocumentsTest, LongRequirementChainDoesNotExhaustTheStack) {
    // 100000 profiles, each requiring the next, the last the first: a walk
    // that recursed once per profile would overflow the stack.
    const int files = 100, per_file = 1000, n = files * per_file;
    profiles::DocumentMap map;
    for (int f = 0; f < files; ++f) {
        Json profiles = Json::object();
        // File 3 holds P3000 to P3999, and P3999 requires P4000 of the next file. The modulo
        // closes the ring: P99999 requires (99999 + 1) % 100000, which is P0.
        for (int i = f * per_file; i < (f + 1) * per_file; ++i)
            profiles["P" + std::to_string(i)] =
                Json{{"profiles", Json::array({"P" + std::to_string((i + 1) % n)})}};
        map.set("/in/chain" + std::to_string(f) + ".json", Json{{"profiles", std::move(profiles)}});
    }
    LogCapture log;
    check_profile_documents(map);
    // An ASSERT, because the lines below index the first entry and must not run on an empty log.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(base::starts_with(log.lines()[0], "WARNING: Required profiles form a cycle: P0 -> P1 -> "));
    EXPECT_TRUE(base::ends_with(log.lines()[0], "-> P99999 -> P0; the cycle is cut"));
}

TEST(CheckProfileDocumentsTest, UnreadableApiVersionIsAnError) {
    profiles::DocumentMap map;
    map.set("/in/a.json",
            json(R"({"profiles": {"OK": {"api-version": "1.2.0"}, "BAD": {"api-version": "1.x"}}})"));
    // The first call relies on the default argument and the second states it, so a change of the
    // default is noticed.
    EXPECT_THROW(check_profile_documents(map), base::Error);
    EXPECT_THROW(check_profile_documents(map, true), base::Error);
    // Not an error when no transform reads the versions.
    LogCapture log;
    EXPECT_NO_THROW(check_profile_documents(map, false));
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace caplume::transform
