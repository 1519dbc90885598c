/*
 * Checks what the Registry holds after reading small XML texts: which elements survive the API
 * filter, how internal features are folded, how enumerants reach their groups, and how aliases and
 * names are resolved. Building a Fixture from a text already reads it and collects the warnings,
 * so most tests inspect the dictionaries straight away, and only a test that needs the requirement
 * walk calls run(). Malformed input is expected to surface as a base::Error, whose message a
 * helper returns. Lesser conflicts leave a warning and keep the first definition.
 */
#include "registry/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "registry/test_support.h"
#include "registry/xml_util.h"

namespace caplume::registry {
namespace {

using testing::Fixture;

// Joins the name attributes of the direct children called tag with commas, in document order, so
// that one string comparison checks both presence and order. Deeper descendants are not visited.
std::string names_of(pugi::xml_node parent, const char* tag) {
    std::string out;
    for (pugi::xml_node n : parent.children(tag)) {
        if (!out.empty()) out += ",";
        out += n.attribute("name").value();
    }
    return out;
}

// Returns the message of the base::Error that fn throws, or "(no error)" when it returns normally.
// Other exceptions pass through and fail the test.
std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const base::Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Contrasts two matchers: apiNameMatch looks for the name among comma-separated entries, whereas
// matchAPIProfile compares the whole attribute with the requested value.
TEST(ApiNames, Matching) {
    EXPECT_FALSE(apiNameMatch(std::nullopt, "vulkan"));
    EXPECT_TRUE(apiNameMatch("vulkan", std::nullopt));
    EXPECT_TRUE(apiNameMatch("vulkan", "vulkansc,vulkan"));
    EXPECT_FALSE(apiNameMatch("vulkan", "vulkansc"));
    EXPECT_FALSE(apiNameMatch("vulkan", "vulkansc, vulkan"));  // no trimming
    EXPECT_FALSE(apiNameMatch("vulkan", ""));

    pugi::xml_document d;
    d.load_string(
        R"(<r><require/><require api="vulkan"/><require api="vulkan,vulkansc"/><require profile="core"/></r>)");
    // Holds the four <require> blocks in document order, so the indices below mean: 0 without
    // attributes, 1 with one API, 2 with an API list, 3 with a profile.
    std::vector<pugi::xml_node> blocks;
    for (auto b : d.document_element().children()) blocks.push_back(b);
    // A block without api or profile puts no condition on the request and matches.
    EXPECT_TRUE(matchAPIProfile("vulkan", std::nullopt, blocks[0]));
    EXPECT_TRUE(matchAPIProfile("vulkan", std::nullopt, blocks[1]));
    EXPECT_FALSE(matchAPIProfile("vulkan", std::nullopt, blocks[2]));  // a list matches neither
    EXPECT_TRUE(matchAPIProfile("vulkan", "core", blocks[3]));
    EXPECT_FALSE(matchAPIProfile("vulkan", "other", blocks[3]));
    // An attribute that is present while nothing was requested for it is an error, not a mismatch,
    // so a caller has to pass an API name before testing such blocks.
    EXPECT_EQ(error_of([&] { matchAPIProfile(std::nullopt, std::nullopt, blocks[1]); }),
              "No API requested, but 'api' attribute is present with value 'vulkan'");
    EXPECT_EQ(error_of([&] { matchAPIProfile("vulkan", std::nullopt, blocks[3]); }),
              "No profile requested, but 'profile' attribute is present with value 'core'");
}

TEST(Reader, ApiFiltering) {
    // VkA is defined twice, first for the other API. If filtering came after indexing, the first
    // definition would take the name and the second would be reported as a redefinition.
    Fixture f(R"(<registry><types>
        <type category="struct" name="VkA" api="vulkansc"><member><type>uint32_t</type> <name>sc</name></member></type>
        <type category="struct" name="VkA"><member><type>uint32_t</type> <name>x</name></member>
            <member api="vulkansc"><type>uint32_t</type> <name>onlySC</name></member>
            <member api="vulkan,vulkansc"><type>uint32_t</type> <name>both</name></member></type>
        <type category="struct" name="VkEmpty" api=""/>
        <type category="struct" name="VkBoth" api="vulkansc,vulkan"/>
        </types></registry>)");
    auto& reg = *f.reg;
    TypeInfo* a = reg.typedict.find("VkA");
    ASSERT_TRUE(a);
    std::vector<std::string> members;
    for (auto m : a->getMembers()) members.emplace_back(text_view(m.child("name")));
    EXPECT_EQ(members, (std::vector<std::string>{"x", "both"}));
    // Looks at the tree itself, not at the index: elements of other APIs are removed from the
    // document, and so is VkEmpty, whose empty list names no API.
    EXPECT_EQ(names_of(reg.tree()->document_element().child("types"), "type"), "VkA,VkBoth");
    EXPECT_FALSE(reg.typedict.find("VkEmpty"));
    // The sibling without `api` is the only definition left: no redefinition.
    EXPECT_EQ(f.warnings.str(), "");
}

// VK_VERSION_1_0 depends on the graphics feature, which depends on the base feature, so base is
// reached only through a chain. VK_VERSION_1_1 depends on graphics too but comes later in the
// document, and VK_UNUSED_VERSION_1_0 has no dependent. The blanks and the trailing "+" in one
// depends value check that empty parts of the expression are tolerated.
constexpr const char* kInternal = R"(<registry>
    <types><type name="A"/><type name="B"/><type name="C"/><type name="D"/></types>
    <feature api="vulkan" apitype="internal" name="VK_BASE_VERSION_1_0" number="1.0">
        <require comment="base"><type name="A"/></require>
        <deprecate explanationlink="x"><type name="A"/></deprecate>
        <require comment="base2"><type name="B"/></require>
    </feature>
    <feature api="vulkan" apitype="internal" name="VK_GRAPHICS_VERSION_1_0" number="1.0" depends="VK_BASE_VERSION_1_0">
        <require comment="graphics"><type name="C"/></require>
    </feature>
    <feature api="vulkan,vulkansc" name="VK_VERSION_1_0" number="1.0" depends=" VK_GRAPHICS_VERSION_1_0 + ">
        <require comment="core"><type name="D"/></require>
    </feature>
    <feature api="vulkan" apitype="internal" name="VK_UNUSED_VERSION_1_0" number="1.0">
        <require comment="unused"><type name="D"/></require>
    </feature>
    <feature api="vulkan" name="VK_VERSION_1_1" number="1.1" depends="VK_VERSION_1_0+VK_GRAPHICS_VERSION_1_0"/>
</registry>)";

TEST(Reader, InternalFeaturesFoldIntoTheFirstDependentPublicOne) {
    Fixture f(kInternal);
    auto& reg = *f.reg;
    pugi::xml_node root = reg.tree()->document_element();
    // The two folded features are gone from the document, while the internal feature on which
    // nothing depends stays where it was.
    EXPECT_EQ(names_of(root, "feature"), "VK_VERSION_1_0,VK_UNUSED_VERSION_1_0,VK_VERSION_1_1");
    pugi::xml_node v10 = root.find_child_by_attribute("feature", "name", "VK_VERSION_1_0");
    // Each child element becomes "tag:comment". The <deprecate> block has no comment attribute and
    // so reads "deprecate:".
    std::vector<std::string> blocks;
    for (auto c : v10.children())
        if (is_element(c)) blocks.push_back(std::string(c.name()) + ":" + c.attribute("comment").value());
    // Requires, then deprecates, then removes of each internal feature, in
    // document order of the internal features.
    EXPECT_EQ(blocks, (std::vector<std::string>{"require:core", "require:base", "require:base2",
                                                "deprecate:", "require:graphics"}));
    EXPECT_TRUE(reg.apidict.find("VK_UNUSED_VERSION_1_0"));
    EXPECT_FALSE(reg.apidict.find("VK_BASE_VERSION_1_0"));
    EXPECT_TRUE(
        root.find_child_by_attribute("feature", "name", "VK_VERSION_1_1").children("require").empty());
}

TEST(Reader, InternalMergeCanBeTurnedOff) {
    GeneratorOptions opts;
    testing::builderOptions(opts);
    // Must be set before loadText, because the folding is part of reading and not of the later
    // walk.
    opts.mergeInternalApis = false;
    testing::RecordingGenerator gen;
    Registry reg(&gen, &opts);
    reg.loadText(kInternal);
    // With folding off, the internal feature is indexed under its own name like a public one.
    EXPECT_TRUE(reg.apidict.find("VK_BASE_VERSION_1_0"));
}

TEST(Reader, InternalDependsWithOrIsRejected) {
    std::string xml = kInternal;
    // Swaps the 15 characters "VK_VERSION_1_0+" for the same name with a comma, which turns AND
    // into OR. The longer search text occurs only in the depends value of VK_VERSION_1_1, so that
    // feature alone changes.
    xml.replace(xml.find("VK_VERSION_1_0+VK_GRAPHICS"), 15, "VK_VERSION_1_0,");
    std::string err = error_of([&] { Fixture f(xml); });
    // The message has to name the feature, quote its depends value in full and tell which operator
    // is accepted.
    EXPECT_NE(err.find("VK_VERSION_1_1"), std::string::npos) << err;
    EXPECT_NE(err.find("\"VK_VERSION_1_0,VK_GRAPHICS_VERSION_1_0\""), std::string::npos) << err;
    EXPECT_NE(err.find("'+' (AND)"), std::string::npos) << err;
}

// Covers the ways an enumerant can be given: in a group, as a constant, by offset with its own or
// the extension's number, with a negative direction, as an alias, and by a bare reference to one
// defined elsewhere. VK_STRUCTURE_TYPE_SHARED is defined twice on purpose, by the version and by
// the extension, and VkMissingGroup has no <enums> block.
constexpr const char* kEnums = R"(<registry>
    <types>
        <type name="VkResult" category="enum"/>
        <type name="VkStructureType" category="enum"/>
        <type name="VkStructureTypeKHR" category="enum" alias="VkStructureType"/>
    </types>
    <enums name="API Constants" type="constants"><enum type="uint32_t" value="256" name="VK_MAX_SIZE"/></enums>
    <enums name="VkStructureType" type="enum">
        <enum value="0" name="VK_STRUCTURE_TYPE_A"/>
    </enums>
    <enums name="VkResult" type="enum"><enum value="0" name="VK_SUCCESS"/></enums>
    <enums name="VkUntyped"><enum value="1" name="VK_LOOSE"/></enums>
    <feature api="vulkan" name="VK_VERSION_1_1" number="1.1">
        <require>
            <enum extends="VkStructureType" extnumber="12" offset="0" name="VK_STRUCTURE_TYPE_SHARED"/>
            <enum extends="VkMissingGroup" value="5" name="VK_LOST"/>
            <enum value="3" name="VK_VERSION_CONSTANT"/>
            <enum name="VK_MAX_SIZE"/>
        </require>
    </feature>
    <extensions>
        <extension name="VK_KHR_twelve" number="12" supported="vulkan">
            <require>
                <enum value="1" name="VK_KHR_TWELVE_SPEC_VERSION"/>
                <enum extends="VkStructureType" offset="3" name="VK_STRUCTURE_TYPE_TWELVE"/>
                <enum extends="VkResult" offset="3" dir="-" name="VK_ERROR_TWELVE"/>
                <enum extends="VkStructureType" extnumber="12" offset="0" name="VK_STRUCTURE_TYPE_SHARED"/>
                <enum extends="VkStructureType" alias="VK_STRUCTURE_TYPE_TWELVE" name="VK_STRUCTURE_TYPE_TWELVE_KHR"/>
            </require>
        </extension>
        <extension name="VK_EXT_nosupport" number="13">
            <require><enum extends="VkResult" offset="0" name="VK_RESULT_NOSUPPORT"/></require>
        </extension>
    </extensions>
</registry>)";

