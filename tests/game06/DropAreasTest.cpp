// Game 6's drop areas at their edges, in design space: a friend let go just inside the
// board's area takes a seat, one let go just outside goes home; a unit let go just within
// reach of an empty place fills it, one just beyond goes back to the band.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game06Steps.h"

using namespace engine;
using namespace game06;

namespace {

constexpr float kReach = 50.f;  // how near a place a unit lands

TEST(Game06Areas, FriendsTakeASeatOnlyInsideTheBoardsArea) {
    auto app = gameplay::bootedApp(false, true);
    GameTavo01_06* game = game06::launch(*app);
    ASSERT_NE(game, nullptr);
    // The board's area is x 470..830, y 300..500. Three light friends and the heavy one seat
    // 1, 2, 3 and 5: the board never levels, every edge gets a friend.
    std::vector<size_t> who = lightIndices(game);
    who.push_back(heavyIndex(game));
    const struct Edge {
        const char* what;
        Vec2 in, out;
    } edges[] = {
        {"left edge", {471, 400}, {469, 400}},
        {"right edge", {829, 400}, {831, 400}},
        {"bottom edge", {650, 301}, {650, 299}},
        {"top edge", {650, 499}, {650, 501}},
    };
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(edges[k].what);
        const size_t i = who[k];
        moveFriend(*app, game, i, edges[k].out);
        ASSERT_TRUE(settle(*app, game));
        EXPECT_FALSE(isSeated(game, i)) << "outside: home again";
        EXPECT_EQ(AppDriver::worldCentre(game->getFriends()[i]), game->getHomePositions()[i]);
        moveFriend(*app, game, i, edges[k].in);
        EXPECT_TRUE(isSeated(game, i)) << "inside: seated";
        EXPECT_TRUE(game->getBoardFriends()[i]->isVisible()) << "seen on the board";
        ASSERT_TRUE(settle(*app, game));
    }
    EXPECT_EQ(game->getBoardWeight(), 5);
}

TEST(Game06Areas, AUnitFillsAPlaceOnlyWithinReachOfIt) {
    auto app = gameplay::bootedApp(false, true);
    GameTavo01_06* game = game06::launch(*app);
    ASSERT_NE(game, nullptr);
    levelSeesaw(*app, game);
    ASSERT_TRUE(waitForPuzzle(*app, game, 0));
    // Above and below a place: no other place is near.
    const Vec2 offsets[] = {{0, 1}, {0, -1}, {0.6f, 0.8f}};
    size_t filled = 0;
    for (const Vec2& d : offsets) {
        SCOPED_TRACE("direction " + std::to_string(d.x) + "," + std::to_string(d.y));
        const size_t i = filled;
        const Vec2 place = placePoint(game, i);
        app->drag(unitPoint(game), place + d * (kReach + 1));
        EXPECT_EQ(game->getUnitSlots()[i]->getTag(), GameTavo01_06::kTagPlaceEmpty) << "beyond reach: still empty";
        EXPECT_EQ(unitPoint(game), GameTavo01_06::unitHome(H)) << "the unit goes back to the band";
        const size_t places = game->getUnitSlots().size();
        app->drag(unitPoint(game), place + d * (kReach - 1));
        EXPECT_EQ(countsSince(*app, 0).back(), static_cast<int>(++filled)) << "and counted";
        // Filling the last place solves the puzzle, which takes its places away at once.
        if (places == filled) {
            EXPECT_TRUE(game->getUnitSlots().empty()) << "solved: the places are gone";
            break;
        }
        EXPECT_EQ(game->getUnitSlots()[i]->getTag(), GameTavo01_06::kTagPlaceFilled) << "within reach: filled";
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isPlayEnabled(); }, 1));
    }
}

}  // namespace
