/*
 * Turns a parsed registry document into dictionaries that map names to records for types,
 * enumerant groups, enumerants, commands, versions, extensions and the smaller sections. Both
 * loadFile and loadText end in loadElementTree, which takes over the document and runs parseTree.
 * That pass first removes and merges elements, then fills the dictionaries section by section,
 * with groups before the versions and extensions that add enumerants to them. Records hold node
 * handles into the document and names interned in the registry's arena, so neither outlives the
 * Registry. The first definition of a name wins; later ones are dropped, mostly with a warning.
 */
#include "registry/registry.h"

#include <cstring>

#include "base/error.h"
#include "base/file_io.h"
#include "registry/xml_util.h"

namespace caplume::registry {

namespace {

// A tag or attribute name equals a literal (inline; no library call).
template <size_t N>
bool name_is(const char* s, const char (&lit)[N]) {
    // N counts the literal's terminating zero, so the whole name has to match and not just a
    // prefix. The loop stops at the first difference and so never reads past the end of a shorter
    // name: "req" against "require" ends at index 3.
    for (size_t i = 0; i < N; ++i)
        if (s[i] != lit[i]) return false;
    return true;
}

// Overwrites the attribute in place or appends it, so an element never gets the same attribute
// twice. The length is passed along because the view need not end in a zero.
void set_attr(pugi::xml_node n, const char* name, std::string_view value) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) a = n.append_attribute(name);
    a.set_value(value.data(), value.size());
}

// Python-style int() of a decimal attribute ("12", "-3"); 0 when absent.
long long decimal_attr(pugi::xml_node n, const char* name) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) return 0;
    std::string_view s = a.value();
    std::string_view t = s;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    bool neg = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        neg = t.front() == '-';
        t.remove_prefix(1);
    }
    // Eighteen digits stay below 2^63, so the loop below cannot overflow. An attribute that is
    // present but empty, or holds only a sign, is an error, unlike an absent one, which gives 0.
    // The message quotes the value as written, blanks included.
    if (t.empty() || t.size() > 18)
        throw base::Error("invalid literal for int() with base 10: '" + std::string(s) + "'");
    long long v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            throw base::Error("invalid literal for int() with base 10: '" + std::string(s) + "'");
        v = v * 10 + (c - '0');
    }
    return neg ? -v : v;
}

// Two absent attributes count as equal unless `required` is set, and an attribute on one side only
// is a difference. With `required`, both sides must have it.
bool same_attr(pugi::xml_node a, pugi::xml_node b, const char* key, bool required = false) {
    pugi::xml_attribute x = a.attribute(key);
    if (required && !x) return false;
    pugi::xml_attribute y = b.attribute(key);
    if (!x || !y) return !x && !y;
    return std::strcmp(x.value(), y.value()) == 0;
}

// Whether a second definition of an enumerant agrees with the first. Each
// way of giving a value counts only when the first definition uses it:
// two definitions by different `value`s must not agree merely because
// neither has an `offset` or an `alias`.
bool same_enum_definition(pugi::xml_node first, pugi::xml_node second) {
    // An enumerant that extends a group never agrees with one that has no `extends`, even if their
    // values are the same.
    if (!same_attr(first, second, "extends")) return false;
    if (same_attr(first, second, "value", true) || same_attr(first, second, "bitpos", true)) return true;
    // An offset means nothing without its extension number and sign, so all three must agree:
    // offset 0 of extension 2 and offset 0 of extension 3 are different values.
    // registerFeatureEnums fills in a missing extnumber before it registers an extension's
    // enumerant, so that number is there to compare.
    if (same_attr(first, second, "offset", true) && same_attr(first, second, "extnumber") &&
        same_attr(first, second, "dir"))
        return true;
    return same_attr(first, second, "alias", true);
}

}  // namespace

// An element without `api` or `profile`, or with an empty one, fits any request. If the element
// names one and the caller gave none, there is nothing to compare with, and this throws instead of
// guessing. The attribute is compared as a whole string, not as a comma-separated list.
bool matchAPIProfile(OptName api, OptName profile, pugi::xml_node elem) {
    std::string_view elem_api = elem.attribute("api").value();
    if (!elem_api.empty()) {
        if (!api)
            throw base::Error("No API requested, but 'api' attribute is present with value '" +
                              std::string(elem_api) + "'");
        if (*api != elem_api) return false;
    }
    std::string_view elem_profile = elem.attribute("profile").value();
    if (!elem_profile.empty()) {
        if (!profile)
            throw base::Error("No profile requested, but 'profile' attribute is present with value '" +
                              std::string(elem_profile) + "'");
        if (*profile != elem_profile) return false;
    }
    return true;
}

