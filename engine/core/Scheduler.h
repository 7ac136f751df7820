#pragma once
// Per-target timers and per-frame updates, safe to change from inside a callback.
#include <climits>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {

class Scheduler {
public:
    static constexpr unsigned REPEAT_FOREVER = UINT_MAX;
    using Callback = std::function<void(float)>;

    Scheduler();
    ~Scheduler();

    // Fires after `delay`, then every `interval` (every frame when 0); `repeat` more times
    // after the first, or forever. Scheduling an existing key again updates its interval.
    void schedule(const Callback& callback, const void* target, float interval, unsigned repeat, float delay,
                  bool paused, const std::string& key);
    void unschedule(const std::string& key, const void* target);
    bool isScheduled(const std::string& key, const void* target) const;
    void scheduleUpdate(const void* target, const Callback& callback, bool paused);
    void unscheduleUpdate(const void* target);
    void unscheduleAllForTarget(const void* target);
    void unscheduleAll();

    void pauseTarget(const void* target);
    void resumeTarget(const void* target);
    bool isTargetPaused(const void* target) const;
    // Pauses every target that has callbacks and returns the ones it paused.
    std::set<const void*> pauseAllTargets();
    void resumeTargets(const std::set<const void*>& targets);

    // Speeds up or slows down time for everything scheduled.
    void setTimeScale(float scale) { timeScale_ = scale; }
    float getTimeScale() const { return timeScale_; }

    void update(float dt);

private:
    struct Entry;
    Entry* find(const std::string& key, const void* target) const;
    void compact();

    std::vector<std::unique_ptr<Entry>> entries_;
    std::set<const void*> pausedTargets_;
    bool updating_ = false;
    unsigned long pass_ = 0;  // counts update() calls
    float timeScale_ = 1.f;
};

}  // namespace engine
