#pragma once
// Our JSON text writer. `pretty` output equals Python's
// json.dumps(doc, indent=4, ensure_ascii=True) byte for byte: keys in document
// order, every non-ASCII character (and DEL) as a lower-case \uXXXX escape,
// floats in the shortest round-trip form ("16.0", "1e-05", "1e+16").
// `flatten` additionally writes every array of scalars on one line:
// "[ a, b ]".
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace caplume::base {

using Json = nlohmann::ordered_json;

enum class OutputFormatType { pretty, flatten };

// Parses "pretty" / "flatten"; anything else is std::nullopt.
std::optional<OutputFormatType> parse_output_format(std::string_view text);

// The document text, without a final line feed.
std::string write_json(const Json& doc, OutputFormatType style = OutputFormatType::pretty);

// The document on one line, as Python's json.dumps(doc) writes it
// (", " and ": " separators); for messages, not files.
std::string write_json_compact(const Json& doc);

// A scalar as Python's json would write it (floats, escaped strings, integers
// of any size, ...). Throws base::Error for a number that has no JSON form.
void write_json_scalar(std::string& out, const Json& value);
// A string as an escaped JSON string literal with quotes.
void write_json_string(std::string& out, std::string_view text);
// A double in Python's repr form ("16.0", "1e-05"; NaN and the infinities,
// which have no JSON form, as Python names them: NaN, Infinity, -Infinity).
// The writers refuse those three: documents never hold them.
std::string format_python_float(double value);

}  // namespace caplume::base
