#pragma once
// Starts a game under a pinned random seed, straight from the menu's table of games, so a
// test can look at many seeded starts quickly: randomness is seen to vary over seeds.
#include "AppDriver.h"
#include "MainScene.h"
#include "RandomSeed.h"
#include "core/EngineCore.h"

namespace gameplay {

// Pins every reseed of the C random generator to `seed` while it lives.
class PinnedSeed {
public:
    explicit PinnedSeed(unsigned seed) {
        RandomSeed::setSource([seed] { return seed; });
    }
    ~PinnedSeed() { RandomSeed::setSource(nullptr); }
    PinnedSeed(const PinnedSeed&) = delete;
    PinnedSeed& operator=(const PinnedSeed&) = delete;
};

// Replaces the running scene with the game of `launchIndex`, built under `seed`, and steps
// one frame so it runs. Null when the game is not in the build or did not start.
template <class Game>
Game* startSeeded(AppDriver& app, int launchIndex, unsigned seed) {
    MainScene::GameFactory make = MainScene::gameFactory(launchIndex);
    if (!make) return nullptr;
    engine::Scene* scene = nullptr;
    {
        PinnedSeed pin(seed);
        scene = make();
    }
    engine::Director::getInstance()->replaceScene(scene);
    app.step();
    return app.runningLayer<Game>();
}

}  // namespace gameplay
