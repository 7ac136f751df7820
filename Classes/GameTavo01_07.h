/*
 * Declares a scene that keeps one layer pointer and one variant number per stage, in arrays sized
 * by kStageCount. A stage's kind is not stored but worked out from its index, so the two cannot
 * disagree. Cards and characters live in separate lists and carry separate sets of tags for right
 * and wrong. The constructor is private, so instances come from create or createScene.
 */
#pragma once
// Mini-game 7: find the one that is different. Six stages in the cycle card shuffle, colour,
// animal; each kind is played once with each of its two variants.
#include <array>
#include <vector>

#include "GameScene.h"
#include "core/Ref.h"

namespace engine {
class Touch;
}
namespace skeleton {
class SkeletonNode;
}
class MyMenuItem;

class GameTavo01_07 : public GameScene {
public:
    static engine::Scene* createScene();
    static GameTavo01_07* create();
    ~GameTavo01_07() override;
    bool init() override;
    void gameBegin() override;

    void addInfo();
    void initGame();
    void makeBg();
    void makeFirstBg();
    void makeSecondBg();
    void makeThirdBg();
    void setPlayEnable(bool flag);
    void shuffleAnimation(int card, int step);
    void callBack(engine::Node* sender);
    void setShadowOpacity(engine::Node* node, float alpha);
    void playGame(int phase) override;
    void endGame();

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void abandonTouch() override;

    static constexpr int kStageCount = 6;
    // The values must equal the remainders kindOf returns, so reordering them changes which stage
    // plays which kind.
    enum Kind { kCardKind = 0, kColourKind = 1, kAnimalKind = 2 };
    // Tags that carry the rules.
    static constexpr int kTagWrongCard = 1;
    // Cards and characters number their tags in opposite ways: 2 is the right card but the wrong
    // character. Compare a tag only with the constants of its own group.
    static constexpr int kTagRightCard = 2;
    static constexpr int kTagStageFinished = 20;
    static constexpr int kTagBubble = 100;
    static constexpr int kTagRightCharacter = 1;
    static constexpr int kTagWrongCharacter = 2;
    static constexpr int kTagStillPicture = 3;
    static constexpr float kPickReach = 100.f;

    // Read by tests.
    int getStageIndex() const { return stageIndex; }
    // Stages 0 to 5 give 0, 1, 2, 0, 1, 2; stage 4, for example, gives 4 % 3 = 1, a colour stage.
    int kindOf(int stage) const { return stage % 3; }
    int variantOf(int stage) const;
    bool isPlayEnabled() const { return playEnable; }
    int getSelectedIndex() const { return selectedIndex; }
    engine::Layer* getLayer(int stage) const;
    skeleton::SkeletonNode* getCatchHost() const { return catchHost; }
    engine::Menu* getCardMenu() const { return cardMenu; }
    // This and the two list getters below return the live list, not a copy, so a held reference
    // shows later changes.
    const engine::RefVector<engine::Sprite>& getFlashSprites() const { return flashSprites; }
    const engine::RefVector<MyMenuItem>& getCards() const { return cards; }
    const engine::RefVector<skeleton::SkeletonNode>& getCharacters() const { return characters; }
    // Where a finger picks a character, in design space.
    engine::Vec2 pickPointOnScreen(size_t index) const;

private:
    friend class GameScene;  // createGame
    GameTavo01_07() = default;
    engine::Layer* currentLayer() const;
    engine::Node* addBubble(engine::Layer* layer, const char* textKey, float delay);
    void addCards(int variant);
    void tapCard(engine::Node* card, bool right);
    void finishStage();
    void placeAnimal(skeleton::SkeletonNode* animal, int order, int variant);
    engine::Vec2 pickPoint(const skeleton::SkeletonNode* character) const;
    int characterNear(const engine::Vec2& point) const;
    void judgeSelection();
    void clearSelection();
    void flashMark(const char* frame, const engine::Vec2& at, int tag, bool right);
    void forgetLayer(int stage);

    bool playEnable = false;
    // Starts at -1, which is no valid list index.
    int selectedIndex = -1;
    int stageIndex = 0;
    std::array<int, kStageCount> variants{};
    std::array<engine::Layer*, kStageCount> layers{};
    skeleton::SkeletonNode* catchHost = nullptr;
    engine::Menu* cardMenu = nullptr;
    engine::RefVector<engine::Sprite> flashSprites;
    engine::RefVector<MyMenuItem> cards;
    engine::RefVector<skeleton::SkeletonNode> characters;
};
