/*
 * Compiles JSON schemas and checks what validate returns: nothing for a document that fits, or one
 * violation whose path, message and offending value are compared exactly. Two tables drive many of
 * the tests: one applies a single change to a copy of a valid fixture document, the other lists
 * small documents for a schema written inline. The remaining tests cover schemas that must be
 * refused with SchemaInvalidError, reference cycles, and the limits on nesting and string length.
 * The parsed fixtures are shared between tests and const, so a test that alters a document works
 * on its own copy.
 */
#include "base/json_schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/json_reader.h"

namespace caplume::base {
namespace {

// Json::parse throws on malformed text, so a broken fixture stops the test that asks for it
// instead of passing on an empty document.
Json load_fixture(const std::string& name) {
    return Json::parse(read_file(std::string(CAPLUME_TESTDATA_DIR) + "/json_schema/" + name));
}

// The schema is compiled on the first call and shared by later ones. If that first compile throws,
// the static stays uninitialised and the next caller tries again.
const JsonSchema& mini_schema() {
    static const JsonSchema schema = JsonSchema::compile(load_fixture("mini_profiles.schema.json"));
    return schema;
}

// Handed out as a const reference. Callers that need a changed document must copy it first, or a
// change would leak into later tests.
const Json& mini_profile() {
    static const Json doc = load_fixture("mini_profile.json");
    return doc;
}

using Path = std::vector<std::string>;

TEST(JsonSchemaTest, ValidDocumentsGiveNoViolation) {
    EXPECT_EQ(mini_schema().validate(mini_profile()), std::nullopt);

    // The same schema and document, again: a compiled schema is reused.
    Json minimal = {{"$schema", "x"}, {"profiles", Json::object()}};
    // With only "$schema" and an empty "profiles" object accepted, this also shows that
    // "capabilities" is not a required member of the fixture schema.
    EXPECT_EQ(mini_schema().validate(minimal), std::nullopt);
    EXPECT_EQ(mini_schema().validate(mini_profile()), std::nullopt);
}

// One change to the valid profile document and the violation it must give.
struct Mutation {
    // Used as the trace text, so a failure inside the loop tells which entry it belongs to.
    const char* name;
    // Edits the document in place. It receives a private copy, and may replace the root
    // altogether, as the "root type" entry does.
    std::function<void(Json&)> change;
    // Steps from the root to the reported value. Array positions are written as text, so the
    // second item of an array is "1".
    Path path;
    std::string message;
    // The value found at path after the change. When a member is missing, path names the enclosing
    // object and this is that whole object without the member.
    Json instance;
};

// The non-const operator[] creates a missing last member as null instead of throwing, so a
// mistyped pointer adds a member rather than failing here. The reference points into doc and holds
// only while that part of the document stays in place.
Json& at(Json& doc, const char* pointer) { return doc[Json::json_pointer(pointer)]; }

// Each entry isolates one kind of rule, so its message identifies the keyword that failed.
// Expected values are spelled out rather than computed from the schema, which means that a change
// to the fixture files may need a matching change here.
std::vector<Mutation> mutations() {
    // The [=] lambdas copy this pointer, not the text. It stays valid after the function returns
    // because a string literal lives for the whole program.
    const char* features = "/capabilities/baseline/features/VkPhysicalDeviceFeatures";
    return {
        {"type mismatch deep behind $ref inside additionalProperties",
         [=](Json& d) { at(d, features)["robustBufferAccess"] = "yes"; },
         {"capabilities", "baseline", "features", "VkPhysicalDeviceFeatures", "robustBufferAccess"},
         "Expected boolean, found string",
         "yes"},
        {"type mismatch through two $refs to definitions",
         [](Json& d) {
             // -1 is still an integer, so the type check passes and the lower bound of 0 is what
             // fails.
             at(d,
                "/capabilities/baseline/properties/VkPhysicalDeviceProperties/limits/maxImageDimension2D") =
                 -1;
         },
         {"capabilities", "baseline", "properties", "VkPhysicalDeviceProperties", "limits",
          "maxImageDimension2D"},
         "Minimum value is 0 but found -1",
         -1},
        {"unknown member under additionalProperties false",
         [=](Json& d) { at(d, features)["robustBuferAccess"] = true; },
         {"capabilities", "baseline", "features", "VkPhysicalDeviceFeatures", "robustBuferAccess"},
         "Additional property 'robustBuferAccess' not allowed by schema.",
         true},
        {"unknown block section",
         [](Json& d) { at(d, "/capabilities/variant_a")["formats"] = Json::object(); },
         {"capabilities", "variant_a", "formats"},
         "Additional property 'formats' not allowed by schema.",
         Json::object()},
        {"enum mismatch behind $ref",
         [](Json& d) { at(d, "/profiles/VP_TEST_basic/status") = "GAMMA"; },
         {"profiles", "VP_TEST_basic", "status"},
         "'GAMMA' is not a valid enum value.",
         "GAMMA"},
        {"profile name not matching patternProperties",
         [](Json& d) { d["profiles"]["VP_lower_case"] = d["profiles"]["VP_TEST_basic"]; },
         {"profiles", "VP_lower_case"},
         "Additional property 'VP_lower_case' not allowed by schema.",
         mini_profile()["profiles"]["VP_TEST_basic"]},
        {"value pattern mismatch",
         [](Json& d) { at(d, "/profiles/VP_TEST_basic/api-version") = "1.3"; },
         {"profiles", "VP_TEST_basic", "api-version"},
         "String '1.3' does not match pattern '^[0-9]+.[0-9]+.[0-9]+$'.",
         "1.3"},
        {"pattern mismatch behind additionalProperties $ref",
         [](Json& d) { at(d, "/profiles/VP_TEST_basic/contributors/Someone/github") = "some one"; },
         {"profiles", "VP_TEST_basic", "contributors", "Someone", "github"},
         "String 'some one' does not match pattern '^[A-Za-z0-9_-]+$'.",
         "some one"},
        {"required member missing",
         [](Json& d) { d["profiles"]["VP_TEST_basic"].erase("label"); },
         {"profiles", "VP_TEST_basic"},
         "Required property 'label' not found.",
         [] {
             // The shared profile is const, so the expected object is built from a copy in a
             // lambda that is called on the spot.
             Json profile = mini_profile()["profiles"]["VP_TEST_basic"];
             profile.erase("label");
             return profile;
         }()},
        {"required member missing in additionalProperties $ref",
         [](Json& d) { at(d, "/profiles/VP_TEST_basic/contributors/Someone").erase("company"); },
         {"profiles", "VP_TEST_basic", "contributors", "Someone"},
         "Required property 'company' not found.",
         Json({{"github", "some-one"}, {"contact", true}})},
        {"array items type",
         [](Json& d) {
             // The last pointer token, "1", selects the second array item. 1.5 has a fractional
             // part and so fails the integer type, and the reported path ends at that item, not at
             // the array.
             at(d,
                "/capabilities/baseline/properties/VkPhysicalDeviceProperties/limits/maxViewportDimensions/"
                "1") = 1.5;
         },
         {"capabilities", "baseline", "properties", "VkPhysicalDeviceProperties", "limits",
          "maxViewportDimensions", "1"},
         "Expected integer, found number",
         1.5},
        {"maxItems",
         [](Json& d) {
             // The fixture holds two items here, 4096 and 4096. The third exceeds maxItems, which
             // is a rule of the array as a whole, so the path stops at the array and the instance
             // contains all three items.
             at(d,
                "/capabilities/baseline/properties/VkPhysicalDeviceProperties/limits/maxViewportDimensions")
                 .push_back(1);
         },
         {"capabilities", "baseline", "properties", "VkPhysicalDeviceProperties", "limits",
          "maxViewportDimensions"},
         "Maximum number of items is 2 but found 3",
         Json({4096, 4096, 1})},
        {"uniqueItems",
         [](Json& d) { at(d, "/profiles/VP_TEST_basic/capabilities").push_back("baseline"); },
         {"profiles", "VP_TEST_basic", "capabilities"},
         "Array items are not unique",
         Json::parse(R"(["baseline", ["variant_a", "variant_b"], "baseline"])")},
        {"minItems",
         [](Json& d) { at(d, "/profiles/VP_TEST_basic/history") = Json::array(); },
         {"profiles", "VP_TEST_basic", "history"},
         "Minimum number of items is 1 but found 0",
         Json::array()},
        {"anyOf: the array branch fails deeper inside",
         [](Json& d) { at(d, "/profiles/VP_TEST_basic/capabilities/1/1") = 7; },
         {"profiles", "VP_TEST_basic", "capabilities", "1", "1"},
         "Expected string, found integer",
         7},
        {"anyOf: no branch fits the value itself",
         [](Json& d) { at(d, "/profiles/VP_TEST_basic/capabilities/0") = 7; },
         {"profiles", "VP_TEST_basic", "capabilities", "0"},
         "Must be valid against at least one schema, but found no matching schemas",
         7},
        {"of two violations the deeper one wins",
         [=](Json& d) {
             // This violation lies three steps below the root and the next one five. validate
             // returns a single violation, and the expected path is the longer one.
             at(d, "/profiles/VP_TEST_basic/label") = 1;
             at(d, features)["geometryShader"] = 0;
         },
         {"capabilities", "baseline", "features", "VkPhysicalDeviceFeatures", "geometryShader"},
         "Expected boolean, found integer",
         0},
        {"root type", [](Json& d) { d = Json::array(); }, {}, "Expected object, found array", Json::array()},
    };
}

// Runs each table entry against the one shared compiled schema, which also shows that a failed
// validation leaves nothing behind that would affect the next.
TEST(JsonSchemaTest, ViolationPointsAtTheOffendingValue) {
    for (const Mutation& m : mutations()) {
        SCOPED_TRACE(m.name);
        // A fresh copy for each entry keeps the changes from adding up, so the violation found can
        // only come from this entry.
        Json doc = mini_profile();
        m.change(doc);
        auto v = mini_schema().validate(doc);
        // Must be fatal: the lines below dereference v. A failure here leaves the test, and the
        // remaining entries are not run.
        ASSERT_TRUE(v.has_value());
        // The location text is added to the failure output because it is easier to read than the
        // raw list of steps.
        EXPECT_EQ(v->path, m.path) << v->location();
        EXPECT_EQ(v->message, m.message);
        EXPECT_EQ(v->instance, m.instance);
    }
}

// A document for check_cases with the outcome it must have. Unlike Mutation it carries the
// complete document, and the offending value is not compared.
struct Case {
    const char* name;
    // Nested braces follow the nlohmann rule: a list made up of pairs that start with a string
    // becomes an object, other lists become arrays. So {{"a.b", 1}} is an object with one member.
    Json document;
    // An empty Path is not the same as no path: it expects a violation at the document root.
    std::optional<Path> path;  // nothing: valid
    std::string message;
};

// The fatal assertion below returns from this helper only. The calling test goes on with its next
// statement, but the remaining cases of the list are skipped.
void check_cases(const JsonSchema& schema, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = schema.validate(c.document);
        if (!c.path) {
            // The streamed operands are evaluated only when the comparison fails, and then v holds
            // a violation, so dereferencing it here is valid.
            EXPECT_EQ(v, std::nullopt) << v->location() << ": " << v->message;
            // A valid case has no violation to compare, so its message field is ignored.
            continue;
        }
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->path, *c.path);
        EXPECT_EQ(v->message, c.message);
    }
}

