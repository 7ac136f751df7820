#pragma once
// The host activity of tests: records every call that reaches it, answers configured
// values, can lack any method (the call then gets the fallback and is not recorded) and
// lets the test fire the two host callbacks.
#include <set>
#include <string>
#include <vector>

#include "HostBridge.h"

class FakeHostBridge : public HostBridge {
public:
    struct Call {
        std::string method;  // the host method's name, e.g. "moveAppStoreJNI"
        std::string argument;  // the text or number passed; empty for none
        bool operator==(const Call& o) const { return method == o.method && argument == o.argument; }
    };

    // The host's method names, in the order of the interface.
    static const std::vector<std::string>& methodNames();

    void setWifiConnected(bool on) { wifi_ = on; }
    void setNetworkConnected(bool on) { network_ = on; }
    void setVersionCode(int code) { versionCode_ = code; }
    void setPackageID(const std::string& id) { packageId_ = id; }
    // By host method name; false for a name the host never has.
    bool removeMethod(const std::string& method);
    void restoreMethods() { missing_.clear(); }
    bool hasMethod(const std::string& method) const { return missing_.count(method) == 0; }
    // When on, each splash video "ends" in the next engine frame.
    void setSplashAutoFinish(bool on) { splashAutoFinish_ = on; }

    const std::vector<Call>& calls() const { return calls_; }
    std::vector<Call> callsOf(const std::string& method) const;
    void clearCalls() { calls_.clear(); }

    // What the host activity does when its video ends and when it resumes.
    void fireSplashFinished();
    void fireResumed();

    void playSplashVideo() override;
    void stopMusic() override;
    bool isWifiConnected() override;
    bool isNetworkConnected() override;
    int getVersionCode() override;
    std::string getPackageID() override;
    void showWebView(const std::string& url) override;
    void moveWebView(const std::string& url) override;
    void moveYoutube(const std::string& link) override;
    bool moveAppStore(const std::string& package) override;
    void initBanner(int value) override;
    void initInterstitial(int value) override;
    void forceUpdateApp() override;

private:
    // Records the call when the host has the method.
    bool reach(const char* method, const std::string& argument = std::string());

    bool wifi_ = true;
    bool network_ = true;
    int versionCode_ = 1;
    std::string packageId_ = "org.tavo.app";
    bool splashAutoFinish_ = false;
    std::set<std::string> missing_;
    std::vector<Call> calls_;
};
