#pragma once
// Steps the game 7 tests share: launch from the seventh menu icon and wait until a stage
// takes answers.
#include "GamePlay.h"
#include "GameTavo01_07.h"
#include "core/EngineCore.h"

namespace game07 {

constexpr int kLaunchIndex = 6;

// Stage s is in front and takes answers: its layer has slid in, and its cards (the card
// kind) or its characters (the others) are open.
inline bool stageOpen(GameTavo01_07* game, int s) {
    if (s < 0 || s >= GameTavo01_07::kStageCount || game->getStageIndex() != s) return false;
    engine::Layer* L = game->getLayer(s);
    if (!L || L->getPositionX() != 0.f) return false;
    if (game->kindOf(s) == GameTavo01_07::kCardKind) return game->getCardMenu() && game->getCardMenu()->isEnabled();
    return game->isPlayEnabled();
}

inline bool waitForStage(AppDriver& app, GameTavo01_07* game, int s, double seconds = 15) {
    return gameplay::waitUntil(app, [&] { return stageOpen(game, s); }, seconds);
}

}  // namespace game07
