// Extraction on small document maps: the schema version key and its order,
// both modes (prefixed blocks and variants, optional blocks, one collected
// block), the document-level members, missing profiles, and block names that
// two sources would claim.
#include "profiles/profile_extract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/json_reader.h"
#include "base/log_capture.h"
#include "base/text.h"

namespace caplume::profiles {
namespace {

using ::testing::HasSubstr;

// Members keep the order of the text, so the tests can compare block names and document keys as
// ordered lists.
Json J(const std::string& text) { return base::parse_json(text); }
// Compact text without the blanks after separators, so expected texts stay
// short (no fixture string holds ", " or "\": ").
std::string compact(const Json& v) {
    // The inner call joins each key to its value and the outer one joins neighbouring items, so
    // {"a": 1, "b": 2} becomes {"a":1,"b":2}. A fixture string holding one of the two separators
    // would be altered as well, and its expected text would have to follow.
    return base::replace_all(base::replace_all(base::write_json_compact(v), "\": ", "\":"), ", ", ",");
}

// The header "0.8.2-303" gives a text ending in "profiles-0.8.2-303.json#". With a path before the
// file name and a "#" after it, the version parser has to find the name inside a longer text.
std::string schema_of(const std::string& header) {
    return "https://schema.tavrune.org/vulkan/profiles-" + header + ".json#";
}

// The order of the list becomes the order of the map, because set appends a new path at the end.
// Tests about a later definition depend on that. A path listed twice would keep its first place
// and take the second text.
DocumentMap map_of(const std::vector<std::pair<std::string, std::string>>& files) {
    DocumentMap map;
    for (const auto& [path, text] : files) map.set(path, J(text));
    return map;
}

// A schema name gives four parts: a missing patch number reads as "0", `latest` as "999999", and
// "0250" loses its leading zero. Other texts give as many parts as they hold numbers, so "v12/x3"
// gives two. The name cut off at ".jso" takes this second way and still ends at 0, 8, 2, 303,
// since those are its numbers. "profiles-x" starts like a schema name but is passed over for the
// complete one after it.
TEST(ParseSchemaVersion, KeysOfSchemaNamesAndOtherTexts) {
    struct Case {
        std::string text;
        std::vector<std::string> key;
    } cases[] = {
        {"", {"0", "0", "0", "0"}},
        {schema_of("0.8.2-303"), {"0", "8", "2", "303"}},
        {schema_of("0.8-latest"), {"0", "8", "0", "999999"}},
        {schema_of("0.8.1-0250"), {"0", "8", "1", "250"}},
        // No schema name: the numbers of the text, or zeros.
        {"https://example.org/v12/x3", {"12", "3"}},
        {"no digits", {"0", "0", "0", "0"}},
        {"profiles-0.8.2-303.jso", {"0", "8", "2", "303"}},
        // The first schema name counts.
        {"profiles-x profiles-1.2-7.json profiles-9.9-9.json", {"1", "2", "0", "7"}},
        {"profiles-0.8.2-123456789012345678901234567890.json",
         {"0", "8", "2", "123456789012345678901234567890"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_schema_version(c.text).parts, c.key) << c.text;
}

// The list holds pairs that a comparison as text would reverse: header 303 against 1000, and minor
// 9 against 10. The empty text gives (0, 0, 0, 0) and "x0.1" gives (0, 1), so the second element
// decides although the key is shorter. The header number of the last entry does not fit in 64
// bits, which is why parts stay digit strings.
TEST(ParseSchemaVersion, OrderComparesNumbersByValue) {
    // Each text ranks strictly below the next.
    const std::vector<std::string> ascending = {
        "",
        "x0.1",
        schema_of("0.8.1-303"),
        schema_of("0.8.2-250"),
        schema_of("0.8.2-303"),
        schema_of("0.8.2-1000"),
        schema_of("0.8.2-latest"),
        schema_of("0.9-1"),
        schema_of("0.10-1"),
        schema_of("0.10.0-99999999999999999999999"),
    };
    // Only neighbours are compared. Writing the bound as i + 1 < size() avoids size() - 1, which
    // would wrap around for an empty list.
    for (size_t i = 0; i + 1 < ascending.size(); ++i) {
        SCOPED_TRACE(ascending[i] + " < " + ascending[i + 1]);
        EXPECT_TRUE(parse_schema_version(ascending[i]) < parse_schema_version(ascending[i + 1]));
        // The reverse comparison must fail too, otherwise an operator that calls everything
        // smaller would pass.
        EXPECT_FALSE(parse_schema_version(ascending[i + 1]) < parse_schema_version(ascending[i]));
    }
    // `latest` wins only against the same major, minor and patch.
    EXPECT_TRUE(parse_schema_version(schema_of("0.8-latest")) < parse_schema_version(schema_of("0.8.2-303")));
    // Equality compares the stored digit strings, so "0303" and "303" are equal only because the
    // parser strips leading zeros before storing them.
    EXPECT_EQ(parse_schema_version(schema_of("0.8.2-0303")), parse_schema_version(schema_of("0.8.2-303")));
    // A key that is a prefix of another is smaller.
    EXPECT_TRUE(parse_schema_version("v1.2") < parse_schema_version("v1.2.0"));
}

// This profile uses each form of block reference: a plain name, a choice of two variants, a name
// that already carries the profile's prefix, and an optional block in a nested list. It requires
// VP_T_b, which only the second fixture defines, so tests that pull it need both files in the map.
const std::string kProfileA = R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-250.json#",
    "capabilities": {
        "baseline": {"extensions": {"VK_KHR_maintenance1": 1}},
        "variant_a": {"features": {"VkPhysicalDeviceFeatures": {"shaderInt64": true}}},
        "variant_b": {"features": {"VkPhysicalDeviceFeatures": {"shaderInt16": true}}},
        "VP_T_a_extra": {"properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 8192}}}},
        "opt": {"extensions": {"VK_KHR_swapchain": 70}}
    },
    "profiles": {"VP_T_a": {"version": 2, "label": "A", "description": "a", "api-version": "1.3.250",
        "profiles": ["VP_T_b"], "capabilities": ["baseline", ["variant_a", "variant_b"], "VP_T_a_extra"],
        "optionals": [["opt"]], "fallback": ["VP_T_b"]}},
    "contributors": {"Ann": {"company": "A"}, "Bob": {"company": "B"}},
    "history": [{"revision": 1, "date": "2024-01-01", "author": "Ann", "comment": "first"}]})";

// Several values overlap the first fixture on purpose: one contributor with another company, an
// equal first history entry with its keys in reverse order, and an image limit of 4096 against
// 8192. Its schema header, 303, is newer than the 250 of the first.
const std::string kProfileB = R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-303.json#",
    "capabilities": {"base": {"extensions": {"VK_KHR_maintenance2": 1},
        "properties": {"VkPhysicalDeviceProperties": {"limits": {"maxImageDimension2D": 4096}}}}},
    "profiles": {"VP_T_b": {"version": 1, "label": "B", "description": "b", "api-version": "1.2.198",
        "capabilities": ["base"]}},
    "contributors": {"Bob": {"company": "B2"}, "Cy": {"company": "C"}},
    "history": [{"comment": "first", "author": "Ann", "date": "2024-01-01", "revision": 1},
                {"revision": 2, "date": "2024-02-02", "author": "Cy", "comment": "second"}]})";

// A name that already starts with the profile's name and an underscore is kept, so "VP_T_a_extra"
// does not become "VP_T_a_VP_T_a_extra". The nesting of the lists must survive the renaming,
// because an inner list means a choice between its blocks. `fallback` holds profile names and is
// therefore not prefixed.
TEST(ExtractProfile, ReferenceModePrefixesBlocksAndKeepsRequiredProfilesExternal) {
    DocumentMap map = map_of({{"a.json", kProfileA}, {"b.json", kProfileB}});
    base::LogCapture log;
    std::optional<Json> doc = extract_profile(map, {"VP_T_a"}, ExtractMode::Reference);
    ASSERT_TRUE(doc);
    EXPECT_EQ(log.text(), "");
    const Json& entry = doc->at("profiles").at("VP_T_a");
    EXPECT_EQ(compact(entry.at("capabilities")),
              R"(["VP_T_a_baseline",["VP_T_a_variant_a","VP_T_a_variant_b"],"VP_T_a_extra"])");
    // Optional blocks travel too, so no name is left without its block.
    EXPECT_EQ(compact(entry.at("optionals")), R"([["VP_T_a_opt"]])");
    EXPECT_EQ(compact(entry.at("profiles")), R"(["VP_T_b"])");
    EXPECT_EQ(compact(entry.at("fallback")), R"(["VP_T_b"])");
    EXPECT_EQ(entry.at("version"), 2);
    const Json& blocks = doc->at("capabilities");
    // Blocks are written in the order the profile lists them, `capabilities` first and `optionals`
    // after, so "opt" comes last. Comparing a vector checks this order, which comparing sorted
    // names would miss.
    std::vector<std::string> names;
    for (auto it = blocks.begin(); it != blocks.end(); ++it) names.push_back(it.key());
    EXPECT_EQ(names, (std::vector<std::string>{"VP_T_a_baseline", "VP_T_a_variant_a", "VP_T_a_variant_b",
                                               "VP_T_a_extra", "VP_T_a_opt"}));
    // Renaming touches the key only; the content under the new name equals the block in the source
    // file.
    EXPECT_EQ(blocks.at("VP_T_a_variant_b"), map.find("a.json")->at("capabilities").at("variant_b"));
    // The document keys in order, the file's own contributors and history.
    std::vector<std::string> keys;
    for (auto it = doc->begin(); it != doc->end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"$schema", "profiles", "capabilities", "contributors", "history"}));
    // The map also holds b.json with the newer header 303, but no requested profile comes from it.
    // Only the files that supply a profile take part in the choice of schema, contributors and
    // history.
    EXPECT_EQ(doc->at("$schema"), schema_of("0.8.2-250"));
    EXPECT_EQ(doc->at("contributors"), map.find("a.json")->at("contributors"));
}