// Folds each internal feature into the first public feature, in document order, that depends on it
// directly or through others, then removes the internal element. An internal feature on which no
// public one depends stays as it is. Only features that name a matching API take part.
void mergeInternalFeatures(pugi::xml_node root, std::string_view apiName) {
    struct Feature {
        pugi::xml_node elem;
        std::string name;
        bool internal;
        std::vector<std::string> deps;
        std::string bad_depends;  // a depends with "," (reported when used)
    };
    std::vector<Feature> features;
    std::unordered_map<std::string, size_t> by_name;
    for (pugi::xml_node f : root.children("feature")) {
        OptName api = attr(f, "api");
        if (!api || !apiNameMatch(apiName, api)) continue;
        Feature feat{f,
                     f.attribute("name").value(),
                     std::string_view(f.attribute("apitype").value()) == "internal",
                     {},
                     {}};
        std::string_view depends = f.attribute("depends").value();
        if (depends.find(',') != std::string_view::npos) {
            feat.bad_depends = std::string(depends);
        } else {
            // Splits on '+' and trims each part, so "A + B" gives the names A and B, and empty
            // parts are dropped.
            while (!depends.empty()) {
                size_t plus = depends.find('+');
                std::string_view part = depends.substr(0, plus);
                while (!part.empty() && (part.front() == ' ' || part.front() == '\t' || part.front() == '\n'))
                    part.remove_prefix(1);
                while (!part.empty() && (part.back() == ' ' || part.back() == '\t' || part.back() == '\n'))
                    part.remove_suffix(1);
                if (!part.empty()) feat.deps.emplace_back(part);
                if (plus == std::string_view::npos) break;
                depends.remove_prefix(plus + 1);
            }
        }
        // emplace keeps the first index if two features share a name, so the dependency walk
        // follows the first.
        by_name.emplace(feat.name, features.size());
        features.push_back(std::move(feat));
    }

    auto deps_of = [&](const Feature& f) -> const std::vector<std::string>& {
        if (!f.bad_depends.empty())
            throw base::Error(
                "Feature " + f.name + " has depends=\"" + f.bad_depends +
                "\": dependencies of core features must be joined with '+' (AND), not ',' (OR)");
        return f.deps;
    };
    // Depth-first over the dependency graph, each feature visited once, so
    // cycles end.
    auto depends_on = [&](size_t start, const std::string& target) {
        std::vector<bool> visited(features.size(), false);
        std::vector<size_t> stack{start};
        visited[start] = true;
        while (!stack.empty()) {
            size_t i = stack.back();
            stack.pop_back();
            for (const std::string& d : deps_of(features[i])) {
                // The name is compared before it is looked up. A dependency that is not among the
                // collected features is otherwise a dead end, not an error.
                if (d == target) return true;
                auto it = by_name.find(d);
                // A feature is marked when it is pushed, not when it is popped, so it cannot be on
                // the stack twice.
                if (it != by_name.end() && !visited[it->second]) {
                    visited[it->second] = true;
                    stack.push_back(it->second);
                }
            }
        }
        return false;
    };

    for (size_t i = 0; i < features.size(); ++i) {
        if (!features[i].internal) continue;
        for (size_t j = 0; j < features.size(); ++j) {
            if (features[j].internal || !depends_on(j, features[i].name)) continue;
            pugi::xml_node target = features[j].elem;
            // The copies go after the target's own children, grouped by tag: all require blocks
            // first, then deprecate, then remove.
            for (const char* tag : {"require", "deprecate", "remove"})
                for (pugi::xml_node block : features[i].elem.children(tag)) target.append_copy(block);
            // Removing the node invalidates this elem handle, so the break has to follow: another
            // round of the inner loop could copy from a removed element. Later walks may still
            // pass through this feature, because names and dependencies were copied into strings
            // beforehand.
            root.remove_child(features[i].elem);
            break;
        }
    }
}

