#include "AppDelegate.h"

#include "HostCallbacks.h"
#include "LogoScene.h"
#include "MainScene.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "core/SessionTap.h"
#include "media/Label.h"
#include "media/Texture2D.h"
#include "services/AudioDevice.h"

using namespace engine;

namespace {
// Built on first use, so onLibraryLoaded() can rely on it however early it runs.
std::unique_ptr<AppDelegate>& owner() {
    static std::unique_ptr<AppDelegate> app;
    return app;
}

constexpr float kFrameInterval = 1.0f / 60.0f;
constexpr float kDesignWidth = 1024.f;
constexpr float kDesignHeight = 614.f;

// A callback whose layer is gone does nothing.
void onSplashFinished() {
    if (logoScene) logoScene->videoPlayerCallback();
}

void onHostResumed() {
    if (gameScene) MainScene::onResume(gameScene, nullptr);
}

void prefetchMenuPictures() { TextureCache::getInstance()->prefetch(MainScene::firstPictures()); }
}  // namespace

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

void AppDelegate::onLibraryLoaded() {
    log("library loaded: creating the application");
    owner().reset();
    owner() = std::make_unique<AppDelegate>();
    // The menu's pictures decode while the host makes its surface and shows the splash.
    prefetchMenuPictures();
}

AppDelegate* AppDelegate::current() { return owner().get(); }

void AppDelegate::registerHostCallbacks() {
    HostCallbacks::setSplashFinished(onSplashFinished);
    HostCallbacks::setResumed(onHostResumed);
}

void AppDelegate::initSurfaceAttributes() { Application::setSurfaceAttributes(SurfaceAttributes{8, 8, 8, 8, 24, 8}); }

bool AppDelegate::applicationDidFinishLaunching() {
    Director* director = Director::getInstance();
    if (!director->getView()) director->setView(View::create("My Game"));
    director->setAnimationInterval(kFrameInterval);
    director->setDesignResolutionSize(kDesignWidth, kDesignHeight, ResolutionPolicy::SHOW_ALL);
    Util::getInstance();
    // A damaged font of the pack leaves its labels to the others rather than blank.
    Label::setFallbackFonts({"common/font/lanuki.ttf", "myfont.ttf", "myfont1.ttf"});
    registerHostCallbacks();
    // A host that gave the asset folder only now: what was not found at load is found here.
    prefetchMenuPictures();
    director->runWithScene(LogoScene::createScene());
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    if (SessionTap* tap = sessionTap()) tap->lifecycle("background");
    Director* director = Director::getInstance();
    director->pause();
    director->stopAnimation();
    // Pauses effects, music and every effect-engine sound, remembering which were playing.
    audioEnterBackground();
}

void AppDelegate::applicationWillEnterForeground() {
    if (SessionTap* tap = sessionTap()) tap->lifecycle("foreground");
    Director* director = Director::getInstance();
    director->startAnimation();
    director->resume();
    // Resumes only what the background paused: a sound paused or stopped before stays so.
    audioEnterForeground();
}
