// The desktop host: the app in an SDL window, mouse as the first finger, Escape or
// Backspace as the back key, a minimised window as the app in the background.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "AppDelegate.h"
#include "DesktopHostBridge.h"
#include "HostCallbacks.h"
#include "PolicySite.h"
#include "ServerAddress.h"
#include "core/EngineCore.h"
#include "media/FileUtils.h"
#include "media/SdlRenderer.h"
#include "services/AudioDevice.h"
#include "services/MixerAudioDevice.h"
#include "services/UserDefault.h"

using namespace engine;

namespace {

struct Options {
    std::string pack = "build/default/pack";
    std::string server;
    std::string policySite;
    std::string writable;
    std::string packageId;
    int versionCode = -1;
    int width = 1024;
    int height = 614;
    std::string screenshot;  // taken after `seconds` and then the app quits
    double seconds = 0;
};

Options parseOptions(int argc, char** argv) {
    Options o;
    if (const char* env = std::getenv("TAVO_PACK")) o.pack = env;
    if (const char* env = std::getenv("TAVO_SERVER")) o.server = env;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--pack") o.pack = value;
        else if (key == "--server") o.server = value;
        else if (key == "--policy-site") o.policySite = value;
        else if (key == "--writable") o.writable = value;
        else if (key == "--package") o.packageId = value;
        else if (key == "--version-code") o.versionCode = std::atoi(value.c_str());
        else if (key == "--width") o.width = std::atoi(value.c_str());
        else if (key == "--height") o.height = std::atoi(value.c_str());
        else if (key == "--screenshot") o.screenshot = value;
        else if (key == "--seconds") o.seconds = std::atof(value.c_str());
        else log("desktop: unknown option %s (see the README)", key.c_str());
    }
    return o;
}

std::string userDataFolder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/share";
    else base = std::filesystem::temp_directory_path().string();
    std::string folder = base + "/tavo/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

KeyCode keyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_BACKSPACE:
        case SDLK_AC_BACK: return KeyCode::BACK;
        case SDLK_RETURN: return KeyCode::ENTER;
        case SDLK_SPACE: return KeyCode::SPACE;
        default: return KeyCode::NONE;
    }
}

Vec2 designPoint(const SdlRenderer& renderer, int x, int y) {
    // Mouse coordinates are in window units; the renderer may have more pixels (HiDPI).
    int ww = 0, wh = 0;
    SDL_GetWindowSize(renderer.window(), &ww, &wh);
    float sx = ww > 0 ? static_cast<float>(renderer.outputWidth()) / static_cast<float>(ww) : 1.f;
    float sy = wh > 0 ? static_cast<float>(renderer.outputHeight()) / static_cast<float>(wh) : 1.f;
    return Director::getInstance()->convertToDesign(Vec2(static_cast<float>(x) * sx, static_cast<float>(y) * sy));
}

// Returns false when the app should close.
bool pumpEvents(SdlRenderer& renderer, AppDelegate& app, DesktopHostBridge& host, bool& mouseDown) {
    EventDispatcher* input = Director::getInstance()->getEventDispatcher();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: return false;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    mouseDown = true;
                    input->dispatchTouchBegan(0, designPoint(renderer, e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                if (mouseDown && e.motion.which != SDL_TOUCH_MOUSEID)
                    input->dispatchTouchMoved(0, designPoint(renderer, e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                    mouseDown = false;
                    input->dispatchTouchEnded(0, designPoint(renderer, e.button.x, e.button.y));
                }
                break;
            case SDL_KEYUP:
                if (KeyCode k = keyOf(e.key.keysym.sym); k != KeyCode::NONE) input->dispatchKeyReleased(k);
                break;
            case SDL_KEYDOWN:
                if (KeyCode k = keyOf(e.key.keysym.sym); k != KeyCode::NONE && !e.key.repeat) input->dispatchKeyPressed(k);
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) app.applicationDidEnterBackground();
                // Back from the taskbar is what an activity's return to the front is.
                if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
                    app.applicationWillEnterForeground();
                    HostCallbacks::resumed();
                }
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) host.windowFocusGained();
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    Director::getInstance()->setFrameSize(Size(static_cast<float>(renderer.outputWidth()),
                                                               static_cast<float>(renderer.outputHeight())));
                break;
            default: break;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
        log("desktop: SDL could not start: %s", SDL_GetError());
        return 1;
    }
    bool headless = !options.screenshot.empty();
    std::unique_ptr<SdlRenderer> renderer = SdlRenderer::createWithWindow(options.width, options.height, "My Game", !headless);
    if (!renderer) return 1;
    SDL_SetWindowResizable(renderer->window(), SDL_TRUE);

    Director* director = Director::getInstance();
    director->setFrameSize(Size(static_cast<float>(renderer->outputWidth()), static_cast<float>(renderer->outputHeight())));
    director->setRenderer(renderer.get());

    FileUtils* files = FileUtils::getInstance();
    std::error_code ec;
    std::string pack = std::filesystem::absolute(options.pack, ec).string();
    files->addSearchPath(ec ? options.pack : pack);
    std::string writable = options.writable.empty() ? userDataFolder() : options.writable;
    if (!writable.empty() && writable.back() != '/') writable += '/';
    std::filesystem::create_directories(writable, ec);
    files->setWritablePath(writable);
    UserDefault::setStorageFolder(writable);
    setAudioPathResolver([files](const std::string& name) { return files->fullPathForFilename(name); });
    if (auto mixer = MixerAudioDevice::open()) {
        setAudioDevice(std::move(mixer));
    } else {
        log("desktop: no sound device; running silent");
    }
    if (!options.server.empty()) ServerAddress::set(options.server);
    if (!options.policySite.empty()) PolicySite::setAddress(options.policySite);

    DesktopHostBridge::Settings hostSettings =
        DesktopHostBridge::settingsFrom(*UserDefault::getInstance(), DesktopHostBridge::Settings());
    if (!options.packageId.empty()) hostSettings.packageId = options.packageId;
    if (options.versionCode >= 0) hostSettings.versionCode = options.versionCode;
    DesktopHostBridge host(hostSettings);
    HostBridge::set(&host);

    AppDelegate::onLibraryLoaded();
    AppDelegate* app = AppDelegate::current();
    app->initSurfaceAttributes();
    app->applicationDidFinishLaunching();
    host.setReturnToFront([app] {
        app->applicationWillEnterForeground();
        HostCallbacks::resumed();
    });

    using Clock = std::chrono::steady_clock;
    const auto frame = std::chrono::duration<double>(director->getAnimationInterval());
    auto last = Clock::now();
    double elapsed = 0;
    bool mouseDown = false;
    while (pumpEvents(*renderer, *app, host, mouseDown)) {
        auto now = Clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        // A stall (debugger, dragging the window) must not fast-forward the games.
        director->mainLoop(static_cast<float>(dt > 0.1 ? 0.1 : dt));
        elapsed += dt;
        if (headless && elapsed >= options.seconds) {
            renderer->saveScreenshot(options.screenshot);
            break;
        }
        std::this_thread::sleep_until(now + frame);
    }
    HostBridge::set(nullptr);
    Director::destroyInstance();
    renderer.reset();
    SDL_Quit();
    return 0;
}
