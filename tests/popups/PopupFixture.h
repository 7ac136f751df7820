#pragma once
// One popup at a time on an empty scene of the headless app: the fake host, the virtual
// audio log, the temporary settings, and a full-window button below the popup that
// counts the taps that get through.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "AppDriver.h"
#include "ServerAddress.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "services/UserDefault.h"

namespace popuptest {

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reports go to a loopback port where nobody listens.
        ServerAddress::set("http://127.0.0.1:1");
        engine::UserDefault::getInstance()->setIntegerForKey(SettingsKey::kIsKorean, 1);
        scene = engine::Scene::create();
        engine::Size win = engine::Director::getInstance()->getVisibleSize();
        engine::MenuItem* below = engine::MenuItem::create(win, [this](engine::Ref*) { ++tapsBelow; });
        below->setPosition(engine::Vec2(win.width / 2, win.height / 2));
        engine::Menu* menu = engine::Menu::create(below);
        menu->setPosition(engine::Vec2(0, 0));
        scene->addChild(menu, 0);
        engine::Director::getInstance()->runWithScene(scene);
        app.step();
    }
    void TearDown() override { ServerAddress::set("http://127.0.0.1:2021"); }
    void show(engine::Node* popup, int z = 180, int tag = 50) {
        scene->addChild(popup, z, tag);
        app.step();
    }
    void tapNode(engine::Node* node) { app.tap(AppDriver::worldCentre(node)); }
    size_t plays(const std::string& path) const { return app.timesPlayed(path); }
    void soundOff() { Util::getInstance()->isBackSound = false; }
    // A picture of the pack under a name in the writable folder, as a download leaves it.
    void putPicture(const std::string& name) {
        std::ifstream in(AppDriver::packFolder() + "/common/img/popup/option/popup_back_4.png", std::ios::binary);
        std::ofstream(app.writableFolder() + name, std::ios::binary) << in.rdbuf();
    }

    AppDriver app;
    engine::Scene* scene = nullptr;
    int tapsBelow = 0;
};

}  // namespace popuptest
