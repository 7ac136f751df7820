// The splash, the consent scene and the start-up of the app, driven like a child
// and a parent would, through the real library.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

#include "AppDelegate.h"
#include "AppDriver.h"
#include "LayoutRows.h"
#include "HostCallbacks.h"
#include "LogoScene.h"
#include "MainScene.h"
#include "PrivacyPopupScene.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "services/EffectAudioEngine.h"
#include "services/MusicChannel.h"
#include "services/UserDefault.h"

using namespace engine;

namespace {

// Counts exact matches of the whole string; a path that was never recorded gives 0.
size_t countOf(const std::vector<std::string>& v, const std::string& what) {
    return static_cast<size_t>(std::count(v.begin(), v.end(), what));
}

TEST(SplashScene, FirstRunShowsConsentAfterTheVideo) {
    AppDriver app;
    // Stored as 0 first, so the 1 read after the boot can only have been written by the start-up
    // itself. The default of -1 would show up a missing key.
    UserDefault::getInstance()->setIntegerForKey("is_korean", 0);
    app.boot();
    ASSERT_NE(app.runningLayer<LogoScene>(), nullptr);
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("is_korean", -1), 1);
    // The boot alone does not ask the host for the video; the request comes within the next half
    // second, and once.
    EXPECT_TRUE(app.host().callsOf("playSplashVideoJNI").empty());
    app.advance(0.5);
    EXPECT_EQ(app.host().callsOf("playSplashVideoJNI").size(), 1u);

    app.keyRelease(KeyCode::BACK);  // no effect on the splash
    app.host().fireSplashFinished();
    // The splash stays for 0.5 s after the end of the video. The two steps stand on either side of
    // that: 0.4 s is still the splash, 0.4 + 0.2 = 0.6 s is past it.
    app.advance(0.4);
    EXPECT_NE(app.runningLayer<LogoScene>(), nullptr);
    app.advance(0.2);
    EXPECT_NE(app.runningLayer<PrivacyPopupScene>(), nullptr);
    EXPECT_EQ(logoScene, nullptr) << "the splash layer is gone and its pointer cleared";
}

TEST(SplashScene, AfterConsentGoesStraightToTheMainMenu) {
    AppDriver app;
    // Set before the boot, so that the consent is already stored when the splash chooses the next
    // scene.
    UserDefault::getInstance()->setBoolForKey("isCheckPrivacy", true);
    app.boot();
    app.advance(0.5);
    app.host().fireSplashFinished();
    app.advance(0.6);
    EXPECT_NE(app.runningLayer<MainScene>(), nullptr);
    // The global pointer has to name the very layer that is running, not just some main menu.
    EXPECT_EQ(gameScene, app.runningLayer<MainScene>());
}

// A host that reports the end of the video again (or a replay that says so 20,000 times)
// still gets one main menu, built once.
TEST(SplashScene, TheVideoEndReportedAgainMovesOnOnce) {
    AppDriver app;
    UserDefault::getInstance()->setBoolForKey("isCheckPrivacy", true);
    app.boot();
    app.advance(0.5);
    // Three reports come at once and a fourth 0.3 s later, while the 0.5 s wait of the first is
    // still running, so both a doubled and a restarted wait would be met here.
    for (int i = 0; i < 3; ++i) app.host().fireSplashFinished();
    app.advance(0.3);
    app.host().fireSplashFinished();
    // Gathers each main menu seen as the running layer, frame by frame; a new entry is made only
    // when the pointer differs from the last one, so one lasting menu gives a list of one.
    std::vector<MainScene*> menus;
    for (int frame = 0; frame < 120; ++frame) {
        app.step();
        MainScene* menu = app.runningLayer<MainScene>();
        if (menu && (menus.empty() || menus.back() != menu)) menus.push_back(menu);
    }
    EXPECT_EQ(menus.size(), 1u) << "the menu was replaced by another";
    // A second menu could be built at the address of the first and escape the list above, so the
    // network checks made by the menus are counted too.
    EXPECT_EQ(app.host().callsOf("isWifiConnectedJNI").size(), 1u) << "menus built, each checking the network";
}

