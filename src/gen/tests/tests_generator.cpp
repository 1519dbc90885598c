/*
 * Builds a profile JSON document and a matching GoogleTest source from the Vulkan registry.
 * main_tests() loads the registry, lets generate_profile() walk extensions, features, properties
 * and formats, and then lets generate_tests() print checks from what that walk recorded in
 * properties_, features_ and formats_. Values are tied together by counter_: property_value() and
 * format_flags() draw from it, so the order in which members and formats are visited decides the
 * values. Adding or skipping one member that draws a value therefore shifts the later ones, in the
 * profile and in the tests alike.
 */
#include "gen/tests/tests_generator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>

#include "base/error.h"
#include "base/file_io.h"
#include "base/json_writer.h"
#include "base/logging.h"
#include "base/schema_base_url.h"
#include "base/text.h"
#include "gen/c_identifiers.h"
#include "gen/c_text.h"
#include "gen/printer.h"
#include "gen/vulkan_registry_cache.h"
#include "registry/registry_document.h"
#include "tests_templates.h"

namespace caplume::gen {

namespace {

using base::Json;

// Goes through get(), so a misspelled template name ends the generation with a std::logic_error
// instead of leaving a gap in the source.
const Template& tmpl(std::string_view name) { return tests_templates().get(name); }

// Used both as the key of the profile in the JSON document and as the profile name in the head of
// the test source; the two have to agree for the tests to name the generated profile.
constexpr std::string_view kProfileName = "VP_OSTREL_test_api";

// Property structures the test profile leaves out, and those it writes
// without a test.
constexpr std::string_view kExcludedProperties[] = {
    "VkPhysicalDeviceLineRasterizationPropertiesEXT",        "VkPhysicalDeviceLayeredApiPropertiesListKHR",
    "VkPhysicalDeviceFragmentDensityMapOffsetPropertiesEXT", "VkPhysicalDeviceCopyMemoryIndirectPropertiesNV",
    "VkPhysicalDeviceMemoryDecompressionPropertiesNV",       "VkPhysicalDeviceGpaPropertiesAMD"};
// These still draw from the counter while they are written, so moving a name between this list and
// kExcludedProperties changes the values of the structures that follow.
constexpr std::string_view kUntestedProperties[] = {"VkPhysicalDeviceTileShadingPropertiesQCOM",
                                                    "VkPhysicalDeviceRobustness2PropertiesEXT"};
// Compared as prefixes, so a longer member name that starts with one of these is left out too. The
// test comes before property_value() is called, which means a skipped member takes nothing from
// the counter.
constexpr std::string_view kExcludedMemberPrefixes[] = {
    "sType", "pNext", "physicalDevices", "driverID", "copySrcLayoutCount", "copyDstLayoutCount"};

// Flags members get one flag bit; these enumerations are written bare.
constexpr std::string_view kFlagsTypes[] = {"VkSampleCountFlags",
                                            "VkToolPurposeFlags",
                                            "VkResolveModeFlags",
                                            "VkQueueFlags",
                                            "VkShaderStageFlags",
                                            "VkSubgroupFeatureFlags",
                                            "VkImageUsageFlags",
                                            "VkBufferUsageFlags",
                                            "VkMemoryDecompressionMethodFlagsNV",
                                            "VkOpticalFlowGridSizeFlagsNV",
                                            "VkPhysicalDeviceSchedulingControlsFlagsARM",
                                            "VkMemoryDecompressionMethodFlagsEXT",
                                            "VkIndirectCommandsInputModeFlagsEXT"};
// Members of these types become a plain JSON string, while a flags member becomes a list with one
// string. A type in neither list, and not handled by name in property_value(), is not written at
// all.
constexpr std::string_view kEnumTypes[] = {"VkShaderFloatControlsIndependence",
                                           "VkSampleCountFlagBits",
                                           "VkPointClippingBehavior",
                                           "VkPipelineRobustnessBufferBehaviorEXT",
                                           "VkPipelineRobustnessImageBehaviorEXT",
                                           "VkPipelineRobustnessBufferBehavior",
                                           "VkPipelineRobustnessImageBehavior",
                                           "VkRayTracingInvocationReorderModeNV",
                                           "VkRayTracingInvocationReorderModeEXT",
                                           "VkLayeredDriverUnderlyingApiMSFT",
                                           "VkChromaLocation",
                                           "VkDefaultVertexAttributeValueKHR"};
// Integer types valued by the counter (uint8_t apart); `true` when unsigned.
constexpr std::pair<std::string_view, bool> kIntegerTypes[] = {
    {"uint32_t", true}, {"uint64_t", true}, {"int64_t", false}, {"VkDeviceSize", true},
    {"size_t", true},   {"uint16_t", true}, {"int32_t", false}};

// The array length is deduced, so a table can grow without a separate count to keep in step.
template <size_t N>
bool listed(const std::string_view (&list)[N], std::string_view name) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

bool excluded_member(std::string_view name) {
    for (std::string_view prefix : kExcludedMemberPrefixes)
        if (base::starts_with(name, prefix)) return true;
    return false;
}

// The values of an enumeration that are not alias names, in registry order.
NameList own_values(const VulkanEnum& e) {
    NameList out;
    // Aliases are dropped because they would be a second name for the same value. The order
    // matters: callers pick by index, so a reordered list changes which names are chosen.
    for (const std::string& v : *e.values)
        if (!e.aliasValues.find(v)) out.push_back(v);
    return out;
}

}  // namespace

int64_t test_random(int64_t s) {
    // Written out step by step so that no contraction or reordering changes
    // the rounding: the values must be the same on every machine.
    volatile double angle = static_cast<double>(s) * 12.9898;
    volatile double r = std::sin(angle) * 43758.5453123;
    volatile double scaled = r * 1000.0;
    // A sine lies between -1 and 1, so the scaled value stays within about 43.8 million either way
    // and fits the integer easily. It can be negative, which is why callers reduce it with
    // non_negative_mod().
    return static_cast<int64_t>(std::trunc(scaled));
}

int64_t non_negative_mod(int64_t a, int64_t b) {
    // The % operator takes the sign of the dividend: -7 % 5 is -2, and adding 5 gives 3. A plain
    // -2 would be useless as an index.
    int64_t m = a % b;
    return m < 0 ? m + b : m;
}

std::string test_variable_name(std::string_view struct_name) {
    // Capitals at the end, such as KHR or EXT, are cut off first. Two structures that differ only
    // in that suffix get the same variable name, which does not clash because each is local to its
    // own test.
    size_t end = struct_name.size();
    while (end > 0 && std::isupper(static_cast<unsigned char>(struct_name[end - 1]))) --end;
    std::string out;
    size_t i = 0;
    while (i < end) {
        char c = struct_name[i];
        if (std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c))) {
            const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
            out += '_';
            // A whole run of capitals or of digits becomes one word, so "Vulkan11" gives
            // "_vulkan_11". A run of capitals also takes in the first letter of the next word:
            // "ASTCDecode" gives "_astcdecode".
            while (i < end && (digit ? std::isdigit(static_cast<unsigned char>(struct_name[i]))
                                     : std::isupper(static_cast<unsigned char>(struct_name[i])))) {
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(struct_name[i])));
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    // The 20 characters dropped are "_vk_physical_device_", the form the common prefix has taken
    // by now. The text is cut by length and not compared, so a name of 20 converted characters or
    // fewer yields an empty string.
    out = out.size() > 20 ? out.substr(20) : std::string();
    // An identifier cannot start with a digit: "VkPhysicalDevice16BitStorageFeatures" leaves
    // "16_bit_storage_features", which becomes "f_16_bit_storage_features".
    if (!out.empty() && std::isdigit(static_cast<unsigned char>(out[0]))) out = "f_" + out;
    return out;
}