TEST(ExtractProfile, PullModeCollectsOneBlockWithTheRequiredProfiles) {
    DocumentMap map = map_of({{"a.json", kProfileA}, {"b.json", kProfileB}});
    std::optional<Json> doc = extract_profile(map, {"VP_T_a"}, ExtractMode::Pull);
    ASSERT_TRUE(doc);
    const Json& entry = doc->at("profiles").at("VP_T_a");
    // The choice of variants stays a choice after the collected block.
    EXPECT_EQ(compact(entry.at("capabilities")),
              R"(["VP_T_a_block",["VP_T_a_variant_a","VP_T_a_variant_b"]])");
    // The member stays as an empty list. What VP_T_b requires now sits in the collected block, so
    // naming it here would require it a second time.
    EXPECT_EQ(compact(entry.at("profiles")), "[]");
    EXPECT_EQ(compact(entry.at("optionals")), R"([["VP_T_a_opt"]])");
    const Json& block = doc->at("capabilities").at("VP_T_a_block");
    // The required profile is collected before the profile itself, so the extension of VP_T_b
    // comes first and the one from "baseline" second.
    EXPECT_EQ(compact(block.at("extensions")), R"({"VK_KHR_maintenance2":1,"VK_KHR_maintenance1":1})");
    // Features occur only in the two variants. Merging those into the block would demand
    // shaderInt64 and shaderInt16 together, where the profile asks for either one.
    EXPECT_FALSE(block.contains("features"));
    // VP_T_b asks for 4096 and VP_T_a for 8192 through "VP_T_a_extra"; the one collected block
    // must satisfy both profiles.
    EXPECT_EQ(block.at("properties").at("VkPhysicalDeviceProperties").at("limits").at("maxImageDimension2D"),
              8192);
    EXPECT_EQ(compact(doc->at("capabilities").at("VP_T_a_variant_b")),
              R"({"features":{"VkPhysicalDeviceFeatures":{"shaderInt16":true}}})");
    // The four are the collected block, the two variants and the optional block. "baseline" and
    // "VP_T_a_extra" are merged into the first and get no entry of their own.
    EXPECT_EQ(doc->at("capabilities").size(), 4u);
}

