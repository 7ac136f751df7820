// Game 3 as a child sees and hears it, step by step in time; the draws over many seeds;
// where a face answers.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "GamePlay.h"
#include "GameTavo01_03.h"
#include "LayoutRows.h"
#include "RandomSeed.h"
#include "Tav3Info.h"
#include "Timeline.h"
#include "media/RenderTexture.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using gameplay::H;
using gameplay::W;
using timeline::Kind;
using timeline::Row;

namespace {

constexpr int kLaunchIndex = 1;

// Gives null when there is no menu, no child with this tag, or the child is not a MenuItem. Every
// stage has its own menu, so the tests look the face up again on each stage instead of keeping a
// pointer.
MenuItem* face(GameTavo01_03* game, int tag) {
    return game->getAnswerMenu() ? dynamic_cast<MenuItem*>(game->getAnswerMenu()->getChildByTag(tag)) : nullptr;
}
// Builds the name that ties a row to a mark: "right " and 2 give "right 2". The space at the end
// of `what` is part of the name, as the rows for the ending spell out "right 4" by hand.
std::string stage(const char* what, int s) { return what + std::to_string(s); }

class Game03Timeline : public ::testing::Test {
protected:
    // The seed source is shared by the whole process, so one left in place would go on feeding the
    // tests that run after this one.
    void TearDown() override { RandomSeed::setSource(nullptr); }
};

// Taps and clock steps run at fixed times while the expected rows are only collected; the
// comparison comes once, at the end. Each row counts its time from a named mark, so changing an
// advance() here can move a later tap into or out of the time when faces sleep.
TEST_F(Game03Timeline, FiveStagesToTheEnding) {
    RandomSeed::setSource([] { return 3u; });
    auto app = gameplay::bootedApp(false, true);
    timeline::Recorder rec(*app);
    GameTavo01_03* game = gameplay::launch<GameTavo01_03>(*app, kLaunchIndex);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(rec.startAtGameMusic());

    std::vector<Row> rows;
    for (int s = 0; s < 5; ++s) {
        // All of this is read before the taps, while the getters still speak of stage s and the
        // cover is at rest. After the right face is tapped the cover moves and the next stage
        // takes over.
        const std::string who = game->getCharacters()[static_cast<size_t>(s)]->name;
        const int n = game->getPictureNumbers()[static_cast<size_t>(s)];
        const std::string skeleton = game->getSkeleton()->getSkeletonFile();
        const Vec2 coverAt = AppDriver::worldCentre(game->getCoverTexture());
        // Goes through tags 3, 2, 1, 3, 2 and so never reaches 0, the right face.
        const Vec2 wrongAt = AppDriver::worldCentre(face(game, 3 - s % 3));
        const Vec2 rightAt = AppDriver::worldCentre(face(game, GameTavo01_03::kTagRightFace));
        // The moment the stage came into being: for the first one the start of the recording (an
        // empty mark name), for the others 3 s after the right tap before it, which is the 2 s
        // slide and 1 s more.
        const std::string built = s == 0 ? std::string() : stage("right ", s - 1);
        const double builtAt = s == 0 ? 0.0 : 3.0;
        const std::string narration = "game_Tavo01_03/narr_" + std::to_string(n) + ".mp3";
        if (s > 0) {
            // The clock stands 5.9 s after the previous right tap. The stage was built at 3.0 and
            // its faces sleep for 3 s, so they wake at 6.0: this tap comes 0.1 s too soon, and the
            // same tap 0.3 s later, at 6.2, counts.
            rec.mark(stage("early ", s));
            app->tap(wrongAt);
            app->advance(0.3);
        }
        rec.mark(stage("wrong ", s));
        app->tap(wrongAt);
        // The cross is gone 1.0 s after the wrong tap, and until then the right face would not
        // answer either.
        app->advance(1.1);
        rec.mark(stage("right ", s));
        app->tap(rightAt);
        // Stops 0.1 s before the next stage's faces wake, which the early tap needs. The last
        // stage has no successor, so its wait only has to add up with the one after the loop.
        app->advance(s < 4 ? 5.9 : 5.5);
        const Vec2 slot(40.f + 75.f * static_cast<float>(s), H - 40.f);
        const std::string wrong = stage("wrong ", s), right = stage("right ", s);
        // The question comes 2 s after the first stage is built but 3 s after the later ones: for
        // stage 2 that is "right 1" plus 6.0. The tick's last row covers 2.9 s, just short of the
        // build of the next stage at 3.0.
        std::vector<Row> stageRows = {
            Row("the question about this picture").when(built, builtAt + (s == 0 ? 2.0 : 3.0)).plays(narration),
            Row("the still picture behind the cover").when(built, builtAt).appears(who + "_full.png"),
            Row("a wrong face: its sound").when(wrong, 0).plays("sound/game_base_6.mp3"),
            Row("the cover shakes").when(wrong, 0).moves("render texture").toward(coverAt + Vec2(0, 3)),
            Row("the cross fades in over 0.2 s").when(wrong, 0).fades("e_2.png").where(wrongAt).to(255).lasting(0.2),
            Row("in front of the faces").when(wrong, 0).appears("e_2.png").z(1).inFrontOf("button f_*.png"),
            Row("held 0.5 s, out over 0.2 s").when(wrong, 0.7).fades("e_2.png").to(0).lasting(0.2),
            Row("gone 0.1 s later").when(wrong, 1.0).goes("e_2.png"),
            Row("the right face: the success sound").when(right, 0).plays("game_Tavo01_03/snd_succes.mp3"),
            Row("and the character's cheer").when(right, 0).plays("sound/character/" + who + "_yaho.mp3"),
            Row("it comes alive").when(right, 0).appears(skeleton),
            Row("dancing").when(right, 0).animates(skeleton, 0, "1").looping(),
            Row("the still picture goes").when(right, 0).goes(who + "_full.png"),
            Row("the tick fades in over 0.5 s").when(right, 0).fades("e_1.png").where(rightAt).to(255).lasting(0.5),
            Row("in front of the faces").when(right, 0).appears("e_1.png").z(1).inFrontOf("button f_*.png"),
            Row("the cover slides up a screen in 2 s").when(right, 0).moves("render texture").lasting(2.0)
                .toward(coverAt + Vec2(0, H)),
            Row("the item's card").when(right, 2.0).plays("game_Tavo01_03/card_" + std::to_string(n) + ".mp3"),
            Row("the reward sound").when(right, 2.0).plays("sound/game_base_3.mp3"),
            Row("the light behind the reward").when(right, 2.0).appears("light.png").where(Vec2(W / 2, H / 2))
                .inFrontOf("button f_*.png"),
            Row("the sparkle's sound").when(right, 2.0).plays("sound/twinkle.mp3"),
            Row("the sparkle over the character").when(right, 2.0).appears("BlingBling")
                .where(game->getCharacters()[static_cast<size_t>(s)]->position),
            Row("its 99 twinkles over the stage").when(right, 2.0).appears("twinkle.png").inFrontOf("*bg.jpg").times(99),
            Row("the reward flies 1 s into its slot").when(right, 3.0).moves(std::to_string(n) + ".png").lasting(1.0)
                .toward(slot),
            Row("the tick stays").when(right, 0).goes("e_1.png").never(2.9),
        };
        // The window has to stay under the 0.3 s between the two taps, since the second one does
        // play this very sound.
        if (s > 0)
            stageRows.push_back(Row("faces sleep for 3 s").when(stage("early ", s), 0).plays("sound/game_base_6.mp3").never(0.2));
        // Only four stages have another one beneath them; after the fifth the ending comes
        // instead.
        if (s < 4) {
            stageRows.push_back(Row("the next stage is built beneath 1 s after the slide").when(right, 3.0)
                                    .appears("button f_*.png").times(4));
            // The fade ends 6.0 s after the right tap, just when the faces of the new stage wake.
            stageRows.push_back(Row("the old stage fades over 1 s").when(right, 5.0).fades("game_Tavo01_03/bg.jpg").to(0)
                                    .lasting(1.0));
            stageRows.push_back(Row("and goes").when(right, 6.0).goes("game_Tavo01_03/bg.jpg"));
        }
        // The last events of a stage fall after its own 5.9 s, in the next pass of the loop, so
        // its rows can't be checked yet.
        rows.insert(rows.end(), stageRows.begin(), stageRows.end());
    }
    // 5.5 + 2.0 brings the clock to 7.5 s after the last right tap, past the narration expected at
    // 6.5.
    app->advance(2.0);
    rows.push_back(Row("the ending 3 s after the last reward").when("right 4", 5.0).appears("colour 0,0,0")
                       .tag(789));
    rows.push_back(Row("its narration").when("right 4", 6.5).plays("game_Tavo01_03/narr_ed.mp3"));
    EXPECT_TRUE(rec.matches(rows));
}

// ---------------------------------------------------------------- draws over many seeds

struct Draw {
    std::string who;
    std::vector<std::string> left;  // the two never played
    int picture = 0;
    float holeY = 0;
    // Bit 0 is the right column, bit 1 the upper row. It stays -1 when the right face is not
    // found, and that value then spoils the comparison with 0 to 3.
    int corner = -1;
    // A set, so two faces with the same picture count once and the size drops below four.
    std::set<std::string> faces;
};
// The source must be set before create(), which makes the draws. The layer is never run, so only
// what creation itself has drawn is read. The lambda holds the seed by value and stays usable
// after the return.
Draw drawOf(unsigned seed) {
    RandomSeed::setSource([seed] { return seed; });
    GameTavo01_03* game = GameTavo01_03::create();
    Draw d;
    // `who` is still empty here, which the caller asserts against.
    if (!game) return d;
    d.who = game->getCharacters()[0]->name;
    // The order holds seven characters and a game plays the first five, so places 5 and 6 are
    // those left out.
    d.left = {game->getCharacters()[5]->name, game->getCharacters()[6]->name};
    d.picture = game->getPictureNumbers()[0];
    d.holeY = game->getHoleSpot().y;
    for (int tag = 0; tag < 4; ++tag) {
        auto* item = dynamic_cast<MenuItemSprite*>(face(game, tag));
        if (!item) continue;
        d.faces.insert(timeline::Recorder::nameOf(item->getNormalImage()));
        if (tag != GameTavo01_03::kTagRightFace) continue;
        const Vec2 at = AppDriver::worldCentre(item);
        // 800 lies between the two columns, at 662 and 889. A face at 889 in the upper row gives 1
        // + 2 = 3, one at 662 in the lower row gives 0.
        d.corner = (at.x > 800 ? 1 : 0) + (at.y > H / 2 ? 2 : 0);
    }
    return d;
}

TEST_F(Game03Timeline, OverManySeedsEveryCharacterPictureHoleAndCornerTurnsUp) {
    auto app = gameplay::bootedApp(false, false);
    std::set<std::string> firsts, left;
    std::set<int> pictures, corners;
    std::set<float> holes;
    std::map<std::string, std::set<std::set<std::string>>> facesOf;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        const Draw d = drawOf(seed);
        app->step();
        ASSERT_FALSE(d.who.empty()) << seed;
        EXPECT_EQ(d.faces.size(), 4u) << "four different faces, seed " << seed;
        EXPECT_EQ(d.faces.count("f_" + d.who + ".png"), 1u) << seed;
        firsts.insert(d.who);
        left.insert(d.left.begin(), d.left.end());
        pictures.insert(d.picture);
        holes.insert(d.holeY);
        corners.insert(d.corner);
        // Groups the sets of four faces by the first character: a second, different set under one
        // name means that its wrong faces have changed.
        facesOf[d.who].insert(d.faces);
    }
    EXPECT_EQ(firsts.size(), 7u) << "every character comes first in some game";
    EXPECT_EQ(left.size(), 7u) << "every character is left out in some game";
    EXPECT_EQ(pictures, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(holes.size(), 2u) << "the hole in either spot";
    EXPECT_EQ(corners, (std::set<int>{0, 1, 2, 3}));
    size_t varied = 0;
    // Each comparison adds 0 or 1, so this counts the characters seen with more than one set of
    // faces; a single one is enough.
    for (const auto& entry : facesOf) varied += entry.second.size() > 1;
    EXPECT_GT(varied, 0u) << "the wrong faces change from game to game";
}

// Within a game: five pictures, five characters, each once; the hole moves between stages.
// Each sparkle seeds the generator again, from the clock: here a clock that moves on.
TEST_F(Game03Timeline, AGameShowsEachPictureAndCharacterOnce) {
    // The lambda keeps its own counter and gives 18, 25, 32 and so on, so each reseeding starts a
    // different sequence, yet the same one in every run.
    RandomSeed::setSource([clock = 11u]() mutable { return clock += 7; });
    auto app = gameplay::bootedApp(false, false);
    GameTavo01_03* game = gameplay::launch<GameTavo01_03>(*app, kLaunchIndex);
    ASSERT_NE(game, nullptr);
    std::set<int> pictures;
    std::set<std::string> who;
    std::set<float> holes;
    std::set<int> corners;
    for (int s = 0; s < 5; ++s) {
        // The stage index moves on when the slide ends, 1 s before the next stage is built and 4 s
        // before its faces wake, so the index alone doesn't tell that a tap will count.
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->getAnswerMenu()->isEnabled(); }, 4)) << s;
        pictures.insert(game->getPictureNumbers()[static_cast<size_t>(s)]);
        who.insert(game->getCharacters()[static_cast<size_t>(s)]->name);
        holes.insert(game->getHoleSpot().y);
        MenuItem* right = face(game, GameTavo01_03::kTagRightFace);
        const Vec2 at = AppDriver::worldCentre(right);
        corners.insert((at.x > 800 ? 1 : 0) + (at.y > H / 2 ? 2 : 0));
        app->tap(at);
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->getStageIndex() == s + 1; }, 3)) << s;
    }
    EXPECT_EQ(pictures.size(), 5u);
    EXPECT_EQ(who.size(), 5u);
    EXPECT_EQ(holes.size(), 2u) << "drawn per stage";
    // Five stages need not reach all four corners, so only some movement is asked for.
    EXPECT_GT(corners.size(), 1u) << "the right face moves between stages";
}

