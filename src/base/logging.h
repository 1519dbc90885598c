#pragma once
// Process-wide logging to the standard error stream: "<LEVEL>: <message>".
// The threshold is set by the front end on every entry; tests may redirect
// the sink to capture lines.
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace caplume::base {

enum class Level { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50, Off = 100 };

void set_level(Level level);
Level level();
bool log_enabled(Level level);
// Replaces the stream log lines go to (nullptr restores std::cerr).
void set_log_sink(std::ostream* sink);
// The stream set by set_log_sink (nullptr for std::cerr), so a capture can
// restore what it replaced.
std::ostream* log_sink();

void log(Level level, std::string_view message);
// How many ERROR (and CRITICAL) records were logged so far, shown or not:
// compare two readings to learn whether a step logged an error.
std::size_t errors_logged();
inline void log_debug(std::string_view m) { log(Level::Debug, m); }
inline void log_info(std::string_view m) { log(Level::Info, m); }
inline void log_warning(std::string_view m) { log(Level::Warning, m); }
inline void log_error(std::string_view m) { log(Level::Error, m); }
inline void log_critical(std::string_view m) { log(Level::Critical, m); }

const char* level_name(Level level);

// Keeps every record logged while it lives, at every level whether shown or
// not, so that what a step logged can be logged again later: a model read
// from a cache logs what building it logged. Recorders nest; each keeps
// what was logged during its life.
class LogRecorder {
  public:
    struct Record {
        Level level = Level::Info;
        std::string message;
    };
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    const std::vector<Record>& records() const { return records_; }

  private:
    friend void log(Level level, std::string_view message);
    LogRecorder* outer_;
    std::vector<Record> records_;
};

// Text put before every message (after "LEVEL: "), such as "Node 'build': "
// while a pipeline step runs, so that its lines say where they come from.
// Restores the previous prefix when it ends.
class LogPrefix {
  public:
    explicit LogPrefix(std::string prefix);
    ~LogPrefix();
    LogPrefix(const LogPrefix&) = delete;
    LogPrefix& operator=(const LogPrefix&) = delete;

  private:
    std::string saved_;
};

// The standard output stream of the tool (reports, version); tests may
// redirect it. nullptr restores std::cout.
void set_output_sink(std::ostream* sink);
std::ostream& output_stream();
// The raw standard error stream (usage errors), the same sink as log lines.
std::ostream& error_stream();

}  // namespace caplume::base
