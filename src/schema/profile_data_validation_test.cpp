// Static analysis of profiles over the small registry of
// testdata/model/builder (widget features promoted to 1.1, a 1.1 bundle in
// effect from 1.2 whose members alias the widget and gizmo members, an ACME
// vendor structure of an extension never promoted), and a few checks on the
// real registry's structures.
#include "schema/profile_data_validation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "model/object_builder.h"
#include "profiles/capability_rules.h"

namespace caplume::schema {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using V = VK_VERSION;

// The build must define CAPLUME_TESTDATA_DIR as a string literal; it is wrapped in std::string so
// that + joins the two parts. SetUpTestSuite reads this path once for the whole suite, so a change
// to that registry file reaches every DataValidation test.
const std::string kBuilderXml = std::string(CAPLUME_TESTDATA_DIR) + "/model/builder/vk.xml";
const std::string kSchemaUri = "https://schema.tavrune.org/vulkan/profiles-0.8.2-1.json#";

// The tests rely on the order of keys in the text surviving the parse. The alias cases, for
// example, put VkPhysicalDeviceVulkan11Features before VkGizmoInfo and expect the report to start
// from the bundle, which a parse into sorted keys would turn round.
Json parse(const std::string& text) { return profiles::parse_json_text(text); }

// A document with the given blocks and profiles (both JSON object texts).
Json document(const std::string& blocks, const std::string& profile_entries) {
    // Both texts are pasted in as they stand, so each must be complete JSON by itself. They need
    // not be objects: WholeMaps passes "null" as the blocks to get a document whose capabilities
    // are null.
    return parse(R"({"$schema": ")" + kSchemaUri + R"(", "capabilities": )" + blocks + R"(, "profiles": )" +
                 profile_entries + "}");
}

// Names the documents by position: two documents become f0.json and f1.json, in that order.
// WholeMaps works out the expected file of an issue from this scheme, so the naming and that test
// must change together.
profiles::DocumentMap map_of(std::vector<Json> docs) {
    profiles::DocumentMap map;
    for (size_t i = 0; i < docs.size(); ++i) map.set("f" + std::to_string(i) + ".json", std::move(docs[i]));
    return map;
}

// The registry is parsed once for the suite and shared by its tests, which only read it. Each
// validator keeps a reference to it rather than a copy, so no validator may be used after
// TearDownTestSuite.
class DataValidation : public ::testing::Test {
  protected:
    // release() hands the object over to the raw static pointer, which makes TearDownTestSuite
    // responsible for deleting it.
    static void SetUpTestSuite() { vk_ = model::buildVulkanObject("vulkan", kBuilderXml, false).release(); }
    static void TearDownTestSuite() {
        delete vk_;
        // Clearing the pointer leaves no dangling value behind if the suite is set up again in the
        // same process, as happens with --gtest_repeat.
        vk_ = nullptr;
    }
    // Dereferences vk_, so it may be called only between SetUpTestSuite and TearDownTestSuite. A
    // validator holds nothing but the reference, which makes a new one for each call cheap.
    static VulkanProfilesDataValidation validator() { return VulkanProfilesDataValidation(*vk_); }
    static model::VulkanObject* vk_;
};
model::VulkanObject* DataValidation::vk_ = nullptr;

// Keeps two situations apart: an entry with no api-version reads as 1.0 and can be compared, while
// one whose api-version is present but unusable reads as NONE. "1.3.250" and "1.3" would both give
// {1, 3}, so patch levels cannot cause a version warning.
TEST_F(DataValidation, ProfileApiVersionReading) {
    struct Case {
        const char* entry;
        // Major and minor; {-1, -1} is how NONE looks as a tuple.
        V::Tuple want;
    };
    const Case cases[] = {
        {R"({})", {1, 0}},                          // no api-version reads as 1.0
        {R"({"api-version": "1.3.250"})", {1, 3}},  // the patch does not count
        {R"({"api-version": "1.2"})", {1, 2}},
        {R"({"api-version": "latest"})", {-1, -1}},  // not a version
        {R"({"api-version": ""})", {-1, -1}},
        {R"({"api-version": 1.3})", {-1, -1}},  // a number, not a version text
        {R"({"api-version": null})", {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(VulkanProfilesDataValidation::profile_api_version(parse(c.entry)).as_tuple(), c.want);
    }
}

TEST_F(DataValidation, CoreStructuresAndExtensions) {
    struct Case {
        const char* structure;
        V version;
        // Has to be exactly the parameter type of the method under test: a set with the default
        // comparator is a different type and would not convert.
        std::set<std::string, std::less<>> enabled;
        std::vector<std::string> want;
    };
    // The core message writes the two versions differently: the required one as a number, "1.2",
    // and the profile's own by its constant name, "VK_VERSION_1_1". The rows append that name to
    // this text.
    const std::string tail = " but profile 'VP_T' targets Vulkan ";
    const Case cases[] = {
        // A bundle is core from its own version, whatever version declares it.
        {"VkPhysicalDeviceVulkan11Features",
         V::V1_1(),
         {},
         {"Core structure 'VkPhysicalDeviceVulkan11Features' requires Vulkan 1.2" + tail + "VK_VERSION_1_1"}},
        {"VkPhysicalDeviceVulkan11Features", V::V1_2(), {}, {}},
        {"VkPhysicalDeviceWidgetFeatures",
         V::V1_0(),
         {},
         {"Core structure 'VkPhysicalDeviceWidgetFeatures' requires Vulkan 1.1" + tail + "VK_VERSION_1_0"}},
        // The extension's name of a promoted structure: declared by the
        // extension, or by the promotion once the profile's version has it.
        {"VkPhysicalDeviceWidgetFeaturesKHR",
         V::V1_0(),
         {},
         {"Structure 'VkPhysicalDeviceWidgetFeaturesKHR' in profile 'VP_T' belongs to extension "
          "'VK_KHR_widget' "
          "which is not declared in extensions"}},
        {"VkPhysicalDeviceWidgetFeaturesKHR", V::V1_0(), {"VK_KHR_widget"}, {}},
        {"VkPhysicalDeviceWidgetFeaturesKHR", V::V1_1(), {}, {}},
        {"VkPhysicalDeviceWidgetFeaturesKHR", V::V1_3(), {}, {}},
        // Never promoted: only the extension declares it, at any version.
        {"VkAcmeGadgetPropertiesACME",
         V::V1_4(),
         {"VK_KHR_widget"},
         {"Structure 'VkAcmeGadgetPropertiesACME' in profile 'VP_T' belongs to extension 'VK_ACME_gadget' "
          "which "
          "is not declared in extensions"}},
        {"VkAcmeGadgetPropertiesACME", V::V1_0(), {"VK_ACME_gadget"}, {}},
        // Structures the registry does not know give nothing to say.
        {"VkUnknownThingEXT", V::V1_0(), {}, {}},
        {"VkUnknownThing", V::V1_0(), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.structure) + " at " + c.version.name());
        Json category = Json::object();
        // The check goes by the structure's name. The member x plays no part in the expected
        // texts, and the empty structures further down are reported just the same.
        category[c.structure] = parse(R"({"x": true})");
        EXPECT_THAT(
            validator().validate_core_structures_and_extensions("VP_T", c.version, category, c.enabled),
            ElementsAreArray(c.want));
    }
    // Several structures: issues in category order.
    Json category = parse(R"({"VkAcmeGadgetPropertiesACME": {}, "VkPhysicalDeviceVulkan11Features": {},
                              "VkPhysicalDeviceFeatures": {}})");
    // With nothing enabled at 1.0, the first two structures are reported and
    // VkPhysicalDeviceFeatures, which is fine at 1.0, adds nothing. That gives two issues from
    // three structures, in the order of the text.
    auto issues = validator().validate_core_structures_and_extensions("VP_T", V::V1_0(), category, {});
    // Asserted rather than expected, because the next lines index the vector and would read past
    // its end if there were fewer issues.
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_THAT(issues[0], ::testing::StartsWith("Structure 'VkAcmeGadgetPropertiesACME'"));
    EXPECT_THAT(issues[1], ::testing::StartsWith("Core structure 'VkPhysicalDeviceVulkan11Features'"));
}

// Each row holds both sides of an alias, or leaves one out. The message names the structure met
// first as the subject and the other as the aliased one, so the same disagreement reads
// differently when the structures swap places.
TEST_F(DataValidation, AliasedCapabilities) {
    struct Case {
        const char* what;
        const char* category;
        std::vector<std::string> want;
    };
    // Lists compare without regard to order but with regard to counts: [A, A, B] against [A, B, B]
    // is a mismatch although both hold just the names A and B, so comparing them as sets would
    // lose it. With three names of one capability, true, false and true, the first reports the
    // second and agrees with the third; the second against the third also differs, but both are
    // already marked.
    const Case cases[] = {
        {"one disagreement, reported from the side met first",
         R"({"VkGizmoInfo": {"gizmo": true}, "VkPhysicalDeviceVulkan11Features": {"gizmoLevel": false}})",
         {"Member 'gizmo' in structure 'VkGizmoInfo' (value: true) has mismatching value with member "
          "'gizmoLevel' "
          "in aliased structure 'VkPhysicalDeviceVulkan11Features' (value: false) in profile 'VP_T'"}},
        {"the other side first",
         R"({"VkPhysicalDeviceVulkan11Features": {"gizmoLevel": false}, "VkGizmoInfo": {"gizmo": true}})",
         {"Member 'gizmoLevel' in structure 'VkPhysicalDeviceVulkan11Features' (value: false) has "
          "mismatching value "
          "with member 'gizmo' in aliased structure 'VkGizmoInfo' (value: true) in profile 'VP_T'"}},
        {"equal flag lists in another order",
         R"({"VkGizmoInfo": {"gizmo": ["VK_B", "VK_A", "VK_C"]},
             "VkPhysicalDeviceVulkan11Features": {"gizmoLevel": ["VK_A", "VK_C", "VK_B"]}})",
         {}},
        {"lists with the same names in other counts",
         R"({"VkGizmoInfo": {"gizmo": ["VK_A", "VK_A", "VK_B"]},
             "VkPhysicalDeviceVulkan11Features": {"gizmoLevel": ["VK_A", "VK_B", "VK_B"]}})",
         {"Member 'gizmo' in structure 'VkGizmoInfo' (value: [\"VK_A\", \"VK_A\", \"VK_B\"]) has mismatching "
          "value "
          "with member 'gizmoLevel' in aliased structure 'VkPhysicalDeviceVulkan11Features' (value: "
          "[\"VK_A\", \"VK_B\", \"VK_B\"]) in profile 'VP_T'"}},
        {"numbers compare as values",
         R"({"VkGizmoInfo": {"gizmo": 4}, "VkPhysicalDeviceVulkan11Features": {"gizmoLevel": 4.0}})",
         {}},
        {"the aliased structure is absent", R"({"VkGizmoInfo": {"gizmo": true}})", {}},
        {"the aliased member is absent",
         R"({"VkGizmoInfo": {"gizmo": true}, "VkPhysicalDeviceVulkan11Features": {"widget": false}})",
         {}},
        {"a structure that is not an object is passed over",
         R"({"VkGizmoInfo": true, "VkPhysicalDeviceVulkan11Features": {"gizmoLevel": false}})",
         {}},
        // Three names of one capability: the first meets both others; the
        // two others were marked checked and say nothing more between them.
        {"three names of one capability",
         R"({"VkPhysicalDeviceWidgetFeatures": {"widget": true},
             "VkPhysicalDeviceWidgetFeaturesKHR": {"widget": false},
             "VkPhysicalDeviceVulkan11Features": {"widget": true, "widgetColor": true}})",
         {"Member 'widget' in structure 'VkPhysicalDeviceWidgetFeatures' (value: true) has mismatching value "
          "with "
          "member 'widget' in aliased structure 'VkPhysicalDeviceWidgetFeaturesKHR' (value: false) in "
          "profile "
          "'VP_T'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be new for each row. Most rows use the gizmo member of VkGizmoInfo, and a pair left
        // over from an earlier row would make the check pass over it and report nothing.
        VulkanProfilesDataValidation::CheckedPairs checked;
        EXPECT_THAT(validator().validate_aliased_capabilities("VP_T", parse(c.category), checked),
                    ElementsAreArray(c.want));
    }
    // Pairs met are recorded on both sides of the alias.
    VulkanProfilesDataValidation::CheckedPairs checked;
    // The bundle is absent from this category, yet its gizmoLevel is recorded as well: marking
    // does not depend on the other side being there or on a disagreement. The returned issues are
    // of no interest here.
    validator().validate_aliased_capabilities("VP_T", parse(R"({"VkGizmoInfo": {"gizmo": true}})"), checked);
    // ElementsAre also checks the order, which is reliable because the set is sorted by structure
    // name and then member name.
    EXPECT_THAT(checked, ElementsAre(std::pair<std::string, std::string>{"VkGizmoInfo", "gizmo"},
                                     std::pair<std::string, std::string>{"VkPhysicalDeviceVulkan11Features",
                                                                         "gizmoLevel"}));
}

