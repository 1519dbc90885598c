/*
 * Builds the Vulkan object model from the XML registry. BaseGenerator fills vk through callbacks:
 * beginFile reads platforms and vendor tags, beginFeature opens an extension or version, the gen
 * methods add records under it, and endFeature closes it. Records are made before their aliases
 * and cross-references can be resolved, so those wait in side maps until endFile links everything
 * and calls generate. VideoStdGenerator reuses the same methods for the separate video registry,
 * in a nested run started from beginFile. buildVulkanObject drives one whole run, and
 * initVulkanObject keeps its last result for repeated requests.
 */
#include "model/object_builder.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "base/error.h"
#include "base/file_io.h"
#include "base/text.h"
#include "model/default_requirements.h"
#include "model/model_cache.h"
#include "model/process_heap.h"
#include "registry/conventions.h"
#include "registry/registry.h"
#include "registry/videocodecs_reader.h"
#include "registry/xml_util.h"

namespace caplume::model {

using base::collapse_blanks;
using registry::attr;
using registry::OptName;
using registry::text_of;

namespace {

// Compares with six fixed characters, so the answer does not depend on the locale, and a negative
// char from a multi-byte sequence is valid input and counts as no space.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Keeps absent and empty apart: a missing attribute gives nullopt, a present but blank one gives
// an empty string.
OptString opt_attr(pugi::xml_node n, const char* name) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) return std::nullopt;
    return std::string(a.value());
}

// A comma-separated attribute as a list; absent or empty gives no entries.
StringList list_attr(pugi::xml_node n, const char* name) {
    std::string_view v = n.attribute(name).value();
    if (v.empty()) return {};
    return base::split(v, ',');
}

// Only the exact lower-case text "true" counts. A missing attribute reads as an empty string in
// pugixml and so gives false.
bool attr_is_true(pugi::xml_node n, const char* name) {
    return std::string_view(n.attribute(name).value()) == "true";
}

bool list_contains(const StringList& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Appends unless present. Attribution adds the same extension to a record
// many times in a row, so the last entry is checked first.
template <class T>
void add_unique(std::vector<T>& list, const T& item) {
    if (!list.empty() && list.back() == item) return;
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// The whole trimmed text has to be one decimal integer: " 12 " gives 12, while "12x" stops
// from_chars before the end and throws. Numbers that overflow int throw too, and so does the empty
// text that a missing attribute yields, which makes this the reader for attributes that must be
// present.
int to_int(std::string_view text, std::string_view what) {
    std::string_view t = base::trim(text);
    int v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size() || t.empty())
        throw base::Error("Invalid integer '" + std::string(text) + "' in " + std::string(what));
    return v;
}

// Only absence is optional here. An attribute that is present but blank or malformed still throws
// through to_int.
std::optional<int> opt_int(pugi::xml_node n, const char* name, std::string_view what) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) return std::nullopt;
    return to_int(a.value(), what);
}

// Case does not matter. A missing or unknown word becomes NONE and raises no error.
CommandScope scope_of(std::string_view text) {
    std::string v = base::to_lower(text);
    if (v == "inside") return CommandScope::INSIDE;
    if (v == "outside") return CommandScope::OUTSIDE;
    if (v == "both") return CommandScope::BOTH;
    return CommandScope::NONE;
}

// The sizes between brackets of a declaration, in order.
StringList array_sizes(std::string_view decl) {
    // "float m[3][4]" gives "3" and "4". The text between the brackets is kept as written, so a
    // size given by a constant stays the constant's name. A bracket that is never closed ends the
    // scan, keeping the sizes found so far.
    StringList out;
    size_t pos = 0;
    while ((pos = decl.find('[', pos)) != std::string_view::npos) {
        size_t end = decl.find(']', pos + 1);
        if (end == std::string_view::npos) break;
        out.emplace_back(decl.substr(pos + 1, end - pos - 1));
        pos = end + 1;
    }
    return out;
}

