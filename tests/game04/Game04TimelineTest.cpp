// Game 4 as a child sees and hears it, step by step in time: the record of a playthrough
// against a table of what must start when; the draws over many seeds.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "GamePlay.h"
#include "LayoutRows.h"
#include "GameTavo01_04.h"
#include "RandomSeed.h"
#include "Timeline.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using gameplay::H;
using gameplay::W;
using timeline::Kind;
using timeline::Row;

namespace {

// Plays game 4 on a driven clock and checks what starts, moves, fades and sounds, and when. The
// first test records a whole playthrough under named marks while it builds a table of expected
// rows, and compares the two once at the end. The second creates the game under sixty fixed seeds
// without playing it and collects what its first stage draws. The last taps just around and just
// inside a face. Every seed source set here is global, so the fixture takes it away after each
// test.
constexpr int kLaunchIndex = 3;

// Looks the face up in the current answer menu, so the same tag gives another item once the next
// stage has replaced the menu. It is null without a menu or when no menu item carries the tag.
MenuItem* face(GameTavo01_04* game, int tag) {
    return game->getAnswerMenu() ? dynamic_cast<MenuItem*>(game->getAnswerMenu()->getChildByTag(tag)) : nullptr;
}
// Builds the mark names, such as "wrong " and 2 giving "wrong 2". Recording and table must use the
// same text, or a row finds no moment to count from.
std::string stage(const char* what, int s) { return what + std::to_string(s); }

class Game04Timeline : public ::testing::Test {
protected:
    // The source is set through a static call and outlives the test, so without this reset later
    // tests would go on drawing from the fixed seed.
    void TearDown() override { RandomSeed::setSource(nullptr); }
};

// Five stages, each with one wrong face first and a tap too early on the next stage, to
// the ending: one table.
TEST_F(Game04Timeline, FiveStagesToTheEnding) {
    RandomSeed::setSource([] { return 4u; });
    auto app = gameplay::bootedApp(false, true);
    // The recorder is made before the launch so that it also hears the game's music start, which
    // startAtGameMusic() then takes as time 0 for rows without a mark.
    timeline::Recorder rec(*app);
    GameTavo01_04* game = gameplay::launch<GameTavo01_04>(*app, kLaunchIndex);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(rec.startAtGameMusic());

    // The question is expected at 2.0 s, and the row after it opens its window at 2.1 s, just past
    // that one play, so a second play in the following 60 s fails.
    std::vector<Row> rows = {
        Row("the game's music").when(0).plays("sound/play0.mp3").music().looping(),
        Row("the black cover fades out over 3 s").when(0).fades("colour 0,0,0").z(99).to(0).lasting(3.0),
        Row("the one question 2 s in").when(2.0).plays("game_Tavo01_04/narr.mp3"),
        Row("asked once only").when(2.1).plays("game_Tavo01_04/narr.mp3").never(60),
    };
    std::vector<std::string> played;
    // What the rows need is read before any tap, because after the right answer the menu and the
    // stage are replaced, while the rows are compared only after the loop.
    for (int s = 0; s < 5; ++s) {
        const std::string who = game->getCharacters()[static_cast<size_t>(s)]->name;
        played.push_back(who);
        const std::string skeleton = game->getSkeleton()->getSkeletonFile();
        Sprite* stencil = game->getWipeStencil(s);
        const Vec2 stencilAt = AppDriver::worldCentre(stencil);
        const float curtainHeight = stencil->getContentSize().height;
        // Walks through the tags 1, 2, 3, 1, 2 over the five stages, so each wrong face gets its
        // turn and tag 0, the right one, is left out.
        const Vec2 wrongAt = AppDriver::worldCentre(face(game, 1 + s % 3));
        const Vec2 rightAt = AppDriver::worldCentre(face(game, GameTavo01_04::kTagRightFace));
        if (s > 0) {
            // 2.8 s after the stage was built its faces still sleep.
            rec.mark(stage("early ", s));
            app->tap(wrongAt);
            // The faces wake 6.0 s after the last right tap: 2 s of wipe, 1 s to the new stage, 3
            // s of sleep. The 5.9 s advance and these 0.3 s make 6.2 s, so the next tap counts.
            app->advance(0.3);
        }
        rec.mark(stage("wrong ", s));
        app->tap(wrongAt);
        // The cross takes 0.2 s in, 0.5 s held, 0.2 s out and 0.1 s more, 1.0 s in all, and the
        // faces take no tap before that. A shorter wait would lose the right answer.
        app->advance(1.1);
        rec.mark(stage("right ", s));
        app->tap(rightAt);
        // After the last stage there are no new faces to catch asleep. Its 5.5 s and the 1.0 s
        // after the loop add up to the 6.5 s at which the ending's narration is due.
        app->advance(s < 4 ? 5.9 : 5.5);
        const Vec2 slot(40.f + 75.f * static_cast<float>(s), H - 40.f);
        const std::string wrong = stage("wrong ", s), right = stage("right ", s);
        std::vector<Row> stageRows = {
            Row("a wrong face: its sound").when(wrong, 0).plays("sound/game_base_6.mp3"),
            Row("the curtain shakes").when(wrong, 0).moves("stencil c_1.png").toward(stencilAt + Vec2(0, 3)),
            Row("the cross on the face fades in over 0.2 s").when(wrong, 0).fades("b_2.png").where(wrongAt).to(255).lasting(0.2),
            Row("in front of the stage").when(wrong, 0).appears("b_2.png").z(1).inFrontOf("button a_*.png"),
            Row("held 0.5 s, out over 0.2 s").when(wrong, 0.7).fades("b_2.png").to(0).lasting(0.2),
            Row("gone 0.1 s later").when(wrong, 1.0).goes("b_2.png"),
            Row("the right face: the success sound").when(right, 0).plays("game_Tavo01_04/snd_succes.mp3"),
            Row("the tick fades in over 0.5 s").when(right, 0).fades("b_1.png").where(rightAt).to(255).lasting(0.5),
            Row("in front of the faces").when(right, 0).appears("b_1.png").z(1).inFrontOf("button a_*.png"),
            Row("the wipe rises one curtain in 2 s").when(right, 0).moves("stencil c_1.png").lasting(2.0)
                .toward(stencilAt + Vec2(0, curtainHeight)),
            Row("the character comes alive").when(right, 2.0).animates(skeleton, 0, "1").looping(),
            Row("and cheers").when(right, 2.0).plays("sound/character/" + who + "_yaho.mp3"),
            Row("its card's sound").when(right, 2.0).plays("game_Tavo01_04/card_0.mp3"),
            Row("the reward sound").when(right, 2.0).plays("sound/game_base_3.mp3"),
            Row("the light behind the reward").when(right, 2.0).appears("light.png").inFrontOf("button a_*.png")
                .where(Vec2(W / 2, H / 2)),
            Row("the sparkle's sound").when(right, 2.0).plays("sound/twinkle.mp3"),
            Row("its 99 twinkles over the stage").when(right, 2.0).appears("twinkle.png").inFrontOf("*bg.jpg").times(99),
            Row("the reward flies 1 s into its slot").when(right, 3.0).moves(who + ".png").lasting(1.0).toward(slot),
            Row("the light goes when it flies").when(right, 3.0).goes("light.png"),
            Row("the tick stays").when(right, 0).goes("b_1.png").never(2.9),
        };
        // The first stage has no early tap and so no such mark. The window of 0.2 s must end
        // before the real wrong tap 0.3 s later, which plays the same sound.
        if (s > 0) {
            stageRows.push_back(Row("faces sleep for 3 s").when(stage("early ", s), 0).plays("sound/game_base_6.mp3").never(0.2));
        }
        if (s < 4) {
            stageRows.push_back(Row("the next stage shows 3 s after the wipe").when(right, 5.0).appears("button a_*.png").times(4));
            stageRows.push_back(Row("the old stage fades over 1 s").when(right, 5.0).fades("game_Tavo01_04/bg.jpg").to(0).lasting(1.0));
            stageRows.push_back(Row("and goes").when(right, 6.0).goes("game_Tavo01_04/bg.jpg"));
        }
        rows.insert(rows.end(), stageRows.begin(), stageRows.end());
    }

    // The ending, 3 s after the last reward came up (5 s after the last right face), with
    // this game's rewards in the order they were earned.
    const std::string ending = "right 4";
    app->advance(1.0);
    std::vector<Row> endRows = {
        Row("the ending 3 s after the last reward").when(ending, 5.0).appears("colour 0,0,0")
            .tag(789),
        Row("its narration 1.5 s in").when(ending, 6.5).plays("game_Tavo01_04/narr_ed.mp3"),
    };
    // The names come from the order of play, so a row fails if the ending sorts its rewards
    // otherwise. The buttons stand 102 apart, from x 308 for the first to 716 for the fifth.
    for (int i = 0; i < 5; ++i)
        endRows.push_back(Row("the rewards in the order earned").when(ending, 5.0)
                              .appears("button " + played[static_cast<size_t>(i)] + ".png")
                              .where(Vec2(308.f + 102.f * static_cast<float>(i), 60.f)));
    rows.insert(rows.end(), endRows.begin(), endRows.end());
    EXPECT_TRUE(rec.matches(rows));
}

// ---------------------------------------------------------------- draws over many seeds

// What stage 0 of a game started with `seed` shows: who, in which pose, which faces where.
struct Draw {
    // The game lists six characters and plays five stages, so `sixth` is the one who gets no
    // stage.
    std::string who, sixth, pose;
    int corner = -1;  // the right face's corner: 0..3
    std::set<std::string> faces;
};
// The seed is set before create(), because the draws happen while the game is built. The game is
// not launched; all that is needed is copied into the Draw before the caller steps the next frame.
Draw drawOf(unsigned seed) {
    RandomSeed::setSource([seed] { return seed; });
    GameTavo01_04* game = GameTavo01_04::create();
    Draw d;
    // A failed create() leaves `who` empty, which the caller asserts against.
    if (!game) return d;
    d.who = game->getCharacters()[0]->name;
    d.sixth = game->getCharacters()[5]->name;
    const std::string file = game->getSkeleton()->getSkeletonFile();
    // The ending ".json" is five characters long, so the sixth from the end is the pose digit:
    // "vesto2.json" has 11 characters, and index 5 is "2".
    d.pose = file.substr(file.size() - 6, 1);  // ".../<key><pose>.json"
    for (int tag = 0; tag < 4; ++tag) {
        auto* item = dynamic_cast<MenuItemSprite*>(face(game, tag));
        if (!item) continue;
        d.faces.insert(timeline::Recorder::nameOf(item->getNormalImage()));
        if (tag != GameTavo01_04::kTagRightFace) continue;
        const Vec2 at = AppDriver::worldCentre(item);
        // The right column adds 1 and the upper row adds 2, so lower left is 0 and upper right is
        // 3. The limit of 800 lies between the two columns of faces.
        d.corner = (at.x > 800 ? 1 : 0) + (at.y > H / 2 ? 2 : 0);
    }
    return d;
}

TEST_F(Game04Timeline, OverManySeedsEveryCharacterPoseAndCornerTurnsUp) {
    auto app = gameplay::bootedApp(false, false);
    std::set<std::string> firsts, sixths, poses;
    std::set<int> corners;
    std::map<std::string, std::set<std::set<std::string>>> facesOf;
    // The seeds are fixed, so the sets fill the same way on every run; a change to how the game
    // draws may need more seeds before each case turns up.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        const Draw d = drawOf(seed);
        app->step();
        ASSERT_FALSE(d.who.empty()) << seed;
        EXPECT_EQ(d.faces.size(), 4u) << "four different faces, seed " << seed;
        EXPECT_EQ(d.faces.count("a_" + d.who + ".png"), 1u) << "the right face is among them, seed " << seed;
        firsts.insert(d.who);
        sixths.insert(d.sixth);
        poses.insert(d.pose);
        corners.insert(d.corner);
        facesOf[d.who].insert(d.faces);
    }
    EXPECT_EQ(firsts.size(), 6u) << "every character comes first in some game";
    EXPECT_EQ(sixths.size(), 6u) << "every character is the one left out in some game";
    EXPECT_EQ(poses, (std::set<std::string>{"1", "2"}));
    EXPECT_EQ(corners, (std::set<int>{0, 1, 2, 3})) << "the right face in every corner";
    size_t varied = 0;
    // Counts the characters who came first with at least two different sets of faces. One is
    // enough, as some may come first in a single game only.
    for (const auto& entry : facesOf) varied += entry.second.size() > 1;
    EXPECT_GT(varied, 0u) << "the wrong faces change from game to game";
}

