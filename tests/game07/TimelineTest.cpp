// Game 7 as a child sees and hears it, step by step in time: the card shuffle with a wrong
// card and the right one, a colour stage and an animal stage each with a wrong tap, then the
// other three stages to the ending, against one table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game07Steps.h"
#include "MyMenuItem.h"
#include "Timeline.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using gameplay::H;
using gameplay::W;
using skeleton::SkeletonNode;
using timeline::Kind;
using timeline::Recorder;
using timeline::Row;

namespace {

using game07::kLaunchIndex;
const Vec2 kMiddle(512, 307);

TEST(Game07Timeline, SixStagesFromTheShuffleToTheEnding) {
    auto app = gameplay::bootedApp(false, true);
    // The recorder is attached before the launch so that it can catch the start of the game's
    // music, which is time zero for each row that names no mark.
    Recorder rec(*app);
    auto* game = gameplay::launch<GameTavo01_07>(*app, kLaunchIndex);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(rec.startAtGameMusic());
    // The bubble's label is recorded under its text, so the rows look it up by the game's own
    // wording.
    auto words = [&](const char* key) { return "label \"" + game->getStoryText(key) + "\""; };
    // True as soon as the stage has its bubble, which comes before it is open. Between the two,
    // the characters can be read but are still arriving.
    auto built = [&](int s) {
        return gameplay::waitUntil(*app, [&] {
            Layer* L = game->getLayer(s);
            return game->getStageIndex() == s && L && L->getChildByTag(GameTavo01_07::kTagBubble);
        }, 10);
    };
    auto open = [&](int s) { return game07::waitForStage(*app, game, s, 10); };
    // Returns the first card with the tag. Three cards share the wrong tag, so asking for that one
    // gives whichever comes first in the list.
    auto card = [&](int tag) -> MyMenuItem* {
        for (MyMenuItem* c : game->getCards())
            if (c->getTag() == tag) return c;
        return nullptr;
    };
    // Gives an index, not the character, because the pick point is asked for by index. The result
    // is cast to an unsigned type by the callers, so the stage must already have its characters.
    auto character = [&](int tag) -> int {
        for (size_t i = 0; i < game->getCharacters().size(); ++i)
            if (game->getCharacters()[i]->getTag() == tag) return static_cast<int>(i);
        return -1;
    };
    // Taps the right answer of an open stage; marks the tap.
    auto answer = [&](int s, const std::string& mark) {
        // Marked before the tap, so that what the touch and the release set off counts from 0 s
        // after the mark.
        rec.mark(mark);
        // The kinds repeat every three stages: 0 and 3 are cards, 1 and 4 colours, 2 and 5
        // animals.
        if (s % 3 == 0)
            app->tap(AppDriver::worldCentre(card(GameTavo01_07::kTagRightCard)));
        else
            app->tap(game->pickPointOnScreen(static_cast<size_t>(character(GameTavo01_07::kTagRightCharacter))));
        app->step();
    };

    // Stage 1, cards: built at once, the shuffle from 2 s.
    const std::string flash1 = Recorder::nameOf(game->getFlashSprites()[1]);
    // Names and places are noted while the stage is still shuffling, for rows that are checked
    // only at the very end. The flash noted above is the first card's second picture, expected at
    // 2.05 s, 0.05 s after the shuffle's sound.
    const Vec2 card0At = AppDriver::worldCentre(game->getCards()[0]);
    const std::string card0 = Recorder::nameOf(game->getCards()[0]);
    const std::string card3 = Recorder::nameOf(game->getCards()[3]);
    const Vec2 card3At = AppDriver::worldCentre(game->getCards()[3]);
    const std::string host = game->getCatchHost()->getSkeletonFile();
    ASSERT_TRUE(open(0));
    // Kept as points, since the cross and the tick are looked up by place once these cards are
    // long gone.
    const Vec2 wrongCardAt = AppDriver::worldCentre(card(GameTavo01_07::kTagWrongCard));
    const Vec2 rightCardAt = AppDriver::worldCentre(card(GameTavo01_07::kTagRightCard));
    rec.mark("wrong card");
    app->tap(wrongCardAt);
    // Half a second on, the cross is still up: it fades in until 0.2 s, holds until 0.7 s, is out
    // at 0.9 s and goes at 1.0 s. The right card is thus tapped with the cross still showing, and
    // must count all the same.
    app->advance(0.5);
    answer(0, "right card");

    // Stage 2, colours: a wrong one, then the odd one.
    ASSERT_TRUE(built(1));
    // The mark is set at a reckoned time, not at the present moment, as the wait above may notice
    // the new stage a little late. With the right card at 10 s, this mark is 13 s; the slide
    // starts at 15 s and ends at 16 s, just when the bubble begins to fade in.
    rec.mark("colours", rec.markTime("right card") + 3.0);  // the next stage is built 3 s after
    // The odd one's index and file can be read as soon as the stage is built, but its pick point
    // only once the stage is open and it stands still.
    const int odd = character(GameTavo01_07::kTagRightCharacter);
    const std::string oddFile = game->getCharacters()[static_cast<size_t>(odd)]->getSkeletonFile();
    ASSERT_TRUE(open(1));
    const Vec2 oddAt = game->pickPointOnScreen(static_cast<size_t>(odd));
    const Vec2 wrongAt = game->pickPointOnScreen(static_cast<size_t>(character(GameTavo01_07::kTagWrongCharacter)));
    rec.mark("wrong colour");
    app->tap(wrongAt);
    app->advance(0.5);
    answer(1, "right colour");

    // Stage 3, animals.
    ASSERT_TRUE(built(2));
    rec.mark("animals", rec.markTime("right colour") + 3.0);
    // The variant decides the scenery, its place and the timing. The last animal sets out at 3.6 s
    // in both, so the question follows 1.5 s later in variant 1 (5.1 s) and 2.5 s later in the
    // other (6.1 s).
    const int V = game->variantOf(2);
    const double D = V == 1 ? 5.1 : 6.1;
    const std::string front = V == 1 ? "animal_bg_1_1.png" : "animal_bg_2_1.png";
    // Index 3 is the last of the four animals and the last to set out.
    const std::string lastAnimal = game->getCharacters()[3]->getSkeletonFile();
    // Built on its layer while that still waits off-screen to the right.
    const Vec2 frontAt = (V == 1 ? Vec2(511, H - 359.5f) : Vec2(772.5f, H - 311.5f)) + Vec2(W, 0);
    ASSERT_TRUE(open(2));
    answer(2, "right animal");
    // The remaining stages are answered right at the first try. Their marks count from one, so
    // stage index 5 sets "right 6", which the ending's rows are timed from.
    for (int s = 3; s < GameTavo01_07::kStageCount; ++s) {
        ASSERT_TRUE(open(s)) << s;
        answer(s, "right " + std::to_string(s + 1));
    }
    // The ending is due 5 s after the last answer, within the wait of 7. The 2 s after it take the
    // recording to about 7 s after that answer, past the narration at 6.5 s; without them that row
    // would have nothing to match.
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isEndingShown(); }, 7));
    app->advance(2.0);

    // The whole recording is held against the table in one go, after the game has ended. A row
    // with a bare time counts from the game's music, one with a mark from that mark. Where a start
    // varies, the row gives a middle and a margin: the colour characters begin to show between 3.0
    // and 3.3 s, so 3.15 with 0.17 either way takes 2.98 to 3.32 s.
    EXPECT_TRUE(rec.matches({
        Row("the game's music").when(0).plays("sound/play0.mp3").music().looping(),
        Row("the bubble fades in 2 s in").when(2.0).fades(words("tooltip1")).to(255).lasting(1.0),
        Row("the shuffle's sound with it").when(2.0).plays("game_Tavo01_07/snd_suffle.mp3"),
        Row("the first card's pictures flash from 2.05 s").when(2.05).fades(flash1).where(card0At).to(255).lasting(0.05),
        Row("the first card shows after its shuffle, at 3 s").when(3.0).appears(card0).where(card0At),
        Row("the last card at 3.6 s").when(3.6).appears(card3).where(card3At),
        Row("then the question").when(3.6).plays("game_Tavo01_07/narr_1.mp3"),
        Row("a wrong card: the wrong sound").when("wrong card", 0).plays("sound/game_base_6.mp3"),
        Row("its cross fades in over 0.2 s").when("wrong card", 0).fades("x.png").where(wrongCardAt).to(255).lasting(0.2),
        Row("in front of the cards").when("wrong card", 0).anytime().appears("x.png").inFrontOf("button catch_*"),
        Row("held 0.5 s, out over 0.2 s").when("wrong card", 0.7).fades("x.png").to(0).lasting(0.2),
        Row("gone 0.1 s later").when("wrong card", 1.0).goes("x.png"),
        Row("the right card: the success sound").when("right card", 0).plays("game_Tavo01_07/snd_succes.mp3"),
        Row("a smile").when("right card", 0).plays("sound/character/tavo_smile.mp3"),
        Row("the host cheers on track 10").when("right card", 0).animates(host, 10, "2").looping(false),
        Row("the tick fades in over 0.5 s").when("right card", 0).fades("o.png").where(rightCardAt).to(255).lasting(0.5),
        Row("in front of the cards").when("right card", 0).anytime().appears("o.png").inFrontOf("button catch_*"),
        Row("held 1 s, out over 0.5 s").when("right card", 1.5).fades("o.png").lasting(0.5),
        Row("and gone").when("right card", 2.0).goes("o.png"),
        Row("a field of twinkles").when("right card", 0).appears("BlingBling").where(kMiddle).z(10),
        Row("the bubble fades out from 1 s").when("right card", 1.0).fades(words("tooltip1")).to(0).lasting(1.0),
        Row("the stage's success sound at 2 s").when("right card", 2.0).plays("sound/game_base_7.mp3"),
        Row("the cards slide out from 5 s").when("right card", 5.0).moves("game_Tavo01_07/catch_bg.jpg")
            .where(Vec2(0, 0)).lasting(1.0),
        Row("the colours slide in with them").when("right card", 5.0).moves("game_Tavo01_07/color_bg.jpg")
            .where(Vec2(W, 0)).toward(Vec2(0, 0)).lasting(1.0),
        Row("the colour stage is built 3 s after").when("colours", 0).appears("game_Tavo01_07/color_bg.jpg"),
        Row("its bubble fades in 3 s after").when("colours", 3.0).fades(words("tooltip2")).to(255).lasting(1.0),
        Row("the characters come into sight between 3.0 and 3.3 s, over 1 s each").when("colours", 3.15).within(0.17)
            .fades("game_Tavo01_07/color_*").to(255).lasting(1.0).times(4),
        Row("the question at 4 s").when("colours", 4.0).plays("game_Tavo01_07/narr_2.mp3"),
        Row("a wrong one: the click as it is touched").when("wrong colour", 0).plays("sound/snd_click.mp3"),
        Row("the wrong sound").when("wrong colour", 0).plays("sound/game_base_6.mp3"),
        Row("its cross").when("wrong colour", 0).fades("x.png").where(wrongAt).to(255).lasting(0.2),
        Row("the odd one: the success sound").when("right colour", 0).plays("game_Tavo01_07/snd_succes.mp3"),
        Row("it dances").when("right colour", 0).animates(oddFile, 0, "2").looping(),
        Row("its tick").when("right colour", 0).fades("o.png").where(oddAt).to(255).lasting(0.5),
        Row("the animals' sound at 3 s").when("animals", 3.0).plays("game_Tavo01_07/snd_layer_" + std::to_string(V) + ".mp3"),
        Row("the first animal starts behind a piece of scenery, one above its z of 6").when("animals", 0).appears(front)
            .where(frontAt).z(7),
        Row("and so do the other three").when("animals", 0).appears(front).where(frontAt).times(3),
        Row("the first animal passes its piece of scenery, which goes").when("animals", V == 1 ? 4.0 : 4.5).goes(front),
        Row("the last animal's piece 0.6 s later").when("animals", V == 1 ? 4.6 : 5.1).goes(front),
        Row("the last animal sets out at 3.6 s").when("animals", 3.6).moves(lastAnimal),
        Row("the question when they are all out").when("animals", D).plays("game_Tavo01_07/narr_3.mp3"),
        Row("the sixth stage done: the ending 5 s later").when("right 6", 5.0).plays("sound/game_base_4.mp3"),
        Row("its music").when("right 6", 5.0).plays("sound/end.mp3").music().looping(),
        Row("the ending picture fades in over 1 s").when("right 6", 5.0).fades("game_Tavo01_07/ed.jpg").to(255).lasting(1.0),
        Row("the ending narration 1.5 s in").when("right 6", 6.5).plays("game_Tavo01_07/narr_ed.mp3"),
    }));
}

}  // namespace
