/*
 * Plays music and effects through SDL_mixer and reports which clips have ended. Music is loaded
 * and started inside play, while an effect missing from the cache waits under its handle until the
 * decoding thread has produced a chunk. The caller has to keep calling update: it moves decoded
 * chunks into the cache, starts the clips waiting for them and returns the ended handles. A live
 * handle sits in waiting_, in musicHandle_ or in a slot of channelHandle_, and the control methods
 * search in that order. The mixer callbacks and the main thread meet in those atomics and in
 * done_, which doneMutex_ guards.
 */
#include "services/MixerAudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <iterator>

#include "core/Log.h"

namespace engine {

namespace {
// The mixer's callbacks carry no user data; one device is open at a time.
MixerAudioDevice* g_open = nullptr;
// Clamps to 0..1, then adds 0.5 so the cast rounds to nearest: with a maximum of 128, 0.7 gives
// 89.6, then 90.1, hence 90.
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
        // Copied before the shutdown calls, which may replace the mixer's error text.
        std::string why = std::string("cannot open the mixer: ") + Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(why);
    }
    return std::unique_ptr<MixerAudioDevice>(new MixerAudioDevice(channels));
}

// The mixer may grant fewer channels than asked, so the handle array is sized by what it returned;
// this relies on channels_ being declared before channelHandle_.
MixerAudioDevice::MixerAudioDevice(int channels)
    : channels_(Mix_AllocateChannels(channels)), channelHandle_(new std::atomic<int>[static_cast<size_t>(channels_)]) {
    // Slots must read 0, meaning idle, before the callbacks registered below can look at them.
    for (int i = 0; i < channels_; ++i) channelHandle_[i] = 0;
    g_open = this;
    Mix_ChannelFinished(&MixerAudioDevice::channelDone);
    Mix_HookMusicFinished(&MixerAudioDevice::musicDone);
}

MixerAudioDevice::~MixerAudioDevice() {
    {
        std::lock_guard<std::mutex> lock(decodeMutex_);
        stopDecoding_ = true;
    }
    decodeWake_.notify_all();
    // The decoder calls into SDL_mixer, so it has to be gone before the mixer closes. After the
    // join, decoded_ can be read without its mutex.
    if (decoder_.joinable()) decoder_.join();
    for (Decoded& d : decoded_)
        if (d.chunk) Mix_FreeChunk(d.chunk);
    decoded_.clear();
    // With the handles cleared first, the callbacks set off by halting find 0 and report nothing.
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

// Called by the mixer, so it merely records the handle and makes no mixer call. The exchange
// empties the slot in one step, so a handle is taken from it once.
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

// Idle slots hold 0, so a search for 0 would return the first idle channel.
int MixerAudioDevice::channelOf(Handle handle) const {
    for (int i = 0; i < channels_; ++i)
        if (channelHandle_[i] == handle) return i;
    return -1;
}

AudioDevice::Handle MixerAudioDevice::play(const std::string& path, Kind kind, bool loop, float volume) {
    if (kind == Kind::Music) {
        if (!budget_.admit(path, kind)) return kNoClip;
        // Loaded before the current piece is touched: if this fails, the old music plays on.
        Mix_Music* next = Mix_LoadMUS(path.c_str());
        if (!next) {
            budget_.remember(path, kind, Mix_GetError());
            return kNoClip;
        }
        // Cleared before the halt, so musicDone does not report the replaced piece as finished.
        musicHandle_ = 0;
        Mix_HaltMusic();
        if (music_) Mix_FreeMusic(music_);
        music_ = next;
        Handle h = next_++;
        // Stored before playback starts, so even a piece that ends at once has a handle for
        // musicDone to report.
        musicHandle_ = h;
        Mix_VolumeMusic(toMixVolume(volume));
        if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0) {
            musicHandle_ = 0;
            log("audio: cannot play music %s: %s", path.c_str(), Mix_GetError());
            return kNoClip;
        }
        return h;
    }
    auto cached = chunks_.find(path);
    if (cached != chunks_.end()) return startChunk(next_++, path, cached->second, loop, volume);
    if (!budget_.admit(path, kind)) return kNoClip;
    Handle h = next_++;
    // The caller gets a working handle before any sound exists; pause, resume and setVolume edit
    // this entry until the clip starts.
    waiting_[h] = Waiting{path, loop, volume, false};
    askForDecoding(path);
    return h;
}

