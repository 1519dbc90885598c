// Profile combination on a small registry with one member per limit type:
// member rules in both modes, the sections (features, extensions, formats,
// queue families, video profiles), the settings of the combined profile,
// the choice of its API version, and the difference of documents.
#include "profiles/profile_combine.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/json_reader.h"
#include "base/log_capture.h"
#include "base/temp_dir.h"
#include "model/object_builder.h"

namespace caplume::profiles {
namespace {

// CAPLUME_TESTDATA_DIR must be defined by the build as a string literal. The path is built during
// static initialization and first read inside mini_model(), which the test bodies call, so it is
// ready by then.
const std::string kRegistry = std::string(CAPLUME_TESTDATA_DIR) + "/combine/vk.xml";

// Builds the registry model on the first call and hands the same object to every later one, so the
// XML is read once per test run. The generator keeps only a reference to its model. The
// function-local static lives until the program ends, so a generator made as a temporary in any
// test still refers to a live model.
const model::VulkanObject& mini_model() {
    static const std::unique_ptr<model::VulkanObject> vk =
        model::buildVulkanObject("vulkan", kRegistry, false);
    return *vk;
}

// Short names keep the tables below readable. The expected texts depend on the key order of the
// output as well as on its values, because compact() gives a text and the texts are compared.
Json J(const std::string& text) { return base::parse_json(text); }
std::string compact(const Json& v) { return base::write_json_compact(v); }

// One document per block, each defining one profile that names that block.
class Inputs {
  public:
    // Block i becomes profile VP_T_<i> in a document of its own, so each document can call its
    // block "block" without a clash. An input beyond the end of `api_versions` gets "1.0.0".
    explicit Inputs(const std::vector<std::string>& blocks,
                    const std::vector<std::string>& api_versions = {}) {
        docs_.reserve(blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            Json entry = Json::object();
            entry["api-version"] = i < api_versions.size() ? api_versions[i] : "1.0.0";
            entry["capabilities"] = Json::array({"block"});
            Json doc = Json::object();
            doc["capabilities"] = Json::object({{"block", J(blocks[i])}});
            doc["profiles"] = Json::object({{"VP_T_" + std::to_string(i), entry}});
            docs_.push_back(std::move(doc));
        }
        // The pointers are taken in a second pass, when docs_ has its final size. A push_back that
        // reallocated docs_ after a pointer was taken would leave that pointer dangling. The
        // braces set only document, name and entry, so `map` stays null and required profiles are
        // not looked up for these inputs.
        for (size_t i = 0; i < docs_.size(); ++i)
            inputs_.push_back(
                {&docs_[i], "VP_T_" + std::to_string(i), &docs_[i]["profiles"].begin().value()});
    }
    const std::vector<CombineInput>& inputs() const { return inputs_; }