// Runs the check for VP_A alone, so faults that belong to other profiles do not show. In the cycle
// below VP_A, for instance, VP_B and VP_C require each other and VP_A still gets no issue, because
// no path leads back to it.
TEST_F(DataValidation, RequiredProfileApiVersions) {
    struct Case {
        const char* what;
        // One string for each file, so a row with two strings tests that required profiles are
        // found across files.
        std::vector<std::string> docs;  // profile entries of each file
        std::vector<std::string> want;  // issues of VP_A
    };
    // In the first cycle row the walk goes VP_A, VP_B, VP_C and back to VP_A, and that path is
    // printed. VP_B also names VP_A directly, but later in its list, so the shorter path is not
    // reported as a second cycle. In the last row the nested list ["VP_B"] is not followed, unlike
    // nested lists in capabilities: if it were, VP_B at 1.3 would be reported against 1.0.
    const Case cases[] = {
        {"a required profile at a newer version",
         {R"({"VP_A": {"api-version": "1.2.0", "profiles": ["VP_B"]}, "VP_B": {"api-version": "1.3.0"}})"},
         {"Profile 'VP_A' targets Vulkan VK_VERSION_1_2 but inherits profile 'VP_B' which targets newer "
          "Vulkan "
          "VK_VERSION_1_3"}},
        {"only major and minor count",
         {R"({"VP_A": {"api-version": "1.3.0", "profiles": ["VP_B"]}, "VP_B": {"api-version": "1.3.280"}})"},
         {}},
        {"every level is compared with the profile checked, across files",
         {R"({"VP_A": {"api-version": "1.1.0", "profiles": ["VP_B"]}})",
          R"({"VP_B": {"api-version": "1.1.0", "profiles": ["VP_C"]}, "VP_C": {"api-version": "1.3.0"}})"},
         {"Profile 'VP_A' targets Vulkan VK_VERSION_1_1 but inherits profile 'VP_C' which targets newer "
          "Vulkan "
          "VK_VERSION_1_3"}},
        {"a missing api-version reads as 1.0",
         {R"({"VP_A": {"profiles": ["VP_B"]}, "VP_B": {"api-version": "1.1.0"}})"},
         {"Profile 'VP_A' targets Vulkan VK_VERSION_1_0 but inherits profile 'VP_B' which targets newer "
          "Vulkan "
          "VK_VERSION_1_1"}},
        {"a required profile defined nowhere is skipped with its own requirements",
         {R"({"VP_A": {"api-version": "1.0.0", "profiles": ["VP_X", "VP_B"]}, "VP_B": {"api-version": "1.0.0"}})"},
         {"Profile 'VP_A' requires profile 'VP_X' which is not defined in any loaded file"}},
        {"a cycle ends and is named once",
         {R"({"VP_A": {"api-version": "1.0.0", "profiles": ["VP_B"]},
              "VP_B": {"api-version": "1.2.0", "profiles": ["VP_C", "VP_A"]},
              "VP_C": {"api-version": "1.0.0", "profiles": ["VP_A", "VP_B"]}})"},
         {"Profile 'VP_A' targets Vulkan VK_VERSION_1_0 but inherits profile 'VP_B' which targets newer "
          "Vulkan "
          "VK_VERSION_1_2",
          "Profile 'VP_A' requires itself through its required profiles: 'VP_A' -> 'VP_B' -> 'VP_C' -> "
          "'VP_A'"}},
        {"a profile that requires itself",
         {R"({"VP_A": {"api-version": "1.0.0", "profiles": ["VP_A"]}})"},
         {"Profile 'VP_A' requires itself through its required profiles: 'VP_A' -> 'VP_A'"}},
        {"a cycle below the profile is its members' concern",
         {R"({"VP_A": {"api-version": "1.3.0", "profiles": ["VP_B"]},
              "VP_B": {"api-version": "1.0.0", "profiles": ["VP_C"]},
              "VP_C": {"api-version": "1.0.0", "profiles": ["VP_B"]}})"},
         {}},
        {"versions that are not versions are not compared",
         {R"({"VP_A": {"api-version": "x", "profiles": ["VP_B"]}, "VP_B": {"api-version": "1.3.0"}})",
          R"({"VP_C": {}})"},
         {}},
        {"required profiles that are not names are passed over",
         {R"({"VP_A": {"api-version": "1.0.0", "profiles": [3, null, {"x": 1}, ["VP_B"]]}, "VP_B": {"api-version": "1.3.0"}})"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Json> docs;
        // This check reads only the profiles, so empty blocks are enough.
        for (const auto& entries : c.docs) docs.push_back(document("{}", entries));
        auto map = map_of(std::move(docs));
        auto found = profiles::get_profile_and_file_data(map, "VP_A");
        // Stops the test before found is dereferenced, for a row that forgets to define VP_A.
        ASSERT_TRUE(found);
        EXPECT_THAT(validator().validate_required_profile_api_versions(map, "VP_A", *found->entry),
                    ElementsAreArray(c.want));
    }
}

