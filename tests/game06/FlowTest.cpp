// Game 6 around its play: where things are at each stage, the pause menu, the back key and the
// background at each stage, sound off, and screenshots for a person to look at.
#include <functional>

#include "AppDelegate.h"
#include "Game06Steps.h"
#include "Util.h"
#include "services/UserDefault.h"

using namespace engine;
using namespace game06;

namespace {

// Plays the game from launch to ending through the app driver and checks layout, interruptions,
// sound and screenshots on the way. The layout test describes the expected nodes as rows and hands
// them to checkRows, which looks each one up when it is checked. The interruption tests call one
// helper at many moments of a run, and it compares the moving parts before and after a wait.
// Stages follow a fixed order: the seesaw must be level before a puzzle appears, and three puzzles
// must be filled before the ending. Each test boots its own driver, and settings must be written
// before that boot.
Sprite* spriteWithFrame(Node* root, const std::string& frame) {
    SpriteFrame* wanted = SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
    Sprite* found = nullptr;
    // The walk does not stop at a match, so the test of found keeps the first one from being
    // replaced by a later sprite with the same frame.
    root->enumerateDescendants([&](Node* n) {
        auto* s = dynamic_cast<Sprite*>(n);
        if (!found && s && s->isFrameDisplayed(wanted)) found = s;
    });
    return found;
}

// The node is a function, not a pointer, so a row can be written before its node is looked up, and
// a missing node fails under the row's own name.
struct Row {
    std::string what;
    std::function<Node*()> node;
    Vec2 at;  // the middle of its box, on screen
    int z;
    int tag;
    std::string frame;  // empty: not a frame sprite
};

// A missing node ends the whole check, since ASSERT returns from here, and later rows go
// unchecked. Wrong positions, orders or tags only add failures, and the next row is still looked
// at.
void checkRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Node* n = r.node();
        ASSERT_NE(n, nullptr);
        const Vec2 at = AppDriver::worldCentre(n);
        EXPECT_NEAR(at.x, r.at.x, 0.01f);
        EXPECT_NEAR(at.y, r.at.y, 0.01f);
        EXPECT_EQ(n->getLocalZOrder(), r.z);
        EXPECT_EQ(n->getTag(), r.tag);
        if (!r.frame.empty()) {
            auto* s = dynamic_cast<Sprite*>(n);
            ASSERT_NE(s, nullptr);
            EXPECT_TRUE(s->isFrameDisplayed(SpriteFrameCache::getInstance()->getSpriteFrameByName(r.frame)));
        }
    }
}

