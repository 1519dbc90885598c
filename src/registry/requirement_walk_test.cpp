/*
 * Checks the registry walk from end to end: which versions and extensions are selected, what gets
 * tagged as required, the order in which items reach the generator, and how references are cleaned
 * up afterwards. A test loads the common walk.xml or spells out a small registry inline, builds a
 * Fixture with optional settings, and calls run() before it looks at results. Those results are
 * read from the recorded generator events and feature dictionary, from the registry's own
 * dictionaries and XML nodes, or from the captured warnings. Several tests share walk.xml, so an
 * edit to that data can shift expectations in more than one of them.
 */
#include <gtest/gtest.h>

#include "base/file_io.h"
#include "registry/registry.h"
#include "registry/test_support.h"
#include "registry/xml_util.h"

namespace caplume::registry {
namespace {

using testing::Fixture;

// Reads the data again on each call, so a test starts from unmodified XML even though run() edits
// the nodes of its registry.
std::string walk_xml() { return base::read_file(std::string(CAPLUME_TESTDATA_DIR) + "/registry/walk.xml"); }

// Puts each event on its own line, so that a mismatch shows up as a line-by-line difference of two
// strings rather than two long vectors. An empty list gives an empty string.
std::string join(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += s + "\n";
    return out;
}

TEST(Walk, EmitsEveryItemOnceInTheFixedOrder) {
    Fixture f(walk_xml());
    // Fills f.gen.events with one string per generator call. Items sit between the "begin" and
    // "end" of the feature that emits them, an alias is written as "name -> target", and the
    // spirv, format and sync entries follow the last feature.
    f.run();
    // Versions first, then KHR extensions, then the others by number; the
    // disabled extension and the Vulkan SC version are not selected.
    const std::vector<std::string> expected = {
        "begin VK_VERSION_1_0",
        "type VK_DEFINE_HANDLE",  // what an item names comes before it
        "type VkDevice",
        "group VkFooFlagBits",  // `requires` names the bits: before the flags type
        "type vk_platform",
        "type uint32_t",
        "type VkFlags",
        "type VkFooFlags",
        "group VkStructureType",
        "type void",
        "type VkDeviceCreateInfo",
        "enum VK_MAX_NAME_SIZE",
        "group VkResult",
        "cmd vkCreateThing",
        "cmd vkLegacy",
        "end",
        "begin VK_VERSION_1_1",
        "type uint64_t",
        "type VkFlags64",
        "type VkBarFlags2",
        "group VkBarFlagBits2",   // `bitvalues`: right after the flags type
        "type VkSharedFeatures",  // also required by VK_KHR_shared: emitted here only
        "type VkOrphan",
        "end",
        "begin VK_KHR_shared",  // KHR before other extensions
        "type VkSharedFeaturesKHR -> VkSharedFeatures",
        "enum VK_KHR_SHARED_SPEC_VERSION",
        "enum VK_KHR_SHARED_EXTENSION_NAME",
        "cmd vkCreateThingKHR -> vkCreateThing",
        "end",
        "begin VK_NV_remover",  // number 1
        "end",
        "begin VK_EXT_depends",  // number 2
        "enum VK_EXT_DEPENDS_SPEC_VERSION",
        "type VkDependent",
        "end",
        "spirv SPV_KHR_x",
        "spirv Shader",
        "format VK_FORMAT_R8_UNORM",
        "syncstage VK_PIPELINE_STAGE_2_NONE",
        "syncaccess VK_ACCESS_2_NONE",
        "syncpipeline graphics",
    };
    EXPECT_EQ(join(f.gen.events), join(expected));
    // Two versions and three extensions. Features that were not selected must be missing here too,
    // not just silent in the event list.
    EXPECT_EQ(f.reg->sortedFeatures().size(), 5u);
}

TEST(Walk, SelectionHonoursThePatterns) {
    struct Case {
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*configure)(GeneratorOptions&);
        std::vector<std::string> selected;
        std::vector<std::string> removed;
    };
    const Case cases[] = {
        {[](GeneratorOptions& o) {
             testing::builderOptions(o);
             // Narrowing the versions leaves the extensions alone. VK_EXT_depends stays selected
             // although one of its blocks depends on VK_VERSION_1_1, because a block's depends
             // value decides about that block and not about the extension.
             o.versions = "VK_VERSION_1_0";
         },
         {"VK_VERSION_1_0", "VK_KHR_shared", "VK_NV_remover", "VK_EXT_depends"},
         {}},
        {[](GeneratorOptions& o) {
             testing::builderOptions(o);
             // The pattern matches two names, but only VK_NV_remover is expected among the removed
             // ones: VK_EXT_disabled would not have been selected anyway, so there is no removal
             // to record.
             o.removeExtensions = "VK_NV_.*|VK_EXT_disabled";
         },
         {"VK_VERSION_1_0", "VK_VERSION_1_1", "VK_KHR_shared", "VK_EXT_depends"},
         {"VK_NV_remover"}},
        // An added extension still needs `supported` to list the API.
        {[](GeneratorOptions& o) {
             testing::builderOptions(o);
             // Without a default set, addExtensions alone brings extensions in, which is why
             // VK_KHR_shared and VK_NV_remover drop out. Versions are chosen separately and both
             // remain.
             o.defaultExtensions.reset();
             o.addExtensions = "VK_EXT_.*";
         },
         {"VK_VERSION_1_0", "VK_VERSION_1_1", "VK_EXT_depends"},
         {}},
        {[](GeneratorOptions& o) {
             testing::builderOptions(o);
             o.addExtensions = "VK_EXT_disabled";
             // Changing the API name turns the selection round: the extension that the other cases
             // leave out is now the only feature, and both Vulkan versions fall away.
             o.apiname = "disabled";
             o.defaultExtensions.reset();
         },
         {"VK_EXT_disabled"},
         {}},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh registry, since a run leaves its tags and removals behind in the
        // old one.
        Fixture f(walk_xml(), c.configure);
        f.run();
        std::vector<std::string> got, removed;
        for (auto* fi : f.reg->sortedFeatures()) got.emplace_back(fi->name);
        for (auto& [name, _] : f.reg->removedExtensionNames) removed.emplace_back(name);
        // Compares order as well as content, so versions must still come before extensions in
        // every case.
        EXPECT_EQ(got, c.selected);
        EXPECT_EQ(removed, c.removed);
    }
}

// Selection and emission are separate settings. VK_VERSION_1_0 is selected here but not tagged for
// emission, so its items are processed without being written.
TEST(Walk, NothingIsEmittedForFeaturesNotTaggedForEmission) {
    Fixture f(walk_xml(), [](GeneratorOptions& o) {
        testing::builderOptions(o);
        o.emitversions = "VK_VERSION_1_1";
        o.emitExtensions = "";
    });
    f.run();
    int begin = f.gen.index_of("begin VK_VERSION_1_0");
    // Must be fatal. A missing event gives -1, and the next line would then look at events[0] and
    // report something misleading.
    ASSERT_GE(begin, 0);
    // The feature is still opened and closed, with nothing in between.
    EXPECT_EQ(f.gen.events[begin + 1], "end");
    EXPECT_GE(f.gen.index_of("type VkSharedFeatures"), 0);
    EXPECT_EQ(f.gen.index_of("type VkSharedFeaturesKHR -> VkSharedFeatures"), -1);
    // Declared all the same: an item is never emitted by a later feature.
    EXPECT_TRUE(f.reg->typedict.find("VkDeviceCreateInfo")->declared);
    EXPECT_EQ(f.gen.index_of("type VkDeviceCreateInfo"), -1);
}

TEST(Walk, TaggingFollowsDependsAndRemoval) {
    Fixture f(walk_xml());
    f.run();
    auto& reg = *f.reg;
    // Does not check the result of find(), so a name passed in has to exist in walk.xml, even when
    // the expected answer is false.
    auto required = [&](const char* type) { return reg.typedict.find(type)->required; };
    EXPECT_TRUE(required("VkDependent"));       // depends="VK_VERSION_1_1": selected
    EXPECT_FALSE(required("VkOnlyIfEnabled"));  // depends on a disabled extension
    EXPECT_FALSE(required("VkDisabledStruct"));
    EXPECT_FALSE(required("VkRemoved"));      // required, then removed
    EXPECT_TRUE(required("VkBarFlags2"));     // through a member
    EXPECT_TRUE(required("VkBarFlagBits2"));  // through `bitvalues`
    EXPECT_FALSE(reg.cmddict.find("vkDisabledCmd")->required);
    EXPECT_EQ(f.gen.index_of("type VkRemoved"), -1);

    // Removed enumerants leave their group; the record stays readable.
    EXPECT_FALSE(reg.enumdict.find("VK_ERROR_OUT_OF_HOST_MEMORY")->required);
    // The group's node and the enumerant's own record are checked separately: removal takes the
    // child out of the group, while the record must keep a node whose value can still be read.
    pugi::xml_node result = reg.groupdict.find("VkResult")->elem;
    EXPECT_FALSE(result.find_child_by_attribute("enum", "name", "VK_ERROR_OUT_OF_HOST_MEMORY"));
    EXPECT_EQ(reg.enumdict.find("VK_ERROR_OUT_OF_HOST_MEMORY")->elem.attribute("value").value(),
              std::string("-1"));

    // The feature dictionary lists what passed the tests, by depends value.
    const FeatureDictionaryEntry& dep = f.gen.featureDictionary.at("VK_EXT_depends");
    // The outer key is the depends text of the require block, the inner key is the structextends
    // text of the item, and nullopt stands for an absent attribute in both.
    const ExtendsMap* by_version = dep.struct_types.find(std::string_view("VK_VERSION_1_1"));
    ASSERT_TRUE(by_version);
    EXPECT_EQ(by_version->find(std::nullopt)->front(), "VkDependent");
    EXPECT_FALSE(dep.struct_types.find(std::string_view("VK_EXT_disabled")));
    // "VK_KHR_shared,VK_EXT_disabled" is satisfied by the first name.
    EXPECT_TRUE(dep.enumconstant.find(std::string_view("VK_KHR_shared,VK_EXT_disabled")));
    const ExtendsMap* constants = dep.enumconstant.find(std::nullopt);
    ASSERT_TRUE(constants);
    EXPECT_EQ(*constants->find(std::nullopt), NameList{"VK_EXT_DEPENDS_SPEC_VERSION"});
    const FeatureDictionaryEntry& shared = f.gen.featureDictionary.at("VK_KHR_shared");
    // An alias is filed under its target's category and structextends.
    const NameList* structs =
        shared.struct_types.find(std::nullopt)->find(std::string_view("VkDeviceCreateInfo,VkDisabledStruct"));
    // The key still names VkDisabledStruct, although the clean-up strips it from the attribute by
    // the end of the run. Entries are therefore filed under the text as it stood before the
    // clean-up.
    ASSERT_TRUE(structs);
    EXPECT_EQ(*structs, (NameList{"VkSharedFeatures", "VkSharedFeaturesKHR"}));
    EXPECT_EQ(*shared.command.find(std::nullopt), NameList{"vkCreateThingKHR"});
    EXPECT_EQ(shared.enumconstant.find(std::nullopt)->find(std::nullopt)->size(), 2u);
}

TEST(Walk, GroupEnumerantsAreTaggedRequired) {
    Fixture f(walk_xml());
    f.run();
    // Lists a group's enumerants in document order, marking those that carry a `required`
    // attribute with a plus. Only the presence of the attribute counts, not its value, and
    // duplicates are kept on purpose.
    auto tagged = [&](const char* group) {
        std::vector<std::string> out;
        for (auto e : f.reg->groupdict.find(group)->elem.children("enum"))
            out.push_back(std::string(e.attribute("name").value()) + (e.attribute("required") ? " +" : " -"));
        return out;
    };
    EXPECT_EQ(tagged("VkStructureType"),
              (std::vector<std::string>{
                  "VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO +",
                  "VK_STRUCTURE_TYPE_SHARED_FEATURES +",      // by VK_VERSION_1_1
                  "VK_STRUCTURE_TYPE_SHARED_FEATURES +",      // by VK_KHR_shared
                  "VK_STRUCTURE_TYPE_SHARED_FEATURES_KHR +",  // alias, by the extension
                  "VK_STRUCTURE_TYPE_ONLY_IF_ENABLED -",      // its block was skipped
              }));
    // VK_DISABLED_RESULT stays in the group untagged, whereas the removed
    // VK_ERROR_OUT_OF_HOST_MEMORY is gone from it altogether.
    EXPECT_EQ(tagged("VkResult"),
              (std::vector<std::string>{"VK_SUCCESS +", "VK_ERROR_SHARED +", "VK_DISABLED_RESULT -"}));
    EXPECT_EQ(tagged("VkFooFlagBits"), (std::vector<std::string>{"VK_FOO_A_BIT +", "VK_FOO_DEPENDS_BIT +"}));
}

TEST(Walk, DeprecationAndCleanUp) {
    Fixture f(walk_xml());
    f.run();
    auto& reg = *f.reg;
    CmdInfo* legacy = reg.cmddict.find("vkLegacy");
    EXPECT_EQ(legacy->deprecatedbyversion(), "VK_VERSION_1_1");
    EXPECT_EQ(legacy->deprecatedlink(), "legacy-things");
    // Not set, as opposed to set to an empty string: this deprecation names no replacement.
    EXPECT_FALSE(legacy->supersededby());
    TypeInfo* foo = reg.typedict.find("VkFooFlags");
    EXPECT_EQ(foo->supersededby(), "VkBarFlags2");
    EnumInfo* bit = reg.enumdict.find("VK_FOO_A_BIT");
    // Extensions are collected in a list, while the version is a single optional value that stays
    // unset when only an extension deprecates the item.
    EXPECT_EQ(bit->deprecatedbyextensions(), std::vector<std::string>{"VK_EXT_depends"});
    EXPECT_FALSE(bit->deprecatedbyversion());
    EXPECT_EQ(bit->deprecatedlink(), "ext-deprecation");
    // A structure member has no info record of its own here, so its deprecation is read from the
    // XML node.
    pugi::xml_node member =
        child_with_name(reg.typedict.find("VkDeviceCreateInfo")->elem, "member", "legacyCount");
    EXPECT_STREQ(member.attribute("deprecated").value(), "true");

    // References to unrequired items are stripped.
    EXPECT_STREQ(reg.typedict.find("VkSharedFeatures")->elem.attribute("structextends").value(),
                 "VkDeviceCreateInfo");
    // pugixml returns an empty string for a missing attribute too, so this holds whether the
    // attribute was emptied or dropped.
    EXPECT_STREQ(reg.typedict.find("VkOrphan")->elem.attribute("structextends").value(), "");
    EXPECT_STREQ(reg.cmddict.find("vkCreateThing")->elem.attribute("successcodes").value(), "VK_SUCCESS");
    EXPECT_STREQ(reg.cmddict.find("vkCreateThing")->elem.attribute("errorcodes").value(), "VK_ERROR_SHARED");
    // Untouched when nothing was dropped: the alias clone's own copy.
    EXPECT_STREQ(reg.cmddict.find("vkCreateThingKHR")->elem.attribute("successcodes").value(), "VK_SUCCESS");

    // Valid pNext structures per parent, sorted; the orphan is in no list.
    ASSERT_EQ(reg.validextensionstructs.size(), 1u);
    // The alias VkSharedFeaturesKHR is not listed as a second entry, although the feature
    // dictionary files it under the same parents.
    EXPECT_EQ(*reg.validextensionstructs.find("VkDeviceCreateInfo"),
              (std::vector<std::string_view>{"VkSharedFeatures"}));
    EXPECT_FALSE(reg.validextensionstructs.find("VkDisabledStruct"));
}

TEST(Walk, ValidExtensionStructsAreSortedByCharacterCode) {
    // The structures are required in the order Vkb, VkB, VkA, so the expected result cannot come
    // from leaving them unsorted. VkU names the same parent but is a union and must not appear in
    // the list.
    Fixture f(R"(<registry><types>
        <type category="struct" name="VkParent"/>
        <type category="struct" name="Vkb" structextends="VkParent"/>
        <type category="struct" name="VkB" structextends="VkParent"/>
        <type category="struct" name="VkA" structextends="VkParent"/>
        <type category="union" name="VkU" structextends="VkParent"/>
        </types>
        <feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><require>
        <type name="VkParent"/><type name="Vkb"/><type name="VkB"/><type name="VkA"/><type name="VkU"/>
        </require></feature></registry>)");
    f.run();
    // Upper-case letters have lower codes than lower-case ones ('B' is 66, 'b' is 98), so VkB
    // comes before Vkb.
    EXPECT_EQ(*f.reg->validextensionstructs.find("VkParent"),
              (std::vector<std::string_view>{"VkA", "VkB", "Vkb"}));
}

TEST(Walk, ErrorsInTheWalk) {
    struct Case {
        const char* body;
        // Only has to occur somewhere in the error text, so the wording around it may change.
        const char* message;
    };
    const Case cases[] = {
        {R"(<feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><require><enum name="VK_NOPE"/></require></feature>)",
         "VK_NOPE is not a known name"},
        {R"(<feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><require><command name="vkNope"/></require></feature>)",
         "vkNope is not a known name"},
        {R"(<feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><require><type name="VkAliasOfNothing"/></require></feature>)",
         "Missing alias VkNothing"},
        {R"(<feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><deprecate><type name="VkNope"/></deprecate></feature>)",
         "VkNope is tagged for deprecation but not present in registry"},
        {R"(<feature api="vulkan" name="VK_VERSION_1_0" number="1.0">
            <deprecate><type name="VkS" supersededby="VkT1"/></deprecate>
            <deprecate><type name="VkS" supersededby="VkT2"/></deprecate></feature>)",
         "VkT1"},
        {R"(<feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><deprecate><feature struct="VkS" name="nope"/></deprecate></feature>)",
         "nope"},
        {R"(<feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><require depends="1abc"><type name="VkS"/></require></feature>)",
         "invalid op: 1abc"},
        {R"(<feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><require><type name="VkCycleA"/></require></feature>)",
         "Alias cycle"},
    };
    for (const auto& c : cases) {
        // The broken aliases are present in every case, yet only the cases that require them
        // expect an alias error. Declaring a bad alias must therefore not fail until something
        // uses it.
        std::string xml = std::string(R"(<registry><types>
            <type category="struct" name="VkS"><member><type>uint32_t</type> <name>m</name></member></type>
            <type category="struct" name="VkAliasOfNothing" alias="VkNothing"/>
            <type category="struct" name="VkCycleA" alias="VkCycleB"/>
            <type category="struct" name="VkCycleB" alias="VkCycleA"/>
            </types>)") + c.body +
                          "</registry>";
        // Built outside the try block: loading has to succeed, and the error must come from the
        // walk itself.
        Fixture f(xml);
        // Stays in place when nothing is thrown. It contains none of the expected messages, so
        // such a case fails with a readable text.
        std::string err = "(no error)";
        try {
            f.run();
        } catch (const base::Error& e) {
            err = e.what();
        }
        EXPECT_NE(err.find(c.message), std::string::npos) << c.body << "\n -> " << err;
    }
}