// ---------------------------------------------------------------- where a tap counts

TEST_F(Game04Timeline, AFaceAnswersOnlyInsideItsPicture) {
    auto app = gameplay::bootedApp(false, true);
    GameTavo01_04* game = gameplay::launch<GameTavo01_04>(*app, kLaunchIndex);
    ASSERT_NE(game, nullptr);
    timeline::Recorder rec(*app);
    MenuItem* right = face(game, GameTavo01_04::kTagRightFace);
    ASSERT_NE(right, nullptr);
    // The points to tap come from the face's own box, so the box is first compared with the
    // picture's size. Otherwise a face with too large an area would pass.
    const Rect box = layout::worldBox(right);
    const Size frame = layout::imageSize("a_" + game->getCharacters()[0]->name + ".png");
    ASSERT_NEAR(box.size.width, frame.width, 0.01f) << "the face's area is its picture";
    ASSERT_NEAR(box.size.height, frame.height, 0.01f);
    const Vec2 outside[] = {{box.getMinX() - 1, box.getMidY()}, {box.getMaxX() + 1, box.getMidY()},
                            {box.getMidX(), box.getMinY() - 1}, {box.getMidX(), box.getMaxY() + 1}};
    for (const Vec2& p : outside) app->tap(p);
    rec.mark("inside");
    // The corner lies farthest from the centre, so an area that is smaller than the picture or
    // round would miss this tap.
    app->tap(Vec2(box.getMinX() + 1, box.getMinY() + 1));
    app->advance(0.5);
    EXPECT_TRUE(rec.matches({
        Row("a tap beside the face does nothing").when(0).plays("game_Tavo01_04/snd_succes.mp3").never(0.1),
        Row("just inside its corner it answers").when("inside", 0).plays("game_Tavo01_04/snd_succes.mp3"),
    }));
}

}  // namespace
