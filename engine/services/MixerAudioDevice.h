#pragma once
// The real device on the desktop and Android: SDL2_mixer, music streamed, effects decoded
// once and cached by path. Effects are decoded on a thread of the device's own, so a frame
// never waits for one: a clip asked for before its sound is decoded starts when it is (in
// the frame after), and one whose sound cannot be decoded ends at once. What a sound may
// cost is the sound budget's rule, as on the virtual device.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "services/AudioDevice.h"
#include "services/SoundBudget.h"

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
    void dropUnusedEffects() override;

    // Bytes of decoded effects held.
    size_t decodedBytes() const;
    // Waits until every effect asked for is decoded or refused (tests and benchmarks).
    void waitForDecoding();

private:
    // A clip whose sound is being decoded.
    struct Waiting {
        std::string path;
        bool loop = false;
        float volume = 1.f;
        bool paused = false;
    };
    struct Decoded {
        std::string path;
        Mix_Chunk* chunk = nullptr;
        std::string error;
    };

    explicit MixerAudioDevice(int channels);
    static void channelDone(int channel);
    static void musicDone();
    int channelOf(Handle handle) const;
    void finishLater(Handle handle);
    Handle startChunk(Handle h, const std::string& path, Mix_Chunk* chunk, bool loop, float volume);
    void askForDecoding(const std::string& path);
    void decodeLoop();
    void takeDecoded();

    int channels_;
    Handle next_ = 1;
    // Written on the main thread, cleared by the mixer thread when a clip ends.
    std::unique_ptr<std::atomic<int>[]> channelHandle_;
    std::atomic<int> musicHandle_{0};
    Mix_Music* music_ = nullptr;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<int, Mix_Chunk*> playingChunk_;  // channel -> chunk
    std::map<Handle, Waiting> waiting_;
    SoundBudget budget_;
    std::mutex doneMutex_;
    std::vector<Handle> done_;

    // The decoding thread's queue and results, under decodeMutex_.
    std::thread decoder_;
    std::mutex decodeMutex_;
    std::condition_variable decodeWake_;
    std::condition_variable decodeIdle_;
    std::deque<std::string> toDecode_;
    std::vector<Decoded> decoded_;
    size_t decodingNow_ = 0;
    bool stopDecoding_ = false;
    std::set<std::string> asked_;  // paths queued or decoding (main thread)
};

}  // namespace engine
