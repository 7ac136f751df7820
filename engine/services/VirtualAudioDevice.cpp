/*
 * Plays no sound but keeps the state a real device would have: each clip counts the seconds heard,
 * brought up to date by catchUp from the current clock time. play gets the length through the
 * sound budget, and update moves the clips on and returns the handles of those that ended. Clips
 * end only in update, so it must be called regularly; until then a clip past its end still counts
 * as active. Calls that take effect are recorded in events_, which grows for the life of the
 * device.
 */
#include "services/VirtualAudioDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Director.h"
#include "core/Log.h"
#include "services/AudioFile.h"

namespace engine {

namespace {
// Frame steps are floats; a clip due within this much of now has ended.
constexpr double kEpsilon = 1e-6;
}  // namespace

VirtualAudioDevice::VirtualAudioDevice(Clock clock) : clock_(std::move(clock)) {}

// Without a clock of its own or a director the time stands at 0, so clips do not advance.
double VirtualAudioDevice::now() const {
    if (clock_) return clock_();
    Director* d = Director::peekInstance();
    return d ? d->getTotalTime() : 0.0;
}

// lastTick moves even when nothing is added, so paused time is not counted later. After a clock
// restart from 5 to 2 nothing is added; a next call at 3 adds 1.
void VirtualAudioDevice::catchUp(Clip& clip, double t) {
    // A new director restarts the clock; time never runs backwards for a clip.
    if (!clip.paused && t > clip.lastTick) clip.played += t - clip.lastTick;
    clip.lastTick = t;
}

void VirtualAudioDevice::record(const char* what, Handle h, const Clip& clip, double t) {
    Event e;
    e.time = t;
    e.what = what;
    e.handle = h;
    e.kind = clip.kind;
    e.path = clip.path;
    e.volume = clip.volume;
    e.loop = clip.loop;
    events_.push_back(e);
}

AudioFileInfo VirtualAudioDevice::lengthOf(const std::string& path, Kind kind) {
    if (!budget_.admit(path, kind)) return AudioFileInfo();
    // The stamp is taken before the read, so a write during the read makes the next stamp differ
    // and the file is probed again.
    const SoundBudget::Stamp stamp = SoundBudget::stampOf(path);
    auto it = probes_.find(path);
    if (it == probes_.end() || !(it->second.stamp == stamp))
        it = probes_.insert_or_assign(path, Probe{stamp, SoundBudget::probe(path)}).first;
    // The cached probe is shared by both kinds and judged anew for each, so a long track may pass
    // as music and fail as an effect.
    AudioFileInfo info = SoundBudget::judge(it->second.info, kind);
    if (!info.ok) budget_.remember(path, kind, info.error);
    return info;
}

AudioDevice::Handle VirtualAudioDevice::play(const std::string& path, Kind kind, bool loop, float volume) {
    double t = now();
    AudioFileInfo info = lengthOf(path, kind);
    if (!info.ok) {
        Clip failed{path, kind, loop, volume, 0, 0, t, false};
        record("fail", kNoClip, failed, t);
        return kNoClip;
    }
    // Only one music clip exists at a time. The old one is stopped after the new file has passed,
    // so a failed play leaves it running.
    if (kind == Kind::Music) {
        for (auto it = clips_.begin(); it != clips_.end();) {
            if (it->second.kind == Kind::Music) {
                record("stop", it->first, it->second, t);
                it = clips_.erase(it);
            } else {
                ++it;
            }
        }
    }
    Handle h = next_++;
    Clip clip{path, kind, loop, volume, info.seconds, 0, t, false};
    record("play", h, clip, t);
    clips_.emplace(h, clip);
    return h;
}

void VirtualAudioDevice::stop(Handle handle) {
    auto it = clips_.find(handle);
    if (it == clips_.end()) return;
    record("stop", handle, it->second, now());
    clips_.erase(it);
}

void VirtualAudioDevice::pause(Handle handle) {
    auto it = clips_.find(handle);
    if (it == clips_.end() || it->second.paused) return;
    double t = now();
    // The time since the last update has to be added before the paused flag is set, since catchUp
    // adds nothing to a paused clip.
    catchUp(it->second, t);
    // Already past its end: it finished before the pause and is reported as such.
    if (!it->second.loop && it->second.played >= it->second.length - kEpsilon) return;
    it->second.paused = true;
    record("pause", handle, it->second, t);
}

void VirtualAudioDevice::resume(Handle handle) {
    auto it = clips_.find(handle);
    if (it == clips_.end() || !it->second.paused) return;
    double t = now();
    it->second.paused = false;
    // Restarts the count from now; otherwise the time spent paused would be added at the next
    // catchUp.
    it->second.lastTick = t;
    record("resume", handle, it->second, t);
}

void VirtualAudioDevice::setVolume(Handle handle, float volume) {
    auto it = clips_.find(handle);
    if (it == clips_.end()) return;
    it->second.volume = volume;
    record("volume", handle, it->second, now());
}

std::vector<AudioDevice::Handle> VirtualAudioDevice::update() {
    double t = now();
    std::vector<std::pair<double, Handle>> ended;
    for (auto it = clips_.begin(); it != clips_.end();) {
        Clip& clip = it->second;
        catchUp(clip, t);
        if (clip.paused || clip.played < clip.length - kEpsilon) {
            ++it;
            continue;
        }
        if (clip.loop) {
            // Keeps the position within the loop: 5 s played of a 2 s clip leaves 1 s. A length of
            // 0 would make fmod return NaN, so it is handled apart.
            clip.played = clip.length > 0 ? std::fmod(clip.played, clip.length) : 0;
            ++it;
            continue;
        }
        // The clip ended between two updates, so the overshoot is taken off: at t 10 with 3.5 s
        // played of 3 s, it ended at 9.5.
        double endTime = t - (clip.played - clip.length);
        record("finish", it->first, clip, endTime);
        ended.emplace_back(endTime, it->first);
        it = clips_.erase(it);
    }
    // Clips were visited in handle order; callers get them in the order they ended. The stable
    // sort keeps handle order for equal times.
    std::stable_sort(ended.begin(), ended.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Handle> out;
    for (auto& e : ended) out.push_back(e.second);
    return out;
}

std::vector<VirtualAudioDevice::Event> VirtualAudioDevice::eventsOf(const std::string& what) const {
    std::vector<Event> out;
    for (const auto& e : events_)
        if (e.what == what) out.push_back(e);
    return out;
}

std::string VirtualAudioDevice::describe() const {
    std::string out;
    char line[64];
    for (const auto& e : events_) {
        std::snprintf(line, sizeof line, "%.3f %s %s #%d ", e.time, e.what.c_str(),
                      e.kind == Kind::Music ? "music" : "effect", e.handle);
        out += line;
        // The path is appended directly because a long one would be cut off in the 64-byte line
        // buffer.
        out += e.path;
        std::snprintf(line, sizeof line, " vol=%.2f%s\n", e.volume, e.loop ? " loop" : "");
        out += line;
    }
    return out;
}

bool VirtualAudioDevice::isPaused(Handle handle) const {
    auto it = clips_.find(handle);
    return it != clips_.end() && it->second.paused;
}

float VirtualAudioDevice::volumeOf(Handle handle) const {
    auto it = clips_.find(handle);
    return it == clips_.end() ? 0.f : it->second.volume;
}

std::vector<AudioDevice::Handle> VirtualAudioDevice::playing() const {
    std::vector<Handle> out;
    for (const auto& c : clips_)
        if (!c.second.paused) out.push_back(c.first);
    return out;
}

}  // namespace engine
