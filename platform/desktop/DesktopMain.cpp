// The desktop host: the app in an SDL window, mouse as the first finger, Escape or
// Backspace as the back key, a minimised window as the app in the background.
#include <SDL.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppDelegate.h"
#include "DesktopHostBridge.h"
#include "DesktopNotice.h"
#include "HostCallbacks.h"
#include "PolicySite.h"
#include "RandomSeed.h"
#include "JournalPlayer.h"
#include "ReplayScript.h"
#include "SessionJournal.h"
#include "ServerAddress.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/FileUtils.h"
#include "media/GlRenderer.h"
#include "services/AudioDevice.h"
#include "services/HttpClient.h"
#include "services/MixerAudioDevice.h"
#include "services/UserDefault.h"
#include "services/VirtualAudioDevice.h"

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
    std::string screenshot;  // taken after `seconds` (or at a replay's end) and then the app quits
    double seconds = 0;
    std::string replay;
    bool help = false;
    bool uncheckedOk = false;  // a replay with nothing to compare passes
};

const char* const kTitle = "Tavo";

const char* const kUsage =
    "usage: tavo_desktop [flags]\n"
    "  --pack DIR              the asset folder (default build/default/pack, or $TAVO_PACK)\n"
    "  --server URL            the configuration server's base address (default $TAVO_SERVER or the build's)\n"
    "  --policy-site URL       the policy web site (scheme and host)\n"
    "  --writable DIR          settings and downloaded pictures (default $XDG_DATA_HOME/tavo)\n"
    "  --package NAME          the package name the host reports (default org.tavo.app)\n"
    "  --version-code N        the version code the host reports (default 1)\n"
    "  --width N, --height N   the window size in pixels (default 1024 x 614)\n"
    "  --screenshot FILE       run hidden, save the last frame as PNG and quit\n"
    "  --seconds S             with --screenshot: how long to run first\n"
    "  --replay FILE           play a recorded session back (a replay or a session journal); the exit\n"
    "                          status is 1 when a checkpoint's state differs, 3 when nothing was checked\n"
    "  --unchecked-ok          with --replay: a file with nothing to compare exits 0\n"
    "  --help                  this text\n";

// Accepts the text only if strtol used it up to the end: "12px" stops at 'p' and is refused, and
// an empty text, which would read as 0, is refused by its own test. `out` is left alone on
// failure.
bool wholeNumber(const std::string& text, long low, long high, long* out) {
    char* end = nullptr;
    // strtol leaves errno as it was on success, so an old error would otherwise look like an
    // overflow.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

// Seconds to run: a finite, positive number up to a day (nan and inf never end).
bool secondsOf(const std::string& text, double* out) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // Same checks as in wholeNumber, with the range on top: "0.5" passes, "0" and "90000" do not.
    if (text.empty() || errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 86400) return false;
    *out = v;
    return true;
}

// False with the reason for a flag that is unknown, lacks its value or has a bad one.
bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
    if (const char* env = std::getenv("TAVO_PACK")) o.pack = env;
    if (const char* env = std::getenv("TAVO_SERVER")) o.server = env;
    const std::vector<std::string> valued = {"--pack",         "--server", "--policy-site", "--writable",
                                             "--package",      "--width",  "--height",      "--screenshot",
                                             "--version-code", "--seconds", "--replay"};
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--help" || key == "-h") {
            o.help = true;
            continue;
        }
        if (key == "--unchecked-ok") {
            o.uncheckedOk = true;
            continue;
        }
        if (std::find(valued.begin(), valued.end(), key) == valued.end()) {
            error = "unknown flag " + key;
            return false;
        }
        if (i + 1 >= argc) {
            error = key + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        long n = 0;
        if (key == "--pack") o.pack = value;
        else if (key == "--server") o.server = value;
        else if (key == "--policy-site") o.policySite = value;
        else if (key == "--writable") o.writable = value;
        else if (key == "--package") o.packageId = value;
        else if (key == "--screenshot") o.screenshot = value;
        else if (key == "--replay") o.replay = value;
        else if (key == "--version-code" && wholeNumber(value, 0, 2147483647L, &n)) o.versionCode = static_cast<int>(n);
        else if ((key == "--width" || key == "--height") && wholeNumber(value, 64, 8192, &n))
            (key == "--width" ? o.width : o.height) = static_cast<int>(n);
        else if (key == "--seconds" && secondsOf(value, &o.seconds)) {
        } else {
            error = "bad value for " + key + ": \"" + value + "\"";
            return false;
        }
    }
    if (!o.screenshot.empty() && o.replay.empty() && o.seconds <= 0) {
        error = "--screenshot needs --seconds S (or --replay FILE)";
        return false;
    }
    // A window runs until it is closed: a time on its own would be ignored.
    if (o.seconds > 0 && o.screenshot.empty()) {
        error = "--seconds needs --screenshot FILE (a window runs until it is closed)";
        return false;
    }
    return true;
}

