#pragma once
// Steps the game 6 tests share: launch from the sixth menu icon, find friends, places and the
// unit where a child sees them, and move them with the first finger.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GamePlay.h"
#include "GameTavo01_06.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "skeleton/SkeletonNode.h"

namespace game06 {

using engine::Node;
using engine::Rect;
using engine::Sprite;
using engine::Vec2;
using skeleton::SkeletonNode;

constexpr float W = gameplay::W;
constexpr float H = gameplay::H;
constexpr int kLaunchIndex = 5;
// Inside the board's drop area, and well outside it.
const Vec2 kOnBoard(650, 400);
const Vec2 kOnGround(300, 200);

inline GameTavo01_06* launch(AppDriver& app) {
    auto* game = gameplay::launch<GameTavo01_06>(app, kLaunchIndex);
    if (game && !gameplay::waitUntil(app, [&] { return game->isPlayEnabled(); }, 5)) return nullptr;
    return game;
}

// The middle of a friend's box, on screen (seated friends are touched where they sit).
inline Vec2 friendPoint(GameTavo01_06* game, size_t i) {
    SkeletonNode* f = game->getFriends()[i];
    Rect box = f->getBoundingBox();
    return f->getParent()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY()));
}

inline bool isSeated(GameTavo01_06* game, size_t i) {
    return game->getFriends()[i]->getTag() > GameTavo01_06::kSeatTagStep;
}

inline size_t heavyIndex(GameTavo01_06* game) {
    for (size_t i = 0; i < game->getFriends().size(); ++i)
        if (GameTavo01_06::weightOf(game->getFriends()[i]->getTag()) == 2) return i;
    return game->getFriends().size();
}

inline std::vector<size_t> lightIndices(GameTavo01_06* game) {
    std::vector<size_t> out;
    for (size_t i = 0; i < game->getFriends().size(); ++i)
        if (GameTavo01_06::weightOf(game->getFriends()[i]->getTag()) == 1) out.push_back(i);
    return out;
}

// Drags friend i to `to` and lets go there.
inline void moveFriend(AppDriver& app, GameTavo01_06* game, size_t i, const Vec2& to) {
    app.drag(friendPoint(game, i), to);
}

// Waits until the board, the friends and their shadows have stopped moving and play is on.
inline bool settle(AppDriver& app, GameTavo01_06* game) {
    auto still = [&] {
        if (!game->isPlayEnabled() || game->getBoard()->getNumberOfRunningActions() != 0) return false;
        for (Node* n : game->getFriends())
            if (n->getNumberOfRunningActions() != 0) return false;
        for (Node* n : game->getShadows())
            if (n->getNumberOfRunningActions() != 0) return false;
        return true;
    };
    return gameplay::waitUntil(app, still, 5);
}

// Seats the heavy friend and two light ones: the board levels.
inline void levelSeesaw(AppDriver& app, GameTavo01_06* game) {
    std::vector<size_t> lights = lightIndices(game);
    moveFriend(app, game, lights[0], kOnBoard);
    settle(app, game);
    moveFriend(app, game, heavyIndex(game), kOnBoard);
    settle(app, game);
    moveFriend(app, game, lights[1], kOnBoard);
}

// Three ways a child levels the board: 0 the heavy friend with two light ones; 1 all four,
// then a light one taken back to the ground; 2 three light ones, one taken off, then the heavy.
inline void levelSeesawBy(AppDriver& app, GameTavo01_06* game, int way) {
    std::vector<size_t> lights = lightIndices(game);
    const size_t heavy = heavyIndex(game);
    auto seatAll = [&](std::initializer_list<size_t> who) {
        for (size_t i : who) {
            moveFriend(app, game, i, kOnBoard);
            settle(app, game);
        }
    };
    if (way == 0) {
        levelSeesaw(app, game);
    } else if (way == 1) {
        seatAll({lights[2], lights[0], lights[1], heavy});
        moveFriend(app, game, lights[0], kOnGround);
    } else {
        seatAll({lights[1], lights[2], lights[0]});
        moveFriend(app, game, lights[2], kOnGround);
        settle(app, game);
        moveFriend(app, game, heavy, kOnBoard);
    }
}

// The length puzzle of `stage` is on the screen and takes units.
inline bool waitForPuzzle(AppDriver& app, GameTavo01_06* game, int stage, double seconds = 12) {
    return gameplay::waitUntil(
        app,
        [&] {
            return !game->isSeesawPhase() && game->isPlayEnabled() && game->getStageIndex() == stage &&
                   !game->getUnitSlots().empty() && game->getLengthLayer()->getPositionX() == 0.f;
        },
        seconds);
}

inline Vec2 unitPoint(GameTavo01_06* game) { return AppDriver::worldCentre(game->getUnitStick()); }
inline Vec2 placePoint(GameTavo01_06* game, size_t i) { return AppDriver::worldCentre(game->getUnitSlots()[i]); }

// Lays the unit on every empty place, in the order of the row.
inline void fillPuzzle(AppDriver& app, GameTavo01_06* game) {
    const size_t n = game->getUnitSlots().size();
    for (size_t i = 0; i < n; ++i) {
        if (game->getUnitSlots().size() != n) return;
        if (game->getUnitSlots()[i]->getTag() != GameTavo01_06::kTagPlaceEmpty) continue;
        app.drag(unitPoint(game), placePoint(game, i));
    }
}

// The puzzle on the screen, read from its object's frame.
inline int puzzleShown(GameTavo01_06* game) {
    auto* object = dynamic_cast<Sprite*>(game->getLengthLayer()->getChildByTag(GameTavo01_06::kTagObject));
    for (int p = 0; p < 3; ++p) {
        const std::string name = std::string("length_") + static_cast<char>('a' + p) + "_3.png";
        if (object && object->isFrameDisplayed(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)))
            return p;
    }
    return -1;
}

inline size_t plays(AppDriver& app, const std::string& asset) { return app.timesPlayed(asset); }

inline std::vector<engine::VirtualAudioDevice::Event> eventsFor(AppDriver& app, const std::string& what,
                                                                const std::string& asset) {
    std::vector<engine::VirtualAudioDevice::Event> out;
    for (const auto& e : app.audio().eventsOf(what))
        if (AppDriver::assetName(e.path) == asset) out.push_back(e);
    return out;
}

// The counting voices started since event `from`, by their number.
inline std::vector<int> countsSince(AppDriver& app, size_t from) {
    std::vector<int> out;
    const auto& events = app.audio().events();
    for (size_t i = from; i < events.size(); ++i) {
        if (events[i].what != "play") continue;
        const std::string name = AppDriver::assetName(events[i].path);
        const std::string stem = "game_Tavo01_06/snd_";
        if (name.compare(0, stem.size(), stem) == 0) out.push_back(std::atoi(name.c_str() + stem.size()));
    }
    return out;
}

}  // namespace game06
