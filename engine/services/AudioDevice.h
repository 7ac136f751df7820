#pragma once
// What the two audio facilities play through. A device plays clips by handle; the
// facilities keep the bookkeeping (volumes, paused sets, finish callbacks).
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioDevice {
public:
    using Handle = int;
    static constexpr Handle kNoClip = 0;
    // Music is one streamed track at a time; effects are any number of clips.
    enum class Kind { Music, Effect };

    virtual ~AudioDevice() = default;
    // Starts a clip at full path `path`; kNoClip when the file is missing or unreadable.
    // Starting music while another music clip plays stops the old one.
    virtual Handle play(const std::string& path, Kind kind, bool loop, float volume) = 0;
    virtual void stop(Handle handle) = 0;
    virtual void pause(Handle handle) = 0;
    virtual void resume(Handle handle) = 0;
    virtual void setVolume(Handle handle, float volume) = 0;
    // Playing or paused; false once stopped or finished.
    virtual bool isActive(Handle handle) const = 0;
    // Main thread, once a frame: the clips that reached their end since the last call,
    // in the order they ended. Stopped clips are not reported.
    virtual std::vector<Handle> update() = 0;
    // The scene went: decoded sounds that no clip plays may go (played again, they are
    // decoded again).
    virtual void dropUnusedEffects() {}
};

// The device of the process. Installing one ends both facilities first (their clips
// belong to the old device). Without one, a virtual device is made on first use.
void setAudioDevice(std::unique_ptr<AudioDevice> device);
AudioDevice* getAudioDevice();

// Turns an asset name ("sound/click.mp3") into the path the device opens; identity
// until the host installs its file lookup.
using AudioPathResolver = std::function<std::string(const std::string&)>;
void setAudioPathResolver(AudioPathResolver resolver);
std::string resolveAudioPath(const std::string& name);

// A recorded session played back: the clips that end in each frame are the recorded ones
// (by handle, which every device numbers from 1 in the order clips start), not the
// device's own. Null: the device's.
using ClipEndSource = std::function<std::vector<AudioDevice::Handle>()>;
void setClipEndSource(ClipEndSource source);

// The app going to the background and back: pauses whatever plays on both facilities
// and later resumes exactly those clips; stopped or already paused ones stay as they are.
void audioEnterBackground();
void audioEnterForeground();

}  // namespace engine
