// The promises of combine, tested as properties on generated documents with
// `check` as the judge: a device that meets any input meets their
// intersection, and a device that meets their union meets every input.
// The documents are small and hostile in the ways real files are: blocks
// shared between profiles, choices of alternatives, chains of required
// profiles, and members of every limit type. Each failure names the seed of
// its document.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json_writer.h"
#include "base/log_capture.h"
#include "check/device_check.h"
#include "gen/vulkan_registry.h"
#include "model/object_builder.h"
#include "profiles/capability_rules.h"
#include "profiles/profile_combine.h"
#include "profiles/profile_files.h"

namespace caplume {
namespace {

using base::Json;

// Built on the first call and kept for the whole process, so the registry is read once although
// `meets` asks for it for each device it judges.
const gen::VulkanRegistry& registry() {
    static const gen::VulkanRegistry reg(CAPLUME_REAL_REGISTRY);
    return reg;
}

// The static shared pointer keeps the model alive to the end of the process; that is what makes
// the returned reference valid after the call.
const model::VulkanObject& model_of_registry() {
    static const std::shared_ptr<const model::VulkanObject> vk =
        model::initVulkanObject("vulkan", std::string(CAPLUME_REAL_REGISTRY));
    return *vk;
}

// One member a generated requirement or device can state: where it lives
// and the values it may take (each a valid value of the member's type).
struct Choice {
    // Must not be empty: `set_path` writes the value under the last name and makes objects for the
    // names before it. No path in the table may be the beginning of another, or setting one would
    // overwrite the other.
    std::vector<std::string> path;  // below a block: section, structure, [limits], member
    // Must not be empty either, since an index is drawn with `below(values.size())`.
    std::vector<Json> values;
};

// Starts from an explicit array, so that an empty list would give [] and not null. The names keep
// the order in which they are given.
Json flags(std::initializer_list<const char*> names) {
    Json out = Json::array();
    for (const char* n : names) out.push_back(n);
    return out;
}

// The table both sides draw from: a requirement block takes a few entries, a device takes each of
// them. The values are picked to disagree in different ways: of the sample counts {1, 4} and {4,
// 8} neither contains the other and they share only 4, and of the granularities 1024 and 1536
// neither is a multiple of the other.
const std::vector<Choice>& choices() {
    static const std::vector<Choice> all = [] {
        auto limit = [](const char* member, std::vector<Json> values) {
            return Choice{{"properties", "VkPhysicalDeviceProperties", "limits", member}, std::move(values)};
        };
        auto property = [](const char* structure, const char* member, std::vector<Json> values) {
            return Choice{{"properties", structure, member}, std::move(values)};
        };
        // Both values are offered, so a generated requirement can state false as well as true.
        auto feature = [](const char* structure, const char* member) {
            return Choice{{"features", structure, member}, {Json(true), Json(false)}};
        };
        return std::vector<Choice>{
            limit("maxImageDimension2D", {4096, 8192, 16384}),
            limit("minUniformBufferOffsetAlignment", {16, 64, 256}),
            limit("bufferImageGranularity", {64, 1024, 1536, 4096}),
            limit("pointSizeGranularity", {0.125, 0.5, 1.0}),
            limit("minTexelOffset", {-8, -4, 0}),
            limit(
                "framebufferColorSampleCounts",
                {flags({"VK_SAMPLE_COUNT_1_BIT"}), flags({"VK_SAMPLE_COUNT_1_BIT", "VK_SAMPLE_COUNT_4_BIT"}),
                 flags({"VK_SAMPLE_COUNT_4_BIT", "VK_SAMPLE_COUNT_8_BIT"})}),
            limit("pointSizeRange",
                  {Json::array({1.0, 64.0}), Json::array({0.5, 32.0}), Json::array({1.0, 8.0})}),
            limit("maxComputeWorkGroupSize",
                  {Json::array({1024, 1024, 64}), Json::array({512, 2048, 64}), Json::array({128, 128, 64})}),
            limit("subPixelPrecisionBits", {4, 8}),
            limit("timestampComputeAndGraphics", {true, false}),
            Choice{{"properties", "VkPhysicalDeviceProperties", "sparseProperties",
                    "residencyStandard2DBlockShape"},
                   {true, false}},
            property("VkPhysicalDeviceVulkan11Properties", "subgroupSupportedStages",
                     {flags({"VK_SHADER_STAGE_COMPUTE_BIT"}),
                      flags({"VK_SHADER_STAGE_VERTEX_BIT", "VK_SHADER_STAGE_FRAGMENT_BIT"}),
                      flags({"VK_SHADER_STAGE_FRAGMENT_BIT", "VK_SHADER_STAGE_COMPUTE_BIT"})}),
            property("VkPhysicalDeviceVulkan11Properties", "subgroupSize", {4, 8, 32}),
            property("VkPhysicalDeviceVulkan12Properties", "maxUpdateAfterBindDescriptorsInAllPools",
                     {500000, 1048576}),
            property("VkPhysicalDeviceVulkan13Properties", "storageTexelBufferOffsetSingleTexelAlignment",
                     {true, false}),
            feature("VkPhysicalDeviceFeatures", "robustBufferAccess"),
            feature("VkPhysicalDeviceFeatures", "shaderInt64"),
            feature("VkPhysicalDeviceFeatures", "geometryShader"),
            feature("VkPhysicalDeviceVulkan12Features", "timelineSemaphore"),
            Choice{{"extensions", "VK_KHR_swapchain"}, {1, 70}},
            Choice{{"extensions", "VK_KHR_maintenance1"}, {1, 2}},
            Choice{{"formats", "VK_FORMAT_R8G8B8A8_UNORM", "VkFormatProperties", "optimalTilingFeatures"},
                   {flags({"VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT"}),
                    flags({"VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT", "VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT"}),
                    flags({"VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT"})}},
            Choice{{"formats", "VK_FORMAT_R8G8B8A8_UNORM", "VkFormatProperties3", "optimalTilingFeatures"},
                   {flags({"VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT"}),
                    flags({"VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT"})}},
            Choice{{"formats", "VK_FORMAT_R8G8B8A8_UNORM", "VkFormatProperties", "bufferFeatures"},
                   {flags({"VK_FORMAT_FEATURE_UNIFORM_TEXEL_BUFFER_BIT"})}},
        };
    }();
    return all;
}

// Three sets of queue flags with two counts each make six families, the counts varying fastest:
// index 2 is the transfer family with 1 queue, index 3 the same with 4.
const std::vector<Json>& queue_families() {
    static const std::vector<Json> all = [] {
        std::vector<Json> out;
        for (Json f : {flags({"VK_QUEUE_GRAPHICS_BIT", "VK_QUEUE_COMPUTE_BIT"}),
                       flags({"VK_QUEUE_TRANSFER_BIT"}), flags({"VK_QUEUE_COMPUTE_BIT"})})
            for (int count : {1, 4})
                out.push_back(
                    Json{{"VkQueueFamilyProperties", Json{{"queueFlags", f}, {"queueCount", count}}}});
        return out;
    }();
    return all;
}

// Writes one value deep in a block, making the objects on the way and leaving their other members
// alone. With the path "extensions", "VK_KHR_swapchain" and the value 70, an empty block becomes
// {"extensions": {"VK_KHR_swapchain": 70}}. A value already at the path is replaced.
void set_path(Json& block, const std::vector<std::string>& path, const Json& value) {
    Json* at = &block;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        // Indexing a missing key inserts null, which the next line turns into an object; anything
        // else there that is not an object is replaced too.
        Json& next = (*at)[path[i]];
        if (!next.is_object()) next = Json::object();
        at = &next;
    }
    (*at)[path.back()] = value;
}

// All randomness of one test document comes from the single engine seeded here, so a failure can
// be replayed from its seed alone. The draws form one sequence: adding, dropping or reordering a
// draw changes all that the same seed gives afterwards. The standard leaves the algorithm of the
// distribution open, so a seed may give another document with another standard library.
class Generator {
  public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    // Gives 0 to n - 1. n must be at least 1: with 0 the upper bound would wrap around to the
    // largest size_t.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    // The draw is 0 to 99, so chance(25) holds for 0 to 24. Each call uses up one draw, whatever
    // the answer.
    bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }

