// The main menu's server flow against the real local configuration server: loading,
// header, events one after another, the promotion, the notices, and the back key.
#include <gtest/gtest.h>

#include "AdAppPopup.h"
#include "AppDelegate.h"
#include "CommonPopup.h"
#include "DesktopHostBridge.h"
#include "EventAppPopup.h"
#include "HostCallbacks.h"
#include "LayoutRows.h"
#include "MainScene.h"
#include "MenuFixture.h"
#include "OptionPopup.h"
#include "ServerFixture.h"
#include "ToastBox.h"
#include "media/Image.h"
#include "media/Sprite.h"

using namespace engine;

namespace {

using menutest::MenuServer;

// Walks one menu through its whole course. Order matters: the second event is looked up under the
// same tag as the first, so the first must be closed and a frame stepped before it can be found,
// and the promotion appears once both are gone.
TEST_F(MenuServer, DemoReplyBuildsTheHeaderThenEventsOneByOneThenThePromotion) {
    setReply(servertest::readFile(TAVO_DEMO_REPLY));
    MainScene* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // Checked before waitForReply, while the request is still open. This is the one moment at
    // which the loading layer can be seen.
    ASSERT_NE(menu->getChildByTag(2), nullptr) << "loading layer while the reply is on its way";
    EXPECT_EQ(menu->getChildByTag(2)->getLocalZOrder(), 185);
    ASSERT_TRUE(waitForReply(menu));

    Menu* header = menu->getHeaderMenu();
    // Tag 0 is the promotion button, 1 the video button and 3 the settings button, as the taps in
    // this file show. A width above zero proves that the button's picture was loaded, not just
    // that a node exists.
    for (int tag : {0, 1, 3}) {
        Node* button = header->getChildByTag(tag);
        ASSERT_NE(button, nullptr) << tag;
        EXPECT_GT(button->getContentSize().width, 0.f) << "picture of header button " << tag;
    }
    EXPECT_EQ(header->getChildByTag(0)->getPosition(), Vec2(102, 614 - 19));
    // The whole list is compared, so a second report would fail here as much as a wrong body. The
    // popup_package field carries the promoted app, the same one the store call receives further
    // down.
    EXPECT_EQ(bodiesOn(CommonRPC::kShowPath),
              std::vector<std::string>{"banner=0&country=korean&home=1&list=0&os=android&package=org.tavo.app&popup=0&"
                                       "popup_package=org.tavo.more&language=korean"});

    auto* first = dynamic_cast<EventAppPopup*>(menu->getChildByTag(106));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getEventName(), "spring_picnic");
    EXPECT_EQ(menu->getChildByTag(103), nullptr) << "the promotion waits for the events";
    app.advance(0.5);
    tapNode(first->getMenu()->getChildByTag(EventAppPopup::kCloseTag));
    app.step();
    auto* second = dynamic_cast<EventAppPopup*>(menu->getChildByTag(106));
    ASSERT_NE(second, nullptr);
    // Both events use tag 106, so the name is what tells the second from the first.
    EXPECT_EQ(second->getEventName(), "stamp_book");

    app.keyRelease(KeyCode::BACK);  // back closes an event like its button
    app.step();
    EXPECT_EQ(menu->getChildByTag(106), nullptr);
    // Closing an event takes it off the list, by the button or by the back key alike. Following
    // its picture does not, which the resume tests below rely on.
    EXPECT_TRUE(Util::getInstance()->eventList.empty());
    auto* promotion = dynamic_cast<AdAppPopup*>(menu->getChildByTag(103));
    ASSERT_NE(promotion, nullptr) << "due at once on a first run";
    // The popup's promotion and the header's are separate entries of the reply: org.tavo.colors
    // here, org.tavo.more behind header button 0.
    EXPECT_EQ(promotion->getPackage(), "org.tavo.colors");

