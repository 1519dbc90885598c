#pragma once
// Compiling C/C++ code against the Vulkan 1.4.363 headers of third_party/ and
// running it on Mesa's lavapipe (a CPU Vulkan 1.4 driver) through the system
// loader, optionally with layers of ours: how the generator tests check
// generated libraries, layers and layer tests for real.
//
//   LavapipeRun run;                       // a fresh temporary folder; throws
//                                          // when lavapipe is not installed
//   ProcessResult b = build_vulkan({.sources = {src}, .output = run.dir() / "app"});
//   ASSERT_TRUE(b.ok()) << b.output;       // the compiler's messages
//   run.add_layer("VK_LAYER_CAPLUME_x", layer_library);   // optional
//   ProcessResult r = run.run({(run.dir() / "app").string(), "arg"});
//   EXPECT_TRUE(r.ok()) << r.output;       // its stdout and stderr
//
// Tests that use this go into a file named <unit>_vulkan_test.cpp: CMake puts
// those into their own program, caplume_<folder>_vulkan_tests, that the
// normal build runs and the sanitizer build leaves out (the Vulkan code is
// compiled and run once per `make test`).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/temp_dir.h"

extern char** environ;

namespace caplume::gen::testing {

inline constexpr const char* kLavapipeIcd = "/usr/share/vulkan/icd.d/lvp_icd.json";

struct ProcessResult {
    int status = -1;         // exit status, or 128 + the signal that ended it
    bool timed_out = false;  // killed (with its children) after the time-out
    std::string output;      // standard output and standard error, interleaved
    bool ok() const { return status == 0 && !timed_out; }
};

// Runs argv[0] (looked up in PATH when it has no slash) with the current
// environment, where every variable named in `env` ("NAME=value") replaces
// the inherited one; `drop_prefix`, when not empty, also removes every
// inherited variable starting with it. Waits at most `timeout`.
inline ProcessResult run_process(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env = {},
                                 std::chrono::seconds timeout = std::chrono::seconds(60),
                                 const std::string& drop_prefix = "") {
    if (argv.empty()) throw std::invalid_argument("run_process: no program");
    for (const auto& set : env)
        if (set.find('=') == std::string::npos || set[0] == '=')
            throw std::invalid_argument("run_process: '" + set + "' is not NAME=value");
    std::vector<std::string> full_env;
    for (char** e = environ; *e; ++e) {
        std::string_view var(*e);
        bool drop = !drop_prefix.empty() && var.substr(0, drop_prefix.size()) == drop_prefix;
        for (const auto& set : env) {
            std::string_view name = std::string_view(set).substr(0, set.find('=') + 1);
            drop = drop || var.substr(0, name.size()) == name;
        }
        if (!drop) full_env.emplace_back(var);
    }
    full_env.insert(full_env.end(), env.begin(), env.end());
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : full_env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("run_process: pipe failed");
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("run_process: fork failed");
    }
    if (pid == 0) {
        // Its own process group, so a time-out also ends the compiler's children.
        ::setpgid(0, 0);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        int null_in = ::open("/dev/null", O_RDONLY);
        if (null_in >= 0) ::dup2(null_in, 0);
        ::execvpe(cargv[0], cargv.data(), cenv.data());
        const char msg[] = "run_process: cannot execute the program\n";
        [[maybe_unused]] ssize_t n = ::write(2, msg, sizeof(msg) - 1);
        ::_exit(127);
    }
    ::close(fds[1]);
    ProcessResult result;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // every writer has gone
        result.output.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.status = 128 + WTERMSIG(status);
    if (result.timed_out) result.output += "\n[killed after " + std::to_string(timeout.count()) + " s]\n";
    return result;
}

// What build_vulkan compiles: the Vulkan headers of third_party/ come first
// on the include path (before the system's older ones), then include_dirs.
struct VulkanBuild {
    std::vector<std::filesystem::path> sources;
    std::filesystem::path output;
    std::string compiler = "g++";  // or "clang++", "cc", ...
    std::vector<std::string> flags = {"-std=c++17", "-Wall", "-Wextra", "-Werror"};
    std::vector<std::filesystem::path> include_dirs = {};
    // A layer: a shared library linked with -Wl,-Bsymbolic, so its own
    // vkGetInstanceProcAddr is the one it hands out (bound to the loader's,
    // vkCreateInstance deadlocks). Otherwise a program linked with the loader.
    bool layer = false;
};