    // Makes 1 to 3 draws, about one in ten of them a queue family and the others members of the
    // table. The same member can come up twice; the later value then replaces the earlier one, so
    // a block may state fewer members than it had draws.
    Json requirement_block() {
        Json block = Json::object();
        size_t n = 1 + below(3);
        for (size_t i = 0; i < n; ++i) {
            if (chance(10)) {
                Json& families = block["queueFamiliesProperties"];
                if (!families.is_array()) families = Json::array();
                const Json& family = queue_families()[below(queue_families().size())];
                // A family drawn twice is stated once, so a block does not ask for two identical
                // families.
                if (std::find(families.begin(), families.end(), family) == families.end())
                    families.push_back(family);
                continue;
            }
            const Choice& c = choices()[below(choices().size())];
            set_path(block, c.path, c.values[below(c.values.size())]);
        }
        return block;
    }

    // A document of 2 to 4 profiles: blocks of their own or shared with an
    // earlier profile, sometimes a choice of alternatives, sometimes an
    // earlier profile required, API versions 1.0 to 1.3.
    Json document() {
        Json doc = Json::object();
        doc["$schema"] = "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#";
        doc["capabilities"] = Json::object();
        doc["profiles"] = Json::object();
        // Names made so far. Sharing and requiring pick only from these lists, so a reference
        // points to something that exists already and required profiles cannot form a cycle.
        std::vector<std::string> blocks, names;
        // The number in the name is the count before the new block is added, so the blocks are b0,
        // b1, b2 and so on across all profiles of the document.
        auto new_block = [&]() {
            std::string name = "b" + std::to_string(blocks.size());
            doc["capabilities"][name] = requirement_block();
            blocks.push_back(name);
            return name;
        };
        size_t profiles = 2 + below(3);
        for (size_t p = 0; p < profiles; ++p) {
            std::string name = "VP_GEN_p" + std::to_string(p);
            Json list = Json::array();
            size_t own = 1 + below(2);
            for (size_t i = 0; i < own; ++i) {
                // The very first block is new, as there is nothing to share yet. Later ones are
                // shared one time in four, and the block shared may be one that an earlier profile
                // offers only as an alternative.
                std::string block =
                    !blocks.empty() && chance(25) ? blocks[below(blocks.size())] : new_block();
                // The shared block can be one this profile lists already; it is then left out, and
                // the profile has one block where two were drawn.
                if (std::find(list.begin(), list.end(), Json(block)) == list.end()) list.push_back(block);
            }
            // The choice is an array nested in the list: ["b0", ["b1", "b2"]] asks for b0 and for
            // one of b1 and b2. Its 2 or 3 alternatives are new blocks, never shared ones.
            if (chance(40)) {
                Json group = Json::array();
                size_t n = 2 + below(2);
                for (size_t i = 0; i < n; ++i) group.push_back(new_block());
                list.push_back(group);
            }
            Json entry = {{"version", 1},
                          {"api-version", "1." + std::to_string(below(4)) + ".0"},
                          {"label", name},
                          {"description", "generated"},
                          {"capabilities", list}};
            // The profile's own name joins `names` only below, so it cannot require itself. Chains
            // arise over several profiles: p2 may require p1, which may require p0.
            if (!names.empty() && chance(35)) entry["profiles"] = Json::array({names[below(names.size())]});
            doc["profiles"][name] = entry;
            names.push_back(name);
        }
        return doc;
    }

