// The documentation generator on small profile sets against the real
// registry: the golden document of a two-profile input, the Markdown tables
// as a GFM parser reads them, hostile text from profiles, and the faults the
// generator mends (cycles, repeated required profiles, merged lists).
#include "gen/doc/doc_generator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <pugixml.hpp>

#include "base/error.h"
#include "base/text.h"
#include "gen/gen_test_support.h"
#include "gen/golden.h"

namespace caplume::gen {
namespace {

using base::Json;
using ::testing::HasSubstr;
using testing::LogCapture;
using ::testing::Not;
using testing::real_registry;
using testing::ScratchDir;

const std::string kTwoProfiles = std::string(CAPLUME_TESTDATA_DIR) + "/gen/doc/two_profiles";
const std::string kExamples = std::string(CAPLUME_SOURCE_DIR) + "/examples";

std::string document_of(const std::string& path, const std::optional<NameList>& filter = std::nullopt) {
    VulkanProfilesFiles files(real_registry(), path, filter);
    return VulkanProfilesDocGenerator(real_registry(), files).text();
}

// A profile file holding `profiles` and `capabilities`.
std::string profile_file(const Json& profiles, const Json& capabilities) {
    Json doc = Json::object();
    doc["$schema"] = "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#";
    doc["capabilities"] = capabilities;
    doc["profiles"] = profiles;
    return doc.dump(4);
}

Json profile(const std::string& api, const Json& caps, const Json& required = Json::array()) {
    Json p = {
        {"version", 1}, {"api-version", api}, {"label", "L"}, {"description", "D"}, {"capabilities", caps}};
    if (!required.empty()) p["profiles"] = required;
    return p;
}

// Cells of a Markdown table line as the GFM table rule splits it: at bars
// that no backslash escapes, without the outer bars.
size_t source_cells(std::string_view line) {
    size_t bars = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] == '|') {
            ++bars;
        }
    }
    return bars - 1;
}

// Parses `markdown` with cmark-gfm and checks the tables a reader sees: every
// line that starts with a bar belongs to a table the parser recognised; the
// header and every row have the header's column count in the source (a
// section row has one bold cell); no HTML reaches a cell except the hover
// spans the generator writes.
// The document tree cmark-gfm reads from `markdown` with the given extensions
// (as XML), or a failure.
::testing::AssertionResult parse_gfm(const std::string& markdown, const std::string& extensions,
                                     pugi::xml_document& doc) {
    ScratchDir dir;
    std::string md = dir.write("doc.md", markdown);
    std::string command = "cmark-gfm " + extensions + " --sourcepos -t xml '" + md + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return ::testing::AssertionFailure() << "cannot run cmark-gfm";
    std::string xml;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) xml.append(buf, n);
    if (pclose(pipe) != 0)
        return ::testing::AssertionFailure() << "cmark-gfm failed (is it installed? scripts/setup)";
    if (!doc.load_string(xml.c_str())) return ::testing::AssertionFailure() << "cmark-gfm gave no XML";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult renders_as_gfm_tables(const std::string& markdown) {
    pugi::xml_document doc;
    if (auto parsed = parse_gfm(markdown, "-e table", doc); !parsed) return parsed;

    std::vector<std::string> lines = base::split(markdown, '\n');
    std::vector<bool> in_table(lines.size() + 1, false);
    auto line_of = [](pugi::xml_node n) { return std::stoul(n.attribute("sourcepos").value()); };
    size_t tables = 0;
    for (pugi::xpath_node t : doc.select_nodes("//table")) {
        ++tables;
        pugi::xml_node table = t.node();
        pugi::xml_node header = table.child("table_header");
        size_t columns =
            std::distance(header.children("table_cell").begin(), header.children("table_cell").end());
        size_t first = line_of(header);
        in_table[first] = in_table[first + 1] = true;  // the header and its separator
        if (source_cells(lines[first - 1]) != columns || source_cells(lines[first]) != columns)
            return ::testing::AssertionFailure()
                   << "header or separator of line " << first << " does not have " << columns
                   << " cells: " << lines[first - 1];
        for (pugi::xml_node row : table.children("table_row")) {
            size_t n = line_of(row);
            in_table[n] = true;
            size_t cells = source_cells(lines[n - 1]);
            bool section = cells == 1 && row.first_child().first_child().name() == std::string("strong");
            if (cells != columns && !section)
                return ::testing::AssertionFailure()
                       << "line " << n << " has " << cells << " cells, its header " << columns << ": "
                       << lines[n - 1];
        }
    }
    for (size_t i = 0; i < lines.size(); ++i)
        if (base::starts_with(lines[i], "|") && !in_table[i + 1])
            return ::testing::AssertionFailure()
                   << "line " << i + 1 << " is outside every table: " << lines[i];
    if (tables == 0) return ::testing::AssertionFailure() << "no table";
    for (pugi::xpath_node h : doc.select_nodes("//table//html_inline")) {
        std::string text = h.node().text().get();
        bool span = (base::starts_with(text, "<span title=\"") && base::ends_with(text, "\">")) ||
                    text == "</span>" || text == "<br>";
        if (!span) return ::testing::AssertionFailure() << "HTML in a table cell: " << text;
    }
    return ::testing::AssertionSuccess();
}

