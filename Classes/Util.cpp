/*
 * Holds the server's configuration in plain fields of one shared object and keeps what must
 * outlast a run in UserDefault. The popup methods weigh those fields against stored values, so
 * serverTime, popupPeriod, fixDate and popupList must be filled in before they are called. The
 * remaining methods pass requests to HostBridge or build names and settings keys.
 */
#include "Util.h"

#include <cstdio>
#include <cstring>

#include "HostBridge.h"
#include "HostLinkFilter.h"
#include "ProcessExit.h"
#include "core/Log.h"
#include "services/UserDefault.h"

using engine::UserDefault;

Util* Util::s_player = nullptr;

namespace {
// Popup period is given in hours of millisecond server time.
constexpr float kPopupPeriodUnit = 3600000.f;
}  // namespace

Util* Util::getInstance() {
    // s_player is still null while the constructor runs, so nothing that init calls may call
    // getInstance.
    if (!s_player) s_player = new Util();
    return s_player;
}

Util::Util() { init(); }

void Util::init() {
    migratePictureMarks();
    isBackSound = UserDefault::getInstance()->getBoolForKey(SettingsKey::kIsBackSound, true);
}

// Safe to repeat at each start: a mark "a.png" becomes "picture/a.png", which the prefix test then
// skips. A new bool setting must join the exceptions below, or it would be moved as a picture
// mark.
void Util::migratePictureMarks() {
    UserDefault* store = UserDefault::getInstance();
    size_t moved = 0;
    for (const std::string& key : store->getBoolKeys()) {
        // The app's own bools are the two switches; every other bool an earlier version
        // wrote is a picture's mark (also one that took the name of an int or float key).
        if (key == SettingsKey::kIsCheckPrivacy || key == SettingsKey::kIsBackSound ||
            key.compare(0, std::strlen(SettingsKey::kPictureMarkPrefix), SettingsKey::kPictureMarkPrefix) == 0)
            continue;
        store->setBoolForKey(pictureMarkKey(key), store->getBoolForKey(key, false));
        store->deleteValueForKey(key);
        ++moved;
    }
    if (moved == 0) return;
    engine::log("Util: moved %zu picture marks to their own keys", moved);
    store->flush();
}

// Restarts the rotation when fixDate differs from the stored one. With no stored date (read as
// -1), an index already present is left alone.
void Util::savePopupInfo() {
    UserDefault* store = UserDefault::getInstance();
    float settingTime = store->getFloatForKey(SettingsKey::kPopupSettingTime, -1.f);
    if (settingTime < 0.f) {
        if (store->getIntegerForKey(SettingsKey::kPopupIndex, -1) >= 0) return;
    } else if (settingTime == fixDate) {
        return;
    }
    store->setIntegerForKey(SettingsKey::kPopupIndex, 0);
    // A last-shown time of 0 makes the popup due as soon as serverTime exceeds one period.
    store->setFloatForKey(SettingsKey::kIntervalPopupTime, 0.f);
    store->setFloatForKey(SettingsKey::kPopupSettingTime, fixDate);
    store->flush();
}

bool Util::isTimeToShowPopup() {
    float last = UserDefault::getInstance()->getFloatForKey(SettingsKey::kIntervalPopupTime, 0.f);
    // With popupPeriod 2 the popup is due once serverTime is more than 7200000 past the last
    // showing; exactly 7200000 is still too early.
    return last + static_cast<float>(popupPeriod) * kPopupPeriodUnit < serverTime;
}

int Util::getPopupIndex() { return UserDefault::getInstance()->getIntegerForKey(SettingsKey::kPopupIndex, -1); }

// An index outside popupList, such as one past its end, wraps to 0. Storing serverTime starts the
// next wait, and storing fixDate keeps savePopupInfo from resetting the position while the date
// stays the same.
void Util::setPopupIndex(int index) {
    UserDefault* store = UserDefault::getInstance();
    bool inList = index >= 0 && static_cast<size_t>(index) < popupList.size();
    store->setIntegerForKey(SettingsKey::kPopupIndex, inList ? index : 0);
    store->setFloatForKey(SettingsKey::kIntervalPopupTime, serverTime);
    store->setFloatForKey(SettingsKey::kPopupSettingTime, fixDate);
    store->flush();
}

std::string Util::getOS() { return "android"; }

std::string Util::getLanguage() {
    // An unset key counts as Korean; any stored value but 1 gives English.
    return UserDefault::getInstance()->getIntegerForKey(SettingsKey::kIsKorean, 1) == 1 ? "korean" : "english";
}

std::string Util::getPackageID() { return HostBridge::get()->getPackageID(); }
int Util::getVersionCode() { return HostBridge::get()->getVersionCode(); }
bool Util::isWifiConnected() { return HostBridge::get()->isWifiConnected(); }
bool Util::isNetWorkConnected() { return HostBridge::get()->isNetworkConnected(); }

bool Util::openNativeWebView(const std::string& url) {
    if (!HostLinkFilter::allowWebAddress(url, "web page")) return false;
    HostBridge::get()->showWebView(url);
    return true;
}

bool Util::moveEventWebView(const std::string& url) {
    if (!HostLinkFilter::allowWebAddress(url, "event page")) return false;
    HostBridge::get()->moveWebView(url);
    return true;
}

bool Util::moveYoutube(const std::string& link) {
    if (!HostLinkFilter::allowWebAddress(link, "video link")) return false;
    HostBridge::get()->moveYoutube(link);
    return true;
}

bool Util::move_app(const std::string& package) {
    return HostLinkFilter::allowPackageName(package, "store page") && HostBridge::get()->moveAppStore(package);
}

void Util::initBanner() { HostBridge::get()->initBanner(useBanner); }
void Util::initInterstitial() { HostBridge::get()->initInterstitial(useInterstitial); }

void Util::updateApp() {
    // Must come before quit, which normally does not return.
    HostBridge::get()->forceUpdateApp();
    ProcessExit::quit(0);
}

std::string Util::getImageName(const std::string& url) {
    size_t png = url.find(".png");
    size_t slash = png == std::string::npos ? url.rfind('/') : url.rfind('/', png);
    // Everything after the slash stays, so "img/a.png?v=2" gives "a.png?v=2". Without ".png" the
    // last slash counts, and an address ending in one gives an empty name.
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string Util::eventSettingsKey(const std::string& tblKey, float fixDate) {
    // Enough for any float: the largest needs 39 digits, a point and six decimals, plus sign and
    // terminator. The key is joined outside the buffer, so its length does not matter here.
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%f", static_cast<double>(fixDate));
    return "event_" + tblKey + "_" + stamp;
}

std::string Util::pictureMarkKey(const std::string& fileName) { return SettingsKey::kPictureMarkPrefix + fileName; }
