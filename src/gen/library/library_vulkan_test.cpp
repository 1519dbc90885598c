// The generated library compiled with g++ and clang++ against the 1.4.363
// headers (-std=c++17 -Wall -Wextra -Werror), in both forms and both
// variants, and run on lavapipe against profiles written from the device's
// own values at test time.
#include <gtest/gtest.h>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/log_capture.h"
#include "base/text.h"
#include "gen/gen_test_support.h"
#include "gen/lavapipe.h"
#include "gen/library/library_command.h"

namespace caplume::gen {
namespace {

using testing::LavapipeRun;
using testing::ProcessResult;
using testing::VulkanBuild;

// Holds the C++ sources the tests compile as well as the JSON fixture.
const std::filesystem::path kData = CAPLUME_TESTDATA_DIR "/library";

// Generates the release library into <dir>/vulkan and the debug one into
// <dir>/vulkan/debug, in both forms.
void generate(const std::filesystem::path& input, const std::filesystem::path& dir) {
    // Creating the deeper directory creates its parent too, so both output directories exist
    // before the first run. With the debug variant nested, one include root serves both
    // `<vulkan/...>` and `<vulkan/debug/...>`.
    std::filesystem::create_directories(dir / "vulkan" / "debug");
    // `modes` is left at its default, which yields both the .hpp and the .h with its .cpp.
    LibraryOptions o;
    o.registry = CAPLUME_REAL_REGISTRY;
    o.input = input.string();
    o.output = (dir / "vulkan").string();
    main_library(o);
    // The same options serve the second run; registry and input carry over, and only the output
    // directory and the debug switch change.
    o.output = (dir / "vulkan" / "debug").string();
    o.debug = true;
    main_library(o);
}

// Runs as a chain: a probe program writes profiles from the device, the generator turns them into
// a library, and a check program built on that library runs on the same device. A broken early
// link ends the test, since the later ones would have no input.
TEST(LibraryOnLavapipe, VerdictsListsAndDeviceCreationInEveryFormAndVariant) {
    base::LogCapture logs;
    LavapipeRun run;
    ProcessResult probe = testing::build_vulkan({{kData / "device_probe.cpp"}, run.dir() / "probe"});
    ASSERT_TRUE(probe.ok()) << probe.output;
    const std::filesystem::path profiles = run.dir() / "device.json";
    // The probe receives the output path as its argument, and the file it leaves there is the
    // generator's input.
    ProcessResult probed = run.run({(run.dir() / "probe").string(), profiles.string()});
    ASSERT_TRUE(probed.ok()) << probed.output;
    const std::filesystem::path inc = run.dir() / "inc";
    ASSERT_NO_THROW(generate(profiles, inc)) << logs.text();

    struct Config {
        const char* compiler;
        bool headerOnly;
        bool debug;
        // Set in both debug rows and clear in both release rows, so each setting meets both
        // compilers and both forms.
        bool object;  // VP_USE_OBJECT
    };
    // Each compiler builds both forms; each form is built in both variants,
    // with and without function tables.
    for (const Config& c : {Config{"g++", true, false, false}, Config{"g++", false, true, true},
                            Config{"clang++", true, true, true}, Config{"clang++", false, false, false}}) {
        // Gives `<vulkan/vulkan_profiles.hpp>` for the first row and
        // `<vulkan/debug/vulkan_profiles.h>` for the second.
        std::string header = std::string("<vulkan/") + (c.debug ? "debug/" : "") + "vulkan_profiles" +
                             (c.headerOnly ? ".hpp>" : ".h>");
        SCOPED_TRACE(std::string(c.compiler) + " " + header + (c.object ? " VP_USE_OBJECT" : ""));
        // All configurations write the same "check" executable, so each build replaces the one
        // before.
        VulkanBuild b{{kData / "library_check.cpp"}, run.dir() / "check", c.compiler};
        b.include_dirs = {inc};
        // The macro value carries its own angle brackets, so it can stand directly after #include.
        b.flags.push_back("-DPROFILES_HEADER=" + header);
        if (c.headerOnly) {
            // Two translation units including the header-only library link.
            b.sources.push_back(kData / "library_check_second.cpp");
            // Tells the main check source that the second unit is part of this build.
            b.flags.push_back("-DCHECK_SECOND_UNIT");
        } else {
            // The header-and-source form needs its .cpp compiled along, taken from the same
            // variant directory as the header.
            b.sources.push_back(inc / "vulkan" / (c.debug ? "debug" : "") / "vulkan_profiles.cpp");
        }
        // Given on the command line, so it reaches all sources of the build, the library's own
        // .cpp included.
        if (c.debug) b.flags.push_back("-DVP_DEBUG_MESSAGE_CALLBACK=capture_debug_message");
        if (c.object) b.flags.push_back("-DVP_USE_OBJECT");
        ProcessResult built = testing::build_vulkan(b);
        // Must stop the test: after a failed build the executable of the previous configuration
        // could still be there, and running it would report on the wrong library.
        ASSERT_TRUE(built.ok()) << built.output;
        ProcessResult ran = run.run({(run.dir() / "check").string()});
        EXPECT_TRUE(ran.ok()) << ran.output;
        // The exit status alone does not show that the checks were reached, so the closing message
        // is required too. These are EXPECTs, so a failed run does not keep the other
        // configurations from being tried.
        EXPECT_NE(ran.output.find("library check passed"), std::string::npos) << ran.output;
    }
}

TEST(LibraryOnLavapipe, HostileNamesCompileAndKeepTheirSpelling) {
    base::LogCapture logs;
    LavapipeRun run;
    // Beside the fixture, the device's own profile as vulkaninfo exports it
    // (its name holds '(' and ','), under our schema base URL.
    const std::filesystem::path in = run.dir() / "in";
    // The directory as a whole is the generator's input, so the fixture and the export end up in
    // one library.
    std::filesystem::create_directories(in);
    std::filesystem::copy_file(kData / "hostile_ok.json", in / "hostile_ok.json");
    ProcessResult exported = run.run({"vulkaninfo", "--json", "-o", (run.dir() / "export.json").string()});
    ASSERT_TRUE(exported.ok()) << exported.output;
    std::string text = testing::read_text((run.dir() / "export.json").string());
    // Finds the opening quote. The name starts one character later and ends before the next quote:
    // with quotes at 10 and 25 its length is 25 - 10 - 1 = 14.
    const size_t nameAt = text.find("\"VP_VULKANINFO_");
    ASSERT_NE(nameAt, std::string::npos);
    const std::string exportName = text.substr(nameAt + 1, text.find('"', nameAt + 1) - nameAt - 1);
    // Guards the purpose of the test: a device name without these characters would no longer
    // exercise the name mapping.
    ASSERT_NE(exportName.find('('), std::string::npos) << exportName;
    ASSERT_NE(exportName.find(','), std::string::npos) << exportName;
    const std::string khronos = "https://schema.khronos.org/";
    const size_t at = text.find(khronos);
    ASSERT_NE(at, std::string::npos) << text.substr(0, 200);
    // Replaces only the first occurrence.
    text.replace(at, khronos.size(), "https://schema.tavrune.org/");
    // Lavapipe offers VK_ANDROID_ extensions, which only Android builds of
    // the headers define: the profile would be compiled out. Its beta
    // extensions are compiled in below.
    std::string kept;
    // Filtering by line relies on the export giving each extension a line of its own.
    for (const std::string& line : base::split(text, '\n'))
        if (line.find("\"VK_ANDROID_") == std::string::npos) kept += line + "\n";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before generate() reads the directory.
    std::ofstream(in / "vulkaninfo.json") << kept;
    const std::filesystem::path inc = run.dir() / "inc";
    generate(in, inc);
    const std::filesystem::path main = run.dir() / "main.cpp";
    // Five profiles are expected: the four names searched for below and the device's own. The
    // arrays have room for more than expected, so a surplus would show in the counts. Exit code 1
    // means a wrong profile list, and 2 a wrong extension list for block "default" of
    // VP_TEST_BASIC.
    std::ofstream(main)
        << "#include <vulkan/debug/vulkan_profiles.hpp>\n"
           "#include <cstdio>\n#include <cstring>\n"
           "int main() {\n"
           "    VpProfileProperties props[8]{};\n"
           "    uint32_t n = 8;\n"
           "    if (vpGetProfiles(&n, props) != VK_SUCCESS || n != 5) return 1;\n"
           "    for (uint32_t i = 0; i < n; ++i) std::printf(\"[%s]\\n\", props[i].profileName);\n"
           "    const VpProfileProperties basic{VP_TEST_BASIC_NAME, VP_TEST_BASIC_SPEC_VERSION};\n"
           "    VkExtensionProperties ext[2]{};\n"
           "    uint32_t e = 2;\n"
           "    VkResult r = vpGetProfileDeviceExtensionProperties(&basic, \"default\", &e, ext);\n"
           "    return r == VK_SUCCESS && e == 1 && VP_TEST_BASIC == 1 ? 0 : 2;\n"
           "}\n";
    VulkanBuild b{{main}, run.dir() / "hostile"};
    b.include_dirs = {inc};
    b.flags.push_back("-DVK_ENABLE_BETA_EXTENSIONS");
    ProcessResult built = testing::build_vulkan(b);
    ASSERT_TRUE(built.ok()) << built.output;
    ProcessResult ran = run.run({(run.dir() / "hostile").string()});
    ASSERT_TRUE(ran.ok()) << ran.output;
    // The first name holds a real quote, backslash and line break: the escapes in the generated
    // literals must turn back into the original characters at run time. The brackets make each
    // match cover a whole name.
    for (const char* name : {"[VP_X_\"q\\\nline]", "[VP_DEBUG_x]", "[VP_TEST_BASIC]",
                             "[VP_VULKANINFO_llvmpipe (LLVM 15.0.6, 256 bits)_1_3_255]"})
        EXPECT_NE(ran.output.find(name), std::string::npos) << name << " in " << ran.output;
    EXPECT_NE(ran.output.find("[" + exportName + "]"), std::string::npos)
        << exportName << " in " << ran.output;
}

// The device's own export, unedited but for its schema URL, as a library
// compiled with default flags: lavapipe lists VK_ANDROID_ and beta
// extensions, which are checked by name, so the profile is listed and
// supported. Copies asking for one extension more (one the registry does
// not know, one whose name no device can have) are unsupported.
TEST(LibraryOnLavapipe, ADevicesOwnExportIsSupportedWithDefaultFlags) {
    base::LogCapture logs;
    LavapipeRun run;
    const std::filesystem::path in = run.dir() / "in";
    std::filesystem::create_directories(in);
    ProcessResult exported = run.run({"vulkaninfo", "--json", "-o", (run.dir() / "export.json").string()});
    ASSERT_TRUE(exported.ok()) << exported.output;
    std::string text = testing::read_text((run.dir() / "export.json").string());
    const std::string khronos = "https://schema.khronos.org/";
    // Here the replacement is optional, so an export without that URL is used as it is.
    if (size_t at = text.find(khronos); at != std::string::npos)
        text.replace(at, khronos.size(), "https://schema.tavrune.org/");
    base::Json doc = base::parse_json(text);
    // The next line takes the first key as the export's name, which is only right when there is a
    // single profile.
    ASSERT_TRUE(doc["profiles"].is_object() && doc["profiles"].size() == 1u);
    const std::string exportName = doc["profiles"].begin().key();
    // Without such an extension in the export, a pass would say nothing about how platform
    // extensions are handled.
    ASSERT_NE(text.find("\"VK_ANDROID_"), std::string::npos) << "the export no longer shows the fault";
    // A copy rather than a reference, since the loop below adds entries to the same object.
    const base::Json entry = doc["profiles"][exportName];
    // The second name is 7 + 300 = 307 characters long, while Vulkan's extensionName array holds
    // 256 including the terminator, so no device can report it.
    const std::pair<const char*, std::string> stricter[] = {
        {"VP_STRICT_unknown_extension", "VK_EXT_no_registry_knows_this"},
        {"VP_STRICT_long_extension", "VK_EXT_" + std::string(300, 'x')},
    };
    for (const auto& [name, extension] : stricter) {
        std::string block = std::string("more_") + name;
        // Builds an object of the form {"extensions": {name: 1}} under a block name unique to this
        // copy.
        doc["capabilities"][block] = {{"extensions", {{extension, 1}}}};
        base::Json copy = entry;
        // The copy keeps all requirements of the original and gains one, so an "unsupported"
        // verdict can only come from the added extension if the original is supported.
        copy["capabilities"].push_back(block);
        doc["profiles"][name] = copy;
    }
    std::ofstream(in / "export.json") << base::write_json(doc);
    const std::filesystem::path inc = run.dir() / "inc";
    std::filesystem::create_directories(inc / "vulkan");
    LibraryOptions o;
    o.registry = CAPLUME_REAL_REGISTRY;
    o.input = in.string();
    o.output = (inc / "vulkan").string();
    // Limits the run to the single header, the only form the program below includes.
    o.modes = {"header-only"};
    ASSERT_NO_THROW(main_library(o)) << logs.text();
    const std::filesystem::path main = run.dir() / "main.cpp";
    // Exit codes 1 to 4 tell which call failed. `count` starts at 1, so at most one device is
    // returned, and code 2 means there was none. A missing extension has to come back as
    // VK_SUCCESS with `supported` false; an error result would end the program with 4 before the
    // verdict is printed.
    std::ofstream(main) << R"(#include <vulkan/vulkan_profiles.hpp>
#include <cstdio>
int main() {
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ci.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&ci, nullptr, &instance) != VK_SUCCESS) return 1;
    uint32_t count = 1;
    VkPhysicalDevice device = VK_NULL_HANDLE;
    vkEnumeratePhysicalDevices(instance, &count, &device);
    if (count != 1) return 2;
    VpProfileProperties props[8]{};
    uint32_t n = 8;
    if (vpGetProfiles(&n, props) != VK_SUCCESS) return 3;
    for (uint32_t i = 0; i < n; ++i) {
        VkBool32 supported = VK_FALSE;
        if (vpGetPhysicalDeviceProfileSupport(instance, device, &props[i], &supported) != VK_SUCCESS) return 4;
        std::printf("[%s] %s\n", props[i].profileName, supported ? "supported" : "unsupported");
    }
    vkDestroyInstance(instance, nullptr);
    return 0;
}
)";
    VulkanBuild b{{main}, run.dir() / "export_check"};
    b.include_dirs = {inc};
    // No defines are added to the build, because support under default flags is what is being
    // tested.
    ProcessResult built = testing::build_vulkan(b);
    ASSERT_TRUE(built.ok()) << built.output;
    ProcessResult ran = run.run({(run.dir() / "export_check").string()});
    ASSERT_TRUE(ran.ok()) << ran.output;
    // The bracket directly before the word keeps this from matching "unsupported".
    EXPECT_NE(ran.output.find("[" + exportName + "] supported"), std::string::npos) << ran.output;
    for (const auto& [name, extension] : stricter)
        EXPECT_NE(ran.output.find(std::string("[") + name + "] unsupported"), std::string::npos)
            << name << " in " << ran.output;
    // Neither the platform nor the beta extensions asked for a define.
    EXPECT_EQ(logs.text().find("names platform or beta"), std::string::npos) << logs.text();
}

}  // namespace
}  // namespace caplume::gen
