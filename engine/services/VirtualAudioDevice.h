#pragma once
// A silent device for tests and headless runs: a clip lasts as long as its file plays,
// measured on the engine's virtual clock, and every call is written to a readable log.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "services/AudioDevice.h"
#include "services/SoundBudget.h"

namespace engine {

class VirtualAudioDevice : public AudioDevice {
public:
    using Clock = std::function<double()>;
    struct Event {
        double time = 0;
        std::string what;  // play, pause, resume, stop, volume, finish, fail
        Handle handle = kNoClip;
        Kind kind = Kind::Effect;
        std::string path;
        float volume = 0;
        bool loop = false;
    };

    // The default clock is the director's virtual time.
    explicit VirtualAudioDevice(Clock clock = Clock());

    Handle play(const std::string& path, Kind kind, bool loop, float volume) override;
    void stop(Handle handle) override;
    void pause(Handle handle) override;
    void resume(Handle handle) override;
    void setVolume(Handle handle, float volume) override;
    bool isActive(Handle handle) const override { return clips_.count(handle) != 0; }
    std::vector<Handle> update() override;

    const std::vector<Event>& events() const { return events_; }
    // The events whose `what` matches, in order.
    std::vector<Event> eventsOf(const std::string& what) const;
    // One line per event: "1.300 finish effect #3 sound/a.mp3 vol=1.00".
    std::string describe() const;
    bool isPaused(Handle handle) const;
    float volumeOf(Handle handle) const;
    // Handles of the clips playing (not paused) now.
    std::vector<Handle> playing() const;

private:
    struct Clip {
        std::string path;
        Kind kind;
        bool loop;
        float volume;
        double length;
        double played = 0;  // seconds of the clip heard so far
        double lastTick;
        bool paused = false;
    };
    double now() const;
    // The clip's length, from the file read once (again only when it changed) and judged by
    // the sound budget; not ok when it may not play.
    AudioFileInfo lengthOf(const std::string& path, Kind kind);
    void catchUp(Clip& clip, double t);
    void record(const char* what, Handle h, const Clip& clip, double t);

    struct Probe {
        SoundBudget::Stamp stamp;
        AudioFileInfo info;
    };
    Clock clock_;
    SoundBudget budget_;
    std::map<std::string, Probe> probes_;
    Handle next_ = 1;
    std::map<Handle, Clip> clips_;
    std::vector<Event> events_;
};

}  // namespace engine
