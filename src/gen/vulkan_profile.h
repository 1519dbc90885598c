#pragma once
// The generators' model of parsed profiles: VulkanProfile and
// VulkanProfilesFiles. For every profile the model resolves the chain of
// required profiles (dependencies first), gathers the capability blocks of
// the whole chain and merges them into views that the library and
// documentation generators read instead of raw JSON:
//   - merge_capabilities ("MERGED"): extensions and features of every block;
//   - doc_capabilities ("DOC"): all six sections of every block;
//   - split_capabilities: one view per block the profile itself references;
// plus the structures the profile's blocks use, the compile-time guards
// (core version, extensions) and checks against the registry, whose findings
// are logged at ERROR while construction goes on.
//
// The merge rules here belong to the generators and differ on purpose from
// the capability rules the transform and operation commands use
// (profiles/capability_rules.h): here a later block simply overwrites a
// scalar, flag lists concatenate, an integer meeting a real becomes a real,
// and no limit-type comparison takes place. Do not mix the two.
//
// Names of types, fields and operations follow the vocabulary the generators
// are written against (camelCase and a few snake_case fields).
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json_writer.h"
#include "base/ordered_map.h"
#include "gen/vulkan_registry.h"

namespace caplume::gen {

using base::NameHash;
using base::OrderedMap;

// One merged video profile of a view. `json` is an object with `profile`
// (the first `profile` object met under this display name), `capabilities`
// (the deep merge of every `capabilities` object under the name) and
// `formats` (every format entry, in order), so it can be handed to the
// registry's video lookups as it is.
struct VulkanProfileVideoProfile {
    std::string name;                         // display name
    const VulkanVideoCodec* codec = nullptr;  // codec of the first video profile of this name
    base::Json json;

    const base::Json& profile() const { return json["profile"]; }
    const base::Json& capabilities() const { return json["capabilities"]; }
    const base::Json& formats() const { return json["formats"]; }
};

// One merged view of some capability blocks. Every structure value in
// `features`, `properties` and `formats` is a JSON object (values of another
// type are reported and left out when merging), every queue-family entry is
// an object.
class VulkanProfileCapabilities {
  public:
    explicit VulkanProfileCapabilities(std::string blockName = {}) : blockName(std::move(blockName)) {}
    VulkanProfileCapabilities(VulkanProfileCapabilities&&) noexcept = default;
    VulkanProfileCapabilities& operator=(VulkanProfileCapabilities&&) noexcept = default;
    // `videoProfiles` points into `videoProfilesByName`: no copies.
    VulkanProfileCapabilities(const VulkanProfileCapabilities&) = delete;
    VulkanProfileCapabilities& operator=(const VulkanProfileCapabilities&) = delete;

    // The block name of a per-block view; "MERGED" or "DOC" for the merged
    // views. Raw text, like every field of the model: generators quote it
    // when they emit it (c_text.h).
    std::string blockName;
    // Extension name -> specification version, for known extensions only.
    OrderedMap<uint32_t> extensions;
    OrderedMap<uint32_t> instanceExtensions;
    OrderedMap<uint32_t> deviceExtensions;
    // Structure name -> object of member values (nested objects for nested
    // structures).
    OrderedMap<base::Json> features;
    OrderedMap<base::Json> properties;
    // Format name -> object (structure name -> object of member values).
    OrderedMap<base::Json> formats;
    // Queue-family entries (objects: structure name -> member values).
    std::vector<base::Json> queueFamiliesProperties;
    // Merged video profiles in order of first appearance, and by display
    // name (the same objects).
    std::vector<const VulkanProfileVideoProfile*> videoProfiles;
    OrderedMap<VulkanProfileVideoProfile> videoProfilesByName;
};

using StructList = std::vector<const VulkanStruct*>;

// The structures a profile's own blocks use, as the generated library chains
// them. Alias structures are distinct entries: a profile naming one structure
// under two alias names lists both.
struct VulkanProfileStructs {
    StructList feature;      // chained under VkPhysicalDeviceFeatures2KHR
    StructList property;     // chained under VkPhysicalDeviceProperties2KHR
    StructList queueFamily;  // chained under VkQueueFamilyProperties2KHR
    StructList format;       // chained under VkFormatProperties2KHR
    // Video profile display name -> its profile-info, capability and
    // format-properties structures (the base structures included).
    OrderedMap<StructList> videoProfileInfo;
    OrderedMap<StructList> videoCapability;
    OrderedMap<StructList> videoFormat;
};

// One entry of a profile's `capabilities` list: a block name, or a choice of
// variants (a list of block names).
struct VulkanProfileCapabilityReference {
    NameList blocks;
    bool variants = false;  // written as a list
};

// A capability block gathered for a profile: which profile referenced it,
// under which name, and the block value in its document.
struct VulkanGatheredBlock {
    std::string_view profile;
    std::string_view block;
    const base::Json* value = nullptr;
};

// The loaded profile documents, in load order, with an index of the profiles
// they define. Documents are never changed and keep their addresses.
class VulkanProfilesDatabase {
  public:
    // Appends a loaded document (any JSON value; only objects with a
    // `profiles` object define profiles).
    void add(base::Json document);
    const std::deque<base::Json>& json_files() const { return json_files_; }

