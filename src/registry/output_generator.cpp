/*
 * Provides the common part of a generator: diagnostics, the life of one output file, the open
 * feature, and the C text of enumerants and commands. beginFile stores the options and picks a
 * stream, and endFile hands over the collected text and clears the options again. enumToValue and
 * makeCDecls throw without those options, so they belong between the two calls. beginFeature and
 * endFeature bracket the gen calls for types, groups, enums and commands in the same way. Feature
 * sorting and the integer conversions stand apart as free functions.
 */
#include "registry/output_generator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "base/output_set.h"
#include "base/text.h"
#include "registry/xml_util.h"

namespace caplume::registry {

using base::collapse_blanks;

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string rstrip(std::string s) {
    while (!s.empty() && is_space(s.back())) s.pop_back();
    return s;
}

double version_number_key(std::string_view text) {
    std::string s(text);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    return end == s.c_str() ? 0.0 : v;
}

// Lower keys sort first: core versions 0.0, those whose names begin with VKSC 0.5, extensions of
// category ARB, KHR or OES 1.0, other extensions 2.0. The category is compared in upper case, so
// "khr" counts as "KHR".
double category_key(const FeatureInfo& f) {
    if (!f.is_extension) return f.name.substr(0, 4) == "VKSC" ? 0.5 : 0.0;
    std::string cat;
    for (char c : f.category) cat += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return (cat == "ARB" || cat == "KHR" || cat == "OES") ? 1.0 : 2.0;
}

}  // namespace

void regSortFeatures(std::vector<FeatureInfo*>& features) {
    struct Keyed {
        int sortorder;
        double category;
        double version;
        long long number;
        FeatureInfo* f;
    };
    // Keys are worked out once per feature, so that the comparison does not parse version strings
    // again and again.
    std::vector<Keyed> keyed;
    keyed.reserve(features.size());
    for (FeatureInfo* f : features)
        keyed.push_back({f->sortorder, category_key(*f), version_number_key(f->versionNumber), f->number, f});
    // Versions matter only between features of equal sortorder and category, and number settles
    // what remains. The sort is stable, so full ties keep their incoming order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.sortorder != b.sortorder) return a.sortorder < b.sortorder;
        if (a.category != b.category) return a.category < b.category;
        if (a.version != b.version) return a.version < b.version;
        return a.number < b.number;
    });
    for (size_t i = 0; i < keyed.size(); ++i) features[i] = keyed[i].f;
}

// The result points into this entry and is valid only as long as the entry is; an unlisted
// category gives null.
DependsExtendsMap* FeatureDictionaryEntry::types(std::string_view category) {
    if (category == "enum") return &enum_types;
    if (category == "struct") return &struct_types;
    if (category == "handle") return &handle;
    if (category == "basetype") return &basetype;
    if (category == "include") return &include;
    if (category == "define") return &define;
    if (category == "bitmask") return &bitmask;
    if (category == "union") return &union_types;
    if (category == "funcpointer") return &funcpointer;
    return nullptr;
}

std::string to_string(EnumInt value) {
    if (value == 0) return "0";
    bool negative = value < 0;
    // Adding 1 before negating keeps the most negative value in range: for -5 this is -(-4) + 1 =
    // 5.
    unsigned __int128 u =
        negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : static_cast<unsigned __int128>(value);
    std::string digits;
    while (u > 0) {
        digits += static_cast<char>('0' + static_cast<int>(u % 10));
        u /= 10;
    }
    if (negative) digits += '-';
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Accepts surrounding blanks, one sign and an optional 0x prefix, then digits to the end: " -0x10
// " gives -16. Empty text and a lone sign throw. So does a bare "0x": the prefix is taken only
// with something after it, and 'x' is no decimal digit.
EnumInt parseIntegerLiteral(std::string_view text) {
    std::string_view s = text;
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    auto fail = [&]() -> EnumInt {
        throw base::Error("invalid literal for int() with base 0: '" + std::string(text) + "'");
    };
    if (s.empty()) return fail();
    unsigned __int128 v = 0;
    const unsigned __int128 limit = static_cast<unsigned __int128>(1) << 100;  // far beyond any enumerant
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return fail();
        v = v * base + d;
        // Checked after each digit: v was at most 2^100 before, so v * 16 + 15 stays well inside
        // 128 bits and cannot wrap.
        if (v > limit) return fail();
    }
    EnumInt r = static_cast<EnumInt>(v);
    return negative ? -r : r;
}

