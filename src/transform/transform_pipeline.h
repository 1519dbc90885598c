#pragma once
// The transform pipeline: one table of stages in the fixed order in which
// they run, whatever the order of the options. A stage whose transform is
// not built yet has no runner; asking for it is an error raised before any
// file is read or written, so no option is ever accepted and ignored.
#include <functional>
#include <string>
#include <vector>

#include "model/vulkan_object.h"
#include "profiles/profile_files.h"
#include "transform/transform_bits.h"

namespace caplume::transform {

// What a run asks for. The pull modifiers (ignore-extension-versions,
// ignore-unsupported, override-with-core-capabilities) select no stage;
// they change the pulls they accompany.
struct TransformRequest {
    std::vector<PullBits> pull;
    bool consolidate = false;
    std::vector<StripBits> strip;
    bool sort = false;

    bool has(PullBits bit) const;
    bool has(StripBits bit) const;
};

using StageRunner = std::function<void(const model::VulkanObject& vk, profiles::DocumentMap& map,
                                       const TransformRequest& request)>;

struct TransformStage {
    std::string option;  // the command-line words that ask for it ("--pull aliases")
    std::function<bool(const TransformRequest&)> requested;
    StageRunner run;  // empty while the transform is not built
    // Whether it reads the profiles' api-version (the sort does not).
    bool uses_api_version = true;
};

// The stages in pipeline order: required-capability pull, promoted-extension
// pull, alias pull, consolidation, helper-value strip, duplication strip,
// promoted-extension strip, sort.
const std::vector<TransformStage>& transform_stages();

// The options of requested stages that have no runner, in pipeline order.
std::vector<std::string> unavailable_transform_options(
    const TransformRequest& request, const std::vector<TransformStage>& stages = transform_stages());
// Whether a requested stage reads the profiles' api-version: only then must
// every api-version be a version.
bool uses_api_version(const TransformRequest& request,
                      const std::vector<TransformStage>& stages = transform_stages());
// Throws base::Error naming them when there are any.
void check_transforms_available(const TransformRequest& request,
                                const std::vector<TransformStage>& stages = transform_stages());

// Runs every requested stage once, in table order, over the documents in
// place. Checks availability first, so nothing changes when a stage is
// missing.
void transform_profiles_files(const model::VulkanObject& vk, profiles::DocumentMap& map,
                              const TransformRequest& request,
                              const std::vector<TransformStage>& stages = transform_stages());
void transform_profiles_files(const model::VulkanObject& vk, profiles::DocumentMap& map,
                              const std::vector<PullBits>& pull, bool consolidate,
                              const std::vector<StripBits>& strip, bool sort);

}  // namespace caplume::transform