  private:
    // Owns the documents that the entries of inputs_ point into. The inputs are usable only while
    // this object lives, and a copy of the object would still point into the documents of the
    // original.
    std::vector<Json> docs_;
    std::vector<CombineInput> inputs_;
};

// `in` has to be a named local: the generator reads the documents through its pointers, and they
// must last until the combined block has been built. The result is the block alone, without the
// groups of alternatives that combine_profile reports.
Json combine(const std::vector<std::string>& blocks, CombineMode mode) {
    Inputs in(blocks);
    return VulkanProfilesCombineGenerator(mini_model()).combine_capabilities(in.inputs(), mode);
}

// Where a member lives in a block: under the limits or the sparse
// properties of VkPhysicalDeviceProperties, or in the extension structure.
std::string place(const std::string& where, const std::string& member, const std::string& value) {
    // `value` is pasted in as raw JSON, so a text value must bring its own quotes, as the row with
    // "\"big\"" does. `member` is quoted here.
    std::string m = "{\"" + member + "\": " + value + "}";
    if (where == "limits") return R"({"properties": {"VkPhysicalDeviceProperties": {"limits": )" + m + "}}}";
    if (where == "sparse")
        return R"({"properties": {"VkPhysicalDeviceProperties": {"sparseProperties": )" + m + "}}}";
    // Whatever is neither "limits" nor "sparse" ends up in the extension structure, so a mistyped
    // `where` is not reported here.
    return R"({"properties": {"VkPhysicalDeviceGizmoPropertiesEXT": )" + m + "}}";
}

// The member's combined value as compact JSON, or "" when it is absent.
std::string find_member(const Json& block, const std::string& where, const std::string& member) {
    // Walks down one key at a time. `v` points into `block`, so nothing is copied before the final
    // conversion to text.
    const Json* v = &block;
    std::vector<std::string> path = {"properties"};
    if (where == "limits") path.insert(path.end(), {"VkPhysicalDeviceProperties", "limits"});
    if (where == "sparse") path.insert(path.end(), {"VkPhysicalDeviceProperties", "sparseProperties"});
    if (where == "gizmo") path.push_back("VkPhysicalDeviceGizmoPropertiesEXT");
    path.push_back(member);
    for (const auto& key : path) {
        // A missing key and a parent that is not an object both give "", so a caller cannot tell a
        // dropped member from a dropped structure. An empty list that was kept gives "[]" instead,
        // which is how the gizmoSampleCounts row shows that the member itself survives.
        if (!v->is_object() || !v->contains(key)) return "";
        v = &v->at(key);
    }
    return compact(*v);
}

// Each row puts one member into two blocks and combines them in both modes. An intersection should
// give the value that a device meeting either input is sure to reach, and a union the value that
// satisfies both.
TEST(ProfileCombine, MemberRulesFollowTheLimitType) {
    struct Case {
        const char* where;
        const char* member;
        const char* a;  // "" when the first input lacks the member
        const char* b;
        const char* intersection;  // "" when the member is dropped
        const char* union_;        // "!" when no union exists: no device has both values
    };
    // For granularities, 12 and 18 give the least common multiple 36 in an intersection and the
    // greatest common divisor 6 in a union. Arrays go element by element, and the third element,
    // which only the first input has, survives: [1024, 1024, 64] with [512, 2048] gives [512,
    // 1024, 64]. Ranges give their overlap [1.0, 32.0] or their hull [0.5, 64.0]. In the rows of
    // minUniformBufferOffsetAlignment and gizmoGranularity, a value that is no power of two (48,
    // 0, or the height 6) drops the whole member in both modes.
    const Case cases[] = {
        {"limits", "maxImageDimension2D", "16384", "8192", "8192", "16384"},
        {"limits", "maxComputeWorkGroupSize", "[1024, 1024, 64]", "[512, 2048]", "[512, 1024, 64]",
         "[1024, 2048, 64]"},
        {"limits", "subPixelPrecisionBits", "8", "4", "4", "8"},
        {"limits", "maxSamplerAnisotropy", "16.0", "8", "8", "16.0"},
        {"limits", "bufferImageGranularity", "12", "18", "36", "6"},
        {"limits", "bufferImageGranularity", "0", "0", "0", ""},
        {"limits", "minUniformBufferOffsetAlignment", "64", "256", "256", "64"},
        {"limits", "minUniformBufferOffsetAlignment", "48", "64", "", ""},
        {"limits", "minUniformBufferOffsetAlignment", "0", "64", "", ""},
        {"limits", "minTexelOffset", "-8", "-4", "-4", "-8"},
        {"limits", "framebufferColorSampleCounts", R"(["VK_SAMPLE_COUNT_1_BIT", "VK_SAMPLE_COUNT_4_BIT"])",
         R"(["VK_SAMPLE_COUNT_4_BIT", "VK_SAMPLE_COUNT_8_BIT"])", R"(["VK_SAMPLE_COUNT_4_BIT"])",
         R"(["VK_SAMPLE_COUNT_1_BIT", "VK_SAMPLE_COUNT_4_BIT", "VK_SAMPLE_COUNT_8_BIT"])"},
        {"limits", "timestampComputeAndGraphics", "true", "false", "false", "true"},
        {"limits", "pointSizeRange", "[1.0, 64.0]", "[0.5, 32.0]", "[1.0, 32.0]", "[0.5, 64.0]"},
        {"limits", "pointSizeGranularity", "0.5", "0.75", "1.5", ""},
        {"limits", "pointSizeGranularity", "0.25", "0.5", "0.5", "0.25"},
        {"limits", "maxImageDimension2D", "\"big\"", "8192", "\"big\"", "\"big\""},
        {"limits", "maxImageDimension2D", "", "8192", "", "8192"},
        {"limits", "maxImageDimension2D", "8192", "", "", "8192"},
        {"sparse", "residencyStandard2DBlockShape", "true", "false", "false", "true"},
        {"gizmo", "maxGizmoExtent", R"({"width": 4, "height": 8})", R"({"width": 8, "height": 2})",
         R"({"width": 4, "height": 2})", R"({"width": 8, "height": 8})"},
        {"gizmo", "minGizmoExtent", R"({"width": 4, "height": 8})", R"({"width": 8, "height": 2})",
         R"({"width": 8, "height": 8})", R"({"width": 4, "height": 2})"},
        {"gizmo", "gizmoGranularity", R"({"width": 4, "height": 8})", R"({"width": 2, "height": 16})",
         R"({"width": 4, "height": 16})", R"({"width": 2, "height": 8})"},
        {"gizmo", "gizmoGranularity", R"({"width": 4, "height": 6})", R"({"width": 2, "height": 8})", "", ""},
        {"gizmo", "gizmoNeedsAlignment", "true", "false", "true", "false"},
        {"gizmo", "gizmoVersion", "3", "3", "3", "3"},
        {"gizmo", "gizmoVersion", "3", "4", "", "!"},
        {"gizmo", "gizmoScale", "1.0", "1.000001", "1.0", "1.0"},
        {"gizmo", "gizmoScale", "1.0", "1.1", "", "!"},
        {"gizmo", "gizmoVendorID", "5", "5", "", "5"},
        {"gizmo", "gizmoVendorID", "5", "6", "", "!"},
        {"gizmo", "gizmoVendorID", "5", "", "", "5"},
        {"gizmo", "gizmoSampleCounts", R"(["VK_SAMPLE_COUNT_1_BIT"])", R"(["VK_SAMPLE_COUNT_4_BIT"])", "[]",
         R"(["VK_SAMPLE_COUNT_1_BIT", "VK_SAMPLE_COUNT_4_BIT"])"},
        {"gizmo", "gizmoPlain", "1", "2", "1", "1"},
        {"gizmo", "maxGizmoBytes", "256.0", "128", "128", "256"},
        {"gizmo", "maxGizmoBytes", "", "512.0", "", "512"},
        {"gizmo", "notInTheRegistry", "1", "2", "1", "1"},
    };
    // Some rows fix less obvious rules. For gizmoNeedsAlignment true is the weaker value, so the
    // intersection keeps true and the union false. The gizmoScale values 1.0 and 1.000001 count as
    // equal, while 1.0 and 1.1 do not. Where no numeric rule applies, as with "big", gizmoPlain or
    // notInTheRegistry, the first input's value wins. A whole maxGizmoBytes loses its fraction, so
    // 256.0 is written as 256, even when only one input states it.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.a + " / " + c.b);
        // A side without the member still has the structure, with another member.
        std::string filler = std::string(c.where) == "gizmo" ? "gizmoPlain" : "maxImageDimension2D";
        // The filler must differ from the member under test, or the side meant to lack the member
        // would state it with the value 1. This matters for the maxImageDimension2D rows with an
        // empty side.
        if (filler == c.member) filler = "maxComputeWorkGroupSize";
        std::string a = place(c.where, *c.a ? c.member : filler, *c.a ? c.a : "1");
        std::string b = place(c.where, *c.b ? c.member : filler, *c.b ? c.b : "1");
        // The intersection is checked for the "!" rows too: values that cannot be united are
        // dropped there without an error, and only the union throws.
        EXPECT_EQ(find_member(combine({a, b}, CombineMode::Intersection), c.where, c.member), c.intersection);
        if (std::string(c.union_) == "!")
            EXPECT_THROW(combine({a, b}, CombineMode::Union), base::Error);
        else
            EXPECT_EQ(find_member(combine({a, b}, CombineMode::Union), c.where, c.member), c.union_);
    }
}

// Covers two cases that a single pair of values cannot show: a count member that has to follow the
// length of its list, and a member that an intersection leaves out even when the inputs agree on
// it.
TEST(ProfileCombine, PointerArraysKeepTheirCountAndNoautoMembersOnlyAUnionKeeps) {
    const std::string a = R"({"properties": {
        "VkPhysicalDeviceGizmoPropertiesEXT": {"copySrcLayoutCount": 2,
            "pCopySrcLayouts": ["VK_IMAGE_LAYOUT_GENERAL", "VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL"]},
        "VkPhysicalDeviceProperties": {"apiVersion": 4198400, "limits": {"maxImageDimension2D": 4096}}}})";
    const std::string b = R"({"properties": {
        "VkPhysicalDeviceGizmoPropertiesEXT": {"copySrcLayoutCount": 2,
            "pCopySrcLayouts": ["VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL", "VK_IMAGE_LAYOUT_UNDEFINED"]},
        "VkPhysicalDeviceProperties": {"apiVersion": 4198400, "limits": {"maxImageDimension2D": 4096}}}})";
    // The lists share one layout, so the list shrinks to one entry and its count is rewritten from
    // 2 to 1. Taking the count by its own limit rule would give 2, which no longer matches the
    // list. The union below holds 2 + 2 - 1 = 3 layouts, the first input's in their order and then
    // the new one.
    EXPECT_EQ(compact(combine({a, b}, CombineMode::Intersection)["properties"]),
              R"({"VkPhysicalDeviceGizmoPropertiesEXT": {"copySrcLayoutCount": 1, )"
              R"("pCopySrcLayouts": ["VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL"]}, )"
              R"("VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}})");
    EXPECT_EQ(
        compact(combine({a, b}, CombineMode::Union)["properties"]["VkPhysicalDeviceGizmoPropertiesEXT"]),
        R"({"copySrcLayoutCount": 3, "pCopySrcLayouts": ["VK_IMAGE_LAYOUT_GENERAL", )"
        R"("VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL", "VK_IMAGE_LAYOUT_UNDEFINED"]})");
    // A union keeps a noauto member the inputs agree on: a device meeting it
    // must have that value, as each input asks; an intersection keeps none.
    EXPECT_EQ(compact(combine({a, b}, CombineMode::Union)["properties"]["VkPhysicalDeviceProperties"]),
              R"({"apiVersion": 4198400, "limits": {"maxImageDimension2D": 4096}})");
    // With a single input there is nothing to disagree with, yet apiVersion still goes. It is the
    // mode that removes it, not a difference between the inputs.
    EXPECT_EQ(compact(combine({a}, CombineMode::Intersection)["properties"]["VkPhysicalDeviceProperties"]),
              R"({"limits": {"maxImageDimension2D": 4096}})");
}