    // A device with a value for every choice, 1 or 2 queue families.
    Json device() {
        // Sets each member of the table, so a device has a value for whatever a generated block
        // can ask. Unlike in a requirement block, the two queue families may be equal.
        Json block = Json::object();
        for (const Choice& c : choices()) set_path(block, c.path, c.values[below(c.values.size())]);
        block["queueFamiliesProperties"] = Json::array({queue_families()[below(queue_families().size())]});
        if (chance(50))
            block["queueFamiliesProperties"].push_back(queue_families()[below(queue_families().size())]);
        return block;
    }

  private:
    std::mt19937 rng_;
};

// Writes `source` over `device`: values replace, queue families join.
void overlay(Json& device, const Json& source) {
    // Objects are merged member by member; everything else, arrays of flags included, is replaced
    // whole. If one block asks for 8192 and a later one for 4096, the device ends with 4096 and
    // may no longer meet the first block, which is why the callers ask `meets` before they count
    // it.
    for (auto it = source.begin(); it != source.end(); ++it) {
        // Replacing the array would drop the families the device has and those that earlier blocks
        // brought in, so they are appended.
        if (it.key() == "queueFamiliesProperties" && it->is_array()) {
            for (const Json& f : *it) device["queueFamiliesProperties"].push_back(f);
            continue;
        }
        auto existing = device.find(it.key());
        if (it->is_object() && existing != device.end() && existing->is_object())
            overlay(*existing, *it);
        else
            device[it.key()] = *it;
    }
}

