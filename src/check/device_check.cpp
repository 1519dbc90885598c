#include "check/device_check.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>

#include "base/error.h"
#include "base/file_io.h"
#include "base/text.h"
#include "profiles/capability_rules.h"
#include "profiles/json_compare.h"

namespace caplume::check {

using profiles::compare_numbers;
using profiles::DocumentMap;
using profiles::is_number_or_bool;
using profiles::json_equal;

bool CheckReport::all_supported() const {
    for (const auto& p : profiles)
        if (!p.supported) return false;
    return true;
}

namespace {

std::string names_text(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "'" : ", '") + n + "'";
    return out;
}

// Major and minor of "a.b.c"; the library ignores the patch level.
std::optional<std::pair<long long, long long>> major_minor(const Json* text) {
    if (!text || !text->is_string()) return std::nullopt;
    auto parts = base::split(text->get_ref<const std::string&>(), '.');
    if (parts.size() < 2) return std::nullopt;
    try {
        size_t used = 0;
        long long major = std::stoll(parts[0], &used);
        if (used != parts[0].size()) return std::nullopt;
        long long minor = std::stoll(parts[1], &used);
        if (used != parts[1].size()) return std::nullopt;
        return std::make_pair(major, minor);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const Json* member_of(const Json* object, const std::string& key) {
    if (!object || !object->is_object()) return nullptr;
    auto it = object->find(key);
    return it == object->end() || it->is_null() ? nullptr : &*it;
}

bool truth(const Json& v) { return v.is_boolean() ? v.get<bool>() : compare_numbers(v, Json(0)) != 0; }

std::string shown(const Json* v) { return v ? base::write_json_compact(*v) : "nothing"; }

std::vector<std::string> flag_names(const Json* v) {
    std::vector<std::string> out;
    if (v && v->is_array())
        for (const auto& e : *v)
            if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Loading the device

DeviceDescription load_device_description(const std::string& path,
                                          const std::optional<std::string>& device_profile) {
    std::string text;
    try {
        text = base::read_file(path);
    } catch (const base::Error& e) {
        throw base::Error("Cannot read device file '" + path + "': " + e.what());
    }
    Json doc;
    try {
        doc = profiles::parse_json_text(text);
    } catch (const base::Error& e) {
        throw base::Error("Device file '" + path + "' is not valid JSON: " + e.what());
    }
    const Json* entries = member_of(&doc, "profiles");
    if (!entries || !entries->is_object() || entries->empty())
        throw base::Error("Device file '" + path +
                          "' describes no device: it has no \"profiles\" object with a profile");
    std::vector<std::string> names;
    for (auto it = entries->begin(); it != entries->end(); ++it) names.push_back(it.key());
    std::string chosen;
    if (device_profile) {
        if (!entries->contains(*device_profile))
            throw base::Error("Device file '" + path + "' has no profile '" + *device_profile + "' (it has " +
                              names_text(names) + ")");
        chosen = *device_profile;
    } else if (names.size() > 1) {
        throw base::Error("Device file '" + path + "' describes " + std::to_string(names.size()) +
                          " profiles (" + names_text(names) + "): choose one with --device-profile");
    } else {
        chosen = names.front();
    }
    const Json& entry = (*entries)[chosen];
    if (!entry.is_object())
        throw base::Error("Device file '" + path + "': profile '" + chosen + "' is not an object");

    DeviceDescription device;
    device.path = path;
    device.profile = chosen;
    if (const Json* v = member_of(&entry, "api-version"); v && v->is_string())
        device.api_version = v->get<std::string>();
    DocumentMap map;
    map.set(path, doc);
    device.capabilities = profiles::collect_profile_capabilities(map, *map.find(path), entry);
    if (!device.capabilities.is_object()) device.capabilities = Json::object();
    return device;
}

// ---------------------------------------------------------------------------
// Comparing

namespace {

// Findings of one block, before the variant rule decides whether they count.
using Findings = std::vector<Finding>;

}  // namespace

class DeviceChecker::Impl {
  public:
    Impl(const gen::VulkanRegistry& registry, const DeviceDescription& device)
        : reg_(registry), device_(device) {
        const Json& caps = device.capabilities;
        if (const Json* ext = member_of(&caps, "extensions"); ext && ext->is_object())
            for (auto it = ext->begin(); it != ext->end(); ++it) extensions_[it.key()] = &*it;
        index_structs(member_of(&caps, "features"), features_);
        index_structs(member_of(&caps, "properties"), properties_);
        if (const Json* formats = member_of(&caps, "formats"); formats && formats->is_object())
            for (auto it = formats->begin(); it != formats->end(); ++it)
                index_structs(&*it, formats_[it.key()]);
        if (const Json* families = member_of(&caps, "queueFamiliesProperties");
            families && families->is_array())
            for (const auto& family : *families) index_structs(&family, queue_families_.emplace_back());
        if (const Json* video = member_of(&caps, "videoProfiles"); video && video->is_array())
            for (const auto& v : *video) video_profiles_.push_back(&v);
        if (device.api_version) {
            api_version_json_ = *device.api_version;
            device_version_ = major_minor(&api_version_json_);
        }
    }

    bool check_profile(const DocumentMap& map, const std::string& name, CheckReport& report) const {
        ProfileVerdict verdict;
        verdict.profile = name;
        auto found = profiles::get_profile_and_file_data(map, name);
        if (found) verdict.file = *found->path;
        size_t first = report.findings.size();
        std::set<std::string> visited;
        check_chain(map, name, name, verdict.file, visited, report.findings);
        for (size_t i = first; i < report.findings.size(); ++i)
            if (report.findings[i].severity == "error") ++verdict.errors;
        verdict.supported = verdict.errors == 0;
        report.profiles.push_back(verdict);
        return verdict.supported;
    }

  private:
    using StructIndex = std::map<std::string, const Json*, std::less<>>;

    std::string canonical(const std::string& name) const {
        return reg_.getNonAliasTypeName(name, reg_.structs).value_or(name);
    }

    void index_structs(const Json* object, StructIndex& index) const {
        if (!object || !object->is_object()) return;
        for (auto it = object->begin(); it != object->end(); ++it)
            if (it->is_object()) index.emplace(canonical(it.key()), &*it);
    }

    static const Json* find_struct(const StructIndex& index, const std::string& canonical_name) {
        auto it = index.find(canonical_name);
        return it == index.end() ? nullptr : it->second;
    }

    // The profile `name` and, depth first, the profiles it requires: each of
    // them must be met, as the library checks the whole chain.
    void check_chain(const DocumentMap& map, const std::string& top, const std::string& name,
                     const std::string& top_file, std::set<std::string>& visited, Findings& out) const {
        if (!visited.insert(name).second) return;
        auto found = profiles::get_profile_and_file_data(map, name);
        if (!found || !found->entry->is_object()) {
            out.push_back({found ? *found->path : top_file, top, "error", "required-profile", name,
                           found ? "Profile '" + name + "' is not an object"
                                 : "Profile '" + name + "' is defined in no loaded file",
                           Json(), Json()});
            return;
        }
        const Json& entry = *found->entry;
        const std::string& file = *found->path;
        check_api_version(top, file, name, entry, out);
        const Json* blocks = member_of(found->document, "capabilities");
        if (const Json* caps = member_of(&entry, "capabilities"); caps && caps->is_array()) {
            size_t index = 0;
            for (const auto& item : *caps) {
                check_capability_entry(top, file, name, item, blocks, index, out);
                ++index;
            }
        }
        for (const auto& required : profiles::string_items(member_of(&entry, "profiles")))
            check_chain(map, top, required, top_file, visited, out);
    }

    void check_api_version(const std::string& top, const std::string& file, const std::string& name,
                           const Json& entry, Findings& out) const {
        const Json* wanted = member_of(&entry, "api-version");
        auto required = major_minor(wanted);
        if (!required) return;
        if (device_version_ && *device_version_ >= *required) return;
        std::string device_text = device_.api_version ? *device_.api_version : "unknown";
        out.push_back({file, top, "error", "api-version", name + ".api-version",
                       "Profile '" + name + "' needs Vulkan " + wanted->get<std::string>() +
                           ", the device offers " + device_text,
                       *wanted, device_.api_version ? Json(*device_.api_version) : Json()});
    }

    void check_capability_entry(const std::string& top, const std::string& file, const std::string& profile,
                                const Json& item, const Json* blocks, size_t index, Findings& out) const {
        if (item.is_string()) {
            const Json* block = member_of(blocks, item.get<std::string>());
            if (block) check_block(top, file, item.get<std::string>(), *block, out);
            return;
        }
        if (!item.is_array()) return;
        std::vector<std::string> names;
        for (const auto& n : item)
            if (n.is_string() && member_of(blocks, n.get<std::string>()))
                names.push_back(n.get<std::string>());
        if (names.empty()) return;
        std::string where = profile + ".capabilities[" + std::to_string(index) + "]";
        std::vector<Findings> failing;
        for (const auto& name : names) {
            Findings mine;
            check_block(top, file, name, *member_of(blocks, name), mine);
            bool met = true;
            for (const auto& f : mine) met = met && f.severity != "error";
            if (met) {
                out.push_back({file, top, "info", "variant", where,
                               "Alternative '" + name + "' of " + names_text(names) + " is met", Json(name),
                               Json(name)});
                return;
            }
            failing.push_back(std::move(mine));
        }
        out.push_back({file, top, "error", "variant", where,
                       "No alternative of " + names_text(names) + " is met", Json(names), Json()});
        for (size_t i = 0; i < failing.size(); ++i)
            for (auto& f : failing[i]) {
                f.message = "Alternative '" + names[i] + "': " + f.message;
                out.push_back(std::move(f));
            }
    }

    void check_block(const std::string& top, const std::string& file, const std::string& block_name,
                     const Json& block, Findings& out) const {
        Sink sink{top, file, block_name, out};
        if (const Json* ext = member_of(&block, "extensions"); ext && ext->is_object())
            for (auto it = ext->begin(); it != ext->end(); ++it) check_extension(it.key(), *it, sink);
        if (const Json* features = member_of(&block, "features"); features && features->is_object())
            for (auto it = features->begin(); it != features->end(); ++it)
                check_struct_group("feature", it.key(), *it, features_, it.key(), sink);
        if (const Json* props = member_of(&block, "properties"); props && props->is_object())
            for (auto it = props->begin(); it != props->end(); ++it)
                check_struct_group("property", it.key(), *it, properties_, it.key(), sink);
        if (const Json* formats = member_of(&block, "formats"); formats && formats->is_object())
            for (auto it = formats->begin(); it != formats->end(); ++it) check_format(it.key(), *it, sink);
        if (const Json* families = member_of(&block, "queueFamiliesProperties");
            families && families->is_array())
            for (size_t i = 0; i < families->size(); ++i) check_queue_family(i, (*families)[i], sink);
        if (const Json* video = member_of(&block, "videoProfiles"); video && video->is_array())
            for (size_t i = 0; i < video->size(); ++i) check_video_profile(i, (*video)[i], sink);
    }

    struct Sink {
        const std::string& profile;
        const std::string& file;
        const std::string& block;
        Findings& out;
        void add(std::string rule, std::string path, std::string message, Json required, Json actual) const {
            out.push_back({file, profile, "error", std::move(rule), std::move(path),
                           "Block '" + block + "': " + message, std::move(required), std::move(actual)});
        }
    };

    void check_extension(const std::string& name, const Json& version, const Sink& sink) const {
        // Instance extensions are a matter of the instance, which a device
        // description does not hold; the library checks them there too.
        if (const auto* ext = reg_.extensions.find(name); ext && ext->type == "instance") return;
        if (extensions_.count(name)) return;
        sink.add("extension", name, "Extension " + name + " (version " + shown(&version) + ") is not offered",
                 version, Json());
    }

    // One structure of a features or properties section.
    void check_struct_group(const std::string& rule, const std::string& name, const Json& required,
                            const StructIndex& index, const std::string& path, const Sink& sink) const {
        if (!required.is_object()) return;
        std::string key = canonical(name);
        const gen::VulkanStruct* st = reg_.structs.find(key);
        if (!st) {
            sink.add(rule, path, "Structure " + name + " is not part of the registry", required, Json());
            return;
        }
        const Json* actual = find_struct(index, key);
        Comparison c{rule, sink, path, actual == nullptr};
        compare_struct(*st, required, actual, std::nullopt, path, c);
    }

    void check_format(const std::string& format, const Json& required, const Sink& sink) const {
        if (!required.is_object()) return;
        auto device_format = formats_.find(format);
        static const StructIndex kNoFormat;
        const StructIndex& index = device_format == formats_.end() ? kNoFormat : device_format->second;
        for (auto it = required.begin(); it != required.end(); ++it)
            check_struct_group("format", it.key(), *it, index, format + "." + it.key(), sink);
    }

    // Unmet requirements of one described structure set (a queue family or a
    // video format) against one device entry, counted only.
    bool entry_matches(const Json& required, const StructIndex& device) const {
        Findings scratch;
        std::string none;
        Sink quiet{none, none, none, scratch};
        for (auto it = required.begin(); it != required.end(); ++it) {
            if (!it->is_object()) continue;
            std::string key = canonical(it.key());
            const gen::VulkanStruct* st = reg_.structs.find(key);
            if (!st) return false;
            Comparison c{"", quiet, "", false};
            compare_struct(*st, *it, find_struct(device, key), std::nullopt, "", c);
            if (!scratch.empty()) return false;
        }
        return true;
    }

    void check_queue_family(size_t index, const Json& required, const Sink& sink) const {
        if (!required.is_object()) return;
        for (const auto& family : queue_families_)
            if (entry_matches(required, family)) return;
        sink.add("queue-family", "queueFamiliesProperties[" + std::to_string(index) + "]",
                 "No queue family of the device matches " + base::write_json_compact(required), required,
                 Json());
    }

    void check_video_profile(size_t index, const Json& required, const Sink& sink) const {
        if (!required.is_object()) return;
        for (const Json* device : video_profiles_)
            if (video_profile_matches(required, *device)) return;
        sink.add("video-profile", "videoProfiles[" + std::to_string(index) + "]",
                 "No video profile of the device matches " +
                     base::write_json_compact(
                         member_of(&required, "profile") ? *member_of(&required, "profile") : required),
                 required, Json());
    }

    bool video_profile_matches(const Json& required, const Json& device) const {
        auto section = [&](const char* key) {
            StructIndex index;
            index_structs(member_of(&device, key), index);
            return index;
        };
        const Json* profile = member_of(&required, "profile");
        // The profile description itself must be the same profile.
        if (profile && profile->is_object()) {
            const Json* theirs = member_of(&device, "profile");
            if (!theirs || !json_equal(*profile, *theirs)) return false;
        }
        if (const Json* caps = member_of(&required, "capabilities"); caps && caps->is_object())
            if (!entry_matches(*caps, section("capabilities"))) return false;
        if (const Json* formats = member_of(&required, "formats"); formats && formats->is_array()) {
            std::vector<StructIndex> device_formats;
            if (const Json* theirs = member_of(&device, "formats"); theirs && theirs->is_array())
                for (const auto& f : *theirs) index_structs(&f, device_formats.emplace_back());
            for (const auto& f : *formats) {
                if (!f.is_object()) continue;
                bool any = false;
                for (const auto& d : device_formats) any = any || entry_matches(f, d);
                if (!any) return false;
            }
        }
        return true;
    }

    // ---- members

    struct Comparison {
        std::string rule;
        const Sink& sink;
        std::string top_path;
        bool struct_missing;
    };

    static bool is_real(const std::string& type) { return type == "float" || type == "double"; }

    static Json zero_of(const gen::VulkanStructMember& m) {
        if (m.type == "VkBool32") return Json(false);
        return Json(0);
    }

    void report(const Comparison& c, const std::string& path, const std::string& text, const Json& required,
                const Json* actual) const {
        std::string message = path + " " + text;
        if (c.struct_missing)
            message += " (the device reports no " + base::split(c.top_path, '.').back() + ")";
        c.sink.add(c.rule, path, message, required, actual ? *actual : Json());
    }

    void compare_struct(const gen::VulkanStruct& st, const Json& required, const Json* actual,
                        const std::optional<std::string>& parent_limit, const std::string& path,
                        const Comparison& c) const {
        if (!required.is_object()) return;
        for (auto it = required.begin(); it != required.end(); ++it) {
            const std::string member_path = path + "." + it.key();
            const gen::VulkanStructMember* m = st.members->find(it.key());
            if (!m) {
                report(c, member_path, "is not a member of " + st.name, *it, nullptr);
                continue;
            }
            compare_member(*m, m->limittype ? m->limittype : parent_limit, *it, member_of(actual, it.key()),
                           member_path, c);
        }
    }

    void compare_member(const gen::VulkanStructMember& m, const std::optional<std::string>& limit,
                        const Json& required, const Json* actual, const std::string& path,
                        const Comparison& c) const {
        const std::string lt = m.type == "char" ? "exact" : limit.value_or("");
        if (m.isArray && m.type == "char") {
            if (!actual || !json_equal(required, *actual))
                report(c, path, "is " + shown(actual) + ", the profile requires exactly " + shown(&required),
                       required, actual);
            return;
        }
        if (m.isArray) {
            if (!required.is_array()) {
                report(c, path, "has a requirement that is not a list", required, actual);
                return;
            }
            static const Json kEmpty = Json::array();
            const Json& have = actual && actual->is_array() ? *actual : kEmpty;
            if (lt == "range" && required.size() == 2) {
                Json low = have.size() > 0 ? have[0] : Json(0), high = have.size() > 1 ? have[1] : Json(0);
                bool ok = is_number_or_bool(low) && is_number_or_bool(high) &&
                          is_number_or_bool(required[0]) && is_number_or_bool(required[1]) &&
                          ordered(m, low, required[0]) <= 0 && ordered(m, high, required[1]) >= 0;
                if (!ok)
                    report(c, path,
                           "is " + shown(actual) + ", the profile requires a range covering " +
                               shown(&required) + " (limittype 'range')",
                           required, actual);
                return;
            }
            for (size_t i = 0; i < required.size(); ++i) {
                Json element = i < have.size() ? have[i] : zero_of(m);
                if (!scalar_met(m, lt, required[i], element))
                    report(c, path + "[" + std::to_string(i) + "]",
                           "is " + shown(i < have.size() ? &have[i] : nullptr) + ", the profile requires " +
                               direction(lt, required[i]),
                           required[i], i < have.size() ? &have[i] : nullptr);
            }
            return;
        }
        if (const gen::VulkanStruct* nested = reg_.structs.find(m.type)) {
            compare_struct(*nested, required, actual, limit, path, c);
            return;
        }
        if (reg_.bitmasks.find(m.type)) {
            auto want = flag_names(&required);
            if (want.empty()) return;  // asks for nothing
            auto have = flag_names(actual);
            std::set<std::string> have_set(have.begin(), have.end()), want_set(want.begin(), want.end());
            bool exact = lt.empty() || lt == "exact" || lt == "noauto" || lt == "struct";
            std::vector<std::string> missing;
            for (const auto& f : want_set)
                if (!have_set.count(f)) missing.push_back(f);
            if (exact && have_set != want_set) {
                report(c, path, "is " + shown(actual) + ", the profile requires exactly " + shown(&required),
                       required, actual);
            } else if (!missing.empty()) {
                report(c, path, "lacks " + base::join(missing, ", ") + " (limittype '" + lt + "')", required,
                       actual);
            }
            return;
        }
        // A feature left false asks for nothing.
        if (lt.empty() && required.is_boolean() && !required.get<bool>()) return;
        Json have = actual ? *actual : zero_of(m);
        if (!scalar_met(m, lt, required, have))
            report(c, path, "is " + shown(actual) + ", the profile requires " + direction(lt, required),
                   required, actual);
    }

    static std::string direction(const std::string& lt, const Json& required) {
        std::string v = base::write_json_compact(required);
        std::string tail = lt.empty() ? "" : " (limittype '" + lt + "')";
        if (lt == "max" || lt == "bits") return "at least " + v + tail;
        if (lt == "max,pot" || lt == "pot,max") return "at least " + v + " and a power of two" + tail;
        if (lt == "min") return "at most " + v + tail;
        if (lt == "pot") return "a power of two" + tail;
        if (lt == "min,pot" || lt == "pot,min") return "at most " + v + " and a power of two" + tail;
        if (lt == "min,mul" || lt == "mul,min") return "at most " + v + " and a divisor of it" + tail;
        if (lt == "bitmask") return "the bits " + v + tail;
        return "exactly " + v + tail;
    }

    // Negative, zero or positive as `a` is below, equal to or above `b`,
    // compared in the member's own type (float members as float).
    static int ordered(const gen::VulkanStructMember& m, const Json& a, const Json& b) {
        if (m.type == "float") {
            float x = to_float(to_double(a)), y = to_float(to_double(b));
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return compare_numbers(a, b);
    }

    // Beyond the range of float a value compares as an infinity.
    static float to_float(double d) {
        if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
        if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
        return static_cast<float>(d);
    }
    static double to_double(const Json& v) {
        return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>();
    }
    static std::uint64_t to_unsigned(const Json& v) {
        if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
        if (v.is_number_unsigned()) return v.get<std::uint64_t>();
        if (v.is_number_integer()) return static_cast<std::uint64_t>(v.get<std::int64_t>());
        double d = v.get<double>();
        if (!(d > -9.2e18 && d < 9.2e18)) return ~std::uint64_t(0);  // no 64-bit integer: matches no divisor
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
    }

    static bool power_of_two(const gen::VulkanStructMember& m, const Json& a) {
        if (is_real(m.type) || a.is_number_float()) {
            double v = to_double(a);
            if (!(std::fabs(std::fmod(v, 1.0)) < 0.0001)) return false;
            double magnitude = std::fabs(v);
            if (!(magnitude < 18446744073709551616.0)) return false;  // beyond 64 bits, or not a number
            auto u = static_cast<std::uint64_t>(magnitude);
            return (u & (u - 1)) == 0;
        }
        std::uint64_t u = to_unsigned(a);
        return (u & (u - 1)) == 0;
    }

    // `multiple` divides `source`.
    static bool divides(const gen::VulkanStructMember& m, const Json& multiple, const Json& source) {
        if (is_real(m.type) || multiple.is_number_float() || source.is_number_float())
            return std::fabs(std::fmod(to_double(source), to_double(multiple))) < 0.0001;
        std::uint64_t a = to_unsigned(multiple), e = to_unsigned(source);
        if (a == 0) return e == 0;
        return e % a == 0;
    }

    bool scalar_met(const gen::VulkanStructMember& m, const std::string& lt, const Json& e,
                    const Json& a) const {
        bool numeric = is_number_or_bool(e) && is_number_or_bool(a);
        if (!numeric || lt.empty() || lt == "exact" || lt == "struct" || lt == "noauto" || lt == "range") {
            if (numeric) return ordered(m, a, e) == 0;
            if (e.is_boolean() || a.is_boolean())
                return is_number_or_bool(a) && is_number_or_bool(e) && truth(a) == truth(e);
            return json_equal(a, e);
        }
        if (lt == "bitmask") {
            if (e.is_boolean() || a.is_boolean()) return !truth(e) || truth(a);
            return (to_unsigned(a) & to_unsigned(e)) == to_unsigned(e);
        }
        if (lt == "bits" || lt == "max") return ordered(m, a, e) >= 0;
        if (lt == "max,pot" || lt == "pot,max")
            return ordered(m, a, e) >= 0 && (is_real(m.type) || power_of_two(m, a));
        if (lt == "min") return ordered(m, a, e) <= 0;
        if (lt == "pot") return power_of_two(m, a);
        if (lt == "min,pot" || lt == "pot,min") return ordered(m, a, e) <= 0 && power_of_two(m, a);
        if (lt == "min,mul" || lt == "mul,min") return ordered(m, a, e) <= 0 && divides(m, a, e);
        return ordered(m, a, e) == 0;
    }

    const gen::VulkanRegistry& reg_;
    const DeviceDescription& device_;
    Json api_version_json_;
    std::optional<std::pair<long long, long long>> device_version_;
    std::map<std::string, const Json*, std::less<>> extensions_;
    StructIndex features_;
    StructIndex properties_;
    std::map<std::string, StructIndex, std::less<>> formats_;
    std::vector<StructIndex> queue_families_;
    std::vector<const Json*> video_profiles_;
};

DeviceChecker::DeviceChecker(const gen::VulkanRegistry& registry, const DeviceDescription& device)
    : impl_(std::make_unique<Impl>(registry, device)) {}
DeviceChecker::~DeviceChecker() = default;

bool DeviceChecker::check_profile(const DocumentMap& map, const std::string& name,
                                  CheckReport& report) const {
    return impl_->check_profile(map, name, report);
}

}  // namespace caplume::check
