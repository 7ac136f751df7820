#include "core/Director.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <malloc.h>

#include "core/ActionManager.h"
#include "core/Application.h"
#include "core/EventDispatcher.h"
#include "core/Log.h"
#include "core/Ref.h"
#include "core/Renderer.h"
#include "core/Scene.h"
#include "core/Scheduler.h"
#include "core/SessionTap.h"
#include "core/Transition.h"

namespace engine {

namespace {
Director* g_director = nullptr;
}  // namespace

Director* Director::getInstance() {
    if (!g_director) g_director = new Director();
    return g_director;
}

Director* Director::peekInstance() { return g_director; }

void Director::destroyInstance() {
    if (!g_director) return;
    Director* d = g_director;
    // The running scene gets its full exit sequence while the managers still exist. A queued scene
    // was never entered from here, so below it is only released.
    if (d->runningScene_) {
        d->runningScene_->onExitTransitionDidStart();
        d->runningScene_->onExit();
        d->runningScene_->cleanup();
        d->runningScene_->release();
        d->runningScene_ = nullptr;
    }
    if (d->nextScene_) {
        d->nextScene_->release();
        d->nextScene_ = nullptr;
    }
    AutoreleasePool::instance().clear();
    d->actionManager_->removeAllActions();
    d->scheduler_->unscheduleAll();
    d->eventDispatcher_->removeAllEventListeners();
    // A second clear, for objects autoreleased while actions, timers and listeners were being
    // dropped.
    AutoreleasePool::instance().clear();
    // Nodes freed from here on must not reach for a half-gone director.
    g_director = nullptr;
    delete d;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()),
      eventDispatcher_(std::make_unique<EventDispatcher>()) {}

Director::~Director() {
    if (view_) view_->release();
}

void Director::setView(View* view) {
    // Retained before the old one is released, so setting the same view again cannot free it.
    if (view) view->retain();
    if (view_) view_->release();
    view_ = view;
}

void Director::setFrameSize(const Size& pixels) {
    frameSize_ = pixels;
    updateViewport();
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy) {
    // Zero or negative sizes are ignored because updateViewport divides by them.
    if (width <= 0 || height <= 0) return;
    designSize_ = Size(width, height);
    updateViewport();
}

// Takes the smaller of the two ratios so the whole design area fits, then centres it. A 2048 x
// 1536 frame with a 1024 x 614 design gives scale 2, a 2048 x 1228 area and bars of 154 pixels
// above and below. An empty frame keeps scale 1, so the conversions never divide by zero.
void Director::updateViewport() {
    if (frameSize_.width <= 0 || frameSize_.height <= 0) {
        viewport_ = Rect(0, 0, 0, 0);
        viewportScale_ = 1.f;
        return;
    }
    float scale = std::min(frameSize_.width / designSize_.width, frameSize_.height / designSize_.height);
    float w = designSize_.width * scale;
    float h = designSize_.height * scale;
    viewport_ = Rect((frameSize_.width - w) / 2.f, (frameSize_.height - h) / 2.f, w, h);
    viewportScale_ = scale;
}

// Removes the bars and the scale, then flips y. In the 2048 x 1536 example, pixel (1024, 768)
// becomes (512, 307). Points in the bars are not clamped and land outside the design area.
Vec2 Director::convertToDesign(const Vec2& framePoint) const {
    float x = (framePoint.x - viewport_.origin.x) / viewportScale_;
    float yDown = (framePoint.y - viewport_.origin.y) / viewportScale_;
    return {x, designSize_.height - yDown};
}

Vec2 Director::convertToFrame(const Vec2& designPoint) const {
    return {viewport_.origin.x + designPoint.x * viewportScale_,
            viewport_.origin.y + (designSize_.height - designPoint.y) * viewportScale_};
}

// The first scene is entered at once; with one already running the new scene waits for mainLoop.
void Director::runWithScene(Scene* scene) {
    if (!scene || runningScene_) {
        replaceScene(scene);
        return;
    }
    replaceScene(scene);
    setNextScene();
}

// The reference taken here later passes to runningScene_. A second call before the switch releases
// the scene queued earlier, so the last one wins.
void Director::replaceScene(Scene* scene) {
    if (!scene || scene == nextScene_) return;
    scene->retain();
    if (nextScene_) nextScene_->release();
    nextScene_ = scene;
}

void Director::setNextScene() {
    Scene* next = nextScene_;
    nextScene_ = nullptr;
    // Both kinds are read before the old scene is released. From plain A to plain B, A exits and B
    // enters. From A to a transition, A is not sent its exit here; from a transition to B, the
    // transition exits but B is not sent onEnter here.
    bool runningIsTransition = dynamic_cast<TransitionScene*>(runningScene_) != nullptr;
    bool nextIsTransition = dynamic_cast<TransitionScene*>(next) != nullptr;
    // A transition takes the running scene along and sends its exit itself.
    if (!nextIsTransition && runningScene_) {
        runningScene_->onExitTransitionDidStart();
        runningScene_->onExit();
        runningScene_->cleanup();
    }
    Scene* old = runningScene_;
    runningScene_ = next;
    eventDispatcher_->setSceneRoot(runningScene_);
    // Released only after the dispatcher has moved to the new root.
    if (old) old->release();
    if (!runningIsTransition) {
        runningScene_->onEnter();
        runningScene_->onEnterTransitionDidFinish();
    }
}

void Director::pause() { paused_ = true; }
void Director::resume() { paused_ = false; }

void Director::performInMainThread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(tasksMutex_);
    tasks_.push_back(std::move(fn));
}

