/*
 * Builds a headless app around one test and takes it apart again. The constructor clears
 * process-wide state, then installs a seed source, file paths, audio, host and exit handler, and
 * optionally a renderer, so launching must come after it. Booting runs the app's own start-up
 * code, and frames are then stepped by the test. An optional local server answers the
 * configuration request from a file in the writable folder. The destructor undoes the set-up, with
 * the renderer released after the caches that may hold its textures.
 */
#include "AppDriver.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>

#include "AppDelegate.h"
#include "ConfigServer.h"
#include "ServerAddress.h"
#include "SessionJournal.h"
#include "services/HttpClient.h"
#include "CommonRPC.h"
#include "HostCallbacks.h"
#include "ProcessExit.h"
#include "RandomSeed.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/AnimationCache.h"
#include "media/FileUtils.h"
#include "media/Label.h"
#include "media/GlRenderer.h"
#include "media/SpriteFrameCache.h"
#include "media/Texture2D.h"
#include "services/AudioDevice.h"
#include "services/EffectAudioEngine.h"
#include "services/MusicChannel.h"
#include "services/UserDefault.h"

using namespace engine;

#ifndef TAVO_TEST_OUTPUT
#define TAVO_TEST_OUTPUT "test-output"
#endif

#ifndef TAVO_DEFAULT_SERVER
#define TAVO_DEFAULT_SERVER "http://127.0.0.1:2021"
#endif

#ifndef TAVO_TEST_PACK
#define TAVO_TEST_PACK "pack"
#endif

// Read anew at each call. A variable that is set but empty still wins over the built-in folder.
std::string AppDriver::packFolder() {
    if (const char* env = std::getenv("TAVO_PACK")) return env;
    return TAVO_TEST_PACK;
}

AppDriver::AppDriver() : AppDriver(Options()) {}

AppDriver::AppDriver(const Options& options) : HeadlessDriver(options.frame), journal_(options.journal) {
    // Must come first: it destroys the FileUtils instance and clears the handlers that the lines
    // below set up again.
    resetProcessState();
    // No test may pass or fail by the clock: without a seed of the test's own, every run
    // deals the same (the count steps at each reseed, as the time does in a real run).
    if (!RandomSeed::getSource()) {
        // Seeds run 1, 2, 3 and so on, one per call.
        RandomSeed::setSource([next = 1u]() mutable { return next++; });
        // Remembered so that the destructor removes only this source and leaves a test's own in
        // place.
        pinnedSeed_ = true;
    }
    FileUtils* files = FileUtils::getInstance();
    files->addSearchPath(packFolder());
    if (options.writableFolder.empty()) {
        writable_ = files->useTemporaryWritablePath();
    } else {
        // File names are appended directly to this string, so "out" has to become "out/".
        writable_ = options.writableFolder.back() == '/' ? options.writableFolder : options.writableFolder + "/";
        files->setWritablePath(writable_);
    }
    UserDefault::setStorageFolder(writable_);

    // Audio time follows the Director's clock, so clips advance with stepped frames, not with real
    // time.
    auto audio = std::make_unique<VirtualAudioDevice>([] { return Director::getInstance()->getTotalTime(); });
    // A borrowed pointer, taken before the move gives the device away. It has to be nulled
    // whenever the device is replaced.
    audio_ = audio.get();
    setAudioPathResolver([files](const std::string& name) { return files->fullPathForFilename(name); });
    setAudioDevice(std::move(audio));

    HostBridge::set(&host_);
    if (options.settleNetworkEachFrame) {
        // Blocks in real time for up to 20 seconds per frame. On a timeout the frame still runs,
        // and only the log tells.
        setBeforeFrame([] {
            HttpClient* http = HttpClient::getInstance();
            if (http->getPendingCount() > 0 && !http->waitForAllReplies(std::chrono::seconds(20)))
                log("AppDriver: replies still missing after 20 s; stepping on");
        });
    }
    ProcessExit::setHandler([this](int status) { exits_.push_back(status); });
    if (options.render) {
        renderer_ = GlRenderer::createWithWindow(static_cast<int>(options.frame.width),
                                                  static_cast<int>(options.frame.height));
        // Creation can fail. The driver then goes on without a renderer, and screenshots return
        // false.
        if (renderer_) {
            renderer_->setFinishEachFrame(true);
            Director::getInstance()->setRenderer(renderer_.get());
            Director::getInstance()->setDrawsEveryFrame(options.drawEveryFrame);
        }
    }
}

AppDriver::~AppDriver() {
    SessionJournal::finish();
    if (server_) server_->stop();
    HttpClient::destroyInstance();
    ServerAddress::set(TAVO_DEFAULT_SERVER);
    Director::getInstance()->setRenderer(nullptr);
    Director::destroyInstance();
    resetProcessState();
    renderer_.reset();
    if (pinnedSeed_) RandomSeed::setSource(nullptr);
}

