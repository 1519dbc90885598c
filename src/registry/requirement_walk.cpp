// The requirement walk of the Registry: selection and ordering of versions
// and extensions, marking of what they require, removal, clean-up of
// references to unrequired items, and the emission walk that calls the
// output generator in a fixed order.
#include <algorithm>
#include <unordered_set>

#include "registry/dependency_grammar.h"
#include "registry/registry.h"
#include "registry/xml_util.h"

namespace caplume::registry {

namespace {

// Deep enough for any real registry; a hostile chain of references ends in
// an error rather than exhausting the stack.
constexpr int kMaxDepth = 4000;

// Reuses an attribute that is already there, so repeated calls leave one attribute of that name
// rather than duplicates.
void set_attr(pugi::xml_node n, const char* name, std::string_view value) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) a = n.append_attribute(name);
    a.set_value(value.data(), value.size());
}

// Compares whole items of a comma-separated list, without trimming spaces. For "a,b,c" and "b",
// the first comma is at 1, "a" differs, two characters are dropped, and "b" matches in "b,c". An
// empty list counts as one empty item.
bool list_contains(std::string_view list, std::string_view item) {
    while (true) {
        size_t comma = list.find(',');
        if (list.substr(0, comma) == item) return true;
        if (comma == std::string_view::npos) return false;
        list.remove_prefix(comma + 1);
    }
}

// An empty option is replaced by kNoMatch, because an empty regular expression would by itself
// match at the start of every name.
base::Regex compile(const std::string& pattern) { return base::Regex(pattern.empty() ? kNoMatch : pattern); }

// Counts nested calls in a counter that the caller owns. Type marking and the three emission
// methods all share depth_, so the limit applies to their combined nesting.
struct DepthGuard {
    DepthGuard(int& depth, std::string_view name) : depth_(depth) {
        if (++depth_ > kMaxDepth) {
            // The destructor does not run for an object whose constructor throws, so the increment
            // is undone here to keep the counter balanced.
            --depth_;
            throw base::Error("Registry references nest too deeply at " + std::string(name));
        }
    }
    ~DepthGuard() { --depth_; }
    int& depth_;
};

}  // namespace

// A tag or attribute name equals a literal (inline; no library call).
template <size_t N>
bool name_is(const char* s, const char (&lit)[N]) {
    // N includes the literal's terminating zero, so "types" does not match "type": the fifth
    // character compares 's' with zero. The loop stops at the first difference and so never reads
    // beyond the end of s.
    for (size_t i = 0; i < N; ++i)
        if (s[i] != lit[i]) return false;
    return true;
}

// Parses the require elements of a feature on the first call and returns the cached blocks
// afterwards. The spans in the blocks point into feature.requireItems, so that vector must not
// grow or be reallocated once this method has returned.
std::vector<RequireBlock>& Registry::requireBlocks(FeatureInfo& feature) {
    if (feature.requireBlocksRead) return feature.requireBlocks;
    feature.requireBlocksRead = true;
    // All items of the feature go into one vector (types, enums, commands
    // of each block in turn); the blocks get their spans once it is full.
    struct Offsets {
        // Start index of each kind within the shared vector, plus the end. A first block with 2
        // types, 1 enum and 3 commands gives 0, 2, 3, 6. Indexes stay valid when the vector
        // reallocates, pointers would not.
        size_t types, enums, commands, end;
    };
    std::vector<Offsets> offsets;
    std::vector<RequireItem>& items = feature.requireItems;
    // Enums and commands are collected aside because a block may mix the three tags in any order,
    // while each span needs its items to be adjacent. Types go straight into the shared vector.
    std::vector<RequireItem> enums, commands;
    for (pugi::xml_node require = feature.elem.first_child(); require; require = require.next_sibling()) {
        if (!name_is(require.name(), "require")) continue;
        RequireBlock block;
        block.elem = require;
        block.depends = attr(require, "depends");
        enums.clear();
        commands.clear();
        Offsets o{items.size(), 0, 0, 0};
        for (pugi::xml_node c = require.first_child(); c; c = c.next_sibling()) {
            const char* tag = c.name();
            RequireItem item;
            item.elem = c;
            if (name_is(tag, "type")) {
                item.name = c.attribute("name").value();
                // The lookup result is kept even when it is null. Users of the item test info,
                // then cast it to the record type that belongs to its span.
                item.info = typedict.find(item.name);
                items.push_back(item);
            } else if (name_is(tag, "enum")) {
                // One pass over the attributes picks up all three values. For alias only its
                // presence is kept, which later decides whether an unknown name is reported as an
                // error.
                for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
                    const char* an = a.name();
                    if (name_is(an, "name"))
                        item.name = a.value();
                    else if (name_is(an, "extends"))
                        item.extends = std::string_view(a.value());
                    else if (name_is(an, "alias"))
                        item.has_alias = true;
                }
                item.info = enumdict.find(item.name);
                enums.push_back(item);
            } else if (name_is(tag, "command")) {
                item.name = c.attribute("name").value();
                item.info = cmddict.find(item.name);
                commands.push_back(item);
            }
        }
        o.enums = items.size();
        items.insert(items.end(), enums.begin(), enums.end());
        o.commands = items.size();
        items.insert(items.end(), commands.begin(), commands.end());
        o.end = items.size();
        offsets.push_back(o);
        feature.requireBlocks.push_back(block);
    }
    // The vector has its final size here, so pointers into it can be handed out.
    const RequireItem* base = items.data();
    for (size_t i = 0; i < offsets.size(); ++i) {
        const Offsets& o = offsets[i];
        RequireBlock& b = feature.requireBlocks[i];
        // Each length is the difference of neighbouring offsets. With 0, 2, 3, 6 the types span
        // starts at 0 with 2 items, the enums at 2 with 1, and the commands at 3 with 3.
        b.types = {base + o.types, o.enums - o.types};
        b.enums = {base + o.enums, o.commands - o.enums};
        b.commands = {base + o.commands, o.end - o.commands};
    }
    return feature.requireBlocks;
}

