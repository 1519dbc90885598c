#pragma once
// Extracting named profiles out of a set of profile files into one new
// document. In reference mode each profile keeps its own blocks, renamed
// with the profile's name as a prefix, and its required profiles stay
// external; in pull mode each profile gets one block holding everything it
// and its required profiles require, and requires nothing else.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "profiles/profile_files.h"

namespace caplume::profiles {

enum class ExtractMode { Reference, Pull };

// "reference-required-profiles" or "pull-required-profiles".
std::optional<ExtractMode> parse_extract_mode(std::string_view text);

// The sort key of a `$schema` value: (major, minor, patch, header version)
// of a "profiles-<major>.<minor>[.<patch>]-<header|latest>.json" name, with
// `latest` above every header number; for other texts the decimal numbers
// it contains; (0, 0, 0, 0) when there are none. Numbers are kept as digit
// strings without leading zeros, so any length compares by value.
struct SchemaVersionKey {
    std::vector<std::string> parts;
    // Element by element by value; a key that is a prefix of another is smaller.
    bool operator<(const SchemaVersionKey& other) const;
    bool operator==(const SchemaVersionKey& other) const = default;
};
SchemaVersionKey parse_schema_version(std::string_view text);

// Every profile of a document map by name, built once for any number of
// extractions from that map, so that an entry that is no profile is warned
// about once. A profile defined twice is taken from the later document. It
// points into the map, which must outlive it unchanged.
class ProfileIndex {
  public:
    struct Source {
        std::string name;
        const Json* entry;
        const Json* document;
        const std::string* path;
    };

    explicit ProfileIndex(const DocumentMap& map);
    const DocumentMap& map() const { return *map_; }
    // Null when no document defines the name.
    const Source* find(const std::string& name) const;
    // The names a profile lists in its `profiles`, from the first document
    // that defines it (as capability collection looks them up); null when
    // none does.
    const std::vector<std::string>* required_profiles(const std::string& name) const;

  private:
    const DocumentMap* map_;
    std::unordered_map<std::string, Source> sources_;
    std::unordered_map<std::string, std::vector<std::string>> required_;
};

// The document holding the named profiles (request order; a name requested
// twice appears once), their blocks, and the contributors and history of
// their files unless `contributors` / `history` are given. Gives nothing,
// after an ERROR line, when a name is defined by no document (a name defined
// twice is taken from the later document). Throws base::Error when two
// different blocks would be written under one name.
std::optional<Json> extract_profile(const ProfileIndex& index, const std::vector<std::string>& names,
                                    ExtractMode mode, const std::optional<Json>& contributors = std::nullopt,
                                    const std::optional<Json>& history = std::nullopt);
// The same with an index built for this call only.
std::optional<Json> extract_profile(const DocumentMap& map, const std::vector<std::string>& names,
                                    ExtractMode mode, const std::optional<Json>& contributors = std::nullopt,
                                    const std::optional<Json>& history = std::nullopt);

}  // namespace caplume::profiles
