// Game 5 as a child sees and hears it, step by step in time: a playthrough with a wrong
// present, both right ones and the four stages to the ending, against one table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game05Steps.h"
#include "GamePlay.h"
#include "GameTavo01_05.h"
#include "Timeline.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;
using timeline::Kind;
using timeline::Row;

namespace {

using game05::kLaunchIndex;
// The point where the twinkles at a stage's end are expected, and where the ending is tapped.
const Vec2 kMiddle(512, 307);

// The picture of a scene's present; every present of the scene for -1.
std::string presentName(int scene, int number) {
    // Scene 1 and number 2 give "b_3_2.png"; scene 1 and -1 give "b_3_*.png", which stands for all
    // the presents of that scene.
    return std::string(1, GameTavo01_05::sceneLetter(scene)) + "_3_" + (number < 0 ? "*" : std::to_string(number)) +
           ".png";
}

// What the table needs to know about a stage. It is copied as text while the stage is on, because
// the table is built only after the stages have gone.
struct Stage {
    int scene = 0, wish = 0;
    std::string narration, words, background;
};

// The game is played first, with marks set at the moments that matter, and the whole recording is
// compared with the table at the end. A row's time counts from the game's music, or from a mark
// when one is named.
TEST(Game05Timeline, FourStagesFromTheFirstNarrationToTheEnding) {
    auto app = gameplay::bootedApp(false, true);
    // Created before the launch so that the opening is recorded too. startAtGameMusic() then sets
    // the zero of the time scale, which is why the music's own row is at 0.
    timeline::Recorder rec(*app);
    auto* game = gameplay::launch<GameTavo01_05>(*app, kLaunchIndex);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(rec.startAtGameMusic());

    auto stageNow = [&] {
        Stage st;
        st.scene = game->getCurrentScene();
        // The first friend's tag is the wish only until its present is given; after that it is
        // kTagGiven. Call this before the first drag of a stage.
        st.wish = game->getSkeletons()[0]->getTag();
        st.narration = "game_Tavo01_05/narr_" + std::to_string(st.scene) + "_" + std::to_string(st.wish) + ".mp3";
        st.words = "label \"" + game->getStoryText("tooltip" + std::to_string(st.scene) + "_" + std::to_string(st.wish)) + "\"";
        st.background = "game_Tavo01_05/back_" + std::string(1, GameTavo01_05::sceneLetter(st.scene)) + ".jpg";
        return st;
    };
    auto presentOf = [&](const SkeletonNode* who) -> Sprite* {
        for (Sprite* p : game->getOptions())
            if (p->getTag() == who->getTag()) return p;
        return nullptr;
    };
    // A drag whose drop is marked: the mark is the moment the finger lifts.
    auto dragMarked = [&](const Vec2& from, const Vec2& to, const std::string& mark) {
        // Down, move and lift fall into separate frames. The mark is set just before the lift, so
        // what the drop causes can be expected 0 s after it.
        app->touchDown(from);
        app->step();
        app->touchMove(to);
        app->step();
        rec.mark(mark);
        app->touchUp(to);
        app->step();
    };
    auto waitForPlay = [&](int s) {
        return gameplay::waitUntil(*app, [&] { return game->getStageIndex() == s && game->isPlayEnabled(); }, 8);
    };

    // Stage 1: a wrong present first, then both right ones.
    std::vector<Stage> stages{stageNow()};
    const int f = stages[0].scene;
    const int n = GameTavo01_05::presentCount(f);
    SkeletonNode* first = game->getSkeletons()[0];
    SkeletonNode* second = game->getSkeletons()[1];
    const Vec2 firstAt = AppDriver::worldCentre(first), secondAt = AppDriver::worldCentre(second);
    // What the rows name, read while the pieces are there.
    const std::string firstKey = first->getName(), secondKey = second->getName();
    const std::string firstFile = first->getSkeletonFile();
    Sprite* slot0 = nullptr;
    Sprite* lastSlot = nullptr;
    for (Sprite* p : game->getOptions()) {
        // The first and the last slot are enough to check that the bounce runs from left to right.
        if (p->getPositionX() == game->getSlotX(f, 0)) slot0 = p;
        if (p->getPositionX() == game->getSlotX(f, n - 1)) lastSlot = p;
    }
    ASSERT_TRUE(slot0 && lastSlot);
    auto nameOf = [&](const Sprite* p) { return timeline::Recorder::nameOf(p); };
    ASSERT_TRUE(waitForPlay(0));
    Sprite* forFirst = presentOf(first);
    Sprite* forSecond = presentOf(second);
    const Vec2 secondsSlot = AppDriver::worldCentre(forSecond);
    const std::string forFirstName = nameOf(forFirst), forSecondName = nameOf(forSecond);
    const std::string slot0Name = nameOf(slot0), lastSlotName = nameOf(lastSlot);
    // After the bounces' first round, so the pick stops none of them.
    app->advance(rec.origin() + 3.5 - app->now());
    // Set just before the finger goes down, so the click is timed from the pick and not from the
    // drop.
    rec.mark("pick");
    dragMarked(AppDriver::worldCentre(forSecond), firstAt, "wrong");
    ASSERT_NE(first->getCurrent(2), nullptr);
    // The length is taken from the animation itself, so the row about the friend standing up again
    // fits any friend's tears. It has to be read while they run, as track 2 is cleared afterwards.
    const double tears = first->getCurrent(2)->animation->duration;
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isPlayEnabled(); }, 5));
    // Chosen before the gift changes the tag: 0 dances "2", 1 dances "3".
    const std::string dance = first->getTag() == 0 ? "2" : "3";
    dragMarked(AppDriver::worldCentre(forFirst), firstAt, "first");
    dragMarked(AppDriver::worldCentre(forSecond), secondAt, "second");
    // The end is calculated, not observed: 1 s after the second drop. A stage that ended late
    // would miss all the rows that count from this mark.
    rec.mark("end 1", rec.markTime("second") + 1.0);

    // Stages 2 to 4: both right presents as soon as play opens.
    for (int s = 1; s < GameTavo01_05::kStages; ++s) {
        ASSERT_TRUE(waitForPlay(s)) << s;
        stages.push_back(stageNow());
        // The friends are served in turn, each drop setting the same mark; the stage's end is then
        // reckoned 1 s from it, as in the first stage.
        for (SkeletonNode* who : {game->getSkeletons()[0], game->getSkeletons()[1]})
            dragMarked(AppDriver::worldCentre(presentOf(who)), AppDriver::worldCentre(who), "served");
        rec.mark("end " + std::to_string(s + 1), rec.markTime("served") + 1.0);
    }
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isEndingEnabled(); }, 10));
    rec.mark("leave");
    app->tap(kMiddle);
    // The fade to black takes 1 s, so the recording runs a little longer to hold all of it.
    app->advance(1.2);

    // With four presents the last slot bounces at 3.0 + 0.1 * 3 = 3.3 s, which is over before the
    // pick at 3.5 s. Rows counted from "end 1" follow the handover: twinkle and success sound at 1
    // s, the old scene fading from 4 s and gone at 5 s.
    std::vector<Row> rows = {
        Row("the game's music").when(0).plays("sound/play0.mp3").music().looping(),
        Row("the narration of the scene and the wish, 2 s in").when(2.0).plays(stages[0].narration),
        Row("the bubble's words fade in with it over 1 s").when(2.0).fades(stages[0].words).to(255).lasting(1.0),
        Row("the box fades in over 1 s").when(2.0).fades("back_box.png").to(255).lasting(1.0).z(1),
        Row("every present with it").when(2.0).fades(presentName(f, -1)).to(255).lasting(1.0).times(n),
        Row("the first slot's present bounces 3 s in").when(3.0).scales(slot0Name).to(1.1f).lasting(0.1),
        Row("the last slot's a tenth of a second a slot later").when(3.0 + 0.1 * (n - 1)).scales(lastSlotName).to(1.1f),
        Row("a present is picked: the click").when("pick", 0).plays("sound/snd_click.mp3"),
        Row("the wrong present: the wrong sound").when("wrong", 0).plays("sound/game_base_6.mp3"),
        Row("and the friend's own cry").when("wrong", 0).plays("sound/character/" + firstKey + "_cry.mp3"),
        Row("who weeps on track 2").when("wrong", 0).animates(firstFile, 2, "4").looping(false),
        Row("the present goes back to its slot").when("wrong", 0).moves(forSecondName).toward(secondsSlot),
        Row("the friend stands again when the tears end").when("wrong", tears).animates(firstFile, 0, "1"),
        Row("the right present: thanks").when("first", 0).plays("sound/character/" + firstKey + "_thanks.mp3"),
        Row("a dance").when("first", 0).animates(firstFile, 0, dance).looping(),
        Row("the present is gone").when("first", 0).goes(forFirstName),
        Row("a burst of stars at the friend").when("first", 0).appears("BlingBling").where(firstAt).z(199),
        Row("the second friend thanks at once").when("second", 0).plays("sound/character/" + secondKey + "_thanks.mp3"),
        Row("the stage ends 1 s later: the box fades out over 1 s").when("end 1", 0).fades("back_box.png").to(0).lasting(1.0),
        Row("the words too").when("end 1", 0).fades(stages[0].words).to(0).lasting(1.0),
        Row("a field of twinkles over the middle").when("end 1", 0).appears("BlingBling").where(kMiddle).z(10),
        Row("its twinkle a second later").when("end 1", 1.0).plays("sound/twinkle.mp3"),
        Row("the stage's success sound 1 s after the end").when("end 1", 1.0).plays("sound/game_base_7.mp3"),
        Row("the old scene fades out from 4 s").when("end 1", 4.0).fades(stages[0].background).lasting(1.0),
        Row("and goes at 5 s").when("end 1", 5.0).goes(stages[0].background),
        Row("the ending 5 s after the last stage ends").when("end 4", 5.0).plays("sound/game_base_4.mp3"),
        Row("its music").when("end 4", 5.0).plays("sound/end.mp3").music().looping(),
        Row("over black").when("end 4", 5.0).appears("colour 0,0,0").z(GameScene::kZCover).to(255),
        Row("the ending picture fades in over 1 s").when("end 4", 5.0).fades("game_Tavo01_05/ed.jpg").to(255).lasting(1.0),
        Row("the ending narration 1.5 s in").when("end 4", 6.5).plays("game_Tavo01_05/narr_ed.mp3"),
        Row("the tap fades to black over 1 s").when("leave", 0).fades("colour 0,0,0").z(GameScene::kZCover).to(255).lasting(1.0),
    };
    // Marks count stages from 1 and the vector from 0, so s = 1 pairs "end 1" with stages[1], the
    // second stage. The loop stops before the last stage, whose end leads to the ending and has
    // its own rows.
    for (int s = 1; s < GameTavo01_05::kStages; ++s) {
        const std::string after = "end " + std::to_string(s);
        rows.push_back(Row("stage " + std::to_string(s + 1) + "'s narration 5 s after the last")
                           .when(after, 5.0).plays(stages[static_cast<size_t>(s)].narration));
        rows.push_back(Row("its box fades in with it").when(after, 5.0).fades("back_box.png").to(255).lasting(1.0));
    }
    EXPECT_TRUE(rec.matches(rows));
}

}  // namespace
