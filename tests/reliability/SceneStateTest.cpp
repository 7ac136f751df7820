// The scene-state digest: the same steps from the same seed give the same digest; one
// different tap gives another.
#include <gtest/gtest.h>

#include "GamePlay.h"
#include "RandomSeed.h"
#include "SceneState.h"

using namespace engine;

namespace {

// Plays one scripted game from a given seed and returns its digest; the test varies one argument
// at a time against the same first run. The seed source is set before the driver exists, the
// digest is taken while the driver is alive, and the source is reset after the inner scope has
// destroyed it.
uint64_t runOnce(unsigned seed, bool pauseAtTheEnd) {
    RandomSeed::setSource([seed] { return seed; });
    uint64_t digest = 0;
    {
        AppDriver::Options options;
        options.settleNetworkEachFrame = true;
        AppDriver app(options);
        app.bootToMainMenu();
        GameScene* game = gameplay::launch<GameScene>(app, 2);
        EXPECT_NE(game, nullptr);
        app.advance(2.0);
        app.drag(Vec2(100, 60), Vec2(500, 400));
        app.advance(1.0);
        if (pauseAtTheEnd) app.keyRelease(KeyCode::BACK);
        // Taken with or without the key, so both runs last equally many frames.
        app.step();
        digest = scenestate::hashOf(app);
    }
    RandomSeed::setSource(nullptr);
    return digest;
}

TEST(SceneState, SameStepsAndSeedGiveTheSameDigestAndOneOtherTapAnother) {
    const uint64_t first = runOnce(42, false);
    EXPECT_EQ(runOnce(42, false), first);
    EXPECT_NE(runOnce(42, true), first) << "the pause menu is open";
    EXPECT_NE(runOnce(43, false), first) << "the game's shuffles follow the seed";
}

}  // namespace
