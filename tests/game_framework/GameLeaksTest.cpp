// Every game in the main menu's table, entered and left fifty times through the pause
// menu's home button, leaves no node behind.
#include <gtest/gtest.h>

#include "GamePlay.h"

using namespace engine;

namespace {

class GameLeaks : public ::testing::TestWithParam<int> {};

TEST_P(GameLeaks, LeavingFiftyTimesKeepsTheLiveNodeCount) {
    const int launchIndex = GetParam();
    ASSERT_NE(MainScene::gameFactory(launchIndex), nullptr) << "no game at launch index " << launchIndex;
    AppDriver app;
    app.bootToMainMenu();
    size_t level = 0;
    for (int round = 0; round < 50; ++round) {
        GameScene* game = gameplay::launch<GameScene>(app, launchIndex);
        ASSERT_NE(game, nullptr) << round;
        // Sometimes with sparkles, drags and the game's own animations under way.
        app.advance(round % 3 == 0 ? 3.5 : 0.2);
        if (round % 3 == 0) {
            app.tap(Vec2(300 + round * 7 % 400, 60 + round * 13 % 400));
            app.drag(Vec2(200, 60), Vec2(600, 300));
        }
        app.keyRelease(KeyCode::BACK);
        ASSERT_TRUE(game->isPauseMenuOpen()) << round;
        ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Home)) << round;
        app.advance(3.2);
        app.step(2);
        ASSERT_NE(app.runningLayer<MainScene>(), nullptr) << round;
        ASSERT_TRUE(app.settleNetwork()) << round;  // the new menu's init call answered
        if (round == 0) level = Node::getLiveCount();
    }
    EXPECT_EQ(Node::getLiveCount(), level);
}

INSTANTIATE_TEST_SUITE_P(EveryLaunchIndex, GameLeaks, ::testing::Range(0, 8));

}  // namespace