// Runs all checks together and so fixes what the single tests cannot: the severity of each issue,
// the order of the checks, and the profile and file attached to it. A new row must define VP_A in
// its last document and give the other profiles no issues of their own, because the loop expects
// every issue to be about VP_A.
TEST_F(DataValidation, WholeMaps) {
    using S = DataIssue::Severity;
    struct Case {
        const char* what;
        // One pair for each file; the position decides the file name.
        std::vector<std::pair<std::string, std::string>> docs;  // blocks, profiles
        std::vector<std::pair<S, std::string>> want;
    };
    const std::string acme_issue =
        "Structure 'VkAcmeGadgetPropertiesACME' in profile 'VP_A' belongs to extension 'VK_ACME_gadget' "
        "which is "
        "not declared in extensions";
    // In the variants row, VP_B at 1.2 against 1.1 comes first, then the bundle needing 1.2, then
    // gizmo true in base against gizmoLevel false in v1, and last the ACME structure from v2. The
    // unreadable version row leaves out the bundle's version warning but keeps the alias mismatch,
    // which needs no version. A missing block named twice, once inside a variant list, is reported
    // once.
    const Case cases[] = {
        {"an extension declared by a required profile in another file counts",
         {{R"({"ext": {"extensions": {"VK_ACME_gadget": 1}}})", R"({"VP_B": {"capabilities": ["ext"]}})"},
          {R"({"b": {"properties": {"VkAcmeGadgetPropertiesACME": {"gadgetCount": 2}}}})",
           R"({"VP_A": {"api-version": "1.3.0", "profiles": ["VP_B"], "capabilities": ["b"]}})"}},
         {}},
        {"without it the structure is undeclared",
         {{R"({"b": {"properties": {"VkAcmeGadgetPropertiesACME": {"gadgetCount": 2}}}})",
           R"({"VP_A": {"api-version": "1.3.0", "capabilities": ["b"]}})"}},
         {{S::Warning, acme_issue}}},
        {"every variant counts as required; checks 1, then features, then properties",
         {{R"({"base": {"features": {"VkGizmoInfo": {"gizmo": true}}},
              "v1": {"features": {"VkPhysicalDeviceVulkan11Features": {"gizmoLevel": false}}},
              "v2": {"properties": {"VkAcmeGadgetPropertiesACME": {"gadgetCount": 2}}}})",
           R"({"VP_A": {"api-version": "1.1.0", "profiles": ["VP_B"], "capabilities": ["base", ["v1", "v2"]]},
               "VP_B": {"api-version": "1.2.0"}})"}},
         {{S::Warning,
           "Profile 'VP_A' targets Vulkan VK_VERSION_1_1 but inherits profile 'VP_B' which targets newer "
           "Vulkan "
           "VK_VERSION_1_2"},
          {S::Warning,
           "Core structure 'VkPhysicalDeviceVulkan11Features' requires Vulkan 1.2 but profile 'VP_A' targets "
           "Vulkan "
           "VK_VERSION_1_1"},
          {S::Warning,
           "Member 'gizmo' in structure 'VkGizmoInfo' (value: true) has mismatching value with member "
           "'gizmoLevel' "
           "in aliased structure 'VkPhysicalDeviceVulkan11Features' (value: false) in profile 'VP_A'"},
          {S::Warning, acme_issue}}},
        {"a block named but defined nowhere",
         {{R"({"b": {}})", R"({"VP_A": {"capabilities": ["b", ["nothing", "b"], "nothing"]}})"}},
         {{S::Warning, "Profile 'VP_A' names capability block 'nothing' which is not defined in its file"}}},
        {"a document without blocks",
         {{R"(null)", R"({"VP_A": {"capabilities": ["b"]}})"}},
         {{S::Warning, "Profile 'VP_A' names capability block 'b' which is not defined in its file"}}},
        {"a block that is not an object is an error; the other blocks are still checked",
         {{R"({"b": ["features"], "c": {"properties": {"VkAcmeGadgetPropertiesACME": {}}}})",
           R"({"VP_A": {"capabilities": ["b", "c"]}})"}},
         {{S::Error, "Capability block 'b' of profile 'VP_A' is not an object"}, {S::Warning, acme_issue}}},
        {"an api-version that is not a version skips the version checks only",
         {{R"({"b": {"features": {"VkPhysicalDeviceVulkan11Features": {"gizmoLevel": false},
                                   "VkGizmoInfo": {"gizmo": true}}}})",
           R"({"VP_A": {"api-version": "one point three", "capabilities": ["b"]}})"}},
         {{S::Error,
           "Profile 'VP_A' has api-version \"one point three\" which is not a Vulkan version (expected "
           "<major>.<minor>.<patch>, such as 1.3.250); its version checks are skipped"},
          {S::Warning,
           "Member 'gizmoLevel' in structure 'VkPhysicalDeviceVulkan11Features' (value: false) has "
           "mismatching "
           "value with member 'gizmo' in aliased structure 'VkGizmoInfo' (value: true) in profile 'VP_A'"}}},
        {"a profile entry that is not an object",
         {{R"({})", R"({"VP_A": [1, 2]})"}},
         {{S::Error, "Profile 'VP_A' in 'f0.json' is not an object"}}},
        {"categories and sections of the wrong kind say nothing",
         {{R"({"b": {"features": ["VkGizmoInfo"], "properties": 3, "extensions": ["VK_ACME_gadget"]}})",
           R"({"VP_A": {"capabilities": ["b"]}})"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Json> docs;
        for (const auto& [blocks, entries] : c.docs) docs.push_back(document(blocks, entries));
        auto map = map_of(std::move(docs));
        auto issues = validator().validate_data_issues(map);
        // Each issue names the profile it is about and the file defining it
        // (VP_A, in the last file).
        const std::string file = "f" + std::to_string(c.docs.size() - 1) + ".json";
        // Reduced to severity and text so that one comparison with the expected list covers
        // content, order and number of issues.
        std::vector<std::pair<S, std::string>> seen;
        for (const auto& issue : issues) {
            EXPECT_EQ(issue.profile, "VP_A") << issue.message;
            EXPECT_EQ(issue.file, file) << issue.message;
            seen.emplace_back(issue.severity, issue.message);
        }
        // The first message is added to make a failure readable. The guard is needed because
        // front() on an empty vector is undefined, and the streamed text is evaluated when issues
        // were expected but none came.
        EXPECT_EQ(seen, c.want) << (issues.empty() ? "" : issues.front().message);
        std::vector<std::string> texts;
        for (const auto& [severity, message] : c.want) texts.push_back(message);
        // The plain text form must give the same messages in the same order, whatever their
        // severity.
        EXPECT_EQ(validator().validate_data(map), texts);
    }
    // No documents means no issues, not a failure.
    EXPECT_THAT(validator().validate_data(profiles::DocumentMap()), IsEmpty());
}

// Tests the limit from both sides. The head of a chain of n profiles reaches n - 1 others, so k +
// 2 profiles reach 1001 and go over, while k + 1 reach exactly 1000 and are still analysed. The
// last part reaches too many profiles without any depth.
TEST_F(DataValidation, LongChainsOfRequiredProfilesAreBounded) {
    // VP_P0 -> VP_P1 -> ... -> VP_P<length-1>, the last targeting 1.3.
    const size_t k = VulkanProfilesDataValidation::kMaxRequiredProfiles;
    // Only the last profile targets 1.3, so a warning about it at the head proves that the walk
    // went down the whole chain.
    auto chain = [&](size_t length) {
        Json entries = Json::object();
        for (size_t i = 0; i < length; ++i) {
            Json entry =
                Json::object({{"api-version", i + 1 == length ? "1.3.0" : "1.0.0"}, {"capabilities", {"b"}}});
            // The last profile gets no profiles key, which ends the chain. Without this condition
            // it would name a profile that is defined nowhere and add a warning.
            if (i + 1 < length) entry["profiles"] = Json::array({"VP_P" + std::to_string(i + 1)});
            entries["VP_P" + std::to_string(i)] = entry;
        }
        // document() takes text, so the built entries are written out and parsed again.
        return map_of({document(R"({"b": {"features": {"VkGizmoInfo": {"gizmo": true}}}})", entries.dump())});
    };
    // count_if returns a signed number, which is why its result is compared with plain 0 and 1
    // while size() is compared with 1u.
    auto errors = [](const std::vector<DataIssue>& issues) {
        return std::count_if(issues.begin(), issues.end(), [](const DataIssue& i) { return i.is_error(); });
    };
    // One profile too many at the head of the chain: one error, not one per
    // profile, and nothing else is analysed.
    auto issues = validator().validate_data_issues(chain(k + 2));
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, DataIssue::Severity::Error);
    EXPECT_EQ(issues[0].message, "Profile 'VP_P0' requires more than " + std::to_string(k) +
                                     " profiles, directly or through others; no profile was analysed");
    // Exactly as many as allowed: analysed, the version warnings reach the head.
    issues = validator().validate_data_issues(chain(k + 1));
    EXPECT_EQ(errors(issues), 0);
    ASSERT_FALSE(issues.empty());
    // The first issue belongs to the first profile in key order, the head. The other profiles
    // above the last one reach it too and get warnings of their own, so only the first is checked
    // here.
    EXPECT_EQ(issues[0].message, "Profile 'VP_P0' targets Vulkan VK_VERSION_1_0 but inherits profile 'VP_P" +
                                     std::to_string(k) + "' which targets newer Vulkan VK_VERSION_1_3");

    // A short chain that reaches too many profiles side by side: that profile
    // alone is left unchecked.
    Json entries = Json::object();
    Json wide = Json::array();
    // The bound is inclusive, which makes k + 1 = 1001 required profiles, one more than allowed.
    // None of them requires anything further.
    for (size_t i = 0; i <= k; ++i) {
        wide.push_back("VP_Q" + std::to_string(i));
        entries["VP_Q" + std::to_string(i)] = Json::object({{"capabilities", {"b"}}});
    }
    // Added after the others on purpose: profiles are reported in key order, so the error of VP_W
    // is the last issue and back() finds it. The message ends differently from that of the long
    // chain, because here only this profile goes unchecked.
    entries["VP_W"] = Json::object({{"capabilities", {"b"}}, {"profiles", wide}});
    issues = validator().validate_data_issues(map_of({document(R"({"b": {}})", entries.dump())}));
    ASSERT_EQ(errors(issues), 1);
    EXPECT_EQ(issues.back().message,
              "Profile 'VP_W' requires more than " + std::to_string(k) +
                  " profiles, directly or through others; its capabilities are not checked");
    EXPECT_EQ(issues.back().profile, "VP_W");
}

