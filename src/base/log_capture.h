#pragma once
// For tests: captures log records at `level` and above (and, when asked, the
// output stream) while alive. The previous sinks and level come back at the
// end, so captures nest (a shared fixture may be built inside a test's
// capture).
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/text.h"

namespace caplume::base {

class LogCapture {
  public:
    enum class Output { Keep, Capture };

    explicit LogCapture(Level level = Level::Warning, Output output = Output::Keep)
        : previous_level_(base::level()),
          previous_log_(log_sink()),
          captures_output_(output == Output::Capture) {
        set_level(level);
        set_log_sink(&log_);
        if (captures_output_) set_output_sink(&out_);
    }
    ~LogCapture() {
        if (captures_output_) set_output_sink(nullptr);
        set_log_sink(previous_log_);
        set_level(previous_level_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The log as written: "<LEVEL>: <message>" lines.
    std::string text() const { return log_.str(); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (auto& l : split(log_.str(), '\n'))
            if (!l.empty()) out.push_back(l);
        return out;
    }
    // Whole log records (a record may span lines), as "<LEVEL>: <message>".
    bool has(const std::string& record) const { return log_.str().find(record + "\n") != std::string::npos; }
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (auto& l : lines())
            if (starts_with(l, prefix)) ++n;
        return n;
    }
    void clear() { log_.str(""); }
    // What went to the output stream (with Output::Capture).
    std::string output() const { return out_.str(); }

  private:
    Level previous_level_;
    std::ostream* previous_log_;
    bool captures_output_;
    std::ostringstream log_;
    std::ostringstream out_;
};

}  // namespace caplume::base
