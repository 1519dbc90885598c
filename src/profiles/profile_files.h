#pragma once
// Profile files on disk: loading profile documents and profile schema files
// from a file or a directory, and writing documents back in the `pretty` or
// `flatten` style.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "base/json_writer.h"
#include "base/output_set.h"

namespace caplume::profiles {

using base::Json;
using base::OutputFormatType;

// File path to document, in load order.
class DocumentMap {
  public:
    using Entry = std::pair<std::string, Json>;

    // Adds or replaces (keeping the first position) the document of `path`.
    void set(const std::string& path, Json doc);
    Json* find(const std::string& path);
    const Json* find(const std::string& path) const;
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    std::vector<Entry>::iterator begin() { return entries_.begin(); }
    std::vector<Entry>::iterator end() { return entries_.end(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }
    const Entry& front() const { return entries_.front(); }

  private:
    std::vector<Entry> entries_;
};

// Parses JSON text keeping key order (a repeated key keeps its first position
// and its last value). Throws base::Error with the parser's reason.
Json parse_json_text(const std::string& text);

// Why a parsed document is not a profile file ("it has no \"profiles\"
// member"), or nothing when it is one: an object with `profiles` and a
// `$schema` text starting with "<schema base URL>vulkan/profiles-0.".
std::optional<std::string> not_a_profile_reason(const Json& doc);
// One profile file: the document, or nothing (not a profile file: silently
// for other JSON, a WARNING with the reason for a file with "profiles" whose
// `$schema` is missing or not ours; unreadable or malformed: an ERROR line).
std::optional<Json> load_profiles_json(const std::string& path);
// For a file named by the user: why it is JSON but not a profile file, or
// nothing (a profile file, or unreadable: the loaders report that).
std::optional<std::string> named_file_not_a_profile(const std::string& path);
// Checks an input path given by the user: throws base::Error for no path
// (or an empty one), a missing path, and a path that is neither a regular
// file nor a directory (a FIFO would block the reader forever). Gives the
// kind of path.
base::PathKind check_input_path(const std::optional<std::string>& path);
// The candidate profile files of an input: every `*.json` entry of a
// directory that is a regular file (not recursive, sorted by name; other
// entries are skipped, with a WARNING each when `warn_skipped`), else the
// path itself. Throws base::Error("Cannot read directory '<path>': <reason>").
std::vector<std::string> profile_file_candidates(const std::string& path, bool warn_skipped = true);
// A file, or every `*.json` entry of a directory (not recursive, sorted by
// name), with a WARNING for each profile defined in two files. Throws
// base::Error for a path refused by check_input_path, and for a file named
// by itself that is JSON but no profile file ("'<path>' is not a profile
// file: <reason>").
DocumentMap load_profiles_jsons(const std::optional<std::string>& path);

// True when a parsed document is a profiles schema: an object whose "$schema"
// names draft-07 and whose "$id" is one of ours.
bool is_profiles_schema(const Json& doc);
std::optional<Json> load_schema_json(const std::string& path);
DocumentMap load_schema_jsons(const std::optional<std::string>& path);

// Throws base::Error("No output path set, use --output") for no path or an
// empty one.
void check_output_path(const std::optional<std::string>& output);

// Stages the documents in `outputs`: one file (the first document only)
// when the output path ends in ".json" or names something that exists and
// is not a directory (a file, a link to one, a device, a FIFO), otherwise a
// directory with one file per document under its input file name. The
// caller commits the set once its whole command has succeeded. Throws
// base::Error when there is no output path.
void save_profiles_jsons(const DocumentMap& map, const std::optional<std::string>& output,
                         OutputFormatType style, base::OutputSet& outputs);

// The text of a document as written to a file (with the final line feed).
std::string profile_file_text(const Json& doc, OutputFormatType style);

}  // namespace caplume::profiles