// Compares whole blocks, so a section or structure that should have vanished but was left behind
// as an empty object fails the test.
TEST(ProfileCombine, Sections) {
    struct Case {
        const char* what;
        std::vector<std::string> blocks;
        const char* intersection;
        const char* union_;
    };
    // The expected texts also fix the order of the output. Extensions and formats come out sorted
    // by name: inputs listing b, a and b, c give a, b, c. Feature members, flags and queue
    // families keep the order in which the inputs first state them, so ["S", "C", "X"] with ["C",
    // "S"] gives ["S", "C"]. Queue families are matched whole, so counts of 1 and 2 stay two
    // entries in a union instead of becoming one with the higher count.
    const Case cases[] = {
        {"features: a member both require stays; differing values go",
         {R"({"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true, "robustBufferAccess": true}}})",
          R"({"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": false, "robustBufferAccess": true}}})"},
         R"({"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true}}})",
         R"({"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true, "robustBufferAccess": true}}})"},
        {"features: an input without features leaves none",
         {R"({"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true}}})",
          R"({"extensions": {"VK_EXT_gizmo": 1}})"},
         "{}",
         R"({"extensions": {"VK_EXT_gizmo": 1}, "features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true}}})"},
        {"extensions: common ones with the lower version, all with the higher",
         {R"({"extensions": {"VK_KHR_b": 2, "VK_KHR_a": 1}})",
          R"({"extensions": {"VK_KHR_b": 1, "VK_KHR_c": 1}})"},
         R"({"extensions": {"VK_KHR_b": 1}})",
         R"({"extensions": {"VK_KHR_a": 1, "VK_KHR_b": 2, "VK_KHR_c": 1}})"},
        {"extensions: an input without extensions leaves none",
         {R"({"extensions": {"VK_KHR_a": 1}})",
          R"({"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true}}})"},
         "{}",
         R"({"extensions": {"VK_KHR_a": 1}, "features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true}}})"},
        {"queue families: flags in another order match",
         {R"({"queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT", "VK_QUEUE_COMPUTE_BIT"], "queueCount": 1}}]})",
          R"({"queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_COMPUTE_BIT", "VK_QUEUE_GRAPHICS_BIT"], "queueCount": 1}}]})"},
         R"({"queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT", "VK_QUEUE_COMPUTE_BIT"], "queueCount": 1}}]})",
         R"({"queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT", "VK_QUEUE_COMPUTE_BIT"], "queueCount": 1}}]})"},
        {"queue families: different counts or flags do not match; an input without any leaves none",
         {R"({"queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT"], "queueCount": 1}}]})",
          R"({"queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT"], "queueCount": 2}}, {"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT", "VK_QUEUE_TRANSFER_BIT"], "queueCount": 1}}]})",
          R"({"extensions": {"VK_KHR_a": 1}})"},
         "{}",
         R"({"extensions": {"VK_KHR_a": 1}, "queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT"], "queueCount": 1}}, {"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT"], "queueCount": 2}}, {"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT", "VK_QUEUE_TRANSFER_BIT"], "queueCount": 1}}]})"},
        {"formats: intersected by feature bits, structure by structure; formats only one input has go",
         {R"({"formats": {"VK_FORMAT_B": {"VkFormatProperties": {"optimalTilingFeatures": ["S", "C", "X"], "bufferFeatures": ["U"]}}, "VK_FORMAT_A": {"VkFormatProperties": {"linearTilingFeatures": ["S"]}}}})",
          R"({"formats": {"VK_FORMAT_B": {"VkFormatProperties": {"optimalTilingFeatures": ["C", "S"]}, "VkFormatProperties3": {"bufferFeatures": ["V"]}}}})"},
         R"({"formats": {"VK_FORMAT_B": {"VkFormatProperties": {"optimalTilingFeatures": ["S", "C"]}}}})",
         R"({"formats": {"VK_FORMAT_A": {"VkFormatProperties": {"linearTilingFeatures": ["S"]}}, "VK_FORMAT_B": {"VkFormatProperties": {"optimalTilingFeatures": ["S", "C", "X"], "bufferFeatures": ["U"]}, "VkFormatProperties3": {"bufferFeatures": ["V"]}}}})"},
        {"formats: a category the input states nowhere is not required",
         {R"({"formats": {"VK_FORMAT_B": {"VkFormatProperties": {"optimalTilingFeatures": ["S"], "bufferFeatures": ["U"]}}}})",
          R"({"formats": {"VK_FORMAT_B": {"VkFormatProperties": {"optimalTilingFeatures": ["S"]}}}})"},
         R"({"formats": {"VK_FORMAT_B": {"VkFormatProperties": {"optimalTilingFeatures": ["S"]}}}})",
         R"({"formats": {"VK_FORMAT_B": {"VkFormatProperties": {"optimalTilingFeatures": ["S"], "bufferFeatures": ["U"]}}}})"},
        {"video profiles: equal ones whatever their key order; no duplicates",
         {R"({"videoProfiles": [{"a": 1, "b": [1, 2]}, {"c": 1}]})",
          R"({"videoProfiles": [{"b": [1, 2], "a": 1}]})"},
         R"({"videoProfiles": [{"a": 1, "b": [1, 2]}]})",
         R"({"videoProfiles": [{"a": 1, "b": [1, 2]}, {"c": 1}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected text goes through the same parser and writer as the result, so spacing in
        // the table does not matter, but key order still does.
        EXPECT_EQ(compact(combine(c.blocks, CombineMode::Intersection)), compact(J(c.intersection)));
        EXPECT_EQ(compact(combine(c.blocks, CombineMode::Union)), compact(J(c.union_)));
    }
}