// Only a reference is kept, so the registry must outlive the generator.
ProfileGenerator::ProfileGenerator(const VulkanRegistry& registry) : reg_(registry) {}

// The JSON value of one property member, and what its test compares; the
// counter advances as the member's type says. A null value: the member is
// not written.
std::string ProfileGenerator::property_value(const VulkanStructMember& m, Value& recorded) {
    // Registry names reach the test source only as checked identifiers.
    recorded.member = c_identifier(m.name, "Member").str();
    // A fixed-size array repeats one value; a counted array (a pointer) has
    // no storage the query fills, so it is written but not tested.
    std::optional<int64_t> size;
    if (m.isArray && !m.arraySizeMember) {
        // Leaving from here happens before the counter is touched, so a member that is not written
        // does not shift later values.
        ArraySize s = reg_.evalArraySize(m.arraySize);
        if (const int64_t* n = std::get_if<int64_t>(&s))
            size = *n;
        else
            return {};  // two-dimensional or unknown: not written
    }
    const bool pointer = m.isArray && m.arraySizeMember;
    // Takes the same value twice, as JSON and as a C expression, and expands both for a fixed-size
    // array. With 7 and a size of 3 the JSON is "[7, 7, 7]" and three elements "7u" are recorded.
    // For a counted array the JSON is the single value and nothing is recorded.
    auto number = [&](const std::string& json, const std::string& c) {
        if (!pointer) {
            recorded.array = size.has_value();
            if (size)
                recorded.elements.assign(static_cast<size_t>(*size), c);
            else
                recorded.elements.push_back(c);
        }
        if (!size) return json;
        NameList items(static_cast<size_t>(*size), json);
        return "[" + base::join(items, ", ") + "]";
    };
    // The value is taken before the branches below advance the counter, so the member gets the old
    // count and the next one starts after it.
    const int64_t n = counter_;
    const std::string ns = std::to_string(n);
    // A string member holds its own name as its value. The counter moves on although its number is
    // not used, and that step is part of the sequence.
    if (m.type == "char") {
        ++counter_;
        recorded.text = true;
        recorded.elements.push_back(c_string_literal(m.name));
        return base::write_json_compact(Json(m.name));
    }
    // Booleans are set to true and leave the counter alone.
    if (m.type == "VkBool32") return number("true", "VK_TRUE");
    if (m.type == "uint8_t") {
        ++counter_;
        // Keeps the value within 0 to 254 so that it fits the type: a counter of 300 gives 45.
        // Array elements share this one value.
        const std::string v = std::to_string(n % 255);
        return number(v, v + "u");
    }
    for (const auto& [type, is_unsigned] : kIntegerTypes)
        if (m.type == type) {
            ++counter_;
            // The suffix gives the literal the signedness of the member, so that the generated
            // EXPECT_EQ does not mix signed and unsigned operands.
            return number(ns, ns + (is_unsigned ? "u" : ""));
        }
    if (m.type == "float") {
        ++counter_;
        return number(ns + ".0", ns + ".0f");
    }
    // Each component takes a number of its own. For a VkExtent3D at counter 10 the JSON gets width
    // 10, height 11 and depth 12, and the counter goes on at 13. Arrays of these types give an
    // empty string, so they are not written and use no number.
    auto components = [&](std::initializer_list<const char*> names) -> std::string {
        if (size || pointer) return {};
        std::vector<std::string> parts;
        int64_t k = n;
        for (const char* c : names) {
            recorded.components.emplace_back(c, std::to_string(k) + "u");
            parts.push_back("\"" + std::string(c) + "\": " + std::to_string(k));
            ++k;
        }
        counter_ = k;
        return "{" + base::join(parts, ", ") + "}";
    };
    if (m.type == "VkExtent2D") return components({"width", "height"});
    if (m.type == "VkExtent3D") return components({"width", "height", "depth"});
    if (m.type == "VkConformanceVersion") return components({"major", "minor", "subminor", "patch"});
    // Written as an empty list with nothing recorded, so the member appears in the profile but
    // gets no check.
    if (m.type == "VkShaderCorePropertiesFlagsAMD") return "[]";
    // Picks an enumerant by the counter, wrapped to the number of values: counter 10 with 4 values
    // selects index 2. A missing enumeration, one without values or a fixed-size array gives an
    // empty string and leaves the counter as it was.
    auto enumerant = [&](const VulkanEnum* e, bool as_list) -> std::string {
        if (!e || size) return {};
        NameList values = own_values(*e);
        if (values.empty()) return {};
        ++counter_;
        const std::string& v =
            values[static_cast<size_t>(non_negative_mod(n, static_cast<int64_t>(values.size())))];
        if (!pointer) recorded.elements.push_back(c_identifier(v, "Enumerant").str());
        const std::string json = base::write_json_compact(Json(v));
        return as_list ? "[" + json + "]" : json;
    };
    if (listed(kFlagsTypes, m.type)) {
        // A flags type lists no values itself; they come from the enumeration of its bits. Without
        // one, enumerant() receives null and the member is dropped.
        const VulkanBitmask* b = reg_.bitmasks.find(m.type);
        return enumerant(b ? b->bitsType : nullptr, true);
    }
    if (m.type == "VkImageLayout") return enumerant(reg_.enums.find("VkImageLayout"), true);
    if (listed(kEnumTypes, m.type)) return enumerant(reg_.enums.find(m.type), false);
    // An empty string tells generate_profile() to leave the member out of the profile and of the
    // tests.
    return {};
}