// The size is read and the device objects forgotten while the old renderer still exists. If no new
// one can be made, the Director is left with none.
void AppDriver::replaceContext() {
    if (!renderer_) return;
    const int width = renderer_->outputWidth(), height = renderer_->outputHeight();
    renderer_->forgetLostContext();
    Director::getInstance()->setRenderer(nullptr);
    renderer_.reset();
    renderer_ = GlRenderer::createWithWindow(width, height);
    if (!renderer_) return;
    renderer_->setFinishEachFrame(true);
    Director::getInstance()->setRenderer(renderer_.get());
}

void AppDriver::resetProcessState() {
    // Process-wide objects the app keeps between scenes start fresh for each test.
    MusicChannel::end();
    EffectAudioEngine::end();
    setAudioDevice(nullptr);
    audio_ = nullptr;
    delete Util::s_player;
    Util::s_player = nullptr;
    delete CommonRPC::_instance;  // drops its replies still in flight
    CommonRPC::_instance = nullptr;
    HostCallbacks::setSplashFinished(nullptr);
    HostCallbacks::setResumed(nullptr);
    HostBridge::set(nullptr);
    ProcessExit::setHandler(nullptr);
    SpriteFrameCache::destroyInstance();
    AnimationCache::destroyInstance();
    TextureCache::destroyInstance();
    Label::purgeFontCache();
    UserDefault::setStorageFolder("");
    FileUtils::destroyInstance();
}

void AppDriver::launch() {
    if (journal_) SessionJournal::start(writable_);
    AppDelegate::onLibraryLoaded();
    AppDelegate::current()->initSurfaceAttributes();
    AppDelegate::current()->applicationDidFinishLaunching();
}

void AppDriver::boot() {
    launch();
    step();
}

void AppDriver::serveReply(const std::string& reply) {
    std::string file = writable_ + "init_reply.json";
    // The temporary stream closes at the end of this statement, so the whole reply is on disk
    // before a server can read it.
    std::ofstream(file, std::ios::binary) << reply;
    if (server_) return;  // the server reads its reply file for every request
    configserver::Options o;
    // Port 0 lets the system pick a free port, so the address is known only after a successful
    // start.
    o.port = 0;
    o.replyFile = file;
    o.pictureFolder = writable_;
    o.echo = false;
    server_ = std::make_unique<configserver::ConfigServer>(o);
    std::string error;
    if (!server_->start(&error)) {
        log("AppDriver: the local configuration server did not start: %s", error.c_str());
        // Dropping the failed server lets a later call try again, since a non-null one counts as
        // running.
        server_.reset();
        return;
    }
    ServerAddress::set(server_->baseAddress());
}

// One 20-second deadline covers all rounds: if the first takes 5 seconds, 15 remain. It loops
// because a frame that delivers a reply may send another request.
bool AppDriver::settleNetwork() {
    // Every reply is in before the frame that delivers it, so a run takes the same frames
    // however fast the loopback answered.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (HttpClient::getInstance()->getPendingCount() > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !HttpClient::getInstance()->waitForAllReplies(left)) return false;
        step();
    }
    // Runs even when nothing was pending, so success always costs at least one frame.
    step();
    return true;
}

// The server address and the consent flag must be in place before booting, as the app may read
// them from its first frame on.
void AppDriver::bootToMainMenu(bool consented) {
    if (!server_) serveReply(kRunningReply);
    UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsCheckPrivacy, consented);
    host_.setSplashAutoFinish(true);
    boot();
    advance(1.5);
    settleNetwork();
}

// With the root "pack", "pack/a.ogg" gives "a.ogg". The added slash keeps "package/a.ogg" from
// matching, and a path outside the root comes back unchanged.
std::string AppDriver::assetName(const std::string& path) {
    std::string root = packFolder();
    if (!root.empty() && root.back() != '/') root += '/';
    return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
}

std::vector<std::string> AppDriver::playedPaths() const {
    std::vector<std::string> out;
    if (!audio_) return out;
    for (const auto& e : audio_->eventsOf("play")) out.push_back(assetName(e.path));
    return out;
}

size_t AppDriver::timesPlayed(const std::string& asset) const {
    size_t n = 0;
    for (const std::string& p : playedPaths()) n += p == asset;
    return n;
}

bool AppDriver::screenshot(const std::string& path) { return renderer_ && renderer_->saveScreenshot(path); }

std::string AppDriver::saveTestScreenshot(const std::string& name) {
    const char* env = std::getenv("TAVO_SCREENSHOTS");
    std::string folder = env ? env : TAVO_TEST_OUTPUT;
    // A folder error lands here instead of throwing; it then shows as a failed save and an empty
    // result.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string path = folder + "/" + name;
    return screenshot(path) ? path : std::string();
}