// A null generator or null options is replaced by a default that the registry owns. Objects passed
// in are kept as plain pointers and must stay alive while the registry uses them. Registry,
// generator and options are then linked to one another, so each can be reached from the others.
Registry::Registry(OutputGenerator* generator, GeneratorOptions* options) {
    if (!generator) {
        own_gen_ = std::make_unique<OutputGenerator>();
        generator = own_gen_.get();
    }
    if (!options) {
        own_opts_ = std::make_unique<GeneratorOptions>();
        own_opts_->apiname = std::string(defaultConventions().xml_api_name());
        own_opts_->conventions = makeConventions(defaultConventions().xml_api_name());
        options = own_opts_.get();
    }
    gen = generator;
    genOpts = options;
    gen->registry = this;
    gen->genOpts = options;
    options->registry = this;
    // This is copied once, so changing the option afterwards does not affect parseTree. The API
    // name, in contrast, is read from the options when parsing starts.
    mergeInternalApis = options->mergeInternalApis;
}

Registry::~Registry() = default;

// Copies a name into memory owned by the registry and returns a view of the copy. The view has no
// terminating zero, and equal texts interned twice get two copies.
std::string_view Registry::intern(std::string_view s) {
    // A missing attribute gives an empty view with a null pointer.
    if (s.empty()) return std::string_view("", 0);
    // Blocks never move or grow, so views handed out earlier stay valid; growing arena_ moves only
    // the pointers to the blocks. With 4 bytes left, a 10-byte name starts a new block of 65536
    // bytes, and the old 4 are given up. A text longer than a block gets one of exactly its size.
    if (s.size() > arena_left_) {
        size_t size = std::max<size_t>(64 * 1024, s.size());
        arena_.push_back(std::make_unique<char[]>(size));
        arena_next_ = arena_.back().get();
        arena_left_ = size;
    }
    char* p = arena_next_;
    std::memcpy(p, s.data(), s.size());
    arena_next_ += s.size();
    arena_left_ -= s.size();
    return {p, s.size()};
}

// Takes ownership because the records made by parseTree are handles into this document and are
// only usable while it exists.
void Registry::loadElementTree(std::unique_ptr<pugi::xml_document> document) {
    tree_ = std::move(document);
    parseTree();
}

void Registry::loadFile(const std::string& path, std::string_view what) {
    std::unique_ptr<pugi::xml_document> doc = load_registry_document(path, what);
    // Set only after loading has succeeded, so if loading throws, the registry keeps its previous
    // file name and tree.
    filename = path;
    loadElementTree(std::move(doc));
}

void Registry::loadText(std::string_view text) { loadElementTree(parse_registry_text(text)); }

// The generator must not be null, since there is no fallback here as in the constructor. Its
// options are not set either; that is left to beginFile.
void Registry::setGenerator(OutputGenerator* generator) {
    gen = generator;
    gen->setRegistry(this);
}

template <class T>
T* Registry::addElementInfo(pugi::xml_node elem, std::string_view name, InfoDict<T>& dict, const char* kind) {
    // Returns the new record, or null when the name already has one, whether or not the two
    // definitions agree. Callers have to check the result before filling in further fields.
    auto [rec, added] = dict.add_with(
        name, [this](std::string_view n) { return intern(n); }, elem);
    if (added) return rec;
    // Only enumerants may be repeated silently, because several versions or extensions can list
    // the same one with the same value. For every other kind a second definition is reported, and
    // the first stays in force.
    bool agrees = std::strcmp(kind, "enum") == 0 && same_enum_definition(rec->elem, elem);
    if (!agrees) gen->logMsg("warn", "Attempt to redefine", name, "(this should not happen)");
    return nullptr;
}

void Registry::addEnumValue(pugi::xml_node enumElem, OptName groupName, std::string_view enumName,
                            std::string_view interned) {
    // The record made by addElementInfo already holds an interned name, and that view is used
    // again as the key here. It is empty for a repeated enumerant, and then the name is interned
    // afresh if a key is needed.
    auto key = [&](std::string_view n) { return interned.empty() ? intern(n) : interned; };
    // The alias is recorded on every call, so if an enumerant is listed more than once, the last
    // alias stands.
    if (pugi::xml_attribute alias = enumElem.attribute("alias")) {
        std::string_view target = alias.value();
        auto [v, added] = aliasdict.try_emplace_with(enumName, key);
        *v = intern(target);
    }
    // A group named by its alias is replaced by the group it stands for. If GKHR is an alias of G,
    // an enumerant listed once under each name is stored under G both times and passes the check
    // below.
    if (groupName) {
        if (const std::string_view* target = aliasdict.find(*groupName)) groupName = *target;
    }
    auto [existing, added] = enumvaluedict.try_emplace_with(enumName, key);
    if (added) {
        *existing = groupName ? OptName(intern(*groupName)) : std::nullopt;
        return;
    }
    // An enumerant belongs to one group, or to none, for good. Listing it first without a group
    // and later with one is also a conflict.
    if (*existing != groupName)
        throw base::Error("Inconsistent registry: enumerant " + std::string(enumName) + " belongs to group " +
                          std::string(groupName.value_or("None")) + " and to group " +
                          std::string(existing->value_or("None")));
}

