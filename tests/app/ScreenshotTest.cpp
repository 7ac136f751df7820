// What a person sees, read back as pixels: the main menu on a 4:3 tablet, letterboxed, the
// consent scene and game 1's first turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "AppDriver.h"
#include "FramePixels.h"
#include "GamePlay.h"
#include "GameTavo01_01.h"
#include "MainScene.h"
#include "core/EngineCore.h"
#include "media/Image.h"
#include "media/Label.h"
#include "media/GlRenderer.h"
#include "media/Texture2D.h"
#include "services/UserDefault.h"
#include "Util.h"

using namespace engine;

namespace {

bool isBlack(const Color4B& c) { return c.r < 8 && c.g < 8 && c.b < 8; }

TEST(MainMenuScreenshot, FourByThreeShowsTheWholeMenuBetweenBars) {
    AppDriver::Options options;
    options.frame = Size(1024, 768);
    options.render = true;
    AppDriver app(options);
    app.bootToMainMenu();
    ASSERT_NE(app.runningLayer<MainScene>(), nullptr);
    ASSERT_NE(app.renderer(), nullptr);
    Image frame = app.renderer()->captureFrame();
    ASSERT_EQ(frame.width(), 1024);
    ASSERT_EQ(frame.height(), 768);
    // Bars of 77 pixels above and below; the picture in between.
    for (int x : {5, 512, 1018}) {
        EXPECT_TRUE(isBlack(frame.pixel(x, 30))) << x;
        EXPECT_TRUE(isBlack(frame.pixel(x, 740))) << x;
    }
    EXPECT_FALSE(isBlack(frame.pixel(512, 100)));
    EXPECT_FALSE(isBlack(frame.pixel(512, 680)));
    // The first icon stands at design (472, 366): window (472, 77 + 614 - 366).
    Vec2 at = app.renderer()->designToWindowPixel(Vec2(472, 366));
    EXPECT_NEAR(at.x, 472, 1);
    EXPECT_NEAR(at.y, 77 + 614 - 366, 1);
    EXPECT_FALSE(isBlack(frame.pixel(static_cast<int>(at.x), static_cast<int>(at.y))));
    EXPECT_FALSE(app.saveTestScreenshot("main_menu_4x3.png").empty());
}

// The menu as it is up and taking taps, its pictures decoded ahead on worker threads from the
// library's load, or all by the frame that builds it; `atBuild` is how they were decoded by then.
Image menuFrame(bool ahead, TextureCache::DecodeCounts* atBuild) {
    AppDriver::Options options;
    options.render = true;
    // The reply in the same frame of both runs, however fast the server answered.
    options.settleNetworkEachFrame = true;
    AppDriver app(options);
    app.serveReply(AppDriver::kRunningReply);
    UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsCheckPrivacy, true);
    app.host().setSplashAutoFinish(true);
    app.launch();
    TextureCache* cache = TextureCache::getInstance();
    if (!ahead) {
        cache->discardPrefetched();
    } else {
        // However loaded the machine, the workers are done before the menu asks (a picture they
        // had not begun would be the menu's to decode, as it should be, and the count would say so).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (cache->prefetchCounts().decodedAhead < MainScene::firstPictures().size() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    for (int frame = 0; frame < 600 && !gameScene; ++frame) app.step();
    *atBuild = cache->decodeCounts();
    app.advance(1.0);
    app.settleNetwork();
    return gameScene ? app.renderer()->captureFrame() : Image();
}

TEST(MainMenuScreenshot, PicturesDecodedAheadShowTheSameMenuAndTheMenuDecodesNoneItself) {
    TextureCache::DecodeCounts ahead, here;
    const Image withWorkers = menuFrame(true, &ahead);
    const Image without = menuFrame(false, &here);
    ASSERT_FALSE(withWorkers.empty());
    ASSERT_EQ(withWorkers.width(), without.width());
    ASSERT_EQ(withWorkers.height(), without.height());
    EXPECT_EQ(framepixels::changedIn(withWorkers, without, framepixels::wholeFrame(without), 0), 0);
    // Every picture the menu's build opened was decoded ahead: a picture added to the menu and
    // not to its list (or listed and no longer opened) shows here.
    EXPECT_EQ(ahead.here, 0u);
    EXPECT_EQ(ahead.ahead, MainScene::firstPictures().size());
    EXPECT_EQ(here.ahead, 0u);
    EXPECT_EQ(here.here, MainScene::firstPictures().size());
}

}  // namespace

namespace {

TEST(ConsentScreenshot, ShowsThePopupOverItsBackground) {
    AppDriver::Options options;
    options.render = true;
    AppDriver app(options);
    app.bootToMainMenu(false);
    ASSERT_NE(app.renderer(), nullptr);
    Image frame = app.renderer()->captureFrame();
    // The popup's accept button and the background both show; nothing is left black.
    EXPECT_FALSE(isBlack(frame.pixel(512, 307)));
    EXPECT_FALSE(isBlack(frame.pixel(20, 20)));
    EXPECT_FALSE(app.saveTestScreenshot("consent.png").empty());
}

}  // namespace

namespace {

// Game 1's first vehicle turn once its caption has faded in: the colour word of the caption
// shows in its colour, and the placeholders leave the texts drawn on them readable.
TEST(GameScreenshot, GameOneFirstTurnShowsItsCaptionInTheTargetColour) {
    AppDriver::Options options;
    options.render = true;
    AppDriver app(options);
    app.bootToMainMenu();
    GameTavo01_01* game = gameplay::launch<GameTavo01_01>(app, 2);
    ASSERT_NE(game, nullptr);
    Node* caption = nullptr;
    ASSERT_TRUE(gameplay::waitUntil(
        app,
        [&] {
            caption = game->getFirstLayer()->getChildByTag(GameTavo01_01::kTagCaption);
            return game->isPlayEnabled() && caption;
        },
        10));
    app.advance(0.5);
    // The colour run is the caption's first label.
    std::vector<Label*> runs = app.findAllOf<Label>(caption);
    ASSERT_EQ(runs.size(), 2u);
    Label* word = runs[0];
    ASSERT_NE(app.renderer(), nullptr);
    Image frame = app.renderer()->captureFrame();
    EXPECT_FALSE(app.saveTestScreenshot("game01_first_turn.png").empty());

    const Color4B want = word->getTextColor();
    Rect box = word->getBoundingBox();
    Vec2 lo = app.renderer()->designToWindowPixel(word->getParent()->convertToWorldSpace(box.origin));
    Vec2 hi = app.renderer()->designToWindowPixel(
        word->getParent()->convertToWorldSpace(Vec2(box.getMaxX(), box.getMaxY())));
    int inColour = 0;
    for (int y = static_cast<int>(std::min(lo.y, hi.y)); y < static_cast<int>(std::max(lo.y, hi.y)); ++y)
        for (int x = static_cast<int>(lo.x); x < static_cast<int>(hi.x); ++x) {
            Color4B c = frame.pixel(x, y);
            inColour += std::abs(c.r - want.r) + std::abs(c.g - want.g) + std::abs(c.b - want.b) < 60;
        }
    EXPECT_GE(inColour, 40) << "the colour word " << game->getBusColors()[0] << " is not drawn in its colour";
}

}  // namespace
