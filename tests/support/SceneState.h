#pragma once
// The scene-state digest of SceneDigest.h with the audio log of the test's virtual device
// (what played, and when, to the millisecond): what a replay's end line holds.
#include "AppDriver.h"
#include "SceneDigest.h"

namespace scenestate {

// The digest after the last stepped frame.
inline uint64_t hashOf(const AppDriver& app) {
    Digest d;
    engine::Director* director = engine::Director::getInstance();
    if (const engine::Scene* scene = director->getRunningScene()) addTree(d, scene, 0);
    for (const auto& e : app.audioEvents()) {
        d.add(e.what);
        d.add(AppDriver::assetName(e.path));
        d.add(std::llround(e.time * 1000.0));
    }
    addSettings(d);
    return d.value();
}

}  // namespace scenestate
