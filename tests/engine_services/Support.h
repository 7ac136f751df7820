#pragma once
// Sound files written byte by byte, with the shared temporary folders and log capture.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TempFolder.h"

namespace support {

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

inline std::string writeWav(const TempFolder& dir, const std::string& name, double seconds, uint32_t rate = 8000) {
    std::string path = dir.file(name);
    writeFile(path, wavBytes(seconds, rate));
    return path;
}

}  // namespace support
