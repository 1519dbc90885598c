#pragma once
// VK_VERSION: a Vulkan core version (1.0, 1.1, ...) as an interned value.
// There is one value per (major, minor) pair in the process; every parse or
// construction that yields a pair returns that value, so versions compare
// and hash by identity, and every version met during a run (a profile may
// name 1.5 before the registry knows it) is listed by versions().
//
// Beside it, the core "bundle" structures (VkPhysicalDeviceFeatures,
// VkPhysicalDeviceProperties and the VkPhysicalDeviceVulkanXYFeatures /
// ...Properties families) and the version from which each is in effect.
#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace caplume::model {

struct VulkanObject;

class VK_VERSION {
  public:
    using Tuple = std::pair<int, int>;

    // NONE.
    VK_VERSION();
    // The interned value of the pair, created with its default name when new
    // ("VK_VERSION_<major>_<minor>", or VK_VERSION_NONE for a negative
    // major). A name given for a pair that already exists is ignored.
    VK_VERSION(int major, int minor, std::optional<std::string_view> name = std::nullopt);
    // Parses the trimmed text with from_string; a text that gives NONE
    // without being a way of writing none ("NONE", "VK_NONE",
    // "VK_VERSION_NONE" in any case, or empty) throws
    // base::Error("'<text>' is not a valid VK_VERSION").
    explicit VK_VERSION(std::string_view text);
    explicit VK_VERSION(const char* text) : VK_VERSION(std::string_view(text)) {}
    explicit VK_VERSION(const std::string& text) : VK_VERSION(std::string_view(text)) {}

    // Never fails. Upper-cased and trimmed: a text containing "NONE" (or
    // equal to "VK_NONE") is NONE; else the first "<digits>.<digits>"
    // anywhere ("1.3.204" -> 1.3); else the first
    // "VK_VERSION_<d>_<d>", else "VK_API_VERSION_<d>_<d>"; else NONE.
    static VK_VERSION from_string(std::string_view text);
    // NONE for (-1, -1), else the interned value.
    static VK_VERSION from_tuple(Tuple pair);

    int major() const;
    int minor() const;
    const std::string& name() const;
    const std::string& value() const { return name(); }
    Tuple as_tuple() const { return {major(), minor()}; }
    bool is_none() const;
    // "VK_VERSION." followed by the name.
    std::string repr() const;

    // The predefined values.
    static VK_VERSION NONE();
    static VK_VERSION V1_0();
    static VK_VERSION V1_1();
    static VK_VERSION V1_2();
    static VK_VERSION V1_3();
    static VK_VERSION V1_4();

    // Every interned value with major >= 1, sorted by (major, minor).
    static std::vector<VK_VERSION> versions();
    static std::vector<VK_VERSION> all_versions() { return versions(); }
    static std::vector<VK_VERSION> core_versions() { return versions(); }
    // Indexing by text: the predefined constant of that member name
    // ("V1_2", "NONE"), else the parsed value; a text that parses to NONE
    // without being a way of writing none throws std::out_of_range.
    static VK_VERSION at(std::string_view text);

    friend bool operator==(VK_VERSION a, VK_VERSION b) { return a.rec_ == b.rec_; }
    friend std::strong_ordering operator<=>(VK_VERSION a, VK_VERSION b) {
        return a.as_tuple() <=> b.as_tuple();
    }
    // A text compares as its from_string value.
    friend bool operator==(VK_VERSION a, std::string_view b) { return a == from_string(b); }
    friend std::strong_ordering operator<=>(VK_VERSION a, std::string_view b) { return a <=> from_string(b); }

    struct Record;

  private:
    explicit VK_VERSION(const Record* rec) : rec_(rec) {}
    const Record* rec_;
};

std::ostream& operator<<(std::ostream& out, VK_VERSION v);

// Whether the text is one of the ways of writing "no version" ("NONE",
// "VK_NONE", "VK_VERSION_NONE" in any case, or empty after trimming).
bool is_none_text(std::string_view text);

// The bundle structures: a name is contained exactly when it is one. It
// holds no entries of its own; lookups compute the answer from the name.
class BundleStructVersions {
  public:
    bool contains(std::string_view name) const;
    // The pair from which the bundle is in effect; throws std::out_of_range
    // for a name that is not a bundle.
    VK_VERSION::Tuple at(std::string_view name) const;
    VK_VERSION::Tuple get(std::string_view name, VK_VERSION::Tuple fallback) const;
    std::optional<VK_VERSION::Tuple> find(std::string_view name) const;
};
inline constexpr BundleStructVersions BUNDLE_STRUCT_VERSIONS{};

// The version from which a bundle is in effect (NONE for a non-bundle):
// VkPhysicalDeviceFeatures and VkPhysicalDeviceProperties from 1.0, a
// VkPhysicalDeviceVulkanXY family member from the larger of 1.2 and X.Y.
VK_VERSION get_bundle_structure_core_version(std::string_view name);
bool is_bundle_structure(std::string_view name);

// Feature bundles other than VkPhysicalDeviceFeatures, sorted by (version in
// effect, name): with a model, those among its structures; without, the
// fixed series up to the larger of 1.4 and `api_version` (NONE means 1.4).
std::vector<std::string> get_feature_bundle_structures(VK_VERSION api_version = VK_VERSION(),
                                                       const VulkanObject* vk = nullptr);
// The same for properties, without VkPhysicalDeviceProperties.
std::vector<std::string> get_property_bundle_structures(VK_VERSION api_version = VK_VERSION(),
                                                        const VulkanObject* vk = nullptr);
// The bundles of those lists that are in effect at `api_version`.
std::vector<std::string> get_active_feature_bundles(VK_VERSION api_version, const VulkanObject* vk = nullptr);
std::vector<std::string> get_active_property_bundles(VK_VERSION api_version,
                                                     const VulkanObject* vk = nullptr);

}  // namespace caplume::model

template <>
struct std::hash<caplume::model::VK_VERSION> {
    size_t operator()(caplume::model::VK_VERSION v) const noexcept {
        auto [a, b] = v.as_tuple();
        return std::hash<long long>{}((static_cast<long long>(a) << 32) ^ static_cast<unsigned>(b));
    }
};
