/*
 * Checks the layer generator by searching the C++ text it returns; the text is never compiled
 * here. Two registries feed the tests: a small XML file whose exact results can be spelled out,
 * and the real registry, where most checks are lower bounds or single facts so that new entries do
 * not break them. The tests go from naming and structure selection to single generated families,
 * then to the whole text and the command that writes it. Both registries are shared between tests
 * and read through const references, and a generator keeps such a reference, so a registry has to
 * outlive every generator built on it.
 */
#include "gen/layer/layer_generator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "base/error.h"
#include "base/log_capture.h"
#include "gen/gen_test_support.h"
#include "gen/golden.h"

namespace caplume::gen {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// The directory macro must expand to a string literal, because it is joined to the file name by
// literal concatenation.
const std::string kLayerRegistry = CAPLUME_TESTDATA_DIR "/layer/mini_vk.xml";

// Parses the small registry on the first call and returns the same object afterwards. Being a
// function-local static, it outlives the generators that the tests construct from it.
const VulkanRegistry& layer_registry() {
    static std::unique_ptr<VulkanRegistry> reg = [] {
        base::LogCapture quiet;
        return std::make_unique<VulkanRegistry>(kLayerRegistry);
    }();
    // The log capture inside the initialiser has already ended here, so only messages logged while
    // parsing are captured, not those of the calling test.
    return *reg;
}

// Each row pairs a registry name with the exact member name expected. The pairs of vendor variants
// matter most: the mesh shader structures of NV and EXT would share one member if the NV row lost
// its suffix, and the generated class would then declare that member twice.
TEST(LayerNaming, MemberNamesFollowTheRule) {
    const struct {
        const char* structure;
        const char* member;
    } cases[] = {
        {"VkPhysicalDeviceVulkan11Properties", "physical_device_vulkan_11_properties_"},
        {"VkPhysicalDevice8BitStorageFeaturesKHR", "physical_device_8_bit_storage_features_"},
        // An upper-case run takes the first letter of the next word.
        {"VkPhysicalDeviceASTCDecodeFeaturesEXT", "physical_device_astcdecode_features_"},
        {"VkPhysicalDeviceImage2DViewOf3DFeaturesEXT", "physical_device_image_2_dview_of_3_dfeatures_"},
        {"VkQueueFamilyCheckpointProperties2NV",
         "arrayof_queue_family_properties_[i].checkpoint_properties_2_"},
        {"VkQueueFamilyGlobalPriorityPropertiesKHR",
         "arrayof_queue_family_properties_[i].global_priority_properties_"},
        // Fixed rename.
        {"VkPhysicalDeviceShaderFloat16Int8Features", "physical_device_float_16_int_8_features_"},
        {"VkPhysicalDeviceShaderFloat16Int8FeaturesKHR", "physical_device_float_16_int_8_features_"},
        // Vendor variants kept apart; the suffix only for the listed names.
        {"VkPhysicalDeviceMeshShaderFeaturesNV", "physical_device_mesh_shader_features_nv_"},
        {"VkPhysicalDeviceMeshShaderFeaturesEXT", "physical_device_mesh_shader_features_"},
        {"VkPhysicalDeviceCooperativeMatrixPropertiesNV",
         "physical_device_cooperative_matrix_properties_nv_"},
        {"VkPhysicalDeviceCooperativeMatrixPropertiesKHR", "physical_device_cooperative_matrix_properties_"},
        {"VkPhysicalDeviceShaderCorePropertiesARM", "physical_device_shader_core_properties_arm_"},
        {"VkPhysicalDeviceShaderCorePropertiesAMD", "physical_device_shader_core_properties_"},
        {"VkPhysicalDeviceFaultFeaturesEXT", "physical_device_fault_features_ext_"},
        {"VkPhysicalDeviceVertexAttributeDivisorPropertiesEXT",
         "physical_device_vertex_attribute_divisor_properties_ext_"},
        {"VkPhysicalDeviceVertexAttributeDivisorPropertiesKHR",
         "physical_device_vertex_attribute_divisor_properties_"},
        {"VkPhysicalDeviceSubgroupProperties", "physical_device_subgroup_properties_"},
        {"VkPhysicalDeviceOpacityMicromapFeaturesEXT", "physical_device_opacity_micromap_features_ext_"},
        {"VkPhysicalDeviceRayTracingInvocationReorderFeaturesNV",
         "physical_device_ray_tracing_invocation_reorder_features_nv_"},
    };
    // The structure name is streamed into the message because all rows share this one expectation;
    // without it a failure would not show which input was used.
    for (const auto& c : cases) EXPECT_EQ(create_var_name(c.structure), c.member) << c.structure;
}

// Covers both empty cases and the ordering of tags. An empty old list gives way to anything, even
// another empty list, while a filled one never gives way to an empty one. NV replaces KHR or EXT,
// but neither KHR nor EXT replaces NV, and KHR does not replace EXT.
TEST(LayerSelection, ShouldReplaceByAuthorTag) {
    const struct {
        NameList old_list, next;
        bool replace;
    } cases[] = {
        {{}, {}, true},
        {{}, {"VK_KHR_a"}, true},
        {{"VK_KHR_a"}, {}, false},
        {{"VK_KHR_a"}, {"VK_NV_b"}, true},
        {{"VK_EXT_a"}, {"VK_NV_b"}, true},
        {{"VK_EXT_a"}, {"VK_KHR_b"}, false},
        {{"VK_NV_a"}, {"VK_KHR_b"}, false},
        {{"VK_NV_a"}, {"VK_EXT_b"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(should_replace(c.old_list, c.next), c.replace)
            << base::join(c.old_list, ",") << " -> " << base::join(c.next, ",");
}

// The expected counts and positions mirror the contents of the small registry file, so adding an
// extension with structures there means updating this test and the golden file too.
TEST(LayerSelection, SmallRegistry) {
    PddStructs s = get_pdd_structs(layer_registry());
    // The core 1.1 structure with a KHR alias is held under the alias, as an
    // extension structure of the alias's extension.
    EXPECT_EQ(s.non_extension_features, (NameList{"VkPhysicalDeviceVulkan11Features"}));
    // The gadget properties belong to an extension, so they appear in the per-extension list below
    // and leave the core list empty.
    EXPECT_TRUE(s.non_extension_properties.empty());
    // This is an ASSERT because the lines below index elements 0 to 3, which would be out of range
    // on a shorter list.
    ASSERT_EQ(s.extension_structs.size(), 4u);
    EXPECT_EQ(s.extension_structs[0].extension, "VK_KHR_16bit_storage");
    EXPECT_EQ(s.extension_structs[0].features, (NameList{"VkPhysicalDevice16BitStorageFeaturesKHR"}));
    EXPECT_EQ(s.extension_structs[1].extension, "VK_EXT_gadget");
    EXPECT_EQ(s.extension_structs[1].properties, (NameList{"VkPhysicalDeviceGadgetPropertiesEXT"}));
    // The last two entries are checked by extension name only; together with the first two they
    // fix the registry order of the list.
    EXPECT_EQ(s.extension_structs[2].extension, "VK_KHR_win32_gadget");
    EXPECT_EQ(s.extension_structs[3].extension, "VK_AMDX_beta_gadget");
}

// Facts of the 1.4.363 registry that a newer registry should keep.
TEST(LayerSelection, RealRegistryFacts) {
    const VulkanRegistry& reg = testing::real_registry();
    PddStructs s = get_pdd_structs(reg);
    // A linear search by exact name; the C string is compared with each list element by content.
    auto has = [](const NameList& l, const char* n) { return std::find(l.begin(), l.end(), n) != l.end(); };
    EXPECT_TRUE(has(s.non_extension_properties, "VkPhysicalDeviceVulkan11Properties"));
    EXPECT_TRUE(has(s.non_extension_properties, "VkPhysicalDeviceVulkan14Properties"));
    EXPECT_TRUE(has(s.non_extension_features, "VkPhysicalDeviceVulkan13Features"));
    // Bundles and the structures without any extension are the core ones.
    EXPECT_GE(s.non_extension_features.size(), 6u);
    // A lower bound and not an exact count, since a newer registry can only be expected to add
    // extensions.
    EXPECT_GE(s.extension_structs.size(), 200u);
    // Maintenance3 is represented by its KHR alias, under VK_KHR_maintenance3.
    bool maintenance3 = false;
    // The flag stays false when the extension is absent, so one check covers both presence and
    // content. The whole list is compared, so a second property structure under this extension
    // would fail as well.
    for (const auto& x : s.extension_structs)
        if (x.extension == "VK_KHR_maintenance3")
            maintenance3 = x.properties == NameList{"VkPhysicalDeviceMaintenance3PropertiesKHR"};
    EXPECT_TRUE(maintenance3);
    // Every structure is held in its own member.
    std::set<std::string> members;
    // Counts every insertion while the set keeps only distinct names. If two structures mapped to
    // the same member, the set would end one smaller than the count, for example 499 names for 500
    // structures.
    size_t count = 0;
    for (const auto& list : {s.non_extension_properties, s.non_extension_features})
        for (const auto& n : list) members.insert(create_var_name(n)), ++count;
    for (const auto& x : s.extension_structs)
        for (const auto& list : {x.properties, x.features})
            for (const auto& n : list) members.insert(create_var_name(n)), ++count;
    EXPECT_EQ(members.size(), count);
    // These three pin the special naming rules on structures that were really selected: a kept
    // vendor suffix, a dropped one, and the fixed rename.
    EXPECT_TRUE(members.count("physical_device_mesh_shader_features_nv_"));
    EXPECT_TRUE(members.count("physical_device_mesh_shader_features_"));
    EXPECT_TRUE(members.count("physical_device_float_16_int_8_features_"));
}

TEST(LayerFamilies, PlatformStructuresAreGuarded) {
    VulkanProfilesLayerGenerator g(testing::real_registry());
    std::string data = g.generate_physical_device_data();
    // A platform structure sits between its platform's #ifdef and #endif.
    size_t member =
        data.find("VkPhysicalDevicePortabilitySubsetFeaturesKHR physical_device_portability_subset");
    // The searches below start from this position. With npos, rfind would begin at the end of the
    // text and could find an unrelated guard, so the test stops here instead.
    ASSERT_NE(member, std::string::npos);
    // Searching backwards gives the nearest opening line before the member, and the forward search
    // gives the nearest matching closing line after it.
    size_t open = data.rfind("#ifdef VK_ENABLE_BETA_EXTENSIONS", member);
    size_t close = data.find("#endif  // VK_ENABLE_BETA_EXTENSIONS", member);
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    // The first #endif after the opening line must be the closing line found beyond the member. An
    // earlier one would mean that the guard had already ended before the member was declared.
    EXPECT_EQ(data.find("#endif", open), close);
    // A non-platform structure is not.
    size_t core = data.find("VkPhysicalDeviceVulkan11Properties physical_device_vulkan_11_properties_");
    ASSERT_NE(core, std::string::npos);
    // Looks at the nearest guard lines before the core member. It is unguarded if there is no
    // #ifdef before it, or if the last #endif comes after the last #ifdef, meaning that guard is
    // already closed.
    size_t before = data.rfind("#ifdef", core), after = data.rfind("#endif", core);
    EXPECT_TRUE(before == std::string::npos || (after != std::string::npos && after > before));

    // In the small registry, the win32 structure is declared, read, dispatched
    // and filled only inside its platform's guard.
    VulkanProfilesLayerGenerator mini(layer_registry());
    // Runs the same guard check over six families, each of which must mention the win32 structure
    // at least once. The block is streamed into the messages because nothing else tells which
    // family failed.
    for (const std::string& block :
         {mini.generate_physical_device_data(), mini.generate_json_loader(), mini.generate_json_get_value(),
          mini.generate_get_feature(), mini.generate_fill_physical_device_pnext_chain(),
          mini.generate_enumerate_physical_device()}) {
        // The dispatch tests the name outside the guard and answers false
        // inside its #else, so look for what only the platform defines.
        size_t at = block.find("WIN32_GADGET");
        // Some families may use only the mixed-case structure name and not the upper-case
        // extension macro, so that spelling is the fallback.
        if (at == std::string::npos) at = block.find("Win32Gadget");
        ASSERT_NE(at, std::string::npos) << block;
        size_t open = block.rfind("#ifdef VK_USE_PLATFORM_WIN32_KHR\n", at);
        ASSERT_NE(open, std::string::npos) << block;
        // No #endif may lie between the opening line and the first mention, or the mention would
        // already be outside the guard.
        EXPECT_EQ(block.rfind("#endif", at) == std::string::npos || block.rfind("#endif", at) < open, true)
            << block;
        // Takes the last mention, so the whole stretch from first to last is compared with the
        // closing line. The trailing space in the second word matches the type in a declaration
        // but not the quoted name in a dispatch test, which stands outside the guard.
        size_t last = at;
        for (const char* word : {"WIN32_GADGET", "Win32GadgetFeaturesKHR "})
            if (size_t p = block.rfind(word); p != std::string::npos) last = std::max(last, p);
        EXPECT_LT(last, block.find("#endif  // VK_USE_PLATFORM_WIN32_KHR", at)) << block;
    }
}

// Profiles name enumeration and flag values by name anywhere in the
// structures the layer reads, so the name table holds every value of every
// such member type: top-level members of each chained structure, members of
// nested structures (the limits), queue family, format and video structures.
TEST(LayerFamilies, ValueNameTableCoversEveryStructureTheLayerReads) {
    const VulkanRegistry& reg = testing::real_registry();
    VulkanProfilesLayerGenerator g(reg);
    const std::string helpers = g.generate_helpers();
    const size_t begin = helpers.find("static uint64_t VkStringToUint64(");
    ASSERT_NE(begin, std::string::npos);
    // Cuts the text at the first closing brace in column zero, which ends the function. A value
    // name that occurs elsewhere in the helpers therefore does not count as a table entry.
    const std::string table = helpers.substr(begin, helpers.find("\n}\n", begin) - begin);
    // Matches the opening brace, both quotes and the comma, so a name that is only the beginning
    // of a longer one cannot pass: VK_SAMPLE_COUNT_6 would not be found through
    // VK_SAMPLE_COUNT_64_BIT.
    auto has = [&](const std::string& value) {
        return table.find("{\"" + value + "\", ") != std::string::npos;
    };
    // Values a device's own export writes, and values behind nested and
    // non-property structures.
    for (const char* value :
         {"VK_DRIVER_ID_MESA_LLVMPIPE", "VK_PHYSICAL_DEVICE_TYPE_CPU", "VK_SAMPLE_COUNT_64_BIT",
          "VK_QUEUE_GLOBAL_PRIORITY_REALTIME", "VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT",
          "VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR", "VK_TOOL_PURPOSE_VALIDATION_BIT",
          "VK_MEMORY_DECOMPRESSION_METHOD_GDEFLATE_1_0_BIT_NV", "VK_SUBGROUP_FEATURE_QUAD_BIT"})
        EXPECT_TRUE(has(value)) << value;
    // Every member type of every chained property and feature structure.
    for (const auto& e : reg.structs) {
        const VulkanStruct& s = e.value;
        // Skips aliases, two structures left out by name, and whatever extends neither query
        // structure. The remaining ones have their own member list to walk.
        if (s.isAlias || s.name == "VkPhysicalDeviceLayeredApiPropertiesListKHR" ||
            s.name == "VkPhysicalDeviceGpaPropertiesAMD" ||
            !(s.extendsStruct("VkPhysicalDeviceProperties2") || s.extendsStruct("VkPhysicalDeviceFeatures2")))
            continue;
        for (const auto& m : *s.members) {
            // Stays null for plain types such as uint32_t or VkBool32, which have no named values
            // to look up.
            const VulkanEnum* values = nullptr;
            // A flags type has no value names of its own; they belong to the enumeration its
            // bitsType points to. That pointer may be null, which the check below allows for.
            if (const VulkanBitmask* b = reg.bitmasks.find(m.value.type))
                values = b->bitsType;
            else if (m.value.type != "VkStructureType")
                values = reg.enums.find(m.value.type);
            // Tests the first value of each type as a sample, so a type missing from the table is
            // noticed without listing all its values. Types without values are passed over, as
            // front() needs a non-empty list.
            if (values && !values->values->empty()) {
                EXPECT_TRUE(has(values->values->front())) << s.name << "::" << m.key << " " << m.value.type;
            }
        }
    }
}

// The video types come from the codec model: every member of the real
// registry's info, capability and format structures has a reader (no #error line),
// the codec structures are chained in name order after their base, and a
// registry without video gets no video types at all.
TEST(LayerFamilies, VideoTypesFollowTheCodecModel) {
    VulkanProfilesLayerGenerator g(testing::real_registry());
    const std::string video = g.generate_video_types();
    EXPECT_THAT(video, Not(HasSubstr("#error")));
    // Leading spaces are part of each piece and pin the nesting depth of the generated member.
    // Literals without a comma between them join into one piece, so the intersection and category
    // entries are each a single search string.
    for (const char* part :
         {"struct VideoProfileInfoChain {", "class JsonVideoProfileInfo {", "struct VideoCapabilitiesChain {",
          "class JsonVideoProfileCaps {", "    LimitMax<uint32_t> maxDpbSlots;",
          "        LimitMin<uint32_t> width;", "            LimitExact<std::string> extensionName;",
          "struct VideoFormatPropertiesChain {", "class JsonVideoProfileFormat {",
          "struct VideoProfileData {",
          // nested members inherit the outer member's holder
          "            LimitExact<VkComponentSwizzle> r;",
          // the intersection of two formats keeps the flags both have
          "            video_format_properties_.imageUsageFlags &= "
          "source.video_format_properties_.imageUsageFlags;",
          // a format category with a required capability
          "                if (caps.video_encode_capabilities_.flags & "
          "VK_VIDEO_ENCODE_CAPABILITY_QUANTIZATION_DELTA_MAP_BIT_KHR) "
          "categories.push_back(VK_IMAGE_USAGE_VIDEO_ENCODE_QUANTIZATION_DELTA_MAP_BIT_KHR);\n"})
        EXPECT_THAT(video, HasSubstr(part)) << part;
    // Every format member's limit type has an intersection.
    EXPECT_EQ(g.problems(), NameList{});
    // Only the positions of the first occurrences are compared. The base structure must come
    // first, then the codecs by name, AV1 before H264.
    const size_t base = video.find("    VkVideoProfileInfoKHR video_profile_info_{};");
    const size_t av1 = video.find("    VkVideoDecodeAV1ProfileInfoKHR ");
    const size_t h264 = video.find("    VkVideoDecodeH264ProfileInfoKHR ");
    ASSERT_NE(base, std::string::npos);
    ASSERT_NE(av1, std::string::npos);
    ASSERT_NE(h264, std::string::npos);
    EXPECT_LT(base, av1);
    EXPECT_LT(av1, h264);
    // Exact equality with the empty string: not even a heading or a blank line may remain when the
    // registry has no video.
    EXPECT_EQ(VulkanProfilesLayerGenerator(layer_registry()).generate_video_types(), "");
}

TEST(LayerFamilies, FeatureDispatchBreaksLongChains) {
    VulkanProfilesLayerGenerator g(testing::real_registry());
    std::string text = g.generate_get_feature();
    // The piece must start a fresh if after the closing brace. An else if there would continue the
    // same chain and leave the nesting as deep as before.
    size_t brk = text.find("    }\n    // Blocks nested too deeply, break\n    if (");
    EXPECT_NE(brk, std::string::npos);
    // Each break closes one chain and opens a new one.
    size_t opens = 0, pos = 0;
    while ((pos = text.find("\n    if (name", pos)) != std::string::npos) ++opens, ++pos;
    // Both loops step one character past each hit so that the next search moves on. An else-if
    // line does not match the first pattern, because that needs the if directly after the
    // indentation. One break therefore means two openings: the first chain and the one after the
    // break.
    size_t breaks = 0;
    pos = 0;
    while ((pos = text.find("Blocks nested too deeply", pos)) != std::string::npos) ++breaks, ++pos;
    // Without at least one break the equality below would hold for a single unbroken chain and
    // prove nothing about splitting.
    EXPECT_GE(breaks, 1u);
    EXPECT_EQ(opens, breaks + 1);
}

// Follows one structure through the families. It is read through its KHR alias, reachable under
// both names, and the same selection shows in the transfers, where a core bundle is filled from an
// alias structure.
TEST(LayerFamilies, WorkedExampleOfTheMaintenance3Reader) {
    VulkanProfilesLayerGenerator g(testing::real_registry());
    std::string readers = g.generate_json_get_value();
    // The parameter with its opening brace picks out the definition of this one reader, and the
    // cut below ends at its closing brace.
    size_t at = readers.find("VkPhysicalDeviceMaintenance3PropertiesKHR *dest) {");
    ASSERT_NE(at, std::string::npos);
    std::string body = readers.substr(at, readers.find("\n}\n", at) - at);
    EXPECT_THAT(body, HasSubstr("GET_VALUE_WARN(member, maxPerSetDescriptors, false, requested_profile, "
                                "WarnIfGreater);"));
    EXPECT_THAT(body, HasSubstr("GET_VALUE_WARN(member, maxMemoryAllocationSize, false, requested_profile, "
                                "WarnIfGreater);"));
    std::string props = g.generate_get_property();
    size_t khr = props.find("name == \"VkPhysicalDeviceMaintenance3PropertiesKHR\"");
    size_t core = props.find("name == \"VkPhysicalDeviceMaintenance3Properties\"");
    ASSERT_NE(khr, std::string::npos);
    ASSERT_NE(core, std::string::npos);
    // The order is needed for the next slice, which takes the text between the two name tests as
    // the KHR branch; with the order reversed the length would wrap around.
    EXPECT_LT(khr, core);
    EXPECT_THAT(props.substr(khr, core - khr),
                HasSubstr("CheckExtensionSupport(VK_KHR_MAINTENANCE_3_EXTENSION_NAME"));
    // The core name has no extension to ask for and is tested against Vulkan 1.1 instead. The
    // 300-character window keeps the search close to this branch, and substr shortens it at the
    // end of the text.
    EXPECT_THAT(props.substr(core, 300), HasSubstr("CheckVersionSupport(VK_API_VERSION_1_1, name)"));
    // The core name writes to the same member as the alias, since only the alias was selected to
    // hold the values.
    EXPECT_THAT(props.substr(core, 300), HasSubstr("&pdd_->physical_device_maintenance_3_properties_"));
    // Promotion lists and transfers cover every version up to the header's.
    std::string promoted = g.generate_add_promoted_extensions();
    for (const char* v : {"promoted_1_1", "promoted_1_2", "promoted_1_3", "promoted_1_4"})
        EXPECT_THAT(promoted, HasSubstr(v));
    std::string transfers = g.generate_transfer_values();
    // The source type is the KHR alias, matching the type of the member that holds the split
    // structure; the destination is the Vulkan 1.3 bundle.
    EXPECT_THAT(transfers, HasSubstr("void TransferValue(VkPhysicalDeviceVulkan13Features *dest, "
                                     "VkPhysicalDeviceDynamicRenderingFeaturesKHR *src"));
    EXPECT_THAT(
        g.generate_enumerate_physical_device_transfers(),
        HasSubstr("TransferValue(&(pdd.physical_device_vulkan_13_features_), "
                  "&(pdd.physical_device_dynamic_rendering_features_), pdd.vulkan_1_3_features_written_"));
    // Problems are collected while the const generate methods run, so the list is read after the
    // last of them.
    EXPECT_EQ(g.problems(), NameList{});
}

TEST(LayerFamilies, StructureOfTwoExtensionsNeedsBoth) {
    VulkanProfilesLayerGenerator g(testing::real_registry());
    const VulkanRegistry& reg = testing::real_registry();
    std::string fill = g.generate_fill_physical_device_pnext_chain();
    // Find a selected structure with two defining extensions and check its case.
    bool seen = false;
    for (const auto& x : g.structs().extension_structs)
        for (const auto& list : {x.properties, x.features})
            for (const auto& n : list) {
                const VulkanStruct* s = reg.structs.find(n);
                // The first structure with at least two defining extensions and an sType is
                // checked, and seen turns the remaining iterations into skips. The sType is
                // required because the next line dereferences it to build the case label.
                if (seen || !s || s->definedByExtensions.size() < 2 || !s->sType) continue;
                size_t at = fill.find("case " + *s->sType + ":");
                ASSERT_NE(at, std::string::npos) << n;
                // The inner find gives the end of the case line and the outer one the end of the
                // line after it, so the slice holds exactly the label and its condition.
                std::string cond = fill.substr(at, fill.find('\n', fill.find('\n', at) + 1) - at);
                for (const auto& e : s->definedByExtensions) {
                    const VulkanExtension* ext = reg.extensions.find(e);
                    ASSERT_TRUE(ext);
                    EXPECT_THAT(cond, HasSubstr(ext->upperCaseName + "_EXTENSION_NAME")) << n;
                }
                // The parenthesised checks must be joined by a logical and; the loop above would
                // also accept the same names joined by an or.
                EXPECT_THAT(cond, HasSubstr(") && ("));
                seen = true;
            }
    // Fails when no structure qualified, so the test cannot pass without having checked a
    // condition.
    EXPECT_TRUE(seen);
}

// Golden of the generated families for the small registry.
TEST(LayerFamilies, GoldenForSmallRegistry) {
    VulkanProfilesLayerGenerator g(layer_registry());
    std::string text;
    // Puts a heading with the method name before each block, so a difference in the golden file
    // can be traced to the family that produced it.
    auto family = [&](const char* name, const std::string& block) {
        text += "// ===== " + std::string(name) + "\n" + block;
    };
    family("generate_helpers", g.generate_helpers());
    family("generate_is_instance_extension", g.generate_is_instance_extension());
    family("generate_physical_device_data", g.generate_physical_device_data());
    family("generate_physical_device_data_constructor", g.generate_physical_device_data_constructor());
    family("generate_json_loader", g.generate_json_loader());
    family("generate_is_format_functions", g.generate_is_format_functions());
    family("generate_warn_duplicated", g.generate_warn_duplicated());
    family("generate_get_feature", g.generate_get_feature());
    family("generate_get_property", g.generate_get_property());
    family("generate_add_promoted_extensions", g.generate_add_promoted_extensions());
    family("generate_json_get_value", g.generate_json_get_value());
    family("generate_fill_physical_device_pnext_chain", g.generate_fill_physical_device_pnext_chain());
    family("generate_fill_queue_family_properties_pnext_chain",
           g.generate_fill_queue_family_properties_pnext_chain());
    family("generate_transfer_values", g.generate_transfer_values());
    family("generate_load_device_formats", g.generate_load_device_formats());
    family("generate_enumerate_physical_device", g.generate_enumerate_physical_device());
    family("generate_enumerate_physical_device_transfers", g.generate_enumerate_physical_device_transfers());
    // The whole text is compared at once, so the order of the calls above is part of the golden
    // file and must change together with it.
    EXPECT_TRUE(testing::matches_golden(text, "layer/mini_families.cpp"));
    // The member the reader table does not cover is reported, not emitted.
    EXPECT_EQ(g.problems(),
              (NameList{"ERROR: Unsupported limittype 'range' in member 'gadgetRange' of structure "
                        "'VkPhysicalDeviceGadgetPropertiesEXT'"}));
    EXPECT_THAT(text, Not(HasSubstr("gadgetRange")));
}

TEST(LayerFile, SectionOrder) {
    VulkanProfilesLayerGenerator g(layer_registry());
    std::string text = g.text();
    // Every entry must be specific enough that its first occurrence after the previous entry is
    // the section meant. Some therefore carry parameters or an opening brace, which separates a
    // definition from an earlier call or declaration.
    const char* in_order[] = {
        "Licensed under the Apache License",
        "VK_LAYER_TAVRUNE_profiles simulates a device",
        "#include \"profiles.h\"\n#include \"profiles_util.h\"\n#include \"profiles_json.h\"\n"
        "#include \"profiles_settings.h\"",
        "namespace fs = std::filesystem;",
        "SimulateCapabilityFlags GetSimulateCapabilityFlags(",
        "const uint32_t kVersionProfilesMajor = 1;",
        "static std::recursive_mutex global_lock;",
        "#define GET_VALUE(",
        "static bool IsInstanceExtension(",
        "class PhysicalDeviceData {",
        "class JsonLoader {",
        "static bool IsBCFormat(",
        "bool JsonLoader::WarnDuplicatedFeature(",
        "bool JsonLoader::GetFeature(",
        "bool JsonLoader::GetProperty(",
        "bool JsonLoader::CheckVersionSupport(",
        "void JsonLoader::AddPromotedExtensions(",
        "bool JsonLoader::GetStruct(",
        "#undef GET_VALUE\n#undef GET_ARRAY",
        "VkResult JsonLoader::LoadFile(",
        "VkResult JsonLoader::LoadDevice(",
        "VkResult JsonLoader::ReadProfile(",
        "VkResult LayerSetupCreateInstance(",
        "VKAPI_ATTR VkResult VKAPI_CALL CreateInstance(",
        "void FillPNextChain(",
        "void FillQueueFamilyPropertiesPNextChain(",
        "GetPhysicalDeviceFormatProperties2Impl(",
        "EnumerateDeviceExtensionProperties(VkPhysicalDevice physicalDevice",
        "#define TRANSFER_VALUE(",
        "void TransferValue(",
        "#undef TRANSFER_VALUE",
        "void LoadDeviceFormats(",
        "static void LoadQueueFamilyProperties(",
        "EnumeratePhysicalDevices(VkInstance instance",
        "json_loader->LoadDevice(",
        "pdd.simulation_extensions_.erase(",
        "GetInstanceProcAddr(VkInstance instance, const char *pName) {"};
    size_t at = 0;
    for (const char* piece : in_order) {
        // Each search starts where the previous piece was found, so a piece that occurs only
        // earlier counts as missing. That is why the message cannot tell the two cases apart.
        size_t next = text.find(piece, at);
        ASSERT_NE(next, std::string::npos) << "missing or out of order: " << piece;
        at = next;
    }
}

TEST(LayerFile, TwoRunsAreByteIdentical) {
    std::string first, second;
    {
        base::LogCapture quiet;
        // Parses the real registry a second time instead of using the shared one, so output that
        // depended on addresses or on the state of one parsed object could differ. The text is
        // copied out before this registry is destroyed.
        VulkanRegistry a(CAPLUME_REAL_REGISTRY);
        first = VulkanProfilesLayerGenerator(a).text();
    }
    second = VulkanProfilesLayerGenerator(testing::real_registry()).text();
    EXPECT_EQ(first.size(), second.size());
    // The comparison is wrapped in a plain truth check so that a failure does not print both
    // complete files; the size check before it gives a first hint of the difference.
    EXPECT_TRUE(first == second);
}

TEST(LayerCommand, OutputIsRequiredAndWrittenWhole) {
    testing::ScratchDir dir;
    LayerOptions o;
    o.registry = kLayerRegistry;
    try {
        main_layer(o);
        // Reached only when main_layer returns normally, because a thrown error jumps straight to
        // the handler.
        ADD_FAILURE() << "no error without an output path";
    } catch (const base::Error& e) {
        EXPECT_STREQ(e.what(), "No output path set, use --output");
        EXPECT_EQ(e.status(), 1);
    }
    base::LogCapture logs;
    // A path that cannot take a file fails and leaves what is there.
    fs::create_directories(dir.path() + "/taken");
    // An existing directory is used as the output path, which no file can replace.
    o.output = dir.path() + "/taken";
    EXPECT_THROW(main_layer(o), base::Error);
    EXPECT_TRUE(fs::is_directory(dir.path() + "/taken"));
    // The directory must also stay empty, so a failed run may not leave a partial or temporary
    // file inside it.
    EXPECT_TRUE(fs::is_empty(dir.path() + "/taken"));
    // An existing file is replaced whole.
    o.output = dir.write("layer.cpp", "old text");
    main_layer(o);
    std::string text = testing::read_text(*o.output);
    // Comparing with the complete generated text catches both a truncated write and remains of the
    // old content.
    EXPECT_EQ(text, VulkanProfilesLayerGenerator(layer_registry()).text());
}

}  // namespace
}  // namespace caplume::gen
