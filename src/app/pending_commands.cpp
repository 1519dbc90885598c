#include "app/pending_commands.h"

namespace caplume::app {
using base::choice_option;
using base::flag_option;
using base::text_option;

namespace {
// --registry is optional wherever a command reads the registry (the shipped
// one serves when it is absent); only graph requires it.
const char* const kRegistryInstead = "Use specified registry file instead of vk.xml.";
}  // namespace

base::CommandSpec tests_command() {
    return {"tests",
            "Generate test profile and test C++ source file.",
            {base::api_option(), text_option({"--registry", "-r"}, false, kRegistryInstead),
             text_option({"--output-profile"}, true, "Output profile test file."),
             text_option({"--output-cpp"}, false, "Output C++ tests file.")},
            {},
            nullptr};
}

}  // namespace caplume::app
