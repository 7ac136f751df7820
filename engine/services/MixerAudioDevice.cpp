#include "services/MixerAudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "core/Log.h"

namespace engine {

namespace {
// The mixer's callbacks carry no user data; one device is open at a time.
MixerAudioDevice* g_open = nullptr;
int toMixVolume(float v) { return static_cast<int>((v < 0 ? 0 : v > 1 ? 1 : v) * MIX_MAX_VOLUME + 0.5f); }
}  // namespace

std::unique_ptr<MixerAudioDevice> MixerAudioDevice::open(int channels, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        else
            log("audio: %s", why.c_str());
        return nullptr;
    };
    if (g_open) return fail("a mixer device is already open");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(std::string("no audio output: ") + SDL_GetError());
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        std::string why = std::string("cannot open the mixer: ") + Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(why);
    }
    return std::unique_ptr<MixerAudioDevice>(new MixerAudioDevice(channels));
}

MixerAudioDevice::MixerAudioDevice(int channels)
    : channels_(Mix_AllocateChannels(channels)), channelHandle_(new std::atomic<int>[static_cast<size_t>(channels_)]) {
    for (int i = 0; i < channels_; ++i) channelHandle_[i] = 0;
    g_open = this;
    Mix_ChannelFinished(&MixerAudioDevice::channelDone);
    Mix_HookMusicFinished(&MixerAudioDevice::musicDone);
}

MixerAudioDevice::~MixerAudioDevice() {
    for (int i = 0; i < channels_; ++i) channelHandle_[i] = 0;
    musicHandle_ = 0;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    Mix_ChannelFinished(nullptr);
    Mix_HookMusicFinished(nullptr);
    if (music_) Mix_FreeMusic(music_);
    for (auto& c : chunks_) Mix_FreeChunk(c.second);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_open = nullptr;
}

void MixerAudioDevice::channelDone(int channel) {
    MixerAudioDevice* self = g_open;
    if (!self || channel < 0 || channel >= self->channels_) return;
    int h = self->channelHandle_[channel].exchange(0);
    if (h == 0) return;  // stopped by us, not finished
    std::lock_guard<std::mutex> lock(self->doneMutex_);
    self->done_.push_back(h);
}

void MixerAudioDevice::musicDone() {
    MixerAudioDevice* self = g_open;
    if (!self) return;
    int h = self->musicHandle_.exchange(0);
    if (h == 0) return;
    std::lock_guard<std::mutex> lock(self->doneMutex_);
    self->done_.push_back(h);
}

int MixerAudioDevice::channelOf(Handle handle) const {
    for (int i = 0; i < channels_; ++i)
        if (channelHandle_[i] == handle) return i;
    return -1;
}

AudioDevice::Handle MixerAudioDevice::play(const std::string& path, Kind kind, bool loop, float volume) {
    if (kind == Kind::Music) {
        Mix_Music* next = Mix_LoadMUS(path.c_str());
        if (!next) {
            log("audio: cannot load music %s: %s", path.c_str(), Mix_GetError());
            return kNoClip;
        }
        musicHandle_ = 0;
        Mix_HaltMusic();
        if (music_) Mix_FreeMusic(music_);
        music_ = next;
        Handle h = next_++;
        musicHandle_ = h;
        Mix_VolumeMusic(toMixVolume(volume));
        if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0) {
            musicHandle_ = 0;
            log("audio: cannot play music %s: %s", path.c_str(), Mix_GetError());
            return kNoClip;
        }
        return h;
    }
    Mix_Chunk*& chunk = chunks_[path];
    if (!chunk) chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) {
        chunks_.erase(path);
        log("audio: cannot load %s: %s", path.c_str(), Mix_GetError());
        return kNoClip;
    }
    Handle h = next_++;
    Mix_Chunk* c = chunk;
    Mix_VolumeChunk(c, MIX_MAX_VOLUME);
    int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (channel < 0) {
        log("audio: no free channel for %s", path.c_str());
        return kNoClip;
    }
    Mix_Volume(channel, toMixVolume(volume));
    channelHandle_[channel] = h;
    playingChunk_[channel] = c;
    // A clip shorter than this call may have ended before it had a handle.
    if (!Mix_Playing(channel) && channelHandle_[channel].exchange(0) == h) {
        std::lock_guard<std::mutex> lock(doneMutex_);
        done_.push_back(h);
    }
    return h;
}

void MixerAudioDevice::stop(Handle handle) {
    if (handle == kNoClip) return;
    if (musicHandle_ == handle) {
        musicHandle_ = 0;
        Mix_HaltMusic();
        return;
    }
    int ch = channelOf(handle);
    if (ch < 0) return;
    channelHandle_[ch] = 0;
    Mix_HaltChannel(ch);
}

void MixerAudioDevice::pause(Handle handle) {
    if (handle == kNoClip) return;
    if (musicHandle_ == handle) {
        Mix_PauseMusic();
        return;
    }
    int ch = channelOf(handle);
    if (ch >= 0) Mix_Pause(ch);
}

void MixerAudioDevice::resume(Handle handle) {
    if (handle == kNoClip) return;
    if (musicHandle_ == handle) {
        Mix_ResumeMusic();
        return;
    }
    int ch = channelOf(handle);
    if (ch >= 0) Mix_Resume(ch);
}

void MixerAudioDevice::setVolume(Handle handle, float volume) {
    if (handle == kNoClip) return;
    if (musicHandle_ == handle) {
        Mix_VolumeMusic(toMixVolume(volume));
        return;
    }
    int ch = channelOf(handle);
    if (ch >= 0) Mix_Volume(ch, toMixVolume(volume));
}

bool MixerAudioDevice::isActive(Handle handle) const {
    return handle != kNoClip && (musicHandle_ == handle || channelOf(handle) >= 0);
}

std::vector<AudioDevice::Handle> MixerAudioDevice::update() {
    std::vector<Handle> done;
    std::lock_guard<std::mutex> lock(doneMutex_);
    done.swap(done_);
    return done;
}

void MixerAudioDevice::dropUnusedEffects() {
    for (auto it = chunks_.begin(); it != chunks_.end();) {
        bool used = false;
        for (auto& p : playingChunk_)
            if (p.second == it->second && channelHandle_[p.first] != 0) used = true;
        if (used) {
            ++it;
            continue;
        }
        Mix_FreeChunk(it->second);
        it = chunks_.erase(it);
    }
}

}  // namespace engine
