#include "EngineView.h"

#include <memory>
#include <mutex>

#include "AppDelegate.h"
#include "SessionJournal.h"
#include "core/EngineCore.h"
#include "media/FileUtils.h"
#include "media/GlRenderer.h"
#include "services/UserDefault.h"

#ifdef ANDROID
#include "services/AudioDevice.h"
#include "services/MixerAudioDevice.h"
#endif

using namespace engine;

bool EngineView::launched_ = false;
int64_t EngineView::lastFrameNanos_ = 0;

namespace {
// A long stall (the surface gone, a debugger) must not fast-forward the games.
constexpr double kLongestStep = 0.1;

// Draws into the context the view made current on its GL thread.
std::unique_ptr<GlRenderer>& viewRenderer() {
    static auto* renderer = new std::unique_ptr<GlRenderer>();
    return *renderer;
}

// The folder the host gave, with its slash; empty until it gives one. Only it holds this
// app's journals: the engine's default folder is another program's on a desktop. Set on the
// GL thread, asked for from whichever thread makes a crash report.
std::mutex g_hostFolderMutex;
std::string& hostFolder() {
    static auto* folder = new std::string();
    return *folder;
}
}  // namespace

void EngineView::useWritableFolder(const std::string& folder) {
    if (folder.empty()) {
        log("engine view: the host gave no writable folder; settings stay in memory");
        return;
    }
    std::string path = folder.back() == '/' ? folder : folder + "/";
    {
        std::lock_guard<std::mutex> lock(g_hostFolderMutex);
        hostFolder() = path;
    }
    FileUtils::getInstance()->setWritablePath(path);
    UserDefault::setStorageFolder(path);
}

void EngineView::attachRenderer(int widthPixels, int heightPixels) {
    std::unique_ptr<GlRenderer>& renderer = viewRenderer();
    // A new surface comes with a new context: what lived on the old one is gone with it.
    if (renderer) renderer->forgetLostContext();
    // The old renderer is destroyed before its successor is made. The director holds a plain
    // pointer, so it must be given the new one straight afterwards.
    renderer.reset();
    renderer = GlRenderer::createForCurrentContext(widthPixels, heightPixels);
    Director::getInstance()->setRenderer(renderer.get());
}

void EngineView::attachSound() {
#ifdef ANDROID
    if (auto mixer = MixerAudioDevice::open()) setAudioDevice(std::move(mixer));
#endif
}

void EngineView::detachRenderer() {
    std::unique_ptr<GlRenderer>& renderer = viewRenderer();
    if (!renderer) return;
    // The director must let go before the reset frees the renderer, but a different renderer set
    // in the meantime is left in place.
    if (Director* d = Director::peekInstance(); d && d->getRenderer() == renderer.get()) d->setRenderer(nullptr);
    renderer.reset();
}

void EngineView::surfaceCreated(int widthPixels, int heightPixels, const std::string& writableFolder) {
    surfaceChanged(widthPixels, heightPixels);
    attachRenderer(widthPixels, heightPixels);
    if (launched_) return;  // a new surface for the running app
    useWritableFolder(writableFolder);
    // Journaled from the settings as loaded on; the process usually ends without a word,
    // so the next launch closes the journal at its last complete frame.
    if (!writableFolder.empty()) SessionJournal::start(FileUtils::getInstance()->getWritablePath());
    attachSound();
    AppDelegate* app = AppDelegate::current();
    if (!app) {
        log("engine view: no application object; the library was not loaded through its load hook");
        return;
    }
    app->initSurfaceAttributes();
    launched_ = app->applicationDidFinishLaunching();
    lastFrameNanos_ = 0;
}

std::string EngineView::lastJournalPath() {
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(g_hostFolderMutex);
        folder = hostFolder();
    }
    if (folder.empty()) return "";
    return SessionJournal::lastSessionPath(folder);
}

void EngineView::surfaceChanged(int widthPixels, int heightPixels) {
    // A surface without area is ignored and the last valid size stays in force.
    if (widthPixels <= 0 || heightPixels <= 0) return;
    Director::getInstance()->setFrameSize(Size(static_cast<float>(widthPixels), static_cast<float>(heightPixels)));
    if (viewRenderer()) viewRenderer()->setOutputSize(widthPixels, heightPixels);
}

void EngineView::drawFrame(int64_t frameTimeNanos) {
    if (!launched_) return;
    // Zero marks that there is no earlier frame, as after launch or resume, so one nominal
    // interval is used. Otherwise nanoseconds become seconds: a gap of 20,000,000 gives 0.02,
    // while one of 3 s is cut to 0.1 below.
    double dt = lastFrameNanos_ == 0 ? Director::getInstance()->getAnimationInterval()
                                     : static_cast<double>(frameTimeNanos - lastFrameNanos_) / 1e9;
    lastFrameNanos_ = frameTimeNanos;
    if (dt < 0) dt = 0;
    if (dt > kLongestStep) dt = kLongestStep;
    Director::getInstance()->mainLoop(static_cast<float>(dt));
}

void EngineView::paused() {
    if (AppDelegate* app = AppDelegate::current(); app && launched_) app->applicationDidEnterBackground();
}

void EngineView::resumed() {
    lastFrameNanos_ = 0;  // the time away is no game time
    if (AppDelegate* app = AppDelegate::current(); app && launched_) app->applicationWillEnterForeground();
}

void EngineView::touch(int phase, int id, float x, float y) {
    if (!launched_) return;
    Director* director = Director::getInstance();
    // Touches arrive in view coordinates, while the dispatcher is given design coordinates.
    Vec2 point = director->convertToDesign(Vec2(x, y));
    EventDispatcher* input = director->getEventDispatcher();
    switch (phase) {
        case 0: input->dispatchTouchBegan(id, point); break;
        case 1: input->dispatchTouchMoved(id, point); break;
        case 2: input->dispatchTouchEnded(id, point); break;
        case 3: input->dispatchTouchCancelled(id, point); break;
        default: log("engine view: unknown touch phase %d", phase); break;
    }
}

// The host reports one event for the key, so press and release are sent together and no key stays
// held.
void EngineView::backKey() {
    if (!launched_) return;
    Director::getInstance()->getEventDispatcher()->dispatchKeyPressed(KeyCode::BACK);
    Director::getInstance()->getEventDispatcher()->dispatchKeyReleased(KeyCode::BACK);
}
