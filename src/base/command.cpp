/*
 * Stores a command's parsed settings and describes the options they come from. `Options` maps
 * setting names to variant values, and its reads and `set` pass through `check_declared`, which
 * can reject names once `declare` has been called. `OptionSpec` derives the setting name from the
 * option's spellings, and `CommandSpec::find_setting` searches by that derived name. The builder
 * functions at the end fill in specs for common option shapes.
 */
#include "base/command.h"

#include <stdexcept>

#include "base/text.h"

namespace caplume::base {

const Options::Value* Options::find(const std::string& name) const {
    check_declared(name);
    auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
}

// Passes any name until `declare` has been called, and in builds where `kCheckSettingNames` is
// false.
void Options::check_declared(const std::string& name) const {
    if (!kCheckSettingNames || !declared_ || declared_->count(name)) return;
    throw std::logic_error("Setting '" + name + "' is not declared by the '" + command + "' command");
}

// A stored `monostate` counts as absent, so a setting can be in the map and still not be "had".
bool Options::has(const std::string& name) const {
    const Value* v = find(name);
    return v && !std::holds_alternative<std::monostate>(*v);
}

// A value of another type reads as absent, not as an error; `flag` and `list` follow the same
// rule.
std::optional<std::string> Options::text(const std::string& name) const {
    const Value* v = find(name);
    if (auto* s = v ? std::get_if<std::string>(v) : nullptr) return *s;
    return std::nullopt;
}

bool Options::flag(const std::string& name) const {
    const Value* v = find(name);
    if (auto* b = v ? std::get_if<bool>(v) : nullptr) return *b;
    return false;
}

std::optional<std::vector<std::string>> Options::list(const std::string& name) const {
    const Value* v = find(name);
    if (auto* l = v ? std::get_if<std::vector<std::string>>(v) : nullptr) return *l;
    return std::nullopt;
}

void Options::set(const std::string& name, Value value) {
    check_declared(name);
    values_[name] = std::move(value);
}

// The names are stored before the loop because `check_declared` compares against them. After a
// throw the new declaration therefore stays in force.
void Options::declare(std::set<std::string> names) {
    declared_ = std::move(names);
    for (const auto& [name, value] : values_) check_declared(name);
}

// The first long name wins wherever it stands: `-o`, `--out-layer` gives `out_layer`. With short
// names only, the first loses its dash, so `-d` gives `d`.
std::string OptionSpec::setting_name() const {
    for (const auto& n : names) {
        if (starts_with(n, "--")) return replace_all(n.substr(2), "-", "_");
    }
    return names.empty() ? std::string() : names.front().substr(1);
}

std::string OptionSpec::display_names() const { return join(names, "/"); }

// The result points into `options`, so it is valid only while that vector is unchanged.
const OptionSpec* CommandSpec::find_setting(std::string_view setting) const {
    std::string wanted = replace_all(setting, "-", "_");
    for (const auto& o : options)
        if (o.setting_name() == wanted) return &o;
    return nullptr;
}

OptionSpec text_option(std::vector<std::string> names, bool required, std::string help) {
    OptionSpec o{std::move(names), ArgKind::Text};
    o.required = required;
    o.help = std::move(help);
    return o;
}

OptionSpec choice_option(std::vector<std::string> names, std::vector<std::string> choices, std::string def,
                         std::string help) {
    OptionSpec o{std::move(names), ArgKind::Text};
    o.choices = std::move(choices);
    o.default_value = std::move(def);
    o.help = std::move(help);
    return o;
}

OptionSpec flag_option(std::vector<std::string> names, std::string help) {
    OptionSpec o{std::move(names), ArgKind::Flag};
    o.help = std::move(help);
    return o;
}

OptionSpec enum_words_option(std::vector<std::string> names, std::string enum_type,
                             std::vector<std::string> values, std::string help_prefix) {
    OptionSpec o{std::move(names), ArgKind::Words};
    // Has to run before `values` is moved from on the next line, or the help could lose its
    // choices.
    o.help = help_prefix + " (choices: " + join(values, ", ") + ").";
    o.choices = std::move(values);
    o.enum_type = std::move(enum_type);
    o.metavar = "OPTION";
    o.default_value = std::vector<std::string>{};
    return o;
}

OptionSpec api_option() { return choice_option({"--api"}, {"vulkan"}, "vulkan", "Target API"); }

OptionSpec format_option(std::string help) {
    return choice_option({"--format"}, {"pretty", "flatten"}, "pretty", std::move(help));
}

}  // namespace caplume::base