// A $ref to a definition made of patternProperties and additionalProperties
// false: older jsoncons releases validated such members against the wrong
// subschema.
TEST(JsonSchemaTest, RefToDefinitionWithPatternProperties) {
    JsonSchema schema = JsonSchema::compile(Json::parse(R"({
        "$schema": "http://json-schema.org/draft-07/schema#",
        "definitions": {
            "named": {
                "type": "object",
                "additionalProperties": false,
                "patternProperties": {"^VP_[A-Z]+_": {"$ref": "#/definitions/entry"}}
            },
            "entry": {"type": "object", "properties": {"version": {"type": "integer"}}}
        },
        "properties": {"profiles": {"$ref": "#/definitions/named"}}
    })"));
    // In the last case the value is an empty object, which "entry" would accept. The rejection can
    // therefore come only from the name: the lower-case "a" in "VP_a_x" does not match [A-Z]+.
    check_cases(
        schema,
        {
            {"matching name, valid entry", {{"profiles", {{"VP_A_x", {{"version", 1}}}}}}, std::nullopt, ""},
            {"matching name, invalid entry",
             {{"profiles", {{"VP_A_x", {{"version", "1"}}}}}},
             Path{"profiles", "VP_A_x", "version"},
             "Expected integer, found string"},
            {"name not matching",
             {{"profiles", {{"VP_a_x", Json::object()}}}},
             Path{"profiles", "VP_a_x"},
             "Additional property 'VP_a_x' not allowed by schema."},
        });
}

