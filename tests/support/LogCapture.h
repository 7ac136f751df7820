#pragma once
// Collects what the engine logs while it lives, keeping stderr quiet, and gives the
// previous sink back at the end.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/Log.h"

namespace support {

class LogCapture {
public:
    LogCapture() {
        engine::setLogQuiet(true);
        previous_ = engine::setLogSink([this](const std::string& line) { lines_.push_back(line); });
    }
    ~LogCapture() {
        engine::setLogSink(previous_);
        engine::setLogQuiet(false);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string>& lines() { return lines_; }
    const std::vector<std::string>& lines() const { return lines_; }
    // The first line holding every one of the words, or "" when none does.
    std::string find(std::initializer_list<std::string> words) const {
        for (const auto& l : lines_) {
            bool all = true;
            for (const auto& w : words) all = all && l.find(w) != std::string::npos;
            if (all) return l;
        }
        return "";
    }
    // How many lines hold `words`.
    size_t count(const std::string& words) const {
        size_t n = 0;
        for (const auto& l : lines_) n += l.find(words) != std::string::npos;
        return n;
    }
    bool has(const std::string& words) const { return count(words) > 0; }

private:
    engine::LogSink previous_;
    std::vector<std::string> lines_;
};

}  // namespace support
