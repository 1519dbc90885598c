#pragma once
// The options that drive a registry walk and the base of every output
// generator: log channels, the output file (held in memory and written,
// or staged in an output set, only at endFile), feature bracketing, default item
// callbacks, and the helpers that turn registry elements into enumerant
// values and C declarations.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/output_set.h"
#include "registry/conventions.h"
#include "registry/registry_info.h"

namespace caplume::registry {

class Registry;

// A pattern that matches no name: what an absent or empty pattern means.
inline constexpr const char* kNoMatch = "_nomatch_^";

// Orders selected versions and extensions (see regSortFeatures).
using SortProcedure = std::function<void(std::vector<FeatureInfo*>&)>;
// Stable sort by sortorder, then core versions before KHR/ARB/OES
// extensions before other extensions, then version number, then extension
// number.
void regSortFeatures(std::vector<FeatureInfo*>& features);

struct GeneratorOptions {
    virtual ~GeneratorOptions() = default;

    std::shared_ptr<const ConventionsBase> conventions;
    std::optional<std::string> filename;  // absent: standard output
    std::string directory = ".";
    // Where endFile stages the file, for the caller to commit with its other
    // outputs; when null, endFile writes it at once.
    base::OutputSet* outputs = nullptr;
    std::optional<std::string> genpath;
    std::optional<std::string> apiname;
    std::optional<std::string> mergeApiNames;
    bool mergeInternalApis = true;
    std::optional<std::string> profile;
    // Patterns, matched at the start of a name; "" means kNoMatch.
    std::string versions = ".*";
    std::string emitversions = ".*";
    std::optional<std::string> defaultExtensions;
    std::string addExtensions = kNoMatch;
    std::string removeExtensions = kNoMatch;
    std::string emitExtensions = kNoMatch;
    std::string emitSpirv = kNoMatch;
    std::string emitFormats = kNoMatch;
    bool reparentEnums = true;
    SortProcedure sortProcedure = regSortFeatures;
    bool requireCommandAliases = false;
    bool requireDepends = true;
    bool codeGenerator = false;
    Registry* registry = nullptr;
    // C declaration settings used by makeCDecls.
    std::string apicall;
    std::string apientry;
    std::string apientryp;
    int alignFuncParam = 0;

    // The stored form of a pattern option: kNoMatch for absent or empty.
    static std::string pattern(const std::optional<std::string>& p) {
        return p && !p->empty() ? *p : kNoMatch;
    }
};

class MissingGeneratorOptionsError : public base::Error {
  public:
    explicit MissingGeneratorOptionsError(const std::string& detail = "")
        : base::Error("Missing generator options" + (detail.empty() ? "" : ": " + detail)) {}
};
class MissingRegistryError : public base::Error {
  public:
    explicit MissingRegistryError(const std::string& detail = "")
        : base::Error("Missing registry" + (detail.empty() ? "" : ": " + detail)) {}
};
class MissingGeneratorOptionsConventionsError : public base::Error {
  public:
    explicit MissingGeneratorOptionsConventionsError(const std::string& detail = "")
        : base::Error("Missing conventions in generator options" + (detail.empty() ? "" : ": " + detail)) {}
};

// A small map that keeps insertion order; meant for the handful of keys of
// one feature's dictionary (lookups are linear over those few keys).
template <class K, class V>
class SmallOrderedMap {
  public:
    V& operator[](const K& key) {
        for (auto& kv : items_)
            if (kv.first == key) return kv.second;
        items_.emplace_back(key, V{});
        return items_.back().second;
    }
    const V* find(const K& key) const {
        for (const auto& kv : items_)
            if (kv.first == key) return &kv.second;
        return nullptr;
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

  private:
    std::vector<std::pair<K, V>> items_;
};

using NameList = std::vector<std::string_view>;
// `extends` / `structextends` value (absent when none) -> names.
using ExtendsMap = SmallOrderedMap<OptName, NameList>;
// `depends` value of the require block (absent when none) -> ...
using DependsExtendsMap = SmallOrderedMap<OptName, ExtendsMap>;
using DependsListMap = SmallOrderedMap<OptName, NameList>;

// What one selected version or extension requires, as listed in its
// require blocks that pass the API, profile and dependency tests.
struct FeatureDictionaryEntry {
    DependsExtendsMap enumconstant;
    DependsListMap command;
    DependsExtendsMap enum_types;    // category "enum"
    DependsExtendsMap struct_types;  // category "struct"
    DependsExtendsMap handle;
    DependsExtendsMap basetype;
    DependsExtendsMap include;
    DependsExtendsMap define;
    DependsExtendsMap bitmask;
    DependsExtendsMap union_types;  // category "union"
    DependsExtendsMap funcpointer;