// Collects once what a type refers to: four attributes, and the names in nested type and enum
// elements with their looked-up records. The nested references go into pools shared by all types,
// and the record keeps only its range in each pool.
TypeRefs& Registry::typeRefs(TypeInfo& info) {
    TypeRefs& r = info.refs;
    if (r.built) return r;
    r.built = true;
    for (pugi::xml_attribute a = info.elem.first_attribute(); a; a = a.next_attribute()) {
        const char* an = a.name();
        if (name_is(an, "category"))
            r.category = a.value();
        else if (name_is(an, "alias"))
            r.alias = a.value();
        else if (name_is(an, "requires"))
            r.requires_ = a.value();
        else if (name_is(an, "bitvalues"))
            r.bitvalues = a.value();
    }
    // Ranges are stored as begin and count because the pools keep growing as other items are read.
    // Nothing in the loop below reads another item's references, so the entries of this type stay
    // adjacent.
    r.types.begin = static_cast<uint32_t>(type_ref_pool_.size());
    r.enums.begin = static_cast<uint32_t>(enum_ref_pool_.size());
    pugi::xml_node root = info.elem;
    for (pugi::xml_node c = root.first_child(); c; c = next_in_walk(root, c)) {
        if (c.type() != pugi::node_element) continue;
        const char* tag = c.name();
        if (name_is(tag, "type")) {
            std::string_view n = text_view(c);
            // A name that is not in the dictionary is stored with a null record, and marking later
            // falls back to a lookup by name, which reports it.
            type_ref_pool_.emplace_back(n, typedict.find(n));
        } else if (name_is(tag, "enum")) {
            std::string_view n = text_view(c);
            enum_ref_pool_.emplace_back(n, enumdict.find(n));
        }
    }
    // If the pool held 10 entries before the walk and 13 after it, the range is begin 10, count 3.
    r.types.count = static_cast<uint32_t>(type_ref_pool_.size()) - r.types.begin;
    r.enums.count = static_cast<uint32_t>(enum_ref_pool_.size()) - r.enums.begin;
    return r;
}

// The command counterpart of typeRefs. It appends to the same type pool, so marking or emitting a
// command can grow the pool that a type's loop is reading.
CmdRefs& Registry::cmdRefs(CmdInfo& info) {
    CmdRefs& r = info.refs;
    if (r.built) return r;
    r.built = true;
    r.alias = info.elem.attribute("alias").value();
    r.types.begin = static_cast<uint32_t>(type_ref_pool_.size());
    pugi::xml_node root = info.elem;
    for (pugi::xml_node c = root.first_child(); c; c = next_in_walk(root, c)) {
        if (c.type() == pugi::node_element && name_is(c.name(), "type")) {
            std::string_view n = text_view(c);
            type_ref_pool_.emplace_back(n, typedict.find(n));
        }
    }
    r.types.count = static_cast<uint32_t>(type_ref_pool_.size()) - r.types.begin;
    return r;
}

// A negative value means undecided, 0 means skipped and 1 means used. The stored answer does not
// remember api and profile, so it holds for one run only; fillFeatureDictionary resets it, and
// requireFeatures then reuses the fresh answer.
bool Registry::blockPasses(RequireBlock& block, OptName api, OptName profile) {
    if (block.passes < 0)
        block.passes = matchAPIProfile(api, profile, block.elem) && requireDependsSatisfied(block.elem);
    return block.passes == 1;
}

// Looks the name up among the versions first, then among the extensions, and accepts the record
// only if it stands for this very element.
std::vector<RequireBlock>& Registry::blocksOf(pugi::xml_node interface, std::string_view featurename) {
    FeatureInfo* fi = apidict.find(featurename);
    if (!fi) fi = extdict.find(featurename);
    if (fi && fi->elem == interface) return requireBlocks(*fi);
    // An element that is not an indexed feature: read it afresh.
    loose_feature_ = std::make_unique<FeatureInfo>(interface, featurename);
    return requireBlocks(*loose_feature_);
}

// An extension that was removed from the default set still counts as supported, so a require block
// that depends on it is not dropped because of the removal. The answer is meaningful only after
// apiGen has filled both maps.
bool Registry::dependsSupported(std::string_view name) const {
    return genFeatures.contains(name) || removedExtensionNames.contains(name);
}

bool Registry::requireDependsSatisfied(pugi::xml_node require) {
    std::string_view depends = require.attribute("depends").value();
    // A missing, empty or blank depends attribute sets no condition, and the expression parser is
    // not called for it.
    if (depends.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) return true;
    try {
        return evaluateDependency(depends, [this](std::string_view n) { return dependsSupported(n); });
    } catch (const DependencyParseError&) {
        gen->logMsg("warn", "requireDependsSatisfied: parse error");
        // An expression that cannot be parsed leaves the block out, and the run goes on with a
        // warning.
        return false;
    }
}

