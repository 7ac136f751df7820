// Game 8 over many seeded starts: every cookie count, every sum and every answer place
// turns up, the deals and the picture sets' order vary, and each set is asked once a run.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "Game08Steps.h"
#include "LogCapture.h"
#include "SeededLaunch.h"

using namespace engine;
using namespace game08;

namespace {

// Starts the game forty times in one app, each time under its own pinned seed, and plays every run
// to its third right answer. Each question is answered wrongly once and then rightly, so two deals
// of answers are read from it. What the screen shows goes into sets declared outside the seed
// loop, and the coverage checks after the loop judge all runs together. A second test reads the
// sum table directly, inside and outside its range.
TEST(Game08Randomness, CountsSumsDealsAndSetOrdersVaryAndEachSetComesOnce) {
    AppDriver app;
    app.bootToMainMenu();
    std::set<size_t> cookieCounts;
    std::set<std::pair<int, int>> sums;
    std::set<int> rightPlaces;
    std::set<std::vector<int>> deals;
    std::set<std::vector<int>> setOrders;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Pinned before the game starts, so that the draws made at the start already follow this
        // seed; the pin goes at the end of each pass.
        gameplay::PinnedSeed pin(seed);
        auto* game = gameplay::startGame<GameTavo01_08>(app, kLaunchIndex);
        ASSERT_NE(game, nullptr);
        cookieCounts.insert(game->getCookies().size());
        ASSERT_TRUE(shareAll(app, game));
        std::vector<int> sets;
        for (int q = 0; q < 3; ++q) {
            ASSERT_TRUE(waitForQuestion(app, game));
            sums.insert({numberShown(game->getCountPictures()[0]), numberShown(game->getCountPictures()[1])});
            sets.push_back(pictureShown(game->getStandPictures()[0]).first);
            // The first deal, then the deal after a wrong answer.
            for (int deal = 0; deal < 2; ++deal) {
                const int total = shownTotal(game);
                std::vector<int> shown;
                for (size_t k = 0; k < 4; ++k) {
                    shown.push_back(pictureShown(game->getAnswerPictures()[k]).second);
                    if (shown.back() == total) rightPlaces.insert(static_cast<int>(k));
                }
                EXPECT_EQ(std::set<int>(shown.begin(), shown.end()).size(), 4u) << "four different answers";
                // The vector keeps the button order, so the same four numbers in other places
                // count as another deal.
                deals.insert(shown);
                Sprite* wrong = buttonShowing(game, total, false);
                ASSERT_NE(wrong, nullptr);
                app.tap(AppDriver::worldCentre(deal == 0 ? wrong : buttonShowing(game, total)));
                if (deal == 0) {
                    // Without this wait the second pass could read the first deal again.
                    ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->getPlayState() == 1; }, 1.5));
                }
            }
        }
        // Three entries were pushed, so a repeat leaves a number out: 1, 1, 3 collapses to {1, 3}
        // and fails.
        EXPECT_EQ(std::set<int>(sets.begin(), sets.end()), (std::set<int>{1, 2, 3})) << "each set once";
        setOrders.insert(sets);
    }
    EXPECT_EQ(cookieCounts, (std::set<size_t>{4, 6, 8})) << "four, six and eight cookies";
    std::set<std::pair<int, int>> table;
    for (const auto& row : GameTavo01_08::sumTable) table.insert({row[0], row[1]});
    // Equality works both ways: no sum of the table is missing, and none from outside it was
    // shown.
    EXPECT_EQ(sums, table) << "every sum of the table";
    EXPECT_EQ(rightPlaces, (std::set<int>{0, 1, 2, 3})) << "the right answer on every button";
    EXPECT_GT(deals.size(), 20u) << "the wrong answers vary";
    EXPECT_GT(setOrders.size(), 1u) << "the sets' order varies";
}

// Every read of the sum table is bounded: an index outside it gives the first row and says so.
TEST(Game08SumTable, IndicesOutsideTheTableGiveTheFirstRowWithALogLine) {
    support::LogCapture log;
    // One below the range, the first index past its end, and a far value on either side.
    for (int index : {-1, GameTavo01_08::kSumRows, 1 << 30, -(1 << 30)}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(GameTavo01_08::sumRow(index), GameTavo01_08::sumTable[0]);
    }
    EXPECT_EQ(log.count("no sum row"), 4u);
    for (int index = 0; index < GameTavo01_08::kSumRows; ++index)
        EXPECT_EQ(GameTavo01_08::sumRow(index), GameTavo01_08::sumTable[index]);
    // Still four, so reads inside the table log nothing. Index 0 returns the same row as a bad
    // index, and only the log tells the two apart.
    EXPECT_EQ(log.count("no sum row"), 4u);
}

}  // namespace
