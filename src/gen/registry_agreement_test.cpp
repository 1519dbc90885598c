// The two registry models (the object model of src/model and the
// generators' VulkanRegistry) read the same vk.xml through the same reading
// layer (src/registry/registry_document.h). Where they describe the same
// things (structures, extensions, promotions) they must agree on the real
// registry, except for the differences listed here, each for a reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/text.h"
#include "gen/gen_test_support.h"
#include "model/object_builder.h"
#include "model/registry_queries.h"

namespace caplume::gen {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

class RegistryAgreement : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        model_ = model::initVulkanObject("vulkan", std::string(CAPLUME_REAL_REGISTRY), true);
    }
    static void TearDownTestSuite() { model_.reset(); }
    static const model::VulkanObject& vk() { return *model_; }
    static const VulkanRegistry& gen() { return testing::real_registry(); }
    static std::shared_ptr<const model::VulkanObject> model_;
};
std::shared_ptr<const model::VulkanObject> RegistryAgreement::model_;

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(RegistryAgreement, Structures) {
    // Base structures of the generators' model: every struct type, aliases
    // apart.
    std::set<std::string> gen_base, gen_alias;
    for (const auto& s : gen().structs) (s.value.isAlias ? gen_alias : gen_base).insert(s.key);
    std::set<std::string> model_names;
    std::set<std::string> model_aliases;
    for (const auto& s : vk().structs) {
        model_names.insert(s.key);
        for (const auto& a : s.value.aliases) model_aliases.insert(a);
    }
    std::vector<std::string> only_model, only_gen;
    for (const auto& n : model_names)
        if (!gen_base.count(n)) only_model.push_back(n);
    for (const auto& n : gen_base)
        if (!model_names.count(n)) only_gen.push_back(n);
    // Known differences:
    // - the generators' corrections remove the two DRM format modifier
    //   lists (their counted arrays cannot be simulated);
    // - the object model also keeps union types, the generators' model
    //   structures only.
    std::vector<std::string> unions;
    for (const auto& s : vk().structs)
        if (s.value.union_) unions.push_back(s.key);
    std::vector<std::string> expected_only_model = unions;
    expected_only_model.push_back("VkDrmFormatModifierPropertiesListEXT");
    expected_only_model.push_back("VkDrmFormatModifierPropertiesList2EXT");
    EXPECT_THAT(only_model, UnorderedElementsAreArray(expected_only_model));
    EXPECT_THAT(only_gen, IsEmpty());
    std::vector<std::string> alias_mismatch;
    for (const auto& a : gen_alias)
        if (!model_aliases.count(a)) alias_mismatch.push_back(a);
    EXPECT_THAT(alias_mismatch, IsEmpty());

    // Per common structure: structure type, what it extends, members, and
    // which version and extensions define it.
    std::vector<std::string> stype, extends, members, version, version_1_0;
    std::map<std::string, std::string> extensions;  // structure -> what the models say
    for (const auto& name : gen_base) {
        const model::Struct* m = vk().structs.find(name);
        if (!m) continue;
        const VulkanStruct& g = *gen().structs.find(name);
        if (g.sType != m->sType) stype.push_back(name);
        if (sorted(*g.extends) != sorted(m->extends)) extends.push_back(name);
        // The generators' model leaves out sType, pNext and the count members
        // of counted arrays (except for two fixed lists of structures).
        std::vector<std::string> gm, mm;
        std::set<std::string> counts;
        for (const auto& x : *g.members) {
            gm.push_back(x.key);
            if (x.value.arraySizeMember) counts.insert(*x.value.arraySizeMember);
        }
        for (const auto& x : m->members) {
            bool kept_count = std::find(gm.begin(), gm.end(), x.name) != gm.end();
            if (x.name != "sType" && x.name != "pNext" && (!counts.count(x.name) || kept_count))
                mm.push_back(x.name);
        }
        if (gm != mm) members.push_back(name);
        // Known difference: the object model gives 1.0 structures no version.
        std::string gv = g.definedByVersion ? g.definedByVersion->versionName : "-";
        std::string mv = m->version ? m->version->name : "-";
        if (gv == "VK_VERSION_1_0" && mv == "-")
            version_1_0.push_back(name);
        else if (gv != mv)
            version.push_back(name + ": " + gv + " / " + mv);
        // The generators attribute each alias name to the extensions that
        // list that very name; the object model gives the whole alias group
        // to the base structure. Compared over the group, the object model
        // may say more (known difference): it also counts an extension that
        // needs the structure only through one of its commands.
        std::set<std::string> ge;
        for (const auto& a : *g.aliases)
            if (const VulkanStruct* as = gen().structs.find(a))
                ge.insert(as->definedByExtensions.begin(), as->definedByExtensions.end());
        std::set<std::string> me(m->extensions.begin(), m->extensions.end());
        if (ge != me) {
            std::string only_gen_ext, only_model_ext;
            for (const auto& e : ge)
                if (!me.count(e)) only_gen_ext += " " + e;
            for (const auto& e : me)
                if (!ge.count(e)) only_model_ext += " " + e;
            extensions[name] = "generators:" + only_gen_ext + " model:" + only_model_ext;
        }
    }
    EXPECT_THAT(stype, IsEmpty());
    EXPECT_THAT(extends, IsEmpty());
    EXPECT_THAT(members, IsEmpty());
    EXPECT_THAT(version, IsEmpty());
    EXPECT_THAT(version_1_0, Contains("VkApplicationInfo"));
    EXPECT_THAT(extensions,
                UnorderedElementsAre(Pair("VkAccelerationStructureBuildSizesInfoKHR",
                                          "generators: model: VK_NV_cluster_acceleration_structure"),
                                     Pair("VkDepthClampRangeEXT", "generators: model: VK_EXT_shader_object"),
                                     Pair("VkSamplerCustomBorderColorCreateInfoEXT",
                                          "generators: model: VK_EXT_descriptor_heap"),
                                     Pair("VkStridedDeviceAddressRegionKHR",
                                          "generators: model: VK_NV_cluster_acceleration_structure")));
}

