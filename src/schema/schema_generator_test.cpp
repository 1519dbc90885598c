/*
 * Checks the schema generator against the real registry, on three levels: the shape of the
 * generated document, its verdict on profile files, and the text it writes. Two schemas, with and
 * without the video standard, are built on first use and shared read-only by the tests, so no test
 * may depend on another having run. The helpers dig out single definitions, blocks and key orders.
 * The validation tests compile the schema and run whole documents through it, comparing where each
 * violation is reported.
 */
#include "schema/schema_generator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/json_schema.h"
#include "base/temp_dir.h"
#include "model/object_builder.h"

namespace caplume::schema {
namespace {

using base::Json;

// Built once: the real registry with and without the video standard.
const Json& video_schema() {
    // The lambda's deduced return type is a plain Json, so the schema is copied out before the
    // temporary generator and the model are gone. Returning the reference from schema() itself
    // would leave it dangling.
    static const Json schema = [] {
        auto vk = model::buildVulkanObject("vulkan", CAPLUME_REAL_REGISTRY, true);
        return VulkanProfilesSchemaGenerator2(*vk).schema();
    }();
    return schema;
}

// The counterpart for checks on what changes when the model has no video enumerations.
const Json& plain_schema() {
    static const Json schema = [] {
        auto vk = model::buildVulkanObject("vulkan", CAPLUME_REAL_REGISTRY, false);
        return VulkanProfilesSchemaGenerator2(*vk).schema();
    }();
    return schema;
}

const Json& def(const std::string& name) { return video_schema().at("definitions").at(name); }

// A block lies under additionalProperties because the names of the capability sets are free. The
// schema is a parameter so that either of the two shared ones can be asked.
const Json& block_member(const Json& schema, const std::string& member) {
    return schema.at("properties").at("capabilities").at("additionalProperties").at("properties").at(member);
}

// Position of a definition in document order, counted from 0, for tests that one definition
// precedes another.
size_t definition_index(const std::string& name) {
    const Json& defs = video_schema().at("definitions");
    size_t i = 0;
    for (auto it = defs.begin(); it != defs.end(); ++it, ++i)
        if (it.key() == name) return i;
    // A fatal assertion cannot be used in a function that returns a value. This records the
    // failure and lets the test go on with 0, so a missing name fails the test even if the
    // comparison that follows happens to hold.
    ADD_FAILURE() << name << " is not defined";
    return 0;
}

// Returns the keys in the order of the document, so a comparison catches a changed order and an
// extra or missing key at once.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
    return out;
}

// Written out again instead of borrowed from the generator, so a change in the form of its
// references shows up as a failure.
Json ref(const std::string& name) { return Json::object({{"$ref", "#/definitions/" + name}}); }

TEST(SchemaGenerator, DocumentHeaderAndTopLevelOrder) {
    const Json& s = video_schema();
    // The expected texts carry the version of the registry in use: header version 363 and complete
    // version 1.4.363. Moving to another registry means changing both.
    EXPECT_EQ(s.at("$id"), "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#");
    EXPECT_EQ(s.at("title"), "Vulkan Profiles Schema for Vulkan 1.4.363");
    EXPECT_EQ(keys(s), (std::vector<std::string>{"$schema", "$id", "title", "additionalProperties",
                                                 "required", "definitions", "properties"}));
    std::vector<std::string> first = keys(s.at("definitions"));
    // Keeps the status and contributor definitions and the nine base types, 11 in all, which come
    // before anything taken from the registry. If there were fewer, resize would pad with empty
    // names and the comparison would fail.
    first.resize(11);
    EXPECT_EQ(first,
              (std::vector<std::string>{"status", "contributor", "uint8_t", "int32_t", "uint32_t", "int64_t",
                                        "uint64_t", "VkDeviceSize", "char", "float", "size_t"}));
    EXPECT_EQ(keys(s.at("properties").at("capabilities").at("additionalProperties").at("properties")),
              (std::vector<std::string>{"extensions", "features", "properties", "formats",
                                        "queueFamiliesProperties", "videoProfiles"}));
}

// Both variants are compiled, since leaving out the video standard changes which definitions exist
// and what refers to them.
TEST(SchemaGenerator, PassesTheDraft07MetaSchemaCheck) {
    EXPECT_NO_THROW(base::JsonSchema::compile(video_schema()));
    EXPECT_NO_THROW(base::JsonSchema::compile(plain_schema()));
}

TEST(SchemaGenerator, FeatureChainStructuresAndAliases) {
    const Json& features = block_member(video_schema(), "features").at("properties");
    EXPECT_EQ(features.at("VkPhysicalDeviceFeatures"), ref("VkPhysicalDeviceFeatures"));
    EXPECT_EQ(features.at("VkPhysicalDeviceVulkan12Features"), ref("VkPhysicalDeviceVulkan12Features"));
    // A promoted structure's extension name refers to the core definition.
    EXPECT_EQ(features.at("VkPhysicalDeviceShaderFloat16Int8FeaturesKHR"),
              ref("VkPhysicalDeviceShaderFloat16Int8Features"));
    // The alias is a property of the block but not a definition, so the structure is described
    // once and both names lead to it.
    EXPECT_FALSE(video_schema().at("definitions").contains("VkPhysicalDeviceShaderFloat16Int8FeaturesKHR"));

    const Json& vulkan12 = def("VkPhysicalDeviceVulkan12Features");
    EXPECT_EQ(vulkan12.at("type"), "object");
    EXPECT_EQ(vulkan12.at("additionalProperties"), false);
    std::vector<std::string> members = keys(vulkan12.at("properties"));
    // Members appear in name order, not in the order the registry declares them.
    EXPECT_TRUE(std::is_sorted(members.begin(), members.end()));
    EXPECT_EQ(std::count(members.begin(), members.end(), "sType"), 0);
    EXPECT_EQ(std::count(members.begin(), members.end(), "pNext"), 0);
    // The boolean form stands directly in the member; VkBool32 gets no definition to refer to.
    EXPECT_EQ(vulkan12.at("properties").at("timelineSemaphore"), Json::object({{"type", "boolean"}}));
}

// Holds the generator to its order: a type is defined before whatever refers to it. Limits is a
// member of the properties structure, and the flag bits are the items of the flags list, so both
// come first.
TEST(SchemaGenerator, DefinitionsFollowTheirMembersTypes) {
    EXPECT_LT(definition_index("VkPhysicalDeviceLimits"), definition_index("VkPhysicalDeviceProperties"));
    EXPECT_LT(definition_index("VkSampleCountFlagBits"), definition_index("VkSampleCountFlags"));
    EXPECT_EQ(def("VkPhysicalDeviceProperties").at("properties").at("limits"), ref("VkPhysicalDeviceLimits"));
    EXPECT_LT(definition_index("VkPhysicalDeviceFeatures"), definition_index("formatProperties"));
    EXPECT_LT(definition_index("VkFormatProperties3"), definition_index("formatProperties"));
    // The shared format definition is added as soon as the format chain is done, so it sits ahead
    // of the queue family structures.
    EXPECT_LT(definition_index("formatProperties"), definition_index("VkQueueFamilyProperties"));
}

// Goes through the forms a member can take: text, fixed-size array, enumeration, flags list,
// integer and counted list.
TEST(SchemaGenerator, MemberValueForms) {
    const Json& props = def("VkPhysicalDeviceProperties").at("properties");
    // A char array of 256 leaves 255 characters beside the terminating null.
    EXPECT_EQ(props.at("deviceName"), Json::parse(R"({"type": "string", "maxLength": 255})"));
    EXPECT_EQ(
        props.at("pipelineCacheUUID"),
        Json::parse(R"({"type": "array", "items": {"$ref": "#/definitions/uint8_t"}, "uniqueItems": false,
                              "maxItems": 16})"));
    // A single enumeration value refers to its definition directly, while a flags member below
    // refers to a list of bit names.
    EXPECT_EQ(props.at("deviceType"), ref("VkPhysicalDeviceType"));
    const Json& limits = def("VkPhysicalDeviceLimits").at("properties");
    EXPECT_EQ(
        limits.at("maxComputeWorkGroupSize"),
        Json::parse(R"({"type": "array", "items": {"$ref": "#/definitions/uint32_t"}, "uniqueItems": false,
                              "maxItems": 3})"));
    EXPECT_EQ(limits.at("framebufferColorSampleCounts"), ref("VkSampleCountFlags"));
    EXPECT_EQ(def("VkSampleCountFlags"),
              Json::parse(R"({"type": "array", "items": {"$ref": "#/definitions/VkSampleCountFlagBits"},
                              "uniqueItems": true})"));
    const Json& bits = def("VkSampleCountFlagBits").at("enum");
    // One bit name stands for the whole list: it shows that the names of the bits, not their
    // numbers, are what a profile writes.
    EXPECT_NE(std::find(bits.begin(), bits.end(), "VK_SAMPLE_COUNT_64_BIT"), bits.end());
    // A flags type without bits accepts only an empty list (or zero).
    EXPECT_EQ(def("VkPhysicalDeviceGpaPropertiesFlagsAMD").at("items"), Json::parse(R"({"enum": [0]})"));
    // Handles and integer typedefs are plain integers.
    EXPECT_EQ(def("VkPhysicalDeviceIDProperties").at("properties").at("deviceNodeMask"), ref("uint32_t"));
    // An integer type with a base definition of its own is referred to by that name instead of
    // being reduced to a plain integer.
    EXPECT_EQ(limits.at("nonCoherentAtomSize"), ref("VkDeviceSize"));
    // A list given by a pointer and its length names the length member.
    EXPECT_EQ(def("VkPhysicalDeviceHostImageCopyProperties").at("properties").at("pCopySrcLayouts"),
              Json::parse(R"({"description": "The number of items is determined by copySrcLayoutCount",
                              "type": "array", "items": {"$ref": "#/definitions/VkImageLayout"},
                              "uniqueItems": true})"));
    // Enumerants and their aliases, sorted by character code.
    const Json& layouts = def("VkImageLayout").at("enum");
    EXPECT_TRUE(std::is_sorted(layouts.begin(), layouts.end()));
    // The suffixed name is an alias of a core layout, so finding it shows that aliases are merged
    // into the same enum.
    EXPECT_NE(std::find(layouts.begin(), layouts.end(), "VK_IMAGE_LAYOUT_DEPTH_READ_ONLY_OPTIMAL_KHR"),
              layouts.end());
}

// Covers the three blocks whose keys come from registry names, including the aliases among formats
// and format structures.
TEST(SchemaGenerator, FormatsQueueFamiliesAndExtensions) {
    const Json& formats = block_member(video_schema(), "formats").at("properties");
    EXPECT_EQ(formats.at("VK_FORMAT_R8G8B8A8_UNORM"), ref("formatProperties"));
    EXPECT_EQ(formats.at("VK_FORMAT_G8B8G8R8_422_UNORM_KHR"), ref("formatProperties"));  // an alias
    std::vector<std::string> names = keys(formats);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    const Json& format_props = def("formatProperties").at("properties");
    // The base structure leads the chain; only the structures that extend it are put in name
    // order.
    EXPECT_EQ(keys(format_props).front(), "VkFormatProperties");
    EXPECT_EQ(format_props.at("VkFormatProperties3KHR"), ref("VkFormatProperties3"));

    const Json& queues = block_member(video_schema(), "queueFamiliesProperties");
    EXPECT_EQ(queues.at("uniqueItems"), true);
    // This structure extends the "2" form of the queue family structure, so its presence shows
    // that the chain goes on from that form.
    EXPECT_TRUE(queues.at("items").at("properties").contains("VkQueueFamilyGlobalPriorityProperties"));

    const Json& extensions = block_member(video_schema(), "extensions").at("properties");
    EXPECT_EQ(extensions.at("VK_KHR_swapchain"), Json::object({{"type", "integer"}}));
    names = keys(extensions);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

// Checks that the three video chains land in their own parts of an entry, and that the video
// standard decides whether its enumerations are written as names or as integers.
TEST(SchemaGenerator, VideoChainsAndVideoStandardTypes) {
    const Json& video = block_member(video_schema(), "videoProfiles").at("items").at("properties");
    const Json& profile = video.at("profile").at("properties");
    EXPECT_TRUE(profile.contains("VkVideoProfileInfoKHR"));
    EXPECT_TRUE(profile.contains("VkVideoDecodeH264ProfileInfoKHR"));
    // Both usage structures extend the video profile structure, so they would appear here if the
    // generator did not remove them after walking the chain.
    EXPECT_FALSE(profile.contains("VkVideoDecodeUsageInfoKHR"));
    EXPECT_FALSE(profile.contains("VkVideoEncodeUsageInfoKHR"));
    EXPECT_TRUE(video.at("capabilities").at("properties").contains("VkVideoDecodeH265CapabilitiesKHR"));
    EXPECT_TRUE(video.at("formats").at("items").at("properties").contains("VkVideoFormatPropertiesKHR"));

    // With the video standard, its enumerations become definitions ...
    EXPECT_EQ(def("VkVideoDecodeH264ProfileInfoKHR").at("properties").at("stdProfileIdc"),
              ref("StdVideoH264ProfileIdc"));
    const Json& idc = def("StdVideoH264ProfileIdc").at("enum");
    EXPECT_NE(std::find(idc.begin(), idc.end(), "STD_VIDEO_H264_PROFILE_IDC_HIGH"), idc.end());
    // ... without it, they are plain integers.
    EXPECT_EQ(plain_schema()
                  .at("definitions")
                  .at("VkVideoDecodeH264ProfileInfoKHR")
                  .at("properties")
                  .at("stdProfileIdc"),
              Json::object({{"type", "integer"}}));
    EXPECT_FALSE(plain_schema().at("definitions").contains("StdVideoH264ProfileIdc"));
}

// A small document that must pass, and the base for the cases that must fail. It fills each kind
// of block except videoProfiles and gives a capability both as a name and as a list of
// alternatives. The size [64, 64, 64] depends on number arrays being allowed to repeat values.
const char* const kValidProfile = R"({
    "$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#",
    "capabilities": {
        "base": {
            "extensions": {"VK_KHR_swapchain": 1},
            "features": {"VkPhysicalDeviceFeatures": {"robustBufferAccess": true},
                         "VkPhysicalDeviceShaderFloat16Int8FeaturesKHR": {"shaderFloat16": true}},
            "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxComputeWorkGroupSize": [64, 64, 64],
                                                                     "framebufferColorSampleCounts": ["VK_SAMPLE_COUNT_1_BIT"]}}},
            "formats": {"VK_FORMAT_R8G8B8A8_UNORM": {"VkFormatProperties": {"optimalTilingFeatures": ["VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT"]}}},
            "queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["VK_QUEUE_GRAPHICS_BIT"], "queueCount": 1}}]
        }
    },
    "profiles": {
        "VP_TEST_case": {"version": 1, "api-version": "1.3.250", "label": "x", "description": "y",
                         "capabilities": ["base", ["base"]]}
    }
})";