void Director::runMainThreadTasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(tasksMutex_);
        tasks.swap(tasks_);
    }
    // Run outside the lock, so a task may call performInMainThread without deadlock; what it adds
    // waits for the next frame.
    for (auto& task : tasks) task();
}

// An existing hook under the same key is replaced, and hooks run in key order.
void Director::addFrameHook(const std::string& key, std::function<void(float)> hook) {
    frameHooks_[key] = std::make_shared<std::function<void(float)>>(std::move(hook));
}

void Director::removeFrameHook(const std::string& key) { frameHooks_.erase(key); }

void Director::addSceneGoneHook(const std::string& key, std::function<void()> hook) {
    sceneGoneHooks_[key] = std::move(hook);
}

namespace {
void trimHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#elif defined(__BIONIC__) && defined(M_PURGE)
    mallopt(M_PURGE, 0);
#endif
}

// The heap keeps what a scene freed for later use; handed back, the process's resident
// memory stays where it was before the scene came (else it climbs scene after scene).
// Handing it back is the kernel unmapping pages, about a millisecond after a game: a
// thread of its own does it, so that the frame ending the transition does not wait.
void returnFreedMemory() {
    struct Trimmer {
        std::mutex mutex;
        std::condition_variable wake;
        bool due = false;
    };
    // Never destroyed: the thread may still wait on it while the process exits.
    static Trimmer* trimmer = [] {
        auto* t = new Trimmer();
        std::thread([t] {
            for (;;) {
                std::unique_lock<std::mutex> lock(t->mutex);
                // The flag keeps a request made before the thread waits, and several requests made
                // during one trim merge into one more.
                t->wake.wait(lock, [t] { return t->due; });
                t->due = false;
                // Unlocked first, so a frame asking for another trim does not wait for this one.
                lock.unlock();
                trimHeap();
            }
        }).detach();
        return t;
    }();
    {
        std::lock_guard<std::mutex> lock(trimmer->mutex);
        trimmer->due = true;
    }
    trimmer->wake.notify_one();
}
}  // namespace

void Director::mainLoop(float dt) {
    logFrameBegin();
    inFrame_ = true;
    ++frames_;
    totalTime_ += dt;
    if (!paused_) {
        actionManager_->update(dt);
        scheduler_->update(dt);
    }
    runMainThreadTasks();
    // A snapshot: a hook may add or remove hooks.
    runningHooks_.clear();
    for (auto& hook : frameHooks_) runningHooks_.push_back(hook.second);
    for (auto& hook : runningHooks_) (*hook)(dt);
    runningHooks_.clear();
    // The end of a transition is when the scene it replaced goes.
    const bool sceneGoes = nextScene_ && dynamic_cast<TransitionScene*>(runningScene_) != nullptr &&
                           dynamic_cast<TransitionScene*>(nextScene_) == nullptr;
    // A transition keeps the scene it replaces until it ends; any other next scene does not.
    const bool oldSceneGoes = nextScene_ && runningScene_ && dynamic_cast<TransitionScene*>(nextScene_) == nullptr;
    if (nextScene_) setNextScene();
    if (renderer_) renderer_->afterUpdate();
    if (animating_ && drawsEveryFrame_ && renderer_) drawScene();
    AutoreleasePool::instance().clear();
    if (oldSceneGoes) {
        auto hooks = sceneGoneHooks_;  // a hook may add hooks
        for (auto& hook : hooks) hook.second();
    }
    if (sceneGoes) returnFreedMemory();
    inFrame_ = false;
    if (SessionTap* tap = sessionTap()) tap->frameDone(dt);
    logFrameEnd();
}

void Director::drawScene() {
    if (!renderer_) return;
    renderer_->beginFrame();
    if (runningScene_) runningScene_->visit(renderer_, AffineTransform::IDENTITY);
    renderer_->endFrame();
}

}  // namespace engine