// The integer of a constant's value text: hexadecimal after 0x, a real when
// it ends in F, a complemented 32-bit or 64-bit number for "(~NU)" and
// "(~NULL)", else decimal.
std::variant<EnumInt, double> constant_value(std::string_view text, std::string_view name) {
    // Never returns. The declared result type only lets it stand in return statements of this
    // function, and the ", 0" after some calls below supplies a value of the type that
    // parse_unsigned returns.
    auto fail = [&]() -> std::variant<EnumInt, double> {
        throw base::Error("Invalid value '" + std::string(text) + "' of constant " + std::string(name));
    };
    // Accepts digits of the given base and nothing else: no sign, blank, prefix or suffix, so
    // callers strip those first. Empty input throws.
    auto parse_unsigned = [&](std::string_view digits, int base_) -> unsigned __int128 {
        if (digits.empty()) fail();
        unsigned __int128 v = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (base_ == 16 && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (base_ == 16 && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return fail(), 0;
            // The limit is tested after each digit, so v is below 2^100 whenever it is multiplied
            // by at most 16 here. The product stays far inside 128 bits, and an overlong number
            // throws before it could wrap.
            v = v * base_ + d;
            if (v >> 100) return fail(), 0;
        }
        return v;
    };
    std::string_view t = base::trim(text);
    // Has to come before the test for a trailing F, or a hexadecimal value such as 0x1F would be
    // read as a real. A bare "0x" is too short for this branch and fails later, at its x, as a
    // decimal.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        return static_cast<EnumInt>(parse_unsigned(t.substr(2), 16));
    std::string upper = base::to_upper(t);
    // "1000.0F" is parsed as "1000.0", since strtod does not take the suffix. The end pointer must
    // reach the end of the body, so stray characters throw, and a lone "F" throws because its body
    // is empty.
    if (!upper.empty() && upper.back() == 'F') {
        std::string body(t.substr(0, t.size() - 1));
        char* end = nullptr;
        double d = std::strtod(body.c_str(), &end);
        if (body.empty() || end != body.c_str() + body.size()) fail();
        return d;
    }
    // The suffix length counts the closing parenthesis. For "(~1U)" with suffix 2, the digits are
    // the 5 - 2 - 2 = 1 character after "(~", that is 1, and masking its complement to 32 bits
    // gives 4294967294. The arithmetic is done in 128 bits because shifting a 64-bit one by 64
    // would be undefined.
    auto complement = [&](size_t suffix, int bits) -> std::variant<EnumInt, double> {
        if (upper.rfind("(~", 0) != 0) fail();
        unsigned __int128 n = parse_unsigned(t.substr(2, t.size() - 2 - suffix), 10);
        unsigned __int128 mask = (static_cast<unsigned __int128>(1) << bits) - 1;
        return static_cast<EnumInt>(~n & mask);
    };
    if (base::ends_with(upper, "ULL)")) return complement(4, 64);
    if (base::ends_with(upper, "U)")) return complement(2, 32);
    // parse_unsigned takes no sign, so the minus is cut off here and applied to the result. A lone
    // "-" leaves no digits and throws.
    bool negative = !t.empty() && t[0] == '-';
    EnumInt v = static_cast<EnumInt>(parse_unsigned(negative ? t.substr(1) : t, 10));
    return negative ? -v : v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Options

BaseGeneratorOptions::BaseGeneratorOptions(std::string_view apiName, std::optional<std::string> videoPath)
    : videoXmlPath(std::move(videoPath)) {
    // An unknown API name yields no conventions and throws here, so options that exist always have
    // conventions to work with.
    std::shared_ptr<registry::ConventionsBase> conv = registry::makeConventions(apiName);
    if (!conv) throw base::Error("Invalid API name: " + std::string(apiName));
    conventions = std::move(conv);
    apiname = std::string(apiName);
    defaultExtensions = std::string(apiName);
    // As regular expressions these three patterns match any name, so the options themselves
    // exclude no extension, SPIR-V item or format by name.
    emitExtensions = ".*";
    emitSpirv = ".*";
    emitFormats = ".*";
    apicall = "VKAPI_ATTR ";
    apientry = "VKAPI_CALL ";
    apientryp = "VKAPI_PTR *";
    alignFuncParam = 48;
}

// ---------------------------------------------------------------------------
// BaseGenerator

BaseGenerator::BaseGenerator(std::string_view api)
    : registry::OutputGenerator(nullptr, nullptr, nullptr),
      vk(std::make_unique<VulkanObject>()),
      targetApiName(api) {}

BaseGenerator::~BaseGenerator() = default;

// Returns an owned copy of what dealias_view finds. Use this one where the result must outlive the
// name passed in, or is assigned over it, as with parameter types in applyExtensionDependency: the
// view may point into that very string.
std::string BaseGenerator::dealias(std::string_view name, const AliasMap& map) {
    return std::string(dealias_view(name, map));
}

// Gives nullopt outside an extension, and also inside one that has no protect of its own. Since it
// reads currentExtension, it is meaningful only between beginFeature and endFeature.
OptString BaseGenerator::openProtect() const {
    return currentExtension ? currentExtension->protect : std::nullopt;
}

// Platforms are read here because beginFeature looks up the protect macro of an extension by its
// platform name, so the table must be full before the first extension opens.
void BaseGenerator::beginFile(registry::GeneratorOptions* options) {
    OutputGenerator::beginFile(options);
    pugi::xml_node root = registry->tree()->child("registry");
    for (pugi::xml_node p : root.child("platforms").children("platform"))
        vk->platforms.try_emplace(p.attribute("name").value(), p.attribute("protect").value());
    for (pugi::xml_node tags : root.children("tags"))
        for (pugi::xml_node tag : tags.children("tag"))
            vk->vendorTags.emplace_back(tag.attribute("name").value());

    // Options of another type are accepted as well and simply mean that no video registry is read.
    auto* opts = dynamic_cast<BaseGeneratorOptions*>(options);
    if (opts && opts->videoXmlPath) {
        const std::string& path = *opts->videoXmlPath;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            throw base::Error("The video registry file does not exist or is not a file: " + path);
        // Runs a complete second pass over the other XML file, with its own generator and
        // registry, while this run is still at its start. Errors from that pass leave through here
        // and end the outer run too.
        VideoStdGenerator video(targetApiName);
        // Options of its own: the registry links itself into them.
        BaseGeneratorOptions videoOptions(*opts);
        videoOptions.videoXmlPath.reset();
        // The copy took over the link held by the outer options. It is cleared so that the nested
        // registry does not start out with options tied to the outer one.
        videoOptions.registry = nullptr;
        registry::Registry videoRegistry(&video, &videoOptions);
        videoRegistry.loadFile(path, "video registry");
        videoRegistry.apiGen();
        // Valid only after apiGen, because the video generator hands its structures, enumerations
        // and constants to videoStd in its own endFile.
        vk->videoStd = std::move(video.videoStd);
    }
}

// Sets the state that the gen methods read until endFeature: currentExtension, currentVersion or
// unsupportedExtension. It also records which feature lists which item, for
// buildDefiningRequirements to use once the whole registry has been seen.
void BaseGenerator::beginFeature(pugi::xml_node interface, bool emit_feature) {
    OutputGenerator::beginFeature(interface, emit_feature);
    std::string_view fname = interface.attribute("name").value();
    const bool isExtension = std::string_view(interface.name()) == "extension";

    // Every require block, whatever its API or depends: the feature
    // requirements, and which versions and extensions list each item.
    std::vector<FeatureRequirement> featureRequirements;
    for (pugi::xml_node require : interface.children("require")) {
        pugi::xml_attribute dependsAttr = require.attribute("depends");
        std::string_view depends = dependsAttr.value();
        for (pugi::xml_node item : require.children()) {
            if (item.type() != pugi::node_element) continue;
            std::string_view tag = item.name();
            if (tag == "feature") {
                // The third value keeps a missing depends attribute (nullopt) apart from an empty
                // one (an empty string).
                featureRequirements.push_back({item.attribute("struct").value(),
                                               item.attribute("name").value(),
                                               dependsAttr ? OptString(std::string(depends)) : std::nullopt});
                continue;
            }
            if (tag != "command" && tag != "type" && tag != "enum") continue;
            std::string_view itemName = item.attribute("name").value();
            if (itemName.empty()) continue;
            // One feature can list an item in several require blocks, so its name is added once.
            // Names stay in the order in which features arrive, which is the order that fields
            // keep later. The entries are views into the XML document, so the document must stay
            // loaded and these names unchanged until endFile is done.
            auto& listing = *itemDefiningExtensions.try_emplace(itemName, {}).first;
            if (std::find(listing.begin(), listing.end(), fname) == listing.end()) listing.push_back(fname);
            if (!depends.empty()) {
                // The key is feature, newline, item, as in "VK_KHR_a\nvkB";
                // buildDefiningRequirements builds the same form, so change both together. If a
                // feature lists an item in several blocks with depends, the last one stands. A
                // block without depends does not erase an earlier value.
                std::string key;
                key.reserve(fname.size() + itemName.size() + 1);
                key.append(fname).append(1, '\n').append(itemName);
                itemRequireSectionDepends[std::move(key)] = depends;
            }
        }
    }

    if (isExtension) {
        pugi::xml_attribute supported = interface.attribute("supported");
        if (supported && !registry::apiNameMatch(targetApiName, std::string_view(supported.value()))) {
            // Until endFeature clears the flag, genType, genGroup and genCmd return right after
            // their base call and add no records. The require blocks were recorded above all the
            // same, so this extension can still appear in the defining requirements of an item.
            unsupportedExtension = true;
            return;
        }
        Extension ext;
        ext.name = std::string(fname);
        const registry::FeatureDictionaryEntry* dict = nullptr;
        auto it = featureDictionary.find(fname);
        if (it != featureDictionary.end()) dict = &it->second;
        // The constants an extension defines for itself are filed under no depends and no extends.
        // Their order matters: the first is taken as the version constant and the second as the
        // name constant, without a look at how they are spelled.
        const registry::NameList* constants = nullptr;
        if (dict)
            if (const registry::ExtendsMap* byExtends = dict->enumconstant.find(std::nullopt))
                constants = byExtends->find(std::nullopt);
        if (!constants || constants->size() < 2)
            throw base::Error(
                "Extension " + ext.name +
                " does not define its version and name constants in an unconditional require block");
        // Both fields hold the names of the constants, not their values. The number behind the
        // version constant goes to specVersionValue below.
        ext.specVersion = std::string((*constants)[0]);
        ext.nameString = std::string((*constants)[1]);
        registry::EnumInfo* specInfo = registry->enumdict.find((*constants)[0]);
        // A constant missing from enumdict leaves the text empty, so it is rejected by the same
        // check as a blank or non-decimal value.
        std::string_view specValue = specInfo ? specInfo->elem.attribute("value").value() : "";
        auto [p, ec] =
            std::from_chars(specValue.data(), specValue.data() + specValue.size(), ext.specVersionValue);
        if (specValue.empty() || ec != std::errc() || p != specValue.data() + specValue.size())
            throw base::Error("Extension " + ext.name + " has a version constant " + ext.specVersion +
                              " whose value is not a decimal integer");
        ext.instance = std::string_view(interface.attribute("type").value()) == "instance";
        // Exactly one of the two is set. An extension whose type is absent or anything other than
        // "instance" counts as a device extension.
        ext.device = !ext.instance;
        ext.depends = opt_attr(interface, "depends");
        // The second word is the vendor tag: "VK_KHR_surface" splits into VK, KHR and surface and
        // gives "KHR". A name without an underscore gets an empty tag.
        StringList words = base::split(fname, '_');
        ext.vendorTag = words.size() > 1 ? words[1] : std::string();
        ext.platform = opt_attr(interface, "platform");
        // A platform that the registry's platform list does not have leaves protect unset and
        // raises no error.
        if (ext.platform)
            if (const std::string* protect = vk->platforms.find(*ext.platform)) ext.protect = *protect;
        ext.provisional = attr_is_true(interface, "provisional");
        ext.promotedTo = opt_attr(interface, "promotedto");
        ext.deprecatedBy = opt_attr(interface, "deprecatedby");
        ext.obsoletedBy = opt_attr(interface, "obsoletedby");
        ext.specialUse = list_attr(interface, "specialuse");
        ext.featureRequirement = std::move(featureRequirements);
        ext.ratified = list_contains(list_attr(interface, "ratified"), targetApiName);
        // If the name is already in the model, the first record stays and becomes the open one,
        // and the new ext is dropped.
        currentExtension = vk->extensions.try_emplace(fname, std::move(ext)).first;
    } else if (std::string_view(interface.attribute("number").value()) != "1.0") {
        // Version 1.0 never gets here, so currentVersion stays null for it. A null version on a
        // structure or command therefore means either core 1.0 or an extension.
        Version ver;
        ver.name = std::string(fname);
        ver.nameString = "\"" + ver.name + "\"";
        // "VK_VERSION_1_1" loses its first three characters and becomes "VK_API_VERSION_1_1". A
        // name without the VK_ prefix is used unchanged.
        ver.nameApi = base::starts_with(ver.name, "VK_") ? "VK_API_" + ver.name.substr(3) : ver.name;
        ver.featureRequirement = std::move(featureRequirements);
        // Structures and commands store this pointer for good, so records in vk->versions must
        // keep their addresses while later versions are added.
        currentVersion = vk->versions.try_emplace(fname, std::move(ver)).first;
    }
}

// All three have to be cleared here, because beginFeature only ever sets them. A flag or pointer
// left over would put the next feature's records under the wrong extension or drop them.
void BaseGenerator::endFeature() {
    currentExtension = nullptr;
    currentVersion = nullptr;
    unsupportedExtension = false;
    OutputGenerator::endFeature();
}

namespace {

// Appends text with every run of white space turned into one blank.
void append_collapsed(std::string& out, std::string_view text, bool& pendingBlank) {
    // The caller keeps pendingBlank between calls, so a run of white space that crosses XML nodes
    // still becomes one blank. A blank is written only when a further character follows, so none
    // is left at the end. The size test stops one from being added straight after the four-blank
    // prefix. "const ", "void", "* " and "pNext" give "    const void* pNext".
    for (char c : text) {
        if (is_space(c)) {
            pendingBlank = true;
            continue;
        }
        if (pendingBlank && out.size() > 4) out += ' ';
        pendingBlank = false;
        out += c;
    }
}

// What a <member> or <param> declares, read in one pass over its children:
// the C declaration as makeCParamDecl gives it with alignment 0 ("    "
// then the collapsed text of the element, its children and their tails),
// and the texts of its <name> and <type> children.
struct Declaration {
    // Only decl owns its text. The name and type are views into the XML document, so they stay
    // valid when decl is moved out but not after their nodes are removed.
    std::string decl;
    std::string_view name;
    std::string_view type;
    pugi::xml_node nameNode;
};

Declaration read_declaration(pugi::xml_node elem) {
    Declaration d;
    d.decl.reserve(64);
    d.decl = "    ";
    bool pendingBlank = false;
    for (pugi::xml_node c = elem.first_child(); c; c = c.next_sibling()) {
        if (registry::is_text(c)) {
            append_collapsed(d.decl, c.value(), pendingBlank);
        } else if (c.type() == pugi::node_element) {
            // The text of a child runs up to its first child element, like
            // text_of; elements nest no deeper in real declarations.
            std::string_view first;
            for (pugi::xml_node t = c.first_child(); t && registry::is_text(t); t = t.next_sibling()) {
                // Tests the data pointer, not the length, because an empty first text still counts
                // as found. The name and type are just this first piece, while decl receives every
                // piece up to the child's first element.
                if (first.data() == nullptr) first = t.value();
                append_collapsed(d.decl, t.value(), pendingBlank);
            }
            std::string_view tag = c.name();
            if (tag == "name") {
                d.name = first;
                d.nameNode = c;
            } else if (tag == "type") {
                d.type = first;
            }
        }
    }
    return d;
}

// The attributes members and parameters share, read in one pass.
struct DeclAttributes {
    std::string_view len, altlen, optional, externsync, objecttype, limittype, selector, selection,
        flagsextend;
    bool noautovalidity = false;
    // These flags are kept for attributes where being present matters even when the value is
    // empty. For the others, an empty view means the same as absent.
    bool has_objecttype = false, has_limittype = false, has_selector = false, has_flagsextend = false,
         has_externsync = false;
    std::string_view alias;
    bool has_alias = false;
};

// An attribute that is not listed is skipped without notice, so support for a new one needs a
// field above and a branch here.
DeclAttributes read_decl_attributes(pugi::xml_node elem) {
    DeclAttributes a;
    for (pugi::xml_attribute at = elem.first_attribute(); at; at = at.next_attribute()) {
        std::string_view n = at.name();
        std::string_view v = at.value();
        if (n == "len")
            a.len = v;
        else if (n == "altlen")
            a.altlen = v;
        else if (n == "optional")
            a.optional = v;
        else if (n == "externsync")
            a.externsync = v, a.has_externsync = true;
        else if (n == "objecttype")
            a.objecttype = v, a.has_objecttype = true;
        else if (n == "limittype")
            a.limittype = v, a.has_limittype = true;
        else if (n == "selector")
            a.selector = v, a.has_selector = true;
        else if (n == "selection")
            a.selection = v;
        else if (n == "flagsextend")
            a.flagsextend = v, a.has_flagsextend = true;
        else if (n == "noautovalidity")
            a.noautovalidity = v == "true";
        else if (n == "alias")
            a.alias = v, a.has_alias = true;
    }
    return a;
}

// `altlen`, else `len`, without ",null-terminated"; a bare
// "null-terminated" is no length; a fixed-size array without either has
// its sizes joined by ",".
void read_lengths(const DeclAttributes& a, const StringList& sizes, OptString& length, bool& nullTerminated) {
    // Both attributes are searched, because altlen replaces len below and may not repeat the
    // marker. A len of "count,null-terminated" gives length "count" with the flag set. A bare
    // "null-terminated" sets the flag and leaves length unset. With neither attribute, sizes 3 and
    // 4 give "3,4".
    nullTerminated = a.altlen.find("null-terminated") != std::string_view::npos ||
                     a.len.find("null-terminated") != std::string_view::npos;
    std::string_view l = !a.altlen.empty() ? a.altlen : a.len;
    if (l.empty()) {
        if (!sizes.empty()) length = base::join(sizes, ",");
        return;
    }
    std::string v = base::replace_all(l, ",null-terminated", "");
    if (v != "null-terminated") length = std::move(v);
}

void read_optional(std::string_view v, bool& optional, bool& optionalPointer) {
    // An absent attribute leaves both flags at their defaults.
    if (v.empty()) return;
    size_t comma = v.find(',');
    // The first entry describes the value itself and the second what it points to: "false,true"
    // sets only optionalPointer. Entries after the second are ignored.
    optional = base::to_lower(v.substr(0, comma)) == "true";
    if (comma != std::string_view::npos) {
        std::string_view rest = v.substr(comma + 1);
        optionalPointer = base::to_lower(rest.substr(0, rest.find(','))) == "true";
    }
}

}  // namespace

// Used for structures and unions alike; structName serves only the error text. The XML is read
// once by each of the two helpers, and the fields are then derived from the flat declaration text.
Member BaseGenerator::makeMember(pugi::xml_node member, bool isUnion, std::string_view structName) const {
    Member m;
    Declaration d = read_declaration(member);
    DeclAttributes a = read_decl_attributes(member);
    const std::string& decl = d.decl;
    m.name = std::string(d.name);
    if (pugi::xml_attribute alias = d.nameNode.attribute("alias")) {
        std::string_view text = alias.value();
        // "VkFoo::bar" names a member of a structure and is split around the two colons into
        // "VkFoo" and "bar". Text without "::" is taken as the name of an extension.
        size_t sep = text.find("::");
        if (sep != std::string_view::npos)
            m.capabilityAlias =
                StructCapabilityAlias(std::string(text.substr(0, sep)), std::string(text.substr(sep + 2)));
        else
            m.capabilityAlias = ExtensionCapabilityAlias(std::string(text));
    }
    m.type = std::string(d.type);
    // The last occurrence is needed because a short name can also turn up inside the type: in
    // "float a" a search from the front would stop at the a of float. A member without a name uses
    // the whole declaration as its full type.
    size_t namePos = m.name.empty() ? std::string::npos : decl.rfind(m.name);
    m.fullType = collapse_blanks(std::string_view(decl).substr(0, namePos));
    m.noAutoValidity = a.noautovalidity;
    if (a.has_limittype) m.limitType = std::string(a.limittype);
    m.const_ = decl.find("const") != std::string::npos;
    // Function pointer types show no star in the declaration, so the PFN_ prefix marks them as
    // pointers.
    m.pointer = decl.find('*') != std::string::npos || base::starts_with(m.type, "PFN_");
    m.fixedSizeArray = array_sizes(decl);
    read_lengths(a, m.fixedSizeArray, m.length, m.nullTerminated);
    if (a.has_objecttype) m.objectType = std::string(a.objecttype);
    if (a.has_flagsextend) m.extendedFlag = ExtendedFlag{std::string(a.flagsextend)};
    read_optional(a.optional, m.optional, m.optionalPointer);
    if (a.has_externsync) {
        // Members support only these two values. Any other would name a part of the member, which
        // this record has no field for, so it throws. makeParam, in contrast, does store such
        // paths.
        if (a.externsync == "true")
            m.externSync = ExternSync::ALWAYS;
        else if (a.externsync == "maybe")
            m.externSync = ExternSync::MAYBE;
        else
            throw base::Error("Member " + m.name + " of " + std::string(structName) +
                              " names a sub-path in externsync: " + std::string(a.externsync));
    }
    size_t colon = decl.find(':');
    if (colon != std::string::npos) {
        size_t i = colon + 1;
        while (i < decl.size() && is_space(decl[i])) ++i;
        // "uint32_t mask:8" gives 8. When no digit follows the colon, as with a width given by a
        // constant, bitFieldWidth stays unset.
        size_t start = i;
        while (i < decl.size() && decl[i] >= '0' && decl[i] <= '9') ++i;
        if (i > start)
            m.bitFieldWidth = to_int(std::string_view(decl).substr(start, i - start), "a bit-field width");
    }
    // Done once the parsing is over, because decl is a reference to this same string and is empty
    // or unspecified after the move.
    m.cDeclaration = std::move(d.decl);
    // A selector is kept only for members of structures and a selection only for members of
    // unions. Either attribute in the other place is ignored.
    if (!isUnion) {
        if (a.has_selector) m.selector = std::string(a.selector);
    } else if (!a.selection.empty()) {
        m.selection = base::split(a.selection, ',');
    }
    return m;
}

// Works like makeMember, but finds the full type in another way, stores externsync paths and keeps
// a parameter's alias attribute.
Param BaseGenerator::makeParam(pugi::xml_node param) const {
    Param p;
    Declaration d = read_declaration(param);
    DeclAttributes a = read_decl_attributes(param);
    const std::string& decl = d.decl;
    p.name = std::string(d.name);
    if (a.has_alias) p.alias = std::string(a.alias);
    p.type = std::string(d.type);
    // Every word but the last (the name).
    std::string_view body = base::trim(decl);
    // "const float blendConstants[4]" gives "const float": array brackets belong to the last word
    // and go with the name. A declaration of a single word gives an empty full type.
    size_t lastBlank = body.rfind(' ');
    p.fullType = lastBlank == std::string_view::npos ? std::string() : std::string(body.substr(0, lastBlank));
    p.noAutoValidity = a.noautovalidity;
    p.const_ = decl.find("const") != std::string::npos;
    p.pointer = decl.find('*') != std::string::npos || base::starts_with(p.type, "PFN_");
    p.fixedSizeArray = array_sizes(decl);
    read_lengths(a, p.fixedSizeArray, p.length, p.nullTerminated);
    if (a.has_objecttype) p.objectType = std::string(a.objecttype);
    read_optional(a.optional, p.optional, p.optionalPointer);
    if (a.has_externsync) {
        std::string_view v = a.externsync;
        // "true" and "maybe" speak of the parameter as a whole, anything else of something reached
        // through it. "maybe:pInfo->pool" loses the six characters of "maybe:" and is stored as
        // SUBTYPE_MAYBE with the path "pInfo->pool". The bare words must be tested first, or
        // "true" would be taken as a path.
        if (v == "true") {
            p.externSync = ExternSync::ALWAYS;
        } else if (v == "maybe") {
            p.externSync = ExternSync::MAYBE;
        } else if (base::starts_with(v, "maybe:")) {
            p.externSync = ExternSync::SUBTYPE_MAYBE;
            p.externSyncPointer = std::string(v.substr(6));
        } else {
            p.externSync = ExternSync::SUBTYPE;
            p.externSyncPointer = std::string(v);
        }
    }
    p.cDeclaration = std::move(d.decl);
    return p;
}

// The category decides which record is made; other categories pass through without one. An alias
// makes no record but goes into the alias map of its kind, to be resolved in
// applyExtensionDependency, because its target may not have been seen yet. Records are stored with
// try_emplace, so the first one for a name stands.
void BaseGenerator::genType(registry::TypeInfo& info, std::string_view name, OptName alias) {
    OutputGenerator::genType(info, name, alias);
    if (unsupportedExtension) return;
    pugi::xml_node elem = info.elem;
    std::string_view category = elem.attribute("category").value();

    if (category == "struct" || category == "union") {
        if (alias) {
            structAliasMap.try_emplace(name, std::string(*alias));
            return;
        }
        Struct s;
        s.name = std::string(name);
        s.union_ = category == "union";
        // The members are gathered before any is read, because the loop below removes comment
        // nodes from the document and would otherwise change the tree during the walk. The removal
        // lasts: later readers of this document no longer see those comments.
        std::vector<pugi::xml_node> members;
        registry::for_each_descendant(elem, "member", [&](pugi::xml_node m) { members.push_back(m); });
        s.members.reserve(members.size());
        for (pugi::xml_node m : members) {
            // Comments are not part of a declaration.
            while (pugi::xml_node c = m.child("comment")) m.remove_child(c);
            s.members.push_back(makeMember(m, s.union_, name));
            // The sType of the structure comes from the member that carries a values attribute. If
            // several do, the last one wins.
            if (pugi::xml_attribute values = m.attribute("values")) s.sType = std::string(values.value());
        }
        s.returnedOnly = attr_is_true(elem, "returnedonly");
        s.allowDuplicate = attr_is_true(elem, "allowduplicate");
        s.extends = list_attr(elem, "structextends");
        if (const auto* extendedBy = registry->validextensionstructs.find(name))
            for (std::string_view n : *extendedBy) s.extendedBy.emplace_back(n);
        // Records only the extension now open. Others that list the same structure are added in
        // the third sweep of applyExtensionDependency.
        if (currentExtension) s.extensions.push_back(currentExtension->name);
        s.version = currentVersion;
        s.protect = openProtect();
        vk->structs.try_emplace(name, std::move(s));
    } else if (category == "handle") {
        if (alias) {
            handleAliasMap.try_emplace(name, std::string(*alias));
            return;
        }
        Handle h;
        h.name = std::string(name);
        h.type = elem.attribute("objtypeenum").value();
        h.protect = openProtect();
        h.parentName = opt_attr(elem, "parent");
        // Only the two root handles are marked here. The rest get their flag in endFile, when
        // every handle exists and the parent chains can be followed.
        h.instance = name == "VkInstance";
        h.device = name == "VkDevice";
        h.dispatchable = text_of(elem.child("type")) == "VK_DEFINE_HANDLE";
        if (currentExtension) h.extensions.push_back(currentExtension->name);
        vk->handles.try_emplace(name, std::move(h));
    } else if (category == "define") {
        pugi::xml_node nameNode = elem.child("name");
        // The number is the text that follows the name element: in "#define
        // <name>VK_HEADER_VERSION</name> 290" the tail is " 290", stored as "290". endFile needs
        // it for headerVersionComplete.
        if (text_of(nameNode) == "VK_HEADER_VERSION")
            vk->headerVersion = std::string(base::trim(registry::tail_of(nameNode)));
    } else if (category == "bitmask") {
        if (alias) {
            flagsAliasMap.try_emplace(name, std::string(*alias));
            return;
        }
        Flags f;
        f.name = std::string(name);
        f.bitmaskName = opt_attr(elem, "bitvalues");
        // The bitvalues attribute takes precedence, and requires is read only when it is absent.
        // With neither, the flags type has no bitmask.
        if (!f.bitmaskName) f.bitmaskName = opt_attr(elem, "requires");
        f.baseFlagsType = text_of(elem.child("type"));
        f.bitWidth = f.baseFlagsType == "VkFlags64" ? 64 : 32;
        f.protect = openProtect();
        if (currentExtension) f.extensions.push_back(currentExtension->name);
        vk->flags.try_emplace(name, std::move(f));
    } else if (category == "funcpointer") {
        FuncPointer fp;
        fp.name = std::string(name);
        fp.protect = openProtect();
        fp.requires_ = opt_attr(elem, "requires");
        pugi::xml_node proto = elem.child("proto");
        std::string protoText = registry::itertext(proto);
        // Removing the name from the text of the prototype leaves the return type, star included:
        // "void* PFN_x" becomes "void*" once trimmed.
        std::string ownName = text_of(proto.child("name"));
        if (!ownName.empty())
            if (size_t pos = protoText.find(ownName); pos != std::string::npos)
                protoText.erase(pos, ownName.size());
        fp.returnType = std::string(base::trim(protoText));
        StringList decls;
        for (pugi::xml_node param : elem.children("param")) {
            FuncPointerParam p;
            pugi::xml_node nameNode = param.child("name");
            p.name = text_of(nameNode);
            p.type = text_of(param.child("type"));
            // The parameter's text without the name itself (its tail kept).
            std::string text = text_of(param);
            for (pugi::xml_node c : param.children()) {
                if (c.type() != pugi::node_element) continue;
                if (c != nameNode) text += registry::itertext(c);
                text += registry::tail_of(c);
            }
            p.fullType = collapse_blanks(text);
            p.cDeclaration = p.fullType + " " + p.name;
            decls.push_back(p.cDeclaration);
            fp.params.push_back(std::move(p));
        }
        // An empty parameter list is written as "(void)", which in C means no parameters, whereas
        // "()" would leave them unspecified.
        fp.cFunctionPointer = "typedef " + fp.returnType + " (VKAPI_PTR *" + fp.name + ")(" +
                              (decls.empty() ? std::string("void") : base::join(decls, ", ")) + ");";
        vk->funcPointers.try_emplace(name, std::move(fp));
    }
}

// Makes an Enum or a Bitmask according to the type attribute; any other type adds nothing. An
// alias of the whole group goes to enumAliasMap or bitmaskAliasMap, while aliases of single fields
// go to maps of their own.
void BaseGenerator::genGroup(registry::GroupInfo& info, std::string_view name, OptName alias) {
    OutputGenerator::genGroup(info, name, alias);
    if (unsupportedExtension) return;
    pugi::xml_node group = info.elem;
    std::string_view type = group.attribute("type").value();
    // One field per name and group (a group may list a name twice).
    base::NameIndex<bool> made;
    // Groups without a bitwidth attribute are 32 bits wide. The width is also passed to
    // enumToValue for each field.
    int width = 32;
    if (pugi::xml_attribute bw = group.attribute("bitwidth"))
        width = to_int(bw.value(), "the bitwidth of " + std::string(name));

    if (type == "enum") {
        if (alias) {
            enumAliasMap.try_emplace(name, std::string(*alias));
            return;
        }
        Enum e;
        e.name = std::string(name);
        e.protect = openProtect();
        e.bitWidth = width;
        for (pugi::xml_node elem : group.children("enum")) {
            // Enumerants without the required attribute are left out of the model, whatever its
            // value is elsewhere. Aliases are sorted out before the check for duplicates, so an
            // alias never takes the place of a real field.
            if (!elem.attribute("required")) continue;
            std::string_view fieldName = elem.attribute("name").value();
            if (pugi::xml_attribute a = elem.attribute("alias")) {
                enumFieldAliasMap.try_emplace(fieldName, std::string(a.value()));
                continue;
            }
            if (!made.try_emplace(fieldName, true).second) continue;
            EnumField f;
            f.name = std::string(fieldName);
            OptString extends = opt_attr(elem, "extends");
            // A field added from outside names the group it extends as its parent. One written in
            // the group itself has the group's own name.
            f.parent = extends ? *extends : e.name;
            f.extending = extends.has_value();
            f.protect = opt_attr(elem, "protect");
            // Only the presence of dir matters here; its text is not read.
            f.negative = static_cast<bool>(elem.attribute("dir"));
            registry::EnumValue v = enumToValue(elem, true, width);
            f.value = v.number.value_or(0);
            f.valueStr = v.text.value_or("");
            e.fields.push_back(std::move(f));
        }
        // The index has to point at the stored fields, since e goes away when this call ends. From
        // now on the fields vector may not grow, shrink or be reordered, or the pointers in
        // enumFieldMap and in the extensions would no longer fit.
        Enum* stored = vk->enums.try_emplace(name, std::move(e)).first;
        for (EnumField& f : stored->fields) enumFieldMap.try_emplace(f.name, &f);
    } else if (type == "bitmask") {
        if (alias) {
            bitmaskAliasMap.try_emplace(name, std::string(*alias));
            return;
        }
        Bitmask b;
        b.name = std::string(name);
        // "VkAccessFlagBits2" gives "VkAccessFlags2", the type that the bits are combined in.
        b.flagName = base::replace_all(name, "FlagBits", "Flags");
        b.protect = openProtect();
        b.bitWidth = width;
        for (pugi::xml_node elem : group.children("enum")) {
            if (!elem.attribute("required")) continue;
            std::string_view flagName = elem.attribute("name").value();
            if (pugi::xml_attribute a = elem.attribute("alias")) {
                flagAliasMap.try_emplace(flagName, std::string(a.value()));
                continue;
            }
            if (!made.try_emplace(flagName, true).second) continue;
            Flag f;
            f.name = std::string(flagName);
            OptString extends = opt_attr(elem, "extends");
            f.parent = extends ? *extends : b.name;
            f.extending = extends.has_value();
            f.protect = opt_attr(elem, "protect");
            registry::EnumValue v = enumToValue(elem, true, width);
            f.value = v.number.value_or(0);
            f.valueStr = v.text.value_or("");
            f.zero = f.value == 0;
            if (pugi::xml_attribute bp = elem.attribute("bitpos"))
                f.bitpos = to_int(bp.value(), "the bit position of " + f.name);
            // A flag given as value 0x3 without a bitpos is multi-bit; one with bitpos 4 is not,
            // and value 0 is marked as zero instead.
            f.multiBit = !f.bitpos && registry::has_value(elem, "value") && f.value != 0;
            b.flags.push_back(std::move(f));
        }
        Bitmask* stored = vk->bitmasks.try_emplace(name, std::move(b)).first;
        // As with enumerations, these pointers must stay valid: extensions and sync records refer
        // to the same Flag objects.
        for (Flag& f : stored->flags) flagMap.try_emplace(f.name, &f);
    }
}

// Unlike the types, an aliased command gets a full record of its own, with alias naming its
// target. It is therefore found under its own name and needs no alias map.
void BaseGenerator::genCmd(registry::CmdInfo& info, std::string_view name, OptName alias) {
    OutputGenerator::genCmd(info, name, alias);
    if (unsupportedExtension) return;
    pugi::xml_node elem = info.elem;
    Command c;
    c.name = std::string(name);
    if (alias) c.alias = std::string(*alias);
    c.protect = openProtect();
    c.version = currentVersion;
    c.returnType = text_of(elem.child("proto").child("type"));
    for (pugi::xml_node param : elem.children("param")) c.params.push_back(makeParam(param));
    static constexpr std::string_view kInstanceCommands[] = {
        "vkCreateInstance", "vkEnumerateInstanceExtensionProperties", "vkEnumerateInstanceLayerProperties",
        "vkEnumerateInstanceVersion"};
    // Commands whose first parameter is an instance or a physical device count as instance
    // commands. The listed ones are called before an instance exists, so they have no such
    // parameter and are recognised by name. Everything else is a device command, and exactly one
    // of the two flags is set.
    c.instance =
        !c.params.empty() && (c.params[0].type == "VkInstance" || c.params[0].type == "VkPhysicalDevice" ||
                              std::find(std::begin(kInstanceCommands), std::end(kInstanceCommands), name) !=
                                  std::end(kInstanceCommands));
    c.device = !c.instance;
    c.tasks = list_attr(elem, "tasks");
    c.queues = list_attr(elem, "queues");
    c.allowNoQueues = attr_is_true(elem, "allownoqueues");
    c.successCodes = list_attr(elem, "successcodes");
    c.errorCodes = list_attr(elem, "errorcodes");
    StringList levels = list_attr(elem, "cmdbufferlevel");
    c.primary = list_contains(levels, "primary");
    c.secondary = list_contains(levels, "secondary");
    c.renderPass = scope_of(elem.attribute("renderpass").value());
    c.videoCoding = scope_of(elem.attribute("videocoding").value());
    for (pugi::xml_node p : elem.child("implicitexternsyncparams").children("param"))
        c.implicitExternSyncParams.push_back(text_of(p));
    // The link decides whether there is a legacy record at all. Only the version's name is kept
    // here; legacy->version is looked up in applyExtensionDependency, when all versions are in the
    // model.
    if (info.deprecatedlink()) {
        Legacy legacy;
        legacy.link = info.deprecatedlink();
        legacy.extensions = info.deprecatedbyextensions();
        legacy.supersededBy = info.supersededby();
        c.legacyVersionName = info.deprecatedbyversion();
        c.legacy = std::move(legacy);
    }
    auto [prototype, pointer] = makeCDecls(elem);
    // A missing prototype becomes an empty string, so cPrototype can be read without a test.
    c.cPrototype = prototype.value_or("");
    c.cFunctionPointer = std::move(pointer);
    vk->commands.try_emplace(name, std::move(c));
}

// Each child element becomes one entry in enable, holding whichever of the eight attributes it has
// and nullopt for the others. The element's own tag decides between extension and capability.
void BaseGenerator::genSpirv(registry::SpirvInfo& info, std::string_view name, OptName alias) {
    OutputGenerator::genSpirv(info, name, alias);
    Spirv s;
    s.name = std::string(name);
    s.extension = std::string_view(info.elem.name()) == "spirvextension";
    s.capability = !s.extension;
    for (pugi::xml_node e : info.elem.children()) {
        if (e.type() != pugi::node_element) continue;
        SpirvEnables en;
        en.version = opt_attr(e, "version");
        en.extension = opt_attr(e, "extension");
        en.struct_ = opt_attr(e, "struct");
        en.feature = opt_attr(e, "feature");
        en.requires_ = opt_attr(e, "requires");
        en.property = opt_attr(e, "property");
        en.member = opt_attr(e, "member");
        en.value = opt_attr(e, "value");
        s.enable.push_back(std::move(en));
    }
    vk->spirv.push_back(std::move(s));
}

void BaseGenerator::genFormat(registry::FormatInfo& info, std::string_view name, OptName alias) {
    OutputGenerator::genFormat(info, name, alias);
    pugi::xml_node elem = info.elem;
    const std::string what = "format " + std::string(name);
    Format f;
    f.name = std::string(name);
    f.className = elem.attribute("class").value();
    // Sizes, plane indices and divisors are required, and a missing one throws with the format's
    // name in the message. The packed and planeIndex attributes may be absent.
    f.blockSize = to_int(elem.attribute("blockSize").value(), what);
    f.texelsPerBlock = to_int(elem.attribute("texelsPerBlock").value(), what);
    f.blockExtent = list_attr(elem, "blockExtent");
    f.packed = opt_int(elem, "packed", what);
    f.chroma = opt_attr(elem, "chroma");
    f.compressed = opt_attr(elem, "compressed");
    for (pugi::xml_node c : elem.children("component"))
        f.components.push_back({c.attribute("name").value(), c.attribute("bits").value(),
                                c.attribute("numericFormat").value(), opt_int(c, "planeIndex", what)});
    for (pugi::xml_node p : elem.children("plane"))
        f.planes.push_back(
            {to_int(p.attribute("index").value(), what), to_int(p.attribute("widthDivisor").value(), what),
             to_int(p.attribute("heightDivisor").value(), what), p.attribute("compatible").value()});
    if (pugi::xml_node s = elem.child("spirvimageformat"))
        f.spirvImageFormat = std::string(s.attribute("name").value());
    vk->formats.try_emplace(name, std::move(f));
}

namespace {

// The flags of a bitmask named in a comma-separated list, in the bitmask's
// own order.
std::vector<const Flag*> flags_named(const Bitmask* bitmask, std::string_view names) {
    // Names that the bitmask lacks are skipped, and a null bitmask or an empty list gives an empty
    // result. gen_sync_item then leaves the optional field unset and does not store an empty list.
    std::vector<const Flag*> out;
    if (!bitmask || names.empty()) return out;
    StringList wanted = base::split(names, ',');
    for (const Flag& f : bitmask->flags)
        if (list_contains(wanted, f.name)) out.push_back(&f);
    return out;
}

// A sync stage or access: its flag in `own`, its own support and
// equivalence or the shared maximal ones. An item whose flag this API
// lacks is dropped.
void gen_sync_item(VulkanObject& vk, pugi::xml_node elem, const Bitmask* own, std::vector<SyncStage>& into) {
    // Both bitmasks must already be in the model when a sync item arrives, because flags are
    // looked up at once and stored as pointers into them.
    const Bitmask* stages = vk.bitmasks.find("VkPipelineStageFlagBits2");
    const Bitmask* accesses = vk.bitmasks.find("VkAccessFlagBits2");
    std::string_view name = elem.attribute("name").value();
    const Flag* flag = nullptr;
    if (own)
        for (const Flag& f : own->flags)
            if (f.name == name) flag = &f;
    if (!flag) return;
    SyncStage rec;
    rec.flag = flag;
    if (pugi::xml_node s = elem.child("syncsupport")) {
        auto support = std::make_shared<SyncSupport>();
        if (pugi::xml_attribute q = s.attribute("queues")) support->queues = base::split(q.value(), ',');
        std::vector<const Flag*> found = flags_named(stages, s.attribute("stage").value());
        // Stays unset when the attribute is absent, and also when none of the stages it names
        // exists in this API.
        if (!found.empty()) support->stages = std::move(found);
        rec.support = std::move(support);
    } else {
        // Shares the one maximal object by pointer. Its stage list is filled only in endFile, and
        // through the sharing each item that took it here sees the full list then. A copy made now
        // would miss the flags filled in later.
        rec.support = vk.syncSupportMax;
    }
    if (pugi::xml_node e = elem.child("syncequivalent")) {
        auto equivalent = std::make_shared<SyncEquivalent>();
        std::vector<const Flag*> st = flags_named(stages, e.attribute("stage").value());
        if (!st.empty()) equivalent->stages = std::move(st);
        std::vector<const Flag*> ac = flags_named(accesses, e.attribute("access").value());
        if (!ac.empty()) equivalent->accesses = std::move(ac);
        rec.equivalent = std::move(equivalent);
    } else {
        rec.equivalent = vk.syncEquivalentMax;
    }
    into.push_back(std::move(rec));
}

}  // namespace

void BaseGenerator::genSyncStage(registry::SyncStageInfo& info) {
    OutputGenerator::genSyncStage(info);
    gen_sync_item(*vk, info.elem, vk->bitmasks.find("VkPipelineStageFlagBits2"), vk->syncStage);
}

void BaseGenerator::genSyncAccess(registry::SyncAccessInfo& info) {
    OutputGenerator::genSyncAccess(info);
    gen_sync_item(*vk, info.elem, vk->bitmasks.find("VkAccessFlagBits2"), vk->syncAccess);
}

// Stages keep the order of the XML, and the text of each element is the stage's own value next to
// its optional order, before and after attributes.
void BaseGenerator::genSyncPipeline(registry::SyncPipelineInfo& info) {
    OutputGenerator::genSyncPipeline(info);
    SyncPipeline p;
    p.name = info.elem.attribute("name").value();
    p.depends = list_attr(info.elem, "depends");
    for (pugi::xml_node s : info.elem.children("syncpipelinestage"))
        p.stages.push_back({opt_attr(s, "order"), opt_attr(s, "before"), opt_attr(s, "after"), text_of(s)});
    vk->syncPipeline.push_back(std::move(p));
}

// ---------------------------------------------------------------------------
// Finishing steps

void BaseGenerator::endFile() {
    // Must run before buildFullExtensionRequirements, which walks the alias lists of fields and
    // flags that this call fills.
    applyExtensionDependency();
    buildFullExtensionRequirements();

    std::vector<std::string_view> apiConstants;
    // Names are collected first, then looked up and added in the order of enumvaluedict. Constants
    // of the video registry are not in this list; they come through
    // VideoStdGenerator::beginFeature.
    for (const auto& [name, group] : registry->enumvaluedict)
        if (group && *group == "API Constants") apiConstants.push_back(name);
    addConstants(apiConstants);
    addVideoCodecs();
    // The leading "1.4." is fixed text: a header version of "300" gives "1.4.300". Nothing derives
    // it from the versions found in the registry.
    vk->headerVersionComplete = "1.4." + vk->headerVersion;

    // A type used as input anywhere is not returned-only.
    auto used_as_input = [this](const std::string& type) {
        // Members and parameters usually name the flags type, not its bits, so clearing a Flags
        // record also clears the bitmask it refers to. A type that the model does not hold is
        // ignored.
        if (Enum* e = vk->enums.find(type)) e->returnedOnly = false;
        if (Bitmask* b = vk->bitmasks.find(type)) b->returnedOnly = false;
        if (Flags* f = vk->flags.find(type)) {
            f->returnedOnly = false;
            if (f->bitmaskName)
                if (Bitmask* b = vk->bitmasks.find(*f->bitmaskName)) b->returnedOnly = false;
        }
    };
    for (auto& entry : vk->structs)
        if (!entry.value.returnedOnly)
            for (const Member& m : entry.value.members) used_as_input(m.type);
    for (auto& entry : vk->commands)
        for (const Param& p : entry.value.params) used_as_input(p.type);

    // Handle ancestry: a handle belongs to the instance or the device its
    // parent chain reaches.
    for (auto& entry : vk->handles) {
        // All parent pointers are set in this first loop, so the second can follow any chain,
        // whatever the order of the handles. A parent name that is not in the model gives null and
        // is caught below.
        Handle& h = entry.value;
        if (h.parentName) h.parent = vk->handles.find(*h.parentName);
    }
    for (auto& entry : vk->handles) {
        Handle& h = entry.value;
        size_t steps = 0;
        // For VkCommandBuffer the walk visits VkCommandPool and then VkDevice, sets device and
        // stops there. Stopping at the first root matters, because VkDevice itself descends from
        // VkInstance. The two roots were marked in genType and skip the loop.
        for (const Handle* up = h.parent; !h.instance && !h.device; up = up->parent) {
            if (!up)
                throw base::Error("Handle " + h.name +
                                  " has neither VkInstance nor VkDevice among its parents");
            // A chain without a repeat visits at most as many handles as the model has, so one
            // step more proves a cycle.
            if (++steps > vk->handles.size())
                throw base::Error("The parents of handle " + h.name + " form a cycle");
            h.instance = up->name == "VkInstance";
            h.device = up->name == "VkDevice";
        }
    }

    std::vector<const Flag*> allStages, allAccesses;
    if (const Bitmask* b = vk->bitmasks.find("VkPipelineStageFlagBits2"))
        for (const Flag& f : b->flags) allStages.push_back(&f);
    if (const Bitmask* b = vk->bitmasks.find("VkAccessFlagBits2"))
        for (const Flag& f : b->flags) allAccesses.push_back(&f);
    // Fills the shared maximal records in place. The sync items without their own support or
    // equivalence already point at them, so these objects must not be replaced.
    vk->syncSupportMax->stages = allStages;
    vk->syncEquivalentMax->stages = allStages;
    vk->syncEquivalentMax->accesses = allAccesses;

    // Comes after all linking, so an override of generate sees the finished model, and before the
    // base class closes its output.
    generate();
    OutputGenerator::endFile();
}

// Follows a chain to its end: with A to B and B to C, A gives C. A name without an alias is
// returned as it is. The result views either the argument or a string in the map, so it is valid
// only while both are unchanged.
std::string_view BaseGenerator::dealias_view(std::string_view name, const AliasMap& map) {
    std::string_view current = name;
    size_t steps = 0;
    while (const std::string* next = map.find(current)) {
        // A chain without a repeat uses each map entry at most once, so more steps than entries
        // means a cycle, which would otherwise loop forever.
        if (++steps > map.size()) throw base::Error("Alias cycle in the registry at " + std::string(name));
        current = *next;
    }
    return current;
}

// Finds the named fields or flags of one group and returns them in the group's own order, each
// once. For items a, b, c and the names c, a and an alias of a, the positions 2, 0, 0 become 0, 2.
// Names that the group lacks are skipped.
template <class Item>
std::vector<Item*> BaseGenerator::named_items(std::vector<Item>& items, const registry::NameList& names,
                                              const AliasMap& aliases, const base::NameIndex<Item*>& index) {
    std::vector<size_t> positions;
    positions.reserve(names.size());
    for (std::string_view n : names) {
        std::string_view canonical = dealias_view(n, aliases);
        Item* const* p = index.find(canonical);
        // The index spans all groups and holds the first field seen under a name, so the pointer
        // is used only if it lies inside this vector. Subtracting is valid just in that case.
        if (p && *p >= items.data() && *p < items.data() + items.size()) {
            positions.push_back(static_cast<size_t>(*p - items.data()));
            continue;
        }
        // Indexed under another group (or not at all): look in this one.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].name == canonical) {
                positions.push_back(i);
                break;
            }
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<Item*> out;
    out.reserve(positions.size());
    for (size_t i : positions) out.push_back(&items[i]);
    return out;
}

// Links extensions to records in both directions, then resolves aliases. The sweeps each run over
// all extensions, and their order matters: the second one decides which fields are unclaimed, so
// the first must have recorded every explicit claim. The alias lists come last, and the struct
// alias index is built from them.
void BaseGenerator::applyExtensionDependency() {
    // Sweep 1: commands, enumerants added to existing groups, flags types,
    // handles.
    for (auto& entry : vk->extensions) {
        Extension& ext = entry.value;
        auto it = featureDictionary.find(ext.name);
        if (it == featureDictionary.end()) continue;
        const registry::FeatureDictionaryEntry& rec = it->second;
        for (const auto& [depends, names] : rec.command)
            for (std::string_view n : names)
                if (Command* c = vk->commands.find(n)) {
                    add_unique(c->extensions, ext.name);
                    add_unique(ext.commands, static_cast<const Command*>(c));
                }
        for (const auto& [depends, byExtends] : rec.enumconstant) {
            for (const auto& [extends, names] : byExtends) {
                // Constants that extend nothing, such as the extension's own version and name
                // constants, belong to no group.
                if (!extends) continue;
                if (Enum* e = vk->enums.find(*extends)) {
                    auto& list = ext.enumFields[*extends];
                    for (EnumField* f : named_items(e->fields, names, enumFieldAliasMap, enumFieldMap)) {
                        add_unique(f->extensions, ext.name);
                        add_unique(e->fieldExtensions, ext.name);
                        add_unique(list, static_cast<const EnumField*>(f));
                    }
                } else if (Bitmask* b = vk->bitmasks.find(*extends)) {
                    auto& list = ext.flagBits[*extends];
                    for (Flag* f : named_items(b->flags, names, flagAliasMap, flagMap)) {
                        add_unique(f->extensions, ext.name);
                        add_unique(b->flagExtensions, ext.name);
                        add_unique(list, static_cast<const Flag*>(f));
                    }
                }
            }
        }
        for (const auto& [depends, byExtends] : rec.bitmask)
            for (const auto& [extends, names] : byExtends)
                for (std::string_view n : names)
                    if (Flags* f = vk->flags.find(n)) {
                        add_unique(f->extensions, ext.name);
                        add_unique(ext.flags, static_cast<const Flags*>(f));
                    }
        for (const auto& [depends, byExtends] : rec.handle)
            for (const auto& [extends, names] : byExtends)
                for (std::string_view n : names)
                    if (Handle* h = vk->handles.find(n)) {
                        add_unique(h->extensions, ext.name);
                        add_unique(ext.handles, static_cast<const Handle*>(h));
                    }
    }

    // Sweep 2: enumeration and bitmask types. A type the extension lists
    // under its own name also owns the fields nobody else claimed.
    for (auto& entry : vk->extensions) {
        Extension& ext = entry.value;
        auto it = featureDictionary.find(ext.name);
        if (it == featureDictionary.end()) continue;
        const registry::FeatureDictionaryEntry& rec = it->second;
        for (const auto& [depends, byExtends] : rec.enum_types) {
            for (const auto& [extends, names] : byExtends) {
                for (std::string_view n : names) {
                    std::string canonical = dealias(n, enumAliasMap);
                    Enum* e = vk->enums.find(canonical);
                    if (!e) continue;
                    add_unique(e->extensions, ext.name);
                    add_unique(ext.enums, static_cast<const Enum*>(e));
                    // Listing a type through an alias links the type to the extension but claims
                    // none of its fields; that takes the canonical name.
                    if (canonical != n) continue;
                    add_unique(e->fieldExtensions, ext.name);
                    for (EnumField& f : e->fields) {
                        // A field is claimed if each extension it has also lists the type itself.
                        // When X and Y both list the enum, X claims a plain field first, and Y may
                        // still join because X is in e->extensions. A field added by Z, which only
                        // extends the enum, stays with Z alone.
                        bool unclaimed =
                            f.extensions.empty() ||
                            std::all_of(f.extensions.begin(), f.extensions.end(), [&](const std::string& x) {
                                return list_contains(e->extensions, x);
                            });
                        if (!unclaimed) continue;
                        add_unique(f.extensions, ext.name);
                        add_unique(ext.enumFields[e->name], static_cast<const EnumField*>(&f));
                    }
                }
            }
        }
        for (const auto& [depends, byExtends] : rec.bitmask) {
            for (const auto& [extends, names] : byExtends) {
                for (std::string_view n : names) {
                    // Turns the flags type into the name of its bits, "VkAccessFlags2" into
                    // "VkAccessFlagBits2". The canonical name is compared with this derived name
                    // below, not with the listed one.
                    std::string bitsName = base::replace_all(n, "Flags", "FlagBits");
                    std::string canonical = dealias(bitsName, bitmaskAliasMap);
                    Bitmask* b = vk->bitmasks.find(canonical);
                    if (!b) continue;
                    add_unique(b->extensions, ext.name);
                    add_unique(ext.bitmasks, static_cast<const Bitmask*>(b));
                    if (canonical != bitsName) continue;
                    add_unique(b->flagExtensions, ext.name);
                    for (Flag& f : b->flags) {
                        // The same rule as for enumeration fields, applied to the extensions of
                        // the bitmask.
                        bool unclaimed =
                            f.extensions.empty() ||
                            std::all_of(f.extensions.begin(), f.extensions.end(), [&](const std::string& x) {
                                return list_contains(b->extensions, x);
                            });
                        if (!unclaimed) continue;
                        add_unique(f.extensions, ext.name);
                        add_unique(ext.flagBits[b->name], static_cast<const Flag*>(&f));
                    }
                }
            }
        }
    }

    // Sweep 3: structures (unions only through the open extension).
    for (auto& entry : vk->extensions) {
        Extension& ext = entry.value;
        auto it = featureDictionary.find(ext.name);
        if (it == featureDictionary.end()) continue;
        // Names are resolved first, so an extension that lists an old alias is credited on the
        // structure it now stands for.
        for (const auto& [depends, byExtends] : it->second.struct_types)
            for (const auto& [extends, names] : byExtends)
                for (std::string_view n : names)
                    if (Struct* s = vk->structs.find(dealias_view(n, structAliasMap))) {
                        add_unique(s->extensions, ext.name);
                        add_unique(ext.structs, static_cast<const Struct*>(s));
                    }
    }

    for (auto& entry : vk->commands) {
        Command& c = entry.value;
        // Parameters end up naming a record that can be looked up in vk->structs directly. The
        // type is replaced by an owned copy because dealias_view could return a view of the string
        // being overwritten.
        for (Param& p : c.params)
            if (structAliasMap.contains(p.type)) p.type = dealias(p.type, structAliasMap);
        // Stays null when no version is named or the named one has no record.
        if (c.legacy)
            c.legacy->version = c.legacyVersionName ? vk->versions.find(*c.legacyVersionName) : nullptr;
    }

    // Every alias joins the record its chain ends at; an alias of a record
    // that is not modelled is dropped.
    auto replay = [](const AliasMap& map, auto&& find) {
        // With A to B and B to C, both A and B are added to the aliases of C, none to B. The order
        // follows the alias map.
        for (const auto& [alias, target] : map)
            if (auto* rec = find(dealias(alias, map))) rec->aliases.push_back(alias);
    };
    replay(structAliasMap, [this](const std::string& n) { return vk->structs.find(n); });
    replay(enumFieldAliasMap, [this](const std::string& n) -> EnumField* {
        EnumField** f = enumFieldMap.find(n);
        return f ? *f : nullptr;
    });
    replay(enumAliasMap, [this](const std::string& n) { return vk->enums.find(n); });
    replay(flagAliasMap, [this](const std::string& n) -> Flag* {
        Flag** f = flagMap.find(n);
        return f ? *f : nullptr;
    });
    replay(bitmaskAliasMap, [this](const std::string& n) { return vk->bitmasks.find(n); });
    replay(flagsAliasMap, [this](const std::string& n) { return vk->flags.find(n); });
    replay(handleAliasMap, [this](const std::string& n) { return vk->handles.find(n); });

    // Has to come after the replay, which fills the alias lists read here. The index stores
    // addresses of records in vk->structs, so those must not move later.
    for (const auto& entry : vk->structs)
        for (const std::string& alias : entry.value.aliases)
            vk->structAliasIndex.try_emplace(alias, &entry.value);
}

// Maps each feature that lists the item to the depends text recorded for it, or to nullopt if it
// had none. With sorted set, features come in name order, otherwise in registry order. An item
// that no feature lists gives an empty result.
DefiningRequirements BaseGenerator::buildDefiningRequirements(std::string_view item, bool sorted) const {
    DefiningRequirements out;
    const std::vector<std::string_view>* listing = itemDefiningExtensions.find(item);
    if (!listing) return out;
    std::vector<std::string_view> names = *listing;
    if (sorted) std::sort(names.begin(), names.end());
    std::string key;
    for (std::string_view n : names) {
        // Builds the key in the form beginFeature used: feature, newline, item. One string is
        // reused for all names.
        key.assign(n).append(1, '\n').append(item);
        auto it = itemRequireSectionDepends.find(key);
        out.try_emplace(
            n, it == itemRequireSectionDepends.end() ? OptString() : OptString(std::string(it->second)));
    }
    return out;
}

// Types and commands are looked up by their map key, fields and flags by name in registry order.
// Aliases get tables of their own, because an alias may be listed by other features than its
// target.
void BaseGenerator::buildFullExtensionRequirements() {
    for (auto& e : vk->commands) e.value.definingRequirements = buildDefiningRequirements(e.key);
    for (auto& e : vk->structs) e.value.definingRequirements = buildDefiningRequirements(e.key);
    for (auto& e : vk->enums) e.value.definingRequirements = buildDefiningRequirements(e.key);
    for (auto& e : vk->bitmasks) e.value.definingRequirements = buildDefiningRequirements(e.key);
    for (auto& e : vk->handles) e.value.definingRequirements = buildDefiningRequirements(e.key);
    for (auto& e : vk->flags) e.value.definingRequirements = buildDefiningRequirements(e.key);

    for (auto& e : vk->enums)
        for (EnumField& f : e.value.fields) {
            f.definingRequirements = buildDefiningRequirements(f.name, false);
            for (const std::string& alias : f.aliases)
                if (itemDefiningExtensions.contains(alias))
                    vk->aliasFieldRequirements.insert_or_assign(alias,
                                                                buildDefiningRequirements(alias, false));
        }
    for (auto& b : vk->bitmasks)
        for (Flag& f : b.value.flags) {
            f.definingRequirements = buildDefiningRequirements(f.name, false);
            for (const std::string& alias : f.aliases)
                if (itemDefiningExtensions.contains(alias))
                    vk->aliasFlagRequirements.insert_or_assign(alias,
                                                               buildDefiningRequirements(alias, false));
        }
    // The five kinds of type alias share one table, keyed by the alias alone.
    for (const AliasMap* map :
         {&structAliasMap, &handleAliasMap, &enumAliasMap, &bitmaskAliasMap, &flagsAliasMap})
        for (const auto& [alias, target] : *map)
            if (itemDefiningExtensions.contains(alias))
                vk->aliasTypeRequirements.insert_or_assign(alias, buildDefiningRequirements(alias, true));
}

// Serves both registries: endFile passes the API constants, and VideoStdGenerator passes those of
// one header together with its name. A name that is unknown or has no value throws, and a constant
// added again replaces the earlier one.
void BaseGenerator::addConstants(const std::vector<std::string_view>& names,
                                 const OptString& videoStdHeader) {
    for (std::string_view name : names) {
        registry::EnumInfo* info = registry->enumdict.find(name);
        if (!info) throw base::Error("Unknown constant " + std::string(name));
        pugi::xml_attribute value = info->elem.attribute("value");
        if (!value) throw base::Error("Constant " + std::string(name) + " has no value");
        Constant c;
        c.name = std::string(name);
        c.type = std::string(info->type);
        c.valueStr = value.value();
        c.value = constant_value(c.valueStr, name);
        c.videoStdHeader = videoStdHeader;
        vk->constants.insert_or_assign(name, std::move(c));
    }
}

// Codecs are handled in the order read, and one that extends another must come after it. It starts
// from the base's profiles, capabilities and formats and then adds to them, while its name and
// value are its own.
void BaseGenerator::addVideoCodecs() {
    pugi::xml_node root = registry->tree()->child("registry");
    for (const registry::VideoCodecElement& c : registry::read_videocodecs(root)) {
        VideoCodec codec;
        codec.name = c.name;
        codec.value = c.value;
        if (c.extend) {
            const VideoCodec* base_ = vk->videoCodecs.find(*c.extend);
            if (!base_)
                throw base::Error("Video codec " + codec.name + " extends " + *c.extend +
                                  ", which is not defined before it");
            // These are copies, so what is added or replaced below does not reach the base codec.
            codec.profiles = base_->profiles;
            codec.capabilities = base_->capabilities;
            codec.formats = base_->formats;
        }
        for (const auto& p : c.profiles) {
            VideoProfiles profiles;
            profiles.name = p.structName;
            for (const auto& m : p.members) {
                VideoProfileMember member;
                member.name = m.name;
                for (const auto& [value, label] : m.values) member.values.insert_or_assign(value, label);
                profiles.members.insert_or_assign(member.name, std::move(member));
            }
            // A profile with the name of an inherited one replaces it whole; their members are not
            // merged.
            codec.profiles.insert_or_assign(profiles.name, std::move(profiles));
        }
        for (const std::string& s : c.capabilities) codec.capabilities.insert_or_assign(s, s);
        for (const auto& f : c.formats) {
            VideoFormat* format = nullptr;
            // A format with a name starts empty and replaces an inherited one of that name. One
            // without a name adds its capabilities and properties to the format given in extend,
            // which must already be in this codec, inherited or defined earlier.
            if (f.name) {
                VideoFormat fresh;
                fresh.name = *f.name;
                fresh.usage = f.usage;
                format = &codec.formats.insert_or_assign(fresh.name, std::move(fresh));
            } else {
                format = codec.formats.find(f.extend.value_or(""));
                if (!format)
                    throw base::Error("Video format of codec " + codec.name + " extends unknown format '" +
                                      f.extend.value_or("") + "'");
            }
            for (const auto& req : f.requiredCaps)
                format->requiredCaps.push_back({req.structName, req.member, req.value});
            for (const std::string& s : f.properties) format->properties.insert_or_assign(s, s);
        }
        std::string name = codec.name;
        vk->videoCodecs.insert_or_assign(name, std::move(codec));
    }
}

// ---------------------------------------------------------------------------
// VideoStdGenerator

VideoStdGenerator::VideoStdGenerator(std::string_view api) : BaseGenerator(api) {}

// Calls OutputGenerator directly and skips BaseGenerator::beginFile, so platforms and tags are not
// read and no further video registry is opened.
void VideoStdGenerator::beginFile(registry::GeneratorOptions* options) {
    OutputGenerator::beginFile(options);
}

// Treats each extension as one header. BaseGenerator::beginFeature is skipped on purpose of
// structure: with no Extension record made, currentExtension stays null and the types get no
// extension or protect, only the header's name.
void VideoStdGenerator::beginFeature(pugi::xml_node interface, bool emit_feature) {
    OutputGenerator::beginFeature(interface, emit_feature);
    if (std::string_view(interface.name()) != "extension")
        throw base::Error("The video registry may only hold extensions, not " +
                          std::string(interface.name()) + " " + interface.attribute("name").value());
    VideoStdHeader header;
    header.name = interface.attribute("name").value();
    header.headerFile = "vk_video/" + header.name + ".h";
    std::vector<std::string_view> constants;
    for (pugi::xml_node require : interface.children("require")) {
        for (pugi::xml_node e : require.children("enum")) {
            std::string_view name = e.attribute("name").value();
            if (e.attribute("value") && base::ends_with(name, "_SPEC_VERSION"))
                header.version = e.attribute("value").value();
            // Only enums with a type attribute become constants, so the version enum is kept as
            // header.version and added here only if it has a type too.
            if (e.attribute("type")) constants.push_back(name);
        }
        for (pugi::xml_node t : require.children("type")) {
            std::string_view name = t.attribute("name").value();
            // "vk_video/<header>.h" names the header it depends on.
            if (base::starts_with(name, "vk_video/") && base::ends_with(name, ".h"))
                header.depends.emplace_back(name.substr(9, name.size() - 11));
        }
    }
    // Taken before the header is moved into the map. genType and genGroup stamp this name on their
    // records until endFeature clears it.
    currentHeader = header.name;
    videoStd->headers.insert_or_assign(header.name, std::move(header));
    addConstants(constants, currentHeader);
}

void VideoStdGenerator::endFeature() {
    currentHeader.reset();
    BaseGenerator::endFeature();
}

// The base class makes the record and this method then adds the header to it, so the lookup has to
// follow the base call. Categories other than struct and union need no header.
void VideoStdGenerator::genType(registry::TypeInfo& info, std::string_view name, registry::OptName alias) {
    BaseGenerator::genType(info, name, alias);
    std::string_view category = info.elem.attribute("category").value();
    if (category != "struct" && category != "union") return;
    if (alias) throw base::Error("The video registry aliases structure " + std::string(name));
    if (!currentHeader) throw base::Error("Video structure " + std::string(name) + " is outside any header");
    if (Struct* s = vk->structs.find(name)) s->videoStdHeader = currentHeader;
}

void VideoStdGenerator::genGroup(registry::GroupInfo& info, std::string_view name, registry::OptName alias) {
    BaseGenerator::genGroup(info, name, alias);
    if (alias) throw base::Error("The video registry aliases enumeration " + std::string(name));
    if (!currentHeader)
        throw base::Error("Video enumeration " + std::string(name) + " is outside any header");
    // A group of type bitmask gets past this point without a header name, since only enumerations
    // are looked up.
    if (Enum* e = vk->enums.find(name)) e->videoStdHeader = currentHeader;
}

namespace {
[[noreturn]] void not_in_video(std::string_view what, std::string_view name) {
    throw base::Error("The video registry cannot define " + std::string(what) + " " + std::string(name));
}
}  // namespace

// This and the following overrides throw because endFile hands over only enumerations, structures
// and constants. An item of another kind would otherwise vanish without notice.
void VideoStdGenerator::genCmd(registry::CmdInfo&, std::string_view name, registry::OptName) {
    not_in_video("command", name);
}
void VideoStdGenerator::genSpirv(registry::SpirvInfo&, std::string_view name, registry::OptName) {
    not_in_video("SPIR-V item", name);
}
void VideoStdGenerator::genFormat(registry::FormatInfo&, std::string_view name, registry::OptName) {
    not_in_video("format", name);
}
void VideoStdGenerator::genSyncStage(registry::SyncStageInfo& info) { not_in_video("sync stage", info.name); }
void VideoStdGenerator::genSyncAccess(registry::SyncAccessInfo& info) {
    not_in_video("sync access", info.name);
}
void VideoStdGenerator::genSyncPipeline(registry::SyncPipelineInfo& info) {
    not_in_video("sync pipeline", info.name);
}

// Moves the results out of vk, which is spent afterwards. BaseGenerator::endFile is skipped, so
// none of its linking steps runs for video types and generate is not called. The headers are
// already in videoStd from beginFeature.
void VideoStdGenerator::endFile() {
    videoStd->enums = std::move(vk->enums);
    videoStd->structs = std::move(vk->structs);
    videoStd->constants = std::move(vk->constants);
    OutputGenerator::endFile();
}

// ---------------------------------------------------------------------------
// Building

std::unique_ptr<VulkanObject> buildVulkanObject(std::string_view target_api, const std::string& registry_path,
                                                bool video) {
    // Comes first, ahead of the options, generator and registry, so that the whole build runs with
    // the heap prepared.
    prepare_heap_for_model();
    BaseGeneratorOptions options(
        target_api, video ? std::optional<std::string>(video_registry_path(registry_path)) : std::nullopt);
    // The registry is given pointers to the options and the generator, so both are declared before
    // it and outlive it.
    BaseGenerator generator(target_api);
    registry::Registry reg(&generator, &options);
    reg.loadFile(registry_path);
    reg.apiGen();
    // The generator gives up the model only after apiGen has run endFile. Its own maps still point
    // into the records, but they are not used again.
    std::unique_ptr<VulkanObject> vk = std::move(generator.vk);
    // Both steps work on the finished model and come before it is returned, so callers, the cache
    // among them, receive it with the defaults in place.
    _bakeDefaultVersionsIfMissing(*vk);
    _bakeDefaultPropertiesIfMissing(*vk);
    return vk;
}

std::shared_ptr<const VulkanObject> initVulkanObject(std::string_view target_api,
                                                     const std::optional<std::string>& alternative_xml,
                                                     bool video) {
    // Holds one model, the latest. The path is compared as requested, before it is resolved, so no
    // path and an explicit path to the same file count as different requests. Access takes no
    // lock, so calls must not overlap between threads.
    struct Memo {
        std::string api;
        std::optional<std::string> path;
        bool video = false;
        std::shared_ptr<const VulkanObject> model;
    };
#if defined(__SANITIZE_ADDRESS__)
    static Memo memo;
#else
    // Never destroyed: freeing a model of a million allocations at exit
    // costs a fresh process milliseconds for nothing. Sanitizer builds
    // free it, so its leaks and lifetime faults stay visible.
    static Memo& memo = *new Memo;
#endif
    // A model with the video standard also serves requests without it.
    if (memo.model && memo.api == target_api && memo.path == alternative_xml && (memo.video || !video))
        return memo.model;
    std::string path = resolve_registry_path(alternative_xml);
    std::shared_ptr<const VulkanObject> model = loadOrBuildVulkanObject(target_api, path, video);
    // Reached only when loading or building succeeded; if that throws, the earlier memo remains.
    // Replacing it does not harm callers that still hold the old model, since they share its
    // ownership.
    memo = Memo{std::string(target_api), alternative_xml, video, model};
    return model;
}

}  // namespace caplume::model
