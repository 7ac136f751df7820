#pragma once
// What the engine's Android view drives: the surface, one frame per vsync, pause and
// resume, touches and the back key. Each runs on the view's GL thread with the view's
// context current; frames are drawn into it. Everything but the sound device is plain
// engine and app code, so it runs (and is tested) off the device too.
#include <cstdint>
#include <string>

class EngineView {
public:
    // The GL surface exists (first time, or again after it was lost) and its context is
    // current: the writable folder comes from the host; the first call launches the app,
    // later ones reuse it and draw into the new context.
    static void surfaceCreated(int widthPixels, int heightPixels, const std::string& writableFolder);
    static void surfaceChanged(int widthPixels, int heightPixels);
    // One frame at the vsync time the view's choreographer gives.
    static void drawFrame(int64_t frameTimeNanos);
    static void paused();
    static void resumed();
    // phase 0 down, 1 move, 2 up, 3 cancel; x and y in surface pixels (origin top left).
    static void touch(int phase, int id, float x, float y);
    static void backKey();
    static bool isLaunched() { return launched_; }
    // The last session's journal (closed at this launch when it was cut short), for a crash
    // report to carry; empty when there is none.
    static std::string lastJournalPath();
    // The context is about to go (the host's teardown, tests): nothing more is drawn.
    static void detachRenderer();

private:
    static void useWritableFolder(const std::string& folder);
    static void attachRenderer(int widthPixels, int heightPixels);
    static void attachSound();

    static bool launched_;
    static int64_t lastFrameNanos_;
};
