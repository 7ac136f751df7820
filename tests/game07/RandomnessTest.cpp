// Game 7 over many seeded runs: the variants' order, the cards, the flashed pictures, the
// characters and the order they come in all vary; the right answer turns up in every place
// of every kind, and every letter turns up right and wrong.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Game07Steps.h"
#include "MyMenuItem.h"
#include "SeededLaunch.h"
#include "Timeline.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using gameplay::H;
using gameplay::W;
using skeleton::SkeletonNode;
using timeline::Recorder;

namespace {

using game07::kLaunchIndex;

// The place of `at` among `places`, -1 for none.
int placeOf(const Vec2& at, const std::vector<Vec2>& places) {
    // The first place within half a unit wins. The places in each list below lie at least 200
    // units apart, so one point can't match two of them, and a character still on its way gives
    // -1.
    for (size_t i = 0; i < places.size(); ++i)
        if (at.distance(places[i]) < 0.5f) return static_cast<int>(i);
    return -1;
}

TEST(Game07Randomness, EveryKindsAnswersPicturesAndOrdersVary) {
    // An index in these lists is the place number the rest of the test uses. The cards and colours
    // run row by row, so 0 is top left and 3 bottom right; the animals stand in one row, left to
    // right. Heights are H minus a distance from the top, as y counts upwards.
    const std::vector<Vec2> cardPlaces = {{499, H - 189}, {815, H - 189}, {499, H - 396}, {815, H - 396}};
    const std::vector<Vec2> colourPlaces = {{315, H - 182}, {743, H - 182}, {315, H - 454}, {743, H - 454}};
    const std::vector<Vec2> animalPlaces = {{212, H - 564}, {412, H - 564}, {612, H - 564}, {812, H - 564}};
    AppDriver app;
    app.bootToMainMenu();
    std::set<std::vector<std::string>> variantOrders;  // the pictures that tell each stage's variant
    // These sets gather over all the seeds and drop duplicates, so at the end their sizes count
    // the different outcomes seen.
    std::map<int, std::set<int>> rightPlaces;          // by kind
    std::set<std::string> rightCards;
    std::set<std::vector<std::string>> wrongCards, flashes;
    std::set<std::string> flashLetters;  // the letter each card's flashes begin with
    std::set<std::string> colourRight, colourWrong, animalRight, animalWrong;
    std::set<std::vector<int>> arrivals;
    // Every seed plays one whole game in the same app. The pin is made before the game starts, so
    // that the draws made at launch already follow the seed and a failing run can be repeated.
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        gameplay::PinnedSeed pin(seed);
        auto* game = gameplay::startGame<GameTavo01_07>(app, kLaunchIndex);
        ASSERT_NE(game, nullptr);
        std::vector<std::string> variantsSeen;
        for (int s = 0; s < GameTavo01_07::kStageCount; ++s) {
            SCOPED_TRACE("stage " + std::to_string(s));
            // Waits only until the stage is built, not until it is open: the flashed pictures and
            // the order of setting out have to be caught before the stage takes an answer. The
            // layer may not exist yet, hence the null check.
            ASSERT_TRUE(gameplay::waitUntil(app, [&] {
                Layer* L = game->getLayer(s);
                return game->getStageIndex() == s && L && L->getChildByTag(GameTavo01_07::kTagBubble);
            }, 10));
            const int kind = game->kindOf(s);
            if (kind == GameTavo01_07::kCardKind) {
                std::vector<std::string> flash;
                // Flash sprites lie six to a card, so the first six are the first card's. Their
                // names in sequence make one sample of the flashing order.
                for (size_t k = 0; k < 6; ++k) flash.push_back(Recorder::nameOf(game->getFlashSprites()[k]));
                flashes.insert(flash);
                // Sprites 0, 6, 12 and 18 are the first flashes of the four cards; seven
                // characters of the name reach just to the letter, as in "catch_b".
                for (size_t card = 0; card < 4; ++card)
                    flashLetters.insert(Recorder::nameOf(game->getFlashSprites()[6 * card]).substr(0, 7));
                ASSERT_TRUE(game07::waitForStage(app, game, s, 10));
                // Filled by place, not by the order of the card list. With the right card at place
                // 2, entry 2 stays empty, so a run differs from another if either the pictures or
                // their places differ.
                std::vector<std::string> wrong(4);
                MyMenuItem* right = nullptr;
                for (MyMenuItem* card : game->getCards()) {
                    const int place = placeOf(AppDriver::worldCentre(card), cardPlaces);
                    ASSERT_NE(place, -1);
                    if (card->getTag() == GameTavo01_07::kTagRightCard) {
                        right = card;
                        rightPlaces[kind].insert(place);
                        rightCards.insert(Recorder::nameOf(card));
                    } else {
                        wrong[static_cast<size_t>(place)] = Recorder::nameOf(card);
                    }
                }
                ASSERT_NE(right, nullptr);
                wrongCards.insert(wrong);
                variantsSeen.push_back(Recorder::nameOf(right).substr(0, 14));  // "button catch_b": the single letter
                app.tap(AppDriver::worldCentre(right));
            } else {
                // The order the characters set out in, by the place they are heading for.
                std::vector<int> order;
                // The condition below runs again and again while waiting; this set lets each
                // character enter the order only once. Those first seen in the same pass are noted
                // in index order.
                std::set<const Node*> moved;
                const auto& places = kind == GameTavo01_07::kColourKind ? colourPlaces : animalPlaces;
                ASSERT_TRUE(gameplay::waitUntil(app, [&] {
                    for (size_t i = 0; i < game->getCharacters().size(); ++i) {
                        SkeletonNode* c = game->getCharacters()[i];
                        // A character has set out once it runs an action and has a scale above
                        // zero. Animals are left out, so their order stays empty and is not added
                        // to the arrivals.
                        if (!moved.count(c) && c->getNumberOfRunningActions() > 0 && c->getScale() > 0.f &&
                            kind == GameTavo01_07::kColourKind) {
                            moved.insert(c);
                            order.push_back(static_cast<int>(i));
                        }
                    }
                    return game07::stageOpen(game, s);
                }, 12));
                if (kind == GameTavo01_07::kColourKind) arrivals.insert(order);
                int right = -1;
                std::string files;
                for (size_t i = 0; i < game->getCharacters().size(); ++i) {
                    SkeletonNode* c = game->getCharacters()[i];
                    // Read only after the stage has opened, when the characters have reached their
                    // places; earlier the lookup could give -1 and fail the test.
                    const int place = placeOf(AppDriver::worldCentre(c), places);
                    ASSERT_NE(place, -1) << AppDriver::worldCentre(c).x << "," << AppDriver::worldCentre(c).y;
                    const std::string file = c->getSkeletonFile();
                    auto& rights = kind == GameTavo01_07::kColourKind ? colourRight : animalRight;
                    auto& wrongs = kind == GameTavo01_07::kColourKind ? colourWrong : animalWrong;
                    if (c->getTag() == GameTavo01_07::kTagRightCharacter) {
                        right = static_cast<int>(i);
                        rightPlaces[kind].insert(place);
                        rights.insert(file);
                        // Cuts the underscore, the letter and the five-character ending, so names
                        // that differ only in their letter give the same group.
                        variantsSeen.push_back(file.substr(0, file.size() - 7));  // the group: "color_1", "animal"
                        // Animal names carry no group number, so the letter tells the groups
                        // apart: one before 'd' gives "animalA", the others "animalB".
                        if (kind == GameTavo01_07::kAnimalKind) variantsSeen.back() += file[file.size() - 6] < 'd' ? "A" : "B";
                    } else {
                        wrongs.insert(file);
                    }
                }
                ASSERT_NE(right, -1);
                // The game's own pick point is used since an animal is picked at the middle of its
                // body, while its world centre lies at its feet.
                app.tap(game->pickPointOnScreen(static_cast<size_t>(right)));
                app.step();
            }
            // The index has to move on at once, as the next round waits for it; after stage 5 it
            // is 6.
            ASSERT_EQ(game->getStageIndex(), s + 1) << "the right answer finishes the stage";
        }
        variantOrders.insert(variantsSeen);
    }
    EXPECT_GT(variantOrders.size(), 1u) << "the variants' order varies";
    // A kind that never came up gets an empty set here and fails the comparison.
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_EQ(rightPlaces[kind], (std::set<int>{0, 1, 2, 3})) << "kind " << kind << ": the right one in every place";
    EXPECT_EQ(rightCards.size(), 6u) << "the single card shows every letter and number";
    EXPECT_GT(wrongCards.size(), 1u) << "the other cards' pictures and places vary";
    EXPECT_GT(flashes.size(), 1u) << "the flashed pictures' order varies";
    EXPECT_EQ(flashLetters, (std::set<std::string>{"catch_b", "catch_c"})) << "a card's flashes begin with either letter";
    EXPECT_GT(arrivals.size(), 1u) << "the colour characters set out in varying order";
    // The counts are exact: a character that never turned up fails the test, and so does an
    // unexpected ninth file.
    EXPECT_EQ(colourRight.size(), 8u) << "every colour character turns up as the odd one";
    EXPECT_EQ(colourWrong.size(), 8u) << "and as one of the three";
    EXPECT_EQ(animalRight.size(), 6u) << "every animal turns up as the odd one";
    EXPECT_EQ(animalWrong.size(), 6u) << "and as one of the three";
}

}  // namespace
