#pragma once
// The host of the desktop app: a short placeholder instead of the splash video, web pages
// in the system's browser (http and https addresses only, started without a shell), and a
// log line for store pages, video links, ads and update requests.
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "HostBridge.h"

namespace engine {
class UserDefault;
}

class DesktopHostBridge : public HostBridge {
public:
    struct Settings {
        int versionCode = 1;
        std::string packageId = "org.tavo.app";
        // The program that opens an address; it gets the address as its only argument.
        std::string opener = "xdg-open";
        // How long the splash placeholder lasts, in engine time.
        float splashSeconds = 1.0f;
    };
    // Settings store keys of the desktop host.
    static constexpr const char* kVersionCodeKey = "host_version_code";
    static constexpr const char* kPackageIdKey = "host_package_name";
    // The values stored under the keys above, `defaults` for the ones not stored.
    static Settings settingsFrom(const engine::UserDefault& store, const Settings& defaults);

    // Starts the opener with its argument vector; false when it could not be started.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

    DesktopHostBridge();
    explicit DesktopHostBridge(Settings settings, Launcher launcher = Launcher());
    ~DesktopHostBridge() override;
    DesktopHostBridge(const DesktopHostBridge&) = delete;
    DesktopHostBridge& operator=(const DesktopHostBridge&) = delete;

    // The library's rule for addresses a host may open (HostLinkFilter).
    static bool isOpenableAddress(const std::string& url);
    // Starts a program by path lookup with exactly these arguments, no shell; -1 on failure.
    static pid_t spawnProgram(const std::vector<std::string>& argv);
    // The default launcher: spawnProgram, and the child is reaped when it exits.
    static bool spawnDetached(const std::vector<std::string>& argv);

    const Settings& settings() const { return settings_; }

    // What the host does when the app comes back to the front (foreground, then the
    // resumed callback); the desktop main sets it.
    void setReturnToFront(std::function<void()> hook) { returnToFront_ = std::move(hook); }
    // The window has the focus again: the app returns to the front when the host had sent
    // the person elsewhere (a browser page) since the last return.
    void windowFocusGained();

    void playSplashVideo() override;
    void stopMusic() override;
    bool isWifiConnected() override { return true; }
    bool isNetworkConnected() override { return true; }
    int getVersionCode() override { return settings_.versionCode; }
    std::string getPackageID() override { return settings_.packageId; }
    void showWebView(const std::string& url) override;
    void moveWebView(const std::string& url) override;
    void moveYoutube(const std::string& link) override;
    bool moveAppStore(const std::string& package) override;
    void initBanner(int value) override;
    void initInterstitial(int value) override;
    void forceUpdateApp() override;

private:
    // Opens an http(s) address in the browser; false (and a log line) when refused or failed.
    bool openInBrowser(const std::string& url, const char* what);

    // Comes back in the next frame, as a host activity does once what it opened closes.
    void returnInNextFrame();

    Settings settings_;
    Launcher launcher_;
    std::function<void()> returnToFront_;
    bool sentAway_ = false;
};
