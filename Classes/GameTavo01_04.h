#pragma once
// Mini-game 4: whose shadow it is. Five stages; in each a curtain shows a character's
// shadow and the child taps the matching face among four. The right face wipes the curtain
// away from the bottom, the character comes alive and its item is awarded.
#include <array>

#include "GameScene.h"
#include "Tav4Info.h"
#include "core/Ref.h"

namespace engine {
class Menu;
class Sprite;
}  // namespace engine
namespace skeleton {
class SkeletonNode;
}

class GameTavo01_04 : public GameScene {
public:
    static engine::Scene* createScene();
    static GameTavo01_04* create();
    ~GameTavo01_04() override;
    bool init() override;
    void gameBegin() override;

    void initGame();
    void makeBg();
    void callBack(engine::Ref* sender);
    void setMenuEnable(bool enable);
    void endGame();

    static constexpr int kStageCount = 5;
    // Tags: the right face, the curtain in its clipping node, the stencil once it rises.
    static constexpr int kTagRightFace = 0;
    static constexpr int kTagCurtain = 0;
    static constexpr int kTagWipeDone = 10;

    // Read by tests.
    int getStageIndex() const { return stageIndex; }
    engine::Layer* getLayer(int stage) const { return stage >= 0 && stage < kStageCount ? layers[stage] : nullptr; }
    engine::Menu* getAnswerMenu() const { return answerMenu; }
    engine::Sprite* getWipeStencil(int stage) const {
        return stage >= 0 && stage < kStageCount ? wipeStencils[stage].get() : nullptr;
    }
    engine::Sprite* getCurtain(int stage) const { return stage >= 0 && stage < kStageCount ? curtains[stage] : nullptr; }
    skeleton::SkeletonNode* getSkeleton() const { return skeleton; }
    const engine::RefVector<Tav4Info>& getCharacters() const { return characters; }

private:
    friend class GameScene;  // createGame
    GameTavo01_04() = default;
    Tav4Info* currentCharacter() const;
    void answerWrong(engine::Node* button);
    void answerRight(engine::Node* button);
    void finishWipe();
    void showNextStage(bool shown);
    engine::Sprite* addMark(const char* frame, engine::Node* button);

    int stageIndex = 0;
    std::array<engine::Layer*, kStageCount> layers{};
    engine::Menu* answerMenu = nullptr;
    std::array<engine::RefPtr<engine::Sprite>, kStageCount> wipeStencils;
    // Each stage's curtain (owned by the stage's layer).
    std::array<engine::Sprite*, kStageCount> curtains{};
    skeleton::SkeletonNode* skeleton = nullptr;
    engine::RefVector<Tav4Info> characters;
};
