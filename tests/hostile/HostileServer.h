#pragma once
// The hostile-content tests' server side: the real local configuration server and HTTP
// client (ServerFixture), pictures served from crafted bodies, replies naming them, and
// main menus built on the replies as the app builds them.
#include <string>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "MainScene.h"
#include "ServerFixture.h"

namespace hostiletest {

using Pictures = std::vector<std::pair<std::string, std::string>>;  // name, body

class HostileServer : public servertest::ServerTest {
protected:
    // Serves each body under its name.
    void servePictures(const Pictures& pictures) {
        for (const auto& [name, body] : pictures) servertest::writeFile(pictures_.file(name), body);
    }
    // One event entry per address, keyed by the address's last part, with this button text.
    static std::string eventsNaming(const std::vector<std::string>& addresses, const std::string& buttonText = "Go") {
        std::string events;
        for (const std::string& address : addresses) {
            if (!events.empty()) events += ",";
            std::string key = address.substr(address.rfind('/') + 1);
            events += R"({"tbl_key":")" + key + R"(","event_name":")" + key + R"(","img_url":")" + address +
                      R"(","btn_text":")" + buttonText + R"("})";
        }
        return "[" + events + "]";
    }
    // Serves the pictures and a running reply naming each as an event; runs the init
    // sequence and tells whether it reported true once.
    bool serveAndRun(const Pictures& pictures) {
        servePictures(pictures);
        std::vector<std::string> addresses;
        for (const auto& p : pictures) addresses.push_back("${base}/img/" + p.first);
        setReply(R"({"status_info":{"active":1},"event_info":)" + eventsNaming(addresses) + "}");
        return initOk();
    }
    // A main menu as the splash or a finished game builds it, once its init sequence has
    // been answered; null when it never was.
    MainScene* openMenu() {
        engine::UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsCheckPrivacy, true);
        engine::Director::getInstance()->replaceScene(MainScene::createScene());
        app.step();
        MainScene* menu = app.runningLayer<MainScene>();
        if (!menu || !pumpUntil([menu] { return menu->getChildByTag(2) == nullptr; })) return nullptr;
        return menu;
    }
    // Lines that name the picture, besides the one that logs the whole reply.
    static size_t linesNaming(const support::LogCapture& log, const std::string& name) {
        size_t n = 0;
        for (const std::string& line : log.lines())
            n += line.find(name) != std::string::npos && line.find("RPC_RESULT") == std::string::npos;
        return n;
    }
};

}  // namespace hostiletest