inline ProcessResult build_vulkan(const VulkanBuild& build,
                                  std::chrono::seconds timeout = std::chrono::seconds(600)) {
    std::vector<std::string> argv = {build.compiler, "-I", CAPLUME_VULKAN_INCLUDE};
    for (const auto& dir : build.include_dirs) argv.insert(argv.end(), {"-I", dir.string()});
    argv.insert(argv.end(), build.flags.begin(), build.flags.end());
    if (build.layer) argv.insert(argv.end(), {"-fPIC", "-shared", "-Wl,-Bsymbolic"});
    for (const auto& src : build.sources) argv.push_back(src.string());
    argv.insert(argv.end(), {"-o", build.output.string()});
    if (!build.layer) argv.push_back("-lvulkan");
    return run_process(argv, {}, timeout);
}

// A temporary folder (removed with the object) for the runs of one test, and
// the environment they get: lavapipe as the only driver (VK_DRIVER_FILES and
// VK_ICD_FILENAMES), a fresh XDG_RUNTIME_DIR, and the layers added so far
// (VK_LAYER_PATH, VK_INSTANCE_LAYERS). Other inherited VK_* variables are
// dropped so that the machine's settings cannot change a result.
class LavapipeRun {
  public:
    LavapipeRun() : temp_(checked_temp_dir()), dir_(temp_->path()) {
        std::filesystem::create_directories(dir_ / "runtime");
        std::filesystem::create_directories(dir_ / "layers");
        std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }

    // A scratch folder for sources and built programs.
    const std::filesystem::path& dir() const { return dir_; }

    // Copies the layer library into the layers folder as lib<name>.so and
    // writes its manifest beside it; the layer is enabled for the runs that
    // follow, after the layers added before it. `name` must be a C identifier
    // (it goes into the manifest as is).
    void add_layer(const std::string& name, const std::filesystem::path& library,
                   const std::string& api_version = "1.4.0") {
        bool valid = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
        for (char c : name) valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        for (char c : api_version) valid = valid && (std::isdigit(static_cast<unsigned char>(c)) || c == '.');
        if (!valid) throw std::invalid_argument("add_layer: bad layer name or API version '" + name + "'");
        std::string file = "lib" + name + ".so";
        std::filesystem::copy_file(library, dir_ / "layers" / file,
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream manifest(dir_ / "layers" / (name + ".json"));
        manifest << "{\n    \"file_format_version\": \"1.1.2\",\n    \"layer\": {\n"
                 << "        \"name\": \"" << name << "\",\n"
                 << "        \"type\": \"GLOBAL\",\n"
                 << "        \"library_path\": \"./" << file << "\",\n"
                 << "        \"api_version\": \"" << api_version << "\",\n"
                 << "        \"implementation_version\": \"1\",\n"
                 << "        \"description\": \"caplume test layer\"\n    }\n}\n";
        if (!manifest.flush()) throw std::runtime_error("add_layer: cannot write the manifest");
        layers_ += (layers_.empty() ? "" : ":") + name;
    }

    // Runs a program in the environment above; `env` adds or replaces
    // variables (e.g. a layer's settings).
    ProcessResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                      std::chrono::seconds timeout = std::chrono::seconds(120)) const {
        std::vector<std::string> vars = {std::string("VK_DRIVER_FILES=") + kLavapipeIcd,
                                         std::string("VK_ICD_FILENAMES=") + kLavapipeIcd,
                                         "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string()};
        if (!layers_.empty()) {
            vars.push_back("VK_LAYER_PATH=" + (dir_ / "layers").string());
            vars.push_back("VK_INSTANCE_LAYERS=" + layers_);
        }
        vars.insert(vars.end(), env.begin(), env.end());
        return run_process(argv, vars, timeout, "VK_");
    }

  private:
    static std::unique_ptr<base::TempDir> checked_temp_dir() {
        if (!std::filesystem::is_regular_file(kLavapipeIcd))
            throw std::runtime_error(std::string("lavapipe is not installed (no ") + kLavapipeIcd +
                                     "): run scripts/setup");
        return std::make_unique<base::TempDir>();
    }

    std::unique_ptr<base::TempDir> temp_;
    std::filesystem::path dir_;
    std::string layers_;
};

}  // namespace caplume::gen::testing