// A schema-valued additionalProperties applies exactly to the keys that no
// "properties" name and no "patternProperties" pattern covers.
TEST(JsonSchemaTest, AdditionalPropertiesSchemaAppliesToUncoveredKeysOnly) {
    // The raw string needs the "json" delimiter because the property name "(c)" contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early. The names are
    // full of regular expression characters on purpose of the cases below: they must be matched
    // literally.
    JsonSchema schema = JsonSchema::compile(Json::parse(R"json({
        "type": "object",
        "properties": {"a.b": {"type": "boolean"}, "(c)": {"type": "boolean"}, "d/e|f": {"type": "boolean"}},
        "patternProperties": {"^x": {"type": "string"}, "_y": {"type": "string"}},
        "additionalProperties": {"type": "integer"}
    })json"));
    // Each route demands another type: boolean for a named property, string for a pattern, integer
    // for the rest. The type in the message thus tells which subschema judged the key. For example
    // "aXb" must be reported as "Expected integer"; if the dot in "a.b" acted as a wildcard, the
    // key would count as covered and true would not be held to the integer type.
    check_cases(
        schema,
        {
            {"named properties", {{"a.b", true}, {"(c)", false}, {"d/e|f", true}}, std::nullopt, ""},
            {"no alternation inside a name", {{"f", true}}, Path{"f"}, "Expected integer, found boolean"},
            {"a named property", {{"a.b", 1}}, Path{"a.b"}, "Expected boolean, found integer"},
            {"a dot is no wildcard", {{"aXb", true}}, Path{"aXb"}, "Expected integer, found boolean"},
            {"the name must match to its end",
             {{"a.bc", true}},
             Path{"a.bc"},
             "Expected integer, found boolean"},
            {"a final line feed is part of the key",
             {{"a.b\n", true}},
             Path{"a.b\n"},
             "Expected integer, found boolean"},
            {"anchored pattern", {{"x1", "s"}, {"zx", 5}}, std::nullopt, ""},
            {"anchored pattern only at the start",
             {{"zx", "s"}},
             Path{"zx"},
             "Expected integer, found string"},
            {"unanchored pattern anywhere", {{"a_y", "s"}, {"_y", "t"}}, std::nullopt, ""},
            {"pattern-matched key", {{"x1", 1}}, Path{"x1"}, "Expected string, found integer"},
            {"additional key", {{"other", "s"}}, Path{"other"}, "Expected integer, found string"},
        });
}

