/*
 * Turns printf-style calls into single lines and hands each to stderr and an optional sink, with
 * one mutex guarding the shared state. While a frame is open, lines are grouped by format text:
 * the first few of a group pass and the rest are counted until the frame's end drains the counts.
 * The sink is copied under the lock but called after its release, so a sink can itself call back
 * into the log.
 */
#include "core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

namespace {
std::mutex g_logMutex;
LogSink g_sink;
bool g_quiet = false;

// How many lines of one kind a frame writes before it only counts them: a few different
// missing files still show by name, a flood does not.
constexpr size_t kLinesOfAKindPerFrame = 3;

// The kinds logged in the frame open now, in the order they came.
struct Kind {
    size_t written = 0;
    size_t counted = 0;
    std::string lastCounted;
};
bool g_inFrame = false;
// Keyed by the format's text, so two call sites with equal formats share a kind. The value indexes
// g_kinds, which keeps arrival order; both are cleared together.
std::map<std::string, size_t> g_kindIndex;
std::vector<Kind> g_kinds;

// Under g_logMutex: false when the line is only counted.
bool admitLine(const char* format, const std::string& line) {
    if (!g_inFrame) return true;
    // For a new format the current size is the slot the next line appends; a known format keeps
    // its old index.
    auto found = g_kindIndex.emplace(format, g_kinds.size());
    if (found.second) g_kinds.emplace_back();
    Kind& kind = g_kinds[found.first->second];
    if (kind.written < kLinesOfAKindPerFrame) {
        ++kind.written;
        return true;
    }
    ++kind.counted;
    kind.lastCounted = line;
    return false;
}

void writeLines(const std::vector<std::string>& lines) {
    LogSink sink;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        if (!g_quiet)
            for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
        sink = g_sink;
    }
    if (sink)
        for (const std::string& line : lines) sink(line);
}
}  // namespace

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, using up the copy so that args is still fresh for the second
    // pass. An empty or failed format still logs an empty line.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        line.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    LogSink sink;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        if (!admitLine(format, line)) return;
        if (!g_quiet) std::fprintf(stderr, "%s\n", line.c_str());
        sink = g_sink;
    }
    if (sink) sink(line);
}

void logFrameBegin() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_inFrame = true;
}

void logFrameEnd() {
    std::vector<std::string> counts;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_inFrame = false;
        for (const Kind& kind : g_kinds) {
            if (kind.counted == 1) counts.push_back(kind.lastCounted);
            if (kind.counted > 1)
                counts.push_back(kind.lastCounted + " (repeated " + std::to_string(kind.counted) + " more times)");
        }
        g_kinds.clear();
        g_kindIndex.clear();
    }
    // Must wait until the lock is released, since writeLines takes the same non-recursive mutex.
    if (!counts.empty()) writeLines(counts);
}

std::string loggable(const std::string& text, size_t limit) {
    std::string out;
    out.reserve(text.size() < limit ? text.size() : limit + 3);
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        // Unsigned, so bytes from 0x80 up are not negative and pass through unchanged.
        unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    }
    if (text.size() > limit) out += "...";
    return out;
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    // A log call on another thread that already copied the old sink may still call it after this
    // returns.
    LogSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

void setLogQuiet(bool quiet) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_quiet = quiet;
}

}  // namespace engine
