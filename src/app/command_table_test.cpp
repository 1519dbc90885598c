/*
 * Tests the command table through its public functions: order and drivers, uniqueness of option
 * names and settings, lookup of single settings, suggestions for typos, and the handling of
 * undeclared settings. Most checks walk the real table, so a newly added command is covered by
 * them at once, but its name must also be added to the expected order.
 */
#include "app/command_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/cli_tester.h"
#include "base/error.h"

namespace caplume::app {
namespace {
using ::testing::HasSubstr;

TEST(CommandTable, OrderAndDrivers) {
    std::vector<std::string> names, with_driver;
    for (const auto& c : command_table()) {
        names.push_back(c.name);
        if (c.driver) with_driver.push_back(c.name);
        // Compares addresses, not contents: find_command has to return the entry inside the shared
        // table, never a copy.
        EXPECT_EQ(find_command(c.name), &c);
        EXPECT_FALSE(c.help.empty()) << c.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"graph", "validate", "schema", "transform", "combine",
                                               "extract", "min-api-version", "library", "doc", "layer",
                                               "tests", "summary", "check", "version"}));
    EXPECT_EQ(with_driver, names);  // every command has its driver
    // Lookup is exact and case-sensitive, and an empty name finds nothing.
    EXPECT_EQ(find_command("Summary"), nullptr);
    EXPECT_EQ(find_command(""), nullptr);
}

// Two options of one command with the same setting or the same name would
// silently shadow each other in the parser and in pipeline settings.
TEST(CommandTable, NamesAndSettingsAreUniquePerCommand) {
    for (const auto& c : command_table()) {
        std::set<std::string> settings, names;
        std::vector<OptionSpec> all = global_options();
        // The global options come first in `all`, so an index below this count marks a global
        // option and one at or above it marks an option of the command itself.
        const size_t global = all.size();
        all.insert(all.end(), c.options.begin(), c.options.end());
        for (size_t i = 0; i < all.size(); ++i) {
            const OptionSpec& o = all[i];
            // insert().second is false when the value was already in the set, which is how a
            // duplicate shows up. Both sets start afresh for each command, so different commands
            // may share names.
            EXPECT_TRUE(settings.insert(o.setting_name()).second) << c.name << " " << o.setting_name();
            for (const auto& n : o.names) EXPECT_TRUE(names.insert(n).second) << c.name << " " << n;
            // Global options are the front end's, not the command's.
            EXPECT_EQ(c.find_setting(o.setting_name()) != nullptr, i >= global)
                << c.name << " " << o.setting_name();
        }
        // Internal settings may be read by the driver but must not be found as options.
        for (const auto& internal : c.internal_settings)
            EXPECT_EQ(c.find_setting(internal), nullptr) << c.name << " " << internal;
    }
}

TEST(CommandTable, SettingsNodesMayUse) {
    // What a pipeline node's settings are checked against.
    const base::CommandSpec* transform = find_command("transform");
    // ASSERT rather than EXPECT, because the pointer is dereferenced right below.
    ASSERT_NE(transform, nullptr);
    EXPECT_NE(transform->find_setting("input_profiles"), nullptr);
    EXPECT_NE(transform->find_setting("pull"), nullptr);
    EXPECT_EQ(transform->find_setting("profile_name"), nullptr);
    const base::CommandSpec* library = find_command("library");
    ASSERT_NE(library, nullptr);
    // Several spellings lead to one setting, so a lookup by "output" yields the spec that carries
    // them all.
    EXPECT_EQ(library->find_setting("output")->names,
              (std::vector<std::string>{"--output", "-o", "--output-inc"}));
    // The same setting name can have a different kind in another command: "strip" is a flag for
    // library but a word list for transform. A spec must therefore be looked up through its own
    // command.
    EXPECT_EQ(library->find_setting("strip")->kind, base::ArgKind::Flag);
    EXPECT_EQ(transform->find_setting("strip")->kind, base::ArgKind::Words);

    // The declared names join the command's own settings, such as "pull", with global ones such as
    // "quiet" and "schema_base_url".
    std::set<std::string> declared = declared_settings(*transform);
    for (const char* name :
         {"input", "output", "pull", "quiet", "verbose", "log", "schema_base_url", "validate"})
        EXPECT_EQ(declared.count(name), 1u) << name;
    EXPECT_EQ(declared.count("profile_name"), 0u);
}

TEST(CommandTable, Suggestions) {
    struct Case {
        std::string typed, suggestion;
    };
    // The cases cover both routes to a suggestion. "min-api" is eight edits from
    // "min-api-version", over its limit of five, and is found only as a unique prefix. "transfrom"
    // is no prefix but is two substitutions from "transform", within its limit of three. "docs" is
    // one edit from "doc", which is just allowed.
    const Case cases[] = {
        {"sumary", "summary"},
        {"valdate", "validate"},
        {"transfrom", "transform"},
        {"min-api", "min-api-version"},
        {"lib", "library"},
        {"test", "tests"},
        {"docs", "doc"},
        {"bogus", ""},
        {"s", ""},  // schema, summary
        {"", ""},
        {std::string(10000, 'x'), ""},
    };
    // The typed text is cut to 20 characters so that a failure on the 10000-character case stays
    // readable.
    for (const auto& c : cases) EXPECT_EQ(suggest_command(c.typed), c.suggestion) << c.typed.substr(0, 20);

    CliTester t;
    CliResult r = t.run({"sumary", "-i", "x"});
    EXPECT_EQ(r.status, 2);
    // The expected text stops after the first choice, so this check does not depend on the rest of
    // the command list.
    EXPECT_THAT(r.err,
                HasSubstr("\ncaplume: error: argument command: invalid choice: 'sumary', maybe you meant "
                          "'summary'? (choose from 'graph', "));
}

// A misspelled setting name must not pass unnoticed. With name checks built in it is a
// logic_error; without them the summary command still fails, as it has no "input".
TEST(CommandTable, DispatchChecksSettingNames) {
    Options o;
    o.command = "summary";
    o.set("inptu", std::string("x"));
    if (base::kCheckSettingNames) {
        EXPECT_THROW(run_command(o), std::logic_error);
    } else {
        // Unchecked builds treat the stray setting as absent.
        EXPECT_THROW(run_command(o), base::Error);
    }
    // A command whose driver is still to come ends with an error of its own,
    // before any setting is read.
    for (const auto& c : command_table())
        if (!c.driver) {
            SCOPED_TRACE(c.name);
            Options pending;
            pending.command = c.name;
            pending.set("input", std::string("x"));
            EXPECT_THROW(run_command(pending), base::Error);
        }
}

}  // namespace
}  // namespace caplume::app