// The same checks on structures of the real registry.
class RealDataValidation : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // This suite owns a registry of its own, separate from the small one of DataValidation,
        // and follows the same rule: released here, deleted in TearDownTestSuite.
        vk_ = model::buildVulkanObject("vulkan", CAPLUME_REAL_REGISTRY, false).release();
    }
    static void TearDownTestSuite() {
        delete vk_;
        vk_ = nullptr;
    }
    static model::VulkanObject* vk_;
};
model::VulkanObject* RealDataValidation::vk_ = nullptr;

// Confirms that the rules worked out on the small registry hold for real structure names,
// extensions and promotions. Each row is a single document run through all checks, so the expected
// list must hold everything the profile gives rise to.
TEST_F(RealDataValidation, RegistryStructures) {
    VulkanProfilesDataValidation validation(*vk_);
    struct Case {
        const char* what;
        std::string blocks, profile_entries;
        std::vector<std::string> want;
    };
    const std::string mesh_issue =
        "Structure 'VkPhysicalDeviceMeshShaderFeaturesEXT' in profile 'VP_A' belongs to extension "
        "'VK_EXT_mesh_shader' which is not declared in extensions";
    // The two timeline semaphore rows differ only in api-version: at 1.2 the promotion covers the
    // KHR name, at 1.1 only the extension would. The subgroup rows target 1.2 because
    // VkPhysicalDeviceVulkan11Properties at a lower version would add a core structure warning to
    // the alias result.
    const Case cases[] = {
        {"a 1.3 bundle in a 1.2 profile",
         R"({"b": {"features": {"VkPhysicalDeviceVulkan13Features": {"dynamicRendering": true}}}})",
         R"({"VP_A": {"api-version": "1.2.0", "capabilities": ["b"]}})",
         {"Core structure 'VkPhysicalDeviceVulkan13Features' requires Vulkan 1.3 but profile 'VP_A' targets "
          "Vulkan "
          "VK_VERSION_1_2"}},
        {"mesh shaders without their extension",
         R"({"b": {"features": {"VkPhysicalDeviceMeshShaderFeaturesEXT": {"meshShader": true}}}})",
         R"({"VP_A": {"api-version": "1.3.0", "capabilities": ["b"]}})",
         {mesh_issue}},
        {"mesh shaders with the extension in a required profile",
         R"({"b": {"features": {"VkPhysicalDeviceMeshShaderFeaturesEXT": {"meshShader": true}}},
             "e": {"extensions": {"VK_EXT_mesh_shader": 1}}})",
         R"({"VP_A": {"api-version": "1.3.0", "profiles": ["VP_B"], "capabilities": ["b"]},
             "VP_B": {"api-version": "1.3.0", "capabilities": ["e"]}})",
         {}},
        {"a structure of an extension promoted to 1.2, at 1.2",
         R"({"b": {"features": {"VkPhysicalDeviceTimelineSemaphoreFeaturesKHR": {"timelineSemaphore": true}}}})",
         R"({"VP_A": {"api-version": "1.2.0", "capabilities": ["b"]}})",
         {}},
        {"the same at 1.1",
         R"({"b": {"features": {"VkPhysicalDeviceTimelineSemaphoreFeaturesKHR": {"timelineSemaphore": true}}}})",
         R"({"VP_A": {"api-version": "1.1.0", "capabilities": ["b"]}})",
         {"Structure 'VkPhysicalDeviceTimelineSemaphoreFeaturesKHR' in profile 'VP_A' belongs to extension "
          "'VK_KHR_timeline_semaphore' which is not declared in extensions"}},
        {"aliased flag lists in another order",
         R"({"b": {"properties": {
               "VkPhysicalDeviceSubgroupProperties": {"supportedStages": ["VK_SHADER_STAGE_COMPUTE_BIT", "VK_SHADER_STAGE_FRAGMENT_BIT"]},
               "VkPhysicalDeviceVulkan11Properties": {"subgroupSupportedStages": ["VK_SHADER_STAGE_FRAGMENT_BIT", "VK_SHADER_STAGE_COMPUTE_BIT"]}}}})",
         R"({"VP_A": {"api-version": "1.2.0", "capabilities": ["b"]}})",
         {}},
        {"aliased flag lists that differ",
         R"({"b": {"properties": {
               "VkPhysicalDeviceSubgroupProperties": {"supportedStages": ["VK_SHADER_STAGE_COMPUTE_BIT"]},
               "VkPhysicalDeviceVulkan11Properties": {"subgroupSupportedStages": ["VK_SHADER_STAGE_FRAGMENT_BIT", "VK_SHADER_STAGE_COMPUTE_BIT"]}}}})",
         R"({"VP_A": {"api-version": "1.2.0", "capabilities": ["b"]}})",
         {"Member 'supportedStages' in structure 'VkPhysicalDeviceSubgroupProperties' (value: "
          "[\"VK_SHADER_STAGE_COMPUTE_BIT\"]) has mismatching value with member 'subgroupSupportedStages' in "
          "aliased "
          "structure 'VkPhysicalDeviceVulkan11Properties' (value: "
          "[\"VK_SHADER_STAGE_FRAGMENT_BIT\", \"VK_SHADER_STAGE_COMPUTE_BIT\"]) in profile 'VP_A'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto map = map_of({document(c.blocks, c.profile_entries)});
        EXPECT_THAT(validation.validate_data(map), ElementsAreArray(c.want));
    }
}