    // The promotion header button opens the store and reports the click.
    app.keyRelease(KeyCode::BACK);
    app.step();
    tapNode(header->getChildByTag(0));
    EXPECT_EQ(app.host().callsOf("moveAppStoreJNI").back().argument, "org.tavo.more");
    // A click names the promoted app in click_package, where the report of showing it used
    // popup_package. The remaining fields are the same, in a different order.
    EXPECT_EQ(bodiesOn(CommonRPC::kClickPath).back(),
              "banner=0&click_package=org.tavo.more&country=korean&home=1&list=0&os=android&package=org.tavo.app&"
              "popup=0&language=korean");
    tapNode(header->getChildByTag(1));
    EXPECT_EQ(app.host().callsOf("moveYoutubeJni").back().argument, base() + "/page/video");
    settle();
}

// The reply has neither event_info nor popup_list, so there is nothing to offer whatever the
// period says.
TEST_F(MenuServer, NoEventsAndNoDuePromotionShowNoPopup) {
    setReply(R"({"time": 5, "popup_period": 24, "status_info": {"active": 1}})");
    MainScene* menu = openMenu();
    ASSERT_TRUE(waitForReply(menu));
    // The tags as this file uses them: 100 settings, 102 update notice, 103 promotion, 105 exit
    // dialog, 106 event, 190 network error.
    for (int tag : {100, 102, 103, 105, 106, 190}) EXPECT_EQ(menu->getChildByTag(tag), nullptr) << tag;
    EXPECT_NE(menu->getHeaderMenu()->getChildByTag(3), nullptr);
    EXPECT_EQ(menu->getHeaderMenu()->getChildByTag(0), nullptr) << "no promotion picture: no button";
    settle();
}

// An active value of 0 stops the menu at the notice: the header is not built, and confirming ends
// the app.
TEST_F(MenuServer, MaintenanceNoticeEndsTheAppFromItsButton) {
    setReply(R"({"status_info": {"active": 0}})");
    MainScene* menu = openMenu();
    ASSERT_TRUE(waitForReply(menu));
    CommonPopup* notice = noticeOf(CommonPopup::MAINTENANCE);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->getLocalZOrder(), 180);
    EXPECT_EQ(menu->getHeaderMenu()->getChildByTag(3), nullptr) << "no header in maintenance";
    app.advance(0.5);
    tapNode(confirmOf(notice));
    // Comparing with a list of one element checks both the exit code, 0, and that the app asked to
    // end exactly once.
    EXPECT_EQ(app.exitRequests(), std::vector<int>{0});
    settle();
}

// The host reports version 3 and the reply asks for 4, so the update is compulsory: the back key
// neither closes the notice nor opens the exit dialog over it.
TEST_F(MenuServer, UpdateNoticeIgnoresBackAndItsButtonUpdates) {
    app.host().setVersionCode(3);
    setReply(R"({"status_info": {"active": 1, "version_code": 4}})");
    MainScene* menu = openMenu();
    ASSERT_TRUE(waitForReply(menu));
    auto* notice = dynamic_cast<ToastBox*>(menu->getChildByTag(102));
    ASSERT_NE(notice, nullptr);
    app.keyRelease(KeyCode::BACK);
    app.step();
    // The same pointer is expected, so a notice closed and built anew would not pass.
    EXPECT_EQ(menu->getChildByTag(102), notice);
    EXPECT_EQ(menu->getChildByTag(105), nullptr) << "no exit dialog either";
    app.advance(0.5);
    // The search stays inside the notice and asks for a MenuItem as well as tag 0, because header
    // button 0 and nodes that are not buttons could match the tag alone.
    auto buttons = app.findAll([](Node* n) { return n->getTag() == 0 && dynamic_cast<MenuItem*>(n); }, notice);
    ASSERT_FALSE(buttons.empty());
    tapNode(buttons.back());
    // The button does two things, and both are needed: it hands the update to the host, then ends
    // the app.
    EXPECT_EQ(app.host().callsOf("forceUpdateAppJNI").size(), 1u);
    EXPECT_EQ(app.exitRequests(), std::vector<int>{0});
    settle();
}

