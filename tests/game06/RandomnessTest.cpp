// Game 6 over many seeded runs: which friends stand where on the ground and the order of the
// measuring puzzles vary, every friend turns up, and each puzzle comes once a run.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Game06Steps.h"
#include "SeededLaunch.h"

using namespace engine;
using namespace game06;

namespace {

TEST(Game06Randomness, FriendsPlacesAndPuzzleOrdersVaryAndEachPuzzleComesOnce) {
    AppDriver app;
    app.bootToMainMenu();
    std::set<std::vector<std::string>> grounds;
    std::map<size_t, std::set<std::string>> atHome;  // by home place: who stood there
    std::set<std::vector<int>> orders;
    std::set<int> firstPuzzles;
    // All runs share one app, and the sets above gather results across them, so the checks after
    // the loop judge the thirty runs together.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Pinned before the game starts and held until the pass ends, so the seed covers the whole
        // run.
        gameplay::PinnedSeed pin(seed);
        auto* game = gameplay::startGame<GameTavo01_06>(app, kLaunchIndex);
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->isPlayEnabled(); }, 2));
        // Who stands at each home place, by the skeleton there.
        std::vector<std::string> ground;
        // The outer loop walks the places, not the friends, so ground[i] names whoever stands at
        // place i. This has to be read before levelSeesaw moves friends off their places.
        for (size_t i = 0; i < 4; ++i) {
            for (SkeletonNode* f : game->getFriends())
                if (AppDriver::worldCentre(f) == game->getHomePositions()[i]) ground.push_back(f->getSkeletonFile());
        }
        // A friend standing off its place would leave fewer than four entries, and the indexing
        // below relies on all four.
        ASSERT_EQ(ground.size(), 4u);
        EXPECT_EQ(std::set<std::string>(ground.begin(), ground.end()).size(), 4u) << "four different friends";
        grounds.insert(ground);
        for (size_t i = 0; i < 4; ++i) atHome[i].insert(ground[i]);

        levelSeesaw(app, game);
        std::vector<int> order;
        for (int stage = 0; stage < 3; ++stage) {
            ASSERT_TRUE(waitForPuzzle(app, game, stage, 14)) << stage;
            // Read before the units are laid, while this stage's object is still up. An unknown
            // frame gives -1, which fails the set check below.
            order.push_back(puzzleShown(game));
            fillPuzzle(app, game);
        }
        EXPECT_EQ(std::set<int>(order.begin(), order.end()), (std::set<int>{0, 1, 2})) << "each puzzle once";
        orders.insert(order);
        firstPuzzles.insert(order[0]);
    }
    const std::string folder = "game_Tavo01_06/seesaw_";
    std::set<std::string> lights, heavies;
    for (const char* k : {"vesto", "tavo", "nessa", "lirra"}) lights.insert(folder + k + ".json");
    for (const char* k : {"kuno", "zoppelle"}) heavies.insert(folder + k + ".json");
    EXPECT_GT(grounds.size(), 1u) << "the friends on the ground vary";
    // Equality works both ways: a light friend that never stood here fails, and so does a heavy
    // one that did.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(atHome[i], lights) << "every light friend at light place " << i;
    EXPECT_EQ(atHome[3], heavies) << "both heavy friends at the heavy friend's place";
    EXPECT_GT(orders.size(), 1u) << "the puzzles' order varies";
    // Stricter than counting orders: 0,1,2 and 0,2,1 are two orders, yet both start with puzzle 0.
    EXPECT_EQ(firstPuzzles, (std::set<int>{0, 1, 2})) << "every puzzle comes first at some run";
}

}  // namespace