    // The type map of a category name ("struct", "enum", ...), or null for
    // a category the dictionary does not hold.
    DependsExtendsMap* types(std::string_view category);
    const DependsExtendsMap* types(std::string_view category) const {
        return const_cast<FeatureDictionaryEntry*>(this)->types(category);
    }
};

struct StringViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
// Version or extension name -> what it requires. Keys and names are views
// into the registry's document and name storage: valid while the Registry
// that filled the dictionary lives.
using FeatureDictionary =
    std::unordered_map<std::string_view, FeatureDictionaryEntry, StringViewHash, std::equal_to<>>;

// Enumerant values need more than 64 bits of range: bit 63 of a 64-bit
// mask is positive, and `dir` makes values negative.
using EnumInt = __int128;
std::string to_string(EnumInt value);

struct EnumValue {
    std::optional<EnumInt> number;
    std::optional<std::string> text;
};

// Reads an integer literal: decimal or 0x-hexadecimal, optional sign.
// Throws base::Error for anything else.
EnumInt parseIntegerLiteral(std::string_view text);

class OutputGenerator {
  public:
    static constexpr long long extBase = 1000000000;
    static constexpr long long extBlockSize = 1000;

    // The three log channels; any may be null (nothing is written there).
    explicit OutputGenerator(std::ostream* errFile, std::ostream* warnFile, std::ostream* diagFile);
    // Errors and warnings to standard error, diagnostics to standard output.
    OutputGenerator();
    virtual ~OutputGenerator();
    OutputGenerator(const OutputGenerator&) = delete;
    OutputGenerator& operator=(const OutputGenerator&) = delete;

    // "error": writes "ERROR: <words>" to the error channel and throws the
    // words (the front end prints them as its own ERROR line);
    // "warn" / "diag": writes "WARNING: ..." / "DIAG: ..." where a channel
    // is open. Any other level throws. Words are joined by single blanks;
    // nothing is formatted for a closed channel.
    template <class... Words>
    void logMsg(std::string_view level, const Words&... words) {
        if (level == "warn" && !warnFile) return;
        if (level == "diag" && !diagFile) return;
        std::string text;
        (append_word(text, words), ...);
        log_text(level, text);
    }
    bool warnings_enabled() const { return warnFile != nullptr; }
    bool diagnostics_enabled() const { return diagFile != nullptr; }

    virtual void beginFile(GeneratorOptions* options);
    virtual void endFile();
    virtual void beginFeature(pugi::xml_node interface, bool emit);
    virtual void endFeature();

    virtual void genType(TypeInfo& info, std::string_view name, OptName alias);
    virtual void genGroup(GroupInfo& info, std::string_view name, OptName alias);
    virtual void genEnum(EnumInfo& info, std::string_view name, OptName alias);
    virtual void genCmd(CmdInfo& info, std::string_view name, OptName alias);
    virtual void genSpirv(SpirvInfo& info, std::string_view name, OptName alias);
    virtual void genFormat(FormatInfo& info, std::string_view name, OptName alias);
    virtual void genSyncStage(SyncStageInfo& info);
    virtual void genSyncAccess(SyncAccessInfo& info);
    virtual void genSyncPipeline(SyncPipelineInfo& info);

    virtual void setRegistry(Registry* r) { registry = r; }

    // The integer (when needsNum) and the text of an enumerant's value.
    EnumValue enumToValue(pugi::xml_node elem, bool needsNum, int bitwidth = 32, bool forceSuffix = false,
                          pugi::xml_node parent_for_alias_dereference = {}) const;
    // A parameter or member declaration, "    " first; see the .cpp.
    std::string makeCParamDecl(pugi::xml_node param, int aligncol) const;
    // (prototype, function-pointer typedef) of a <command>; the prototype is
    // absent for a funcpointer <type>.
    std::pair<std::optional<std::string>, std::string> makeCDecls(pugi::xml_node cmd) const;

    std::ostream* outFile = nullptr;
    std::ostream* errFile = nullptr;
    std::ostream* warnFile = nullptr;
    std::ostream* diagFile = nullptr;
    OptName featureName;
    OptName featureExtraProtect;
    bool emit = false;
    GeneratorOptions* genOpts = nullptr;
    Registry* registry = nullptr;
    FeatureDictionary featureDictionary;
    std::set<std::string> madeDirs;
    std::string file_suffix;
    const ConventionsBase* conventions = nullptr;

  protected:
    // The default item callbacks need an open feature.
    void require_open_feature(std::string_view kind, std::string_view name);

  private:
    static void append_word(std::string& out, std::string_view w) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    static void append_word(std::string& out, const char* w) { append_word(out, std::string_view(w)); }
    static void append_word(std::string& out, const std::string& w) { append_word(out, std::string_view(w)); }
    static void append_word(std::string& out, const OptName& w) {
        append_word(out, w ? *w : std::string_view("None"));
    }
    static void append_word(std::string& out, bool b) { append_word(out, b ? "True" : "False"); }
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    static void append_word(std::string& out, T v) {
        append_word(out, std::to_string(v));
    }
    void log_text(std::string_view level, const std::string& text);

    std::unique_ptr<std::ostringstream> buffer_;  // the output while a `filename` is open
};

// Words joined by blanks, then a line end.
void write(std::ostream& to, std::initializer_list<std::string_view> words);
// The text, or "" when absent.
inline std::string_view noneStr(OptName text) { return text ? *text : std::string_view(); }
inline std::string_view noneStr(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

}  // namespace caplume::registry
