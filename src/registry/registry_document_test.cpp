/*
 * Checks how registry files are located, parsed and filtered by API, and how video codec elements
 * are read from a parsed document. The failure tests turn a thrown base::Error into its message
 * through one helper and compare the whole text, so a change of wording in the loader shows up
 * here. Cases about files build their inputs in a temporary directory, while the others parse XML
 * literals held in memory. The nesting tests generate chains 100,000 elements deep to check that
 * filtering, reading and walking get through them without exhausting the call stack.
 */
#include "registry/registry_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/error.h"
#include "base/file_io.h"
#include "base/temp_dir.h"
#include "registry/test_support.h"
#include "registry/videocodecs_reader.h"
#include "registry/xml_util.h"

namespace caplume::registry {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Runs f and returns the message of the base::Error it throws, checking on the way that the status
// is 1. The fixed text "(no error)" stands for a normal return, so one string comparison covers
// success and failure. Another exception type is not caught here and fails the calling test.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const base::Error& e) {
        EXPECT_EQ(e.status(), 1);
        return e.what();
    }
    return "(no error)";
}

// Both models read video.xml from the directory of the registry file they
// are given, whatever that file is called.
TEST(RegistryFiles, VideoRegistryIsTheVideoXmlBesideTheRegistry) {
    // The pairs cover a relative, an absolute and a bare path, file names other than vk.xml, and a
    // directory whose own name contains "vk.xml". The last kind would break a plain text
    // replacement: "/x/vk.xml.d/vk.xml" must change only in its final component.
    const std::pair<const char*, const char*> cases[] = {
        {"regs/vk.xml", "regs/video.xml"},
        {"/a/b/vk.xml", "/a/b/video.xml"},
        {"vk.xml", "video.xml"},
        {"my_vk.xml", "video.xml"},
        {"dir/registry.xml", "dir/video.xml"},
        {"/x/vk.xml.d/vk.xml", "/x/vk.xml.d/video.xml"},
        {"../vk.xml", "../video.xml"},
    };
    for (const auto& [registry, video] : cases) EXPECT_EQ(video_registry_path(registry), video) << registry;
}

TEST(RegistryFiles, InstalledRegistryAndTheRegistryACommandReads) {
    // The first candidate is the answer both when it exists and when neither candidate does, so
    // this holds in a build tree with or without the copied registry.
    EXPECT_EQ(installed_registry_path(), base::executable_dir() / "share/caplume/registry/vk.xml");
    base::TempDir tmp;
    // The content does not matter to path resolution, which only needs an existing file; nothing
    // here parses it.
    std::string good = tmp.write("vk.xml", "<registry/>");
    EXPECT_EQ(resolve_registry_path(good), good);
    EXPECT_EQ(resolve_registry_path(std::nullopt, std::filesystem::path(good)), good);
    // A directory exists but is not a file, so it gets the same message as a missing alternative.
    // The message for the installed registry is a different one, because there the user gave no
    // path.
    EXPECT_EQ(error_of([&] { resolve_registry_path(tmp.path()); }),
              "The provided alternative XML file does not exist or is not a file: " + tmp.path());
    EXPECT_EQ(error_of([&] { resolve_registry_path(std::nullopt, std::filesystem::path(tmp / "none.xml")); }),
              "The vk.xml installed with caplume could not be found at " + (tmp / "none.xml") +
                  ": the installation is broken");
}