TEST(Game06Layout, WhereThingsAreAtEachStage) {
    AppDriver app;
    app.bootToMainMenu();
    GameTavo01_06* game = launch(app);
    ASSERT_NE(game, nullptr);
    Layer* seesaw = game->getSeesawLayer();
    const int none = -1;

    // The seesaw at the start.
    std::vector<Row> rows = {
        {"seesaw layer, on the window", [&] { return seesaw; }, {W / 2, H / 2}, 1, none, ""},
        {"length layer, one screen to the right", [&] { return game->getLengthLayer(); }, {W * 1.5f, H / 2}, 0, none,
         ""},
        {"bubble", [&] { return seesaw->getChildByTag(GameTavo01_06::kTagBubble); }, {0, 0}, 10, 100, ""},
        {"stand, back", [&] { return spriteWithFrame(seesaw, "seesaw_a_1.png"); }, {449, H - 344}, 0, none,
         "seesaw_a_1.png"},
        {"board", [&] { return game->getBoard(); }, {449, H - 319}, 0, none, "seesaw_a_2.png"},
        {"stand, front", [&] { return spriteWithFrame(seesaw, "seesaw_a_3.png"); }, {449, H - 369}, 1, none,
         "seesaw_a_3.png"},
    };
    // Heights are written as H minus a distance from the top, because y grows upwards here.
    const Vec2 homes[4] = {{567, H - 571}, {682, H - 554}, {793, H - 537}, {923, H - 505}};
    for (size_t i = 0; i < 4; ++i) {
        // The index is captured by value, as the functions run in checkRows after this loop has
        // ended. Before seating, a friend's tag is its bare weight: 1 for the first three, 2 for
        // the last.
        rows.push_back({"friend " + std::to_string(i), [&, i] { return game->getFriends()[i]; }, homes[i], 1,
                        i < 3 ? 1 : 2, ""});
        rows.push_back({"shadow " + std::to_string(i), [&, i] { return game->getShadows()[i]; }, homes[i], 0, none,
                        "shadow_" + game->friendKey(i) + ".png"});
    }
    checkRows(rows);
    EXPECT_FLOAT_EQ(game->getBoard()->getRotation(), -10.f);
    // The copies on the board exist from the start but stay hidden until their friend is seated.
    for (size_t i = 0; i < 4; ++i) {
        SkeletonNode* copy = game->getBoardFriends()[i];
        EXPECT_FALSE(copy->isVisible());
        EXPECT_NEAR(copy->getBoundingBox().size.height, 0.8f * game->getFriends()[i]->getBoundingBox().size.height,
                    0.01f)
            << "the board copies are drawn at 0.8";
    }

    // Level: the riders on the left end, the three friends on seats 0..2 of the right end.
    levelSeesaw(app, game);
    app.advance(1.05);
    ASSERT_FLOAT_EQ(game->getBoard()->getRotation(), 0.f);
    rows = {
        {"rider 1", [&] { return game->getRider1(); }, {253, H - 321}, 0, none, ""},
        {"rider 2", [&] { return game->getRider2(); }, {150, H - 321}, 0, none, ""},
    };
    const float seatX[4] = {567, 630, 696, 771};
    for (size_t i = 0; i < 4; ++i) {
        const int tag = game->getFriends()[i]->getTag();
        // A tag below the step means the friend has no seat. Otherwise the tag holds seat and
        // weight together: with a step of S, seat 2 and weight 1 make 3S + 1, and dividing by S
        // and taking off 1 gives seat 2 again.
        if (tag < GameTavo01_06::kSeatTagStep) continue;
        const int seat = tag / GameTavo01_06::kSeatTagStep - 1;
        rows.push_back({"seated copy " + std::to_string(i), [&, i] { return game->getBoardFriends()[i]; },
                        {seatX[seat], H - 321}, seat, GameTavo01_06::weightOf(tag), ""});
    }
    // Two riders and three seated friends. Friends without a seat are skipped above, so only this
    // count would notice one missing.
    EXPECT_EQ(rows.size(), 5u);
    checkRows(rows);

    // The first length puzzle, slid in.
    ASSERT_TRUE(waitForPuzzle(app, game, 0));
    app.advance(1.0);
    Layer* length = game->getLengthLayer();
    // Which of the three puzzles comes first is not assumed. Its index picks the letter in the
    // frame names and the expected numbers: index 1 gives length_b_1.png and four places.
    const int p = puzzleShown(game);
    ASSERT_GE(p, 0);
    const std::string c(1, static_cast<char>('a' + p));
    rows = {
        {"bubble", [&] { return length->getChildByTag(GameTavo01_06::kTagBubble); }, {0, 0}, 10, 100, ""},
        {"host", [&] { return game->getLengthHost(); }, {127, H - 278}, 0, none, ""},
        {"unit", [&] { return game->getUnitStick(); }, {512, H - 550}, 0, 4, "length_" + c + "_1.png"},
        {"object", [&] { return length->getChildByTag(GameTavo01_06::kTagObject); },
         GameTavo01_06::objectPosition(p, H), 0, 3000, "length_" + c + "_3.png"},
    };
    // One list for each puzzle, with six, four and three places. Its size is also the number of
    // places the game must have made.
    const std::vector<std::vector<float>> placeX = {
        {396, 482, 567, 652, 737, 822}, {399, 540, 681, 821}, {456, 604, 753}};
    const float placeY[3] = {H - 369, H - 337, H - 341};
    const Vec2 objects[3] = {{609, H - 200}, {610, H - 189}, {605, H - 193}};
    // The object's row above takes its position from the game's own function, so this pins that
    // function to fixed numbers.
    EXPECT_EQ(GameTavo01_06::objectPosition(p, H), objects[p]);
    ASSERT_EQ(game->getUnitSlots().size(), placeX[static_cast<size_t>(p)].size());
    for (size_t i = 0; i < game->getUnitSlots().size(); ++i)
        rows.push_back({"place " + std::to_string(i), [&, i] { return game->getUnitSlots()[i]; },
                        {placeX[static_cast<size_t>(p)][i], placeY[p]}, 0, 1, "length_" + c + "_2.png"});
    checkRows(rows);
    // The band is 118 high and sits on the bottom edge, so its centre is at 59. Opacity 153 of 255
    // is 60 percent.
    auto* band = dynamic_cast<LayerColor*>(length->getChildByTag(GameTavo01_06::kTagBand));
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->getContentSize(), Size(W, 118));
    EXPECT_EQ(AppDriver::worldCentre(band), Vec2(W / 2, 59)) << "along the bottom";
    EXPECT_EQ(band->getOpacity(), 153);
    EXPECT_FLOAT_EQ(game->getUnitStick()->getScale(), 1.2f);
    EXPECT_EQ(game->getUnitStick()->getOpacity(), 255);

    // The unit in the hand.
    app.touchDown(unitPoint(game));
    app.touchMove(Vec2(300, 300));
    app.step();
    // In the hand the unit changes its order from 0 to 1, its tag from 4 to 3 and its scale from
    // 1.2 to 1.0.
    checkRows({{"unit held", [&] { return game->getUnitStick(); }, {300, 300}, 1, 3, "length_" + c + "_1.png"}});
    EXPECT_FLOAT_EQ(game->getUnitStick()->getScale(), 1.0f);
    app.touchUp(Vec2(300, 300));
}

