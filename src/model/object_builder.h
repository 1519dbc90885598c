#pragma once
// The object model builder: runs the registry's requirement walk with an
// output generator that turns each callback into VulkanObject records
// instead of text, then links the records together (extension attribution,
// aliases, defining requirements, constants, video codecs, handle ancestry).
// With video, video.xml beside vk.xml is walked by a reduced generator that
// models the video standard headers.
//
// Entry point for commands: initVulkanObject, memoised for the most recent
// (API, registry path, video) triple so the nodes of one pipeline share one
// model and its query memo tables.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/name_index.h"
#include "model/vulkan_object.h"
#include "registry/output_generator.h"
#include "registry/registry_document.h"

namespace caplume::model {

// The options of the builder's walk: every version and every extension that
// supports the API, all emitted, nothing added or removed.
struct BaseGeneratorOptions : registry::GeneratorOptions {
    // An API name other than vulkan, vulkansc or vulkanbase throws
    // base::Error("Invalid API name: <name>").
    explicit BaseGeneratorOptions(std::string_view apiName = "vulkan",
                                  std::optional<std::string> videoXmlPath = std::nullopt);
    std::optional<std::string> videoXmlPath;
};

class BaseGenerator : public registry::OutputGenerator {
  public:
    explicit BaseGenerator(std::string_view targetApiName = "vulkan");
    ~BaseGenerator() override;

    void beginFile(registry::GeneratorOptions* options) override;
    void endFile() override;
    void beginFeature(pugi::xml_node interface, bool emit) override;
    void endFeature() override;
    void genType(registry::TypeInfo& info, std::string_view name, registry::OptName alias) override;
    void genGroup(registry::GroupInfo& info, std::string_view name, registry::OptName alias) override;
    void genCmd(registry::CmdInfo& info, std::string_view name, registry::OptName alias) override;
    void genSpirv(registry::SpirvInfo& info, std::string_view name, registry::OptName alias) override;
    void genFormat(registry::FormatInfo& info, std::string_view name, registry::OptName alias) override;
    void genSyncStage(registry::SyncStageInfo& info) override;
    void genSyncAccess(registry::SyncAccessInfo& info) override;
    void genSyncPipeline(registry::SyncPipelineInfo& info) override;

    // Produces output once the model is complete; the builder's own
    // generator does nothing here.
    virtual void generate() {}

    // The finishing steps of endFile.
    void applyExtensionDependency();
    void buildFullExtensionRequirements();
    // The listing versions and extensions of an item -> the `depends` of the
    // block that lists it (absent when unconditional); names sorted by
    // character code when `sorted`, else in walk order.
    DefiningRequirements buildDefiningRequirements(std::string_view item, bool sorted = true) const;
    // Adds API constants by enumerant name; a set header name marks them as
    // video standard constants.
    void addConstants(const std::vector<std::string_view>& names,
                      const OptString& videoStdHeader = std::nullopt);
    void addVideoCodecs();

    // The model being filled; the caller takes it after the walk.
    std::unique_ptr<VulkanObject> vk;

  protected:
    using AliasMap = OrderedMap<std::string>;
    // Follows alias -> target links until the name is no longer a key; a
    // cycle throws.
    static std::string dealias(std::string_view name, const AliasMap& map);
    static std::string_view dealias_view(std::string_view name, const AliasMap& map);
    // The items of a group (its fields or flags) named in `names` once
    // dealiased, in the group's order, found through the by-name index.
    template <class Item>
    static std::vector<Item*> named_items(std::vector<Item>& items, const registry::NameList& names,
                                          const AliasMap& aliases, const base::NameIndex<Item*>& index);
    OptString openProtect() const;
    Member makeMember(pugi::xml_node member, bool isUnion, std::string_view structName) const;
    Param makeParam(pugi::xml_node param) const;

    std::string targetApiName;
    Extension* currentExtension = nullptr;
    Version* currentVersion = nullptr;
    bool unsupportedExtension = false;

    AliasMap enumAliasMap, enumFieldAliasMap, bitmaskAliasMap, flagAliasMap, flagsAliasMap, structAliasMap,
        handleAliasMap;
    base::NameIndex<EnumField*> enumFieldMap;
    base::NameIndex<Flag*> flagMap;
    // Keys are "<version or extension>\n<item>".
    std::unordered_map<std::string, std::string_view> itemRequireSectionDepends;
    base::NameIndex<std::vector<std::string_view>> itemDefiningExtensions;
};

// Models video.xml: its headers, enumerations, structures and constants.
class VideoStdGenerator : public BaseGenerator {
  public:
    explicit VideoStdGenerator(std::string_view targetApiName = "vulkan");

    void beginFile(registry::GeneratorOptions* options) override;
    void endFile() override;
    void beginFeature(pugi::xml_node interface, bool emit) override;
    void endFeature() override;
    void genType(registry::TypeInfo& info, std::string_view name, registry::OptName alias) override;
    void genGroup(registry::GroupInfo& info, std::string_view name, registry::OptName alias) override;
    void genCmd(registry::CmdInfo& info, std::string_view name, registry::OptName alias) override;
    void genSpirv(registry::SpirvInfo& info, std::string_view name, registry::OptName alias) override;
    void genFormat(registry::FormatInfo& info, std::string_view name, registry::OptName alias) override;
    void genSyncStage(registry::SyncStageInfo& info) override;
    void genSyncAccess(registry::SyncAccessInfo& info) override;
    void genSyncPipeline(registry::SyncPipelineInfo& info) override;

    std::unique_ptr<VideoStd> videoStd = std::make_unique<VideoStd>();

  private:
    OptString currentHeader;
};

// Where the registry files are: registry_document.h, shared with the
// generators' registry.
using registry::installed_registry_candidates;
using registry::installed_registry_path;
using registry::resolve_registry_path;
using registry::video_registry_path;

// One complete build, not memoised: parse, walk, defaults.
std::unique_ptr<VulkanObject> buildVulkanObject(std::string_view target_api, const std::string& registry_path,
                                                bool video);

// The model of the registry (the installed vk.xml when no path is given),
// with the video standard when `video` is set. A repeated call with the same
// arguments returns the same model, and so does a call without video after
// one with it; other arguments build anew and replace the memo.
std::shared_ptr<const VulkanObject> initVulkanObject(
    std::string_view target_api = "vulkan", const std::optional<std::string>& alternative_xml = std::nullopt,
    bool video = false);

}  // namespace caplume::model