// The boundary of the version check. Installed 3 against served 4 asks for an update, 4 against 4
// does not, so the comparison must be strict.
TEST_F(MenuServer, EqualVersionCodeNeedsNoUpdate) {
    app.host().setVersionCode(4);
    setReply(R"({"status_info": {"active": 1, "version_code": 4}})");
    MainScene* menu = openMenu();
    ASSERT_TRUE(waitForReply(menu));
    EXPECT_EQ(menu->getChildByTag(102), nullptr);
    settle();
}

// The values index kFailureNames, so the two lists must keep the same order and length.
enum class Failure { Http500, FailedPicture, ServerDown, NoNetwork };
const char* const kFailureNames[] = {"Http500", "FailedPicture", "ServerDown", "NoNetwork"};
// GoogleTest finds this overload by the enum's namespace and prints the name in failure messages
// instead of a bare number.
void PrintTo(Failure f, std::ostream* os) { *os << kFailureNames[static_cast<int>(f)]; }

// MenuServer is already a test fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would bring a second Test base and make the class ambiguous.
class MenuServerFailure : public MenuServer, public ::testing::WithParamInterface<Failure> {};

// Four different causes must lead to the same end: the notice with tag 190, and an app that ends
// from its button.
TEST_P(MenuServerFailure, EndsInTheNetworkErrorNoticeWhoseButtonEndsTheApp) {
    // The icon gives the reply a picture to download. Without it the FailedPicture case would have
    // nothing to fail on.
    setReply(R"({"status_info": {"active": 1}, "more_info": {"package": "p", "icon": "${base}/img/icon_more.png"}})");
    switch (GetParam()) {
        case Failure::Http500: server_->setFault({configserver::Fault::Kind::Status, 500}, CommonRPC::kInitPath); break;
        // The fault covers the picture path alone, so the init reply itself arrives and is read
        // before the failure.
        case Failure::FailedPicture: server_->setFault({configserver::Fault::Kind::Status, 503}, "/img/"); break;
        case Failure::ServerDown: {
            // The address is read while the server runs and set again after the stop, so the app
            // still calls the place where nothing answers any more.
            std::string address = base();
            server_->stop();
            ServerAddress::set(address);
            break;
        }
        case Failure::NoNetwork:
            app.host().setWifiConnected(false);
            app.host().setNetworkConnected(false);
            break;
    }
    MainScene* menu = openMenu();
    // Without a network the menu goes straight to the notice, so there is no reply to wait for and
    // the loading layer must not appear.
    if (GetParam() == Failure::NoNetwork) {
        EXPECT_EQ(menu->getChildByTag(2), nullptr) << "no loading: no request at all";
    } else {
        ASSERT_TRUE(waitForReply(menu));
    }
    Node* error = menu->getChildByTag(190);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->getLocalZOrder(), 190);
    if (GetParam() == Failure::NoNetwork) {
        EXPECT_TRUE(server_->receivedOn(CommonRPC::kInitPath).empty());
    }
    if (GetParam() == Failure::FailedPicture) {
        EXPECT_FALSE(CommonRPC::getInstance()->imageQueue.empty()) << "the failed picture stays queued";
    }

    // Back opens the exit dialog beneath the notice.
    app.keyRelease(KeyCode::BACK);
    app.step();
    Node* exitDialog = menu->getChildByTag(105);
    ASSERT_NE(exitDialog, nullptr);
    // The dialog opens but stays under the notice, which is why the tap on the notice's own button
    // still gets through and ends the app.
    EXPECT_LT(exitDialog->getLocalZOrder(), error->getLocalZOrder());
    app.advance(0.5);
    tapNode(confirmOf(error));
    EXPECT_EQ(app.exitRequests(), std::vector<int>{0});
    settle();
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which the entries of kFailureNames meet.
std::string failureName(const ::testing::TestParamInfo<Failure>& info) {
    return kFailureNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(MenuServer, MenuServerFailure,
                         ::testing::Values(Failure::Http500, Failure::FailedPicture, Failure::ServerDown,
                                           Failure::NoNetwork),
                         failureName);

// The back key depends on what is open: it closes the settings, opens the exit dialog over a bare
// menu, and closes that dialog again. None of these presses may end the app.
TEST_F(MenuServer, BackClosesSettingsThenOpensAndClosesTheExitDialog) {
    setReply(R"({"time": 5, "popup_period": 24, "status_info": {"active": 1}})");
    MainScene* menu = openMenu();
    ASSERT_TRUE(waitForReply(menu));
    tapNode(menu->getHeaderMenu()->getChildByTag(3));
    ASSERT_NE(dynamic_cast<OptionPopup*>(menu->getChildByTag(100)), nullptr);
    app.keyRelease(KeyCode::BACK);
    app.step();
    EXPECT_EQ(menu->getChildByTag(100), nullptr);
    app.keyRelease(KeyCode::BACK);
    app.step();
    ASSERT_NE(menu->getChildByTag(105), nullptr);
    app.keyRelease(KeyCode::BACK);
    app.step();
    EXPECT_EQ(menu->getChildByTag(105), nullptr);
    EXPECT_TRUE(app.exitRequests().empty());

    // The exit dialog: "아니요" (0) only closes it, "종료" (1) ends the app.
    app.keyRelease(KeyCode::BACK);
    app.advance(0.5);
    Node* dialog = menu->getChildByTag(105);
    ASSERT_NE(dialog, nullptr);
    auto yes = app.findAll([](Node* n) { return n->getTag() == 1 && dynamic_cast<MenuItem*>(n); }, dialog);
    ASSERT_FALSE(yes.empty());
    tapNode(yes.front());
    EXPECT_EQ(app.exitRequests(), std::vector<int>{0});
    settle();
}

TEST_F(MenuServer, SettingsPrivacyButtonOpensThePolicyPage) {
    setReply(R"({"status_info": {"active": 1}})");
    MainScene* menu = openMenu();
    ASSERT_TRUE(waitForReply(menu));
    tapNode(menu->getHeaderMenu()->getChildByTag(3));
    auto* option = menu->getChildByTag(100);
    ASSERT_NE(option, nullptr);
    app.advance(0.5);
    auto privacy = app.findAll([](Node* n) { return n->getTag() == OptionPopup::kPrivacyTag && dynamic_cast<MenuItem*>(n); }, option);
    ASSERT_FALSE(privacy.empty());
    tapNode(privacy.front());
    auto pages = app.host().callsOf("showWebViewJNI");
    ASSERT_EQ(pages.size(), 1u);
    // Only this part of the address is compared, so what stands before and after it may change
    // without breaking the test.
    EXPECT_NE(pages[0].argument.find("/policy/kr/privacy/"), std::string::npos);
    settle();
}

// Separates two returns from the background: one with an event on screen, which must change
// nothing, and one after the event's page was followed, which must bring the next event.
TEST_F(MenuServer, ResumeAfterAnEventPageOffersTheNextAndLeavesAShownEventAlone) {
    setReply(servertest::readFile(TAVO_DEMO_REPLY));
    MainScene* menu = openMenu();
    ASSERT_TRUE(waitForReply(menu));
    // The event on screen is still in the list, so two entries mean one shown and one waiting.
    ASSERT_EQ(Util::getInstance()->eventList.size(), 2u);
    AppDelegate::registerHostCallbacks();
    // Counts popups in the whole app rather than asking for tag 106, since a lookup by tag gives
    // one node and would hide a second popup stacked on the first.
    auto eventPopups = [&] { return app.findAllOf<EventAppPopup>().size(); };
    ASSERT_EQ(eventPopups(), 1u);

    // Back from the background while the first event is up: it stays, nothing stacks.
    app.host().fireResumed();
    app.advance(0.5);
    EXPECT_EQ(Util::getInstance()->eventList.size(), 2u);
    EXPECT_EQ(eventPopups(), 1u);

    // Its picture opens the event page; coming back from it offers the next event.
    auto* first = dynamic_cast<EventAppPopup*>(menu->getChildByTag(106));
    ASSERT_NE(first, nullptr);
    tapNode(first->getMenu()->getChildByTag(EventAppPopup::kEventTag));
    app.step();
    // Following the picture closes the popup but leaves its entry in the list. The entry goes only
    // after the return.
    ASSERT_EQ(eventPopups(), 0u);
    ASSERT_EQ(app.host().callsOf("moveWebView").size(), 1u);
    app.host().fireResumed();
    // The two steps of 0.2 s stand on either side of the 0.3 s delay: at 0.2 s the list still has
    // two entries, at 0.4 s the followed one is gone and the next is up.
    app.advance(0.2);
    EXPECT_EQ(Util::getInstance()->eventList.size(), 2u) << "0.3 s after the return";
    app.advance(0.2);
    EXPECT_EQ(Util::getInstance()->eventList.size(), 1u);
    auto* second = dynamic_cast<EventAppPopup*>(menu->getChildByTag(106));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getEventName(), "stamp_book");
    EXPECT_EQ(eventPopups(), 1u);
    settle();
}

