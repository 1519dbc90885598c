#include "base/json_schema.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/file_io.h"

namespace caplume::base {
namespace {

Json load_fixture(const std::string& name) {
    return Json::parse(read_file(std::string(CAPLUME_TESTDATA_DIR) + "/json_schema/" + name));
}

const JsonSchema& mini_schema() {
    static const JsonSchema schema = JsonSchema::compile(load_fixture("mini_profiles.schema.json"));
    return schema;
}

const Json& mini_profile() {
    static const Json doc = load_fixture("mini_profile.json");
    return doc;
}

using Path = std::vector<std::string>;

TEST(JsonSchemaTest, ValidDocumentsGiveNoViolation) {
    EXPECT_EQ(mini_schema().validate(mini_profile()), std::nullopt);

    // The same schema and document, again: a compiled schema is reused.
    Json minimal = {{"$schema", "x"}, {"profiles", Json::object()}};
    EXPECT_EQ(mini_schema().validate(minimal), std::nullopt);
    EXPECT_EQ(mini_schema().validate(mini_profile()), std::nullopt);
}

// One change to the valid profile document and the violation it must give.
struct Mutation {
    const char* name;
    std::function<void(Json&)> change;
    Path path;
    std::string message;
    Json instance;
};

Json& at(Json& doc, const char* pointer) { return doc[Json::json_pointer(pointer)]; }

std::vector<Mutation> mutations() {
    return {
        {"type mismatch deep behind $ref inside additionalProperties",
         [](Json& d) { at(d, "/capabilities/baseline/features/VkPhysicalDeviceFeatures/robustBufferAccess") = "yes"; },
         {"capabilities", "baseline", "features", "VkPhysicalDeviceFeatures", "robustBufferAccess"},
         "?",
         "yes"},
    };
}

TEST(JsonSchemaTest, ViolationPointsAtTheOffendingValue) {
    for (const Mutation& m : mutations()) {
        SCOPED_TRACE(m.name);
        Json doc = mini_profile();
        m.change(doc);
        auto v = mini_schema().validate(doc);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->path, m.path) << v->location();
        EXPECT_EQ(v->message, m.message);
        EXPECT_EQ(v->instance, m.instance);
    }
}

}  // namespace
}  // namespace caplume::base
