#include "base/logging.h"

#include <iostream>
#include <string>

namespace caplume::base {
namespace {
Level g_level = Level::Warning;
std::ostream* g_sink = nullptr;
std::ostream* g_out = nullptr;
}  // namespace

void set_level(Level level) { g_level = level; }
Level level() { return g_level; }
bool log_enabled(Level level) { return static_cast<int>(level) >= static_cast<int>(g_level); }
void set_log_sink(std::ostream* sink) { g_sink = sink; }
std::ostream* log_sink() { return g_sink; }
void set_output_sink(std::ostream* sink) { g_out = sink; }
std::ostream& output_stream() { return g_out ? *g_out : std::cout; }
std::ostream& error_stream() { return g_sink ? *g_sink : std::cerr; }

const char* level_name(Level level) {
    switch (level) {
        case Level::Debug:
            return "DEBUG";
        case Level::Info:
            return "INFO";
        case Level::Warning:
            return "WARNING";
        case Level::Error:
            return "ERROR";
        case Level::Critical:
            return "CRITICAL";
        case Level::Off:
            break;
    }
    return "OFF";
}

void log(Level level, std::string_view message) {
    if (!log_enabled(level)) return;
    std::ostream& out = g_sink ? *g_sink : std::cerr;
    std::string line;
    line.reserve(message.size() + 12);
    line += level_name(level);
    line += ": ";
    line += message;
    line += '\n';
    out << line;
    out.flush();
}

}  // namespace caplume::base
