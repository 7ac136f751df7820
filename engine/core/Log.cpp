/*
 * Formats each message into one string, then writes it to stderr unless quiet and passes it to the
 * sink if one is set. One mutex guards the sink and the quiet flag.
 */
#include "core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {

namespace {
std::mutex g_logMutex;
LogSink g_sink;
bool g_quiet = false;
}  // namespace

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so the second pass needs its own.
    va_copy(copy, args);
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
        if (!g_quiet) std::fprintf(stderr, "%s\n", line.c_str());
        // The sink is copied and called after unlocking, so it may itself log or replace the sink
        // without deadlock.
        sink = g_sink;
    }
    if (sink) sink(line);
}

std::string loggable(const std::string& text, size_t limit) {
    std::string out;
    out.reserve(text.size() < limit ? text.size() : limit + 3);
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    }
    // With limit 3, "abcdef" gives "abc...", so the result can exceed the limit by three bytes.
    if (text.size() > limit) out += "...";
    return out;
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    LogSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

void setLogQuiet(bool quiet) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_quiet = quiet;
}

}  // namespace engine
