#pragma once
// The registry reader: keeps the parsed vk.xml document and changes it in
// place (API filtering, internal features folded into public ones, name
// attributes written back, extending enumerants copied into their groups),
// indexes every named element in insertion-ordered hash maps, and runs the
// requirement walk (apiGen) that calls an OutputGenerator for each item.
#include <deque>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/name_index.h"
#include "base/regex.h"
#include "registry/output_generator.h"
#include "registry/registry_document.h"
#include "registry/registry_info.h"

namespace caplume::registry {

using base::NameIndex;

// Records of one kind by name, in insertion (document) order. The first
// record of a name wins; records never move, so pointers stay valid.
template <class T>
class InfoDict {
  public:
    T* find(std::string_view name) const {
        T* const* p = index_.find(name);
        return p ? *p : nullptr;
    }
    bool contains(std::string_view name) const { return index_.contains(name); }
    // Adds a record made from `args` under `name` (which must outlive the
    // dict) unless the name is taken; returns the record of the name and
    // whether it was added.
    template <class... Args>
    std::pair<T*, bool> try_add(std::string_view name, Args&&... args) {
        auto [slot, added] = index_.try_emplace(name, nullptr);
        if (!added) return {*slot, false};
        T& rec = items_.emplace_back(std::forward<Args>(args)...);
        *slot = &rec;
        return {&rec, true};
    }
    // Adds a record unless the name is taken, hashing the name once; a new
    // record gets the key make_key(name). Returns the record of the name
    // and whether it was added.
    template <class MakeKey, class... Args>
    std::pair<T*, bool> add_with(std::string_view name, MakeKey&& make_key, pugi::xml_node elem) {
        std::string_view key;
        auto [slot, added] = index_.try_emplace_with(
            name,
            [&](std::string_view n) {
                key = make_key(n);
                return key;
            },
            nullptr);
        if (!added) return {*slot, false};
        T& rec = items_.emplace_back(elem, key);
        *slot = &rec;
        return {&rec, true};
    }
    void reserve(size_t n) { index_.reserve(n); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    std::deque<T> items_;
    NameIndex<T*> index_;
};

// A map from name to value in insertion order, with hashed lookup.
template <class V>
class OrderedMap {
  public:
    const V* find(std::string_view key) const { return index_.find(key); }
    V* find(std::string_view key) { return index_.find(key); }
    bool contains(std::string_view key) const { return index_.contains(key); }
    // Inserts when absent; an existing key keeps its place and value.
    std::pair<V*, bool> try_emplace(std::string_view key, V value = V{}) {
        return index_.try_emplace(key, std::move(value));
    }
    // As try_emplace; a new entry's key is make_key(key), hashed once.
    template <class MakeKey>
    std::pair<V*, bool> try_emplace_with(std::string_view key, MakeKey&& make_key, V value = V{}) {
        return index_.try_emplace_with(key, std::forward<MakeKey>(make_key), std::move(value));
    }
    // Sets the value; a new key goes to the end.
    V& set(std::string_view key, V value) {
        auto [v, added] = try_emplace(key, value);
        if (!added) *v = std::move(value);
        return *v;
    }
    V& operator[](std::string_view key) { return *try_emplace(key).first; }
    void reserve(size_t n) { index_.reserve(n); }
    size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }
    auto begin() { return index_.begin(); }
    auto end() { return index_.end(); }
    auto begin() const { return index_.begin(); }
    auto end() const { return index_.end(); }
    void clear() { index_.clear(); }

  private:
    NameIndex<V> index_;
};

// The test of require/remove/deprecate blocks against the API and profile.
// Throws when the block names an API or profile but none was requested.
bool matchAPIProfile(OptName api, OptName profile, pugi::xml_node elem);
// Folds internal core features into the first public feature that depends
// on them; see registry.cpp.
void mergeInternalFeatures(pugi::xml_node root, std::string_view apiName);

enum class ItemKind { Type, Enum, Command };

class Registry {
  public:
    // Links generator, options and registry. A null generator becomes a
    // plain OutputGenerator, null options become options for the default
    // conventions' API. Both must outlive the registry.
    explicit Registry(OutputGenerator* gen = nullptr, GeneratorOptions* genOpts = nullptr);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Keeps a parsed document (parsed with kParseOptions) and indexes it.
    void loadElementTree(std::unique_ptr<pugi::xml_document> document);
    // Parses a file and indexes it; loading failures are those of
    // load_registry_document (registry_document.h), `what` naming the file
    // in their messages.
    void loadFile(const std::string& path, std::string_view what = "registry");
    // Parses registry text held in memory (tests, tools).
    void loadText(std::string_view text);
    void setGenerator(OutputGenerator* generator);
    // Indexes the loaded document; "Tree not initialized!" without one.
    void parseTree();

    template <class T>
    T* lookupElementInfo(std::string_view name, const InfoDict<T>& dict) const {
        return dict.find(name);
    }

    // One complete generation run: selection, tagging, removal, clean-up,
    // emission.
    void apiGen();

