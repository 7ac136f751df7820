// Game 6's measuring puzzles and the whole game from the menu icon to the ending and back.
// The puzzle on screen is read from its object's frame, the places from their tags.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>

#include "Game06Steps.h"

using namespace engine;
using namespace game06;

namespace {

constexpr double kSlack = 2.5 * AppDriver::kFrame;

std::string narrationOf(int puzzle) { return "game_Tavo01_06/narr_2_" + std::to_string(puzzle + 1) + ".mp3"; }

class Game06Length : public ::testing::Test {
protected:
    void SetUp() override {
        app.bootToMainMenu();
        game = launch(app);
        ASSERT_NE(game, nullptr);
        levelSeesaw(app, game);
        ASSERT_TRUE(waitForPuzzle(app, game, 0));
    }
    Sprite* stick() const { return game->getUnitStick(); }
    void expectUnitAtRest() {
        EXPECT_EQ(AppDriver::worldCentre(stick()), Vec2(512, H - 550));
        EXPECT_FLOAT_EQ(stick()->getScale(), 1.2f);
        EXPECT_EQ(stick()->getTag(), GameTavo01_06::kTagUnitAtRest);
        EXPECT_EQ(stick()->getLocalZOrder(), 0);
    }
    int emptyPlaces() const {
        int n = 0;
        for (Sprite* place : game->getUnitSlots()) n += place->getTag() == GameTavo01_06::kTagPlaceEmpty;
        return n;
    }

