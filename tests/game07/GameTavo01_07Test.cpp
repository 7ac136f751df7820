// Game 7 played from the main menu like a child would: the right card or character is found
// by reading the scene (tags, frames), never by fixing the random seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "GamePlay.h"
#include "GameTavo01_07.h"
#include "MyMenuItem.h"
#include "media/SpriteFrameCache.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using gameplay::H;
using gameplay::W;

namespace {

constexpr double kSlack = 2.5 * AppDriver::kFrame;

std::vector<double> playTimes(AppDriver& app, const std::string& asset) {
    std::vector<double> out;
    for (const auto& e : app.audio().eventsOf("play"))
        if (AppDriver::assetName(e.path) == asset) out.push_back(e.time);
    return out;
}
size_t plays(const AppDriver& app, const std::string& asset) {
    size_t n = 0;
    for (const auto& p : app.playedPaths()) n += p == asset;
    return n;
}
// The right and wrong marks lie in front of everything on their stage layer.
std::vector<Sprite*> marks(AppDriver& app, const char* frame) {
    std::vector<Sprite*> out;
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
    for (Sprite* s : app.findAllOf<Sprite>())
        if (s->getSpriteFrame() == f && s->getLocalZOrder() == 100) out.push_back(s);
    return out;
}

class Game07 : public ::testing::Test {
protected:
    void SetUp() override {
        app.bootToMainMenu();
        game = gameplay::launch<GameTavo01_07>(app, 6);
        ASSERT_NE(game, nullptr);
    }

