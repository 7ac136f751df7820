#pragma once
// The calls the app makes into its host activity. The base class answers every call the
// way a host that lacks the method does (nothing happens, fallback results), so a host
// implementation overrides what it offers and falls back to these for the rest.
#include <string>

class HostBridge {
public:
    virtual ~HostBridge() = default;

    // The bridge the app talks to; a base bridge (every method missing) until one is set.
    static HostBridge* get();
    // Not owned; null restores the base bridge. The caller keeps it alive while set.
    static void set(HostBridge* bridge);

    // Results of a host that lacks the method.
    static constexpr bool kWifiFallback = false;
    static constexpr bool kNetworkFallback = true;
    static constexpr int kVersionCodeFallback = 0;

    // Plays the splash video; the host reports its end through the splash-finished callback.
    virtual void playSplashVideo() {}
    virtual void stopMusic() {}
    virtual bool isWifiConnected() { return kWifiFallback; }
    virtual bool isNetworkConnected() { return kNetworkFallback; }
    virtual int getVersionCode() { return kVersionCodeFallback; }
    virtual std::string getPackageID() { return std::string(); }
    // A page in the host's own web view (policy pages, notices).
    virtual void showWebView(const std::string& url) { (void)url; }
    // An event page.
    virtual void moveWebView(const std::string& url) { (void)url; }
    virtual void moveYoutube(const std::string& link) { (void)link; }
    // The store page of a package; false when the host could not take the call (then it
    // will not come back through the resumed callback either).
    virtual bool moveAppStore(const std::string& package) {
        (void)package;
        return false;
    }
    virtual void initBanner(int value) { (void)value; }
    virtual void initInterstitial(int value) { (void)value; }
    // Only asks the host to start the update; ending the process is the caller's step.
    virtual void forceUpdateApp() {}
};
