#pragma once
// A bare game on the framework: a chosen folder and slot count, and the framework's own
// operations opened up so tests can call them the way games do.
#include <string>

#include "GameScene.h"
#include "core/EngineCore.h"

class ProbeGame : public GameScene {
public:
    static ProbeGame* create(const std::string& folder, int slots) {
        auto* game = new ProbeGame();
        game->itemCount = slots;
        game->gamePath = folder;
        if (!game->GameScene::init()) {
            delete game;
            return nullptr;
        }
        game->initOpeningScene(nullptr, "");
        game->autorelease();
        return game;
    }
    // A scene holding a new probe game, replacing the running one in the next frame.
    static ProbeGame* launch(const std::string& folder, int slots) {
        engine::Scene* scene = engine::Scene::create();
        ProbeGame* game = create(folder, slots);
        scene->addChild(game);
        engine::Director::getInstance()->replaceScene(scene);
        return game;
    }
    void gameBegin() override { ++begins; }

    using GameScene::actionControl;
    using GameScene::edNarrCount;
    using GameScene::fadeAll;
    using GameScene::initEndingScene;
    using GameScene::narrCnt;
    using GameScene::narrIdx;
    using GameScene::narrPath;
    using GameScene::playClip;
    using GameScene::playEffect;
    using GameScene::playEffectDelayed;
    using GameScene::playEffects;
    using GameScene::playEffectsDelayed;
    using GameScene::playNarration;
    using GameScene::showEffect;
    using GameScene::showGetItemPopup;
    using GameScene::stopEffect;
    using GameScene::stringDict;

    int begins = 0;

private:
    ProbeGame() = default;
};
