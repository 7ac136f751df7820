// When game 8's ending comes: the last total fades in over 1 s and the ending follows 4 s
// later, as the child sees (the ending layer) and hears it (the ending's sound).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game08Steps.h"
#include "core/EngineCore.h"

using namespace engine;
using namespace game08;

namespace {

// The tolerance for the sound's start, two frames to either side of the 5 s mark.
constexpr double kSlack = 2 * AppDriver::kFrame;

class Game08Ending : public ::testing::Test {
protected:
    void SetUp() override {
        app = gameplay::bootedApp(false, true);
        game = gameplay::launch<GameTavo01_08>(*app, kLaunchIndex);
        ASSERT_NE(game, nullptr);
    }

    std::unique_ptr<AppDriver> app;
    GameTavo01_08* game = nullptr;
};

// The first two answers only bring the count to 2; each pass waits for the adding scene to take
// input again, since a tap before that would not count.
TEST_F(Game08Ending, TheEndingComesFiveSecondsAfterTheThirdRightAnswer) {
    ASSERT_TRUE(shareAll(*app, game));
    for (int q = 0; q < 3; ++q) {
        ASSERT_TRUE(waitForQuestion(*app, game)) << q;
        ASSERT_TRUE(answerRight(*app, game)) << "no button shows the total " << shownTotal(game);
        ASSERT_EQ(game->getCorrectCount(), q + 1);
    }
    // Read right after the third right tap, so the waits below and the sound's start time all
    // count from this moment.
    const double answered = app->now();
    Sprite* total = game->getCountPictures()[2];

    app->advance(1.0);
    EXPECT_EQ(total->getOpacity(), 255) << "the total is in after 1 s";
    // 1.0 + 3.8 = 4.8 s after the answer, just short of the 5 s mark. The wait below adds up to 1
    // s more, and the sound's time then narrows the ending to 5 s.
    app->advance(3.8);
    EXPECT_FALSE(game->isEndingShown());
    EXPECT_EQ(game->getChildByTag(GameScene::kTagEndingLayer), nullptr) << "4.8 s: still the adding scene";
    EXPECT_EQ(firstPlayAfter(*app, "sound/game_base_4.mp3", answered), -1);
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isEndingShown(); }, 1.0));
    EXPECT_NE(game->getChildByTag(GameScene::kTagEndingLayer), nullptr);
    EXPECT_NEAR(firstPlayAfter(*app, "sound/game_base_4.mp3", answered) - answered, 5.0, kSlack)
        << "the ending's sound 5 s after the answer";
}

}  // namespace
