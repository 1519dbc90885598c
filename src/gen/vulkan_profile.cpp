/*
 * Turns loaded Vulkan profile JSON into VulkanProfile models that hold merged capability views,
 * structure lists, requirements and checks against the registry. Documents go into a database that
 * indexes their profiles by name. Each selected profile then walks its required profiles, gathers
 * their capability blocks in dependency order and merges them through a ProfileBuilder. The
 * builder fills merged views and one view per own block, and the structure lists, requirements and
 * checks are worked out from those finished views. Gathered blocks point into the stored JSON, so
 * the documents must stay loaded and unmoved while profiles are built. Faults inside a profile are
 * mostly logged and skipped, while a bad required member throws and leaves out that profile alone.
 */
#include "gen/vulkan_profile.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <unordered_set>

#include "base/error.h"
#include "base/file_io.h"
#include "base/json_number.h"
#include "base/json_reader.h"
#include "base/logging.h"
#include "base/text.h"
#include "profiles/capability_rules.h"

namespace caplume::gen {

using base::Json;
using base::log_error;

namespace {

// A required-profile walk longer than this can only come from a pathological
// graph (diamonds nested dozens deep repeat profiles exponentially); it is
// cut short so that no input can make the walk run for ever.
constexpr size_t kMaxRequiredProfiles = 4096;

// An lvalue that conditional expressions can bind to when a document has no usable capabilities
// object. Both branches are then const Json, so nothing is copied and pointers taken into the real
// object stay valid.
const Json kEmptyObject = Json::object();
const Json kEmptyArray = Json::array();

// The kinds the merge messages name. A boolean is not an integer here.
const char* kind_name(const Json& v) {
    // Tested ahead of the switch, which would name such a number after the JSON type that stores
    // it rather than as an integer.
    if (base::is_big_integer(v)) return "integer";
    switch (v.type()) {
        case Json::value_t::object:
            return "object";
        case Json::value_t::array:
            return "list";
        case Json::value_t::string:
            return "string";
        case Json::value_t::boolean:
            return "boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer";
        case Json::value_t::number_float:
            return "real";
        case Json::value_t::null:
            return "null";
        default:
            return "other";
    }
}

// Gives null both for a missing member and for a value that is not an object, so callers can look
// up without checking the kind first. The pointer refers into `object` and lasts only as long as
// that value does.
const Json* member(const Json& object, const std::string& name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Appends the blocks of one profile entry's `capabilities` list as found in
// its document's `capabilities` object.
void append_blocks(std::string_view profile, const Json& entry, const Json& document_caps,
                   std::vector<VulkanGatheredBlock>& out) {
    // A missing or wrongly typed list adds nothing and logs nothing here. The VulkanProfile
    // constructor throws for the same fault in the entry it models.
    const Json* list = member(entry, "capabilities");
    if (!list || !list->is_array()) return;
    auto add = [&](const Json& name) {
        if (!name.is_string()) return;
        const std::string& block = name.get_ref<const std::string&>();
        const Json* value = member(document_caps, block);
        // An undefined block name is passed over silently at this point. The constructor reports
        // it later if it stands in a variant list of the profile being built.
        if (!value) return;
        // Stores the address of the block's JSON, not a copy, so the document must outlive the
        // gathered list.
        out.push_back({profile, block, value});
        if (base::log_enabled(base::Level::Debug))
            base::log_debug("- " + std::string(profile) + "::" + block);
    };
    // Variant lists are flattened: ["A", ["B", "C"]] yields the blocks A, B and C in that order.
    // Whatever is built from the result therefore covers all the variants together, not one chosen
    // variant.
    for (const Json& item : *list) {
        if (item.is_array()) {
            for (const Json& name : item) add(name);
        } else {
            add(item);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The database of loaded documents

void VulkanProfilesDatabase::add(Json document) {
    // The document is moved into place before any address is taken, because the index stores
    // pointers to it and to its entries. Documents added earlier must not move in memory when
    // json_files_ grows.
    json_files_.push_back(std::move(document));
    const Json& doc = json_files_.back();
    const Json* profiles = member(doc, "profiles");
    // A document without a profiles object stays stored but adds nothing to the index.
    if (!profiles || !profiles->is_object()) return;
    // A name defined by two documents gets two definitions, in load order. findProfile() and
    // collectProfileCapabilities() use the first, while the requirement walks follow the lists of
    // both.
    for (auto it = profiles->begin(); it != profiles->end(); ++it)
        index_[it.key()].push_back({&doc, &it.value()});
}

// The earliest loaded definition wins. front() is valid because add() pushes a definition in the
// same statement that creates the list.
const VulkanProfilesDatabase::Definition* VulkanProfilesDatabase::findProfile(
    std::string_view profileName) const {
    auto it = index_.find(profileName);
    return it == index_.end() ? nullptr : &it->second.front();
}

// Depth-first walk that appends a name after everything it requires. If A requires B and C, and
// both require D, the result is D, B, D, C, A. Repeats are kept here and removed by the
// VulkanProfile constructor. `stack` holds the path from the first profile down to the current
// one.
void VulkanProfilesDatabase::walk_required(const std::string& name, NameList& stack, NameList& out,
                                           bool& truncated) const {
    // Once the limit is hit, the pending calls all return here or after their loop, so the whole
    // walk unwinds quickly.
    if (truncated) return;
    // A name already on the path closes a cycle. With the path A, B, C and C requiring B, the
    // message shows B -> C -> B. Returning without appending is enough, since the outer visit to
    // that name is still in progress and handles it.
    if (auto on_stack = std::find(stack.begin(), stack.end(), name); on_stack != stack.end()) {
        NameList cycle(on_stack, stack.end());
        cycle.push_back(name);
        log_error("Profile '" + name +
                  "' requires itself through its required profiles: " + base::join(cycle, " -> "));
        return;
    }
    // Checked before the push, while stack.back() is still the profile that asked for this one.
    // The first name of a walk has no such profile and is not reported. An undefined name still
    // ends up in `out`, and collectProfileCapabilities() skips it.
    auto found = index_.find(name);
    if (found == index_.end() && !stack.empty())
        log_error("Profile '" + stack.back() + "' requires profile '" + name +
                  "', which no loaded profile file defines");
    stack.push_back(name);
    if (found != index_.end()) {
        for (const Definition& def : found->second) {
            const Json* required = member(*def.entry, "profiles");
            if (!required) continue;
            // A wrongly typed list is reported and only this definition's requirements are
            // dropped; other definitions of the same name are still followed.
            if (!required->is_array()) {
                log_error("The 'profiles' member of profile '" + name + "' is " + kind_name(*required) +
                          ", expected a list of profile names");
                continue;
            }
            for (const Json& r : *required) {
                if (r.is_string()) {
                    walk_required(r.get_ref<const std::string&>(), stack, out, truncated);
                } else {
                    log_error("The 'profiles' list of profile '" + name + "' holds " + kind_name(r) +
                              ", expected a profile name");
                }
            }
        }
    }
    // Popped before the limit test, so that an empty stack there means `name` is itself the first
    // profile, and otherwise stack.front() is. The message can then name the profile the walk
    // started from.
    stack.pop_back();
    if (truncated) return;
    // Tested before appending, so `out` never grows past kMaxRequiredProfiles. The flag is set
    // before logging and stops the other levels, which keeps the message to one per walk.
    if (out.size() >= kMaxRequiredProfiles) {
        truncated = true;
        log_error("Profile '" + (stack.empty() ? name : stack.front()) + "' requires more than " +
                  std::to_string(kMaxRequiredProfiles) +
                  " profiles (counting repeats); the rest are ignored");
        return;
    }
    out.push_back(name);
}

// Returns the first cycle met, with its starting name repeated at the end, as in B, C, B, or
// nothing when there is none. It logs nothing, leaving the use of the result to the caller.
std::optional<NameList> VulkanProfilesDatabase::findRequiredProfileCycle(std::string_view profileName) const {
    // Depth-first with the path on a stack; a profile whose requirements
    // were all walked without meeting the path is never walked again, so the
    // search is linear in the number of requirements.
    NameSet finished;
    NameList path;
    std::optional<NameList> cycle;
    auto walk = [&](auto& self, const std::string& name) -> void {
        // After a cycle is found the loops still run on in the outer calls, but each further visit
        // returns here, so the first result is not overwritten.
        if (cycle || finished.contains(name)) return;
        if (auto on_path = std::find(path.begin(), path.end(), name); on_path != path.end()) {
            // Copies the part of the path that forms the cycle now, because the path is popped as
            // the calls unwind. Names leading into the cycle are left out.
            cycle.emplace(on_path, path.end());
            cycle->push_back(name);
            return;
        }
        auto found = index_.find(name);
        // An undefined name has no requirements to follow, so it cannot be part of a cycle.
        if (found == index_.end()) return;
        path.push_back(name);
        for (const Definition& def : found->second) {
            const Json* required = member(*def.entry, "profiles");
            // Malformed lists are passed over without a message; walk_required() is the one that
            // logs them.
            if (!required || !required->is_array()) continue;
            for (const Json& r : *required)
                if (r.is_string()) self(self, r.get_ref<const std::string&>());
        }
        path.pop_back();
        // Marked only after leaving the path. Marking on entry would make the test at the top
        // return before the cycle check could see a name that is still on the path.
        finished.insert(name);
    };
    walk(walk, std::string(profileName));
    return cycle;
}

// The result keeps repeated names and ends, unless the walk was cut short, with the profile
// itself. Callers that want each profile once must remove the repeats and keep the first place of
// each.
NameList VulkanProfilesDatabase::collectRequiredProfiles(std::string_view profileName) const {
    NameList out;
    NameList stack;
    bool truncated = false;
    walk_required(std::string(profileName), stack, out, truncated);
    if (base::log_enabled(base::Level::Debug)) {
        std::string head = "Required profiles by the " + std::string(profileName) + " profile:";
        // The profile's own name is in the list, so a single entry means that it requires nothing.
        // The loop below leaves out the last entry for the same reason.
        if (out.size() <= 1) {
            base::log_debug(head + " None");
        } else {
            base::log_debug(head);
            for (size_t i = 0; i + 1 < out.size(); ++i) base::log_debug("- " + out[i]);
        }
    }
    return out;
}

// Blocks come out in the order of the names given. That order matters to the caller, because a
// later block's scalar replaces an earlier one when they are merged.
std::vector<VulkanGatheredBlock> VulkanProfilesDatabase::collectProfileCapabilities(
    const NameList& profileNames) const {
    std::vector<VulkanGatheredBlock> out;
    if (base::log_enabled(base::Level::Debug) && !profileNames.empty())
        base::log_debug("Required capabilities blocks by the " + profileNames.back() + " profile:");
    for (const std::string& name : profileNames) {
        auto found = index_.find(name);
        // Names without a definition are skipped in silence, since the walk that produced them has
        // already logged them.
        if (found == index_.end()) continue;
        const Definition& def = found->second.front();
        // Block names are resolved in the document that defines the profile, so two files may use
        // the same block name for different content.
        const Json* caps = member(*def.document, "capabilities");
        // Passes the index's own key instead of `name`, so the view of the profile name refers to
        // the database and not to the caller's list.
        append_blocks(found->first, *def.entry, caps ? *caps : kEmptyObject, out);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Building one profile

namespace {

// Bits for the mask given to merge_block(), one for each section of a block. They can be combined,
// so kExtensions | kFeatures is 3, and kAllSections is the sum 1 + 2 + 4 + 8 + 16 + 32. A new
// section needs its own bit and a larger kAllSections.
enum Section : unsigned {
    kExtensions = 1,
    kFeatures = 2,
    kProperties = 4,
    kFormats = 8,
    kQueueFamilies = 16,
    kVideoProfiles = 32,
    kAllSections = 63,
};

// The work of one VulkanProfile construction: merging blocks into views,
// structure lists, requirements and checks. Messages are logged once per
// profile even when a block reaches several views.
class ProfileBuilder {
  public:
    // Holds both arguments by reference and writes straight into the profile, so a builder must
    // not outlive either of them.
    ProfileBuilder(const VulkanRegistry& registry, VulkanProfile& profile) : reg_(registry), p_(profile) {}

    // The full text is the key for repeats, so two messages that differ only in the block they
    // name are both logged. Warnings share the same set.
    void report(std::string message) {
        if (reported_.insert(message).second) log_error(message);
    }
    void warn_once(std::string message) {
        if (reported_.insert(message).second) base::log_warning(message);
    }
    // A name from a profile in a message: cut when long, control characters shown.
    static std::string quoted(std::string_view name) {
        // The limit is 80 bytes of the original name. A 100-byte name gives its first 80 bytes and
        // then three dots, which stand outside the written string.
        std::string out;
        base::write_json_string(out, name.substr(0, 80));
        return name.size() > 80 ? out + "..." : out;
    }

    void merge_block(VulkanProfileCapabilities& view, const VulkanGatheredBlock& block, unsigned sections);

    // These three read split_capabilities and apiVersionNumber, so they must run after the
    // constructor has filled both.
    void build_structs();
    void build_requirements();
    void validate();

  private:
    // Says where a value came from, for messages. where("formats") reads: in the 'formats' of
    // capabilities block 'B' of profile 'P'. Since that text is part of the message, the same
    // fault in another block is logged separately.
    struct BlockContext {
        std::string_view profile;
        std::string_view block;
        std::string where(std::string_view section) const {
            return "in the '" + std::string(section) + "' of capabilities block '" + std::string(block) +
                   "' of profile '" + std::string(profile) + "'";
        }
    };
    struct VideoIdentity {
        std::string name;
        const VulkanVideoCodec* codec = nullptr;
    };

    // The generators' deep merge: objects member by member, lists
    // concatenated, a scalar replaced by the later scalar, an integer and a
    // real giving a real; a kind conflict keeps the earlier value.
    void deep_merge(Json& dst, const Json& src);
    void merge_value(const std::string& key, Json& dst, const Json& src);

    // A copy of `value` keeping only its members that are objects (the
    // others are reported); `what` names the value in messages.
    Json object_of_objects(const Json& value, const std::string& what);

    // The merge functions below share one policy: a section of the wrong kind is reported and
    // dropped whole, a bad entry is reported and dropped alone, and the rest of the block is still
    // merged.
    void merge_extensions(VulkanProfileCapabilities& view, const Json& section, const BlockContext& ctx);
    void merge_structures(OrderedMap<Json>& map, const Json& section, const char* name,
                          const BlockContext& ctx);
    void merge_formats(VulkanProfileCapabilities& view, const Json& section, const BlockContext& ctx);
    void merge_queue_families(VulkanProfileCapabilities& view, const Json& section, const BlockContext& ctx);
    void merge_video_profiles(VulkanProfileCapabilities& view, const Json& section, const BlockContext& ctx);
    const VideoIdentity& video_identity(const Json& videoProfile);

    // Structure lists.
    const VulkanStruct* chainable(const std::string& name, std::string_view base);
    // Keeps the order of first use and compares addresses, so one structure reached under two
    // names is listed once if the registry gives the same object for both. Null is ignored, which
    // lets callers pass a failed lookup straight in.
    void add_struct(StructList& list, const VulkanStruct* s) {
        if (s && std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
    }
    // The order of the names is the order of preference. Null means the registry knows none of
    // them.
    const VulkanStruct* first_struct(std::initializer_list<std::string_view> names) {
        for (std::string_view n : names)
            if (const VulkanStruct* s = reg_.structs.find(n)) return s;
        return nullptr;
    }

    void validate_struct_dependencies(const VulkanProfileCapabilities& view, std::string_view blockName);
    void validate_video_profiles(const VulkanProfileCapabilities& view);
    bool struct_matches(std::string_view name, std::string_view wanted) const;
    template <class Map>
    bool struct_in(std::string_view name, const Map& names) const;

    const VulkanRegistry& reg_;
    VulkanProfile& p_;
    std::unordered_set<std::string> reported_;
    // Keyed by the address of the video profile's JSON. The same block is merged into
    // doc_capabilities and again into its own split view, and the second merge finds the identity
    // here. The keyed values must therefore stay in place while the builder lives.
    std::unordered_map<const Json*, VideoIdentity> videos_;
    // Remembers lookups by structure name and base together. A null result is remembered as well,
    // so a failed lookup is not repeated.
    std::unordered_map<std::string, const VulkanStruct*> chainable_;
};

void ProfileBuilder::merge_value(const std::string& key, Json& dst, const Json& src) {
    const char* src_kind = kind_name(src);
    const char* dst_kind = kind_name(dst);
    // Objects merge only into objects. In any other pairing the earlier value stays as it was and
    // the clash is reported.
    if (src.is_object()) {
        if (dst.is_object()) {
            deep_merge(dst, src);
        } else {
            report(std::string("Data type confict during profile capability data merge (src is '") +
                   src_kind + "', dst is '" + dst_kind + "')");
        }
        return;
    }
    if (src.is_array() && dst.is_array()) {
        // Lists combine as requirements do everywhere else (flag sets as a
        // union, ranges widened, numeric tuples element by element), so a
        // flag required by two blocks is listed once.
        dst = profiles::merge_capability_value(key, &dst, &src);
        // Merged flag sets are shown and emitted in flag order whichever
        // block listed them first (the merge keeps a list that gains nothing
        // as it was written).
        if (dst.is_array() && !dst.empty() && dst[0].is_string())
            dst = profiles::sort_flag_list(std::move(dst));
        return;
    }
    if (src_kind == dst_kind) {
        dst = src;
        return;
    }
    // When an integer meets a real, the later value wins but the result is stored as a real: 1.5
    // followed by 2 gives 2.0, and 4 followed by 2.5 gives 2.5.
    if ((src.is_number_float() && dst.is_number_integer()) ||
        (src.is_number_integer() && dst.is_number_float())) {
        dst = src.get<double>();
        return;
    }
    // What remains is a true clash of kinds, such as true followed by 1. The earlier value, here
    // true, is kept.
    report("'" + key + "' data type conflict during profile capability data merge (src is '" + src_kind +
           "', dst is '" + dst_kind + "')");
}

// Both arguments must be objects, which the callers check first. Merging {"b": 3, "c": 4} into
// {"a": 1, "b": 2} gives a = 1, b = 3, c = 4. Nested objects come back here through merge_value().
void ProfileBuilder::deep_merge(Json& dst, const Json& src) {
    for (auto it = src.begin(); it != src.end(); ++it) {
        auto d = dst.find(it.key());
        if (d == dst.end()) {
            dst.emplace(it.key(), Json(it.value()));
        } else {
            merge_value(it.key(), *d, it.value());
        }
    }
}

Json ProfileBuilder::object_of_objects(const Json& value, const std::string& what) {
    bool clean = true;
    // The common case, where each member is an object, returns a plain copy. The filtered object
    // is built only when something has to be dropped.
    for (const Json& v : value)
        if (!v.is_object()) clean = false;
    if (clean) return value;
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it->is_object()) {
            out.emplace(it.key(), Json(it.value()));
        } else {
            report("Structure '" + it.key() + "' " + what + " is " + kind_name(*it) + ", expected an object");
        }
    }
    return out;
}

void ProfileBuilder::merge_extensions(VulkanProfileCapabilities& view, const Json& section,
                                      const BlockContext& ctx) {
    if (!section.is_object()) {
        report(std::string("Data type confict during profile capability data merge (src is '") +
               kind_name(section) + "', dst is 'object')");
        return;
    }
    for (auto it = section.begin(); it != section.end(); ++it) {
        const std::string& name = it.key();
        const VulkanExtension* ext = reg_.extensions.find(name);
        if (!ext) {
            // A device export may list extensions newer than the registry:
            // the requirement stays, checked by name on the device (as a
            // device extension, the registry cannot say which kind it is).
            // Dropping it would report the profile supported where it is not.
            warn_once("Extension " + quoted(name) + " is not in the registry: profile '" + p_.key +
                      "' is supported only where the device offers an extension of that name");
        }
        // The generated code writes the version into a uint32_t field; any
        // other value is reported and the extension still required.
        uint32_t version = 0;
        // The first test covers values stored as unsigned and the second those stored as signed.
        // Both check the range before narrowing: 4294967295 is accepted, while 4294967296 and -1
        // are reported and leave the version at 0.
        const Json& v = it.value();
        if (v.is_number_unsigned() && v.get<uint64_t>() <= std::numeric_limits<uint32_t>::max()) {
            version = static_cast<uint32_t>(v.get<uint64_t>());
        } else if (v.is_number_integer() && v.get<int64_t>() >= 0 &&
                   v.get<int64_t>() <= std::numeric_limits<uint32_t>::max()) {
            version = static_cast<uint32_t>(v.get<int64_t>());
        } else {
            report("Specification version of extension '" + name + "' " + ctx.where("extensions") + " is " +
                   base::write_json_compact(v) + ", expected an unsigned 32-bit integer");
        }
        // The name goes into `extensions` whatever its type, because the structure checks and
        // build_requirements() read that map. The instance and device maps are a split of the same
        // names. If a later block names the extension again, its version replaces the earlier one.
        view.extensions.insert_or_assign(name, version);
        if (!ext) {
            view.deviceExtensions.insert_or_assign(name, version);
        } else if (ext->type == "instance") {
            view.instanceExtensions.insert_or_assign(name, version);
        } else if (ext->type == "device") {
            view.deviceExtensions.insert_or_assign(name, version);
        } else {
            // Such an extension stays in `extensions` but is in neither the instance nor the
            // device map.
            report("Extension '" + name + "' has invalid type '" + ext->type + "'");
        }
    }
}

// Serves both the features and the properties sections, which have the same shape of structure
// name to object. `name` is used only in messages.
void ProfileBuilder::merge_structures(OrderedMap<Json>& map, const Json& section, const char* name,
                                      const BlockContext& ctx) {
    if (!section.is_object()) {
        report(std::string("Data type confict during profile capability data merge (src is '") +
               kind_name(section) + "', dst is 'object')");
        return;
    }
    for (auto it = section.begin(); it != section.end(); ++it) {
        if (!it->is_object()) {
            report("Structure '" + it.key() + "' " + ctx.where(name) + " is " + kind_name(*it) +
                   ", expected an object");
            continue;
        }
        auto [slot_ptr, inserted] = map.try_emplace(it.key());
        auto& slot = *slot_ptr;
        // A new slot is still an empty value and not an object, so the first block's structure is
        // assigned whole. deep_merge() is only for slots that already hold one.
        if (inserted) {
            slot = it.value();
        } else {
            deep_merge(slot, it.value());
        }
    }
}

void ProfileBuilder::merge_formats(VulkanProfileCapabilities& view, const Json& section,
                                   const BlockContext& ctx) {
    if (!section.is_object()) {
        report(std::string("Data type confict during profile capability data merge (src is '") +
               kind_name(section) + "', dst is 'object')");
        return;
    }
    for (auto it = section.begin(); it != section.end(); ++it) {
        if (!it->is_object()) {
            report("Format '" + it.key() + "' " + ctx.where("formats") + " is " + kind_name(*it) +
                   ", expected an object");
            continue;
        }
        // A format maps structure names to objects. Members that are not objects are filtered out
        // before the merge, so they can neither enter the view nor clash with a structure merged
        // earlier.
        Json value = object_of_objects(it.value(), "of format '" + it.key() + "' " + ctx.where("formats"));
        auto [slot_ptr, inserted] = view.formats.try_emplace(it.key());
        auto& slot = *slot_ptr;
        if (inserted) {
            slot = std::move(value);
        } else {
            deep_merge(slot, value);
        }
    }
}

void ProfileBuilder::merge_queue_families(VulkanProfileCapabilities& view, const Json& section,
                                          const BlockContext& ctx) {
    if (!section.is_array()) {
        report(std::string("Data type confict during profile capability data merge (src is '") +
               kind_name(section) + "', dst is 'list')");
        return;
    }
    for (const Json& entry : section) {
        if (!entry.is_object()) {
            report("A queue family " + ctx.where("queueFamiliesProperties") + " is " + kind_name(entry) +
                   ", expected an object");
            continue;
        }
        // Queue families have no name to match on, so they are appended and never merged. Two
        // blocks with one family each give two entries, which is why a profile's blocks must not
        // be gathered twice.
        view.queueFamiliesProperties.push_back(
            object_of_objects(entry, "of a queue family " + ctx.where("queueFamiliesProperties")));
    }
}

const ProfileBuilder::VideoIdentity& ProfileBuilder::video_identity(const Json& videoProfile) {
    // The reference returned stays valid as more entries are added, because std::unordered_map
    // does not move its elements when it rehashes.
    auto [it, inserted] = videos_.try_emplace(&videoProfile);
    if (inserted) {
        // The name lookup already finds the codec and logs what it cannot
        // recognise; the codec lookup that follows would log the same lines
        // again, so it runs silenced.
        it->second.name = reg_.getVideoProfileNameFromVideoProfile(videoProfile);
        // Restores the level in the destructor, so that it comes back even if the codec lookup
        // throws. `previous` is initialised before the constructor body turns logging off, and so
        // holds the real level.
        struct Silence {
            base::Level previous = base::level();
            Silence() { base::set_level(base::Level::Off); }
            ~Silence() { base::set_level(previous); }
        } silence;
        it->second.codec = &reg_.getVideoCodecFromVideoProfile(videoProfile);
    }
    return it->second;
}

void ProfileBuilder::merge_video_profiles(VulkanProfileCapabilities& view, const Json& section,
                                          const BlockContext& ctx) {
    if (!section.is_array()) {
        report(std::string("Data type confict during profile capability data merge (src is '") +
               kind_name(section) + "', dst is 'list')");
        return;
    }
    const std::string where = ctx.where("videoProfiles");
    for (const Json& vp : section) {
        if (!vp.is_object()) {
            report("A video profile " + where + " is " + kind_name(vp) + ", expected an object");
            continue;
        }
        const VideoIdentity& id = video_identity(vp);
        // Entries are joined by the name the registry derives from them, within a block and across
        // blocks. The first one supplies the `profile` part; later ones with that name only add
        // capabilities and formats.
        auto [slot_ptr, inserted] = view.videoProfilesByName.try_emplace(id.name);
        auto& slot = *slot_ptr;
        if (inserted) {
            slot.name = id.name;
            slot.codec = id.codec;
            const Json* profile = member(vp, "profile");
            Json profile_copy = Json::object();
            if (profile && profile->is_object()) {
                profile_copy =
                    object_of_objects(*profile, "of the profile of video profile '" + id.name + "' " + where);
            } else if (profile) {
                report("The profile of video profile '" + id.name + "' " + where + " is " +
                       kind_name(*profile) + ", expected an object");
            }
            // All three members are created at once, with empty values where needed. The merges
            // below and the later passes can then count on an object for capabilities and a list
            // for formats.
            slot.json = Json::object();
            slot.json.emplace("profile", std::move(profile_copy));
            slot.json.emplace("capabilities", Json::object());
            slot.json.emplace("formats", Json::array());
            // Stores the address of the map's element. Elements must therefore stay in place when
            // more video profiles are added and when the finished view is moved into
            // split_capabilities.
            view.videoProfiles.push_back(&slot);
        }
        if (const Json* caps = member(vp, "capabilities")) {
            if (caps->is_object()) {
                // Filtered first, then merged, so capabilities of the same video profile from
                // several blocks combine structure by structure.
                deep_merge(slot.json["capabilities"],
                           object_of_objects(
                               *caps, "of the capabilities of video profile '" + id.name + "' " + where));
            } else {
                report("The capabilities of video profile '" + id.name + "' " + where + " are " +
                       kind_name(*caps) + ", expected an object");
            }
        }
        if (const Json* formats = member(vp, "formats")) {
            if (formats->is_array()) {
                // Formats are appended without comparing them to those already listed, unlike the
                // capabilities above, which merge.
                Json& list = slot.json["formats"];
                for (const Json& f : *formats) {
                    if (f.is_object()) {
                        list.push_back(
                            object_of_objects(f, "of a format of video profile '" + id.name + "' " + where));
                    } else {
                        report("A format of video profile '" + id.name + "' " + where + " is " +
                               kind_name(f) + ", expected an object");
                    }
                }
            } else {
                report("The formats of video profile '" + id.name + "' " + where + " are " +
                       kind_name(*formats) + ", expected a list");
            }
        }
    }
}

// Merges the chosen sections of one block into one view. Sections outside the mask are not
// examined, so their faults are not reported by that call. Calling it again with another view
// repeats the work but not the messages.
void ProfileBuilder::merge_block(VulkanProfileCapabilities& view, const VulkanGatheredBlock& block,
                                 unsigned sections) {
    const Json& b = *block.value;
    if (!b.is_object()) {
        report("Capabilities block '" + std::string(block.block) + "' of profile '" +
               std::string(block.profile) + "' is " + kind_name(b) + ", expected an object");
        return;
    }
    BlockContext ctx{block.profile, block.block};
    if (const Json* s = member(b, "extensions"); s && (sections & kExtensions))
        merge_extensions(view, *s, ctx);
    if (const Json* s = member(b, "features"); s && (sections & kFeatures))
        merge_structures(view.features, *s, "features", ctx);
    if (const Json* s = member(b, "properties"); s && (sections & kProperties))
        merge_structures(view.properties, *s, "properties", ctx);
    if (const Json* s = member(b, "formats"); s && (sections & kFormats)) merge_formats(view, *s, ctx);
    if (const Json* s = member(b, "queueFamiliesProperties"); s && (sections & kQueueFamilies))
        merge_queue_families(view, *s, ctx);
    if (const Json* s = member(b, "videoProfiles"); s && (sections & kVideoProfiles))
        merge_video_profiles(view, *s, ctx);
}

// ---------------------------------------------------------------------------
// Structure lists

const VulkanStruct* ProfileBuilder::chainable(const std::string& name, std::string_view base) {
    // The newline keeps the two parts apart. Without it, name "AB" with base "C" and name "A" with
    // base "BC" would share one key.
    std::string key = name;
    key += '\n';
    key += base;
    auto [it, inserted] = chainable_.try_emplace(std::move(key), nullptr);
    if (inserted) it->second = reg_.getChainableStructDef(name, base);
    return it->second;
}

// Works from split_capabilities, so the lists cover the profile's own blocks, variants included,
// and not the blocks of its required profiles.
void ProfileBuilder::build_structs() {
    VulkanProfileStructs& out = p_.structs;
    // The KHR spelling is tried first in each of these lookups. A null result is harmless, because
    // add_struct() ignores it.
    const VulkanStruct* features2 =
        first_struct({"VkPhysicalDeviceFeatures2KHR", "VkPhysicalDeviceFeatures2"});
    const VulkanStruct* properties2 =
        first_struct({"VkPhysicalDeviceProperties2KHR", "VkPhysicalDeviceProperties2"});
    const VulkanStruct* queue2 = first_struct({"VkQueueFamilyProperties2KHR", "VkQueueFamilyProperties2"});
    const VulkanStruct* format2 = first_struct({"VkFormatProperties2KHR", "VkFormatProperties2"});
    const VulkanStruct* format3 = reg_.structs.find("VkFormatProperties3KHR");

    for (const auto& split : p_.split_capabilities) {
        const VulkanProfileCapabilities& view = split.value;
        for (const auto& s : view.features) {
            // VkPhysicalDeviceFeatures has no sType or pNext and cannot be chained itself; it is a
            // member of the Features2 structure. Both names therefore lead to that one entry.
            // Properties follow the same pattern below.
            if (s.key == "VkPhysicalDeviceFeatures" || s.key == "VkPhysicalDeviceFeatures2KHR")
                add_struct(out.feature, features2);
            else
                add_struct(out.feature, chainable(s.key, "VkPhysicalDeviceFeatures2"));
        }
        for (const auto& s : view.properties) {
            if (s.key == "VkPhysicalDeviceProperties" || s.key == "VkPhysicalDeviceProperties2KHR")
                add_struct(out.property, properties2);
            else
                add_struct(out.property, chainable(s.key, "VkPhysicalDeviceProperties2"));
        }
        // Queue families and formats: over the union of the structure names
        // of all entries of the block, in order of first use.
        NameList names;
        // Gathers member names without repeats. `names` is shared by the queue family pass and the
        // format pass, so it has to be cleared between them.
        auto collect = [&names](const Json& object) {
            for (auto it = object.begin(); it != object.end(); ++it)
                if (std::find(names.begin(), names.end(), it.key()) == names.end()) names.push_back(it.key());
        };
        for (const Json& q : view.queueFamiliesProperties) collect(q);
        for (const std::string& n : names) {
            if (n == "VkQueueFamilyProperties" || n == "VkQueueFamilyProperties2KHR")
                add_struct(out.queueFamily, queue2);
            else
                add_struct(out.queueFamily, chainable(n, "VkQueueFamilyProperties2"));
        }
        names.clear();
        for (const auto& f : view.formats) collect(f.value);
        for (const std::string& n : names) {
            // Any of these names brings in both the second and the third format structure. When
            // the registry has no VkFormatProperties3KHR, the null lookup adds nothing.
            if (n == "VkFormatProperties" || n == "VkFormatProperties2KHR" || n == "VkFormatProperties3KHR") {
                add_struct(out.format, format2);
                add_struct(out.format, format3);
            } else {
                add_struct(out.format, chainable(n, "VkFormatProperties2"));
            }
        }
        for (const VulkanProfileVideoProfile* vp : view.videoProfiles) {
            // Fresh lists for each video profile, because the results are stored under its name
            // and not pooled over the block as the other lists are.
            StructList info, caps, formats;
            const Json& profile = vp->profile();
            for (auto it = profile.begin(); it != profile.end(); ++it)
                add_struct(info, chainable(it.key(), "VkVideoProfileInfoKHR"));
            const Json& capabilities = vp->capabilities();
            for (auto it = capabilities.begin(); it != capabilities.end(); ++it)
                add_struct(caps, chainable(it.key(), "VkVideoCapabilitiesKHR"));
            for (const Json& f : vp->formats())
                for (auto it = f.begin(); it != f.end(); ++it)
                    add_struct(formats, chainable(it.key(), "VkVideoFormatPropertiesKHR"));
            out.videoProfileInfo.insert_or_assign(vp->name, std::move(info));
            out.videoCapability.insert_or_assign(vp->name, std::move(caps));
            out.videoFormat.insert_or_assign(vp->name, std::move(formats));
        }
    }
}

// ---------------------------------------------------------------------------
// Compile-time requirements and checks

void ProfileBuilder::build_requirements() {
    // An empty version name, or one the registry does not know, adds no version requirement. The
    // profile is kept and the fault only reported.
    const std::string& versionName = p_.apiVersionNumber.versionName;
    if (!versionName.empty() && reg_.versions.contains(versionName)) {
        p_.versionRequirements.push_back(versionName);
    } else {
        report("No version '" + p_.apiVersion + "' found in registry required by profile '" + p_.key + "'");
    }
    // Reads the profile's own blocks. Extensions that come only from required profiles are not
    // listed here.
    for (const auto& split : p_.split_capabilities) {
        for (const auto& ext : split.value.extensions) {
            // Unknown extensions were reported when merged; the library
            // checks them by name.
            if (reg_.extensions.contains(ext.key)) p_.extensionRequirements.push_back(ext.key);
        }
    }
}

// A structure is accepted when its core version is no later than the profile's API version, or
// when the view requires at least one extension that defines it. Anything else is reported, not
// removed.
void ProfileBuilder::validate_struct_dependencies(const VulkanProfileCapabilities& view,
                                                  std::string_view blockName) {
    // Each name is tested once per view, however many queue families or formats use it. The views
    // refer to keys held by `view`, which outlives this set.
    std::unordered_set<std::string_view> tested;
    auto test = [&](const std::string& name) {
        if (!tested.insert(name).second) return;
        const VulkanStruct* s = reg_.structs.find(name);
        if (!s) {
            // The text does not name the block, so a structure missing from the registry is logged
            // once even though several views are checked.
            report("Struct '" + name + "' in profile '" + p_.key + "' does not exist in the registry");
            return;
        }
        // With a profile at API version 1.3, a structure from version 1.2 passes here. With a
        // profile at 1.1, it needs one of its extensions.
        if (s->definedByVersion && *s->definedByVersion <= p_.apiVersionNumber) return;
        for (const std::string& ext : s->definedByExtensions)
            if (view.extensions.contains(ext)) return;
        const std::string block(blockName);
        // The branches differ only in wording, depending on whether the registry lists a version,
        // extensions, both or neither for the structure.
        if (s->definedByVersion && !s->definedByExtensions.empty()) {
            const VulkanVersionNumber& v = *s->definedByVersion;
            report("Unexpected required struct '" + name + "' in profile '" + p_.key +
                   "', this struct requires API version '" + std::to_string(v.major) + "." +
                   std::to_string(v.minor) + "' or an extension '" +
                   base::join(s->definedByExtensions, ", ") +
                   "' which are not required in the capabilities block '" + block + "'.\n");
        } else if (!s->definedByExtensions.empty()) {
            report("Unexpected required struct '" + name + "' in profile '" + p_.key +
                   "', this struct requires an extension '" + base::join(s->definedByExtensions, ", ") +
                   "' which is not required in the capabilities block '" + block + "'.\n");
        } else if (s->definedByVersion) {
            const VulkanVersionNumber& v = *s->definedByVersion;
            report("Unexpected required struct '" + name + "' in profile '" + p_.key +
                   "', this struct requires API version '" + std::to_string(v.major) + "." +
                   std::to_string(v.minor) + "' which is not required in the capabilities block '" + block +
                   "'.\n");
        } else {
            report("Unexpected required struct '" + name + "' in capabilities block '" + block +
                   "' of profile '" + p_.key + "'.\n");
        }
    };
    auto test_keys = [&](const Json& object) {
        for (auto it = object.begin(); it != object.end(); ++it) test(it.key());
    };
    for (const auto& s : view.features) test(s.key);
    for (const auto& s : view.properties) test(s.key);
    for (const Json& q : view.queueFamiliesProperties) test_keys(q);
    for (const VulkanProfileVideoProfile* vp : view.videoProfiles) {
        test_keys(vp->profile());
        test_keys(vp->capabilities());
        for (const Json& f : vp->formats()) test_keys(f);
    }
}

// Compares the name itself, then the aliases of the structure it resolves to, so a KHR name and
// its core name are accepted for each other. A name unknown to the registry matches only itself.
bool ProfileBuilder::struct_matches(std::string_view name, std::string_view wanted) const {
    if (name == wanted) return true;
    if (const VulkanStruct* s = reg_.structs.find(name))
        for (const std::string& alias : *s->aliases)
            if (alias == wanted) return true;
    return false;
}

// The same alias rule as struct_matches(), but against a whole set or map of names. It needs only
// a contains() that accepts a string.
template <class Map>
bool ProfileBuilder::struct_in(std::string_view name, const Map& names) const {
    if (names.contains(name)) return true;
    if (const VulkanStruct* s = reg_.structs.find(name))
        for (const std::string& alias : *s->aliases)
            if (names.contains(alias)) return true;
    return false;
}

void ProfileBuilder::validate_video_profiles(const VulkanProfileCapabilities& view) {
    for (const VulkanProfileVideoProfile* vp : view.videoProfiles) {
        const VulkanVideoCodec& codec = *vp->codec;
        // Starts with the quote that closes the structure name, since it is appended directly
        // after that name in the messages.
        const std::string in_profile = "' in video profile '" + vp->name + "' in profile '" + p_.key + "'.";
        const Json& profile = vp->profile();
        // Allowed here are the base structure of the chain and those the codec lists. The
        // capabilities and formats below follow the same rule with their own base structure.
        for (auto it = profile.begin(); it != profile.end(); ++it)
            if (!struct_matches(it.key(), "VkVideoProfileInfoKHR") &&
                !struct_in(it.key(), codec.profileStructs))
                report("Unexpected video profile info structure '" + it.key() + in_profile);
        const Json& capabilities = vp->capabilities();
        for (auto it = capabilities.begin(); it != capabilities.end(); ++it)
            if (!struct_matches(it.key(), "VkVideoCapabilitiesKHR") &&
                !struct_in(it.key(), codec.capabilities))
                report("Unexpected video capability structure '" + it.key() + in_profile);
        // Each category matched by the format is checked on its own, so a structure known to one
        // category but not to another is reported for the latter. A format that matches no
        // category is not checked.
        for (const Json& format : vp->formats()) {
            for (const VulkanVideoFormat* category :
                 codec.getVideoFormatCategoriesForFormat(format, capabilities, reg_)) {
                for (auto it = format.begin(); it != format.end(); ++it)
                    if (!struct_matches(it.key(), "VkVideoFormatPropertiesKHR") &&
                        !struct_in(it.key(), category->properties))
                        report("Unexpected video format properties structure '" + it.key() +
                               "' for video format category '" + category->name + in_profile);
            }
        }
    }
}

void ProfileBuilder::validate() {
    // merge_capabilities holds only extensions and features, but from the whole chain, so an
    // extension from a required profile can satisfy a feature structure here. The split views
    // below are stricter, because each must name the needed extension or be covered by the version
    // itself.
    validate_struct_dependencies(p_.merge_capabilities, "MERGE");
    for (const auto& split : p_.split_capabilities) {
        validate_struct_dependencies(split.value, split.key);
        validate_video_profiles(split.value);
    }
}

// The kinds a profile entry's required members must have.
enum class Expect { String, Integer, List };

// Reads a required member of a profile entry; the profile cannot be modelled
// when it is missing or of another kind.
const Json& required_member(const std::string& profile, const Json& entry, const char* name, Expect expect) {
    const Json* m = member(entry, name);
    // Throws instead of reporting, because the constructor cannot go on without the value.
    // parseProfiles() catches the error and leaves out only this profile.
    if (!m) throw base::Error("Profile '" + profile + "' lacks the required member '" + name + "'");
    bool ok = expect == Expect::String    ? m->is_string()
              : expect == Expect::Integer ? base::is_json_integer(*m)
                                          : m->is_array();
    if (!ok) {
        const char* expected = expect == Expect::String    ? "a string"
                               : expect == Expect::Integer ? "an integer"
                                                           : "a list";
        throw base::Error("Profile '" + profile + "' has a '" + name + "' member that is " + kind_name(*m) +
                          ", expected " + expected);
    }
    // The reference points into `entry`, so callers copy what they want to keep.
    return *m;
}

}  // namespace

// Runs in a fixed order: required members, fallback and block references, the API version, the
// chain of required profiles, the merged views, the split views, and last the builder's passes
// over them. The registry's address is kept, so it must outlive the profile.
VulkanProfile::VulkanProfile(const VulkanRegistry& registry, const VulkanProfilesDatabase& database,
                             std::string_view name, const Json& entry, const Json& capabilities)
    : registry(&registry), key(name) {
    if (!entry.is_object())
        throw base::Error("Profile '" + key + "' is " + kind_name(entry) + ", expected an object");
    label = required_member(key, entry, "label", Expect::String).get<std::string>();
    description = required_member(key, entry, "description", Expect::String).get<std::string>();
    base::append_json_number(version, required_member(key, entry, "version", Expect::Integer));
    apiVersion = required_member(key, entry, "api-version", Expect::String).get<std::string>();
    const Json& caps_list = required_member(key, entry, "capabilities", Expect::List);

    // Writes into *this, so it must be gone before the object is moved. Being local to the
    // constructor, it is destroyed before parseProfiles() moves the finished profile into its map.
    ProfileBuilder builder(registry, *this);

    // The member is optional. If it is absent or of the wrong kind, `fallbacks` stays unset, while
    // an empty list sets it to an empty list.
    if (const Json* fb = member(entry, "fallback")) {
        if (fb->is_array()) {
            fallbacks.emplace();
            for (const Json& f : *fb) {
                if (f.is_string())
                    fallbacks->push_back(f.get<std::string>());
                else
                    builder.report("The 'fallback' list of profile '" + key + "' holds " + kind_name(f) +
                                   ", expected a profile name");
            }
        } else {
            builder.report("The 'fallback' member of profile '" + key + "' is " + kind_name(*fb) +
                           ", expected a list of profile names");
        }
    }
    // A plain name becomes a reference with one block, and a nested list becomes a choice of
    // variants, even with a single name in it. For ["A", ["B", "C"]] the result is {A} without
    // variants and {B, C} with them, and multiple_variants is set.
    for (const Json& item : caps_list) {
        if (item.is_string()) {
            referencedCapabilities.push_back({{item.get<std::string>()}, false});
        } else if (item.is_array()) {
            VulkanProfileCapabilityReference ref{{}, true};
            for (const Json& n : item) {
                if (n.is_string())
                    ref.blocks.push_back(n.get<std::string>());
                else
                    builder.report("A variant list in the 'capabilities' of profile '" + key + "' holds " +
                                   kind_name(n) + ", expected a block name");
            }
            referencedCapabilities.push_back(std::move(ref));
            multiple_variants = true;
        } else {
            builder.report("The 'capabilities' list of profile '" + key + "' holds " + kind_name(item) +
                           ", expected a block name or a list of block names");
        }
    }
    // Must be set before the builder's last passes, which compare structure versions with it and
    // take the version requirement from it.
    apiVersionNumber = VulkanVersionNumber(apiVersion, registry.api);

    // The chain: required profiles first, the profile itself last.
    // A profile required through two branches counts once: its blocks are
    // gathered once (queue families and video formats would otherwise be
    // listed twice) and it is named once. The first place keeps every
    // profile after the ones it requires.
    NameList chain;
    {
        NameSet seen;
        // D, B, D, C, A becomes D, B, C, A. The name is copied into `seen` before it is moved into
        // the chain, so the two steps cannot be swapped.
        for (std::string& name : database.collectRequiredProfiles(key))
            if (seen.insert(name).second) chain.push_back(std::move(name));
    }
    // The chain has at least one name, since the walk appends even a profile that the database
    // does not define, so end() - 1 is valid. Leaving out the last entry gives the requirements
    // without the profile itself.
    profileRequirements.assign(chain.begin(), chain.end() - 1);
    std::vector<VulkanGatheredBlock> blocks = database.collectProfileCapabilities(chain);
    // A profile whose document the database does not hold still gets its
    // own blocks, from the entry it was built from.
    if (!database.findProfile(key)) append_blocks(key, entry, capabilities, blocks);

    // Required profiles come first and the profile's own blocks last, so its scalars win. If a
    // required profile sets a limit to 4096 and this one sets it to 8192, doc_capabilities holds
    // 8192.
    for (const VulkanGatheredBlock& block : blocks) {
        builder.merge_block(merge_capabilities, block, kExtensions | kFeatures);
        builder.merge_block(doc_capabilities, block, kAllSections);
    }

    const Json& document_caps = capabilities.is_object() ? capabilities : kEmptyObject;
    // Each of the profile's own blocks also gets a view that is not merged with any other block,
    // so that variants can be told apart.
    for (const VulkanProfileCapabilityReference& ref : referencedCapabilities) {
        for (const std::string& block : ref.blocks) {
            // A block named twice, for example in two variant lists, is built only once and keeps
            // its first place.
            if (split_capabilities.contains(block)) continue;
            const Json* value = member(document_caps, block);
            if (!value) {
                // A plain name the document does not define is ignored; in a
                // choice of variants every name must be a block.
                if (ref.variants)
                    builder.report("Capabilities block '" + block + "' named in a variant list of profile '" +
                                   key + "' is not defined");
                continue;
            }
            if (!value->is_object()) {
                builder.report("Capabilities block '" + block + "' of profile '" + key + "' is " +
                               kind_name(*value) + ", expected an object");
                continue;
            }
            VulkanProfileCapabilities view(block);
            // The block was already merged into doc_capabilities, so faults found again here give
            // the same text and are not logged a second time.
            builder.merge_block(view, {key, block, value}, kAllSections);
            split_capabilities.try_emplace(block, std::move(view));
        }
    }

    // Faults found from here on are logged and the profile is kept as it is; these passes do not
    // drop capabilities.
    builder.build_structs();
    builder.build_requirements();
    builder.validate();
}

// ---------------------------------------------------------------------------
// The set of profiles

VulkanProfilesFiles::VulkanProfilesFiles(const VulkanRegistry& registry, const std::string& path,
                                         const std::optional<NameList>& input_profiles) {
    // All documents are in the database before the first profile is built, so a profile may
    // require one defined in a file that is read later.
    for (Json& doc : loadDocuments(path)) json_profiles_database.add(std::move(doc));
    parse_all(registry, input_profiles);
}

std::vector<Json> VulkanProfilesFiles::loadDocuments(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<Json> documents;
    std::vector<std::string> files;
    std::error_code ec;
    // With an error code, a missing path gives false instead of throwing. It then falls to the
    // directory branch, whose error is rethrown with the path in it.
    if (fs::is_regular_file(path, ec)) {
        files.push_back(path);
    } else {
        std::vector<fs::path> entries;
        try {
            entries = base::list_directory(path);
        } catch (const base::Error& e) {
            throw base::Error("Cannot read profiles from '" + path + "': " + e.what());
        }
        // Takes only regular files ending in .json directly inside the directory; subdirectories
        // are not searched. The order of the listing carries over to the database, where the first
        // definition of a name wins.
        for (const fs::path& entry : entries) {
            std::string name = entry.string();
            if (!base::ends_with(name, ".json")) continue;
            std::string file = base::join_path(path, name);
            if (fs::is_regular_file(file, ec)) files.push_back(std::move(file));
        }
    }
    for (const std::string& file : files) {
        Json doc;
        try {
            doc = base::parse_json(base::read_file(file));
        } catch (const base::Error& e) {
            // A file that cannot be read or parsed is noted at debug level only, and the others
            // are still loaded. If none can be used, the result is an empty list and not an error.
            base::log_debug("Skipping profile file '" + file + "': " + e.what());
            continue;
        }
        // JSON files of other kinds may lie in the same directory, so they are passed over without
        // a message.
        if (!is_profiles_document(doc)) continue;
        base::log_info("Loading profile file: '" + file + "'");
        documents.push_back(std::move(doc));
    }
    return documents;
}

VulkanProfilesFiles::VulkanProfilesFiles(const VulkanRegistry& registry, std::vector<Json> documents,
                                         const std::optional<NameList>& input_profiles) {
    // Applies the same filter as loading from disk, so both ways of construction give the database
    // the same kind of documents.
    for (Json& doc : documents)
        if (is_profiles_document(doc)) json_profiles_database.add(std::move(doc));
    parse_all(registry, input_profiles);
}

// Checks only that both members exist, not what kind they are. parse_all() depends on this,
// because indexing a const JSON object with a missing key is not allowed.
bool VulkanProfilesFiles::is_profiles_document(const Json& doc) {
    return doc.is_object() && doc.contains("profiles") && doc.contains("capabilities");
}

void VulkanProfilesFiles::parse_all(const VulkanRegistry& registry,
                                    const std::optional<NameList>& input_profiles) {
    for (const Json& doc : json_profiles_database.json_files())
        parseProfiles(registry, doc["profiles"], doc["capabilities"], input_profiles);
}

void VulkanProfilesFiles::parseProfiles(const VulkanRegistry& registry, const Json& json_profiles,
                                        const Json& json_caps,
                                        const std::optional<NameList>& input_profiles) {
    // Without an object there are no names to go through, so the document yields no profiles. The
    // other documents are still processed.
    if (!json_profiles.is_object()) {
        log_error(std::string("The 'profiles' member of a profile file is ") + kind_name(json_profiles) +
                  ", expected an object");
        return;
    }
    // Logged, but not a reason to stop. The constructor uses an empty object instead, so the
    // profiles are still modelled, without blocks from this document.
    if (!json_caps.is_object())
        log_error(std::string("The 'capabilities' member of a profile file is ") + kind_name(json_caps) +
                  ", expected an object");
    for (auto it = json_profiles.begin(); it != json_profiles.end(); ++it) {
        const std::string& name = it.key();
        // No list means all profiles, while an empty list selects none. Profiles left out here
        // remain in the database, so a selected profile can still require them.
        if (input_profiles &&
            std::find(input_profiles->begin(), input_profiles->end(), name) == input_profiles->end())
            continue;
        if (base::log_enabled(base::Level::Debug)) base::log_debug("Registering profile '" + name + "'");
        // The first profile built under a name is kept and later documents do not replace it, in
        // line with findProfile().
        if (profiles.contains(name)) continue;
        try {
            // Built completely before it is inserted, so a constructor that throws leaves no
            // half-filled entry in `profiles`.
            VulkanProfile profile(registry, json_profiles_database, name, it.value(), json_caps);
            profiles.try_emplace(name, std::move(profile));
        } catch (const base::Error& e) {
            log_error(std::string(e.what()) + "; the profile is left out");
        }
    }
}

}  // namespace caplume::gen
