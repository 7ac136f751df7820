#pragma once
// Plays animations on numbered tracks; higher tracks are applied after lower ones, so
// they win where both key the same bone or slot. Only what a playing animation keys is
// posed: the rest keeps its last value until the skeleton is set to its set-up pose.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"

namespace skeleton {

struct TrackEntry {
    const Animation* animation = nullptr;
    bool loop = false;
    // Seconds since it started; negative while it waits for its delay.
    double time = 0;
    // For a queued entry: the time of the entry before it at which this one starts.
    double startAfter = 0;
    // Completions reported so far (loops for a looping entry, at most one otherwise).
    unsigned completions = 0;
};

class AnimationState {
public:
    // Told the track index each time a non-looping animation reaches its end and each time
    // a looping one finishes a loop (a zero-length one: once). It may change any track.
    using CompletionListener = std::function<void(int trackIndex)>;

    explicit AnimationState(std::shared_ptr<const SkeletonData> data);

    // Replaces whatever the track plays or has queued. An unknown name or a negative
    // track logs one line and changes nothing (false).
    bool setAnimation(int track, const std::string& name, bool loop);
    // Queues after the track's last entry: it starts `delay` seconds after that one ends
    // (a looping one ends with the loop in progress; for one that has already ended the
    // delay counts from now). On an empty track it starts after `delay` seconds. Same
    // failures as setAnimation.
    bool addAnimation(int track, const std::string& name, bool loop, float delay);
    void clearTracks();
    void clearTrack(int track);

    // Advances every track, then tells the listener about completions in track order;
    // completions of entries that the listener replaces or clears are not told.
    void update(float dt);
    // Poses the skeleton's bones and slots from every started entry.
    void apply(Skeleton& skeleton) const;

    // Null when the track plays nothing.
    const TrackEntry* getCurrent(int track) const;
    size_t getQueuedCount(int track) const;
    void setCompletionListener(CompletionListener listener) { listener_ = std::move(listener); }
    void setTimeScale(float scale) { timeScale_ = scale; }
    float getTimeScale() const { return timeScale_; }

private:
    struct Track {
        TrackEntry current;
        std::deque<TrackEntry> queue;
        unsigned long generation = 0;
    };
    struct Completion {
        int track;
        unsigned long generation;
    };
    const Animation* findFor(int track, const std::string& name, const char* what) const;
    void advance(int index, Track& track, double dt, std::vector<Completion>& out);
    static void collect(int index, const Track& track, TrackEntry& entry, double upTo, std::vector<Completion>& out);

    std::shared_ptr<const SkeletonData> data_;
    std::map<int, Track> tracks_;
    unsigned long generations_ = 0;
    CompletionListener listener_;
    float timeScale_ = 1.f;
};

// Poses the skeleton with one animation at a time in seconds (already wrapped or clamped).
void applyAnimation(const Animation& animation, float time, Skeleton& skeleton);

}  // namespace skeleton
