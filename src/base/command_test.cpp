/*
 * Checks the naming, lookup and declaration rules of command settings and the specs that the
 * builder functions return. The settings test follows one `Options` object from free use to
 * restricted use, so its steps depend on their order. What it expects of undeclared names depends
 * on `kCheckSettingNames`, so debug and release builds run different branches.
 */
#include "base/command.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace caplume::base {
namespace {

TEST(OptionSpec, SettingNames) {
    struct Case {
        std::vector<std::string> names;
        std::string setting;
    };
    // The rows cover a long name in first place, hyphens turned into underscores, a second long
    // name that is ignored, a short name ahead of the long one, and a short name alone.
    const Case cases[] = {
        {{"--input", "-i"}, "input"},
        {{"--input-profiles"}, "input_profiles"},
        {{"--output", "-o", "--output-inc"}, "output"},
        {{"-o", "--out-layer"}, "out_layer"},
        {{"-d"}, "d"},
    };
    for (const auto& c : cases) EXPECT_EQ(OptionSpec(c.names).setting_name(), c.setting);
    EXPECT_EQ(OptionSpec({"--output", "-o", "--output-inc"}).display_names(), "--output/-o/--output-inc");
}

TEST(CommandSpec, FindsOptionsBySettingName) {
    CommandSpec c{"x",
                  "",
                  {text_option({"--input-profiles"}, false, ""), flag_option({"--debug", "-d"}, "")},
                  {"validate"},
                  nullptr};
    // Compares addresses, so the lookup has to return the element inside `c.options` and not a
    // copy.
    EXPECT_EQ(c.find_setting("input_profiles"), &c.options[0]);
    EXPECT_EQ(c.find_setting("input-profiles"), &c.options[0]);
    EXPECT_EQ(c.find_setting("debug"), &c.options[1]);
    // Short names, internal settings and unknown names are no options.
    EXPECT_EQ(c.find_setting("d"), nullptr);
    EXPECT_EQ(c.find_setting("validate"), nullptr);
    EXPECT_EQ(c.find_setting("input"), nullptr);
}

TEST(Options, UndeclaredSettingNames) {
    Options o;
    o.command = "summary";
    o.set("input", std::string("in"));
    // Without a declaration every name may be used (hand-made settings).
    EXPECT_FALSE(o.text("anything"));

    // Accepted because `input`, the one setting already stored, is in the list. `output` and
    // `sort` are declared but never set, so they read as absent and false.
    o.declare({"input", "output", "sort"});
    EXPECT_EQ(o.text("input"), "in");
    EXPECT_FALSE(o.text("output"));
    EXPECT_FALSE(o.flag("sort"));

    if (kCheckSettingNames) {
        EXPECT_THROW(o.text("inptu"), std::logic_error);
        EXPECT_THROW(o.flag("sorted"), std::logic_error);
        EXPECT_THROW(o.has("outptu"), std::logic_error);
        EXPECT_THROW(o.list("inputs"), std::logic_error);
        EXPECT_THROW(o.set("outptu", true), std::logic_error);
        try {
            o.text("inptu");
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Setting 'inptu' is not declared by the 'summary' command");
        }
        // The misspelled name gets past `set` because nothing is declared yet; `declare` then
        // finds it among the stored values.
        Options stray;
        stray.set("registy", std::string("vk.xml"));
        EXPECT_THROW(stray.declare({"registry"}), std::logic_error);
    } else {
        // Without the check a misspelled name behaves like a setting that was never given.
        EXPECT_FALSE(o.text("inptu"));
        EXPECT_FALSE(o.flag("sorted"));
        EXPECT_FALSE(o.has("outptu"));
    }
}

TEST(OptionBuilders, Shapes) {
    OptionSpec pull = enum_words_option({"--pull"}, "PullBits", {"a", "b-c"}, "Pull options");
    EXPECT_EQ(pull.kind, ArgKind::Words);
    EXPECT_EQ(pull.help, "Pull options (choices: a, b-c).");
    EXPECT_EQ(pull.metavar, "OPTION");
    // The default is a present but empty list, which differs from having no default at all.
    EXPECT_EQ(pull.default_value, Options::Value(std::vector<std::string>{}));

    OptionSpec api = api_option();
    EXPECT_EQ(api.choices, std::vector<std::string>{"vulkan"});
    EXPECT_EQ(api.default_value, Options::Value(std::string("vulkan")));
    OptionSpec format = format_option("Style.");
    EXPECT_EQ(format.choices, (std::vector<std::string>{"pretty", "flatten"}));
    EXPECT_EQ(format.default_value, Options::Value(std::string("pretty")));
    EXPECT_TRUE(text_option({"--input"}, true, "").required);
    EXPECT_EQ(flag_option({"--sort"}, "").kind, ArgKind::Flag);
}

}  // namespace
}  // namespace caplume::base