// Opens the pause menu (button or back key) or sends the app to the background for two
// seconds, checks that nothing moved meanwhile, and comes back.
enum class Break { PauseButton, BackKey, Background };

// Can be called at any stage before the ending, play enabled or not. The background way returns
// early, as it opens no menu to check. A failed ASSERT leaves only this helper.
void interrupt(AppDriver& app, GameTavo01_06* game, Break how) {
    SCOPED_TRACE(how == Break::PauseButton ? "pause button" : how == Break::BackKey ? "back key" : "background");
    // Parts that do not exist at this stage are left out, except the length layer, which counts as
    // 0. Whole lists are compared, so a part that appears or vanishes during the break fails as
    // well.
    auto snapshot = [&] {
        std::vector<float> v = {game->getLengthLayer() ? game->getLengthLayer()->getPositionX() : 0.f};
        if (game->getSeesawLayer()) v.push_back(game->getSeesawLayer()->getPositionX());
        if (game->getBoard()) v.push_back(game->getBoard()->getRotation());
        if (game->getUnitStick()) v.push_back(game->getUnitStick()->getOpacity());
        return v;
    };
    // Kept to compare after the resume: a break taken while play is off, as between puzzles, must
    // not switch it on.
    const bool play = game->isPlayEnabled();
    if (how == Break::Background) {
        AppDelegate::current()->applicationDidEnterBackground();
        // Taken after the app has gone to the background, so that only the two seconds away are
        // compared.
        const auto before = snapshot();
        app.advance(2.0);
        EXPECT_EQ(snapshot(), before);
        AppDelegate::current()->applicationWillEnterForeground();
        return;
    }
    if (how == Break::PauseButton) {
        app.tap(gameplay::pauseButtonPoint());
    } else {
        app.keyRelease(KeyCode::BACK);
        app.keyRelease(KeyCode::BACK);  // a second press changes nothing
    }
    ASSERT_TRUE(game->isPauseMenuOpen());
    // Exactly one node at the menu's order shows that the second press neither stacked another
    // menu nor closed the first.
    EXPECT_EQ(app.findAll([](Node* n) { return n->getLocalZOrder() == GameScene::kZPauseMenu; }).size(), 1u);
    const auto before = snapshot();
    app.advance(2.0);
    EXPECT_EQ(snapshot(), before);
    // A touch on the game while paused does nothing.
    const int placed = game->getPlacedCount();
    const int weight = game->getBoardWeight();
    app.tap(Vec2(600, 100));
    EXPECT_EQ(game->getPlacedCount(), placed);
    EXPECT_EQ(game->getBoardWeight(), weight);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    EXPECT_FALSE(game->isPauseMenuOpen());
    EXPECT_EQ(game->isPlayEnabled(), play);
}

class Game06Interrupts : public ::testing::TestWithParam<Break> {};

