#pragma once
// What reaches the running app from outside, told as it comes to one listener (the app's
// session journal): touches and keys as dispatched, the app's trips to the background and
// the host's callbacks, the seeds its random generator takes, the clips the sound device
// finished, every HTTP reply delivered, and each frame's time step once the frame is done. Nothing listens by default.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/Types.h"

namespace engine {

class SessionTap {
public:
    enum class TouchPhase { Began, Moved, Ended, Cancelled };
    virtual ~SessionTap() = default;
    virtual void touch(TouchPhase phase, int id, const Vec2& point) = 0;
    virtual void key(KeyCode key, bool pressed) = 0;
    // "background", "foreground", the name of a host callback ("splash", "resumed"), or
    // "exit" as the app ends its process.
    virtual void lifecycle(const char* what) = 0;
    virtual void reseeded(unsigned seed) = 0;
    // The audio device's clips that reached their end in this frame, by their handles.
    virtual void clipsEnded(const std::vector<int>& handles) = 0;
    // `sequence` numbers the requests in the order they were sent, from 1.
    virtual void reply(uint64_t sequence, const std::string& url, bool succeed, long code,
                       const std::vector<char>& body, const std::string& error) = 0;
    virtual void frameDone(float dt) = 0;
};

// Null when nothing listens. Main thread only.
SessionTap* sessionTap();
void setSessionTap(SessionTap* tap);

}  // namespace engine