// Records the names of each passing block, grouped by the block's depends expression. Types are
// also grouped by category and structextends, and enums by the group they extend. It must run
// before requireFeatures, because it is what discards the block decisions of an earlier run.
void Registry::fillFeatureDictionary(pugi::xml_node interface, std::string_view featurename, OptName api,
                                     OptName profile) {
    FeatureDictionaryEntry& rec = gen->featureDictionary[intern(featurename)];
    // Starts from an empty entry, so that filling the same feature again does not append its names
    // twice.
    rec = FeatureDictionaryEntry{};
    // Passes the text through intern before it becomes a map key, and keeps "no value" as a key of
    // its own, distinct from an empty string.
    auto key_of = [this](OptName v) -> OptName { return v ? OptName(intern(*v)) : std::nullopt; };
    for (RequireBlock& block : blocksOf(interface, featurename)) {
        block.passes = -1;  // decided afresh for this run
        if (!blockPasses(block, api, profile)) continue;
        OptName depends = key_of(block.depends);
        for (const RequireItem& t : block.types) {
            TypeInfo* info = static_cast<TypeInfo*>(t.info);
            if (!info) {
                gen->logMsg("warn", "fillFeatureDictionary: NOT filling for", t.name);
                continue;
            }
            // The dictionary files an alias under what its final target is.
            size_t steps = 0;
            // Follows aliases to the last type. If A aliases B and B aliases C, the category and
            // structextends come from C, but the name recorded below is still A.
            while (true) {
                std::string_view alias = typeRefs(*info).alias;
                if (alias.empty()) break;
                TypeInfo* next = typedict.find(alias);
                if (!next) gen->logMsg("error", "Missing alias", alias);
                // A chain without repetition cannot have more steps than there are types, so a
                // higher count proves a cycle.
                if (++steps > typedict.size())
                    throw base::Error("Alias cycle among types at " + std::string(t.name));
                info = next;
            }
            DependsExtendsMap* by_depends = rec.types(typeRefs(*info).category);
            if (!by_depends) {
                // A type without a known category (a plain C type, a
                // platform header name) has no place in the dictionary.
                gen->logMsg("warn", "fillFeatureDictionary: no category for", t.name);
                continue;
            }
            ExtendsMap& by_extends = (*by_depends)[depends];
            OptName extends = attr(info->elem, "structextends");
            NameList* names = nullptr;
            // The existing keys are compared by text first, so intern is needed only when the key
            // is new.
            for (auto& kv : by_extends)
                if (kv.first == extends) names = const_cast<NameList*>(&kv.second);
            if (!names) names = &by_extends[key_of(extends)];
            names->push_back(t.name);
        }
        if (!block.enums.empty()) {
            ExtendsMap& by_extends = rec.enumconstant[depends];
            for (const RequireItem& e : block.enums) {
                // An unknown name is reported only when the enum is not an alias. The name is
                // recorded in either case if logging returns.
                if (!e.has_alias && !e.info) gen->logMsg("error", e.name, "is not a known name");
                NameList* names = nullptr;
                for (auto& kv : by_extends)
                    if (kv.first == e.extends) names = const_cast<NameList*>(&kv.second);
                if (!names) names = &by_extends[key_of(e.extends)];
                names->push_back(e.name);
            }
        }
        for (const RequireItem& c : block.commands) {
            if (!c.info) gen->logMsg("error", c.name, "is not a known name");
            rec.command[depends].push_back(c.name);
        }
    }
}

// Marks everything in the passing blocks, and through the mark methods everything those items
// need. Types use the record found while the block was read; one without a record goes by name, so
// that markTypeRequired can report it.
void Registry::requireFeatures(pugi::xml_node interface, std::string_view featurename, OptName api,
                               OptName profile) {
    for (RequireBlock& block : blocksOf(interface, featurename)) {
        if (!blockPasses(block, api, profile)) continue;
        for (const RequireItem& t : block.types) {
            if (t.info)
                markTypeInfoRequired(*static_cast<TypeInfo*>(t.info), true);
            else
                markTypeRequired(t.name, true);
        }
        for (const RequireItem& e : block.enums) markEnumRequired(e.name, true);
        for (const RequireItem& c : block.commands) markCmdRequired(c.name, true);
    }
}

