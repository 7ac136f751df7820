#pragma once
// Temporary folders, sound files written byte by byte, and a reader of the debug log.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Log.h"

namespace support {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-services-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v & 0xFFFF));
    put16(s, static_cast<uint16_t>(v >> 16));
}

// A mono 16-bit PCM tone of exactly `seconds`.
inline std::string wavBytes(double seconds, uint32_t rate = 8000) {
    uint32_t frames = static_cast<uint32_t>(seconds * rate + 0.5);
    std::string data;
    for (uint32_t i = 0; i < frames; ++i) put16(data, static_cast<uint16_t>((i % 16 < 8) ? 3000 : -3000));
    std::string s = "RIFF";
    put32(s, static_cast<uint32_t>(36 + data.size()));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);  // PCM
    put16(s, 1);  // mono
    put32(s, rate);
    put32(s, rate * 2);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, static_cast<uint32_t>(data.size()));
    return s + data;
}

inline std::string writeWav(const TempDir& dir, const std::string& name, double seconds, uint32_t rate = 8000) {
    std::string path = dir.file(name);
    writeFile(path, wavBytes(seconds, rate));
    return path;
}

// Collects what the engine logs while it lives, keeping stderr quiet.
class LogCapture {
public:
    LogCapture() {
        previous_ = engine::setLogSink([this](const std::string& line) { lines_.push_back(line); });
        engine::setLogQuiet(true);
    }
    ~LogCapture() {
        engine::setLogQuiet(false);
        engine::setLogSink(previous_);
    }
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

private:
    engine::LogSink previous_;
    std::vector<std::string> lines_;
};

}  // namespace support