// All blocks that one profile lists must be met together, so they are merged by the stronger value
// before the mode comes into play. That is why both modes must give the same text here: 4096 and
// 8192 become 8192 even for an intersection.
TEST(ProfileCombine, BlocksOfOneProfileAddUp) {
    Json doc = J(R"({"capabilities": {
        "a": {"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true}},
              "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}},
              "queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueCount": 1}}]},
        "b": {"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": false, "robustBufferAccess": true}},
              "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192}}}},
        "unused": {"extensions": {"VK_KHR_unused": 1}}},
        "profiles": {"VP_T_x": {"capabilities": ["a", "b", "missing", "a"], "profiles": ["VP_T_other"]}}})");
    // The input has no map, so the required profile VP_T_other is not looked up and its absence
    // from the document does not matter. The pointers refer into `doc`, which must stay unchanged
    // while `in` is used.
    std::vector<CombineInput> in = {{&doc, "VP_T_x", &doc["profiles"]["VP_T_x"]}};
    for (CombineMode mode : {CombineMode::Intersection, CombineMode::Union}) {
        SCOPED_TRACE(combine_mode_name(mode));
        // A later block's false does not undo an earlier true; a block named
        // twice counts once; blocks the profile does not name are left out.
        EXPECT_EQ(
            compact(VulkanProfilesCombineGenerator(mini_model()).combine_capabilities(in, mode)),
            R"({"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true, "robustBufferAccess": true}}, )"
            R"("properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192}}}, )"
            R"("queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueCount": 1}}]})");
    }
}

// Combines every profile of one document and gives the resulting document.
Json combine_document(const std::string& text, CombineMode mode,
                      const std::vector<std::string>& required = {}) {
    // `map` owns the documents that config.inputs point into. A default-constructed config holds
    // no documents itself, so the map has to outlive the call to combine().
    DocumentMap map;
    map.set("in.json", J(text));
    CombineConfig config;
    // This name has the VP_<AUTHOR>_<name> form, so combine() does not warn about it. Changing it
    // also changes the block names that the tests below look up.
    config.name = "VP_T_out";
    config.inputs = all_profiles(map);
    config.required_profiles = required;
    Json doc = new_combined_document();
    // The mode given here decides how the inputs are combined; config.merge_mode keeps its default
    // even when a test asks for a union.
    VulkanProfilesCombineGenerator(mini_model()).combine(config, doc, mode);
    return doc;
}

