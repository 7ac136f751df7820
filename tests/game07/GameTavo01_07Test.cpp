// Game 7 played from the main menu like a child would: the right card or character is found
// by reading the scene (tags, frames), never by fixing the random seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SeededLaunch.h"
#include "AppDelegate.h"
#include "Game07Steps.h"
#include "MyMenuItem.h"
#include "Util.h"
#include "media/SpriteFrameCache.h"
#include "services/UserDefault.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using gameplay::H;
using gameplay::W;

namespace {

// Timing checks allow two and a half frames of error, because the clock is read between frames and
// a moment such as 1.6 s is noticed on the first frame after it.
constexpr double kSlack = 2.5 * AppDriver::kFrame;

using game07::waitForStage;

// Gives the times in the order the audio log holds them, so front() is the first play and back()
// the latest. The result is empty when the sound has not played, so a caller must check that
// before using either end.
std::vector<double> playTimes(AppDriver& app, const std::string& asset) {
    std::vector<double> out;
    for (const auto& e : app.audio().eventsOf("play"))
        if (AppDriver::assetName(e.path) == asset) out.push_back(e.time);
    return out;
}
size_t plays(const AppDriver& app, const std::string& asset) { return app.timesPlayed(asset); }
// The right and wrong marks lie in front of everything on their stage layer.
std::vector<Sprite*> marks(AppDriver& app, const char* frame) {
    // Sprites are matched by comparing frame pointers with the one in the cache, which avoids
    // comparing names. The z order 100 is part of the match, so another sprite that shows the same
    // frame at another depth is not counted.
    std::vector<Sprite*> out;
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
    for (Sprite* s : app.findAllOf<Sprite>())
        if (s->getSpriteFrame() == f && s->getLocalZOrder() == 100) out.push_back(s);
    return out;
}

// The fixture holds one running app and the game launched in it. googletest builds a new fixture
// for each test, so no test depends on the stage another one reached. Helpers read the scene
// through game, which is a plain pointer that the fixture neither deletes nor renews.
class Game07 : public ::testing::Test {
protected:
    void SetUp() override {
        app.bootToMainMenu();
        game = gameplay::launch<GameTavo01_07>(app, 6);
        // A fatal failure in SetUp makes googletest skip the test body, which is why the tests use
        // game without checking it again.
        ASSERT_NE(game, nullptr);
    }