TEST(SplashScene, HostCallbacksWithoutTheirLayerDoNothing) {
    AppDriver app;
    UserDefault::getInstance()->setBoolForKey("isCheckPrivacy", true);
    app.boot();
    app.advance(0.5);
    app.host().fireSplashFinished();
    app.advance(0.6);
    ASSERT_NE(app.runningLayer<MainScene>(), nullptr);
    // Kept to compare by identity: a late report that built the menu again would put another scene
    // in its place.
    Scene* menu = Director::getInstance()->getRunningScene();
    app.host().fireSplashFinished();  // the splash is long gone
    app.advance(1.0);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), menu);
}

TEST(SplashScene, WithoutTheHostVideoTheScreenStaysBlack) {
    AppDriver app;
    // Removed before the boot, so the request for the video finds no host method. No end of the
    // video is ever reported, and after 5 s the splash must still be the running layer.
    app.host().removeMethod("playSplashVideoJNI");
    app.boot();
    app.advance(5.0);
    EXPECT_NE(app.runningLayer<LogoScene>(), nullptr);
}

// After the video and its 0.5 s the next scene stands at once, alone: no fade passes
// between the black splash and it.
TEST(SplashScene, TheNextSceneReplacesTheSplashAtOnceWithoutAFade) {
    struct Case {
        bool consented;
        const char* next;
    } cases[] = {{false, "the consent scene"}, {true, "the main menu"}};
    // Both branches of the choice after the splash run in a fresh app, with the stored consent
    // deciding which scene is due.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        AppDriver app;
        UserDefault::getInstance()->setBoolForKey("isCheckPrivacy", c.consented);
        app.boot();
        app.advance(0.5);
        app.host().fireSplashFinished();
        // 0.45 s is just short of the 0.5 s wait; the 0.1 s below brings it to 0.55 s, so the
        // change must fall within that short step. A fade of any real length would still be under
        // way then.
        app.advance(0.45);
        EXPECT_NE(app.runningLayer<LogoScene>(), nullptr) << "still the splash";
        app.advance(0.1);
        Scene* running = Director::getInstance()->getRunningScene();
        ASSERT_NE(running, nullptr);
        // The running scene holds the layer and nothing else, which also makes taking child 0
        // below valid.
        ASSERT_EQ(running->getChildrenCount(), 1u) << "one scene, not a transition between two";
        Node* layer = running->getChildren()[0];
        if (c.consented)
            EXPECT_NE(dynamic_cast<MainScene*>(layer), nullptr);
        else
            EXPECT_NE(dynamic_cast<PrivacyPopupScene*>(layer), nullptr);
        EXPECT_EQ(app.runningLayer<LogoScene>(), nullptr);
        // Full opacity this soon after the change shows that the layer is not being faded in.
        EXPECT_EQ(layer->getOpacity(), 255);
    }
}

// Starts each test at the consent popup with nothing ticked, as gtest builds a new fixture for
// every test. The tests reach the parts by tag. In the menu, 2 and 3 are the touch areas of the
// two rows, 6 and 7 their read buttons and 8 the accept button; on the popup itself, 4 and 5 are
// the ticks and 9 and 10 the highlights.
class ConsentScene : public ::testing::Test {
protected:
    void SetUp() override {
        // With `false` the boot ends at the consent scene, not at the main menu.
        app.bootToMainMenu(false);
        scene = app.runningLayer<PrivacyPopupScene>();
        // A fatal failure in SetUp makes gtest skip the test body, so the helpers below can use
        // `popup` and `menu` without checking them again.
        ASSERT_NE(scene, nullptr);
        popup = scene->getChildByTag(1);
        menu = app.findFirstOf<Menu>(popup);
        ASSERT_NE(menu, nullptr);
    }
    Node* item(int tag) { return menu->getChildByTag(tag); }
    // Goes through a real touch at the item's place on screen, so the hit areas are tested as
    // well. The ASSERT inside leaves only this helper; the calling test carries on with the
    // failure recorded.
    void tapItem(int tag) {
        Node* n = item(tag);
        ASSERT_NE(n, nullptr) << tag;
        // Empty rows are anchored middle-left: touch their middle.
        Vec2 local(n->getContentSize().width / 2, n->getContentSize().height / 2);
        app.tap(n->convertToWorldSpace(local));
    }
    // Judges a tick by its picture being visible: row 1 is tag 4, and any other number is read as
    // row 2, tag 5.
    bool ticked(int row) { return popup->getChildByTag(row == 1 ? 4 : 5)->isVisible(); }
    bool acceptEnabled() { return static_cast<MenuItem*>(item(8))->isEnabled(); }

