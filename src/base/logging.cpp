/*
 * Holds the process-wide logging state in file-local globals and writes the log lines. A message
 * goes first to the live recorders, then into the error count, and only then meets the threshold,
 * so hidden messages still reach the first two. Sinks are borrowed pointers, with null standing
 * for the standard stream.
 */
#include "base/logging.h"

#include <atomic>
#include <cstddef>
#include <iostream>
#include <string>

namespace caplume::base {
namespace {
Level g_level = Level::Warning;
std::ostream* g_sink = nullptr;
std::atomic<std::size_t> g_errors{0};
std::ostream* g_out = nullptr;
}  // namespace

void set_level(Level level) { g_level = level; }
Level level() { return g_level; }
// With the threshold at Off (100) even Critical (50) is hidden.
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

std::size_t errors_logged() { return g_errors.load(std::memory_order_relaxed); }

namespace {
std::string g_prefix;
}  // namespace

// The new prefix replaces the outer one and is not joined to it. Prefixes must end in reverse
// order of creation, or a stale one comes back.
LogPrefix::LogPrefix(std::string prefix) : saved_(std::move(g_prefix)) { g_prefix = std::move(prefix); }
LogPrefix::~LogPrefix() { g_prefix = std::move(saved_); }

namespace {
LogRecorder* g_recorder = nullptr;
}  // namespace

LogRecorder::LogRecorder() : outer_(g_recorder) { g_recorder = this; }
LogRecorder::~LogRecorder() { g_recorder = outer_; }

void log(Level level, std::string_view message) {
    // Each recorder on the chain gets its own copy, without the prefix.
    for (LogRecorder* r = g_recorder; r; r = r->outer_) r->records_.push_back({level, std::string(message)});
    // Counted whether shown or not: a command decides its status by it.
    if (level >= Level::Error) g_errors.fetch_add(1, std::memory_order_relaxed);
    if (!log_enabled(level)) return;
    std::ostream& out = g_sink ? *g_sink : std::cerr;
    std::string line;
    // 12 covers the longest level name, CRITICAL (8), plus ": " and the line feed: 11.
    line.reserve(message.size() + g_prefix.size() + 12);
    line += level_name(level);
    line += ": ";
    line += g_prefix;
    line += message;
    line += '\n';
    out << line;
    out.flush();
}

}  // namespace caplume::base