// These cases go through combine() on a whole document, because the names of alternative blocks
// and the profile's list of capabilities are not part of what combine_capabilities returns.
TEST(ProfileCombine, RequiredProfilesAndAlternativesKeepTheirMeaning) {
    // 50 alternatives asking 1000..1049 against one asking 4096: a device
    // meeting the first profile through its weakest alternative has 1000.
    std::string blocks =
        R"("other": {"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}}})";
    std::string alternatives;
    // Builds two texts in step: the definitions alt0 to alt49 with the limits 1000 to 1049, and
    // the list of their names. Each definition starts with a comma because "other" already stands
    // before it, while the first name must not have one.
    for (int i = 0; i < 50; ++i) {
        std::string name = "alt" + std::to_string(i);
        blocks += R"(, ")" + name +
                  R"(": {"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": )" +
                  std::to_string(1000 + i) + "}}}}";
        alternatives += (i ? ", \"" : "\"") + name + "\"";
    }
    // The double brackets make the 50 names one group of alternatives. With single brackets they
    // would be 50 mandatory blocks, the first profile would ask for 1049, and the intersection
    // with 4096 would be 1049 instead of 1000.
    Json out = combine_document(R"({"capabilities": {)" + blocks + R"(}, "profiles": {
        "VP_T_many": {"capabilities": [[)" +
                                    alternatives + R"(]]},
        "VP_T_one": {"capabilities": ["other"]}}})",
                                CombineMode::Intersection);
    EXPECT_EQ(compact(out["capabilities"]["VP_T_out_block"]),
              R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 1000}}}})");

    // A requirement reached through a required profile counts: both inputs
    // ask for robustBufferAccess. The union gathers the required profile's
    // limit and keeps the choice of alternatives as one.
    const std::string chained = R"({"capabilities": {
        "q": {"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true}},
              "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192}}}},
        "a": {"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true}}},
        "b1": {"extensions": {"VK_KHR_a": 1}}, "b2": {"extensions": {"VK_KHR_b": 1}},
        "c": {"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true}}}},
      "profiles": {
        "VP_T_q": {"api-version": "1.0.0", "capabilities": ["q"]},
        "VP_T_a": {"api-version": "1.0.0", "capabilities": ["a", ["b1", "b2"]], "profiles": ["VP_T_q"]},
        "VP_T_c": {"api-version": "1.0.0", "capabilities": ["c", ["b1", "b2"]]}}})";
    // Three profiles are combined here, since VP_T_q is an input as well as a requirement of
    // VP_T_a. The limit 8192 is lost because VP_T_c does not ask for it. Neither extension
    // remains, although two profiles offer the same choice, because a device may meet it through
    // either b1 or b2.
    Json both = combine_document(chained, CombineMode::Intersection);
    EXPECT_EQ(compact(both["capabilities"]["VP_T_out_block"]),
              R"({"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true}}})");
    Json all = combine_document(chained, CombineMode::Union);
    EXPECT_EQ(
        compact(all["capabilities"]["VP_T_out_block"]),
        R"({"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true, "shaderInt64": true}}, )"
        R"("properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192}}}})");
    // The plain name must be met, and each inner list is a choice of one. The name of the listing
    // profile is part of each alternative's name, so that b1 of VP_T_a and b1 of VP_T_c do not
    // overwrite each other. The two choices stay separate even though their contents are equal.
    EXPECT_EQ(compact(all["profiles"]["VP_T_out"]["capabilities"]),
              R"(["VP_T_out_block", ["VP_T_out_VP_T_a_b1", "VP_T_out_VP_T_a_b2"], )"
              R"(["VP_T_out_VP_T_c_b1", "VP_T_out_VP_T_c_b2"]])");
    // Every name in a choice needs a block of its own in the new document; this looks one of them
    // up to show that it was written with its content.
    EXPECT_EQ(compact(all["capabilities"]["VP_T_out_VP_T_c_b2"]), R"({"extensions": {"VK_KHR_b": 1}})");

    // A profile that requires itself could never be met.
    try {
        // "VP_T_out" is also the name combine_document gives the result, which makes the new
        // profile list itself as required.
        combine_document(chained, CombineMode::Union, {"VP_T_out"});
        ADD_FAILURE() << "a profile requiring itself was combined";
    } catch (const base::Error& e) {
        EXPECT_STREQ(e.what(),
                     "Profile 'VP_T_out' cannot require itself: its required profiles name it (nothing was "
                     "written)");
    }
}

// Guards the promise that a device meeting any one input meets the result, by giving the first
// input more structures than the second rather than just higher values.
TEST(ProfileCombine, IntersectionKeepsNothingOnlyOneInputRequires) {
    // A sparse property and a 64-bit format list that only the first input
    // states: a device meeting the second need not have them.
    Json block =
        combine({R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096},
                "sparseProperties": {"residencyStandard2DBlockShape": true}}},
            "formats": {"VK_FORMAT_B": {"VkFormatProperties": {"optimalTilingFeatures": ["S"]},
                                        "VkFormatProperties3": {"optimalTilingFeatures": ["S", "T"]}}}})",
                 R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192}}},
            "formats": {"VK_FORMAT_B": {"VkFormatProperties": {"optimalTilingFeatures": ["S"]}}}})"},
                CombineMode::Intersection);
    // The limit is the lower of 4096 and 8192. sparseProperties and VkFormatProperties3 must be
    // gone entirely and not left as empty objects. The flag S stays only under VkFormatProperties,
    // the structure in which both inputs state it.
    EXPECT_EQ(compact(block),
              R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}}, )"
              R"("formats": {"VK_FORMAT_B": {"VkFormatProperties": {"optimalTilingFeatures": ["S"]}}}})");
    // A union of two exact values no device can have is refused.
    EXPECT_THROW(combine({place("gizmo", "gizmoVersion", "3"), place("gizmo", "gizmoVersion", "4")},
                         CombineMode::Union),
                 base::Error);
}

