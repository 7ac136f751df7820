// The event and cross-promotion popups on their own: picture from the writable folder,
// captions that fit, the buttons, the stored hiding time and the host calls.
#include "AdAppPopup.h"
#include "EventAppPopup.h"
#include "PopupFixture.h"
#include "media/Label.h"
#include "media/Sprite.h"

using namespace engine;
using popuptest::PopupTest;

namespace {

// Drives the event popup and the promotion popup through the headless app and checks what they
// leave in the node tree, the settings and the fake host's call log. Both popups take their
// content from the lists in the shared Util singleton while they are being constructed, so a test
// changes a list or a setting first and creates the popup afterwards. The set-up supplies two
// pictures and one event; promotions are added by the tests that need them. A typical run then
// shows the popup, lets its pop-in finish, taps a button and steps a frame before looking at the
// result.
class EventAndPromotionPopups : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        putPicture("ev.png");
        putPicture("promo.png");
        Util* u = Util::getInstance();
        // Closing is expected to store serverTime plus the event's interval: 1000 + 500 gives the
        // 1500 that the closing tests look for.
        u->serverTime = 1000;
        EventInfo e;
        e.tbl_key = "summer";
        e.event_name = "summer_fun";
        e.interval = 500;
        e.event_link = "http://127.0.0.1:2021/page/summer";
        e.img_url = "http://127.0.0.1:2021/img/ev.png";
        e.btn_text = "Go";
        e.fix_date = 42;
        u->eventList.push_back(e);
    }
    // Here img_url is just the folder and img the file name, whereas an event carries one whole
    // address. Entries go to the end of the list, so the order of the calls is the order of the
    // rotation.
    void addPromotion(const std::string& package, const std::string& text) {
        PopupInfo p;
        p.package = package;
        p.img_text = text;
        p.img_url = "http://127.0.0.1:2021/img/";
        p.img = "promo.png";
        Util::getInstance()->popupList.push_back(p);
    }
    // The key joins the event's tbl_key and its fix_date printed with six decimals, so 42 becomes
    // "42.000000"; event_name plays no part. The default of 0 means that nothing was stored.
    float storedHide() { return UserDefault::getInstance()->getFloatForKey("event_summer_42.000000", 0.f); }
};

TEST_F(EventAndPromotionPopups, EventPopupShowsThePicturePopsInAndFitsItsCaption) {
    Util::getInstance()->eventList[0].btn_text = "A caption far wider than the event button allows";
    auto* popup = new EventAppPopup([] {});
    Sprite* picture = popup->getPicture();
    ASSERT_GT(picture->getContentSize().width, 0.f);
    EXPECT_EQ(picture->getTag(), 1);
    // Read before the popup is shown, so the small starting scale comes from the constructor and
    // not from the first frame of the animation.
    EXPECT_FLOAT_EQ(picture->getScale(), 0.3f);
    EXPECT_EQ(picture->getPosition(), Vec2(512, 307));
    show(popup, 180, 106);
    app.advance(0.4);
    EXPECT_FLOAT_EQ(picture->getScale(), 1.f);
    Size s = picture->getContentSize();
    EXPECT_EQ(popup->getMenu()->getChildByTag(EventAppPopup::kCloseTag)->getPosition(),
              Vec2(s.width - 20, s.height - 20));
    EXPECT_EQ(popup->getMenu()->getChildByTag(EventAppPopup::kEventTag)->getPosition(), Vec2(s.width * 0.5f, -5));
    Label* caption = popup->getCaption();
    ASSERT_NE(caption, nullptr);
    // The caption's own width times its scale is what a person sees. A caption 248 wide would need
    // a scale of 0.5 to come out at 124.
    EXPECT_NEAR(caption->getContentSize().width * caption->getScale(), 124.f, 0.01);

    // The other side of the limit: a caption that already fits keeps scale 1 and is not stretched
    // to 124.
    Util::getInstance()->eventList[0].btn_text = "Go";
    auto* plain = new EventAppPopup([] {});
    show(plain);
    EXPECT_EQ(plain->getCaption()->getScale(), 1.f);
}

TEST_F(EventAndPromotionPopups, ClosingStoresTheHidingTimeThenCallsBack) {
    int called = 0;
    float seenAtCallback = 0;
    // The callback reads the setting itself, which pins the order: if the popup called back first,
    // seenAtCallback would be 0 instead of 1500.
    auto* popup = new EventAppPopup([&] {
        ++called;
        seenAtCallback = storedHide();
    });
    show(popup, 180, 106);
    app.advance(0.4);
    tapNode(popup->getMenu()->getChildByTag(EventAppPopup::kCloseTag));
    app.step();
    EXPECT_EQ(called, 1);
    EXPECT_EQ(seenAtCallback, 1500.f) << "stored and flushed before the callback";
    EXPECT_EQ(app.findByTag(106), nullptr);
    EXPECT_EQ(plays("sound/ui_base_2.mp3"), 1u);
    EXPECT_EQ(Util::getInstance()->eventList.size(), 1u) << "removing the entry is the caller's job";
}

