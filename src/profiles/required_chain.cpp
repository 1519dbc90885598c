/*
 * Measures the longest chain of required profiles in a set of documents and throws when it is over
 * the limit. A first pass merges the definitions of each name into one graph node; a second walks
 * the graph depth first on its own stack, settling a node's length when it is left.
 */
#include "profiles/required_chain.h"

#include <unordered_map>
#include <vector>

#include "base/error.h"

namespace caplume::profiles {

namespace {

struct Node {
    // Points at the map's own key, which an unordered_map keeps in place when it rehashes.
    const std::string* name = nullptr;
    std::vector<const std::string*> required;
    // Open means on the current path: meeting an Open node closes a cycle and adds no length.
    enum { Unvisited, Open, Done } state = Unvisited;
    size_t length = 0;  // the longest chain of defined profiles it requires
};

}  // namespace

void check_required_chain_length(const DocumentMap& map, const std::string& consequence) {
    std::unordered_map<std::string, Node> nodes;
    std::vector<const std::string*> order;
    for (const auto& [path, doc] : map) {
        auto profiles = doc.find("profiles");
        if (profiles == doc.end() || !profiles->is_object()) continue;
        for (auto it = profiles->begin(); it != profiles->end(); ++it) {
            // Every definition counts: some commands follow them all.
            auto [node, added] = nodes.try_emplace(it.key());
            if (added) {
                node->second.name = &node->first;
                order.push_back(&node->first);
            }
            auto required = it->find("profiles");
            if (!it->is_object() || required == it->end() || !required->is_array()) continue;
            for (const Json& r : *required)
                if (r.is_string()) node->second.required.push_back(&r.get_ref<const std::string&>());
        }
    }
    // Depth first with an explicit stack: a frame is a profile and the index
    // of the next requirement to visit.
    std::vector<std::pair<Node*, size_t>> stack;
    for (const std::string* root : order) {
        Node& start = nodes.at(*root);
        if (start.state != Node::Unvisited) continue;
        start.state = Node::Open;
        stack.emplace_back(&start, 0);
        while (!stack.empty()) {
            // Both names refer into the vector, and the emplace_back below may move its frames. So
            // `next` is advanced before the push, and neither name is used after it.
            auto& [node, next] = stack.back();
            if (next < node->required.size()) {
                auto child = nodes.find(*node->required[next++]);
                if (child == nodes.end()) continue;  // undefined: ends the chain
                Node& c = child->second;
                if (c.state == Node::Unvisited) {
                    c.state = Node::Open;
                    stack.emplace_back(&c, 0);
                } else if (c.state == Node::Done && c.length + 1 > node->length) {
                    node->length = c.length + 1;
                }
                continue;
            }
            node->state = Node::Done;
            // Copied out first, because `node` dies with the frame.
            Node* done = node;
            stack.pop_back();
            if (done->length > kMaxRequiredProfiles) {
                throw base::Error("Profile '" + *done->name + "' requires more than " +
                                  std::to_string(kMaxRequiredProfiles) +
                                  " profiles, directly or through others; " + consequence);
            }
            // With A requiring B and B requiring C, C closes at 0, raises B to 1, and B raises A
            // to 2.
            if (!stack.empty() && done->length + 1 > stack.back().first->length)
                stack.back().first->length = done->length + 1;
        }
    }
}

}  // namespace caplume::profiles
