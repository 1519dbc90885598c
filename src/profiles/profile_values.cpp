/*
 * Walks the capability blocks of profile documents and lists each stated value that does not fit
 * its registry member. document_value_problems picks the blocks, BlockWalk goes through one block
 * section by section and asks member_value_problem or scalar_value_problem about the values, and
 * the document walk then fills in file, profile and block. check_document_values turns a non-empty
 * list into one exception. ModelValueTypes supplies the types for all this from the object model,
 * building name lists and structure shapes on first request and keeping them in its cache.
 */
#include "profiles/profile_values.h"

#include <charconv>
#include <map>
#include <set>
#include <unordered_map>

#include "base/error.h"
#include "model/registry_queries.h"
#include "profiles/capability_rules.h"

namespace caplume::profiles {

namespace {

// Structures nest a few levels in the registry (limits inside properties,
// extents inside limits); a deeper walk would mean a malformed model.
constexpr int kMaxStructureDepth = 16;

// Keeps messages short: text of up to 80 characters is shown whole, while 81 or more are cut to 77
// plus "...", which makes 80 again.
std::string shown_value(const Json& v) {
    std::string text = base::write_json_compact(v);
    if (text.size() > 80) text = text.substr(0, 77) + "...";
    return text;
}

// Gives null both for a missing member and for a value that is not an object, so callers can look
// into malformed documents without a check of their own. The pointer leads into `object`, which
// must outlive it.
const Json* member_of(const Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Collects the problems of one block into the caller's vector and carries on after each one. Apart
// from extensions, the sections all end in structures(), with `place` telling which list entry or
// format is meant. Sections with other names are passed over.
class BlockWalk {
  public:
    BlockWalk(const ValueTypes& types, std::vector<ValueProblem>& out) : types_(types), out_(out) {}

    void block(const Json& block) {
        if (!block.is_object()) return;  // reported by the commands as a malformed block
        for (auto it = block.begin(); it != block.end(); ++it) {
            const std::string& section = it.key();
            const Json& v = it.value();
            if (section == "extensions")
                extensions(v);
            else if (section == "features" || section == "properties")
                structures(section, "", v);
            else if (section == "formats")
                formats(v);
            else if (section == "queueFamiliesProperties")
                queue_families(v);
            else if (section == "videoProfiles")
                video_profiles(v);
        }
    }

  private:
    void add(const std::string& section, const std::string& place, std::string structure, std::string member,
             const Json& value, std::string problem) {
        // The three empty strings are file, profile and block, which a block does not know about
        // itself. The values are matched by position, so their order must follow the fields of
        // ValueProblem.
        out_.push_back(
            {"", "", "", section, place, std::move(structure), std::move(member), value, std::move(problem)});
    }

    void extensions(const Json& v) {
        if (!v.is_object())
            return add("extensions", "", "", "", v, "expected an object of extension versions");
        // The extension name goes into the member field with an empty structure.
        // value_problem_message relies on that to word it as an extension. Names are not looked up
        // in the registry.
        for (auto it = v.begin(); it != v.end(); ++it)
            if (auto problem = scalar_value_problem(types_, "uint32_t", it.value()))
                add("extensions", "", "", it.key(), it.value(), *problem);
    }

    // An object of structure name -> member values. `place` tells which
    // format, queue family or video profile the structures describe.
    void structures(const std::string& section, const std::string& place, const Json& v) {
        if (!v.is_object())
            return add(section, place, "", "", v, "expected an object of structure names and their members");
        for (auto it = v.begin(); it != v.end(); ++it) {
            // Tested before the name is looked up, so `"VkNoSuch": 1` is reported even though the
            // registry lacks that structure. With an object as its value an unknown structure is
            // skipped.
            if (!it.value().is_object()) {
                add(section, place, it.key(), "", it.value(),
                    "the value of structure '" + it.key() + "' is not an object");
                continue;
            }
            if (const StructureShape* shape = types_.structure(it.key()))
                members(section, place, it.key(), "", *shape, it.value(), 0);
        }
    }

    // Checks the members of one structure object and calls itself for nested structures.
    // `structure` stays the outermost name while `prefix` grows: limits gives the prefix
    // "limits.", and a member inside it is reported as "limits.maxImageDimension2D".
    void members(const std::string& section, const std::string& place, const std::string& structure,
                 const std::string& prefix, const StructureShape& shape, const Json& values, int depth) {
        if (depth > kMaxStructureDepth) return;
        for (auto it = values.begin(); it != values.end(); ++it) {
            const MemberShape* m = shape.find(it.key());
            if (!m || !is_checked_type(types_, m->type)) continue;
            const std::string path = prefix + it.key();
            const Json& v = it.value();
            // A value that breaks the rule is reported once and not entered. Nested members are
            // therefore only walked when the value around them has passed.
            if (auto problem = member_value_problem(types_, *m, v)) {
                add(section, place, structure, path, v, *problem);
                continue;
            }
            const StructureShape* nested = types_.is_structure(m->type) ? types_.structure(m->type) : nullptr;
            if (!nested) continue;
            if (v.is_object()) {
                members(section, place, structure, path + ".", *nested, v, depth + 1);
            } else if (v.is_array()) {
                // List elements carry their index in the path, so the second element of a member m
                // puts "m[1]." before the names inside it.
                for (size_t i = 0; i < v.size(); ++i)
                    members(section, place, structure, path + "[" + std::to_string(i) + "].", *nested, v[i],
                            depth + 1);
            }
        }
    }

    void formats(const Json& v) {
        if (!v.is_object()) return add("formats", "", "", "", v, "expected an object of format names");
        for (auto it = v.begin(); it != v.end(); ++it)
            structures("formats", "format " + it.key(), it.value());
    }

    void queue_families(const Json& v) {
        if (!v.is_array())
            return add("queueFamiliesProperties", "", "", "", v, "expected a list of queue families");
        for (size_t i = 0; i < v.size(); ++i)
            structures("queueFamiliesProperties", "queue family " + std::to_string(i), v[i]);
    }

    void video_profiles(const Json& v) {
        if (!v.is_array()) return add("videoProfiles", "", "", "", v, "expected a list of video profiles");
        for (size_t i = 0; i < v.size(); ++i) {
            const std::string label = "video profile " + std::to_string(i);
            if (!v[i].is_object()) {
                add("videoProfiles", label, "", "", v[i], "expected an object");
                continue;
            }
            // Keys other than profile, capabilities and formats are ignored. The three known ones
            // differ in form: the first two hold structures directly, formats holds a list of such
            // objects.
            for (auto it = v[i].begin(); it != v[i].end(); ++it) {
                if (it.key() == "profile" || it.key() == "capabilities") {
                    structures("videoProfiles", label + " " + it.key(), it.value());
                } else if (it.key() == "formats") {
                    if (!it.value().is_array()) {
                        add("videoProfiles", label + " formats", "", "", it.value(), "expected a list");
                        continue;
                    }
                    for (size_t f = 0; f < it.value().size(); ++f)
                        structures("videoProfiles", label + " format " + std::to_string(f), it.value()[f]);
                }
            }
        }
    }

    const ValueTypes& types_;
    std::vector<ValueProblem>& out_;
};

// Gives the named profiles and all that they require, directly or through others. When two
// documents define the same profile name, the first one in map order is followed. Names that no
// document defines stay in the result but lead nowhere, which does no harm because callers only
// test for membership.
std::set<std::string> reachable_profiles(const DocumentMap& map, const std::vector<std::string>& names) {
    std::unordered_map<std::string, const Json*> entries;
    for (const auto& [path, doc] : map)
        if (const Json* profiles = member_of(doc, "profiles"); profiles && profiles->is_object())
            for (auto it = profiles->begin(); it != profiles->end(); ++it)
                entries.emplace(it.key(), &it.value());
    std::set<std::string> seen;
    std::vector<std::string> todo(names.begin(), names.end());
    while (!todo.empty()) {
        std::string name = std::move(todo.back());
        todo.pop_back();
        // A name is expanded the first time only, so profiles that require each other in a circle
        // still come to an end.
        if (!seen.insert(name).second) continue;
        auto found = entries.find(name);
        if (found == entries.end()) continue;
        for (std::string& r : string_items(member_of(*found->second, "profiles")))
            todo.push_back(std::move(r));
    }
    return seen;
}

}  // namespace

std::string value_problem_message(const ValueProblem& p) {
    std::string out = "'" + p.file + "'";
    if (!p.profile.empty()) out += ", profile '" + p.profile + "'";
    out += ", block '" + p.block + "'";
    if (p.profile.empty()) out += " (listed by no profile)";
    // The member is empty when the whole extensions section has the wrong type. That case falls
    // through to the wording for a section.
    if (p.section == "extensions" && !p.member.empty()) {
        out += ", extension '" + p.member + "'";
    } else if (p.structure.empty()) {
        out += ", section '" + p.section + "'" + (p.place.empty() ? "" : ", " + p.place);
    } else {
        out += ", structure '" + p.structure + "'" + (p.place.empty() ? "" : " of " + p.place);
        if (!p.member.empty()) out += ", member '" + p.member + "'";
    }
    return out + ": " + shown_value(p.value) + " is not a valid value: " + p.problem;
}

std::vector<ValueProblem> block_value_problems(const ValueTypes& types, const Json& block) {
    std::vector<ValueProblem> out;
    BlockWalk(types, out).block(block);
    return out;
}

std::vector<ValueProblem> document_value_problems(const ValueTypes& types, const DocumentMap& map,
                                                  const std::vector<std::string>* profiles) {
    // Keeps "no restriction" apart from "restricted to nothing": a null `profiles` leaves this
    // unset and every block is checked, while an empty list gives an empty set and no block is.
    std::optional<std::set<std::string>> wanted;
    if (profiles) wanted = reachable_profiles(map, *profiles);
    std::vector<ValueProblem> out;
    for (const auto& [path, doc] : map) {
        const Json* blocks = member_of(doc, "capabilities");
        if (!blocks || !blocks->is_object()) continue;
        // Block name -> the first profile of the document that lists it (of
        // the wanted ones, when some are wanted).
        std::map<std::string, std::string, std::less<>> lister;
        if (const Json* entries = member_of(doc, "profiles"); entries && entries->is_object())
            for (auto it = entries->begin(); it != entries->end(); ++it) {
                // Unwanted profiles are dropped before they can claim a block, so in a restricted
                // walk the profile named in a message is one of the wanted ones. emplace keeps the
                // first lister when several share a block.
                if (wanted && !wanted->count(it.key())) continue;
                const Json* caps = member_of(it.value(), "capabilities");
                for (const std::string& b : collect_block_names(caps ? *caps : Json()))
                    lister.emplace(b, it.key());
            }
        for (auto it = blocks->begin(); it != blocks->end(); ++it) {
            auto listed = lister.find(it.key());
            if (wanted && listed == lister.end()) continue;
            for (ValueProblem& p : block_value_problems(types, it.value())) {
                p.file = path;
                p.profile = listed == lister.end() ? "" : listed->second;
                p.block = it.key();
                out.push_back(std::move(p));
            }
        }
    }
    return out;
}

void check_document_values(const ValueTypes& types, const DocumentMap& map,
                           const std::vector<std::string>* profiles) {
    std::vector<ValueProblem> problems = document_value_problems(types, map, profiles);
    if (problems.empty()) return;
    std::string message = value_problem_message(problems.front());
    // The first problem is spelled out and the rest counted: two problems add "(and 1 more wrong
    // value)", three add "(and 2 more wrong values)".
    if (problems.size() > 1)
        message += " (and " + std::to_string(problems.size() - 1) + " more wrong value" +
                   (problems.size() == 2 ? "" : "s") + ")";
    throw base::Error(message);
}

// ---------------------------------------------------------------------------

struct ModelValueTypes::Cache {
    // The lookups hand out pointers into these maps. Map nodes do not move when others are added,
    // so a pointer stays good for the life of the ModelValueTypes; a container that moves its
    // elements would break that. std::less<> allows a search by string_view without building a
    // string.
    std::map<std::string, std::vector<std::string>, std::less<>> enumerants;
    std::map<std::string, std::vector<std::string>, std::less<>> flag_bits;
    std::map<const model::Struct*, StructureShape> shapes;
};

ModelValueTypes::ModelValueTypes(const model::VulkanObject& vk)
    : vk_(vk), cache_(std::make_unique<Cache>()) {}
// Defined here because destroying the unique_ptr needs the complete Cache, which the header only
// declares.
ModelValueTypes::~ModelValueTypes() = default;

namespace {

// Aliases are added beside the main names, so a profile may use either spelling.
template <class Record>
void add_names(std::vector<std::string>& out, const std::vector<Record>& records) {
    for (const Record& r : records) {
        out.push_back(r.name);
        out.insert(out.end(), r.aliases.begin(), r.aliases.end());
    }
}

const model::Enum* find_enum(const model::VulkanObject& vk, std::string_view type) {
    if (const model::Enum* e = vk.enums.find(type)) return e;
    if (vk.videoStd)
        if (const model::Enum* e = vk.videoStd->enums.find(type)) return e;
    return nullptr;
}

const model::Struct* find_struct(const model::VulkanObject& vk, std::string_view name) {
    if (const model::Struct* s = model::getStructByName(vk, name)) return s;
    if (vk.videoStd) return model::getStructByName(vk.videoStd->structs, name);
    return nullptr;
}

// Reads an array size given as a number or as the name of a constant. "3" gives 3; text that is
// not a number to its last character is looked up among the Vulkan constants and then the video
// ones. Gives nullopt when neither knows it.
std::optional<int64_t> array_length(const model::VulkanObject& vk, const std::string& size) {
    int64_t n = 0;
    auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
    if (ec == std::errc() && end == size.data() + size.size()) return n;
    if (const model::Constant* c = vk.constants.find(size)) return static_cast<int64_t>(c->integer());
    if (vk.videoStd)
        if (const model::Constant* c = vk.videoStd->constants.find(size))
            return static_cast<int64_t>(c->integer());
    return std::nullopt;
}

}  // namespace

// Null means that the type is neither an enum nor a bitmask. That answer is not cached, so an
// unknown type is searched for again on each call.
const std::vector<std::string>* ModelValueTypes::enumerants(std::string_view type) const {
    if (auto it = cache_->enumerants.find(type); it != cache_->enumerants.end()) return &it->second;
    std::vector<std::string> names;
    if (const model::Enum* e = find_enum(vk_, type))
        add_names(names, e->fields);
    else if (const model::Bitmask* b = vk_.bitmasks.find(type))  // a member typed by its FlagBits
        add_names(names, b->flags);
    else
        return nullptr;
    return &cache_->enumerants.emplace(std::string(type), std::move(names)).first->second;
}

// Null means that the type is no flags type. An empty list means that it is one, but that the
// model has no bits for it, and this answer is cached like a filled one.
const std::vector<std::string>* ModelValueTypes::flag_bits(std::string_view type) const {
    if (auto it = cache_->flag_bits.find(type); it != cache_->flag_bits.end()) return &it->second;
    const model::Flags* flags = vk_.flags.find(type);
    if (!flags) return nullptr;
    std::vector<std::string> names;
    if (flags->bitmaskName)
        if (const model::Bitmask* b = vk_.bitmasks.find(*flags->bitmaskName)) add_names(names, b->flags);
    return &cache_->flag_bits.emplace(std::string(type), std::move(names)).first->second;
}

bool ModelValueTypes::is_structure(std::string_view type) const { return find_struct(vk_, type) != nullptr; }

const StructureShape* ModelValueTypes::structure(std::string_view name) const {
    const model::Struct* s = find_struct(vk_, name);
    if (!s) return nullptr;
    // The struct found is the key, so different names that lead to the same struct share a shape.
    // Nested structures are kept by type name only, so building a shape does not recurse; the walk
    // asks for them when it gets there.
    auto [it, added] = cache_->shapes.try_emplace(s);
    if (!added) return &it->second;
    StructureShape& shape = it->second;
    shape.name = s->name;
    for (const model::Member& m : s->members) {
        MemberShape member{s->name, m.name, m.type, std::nullopt, false};
        // Comes before the pointer test, so a member with fixed dimensions gets a length whether
        // or not it is a pointer. One dimension of "3" gives 3, while dimensions of "3" and "4"
        // give 0.
        if (!m.fixedSizeArray.empty()) {
            // Two dimensions, or a size the model cannot evaluate: a shape
            // the rule refuses.
            member.length =
                m.fixedSizeArray.size() == 1 ? array_length(vk_, m.fixedSizeArray[0]).value_or(0) : 0;
        } else if (m.pointer) {
            // A list whose length another member holds; other pointers
            // (pNext, strings) hold no profile value.
            if (m.length && *m.length != "null-terminated" && m.type != "void" && m.type != "char")
                member.dynamic_length = true;
            else
                member.type = "";
        }
        shape.members.push_back(member);
    }
    return &shape;
}

}  // namespace caplume::profiles