// A folder that holds no content pack gives a window of missing pictures: say so once.
bool checkPack(const std::string& pack, std::string& error) {
    // With an error code, is_directory answers false for a path it cannot examine instead of
    // throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(pack, ec)) {
        error = "the asset folder " + pack + " does not exist (--pack DIR, or $TAVO_PACK)";
        return false;
    }
    if (!std::filesystem::is_directory(std::filesystem::path(pack) / "common", ec)) {
        error = "the asset folder " + pack + " holds no content pack (it has no common/ folder)";
        return false;
    }
    return true;
}

// Takes the first base that is set and not empty: with only HOME=/home/user the result is
// /home/user/.local/share/tavo/. A failure to create the folder is not reported; the path is
// returned either way.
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

// NONE marks a key the app does not use; pumpEvents drops it.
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

// Scales window units to output pixels, then lets the director map those to design coordinates. In
// a window 800 units wide with 1600 pixels, x = 100 becomes 200. A window size of 0 gives scale 1
// rather than a division by zero.
Vec2 designPoint(const GlRenderer& renderer, int x, int y) {
    // Mouse coordinates are in window units; the renderer may have more pixels (HiDPI).
    int ww = 0, wh = 0;
    SDL_GetWindowSize(renderer.window(), &ww, &wh);
    float sx = ww > 0 ? static_cast<float>(renderer.outputWidth()) / static_cast<float>(ww) : 1.f;
    float sy = wh > 0 ? static_cast<float>(renderer.outputHeight()) / static_cast<float>(wh) : 1.f;
    return Director::getInstance()->convertToDesign(Vec2(static_cast<float>(x) * sx, static_cast<float>(y) * sy));
}

// Returns false when the app should close. A replay takes no input but the window's close.
bool pumpEvents(GlRenderer& renderer, AppDelegate& app, DesktopHostBridge& host, bool& mouseDown, bool replaying) {
    EventDispatcher* input = Director::getInstance()->getEventDispatcher();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Skipped events still leave the queue. Resizes are among them, so the frame size set at
        // start stays for the whole replay.
        if (replaying && e.type != SDL_QUIT) continue;
        switch (e.type) {
            case SDL_QUIT: return false;
            case SDL_MOUSEBUTTONDOWN:
                // SDL can also make mouse events out of touches; those carry SDL_TOUCH_MOUSEID and
                // start no touch here.
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    mouseDown = true;
                    input->dispatchTouchBegan(0, designPoint(renderer, e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                // Movement counts only between press and release; a hovering mouse is no finger on
                // the screen.
                if (mouseDown && e.motion.which != SDL_TOUCH_MOUSEID)
                    input->dispatchTouchMoved(0, designPoint(renderer, e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                // The flag is tested so that a release without a press seen here does not end a
                // touch that never began.
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                    mouseDown = false;
                    input->dispatchTouchEnded(0, designPoint(renderer, e.button.x, e.button.y));
                }
                break;
            case SDL_KEYUP:
                if (KeyCode k = keyOf(e.key.keysym.sym); k != KeyCode::NONE) input->dispatchKeyReleased(k);
                break;
            case SDL_KEYDOWN:
                // SDL keeps sending key-down events while a key is held; the repeats are dropped
                // so one press is dispatched once.
                if (KeyCode k = keyOf(e.key.keysym.sym); k != KeyCode::NONE && !e.key.repeat) input->dispatchKeyPressed(k);
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) app.applicationDidEnterBackground();
                // Back from the taskbar is what an activity's return to the front is.
                if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
                    // Foreground first, then the resumed callback: the same order as in the hook
                    // main gives to setReturnToFront.
                    app.applicationWillEnterForeground();
                    HostCallbacks::resumed();
                }
                // Has an effect only when the host opened a page since the last return; other
                // focus changes pass without notice.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) host.windowFocusGained();
                // The size comes from the renderer in pixels, not from the event, whose numbers
                // are in window units. That matches what designPoint feeds to the director.
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    Director::getInstance()->setFrameSize(Size(static_cast<float>(renderer.outputWidth()),
                                                               static_cast<float>(renderer.outputHeight())));
                break;
            default: break;
        }
    }
    return true;
}