// Each failing case changes the valid document in one place, so the reported location can be tied
// to that change alone.
TEST(SchemaGenerator, AcceptsAndRejectsDocuments) {
    base::JsonSchema compiled = base::JsonSchema::compile(video_schema());
    const Json valid = base::parse_json(kValidProfile);
    // Works on a copy, so the cases do not affect each other. Assigning through the pointer
    // replaces a value that exists and creates one that does not: index 3 in the list of three
    // work group sizes adds a fourth, one more than maxItems allows.
    auto edited = [&](const char* pointer, Json value) {
        Json doc = valid;
        doc[Json::json_pointer(pointer)] = std::move(value);
        return doc;
    };
    struct Case {
        const char* name;
        Json document;
        // The path depends on the kind of violation. An unknown or wrong member is reported at the
        // member itself, too many items at the list, and a missing member at the object that lacks
        // it.
        std::string offending;  // "" when valid
    };
    const std::vector<Case> cases = {
        {"valid", valid, ""},
        {"unknown structure",
         edited("/capabilities/base/features/VkPhysicalDeviceNoSuchFeatures", Json::object()),
         "capabilities -> base -> features -> VkPhysicalDeviceNoSuchFeatures"},
        {"member of the wrong type",
         edited("/capabilities/base/features/VkPhysicalDeviceFeatures/robustBufferAccess", 1),
         "capabilities -> base -> features -> VkPhysicalDeviceFeatures -> robustBufferAccess"},
        {"unknown flag name",
         edited(
             "/capabilities/base/properties/VkPhysicalDeviceProperties/limits/framebufferColorSampleCounts/0",
             "VK_SAMPLE_COUNT_3_BIT"),
         "capabilities -> base -> properties -> VkPhysicalDeviceProperties -> limits -> "
         "framebufferColorSampleCounts -> 0"},
        {"too many work group sizes",
         edited("/capabilities/base/properties/VkPhysicalDeviceProperties/limits/maxComputeWorkGroupSize/3",
                1),
         "capabilities -> base -> properties -> VkPhysicalDeviceProperties -> limits -> "
         "maxComputeWorkGroupSize"},
        {"unknown extension", edited("/capabilities/base/extensions/VK_KHR_no_such_extension", 1),
         "capabilities -> base -> extensions -> VK_KHR_no_such_extension"},
        {"unknown format", edited("/capabilities/base/formats/VK_FORMAT_NOPE", Json::object()),
         "capabilities -> base -> formats -> VK_FORMAT_NOPE"},
        {"profile name outside the pattern",
         edited("/profiles/vp_lower_case", valid["profiles"]["VP_TEST_case"]), "profiles -> vp_lower_case"},
        {"missing label",
         [&] {
             // Removing a member cannot be expressed by assigning a value, so this case edits its
             // own copy of the document.
             Json doc = valid;
             doc["profiles"]["VP_TEST_case"].erase("label");
             return doc;
         }(),
         "profiles -> VP_TEST_case"},
        {"api-version not a version", edited("/profiles/VP_TEST_case/api-version", "1.3"),
         "profiles -> VP_TEST_case -> api-version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto violation = compiled.validate(c.document);
        if (c.offending.empty()) {
            // The streamed text is evaluated only when the expectation fails, that is, when there
            // is a violation to read from.
            EXPECT_FALSE(violation) << violation->message << " at " << violation->location();
        } else {
            // Has to be an ASSERT: it leaves the test before the next line would read a violation
            // that is not there. The remaining cases are then not run.
            ASSERT_TRUE(violation);
            EXPECT_EQ(violation->location(), c.offending) << violation->message;
        }
    }
}

// Ties the example files in the source tree to the generator: a schema change that refuses one of
// them fails here, with the file name in the trace.
TEST(SchemaGenerator, ExampleProfilesValidate) {
    base::JsonSchema compiled = base::JsonSchema::compile(video_schema());
    for (const char* name : {"vp_tavrune_desktop.json", "vp_tavrune_mobile.json"}) {
        SCOPED_TRACE(name);
        Json doc = base::parse_json(base::read_file(std::string(CAPLUME_SOURCE_DIR "/examples/") + name));
        auto violation = compiled.validate(doc);
        EXPECT_FALSE(violation) << violation->message << " at " << violation->location();
    }
}

// Two generators built from one model must write identical text, which would break if the output
// depended on the order of an unordered container.
TEST(SchemaGenerator, GenerateWritesTheSameTextEveryTimeWithoutFinalLineFeed) {
    base::TempDir tmp;
    auto vk = model::buildVulkanObject("vulkan", CAPLUME_REAL_REGISTRY, true);
    // Lies in a directory that does not exist yet, so the commit must create it.
    std::string first = tmp / "a/profiles.json";
    std::string second = tmp / "profiles.json";
    base::OutputSet outputs;
    VulkanProfilesSchemaGenerator2(*vk).generate(first, outputs);
    VulkanProfilesSchemaGenerator2(*vk).generate(second, outputs);
    EXPECT_FALSE(std::filesystem::exists(first));  // staged until committed
    outputs.commit();
    std::string text = base::read_file(first);
    EXPECT_EQ(text, base::read_file(second));
    ASSERT_FALSE(text.empty());
    // The closing brace as last character shows that the line feed was stripped.
    EXPECT_EQ(text.back(), '}');
    // A line feed and four spaces after the opening brace are the mark of the pretty style.
    EXPECT_EQ(text.substr(0, 6), "{\n    ");
    // The text is read back and compared with the shared schema, which came from a separate load
    // of the registry. This covers both the writing and the repeatability of the whole build.
    EXPECT_EQ(base::parse_json(text), video_schema());
}

}  // namespace
}  // namespace caplume::schema