TEST(Reader, ExtendingEnumerantsAreTaggedAndCopiedIntoTheirGroups) {
    Fixture f(kEnums);
    auto& reg = *f.reg;
    GroupInfo* st = reg.groupdict.find("VkStructureType");
    ASSERT_TRUE(st);
    // Describes each enumerant of the group by its name followed by whichever of four attributes
    // it carries, so a stamp that is missing or superfluous changes the line.
    std::vector<std::string> group;
    for (auto e : st->elem.children("enum")) {
        std::string line = e.attribute("name").value();
        for (const char* a : {"version", "extnumber", "extname", "supported"})
            if (e.attribute(a)) line += std::string(" ") + a + "=" + e.attribute(a).value();
        group.push_back(line);
    }
    // Copies are appended after the group's own entries, those of the version before those of the
    // extension. Both definitions of the shared enumerant are copied. The twelve entries have no
    // extnumber in the text; theirs is the number of the extension around them.
    EXPECT_EQ(group, (std::vector<std::string>{
                         "VK_STRUCTURE_TYPE_A",
                         "VK_STRUCTURE_TYPE_SHARED version=VK_VERSION_1_1 extnumber=12",
                         "VK_STRUCTURE_TYPE_TWELVE extnumber=12 extname=VK_KHR_twelve supported=vulkan",
                         "VK_STRUCTURE_TYPE_SHARED extnumber=12 extname=VK_KHR_twelve supported=vulkan",
                         "VK_STRUCTURE_TYPE_TWELVE_KHR extnumber=12 extname=VK_KHR_twelve supported=vulkan",
                     }));
    // The first definition of a name is the one indexed.
    EXPECT_EQ(reg.enumdict.find("VK_STRUCTURE_TYPE_SHARED")->elem.attribute("version").value(),
              std::string("VK_VERSION_1_1"));
    // An extension without `supported` stamps an empty one.
    pugi::xml_node nosupport =
        reg.groupdict.find("VkResult")->elem.find_child_by_attribute("enum", "name", "VK_RESULT_NOSUPPORT");
    EXPECT_EQ(nosupport.attribute("supported").value(), std::string(""));
    // value() also returns "" for a missing attribute, so only this check tells an empty stamp
    // from no stamp.
    EXPECT_TRUE(nosupport.attribute("supported"));

    // A bare generator is enough to compute values, but it needs genOpts set first.
    OutputGenerator calc(nullptr, nullptr, nullptr);
    calc.genOpts = &f.opts;
    auto value_of = [&](const char* name) {
        EnumValue v = calc.enumToValue(reg.enumdict.find(name)->elem, true);
        return to_string(*v.number) + " " + *v.text;
    };
    // Vulkan places extension values at 1000000000 + (extension number - 1) * 1000 + offset.
    // Number 12 and offset 3 give 1000000000 + 11000 + 3 = 1000011003. The number comes from the
    // stamp, as the element in the text gives only the offset.
    EXPECT_EQ(value_of("VK_STRUCTURE_TYPE_TWELVE"), "1000011003 1000011003");
    // The same sum, negated because of dir="-".
    EXPECT_EQ(value_of("VK_ERROR_TWELVE"), "-1000011003 -1000011003");

    // Group membership, constants and plain references.
    EXPECT_EQ(*reg.enumvaluedict.find("VK_MAX_SIZE"), "API Constants");
    EXPECT_EQ(*reg.enumvaluedict.find("VK_STRUCTURE_TYPE_TWELVE"), "VkStructureType");
    ASSERT_TRUE(reg.enumvaluedict.find("VK_VERSION_CONSTANT"));
    // The lookup succeeds but the entry is empty: the enumerant is known and belongs to no group.
    // An unknown name would give a null result instead, which the assertion above rules out.
    EXPECT_FALSE(*reg.enumvaluedict.find("VK_VERSION_CONSTANT"));
    EXPECT_TRUE(reg.enumdict.find("VK_VERSION_CONSTANT"));
    EXPECT_TRUE(reg.enumdict.find("VK_KHR_TWELVE_SPEC_VERSION"));
    // Enumerant aliases and type aliases share this one dictionary.
    EXPECT_EQ(*reg.aliasdict.find("VK_STRUCTURE_TYPE_TWELVE_KHR"), "VK_STRUCTURE_TYPE_TWELVE");
    EXPECT_EQ(*reg.aliasdict.find("VkStructureTypeKHR"), "VkStructureType");
    // Enumerants of a block with a `type` (the constants block has one)
    // start required, those of an untyped block do not.
    EXPECT_TRUE(reg.enumdict.find("VK_SUCCESS")->required);
    EXPECT_TRUE(reg.enumdict.find("VK_MAX_SIZE")->required);
    // The <enums> block of VK_LOOSE has no type attribute, so the enumerant has to be required by
    // something before it counts as such.
    EXPECT_FALSE(reg.enumdict.find("VK_LOOSE")->required);
    // A missing group is a warning; the enumerant is still indexed.
    EXPECT_NE(f.warnings.str().find("VkMissingGroup"), std::string::npos);
    EXPECT_TRUE(reg.enumdict.find("VK_LOST"));
    // Same extnumber and offset: an agreeing redefinition, not reported.
    EXPECT_EQ(f.warnings.str().find("redefine"), std::string::npos) << f.warnings.str();

    ASSERT_EQ(reg.extensions.size(), 2u);
    FeatureInfo* ext = reg.extdict.find("VK_KHR_twelve");
    // The category is the second word of the extension's name, "KHR" in VK_KHR_twelve.
    EXPECT_EQ(ext->category, "KHR");
    EXPECT_EQ(ext->number, 12);
    EXPECT_EQ(ext->supported, "vulkan");
    // The record says "disabled" where the enumerants of the same extension are stamped with an
    // empty string, so the two must not be compared with each other.
    EXPECT_EQ(reg.extdict.find("VK_EXT_nosupport")->supported, "disabled");
    FeatureInfo* v11 = reg.apidict.find("VK_VERSION_1_1");
    EXPECT_EQ(v11->category, "VERSION");
    EXPECT_EQ(v11->versionNumber, "1.1");
    // A core version has no supported list; the empty optional is not the same as "disabled".
    EXPECT_FALSE(v11->supported);
}