// Each section holds a value of the wrong kind somewhere: numbers or lists in place of objects, an
// object in place of a list, a text in place of a number. Combining must get through all of them
// without throwing.
TEST(ProfileCombine, MalformedInputsAreSkippedNotFatal) {
    const std::vector<std::string> blocks = {
        R"({"features": {"VkPhysicalDeviceFeatures": 5}, "properties": {"VkPhysicalDeviceProperties": [1], "VkPhysicalDeviceGizmoPropertiesEXT": {"maxGizmoExtent": [4, 8], "copySrcLayoutCount": "x", "pCopySrcLayouts": 7}},
            "formats": {"VK_FORMAT_A": 3, "VK_FORMAT_B": {"VkFormatProperties": {"bufferFeatures": "U"}}}, "queueFamiliesProperties": {"x": 1}, "videoProfiles": 2, "extensions": []})",
        R"({"features": [], "properties": {"VkPhysicalDeviceProperties": {"limits": 3}, "VkPhysicalDeviceGizmoPropertiesEXT": {"maxGizmoExtent": {"width": "w"}, "pCopySrcLayouts": []}},
            "formats": {"VK_FORMAT_B": {"VkFormatProperties": []}}, "queueFamiliesProperties": [3, {"VkQueueFamilyProperties": 1}], "videoProfiles": [null]})",
    };
    for (CombineMode mode : {CombineMode::Intersection, CombineMode::Union}) {
        SCOPED_TRACE(combine_mode_name(mode));
        Json a = combine(blocks, mode);
        // The order is swapped because the inputs do not play equal parts: the first one's value
        // or order is kept in several rules. Each malformed value therefore has to be met on both
        // sides.
        Json b = combine({blocks[1], blocks[0]}, mode);
        EXPECT_TRUE(a.is_object() && b.is_object());
    }
    // What is well-formed still combines.
    Json u = combine(blocks, CombineMode::Union);
    // Of the queue families only the entry that is an object remains. The bare 3 is dropped, and
    // so is the first input's section, which is an object instead of a list. What stands inside a
    // family is not checked, so the 1 is kept.
    EXPECT_EQ(compact(u["queueFamiliesProperties"]), R"([{"VkQueueFamilyProperties": 1}])");
}

// Follows a combined profile from a file on disk to the finished document: the choice of the API
// version, the selection by name, and then the entry that combine() writes.
TEST(ProfileCombine, CombinedProfileEntryAndDocument) {
    base::TempDir tmp;
    tmp.write("p.json", R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-9.json#",
        "capabilities": {"b": {"extensions": {"VK_EXT_gizmo": 1}}},
        "profiles": {"VP_T_new": {"version": 2, "api-version": "1.3.250", "capabilities": ["b"]},
                     "VP_T_old": {"version": 1, "api-version": "1.1.0", "capabilities": ["b"]}}})");
    // Without a given version the intersection takes 1.1.0, since a device of the older profile
    // must still meet the result, and the union takes 1.3.250, since both inputs must be met. A
    // given version wins as it stands, even 1.0.0, which is below both inputs.
    struct Case {
        CombineMode mode;
        std::optional<std::string> api_version;
        const char* expected;
    } cases[] = {
        {CombineMode::Intersection, std::nullopt, "1.1.0"},
        {CombineMode::Union, std::nullopt, "1.3.250"},
        {CombineMode::Union, "1.0.0", "1.0.0"},
        {CombineMode::Intersection, "1.2.3", "1.2.3"},
    };
    for (const auto& c : cases) {
        // The empty list of names selects every profile in the file, hence the two inputs.
        CombineConfig config(tmp / "p.json", {}, c.api_version, c.mode);
        EXPECT_EQ(config.inputs.size(), 2u);
        EXPECT_EQ(base::join(config.api_version, "."), c.expected);
    }

    // Only the inputs selected by name count for the version: the union gives 1.1.0 here, not the
    // 1.3.250 of the profile that was left out.
    CombineConfig config(tmp / "p.json", {"VP_T_old"}, std::nullopt, CombineMode::Union);
    config.name = "VP_T_merged";
    config.stage = "BETA";
    config.label = "L";
    config.required_profiles = {"VP_T_base"};
    Json doc = new_combined_document();
    // Created after the config, so that only the messages of combine() are captured. The level has
    // to be Info for the "Building" line to appear; the capture with the default level in
    // NamesTheSchemaAccepts does not show it.
    base::LogCapture logs(base::Level::Info);
    VulkanProfilesCombineGenerator(mini_model()).combine(config, doc, CombineMode::Union);
    EXPECT_EQ(logs.text(), "INFO: Building Vulkan 1.1.0 profile 'VP_T_merged'\n");
    // The entry keeps the order in which its members are written. The stage appears as "status",
    // and an empty description is still written. VP_T_base is only passed on as a name; no input
    // defines it.
    EXPECT_EQ(
        compact(doc),
        R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8-latest.json#", )"
        R"("capabilities": {"VP_T_merged_block": {"extensions": {"VK_EXT_gizmo": 1}}}, )"
        R"("profiles": {"VP_T_merged": {"version": 1, "status": "BETA", "api-version": "1.1.0", "label": "L", )"
        R"("description": "", "profiles": ["VP_T_base"], "capabilities": ["VP_T_merged_block"]}}, )"
        R"("contributors": {}, "history": []})");
    // Combining again under the same name replaces the entry in place.
    config.stage = "STABLE";
    VulkanProfilesCombineGenerator(mini_model()).combine(config, doc, CombineMode::Union);
    // A size of one shows that the second call did not add another entry. The missing "status"
    // shows that STABLE is expressed by leaving the member out, and that the old entry was
    // replaced as a whole instead of being merged with the new one, since BETA would otherwise
    // remain.
    EXPECT_EQ(doc["profiles"].size(), 1u);
    EXPECT_FALSE(doc["profiles"]["VP_T_merged"].contains("status"));
}

