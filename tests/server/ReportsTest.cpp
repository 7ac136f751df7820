// The action reports as the server receives them, and the popups' part in them.
#include "AdAppPopup.h"
#include "EventAppPopup.h"
#include "ServerFixture.h"
#include "media/Sprite.h"

using engine::UserDefault;
using servertest::ServerTest;

namespace {

// Sends action reports through CommonRPC, directly or by way of the two popups, and compares the
// bodies that reached the local server. The popup tests write a reply, run the init sequence so
// that Util's event and popup lists are filled, then open popups on the running scene. Order
// matters: a reply has to be written before the init that reads it, and a body can be compared
// only once bodiesOn has waited for it. The tests end by settling, so that no request is in flight
// when the fixture stops the server.
class ServerReports : public ServerTest {};

TEST_F(ServerReports, PromotionAndEventReportsPostSortedBodiesToTheirPaths) {
    CommonRPC* rpc = CommonRPC::getInstance();
    rpc->setUserAction("show", "org.tavo.app", "android", "korean", 1, 0, 0, 0, "org.tavo.more");
    EXPECT_EQ(bodiesOn(CommonRPC::kShowPath),
              std::vector<std::string>{"banner=0&country=korean&home=1&list=0&os=android&package=org.tavo.app&popup=0&"
                                       "popup_package=org.tavo.more&language=korean"});
    rpc->setUserAction("click", "org.tavo.app", "android", "korean", 1, 0, 0, 0, "org.tavo.more");
    EXPECT_EQ(bodiesOn(CommonRPC::kClickPath),
              std::vector<std::string>{"banner=0&click_package=org.tavo.more&country=korean&home=1&list=0&os=android&"
                                       "package=org.tavo.app&popup=0&language=korean"});
    // Changes the closing language entry only; the country field is passed separately in each call
    // below.
    UserDefault::getInstance()->setIntegerForKey(SettingsKey::kIsKorean, 0);
    // The event name tries to smuggle in a second type field. Its separators arrive encoded, so
    // type=show stays the only one.
    rpc->setEventAction("org.tavo.app", "android", "english", "show", "spring&type=click");
    EXPECT_EQ(bodiesOn(CommonRPC::kEventPath),
              std::vector<std::string>{"country=english&event_name=spring%26type%3Dclick&os=android&package=org.tavo.app&"
                                       "type=show&language=english"});
    // An action other than "show" and "click" goes to "/", and its last argument, "org.x", appears
    // nowhere in the body. The distinct numbers 0, 1, 2, 3 show which argument lands in home,
    // list, banner and popup.
    rpc->setUserAction("open", "org.tavo.app", "android", "english", 0, 1, 2, 3, "org.x");
    EXPECT_EQ(bodiesOn("/"), std::vector<std::string>{"banner=2&country=english&home=0&list=1&os=android&"
                                                      "package=org.tavo.app&popup=3&language=english"});
    settle();
}

// What the main menu does with a good reply, step by step: both events one after the
// other, then the due cross-promotion popup, and the reports they send.
TEST_F(ServerReports, TheDemoReplyShowsBothEventsThenThePromotionAndReportsEachStep) {
    setReply(servertest::readFile(TAVO_DEMO_REPLY));
    ASSERT_TRUE(initOk());
    Util* u = Util::getInstance();
    ASSERT_EQ(u->eventList.size(), 2u);
    ASSERT_EQ(u->popupList.size(), 3u);
    for (const char* name : {"btn_video.png", "icon_more.png", "event_spring.png", "event_stamp.png",
                             "popup_colors.png", "popup_numbers.png", "popup_shapes.png"})
        EXPECT_TRUE(stored(name)) << name;
    EXPECT_EQ(u->popupList[2].apple_id, "org.tavo.shapes");
    EXPECT_EQ(u->moreAppleId, "1000000001");

    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    int closed = 0;
    // The type is spelled out because the lambda passes itself on to the next popup, which auto
    // would not allow. It captures locals by reference, so it may run only while this test is
    // still in scope.
    std::function<void()> showNext = [&] {
        ++closed;
        // The popup's constructor is given no event, so the finished one must leave the front of
        // the list before the next popup is made; otherwise spring_picnic would come up again.
        u->eventList.erase(u->eventList.begin());
        if (u->eventList.empty()) return;
        scene->addChild(new EventAppPopup(showNext), 180, 106);
    };
    scene->addChild(new EventAppPopup(showNext), 180, 106);
    app.advance(0.5);
    auto first = dynamic_cast<EventAppPopup*>(app.findByTag(106));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getEventName(), "spring_picnic");
    EXPECT_GT(first->getPicture()->getContentSize().width, 0.f) << "the downloaded picture is shown";
    app.tap(AppDriver::worldCentre(first->getMenu()->getChildByTag(EventAppPopup::kCloseTag)));
    app.step();
    // Both popups carry tag 106, so the event name checked below is what tells the second from the
    // first.
    auto second = dynamic_cast<EventAppPopup*>(app.findByTag(106));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getEventName(), "stamp_book");
    app.advance(0.5);
    app.tap(AppDriver::worldCentre(second->getMenu()->getChildByTag(EventAppPopup::kCloseTag)));
    app.step();
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(app.findByTag(106), nullptr);

    // Asks for two bodies because waiting for one could return before the second report arrives.
    // The exact comparison also shows that closing the popups had added no event report by then.
    auto events = bodiesOn(CommonRPC::kEventPath, 2);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "country=korean&event_name=spring_picnic&os=android&package=org.tavo.app&type=show&"
                          "language=korean",
                          "country=korean&event_name=stamp_book&os=android&package=org.tavo.app&type=show&"
                          "language=korean"}));

    ASSERT_TRUE(u->isTimeToShowPopup());
    auto* ad = new AdAppPopup();
    scene->addChild(ad, 180, 103);
    EXPECT_EQ(ad->getShownIndex(), 0);
    EXPECT_EQ(ad->getPackage(), "org.tavo.colors");
    EXPECT_FALSE(u->isTimeToShowPopup()) << "the showing was recorded";
    app.advance(0.5);
    app.tap(AppDriver::worldCentre(ad->getMenu()->getChildByTag(AdAppPopup::kStoreTag)));
    EXPECT_TRUE(engine::Director::getInstance()->isPaused());
    EXPECT_EQ(app.host().callsOf("moveAppStoreJNI"),
              (std::vector<FakeHostBridge::Call>{{"moveAppStoreJNI", "org.tavo.colors"}}));
    // The store tap paused the director, so it is resumed before the frame after which the popup
    // must be gone.
    engine::Director::getInstance()->resume();
    app.step();
    EXPECT_EQ(app.findByTag(103), nullptr);
    EXPECT_EQ(bodiesOn(CommonRPC::kShowPath),
              std::vector<std::string>{"banner=0&country=korean&home=0&list=0&os=android&package=org.tavo.app&popup=1&"
                                       "popup_package=org.tavo.colors&language=korean"});
    EXPECT_EQ(bodiesOn(CommonRPC::kClickPath),
              std::vector<std::string>{"banner=0&click_package=org.tavo.colors&country=korean&home=0&list=0&"
                                       "os=android&package=org.tavo.app&popup=1&language=korean"});
    settle();
}