// Registers the enumerants that a version or extension defines in its require blocks. The caller
// must have set the number and version in `fi` first, because they are written into the elements
// here, and the groups must already be in groupdict.
void Registry::registerFeatureEnums(FeatureInfo& fi, bool extension) {
    const std::string extnumber = std::to_string(fi.number);
    const std::string_view supported = extension ? fi.elem.attribute("supported").value() : "";
    for (pugi::xml_node require = fi.elem.first_child(); require; require = require.next_sibling()) {
        if (!name_is(require.name(), "require")) continue;
        for (pugi::xml_node e = require.first_child(); e; e = e.next_sibling()) {
            if (!name_is(e.name(), "enum")) continue;
            // One pass over the attributes: what the enumerant is, and the
            // stamps it may already carry.
            std::string_view name;
            OptName extends;
            // Becomes true only for a non-empty value, bitpos or alias. An enumerant given by
            // `offset` is not covered by this and is taken up through its `extends`.
            bool defines = false;
            pugi::xml_attribute a_extnumber, a_extname, a_supported, a_version;
            for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
                const char* an = a.name();
                if (name_is(an, "name"))
                    name = a.value();
                else if (name_is(an, "extends"))
                    extends = std::string_view(a.value());
                else if (name_is(an, "value") || name_is(an, "bitpos") || name_is(an, "alias"))
                    defines |= *a.value() != 0;
                else if (name_is(an, "extnumber"))
                    a_extnumber = a;
                else if (name_is(an, "extname"))
                    a_extname = a;
                else if (name_is(an, "supported"))
                    a_supported = a;
                else if (name_is(an, "version"))
                    a_version = a;
            }
            // Works on the handle found in the pass above, so an existing attribute is overwritten
            // and a missing one appended without searching the element again.
            auto stamp = [&](pugi::xml_attribute& a, const char* attr_name, std::string_view value) {
                if (!a) a = e.append_attribute(attr_name);
                a.set_value(value.data(), value.size());
            };
            if (extends) {
                if (extension) {
                    // An extnumber already in the document is kept, since it decides the value:
                    // offset 3 with extnumber 12 is 1000011003 whichever extension lists it. The
                    // extension name and the supported list are overwritten in any case.
                    if (!a_extnumber) stamp(a_extnumber, "extnumber", extnumber);
                    stamp(a_extname, "extname", fi.name);
                    stamp(a_supported, "supported", supported);
                } else {
                    stamp(a_version, "version", fi.version);
                }
                // The copy has to come after the stamping, so that the enumerant inside the group
                // carries the same attributes as the original. The record in enumdict still refers
                // to the original element in the require block.
                if (GroupInfo* group = groupdict.find(*extends)) {
                    group->elem.append_copy(e);
                } else {
                    // An unknown group is only a warning. The enumerant is still registered below
                    // under the group name it gave.
                    gen->logMsg("warn", "NO matching group", *extends, "for enum", name, "found");
                }
            } else if (!defines) {
                continue;  // a plain reference
            }
            // For a repeated enumerant info is null, but addEnumValue still runs, because it also
            // checks that the group has not changed.
            EnumInfo* info = addElementInfo(e, name, enumdict, "enum");
            addEnumValue(e, extends, name, info ? info->name : std::string_view());
        }
    }
}

