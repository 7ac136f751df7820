#pragma once
// The background-music channel: one music track with its own volume, plus simple
// one-shot effects with a shared effects volume.
#include <map>
#include <string>
#include <vector>

#include "services/AudioDevice.h"

namespace engine {

class MusicChannel {
public:
    static MusicChannel* getInstance();
    static MusicChannel* peekInstance();
    // Shuts the channel down: its music and effects stop. getInstance() makes a new one.
    static void end();

    // A new track replaces the one playing.
    void playBackgroundMusic(const std::string& path, bool loop = true);
    void stopBackgroundMusic();
    // Only a playing track pauses and only a paused one resumes: a stopped track stays stopped.
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    float getBackgroundMusicVolume() const { return musicVolume_; }
    void setBackgroundMusicVolume(float volume);

    // The effect's id, or 0 when the file is missing or unreadable.
    int playEffect(const std::string& path, bool loop = false);
    void stopEffect(int id);
    void pauseEffect(int id);
    void resumeEffect(int id);
    void stopAllEffects();
    void pauseAllEffects();
    void resumeAllEffects();
    float getEffectsVolume() const { return effectsVolume_; }
    // Applies to the effects playing now and to later ones.
    void setEffectsVolume(float volume);

    // Engine side: a clip of this channel reached its end (true when it was ours).
    bool onClipFinished(AudioDevice::Handle handle);
    void suspendForBackground();
    void resumeFromBackground();

private:
    MusicChannel() = default;
    ~MusicChannel();
    AudioDevice::Handle music_ = AudioDevice::kNoClip;
    bool musicPaused_ = false;
    float musicVolume_ = 1.f;
    float effectsVolume_ = 1.f;
    std::map<AudioDevice::Handle, bool> effects_;  // handle -> paused
    std::vector<AudioDevice::Handle> suspended_;
};

}  // namespace engine
