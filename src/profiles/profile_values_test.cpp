// The value rule over profile documents, on the small registry of
// testdata/combine: each kind of section and member, the one message, and
// which blocks a walk restricted to some profiles reads.
#include "profiles/profile_values.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/json_number.h"
#include "base/json_reader.h"
#include "model/object_builder.h"

namespace caplume::profiles {
namespace {

// Parsed from XML once and shared by the tests. ModelValueTypes keeps a reference to the model and
// not a copy, so the static also guarantees that the model outlives each `types` object.
const model::VulkanObject& mini_model() {
    static const std::unique_ptr<model::VulkanObject> vk =
        model::buildVulkanObject("vulkan", std::string(CAPLUME_TESTDATA_DIR) + "/combine/vk.xml", false);
    return *vk;
}

Json J(const std::string& text) { return base::parse_json(text); }

// Where a problem is and what it says, as one line.
std::string where(const ValueProblem& p) {
    // file, profile and block are left out because block_value_problems does not fill them. An
    // empty field still gets its separators, which is why the expected texts contain "|  |" where
    // a section has no place.
    return p.section + " | " + p.place + " | " + p.structure + " | " + p.member + " | " +
           base::write_json_compact(p.value) + " | " + p.problem;
}

// One capability block as JSON text and the problems expected from it. An empty list says that the
// block must pass.
struct BlockCase {
    // Shown through SCOPED_TRACE when a case fails, as all cases share a single expectation.
    const char* what;
    std::string block;
    std::vector<std::string> problems;  // where() of each, in order
};

// Runs the block walk alone, without documents or profiles, so the cases cover the rule for values
// and the way places and member paths are put together. Which blocks get read is left to the test
// further down.
TEST(ProfileValues, EachSectionAndMemberKind) {
    // This is 2 to the power of 64, one more than a 64-bit unsigned integer can hold. It is pasted
    // into the JSON as a number and must come back digit for digit in both the value and the
    // message, so it may not be rounded to a double on the way.
    const std::string big = "18446744073709551616";
    // Several values sit right at a limit: 18446744073709551615 is accepted for
    // bufferImageGranularity while one more is refused for maxGizmoBytes, and 2147483648 is one
    // too many for an int32_t. In the cases with several mistakes the walk must go on after each
    // one, and the expected lines follow the order in the JSON text. A changed message text in the
    // value rule has to be changed here as well.
    const BlockCase cases[] = {
        {"values that fit",
         R"({"extensions": {"VK_KHR_a": 1}, "features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true}},
             "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096,
                 "maxComputeWorkGroupSize": [1024, 1024, 64], "pointSizeRange": [1, 64.0],
                 "framebufferColorSampleCounts": ["VK_SAMPLE_COUNT_1_BIT"], "minTexelOffset": -8,
                 "bufferImageGranularity": 18446744073709551615}},
               "VkPhysicalDeviceGizmoPropertiesEXT": {"maxGizmoExtent": {"width": 4, "height": 8},
                 "pCopySrcLayouts": ["VK_IMAGE_LAYOUT_GENERAL", "VK_IMAGE_LAYOUT_UNDEFINED",
                                     "VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL"]}},
             "queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT"],
                 "queueCount": 1, "minImageTransferGranularity": {"width": 1, "height": 1, "depth": 1}}}],
             "formats": {"VK_FORMAT_X": {"VkFormatProperties": {}}}})",
         {}},
        {"names the registry lacks are not values",
         R"({"extensions": {"VK_FOO_bar": 1}, "features": {"VkNoSuchFeatures": {"x": "y"},
             "VkPhysicalDeviceFeatures": {"noSuchFeature": 7}}})",
         {}},
        {"a limit as text, as a list, negative and beyond 64 bits",
         R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": "8192",
             "subPixelPrecisionBits": [4096, 1], "minTexelOffset": 2147483648}},
             "VkPhysicalDeviceGizmoPropertiesEXT": {"gizmoVersion": -1, "maxGizmoBytes": )" +
             big + "}}}",
         {"properties |  | VkPhysicalDeviceProperties | limits.maxImageDimension2D | \"8192\" | expected an "
          "integer "
          "of type uint32_t",
          "properties |  | VkPhysicalDeviceProperties | limits.subPixelPrecisionBits | [4096, 1] | expected "
          "an "
          "integer of type uint32_t",
          "properties |  | VkPhysicalDeviceProperties | limits.minTexelOffset | 2147483648 | 2147483648 is "
          "out of "
          "the range of int32_t",
          "properties |  | VkPhysicalDeviceGizmoPropertiesEXT | gizmoVersion | -1 | -1 is out of the range "
          "of "
          "uint32_t",
          "properties |  | VkPhysicalDeviceGizmoPropertiesEXT | maxGizmoBytes | " + big + " | " + big +
              " is out of the range of VkDeviceSize"}},
        {"features that are no booleans",
         R"({"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": "yes", "shaderInt64": 1}}})",
         {"features |  | VkPhysicalDeviceFeatures | robustBufferAccess | \"yes\" | expected true or false",
          "features |  | VkPhysicalDeviceFeatures | shaderInt64 | 1 | expected true or false"}},
        {"lists of the wrong size or elements, flags and enumerants the type lacks",
         R"({"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxComputeWorkGroupSize": [1, 2, 3, 4],
             "pointSizeRange": [1, "x"], "framebufferColorSampleCounts": ["VK_SAMPLE_COUNT_3_BIT"]}},
             "VkPhysicalDeviceGizmoPropertiesEXT": {"pCopySrcLayouts": ["VK_IMAGE_LAYOUT_NOPE"],
               "gizmoSampleCounts": "VK_SAMPLE_COUNT_1_BIT", "maxGizmoExtent": {"width": 1.5}}}})",
         {"properties |  | VkPhysicalDeviceProperties | limits.maxComputeWorkGroupSize | [1, 2, 3, 4] | the "
          "list "
          "has 4 elements, the member holds 3",
          "properties |  | VkPhysicalDeviceProperties | limits.pointSizeRange | [1, \"x\"] | expected a "
          "number",
          "properties |  | VkPhysicalDeviceProperties | limits.framebufferColorSampleCounts | "
          "[\"VK_SAMPLE_COUNT_3_BIT\"] | \"VK_SAMPLE_COUNT_3_BIT\" is not a flag bit of VkSampleCountFlags",
          "properties |  | VkPhysicalDeviceGizmoPropertiesEXT | pCopySrcLayouts | [\"VK_IMAGE_LAYOUT_NOPE\"] "
          "| "
          "expected an enumerant of VkImageLayout, not \"VK_IMAGE_LAYOUT_NOPE\"",
          "properties |  | VkPhysicalDeviceGizmoPropertiesEXT | gizmoSampleCounts | "
          "\"VK_SAMPLE_COUNT_1_BIT\" | "
          "expected a list of flag bits of VkSampleCountFlags",
          "properties |  | VkPhysicalDeviceGizmoPropertiesEXT | maxGizmoExtent.width | 1.5 | expected an "
          "integer of type uint32_t"}},
        {"sections and structures that are no objects",
         R"({"extensions": ["VK_KHR_a"], "features": {"VkPhysicalDeviceFeatures": true, "VkNoSuch": 1},
             "properties": 3, "formats": {"VK_FORMAT_X": []}})",
         {"extensions |  |  |  | [\"VK_KHR_a\"] | expected an object of extension versions",
          "features |  | VkPhysicalDeviceFeatures |  | true | the value of structure "
          "'VkPhysicalDeviceFeatures' is "
          "not an object",
          "features |  | VkNoSuch |  | 1 | the value of structure 'VkNoSuch' is not an object",
          "properties |  |  |  | 3 | expected an object of structure names and their members",
          "formats | format VK_FORMAT_X |  |  | [] | expected an object of structure names and their "
          "members"}},
        {"extension versions",
         R"({"extensions": {"VK_KHR_a": "1", "VK_KHR_b": -1, "VK_KHR_c": 2.5}})",
         {"extensions |  |  | VK_KHR_a | \"1\" | expected an integer of type uint32_t",
          "extensions |  |  | VK_KHR_b | -1 | -1 is out of the range of uint32_t",
          "extensions |  |  | VK_KHR_c | 2.5 | expected an integer of type uint32_t"}},
        {"junk queue families",
         R"({"queueFamiliesProperties": [1, {"VkQueueFamilyProperties": {"queueCount": "4",
             "queueFlags": ["VK_QUEUE_GRAPHICS"], "minImageTransferGranularity": {"depth": -1}}}, {"x": 2}]})",
         {"queueFamiliesProperties | queue family 0 |  |  | 1 | expected an object of structure names and "
          "their "
          "members",
          "queueFamiliesProperties | queue family 1 | VkQueueFamilyProperties | queueCount | \"4\" | "
          "expected "
          "an integer of type uint32_t",
          "queueFamiliesProperties | queue family 1 | VkQueueFamilyProperties | queueFlags | "
          "[\"VK_QUEUE_GRAPHICS\"] | \"VK_QUEUE_GRAPHICS\" is not a flag bit of VkQueueFlags",
          "queueFamiliesProperties | queue family 1 | VkQueueFamilyProperties | "
          "minImageTransferGranularity.depth | -1 | -1 is out of the range of uint32_t",
          "queueFamiliesProperties | queue family 2 | x |  | 2 | the value of structure 'x' is not an "
          "object"}},
        {"queue families and video profiles that are no lists",
         R"({"queueFamiliesProperties": {"VkQueueFamilyProperties": {}}, "videoProfiles": [3, {"profile": 1,
             "formats": [{"VkQueueFamilyProperties": {"queueCount": true}}]}]})",
         {"queueFamiliesProperties |  |  |  | {\"VkQueueFamilyProperties\": {}} | expected a list of queue "
          "families",
          "videoProfiles | video profile 0 |  |  | 3 | expected an object",
          "videoProfiles | video profile 1 profile |  |  | 1 | expected an object of structure names and "
          "their "
          "members",
          "videoProfiles | video profile 1 format 0 | VkQueueFamilyProperties | queueCount | true | expected "
          "an integer of type uint32_t"}},
    };
    // One instance serves all the cases, so later ones are answered partly from names and shapes
    // that earlier ones put in the cache.
    ModelValueTypes types(mini_model());
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> found;
        for (const ValueProblem& p : block_value_problems(types, J(c.block))) found.push_back(where(p));
        // Compares the full lists, so a missing problem, an extra one or a different order fails
        // the case.
        EXPECT_EQ(found, c.problems);
    }
}

