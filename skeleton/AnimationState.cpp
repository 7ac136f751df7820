/*
 * Moves numbered tracks of animations forward in time and writes their pose into a skeleton.
 * setAnimation and addAnimation fill a track's current entry and queue; update then advances the
 * tracks, hands over to queued entries and gathers completions, and calls the listener only
 * afterwards. apply changes no track: it maps a started entry's time into its animation and lets
 * applyAnimation set local bone values and slots. World transforms are not touched here, so
 * Skeleton::updateWorldTransform has to run after apply.
 */
#include "skeleton/AnimationState.h"

#include <cmath>
#include <vector>

#include "core/Log.h"

namespace skeleton {

namespace {

// Frame steps are floats summed in doubles; a key exactly on a frame boundary must count.
constexpr double kEpsilon = 1e-6;

// Index of the last key at or before `time`; -1 before the first.
template <class K>
int keyAt(const std::vector<K>& keys, float time) {
    // The search relies on keys sorted by time. With keys at 0, 0.5 and 1, time 0.5 gives index 1;
    // of several keys at the same time, the last one is found.
    if (keys.empty() || time < keys.front().time) return -1;
    size_t lo = 0, hi = keys.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (keys[mid].time <= time) lo = mid;
        else hi = mid;
    }
    return static_cast<int>(lo);
}

// Fraction of the way from key i to key i + 1, shaped by key i's curve.
template <class K>
float fraction(const std::vector<K>& keys, int i, float time) {
    float t0 = keys[i].time, t1 = keys[i + 1].time;
    if (t1 <= t0) return 1.f;
    return keys[i].curve.apply((time - t0) / (t1 - t0));
}

float lerp(float a, float b, float f) { return a + (b - a) * f; }

// The time, on the entry's own clock, at which its pass in progress ends. A 2 s loop at 4.5 s
// gives ceil(2.25) * 2 = 6; the epsilon keeps a hair over 4 s from counting as a third loop.
double entryEnd(const TrackEntry& e) {
    double d = e.animation->duration;
    if (!e.loop || d <= 0 || e.time <= 0) return d;
    return std::max(d, std::ceil(e.time / d - kEpsilon) * d);
}

}  // namespace

void applyAnimation(const Animation& a, float time, Skeleton& sk) {
    std::vector<Bone>& bones = sk.bones();
    for (const BoneTimeline& tl : a.bones) {
        const auto& keys = tl.keys;
        int i = keyAt(keys, time);
        float x, y;
        if (i < 0) {
            x = keys.front().x;
            y = keys.front().y;
        } else if (static_cast<size_t>(i) + 1 >= keys.size()) {
            x = keys.back().x;
            y = keys.back().y;
        } else {
            float f = fraction(keys, i, time);
            x = lerp(keys[i].x, keys[i + 1].x, f);
            y = lerp(keys[i].y, keys[i + 1].y, f);
        }
        Bone& b = bones[tl.bone];
        const BoneData& d = *b.data;
        switch (tl.kind) {
            // Keys are relative to the set-up pose: 30 degrees there and a key of 15 give 45.
            // Starting from the data rather than the bone keeps repeated calls from accumulating.
            case BoneTimeline::ROTATE: b.rotation = d.rotation + x; break;
            case BoneTimeline::TRANSLATE:
                b.x = d.x + x;
                b.y = d.y + y;
                break;
            case BoneTimeline::SCALE:
                b.scaleX = d.scaleX * x;
                b.scaleY = d.scaleY * y;
                break;
        }
    }
    std::vector<Slot>& slots = sk.slots();
    for (const ColorTimeline& tl : a.colors) {
        const auto& keys = tl.keys;
        int i = keyAt(keys, time);
        Color4f c;
        if (i < 0) c = keys.front().color;
        else if (static_cast<size_t>(i) + 1 >= keys.size()) c = keys.back().color;
        else {
            float f = fraction(keys, i, time);
            const Color4f &p = keys[i].color, &n = keys[i + 1].color;
            c = Color4f(lerp(p.r, n.r, f), lerp(p.g, n.g, f), lerp(p.b, n.b, f), lerp(p.a, n.a, f));
        }
        slots[tl.slot].color = c;
    }
    for (const AttachmentTimeline& tl : a.attachments) {
        int i = keyAt(tl.keys, time);
        // Before its first key an attachment timeline leaves the slot alone, whereas bones and
        // colours already take their first key's value.
        if (i < 0) continue;
        const auto& key = tl.keys[i];
        slots[tl.slot].attachment = key.none ? nullptr : sk.getAttachment(tl.slot, key.name);
    }
}

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}

const Animation* AnimationState::findFor(int track, const std::string& name, const char* what) const {
    if (track < 0) {
        engine::log("skeleton: %s \"%s\" on track %d: no such track", what, name.c_str(), track);
        return nullptr;
    }
    const Animation* a = data_->findAnimation(name);
    if (!a) engine::log("skeleton: %s: no animation \"%s\"", what, name.c_str());
    return a;
}

