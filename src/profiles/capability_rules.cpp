/*
 * Merges, compares and strips the JSON capability values of profiles, and collects what a profile
 * demands together with the profiles it requires. Merging two values keeps the stricter demand:
 * the larger number, or the smaller one for names that mark a minimum limit, the union of two
 * lists of names, and objects member by member. ProfileCollector folds the required profiles first
 * and then the profile's own blocks, and remembers finished collections by the address of the
 * profile entry. The documents must therefore stay in place while a collector is in use, and an
 * edited entry must be reported through changed(), or the old collection is returned.
 */
#include "profiles/capability_rules.h"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>

#include "base/regex.h"
#include "base/text.h"
#include "profiles/json_compare.h"

namespace caplume::profiles {

// Names for which the smaller number is the stricter one. Of 16 and 64 a merge keeps 16, and a
// requirement of 64 is met by 16 but not by 128. For other names it is the other way round.
bool is_min_limit_property(std::string_view name) {
    return base::starts_with(name, "min") || name == "bufferImageGranularity" ||
           name == "pointSizeGranularity" || name == "lineWidthGranularity" || name == "nonCoherentAtomSize";
}

// The suffix alone does not make a value a range: callers also require two lists of two elements.
// A plain number such as maxUniformBufferRange is still compared as a number.
bool is_range_limit_property(std::string_view name) { return base::ends_with(name, "Range"); }

// Groups come first: numbered flags (0), then other strings (1), then values that are not strings
// (2).
bool FlagSortKey::operator<(const FlagSortKey& o) const {
    if (group != o.group) return group < o.group;
    // With no leading zeros, a longer run of digits is the larger number, so "4" sorts before "16"
    // and no conversion can overflow. Runs of equal length then compare correctly as text.
    if (number.size() != o.number.size()) return number.size() < o.number.size();
    if (number != o.number) return number < o.number;
    return text < o.text;
}

// "VK_SAMPLE_COUNT_16_BIT" gives group 0 with number "16", while "VK_QUEUE_GRAPHICS_BIT" gives
// group 1 with an empty number and sorts by its text.
FlagSortKey get_flag_sort_key(const Json& element) {
    FlagSortKey key;
    if (!element.is_string()) {
        key.group = 2;
        key.text = base::write_json_compact(element);
        return key;
    }
    key.text = element.get<std::string>();
    static const base::Regex numbered(R"(_(\d+)_BIT)");
    if (auto m = numbered.search(key.text)) {
        // Leading zeros are removed but one digit always stays, so "00" becomes "0". The length
        // comparison in operator< relies on this.
        std::string_view digits = m->group(1);
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        key.group = 0;
        key.number = std::string(digits);
    } else {
        key.group = 1;
    }
    return key;
}

namespace {

// A missing member and an explicit JSON null are treated alike.
bool absent(const Json* v) { return v == nullptr || v->is_null(); }

// Only for numbers and booleans, which the callers check first: the last line reads whatever is
// left as a signed integer.
bool truth(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (base::is_big_integer(v)) return true;  // never zero
    if (v.is_number_float()) return v.get<double>() != 0.0;
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() != 0;
    return v.get<std::int64_t>() != 0;
}

// True for an empty array as well; both callers have dealt with empty arrays before they ask.
bool all_numbers(const Json& array) {
    return std::all_of(array.begin(), array.end(), [](const Json& e) { return base::is_json_number(e); });
}

// On a tie the first value wins, so what is already in place stays as it is written. The result
// refers to one of the arguments and must be copied before that argument changes.
const Json& stricter(std::string_view name, const Json& a, const Json& b) {
    int c = compare_numbers(a, b);
    if (is_min_limit_property(name)) return c <= 0 ? a : b;
    return c >= 0 ? a : b;
}

// The counterpart of stricter(): a value satisfies a requirement exactly when merging the two
// would demand nothing beyond it.
bool number_satisfies(std::string_view name, const Json& actual, const Json& required) {
    int c = compare_numbers(actual, required);
    return is_min_limit_property(name) ? c <= 0 : c >= 0;
}

bool contains_equal(const Json& array, const Json& value) {
    return std::any_of(array.begin(), array.end(), [&](const Json& e) { return json_equal(e, value); });
}

// The low and high of two ranges compared, when they can be.
bool range_bounds(const Json& a, const Json& b, int& low, int& high) {
    // If the lows cannot be ordered, the highs are not compared at all, so low and high mean
    // something only when this returns true.
    return python_compare(a[0], b[0], low) && python_compare(a[1], b[1], high);
}

}  // namespace

// Sorts by number and not by text: flags ending in _16_BIT, _COLOR_BIT and _4_BIT come out as 4,
// 16, COLOR.
Json sort_flag_list(Json list) {
    std::vector<std::pair<FlagSortKey, Json>> keyed;
    keyed.reserve(list.size());
    // std::move is only a cast here. The key is complete before emplace_back moves the element
    // out, in whatever order the arguments are evaluated.
    for (auto& e : list) keyed.emplace_back(get_flag_sort_key(e), std::move(e));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    Json sorted = Json::array();
    for (auto& k : keyed) sorted.push_back(std::move(k.second));
    return sorted;
}

// Returns one value that demands as much as both. When only one side is present it is returned
// unchanged; when neither is, the result is null.
Json merge_capability_value(std::string_view name, const Json* a, const Json* b) {
    if (absent(a)) return b ? *b : Json();
    if (absent(b)) return *a;
    if (a->is_boolean() && b->is_boolean()) return a->get<bool>() || b->get<bool>();
    if (is_number_or_bool(*a) && is_number_or_bool(*b)) {
        // A boolean mixed with a number turns the result into a boolean: false with 4 gives true,
        // false with 0 gives false.
        if (a->is_boolean() || b->is_boolean()) return truth(*a) || truth(*b);
        return stricter(name, *a, *b);
    }
    if (a->is_array() && b->is_array()) {
        // An empty list demands nothing, so the other list is returned in its own order, without
        // sorting.
        if (a->empty()) return *b;
        if (b->empty()) return *a;
        // A range grows until it covers both: [1, 64] and [2, 128] give [1, 128]. If the ends
        // cannot be ordered, the value falls through to the rules below.
        int low = 0, high = 0;
        if (is_range_limit_property(name) && a->size() == 2 && b->size() == 2 &&
            range_bounds(*a, *b, low, high)) {
            // Python's min/max keep the first value on a tie.
            return Json::array({low <= 0 ? (*a)[0] : (*b)[0], high >= 0 ? (*a)[1] : (*b)[1]});
        }
        // Number lists of equal length are tuples, merged position by position: for a maximum,
        // [4096, 16] and [1024, 32] give [4096, 32]. Lists of different lengths are treated as
        // sets instead.
        if (all_numbers(*a) && all_numbers(*b) && a->size() == b->size()) {
            Json out = Json::array();
            for (size_t i = 0; i < a->size(); ++i) out.push_back(stricter(name, (*a)[i], (*b)[i]));
            return out;
        }
        Json out = *a;
        bool added = false;
        for (const auto& e : *b)
            if (!contains_equal(out, e)) {
                out.push_back(e);
                added = true;
            }
        // A list that gains nothing keeps its order: merging a list with an
        // equal set again must change nothing, or a transform run a second
        // time would reorder what the first wrote.
        if (!added) return out;
        return sort_flag_list(std::move(out));
    }
    if (a->is_object() && b->is_object()) {
        Json out = *a;
        for (auto it = b->begin(); it != b->end(); ++it) {
            auto existing = out.find(it.key());
            if (existing != out.end()) {
                // The member's own key is passed down, so a minimum limit nested in an object
                // still follows its own rule. The result is built apart first, because the old
                // value is one of its inputs.
                Json merged = merge_capability_value(it.key(), &*existing, &*it);
                *existing = std::move(merged);
            } else {
                out[it.key()] = *it;
            }
        }
        return out;
    }
    // Kinds that do not match, or two different strings, cannot be combined: the first value
    // stays, which makes the order of the arguments matter.
    return *a;
}

// Equality is tried first, which is the only way for strings to pass. Next a missing actual value
// fails, and only after that does a missing requirement succeed, so the order of these tests is
// part of the rule.
bool is_property_satisfied(const Json* actual, const Json* required, std::string_view name) {
    if (actual && required && json_equal(*actual, *required)) return true;
    if (absent(actual)) return false;
    if (absent(required)) return true;
    const Json& act = *actual;
    const Json& req = *required;
    // A required false asks for nothing and is met by true as well.
    if (act.is_boolean() && req.is_boolean()) return !req.get<bool>() || act.get<bool>();
    if (is_number_or_bool(act) && is_number_or_bool(req)) {
        if (act.is_boolean() || req.is_boolean()) return !truth(req) || truth(act);
        return number_satisfies(name, act, req);
    }
    if (act.is_array() && req.is_array()) {
        if (req.empty()) return true;
        if (act.empty()) return false;
        // The actual range must enclose the required one: [1, 128] satisfies [2, 64], while [4,
        // 128] does not, as its low end is too high.
        int low = 0, high = 0;
        if (is_range_limit_property(name) && act.size() == 2 && req.size() == 2 &&
            range_bounds(act, req, low, high))
            return low <= 0 && high >= 0;
        if (all_numbers(act) && all_numbers(req) && act.size() == req.size()) {
            for (size_t i = 0; i < act.size(); ++i)
                if (!number_satisfies(name, act[i], req[i])) return false;
            return true;
        }
        // The required elements must all occur in the actual list, in any order; additional actual
        // elements do no harm.
        return std::all_of(req.begin(), req.end(), [&](const Json& e) { return contains_equal(act, e); });
    }
    if (act.is_object() && req.is_object()) {
        // Only the required members are looked at. One that the actual object lacks is passed on
        // as a null pointer and fails there.
        for (auto it = req.begin(); it != req.end(); ++it) {
            auto found = act.find(it.key());
            if (!is_property_satisfied(found == act.end() ? nullptr : &*found, &*it, it.key())) return false;
        }
        return true;
    }
    return false;
}

// Flattens the alternatives of inner lists into one list of names; parse_profile_capabilities
// below keeps them grouped.
std::vector<std::string> collect_block_names(const Json& capabilities) {
    std::vector<std::string> names;
    if (!capabilities.is_array()) return names;
    for (const auto& item : capabilities) {
        if (item.is_string()) {
            names.push_back(item.get<std::string>());
        } else if (item.is_array()) {
            for (const auto& e : item)
                if (e.is_string()) names.push_back(e.get<std::string>());
        }
    }
    return names;
}

// Drops whatever is neither a name nor a list of names. An inner list stays even when no name in
// it is left, and then contributes nothing to a collection.
Json parse_profile_capabilities(const Json& capabilities) {
    Json out = Json::array();
    if (!capabilities.is_array()) return out;
    for (const auto& item : capabilities) {
        if (item.is_string()) {
            out.push_back(item);
        } else if (item.is_array()) {
            Json variants = Json::array();
            for (const auto& e : item)
                if (e.is_string()) variants.push_back(e);
            out.push_back(std::move(variants));
        }
    }
    return out;
}

// Changes target in place, by the rules of merge_capability_value, and does nothing unless both
// sides are objects. Where values cannot be combined the one in target stays, so callers merge the
// source with precedence first.
void deep_merge_dict(Json& target, const Json& source) {
    if (!target.is_object() || !source.is_object()) return;
    // Merging is most of what the transforms do, mostly of values already
    // there: a scalar equal to the one in place keeps it (the stricter of
    // two equal values is the first), and a new member is appended without
    // a second search of the object.
    Json::object_t& members = target.get_ref<Json::object_t&>();
    if (members.empty()) {
        target = source;
        return;
    }
    for (auto it = source.begin(); it != source.end(); ++it) {
        auto existing = members.find(it.key());
        if (existing == members.end()) {
            // Appends straight to the container beneath the ordered object. This is correct only
            // because find() has just missed: a key already present would be stored twice.
            members.Container::emplace_back(it.key(), *it);
            continue;
        }
        Json& value = existing->second;
        if (value.is_object() && it->is_object()) {
            deep_merge_dict(value, *it);
        } else if (value.type() == it->type() && (value.is_boolean() || value.is_number()) && value == *it) {
            continue;
        } else {
            // value is an input of the merge, so the result is completed before it replaces it.
            Json merged = merge_capability_value(it.key(), &value, &*it);
            value = std::move(merged);
        }
    }
}

namespace {

// Python's sorted(a) == sorted(b), falling back to a == b when the elements
// cannot be ordered.
bool same_elements(const Json& a, const Json& b) {
    if (a.size() != b.size()) return false;
    // Sorts pointers, so no element is copied. [1, 2] and [2, 1] count as the same.
    auto sorted = [](const Json& arr, std::vector<const Json*>& out) {
        for (const auto& e : arr) out.push_back(&e);
        bool orderable = true;
        std::stable_sort(out.begin(), out.end(), [&](const Json* x, const Json* y) {
            int r = 0;
            if (!python_compare(*x, *y, r)) orderable = false;
            return r < 0;
        });
        return orderable;
    };
    std::vector<const Json*> sa, sb;
    if (!sorted(a, sa) || !sorted(b, sb)) return json_equal(a, b);
    for (size_t i = 0; i < sa.size(); ++i)
        if (!json_equal(*sa[i], *sb[i])) return false;
    return true;
}

bool all_strings(const Json& array) {
    for (const auto& e : array)
        if (!e.is_string()) return false;
    return true;
}

}  // namespace

// Removes from target what reference already states. With strip_list_elements, lists of names lose
// the shared names and other lists go only when equal in the same order. Without it a list goes
// only as a whole, when its elements match in any order that can be sorted out.
void strip_dict_duplication(Json& target, const Json& reference, bool strip_list_elements) {
    if (!target.is_object() || !reference.is_object()) return;
    // Keys are gathered here and erased after the loop, because erasing during the iteration would
    // invalidate the iterator.
    std::vector<std::string> remove;
    for (auto it = target.begin(); it != target.end(); ++it) {
        auto ref = reference.find(it.key());
        if (ref == reference.end()) continue;
        Json& value = *it;
        if (value.is_object() && ref->is_object()) {
            strip_dict_duplication(value, *ref, strip_list_elements);
            // An object with nothing left after stripping goes too, so no empty shells remain.
            if (value.empty()) remove.push_back(it.key());
        } else if (value.is_array() && ref->is_array()) {
            // Only lists of names lose elements one by one: a numeric tuple
            // or range is one value, and taking single numbers out of it
            // would change its meaning.
            if (strip_list_elements && all_strings(value) && all_strings(*ref)) {
                // ["A", "B"] against ["B", "C"] keeps ["A"]; if nothing is kept, the whole member
                // goes.
                Json kept = Json::array();
                for (const auto& e : value)
                    if (!contains_equal(*ref, e)) kept.push_back(e);
                if (kept.empty())
                    remove.push_back(it.key());
                else
                    value = std::move(kept);
            } else if (strip_list_elements ? json_equal(value, *ref) : same_elements(value, *ref)) {
                remove.push_back(it.key());
            }
        } else if (json_equal(value, *ref)) {
            remove.push_back(it.key());
        }
    }
    for (const auto& key : remove) target.erase(key);
}

// Accepts a null pointer or a value that is no array and returns an empty list, so callers can
// pass the result of a lookup unchecked.
std::vector<std::string> string_items(const Json* array) {
    std::vector<std::string> out;
    if (!array || !array->is_array()) return out;
    for (const auto& e : *array)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

// The first document in map order that defines the name wins. The result points into the map, so
// it is usable only while the map is left as it is.
std::optional<ProfileAndFile> get_profile_and_file_data(const DocumentMap& map, const std::string& name) {
    for (const auto& [path, doc] : map) {
        auto profiles = doc.find("profiles");
        if (profiles == doc.end() || !profiles->is_object()) continue;
        auto entry = profiles->find(name);
        if (entry != profiles->end()) return ProfileAndFile{&*entry, &doc, &path};
    }
    return std::nullopt;
}

// Returns the first listed block that exists. Of a group of alternatives only the first name is
// tried, and a name without a block is passed over in favour of the next item.
const Json* get_primary_capability_block(const Json& entry, const Json& capabilities) {
    if (!entry.is_object() || !capabilities.is_object()) return nullptr;
    auto caps = entry.find("capabilities");
    if (caps == entry.end() || !caps->is_array()) return nullptr;
    for (const auto& item : *caps) {
        const Json* name = nullptr;
        if (item.is_string())
            name = &item;
        else if (item.is_array() && !item.empty() && item[0].is_string())
            name = &item[0];
        if (!name) continue;
        auto block = capabilities.find(name->get<std::string>());
        if (block != capabilities.end()) return &*block;
    }
    return nullptr;
}

// Orders the files so that one defining a required profile comes before the file requiring it, by
// repeatedly taking files that wait for no other.
std::vector<std::string> get_topologically_sorted_file_keys(const DocumentMap& map) {
    std::vector<std::string> files;
    std::unordered_map<std::string, size_t> defined_in;
    for (const auto& [path, doc] : map) {
        size_t index = files.size();
        files.push_back(path);
        auto profiles = doc.find("profiles");
        if (profiles == doc.end() || !profiles->is_object()) continue;
        for (auto it = profiles->begin(); it != profiles->end(); ++it) defined_in[it.key()] = index;
    }
    std::vector<std::vector<size_t>> successors(files.size());
    std::vector<int> incoming(files.size(), 0);
    // Two files may be linked through several profiles but are counted once. successors and
    // incoming must be updated together, or a count would never drop to zero.
    std::set<std::pair<size_t, size_t>> edges;
    size_t index = 0;
    for (const auto& [path, doc] : map) {
        auto profiles = doc.find("profiles");
        if (profiles != doc.end() && profiles->is_object()) {
            for (const auto& entry : *profiles) {
                if (!entry.is_object()) continue;
                auto required = entry.find("profiles");
                for (const auto& name : string_items(required == entry.end() ? nullptr : &*required)) {
                    auto def = defined_in.find(name);
                    // Names defined nowhere give no link. Neither do names of the same file, which
                    // would otherwise wait for itself.
                    if (def == defined_in.end() || def->second == index) continue;
                    if (edges.insert({def->second, index}).second) {
                        successors[def->second].push_back(index);
                        ++incoming[index];
                    }
                }
            }
        }
        ++index;
    }
    // If file a requires a profile of file b, incoming is 1 for a and 0 for b: b starts in the
    // queue, and emitting it releases a.
    std::deque<size_t> ready;
    for (size_t i = 0; i < files.size(); ++i)
        if (incoming[i] == 0) ready.push_back(i);
    std::vector<bool> emitted(files.size(), false);
    std::vector<std::string> out;
    while (!ready.empty()) {
        size_t f = ready.front();
        ready.pop_front();
        emitted[f] = true;
        out.push_back(files[f]);
        for (size_t s : successors[f])
            if (--incoming[s] == 0) ready.push_back(s);
    }
    // Files in a cycle, and those that depend on one, never reach zero. They follow in map order,
    // so each file still appears exactly once.
    for (size_t i = 0; i < files.size(); ++i)
        if (!emitted[i]) out.push_back(files[i]);
    return out;
}

// One collection: remembers which profiles are being collected (to cut
// cycles) and, for each profile whose computation met no cycle, its finished
// collection and the collection of its required profiles alone. Both are
// pure and reused: a walk that starts at a profile whose required
// profiles' collection is finished takes that collection whole instead of
// walking the chain again, so a chain of N profiles costs N merges, not N
// for each profile of it.
class ProfileCollector::Collector {
  public:
    explicit Collector(const DocumentMap& map) : map_(map) {}

    // The names one walk of required profiles has reached. The names a
    // reused collection covers are listed only when the walk goes on to
    // another name, which a chain of single requirements never does.
    struct Walk {
        // Refers to the caller's set, which must outlive the walk.
        std::set<std::string>& names;
        const Json* unlisted = nullptr;  // entry whose required profiles are reached but not listed
    };

    // The first definition of a profile in map order, through an index
    // built on first use (profile files may hold thousands of profiles).
    const ProfileAndFile* find(const std::string& name) {
        build_index();
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : &it->second;
    }

    // Merges the collections of the names in the given order. All levels share the walk, so a
    // profile required along two paths is merged here once.
    Json required(const std::vector<std::string>& names, Walk& walk) {
        Json result = Json::object();
        for (const auto& name : names) {
            // The name is marked before its parents are followed, which ends a cycle inside one
            // walk. A name without a definition is marked too.
            if (!first_visit(walk, name)) continue;
            const ProfileAndFile* found = find(name);
            if (!found) continue;
            const Json& entry = *found->entry;
            if (!entry.is_object()) continue;
            auto parents = string_items(member(entry, "profiles"));
            if (!parents.empty()) {
                // Reached first, the profile's required profiles are walked
                // exactly as when it was collected itself.
                auto memo = walk.names.size() == 1 ? memo_.find(&entry) : memo_.end();
                if (memo != memo_.end()) {
                    deep_merge_dict(result, memo->second.required);
                    // The names covered by the reused collection are now missing from the set;
                    // first_visit and settle add them before anyone relies on it.
                    walk.unlisted = &entry;
                } else {
                    deep_merge_dict(result, required(parents, walk));
                }
            }
            // profile() starts a walk of its own, so its collection is complete even where this
            // walk has already visited some of the required names.
            deep_merge_dict(result, profile(name, *found->document, entry));
        }
        return result;
    }

    // `name` is the profile's name when known (for the cycle guard and the
    // memo), empty for an entry given directly.
    Json profile(const std::string& name, const Json& document, const Json& entry) {
        if (!name.empty()) {
            if (auto memo = memo_.find(&entry); memo != memo_.end()) return memo->second.collected;
            if (in_progress_.count(name)) {
                // The profile is already being computed further up the call stack. The count tells
                // the callers that their result lacks this part.
                ++cuts_;
                return Json::object();
            }
            in_progress_.insert(name);
        }
        // A result that met a cut depends on where the walk began, so it must not be stored. If A
        // and B require each other, collecting A cuts at A, the counter rises, and neither profile
        // is remembered.
        size_t cuts_before = cuts_;
        std::set<std::string> visited;
        Walk walk{visited};
        Json result = required(string_items(member(entry, "profiles")), walk);
        Json required_only;
        // Copied before the profile's own blocks are merged in, since required() reuses this part
        // alone.
        if (!name.empty() && cuts_ == cuts_before) required_only = result;
        // Block names are looked up in the profile's own document only. They are merged after the
        // required profiles, so where two values cannot be combined the required profile's value
        // stays.
        const Json* blocks = member(document, "capabilities");
        for (const auto& item : parse_profile_capabilities(member_or_null(entry, "capabilities"))) {
            if (item.is_string()) {
                merge_block(result, blocks, item.get<std::string>());
            } else {
                // All alternatives of a group are merged, so the collection demands the sum of
                // them.
                for (const auto& variant : item) merge_block(result, blocks, variant.get<std::string>());
            }
        }
        if (!name.empty()) {
            in_progress_.erase(name);
            if (cuts_ == cuts_before) memo_[&entry] = Memo{std::move(required_only), result};
        }
        return result;
    }

    // Forgets the collections that read `entry` or its blocks: its own and
    // those of the profiles that require it, directly or not. A profile
    // without a collection has none below it either, since collecting a
    // profile collects every profile it requires.
    void changed(const Json& entry) {
        build_index();
        std::vector<const Json*> pending{&entry};
        while (!pending.empty()) {
            const Json* next = pending.back();
            pending.pop_back();
            // Erasing also serves as the visited mark: an entry reached a second time has no
            // collection left, which stops the climb there and ends the loop.
            if (memo_.erase(next) == 0) continue;
            // Walks reach a name's first definition only.
            auto name = names_.find(next);
            if (name == names_.end() || find(name->second)->entry != next) continue;
            auto children = children_.find(name->second);
            if (children != children_.end())
                pending.insert(pending.end(), children->second.begin(), children->second.end());
        }
    }

  private:
    struct Memo {
        Json required;   // the required profiles' collection
        Json collected;  // that with the profile's own blocks
    };

    void build_index() {
        // The index is built once from the map as it is on first use, and changed() does not
        // rebuild it. Adding or moving profiles, or altering which profiles they require, calls
        // for a new collector.
        if (indexed_) return;
        indexed_ = true;
        for (const auto& [path, doc] : map_) {
            auto profiles = doc.find("profiles");
            if (profiles == doc.end() || !profiles->is_object()) continue;
            for (auto it = profiles->begin(); it != profiles->end(); ++it) {
                // try_emplace keeps the first definition of a name, whereas names_ and children_
                // also record later definitions of it.
                index_.try_emplace(it.key(), ProfileAndFile{&*it, &doc, &path});
                names_.emplace(&*it, it.key());
                for (const std::string& parent : string_items(member(*it, "profiles")))
                    children_[parent].push_back(&*it);
            }
        }
    }

    bool first_visit(Walk& walk, const std::string& name) {
        // Must come before the insertion; otherwise a name covered by a reused collection would
        // look new and be walked again.
        settle(walk);
        return walk.names.insert(name).second;
    }

  public:
    // The profile name of an entry of the map, empty for any other value.
    std::string name_of(const Json& entry) {
        // Entries are recognised by address, so a copy of an entry gets an empty name.
        build_index();
        auto it = names_.find(&entry);
        return it == names_.end() ? std::string() : it->second;
    }

    // Lists the names the walk reached through a reused collection.
    void settle(Walk& walk) {
        if (walk.unlisted) {
            // Everything the reused collection covered: the names reachable
            // from the entry's required profiles.
            std::vector<std::string> pending = string_items(member(*walk.unlisted, "profiles"));
            walk.unlisted = nullptr;
            while (!pending.empty()) {
                std::string next = std::move(pending.back());
                pending.pop_back();
                // A name already in the set is not followed again, which also ends cycles.
                // Undefined names are listed as well, just as required() marks them.
                if (!walk.names.insert(next).second) continue;
                const ProfileAndFile* found = find(next);
                if (!found || !found->entry->is_object()) continue;
                for (std::string& parent : string_items(member(*found->entry, "profiles")))
                    pending.push_back(std::move(parent));
            }
        }
    }

  private:
    static const Json* member(const Json& object, const char* key) {
        if (!object.is_object()) return nullptr;
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }
    // Hands out a reference to a static null for a missing member, so the caller always holds a
    // valid value.
    static const Json& member_or_null(const Json& object, const char* key) {
        static const Json null_value;
        const Json* m = member(object, key);
        return m ? *m : null_value;
    }
    // A listed name without a block, or whose block is no object, is skipped silently.
    static void merge_block(Json& result, const Json* blocks, const std::string& name) {
        if (!blocks || !blocks->is_object()) return;
        auto block = blocks->find(name);
        if (block != blocks->end() && block->is_object()) deep_merge_dict(result, *block);
    }

    // Only a reference: the map must outlive the collector, and the pointers in the tables below
    // lead into its documents.
    const DocumentMap& map_;
    bool indexed_ = false;
    std::unordered_map<std::string, ProfileAndFile> index_;
    std::unordered_map<const Json*, std::string> names_;
    std::unordered_map<std::string, std::vector<const Json*>> children_;  // the entries requiring a name
    std::set<std::string> in_progress_;
    std::unordered_map<const Json*, Memo> memo_;  // by entry: a name may be defined in several files
    // Only ever grows; profile() compares it before and after its work to see whether a cycle was
    // cut in between.
    size_t cuts_ = 0;
};

namespace {

// Finds the entry by identity within its own document, for documents that are not part of the map.
std::string name_of_entry(const Json& document, const Json& entry) {
    auto profiles = document.find("profiles");
    if (profiles == document.end() || !profiles->is_object()) return {};
    for (auto it = profiles->begin(); it != profiles->end(); ++it)
        if (&*it == &entry) return it.key();
    return {};
}

}  // namespace

ProfileCollector::ProfileCollector(const DocumentMap& map) : collector_(std::make_unique<Collector>(map)) {}
// Defined here because destroying collector_ needs the complete Collector type, which exists only
// in this source file.
ProfileCollector::~ProfileCollector() = default;

Json ProfileCollector::collect(const Json& document, const Json& entry) {
    std::string name = collector_->name_of(entry);
    // If this finds no name either, profile() runs without the cycle guard and the memo for the
    // entry itself, though its required profiles still use both.
    if (name.empty()) name = name_of_entry(document, entry);
    return collector_->profile(name, document, entry);
}

Json ProfileCollector::collect_required(const std::vector<std::string>& names) {
    std::set<std::string> visited;
    Collector::Walk walk{visited};
    return collector_->required(names, walk);
}

void ProfileCollector::changed(const Json& entry) { collector_->changed(entry); }

// Names already in visited are skipped, and on return the set also holds those reached by this
// call, so one set can serve several calls.
Json collect_required_profiles_capabilities_recursive(const DocumentMap& map,
                                                      const std::vector<std::string>& names,
                                                      std::set<std::string>& visited) {
    ProfileCollector::Collector collector(map);
    ProfileCollector::Collector::Walk walk{visited};
    Json result = collector.required(names, walk);
    // The caller sees visited, so names still pending from a reused collection have to be listed
    // before returning. collect_required throws its set away and can leave this out.
    collector.settle(walk);
    return result;
}

Json collect_required_profiles_capabilities(const DocumentMap& map, const std::vector<std::string>& names) {
    std::set<std::string> visited;
    return collect_required_profiles_capabilities_recursive(map, names, visited);
}

Json collect_profile_capabilities(const DocumentMap& map, const Json& document, const Json& entry) {
    // Builds an index and a memo for this one call. To collect many profiles of the same map, keep
    // one ProfileCollector so that shared requirements are merged once.
    return ProfileCollector(map).collect(document, entry);
}

}  // namespace caplume::profiles