// A device made to meet the profile where it can: a random device with
// the profile's blocks (one alternative of each choice, required profiles
// first) written over it. Whether it does meet the profile, check says.
Json device_for(Generator& g, const profiles::DocumentMap& map, const std::string& profile) {
    // The order matters: the random values come first, then the mandatory blocks, then one drawn
    // alternative of each group, and the later writer wins. `profile` must be in `map`, as the
    // lookup result is used unchecked.
    Json device = g.device();
    auto found = profiles::get_profile_and_file_data(map, profile);
    // The input points to `map` and does not own it, so the map has to outlive the form made from
    // it.
    profiles::CombineInput input{found->document, profile, found->entry, &map};
    profiles::RequirementForm form = profiles::requirement_form(input);
    for (const Json* block : form.mandatory) overlay(device, *block);
    for (const auto& group : form.groups)
        if (const Json* b = group[g.below(group.size())].block) overlay(device, *b);
    return device;
}

// The judge of both tests: describes the block as a device and gives the verdict of
// `check_profile` on one profile. The report is needed for the call only and is dropped. Both
// tests pass 1.3.0, the highest version a generated profile can ask for and the one given to the
// combined profile.
bool meets(const Json& device_block, const std::string& api_version, const profiles::DocumentMap& map,
           const std::string& profile) {
    check::DeviceDescription device;
    device.path = "device.json";
    device.profile = "VP_DEVICE";
    device.api_version = api_version;
    device.capabilities = device_block;
    check::DeviceChecker checker(registry(), device);
    check::CheckReport report;
    return checker.check_profile(map, profile, report);
}

std::vector<std::string> profile_names(const profiles::DocumentMap& map) {
    std::vector<std::string> out;
    for (const auto& input : profiles::all_profiles(map)) out.push_back(input.name);
    return out;
}

// The combination of every profile of `map`, alone in a document; nothing
// when the inputs contradict each other (an ERROR of combine).
std::optional<profiles::DocumentMap> combined(const profiles::DocumentMap& map, profiles::CombineMode mode) {
    // The result is a map of its own with the single document "combined.json", the name under
    // which the tests look it up for their messages.
    profiles::CombineConfig config;
    config.name = "VP_GEN_combined";
    config.inputs = profiles::all_profiles(map);
    config.api_version = {"1", "3", "0"};
    Json doc = profiles::new_combined_document();
    // Only base::Error counts as a refusal; another exception leaves this function and fails the
    // test.
    try {
        profiles::VulkanProfilesCombineGenerator(model_of_registry()).combine(config, doc, mode);
    } catch (const base::Error&) {
        return std::nullopt;
    }
    profiles::DocumentMap out;
    out.set("combined.json", std::move(doc));
    return out;
}