// One run passes through the whole game, so a break that upset a timer or a slide would also show
// in a later stage that never arrives.
TEST_P(Game06Interrupts, AtEachStageTheGameGoesOnAfterwards) {
    const Break how = GetParam();
    AppDriver app;
    app.bootToMainMenu();
    GameTavo01_06* game = launch(app);
    ASSERT_NE(game, nullptr);
    interrupt(app, game, how);  // the seesaw, before any friend moved

    std::vector<size_t> lights = lightIndices(game);
    moveFriend(app, game, lights[0], kOnBoard);
    app.advance(0.2);
    interrupt(app, game, how);  // the board in its wobble
    ASSERT_TRUE(settle(app, game));
    // One light friend weighs 1, too little to move the board from its starting tilt of -10
    // degrees.
    EXPECT_FLOAT_EQ(game->getBoard()->getRotation(), -10.f);

    moveFriend(app, game, lights[1], kOnBoard);
    settle(app, game);
    moveFriend(app, game, heavyIndex(game), kOnBoard);
    // The heavy friend makes 1 + 1 + 2 = 4 and levels the board; the puzzle is up about six
    // seconds after that, so 5.5 falls inside the slide.
    app.advance(5.5);
    interrupt(app, game, how);  // the layers half way through their slide
    ASSERT_TRUE(waitForPuzzle(app, game, 0));
    EXPECT_FLOAT_EQ(game->getLengthLayer()->getPositionX(), 0.f);

    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(testing::Message() << "stage " << stage);
        ASSERT_TRUE(waitForPuzzle(app, game, stage));
        app.drag(unitPoint(game), placePoint(game, 0));
        interrupt(app, game, how);  // a puzzle under way, the placed unit fading in
        // A cancelled drag sends the unit back to its band; the next drag picks it again.
        app.touchDown(unitPoint(game));
        app.touchMove(Vec2(500, 300));
        app.touchCancel(Vec2(500, 300));
        app.step();
        // One place was filled before the break, so this fills what is left and the stage number
        // goes up by one.
        fillPuzzle(app, game);
        EXPECT_EQ(game->getStageIndex(), stage + 1);
        // After the third puzzle the ending follows, so there is no gap between puzzles to
        // interrupt.
        if (stage < 2) {
            app.advance(2.5);
            interrupt(app, game, how);  // between puzzles
        }
    }
    app.advance(0.5);
    interrupt(app, game, how);  // waiting for the ending
    ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->isEndingShown(); }, 6));

    // The ending: the back key waits for its button, then leaves like it.
    app.keyRelease(KeyCode::BACK);
    EXPECT_FALSE(game->isPauseMenuOpen());
    EXPECT_FALSE(game->isLeaving());
    ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->isEndingEnabled(); }, 4));
    app.keyRelease(KeyCode::BACK);
    EXPECT_TRUE(game->isLeaving());
    // The game pointer is not used from here on, because leaving replaces its scene with the main
    // one.
    app.advance(1.1);
    app.advance(3.2);
    EXPECT_NE(app.runningLayer<MainScene>(), nullptr);
}

// No names are given, so the cases are numbered 0 to 2; the trace in interrupt tells which way
// failed.
INSTANTIATE_TEST_SUITE_P(Ways, Game06Interrupts,
                         ::testing::Values(Break::PauseButton, Break::BackKey, Break::Background));

// Plays the whole game.
void playAll(AppDriver& app, GameTavo01_06* game) {
    levelSeesawBy(app, game, 1);
    for (int stage = 0; stage < 3; ++stage) {
        // A failure here returns from playAll only, and the calling test still runs its own
        // checks.
        ASSERT_TRUE(waitForPuzzle(app, game, stage));
        fillPuzzle(app, game);
    }
    ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->isEndingShown(); }, 6));
    app.advance(5.0);
}

TEST(Game06Sound, WithSoundOffNoClipStartsFromTheIconToTheEnding) {
    AppDriver app;
    // Written before the boot so that the app starts with it; the ASSERT below makes sure it was
    // taken over before silence is judged.
    UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsBackSound, false);
    app.bootToMainMenu();
    ASSERT_FALSE(Util::getInstance()->isBackSound);
    // Events from the boot are left out, and counting starts with the launch.
    const size_t before = app.audio().events().size();
    GameTavo01_06* game = launch(app);
    ASSERT_NE(game, nullptr);
    playAll(app, game);
    for (size_t i = before; i < app.audio().events().size(); ++i)
        EXPECT_NE(app.audio().events()[i].what, "play") << app.audio().events()[i].path;
    // Catches a sound that was already running before the count began, which the loop over new
    // events would miss.
    EXPECT_TRUE(app.audio().playing().empty()) << app.audio().describe();
}

