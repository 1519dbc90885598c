// The object builder over a small registry of our own (testdata/model/
// builder): one behaviour of the builder per test, then the failures.
#include "model/object_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "base/file_io.h"
#include "base/temp_dir.h"
#include "model/registry_queries.h"

namespace caplume::model {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The video build looks for video.xml in the same directory as vk.xml, so both files must stay
// together here. CAPLUME_TESTDATA_DIR has to be a macro that expands to something a std::string
// can be made from.
const std::string kBuilderDir = std::string(CAPLUME_TESTDATA_DIR) + "/model/builder";
// Must stay below kBuilderDir: globals of one source file are initialised in order of definition,
// and this one reads the other.
const std::string kBuilderXml = kBuilderDir + "/vk.xml";

// Gives the listing names in map order, so an ElementsAre on the result pins order as well as
// content. The depends values are not part of it and need their own checks.
std::vector<std::string> keys_of(const DefiningRequirements& map) { return map.keys(); }

// Reduces a list of record pointers to names, in list order, so expectations read as plain text
// and failures print names instead of addresses. It fits any record with a `name`. T is deduced
// from `const T*`, so the argument must be a vector of const pointers, and no entry may be null.
template <class T>
std::vector<std::string> names_of(const std::vector<const T*>& records) {
    std::vector<std::string> out;
    for (const T* r : records) out.push_back(r->name);
    return out;
}

// Holds one complete model, video standard included, that is built once for the suite and shared
// by its TEST_F cases. Parsing and walking the registry happens a single time, and the tests read
// the result through vk(), which is const so that one test cannot change what a later one sees.
// The model comes straight from buildVulkanObject, so the memo tests further down neither affect
// it nor depend on it.
class Builder : public ::testing::Test {
  protected:
    // release() moves ownership from the unique_ptr to the raw static pointer; from here on
    // TearDownTestSuite is responsible for the delete.
    static void SetUpTestSuite() { vk_ = buildVulkanObject("vulkan", kBuilderXml, true).release(); }
    // Clearing the pointer after the delete leaves the fixture as it started, so the suite can be
    // set up again in the same process, for example under gtest's repeat option.
    static void TearDownTestSuite() {
        delete vk_;
        vk_ = nullptr;
    }
    // Dereferences without a check, so it may be called only between suite set-up and tear-down,
    // not from a global initialiser.
    static const VulkanObject& vk() { return *vk_; }
    static VulkanObject* vk_;
};
// A static data member that is not inline needs this definition outside the class; without it the
// test does not link.
VulkanObject* Builder::vk_ = nullptr;

// Pins the orders of the root maps, which ElementsAre compares element by element. Generated
// output that iterates these maps follows the same orders, so a change here shows up there too.
TEST_F(Builder, RootFieldsAndOrders) {
    EXPECT_EQ(vk().headerVersion, "42");
    // The bare header version is the last component of the complete one: 42 becomes 1.4.42.
    EXPECT_EQ(vk().headerVersionComplete, "1.4.42");
    // The walk sorts KHR extensions first, each group by number; a disabled
    // extension is not selected.
    EXPECT_THAT(vk().extensions.keys(),
                ElementsAre("VK_KHR_surface", "VK_KHR_widget", "VK_KHR_sampler_mirror",
                            "VK_KHR_get_physical_device_properties2", "VK_EXT_bar", "VK_ACME_gadget"));
    // 1.0 is not made by the walk; the defaults append it last, then the
    // versions their property tables name that the registry lacks.
    EXPECT_THAT(vk().versions.keys(), ElementsAre("VK_VERSION_1_1", "VK_VERSION_1_0", "VK_VERSION_1_2",
                                                  "VK_VERSION_1_3", "VK_VERSION_1_4"));
    // xlib stands before win32, so the platforms are not sorted by name.
    EXPECT_THAT(vk().platforms.keys(), ElementsAre("xlib", "win32"));
    EXPECT_EQ(vk().platforms.at("win32"), "VK_USE_PLATFORM_WIN32_KHR");
    EXPECT_THAT(vk().vendorTags, ElementsAre("KHR", "EXT", "ACME"));
    // Canonical names only; aliases are attached to their records.
    EXPECT_FALSE(vk().structs.contains("VkPhysicalDeviceWidgetFeaturesKHR"));
    // The alias has no entry of its own; HandleAncestry finds VkWidgetKHR in the aliases of
    // VkWidget. Code that starts from an alias name must resolve it before it looks in these maps.
    EXPECT_FALSE(vk().handles.contains("VkWidgetKHR"));
    EXPECT_TRUE(vk().commands.contains("vkGetPhysicalDeviceFeatures2KHR"));  // alias commands have entries
}

TEST_F(Builder, Versions) {
    const Version& v11 = vk().versions.at("VK_VERSION_1_1");
    // The quotes belong to the value: for a version the field holds a C string literal. For an
    // extension the field of the same name holds the name of a macro instead, as ExtensionRecord
    // shows.
    EXPECT_EQ(v11.nameString, "\"VK_VERSION_1_1\"");
    // The API macro name is the version name with API_ put in after VK_, so VK_VERSION_1_1 gives
    // VK_API_VERSION_1_1.
    EXPECT_EQ(v11.nameApi, "VK_API_VERSION_1_1");
    // ASSERT, not EXPECT, because the next check indexes element 0; an empty list must end the
    // test before that read.
    ASSERT_EQ(v11.featureRequirement.size(), 1u);
    EXPECT_EQ(v11.featureRequirement[0],
              (FeatureRequirement{"VkPhysicalDeviceWidgetFeatures", "widget", std::nullopt}));
    const Version& v10 = vk().versions.at("VK_VERSION_1_0");
    // The appended 1.0 record has its API name filled in just like one made by the walk.
    EXPECT_EQ(v10.nameApi, "VK_API_VERSION_1_0");
    // The registry's 1.0 requirement is dropped with the version the walk
    // never makes; the baked one takes its place.
    EXPECT_THAT(v10.featureRequirement,
                ElementsAre(FeatureRequirement{"VkPhysicalDeviceFeatures", "robustBufferAccess",
                                               std::string("!VK_KHR_portability_subset")}));
}

TEST_F(Builder, ExtensionRecord) {
    const Extension& w = vk().extensions.at("VK_KHR_widget");
    // specVersion and nameString hold the names of the two constants the extension defines, while
    // specVersionValue holds the number behind the first. An extension that lacks these constants
    // is refused, see UnmodellableRegistries.
    EXPECT_EQ(w.specVersion, "VK_KHR_WIDGET_SPEC_VERSION");
    EXPECT_EQ(w.nameString, "VK_KHR_WIDGET_EXTENSION_NAME");
    // The number is read as a decimal integer; the same constant written as 0x2 makes the build
    // fail.
    EXPECT_EQ(w.specVersionValue, 3);
    EXPECT_TRUE(w.device);
    EXPECT_FALSE(w.instance);
    // The dependency expression is kept as one string, comma included. Whoever needs the single
    // names has to parse it, unlike specialUse below, which arrives already split.
    EXPECT_EQ(w.depends, "VK_KHR_get_physical_device_properties2,VK_VERSION_1_1");
    // The tag is the part of the extension name between the first two underscores: VK_KHR_widget
    // gives KHR, VK_ACME_gadget gives ACME.
    EXPECT_EQ(w.vendorTag, "KHR");
    EXPECT_EQ(w.promotedTo, "VK_VERSION_1_1");
    EXPECT_TRUE(w.ratified);
    EXPECT_THAT(w.featureRequirement,
                ElementsAre(FeatureRequirement{"VkPhysicalDeviceWidgetFeatures", "widget", std::nullopt}));

    // The counterpart to the device extension above: this one is an instance extension, and its
    // version has two digits.
    const Extension& s = vk().extensions.at("VK_KHR_surface");
    EXPECT_TRUE(s.instance);
    EXPECT_EQ(s.specVersionValue, 25);

    const Extension& bar = vk().extensions.at("VK_EXT_bar");
    EXPECT_FALSE(bar.ratified);
    EXPECT_THAT(bar.specialUse, ElementsAre("cadsupport", "devtools"));
    // A requirement keeps the depends of its block and its list of members.
    EXPECT_THAT(bar.featureRequirement,
                ElementsAre(FeatureRequirement{"VkPhysicalDeviceWidgetFeatures", "widget,widgetColor",
                                               std::string("VK_KHR_widget")}));

    // The one extension here that is bound to a platform. The platform name and its protect macro
    // are separate fields, xlib and VK_USE_PLATFORM_XLIB_KHR.
    const Extension& acme = vk().extensions.at("VK_ACME_gadget");
    EXPECT_EQ(acme.vendorTag, "ACME");
    EXPECT_EQ(acme.platform, "xlib");
    EXPECT_EQ(acme.protect, "VK_USE_PLATFORM_XLIB_KHR");
    EXPECT_TRUE(acme.provisional);
    EXPECT_EQ(acme.deprecatedBy, "VK_EXT_bar");
    // Promotion and deprecation are independent optional fields: this extension has a successor
    // but was not promoted, VK_KHR_widget above was promoted.
    EXPECT_FALSE(acme.promotedTo);
    // Items of a platform extension carry its protect macro.
    EXPECT_EQ(vk().structs.at("VkAcmeGadgetPropertiesACME").protect, "VK_USE_PLATFORM_XLIB_KHR");
    EXPECT_EQ(vk().commands.at("vkResetGadgetACME").protect, "VK_USE_PLATFORM_XLIB_KHR");
    // The macro is absent, not an empty string, for a structure that no platform extension brings
    // in, so test for presence before emitting an #ifdef.
    EXPECT_FALSE(vk().structs.at("VkWidgetCreateInfo").protect);
}

TEST_F(Builder, StructureVersionAndAliases) {
    // Required by 1.1 and by the promoted extension (under its alias):
    // listed under the core version, with the extension in `extensions`.
    const Struct& wf = vk().structs.at("VkPhysicalDeviceWidgetFeatures");
    // version is a plain pointer and can be null, as the two structures further down show, so it
    // is asserted before the next line follows it.
    ASSERT_NE(wf.version, nullptr);
    EXPECT_EQ(wf.version->name, "VK_VERSION_1_1");
    EXPECT_THAT(wf.aliases, ElementsAre("VkPhysicalDeviceWidgetFeaturesKHR"));
    EXPECT_THAT(wf.extensions, ElementsAre("VK_KHR_widget"));
    EXPECT_EQ(wf.sType, "VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_WIDGET_FEATURES");
    // extends lists the structures whose pNext chain may hold this one.
    EXPECT_THAT(wf.extends, ElementsAre("VkPhysicalDeviceFeatures2", "VkDeviceCreateInfo"));
    // The reverse link, filled in on the extended structure: VkPhysicalDeviceWidgetFeatures names
    // VkPhysicalDeviceFeatures2 in extends, so it turns up in extendedBy there.
    EXPECT_THAT(vk().structs.at("VkPhysicalDeviceFeatures2").extendedBy,
                ElementsAre("VkPhysicalDeviceVulkan11Features", "VkPhysicalDeviceWidgetFeatures"));
    // Compares addresses: a lookup by alias must give the canonical record itself, not a copy of
    // it.
    EXPECT_EQ(getStructByName(vk(), "VkPhysicalDeviceWidgetFeaturesKHR"), &wf);
    // Only a core version requires it: no extensions.
    const Struct& ici = vk().structs.at("VkInstanceCreateInfo");
    EXPECT_THAT(ici.extensions, IsEmpty());
    EXPECT_EQ(ici.version, nullptr);  // 1.0 is no Version record during the walk
    // Introduced by an extension: the open extension, no version.
    const Struct& acme = vk().structs.at("VkAcmeGadgetPropertiesACME");
    EXPECT_THAT(acme.extensions, ElementsAre("VK_ACME_gadget"));
    EXPECT_EQ(acme.version, nullptr);
    EXPECT_TRUE(acme.returnedOnly);
    EXPECT_TRUE(vk().structs.at("VkWidgetReport").allowDuplicate);
    // Unions live in the same map as structures and differ by this flag; the underscore is there
    // because `union` is a C++ keyword.
    EXPECT_TRUE(vk().structs.at("VkWidgetValue").union_);
    // A structure listed in a conditional block of an extension.
    EXPECT_THAT(vk().structs.at("VkWidgetCreateInfo").extensions, ElementsAre("VK_EXT_bar"));
}

// Follows how one member declaration is taken apart into type, name, length, array and bit-field
// data, and how the C text is put together again from it.
TEST_F(Builder, MemberFields) {
    const Struct& ici = vk().structs.at("VkInstanceCreateInfo");
    // getMemberByName returns a pointer that is followed at once here, so the names used in this
    // test must exist in the test registry.
    const Member& pNext = *getMemberByName(ici, "pNext");
    // fullType is the type with const and pointers but without the name; cDeclaration adds the
    // name and the four spaces of a structure body.
    EXPECT_EQ(pNext.fullType, "const void*");
    EXPECT_EQ(pNext.cDeclaration, "    const void* pNext");
    EXPECT_TRUE(pNext.const_);
    EXPECT_TRUE(pNext.pointer);
    EXPECT_TRUE(pNext.optional);
    // optional speaks of the member itself, optionalPointer of what it points to. The two are
    // independent: pNext has only the first, pLimits below only the second.
    EXPECT_FALSE(pNext.optionalPointer);
    const Member& names = *getMemberByName(ici, "ppEnabledExtensionNames");
    // The count and the null termination of the strings go to separate fields, so length holds
    // nothing but the count expression.
    EXPECT_EQ(names.length, "enabledExtensionCount");
    EXPECT_TRUE(names.nullTerminated);
    EXPECT_EQ(names.fullType, "const char* const*");  // the comment is not part of it
    EXPECT_EQ(names.cDeclaration, "    const char* const* ppEnabledExtensionNames");

    const Struct& wci = vk().structs.at("VkWidgetCreateInfo");
    const Member& matrix = *getMemberByName(wci, "matrix");
    // Array dimensions are kept as text: VK_MAX_NAME_SIZE stays a name although the constant is 16
    // in this registry. length repeats the dimensions joined by a comma.
    EXPECT_THAT(matrix.fixedSizeArray, ElementsAre("3", "VK_MAX_NAME_SIZE"));
    EXPECT_EQ(matrix.length, "3,VK_MAX_NAME_SIZE");
    // An array member is not a pointer, even though C would let it decay to one; pointer reflects
    // only a star in the declaration.
    EXPECT_FALSE(matrix.pointer);
    const Member& label = *getMemberByName(wci, "label");
    EXPECT_FALSE(label.length);  // a bare null-terminated is no length
    EXPECT_TRUE(label.nullTerminated);
    EXPECT_THAT(label.fixedSizeArray, ElementsAre("VK_MAX_NAME_SIZE"));
    const Member& mask = *getMemberByName(wci, "mask");
    // The width moves to its own field and the type stays a plain uint32_t, while cDeclaration
    // puts the width back as :24. Code that prints type and name by itself would lose it.
    EXPECT_EQ(mask.bitFieldWidth, 24);
    EXPECT_EQ(mask.cDeclaration, "    uint32_t mask:24");
    EXPECT_EQ(mask.type, "uint32_t");
    const Member& limits = *getMemberByName(wci, "pLimits");
    EXPECT_EQ(limits.limitType, "max,pot");
    EXPECT_FALSE(limits.optional);
    EXPECT_TRUE(limits.optionalPointer);
    EXPECT_TRUE(limits.noAutoValidity);
    EXPECT_EQ(getMemberByName(wci, "pPairs")->length, "2*count");  // altlen wins over len
    const Member& handle = *getMemberByName(wci, "objectHandle");
    // objectType and selector hold the name of a member as text, here mode both times, not a link
    // to a record.
    EXPECT_EQ(handle.objectType, "mode");
    EXPECT_EQ(handle.externSync, ExternSync::ALWAYS);
    EXPECT_EQ(handle.selector, "mode");
    EXPECT_EQ(getMemberByName(wci, "flags")->extendedFlag->struct_, "VkWidgetFlags2CreateInfo");

    const Struct& value = vk().structs.at("VkWidgetValue");
    // A union's own members carry selection, the enumerants that make them the active one, and two
    // enumerants may pick the same member. selector sits on the member of the enclosing structure
    // that holds the union, hence its absence here.
    EXPECT_THAT(value.members[0].selection, ElementsAre("VK_COLOR_MODE_RGB", "VK_COLOR_MODE_YUV"));
    EXPECT_FALSE(value.members[0].selector);
}

// A member of a core features structure can stand for a capability expressed elsewhere, in one of
// two forms: a member of another structure, or support of an extension as a whole.
TEST_F(Builder, CapabilityAliasesOnMembers) {
    const Struct& v11 = vk().structs.at("VkPhysicalDeviceVulkan11Features");
    EXPECT_EQ(getMemberByName(v11, "widget")->capabilityAlias,
              StructCapabilityAlias("VkPhysicalDeviceWidgetFeatures", "widget"));
    // There is no structure member to point to for this one, so the alias names the extension
    // itself.
    EXPECT_EQ(getMemberByName(v11, "samplerMirror")->capabilityAlias,
              ExtensionCapabilityAlias("VK_KHR_sampler_mirror"));
    // Members that are no capability, such as sType, have no alias; readers must test for presence
    // first.
    EXPECT_FALSE(getMemberByName(v11, "sType")->capabilityAlias);
}

TEST_F(Builder, Commands) {
    const Command& version = vk().commands.at("vkEnumerateInstanceVersion");
    EXPECT_TRUE(version.instance);  // by name: its parameter is a uint32_t pointer
    EXPECT_FALSE(version.device);
    // The prototype puts the parameter on its own line and pads its name to a column, while the
    // function pointer typedef below stays on one line. Both texts are compared exactly, so a
    // change in spacing fails here.
    EXPECT_EQ(version.cPrototype,
              "VKAPI_ATTR VkResult VKAPI_CALL vkEnumerateInstanceVersion(\n"
              "    uint32_t*                                   pApiVersion);");
    EXPECT_EQ(version.cFunctionPointer,
              "typedef VkResult (VKAPI_PTR *PFN_vkEnumerateInstanceVersion)(uint32_t* pApiVersion);");
    EXPECT_EQ(version.version->name, "VK_VERSION_1_1");
    EXPECT_TRUE(vk().commands.at("vkGetPhysicalDeviceFeatures2").instance);  // VkPhysicalDevice first
    EXPECT_TRUE(vk().commands.at("vkDestroySurfaceKHR").instance);
    // With no parameter there is no handle to decide the level, and the command counts as a device
    // command.
    EXPECT_TRUE(vk().commands.at("vkResetGadgetACME").device);  // no parameters
    EXPECT_TRUE(vk().commands.at("vkCreateWidget").device);

    const Command& alias = vk().commands.at("vkGetPhysicalDeviceFeatures2KHR");
    // An alias command is a full record: it names its target and still has its own extensions and
    // its own parameters, so it can be emitted without a detour through the target.
    EXPECT_EQ(alias.alias, "vkGetPhysicalDeviceFeatures2");
    EXPECT_THAT(alias.extensions, ElementsAre("VK_KHR_get_physical_device_properties2"));
    EXPECT_EQ(alias.params.size(), 2u);

    const Command& paint = vk().commands.at("vkCmdPaintWidget");
    // List attributes arrive split, in the order expected here.
    EXPECT_THAT(paint.queues, ElementsAre("VK_QUEUE_GRAPHICS_BIT", "VK_QUEUE_COMPUTE_BIT"));
    EXPECT_THAT(paint.tasks, ElementsAre("action"));
    EXPECT_TRUE(paint.allowNoQueues);
    EXPECT_TRUE(paint.primary);
    EXPECT_TRUE(paint.secondary);
    EXPECT_EQ(paint.renderPass, CommandScope::INSIDE);
    EXPECT_EQ(paint.videoCoding, CommandScope::OUTSIDE);  // any case
    EXPECT_THAT(paint.implicitExternSyncParams, ElementsAre("the widget pool"));
    // The four parameters cover the forms of external synchronisation in turn: the parameter
    // itself, none, and the two subtype forms, where it is something reached through the parameter
    // that must be synchronised. In those forms externSyncPointer holds the access path as text,
    // such as pInfo->widget.
    EXPECT_EQ(paint.params[0].externSync, ExternSync::ALWAYS);
    EXPECT_EQ(paint.params[1].externSync, ExternSync::NONE);
    EXPECT_TRUE(paint.params[1].optional);
    EXPECT_EQ(paint.params[2].externSync, ExternSync::SUBTYPE_MAYBE);
    EXPECT_EQ(paint.params[2].externSyncPointer, "pInfo->widget");
    EXPECT_EQ(paint.params[3].externSync, ExternSync::SUBTYPE);
    EXPECT_EQ(paint.params[3].externSyncPointer, "pInfo->other");

    const Command& create = vk().commands.at("vkCreateWidget");
    // The name is left out of fullType, as for structure members, but the const stays in and is
    // also given as a flag.
    EXPECT_EQ(create.params[1].fullType, "const VkWidgetCreateInfo*");
    EXPECT_TRUE(create.params[1].const_);
    // Success and error codes are kept in separate lists, and an error that an extension
    // introduced is included.
    EXPECT_THAT(create.successCodes, ElementsAre("VK_SUCCESS"));
    EXPECT_THAT(create.errorCodes, ElementsAre("VK_ERROR_WIDGET_LOST_KHR"));
    // A parameter typed by a structure alias gets the canonical type.
    EXPECT_EQ(vk().commands.at("vkGetWidgetFeaturesKHR").params[1].type, "VkPhysicalDeviceWidgetFeatures");
}

TEST_F(Builder, EnumerationsAndFlags) {
    const Enum& mode = vk().enums.at("VkColorMode");
    // The checks below index up to element 2. Three is also the proof that the alias
    // VK_COLOR_MODE_RGB_KHR did not become a field; it appears in the aliases of the first field.
    ASSERT_EQ(mode.fields.size(), 3u);
    EXPECT_EQ(mode.fields[2].name, "VK_COLOR_MODE_HDR_KHR");
    // Vulkan numbers extension enumerants as 1000000000 + (extension number - 1) * 1000 + offset,
    // so extension number 10 with offset 0 gives 1000009000.
    EXPECT_EQ(mode.fields[2].value, 1000009000);
    EXPECT_EQ(mode.fields[2].valueStr, "1000009000");
    EXPECT_TRUE(mode.fields[2].extending);
    EXPECT_EQ(mode.fields[2].parent, "VkColorMode");
    EXPECT_THAT(mode.fields[0].aliases, ElementsAre("VK_COLOR_MODE_RGB_KHR"));
    EXPECT_THAT(mode.aliases, ElementsAre("VkColorModeKHR"));
    const Enum& result = vk().enums.at("VkResult");
    // An error code: the same kind of number with its sign turned, and the flag set beside the
    // signed value.
    EXPECT_TRUE(result.fields[1].negative);
    EXPECT_EQ(result.fields[1].value, -1000009000);

    const Bitmask& widget = vk().bitmasks.at("VkWidgetFlagBits");
    // The two types point at each other by name: the bitmask gives its flags type here, and the
    // flags type gives its bitmask in bitmaskName below.
    EXPECT_EQ(widget.flagName, "VkWidgetFlags");
    EXPECT_THAT(widget.aliases, ElementsAre("VkWidgetFlagBitsKHR"));
    // A flag with value 0 has no bit, so bitpos is absent. It is not multiBit either, since that
    // needs more than one bit.
    const Flag& none = widget.flags[0];
    EXPECT_TRUE(none.zero);
    EXPECT_FALSE(none.multiBit);
    EXPECT_FALSE(none.bitpos);
    const Flag& shiny = widget.flags[1];
    EXPECT_FALSE(shiny.zero);
    EXPECT_FALSE(shiny.multiBit);
    // Position 0 is a real value, the bit 1 << 0, and differs from the absent position above. Test
    // the optional for presence, not for a non-zero number.
    EXPECT_EQ(shiny.bitpos, 0);
    EXPECT_EQ(shiny.valueStr, "0x00000001");
    // 3 is 0x1 | 0x2, two bits in one enumerant, which is what multiBit marks.
    const Flag& all = widget.flags[3];
    EXPECT_TRUE(all.multiBit);
    EXPECT_EQ(all.value, 3);
    // Bit 33 gives 0x200000000, which does not fit into 32 bits. The text of such a flag takes the
    // ULL suffix, while the 32-bit flag above is padded to eight digits without one.
    EXPECT_EQ(vk().bitmasks.at("VkPipelineStageFlagBits2").bitWidth, 64);
    EXPECT_EQ(vk().bitmasks.at("VkPipelineStageFlagBits2").flags[3].valueStr, "0x200000000ULL");

    const Flags& flags = vk().flags.at("VkWidgetFlags");
    EXPECT_EQ(flags.bitmaskName, "VkWidgetFlagBits");  // from `requires`
    EXPECT_THAT(flags.aliases, ElementsAre("VkWidgetFlagsKHR"));
    EXPECT_EQ(flags.baseFlagsType, "VkFlags");
    EXPECT_EQ(flags.bitWidth, 32);
    const Flags& stages = vk().flags.at("VkPipelineStageFlags2");
    EXPECT_EQ(stages.bitmaskName, "VkPipelineStageFlagBits2");  // from `bitvalues`
    // The width of the flags type has to agree with its bitmask: 64 for this pair, 32 for a type
    // based on VkFlags.
    EXPECT_EQ(stages.bitWidth, 64);
}

TEST_F(Builder, ReturnedOnlyClearedByInputUse) {
    // Used by a structure that is not returned-only, or by a command.
    EXPECT_FALSE(vk().enums.at("VkColorMode").returnedOnly);
    EXPECT_FALSE(vk().flags.at("VkWidgetFlags").returnedOnly);
    EXPECT_FALSE(vk().bitmasks.at("VkWidgetFlagBits").returnedOnly);  // through its flags type
    // Used only by a returned-only structure (though a command takes that
    // structure: only direct types count).
    EXPECT_TRUE(vk().enums.at("VkReportKind").returnedOnly);
    // The result is passed along the same chain as above: the flags type stays returned-only, and
    // its bitmask follows it.
    EXPECT_TRUE(vk().flags.at("VkReportFlags").returnedOnly);
    EXPECT_TRUE(vk().bitmasks.at("VkReportFlagBits").returnedOnly);
}

TEST_F(Builder, ExtensionAttributionSweeps) {
    const Extension& w = vk().extensions.at("VK_KHR_widget");
    // Sweep 1: its command, the enumerants it adds to existing groups (an
    // alias enumerant names its target), its handle alias is not a handle.
    EXPECT_THAT(names_of(w.commands), ElementsAre("vkGetWidgetFeaturesKHR"));
    // Groups are listed under their canonical names even where the extension lists an alias. The
    // order of the keys is checked too.
    EXPECT_THAT(w.enumFields.keys(),
                ElementsAre("VkStructureType", "VkColorMode", "VkResult", "VkBarModeKHR"));
    // VK_COLOR_MODE_RGB is here because the extension adds VK_COLOR_MODE_RGB_KHR, an alias of it;
    // the list stores the target record, not the alias name.
    EXPECT_THAT(names_of(*w.enumFields.find("VkColorMode")),
                ElementsAre("VK_COLOR_MODE_RGB", "VK_COLOR_MODE_HDR_KHR"));
    EXPECT_THAT(names_of(*w.enumFields.find("VkStructureType")),
                ElementsAre("VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_WIDGET_FEATURES"));
    EXPECT_THAT(names_of(*w.flagBits.find("VkWidgetFlagBits")), ElementsAre("VK_WIDGET_GLOW_BIT_KHR"));
    // fieldExtensions names the extensions that contribute enumerants, extensions (checked below)
    // those that list the enumeration itself. An extension can be in one and not in the other.
    EXPECT_THAT(vk().enums.at("VkColorMode").fieldExtensions, ElementsAre("VK_KHR_widget"));
    EXPECT_THAT(w.handles, IsEmpty());
    // Sweep 2: an alias enumeration only records the pair; an enumeration of
    // its own also gives it the fields nobody else claimed.
    EXPECT_THAT(names_of(w.enums), ElementsAre("VkColorMode", "VkBarModeKHR"));
    EXPECT_THAT(vk().enums.at("VkColorMode").extensions, ElementsAre("VK_KHR_widget"));
    // The bitmask shows up in the extension but its flags type does not, so the two lists of an
    // extension cannot be assumed to match pairwise.
    EXPECT_THAT(names_of(w.bitmasks), ElementsAre("VkWidgetFlagBits"));
    EXPECT_THAT(w.flags, IsEmpty());
    // Sweep 3: a structure listed under its alias.
    EXPECT_THAT(names_of(w.structs), ElementsAre("VkPhysicalDeviceWidgetFeatures"));

    // Two extensions list VkBarModeKHR: the KHR one (walked first) claims
    // the fields without extensions; the EXT one then claims every field
    // whose extensions all list the enumeration, its own field included.
    const Enum& bar = vk().enums.at("VkBarModeKHR");
    EXPECT_THAT(bar.extensions, ElementsAre("VK_KHR_widget", "VK_EXT_bar"));
    // VK_EXT_bar comes first because its own field carried that extension before the sweep gave
    // VK_KHR_widget the two unclaimed ones.
    EXPECT_THAT(bar.fieldExtensions, ElementsAre("VK_EXT_bar", "VK_KHR_widget"));
    // Claimed twice in turn: first by VK_KHR_widget, then by VK_EXT_bar, because the claimed
    // extension also lists the enumeration.
    EXPECT_THAT(bar.fields[0].extensions, ElementsAre("VK_KHR_widget", "VK_EXT_bar"));
    EXPECT_THAT(bar.fields[2].extensions, ElementsAre("VK_EXT_bar"));
    const Extension& ext = vk().extensions.at("VK_EXT_bar");
    // The extension's own enumerant leads the list and the two it claimed in the sweep are
    // appended, so this is not the order of the fields in the enumeration.
    EXPECT_THAT(names_of(*ext.enumFields.find("VkBarModeKHR")),
                ElementsAre("VK_BAR_MODE_THREE_EXT", "VK_BAR_MODE_ONE_KHR", "VK_BAR_MODE_TWO_KHR"));
    // Flags and bitmask types of an extension.
    EXPECT_THAT(names_of(ext.flags), ElementsAre("VkBarFlagsEXT"));
    EXPECT_THAT(names_of(ext.bitmasks), ElementsAre("VkBarFlagBitsEXT"));
    EXPECT_THAT(vk().bitmasks.at("VkBarFlagBitsEXT").flags[0].extensions, ElementsAre("VK_EXT_bar"));
    // Attribution is recorded in both directions: the extension points to the handle, and the
    // handle names the extension.
    EXPECT_THAT(names_of(vk().extensions.at("VK_KHR_surface").handles), ElementsAre("VkSurfaceKHR"));
    EXPECT_THAT(vk().handles.at("VkSurfaceKHR").extensions, ElementsAre("VK_KHR_surface"));
}

TEST_F(Builder, DefiningRequirements) {
    // Types: the listing names sorted by character code, each with the
    // depends of its block.
    const Struct& wci = vk().structs.at("VkWidgetCreateInfo");
    EXPECT_THAT(keys_of(wci.definingRequirements), ElementsAre("VK_EXT_bar", "VK_VERSION_1_1"));
    // find gives a pointer to an optional. An empty optional under an existing key means the item
    // is listed without a condition; a missing key means that version or extension does not list
    // it at all.
    EXPECT_EQ(*wci.definingRequirements.find("VK_EXT_bar"), "VK_KHR_widget");
    EXPECT_EQ(*wci.definingRequirements.find("VK_VERSION_1_1"), std::nullopt);
    // 1.0 appears although the walk makes no Version record for it: the keys are names and need no
    // record behind them.
    EXPECT_THAT(keys_of(vk().commands.at("vkCreateInstance").definingRequirements),
                ElementsAre("VK_VERSION_1_0"));
    // Sorted by character code, E comes before K. The extensions list of the same enumeration
    // keeps walk order, with the KHR extension first.
    EXPECT_THAT(keys_of(vk().enums.at("VkBarModeKHR").definingRequirements),
                ElementsAre("VK_EXT_bar", "VK_KHR_widget"));
    // Empty because the lookup goes by the exact name and nothing lists the canonical one. The
    // requirement is found under the alias VkWidgetFlagBitsKHR in aliasTypeRequirements below.
    EXPECT_THAT(keys_of(vk().bitmasks.at("VkWidgetFlagBits").definingRequirements), IsEmpty());
    // Enumerants: walk order (the KHR extension is walked before the EXT one).
    const EnumField& yuv = vk().enums.at("VkColorMode").fields[1];
    EXPECT_THAT(keys_of(yuv.definingRequirements), ElementsAre("VK_KHR_widget", "VK_EXT_bar"));
    // Alias names that a version or extension lists.
    EXPECT_THAT(vk().aliasTypeRequirements.keys(),
                ElementsAre("VkPhysicalDeviceWidgetFeaturesKHR", "VkPhysicalDeviceFeatures2KHR",
                            "VkWidgetKHR", "VkColorModeKHR", "VkWidgetFlagBitsKHR", "VkWidgetFlagsKHR"));
    EXPECT_THAT(keys_of(*vk().aliasTypeRequirements.find("VkPhysicalDeviceWidgetFeaturesKHR")),
                ElementsAre("VK_KHR_widget"));
    // Alias enumerants have a map of their own, apart from the alias types, and alias flag bits a
    // third one, which stays empty in this registry.
    EXPECT_THAT(
        vk().aliasFieldRequirements.keys(),
        ElementsAre("VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2_KHR",
                    "VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_WIDGET_FEATURES_KHR", "VK_COLOR_MODE_RGB_KHR"));
    EXPECT_THAT(vk().aliasFlagRequirements.keys(), IsEmpty());
}

// Checks that the C text of a constant survives unchanged in valueStr while value holds what the
// text evaluates to, as an integer or a double.
TEST_F(Builder, Constants) {
    EXPECT_THAT(vk().constants.keys(), ElementsAre("VK_MAX_NAME_SIZE", "VK_WHOLE_SIZE",
                                                   "VK_QUEUE_FAMILY_FOREIGN_EXT", "VK_REMAINING_MIP_LEVELS",
                                                   "VK_LOD_CLAMP_NONE", "VK_PRIORITY_LOW", "VK_HEX_MASK"));
    struct Case {
        const char* name;
        const char* type;
        const char* text;
        std::variant<EnumInt, double> value;
    };
    // The suffix sets the width of the complement: ~2U is 4294967295 - 2 = 4294967293 in 32 bits,
    // while ~0ULL fills 64 bits, so EnumInt must hold 18446744073709551615. The two floating
    // values have exact binary forms, so comparing them with == is sound.
    const Case cases[] = {
        {"VK_MAX_NAME_SIZE", "uint32_t", "16", EnumInt(16)},
        {"VK_WHOLE_SIZE", "uint64_t", "(~0ULL)", EnumInt(18446744073709551615ull)},
        {"VK_QUEUE_FAMILY_FOREIGN_EXT", "uint32_t", "(~2U)", EnumInt(4294967293u)},
        {"VK_REMAINING_MIP_LEVELS", "uint32_t", "(~0U)", EnumInt(4294967295u)},
        {"VK_LOD_CLAMP_NONE", "float", "1000.0F", 1000.0},
        {"VK_PRIORITY_LOW", "float", "0.25f", 0.25},
        {"VK_HEX_MASK", "uint32_t", "0x1F", EnumInt(31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Constant& k = vk().constants.at(c.name);
        EXPECT_EQ(k.type, c.type);
        EXPECT_EQ(k.valueStr, c.text);
        // Comparing the variants checks the alternative as well as the number: an integer 16 and a
        // double 16.0 are not equal.
        EXPECT_TRUE(k.value == c.value);
        EXPECT_FALSE(k.videoStdHeader);
    }
}

// Checks which level a handle belongs to, found by climbing its parents. The climb has to end at
// the first VkDevice or VkInstance: VkCommandBuffer goes through VkCommandPool to VkDevice and is
// a device handle. Going on up to VkInstance would make device handles count as instance handles
// as well.
TEST_F(Builder, HandleAncestry) {
    struct Case {
        const char* name;
        const char* parent;
        bool instance;
        bool device;
    };
    // VkPhysicalDevice and VkDevice mark the border: the first still belongs to the instance, the
    // second to the device although its parent is the physical device.
    const Case cases[] = {
        {"VkInstance", nullptr, true, false},
        {"VkPhysicalDevice", "VkInstance", true, false},
        {"VkDevice", "VkPhysicalDevice", false, true},
        {"VkQueue", "VkDevice", false, true},
        {"VkCommandBuffer", "VkCommandPool", false, true},
        {"VkSurfaceKHR", "VkInstance", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Handle& h = vk().handles.at(c.name);
        // VkInstance has no parent, so parent is null. Both sides turn that into "-", which avoids
        // following the null pointer and gives a readable failure.
        EXPECT_EQ(h.parent ? h.parent->name : std::string("-"), c.parent ? c.parent : "-");
        EXPECT_EQ(h.instance, c.instance);
        EXPECT_EQ(h.device, c.device);
    }
    // Dispatchable handles are declared with VK_DEFINE_HANDLE and are pointers, the others with
    // VK_DEFINE_NON_DISPATCHABLE_HANDLE, so generated code may have to treat them differently.
    EXPECT_TRUE(vk().handles.at("VkQueue").dispatchable);
    EXPECT_FALSE(vk().handles.at("VkCommandPool").dispatchable);
    EXPECT_EQ(vk().handles.at("VkQueue").type, "VK_OBJECT_TYPE_QUEUE");
    EXPECT_THAT(vk().handles.at("VkWidget").aliases, ElementsAre("VkWidgetKHR"));
}

TEST_F(Builder, FuncPointersFormatsSpirvSync) {
    const FuncPointer& fp = vk().funcPointers.at("PFN_vkAllocationFunction");
    EXPECT_EQ(fp.returnType, "void*");
    ASSERT_EQ(fp.params.size(), 2u);
    EXPECT_EQ(fp.params[0].fullType, "void*");
    // Without the leading four spaces that the declaration of a structure member has, so the texts
    // can be joined with commas in the typedef below.
    EXPECT_EQ(fp.params[0].cDeclaration, "void* pUserData");
    EXPECT_EQ(fp.cFunctionPointer,
              "typedef void* (VKAPI_PTR *PFN_vkAllocationFunction)(void* pUserData, size_t size);");

    const Format& planar = vk().formats.at("VK_FORMAT_G8_B8R8_2PLANE_420_UNORM");
    EXPECT_EQ(planar.className, "8-bit 2-plane 420");
    // Three bytes for the components G, B and R of eight bits each, counted over the planes
    // together.
    EXPECT_EQ(planar.blockSize, 3);
    EXPECT_EQ(planar.chroma, "420");
    // The extent is kept as text, one string per dimension, and needs conversion before any
    // arithmetic.
    EXPECT_THAT(planar.blockExtent, ElementsAre("1", "1", "1"));
    ASSERT_EQ(planar.planes.size(), 2u);
    // Plane 1 holds B and R at half the width of plane 0, as 420 subsampling asks, and component
    // 1, B, points to that plane.
    EXPECT_EQ(planar.planes[1].widthDivisor, 2);
    EXPECT_EQ(planar.components[1].planeIndex, 1);
    EXPECT_EQ(vk().formats.at("VK_FORMAT_R8_UNORM").spirvImageFormat, "R8");

    ASSERT_EQ(vk().spirv.size(), 2u);
    // Extensions and capabilities share one list; an entry tells which it is by the field that is
    // set.
    EXPECT_TRUE(vk().spirv[0].extension);
    EXPECT_TRUE(vk().spirv[1].capability);
    // The comma-separated requirement is kept as one string, next to the feature it belongs to.
    EXPECT_EQ(vk().spirv[1].enable[1].requires_, "VK_VERSION_1_1,VK_KHR_widget");
    EXPECT_EQ(vk().spirv[1].enable[1].feature, "widget");

    // A stage of another API is dropped; stages without their own records
    // share the maximal ones.
    ASSERT_EQ(vk().syncStage.size(), 2u);
    const SyncStage& top = vk().syncStage[0];
    EXPECT_EQ(top.flag->name, "VK_PIPELINE_STAGE_2_TOP_BIT");
    EXPECT_TRUE(top.support->max);
    EXPECT_EQ(top.support->stages->size(), 4u);
    // Compares addresses to prove that the one maximal object is shared. Nothing is copied per
    // stage, so a change to it would reach the others that share it.
    EXPECT_EQ(top.equivalent.get(), vk().syncEquivalentMax.get());
    EXPECT_EQ(vk().syncEquivalentMax->accesses->size(), 2u);
    const SyncStage& draw = vk().syncStage[1];
    EXPECT_FALSE(draw.support->max);
    EXPECT_THAT(*draw.support->queues, ElementsAre("VK_QUEUE_GRAPHICS_BIT", "VK_QUEUE_COMPUTE_BIT"));
    // A record that gives just queues leaves stages unset. That differs from an empty list, so
    // test for presence before following it.
    EXPECT_FALSE(draw.support->stages);
    EXPECT_THAT(names_of(*draw.equivalent->stages),
                ElementsAre("VK_PIPELINE_STAGE_2_TOP_BIT", "VK_PIPELINE_STAGE_2_HIGH_BIT"));
    EXPECT_FALSE(draw.equivalent->accesses);
    ASSERT_EQ(vk().syncAccess.size(), 1u);
    // Stages in the bitmask's order, not the attribute's.
    EXPECT_THAT(names_of(*vk().syncAccess[0].support->stages),
                ElementsAre("VK_PIPELINE_STAGE_2_DRAW_BIT", "VK_PIPELINE_STAGE_2_HIGH_BIT"));
    // The mirror image of the stage above: an access is limited by stages and leaves queues unset.
    EXPECT_FALSE(vk().syncAccess[0].support->queues);
    ASSERT_EQ(vk().syncPipeline.size(), 1u);
    EXPECT_THAT(vk().syncPipeline[0].depends, ElementsAre("VK_KHR_widget", "VK_EXT_bar"));
    EXPECT_EQ(vk().syncPipeline[0].stages[0].before, "VK_PIPELINE_STAGE_2_DRAW_BIT");
    // An entry of a pipeline can hold a before marker next to its stage, so the text names an
    // order, not only a set.
    EXPECT_EQ(vk().syncPipeline[0].stages[1].value, "VK_PIPELINE_STAGE_2_DRAW_BIT");
}

// A codec may extend another, and the builder then works on a copy of the base. Entries taken from
// the base come first and additions follow, and the base must look the same afterwards.
TEST_F(Builder, VideoCodecsExtendCopies) {
    EXPECT_THAT(vk().videoCodecs.keys(), ElementsAre("Decode", "Widget Decode"));
    const VideoCodec& base = vk().videoCodecs.at("Decode");
    const VideoCodec& widget = vk().videoCodecs.at("Widget Decode");
    // The base has no codec operation bit, so value is absent; it serves as a starting point for
    // others.
    EXPECT_FALSE(base.value);
    EXPECT_EQ(widget.value, "VK_VIDEO_CODEC_OPERATION_DECODE_WIDGET_BIT_KHR");
    EXPECT_THAT(widget.capabilities.keys(),
                ElementsAre("VkVideoDecodeCapsKHR", "VkVideoDecodeWidgetCapabilitiesKHR"));
    EXPECT_THAT(widget.formats.keys(), ElementsAre("Decode Output", "DPB", "Widget Map"));
    // Three lookups deep: profile structure, its member, then the enumerant that maps to the
    // readable name.
    const VideoProfileMember& idc =
        widget.profiles.at("VkVideoDecodeWidgetProfileInfoKHR").members.at("stdProfileIdc");
    EXPECT_EQ(idc.values.at("STD_VIDEO_WIDGET_PROFILE_IDC_MAIN"), "Main");
    // The extended format grew in the copy only.
    const VideoFormat& dpb = widget.formats.at("DPB");
    // Guards the index on the next line; the entry comes from the extending codec, since the base
    // list is empty.
    ASSERT_EQ(dpb.requiredCaps.size(), 1u);
    EXPECT_EQ(dpb.requiredCaps[0].member, "maxSlots");
    EXPECT_THAT(dpb.properties.keys(), ElementsAre("VkVideoFormatWidgetPropertiesKHR"));
    // Would hold an entry if the copy shared its formats with the base, which would then leak into
    // other codecs built on it.
    EXPECT_THAT(base.formats.at("DPB").requiredCaps, IsEmpty());
    EXPECT_THAT(base.capabilities.keys(), ElementsAre("VkVideoDecodeCapsKHR"));
}

TEST_F(Builder, VideoStandard) {
    // Set because the fixture asks for video; a build without it leaves the pointer null, as the
    // memo test shows.
    ASSERT_TRUE(vk().videoStd);
    const VideoStd& std_ = *vk().videoStd;
    EXPECT_THAT(std_.headers.keys(), ElementsAre("vulkan_video_codecs_common", "vulkan_video_codec_widget"));
    const VideoStdHeader& h = std_.headers.at("vulkan_video_codec_widget");
    EXPECT_EQ(h.version, "VK_STD_VULKAN_VIDEO_CODEC_WIDGET_API_VERSION_1_0_0");
    EXPECT_EQ(h.headerFile, "vk_video/vulkan_video_codec_widget.h");
    EXPECT_THAT(h.depends, ElementsAre("vulkan_video_codecs_common"));
    // A header that defines no version leaves the field absent, so a generator must not print it
    // unchecked.
    EXPECT_FALSE(std_.headers.at("vulkan_video_codecs_common").version);
    EXPECT_EQ(std_.enums.at("StdVideoWidgetProfileIdc").videoStdHeader, "vulkan_video_codec_widget");
    EXPECT_EQ(std_.enums.at("StdVideoWidgetProfileIdc").fields[2].value, 0x7FFFFFFF);
    EXPECT_EQ(std_.structs.at("StdVideoWidgetPictureInfo").videoStdHeader, "vulkan_video_codec_widget");
    const Constant& slots = std_.constants.at("STD_VIDEO_WIDGET_MAX_SLOTS");
    EXPECT_EQ(slots.type, "uint8_t");
    // The extra parentheses are needed: the comma in std::variant<EnumInt, double> would otherwise
    // split the macro argument in two.
    EXPECT_TRUE((slots.value == std::variant<EnumInt, double>(EnumInt(16))));
    EXPECT_EQ(slots.videoStdHeader, "vulkan_video_codec_widget");
    // The video types stay out of the main maps.
    EXPECT_FALSE(vk().structs.contains("StdVideoWidgetPictureInfo"));
}

// ---------------------------------------------------------------------------
// Entry point and failures

TEST(BuildEntry, RegistryPaths) {
    // The directory is kept and the file name replaced, so a relative path stays relative. The
    // files need not exist for this step.
    EXPECT_EQ(video_registry_path("regs/vk.xml"), "regs/video.xml");
    EXPECT_EQ(video_registry_path("/a/b/vk.xml"), "/a/b/video.xml");
    EXPECT_EQ(resolve_registry_path(kBuilderXml), kBuilderXml);
    base::TempDir tmp;
    std::string missing = tmp / "nope.xml";
    // Two different failures with the same message: a path where nothing exists, and one that
    // exists but is a directory.
    for (const std::string& bad : {missing, tmp.path()}) {
        try {
            resolve_registry_path(bad);
            // Reached only if the call returned, since a throw leaves the block first. The failure
            // is recorded without throwing, so the loop goes on to the next path.
            ADD_FAILURE() << "no error for " << bad;
        } catch (const base::Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The provided alternative XML file does not exist or is not a file: " + bad);
        }
    }
    try {
        // No path is given, so the installed one applies; the second argument replaces its
        // location, which lets the test point to a missing file without touching the real one.
        resolve_registry_path(std::nullopt, std::filesystem::path(missing));
        ADD_FAILURE() << "no error for a missing installed registry";
    } catch (const base::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("installation is broken"));
        EXPECT_THAT(e.what(), HasSubstr(missing));
    }
    // The default location is beside the running binary (a build tree),
    // else in ../share (an installed tree: <prefix>/bin and <prefix>/share).
    EXPECT_EQ(installed_registry_path(), base::executable_dir() / "share/caplume/registry/vk.xml");
    // The list is made from the directory alone, in order of preference: /opt/p/bin itself first,
    // then its parent /opt/p.
    EXPECT_EQ(installed_registry_candidates("/opt/p/bin"),
              (std::vector<std::filesystem::path>{"/opt/p/bin/share/caplume/registry/vk.xml",
                                                  "/opt/p/share/caplume/registry/vk.xml"}));
}

TEST(BuildEntry, InvalidApiName) {
    try {
        initVulkanObject("opengl", kBuilderXml);
        ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
        // STREQ compares the characters; a plain EQ on two char pointers would compare their
        // addresses.
        EXPECT_STREQ(e.what(), "Invalid API name: opengl");
    }
}

// Pointer identity tells a memoised result from a new build. The test keeps a and c alive
// throughout, so a new model cannot land at an address that was freed and look the same by
// accident.
TEST(BuildEntry, MemoisedForTheLastArguments) {
    auto a = initVulkanObject("vulkan", kBuilderXml);
    auto b = initVulkanObject("vulkan", kBuilderXml);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_FALSE(a->videoStd);
    auto c = initVulkanObject("vulkan", kBuilderXml, true);  // other arguments: a new model
    EXPECT_NE(c.get(), a.get());
    EXPECT_TRUE(c->videoStd);
    EXPECT_EQ(initVulkanObject("vulkan", kBuilderXml, true).get(), c.get());
    // The model with the video standard holds everything the one without it
    // does, so it serves requests without video too (the steps of a graph
    // share one model whichever they ask for).
    EXPECT_EQ(initVulkanObject("vulkan", kBuilderXml).get(), c.get());
    // The request without video just above must not have replaced the memo with a smaller model;
    // the one with video is still there.
    EXPECT_EQ(initVulkanObject("vulkan", kBuilderXml, true).get(), c.get());
    // Another registry path is a new model.
    base::TempDir tmp;
    // The copy has the same content, so a new model proves that the memo goes by path, not by what
    // the file holds.
    std::filesystem::copy_file(kBuilderXml, tmp / "vk.xml");
    EXPECT_NE(initVulkanObject("vulkan", tmp / "vk.xml").get(), c.get());
}

TEST(BuildEntry, MissingVideoRegistry) {
    base::TempDir tmp;
    // Only vk.xml is copied, so the directory lacks the video.xml that a video build expects
    // beside it.
    std::filesystem::copy_file(kBuilderXml, tmp / "vk.xml");
    // Without video the second file is not needed, so its absence must not fail the build.
    EXPECT_NO_THROW(buildVulkanObject("vulkan", tmp / "vk.xml", false));
    try {
        buildVulkanObject("vulkan", tmp / "vk.xml", true);
        ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The video registry file does not exist or is not a file: " + (tmp / "video.xml"));
    }
}

// Registries the model cannot represent fail with a message, never a crash
// or an endless loop.
TEST(BuildEntry, UnmodellableRegistries) {
    // Leaves <registry> and <types> open so that a case can add its own types; each case closes
    // <types> itself. VkInstance is declared because the version block below requires it.
    const std::string head = R"(<registry><types>
        <type category="define">#define <name>VK_DEFINE_HANDLE</name>(object) x</type>
        <type category="handle" objtypeenum="A"><type>VK_DEFINE_HANDLE</type>(<name>VkInstance</name>)</type>)";
    // Stops inside <require> for the same reason: a case appends what it needs and then closes
    // <require>, <feature> and <registry>.
    const std::string v10 = R"(<feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><require>
        <type name="VkInstance"/>)";
    struct Case {
        const char* what;
        std::string xml;
        const char* message;
    };
    // The first two follow parents: VkLost leads to VkOrphan, which has none, and VkA and VkB lead
    // to each other, where a climb without a check would not end. The last uses the delimiter R"X(
    // because its text contains )" in value="(~xU)", which would end a plain raw string early.
    const Case cases[] = {
        {"a handle whose parents reach no instance or device",
         head +
             R"(<type category="handle" parent="VkOrphan" objtypeenum="B"><type>VK_DEFINE_HANDLE</type>(<name>VkLost</name>)</type>
         <type category="handle" objtypeenum="C"><type>VK_DEFINE_HANDLE</type>(<name>VkOrphan</name>)</type></types>)" +
             v10 + R"(<type name="VkLost"/><type name="VkOrphan"/></require></feature></registry>)",
         "Handle VkLost has neither VkInstance nor VkDevice among its parents"},
        {"handles that are each other's parents",
         head +
             R"(<type category="handle" parent="VkB" objtypeenum="B"><type>VK_DEFINE_HANDLE</type>(<name>VkA</name>)</type>
         <type category="handle" parent="VkA" objtypeenum="C"><type>VK_DEFINE_HANDLE</type>(<name>VkB</name>)</type></types>)" +
             v10 + R"(<type name="VkA"/><type name="VkB"/></require></feature></registry>)",
         "form a cycle"},
        {"an extension with a single constant",
         head + R"(</types>)" + v10 + R"(</require></feature><extensions>
         <extension name="VK_KHR_lonely" number="1" supported="vulkan"><require>
         <enum value="1" name="VK_KHR_LONELY_SPEC_VERSION"/></require></extension></extensions></registry>)",
         "Extension VK_KHR_lonely does not define its version and name constants"},
        {"a version constant that is not a number",
         head + R"(</types>)" + v10 + R"(</require></feature><extensions>
         <extension name="VK_KHR_odd" number="1" supported="vulkan"><require>
         <enum value="0x2" name="VK_KHR_ODD_SPEC_VERSION"/><enum value="&quot;VK_KHR_odd&quot;" name="VK_KHR_ODD_EXTENSION_NAME"/>
         </require></extension></extensions></registry>)",
         "whose value is not a decimal integer"},
        {"a constant whose value cannot be read",
         head +
             R"X(</types><enums name="API Constants" type="constants"><enum type="uint32_t" value="(~xU)" name="VK_BAD"/></enums>)X" +
             v10 + R"(<enum name="VK_BAD"/></require></feature></registry>)",
         "Invalid value '(~xU)' of constant VK_BAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory per case, removed at the end of the pass, so no registry is left over
        // for the next one.
        base::TempDir tmp;
        std::string path = tmp.write("vk.xml", c.xml);
        try {
            buildVulkanObject("vulkan", path, false);
            ADD_FAILURE() << "no error";
        } catch (const base::Error& e) {
            // The messages carry more context around these parts, so a substring is matched.
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

TEST(BuildEntry, AliasCycle) {
    // Two structures aliasing each other: the walk itself refuses them.
    const std::string xml = R"(<registry><types>
        <type category="struct" name="VkA" alias="VkB"/>
        <type category="struct" name="VkB" alias="VkA"/></types>
        <feature api="vulkan" name="VK_VERSION_1_0" number="1.0"><require><type name="VkA"/></require></feature></registry>)";
    base::TempDir tmp;
    std::string path = tmp.write("vk.xml", xml);
    // VkA is the one type required; VkB is reached through the alias. Only the error type is
    // checked, not its message.
    EXPECT_THROW(buildVulkanObject("vulkan", path, false), base::Error);
}

}  // namespace
}  // namespace caplume::model
