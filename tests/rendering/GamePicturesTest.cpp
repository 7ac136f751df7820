// A game's pictures reach the device while the game is built at the tap, under the menu's
// fade, not in the frame that first shows them.
#include <gtest/gtest.h>

#include <algorithm>

#include "AppDriver.h"
#include "GameScene.h"
#include "MainScene.h"
#include "core/EngineCore.h"
#include "media/EngineMedia.h"

using namespace engine;

namespace {

AppDriver::Options drawnOnDemand() {
    AppDriver::Options o;
    o.render = true;  // a renderer, but no frame is drawn unless captured
    return o;
}

TEST(GamePictures, EveryPictureOfANewGameIsOnTheDeviceBeforeItIsEverDrawn) {
    int games = 0;
    for (int icon = 0; icon < 8; ++icon) {
        SCOPED_TRACE(icon);
        AppDriver app(drawnOnDemand());
        ASSERT_NE(app.renderer(), nullptr);
        app.bootToMainMenu();
        ASSERT_TRUE(app.settleNetwork());
        MainScene* menu = app.runningLayer<MainScene>();
        ASSERT_NE(menu, nullptr);
        if (!MainScene::gameFactory(icon)) continue;  // not in this build
        ++games;
        // The game is built at the tap; its fade-in has not begun.
        Sprite* iconSprite = menu->getGameIcons()[static_cast<size_t>(icon)];
        for (int tries = 0; tries < 4 && AppDriver::worldCentre(iconSprite).x > 1024 - 120.f; ++tries)
            app.drag(Vec2(924, 280), Vec2(924 - std::min(600.f, AppDriver::worldCentre(iconSprite).x - 512), 280), 10);
        app.tap(AppDriver::worldCentre(iconSprite));
        auto* fade = dynamic_cast<TransitionScene*>(Director::getInstance()->getRunningScene());
        ASSERT_NE(fade, nullptr);
        size_t pictures = 0, offDevice = 0;
        for (Sprite* s : app.findAllOf<Sprite>(fade->getInScene())) {
            if (!s->getTexture()) continue;
            ++pictures;
            offDevice += !s->getTexture()->isOnDevice();
        }
        EXPECT_GT(pictures, 3u);
        EXPECT_EQ(offDevice, 0u) << "of " << pictures;
    }
    EXPECT_GE(games, 6);
}

TEST(GamePictures, WithoutARendererNothingIsUploaded) {
    AppDriver app;
    app.bootToMainMenu();
    MainScene* menu = app.runningLayer<MainScene>();
    ASSERT_NE(menu, nullptr);
    size_t pictures = 0, onDevice = 0;
    for (Sprite* s : app.findAllOf<Sprite>()) {
        if (!s->getTexture()) continue;
        ++pictures;
        onDevice += s->getTexture()->isOnDevice();
    }
    EXPECT_GT(pictures, 3u);
    EXPECT_EQ(onDevice, 0u);
}

}  // namespace