    AppDriver app;
    PrivacyPopupScene* scene = nullptr;
    Node* popup = nullptr;
    Menu* menu = nullptr;
};

TEST_F(ConsentScene, AcceptIsEnabledExactlyWhileBothBoxesAreTicked) {
    EXPECT_FALSE(acceptEnabled());
    // One row alone is ticked and unticked first: its tick and highlight follow each tap, while
    // the accept button stays disabled throughout.
    tapItem(2);
    EXPECT_TRUE(ticked(1));
    EXPECT_TRUE(popup->getChildByTag(9)->isVisible());
    EXPECT_FALSE(acceptEnabled());
    tapItem(2);
    EXPECT_FALSE(ticked(1));
    EXPECT_FALSE(acceptEnabled());

    auto* accept = static_cast<MenuItemSprite*>(item(8));
    // The picture a button shows: its texture and the part of it (a node freed and made
    // again may well come back at the same address).
    auto pictureOf = [](Node* image) {
        auto* sprite = dynamic_cast<Sprite*>(image);
        EXPECT_NE(sprite, nullptr);
        const Rect r = sprite ? sprite->getTextureRect() : Rect();
        return std::make_tuple(sprite ? sprite->getTexture() : nullptr, r.origin.x, r.origin.y, r.size.width,
                               r.size.height);
    };
    // Taken while the button is still disabled, as the reference for the comparisons after both
    // boxes are ticked.
    const auto offPicture = pictureOf(accept->getNormalImage());
    // Row 2 goes first this time, so the button cannot depend on the rows being ticked from top to
    // bottom.
    tapItem(3);
    tapItem(2);
    EXPECT_TRUE(acceptEnabled()) << "both ticked, in either order";
    // Enabled, the button shows its "on" picture and presses to "off".
    EXPECT_NE(pictureOf(accept->getNormalImage()), offPicture);
    EXPECT_EQ(pictureOf(accept->getSelectedImage()), offPicture);
    EXPECT_GT(accept->getNormalImage()->getContentSize().width, 0.f);
    tapItem(3);
    EXPECT_FALSE(acceptEnabled()) << "unticking either disables it";
    tapItem(3);
    EXPECT_TRUE(acceptEnabled());
}

TEST_F(ConsentScene, ReadButtonsOpenTheirPolicyPageAndTickNothing) {
    tapItem(6);
    tapItem(7);
    auto pages = app.host().callsOf("showWebViewJNI");
    // The calls are kept in the order of the taps, so page 0 belongs to item 6 and page 1 to item
    // 7.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].argument.find("/policy/kr/service/"), std::string::npos) << pages[0].argument;
    EXPECT_NE(pages[1].argument.find("/policy/kr/privacy/"), std::string::npos) << pages[1].argument;
    EXPECT_FALSE(ticked(1));
    EXPECT_FALSE(ticked(2));
}

TEST_F(ConsentScene, AcceptStoresConsentFadesAndOpensTheMainMenu) {
    tapItem(2);
    tapItem(3);
    tapItem(8);
    EXPECT_TRUE(UserDefault::getInstance()->getBoolForKey("isCheckPrivacy", false)) << "stored as the fade starts";
    // The button is disabled as soon as it is pressed, so a second tap during the fade cannot
    // start another change of scene.
    EXPECT_FALSE(acceptEnabled()) << "no second press";
    // Caught in mid-fade: the limits of 90 and 165 lie around 127, half of the full 255, with room
    // for a frame more or less. Another 0.8 s, 1.55 s in all, must be enough to reach the main
    // menu.
    app.advance(0.75);
    // The fade's cover is recognised by its type and its z order of 100. Finding exactly one also
    // shows that the press started a single fade.
    auto fades = app.findAll([](Node* n) { return dynamic_cast<LayerColor*>(n) && n->getLocalZOrder() == 100; });
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_GT(fades[0]->getOpacity(), 90);
    EXPECT_LT(fades[0]->getOpacity(), 165);
    app.advance(0.8);
    EXPECT_NE(app.runningLayer<MainScene>(), nullptr);
}

TEST_F(ConsentScene, ClicksSoundOnlyWhileSoundIsOn) {
    tapItem(2);
    EXPECT_EQ(countOf(app.playedPaths(), "sound/ui_base_2.mp3"), 1u);
    // Changed between two equal taps: the first adds one play, the second must leave the count at
    // 1.
    Util::getInstance()->isBackSound = false;
    tapItem(2);
    EXPECT_EQ(countOf(app.playedPaths(), "sound/ui_base_2.mp3"), 1u);
}

