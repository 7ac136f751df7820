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
