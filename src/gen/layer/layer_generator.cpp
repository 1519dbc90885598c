/*
 * Writes the C++ source of a Vulkan profiles layer as one string, joining fixed template pieces
 * with text derived from a registry model. The constructor first reduces the registry to the
 * feature and properties structures the layer stores, one name per alias group, and most
 * generators walk that selection in the same order so that members, readers, chain links and
 * copies agree. create_var_name is the shared key: a structure's member name is computed from its
 * type name wherever it is needed, never stored. text() calls the generators in an order where
 * emitted helpers precede their users, and it gathers the members no rule covers in problems_.
 * main_layer loads the registry, prints those problems and writes the file.
 */
#include "gen/layer/layer_generator.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>

#include "base/error.h"
#include "base/file_io.h"
#include "base/logging.h"
#include "base/text.h"
#include "gen/printer.h"
#include "gen/registry_views.h"
#include "gen/vulkan_registry_cache.h"
#include "layer_templates.h"
#include "registry/registry_document.h"

namespace caplume::gen {

namespace {

// Extensions whose structures a profile may set without a device check: generate_get_struct leaves
// out the CheckExtensionSupport call for them, so their values are read even when the device does
// not report the extension.
constexpr std::string_view kEmulatedExtensions[] = {"VK_KHR_portability_subset"};
// Structures the readers handle besides those found through the pNext relation.
// VkPhysicalDeviceFeatures extends nothing, so a walk over extending structures would miss it. The
// portability structure is listed because the extension loops skip it by kPortabilityStructs,
// which leaves this list to emit it once.
constexpr std::string_view kAdditionalFeatures[] = {"VkPhysicalDeviceFeatures",
                                                    "VkPhysicalDevicePortabilitySubsetFeaturesKHR"};
// The counterpart for properties. The limits and sparse properties are parts of
// VkPhysicalDeviceProperties but can be named on their own in a profile, so they get their own
// GetStruct overload, and generate_get_struct points them at the sub-member of
// physical_device_properties_.
constexpr std::string_view kAdditionalProperties[] = {
    "VkPhysicalDeviceProperties", "VkPhysicalDeviceLimits", "VkPhysicalDeviceSparseProperties",
    "VkPhysicalDeviceToolProperties", "VkPhysicalDevicePortabilitySubsetPropertiesKHR"};
// Structures that get no reader, no branch in GetProperty or GetFeature and no case in
// FillPNextChain. generate_physical_device_data and generate_json_loader do not consult this list,
// so a member and a declaration can still be emitted. The declaration needs no definition as long
// as no branch calls it.
constexpr std::string_view kIgnoredStructs[] = {"VkPhysicalDeviceLayeredApiPropertiesListKHR",
                                                "VkPhysicalDeviceGpaPropertiesAMD"};
// Structures whose pNext is declared as a pointer to const. generate_fill_case saves pNext in a
// plain void pointer, which would not compile for these, so it adds a const_cast.
constexpr std::string_view kBrokenPNextStructs[] = {"VkPhysicalDeviceDescriptorBufferTensorPropertiesARM",
                                                    "VkPhysicalDeviceDataGraphModelFeaturesQCOM"};
// Structures whose readers are fixed text of the frame.
constexpr std::string_view kFixedReaders[] = {"VkPhysicalDevicePortabilitySubsetFeaturesKHR",
                                              "VkPhysicalDeviceProperties",
                                              "VkPhysicalDevicePortabilitySubsetPropertiesKHR"};
// Left out of the per-extension loops in generate_json_loader and generate_json_get_value, then
// added back through kAdditionalFeatures and kAdditionalProperties. Both steps are needed: without
// the first the same member function would be declared and defined twice.
constexpr std::string_view kPortabilityStructs[] = {"VkPhysicalDevicePortabilitySubsetFeaturesKHR",
                                                    "VkPhysicalDevicePortabilitySubsetPropertiesKHR"};

// The array size N is deduced from the argument, so lists of different lengths share this one
// test.
template <size_t N>
bool in(const std::string_view (&list)[N], std::string_view name) {
    // A linear search with an exact comparison. An alias of a listed structure does not match, so
    // the lists must hold the very spelling that the callers pass.
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// The length is compared first because s.size() - end.size() would wrap around for a shorter s and
// make substr throw. An empty end matches every string.
bool ends_with(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The author tag of an extension name: VK_KHR_x -> KHR.
std::string author_tag(std::string_view extension) {
    // The empty tag stands for a name without the VK_ prefix. Otherwise the text up to the next
    // underscore is taken: VK_EXT_mesh_shader leaves EXT_mesh_shader, whose first underscore is at
    // 3, giving EXT. With no further underscore find returns npos and the whole rest is the tag.
    if (extension.substr(0, 3) != "VK_") return "";
    std::string_view rest = extension.substr(3);
    return std::string(rest.substr(0, rest.find('_')));
}

// Version 1.2 becomes 1_2. The same suffix ends up in VK_API_VERSION_1_2, VK_VERSION_1_2,
// promoted_1_2 and api_version_above_1_2, so a change here renames identifiers that the fixed
// templates may use too.
std::string version_suffix(const VulkanVersionNumber& v) {
    return std::to_string(v.major) + "_" + std::to_string(v.minor);
}

std::string api_version_macro(const VulkanVersionNumber& v) { return "VK_API_VERSION_" + version_suffix(v); }

// Versions 1.1 up to the header's, as the promoted lists and transfers cover them.
std::vector<VulkanVersionNumber> promoted_versions(const VulkanRegistry& registry) {
    // For a 1.4 header the result is 1.1, 1.2, 1.3 and 1.4 in rising order. Version 1.0 is left
    // out since nothing was promoted into the first version, and a 1.0 header therefore gives an
    // empty list and no promotion code.
    std::vector<VulkanVersionNumber> out;
    const VulkanVersionNumber& h = registry.headerVersionNumber;
    for (int major = 1; major <= h.major; ++major)
        for (int minor = 1; minor <= h.minor; ++minor) out.emplace_back(major, minor);
    return out;
}

// The registry's own upper-case form is preferred, and plain upper-casing is the fallback for a
// name the registry does not hold. The result is used as an identifier in the generated code, so
// it has to be a macro the Vulkan headers define.
std::string extension_name_macro(const VulkanRegistry& registry, std::string_view extension) {
    const VulkanExtension* ext = registry.extensions.find(extension);
    return (ext ? ext->upperCaseName : base::to_upper(std::string(extension))) + "_EXTENSION_NAME";
}

}  // namespace

// Turns a structure type name into the member or variable name used for it in the generated code.
// VkPhysicalDeviceVulkan12Features becomes _vk_physical_device_vulkan_12_features, loses its first
// four characters and gains a final underscore: physical_device_vulkan_12_features_. Every
// generator that touches a structure calls this again, so the result must depend on nothing but
// the name. generate_enumerate_physical_device_transfers also spells the bundle names by hand in
// this form.
std::string create_var_name(std::string_view struct_name) {
    // The author tags are looked at before the next step strips them, because the exceptions at
    // the end need to know which tag the name had.
    bool nv = ends_with(struct_name, "NV"), arm = ends_with(struct_name, "ARM"),
         ext = ends_with(struct_name, "EXT");
    // Drops the trailing run of capitals, which is the author tag. The KHR, EXT and core spellings
    // of one structure thus share a member name, and choosing another spelling in get_pdd_structs
    // normally leaves that name alone.
    std::string_view base = struct_name;
    while (!base.empty() && std::isupper(static_cast<unsigned char>(base.back()))) base.remove_suffix(1);
    std::string out;
    // Works on runs, not single letters: a run of capitals or a run of digits gets one underscore
    // in front. VkPhysicalDeviceIDProperties therefore gives physical_device_idproperties_, since
    // I, D and P form one run, while 8BitStorage gives _8_bit_storage. Each branch moves i forward
    // by at least one, so the loop ends.
    for (size_t i = 0; i < base.size();) {
        unsigned char c = static_cast<unsigned char>(base[i]);
        if (std::isupper(c)) {
            out += '_';
            while (i < base.size() && std::isupper(static_cast<unsigned char>(base[i])))
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(base[i++])));
        } else if (std::isdigit(c)) {
            out += '_';
            while (i < base.size() && std::isdigit(static_cast<unsigned char>(base[i]))) out += base[i++];
        } else {
            out += base[i++];
        }
    }
    // Cuts the leading _vk_. A text of four characters or fewer would leave nothing, so it yields
    // a lone underscore and substr is never called past the end.
    std::string name = out.size() > 4 ? out.substr(4) + "_" : std::string("_");
    // The core and KHR spellings of this structure differ by the word Shader and not just by the
    // tag, so stripping the tag does not bring them together. Mapping one result to the other
    // gives both spellings the same member.
    if (name == "physical_device_shader_float_16_int_8_features_")
        name = "physical_device_float_16_int_8_features_";
    // Queue family structures are stored per family, so their name is a path into an array
    // element: VkQueueFamilyGlobalPriorityProperties gives
    // arrayof_queue_family_properties_[i].global_priority_properties_. The text is usable only
    // where the generated code has an index named i, as the loop of
    // generate_fill_queue_family_properties_pnext_chain does.
    if (size_t q = name.find("queue_family_"); q != std::string::npos)
        name =
            "arrayof_queue_family_properties_[i]." + name.erase(q, std::string_view("queue_family_").size());
    // Structures of different authors that are not aliases of each other can meet once the tag is
    // gone: the NV and EXT mesh shader features both become physical_device_mesh_shader_features_.
    // Two members with one name would not compile, so the NV one is extended to
    // physical_device_mesh_shader_features_nv_. A new collision in the registry needs an entry
    // here or in the list below.
    static constexpr std::string_view kNv[] = {"physical_device_mesh_shader_features_",
                                               "physical_device_mesh_shader_properties_",
                                               "physical_device_cooperative_matrix_features_",
                                               "physical_device_cooperative_matrix_properties_",
                                               "physical_device_device_generated_commands_properties_",
                                               "physical_device_device_generated_commands_features_",
                                               "physical_device_copy_memory_indirect_features_",
                                               "physical_device_copy_memory_indirect_properties_",
                                               "physical_device_ray_tracing_invocation_reorder_properties_",
                                               "physical_device_ray_tracing_invocation_reorder_features_"};
    static constexpr std::string_view kExt[] = {
        "physical_device_vertex_attribute_divisor_properties_", "physical_device_fault_features_",
        "physical_device_opacity_micromap_properties_", "physical_device_opacity_micromap_features_"};
    // The suffix needs both the tag and the listed name. An NV structure without a rival keeps its
    // short name, and the rival with another tag keeps the short name as well.
    if (nv && in(kNv, name)) name += "nv_";
    if (arm && name == "physical_device_shader_core_properties_") name += "arm_";
    if (ext && in(kExt, name)) name += "ext_";
    return name;
}

// Decides which spelling of an alias group the layer is built around, by the author tag of the
// first defining extension. The order runs from core over KHR and EXT to other authors, and the
// later one wins: a core entry gives way to whatever comes, KHR gives way to whatever an extension
// defines, EXT gives way to all but KHR, and a vendor entry stays. Choosing the extension spelling
// is what places a promoted structure under its extension in get_pdd_structs.
bool should_replace(const NameList& old, const NameList& next) {
    if (old.empty()) return true;
    // Tested after the empty old list, so two core spellings do replace each other, while a
    // spelling from an extension is not given up for one without. It also keeps next.front() below
    // from being called on an empty list.
    if (next.empty()) return false;
    std::string old_tag = author_tag(old.front()), new_tag = author_tag(next.front());
    if (old_tag == "KHR") return true;
    return old_tag == "EXT" && new_tag != "KHR";
}

// Works in two passes over the registry. The first takes the structures that extend the properties
// or features query and are not aliases; the second lets the aliases compete for their places
// through should_replace. The lists are then split into structures without an extension and
// structures grouped by extension, the form the generators iterate over.
PddStructs get_pdd_structs(const VulkanRegistry& registry) {
    PddStructs out;
    struct AliasCandidate {
        const VulkanStruct* s;
        bool property;
    };
    // Aliases wait here until the first pass is done, because an alias may come before the
    // structure it stands for and would then find no entry to replace. The pointers refer to
    // values inside the registry, which is not changed meanwhile.
    std::vector<AliasCandidate> aliases;
    for (const auto& e : registry.structs) {
        const VulkanStruct& s = e.value;
        // A structure that extended both queries would count as a property, since both the push
        // below and the alias pass test that flag first.
        bool property = s.extendsStruct("VkPhysicalDeviceProperties2");
        bool feature = s.extendsStruct("VkPhysicalDeviceFeatures2");
        if (!property && !feature) continue;
        if (s.isAlias) {
            aliases.push_back({&s, property});
            continue;
        }
        (property ? out.properties : out.features).push_back({s.name, s.definedByExtensions});
    }
    // Replaces entries in place, so the registry order of the structures survives. After a
    // replacement the entry's name is still in the same alias group, which lets the next alias
    // compete with the new holder: a core entry can become the KHR spelling and then the EXT one.
    for (const AliasCandidate& a : aliases) {
        auto& list = a.property ? out.properties : out.features;
        for (auto& entry : list) {
            const NameList& group = *a.s->aliases;
            if (std::find(group.begin(), group.end(), entry.name) == group.end()) continue;
            // The name and the extension list change together. The grouping below reads the list
            // and the member type comes from the name, so a mix of two spellings would put a type
            // under the wrong platform guard.
            if (should_replace(entry.extensions, a.s->definedByExtensions))
                entry = {a.s->name, a.s->definedByExtensions};
            // One alias settles one entry. A group has a single non-alias structure in the list,
            // so further entries cannot match.
            break;
        }
    }
    // An empty extension list here means that no spelling in the alias group came from an
    // extension, as with the VulkanXY bundles. These structures are later emitted without an
    // extension condition.
    for (const auto& p : out.properties)
        if (p.extensions.empty()) out.non_extension_properties.push_back(p.name);
    for (const auto& f : out.features)
        if (f.extensions.empty()) out.non_extension_features.push_back(f.name);
    // Follows the order of the registry's extensions. A structure defined by several extensions is
    // placed under the first one only, which keeps it from being declared as a member twice.
    for (const auto& e : registry.extensions) {
        PddStructs::ExtensionStructs x{e.key, {}, {}};
        for (const auto& p : out.properties)
            if (!p.extensions.empty() && p.extensions.front() == e.key) x.properties.push_back(p.name);
        for (const auto& f : out.features)
            if (!f.extensions.empty() && f.extensions.front() == e.key) x.features.push_back(f.name);
        // Extensions without a feature or properties structure are dropped, so the generators do
        // not print empty guarded blocks for them.
        if (!x.properties.empty() || !x.features.empty()) out.extension_structs.push_back(std::move(x));
    }
    return out;
}

// ---------------------------------------------------------------------------

VulkanProfilesLayerGenerator::VulkanProfilesLayerGenerator(const VulkanRegistry& registry)
    : registry_(registry), pdd_(get_pdd_structs(registry)) {}

namespace {
// The layer is built with the beta extensions enabled: only platform macros guard its code.
std::pair<std::string, std::string> guard_lines(const std::string& protect) {
    // Both strings are empty when there is no macro, so callers can put them around their text
    // without a test. The opening line ends in a newline and the closing one starts on its own
    // line, hence guarded text must itself end in a newline.
    if (protect.empty()) return {};
    return {"#ifdef " + protect + "\n", "#endif  // " + protect + "\n"};
}
}  // namespace

std::pair<std::string, std::string> VulkanProfilesLayerGenerator::extension_guard(
    std::string_view extension) const {
    return guard_lines(extension_protect(registry_, extension, false));
}

// An unknown structure name gives an empty guard instead of an error. Callers that need the
// structure look it up themselves and skip it there.
std::pair<std::string, std::string> VulkanProfilesLayerGenerator::struct_guard(std::string_view name) const {
    const VulkanStruct* s = registry_.structs.find(name);
    return s ? guard_lines(struct_protect(registry_, *s, false)) : std::pair<std::string, std::string>{};
}

// ---------------------------------------------------------------------------
// Converters and utilities.

namespace {

// The values of an enumeration without its alias values.
NameList non_alias_values(const VulkanEnum& e) {
    // Alias values repeat the number of another value. Left in, they would give a switch two equal
    // case labels, which C++ rejects, and would make a flag string name one bit twice. The maps
    // from names to values keep them instead, so that each spelling can be parsed.
    NameList out;
    for (const auto& v : *e.values)
        if (!e.aliasValues.contains(v)) out.push_back(v);
    return out;
}

// Finds the enumeration that holds the values of a type: the bits behind a flags type, or the type
// itself when it is an enumeration. Null comes back for an unknown type and for a flags type
// without bits, so callers leave out the function in that case.
const VulkanEnum* bits_of(const VulkanRegistry& registry, std::string_view type) {
    if (const VulkanBitmask* b = registry.bitmasks.find(type)) return b->bitsType;
    return registry.enums.find(type);
}

}  // namespace

// Builds the conversions between Vulkan values and their names, plus comparison and hashing of
// small value structures. The order of the pieces matters to later text: the video readers call
// VkStringToUint64, and text() emits this part before them.
std::string VulkanProfilesLayerGenerator::generate_helpers() const {
    std::string out;
    // Membership is tested by value name and for the values of whichever enumeration is being
    // printed, not just for format features.
    auto beta = [&](const std::string& value) {
        return std::find(registry_.betaFormatFeatures.begin(), registry_.betaFormatFeatures.end(), value) !=
               registry_.betaFormatFeatures.end();
    };
    // One line per value; values only the beta headers define are guarded.
    auto each_value = [&](const NameList& values,
                          const std::function<std::string(const std::string&)>& line) {
        // The guard is put around the line of a single value, not around a run of them. The
        // caller's line function must therefore return text that can vanish on its own: a whole if
        // block, a whole case, or one map entry with its trailing comma.
        std::string text;
        for (const std::string& v : values) {
            if (beta(v)) text += "#ifdef VK_ENABLE_BETA_EXTENSIONS\n";
            text += line(v);
            if (beta(v)) text += "#endif  // VK_ENABLE_BETA_EXTENSIONS\n";
        }
        return text;
    };
    // Order and length both count. The first eight names are the single flags that the log
    // function prints, and the last one is accepted when parsing but left out of the log. A new
    // flag goes before the last entry, and the 8 used further down has to grow with it.
    static const char* const kSimulate[] = {"SIMULATE_API_VERSION_BIT",
                                            "SIMULATE_FEATURES_BIT",
                                            "SIMULATE_PROPERTIES_BIT",
                                            "SIMULATE_EXTENSIONS_BIT",
                                            "SIMULATE_FORMATS_BIT",
                                            "SIMULATE_QUEUE_FAMILY_PROPERTIES_BIT",
                                            "SIMULATE_VIDEO_CAPABILITIES_BIT",
                                            "SIMULATE_VIDEO_FORMATS_BIT",
                                            "SIMULATE_MAX_ENUM"};
    out +=
        "SimulateCapabilityFlags GetSimulateCapabilityFlags(const std::vector<std::string> &values) {\n"
        "    SimulateCapabilityFlags result = 0;\n"
        "    for (std::size_t i = 0, n = values.size(); i < n; ++i) {\n";
    // Prints one chain of comparisons: the first entry opens with if, the following ones close the
    // previous block and continue with else if. The last block stays open, and the text added
    // after the loop begins with the brace that closes it. In the generated function a name that
    // matches none adds no flag.
    for (size_t i = 0; i < std::size(kSimulate); ++i)
        out += std::string(i ? "        } else if" : "        if") + " (values[i] == \"" + kSimulate[i] +
               "\") {\n            result |= " + kSimulate[i] + ";\n";
    out += "        }\n    }\n    return result;\n}\n\n";

    // Each flag that is set adds its name and a comma with a space, and the two extra characters
    // are cut at the end. With the features and formats flags set the result is
    // SIMULATE_FEATURES_BIT, SIMULATE_FORMATS_BIT. The emitted test for an empty result is needed
    // because size() - 2 would wrap around when no flag is set.
    auto joined_log = [&](const std::string& signature, const NameList& names, const std::string& var) {
        std::string text = signature + " {\n    std::string result = {};\n\n";
        for (const std::string& n : names)
            text += "    if (" + var + " & " + n + ") {\n        result += \"" + n + ", \";\n    }\n";
        text +=
            "\n    if (!result.empty()) result.resize(result.size() - 2);  // the last \", \"\n"
            "    return result;\n}\n\n";
        return text;
    };
    // Takes the first eight names and stops before SIMULATE_MAX_ENUM, which is no flag of its own
    // and whose bits would overlap the others in the test with &.
    out += joined_log("std::string GetSimulateCapabilitiesLog(SimulateCapabilityFlags flags)",
                      NameList(std::begin(kSimulate), std::begin(kSimulate) + 8), "flags");
    out += joined_log("std::string GetDebugReportsLog(DebugActionFlags flags)",
                      {"DEBUG_REPORT_NOTIFICATION_BIT", "DEBUG_REPORT_WARNING_BIT", "DEBUG_REPORT_ERROR_BIT",
                       "DEBUG_REPORT_DEBUG_BIT"},
                      "flags");
    // The same shape as joined_log, but the values come from the registry and may exist only under
    // the beta macro, so they go through each_value. joined_log handles names the layer itself
    // defines and has no need of that.
    auto flag_string = [&](const std::string& fn, const std::string& type, const NameList& values) {
        std::string text = "std::string " + fn + "(" + type + " flags) {\n    std::string result = {};\n\n";
        text += each_value(values, [](const std::string& v) {
            return "    if (flags & " + v + ") {\n        result += \"" + v + ", \";\n    }\n";
        });
        text +=
            "\n    if (!result.empty()) result.resize(result.size() - 2);  // the last \", \"\n"
            "    return result;\n}\n\n";
        return text;
    };
    // If the registry has no such type, the whole function is left out instead of being emitted
    // empty. A registry that is reduced this far suits only template code that does not call it.
    if (const VulkanEnum* e = bits_of(registry_, "VkFormatFeatureFlags"))
        out += flag_string("GetFormatFeatureString", "VkFormatFeatureFlags", non_alias_values(*e));
    if (const VulkanEnum* e = bits_of(registry_, "VkFormatFeatureFlags2"))
        out += flag_string("GetFormatFeature2String", "VkFormatFeatureFlags2", non_alias_values(*e));
    // Takes the full value list, aliases included, unlike the two format feature functions above.
    if (const VulkanEnum* e = bits_of(registry_, "VkQueueFlags"))
        out += flag_string("GetQueueFlagsToString", "VkQueueFlags", *e->values);

    if (const VulkanEnum* formats = registry_.enums.find("VkFormat")) {
        // A switch needs distinct labels, which is why the alias values are removed here. A number
        // outside the list, such as a format newer than the registry, is reported as
        // VK_FORMAT_UNDEFINED.
        out += "std::string vkFormatToString(VkFormat fmt) {\n    switch (fmt) {\n";
        out += each_value(non_alias_values(*formats), [](const std::string& v) {
            return "        case " + v + ":\n            return \"" + v + "\";\n";
        });
        out += "        default:\n            return \"VK_FORMAT_UNDEFINED\";\n    }\n}\n\n";
    }
    // A static map from value names to values; an unknown name gives the default.
    auto string_to = [&](const std::string& fn, const std::string& type, const NameList& values,
                         const std::string& fallback) {
        // The map is a function-local static, so it is built on the first call and shared by later
        // ones. Alias names may be among the values: they are different keys with equal values.
        // The function is marked as possibly unused because not each conversion has a caller in
        // the templates.
        std::string text =
            "[[maybe_unused]] static " + type + " " + fn +
            "(const std::string &input_value) {\n    static const std::unordered_map<std::string, " + type +
            "> map = {\n";
        text +=
            each_value(values, [](const std::string& v) { return "        {\"" + v + "\", " + v + "},\n"; });
        text +=
            "    };\n    const auto it = map.find(input_value);\n    if (it != map.end()) {\n"
            "        return it->second;\n    }\n    return " +
            fallback + ";\n}\n\n";
        return text;
    };
    if (const VulkanEnum* e = registry_.enums.find("VkFormat"))
        out += string_to("StringToFormat", "VkFormat", *e->values, "VK_FORMAT_UNDEFINED");
    if (const VulkanEnum* e = registry_.enums.find("VkImageLayout"))
        out += string_to("StringToImageLayout", "VkImageLayout", *e->values, "VK_IMAGE_LAYOUT_UNDEFINED");

    // VkStringToUint64: the enumerations and flag bits that profiles write by
    // name. A profile may give any member of any structure the layer reads by
    // its value name (a device's own export names driverID, deviceType, ...),
    // so the groups are the enumeration and flag-bit types of every member of
    // those structures, nested structures included, found in the registry.
    // A group reached only through structures of one platform is guarded by
    // that platform's macro.
    NameList groups;
    // Remembers for each group the macro it was first reached under, while groups keeps the order
    // of discovery. Both are needed: the map alone would print the groups sorted by name.
    std::map<std::string, std::string> group_protect;  // group -> macro, empty when unguarded
    // The key is the structure name together with the macro. A structure first reached under a
    // platform and later without one has to be walked again, since that second visit is what
    // removes the guards from its groups. With the name alone the second visit would be cut short.
    // The set also ends the recursion for a structure that contains itself.
    std::set<std::string> visited;
    // A std::function and not a plain auto lambda, because the body calls itself for nested
    // structures and needs a name of known type to capture.
    std::function<void(const VulkanStruct*, const std::string&)> add_member_types =
        [&](const VulkanStruct* s, const std::string& outer_protect) {
            if (!s) return;
            const std::string own = struct_protect(registry_, *s, false);
            // The outer macro takes precedence over the structure's own one. A nested structure
            // that is available everywhere is still visible only through its platform structure on
            // this path, so its groups start out guarded.
            const std::string protect = outer_protect.empty() ? own : outer_protect;
            if (!visited.insert(s->name + "|" + protect).second) return;
            auto add_group = [&](const std::string& name) {
                // emplace leaves an existing entry untouched, so the macro of the first visit
                // stays for comparison. If a group is seen under one platform's macro and then
                // under none, or under another platform's, the macro is cleared and the group is
                // printed without a guard. An empty macro stays empty, since clearing it again
                // changes nothing.
                auto [it, added] = group_protect.emplace(name, protect);
                if (added)
                    groups.push_back(name);
                else if (it->second != protect)
                    it->second.clear();  // reached from elsewhere too: always there
            };
            for (const auto& m : *s->members) {
                if (m.key == "sType") continue;  // never written in profiles
                // Flags are asked for first and are represented by the enumeration of their bits,
                // because that is where the value names are. A flags type without bits adds no
                // group. Members of other types, such as plain integers, fall through without
                // effect.
                if (const VulkanBitmask* b = registry_.bitmasks.find(m.value.type)) {
                    if (b->bitsType) add_group(b->bitsType->name);
                } else if (registry_.enums.contains(m.value.type)) {
                    add_group(m.value.type);
                } else if (const VulkanStruct* nested = registry_.structs.find(m.value.type)) {
                    add_member_types(nested, protect);
                }
            }
        };
    // The tool list is read from the layer's own settings, not profiles, but
    // its purposes are named the same way.
    add_member_types(registry_.structs.find("VkPhysicalDeviceToolProperties"), "");
    for (std::string_view name : kAdditionalFeatures) add_member_types(registry_.structs.find(name), "");
    for (std::string_view name : kAdditionalProperties) add_member_types(registry_.structs.find(name), "");
    for (const char* t : {"VkQueueFamilyProperties", "VkFormatProperties"})
        add_member_types(registry_.structs.find(t), "");
    // Collects from the structures that can extend the four query structures. One that extends two
    // of them is handed over twice, and the visited set turns the second call into nothing. Null
    // pointers from find are accepted by add_member_types, so the fixed names around this loop
    // need no test.
    for (const auto& e : registry_.structs) {
        const VulkanStruct& s = e.value;
        if (s.isAlias || in(kIgnoredStructs, s.name)) continue;
        for (const char* base : {"VkPhysicalDeviceProperties2", "VkPhysicalDeviceFeatures2",
                                 "VkQueueFamilyProperties2", "VkFormatProperties2"})
            if (s.extendsStruct(base)) add_member_types(&s, "");
    }
    add_member_types(registry_.structs.find("VkVideoProfileInfoKHR"), "");
    add_member_types(registry_.structs.find("VkVideoCapabilitiesKHR"), "");
    add_member_types(registry_.structs.find("VkVideoFormatPropertiesKHR"), "");
    // Follows the codec model and not just the extension relation, so the structures a codec names
    // for profiles, capabilities and formats are covered even if they extend none of the bases
    // above.
    for (const auto& codec : registry_.videoCodecs) {
        for (const auto& s : codec.value.profileStructs) add_member_types(registry_.structs.find(s.key), "");
        for (const auto& s : codec.value.capabilities) add_member_types(registry_.structs.find(s.key), "");
        for (const auto& f : codec.value.formats)
            for (const auto& s : f.value.properties) add_member_types(registry_.structs.find(s.key), "");
    }
    out +=
        "// The value of a value name of the enumerations and flag bits that profiles\n"
        "// write by name; `found` (when given) tells whether the name is known.\n"
        "[[maybe_unused]] static uint64_t VkStringToUint64(const std::string &input_value, bool *found = "
        "nullptr) {\n"
        "    static const std::unordered_map<std::string, uint64_t> map = {\n";
    for (const std::string& g : groups) {
        const VulkanEnum* e = registry_.enums.find(g);
        // A group name without an enumeration in the registry has no values to print. The test
        // comes before the guard lines so that no empty guarded block is written.
        if (!e) continue;
        auto [open, close] = guard_lines(group_protect[g]);
        out += open + "        // " + g + "\n";
        // The aliases are kept, so a profile may use either spelling of a value. The cast brings
        // values of many enumerations into one map type; ReadVideoEnum and ReadVideoFlags cast
        // back to the type they want.
        out += each_value(*e->values, [](const std::string& v) {
            return "        {\"" + v + "\", static_cast<uint64_t>(" + v + ")},\n";
        });
        out += close;
    }
    // An unknown name gives 0, which is also the value of real names. A caller that has to tell
    // the two apart passes found, as the emitted video readers do.
    out +=
        "    };\n    const auto it = map.find(input_value);\n    if (found) *found = it != map.end();\n"
        "    if (it != map.end()) {\n        return it->second;\n    }\n    return 0;\n}\n\n";

    for (const char* t :
         {"VkFormatFeatureFlags", "VkQueueFlags", "VkQueueGlobalPriorityKHR", "VkVideoCodecOperationFlagsKHR",
          "VkPipelineStageFlags", "VkPipelineStageFlags2", "VkFormatFeatureFlags2"}) {
        const VulkanEnum* e = bits_of(registry_, t);
        if (!e) continue;
        // The function name is StringTo followed by the type, for example StringToVkQueueFlags,
        // and the fallback is the value-initialised type, for example VkQueueFlags{}, which has no
        // bits set.
        out += string_to(std::string("StringTo") + t, t, *e->values, std::string(t) + "{}");
    }

    struct Compared {
        const char* type;
        NameList members;
    };
    // Vulkan declares these as plain C structures without operators. Equality, inequality and a
    // std::hash specialisation are emitted so that the generated layer can compare them and use
    // them as keys. The member list drives both the equality and the hash, which keeps the rule
    // that equal values hash alike.
    for (const char* t : {"VkOffset2D", "VkOffset3D", "VkExtent2D", "VkExtent3D", "VkComponentMapping"}) {
        const VulkanStruct* s = registry_.structs.find(t);
        if (!s) continue;
        NameList members;
        for (const auto& m : *s->members) members.push_back(m.key);
        std::string eq;
        // Joins the comparisons with &&: VkExtent2D gives a.width == b.width && a.height ==
        // b.height. A structure without members compares as true, since an empty return expression
        // would not compile.
        for (const auto& m : members) eq += std::string(eq.empty() ? "" : " && ") + "a." + m + " == b." + m;
        out += std::string("[[maybe_unused]] static bool operator==(const ") + t + " &a, const " + t +
               " &b) { return " + (eq.empty() ? "true" : eq) + "; }\n";
        out += std::string("[[maybe_unused]] static bool operator!=(const ") + t + " &a, const " + t +
               " &b) { return !(a == b); }\n";
        // Specialising std::hash has to happen inside namespace std and before the first container
        // that uses the type is instantiated, which is why this comes with the helpers near the
        // top of the output. Each member's hash is mixed with the running value shifted both ways,
        // so swapping two members usually changes the result.
        out += std::string("namespace std {\ntemplate <>\nstruct hash<") + t +
               "> {\n    size_t operator()(const " + t + " &p) const noexcept {\n        size_t h = 0;\n";
        for (const auto& m : members) {
            // The hash is chosen by the member's own type. The swizzles of VkComponentMapping are
            // enumerations, which std::hash accepts since C++14.
            const VulkanStructMember* mm = s->members->find(m);
            std::string type = mm ? mm->type : "uint32_t";
            out += "        h ^= hash<" + type + ">{}(p." + m +
                   ") + 0x9e3779b97f4a7c16ULL + (h << 6) + (h >> 2);\n";
        }
        out += "        return h;\n    }\n};\n}  // namespace std\n\n";
    }
    return out;
}

// ForEachVideoProfile: every video profile the codec model can describe,
// with its name. For each chroma subsampling and pair of bit depths, each
// codec with a codec operation gets its profile structures chained in front
// of the info structure, and the combinations of their members' values come
// with the first member changing fastest; only the members that change from
// one combination to the next are assigned.
std::string VulkanProfilesLayerGenerator::generate_for_each_video_profile() const {
    // Makes a C++ string literal from registry text. Quotation marks and backslashes get a
    // backslash in front, since a bare one would end or alter the literal in the generated file.
    auto literal = [](const std::string& text) {
        std::string out = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    };
    // The emitted loops give 30 depth and subsampling tuples: three colour subsamplings with 3 x 3
    // depth pairs make 27, and monochrome adds 3 because it keeps only pairs with equal depths.
    // The name is built to match, for example 4:2:0 8-bit) for equal depths and 4:2:0 10:8-bit)
    // for 10-bit luma with 8-bit chroma. The opening bracket comes from the codec's part.
    std::string out =
        "[[maybe_unused]] static void ForEachVideoProfile(\n"
        "    std::function<void(const VkVideoProfileInfoKHR &, const char *)> callback) {\n"
        "    static const struct {\n"
        "        VkVideoChromaSubsamplingFlagBitsKHR value;\n"
        "        const char *name;\n"
        "    } subsamplings[] = {{VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR, \"4:2:0\"},\n"
        "                        {VK_VIDEO_CHROMA_SUBSAMPLING_422_BIT_KHR, \"4:2:2\"},\n"
        "                        {VK_VIDEO_CHROMA_SUBSAMPLING_444_BIT_KHR, \"4:4:4\"},\n"
        "                        {VK_VIDEO_CHROMA_SUBSAMPLING_MONOCHROME_BIT_KHR, \"monochrome\"}};\n"
        "    static const struct {\n"
        "        VkVideoComponentBitDepthFlagBitsKHR value;\n"
        "        const char *name;\n"
        "    } depths[] = {{VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR, \"8\"},\n"
        "                  {VK_VIDEO_COMPONENT_BIT_DEPTH_10_BIT_KHR, \"10\"},\n"
        "                  {VK_VIDEO_COMPONENT_BIT_DEPTH_12_BIT_KHR, \"12\"}};\n"
        "    (void)callback;\n"
        "    VkVideoProfileInfoKHR info{};\n"
        "    info.sType = VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR;\n"
        "    for (const auto &subsampling : subsamplings) {\n"
        "        for (const auto &luma : depths) {\n"
        "            for (const auto &chroma : depths) {\n"
        "                if (subsampling.value == VK_VIDEO_CHROMA_SUBSAMPLING_MONOCHROME_BIT_KHR &&\n"
        "                    chroma.value != luma.value)\n"
        "                    continue;\n"
        "                info.chromaSubsampling = subsampling.value;\n"
        "                info.lumaBitDepth = luma.value;\n"
        "                info.chromaBitDepth = chroma.value;\n"
        "                // Unused when the registry describes no codec.\n"
        "                [[maybe_unused]] const std::string depth =\n"
        "                    std::string(subsampling.name) + \" \" + luma.name +\n"
        "                    (chroma.value != luma.value ? std::string(\":\") + chroma.name : std::string()) "
        "+\n"
        "                    \"-bit)\";\n";
    // Runs inside the innermost emitted loop, so each codec's block is printed once and executed
    // for each tuple. Entries without a codec operation are skipped because there would be nothing
    // to assign to videoCodecOperation.
    for (const auto& entry : registry_.videoCodecsByValue) {
        const VulkanVideoCodec& codec = *entry.value;
        if (!codec.value) continue;
        std::string open, close;
        for (const auto& ps : codec.profileStructs) {
            auto [o, c] = struct_guard(ps.key);
            open += o;
            // The closing lines are put in front of the earlier ones, so nested guards close in
            // the reverse order of their opening.
            close = c + close;
        }
        // Each codec gets a brace scope of its own, so variable names may repeat between codecs.
        // Since info outlives that scope, its pNext must be reset at the start of the block: it
        // would otherwise still point at structures of the previous codec that no longer exist.
        out += open + "                {\n";
        out += "                    const std::string base = " + literal(codec.name + " (") + " + depth;\n";
        out += "                    info.pNext = nullptr;\n";
        out += "                    info.videoCodecOperation = " + *codec.value + ";\n";
        struct Member {
            std::string var, name;
            std::vector<std::pair<std::string, std::string>> values;  // value, label
        };
        std::vector<Member> members;
        for (const auto& ps : codec.profileStructs) {
            const VulkanStruct* s = registry_.structs.find(ps.key);
            if (!s || !s->sType) continue;
            const std::string var = create_var_name(ps.key);
            out += "                    " + ps.key + " " + var + "{};\n";
            out += "                    " + var + ".sType = " + *s->sType + ";\n";
            // The structure takes over the current head of the chain and then becomes the head.
            // With two profile structures the second one declared comes first after info. The
            // structures are locals of the block and stay alive during the callbacks issued from
            // it.
            out += "                    " + var + ".pNext = info.pNext;\n";
            out += "                    info.pNext = &" + var + ";\n";
            for (const auto& m : ps.value.members) {
                Member member{var, m.key, {}};
                for (const auto& v : m.value.values) member.values.emplace_back(v.key, v.value);
                // A member without listed values takes no part in the combinations. It keeps the
                // zero it got from the empty braces, and an empty value list would otherwise
                // multiply the number of combinations by zero.
                if (!member.values.empty()) members.push_back(std::move(member));
            }
        }
        // The combinations, the first member changing fastest.
        std::vector<std::vector<size_t>> combinations = {{}};
        // Starts from one empty combination and extends it member by member, so a codec without
        // members still yields one callback. With two values for the first member and three for
        // the second the result has six rows: (0,0), (1,0), (0,1), (1,1), (0,2), (1,2). The first
        // member changes fastest because the existing rows are the inner loop.
        for (const Member& m : members) {
            std::vector<std::vector<size_t>> next;
            for (size_t v = 0; v < m.values.size(); ++v)
                for (const auto& c : combinations) {
                    next.push_back(c);
                    next.back().push_back(v);
                }
            combinations = std::move(next);
        }
        // Points at the row printed before. The vector is complete by now and no longer grows, so
        // the address stays valid while the loop runs.
        const std::vector<size_t>* previous = nullptr;
        for (const auto& c : combinations) {
            std::string label;
            for (size_t i = 0; i < members.size(); ++i) {
                // Going from row (1,0) to (0,1) prints both assignments, from (0,0) to (1,0) just
                // the first. This works because the variables keep their values between the
                // callbacks of one block; the first row has no predecessor and assigns everything.
                if (!previous || (*previous)[i] != c[i])
                    out += "                    " + members[i].var + "." + members[i].name + " = " +
                           members[i].values[c[i]].first + ";\n";
                label += " " + members[i].values[c[i]].second;
            }
            // The c_str() pointer belongs to a temporary string that lives until the end of the
            // emitted call. A callback that wants to keep the name has to copy it.
            out += "                    callback(info, (base + " + literal(label) + ").c_str());\n";
            previous = &c;
        }
        out += "                }\n" + close;
    }
    out +=
        "            }\n"
        "        }\n"
        "    }\n"
        "}\n\n";
    return out;
}

namespace {

// The non-alias name of a structure (core members are typed with it).
std::string non_alias_name(const VulkanRegistry& registry, const std::string& name) {
    // Falls back to the given name when the registry has no answer, so callers get a usable type
    // name in either case.
    return registry.getNonAliasTypeName(name, registry.structs).value_or(name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Video profile data types.

// The chain structures of a video base structure: the base, then in name order
// every codec structure that extends it, each once.
NameList VulkanProfilesLayerGenerator::video_chain_structs(const std::string& base) const {
    // The base comes first even if the registry does not hold it, and it is the element that
    // callers treat specially by index. They check that the first structure they kept is really
    // the base before using it.
    NameList out = {non_alias_name(registry_, base)};
    NameList codec;
    for (const auto& e : registry_.videoCodecsByStructName) {
        // Names are resolved to the non-alias spelling before the search for duplicates, since
        // several codecs may share a structure and may name it differently. A duplicate would give
        // the generated switch two equal case labels.
        const std::string name = non_alias_name(registry_, e.key);
        const VulkanStruct* s = registry_.structs.find(name);
        if (!s || !s->sType || !s->extendsStruct(base)) continue;
        if (std::find(codec.begin(), codec.end(), name) == codec.end()) codec.push_back(name);
    }
    // The codec structures are sorted but the base is added separately, so sorting cannot move it
    // from the front. The order decides that of members, comparisons and hashing in the generated
    // types and does not depend on the order of the codecs.
    std::sort(codec.begin(), codec.end());
    out.insert(out.end(), codec.begin(), codec.end());
    return out;
}

// The names a profile may give a video structure under: its alias group.
NameList VulkanProfilesLayerGenerator::video_struct_names(const std::string& name) const {
    const VulkanStruct* s = registry_.structs.find(name);
    // The alias group may be empty for a structure without aliases, and it might not contain the
    // name asked for. In both cases the name itself is added, so the result is never empty. The
    // emitted FindVideoStruct accepts each of these spellings but rejects an object that gives two
    // of them.
    NameList names = s && !s->aliases->empty() ? *s->aliases : NameList{name};
    if (std::find(names.begin(), names.end(), name) == names.end()) names.insert(names.begin(), name);
    return names;
}

// VideoProfileInfoChain (a video profile's own copy of its info chain, compared
// and hashed by value) and JsonVideoProfileInfo (the `profile` object of one
// `videoProfiles` entry of a profile, matched against such chains).
std::string VulkanProfilesLayerGenerator::generate_video_types() const {
    // Emits the JSON readers first, then the chain type, then the class that matches profiles
    // against it, and ends by appending the capability and format types. Those later types call
    // the readers and FindVideoStruct, so they cannot be moved in front of this text.
    const NameList chain = video_chain_structs("VkVideoProfileInfoKHR");
    struct Chained {
        std::string name, var, stype, open, close;
        std::vector<const VulkanStructMember*> members;  // without sType and pNext
    };
    // Holds what the text needs for each chain structure, with its guard lines, so that the loops
    // below do not go back to the registry. The member pointers refer to the registry's own
    // entries.
    std::vector<Chained> structs;
    for (const std::string& name : chain) {
        const VulkanStruct* s = registry_.structs.find(name);
        if (!s || !s->sType) continue;
        auto [open, close] = struct_guard(name);
        Chained c{name, create_var_name(name), *s->sType, open, close, {}};
        // sType and pNext are set aside because they describe the link and not the profile. pNext
        // differs between two copies of the same chain, so comparing or hashing it would make
        // equal profiles look different.
        for (const auto& m : *s->members)
            if (m.key != "sType" && m.key != "pNext") c.members.push_back(&m.value);
        structs.push_back(std::move(c));
    }
    // Wraps the body's text in the structure's platform guard. Using it for members, comparisons,
    // hashing and matching alike ensures that a platform's code vanishes everywhere at once when
    // its macro is not defined.
    auto each = [&](const std::function<std::string(const Chained&)>& body) {
        std::string text;
        for (const Chained& c : structs) text += c.open + body(c) + c.close;
        return text;
    };
    // A registry without video describes no video profiles: no types.
    if (structs.empty() || structs.front().name != "VkVideoProfileInfoKHR") return "";
    // The base variable is the anchor of each chain: the copy starts from it and new structures
    // are linked behind it.
    const std::string base_var = structs.front().var;

    std::string out =
        "// Video JSON values read into optional values: false when the value has\n"
        "// the wrong JSON type or names an unknown value.\n"
        "template <typename T>\n"
        "static bool ReadVideoEnum(const Json::Value &value, std::optional<T> *out) {\n"
        "    if (!value.isString()) return false;\n"
        "    bool found = false;\n"
        "    const uint64_t v = VkStringToUint64(value.asString(), &found);\n"
        "    if (found) *out = static_cast<T>(v);\n"
        "    return found;\n}\n"
        "template <typename T>\n"
        "static bool ReadVideoFlags(const Json::Value &value, std::optional<T> *out) {\n"
        "    if (!value.isArray()) return false;\n"
        "    uint64_t flags = 0;\n"
        "    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {\n"
        "        if (!value[i].isString()) return false;\n"
        "        bool found = false;\n"
        "        flags |= VkStringToUint64(value[i].asString(), &found);\n"
        "        if (!found) return false;\n"
        "    }\n"
        "    *out = static_cast<T>(flags);\n    return true;\n}\n"
        "[[maybe_unused]] static bool ReadVideoBool(const Json::Value &value, std::optional<VkBool32> *out) "
        "{\n"
        "    if (!value.isBool()) return false;\n"
        "    *out = value.asBool() ? VK_TRUE : VK_FALSE;\n    return true;\n}\n"
        "[[maybe_unused]] static bool ReadVideoString(const Json::Value &value, std::optional<std::string> "
        "*out) {\n"
        "    if (!value.isString()) return false;\n"
        "    *out = value.asString();\n    return true;\n}\n"
        "template <typename T>\n"
        "static bool ReadVideoNumber(const Json::Value &value, std::optional<T> *out) {\n"
        "    if constexpr (std::is_floating_point<T>::value) {\n"
        "        if (!value.isDouble()) return false;\n"
        "        *out = static_cast<T>(value.asDouble());\n"
        "    } else if constexpr (std::is_signed<T>::value) {\n"
        "        if (!(sizeof(T) <= 4 ? value.isInt() : value.isInt64())) return false;\n"
        "        *out = static_cast<T>(value.asInt64());\n"
        "    } else {\n"
        "        if (!(sizeof(T) <= 4 ? value.isUInt() : value.isUInt64())) return false;\n"
        "        *out = static_cast<T>(value.asUInt64());\n"
        "    }\n    return true;\n}\n"
        "// The object of a structure given under one of its `names` in `parent`\n"
        "// (null when none is); false when two names are given or the value is\n"
        "// not an object.\n"
        "static bool FindVideoStruct(const Json::Value &parent, std::initializer_list<const char *> names,\n"
        "                            const Json::Value **object) {\n"
        "    *object = nullptr;\n"
        "    for (const char *name : names) {\n"
        "        if (!parent.isMember(name)) continue;\n"
        "        if (*object != nullptr) return false;\n"
        "        *object = &parent[name];\n"
        "    }\n"
        "    return *object == nullptr || (*object)->isObject();\n}\n\n"
        "// A video profile's info chain, held by value: its own copies of the\n"
        "// structures in the order given, compared and hashed by their members.\n"
        "// A structure is present when its sType is set.\n"
        "struct VideoProfileInfoChain {\n"
        "    bool valid = false;\n";
    // The structures are direct members and not allocations, so a chain object carries its data
    // with it. The empty braces zero them, and sType == 0 is then the mark of an absent structure.
    out += each([](const Chained& c) { return "    " + c.name + " " + c.var + "{};\n"; });
    // The copy operations are written out because a member-wise copy would leave pNext pointing
    // into the other object. They hand the other chain's base to InitFrom, which walks it and
    // links this object's own structures. An invalid source is passed as null, which leaves a
    // reset, invalid object. The self-assignment test is needed since InitFrom resets before it
    // reads.
    out +=
        "\n    VideoProfileInfoChain() = default;\n"
        "    explicit VideoProfileInfoChain(const VkVideoProfileInfoKHR *info) { InitFrom(info); }\n"
        "    VideoProfileInfoChain(const VideoProfileInfoChain &other) { InitFrom(other.valid ? &other." +
        base_var +
        " : nullptr); }\n"
        "    VideoProfileInfoChain &operator=(const VideoProfileInfoChain &other) {\n"
        "        if (this != &other) InitFrom(other.valid ? &other." +
        base_var +
        " : nullptr);\n"
        "        return *this;\n    }\n\n"
        "    // Copies the chain; a structure of another type, or one given twice,\n"
        "    // makes the object invalid.\n"
        "    void InitFrom(const VkVideoProfileInfoKHR *info) {\n"
        "        Reset();\n"
        "        if (info == nullptr || info->sType != VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR) return;\n"
        "        " +
        base_var + " = *info;\n        " + base_var +
        ".pNext = nullptr;\n"
        "        VkBaseOutStructure *last = reinterpret_cast<VkBaseOutStructure *>(&" +
        base_var +
        ");\n"
        "        for (auto *p = static_cast<const VkBaseInStructure *>(info->pNext); p != nullptr; p = "
        "p->pNext) {\n"
        "            switch (p->sType) {\n";
    // Starts at 1 because the base has already been copied before the walk and opens the chain. A
    // second base structure in the chain thus has no case label and ends in the default branch. A
    // codec structure is recognised as repeated when its own sType is already set, which works
    // because the assignment below the test sets it.
    for (size_t i = 1; i < structs.size(); ++i) {
        const Chained& c = structs[i];
        out += c.open + "                case " + c.stype + ":\n" + "                    if (" + c.var +
               ".sType != 0) return;\n" + "                    " + c.var + " = *reinterpret_cast<const " +
               c.name + " *>(p);\n" + "                    " + c.var + ".pNext = nullptr;\n" +
               "                    last->pNext = reinterpret_cast<VkBaseOutStructure *>(&" + c.var + ");\n" +
               "                    last = last->pNext;\n                    break;\n" + c.close;
    }
    // The flag is set only when the walk reaches the end of the chain. The early returns for an
    // unknown or repeated structure leave it false, even though some structures have been filled
    // by then.
    out +=
        "                default:\n                    return;\n            }\n        }\n"
        "        valid = true;\n    }\n\n";
    // Equality and hash over the members of the present structures.
    out +=
        "    bool operator==(const VideoProfileInfoChain &other) const {\n"
        "        if (valid != other.valid) return false;\n";
    // Presence is compared before the members, so a chain that lacks a structure is not equal to
    // one that has it with zeros in it. For a structure absent on both sides the members are the
    // zeros from initialisation and compare equal.
    out += each([](const Chained& c) {
        std::string text =
            "        if ((" + c.var + ".sType != 0) != (other." + c.var + ".sType != 0)) return false;\n";
        for (const VulkanStructMember* m : c.members)
            text += "        if (" + c.var + "." + m->name + " != other." + c.var + "." + m->name +
                    ") return false;\n";
        return text;
    });
    out +=
        "        return true;\n    }\n"
        "    bool operator!=(const VideoProfileInfoChain &other) const { return !(*this == other); }\n"
        "    size_t Hash() const {\n        size_t h = std::hash<bool>{}(valid);\n";
    // Absent structures add nothing to the hash. This agrees with equality, where equal chains
    // have the same structures present. The cast to uint64_t lets flags, enumerations and booleans
    // share one hash function.
    out += each([](const Chained& c) {
        std::string text = "        if (" + c.var + ".sType != 0) {\n";
        for (const VulkanStructMember* m : c.members)
            text += "            h ^= std::hash<uint64_t>{}(static_cast<uint64_t>(" + c.var + "." + m->name +
                    ")) + 0x9e3779b97f4a7c16ULL + (h << 6) + (h >> 2);\n";
        return text + "        }\n";
    });
    out +=
        "        return h;\n    }\n\n"
        "  private:\n"
        "    void Reset() {\n"
        "        valid = false;\n" +
        each([](const Chained& c) { return "        " + c.var + " = {};\n"; }) +
        "    }\n"
        "};\n"
        "namespace std {\ntemplate <>\nstruct hash<VideoProfileInfoChain> {\n"
        "    size_t operator()(const VideoProfileInfoChain &chain) const noexcept { return chain.Hash(); }\n"
        "};\n}  // namespace std\n\n";

    // JsonVideoProfileInfo.
    out +=
        "// The `profile` object of one `videoProfiles` entry: the members it gives\n"
        "// of each info chain structure, matched against video profiles.\n"
        "class JsonVideoProfileInfo {\n  public:\n"
        "    explicit JsonVideoProfileInfo(const Json::Value &entry) { valid_ = Parse(entry); }\n"
        "    bool IsValid() const { return valid_; }\n\n"
        "    // Every member given equals the chain's; a structure given that the\n"
        "    // chain lacks does not match.\n"
        "    bool IsMatching(const VideoProfileInfoChain &chain) const {\n";
    // Members are optional values: one the profile does not give puts no condition on the chain.
    // The separate defined_ flag covers the object that is given but empty. No member would then
    // fail, yet the chain must still have that structure. An entry without a profile object gives
    // nothing and matches each valid chain.
    out += each([](const Chained& c) {
        std::string text = "        if (chain." + c.var + ".sType != 0) {\n";
        for (const VulkanStructMember* m : c.members)
            text += "            if (" + c.var + "." + m->name + " && *" + c.var + "." + m->name +
                    " != chain." + c.var + "." + m->name + ") return false;\n";
        text += "        } else if (" + c.var + "defined_) {\n            return false;\n        }\n";
        return text;
    });
    out +=
        "        return true;\n    }\n\n"
        "    // Every member of every structure of the chain is given.\n"
        "    bool IsComplete(const VideoProfileInfoChain &chain) const {\n";
    // Together with IsMatching this tells a profile that describes one chain exactly from one that
    // covers several. A single missing member in a present structure makes it incomplete.
    out += each([](const Chained& c) {
        std::string text = "        if (chain." + c.var + ".sType != 0) {\n";
        for (const VulkanStructMember* m : c.members)
            text += "            if (!" + c.var + "." + m->name + ") return false;\n";
        return text + "        }\n";
    });
    out += "        return true;\n    }\n\n  private:\n    bool valid_ = false;\n";
    // The variable name already ends in an underscore, so the flag reads
    // video_decode_h_264_profile_info_defined_. The anonymous struct has the same name as the
    // chain's member, which lets the text for both sides be built from the same parts.
    out += each([](const Chained& c) {
        std::string text = "    bool " + c.var + "defined_ = false;\n    struct {\n";
        for (const VulkanStructMember* m : c.members)
            text += "        std::optional<" + m->type + "> " + m->name + ";\n";
        return text + "    } " + c.var + ";\n";
    });
    out +=
        "\n"
        "    bool Parse(const Json::Value &entry) {\n"
        "        if (!entry.isObject()) return false;\n"
        "        if (!entry.isMember(\"profile\")) return true;\n"
        "        const Json::Value &profile = entry[\"profile\"];\n"
        "        if (!profile.isObject()) return false;\n";
    // Emits one block per structure, each in its own braces because they all declare a local named
    // object. A structure that the profile does not mention leaves object null and the block
    // without effect. An ambiguous or malformed one ends Parse with false, and the constructor
    // stores that as not valid.
    for (const Chained& c : structs) {
        std::string list;
        for (const auto& n : video_struct_names(c.name))
            list += std::string(list.empty() ? "" : ", ") + "\"" + n + "\"";
        out += c.open + "        {\n            const Json::Value *object = nullptr;\n" +
               "            if (!FindVideoStruct(profile, {" + list + "}, &object)) return false;\n" +
               "            if (object != nullptr) {\n                " + c.var + "defined_ = true;\n";
        for (const VulkanStructMember* m : c.members) {
            std::string read;
            // Flags are looked for before enumerations, because they are written as JSON arrays of
            // names while an enumeration is a single name. Profile information has no plain
            // numbers in this scheme, so a number type finds no reader.
            if (const VulkanBitmask* b = registry_.bitmasks.find(m->type)) {
                (void)b;
                read = "ReadVideoFlags";
            } else if (registry_.enums.contains(m->type)) {
                read = "ReadVideoEnum";
            } else if (m->type == "VkBool32") {
                read = "ReadVideoBool";
            }
            // An #error line goes into the output for a member that no reader can take. Compiling
            // the generated layer then stops with the structure and member named, where silence
            // would have meant a profile value that is ignored. The generator itself carries on
            // and can list several such members in one run.
            if (read.empty() || m->isArray) {
                out += "#error Unsupported video profile info type \"" + m->type + "\" in \"" + c.name +
                       "::" + m->name + "\"\n";
                continue;
            }
            // The emitted test accepts a missing member and rejects one of the wrong type. The
            // reader stores its result directly in the optional, so a value counts as given
            // exactly when it was read.
            out += "                if (object->isMember(\"" + m->name + "\") && !" + read + "((*object)[\"" +
                   m->name + "\"], &" + c.var + "." + m->name + ")) return false;\n";
        }
        out += "            }\n        }\n" + c.close;
    }
    out += "        return true;\n    }\n};\n\n";
    // The registry had the video base structure if this point is reached. The early return above
    // leaves out the capability and format types as well.
    return out + generate_video_caps_types();
}

// The holder class of a member's limit type, empty when none applies.
static std::string video_limit_class(const std::string& limittype) {
    // The order of the tests settles combined limit types, since the later ones look for a part of
    // the text: min,pot becomes LimitMin. The word bitmask does not contain bits, so it passes the
    // LimitMax test and reaches LimitFlags. An empty or unknown limit type gives an empty string,
    // which the caller turns into an #error line.
    if (limittype == "exact" || limittype == "noauto") return "LimitExact";
    if (limittype.find("min") != std::string::npos) return "LimitMin";
    if (limittype.find("max") != std::string::npos || limittype.find("bits") != std::string::npos)
        return "LimitMax";
    if (limittype.find("bitmask") != std::string::npos) return "LimitFlags";
    return "";
}

namespace {

// One leaf of the limit holders of a video structure: its path in C++, its
// path in messages, its holder type, how it is read and the member of the
// chain it holds.
struct VideoLeaf {
    // The path below the structure's variable in C++. It is the same for the holder and for the
    // chain's structure, which is why one string can be used on both sides of a comparison.
    std::string holder;  // e.g. "minCodedExtent.width"
    // The path printed in messages, with the type of a nested member in the middle so that a user
    // can find the value in the profile.
    std::string path;    // e.g. "VkVideoCapabilitiesKHR::VkExtent2D::width"
    // klass is the holder template and type its argument. json_parent is the outer member for a
    // nested value and empty for a direct one; video_holders_parse uses it to decide how deep to
    // look.
    std::string klass, type, json_parent, json_name;
    // Marks the name inside VkExtensionProperties. It is a character array in Vulkan but a
    // std::string in the holder, so it has to be compared and copied with the C string functions.
    bool extension_name = false;
    std::string limittype;  // its own, or the outer member's for a nested one
    // Both limit types describe a value that has no better or worse. Format matching uses these
    // members to recognise a format, and the remaining ones are requirements on it.
    bool exact() const { return limittype == "exact" || limittype == "noauto"; }
};

// A chain structure of a video base structure with its limit holders.
struct VideoLimitStruct {
    // decl is the finished text of the holder members and leaves lists the same members one by
    // one. They are filled side by side, and code generated from the leaves compiles only if decl
    // declares the same names.
    std::string name, var, stype, open, close, decl;
    std::vector<VideoLeaf> leaves;
};

using GuardLines = std::function<std::pair<std::string, std::string>(std::string_view)>;

// The chain structures of `chain` with a holder per member; a member no
// holder can take adds an #error line to `errors`.
std::vector<VideoLimitStruct> video_limit_structs(const VulkanRegistry& registry, const NameList& chain,
                                                  const GuardLines& guard, std::string* errors) {
    // Keeps the order of the chain, with the base first. A structure without sType is passed over
    // since it cannot be recognised in a pNext chain.
    std::vector<VideoLimitStruct> structs;
    for (const std::string& name : chain) {
        const VulkanStruct* s = registry.structs.find(name);
        if (!s || !s->sType) continue;
        auto [open, close] = guard(name);
        VideoLimitStruct c{name, create_var_name(name), *s->sType, open, close, "", {}};
        for (const auto& e : *s->members) {
            const VulkanStructMember& m = e.value;
            if (m.name == "sType" || m.name == "pNext") continue;
            const std::string limittype = m.limittype.value_or("");
            const std::string klass = video_limit_class(limittype);
            // Handled before the limit types are judged, so the member's own one has no influence:
            // both parts are held as exact values. The name goes into a std::string, because an
            // optional cannot hold a value assigned from a bare character array.
            if (m.type == "VkExtensionProperties") {
                c.decl +=
                    "        struct {\n            LimitExact<std::string> extensionName;\n"
                    "            LimitExact<uint32_t> specVersion;\n        } " +
                    m.name + ";\n";
                c.leaves.push_back({m.name + ".extensionName", name + "::" + m.type + "::extensionName",
                                    "LimitExact", "std::string", m.name, "extensionName", true, "exact"});
                c.leaves.push_back({m.name + ".specVersion", name + "::" + m.type + "::specVersion",
                                    "LimitExact", "uint32_t", m.name, "specVersion", false, "exact"});
                continue;
            }
            const VulkanStruct* nested = registry.structs.find(m.type);
            // Rejects arrays, members without a usable limit type, and nested structures other
            // than the four small value types. The outer member needs a class of its own even if
            // the inner ones bring theirs. The message is collected and not printed, and the
            // caller places it in the generated file.
            if (m.isArray || klass.empty() ||
                (nested && !nested->sType && m.type != "VkExtent2D" && m.type != "VkOffset2D" &&
                 m.type != "VkExtent3D" && m.type != "VkComponentMapping")) {
                *errors += "#error Unsupported video limit type type \"" + m.type + "\" in \"" + name +
                           "::" + m.name + "\"\n";
                continue;
            }
            // Splits a nested structure into one holder per inner member, so that a profile can
            // require a width without a height. An inner limit type wins over the outer one: under
            // an outer max, a width without its own type becomes LimitMax<uint32_t>, while one
            // marked min would become LimitMin.
            if (nested) {
                c.decl += "        struct {\n";
                for (const auto& n : *nested->members) {
                    const std::string own = n.value.limittype.value_or("");
                    const std::string nk = video_limit_class(own).empty() ? klass : video_limit_class(own);
                    c.decl += "            " + nk + "<" + n.value.type + "> " + n.key + ";\n";
                    c.leaves.push_back({m.name + "." + n.key, name + "::" + m.type + "::" + n.key, nk,
                                        n.value.type, m.name, n.key, false,
                                        video_limit_class(own).empty() ? limittype : own});
                }
                c.decl += "        } " + m.name + ";\n";
                continue;
            }
            // A direct member. Its empty json_parent tells the parser to read it straight from the
            // structure's object.
            c.decl += "        " + klass + "<" + m.type + "> " + m.name + ";\n";
            c.leaves.push_back({m.name, name + "::" + m.name, klass, m.type, "", m.name, false, limittype});
        }
        structs.push_back(std::move(c));
    }
    return structs;
}

// Works for every type with open and close members. Item must be deduced from both arguments, and
// a lambda is no std::function, so callers wrap their lambda in a local each that takes a
// std::function and passes it on.
template <typename Item>
std::string each_struct(const std::vector<Item>& structs,
                        const std::function<std::string(const Item&)>& body) {
    std::string text;
    for (const Item& c : structs) text += c.open + body(c) + c.close;
    return text;
}

// A chain of video structures held by value: copying rebuilds the links,
// UpdateFrom takes another chain's structures, CopyTo writes into an
// application's chain; `constructor` and `extra` are its other members.
std::string video_chain_text(const std::string& type, const std::string& base_type,
                             const std::vector<VideoLimitStruct>& structs, const std::string& constructor,
                             const std::string& extra) {
    // The list must not be empty. Both callers check that its first element is the expected base
    // structure before they come here.
    const std::string base = structs.front().var;
    const auto each = [&](const std::function<std::string(const VideoLimitStruct&)>& body) {
        return each_struct(structs, body);
    };
    // Starts the generated type with the same convention as VideoProfileInfoChain: structures held
    // by value, zeroed, and present when sType is set.
    std::string out = "struct " + type + " {\n    bool valid = false;\n";
    out += each([](const VideoLimitStruct& c) { return "    " + c.name + " " + c.var + "{};\n"; });
    // The emitted copy constructor relies on the member initialisers and then assigns. The
    // assignment walks the other object's links to learn the order, but copies from the other
    // object's members and not from the visited address, then links its own copies. It leaves the
    // object invalid if the source is invalid or its chain holds a type without a case.
    out += "\n    " + type + "() = default;\n    " + type + "(const " + type +
           " &other) { *this = other; }\n    " + type + " &operator=(const " + type +
           " &other) {\n"
           "        if (this == &other) return *this;\n"
           "        Reset();\n"
           "        if (!other.valid) return *this;\n"
           "        " +
           base + " = other." + base + ";\n        " + base +
           ".pNext = nullptr;\n"
           "        VkBaseOutStructure *last = reinterpret_cast<VkBaseOutStructure *>(&" +
           base +
           ");\n"
           "        for (auto *p = static_cast<const VkBaseInStructure *>(other." +
           base +
           ".pNext); p != nullptr; p = p->pNext) {\n"
           "            switch (p->sType) {\n";
    // Index 0 is the base, which the text above has already copied and made the starting point of
    // the links.
    for (size_t i = 1; i < structs.size(); ++i) {
        const VideoLimitStruct& c = structs[i];
        out += c.open + "                case " + c.stype + ":\n                    " + c.var + " = other." +
               c.var + ";\n                    " + c.var + ".pNext = nullptr;\n" +
               "                    last->pNext = reinterpret_cast<VkBaseOutStructure *>(&" + c.var +
               ");\n                    last = last->pNext;\n                    break;\n" + c.close;
    }
    out +=
        "                default:\n                    return *this;\n            }\n        }\n"
        "        valid = true;\n        return *this;\n    }\n\n" +
        constructor +
        "    // Every structure of `source` that this chain has too, over this\n"
        "    // chain's, keeping this chain's links.\n"
        "    void UpdateFrom(const " +
        type + " &source) {\n";
    // Saves this chain's link, takes over the whole structure and puts the link back. Without that
    // the chain would continue inside the source object. A structure that one of the two lacks is
    // left as it is, so an update adds no structures.
    out += each([](const VideoLimitStruct& c) {
        return "        if (" + c.var + ".sType != 0 && source." + c.var +
               ".sType != 0) {\n            void *next = " + c.var + ".pNext;\n            " + c.var +
               " = source." + c.var + ";\n            " + c.var + ".pNext = next;\n        }\n";
    });
    out +=
        "    }\n\n"
        "    // Every structure of this chain over the structure of the same type\n"
        "    // in the application's chain, keeping the application's links.\n"
        "    void CopyTo(" +
        base_type +
        " *destination) const {\n"
        "        for (auto *p = reinterpret_cast<VkBaseOutStructure *>(destination); p != nullptr; p = "
        "p->pNext) {\n"
        "            void *next = p->pNext;\n"
        "            switch (p->sType) {\n";
    // Here the base has a case too, since the walk starts at the application's base structure. The
    // assignment overwrites pNext with the link of the layer's chain, so the application's link,
    // saved before the switch, is restored at once; the loop header then follows it. Structures of
    // the application that the layer does not hold are passed by.
    out += each([](const VideoLimitStruct& c) {
        return "                case " + c.stype + ":\n                    if (" + c.var +
               ".sType != 0) {\n                        *reinterpret_cast<" + c.name + " *>(p) = " + c.var +
               ";\n                        p->pNext = static_cast<VkBaseOutStructure *>(next);\n"
               "                    }\n                    break;\n";
    });
    // The extra members go in before the private part, so the comparison and intersection
    // functions of the format chain are public.
    out += "                default:\n                    break;\n            }\n        }\n    }\n" + extra +
           "\n  private:\n    void Reset() {\n        valid = false;\n";
    out += each([](const VideoLimitStruct& c) { return "        " + c.var + " = {};\n"; });
    out += "    }\n};\n\n";
    return out;
}

// The JSON reader of a holder leaf.
std::string video_reader(const VulkanRegistry& registry, const VideoLeaf& l) {
    // Chosen by type and in this order, since the name inside VkExtensionProperties is a string
    // regardless of what the registry knows. Whatever is no flags, enumeration or boolean type is
    // read as a number, and the emitted ReadVideoNumber then picks the check for the type's size
    // and sign.
    if (l.extension_name) return "ReadVideoString";
    if (registry.bitmasks.contains(l.type)) return "ReadVideoFlags";
    if (registry.enums.contains(l.type)) return "ReadVideoEnum";
    if (l.type == "VkBool32") return "ReadVideoBool";
    return "ReadVideoNumber";
}

// What differs between the capability and the format holders.
struct VideoHoldersKind {
    const char* chain_type;
    const char* what;          // "video capability"
    const char* conflict_end;  // the end of the conflict message
    // Capabilities pass true, so their exact members can conflict and be overridden. Formats pass
    // false: there the exact members say which format an entry is about, and changing them would
    // turn one format into another.
    bool combine_exact;        // whether Combine and Override take exact members
};

// Combine, Override and CopyTo of a holders class, and its holder members.
std::string video_holders_text(const std::vector<VideoLimitStruct>& structs, const VideoHoldersKind& kind) {
    const auto each = [&](const std::function<std::string(const VideoLimitStruct&)>& body) {
        return each_struct(structs, body);
    };
    // The filter for Combine and Override. CopyTo does not use it, as it has to write the exact
    // members for the format to be recognisable.
    auto taken = [&](const VideoLeaf& l) { return kind.combine_exact || !l.exact(); };
    // The class name is chosen by the text of the chain type. The comparison is made with a
    // std::string so that it compares characters and not the addresses of two literals.
    std::string out =
        "    // Merges the requirements of `other`; false (with an error line per\n"
        "    // member) on a conflict.\n"
        "    bool Combine(const ProfileLayerSettings *settings, const " +
        std::string(kind.chain_type == std::string("VideoCapabilitiesChain") ? "JsonVideoProfileCaps"
                                                                             : "JsonVideoProfileFormat") +
        " &other) {\n"
        "        bool result = true;\n";
    // The emitted tests look at the other side first: a limit it does not give asks for nothing.
    // After a conflict the function goes on with the next member, so one run reports them all, and
    // result remembers that there was one.
    out += each([&](const VideoLimitStruct& c) {
        std::string text;
        for (const VideoLeaf& l : c.leaves)
            if (taken(l))
                text +=
                    "        if (other." + c.var + "." + l.holder + ".limit && !" + c.var + "." + l.holder +
                    ".Combine(*other." + c.var + "." + l.holder +
                    ".limit)) {\n            LogMessage(settings, DEBUG_REPORT_ERROR_BIT, \"Conflicting " +
                    kind.what + " defined in the profile for %s" + kind.conflict_end + "\", \"" + l.path +
                    "\");\n            result = false;\n        }\n";
        return text;
    });
    out +=
        "        return result;\n    }\n\n"
        "    // Writes the requirements over the device's values; false when\n"
        "    // the device's did not meet them (warned when warnings are on).\n"
        "    bool Override(const ProfileLayerSettings *settings, " +
        std::string(kind.chain_type) +
        " &chain, const char *name,\n"
        "                  bool enable_warnings) const {\n"
        "        bool result = true;\n"
        "        auto fail = [&](const char *path) {\n"
        "            if (enable_warnings)\n"
        "                LogMessage(settings, DEBUG_REPORT_WARNING_BIT,\n"
        "                           \"Simulating " +
        kind.what +
        " %s that is not supported by the device for \"\n"
        "                           \"video profile '%s'\\n\", path, name);\n"
        "            result = false;\n        };\n";
    // A structure that the device's chain lacks is skipped, so no value is written into a
    // structure that would not be reported. Each holder writes its value and tells whether the
    // device met it. The emitted fail clears result even when warnings are off, so the caller
    // learns of the mismatch in both cases.
    out += each([&](const VideoLimitStruct& c) {
        std::string text = "        if (chain." + c.var + ".sType != 0) {\n";
        for (const VideoLeaf& l : c.leaves) {
            if (!taken(l)) continue;
            const std::string dev = "chain." + c.var + "." + l.holder;
            // Character arrays cannot be assigned or compared with operators. The array is cleared
            // first and at most its size minus one characters are copied, so the last character
            // stays zero and the name is terminated even when it is cut.
            if (l.extension_name)
                text += "            if (" + c.var + "." + l.holder + ".limit && strncmp(" + dev + ", " +
                        c.var + "." + l.holder +
                        ".limit->c_str(), VK_MAX_EXTENSION_NAME_SIZE - 1) != 0) {\n" +
                        "                memset(" + dev + ", 0, sizeof(" + dev + "));\n" +
                        "                strncpy(" + dev + ", " + c.var + "." + l.holder +
                        ".limit->c_str(), VK_MAX_EXTENSION_NAME_SIZE - 1);\n" + "                fail(\"" +
                        l.path + "\");\n            }\n";
            else
                text += "            if (!" + c.var + "." + l.holder + ".Override(" + dev + ")) fail(\"" +
                        l.path + "\");\n";
        }
        return text + "        }\n";
    });
    out +=
        "        return result;\n    }\n\n"
        "    // The given members only, over zeroed structures of the chain.\n"
        "    void CopyTo(" +
        std::string(kind.chain_type) + " &chain) const {\n";
    // Clears each present structure but saves its link and sets sType again, because both are
    // wiped with the rest. A member that the profile does not give is therefore reported as zero
    // and not with the device's value, in contrast to Override. After the clearing strncpy needs
    // no memset of its own.
    out += each([](const VideoLimitStruct& c) {
        std::string text = "        if (chain." + c.var + ".sType != 0) {\n            void *next = chain." +
                           c.var + ".pNext;\n            chain." + c.var + " = {};\n            chain." +
                           c.var + ".sType = " + c.stype + ";\n            chain." + c.var +
                           ".pNext = next;\n";
        for (const VideoLeaf& l : c.leaves) {
            const std::string dev = "chain." + c.var + "." + l.holder;
            if (l.extension_name)
                text += "            if (" + c.var + "." + l.holder + ".limit) strncpy(" + dev + ", " +
                        c.var + "." + l.holder + ".limit->c_str(), VK_MAX_EXTENSION_NAME_SIZE - 1);\n";
            else
                text += "            if (" + c.var + "." + l.holder + ".limit) " + dev + " = *" + c.var +
                        "." + l.holder + ".limit;\n";
        }
        return text + "        }\n";
    });
    // Opens the private part and leaves the class unfinished: the caller appends Parse, and for
    // formats the defined_ flags, and then closes it. The holders' struct has the name of the
    // chain's structure, on which the text of the functions above relies.
    out += "    }\n\n  private:\n    bool valid_ = false;\n";
    out +=
        each([](const VideoLimitStruct& c) { return "    struct {\n" + c.decl + "    } " + c.var + ";\n"; });
    return out;
}

// The reading of one holders object `json` (a C++ expression naming a
// Json::Value object) into the holders; `defined` marks the structures found.
std::string video_holders_parse(const VulkanRegistry& registry, const std::vector<VideoLimitStruct>& structs,
                                const std::string& json, bool defined,
                                const std::function<NameList(const std::string&)>& names) {
    // The emitted text is a piece of a Parse function: it returns false from there on malformed
    // input and falls through otherwise. The json argument must name a variable that is known to
    // hold an object at that point.
    std::string out;
    for (const VideoLimitStruct& c : structs) {
        std::string list;
        for (const auto& n : names(c.name)) list += std::string(list.empty() ? "" : ", ") + "\"" + n + "\"";
        out += c.open + "        {\n            const Json::Value *object = nullptr;\n" +
               "            if (!FindVideoStruct(" + json + ", {" + list + "}, &object)) return false;\n" +
               "            if (object != nullptr) {\n";
        // Only the format class declares these flags, so the caller for the capabilities passes
        // false; the assignment would name a missing member there.
        if (defined) out += "                " + c.var + "defined_ = true;\n";
        // The check that a nested value is an object is printed once when the parent changes, not
        // for each of its leaves. This depends on video_limit_structs putting the leaves of one
        // member next to each other.
        std::string last_parent;
        for (const VideoLeaf& l : c.leaves) {
            std::string parent = "(*object)";
            if (!l.json_parent.empty()) {
                if (l.json_parent != last_parent)
                    out += "                if (object->isMember(\"" + l.json_parent +
                           "\") && !(*object)[\"" + l.json_parent + "\"].isObject()) return false;\n";
                // On a constant Json::Value a missing name gives a null value, whose isMember is
                // false, so an absent parent needs no extra test. A parent of another type does,
                // since isMember expects an object or null, hence the check emitted before it.
                parent = "(*object)[\"" + l.json_parent + "\"]";
            }
            last_parent = l.json_parent;
            // The value goes straight into the holder's limit. A missing member leaves the limit
            // empty, which the other functions read as no requirement.
            out += "                if (" + parent + ".isMember(\"" + l.json_name + "\") && !" +
                   video_reader(registry, l) + "(" + parent + "[\"" + l.json_name + "\"], &" + c.var + "." +
                   l.holder + ".limit)) return false;\n";
        }
        out += "            }\n        }\n" + c.close;
    }
    return out;
}

}  // namespace

// The precondition of a video chain structure: its version and extensions.
std::string VulkanProfilesLayerGenerator::video_struct_precondition(const std::string& name) const {
    // Returns a C++ condition as text, using the two callbacks of the chain constructors. An
    // unknown structure gives false and so never enters a chain. A structure with neither version
    // nor extension gives true.
    const VulkanStruct* s = registry_.structs.find(name);
    if (!s) return "false";
    std::string cond;
    if (s->definedByVersion) cond = "check_api_version(" + api_version_macro(*s->definedByVersion) + ")";
    std::string exts;
    for (const auto& x : s->definedByExtensions)
        exts += std::string(exts.empty() ? "" : " || ") + "check_extension(" +
                extension_name_macro(registry_, x) + ")";
    // One of the defining extensions is enough, but the version must be there as well. The
    // brackets around the extensions are needed because && binds tighter than ||: version &&
    // (first || second).
    if (!exts.empty()) cond += std::string(cond.empty() ? "" : " && ") + "(" + exts + ")";
    return cond.empty() ? "true" : cond;
}

// VideoCapabilitiesChain (the capabilities of one video profile, built for its
// codec operation) and JsonVideoProfileCaps (the `capabilities` object of a
// `videoProfiles` entry as limit holders).
std::string VulkanProfilesLayerGenerator::generate_video_caps_types() const {
    // Collects the members that no holder can take. The text is part of the result even when the
    // method returns early, so the problem surfaces when the layer is compiled.
    std::string errors;
    // video_limit_structs is a free function and cannot call the private guard method, so it is
    // given this wrapper.
    const GuardLines guard = [this](std::string_view n) { return struct_guard(n); };
    const std::vector<VideoLimitStruct> structs =
        video_limit_structs(registry_, video_chain_structs("VkVideoCapabilitiesKHR"), guard, &errors);
    // Without the base structure there is no chain to build. This also leaves out the format
    // types, which are appended at the end of this method.
    if (structs.empty() || structs.front().name != "VkVideoCapabilitiesKHR") return errors;
    const std::string base = structs.front().var;

    // The chain, with its constructor for a codec operation.
    std::string constructor =
        "    // An empty chain for a codec operation: the structures of its codec\n"
        "    // whose version or extension is there, the last one first.\n"
        "    VideoCapabilitiesChain(VkVideoCodecOperationFlagBitsKHR operation,\n"
        "                           const std::function<bool(uint32_t)> &check_api_version,\n"
        "                           const std::function<bool(const char *)> &check_extension) {\n"
        "        (void)check_api_version;\n        (void)check_extension;\n"
        "        " +
        base +
        ".sType = VK_STRUCTURE_TYPE_VIDEO_CAPABILITIES_KHR;\n"
        "        switch (operation) {\n";
    // One case per codec with a codec operation. A codec whose structures are all unknown still
    // gets its case, so its chain is valid and holds just the base.
    for (const auto& entry : registry_.videoCodecsByValue) {
        const VulkanVideoCodec& codec = *entry.value;
        if (!codec.value) continue;
        constructor += "            case " + *codec.value + ":\n";
        for (const auto& cap : codec.capabilities) {
            const std::string name = non_alias_name(registry_, cap.key);
            // The search starts behind the base, so a capability list that names the base too does
            // not link it to itself. A capability structure that is not part of the chain is left
            // out.
            auto it = std::find_if(structs.begin() + 1, structs.end(),
                                   [&](const VideoLimitStruct& c) { return c.name == name; });
            if (it == structs.end()) continue;
            // Emits the link to the front under the structure's condition: it takes over what
            // follows the base and the base then points to it. If a codec lists A and then B, the
            // chain is base, B, A. Setting sType is what marks the structure as present.
            constructor += it->open + "                if (" + video_struct_precondition(name) + ") {\n" +
                           "                    " + it->var + ".sType = " + it->stype + ";\n" +
                           "                    " + it->var + ".pNext = " + base + ".pNext;\n" +
                           "                    " + base + ".pNext = &" + it->var + ";\n                }\n" +
                           it->close;
        }
        constructor += "                break;\n";
    }
    // An operation without a case returns early with valid still false, although the base already
    // has its sType. Callers have to look at valid.
    constructor +=
        "            default:\n                return;\n        }\n        valid = true;\n    }\n\n";
    std::string out =
        "// The capabilities of one video profile: its own copies of the\n"
        "// structures of its codec. A structure is present when its sType is set.\n" +
        video_chain_text("VideoCapabilitiesChain", "VkVideoCapabilitiesKHR", structs, constructor, "") +
        errors;

    // The holders.
    out +=
        "// The `capabilities` object of one `videoProfiles` entry: a limit holder\n"
        "// for each member it can give.\n"
        "class JsonVideoProfileCaps {\n  public:\n"
        "    JsonVideoProfileCaps() = default;\n"
        "    explicit JsonVideoProfileCaps(const Json::Value &entry) { valid_ = Parse(entry); }\n"
        "    bool IsValid() const { return valid_; }\n\n";
    // The last two values of the initialiser give the newline that ends the conflict message and
    // let exact members take part.
    out += video_holders_text(structs, {"VideoCapabilitiesChain", "video capability", "\\n", true});
    out +=
        "\n"
        "    bool Parse(const Json::Value &entry) {\n"
        "        if (!entry.isObject()) return false;\n"
        "        if (!entry.isMember(\"capabilities\")) return true;\n"
        "        const Json::Value &caps = entry[\"capabilities\"];\n"
        "        if (!caps.isObject()) return false;\n";
    // An entry without capabilities has already returned true in the emitted text, so a profile
    // can leave them out and has no requirements then.
    out += video_holders_parse(registry_, structs, "caps", false,
                               [this](const std::string& n) { return video_struct_names(n); });
    out += "        return true;\n    }\n};\n\n";
    return out + generate_video_format_types();
}

// VideoFormatPropertiesChain (one video format of a video profile, built for
// its codec operation and image usage), JsonVideoProfileFormat (one element of
// the `formats` of a `videoProfiles` entry as limit holders) and
// VideoProfileData (a video profile with its capabilities and formats).
std::string VulkanProfilesLayerGenerator::generate_video_format_types() const {
    // The structure is that of the capability types with two differences: the chain depends on the
    // image usage as well as the codec, and formats can be compared, hashed and intersected
    // because the generated layer keeps them in a set.
    std::string errors;
    const GuardLines guard = [this](std::string_view n) { return struct_guard(n); };
    const std::vector<VideoLimitStruct> structs =
        video_limit_structs(registry_, video_chain_structs("VkVideoFormatPropertiesKHR"), guard, &errors);
    if (structs.empty() || structs.front().name != "VkVideoFormatPropertiesKHR") return errors;
    const std::string base = structs.front().var;
    const auto each = [&](const std::function<std::string(const VideoLimitStruct&)>& body) {
        return each_struct(structs, body);
    };
    // A category's usage is one image usage flag: it names a `case` label.
    auto single_flag = [](const std::string& usage) {
        // Accepts a plain identifier in capitals. A usage that joins two flags has blanks and a
        // bar in it and is refused: its category gets no case in the constructor and none in
        // GetSupportedFormatCategories, which apply the same test.
        return !usage.empty() &&
               usage.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos;
    };

    // The constructor for a codec operation and a category's usage.
    std::string constructor =
        "    // An empty chain for a codec operation and the image usage of one of\n"
        "    // its format categories: the category's structures whose version or\n"
        "    // extension is there, the last one first.\n"
        "    VideoFormatPropertiesChain(VkVideoCodecOperationFlagBitsKHR operation, VkImageUsageFlags "
        "usage,\n"
        "                               const std::function<bool(uint32_t)> &check_api_version,\n"
        "                               const std::function<bool(const char *)> &check_extension) {\n"
        "        (void)check_api_version;\n        (void)check_extension;\n"
        "        " +
        base +
        ".sType = VK_STRUCTURE_TYPE_VIDEO_FORMAT_PROPERTIES_KHR;\n"
        "        switch (operation) {\n";
    // Emits a switch over the usage inside each codec's case, so the same usage can lead to
    // different structures for different codecs.
    for (const auto& entry : registry_.videoCodecsByValue) {
        const VulkanVideoCodec& codec = *entry.value;
        if (!codec.value) continue;
        constructor += "            case " + *codec.value + ":\n                switch (usage) {\n";
        // Categories of one usage share its label.
        OrderedMap<NameList> by_usage;
        // Merges the categories of a codec that have the same usage. Printing them one by one
        // would repeat a case label, which C++ does not allow.
        for (const auto& f : codec.formats) {
            if (!single_flag(f.value.usage)) continue;
            auto [names, created] = by_usage.try_emplace(f.value.usage);
            (void)created;
            for (const auto& p : f.value.properties) {
                const std::string name = non_alias_name(registry_, p.key);
                // A structure named by two merged categories, or by two spellings, is kept once.
                // Linked twice it would point to itself, and a walk over the chain would not end.
                if (std::find(names->begin(), names->end(), name) == names->end()) names->push_back(name);
            }
        }
        for (const auto& u : by_usage) {
            constructor += "                    case " + u.key + ":\n";
            for (const std::string& name : u.value) {
                // Looks behind the base, as the capability constructor does, and links to the
                // front in the same way.
                auto it = std::find_if(structs.begin() + 1, structs.end(),
                                       [&](const VideoLimitStruct& c) { return c.name == name; });
                if (it == structs.end()) continue;
                constructor += it->open + "                        if (" + video_struct_precondition(name) +
                               ") {\n" + "                            " + it->var + ".sType = " + it->stype +
                               ";\n" + "                            " + it->var + ".pNext = " + base +
                               ".pNext;\n" + "                            " + base + ".pNext = &" + it->var +
                               ";\n                        }\n" + it->close;
            }
            constructor += "                        break;\n";
        }
        // A usage the codec has no category for leaves the chain invalid, just as an unknown
        // operation does.
        constructor +=
            "                    default:\n                        return;\n                }\n"
            "                break;\n";
    }
    constructor +=
        "            default:\n                return;\n        }\n        valid = true;\n    }\n\n";

    // Equality and hash by the exact members; the intersection of two formats.
    std::string extra =
        "\n    // Equal formats: every exact member equal.\n"
        "    bool operator==(const VideoFormatPropertiesChain &other) const {\n";
    // Compares the members whose limit type is exact and leaves out noauto ones, a narrower choice
    // than VideoLeaf::exact. Two formats that differ in their limits or flags are therefore equal
    // and count as one element of a set. Absent structures hold zeros on both sides.
    extra += each([](const VideoLimitStruct& c) {
        std::string text;
        for (const VideoLeaf& l : c.leaves)
            if (l.limittype == "exact")
                text += "        if (" + c.var + "." + l.holder + " != other." + c.var + "." + l.holder +
                        ") return false;\n";
        return text;
    });
    extra +=
        "        return true;\n    }\n"
        "    bool operator!=(const VideoFormatPropertiesChain &other) const { return !(*this == other); }\n"
        "    // Over the members equality compares, present or not, so that equal\n"
        "    // formats hash alike.\n"
        "    size_t Hash() const {\n        size_t h = 0;\n";
    // Uses the same filter as the equality. The two must be changed together, since equal formats
    // with different hashes would be stored twice in an unordered set.
    extra += each([](const VideoLimitStruct& c) {
        std::string text;
        for (const VideoLeaf& l : c.leaves)
            if (l.limittype == "exact")
                text += "        h ^= std::hash<uint64_t>{}(static_cast<uint64_t>(" + c.var + "." + l.holder +
                        ")) + 0x9e3779b97f4a7c16ULL + (h << 6) + (h >> 2);\n";
        return text;
    });
    extra +=
        "        return h;\n    }\n\n"
        "    // What both formats support: the weaker limit of each member, the\n"
        "    // flags both have.\n"
        "    void IntersectWith(const VideoFormatPropertiesChain &source) {\n";
    // For a min limit the larger value is the weaker promise and for a max or bits limit the
    // smaller one: alignments 16 and 32 give 32, sizes 4096 and 8192 give 4096. Flags keep the
    // bits both have. A structure missing on one side is left unchanged.
    extra += each([&](const VideoLimitStruct& c) {
        std::string text = "        if (" + c.var + ".sType != 0 && source." + c.var + ".sType != 0) {\n";
        for (const VideoLeaf& l : c.leaves) {
            const std::string self = c.var + "." + l.holder, other = "source." + c.var + "." + l.holder;
            // Exact members are the same on both sides if the formats are equal, so there is
            // nothing to combine.
            if (l.limittype == "exact") continue;
            // Tests the limit type in the same order as video_limit_class, so a combined type is
            // treated here as its holder treats it. What fits no branch, noauto included, is
            // recorded in problems_ and gets no line, and main_layer prints the message.
            if (l.limittype.find("min") != std::string::npos)
                text += "            " + self + " = std::max(" + self + ", " + other + ");\n";
            else if (l.limittype.find("max") != std::string::npos ||
                     l.limittype.find("bits") != std::string::npos)
                text += "            " + self + " = std::min(" + self + ", " + other + ");\n";
            else if (l.limittype.find("bitmask") != std::string::npos)
                text += "            " + self + " &= " + other + ";\n";
            else
                problems_.push_back("ERROR: Unexpected limittype '" + l.limittype + "' in member '" +
                                    l.holder + "' of structure '" + c.name + "'");
        }
        return text + "        }\n";
    });
    extra += "    }\n";

    // The hash specialisation is placed between the chain and the set type, because the set needs
    // it when it is instantiated. The #error lines for members without a holder follow directly
    // after the chain.
    std::string out =
        "// One video format of a video profile: its own copies of the structures\n"
        "// of its category. A structure is present when its sType is set.\n" +
        video_chain_text("VideoFormatPropertiesChain", "VkVideoFormatPropertiesKHR", structs, constructor,
                         extra) +
        errors +
        "namespace std {\ntemplate <>\nstruct hash<VideoFormatPropertiesChain> {\n"
        "    size_t operator()(const VideoFormatPropertiesChain &chain) const noexcept { return "
        "chain.Hash(); }\n"
        "};\n}  // namespace std\n"
        "typedef std::unordered_set<VideoFormatPropertiesChain> SetOfVideoProfileFormats;\n\n";

    // The holders.
    out +=
        "// One element of the `formats` of a `videoProfiles` entry: a limit\n"
        "// holder for each member it can give.\n"
        "class JsonVideoProfileFormat {\n  public:\n"
        "    JsonVideoProfileFormat() = default;\n"
        "    explicit JsonVideoProfileFormat(const Json::Value &format) { valid_ = Parse(format); }\n"
        "    bool IsValid() const { return valid_; }\n\n"
        "    // The format is given for every bit of `usage`.\n"
        "    bool IsMatchingUsage(VkImageUsageFlags usage) const {\n"
        "        return " +
        base + ".imageUsageFlags.limit && (*" + base +
        ".imageUsageFlags.limit & usage) == usage;\n    }\n\n"
        "    // Every exact member given equals the chain's; a structure given that\n"
        "    // the chain lacks does not match.\n"
        "    bool IsMatching(const VideoFormatPropertiesChain &chain) const {\n";
    // Works with the exact and noauto members, which identify the format an entry describes.
    // Limits and flags are left aside here because a difference in them is not another format but
    // a requirement that Override deals with.
    out += each([](const VideoLimitStruct& c) {
        std::string text = "        if (chain." + c.var + ".sType != 0) {\n";
        for (const VideoLeaf& l : c.leaves)
            if (l.exact())
                text += "            if (" + c.var + "." + l.holder + ".limit && !(*" + c.var + "." +
                        l.holder + ".limit == chain." + c.var + "." + l.holder + ")) return false;\n";
        return text + "        } else if (" + c.var + "defined_) {\n            return false;\n        }\n";
    });
    out +=
        "        return true;\n    }\n\n"
        "    // Every exact member of every structure of the chain is given.\n"
        "    bool IsComplete(const VideoFormatPropertiesChain &chain) const {\n";
    // Asks for the same members as IsMatching. A complete entry describes one format fully, so it
    // does not depend on a device's format to fill in the rest.
    out += each([](const VideoLimitStruct& c) {
        std::string text = "        if (chain." + c.var + ".sType != 0) {\n";
        for (const VideoLeaf& l : c.leaves)
            if (l.exact()) text += "            if (!" + c.var + "." + l.holder + ".limit) return false;\n";
        return text + "        }\n";
    });
    out += "        return true;\n    }\n\n";
    // With false as the last value Combine and Override leave the exact members alone, so a format
    // keeps its identity when requirements are merged or applied.
    out += video_holders_text(structs, {"VideoFormatPropertiesChain", "video format property", "", false});
    // The flags that the parser sets and IsMatching reads. They are printed by each and so share
    // the guard of their structure.
    out += each([](const VideoLimitStruct& c) { return "    bool " + c.var + "defined_ = false;\n"; });
    out +=
        "\n"
        "    bool Parse(const Json::Value &format) {\n"
        "        if (!format.isObject()) return false;\n";
    out += video_holders_parse(registry_, structs, "format", true,
                               [this](const std::string& n) { return video_struct_names(n); });
    out += "        return true;\n    }\n};\n\n";

    // VideoProfileData.
    out +=
        "// A video profile: its info chain (which alone tells profiles apart),\n"
        "// its capabilities and its formats by format category usage.\n"
        "struct VideoProfileData {\n"
        "    VideoProfileInfoChain info;\n"
        "    VideoCapabilitiesChain caps;\n"
        "    // Ordered, so that a format of several categories is answered alike.\n"
        "    std::map<VkImageUsageFlags, SetOfVideoProfileFormats> formats;\n\n"
        "    VideoProfileData() = default;\n"
        "    explicit VideoProfileData(const VideoProfileInfoChain &profile) : info(profile) {}\n"
        "    bool operator==(const VideoProfileData &other) const { return info == other.info; }\n\n"
        "    // The usage of each format category of the codec whose required\n"
        "    // capabilities the capabilities hold, in codec order.\n"
        "    std::vector<VkImageUsageFlags> GetSupportedFormatCategories() const {\n"
        "        std::vector<VkImageUsageFlags> categories;\n"
        "        switch (info." +
        create_var_name("VkVideoProfileInfoKHR") + ".videoCodecOperation) {\n";
    // Emits the tests that turn a codec's required capabilities into a list of usable image
    // usages. Codecs without an operation have no case, and the emitted function returns an empty
    // list for them.
    for (const auto& entry : registry_.videoCodecsByValue) {
        const VulkanVideoCodec& codec = *entry.value;
        if (!codec.value) continue;
        out += "            case " + *codec.value + ":\n";
        for (const auto& f : codec.formats) {
            if (!single_flag(f.value.usage)) continue;
            std::string open, close;
            // Collects the guards of the structures a category mentions. A macro that is already
            // open is not opened again, and the closing line goes in front so that the nesting
            // stays right.
            auto add_guard = [&](const std::string& name) {
                auto [o, c] = struct_guard(name);
                if (o.empty() || open.find(o) != std::string::npos) return;
                open += o;
                close = c + close;
            };
            for (const auto& p : f.value.properties) add_guard(p.key);
            NameList conditions;
            for (const auto& req : f.value.requiredCaps) {
                // The condition reads a member of a capability structure, so that structure's
                // platform macro must be defined as well, not only those of the format structures.
                add_guard(req.structName);
                const std::string name = non_alias_name(registry_, req.structName);
                const VulkanStruct* s = registry_.structs.find(name);
                const VulkanStructMember* m = s ? s->members->find(req.member) : nullptr;
                const std::string variable = "caps." + create_var_name(name) + "." + req.member;
                // A bitmask member is tested for the flags it must contain, since a device may
                // report more of them. For other members equality is asked. A member that the
                // registry does not know takes the equality form.
                if (m && m->limittype && *m->limittype == "bitmask")
                    conditions.push_back(genCConditionForFlags(req.value, variable));
                else
                    conditions.push_back(variable + " == " + req.value);
            }
            std::string cond;
            // A single condition is used as it stands. Several are bracketed one by one and joined
            // by &&, so an operator inside a flag condition cannot tear the whole apart: (first)
            // && (second).
            if (conditions.size() == 1) cond = conditions.front();
            for (size_t i = 0; conditions.size() > 1 && i < conditions.size(); ++i)
                cond += std::string(i ? " && " : "") + "(" + conditions[i] + ")";
            // A category without required capabilities is always supported and is added without a
            // test.
            out += open +
                   (cond.empty() ? "                categories.push_back(" + f.value.usage + ");\n"
                                 : "                if (" + cond + ") categories.push_back(" + f.value.usage +
                                       ");\n") +
                   close;
        }
        out += "                break;\n";
    }
    out +=
        "            default:\n                break;\n        }\n        return categories;\n    }\n};\n"
        "namespace std {\ntemplate <>\nstruct hash<VideoProfileData> {\n"
        "    size_t operator()(const VideoProfileData &data) const noexcept { return data.info.Hash(); }\n"
        "};\n}  // namespace std\n"
        "typedef std::unordered_set<VideoProfileData> SetOfVideoProfiles;\n\n";
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_is_instance_extension() const {
    // The table lists the macros and not the strings, so a name that the Vulkan headers do not
    // know is found when the layer is compiled. AddPromotedExtensions calls the emitted function,
    // so text() places it earlier.
    std::string out =
        "[[maybe_unused]] static bool IsInstanceExtension(const char *name) {\n"
        "    static const char *const table[] = {\n";
    // Platform extensions name their macros in their platform's header only.
    for (const auto& e : registry_.extensions)
        if (e.value.type == "instance") {
            auto [open, close] = extension_guard(e.key);
            out += open + "        " + extension_name_macro(registry_, e.key) + ",\n" + close;
        }
    out +=
        "    };\n\n    for (const char *instance_extension : table) {\n"
        "        if (strcmp(name, instance_extension) == 0) return true;\n    }\n    return false;\n}\n\n";
    return out;
}

// ---------------------------------------------------------------------------
// Device data and loader declarations.

std::string VulkanProfilesLayerGenerator::generate_physical_device_data() const {
    // Emits the members of PhysicalDeviceData that store the simulated values. The type and the
    // name come from different spellings for the core part: the type is the non-alias one, the
    // name is computed from the selected one. Both lead to the same member, since create_var_name
    // drops the tag.
    std::string out = "    // Core properties\n";
    for (const auto& p : pdd_.non_extension_properties)
        out += "    " + non_alias_name(registry_, p) + " " + create_var_name(p) + "{};\n";
    out += "\n    // Core features\n";
    for (const auto& f : pdd_.non_extension_features)
        out += "    " + non_alias_name(registry_, f) + " " + create_var_name(f) + "{};\n";
    // Here the type is the extension's own spelling, guarded by the extension's macro. The
    // constructor text must use the same guard, because it assigns to these members.
    for (const auto& x : pdd_.extension_structs) {
        auto [open, close] = extension_guard(x.extension);
        out += "\n    // " + x.extension + "\n" + open;
        for (const auto& p : x.properties) out += "    " + p + " " + create_var_name(p) + "{};\n";
        for (const auto& f : x.features) out += "    " + f + " " + create_var_name(f) + "{};\n";
        out += close;
    }
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_physical_device_data_constructor() const {
    std::string out;
    // The core flag selects under which spelling the structure is looked up, parallel to the type
    // that generate_physical_device_data gave the member. Without the sType a driver could not
    // recognise the member once generate_enumerate_physical_device has linked it into a query
    // chain. A structure that has none is skipped.
    auto init = [&](const std::string& name, bool core) {
        const VulkanStruct* s = registry_.structs.find(core ? non_alias_name(registry_, name) : name);
        if (!s || !s->sType) return;
        out += "        " + create_var_name(name) + ".sType = " + *s->sType + ";\n";
    };
    for (const auto& p : pdd_.non_extension_properties) init(p, true);
    for (const auto& f : pdd_.non_extension_features) init(f, true);
    for (const auto& x : pdd_.extension_structs) {
        auto [open, close] = extension_guard(x.extension);
        out += open;
        for (const auto& p : x.properties) init(p, false);
        for (const auto& f : x.features) init(f, false);
        out += close;
    }
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_json_loader() const {
    std::string out;
    // Declares an overload of GetStruct that differs from the others in the type of dest alone. An
    // alias is the same C++ type as its original, so two spellings would be one function declared
    // twice; the selection in get_pdd_structs leaves one of them.
    auto decl = [](const std::string& s) {
        return "    bool GetStruct(const char *device_name, bool requested_profile, const Json::Value "
               "&parent, " +
               s + " *dest);\n";
    };
    for (const auto& p : pdd_.non_extension_properties) out += decl(p);
    for (const auto& f : pdd_.non_extension_features) out += decl(f);
    // The text of an extension is gathered first and printed only if it is not empty. An extension
    // that has nothing but portability structures would otherwise leave an empty guarded block.
    for (const auto& x : pdd_.extension_structs) {
        auto [open, close] = extension_guard(x.extension);
        std::string body;
        for (const auto& p : x.properties)
            if (!in(kPortabilityStructs, p)) body += decl(p);
        for (const auto& f : x.features)
            if (!in(kPortabilityStructs, f)) body += decl(f);
        if (!body.empty()) out += open + body + close;
    }
    // The two arrays have different lengths and therefore different types, but pointers to their
    // first elements have the same type and fit into one list. The end is then found by asking
    // which array the pointer came from.
    for (auto list : {std::begin(kAdditionalFeatures), std::begin(kAdditionalProperties)}) {
        auto end = list == std::begin(kAdditionalFeatures) ? std::end(kAdditionalFeatures)
                                                           : std::end(kAdditionalProperties);
        for (auto it = list; it != end; ++it) {
            auto [open, close] = struct_guard(*it);
            out += open + decl(std::string(*it)) + close;
        }
    }
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_is_format_functions() const {
    // Several formats share a compression scheme, and the set leaves each scheme once and in
    // sorted order. One function is emitted per scheme.
    std::set<std::string> categories;
    for (const auto& f : registry_.formatCompression) categories.insert(f.value);
    std::string out;
    for (const std::string& c : categories) {
        std::string name = c;
        // The scheme becomes part of a function name, so its blanks are removed: a scheme A B
        // gives IsABFormat.
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        out +=
            "[[maybe_unused]] static bool Is" + name + "Format(VkFormat format) {\n    switch (format) {\n";
        // The formats of the scheme are printed as case labels that share the return below them.
        for (const auto& f : registry_.formatCompression)
            if (f.value == c) out += "        case " + f.key + ":\n";
        out += "            return true;\n        default:\n            return false;\n    }\n}\n\n";
    }
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_warn_duplicated() const {
    std::string out;
    // Emits two functions that differ in the base structure and the bundle name. For each
    // structure they name the other places where the same values could be given: its aliases and
    // the bundle of the version that took it over.
    for (bool features : {true, false}) {
        const char* base = features ? "VkPhysicalDeviceFeatures2" : "VkPhysicalDeviceProperties2";
        const char* kind = features ? "Features" : "Properties";
        out += std::string("bool JsonLoader::WarnDuplicated") + (features ? "Feature" : "Property") +
               "(const Json::Value &parent) {\n    bool valid = true;\n";
        for (const auto& e : registry_.structs) {
            const VulkanStruct& s = e.value;
            // Aliases are skipped because the check of the original already lists them; otherwise
            // one duplicate would be reported once per spelling.
            if (s.isAlias || !s.extendsStruct(base)) continue;
            NameList others;
            for (const auto& a : *s.aliases)
                if (a != s.name) others.push_back(a);
            // Recognises the bundles, such as VkPhysicalDeviceVulkan12Features. The prefix has 22
            // characters, so the two version digits are at 22 and 23. The digits tell a bundle
            // from VkPhysicalDeviceVulkanMemoryModelFeatures, where an M stands at 22. A bundle is
            // not compared with itself.
            bool bundle = s.name.rfind("VkPhysicalDeviceVulkan", 0) == 0 && s.name.size() > 24 &&
                          std::isdigit(static_cast<unsigned char>(s.name[22])) &&
                          std::isdigit(static_cast<unsigned char>(s.name[23]));
            // Members the bundle names differently (the subgroup properties'
            // `supportedStages` is the bundle's `subgroupSupportedStages`):
            // the bundle member of the same type whose name ends with it.
            std::string renamed;
            // Version 1.0 has no bundle, so a minor of 0 is left out. The definition by a version
            // is what links a structure to its bundle, and the name is put together from it: 1.2
            // and features give VkPhysicalDeviceVulkan12Features.
            if (s.definedByVersion && !bundle && s.definedByVersion->minor > 0) {
                std::string b = "VkPhysicalDeviceVulkan" + std::to_string(s.definedByVersion->major) +
                                std::to_string(s.definedByVersion->minor) + kind;
                if (const VulkanStruct* bs = registry_.structs.find(b)) {
                    others.push_back(b);
                    for (const auto& m : *s.members) {
                        // Only members that the bundle lacks under their own name need a pair.
                        // Those with equal names are found by the emitted check without help.
                        if (m.key == "sType" || m.key == "pNext" || bs->members->contains(m.key)) continue;
                        std::string tail = m.key;
                        // The bundle's longer name writes the old one with a capital in the
                        // middle, so the first letter is raised before the comparison:
                        // supportedStages becomes SupportedStages, the end of
                        // subgroupSupportedStages. The first hit of the same type is taken.
                        tail[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(tail[0])));
                        for (const auto& bm : *bs->members)
                            if (bm.value.type == m.value.type && ends_with(bm.key, tail)) {
                                renamed += std::string(renamed.empty() ? "" : ", ") + "{\"" + m.key +
                                           "\", \"" + bm.key + "\"}";
                                break;
                            }
                    }
                }
            }
            // A structure that can be given in one way only cannot be duplicated, so no call is
            // emitted.
            if (others.empty()) continue;
            // The result is joined with &=, which does not skip calls as && would. Each structure
            // is therefore checked and reported even after an earlier duplicate.
            out += "    valid &= WarnDuplicated(&layer_settings, parent, {\"" + s.name + "\"";
            for (const auto& o : others) out += ", \"" + o + "\"";
            out += "}" + (renamed.empty() ? std::string() : ", {" + renamed + "}") + ");\n";
        }
        out += "    return valid;\n}\n\n";
    }
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_get_feature() const { return generate_get_struct(true); }
std::string VulkanProfilesLayerGenerator::generate_get_property() const { return generate_get_struct(false); }

// Emits the function that takes a structure name from a profile, checks that the device supports
// its version or extension, and passes the JSON value to the right GetStruct overload. A
// structure's spellings may differ in what they require, so an alias group can be split over
// several branches.
std::string VulkanProfilesLayerGenerator::generate_get_struct(bool features) const {
    const char* base = features ? "VkPhysicalDeviceFeatures2" : "VkPhysicalDeviceProperties2";
    const char* var = features ? "feature" : "property";
    std::string out = std::string("bool JsonLoader::") + (features ? "GetFeature" : "GetProperty") +
                      "(const char *device_name, bool requested_profile, const Json::Value &" +
                      (features ? "features" : "props") + ", const std::string &name) {\n";
    const std::string parent = features ? "features" : "props";
    // A name the profile does not contain is no failure: the function returns true and changes
    // nothing. The same goes for a name that matches no branch, which reaches the return at the
    // end.
    out += "    if (!" + parent + ".isObject() || !" + parent + ".isMember(name)) return true;\n";
    out += "    const Json::Value &" + std::string(var) + " = " + parent + "[name];\n\n";
    int count = 0;
    bool first = true;
    for (const auto& e : registry_.structs) {
        const VulkanStruct& s = e.value;
        bool additional = features ? in(kAdditionalFeatures, s.name) : in(kAdditionalProperties, s.name);
        if (!((!s.isAlias && s.extendsStruct(base)) || additional)) continue;
        if (in(kIgnoredStructs, s.name)) continue;
        // Compilers limit how deeply else-if chains may nest. After 75 structures the chain is
        // closed and a new one starts with a plain if. Splitting changes nothing in the result,
        // since each branch returns. Setting first makes the next branch open the new chain and
        // also prevents a second closing brace.
        if (++count % 75 == 0 && !first) {
            out += "    }\n    // Blocks nested too deeply, break\n";
            first = true;
        }
        // Works on a copy of the alias group, since the loop below takes names out of it.
        NameList group = s.aliases->empty() ? NameList{s.name} : *s.aliases;
        // Takes the last name and gathers the remaining ones with the same requirement into one
        // branch. For a core 1.1 name and its KHR spelling the KHR one is taken first. The core
        // one has a version and other extensions, so it stays for a second round. The result is a
        // branch that checks the extension and one that checks the version.
        while (!group.empty()) {
            std::string taken = group.back();
            group.pop_back();
            const VulkanStruct* t = registry_.structs.find(taken);
            NameList branch = {taken};
            for (auto it = group.begin(); it != group.end();) {
                const VulkanStruct* o = registry_.structs.find(*it);
                // Two names share a branch if both come from a core version or both from the same
                // extensions. A name that the registry does not know is never joined and gets a
                // branch without a check.
                bool join = o && t &&
                            ((o->definedByVersion && t->definedByVersion) ||
                             o->definedByExtensions == t->definedByExtensions);
                if (join) {
                    branch.push_back(*it);
                    // erase returns the element after the removed one, which is why the iterator
                    // moves forward in the other branch only.
                    it = group.erase(it);
                } else {
                    ++it;
                }
            }
            std::string cond;
            for (const auto& b : branch)
                cond += std::string(cond.empty() ? "" : " || ") + "name == \"" + b + "\"";
            out += std::string(first ? "    if (" : "    } else if (") + cond + ") {\n";
            first = false;
            std::string close;
            // The version check is emitted for versions above 1.0, as each device has 1.0. If it
            // fails, the emitted function returns false before the value is read.
            if (t && t->definedByVersion &&
                (t->definedByVersion->major > 1 || t->definedByVersion->minor > 0)) {
                out += "        if (!CheckVersionSupport(" + api_version_macro(*t->definedByVersion) +
                       ", name)) return false;\n";
            } else if (t && !t->definedByVersion && !t->definedByExtensions.empty()) {
                // The guard opens inside the branch and not around it, so the comparison with the
                // name exists on all platforms. Without the macro the branch returns false through
                // the #else printed below, which avoids treating the name as unknown.
                auto [open, end] = extension_guard(t->definedByExtensions.front());
                out += open;
                close = end;
                if (!in(kEmulatedExtensions, t->definedByExtensions.front()))
                    out += "        auto support = CheckExtensionSupport(" +
                           extension_name_macro(registry_, t->definedByExtensions.front()) +
                           ", name);\n        if (support != ExtensionSupport::SUPPORTED) return "
                           "valid(support);\n";
            }
            // The member that holds the group: the selected name's.
            std::string member;
            // Limits and sparse properties are parts of another structure, and create_var_name
            // would give a member that does not exist. The address of the part has the type of its
            // own GetStruct overload.
            if (taken == "VkPhysicalDeviceLimits")
                member = "physical_device_properties_.limits";
            else if (taken == "VkPhysicalDeviceSparseProperties")
                member = "physical_device_properties_.sparseProperties";
            else if (taken == "VkPhysicalDeviceProperties")
                member = "physical_device_properties_";
            else if (taken == "VkPhysicalDeviceFeatures")
                member = "physical_device_features_";
            else if (taken == "VkPhysicalDeviceToolProperties")
                member = "physical_device_tool_properties_";
            else {
                // The member was named after the spelling that get_pdd_structs selected, so the
                // group is searched for that one. This matters where create_var_name depends on
                // the spelling, as it does for the names with a suffix.
                member = create_var_name(taken);
                const auto& list = features ? pdd_.features : pdd_.properties;
                for (const auto& entry : list)
                    for (const auto& a : *s.aliases)
                        if (entry.name == a) member = create_var_name(entry.name);
            }
            // These structures point to arrays that the layer has to supply. The storage is sized
            // and attached before GetStruct runs, because the array reader writes through the
            // pointers. Both structures are directed at the same two vectors, so they share their
            // entries.
            if (taken == "VkPhysicalDeviceVulkan14Properties" ||
                taken.rfind("VkPhysicalDeviceHostImageCopyProperties", 0) == 0)
                out += "        pdd_->pCopySrcLayouts_.resize(64);\n        pdd_->" + member +
                       ".pCopySrcLayouts = pdd_->pCopySrcLayouts_.data();\n"
                       "        pdd_->pCopyDstLayouts_.resize(64);\n        pdd_->" +
                       member + ".pCopyDstLayouts = pdd_->pCopyDstLayouts_.data();\n";
            out += "        return GetStruct(device_name, requested_profile, " + std::string(var) +
                   ", &pdd_->" + member + ");\n";
            if (!close.empty()) out += "#else\n        return false;\n" + close;
        }
    }
    // Closes the last chain. first is true if no structure matched or a split has just closed one,
    // and there is no open brace in that case.
    if (!first) out += "    }\n";
    out += "    (void)device_name;\n    (void)requested_profile;\n    return true;\n}\n\n";
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_add_promoted_extensions() const {
    std::string out =
        "void JsonLoader::AddPromotedExtensions(uint32_t api_version) {\n"
        "    const uint32_t minor = VK_API_VERSION_MINOR(api_version);\n"
        "    const uint32_t major = VK_API_VERSION_MAJOR(api_version);\n"
        "    LogMessage(&layer_settings, DEBUG_REPORT_NOTIFICATION_BIT,\n"
        "               \"- Adding promoted extensions to core in Vulkan (%\" PRIu32 \".%\" PRIu32 "
        "\").\\n\", major, "
        "minor);\n\n";
    // Emits one list and one block per version. The blocks are not exclusive: with an api_version
    // of 1.3 those for 1.1, 1.2 and 1.3 all run, because promotions add up from version to
    // version.
    for (const VulkanVersionNumber& v : promoted_versions(registry_)) {
        std::string list;
        std::string target = "VK_VERSION_" + version_suffix(v);
        // An extension belongs to the list when the version is among its promotion targets. The
        // target is compared as text, for example VK_VERSION_1_2.
        for (const auto& e : registry_.extensions)
            if (std::find(e.value.promotedTo.begin(), e.value.promotedTo.end(), target) !=
                e.value.promotedTo.end())
                list += "        " + extension_name_macro(registry_, e.key) + ",\n";
        std::string n = version_suffix(v);
        // The nullptr at the end stops the emitted loop. It also keeps the array valid for a
        // version without promoted extensions, as an array with no elements is not allowed.
        out += "    static const char *const promoted_" + n + "[] = {\n" + list + "        nullptr};\n";
        out +=
            "    if (api_version >= " + api_version_macro(v) +
            ") {\n        for (const char *const *name = promoted_" + n +
            "; *name; ++name) {\n"
            "            // Instance extensions promoted with the version are not the device's to report.\n"
            "            if (IsInstanceExtension(*name)) continue;\n"
            "            VkExtensionProperties extension{};\n"
            "            strncpy(extension.extensionName, *name, VK_MAX_EXTENSION_NAME_SIZE - 1);\n"
            "            // The device's own version when it lists the extension.\n"
            "            extension.specVersion = 1;\n"
            "            for (const VkExtensionProperties &own : pdd_->device_extensions_)\n"
            "                if (strcmp(own.extensionName, *name) == 0) extension.specVersion = "
            "own.specVersion;\n"
            "            if (!PhysicalDeviceData::HasSimulatedExtension(pdd_, *name)) {\n"
            "                pdd_->simulation_extensions_.push_back(extension);\n"
            "            }\n"
            "            pdd_->map_of_extension_properties_.insert({*name, extension});\n"
            "        }\n    }\n";
    }
    out += "}\n\n";
    return out;
}

// ---------------------------------------------------------------------------
// Structure readers.

std::string VulkanProfilesLayerGenerator::generate_get_value_function(const std::string& name) const {
    // Emits the reader of one structure: a loop over the names in the JSON object that contains
    // one statement per member. Each statement is run for each name and receives it as member. The
    // choice of macro and warning function by type and limit type is made here, when the layer is
    // generated.
    const VulkanStruct* s = registry_.structs.find(name);
    if (!s) return "";
    std::string body;
    for (const auto& e : *s->members) {
        const VulkanStructMember& m = e.value;
        const std::string lt = m.limittype.value_or("");
        // An array with a count member and a cap is treated apart: it is not held to be
        // unmodifiable even if its limit type is exact, since the profile may list other entries
        // than the device.
        bool capped = m.isDynamicallySizedArrayWithCap();
        bool not_modifiable = (lt == "exact" || lt == "noauto") && !capped;
        std::string nm = not_modifiable ? "true" : "false";
        auto contains = [&](const char* w) { return lt.find(w) != std::string::npos; };
        std::string line;
        if (m.isArray) {
            // The capped form also receives the address of the count member and the cap, so the
            // reader can set how many entries were given and stop at the limit. A plain array has
            // its size in its type.
            if (capped && m.arraySizeMember)
                line = "GetArray(device_name, parent, member, \"" + m.name + "\", dest->" + m.name +
                       ", &dest->" + *m.arraySizeMember + ", " + std::to_string(*m.arraySizeCap) + ", " + nm +
                       ");";
            else
                line = "GetArray(device_name, parent, member, \"" + m.name + "\", dest->" + m.name + ", " +
                       nm + ");";
        } else if (registry_.enums.contains(m.type)) {
            line = "GET_VALUE_ENUM_WARN(member, " + m.name + ", " + nm +
                   ", requested_profile, WarnIfNotEqualEnum);";
        } else if (m.type == "VkConformanceVersion" || m.type == "VkToolPurposeFlags") {
            // These members get no statement and no message, so a value for them in a profile has
            // no effect through this reader.
            continue;
        } else if (m.type == "VkBool32") {
            line =
                "GET_VALUE_WARN(member, " + m.name + ", " + nm + ", requested_profile, WarnIfNotEqualBool);";
        } else if (m.type == "size_t") {
            // The limit type decides in which direction a simulated value goes beyond the device.
            // A min limit warns when the profile's value is smaller, a max or bits limit when it
            // is greater, and the rest when it differs. The function must fit size_t, hence the
            // separate names.
            std::string fn = contains("min")                         ? "WarnIfLesserSizet"
                             : (contains("max") || contains("bits")) ? "WarnIfGreaterSizet"
                                                                     : "WarnIfNotEqualSizet";
            line =
                "GET_VALUE_SIZE_T_WARN(member, " + m.name + ", " + nm + ", requested_profile, " + fn + ");";
        } else if (m.type == "uint64_t" || m.type == "int32_t" || m.type == "VkDeviceSize" ||
                   m.type == "int64_t" || m.type == "uint32_t" || m.type == "VkExtent2D" ||
                   m.type == "VkExtent3D") {
            // The comparison for equality is chosen by type: int64_t has its own, uint32_t and the
            // extents use the 32-bit one, and the rest of this branch the 64-bit one. It is used
            // only if the limit type names no direction.
            std::string equal = m.type == "int64_t" ? "WarnIfNotEquali64"
                                : (m.type == "uint32_t" || m.type.rfind("VkExtent", 0) == 0)
                                    ? "WarnIfNotEqual32u"
                                    : "WarnIfNotEqual64u";
            std::string fn = contains("min")                         ? "WarnIfLesser"
                             : (contains("max") || contains("bits")) ? "WarnIfGreater"
                                                                     : equal;
            line = "GET_VALUE_WARN(member, " + m.name + ", " + nm + ", requested_profile, " + fn + ");";
        } else if (m.type == "float") {
            std::string fn = contains("min")   ? "WarnIfLesserFloat"
                             : contains("max") ? "WarnIfGreaterFloat"
                                               : "WarnIfNotEqualFloat";
            line = "GET_VALUE_WARN(member, " + m.name + ", " + nm + ", requested_profile, " + fn + ");";
        } else if (lt == "bitmask") {
            line = "GET_VALUE_FLAG_WARN(member, " + m.name + ", " + nm + ", requested_profile);";
        } else if (lt == "min") {
            line =
                "GET_VALUE_ENUM_WARN(member, " + m.name + ", " + nm + ", requested_profile, WarnIfLesser);";
        } else if (lt == "max" || lt == "bits") {
            line =
                "GET_VALUE_ENUM_WARN(member, " + m.name + ", " + nm + ", requested_profile, WarnIfGreater);";
        } else {
            // The message is kept in problems_ and the member is left out, while generation goes
            // on. main_layer prints the messages, so a new kind of limit type in the registry is
            // noticed without stopping the command.
            problems_.push_back("ERROR: Unsupported limittype '" + lt + "' in member '" + m.name +
                                "' of structure '" + name + "'");
            continue;
        }
        body += "        " + line + "\n";
    }
    // The emitted function rejects a value that is not an object with a warning. The (void) lines
    // prevent warnings about unused names for structures that produced no statement.
    std::string out =
        "bool JsonLoader::GetStruct(const char *device_name, bool requested_profile, const Json::Value "
        "&parent, " +
        name + " *dest) {\n" + "    (void)dest;\n    (void)requested_profile;\n" +
        "    LogMessage(&layer_settings, DEBUG_REPORT_DEBUG_BIT, \"\\tJsonLoader::GetStruct(" + name +
        ")\\n\");\n" +
        "    if (!parent.isObject()) {\n"
        "        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT, \"'" +
        name +
        "' is not a JSON object in the profile, it is ignored.\\n\");\n"
        "        return false;\n    }\n"
        "    bool valid = true;\n"
        "    for (const auto &member : parent.getMemberNames()) {\n" +
        body + "        (void)member;\n    }\n    (void)device_name;\n    return valid;\n}\n\n";
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_json_get_value() const {
    std::string out;
    // Chooses between no reader, a fixed template and a generated one. The structures must be
    // those that generate_json_loader declares, since a definition without a declaration does not
    // compile for a member function.
    auto one = [&](const std::string& name) {
        if (in(kIgnoredStructs, name)) return;
        if (in(kFixedReaders, name)) {
            std::string file = name == "VkPhysicalDeviceProperties" ? "reader_physical_device_properties.cpp"
                               : name == "VkPhysicalDevicePortabilitySubsetFeaturesKHR"
                                   ? "reader_portability_features.cpp"
                                   : "reader_portability_properties.cpp";
            auto [open, close] = struct_guard(name);
            // These readers are taken over as they are from the templates, within the guard of
            // their structure. The file name is selected by the structure, with the portability
            // properties as the remaining case.
            out += open + std::string(layer_templates().get(file).text) + close;
            return;
        }
        auto [open, close] = struct_guard(name);
        out += open + generate_get_value_function(name) + close;
    };
    for (const auto& p : pdd_.non_extension_properties) one(p);
    for (const auto& f : pdd_.non_extension_features) one(f);
    for (const auto& x : pdd_.extension_structs) {
        // The portability structures are passed over here and come in through the lists below,
        // which gives them one definition.
        for (const auto& p : x.properties)
            if (!in(kPortabilityStructs, p)) one(p);
        for (const auto& f : x.features)
            if (!in(kPortabilityStructs, f)) one(f);
    }
    for (auto f : kAdditionalFeatures) one(std::string(f));
    for (auto p : kAdditionalProperties) one(std::string(p));
    return out;
}

// ---------------------------------------------------------------------------
// Copies into the application's query chains.

std::string VulkanProfilesLayerGenerator::generate_fill_case(const std::string& name) const {
    // Emits the case that answers an application's query for one structure with the stored values.
    // The application's own pNext and array pointers are preserved, as they belong to its memory.
    // A structure without sType cannot be found in a chain and gives no text.
    const VulkanStruct* s = registry_.structs.find(name);
    if (!s || !s->sType) return "";
    std::string member = create_var_name(name);
    std::string cond;
    if (!s->definedByExtensions.empty()) {
        // A structure defined by two extensions needs both of them, but each may be replaced by
        // one it was promoted to: (A || A2) && (B). The brackets are put around each group for
        // that reason.
        for (const auto& ext : s->definedByExtensions) {
            std::string any = "PhysicalDeviceData::HasSimulatedExtension(physicalDeviceData, " +
                              extension_name_macro(registry_, ext) + ")";
            for (const auto& p : registry_.getExtensionPromotedToExtensionList(ext))
                any += " || PhysicalDeviceData::HasSimulatedExtension(physicalDeviceData, " +
                       extension_name_macro(registry_, p) + ")";
            cond += std::string(cond.empty() ? "" : " && ") + "(" + any + ")";
        }
        // A structure a core version took over is the device's from that
        // version on, whether or not its extensions are listed: instance
        // extensions (the ID properties') never are among the device's.
        const VulkanStruct* core = registry_.structs.find(non_alias_name(registry_, name));
        // The version is added as an alternative to the extensions, and the condition built so far
        // is bracketed first. 1.0 is excluded because the alternative would then hold on each
        // device and make the extension test pointless.
        if (core && core->definedByVersion &&
            (core->definedByVersion->major > 1 || core->definedByVersion->minor > 0))
            cond = "(" + cond + ") || physicalDeviceData->GetEffectiveVersion() >= " +
                   api_version_macro(*core->definedByVersion);
    } else if (s->definedByVersion && (s->definedByVersion->major > 1 || s->definedByVersion->minor > 0)) {
        // For a structure that comes from a core version alone, the version is the whole
        // condition. A structure of 1.0 gets none and is filled in each case.
        cond = "physicalDeviceData->GetEffectiveVersion() >= " + api_version_macro(*s->definedByVersion);
    }
    bool broken = in(kBrokenPNextStructs, name);
    // Arrays behind pointers keep the application's storage: the profile's
    // entries are copied into it by the two-call rule.
    std::vector<const VulkanStructMember*> pointers;
    // Finds the members that point to arrays and have a count member. The whole-structure copy
    // below would replace the application's pointer with the layer's, so these need extra lines
    // before and after it.
    for (const auto& m : *s->members)
        if (m.value.isDynamicallySizedArrayWithCap() && m.value.arraySizeMember) pointers.push_back(&m.value);
    std::string out = "            case " + *s->sType + ": {\n";
    std::string indent = "                ";
    if (!cond.empty()) {
        // Opens the condition and deepens the indentation for what follows. The closing brace near
        // the end is printed under the same test, so both must be kept together.
        out += indent + "if (" + cond + ") {\n";
        indent += "    ";
    }
    out += indent + name + " *data = reinterpret_cast<" + name + " *>(place);\n";
    out += indent +
           (broken ? "void *pNext = const_cast<void *>(data->pNext);\n" : "void *pNext = data->pNext;\n");
    // Saves the application's pointer and count before the copy overwrites them. The variables are
    // named after the members, which keeps them apart if a structure has several arrays.
    for (const auto* p : pointers)
        out += indent + "auto *app_" + p->name + " = data->" + p->name + ";\n" + indent +
               "const uint32_t app_" + *p->arraySizeMember + " = data->" + *p->arraySizeMember + ";\n";
    out += indent + "*data = physicalDeviceData->" + member + ";\n";
    out += indent + "data->pNext = pNext;\n";
    // Restores the pointer and then follows the two-call rule of Vulkan. With 10 entries in the
    // profile and room for 4, four are copied and the count becomes 4. With a null pointer nothing
    // is copied and the count stays at 10, so the application learns how much room it needs.
    for (const auto* p : pointers) {
        const std::string& c = *p->arraySizeMember;
        out += indent + "data->" + p->name + " = app_" + p->name + ";\n";
        out += indent + "if (app_" + p->name + " != nullptr) {\n" + indent +
               "    const uint32_t n = std::min(app_" + c + ", physicalDeviceData->" + member + "." + c +
               ");\n" + indent + "    if (physicalDeviceData->" + member + "." + p->name +
               " != nullptr) {\n" + indent + "        std::copy_n(physicalDeviceData->" + member + "." +
               p->name + ", n, app_" + p->name + ");\n" + indent + "    }\n" + indent + "    data->" + c +
               " = n;\n" + indent + "}\n";
    }
    if (!cond.empty()) out += "                }\n";
    out += "            } break;\n";
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_fill_physical_device_pnext_chain() const {
    std::string out =
        "void FillPNextChain(PhysicalDeviceData *physicalDeviceData, void *place) {\n"
        "    const JsonLoader *loader = JsonLoader::Find(physicalDeviceData->instance());\n"
        "    if (loader == nullptr) return;\n"
        "    const ProfileLayerSettings *layer_settings = &loader->layer_settings;\n"
        "    (void)layer_settings;\n\n"
        "    while (place) {\n"
        "        VkBaseOutStructure *structure = reinterpret_cast<VkBaseOutStructure *>(place);\n\n"
        "        // These switch statements check which struct is in the pNext chain and, if the physical "
        "device has\n"
        "        // the proper extension, fill the struct with any override data provided by the "
        "PhysicalDeviceData "
        "object.\n"
        "        switch (structure->sType) {\n";
    // The first case comes from a template, ahead of the generated ones. The portability
    // properties are excluded below because two cases with the same label would not compile.
    out += std::string(layer_templates().get("fill_portability_case.cpp").text);
    auto add = [&](const std::string& name) {
        if (in(kIgnoredStructs, name) || name == "VkPhysicalDevicePortabilitySubsetPropertiesKHR") return;
        // The guard surrounds the whole case, label included, since the sType value of a platform
        // structure is missing as well when its header is not included.
        auto [open, close] = struct_guard(name);
        out += open + generate_fill_case(name) + close;
    };
    for (const auto& p : pdd_.non_extension_properties) add(p);
    for (const auto& f : pdd_.non_extension_features) add(f);
    for (const auto& x : pdd_.extension_structs) {
        for (const auto& p : x.properties) add(p);
        for (const auto& f : x.features) add(f);
    }
    // The walk goes on through structure->pNext after the switch. This is the application's chain
    // because each generated case puts the saved link back; a case that did not would lead the
    // walk into the layer's own data.
    out +=
        "            default:\n                break;\n        }\n\n"
        "        place = structure->pNext;\n    }\n}\n\n";
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_fill_queue_family_properties_pnext_chain() const {
    std::string out =
        "void FillQueueFamilyPropertiesPNextChain(PhysicalDeviceData *physicalDeviceData,\n"
        "                                         VkQueueFamilyProperties2KHR *pQueueFamilyProperties2, "
        "uint32_t "
        "count) {\n"
        "    if (pQueueFamilyProperties2 == nullptr) return;\n"
        "    const std::size_t families = physicalDeviceData->arrayof_queue_family_properties_.size();\n"
        "    for (uint32_t i = 0; i < count && i < families; ++i) {\n"
        "        void *place = pQueueFamilyProperties2[i].pNext;\n"
        "        while (place) {\n"
        "            VkBaseOutStructure *structure = reinterpret_cast<VkBaseOutStructure *>(place);\n"
        "            switch (structure->sType) {\n";
    // Emits one case per structure that can extend the queue family query. The source is found by
    // create_var_name as an element of the array indexed by i, the variable of the emitted loop.
    // That loop ends at the smaller of the application's count and the number of stored families.
    // The copies are made without a version or extension condition.
    for (const auto& e : registry_.structs) {
        const VulkanStruct& s = e.value;
        if (s.isAlias || !s.extendsStruct("VkQueueFamilyProperties2") || !s.sType) continue;
        auto [open, close] = struct_guard(s.name);
        out += open + "                case " + *s.sType + ": {\n" + "                    " + s.name +
               " *data = reinterpret_cast<" + s.name + " *>(place);\n" +
               "                    void *pNext = data->pNext;\n" +
               "                    *data = physicalDeviceData->" + create_var_name(s.name) + ";\n" +
               "                    data->pNext = pNext;\n" + "                } break;\n" + close;
    }
    out +=
        "                default:\n                    break;\n            }\n"
        "            place = structure->pNext;\n        }\n    }\n}\n\n";
    return out;
}

// ---------------------------------------------------------------------------
// Transfers between split structures and the core bundles.

std::vector<std::pair<std::string, bool>> VulkanProfilesLayerGenerator::promoted_structs(
    const VulkanVersionNumber& version) const {
    // Lists the structures that a version's bundle took over. The search covers the structures
    // grouped by extension and not those without one, so a bundle is never listed as its own
    // source.
    std::vector<std::pair<std::string, bool>> out;  // (structure, is a property)
    auto defined_version = [&](const std::string& name) -> std::optional<VulkanVersionNumber> {
        const VulkanStruct* s = registry_.structs.find(name);
        if (!s) return std::nullopt;
        // The selected spelling is often the extension's and carries no version, while its core
        // alias does. The aliases are therefore asked when the structure itself has none.
        if (s->definedByVersion) return s->definedByVersion;
        for (const auto& a : *s->aliases)
            if (const VulkanStruct* o = registry_.structs.find(a); o && o->definedByVersion)
                return o->definedByVersion;
        return std::nullopt;
    };
    for (const auto& x : pdd_.extension_structs) {
        for (const auto& p : x.properties)
            if (auto v = defined_version(p); v && *v == version) out.emplace_back(p, true);
        for (const auto& f : x.features)
            if (auto v = defined_version(f); v && *v == version) out.emplace_back(f, false);
    }
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_transfer_values() const {
    std::string out;
    // Emits an overload of TransferValue for each structure taken over by a bundle.
    // generate_enumerate_physical_device_transfers emits the calls from the same list in the same
    // order, and the argument types select the overload.
    for (const VulkanVersionNumber& v : promoted_versions(registry_)) {
        out += "// VK_VULKAN_" + version_suffix(v) + "\n";
        for (const auto& [name, property] : promoted_structs(v)) {
            std::string bundle = "VkPhysicalDeviceVulkan" + std::to_string(v.major) +
                                 std::to_string(v.minor) + (property ? "Properties" : "Features");
            const VulkanStruct* b = registry_.structs.find(bundle);
            const VulkanStruct* s = registry_.structs.find(name);
            // Skips a version without a bundle of this kind. The method that emits the calls
            // checks the bundle too, so no call is left without its function.
            if (!b || !s) continue;
            auto [open, close] = struct_guard(name);
            out += open + "void TransferValue(" + bundle + " *dest, " + name +
                   " *src, bool promoted_written, const std::unordered_set<const void *> &written) {\n";
            for (const auto& m : *s->members)
                // A member that the bundle names differently has no counterpart to move.
                if (b->members->contains(m.key)) out += "    TRANSFER_VALUE(" + m.key + ");\n";
            out += "}\n" + close + "\n";
        }
    }
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_load_device_formats() const {
    std::string out =
        "void LoadDeviceFormats(VkInstance instance, PhysicalDeviceData *pdd, VkPhysicalDevice pd, "
        "MapOfVkFormatProperties *dest,\n"
        "                       MapOfVkFormatProperties3 *dest3) {\n"
        "    std::vector<VkFormat> formats = {\n";
    // The alias values are dropped because they would ask the device for the same format again and
    // write the same map entry.
    if (const VulkanEnum* e = registry_.enums.find("VkFormat"))
        for (const auto& v : non_alias_values(*e)) out += "        " + v + ",\n";
    // The emitted loop uses the core query from 1.1 on and the KHR one below that, if the device's
    // table has it. If neither is there, the format is left out of both maps. The 3 structure is
    // chained behind the first one, so one call fills both.
    out +=
        "    };\n"
        "    const VkuInstanceDispatchTable *dt = instance_dispatch_table(instance);\n"
        "    if (dt == nullptr) return;\n"
        "    for (const auto format : formats) {\n"
        "        VkFormatProperties3KHR format_properties_3 = {};\n"
        "        format_properties_3.sType = VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3_KHR;\n"
        "        VkFormatProperties2 format_properties = {};\n"
        "        format_properties.sType = VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2;\n"
        "        format_properties.pNext = &format_properties_3;\n"
        "        if (pdd->GetEffectiveVersion() >= VK_API_VERSION_1_1) {\n"
        "            dt->GetPhysicalDeviceFormatProperties2(pd, format, &format_properties);\n"
        "        } else if (dt->GetPhysicalDeviceFormatProperties2KHR != nullptr) {\n"
        "            dt->GetPhysicalDeviceFormatProperties2KHR(pd, format, &format_properties);\n"
        "        } else {\n"
        "            continue;\n"
        "        }\n"
        "        (*dest)[format] = format_properties.formatProperties;\n"
        "        (*dest3)[format] = format_properties_3;\n"
        "    }\n}\n\n";
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_enumerate_physical_device() const {
    std::string out;
    // Puts a member at the front of a query chain: it takes over what the chain's head pointed to,
    // and the head then points to it. Each structure must be linked at most once, as a second time
    // would make the chain circular.
    auto link = [](const std::string& member, const char* chain) {
        return "                pdd." + member + ".pNext = " + chain + ".pNext;\n                " + chain +
               ".pNext = &(pdd." + member + ");\n";
    };
    for (const auto& x : pdd_.extension_structs) {
        // The extension is left out of the device query here, together with its two structures.
        if (x.extension == "VK_KHR_portability_subset") continue;
        auto [open, close] = extension_guard(x.extension);
        // The device counts as having the structure if it lists the extension or one that it was
        // promoted to. Linking a structure that the driver does not know would leave its members
        // unfilled.
        std::string cond =
            "PhysicalDeviceData::HasExtension(&pdd, " + extension_name_macro(registry_, x.extension) + ")";
        for (const auto& p : registry_.getExtensionPromotedToExtensionList(x.extension))
            cond += " || PhysicalDeviceData::HasExtension(&pdd, " + extension_name_macro(registry_, p) + ")";
        // A structure that a core version took over is the device's from
        // that version on, even when the device does not list the extension:
        // the ID properties come from instance extensions that no device
        // lists, and were otherwise reported as zeros once simulated
        // extensions named them.
        std::vector<std::pair<std::string, std::string>> versioned;  // condition, links
        // Adds the structure's links under the version condition that applies to it. Structures
        // with the same condition are collected in one entry, so they share an if; the entries
        // keep the order in which the conditions first appeared.
        auto add = [&](const std::string& name, const char* chain) {
            std::string extra;
            const VulkanStruct* s = registry_.structs.find(non_alias_name(registry_, name));
            // Only versions above 1.0 give an alternative. The result is text such as ||
            // api_version_above_1_2, which is appended to the extension condition and names a
            // variable of the surrounding code.
            if (s && s->definedByVersion &&
                (s->definedByVersion->major > 1 || s->definedByVersion->minor > 0))
                extra = " || api_version_above_" + version_suffix(*s->definedByVersion);
            auto it = std::find_if(versioned.begin(), versioned.end(),
                                   [&](const auto& v) { return v.first == extra; });
            if (it == versioned.end()) it = versioned.insert(versioned.end(), {extra, ""});
            it->second += link(create_var_name(name), chain);
        };
        for (const auto& p : x.properties) add(p, "property_chain");
        for (const auto& f : x.features) add(f, "feature_chain");
        out += open;
        for (const auto& [extra, links] : versioned)
            out += "            if (" + cond + extra + ") {\n" + links + "            }\n";
        out += close;
    }
    // The structures without an extension depend on the version alone. Those of 1.0 or without a
    // version are linked in a plain block. The properties and the features go into separate chains
    // because they are asked for by different calls.
    auto core = [&](const std::string& name, const char* chain) {
        const VulkanStruct* s = registry_.structs.find(non_alias_name(registry_, name));
        if (s && s->definedByVersion && (s->definedByVersion->major > 1 || s->definedByVersion->minor > 0))
            out += "            if (api_version_above_" + version_suffix(*s->definedByVersion) + ") {\n" +
                   link(create_var_name(name), chain) + "            }\n";
        else
            out += "            {\n" + link(create_var_name(name), chain) + "            }\n";
    };
    for (const auto& p : pdd_.non_extension_properties) core(p, "property_chain");
    for (const auto& f : pdd_.non_extension_features) core(f, "feature_chain");
    return out;
}

std::string VulkanProfilesLayerGenerator::generate_enumerate_physical_device_transfers() const {
    std::string out;
    for (const VulkanVersionNumber& v : promoted_versions(registry_)) {
        std::string n = version_suffix(v), mm = std::to_string(v.major) + std::to_string(v.minor);
        out += "            // VK_VULKAN_" + n + "\n";
        // Moves the values of the separate structures into the bundles after the device has been
        // asked. The member name of the bundle is written out here and must be what
        // create_var_name gives: physical_device_vulkan_12_features_ for
        // VkPhysicalDeviceVulkan12Features.
        for (const auto& [name, property] : promoted_structs(v)) {
            std::string bundle = "VkPhysicalDeviceVulkan" + mm + (property ? "Properties" : "Features");
            if (!registry_.structs.contains(bundle)) continue;
            const char* kind = property ? "properties" : "features";
            auto [open, close] = struct_guard(name);
            // Besides source and target the call passes the flag that belongs to the version and
            // kind, such as vulkan_1_2_features_written_, and the set of members written so far.
            out += open + "            TransferValue(&(pdd.physical_device_vulkan_" + mm + "_" + kind +
                   "_), &(pdd." + create_var_name(name) + "), pdd.vulkan_" + n + "_" + kind +
                   "_written_, pdd.written_members_);\n" + close;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// The file.

std::string VulkanProfilesLayerGenerator::text() const {
    // The problems belong to one run. Without the reset a second call would report the first one's
    // messages again.
    problems_.clear();
    const TemplateSet& t = layer_templates();
    auto fixed = [&](const char* name) { return std::string(t.get(name).text); };
    std::string out;
    // The order below is that of a C++ file, where names are declared before use. The name
    // conversions come before the video types that call them, the video types before the device
    // data, and the loader's declarations before the definitions of its readers. The templates
    // rely on the same order.
    out += fixed("license.txt");
    out += fixed("description.txt");
    out += fixed("includes.cpp");
    out += generate_helpers();
    out += fixed("globals.cpp");
    out += fixed("macros.cpp");
    out += generate_is_instance_extension();
    out += generate_video_types();
    out += generate_for_each_video_profile();
    // The device data class is made of five pieces: a fixed head, the members, the fixed start of
    // the constructor, the assignments and a fixed tail. A piece alone is not complete C++, so
    // none can be moved or left out.
    out += fixed("physical_device_data_head.cpp");
    out += generate_physical_device_data();
    out += "\n" + fixed("physical_device_data_constructor.cpp");
    out += generate_physical_device_data_constructor();
    out += fixed("physical_device_data_tail.cpp");
    out += fixed("json_loader_head.cpp");
    out += generate_json_loader();
    out += fixed("json_loader_readers.cpp");
    out += generate_is_format_functions();
    out += generate_warn_duplicated();
    out += generate_get_feature();
    out += generate_get_property();
    out += fixed("loader_checks.cpp");
    out += generate_add_promoted_extensions();
    // The readers use the GET_VALUE macros, which must be defined before this point and are
    // removed by the template that follows.
    out += generate_json_get_value();
    out += fixed("undef_get_value.cpp");
    out += fixed("profile_loader.cpp");
    out += fixed("instance.cpp");
    out += generate_fill_physical_device_pnext_chain();
    out += generate_fill_queue_family_properties_pnext_chain();
    out += fixed("video.cpp");
    out += fixed("device_queries.cpp");
    // The fixed pieces before and after the transfers define and remove the macro that the
    // generated functions consist of, so the three stay together.
    out += fixed("transfer_macros.cpp");
    out += generate_transfer_values();
    out += fixed("transfer_macros_end.cpp");
    out += generate_load_device_formats();
    out += fixed("enumerate_head.cpp");
    // The generated text is a series of statements for the middle of a function. Linking comes
    // first and the transfers after it, since values can be moved only after the device has filled
    // the structures between them.
    out += generate_enumerate_physical_device();
    out += fixed("enumerate_middle.cpp");
    out += generate_enumerate_physical_device_transfers();
    out += fixed("enumerate_tail.cpp");
    out += fixed("get_instance_proc_addr.cpp");
    return out;
}

void VulkanProfilesLayerGenerator::generate(const std::filesystem::path& output) const {
    // The text is complete before the writing starts, so an exception in a generator leaves an
    // existing output file as it was. The problems are not printed here; a caller can read them
    // afterwards.
    base::write_file_atomic(output, text());
}

// ---------------------------------------------------------------------------
// The command.

void main_layer(const LayerOptions& o) {
    // The output has no useful default: the file goes where the user's layer
    // build expects it.
    if (!o.output || o.output->empty()) throw base::Error("No output path set, use --output");
    // The registry model stays owned by this function until the end, so it is alive for as long as
    // the generator works with it.
    std::unique_ptr<VulkanRegistry> registry_model =
        loadOrBuildVulkanRegistry(registry::resolve_registry_path(o.registry), o.api);
    const VulkanRegistry& registry = *registry_model;
    VulkanProfilesLayerGenerator generator(registry);
    std::string text = generator.text();
    // Read after text(), which fills the list. The messages go to the command's output and do not
    // stop it: the file is still written, without the members concerned.
    for (const std::string& line : generator.problems()) base::output_stream() << line << "\n";
    base::output_stream() << std::flush;
    base::write_file_atomic(*o.output, text);
    base::log_info("Generated the profiles layer source '" + *o.output + "'");
}

void main_layer(const base::Options& o) {
    LayerOptions l;
    // Translates the parsed command line into the options of the other overload. Without an api
    // the value is vulkan; a missing registry or output is passed on as missing, and the other
    // overload deals with it.
    l.api = o.text("api").value_or("vulkan");
    l.registry = o.text("registry");
    l.output = o.text("output");
    main_layer(l);
}

base::CommandSpec layer_command() {
    using base::text_option;
    // The three spellings of the output option are one option, read under the name output. The
    // option is declared as not required here, and main_layer reports a missing path with a
    // message of its own.
    return {"layer",
            "Generate the Vulkan profiles layer source file.",
            {base::api_option(),
             text_option({"--registry", "-r"}, false, "Use specified registry file instead of vk.xml."),
             text_option({"--output", "-o", "--out-layer"}, false, "Output the layer source file.")},
            {},
            [](const base::Options& o) { main_layer(o); }};
}

}  // namespace caplume::gen
