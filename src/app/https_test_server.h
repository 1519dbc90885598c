#pragma once
// For tests of downloads: a real HTTPS server on 127.0.0.1 (python3's
// http.server with ssl, testdata/min_api_version/https_server.py) with a
// self-signed certificate made with openssl when the server starts. The
// client trusts it through the certificate file (ca_file()). Files are
// served from www(); every request is logged and can be read back.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/temp_dir.h"
#include "base/text.h"

namespace caplume::app {

class HttpsTestServer {
  public:
    HttpsTestServer() {
        std::filesystem::create_directories(www());
        run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir_ / "key.pem", "-out",
             ca_file(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        pid_ = spawn({"python3", CAPLUME_TESTDATA_DIR "/min_api_version/https_server.py", www(), ca_file(),
                      dir_ / "key.pem", dir_ / "port", dir_ / "requests.log"});
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(dir_ / "port")) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("the HTTPS test server ended before listening");
            }
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the HTTPS test server did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        port_ = base::TempDir::read(dir_ / "port");
    }
    ~HttpsTestServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    std::string www() const { return dir_ / "www"; }
    std::string ca_file() const { return dir_ / "cert.pem"; }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + port_ + path; }
    std::string port() const { return port_; }
    // "<path> <user agent>" for each request so far.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        for (auto& line : base::split(base::TempDir::read(dir_ / "requests.log"), '\n'))
            if (!line.empty()) out.push_back(line);
        return out;
    }

  private:
    // The child's output goes to a log file beside the certificate.
    pid_t spawn(const std::vector<std::string>& args) const {
        std::string log = dir_ / "child.log";
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }
    void run(const std::vector<std::string>& args) {
        pid_t pid = spawn(args);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("'" + args.front() + "' failed while starting the HTTPS test server");
    }

    base::TempDir dir_;
    pid_t pid_ = -1;
    std::string port_;
};

}  // namespace caplume::app
