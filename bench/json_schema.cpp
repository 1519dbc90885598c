// Cost of schema validation: compiling a large profiles-like schema once,
// then validating many profile documents against it.
//
// The schema is synthetic but shaped like a generated profiles schema: a few
// hundred structure definitions of typed members, reached through $ref from
// a capability block under a schema-valued additionalProperties, and a
// profile map under patternProperties.
#include "base/json_schema.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "bench_util.h"

using caplume::base::Json;
using caplume::base::JsonSchema;

namespace {

// The schema holds 400 * 40 = 16,000 structure members. The documents draw structure and format
// names modulo kStructs and kFormats, so each name they use is defined in the schema.
constexpr int kStructs = 400;
constexpr int kMembers = 40;
constexpr int kFormats = 250;
constexpr int kDocuments = 200;

std::string struct_name(int s) { return "VkPhysicalDeviceSynthetic" + std::to_string(s) + "Features"; }
std::string member_name(int m) { return "member" + std::to_string(m); }
std::string format_name(int f) { return "VK_FORMAT_SYNTHETIC_" + std::to_string(f); }

// Picks one of four kinds of member by m % 4: boolean, referenced integer, short integer array, or
// array of distinct enum strings. member_value makes the same choice, so a change to one case here
// needs the matching change there.
Json member_schema(int m) {
    switch (m % 4) {
        case 0:
            return {{"type", "boolean"}};
        case 1:
            return {{"$ref", "#/definitions/uint32_t"}};
        case 2:
            return {{"type", "array"}, {"items", {{"$ref", "#/definitions/uint32_t"}}}, {"maxItems", 3}};
        default:
            return {{"type", "array"},
                    {"uniqueItems", true},
                    {"items", {{"type", "string"}, {"enum", {"VK_A_BIT", "VK_B_BIT", "VK_C_BIT"}}}}};
    }
}

// Gives a value that member_schema accepts for the same m. With seed 3, member 5 is the integer
// 1008 and member 6 is the array 3, 6, 7, which just fits the limit of three items.
Json member_value(int m, int seed) {
    switch (m % 4) {
        case 0:
            return (seed + m) % 2 == 0;
        case 1:
            return 1000 + seed + m;
        case 2:
            return {seed, m, 7};
        default:
            return {"VK_A_BIT", "VK_C_BIT"};
    }
}

Json make_schema() {
    Json defs = Json::object();
    defs["uint32_t"] = {{"type", "integer"}, {"minimum", 0}, {"maximum", 4294967295u}};
    defs["status"] = {{"type", "string"}, {"enum", {"ALPHA", "BETA", "STABLE", "DEPRECATED"}}};
    Json features = Json::object();
    for (int s = 0; s < kStructs; ++s) {
        Json props = Json::object();
        for (int m = 0; m < kMembers; ++m) props[member_name(m)] = member_schema(m);
        defs[struct_name(s)] = {{"type", "object"}, {"additionalProperties", false}, {"properties", props}};
        // The feature map holds only a reference per structure, so checking a structure always
        // goes through a lookup in the definitions.
        features[struct_name(s)] = {{"$ref", "#/definitions/" + struct_name(s)}};
    }
    Json format_props = Json::object();
    // The constant 3 gives all three format members the enum array kind, whatever their name.
    // member0 is therefore a list of bit names here but a boolean inside a feature structure.
    for (int m = 0; m < 3; ++m) format_props[member_name(m)] = member_schema(3);
    defs["formatProperties"] = {
        {"type", "object"},
        {"additionalProperties", false},
        {"properties",
         {{"VkFormatProperties",
           {{"type", "object"}, {"additionalProperties", false}, {"properties", format_props}}}}}};
    Json formats = Json::object();
    for (int f = 0; f < kFormats; ++f) formats[format_name(f)] = {{"$ref", "#/definitions/formatProperties"}};
    defs["profile"] = Json::parse(R"({
        "type": "object", "additionalProperties": false,
        "required": ["label", "description", "version", "api-version", "capabilities"],
        "properties": {
            "version": {"type": "integer"}, "label": {"type": "string"}, "description": {"type": "string"},
            "status": {"$ref": "#/definitions/status"},
            "api-version": {"type": "string", "pattern": "^[0-9]+.[0-9]+.[0-9]+$"},
            "profiles": {"type": "array", "uniqueItems": true, "items": {"type": "string"}},
            "capabilities": {"type": "array", "uniqueItems": true, "items": {"anyOf": [
                {"type": "string"}, {"type": "array", "uniqueItems": true, "items": {"type": "string"}}]}}
        }})");
    // This schema applies to every capability block, whatever the block is called. Extension names
    // are open as long as their values are integers, while an unknown feature or format name is an
    // error.
    Json block = {
        {"type", "object"},
        {"additionalProperties", false},
        {"properties",
         {{"extensions", {{"type", "object"}, {"additionalProperties", {{"type", "integer"}}}}},
          {"features", {{"type", "object"}, {"additionalProperties", false}, {"properties", features}}},
          {"formats", {{"type", "object"}, {"additionalProperties", false}, {"properties", formats}}}}}};
    // Profile names are checked by the pattern alone: additionalProperties is false beside it, so
    // a name that does not match is rejected. VP_SYNTH_profile_0 from make_document matches.
    return {{"$schema", "http://json-schema.org/draft-07/schema#"},
            {"$id", "https://schema.tavrune.org/vulkan/profiles-0.8.2-999.json#"},
            {"type", "object"},
            {"additionalProperties", true},
            {"required", {"$schema", "profiles"}},
            {"definitions", defs},
            {"properties",
             {{"$schema", {{"type", "string"}}},
              {"capabilities", {{"type", "object"}, {"additionalProperties", block}}},
              {"profiles",
               {{"type", "object"},
                {"additionalProperties", false},
                {"patternProperties",
                 {{"^VP_[A-Z0-9]+_[A-Za-z0-9_]+", {{"$ref", "#/definitions/profile"}}}}}}}}}};
}

