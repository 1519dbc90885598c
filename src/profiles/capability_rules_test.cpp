/*
 * Checks the capability rules in three ways: tables of small JSON texts for merging, comparing and
 * stripping, hand-written profile maps whose collections are known, and random maps compared with
 * a second, slower collector defined here. Results are mostly compared as compact text, so key
 * order and the difference between 16 and 16.0 count; json_equal serves where only the values
 * matter. The collection tests take documents and entries as pointers or references into the map,
 * so a map has to outlive them and its profiles must stay in place while a test runs.
 */
#include "profiles/capability_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "base/json_reader.h"
#include "profiles/json_compare.h"

namespace caplume::profiles {
namespace {

Json J(const std::string& text) { return base::parse_json(text); }

TEST(CapabilityRules, LimitKinds) {
    // Two ways to qualify: the "min" prefix, or being one of the four names that lack it (the
    // three granularities and nonCoherentAtomSize).
    for (const char* n : {"minMemoryMapAlignment", "bufferImageGranularity", "pointSizeGranularity",
                          "lineWidthGranularity", "nonCoherentAtomSize", "minTexelOffset"})
        EXPECT_TRUE(is_min_limit_property(n)) << n;
    // The prefix is case-sensitive, so "Min" does not count. The other names are limits where the
    // larger value is stricter, or plain sizes.
    for (const char* n : {"maxImageDimension2D", "width", "subPixelPrecisionBits", "Min"})
        EXPECT_FALSE(is_min_limit_property(n)) << n;
    EXPECT_TRUE(is_range_limit_property("pointSizeRange"));
    EXPECT_TRUE(is_range_limit_property("viewportBoundsRange"));
    // "Range" has to be the ending; a name that merely starts with "range" is not a [low, high]
    // pair.
    EXPECT_FALSE(is_range_limit_property("rangeSize"));
}

TEST(CapabilityRules, Merge) {
    struct Case {
        const char* name;
        const char* a;  // "" for absent
        const char* b;
        const char* merged;
    };
    // The name picks the rule, then the value's shape. A range widens: [1.0, 64.0] with [0.5,
    // 32.0] takes the lower low and the higher high, [0.5, 64.0]. Other numeric lists go position
    // by position, so "minSomething" turns [4, 1] and [2, 8] into [2, 1]. Lists of names are
    // united, and a "Range" holding a non-number is united too instead of widened. For unequal
    // strings or mismatched types the first value stays, which makes the order of arguments
    // matter. Objects apply these rules again under each member's own name.
    const Case cases[] = {
        {"maxImageDimension2D", "4096", "8192", "8192"},
        {"minMemoryMapAlignment", "64", "4096", "64"},
        {"bufferImageGranularity", "1024", "131072", "1024"},
        {"maxSamplerAnisotropy", "16.0", "4", "16.0"},
        {"minTexelOffset", "-8", "-16", "-16"},
        {"pointSizeRange", "[1.0, 64.0]", "[0.5, 32.0]", "[0.5, 64.0]"},
        {"maxComputeWorkGroupSize", "[1024, 1024, 64]", "[512, 2048, 64]", "[1024, 2048, 64]"},
        {"minSomething", "[4, 1]", "[2, 8]", "[2, 1]"},
        {"sampleCounts", "[\"VK_SAMPLE_COUNT_4_BIT\"]", "[\"VK_SAMPLE_COUNT_1_BIT\"]",
         "[\"VK_SAMPLE_COUNT_1_BIT\", \"VK_SAMPLE_COUNT_4_BIT\"]"},
        {"flags", "[\"VK_B\", \"VK_SAMPLE_COUNT_16_BIT\", \"VK_A\"]", "[\"VK_SAMPLE_COUNT_2_BIT\", \"VK_B\"]",
         "[\"VK_SAMPLE_COUNT_2_BIT\", \"VK_SAMPLE_COUNT_16_BIT\", \"VK_A\", \"VK_B\"]"},
        // Nothing new: the order stays, so a second merge changes nothing.
        {"flags", "[\"VK_SAMPLE_COUNT_4_BIT\", \"VK_B\", \"VK_SAMPLE_COUNT_1_BIT\"]",
         "[\"VK_SAMPLE_COUNT_1_BIT\", \"VK_B\"]",
         "[\"VK_SAMPLE_COUNT_4_BIT\", \"VK_B\", \"VK_SAMPLE_COUNT_1_BIT\"]"},
        {"flags", "[]", "[\"X\"]", "[\"X\"]"},
        {"flags", "[\"X\"]", "[]", "[\"X\"]"},
        {"pointSizeRange", "[\"a\", 1]", "[2, 3]", "[\"a\", 1, 2, 3]"},
        {"name", "\"a\"", "\"b\"", "\"a\""},
        {"feature", "true", "0", "true"},
        {"feature", "false", "false", "false"},
        {"feature", "false", "true", "true"},
        {"x", "", "5", "5"},
        {"x", "5", "null", "5"},
        {"x", "\"text\"", "5", "\"text\""},
        {"extent", R"({"width": 1, "minX": 5})", R"({"width": 2, "minX": 3, "height": 7})",
         R"({"width": 2, "minX": 3, "height": 7})"},
    };
    for (const auto& c : cases) {
        Json a = *c.a ? J(c.a) : Json();
        Json b = *c.b ? J(c.b) : Json();
        // The two sides cover both forms of absence: an empty `a` becomes nullptr, while `b` is
        // passed by address even when it holds JSON null, as in the row 5 + null.
        Json merged = merge_capability_value(c.name, *c.a ? &a : nullptr, &b);
        // The expected text is parsed and written again, so spacing in the table is free, but a
        // result of 16 where 16.0 is expected still fails.
        EXPECT_EQ(base::write_json_compact(merged), base::write_json_compact(J(c.merged)))
            << c.name << " " << c.a << " + " << c.b;
    }
}

TEST(CapabilityRules, Satisfaction) {
    struct Case {
        const char* name;
        const char* actual;  // "" for absent
        const char* required;
        bool satisfied;
    };
    // Satisfaction follows the direction of the merge. For a "min" name the smaller value is
    // stricter, so 64 meets 256 and not the reverse. A range has to contain the required one:
    // [0.5, 64.0] covers [1.0, 32.0]. A list of names has to include the required names in any
    // order, while a numeric tuple is checked by position: [1024, 512, 64] fails [512, 1024, 64]
    // on its second element. A false or null requirement asks for nothing, but a required member
    // missing from an object fails.
    const Case cases[] = {
        {"maxImageDimension2D", "8192", "4096", true},
        {"maxImageDimension2D", "4096", "8192", false},
        {"minMemoryMapAlignment", "64", "256", true},
        {"minMemoryMapAlignment", "256", "64", false},
        {"feature", "false", "true", false},
        {"feature", "true", "false", true},
        {"feature", "1", "true", true},
        {"x", "16", "16.0", true},
        {"x", "", "1", false},
        {"x", "1", "null", true},
        {"flags", R"(["A", "B", "C"])", R"(["C", "A"])", true},
        {"flags", R"(["A"])", R"(["A", "B"])", false},
        {"flags", "[]", R"(["A"])", false},
        {"flags", R"(["A"])", "[]", true},
        {"pointSizeRange", "[0.5, 64.0]", "[1.0, 32.0]", true},
        {"pointSizeRange", "[1.0, 32.0]", "[0.5, 64.0]", false},
        {"maxComputeWorkGroupSize", "[1024, 1024, 64]", "[512, 1024, 64]", true},
        {"maxComputeWorkGroupSize", "[1024, 512, 64]", "[512, 1024, 64]", false},
        {"limits", R"({"maxA": 10, "minB": 1})", R"({"minB": 4, "maxA": 8})", true},
        {"limits", R"({"maxA": 10})", R"({"maxA": 8, "maxC": 1})", false},
        {"name", "\"a\"", "\"b\"", false},
        {"obj", R"({"a": 1, "b": 2})", R"({"b": 2, "a": 1})", true},
    };
    for (const auto& c : cases) {
        Json actual = *c.actual ? J(c.actual) : Json();
        Json required = J(c.required);
        // Absence is passed as nullptr here, as a caller would do after failing to find the
        // capability.
        EXPECT_EQ(is_property_satisfied(*c.actual ? &actual : nullptr, &required, c.name), c.satisfied)
            << c.name << " " << c.actual << " vs " << c.required;
    }
}

TEST(CapabilityRules, DeepMergeAndStrip) {
    Json target = J(R"({"features": {"F": {"a": true}}, "properties": {"P": {"maxX": 4}}})");
    Json source =
        J(R"({"properties": {"P": {"maxX": 8, "minY": 2}}, "features": {"F": {"b": true}, "G": {"c": true}},
                        "extensions": {"VK_E": 1}})");
    // Kept to show that merging leaves the source untouched; the same blocks are merged into many
    // results, so a changed source would alter later collections.
    const Json source_before = source;
    deep_merge_dict(target, source);
    // Keys already in the target keep their places and new ones are appended, which is why
    // "extensions" comes last. The member name reaches the merge rule through the nesting, so
    // "maxX" takes 8 over 4.
    EXPECT_EQ(
        base::write_json_compact(target),
        R"({"features": {"F": {"a": true, "b": true}, "G": {"c": true}}, "properties": {"P": {"maxX": 8, "minY": 2}}, "extensions": {"VK_E": 1}})");
    EXPECT_EQ(source, source_before);

