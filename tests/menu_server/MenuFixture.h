#pragma once
// A main menu built against the real local configuration server, as the splash or a
// finished game builds it, and the look-ups its tests share.
#include <gtest/gtest.h>

#include "CommonPopup.h"
#include "MainScene.h"
#include "ServerFixture.h"

namespace menutest {

class MenuServer : public servertest::ServerTest {
protected:
    // Builds a main menu as the splash or a finished game would.
    MainScene* openMenu() {
        engine::UserDefault::getInstance()->setBoolForKey("isCheckPrivacy", true);
        engine::Director::getInstance()->replaceScene(MainScene::createScene());
        app.step();
        return app.runningLayer<MainScene>();
    }
    // Frames until the init sequence has been handled (the loading layer is gone).
    bool waitForReply(MainScene* menu) {
        return pumpUntil([menu] { return menu->getChildByTag(2) == nullptr; });
    }
    void tapNode(engine::Node* n) {
        ASSERT_NE(n, nullptr);
        app.tap(AppDriver::worldCentre(n));
    }
    CommonPopup* noticeOf(CommonPopup::E_POPUP type) {
        for (CommonPopup* p : app.findAllOf<CommonPopup>())
            if (p->getType() == type) return p;
        return nullptr;
    }
    engine::Node* confirmOf(engine::Node* popup) {
        auto nodes = app.findAll(
            [](engine::Node* n) { return n->getTag() == CommonPopup::kConfirmTag && dynamic_cast<engine::MenuItem*>(n); },
            popup);
        return nodes.empty() ? nullptr : nodes.front();
    }
};

}  // namespace menutest