TEST(Reader, DuplicateEnumerants) {
    // Each case adds a second definition of VK_DUP after one with the value 7 in VkResult.
    struct Case {
        const char* second;
        const char* outcome;  // "agree", "warn" or an error text part
    };
    // Only an equal value agrees. The bitpos case differs because bit 7 is the value 128, and an
    // alias gives no value that could be compared with 7.
    const Case cases[] = {
        {R"(<enum extends="VkResult" value="7" name="VK_DUP"/>)", "agree"},
        {R"(<enum extends="VkResult" value="8" name="VK_DUP"/>)", "warn"},
        {R"(<enum extends="VkResult" bitpos="7" name="VK_DUP"/>)", "warn"},
        {R"(<enum extends="VkResult" alias="VK_OTHER" name="VK_DUP"/>)", "warn"},
        // The same name in another group stops reading.
        {R"(<enum extends="VkOther" value="7" name="VK_DUP"/>)", "VK_DUP"},
    };
    for (const auto& c : cases) {
        std::string xml = R"(<registry><enums name="VkResult" type="enum"/><enums name="VkOther" type="enum"/>
            <feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><require>
            <enum extends="VkResult" value="7" name="VK_DUP"/>)" +
                          std::string(c.second) + "</require></feature></registry>";
        // Copied into a std::string so that the comparisons below look at the characters and not
        // at pointers.
        std::string outcome = c.outcome;
        // An outcome other than the two keywords is a part of the expected error text. Reading
        // stops there, so no registry is left to inspect and the loop moves on.
        if (outcome != "agree" && outcome != "warn") {
            EXPECT_NE(error_of([&] { Fixture f(xml); }).find(outcome), std::string::npos) << c.second;
            continue;
        }
        Fixture f(xml);
        bool warned = f.warnings.str().find("Attempt to redefine VK_DUP") != std::string::npos;
        EXPECT_EQ(warned, outcome == "warn") << c.second << "\n" << f.warnings.str();
        // Whether the second definition agrees or draws a warning, the first one stays indexed.
        EXPECT_EQ(f.reg->enumdict.find("VK_DUP")->elem.attribute("value").value(), std::string("7"));
    }
    // Offsets agree only with the same extension number and direction.
    for (auto [second, warn] : {std::pair{R"(extnumber="3" offset="1")", false},
                                {R"(extnumber="4" offset="1")", true},
                                {R"(extnumber="3" offset="1" dir="-")", true}}) {
        std::string xml = R"(<registry><enums name="VkResult" type="enum"/>
            <feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><require>
            <enum extends="VkResult" extnumber="3" offset="1" name="VK_DUP"/>
            <enum extends="VkResult" )" +
                          std::string(second) + R"( name="VK_DUP"/></require></feature></registry>)";
        Fixture f(xml);
        // By the extension formula, number 3 with offset 1 is 1000002001. Number 4 gives
        // 1000003001 and the negative direction -1000002001, so both of those conflict with the
        // first definition.
        EXPECT_EQ(f.warnings.str().find("Attempt to redefine") != std::string::npos, warn) << second;
    }
}