// The consent popup where a person sees it: every picture, text and touch area in design
// space, in its order of drawing, with what it shows at first.
TEST_F(ConsentScene, LaysOutThePopupItsRowsAndButtons) {
    const std::string dir = "common/img/popup/privacy/";
    const std::string font = "common/font/lanuki.ttf";
    const Color4B brown(73, 42, 21, 255);
    const Size win = Director::getInstance()->getVisibleSize();
    const Vec2 centre(win.width / 2, win.height / 2);
    // Heights in the table are measured down from the popup's top edge, while node positions run
    // up from the bottom, so `at` needs this height to turn them round. A row at 165 lies at
    // box.height - 165 in the popup's space.
    const Size box = popup->getContentSize();
    // A point of the popup's own space, in design space.
    auto at = [&](float x, float yFromTop) { return popup->convertToWorldSpace(Vec2(x, box.height - yFromTop)); };
    // The n-th child of `parent` showing `file`.
    auto nth = [&](Node* parent, const std::string& file, int n) -> std::function<Node*()> {
        // Captures by copy, since this function outlives the call of `nth` that made it, along
        // with that call's parameters. The search itself runs only when the function is called.
        return [=]() -> Node* {
            int seen = 0;
            // `seen` grows only for a child that shows the file, so n = 0 is the first such child
            // and n = 1 the second, in child order. With too few of them the result is null.
            for (Node* child : parent->getChildren())
                if (layout::showsImage(child, file) && seen++ == n) return child;
            return nullptr;
        };
    };
    // The text is copied into the returned function for the same reason; the label is looked for
    // within the popup when the function is called.
    auto label = [&](const std::string& t) { return [=] { return static_cast<Node*>(layout::labelReading(popup, t)); }; };
    using layout::Row;
    // Each row states only the properties that matter for it. The menu's `at(0, box.height)` comes
    // out as y = box.height - box.height = 0, the popup's bottom-left corner, so its items are
    // placed straight in the popup's space.
    layout::check({
        Row("background", nth(scene, dir + "background.jpg", 0)).at(centre).anchor(0.5f, 0.5f).z(0),
        Row("popup", [&] { return popup; }).image(dir + "popup.png").at(centre).anchor(0.5f, 0.5f).z(1).tag(1),
        Row("title", label("서비스 약관 / 개인정보 보호 정책")).at(at(box.width / 2, 65)).fontSize(31).font(font).colour(brown).z(3),
        Row("row 1 highlight", [&] { return popup->getChildByTag(9); }).image(dir + "form_select.png").at(at(box.width / 2, 165)).z(0),
        Row("row 2 highlight", [&] { return popup->getChildByTag(10); }).image(dir + "form_select.png").at(at(box.width / 2, 253)).z(0),
        Row("row 1 text", label("서비스 이용 약관 동의 (필수)")).anchor(0, 0.5f).at(at(126, 165)).fontSize(20).font(font).colour(brown).z(3),
        Row("row 2 text", label("개인정보 수집 및 이용 동의 (필수)")).anchor(0, 0.5f).at(at(126, 253)).fontSize(20).colour(brown).z(3),
        Row("row 1 frame", nth(popup, dir + "form.png", 0)).at(at(box.width / 2, 165)).z(0),
        Row("row 2 frame", nth(popup, dir + "form.png", 1)).at(at(box.width / 2, 253)).z(0),
        Row("row 1 box", nth(popup, dir + "check.png", 0)).at(at(98, 165)).z(3),
        Row("row 2 box", nth(popup, dir + "check.png", 1)).at(at(98, 253)).z(3),
        Row("row 1 tick", [&] { return popup->getChildByTag(4); }).image(dir + "check_select.png").at(at(98, 165)).z(3),
        Row("row 2 tick", [&] { return popup->getChildByTag(5); }).image(dir + "check_select.png").at(at(98, 253)).z(3),
        Row("menu", [&] { return static_cast<Node*>(menu); }).at(at(0, box.height)).z(2),
        Row("row 1 touch area", [&] { return item(2); }).anchor(0, 0.5f).at(at(76, 165)).size(500, 70),
        Row("row 2 touch area", [&] { return item(3); }).anchor(0, 0.5f).at(at(76, 253)).size(500, 70),
        Row("row 1 read", [&] { return item(6); }).at(at(664, 165)),
        Row("row 2 read", [&] { return item(7); }).at(at(664, 254)),
        Row("read caption", label("읽기")).fontSize(21).colour(brown),
        Row("accept", [&] { return item(8); }).image(dir + "button_off.png").at(at(box.width / 2, 351)),
        Row("accept caption", label("확인")).at(at(box.width / 2, 351)).fontSize(27).colour(brown).z(3),
    });
    // Hidden at first: the highlights and ticks; each frame is drawn over its highlight.
    for (int tag : {4, 5, 9, 10}) EXPECT_FALSE(popup->getChildByTag(tag)->isVisible()) << tag;
    // Highlight and frame share z order 0 in the table above, so their order among the children
    // decides which is drawn later. The frame needs the higher index to lie on top.
    for (int row = 0; row < 2; ++row) {
        Node* highlight = popup->getChildByTag(9 + row);
        Node* frame = nth(popup, dir + "form.png", row)();
        ASSERT_NE(frame, nullptr);
        EXPECT_GT(popup->getChildren().indexOf(frame), popup->getChildren().indexOf(highlight)) << "row " << row + 1;
    }
}