// A profile document: a few blocks of about 30 structures and 60 formats.
Json make_document(int seed) {
    Json caps = Json::object();
    Json names = Json::array();
    // Each block gets 10 structures and 20 formats, so the three blocks together come to 30 and
    // 60.
    for (int b = 0; b < 3; ++b) {
        Json features = Json::object();
        for (int s = 0; s < 10; ++s) {
            Json members = Json::object();
            // The step of 2 fills only even members, 20 of the 40, so feature structures contain
            // just booleans and integer arrays.
            for (int m = 0; m < kMembers; m += 2) members[member_name(m)] = member_value(m, seed);
            // Within a block the offsets s * 13 reach at most 117, below kStructs, so the ten
            // names are distinct. Seed 0, block 1, s = 2 gives 31 + 26 = 57; seed 199, block 2, s
            // = 9 gives 1572, which wraps to 372.
            features[struct_name((seed * 7 + b * 31 + s * 13) % kStructs)] = members;
        }
        Json formats = Json::object();
        // The offsets f * 3 stay at or below 57, so a block's 20 format names never collide, even
        // after the modulo.
        for (int f = 0; f < 20; ++f)
            formats[format_name((seed + b * 50 + f * 3) % kFormats)] = {
                {"VkFormatProperties",
                 {{member_name(0), {"VK_A_BIT"}}, {member_name(1), {"VK_B_BIT", "VK_C_BIT"}}}}};
        std::string name = "block_" + std::to_string(b);
        caps[name] = {{"extensions", {{"VK_KHR_synthetic_" + std::to_string(b), 1}}},
                      {"features", features},
                      {"formats", formats}};
        // The profile lists its blocks by name, so the names are collected while the blocks are
        // built.
        names.push_back(name);
    }
    Json profile = {{"version", 1},     {"label", "Synthetic"},     {"description", "A synthetic profile"},
                    {"status", "BETA"}, {"api-version", "1.3.250"}, {"capabilities", names}};
    return {{"$schema", "https://schema.tavrune.org/vulkan/profiles-0.8.2-999.json#"},
            {"capabilities", caps},
            {"profiles", {{"VP_SYNTH_profile_" + std::to_string(seed), profile}}}};
}

}  // namespace