AudioDevice::Handle MixerAudioDevice::startChunk(Handle h, const std::string& path, Mix_Chunk* chunk, bool loop,
                                                 float volume) {
    // The chunk is shared by all clips of its path, so it stays at full volume and loudness is set
    // per channel. The loop count below is of extra plays: 0 means once, unlike the 1 used for
    // music.
    Mix_VolumeChunk(chunk, MIX_MAX_VOLUME);
    int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0) {
        log("audio: no free channel for %s", path.c_str());
        return kNoClip;
    }
    Mix_Volume(channel, toMixVolume(volume));
    // The exchange below and the one in channelDone compete for this value, so just one of them
    // reports the clip's end.
    channelHandle_[channel] = h;
    // The entry outlives the clip; it is replaced when the channel is reused or removed by
    // dropUnusedEffects.
    playingChunk_[channel] = chunk;
    // A clip shorter than this call may have ended before it had a handle.
    if (!Mix_Playing(channel) && channelHandle_[channel].exchange(0) == h) finishLater(h);
    return h;
}

void MixerAudioDevice::finishLater(Handle handle) {
    std::lock_guard<std::mutex> lock(doneMutex_);
    done_.push_back(handle);
}

void MixerAudioDevice::askForDecoding(const std::string& path) {
    if (!asked_.insert(path).second) return;  // already on its way
    std::lock_guard<std::mutex> lock(decodeMutex_);
    // Started on first need. The new thread blocks on decodeMutex_, held here, until the path is
    // queued.
    if (!decoder_.joinable()) decoder_ = std::thread([this] { decodeLoop(); });
    toDecode_.push_back(path);
    decodeWake_.notify_one();
}

void MixerAudioDevice::decodeLoop() {
    // SDL keeps a thread's error text in storage of its own, which it frees by itself only
    // for threads it started.
    struct FreeSdlThreadStorage {
        ~FreeSdlThreadStorage() { SDL_TLSCleanup(); }
    } freeAtEnd;
    std::unique_lock<std::mutex> lock(decodeMutex_);
    for (;;) {
        decodeWake_.wait(lock, [this] { return stopDecoding_ || !toDecode_.empty(); });
        // Paths still queued are abandoned, so shutdown waits for one decode at most.
        if (stopDecoding_) return;
        Decoded d;
        d.path = std::move(toDecode_.front());
        toDecode_.pop_front();
        // Raised under the same lock as the pop, so waitForDecoding cannot see an empty queue
        // while a path is still in hand.
        ++decodingNow_;
        // Reading and decoding run unlocked, so the main thread can queue paths and collect
        // results meanwhile.
        lock.unlock();
        // Read and judged first: nothing too long for the budget reaches the decoder.
        AudioFileInfo info = SoundBudget::judge(SoundBudget::probe(d.path), Kind::Effect);
        if (!info.ok) {
            d.error = info.error;
        } else {
            d.chunk = Mix_LoadWAV(d.path.c_str());
            if (!d.chunk) d.error = Mix_GetError();
        }
        lock.lock();
        decoded_.push_back(std::move(d));
        --decodingNow_;
        decodeIdle_.notify_all();
    }
}

void MixerAudioDevice::takeDecoded() {
    std::vector<Decoded> results;
    {
        std::lock_guard<std::mutex> lock(decodeMutex_);
        // Swapped out so the lock is not held while clips are started.
        results.swap(decoded_);
    }
    for (Decoded& r : results) {
        // Lets the path be queued again later, for instance after dropUnusedEffects has freed its
        // chunk.
        asked_.erase(r.path);
        if (r.chunk) {
            Mix_Chunk*& slot = chunks_[r.path];
            if (slot && slot != r.chunk) Mix_FreeChunk(slot);
            slot = r.chunk;
        } else {
            budget_.remember(r.path, Kind::Effect, r.error);
        }
        // The clips that waited for it start in the order they were asked for; one that
        // cannot start ends, as if it had played.
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (it->second.path != r.path) {
                ++it;
                continue;
            }
            Handle h = it->first;
            Waiting w = std::move(it->second);
            it = waiting_.erase(it);
            // Without a chunk startChunk is skipped. Either way the caller already holds the
            // handle, so its end is reported through done_ instead of a return value.
            if (!r.chunk || startChunk(h, w.path, r.chunk, w.loop, w.volume) == kNoClip) {
                finishLater(h);
                continue;
            }
            // Carries over a pause requested during decoding; the handle has left waiting_, so
            // pause now finds the channel.
            if (w.paused) pause(h);
        }
    }
}