    bool waitFor(const std::function<bool()>& done, double seconds = 12) {
        return gameplay::waitUntil(app, done, seconds);
    }
    bool cardsOpen() const { return game->getCardMenu() && game->getCardMenu()->isEnabled(); }
    // The kind is checked along with the menu, so an enabled menu counts only while a card stage
    // is in front. Unlike stageOpen, this does not look at the layer's position.
    bool waitForCards() {
        return waitFor([&] { return game->kindOf(game->getStageIndex()) == GameTavo01_07::kCardKind && cardsOpen(); });
    }
    // Returns the first match: for the right tag that is the single right card, for the wrong tag
    // whichever of the three wrong ones comes first. A null result means no card carries the tag,
    // and callers assert on it before tapping.
    MyMenuItem* cardWithTag(int tag) const {
        for (MyMenuItem* c : game->getCards())
            if (c->getTag() == tag) return c;
        return nullptr;
    }
    // The frame name a card shows, read back from the frame cache.
    static std::string frameOf(MyMenuItem* card) {
        // Works backwards from the picture: the six candidate names, catch_b_1.png to
        // catch_c_3.png, are looked up in the cache until one gives the card's own frame. A card
        // without a sprite image, or with some other frame, gives an empty string.
        auto* image = dynamic_cast<Sprite*>(card->getNormalImage());
        for (char letter : {'b', 'c'})
            for (int n = 1; n <= 3; ++n) {
                std::string name = std::string("catch_") + letter + "_" + std::to_string(n) + ".png";
                if (image && image->getSpriteFrame() == SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
                    return name;
            }
        return "";
    }
    // The member hides the free function of the same name inside the fixture, so the leading :: is
    // needed; without it the call would look only among the members. The two below work the same
    // way.
    size_t plays(const std::string& asset) const { return ::plays(app, asset); }
    std::vector<double> playTimes(const std::string& asset) { return ::playTimes(app, asset); }
    std::vector<Sprite*> marks(const char* frame) { return ::marks(app, frame); }

    using Kind = GameTavo01_07;
    int stage() const { return game->getStageIndex(); }
    int kind() const { return game->kindOf(stage()); }
    // The stage in front takes answers: its layer has slid in and its input is open.
    bool stageOpen() const { return game07::stageOpen(game, stage()); }
    // The limit is longer than waitFor's usual 12 s because the wait often starts at the previous
    // finish. The next layer is built 3 s after it, and the slowest entrance takes 6.1 s more, so
    // about 9 s can pass normally.
    bool waitForStage() { return waitFor([&] { return stageOpen(); }, 15); }
    // Waits until the current stage's layer has been built (its bubble exists).
    bool waitForBuild() {
        // The bubble serves as the sign that a layer has its contents. Tests take app.now() right
        // after this returns as time zero for the entrance, so they should call it before anything
        // else lets time pass.
        return waitFor([&] {
            Layer* L = game->getLayer(stage());
            return L && L->getChildByTag(GameTavo01_07::kTagBubble) != nullptr;
        });
    }
    // Gives an index, not a pointer, because pick points and getSelectedIndex() work by index. The
    // first match is returned, and -1 when there is none; -1 must not reach pick(), which casts it
    // to an unsigned size.
    int characterWithTag(int tag) const {
        for (size_t i = 0; i < game->getCharacters().size(); ++i)
            if (game->getCharacters()[i]->getTag() == tag) return static_cast<int>(i);
        return -1;
    }
    Vec2 pick(int i) const { return game->pickPointOnScreen(static_cast<size_t>(i)); }
    // Which skeleton file a character was made from ("color_1_a", "animal_d").
    static std::string fileOf(skeleton::SkeletonNode* c) {
        // The name comes from the first atlas page with its extension cut off, so a page named
        // animal_d.png gives "animal_d". A skeleton without pages gives an empty string, which the
        // length checks in the tests then catch.
        const auto& pages = c->getSkeleton().data().pages();
        if (pages.empty()) return "";
        std::string name = pages[0].name;
        return name.substr(0, name.rfind('.'));
    }

    // Plays the open stage: a wrong answer first (which must not advance), then the right one.
    void playStage(bool tryWrong = true) {
        // The assertions here return from playStage alone, not from the test that called it.
        // Callers that must stop on a failure wrap the call in ASSERT_NO_FATAL_FAILURE; otherwise
        // a loop on stage() could go on with a stage that was not finished.
        ASSERT_TRUE(waitForStage()) << "stage " << stage();
        // The index is kept before any tap, since the right answer raises it at once and the last
        // check needs the old value.
        const int s = stage();
        if (kind() == GameTavo01_07::kCardKind) {
            if (tryWrong) {
                MyMenuItem* wrong = cardWithTag(GameTavo01_07::kTagWrongCard);
                ASSERT_NE(wrong, nullptr);
                app.tap(AppDriver::worldCentre(wrong));
                EXPECT_EQ(stage(), s);
                EXPECT_TRUE(cardsOpen());
            }
            MyMenuItem* right = cardWithTag(GameTavo01_07::kTagRightCard);
            ASSERT_NE(right, nullptr);
            app.tap(AppDriver::worldCentre(right));
        } else {
            if (tryWrong) {
                const int wrong = characterWithTag(GameTavo01_07::kTagWrongCharacter);
                ASSERT_NE(wrong, -1);
                // Crosses are counted before the tap, because one from an earlier answer may still
                // be on screen. The check afterwards is for one more, not for exactly one.
                const size_t crosses = marks("x.png").size();
                app.tap(pick(wrong));
                EXPECT_EQ(stage(), s);
                // After a wrong answer the stage must be ready for another try: input still open,
                // no character selected, and the tapped one back at scale 1.0 from the 1.2 it has
                // while selected.
                EXPECT_TRUE(game->isPlayEnabled());
                EXPECT_EQ(game->getSelectedIndex(), -1);
                EXPECT_FLOAT_EQ(game->getCharacters()[static_cast<size_t>(wrong)]->getScale(), 1.0f);
                EXPECT_EQ(marks("x.png").size(), crosses + 1);
            }
            // The index is looked up from the tag at this point, so the same code plays both
            // colour and animal stages whatever place the right character got.
            const int right = characterWithTag(GameTavo01_07::kTagRightCharacter);
            ASSERT_NE(right, -1);
            app.tap(pick(right));
            app.step();  // the right mark hands the finish on as it appears
        }
        EXPECT_EQ(stage(), s + 1) << "the right answer finishes stage " << s;
    }

    AppDriver app;
    GameTavo01_07* game = nullptr;
};

TEST_F(Game07, EachKindIsPlayedOnceWithEachVariant) {
    // The kind is used as the array index, so it has to lie between 0 and 2. Multisets keep
    // duplicates: a kind that got variant 1 twice gives {1, 1} and fails against {1, 2}, while a
    // plain set would hide how often each came up.
    std::multiset<int> perKind[3];
    for (int s = 0; s < GameTavo01_07::kStageCount; ++s) perKind[game->kindOf(s)].insert(game->variantOf(s));
    for (const auto& variants : perKind) EXPECT_EQ(variants, (std::multiset<int>{1, 2}));
    // The order card, colour, animal, card is what lets other tests go straight to stage 2 or 5
    // for animals and pick the way to answer from s % 3.
    EXPECT_EQ(game->kindOf(0), GameTavo01_07::kCardKind);
    EXPECT_EQ(game->kindOf(1), GameTavo01_07::kColourKind);
    EXPECT_EQ(game->kindOf(2), GameTavo01_07::kAnimalKind);
    EXPECT_EQ(game->kindOf(3), GameTavo01_07::kCardKind);
}

TEST_F(Game07, ExactlyOneRightCardAndItIsTheSingleCardOfItsLetter) {
    ASSERT_TRUE(waitForCards());
    const int v = game->variantOf(0);
    ASSERT_EQ(game->getCards().size(), 4u);
    int right = 0;
    std::multiset<char> letters;
    for (MyMenuItem* c : game->getCards()) {
        const std::string frame = frameOf(c);
        ASSERT_FALSE(frame.empty());
        // "catch_" is six characters long, so index 6 is the letter and index 8 the number.
        letters.insert(frame[6]);
        if (c->getTag() == GameTavo01_07::kTagRightCard) {
            ++right;
            // In variant 1 the single b card is right and the c cards are wrong; in variant 2 it
            // is the other way round. With catch_b_2.png and variant 1, the letter b must come
            // with the right tag.
            EXPECT_EQ(frame[6], v == 1 ? 'b' : 'c') << frame;
        } else {
            EXPECT_EQ(c->getTag(), GameTavo01_07::kTagWrongCard);
            EXPECT_EQ(frame[6], v == 1 ? 'c' : 'b') << frame;
        }
    }
    EXPECT_EQ(right, 1);
    std::set<std::string> wrongFrames;
    for (MyMenuItem* c : game->getCards())
        if (c->getTag() == GameTavo01_07::kTagWrongCard) wrongFrames.insert(frameOf(c));
    // The loop above has already tied the wrong cards to one letter, and frameOf knows three
    // numbers per letter. Three different names therefore have to be 1, 2 and 3, with none
    // repeated.
    EXPECT_EQ(wrongFrames.size(), 3u) << "the three others are numbers 1, 2, 3 of one letter";
}

TEST(Game07Start, CardsOpenOnlyWhenTheLastShuffleEnds) {
    // Stage 0 shuffles while the menu's fade is still running, so this test taps the icon itself.
    AppDriver app;
    app.bootToMainMenu();
    // The network is settled before the tap so that nothing still pending there disturbs the
    // launch being timed.
    ASSERT_TRUE(app.settleNetwork());
    app.tap(AppDriver::worldCentre(app.runningLayer<MainScene>()->getGameIcons()[6]));
    GameTavo01_07* game = nullptr;
    auto shuffleSound = [&] { return playTimes(app, "game_Tavo01_07/snd_suffle.mp3"); };
    ASSERT_TRUE(gameplay::waitUntil(app, [&] { return !shuffleSound().empty(); }, 4));
    // While the fade runs, the running scene is the transition itself, so the game has to be
    // looked for in the scene that is coming in.
    auto* fade = dynamic_cast<TransitionScene*>(app.director()->getRunningScene());
    ASSERT_NE(fade, nullptr) << "still fading in from the menu";
    game = app.findFirstOf<GameTavo01_07>(fade->getInScene());
    ASSERT_NE(game, nullptr);
    // The first shuffle sound is time zero for the rest of this test. It is read from the log and
    // not from app.now(), which may already be a frame later.
    const double start = shuffleSound().front();
    ASSERT_EQ(game->getCards().size(), 4u);
    // There are 24 pictures for 4 cards with 6 each. Those of card j lie at 6 * j to 6 * j + 5, so
    // card 2 owns 12 to 17, and the loops below depend on that grouping.
    ASSERT_EQ(game->getFlashSprites().size(), 24u);
    for (MyMenuItem* c : game->getCards()) EXPECT_FALSE(c->isVisible());

    // Each card's six pictures flash on the card, one after another, until the card shows.
    std::vector<int> shown(24, 0);
    // The loop ends just short of 1.0 s, when card 0 appears, so what it samples belongs to the
    // flashing phase. It steps frame by frame because a picture that shows briefly would be missed
    // by a longer jump.
    while (app.now() < start + 0.95) {
        app.step();
        for (size_t j = 0; j < 4; ++j) {
            int showing = 0;
            for (size_t k = 0; k < 6; ++k) {
                Sprite* flash = game->getFlashSprites()[6 * j + k];
                // Opacity 0 counts as not showing. Anything above it does, so a picture halfway
                // through its fade is still checked for its place over the card.
                if (flash->getOpacity() == 0) continue;
                ++showing;
                shown[6 * j + k] = 1;
                EXPECT_EQ(AppDriver::worldCentre(flash), AppDriver::worldCentre(game->getCards()[j])) << j << k;
            }
            EXPECT_LE(showing, 2) << "a picture fades out as the next fades in";
        }
    }
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(shown[i], 1) << "picture " << i << " flashed";

    // Card 0 shows at 1.0 s but still cannot be tapped; every card is tried.
    app.advance(start + 1.3 - app.now());
    EXPECT_TRUE(game->getCards()[0]->isVisible());
    EXPECT_FALSE(game->getCards()[3]->isVisible());
    // At 1.3 s the cards are partly dealt and the menu is still closed. Since the right card is
    // among those tapped, an unchanged stage index together with no marks and no wrong sound shows
    // that none of the taps got through.
    for (MyMenuItem* c : game->getCards()) app.tap(AppDriver::worldCentre(c));
    EXPECT_EQ(game->getStageIndex(), 0);
    EXPECT_TRUE(marks(app, "x.png").empty());
    EXPECT_TRUE(marks(app, "o.png").empty());
    EXPECT_EQ(plays(app, "sound/game_base_6.mp3"), 0u);
    // Taken while the flash pictures are still children of the layer, so that the later count can
    // be expected to be exactly 24 lower.
    const size_t layerChildren = game->getLayer(0)->getChildrenCount();

    ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->getCardMenu()->isEnabled(); }, 1));
    // The menu opens and the narration starts at the same moment, 1.6 s after the shuffle sound
    // began. Opening earlier would let a child answer before the last card is up.
    EXPECT_NEAR(app.now() - start, 1.6, kSlack);
    for (MyMenuItem* c : game->getCards()) EXPECT_TRUE(c->isVisible());
    EXPECT_TRUE(game->getFlashSprites().empty());
    EXPECT_EQ(game->getLayer(0)->getChildrenCount(), layerChildren - 24) << "the flash pictures are gone";
    const auto narration = playTimes(app, "game_Tavo01_07/narr_1.mp3");
    ASSERT_EQ(narration.size(), 1u);
    EXPECT_NEAR(narration[0] - start, 1.6, kSlack);
}