TEST(Reader, AliasCommandsTakeTheTargetsSignature) {
    // The target vkTrim has its name only inside <proto>, and its export list is wider than that
    // of vkTrimKHR. The EXT alias has no export at all, and the last alias names a command that
    // does not exist.
    Fixture f(R"(<registry><commands>
        <command export="vulkan,vulkansc"><proto><type>void</type> <name>vkTrim</name></proto>
            <param><type>VkDevice</type> <name>device</name></param></command>
        <command name="vkTrimKHR" alias="vkTrim" export="vulkan"/>
        <command name="vkTrimEXT" alias="vkTrim"/>
        <command name="vkOrphanKHR" alias="vkNothing"/>
        </commands></registry>)");
    auto& reg = *f.reg;
    // The indexed record is a copy of the target's element that carries the alias's own name,
    // alias and export.
    CmdInfo* khr = reg.cmddict.find("vkTrimKHR");
    ASSERT_TRUE(khr);
    EXPECT_EQ(khr->elem.attribute("name").value(), std::string("vkTrimKHR"));
    EXPECT_EQ(khr->elem.attribute("alias").value(), std::string("vkTrim"));
    EXPECT_EQ(khr->elem.attribute("export").value(), std::string("vulkan"));
    // The name inside <proto> is rewritten too; otherwise a declaration built from the copy would
    // still declare vkTrim.
    EXPECT_EQ(text_view(khr->elem.child("proto").child("name")), "vkTrimKHR");
    ASSERT_EQ(khr->getParams().size(), 1u);
    // The target's export list is not inherited: an alias without one ends up without one.
    EXPECT_FALSE(reg.cmddict.find("vkTrimEXT")->elem.attribute("export"));
    // The written-back name of the target and the untouched document.
    EXPECT_EQ(reg.cmddict.find("vkTrim")->elem.attribute("name").value(), std::string("vkTrim"));
    // Looks up the alias as it stands in the document. It still has no parameters, which shows
    // that the signature went into a separate copy.
    pugi::xml_node original = reg.tree()
                                  ->document_element()
                                  .child("commands")
                                  .find_child_by_attribute("command", "name", "vkTrimKHR");
    EXPECT_TRUE(original.children("param").empty());
    // No target: the alias keeps its own element, with a warning.
    EXPECT_TRUE(reg.cmddict.find("vkOrphanKHR")->getParams().empty());
    EXPECT_NE(f.warnings.str().find("vkNothing"), std::string::npos);
}