    // Steps of apiGen, callable on their own by tests and tools.
    bool requireDependsSatisfied(pugi::xml_node require);
    void fillFeatureDictionary(pugi::xml_node interface, std::string_view featurename, OptName api,
                               OptName profile);
    void requireFeatures(pugi::xml_node interface, std::string_view featurename, OptName api,
                         OptName profile);
    void deprecateFeatures(pugi::xml_node interface, std::string_view featurename, OptName api,
                           OptName profile);
    void removeFeatures(pugi::xml_node interface, std::string_view featurename, OptName api, OptName profile);
    void markRequired(std::string_view featurename, pugi::xml_node block, bool required);
    void markTypeRequired(std::string_view typename_, bool required);
    void markEnumRequired(std::string_view enumname, bool required);
    void markCmdRequired(std::string_view cmdname, bool required);
    void generateFeature(std::string_view fname, ItemKind ftype, bool explicit_request = false);
    void generateRequiredInterface(pugi::xml_node interface);
    void stripUnsupportedAPIs();
    void tagValidExtensionStructs();

    pugi::xml_document* tree() const { return tree_.get(); }
    // Selected versions and extensions in walk order (after apiGen's sort).
    const std::vector<FeatureInfo*>& sortedFeatures() const { return features_; }

    OutputGenerator* gen = nullptr;
    GeneratorOptions* genOpts = nullptr;
    InfoDict<TypeInfo> typedict;
    InfoDict<GroupInfo> groupdict;
    InfoDict<EnumInfo> enumdict;
    InfoDict<CmdInfo> cmddict;
    OrderedMap<std::string_view> aliasdict;
    OrderedMap<OptName> enumvaluedict;
    InfoDict<FeatureInfo> apidict;
    std::vector<pugi::xml_node> extensions;
    InfoDict<FeatureInfo> extdict;
    InfoDict<SpirvInfo> spirvextdict;
    InfoDict<SpirvInfo> spirvcapdict;
    InfoDict<FormatInfo> formatsdict;
    InfoDict<SyncStageInfo> syncstagedict;
    InfoDict<SyncAccessInfo> syncaccessdict;
    InfoDict<SyncPipelineInfo> syncpipelinedict;
    OrderedMap<FeatureInfo*> genFeatures;
    OrderedMap<bool> removedExtensionNames;  // used as an ordered set
    OrderedMap<std::vector<std::string_view>> validextensionstructs;
    std::optional<std::string> filename;
    bool mergeInternalApis = true;

  private:
    std::string_view intern(std::string_view s);
    template <class T>
    T* addElementInfo(pugi::xml_node elem, std::string_view name, InfoDict<T>& dict, const char* kind);
    void addEnumValue(pugi::xml_node enumElem, OptName groupName, std::string_view enumName,
                      std::string_view interned);
    void registerFeatureEnums(FeatureInfo& fi, bool extension);
    void tagGroupEnums(GroupInfo& group);
    void removeGroupEnum(std::string_view groupName, std::string_view enumName);
    void removeEnumEverywhere(std::string_view enumName);
    void buildGroupEnumIndex();
    void forgetGroupEnum(pugi::xml_node node);
    bool dependsSupported(std::string_view name) const;
    TypeRefs& typeRefs(TypeInfo& info);
    void markTypeInfoRequired(TypeInfo& info, bool required);
    void generateType(TypeInfo& info, std::string_view name);
    void generateEnum(EnumInfo& info, std::string_view name);
    std::vector<RequireBlock>& blocksOf(pugi::xml_node interface, std::string_view featurename);
    bool blockPasses(RequireBlock& block, OptName api, OptName profile);
    CmdRefs& cmdRefs(CmdInfo& info);

  public:
    // The require blocks of a version or extension, read once.
    std::vector<RequireBlock>& requireBlocks(FeatureInfo& feature);

  private:
    std::unique_ptr<pugi::xml_document> tree_;
    // Detached copies the document must not show: alias command clones and
    // enumerants removed from their groups that info records still refer to.
    pugi::xml_document scratch_;
    std::unique_ptr<OutputGenerator> own_gen_;
    std::unique_ptr<GeneratorOptions> own_opts_;
    std::vector<std::unique_ptr<char[]>> arena_;
    size_t arena_left_ = 0;
    char* arena_next_ = nullptr;
    std::vector<FeatureInfo*> features_;
    std::unique_ptr<FeatureInfo> loose_feature_;
    // What types and commands refer to (see TypeRefs), pooled.
    std::vector<std::pair<std::string_view, TypeInfo*>> type_ref_pool_;
    std::vector<std::pair<std::string_view, EnumInfo*>> enum_ref_pool_;
    // Name -> group enumerant elements, built on the first removal.
    bool group_enum_index_built_ = false;
    std::unordered_map<std::string_view, std::vector<pugi::xml_node>, StringViewHash, std::equal_to<>>
        group_enum_index_;
    // Walk state.
    bool emitFeatures_ = false;
    int depth_ = 0;
    std::optional<base::Regex> regAddExtensions_;
    std::optional<base::Regex> regEmitVersions_;
    std::string_view current_feature_;
};

}  // namespace caplume::registry
