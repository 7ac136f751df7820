#pragma once
// The real device on the desktop and Android: SDL2_mixer, music streamed, effects decoded
// once and cached by path.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/AudioDevice.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine {

class MixerAudioDevice : public AudioDevice {
public:
    static constexpr int kDefaultChannels = 32;
    // Opens the audio output; null when there is none, with why in `error` when given (else
    // in a log line).
    static std::unique_ptr<MixerAudioDevice> open(int channels = kDefaultChannels, std::string* error = nullptr);
    ~MixerAudioDevice() override;

    Handle play(const std::string& path, Kind kind, bool loop, float volume) override;
    void stop(Handle handle) override;
    void pause(Handle handle) override;
    void resume(Handle handle) override;
    void setVolume(Handle handle, float volume) override;
    bool isActive(Handle handle) const override;
    std::vector<Handle> update() override;
    // Frees the decoded effects that no clip is playing.
    void dropUnusedEffects();

private:
    explicit MixerAudioDevice(int channels);
    static void channelDone(int channel);
    static void musicDone();
    int channelOf(Handle handle) const;

    int channels_;
    Handle next_ = 1;
    // Written on the main thread, cleared by the mixer thread when a clip ends.
    std::unique_ptr<std::atomic<int>[]> channelHandle_;
    std::atomic<int> musicHandle_{0};
    Mix_Music* music_ = nullptr;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<int, Mix_Chunk*> playingChunk_;  // channel -> chunk
    std::mutex doneMutex_;
    std::vector<Handle> done_;
};

}  // namespace engine