TEST(JsonSchemaTest, AdditionalPropertiesWithBackReferencePatternKeepsTheValidatorsOwnReport) {
    // Such patterns cannot be combined into one: the violation is still
    // found, but reported at the enclosing object.
    JsonSchema schema = JsonSchema::compile(Json::parse(R"({
        "patternProperties": {"^(a)\\1$": {"type": "string"}},
        "additionalProperties": {"type": "integer"}
    })"));
    // "aa" matches ^(a)\1$ and may be a string, while "b" is left to the integer schema. The path
    // of the failure is empty, where the test above expects the key itself.
    check_cases(
        schema,
        {
            {"valid", {{"aa", "s"}, {"b", 1}}, std::nullopt, ""},
            {"invalid additional", {{"b", "s"}}, Path{}, "Additional property 'b' found but was invalid."},
        });
}

// Covers schemas that compile must refuse by itself, before any document is involved.
TEST(JsonSchemaTest, InvalidSchemasAreRejected) {
    struct Bad {
        const char* schema;
        std::string message;
    };
    // When the schema breaks a rule at some inner place, the message ends with that place, as in
    // "(at properties -> a -> type)". The schema 12 fails at its root and gets no such ending, nor
    // do the bad regular expression and the unresolved reference.
    std::vector<Bad> bad = {
        {R"({"type": 12})", "'12' is not a valid enum value. (at type)"},
        {R"({"$schema": "http://json-schema.org/draft-07/schema#", "properties": {"a": {"type": "strin"}}})",
         "'strin' is not a valid enum value. (at properties -> a -> type)"},
        {R"({"required": "a"})", "Expected array, found string (at required)"},
        {R"({"minItems": -1})", "Minimum value is 0 but found -1 (at minItems)"},
        {R"({"items": [{"type": "string"}, 3]})",
         "Expected object, or boolean, found integer (at items -> 1)"},
        {R"(12)", "Expected object, or boolean, found integer"},
        {R"({"pattern": "("})", "Mismatched '(' and ')' in regular expression"},
        {R"({"$ref": "#/definitions/missing"})",
         "Don't know how to load JSON Schema 'https://jsoncons.com#/definitions/missing'"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.schema);
        try {
            JsonSchema::compile(Json::parse(b.schema));
            // Reached only when compile returned normally. It is non-fatal, so the remaining
            // schemas are still tried; an exception of another type is not caught here and fails
            // the test.
            ADD_FAILURE() << "accepted";
        } catch (const SchemaInvalidError& e) {
            // One side is a std::string, so this compares the text and not two pointers.
            EXPECT_EQ(e.what(), b.message);
        }
    }
}

TEST(JsonSchemaTest, Draft07MetaSchema) {
    EXPECT_STREQ(kDraft07SchemaUri, "http://json-schema.org/draft-07/schema#");
    // The meta-schema is itself a draft-07 schema, and our fixture schema is
    // a valid document for it.
    JsonSchema meta =
        JsonSchema::compile(Json::parse(R"({"$ref": "http://json-schema.org/draft-07/schema#"})"));
    // A reference to the meta-schema by its URI is enough: the schema passed to compile does not
    // contain the definition itself.
    EXPECT_EQ(meta.validate(load_fixture("mini_profiles.schema.json")), std::nullopt);
    // "title" is in order, so the misspelt type name is the sole problem and the location is the
    // single step "type".
    auto v = meta.validate(Json::parse(R"({"title": "t", "type": "strin"})"));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->location(), "type");
    EXPECT_EQ(v->instance, "strin");
}

TEST(JsonSchemaTest, SchemasAreAlwaysDraft07) {
    // Draft-04 wrote exclusiveMinimum as a boolean beside minimum; draft-07
    // makes it the bound itself.
    JsonSchema schema = JsonSchema::compile(
        Json::parse(R"({"$schema": "http://json-schema.org/draft-04/schema#", "exclusiveMinimum": 5})"));
    // The documents are bare numbers, hence the empty path. 6 lies above the bound, while 5 equals
    // it and must fail, which shows that the number was read as an exclusive bound despite the
    // draft-04 "$schema".
    check_cases(schema, {
                            {"above", 6, std::nullopt, ""},
                            {"at the bound", 5, Path{}, "Exclusive minimum value is 5 but found 5"},
                        });
}

TEST(JsonSchemaTest, LocationText) {
    // The extra parentheses keep the preprocessor from splitting the braced initialiser at its
    // commas into several macro arguments. An empty path gives empty text, with no word for the
    // root.
    EXPECT_EQ((SchemaViolation{"m", {}, nullptr}).location(), "");
    EXPECT_EQ((SchemaViolation{"m", {"profiles", "VP_A_b", "capabilities", "0"}, nullptr}).location(),
              "profiles -> VP_A_b -> capabilities -> 0");
}

TEST(JsonSchemaTest, CompiledSchemaMoves) {
    JsonSchema a = JsonSchema::compile(Json::parse(R"({"type": "integer"})"));
    // The compiled state must survive a change of owner, so from here on only b is used, until a
    // receives a new value.
    JsonSchema b = std::move(a);
    EXPECT_EQ(b.validate(1), std::nullopt);
    // Assigning to the moved-from object has to make it fully usable again.
    a = std::move(b);
    ASSERT_TRUE(a.validate("x").has_value());
}

// A depth of 3 gives [[[]]], so the innermost array is empty and counts as a level. The depth must
// be at least 1, since empty text is not a JSON document.
Json nested_arrays(std::size_t depth) {
    return Json::parse(std::string(depth, '[') + std::string(depth, ']'));
}

TEST(JsonSchemaTest, DeepNesting) {
    // Recursive through "#": the validator follows the document down.
    JsonSchema schema = JsonSchema::compile(Json::parse(R"({"type": "array", "items": {"$ref": "#"}})"));
    // Exactly kMaxDepth arrays are still allowed; the loop below starts one level beyond, so
    // together they fix the boundary.
    EXPECT_EQ(schema.validate(nested_arrays(JsonSchema::kMaxDepth)), std::nullopt);

    // The second depth is far beyond the limit. It must give the same violation as the first, at
    // the same place, rather than exhaust the stack.
    for (std::size_t depth : {JsonSchema::kMaxDepth + 1, std::size_t{100000}}) {
        SCOPED_TRACE(depth);
        auto v = schema.validate(nested_arrays(depth));
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->message,
                  "Value nested deeper than " + std::to_string(JsonSchema::kMaxDepth) + " levels");
        // The parentheses select the constructor that repeats one element: kMaxDepth steps, each
        // "0". The root array is zero steps down, so this path names array number kMaxDepth + 1,
        // the first one over the limit.
        EXPECT_EQ(v->path, Path(JsonSchema::kMaxDepth, "0"));
        // For this violation the instance is null, not the nested value that was refused.
        EXPECT_EQ(v->instance, nullptr);
    }

    // A violation inside a deep but allowed document is found where it is.
    Json doc = nested_arrays(JsonSchema::kMaxDepth - 1);
    // Follows pointers into doc rather than copies, so that the item added below ends up in doc
    // itself.
    Json* inner = &doc;
    while (!inner->empty()) inner = &(*inner)[0];
    // The innermost of kMaxDepth - 1 arrays lies kMaxDepth - 2 steps down, and its new item one
    // step further, which gives the path length expected below.
    inner->push_back(3);
    auto v = schema.validate(doc);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->path, Path(JsonSchema::kMaxDepth - 1, "0"));
    EXPECT_EQ(v->message, "Expected array, found integer");

    Json deep_schema = Json::object();
    Json* node = &deep_schema;
    // Assigns an empty object under "not" and then steps into it. The pointer stays valid because
    // later rounds write only inside that new object.
    for (std::size_t i = 0; i < JsonSchema::kMaxDepth + 5; ++i) node = &((*node)["not"] = Json::object());
    // The nesting limit holds for schemas as well, and there it is an exception from compile
    // instead of a violation.
    EXPECT_THROW(JsonSchema::compile(deep_schema), SchemaInvalidError);
}

// References that lead back to themselves without going deeper into the
// document would recurse without end: the schema is unusable, reported as
// such, whatever the document. Recursion through the document still works.
TEST(JsonSchemaTest, ReferenceCyclesMakeTheSchemaUnusable) {
    const char* cycles[] = {
        R"({"$ref": "#"})",
        R"({"definitions": {"a": {"$ref": "#/definitions/a"}}, "properties": {"x": {"$ref": "#/definitions/a"}}})",
        R"({"definitions": {"a": {"$ref": "#/definitions/b"}, "b": {"anyOf": [{"type": "string"},
            {"$ref": "#/definitions/a"}]}}, "$ref": "#/definitions/a"})",
        R"({"allOf": [{"$ref": "#"}, {"$ref": "#"}, {"$ref": "#"}]})",
        R"({"$id": "https://schema.tavrune.org/x.json", "not": {"$ref": "https://schema.tavrune.org/x.json"}})",
        R"({"if": {"$ref": "#"}})",
    };
    // Contains "x" so that the cycle placed under "properties" is reached during validation too.
    Json document = {{"x", {1, 2}}};
    for (const char* text : cycles) {
        SCOPED_TRACE(text);
        try {
            // Compiling and validating share one try block: the test accepts the exception from
            // either step and does not fix which one notices the cycle.
            JsonSchema schema = JsonSchema::compile(Json::parse(text));
            schema.validate(document);
            ADD_FAILURE() << "used";
        } catch (const SchemaInvalidError& e) {
            // MatchesRegex must match the entire message. The part between the quotes is left open
            // because it differs from schema to schema.
            EXPECT_THAT(e.what(), ::testing::MatchesRegex(
                                      "The '\\$ref' at '.*' leads back to itself without going deeper into "
                                      "the document"));
        }
    }

    // A chain of references that does end, but only after more than a
    // thousand links, is refused too: its cost grows with the square of
    // its length.
    Json chain = {{"$ref", "#/definitions/d0"}};
    // Gives d0 to d1099 one link each to the next definition. The chain ends at d1100, which asks
    // for an integer, so the document 1 would fit and only the length of the chain is at fault.
    for (int i = 0; i < 1100; ++i)
        chain["definitions"]["d" + std::to_string(i)] = {{"$ref", "#/definitions/d" + std::to_string(i + 1)}};
    chain["definitions"]["d1100"] = {{"type", "integer"}};
    try {
        JsonSchema::compile(chain).validate(1);
        ADD_FAILURE() << "used";
    } catch (const SchemaInvalidError& e) {
        // The number after "d" is left open, so the exact link at which the limit strikes may
        // change without breaking the test.
        EXPECT_THAT(e.what(), ::testing::StartsWith("References nest too deeply at '#/definitions/d"));
    }

    // A tree: the definition is reached again only through "properties" and
    // "items", one level deeper into the document each time.
    JsonSchema tree = JsonSchema::compile(Json::parse(R"({
        "definitions": {"node": {"type": "object", "required": ["name"],
            "properties": {"name": {"type": "string"}, "children": {"type": "array", "items": {"$ref": "#/definitions/node"}}}}},
        "$ref": "#/definitions/node"})"));
    Json doc = {{"name", "leaf"}};
    // The right side is built from the old doc before the assignment, so each round wraps the tree
    // in one more parent. The result is 100 parents above the leaf.
    for (int i = 0; i < 100; ++i) doc = {{"name", "n"}, {"children", {doc}}};
    EXPECT_EQ(tree.validate(doc), std::nullopt);
    Json* leaf = &doc;
    while (leaf->contains("children")) leaf = &(*leaf)["children"][0];
    leaf->erase("name");
    auto v = tree.validate(doc);
    ASSERT_TRUE(v.has_value());
    // Each parent adds two steps, "children" and "0", so the leaf is 200 steps down. A missing
    // member is reported at the object that lacks it, hence no step for "name".
    EXPECT_EQ(v->path.size(), 200u);
    EXPECT_EQ(v->message, "Required property 'name' not found.");
}

