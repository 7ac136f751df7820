// Game 8 as a child sees and hears it, step by step in time: sharing with a cookie let go
// between the friends and one too many, the slide, a wrong answer and three right ones to
// the ending, against one table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game08Steps.h"
#include "ToolTipNode.h"
#include "Timeline.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using namespace game08;
using timeline::Kind;
using timeline::Row;

namespace {

// Plays one whole game with scripted touches while a recorder notes what is shown and heard, then
// compares the recording with one table of expected rows. The script sets named marks at the
// moments that matter, and most rows give their time as an offset from a mark. Values that depend
// on the draw, such as the cookie count, the totals and the picture set, are read from the running
// game and built into the rows. The order of the script matters, because a late touch or a missed
// wait would shift or cut off events that the table expects.
const Vec2 kMiddle(512, 307);
const Vec2 kBetween(515, 320);  // between the friends' areas

TEST(Game08Timeline, SharingTheSlideAndThreeQuestionsToTheEnding) {
    auto app = gameplay::bootedApp(false, true);
    // Made before the launch, so that it is already listening when the game's music and first
    // voice start.
    timeline::Recorder rec(*app);
    auto* game = gameplay::launch<GameTavo01_08>(*app, kLaunchIndex);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(rec.startAtGameMusic());
    // The rows need the count for the last cookie's swell: with eight cookies it starts at 0.1 * 7
    // = 0.7 s.
    const size_t n = game->getCookies().size();
    const int half = game->getHalfCount();
    // Both places are read before any drag, while the cookies still lie on the tray; later rows
    // use the first one to recognise the pick and the return.
    const Vec2 firstCookieAt = AppDriver::worldCentre(game->getCookies()[0]);
    const Vec2 lastCookieAt = AppDriver::worldCentre(game->getCookies()[n - 1]);
    // The skeleton file names tell the three characters apart in the rows that check animations.
    const std::string leftFile = game->getLeftFriend()->getSkeletonFile();
    const std::string rightFile = game->getRightFriend()->getSkeletonFile();
    const std::string tavoFile = game->getTavoAnim()->getSkeletonFile();
    // A label has no picture file, so the rows name it by its text, in quotes after the word
    // label.
    const std::string firstWords = "label \"" + game->getStoryText("tooltip1") + "\"";
    const std::string secondWords = "label \"" + game->getStoryText("tooltip2") + "\"";
    // Where the first cookie lands on the left plate: its slot in the plate's own space.
    const Vec2 onLeftPlate = game->getLeftPlate()->convertToWorldSpace(
        Vec2(half == 2 ? 88 : half == 3 ? 58 : 103, game->getLeftPlate()->getContentSize().height - (half == 4 ? 33 : 56)));

    // A drag whose drop is marked: the mark is the moment the finger lifts.
    auto dragMarked = [&](const Vec2& from, const Vec2& to, const std::string& mark) {
        // The steps between the touches let the game handle the press and the move before the
        // release. The mark is set just before the finger lifts, so whatever the drop causes falls
        // at offset 0 from it.
        app->touchDown(from);
        app->step();
        app->touchMove(to);
        app->step();
        rec.mark(mark);
        app->touchUp(to);
        app->step();
    };
    // Waits until 3 s after the origin, however long the launch took: at 0.4 s it would advance
    // 2.6 s. The narration at 2.0 s and the second swell at 2.4 s therefore come before the first
    // touch.
    app->advance(rec.origin() + 3.0 - app->now());
    // dragMarked marks only the drop, so the moment of the first press needs a mark of its own.
    rec.mark("pick");
    // This cookie lands with neither friend and has to return to the tray, so the sharing below
    // still starts from nothing given.
    dragMarked(AppDriver::worldCentre(trayCookie(game)), kBetween, "between");
    dragMarked(AppDriver::worldCentre(trayCookie(game)), friendPoint(true), "left");
    while (game->getLeftCount() < half) app->drag(AppDriver::worldCentre(trayCookie(game)), friendPoint(true));
    // The loop above has filled the left plate to its half, so this further cookie must be
    // refused, which is what makes the right friend cry.
    dragMarked(AppDriver::worldCentre(trayCookie(game)), friendPoint(true), "too many");
    while (game->getRightCount() < half - 1) app->drag(AppDriver::worldCentre(trayCookie(game)), friendPoint(false));
    // The loop before stops one short of the half, so that this marked drop is the one that
    // completes the sharing. With a half of 3 it makes two plain drags and leaves the third to
    // this line.
    dragMarked(AppDriver::worldCentre(trayCookie(game)), friendPoint(false), "shared");
    // Checked right after the drop: the game is already busy with the thanks and the slide.
    ASSERT_EQ(game->getPlayState(), GameTavo01_08::kStateBusy);

    ASSERT_TRUE(waitForQuestion(*app, game));
    // A wrong answer on the last button that is wrong, so that the cross's place tells it.
    Sprite* wrongButton = nullptr;
    // Each wrong button overwrites the one before, so the last one stays. With tags 5, 7, 6, 8 and
    // a total of 7 it is the fourth button; if the total were 8, the third.
    for (Sprite* b : game->getAnswerButtons())
        if (b->getTag() != shownTotal(game)) wrongButton = b;
    // On the first button, a cross that did not follow the tapped answer could still pass the
    // check of its place.
    ASSERT_NE(wrongButton, game->getAnswerButtons()[0]);
    // Taken before the tap, because a wrong answer makes the buttons shake.
    const Vec2 buttonAt = AppDriver::worldCentre(wrongButton);
    rec.mark("wrong");
    app->tap(buttonAt);
    // The first answer after the hello voice, each after its question has faded in.
    app->advance(rec.markTime("shared") + 8.0 - app->now());
    // Kept for the rows, which are built after the last question, when the earlier totals are no
    // longer on show.
    std::vector<int> totals;
    for (int q = 1; q <= 3; ++q) {
        // The next question comes 4 s after a right answer, so a limit of 5 s leaves one second to
        // spare.
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->getPlayState() == GameTavo01_08::kStateAdding; }, 5));
        // The answers take 0.5 s to fade in; 0.6 s gets past that before the total is read and the
        // button tapped.
        app->advance(0.6);
        totals.push_back(shownTotal(game));
        rec.mark("right " + std::to_string(q));
        app->tap(AppDriver::worldCentre(buttonShowing(game, totals.back())));
    }
    // Read before the ending, while the third question's pictures are still there; one row needs
    // the set for its file name.
    const int set = pictureShown(game->getStandPictures()[2]).first;
    // The ending is due 5 s after the third right answer, within the limit of 7 s.
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isEndingShown(); }, 7));
    // Long enough to record the ending picture's fade of 1 s and the narration that starts 1.5 s
    // in.
    app->advance(2.0);

    // A time without a mark counts from the origin, one with a mark from that mark. The slide, for
    // example, runs from 4.0 to 5.0 s after "shared"; the second narration and the fades start as
    // it ends, and the hello voice cuts in 2.5 s later, at 7.5 s. Totals become part of file
    // names, so a first total of 7 would expect 85_7.mp3 and 2_d_7.png.
    EXPECT_TRUE(rec.matches({
        Row("the game's music").when(0).plays("sound/play0.mp3").music().looping(),
        Row("the hello voice as the game starts").when(0).plays("game_Tavo01_08/snd_tavo_hello.mp3"),
        Row("the sharing narration 2 s in").when(2.0).plays("game_Tavo01_08/narr_1.mp3"),
        Row("the first cookie swells at once").when(0).scales("1_f_1.png").where(firstCookieAt).to(1.2f).lasting(0.2),
        Row("and again every 2.4 s").when(2.4).scales("1_f_1.png").where(firstCookieAt).to(1.2f).lasting(0.2),
        Row("the last a tenth of a second a cookie later").when(0.1 * (n - 1)).scales("1_f_1.png").where(lastCookieAt).to(1.2f),
        Row("a cookie is picked: its sound").when("pick", 0).plays("game_Tavo01_08/snd_pickup.mp3"),
        Row("the cookie leaves the tray").when("pick", 0).goes("1_f_1.png").where(firstCookieAt),
        Row("a bigger one follows the finger").when("pick", 0).appears("1_f_1.png").where(firstCookieAt).z(4),
        Row("let go between the friends: back on the tray").when("between", 0).appears("1_f_1.png").where(firstCookieAt),
        Row("given to the left friend: its smile").when("left", 0).plays("sound/character/tamuka_smile.mp3"),
        Row("a happy turn").when("left", 0).animates(leftFile, 0, "2").looping(false),
        Row("a cookie shows on the plate").when("left", 0).appears("1_f_1.png").where(onLeftPlate),
        Row("one too many for the left: the right friend cries").when("too many", 0).plays("sound/character/vesto_cry.mp3"),
        Row("and looks sad").when("too many", 0).animates(rightFile, 0, "3").looping(false),
        Row("shared: the left friend's thanks").when("shared", 0).plays("sound/character/tamuka_thanks.mp3"),
        Row("and the right friend's").when("shared", 0).plays("sound/character/vesto_thanks.mp3"),
        Row("both dance").when("shared", 0).animates(rightFile, 0, "2").looping(),
        Row("the words fade out over 0.5 s").when("shared", 0).fades(firstWords).to(0).lasting(0.5),
        Row("a field of twinkles over the middle").when("shared", 0).appears("BlingBling").where(kMiddle).z(10),
        Row("the success sound a second later").when("shared", 1.0).plays("sound/game_base_7.mp3"),
        Row("the sharing scene slides out from 4 s").when("shared", 4.0).moves("game_Tavo01_08/1_back.jpg")
            .toward(Vec2(-512, 307)).lasting(1.0),
        Row("the adding scene slides in with it").when("shared", 4.0).moves("game_Tavo01_08/2_back.jpg")
            .toward(kMiddle).lasting(1.0),
        Row("then its narration").when("shared", 5.0).plays("game_Tavo01_08/narr_2.mp3"),
        Row("its words fade in over 0.5 s").when("shared", 5.0).fades(secondWords).to(255).lasting(0.5),
        Row("the four answers fade in").when("shared", 5.0).fades("2_b_2.png").to(255).lasting(0.5).times(4),
        Row("2.5 s later the hello voice cuts the narration").when("shared", 7.5).stops("game_Tavo01_08/narr_2.mp3"),
        Row("and speaks").when("shared", 7.5).plays("game_Tavo01_08/snd_tavo_hello.mp3"),
        Row("the cross is drawn over the answers").anytime().appears("x.png").inFrontOf("2_b_2.png"),
        Row("a wrong answer: its sound").when("wrong", 0).plays("minigame_sets/sound/game_base_10.mp3"),
        Row("the title character cries").when("wrong", 0).plays("sound/character/tavo_cry.mp3"),
        Row("and looks sad").when("wrong", 0).animates(tavoFile, 0, "3").looping(false),
        Row("the cross shows on the answer").when("wrong", 0).fades("x.png").where(buttonAt).to(255),
        Row("the answers shake").when("wrong", 0).moves("2_b_2.png").where(buttonAt).toward(buttonAt + Vec2(0, -5)).lasting(0.05),
        Row("dealt again a second later").when("wrong", 1.0).shows("2_c_*.png"),
        Row("and the cross fades over 0.2 s").when("wrong", 1.0).fades("x.png").to(0).lasting(0.2),
        Row("the right answer says the total").when("right 1", 0).plays("game_Tavo01_08/85_" + std::to_string(totals[0]) + ".mp3"),
        Row("the title character dances").when("right 1", 0).animates(tavoFile, 0, "2").looping(false),
        Row("a field of twinkles").when("right 1", 0).appears("BlingBling").where(kMiddle).z(10),
        Row("the answers fade out over 0.5 s").when("right 1", 0).fades("2_b_2.png").to(0).lasting(0.5).times(4),
        Row("the total's number fades in over 1 s").when("right 1", 0).fades("2_d_" + std::to_string(totals[0]) + ".png").to(255).lasting(1.0),
        Row("the next question 4 s later").when("right 1", 4.0).fades("2_b_2.png").to(255).lasting(0.5).times(4),
        Row("the second right answer's total").when("right 2", 0).plays("game_Tavo01_08/85_" + std::to_string(totals[1]) + ".mp3"),
        Row("the third right answer's total").when("right 3", 0).plays("game_Tavo01_08/85_" + std::to_string(totals[2]) + ".mp3"),
        Row("its picture fades in over 1 s").when("right 3", 0).fades(fmt("2_c_%d_%d.png", set, totals[2])).to(255).lasting(1.0),
        Row("a cheer a second later").when("right 3", 1.0).plays("sound/character/tamuka_yaho.mp3"),
        Row("the title character dances on").when("right 3", 0).animates(tavoFile, 0, "2").looping(),
        Row("the ending 5 s after the third right answer").when("right 3", 5.0).plays("sound/game_base_4.mp3"),
        Row("its music").when("right 3", 5.0).plays("sound/end.mp3").music().looping(),
        Row("the ending picture fades in over 1 s").when("right 3", 5.0).fades("game_Tavo01_08/ed.jpg").to(255).lasting(1.0),
        Row("the ending narration 1.5 s in").when("right 3", 6.5).plays("game_Tavo01_08/narr_ed.mp3"),
    }));
}

}  // namespace
