#pragma once
// The main controller: the running scene, the frame loop, the design resolution.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Types.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class View;

enum class ResolutionPolicy {
    SHOW_ALL,  // the whole design area visible, letterboxed
};

class Director {
public:
    static Director* getInstance();
    // The director if it exists, without creating one.
    static Director* peekInstance();
    // Drops every scene, action, timer and listener; tests call it between cases.
    static void destroyInstance();

    Scheduler* getScheduler() const { return scheduler_.get(); }
    ActionManager* getActionManager() const { return actionManager_.get(); }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher_.get(); }
    void setRenderer(Renderer* renderer) { renderer_ = renderer; }
    // The surface drawn into; retained.
    void setView(View* view);
    View* getView() const { return view_; }
    Renderer* getRenderer() const { return renderer_; }

    // Window size in pixels, origin top left.
    void setFrameSize(const Size& pixels);
    const Size& getFrameSize() const { return frameSize_; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return designSize_; }
    Size getVisibleSize() const { return designSize_; }
    Vec2 getVisibleOrigin() const { return Vec2::ZERO; }
    Size getWinSize() const { return designSize_; }
    // Where the design area lands in the window, in pixels from the top left.
    Rect getViewportRect() const { return viewport_; }
    float getViewportScale() const { return viewportScale_; }
    // A window pixel (origin top left) to a design point (origin bottom left).
    Vec2 convertToDesign(const Vec2& framePoint) const;
    Vec2 convertToFrame(const Vec2& designPoint) const;

    void setAnimationInterval(double seconds) { interval_ = seconds; }
    double getAnimationInterval() const { return interval_; }

    void runWithScene(Scene* scene);
    // Takes effect in this frame's loop, after the updates; a transition scene fades.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return runningScene_; }
    Scene* getNextScene() const { return nextScene_; }

    // Scene loop: timers and actions stop while paused.
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    // Drawing loop.
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    // Off: frames step the scene but leave drawing to explicit captures (tests that read
    // pixels only at some moments).
    void setDrawsEveryFrame(bool draws) { drawsEveryFrame_ = draws; }

    // One frame: actions and timers, main-thread work, frame hooks, scene switch,
    // drawing, then the autorelease pool.
    void mainLoop(float dt);
    void drawScene();
    unsigned long getTotalFrames() const { return frames_; }
    // True while mainLoop runs (main-thread tasks run inside it, after the updates).
    bool isInFrame() const { return inFrame_; }
    // Virtual time: the sum of every frame step so far.
    double getTotalTime() const { return totalTime_; }

    // Thread-safe: runs fn on the main thread in the next frame.
    void performInMainThread(std::function<void()> fn);
    // Engine services that need every frame, paused or not (audio clock, replies).
    void addFrameHook(const std::string& key, std::function<void(float)> hook);
    void removeFrameHook(const std::string& key);
    // Engine services that let go of what a scene used once it is gone (replaced, or its
    // transition ended), after its nodes are freed.
    void addSceneGoneHook(const std::string& key, std::function<void()> hook);

private:
    Director();
    ~Director();
    void setNextScene();
    void updateViewport();
    void runMainThreadTasks();

    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<EventDispatcher> eventDispatcher_;
    Renderer* renderer_ = nullptr;
    View* view_ = nullptr;

    Size frameSize_{1024, 614};
    Size designSize_{1024, 614};
    Rect viewport_{0, 0, 1024, 614};
    float viewportScale_ = 1.f;
    double interval_ = 1.0 / 60.0;

    Scene* runningScene_ = nullptr;
    Scene* nextScene_ = nullptr;
    bool paused_ = false;
    bool animating_ = true;
    bool drawsEveryFrame_ = true;
    bool inFrame_ = false;
    unsigned long frames_ = 0;
    double totalTime_ = 0;

    std::mutex tasksMutex_;
    std::vector<std::function<void()>> tasks_;
    // Shared so a hook removed while the hooks run stays alive until it returns.
    using FrameHook = std::shared_ptr<std::function<void(float)>>;
    std::map<std::string, FrameHook> frameHooks_;
    std::vector<FrameHook> runningHooks_;  // reused each frame
    std::map<std::string, std::function<void()>> sceneGoneHooks_;
};

}  // namespace engine
