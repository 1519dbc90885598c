#pragma once
// Running a program on Mesa's lavapipe (the CPU Vulkan 1.4 driver) through the
// system Vulkan loader, optionally with layers of ours: what the checks of
// generated libraries and layers need around the program under test.
//   LavapipeRun run;                                   // fresh temporary folder
//   run.add_layer("VK_LAYER_CAPLUME_x", "/path/libx.so");  // manifest + copy
//   int status = run.exec({"/path/program", "arg"});
// The child sees only lavapipe (VK_DRIVER_FILES, VK_ICD_FILENAMES), a fresh
// XDG_RUNTIME_DIR, and the added layers (VK_LAYER_PATH, VK_INSTANCE_LAYERS);
// the rest of the environment is kept. The folder goes with the object.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace caplume::vulkan_check {

inline constexpr const char* kLavapipeIcd = "/usr/share/vulkan/icd.d/lvp_icd.json";

class LavapipeRun {
  public:
    LavapipeRun() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "caplume-vulkan-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) throw std::runtime_error("cannot create a temporary folder");
        dir_ = buf.data();
        std::filesystem::create_directories(dir_ / "runtime");
        std::filesystem::create_directories(dir_ / "layers");
        if (!std::filesystem::is_regular_file(kLavapipeIcd))
            throw std::runtime_error(std::string("lavapipe is not installed (no ") + kLavapipeIcd +
                                     "): run scripts/setup");
    }
    ~LavapipeRun() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    LavapipeRun(const LavapipeRun&) = delete;
    LavapipeRun& operator=(const LavapipeRun&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

    // Copies the layer library into the layers folder and writes its
    // manifest there (library_path relative to the manifest); the layer is
    // enabled for the runs that follow, after the layers added before it.
    void add_layer(const std::string& name, const std::filesystem::path& library,
                   const std::string& api_version = "1.4.0") {
        std::filesystem::path copy = dir_ / "layers" / library.filename();
        std::filesystem::copy_file(library, copy, std::filesystem::copy_options::overwrite_existing);
        std::ofstream(dir_ / "layers" / (name + ".json"))
            << "{\n    \"file_format_version\": \"1.1.2\",\n    \"layer\": {\n"
            << "        \"name\": \"" << name << "\",\n"
            << "        \"type\": \"GLOBAL\",\n"
            << "        \"library_path\": \"./" << library.filename().string() << "\",\n"
            << "        \"api_version\": \"" << api_version << "\",\n"
            << "        \"implementation_version\": \"1\",\n"
            << "        \"description\": \"caplume test layer\"\n    }\n}\n";
        layers_ += (layers_.empty() ? "" : ":") + name;
    }

    // Runs the program with the environment above and waits for it: its exit
    // status, or 128 + the signal that ended it.
    int exec(const std::vector<std::string>& argv) const {
        std::vector<std::string> env;
        const char* replaced[] = {
            "VK_DRIVER_FILES=",    "VK_ICD_FILENAMES=",    "XDG_RUNTIME_DIR=",  "VK_LAYER_PATH=",
            "VK_INSTANCE_LAYERS=", "VK_ADD_DRIVER_FILES=", "VK_ADD_LAYER_PATH="};
        for (char** e = environ; *e; ++e) {
            bool drop = false;
            for (const char* r : replaced) drop = drop || std::strncmp(*e, r, std::strlen(r)) == 0;
            if (!drop) env.emplace_back(*e);
        }
        env.push_back(std::string("VK_DRIVER_FILES=") + kLavapipeIcd);
        env.push_back(std::string("VK_ICD_FILENAMES=") + kLavapipeIcd);
        env.push_back("XDG_RUNTIME_DIR=" + (dir_ / "runtime").string());
        if (!layers_.empty()) {
            env.push_back("VK_LAYER_PATH=" + (dir_ / "layers").string());
            env.push_back("VK_INSTANCE_LAYERS=" + layers_);
        }
        std::vector<char*> cargv, cenv;
        for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);
        for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
        cenv.push_back(nullptr);
        pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            ::execve(cargv[0], cargv.data(), cenv.data());
            ::_exit(127);
        }
        int status = 0;
        if (::waitpid(pid, &status, 0) < 0) throw std::runtime_error("waitpid failed");
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }

  private:
    std::filesystem::path dir_;
    std::string layers_;
};

}  // namespace caplume::vulkan_check