// The notices that end the app: nothing may come over them, not even on a return from
// the background with events in the list.
enum class EndingNotice { Maintenance, Update, NetworkError };
// Indexed by the enum's value, so its order must follow EndingNotice.
const char* const kEndingNoticeNames[] = {"Maintenance", "Update", "NetworkError"};
void PrintTo(EndingNotice n, std::ostream* os) { *os << kEndingNoticeNames[static_cast<int>(n)]; }

class MenuServerEndingNotice : public MenuServer, public ::testing::WithParamInterface<EndingNotice> {};

// The events in the reply are the bait: each case brings two of them along with a notice that must
// keep them hidden.
TEST_P(MenuServerEndingNotice, AResumeUnderItAddsNothingAndReportsNothing) {
    // This default serves the NetworkError case, where the status is good and the failure comes
    // from the picture.
    const char* status = R"({"active": 1})";
    switch (GetParam()) {
        case EndingNotice::Maintenance: status = R"({"active": 0})"; break;
        case EndingNotice::Update:
            app.host().setVersionCode(3);
            status = R"({"active": 1, "version_code": 4})";
            break;
        case EndingNotice::NetworkError:
            // The reply is read, then its first picture fails.
            server_->setFault({configserver::Fault::Kind::Status, 503}, "/img/");
            break;
    }
    setReply(std::string(R"({"time": 10, "status_info": )") + status + R"(, "event_info": [
        {"tbl_key": "one", "event_name": "one", "img_url": "${base}/img/a.png", "btn_text": "Go"},
        {"tbl_key": "two", "event_name": "two", "img_url": "${base}/img/b.png", "btn_text": "Go"}]})");
    AppDelegate::registerHostCallbacks();
    MainScene* menu = openMenu();
    ASSERT_TRUE(waitForReply(menu));
    Node* notice = GetParam() == EndingNotice::Maintenance ? noticeOf(CommonPopup::MAINTENANCE)
                   : GetParam() == EndingNotice::Update    ? menu->getChildByTag(102)
                                                           : menu->getChildByTag(190);
    ASSERT_NE(notice, nullptr);
    // Both events must be waiting before the returns begin, otherwise the later check that none
    // was dropped would prove nothing.
    ASSERT_EQ(Util::getInstance()->eventList.size(), 2u);

    // Half a second is longer than the 0.3 s delay after a return, so a late offer would show up
    // within the trip. The second trip catches a state that the first one might leave behind.
    for (int trip = 0; trip < 2; ++trip) {
        app.host().fireResumed();
        app.advance(0.5);
    }
    EXPECT_TRUE(app.findAllOf<EventAppPopup>().empty());
    EXPECT_EQ(Util::getInstance()->eventList.size(), 2u) << "an event dropped unseen";
    // Still being a child of the menu shows that the notice was not taken away by the returns.
    EXPECT_EQ(notice->getParent(), menu);
    settle();
    EXPECT_TRUE(server_->receivedOn(CommonRPC::kEventPath).empty()) << "an event reported shown under the notice";
}