OutputGenerator::OutputGenerator(std::ostream* err, std::ostream* warn, std::ostream* diag)
    : errFile(err), warnFile(warn), diagFile(diag) {}

OutputGenerator::OutputGenerator() : OutputGenerator(&std::cerr, &std::cerr, &std::cout) {}

// A run that never reaches endFile leaves no output behind: the text only
// ever lived in memory.
OutputGenerator::~OutputGenerator() = default;

// An error both prints and throws, so control does not come back to the caller. A null stream
// mutes the line but not the throw.
void OutputGenerator::log_text(std::string_view level, const std::string& text) {
    if (level == "error") {
        if (errFile) *errFile << "ERROR: " << text << '\n' << std::flush;
        // The front end adds the "ERROR: " of its own line.
        throw base::Error(text);
    }
    if (level == "warn") {
        if (warnFile) *warnFile << "WARNING: " << text << '\n' << std::flush;
        return;
    }
    if (level == "diag") {
        if (diagFile) *diagFile << "DIAG: " << text << '\n' << std::flush;
        return;
    }
    throw base::Error("*** FATAL ERROR in Generator.logMsg: unknown level:" + std::string(level));
}

// Missing options or conventions throw before a stream is chosen. conventions is a plain pointer
// to an object the options hold, so the options must outlive its use.
void OutputGenerator::beginFile(GeneratorOptions* options) {
    genOpts = options;
    if (!options) throw MissingGeneratorOptionsError();
    if (!options->conventions) throw MissingGeneratorOptionsConventionsError();
    conventions = options->conventions.get();
    file_suffix = std::string(conventions->file_suffix());
    if (options->filename) {
        buffer_ = std::make_unique<std::ostringstream>();
        outFile = buffer_.get();
    } else {
        outFile = &std::cout;
    }
}

void OutputGenerator::endFile() {
    for (std::ostream* s : {errFile, warnFile, diagFile, outFile})
        if (s) s->flush();
    if (buffer_) {
        // The text is copied out before the buffer is freed, and outFile is cleared because it
        // pointed to that buffer.
        std::string content = buffer_->str();
        buffer_.reset();
        outFile = nullptr;
        std::filesystem::path dir = genOpts && !genOpts->directory.empty() ? genOpts->directory : ".";
        std::string name = genOpts && genOpts->filename ? *genOpts->filename : "";
        std::error_code ec;
        // The directory is not created here. The error_code form makes a failed lookup count as no
        // directory instead of throwing a filesystem exception.
        if (!std::filesystem::is_directory(dir, ec))
            throw base::Error("Cannot write " + (dir / name).string() +
                              ": the output directory does not exist");
        // A shared set only receives the text, with no commit here; without one, a set holding
        // this single file is committed at once.
        if (genOpts && genOpts->outputs) {
            genOpts->outputs->add(dir / name, std::move(content));
        } else {
            base::OutputSet alone;
            alone.add(dir / name, std::move(content));
            alone.commit();
        }
    }
    genOpts = nullptr;
}

void OutputGenerator::beginFeature(pugi::xml_node interface, bool emit_feature) {
    emit = emit_feature;
    featureName = attr(interface, "name");
    featureExtraProtect = attr(interface, "protect");
}

void OutputGenerator::endFeature() {
    featureName.reset();
    featureExtraProtect.reset();
}

void OutputGenerator::require_open_feature(std::string_view kind, std::string_view name) {
    if (!featureName) logMsg("error", "Attempt to generate", kind, name, "outside a feature");
}

