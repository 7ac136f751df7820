#pragma once
// A child's session as a host gives it, for the journal's tests and its clang and arm64
// comparisons: the splash's end from the host's thread, the main menu with its popups
// against a real local configuration server, a trip to the background, taps on the menu,
// a game played part way with its pause menu. Where the taps fall and which game is
// played come from the seed.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "AppDelegate.h"
#include "AppDriver.h"
#include "ConfigServer.h"
#include "GamePlay.h"
#include "GameScene.h"
#include "HostCallbacks.h"
#include "ServerAddress.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "services/UserDefault.h"

namespace journalsession {

// The demo reply with its pictures, on a free loopback port.
inline std::unique_ptr<configserver::ConfigServer> startServer(const std::string& demoReply, std::string* error) {
    configserver::Options o;
    o.port = 0;
    o.replyFile = demoReply;
    o.pictureFolder = AppDriver::packFolder() + "/configserver";
    o.echo = false;
    auto server = std::make_unique<configserver::ConfigServer>(o);
    if (!server->start(error)) return nullptr;
    ServerAddress::set(server->baseAddress());
    return server;
}

// `away` runs as the app has gone to the background (where a system may end it).
inline void play(AppDriver& app, uint32_t seed, const std::function<void()>& away = nullptr) {
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    engine::UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsCheckPrivacy, true);
    app.boot();
    app.advance(0.5);
    // The host reports the video's end from its own thread: it runs in the engine's next frame.
    app.director()->performInMainThread(&HostCallbacks::splashFinished);
    app.advance(2.0);
    app.settleNetwork();
    app.advance(1.5);  // the event popups come up
    for (int i = 0; i < 2; ++i) {
        app.keyRelease(engine::KeyCode::BACK);
        app.advance(0.8);
    }
    AppDelegate::current()->applicationDidEnterBackground();
    if (away) away();
    app.advance(0.5 + below(60) / 60.0);
    AppDelegate::current()->applicationWillEnterForeground();
    app.director()->performInMainThread(&HostCallbacks::resumed);
    app.advance(0.5);
    for (int i = 0; i < 3; ++i) {
        app.tap(engine::Vec2(static_cast<float>(100 + below(824)), static_cast<float>(100 + below(414))));
        app.advance(0.3);
        app.keyRelease(engine::KeyCode::BACK);  // whatever the tap opened closes again
        app.advance(0.5);
    }
    gameplay::launch<GameScene>(app, below(8));
    for (int i = 0; i < 12; ++i) {
        const engine::Vec2 from(static_cast<float>(80 + below(864)), static_cast<float>(80 + below(454)));
        const engine::Vec2 to(static_cast<float>(80 + below(864)), static_cast<float>(80 + below(454)));
        if (below(2) == 0) app.tap(from);
        else app.drag(from, to, 2 + below(8));
        app.advance(below(40) / 60.0);
    }
    app.keyRelease(engine::KeyCode::BACK);  // the pause menu
    app.advance(1.0);
    app.keyRelease(engine::KeyCode::BACK);
    app.advance(1.5);
}

}  // namespace journalsession