INSTANTIATE_TEST_SUITE_P(MenuServer, MenuServerEndingNotice,
                         ::testing::Values(EndingNotice::Maintenance, EndingNotice::Update,
                                           EndingNotice::NetworkError),
                         [](const ::testing::TestParamInfo<EndingNotice>& info) {
                             return std::string(kEndingNoticeNames[static_cast<int>(info.param)]);
                         });

// After an event page was followed the event stays first in the list; a new menu (a game
// played meanwhile) then loads its own reply. A return from the background while it loads
// acts on none of the old reply's events: the new reply alone decides what is shown.
TEST_F(MenuServer, AResumeWhileTheNextMenuLoadsLeavesThePreviousRepliesEventsAlone) {
    setReply(servertest::readFile(TAVO_DEMO_REPLY));
    AppDelegate::registerHostCallbacks();
    MainScene* menu = openMenu();
    ASSERT_TRUE(waitForReply(menu));
    auto* first = dynamic_cast<EventAppPopup*>(menu->getChildByTag(106));
    ASSERT_NE(first, nullptr);
    app.advance(0.5);
    tapNode(first->getMenu()->getChildByTag(EventAppPopup::kEventTag));
    app.step();
    // The followed event is still listed, so the next menu starts with two old entries that a
    // resume could wrongly act on.
    ASSERT_EQ(Util::getInstance()->eventList.size(), 2u);

    // The reply is held back for 1.5 s against the 0.5 s advanced below, which leaves the menu
    // loading when the return is handled.
    server_->setLatency(std::chrono::milliseconds(1500));
    menu = openMenu();
    ASSERT_NE(menu->getChildByTag(2), nullptr);
    app.host().fireResumed();
    app.advance(0.5);
    ASSERT_NE(menu->getChildByTag(2), nullptr) << "the reply came early; the case is not made";
    EXPECT_TRUE(app.findAllOf<EventAppPopup>().empty()) << "an event of the previous reply under the loading layer";
    // The old list is untouched as well: the return neither showed an event nor removed the
    // followed one.
    EXPECT_EQ(Util::getInstance()->eventList.size(), 2u);

    ASSERT_TRUE(waitForReply(menu));
    app.step();
    auto shown = app.findAllOf<EventAppPopup>();
    ASSERT_EQ(shown.size(), 1u);
    // The new reply names spring_picnic again, yet it is passed over because its page was already
    // followed.
    EXPECT_EQ(shown[0]->getEventName(), "stamp_book") << "the followed event stays hidden";
    EXPECT_EQ(menu->getChildByTag(106), shown[0]);
    // The delay is lifted before settling so that the remaining requests are not slowed by it.
    server_->setLatency(std::chrono::milliseconds(0));
    settle();
    EXPECT_EQ(bodiesOn(CommonRPC::kEventPath).size(), 3u) << "shown spring_picnic, its click, then stamp_book only";
}

