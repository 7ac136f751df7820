// Game 5 over many seeded starts: the scenes, each friend's wish and the presents' slots
// vary, every slot holds each friend's present at some start, and each scene comes once.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Game05Steps.h"
#include "GamePlay.h"
#include "GameTavo01_05.h"
#include "LayoutRows.h"
#include "SeededLaunch.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

namespace {

using game05::kLaunchIndex;

// The present numbers by slot, left to right, as the child sees them.
std::vector<int> presentsBySlot(GameTavo01_05* game) {
    const int f = game->getCurrentScene();
    const char c = GameTavo01_05::sceneLetter(f);
    const int n = GameTavo01_05::presentCount(f);
    // One entry per slot, starting at 0. A slot keeps that 0 if no present stands in it or if its
    // picture isn't one of the scene's, and real numbers start at 1.
    std::vector<int> out(static_cast<size_t>(n), 0);
    for (Sprite* p : game->getOptions()) {
        const Vec2 at = AppDriver::worldCentre(p);
        for (int j = 0; j < n; ++j) {
            // The floats are compared exactly, which works only while the presents rest in their
            // slots. Call this before any of them is dragged.
            if (at.x != game->getSlotX(f, j)) continue;
            for (int k = 1; k <= n; ++k)
                if (layout::showsImage(p, std::string(1, c) + "_3_" + std::to_string(k) + ".png")) out[static_cast<size_t>(j)] = k;
        }
    }
    return out;
}

// The slot holding the present friend `who` asked for.
int slotWanted(GameTavo01_05* game, const SkeletonNode* who) {
    const int f = game->getCurrentScene();
    for (Sprite* p : game->getOptions())
        if (p->getTag() == who->getTag())
            for (int j = 0; j < GameTavo01_05::presentCount(f); ++j)
                if (AppDriver::worldCentre(p).x == game->getSlotX(f, j)) return j;
    // Reached when the present is gone or isn't standing in a slot. The -1 then enters the
    // caller's set of slots and makes the final comparison fail.
    return -1;
}

// One app plays 60 games with fixed seeds, so the outcome is the same at every run. Each game
// visits each scene once, which gives 60 samples per scene. The sets gather what was seen, and the
// judgement comes after the last game.
TEST(Game05Randomness, ScenesWishesAndSlotsVaryAndEverySlotHoldsEachFriendsPresent) {
    AppDriver app;
    app.bootToMainMenu();
    std::set<std::vector<int>> orders;
    std::map<int, std::set<std::vector<int>>> arrangements;  // by scene
    std::map<int, std::set<int>> wishes;                     // by scene: variants heard
    std::map<int, std::set<int>> leftSlots, rightSlots;      // by scene
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The pin lasts until the end of this round of the loop, so it covers the whole game
        // started below it.
        gameplay::PinnedSeed pin(seed);
        auto* game = gameplay::startGame<GameTavo01_05>(app, kLaunchIndex);
        ASSERT_NE(game, nullptr);
        std::vector<int> order;
        for (int s = 0; s < GameTavo01_05::kStages; ++s) {
            ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->getStageIndex() == s && game->isPlayEnabled(); }, 8));
            const int f = game->getCurrentScene();
            order.push_back(f);
            SkeletonNode* left = game->getSkeletons()[0];
            SkeletonNode* right = game->getSkeletons()[1];
            // The wish is heard: the stage's narration names scene and variant.
            const std::string heard = app.playedPaths().back();
            // The variant is taken from what is heard, not from the friends' tags. If neither name
            // fits, -1 stops the test and shows the clip.
            int g = -1;
            for (int v = 0; v < 2; ++v)
                if (heard == "game_Tavo01_05/narr_" + std::to_string(f) + "_" + std::to_string(v) + ".mp3") g = v;
            ASSERT_NE(g, -1) << heard;
            wishes[f].insert(g);
            // The slots are recorded before the presents are handed over, since a given one no
            // longer carries its friend's tag.
            arrangements[f].insert(presentsBySlot(game));
            leftSlots[f].insert(slotWanted(game, left));
            rightSlots[f].insert(slotWanted(game, right));
            for (SkeletonNode* who : {left, right}) {
                for (Sprite* p : game->getOptions())
                    if (p->getTag() == who->getTag()) app.drag(AppDriver::worldCentre(p), AppDriver::worldCentre(who));
            }
            ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->getStageIndex() == s + 1; }, 2));
        }
        EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 4u) << "each scene once in a run";
        orders.insert(order);
    }
    EXPECT_GT(orders.size(), 1u) << "the scene order varies";
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE("scene " + std::to_string(f));
        const int n = GameTavo01_05::presentCount(f);
        EXPECT_EQ(wishes[f], (std::set<int>{0, 1})) << "both wishes";
        EXPECT_GT(arrangements[f].size(), 1u) << "the presents' slots vary";
        std::set<int> every;
        for (int j = 0; j < n; ++j) every.insert(j);
        // The full set is 0 to n - 1, such as {0, 1, 2} for three presents. Equality demands every
        // slot and also rules out the -1 of a present that wasn't found.
        EXPECT_EQ(leftSlots[f], every) << "the left friend's present turns up in every slot";
        EXPECT_EQ(rightSlots[f], every) << "the right friend's present turns up in every slot";
    }
}

}  // namespace