// Serves as the number of seeds and as the threshold for how often a property must have been put
// to the test.
constexpr uint32_t kDocuments = 300;
// Counted per profile in the intersection test, which makes 8 to 16 devices for a document of 2 to
// 4 profiles, and per document in the union test.
constexpr int kDevicesPerDocument = 4;

TEST(ProfilePromises, ADeviceMeetingAnyInputMeetsTheIntersection) {
    base::LogCapture quiet;
    size_t met = 0;
    for (uint32_t seed = 1; seed <= kDocuments; ++seed) {
        Generator g(seed);
        profiles::DocumentMap map;
        map.set("generated.json", g.document());
        auto result = combined(map, profiles::CombineMode::Intersection);
        // An assertion that ends the test, because the result is dereferenced below.
        ASSERT_TRUE(result) << "seed " << seed << ": an intersection always exists";
        for (const std::string& name : profile_names(map))
            for (int i = 0; i < kDevicesPerDocument; ++i) {
                Json device = device_for(g, map, name);
                // A device that misses its own profile says nothing about the intersection. This
                // happens when the blocks written over it disagree, so such devices are skipped
                // and not counted.
                if (!meets(device, "1.3.0", map, name)) continue;
                ++met;
                EXPECT_TRUE(meets(device, "1.3.0", *result, "VP_GEN_combined"))
                    << "seed " << seed << ": a device meeting " << name << " fails the intersection\n"
                    << base::write_json(*map.find("generated.json")) << "\nintersection:\n"
                    << base::write_json(*result->find("combined.json")) << "\ndevice:\n"
                    << base::write_json(device);
            }
    }
    // The property is not met vacuously.
    EXPECT_GT(met, kDocuments);
}

TEST(ProfilePromises, ADeviceMeetingTheUnionMeetsEveryInput) {
    base::LogCapture quiet;
    size_t met = 0, contradictions = 0;
    for (uint32_t seed = 1; seed <= kDocuments; ++seed) {
        Generator g(seed);
        profiles::DocumentMap map;
        map.set("generated.json", g.document());
        auto result = combined(map, profiles::CombineMode::Union);
        std::vector<Json> devices;
        // Drawn before the outcome is looked at, though used only after a refusal, so the draws
        // that follow start from the same state of the engine for a given document. They aim at
        // the first profile, which each document has.
        for (int i = 0; i < kDevicesPerDocument; ++i) devices.push_back(device_for(g, map, "VP_GEN_p0"));
        if (!result) {
            // Refused only when the inputs contradict each other: no device
            // meets them all.
            ++contradictions;
            // With no union to build devices for, the refusal is tested by samples: devices shaped
            // for the first input are checked against all inputs, and none may meet them all.
            for (const Json& device : devices) {
                bool all = true;
                for (const std::string& name : profile_names(map))
                    all = all && meets(device, "1.3.0", map, name);
                EXPECT_FALSE(all) << "seed " << seed << ": union refused, yet a device meets every input";
            }
            continue;
        }
        for (int i = 0; i < kDevicesPerDocument; ++i) {
            // Built from the union itself, so the device carries the merged requirements; it is
            // then held against each input in the original document.
            Json device = device_for(g, *result, "VP_GEN_combined");
            if (!meets(device, "1.3.0", *result, "VP_GEN_combined")) continue;
            ++met;
            for (const std::string& name : profile_names(map))
                EXPECT_TRUE(meets(device, "1.3.0", map, name))
                    << "seed " << seed << ": a device meeting the union fails " << name << "\n"
                    << base::write_json(*map.find("generated.json")) << "\nunion:\n"
                    << base::write_json(*result->find("combined.json")) << "\ndevice:\n"
                    << base::write_json(device);
        }
    }
    // At most 1200 devices are tried here, 4 for each of 300 documents, and more than 300 must
    // have met their union.
    EXPECT_GT(met, kDocuments);
    // Fewer than 150 of the 300 documents may be refused; a combine that refused nearly everything
    // would otherwise leave little of the property tested.
    EXPECT_LT(contradictions, kDocuments / 2);
}

}  // namespace
}  // namespace caplume
