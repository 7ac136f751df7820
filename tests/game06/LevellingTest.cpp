// Game 6 from the levelling drop until the measuring layer is in: nothing the child does
// meanwhile moves a friend, whatever lands at home in between, and the measuring layer slides
// in once.
#include "Game06Steps.h"

using namespace engine;
using namespace game06;

namespace {

struct LevellingCase {
    const char* name;
    // Seated first (indices into the light friends; -1 is the heavy one), then the friend
    // dropped on the ground just before the one whose drop levels the board.
    std::vector<int> seated;
    int landing;
    int leveller;
};

void PrintTo(const LevellingCase& c, std::ostream* os) { *os << c.name; }

class Game06Levelling : public ::testing::TestWithParam<LevellingCase> {
protected:
    void SetUp() override {
        app.bootToMainMenu();
        game = launch(app);
        ASSERT_NE(game, nullptr);
    }
    size_t who(int k) { return k < 0 ? heavyIndex(game) : lightIndices(game)[static_cast<size_t>(k)]; }
    float lengthLayerX() const { return game->getLengthLayer()->convertToWorldSpace(Vec2(0, 0)).x; }

    AppDriver app;
    GameTavo01_06* game = nullptr;
};

TEST_P(Game06Levelling, AHomecomingThatLandsDuringTheLevellingTurnsNoPlayOn) {
    const LevellingCase& c = GetParam();
    for (int k : c.seated) {
        moveFriend(app, game, who(k), kOnBoard);
        ASSERT_TRUE(settle(app, game));
    }
    const size_t landing = who(c.landing);
    moveFriend(app, game, landing, kOnGround);
    const double homeward = app.now();
    moveFriend(app, game, who(c.leveller), kOnBoard);
    const double levelled = app.now();
    ASSERT_EQ(game->getBoardWeight(), GameTavo01_06::kLevelWeight);
    ASSERT_LT(levelled - homeward, 0.5) << "the homecoming still lands";

    // The homecoming lands, then the board is level and the friends cheer.
    app.advance(1.1 - (app.now() - homeward));
    EXPECT_EQ(game->getFriends()[landing]->getPosition(), game->getHomePositions()[landing]);
    ASSERT_EQ(eventsFor(app, "play", "sound/character/tamuka_yaho.mp3").size(), 1u);

    // A seated friend lifted and put straight back, as the child tries: it stays where it sits.
    const size_t seated = who(c.seated.front());
    ASSERT_TRUE(isSeated(game, seated));
    const Vec2 seat = AppDriver::worldCentre(game->getBoardFriends()[seated]);
    app.touchDown(friendPoint(game, seated));
    app.step();
    EXPECT_TRUE(game->getBoardFriends()[seated]->isVisible()) << "not lifted off the board";
    EXPECT_EQ(game->getSelectedIndex(), -1);
    app.touchMove(kOnGround);
    app.step();
    app.touchUp(kOnGround);
    app.step();
    moveFriend(app, game, seated, kOnBoard);
    EXPECT_TRUE(isSeated(game, seated));
    EXPECT_EQ(AppDriver::worldCentre(game->getBoardFriends()[seated]), seat);
    EXPECT_EQ(game->getBoardWeight(), GameTavo01_06::kLevelWeight);

    // The board takes 1 s to level; the measuring layer slides in once, 5 to 6 s after that,
    // and play starts there.
    app.advance(levelled + 5.9 - app.now());
    EXPECT_FLOAT_EQ(lengthLayerX(), W) << "still waiting off screen";
    ASSERT_TRUE(waitForPuzzle(app, game, 0, 1.2));
    EXPECT_NEAR(app.now() - levelled, 7.0, 2 * AppDriver::kFrame);
    app.advance(3.0);
    EXPECT_FLOAT_EQ(lengthLayerX(), 0.f) << "in place, not slid on";
    EXPECT_EQ(eventsFor(app, "play", "sound/character/tamuka_yaho.mp3").size(), 1u) << "one cheer";
    EXPECT_EQ(eventsFor(app, "play", "sound/game_base_7.mp3").size(), 1u);
    EXPECT_EQ(game->getUnitSlots().size(), GameTavo01_06::placeCount(game->getPuzzleOrder()[0]))
        << "the first puzzle is built once";
    size_t bubbles = 0;
    for (Node* n : game->getLengthLayer()->getChildren()) bubbles += n->getTag() == GameTavo01_06::kTagBubble;
    EXPECT_EQ(bubbles, 1u);

    // And the game plays to its end from there.
    for (int stage = 0; stage < 3; ++stage) {
        ASSERT_TRUE(waitForPuzzle(app, game, stage)) << stage;
        fillPuzzle(app, game);
    }
    EXPECT_TRUE(gameplay::waitUntil(app, [&] { return game->isEndingShown(); }, 7));
}

INSTANTIATE_TEST_SUITE_P(Drops, Game06Levelling,
                         ::testing::Values(LevellingCase{"HeavyLevelsWhileALightOneGoesHome", {0, 1}, 2, -1},
                                           LevellingCase{"LightLevelsWhileAnotherGoesHome", {-1, 0}, 1, 2}),
                         [](const ::testing::TestParamInfo<LevellingCase>& info) { return info.param.name; });

}  // namespace
