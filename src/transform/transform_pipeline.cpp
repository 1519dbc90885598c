#include "transform/transform_pipeline.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"
#include "transform/alias_promotion.h"
#include "transform/canonical_sort.h"
#include "transform/reduce.h"
#include "transform/required_pull.h"

namespace caplume::transform {

bool TransformRequest::has(PullBits bit) const {
    return std::find(pull.begin(), pull.end(), bit) != pull.end();
}
bool TransformRequest::has(StripBits bit) const {
    return std::find(strip.begin(), strip.end(), bit) != strip.end();
}

namespace {

TransformStage pull_stage(PullBits bit, StageRunner run = {}) {
    return {"--pull " + to_string(bit), [bit](const TransformRequest& r) { return r.has(bit); },
            std::move(run)};
}

TransformStage strip_stage(StripBits bit, StageRunner run = {}) {
    return {"--strip " + to_string(bit), [bit](const TransformRequest& r) { return r.has(bit); },
            std::move(run)};
}

}  // namespace

const std::vector<TransformStage>& transform_stages() {
    // The transforms plug in here, as runners of their stage.
    static const std::vector<TransformStage> stages = {
        pull_stage(PullBits::REQUIRED_CAPABILITIES,
                   [](const model::VulkanObject& vk, profiles::DocumentMap& map, const TransformRequest& r) {
                       pull_required_capabilities_stage(vk, r.pull, map);
                   }),
        pull_stage(PullBits::PROMOTED_EXTENSIONS,
                   [](const model::VulkanObject& vk, profiles::DocumentMap& map, const TransformRequest& r) {
                       pull_promoted_extensions_profiles_files(vk, r.has(PullBits::IGNORE_EXTENSION_VERSIONS),
                                                               map);
                       // The extensions it names bring requirements of their
                       // own, which the required pull, when asked for, folds
                       // and completes like every other; else a second run
                       // would.
                       if (r.has(PullBits::REQUIRED_CAPABILITIES))
                           pull_required_capabilities_stage(vk, r.pull, map);
                   }),
        pull_stage(PullBits::ALIASES, [](const model::VulkanObject& vk, profiles::DocumentMap& map,
                                         const TransformRequest&) { pull_aliases_profiles_files(vk, map); }),
        {"--consolidate", [](const TransformRequest& r) { return r.consolidate; },
         [](const model::VulkanObject& vk, profiles::DocumentMap& map, const TransformRequest& r) {
             consolidate_profiles_files(map);
             // Consolidation turns children into roots whose one block holds
             // their parents' capabilities as the parents' versions stated
             // them, and merges each profile's blocks into one. The pulls of
             // the run complete every profile again as the root it now is
             // (folded into its own version's bundles, every name it reaches,
             // what a later pull added completed too), so the run's output is
             // already what a run on it would give. Profiles without parents
             // need it as much: their merged block has not been pulled yet.
             for (const TransformStage& stage : transform_stages()) {
                 if (stage.option == "--consolidate") break;
                 if (stage.requested(r)) stage.run(vk, map, r);
             }
         }},
        strip_stage(StripBits::HELPER_VALUES,
                    [](const model::VulkanObject& vk, profiles::DocumentMap& map, const TransformRequest&) {
                        strip_helper_values_profiles_files(vk, map);
                    }),
        strip_stage(StripBits::DUPLICATION,
                    [](const model::VulkanObject& vk, profiles::DocumentMap& map, const TransformRequest&) {
                        strip_duplication_profiles_files(vk, map);
                    }),
        strip_stage(StripBits::PROMOTED_EXTENSIONS,
                    [](const model::VulkanObject& vk, profiles::DocumentMap& map, const TransformRequest&) {
                        strip_promoted_extensions_profiles_files(vk, map);
                    }),
        {"--sort", [](const TransformRequest& r) { return r.sort; },
         [](const model::VulkanObject& vk, profiles::DocumentMap& map, const TransformRequest&) {
             sort_profiles_files(vk, map);
         },
         false},
    };
    return stages;
}

std::vector<std::string> unavailable_transform_options(const TransformRequest& request,
                                                       const std::vector<TransformStage>& stages) {
    std::vector<std::string> missing;
    for (const TransformStage& stage : stages)
        if (stage.requested(request) && !stage.run) missing.push_back(stage.option);
    return missing;
}

bool uses_api_version(const TransformRequest& request, const std::vector<TransformStage>& stages) {
    return std::any_of(stages.begin(), stages.end(), [&](const TransformStage& stage) {
        return stage.uses_api_version && stage.requested(request);
    });
}

void check_transforms_available(const TransformRequest& request, const std::vector<TransformStage>& stages) {
    std::vector<std::string> missing = unavailable_transform_options(request, stages);
    if (!missing.empty())
        throw base::Error("Transform option(s) not available yet: " + base::join(missing, ", "));
}

void transform_profiles_files(const model::VulkanObject& vk, profiles::DocumentMap& map,
                              const TransformRequest& request, const std::vector<TransformStage>& stages) {
    check_transforms_available(request, stages);
    for (const TransformStage& stage : stages)
        if (stage.requested(request)) stage.run(vk, map, request);
}

void transform_profiles_files(const model::VulkanObject& vk, profiles::DocumentMap& map,
                              const std::vector<PullBits>& pull, bool consolidate,
                              const std::vector<StripBits>& strip, bool sort) {
    transform_profiles_files(vk, map, TransformRequest{pull, consolidate, strip, sort});
}

}  // namespace caplume::transform
