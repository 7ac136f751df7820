#include "JournalHostBridge.h"

#include <cstdlib>

JournalHostBridge::JournalHostBridge(HostBridge* inner, Changed changed)
    : inner_(inner), changed_(std::move(changed)), playing_(false) {}

JournalHostBridge::JournalHostBridge(HostBridge* inner, std::vector<ReplayScript::Input> answers,
                                     std::function<long()> now)
    : inner_(inner), playing_(true), recorded_(std::move(answers)), now_(std::move(now)) {}

std::string JournalHostBridge::through(const std::string& what, const std::function<std::string()>& ask) {
    if (playing_) {
        // The next change of this answer, once its frame has come: one a question, as the
        // recording wrote one line for each question answered otherwise than before.
        size_t& next = nextRecorded_[what];
        while (next < recorded_.size() && recorded_[next].host != what) ++next;
        if (next < recorded_.size() && recorded_[next].frame <= now_()) answers_[what] = recorded_[next++].answer;
        auto it = answers_.find(what);
        if (it != answers_.end()) return it->second;
        return ask();
    }
    std::string got = ask();
    auto it = answers_.find(what);
    if (it == answers_.end() || it->second != got) {
        answers_[what] = got;
        if (changed_) changed_(what, got);
    }
    return got;
}

bool JournalHostBridge::isWifiConnected() {
    return through("wifi", [this] { return std::string(inner_->isWifiConnected() ? "1" : "0"); }) == "1";
}

bool JournalHostBridge::isNetworkConnected() {
    return through("network", [this] { return std::string(inner_->isNetworkConnected() ? "1" : "0"); }) == "1";
}

int JournalHostBridge::getVersionCode() {
    return std::atoi(through("version", [this] { return std::to_string(inner_->getVersionCode()); }).c_str());
}

std::string JournalHostBridge::getPackageID() {
    return through("package", [this] { return inner_->getPackageID(); });
}

bool JournalHostBridge::moveAppStore(const std::string& package) {
    // The host is called in both modes (played back, the recorded answer stands).
    const bool opened = inner_->moveAppStore(package);
    return through("store", [opened] { return std::string(opened ? "1" : "0"); }) == "1";
}
