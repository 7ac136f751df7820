/*
 * Each override passes its host method name to reach(), which looks it up among the removed names
 * and logs the call only when it is present. Queries then pick the configured value or the base
 * class's answer, while the two fire methods skip reach() and so leave no record.
 */
#include "FakeHostBridge.h"

#include <algorithm>

#include "HostCallbacks.h"
#include "core/Director.h"

const std::vector<std::string>& FakeHostBridge::methodNames() {
    static const std::vector<std::string> names = {
        "playSplashVideoJNI", "stopMusicJni",     "isWifiConnectedJNI", "isNetWorkConnectedJNI",
        "getVersionCodeJni",  "getPackageID",     "showWebViewJNI",     "moveWebView",
        "moveYoutubeJni",     "moveAppStoreJNI",  "initBannerJNI",      "initInterstitialJNI",
        "forceUpdateAppJNI"};
    return names;
}

// The match is exact, so "isNetworkConnectedJNI" gives false because the list spells it
// "isNetWorkConnectedJNI". Removing a name twice gives true both times, since the set keeps one
// copy.
bool FakeHostBridge::removeMethod(const std::string& method) {
    const auto& names = methodNames();
    if (std::find(names.begin(), names.end(), method) == names.end()) return false;
    missing_.insert(method);
    return true;
}

// Returns copies in call order, so the result outlives clearCalls().
std::vector<FakeHostBridge::Call> FakeHostBridge::callsOf(const std::string& method) const {
    std::vector<Call> out;
    for (const Call& c : calls_)
        if (c.method == method) out.push_back(c);
    return out;
}

// The names passed here must match methodNames() letter for letter, or removeMethod() could not
// switch that call off.
bool FakeHostBridge::reach(const char* method, const std::string& argument) {
    if (!hasMethod(method)) return false;
    calls_.push_back(Call{method, argument});
    return true;
}

void FakeHostBridge::fireSplashFinished() { HostCallbacks::splashFinished(); }
void FakeHostBridge::fireResumed() { HostCallbacks::resumed(); }

void FakeHostBridge::playSplashVideo() {
    // reach() stands first so the call is recorded even with auto-finish off. The callback is
    // queued rather than run here, and its lambda captures nothing, so it does not depend on this
    // object still existing.
    if (reach("playSplashVideoJNI") && splashAutoFinish_)
        engine::Director::getInstance()->performInMainThread([] { HostCallbacks::splashFinished(); });
}

void FakeHostBridge::stopMusic() { reach("stopMusicJni"); }

bool FakeHostBridge::isWifiConnected() {
    return reach("isWifiConnectedJNI") ? wifi_ : HostBridge::isWifiConnected();
}

bool FakeHostBridge::isNetworkConnected() {
    return reach("isNetWorkConnectedJNI") ? network_ : HostBridge::isNetworkConnected();
}

int FakeHostBridge::getVersionCode() {
    return reach("getVersionCodeJni") ? versionCode_ : HostBridge::getVersionCode();
}

std::string FakeHostBridge::getPackageID() {
    return reach("getPackageID") ? packageId_ : HostBridge::getPackageID();
}

void FakeHostBridge::showWebView(const std::string& url) { reach("showWebViewJNI", url); }
void FakeHostBridge::moveWebView(const std::string& url) { reach("moveWebView", url); }
void FakeHostBridge::moveYoutube(const std::string& link) { reach("moveYoutubeJni", link); }
// The result tells only whether the host has the method; the package name does not affect it.
bool FakeHostBridge::moveAppStore(const std::string& package) { return reach("moveAppStoreJNI", package); }
// Numbers are logged as decimal text, so initBanner(5) records the argument "5".
void FakeHostBridge::initBanner(int value) { reach("initBannerJNI", std::to_string(value)); }
void FakeHostBridge::initInterstitial(int value) { reach("initInterstitialJNI", std::to_string(value)); }
void FakeHostBridge::forceUpdateApp() { reach("forceUpdateAppJNI"); }
