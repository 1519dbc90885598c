/*
 * Turns an argument list into settings in an Options object, guided by a ParserSpec, and writes
 * usage and help text from that same spec. Order matters to callers: parse_options() stores only
 * what was given, check_required() must look at that, and apply_defaults() comes after, since it
 * gives every option an entry and a missing one would then seem present. Errors leave as
 * UsageError carrying the usage text, and a help request leaves as EarlyExit. One loop serves both
 * the top-level parser, which stops at the first positional word, and parsers for which such a
 * word is an error.
 */
#include "app/cli.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "base/error.h"
#include "base/text.h"

namespace caplume::app {
using base::UsageError;

namespace {

std::string quoted_choices(const std::vector<std::string>& choices) {
    std::string out;
    for (size_t i = 0; i < choices.size(); ++i) {
        if (i) out += ", ";
        out += "'" + choices[i] + "'";
    }
    return out;
}

// The first source that is set wins: an explicit metavar, then the choices, then the setting name.
// Choices `text` and `json` show as `{text,json}`.
std::string metavar_of(const OptionSpec& o) {
    if (!o.metavar.empty()) return o.metavar;
    if (!o.choices.empty()) return "{" + base::join(o.choices, ",") + "}";
    return base::to_upper(o.setting_name());
}

// The name is passed in because usage shows an option by its first name alone, while help repeats
// the value after each name.
std::string invocation(const OptionSpec& o, const std::string& name) {
    if (o.kind == ArgKind::Flag) return name;
    if (o.kind == ArgKind::Words) return name + " [" + metavar_of(o) + " ...]";
    return name + " " + metavar_of(o);
}

// A lone `-` is a value, and so are `-5` and `-.5`. `--` counts as an option here, so
// parse_options() has to deal with it before asking.
bool looks_like_option(const std::string& a) {
    if (a.size() < 2 || a[0] != '-') return false;
    // Negative numbers are values, as no option of ours looks like one.
    return !(std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.');
}

// Returns pieces that format_usage() may put on separate lines but does not split, so whatever
// must stay together has to be one element.
std::vector<std::string> usage_parts(const ParserSpec& spec) {
    std::vector<std::string> parts{"[-h]"};
    std::vector<std::string> done_groups;
    for (const auto& o : spec.options) {
        // A group is written whole where its first member stands, as in `[--a | --b]`, and its
        // later members are skipped, even if other options lie between them in the spec.
        if (!o.group.empty()) {
            if (std::find(done_groups.begin(), done_groups.end(), o.group) != done_groups.end()) continue;
            done_groups.push_back(o.group);
            std::string g = "[";
            bool first = true;
            for (const auto& m : spec.options) {
                if (m.group != o.group) continue;
                if (!first) g += " | ";
                first = false;
                g += invocation(m, m.names.front());
            }
            parts.push_back(g + "]");
            continue;
        }
        std::string inv = invocation(o, o.names.front());
        parts.push_back(o.required ? inv : "[" + inv + "]");
    }
    return parts;
}

// Assumes the caller's text already reaches column `indent`, so only the following lines are
// indented. With width 100, a word of 10 characters fits after column 89 (89 + 1 + 10 = 100) but
// not after 90. Runs of blanks shrink to one, and a word longer than the line is left whole.
std::string wrap(const std::string& text, size_t indent, size_t width) {
    std::string out;
    size_t col = indent;
    bool first = true;
    for (const auto& word : base::split(text, ' ')) {
        if (word.empty()) continue;
        if (!first && col + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            col = indent;
        } else if (!first) {
            out += ' ';
            ++col;
        }
        out += word;
        col += word.size();
        first = false;
    }
    return out;
}

// Matches whole names only; abbreviations are worked out in parse_options(). The pointer refers
// into `spec.options`, so it holds only while that vector is left unchanged. Null means no such
// name.
const OptionSpec* find_option(const ParserSpec& spec, const std::string& name) {
    for (const auto& o : spec.options)
        for (const auto& n : o.names)
            if (n == name) return &o;
    return nullptr;
}

}  // namespace

std::string format_usage(const ParserSpec& spec,
                         const std::vector<std::pair<std::string, std::string>>& subcommands) {
    std::string head = "usage: " + spec.prog + " ";
    auto parts = usage_parts(spec);
    if (!subcommands.empty()) {
        std::vector<std::string> names;
        for (const auto& s : subcommands) names.push_back(s.first);
        parts.push_back("{" + base::join(names, ",") + "}");
        parts.push_back("...");
    }
    // Wrap between parts, never inside a bracketed group.
    std::string out = head;
    size_t col = head.size();
    const size_t width = 100;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The first part stays beside the program name however long it is; later lines are
        // indented to the column where that part began.
        if (i && col + 1 + parts[i].size() > width) {
            out += "\n" + std::string(head.size(), ' ');
            col = head.size();
        } else if (i) {
            out += ' ';
            ++col;
        }
        out += parts[i];
        col += parts[i].size();
    }
    return out + "\n";
}

std::string format_help(const ParserSpec& spec,
                        const std::vector<std::pair<std::string, std::string>>& subcommands) {
    const size_t help_col = 24, width = 100;
    auto entry = [&](const std::string& left, const std::string& help) {
        std::string line = "  " + left;
        if (help.empty()) return line + "\n";
        // Help text starts in column 24 if at least two blanks remain before it. `-h, --help`
        // takes 12 columns with its indent and gets 12 blanks; a left side of more than 20
        // characters sends the help to the next line.
        if (line.size() + 2 <= help_col) {
            line += std::string(help_col - line.size(), ' ');
        } else {
            line += "\n" + std::string(help_col, ' ');
        }
        return line + wrap(help, help_col, width) + "\n";
    };
    std::string out = format_usage(spec, subcommands) + "\n";
    if (!spec.description.empty()) out += spec.description + "\n\n";
    if (!subcommands.empty()) {
        std::vector<std::string> names;
        for (const auto& s : subcommands) names.push_back(s.first);
        out += "positional arguments:\n  {" + base::join(names, ",") + "}\n";
        for (const auto& s : subcommands) out += entry("  " + s.first, s.second);
        out += "\n";
    }
    out += "options:\n";
    // Help is not part of `spec.options`: it is added by hand here and in usage_parts(), and
    // parse_options() recognises it itself.
    out += entry("-h, --help", "show this help message and exit");
    for (const auto& o : spec.options) {
        std::vector<std::string> invs;
        for (const auto& n : o.names) invs.push_back(invocation(o, n));
        out += entry(base::join(invs, ", "), o.help);
    }
    return out;
}

// Each round consumes one option with its values, so `pos` stands on an unread word whenever the
// loop starts. `out` is filled along the way: after a throw it still holds the options read before
// the error.
size_t parse_options(const ParserSpec& spec, const std::vector<std::string>& args, size_t pos,
                     bool stop_at_positional, Options& out,
                     const std::vector<std::pair<std::string, std::string>>& subcommands) {
    auto usage = [&] { return format_usage(spec, subcommands); };
    // Always throws, and the code below relies on it: `opt` is dereferenced straight after the
    // null test that calls this.
    auto fail = [&](const std::string& message) -> void { throw UsageError(message, usage()); };
    std::map<std::string, const OptionSpec*> group_seen;

    while (pos < args.size()) {
        const std::string& a = args[pos];
        // For the top-level parser `--` is skipped and the word after it is where parsing stops.
        // Elsewhere it is accepted only as the last argument, as no positional words are taken.
        if (a == "--") {
            if (stop_at_positional) return pos + 1;
            std::vector<std::string> rest(args.begin() + static_cast<long>(pos) + 1, args.end());
            if (rest.empty()) return args.size();
            fail("unrecognized arguments: " + base::join(rest, " "));
        }
        if (!looks_like_option(a)) {
            if (stop_at_positional) return pos;
            std::vector<std::string> rest(args.begin() + static_cast<long>(pos), args.end());
            fail("unrecognized arguments: " + base::join(rest, " "));
        }

        // Resolve the option and any explicit "=value" / "-rVALUE" part.
        const OptionSpec* opt = nullptr;
        std::string used;
        // Being optional, it tells `--x=`, which gives an empty value, from `--x`, which gives
        // none.
        std::optional<std::string> explicit_value;
        if (base::starts_with(a, "--")) {
            // Only the first `=` separates, so `--x=a=b` has the value `a=b`.
            size_t eq = a.find('=');
            std::string name = a.substr(0, eq);
            if (eq != std::string::npos) explicit_value = a.substr(eq + 1);
            if (name == "--help") throw EarlyExit{format_help(spec, subcommands)};
            opt = find_option(spec, name);
            used = name;
            // Abbreviations are tried only when no name fits exactly, so an option whose name
            // begins another's can still be given. With `--format` and `--force`, `--form`
            // resolves and `--for` is ambiguous.
            if (!opt) {
                std::vector<std::pair<std::string, const OptionSpec*>> matches;
                // Help takes part in the matching under a null option pointer, which is tested
                // below before it could be used.
                if (base::starts_with("--help", name)) matches.emplace_back("--help", nullptr);
                for (const auto& o : spec.options)
                    for (const auto& n : o.names)
                        if (base::starts_with(n, "--") && base::starts_with(n, name))
                            matches.emplace_back(n, &o);
                if (matches.size() > 1) {
                    std::vector<std::string> names;
                    for (const auto& m : matches) names.push_back(m.first);
                    fail("ambiguous option: " + name + " could match " + base::join(names, ", "));
                }
                if (matches.size() == 1) {
                    if (!matches[0].second) throw EarlyExit{format_help(spec, subcommands)};
                    opt = matches[0].second;
                    used = matches[0].first;
                }
            }
        } else {
            // The first two characters are the name and the rest is the value: `-rFILE` and
            // `-r=FILE` both give `FILE`.
            std::string name = a.substr(0, 2);
            if (name == "-h" && a.size() == 2) throw EarlyExit{format_help(spec, subcommands)};
            opt = find_option(spec, name);
            used = name;
            if (opt && a.size() > 2) {
                if (opt->kind == ArgKind::Flag) {
                    opt = nullptr;  // bundled short flags are not offered
                } else {
                    explicit_value = a.substr(2);
                    if (!explicit_value->empty() && (*explicit_value)[0] == '=')
                        explicit_value = explicit_value->substr(1);
                }
            } else if (!opt) {
                // Reached when the two-character name is unknown: the whole word may still be a
                // longer name with a single dash.
                opt = find_option(spec, a);
                used = a;
            }
        }
        if (!opt) fail("unrecognized arguments: " + a);
        // Step past the option now: from here on `args[pos]` is its possible value.
        ++pos;

        std::string display = opt->display_names();
        if (!opt->group.empty()) {
            auto it = group_seen.find(opt->group);
            // Compares options, not spellings, so repeating one member of a group is allowed and
            // only a different member is refused.
            if (it != group_seen.end() && it->second != opt)
                fail("argument " + display + ": not allowed with argument " + it->second->display_names());
            group_seen[opt->group] = opt;
        }

        switch (opt->kind) {
            case ArgKind::Flag:
                if (explicit_value)
                    fail("argument " + display + ": ignored explicit argument '" + *explicit_value + "'");
                out.set(opt->setting_name(), true);
                break;
            case ArgKind::Text: {
                std::string value;
                if (explicit_value) {
                    value = *explicit_value;
                } else {
                    // A value that begins with a dash and is no negative number has to be
                    // attached, as in `--x=-y`; as a separate word it counts as the next option.
                    if (pos >= args.size() || looks_like_option(args[pos]))
                        fail("argument " + display + ": expected one argument");
                    value = args[pos++];
                }
                if (!opt->choices.empty() &&
                    std::find(opt->choices.begin(), opt->choices.end(), value) == opt->choices.end())
                    fail("argument " + display + ": invalid choice: '" + value + "' (choose from " +
                         quoted_choices(opt->choices) + ")");
                if (opt->repeatable) {
                    // Repeats are kept blank-separated: a blank inside one value would split it.
                    if (value.find_first_of(" \t") != std::string::npos)
                        fail("argument " + display +
                             ": expected one word without blanks (repeat the option for several)");
                    // `-x a -x b` is stored as the single text `a b`. Choices were checked before
                    // this, on the new word alone.
                    if (auto earlier = out.text(opt->setting_name())) value = *earlier + " " + value;
                }
                out.set(opt->setting_name(), value);
                break;
            }
            case ArgKind::Words: {
                std::vector<std::string> words;
                if (explicit_value) words.push_back(*explicit_value);
                // An attached value is the only word; otherwise words are taken up to the next
                // option, and there may be none.
                while (!explicit_value && pos < args.size() && !looks_like_option(args[pos]) &&
                       args[pos] != "--")
                    words.push_back(args[pos++]);
                std::vector<std::string> value;
                // A converter gets the whole list at once and replaces the choices check below. It
                // rejects input by throwing std::string, which becomes a usage error here.
                if (opt->convert_words) {
                    try {
                        value = opt->convert_words(words);
                    } catch (const std::string& message) {
                        fail("argument " + used + ": " + message);
                    }
                } else {
                    for (const auto& w : words) {
                        if (!opt->choices.empty() &&
                            std::find(opt->choices.begin(), opt->choices.end(), w) == opt->choices.end()) {
                            if (!opt->enum_type.empty())
                                fail("argument " + display + ": invalid " + opt->enum_type + " value: '" + w +
                                     "'");
                            fail("argument " + display + ": invalid choice: '" + w + "' (choose from " +
                                 quoted_choices(opt->choices) + ")");
                        }
                        value.push_back(w);
                    }
                }
                out.set(opt->setting_name(), value);
                break;
            }
        }
    }
    return pos;
}

// Leaves each option of the spec with an entry: the given value, else the default, else false for
// a flag, else std::monostate for "not set".
void apply_defaults(const ParserSpec& spec, Options& out) {
    for (const auto& o : spec.options) {
        std::string name = o.setting_name();
        if (out.values().count(name)) continue;
        if (o.default_value) {
            out.set(name, *o.default_value);
        } else if (o.kind == ArgKind::Flag) {
            out.set(name, false);
        } else {
            out.set(name, std::monostate{});
        }
    }
}

// Collects the missing options first, so one error names them together.
void check_required(const ParserSpec& spec, const Options& given) {
    std::vector<std::string> missing;
    for (const auto& o : spec.options)
        if (o.required && !given.values().count(o.setting_name())) missing.push_back(o.display_names());
    if (!missing.empty())
        throw UsageError("the following arguments are required: " + base::join(missing, ", "),
                         format_usage(spec));
}

}  // namespace caplume::app