TEST(DocGenerator, GoldenTwoProfiles) {
    LogCapture log(base::Level::Error);
    std::string text = document_of(kTwoProfiles);
    EXPECT_TRUE(gen::testing::matches_golden(text, "doc/two_profiles.md"));
    EXPECT_EQ(log.text(), "");
}

// Lines of the golden input's document that carry each rule.
TEST(DocGenerator, TwoProfilesRows) {
    LogCapture log(base::Level::Error);
    std::string text = document_of(kTwoProfiles);
    const std::string link = "(https://registry.khronos.org/registry/vulkan/specs/1.1-extensions/man/html/";
    const std::string lines[] = {
        // header and separator: one column per profile
        "| Profiles | VP_TAVRUNE_base_1_1 | VP_TAVRUNE_plus_1_3 |",
        "|----------|---------------------|---------------------|",
        "| Required API version | 1.1.0 | 1.3.0 |",
        "| Required profiles | - | VP_TAVRUNE_base_1_1 |",
        "| Fallback profiles | - | - |",
        // promoted into 1.2: core for the 1.3 profile, missing for the 1.1 one
        "| [VK_KHR_timeline_semaphore]" + link + "VK_KHR_timeline_semaphore.html) | :x: | 1.2 Core |",
        // the feature of the 1.2 bundle: exact in 1.2, equivalent in the extension's section
        "| [timelineSemaphore]" + link +
            "VkPhysicalDeviceTimelineSemaphoreFeatures.html) | :x: | <span title=\"defined in "
            "VkPhysicalDeviceVulkan12Features (Vulkan 1.2)\">:heavy_check_mark:</span> |",
        "| [timelineSemaphore]" + link +
            "VkPhysicalDeviceTimelineSemaphoreFeatures.html) | :x: | <span title=\"equivalent defined in "
            "VkPhysicalDeviceVulkan12Features (Vulkan 1.2)\">:warning:</span> |",
        // the required profile's limit is inherited, the later block wins; reals keep their fraction
        "| [maxImageDimension2D (max)]" + link +
            "VkPhysicalDeviceLimits.html) | <span title=\"defined in VkPhysicalDeviceProperties (Vulkan "
            "1.0)\">4096</span> | <span title=\"defined in VkPhysicalDeviceProperties (Vulkan "
            "1.0)\">8192</span> |",
        "| [maxSamplerAnisotropy (max)]" + link +
            "VkPhysicalDeviceLimits.html) | - | <span title=\"defined in VkPhysicalDeviceProperties (Vulkan "
            "1.0)\">16.0</span> |",
        // the queue family of the 1.3 profile only; flag names joined by an escaped bar
        "| **Queue family #0** |",
        "| [queueFlags]" + link +
            "VkQueueFamilyProperties.html) |  | <span title=\"defined in "
            "VkQueueFamilyProperties (Vulkan 1.0)\">(VK_QUEUE_GRAPHICS_BIT \\| "
            "VK_QUEUE_COMPUTE_BIT)</span> |",
        "| **VK_FORMAT_R8G8B8A8_UNORM** |",
        "| [optimalTilingFeatures]" + link +
            "VkFormatProperties3.html) | <span title=\"defined in VkFormatProperties (Vulkan "
            "1.0)\">(VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)</span> | <span title=\"defined in "
            "VkFormatProperties "
            "(Vulkan 1.0)\">(VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)</span> |",
    };
    std::vector<std::string> doc_lines = base::split(text, '\n');
    for (const std::string& line : lines)
        EXPECT_NE(std::find(doc_lines.begin(), doc_lines.end(), line), doc_lines.end()) << line;
}