// The base versions of genType, genGroup, genEnum and genCmd write nothing and only check that a
// feature is open.
void OutputGenerator::genType(TypeInfo&, std::string_view name, OptName) {
    require_open_feature("type", name);
}
void OutputGenerator::genGroup(GroupInfo&, std::string_view name, OptName) {
    require_open_feature("group", name);
}
void OutputGenerator::genEnum(EnumInfo&, std::string_view name, OptName) {
    require_open_feature("enum", name);
}
void OutputGenerator::genCmd(CmdInfo&, std::string_view name, OptName) {
    require_open_feature("command", name);
}
void OutputGenerator::genSpirv(SpirvInfo&, std::string_view, OptName) {}
void OutputGenerator::genFormat(FormatInfo&, std::string_view, OptName) {}
void OutputGenerator::genSyncStage(SyncStageInfo&) {}
void OutputGenerator::genSyncAccess(SyncAccessInfo&) {}
void OutputGenerator::genSyncPipeline(SyncPipelineInfo&) {}

// Looks for value, bitpos, offset and alias in that order and uses the first one present; with
// none, the result stays empty. The number is filled only when needsNum is set.
EnumValue OutputGenerator::enumToValue(pugi::xml_node elem, bool needsNum, int bitwidth, bool forceSuffix,
                                       pugi::xml_node parent_for_alias_dereference) const {
    if (!genOpts) throw MissingGeneratorOptionsError();
    if (!genOpts->conventions) throw MissingGeneratorOptionsConventionsError();
    EnumValue out;
    if (has_value(elem, "value")) {
        std::string_view value = elem.attribute("value").value();
        // The number is parsed before a suffix is added, as the parser rejects a trailing U.
        // Without needsNum, a value such as "(~0U)" passes through as text; with it, the parse
        // throws.
        if (needsNum) out.number = parseIntegerLiteral(value);
        out.text = std::string(value);
        if (forceSuffix) *out.text += bitwidth == 64 ? "ULL" : "U";
        return out;
    }
    if (has_value(elem, "bitpos")) {
        EnumInt pos = parseIntegerLiteral(elem.attribute("bitpos").value());
        if (pos < 0 || pos > 100) throw base::Error("Bit position out of range: " + to_string(pos));
        EnumInt num = static_cast<EnumInt>(1) << static_cast<int>(pos);
        if (needsNum) out.number = num;
        std::string hex;
        // Digits come out lowest first, so padding at the end turns into leading zeros after the
        // reverse: bitpos 5 gives "02", then "02000000", then 0x00000020.
        for (unsigned __int128 u = static_cast<unsigned __int128>(num); u; u >>= 4)
            hex += "0123456789abcdef"[static_cast<int>(u & 15)];
        if (hex.size() < 8) hex.resize(8, '0');
        std::reverse(hex.begin(), hex.end());
        std::string text = "0x" + hex;
        // Bit 32 and above needs a 64-bit literal even when the given width is 32.
        if (bitwidth == 64 || pos >= 32)
            text += "ULL";
        else if (forceSuffix)
            text += "U";
        out.text = std::move(text);
        return out;
    }
    if (has_value(elem, "offset")) {
        EnumInt extnumber = parseIntegerLiteral(elem.attribute("extnumber").value());
        EnumInt offset = parseIntegerLiteral(elem.attribute("offset").value());
        // Extension 1 owns the block starting at extBase, and offset counts from the start of a
        // block. The mere presence of dir negates the number. A missing extnumber reads as empty
        // text and throws in the parse.
        EnumInt num = extBase + (extnumber - 1) * extBlockSize + offset;
        if (elem.attribute("dir")) num = -num;
        if (needsNum) out.number = num;
        out.text = to_string(num);
        return out;
    }
    if (has_value(elem, "alias")) {
        std::string_view alias = elem.attribute("alias").value();
        if (!parent_for_alias_dereference) {
            out.text = std::string(alias);
            return out;
        }
        // Only one step is followed: the nested call passes no parent, so an entry that is itself
        // an alias yields its target's name as text and no number.
        for (pugi::xml_node sib : parent_for_alias_dereference.children("enum")) {
            if (alias == sib.attribute("name").value())
                return enumToValue(sib, needsNum, bitwidth, forceSuffix);
        }
        throw base::Error("Could not find the aliased enum value");
    }
    return out;
}