// A recorded session played back: its inputs at their frames, its time steps, every HTTP
// reply in before the frame that delivers it (a journal's from the file), silent audio
// timed like the recording's, and a host that neither comes back by itself nor opens
// anything. A journal's checkpoints are compared as it plays.
class Replay {
public:
    bool load(const std::string& path) {
        std::string error;
        if (!ReplayScript::load(path, &script_, &error)) {
            std::fprintf(stderr, "tavo_desktop: cannot replay %s: %s\n", path.c_str(), error.c_str());
            return false;
        }
        if (script_.journal)
            log("desktop: replaying the session journal %s: %zu inputs and %zu replies to frame %ld", path.c_str(),
                script_.inputs.size(), script_.replies.size(), script_.endFrame);
        else
            log("desktop: replaying %s: seed %llu session %d, server mode %s (the server must run in it), %zu "
                "inputs to frame %ld",
                path.c_str(), static_cast<unsigned long long>(script_.seed), script_.session, script_.server.c_str(),
                script_.inputs.size(), script_.endFrame);
        if (script_.cutShort) log("desktop: replay: %s", script_.cutNote.c_str());
        player_ = std::make_unique<JournalPlayer>(script_);
        return true;
    }

    // A writable folder of its own, so the session starts from the recorded settings only.
    std::string makeWritableFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-replay-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) return std::string();
        folder_ = buf.data();
        return folder_ + "/";
    }
    ~Replay() {
        player_.reset();
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }

    void applyStart(DesktopHostBridge::Settings& host) const {
        host.versionCode = script_.versionCode;
        host.splashSeconds = 1e9f;  // the recorded input ends the splash
    }
    // Once the host bridge and the settings store are set.
    void prepare(const std::string& writable) { player_->prepare(writable); }

    // Before each frame: false once the recording is played to its end.
    bool beforeFrame() {
        HttpClient* http = HttpClient::getInstance();
        if (http->getPendingCount() > 0 && !http->waitForAllReplies(std::chrono::seconds(20)))
            log("desktop: replay: a reply did not come within 20 s; the replay may go its own way");
        return frame_ < script_.endFrame;
    }
    float nextStep() const { return player_->nextStep(frame_); }
    // After each frame: its checkpoint, then the inputs recorded for the next.
    void afterFrame() {
        ++frame_;
        player_->check(frame_);
        player_->giveInputs(frame_);
        if (frame_ == script_.endFrame)
            log("desktop: replay reached its end, frame %ld: %s", frame_, player_->verdict().c_str());
    }
    // Inputs the recording gave before the first frame.
    void atLaunch() { player_->giveInputs(0); }
    int status(bool uncheckedOk) const { return player_->exitStatus(uncheckedOk); }