TEST(DocGenerator, OutputsRenderAsGfmTables) {
    LogCapture log(base::Level::Error);
    for (const std::string& input : {kTwoProfiles, kExamples}) {
        SCOPED_TRACE(input);
        std::string text = document_of(input);
        EXPECT_TRUE(renders_as_gfm_tables(text));
        // every section is there
        for (const char* heading :
             {"## Vulkan Profiles List", "## Vulkan Profiles Extensions", "## Vulkan Profile Features",
              "## Vulkan Profile Limits (Properties)", "## Vulkan Profile Queue Families",
              "## Vulkan Profile Formats", "## Vulkan Profile Video Profiles"})
            EXPECT_THAT(text, HasSubstr(std::string("\n") + heading + "\n"));
    }
    // The examples' video profile has its subsections.
    std::string examples = document_of(kExamples);
    EXPECT_THAT(examples, HasSubstr("#### Video Profile Definition\n\n| Profile member | Value |\n"));
    EXPECT_THAT(examples, HasSubstr("#### Video Capabilities"));
}

// A checker that passes everything would make the two tests above useless.
TEST(DocGenerator, GfmCheckCatchesBrokenTables) {
    const std::string good = "| Profiles | A |\n|----------|---|\n| **s** |\n| x | 1 |\n";
    EXPECT_TRUE(renders_as_gfm_tables(good));
    const std::string broken[] = {
        "| Profiles | A |\n|----------|---|\n| x | 1 | 2 |\n",                 // an extra cell
        "| Profiles | A\\|B |\n|----------|--|--|\n| x | 1 |\n",               // separator split by a bar
        "| Profiles | A |\n|----------|---|\n| x | <script>a</script> |\n",    // markup in a cell
        "| Profiles | A |\n|----------|---|\n| x | 1 |\n\ntext\n| y | 2 |\n",  // a row outside the table
    };
    for (const std::string& md : broken) EXPECT_FALSE(renders_as_gfm_tables(md)) << md;
}