TEST_F(Game07, TheGamesOwnTouchHandlerRefusesTouchesInACardStage) {
    ASSERT_TRUE(waitForCards());
    Touch first(0, Vec2(300, 300));
    Touch second(1, Vec2(300, 300));
    // The cards take their touches through their own menu. The game's handler has to refuse here,
    // for the first finger and the second alike, or it would claim touches meant for that menu.
    EXPECT_FALSE(game->onTouchBegan(&first, nullptr));
    EXPECT_FALSE(game->onTouchBegan(&second, nullptr));
    // Through the real path: a touch beside the cards starts no star burst.
    const size_t before = app.findAllOf<Sprite>().size();
    app.touchDown(Vec2(300, 300));
    app.step();
    size_t stars = 0;
    // Each comparison adds 0 or 1, so this counts the sprites at the star burst's depth. The total
    // count below also catches a sprite added at some other depth.
    for (Sprite* s : app.findAllOf<Sprite>()) stars += s->getLocalZOrder() == GameScene::kZStarBurst;
    EXPECT_EQ(stars, 0u);
    EXPECT_EQ(app.findAllOf<Sprite>().size(), before);
    app.touchUp(Vec2(300, 300));
}

TEST_F(Game07, WrongCardsMarkAndSoundButNeverAdvanceTheRightOneFinishes) {
    ASSERT_TRUE(waitForCards());
    // Two rounds over the three wrong cards make six taps, hence the six wrong sounds expected
    // below. The second round shows that a card already tried still answers.
    for (int round = 0; round < 2; ++round) {
        for (MyMenuItem* c : game->getCards()) {
            if (c->getTag() != GameTavo01_07::kTagWrongCard) continue;
            app.tap(AppDriver::worldCentre(c));
            EXPECT_EQ(game->getStageIndex(), 0);
            EXPECT_TRUE(cardsOpen()) << "the menu stays open";
        }
    }
    EXPECT_EQ(plays("sound/game_base_6.mp3"), 6u);
    // The number of crosses is left open, because time passes during the taps and the first ones
    // may have reached their 1.0 s. At least the latest must still be there.
    auto crosses = marks("x.png");
    ASSERT_FALSE(crosses.empty());
    app.advance(1.1);
    EXPECT_TRUE(marks("x.png").empty()) << "a cross lasts 1.0 s";

    MyMenuItem* right = cardWithTag(GameTavo01_07::kTagRightCard);
    ASSERT_NE(right, nullptr);
    app.tap(AppDriver::worldCentre(right));
    // The index moves on with the tap itself, long before the next layer slides in. That is why
    // the menu must close at the same time: the old cards stay in view for seconds and could be
    // tapped again.
    EXPECT_EQ(game->getStageIndex(), 1);
    EXPECT_FALSE(cardsOpen());
    auto circles = marks("o.png");
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(AppDriver::worldCentre(circles[0]), AppDriver::worldCentre(right));
    ASSERT_NE(game->getCatchHost(), nullptr);
    // The right card must start something on the host's track 10. The idle that goes on afterwards
    // is checked in its own test further down.
    ASSERT_NE(game->getCatchHost()->getCurrent(10), nullptr);
    EXPECT_EQ(plays("game_Tavo01_07/snd_succes.mp3"), 1u);
    EXPECT_EQ(plays("sound/character/tavo_smile.mp3"), 1u);
    // A second tap on it, or on another card, does nothing more.
    app.tap(AppDriver::worldCentre(right));
    // Card 0 may be the right card or a wrong one, depending on the shuffle. In both cases the
    // stage, the success sound and the count of six wrong sounds must stay as they are.
    app.tap(AppDriver::worldCentre(game->getCards()[0]));
    EXPECT_EQ(game->getStageIndex(), 1);
    EXPECT_EQ(plays("game_Tavo01_07/snd_succes.mp3"), 1u);
    EXPECT_EQ(plays("sound/game_base_6.mp3"), 6u);
}

TEST_F(Game07, ACardTappedUnderThePauseMenuDoesNothing) {
    ASSERT_TRUE(waitForCards());
    app.keyRelease(KeyCode::BACK);
    ASSERT_TRUE(game->isPauseMenuOpen());
    MyMenuItem* right = cardWithTag(GameTavo01_07::kTagRightCard);
    app.tap(AppDriver::worldCentre(right));
    app.advance(1.0);
    EXPECT_EQ(game->getStageIndex(), 0);
    EXPECT_TRUE(marks("o.png").empty());
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    EXPECT_FALSE(game->isPauseMenuOpen());
    // The same card is tapped again after resuming. Winning now shows that the earlier tap was
    // ignored because of the pause menu and not because the tap missed, and that it left nothing
    // behind.
    app.tap(AppDriver::worldCentre(right));
    EXPECT_EQ(game->getStageIndex(), 1);
}

