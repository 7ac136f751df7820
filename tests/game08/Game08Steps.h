#pragma once
// Steps the new game 8 tests share: read the numbers and pictures the scene shows, share
// the cookies and wait for the adding scene.
#include <cstdio>
#include <string>
#include <utility>

#include "GamePlay.h"
#include "GameTavo01_08.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"

namespace game08 {

using engine::Sprite;
using engine::Vec2;

constexpr int kLaunchIndex = 7;

template <class... A>
std::string fmt(const char* pattern, A... args) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}
inline bool shows(Sprite* s, const std::string& frame) {
    return s && s->isFrameDisplayed(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame));
}
// The number a "2_d_N.png" sprite shows, 0 for none.
inline int numberShown(Sprite* s) {
    for (int n = 1; n <= 6; ++n)
        if (shows(s, fmt("2_d_%d.png", n))) return n;
    return 0;
}
// The picture set and count a "2_c_S_N.png" sprite shows, {0, 0} for none.
inline std::pair<int, int> pictureShown(Sprite* s) {
    for (int set = 1; set <= 3; ++set)
        for (int n = 1; n <= 6; ++n)
            if (shows(s, fmt("2_c_%d_%d.png", set, n))) return {set, n};
    return {0, 0};
}
inline Sprite* trayCookie(GameTavo01_08* game) {
    for (Sprite* c : game->getCookies())
        if (c->isVisible()) return c;
    return nullptr;
}
// Where a dropped cookie reaches each friend: the middle of the friend's area.
inline Vec2 friendPoint(bool left) { return left ? Vec2(320, 320) : Vec2(710, 320); }
// Fills both plates; false when a drop did not land.
inline bool shareAll(AppDriver& app, GameTavo01_08* game) {
    for (bool left : {true, false}) {
        auto count = [&] { return left ? game->getLeftCount() : game->getRightCount(); };
        while (count() < game->getHalfCount()) {
            const int before = count();
            Sprite* cookie = trayCookie(game);
            if (!cookie) return false;
            app.drag(AppDriver::worldCentre(cookie), friendPoint(left));
            if (count() != before + 1) return false;
        }
    }
    return true;
}
inline bool waitForQuestion(AppDriver& app, GameTavo01_08* game, double seconds = 10) {
    return gameplay::waitUntil(
        app,
        [&] {
            return game->getPlayState() == GameTavo01_08::kStateAdding && game->getQuizLayer()->getPositionX() == 0.f;
        },
        seconds);
}
// The total of the question on show, from the two numbers under the pictures.
inline int shownTotal(GameTavo01_08* game) {
    return numberShown(game->getCountPictures()[0]) + numberShown(game->getCountPictures()[1]);
}
// The answer button whose picture shows `count` (or, with `equal` false, the first that does not).
inline Sprite* buttonShowing(GameTavo01_08* game, int count, bool equal = true) {
    for (size_t k = 0; k < game->getAnswerButtons().size(); ++k)
        if ((pictureShown(game->getAnswerPictures()[k]).second == count) == equal) return game->getAnswerButtons()[k];
    return nullptr;
}

// The answer button that carries `value` (or, with `equal` false, the first that does not).
inline Sprite* buttonWith(GameTavo01_08* game, int value, bool equal = true) {
    for (Sprite* b : game->getAnswerButtons())
        if ((b->getTag() == value) == equal) return b;
    return nullptr;
}
// Taps the button carrying the total of the two numbers on show; false when none does.
inline bool answerRight(AppDriver& app, GameTavo01_08* game) {
    Sprite* right = buttonWith(game, shownTotal(game));
    if (!right) return false;
    app.tap(AppDriver::worldCentre(right));
    return true;
}
// When `asset` first started at or after `from`; -1 when it did not.
inline double firstPlayAfter(AppDriver& app, const std::string& asset, double from) {
    for (const auto& e : app.audio().eventsOf("play"))
        if (e.time >= from && AppDriver::assetName(e.path) == asset) return e.time;
    return -1;
}

}  // namespace game08