    struct Case {
        const char* target;
        const char* reference;
        bool strip_list_elements;
        const char* stripped;
    };
    // Equality here is by value, so 16 is removed by 16.0, and an object emptied by stripping goes
    // with its key. Lists of names match in any order, but lists of objects or numbers only in the
    // same order: [64, 512, 1024] stays against [1024, 512, 64]. Without the flag, ["X", "Y"]
    // stays whole against ["X"]; with it, only "Y" is left.
    const Case cases[] = {
        {R"({"a": 1, "b": 2, "c": {"d": 3}})", R"({"a": 1, "b": 3, "c": {"d": 3}})", false, R"({"b": 2})"},
        {R"({"f": ["X", "Y"]})", R"({"f": ["Y", "X"]})", false, "{}"},
        {R"({"f": ["X", "Y"]})", R"({"f": ["X"]})", false, R"({"f": ["X", "Y"]})"},
        {R"({"f": ["X", "Y"]})", R"({"f": ["X"]})", true, R"({"f": ["Y"]})"},
        {R"({"f": ["X"]})", R"({"f": ["X", "Z"]})", true, "{}"},
        {R"({"f": [{"a": 1}, {"b": 2}]})", R"({"f": [{"b": 2}, {"a": 1}]})", false,
         R"({"f": [{"a": 1}, {"b": 2}]})"},
        {R"({"f": [{"a": 1}]})", R"({"f": [{"a": 1}]})", false, "{}"},
        {R"({"s": {"t": {"u": true}}, "k": 1})", R"({"s": {"t": {"u": true}}})", false, R"({"k": 1})"},
        {R"({"n": 16})", R"({"n": 16.0})", false, "{}"},
        // Element by element only in lists of names; tuples and ranges are whole values.
        {R"({"m": [1024, 1024, 64], "r": [1.0, 64.0]})", R"({"m": [1024, 512, 64], "r": [1.0, 32.0]})", true,
         R"({"m": [1024, 1024, 64], "r": [1.0, 64.0]})"},
        {R"({"m": [1024, 512, 64], "f": ["X", 1]})", R"({"m": [1024, 512, 64], "f": ["X", 1]})", true, "{}"},
        {R"({"m": [64, 512, 1024]})", R"({"m": [1024, 512, 64]})", true, R"({"m": [64, 512, 1024]})"},
    };
    for (const auto& c : cases) {
        Json t = J(c.target);
        strip_dict_duplication(t, J(c.reference), c.strip_list_elements);
        EXPECT_EQ(base::write_json_compact(t), base::write_json_compact(J(c.stripped))) << c.target;
    }
}

TEST(CapabilityRules, BlockNames) {
    Json caps = J(R"(["base", ["variant_a", 5, "variant_b"], 7, {"x": 1}, "base"])");
    // Variant names are flattened in place and the repeated "base" is kept, so the result follows
    // the order of the array, which is also the merge order of the blocks.
    EXPECT_EQ(collect_block_names(caps),
              (std::vector<std::string>{"base", "variant_a", "variant_b", "base"}));
    EXPECT_EQ(base::write_json_compact(parse_profile_capabilities(caps)),
              R"(["base", ["variant_a", "variant_b"], "base"])");
    EXPECT_TRUE(collect_block_names(J(R"({"a": 1})")).empty());

    Json blocks = J(R"({"b": {"features": {}}, "c": {"properties": {}}})");
    // "nope" resolves to nothing, so the search moves on to the variant list and takes its first
    // name, "c". Comparing addresses shows that the block itself is returned, not a copy.
    EXPECT_EQ(get_primary_capability_block(J(R"({"capabilities": ["nope", ["c", "b"]]})"), blocks),
              &blocks["c"]);
    // Only the first name of a variant list stands for it: "b" exists but is not tried after
    // "nope".
    EXPECT_EQ(get_primary_capability_block(J(R"({"capabilities": [["nope", "b"]]})"), blocks), nullptr);
}

// Wraps two member lists, given without their outer braces, into a profile document. Both objects
// are written even when empty, and PlainCollection relies on "capabilities" being there.
std::string doc(const std::string& capabilities, const std::string& profiles) {
    return R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#", "capabilities": {)" +
           capabilities + R"(}, "profiles": {)" + profiles + "}}";
}

TEST(CapabilityRules, CollectsVariantsAndRequiredProfilesAcrossFiles) {
    DocumentMap map;
    // The names that resolve nowhere, "VP_T_nowhere" and "missing", are skipped without failing
    // the collection. "opt" under "optionals" must leave no trace in the result.
    map.set("child.json", J(doc(R"("base": {"features": {"F": {"a": true}}, "properties": {"P": {"maxX": 4}}},
                     "variant_a": {"extensions": {"VK_A": 1}}, "variant_b": {"extensions": {"VK_B": 2}})",
                                R"("VP_T_child": {"profiles": ["VP_T_parent", "VP_T_nowhere"],
                                    "capabilities": ["base", ["variant_a", "variant_b"], "missing"],
                                    "optionals": ["opt"]})")));
    map.set("parent.json",
            J(doc(R"("pbase": {"properties": {"P": {"maxX": 8, "minY": 2}}}, "opt": {"x": {}})",
                  R"("VP_T_parent": {"capabilities": ["pbase"]})")));
    auto found = get_profile_and_file_data(map, "VP_T_child");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found->path, "child.json");
    // The parent is merged first, so "properties" leads the expected text and the child's maxX of
    // 4 loses to the parent's 8. Both variants are then merged, giving VK_A and VK_B together.
    Json caps = collect_profile_capabilities(map, *found->document, *found->entry);
    EXPECT_EQ(
        base::write_json_compact(caps),
        R"({"properties": {"P": {"maxX": 8, "minY": 2}}, "features": {"F": {"a": true}}, "extensions": {"VK_A": 1, "VK_B": 2}})");