// ---------------------------------------------------------------- colour and animal stages

TEST_F(Game07, ColourStageThreeIdenticalAndOneDifferentInGroupAndLetter) {
    playStage(false);
    ASSERT_TRUE(waitForBuild());
    // The entrance is timed from the moment the layer is built, so this must directly follow
    // waitForBuild().
    const double built = app.now();
    const int F = game->variantOf(1);
    ASSERT_EQ(game->getCharacters().size(), 4u);
    std::multiset<std::string> wrongFiles;
    std::string rightFile;
    for (auto* c : game->getCharacters()) {
        if (c->getTag() == GameTavo01_07::kTagRightCharacter)
            rightFile = fileOf(c);
        else
            wrongFiles.insert(fileOf(c));
    }
    // With four characters, three wrong ones leave exactly one right one, so rightFile was set
    // just once.
    ASSERT_EQ(wrongFiles.size(), 3u);
    EXPECT_EQ(std::set<std::string>(wrongFiles.begin(), wrongFiles.end()).size(), 1u) << "three identical copies";
    const std::string wrongFile = *wrongFiles.begin();
    // The length check comes first because the lines below read indexes 6 and 8, the digit and the
    // letter of a name like color_1_a.
    ASSERT_EQ(rightFile.size(), std::string("color_1_a").size()) << rightFile;
    EXPECT_EQ(rightFile[6] - '0', F) << rightFile;
    // The right character comes from the group numbered like the variant and the wrong ones from
    // the other group. With variant 1, color_1_b could be right among three copies of color_2_a,
    // but not among copies of color_2_b.
    EXPECT_EQ(wrongFile[6] - '0', F == 1 ? 2 : 1) << wrongFile;
    EXPECT_NE(rightFile[8], wrongFile[8]) << "the letters differ";

    // The four come in from the top right corner between 3.0 and 4.3 s; play opens at 4.3 s.
    for (auto* c : game->getCharacters()) EXPECT_FLOAT_EQ(c->getScale(), 0.f);
    ASSERT_TRUE(waitForStage());
    EXPECT_NEAR(app.now() - built, 4.3, kSlack);
    const auto narration = playTimes("game_Tavo01_07/narr_2.mp3");
    ASSERT_EQ(narration.size(), 1u);
    // The narration starts at 4.0 s, 0.3 s before answers are taken, so it cannot be timed from
    // the opening of play as in the card stage.
    EXPECT_NEAR(narration[0] - built, 4.0, kSlack);
    for (auto* c : game->getCharacters()) {
        EXPECT_FLOAT_EQ(c->getScale(), 1.f);
        EXPECT_EQ(c->getOpacity(), 255);
    }
}

TEST_F(Game07, AnimalStagesTheSingleOfTheSmallerGroupIsRightAndShadowsHideOnTheWay) {
    // Stages 2 and 5 are the two animal stages and carry variants 1 and 2 between them in some
    // order, so one run of this loop covers both.
    for (int target : {2, 5}) {
        while (stage() < target) ASSERT_NO_FATAL_FAILURE(playStage(false));
        ASSERT_TRUE(waitForBuild()) << target;
        const double built = app.now();
        const int V = game->variantOf(target);
        ASSERT_EQ(game->getCharacters().size(), 4u);
        int fromA = 0;
        for (auto* c : game->getCharacters()) {
            const std::string file = fileOf(c);
            ASSERT_EQ(file.size(), std::string("animal_a").size()) << file;
            const bool groupA = file[7] >= 'a' && file[7] <= 'c';
            fromA += groupA;
            // The letters a to c form one group and the rest the other. Variant 2 has one animal
            // of the first group, variant 1 three. For animal_d in variant 1, groupA is false and
            // V == 2 is false, so the two agree and it is the single, right one.
            const bool single = groupA == (V == 2);
            EXPECT_EQ(c->getTag(), single ? GameTavo01_07::kTagRightCharacter : GameTavo01_07::kTagWrongCharacter)
                << file << " variant " << V;
            Node* still = c->getChildByTag(GameTavo01_07::kTagStillPicture);
            ASSERT_NE(still, nullptr);
            EXPECT_FALSE(still->isVisible());
        }
        EXPECT_EQ(fromA, V == 1 ? 3 : 1);

        // Animal j leaves at 3 + 0.2 j s with its shadow off and lands with it back on.
        const float travel = V == 1 ? 1.5f : 2.5f;
        std::vector<float> before(4), during(4);
        std::vector<bool> sampledBefore(4, false), sampledDuring(4, false);
        // The last animal leaves at 3.6 s and lands at 5.1 s in variant 1 or 6.1 s in variant 2.
        // Stopping 0.05 s before that leaves the opening of play to waitForStage(), whose time is
        // checked next.
        while (app.now() - built < (V == 1 ? 5.05 : 6.05)) {
            app.step();
            const double t = app.now() - built;
            for (size_t j = 0; j < 4; ++j) {
                const double k = 3.0 + 0.2 * static_cast<double>(j);
                const float a = game->getCharacters()[j]->findSlot("shadow")->color.a;
                // Each animal is sampled once on either side of its start: first at least 0.1 s
                // before leaving, then once past the middle of its way. For animal 1 in variant 1
                // that means before 3.1 s and after 3.95 s, well clear of the moments when the
                // shadow switches.
                if (t < k - 0.1 && !sampledBefore[j]) before[j] = a, sampledBefore[j] = true;
                if (t > k + travel / 2 && !sampledDuring[j]) during[j] = a, sampledDuring[j] = true;
            }
        }
        ASSERT_TRUE(waitForStage());
        // The expected time is 3.0 s, plus 0.6 s for the fourth animal's delay, plus its travel:
        // 5.1 s with 1.5 s of travel and 6.1 s with 2.5 s.
        EXPECT_NEAR(app.now() - built, V == 1 ? 5.1 : 6.1, kSlack);
        for (size_t j = 0; j < 4; ++j) {
            EXPECT_FLOAT_EQ(before[j], 1.f) << j;
            EXPECT_FLOAT_EQ(during[j], 0.f) << j;
            EXPECT_FLOAT_EQ(game->getCharacters()[j]->findSlot("shadow")->color.a, 1.f) << j;
        }
        const auto layerSound = playTimes("game_Tavo01_07/snd_layer_" + std::to_string(V) + ".mp3");
        // The sound's name carries the variant, and each variant comes up in one animal stage, so
        // the count is one on both passes.
        ASSERT_EQ(layerSound.size(), 1u);
        EXPECT_NEAR(layerSound[0] - built, 3.0, kSlack);
        const auto narration = playTimes("game_Tavo01_07/narr_3.mp3");
        ASSERT_FALSE(narration.empty());
        // Both animal stages use the same narration, so on the second pass the list holds two
        // times and the latest belongs to this stage.
        EXPECT_NEAR(narration.back() - built, V == 1 ? 5.1 : 6.1, kSlack);
        ASSERT_NO_FATAL_FAILURE(playStage());
    }
}