// Covers how the constructor picks profiles from a path and what it reports when it cannot.
TEST(ProfileCombine, ProfileSelectionAndBadSettings) {
    base::TempDir tmp;
    // VP_T_bad has a version that cannot be parsed. Whether that matters depends on the case: it
    // is an error only when the profile is selected and no version is given.
    tmp.write("d/p.json", R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-9.json#",
        "capabilities": {}, "profiles": {"VP_T_a": {"api-version": "1.2.0", "capabilities": []},
                                         "VP_T_bad": {"api-version": "latest", "capabilities": []}}})");
    tmp.write("d/q.json", R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-9.json#",
        "capabilities": {}, "profiles": ["not", "an", "object"]})");
    // A folder that exists but has no profile file in it must be told apart from a path that does
    // not exist; the last two cases expect different messages for them.
    tmp.write("empty/x.txt", "");
    {
        base::LogCapture logs;
        // Loading the folder works although q.json has a list as its profiles section: that file
        // only causes a warning. VP_T_bad does no harm either, because it is not among the names
        // asked for.
        CombineConfig config(tmp / "d", {"VP_T_a"}, std::nullopt, CombineMode::Union);
        EXPECT_EQ(config.inputs.size(), 1u);
        EXPECT_NE(logs.text().find("is not an object; the file is ignored"), std::string::npos);
    }
    struct Case {
        std::string input;
        std::vector<std::string> names;
        std::optional<std::string> api_version;
        std::string error;
    } cases[] = {
        {tmp / "d",
         {"VP_T_x", "VP_T_y"},
         std::nullopt,
         "Profile(s) named in '--input-profiles' not found in '" + tmp / "d" + "': VP_T_x, VP_T_y"},
        // One name missing among found ones is as fatal as all of them.
        {tmp / "d",
         {"VP_T_a", "VP_T_nope"},
         std::nullopt,
         "Profile(s) named in '--input-profiles' not found in '" + tmp / "d" + "': VP_T_nope"},
        {tmp / "d",
         {},
         std::nullopt,
         "Profile 'VP_T_bad' has an api-version that is not a version: \"latest\""},
        {tmp / "d", {"VP_T_a"}, "1.3", "The API version '1.3' is not a version such as 1.3.250"},
        {tmp / "empty", {}, std::nullopt, "No profiles found in '" + tmp / "empty" + "'"},
        {tmp / "missing", {}, std::nullopt, "Input path '" + tmp / "missing" + "' does not exist"},
    };
    // The messages are compared in full, so the name of the setting, the path and the list of
    // missing names are all part of what is fixed here.
    for (const auto& c : cases) {
        base::LogCapture quiet(base::Level::Critical);
        try {
            CombineConfig config(c.input, c.names, c.api_version, CombineMode::Intersection);
            // Reached only when the constructor did not throw. ADD_FAILURE records the failure
            // without throwing, so the loop goes on to the next case.
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const base::Error& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
    // Given explicitly, the version needs no valid input version.
    base::LogCapture quiet(base::Level::Error);
    CombineConfig ok(tmp / "d", {"VP_T_bad"}, "1.3.0", CombineMode::Intersection);
    EXPECT_EQ(base::join(ok.api_version, "."), "1.3.0");
}

// First the accepted spellings of each setting, then one rejected value per line with its full
// message.
TEST(ProfileCombine, SettingsFromJson) {
    CombineConfig config;
    // The version may be a text ("7") and the API version a list of numbers. The text of required
    // profiles is split at commas, the pieces are trimmed and empty ones are dropped, so " VP_A,
    // ,VP_B" gives two names.
    config.apply_json_value(
        "VP_T_n", J(R"({"version": "7", "label": "L", "description": "D", "stage": "ALPHA", "status": "BETA",
                                  "date": "2025-01-01", "api-version": [1, 3, 0], "profiles": " VP_A, ,VP_B"})"),
        "node");
    EXPECT_EQ(config.name, "VP_T_n");
    EXPECT_EQ(config.version, 7);
    EXPECT_EQ(config.stage, "BETA");  // status wins over stage
    EXPECT_EQ(base::join(config.api_version, "."), "1.3.0");
    // The parentheses around the vector are needed: the preprocessor does not treat braces as
    // grouping and would split the macro's arguments at the comma between the names.
    EXPECT_EQ(config.required_profiles, (std::vector<std::string>{"VP_A", "VP_B"}));
    // Works on the config already filled above. The new list replaces VP_A and VP_B instead of
    // being appended. When both keys are present "required-profiles" wins, even though "profiles"
    // comes after it in the object.
    config.apply_json_value("VP_T_n",
                            J(R"({"required-profiles": ["VP_C"], "profiles": "VP_D", "version": 3})"), "n");
    EXPECT_EQ(config.required_profiles, (std::vector<std::string>{"VP_C"}));
    EXPECT_EQ(config.version, 3);

    // Each message starts with the `where` text given by the caller. A fraction or a boolean is
    // refused as a version instead of being turned into 1. An api-version is quoted as JSON, so a
    // text shows its double quotes, while a version given as text appears in single quotes.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"version": "1.5"})", "node 'x': 'version' must be an integer: '1.5'"},
        {R"({"version": 1.5})", "node 'x': 'version' must be an integer: 1.5"},
        {R"({"version": true})", "node 'x': 'version' must be an integer: true"},
        {R"({"api-version": "1.3"})", "node 'x': 'api-version' is not a version such as 1.3.250: \"1.3\""},
        {R"({"api-version": [1, "a", 0]})",
         "node 'x': 'api-version' is not a version such as 1.3.250: [1, \"a\", 0]"},
        {R"({"api-version": 13})", "node 'x': 'api-version' is not a version such as 1.3.250: 13"},
        {R"({"label": 5})", "node 'x': 'label' must be a text"},
        {R"({"stage": "GAMMA"})", "node 'x': the stage must be ALPHA, BETA or STABLE: 'GAMMA'"},
        {R"({"profiles": [1]})", "node 'x': required profiles must be names: 1"},
        {R"({"profiles": {}})", "node 'x': required profiles must be a text or a list of names"},
        {R"([1])", "node 'x': the settings are not an object"},
    };
    for (const auto& [text, error] : bad) {
        try {
            // A fresh config for each case, so that no setting from an earlier case can influence
            // the outcome.
            CombineConfig c;
            c.apply_json_value("VP_T_n", J(text), "node 'x'");
            ADD_FAILURE() << "no error for " << text;
        } catch (const base::Error& e) {
            EXPECT_EQ(e.what(), std::string(error));
        }
    }
}