TEST(Walk, UnparsableDependsSkipsTheBlockWithAWarning) {
    // After XML decoding the value is "VK_VERSION_1_0 & VK_X". Unlike "1abc" in the error table,
    // which stops the run, this expression only costs the block its items.
    Fixture f(R"(<registry><types><type category="struct" name="VkS"/></types>
        <feature api="vulkan" name="VK_VERSION_1_0" number="1.0">
        <require depends="VK_VERSION_1_0 &amp; VK_X"><type name="VkS"/></require></feature></registry>)");
    f.run();
    EXPECT_FALSE(f.reg->typedict.find("VkS")->required);
    EXPECT_NE(f.warnings.str().find("WARNING: requireDependsSatisfied: parse error"), std::string::npos);
}

TEST(Walk, ReferenceCyclesEnd) {
    // Structures that point at each other, enumerant and command aliases in
    // a circle: marking and emission must still finish, each item once.
    Fixture f(R"(<registry><types>
        <type category="struct" name="VkA"><member>const <type>VkB</type>* <name>b</name></member></type>
        <type category="struct" name="VkB"><member>const <type>VkC</type>* <name>c</name></member></type>
        <type category="struct" name="VkC"><member>const <type>VkA</type>* <name>a</name></member></type>
        <type name="VkE" category="enum"/>
        </types>
        <enums name="VkE" type="enum"><enum name="VK_E_X" alias="VK_E_Y"/><enum name="VK_E_Y" alias="VK_E_X"/></enums>
        <commands><command name="vkP" alias="vkQ"/><command name="vkQ" alias="vkP"/></commands>
        <feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><require>
            <type name="VkA"/><type name="VkE"/><enum name="VK_E_X"/><command name="vkP"/>
        </require></feature>
        <extensions><extension name="VK_KHR_r" number="1" supported="vulkan">
            <remove><enum name="VK_E_X"/></remove></extension></extensions></registry>)",
              [](GeneratorOptions& o) {
                  testing::builderOptions(o);
                  // The feature asks for vkP alone. With this option vkQ is wanted as well, and
                  // its alias leads straight back to vkP, which closes the circle.
                  o.requireCommandAliases = true;
              });
    f.run();
    // Presence is checked first because the order checks below compare positions, and a missing
    // event has position -1, which would count as early.
    for (const char* e :
         {"type VkA", "type VkB", "type VkC", "group VkE", "cmd vkP -> vkQ", "cmd vkQ -> vkP"})
        EXPECT_GE(f.gen.index_of(e), 0) << e;
    // Members first: the structure pointed at is emitted before its user.
    EXPECT_LT(f.gen.index_of("type VkC"), f.gen.index_of("type VkB"));
    // VkA leads to VkB, then to VkC, which points back to VkA. VkA is already in progress, so the
    // chain stops there and unwinds as VkC, VkB, VkA.
    EXPECT_LT(f.gen.index_of("type VkB"), f.gen.index_of("type VkA"));
    // The extension removes only VK_E_X, but its alias partner must lose the tag too, and
    // following the circle must come to an end.
    EXPECT_FALSE(f.reg->enumdict.find("VK_E_Y")->required);
}

TEST(Walk, DeepChainsEndInAnErrorNotACrash) {
    std::string xml = "<registry><types>";
    // Each structure has the next one as its member, S0 naming S1 and so on, so requiring S0 alone
    // pulls in the whole chain. Recursing one level per link without a limit could exhaust the
    // stack, which would kill the test program instead of raising an error.
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        xml += "<type category=\"struct\" name=\"S" + std::to_string(i) + "\"><member><type>S" +
               std::to_string(i + 1) + "</type> <name>m</name></member></type>";
    xml +=
        "</types><feature api=\"vulkan\" name=\"VK_VERSION_1_0\" number=\"1.0\"><require><type "
        "name=\"S0\"/></require></feature></registry>";
    // The XML itself is flat, with the types as siblings, so building the fixture is expected to
    // work. Only the walk goes deep.
    Fixture f(xml);
    EXPECT_THROW(f.run(), base::Error);
}

}  // namespace
}  // namespace caplume::registry