TEST_F(Game07, SlidingMovesTheSelectionClickingOncePerChangeAndReleaseJudgesIt) {
    while (stage() < 2) ASSERT_NO_FATAL_FAILURE(playStage(false));
    ASSERT_TRUE(waitForStage());
    const int right = characterWithTag(GameTavo01_07::kTagRightCharacter);
    // Along the row of animals, one character to the next without a gap.
    const size_t clicksBefore = plays("game_Tavo01_07/snd_click.mp3");
    const size_t downClicks = plays("sound/snd_click.mp3");
    app.touchDown(pick(0));
    app.step();
    EXPECT_EQ(game->getSelectedIndex(), 0);
    EXPECT_EQ(plays("sound/snd_click.mp3"), downClicks + 1) << "the touch-down click";
    EXPECT_FLOAT_EQ(game->getCharacters()[0]->getScale(), 1.2f);
    std::vector<int> seen = {0};
    // The animals stand 200 apart and a pick point reaches 100, so their ranges meet: at x = 312,
    // between 212 and 412, a touch is exactly 100 from both and still selects. Steps of 10
    // therefore find no spot without a selection.
    for (float x = pick(0).x; x <= pick(3).x; x += 10.f) {
        app.touchMove(Vec2(x, pick(0).y));
        app.step();
        if (game->getSelectedIndex() != seen.back()) seen.push_back(game->getSelectedIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(game->getCharacters()[3]->getLocalZOrder(), 1) << "the character slid onto comes to the front";
    EXPECT_EQ(plays("game_Tavo01_07/snd_click.mp3") - clicksBefore, 3u) << "one click per change";
    for (size_t j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(game->getCharacters()[j]->getScale(), 1.0f) << j;
    EXPECT_FLOAT_EQ(game->getCharacters()[3]->getScale(), 1.2f);
    // Off every character: the selection goes, without a click; releasing judges nothing.
    app.touchMove(Vec2(pick(3).x, pick(3).y + 250));
    app.step();
    EXPECT_EQ(game->getSelectedIndex(), -1);
    EXPECT_FLOAT_EQ(game->getCharacters()[3]->getScale(), 1.0f);
    EXPECT_EQ(plays("game_Tavo01_07/snd_click.mp3") - clicksBefore, 3u);
    app.touchUp(Vec2(pick(3).x, pick(3).y + 250));
    app.step();
    EXPECT_TRUE(marks("x.png").empty());
    EXPECT_EQ(stage(), 2);

    // A touch farther than 100 from every pick point selects nothing, and its release does nothing.
    app.tap(Vec2(pick(0).x, pick(0).y + 101));
    EXPECT_EQ(game->getSelectedIndex(), -1);
    EXPECT_TRUE(marks("x.png").empty());

    // Slide onto a wrong one and let go far away (the last move stays on it): judged wrong.
    const int wrong = characterWithTag(GameTavo01_07::kTagWrongCharacter);
    // The touch goes down 140 above the animal, outside its reach, so it is the move that selects
    // it. A drag that starts on empty ground must be able to pick up a character.
    app.touchDown(Vec2(pick(wrong).x, pick(wrong).y + 140));
    app.touchMove(pick(wrong));
    app.step();
    EXPECT_EQ(game->getSelectedIndex(), wrong);
    // The release point is far from the chosen animal on purpose. The judgement goes by the
    // selection the last move left, so the cross must appear on that animal and not where the
    // finger lifted.
    app.touchUp(Vec2(900, 560));
    app.step();
    EXPECT_EQ(stage(), 2);
    ASSERT_EQ(marks("x.png").size(), 1u);
    EXPECT_EQ(AppDriver::worldCentre(marks("x.png")[0]), pick(wrong));
    EXPECT_EQ(game->getSelectedIndex(), -1);

    // From a wrong one slide onto the right one, release anywhere: the stage is won.
    app.touchDown(pick(wrong));
    app.touchMove(pick(right));
    app.step();
    EXPECT_EQ(game->getSelectedIndex(), right);
    app.touchUp(Vec2(900, 560));
    // Two frames are needed because the right mark has to appear first and hands the finish on
    // only then.
    app.step(2);
    EXPECT_EQ(stage(), 3);
    ASSERT_EQ(marks("o.png").size(), 1u);
    EXPECT_EQ(AppDriver::worldCentre(marks("o.png")[0]), pick(right));
    ASSERT_NE(game->getCharacters()[static_cast<size_t>(right)]->getCurrent(0), nullptr);
}

// The card host cheers once over its idle and idles again: its pose keeps changing after.
TEST_F(Game07, TheCardHostIdlesAgainAfterItsCheer) {
    ASSERT_TRUE(waitForStage());
    skeleton::SkeletonNode* host = game->getCatchHost();
    ASSERT_NE(host, nullptr);
    MyMenuItem* right = cardWithTag(GameTavo01_07::kTagRightCard);
    ASSERT_NE(right, nullptr);
    app.tap(AppDriver::worldCentre(right));
    app.advance(1.6);  // the cheer's 1.5 s
    // The count starts after the cheer is over, so a host that stopped at its last pose would give
    // no changes at all.
    EXPECT_GT(gameplay::poseChangesOver(app, host, 2.0), 100) << "standing frozen after the cheer";
}

// The animals' ways in, frame by frame: over the stand (variant 1) each jumps 200 points high
// from the middle to its place; from the corner (variant 2) each passes its four waypoints.
TEST_F(Game07, TheAnimalsComeInByTheirPaths) {
    for (int s : {2, 5}) {
        while (stage() < s) ASSERT_NO_FATAL_FAILURE(playStage(false));
        ASSERT_TRUE(waitForBuild());
        const int V = game->variantOf(s);
        SCOPED_TRACE(testing::Message() << "stage " << s << ", variant " << V);
        std::vector<std::vector<Vec2>> paths(4);
        // The loop records up to 420 frames, 7 s at 60 frames a second, which covers the slower
        // entrance of 6.1 s. The bound keeps the test from hanging if the stage does not open.
        for (int f = 0; f < 60 * 7 && !stageOpen(); ++f) {
            app.step();
            for (size_t j = 0; j < 4; ++j) paths[j].push_back(AppDriver::worldCentre(game->getCharacters()[j]));
        }
        for (size_t j = 0; j < 4; ++j) {
            const Vec2 place(212 + 200 * static_cast<float>(j), H - 564);
            EXPECT_EQ(paths[j].back(), place) << j;
            // Paths are known only at whole frames, so passing a point means that some recorded
            // position came close to it. A tolerance of one point works because a leg of the way
            // ends at that point.
            auto nearest = [&](const Vec2& p) {
                float best = 1e9f;
                for (const Vec2& q : paths[j]) best = std::min(best, q.distance(p));
                return best;
            };
            if (V == 1) {
                // The jump from the middle (512, H - 350): its peak 200 over the straight way.
                const Vec2 from(512, H - 350);
                EXPECT_NEAR(nearest(from), 0.f, 1.f) << j << " passes the middle";
                // From the frame it is in the middle on: the jump, linear in x.
                size_t at = 0;
                // The frame closest to the middle marks where the jump begins. The way there from
                // the start is left out, since its height would otherwise be taken for part of the
                // jump.
                for (size_t f = 0; f < paths[j].size(); ++f)
                    if (paths[j][f].distance(from) < paths[j][at].distance(from)) at = f;
                float peak = -1e9f;
                for (size_t f = at; f < paths[j].size(); ++f) {
                    const Vec2& q = paths[j][f];
                    // The x position tells how far along the jump the animal is, and its height is
                    // measured from the straight line at that fraction. The places are at x = 212,
                    // 412, 612 and 812, none of them 512, so the division is not by zero.
                    const float t = (q.x - from.x) / (place.x - from.x);
                    if (t > 0.f && t < 1.f) peak = std::max(peak, q.y - (from.y + (place.y - from.y) * t));
                }
                // The highest point usually falls between two frames, so the sampled peak may be
                // somewhat lower than 200.
                EXPECT_NEAR(peak, 200.f, 12.f) << j << " jumps 200 high";
            } else {
                for (const Vec2& w : {Vec2(880, H - 130), Vec2(860, H - 190), Vec2(740, H - 250), Vec2(810, H - 205)})
                    EXPECT_LT(nearest(w), 1.f) << j << " passes (" << w.x << ", " << w.y << ")";
            }
        }
    }
}

TEST_F(Game07, ColourStageSlidingBetweenCharactersPassesThroughNoSelection) {
    playStage(false);
    ASSERT_TRUE(waitForStage());
    const size_t clicksBefore = plays("game_Tavo01_07/snd_click.mp3");
    // Places 0 and 1 lie 428 apart: the middle is near neither.
    int a = -1, b = -1;
    for (int i = 0; i < 4; ++i) {
        // The two upper characters are found by their pick points, at x = 315 and 743, so that the
        // drag below runs level from one to the other.
        if (std::abs(pick(i).x - 315.f) < 1 && std::abs(pick(i).y - (H - 182)) < 1) a = i;
        if (std::abs(pick(i).x - 743.f) < 1 && std::abs(pick(i).y - (H - 182)) < 1) b = i;
    }
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    app.touchDown(pick(a));
    // -2 is a value the selection does not take, so the first reading is recorded whatever it is,
    // even -1.
    std::vector<int> seen = {-2};
    // With a reach of 100 around 315 and 743, x from 415 to 643 lies near neither. Steps of 20
    // give many readings there, and the list gets an entry just when the selection changes.
    for (float x = pick(a).x; x <= pick(b).x; x += 20.f) {
        app.touchMove(Vec2(x, pick(a).y));
        if (game->getSelectedIndex() != seen.back()) seen.push_back(game->getSelectedIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{-2, a, -1, b}));
    // The one click is for arriving on b. Letting go of a makes no sound, and the touch going down
    // uses the other click.
    EXPECT_EQ(plays("game_Tavo01_07/snd_click.mp3") - clicksBefore, 1u);
    app.touchCancel(pick(b));
    app.step();
    EXPECT_EQ(game->getSelectedIndex(), -1) << "a lost touch lets go";
    EXPECT_FLOAT_EQ(game->getCharacters()[static_cast<size_t>(b)]->getScale(), 1.f);
    EXPECT_EQ(stage(), 1);
    EXPECT_TRUE(marks("x.png").empty() && marks("o.png").empty()) << "and judges nothing";
}

TEST_F(Game07, OnlyTheFirstFingerPlaysAndAChoiceLeftUnderThePauseMenuIsNotJudged) {
    playStage(false);
    ASSERT_TRUE(waitForStage());
    const int right = characterWithTag(GameTavo01_07::kTagRightCharacter);
    const int wrong = characterWithTag(GameTavo01_07::kTagWrongCharacter);
    // A second finger during the first one's drag changes nothing.
    app.touchDown(pick(wrong));
    app.touchMove(pick(wrong));
    // The last argument is the finger's id. The second finger goes through a whole tap on the
    // right character, which would win the stage if it were listened to.
    app.touchDown(pick(right), 1);
    app.touchMove(pick(right), 1);
    app.touchUp(pick(right), 1);
    app.step();
    EXPECT_EQ(game->getSelectedIndex(), wrong);
    EXPECT_EQ(stage(), 1);
    EXPECT_TRUE(marks("o.png").empty());
    app.touchUp(pick(wrong));
    EXPECT_EQ(marks("x.png").size(), 1u);

    // The finger on the right one lifts while the pause menu is open: nothing is judged,
    // not then and not by the next touch on empty ground.
    app.touchDown(pick(right));
    app.step();
    EXPECT_EQ(game->getSelectedIndex(), right);
    app.keyRelease(KeyCode::BACK);
    ASSERT_TRUE(game->isPauseMenuOpen());
    // The game does not see this release as an answer, so the selection made before the pause has
    // no finger holding it any more. It has to be dropped, or the next touch would judge it.
    app.touchUp(pick(right));
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    app.tap(Vec2(520, 320));
    app.step(2);
    EXPECT_EQ(stage(), 1);
    EXPECT_EQ(game->getSelectedIndex(), -1);
    EXPECT_FLOAT_EQ(game->getCharacters()[static_cast<size_t>(right)]->getScale(), 1.f);
    // Winning the stage afterwards shows that the game did not stay bound to the finger it lost.
    ASSERT_NO_FATAL_FAILURE(playStage(false));
}

// Positions, z orders and tags where the stages put them, read in design space.
TEST_F(Game07, EveryStageLaysItsPiecesWhereTheyBelong) {
    // One piece with its measured and expected place and depth. Rows are collected first and
    // compared in a single loop, so one misplaced piece does not hide the others. Where both
    // depths are 0 literals, the depth is not being checked.
    struct Row {
        std::string what;
        Vec2 at, expected;
        int z = 0, expectedZ = 0;
    };
    for (int s = 0; s < GameTavo01_07::kStageCount; ++s) {
        ASSERT_TRUE(waitForStage()) << s;
        Layer* L = game->getLayer(s);
        std::vector<Row> rows;
        Node* bubble = L->getChildByTag(GameTavo01_07::kTagBubble);
        ASSERT_NE(bubble, nullptr) << s;
        rows.push_back({"bubble", bubble->convertToWorldSpace(Vec2()), Vec2(0, 0), bubble->getLocalZOrder(), 10});
        if (game->kindOf(s) == GameTavo01_07::kCardKind) {
            auto* host = game->getCatchHost();
            ASSERT_NE(host, nullptr);
            rows.push_back({"host", AppDriver::worldCentre(host), Vec2(149, H - 381), host->getLocalZOrder(), 0});
            SpriteFrame* pictureFrame = SpriteFrameCache::getInstance()->getSpriteFrameByName(
                "catch_a_" + std::to_string(game->variantOf(s)) + ".png");
            Sprite* picture = nullptr;
            for (Node* n : L->getChildren())
                if (auto* sp = dynamic_cast<Sprite*>(n); sp && sp->getSpriteFrame() == pictureFrame) picture = sp;
            ASSERT_NE(picture, nullptr) << s;
            rows.push_back({"picture", AppDriver::worldCentre(picture), Vec2(651, H - 291), picture->getLocalZOrder(), 0});
            const Vec2 places[4] = {{499, H - 189}, {815, H - 189}, {499, H - 396}, {815, H - 396}};
            for (size_t j = 0; j < 4; ++j)
                rows.push_back({"card " + std::to_string(j), AppDriver::worldCentre(game->getCards()[j]), places[j], 0, 0});
            rows.push_back({"card menu", game->getCardMenu()->convertToWorldSpace(Vec2()), Vec2(0, 0), 0, 0});
        } else if (game->kindOf(s) == GameTavo01_07::kColourKind) {
            const Vec2 places[4] = {{315, H - 182}, {743, H - 182}, {315, H - 454}, {743, H - 454}};
            for (size_t i = 0; i < 4; ++i) {
                auto* c = game->getCharacters()[i];
                rows.push_back({"colour " + std::to_string(i), AppDriver::worldCentre(c), places[i], c->getLocalZOrder(), 0});
                EXPECT_EQ(c->getParent(), L);
            }
        } else {
            for (size_t j = 0; j < 4; ++j) {
                auto* c = game->getCharacters()[j];
                const Vec2 feet(212 + 200 * static_cast<float>(j), H - 564);
                // The depths run 6, 4, 2, 0 from left to right, so an animal stands in front of
                // its right neighbour. The odd numbers between are free, and the slide test sees a
                // selected animal take depth 1.
                rows.push_back({"animal " + std::to_string(j), AppDriver::worldCentre(c), feet, c->getLocalZOrder(),
                                6 - 2 * static_cast<int>(j)});
                // Picking aims 90 above the feet, so a touch on the animal's body counts and not
                // just one on the ground below it.
                rows.push_back({"pick " + std::to_string(j), game->pickPointOnScreen(j), feet + Vec2(0, 90), 0, 0});
            }
            // These two pictures belong to the entrance. Once the stage takes answers, no direct
            // child of the layer may show either of them.
            for (const char* f : {"animal_bg_1_1.png", "animal_bg_2_1.png"}) {
                SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(f);
                for (Node* n : L->getChildren())
                    if (auto* sp = dynamic_cast<Sprite*>(n)) {
                        EXPECT_NE(sp->getSpriteFrame(), frame) << "foreground gone";
                    }
            }
        }
        for (const Row& r : rows) {
            EXPECT_NEAR(r.at.x, r.expected.x, 0.01) << "stage " << s << " " << r.what;
            EXPECT_NEAR(r.at.y, r.expected.y, 0.01) << "stage " << s << " " << r.what;
            EXPECT_EQ(r.z, r.expectedZ) << "stage " << s << " " << r.what;
        }
        // The stage before has slid away and gone; the rest wait off-screen to the right.
        if (s > 0) {
            EXPECT_EQ(game->getLayer(s - 1), nullptr) << s;
        }
        for (int later = s + 1; later < GameTavo01_07::kStageCount; ++later)
            EXPECT_FLOAT_EQ(game->getLayer(later)->getPositionX(), W) << later;
        ASSERT_NO_FATAL_FAILURE(playStage(false));
        if (s < 5) {
            // Built off-screen 3 s after the finish, slid in with the old one 5 to 6 s after it.
            app.advance(5.5);
            EXPECT_NEAR(game->getLayer(s + 1)->getPositionX(), W / 2, W * 0.02);
            EXPECT_NEAR(game->getLayer(s)->getPositionX(), -W / 2, W * 0.02);
        }
    }
}

// Six stages, each kind with both variants, to the ending 5 s after the sixth finish and back
// to a new main menu; the answers come from the scene, so every seed plays the same way.
class Game07Seeds : public Game07, public ::testing::WithParamInterface<unsigned> {};

TEST_P(Game07Seeds, SixStagesToTheEndingAndBackToTheMainMenu) {
    // From here the game's later reseeds (each turn's sparkles among them) follow the seed.
    gameplay::PinnedSeed pin(GetParam());
    std::multiset<int> variantsSeen[3];
    double lastFinish = 0;
    for (int s = 0; s < GameTavo01_07::kStageCount; ++s) {
        ASSERT_TRUE(waitForStage()) << s;
        EXPECT_EQ(stage(), s);
        variantsSeen[game->kindOf(s)].insert(game->variantOf(s));
        ASSERT_NO_FATAL_FAILURE(playStage(true));
        // Overwritten on each pass, so after the loop it holds the sixth finish, from which the 5
        // s to the ending are counted.
        lastFinish = app.now();
    }
    for (const auto& v : variantsSeen) EXPECT_EQ(v, (std::multiset<int>{1, 2}));
    EXPECT_EQ(plays("sound/game_base_7.mp3"), 5u) << "the sixth cheer is still 2 s away";
    // Looks at 4.9 s and again 0.25 s later, at 5.15 s, so the ending must appear between the two.
    // Advancing by the difference to app.now() keeps small delays from adding up.
    app.advance(lastFinish + 4.9 - app.now());
    EXPECT_FALSE(game->isEndingShown());
    app.advance(0.25);
    ASSERT_TRUE(game->isEndingShown());
    EXPECT_NE(game->getChildByTag(GameScene::kTagEndingLayer), nullptr);
    EXPECT_EQ(plays("sound/game_base_7.mp3"), 6u);
    MainScene* menu = gameplay::leaveEnding(app, game);
    ASSERT_NE(menu, nullptr);
    // The way back must have replaced the game as the running layer. From here on the test asks
    // the app alone and leaves the old game pointer untouched.
    EXPECT_EQ(app.runningLayer<GameTavo01_07>(), nullptr);
    EXPECT_EQ(plays("game_Tavo01_07/narr_ed.mp3"), 1u);
    EXPECT_EQ(plays("sound/back.mp3"), 2u) << "a new main menu";
}

INSTANTIATE_TEST_SUITE_P(Seeds, Game07Seeds, ::testing::Values(1u, 77u, 4242u));

// Everything a stage shows, frozen or not: positions, opacities, visibility.
std::vector<std::pair<Vec2, int>> snapshot(Node* root) {
    std::vector<std::pair<Vec2, int>> out;
    root->enumerateDescendants([&](Node* n) {
        // Opacity and visibility are packed into one number without overlap: doubling leaves the
        // lowest bit for the flag, so a full node gives 511 when visible and 510 when hidden. The
        // snapshots are compared exactly, so the slightest movement shows.
        out.push_back({AppDriver::worldCentre(n), n->getOpacity() * 2 + (n->isVisible() ? 1 : 0)});
    });
    return out;
}

TEST_F(Game07, PauseBackKeyAndBackgroundMidAnimationAtEveryStageLeaveItPlayable) {
    for (int s = 0; s < GameTavo01_07::kStageCount; ++s) {
        // Mid-entrance: 1 s into the shuffle, the colours' flight or the animals' leaving.
        if (s > 0) {
            ASSERT_TRUE(waitForBuild()) << s;
        }
        // The pause has to fall inside an entrance. In an animal stage, 3.4 s after the build
        // finds the first animals on their way, as they leave from 3.0 s at steps of 0.2 s; in a
        // colour stage 3.3 s lies within the flight from 3.0 to 4.3 s.
        app.advance(s == 0 ? 0.0 : s % 3 == 2 ? 3.4 : 3.3);
        Layer* L = game->getLayer(s);
        ASSERT_NE(L, nullptr);

        app.keyRelease(KeyCode::BACK);
        ASSERT_TRUE(game->isPauseMenuOpen()) << s;
        auto frozen = snapshot(L);
        app.advance(2.0);
        EXPECT_EQ(snapshot(L), frozen) << "nothing moves under the pause menu, stage " << s;
        app.keyRelease(KeyCode::BACK);  // a second back press does nothing
        ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
        EXPECT_FALSE(game->isPauseMenuOpen());

        // The pause menu is opened once more by its button on the screen, so both ways in are
        // tried in the same unfinished animation.
        app.tap(gameplay::pauseButtonPoint());
        ASSERT_TRUE(game->isPauseMenuOpen()) << s;
        ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));

        AppDelegate::current()->applicationDidEnterBackground();
        // The snapshot is renewed, because the scene moved on between resuming and going to the
        // background.
        frozen = snapshot(L);
        app.advance(1.0);
        EXPECT_EQ(snapshot(L), frozen) << "stage " << s;
        AppDelegate::current()->applicationWillEnterForeground();

        // Stray touches: a cancelled one and a second finger.
        app.touchDown(Vec2(512, 300));
        // Neither of these touches may leave a selection or a held finger behind, which
        // playStage() below would notice when its own first touch failed.
        app.touchCancel(Vec2(512, 300));
        app.touchDown(Vec2(512, 300), 1);
        app.touchUp(Vec2(512, 300), 1);
        ASSERT_NO_FATAL_FAILURE(playStage(true)) << s;
    }
    ASSERT_TRUE(waitFor([&] { return game->isEndingShown(); }, 6));
    ASSERT_NE(gameplay::leaveEnding(app, game), nullptr);
}

TEST(Game07Sound, WithSoundOffTheWholeGameIsSilent) {
    AppDriver app;
    // The setting has to be stored before the boot, because the app takes it up while starting;
    // the assertion two lines down confirms that it did.
    UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsBackSound, false);
    app.bootToMainMenu();
    ASSERT_FALSE(Util::getInstance()->isBackSound);
    auto* game = gameplay::launch<GameTavo01_07>(app, 6);
    ASSERT_NE(game, nullptr);
    const size_t before = app.audio().events().size();
    for (int s = 0; s < GameTavo01_07::kStageCount; ++s) {
        ASSERT_TRUE(waitForStage(app, game, s))
            << s;
        if (s % 3 == 0) {
            // Tapping all four cards needs no search for the right one: wrong taps change nothing,
            // and taps after the right one are ignored, so the stage moves on by exactly one. The
            // characters below are tried in the same way.
            for (MyMenuItem* c : game->getCards()) app.tap(AppDriver::worldCentre(c));
        } else {
            for (size_t i = 0; i < 4; ++i) app.tap(game->pickPointOnScreen(i));
        }
        app.step(2);
        ASSERT_EQ(game->getStageIndex(), s + 1);
    }
    ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->isEndingShown(); }, 6));
    app.advance(4.0);
    // The log holds other kinds of events too, so the test looks for plays and does not ask for an
    // empty log. The extra 4 s above give the ending time to make its sounds.
    for (size_t i = before; i < app.audio().events().size(); ++i)
        EXPECT_NE(app.audio().events()[i].what, "play") << AppDriver::assetName(app.audio().events()[i].path);
    EXPECT_TRUE(app.audio().playing().empty()) << app.audio().describe();
}