// The header's promotion button needs its picture; without one the promotion is not
// shown: no badge beside an empty place and no report that it was shown.
TEST_F(MenuServer, APromotionWhosePictureCannotBeShownHasNoBadgeAndIsNotReported) {
    support::TempFolder scratch;
    ASSERT_TRUE(engine::Image(64, 64, engine::Color4B(1, 2, 3, 255)).savePNG(scratch.file("p.png")));
    // The first 60 bytes keep the 8-byte PNG signature and the 25-byte IHDR chunk whole and then
    // break off, so the file looks like a 64 x 64 picture until its pixels are read.
    servertest::writeFile(pictures_.file("cut_icon.png"), servertest::readFile(scratch.file("p.png")).substr(0, 60));
    // A complete and successful answer whose body is text, so the download itself gives no reason
    // to refuse it.
    servertest::writeFile(pictures_.file("svg_icon.png"), "<svg xmlns='http://www.w3.org/2000/svg'/>");
    struct Case {
        const char* name;
        // Left empty, the more_info member is omitted from the reply altogether.
        std::string moreInfo;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"the server has no such picture", R"({"package": "org.more", "icon": "${base}/img/gone_icon.png"})", false},
        {"the body is no picture", R"({"package": "org.more", "icon": "${base}/img/svg_icon.png"})", false},
        {"the picture is cut short", R"({"package": "org.more", "icon": "${base}/img/cut_icon.png"})", false},
        {"no promotion at all", "", false},
        {"a picture that shows", R"({"package": "org.more", "icon": "${base}/img/icon_more.png"})", true},
    };
    // The server's record of requests runs on through the cases, so the expected number is a
    // running total: 0 for the first four cases and 1 after the last.
    size_t reports = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setReply(std::string(R"({"time": 5, "popup_period": 24, "status_info": {"active": 1},)") +
                 R"("youtube_info": {"link": "${base}/page/video", "img": "${base}/img/btn_video.png"})" +
                 (c.moreInfo.empty() ? "" : ", \"more_info\": " + c.moreInfo) + "}");
        MainScene* menu = openMenu();
        ASSERT_TRUE(waitForReply(menu));
        // A missing or broken promotion picture is not a network error here; the menu carries on
        // without the button.
        EXPECT_EQ(menu->getChildByTag(190), nullptr);
        Menu* header = menu->getHeaderMenu();
        EXPECT_NE(header->getChildByTag(1), nullptr) << "the video button stands on its own";
        EXPECT_NE(header->getChildByTag(3), nullptr);
        EXPECT_EQ(header->getChildByTag(0) != nullptr, c.shown);
        Node* badge = layout::childShowing(menu, "image/main/button_ad.png");
        EXPECT_EQ(badge != nullptr, c.shown);
        if (badge) {
            // The badge sits at (145, 545), 43 to the right of and 50 below the promotion button
            // at (102, 595).
            EXPECT_EQ(badge->getPosition(), Vec2(145, 614 - 69));
        }
        // Settling comes before the count, so a report sent late would still be noticed.
        settle();
        reports += c.shown;
        EXPECT_EQ(server_->receivedOn(CommonRPC::kShowPath).size(), reports);
    }
}

