#pragma once
// The debug log. Lines go to stderr (logcat on Android) and to an optional sink,
// which tests use to read what was logged.
#include <functional>
#include <string>

namespace engine {

// printf-style; one call is one line.
void log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Replaces the sink (null to drop it); returns the previous one.
using LogSink = std::function<void(const std::string& line)>;
LogSink setLogSink(LogSink sink);
// Keeps lines off stderr (the sink still gets them).
void setLogQuiet(bool quiet);

}  // namespace engine
