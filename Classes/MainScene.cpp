#include "MainScene.h"

#include <cstdio>
#include <string>

#include "Util.h"
#include "core/EngineCore.h"
#include "media/AnimationCache.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "services/EffectAudioEngine.h"
#include "services/MusicChannel.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

MainScene* gameScene = nullptr;

namespace {
struct IconPlace {
    const char* frame;
    float x;
    float fromTop;
};
// Launch order on screen; index 2 starts the first game.
const IconPlace kIcons[8] = {
    {"tavo_c_1.png", 472, 248},  {"tavo_c_2.png", 748, 248},  {"tavo_c_3.png", 1020, 248},
    {"tavo_c_5.png", 1297, 248}, {"tavo_c_7.png", 1569, 248}, {"tavo_c_9.png", 591, 425},
    {"tavo_c_11.png", 863, 425}, {"tavo_c_13.png", 1139, 425},
};
const char* const kSheets[] = {"data_game", "data_item", "img_effect", "img_game", "img_loading"};
constexpr float kCharacterReach = 150.f;
constexpr float kDragThreshold = 10.f;
constexpr float kLaunchFade = 3.0f;
const char* const kCharacterVoices[2] = {"sound/character/tavo_smile.mp3", "sound/character/tavo_a_voice.mp3"};

// Art may come as a sheet frame or as a picture file of that name.
Sprite* frameOrFile(const std::string& name) {
    if (SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) return Sprite::createWithSpriteFrameName(name);
    return Sprite::create(name);
}

void loadSheets() {
    for (const char* stem : kSheets) SpriteFrameCache::getInstance()->addSpriteFramesWithFile(std::string(stem) + ".plist");
}

void registerLoadingAnimation() {
    Animation* anim = Animation::create();
    for (int frame : {1, 2, 3, 2}) {
        char name[32];
        std::snprintf(name, sizeof name, "load_%d.png", frame);
        if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) anim->addFrame(f);
    }
    anim->setDelayPerUnit(0.2f);
    AnimationCache::getInstance()->addAnimation(anim, "load_anim");
}
}  // namespace

Scene* MainScene::createScene() {
    Scene* scene = Scene::create();
    if (MainScene* layer = MainScene::create()) scene->addChild(layer);
    return scene;
}

MainScene* MainScene::create() {
    auto* layer = new MainScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

MainScene::~MainScene() {
    if (gameScene == this) gameScene = nullptr;
}

bool MainScene::init() {
    if (!Layer::init()) return false;
    gameScene = this;
    isFirstBuild = true;
    winSize = Director::getInstance()->getVisibleSize();

    auto* touches = EventListenerTouchOneByOne::create();
    touches->setSwallowTouches(true);
    touches->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    touches->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    touches->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithSceneGraphPriority(touches, this);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode code, Event* e) { onKeyReleased(code, e); };
    dispatcher->addEventListenerWithSceneGraphPriority(keys, this);

    loadSheets();
    registerLoadingAnimation();
    makeBg();
    playBackMusic();
    isTouchEnabled = true;
    requestInfo();
    return true;
}

void MainScene::makeBg() {
    if (!isFirstBuild) return;
    voiceId = -1;
    bgNode = Sprite::create("tavo_back.jpg");
    if (!bgNode) bgNode = Sprite::create();  // an empty picture still carries the icons
    bgNode->setAnchorPoint(Vec2(0, 0));
    bgNode->setPosition(Vec2(0, 0));
    addChild(bgNode);

    if (Sprite* title = frameOrFile("tavo_title.png")) {
        title->setPosition(Vec2(602, winSize.height - 39));
        addChild(title, 0);
    }
    headerMenu = Menu::create();
    headerMenu->setPosition(Vec2(0, 0));
    addChild(headerMenu, 3);

    if (Sprite* deco = frameOrFile("tavo_b-2_re.png")) {
        deco->setPosition(Vec2(1029, winSize.height - 335));
        bgNode->addChild(deco, 1);
    }
    makeGameMenu(true);
    addCharacter(0);
    addCharacter(1);
}

