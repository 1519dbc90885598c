#pragma once
// What a command declares about itself: its name, help text, options and
// driver. Each command unit exports one CommandSpec beside its
// `main_<command>`; the front end keeps the list of them, which drives
// parsing, help, dispatch and suggestions, and the graph runner checks a
// node's settings against the same specs.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace caplume::base {

// Reading or writing a setting that the command does not declare is a
// programming error (a typo in a driver). Debug builds throw
// std::logic_error; release builds treat it as an absent setting.
#ifdef NDEBUG
inline constexpr bool kCheckSettingNames = false;
#else
inline constexpr bool kCheckSettingNames = true;
#endif

// Parsed settings, by setting name (first long name without dashes, hyphens
// as underscores), plus `command`.
class Options {
  public:
    using Value = std::variant<std::monostate, std::string, bool, std::vector<std::string>>;

    std::string command;

    bool has(const std::string& name) const;
    std::optional<std::string> text(const std::string& name) const;
    bool flag(const std::string& name) const;
    std::optional<std::vector<std::string>> list(const std::string& name) const;

    void set(const std::string& name, Value value);
    void erase(const std::string& name) { values_.erase(name); }
    const std::map<std::string, Value>& values() const { return values_; }

    // Restricts reads and writes to these setting names (see
    // kCheckSettingNames). Settings already present must be among them.
    void declare(std::set<std::string> names);

  private:
    const Value* find(const std::string& name) const;
    void check_declared(const std::string& name) const;

    std::map<std::string, Value> values_;
    std::optional<std::set<std::string>> declared_;
};

enum class ArgKind { Text, Flag, Words };

struct OptionSpec {
    explicit OptionSpec(std::vector<std::string> option_names, ArgKind arg_kind = ArgKind::Text)
        : names(std::move(option_names)), kind(arg_kind) {}

    std::vector<std::string> names;  // "--registry", "-r"; the first long name gives the setting name
    ArgKind kind = ArgKind::Text;
    bool required = false;
    std::vector<std::string> choices;  // allowed values (each word, for Words)
    std::optional<Options::Value> default_value;
    std::string help;
    std::string metavar;  // shown in usage and help; derived when empty
    // For Text: given again, the option adds its value to the earlier ones,
    // blank-separated, instead of replacing them.
    bool repeatable = false;
    // For Words: turns the raw words into the stored list; throws a
    // std::string message (without the "argument --x: " prefix) on a bad item.
    std::function<std::vector<std::string>(const std::vector<std::string>& words)> convert_words;
    // Name of the mutually exclusive group, or empty.
    std::string group;
    // Text used in "invalid <type> value" messages for enumeration-typed words.
    std::string enum_type;

    std::string setting_name() const;
    std::string display_names() const;  // "--input/-i"
};

// Runs a command on its parsed settings; throws base::Error on failure.
using Driver = void (*)(const Options& options);

struct CommandSpec {
    std::string name;  // "min-api-version"
    std::string help;
    std::vector<OptionSpec> options;  // without the logging options, which every command has
    // Settings the driver reads that no command-line option sets (pipeline
    // callers may set them), such as transform's `validate`.
    std::vector<std::string> internal_settings;
    Driver driver = nullptr;  // null: "not available yet"

    // The option whose setting name is `setting` ("input_profiles"; hyphens
    // are read as underscores), or null.
    const OptionSpec* find_setting(std::string_view setting) const;
};

// Builders of the common option shapes.
OptionSpec text_option(std::vector<std::string> names, bool required, std::string help);
OptionSpec choice_option(std::vector<std::string> names, std::vector<std::string> choices, std::string def,
                         std::string help);
OptionSpec flag_option(std::vector<std::string> names, std::string help);
// Zero or more words out of an enumeration's values, shown as OPTION, with
// "<help_prefix> (choices: a, b)." as help; default an empty list.
OptionSpec enum_words_option(std::vector<std::string> names, std::string enum_type,
                             std::vector<std::string> values, std::string help_prefix);
// `--api`: the single choice `vulkan`.
OptionSpec api_option();
// `--format`: `pretty` (default) or `flatten`.
OptionSpec format_option(std::string help);

}  // namespace caplume::base