// Writes deprecation data into the records of types, enums and commands, and directly into the XML
// for struct members. Names are looked up in the whole registry, so an item is annotated whether
// or not it is required.
void Registry::deprecateFeatures(pugi::xml_node interface, std::string_view featurename, OptName api,
                                 OptName profile) {
    const bool by_version = genOpts->conventions ? genOpts->conventions->is_api_version_name(featurename)
                                                 : isApiVersionName(featurename);
    for (pugi::xml_node block : interface.children("deprecate")) {
        if (!matchAPIProfile(api, profile, block)) continue;
        OptName link = attr(block, "explanationlink");
        // Compares the new supersededby with the stored one before overwriting it. Naming the same
        // successor twice is accepted, while a different or absent one is reported. Commands are
        // passed in with this check switched off.
        auto apply = [&](BaseInfo& info, pugi::xml_node child, const char* kind, bool check_superseded) {
            OptName superseded = attr(child, "supersededby");
            const auto& previous = info.supersededby();
            if (check_superseded && previous && (!superseded || *previous != *superseded))
                gen->logMsg("error", kind, info.name, "is already superseded by", *previous,
                            "and cannot be superseded by", superseded);
            Deprecation& d = info.deprecation_mut();
            d.supersededby = superseded ? std::optional<std::string>(std::string(*superseded)) : std::nullopt;
            // Only one version is kept, so a later one replaces it, while extensions accumulate in
            // a list. The order of the selected features therefore decides which version remains.
            if (by_version) {
                d.deprecatedbyversion = std::string(featurename);
            } else {
                d.deprecatedbyextensions.emplace_back(featurename);
            }
            d.deprecatedlink = link ? std::optional<std::string>(std::string(*link)) : std::nullopt;
        };
        auto missing = [&](std::string_view name) {
            gen->logMsg("error", name, "is tagged for deprecation but not present in registry");
        };
        for (pugi::xml_node t : block.children("type")) {
            std::string_view name = t.attribute("name").value();
            // Enum groups are searched before types, so when a name exists as both, the group's
            // record receives the deprecation.
            BaseInfo* info = groupdict.find(name);
            if (!info) info = typedict.find(name);
            if (!info)
                missing(name);
            else
                apply(*info, t, "Type", true);
        }
        for (pugi::xml_node e : block.children("enum")) {
            std::string_view name = e.attribute("name").value();
            if (EnumInfo* info = enumdict.find(name))
                apply(*info, e, "Enum", true);
            else
                missing(name);
        }
        for (pugi::xml_node c : block.children("command")) {
            std::string_view name = c.attribute("name").value();
            if (CmdInfo* info = cmddict.find(name))
                apply(*info, c, "Command", false);
            else
                missing(name);
        }
        for (pugi::xml_node f : block.children("feature")) {
            std::string_view struct_name = f.attribute("struct").value();
            std::string_view member_name = f.attribute("name").value();
            TypeInfo* info = typedict.find(struct_name);
            if (!info)
                gen->logMsg("error", "Structure", struct_name, "of deprecated member", member_name,
                            "is not present in registry");
            pugi::xml_node member = child_with_name(info->elem, "member", member_name);
            if (!member)
                gen->logMsg("error", "Member", member_name, "of", struct_name,
                            "is tagged for deprecation but not present in registry");
            std::string_view previous = member.attribute("deprecated").value();
            // The value "true" is what this method writes itself, so several features may
            // deprecate the same member; any other value is reported as a conflict.
            if (!previous.empty() && previous != "true")
                gen->logMsg("error", "Member", member_name, "of", struct_name,
                            "already has deprecated =", previous);
            set_attr(member, "deprecated", "true");
        }
    }
}

// Applies remove blocks by api and profile alone; a depends attribute on them is not evaluated
// here.
void Registry::removeFeatures(pugi::xml_node interface, std::string_view featurename, OptName api,
                              OptName profile) {
    for (pugi::xml_node block : interface.children("remove"))
        if (matchAPIProfile(api, profile, block)) markRequired(featurename, block, false);
}

void Registry::markRequired(std::string_view, pugi::xml_node block, bool required) {
    for (pugi::xml_node t : block.children("type")) markTypeRequired(t.attribute("name").value(), required);
    for (pugi::xml_node e : block.children("enum")) markEnumRequired(e.attribute("name").value(), required);
    for (pugi::xml_node c : block.children("command")) markCmdRequired(c.attribute("name").value(), required);
}

void Registry::markTypeRequired(std::string_view name, bool required) {
    TypeInfo* info = typedict.find(name);
    if (!info) {
        // Names containing ".h" are taken for header names, which need no type record, so they and
        // empty names are passed over without a warning.
        if (!name.empty() && name.find(".h") == std::string_view::npos)
            gen->logMsg("warn", "type:", name, "IS NOT DEFINED");
        return;
    }
    markTypeInfoRequired(*info, required);
}

// Marks a type and, the first time it is required, everything it refers to. Clearing the flag
// affects this type alone: its dependencies stay required, since others may use them.
void Registry::markTypeInfoRequired(TypeInfo& info, bool required) {
    // Dependencies are marked once per type: marking only ever adds
    // requirements during tagging, and the flag ends reference cycles.
    if (required && !info.dependencies_marked) {
        // Set before the recursion, so that two structures referring to each other end at the
        // second visit.
        info.dependencies_marked = true;
        DepthGuard guard(depth_, info.name);
        TypeRefs& r = typeRefs(info);
        for (std::string_view dep : {r.requires_, r.alias})
            if (!dep.empty() && dep != info.name) markTypeRequired(dep, true);
        // The pools grow during recursion: entries are copied, not referenced.
        for (uint32_t i = r.types.begin; i < r.types.begin + r.types.count; ++i) {
            // The lookup result from typeRefs is used directly. A null record goes through the
            // lookup by name, which decides whether a warning is due.
            auto [dep, dep_info] = type_ref_pool_[i];
            // A structure that points to its own type lists itself here.
            if (dep == info.name) continue;
            if (dep_info)
                markTypeInfoRequired(*dep_info, true);
            else
                markTypeRequired(dep, true);
        }
        for (uint32_t i = r.enums.begin; i < r.enums.begin + r.enums.count; ++i)
            markEnumRequired(enum_ref_pool_[i].first, true);
        // A flags type also brings in the type that holds its bit values, which it names only in
        // this attribute.
        if (!r.bitvalues.empty()) markTypeRequired(r.bitvalues, true);
    }
    info.required = required;
}