int main() {
    Json schema = make_schema();
    std::vector<Json> docs;
    std::size_t doc_bytes = 0;
    for (int i = 0; i < kDocuments; ++i) {
        docs.push_back(make_document(i));
        doc_bytes += caplume::base::write_json(docs.back()).size();
    }
    std::size_t schema_bytes = caplume::base::write_json(schema).size();

    std::optional<JsonSchema> compiled;
    // Each run replaces the previous compiled schema, and the last one stays in the optional for
    // the validations below.
    double compile_ms = bench::median_ms(3, [&] { compiled.emplace(JsonSchema::compile(schema)); });

    // CPU time beside wall time: these machines are shared, and wall time
    // grows with whatever else runs.
    int invalid = 0;
    std::vector<double> cpu;
    double all_ms = bench::median_ms(3, [&] {
        std::clock_t start = std::clock();
        // A returned value is a violation, so a valid document adds 0 to the count. Using the
        // result also gives the loop a visible effect.
        for (const Json& d : docs) invalid += compiled->validate(d).has_value();
        cpu.push_back(1000.0 * double(std::clock() - start) / CLOCKS_PER_SEC);
    });
    if (invalid) std::fprintf(stderr, "bench: %d synthetic documents were invalid\n", invalid);

    // A document with one error deep inside a block: choosing the violation.
    Json bad = docs[0];
    // Member 1 refers to the integer definition, so the string breaks its type. The documents fill
    // only even members, so this adds a key to the first structure of the block; docs[0] itself is
    // untouched because bad is a copy.
    bad["capabilities"]["block_1"]["features"].begin()->operator[](member_name(1)) = "x";
    double invalid_ms = bench::median_ms(20, [&] {
        if (!compiled->validate(bad)) std::fprintf(stderr, "bench: broken document passed\n");
    });

    // Builds arrays nested kMaxDepth levels deep with an empty one in the middle; a depth of 3
    // would give [[[]]].
    Json deep =
        Json::parse(std::string(JsonSchema::kMaxDepth, '[') + std::string(JsonSchema::kMaxDepth, ']'));
    // The reference # points back to the root of the schema, so every nested array is checked by
    // the same rule and validation descends through all levels of deep.
    JsonSchema recursive = JsonSchema::compile(Json::parse(R"({"type": "array", "items": {"$ref": "#"}})"));
    double deep_ms = bench::median_ms(3, [&] { (void)recursive.validate(deep); });

    bench::print_figure("json_schema", "schema_kb", schema_bytes / 1024.0);
    bench::print_figure("json_schema", "compile_ms", compile_ms);
    bench::print_figure("json_schema", "document_kb", doc_bytes / 1024.0 / kDocuments);
    // all_ms is the median time of a whole pass over the documents, hence the division; the CPU
    // figure below is scaled the same way.
    bench::print_figure("json_schema", "validate_ms_per_document", all_ms / kDocuments);
    bench::print_figure("json_schema", "validate_cpu_ms_per_document", bench::median(cpu) / kDocuments);
    bench::print_figure("json_schema", "validate_invalid_document_ms", invalid_ms);
    bench::print_figure("json_schema", "validate_deepest_allowed_ms", deep_ms);
    // The peak covers the whole process up to this point, including the schema, all documents and
    // the deep validation, not validation alone.
    bench::print_figure("json_schema", "peak_rss_mb", bench::peak_rss_mb());
    return 0;
}