    AppDriver app;
    GameTavo01_06* game = nullptr;
};

// The host's pleased reaction to a laid unit plays once over its idle; after it the host
// idles again (its pose keeps changing) rather than standing on the reaction's last frame.
TEST_F(Game06Length, TheHostIdlesAgainAfterReactingToAUnit) {
    SkeletonNode* host = game->getLengthHost();
    ASSERT_NE(host, nullptr);
    EXPECT_GT(gameplay::poseChangesOver(app, host, 1.0), 50) << "idling before";
    ASSERT_GT(game->getUnitSlots().size(), 1u);
    app.drag(unitPoint(game), placePoint(game, 0));
    ASSERT_EQ(game->getPlacedCount(), 1);
    app.advance(1.6);  // the reaction's 1.5 s
    EXPECT_GT(gameplay::poseChangesOver(app, host, 2.0), 100) << "standing frozen after the reaction";
    // A second unit: the same again.
    app.drag(unitPoint(game), placePoint(game, 1));
    app.advance(1.6);
    EXPECT_GT(gameplay::poseChangesOver(app, host, 1.0), 50) << "standing frozen after the second reaction";
}

// The host's animations end on their own: one on a track numbered like a game step's code
// starts no step (no closing, no puzzle check, no voice, no narration).
TEST_F(Game06Length, AHostAnimationEndingOnAnyTrackStartsNoGameStep) {
    SkeletonNode* host = game->getLengthHost();
    ASSERT_NE(host, nullptr);
    const size_t sounds = app.audio().eventsOf("play").size();
    for (int track : {GameTavo01_06::kCodeLevel, GameTavo01_06::kCodeCheckPuzzle, GameTavo01_06::kCodeClosing,
                      GameTavo01_06::kCodeFinalVoice, GameTavo01_06::kCodeNarration})
        ASSERT_TRUE(host->setAnimation(track, "2", false));
    app.advance(2.0);
    EXPECT_NE(game->getLengthLayer(), nullptr) << "the measuring scene closed";
    EXPECT_EQ(game->getStageIndex(), 0);
    EXPECT_TRUE(game->isPlayEnabled());
    EXPECT_EQ(app.audio().eventsOf("play").size(), sounds) << "a voice or narration started";
}

TEST_F(Game06Length, WrongDropsNeverFillAPlaceAndTheNearestEmptyPlaceTakesTheUnit) {
    std::set<int> seen;
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(testing::Message() << "stage " << stage);
        ASSERT_TRUE(waitForPuzzle(app, game, stage));
        const int p = puzzleShown(game);
        seen.insert(p);
        const size_t n = game->getUnitSlots().size();

        // Picking up above y = 150 never takes the unit, even dragged onto a place.
        app.drag(placePoint(game, 0), placePoint(game, 1));
        EXPECT_EQ(game->getPlacedCount(), 0);
        expectUnitAtRest();

        // Drops around the first place: within 50 it fills, farther the unit goes home.
        struct Drop {
            Vec2 offset;
            bool fills;
        };
        const Drop drops[] = {{{0, 51}, false}, {{0, -51}, false}, {{36, 36}, false}, {{-36, -36}, false},
                              {{0, 80}, false}, {{0, 50}, true}};
        for (const Drop& d : drops) {
            SCOPED_TRACE(testing::Message() << "offset " << d.offset.x << "," << d.offset.y);
            const int before = game->getPlacedCount();
            app.drag(unitPoint(game), placePoint(game, 0) + d.offset);
            EXPECT_EQ(game->getPlacedCount(), before + (d.fills ? 1 : 0));
            expectUnitAtRest();
        }
        ASSERT_EQ(game->getUnitSlots()[0]->getTag(), GameTavo01_06::kTagPlaceFilled);
        EXPECT_EQ(game->getUnitSlots()[0]->getOpacity(), 0) << "the dotted place gives way";
        ASSERT_EQ(game->getPlacedUnits().size(), 1u);
        EXPECT_EQ(AppDriver::worldCentre(game->getPlacedUnits()[0]), placePoint(game, 0));

        // A filled place takes nothing more.
        app.drag(unitPoint(game), placePoint(game, 0));
        EXPECT_EQ(game->getPlacedCount(), 1);
        EXPECT_EQ(game->getPlacedUnits().size(), 1u);

        // Between two empty places that are both within reach, the nearer one takes it.
        const Vec2 a = placePoint(game, 1), b = placePoint(game, 2);
        const Vec2 between = a + (b - a) * 0.55f;
        const bool bothInReach = between.distance(a) <= 50.f && between.distance(b) <= 50.f;
        EXPECT_EQ(bothInReach, p == 0) << "only the six-place row has places that close";
        app.drag(unitPoint(game), between);
        if (bothInReach) {
            EXPECT_EQ(game->getUnitSlots()[2]->getTag(), GameTavo01_06::kTagPlaceFilled);
            EXPECT_EQ(game->getUnitSlots()[1]->getTag(), GameTavo01_06::kTagPlaceEmpty);
        } else {
            EXPECT_EQ(game->getPlacedCount(), 1);
        }
        EXPECT_EQ(emptyPlaces(), static_cast<int>(n) - game->getPlacedCount());
        EXPECT_EQ(game->getStageIndex(), stage) << "not solved while places are empty";
        EXPECT_TRUE(game->isPlayEnabled());
        fillPuzzle(app, game);
        EXPECT_EQ(game->getStageIndex(), stage + 1);
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
}

TEST_F(Game06Length, TheFirstPlacementStopsTheNarrationOrCancelsItsPendingStart) {
    // Puzzle 1: its narration began 1 s before the slide ended; the first unit stops it.
    const int first = puzzleShown(game);
    auto started = eventsFor(app, "play", narrationOf(first));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NE(game->getNarrationId(), -1);
    app.drag(unitPoint(game), placePoint(game, 0));
    ASSERT_EQ(eventsFor(app, "stop", narrationOf(first)).size(), 1u);
    EXPECT_TRUE(eventsFor(app, "finish", narrationOf(first)).empty());
    EXPECT_EQ(game->getNarrationId(), -1);
    // Later units stop nothing more.
    app.drag(unitPoint(game), placePoint(game, 1));
    EXPECT_EQ(eventsFor(app, "stop", narrationOf(first)).size(), 1u);
    fillPuzzle(app, game);

    // Puzzle 2: a unit laid in the very frame the puzzle appears cancels the narration's start.
    ASSERT_TRUE(waitForPuzzle(app, game, 1));
    const int second = puzzleShown(game);
    ASSERT_NE(game->getActionByTag(GameTavo01_06::kTagPendingNarration), nullptr) << "not started yet";
    app.touchDown(unitPoint(game));
    app.touchMove(placePoint(game, 0));
    app.touchUp(placePoint(game, 0));
    EXPECT_EQ(game->getPlacedCount(), 1);
    EXPECT_EQ(game->getActionByTag(GameTavo01_06::kTagPendingNarration), nullptr);
    app.advance(5.0);
    EXPECT_TRUE(eventsFor(app, "play", narrationOf(second)).empty()) << "it never starts";
    fillPuzzle(app, game);

    // Puzzle 3: started at once, stopped by the first unit.
    ASSERT_TRUE(waitForPuzzle(app, game, 2));
    const int third = puzzleShown(game);
    app.step();
    ASSERT_EQ(eventsFor(app, "play", narrationOf(third)).size(), 1u);
    app.drag(unitPoint(game), placePoint(game, 0));
    EXPECT_EQ(eventsFor(app, "stop", narrationOf(third)).size(), 1u);
}

// The whole game from the icon to a new main menu, with the seesaw levelled three ways and the
// places filled in an order the seed picks; everything else is read from the scene.
class Game06Playthrough : public ::testing::TestWithParam<unsigned> {};

TEST_P(Game06Playthrough, FromTheIconThroughThreePuzzlesToTheEndingAndBack) {
    AppDriver app;
    app.bootToMainMenu();
    GameTavo01_06* game = launch(app);
    ASSERT_NE(game, nullptr);
    std::mt19937 pick(GetParam());
    levelSeesawBy(app, game, static_cast<int>(GetParam() % 3));
    const double levelledAt = app.now();
    ASSERT_TRUE(waitForPuzzle(app, game, 0));
    EXPECT_NEAR(app.now() - levelledAt, 6.0, 1.2) << "the lengths slide in after the level";

    std::vector<int> order;
    double solvedAt = 0;
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(testing::Message() << "stage " << stage);
        ASSERT_TRUE(waitForPuzzle(app, game, stage));
        if (stage > 0) {
            EXPECT_NEAR(app.now() - solvedAt, 5.0, 0.1) << "the next puzzle 5 s after solving";
        }
        const int p = puzzleShown(game);
        ASSERT_GE(p, 0);
        EXPECT_EQ(p, game->getPuzzleOrder()[static_cast<size_t>(stage)]);
        order.push_back(p);
        const size_t n = game->getUnitSlots().size();
        EXPECT_EQ(n, GameTavo01_06::placeCount(p));

        // Fill the places in a seed-picked order; the voice counts 1..n whatever the order.
        std::vector<size_t> places(n);
        for (size_t i = 0; i < n; ++i) places[i] = i;
        std::shuffle(places.begin(), places.end(), pick);
        const size_t from = app.audio().events().size();
        for (size_t k = 0; k < n; ++k) {
            const Vec2 target = placePoint(game, places[k]);
            app.drag(unitPoint(game), target);
            // The last unit solves the puzzle, and its places go at once.
            if (k + 1 < n) {
                EXPECT_EQ(game->getUnitSlots()[places[k]]->getTag(), GameTavo01_06::kTagPlaceFilled);
                EXPECT_EQ(game->getPlacedCount(), static_cast<int>(k + 1));
                EXPECT_TRUE(game->isPlayEnabled());
            }
        }
        solvedAt = app.now();
        std::vector<int> expected;
        for (size_t k = 1; k <= n; ++k) expected.push_back(static_cast<int>(k));
        EXPECT_EQ(countsSince(app, from), expected);
        EXPECT_FALSE(game->isPlayEnabled());
        EXPECT_EQ(game->getStageIndex(), stage + 1);
        SkeletonNode* host = game->getLengthHost();
        ASSERT_NE(host, nullptr);
        ASSERT_NE(host->getCurrent(0), nullptr);
        EXPECT_EQ(host->getCurrent(0)->animation->name, "2") << "the host dances";
    }
    EXPECT_EQ(std::set<int>(order.begin(), order.end()), (std::set<int>{0, 1, 2})) << "each puzzle once";

    // After the third: the looping voice at 1 s, the ending at 5 s.
    app.advance(1.05);
    auto voice = eventsFor(app, "play", "sound/character/tavo_smile.mp3");
    ASSERT_FALSE(voice.empty());
    EXPECT_TRUE(voice.back().loop);
    EXPECT_NEAR(voice.back().time - solvedAt, 1.0, kSlack);
    app.advance(5.0 - 1.05 - 0.1);
    EXPECT_FALSE(game->isEndingShown());
    app.advance(0.2);
    ASSERT_TRUE(game->isEndingShown());
    EXPECT_EQ(game->getLengthLayer(), nullptr);
    EXPECT_TRUE(game->getFriends().empty());
    EXPECT_EQ(plays(app, "sound/end.mp3"), 1u);
    MainScene* menu = gameplay::leaveEnding(app, game);
    ASSERT_NE(menu, nullptr) << "a new main menu";
    EXPECT_EQ(plays(app, "sound/back.mp3"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Game06Playthrough, ::testing::Values(1u, 2u, 3u, 7u, 11u, 12u));

}  // namespace
