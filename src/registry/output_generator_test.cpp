/*
 * Checks the generator base and its helpers by feeding them small XML snippets or hand-built
 * records and comparing the exact text, number or exception that comes back. Tests on the shared
 * fixture call the value and declaration helpers, which need options but no open file. The others
 * build their own generators, because they need live log channels or go through the begin and end
 * calls themselves. Expected strings are compared character by character, so a change in blanks,
 * suffixes or line ends shows up as a failure.
 */
#include "registry/output_generator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_io.h"
#include "registry/test_support.h"
#include "registry/xml_util.h"

namespace caplume::registry {
namespace {

namespace fs = std::filesystem;

// Owns the parsed snippet. Nodes from root() are handles into it, so a Doc has to stay in scope
// while they are used. A snippet that does not parse is reported with its text but does not stop
// the test.
struct Doc {
    pugi::xml_document doc;
    explicit Doc(const char* xml) { EXPECT_TRUE(doc.load_string(xml, kParseOptions)) << xml; }
    pugi::xml_node root() const { return doc.document_element(); }
};

// Assigns genOpts directly instead of calling beginFile, so no output stream is open in these
// tests. The options must carry conventions, because enumToValue refuses to work without them.
class GeneratorTest : public ::testing::Test {
  protected:
    GeneratorTest() : gen(nullptr, nullptr, nullptr) {
        testing::builderOptions(opts);
        gen.genOpts = &opts;
    }
    // Declared before gen, and therefore destroyed after it, because gen keeps a plain pointer to
    // these options.
    GeneratorOptions opts;
    OutputGenerator gen;
};

// Expected numbers are written as decimal text and go through to_string, since EnumInt is a
// 128-bit integer that streams cannot print. It also lets the bitpos 63 row state
// 9223372036854775808, one more than a signed 64-bit integer holds.
TEST_F(GeneratorTest, EnumerantValues) {
    struct Case {
        const char* xml;
        int bitwidth;
        bool force;
        std::optional<std::string> number;
        std::optional<std::string> text;
    };
    // Extension rows follow extBase + (extnumber - 1) * extBlockSize + offset: extnumber 12 with
    // offset 3 gives 1000000000 + 11 * 1000 + 3 = 1000011003, which `dir` then negates. Bit
    // positions come out as hexadecimal with at least eight digits, and take ULL when the width is
    // 64 or the position is 32 or more. A plain `value` keeps its spelling and gets a suffix only
    // when one is forced.
    const Case cases[] = {
        {R"(<enum name="A" value="7"/>)", 32, false, "7", "7"},
        {R"(<enum name="A" value="0x10"/>)", 32, false, "16", "0x10"},
        {R"(<enum name="A" value="-1"/>)", 32, false, "-1", "-1"},
        {R"(<enum name="A" value="5"/>)", 32, true, "5", "5U"},
        {R"(<enum name="A" value="5"/>)", 64, true, "5", "5ULL"},
        {R"(<enum name="A" bitpos="3"/>)", 32, false, "8", "0x00000008"},
        {R"(<enum name="A" bitpos="3"/>)", 32, true, "8", "0x00000008U"},
        {R"(<enum name="A" bitpos="3"/>)", 64, false, "8", "0x00000008ULL"},
        {R"(<enum name="A" bitpos="32"/>)", 32, false, "4294967296", "0x100000000ULL"},
        {R"(<enum name="A" bitpos="40"/>)", 32, false, "1099511627776", "0x10000000000ULL"},
        {R"(<enum name="A" bitpos="63"/>)", 64, false, "9223372036854775808", "0x8000000000000000ULL"},
        {R"(<enum name="A" extnumber="2" offset="1"/>)", 32, false, "1000001001", "1000001001"},
        {R"(<enum name="A" extnumber="12" offset="3" dir="-"/>)", 32, false, "-1000011003", "-1000011003"},
        // Any `dir` negates, whatever its value.
        {R"(<enum name="A" extnumber="12" offset="3" dir="+"/>)", 32, false, "-1000011003", "-1000011003"},
        {R"(<enum name="A" alias="B"/>)", 32, false, std::nullopt, "B"},
        {R"(<enum name="A"/>)", 32, false, std::nullopt, std::nullopt},
        // `value` wins over `bitpos`.
        {R"(<enum name="A" value="2" bitpos="5"/>)", 32, false, "2", "2"},
    };
    for (const auto& c : cases) {
        Doc d(c.xml);
        EnumValue v = gen.enumToValue(d.root(), true, c.bitwidth, c.force);
        EXPECT_EQ(v.text, c.text) << c.xml;
        std::optional<std::string> num;
        // The number stays absent when none was computed, so the alias row and the row without a
        // value compare absent with absent.
        if (v.number) num = to_string(*v.number);
        EXPECT_EQ(num, c.number) << c.xml;
    }
    // Without needsNum no integer is computed (and none must parse).
    Doc constant(R"(<enum name="VK_LOD_CLAMP_NONE" value="1000.0F"/>)");
    // "1000.0F" is not an integer literal. It passes through as text as long as no number is asked
    // for, and the same element throws once needsNum is true.
    EnumValue v = gen.enumToValue(constant.root(), false);
    EXPECT_FALSE(v.number);
    EXPECT_EQ(v.text, "1000.0F");
    EXPECT_THROW(gen.enumToValue(constant.root(), true), base::Error);
}

// With the group passed as parent, an alias is followed to the enumerant it names: Y leads to X,
// whose bitpos 4 gives 1 << 4 = 16. Without a parent the result would be just the text "X" and no
// number, as the alias row in EnumerantValues shows. Z names W, which the group does not hold, and
// that is an error.
TEST_F(GeneratorTest, AliasValuesThroughTheParentGroup) {
    Doc d(
        R"(<enums name="G"><enum name="X" bitpos="4"/><enum name="Y" alias="X"/><enum name="Z" alias="W"/></enums>)");
    pugi::xml_node y = d.root().find_child_by_attribute("enum", "name", "Y");
    EnumValue v = gen.enumToValue(y, true, 32, false, d.root());
    EXPECT_EQ(v.text, "0x00000010");
    ASSERT_TRUE(v.number);
    EXPECT_EQ(to_string(*v.number), "16");
    pugi::xml_node z = d.root().find_child_by_attribute("enum", "name", "Z");
    try {
        gen.enumToValue(z, true, 32, false, d.root());
        FAIL();
    } catch (const base::Error& e) {
        EXPECT_STREQ(e.what(), "Could not find the aliased enum value");
    }
}

// Missing options and options without conventions raise different exceptions. A
// default-constructed GeneratorOptions has null conventions, so it is enough for the second case.
TEST_F(GeneratorTest, EnumToValueNeedsOptionsWithConventions) {
    Doc d(R"(<enum name="A" value="1"/>)");
    OutputGenerator bare(nullptr, nullptr, nullptr);
    EXPECT_THROW(bare.enumToValue(d.root(), true), MissingGeneratorOptionsError);
    GeneratorOptions no_conv;
    bare.genOpts = &no_conv;
    EXPECT_THROW(bare.enumToValue(d.root(), true), MissingGeneratorOptionsConventionsError);
}

// With aligncol 0, runs of blanks shrink to one and nothing is padded. With a column, the type
// part is padded until the name starts there: "    uint32_t*" is 13 characters, so column 20 takes
// 7 blanks.
TEST_F(GeneratorTest, ParameterDeclarations) {
    struct Case {
        const char* xml;
        int aligncol;
        const char* expected;
    };
    const Case cases[] = {
        {"<member>const <type>void</type>*     <name>pNext</name></member>", 0, "    const void* pNext"},
        {"<member><type>char</type>          "
         "<name>deviceName</name>[<enum>VK_MAX_PHYSICAL_DEVICE_NAME_SIZE</enum>]</member>",
         0, "    char deviceName[VK_MAX_PHYSICAL_DEVICE_NAME_SIZE]"},
        {"<member><type>uint32_t</type> <name>instanceCustomIndex</name>:24</member>", 0,
         "    uint32_t instanceCustomIndex:24"},
        {"<param>  some   free   text  </param>", 0, "    some free text"},
        {"<param><type>uint32_t</type>* <name>pApiVersion</name></param>", 20,
         "    uint32_t*       pApiVersion"},
        // A type part longer than the column keeps one blank.
        {"<param>const <type>VkPhysicalDeviceExternalSemaphoreInfo</type>* <name>p</name></param>", 20,
         "    const VkPhysicalDeviceExternalSemaphoreInfo* p"},
    };
    for (const auto& c : cases) {
        Doc d(c.xml);
        EXPECT_EQ(gen.makeCParamDecl(d.root(), c.aligncol), c.expected) << c.xml;
    }
    Doc aligned("<param><type>uint32_t</type>* <name>pApiVersion</name></param>");
    std::string decl = gen.makeCParamDecl(aligned.root(), 48);
    // The column counts from zero and includes the four leading blanks, so the name is found at
    // index 48 exactly.
    EXPECT_EQ(decl.find("pApiVersion"), 48u);
    EXPECT_EQ(decl.substr(0, 13), "    uint32_t*");
}

// One element yields two layouts. The prototype puts each parameter on its own line, aligned to
// the column in the options, while the typedef stays on one line with single blanks.
TEST_F(GeneratorTest, CommandDeclarations) {
    Doc cmd(R"(<command successcodes="VK_SUCCESS">
            <proto><type>VkResult</type> <name>vkEnumerateInstanceVersion</name></proto>
            <param><type>uint32_t</type>* <name>pApiVersion</name></param>
        </command>)");
    auto [proto, typedef_] = gen.makeCDecls(cmd.root());
    ASSERT_TRUE(proto);
    EXPECT_EQ(*proto,
              "VKAPI_ATTR VkResult VKAPI_CALL vkEnumerateInstanceVersion(\n"
              "    uint32_t*" +
                  std::string(48 - 13, ' ') + "pApiVersion);");
    EXPECT_EQ(typedef_,
              "typedef VkResult (VKAPI_PTR *PFN_vkEnumerateInstanceVersion)(uint32_t* pApiVersion);");

    Doc two(R"(<command><proto><type>void</type> <name>vkCmdX</name></proto>
            <param><type>VkCommandBuffer</type> <name>commandBuffer</name></param>
            <param>const <type>float</type> <name>blendConstants</name>[4]</param></command>)");
    // The numbers subtracted below are the widths before padding: "    VkCommandBuffer" takes 19
    // characters and "    const float" takes 15, so both names start at column 48. The array
    // suffix stays attached to the name.
    auto [p2, t2] = gen.makeCDecls(two.root());
    EXPECT_EQ(*p2, "VKAPI_ATTR void VKAPI_CALL vkCmdX(\n    VkCommandBuffer" + std::string(48 - 19, ' ') +
                       "commandBuffer,\n    const float" + std::string(48 - 15, ' ') + "blendConstants[4]);");
    EXPECT_EQ(t2,
              "typedef void (VKAPI_PTR *PFN_vkCmdX)(VkCommandBuffer commandBuffer, const float "
              "blendConstants[4]);");

    // A command without parameters is written with (void), because empty parentheses in a C
    // declaration would leave the parameters unspecified.
    Doc none("<command><proto><type>void</type>   <name>vkNoParams</name></proto></command>");
    // gen reads the options through its pointer, so this setting also holds for the function
    // pointer case further down.
    opts.alignFuncParam = 0;
    auto [p3, t3] = gen.makeCDecls(none.root());
    EXPECT_EQ(*p3, "VKAPI_ATTR void VKAPI_CALL vkNoParams(void);");
    EXPECT_EQ(t3, "typedef void (VKAPI_PTR *PFN_vkNoParams)(void);");

    // The name already starts with PFN_ and must not get the prefix a second time. A function
    // pointer type has no prototype, so only the typedef is returned.
    Doc fp(R"(<type category="funcpointer"><proto><type>void</type> <name>PFN_vkFreeFunction</name></proto>
            <param><type>void</type>* <name>pUserData</name></param></type>)");
    auto [p4, t4] = gen.makeCDecls(fp.root());
    EXPECT_FALSE(p4);
    EXPECT_EQ(t4, "typedef void (VKAPI_PTR *PFN_vkFreeFunction)(void* pUserData);");
}

// An error is both written and thrown. The thrown text has no "ERROR: " in front, so that a caller
// can print its own prefix without doubling it.
TEST(OutputGeneratorLog, Channels) {
    std::ostringstream err, warn, diag;
    OutputGenerator gen(&err, &warn, &diag);
    gen.logMsg("warn", "type:", std::string_view("VkX"), "IS NOT DEFINED");
    gen.logMsg("diag", "count", 3, true);
    EXPECT_EQ(warn.str(), "WARNING: type: VkX IS NOT DEFINED\n");
    EXPECT_EQ(diag.str(), "DIAG: count 3 True\n");
    try {
        gen.logMsg("error", "bad", "thing");
        FAIL();
    } catch (const base::Error& e) {
        EXPECT_STREQ(e.what(), "bad thing");
    }
    EXPECT_EQ(err.str(), "ERROR: bad thing\n");
    // Only "warn" and "diag" can return early, so an unknown level always gets as far as being
    // rejected.
    EXPECT_THROW(gen.logMsg("info", "x"), base::Error);

    // Closing the channels silences the output but not the control flow: an error still throws
    // when there is nowhere to write it.
    OutputGenerator silent(nullptr, nullptr, nullptr);
    EXPECT_NO_THROW(silent.logMsg("warn", "nothing happens"));
    EXPECT_THROW(silent.logMsg("error", "still raised"), base::Error);
}

TEST(OutputGeneratorFile, OutputAppearsOnlyAtEndFile) {
    // The process id keeps parallel runs apart, and the remove_all below clears what an earlier
    // run with the same id may have left.
    fs::path dir = fs::temp_directory_path() / ("caplume_gen_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    OutputGenerator gen(nullptr, nullptr, nullptr);
    GeneratorOptions opts;
    testing::builderOptions(opts);
    opts.filename = "out.txt";
    opts.directory = dir.string();
    gen.beginFile(&opts);
    EXPECT_EQ(gen.file_suffix, ".adoc");
    write(*gen.outFile, {"hello", "world"});
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
    gen.endFile();
    EXPECT_EQ(base::read_file(dir / "out.txt"), "hello world\n");
    // endFile lets go of the options, so each later part has to call beginFile again.
    EXPECT_EQ(gen.genOpts, nullptr);

    // A missing directory fails at the end and leaves nothing behind.
    opts.directory = (dir / "missing").string();
    // beginFile accepts a directory that does not exist, since the disk is not touched before
    // endFile.
    gen.beginFile(&opts);
    write(*gen.outFile, {"x"});
    EXPECT_THROW(gen.endFile(), base::Error);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // With an output set, endFile stages the file for the caller to commit.
    opts.directory = dir.string();
    base::OutputSet outputs;
    opts.outputs = &outputs;
    // The same generator is used again after the failed endFile above, so a failure must not leave
    // it stuck in an open state.
    gen.beginFile(&opts);
    write(*gen.outFile, {"staged"});
    gen.endFile();
    // The path still holds the text of the first run. Only commit replaces it.
    EXPECT_EQ(base::read_file(dir / "out.txt"), "hello world\n");
    ASSERT_NE(outputs.find(dir / "out.txt"), nullptr);
    EXPECT_EQ(*outputs.find(dir / "out.txt"), "staged\n");
    outputs.commit();
    EXPECT_EQ(base::read_file(dir / "out.txt"), "staged\n");
    opts.outputs = nullptr;
    fs::remove_all(dir);

    EXPECT_THROW(gen.beginFile(nullptr), MissingGeneratorOptionsError);
    GeneratorOptions no_conv;
    EXPECT_THROW(gen.beginFile(&no_conv), MissingGeneratorOptionsConventionsError);
}

// The default callbacks depend on beginFeature alone: no file is opened and no options are set
// here. beginFeature takes the name and the protect macro from the element, and endFeature clears
// both, so nothing carries over into the next feature.
TEST(OutputGeneratorCallbacks, ItemsNeedAnOpenFeature) {
    Doc d(R"(<feature name="VK_VERSION_1_0" protect="VK_X"/>)");
    OutputGenerator gen(nullptr, nullptr, nullptr);
    TypeInfo t(d.root(), "VkThing");
    EXPECT_THROW(gen.genType(t, "VkThing", std::nullopt), base::Error);
    gen.beginFeature(d.root(), true);
    EXPECT_EQ(gen.featureName, "VK_VERSION_1_0");
    EXPECT_EQ(gen.featureExtraProtect, "VK_X");
    EXPECT_NO_THROW(gen.genType(t, "VkThing", std::nullopt));
    gen.endFeature();
    EXPECT_FALSE(gen.featureName);
    EXPECT_FALSE(gen.featureExtraProtect);
}

TEST(Options, AbsentPatternsMatchNothing) {
    GeneratorOptions o;
    EXPECT_EQ(o.addExtensions, kNoMatch);
    EXPECT_EQ(GeneratorOptions::pattern(std::nullopt), kNoMatch);
    EXPECT_EQ(GeneratorOptions::pattern(std::string()), kNoMatch);
    EXPECT_EQ(GeneratorOptions::pattern(std::string("VK_KHR_.*")), "VK_KHR_.*");
    // The `^` at the end of the pattern asks for the start of the text after characters have
    // already been matched. That can never hold, so even the pattern's own spelling is not
    // matched.
    base::Regex nomatch(kNoMatch);
    for (const char* name : {"VK_KHR_surface", "_nomatch_", "_nomatch_^", ""})
        EXPECT_FALSE(nomatch.match(name)) << name;
}

TEST(SortFeatures, OrderOfVersionsAndExtensions) {
    Doc d("<r/>");
    // A deque keeps its elements in place when it grows at the end. The list below holds pointers
    // to them, which a growing vector would invalidate.
    std::deque<FeatureInfo> store;
    auto version = [&](const char* name, const char* number, int sortorder = 0) {
        FeatureInfo& f = store.emplace_back(d.root(), name);
        f.category = "VERSION";
        f.version = name;
        f.versionNumber = number;
        f.sortorder = sortorder;
        return &f;
    };
    // Every extension has version number "0", as parseTree sets it, so extensions tie on the
    // version and are ordered by their extension number.
    auto ext = [&](const char* name, const char* category, long long number, int sortorder = 0) {
        FeatureInfo& f = store.emplace_back(d.root(), name);
        f.is_extension = true;
        f.category = category;
        f.version = "0";
        f.versionNumber = "0";
        f.number = number;
        f.sortorder = sortorder;
        return &f;
    };
    // Each entry tests one rule against another. VK_KHR_a with number 9 must come before VK_NV_x
    // with number 2, because the vendor group counts before the number. VK_EXT_late has the lowest
    // extension number but a sortorder of 1, which counts first. Lower-case "oes" ranks with KHR,
    // and VKSC_VERSION_1_0 follows the VK versions although its number is the lowest.
    std::vector<FeatureInfo*> list = {
        ext("VK_EXT_b", "EXT", 3),          ext("VK_KHR_a", "KHR", 9),
        version("VK_VERSION_1_10", "1.10"), ext("VK_EXT_late", "EXT", 1, 1),
        version("VK_VERSION_1_2", "1.2"),   ext("VK_EXT_same2", "EXT", 3),
        version("VK_VERSION_1_1", "1.1"),   ext("VK_oes_c", "oes", 20),
        version("VKSC_VERSION_1_0", "1.0"), ext("VK_NV_x", "NV", 2),
    };
    regSortFeatures(list);
    std::vector<std::string> names;
    for (auto* f : list) names.emplace_back(f->name);
    // "1.10" reads as the decimal 1.1 and keeps its place before the equal
    // "1.1"; KHR/OES before other extensions; equal numbers keep their
    // order; a sortorder puts an item last.
    EXPECT_EQ(names, (std::vector<std::string>{"VK_VERSION_1_10", "VK_VERSION_1_1", "VK_VERSION_1_2",
                                               "VKSC_VERSION_1_0", "VK_KHR_a", "VK_oes_c", "VK_NV_x",
                                               "VK_EXT_b", "VK_EXT_same2", "VK_EXT_late"}));
}

}  // namespace
}  // namespace caplume::registry
