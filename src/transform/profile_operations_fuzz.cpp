// libFuzzer target: what validate's analysis and the transform operations do
// with any profile document, against the object model of the real registry
// (built once). The text is parsed and loaded as two files; the document
// checks and the analysis run over the map, and every capability block goes
// through canonicalisation for a few API versions, the context filters with
// and without override, and the context update; then the required-capability
// pull runs over a copy of the map, plainly and with every modifier, each
// other transform of the pipeline over a fresh copy, the profiles are
// combined in every mode and extracted in both modes, one by one and all
// together. Nothing may crash, hang, or throw
// anything but base::Error.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/fuzz_input.h"
#include "base/logging.h"
#include "model/object_builder.h"
#include "profiles/profile_combine.h"
#include "profiles/profile_extract.h"
#include "schema/profile_data_validation.h"
#include "transform/canonical.h"
#include "transform/context.h"
#include "transform/profile_checks.h"
#include "transform/required_pull.h"
#include "transform/transform_pipeline.h"

namespace {

const caplume::model::VulkanObject& registry_model() {
    static std::unique_ptr<caplume::model::VulkanObject> vk = [] {
        caplume::base::set_level(caplume::base::Level::Off);
        return caplume::model::buildVulkanObject("vulkan", CAPLUME_FUZZ_REGISTRY, false);
    }();
    return *vk;
}

void exercise_block(const caplume::model::VulkanObject& vk, const caplume::base::Json& block) {
    using namespace caplume;
    using base::Json;
    if (!block.is_object()) return;
    auto part = [&](const char* key) {
        auto it = block.find(key);
        return it != block.end() ? *it : Json::object();
    };
    const Json features = part("features");
    const Json properties = part("properties");
    for (const char* version : {"1.0", "1.2", "1.4"}) {
        model::VK_VERSION v = model::VK_VERSION::from_string(version);
        if (features.is_object() && properties.is_object())
            (void)transform::canonicalize_capabilities_for_version(vk, v, features, properties);
        if (features.is_object())
            for (auto it = features.begin(); it != features.end(); ++it)
                (void)transform::isStructExtensionEnabled(vk, it.key(), v, {});
    }
    transform::CapabilityContext context;
    transform::update_context_from_capabilities(block, context);
    for (bool override_core : {false, true}) {
        if (features.is_object())
            (void)transform::filter_features_against_context(vk, features, context.features, override_core);
        if (properties.is_object())
            (void)transform::filter_properties_against_context(vk, properties, context.properties,
                                                               override_core);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace caplume;
    const model::VulkanObject& vk = registry_model();
    auto parsed = base::parse_fuzz_json(data, size);
    if (!parsed) return 0;
    const base::Json& doc = *parsed;
    profiles::DocumentMap map;
    map.set("a.json", doc);
    map.set("b.json", doc);
    try {
        transform::check_profile_documents(map);
    } catch (const base::Error&) {
    }
    (void)schema::VulkanProfilesDataValidation(vk).validate_data_issues(map);
    if (!doc.is_object()) return 0;
    if (auto blocks = doc.find("capabilities"); blocks != doc.end() && blocks->is_object())
        for (const auto& block : *blocks) {
            try {
                exercise_block(vk, block);
            } catch (const base::Error&) {
            }
        }
    if (auto profiles = doc.find("profiles"); profiles != doc.end() && profiles->is_object())
        for (const auto& entry : *profiles) (void)transform::build_required_profiles_context(map, entry);
    using transform::PullBits;
    for (const std::vector<PullBits>& pull :
         {std::vector<PullBits>{PullBits::REQUIRED_CAPABILITIES},
          std::vector<PullBits>{PullBits::REQUIRED_CAPABILITIES, PullBits::IGNORE_EXTENSION_VERSIONS,
                                PullBits::IGNORE_UNSUPPORTED, PullBits::OVERRIDE_CORE_CAPABILITIES}}) {
        profiles::DocumentMap pulled = map;
        try {
            transform::pull_required_capabilities_stage(vk, pull, pulled);
        } catch (const base::Error&) {
        }
    }
    // Combination of every profile of both copies, each mode, and each
    // profile entry read as the settings of a batch combination.
    std::vector<profiles::CombineInput> inputs = profiles::all_profiles(map);
    profiles::VulkanProfilesCombineGenerator generator(vk);
    for (auto mode : {profiles::CombineMode::Intersection, profiles::CombineMode::Union}) {
        base::Json combined = profiles::new_combined_document();
        profiles::CombineConfig config;
        config.inputs = inputs;
        try {
            generator.combine(config, combined, mode);
        } catch (const base::Error&) {
        }
    }
    try {
        (void)profiles::difference_documents(vk, map);
    } catch (const base::Error&) {
    }
    for (const auto& input : inputs) {
        try {
            profiles::CombineConfig config;
            config.apply_json_value(input.name, *input.entry, "fuzz");
        } catch (const base::Error&) {
        }
    }
    std::vector<std::string> names;
    for (const auto& input : inputs) names.push_back(input.name);
    for (auto mode : {profiles::ExtractMode::Reference, profiles::ExtractMode::Pull}) {
        for (const auto& name : names) {
            try {
                (void)profiles::extract_profile(map, {name}, mode);
            } catch (const base::Error&) {
            }
        }
        try {
            (void)profiles::extract_profile(map, names, mode);
        } catch (const base::Error&) {
        }
    }
    using transform::StripBits;
    for (const transform::TransformRequest& request :
         {transform::TransformRequest{{PullBits::PROMOTED_EXTENSIONS}, false, {}, false},
          transform::TransformRequest{
              {PullBits::PROMOTED_EXTENSIONS, PullBits::IGNORE_EXTENSION_VERSIONS}, false, {}, false},
          transform::TransformRequest{{PullBits::ALIASES}, false, {}, false},
          transform::TransformRequest{{}, false, {StripBits::PROMOTED_EXTENSIONS}, false},
          transform::TransformRequest{{}, true, {}, false},
          transform::TransformRequest{{}, false, {StripBits::HELPER_VALUES}, false},
          transform::TransformRequest{{}, false, {StripBits::DUPLICATION}, false},
          transform::TransformRequest{{}, false, {}, true},
          transform::TransformRequest{
              {PullBits::REQUIRED_CAPABILITIES, PullBits::PROMOTED_EXTENSIONS, PullBits::ALIASES},
              true,
              {StripBits::HELPER_VALUES, StripBits::DUPLICATION, StripBits::PROMOTED_EXTENSIONS},
              true}}) {
        profiles::DocumentMap transformed = map;
        try {
            transform::transform_profiles_files(vk, transformed, request);
        } catch (const base::Error&) {
        }
    }
    return 0;
}