// Repeating VP_T_a at the end of the request tells two rules apart: the profile is written once,
// at its first position, while the contributors of its file are merged again.
TEST(ExtractProfile, DocumentMembersOfSeveralProfiles) {
    DocumentMap map = map_of({{"a.json", kProfileA}, {"b.json", kProfileB}});
    std::optional<Json> doc = extract_profile(map, {"VP_T_a", "VP_T_b", "VP_T_a"}, ExtractMode::Reference);
    ASSERT_TRUE(doc);
    // Request order, a repeated name once; the newest schema; contributors
    // merged (a later entry replaces an earlier one: the repeated VP_T_a
    // brings Bob of a.json back); one history entry for
    // two written with keys in another order.
    EXPECT_EQ(compact(doc->at("profiles").at("VP_T_b").at("capabilities")), R"(["VP_T_b_base"])");
    EXPECT_EQ(doc->at("profiles").begin().key(), "VP_T_a");
    EXPECT_EQ(doc->at("profiles").size(), 2u);
    EXPECT_EQ(doc->at("$schema"), schema_of("0.8.2-303"));
    EXPECT_EQ(compact(doc->at("contributors")),
              R"({"Ann":{"company":"A"},"Bob":{"company":"B"},"Cy":{"company":"C"}})");
    // The two files hold three history entries, one and two. The first of b.json equals the one of
    // a.json apart from key order, so two remain.
    ASSERT_EQ(doc->at("history").size(), 2u);
    // Without the repeated name b.json is merged last, so its company replaces the earlier one for
    // the contributor both files list.
    doc = extract_profile(map, {"VP_T_a", "VP_T_b"}, ExtractMode::Reference);
    EXPECT_EQ(doc->at("contributors").at("Bob").at("company"), "B2");
    EXPECT_EQ(doc->at("history")[1].at("revision"), 2);

    // Given members replace the collected ones; empty ones are not written.
    doc = extract_profile(map, {"VP_T_a"}, ExtractMode::Reference, Json::object(), J(R"([{"revision": 9}])"));
    ASSERT_TRUE(doc);
    // The empty object still counts as given: it suppresses the contributors of a.json instead of
    // falling back to them.
    EXPECT_FALSE(doc->contains("contributors"));
    EXPECT_EQ(compact(doc->at("history")), R"([{"revision":9}])");
}

