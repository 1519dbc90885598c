/*
 * Checks the JSON writer against text that a python3 child process makes from the same input,
 * against literal expected text, and by expecting Error for numbers JSON cannot hold. In the
 * Python comparisons one text goes through two parsers, so a mismatch can come from reading as
 * well as from writing. Those tests need python3 to pass.
 */
#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "base/error.h"
#include "base/json_reader.h"
#include "base/temp_dir.h"

namespace caplume::base {
namespace {

// Python's json module is the reference for the written text.
std::string python_dumps(const std::string& json_path) {
    // sys.stdout.write adds no final line feed, as print would, and write_json leaves it out too.
    // The path stands in single quotes for the shell, so it must not contain one.
    std::string cmd =
        "python3 -c \"import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); "
        "sys.stdout.write(json.dumps(d, indent=4, ensure_ascii=True))\" '" +
        json_path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    // Neither this text nor the empty output left when python3 cannot start is JSON, so the
    // comparison fails instead of passing by accident.
    if (!p) return "<popen failed>";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(JsonWriter, MatchesPythonOnCorpus) {
    const std::string corpus = R"({
        "floats": [1e-05, 0.0001, 16.0, 1e16, 1e15, 4.071488665043971, -0.0, 0.0, 0.5, 1.5e-07,
                   123456789012345678.0, 9999999999999998.0, 1e308, 5e-324, 2.2250738585072014e-308,
                   0.1, 0.30000000000000004, 100.0, 1e22, 1.7976931348623157e308, -2.5, 12345.678],
        "integers": [0, -1, 18446744073709551615, -9223372036854775808, 9223372036854775807, 16],
        "controls": "\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f\u007f",
        "quotes": "a \"quoted\" back\\slash and /slash/",
        "non_ascii": "caf\u00e9 \u00fcber \u4e2d\u6587 \ud83d\ude00 \u2028",
        "raw_utf8": "Ã© ✓ 𝄞",
        "k\u00e9y \ud83d\ude00": {"nested": {"deeper": [[], {}, [1, [2, [3]]], {"a": null, "b": true, "c": false}]}},
        "empty_object": {},
        "empty_array": [],
        "dup": 1, "order": 2, "dup": 3
    })";
    TempDir tmp;
    std::string path = tmp.write("corpus.json", corpus);
    Json doc = Json::parse(corpus);
    EXPECT_EQ(write_json(doc), python_dumps(path));
}

TEST(JsonWriter, MatchesPythonOnRandomFloats) {
    std::mt19937_64 rng(20261215);
    Json doc = Json::array();
    std::string text = "[";
    for (int i = 0; i < 3000; ++i) {
        double d;
        if (i % 3 == 0) {
            uint64_t bits = rng();
            std::memcpy(&d, &bits, sizeof d);
            // Infinities and NaN would be printed as inf or nan, which a JSON parser rejects.
            if (!std::isfinite(d)) continue;
        } else {
            // Values around the switch points between plain and exponent form.
            std::uniform_real_distribution<double> mant(1.0, 10.0);
            // Spans 1e-8 to about 1e21, across both switches of Python's repr: exponent form below
            // 1e-4 and from 1e16 on.
            std::uniform_int_distribution<int> exp(-8, 20);
            d = mant(rng) * std::pow(10.0, exp(rng));
            if (i % 2) d = std::round(d);
        }
        doc.push_back(d);
        char buf[64];
        // Seventeen significant digits identify a double exactly. A rounded value such as 1234.0
        // prints as 1234, so both sides read it as an integer.
        std::snprintf(buf, sizeof buf, "%.17g", d);
        // The length tells whether an element came before; i cannot, because i = 0 may have been
        // skipped.
        text += (text.size() > 1 ? "," : "") + std::string(buf);
    }
    text += "]";
    TempDir tmp;
    std::string path = tmp.write("floats.json", text);
    EXPECT_EQ(write_json(Json::parse(text)), python_dumps(path));
}

TEST(JsonWriter, IntegersOfAnySizeMatchPython) {
    const std::string text =
        "{\"version\": 1180591620717411303424, \"limits\": [-1180591620717411303424, "
        "18446744073709551616, 18446744073709551615, 1e19, 5], \"digits\": " +
        std::string(400, '9') + "}";
    TempDir tmp;
    std::string path = tmp.write("big.json", text);
    // Json::parse would turn integers beyond 64 bits into doubles and lose their digits; 400 nines
    // do not even fit a double. 1e19 is a float in the text and stays one.
    Json doc = parse_json(text);
    EXPECT_EQ(write_json(doc), python_dumps(path));
    EXPECT_EQ(write_json_compact(doc["limits"]),
              "[-1180591620717411303424, 18446744073709551616, 18446744073709551615, 1e+19, 5]");
}

TEST(JsonWriter, NumbersWithoutJsonFormAreRefused) {
    for (double d : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        Json doc = {{"a", d}};
        EXPECT_THROW(write_json(doc), Error);
        EXPECT_THROW(write_json(doc, OutputFormatType::flatten), Error);
        EXPECT_THROW(write_json_compact(doc), Error);
    }
}

TEST(JsonWriter, FloatForms) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {16.0, "16.0"},
        {0.5, "0.5"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {1.5e-07, "1.5e-07"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {1e100, "1e+100"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_python_float(c.value), c.text) << c.text;
}

TEST(JsonWriter, FlattenWritesScalarArraysOnOneLine) {
    // "capabilities" holds an array, so it is broken over lines while its inner array of strings
    // is not. "text" only looks like a flattened array and must come through unchanged.
    Json doc = Json::parse(R"({
        "capabilities": ["baseline", ["variant_a", "variant_b"]],
        "lumaBitDepth": ["VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR"],
        "queueFamiliesProperties": [{"VkQueueFamilyProperties": {"queueFlags": ["A", "B"], "queueCount": 1}}],
        "empty": [],
        "text": "[ not, an, array ]"
    })");
    const char* expected = R"({
    "capabilities": [
        "baseline",
        [ "variant_a", "variant_b" ]
    ],
    "lumaBitDepth": [ "VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR" ],
    "queueFamiliesProperties": [
        {
            "VkQueueFamilyProperties": {
                "queueFlags": [ "A", "B" ],
                "queueCount": 1
            }
        }
    ],
    "empty": [],
    "text": "[ not, an, array ]"
})";
    EXPECT_EQ(write_json(doc, OutputFormatType::flatten), expected);
}

TEST(JsonWriter, DeepNestingIsWrittenIteratively) {
    const int depth = 1000;
    std::string text(depth, '[');
    text += std::string(depth, ']');
    Json doc = Json::parse(text);
    std::string out = write_json(doc, OutputFormatType::flatten);
    EXPECT_EQ(out.substr(0, 7), "[\n    [");
    // The innermost array is empty and sits 999 levels down, so "[]" follows 3996 spaces.
    EXPECT_NE(out.find(std::string(4 * (depth - 1), ' ') + "[]\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 7), "    ]\n]");
}

TEST(JsonWriter, ParsesOutputFormat) {
    EXPECT_EQ(parse_output_format("pretty"), OutputFormatType::pretty);
    EXPECT_EQ(parse_output_format("flatten"), OutputFormatType::flatten);
    EXPECT_EQ(parse_output_format("Pretty"), std::nullopt);
}

}  // namespace
}  // namespace caplume::base