std::vector<std::string> ProfileGenerator::format_flags() {
    const VulkanEnum* bits = reg_.enums.find("VkFormatFeatureFlagBits");
    const NameList values = bits ? own_values(*bits) : NameList{};
    std::vector<std::string> out;
    // Between 0 and 4 rounds; a sequence value of -7, for example, gives 3. The count itself uses
    // up one number, even when there are no flags to choose from.
    const int64_t count = non_negative_mod(test_random(counter_), 5);
    ++counter_;
    if (values.empty()) return out;
    std::set<size_t> used;
    // Loop by rounds: a round that picks a flag already taken, or a beta one,
    // is skipped without advancing the sequence.
    for (int64_t round = 0; round < count; ++round) {
        // The index depends on the counter alone, so after a skipped round the next one draws the
        // same index again. The result can therefore hold fewer flags than `count`, and callers
        // must accept an empty list.
        const size_t index =
            static_cast<size_t>(non_negative_mod(test_random(counter_), static_cast<int64_t>(values.size())));
        const std::string& flag = values[index];
        if (used.count(index) || std::find(reg_.betaFormatFeatures.begin(), reg_.betaFormatFeatures.end(),
                                           flag) != reg_.betaFormatFeatures.end())
            continue;
        ++counter_;
        used.insert(index);
        out.push_back(flag);
    }
    return out;
}