    bool waitFor(const std::function<bool()>& done, double seconds = 12) {
        return gameplay::waitUntil(app, done, seconds);
    }
    bool cardsOpen() const { return game->getCardMenu() && game->getCardMenu()->isEnabled(); }
    bool waitForCards() {
        return waitFor([&] { return game->kindOf(game->getStageIndex()) == GameTavo01_07::kCardKind && cardsOpen(); });
    }
    MyMenuItem* cardWithTag(int tag) const {
        for (MyMenuItem* c : game->getCards())
            if (c->getTag() == tag) return c;
        return nullptr;
    }
    // The frame name a card shows, read back from the frame cache.
    static std::string frameOf(MyMenuItem* card) {
        auto* image = dynamic_cast<Sprite*>(card->getNormalImage());
        for (char letter : {'b', 'c'})
            for (int n = 1; n <= 3; ++n) {
                std::string name = std::string("catch_") + letter + "_" + std::to_string(n) + ".png";
                if (image && image->getSpriteFrame() == SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
                    return name;
            }
        return "";
    }
    size_t plays(const std::string& asset) const { return ::plays(app, asset); }
    std::vector<double> playTimes(const std::string& asset) { return ::playTimes(app, asset); }
    std::vector<Sprite*> marks(const char* frame) { return ::marks(app, frame); }

    AppDriver app;
    GameTavo01_07* game = nullptr;
};

TEST_F(Game07, EachKindIsPlayedOnceWithEachVariant) {
    std::multiset<int> perKind[3];
    for (int s = 0; s < GameTavo01_07::kStageCount; ++s) perKind[game->kindOf(s)].insert(game->variantOf(s));
    for (const auto& variants : perKind) EXPECT_EQ(variants, (std::multiset<int>{1, 2}));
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
        letters.insert(frame[6]);
        if (c->getTag() == GameTavo01_07::kTagRightCard) {
            ++right;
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
    EXPECT_EQ(wrongFrames.size(), 3u) << "the three others are numbers 1, 2, 3 of one letter";
}

TEST(Game07Start, CardsOpenOnlyWhenTheLastShuffleEnds) {
    // Stage 0 shuffles while the menu's fade is still running, so this test taps the icon itself.
    AppDriver app;
    app.bootToMainMenu();
    ASSERT_TRUE(app.settleNetwork());
    app.tap(AppDriver::worldCentre(app.runningLayer<MainScene>()->getGameIcons()[6]));
    GameTavo01_07* game = nullptr;
    auto shuffleSound = [&] { return playTimes(app, "game_Tavo01_07/snd_suffle.mp3"); };
    ASSERT_TRUE(gameplay::waitUntil(app, [&] { return !shuffleSound().empty(); }, 4));
    auto* fade = dynamic_cast<TransitionScene*>(app.director()->getRunningScene());
    ASSERT_NE(fade, nullptr) << "still fading in from the menu";
    game = app.findFirstOf<GameTavo01_07>(fade->getInScene());
    ASSERT_NE(game, nullptr);
    const double start = shuffleSound().front();
    ASSERT_EQ(game->getCards().size(), 4u);
    ASSERT_EQ(game->getFlashSprites().size(), 24u);
    for (MyMenuItem* c : game->getCards()) EXPECT_FALSE(c->isVisible());

    // Each card's six pictures flash on the card, one after another, until the card shows.
    std::vector<int> shown(24, 0);
    while (app.now() < start + 0.95) {
        app.step();
        for (size_t j = 0; j < 4; ++j) {
            int showing = 0;
            for (size_t k = 0; k < 6; ++k) {
                Sprite* flash = game->getFlashSprites()[6 * j + k];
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
    for (MyMenuItem* c : game->getCards()) app.tap(AppDriver::worldCentre(c));
    EXPECT_EQ(game->getStageIndex(), 0);
    EXPECT_TRUE(marks(app, "x.png").empty());
    EXPECT_TRUE(marks(app, "o.png").empty());
    EXPECT_EQ(plays(app, "sound/game_base_6.mp3"), 0u);
    const size_t layerChildren = game->getLayer(0)->getChildrenCount();

    ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->getCardMenu()->isEnabled(); }, 1));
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
    EXPECT_FALSE(game->onTouchBegan(&first, nullptr));
    EXPECT_FALSE(game->onTouchBegan(&second, nullptr));
    // Through the real path: a touch beside the cards starts no star burst.
    const size_t before = app.findAllOf<Sprite>().size();
    app.touchDown(Vec2(300, 300));
    app.step();
    size_t stars = 0;
    for (Sprite* s : app.findAllOf<Sprite>()) stars += s->getLocalZOrder() == GameScene::kZStarBurst;
    EXPECT_EQ(stars, 0u);
    EXPECT_EQ(app.findAllOf<Sprite>().size(), before);
    app.touchUp(Vec2(300, 300));
}

TEST_F(Game07, WrongCardsMarkAndSoundButNeverAdvanceTheRightOneFinishes) {
    ASSERT_TRUE(waitForCards());
    for (int round = 0; round < 2; ++round) {
        for (MyMenuItem* c : game->getCards()) {
            if (c->getTag() != GameTavo01_07::kTagWrongCard) continue;
            app.tap(AppDriver::worldCentre(c));
            EXPECT_EQ(game->getStageIndex(), 0);
            EXPECT_TRUE(cardsOpen()) << "the menu stays open";
        }
    }
    EXPECT_EQ(plays("sound/game_base_6.mp3"), 6u);
    auto crosses = marks("x.png");
    ASSERT_FALSE(crosses.empty());
    app.advance(1.1);
    EXPECT_TRUE(marks("x.png").empty()) << "a cross lasts 1.0 s";

    MyMenuItem* right = cardWithTag(GameTavo01_07::kTagRightCard);
    ASSERT_NE(right, nullptr);
    app.tap(AppDriver::worldCentre(right));
    EXPECT_EQ(game->getStageIndex(), 1);
    EXPECT_FALSE(cardsOpen());
    auto circles = marks("o.png");
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(AppDriver::worldCentre(circles[0]), AppDriver::worldCentre(right));
    ASSERT_NE(game->getCatchHost(), nullptr);
    ASSERT_NE(game->getCatchHost()->getCurrent(10), nullptr);
    EXPECT_EQ(plays("game_Tavo01_07/snd_succes.mp3"), 1u);
    EXPECT_EQ(plays("sound/character/tavo_smile.mp3"), 1u);
    // A second tap on it, or on another card, does nothing more.
    app.tap(AppDriver::worldCentre(right));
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
    app.tap(AppDriver::worldCentre(right));
    EXPECT_EQ(game->getStageIndex(), 1);
}

}  // namespace
