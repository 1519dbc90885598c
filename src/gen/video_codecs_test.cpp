/*
 * Checks the video codec model that VulkanRegistry builds and the answers drawn from it: which
 * codec a video profile belongs to, what its display name is, and which format categories a format
 * entry falls in. Small helpers build profiles and formats as JSON, which go to the registry or to
 * a codec looked up in it. Many tests share one mini registry, others use the real registry, and
 * one loads a registry directory without video.xml. Results are compared together with the log
 * text, so a LogCapture has to be created or cleared before the calls whose records are checked.
 */
#include "gen/video_codecs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "gen/gen_test_support.h"
#include "gen/vulkan_registry.h"

namespace caplume::gen {
namespace {

using base::Json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LogCapture;
using testing::real_registry;
using testing::ScratchDir;

const VulkanRegistry& mini() {
    // Parsed on the first call and then shared by the tests, which get it as const so that none
    // can change it for the others.
    static std::unique_ptr<VulkanRegistry> reg = [] {
        // Loading this registry logs errors, which ParseErrorsAreLogged checks on an instance of
        // its own. This capture ends with the lambda, and the tests fetch the registry before they
        // start their own capture, so the two do not overlap.
        LogCapture quiet;
        return std::make_unique<VulkanRegistry>(testing::mini_registry_path());
    }();
    return *reg;
}

// Keeps the order of the categories, so an ElementsAre on the result checks the order as well as
// the names.
std::vector<std::string> category_names(const std::vector<const VulkanVideoFormat*>& v) {
    std::vector<std::string> out;
    for (auto* f : v) out.push_back(f->name);
    return out;
}

// A video profile of the mini registry's "X Decode" codec.
Json x_decode(Json base_members, Json x_members = Json::object()) {
    // The operation is preset so that the codec is found by its value. Tests of the fallback to
    // structures either overwrite it or build the profile by hand.
    Json base = {{"videoCodecOperation", "VK_VIDEO_CODEC_OPERATION_DECODE_X_BIT_KHR"}};
    // update() replaces keys that already exist, so a videoCodecOperation passed by the caller
    // would win over the preset one.
    base.update(base_members);
    Json profile = {{"VkVideoProfileInfoKHR", base}};
    // Empty members leave the structure out altogether, so the name then ends after the codec name
    // and its modifiers.
    if (!x_members.empty()) profile["VkVideoDecodeXProfileInfoKHR"] = x_members;
    return Json{{"profile", profile}};
}

// These four values appear in names as 4:2:0, monochrome, 8 and 10. The mini and the real tests
// both use them, so both registries have to know them.
const char* k420 = "VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR";
const char* kMono = "VK_VIDEO_CHROMA_SUBSAMPLING_MONOCHROME_BIT_KHR";
const char* k8 = "VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR";
const char* k10 = "VK_VIDEO_COMPONENT_BIT_DEPTH_10_BIT_KHR";

// ---------------------------------------------------------------------------
// The model, on the mini registry

TEST(VideoCodecModel, CodecsStructuresAndCategories) {
    const VulkanRegistry& r = mini();
    // ElementsAre fixes the order too: the two codecs that group others come first, then the
    // specific ones that extend them.
    EXPECT_THAT(r.videoCodecs.keys(), ElementsAre("Decode", "Encode", "X Decode", "X Encode"));
    const VulkanVideoCodec& decode = *r.videoCodecs.find("Decode");
    const VulkanVideoCodec& x = *r.videoCodecs.find("X Decode");
    EXPECT_FALSE(decode.isSpecific());
    EXPECT_TRUE(x.isSpecific());
    // isSpecific() rests on this optional alone. An empty optional never equals a string, so this
    // line also fails if the value is missing.
    EXPECT_EQ(x.value, "VK_VIDEO_CODEC_OPERATION_DECODE_X_BIT_KHR");
    // A specific codec starts as a copy of the codec it extends.
    EXPECT_THAT(x.capabilities.keys(),
                ElementsAre("VkVideoDecodeCapabilitiesKHR", "VkVideoDecodeXCapabilitiesKHR"));
    EXPECT_THAT(x.formats.keys(), ElementsAre("Decode Output", "DPB"));
    EXPECT_EQ(x.formats.find("DPB")->usage, "VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR");
    // X Decode lists two capability structures and Decode still only one, so what the extending
    // codec adds does not leak back into the codec it was copied from.
    EXPECT_THAT(decode.capabilities.keys(), ElementsAre("VkVideoDecodeCapabilitiesKHR"));
    // The profile structure belongs to X Decode alone. Decode names no codec operation and has no
    // profile members to label.
    EXPECT_TRUE(decode.profileStructs.empty());

    const VulkanVideoProfileStruct& ps = *x.profileStructs.find("VkVideoDecodeXProfileInfoKHR");
    EXPECT_EQ(ps.structName, "VkVideoDecodeXProfileInfoKHR");
    EXPECT_THAT(ps.members.keys(), ElementsAre("stdProfileIdc", "grain"));
    EXPECT_EQ(*ps.members.find("stdProfileIdc")->values.find("STD_VIDEO_X_PROFILE_IDC_HIGH"), "High");
    // Boolean members are keyed by the registry's spelling, so a JSON false has to be looked up as
    // VK_FALSE. That is how {"grain": false} becomes "without grain" in a display name.
    EXPECT_EQ(*ps.members.find("grain")->values.find("VK_FALSE"), "without grain");

    // Extending a copied category changes the copy only.
    const VulkanVideoFormat& xmap = *r.videoCodecs.find("X Encode")->formats.find("Map");
    const VulkanVideoFormat& map = *r.videoCodecs.find("Encode")->formats.find("Map");
    EXPECT_THAT(xmap.properties.keys(),
                ElementsAre("VkVideoFormatMapPropertiesKHR", "VkVideoFormatXMapPropertiesKHR"));
    EXPECT_THAT(map.properties.keys(), ElementsAre("VkVideoFormatMapPropertiesKHR"));
    // An assertion that stops the test, because the next lines index element 0 and would read past
    // the end of an empty vector.
    ASSERT_EQ(map.requiredCaps.size(), 1u);
    EXPECT_EQ(map.requiredCaps[0].structName, "VkVideoEncodeCapabilitiesKHR");
    EXPECT_EQ(map.requiredCaps[0].member, "flags");
    EXPECT_EQ(map.requiredCaps[0].value, "VK_VIDEO_ENCODE_CAPABILITY_MAP_BIT_KHR");

    // Only specific codecs can be found by value. Decode and Encode have none and so do not appear
    // here.
    EXPECT_THAT(r.videoCodecsByValue.keys(), ElementsAre("VK_VIDEO_CODEC_OPERATION_DECODE_X_BIT_KHR",
                                                         "VK_VIDEO_CODEC_OPERATION_ENCODE_X_BIT_KHR"));
    // The map holds pointers to codecs, hence the two dereferences: one for what find() returns,
    // one for the stored pointer. The result of find() is not tested, so pass only structure names
    // that are expected to be present.
    auto by_struct = [&](const char* s) { return (*r.videoCodecsByStructName.find(s))->name; };
    // X Decode carries this structure too, through its copy of Decode, but the map names the codec
    // that introduced it. Otherwise a profile with only the generic structure would be taken for a
    // specific codec.
    EXPECT_EQ(by_struct("VkVideoDecodeCapabilitiesKHR"), "Decode");
    EXPECT_EQ(by_struct("VkVideoDecodeXCapabilitiesKHR"), "X Decode");
    EXPECT_EQ(by_struct("VkVideoDecodeXProfileInfoKHR"), "X Decode");
    EXPECT_EQ(by_struct("VkVideoFormatMapPropertiesKHR"), "Encode");
    EXPECT_EQ(by_struct("VkVideoFormatXMapPropertiesKHR"), "X Encode");
    // Children of a rejected videoformat element are not read.
    EXPECT_FALSE(r.videoCodecsByStructName.contains("VkVideoFormatLostPropertiesKHR"));
    EXPECT_FALSE(r.videoCodecsByStructName.contains("VkVideoFormatNamelessPropertiesKHR"));

    // The video standard's constants and enumerations come from video.xml.
    EXPECT_EQ(*r.constants.find("STD_VIDEO_H264_CPB_CNT_LIST_SIZE"), "32");
    EXPECT_FALSE(r.constants.contains("STD_VIDEO_H264_NO_VALUE_REFERENCE"));
    EXPECT_THAT(*r.enums.find("StdVideoH264ProfileIdc")->values,
                ElementsAre("STD_VIDEO_H264_PROFILE_IDC_BASELINE", "STD_VIDEO_H264_PROFILE_IDC_MAIN"));
    // A type whose enumeration was read from video.xml is no longer external, while
    // StdVideoH264LevelIdc stays so. Without video.xml, StdVideoH264ProfileIdc remains external as
    // well, as VideoWithoutVideoRegistry checks.
    EXPECT_FALSE(r.externalTypes.count("StdVideoH264ProfileIdc"));
    EXPECT_TRUE(r.externalTypes.count("StdVideoH264LevelIdc"));
    EXPECT_FALSE(r.enums.contains("StdVideoNotExternal"));
}

TEST(VideoCodecModel, ParseErrorsAreLogged) {
    // The capture has to exist before the registry is constructed, since parsing happens in the
    // constructor. The shared mini() instance is of no use here, because its records went to a
    // capture that is already gone.
    LogCapture capture;
    VulkanRegistry r(testing::mini_registry_path());
    EXPECT_TRUE(capture.has(
        "ERROR: Video format category 'Nonexistent' not found but it is attempted to be extended"));
    EXPECT_TRUE(
        capture.has(R"(ERROR: "name" or "extend" is attribute is required for "videoformat" element)"));
}

// ---------------------------------------------------------------------------
// Codec and display name of a video profile

TEST(VideoProfileNames, ModifiersAndProfileMembers) {
    const VulkanRegistry& r = mini();
    struct Case {
        Json profile;
        const char* expected;
    };
    // A name is the codec name, then the modifiers in parentheses, then the labels of the profile
    // members. Equal depths merge, so 8 and 8 give "8-bit" while 10 and 8 give "10:8-bit". If one
    // depth is missing it shows as "*", if both are missing the depth part is dropped, and a
    // missing subsampling leaves no placeholder.
    const Case cases[] = {
        {x_decode({{"chromaSubsampling", {k420}}, {"lumaBitDepth", {k8}}, {"chromaBitDepth", {k8}}}),
         "X Decode (4:2:0 8-bit)"},
        {x_decode({{"chromaSubsampling", {k420}}, {"lumaBitDepth", {k10}}, {"chromaBitDepth", {k8}}}),
         "X Decode (4:2:0 10:8-bit)"},
        // Monochrome ignores the chroma depth entirely.
        {x_decode({{"chromaSubsampling", {kMono}}, {"lumaBitDepth", {k8}}, {"chromaBitDepth", {k10}}}),
         "X Decode (monochrome 8-bit)"},
        // An alias value gets the label of the value it aliases.
        {x_decode({{"chromaSubsampling", {"VK_VIDEO_CHROMA_SUBSAMPLING_MONO_EXT"}}, {"lumaBitDepth", {k8}}}),
         "X Decode (monochrome 8-bit)"},
        {x_decode({{"chromaBitDepth", {k8}}}), "X Decode (*:8-bit)"},
        {x_decode({{"chromaSubsampling", {k420}}, {"lumaBitDepth", {k8}}}), "X Decode (4:2:0 8:*-bit)"},
        {x_decode({{"chromaSubsampling", {k420}}}), "X Decode (4:2:0)"},
        {x_decode(Json::object()), "X Decode"},
        {x_decode({{"chromaSubsampling", {k420}}, {"lumaBitDepth", {k8}}, {"chromaBitDepth", {k8}}},
                  {{"grain", true}, {"stdProfileIdc", "STD_VIDEO_X_PROFILE_IDC_HIGH"}}),
         "X Decode (4:2:0 8-bit) High with grain"},  // member order is the codec's
        {x_decode(Json::object(), {{"grain", false}}), "X Decode without grain"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that a stray record is reported with the profile that
        // caused it.
        LogCapture capture;
        EXPECT_EQ(r.getVideoProfileNameFromVideoProfile(c.profile), c.expected) << c.profile.dump();
        EXPECT_EQ(capture.text(), "") << c.profile.dump();
        // The preset operation settles the codec in every case, whatever other members are present
        // or absent.
        EXPECT_EQ(r.getVideoCodecFromVideoProfile(c.profile).name, "X Decode");
    }
}

TEST(VideoProfileNames, UnrecognisedValuesAreLoggedAndStandForThemselves) {
    const VulkanRegistry& r = mini();
    LogCapture capture;
    // Three problems in one profile, each logged without ending the naming. Of the two subsampling
    // values the first gives "4:2:0", the unknown luma depth appears as its own text, the missing
    // chroma depth becomes "*", and the unknown profile value is appended unchanged.
    Json vp = x_decode(
        {{"chromaSubsampling", {k420, kMono}}, {"lumaBitDepth", {"VK_VIDEO_COMPONENT_BIT_DEPTH_16"}}},
        {{"stdProfileIdc", "STD_VIDEO_X_PROFILE_IDC_EXTREME"}});
    EXPECT_EQ(r.getVideoProfileNameFromVideoProfile(vp),
              "X Decode (4:2:0 VK_VIDEO_COMPONENT_BIT_DEPTH_16:*-bit) STD_VIDEO_X_PROFILE_IDC_EXTREME");
    // The messages print only the object under "profile", not the whole video profile around it,
    // so the expected text is made from that part.
    std::string profile_text = base::write_json(vp["profile"]);
    EXPECT_TRUE(
        capture.has("ERROR: Expected chromaSubsampling to only contain a single value in video profile:\n" +
                    profile_text));
    EXPECT_TRUE(capture.has("ERROR: Unrecognized lumaBitDepth in profile:\n" + profile_text));
    EXPECT_TRUE(
        capture.has("ERROR: Unrecognized profile struct member value for "
                    "'VkVideoDecodeXProfileInfoKHR::stdProfileIdc' in video "
                    "profile:\n" +
                    profile_text));
    // The JSON is indented by four blanks.
    EXPECT_THAT(capture.text(),
                ::testing::HasSubstr("profile:\n{\n    \"VkVideoProfileInfoKHR\": {\n        \""));

    capture.clear();
    // An empty list breaks the single-value rule just as two values do, but there is no first
    // value to fall back on, so the subsampling is left out of the name. The luma depth is absent
    // and gives "*".
    Json empty_list = x_decode({{"chromaSubsampling", Json::array()}, {"chromaBitDepth", {"VK_BOGUS"}}});
    EXPECT_EQ(r.getVideoProfileNameFromVideoProfile(empty_list), "X Decode (*:VK_BOGUS-bit)");
    EXPECT_TRUE(
        capture.has("ERROR: Expected chromaSubsampling to only contain a single value in video profile:\n" +
                    base::write_json(empty_list["profile"])));
    EXPECT_TRUE(capture.has("ERROR: Unrecognized chromaBitDepth in profile:\n" +
                            base::write_json(empty_list["profile"])));

    // An unknown codec operation: logged, then the structures decide.
    capture.clear();
    Json bogus = x_decode(Json::object(), {{"grain", true}});
    // Only the operation is spoiled. VkVideoDecodeXProfileInfoKHR is still in the profile, and it
    // leads the search by structure to X Decode.
    bogus["profile"]["VkVideoProfileInfoKHR"]["videoCodecOperation"] = "VK_VIDEO_CODEC_OPERATION_BOGUS";
    EXPECT_EQ(r.getVideoCodecFromVideoProfile(bogus).name, "X Decode");
    EXPECT_TRUE(capture.has("ERROR: Unrecognized videoCodecOperation in video profile:\n" +
                            base::write_json(bogus["profile"])));
}

TEST(VideoProfileNames, CodecFromStructuresWhenTheOperationIsMissing) {
    const VulkanRegistry& r = mini();
    auto codec = [&](Json vp) { return r.getVideoCodecFromVideoProfile(vp).name; };
    // There is no videoCodecOperation here, which forces the search by structure. The base
    // structure itself points to no codec, so the result depends on what each case adds under
    // capabilities or formats.
    Json base = {{"VkVideoProfileInfoKHR", {{"chromaSubsampling", {k420}}}}};
    // A specific codec wins over a non-specific one, in either order.
    EXPECT_EQ(codec({{"profile", base},
                     {"capabilities",
                      {{"VkVideoDecodeCapabilitiesKHR", Json::object()},
                       {"VkVideoDecodeXCapabilitiesKHR", Json::object()}}}}),
              "X Decode");
    EXPECT_EQ(codec({{"profile", base},
                     {"capabilities",
                      {{"VkVideoDecodeXCapabilitiesKHR", Json::object()},
                       {"VkVideoDecodeCapabilitiesKHR", Json::object()}}}}),
              "X Decode");
    // The first specific codec met stays.
    EXPECT_EQ(codec({{"profile", base},
                     {"capabilities",
                      {{"VkVideoEncodeXCapabilitiesKHR", Json::object()},
                       {"VkVideoDecodeXCapabilitiesKHR", Json::object()}}}}),
              "X Encode");
    // Format entries count too; a non-specific codec is kept when alone.
    EXPECT_EQ(codec({{"profile", base}, {"formats", {{{"VkVideoFormatXMapPropertiesKHR", Json::object()}}}}}),
              "X Encode");
    EXPECT_EQ(
        codec({{"profile", base}, {"capabilities", {{"VkVideoDecodeCapabilitiesKHR", Json::object()}}}}),
        "Decode");
    // Nothing known: the General codec, which is not one of the registry's.
    LogCapture capture;
    const VulkanVideoCodec& general = r.getVideoCodecFromVideoProfile({{"profile", base}});
    EXPECT_EQ(general.name, "General");
    EXPECT_FALSE(general.isSpecific());
    EXPECT_FALSE(r.videoCodecs.contains("General"));
    // Naming goes on without a known codec: the modifiers come from the base structure, so 4:2:0
    // still appears.
    EXPECT_EQ(r.getVideoProfileNameFromVideoProfile({{"profile", base}}), "General (4:2:0)");
    // Shapes that are not video profiles at all are survived.
    EXPECT_EQ(r.getVideoProfileNameFromVideoProfile(Json::array()), "General");
    // Each section has the wrong JSON type, a number or a string in place of an object or a list,
    // and is treated as if it held no structures.
    EXPECT_EQ(r.getVideoProfileNameFromVideoProfile({{"profile", 5}, {"capabilities", "x"}, {"formats", 3}}),
              "General");
    // A missing operation is not an error and leaves no record, unlike an unrecognised one.
    EXPECT_EQ(capture.text(), "");
}

// ---------------------------------------------------------------------------
// Format categories

Json format_entry(Json usage) {
    // Callers pass the usage as a braced list, which becomes a JSON array even for a single flag.
    return {{"VkVideoFormatPropertiesKHR",
             {{"format", "VK_FORMAT_G8_B8R8_2PLANE_420_UNORM"}, {"imageUsageFlags", usage}}}};
}

TEST(VideoFormatCategories, ByUsageAndRequiredCapabilities) {
    const VulkanRegistry& r = mini();
    const VulkanVideoCodec& x = *r.videoCodecs.find("X Decode");
    const VulkanVideoCodec& xe = *r.videoCodecs.find("X Encode");
    // Enough for Decode Output and DPB, which require no capability. The same object makes the Map
    // category fail further down.
    Json no_caps = Json::object();
    LogCapture capture;
    EXPECT_THAT(category_names(x.getVideoFormatCategoriesForFormat(
                    format_entry({"VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR"}), no_caps, r)),
                ElementsAre("Decode Output"));
    // The flags name DPB first, yet Decode Output comes first in the result: the order is that of
    // the codec's categories, not of the flags.
    EXPECT_THAT(category_names(x.getVideoFormatCategoriesForFormat(
                    format_entry({"VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR",
                                  "VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR"}),
                    no_caps, r)),
                ElementsAre("Decode Output", "DPB"));
    // X Encode took over the Map category from Encode together with its requirement, so the usage
    // flag alone is not enough and the capabilities must contain the MAP bit under flags.
    Json map_format = format_entry({"VK_IMAGE_USAGE_VIDEO_ENCODE_MAP_BIT_KHR"});
    Json caps = {{"VkVideoEncodeCapabilitiesKHR", {{"flags", {"VK_VIDEO_ENCODE_CAPABILITY_MAP_BIT_KHR"}}}}};
    EXPECT_THAT(category_names(xe.getVideoFormatCategoriesForFormat(map_format, caps, r)),
                ElementsAre("Map"));
    // A single (non-list) value must equal the required text.
    Json scalar_caps = {
        {"VkVideoEncodeCapabilitiesKHR", {{"flags", "VK_VIDEO_ENCODE_CAPABILITY_MAP_BIT_KHR"}}}};
    EXPECT_THAT(category_names(xe.getVideoFormatCategoriesForFormat(map_format, scalar_caps, r)),
                ElementsAre("Map"));
    EXPECT_EQ(capture.text(), "");

    // The records are listed in the order they are logged and without their line ends, which the
    // loop below adds.
    struct Failure {
        Json format;
        Json caps;
        std::vector<std::string> records;
    };
    // The structure and the member are there, but the list lacks the required value. This counts
    // the same as having no capabilities at all.
    Json other_caps = {
        {"VkVideoEncodeCapabilitiesKHR", {{"flags", {"VK_VIDEO_ENCODE_CAPABILITY_OTHER_BIT_KHR"}}}}};
    Json no_usage = {{"VkVideoFormatPropertiesKHR", {{"format", "VK_FORMAT_R8_UNORM"}}}};
    // Without the base structure there is no place to read the usage from, so this entry yields
    // two records, first for the structure and then for the missing flags.
    Json no_base = {{"VkVideoFormatXMapPropertiesKHR", Json::object()}};
    // A format that matches Map by usage but lacks the capability is logged as missing
    // prerequisites only. The record about an unrecognised category is kept for usage that matches
    // no category, such as SAMPLED alone.
    const Failure failures[] = {
        {map_format,
         no_caps,
         {"ERROR: Video format from category Map with missing prerequisites:\n" +
          base::write_json(map_format)}},
        {map_format,
         other_caps,
         {"ERROR: Video format from category Map with missing prerequisites:\n" +
          base::write_json(map_format)}},
        {format_entry({"VK_IMAGE_USAGE_SAMPLED_BIT"}),
         no_caps,
         {"ERROR: Unrecognized video format category for imageUsageFlags in video format:\n" +
          base::write_json(format_entry({"VK_IMAGE_USAGE_SAMPLED_BIT"}))}},
        {no_usage,
         no_caps,
         {"ERROR: Missing imageUsageFlags from video format:\n" + base::write_json(no_usage)}},
        {no_base,
         no_caps,
         {"ERROR: Did not find base video format properties in video format:\n" + base::write_json(no_base),
          "ERROR: Missing imageUsageFlags from video format:\n" + base::write_json(no_base)}},
    };
    for (const auto& f : failures) {
        capture.clear();
        EXPECT_THAT(xe.getVideoFormatCategoriesForFormat(f.format, f.caps, r), IsEmpty()) << f.format.dump();
        std::string expected;
        for (const auto& rec : f.records) expected += rec + "\n";
        // The whole log text is compared, so an additional record fails the test just as a missing
        // one does.
        EXPECT_EQ(capture.text(), expected);
    }
}

TEST(VideoFormatCategories, UsageConditionsAndSeveralRequirements) {
    const VulkanRegistry& r = mini();
    VulkanVideoFormat f;
    f.name = "Both";
    // "+" binds tighter than ",": the condition holds for A together with B, or for C alone. A by
    // itself meets neither alternative.
    f.usage = "A+B,C";
    EXPECT_TRUE(f.matchesImageUsageFlags({"A", "B"}));
    EXPECT_TRUE(f.matchesImageUsageFlags({"C"}));
    EXPECT_FALSE(f.matchesImageUsageFlags({"A"}));
    EXPECT_TRUE(f.hasRequiredCapabilities(Json::object(), r));  // no requirement: always
    // Each entry gives structure, member and value. The cases supply flags as a list, which must
    // contain F1 and may hold more, and mode as a single text, which must equal M1.
    f.requiredCaps = {{"VkCapsA", "flags", "F1"}, {"VkCapsB", "mode", "M1"}};
    struct Case {
        Json caps;
        bool expected;
    };
    const Case cases[] = {
        {{{"VkCapsA", {{"flags", {"F1", "F2"}}}}, {"VkCapsB", {{"mode", "M1"}}}}, true},
        {{{"VkCapsA", {{"flags", {"F2"}}}}, {"VkCapsB", {{"mode", "M1"}}}},
         false},  // every requirement counts
        {{{"VkCapsA", {{"flags", {"F1"}}}}, {"VkCapsB", {{"mode", "M2"}}}}, false},
        {{{"VkCapsA", {{"flags", {"F1"}}}}}, false},                                  // structure missing
        {{{"VkCapsA", {{"flags", {"F1"}}}}, {"VkCapsB", {{"other", "M1"}}}}, false},  // member missing
        {Json::array(), false},
    };
    // The last case passes an array in place of an object. No structure can be found in it, so the
    // answer is false and nothing is thrown.
    for (const auto& c : cases) EXPECT_EQ(f.hasRequiredCapabilities(c.caps, r), c.expected) << c.caps.dump();
}

// ---------------------------------------------------------------------------
// Without video.xml

TEST(VideoWithoutVideoRegistry, EmptyCodecMapsAndGeneralCodec) {
    ScratchDir dir;
    // Only vk.xml is copied into the new directory. The registry looks for video.xml beside the
    // file it is given, so this one finds none.
    std::string path = dir.write("vk.xml", testing::read_text(testing::mini_registry_path()));
    LogCapture capture;
    VulkanRegistry r(path);
    EXPECT_TRUE(capture.has("WARNING: Video registry file '" + dir.path() +
                            "/video.xml' does not exist, building without video support"));
    // All three maps stay empty, so neither an operation value nor a structure name can lead to a
    // codec, and both kinds of lookup below end at General.
    EXPECT_TRUE(r.videoCodecs.empty());
    EXPECT_TRUE(r.videoCodecsByValue.empty());
    EXPECT_TRUE(r.videoCodecsByStructName.empty());
    EXPECT_TRUE(r.externalTypes.count("StdVideoH264ProfileIdc"));
    EXPECT_FALSE(r.constants.contains("STD_VIDEO_H264_CPB_CNT_LIST_SIZE"));

    capture.clear();
    // The operation is looked up by value in an empty map and logged as unrecognised. The search
    // by structure then finds nothing either.
    Json with_op =
        x_decode({{"chromaSubsampling", {k420}}, {"lumaBitDepth", {k8}}, {"chromaBitDepth", {k8}}});
    EXPECT_EQ(r.getVideoCodecFromVideoProfile(with_op).name, "General");
    EXPECT_TRUE(capture.has("ERROR: Unrecognized videoCodecOperation in video profile:\n" +
                            base::write_json(with_op["profile"])));
    // With no operation there is nothing to report as unrecognised, so the log stays empty. With
    // the mini registry's video.xml loaded, this capability structure would have given Decode.
    Json without_op = {{"profile", {{"VkVideoProfileInfoKHR", {{"chromaSubsampling", {k420}}}}}},
                       {"capabilities", {{"VkVideoDecodeCapabilitiesKHR", Json::object()}}}};
    capture.clear();
    EXPECT_EQ(r.getVideoProfileNameFromVideoProfile(without_op), "General (4:2:0)");
    EXPECT_EQ(capture.text(), "");
}

// ---------------------------------------------------------------------------
// The real registry

TEST(RealVideoCodecs, EveryCodecOfTheRegistryWithItsStructures) {
    const VulkanRegistry& r = real_registry();
    // The file is read a second time, independently of the registry, so the expected names, values
    // and structures come from the XML itself and not from a list kept here.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(CAPLUME_REAL_REGISTRY, pugi::parse_default | pugi::parse_ws_pcdata));
    std::vector<std::string> names;
    size_t specific = 0;
    for (auto c : doc.child("registry").child("videocodecs").children("videocodec")) {
        names.push_back(c.attribute("name").value());
        const VulkanVideoCodec* codec = r.videoCodecs.find(names.back());
        ASSERT_NE(codec, nullptr) << names.back();
        // An absent attribute converts to false. Such a codec only groups others, so it is neither
        // counted nor expected in the map by value.
        if (auto v = c.attribute("value")) {
            ++specific;
            EXPECT_EQ(codec->value, v.value());
            // This compares addresses: the map by value has to point at the entry inside
            // videoCodecs, not at a copy of it.
            EXPECT_EQ(*r.videoCodecsByValue.find(v.value()), codec);
        }
        // Only the elements written directly under this codec are visited. Those it inherits from
        // the codec it extends are covered by the spot checks at the end.
        for (auto p : c.children("videoprofiles")) {
            const VulkanVideoProfileStruct* ps = codec->profileStructs.find(p.attribute("struct").value());
            ASSERT_NE(ps, nullptr) << names.back();
            EXPECT_TRUE(r.structs.contains(ps->structName)) << ps->structName;
            // The label count must equal the number of videoprofile elements, so a value that was
            // dropped, or merged with another under the same key, shows up here.
            for (auto m : p.children("videoprofilemember"))
                EXPECT_EQ(ps->members.find(m.attribute("name").value())->values.size(),
                          static_cast<size_t>(std::distance(m.children("videoprofile").begin(),
                                                            m.children("videoprofile").end())));
        }
        for (auto cap : c.children("videocapabilities"))
            EXPECT_TRUE(codec->capabilities.contains(cap.attribute("struct").value())) << names.back();
    }
    // Comparing the whole list catches codecs that were added or reordered, which the lookups in
    // the loop would not notice.
    EXPECT_EQ(r.videoCodecs.keys(), names);
    // Equal sizes mean that no two codecs share an operation value and that the map has no entries
    // beyond those counted.
    EXPECT_EQ(r.videoCodecsByValue.size(), specific);
    // A fixed number, to be raised when the registry file gains another codec with an operation
    // value.
    EXPECT_EQ(specific, 7u);  // decode: H.264, H.265, VP9, AV1; encode: H.264, H.265, AV1
    // Spot checks of the copied base codecs.
    const VulkanVideoCodec& h265e = *r.videoCodecs.find("H.265 Encode");
    EXPECT_TRUE(h265e.capabilities.contains("VkVideoEncodeCapabilitiesKHR"));
    EXPECT_THAT(h265e.formats.find("Quantization Delta Map")->properties.keys(),
                ElementsAre("VkVideoFormatQuantizationMapPropertiesKHR",
                            "VkVideoFormatH265QuantizationMapPropertiesKHR"));
    EXPECT_THAT(r.videoCodecs.find("Encode")->formats.find("Quantization Delta Map")->properties.keys(),
                ElementsAre("VkVideoFormatQuantizationMapPropertiesKHR"));
    EXPECT_THAT(r.enums.find("StdVideoH264ProfileIdc")->values->front(),
                "STD_VIDEO_H264_PROFILE_IDC_BASELINE");
    EXPECT_EQ(*r.constants.find("STD_VIDEO_H264_MAX_NUM_LIST_REF"), "32");
}

// Unlike x_decode, this presets no operation, so the caller decides whether the codec is found by
// value or by structure. With a null codec_struct the codec_members are ignored; with a name
// given, the structure is added even when its members are empty.
Json real_profile(Json base, const char* codec_struct = nullptr, Json codec_members = Json::object()) {
    Json profile = {{"VkVideoProfileInfoKHR", base}};
    if (codec_struct) profile[codec_struct] = codec_members;
    return {{"profile", profile}};
}

TEST(RealVideoCodecs, DisplayNames) {
    const VulkanRegistry& r = real_registry();
    LogCapture capture;
    Json h264 = real_profile({{"videoCodecOperation", "VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR"},
                              {"chromaSubsampling", {k420}},
                              {"lumaBitDepth", {k8}},
                              {"chromaBitDepth", {k8}}},
                             "VkVideoDecodeH264ProfileInfoKHR",
                             {{"stdProfileIdc", "STD_VIDEO_H264_PROFILE_IDC_MAIN"},
                              {"pictureLayout", "VK_VIDEO_DECODE_H264_PICTURE_LAYOUT_PROGRESSIVE_KHR"}});
    EXPECT_EQ(r.getVideoProfileNameFromVideoProfile(h264), "H.264 Decode (4:2:0 8-bit) Main progressive");

    // The depths differ on purpose: luma 10 and chroma 8 would read "10:8-bit", but monochrome
    // drops the chroma depth and leaves "10-bit". The false value gives the label "without film
    // grain support".
    Json av1_mono = real_profile({{"videoCodecOperation", "VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR"},
                                  {"chromaSubsampling", {kMono}},
                                  {"lumaBitDepth", {k10}},
                                  {"chromaBitDepth", {k8}}},
                                 "VkVideoDecodeAV1ProfileInfoKHR",
                                 {{"stdProfile", "STD_VIDEO_AV1_PROFILE_MAIN"}, {"filmGrainSupport", false}});
    EXPECT_EQ(r.getVideoProfileNameFromVideoProfile(av1_mono),
              "AV1 Decode (monochrome 10-bit) Main without film grain support");

    // Identical profiles (whatever their key order) share a name; a
    // different profile member gives another.
    Json h264_again = real_profile({{"chromaBitDepth", {k8}},
                                    {"lumaBitDepth", {k8}},
                                    {"chromaSubsampling", {k420}},
                                    {"videoCodecOperation", "VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR"}},
                                   "VkVideoDecodeH264ProfileInfoKHR",
                                   {{"pictureLayout", "VK_VIDEO_DECODE_H264_PICTURE_LAYOUT_PROGRESSIVE_KHR"},
                                    {"stdProfileIdc", "STD_VIDEO_H264_PROFILE_IDC_MAIN"}});
    EXPECT_EQ(r.getVideoProfileNameFromVideoProfile(h264_again), r.getVideoProfileNameFromVideoProfile(h264));
    // Only stdProfileIdc changes in this copy, so the difference between "Main" and "High" comes
    // from that one member.
    Json h264_high = h264;
    h264_high["profile"]["VkVideoDecodeH264ProfileInfoKHR"]["stdProfileIdc"] =
        "STD_VIDEO_H264_PROFILE_IDC_HIGH";
    EXPECT_EQ(r.getVideoProfileNameFromVideoProfile(h264_high),
              "H.264 Decode (4:2:0 8-bit) High progressive");

    // No operation in the base structure: the specific codec of a capability
    // structure wins over the generic decode structure listed before it.
    Json by_caps = real_profile({{"chromaSubsampling", {"VK_VIDEO_CHROMA_SUBSAMPLING_422_BIT_KHR"}},
                                 {"lumaBitDepth", {"VK_VIDEO_COMPONENT_BIT_DEPTH_12_BIT_KHR"}},
                                 {"chromaBitDepth", {"VK_VIDEO_COMPONENT_BIT_DEPTH_12_BIT_KHR"}}});
    // The capabilities stand beside "profile" and not inside it, and the search by structure
    // covers both places.
    by_caps["capabilities"] = {{"VkVideoDecodeCapabilitiesKHR", Json::object()},
                               {"VkVideoDecodeH265CapabilitiesKHR", Json::object()}};
    EXPECT_EQ(r.getVideoCodecFromVideoProfile(by_caps).name, "H.265 Decode");
    EXPECT_EQ(r.getVideoProfileNameFromVideoProfile(by_caps), "H.265 Decode (4:2:2 12-bit)");
    EXPECT_EQ(capture.text(), "");
}

TEST(RealVideoCodecs, FormatCategories) {
    const VulkanRegistry& r = real_registry();
    LogCapture capture;
    const VulkanVideoCodec& h265e = *r.videoCodecs.find("H.265 Encode");
    // The usage flag is what selects the category, and the capability below is what it requires.
    Json format = format_entry({"VK_IMAGE_USAGE_VIDEO_ENCODE_QUANTIZATION_DELTA_MAP_BIT_KHR"});
    format["VkVideoFormatH265QuantizationMapPropertiesKHR"] = Json::object();
    Json caps = {{"VkVideoEncodeCapabilitiesKHR",
                  {{"flags", {"VK_VIDEO_ENCODE_CAPABILITY_QUANTIZATION_DELTA_MAP_BIT_KHR"}}}}};
    auto categories = h265e.getVideoFormatCategoriesForFormat(format, caps, r);
    // Stops the test when the result is not exactly one category, because the next line reads
    // element 0.
    ASSERT_THAT(category_names(categories), ElementsAre("Quantization Delta Map"));
    EXPECT_TRUE(categories[0]->properties.contains("VkVideoFormatH265QuantizationMapPropertiesKHR"));
    const VulkanVideoCodec& av1d = *r.videoCodecs.find("AV1 Decode");
    // SAMPLED belongs to none of the categories, but beside the DPB flag it does no harm: a
    // category needs its own condition met and tolerates further flags.
    EXPECT_THAT(category_names(av1d.getVideoFormatCategoriesForFormat(
                    format_entry({"VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR", "VK_IMAGE_USAGE_SAMPLED_BIT"}),
                    Json::object(), r)),
                ElementsAre("DPB"));
    EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace caplume::gen