std::string ProfileGenerator::generate_profile() {
    // Starting over from 1 with empty records makes a repeated call give the same document, and
    // keeps generate_tests() from seeing the values of an earlier run twice.
    counter_ = 1;
    properties_.clear();
    features_.clear();
    formats_.clear();
    Json block = Json::object();

    Json extensions = Json::object();
    for (const auto& e : reg_.extensions) {
        const std::string& v = e.value.spec_version;
        // Nine digits at most means 999999999 at most, which fits an unsigned long of 32 bits, so
        // std::stoul below cannot go out of range. The digit check also rules out signs and
        // spaces, which std::stoul would accept.
        if (v.empty() || v.size() > 9 ||
            !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw base::Error("Extension '" + e.key + "' has the specification version '" + v +
                              "', which is not a number");
        extensions[e.key] = std::stoul(v);
    }
    block["extensions"] = std::move(extensions);

    Json features = Json::object();
    for (const auto& s : reg_.structs) {
        const VulkanStruct& st = s.value;
        // A structure without a defining extension is passed over, and since it is not put into
        // features_ either, it gets no test.
        if (!st.extendsStruct("VkPhysicalDeviceFeatures2") || st.definedByExtensions.empty()) continue;
        Json members = Json::object();
        for (const auto& m : *st.members)
            if (m.key != "sType" && m.key != "pNext") members[m.key] = true;
        features[st.name] = std::move(members);
        features_.push_back(st.name);
    }
    block["features"] = std::move(features);

    Json properties = Json::object();
    for (const auto& s : reg_.structs) {
        const VulkanStruct& st = s.value;
        if (!st.extendsStruct("VkPhysicalDeviceProperties2") || st.definedByExtensions.empty() ||
            listed(kExcludedProperties, st.name))
            continue;
        Json members = Json::object();
        std::vector<Value> values;
        for (const auto& me : *st.members) {
            const VulkanStructMember& m = me.value;
            // The checks from here on run in member order, and that order is what hands out the
            // counter values.
            if (excluded_member(m.name)) continue;
            Value recorded;
            std::string json = property_value(m, recorded);
            if (json.empty()) continue;
            // property_value() returns JSON text, parsed here so that numbers, lists and objects
            // are stored as such and not as strings.
            members[m.name] = Json::parse(json);
            const std::string lt = m.limittype.value_or("");
            // Marks members to be compared with the native device. VkConformanceVersion is the
            // exception: its components are compared with the recorded numbers whatever its limit
            // type is.
            recorded.native = (lt == "exact" || lt == "noauto") && m.type != "VkConformanceVersion";
            // A member can be written without a record, as counted arrays are; leaving it out here
            // keeps emit_checks() from reading the first element of an empty list.
            if (!recorded.elements.empty() || !recorded.components.empty())
                values.push_back(std::move(recorded));
        }
        // The structure is written even if no member was, while the test below depends on there
        // being recorded values.
        properties[st.name] = std::move(members);
        if (!values.empty() && !listed(kUntestedProperties, st.name))
            properties_.emplace_back(st.name, std::move(values));
    }
    block["properties"] = std::move(properties);

    Json formats = Json::object();
    if (const VulkanEnum* vkFormat = reg_.enums.find("VkFormat")) {
        for (const std::string& f : own_values(*vkFormat)) {
            // Alias formats are skipped before any flags are drawn, so they do not use up numbers
            // of the sequence.
            if (std::find(reg_.aliasFormats.begin(), reg_.aliasFormats.end(), f) != reg_.aliasFormats.end())
                continue;
            // Elements in a braced list are evaluated from left to right, so linear, optimal and
            // buffer flags draw from the counter in this order. With parentheses the order would
            // be up to the compiler and the values could differ between builds.
            Format format{f, format_flags(), format_flags(), format_flags()};
            formats[f] = Json{{"VkFormatProperties", Json{{"linearTilingFeatures", format.linear},
                                                          {"optimalTilingFeatures", format.optimal},
                                                          {"bufferFeatures", format.buffer}}}};
            // Moved only after the JSON above has read the lists; the other way round the profile
            // would get emptied ones.
            formats_.push_back(std::move(format));
        }
    }
    block["formats"] = std::move(formats);

    Json profile = Json::object();
    profile["version"] = 1;
    profile["api-version"] = "1.3.203";
    profile["label"] = "label";
    profile["description"] = "description";
    profile["contributors"] =
        Json{{"Ostrel test generator",
              Json{{"company", "Ostrel"}, {"email", "tests@example.com"}, {"contact", true}}}};
    profile["history"] = Json::array({Json{{"revision", 2},
                                           {"date", "2022-01-03"},
                                           {"author", "Ostrel test generator"},
                                           {"comment", "Rebase to Vulkan 1.3.203 capabilities"}},
                                      Json{{"revision", 1},
                                           {"date", "2021-12-08"},
                                           {"author", "Ostrel test generator"},
                                           {"comment", "Initial revision against 1.2.198"}}});
    // Refers to the capability block by its key in the document, so this name and the one under
    // "capabilities" below must stay equal.
    profile["capabilities"] = Json::array({"baseline"});

    Json doc = Json::object();
    doc["$schema"] = base::schema_base_url() + "vulkan/profiles-0.8.0-204.json#";
    doc["capabilities"] = Json{{"baseline", std::move(block)}};
    doc["profiles"] = Json{{std::string(kProfileName), std::move(profile)}};
    // Set only once the whole document is built, so a call that threw on the way does not count as
    // done.
    generated_ = true;
    return base::write_json(doc);
}

namespace {

// `#ifdef` lines of the extensions that define a structure, and their ends.
Printer::Callback ifdefs(const VulkanStruct& st) {
    // The callback keeps a reference to the structure and runs later, while the template is
    // printed, so the structure must still exist then. Several extensions give nested conditions:
    // the test is compiled only if all of their macros are defined.
    return [&st](Printer& q) {
        for (const std::string& e : st.definedByExtensions)
            q.emit("#ifdef $ext$\n", {{"ext", c_identifier(e, "Extension")}});
    };
}
Printer::Callback endifs(const VulkanStruct& st) {
    return [&st](Printer& q) {
        // One line per extension, to close exactly what ifdefs() opened.
        for (size_t i = 0; i < st.definedByExtensions.size(); ++i) q.emit("#endif\n");
    };
}

// The checks of one property member: against the recorded value, or for
// members the profile cannot set (limit type exact or noauto) against the
// native device's value when the extension is missing natively.
void emit_checks(Printer& q, const std::string& var, const ProfileGenerator::Value& v) {
    const std::string profile = var + "_profile." + v.member;
    const std::string native = var + "_native." + v.member;
    auto checks = [&](Printer& c) {
        auto expect = [&](const std::string& actual, const std::string& expected) {
            c.emit(tmpl("expect_eq.cpp"), {{"actual", actual}, {"expected", expected}});
        };
        // The profile sets a text member to the member's own name, so the length of that name
        // covers the whole expected text: for "driverName", 10 characters are compared. Against
        // the native device the same length limits the comparison to the beginning of the text.
        if (v.text) {
            c.emit(tmpl("expect_text.cpp"), {{"actual", profile},
                                             {"expected", v.native ? native : v.elements.front()},
                                             {"length", v.member.size()}});
        } else if (!v.components.empty()) {
            // Extents and versions are compared field by field, since EXPECT_EQ cannot compare C
            // structures that have no == operator.
            for (const auto& [component, value] : v.components)
                expect(profile + "." + component, v.native ? native + "." + component : value);
        } else if (v.array && v.elements.size() > 1) {
            for (size_t i = 0; i < v.elements.size(); ++i) {
                const std::string at = "[" + std::to_string(i) + "]";
                expect(profile + at, v.native ? native + at : v.elements[i]);
            }
        } else {
            // An array of one element still needs its index, as the array itself would not compare
            // with a number.
            const std::string at = v.array ? "[0]" : "";
            expect(profile + at, v.native ? native + at : v.elements.front());
        }
    };
    // Native comparisons are wrapped in the condition on `supported`; comparisons with recorded
    // values are printed directly and run in each case.
    if (v.native)
        q.emit(tmpl("if_unsupported.cpp"), {{"checks", checks}});
    else
        checks(q);
}

// The structure type enumerant of a structure; an alias has its base's.
CIdentifier stype_of(const VulkanRegistry& reg, const VulkanStruct& st) {
    // The structure's own value comes first, and the base is looked up only if there is none. If
    // neither has one, an empty text goes to c_identifier() together with the structure's name for
    // the message.
    std::optional<std::string> stype = st.sType;
    if (!stype)
        if (auto base = reg.getNonAliasTypeName(st.name, reg.structs))
            if (const VulkanStruct* b = reg.structs.find(*base)) stype = b->sType;
    return c_identifier(stype.value_or(""), "Structure type of " + st.name);
}

}  // namespace

std::string ProfileGenerator::generate_tests() {
    // Makes the call order harmless: without records the profile is generated first and its text
    // dropped. After an earlier generate_profile() the existing records are used as they are.
    if (!generated_) generate_profile();
    // Starts with the identifiers that the templates themselves contain, so that a generated test
    // name does not coincide with one of them.
    CIdentifierAllocator names("the tests", identifiers_in(tests_templates().all()));
    Printer out;
    out.emit(tmpl("head.cpp"),
             {{"tool_version", CAPLUME_VERSION}, {"profile_name", c_string_literal(kProfileName)}});

    // Points into properties_, which must not change while this method runs. Going through the
    // registry below then finds the values of a structure by name.
    std::map<std::string, const std::vector<Value>*, std::less<>> byStruct;
    for (const auto& [name, values] : properties_) byStruct.emplace(name, &values);
    for (const auto& s : reg_.structs) {
        const VulkanStruct& st = s.value;
        const CIdentifier type = c_identifier(st.name, "Structure");
        // May be empty here, as it is for "VkExtent2D"; it is turned into a checked identifier
        // only in the branches that print it.
        const std::string var = test_variable_name(st.name);
        if (st.extendsStruct("VkPhysicalDeviceProperties2")) {
            auto it = byStruct.find(st.name);
            if (it != byStruct.end()) {
                const std::vector<Value>& values = *it->second;
                // The first 16 characters are "VkPhysicalDevice", so
                // "VkPhysicalDeviceMaintenance4PropertiesKHR" gives
                // "TestMaintenance4PropertiesKHR". std::min keeps substr() from throwing on a
                // shorter name.
                out.emit(tmpl("property_test.cpp"),
                         {{"test", names.unique("Test" + st.name.substr(std::min<size_t>(16, st.name.size())))},
                          {"ifdefs", ifdefs(st)},
                          {"endifs", endifs(st)},
                          {"supported",
                           [&](Printer& q) {
                               for (const std::string& e : st.definedByExtensions)
                                   q.emit(tmpl("supported.cpp"), {{"ext", c_string_literal(e)}});
                           }},
                          {"type", type},
                          {"var", c_identifier(var, "Variable")},
                          {"stype", stype_of(reg_, st)},
                          {"checks", [&](Printer& q) {
                               for (const Value& v : values) emit_checks(q, var, v);
                           }}});
            }
        }
        // The search in features_ restricts the tests to structures the profile really wrote.
        if (st.extendsStruct("VkPhysicalDeviceFeatures2") &&
            std::find(features_.begin(), features_.end(), st.name) != features_.end()) {
            out.emit(tmpl("feature_test.cpp"),
                     {{"test", names.unique("Test" + st.name.substr(std::min<size_t>(16, st.name.size())))},
                      {"ifdefs", ifdefs(st)},
                      {"endifs", endifs(st)},
                      {"type", type},
                      {"var", c_identifier(var, "Variable")},
                      {"stype", stype_of(reg_, st)},
                      {"checks", [&](Printer& q) {
                           // Skips the same two members as generate_profile(), so a check exists
                           // for exactly those members that were set to true.
                           for (const auto& m : *st.members)
                               if (m.key != "sType" && m.key != "pNext")
                                   q.emit("EXPECT_EQ($var$.$member$, VK_TRUE);\n",
                                          {{"var", c_identifier(var, "Variable")},
                                           {"member", c_identifier(m.key, "Member")}});
                       }}});
        }
    }
    for (const Format& f : formats_) {
        // Joins the names into one C expression with " | ". An empty list becomes 0, since nothing
        // would be left after the equals sign in the template.
        auto flags = [](const std::vector<std::string>& list) {
            if (list.empty()) return std::string("0");
            NameList ids;
            for (const std::string& flag : list) ids.push_back(c_identifier(flag, "Format feature").str());
            return base::join(ids, " | ");
        };
        // Only "VK" is cut off, so "VK_FORMAT_R8_UNORM" gives "Test_FORMAT_R8_UNORM".
        out.emit(tmpl("format_test.cpp"),
                 {{"test", names.unique("Test" + f.name.substr(std::min<size_t>(2, f.name.size())))},
                  {"format", c_identifier(f.name, "Format")},
                  {"linear", flags(f.linear)},
                  {"optimal", flags(f.optimal)},
                  {"buffer", flags(f.buffer)}});
    }
    return out.take();
}

}  // namespace caplume::gen

