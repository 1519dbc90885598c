#pragma once
// Our small command-line parser: a top-level parser with subcommands, long
// options abbreviable to a unique prefix, short options, flags, one-value
// options, zero-or-more-word options, choices with custom checks, mutually
// exclusive groups, and usage errors carrying the usage text (status 2).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace caplume::app {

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

    void set(const std::string& name, Value value) { values_[name] = std::move(value); }
    void erase(const std::string& name) { values_.erase(name); }
    const std::map<std::string, Value>& values() const { return values_; }

  private:
    std::map<std::string, Value> values_;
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

struct ParserSpec {
    std::string prog;         // "caplume" or "caplume summary"
    std::string description;  // shown in help
    std::vector<OptionSpec> options;
};

// Thrown for -h/--help and --version: the text goes to standard output and
// the process ends with status 0.
struct EarlyExit {
    std::string text;
};

// Usage text of a parser: "usage: caplume summary [-h] ...".
std::string format_usage(const ParserSpec& spec,
                         const std::vector<std::pair<std::string, std::string>>& subcommands = {});
std::string format_help(const ParserSpec& spec,
                        const std::vector<std::pair<std::string, std::string>>& subcommands = {});

// Parses options of one parser from args[pos...] up to the end (or, for the
// top-level parser, up to the first word that is not an option, whose index
// is returned). Fills `out` with given values; defaults are applied by
// `apply_defaults`. Throws UsageError.
size_t parse_options(const ParserSpec& spec, const std::vector<std::string>& args, size_t pos,
                     bool stop_at_positional, Options& out,
                     const std::vector<std::pair<std::string, std::string>>& subcommands = {});
void apply_defaults(const ParserSpec& spec, Options& out);
// Checks required options once parsing is done; throws UsageError.
void check_required(const ParserSpec& spec, const Options& given);

}  // namespace caplume::app