// Text from a profile never breaks a table or reaches the page as markup.
TEST(DocGenerator, HostileProfileText) {
    struct Case {
        const char* what;
        Json profiles;
        Json capabilities;
        std::vector<std::string> absent;   // raw text that must not appear
        std::vector<std::string> present;  // its escaped form
    };
    const Json block = {{"b", Json::object()}};
    const Case cases[] = {
        {"profile name",
         {{"VP_X_a|b\"c<script>x</script>", profile("1.0.0", {"b"})}},
         block,
         {"<script>"},
         {"| VP_X_a\\|b\"c&lt;script&gt;x&lt;/script&gt; |"}},
        {"label and description",
         {{"VP_X_p",
           {{"version", 1},
            {"api-version", "1.0.0"},
            {"label", "two\nlines | <b>bold</b>"},
            {"description", "say \"hi\" & <img src=x onerror=alert(1)>"},
            {"capabilities", {"b"}}}}},
         block,
         {"<b>", "<img src=x"},
         {"two<br>lines \\| &lt;b&gt;bold&lt;/b&gt;", "say \"hi\" &amp; &lt;img src=x onerror=alert(1)&gt;"}},
        {"fallback names",
         {{"VP_X_p",
           {{"version", 1},
            {"api-version", "1.0.0"},
            {"label", "L"},
            {"description", "D"},
            {"fallback", {"VP_|<i>"}},
            {"capabilities", {"b"}}}}},
         block,
         {"<i>"},
         {"| VP\\_\\|&lt;i&gt; |"}},
        {"string limit value",
         {{"VP_X_p", profile("1.0.0", {"b"})}},
         {{"b",
           {{"properties",
             {{"VkPhysicalDeviceProperties",
               {{"limits", {{"maxImageDimension2D", "8|<u>\n\"q\"</u>"}}}}}}}}}},
         {"<u>"},
         {">8\\|&lt;u&gt;<br>\"q\"&lt;/u&gt;</span>"}},
        {"format name and queue family structure",
         {{"VP_X_p", profile("1.0.0", {"b"})}},
         {{"b",
           {{"formats", {{"VK_FORMAT_|<em>", {{"VkFormatProperties", {{"linearTilingFeatures", {"A|B"}}}}}}}},
            {"queueFamiliesProperties", {{{"Vk\"Q|<s>", {{"queueCount", 1}}}}}}}}},
         {"<em>", "<s>", "title=\"defined in Vk\"Q"},
         {"| **VK_FORMAT\\_\\|&lt;em&gt;** |", "man/html/Vk%22Q%7C%3Cs%3E.html",
          "title=\"defined in Vk&quot;Q&#124;&lt;s&gt; (Vulkan 1.0)\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("p.json", profile_file(c.profiles, c.capabilities));
        LogCapture log(base::Level::Critical);
        std::string text = document_of(dir.path());
        EXPECT_TRUE(renders_as_gfm_tables(text));
        for (const std::string& a : c.absent) EXPECT_THAT(text, Not(HasSubstr(a)));
        for (const std::string& p : c.present) EXPECT_THAT(text, HasSubstr(p));
    }
}

// Markdown's inline syntax in a profile's text stays text, as GitHub renders
// it (tables, bare-URL links, strike-through): a profile can put no link, no
// remote image and no emphasis into the document. (An e-mail address stays
// a mailto link to the address the reader sees: GitHub finds it after
// escapes are read.)
TEST(DocGenerator, ProfileTextMakesNoInlineMarkdown) {
    ScratchDir dir;
    dir.write(
        "p.json",
        profile_file({{"VP_X_p",
                       {{"version", 1},
                        {"api-version", "1.0.0"},
                        {"label", "![i](https://e.example/x.png) [l](https://e.example/) www.e.example"},
                        {"description", "*a* _b_ `c` ~~d~~ m@e.example https://e.example/y __e__"},
                        {"capabilities", {"b"}}}}},
                     {{"b", Json::object()}}));
    LogCapture log(base::Level::Critical);
    std::string text = document_of(dir.path());
    EXPECT_THAT(text, HasSubstr("e.example"));  // the text itself is there
    pugi::xml_document doc;
    ASSERT_TRUE(parse_gfm(text, "-e table -e autolink -e strikethrough", doc));
    // The profile's text is in the tables; the document's own header has
    // an image and the legends emphasis and code of their own.
    for (const char* markup :
         {"//table//image", "//table//emph", "//table//code", "//table//strikethrough",
          "//table//strong[text = 'e']",
          "//link[contains(@destination, 'e.example') and @destination != 'mailto:m@e.example']"})
        EXPECT_TRUE(doc.select_nodes(markup).empty()) << markup;
    EXPECT_TRUE(renders_as_gfm_tables(text));
}

// Faults of a plain reading of the rules, mended.
TEST(DocGenerator, RequiredProfilesAndListsMerge) {
    ScratchDir dir;
    // A requires B and C, both require D: D is named once, and its queue
    // family and its flags are not doubled; two blocks of one profile give
    // one flag list.
    const Json qf = {{{"VkQueueFamilyProperties", {{"queueCount", 1}}}}};
    const Json caps = {
        {"d", {{"queueFamiliesProperties", qf}}},
        {"e1",
         {{"properties",
           {{"VkPhysicalDeviceProperties",
             {{"limits",
               {{"framebufferColorSampleCounts", {"VK_SAMPLE_COUNT_4_BIT", "VK_SAMPLE_COUNT_1_BIT"}}}}}}}}}},
        {"e2",
         {{"properties",
           {{"VkPhysicalDeviceProperties",
             {{"limits", {{"framebufferColorSampleCounts", {"VK_SAMPLE_COUNT_1_BIT"}}}}}}}}}},
        {"empty", Json::object()}};
    const Json profiles = {{"VP_X_a", profile("1.0.0", {"empty"}, {"VP_X_b", "VP_X_c"})},
                           {"VP_X_b", profile("1.0.0", {"empty"}, {"VP_X_d"})},
                           {"VP_X_c", profile("1.0.0", {"empty"}, {"VP_X_d"})},
                           {"VP_X_d", profile("1.0.0", {"d"})},
                           {"VP_X_e", profile("1.0.0", {"e1", "e2"})}};
    dir.write("p.json", profile_file(profiles, caps));
    LogCapture log(base::Level::Error);
    VulkanProfilesFiles files(real_registry(), dir.path());
    const VulkanProfile& a = *files.profiles.find("VP_X_a");
    EXPECT_THAT(a.profileRequirements, ::testing::ElementsAre("VP_X_d", "VP_X_b", "VP_X_c"));
    EXPECT_EQ(a.doc_capabilities.queueFamiliesProperties.size(), 1u);
    std::string text = VulkanProfilesDocGenerator(real_registry(), files).text();
    EXPECT_THAT(text, HasSubstr("| Required profiles | VP_X_d, VP_X_b, VP_X_c | VP_X_d | VP_X_d | - | - |"));
    EXPECT_THAT(text, Not(HasSubstr("Queue family #1")));
    EXPECT_THAT(text, HasSubstr(">(VK_SAMPLE_COUNT_1_BIT \\| VK_SAMPLE_COUNT_4_BIT)</span> |\n"));
    EXPECT_EQ(log.text(), "");
}

TEST(DocGenerator, ProfilesLeftOut) {
    struct Case {
        const char* what;
        Json profiles;
        std::optional<NameList> filter;
        std::string header;
    };
    const Case cases[] = {
        {"a choice of variants gets no column, even when named",
         {{"VP_X_v", profile("1.0.0", {{"b", "b"}})}, {"VP_X_p", profile("1.0.0", {"b"})}},
         NameList{"VP_X_v", "VP_X_p"},
         "| Profiles | VP_X_p |"},
        {"no profile at all", {{"VP_X_v", profile("1.0.0", {{"b"}})}}, std::nullopt, "| Profiles |"},
        {"KHR names before EXT names before the others",
         {{"VP_X_z", profile("1.0.0", {"b"})},
          {"VP_EXT_a", profile("1.0.0", {"b"})},
          {"VP_KHR_b", profile("1.0.0", {"b"})}},
         std::nullopt,
         "| Profiles | VP_KHR_b | VP_EXT_a | VP_X_z |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("p.json", profile_file(c.profiles, {{"b", Json::object()}}));
        LogCapture log(base::Level::Critical);
        std::string text = document_of(dir.path(), c.filter);
        EXPECT_THAT(text, HasSubstr("\n" + c.header + "\n"));
        EXPECT_TRUE(renders_as_gfm_tables(text));
    }
}

TEST(DocGenerator, VersionsOfAnySizeAreShownAsWritten) {
    for (const std::string number :
         {"18446744073709551615", "1180591620717411303424", "-1180591620717411303424"}) {
        SCOPED_TRACE(number);
        std::string file = profile_file({{"VP_X_p", profile("1.0.0", {"b"})}}, {{"b", Json::object()}});
        size_t at = file.find("\"version\": 1,");
        ASSERT_NE(at, std::string::npos);
        file.replace(at, 13, "\"version\": " + number + ",");
        ScratchDir dir;
        dir.write("p.json", file);
        LogCapture log(base::Level::Error);
        std::string text = document_of(dir.path());
        EXPECT_THAT(text, HasSubstr("\n| Version | " + number + " |\n"));
        EXPECT_EQ(log.text(), "");
    }
}

TEST(DocGenerator, SortKey) {
    const std::pair<const char*, const char*> cases[] = {{"VK_KHR_swapchain", "AVK_KHR_swapchain"},
                                                         {"VK_KHX_device_group", "BVK_KHX_device_group"},
                                                         {"VK_EXT_debug_utils", "CVK_EXT_debug_utils"},
                                                         {"VK_NV_ray_tracing", "VK_NV_ray_tracing"},
                                                         {"VP_KHR_", "AVP_KHR_"},
                                                         {"VK_KHR", "VK_KHR"},
                                                         {"", ""}};
    for (const auto& [name, key] : cases) EXPECT_EQ(sort_KHR_EXT_first(name), key) << name;
}

}  // namespace
}  // namespace caplume::gen