TEST_F(EventAndPromotionPopups, FollowingTheLinkHidesOpensThePageAndDoesNotCallBack) {
    int called = 0;
    auto* popup = new EventAppPopup([&] { ++called; });
    show(popup, 180, 106);
    app.advance(0.4);
    tapNode(popup->getMenu()->getChildByTag(EventAppPopup::kEventTag));
    app.step();
    EXPECT_EQ(called, 0);
    // The hiding time is stored on this path as well, although the callback stays silent.
    EXPECT_EQ(storedHide(), 1500.f);
    // The whole list of calls is compared, so a second call or another address fails too.
    EXPECT_EQ(app.host().callsOf("moveWebView"),
              (std::vector<FakeHostBridge::Call>{{"moveWebView", "http://127.0.0.1:2021/page/summer"}}));
    EXPECT_EQ(app.findByTag(106), nullptr);
}

TEST_F(EventAndPromotionPopups, AnEmptyEventListShowsNothingAndCallsBackAtOnce) {
    Util::getInstance()->eventList.clear();
    int called = 0;
    auto* popup = new EventAppPopup([&] { ++called; });
    // Checked before the popup joins the scene, so the call has to come from the constructor. A
    // caller must expect its callback to run before it holds the popup's pointer.
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(popup->isBuilt());
    show(popup);
    EXPECT_EQ(popup->getChildrenCount(), 0u);
}

TEST_F(EventAndPromotionPopups, AnUnusablePictureNameBuildsNothingAndReadsNothingOutside) {
    // The address contains the name of a picture that does exist in the writable folder, followed
    // by steps to parent folders. The popup has to stay unbuilt rather than fall back on ev.png.
    Util::getInstance()->eventList[0].img_url = "http://127.0.0.1:2021/img/ev.png/../../../etc/passwd";
    int called = 0;
    auto* popup = new EventAppPopup([&] { ++called; });
    EXPECT_FALSE(popup->isBuilt());
    show(popup, 180, 106);
    EXPECT_EQ(popup->getChildrenCount(), 0u) << "no empty frame with half its buttons";
    // This differs from an empty list, where the constructor does call back; here the caller has
    // to ask isBuilt().
    EXPECT_EQ(called, 0) << "dropping the entry is the caller's job";
}

TEST_F(EventAndPromotionPopups, PromotionWalksTheRotationAndFitsItsText) {
    addPromotion("p0", "짧은 글");
    addPromotion("p1", "A very long promotion text that runs far past the width of the picture it sits on");
    addPromotion("p2", "third");
    std::vector<std::string> shown;
    // Four rounds over three entries show the wrap: the fourth popup is p0 again, and the stored
    // index ends at 1, the entry after it.
    for (int i = 0; i < 4; ++i) {
        auto* popup = new AdAppPopup();
        show(popup, 180, 103);
        shown.push_back(popup->getPackage());
        Label* text = popup->getTextLabel();
        ASSERT_NE(text, nullptr);
        float width = text->getContentSize().width * text->getScale();
        // Only p1 is too wide, so it is shrunk to 664; the short texts must keep scale 1.
        if (popup->getPackage() == "p1")
            EXPECT_NEAR(width, 664.f, 0.01);
        else
            EXPECT_EQ(text->getScale(), 1.f);
        EXPECT_EQ(text->getPosition(), Vec2(popup->getPicture()->getContentSize().width * 0.5f, 396));
        EXPECT_EQ(popup->getStoreLabel()->getString(), "앱스토어 가기");
        popup->removeFromParent();
        app.step();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"p0", "p1", "p2", "p0"}));
    EXPECT_EQ(Util::getInstance()->getPopupIndex(), 1);
}

