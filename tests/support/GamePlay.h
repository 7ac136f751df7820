#pragma once
// Steps every game test takes: launch a game from its main-menu icon through the real touch
// path, wait on what the scene shows, use the pause menu, leave through the ending.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "AppDriver.h"
#include "GameScene.h"
#include "MainScene.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "services/UserDefault.h"
#include "skeleton/SkeletonNode.h"

namespace gameplay {

constexpr float W = 1024.f;
constexpr float H = 614.f;

// Steps frames until `done` holds or `seconds` of virtual time have passed.
inline bool waitUntil(AppDriver& app, const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds; t += AppDriver::kFrame) {
        if (done()) return true;
        app.step();
    }
    return done();
}

// How many of the next `seconds` of frames show a skeleton in another pose than the frame
// before (its bones where they are drawn): 0 for a character standing frozen.
inline int poseChangesOver(AppDriver& app, skeleton::SkeletonNode* character, double seconds) {
    auto pose = [character] {
        std::vector<float> out;
        for (const skeleton::Bone& b : character->getSkeleton().bones())
            out.insert(out.end(), {b.world.a, b.world.b, b.world.c, b.world.d, b.world.tx, b.world.ty});
        return out;
    };
    int changes = 0;
    std::vector<float> last = pose();
    for (double t = 0; t < seconds; t += AppDriver::kFrame) {
        app.step();
        std::vector<float> now = pose();
        changes += now != last ? 1 : 0;
        last = std::move(now);
    }
    return changes;
}

// A new app booted to the main menu, drawing only when `render`, with the sound switch
// saved as `soundOn` before the boot reads it.
inline std::unique_ptr<AppDriver> bootedApp(bool render, bool soundOn) {
    AppDriver::Options o;
    o.render = render;
    auto app = std::make_unique<AppDriver>(o);
    if (!soundOn) {
        engine::UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsBackSound, false);
        engine::UserDefault::getInstance()->flush();
    }
    app->bootToMainMenu();
    return app;
}

// Taps the icon of `launchIndex` on the running main menu, dragging the menu first when the
// icon lies beyond the window's edge, as a child would; false when there is no such icon.
inline bool tapGameIcon(AppDriver& app, int launchIndex) {
    if (!app.settleNetwork()) return false;
    MainScene* menu = app.runningLayer<MainScene>();
    if (!menu || launchIndex < 0 || static_cast<size_t>(launchIndex) >= menu->getGameIcons().size()) return false;
    engine::Sprite* icon = menu->getGameIcons()[static_cast<size_t>(launchIndex)];
    for (int tries = 0; tries < 4 && AppDriver::worldCentre(icon).x > W - 120.f; ++tries) {
        const float by = std::min(600.f, AppDriver::worldCentre(icon).x - W / 2);
        app.drag(engine::Vec2(W - 100.f, 280.f), engine::Vec2(W - 100.f - by, 280.f), 10);
    }
    app.tap(AppDriver::worldCentre(icon));
    return true;
}

// The same, then waits out the 3 s fade.
template <class Game>
Game* launch(AppDriver& app, int launchIndex) {
    if (!tapGameIcon(app, launchIndex)) return nullptr;
    app.advance(3.2);
    return app.runningLayer<Game>();
}

// The pause menu's buttons, by their place on its panel.
enum class PauseButton { Home, Sound, Resume };
inline engine::MenuItem* pauseMenuButton(AppDriver& app, PauseButton which) {
    const float x = which == PauseButton::Home ? 59.5f : which == PauseButton::Sound ? 150.5f : 243.5f;
    for (engine::Node* n : app.findAll([](engine::Node*) { return true; })) {
        auto* item = dynamic_cast<engine::MenuItem*>(n);
        engine::Node* dim = item && item->getParent() && item->getParent()->getParent()
                                ? item->getParent()->getParent()->getParent()
                                : nullptr;
        if (dim && dim->getLocalZOrder() == GameScene::kZPauseMenu && item->getPositionX() == x) return item;
    }
    return nullptr;
}
inline engine::Vec2 pauseButtonPoint() { return engine::Vec2(W - 40.f, H - 40.f); }

// Opens the pause menu with the pause button, presses `which`.
inline bool pressInPauseMenu(AppDriver& app, PauseButton which) {
    engine::MenuItem* item = pauseMenuButton(app, which);
    if (!item) {
        app.tap(pauseButtonPoint());
        item = pauseMenuButton(app, which);
    }
    if (!item) return false;
    app.tap(AppDriver::worldCentre(item));
    return true;
}

// From a shown ending: waits for its full-screen button, taps it and waits for the new menu.
inline MainScene* leaveEnding(AppDriver& app, GameScene* game) {
    if (!waitUntil(app, [&] { return game->isEndingEnabled(); }, 10)) return nullptr;
    app.tap(engine::Vec2(W / 2, H / 2));
    app.advance(1.1);
    app.advance(3.2);
    return app.runningLayer<MainScene>();
}

}  // namespace gameplay
