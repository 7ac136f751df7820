// Which host methods the app calls from launch to the built main menu, and in what order.
#include <gtest/gtest.h>

#include <fstream>

#include "AppDriver.h"
#include "MainScene.h"
#include "PrivacyPopupScene.h"
#include "Util.h"
#include "services/UserDefault.h"

using namespace engine;

namespace {

using Call = FakeHostBridge::Call;

// Runs the app from its launch to the settled main menu against a fake host and compares the whole
// log of host calls with the expected one, for several server replies and network states. Logs are
// turned into text with one call per line, so a wrong order, count or argument shows up as a
// readable difference. Each case prepares the host, the reply and the stored consent before it
// boots, and waits for the network before the last comparison, because some calls depend on the
// reply.
std::string callsText(const std::vector<Call>& calls) {
    std::string out;
    for (const Call& c : calls) out += c.method + (c.argument.empty() ? "" : " " + c.argument) + "\n";
    return out;
}

TEST(HostCalls, LaunchCallsNothingThenTheSplashAndTheMenuCallInOrder) {
    // The building blocks of the expected logs. The general network call is expected only in the
    // rows where Wi-Fi is off.
    const Call video{"playSplashVideoJNI", ""}, wifi{"isWifiConnectedJNI", ""}, network{"isNetWorkConnectedJNI", ""},
        package{"getPackageID", ""}, version{"getVersionCodeJni", ""};
    // A piece of a reply without its outer braces; the row that uses it adds them.
    const std::string event =
        R"("event_info": [{"tbl_key": "k", "event_name": "e", "interval": 1, "img_url": "http://127.0.0.1:1/img/ev.png",)"
        R"( "btn_text": "Go", "fix_date": 1}])";
    // One launch and its full expected log, video included. For example, with Wi-Fi off and
    // use_banner 2 and use_interstitial 3 in the reply, the two ad calls carry "2" and "3" and
    // come between the package and the version call.
    struct Case {
        const char* what;
        bool consented;  // else the first run: the consent scene follows the splash
        bool wifiOn, networkOn;
        std::string reply;
        std::vector<Call> calls;
    } cases[] = {
        {"Wi-Fi, service running", true, true, true, R"({"status_info": {"active": 1}})",
         // the init body's package, the update check; no promotion, so no report of one
         {video, wifi, package, version}},
        {"a promotion in the header", true, true, true,
         R"({"status_info": {"active": 1}, "more_info": {"package": "p", "icon": "http://127.0.0.1:1/img/ev.png"}})",
         // and the header's promotion report
         {video, wifi, package, version, package}},
        {"mobile network, ads on", true, false, true,
         R"({"status_info": {"active": 1, "use_banner": 2, "use_interstitial": 3}})",
         {video, wifi, network, package, {"initBannerJNI", "2"}, {"initInterstitialJNI", "3"}, version}},
        {"maintenance", true, true, true, R"({"status_info": {"active": 0, "use_interstitial": 1}})",
         {video, wifi, package, {"initInterstitialJNI", "1"}}},
        {"update required", true, true, true, R"({"status_info": {"active": 1, "version_code": 2}})",
         {video, wifi, package, version}},
        {"no network", true, false, false, R"({"status_info": {"active": 1}})", {video, wifi, network}},
        {"an event to show", true, true, true, R"({"time": 5, "status_info": {"active": 1}, )" + event + "}",
         // the event popup's show report asks for the package last
         {video, wifi, package, version, package}},
        {"first run", false, true, true, R"({"status_info": {"active": 1}})", {video}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppDriver app;
        // The event's picture is already downloaded: no request for it.
        std::ifstream in(AppDriver::packFolder() + "/common/img/popup/option/popup_back_4.png", std::ios::binary);
        // The name equals the last part of the picture's address in the replies. The temporary
        // stream closes at the end of this statement, so the file is complete before the app
        // boots.
        std::ofstream(app.writableFolder() + "ev.png", std::ios::binary) << in.rdbuf();
        app.host().setWifiConnected(c.wifiOn);
        app.host().setNetworkConnected(c.networkOn);
        // Version 1 is below the version_code 2 of the update row; the other replies name no
        // version.
        app.host().setVersionCode(1);
        app.serveReply(c.reply);
        UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsCheckPrivacy, c.consented);
        app.host().setSplashAutoFinish(true);
        app.boot();
        EXPECT_EQ(callsText(app.host().calls()), "") << "launching calls no host method";
        app.advance(0.4);
        EXPECT_EQ(callsText(app.host().calls()), "") << "the video waits 0.5 s";
        // This makes 1.5 s in all, enough for the 0.5 s before the video and the 0.5 s after it.
        app.advance(1.1);
        ASSERT_TRUE(app.settleNetwork());
        if (c.consented) {
            ASSERT_NE(app.runningLayer<MainScene>(), nullptr);
        } else {
            ASSERT_NE(app.runningLayer<PrivacyPopupScene>(), nullptr);
        }
        // Comparing the full text also catches an extra call, not just a missing or misplaced one.
        EXPECT_EQ(callsText(app.host().calls()), callsText(c.calls));
    }
}

}  // namespace