// Rebuilds the declaration from mixed XML content: the text before the first child, then each
// child's text and the text after it. An aligncol of 0 means no padding, with blanks collapsed
// instead.
std::string OutputGenerator::makeCParamDecl(pugi::xml_node param, int aligncol) const {
    const std::string indent = "    ";
    std::string decl = indent;
    std::string prefix = text_of(param);
    for (pugi::xml_node e : param.children()) {
        if (!is_element(e)) continue;
        if (aligncol > 0 && std::string_view(e.name()) == "name") {
            // Pad so that exactly `aligncol` characters precede the name;
            // a type part that is already longer keeps one blank.
            decl = rstrip(std::move(decl));
            // With aligncol 20, an indented uint32_t (12 characters) grows to 19, and the blank
            // below makes 20.
            if (decl.size() < static_cast<size_t>(aligncol - 1)) decl.resize(aligncol - 1, ' ');
            decl += ' ';
        }
        decl += prefix;
        decl += text_of(e);
        decl += tail_of(e);
        prefix.clear();
    }
    decl += prefix;
    if (aligncol == 0) return indent + collapse_blanks(decl);
    return decl;
}

// Builds the prototype and the function pointer typedef in one pass over proto. A "type" element
// gets no prototype, and its name gets no PFN_ prefix.
std::pair<std::optional<std::string>, std::string> OutputGenerator::makeCDecls(pugi::xml_node cmd) const {
    if (!genOpts) throw MissingGeneratorOptionsError();
    const bool funcpointer = std::string_view(cmd.name()) == "type";
    pugi::xml_node proto = cmd.child("proto");
    std::string pdecl = genOpts->apicall;
    std::string tdecl = "typedef ";
    std::string lead = text_of(proto);
    pdecl += lead;
    tdecl += lead;
    for (pugi::xml_node e : proto.children()) {
        if (!is_element(e)) continue;
        std::string text = text_of(e);
        std::string tail = tail_of(e);
        if (std::string_view(e.name()) == "name") {
            pdecl += genOpts->apientry + text + tail;
            // With an apientryp of "VKAPI_PTR *", vkCmdDraw becomes "(VKAPI_PTR *PFN_vkCmdDraw)".
            tdecl += "(" + genOpts->apientryp + (funcpointer ? "" : "PFN_") + text + tail + ")";
        } else {
            pdecl += text + tail;
            tdecl += text + tail;
        }
    }
    // Collapsed before the parameters are added, so the line breaks of the prototype's list
    // survive.
    if (genOpts->alignFuncParam == 0) {
        pdecl = collapse_blanks(pdecl);
        tdecl = collapse_blanks(tdecl);
    }
    std::vector<pugi::xml_node> params;
    for (pugi::xml_node p : cmd.children("param")) params.push_back(p);
    std::string indented;
    std::string plain = "(";
    // An empty list must say void, because "()" in C before C23 leaves the parameters unspecified.
    if (params.empty()) {
        indented = "(void);";
        plain += "void";
    } else {
        indented = "(\n";
        for (size_t i = 0; i < params.size(); ++i) {
            if (i) {
                indented += ",\n";
                plain += ", ";
            }
            indented += makeCParamDecl(params[i], genOpts->alignFuncParam);
            plain += itertext(params[i]);
        }
        indented += ");";
    }
    plain += ");";
    std::optional<std::string> prototype;
    if (!funcpointer) prototype = pdecl + indented;
    return {prototype, tdecl + plain};
}

// Puts one blank between words and ends the line; an empty list writes just the line break.
void write(std::ostream& to, std::initializer_list<std::string_view> words) {
    bool first = true;
    for (auto w : words) {
        if (!first) to << ' ';
        to << w;
        first = false;
    }
    to << '\n';
}

}  // namespace caplume::registry