TEST(RegistryFiles, LoadingFailuresNameTheFileAndTheReason) {
    base::TempDir tmp;
    std::string good = tmp.write("good/vk.xml", "<?xml version=\"1.0\"?>\n<registry><types/></registry>\n");
    // Written only so that "dir" exists as a directory, for the directory case and for the link
    // that points to it.
    tmp.write("dir/x", "");
    std::filesystem::create_symlink(good, tmp / "link.xml");
    std::filesystem::create_symlink(tmp / "dir", tmp / "dirlink.xml");
    // An assertion rather than an expectation: without the FIFO its case would fail with the
    // message for a missing file and hide the real cause.
    ASSERT_EQ(::mkfifo((tmp / "fifo.xml").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
        std::string error;  // empty: loads
    };
    // The initialisers also create the files, since tmp.write returns the path it wrote. In the
    // expected texts "/" binds tighter than "+", so each tmp / "name" is joined first and then
    // concatenated. Parse offsets count bytes from zero: the 17 bytes of "this is { not xml" hold
    // no element, so the error is at their end, 17, while the 23 bytes of the cut file fail at the
    // last one, 22. The binary text needs its explicit length 4 because it starts with a zero
    // byte.
    const Case cases[] = {
        {"good file", good, ""},
        {"symbolic link to a good file", tmp / "link.xml", ""},
        {"missing", tmp / "none.xml", "Registry file '" + tmp / "none.xml" + "' does not exist"},
        {"directory", tmp / "dir", "Registry file '" + tmp / "dir" + "' is a directory"},
        {"link to a directory", tmp / "dirlink.xml",
         "Registry file '" + tmp / "dirlink.xml" + "' is a directory"},
        // Reading a FIFO would wait for a writer forever.
        {"FIFO", tmp / "fifo.xml", "Registry file '" + tmp / "fifo.xml" + "' is not a regular file"},
        {"device", "/dev/zero", "Registry file '/dev/zero' is not a regular file"},
        {"not XML", tmp.write("notxml.xml", "this is { not xml"),
         "Cannot parse registry " + tmp / "notxml.xml" + ": No document element found at offset 17"},
        {"empty", tmp.write("empty.xml", ""),
         "Cannot parse registry " + tmp / "empty.xml" + ": No document element found at offset 0"},
        {"truncated", tmp.write("cut.xml", "<registry><types><type>"),
         "Cannot parse registry " + tmp / "cut.xml" + ": Start-end tags mismatch at offset 22"},
        {"binary", tmp.write("bin.xml", std::string("\x00\xff\xfe<", 4)),
         "Cannot parse registry " + tmp / "bin.xml" + ": No document element found at offset 4"},
        {"another root", tmp.write("html.xml", "<html><registry/></html>"),
         "Registry file '" + tmp / "html.xml" + "' has no <registry> root element"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared outside the lambda so that the loaded document is still there for the checks
        // after error_of returns.
        std::unique_ptr<pugi::xml_document> doc;
        std::string err = error_of([&] { doc = load_registry_document(c.path); });
        if (c.error.empty()) {
            EXPECT_EQ(err, "(no error)");
            // Stops before the dereference below when loading returned no document.
            ASSERT_TRUE(doc);
            EXPECT_TRUE(doc->child("registry").child("types"));
        } else {
            EXPECT_EQ(err, c.error);
        }
    }
    // The video registry says so.
    EXPECT_EQ(error_of([&] { load_registry_document(tmp / "none.xml", "video registry"); }),
              "Video registry file '" + tmp / "none.xml" + "' does not exist");
    // Reuses notxml.xml, which the table above wrote while it was initialised. Only the words
    // naming the kind of registry change; reason and offset stay the same.
    EXPECT_EQ(
        error_of([&] { load_registry_document(tmp / "notxml.xml", "video registry"); }),
        "Cannot parse video registry " + tmp / "notxml.xml" + ": No document element found at offset 17");
    // Text held in memory.
    EXPECT_EQ(error_of([] { parse_registry_text("<registry>"); }),
              "Cannot parse registry text: Start-end tags mismatch at offset 9");
    // Well-formed XML with the wrong root passes the parser and is refused by the separate root
    // check, so this message carries no offset.
    EXPECT_EQ(error_of([] { parse_registry_text("<other/>"); }),
              "Registry text has no <registry> root element");
}

TEST(RegistryFiles, DocumentsKeepWhitespaceText) {
    // The blank between a member's type and its name is text the readers need.
    auto doc = parse_registry_text("<registry><member><type>int</type> <name>x</name></member></registry>");
    // By default pugixml drops text nodes that hold only blanks. The next sibling would then be
    // the <name> element, whose value() is "", and the comparison with " " below would fail.
    pugi::xml_node type = doc->child("registry").child("member").child("type");
    ASSERT_TRUE(type.next_sibling());
    EXPECT_STREQ(type.next_sibling().value(), " ");
}

// "vulkan" is a prefix of both "vulkansc" and "vulkan2", so a substring search would give wrong
// matches. Entries are compared untrimmed, which is why " vulkan" does not match, and an empty
// list differs from an absent one: it matches nothing.
TEST(ApiFilter, NamesMatchWholeListEntries) {
    EXPECT_TRUE(apiNameMatch("vulkan", "vulkan,vulkansc"));
    EXPECT_TRUE(apiNameMatch("vulkansc", "vulkan,vulkansc"));
    EXPECT_TRUE(apiNameMatch("vulkan", std::nullopt));
    EXPECT_FALSE(apiNameMatch(std::nullopt, "vulkan"));
    EXPECT_FALSE(apiNameMatch("vulkan", "vulkan2"));
    EXPECT_FALSE(apiNameMatch("vulkan", " vulkan"));
    EXPECT_FALSE(apiNameMatch("vulkan", ""));
}

TEST(ApiFilter, RemovesOtherApisAtAnyDepth) {
    // <inner> lists the wanted API but sits in <drop>, which does not, so it goes with its parent.
    // <b> has "vulkanbase", which must not count as "vulkan"; <d> matches through its second
    // entry, and <e> stays because it has no list at all.
    auto doc = parse_registry_text(R"(<registry>
        <a api="vulkan"><keep/><drop api="vulkansc"><inner api="vulkan"/></drop></a>
        <b api="vulkansc,vulkanbase"/><c api=""/><d api="vulkansc,vulkan"/><e/>
    </registry>)");
    stripNonmatchingAPIs(doc->child("registry"), "vulkan");
    // Collects the remaining element names in document order at any depth. The is_element test is
    // needed because the parser keeps the blanks between the tags as text nodes.
    std::vector<std::string> left;
    for (pugi::xml_node n = doc->child("registry").first_child(); n;
         n = next_in_walk(doc->child("registry"), n))
        if (is_element(n)) left.push_back(n.name());
    EXPECT_THAT(left, ElementsAre("a", "keep", "d", "e"));
}

// A hostile registry nested 100,000 levels deep, inside elements that are
// kept and inside one that is removed: filtering must neither recurse nor
// leave anything of the removed part.
TEST(ApiFilter, SurvivesDeepNesting) {
    const int depth = 100000;
    std::string deep;
    for (int i = 0; i < depth; ++i) deep += "<n>";
    // The innermost element is one that the filter has to remove, so a filter that gives up before
    // the bottom of the chain is noticed.
    deep += "<leaf api=\"vulkansc\"/>";
    for (int i = 0; i < depth; ++i) deep += "</n>";
    auto doc = parse_registry_text("<registry><kept api=\"vulkan\">" + deep +
                                   "</kept><gone api=\"vulkansc\">" + deep + "</gone></registry>");
    stripNonmatchingAPIs(doc->child("registry"), "vulkan");
    pugi::xml_node root = doc->child("registry");
    EXPECT_FALSE(root.child("gone"));
    int levels = 0;
    // Goes down with a loop, since a recursive descent in the test could itself run out of stack.
    // When it ends, n is the innermost <n>, the former parent of <leaf>.
    pugi::xml_node n = root.child("kept");
    while (n.child("n")) n = n.child("n"), ++levels;
    EXPECT_EQ(levels, depth);
    EXPECT_FALSE(n.child("leaf"));
}

// The object model's reader and walk on a registry whose elements nest
// 100,000 levels deep: they read it or fail with an Error, never crash.
TEST(ApiFilter, ObjectModelReaderSurvivesDeepNesting) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<n>";
    for (int i = 0; i < 100000; ++i) deep += "</n>";
    // Puts the chain in three places: inside a struct member, inside the <require> block that
    // names the struct, and inside a feature of another API.
    std::string xml =
        R"(<registry><types><type category="struct" name="VkX"><member><type>uint32_t</type> )"
        R"(<name>x</name>)" +
        deep +
        R"(</member></type></types>)"
        R"(<feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><require><type name="VkX"/>)" +
        deep + R"(</require></feature><feature api="vulkansc" name="VKSC_VERSION_1_0" number="1.0">)" + deep +
        R"(</feature></registry>)";
    testing::Fixture f(xml);
    f.run();
    // index_of returns -1 for an event that was not recorded. VkX must be emitted despite the
    // chain in its member, and the vulkansc feature must not even begin.
    EXPECT_GE(f.gen.index_of("type VkX"), 0);
    EXPECT_EQ(f.gen.index_of("begin VKSC_VERSION_1_0"), -1);
}

TEST(VideoCodecsReader, ReadsEveryCodecWithItsChildrenInDocumentOrder) {
    auto doc = parse_registry_text(R"(<registry><videocodecs>
        <videocodec name="Decode">
            <videoformat name="Decode Output" usage="VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR">
                <videoformatproperties struct="VkVideoFormatPropertiesKHR"/>
            </videoformat>
        </videocodec>
        <videocodec name="Widget Decode" extend="Decode" value="VK_VIDEO_CODEC_OPERATION_DECODE_WIDGET_BIT_KHR">
            <videoprofiles struct="VkVideoDecodeWidgetProfileInfoKHR">
                <videoprofilemember name="stdProfileIdc">
                    <videoprofile value="STD_WIDGET_MAIN" name="Main"/>
                    <videoprofile value="STD_WIDGET_HIGH" name="High"/>
                </videoprofilemember>
            </videoprofiles>
            <videocapabilities struct="VkVideoDecodeWidgetCapabilitiesKHR"/>
            <videoformat extend="Decode Output">
                <videorequirecapabilities struct="VkVideoDecodeCapabilitiesKHR" member="flags" value="A+B"/>
                <videoformatproperties struct="VkWidgetFormatPropertiesKHR"/>
            </videoformat>
            <videoformat usage="nameless"/>
        </videocodec>
    </videocodecs></registry>)");
    // The document stays in scope for the whole test, so the result may be inspected whether or
    // not it refers to the document's text.
    std::vector<VideoCodecElement> codecs = read_videocodecs(doc->child("registry"));
    ASSERT_EQ(codecs.size(), 2u);
    const VideoCodecElement& base = codecs[0];
    EXPECT_EQ(base.name, "Decode");
    // An attribute missing from the element reads as an empty optional, not as an empty string.
    EXPECT_FALSE(base.value);
    EXPECT_FALSE(base.extend);
    ASSERT_EQ(base.formats.size(), 1u);
    EXPECT_EQ(base.formats[0].name, "Decode Output");
    EXPECT_EQ(base.formats[0].usage, "VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR");
    EXPECT_THAT(base.formats[0].properties, ElementsAre("VkVideoFormatPropertiesKHR"));

    const VideoCodecElement& widget = codecs[1];
    EXPECT_EQ(widget.value, "VK_VIDEO_CODEC_OPERATION_DECODE_WIDGET_BIT_KHR");
    EXPECT_EQ(widget.extend, "Decode");
    ASSERT_EQ(widget.profiles.size(), 1u);
    EXPECT_EQ(widget.profiles[0].structName, "VkVideoDecodeWidgetProfileInfoKHR");
    ASSERT_EQ(widget.profiles[0].members.size(), 1u);
    EXPECT_EQ(widget.profiles[0].members[0].name, "stdProfileIdc");
    // Each pair holds the value attribute first and the name second, in the order of the elements.
    EXPECT_THAT(widget.profiles[0].members[0].values,
                ElementsAre(Pair("STD_WIDGET_MAIN", "Main"), Pair("STD_WIDGET_HIGH", "High")));
    EXPECT_THAT(widget.capabilities, ElementsAre("VkVideoDecodeWidgetCapabilitiesKHR"));
    ASSERT_EQ(widget.formats.size(), 2u);
    EXPECT_FALSE(widget.formats[0].name);
    EXPECT_EQ(widget.formats[0].extend, "Decode Output");
    ASSERT_EQ(widget.formats[0].requiredCaps.size(), 1u);
    EXPECT_EQ(widget.formats[0].requiredCaps[0].structName, "VkVideoDecodeCapabilitiesKHR");
    EXPECT_EQ(widget.formats[0].requiredCaps[0].member, "flags");
    // The expression is handed over as written; the reader does not split it at the "+".
    EXPECT_EQ(widget.formats[0].requiredCaps[0].value, "A+B");
    EXPECT_THAT(widget.formats[0].properties, ElementsAre("VkWidgetFormatPropertiesKHR"));
    // A format with neither name nor extend is still kept as an entry, so the list matches the
    // elements one to one.
    EXPECT_FALSE(widget.formats[1].name);
    EXPECT_FALSE(widget.formats[1].extend);

    // The temporary document lives until the end of the full expression, long enough for the call
    // and for empty(). A registry without <videocodecs> gives an empty list, not an error.
    EXPECT_TRUE(read_videocodecs(parse_registry_text("<registry/>")->child("registry")).empty());
}

}  // namespace
}  // namespace caplume::registry