// With the first promotion's picture missing, the rotation walks the server's list as
// it was sent and passes over that entry: B, C, B, C, not B twice in a row.
TEST_F(MenuServer, PromotionRotationCountsOverTheServersListPassingOverOneThatCannotBeShown) {
    std::vector<std::string> shown;
    // Five rounds go through the list more than once, so the wrap past the missing first entry is
    // met at the start and again in the third round.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The time runs 10, 20, up to 50 and the period is 0, so a promotion is due in each round.
        setReply(R"({"time": )" + std::to_string(10 * (round + 1)) +
                 R"(, "popup_period": 0, "status_info": {"active": 1}, "popup_list": [
            {"package": "org.a", "img_url": "${base}/img/", "img": "gone_promo.png", "fix_date": 3},
            {"package": "org.b", "img_url": "${base}/img/", "img": "popup_colors.png", "fix_date": 3},
            {"package": "org.c", "img_url": "${base}/img/", "img": "popup_numbers.png", "fix_date": 3}]})");
        MainScene* menu = openMenu();
        ASSERT_TRUE(waitForReply(menu));
        auto* promotion = dynamic_cast<AdAppPopup*>(menu->getChildByTag(103));
        ASSERT_NE(promotion, nullptr);
        shown.push_back(promotion->getPackage());
        EXPECT_EQ(Util::getInstance()->popupList.size(), 3u) << "the server's list as sent";
    }
    // The next place follows from the entry last shown: A is missing, so B at index 1, then C at
    // 2, then back to 0, where A is passed over for B again. Counting rounds instead would give
    // index 0, passed over to B, then index 1, which is B once more.
    EXPECT_EQ(shown, (std::vector<std::string>{"org.b", "org.c", "org.b", "org.c", "org.b"}));
    settle();
}