TEST(ExtractProfile, SchemaChoice) {
    // An empty schema argument leaves the "$schema" member out altogether, so that row covers
    // files without one. An empty `capabilities` list is enough for an extractable profile and
    // keeps block warnings out of the way.
    auto file = [](const std::string& name, const std::string& schema) {
        std::string head = schema.empty() ? "" : R"("$schema": ")" + schema + R"(", )";
        return "{" + head + R"("profiles": {")" + name + R"(": {"capabilities": []}}})";
    };
    // "0.8-latest" loses to "0.8.2-303" because its missing patch counts as 0, and the patch is
    // compared before the header. When neither file has a schema, the result is a built-in
    // default. The trailing "x" lies outside the schema name, so both keys are equal while the
    // texts differ, which shows whose text was kept.
    struct Case {
        std::string first, second, expected;
    } cases[] = {
        {schema_of("0.8.2-250"), schema_of("0.8.2-303"), schema_of("0.8.2-303")},
        {schema_of("0.8.2-303"), schema_of("0.8.2-250"), schema_of("0.8.2-303")},
        {schema_of("0.8-latest"), schema_of("0.8.2-303"), schema_of("0.8.2-303")},
        {"", "", schema_of("0.8.2-303")},
        // On equal keys the first stays.
        {schema_of("0.8.2-303") + "x", schema_of("0.8.2-303"), schema_of("0.8.2-303") + "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        DocumentMap map = map_of({{"1.json", file("VP_T_x", c.first)}, {"2.json", file("VP_T_y", c.second)}});
        std::optional<Json> doc = extract_profile(map, {"VP_T_x", "VP_T_y"}, ExtractMode::Reference);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->at("$schema"), c.expected);
    }
}