TEST_F(Game07, ThePauseMenusSoundSwitchSilencesTheGameAndBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(playStage(false));
    ASSERT_TRUE(waitForBuild());
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Sound));
    EXPECT_FALSE(Util::getInstance()->isBackSound);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    const size_t off = app.audio().events().size();
    ASSERT_NO_FATAL_FAILURE(playStage(true));  // narration, clicks, cross, cheer: all silent
    // The next stage is built 3 s after the finish, and its layer sound comes 3 s after that.
    // Switching the sound back on here is therefore early enough for that sound and the narration
    // to be heard.
    app.advance(3.0);
    for (size_t i = off; i < app.audio().events().size(); ++i)
        EXPECT_NE(app.audio().events()[i].what, "play") << AppDriver::assetName(app.audio().events()[i].path);

    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Sound));
    EXPECT_TRUE(Util::getInstance()->isBackSound);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    ASSERT_NO_FATAL_FAILURE(playStage(true));
    EXPECT_GE(plays("game_Tavo01_07/snd_layer_" + std::to_string(game->variantOf(2)) + ".mp3"), 1u);
    EXPECT_EQ(plays("game_Tavo01_07/narr_3.mp3"), 1u);
    // A narration that was skipped while the sound was off must not be made up for when it comes
    // back.
    EXPECT_EQ(plays("game_Tavo01_07/narr_2.mp3"), 0u) << "the colour stage's narration fell in the silence";
}

