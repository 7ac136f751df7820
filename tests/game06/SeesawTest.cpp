// Game 6's seesaw, played from the main menu like a child would: which friend is heavy is read
// from the scene (the friends' tags), never from a fixed random seed.
#include <algorithm>
#include <set>

#include "Game06Steps.h"

using namespace engine;
using namespace game06;

namespace {

class Game06Seesaw : public ::testing::Test {
protected:
    void SetUp() override {
        app.bootToMainMenu();
        ASSERT_NE(MainScene::gameFactory(kLaunchIndex), nullptr) << "the menu's table starts game 6";
        game = launch(app);
        ASSERT_NE(game, nullptr);
    }
    float angle() const { return game->getBoard()->getRotation(); }
    // Where friend i's board copy sits on screen.
    Vec2 copyPoint(size_t i) const { return AppDriver::worldCentre(game->getBoardFriends()[i]); }
    void takeAllOff() {
        // The heavy friend first, so that no step on the way levels the board.
        const size_t heavy = heavyIndex(game);
        if (isSeated(game, heavy)) moveFriend(app, game, heavy, kOnGround);
        for (size_t i : lightIndices(game))
            if (isSeated(game, i)) moveFriend(app, game, i, kOnGround);
        settle(app, game);
    }

    AppDriver app;
    GameTavo01_06* game = nullptr;
};

TEST_F(Game06Seesaw, StartsWithThreeLightFriendsAndOneHeavyOnTheGround) {
    const auto& names = game->getNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.begin() + 4),
              (std::set<std::string>{"vesto", "tavo", "nessa", "lirra"}));
    EXPECT_EQ(std::set<std::string>(names.begin() + 4, names.end()), (std::set<std::string>{"kuno", "zoppelle"}));
    ASSERT_EQ(game->getFriends().size(), 4u);
    ASSERT_EQ(lightIndices(game).size(), 3u);
    EXPECT_EQ(heavyIndex(game), 3u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(game->friendKey(i), names[i < 3 ? i : 4]);
        EXPECT_FALSE(game->getBoardFriends()[i]->isVisible()) << i;
    }
    EXPECT_FLOAT_EQ(angle(), -10.f) << "the left end, with its two riders, is down";
    EXPECT_EQ(game->getBoardWeight(), 0);
    EXPECT_TRUE(game->isSeesawPhase());

    // The narration 2 s after play began.
    auto music = eventsFor(app, "play", "sound/play0.mp3");
    auto narration = eventsFor(app, "play", "game_Tavo01_06/narr_1.mp3");
    ASSERT_EQ(music.size(), 1u);
    app.advance(2.0);
    narration = eventsFor(app, "play", "game_Tavo01_06/narr_1.mp3");
    ASSERT_EQ(narration.size(), 1u);
    EXPECT_NEAR(narration[0].time - music[0].time, 2.0, 2.5 * AppDriver::kFrame);
}