TEST(Reader, TypeNamesFromChildren) {
    // The first two types have no name attribute: one has a <name> child, the other has it one
    // level deeper, inside <proto>.
    Fixture f(R"(<registry><types>
        <type category="basetype">typedef <type>uint32_t</type> <name>VkBool32</name>;</type>
        <type category="funcpointer"><proto><type>void</type> <name>PFN_vkVoidFunction</name></proto></type>
        <type category="struct" name="VkS" alias="VkT"/>
        </types></registry>)");
    auto& reg = *f.reg;
    EXPECT_TRUE(reg.typedict.find("VkBool32"));
    TypeInfo* fp = reg.typedict.find("PFN_vkVoidFunction");
    ASSERT_TRUE(fp);
    // The name found in the child is written back as an attribute, so later code can read it from
    // one place.
    EXPECT_EQ(fp->elem.attribute("name").value(), std::string("PFN_vkVoidFunction"));
    // The alias is recorded although VkT is not defined in this text.
    EXPECT_EQ(*reg.aliasdict.find("VkS"), "VkT");
}

TEST(Reader, BadInputEndsInAClearError) {
    struct Case {
        std::string xml;
        std::string message_part;
    };
    // Besides broken XML and missing names, these texts hold contradictions that only show when
    // parts are combined: an aliased type that also has an <enums> block, one enumerant in two
    // groups, and an extension number that is not a number.
    const Case cases[] = {
        {"this is not xml", "Cannot parse registry"},
        {"<registry><types><type name=\"A\">", "Cannot parse registry"},
        {"<registry><types><type category=\"struct\"><member/></type></types></registry>",
         "Type without a name!"},
        {"<registry><commands><command><proto><type>void</type></proto></command></commands></registry>",
         "Command without a name!"},
        {R"(<registry><types><type name="VkFooKHR" alias="VkFoo"/></types><enums name="VkFooKHR" type="enum"/></registry>)",
         "VkFooKHR"},
        {R"(<registry><enums name="G1" type="enum"><enum value="1" name="E"/></enums>
            <enums name="G2" type="enum"><enum value="1" name="E"/></enums></registry>)",
         "E"},
        {R"(<registry><extensions><extension name="VK_KHR_x" number="twelve"/></extensions></registry>)",
         "twelve"},
    };
    for (const auto& c : cases) {
        // Building the fixture is enough to fail; no case here needs the walk.
        std::string err = error_of([&] { Fixture f(c.xml); });
        EXPECT_NE(err.find(c.message_part), std::string::npos) << c.xml << " -> " << err;
    }
    // A registry without a loaded document, used to check that parsing refuses to start and that a
    // failed load names the path.
    Registry empty;
    EXPECT_EQ(error_of([&] { empty.parseTree(); }), "Tree not initialized!");
    EXPECT_NE(error_of([&] { empty.loadFile("/nonexistent/vk.xml"); }).find("/nonexistent/vk.xml"),
              std::string::npos);
}

