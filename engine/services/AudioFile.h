#pragma once
// Reads how long a sound file plays without decoding it: WAV (RIFF), MP3 (frame headers,
// with the Xing/LAME gapless tag when present) and Ogg Vorbis/Opus (last granule).
#include <cstddef>
#include <string>

namespace engine {

struct AudioFileInfo {
    bool ok = false;
    double seconds = 0;
    std::string format;  // "wav", "mp3", "ogg"
    std::string error;   // why it is not playable, when !ok
};

AudioFileInfo probeAudioFile(const std::string& path);
AudioFileInfo probeAudioData(const unsigned char* data, size_t size);

}  // namespace engine
