/*
 * Plays the phone host's part on a desktop, mostly by logging. A web request passes through one
 * gate that checks the address, runs the launcher and notes that the person was sent away; the
 * next focus gain uses up that note and runs the return hook. A store request opens nothing, so it
 * queues the same hook for a coming frame instead. The splash is a scheduler timer that ends in
 * the host callback.
 */
#include "DesktopHostBridge.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "HostCallbacks.h"
#include "HostLinkFilter.h"
#include "core/Director.h"
#include "core/Log.h"
#include "core/Scheduler.h"
#include "services/UserDefault.h"

extern char** environ;

namespace {

const char* const kSplashKey = "desktopHostSplash";

}  // namespace

DesktopHostBridge::Settings DesktopHostBridge::settingsFrom(const engine::UserDefault& store,
                                                            const Settings& defaults) {
    // Only the version code and package id are looked up; the opener and splash length carry over
    // from the defaults.
    Settings s = defaults;
    s.versionCode = store.getIntegerForKey(kVersionCodeKey, defaults.versionCode);
    s.packageId = store.getStringForKey(kPackageIdKey, defaults.packageId);
    return s;
}

DesktopHostBridge::DesktopHostBridge() : DesktopHostBridge(Settings()) {}

// An empty launcher is replaced here, so openInBrowser can call launcher_ without testing it.
DesktopHostBridge::DesktopHostBridge(Settings settings, Launcher launcher)
    : settings_(std::move(settings)), launcher_(launcher ? std::move(launcher) : Launcher(&spawnDetached)) {}

DesktopHostBridge::~DesktopHostBridge() {
    // The splash timer is registered under this object's pointer and the same key, so it must go
    // before the pointer turns stale.
    if (engine::Director* director = engine::Director::peekInstance())
        director->getScheduler()->unschedule(kSplashKey, this);
}

bool DesktopHostBridge::isOpenableAddress(const std::string& url) { return HostLinkFilter::isWebAddress(url); }

pid_t DesktopHostBridge::spawnProgram(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    // The pointers borrow argv's strings, and the closing null marks the end: an opener and an
    // address make three entries.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    // posix_spawnp returns the error number itself, so the message comes from rc and not from
    // errno.
    if (rc != 0) {
        engine::log("desktop host: cannot start %s: %s", engine::loggable(argv[0]).c_str(), std::strerror(rc));
        return -1;
    }
    return pid;
}

bool DesktopHostBridge::spawnDetached(const std::vector<std::string>& argv) {
    pid_t pid = spawnProgram(argv);
    if (pid < 0) return false;
    // A browser may stay in the foreground for long; reap it off the main thread.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait with EINTR, which would leave the child unreaped; any
        // other result ends the loop.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool DesktopHostBridge::openInBrowser(const std::string& url, const char* what) {
    if (!isOpenableAddress(url)) {
        engine::log("desktop host: %s refused, not an http(s) address: \"%s\"", what, engine::loggable(url).c_str());
        return false;
    }
    engine::log("desktop host: %s opens %s", what, engine::loggable(url).c_str());
    if (!launcher_({settings_.opener, url})) {
        engine::log("desktop host: %s could not start \"%s\"", what, engine::loggable(settings_.opener).c_str());
        return false;
    }
    // Set only after a successful start, so a refused address causes no return.
    sentAway_ = true;
    return true;
}

void DesktopHostBridge::playSplashVideo() {
    engine::log("desktop host: splash video placeholder, %.2f s", static_cast<double>(settings_.splashSeconds));
    engine::Director::getInstance()->getScheduler()->schedule(
        [](float) { HostCallbacks::splashFinished(); }, this, 0.f, 0, settings_.splashSeconds, false, kSplashKey);
}

void DesktopHostBridge::stopMusic() { engine::log("desktop host: stop music (the host plays none)"); }

void DesktopHostBridge::showWebView(const std::string& url) { openInBrowser(url, "web view"); }

void DesktopHostBridge::moveWebView(const std::string& url) { openInBrowser(url, "event page"); }

void DesktopHostBridge::moveYoutube(const std::string& link) {
    engine::log("desktop host: video link %s", engine::loggable(link).c_str());
}

bool DesktopHostBridge::moveAppStore(const std::string& package) {
    engine::log("desktop host: store page of %s (no store here: back at once)", engine::loggable(package).c_str());
    returnInNextFrame();
    return true;
}

void DesktopHostBridge::returnInNextFrame() {
    // The hook is looked up when the task runs, so this object must still exist then.
    engine::Director::getInstance()->performInMainThread([this] {
        if (returnToFront_) returnToFront_();
    });
}

void DesktopHostBridge::windowFocusGained() {
    if (!sentAway_) return;
    // Cleared before the hook runs, so a page opened from inside the hook still counts. Two pages
    // opened before one focus gain give one return.
    sentAway_ = false;
    if (returnToFront_) returnToFront_();
}

void DesktopHostBridge::initBanner(int value) { engine::log("desktop host: banner set up with %d", value); }

void DesktopHostBridge::initInterstitial(int value) {
    engine::log("desktop host: interstitial set up with %d", value);
}

void DesktopHostBridge::forceUpdateApp() { engine::log("desktop host: forced update requested"); }
