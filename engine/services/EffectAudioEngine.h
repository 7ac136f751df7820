#pragma once
// The effect audio engine: any number of sounds, each with an id, a loop flag, a volume
// and an optional finish callback delivered on the main thread.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "services/AudioDevice.h"

namespace engine {

class EffectAudioEngine {
public:
    static constexpr int INVALID_ID = -1;
    enum class State { Invalid, Playing, Paused };
    using FinishCallback = std::function<void(int id, const std::string& path)>;

    static EffectAudioEngine* getInstance();
    static EffectAudioEngine* peekInstance();
    // Stops every sound and drops the callbacks.
    static void end();

    // INVALID_ID (and a log line) for a missing or unreadable file.
    int play(const std::string& path, bool loop = false, float volume = 1.f);
    void stop(int id);
    void stopAll();
    // Stops what is heard now; paused sounds stay paused.
    void stopAllPlaying();
    void pause(int id);
    void resume(int id);
    void pauseAll();
    void resumeAll();
    void setVolume(int id, float volume);
    float getVolume(int id) const;
    State getState(int id) const;
    // Called once when the sound plays to its end; not when it is stopped. Looping sounds never end.
    void setFinishCallback(int id, FinishCallback callback);
    size_t getActiveCount() const { return sounds_.size(); }

    // Engine side.
    bool onClipFinished(AudioDevice::Handle handle);
    void suspendForBackground();
    void resumeFromBackground();

private:
    struct Sound {
        std::string path;
        float volume = 1.f;
        bool paused = false;
        FinishCallback onFinish;
    };
    EffectAudioEngine() = default;
    ~EffectAudioEngine();
    std::map<int, Sound> sounds_;
    std::vector<int> suspended_;
};

}  // namespace engine