// Sets the flag on an enum and on each enum along its alias chain, for removal as well: clearing
// A, an alias of B, clears B too. Removal also takes the elements out of the document, so a group
// printed later no longer contains them.
void Registry::markEnumRequired(std::string_view name, bool required) {
    std::vector<std::string_view> seen;  // alias chains are short; this ends cycles
    while (true) {
        EnumInfo* info = enumdict.find(name);
        if (!info) {
            gen->logMsg("warn", "markEnumRequired:", name, "IS NOT DEFINED");
            return;
        }
        // Elements are removed only when the flag changes from set to clear, so a second remove
        // block for the same enum does not search for them again.
        if (!required && info->required) {
            // An enum that extends a group is taken out of that group only; one without extends is
            // taken out of every enums element that lists it.
            if (info->extends) {
                removeGroupEnum(*info->extends, info->name);
            } else {
                removeEnumEverywhere(info->name);
            }
        }
        info->required = required;
        // Read after the removal on purpose: forgetGroupEnum may have moved the record to a copied
        // element and read its attributes again.
        OptName alias = info->alias;
        if (!alias || alias->empty()) return;
        seen.push_back(info->name);
        if (std::find(seen.begin(), seen.end(), *alias) != seen.end()) return;
        name = *alias;
    }
}

// Marks a command and, when requiring it, the types it uses. Clearing a command leaves its types
// alone, because other commands may need them. With requireCommandAliases set, the alias chain
// receives the same value, whether that is true or false.
void Registry::markCmdRequired(std::string_view name, bool required) {
    std::vector<std::string_view> seen;
    while (true) {
        CmdInfo* info = cmddict.find(name);
        if (!info) {
            gen->logMsg("warn", "command:", name, "IS NOT DEFINED");
            return;
        }
        info->required = required;
        CmdRefs& r = cmdRefs(*info);
        if (required) {
            // The bounds belong to this command's finished range, so entries that marking appends
            // to the pool do not lengthen the loop.
            for (uint32_t i = r.types.begin; i < r.types.begin + r.types.count; ++i) {
                auto [dep, dep_info] = type_ref_pool_[i];
                if (dep_info)
                    markTypeInfoRequired(*dep_info, true);
                else
                    markTypeRequired(dep, true);
            }
        }
        // Command aliases are separate declarations, not C aliases, so the
        // aliased command is marked only on request.
        if (!genOpts->requireCommandAliases || r.alias.empty()) return;
        seen.push_back(info->name);
        if (std::find(seen.begin(), seen.end(), r.alias) != seen.end()) return;
        name = r.alias;
    }
}

// Maps an enum name to all its elements under the enums tags, since a name can occur in several.
// It is built at the first removal and not again, so elements must leave the document through
// forgetGroupEnum to keep it accurate.
void Registry::buildGroupEnumIndex() {
    if (group_enum_index_built_) return;
    group_enum_index_built_ = true;
    for (pugi::xml_node enums : tree_->document_element().children("enums"))
        for (pugi::xml_node e : enums.children("enum"))
            group_enum_index_[intern(e.attribute("name").value())].push_back(e);
}

// Takes one enum element out of the document, the index and, if necessary, its info record. The
// element itself must go last, because name is a view of its attribute text and the index is
// searched with it.
void Registry::forgetGroupEnum(pugi::xml_node node) {
    std::string_view name = node.attribute("name").value();
    // An info record that points at the element keeps a detached copy, so
    // that it stays readable after the element leaves the document.
    if (EnumInfo* info = enumdict.find(name); info && info->elem == node) {
        info->elem = scratch_.append_copy(node);
        // The attribute values held by the record refer to the old element, so they are read again
        // from the copy.
        info->read_attributes();
    }
    auto it = group_enum_index_.find(name);
    if (it != group_enum_index_.end()) {
        auto& nodes = it->second;
        nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
    }
    node.parent().remove_child(node);
}

void Registry::removeGroupEnum(std::string_view groupName, std::string_view enumName) {
    GroupInfo* group = groupdict.find(groupName);
    if (!group) {
        gen->logMsg("warn", "markEnumRequired: Cannot remove enum", enumName, "from nonexistent group",
                    groupName);
        return;
    }
    buildGroupEnumIndex();
    auto it = group_enum_index_.find(enumName);
    if (it != group_enum_index_.end()) {
        for (pugi::xml_node n : it->second) {
            if (n.parent() == group->elem) {
                forgetGroupEnum(n);
                // Returning at once is required: forgetGroupEnum has just erased an entry from the
                // vector this loop runs over.
                return;
            }
        }
    }
    gen->logMsg("warn", "markEnumRequired: Cannot remove enum", enumName, "not found in group", groupName);
}

void Registry::removeEnumEverywhere(std::string_view enumName) {
    buildGroupEnumIndex();
    auto it = group_enum_index_.find(enumName);
    if (it == group_enum_index_.end() || it->second.empty()) {
        gen->logMsg("warn", std::string("markEnumRequired: ") + std::string(enumName) +
                                ") not found in any <enums> tag");
        return;
    }
    // Works on a copy, because each call of forgetGroupEnum erases from the indexed vector.
    std::vector<pugi::xml_node> nodes = it->second;
    for (pugi::xml_node n : nodes) forgetGroupEnum(n);
}

