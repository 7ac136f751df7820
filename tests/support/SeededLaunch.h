#pragma once
// Starts a game under a pinned random seed, straight from the menu's table of games, so a
// test can look at many seeded starts quickly: randomness is seen to vary over seeds.
#include "AppDriver.h"
#include "MainScene.h"
#include "RandomSeed.h"
#include "core/EngineCore.h"

namespace gameplay {

// While it lives, the app's generator is reseeded from a count that starts at a value of
// `seed` and goes up by one at every reseed, as the time goes on between the reseeds of a
// real run (sparkles reseed it too): a run repeats, and draws after a reseed still vary.
// It gives back the seed source it found.
class PinnedSeed {
public:
    explicit PinnedSeed(unsigned seed) : previous_(RandomSeed::getSource()) {
        RandomSeed::setSource([next = seed * 7919u]() mutable { return next++; });
    }
    ~PinnedSeed() { RandomSeed::setSource(previous_); }
    PinnedSeed(const PinnedSeed&) = delete;
    PinnedSeed& operator=(const PinnedSeed&) = delete;

private:
    RandomSeed::Source previous_;
};

// Replaces the running scene with the game of `launchIndex` and steps one frame so it runs;
// a PinnedSeed around the run makes it repeat. Null when the game is not in the build or
// did not start.
template <class Game>
Game* startGame(AppDriver& app, int launchIndex) {
    MainScene::GameFactory make = MainScene::gameFactory(launchIndex);
    if (!make) return nullptr;
    engine::Director::getInstance()->replaceScene(make());
    app.step();
    return app.runningLayer<Game>();
}

}  // namespace gameplay
