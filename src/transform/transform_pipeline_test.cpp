/*
 * Checks the stage table and the functions that walk it, without running a real transform. The
 * tests take the table from transform_stages(), swap or drop its runners, and pass the changed
 * copy through the stages parameter that those functions accept. Order is read from a list of
 * option names that the replaced runners append to, and availability from which runners are left
 * empty. The last test looks at the real table itself, at its request predicates and its
 * api-version flags.
 */
#include "transform/transform_pipeline.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "transform/transform_test_support.h"

namespace caplume::transform {
namespace {

using testing::small_model;

// The real stage table with every runner replaced by one that records the
// stage, so the order of a run is visible.
std::vector<TransformStage> recording_stages(std::vector<std::string>& ran) {
    // This must be a copy: transform_stages() returns a reference to one static table shared by
    // the whole process.
    std::vector<TransformStage> stages = transform_stages();
    // The list is captured by reference, so it must outlive the returned stages. The option is
    // captured by value because the loop variable refers to an element of a local vector.
    // Replacing the consolidation runner also removes its nested repeat of the pulls, so a pull
    // requested with consolidation is recorded once.
    for (TransformStage& stage : stages)
        stage.run = [&ran, option = stage.option](const model::VulkanObject&, profiles::DocumentMap&,
                                                  const TransformRequest&) { ran.push_back(option); };
    return stages;
}

TEST(TransformPipelineTest, StagesRunInFixedOrderWhateverTheOptionOrder) {
    struct Case {
        const char* name;
        TransformRequest request;
        std::vector<std::string> want;
    } cases[] = {
        {"aliases given before required capabilities",
         {{PullBits::ALIASES, PullBits::REQUIRED_CAPABILITIES}, false, {}, false},
         {"--pull required-capabilities", "--pull aliases"}},
        {"promoted-extension strip given before duplication",
         {{}, false, {StripBits::PROMOTED_EXTENSIONS, StripBits::DUPLICATION}, false},
         {"--strip duplication", "--strip promoted-extensions"}},
        {"everything, reversed",
         {{PullBits::ALIASES, PullBits::PROMOTED_EXTENSIONS, PullBits::REQUIRED_CAPABILITIES},
          true,
          {StripBits::PROMOTED_EXTENSIONS, StripBits::DUPLICATION, StripBits::HELPER_VALUES},
          true},
         {"--pull required-capabilities", "--pull promoted-extensions", "--pull aliases", "--consolidate",
          "--strip helper-values", "--strip duplication", "--strip promoted-extensions", "--sort"}},
        {"a repeated option runs its stage once",
         {{PullBits::ALIASES, PullBits::ALIASES},
          false,
          {StripBits::DUPLICATION, StripBits::DUPLICATION},
          false},
         {"--pull aliases", "--strip duplication"}},
        {"the library's strip set",
         {{PullBits::ALIASES}, false, {StripBits::DUPLICATION, StripBits::HELPER_VALUES}, false},
         {"--pull aliases", "--strip helper-values", "--strip duplication"}},
        {"modifiers alone select nothing",
         {{PullBits::IGNORE_UNSUPPORTED, PullBits::IGNORE_EXTENSION_VERSIONS,
           PullBits::OVERRIDE_CORE_CAPABILITIES},
          false,
          {},
          false},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ran;
        profiles::DocumentMap map;
        // The documents can stay empty because the recorders ignore them; only the request decides
        // what is recorded.
        transform_profiles_files(small_model(), map, c.request, recording_stages(ran));
        EXPECT_EQ(ran, c.want);
    }
}

TEST(TransformPipelineTest, MissingTransformsAreNamedAndNothingRuns) {
    // Only the duplication strip is available in this table.
    std::vector<std::string> ran;
    std::vector<TransformStage> stages = recording_stages(ran);
    // Assigning nullptr empties the std::function, which is the state the availability check tests
    // for.
    for (TransformStage& stage : stages)
        if (stage.option != "--strip duplication") stage.run = nullptr;

    TransformRequest request{
        {PullBits::IGNORE_UNSUPPORTED, PullBits::ALIASES}, false, {StripBits::DUPLICATION}, true};
    // The request also holds a modifier and the duplication strip. Neither is listed: the modifier
    // matches no stage, and the strip still has its runner.
    EXPECT_EQ(unavailable_transform_options(request, stages),
              (std::vector<std::string>{"--pull aliases", "--sort"}));
    profiles::DocumentMap map;
    try {
        transform_profiles_files(small_model(), map, request, stages);
        // Without this, a run that throws nothing would pass the block unnoticed.
        FAIL() << "expected an error";
    } catch (const base::Error& e) {
        EXPECT_STREQ(e.what(), "Transform option(s) not available yet: --pull aliases, --sort");
        EXPECT_EQ(e.status(), 1);
    }
    EXPECT_TRUE(ran.empty());  // checked before the available stage could change anything

    TransformRequest available{{PullBits::IGNORE_UNSUPPORTED}, false, {StripBits::DUPLICATION}, false};
    EXPECT_TRUE(unavailable_transform_options(available, stages).empty());
    transform_profiles_files(small_model(), map, available, stages);
    // The list is not cleared after the failed run, so the single entry also depends on that run
    // having recorded nothing.
    EXPECT_EQ(ran, (std::vector<std::string>{"--strip duplication"}));
}

TEST(TransformPipelineTest, EveryStageOfTheBuiltTableIsRequestable) {
    // Each stage answers to exactly its own option, so the availability check
    // and the run order come from the same table.
    const std::vector<TransformStage>& stages = transform_stages();
    // A new stage changes this count, and the request below must then ask for it too.
    ASSERT_EQ(stages.size(), 8u);
    TransformRequest all{{PullBits::REQUIRED_CAPABILITIES, PullBits::PROMOTED_EXTENSIONS, PullBits::ALIASES},
                         true,
                         {StripBits::HELPER_VALUES, StripBits::DUPLICATION, StripBits::PROMOTED_EXTENSIONS},
                         true};
    TransformRequest none{{PullBits::IGNORE_EXTENSION_VERSIONS, PullBits::IGNORE_UNSUPPORTED,
                           PullBits::OVERRIDE_CORE_CAPABILITIES},
                          false,
                          {},
                          false};
    for (const TransformStage& stage : stages) {
        SCOPED_TRACE(stage.option);
        EXPECT_TRUE(stage.requested(all));
        EXPECT_FALSE(stage.requested(none));
    }
    // Every transform reads the profiles' api-version but the sort; the
    // modifiers alone select no transform.
    EXPECT_FALSE(uses_api_version(none));
    // Sort is requested here but its flag is false, and the other stages have the flag but are not
    // requested, so no stage meets both conditions.
    EXPECT_FALSE(uses_api_version(TransformRequest{{}, false, {}, true}));
    EXPECT_TRUE(uses_api_version(all));
    for (const TransformStage& stage : stages) {
        // A table of one stage isolates its flag; over the full table one reading stage is enough
        // for true, which would hide a wrong flag on another.
        std::vector<TransformStage> one{stage};
        EXPECT_EQ(uses_api_version(all, one), stage.option != "--sort") << stage.option;
    }
}

}  // namespace
}  // namespace caplume::transform