// One unknown name voids the whole request, although VP_T_a is present. The log is compared in
// full: VP_T_b, which VP_T_a requires and this map lacks, must not add a line of its own.
TEST(ExtractProfile, MissingProfileGivesNothing) {
    DocumentMap map = map_of({{"a.json", kProfileA}});
    base::LogCapture log;
    EXPECT_EQ(extract_profile(map, {"VP_T_a", "VP_NONE"}, ExtractMode::Pull), std::nullopt);
    EXPECT_EQ(log.text(), "ERROR: Profile 'VP_NONE' not found in input files.\n");
}

// Blocks are looked up in the file that supplied the profile, here c.json, and not in the other
// documents. The unknown "gone" stays in the list under its prefixed name, so the requirement
// remains visible, but no empty block is invented for it.
TEST(ExtractProfile, LaterDefinitionWinsAndUndefinedBlocksAreReported) {
    DocumentMap map = map_of({{"a.json", kProfileA}, {"c.json", R"({"capabilities": {"own": {}},
                                  "profiles": {"VP_T_a": {"capabilities": ["own", "gone"]}}})"}});
    // The exact comparison below also shows that extraction itself says nothing about the second
    // definition of VP_T_a; that warning belongs to load_profiles_jsons, which is not run here.
    base::LogCapture log;
    std::optional<Json> doc = extract_profile(map, {"VP_T_a"}, ExtractMode::Reference);
    ASSERT_TRUE(doc);
    EXPECT_EQ(compact(doc->at("profiles").at("VP_T_a").at("capabilities")),
              R"(["VP_T_a_own","VP_T_a_gone"])");
    EXPECT_EQ(compact(doc->at("capabilities")), R"({"VP_T_a_own":{}})");
    EXPECT_EQ(log.text(),
              "WARNING: Profile 'VP_T_a' lists block 'gone' in its 'capabilities', but 'c.json' does not "
              "define it; 'VP_T_a_gone' is left undefined\n");
}

TEST(ExtractProfile, OneBlockNameFromTwoDifferentSourcesIsAnError) {
    // The names collide by prefixing. "x" becomes "VP_T_a_x" and meets a block already called
    // that; "VP_T_a" with "b_c" and "VP_T_a_b" with "c" both join to "VP_T_a_b_c"; and in pull
    // mode the optional "block" lands on the name of the collected block. The last row has equal
    // contents under one name, which is no collision.
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> profiles;
        ExtractMode mode;
        std::string error;  // empty: no collision
    } cases[] = {
        {"a block already prefixed and one that gets the same name",
         R"({"capabilities": {"x": {"extensions": {"VK_KHR_a": 1}}, "VP_T_a_x": {"extensions": {"VK_KHR_b": 1}}},
             "profiles": {"VP_T_a": {"capabilities": ["x", "VP_T_a_x"]}}})",
         {"VP_T_a"},
         ExtractMode::Reference,
         "Block name 'VP_T_a_x' would hold two different blocks: block 'x' of profile 'VP_T_a' ('f.json') "
         "and "
         "block 'VP_T_a_x' of profile 'VP_T_a' ('f.json'); rename one of them"},
        {"two profiles whose names and blocks join to one name",
         R"({"capabilities": {"b_c": {"extensions": {"VK_KHR_a": 1}}, "c": {}},
             "profiles": {"VP_T_a": {"capabilities": ["b_c"]}, "VP_T_a_b": {"capabilities": ["c"]}}})",
         {"VP_T_a", "VP_T_a_b"},
         ExtractMode::Reference,
         "Block name 'VP_T_a_b_c' would hold two different blocks: block 'b_c' of profile 'VP_T_a' "
         "('f.json') "
         "and block 'c' of profile 'VP_T_a_b' ('f.json'); rename one of them"},
        {"a collected block and an optional block",
         R"({"capabilities": {"main": {"extensions": {"VK_KHR_a": 1}}, "block": {}},
             "profiles": {"VP_T_a": {"capabilities": ["main"], "optionals": ["block"]}}})",
         {"VP_T_a"},
         ExtractMode::Pull,
         "Block name 'VP_T_a_block' would hold two different blocks: the capabilities collected for profile "
         "'VP_T_a' and block 'block' of profile 'VP_T_a' ('f.json'); rename one of them"},
        {"the same content under one name is written once",
         R"({"capabilities": {"x": {"extensions": {"VK_KHR_a": 1}}, "VP_T_a_x": {"extensions": {"VK_KHR_a": 1}}},
             "profiles": {"VP_T_a": {"capabilities": ["x", "VP_T_a_x", ["x"]]}}})",
         {"VP_T_a", "VP_T_a"},
         ExtractMode::Reference,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentMap map = map_of({{"f.json", c.file}});
        // The row without an error uses "x" three times over and requests its profile twice, and
        // must still end with a single block.
        if (c.error.empty()) {
            std::optional<Json> doc = extract_profile(map, c.profiles, c.mode);
            ASSERT_TRUE(doc);
            EXPECT_EQ(compact(doc->at("capabilities")), R"({"VP_T_a_x":{"extensions":{"VK_KHR_a":1}}})");
            continue;
        }
        // A try block is used so that both the message and the status can be checked. The failure
        // after the call is reached only when nothing was thrown.
        try {
            (void)extract_profile(map, c.profiles, c.mode);
            ADD_FAILURE() << "no error";
        } catch (const base::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
            // The status is part of the contract here, so a change to how the error is built has
            // to keep it at 1.
            EXPECT_EQ(e.status(), 1);
        }
    }
}