TEST(ConsentSceneEnglish, UsesTheEnglishPicturesAndPages) {
    AppDriver app;
    app.bootToMainMenu(false);
    // The splash writes Korean at every start; an English run is one where it was changed later.
    UserDefault::getInstance()->setIntegerForKey("is_korean", 0);
    // The scene is built anew after the language has changed, because the one already running was
    // made while Korean was set.
    Director::getInstance()->replaceScene(PrivacyPopupScene::createScene());
    app.step();
    auto* scene = app.runningLayer<PrivacyPopupScene>();
    ASSERT_NE(scene, nullptr);
    // Calls the handler directly with the tag of the second row's read button, so this test
    // depends on the choice of page and not on a touch.
    scene->clickViewBox(7);
    EXPECT_NE(app.host().callsOf("showWebViewJNI").at(0).argument.find("/policy/en/privacy/"), std::string::npos);
}

TEST(AppLifecycle, LaunchSetsTheFrameAndDesignAndReusesAView) {
    AppDriver app;
    View* existing = View::create("host view");
    // Set before the boot, so that the launch finds a view in place; the same pointer must still
    // be there afterwards.
    Director::getInstance()->setView(existing);
    app.boot();
    EXPECT_EQ(Director::getInstance()->getView(), existing);
    EXPECT_NEAR(Director::getInstance()->getAnimationInterval(), 1.0 / 60.0, 1e-6);
    EXPECT_EQ(Director::getInstance()->getVisibleSize(), Size(1024, 614));
    EXPECT_EQ(Application::getSurfaceAttributes().stencil, 8);
    EXPECT_EQ(Application::getSurfaceAttributes().depth, 24);
}

TEST(AppLifecycle, BackgroundPausesSoundAndForegroundResumesOnlyWhatPlayed) {
    AppDriver app;
    app.bootToMainMenu();
    auto* effects = EffectAudioEngine::getInstance();
    int playing = effects->play("sound/ui_base_2.mp3", true, 1.f);
    int stopped = effects->play("sound/ui_base_4.mp3", true, 1.f);
    // Stopped before the app goes to the background. This is the sound that a careless resume of
    // everything would bring back.
    effects->stop(stopped);
    AppDelegate::current()->applicationDidEnterBackground();
    EXPECT_TRUE(Director::getInstance()->isPaused());
    EXPECT_EQ(effects->getState(playing), EffectAudioEngine::State::Paused);
    EXPECT_TRUE(!MusicChannel::getInstance()->isBackgroundMusicPlaying());
    // The time passes while the director is paused; the looping sound must still be there to
    // resume after it.
    app.advance(1.0);
    AppDelegate::current()->applicationWillEnterForeground();
    EXPECT_FALSE(Director::getInstance()->isPaused());
    EXPECT_EQ(effects->getState(playing), EffectAudioEngine::State::Playing);
    // A stopped sound has no state left to resume, so its id stays invalid while the looping one
    // plays again.
    EXPECT_EQ(effects->getState(stopped), EffectAudioEngine::State::Invalid);
    EXPECT_TRUE(MusicChannel::getInstance()->isBackgroundMusicPlaying());
}

}  // namespace
