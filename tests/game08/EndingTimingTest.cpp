// When game 8's ending comes: the last total fades in over 1 s and the ending follows 4 s
// later, as the child sees (the ending layer) and hears it (the ending's sound).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "GamePlay.h"
#include "GameTavo01_08.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"

using namespace engine;

namespace {

// Plays a whole round of game 8 and measures how long after the third right answer the ending
// shows and sounds. The fixture boots the app and launches the game anew, then its helpers drag
// half the cookies to each friend, wait for a question and tap the button with the right total.
// They must run in that order, since questions come only once both plates are full. Times are read
// from the app driver's clock.
constexpr int kLaunchIndex = 7;
constexpr double kSlack = 2 * AppDriver::kFrame;

int numberShown(Sprite* s) {
    for (int n = 1; n <= 6; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "2_d_%d.png", n);
        if (s && s->isFrameDisplayed(SpriteFrameCache::getInstance()->getSpriteFrameByName(name))) return n;
    }
    return 0;
}

// Gives the time of the first matching play at or after `from`, or -1 when there is none. The -1
// also fails the closeness check at the end of the test, so a missing sound can't pass for one on
// time.
double firstPlayAfter(AppDriver& app, const std::string& asset, double from) {
    for (const auto& e : app.audio().eventsOf("play"))
        if (e.time >= from && AppDriver::assetName(e.path) == asset) return e.time;
    return -1;
}

class Game08Ending : public ::testing::Test {
protected:
    void SetUp() override {
        app = gameplay::bootedApp(false, true);
        game = gameplay::launch<GameTavo01_08>(*app, kLaunchIndex);
        // A fatal failure in SetUp keeps the test body from running, so the helpers use game
        // without checking it.
        ASSERT_NE(game, nullptr);
    }
    Sprite* trayCookie() const {
        for (Sprite* c : game->getCookies())
            if (c->isVisible()) return c;
        return nullptr;
    }
    void shareAll() {
        for (bool left : {true, false}) {
            const Vec2 to = game->getShareLayer()->convertToWorldSpace(left ? Vec2(320, 320) : Vec2(710, 320));
            for (int k = 0; k < game->getHalfCount(); ++k) {
                Sprite* cookie = trayCookie();
                ASSERT_NE(cookie, nullptr);
                app->drag(AppDriver::worldCentre(cookie), to);
            }
        }
        ASSERT_EQ(game->getLeftCount() + game->getRightCount(), 2 * game->getHalfCount());
    }
    bool waitForQuestion() {
        return gameplay::waitUntil(
            *app,
            [&] {
                // The state alone is not enough: the layer must also stand at x 0, its place after
                // the slide in from the right.
                return game->getPlayState() == GameTavo01_08::kStateAdding &&
                       game->getQuizLayer()->getPositionX() == 0.f;
            },
            10);
    }
    // Taps the button showing the total of the two numbers on show.
    void answerRight() {
        const int total = numberShown(game->getCountPictures()[0]) + numberShown(game->getCountPictures()[1]);
        for (Sprite* b : game->getAnswerButtons())
            if (b->getTag() == total) {
                app->tap(AppDriver::worldCentre(b));
                return;
            }
        FAIL() << "no button shows the total " << total;
    }

    std::unique_ptr<AppDriver> app;
    GameTavo01_08* game = nullptr;
};

TEST_F(Game08Ending, TheEndingComesFiveSecondsAfterTheThirdRightAnswer) {
    shareAll();
    for (int q = 0; q < 3; ++q) {
        ASSERT_TRUE(waitForQuestion()) << q;
        answerRight();
        ASSERT_EQ(game->getCorrectCount(), q + 1);
    }
    const double answered = app->now();
    Sprite* total = game->getCountPictures()[2];

    app->advance(1.0);
    EXPECT_EQ(total->getOpacity(), 255) << "the total is in after 1 s";
    // With the first second this makes 4.8 s, just short of the 5 s the ending takes; the wait
    // below then allows up to 5.8 s.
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