TEST(ExtractProfile, PullRefusesChainsOfMoreThanAThousandRequiredProfiles) {
    // A chain VP_T_p0 <- VP_T_p1 <- ... ; VP_T_p<n> reaches n required profiles.
    auto chain = [](int length) {
        Json profiles = Json::object();
        // The first profile requires nothing and each later one only its predecessor, so the depth
        // of the chain equals the index. All of them list the same block "b", so the collected
        // result stays one extension however long the chain is.
        for (int i = 0; i < length; ++i)
            profiles["VP_T_p" + std::to_string(i)] = Json::object(
                {{"capabilities", Json::array({"b"})},
                 {"profiles", i ? Json::array({"VP_T_p" + std::to_string(i - 1)}) : Json::array()}});
        DocumentMap map;
        map.set("f.json", Json::object({{"capabilities", J(R"({"b": {"extensions": {"VK_KHR_a": 1}}})")},
                                        {"profiles", std::move(profiles)}}));
        return map;
    };
    // A length of 1002 defines VP_T_p0 to VP_T_p1001. The last but one reaches exactly 1000
    // required profiles and is accepted; the last reaches 1001 and is refused, which pins the
    // limit from both sides.
    DocumentMap map = chain(1002);
    std::optional<Json> doc = extract_profile(map, {"VP_T_p1000"}, ExtractMode::Pull);
    ASSERT_TRUE(doc);
    EXPECT_EQ(compact(doc->at("capabilities").at("VP_T_p1000_block")), R"({"extensions":{"VK_KHR_a":1}})");
    try {
        (void)extract_profile(map, {"VP_T_p1001"}, ExtractMode::Pull);
        ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Profile 'VP_T_p1001' requires more than 1000 profiles, directly or through others; "
                  "extraction does not follow so many (nothing was written)");
    }
    // Reference mode follows no required profile.
    EXPECT_TRUE(extract_profile(map, {"VP_T_p1001"}, ExtractMode::Reference));
}