// Integral numbers are integers, whatever their size or form; bounds compare
// exactly against integers beyond 64 bits.
TEST(JsonSchemaTest, IntegersOfAnySize) {
    JsonSchema schema = JsonSchema::compile(Json::parse(R"({
        "properties": {
            "u64": {"type": "integer", "minimum": 0},
            "u32": {"type": "integer", "minimum": 0, "maximum": 4294967295},
            "half": {"type": "number", "minimum": 0.5},
            "below": {"exclusiveMaximum": 2.5},
            "huge": {"maximum": 1e300}
        }})"));
    // nlohmann's own parser turns an integer too large for 64 bits into a float, but the messages
    // below expect its exact digits, so these documents are read with parse_json.
    auto doc = [](const char* text) { return parse_json(text); };
    // For big integers the expected text shows a fractional bound rounded up: 0.5 as 1 and 2.5 as
    // 3. For whole numbers nothing changes, since n >= 0.5 means n >= 1 and n < 2.5 means n < 3.
    // The fraction 0.25 is compared with 0.5 itself. 4294967296 is the smallest integer above the
    // "u32" maximum.
    check_cases(
        schema,
        {
            {"beyond 64 bits", doc(R"({"u64": 18446744073709551616})"), std::nullopt, ""},
            {"400 digits", doc((R"({"u64": )" + std::string(400, '9') + "}").c_str()), std::nullopt, ""},
            {"an integral float beyond 64 bits", doc(R"({"u64": 1e19})"), std::nullopt, ""},
            {"an integral float", doc(R"({"u32": 16.0})"), std::nullopt, ""},
            {"a fraction", doc(R"({"u64": 0.5})"), Path{"u64"}, "Expected integer, found number"},
            {"a negative integer beyond 64 bits", doc(R"({"u64": -18446744073709551616})"), Path{"u64"},
             "Minimum value is 0 but found -18446744073709551616"},
            {"above a 32-bit maximum", doc(R"({"u32": 4294967296})"), Path{"u32"},
             "Maximum value is 4294967295 but found 4294967296"},
            {"far above a 32-bit maximum", doc(R"({"u32": 1180591620717411303424})"), Path{"u32"},
             "Maximum value is 4294967295 but found 1180591620717411303424"},
            {"a big integer above a fractional minimum", doc(R"({"half": 1180591620717411303424})"),
             std::nullopt, ""},
            {"a big integer below a fractional minimum", doc(R"({"half": -1180591620717411303424})"),
             Path{"half"}, "Minimum value is 1 but found -1180591620717411303424"},
            {"a fraction below a fractional minimum", doc(R"({"half": 0.25})"), Path{"half"},
             "Minimum value is 0.5 but found 0.25"},
            {"a big integer above a fractional exclusive maximum",
             doc(R"({"below": 1180591620717411303424})"), Path{"below"},
             "Exclusive maximum value is 3 but found 1180591620717411303424"},
            {"an integer below an integral float maximum", doc(R"({"huge": 1180591620717411303424})"),
             std::nullopt, ""},
        });
}

