#pragma once
// The host bridge as a session journal sees it: every call goes on to the host's own
// bridge; its answers (version code, package, network, Wi-Fi, whether a store page
// opened) are told to the journal when they change. Played back, the answers are the
// recorded ones instead.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HostBridge.h"
#include "ReplayScript.h"

class JournalHostBridge : public HostBridge {
public:
    using Changed = std::function<void(const std::string& what, const std::string& answer)>;
    // Recording: answers come from `inner` and are told to `changed` when they differ
    // from the last one told.
    JournalHostBridge(HostBridge* inner, Changed changed);
    // Playing back: answers are the recorded ones (`answers`, the journal's host lines),
    // each taken at the first ask from its frame on, `now` telling the frame; calls still
    // reach `inner`, which also answers what the recording was never asked.
    JournalHostBridge(HostBridge* inner, std::vector<ReplayScript::Input> answers, std::function<long()> now);

    HostBridge* inner() const { return inner_; }

    void playSplashVideo() override { inner_->playSplashVideo(); }
    void stopMusic() override { inner_->stopMusic(); }
    bool isWifiConnected() override;
    bool isNetworkConnected() override;
    int getVersionCode() override;
    std::string getPackageID() override;
    void showWebView(const std::string& url) override { inner_->showWebView(url); }
    void moveWebView(const std::string& url) override { inner_->moveWebView(url); }
    void moveYoutube(const std::string& link) override { inner_->moveYoutube(link); }
    bool moveAppStore(const std::string& package) override;
    void initBanner(int value) override { inner_->initBanner(value); }
    void initInterstitial(int value) override { inner_->initInterstitial(value); }
    void forceUpdateApp() override { inner_->forceUpdateApp(); }

private:
    // Recording: the host's answer, told when new. Playing back: the recorded one.
    std::string through(const std::string& what, const std::function<std::string()>& ask);

    HostBridge* inner_;
    Changed changed_;
    bool playing_;
    std::map<std::string, std::string> answers_;  // the last answer of each
    std::vector<ReplayScript::Input> recorded_;
    std::map<std::string, size_t> nextRecorded_;
    std::function<long()> now_;
};
