// Game 6's held friend or unit when its drag ends without a drop: the finger lifted under the
// pause menu (opened by the back key), or the touch cancelled. It goes back as from a drop
// nowhere, and the next touch, wherever it is, carries nothing.
#include "Game06Steps.h"

using namespace engine;
using namespace game06;

namespace {

// Each case starts a drag, ends it by some way other than a drop, and checks that the held thing
// is back where it came from. The fixture boots the app and launches the game, endDrag ends the
// touch, and the parameter chooses unit or friend. A unit needs a levelled board and the first
// puzzle before it can be held, while a friend can be taken at once. A second touch from the empty
// point must then move nothing, and a proper drag must still work. The last test uses its own
// driver and times the cheer against the closing of the pause menu.
const Vec2 kEmpty(150, 520);  // near no friend, no unit, no place

enum class Way { BackKeyThenLift, Cancel };
struct EndCase {
    const char* name;
    bool unit;  // the measuring unit, else a friend from the ground
    Way way;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EndCase. Without it a failed case is printed as raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class Game06DragEnd : public ::testing::TestWithParam<EndCase> {
protected:
    void SetUp() override {
        app.bootToMainMenu();
        game = launch(app);
        ASSERT_NE(game, nullptr);
    }
    // The lift must come while the menu is open, so the back key goes first and Resume last. Both
    // ways return with the game in play again. A failed ASSERT leaves only this helper, and the
    // test goes on.
    void endDrag(Way way, const Vec2& at) {
        if (way == Way::BackKeyThenLift) {
            app.keyRelease(KeyCode::BACK);
            ASSERT_TRUE(game->isPauseMenuOpen());
            app.touchUp(at);
            app.step();
            ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
        } else {
            app.touchCancel(at);
            app.step();
        }
    }

    AppDriver app;
    GameTavo01_06* game = nullptr;
};

TEST_P(Game06DragEnd, ADragEndedWithoutADropGoesBackAndTheNextTouchCarriesNothing) {
    const EndCase& c = GetParam();
    if (c.unit) {
        levelSeesaw(app, game);
        ASSERT_TRUE(waitForPuzzle(app, game, 0));
        // Both points are read before the drag moves the unit; home serves again as the pick-up
        // point at the end.
        const Vec2 home = unitPoint(game);
        const Vec2 place = placePoint(game, 0);
        app.touchDown(home);
        app.step();
        // The finger stops right on an empty place, so an end wrongly taken as a drop would fill
        // it and show.
        app.touchMove(place);
        app.step();
        // Proves the unit is in the hand; otherwise the checks that it went home would pass
        // without any drag.
        ASSERT_EQ(game->getUnitStick()->getTag(), GameTavo01_06::kTagUnitDragged);
        endDrag(c.way, place);
        EXPECT_EQ(unitPoint(game), Vec2(512, H - 550)) << "the unit is back on its band";
        EXPECT_FLOAT_EQ(game->getUnitStick()->getScale(), 1.2f);
        EXPECT_EQ(game->getUnitStick()->getTag(), GameTavo01_06::kTagUnitAtRest);

        // A hold left over from the first touch would carry the unit along here and raise the
        // count to 1.
        app.drag(kEmpty, place);
        EXPECT_EQ(unitPoint(game), Vec2(512, H - 550));
        EXPECT_EQ(game->getPlacedCount(), 0);
        EXPECT_EQ(game->getUnitSlots()[0]->getTag(), GameTavo01_06::kTagPlaceEmpty);
        app.drag(home, place);
        EXPECT_EQ(game->getPlacedCount(), 1) << "picked again, the unit fills the place";
        return;
    }

    const size_t i = lightIndices(game)[0];
    const Vec2 home = game->getHomePositions()[i];
    app.touchDown(friendPoint(game, i));
    app.step();
    app.touchMove(kOnBoard);
    app.step();
    ASSERT_EQ(game->getSelectedIndex(), static_cast<int>(i));
    endDrag(c.way, kOnBoard);
    // The selection is cleared at once, but the way home takes time, so the position is checked
    // only after 1.05 seconds.
    EXPECT_EQ(game->getSelectedIndex(), -1);
    app.advance(1.05);
    EXPECT_EQ(game->getFriends()[i]->getPosition(), home) << "landed at home";
    EXPECT_FLOAT_EQ(game->getFriends()[i]->getScale(), 1.0f);
    EXPECT_TRUE(game->getShadows()[i]->isVisible());

    app.drag(kEmpty, kOnBoard);
    EXPECT_EQ(game->getFriends()[i]->getPosition(), home);
    EXPECT_EQ(game->getBoardWeight(), 0);
    EXPECT_FALSE(isSeated(game, i));
    moveFriend(app, game, i, kOnBoard);
    EXPECT_TRUE(isSeated(game, i)) << "picked again, the friend takes a seat";
}

// Two kinds of held thing times two ways of ending give four cases. The names become part of the
// test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ways, Game06DragEnd,
                         ::testing::Values(EndCase{"FriendBackKeyThenLiftedUnderTheMenu", false, Way::BackKeyThenLift},
                                           EndCase{"FriendCancelled", false, Way::Cancel},
                                           EndCase{"UnitBackKeyThenLiftedUnderTheMenu", true, Way::BackKeyThenLift},
                                           EndCase{"UnitCancelled", true, Way::Cancel}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// Lifted off the tipped board, the friend levels it while held; let go under the pause menu,
// it goes home and the friends cheer once the menu closes, not under it.
TEST(Game06DragEndLevels, TheCheerOfABoardLevelledUnderThePauseMenuWaitsForIt) {
    AppDriver app;
    app.bootToMainMenu();
    GameTavo01_06* game = launch(app);
    ASSERT_NE(game, nullptr);
    // The light friends weigh 1 each and the heavy one 2, so this order gives 1, 2, 3, 5 and steps
    // over the level weight of 4. The heavy one after two light ones would level the board too
    // early.
    for (size_t i : lightIndices(game)) {
        moveFriend(app, game, i, kOnBoard);
        ASSERT_TRUE(settle(app, game));
    }
    moveFriend(app, game, heavyIndex(game), kOnBoard);
    ASSERT_TRUE(settle(app, game));
    ASSERT_EQ(game->getBoardWeight(), 5);

    const size_t light = lightIndices(game)[1];
    // Picking the friend up already takes its weight off: 5 - 1 = 4, level while the finger is
    // still down.
    app.touchDown(friendPoint(game, light));
    app.step();
    ASSERT_EQ(game->getBoardWeight(), GameTavo01_06::kLevelWeight);
    app.touchMove(kOnGround);
    app.step();
    app.keyRelease(KeyCode::BACK);
    ASSERT_TRUE(game->isPauseMenuOpen());
    app.touchUp(kOnGround);
    app.step();
    app.advance(2.0);
    EXPECT_TRUE(eventsFor(app, "play", "sound/character/tamuka_yaho.mp3").empty()) << "no cheer under the menu";
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    // Taken once the menu has closed, so the times below count from the resume and not from the
    // lift.
    const double resumed = app.now();
    app.step();
    const auto cheers = eventsFor(app, "play", "sound/character/tamuka_yaho.mp3");
    ASSERT_EQ(cheers.size(), 1u);
    EXPECT_NEAR(cheers[0].time - resumed, 0, 2 * AppDriver::kFrame);
    app.advance(1.05);
    EXPECT_EQ(game->getFriends()[light]->getPosition(), game->getHomePositions()[light]);
    ASSERT_TRUE(waitForPuzzle(app, game, 0));
    // The full six seconds run after the resume; the two seconds spent under the menu do not
    // shorten them.
    EXPECT_NEAR(app.now() - resumed, 6.0, 0.1);
    EXPECT_EQ(eventsFor(app, "play", "sound/character/tamuka_yaho.mp3").size(), 1u);
}

}  // namespace