// An entry whose picture is missing is passed over, and the rotation goes on counting over
// the whole list; with no picture to show nothing is built and the rotation stays.
TEST_F(EventAndPromotionPopups, PromotionPassesOverAnEntryWithoutItsPictureAndCountsTheWholeList) {
    addPromotion("p0", "zero");
    addPromotion("p1", "one");
    addPromotion("p2", "two");
    // A reference to the live list, so the changes made through it here and further down reach the
    // popups created afterwards.
    std::vector<PopupInfo>& list = Util::getInstance()->popupList;
    list[0].img = "missing.png";
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        auto* popup = new AdAppPopup();
        ASSERT_TRUE(popup->isBuilt());
        show(popup, 180, 103);
        shown.push_back(popup->getPackage());
        popup->removeFromParent();
        app.step();
    }
    // Traced from index 0: p0 has no picture, so p1 is shown and the index moves to 2; p2 is shown
    // and the index wraps to 0; then the same two steps repeat.
    EXPECT_EQ(shown, (std::vector<std::string>{"p1", "p2", "p1", "p2"}));
    EXPECT_EQ(list.size(), 3u);

    for (PopupInfo& p : list) p.img = "missing.png";
    // Both values differ from what a shown popup would leave or a fresh setting would hold, so an
    // unwanted write is noticed. Moving on from index 2 in a list of three would give 0.
    UserDefault::getInstance()->setIntegerForKey(SettingsKey::kPopupIndex, 2);
    UserDefault::getInstance()->setFloatForKey(SettingsKey::kIntervalPopupTime, 3.f);
    auto* none = new AdAppPopup();
    EXPECT_FALSE(none->isBuilt());
    EXPECT_EQ(none->getShownIndex(), -1);
    EXPECT_EQ(Util::getInstance()->getPopupIndex(), 2);
    EXPECT_EQ(UserDefault::getInstance()->getFloatForKey(SettingsKey::kIntervalPopupTime), 3.f) << "not shown";
}

TEST_F(EventAndPromotionPopups, PromotionCloseRemovesItAndEnglishReadsGoToStore) {
    UserDefault::getInstance()->setIntegerForKey(SettingsKey::kIsKorean, 0);
    addPromotion("p0", "text");
    auto* popup = new AdAppPopup();
    show(popup, 180, 103);
    EXPECT_EQ(popup->getStoreLabel()->getString(), "Go to Store");
    app.advance(0.4);
    // A tap in the window's corner must be swallowed by the popup; otherwise the full-window
    // button beneath it would raise tapsBelow.
    app.tap(Vec2(20, 20));
    EXPECT_EQ(tapsBelow, 0);
    tapNode(popup->getMenu()->getChildByTag(AdAppPopup::kCloseTag));
    app.step();
    EXPECT_EQ(app.findByTag(103), nullptr);
    EXPECT_TRUE(app.host().callsOf("moveAppStoreJNI").empty());
    EXPECT_FALSE(Director::getInstance()->isPaused());
}

TEST_F(EventAndPromotionPopups, AStorePageThatNeverTakesTheAppAwayDoesNotLeaveItPaused) {
    for (bool wentAway : {false, true}) {
        SCOPED_TRACE(wentAway ? "the store page took the app to the background" : "nothing opened");
        addPromotion("org.tavo.p0", "text");
        auto* popup = new AdAppPopup();
        show(popup, 180, 103);
        app.advance(0.5);
        tapNode(popup->getMenu()->getChildByTag(AdAppPopup::kStoreTag));
        // The host's call log is kept between the two passes, so the second pass expects two calls
        // in total.
        ASSERT_EQ(app.host().callsOf("moveAppStoreJNI").size(), wentAway ? 2u : 1u);
        Director* director = Director::getInstance();
        EXPECT_TRUE(director->isPaused()) << "paused for the store page";
        if (wentAway) {
            // As the host's background step does; its return resumes the loop.
            director->pause();
            director->stopAnimation();
            // Both passes are paused at this point. With the animation stopped as well, five
            // seconds go by without the popup's own wait resuming the director.
            app.advance(5.0);
            EXPECT_TRUE(director->isPaused()) << "the host's return resumes it, not a timer";
            director->startAnimation();
            director->resume();
        } else {
            // Brackets the wait from both sides: 0.3 s before its end the director is still
            // paused, and after another 0.5 s, 0.2 s past the end, it runs again.
            app.advance(AdAppPopup::kStoreReturnWait - 0.3);
            EXPECT_TRUE(director->isPaused());
            app.advance(0.5);
            EXPECT_FALSE(director->isPaused()) << "left paused for good";
        }
        app.advance(1.0);
        EXPECT_FALSE(director->isPaused());
    }
}

// The set-up fills only the event list, so popupList is empty here. Adding the unbuilt popup to
// the scene must do no harm, and a shown index of -1 stands for no entry.
TEST_F(EventAndPromotionPopups, PromotionWithAnEmptyListBuildsNothing) {
    auto* popup = new AdAppPopup();
    show(popup, 180, 103);
    EXPECT_EQ(popup->getChildrenCount(), 0u);
    EXPECT_EQ(popup->getShownIndex(), -1);
}

}  // namespace