// Seatings that do not level the board, each from an empty board: the weight, and where the
// board comes to rest.
TEST_F(Game06Seesaw, OnlyTheHeavyFriendWithTwoLightOnesLevelsTheBoard) {
    struct Case {
        const char* what;
        int lights;
        bool heavy;
        int weight;
        float rest;
    };
    const Case cases[] = {
        {"one light friend", 1, false, 1, -10.f},
        {"two light friends", 2, false, 2, -10.f},
        {"three light friends", 3, false, 3, -10.f},
        {"the heavy friend alone", 0, true, 2, -10.f},
        {"the heavy friend and a light one", 1, true, 3, -10.f},
        {"all four", 3, true, 5, 10.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<size_t> lights = lightIndices(game);
        // The heavy friend goes last so that no step on the way levels the board.
        for (int k = 0; k < c.lights; ++k) {
            moveFriend(app, game, lights[static_cast<size_t>(k)], kOnBoard);
            EXPECT_TRUE(isSeated(game, lights[static_cast<size_t>(k)]));
            ASSERT_TRUE(settle(app, game));
        }
        if (c.heavy) {
            moveFriend(app, game, heavyIndex(game), kOnBoard);
            ASSERT_TRUE(settle(app, game));
        }
        EXPECT_EQ(game->getBoardWeight(), c.weight);
        EXPECT_EQ(game->getPlacedCount(), c.lights + (c.heavy ? 1 : 0));
        EXPECT_FLOAT_EQ(angle(), c.rest);
        app.advance(7.0);
        EXPECT_TRUE(game->isSeesawPhase()) << "nothing moves on";
        EXPECT_FLOAT_EQ(game->getLengthLayer()->getPositionX(), W);
        EXPECT_EQ(plays(app, "sound/character/tamuka_yaho.mp3"), 0u);
        takeAllOff();
        EXPECT_EQ(game->getBoardWeight(), 0);
        EXPECT_FLOAT_EQ(angle(), -10.f);
    }

    // The heavy friend between two light ones: level, cheers, and the lengths slide in.
    std::vector<size_t> lights = lightIndices(game);
    const size_t heavy = heavyIndex(game);
    moveFriend(app, game, lights[2], kOnBoard);
    settle(app, game);
    moveFriend(app, game, heavy, kOnBoard);
    settle(app, game);
    moveFriend(app, game, lights[0], kOnBoard);
    const double levelledAt = app.now();
    EXPECT_EQ(game->getBoardWeight(), 4);
    EXPECT_FALSE(game->isPlayEnabled());
    app.advance(1.05);
    EXPECT_FLOAT_EQ(angle(), 0.f);
    EXPECT_EQ(plays(app, "sound/character/tamuka_yaho.mp3"), 1u);
    EXPECT_EQ(plays(app, "sound/character/grum_yaho.mp3"), 1u);
    EXPECT_EQ(plays(app, "sound/character/" + game->getNames()[4] + "_yaho.mp3"), 1u);
    for (SkeletonNode* rider : {game->getRider1(), game->getRider2()}) {
        ASSERT_NE(rider->getCurrent(0), nullptr);
        EXPECT_EQ(rider->getCurrent(0)->animation->name, "2") << "the riders cheer";
    }
    ASSERT_TRUE(waitForPuzzle(app, game, 0));
    EXPECT_NEAR(app.now() - levelledAt, 1.0 + 6.0, 0.1) << "the lengths slide in 5..6 s after the board levelled";
    EXPECT_EQ(game->getSeesawLayer(), nullptr) << "the seesaw's layer is gone";
}

TEST_F(Game06Seesaw, AllFourTipTheBoardAndTakingALightFriendOffLevelsItWhenItLands) {
    std::vector<size_t> lights = lightIndices(game);
    for (size_t i : lights) {
        moveFriend(app, game, i, kOnBoard);
        settle(app, game);
    }
    moveFriend(app, game, heavyIndex(game), kOnBoard);
    ASSERT_TRUE(settle(app, game));
    EXPECT_EQ(game->getBoardWeight(), 5);
    EXPECT_FLOAT_EQ(angle(), 10.f) << "tipped the other way";

    // Taken off and put back on: tipped again, nothing moves on.
    const size_t light = lights[1];
    moveFriend(app, game, light, kOnBoard);
    ASSERT_TRUE(settle(app, game));
    EXPECT_EQ(game->getBoardWeight(), 5);
    EXPECT_FLOAT_EQ(angle(), 10.f);

    // Lifted off: the board levels while the friend is still held.
    const Vec2 from = friendPoint(game, light);
    app.touchDown(from);
    app.step();
    EXPECT_EQ(game->getSelectedIndex(), static_cast<int>(light));
    EXPECT_EQ(game->getBoardWeight(), 4);
    EXPECT_FALSE(game->getBoardFriends()[light]->isVisible());
    app.advance(1.05);
    EXPECT_FLOAT_EQ(angle(), 0.f);
    EXPECT_TRUE(game->isSeesawPhase()) << "not while the friend is in the air";
    EXPECT_EQ(plays(app, "sound/character/tamuka_yaho.mp3"), 0u);

    // Let go on the ground: it lands at home and the game moves on.
    app.touchMove(kOnGround);
    app.step();
    app.touchUp(kOnGround);
    const double landedAt = app.now();
    EXPECT_EQ(plays(app, "sound/character/tamuka_yaho.mp3"), 1u);
    EXPECT_FALSE(game->isPlayEnabled()) << "no friend moves during the change";

    // Lifting another friend off and putting it back would level the board a second time.
    const size_t other = lights[0];
    moveFriend(app, game, other, kOnGround);
    EXPECT_TRUE(isSeated(game, other));
    moveFriend(app, game, other, kOnBoard);
    EXPECT_EQ(game->getBoardWeight(), 4);
    app.advance(1.05 - (app.now() - landedAt));
    EXPECT_EQ(game->getFriends()[light]->getPosition(), game->getHomePositions()[light]);
    EXPECT_TRUE(game->getShadows()[light]->isVisible());

    ASSERT_TRUE(waitForPuzzle(app, game, 0));
    EXPECT_NEAR(app.now() - landedAt, 6.0, 0.1);
    EXPECT_FLOAT_EQ(game->getLengthLayer()->getPositionX(), 0.f) << "slid in once";
    EXPECT_EQ(plays(app, "sound/character/tamuka_yaho.mp3"), 1u);
}

// How things move where the child looks, frame by frame: a friend let go on the ground
// drops 20 points home with a bounce; a seated friend's copy drops 20 points into its seat
// with a bounce; a board left one short of level falls back to rest over 2 s.
TEST_F(Game06Seesaw, LandingsBounceAndTheBoardFallsBackOverTwoSeconds) {
    // Heights above where it ends, each frame of a 1 s landing.
    auto landing = [&](Node* n) {
        std::vector<float> ys;
        for (int f = 0; f < 62; ++f) {
            ys.push_back(n->getPositionY());
            app.step();
        }
        for (float& y : ys) y -= n->getPositionY();
        return ys;
    };
    auto expectBounced = [](const std::vector<float>& h) {
        EXPECT_NEAR(h[0], 20.f, 0.5f) << "it starts 20 points above";
        EXPECT_LT(*std::min_element(h.begin() + 16, h.begin() + 26), 0.5f) << "down by 0.4 s";
        EXPECT_GT(*std::max_element(h.begin() + 26, h.begin() + 45), 3.f) << "and bounces up";
    };
    std::vector<size_t> lights = lightIndices(game);
    const size_t light = lights[0];
    moveFriend(app, game, light, kOnGround);
    {
        SCOPED_TRACE("home");
        expectBounced(landing(game->getFriends()[light]));
    }
    EXPECT_EQ(game->getFriends()[light]->getPosition(), game->getHomePositions()[light]);
    ASSERT_TRUE(settle(app, game));
    moveFriend(app, game, light, kOnBoard);
    {
        SCOPED_TRACE("the seat, in the board's own space");
        expectBounced(landing(game->getBoardFriends()[light]));
    }
    ASSERT_TRUE(settle(app, game));

    // One short of level after all four: the board falls back to rest over 2 s, bouncing.
    for (size_t i : {lights[1], lights[2], heavyIndex(game)}) {
        moveFriend(app, game, i, kOnBoard);
        ASSERT_TRUE(settle(app, game));
    }
    ASSERT_FLOAT_EQ(angle(), 10.f);
    moveFriend(app, game, heavyIndex(game), kOnGround);
    EXPECT_EQ(game->getBoardWeight(), 3);
    app.advance(1.0);
    EXPECT_GT(angle(), -8.f) << "still on its way at 1 s";
    EXPECT_LT(angle(), 0.f);
    app.advance(1.05);
    EXPECT_FLOAT_EQ(angle(), -10.f);
}

TEST_F(Game06Seesaw, FriendsDroppedOutsideTheBoardGoHomeAndSeatsFillFromTheLowest) {
    // The drop area's edges: inside seats, one point beyond goes home.
    struct Drop {
        Vec2 at;
        bool seats;
    };
    const Drop drops[] = {{{470, 400}, true},  {{469, 400}, false}, {{830, 400}, true},  {{831, 400}, false},
                          {{650, 300}, true},  {{650, 299}, false}, {{650, 500}, true},  {{650, 501}, false},
                          {{100, 500}, false}, {{900, 350}, false}};
    const size_t light = lightIndices(game)[0];
    for (const Drop& d : drops) {
        SCOPED_TRACE(testing::Message() << "drop at " << d.at.x << "," << d.at.y);
        moveFriend(app, game, light, d.at);
        EXPECT_EQ(isSeated(game, light), d.seats);
        EXPECT_EQ(game->getSelectedIndex(), -1);
        if (d.seats) {
            EXPECT_EQ(game->getBoardWeight(), 1);
            EXPECT_FALSE(game->getFriends()[light]->isVisible());
            EXPECT_TRUE(game->getBoardFriends()[light]->isVisible());
            EXPECT_FALSE(game->getShadows()[light]->isVisible());
            settle(app, game);
            // Lifted from its seat and dropped outside: home again, wherever it came from.
            moveFriend(app, game, light, kOnGround);
        }
        ASSERT_TRUE(settle(app, game));
        EXPECT_EQ(game->getBoardWeight(), 0);
        EXPECT_EQ(game->getFriends()[light]->getPosition(), game->getHomePositions()[light]);
        EXPECT_FLOAT_EQ(game->getFriends()[light]->getScale(), 1.0f);
        EXPECT_TRUE(game->getFriends()[light]->isVisible());
        EXPECT_TRUE(game->getShadows()[light]->isVisible());
        EXPECT_FLOAT_EQ(game->getShadows()[light]->getScale(), 1.0f);
        EXPECT_FALSE(game->getBoardFriends()[light]->isVisible());
    }

    // Two friends take seats 0 and 1; the first leaves; the next drop takes seat 0 again.
    std::vector<size_t> lights = lightIndices(game);
    moveFriend(app, game, lights[0], kOnBoard);
    settle(app, game);
    moveFriend(app, game, lights[1], kOnBoard);
    settle(app, game);
    EXPECT_EQ(game->getFriends()[lights[0]]->getTag(), 1 + 10);
    EXPECT_EQ(game->getFriends()[lights[1]]->getTag(), 1 + 20);
    moveFriend(app, game, lights[0], kOnGround);
    settle(app, game);
    EXPECT_EQ(game->getBoardSlots()[0].mark, GameTavo01_06::kSeatFree);
    EXPECT_EQ(game->getBoardSlots()[1].mark, GameTavo01_06::kSeatTaken);
    moveFriend(app, game, lights[2], kOnBoard);
    EXPECT_EQ(game->getFriends()[lights[2]]->getTag(), 1 + 10);
    EXPECT_EQ(game->getBoardSlots()[0].mark, GameTavo01_06::kSeatTaken);
    settle(app, game);
    // On the board it sits on seat 0, turned with the board about the stand.
    const Vec2 stand(449, H - 319);
    const Vec2 seat0(567, H - 321);
    EXPECT_NEAR(copyPoint(lights[2]).distance(stand), seat0.distance(stand), 0.5f);
    EXPECT_LT(copyPoint(lights[2]).distance(seat0), copyPoint(lights[1]).distance(seat0));
}

TEST_F(Game06Seesaw, OnlyTheFirstFingerDragsAndACancelledTouchLeavesThePlayGoing) {
    std::vector<size_t> lights = lightIndices(game);
    // A second finger is refused.
    app.touchDown(friendPoint(game, lights[0]), 1);
    app.step();
    EXPECT_EQ(game->getSelectedIndex(), -1);
    app.touchMove(kOnBoard, 1);
    app.touchUp(kOnBoard, 1);
    app.step();
    EXPECT_EQ(game->getBoardWeight(), 0);

    // A second finger during a drag moves nothing.
    const Vec2 from = friendPoint(game, lights[1]);
    app.touchDown(from);
    app.step();
    ASSERT_EQ(game->getSelectedIndex(), static_cast<int>(lights[1]));
    app.touchMove(Vec2(600, 300));
    const Vec2 held = game->getFriends()[lights[1]]->getPosition();
    EXPECT_NEAR(held.x, 600.f, 0.01f);
    EXPECT_NEAR(held.y, 300.f - 0.45f * game->friendHeight(lights[1]), 0.01f) << "held by its middle";
    EXPECT_EQ(game->getFriends()[lights[1]]->getLocalZOrder(), 2);
    EXPECT_FLOAT_EQ(game->getFriends()[lights[1]]->getScale(), 0.9f);
    app.touchDown(kOnGround, 1);
    app.touchMove(Vec2(100, 100), 1);
    app.touchUp(Vec2(100, 100), 1);
    EXPECT_EQ(game->getFriends()[lights[1]]->getPosition(), held);
    app.touchUp(kOnBoard);
    EXPECT_TRUE(isSeated(game, lights[1]));
    settle(app, game);

    // A cancelled drag sends the friend home; the game goes on.
    app.touchDown(friendPoint(game, lights[2]));
    app.step();
    app.touchMove(Vec2(300, 350));
    app.touchCancel(Vec2(300, 350));
    app.step();
    EXPECT_EQ(game->getBoardWeight(), 1);
    EXPECT_TRUE(game->isPlayEnabled());
    moveFriend(app, game, lights[2], kOnBoard);
    EXPECT_TRUE(isSeated(game, lights[2]));
    settle(app, game);
    moveFriend(app, game, heavyIndex(game), kOnBoard);
    EXPECT_EQ(game->getBoardWeight(), 4);
    EXPECT_TRUE(waitForPuzzle(app, game, 0));
}

}  // namespace
