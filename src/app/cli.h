#pragma once
// Our small command-line parser: a top-level parser with subcommands, long
// options abbreviable to a unique prefix, short options, flags, one-value
// options, zero-or-more-word options, choices with custom checks, mutually
// exclusive groups, and usage errors carrying the usage text (status 2).
#include <string>
#include <utility>
#include <vector>

#include "base/command.h"

namespace caplume::app {

using base::ArgKind;
using base::Options;
using base::OptionSpec;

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
