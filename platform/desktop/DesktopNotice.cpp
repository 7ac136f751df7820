/*
 * Shows a message box on the running scene when a page could not be opened, worded by the current
 * language; its tag lets a later call find the box and add no second.
 */
#include "DesktopNotice.h"

#include "ToastBox.h"
#include "Util.h"
#include "core/Director.h"
#include "core/Scene.h"

namespace {
constexpr int kTagNotice = 0x7d0b;
}

void DesktopNotice::cannotOpen(const std::string&) {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene || scene->getChildByTag(kTagNotice)) return;
    const bool korean = Util::getLanguage() == "korean";
    auto* box = new ToastBox(korean ? "웹 브라우저가 없어서 페이지를 열 수 없어요." : "There is no web browser to open the page.",
                             korean ? "확인" : "OK", "", true);
    scene->addChild(box, kZ, kTagNotice);
}
