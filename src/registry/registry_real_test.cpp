// The walk over the real 1.4.363 registry with the object builder's
// options. The counts and the feature order below are facts of that
// registry; a newer registry changes them and only them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "registry/registry.h"
#include "registry/test_support.h"
#include "registry/xml_util.h"

namespace caplume::registry {
namespace {

// Facts of the 1.4.363 registry under the builder's options. The command
// count was checked against a separate count of the commands named by the
// require blocks that pass the API and dependency tests.
constexpr int kTypes = 2194;
constexpr int kGroups = 401;
constexpr int kCmds = 842;
constexpr int kEnums = 1011;
constexpr int kFeatures = 482;  // 5 core versions + 477 extensions
#define kFirstFeatures                                                                        \
    "VK_VERSION_1_0", "VK_VERSION_1_1", "VK_VERSION_1_2", "VK_VERSION_1_3", "VK_VERSION_1_4", \
        "VK_KHR_surface", "VK_KHR_swapchain", "VK_KHR_display"
// Its sortorder puts it after every extension without one.
constexpr const char* kLastFeature = "VK_EXT_mesh_shader";

class RealRegistry : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static testing::RecordingGenerator gen;
        static GeneratorOptions opts;
        testing::builderOptions(opts);
        registry_ = new Registry(&gen, &opts);
        registry_->loadFile(CAPLUME_REAL_REGISTRY);
        registry_->apiGen();
        gen_ = &gen;
    }
    static void TearDownTestSuite() {
        delete registry_;
        registry_ = nullptr;
    }
    static int count(const std::string& prefix) {
        int n = 0;
        for (const auto& e : gen_->events)
            if (e.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    static Registry* registry_;
    static testing::RecordingGenerator* gen_;
};
Registry* RealRegistry::registry_ = nullptr;
testing::RecordingGenerator* RealRegistry::gen_ = nullptr;

TEST_F(RealRegistry, CallbackCounts) {
    EXPECT_EQ(count("type "), kTypes);
    EXPECT_EQ(count("group "), kGroups);
    EXPECT_EQ(count("cmd "), kCmds);
    EXPECT_EQ(count("enum "), kEnums);
    EXPECT_EQ(count("begin "), kFeatures);
    EXPECT_EQ(count("end"), kFeatures);
    EXPECT_EQ(count("spirv "),
              static_cast<int>(registry_->spirvextdict.size() + registry_->spirvcapdict.size()));
    EXPECT_EQ(count("format "), static_cast<int>(registry_->formatsdict.size()));
}

TEST_F(RealRegistry, NoItemIsEmittedTwice) {
    std::set<std::string> seen;
    for (const auto& e : gen_->events) {
        if (e.rfind("begin ", 0) == 0 || e == "end") continue;
        EXPECT_TRUE(seen.insert(e).second) << e;
    }
    // Every emitted command is a required one, and every required command
    // was emitted.
    int required = 0;
    for (const CmdInfo& c : registry_->cmddict) required += c.required;
    EXPECT_EQ(required, count("cmd "));
}

TEST_F(RealRegistry, FeatureOrder) {
    std::vector<std::string> order;
    for (const auto& e : gen_->events)
        if (e.rfind("begin ", 0) == 0) order.push_back(e.substr(6));
    ASSERT_GE(order.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 8),
              (std::vector<std::string>{kFirstFeatures}));
    EXPECT_EQ(order.back(), kLastFeature);
    // By sortorder, then core versions by number, then KHR extensions, then
    // all others, each by ascending extension number.
    auto key_of = [&](const std::string& name) {
        if (FeatureInfo* v = registry_->apidict.find(name)) return std::tuple(v->sortorder, 0, 0LL);
        FeatureInfo* x = registry_->extdict.find(name);
        return std::tuple(x->sortorder, x->category == "KHR" ? 1 : 2, x->number);
    };
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LE(key_of(order[i - 1]), key_of(order[i])) << order[i - 1] << " before " << order[i];
    EXPECT_EQ(registry_->extdict.find(kLastFeature)->sortorder, 1);
    // Every selected extension supports "vulkan"; none was left out.
    size_t supported = 0;
    for (const FeatureInfo& x : registry_->extdict) supported += apiNameMatch("vulkan", x.supported);
    EXPECT_EQ(order.size(), registry_->apidict.size() + supported);
}

TEST_F(RealRegistry, ItemsLandInTheirFeatures) {
    EXPECT_EQ(gen_->feature_of("type VkPhysicalDeviceVulkan14Features"), "VK_VERSION_1_4");
    // Required by VK_VERSION_1_1 and, through its alias, by the extension
    // it was promoted from: emitted once, inside the version.
    EXPECT_EQ(gen_->feature_of("type VkPhysicalDeviceFeatures2"), "VK_VERSION_1_1");
    EXPECT_EQ(gen_->feature_of("type VkPhysicalDeviceFeatures2KHR -> VkPhysicalDeviceFeatures2"),
              "VK_KHR_get_physical_device_properties2");
    // Named directly by a core version and by extensions.
    EXPECT_EQ(gen_->feature_of("group VkPipelineCacheCreateFlagBits"), "VK_VERSION_1_0");
    EXPECT_EQ(gen_->feature_of("cmd vkEnumerateInstanceVersion"), "VK_VERSION_1_1");
    // Flags through `requires` come after their bits, through `bitvalues`
    // right before them.
    EXPECT_LT(gen_->index_of("group VkFormatFeatureFlagBits"), gen_->index_of("type VkFormatFeatureFlags"));
    EXPECT_EQ(gen_->index_of("group VkFormatFeatureFlagBits2"),
              gen_->index_of("type VkFormatFeatureFlags2") + 1);
    // Internal core features were folded into the public versions.
    EXPECT_FALSE(registry_->apidict.find("VK_BASE_VERSION_1_0"));
    EXPECT_TRUE(registry_->apidict.find("VK_VERSION_1_0"));
}

TEST_F(RealRegistry, DeclarationsOfAKnownCommand) {
    OutputGenerator gen(nullptr, nullptr, nullptr);
    GeneratorOptions opts;
    testing::builderOptions(opts);
    gen.genOpts = &opts;
    auto [proto, pfn] = gen.makeCDecls(registry_->cmddict.find("vkEnumerateInstanceVersion")->elem);
    ASSERT_TRUE(proto);
    EXPECT_EQ(*proto, "VKAPI_ATTR VkResult VKAPI_CALL vkEnumerateInstanceVersion(\n    uint32_t*" +
                          std::string(35, ' ') + "pApiVersion);");
    EXPECT_EQ(pfn, "typedef VkResult (VKAPI_PTR *PFN_vkEnumerateInstanceVersion)(uint32_t* pApiVersion);");
}

TEST_F(RealRegistry, GroupsAndCleanUp) {
    // Extending enumerants of unselected extensions are not tagged.
    pugi::xml_node st = registry_->groupdict.find("VkStructureType")->elem;
    int required = 0, not_required = 0;
    for (pugi::xml_node e : st.children("enum")) (e.attribute("required") ? required : not_required)++;
    EXPECT_GT(required, 1000);
    EXPECT_GT(not_required, 0);
    // Structures extend only required structures.
    for (const TypeInfo& t : registry_->typedict) {
        std::string_view ext = t.elem.attribute("structextends").value();
        if (ext.empty()) continue;
        size_t start = 0;
        while (start <= ext.size()) {
            size_t comma = ext.find(',', start);
            std::string_view parent =
                ext.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            TypeInfo* p = registry_->typedict.find(parent);
            ASSERT_TRUE(p && p->required) << t.name << " extends " << parent;
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    const auto* chain = registry_->validextensionstructs.find("VkDeviceCreateInfo");
    ASSERT_TRUE(chain);
    EXPECT_TRUE(std::is_sorted(chain->begin(), chain->end()));
    EXPECT_NE(std::find(chain->begin(), chain->end(), "VkPhysicalDeviceVulkan14Features"), chain->end());
}

}  // namespace
}  // namespace caplume::registry
