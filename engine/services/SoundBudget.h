#pragma once
// What one sound may cost, the same rule on every audio device. A sound file larger than
// kMaxFileBytes is refused on its size, before anything reads it; an effect (decoded whole
// into memory) longer than kMaxEffectSeconds is refused on its length. A sound that failed
// is remembered: later plays are refused at once, without reading it or a new log line,
// until the file changes.
#include <cstdint>
#include <map>
#include <utility>
#include <string>

#include "services/AudioDevice.h"
#include "services/AudioFile.h"

namespace engine {

class SoundBudget {
public:
    // 16 MB: a 17-minute track at 128 kbit/s.
    static constexpr uint64_t kMaxFileBytes = 16ull << 20;
    // Two minutes, about 21 MB decoded at 44.1 kHz, stereo, 16 bits.
    static constexpr double kMaxEffectSeconds = 120.0;

    // A file as it is on disk now; two stamps differ when it was written in between.
    struct Stamp {
        bool exists = false;
        uint64_t size = 0;
        uint64_t inode = 0;
        int64_t modifiedNs = 0;
        bool operator==(const Stamp& o) const {
            return exists == o.exists && size == o.size && inode == o.inode && modifiedNs == o.modifiedNs;
        }
    };
    static Stamp stampOf(const std::string& path);

    // Before anything reads the file: false for a failure remembered (silently) or a file
    // that is missing or too large (remembered, with one log line).
    bool admit(const std::string& path, AudioDevice::Kind kind);
    // Reads the file (at most kMaxFileBytes) and its length; not ok when it is no sound.
    // Touches no state: safe on any thread.
    static AudioFileInfo probe(const std::string& path);
    // What a probed file is as this kind of clip: not ok when it is an effect too long.
    static AudioFileInfo judge(AudioFileInfo info, AudioDevice::Kind kind);
    // A sound that failed to load or decode as this kind: one log line, and admit refuses
    // it from now on.
    void remember(const std::string& path, AudioDevice::Kind kind, const std::string& why);
    bool isRemembered(const std::string& path, AudioDevice::Kind kind) const {
        return failed_.count({kind, path}) != 0;
    }

private:
    std::map<std::pair<AudioDevice::Kind, std::string>, Stamp> failed_;
};

}  // namespace engine
