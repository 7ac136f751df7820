// Game 6 as a child sees and hears it, step by step in time: the seesaw with a friend let
// go on the ground and two light ones and the heavy one seated, the slide, and the three
// measuring puzzles to the ending, against one table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game06Steps.h"
#include "Timeline.h"

using namespace engine;
using namespace game06;
using timeline::Kind;
using timeline::Row;

namespace {

// Two unrelated moments share this point: the twinkles when the board levels and those when a
// puzzle is solved. Moving either effect in the game means splitting the constant.
const Vec2 kMiddle(512, 307);

// The game is played through first while the recorder watches, and the table is built and matched
// only at the end. So whatever a row needs from a node that will move or go has to be read during
// play, before that happens.
TEST(Game06Timeline, TheSeesawTheSlideAndThreePuzzlesToTheEnding) {
    auto app = gameplay::bootedApp(false, true);
    timeline::Recorder rec(*app);
    GameTavo01_06* game = game06::launch(*app);
    ASSERT_NE(game, nullptr);
    // This sets time zero. Rows that give a bare number count from here, so the narration at 2.0
    // is two seconds after the music starts; rows that name a mark count from that mark.
    ASSERT_TRUE(rec.startAtGameMusic());

    // A drag whose drop is marked: the mark is the moment the finger lifts.
    auto dragMarked = [&](const Vec2& from, const Vec2& to, const std::string& mark) {
        app->touchDown(from);
        app->step();
        app->touchMove(to);
        app->step();
        // The mark has to come before touchUp: the drop's effects begin inside that call or in the
        // step after it, and so fall at offset 0 or later.
        rec.mark(mark);
        app->touchUp(to);
        app->step();
    };
    const std::vector<size_t> lights = lightIndices(game);
    const size_t heavy = heavyIndex(game);
    auto fileOf = [&](size_t i) { return game->getFriends()[i]->getSkeletonFile(); };
    const std::string light0 = fileOf(lights[0]), heavyFile = fileOf(heavy);
    const std::string heavyKey = game->friendKey(heavy);
    // Home, seat and height are taken before the first drag, while the friend still stands where
    // the rows expect it to return.
    const Vec2 home0 = game->getHomePositions()[lights[0]];
    const Vec2 seat0(game->getBoardSlots()[0].x, game->getBoardSlots()[0].y);
    const float height0 = game->friendHeight(lights[0]);
    const std::string rider1 = game->getRider1()->getSkeletonFile();
    const Vec2 rider1Level(253, H - 321);  // where the rider sits on a level board
    const std::string words1 = "label \"" + game->getStoryText("tooltip1") + "\"";
    // Read while nobody is seated, so this is the rider's place on the unlevelled board. The
    // wobble after one light friend must end here again, while the last friend brings the rider to
    // rider1Level instead.
    const Vec2 rider1Rest = AppDriver::worldCentre(game->getRider1());
    SkeletonNode* copy0 = game->getBoardFriends()[lights[0]];
    // The copy is looked up through a function that gives nullptr once the seesaw phase is over,
    // so the stored pointer is not handed out during the puzzles.
    rec.name("the seated copy", [&] { return game->isSeesawPhase() ? copy0 : nullptr; });

    // Nothing runs between this mark and the touch-down inside dragMarked, so the click and the
    // vanishing shadow are due at offset 0.
    rec.mark("pick");
    dragMarked(friendPoint(game, lights[0]), kOnGround, "on the ground");
    ASSERT_TRUE(settle(*app, game));
    dragMarked(friendPoint(game, lights[0]), kOnBoard, "seated");
    ASSERT_TRUE(settle(*app, game));
    // A plain move is enough here, as no row is timed from the heavy friend's drop.
    moveFriend(*app, game, heavy, kOnBoard);
    ASSERT_TRUE(settle(*app, game));
    dragMarked(friendPoint(game, lights[1]), kOnBoard, "level");
    // The drop brings the board level over 1.0 s, and the cheering is timed from the end of that.
    // If the drop falls at 20.0, "levelled" is 21.0 and the seesaw slides out at 26.0.
    rec.mark("levelled", rec.markTime("level") + 1.0);

    // The puzzle met at each stage is read from the game, not assumed. Both lists are indexed by
    // stage, and the rows below are built from them.
    std::vector<int> puzzles;
    std::vector<std::string> words2;
    for (int stage = 0; stage < 3; ++stage) {
        ASSERT_TRUE(waitForPuzzle(*app, game, stage, 14)) << stage;
        puzzles.push_back(puzzleShown(game));
        words2.push_back("label \"" + game->getStoryText("tooltip2_" + std::to_string(puzzles.back())) + "\"");
        const size_t n = game->getUnitSlots().size();
        const Vec2 first = placePoint(game, 0);
        if (stage == 0) {
            dragMarked(unitPoint(game), Vec2(300, 300), "astray");
            dragMarked(unitPoint(game), first, "first unit");
        }
        // Places between the first and the last are filled without marks. With four places, stage
        // 0 has already laid place 0 and fills 1 and 2 here, while later stages fill 0, 1 and 2;
        // place 3 is left for the marked drop. Stage 0 therefore needs at least two places.
        for (size_t i = stage == 0 ? 1 : 0; i + 1 < n; ++i) app->drag(unitPoint(game), placePoint(game, i));
        // Marks count from 1 and stages from 0, so stage 0 ends at "solved 1".
        dragMarked(unitPoint(game), placePoint(game, n - 1), "solved " + std::to_string(stage + 1));
    }
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isEndingShown(); }, 7));
    // The ending is due 5 s after the last drop and its narration at 6.5 s, so the recording has
    // to run on past the moment the ending shows.
    app->advance(2.0);
    // File names use a letter for the puzzle, narrations a number from 1: puzzle 2 gives
    // "length_c_1.png" and "narr_2_3.mp3".
    auto letter = [&](int stage) { return std::string(1, static_cast<char>('a' + puzzles[static_cast<size_t>(stage)])); };
    auto narration = [&](int stage) { return "game_Tavo01_06/narr_2_" + std::to_string(puzzles[static_cast<size_t>(stage)] + 1) + ".mp3"; };

    // The table can only be written now, because the narrations, letters and bubble texts depend
    // on the puzzles that came up. A sound or picture that occurs more than once, such as the
    // success sound, is told apart by its mark and offset.
    std::vector<Row> rows = {
        Row("the game's music").when(0).plays("sound/play0.mp3").music().looping(),
        Row("the bubble is there at once").when(0).appears(words1).to(255),
        Row("the narration 2 s in").when(2.0).plays("game_Tavo01_06/narr_1.mp3"),
        Row("a friend is picked up: the click").when("pick", 0).plays("sound/snd_click.mp3"),
        Row("its shadow goes").when("pick", 0).goes("shadow_*.png").where(home0),
        Row("let go on the ground: it drops home").when("on the ground", 0).moves(light0).toward(home0, 0.5f),
        Row("its shadow grows back").when("on the ground", 0).scales("shadow_*.png").where(home0),
        Row("seated: the friend leaves the ground").when("seated", 0).goes(light0),
        Row("its copy shows on the board").when("seated", 0).appears("the seated copy"),
        Row("and drops into its seat").when("seated", 0).moves("the seated copy"),
        Row("a burst of stars above the seat").when("seated", 0).appears("BlingBling")
            .where(seat0 + Vec2(0, 0.5f * height0)).z(199),
        Row("the board swings up in 0.1 s").when("seated", 0).moves(rider1).where(rider1Rest).lasting(0.1),
        Row("and wobbles back to rest by 0.9 s").when("seated", 0.35).moves(rider1).toward(rider1Rest).lasting(0.55),
        Row("the last friend levels the board").when("level", 0).moves(rider1).toward(rider1Level, 1.0f),
        Row("level: the riders cheer").when("levelled", 0).plays("sound/character/tamuka_yaho.mp3"),
        Row("both of them").when("levelled", 0).plays("sound/character/grum_yaho.mp3"),
        Row("and the heavy friend").when("levelled", 0).plays("sound/character/" + heavyKey + "_yaho.mp3"),
        Row("the riders are happy").when("levelled", 0).animates(rider1, 0, "2").looping(),
        Row("the seated friends too").when("levelled", 0).animates(heavyFile, 0, "2").looping(),
        Row("a field of twinkles over the middle").when("levelled", 0).appears("BlingBling").where(kMiddle).z(10),
        Row("the bubble fades out from 1 s").when("levelled", 1.0).fades(words1).to(0).lasting(1.0),
        Row("the success sound at 2 s").when("levelled", 2.0).plays("sound/game_base_7.mp3"),
        Row("the seesaw slides out from 5 s").when("levelled", 5.0).moves("game_Tavo01_06/seesaw_bg.jpg")
            .where(Vec2(0, 0)).lasting(1.0),
        Row("the measuring scene slides in with it").when("levelled", 5.0).moves("game_Tavo01_06/length_bg.jpg")
            .where(Vec2(W, 0)).toward(Vec2(0, 0)).lasting(1.0),
        Row("the first puzzle's narration as it starts").when("levelled", 5.0).plays(narration(0)),
        Row("its bubble fades in").when("levelled", 5.0).fades(words2[0]).to(255).lasting(1.0),
        Row("the unit fades in on the band").when("levelled", 5.0).fades("length_" + letter(0) + "_1.png").to(255).lasting(1.0),
        Row("the band darkens").when("levelled", 5.0).fades("colour 0,0,0").to(153).lasting(1.0),
        Row("a unit let go astray goes back to the band").when("astray", 0).moves("length_" + letter(0) + "_1.png")
            .toward(GameTavo01_06::unitHome(H)),
        Row("the first unit laid: the narration stops").when("first unit", 0).stops(narration(0)),
        Row("counted: one").when("first unit", 0).plays("game_Tavo01_06/snd_1.mp3"),
        Row("the laid unit fades in over 1 s").when("first unit", 0).fades("length_" + letter(0) + "_1.png").to(255).lasting(1.0),
        Row("the host is pleased, once").when("first unit", 0).animates("game_Tavo01_06/length_d.json", 100, "2").looping(false),
        Row("solved: the host dances").when("solved 1", 0).animates("game_Tavo01_06/length_d.json", 0, "2").looping(),
        Row("twinkles over the middle").when("solved 1", 0).appears("BlingBling").where(kMiddle).z(10),
        Row("a smile at 1 s").when("solved 1", 1.0).plays("sound/character/tavo_smile.mp3"),
        Row("the bubble fades out from 1 s").when("solved 1", 1.0).fades(words2[0]).lasting(1.0),
        Row("the success sound at 2 s").when("solved 1", 2.0).plays("sound/game_base_7.mp3"),
        Row("the twinkles go at 4.9 s").when("solved 1", 4.9).goes("BlingBling").where(kMiddle),
        Row("the object goes at 5 s").when("solved 1", 5.0).goes("length_" + letter(0) + "_3.png"),
        Row("the next puzzle at 5 s: its narration").when("solved 1", 5.0).plays(narration(1)),
        Row("its object fades in over 1 s").when("solved 1", 5.0).fades("length_" + letter(1) + "_3.png").to(255).lasting(1.0),
        Row("the third puzzle 5 s after the second").when("solved 2", 5.0).plays(narration(2)),
        Row("the last puzzle solved: the smile goes on and on").when("solved 3", 1.0).plays("sound/character/tavo_smile.mp3")
            .looping(),
        Row("its bubble fades out from 1 s").when("solved 3", 1.0).fades(words2[2]).lasting(1.0),
        Row("the ending 5 s after the last puzzle").when("solved 3", 5.0).plays("sound/game_base_4.mp3"),
        Row("its music").when("solved 3", 5.0).plays("sound/end.mp3").music().looping(),
        Row("the smile stops with it").when("solved 3", 5.0).stops("sound/character/tavo_smile.mp3"),
        Row("the ending picture fades in over 1 s").when("solved 3", 5.0).fades("game_Tavo01_06/ed.jpg").to(255).lasting(1.0),
        Row("the ending narration 1.5 s in").when("solved 3", 6.5).plays("game_Tavo01_06/narr_ed.mp3"),
    };
    EXPECT_TRUE(rec.matches(rows));
}

}  // namespace