// Unique items in linear time, with the equality of the schema language:
// numbers by value, objects whatever their key order.
TEST(JsonSchemaTest, UniqueItems) {
    JsonSchema schema = JsonSchema::compile(Json::parse(R"({"uniqueItems": true})"));
    auto doc = [](const char* text) { return parse_json(text); };
    // The last case guards against comparing lists by joined text: with ";" between the strings,
    // both lists would read "a;;b" although they differ. In the first case 1, "1", [1] and true
    // must all count as different.
    check_cases(
        schema,
        {
            {"distinct", doc(R"([1, "1", [1], {"a": 1}, true, null, 1.5, [1, 2]])"), std::nullopt, ""},
            {"an integer and an equal float", doc("[1, 2, 1.0]"), Path{}, "Array items are not unique"},
            {"objects in another key order", doc(R"([{"a": 1, "b": [2]}, {"b": [2.0], "a": 1}])"), Path{},
             "Array items are not unique"},
            {"big integers", doc("[1e19, 10000000000000000000]"), Path{}, "Array items are not unique"},
            {"lists whose strings join the same way", doc(R"([["a;", "b"], ["a", ";b"]])"), std::nullopt, ""},
        });
    // Comparing each pair of 50000 names would take about 1.25 billion comparisons, so a quadratic
    // check would show up as a very slow test.
    Json names = Json::array();
    for (int i = 0; i < 50000; ++i) names.push_back("VP_TEST_profile_" + std::to_string(i));
    EXPECT_EQ(schema.validate(names), std::nullopt);
    // Repeats the first name at the far end, so a check limited to neighbouring items would miss
    // it.
    names.push_back("VP_TEST_profile_0");
    EXPECT_TRUE(schema.validate(names).has_value());
}

