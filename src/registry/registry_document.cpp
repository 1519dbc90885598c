/*
 * Finds registry XML files on disk, parses them into pugixml documents, and removes elements meant
 * for other APIs. Path resolution yields a plain string that the file loader then opens; the
 * loader and the in-memory parser share the same parse options and the same root check, and each
 * hands ownership of the document to its caller. API filtering is a separate step that edits an
 * already parsed tree in place. Failures to find, read or parse input are thrown as base::Error.
 */
#include "registry/registry_document.h"

#include <vector>

#include "base/error.h"
#include "base/file_io.h"
#include "base/input_files.h"
#include "base/text.h"
#include "registry/xml_util.h"

namespace caplume::registry {

namespace {

// Only an ASCII lowercase first letter changes, so "registry" starts a message as "Registry";
// empty text comes back empty.
std::string capitalized(std::string_view what) {
    std::string s(what);
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

void check_root(const pugi::xml_document& doc, std::string_view what, const std::string& where) {
    if (!doc.child("registry"))
        throw base::Error(capitalized(what) + " " + where + " has no <registry> root element");
}

// Removes an element with its content, leaves first: the XML library frees
// a subtree recursively, which a deeply nested element would turn into a
// stack overflow.
void remove_subtree(pugi::xml_node node) {
    // Descends by last children to a leaf, removes it, then resumes from its parent. The parent
    // must be fetched before the removal, because cur is invalid afterwards. The loop ends once
    // node itself has no children left.
    pugi::xml_node cur = node;
    while (true) {
        if (pugi::xml_node child = cur.last_child()) {
            cur = child;
            continue;
        }
        if (cur == node) break;
        pugi::xml_node parent = cur.parent();
        parent.remove_child(cur);
        cur = parent;
    }
    node.parent().remove_child(node);
}

}  // namespace

std::vector<std::filesystem::path> installed_registry_candidates(const std::filesystem::path& program_dir) {
    const std::filesystem::path registry = std::filesystem::path("share") / "caplume" / "registry" / "vk.xml";
    // For a program in /opt/x/bin this gives /opt/x/bin/share/... first and /opt/x/share/...
    // second; the order is the search priority.
    return {program_dir / registry, program_dir.parent_path() / registry};
}

std::filesystem::path installed_registry_path() {
    auto candidates = installed_registry_candidates(base::executable_dir());
    std::error_code ec;
    for (const auto& c : candidates)
        if (std::filesystem::is_regular_file(c, ec)) return c;
    // With no file found, the first candidate is still returned, so callers must not take the
    // result as proof that the file exists.
    return candidates.front();
}

std::string resolve_registry_path(const std::optional<std::string>& alternative_xml,
                                  const std::optional<std::filesystem::path>& installed) {
    std::error_code ec;
    // An explicit alternative is final: if it is not a regular file this throws, and the installed
    // registry is not tried instead.
    if (alternative_xml) {
        if (!std::filesystem::is_regular_file(*alternative_xml, ec))
            throw base::Error("The provided alternative XML file does not exist or is not a file: " +
                              *alternative_xml);
        return *alternative_xml;
    }
    // A given installed path replaces both default candidates.
    std::vector<std::filesystem::path> candidates =
        installed ? std::vector<std::filesystem::path>{*installed}
                  : installed_registry_candidates(base::executable_dir());
    std::vector<std::string> tried;
    for (const auto& c : candidates) {
        if (std::filesystem::is_regular_file(c, ec)) return c.string();
        tried.push_back(c.string());
    }
    throw base::Error("The vk.xml installed with caplume could not be found at " + base::join(tried, " or ") +
                      ": the installation is broken");
}

std::string video_registry_path(std::string_view registry_path) {
    return (std::filesystem::path(registry_path).parent_path() / "video.xml").string();
}

std::unique_ptr<pugi::xml_document> load_registry_document(const std::string& path, std::string_view what) {
    std::error_code ec;
    // The three tests below share this one query. A directory would also fail the regular-file
    // test, so its own test comes earlier to give the more specific message.
    auto status = std::filesystem::status(path, ec);
    std::string file = capitalized(what) + " file '" + path + "'";
    if (!std::filesystem::exists(status)) throw base::Error(file + " does not exist");
    if (std::filesystem::is_directory(status)) throw base::Error(file + " is a directory");
    if (!std::filesystem::is_regular_file(status)) throw base::Error(file + " is not a regular file");
    auto doc = std::make_unique<pugi::xml_document>();
    pugi::xml_parse_result r = doc->load_file(path.c_str(), kParseOptions);
    if (!r)
        throw base::Error("Cannot parse " + std::string(what) + " " + path + ": " + r.description() +
                          " at offset " + std::to_string(r.offset));
    check_root(*doc, what, "file '" + path + "'");
    // Reached only after parsing and the root check succeed, so a rejected file is not noted.
    base::note_input_path(path);
    return doc;
}

std::unique_ptr<pugi::xml_document> parse_registry_text(std::string_view text, std::string_view what) {
    auto doc = std::make_unique<pugi::xml_document>();
    // load_buffer parses a private copy, so text need not outlive the document.
    pugi::xml_parse_result r = doc->load_buffer(text.data(), text.size(), kParseOptions);
    if (!r)
        throw base::Error("Cannot parse " + std::string(what) + " text: " + r.description() + " at offset " +
                          std::to_string(r.offset));
    check_root(*doc, what, "text");
    return doc;
}

bool apiNameMatch(std::optional<std::string_view> name, std::optional<std::string_view> supported) {
    // Tested before supported: a missing name matches nothing, while a missing list accepts every
    // name that is present.
    if (!name) return false;
    if (!supported) return true;
    std::string_view list = *supported;
    while (true) {
        // Whole entries are compared, without trimming. For "vulkan" against "vulkansc,vulkan",
        // the first entry differs, nine characters are dropped, and the rest matches.
        size_t comma = list.find(',');
        if (list.substr(0, comma) == *name) return true;
        if (comma == std::string_view::npos) return false;
        list.remove_prefix(comma + 1);
    }
}

void stripNonmatchingAPIs(pugi::xml_node root, std::string_view apiName) {
    // The library's own traversal (iterative) is much cheaper than stepping
    // node by node from outside; removals wait until it is done.
    struct Walker : pugi::xml_tree_walker {
        std::string_view api;
        // Filled in document order, ancestors before descendants, which the reversed removal loop
        // relies on.
        std::vector<pugi::xml_node> doomed;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() != pugi::node_element) return true;
            pugi::xml_attribute a = find_attribute(n, "api");
            // Elements without an api attribute are kept.
            if (a && !apiNameMatch(api, std::string_view(a.value()))) doomed.push_back(n);
            return true;
        }
    } walker;
    walker.api = apiName;
    root.traverse(walker);
    // A doomed element inside another doomed element goes with its
    // ancestor; removing the outer one first would free the inner one.
    for (auto it = walker.doomed.rbegin(); it != walker.doomed.rend(); ++it) remove_subtree(*it);
}

}  // namespace caplume::registry