// Warnings are tolerated here; only issues that make a profile unreadable or leave it unchecked
// fail the test.
TEST_F(RealDataValidation, ExampleProfilesHaveNoErrors) {
    VulkanProfilesDataValidation validation(*vk_);
    auto map = profiles::load_profiles_jsons(std::string(CAPLUME_SOURCE_DIR) + "/examples");
    // An empty map would let the loop below pass without checking anything, for instance after the
    // examples directory moves.
    ASSERT_FALSE(map.empty());
    for (const auto& issue : validation.validate_data_issues(map))
        EXPECT_FALSE(issue.is_error()) << issue.message;
}

// Every value of the example profiles replaced by a value of each other kind:
// the analysis reports what it can and never fails or throws.
void collect_pointers(const Json& value, const Json::json_pointer& at, std::vector<Json::json_pointer>& out) {
    // Adds a value before its children, so the first pointer is the empty one of the whole
    // document. Containers are listed as well as the plain values inside them, which lets the test
    // replace a whole block or list and not just its leaves.
    out.push_back(at);
    if (value.is_object())
        for (auto it = value.begin(); it != value.end(); ++it) collect_pointers(*it, at / it.key(), out);
    else if (value.is_array())
        for (size_t i = 0; i < value.size(); ++i) collect_pointers(value[i], at / i, out);
}

