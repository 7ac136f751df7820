/*
 * Holds the process's audio device and, once a frame, passes the clips that have ended to the
 * music channel or the effect engine. ensureAudioFrame has to be called for that hook to run. The
 * path resolver and the clip-end source are optional functions, and the background calls go on to
 * whichever facility exists.
 */
#include "services/AudioDevice.h"

#include <algorithm>

#include "core/Director.h"
#include "core/SessionTap.h"
#include "services/AudioInternal.h"
#include "services/EffectAudioEngine.h"
#include "services/MusicChannel.h"
#include "services/VirtualAudioDevice.h"

namespace engine {

namespace {
std::unique_ptr<AudioDevice> g_device;
AudioPathResolver g_resolver;
ClipEndSource g_clipEnds;

void audioFrame(float) {
    if (!g_device) return;
    // Asked even when recorded ends replace the answer, so the device's own ends are used up and
    // do not surface later.
    std::vector<AudioDevice::Handle> ended = g_device->update();
    if (g_clipEnds) ended = g_clipEnds();
    // A real device's clips end when the sound has played, which no replay could know.
    if (SessionTap* tap = sessionTap(); tap && !ended.empty()) tap->clipsEnded(ended);
    for (AudioDevice::Handle h : ended) {
        // Looked up again for each clip, since a finish callback may have ended a facility. Music
        // is offered the handle first and effects get what it does not claim.
        MusicChannel* music = MusicChannel::peekInstance();
        if (music && music->onClipFinished(h)) continue;
        EffectAudioEngine* effects = EffectAudioEngine::peekInstance();
        if (effects) effects->onClipFinished(h);
    }
}
}  // namespace

void ensureAudioFrame() {
    Director* director = Director::getInstance();
    director->addFrameHook("engine.audio", audioFrame);
    // A scene's effects go with it.
    director->addSceneGoneHook("engine.audio", [] {
        if (g_device) g_device->dropUnusedEffects();
    });
}

void setAudioDevice(std::unique_ptr<AudioDevice> device) {
    // Both facilities end while the old device is still there to stop their clips on.
    MusicChannel::end();
    EffectAudioEngine::end();
    g_device = std::move(device);
}

AudioDevice* getAudioDevice() {
    if (!g_device) g_device = std::make_unique<VirtualAudioDevice>();
    return g_device.get();
}

void setClipEndSource(ClipEndSource source) { g_clipEnds = std::move(source); }

void setAudioPathResolver(AudioPathResolver resolver) { g_resolver = std::move(resolver); }

std::string resolveAudioPath(const std::string& name) { return g_resolver ? g_resolver(name) : name; }

void audioEnterBackground() {
    if (MusicChannel* m = MusicChannel::peekInstance()) m->suspendForBackground();
    if (EffectAudioEngine* e = EffectAudioEngine::peekInstance()) e->suspendForBackground();
}

void audioEnterForeground() {
    if (MusicChannel* m = MusicChannel::peekInstance()) m->resumeFromBackground();
    if (EffectAudioEngine* e = EffectAudioEngine::peekInstance()) e->resumeFromBackground();
}

}  // namespace engine
