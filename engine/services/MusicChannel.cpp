/*
 * Tracks the handles of one music track and of any number of effects, and passes play, stop, pause
 * and volume calls to the shared audio device. The paused flags kept here decide whether a call
 * reaches the device, so repeated pauses or resumes do nothing. Handles leave the books when a
 * clip is stopped or when onClipFinished() is told that it ended.
 */
#include "services/MusicChannel.h"

#include <algorithm>

#include "core/Log.h"
#include "services/AudioInternal.h"

namespace engine {

namespace {
MusicChannel* g_channel = nullptr;
float clampVolume(float v) { return v < 0.f ? 0.f : v > 1.f ? 1.f : v; }
}  // namespace

MusicChannel* MusicChannel::getInstance() {
    if (!g_channel) g_channel = new MusicChannel();
    return g_channel;
}

// Null until getInstance() has made the channel; for callers that must not create one.
MusicChannel* MusicChannel::peekInstance() { return g_channel; }

// Pointers got from getInstance() are dead after this. The destructor silences the clips through
// the device, which must still be there.
void MusicChannel::end() {
    delete g_channel;
    g_channel = nullptr;
}

MusicChannel::~MusicChannel() {
    stopBackgroundMusic();
    stopAllEffects();
}

void MusicChannel::playBackgroundMusic(const std::string& path, bool loop) {
    // The old track goes first, so a path that fails to load leaves silence, with music_ at
    // kNoClip.
    stopBackgroundMusic();
    ensureAudioFrame();
    music_ = getAudioDevice()->play(resolveAudioPath(path), AudioDevice::Kind::Music, loop, musicVolume_);
    musicPaused_ = false;
    if (music_ == AudioDevice::kNoClip) log("audio: cannot play music %s", path.c_str());
}

void MusicChannel::stopBackgroundMusic() {
    if (music_ == AudioDevice::kNoClip) return;
    getAudioDevice()->stop(music_);
    // A track stopped while in the background must not come back with the foreground.
    suspended_.erase(std::remove(suspended_.begin(), suspended_.end(), music_), suspended_.end());
    music_ = AudioDevice::kNoClip;
    musicPaused_ = false;
}

void MusicChannel::pauseBackgroundMusic() {
    if (music_ == AudioDevice::kNoClip || musicPaused_) return;
    getAudioDevice()->pause(music_);
    musicPaused_ = true;
}

void MusicChannel::resumeBackgroundMusic() {
    if (music_ == AudioDevice::kNoClip || !musicPaused_) return;
    ensureAudioFrame();
    getAudioDevice()->resume(music_);
    musicPaused_ = false;
}

bool MusicChannel::isBackgroundMusicPlaying() const { return music_ != AudioDevice::kNoClip && !musicPaused_; }

void MusicChannel::setBackgroundMusicVolume(float volume) {
    // Kept even with no track playing, since the next playBackgroundMusic() starts at this volume.
    musicVolume_ = clampVolume(volume);
    if (music_ != AudioDevice::kNoClip) getAudioDevice()->setVolume(music_, musicVolume_);
}

int MusicChannel::playEffect(const std::string& path, bool loop) {
    ensureAudioFrame();
    AudioDevice::Handle h =
        getAudioDevice()->play(resolveAudioPath(path), AudioDevice::Kind::Effect, loop, effectsVolume_);
    if (h == AudioDevice::kNoClip) {
        log("audio: cannot play effect %s", path.c_str());
        return 0;
    }
    effects_[h] = false;
    return h;
}

// An id not in the map, such as that of an effect already ended, never reaches the device. The
// same holds for pauseEffect() and resumeEffect().
void MusicChannel::stopEffect(int id) {
    auto it = effects_.find(id);
    if (it == effects_.end()) return;
    getAudioDevice()->stop(id);
    effects_.erase(it);
}

void MusicChannel::pauseEffect(int id) {
    auto it = effects_.find(id);
    if (it == effects_.end() || it->second) return;
    getAudioDevice()->pause(id);
    it->second = true;
}

void MusicChannel::resumeEffect(int id) {
    auto it = effects_.find(id);
    if (it == effects_.end() || !it->second) return;
    ensureAudioFrame();
    getAudioDevice()->resume(id);
    it->second = false;
}

void MusicChannel::stopAllEffects() {
    // The map is emptied before the device is called, so these effects are already forgotten while
    // they are being stopped. The clear() is needed because a moved-from map has no promised
    // content.
    auto effects = std::move(effects_);
    effects_.clear();
    for (auto& e : effects) getAudioDevice()->stop(e.first);
}

void MusicChannel::pauseAllEffects() {
    // pauseEffect() changes a flag but adds or removes no entry, so the loop's iterator stays
    // valid.
    for (auto& e : effects_) pauseEffect(e.first);
}

void MusicChannel::resumeAllEffects() {
    for (auto& e : effects_) resumeEffect(e.first);
}

void MusicChannel::setEffectsVolume(float volume) {
    effectsVolume_ = clampVolume(volume);
    for (auto& e : effects_) getAudioDevice()->setVolume(e.first, effectsVolume_);
}

bool MusicChannel::onClipFinished(AudioDevice::Handle handle) {
    if (handle == music_) {
        music_ = AudioDevice::kNoClip;
        musicPaused_ = false;
        return true;
    }
    return effects_.erase(handle) != 0;
}

// Notes just the clips it pauses itself. With music and effect 7 playing and effect 5 already
// paused, the list gets the music and 7, and 5 stays paused on return. A second call finds nothing
// playing and adds nothing.
void MusicChannel::suspendForBackground() {
    if (isBackgroundMusicPlaying()) {
        pauseBackgroundMusic();
        suspended_.push_back(music_);
    }
    for (auto& e : effects_) {
        if (e.second) continue;
        pauseEffect(e.first);
        suspended_.push_back(e.first);
    }
}

void MusicChannel::resumeFromBackground() {
    auto suspended = std::move(suspended_);
    suspended_.clear();
    // A clip that was stopped or resumed in the meantime is passed over by the checks in the
    // resume methods.
    for (AudioDevice::Handle h : suspended) {
        if (h == music_)
            resumeBackgroundMusic();
        else
            resumeEffect(h);
    }
}

}  // namespace engine