TEST(Game06Sound, ThePauseMenusSwitchSilencesTheGameAndBringsItsSoundsBack) {
    AppDriver app;
    app.bootToMainMenu();
    GameTavo01_06* game = launch(app);
    ASSERT_NE(game, nullptr);
    // The button flips the setting and does not set it, so calls must alternate between true and
    // false. The check on isBackSound fails if they get out of step. The menu is closed again on
    // return.
    auto silence = [&](bool off) {
        ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Sound));
        EXPECT_EQ(Util::getInstance()->isBackSound, !off);
        ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    };
    auto playsSince = [&](size_t from) {
        size_t n = 0;
        // The comparison adds 1 for a play event and 0 for others, such as stops.
        for (size_t i = from; i < app.audio().events().size(); ++i) n += app.audio().events()[i].what == "play";
        return n;
    };

    // Off on the seesaw: levelling it cheers in silence, and the narration stays away.
    silence(true);
    // Taken after the menu has closed, so that whatever sounded before the switch is not counted.
    size_t from = app.audio().events().size();
    levelSeesaw(app, game);
    ASSERT_TRUE(waitForPuzzle(app, game, 0));
    EXPECT_EQ(playsSince(from), 0u) << app.audio().describe();
    EXPECT_EQ(game->getNarrationId(), -1);

    // On again: the counting voice follows the units placed, silent ones included.
    app.drag(unitPoint(game), placePoint(game, 0));
    silence(false);
    // Only the second drop falls after this mark. The first was placed in silence but still
    // counts, so the voice must say 2 and not 1.
    from = app.audio().events().size();
    app.drag(unitPoint(game), placePoint(game, 1));
    EXPECT_EQ(countsSince(app, from), std::vector<int>{2});
}

// Saved in the test output for a person to look at.
TEST(Game06Screens, EachStage) {
    AppDriver::Options o;
    // The driver has to draw for this test, since the pictures are saved from what it renders.
    o.render = true;
    AppDriver app(o);
    app.bootToMainMenu();
    GameTavo01_06* game = launch(app);
    ASSERT_NE(game, nullptr);
    app.advance(3.0);  // the fade from black
    // An empty path means nothing was saved. Only that is checked; how the picture looks is left
    // to the person.
    EXPECT_FALSE(app.saveTestScreenshot("game06_stage1_seesaw.png").empty());

    std::vector<size_t> lights = lightIndices(game);
    for (size_t i : lights) {
        moveFriend(app, game, i, kOnBoard);
        settle(app, game);
    }
    // With three light friends seated, the heavy one brings the weight from 3 to 5, past level,
    // for the tipped picture.
    moveFriend(app, game, heavyIndex(game), kOnBoard);
    settle(app, game);
    app.advance(1.0);
    EXPECT_FALSE(app.saveTestScreenshot("game06_stage2_tipped.png").empty());

    // Taking one light friend off leaves 5 - 1 = 4, and the board levels.
    moveFriend(app, game, lights[1], kOnGround);
    app.advance(1.2);
    EXPECT_FALSE(app.saveTestScreenshot("game06_stage3_level.png").empty());
    // 1.2 + 4.3 = 5.5 seconds after levelling, the same moment of the slide that the interruption
    // test uses.
    app.advance(4.3);
    EXPECT_FALSE(app.saveTestScreenshot("game06_stage4_slide.png").empty());

    ASSERT_TRUE(waitForPuzzle(app, game, 0));
    app.advance(1.0);
    EXPECT_FALSE(app.saveTestScreenshot("game06_stage5_puzzle.png").empty());
    // Two units are placed and a third is held. The smallest puzzle has three places, so it cannot
    // be solved before this picture.
    app.drag(unitPoint(game), placePoint(game, 0));
    app.drag(unitPoint(game), placePoint(game, 1));
    app.touchDown(unitPoint(game));
    app.touchMove(Vec2(600, 200));
    app.advance(1.0);
    EXPECT_FALSE(app.saveTestScreenshot("game06_stage6_measuring.png").empty());
    app.touchUp(Vec2(600, 200));
    fillPuzzle(app, game);
    app.advance(2.5);
    EXPECT_FALSE(app.saveTestScreenshot("game06_stage7_solved.png").empty());

    for (int stage = 1; stage < 3; ++stage) {
        ASSERT_TRUE(waitForPuzzle(app, game, stage));
        app.advance(1.0);
        // The file numbers go on from 7: stage 1 gives 8 and stage 2 gives 9, which leaves 10 for
        // the ending.
        EXPECT_FALSE(app.saveTestScreenshot("game06_stage" + std::to_string(7 + stage) + "_puzzle.png").empty());
        fillPuzzle(app, game);
    }
    ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->isEndingShown(); }, 6));
    app.advance(2.0);
    EXPECT_FALSE(app.saveTestScreenshot("game06_stage10_ending.png").empty());
}

}  // namespace