TEST(ExtractProfile, MalformedBlockListsAreDroppedWithAWarning) {
    // What is no block name cannot be copied: it is dropped, each item with
    // a WARNING naming the profile, the file and where the item was. A
    // profile that is not an object cannot be extracted.
    DocumentMap map =
        map_of({{"f.json", R"({"capabilities": {"b": {"extensions": {"VK_KHR_x": 1}}}, "profiles": {
        "VP_T_a": {"capabilities": "b", "optionals": {"b": 1}, "profiles": 7},
        "VP_T_c": {"capabilities": [1, ["b", 2, null], {"x": 1}]},
        "VP_T_n": 5}})"}});
    // Both modes read the same lists, so the same warnings are expected from each. Only the
    // resulting `capabilities` differ.
    for (ExtractMode mode : {ExtractMode::Reference, ExtractMode::Pull}) {
        base::LogCapture log;
        std::optional<Json> doc = extract_profile(map, {"VP_T_a", "VP_T_c"}, mode);
        ASSERT_TRUE(doc);
        EXPECT_EQ(compact(doc->at("profiles").at("VP_T_a").at("optionals")), "[]");
        // The inner list keeps "b" after losing 2 and null, and stays a list although one name is
        // left. Pull mode puts the collected block in front even though VP_T_c names no block
        // outside a choice.
        EXPECT_EQ(compact(doc->at("profiles").at("VP_T_c").at("capabilities")),
                  mode == ExtractMode::Reference ? R"([["VP_T_c_b"]])" : R"(["VP_T_c_block",["VP_T_c_b"]])");
        const std::string text = log.text();
        EXPECT_THAT(text,
                    HasSubstr("WARNING: Profile 'VP_T_a' ('f.json'): its 'capabilities' is not a list of "
                              "block names; it is written empty: \"b\"\n"));
        EXPECT_THAT(text, HasSubstr("WARNING: Profile 'VP_T_a' ('f.json'): its 'optionals' is not a list"));
        // The indexes count positions in the source list, not in the shortened one: null is
        // reported at [1][2] although the 2 before it was dropped too.
        for (const char* item : {"'capabilities'[0] is not a block name; it is dropped: 1",
                                 "'capabilities'[1][1] is not a block name; it is dropped: 2",
                                 "'capabilities'[1][2] is not a block name; it is dropped: null",
                                 "'capabilities'[2] is not a block name; it is dropped: {\"x\": 1}"})
            EXPECT_THAT(text, HasSubstr(std::string("WARNING: Profile 'VP_T_c' ('f.json'): ") + item));
    }
    base::LogCapture log;
    // The name exists in the file, but its value is a number, so the lookup treats it like a name
    // that was never defined.
    EXPECT_EQ(extract_profile(map, {"VP_T_n"}, ExtractMode::Reference), std::nullopt);
    EXPECT_THAT(log.text(), HasSubstr("ERROR: Profile 'VP_T_n' not found in input files."));
}

TEST(ExtractProfile, PullModeKeepsAChoiceOfAlternativesAChoice) {
    // A device meeting VP_T_a through one alternative must meet the pulled
    // profile: the alternatives, its own and its parent's, stay choices.
    DocumentMap map = map_of({{"f.json", R"({"capabilities": {
        "base": {"extensions": {"VK_KHR_a": 1}}, "x": {"extensions": {"VK_KHR_x": 1}},
        "y": {"extensions": {"VK_KHR_y": 1}}, "p": {"extensions": {"VK_KHR_p": 1}},
        "pu": {"extensions": {"VK_KHR_u": 1}}, "pv": {"extensions": {"VK_KHR_v": 1}}},
      "profiles": {
        "VP_T_p": {"capabilities": ["p", ["pu", "pv"]]},
        "VP_T_a": {"capabilities": ["base", ["x", "y"]], "profiles": ["VP_T_p"]}}})"}});
    std::optional<Json> doc = extract_profile(map, {"VP_T_a"}, ExtractMode::Pull);
    ASSERT_TRUE(doc);
    // The collected block comes first, then the parent's choice, then the profile's own. A block
    // from a required profile carries both names, "VP_T_a" and "VP_T_p", so it cannot be confused
    // with a block "pu" of VP_T_a itself.
    EXPECT_EQ(compact(doc->at("profiles").at("VP_T_a").at("capabilities")),
              R"(["VP_T_a_block",["VP_T_a_VP_T_p_pu","VP_T_a_VP_T_p_pv"],["VP_T_a_x","VP_T_a_y"]])");
    // Only the unconditional blocks "p" and "base" are merged, the parent's first. None of the
    // four extensions that belong to a choice may appear here.
    EXPECT_EQ(compact(doc->at("capabilities").at("VP_T_a_block")),
              R"({"extensions":{"VK_KHR_p":1,"VK_KHR_a":1}})");
    EXPECT_EQ(compact(doc->at("capabilities").at("VP_T_a_VP_T_p_pv")), R"({"extensions":{"VK_KHR_v":1}})");
    EXPECT_EQ(compact(doc->at("capabilities").at("VP_T_a_y")), R"({"extensions":{"VK_KHR_y":1}})");
}

}  // namespace
}  // namespace caplume::profiles
