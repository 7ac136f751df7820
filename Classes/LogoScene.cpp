/*
 * Covers the screen in black, asks the host for the splash video after a short wait, and changes
 * scene once the host reports the video's end. Both waits are actions on this layer. The stored
 * consent is read only when the second one fires, so the choice between menu and consent page uses
 * the latest value.
 */
#include "LogoScene.h"

#include "HostBridge.h"
#include "MainScene.h"
#include "PrivacyPopupScene.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "services/UserDefault.h"

using namespace engine;

LogoScene* logoScene = nullptr;

namespace {
// Seconds, used twice: before the video is requested and between its end and the scene change.
constexpr float kSplashWait = 0.5f;
}

Scene* LogoScene::createScene() {
    Scene* scene = Scene::create();
    if (LogoScene* layer = LogoScene::create()) scene->addChild(layer);
    return scene;
}

LogoScene* LogoScene::create() {
    auto* layer = new LogoScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

LogoScene::~LogoScene() {
    // A newer splash may already have taken the global, so only the layer it still points to
    // clears it.
    if (logoScene == this) logoScene = nullptr;
}

bool LogoScene::init() {
    if (!Layer::init()) return false;
    logoScene = this;
    UserDefault::getInstance()->setIntegerForKey(SettingsKey::kIsKorean, 1);
    UserDefault::getInstance()->flush();

    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode code, Event* event) { onKeyReleased(code, event); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    Size win = Director::getInstance()->getVisibleSize();
    LayerColor* black = LayerColor::create(Color4B(0, 0, 0, 255), win.width, win.height);
    black->setAnchorPoint(Vec2(0, 0));
    black->setPosition(Vec2(0, 0));
    addChild(black);

    runAction(Sequence::create(DelayTime::create(kSplashWait),
                               CallFunc::create([] { HostBridge::get()->playSplashVideo(); })));
    return true;
}

void LogoScene::videoPlayerCallback() {
    if (videoEnded) {
        log("splash: the video's end was reported again; ignored");
        return;
    }
    // Set before the action is queued, so a repeated report cannot queue a second scene change.
    videoEnded = true;
    runAction(Sequence::create(DelayTime::create(kSplashWait), CallFunc::create([] {
        bool consented = UserDefault::getInstance()->getBoolForKey(SettingsKey::kIsCheckPrivacy, false);
        Scene* next = consented ? MainScene::createScene() : PrivacyPopupScene::createScene();
        if (next) Director::getInstance()->replaceScene(next);
    })));
}

void LogoScene::onKeyReleased(KeyCode keyCode, Event*) {
    log(">>>>[%s] Key Code : %d", "onKeyReleased", static_cast<int>(keyCode));
}