private:
    ReplayScript script_;
    std::unique_ptr<JournalPlayer> player_;
    std::string folder_;
    long frame_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tavo_desktop: %s (tavo_desktop --help lists the flags)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!checkPack(options.pack, error)) {
        std::fprintf(stderr, "tavo_desktop: %s\n", error.c_str());
        return 2;
    }
    Replay replay;
    const bool replaying = !options.replay.empty();
    if (replaying && !replay.load(options.replay)) return 2;
    const bool headless = !options.screenshot.empty();
    // Sound starts on its own below: without it the app plays on silent.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "tavo_desktop: no display to open a window on (%s); set DISPLAY or run under xvfb-run\n",
                     SDL_GetError());
        return 1;
    }
    // A driver without a screen would run a window nobody sees; only a hidden run may.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!headless && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        const char* chosen = std::getenv("SDL_VIDEODRIVER");
        std::fprintf(stderr,
                     "tavo_desktop: %s '%s' video driver shows no window; set DISPLAY or run under xvfb-run "
                     "(or add --screenshot FILE --seconds S to run hidden)\n",
                     chosen && *chosen ? "the" : "no display found, and SDL's fallback", driver);
        SDL_Quit();
        return 1;
    }
    std::unique_ptr<GlRenderer> renderer = GlRenderer::createWithWindow(options.width, options.height, kTitle, !headless);
    if (!renderer) {
        std::fprintf(stderr, "tavo_desktop: no window could be opened: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    log("desktop: window \"%s\", %d x %d pixels%s, video driver %s", SDL_GetWindowTitle(renderer->window()),
        options.width, options.height, headless ? ", hidden" : "", driver ? driver : "?");
    SDL_SetWindowResizable(renderer->window(), SDL_TRUE);

    Director* director = Director::getInstance();
    director->setFrameSize(Size(static_cast<float>(renderer->outputWidth()), static_cast<float>(renderer->outputHeight())));
    director->setRenderer(renderer.get());

    FileUtils* files = FileUtils::getInstance();
    std::error_code ec;
    std::string pack = std::filesystem::absolute(options.pack, ec).string();
    files->addSearchPath(ec ? options.pack : pack);
    std::string writable = !options.writable.empty() ? options.writable
                           : replaying                ? replay.makeWritableFolder()
                                                      : userDataFolder();
    if (!writable.empty() && writable.back() != '/') writable += '/';
    std::filesystem::create_directories(writable, ec);
    files->setWritablePath(writable);
    UserDefault::setStorageFolder(writable);
    setAudioPathResolver([files](const std::string& name) { return files->fullPathForFilename(name); });
    std::string noSound;
    if (replaying) {
        // Clips end on the engine's clock as they did when the session was recorded.
        setAudioDevice(std::make_unique<VirtualAudioDevice>());
    } else if (auto mixer = MixerAudioDevice::open(MixerAudioDevice::kDefaultChannels, &noSound)) {
        setAudioDevice(std::move(mixer));
    } else {
        // Silent, with clips still lasting as long as they play, so narration goes on.
        log("desktop: no sound (%s); playing on silent", noSound.c_str());
        setAudioDevice(std::make_unique<VirtualAudioDevice>());
    }
    if (!options.server.empty()) ServerAddress::set(options.server);
    if (!options.policySite.empty()) PolicySite::setAddress(options.policySite);

    DesktopHostBridge::Settings hostSettings =
        DesktopHostBridge::settingsFrom(*UserDefault::getInstance(), DesktopHostBridge::Settings());
    if (!options.packageId.empty()) hostSettings.packageId = options.packageId;
    if (options.versionCode >= 0) hostSettings.versionCode = options.versionCode;
    DesktopHostBridge::Launcher launcher;
    if (replaying) {
        replay.applyStart(hostSettings);
        launcher = [](const std::vector<std::string>& argv) {
            log("desktop: replay: not opening %s", argv.size() > 1 ? argv[1].c_str() : "?");
            return true;
        };
    }
    DesktopHostBridge host(hostSettings, launcher);
    host.setCannotOpen(&DesktopNotice::cannotOpen);
    HostBridge::set(&host);
    // The session's journal (a replay keeps none): from the settings as loaded on.
    if (replaying) replay.prepare(writable);
    else SessionJournal::start(writable);

    AppDelegate::onLibraryLoaded();
    AppDelegate* app = AppDelegate::current();
    app->initSurfaceAttributes();
    app->applicationDidFinishLaunching();
    if (replaying) {
        replay.atLaunch();
        // A screenshot at the end needs no frame drawn before it.
        if (headless) director->setDrawsEveryFrame(false);
    } else {
        host.setReturnToFront([app] {
            app->applicationWillEnterForeground();
            HostCallbacks::resumed();
        });
    }

    using Clock = std::chrono::steady_clock;
    const auto frame = std::chrono::duration<double>(director->getAnimationInterval());
    auto last = Clock::now();
    double elapsed = 0;
    bool mouseDown = false;
    bool replayDone = false;
    while (pumpEvents(*renderer, *app, host, mouseDown, replaying)) {
        auto now = Clock::now();
        if (replaying) {
            if (!replayDone && replay.beforeFrame()) {
                director->mainLoop(replay.nextStep());
                replay.afterFrame();
            } else if (!replayDone) {
                replayDone = true;
                if (headless) {
                    director->drawScene();
                    renderer->saveScreenshot(options.screenshot);
                    break;
                }
            } else {
                director->drawScene();  // held at the end until the window closes
            }
            if (!headless) std::this_thread::sleep_until(now + frame);
            continue;
        }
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
    SessionJournal::finish();
    HostBridge::set(nullptr);
    RandomSeed::setSource(nullptr);
    Director::destroyInstance();
    renderer.reset();
    SDL_Quit();
    return replaying ? replay.status(options.uncheckedOk) : 0;
}