TEST_F(RegistryAgreement, Extensions) {
    std::vector<std::string> gen_names = gen().extensions.keys();
    std::vector<std::string> model_names = vk().extensions.keys();
    EXPECT_THAT(gen_names, UnorderedElementsAreArray(model_names));
    std::vector<std::string> type, promoted, spec, name_macro;
    for (const auto& e : gen().extensions) {
        const model::Extension* m = vk().extensions.find(e.key);
        if (!m) continue;
        const VulkanExtension& g = e.value;
        std::string mtype = m->instance ? "instance" : m->device ? "device" : "";
        if (g.type != mtype) type.push_back(e.key);
        if (g.promotedTo != model::getExtensionPromotedTo(vk(), e.key)) promoted.push_back(e.key);
        if (g.spec_version != std::to_string(m->specVersionValue))
            spec.push_back(e.key + " " + g.spec_version);
        if (g.upperCaseName + "_EXTENSION_NAME" != m->nameString) name_macro.push_back(e.key);
    }
    EXPECT_THAT(type, IsEmpty());
    EXPECT_THAT(promoted, IsEmpty());
    EXPECT_THAT(spec, IsEmpty());
    EXPECT_THAT(name_macro, IsEmpty());
}

TEST_F(RegistryAgreement, Promotions) {
    // The generators follow promotion chains to the final core version; the
    // object model answers whether some direct target of the extension is a
    // version at or below one. They agree on every extension promoted
    // directly to a version; the known difference is the extensions promoted
    // to another extension that later became core.
    std::vector<std::string> disagree, chained;
    for (const auto& e : gen().extensions) {
        const VulkanVersion* v = gen().getExtensionPromotedToVersion(e.key);
        model::VK_VERSION mv = v ? model::VK_VERSION::from_string(v->number.str()) : model::VK_VERSION();
        bool direct = v && std::find(e.value.promotedTo.begin(), e.value.promotedTo.end(), v->name) !=
                               e.value.promotedTo.end();
        if (v && !direct) {
            chained.push_back(e.key);
            continue;
        }
        // Both say "promoted to v" or both say "not promoted to any version".
        model::VK_VERSION newest = model::VK_VERSION::from_string(gen().headerVersionNumber.str());
        bool model_says = model::is_extension_promoted_to_version(vk(), e.key, v ? mv : newest);
        if (model_says != static_cast<bool>(v)) disagree.push_back(e.key);
    }
    EXPECT_THAT(disagree, IsEmpty());
    EXPECT_THAT(chained, UnorderedElementsAre("VK_AMD_draw_indirect_count", "VK_EXT_global_priority",
                                              "VK_EXT_vertex_attribute_divisor", "VK_EXT_line_rasterization",
                                              "VK_EXT_index_type_uint8", "VK_EXT_global_priority_query",
                                              "VK_EXT_load_store_op_none"));
    EXPECT_EQ(gen().getExtensionPromotedToVersion("VK_EXT_index_type_uint8")->name, "VK_VERSION_1_4");
    EXPECT_THAT(gen().getExtensionPromotedToExtensionList("VK_EXT_index_type_uint8"),
                ElementsAre("VK_KHR_index_type_uint8"));
}

}  // namespace
}  // namespace caplume::gen