TEST(JsonSchemaTest, LongStrings) {
    // At the limit, keys and values still go through std::regex matching of
    // a pattern and of an additionalProperties schema without overflowing.
    std::string longest(JsonSchema::kMaxStringLength, 'a');
    Json doc = mini_profile();
    at(doc, "/profiles/VP_TEST_basic/contributors/Someone/github") = longest;
    // Places the long text as an object key too, since keys are matched against names and patterns
    // separately from string values.
    doc["capabilities"][longest] = Json::object();
    EXPECT_EQ(mini_schema().validate(doc), std::nullopt);
    // The text now breaks both the length limit and the pattern, so only the location is compared,
    // which is the same for either.
    at(doc, "/profiles/VP_TEST_basic/contributors/Someone/github") = longest + " ";
    auto v = mini_schema().validate(doc);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->location(), "profiles -> VP_TEST_basic -> contributors -> Someone -> github");

    // Starts again from the fixture, because the previous doc still holds both long strings and
    // would report the earlier violation.
    doc = mini_profile();
    doc["capabilities"][longest + "b"] = Json::object();
    v = mini_schema().validate(doc);
    ASSERT_TRUE(v.has_value());
    // The path carries the overlong key in full. The parentheses again protect the commas of the
    // braces from the macro.
    EXPECT_EQ(v->path, (Path{"capabilities", longest + "b"}));
    EXPECT_EQ(v->message, "Key of 100001 characters is longer than the limit of 100000");

    doc = mini_profile();
    at(doc, "/profiles/VP_TEST_basic/label") = longest + "b";
    v = mini_schema().validate(doc);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->location(), "profiles -> VP_TEST_basic -> label");
    EXPECT_EQ(v->message, "String of 100001 characters is longer than the limit of 100000");
    // Unlike the nesting violation, this one does carry the offending value, uncut.
    EXPECT_EQ(v->instance, longest + "b");
}

}  // namespace
}  // namespace caplume::base