// Screenshots of every stage for a person to look at (build/<preset>/test-output/).
TEST(Game07Screens, EveryStageOnScreen) {
    AppDriver::Options o;
    // Drawing is switched on for this test because a screenshot needs real pixels; the other tests
    // read the scene without it.
    o.render = true;
    AppDriver app(o);
    app.bootToMainMenu();
    auto* game = gameplay::launch<GameTavo01_07>(app, 6);
    ASSERT_NE(game, nullptr);
    for (int s = 0; s < GameTavo01_07::kStageCount; ++s) {
        ASSERT_TRUE(waitForStage(app, game, s));
        app.step();
        EXPECT_FALSE(app.saveTestScreenshot("game07_stage" + std::to_string(s + 1) + ".png").empty());
        if (s % 3 == 0) {
            for (MyMenuItem* c : game->getCards())
                if (c->getTag() == GameTavo01_07::kTagRightCard) app.tap(AppDriver::worldCentre(c));
        } else {
            for (size_t i = 0; i < 4; ++i)
                if (game->getCharacters()[i]->getTag() == GameTavo01_07::kTagRightCharacter)
                    app.tap(game->pickPointOnScreen(i));
        }
        app.step(2);
        ASSERT_EQ(game->getStageIndex(), s + 1);
    }
    // One second after the sixth finish the right mark has appeared and the ending, due at 5 s,
    // has not, so the picture shows the finished stage.
    app.advance(1.0);
    EXPECT_FALSE(app.saveTestScreenshot("game07_finish.png").empty());
}

}  // namespace
