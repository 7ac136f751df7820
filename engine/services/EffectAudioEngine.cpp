/*
 * Keeps a table of live sounds, using the device's clip handle as the sound's id. Calls that take
 * an id look it up there first, so an id that was stopped or has finished is ignored or gets a
 * neutral answer. A sound leaves the table when it is stopped, or when the frame hook reports its
 * end to onClipFinished. Pauses made for the background are also noted in suspended_, which keeps
 * them apart from the app's own.
 */
#include "services/EffectAudioEngine.h"

#include "core/Log.h"
#include "services/AudioInternal.h"

namespace engine {

namespace {
EffectAudioEngine* g_engine = nullptr;
float clampVolume(float v) { return v < 0.f ? 0.f : v > 1.f ? 1.f : v; }
}  // namespace

EffectAudioEngine* EffectAudioEngine::getInstance() {
    if (!g_engine) g_engine = new EffectAudioEngine();
    return g_engine;
}

EffectAudioEngine* EffectAudioEngine::peekInstance() { return g_engine; }

void EffectAudioEngine::end() {
    delete g_engine;
    g_engine = nullptr;
}

EffectAudioEngine::~EffectAudioEngine() { stopAll(); }

int EffectAudioEngine::play(const std::string& path, bool loop, float volume) {
    ensureAudioFrame();
    volume = clampVolume(volume);
    AudioDevice::Handle h = getAudioDevice()->play(resolveAudioPath(path), AudioDevice::Kind::Effect, loop, volume);
    if (h == AudioDevice::kNoClip) {
        log("audio: cannot play %s", path.c_str());
        return INVALID_ID;
    }
    Sound& s = sounds_[h];
    s.path = path;
    s.volume = volume;
    return h;
}

// The entry goes along with its callback, so an end reported later for this id finds nothing to
// call.
void EffectAudioEngine::stop(int id) {
    auto it = sounds_.find(id);
    if (it == sounds_.end()) return;
    sounds_.erase(it);
    getAudioDevice()->stop(id);
}

void EffectAudioEngine::stopAll() {
    auto sounds = std::move(sounds_);
    sounds_.clear();
    suspended_.clear();
    for (auto& s : sounds) getAudioDevice()->stop(s.first);
}

// The ids are collected first, because stop() erases from the table and would invalidate the
// iterator of a loop over it.
void EffectAudioEngine::stopAllPlaying() {
    std::vector<int> playing;
    for (const auto& s : sounds_)
        if (!s.second.paused) playing.push_back(s.first);
    for (int id : playing) stop(id);
}

void EffectAudioEngine::pause(int id) {
    auto it = sounds_.find(id);
    if (it == sounds_.end() || it->second.paused) return;
    it->second.paused = true;
    getAudioDevice()->pause(id);
}

void EffectAudioEngine::resume(int id) {
    auto it = sounds_.find(id);
    if (it == sounds_.end() || !it->second.paused) return;
    // The hook has to be in place for the clip's end to be delivered.
    ensureAudioFrame();
    it->second.paused = false;
    getAudioDevice()->resume(id);
}

void EffectAudioEngine::pauseAll() {
    for (auto& s : sounds_) pause(s.first);
}

void EffectAudioEngine::resumeAll() {
    for (auto& s : sounds_) resume(s.first);
}

void EffectAudioEngine::setVolume(int id, float volume) {
    auto it = sounds_.find(id);
    if (it == sounds_.end()) return;
    it->second.volume = clampVolume(volume);
    getAudioDevice()->setVolume(id, it->second.volume);
}

float EffectAudioEngine::getVolume(int id) const {
    auto it = sounds_.find(id);
    return it == sounds_.end() ? 0.f : it->second.volume;
}

EffectAudioEngine::State EffectAudioEngine::getState(int id) const {
    auto it = sounds_.find(id);
    if (it == sounds_.end()) return State::Invalid;
    return it->second.paused ? State::Paused : State::Playing;
}

void EffectAudioEngine::setFinishCallback(int id, FinishCallback callback) {
    auto it = sounds_.find(id);
    if (it != sounds_.end()) it->second.onFinish = std::move(callback);
}

// False tells the caller that the handle is not an effect. After the callback only locals are
// touched, since the engine itself may be gone by then.
bool EffectAudioEngine::onClipFinished(AudioDevice::Handle handle) {
    auto it = sounds_.find(handle);
    if (it == sounds_.end()) return false;
    // Out of the table first: the callback may play, stop or end the engine.
    Sound sound = std::move(it->second);
    sounds_.erase(it);
    if (sound.onFinish) sound.onFinish(handle, sound.path);
    return true;
}

void EffectAudioEngine::suspendForBackground() {
    for (auto& s : sounds_) {
        // A sound already paused is not noted, so coming back to the foreground does not start it.
        if (s.second.paused) continue;
        pause(s.first);
        suspended_.push_back(s.first);
    }
}

void EffectAudioEngine::resumeFromBackground() {
    auto suspended = std::move(suspended_);
    suspended_.clear();
    // Ids stopped or resumed in the meantime are harmless here: resume() acts only on sounds that
    // are in the table and paused.
    for (int id : suspended) resume(id);
}

}  // namespace engine