    // The parent's file comes first although it was loaded second.
    EXPECT_EQ(get_topologically_sorted_file_keys(map),
              (std::vector<std::string>{"parent.json", "child.json"}));
}

TEST(CapabilityRules, CyclesAndLongChainsTerminate) {
    DocumentMap map;
    map.set("a.json",
            J(doc(R"("ba": {"features": {"F": {"a": true}}}, "bb": {"features": {"F": {"b": true}}})",
                  R"("VP_T_a": {"profiles": ["VP_T_b"], "capabilities": ["ba"]},
                               "VP_T_b": {"profiles": ["VP_T_a"], "capabilities": ["bb"]})")));
    const Json& d = map.front().second;
    // VP_T_b is collected as a requirement before VP_T_a's own block, so "b" precedes "a". Meeting
    // VP_T_a again through VP_T_b adds nothing, because its collection is still under way.
    Json a = collect_profile_capabilities(map, d, d["profiles"]["VP_T_a"]);
    EXPECT_EQ(base::write_json_compact(a), R"({"features": {"F": {"b": true, "a": true}}})");
    EXPECT_TRUE(json_equal(collect_required_profiles_capabilities(map, {"VP_T_b"}),
                           J(R"({"features": {"F": {"a": true, "b": true}}})")));

    // A chain of 60 required profiles: each level repeats its ancestors'
    // collection, which must not cost time exponential in the depth.
    std::string blocks, profiles;
    // Profile i requires profile i - 1 and sets maxV to i; profile 0 has no "profiles" key. As the
    // larger maxV wins, the deepest profile must end with 59.
    for (int i = 0; i < 60; ++i) {
        std::string n = std::to_string(i);
        blocks +=
            std::string(i ? "," : "") + "\"b" + n + "\": {\"properties\": {\"P\": {\"maxV\": " + n + "}}}";
        profiles += std::string(i ? "," : "") + "\"VP_T_" + n + "\": {\"capabilities\": [\"b" + n + "\"]" +
                    (i ? ", \"profiles\": [\"VP_T_" + std::to_string(i - 1) + "\"]" : "") + "}";
    }
    DocumentMap chain;
    chain.set("chain.json", J(doc(blocks, profiles)));
    const Json& c = chain.front().second;
    Json deepest = collect_profile_capabilities(chain, c, c["profiles"]["VP_T_59"]);
    EXPECT_EQ(deepest["properties"]["P"]["maxV"], 59);
}

// A collector kept over a whole map reuses finished collections; what it
// gives must be exactly (key order included) what a fresh collection gives,
// whatever the order in which profiles are asked for, with cycles, variants,
// a profile defined in two files, and names defined nowhere.
TEST(CapabilityRules, SharedCollectorGivesTheSameCollections) {
    DocumentMap map;
    // VP_T_c is defined in both files. As a required name it resolves to the first definition, in
    // a.json, yet the loop below also collects the b.json entry directly, so a cached result must
    // not be confused between the two.
    map.set("a.json", J(doc(R"("ba": {"features": {"F": {"a": true}}, "properties": {"P": {"maxX": 1}}},
                               "bb": {"features": {"G": {"b": true}}}, "bc": {"extensions": {"VK_C": 1}})",
                            R"("VP_T_a": {"profiles": ["VP_T_b", "VP_T_d"], "capabilities": ["ba"]},
                               "VP_T_b": {"profiles": ["VP_T_a", "VP_T_c"], "capabilities": [["bb", "bc"]]},
                               "VP_T_c": {"profiles": ["VP_T_none"], "capabilities": ["bc", "ba"]},
                               "VP_T_e": {"profiles": ["VP_T_c", "VP_T_d"], "capabilities": ["bb"]})")));
    map.set("b.json",
            J(doc(R"("bd": {"properties": {"P": {"maxX": 7, "minY": 3}}, "features": {"H": {"d": true}}})",
                  R"("VP_T_d": {"profiles": ["VP_T_c"], "capabilities": ["bd"]},
                               "VP_T_c": {"capabilities": ["bd"]})")));
    std::vector<std::pair<const Json*, const Json*>> entries;  // document, entry
    for (const auto& [path, d] : map)
        for (const auto& entry : d["profiles"]) entries.push_back({&d, &entry});
    // Both directions are needed because the order of requests decides which collections are
    // already finished when a profile asks for them. Each direction starts with a new collector,
    // so nothing carries over.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "in order");
        ProfileCollector shared(map);
        auto order = entries;
        if (reversed) std::reverse(order.begin(), order.end());
        for (auto [d, entry] : order) {
            Json fresh = collect_profile_capabilities(map, *d, *entry);
            EXPECT_EQ(base::write_json_compact(shared.collect(*d, *entry)), base::write_json_compact(fresh));
            // The repeated call checks that an already collected profile gives the same result
            // again.
            EXPECT_EQ(base::write_json_compact(shared.collect(*d, *entry)), base::write_json_compact(fresh));
        }
    }
}

// The collection by its plain definition, nothing reused: each profile's
// required profiles are walked depth first, each once, and their own
// collections merged after their required profiles'.
const std::string* shared_name(const Json& document, const Json& entry) {
    // Matches by address, since two entries may hold equal values. `entry` must therefore be an
    // element of this very document; a copy yields nullptr, which the callers dereference.
    for (auto it = document["profiles"].begin(); it != document["profiles"].end(); ++it)
        if (&it.value() == &entry) return &it.key();
    return nullptr;
}

// Two methods call each other: `required` walks the names and `profile` adds a profile's own
// blocks. Nothing is cached, so along a chain the calls to `profile` double with each level: 1, 2,
// 4, then 8 for the fourth profile. This makes large maps or long chains costly here.
struct PlainCollection {
    const DocumentMap& map;
    // Names whose collection is still open anywhere up the call stack. It stops cycles across
    // nested walks, which `visited` cannot do because each call of `profile` starts a new one.
    std::set<std::string> in_progress;

    Json required(const std::vector<std::string>& names, std::set<std::string>& visited) {
        Json result = Json::object();
        for (const auto& name : names) {
            // Marked before descending, so a cycle within one walk ends here and an ancestor
            // reached by two paths is merged once. Names that resolve nowhere are marked too.
            if (!visited.insert(name).second) continue;
            auto found = get_profile_and_file_data(map, name);
            if (!found || !found->entry->is_object()) continue;
            auto parents =
                string_items(found->entry->contains("profiles") ? &found->entry->at("profiles") : nullptr);
            // Ancestors go in before the profile itself. Swapping the two merges would change key
            // order and, for strings or mismatched types, which value is kept.
            if (!parents.empty()) deep_merge_dict(result, required(parents, visited));
            deep_merge_dict(result, profile(name, *found->document, *found->entry));
        }
        return result;
    }
    Json profile(const std::string& name, const Json& document, const Json& entry) {
        // A profile met inside its own collection contributes an empty object, which cuts the
        // cycle.
        if (in_progress.count(name)) return Json::object();
        in_progress.insert(name);
        // Separate from the caller's set, so this profile's collection does not depend on what an
        // outer walk has already seen.
        std::set<std::string> visited;
        Json result =
            required(string_items(entry.contains("profiles") ? &entry.at("profiles") : nullptr), visited);
        // Block names are looked up in the document that defines the profile, not across the map.
        const Json& blocks = document.at("capabilities");
        for (const std::string& block : collect_block_names(entry.value("capabilities", Json::array())))
            if (blocks.contains(block) && blocks.at(block).is_object())
                deep_merge_dict(result, blocks.at(block));
        // Without this, a profile collected once would come out empty the next time another branch
        // or a later call needs it.
        in_progress.erase(name);
        return result;
    }
};

// Profiles over two files, each requiring up to three earlier ones (shared
// ancestors, long chains, names defined nowhere), with blocks whose merges
// depend on order: unsorted flag lists (merging one with itself sorts it),
// values of different types, ranges, ties between 1 and 1.0.
DocumentMap random_profile_map(unsigned seed, int count) {
    // The generator gives the same numbers for the same seed, so a seed reported by a failing test
    // can be run again with the same build.
    std::mt19937 random(seed);
    // Gives 0 to n - 1; n must be above zero. The literal bounds 13 and 5 below have to match the
    // lengths of `values` and `members`.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* values[] = {R"(["VK_B_BIT", "VK_A_BIT"])",
                            R"(["VK_SAMPLE_COUNT_4_BIT", "VK_C_BIT"])",
                            "[]",
                            "7",
                            "1.0",
                            "1",
                            "true",
                            "false",
                            R"("text")",
                            "[1, 4]",
                            "[2.0, 3]",
                            "null",
                            R"({"deep": [3, 1]})"};
    const char* members[] = {"flags", "maxX", "minY", "pointRange", "other"};
    std::string files[2];
    std::string blocks[2];
    for (int i = 0; i < count; ++i) {
        int file = pick(2);
        std::string block = "b" + std::to_string(i);
        std::string body;
        // Counts down to zero inclusive, so a block gets one to four draws; pick(4) giving 3 means
        // four. The same member name may be drawn twice.
        for (int m = pick(4); m >= 0; --m)
            body +=
                std::string(body.empty() ? "" : ", ") + "\"" + members[pick(5)] + "\": " + values[pick(13)];
        // The block goes into the same file as its profile, since a profile only finds blocks in
        // its own document.
        blocks[file] +=
            (blocks[file].empty() ? "" : ", ") +
            ("\"" + block + "\": {\"properties\": {\"S" + std::to_string(pick(3)) + "\": {" + body + "}}}");
        std::string parents;
        // Profile 0 gets no parents, which also keeps pick from being called with zero. About one
        // name in five is i + 1000, defined nowhere as long as `count` is at most 1000. The others
        // lie up to six places back: for i = 10 they are 9 down to 4, so these maps contain no
        // cycles.
        for (int p = i ? pick(4) : 0; p > 0; --p)
            parents += std::string(parents.empty() ? "" : ", ") + "\"VP_R_" +
                       std::to_string(pick(5) == 0 ? i + 1000 : i - 1 - pick(std::min(i, 6))) + "\"";
        files[file] +=
            (files[file].empty() ? "" : ", ") + ("\"VP_R_" + std::to_string(i) + "\": {\"profiles\": [" +
                                                 parents + "], \"capabilities\": [\"" + block + "\"]}");
    }
    DocumentMap map;
    for (int f = 0; f < 2; ++f) map.set(std::to_string(f) + ".json", J(doc(blocks[f], files[f])));
    return map;
}

TEST(CapabilityRules, ReusedCollectionsEqualThePlainDefinition) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        DocumentMap map = random_profile_map(seed, 32);
        std::vector<std::pair<const Json*, const Json*>> entries;  // document, entry
        for (const auto& [path, d] : map)
            for (const auto& entry : d["profiles"]) entries.push_back({&d, &entry});
        // Shuffling makes the collector meet some profiles before their ancestors and some after,
        // so both reused and newly made collections are compared.
        std::shuffle(entries.begin(), entries.end(), std::mt19937(seed));
        ProfileCollector shared(map);
        // One instance can serve the whole loop, because `profile` takes each name out of
        // `in_progress` before it returns.
        PlainCollection plain{map, {}};
        for (auto [d, entry] : entries) {
            EXPECT_EQ(base::write_json_compact(shared.collect(*d, *entry)),
                      base::write_json_compact(plain.profile(*shared_name(*d, *entry), *d, *entry)));
            std::vector<std::string> parents = string_items(&entry->at("profiles"));
            // A new set for each entry; names left from the previous one would be skipped and the
            // plain result would lack them.
            std::set<std::string> visited;
            EXPECT_EQ(base::write_json_compact(shared.collect_required(parents)),
                      base::write_json_compact(plain.required(parents, visited)));
        }
    }
}

// Changing an entry or a block, then saying so, gives the collections of
// the changed map, for the changed profile and every profile requiring it.
TEST(CapabilityRules, CollectorForgetsWhatAChangeTouches) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        DocumentMap map = random_profile_map(seed, 30);
        ProfileCollector shared(map);
        std::vector<std::pair<Json*, Json*>> entries;
        // These pointers survive the edits below, which replace the value of an existing
        // "profiles" key or block and neither add nor remove a profile.
        for (auto& [path, d] : map)
            for (auto& entry : d["profiles"]) entries.push_back({&d, &entry});
        // Collects everything before the first change, so that each later comparison would expose
        // a result kept from before it.
        for (auto [d, entry] : entries) shared.collect(*d, *entry);
        std::mt19937 random(seed);
        for (int change = 0; change < 10; ++change) {
            auto [d, entry] = entries[random() % entries.size()];
            // Odd rounds cut the entry off from its required profiles; even rounds replace the
            // block it names. In these maps a block belongs to one profile, so reporting that
            // single entry is enough.
            if (change % 2) {
                (*entry)["profiles"] = Json::array();
            } else {
                std::string block = (*entry)["capabilities"][0].get<std::string>();
                (*d)["capabilities"][block] =
                    J(R"({"properties": {"S0": {"flags": ["VK_Z_BIT"], "maxX": 99}}})");
            }
            // Has to come after the edit and before the next collection, as the collector learns
            // of a change only through this call.
            shared.changed(*entry);
            PlainCollection plain{map, {}};
            // Goes through all the entries, not just the changed one, because profiles that
            // require it, directly or through others, must change as well.
            for (auto [od, other] : entries)
                EXPECT_EQ(base::write_json_compact(shared.collect(*od, *other)),
                          base::write_json_compact(plain.profile(*shared_name(*od, *other), *od, *other)));
        }
    }
}

TEST(CapabilityRules, ValueEquality) {
    // Key order in objects is ignored and 2 equals 2.0, while the order of array elements counts,
    // as the next check shows.
    EXPECT_TRUE(json_equal(J(R"({"a": 1, "b": [1, 2.0]})"), J(R"({"b": [1.0, 2], "a": 1})")));
    EXPECT_FALSE(json_equal(J("[1, 2]"), J("[2, 1]")));
    EXPECT_TRUE(json_equal(J("true"), J("1")));
    EXPECT_FALSE(json_equal(J("\"1\""), J("1")));
    EXPECT_TRUE(json_equal(J("18446744073709551615"), J("18446744073709551615")));
    // Converted to an unsigned 64-bit integer, -1 becomes exactly this number, so a comparison
    // that casts without looking at the sign would call them equal.
    EXPECT_FALSE(json_equal(J("-1"), J("18446744073709551615")));
}

}  // namespace
}  // namespace caplume::profiles