// Inputs the registry fuzz target found crashing (run under the sanitizer
// build): each loads and walks, or fails with a clear error.
TEST(Reader, FuzzFindingsLoadOrFailCleanly) {
    struct Case {
        std::string xml;
        std::string message_part;  // empty: loads without error
    };
    const Case cases[] = {
        // An enumerant without a name hashed an empty name with a null pointer.
        {R"(<registry><feature api="vulkan" name="VK_VERSION_1_0" number="1.0">
            <require><enum value="1"/></require></feature></registry>)",
         ""},
        // A nameless extension reached the recording generator, which read
        // the missing feature name; the walk itself reports it.
        {R"(<registry><extensions><extension number="14" type="device" supported="vulkan">
            <require><enum value="1" name="VK_X_SPEC_VERSION"/></require></extension></extensions></registry>)",
         "outside a feature"},
    };
    for (const auto& c : cases) {
        // Loading and walking share one lambda because a text can pass the reader and fail only in
        // the walk.
        std::string err = error_of([&] {
            Fixture f(c.xml);
            f.run();
        });
        // The empty case needs its own branch: searching for an empty string succeeds in any text,
        // so an error would go unnoticed.
        if (c.message_part.empty())
            EXPECT_EQ(err, "(no error)") << c.xml;
        else
            EXPECT_NE(err.find(c.message_part), std::string::npos) << c.xml << " -> " << err;
    }
}

// The registry, generator and options refer to each other by plain pointers that the constructor
// sets in both directions. The generator and options passed in are declared before the registry
// and so outlive it.
TEST(Reader, ConstructionLinksTheThreeObjects) {
    testing::RecordingGenerator gen;
    GeneratorOptions opts;
    Registry reg(&gen, &opts);
    EXPECT_EQ(gen.registry, &reg);
    EXPECT_EQ(gen.genOpts, &opts);
    EXPECT_EQ(opts.registry, &reg);
    // Without arguments the registry still has options, with "vulkan" as the API name.
    Registry defaults;
    ASSERT_TRUE(defaults.genOpts);
    EXPECT_EQ(defaults.genOpts->apiname, "vulkan");
    testing::RecordingGenerator other;
    // Replacing the generator has to update both directions, the registry's pointer and the back
    // pointer in the new generator.
    reg.setGenerator(&other);
    EXPECT_EQ(other.registry, &reg);
    EXPECT_EQ(reg.gen, &other);
}

}  // namespace
}  // namespace caplume::registry
