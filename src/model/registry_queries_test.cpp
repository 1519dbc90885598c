// The registry queries over the small registry of testdata/model/builder:
// structure lookup and core versions, ranks and the duplicate tie-break,
// capability aliases, extension dependencies.
#include "model/registry_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "base/log_capture.h"
#include "base/logging.h"
#include "model/object_builder.h"

namespace caplume::model {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using V = VK_VERSION;

// The directory macro comes from the build and must expand to something a string can be built
// from. The suite fixture and the test that edits its own model both load this one registry.
const std::string kBuilderXml = std::string(CAPLUME_TESTDATA_DIR) + "/model/builder/vk.xml";

using base::LogCapture;

// One model serves all the TEST_F cases, built before the first and deleted after the last, so the
// memo tables filled by one test are still there for the next. That holds only while no test
// changes the model; a test that needs different data builds its own, as the StructCoreVersion
// test does.
class Queries : public ::testing::Test {
  protected:
    // release() passes ownership from the returned unique_ptr to the raw static pointer, so
    // TearDownTestSuite has to delete it.
    static void SetUpTestSuite() { vk_ = buildVulkanObject("vulkan", kBuilderXml, false).release(); }
    static void TearDownTestSuite() {
        delete vk_;
        vk_ = nullptr;
    }
    // The const reference keeps a test from editing the model that the other tests also read.
    static const VulkanObject& vk() { return *vk_; }
    static VulkanObject* vk_;
};
VulkanObject* Queries::vk_ = nullptr;

// Shorthands that keep the alias tables readable: S builds a structure member capability, E an
// extension capability.
CapabilityAlias S(const char* s, const char* m) { return StructCapabilityAlias(s, m); }
CapabilityAlias E(const char* e) { return ExtensionCapabilityAlias(e); }

TEST_F(Queries, StructLookupAndDefiningExtensions) {
    // The lookup by an alias name gives the record of the canonical structure, so the name read
    // back differs from the name asked for.
    EXPECT_EQ(getStructByName(vk(), "VkPhysicalDeviceWidgetFeaturesKHR")->name,
              "VkPhysicalDeviceWidgetFeatures");
    EXPECT_EQ(getStructByName(vk().structs, "VkPhysicalDeviceWidgetFeaturesKHR")->name,
              "VkPhysicalDeviceWidgetFeatures");
    EXPECT_EQ(getStructByName(vk(), "VkNothing"), nullptr);
    // An unknown member of a known structure gives null, just as an unknown structure does.
    EXPECT_EQ(getMemberByName(*getStructByName(vk(), "VkGizmoInfo"), "nothing"), nullptr);
    EXPECT_THAT(getExtensionPromotedTo(vk(), "VK_KHR_widget"), ElementsAre("VK_VERSION_1_1"));
    // An extension without a promotion and one the model lacks both give an empty list, so the
    // result cannot tell the two apart.
    EXPECT_THAT(getExtensionPromotedTo(vk(), "VK_EXT_bar"), IsEmpty());
    EXPECT_THAT(getExtensionPromotedTo(vk(), "VK_KHR_unknown"), IsEmpty());
    // Core version names drop out; an alias adds its own listings.
    EXPECT_THAT(getStructDefiningExtensions(vk(), "VkPhysicalDeviceWidgetFeatures"),
                ElementsAre("VK_KHR_widget"));
    EXPECT_THAT(getStructDefiningExtensions(vk(), "VkPhysicalDeviceWidgetFeaturesKHR"),
                ElementsAre("VK_KHR_widget"));
    EXPECT_THAT(getStructDefiningExtensions(vk(), "VkWidgetCreateInfo"), ElementsAre("VK_EXT_bar"));
    EXPECT_THAT(getStructDefiningExtensions(vk(), "VkInstanceCreateInfo"), IsEmpty());
    EXPECT_EQ(findExtensionVersion(vk(), "VK_KHR_widget"), 3);
    // Zero stands for an unknown extension here; the dependency test below relies on the same
    // value for a dependency the model lacks.
    EXPECT_EQ(findExtensionVersion(vk(), "VK_KHR_unknown"), 0);
}

TEST_F(Queries, ExtensionNamesVendorsAndCoreVersions) {
    struct Case {
        const char* name;
        bool extension;
        int priority;
        V::Tuple core;
    };
    // Each row checks three queries on one name; the tuple {-1, -1} is NONE. The alias
    // VkPhysicalDeviceWidgetFeaturesKHR has no core version although its canonical structure is
    // core from 1.1, because an extension name is ruled out before the requirement lists are
    // searched. The suffix alone decides the extension flag and the priority, so a name needs no
    // record for them.
    const Case cases[] = {
        {"VkPhysicalDeviceVulkan11Features", false, 0, {1, 2}},  // a bundle, though 1.1 declares it here
        {"VkPhysicalDeviceFeatures", false, 0, {1, 0}},
        {"VkPhysicalDeviceWidgetFeatures", false, 0, {1, 1}},  // named by 1.1's feature requirements
        {"VkWidgetCreateInfo", false, 0, {1, 1}},              // declared by 1.1
        {"VkGizmoInfo", false, 0, {1, 1}},                     // its extension was promoted to 1.1
        {"VkInstanceCreateInfo", false, 0, {-1, -1}},          // 1.0 and named by no requirement
        {"VkPhysicalDeviceWidgetFeaturesKHR", true, 1, {-1, -1}},
        {"VkFooEXT", true, 2, {-1, -1}},
        {"VkAcmeGadgetPropertiesACME", true, 3, {-1, -1}},
        {"VkNothing", false, 0, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_extension_struct_name(vk(), c.name), c.extension);
        EXPECT_EQ(get_struct_vendor_priority(vk(), c.name), c.priority);
        EXPECT_EQ(getStructCoreVersion(vk(), c.name).as_tuple(), c.core);
    }
    // The promotion is to 1.1, so 1.1 and 1.3 satisfy "at or below" and 1.0 does not. NONE is
    // refused outright rather than treated as the newest version.
    EXPECT_TRUE(is_extension_promoted_to_version(vk(), "VK_KHR_widget", V::V1_1()));
    EXPECT_TRUE(is_extension_promoted_to_version(vk(), "VK_KHR_widget", V::V1_3()));
    EXPECT_FALSE(is_extension_promoted_to_version(vk(), "VK_KHR_widget", V::V1_0()));
    EXPECT_FALSE(is_extension_promoted_to_version(vk(), "VK_KHR_widget", V::NONE()));
    EXPECT_FALSE(is_extension_promoted_to_version(vk(), "VK_EXT_bar", V::V1_4()));
}

// A later version's requirement list may name a structure that an earlier
// version declared: the structure is core from the earlier one.
TEST(StructCoreVersion, EarliestOfTheDeclaringVersionAndTheRequirementLists) {
    // This test edits the model, so it builds a private one. The edits are all made before the
    // first query, since memoised answers are not invalidated.
    std::unique_ptr<VulkanObject> vk = buildVulkanObject("vulkan", kBuilderXml, false);
    // The model lists 1.1 upwards and 1.0 last; a 1.2 is added after them
    // that names structures of 1.1 and 1.0 again.
    Version& v12 = vk->versions["VK_VERSION_1_2"];
    v12.name = "VK_VERSION_1_2";
    // The repeated names go into both the feature and the property lists, so that each kind of
    // requirement is seen to compete with an earlier version.
    v12.featureRequirement.push_back({"VkWidgetCreateInfo", "mode", {}});
    v12.propertyRequirement.push_back({"VkPhysicalDeviceWidgetFeatures", "widget", {}, {}});
    v12.propertyRequirement.push_back({"VkInstanceCreateInfo", "flags", {}, {}});
    // The 1.1 entry comes before the 1.0 entry in the model's order. A search that stopped at the
    // first hit would answer 1.1 for VkDeviceCreateInfo; the expected 1.0 requires comparing all
    // the hits.
    vk->versions.at("VK_VERSION_1_1").propertyRequirement.push_back({"VkDeviceCreateInfo", "flags", {}, {}});
    vk->versions.at("VK_VERSION_1_0").propertyRequirement.push_back({"VkDeviceCreateInfo", "flags", {}, {}});
    struct Case {
        const char* name;
        V::Tuple core;
    };
    // The earliest candidate wins: VkWidgetCreateInfo has 1.2 from a requirement and 1.1 from its
    // declaration, which gives 1.1. A declaration by 1.0 is not a candidate, which is why
    // VkInstanceCreateInfo comes out as 1.2 here and as NONE in the unedited model.
    const Case cases[] = {
        {"VkWidgetCreateInfo", {1, 1}},              // declared by 1.1, named by 1.2's requirements
        {"VkPhysicalDeviceWidgetFeatures", {1, 1}},  // named by 1.1's and 1.2's requirements
        {"VkInstanceCreateInfo", {1, 2}},            // named by 1.2's requirements only
        {"VkDeviceCreateInfo", {1, 0}},              // named by 1.1's and then (listed last) 1.0's
        {"VkGizmoInfo", {1, 1}},                     // from its extension's promotion, as before
    };
    for (const Case& c : cases) EXPECT_EQ(getStructCoreVersion(*vk, c.name).as_tuple(), c.core) << c.name;
}

TEST_F(Queries, RanksAndTieBreak) {
    EXPECT_EQ(get_struct_rank(vk(), V::V1_0(), "VkWidgetCreateInfo"), 1);  // core from a later version
    EXPECT_EQ(get_struct_rank(vk(), V::V1_1(), "VkWidgetCreateInfo"), 3);
    // For ranking, NONE makes no core version available, so a structure that is core from 1.1
    // ranks as core from a later version.
    EXPECT_EQ(get_struct_rank(vk(), V::NONE(), "VkWidgetCreateInfo"), 1);
    EXPECT_EQ(get_struct_rank(vk(), V::V1_1(), "VkPhysicalDeviceWidgetFeaturesKHR"), 2);  // an alias
    EXPECT_EQ(get_struct_rank(vk(), V::V1_1(), "VkAcmeGadgetPropertiesACME"), 2);         // no core version
    struct Case {
        V version;
        const char* a;
        const char* b;
        bool remove_a;
    };
    // Rank decides first. At 1.1 the core structure has rank 3 against 2 for its KHR alias, so the
    // alias goes; at 1.0 the core one drops to rank 1 and goes instead. The Foo and Bar names all
    // have rank 2, so the vendor decides (KHR 1 before EXT 2), and between two ACME names the
    // smaller one, VkBarACME, stays.
    const Case cases[] = {
        {V::V1_1(), "VkPhysicalDeviceWidgetFeaturesKHR", "VkPhysicalDeviceWidgetFeatures", true},
        {V::V1_1(), "VkPhysicalDeviceWidgetFeatures", "VkPhysicalDeviceWidgetFeaturesKHR", false},
        {V::V1_0(), "VkPhysicalDeviceWidgetFeatures", "VkPhysicalDeviceWidgetFeaturesKHR", true},
        {V::V1_1(), "VkFooEXT", "VkFooKHR", true},
        {V::V1_1(), "VkFooKHR", "VkFooEXT", false},
        {V::V1_1(), "VkFooACME", "VkBarACME", true},
        {V::V1_1(), "VkBarACME", "VkFooACME", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " at " + c.version.name());
        // Three of the pairs are also asked in swapped order: exactly one side must be removed, or
        // a caller comparing both ways would drop both structures or neither.
        EXPECT_EQ(should_remove_struct_a_in_favor_of_b(vk(), c.version, c.a, c.b), c.remove_a);
    }
}

TEST_F(Queries, RequiredExtensionsOfStructures) {
    // With NONE no promotion counts, so the extension stays required.
    EXPECT_THAT(get_required_extensions_for_struct(vk(), "VkPhysicalDeviceWidgetFeatures", V::NONE()),
                ElementsAre("VK_KHR_widget"));
    // The extension was promoted to 1.1, so 1.0 still needs it and 1.1, checked next, does not.
    EXPECT_THAT(get_required_extensions_for_struct(vk(), "VkPhysicalDeviceWidgetFeatures", V::V1_0()),
                ElementsAre("VK_KHR_widget"));
    EXPECT_THAT(get_required_extensions_for_struct(vk(), "VkPhysicalDeviceWidgetFeatures", V::V1_1()),
                IsEmpty());
    // What drops an extension is its own promotion, not the core version of the structure.
    // VkWidgetCreateInfo is core from 1.1, yet VK_EXT_bar was never promoted and so remains even
    // at 1.4.
    EXPECT_THAT(get_required_extensions_for_struct(vk(), "VkWidgetCreateInfo", V::V1_4()),
                ElementsAre("VK_EXT_bar"));
    EXPECT_THAT(gatherDynamicStructs(vk()), ElementsAre("VkInstanceCreateInfo", "VkWidgetCreateInfo"));
}

TEST_F(Queries, BundleCoverage) {
    const char* bundle = "VkPhysicalDeviceVulkan11Features";
    EXPECT_TRUE(is_struct_covered_by_bundle(vk(), bundle, "VkPhysicalDeviceWidgetFeatures"));
    EXPECT_TRUE(is_struct_covered_by_bundle(vk(), bundle, "VkPhysicalDeviceWidgetFeaturesKHR"));
    EXPECT_FALSE(is_struct_covered_by_bundle(vk(), bundle, bundle));
    EXPECT_FALSE(is_struct_covered_by_bundle(vk(), bundle, "VkPhysicalDeviceFeatures"));  // a bundle itself
    // With sType and pNext set aside no member is left to compare. That must count as not covered,
    // or an empty structure would pass as part of every bundle.
    EXPECT_FALSE(is_struct_covered_by_bundle(vk(), bundle, "VkDeviceCreateInfo"));  // only sType and pNext
    EXPECT_FALSE(is_struct_covered_by_bundle(vk(), bundle, "VkNothing"));
    EXPECT_FALSE(is_struct_covered_by_bundle(vk(), "VkNothing", "VkGizmoInfo"));
    // gizmo is not a member of the bundle, but the bundle's gizmoLevel is
    // the same capability.
    EXPECT_FALSE(is_struct_covered_by_bundle(vk(), bundle, "VkGizmoInfo"));
    // The wider check accepts gizmo because its capability alias, gizmoLevel, belongs to the
    // bundle.
    EXPECT_TRUE(is_property_struct_covered_by_bundle(vk(), bundle, "VkGizmoInfo"));
    // The member mode has no capability alias and is not in the bundle, and one such member is
    // enough to fail the whole structure.
    EXPECT_FALSE(is_property_struct_covered_by_bundle(vk(), bundle, "VkWidgetCreateInfo"));
    EXPECT_FALSE(is_property_struct_covered_by_bundle(vk(), bundle, "VkNothing"));
}

TEST_F(Queries, CapabilityAliases) {
    struct Case {
        CapabilityAlias query;
        std::vector<CapabilityAlias> want;
    };
    // The expected lists are compared in order, not as sets. The widget capability has three
    // names, and a query through any one of them returns the other two, never itself. The link
    // between samplerMirror and its extension likewise works from both ends, and unknown names
    // give an empty list.
    const Case cases[] = {
        // The member itself under the alias structure name, and the member of
        // the bundle that names it.
        {S("VkPhysicalDeviceWidgetFeatures", "widget"),
         {S("VkPhysicalDeviceWidgetFeaturesKHR", "widget"), S("VkPhysicalDeviceVulkan11Features", "widget")}},
        // Queried through an alias structure name: the canonical one is back.
        {S("VkPhysicalDeviceWidgetFeaturesKHR", "widget"),
         {S("VkPhysicalDeviceWidgetFeatures", "widget"), S("VkPhysicalDeviceVulkan11Features", "widget")}},
        // Queried through the member that carries the alias.
        {S("VkPhysicalDeviceVulkan11Features", "widget"),
         {S("VkPhysicalDeviceWidgetFeatures", "widget"), S("VkPhysicalDeviceWidgetFeaturesKHR", "widget")}},
        {S("VkPhysicalDeviceVulkan11Features", "samplerMirror"), {E("VK_KHR_sampler_mirror")}},
        {E("VK_KHR_sampler_mirror"), {S("VkPhysicalDeviceVulkan11Features", "samplerMirror")}},
        {S("VkGizmoInfo", "gizmo"), {S("VkPhysicalDeviceVulkan11Features", "gizmoLevel")}},
        {E("VK_KHR_nobody"), {}},
        {S("VkNothing", "x"), {}},
        {S("VkWidgetCreateInfo", "mode"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.is_struct() ? c.query.struct_ + "::" + c.query.member : c.query.name);
        EXPECT_EQ(gatherCapabilityAliases(vk(), c.query), c.want);
    }
    // Memoised: the same list object answers again.
    EXPECT_EQ(&gatherCapabilityAliases(vk(), S("VkGizmoInfo", "gizmo")),
              &gatherCapabilityAliases(vk(), S("VkGizmoInfo", "gizmo")));
}

TEST_F(Queries, DependentCapabilityAliases) {
    struct Case {
        V version;
        CapabilityAlias query;
        std::vector<CapabilityAlias> want;
    };
    // The bundle is core from 1.2, so it is missing at 1.1 and present at 1.2. The KHR structure
    // name has no core version and is therefore not filtered out. VK_KHR_sampler_mirror was
    // promoted to 1.1, so it is kept at 1.0 and dropped at 1.1. NONE switches the filter off.
    const Case cases[] = {
        // The 1.1 bundle is in effect from 1.2 only.
        {V::V1_1(),
         S("VkPhysicalDeviceWidgetFeatures", "widget"),
         {S("VkPhysicalDeviceWidgetFeaturesKHR", "widget")}},
        {V::V1_2(),
         S("VkPhysicalDeviceWidgetFeatures", "widget"),
         {S("VkPhysicalDeviceWidgetFeaturesKHR", "widget"), S("VkPhysicalDeviceVulkan11Features", "widget")}},
        {V::NONE(),
         S("VkPhysicalDeviceWidgetFeatures", "widget"),
         {S("VkPhysicalDeviceWidgetFeaturesKHR", "widget"), S("VkPhysicalDeviceVulkan11Features", "widget")}},
        // An extension promoted to a version at or below is dropped.
        {V::V1_0(), S("VkPhysicalDeviceVulkan11Features", "samplerMirror"), {E("VK_KHR_sampler_mirror")}},
        {V::V1_1(), S("VkPhysicalDeviceVulkan11Features", "samplerMirror"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.name() + " " + c.query.struct_ + "::" + c.query.member);
        EXPECT_EQ(gatherDependentCapabilityAliases(vk(), c.version, c.query), c.want);
    }
}

TEST_F(Queries, StructAliasesForVersion) {
    // A name counts as an alias of itself; VkWidgetCreateInfo has no other alias to match through.
    EXPECT_TRUE(are_structs_aliases_for_version(vk(), V::V1_1(), "VkWidgetCreateInfo", "VkWidgetCreateInfo"));
    EXPECT_TRUE(are_structs_aliases_for_version(vk(), V::V1_1(), "VkPhysicalDeviceWidgetFeatures",
                                                "VkPhysicalDeviceWidgetFeaturesKHR"));
    EXPECT_TRUE(are_structs_aliases_for_version(vk(), V::V1_1(), "VkPhysicalDeviceWidgetFeaturesKHR",
                                                "VkPhysicalDeviceWidgetFeatures"));
    // Through the first member's capability, once the bundle is in effect;
    // from either side.
    EXPECT_TRUE(
        are_structs_aliases_for_version(vk(), V::V1_2(), "VkGizmoInfo", "VkPhysicalDeviceVulkan11Features"));
    EXPECT_TRUE(
        are_structs_aliases_for_version(vk(), V::V1_2(), "VkPhysicalDeviceVulkan11Features", "VkGizmoInfo"));
    // At 1.1 the bundle is filtered out of the dependent aliases, so the capability that links the
    // two at 1.2 no longer does.
    EXPECT_FALSE(
        are_structs_aliases_for_version(vk(), V::V1_1(), "VkGizmoInfo", "VkPhysicalDeviceVulkan11Features"));
    EXPECT_FALSE(
        are_structs_aliases_for_version(vk(), V::V1_2(), "VkWidgetCreateInfo", "VkDeviceCreateInfo"));
}

TEST(CollectExtensions, Expressions) {
    struct Case {
        V version;
        const char* expression;
        std::vector<std::string> want;
    };
    // A comma is "or" and a plus is "and". A satisfied version needs no extension, so an
    // alternative that holds one wins even when it comes second, and NONE satisfies any version.
    // Otherwise the first usable alternative is taken. Without precedence, "a,b+c" reads as "(a or
    // b) and c" and gives a and c; if plus bound tighter, it would give a alone.
    const Case cases[] = {
        {V::V1_1(), "VK_KHR_get_physical_device_properties2,VK_VERSION_1_1", {}},
        {V::V1_0(),
         "VK_KHR_get_physical_device_properties2,VK_VERSION_1_1",
         {"VK_KHR_get_physical_device_properties2"}},
        {V::NONE(), "VK_KHR_get_physical_device_properties2,VK_VERSION_1_1", {}},
        {V::V1_3(), "(VK_KHR_a+VK_KHR_b),VK_KHR_c", {"VK_KHR_a", "VK_KHR_b"}},
        {V::V1_3(),
         "VK_KHR_a,VK_KHR_b+VK_KHR_c",
         {"VK_KHR_a", "VK_KHR_c"}},  // equal precedence, from the left
        {V::V1_3(), "VK_KHR_a+VK_KHR_b+VK_KHR_c", {"VK_KHR_a", "VK_KHR_b", "VK_KHR_c"}},
        {V::V1_3(), "VK_KHR_a+VK_VERSION_1_2", {"VK_KHR_a"}},
        {V::V1_1(), "VK_VERSION_1_2,VK_KHR_a", {"VK_KHR_a"}},
        {V::V1_3(), " ( VK_KHR_a ", {"VK_KHR_a"}},  // a missing ")" is tolerated
        {V::V1_3(), "VK_KHR_a+", {"VK_KHR_a"}},     // a missing operand requires nothing
        {V::V1_3(), "!VK_KHR_a", {"VK_KHR_a"}},     // "!" is skipped
        {V::V1_3(), "   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " at " + c.version.name());
        EXPECT_EQ(collectExtensions(c.version, c.expression), c.want);
    }
    // An absent expression requires nothing, the same as the blank one in the table.
    EXPECT_THAT(collectExtensions(V::V1_3(), std::nullopt), IsEmpty());
}

TEST(CollectExtensions, VersionConflictsAreWarnings) {
    {
        LogCapture log;
        // The unmet version is joined by "and", so the whole result is empty: VK_KHR_a is not
        // returned on its own.
        EXPECT_THAT(collectExtensions(V::V1_1(), "VK_VERSION_1_2+VK_KHR_a", "VK_KHR_b", "P"), IsEmpty());
        EXPECT_EQ(log.text(),
                  "WARNING: Profile 'P', the required Vulkan version 'VK_VERSION_1_1' by the profile is "
                  "older than the "
                  "required Vulkan version 'VK_VERSION_1_2' by extension 'VK_KHR_b'\n");
    }
    {
        LogCapture log;
        // Without an extension and a profile name the warning uses a general wording, which is
        // matched in full below.
        EXPECT_THAT(collectExtensions(V::V1_0(), "VK_VERSION_1_1"), IsEmpty());
        EXPECT_EQ(log.text(),
                  "WARNING: Invalid Profiles File, the required Vulkan version 'VK_VERSION_1_0' by the "
                  "profile is older "
                  "than the required Vulkan version 'VK_VERSION_1_1' by an extension\n");
    }
    {
        // A false branch that does not decide the result is not reported.
        LogCapture log;
        // 1.2 is not met at 1.1, but the other alternative settles the expression, so there is no
        // conflict to report.
        EXPECT_THAT(collectExtensions(V::V1_1(), "VK_VERSION_1_2,VK_KHR_a", "VK_KHR_b", "P"),
                    ElementsAre("VK_KHR_a"));
        EXPECT_EQ(log.text(), "");
    }
}

TEST_F(Queries, DependentExtensions) {
    LogCapture log;
    // The input mixes an extension with a known dependency, one the model lacks, one that adds no
    // dependency and one whose dependencies include an unknown name.
    const std::vector<std::string> input = {"VK_KHR_widget", "VK_NV_unknown", "VK_EXT_bar", "VK_ACME_gadget"};
    // Each dependency is placed just before the extension that first needs it, so the properties2
    // extension precedes VK_KHR_widget, and VK_KHR_surface and VK_KHR_missing precede
    // VK_ACME_gadget. An unknown extension is discarded only when it was asked for directly; as a
    // dependency it stays, with version 0.
    EXPECT_EQ(gatherDependentExtensions(vk(), V::V1_0(), false, input, "P"),
              (ExtensionVersions{{"VK_KHR_get_physical_device_properties2", 2},
                                 {"VK_KHR_widget", 3},
                                 {"VK_EXT_bar", 1},
                                 {"VK_KHR_surface", 25},
                                 {"VK_KHR_missing", 0},  // an unknown dependency is kept
                                 {"VK_ACME_gadget", 7}}));
    // The exact match also shows that the unknown dependency VK_KHR_missing causes no warning.
    EXPECT_EQ(log.text(), "WARNING: Profile 'P': VK_NV_unknown is not part of vk.xml, discarding\n");
    // The second extension asked for was already added as a dependency of the first, so it keeps
    // that earlier place and is not repeated. Ignoring versions writes 1 in place of 2 and 3.
    EXPECT_EQ(gatherDependentExtensions(vk(), V::V1_0(), true,
                                        {"VK_KHR_widget", "VK_KHR_get_physical_device_properties2"}),
              (ExtensionVersions{{"VK_KHR_get_physical_device_properties2", 1}, {"VK_KHR_widget", 1}}));
    // The dependency is satisfied by the version (no version counts as any).
    EXPECT_EQ(gatherDependentExtensions(vk(), V::V1_1(), false, {"VK_KHR_widget"}),
              (ExtensionVersions{{"VK_KHR_widget", 3}}));
    EXPECT_EQ(gatherDependentExtensions(vk(), V::NONE(), false, {"VK_KHR_widget"}),
              (ExtensionVersions{{"VK_KHR_widget", 3}}));
}

TEST_F(Queries, PromotedExtensionsForExactVersion) {
    EXPECT_EQ(gatherPromotedExtensionsForExactVersion(vk(), V::V1_1()),
              (ExtensionVersions{{"VK_KHR_widget", 3},
                                 {"VK_KHR_sampler_mirror", 1},
                                 {"VK_KHR_get_physical_device_properties2", 2}}));
    // Only an exact match counts: the extensions promoted to 1.1 do not reappear for 1.2, unlike
    // in is_extension_promoted_to_version, which accepts later versions.
    EXPECT_THAT(gatherPromotedExtensionsForExactVersion(vk(), V::V1_2()), IsEmpty());
    // NONE matches no promotion; it does not select the extensions that were never promoted.
    EXPECT_THAT(gatherPromotedExtensionsForExactVersion(vk(), V::NONE()), IsEmpty());
}

}  // namespace
}  // namespace caplume::model
