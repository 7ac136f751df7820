/*
 * Runs timed and per-frame callbacks, both kept as Entry objects in one list and told apart by
 * isUpdate. A call to update() advances the timers by the scaled frame step and calls what is due.
 * While it runs, unscheduling only flags an entry, and compact() frees the flagged ones at the
 * end. Pausing is kept apart from the entries, as a set of target pointers that update() checks.
 */
#include "core/Scheduler.h"

#include <algorithm>

namespace engine {

namespace {
// Frame steps of 1/60 s add up with rounding error; treat a hair short as due.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

struct Scheduler::Entry {
    const void* target = nullptr;
    std::string key;
    bool isUpdate = false;
    Callback callback;
    double interval = 0;
    double delay = 0;
    unsigned repeat = 0;
    unsigned fired = 0;
    double elapsed = 0;
    bool inDelay = false;
    bool removed = false;
    unsigned long addedInPass = 0;  // added during that pass: starts in the next one
};

// Defined here, where Entry is complete: the header only declares it, and a vector of
// unique_ptr<Entry> cannot be destroyed there.
Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

// Skips flagged entries, so a key unscheduled during a pass can be scheduled anew before compact()
// has run.
Scheduler::Entry* Scheduler::find(const std::string& key, const void* target) const {
    for (const auto& e : entries_)
        if (!e->removed && !e->isUpdate && e->target == target && e->key == key) return e.get();
    return nullptr;
}

void Scheduler::schedule(const Callback& callback, const void* target, float interval, unsigned repeat,
                         float delay, bool paused, const std::string& key) {
    if (!callback) return;
    // For an existing key only the interval changes; the callback, repeat, delay and paused
    // arguments are dropped.
    if (Entry* existing = find(key, target)) {
        existing->interval = std::max(0.f, interval);
        return;
    }
    auto e = std::make_unique<Entry>();
    e->target = target;
    e->key = key;
    e->callback = callback;
    e->interval = std::max(0.f, interval);
    e->delay = std::max(0.f, delay);
    e->inDelay = delay > 0.f;
    e->repeat = repeat;
    e->addedInPass = pass_;
    entries_.push_back(std::move(e));
    if (paused) pausedTargets_.insert(target);
}

void Scheduler::unschedule(const std::string& key, const void* target) {
    if (Entry* e = find(key, target)) e->removed = true;
    if (!updating_) compact();
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const { return find(key, target) != nullptr; }

void Scheduler::scheduleUpdate(const void* target, const Callback& callback, bool paused) {
    for (const auto& e : entries_)
        if (!e->removed && e->isUpdate && e->target == target) return;
    auto e = std::make_unique<Entry>();
    e->target = target;
    e->isUpdate = true;
    e->callback = callback;
    e->addedInPass = pass_;
    entries_.push_back(std::move(e));
    if (paused) pausedTargets_.insert(target);
}

void Scheduler::unscheduleUpdate(const void* target) {
    for (const auto& e : entries_)
        if (e->isUpdate && e->target == target) e->removed = true;
    if (!updating_) compact();
}

void Scheduler::unscheduleAllForTarget(const void* target) {
    for (const auto& e : entries_)
        if (e->target == target) e->removed = true;
    pausedTargets_.erase(target);
    if (!updating_) compact();
}

void Scheduler::unscheduleAll() {
    for (const auto& e : entries_) e->removed = true;
    pausedTargets_.clear();
    if (!updating_) compact();
}

void Scheduler::pauseTarget(const void* target) { pausedTargets_.insert(target); }
void Scheduler::resumeTarget(const void* target) { pausedTargets_.erase(target); }
bool Scheduler::isTargetPaused(const void* target) const { return pausedTargets_.count(target) > 0; }

// The result leaves out targets that were paused already, so handing it to resumeTargets() does
// not wake them.
std::set<const void*> Scheduler::pauseAllTargets() {
    std::set<const void*> paused;
    for (const auto& e : entries_) {
        if (e->removed || pausedTargets_.count(e->target)) continue;
        paused.insert(e->target);
    }
    pausedTargets_.insert(paused.begin(), paused.end());
    return paused;
}

void Scheduler::resumeTargets(const std::set<const void*>& targets) {
    for (const void* t : targets) pausedTargets_.erase(t);
}

// Must not run inside update()'s loop: it shifts the indexes and frees entries still in use there.
void Scheduler::compact() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->removed; }),
                   entries_.end());
}

void Scheduler::update(float frameDt) {
    double dt = static_cast<double>(frameDt) * timeScale_;
    updating_ = true;
    ++pass_;
    // Updates first, then timers; index loops because callbacks may add entries.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            Entry* e = entries_[i].get();
            // An entry added by a callback carries the current pass_ and waits. One added between
            // updates carries the previous count, which the increment above has moved past.
            if (e->removed || e->addedInPass == pass_ || e->isUpdate != (pass == 0)) continue;
            if (pausedTargets_.count(e->target)) continue;
            if (e->isUpdate) {
                Callback cb = e->callback;
                cb(static_cast<float>(dt));
                continue;
            }
            e->elapsed += dt;
            if (e->inDelay) {
                // The end of the delay is itself the first firing. With delay 0.5 and steps of
                // 0.2, the third step reaches 0.6, fires and carries 0.1 into the interval.
                if (e->elapsed + kTimeEpsilon < e->delay) continue;
                e->inDelay = false;
                e->elapsed -= e->delay;
                if (e->elapsed < 0) e->elapsed = 0;
            } else if (e->interval > 0 && e->elapsed + kTimeEpsilon < e->interval) {
                continue;
            } else if (e->interval > 0) {
                // Keeps the overshoot so the rate does not drift: interval 0.1 with steps of 0.04
                // fires at 0.12 and goes on from 0.02.
                e->elapsed -= e->interval;
                if (e->elapsed < 0) e->elapsed = 0;
            } else {
                e->elapsed = 0;
            }
            Callback cb = e->callback;
            // fired counts the earlier calls, so repeat 2 gives three: the third sees fired at 2
            // and is the last.
            bool last = e->repeat != REPEAT_FOREVER && e->fired >= e->repeat;
            ++e->fired;
            // Flagged before the call, so the callback can schedule the same key again and get a
            // new entry.
            if (last) e->removed = true;
            cb(static_cast<float>(dt));
        }
    }
    updating_ = false;
    compact();
}

}  // namespace engine
