// The splash, the consent scene and the start-up of the app, driven like a child
// and a parent would, through the real library.
#include <gtest/gtest.h>

#include <algorithm>

#include "AppDelegate.h"
#include "AppDriver.h"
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

size_t countOf(const std::vector<std::string>& v, const std::string& what) {
    return static_cast<size_t>(std::count(v.begin(), v.end(), what));
}

TEST(SplashScene, FirstRunShowsConsentAfterTheVideo) {
    AppDriver app;
    UserDefault::getInstance()->setIntegerForKey("is_korean", 0);
    app.boot();
    ASSERT_NE(app.runningLayer<LogoScene>(), nullptr);
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("is_korean", -1), 1);
    EXPECT_TRUE(app.host().callsOf("playSplashVideoJNI").empty());
    app.advance(0.5);
    EXPECT_EQ(app.host().callsOf("playSplashVideoJNI").size(), 1u);

    app.keyRelease(KeyCode::BACK);  // no effect on the splash
    app.host().fireSplashFinished();
    app.advance(0.4);
    EXPECT_NE(app.runningLayer<LogoScene>(), nullptr);
    app.advance(0.2);
    EXPECT_NE(app.runningLayer<PrivacyPopupScene>(), nullptr);
    EXPECT_EQ(logoScene, nullptr) << "the splash layer is gone and its pointer cleared";
}

TEST(SplashScene, AfterConsentGoesStraightToTheMainMenu) {
    AppDriver app;
    UserDefault::getInstance()->setBoolForKey("isCheckPrivacy", true);
    app.boot();
    app.advance(0.5);
    app.host().fireSplashFinished();
    app.advance(0.6);
    EXPECT_NE(app.runningLayer<MainScene>(), nullptr);
    EXPECT_EQ(gameScene, app.runningLayer<MainScene>());
}

TEST(SplashScene, HostCallbacksWithoutTheirLayerDoNothing) {
    AppDriver app;
    UserDefault::getInstance()->setBoolForKey("isCheckPrivacy", true);
    app.boot();
    app.advance(0.5);
    app.host().fireSplashFinished();
    app.advance(0.6);
    ASSERT_NE(app.runningLayer<MainScene>(), nullptr);
    Scene* menu = Director::getInstance()->getRunningScene();
    app.host().fireSplashFinished();  // the splash is long gone
    app.advance(1.0);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), menu);
}

TEST(SplashScene, WithoutTheHostVideoTheScreenStaysBlack) {
    AppDriver app;
    app.host().removeMethod("playSplashVideoJNI");
    app.boot();
    app.advance(5.0);
    EXPECT_NE(app.runningLayer<LogoScene>(), nullptr);
}

class ConsentScene : public ::testing::Test {
protected:
    void SetUp() override {
        app.bootToMainMenu(false);
        scene = app.runningLayer<PrivacyPopupScene>();
        ASSERT_NE(scene, nullptr);
        popup = scene->getChildByTag(1);
        menu = app.findFirstOf<Menu>(popup);
        ASSERT_NE(menu, nullptr);
    }
    Node* item(int tag) { return menu->getChildByTag(tag); }
    void tapItem(int tag) {
        Node* n = item(tag);
        ASSERT_NE(n, nullptr) << tag;
        // Empty rows are anchored middle-left: touch their middle.
        Vec2 local(n->getContentSize().width / 2, n->getContentSize().height / 2);
        app.tap(n->convertToWorldSpace(local));
    }
    bool ticked(int row) { return popup->getChildByTag(row == 1 ? 4 : 5)->isVisible(); }
    bool acceptEnabled() { return static_cast<MenuItem*>(item(8))->isEnabled(); }

    AppDriver app;
    PrivacyPopupScene* scene = nullptr;
    Node* popup = nullptr;
    Menu* menu = nullptr;
};

TEST_F(ConsentScene, AcceptIsEnabledExactlyWhileBothBoxesAreTicked) {
    EXPECT_FALSE(acceptEnabled());
    tapItem(2);
    EXPECT_TRUE(ticked(1));
    EXPECT_TRUE(popup->getChildByTag(9)->isVisible());
    EXPECT_FALSE(acceptEnabled());
    tapItem(2);
    EXPECT_FALSE(ticked(1));
    EXPECT_FALSE(acceptEnabled());

    auto* accept = static_cast<MenuItemSprite*>(item(8));
    Node* offImage = accept->getNormalImage();
    tapItem(3);
    tapItem(2);
    EXPECT_TRUE(acceptEnabled()) << "both ticked, in either order";
    // Enabled, the button shows its "on" picture and presses to "off".
    EXPECT_NE(accept->getNormalImage(), offImage);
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
    EXPECT_FALSE(acceptEnabled()) << "no second press";
    app.advance(0.75);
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
    Util::getInstance()->isBackSound = false;
    tapItem(2);
    EXPECT_EQ(countOf(app.playedPaths(), "sound/ui_base_2.mp3"), 1u);
}

TEST(ConsentSceneEnglish, UsesTheEnglishPicturesAndPages) {
    AppDriver app;
    app.bootToMainMenu(false);
    // The splash writes Korean at every start; an English run is one where it was changed later.
    UserDefault::getInstance()->setIntegerForKey("is_korean", 0);
    Director::getInstance()->replaceScene(PrivacyPopupScene::createScene());
    app.step();
    auto* scene = app.runningLayer<PrivacyPopupScene>();
    ASSERT_NE(scene, nullptr);
    scene->clickViewBox(7);
    EXPECT_NE(app.host().callsOf("showWebViewJNI").at(0).argument.find("/policy/en/privacy/"), std::string::npos);
}

TEST(AppLifecycle, LaunchSetsTheFrameAndDesignAndReusesAView) {
    AppDriver app;
    View* existing = View::create("host view");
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
    effects->stop(stopped);
    AppDelegate::current()->applicationDidEnterBackground();
    EXPECT_TRUE(Director::getInstance()->isPaused());
    EXPECT_EQ(effects->getState(playing), EffectAudioEngine::State::Paused);
    EXPECT_TRUE(!MusicChannel::getInstance()->isBackgroundMusicPlaying());
    app.advance(1.0);
    AppDelegate::current()->applicationWillEnterForeground();
    EXPECT_FALSE(Director::getInstance()->isPaused());
    EXPECT_EQ(effects->getState(playing), EffectAudioEngine::State::Playing);
    EXPECT_EQ(effects->getState(stopped), EffectAudioEngine::State::Invalid);
    EXPECT_TRUE(MusicChannel::getInstance()->isBackgroundMusicPlaying());
}

}  // namespace