TEST_F(RealDataValidation, SurvivesEveryValueOfTheWrongKind) {
    VulkanProfilesDataValidation validation(*vk_);
    const auto examples = profiles::load_profiles_jsons(std::string(CAPLUME_SOURCE_DIR) + "/examples");
    // Adding or removing an example file means changing this number.
    ASSERT_EQ(examples.size(), 2u);
    // One value of each JSON kind, with integers and fractions apart. The array mixes a string and
    // a number, so lists of names also meet an element that is not a name.
    const std::vector<Json> kinds = {
        nullptr, true, 7, -1.5, "text", Json::array({"x", 2}), Json::object({{"k", 1}})};
    size_t runs = 0;
    for (size_t d = 0; d < examples.size(); ++d) {
        std::vector<Json::json_pointer> pointers;
        // The pointers are collected once from the untouched examples. They stay valid for each
        // run because every run starts from a fresh copy of the same documents.
        collect_pointers((examples.begin() + d)->second, Json::json_pointer(), pointers);
        for (const auto& pointer : pointers) {
            // The empty pointer stands for the document itself; only values inside it are
            // replaced.
            if (pointer.empty()) continue;
            for (const Json& kind : kinds) {
                // Copied for each run so that exactly one value is wrong at a time and
                // replacements do not add up. The original must stay unchanged for the next run.
                profiles::DocumentMap map = examples;
                Json& doc = (map.begin() + d)->second;
                doc[pointer] = kind;
                SCOPED_TRACE(pointer.to_string() + " = " + kind.dump());
                std::vector<DataIssue> issues;
                // The assignment sits inside the macro so that the result can be used afterwards.
                // If the call throws, the failure is recorded, issues stays empty and the
                // remaining replacements still run.
                EXPECT_NO_THROW(issues = validation.validate_data_issues(map));
                for (const auto& issue : issues) EXPECT_FALSE(issue.message.empty());
                ++runs;
            }
        }
    }
    // Guards against a loop that hardly ran. With seven kinds for each pointer, at least 143
    // values are needed, since 143 * 7 = 1001.
    EXPECT_GT(runs, 1000u);
}

}  // namespace
}  // namespace caplume::schema
