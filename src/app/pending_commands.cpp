#include "app/pending_commands.h"

namespace caplume::app {
using base::choice_option;
using base::flag_option;
using base::text_option;

namespace {
// --registry is optional wherever a command reads the registry (the shipped
// one serves when it is absent); only graph requires it.
const char* const kRegistryInstead = "Use specified registry file instead of vk.xml.";
const char* const kRegistrySpecified = "Use specified Vulkan registry file (vk.xml).";
const char* const kCommaProfiles = "Comma separated list of profiles.";
}  // namespace

base::CommandSpec min_api_version_command() {
    return {"min-api-version",
            "Display or process the minimum Vulkan API version of profile(s).",
            {text_option({"--registry", "-r"}, false, kRegistrySpecified),
             text_option({"--input", "-i"}, true, "Path to input profiles file or directory."),
             text_option({"--input-profiles"}, false, "Comma separated list of profile names to process."),
             text_option({"--output", "-o"}, false, "Path to output profiles file or directory."),
             text_option({"--schemas"}, false,
                         "Path to directory containing Vulkan profile schemas (profiles-*.json)."),
             choice_option({"--mode", "-m"}, {"display", "evaluate"}, "display",
                           "Operation mode: \"display\" (display api-version/schema read from input), "
                           "\"evaluate\" (evaluate schemas to determine min Vulkan header version and update "
                           "JSONs if output path is provided). Default: display."),
             base::format_option("Formatting style for output JSON files.")}};
}

base::CommandSpec layer_command() {
    return {"layer",
            "Generate the Vulkan profiles layer source file.",
            {base::api_option(), text_option({"--registry", "-r"}, false, kRegistryInstead),
             text_option({"--output", "-o", "--out-layer"}, false, "Output the layer source file.")}};
}

base::CommandSpec tests_command() {
    return {"tests",
            "Generate test profile and test C++ source file.",
            {base::api_option(), text_option({"--registry", "-r"}, false, kRegistryInstead),
             text_option({"--output-profile"}, true, "Output profile test file."),
             text_option({"--output-cpp"}, false, "Output C++ tests file.")}};
}

}  // namespace caplume::app