namespace caplume::gen {

void main_tests(const TestsOptions& o) {
    if (!o.output_profile || o.output_profile->empty())
        throw base::Error("--output-profile is required for test generation");
    // The source would replace the profile it was generated with.
    auto resolved = [](const std::string& path) {
        std::error_code ec;
        // Brings different spellings of one path, such as "a.json" and "./a.json", to the same
        // form. The files need not exist yet, and on an error the path is compared as it was
        // given.
        auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
        return ec ? std::filesystem::path(path) : p;
    };
    if (o.output_cpp && resolved(*o.output_profile) == resolved(*o.output_cpp))
        throw base::Error("--output-profile and --output-cpp name the same file '" + *o.output_cpp + "'");
    // Owns the registry for the whole function; the generator below only refers to it and must not
    // outlive it.
    std::unique_ptr<VulkanRegistry> registry_model =
        loadOrBuildVulkanRegistry(registry::resolve_registry_path(o.registry), o.api);
    const VulkanRegistry& registry = *registry_model;
    ProfileGenerator generator(registry);
    // Both texts first, so that a failure writes neither file.
    std::string profile = generator.generate_profile();
    std::optional<std::string> tests;
    // Runs after generate_profile() on the same generator, so the checks come from the very values
    // in the profile text.
    if (o.output_cpp) tests = generator.generate_tests();
    base::write_file_atomic(*o.output_profile, profile);
    base::log_info("Generated the test profile '" + *o.output_profile + "'");
    if (tests) {
        base::write_file_atomic(*o.output_cpp, *tests);
        base::log_info("Generated the test source '" + *o.output_cpp + "'");
    }
}

base::CommandSpec tests_command() {
    using base::text_option;
    // Options are declared with hyphens but read back with underscores, as "--output-profile" and
    // "output_profile" show; a renamed option has to change in both places.
    return {"tests",
            "Generate test profile and test C++ source file.",
            {base::api_option(),
             text_option({"--registry", "-r"}, false, "Use specified registry file instead of vk.xml."),
             text_option({"--output-profile"}, true, "Output profile test file."),
             text_option({"--output-cpp"}, false, "Output C++ tests file.")},
            {},
            [](const base::Options& o) {
                TestsOptions t;
                t.api = o.text("api").value_or("vulkan");
                t.registry = o.text("registry");
                t.output_profile = o.text("output_profile");
                t.output_cpp = o.text("output_cpp");
                main_tests(t);
            }};
}

}  // namespace caplume::gen
