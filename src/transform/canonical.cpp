#include "transform/canonical.h"

#include <unordered_set>

#include "model/registry_queries.h"
#include "profiles/capability_rules.h"
#include "profiles/profile_combine.h"

namespace caplume::transform {

namespace {

using model::VulkanObject;

// Bundle structures first, then the others, each group in input order.
std::vector<std::string> bundle_first_order(const Json& structures) {
    std::vector<std::string> bundles, others;
    for (const auto& [name, value] : structures.items())
        (model::is_bundle_structure(name) ? bundles : others).push_back(name);
    bundles.insert(bundles.end(), others.begin(), others.end());
    return bundles;
}

// The name a member of a covered structure takes in the bundle: its own
// when the bundle has it, else the first capability alias in the bundle.
std::string name_in_bundle(const VulkanObject& vk, const std::string& bundle, const std::string& structure,
                           const std::string& member) {
    if (const model::Struct* b = model::getStructByName(vk, bundle))
        if (model::getMemberByName(*b, member)) return member;
    for (const model::CapabilityAlias& alias : model::gatherStructCapabilityAliases(vk, structure, member))
        if (alias.is_struct() && alias.struct_ == bundle) return alias.member;
    return member;
}

// `first` first, then the bundles the model defines in (version, name)
// order, then the rest in the order they entered.
Json order_structures(Json&& structures, const std::string& first, const std::vector<std::string>& bundles) {
    Json out = Json::object();
    std::unordered_set<std::string> placed;
    auto take = [&](const std::string& name) {
        auto it = structures.find(name);
        if (it == structures.end() || placed.count(name)) return;
        out[name] = std::move(*it);
        placed.insert(name);
    };
    take(first);
    for (const std::string& b : bundles) take(b);
    for (auto& [name, value] : structures.items())
        if (!placed.count(name)) out[name] = std::move(value);
    return out;
}

template <class Covers, class Fold>
Json fold_structures(const VulkanObject& vk, const Json& input, const std::vector<std::string>& active,
                     Covers covers, Fold fold) {
    Json result = Json::object();
    if (!input.is_object()) return result;
    for (const std::string& name : bundle_first_order(input)) {
        const Json& members = input[name];
        if (!members.is_object()) continue;
        const std::string* bundle = nullptr;
        if (!model::is_bundle_structure(name))
            for (const std::string& b : active)
                if (covers(vk, b, name)) {
                    bundle = &b;
                    break;
                }
        if (!bundle) {
            // Bundles come first and nothing folds into a structure that is
            // not one, so the structure is new to the result.
            Json& own = result[name];
            if (!own.is_object()) {
                own = members;
                continue;
            }
            for (const auto& [member, value] : members.items()) own[member] = value;
            continue;
        }
        Json& target = result[*bundle];
        if (!target.is_object()) target = Json::object();
        for (const auto& [member, value] : members.items())
            fold(target, *bundle, name_in_bundle(vk, *bundle, name, member), value);
    }
    return result;
}

}  // namespace

MemberOrders record_member_orders(const Json& structures) {
    MemberOrders orders;
    if (!structures.is_object()) return orders;
    for (const auto& [name, members] : structures.items()) {
        if (!members.is_object()) continue;
        std::vector<std::string>& order = orders[name];
        for (const auto& [member, value] : members.items()) order.push_back(member);
    }
    return orders;
}

void _restore_member_orders(Json& structures, const MemberOrders& orders) {
    if (!structures.is_object()) return;
    for (auto& [name, members] : structures.items()) {
        auto recorded = orders.find(name);
        if (recorded == orders.end() || !members.is_object()) continue;
        const std::vector<std::string>& order = recorded->second;
        Json::object_t::Container& current = members.get_ref<Json::object_t&>();
        // Mostly the members still start with the recorded ones, in order
        // (new ones were added at the end): nothing to move then.
        bool in_order = order.size() <= current.size();
        for (size_t i = 0; in_order && i < order.size(); ++i) in_order = current[i].first == order[i];
        if (in_order) continue;
        std::unordered_map<std::string_view, size_t> position;
        for (size_t i = 0; i < current.size(); ++i) position.emplace(current[i].first, i);
        std::vector<bool> taken(current.size(), false);
        Json::object_t reordered;
        reordered.reserve(current.size());
        for (const std::string& member : order) {
            auto at = position.find(member);
            if (at == position.end() || taken[at->second]) continue;
            taken[at->second] = true;
            reordered.Container::emplace_back(current[at->second].first,
                                              std::move(current[at->second].second));
        }
        for (size_t i = 0; i < current.size(); ++i)
            if (!taken[i]) reordered.Container::emplace_back(current[i].first, std::move(current[i].second));
        members = Json(std::move(reordered));
    }
}

CanonicalCapabilities canonicalize_capabilities_for_version(const VulkanObject& vk,
                                                            model::VK_VERSION api_version,
                                                            const Json& features, const Json& properties) {
    // Without a readable version no bundle is known to be in effect, so
    // nothing folds.
    std::vector<std::string> feature_bundles, property_bundles;
    if (!api_version.is_none()) {
        feature_bundles = model::get_active_feature_bundles(api_version);
        property_bundles = model::get_active_property_bundles(api_version);
    }
    MemberOrders feature_orders = record_member_orders(features);
    MemberOrders property_orders = record_member_orders(properties);

    CanonicalCapabilities out;
    out.features = fold_structures(
        vk, features, feature_bundles,
        [](const VulkanObject& m, const std::string& b, const std::string& s) {
            return model::is_struct_covered_by_bundle(m, b, s);
        },
        // Only true requirements travel into the bundle; a false one asks
        // for nothing.
        [](Json& target, const std::string&, const std::string& member, const Json& value) {
            if (value.is_boolean() && value.get<bool>()) target[member] = true;
        });
    out.features = order_structures(std::move(out.features), "VkPhysicalDeviceFeatures",
                                    model::get_feature_bundle_structures(model::VK_VERSION(), &vk));
    _restore_member_orders(out.features, feature_orders);

    out.properties = fold_structures(
        vk, properties, property_bundles,
        [](const VulkanObject& m, const std::string& b, const std::string& s) {
            return model::is_property_struct_covered_by_bundle(m, b, s);
        },
        // Two requirements on one limit become the stronger one, by the
        // member's limit type; the bundle's own value stays where neither
        // is stronger.
        [&vk](Json& target, const std::string& bundle, const std::string& member, const Json& value) {
            auto it = target.find(member);
            if (it == target.end())
                target[member] = value;
            else
                *it = profiles::stronger_requirement(vk, bundle, member, *it, value);
        });
    out.properties = order_structures(std::move(out.properties), "VkPhysicalDeviceProperties",
                                      model::get_property_bundle_structures(model::VK_VERSION(), &vk));
    _restore_member_orders(out.properties, property_orders);
    return out;
}

}  // namespace caplume::transform