TEST_F(ServerReports, ClosingAnEventHidesItForItsIntervalOfServerTime) {
    auto reply = [&](int time) {
        setReply(R"({"time":)" + std::to_string(time) + R"(,"event_info":[{"tbl_key":"summer","event_name":"s",
            "interval":500,"fix_date":1577836800000,"img_url":"${base}/img/a.png","btn_text":"Go"}]})");
    };
    reply(1000);
    ASSERT_TRUE(initOk());
    ASSERT_EQ(Util::getInstance()->eventList.size(), 1u);
    int called = 0;
    auto* popup = new EventAppPopup([&] { ++called; });
    engine::Director::getInstance()->getRunningScene()->addChild(popup, 180, 106);
    app.advance(0.5);
    app.tap(AppDriver::worldCentre(popup->getMenu()->getChildByTag(EventAppPopup::kCloseTag)));
    EXPECT_EQ(called, 1);
    // The f suffix rounds this date to a multiple of 131072, the float step at that size, so the
    // key is made from the rounded date and not from the exact number in the reply.
    std::string key = Util::eventSettingsKey("summer", 1577836800000.f);
    EXPECT_EQ(key.rfind("event_summer_", 0), 0u);
    // Closing stores the server time plus the event's interval: 1000 + 500 = 1500. The event
    // returns only when the server time is greater than that, hence the replies at 1500 and 1501
    // below.
    EXPECT_EQ(UserDefault::getInstance()->getFloatForKey(key, 0.f), 1500.f);

    reply(1500);
    ASSERT_TRUE(initOk());
    EXPECT_TRUE(Util::getInstance()->eventList.empty()) << "still hidden at its hiding time";
    reply(1501);
    ASSERT_TRUE(initOk());
    EXPECT_EQ(Util::getInstance()->eventList.size(), 1u) << "offered again once it has passed";
    settle();
}

TEST_F(ServerReports, ConsecutiveBuildsRotateThroughThePromotionsWhenTheyAreDue) {
    auto reply = [&](int time) {
        setReply(R"({"popup_period":1,"time":)" + std::to_string(time) + R"(,"popup_list":[
            {"package":"p0","img":"a.png","img_url":"${base}/img/","fix_date":9},
            {"package":"p1","img":"b.png","img_url":"${base}/img/","fix_date":9},
            {"package":"p2","img":"c.png","img_url":"${base}/img/","fix_date":9}]})");
    };
    const int hour = 3600000;
    std::vector<std::string> shown;
    for (int build = 0; build < 4; ++build) {
        // Successive builds are 3601000 apart, one second more than the hour that popup_period 1
        // stands for. Build 0 shows at 3601000, is not due again at 7201000, and build 1 is due at
        // 7202000.
        int time = (build + 1) * (hour + 1000);
        reply(time);
        ASSERT_TRUE(initOk());
        ASSERT_TRUE(Util::getInstance()->isTimeToShowPopup()) << "build " << build;
        auto* popup = new AdAppPopup();
        engine::Director::getInstance()->getRunningScene()->addChild(popup, 180, 103);
        shown.push_back(popup->getPackage());
        // Removed directly instead of through a button, so a show report is the only one expected
        // from this popup.
        popup->removeFromParent();
        app.step();
        // Within the period after a showing, no promotion is due.
        reply(time + hour);
        ASSERT_TRUE(initOk());
        EXPECT_FALSE(Util::getInstance()->isTimeToShowPopup()) << "build " << build;
    }
    // Every build runs init again and makes a new popup, so the position in the rotation has to
    // survive both. The fourth build shows the wrap from p2 back to p0.
    EXPECT_EQ(shown, (std::vector<std::string>{"p0", "p1", "p2", "p0"}));
    EXPECT_EQ(bodiesOn(CommonRPC::kShowPath, 4).size(), 4u);
    settle();
    // A count of 0 makes bodiesOn return without waiting, so the settle above is what gives a
    // stray click report time to arrive.
    EXPECT_TRUE(bodiesOn(CommonRPC::kClickPath, 0).empty()) << "closing sends no click report";
}

}  // namespace
