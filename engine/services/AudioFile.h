#pragma once
// Reads how long a sound file plays without decoding it: WAV (RIFF), MP3 (frame headers,
// with the Xing/LAME gapless tag when present) and Ogg Vorbis/Opus (last granule).
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

struct AudioFileInfo {
    bool ok = false;
    double seconds = 0;
    std::string format;  // "wav", "mp3", "ogg"
    std::string error;   // why it is not playable, when !ok
};

// A file longer than maxBytes is refused unread.
AudioFileInfo probeAudioFile(const std::string& path, uint64_t maxBytes = UINT64_MAX);
AudioFileInfo probeAudioData(const unsigned char* data, size_t size);

}  // namespace engine
