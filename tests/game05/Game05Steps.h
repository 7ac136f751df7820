#pragma once
// Steps the game 5 tests share: find the presents where a child sees them and hand them over
// with the first finger.
#include "AppDriver.h"
#include "GameTavo01_05.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "skeleton/SkeletonNode.h"

namespace game05 {

constexpr int kLaunchIndex = 4;

// The present that `who` asked for, while it has not been given.
inline engine::Sprite* presentFor(const GameTavo01_05* game, const skeleton::SkeletonNode* who) {
    for (engine::Sprite* p : game->getOptions())
        if (p->getTag() == who->getTag() && p->getTag() != GameTavo01_05::kTagGiven) return p;
    return nullptr;
}
inline engine::Sprite* presentOfNobody(const GameTavo01_05* game) {
    for (engine::Sprite* p : game->getOptions())
        if (p->getTag() == GameTavo01_05::kTagNobody) return p;
    return nullptr;
}
// Where a present waits in the box, in design space.
inline engine::Vec2 slotOf(const GameTavo01_05* game, const engine::Sprite* present) {
    const long j = game->getOptions().indexOf(present);
    return engine::Vec2(game->getSlotX(game->getCurrentScene(), static_cast<int>(j)), GameTavo01_05::kSlotY);
}
inline void give(AppDriver& app, const engine::Sprite* present, const engine::Node* to) {
    app.drag(AppDriver::worldCentre(present), AppDriver::worldCentre(to));
}

}  // namespace game05
