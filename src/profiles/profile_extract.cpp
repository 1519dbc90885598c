/*
 * Builds one new profiles document out of selected profiles found in a set of loaded documents. A
 * ProfileIndex first maps profile names to their entry, file and required profiles;
 * extract_profile then handles the requested names in order, rewriting each entry through
 * extracted_entry and gathering schema, contributors and history from its file. All profiles share
 * one BlockSet, which collects the capability blocks under their new names and is emptied into the
 * result at the end. Reference mode keeps the list of required profiles, while Pull mode folds
 * what they demand into the profile's own blocks. Since the document is assembled last, an unknown
 * name or a thrown base::Error leaves no partial result.
 */
#include "profiles/profile_extract.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "base/error.h"
#include "base/logging.h"
#include "base/regex.h"
#include "base/schema_base_url.h"
#include "base/text.h"
#include "profiles/capability_rules.h"
#include "profiles/json_compare.h"
#include "profiles/profile_combine.h"

namespace caplume::profiles {

namespace {

// Collecting a profile costs time that grows with the square of the length
// of its chain of required profiles; hostile files could make that hours.
constexpr size_t kMaxRequiredProfiles = 1000;

// "00303" and "303" are one number; any length compares by value.
std::string without_leading_zeros(std::string_view digits) {
    size_t first = digits.find_first_not_of('0');
    // Text of zeros alone has no other digit to start from, so it becomes "0" rather than an empty
    // string.
    return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

// Both arguments must already be free of leading zeros. Then the longer number is the larger one,
// so "99" sorts before "303" by length alone, and equal lengths compare correctly as text. No
// conversion to an integer takes place, so long digit runs cannot overflow.
int compare_decimal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// Object keys in sorted order, recursively: two history entries that differ
// only in key order give one text.
Json with_sorted_keys(const Json& value) {
    if (value.is_array()) {
        Json out = Json::array();
        // Array items keep their order, because order carries meaning there; only the keys of
        // objects inside them are sorted.
        for (const auto& item : value) out.push_back(with_sorted_keys(item));
        return out;
    }
    if (!value.is_object()) return value;
    // The map holds pointers into `value`, which stays untouched until the copy below is complete.
    std::map<std::string, const Json*> sorted;
    for (auto it = value.begin(); it != value.end(); ++it) sorted.emplace(it.key(), &*it);
    Json out = Json::object();
    for (const auto& [key, member] : sorted) out[key] = with_sorted_keys(*member);
    return out;
}

// The result points into `object` and is valid only while that object stays unchanged. A value
// that is not an object and an absent key both give nullptr, so callers need a single check.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// One requested profile with the file that defines it.
using Source = ProfileIndex::Source;

// The blocks of the new document, each written under one name only: a
// second, different block for a name already taken is an error naming both.
class BlockSet {
  public:
    // Adding an equal block again under its name does nothing, and the first origin stays on
    // record for a later error message. This lets the same block be reached through several lists
    // or profiles.
    void add(const std::string& name, const Json& block, std::string origin) {
        auto [it, inserted] = origins_.try_emplace(name, origin);
        if (inserted) {
            blocks_[name] = block;
            return;
        }
        if (json_equal(blocks_[name], block)) return;
        throw base::Error("Block name '" + name + "' would hold two different blocks: " + it->second +
                          " and " + origin + "; rename one of them");
    }
    // Moves the blocks out while the recorded origins stay behind, so call it once, after the last
    // add().
    Json take() { return std::move(blocks_); }

  private:
    Json blocks_ = Json::object();
    std::unordered_map<std::string, std::string> origins_;
};

std::string block_origin(const std::string& block, const Source& source) {
    return "block '" + block + "' of profile '" + source.name + "' ('" + *source.path + "')";
}

// A `capabilities` or `optionals` list with every block name prefixed by the
// profile's name (unless it already is), each block the profile's file
// defines copied under its new name.
Json prefixed_block_list(const Json& list, const Source& source, const char* list_name, BlockSet& blocks) {
    if (!list.is_array()) return list;
    const Json* defined = member(*source.document, "capabilities");
    const std::string prefix = source.name + "_";
    auto rename = [&](const std::string& block) {
        // For profile "VP_A", block "base" becomes "VP_A_base", while "VP_A_base" stays as it is.
        // If a list names both, they meet under one name and BlockSet accepts them only when their
        // contents are equal.
        std::string renamed = base::starts_with(block, prefix) ? block : prefix + block;
        // The lookup uses the old name, since that is the one the source file defines.
        const Json* content = defined ? member(*defined, block.c_str()) : nullptr;
        if (content)
            blocks.add(renamed, *content, block_origin(block, source));
        else
            base::log_warning("Profile '" + source.name + "' lists block '" + block + "' in its '" +
                              list_name + "', but '" + *source.path + "' does not define it; '" + renamed +
                              "' is left undefined");
        // The new name is returned even when no block was found, so the rewritten list keeps its
        // length and shows what is undefined.
        return renamed;
    };
    Json out = Json::array();
    for (const auto& item : list) {
        if (item.is_string()) {
            out.push_back(rename(item.get<std::string>()));
        } else if (item.is_array()) {
            Json variants = Json::array();
            for (const auto& name : item)
                if (name.is_string()) variants.push_back(rename(name.get<std::string>()));
            out.push_back(std::move(variants));
        } else {
            out.push_back(item);
        }
    }
    return out;
}

// A `capabilities` or `optionals` list as a profile may hold it: block names
// and lists of alternative block names. Anything else cannot be copied and
// is dropped with a WARNING, so that nothing of a profile vanishes unseen.
Json checked_block_list(const Json& list, const Source& source, const char* list_name) {
    auto dropped = [&](const Json& item, const std::string& where) {
        base::log_warning("Profile '" + source.name + "' ('" + *source.path + "'): " + where +
                          " is not a block name; it is dropped: " + base::write_json_compact(item));
    };
    if (!list.is_array()) {
        base::log_warning(
            "Profile '" + source.name + "' ('" + *source.path + "'): its '" + list_name +
            "' is not a list of block names; it is written empty: " + base::write_json_compact(list));
        return Json::array();
    }
    Json out = Json::array();
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& item = list[i];
        // Gives the position for the warning, such as 'capabilities'[2]; a bad name inside a list
        // of alternatives gets a second index, as in 'capabilities'[2][0].
        std::string where = "'" + std::string(list_name) + "'[" + std::to_string(i) + "]";
        if (item.is_string()) {
            out.push_back(item);
        } else if (item.is_array()) {
            Json variants = Json::array();
            for (size_t j = 0; j < item.size(); ++j) {
                if (item[j].is_string())
                    variants.push_back(item[j]);
                else
                    dropped(item[j], where + "[" + std::to_string(j) + "]");
            }
            // A list of alternatives that ends up without names is left out, as it would offer
            // nothing to choose from.
            if (!variants.empty()) out.push_back(std::move(variants));
        } else {
            dropped(item, where);
        }
    }
    return out;
}

// Throws base::Error when the profile reaches more than kMaxRequiredProfiles
// required profiles, directly or through others (first definitions, as the
// collection looks them up).
void check_required_reach(const ProfileIndex& index, const std::string& name) {
    // Each required profile enters the set once and is pushed only then, so profiles that require
    // each other in a circle still end the walk. The starting profile counts only if such a circle
    // leads back to it.
    std::set<std::string> reached;
    std::vector<std::string> stack{name};
    while (!stack.empty()) {
        // The pointer refers to the index, not to the stack, so it survives the pop_back() that
        // follows.
        const std::vector<std::string>* edges = index.required_profiles(stack.back());
        stack.pop_back();
        if (!edges) continue;
        for (const std::string& parent : *edges) {
            // A required name that no document defines has no entry in the index and does not
            // count towards the limit.
            if (!index.required_profiles(parent) || !reached.insert(parent).second) continue;
            if (reached.size() > kMaxRequiredProfiles)
                throw base::Error("Profile '" + name + "' requires more than " +
                                  std::to_string(kMaxRequiredProfiles) +
                                  " profiles, directly or through others; extraction does not follow so many "
                                  "(nothing was written)");
            stack.push_back(parent);
        }
    }
}

Json extracted_entry(const ProfileIndex& index, const Source& source, ExtractMode mode, BlockSet& blocks) {
    // Works on a copy, because the source entry belongs to the caller's documents and may be
    // extracted again.
    Json entry = *source.entry;
    // Runs before either mode reads the lists, so the later steps meet only block names and lists
    // of block names.
    for (const char* list_name : {"capabilities", "optionals"})
        if (const Json* list = member(entry, list_name))
            entry[list_name] = checked_block_list(*list, source, list_name);
    if (mode == ExtractMode::Pull) {
        // Must come before requirement_form(), whose collection is the costly work that the limit
        // guards.
        check_required_reach(index, source.name);
        const std::string block = source.name + "_block";
        // Passes the checked copy of the entry rather than the one in the document. `entry` must
        // therefore not change until `form` has been used up, which is why its lists are replaced
        // only at the end of this branch.
        CombineInput input{source.document, source.name, &entry, &index.map()};
        RequirementForm form = requirement_form(input);
        // Blocks that must all be met merge into one, parents first as a
        // collection gathers them; a choice of alternatives stays a choice,
        // each alternative copied under the profile's name (and the name of
        // the required profile that lists it).
        Json merged = Json::object();
        for (const Json* mandatory : form.mandatory) deep_merge_dict(merged, *mandatory);
        // Added even when nothing was merged, so that the name opening the capabilities list
        // always has a block behind it.
        blocks.add(block, merged, "the capabilities collected for profile '" + source.name + "'");
        Json list = Json::array({block});
        for (const auto& group : form.groups) {
            Json names = Json::array();
            for (const auto& alternative : group) {
                // When extracting "VP_A", its own block "x" becomes "VP_A_x", and block "x" of a
                // required "VP_B" becomes "VP_A_VP_B_x". Blocks of the same name from different
                // required profiles thus stay apart.
                std::string renamed =
                    alternative.profile == source.name
                        ? (base::starts_with(alternative.block_name, source.name + "_")
                               ? alternative.block_name
                               : source.name + "_" + alternative.block_name)
                        : source.name + "_" + alternative.profile + "_" + alternative.block_name;
                // An alternative without a block is written as an empty object, so the name in the
                // list still resolves.
                blocks.add(renamed, alternative.block ? *alternative.block : Json::object(),
                           "block '" + alternative.block_name + "' of profile '" + alternative.profile + "'");
                names.push_back(renamed);
            }
            // Two groups with the same names in the same order state the same choice, so the
            // second is left out.
            if (std::find(list.begin(), list.end(), names) == list.end()) list.push_back(std::move(names));
        }
        entry["capabilities"] = std::move(list);
        // The requirements are now part of the profile's own blocks, so the new document need not
        // contain the required profiles.
        entry["profiles"] = Json::array();
    } else if (const Json* list = member(entry, "capabilities")) {
        entry["capabilities"] = prefixed_block_list(*list, source, "capabilities", blocks);
    }
    // Optional blocks travel with the profile in both modes, so that no
    // name in the new document is left without its block.
    if (const Json* list = member(entry, "optionals"))
        entry["optionals"] = prefixed_block_list(*list, source, "optionals", blocks);
    return entry;
}

}  // namespace

// Accepts the two exact spellings only; other text gives nullopt and leaves the reaction to the
// caller.
std::optional<ExtractMode> parse_extract_mode(std::string_view text) {
    if (text == "reference-required-profiles") return ExtractMode::Reference;
    if (text == "pull-required-profiles") return ExtractMode::Pull;
    return std::nullopt;
}

// Compares part by part as numbers, so 0.8.2 comes before 0.8.10. If one key is the beginning of
// the other, the shorter one is less.
bool SchemaVersionKey::operator<(const SchemaVersionKey& other) const {
    for (size_t i = 0; i < parts.size() && i < other.parts.size(); ++i)
        if (int c = compare_decimal(parts[i], other.parts[i]); c != 0) return c < 0;
    return parts.size() < other.parts.size();
}

// "profiles-0.8.2-303.json" gives {0, 8, 2, 303}. A missing third number counts as 0, and "latest"
// becomes 999999 so that it outranks ordinary revisions: "profiles-0.8-latest.json" gives {0, 8,
// 0, 999999}.
SchemaVersionKey parse_schema_version(std::string_view text) {
    static const base::Regex kSchemaName(
        R"(profiles-([0-9]+)\.([0-9]+)(?:\.([0-9]+))?-([0-9]+|latest)\.json)");
    static const base::Regex kDigits("[0-9]+");
    SchemaVersionKey key;
    if (auto m = kSchemaName.search(text)) {
        key.parts = {without_leading_zeros(m->group(1)), without_leading_zeros(m->group(2)),
                     m->has_group(3) ? without_leading_zeros(m->group(3)) : "0",
                     m->group(4) == "latest" ? "999999" : without_leading_zeros(m->group(4))};
        return key;
    }
    // Text of another shape is ranked by its runs of digits in order of appearance, and by four
    // zeros if it has none.
    for (const auto& run : kDigits.find_all(text)) key.parts.push_back(without_leading_zeros(run.group()));
    if (key.parts.empty()) key.parts = {"0", "0", "0", "0"};
    return key;
}

// Keeps the address of the map and pointers to its documents, so the map must outlive the index
// and stay unchanged. For a name defined more than once, `required_` keeps the first definition
// met here, whereas `sources_` keeps the last one that all_profiles() delivers.
ProfileIndex::ProfileIndex(const DocumentMap& map) : map_(&map) {
    std::unordered_map<const Json*, const std::string*> paths;
    for (const auto& [path, doc] : map) {
        paths.emplace(&doc, &path);
        const Json* profiles = member(doc, "profiles");
        if (!profiles || !profiles->is_object()) continue;
        for (auto it = profiles->begin(); it != profiles->end(); ++it)
            required_.try_emplace(it.key(), string_items(member(*it, "profiles")));
    }
    for (const CombineInput& input : all_profiles(map))
        sources_.insert_or_assign(input.name,
                                  Source{input.name, input.entry, input.document, paths[input.document]});
}

const ProfileIndex::Source* ProfileIndex::find(const std::string& name) const {
    auto it = sources_.find(name);
    return it == sources_.end() ? nullptr : &it->second;
}

// Null means that no document defines the profile; a defined profile without requirements gives an
// empty list. check_required_reach() relies on this difference.
const std::vector<std::string>* ProfileIndex::required_profiles(const std::string& name) const {
    auto it = required_.find(name);
    return it == required_.end() ? nullptr : &it->second;
}

std::optional<Json> extract_profile(const DocumentMap& map, const std::vector<std::string>& names,
                                    ExtractMode mode, const std::optional<Json>& contributors,
                                    const std::optional<Json>& history) {
    // The temporary index lives until the call returns, which is enough because the result holds
    // copies and no pointers into it.
    return extract_profile(ProfileIndex(map), names, mode, contributors, history);
}

std::optional<Json> extract_profile(const ProfileIndex& index, const std::vector<std::string>& names,
                                    ExtractMode mode, const std::optional<Json>& contributors,
                                    const std::optional<Json>& history) {
    Json profiles = Json::object();
    // Shared by all requested profiles, so clashes between them are caught too: block "B_x" of
    // "VP_A" and block "x" of "VP_A_B" both become "VP_A_B_x".
    BlockSet blocks;
    Json collected_contributors = Json::object();
    Json collected_history = Json::array();
    std::set<std::string> history_texts;
    std::optional<std::pair<SchemaVersionKey, std::string>> schema;
    for (const std::string& name : names) {
        const Source* found = index.find(name);
        if (!found) {
            // One unknown name ends the whole extraction, and what was gathered from earlier names
            // is discarded.
            base::log_error("Profile '" + name + "' not found in input files.");
            return std::nullopt;
        }
        const Source& source = *found;
        const Json& doc = *source.document;
        if (const Json* text = member(doc, "$schema"); text && text->is_string()) {
            SchemaVersionKey key = parse_schema_version(text->get<std::string>());
            // The highest schema version among the source files wins; on a tie the text met first
            // stays, because the comparison is strict.
            if (!schema || schema->first < key) schema.emplace(std::move(key), text->get<std::string>());
        }
        // Read only if the caller supplied no contributors. When two files share a key, the file
        // of the later profile in `names` decides its value.
        if (const Json* c = member(doc, "contributors"); !contributors && c && c->is_object())
            for (auto it = c->begin(); it != c->end(); ++it) collected_contributors[it.key()] = *it;
        // The sorted text serves only to recognise duplicates; the entry itself is stored with its
        // own key order. This also keeps history from doubling when several requested profiles
        // come from one file.
        if (const Json* h = member(doc, "history"); !history && h && h->is_array())
            for (const auto& item : *h)
                if (history_texts.insert(base::write_json_compact(with_sorted_keys(item))).second)
                    collected_history.push_back(item);
        profiles[name] = extracted_entry(index, source, mode, blocks);
    }

    Json result = Json::object();
    // The built-in schema is used only when no source file has a text under "$schema".
    result["$schema"] = schema ? schema->second : base::schema_base_url() + "vulkan/profiles-0.8.2-303.json#";
    result["profiles"] = std::move(profiles);
    result["capabilities"] = blocks.take();
    // A value from the caller replaces the collected one entirely, even when it is empty; in that
    // case the key is missing from the result. History follows the same rule.
    Json written_contributors = contributors ? *contributors : std::move(collected_contributors);
    if (!written_contributors.empty()) result["contributors"] = std::move(written_contributors);
    Json written_history = history ? *history : std::move(collected_history);
    if (!written_history.empty()) result["history"] = std::move(written_history);
    return result;
}

}  // namespace caplume::profiles
