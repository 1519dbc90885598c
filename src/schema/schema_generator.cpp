/*
 * Turns the Vulkan object model into a JSON schema for profile files and carries out the schema
 * command. main_schema either hands over to the upgrade or calls main_schema_generate, which loads
 * the model, constructs the generator and commits the staged file. Inside the generator, Builder
 * walks chains of structures and recurses through their member types, adding what it can describe
 * to one shared definitions object and referring to it by name. The base types must be in that
 * object before the first chain is walked. The finished object is moved into the document, so a
 * Builder serves for a single build.
 */
#include "schema/schema_generator.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <unordered_set>
#include <variant>

#include "base/json_schema.h"
#include "base/logging.h"
#include "base/output_set.h"
#include "base/schema_base_url.h"
#include "base/text.h"
#include "model/object_builder.h"
#include "model/registry_queries.h"
#include "profiles/profile_files.h"
#include "schema/schema_fragments.h"
#include "schema/schema_upgrade.h"

namespace caplume::schema {

using model::Member;
using model::Struct;
using model::VulkanObject;

namespace {

// Platform types a profile cannot describe; members of these types are left
// out of structure definitions.
const std::unordered_set<std::string> kExternalTypes = {"HWND",
                                                        "DWORD",
                                                        "HANDLE",
                                                        "Window",
                                                        "Display",
                                                        "LPCWSTR",
                                                        "VisualID",
                                                        "HINSTANCE",
                                                        "_XDisplay",
                                                        "wl_display",
                                                        "wl_surface",
                                                        "zx_handle_t",
                                                        "CAMetalLayer",
                                                        "ANativeWindow",
                                                        "GgpFrameToken",
                                                        "GgpStreamDescriptor",
                                                        "SECURITY_ATTRIBUTES"};

// Does not check that the name is defined. Callers make the definition first, or know that it is
// in progress and will be added before the document is finished.
Json ref(const std::string& name) { return Json::object({{"$ref", "#/definitions/" + name}}); }

Json type_only(const char* type) { return Json::object({{"type", type}}); }

// The bounds are int64_t, which holds the full range of uint32_t but not the maximum of uint64_t.
// The 64-bit types therefore use the definitions without an upper bound.
Json bounded_integer(int64_t minimum, int64_t maximum) {
    return Json::object({{"type", "integer"}, {"minimum", minimum}, {"maximum", maximum}});
}

// An object schema that allows exactly the given properties.
Json closed_object(Json properties) {
    // With additionalProperties false, a misspelt or unknown member name is an error; without it,
    // a validator would accept the name and ignore it.
    return Json::object(
        {{"type", "object"}, {"additionalProperties", false}, {"properties", std::move(properties)}});
}

Json closed_object(const char* description, Json properties) {
    return Json::object({{"description", description},
                         {"type", "object"},
                         {"additionalProperties", false},
                         {"properties", std::move(properties)}});
}

// Two equal entries in such an array are refused, so a queue family or video profile cannot be
// listed twice with the same content.
Json unique_array_of(Json items) {
    return Json::object({{"type", "array"}, {"uniqueItems", true}, {"items", std::move(items)}});
}

// std::unique drops only neighbouring duplicates, so the sort has to come first. The sorted order
// also keeps the written schema independent of the order in the registry.
void sort_unique(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

// Takes its own copy of the names, since it sorts them and then moves them into the result. The
// names may hold duplicates, for example when an alias is listed twice.
Json enum_of(std::vector<std::string> names) {
    sort_unique(names);
    // Draft-07 asks for at least one value in an enum, so a type without names gets the single
    // value 0 instead of an empty list.
    if (names.empty()) return Json::object({{"enum", Json::array({0})}});
    Json values = Json::array();
    for (auto& n : names) values.push_back(std::move(n));
    return Json::object({{"enum", std::move(values)}});
}

// A dimension of a fixed-size array, once evaluated: a count, or a text
// that names no count (a length member, an unknown expression).
using Dimension = std::variant<int64_t, std::string>;

// Reads a C integer literal as a count, or returns nothing when the text is anything else. "16U"
// gives 16 and "0x10" gives 16, while "4+1" stops at the plus sign and gives nothing. A value too
// large for int64_t gives nothing as well.
std::optional<int64_t> parse_count(std::string text) {
    // None of the suffix letters is a hexadecimal digit, so stripping them cannot shorten a value
    // such as "0xFFUL", which becomes "0xFF".
    while (!text.empty() && std::string_view("UuLl").find(text.back()) != std::string_view::npos)
        text.pop_back();
    if (text.empty()) return std::nullopt;
    int base = 10;
    std::string_view digits = text;
    if (base::starts_with(digits, "0x") || base::starts_with(digits, "0X")) {
        base = 16;
        // std::from_chars does not accept a "0x" prefix even in base 16; it would read the 0 and
        // stop at the x.
        digits.remove_prefix(2);
    }
    if (digits.empty()) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // The end check refuses text that merely begins with digits. Without it "4+1" would be taken
    // as the count 4.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

// Holds the state of one schema build: the model, the definitions made so far and the structures
// still being made. The methods that add definitions call each other recursively, and what is
// already defined ends the recursion.
class VulkanProfilesSchemaGenerator2::Builder {
  public:
    // dynamic_ has to be filled before any chain is walked, because define_struct consults it to
    // decide whether a structure with a pointer and length member may be described at all.
    explicit Builder(const VulkanObject& vk) : vk_(vk) {
        for (auto& name : model::gatherDynamicStructs(vk)) dynamic_.insert(std::move(name));
    }

    // Runs the chains first and assembles the document afterwards. The order of the calls fixes
    // the order of the definitions in the output, so moving a chain changes the generated file
    // even where its meaning stays the same.
    Json build() {
        add_base_definitions();
        Json features = chain("VkPhysicalDeviceFeatures");
        Json properties = chain("VkPhysicalDeviceProperties");
        Json formats_chain = chain("VkFormatProperties");
        // Placed between the format chain and the queue family chain so that the definition
        // follows the structures it refers to. format_properties later points each format name at
        // this one definition instead of repeating the chain.
        definitions_["formatProperties"] = closed_object(std::move(formats_chain));
        Json queue_families = chain("VkQueueFamilyProperties");
        Json video_profiles = video_profile_chain();
        Json video_capabilities = chain("VkVideoCapabilitiesKHR");
        Json video_formats = chain("VkVideoFormatPropertiesKHR");

        Json block = Json::object();
        block["type"] = "object";
        block["additionalProperties"] = false;
        Json members = Json::object();
        members["extensions"] =
            closed_object("The block that stores required extensions.", extension_properties());
        members["features"] =
            closed_object("The block that stores features requirements.", std::move(features));
        members["properties"] =
            closed_object("The block that stores properties requirements.", std::move(properties));
        members["formats"] =
            closed_object("The block that store formats capabilities definitions.", format_properties());
        members["queueFamiliesProperties"] = unique_array_of(closed_object(std::move(queue_families)));
        // Each entry pairs one video profile with its capabilities and a list of formats. The
        // three parts come from separate chains and none of them is required.
        members["videoProfiles"] = unique_array_of(closed_object(
            Json::object({{"profile", closed_object(std::move(video_profiles))},
                          {"capabilities", closed_object(std::move(video_capabilities))},
                          {"formats", unique_array_of(closed_object(std::move(video_formats)))}})));
        block["properties"] = std::move(members);

        Json doc = Json::object();
        doc["$schema"] = base::kDraft07SchemaUri;
        // The header version is part of the identifier, so header version 363 gives a name ending
        // in "profiles-0.8.2-363.json#". Schemas made from different registries thus stay apart.
        doc["$id"] = base::schema_base_url() + "vulkan/profiles-0.8.2-" + vk_.headerVersion + ".json#";
        doc["title"] = "Vulkan Profiles Schema for Vulkan " + vk_.headerVersionComplete;
        // The root stays open so that a profile file can carry members of its own, such as
        // "$schema". The objects built by closed_object below it are strict.
        doc["additionalProperties"] = true;
        doc["required"] = Json::array({"capabilities", "profiles"});
        // Empties definitions_ into the document. A chain walked after this line would add its
        // definitions to an object that is no longer part of the result.
        doc["definitions"] = std::move(definitions_);
        // Capability sets have names chosen by the file's author, so the block schema stands under
        // additionalProperties: whatever a set is called, its content must fit the block.
        doc["properties"] = Json::object(
            {{"capabilities",
              Json::object({{"description", "The block that specifies the list of capabilities sets."},
                            {"type", "object"},
                            {"additionalProperties", std::move(block)}})},
             {"profiles", profiles_property()}});
        return doc;
    }

  private:
    // A reference, not a copy: the model must outlive the Builder. The generator's constructor
    // uses it up within one expression, and the finished schema keeps no link to the model.
    const VulkanObject& vk_;
    // Names of the structures whose pointer and length members may be written as lists. Other
    // structures with such members get no definition.
    std::unordered_set<std::string> dynamic_;
    // Doubles as the record of finished types: once a name is in here, later uses only refer to
    // it.
    Json definitions_ = Json::object();
    // Structures whose definition is being made; a reference to one of them
    // from inside itself resolves once it is complete.
    std::unordered_set<std::string> in_progress_;

    bool defined(const std::string& name) const { return definitions_.contains(name); }

    // The core model is searched before the video standard, so a name found in both resolves to
    // the core structure. Returns null when neither has it, or when the model was built without
    // the video standard and the core lacks it.
    const Struct* find_struct(const std::string& name) const {
        if (const Struct* s = vk_.structs.find(name)) return s;
        if (vk_.videoStd)
            if (const Struct* s = vk_.videoStd->structs.find(name)) return s;
        return nullptr;
    }
    const model::Enum* find_enum(const std::string& name) const {
        if (const model::Enum* e = vk_.enums.find(name)) return e;
        if (vk_.videoStd)
            if (const model::Enum* e = vk_.videoStd->enums.find(name)) return e;
        return nullptr;
    }

    // Must run before the first chain. type_fragment turns an undefined type it cannot find into a
    // plain integer, so a uint32_t member met too early would lose its range and a float member
    // would refuse fractions, and the finished structure would not be corrected later.
    void add_base_definitions() {
        definitions_["status"] =
            Json::object({{"description",
                           "The development status of the setting. When missing, this property is inherited "
                           "from parent nodes. "
                           "If no parent node defines it, the default value is 'STABLE'."},
                          {"type", "string"},
                          {"enum", Json::array({"ALPHA", "BETA", "STABLE", "DEPRECATED"})}});
        definitions_["contributor"] = Json::object(
            {{"type", "object"},
             {"additionalProperties", false},
             {"required", Json::array({"company"})},
             {"properties",
              Json::object(
                  {{"company", type_only("string")},
                   {"email", Json::object({{"type", "string"},
                                           {"pattern", "^[a-zA-Z0-9_.]+@[a-zA-Z0-9\\-].[a-zA-Z0-9\\-.]+$"}})},
                   {"github", Json::object({{"type", "string"}, {"pattern", "^[A-Za-z0-9_-]+$"}})},
                   {"contact", type_only("boolean")}})}});
        definitions_["uint8_t"] = bounded_integer(0, 255);
        definitions_["int32_t"] = bounded_integer(-2147483648LL, 2147483647LL);
        definitions_["uint32_t"] = bounded_integer(0, 4294967295LL);
        definitions_["int64_t"] = integer_definition();
        definitions_["uint64_t"] = unsigned_integer_definition();
        definitions_["VkDeviceSize"] = unsigned_integer_definition();
        definitions_["char"] = type_only("string");
        definitions_["float"] = type_only("number");
        definitions_["size_t"] = unsigned_integer_definition();
    }

    // The names of a capability chain: the base structure, its "2" form,
    // and every structure that extends the latter, in name order.
    std::vector<std::string> chain_names(const std::string& base_name) const {
        std::vector<std::string> names{base_name};
        std::string base = base_name;
        if (vk_.structs.contains(base_name + "2")) {
            base = base_name + "2";
            names.push_back(base);
        }
        std::vector<std::string> extending;
        for (const auto& e : vk_.structs) {
            const auto& extends = e.value.extends;
            if (std::find(extends.begin(), extends.end(), base) != extends.end()) extending.push_back(e.key);
        }
        // Only the extending structures are sorted; the base and its "2" form stay in front.
        std::sort(extending.begin(), extending.end());
        names.insert(names.end(), extending.begin(), extending.end());
        return names;
    }

    Json chain(const std::string& base_name) { return chain_of(chain_names(base_name)); }

    // Defines each structure and returns the properties that refer to them. Each alias gets a
    // property of its own that points at the same definition, so a file may use the old extension
    // name or the promoted one.
    Json chain_of(const std::vector<std::string>& names) {
        Json properties = Json::object();
        for (const auto& name : names) {
            const Struct* s = find_struct(name);
            // A structure that the model lacks is passed over, so a smaller registry yields a
            // shorter chain and no error.
            if (!s) continue;
            define_struct(*s);
            // define_struct can decline a structure. A property for it would then refer to a
            // definition that does not exist.
            if (!defined(s->name)) continue;
            properties[name] = ref(s->name);
            for (const auto& alias : s->aliases) properties[alias] = ref(s->name);
        }
        return properties;
    }

    // The two usage structures extend the profile structure and so arrive with the chain, but they
    // are taken out of the allowed properties here. Their definitions were already made by the
    // chain and stay in the schema.
    Json video_profile_chain() {
        Json properties = chain("VkVideoProfileInfoKHR");
        for (const char* usage : {"VkVideoDecodeUsageInfoKHR", "VkVideoEncodeUsageInfoKHR"}) {
            const Struct* s = model::getStructByName(vk_, usage);
            if (!s) continue;
            properties.erase(s->name);
            // chain_of added a property for each alias too, so removing the main name alone would
            // leave the structure reachable under its other names.
            for (const auto& alias : s->aliases) properties.erase(alias);
        }
        return properties;
    }

    // Adds the definition of a structure after those of its members' types. It may return without
    // adding one, so callers check defined() before they refer to the structure.
    void define_struct(const Struct& s) {
        if (defined(s.name) || in_progress_.count(s.name)) return;
        bool has_length_pointer = std::any_of(s.members.begin(), s.members.end(),
                                              [](const Member& m) { return m.pointer && m.length; });
        // A structure with a counted pointer member is described only if it is listed as dynamic.
        // In a chain it is then left out, and as a member type it falls back to a plain integer.
        if (has_length_pointer && !dynamic_.count(s.name)) return;
        // Marked before the members are visited: a member that leads back to this structure gets a
        // reference instead of starting the definition again without end.
        in_progress_.insert(s.name);
        std::vector<const Member*> members;
        members.reserve(s.members.size());
        for (const auto& m : s.members) members.push_back(&m);
        // Sorts pointers and leaves the model untouched. The sort is stable, so members with equal
        // names keep their declared order.
        std::stable_sort(members.begin(), members.end(),
                         [](const Member* a, const Member* b) { return a->name < b->name; });
        Json properties = Json::object();
        for (const Member* m : members) {
            // These two link and identify structures in memory. A profile names the structure by
            // its key, so neither is offered as a property.
            if (m->name == "sType" || m->name == "pNext") continue;
            if (kExternalTypes.count(m->type) && !defined(m->type)) continue;
            if (!m->fixedSizeArray.empty()) {
                properties[m->name] = array_fragment(m->type, m->fixedSizeArray, std::nullopt);
            } else if (m->pointer && m->length) {
                // The length text serves twice: as the single dimension to evaluate and as the
                // name put in the description. A fixed-size array passes no length name and so
                // gets no description.
                properties[m->name] = array_fragment(m->type, {*m->length}, *m->length);
            } else {
                properties[m->name] = type_fragment(m->type);
            }
        }
        // The mark is removed only after the members are done. From the next line on, defined()
        // does its job.
        in_progress_.erase(s.name);
        definitions_[s.name] = closed_object(std::move(properties));
    }

    // Aliases are listed beside the main names, so a profile may use either spelling of a value.
    // enum_of sorts them together and drops repeats.
    void define_enum(const model::Enum& e) {
        std::vector<std::string> names;
        for (const auto& f : e.fields) {
            names.push_back(f.name);
            names.insert(names.end(), f.aliases.begin(), f.aliases.end());
        }
        definitions_[e.name] = enum_of(std::move(names));
    }

    void define_bitmask_enum(const model::Bitmask& b) {
        std::vector<std::string> names;
        for (const auto& f : b.flags) {
            names.push_back(f.name);
            names.insert(names.end(), f.aliases.begin(), f.aliases.end());
        }
        definitions_[b.name] = enum_of(std::move(names));
    }

    // A flags value is written as a list of bit names without repeats, not as a number. The bits
    // are defined first so that they come before the list that refers to them.
    void define_flags(const model::Flags& f) {
        Json items;
        const model::Bitmask* bits = f.bitmaskName ? vk_.bitmasks.find(*f.bitmaskName) : nullptr;
        if (bits) {
            if (!defined(bits->name)) define_bitmask_enum(*bits);
            items = ref(bits->name);
        } else {
            // Without known bits the only permitted item is 0, and as items must be unique the
            // list can be [] or [0].
            items = Json::object({{"enum", Json::array({0})}});
        }
        definitions_[f.name] =
            Json::object({{"type", "array"}, {"items", std::move(items)}, {"uniqueItems", true}});
    }

    // Tells whether a list of this type holds names. array_of demands unique items for such lists
    // but lets numbers repeat, as in a size of [64, 64, 64].
    bool is_enumerated(const std::string& type) const {
        return find_enum(type) || vk_.bitmasks.contains(type) || vk_.flags.contains(type);
    }

    // Returns the schema for one value of a type and defines the type on first use. VkBool32 is
    // answered before the lookup so that it becomes true or false and not a number.
    Json type_fragment(const std::string& type) {
        if (type == "VkBool32") return type_only("boolean");
        if (!defined(type)) {
            if (const Struct* s = find_struct(type)) {
                // The definition is still being made further up the call chain and will be
                // complete before the document is, so the reference can be given now.
                if (in_progress_.count(s->name)) return ref(type);
                define_struct(*s);
            } else if (const model::Enum* e = find_enum(type)) {
                define_enum(*e);
            } else if (const model::Bitmask* b = vk_.bitmasks.find(type)) {
                define_bitmask_enum(*b);
            } else if (const model::Flags* f = vk_.flags.find(type)) {
                define_flags(*f);
            }
        }
        // Asked again because the steps above may have found no such type, or a structure that
        // define_struct declined. Both end as a plain integer, and so do handles.
        if (defined(type)) return ref(type);
        return type_only("integer");
    }

    // Named constants are tried before literals, the core ones before those of the video standard.
    // A name that is neither, such as a length member, comes back as text and later sets no
    // maxItems.
    Dimension evaluate_dimension(const std::string& text) const {
        const model::Constant* constant = vk_.constants.find(text);
        if (!constant && vk_.videoStd) constant = vk_.videoStd->constants.find(text);
        if (constant) {
            if (!constant->is_real()) return static_cast<int64_t>(constant->integer());
            // A constant held as a real number is read again from its text, as that may still
            // spell a whole count. If it does not, the text itself is returned.
            if (auto n = parse_count(constant->valueStr)) return *n;
            return constant->valueStr;
        }
        if (auto n = parse_count(text)) return *n;
        return text;
    }

    Json array_fragment(const std::string& type, const std::vector<std::string>& dims_text,
                        const std::optional<std::string>& length_member) {
        std::vector<Dimension> dims;
        for (const auto& d : dims_text) dims.push_back(evaluate_dimension(d));
        return array_of(type, dims, 0, length_member);
    }

    // Handles the dimension at index first and recurses for the rest, so dims must have an entry
    // there. A uint32_t array [3][2] becomes a list of at most 3 lists of at most 2 integers each.
    Json array_of(const std::string& type, const std::vector<Dimension>& dims, size_t first,
                  const std::optional<std::string>& length_member) {
        const Dimension& size = dims[first];
        const int64_t* count = std::get_if<int64_t>(&size);
        if (dims.size() - first > 1) {
            Json fragment = Json::object();
            fragment["type"] = "array";
            fragment["items"] = array_of(type, dims, first + 1, length_member);
            fragment["uniqueItems"] = false;
            // A size that is no number has no bound the schema can state.
            if (count) fragment["maxItems"] = *count;
            return fragment;
        }
        if (type == "char") {
            // One character is kept for the terminating null, so a char array of 256 allows 255
            // characters. A count of 0 is held at 0 instead of going to -1, and a size that is no
            // number gets the limit 256.
            int64_t max_length = count ? std::max<int64_t>(*count - 1, 0) : 256;
            return Json::object({{"type", "string"}, {"maxLength", max_length}});
        }
        Json fragment = Json::object();
        if (length_member) fragment["description"] = "The number of items is determined by " + *length_member;
        fragment["type"] = "array";
        fragment["items"] = type_fragment(type);
        // Names in a list may not repeat, numbers may. A list of image layouts is thus unique,
        // while the bytes of a UUID are not bound to differ.
        fragment["uniqueItems"] = is_enumerated(type);
        // For a counted pointer no maximum is stated even if its length text evaluates to a
        // number; the description names the length instead.
        if (!length_member && count) fragment["maxItems"] = *count;
        return fragment;
    }

    // The value is an integer of any size and no extension is required, but closed_object turns an
    // extension name unknown to the registry into an error.
    Json extension_properties() const {
        std::vector<std::string> names = vk_.extensions.keys();
        sort_unique(names);
        Json properties = Json::object();
        for (const auto& name : names) properties[name] = type_only("integer");
        return properties;
    }

    // Format names and their aliases all share the "formatProperties" definition, which build must
    // have added. Without a VkFormat enumeration the result is empty, and then no format name is
    // accepted.
    Json format_properties() const {
        std::vector<std::string> names;
        if (const model::Enum* formats = vk_.enums.find("VkFormat")) {
            for (const auto& f : formats->fields) {
                names.push_back(f.name);
                names.insert(names.end(), f.aliases.begin(), f.aliases.end());
            }
        }
        sort_unique(names);
        Json properties = Json::object();
        for (const auto& name : names) properties[name] = ref("formatProperties");
        return properties;
    }

    // Static because nothing here depends on the registry. It still relies on the "status" and
    // "contributor" definitions that add_base_definitions makes.
    static Json profiles_property() {
        Json history_item = Json::object(
            {{"type", "object"},
             {"required", Json::array({"revision", "date", "author", "comment"})},
             {"properties",
              Json::object(
                  {{"revision", type_only("integer")},
                   {"date", Json::object({{"type", "string"},
                                          {"pattern",
                                           "((?:19|20)\\d\\d)-(0?[1-9]|1[012])-([12][0-9]|3[01]|0?[1-9])"}})},
                   {"author", type_only("string")},
                   {"comment", type_only("string")}})}});
        Json properties = Json::object();
        properties["version"] =
            Json::object({{"description", "The revision of the profile."}, {"type", "integer"}});
        properties["label"] =
            Json::object({{"description", "The label used to present the profile to the Vulkan developer."},
                          {"type", "string"}});
        properties["description"] =
            Json::object({{"description", "The description of the profile."}, {"type", "string"}});
        // In draft-07 a validator ignores members that stand next to $ref, so the description
        // serves readers only and the check comes entirely from the definition.
        properties["status"] = Json::object(
            {{"description", "The developmet status of the profile: ALPHA, BETA, STABLE or DEPRECATED."},
             {"$ref", "#/definitions/status"}});
        properties["api-version"] =
            Json::object({{"description", "The Vulkan API version against which the profile is written."},
                          {"type", "string"},
                          {"pattern", "^[0-9]+.[0-9]+.[0-9]+$"}});
        // Contributors are keyed by a name of free choice; each value must fit the "contributor"
        // definition, in which only the company is required.
        properties["contributors"] =
            Json::object({{"type", "object"},
                          {"description", "The list of contributors of the profile."},
                          {"additionalProperties", ref("contributor")}});
        // A profile may leave its history out, but one that is given needs at least one entry, and
        // each entry needs all four members.
        properties["history"] = Json::object({{"description", "The version history of the profile file"},
                                              {"type", "array"},
                                              {"uniqueItems", true},
                                              {"minItems", 1},
                                              {"items", std::move(history_item)}});
        properties["profiles"] = profile_required_profiles_property();
        properties["capabilities"] = profile_capabilities_property();
        properties["optionals"] = profile_optionals_property();
        properties["fallback"] =
            Json::object({{"description",
                           "The list of profiles recommended if the checked profile is not supported by "
                           "the platform."},
                          {"type", "array"},
                          {"additionalProperties", false},
                          {"uniqueItems", true},
                          {"items", type_only("string")}});
        // Status, contributors, history, profiles, optionals and fallback may be left out. Adding
        // a name to the required list makes existing files without it invalid.
        Json profile = Json::object(
            {{"type", "object"},
             {"additionalProperties", false},
             {"required", Json::array({"label", "description", "version", "api-version", "capabilities"})},
             {"properties", std::move(properties)}});
        // The pattern and additionalProperties false work together: "VP_TEST_case" matches and is
        // checked as a profile, while "vp_lower_case" matches nothing and is refused.
        return Json::object(
            {{"description", "The list of profile definitions."},
             {"type", "object"},
             {"additionalProperties", false},
             {"patternProperties", Json::object({{"^VP_[A-Z0-9]+_[A-Za-z0-9_]+", std::move(profile)}})}});
    }
};

// The Builder is a temporary that is gone once schema_ is set. From then on the generator owns a
// complete schema and the model may be released.
VulkanProfilesSchemaGenerator2::VulkanProfilesSchemaGenerator2(const VulkanObject& vk)
    : schema_(Builder(vk).build()) {}

// Only stages the text. Nothing reaches the disk until the caller commits the output set, so one
// set can collect several schemas first.
void VulkanProfilesSchemaGenerator2::generate(const std::string& path, base::OutputSet& outputs) const {
    base::log_info("Generating '" + path + "'...");
    std::string text = base::write_json(schema_, base::OutputFormatType::pretty);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    outputs.add(path, std::move(text));
}

// A wrong output path is reported before the registry is loaded, and the file is written by the
// commit at the very end, after the schema is complete.
void main_schema_generate(const std::string& api, const std::string& registry, const std::string& output) {
    // Always with the video standard: profiles name its enumerants
    // ("STD_VIDEO_H264_PROFILE_IDC_MAIN"), which a schema without it would
    // refuse as non-integers.
    // Checked before the model is built: an empty path is no path.
    profiles::check_output_path(output);
    std::optional<std::string> alternative;
    // An empty registry text means that none was chosen. It is passed on as an absent value, not
    // as an empty path.
    if (!registry.empty()) alternative = registry;
    std::shared_ptr<const VulkanObject> vk = model::initVulkanObject(api, alternative, true);
    base::OutputSet outputs;
    VulkanProfilesSchemaGenerator2(*vk).generate(output, outputs);
    outputs.commit();
}

// The presence of an input alone decides between the two tasks. An upgrade does not read the api
// and registry settings, and a generation does not read the format, as generate always writes the
// pretty style.
void main_schema(const base::Options& o) {
    if (o.has("input")) {
        main_schema_upgrade(o.text("input"), o.text("output"),
                            base::parse_output_format(o.text("format").value_or("pretty")).value());
        return;
    }
    main_schema_generate(o.text("api").value_or("vulkan"), o.text("registry").value_or(""),
                         o.text("output").value_or(""));
}

// main_schema looks the settings up by their long names without dashes, such as "input" for
// "--input". Renaming an option here needs the same change there.
base::CommandSpec schema_command() {
    using base::text_option;
    return {
        "schema",
        "Generate a profile json schema file or upgrade profile JSON file(s) to schema 0.8.2.",
        {text_option({"--registry", "-r"}, false, "Use a specific Vulkan registry file (vk.xml)."),
         text_option({"--input", "-i"}, false, "Path to input profiles JSON file or directory to upgrade."),
         text_option({"--output", "-o"}, true,
                     "Path to output profile schema file or upgraded profiles file/directory."),
         base::flag_option({"--upgrade"},
                           "Upgrade input profile JSON file(s) from schema 0.8.0 / 0.8.1 to 0.8.2."),
         base::format_option("Formatting style for output files."), base::api_option()},
        {},
        main_schema};
}

}  // namespace caplume::schema
