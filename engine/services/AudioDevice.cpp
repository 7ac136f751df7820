#include "services/AudioDevice.h"

#include <algorithm>

#include "core/Director.h"
#include "services/AudioInternal.h"
#include "services/EffectAudioEngine.h"
#include "services/MusicChannel.h"
#include "services/VirtualAudioDevice.h"

namespace engine {

namespace {
std::unique_ptr<AudioDevice> g_device;
AudioPathResolver g_resolver;

void audioFrame(float) {
    if (!g_device) return;
    for (AudioDevice::Handle h : g_device->update()) {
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
    MusicChannel::end();
    EffectAudioEngine::end();
    g_device = std::move(device);
}

AudioDevice* getAudioDevice() {
    if (!g_device) g_device = std::make_unique<VirtualAudioDevice>();
    return g_device.get();
}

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