bool AnimationState::setAnimation(int track, const std::string& name, bool loop) {
    const Animation* a = findFor(track, name, "setAnimation");
    if (!a) return false;
    Track& t = tracks_[track];
    t.queue.clear();
    t.current = TrackEntry();
    t.current.animation = a;
    t.current.loop = loop;
    // The new number makes update drop completions still waiting for the entry replaced here.
    t.generation = ++generations_;
    return true;
}

bool AnimationState::addAnimation(int track, const std::string& name, bool loop, float delay) {
    const Animation* a = findFor(track, name, "addAnimation");
    if (!a) return false;
    if (!std::isfinite(delay) || delay < 0) delay = 0;
    TrackEntry e;
    e.animation = a;
    e.loop = loop;
    auto it = tracks_.find(track);
    if (it == tracks_.end()) {
        Track& t = tracks_[track];
        e.time = -static_cast<double>(delay);
        t.current = e;
        t.generation = ++generations_;
        return true;
    }
    Track& t = it->second;
    if (t.queue.empty()) {
        // Never start in the past: after an ended animation the wait counts from now.
        e.startAfter = std::max(entryEnd(t.current), t.current.time) + delay;
    } else {
        // Counted on the clock of the entry before it, which has yet to start: duration 2 and
        // delay 0.5 give 2.5, so a queued loop gets one pass plus the delay.
        e.startAfter = static_cast<double>(t.queue.back().animation->duration) + delay;
    }
    t.queue.push_back(e);
    return true;
}

void AnimationState::clearTracks() { tracks_.clear(); }

void AnimationState::clearTrack(int track) { tracks_.erase(track); }

const TrackEntry* AnimationState::getCurrent(int track) const {
    auto it = tracks_.find(track);
    return it == tracks_.end() ? nullptr : &it->second.current;
}

size_t AnimationState::getQueuedCount(int track) const {
    auto it = tracks_.find(track);
    return it == tracks_.end() ? 0 : it->second.queue.size();
}

void AnimationState::collect(int index, const Track& track, TrackEntry& e, double upTo, std::vector<Completion>& out) {
    if (upTo + kEpsilon < 0) return;
    double d = e.animation->duration;
    unsigned due;
    if (d <= 0) due = 1;
    else if (e.loop) due = static_cast<unsigned>(std::min(std::floor((upTo + kEpsilon) / d), 4.0e9));
    else due = upTo + kEpsilon >= d ? 1 : 0;
    // A loop far shorter than the step (a key at 1e-30 s) would be told billions of times in
    // one update: at most a few are told, and the rest are counted as past.
    constexpr unsigned kToldPerUpdate = 16;
    if (due > e.completions + kToldPerUpdate) e.completions = due - kToldPerUpdate;
    for (; e.completions < due; ++e.completions) out.push_back(Completion{index, track.generation});
}

void AnimationState::advance(int index, Track& t, double dt, std::vector<Completion>& out) {
    t.current.time += dt;
    for (;;) {
        TrackEntry& cur = t.current;
        bool next = !t.queue.empty() && cur.time + kEpsilon >= t.queue.front().startAfter;
        // An entry being replaced is counted only up to the handover, so loops past it are not
        // told.
        collect(index, t, cur, next ? t.queue.front().startAfter : cur.time, out);
        if (!next) return;
        TrackEntry following = t.queue.front();
        t.queue.pop_front();
        // Surplus time carries over: 1.3 against a start at 1.0 begins the next entry at 0.3. A
        // handover within the epsilon would give a negative time, which apply skips, hence the
        // clamp.
        following.time = std::max(0.0, cur.time - following.startAfter);
        t.current = following;
    }
}

void AnimationState::update(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    double step = static_cast<double>(dt) * timeScale_;
    if (!(step > 0)) return;
    std::vector<Completion> done;
    for (auto& entry : tracks_) advance(entry.first, entry.second, step, done);
    if (done.empty() || !listener_) return;
    // The listener may change tracks or replace itself: work from copies and re-check.
    CompletionListener listener = listener_;
    // Every track has advanced by now, so the listener already sees the following entry as
    // current. Calling addAnimation on a playing track keeps its generation, and its remaining
    // completions are still told.
    for (const Completion& c : done) {
        auto it = tracks_.find(c.track);
        if (it == tracks_.end() || it->second.generation != c.generation) continue;
        listener(c.track);
    }
}

void AnimationState::apply(Skeleton& skeleton) const {
    for (const auto& entry : tracks_) {
        const TrackEntry& e = entry.second.current;
        if (e.time < 0) continue;
        double d = e.animation->duration;
        double t = e.time;
        // A 2 s loop at 4.5 s is posed at 0.5, while a finished non-looping entry holds its last
        // pose.
        if (e.loop && d > 0) t = std::fmod(t, d);
        else if (t > d) t = d;
        applyAnimation(*e.animation, static_cast<float>(t), skeleton);
    }
}

}  // namespace skeleton