// ---------------------------------------------------------------- where a tap counts

TEST_F(Game03Timeline, AFaceAnswersOnlyInsideItsPicture) {
    auto app = gameplay::bootedApp(false, true);
    GameTavo01_03* game = gameplay::launch<GameTavo01_03>(*app, kLaunchIndex);
    ASSERT_NE(game, nullptr);
    timeline::Recorder rec(*app);
    MenuItem* right = face(game, GameTavo01_03::kTagRightFace);
    ASSERT_NE(right, nullptr);
    const Rect box = layout::worldBox(right);
    const Size frame = layout::imageSize("f_" + game->getCharacters()[0]->name + ".png");
    // The touch box must first be as large as the picture; only then do points 1 unit beyond the
    // box also lie 1 unit beyond the picture.
    ASSERT_NEAR(box.size.width, frame.width, 0.01f);
    ASSERT_NEAR(box.size.height, frame.height, 0.01f);
    const Vec2 outside[] = {{box.getMinX() - 1, box.getMidY()}, {box.getMaxX() + 1, box.getMidY()},
                            {box.getMidX(), box.getMinY() - 1}, {box.getMidX(), box.getMaxY() + 1}};
    for (const Vec2& p : outside) app->tap(p);
    rec.mark("inside");
    app->tap(Vec2(box.getMinX() + 1, box.getMidY()));  // a top corner may lie under the pause button
    app->advance(0.5);
    EXPECT_TRUE(rec.matches({
        Row("a tap beside the face does nothing").when(0).plays("game_Tavo01_03/snd_succes.mp3").never(0.1),
        Row("just inside its edge it answers").when("inside", 0).plays("game_Tavo01_03/snd_succes.mp3"),
    }));
}

}  // namespace