TEST(ProfileCombine, NamesTheSchemaAccepts) {
    // The author part may hold capitals and digits. The rest may contain further underscores or
    // consist of a single one: VP_X__ is the author X with the name "_".
    for (const char* good : {"VP_KHR_roadmap", "VP_A1_b", "VP_X__", "VP_TEST_combined_2024"})
        EXPECT_TRUE(is_schema_profile_name(good)) << good;
    // In turn these have no separate author, an empty author, an empty name, no name part, a
    // prefix in lower case, no text at all, and a lower-case letter in the author.
    for (const char* bad : {"VP_merged", "VP__x", "VP_X_", "VP_X", "vp_X_y", "", "VP_Xy_z"})
        EXPECT_FALSE(is_schema_profile_name(bad)) << bad;
    Json doc = new_combined_document();
    CombineConfig config;
    base::LogCapture logs;
    // The default config still has the name VP_merged and no inputs. An unsuitable name only leads
    // to a warning and an empty list of inputs is accepted, so combine() must return normally
    // here.
    VulkanProfilesCombineGenerator(mini_model()).combine(config, doc, CombineMode::Union);
    EXPECT_EQ(logs.text(),
              "WARNING: Profile name 'VP_merged' does not have the form VP_<AUTHOR>_<name> that the profiles "
              "schema "
              "requires; the combined file will not pass schema validation\n");
}

TEST(ProfileCombine, VersionTexts) {
    // The parts stay texts, so the spelling of the input is kept when they are joined again with
    // dots.
    EXPECT_EQ(parse_api_version("1.3.250"), (std::vector<std::string>{"1", "3", "250"}));
    // Exactly three parts made of digits are accepted, without spaces around them. The last entry
    // shows that the length of a part is limited as well: ten digits are refused.
    for (const char* bad :
         {"", "1.3", "1.3.250.1", "1..3", "a.b.c", "1.3.-1", " 1.3.0", "1.3.0 ", "1.3.1234567890"})
        EXPECT_FALSE(parse_api_version(bad)) << bad;
    // As texts "9" would sort after "10"; compared by value, 9 is lower. For the same reason "03"
    // equals "3" on the next line.
    EXPECT_LT(compare_api_versions({"1", "3", "9"}, {"1", "3", "10"}), 0);
    EXPECT_EQ(compare_api_versions({"1", "03", "0"}, {"1", "3", "0"}), 0);
    // Unlike an API version, a profile version may have spaces around it.
    EXPECT_EQ(parse_profile_version(" 12 ", "v"), 12);
    // The 20-digit number does not fit into a long long, whose largest value has 19 digits, and
    // must throw instead of wrapping around. "-2" is a whole number too, but negative versions are
    // refused.
    for (const char* bad : {"", "x", "1.0", "12345678901234567890", "--1", "-2"})
        EXPECT_THROW(parse_profile_version(bad, "v"), base::Error) << bad;
}

// Two documents with one profile each share part of their "main" block. What is common is worked
// out over both and then taken out of every block, including "unused", which no profile names and
// which ends up empty.
TEST(ProfileCombine, DifferenceStripsWhatEveryProfileShares) {
    DocumentMap map;
    map.set("a.json", J(R"({"capabilities": {
        "main": {"extensions": {"VK_KHR_a": 1, "VK_KHR_b": 1},
                 "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxComputeWorkGroupSize": [1024, 1024, 64], "pointSizeRange": [1.0, 64.0], "maxImageDimension2D": 4096}}},
                 "formats": {"VK_FORMAT_A": {"VkFormatProperties": {"optimalTilingFeatures": ["S", "C"]}}}},
        "unused": {"extensions": {"VK_KHR_a": 1}}},
        "profiles": {"VP_T_a": {"capabilities": ["main"]}}})"));
    map.set("b.json", J(R"({"capabilities": {
        "main": {"extensions": {"VK_KHR_a": 1},
                 "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxComputeWorkGroupSize": [1024, 512, 64], "pointSizeRange": [1.0, 32.0], "maxImageDimension2D": 4096}}},
                 "formats": {"VK_FORMAT_A": {"VkFormatProperties": {"optimalTilingFeatures": ["S"]}}}}},
        "profiles": {"VP_T_b": {"capabilities": ["main"]}}})"));
    DocumentMap out = difference_documents(mini_model(), map);
    // The common flag goes from each list; numeric tuples and ranges are
    // whole values, kept when they differ from the common one.
    EXPECT_EQ(
        compact(out.find("a.json")->at("capabilities")),
        R"({"main": {"extensions": {"VK_KHR_b": 1}, "properties": {"VkPhysicalDeviceProperties": {"limits": )"
        R"({"maxComputeWorkGroupSize": [1024, 1024, 64], "pointSizeRange": [1.0, 64.0]}}}, )"
        R"("formats": {"VK_FORMAT_A": {"VkFormatProperties": {"optimalTilingFeatures": ["C"]}}}}, "unused": {}})");
    // Nothing of this block is left, although two of its values differ from those in a.json. What
    // is common is found by intersection: [1024, 1024, 64] with [1024, 512, 64] gives [1024, 512,
    // 64], and the ranges give [1.0, 32.0]. Both results equal what b.json states, so they are
    // removed here, while a.json keeps its own higher values.
    EXPECT_EQ(compact(out.find("b.json")->at("capabilities")), R"({"main": {}})");
    // Profile entries stay as they were; the inputs are not changed.
    EXPECT_EQ(out.find("a.json")->at("profiles"), map.find("a.json")->at("profiles"));
    // Removing the common parts must happen on copies. If the input had been edited in place,
    // "extensions" would be missing here, since VK_KHR_a was its only entry.
    EXPECT_TRUE(map.find("b.json")->at("capabilities")["main"].contains("extensions"));
}

}  // namespace
}  // namespace caplume::profiles
