#pragma once
// The debug log. Lines go to stderr (logcat on Android) and to an optional sink,
// which tests use to read what was logged.
#include <cstddef>
#include <functional>
#include <string>

namespace engine {

// printf-style; one call is one line.
void log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Text from outside (server replies, addresses, names, texts) fit for one log line:
// control bytes (newline, escape...) shown as '?', anything past `limit` bytes cut.
std::string loggable(const std::string& text, size_t limit = 4096);

// Repeats within a frame: between logFrameBegin and logFrameEnd (the director's frame), the
// first three lines of a kind (their format) are written and the rest only counted;
// logFrameEnd writes each count as one line, "<the last line counted> (repeated N more
// times)" (a single one is written as it is). Outside frames every line is written.
void logFrameBegin();
void logFrameEnd();

// Replaces the sink (null to drop it); returns the previous one.
using LogSink = std::function<void(const std::string& line)>;
LogSink setLogSink(LogSink sink);
// Keeps lines off stderr (the sink still gets them).
void setLogQuiet(bool quiet);

}  // namespace engine