// Fills the dictionaries from the tree. The order matters: aliases of types must be known before
// enumerants resolve their groups, and groups must exist before versions and extensions append to
// them.
void Registry::parseTree() {
    if (!tree_) throw base::Error("Tree not initialized!");
    pugi::xml_node reg = tree_->document_element();
    const std::string api = genOpts->apiname.value_or("");

    // Stripping and merging come before any record is made, because both remove elements and a
    // record pointing to a removed element would be left with a dead handle. Merging also has to
    // precede the feature loop, so that the merged require blocks are registered with their new
    // owner.
    stripNonmatchingAPIs(reg, api);
    if (mergeInternalApis) mergeInternalFeatures(reg, api);
    aliasdict.clear();
    enumvaluedict.clear();
    // Room for a registry of today's size without rehashing.
    typedict.reserve(4096);
    enumdict.reserve(8192);
    cmddict.reserve(1024);
    aliasdict.reserve(2048);
    enumvaluedict.reserve(8192);

    for (pugi::xml_node types : reg.children("types")) {
        for (pugi::xml_node t : types.children("type")) {
            std::string_view name = t.attribute("name").value();
            // The name can be an attribute, a child element or, for a function pointer, a child of
            // its prototype. It is copied into the attribute so that later code finds it in one
            // place, and is then read back from there.
            if (name.empty()) {
                name = text_view(t.child("name"));
                if (name.empty()) name = text_view(t.child("proto").child("name"));
                if (name.empty()) throw base::Error("Type without a name!");
                set_attr(t, "name", name);
                name = t.attribute("name").value();
            }
            addElementInfo(t, name, typedict, "type");
            // The alias is recorded even when the type itself was a redefinition and got no
            // record.
            if (pugi::xml_attribute alias = t.attribute("alias"))
                *aliasdict.try_emplace_with(name, [this](std::string_view n) { return intern(n); }).first =
                    intern(alias.value());
        }
    }

    // All groups are entered before the features are read, because registerFeatureEnums looks them
    // up by name to append to them.
    for (pugi::xml_node enums : reg.children("enums"))
        addElementInfo(enums, enums.attribute("name").value(), groupdict, "group");

    for (pugi::xml_node enums : reg.children("enums")) {
        std::string_view group = enums.attribute("name").value();
        // addEnumValue swaps a group name for its alias target. A group that shares its name with
        // a type alias would have its enumerants filed under another group, so parsing stops here.
        if (aliasdict.contains(group))
            throw base::Error("Inconsistent registry: enumerant group " + std::string(group) +
                              " has the name of a type alias");
        // Only the presence of the attribute counts, not what it says.
        const bool required = static_cast<bool>(enums.attribute("type"));
        for (pugi::xml_node e = enums.first_child(); e; e = e.next_sibling()) {
            if (!name_is(e.name(), "enum")) continue;
            std::string_view name = e.attribute("name").value();
            EnumInfo* info = addElementInfo(e, name, enumdict, "enum");
            // A redefined enumerant has no record of its own, so the flag set by its first
            // definition is left alone.
            if (info) info->required = required;
            addEnumValue(e, group, name, info ? info->name : std::string_view());
        }
    }

    // Alias commands are only collected in this loop and resolved afterwards, since an alias may
    // stand in the document before the command it names.
    std::vector<pugi::xml_node> alias_commands;
    for (pugi::xml_node commands : reg.children("commands")) {
        for (pugi::xml_node c : commands.children("command")) {
            std::string_view name = c.attribute("name").value();
            if (name.empty()) {
                name = text_view(c.child("proto").child("name"));
                if (name.empty()) throw base::Error("Command without a name!");
                set_attr(c, "name", name);
                name = c.attribute("name").value();
            }
            addElementInfo(c, name, cmddict, "command");
            if (pugi::xml_attribute alias = c.attribute("alias")) {
                *aliasdict.try_emplace_with(name, [this](std::string_view n) { return intern(n); }).first =
                    intern(alias.value());
                alias_commands.push_back(c);
            }
        }
    }
    // An alias command is given the signature of the command it names, so
    // that later stages see its parameters; it keeps its own name and export.
    for (pugi::xml_node c : alias_commands) {
        std::string_view name = c.attribute("name").value();
        std::string_view target_name = c.attribute("alias").value();
        CmdInfo* info = cmddict.find(name);
        CmdInfo* target = cmddict.find(target_name);
        // Without a target the alias keeps its own element, so it stays known by name but has no
        // signature.
        if (!target) {
            gen->logMsg("warn", "No matching command", target_name, "for alias", name);
            continue;
        }
        if (!info || info->elem != c) continue;  // a redefinition: the first definition stays
        // The clone goes into a separate scratch document, so the registry tree does not gain a
        // second command element. The record points into that document from here on, so it has to
        // live as long as the records do.
        pugi::xml_node clone = scratch_.append_copy(target->elem);
        // The clone still carries the target's name in its prototype. The temporary string
        // supplies the terminating zero that the setter needs and a view does not promise.
        if (pugi::xml_node proto_name = clone.child("proto").child("name"))
            proto_name.text().set(std::string(name).c_str());
        set_attr(clone, "name", name);
        set_attr(clone, "alias", target->name);
        // The clone starts with the target's `export`. It has to be replaced by the alias's own
        // value, or removed when the alias has none, or the alias would take over an export it
        // never declared.
        if (pugi::xml_attribute exp = c.attribute("export")) {
            set_attr(clone, "export", exp.value());
        } else {
            clone.remove_attribute("export");
        }
        info->elem = clone;
    }

    for (pugi::xml_node f : reg.children("feature")) {
        FeatureInfo* fi = addElementInfo(f, f.attribute("name").value(), apidict, "feature");
        // A second feature of the same name is skipped as a whole, including the enumerants in its
        // require blocks.
        if (!fi) continue;
        fi->sortorder = static_cast<int>(decimal_attr(f, "sortorder"));
        fi->category = "VERSION";
        // For a version, `version` is its full name and `versionNumber` the number as text, for
        // example "1.1", which is what the sort compares. The extension number is 0, as versions
        // have none.
        fi->version = fi->name;
        fi->versionNumber = f.attribute("number").value();
        fi->number = 0;
        // Blocks merged in from internal features are children of this element by now and are
        // collected along with its own.
        for (pugi::xml_node d : f.children("deprecate")) fi->deprecates.push_back(d);
        registerFeatureEnums(*fi, false);
    }

    for (pugi::xml_node exts : reg.children("extensions")) {
        for (pugi::xml_node x : exts.children("extension")) {
            // Every extension element goes into this list in document order, even one whose name
            // is already taken and which gets no record.
            extensions.push_back(x);
            FeatureInfo* fi = addElementInfo(x, x.attribute("name").value(), extdict, "extension");
            if (!fi) continue;
            fi->is_extension = true;
            fi->sortorder = static_cast<int>(decimal_attr(x, "sortorder"));
            std::string_view n = fi->name;
            // The category is the part between the first two underscores: in "VK_KHR_surface" they
            // are at 2 and 6, so substr(3, 3) gives "KHR". With one underscore it is everything
            // after it, and with none the category is left unset.
            size_t u1 = n.find('_');
            if (u1 != std::string_view::npos) {
                size_t u2 = n.find('_', u1 + 1);
                fi->category =
                    n.substr(u1 + 1, u2 == std::string_view::npos ? std::string_view::npos : u2 - u1 - 1);
            }
            fi->version = "0";
            fi->versionNumber = "0";
            fi->number = decimal_attr(x, "number");
            // An extension that does not say where it is supported counts as disabled, not as
            // supported everywhere.
            pugi::xml_attribute sup = x.attribute("supported");
            fi->supported = sup ? std::string_view(sup.value()) : std::string_view("disabled");
            registerFeatureEnums(*fi, true);
        }
    }

    // The remaining sections define no aliases and add nothing to other dictionaries, so their
    // order is free. Repeated names are handled by addElementInfo, and its result is not needed.
    for (pugi::xml_node s : reg.children("spirvextensions"))
        for (pugi::xml_node e : s.children("spirvextension"))
            addElementInfo(e, e.attribute("name").value(), spirvextdict, "spirvextension");
    for (pugi::xml_node s : reg.children("spirvcapabilities"))
        for (pugi::xml_node e : s.children("spirvcapability"))
            addElementInfo(e, e.attribute("name").value(), spirvcapdict, "spirvcapability");
    for (pugi::xml_node s : reg.children("formats"))
        for (pugi::xml_node e : s.children("format"))
            addElementInfo(e, e.attribute("name").value(), formatsdict, "format");
    for (pugi::xml_node s : reg.children("sync")) {
        for (pugi::xml_node e : s.children("syncstage"))
            addElementInfo(e, e.attribute("name").value(), syncstagedict, "syncstage");
        for (pugi::xml_node e : s.children("syncaccess"))
            addElementInfo(e, e.attribute("name").value(), syncaccessdict, "syncaccess");
        for (pugi::xml_node e : s.children("syncpipeline"))
            addElementInfo(e, e.attribute("name").value(), syncpipelinedict, "syncpipeline");
    }
}

}  // namespace caplume::registry