// Returns once the results are in decoded_; the waiting clips still need an update to start.
void MixerAudioDevice::waitForDecoding() {
    std::unique_lock<std::mutex> lock(decodeMutex_);
    decodeIdle_.wait(lock, [this] { return toDecode_.empty() && decodingNow_ == 0; });
}

size_t MixerAudioDevice::decodedBytes() const {
    size_t bytes = 0;
    for (const auto& c : chunks_) bytes += c.second->alen;
    return bytes;
}

void MixerAudioDevice::stop(Handle handle) {
    // Dropping the waiting entry is enough: the decode carries on and its chunk is still cached
    // for later plays.
    if (handle == kNoClip || waiting_.erase(handle)) return;
    if (musicHandle_ == handle) {
        musicHandle_ = 0;
        Mix_HaltMusic();
        return;
    }
    int ch = channelOf(handle);
    if (ch < 0) return;
    // Zeroed before the halt so channelDone stays silent: a stopped clip is not returned by
    // update.
    channelHandle_[ch] = 0;
    Mix_HaltChannel(ch);
}

void MixerAudioDevice::pause(Handle handle) {
    if (handle == kNoClip) return;
    auto waiting = waiting_.find(handle);
    if (waiting != waiting_.end()) {
        waiting->second.paused = true;
        return;
    }
    if (musicHandle_ == handle) {
        Mix_PauseMusic();
        return;
    }
    int ch = channelOf(handle);
    if (ch >= 0) Mix_Pause(ch);
}

void MixerAudioDevice::resume(Handle handle) {
    if (handle == kNoClip) return;
    auto waiting = waiting_.find(handle);
    if (waiting != waiting_.end()) {
        waiting->second.paused = false;
        return;
    }
    if (musicHandle_ == handle) {
        Mix_ResumeMusic();
        return;
    }
    int ch = channelOf(handle);
    if (ch >= 0) Mix_Resume(ch);
}

void MixerAudioDevice::setVolume(Handle handle, float volume) {
    if (handle == kNoClip) return;
    auto waiting = waiting_.find(handle);
    if (waiting != waiting_.end()) {
        waiting->second.volume = volume;
        return;
    }
    if (musicHandle_ == handle) {
        Mix_VolumeMusic(toMixVolume(volume));
        return;
    }
    int ch = channelOf(handle);
    if (ch >= 0) Mix_Volume(ch, toMixVolume(volume));
}

// A paused or waiting clip counts as active. One that has ended stops counting when its callback
// clears the slot, possibly before update returns it.
bool MixerAudioDevice::isActive(Handle handle) const {
    return handle != kNoClip && (musicHandle_ == handle || waiting_.count(handle) || channelOf(handle) >= 0);
}

std::vector<AudioDevice::Handle> MixerAudioDevice::update() {
    // Runs before doneMutex_ is taken, because finishLater locks it too; clips that fail to start
    // are thus returned by this same call.
    takeDecoded();
    std::vector<Handle> done;
    std::lock_guard<std::mutex> lock(doneMutex_);
    done.swap(done_);
    return done;
}

void MixerAudioDevice::dropUnusedEffects() {
    // Forgets channels whose clip has ended or been stopped, so that what remains marks the chunks
    // still in use. If two channels played one chunk and one has ended, the other entry keeps it
    // cached.
    for (auto it = playingChunk_.begin(); it != playingChunk_.end();)
        it = channelHandle_[it->first] == 0 ? playingChunk_.erase(it) : std::next(it);
    for (auto it = chunks_.begin(); it != chunks_.end();) {
        bool used = false;
        for (const auto& p : playingChunk_) used = used || p.second == it->second;
        if (used) {
            ++it;
            continue;
        }
        Mix_FreeChunk(it->second);
        it = chunks_.erase(it);
    }
}

}  // namespace engine