void MainScene::addCharacter(int index) {
    const char* stem = index == 0 ? "tavo_d" : "tavo_a";
    SkeletonNode* character =
        SkeletonNode::createWithFile(std::string(stem) + ".json", std::string(stem) + ".atlas", 1.0f);
    if (!character) return;
    character->setPosition(index == 0 ? Vec2(125, winSize.height - 348) : Vec2(1353, winSize.height - 89));
    character->setAnimation(0, "1", true);
    character->setCompletionListener([character](int trackIndex) {
        if (trackIndex != 1) return;
        character->setToSetupPose();
        character->clearTracks();
        character->setAnimation(0, "1", true);
    });
    bgNode->addChild(character, 0);
    characterAnims.pushBack(character);
}

void MainScene::makeGameMenu(bool firstSet) {
    (void)firstSet;  // this build has one icon set
    for (Sprite* icon : gameIcons) icon->removeFromParent();
    gameIcons.clear();
    for (int i = 0; i < 8; ++i) {
        Sprite* icon = Sprite::createWithSpriteFrameName(kIcons[i].frame);
        if (!icon) icon = Sprite::create();  // keeps launch indices aligned
        icon->setPosition(Vec2(kIcons[i].x, winSize.height - kIcons[i].fromTop));
        bgNode->addChild(icon, 2, i + 1);
        gameIcons.pushBack(icon);
    }
}

void MainScene::playBackMusic() { MusicChannel::getInstance()->playBackgroundMusic("sound/back.mp3", true); }

bool MainScene::onTouchBegan(Touch* touch, Event*) {
    if (touch->getId() != 0 || !isTouchEnabled) return false;
    touchStart = bgNode->convertToNodeSpace(touch->getLocation());
    for (size_t i = 0; i < characterAnims.size(); ++i) {
        if (characterAnims[i]->getPosition().distance(touchStart) <= kCharacterReach) {
            reactCharacter(i);
            return false;
        }
    }
    selectedIcon = -1;
    isDragging = false;
    for (size_t i = 0; i < gameIcons.size(); ++i) {
        if (gameIcons[i]->getBoundingBox().containsPoint(touchStart)) {
            selectedIcon = static_cast<int>(i);
            break;
        }
    }
    return true;
}

void MainScene::reactCharacter(size_t index) {
    SkeletonNode* character = characterAnims[index];
    character->setToSetupPose();
    character->clearTracks();
    character->setAnimation(1, "2", false);
    if (voiceId != -1) {
        EffectAudioEngine::getInstance()->stop(voiceId);
        MusicChannel::getInstance()->stopEffect(voiceId);
    }
    voiceId = Util::getInstance()->isBackSound
                  ? EffectAudioEngine::getInstance()->play(kCharacterVoices[index < 2 ? index : 0], false, 1.f)
                  : -1;
}

void MainScene::onTouchMoved(Touch* touch, Event*) {
    float cur = bgNode->convertToNodeSpace(touch->getLocation()).x;
    if (!isDragging && std::abs(cur - touchStart.x) > kDragThreshold) {
        isDragging = true;
        selectedIcon = -1;
        touchStart.x = cur;
        return;
    }
    if (!isDragging) return;
    float newX = cur + bgNode->getPositionX() - touchStart.x;
    if (newX < 0 && newX > winSize.width - bgNode->getContentSize().width) bgNode->setPositionX(newX);
    touchStart.x = bgNode->convertToNodeSpace(touch->getLocation()).x;
}

void MainScene::onTouchEnded(Touch*, Event*) {
    if (selectedIcon != -1) goGame(selectedIcon);
}

MainScene::GameFactory MainScene::gameFactory(int index) {
    switch (index) {
        default: return nullptr;  // games join this table as they are built
    }
}

Scene* MainScene::createGameScene(int index) {
    GameFactory make = gameFactory(index);
    return make ? make() : nullptr;
}

void MainScene::goGame(int index) {
    if (Util::getInstance()->isBackSound) EffectAudioEngine::getInstance()->play("sound/ui_base_4.mp3", false, 1.f);
    isTouchEnabled = false;
    Scene* game = createGameScene(index);
    if (!game) {
        // Not in this build: stay on the menu.
        isTouchEnabled = true;
        return;
    }
    Director::getInstance()->replaceScene(TransitionFade::create(kLaunchFade, game));
}

void MainScene::requestInfo() {
    // The configuration server's init call joins here with the server flow.
}

void MainScene::onKeyReleased(KeyCode, Event*) {}

void MainScene::onResume(Node* node, void*) {
    if (!node) return;
}
