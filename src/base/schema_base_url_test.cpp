/*
 * Checks how base URLs are chosen, applied and recognised as foreign, mostly through tables of
 * inputs and expected results. The first test calls functions that leave the shared list alone.
 * The other two change that list with set_schema_base_url and restore the default at their end, so
 * that each test can start from the default whatever the order.
 */
#include "base/schema_base_url.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace caplume::base {
namespace {

TEST(SchemaBaseUrl, OptionThenEnvironmentThenDefault) {
    struct Case {
        std::optional<std::string> option;
        // A plain pointer, so that an unset variable (nullptr) and one set to nothing ("") are
        // separate cases.
        const char* environment;
        std::string chosen;
    };
    const Case cases[] = {
        {std::nullopt, nullptr, "https://schema.tavrune.org/"},
        {std::nullopt, "", "https://schema.tavrune.org/"},
        {std::nullopt, "https://env.example/", "https://env.example/"},
        {std::nullopt, "https://env.example/sub", "https://env.example/sub/"},
        {"https://opt.example/", "https://env.example/", "https://opt.example/"},
        {"file:///tmp/schemas", nullptr, "file:///tmp/schemas/"},
        {"", "https://env.example/", "https://env.example/"},
        // several: each gets its '/', a repeat counts once, the order stays
        {"https://a.example https://b.example/ https://a.example/", nullptr,
         "https://a.example/ https://b.example/"},
        {std::nullopt, " https://env.example/\thttps://schema.khronos.org ",
         "https://env.example/ https://schema.khronos.org/"},
        {"  ", "https://env.example/", "https://env.example/"},
    };
    // The failure message shows "-" for a value that was not given.
    for (const auto& c : cases)
        EXPECT_EQ(choose_schema_base_url(c.option, c.environment), c.chosen)
            << c.option.value_or("-") << " " << (c.environment ? c.environment : "-");

    // Text that would land in messages and files as more than one word.
    EXPECT_THROW(choose_schema_base_url(std::nullopt, "https://x/\nERROR: forged"), Error);
    // The first word is fine and the second holds a delete character: one bad word refuses the
    // whole list.
    EXPECT_THROW(choose_schema_base_url(std::string("https://a/ b\x7f"), nullptr), Error);
    // 3000 characters exceed the 2048 limit. The temporary string lives until the call returns, so
    // its c_str() stays valid.
    EXPECT_THROW(choose_schema_base_url(std::nullopt, std::string(3000, 'h').c_str()), Error);
    // Only length and characters are checked, not the scheme.
    EXPECT_TRUE(is_schema_base_url("file:///srv/schemas/"));
    EXPECT_FALSE(is_schema_base_url(""));
    // A tab separates words in a list but is refused inside a single URL.
    EXPECT_FALSE(is_schema_base_url("tab\there"));
}

// The table runs before any set call here and counts the default base as ours, so it needs the
// default to be in effect.
TEST(SchemaBaseUrl, ForeignProfilesSchemas) {
    struct Case {
        std::string schema;
        std::optional<std::string> base;
    };
    const Case cases[] = {
        {"https://schema.khronos.org/vulkan/profiles-0.8-latest.json#", "https://schema.khronos.org/"},
        {"https://other.example/s/vulkan/profiles-0.8.2-363.json", "https://other.example/s/"},
        // Ours, or not the shape of a profiles schema: nothing to say.
        {"https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#", std::nullopt},
        {"https://other.example/vulkan/devsim-1.0.json#", std::nullopt},
        {"https://other.example/vulkan/profiles-0.8/x.json#", std::nullopt},
        {"https://other.example/vulkan/profiles-0.8.2-363.txt", std::nullopt},
        {"vulkan/profiles-0.8.2-363.json#", std::nullopt},
        {"", std::nullopt},
        // Text that would forge a log line, or flood it.
        {"x\nERROR: forged vulkan/profiles-0.8.2-1.json#", std::nullopt},
        {"https://a b/vulkan/profiles-0.8.2-1.json#", std::nullopt},
        {std::string(5000, 'h') + "/vulkan/profiles-0.8.2-1.json#", std::nullopt},
    };
    // The cut to 80 characters keeps the 5000-character case from filling the failure output.
    for (const auto& c : cases)
        EXPECT_EQ(foreign_schema_base_url(c.schema), c.base) << c.schema.substr(0, 80);

    // Once the base URL is the other one, ours is the foreign one.
    set_schema_base_url("https://schema.khronos.org");
    // The URL was set without its final '/', which the setter adds.
    EXPECT_EQ(schema_base_url(), "https://schema.khronos.org/");
    EXPECT_EQ(foreign_schema_base_url("https://schema.khronos.org/vulkan/profiles-0.8-latest.json#"),
              std::nullopt);
    EXPECT_EQ(foreign_schema_base_url("https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#"),
              "https://schema.tavrune.org/");
    // An empty list restores the default, for the checks below and for later tests.
    set_schema_base_url("");
    EXPECT_EQ(schema_base_url(), kDefaultSchemaBaseUrl);
}

// A device export of vulkaninfo and the project's own files in one run.
TEST(SchemaBaseUrl, SeveralAreReadTheFirstIsWritten) {
    // The second URL lacks its '/', so this also covers normalisation within a list.
    set_schema_base_url("https://schema.tavrune.org/ https://schema.khronos.org");
    EXPECT_EQ(schema_base_url(), "https://schema.tavrune.org/");
    EXPECT_EQ(schema_base_urls(),
              (std::vector<std::string>{"https://schema.tavrune.org/", "https://schema.khronos.org/"}));
    // Both bases are accepted, not just the written one, and the name may end with or without '#'.
    for (const char* read : {"https://schema.khronos.org/vulkan/profiles-0.8-latest.json",
                             "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#"})
        EXPECT_EQ(foreign_schema_base_url(read), std::nullopt) << read;
    EXPECT_EQ(foreign_schema_base_url("https://other.example/vulkan/profiles-0.8.2-363.json#"),
              "https://other.example/");
    EXPECT_TRUE(is_schema_base_url_list("https://a/ https://b/"));
    // A list without words is not valid here, although the setter takes one as a request for the
    // default.
    EXPECT_FALSE(is_schema_base_url_list(" "));
    EXPECT_FALSE(is_schema_base_url_list("https://a/\nERROR: forged"));
    // Checks the whole list, to show that the second URL is gone too.
    set_schema_base_url("");
    EXPECT_EQ(schema_base_urls(), std::vector<std::string>{kDefaultSchemaBaseUrl});
}

}  // namespace
}  // namespace caplume::base