// Covers a host that opens no store and one that lacks the store call. In both the app must not
// stay paused, because no real return from a store would ever wake it.
TEST_F(MenuServer, DesktopHostComesBackFromTheStoreAndAHostWithoutItPausesNothing) {
    setReply(servertest::readFile(TAVO_DEMO_REPLY));
    MainScene* menu = openMenu();
    ASSERT_TRUE(waitForReply(menu));
    AppDelegate::onLibraryLoaded();
    AppDelegate::registerHostCallbacks();
    app.keyRelease(KeyCode::BACK);
    app.keyRelease(KeyCode::BACK);
    app.step();
    auto* promotion = dynamic_cast<AdAppPopup*>(menu->getChildByTag(103));
    ASSERT_NE(promotion, nullptr);

    // The desktop opens no store: the app comes back to the front in the next frame, as
    // the desktop main wires it, and taps reach the menu again.
    std::vector<std::vector<std::string>> opened;
    // The launcher only records what it was asked to open and reports success, so no browser
    // starts during the test.
    DesktopHostBridge desktop(DesktopHostBridge::Settings(), [&](const std::vector<std::string>& argv) {
        opened.push_back(argv);
        return true;
    });
    int returns = 0;
    desktop.setReturnToFront([&] {
        ++returns;
        AppDelegate::current()->applicationWillEnterForeground();
        HostCallbacks::resumed();
    });
    // The bridge now points at a local object, so the fixture's host has to be put back before
    // this test ends.
    HostBridge::set(&desktop);
    app.advance(0.5);
    tapNode(promotion->getMenu()->getChildByTag(AdAppPopup::kStoreTag));
    // The return to the front comes a frame after the tap, so one step would not be enough to rely
    // on.
    app.step(2);
    EXPECT_FALSE(Director::getInstance()->isPaused()) << "frozen for good";
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(menu->getChildByTag(103), nullptr);
    tapNode(menu->getHeaderMenu()->getChildByTag(3));
    EXPECT_NE(menu->getChildByTag(100), nullptr) << "taps reach the menu";
    app.keyRelease(KeyCode::BACK);
    app.step();

    // A focus change without anything opened is no return; one after a browser page is.
    desktop.windowFocusGained();
    EXPECT_EQ(returns, 1);
    desktop.showWebView("https://example.org/page");
    // The page is the first thing opened; the tap on the store button launched nothing.
    ASSERT_EQ(opened.size(), 1u);
    desktop.windowFocusGained();
    // The first focus gain uses up the pending return, so the second adds nothing and the count
    // goes from 1 to 2, not to 3.
    desktop.windowFocusGained();
    EXPECT_EQ(returns, 2);
    HostBridge::set(&app.host());

    // A host that lacks the store call: neither the pause nor the call happens.
    app.host().removeMethod("moveAppStoreJNI");
    // Makes sure the list has an entry for the popup built next: a copy of the first one, or an
    // empty one if the list has run out.
    Util::getInstance()->popupList.push_back(Util::getInstance()->popupList.empty() ? PopupInfo()
                                                                                   : Util::getInstance()->popupList[0]);
    auto* again = new AdAppPopup();
    menu->addChild(again, 180, 103);
    app.advance(0.5);
    tapNode(again->getMenu()->getChildByTag(AdAppPopup::kStoreTag));
    // Pausing before finding out that the call is missing would leave the app frozen, so the pause
    // has to depend on the host having the call.
    EXPECT_FALSE(Director::getInstance()->isPaused());
    EXPECT_TRUE(app.host().callsOf("moveAppStoreJNI").empty());
    app.step();
    EXPECT_EQ(menu->getChildByTag(103), nullptr);
    settle();
}

// The reply is delayed by 300 ms so that it arrives after the scene has been replaced. Its active
// value of 0 would raise the maintenance notice if anything still acted on it.
TEST_F(MenuServer, ReplyAfterTheMenuIsGoneTouchesNothing) {
    server_->setLatency(std::chrono::milliseconds(300));
    setReply(R"({"status_info": {"active": 0}})");
    openMenu();
    Director::getInstance()->replaceScene(Scene::create());
    app.step();
    // Confirms that the menu is really gone before the reply comes in; otherwise the test would
    // pass without making its case.
    ASSERT_EQ(gameScene, nullptr);
    settle();
    // A few more frames give anything set off by the late reply the chance to appear before the
    // check.
    app.step(3);
    EXPECT_TRUE(app.findAllOf<CommonPopup>().empty());
}

}  // namespace