// Shortens structextends, successcodes and errorcodes to names that are still required. It relies
// on final required flags, so it runs after the removal pass and before anything is emitted.
void Registry::stripUnsupportedAPIs() {
    // Rebuilds the list from the items whose record is required. With B not required, "A,B,C"
    // becomes "A,C"; if nothing is left, the attribute stays with an empty value.
    auto strip = [](pugi::xml_node elem, const char* attribute, auto& dict) {
        pugi::xml_attribute a = elem.attribute(attribute);
        if (!a) return;
        std::string_view list = a.value();
        std::string kept;
        bool stripped = false;
        bool first = true;
        while (true) {
            size_t comma = list.find(',');
            std::string_view item = list.substr(0, comma);
            auto* info = dict.find(item);
            if (info && info->required) {
                // The comma depends on whether an item was kept before, not on the position in the
                // list, so dropping the first item leaves no leading comma.
                if (!first) kept += ',';
                kept += item;
                first = false;
            } else {
                stripped = true;
            }
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
        // The list is a view of this attribute's text, so the value is replaced only after the
        // loop has finished with it.
        if (stripped) a.set_value(kept.c_str());
    };
    for (TypeInfo& t : typedict) strip(t.elem, "structextends", typedict);
    for (CmdInfo& c : cmddict) {
        strip(c.elem, "successcodes", enumdict);
        strip(c.elem, "errorcodes", enumdict);
    }
}

// Inverts structextends: for each parent structure it lists the required structures that may
// extend it. It comes after stripUnsupportedAPIs, so parents that are not required have already
// left the lists.
void Registry::tagValidExtensionStructs() {
    for (TypeInfo& t : typedict) {
        if (!t.required || typeRefs(t).category != "struct") continue;
        pugi::xml_attribute ext = t.elem.attribute("structextends");
        if (!ext) continue;
        std::string_view list = ext.value();
        while (true) {
            size_t comma = list.find(',');
            std::string_view parent = list.substr(0, comma);
            // An emptied list names no parent.
            if (!parent.empty()) {
                auto* names = validextensionstructs.find(parent);
                if (!names) names = validextensionstructs.try_emplace(intern(parent)).first;
                names->push_back(t.name);
            }
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
    }
    // Sorting by name makes the result independent of the order of types in the registry.
    for (auto& [parent, names] : validextensionstructs) std::sort(names.begin(), names.end());
}

// Decides for each value of an enum group whether it belongs in the output and notes it as
// required="true" on the element. The extension test comes first, then the version test; a value
// with neither attribute is included.
void Registry::tagGroupEnums(GroupInfo& group) {
    const std::optional<std::string>& defaultExtensions = genOpts->defaultExtensions;
    std::vector<std::string_view> aliases;
    for (pugi::xml_node e = group.elem.first_child(); e; e = e.next_sibling()) {
        if (!name_is(e.name(), "enum")) continue;
        OptName name, extname, version, supported, alias;
        bool extends = false;
        pugi::xml_attribute required_attr;
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            const char* an = a.name();
            if (name_is(an, "name"))
                name = a.value();
            else if (name_is(an, "extname"))
                extname = a.value();
            else if (name_is(an, "version"))
                version = a.value();
            else if (name_is(an, "supported"))
                supported = a.value();
            else if (name_is(an, "alias"))
                alias = a.value();
            else if (name_is(an, "extends"))
                extends = true;
            else if (name_is(an, "required"))
                required_attr = a;
        }
        bool required = false;
        if (extname) {
            // The value qualifies if its supported list names the default extensions, or if
            // addExtensions matches its extension.
            if (defaultExtensions && list_contains(supported.value_or(""), *defaultExtensions)) {
                required = true;
            } else if (regAddExtensions_->match(*extname)) {
                required = true;
            }
            if (required) {
                // A value of a removed extension is dropped unless it carries an extends
                // attribute; such a value goes on to the next test.
                if (removedExtensionNames.contains(*extname) && !extends) {
                    required = false;
                } else if (genFeatures.contains(*extname)) {
                    // Its require block was skipped or a remove block cleared it.
                    EnumInfo* info = enumdict.find(name.value_or(""));
                    if (info && !info->required) required = false;
                }
            }
        } else if (version) {
            required = regEmitVersions_->match(*version).has_value();
        } else {
            required = true;
        }
        if (required) {
            if (!required_attr) required_attr = e.append_attribute("required");
            required_attr.set_value("true", 4);
            if (alias && !alias->empty()) aliases.push_back(*alias);
        }
    }
    // The second pass is needed because an alias can only be written if its target is, and the
    // target may stand earlier in the group than the alias.
    if (aliases.empty()) return;
    // The binary search below needs sorted names.
    std::sort(aliases.begin(), aliases.end());
    for (pugi::xml_node e : group.elem.children("enum")) {
        if (!std::binary_search(aliases.begin(), aliases.end(),
                                std::string_view(e.attribute("name").value())))
            continue;
        pugi::xml_attribute a = e.attribute("required");
        if (!a) a = e.append_attribute("required");
        a.set_value("true", 4);
    }
}

// Dispatches by kind to the emission of one named item. Dependencies ask without explicit_request
// and are ignored when requireDepends is off, so only what a feature lists itself is then emitted.
// Unknown names are skipped silently.
void Registry::generateFeature(std::string_view fname, ItemKind ftype, bool explicit_request) {
    if (!explicit_request && !genOpts->requireDepends) return;
    switch (ftype) {
        case ItemKind::Type:
            if (TypeInfo* f = typedict.find(fname)) generateType(*f, fname);
            return;
        case ItemKind::Command: {
            CmdInfo* f = cmddict.find(fname);
            if (!f || !f->required || f->declared) return;
            // Set before the alias and types are followed, which ends cycles. It is also set while
            // emitFeatures_ is false, so an item first reached through a feature that is not
            // emitted will not appear under a later one either.
            f->declared = true;
            DepthGuard guard(depth_, fname);
            CmdRefs& r = cmdRefs(*f);
            OptName alias = r.alias.empty() ? std::nullopt : OptName(r.alias);
            if (alias) generateFeature(*alias, ItemKind::Command);
            if (genOpts->requireDepends) {
                for (uint32_t i = r.types.begin; i < r.types.begin + r.types.count; ++i) {
                    auto [dep, dep_info] = type_ref_pool_[i];
                    if (dep_info) generateType(*dep_info, dep);
                }
            }
            // Called after the alias and the types, so the generator sees what the command depends
            // on first.
            if (emitFeatures_) gen->genCmd(*f, fname, alias);
            return;
        }
        case ItemKind::Enum:
            if (EnumInfo* f = enumdict.find(fname)) generateEnum(*f, fname);
            return;
    }
}

// Emits a required enum at most once, after the enum it aliases.
void Registry::generateEnum(EnumInfo& f, std::string_view fname) {
    if (!f.required || f.declared) return;
    f.declared = true;
    DepthGuard guard(depth_, fname);
    // An empty alias is treated as none, so the generator receives either a real name or no value.
    OptName alias = f.alias && !f.alias->empty() ? f.alias : std::nullopt;
    if (alias) generateFeature(*alias, ItemKind::Enum);
    if (emitFeatures_) gen->genEnum(f, fname, alias);
}

// Emits a type at most once, in dependency order: alias, requires, nested types, nested enums,
// then the type itself. An enum type is emitted as its group instead.
void Registry::generateType(TypeInfo& f, std::string_view fname) {
    if (!f.required || f.declared) return;
    f.declared = true;  // before the dependencies, so that cycles end
    DepthGuard guard(depth_, fname);
    TypeRefs& r = typeRefs(f);
    OptName alias = r.alias.empty() ? std::nullopt : OptName(r.alias);
    if (alias) generateFeature(*alias, ItemKind::Type);
    if (!r.requires_.empty()) generateFeature(r.requires_, ItemKind::Type);
    // These calls skip generateFeature and its requireDepends test, so the test is made here.
    if (genOpts->requireDepends) {
        for (uint32_t i = r.types.begin; i < r.types.begin + r.types.count; ++i) {
            auto [dep, dep_info] = type_ref_pool_[i];
            if (dep_info) generateType(*dep_info, dep);
        }
        for (uint32_t i = r.enums.begin; i < r.enums.begin + r.enums.count; ++i) {
            auto [dep, dep_info] = enum_ref_pool_[i];
            if (dep_info) generateEnum(*dep_info, dep);
        }
    }
    if (r.category == "enum") {
        // An alias has no separate group to look up: the group of its target is used and passed on
        // under the alias's own name.
        GroupInfo* group = groupdict.find(alias ? *alias : fname);
        if (!group) {
            gen->logMsg("warn", "Skipping enum type", fname, ": No matching enumerant group");
            return;
        }
        // For an alias the tagging is left to the target type, whose group it is.
        if (!alias) tagGroupEnums(*group);
        if (emitFeatures_) gen->genGroup(*group, fname, alias);
        return;
    }
    if (emitFeatures_) gen->genType(f, fname, alias);
    // The type with the bit values follows its flags type, unlike the dependencies above, which
    // come before.
    if (r.category == "bitmask" && !r.bitvalues.empty()) generateFeature(r.bitvalues, ItemKind::Type);
}

// Goes through all blocks, including those that did not pass. The required flag is the filter: an
// item from a skipped block still comes out here if something else required it.
void Registry::generateRequiredInterface(pugi::xml_node interface) {
    for (const RequireBlock& block : blocksOf(interface, interface.attribute("name").value())) {
        for (const RequireItem& t : block.types)
            if (t.info) generateType(*static_cast<TypeInfo*>(t.info), t.name);
        for (const RequireItem& e : block.enums)
            if (e.info && (!e.extends || e.extends->empty()))
                generateEnum(*static_cast<EnumInfo*>(e.info), e.name);
        for (const RequireItem& c : block.commands)
            if (c.info) generateFeature(c.name, ItemKind::Command, true);
    }
}

// Runs the whole generation: selects versions and extensions, marks requirements, applies
// removals, cleans up references and then calls the generator. The steps depend on this order,
// since each reads flags or maps that the earlier ones leave behind.
void Registry::apiGen() {
    if (!tree_) throw base::Error("Tree not initialized!");
    const OptName api = genOpts->apiname ? OptName(*genOpts->apiname) : std::nullopt;
    const OptName profile = genOpts->profile ? OptName(*genOpts->profile) : std::nullopt;
    base::Regex regVersions = compile(genOpts->versions);
    // These two expressions are members because tagGroupEnums uses them again during emission; the
    // others are needed only in this method.
    regEmitVersions_.emplace(compile(genOpts->emitversions));
    regAddExtensions_.emplace(compile(genOpts->addExtensions));
    base::Regex regRemoveExtensions = compile(genOpts->removeExtensions);
    base::Regex regEmitExtensions = compile(genOpts->emitExtensions);
    base::Regex regEmitSpirv = compile(genOpts->emitSpirv);
    base::Regex regEmitFormats = compile(genOpts->emitFormats);
    const OptName defaultExtensions =
        genOpts->defaultExtensions ? OptName(*genOpts->defaultExtensions) : std::nullopt;

    genFeatures.clear();
    removedExtensionNames.clear();
    features_.clear();

    bool apiMatch = false;
    for (FeatureInfo& fi : apidict) {
        if (!apiNameMatch(api, attr(fi.elem, "api"))) continue;
        apiMatch = true;
        if (!regVersions.match(fi.name)) continue;
        // A version can be selected without being emitted. If versions matches 1.0 and 1.1 but
        // emitversions only 1.1, the items of 1.0 are marked and declared, and just those of 1.1
        // are written.
        fi.emit = regEmitVersions_->match(fi.name).has_value();
        genFeatures.try_emplace(fi.name, &fi);
    }
    if (!apiMatch) gen->logMsg("warn", "No matching API versions found!");

    std::vector<FeatureInfo*> exts;
    exts.reserve(extdict.size());
    for (FeatureInfo& ei : extdict) exts.push_back(&ei);
    // Extensions are ordered by number, and the stable sort keeps registry order where numbers are
    // equal.
    std::stable_sort(exts.begin(), exts.end(),
                     [](const FeatureInfo* a, const FeatureInfo* b) { return a->number < b->number; });
    for (FeatureInfo* ei : exts) {
        OptName supported = attr(ei->elem, "supported");
        bool include = apiNameMatch(defaultExtensions, supported);
        const bool by_default = include;
        // A match here replaces the default decision instead of adding to it, so the extension
        // must also support the requested API.
        if (regAddExtensions_->match(ei->name)) include = apiNameMatch(api, supported);
        if (regRemoveExtensions.match(ei->name)) {
            include = false;
            // Only extensions that the default set would have included are remembered as removed.
            // That map lets dependency expressions still count them as present and lets
            // tagGroupEnums drop their values.
            if (by_default) removedExtensionNames.try_emplace(ei->name, true);
        }
        if (!include) continue;
        ei->emit = regEmitExtensions.match(ei->name).has_value();
        genFeatures.try_emplace(ei->name, ei);
    }

    for (SpirvInfo& s : spirvextdict) s.emit = regEmitSpirv.match(s.name).has_value();
    for (SpirvInfo& s : spirvcapdict) s.emit = regEmitSpirv.match(s.name).has_value();
    for (FormatInfo& f : formatsdict) f.emit = regEmitFormats.match(f.name).has_value();

    for (auto& [name, fi] : genFeatures) features_.push_back(fi);
    // The order set here governs marking, removal and emission alike.
    if (genOpts->sortProcedure) genOpts->sortProcedure(features_);

    // Pass 1: tag what every selected feature requires and deprecates.
    for (FeatureInfo* f : features_) {
        // Has to precede requireFeatures, which reuses the block decisions made here. All features
        // are already selected, so a depends expression may name one that comes later in the list.
        fillFeatureDictionary(f->elem, f->name, api, profile);
        requireFeatures(f->elem, f->name, api, profile);
        deprecateFeatures(f->elem, f->name, api, profile);
    }
    // Pass 2: removals come after all requirements, so they win.
    for (FeatureInfo* f : features_) removeFeatures(f->elem, f->name, api, profile);

    stripUnsupportedAPIs();
    tagValidExtensionStructs();

    // Pass 3: emission.
    gen->beginFile(genOpts);
    for (FeatureInfo* f : features_) {
        // Read by the generate methods: with false they still follow dependencies and set the
        // declared flags but do not pass items to the generator.
        emitFeatures_ = f->emit;
        // The generator is told about features that are not emitted as well, with the flag as
        // second argument, and receives a matching endFeature for each.
        gen->beginFeature(f->elem, f->emit);
        generateRequiredInterface(f->elem);
        gen->endFeature();
    }
    for (SpirvInfo& s : spirvextdict)
        if (s.emit) gen->genSpirv(s, s.name, std::nullopt);
    for (SpirvInfo& s : spirvcapdict)
        if (s.emit) gen->genSpirv(s, s.name, std::nullopt);
    for (FormatInfo& f : formatsdict)
        if (f.emit) gen->genFormat(f, f.name, std::nullopt);
    // Synchronization items have no emit flag tested here, so all of them are passed on.
    for (SyncStageInfo& s : syncstagedict) gen->genSyncStage(s);
    for (SyncAccessInfo& s : syncaccessdict) gen->genSyncAccess(s);
    for (SyncPipelineInfo& s : syncpipelinedict) gen->genSyncPipeline(s);
    gen->endFile();
}

}  // namespace caplume::registry
