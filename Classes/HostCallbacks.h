#pragma once
// The two callbacks the host activity makes into the library. The app registers what
// each one does; a callback with nothing registered is logged and ignored.
#include <functional>

class HostCallbacks {
public:
    using Hook = std::function<void()>;

    // An empty hook unregisters.
    static void setSplashFinished(Hook hook);
    static void setResumed(Hook hook);

    // Run the registered hook on the calling thread (the engine's main thread).
    static void splashFinished();
    static void resumed();
};
