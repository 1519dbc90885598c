#pragma once
// User-facing failures travel as exceptions up to the front end, which prints
// one "ERROR: <message>" line and exits with the carried status. Nothing deep
// in the code ends the process, so every driver can be tested in-process.
#include <stdexcept>
#include <string>

namespace caplume::base {

class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message, int status = 1)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// A command-line usage error: the front end prints the usage and the message
// and exits with status 2.
class UsageError : public Error {
  public:
    UsageError(const std::string& message, std::string usage) : Error(message, 2), usage_(std::move(usage)) {}
    const std::string& usage() const { return usage_; }

  private:
    std::string usage_;
};

// The command's job is done but it must end with a failure status without
// printing anything more (the ERROR lines were already logged).
class ExitRequest : public Error {
  public:
    explicit ExitRequest(int status) : Error("", status) {}
};

}  // namespace caplume::base