// Two files: VP_A_a requires VP_B_b (of the other file); VP_C_c stands
// alone. Each names a block with one wrong value.
DocumentMap two_files() {
    DocumentMap map;
    // Block "unused" is in no profile's list, so a restricted walk must leave it out and a full
    // walk must say that nobody lists it. VP_C_c names its block in a nested list, [["c"]], which
    // has to count as listing it just as the flat form does.
    map.set("dir/a.json", J(R"({"capabilities": {
        "a": {"features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": 1}}},
        "c": {"extensions": {"VK_KHR_c": "x"}},
        "unused": {"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": 0}}}},
        "profiles": {"VP_A_a": {"capabilities": ["a"], "profiles": ["VP_B_b"]},
                     "VP_C_c": {"capabilities": [["c"]]}}})"));
    // Holds the one profile that is required from another file. Its block is only reached from
    // VP_A_a if requirements are followed across documents.
    map.set("dir/b.json", J(R"({"capabilities": {"b": {"properties": {"VkPhysicalDeviceProperties":
        {"limits": {"maxImageDimension2D": "8192"}}}}},
        "profiles": {"VP_B_b": {"capabilities": ["b"]}}})"));
    return map;
}

// Checks the document walk on two_files(): first without a restriction, then for chosen profiles,
// and last through the function that throws. Each of the four blocks has exactly one wrong value,
// so the list of problems also shows which blocks were read.
TEST(ProfileValues, OneMessageNamingFileProfileBlockStructureAndMember) {
    ModelValueTypes types(mini_model());
    const DocumentMap map = two_files();
    std::vector<std::string> all;
    for (const ValueProblem& p : document_value_problems(types, map)) all.push_back(value_problem_message(p));
    // The order is that of the files and, within a file, of the blocks, not of the profiles. The
    // expected texts cover the three forms of a message: a structure member, an extension, and a
    // block without a profile.
    EXPECT_EQ(all,
              (std::vector<std::string>{
                  "'dir/a.json', profile 'VP_A_a', block 'a', structure 'VkPhysicalDeviceFeatures', "
                  "member 'robustBufferAccess': 1 is not a valid value: expected true or false",
                  "'dir/a.json', profile 'VP_C_c', block 'c', extension 'VK_KHR_c': \"x\" is not a valid "
                  "value: expected an integer of type uint32_t",
                  "'dir/a.json', block 'unused' (listed by no profile), structure "
                  "'VkPhysicalDeviceFeatures', member 'shaderInt64': 0 is not a valid value: expected "
                  "true or false",
                  "'dir/b.json', profile 'VP_B_b', block 'b', structure 'VkPhysicalDeviceProperties', "
                  "member 'limits.maxImageDimension2D': \"8192\" is not a valid value: expected an "
                  "integer of type uint32_t",
              }));

    // A walk for some profiles reads their blocks and their required
    // profiles' blocks, nothing else.
    const std::vector<std::string> a = {"VP_A_a"};
    std::vector<std::string> blocks;
    for (const ValueProblem& p : document_value_problems(types, map, &a)) blocks.push_back(p.block);
    // VP_A_a lists a and requires VP_B_b, which lists b. Block c belongs to a profile that was not
    // asked for and "unused" to none, so both are left out although their values are wrong.
    EXPECT_EQ(blocks, (std::vector<std::string>{"a", "b"}));
    // VP_NONE is defined in neither file. An unknown name is passed over without an error and does
    // not widen the walk to other blocks.
    const std::vector<std::string> c = {"VP_C_c", "VP_NONE"};
    blocks.clear();
    for (const ValueProblem& p : document_value_problems(types, map, &c)) blocks.push_back(p.block);
    EXPECT_EQ(blocks, (std::vector<std::string>{"c"}));

    // The throwing form gives the first message and counts the rest.
    try {
        // The restriction to VP_A_a leaves two problems, those of blocks a and b. The message
        // therefore describes the first and ends in the singular "1 more wrong value".
        check_document_values(types, map, &a);
        // Reached only when nothing was thrown. Without it the test would pass in that case, since
        // the expectation sits in the handler.
        ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "'dir/a.json', profile 'VP_A_a', block 'a', structure 'VkPhysicalDeviceFeatures', member "
                  "'robustBufferAccess': 1 is not a valid value: expected true or false (and 1 more wrong "
                  "value)");
    }
    // A map without documents yields no problems, and the function then returns without building a
    // message.
    EXPECT_NO_THROW(check_document_values(types, DocumentMap()));
}

}  // namespace
}  // namespace caplume::profiles
