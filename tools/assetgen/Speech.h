#pragma once
// Voice clips of the placeholder pack: the manifest's words spoken by espeak-ng in Korean,
// then fitted to the clip's length so every timing of the games stays as it is.
#include <cstdint>
#include <string>
#include <vector>

#include "Manifest.h"

namespace assetgen {

// An espeak-ng voice and pitch: the narrator's, or a character's of its own (the first word
// of the clip's file name that the manifest names as a character).
struct Voice {
    std::string name;
    int pitch = 50;
};
Voice voiceFor(const Manifest& manifest, const std::string& soundPath);

// Speaking rates in words a minute: a clip too long for its length is spoken again faster.
constexpr int kSpeechRate = 175;
constexpr int kFastestSpeech = 420;

// The synthesizer's command line with every option pinned, so the output is the same on
// every run: UTF-8 text read from `textFile`, a WAV written to `wavFile`.
std::vector<std::string> speechCommand(const Voice& voice, int rate, const std::string& textFile,
                                       const std::string& wavFile);

// The synthesizer's whole environment. Its breathy voices draw noise from the C random
// generator, and the audio output library it loads even when it only writes a file draws a
// varying count of numbers from that generator when the user's sound server has no runtime
// folder yet (a new home, or first runs side by side). So it gets nothing of the user's
// setup: a home and runtime folder of its own, no sound server to look for, a fixed locale.
std::vector<std::string> speechEnvironment(const std::string& privateFolder);

// A folder of the synthesizer's own, made empty and removed with everything in it.
class SpeechFolder {
public:
    SpeechFolder();
    ~SpeechFolder();
    SpeechFolder(const SpeechFolder&) = delete;
    SpeechFolder& operator=(const SpeechFolder&) = delete;
    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Mono 16-bit PCM of a WAV file's bytes; false (with why) for anything else.
bool readWav(const std::vector<uint8_t>& bytes, std::vector<int16_t>& pcm, int& sampleRate, std::string& why);
std::vector<uint8_t> wavBytes(const std::vector<int16_t>& pcm, int sampleRate);

// Seconds from the first to the last sample louder than silence.
double spokenSeconds(const std::vector<int16_t>& pcm, int sampleRate);
// The rate to speak again at so the words fit `seconds`, or 0 when they already fit (or
// cannot be spoken faster).
int fasterRate(double spoken, double seconds, int rate);
// The spoken part placed after a short lead-in and padded with silence to exactly `seconds`;
// cut with a short fade when even the fastest speech is too long.
std::vector<int16_t> fitSpeech(const std::vector<int16_t>& pcm, int sampleRate, double seconds);

}  // namespace assetgen