    // Every profile `profileName` requires, directly or through others, each
    // before the profiles that require it, and `profileName` itself last.
    // Repeats remain when two branches require the same profile. A cycle or
    // a required profile defined nowhere is logged at ERROR; the walk never
    // loops.
    NameList collectRequiredProfiles(std::string_view profileName) const;
    // The blocks of the given profiles, in order: for each profile, those of
    // its `capabilities` list in its first defining document (every variant
    // of a choice; names the document does not define contribute nothing).
    std::vector<VulkanGatheredBlock> collectProfileCapabilities(const NameList& profileNames) const;
    // A cycle among the profiles `profileName` requires, directly or through
    // others, as the path that closes it ("A", "B", "A"); none when the
    // requirements end.
    std::optional<NameList> findRequiredProfileCycle(std::string_view profileName) const;

    // The first document defining `profileName` and its entry there.
    struct Definition {
        const base::Json* document = nullptr;
        const base::Json* entry = nullptr;
    };
    const Definition* findProfile(std::string_view profileName) const;

  private:
    void walk_required(const std::string& name, NameList& stack, NameList& out, bool& truncated) const;

    std::deque<base::Json> json_files_;
    // profile name -> every definition, in document order
    std::unordered_map<std::string, std::vector<Definition>, NameHash, std::equal_to<>> index_;
};

class VulkanProfile {
  public:
    // Builds the profile `name` from its entry and the `capabilities` object
    // of its document; required profiles are resolved from `database`.
    // Throws base::Error naming the profile and the member when the entry
    // cannot be modelled (not an object, or `label`, `description`,
    // `version`, `api-version` or `capabilities` missing or of the wrong
    // type). Inconsistencies with the registry are logged at ERROR.
    VulkanProfile(const VulkanRegistry& registry, const VulkanProfilesDatabase& database,
                  std::string_view name, const base::Json& entry, const base::Json& capabilities);
    VulkanProfile(VulkanProfile&&) noexcept = default;
    VulkanProfile& operator=(VulkanProfile&&) noexcept = default;

    const VulkanRegistry* registry = nullptr;
    std::string key;
    std::string label;
    std::string description;
    // The decimal text of the integer the file gives: any integer, however
    // large, is a valid version; what a generator cannot hold it refuses.
    std::string version;
    std::string apiVersion;
    VulkanVersionNumber apiVersionNumber;
    std::optional<NameList> fallbacks;
    std::vector<VulkanProfileCapabilityReference> referencedCapabilities;
    NameList profileRequirements;
    NameList versionRequirements;
    NameList extensionRequirements;
    VulkanProfileCapabilities merge_capabilities{"MERGED"};
    VulkanProfileCapabilities doc_capabilities{"DOC"};
    // Views exist only for blocks the document defines as objects; a
    // consumer walking `referencedCapabilities` finds no view for the others.
    OrderedMap<VulkanProfileCapabilities> split_capabilities;
    VulkanProfileStructs structs;
    bool multiple_variants = false;
};

class VulkanProfilesFiles {
  public:
    // An empty set: add documents to `json_profiles_database`, then call
    // parseProfiles for each.
    VulkanProfilesFiles() = default;
    // Loads a profile file, or every `*.json` file of a directory (in the
    // order the file system lists them), and parses the profiles whose names
    // are in `input_profiles` (all when absent). Files that cannot be read or
    // parsed are skipped; a path that does not exist throws base::Error.
    VulkanProfilesFiles(const VulkanRegistry& registry, const std::string& path,
                        const std::optional<NameList>& input_profiles = std::nullopt);
    // The same over documents already loaded (in that order); documents that
    // are not objects holding `profiles` and `capabilities` are ignored.
    VulkanProfilesFiles(const VulkanRegistry& registry, std::vector<base::Json> documents,
                        const std::optional<NameList>& input_profiles = std::nullopt);

    // Registers the profiles of one document (its `profiles` and
    // `capabilities` objects); a profile already registered from an earlier
    // document is ignored, one that cannot be modelled is logged and left out.
    // The profile documents of a profile file, or of every `*.json` file of
    // a directory (in the order the file system lists them): files that
    // cannot be read or parsed, and JSON that is not an object holding
    // `profiles` and `capabilities`, are skipped. A path that does not exist
    // throws base::Error.
    static std::vector<base::Json> loadDocuments(const std::string& path);

    void parseProfiles(const VulkanRegistry& registry, const base::Json& json_profiles,
                       const base::Json& json_caps,
                       const std::optional<NameList>& input_profiles = std::nullopt);

    OrderedMap<VulkanProfile> profiles;
    VulkanProfilesDatabase json_profiles_database;

  private:
    static bool is_profiles_document(const base::Json& doc);
    void parse_all(const VulkanRegistry& registry, const std::optional<NameList>& input_profiles);
};

}  // namespace caplume::gen
