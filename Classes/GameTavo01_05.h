#pragma once
// Mini-game 5: presents. Each of four stages shows one of four scenes with two friends who
// each ask for a present; the child drags the right present from the box onto each friend.
#include <array>
#include <string>

#include "GameScene.h"
#include "core/Ref.h"

namespace engine {
class Touch;
}
namespace skeleton {
class SkeletonNode;
}

class GameTavo01_05 : public GameScene {
public:
    static engine::Scene* createScene();
    static GameTavo01_05* create();
    ~GameTavo01_05() override;
    bool init() override;
    void gameBegin() override;

    void addInfo();
    void initGame();
    void makeBg();
    void setPlayEnable(bool flag) { playEnable = flag; }
    void playGame(int phase) override;
    void callBack(engine::Node* node, int kind);
    void endGame();

    void abandonTouch() override;

    static constexpr int kStages = 4;
    // Tags that carry the rules.
    static constexpr int kTagGiven = 2;      // a present given, a character served
    static constexpr int kTagNobody = -1;    // a present nobody asked for
    static constexpr int kTagBox = 100;
    static constexpr int kTagBubble = 200;
    static constexpr int kTagBounce = 55;    // the presents' attention bounce (action tag)
    static constexpr float kBoxTop = 114.f;  // touches above the box pick nothing
    static constexpr float kSlotY = 57.f;
    static constexpr float kPickReach = 80.f;
    static constexpr float kDropReach = 150.f;
    static constexpr int kZThanksBurst = 199;

    // Scene table.
    static int presentCount(int scene);
    static const char* characterKey(int scene, int index);
    static char sceneLetter(int scene) { return static_cast<char>('a' + scene); }

    // Read by tests.
    bool isPlayEnabled() const { return playEnable; }
    int getStageIndex() const { return stageIndex; }
    int getGiftCount() const { return giftCount; }
    int getSelectedIndex() const { return selectedIndex; }
    int getSceneAt(int stage) const { return sceneOrder[static_cast<size_t>(stage)]; }
    int getCurrentScene() const { return sceneOrder[static_cast<size_t>(stageIndex < kStages ? stageIndex : kStages - 1)]; }
    engine::Layer* getLayer(int stage) const { return layers[static_cast<size_t>(stage)]; }
    const engine::RefVector<skeleton::SkeletonNode>& getSkeletons() const { return skeletons; }
    const engine::RefVector<engine::Sprite>& getOptions() const { return options; }
    engine::Vec2 getCharacterPosition(int scene, int index) const {
        return characterPositions[static_cast<size_t>(scene)][static_cast<size_t>(index)];
    }
    float getSlotX(int scene, int slot) const { return slotXs[static_cast<size_t>(scene)][static_cast<size_t>(slot)]; }

private:
    friend class GameScene;  // createGame
    GameTavo01_05() = default;
    void pickPresent();
    void dragPresent();
    void dropPresent();
    // The index of the first character within reach of the touch, -1 for none.
    int characterNear(float reach) const;
    void refuse(skeleton::SkeletonNode* character);
    // A cry has ended: the friend idles again, and play comes back when nobody cries.
    void tearsDried(skeleton::SkeletonNode* character);
    // A friend's sad animation is still under way.
    bool anyoneCrying() const;
    void thank(skeleton::SkeletonNode* character, engine::Sprite* present);
    void sendBack(engine::Sprite* present);
    void bounceAll();
    void stopBounces();
    void finishStage();
    void passLayer(engine::Layer* layer);

    std::array<std::array<engine::Vec2, 2>, 4> characterPositions;
    std::array<std::array<float, 4>, 4> slotXs{};
    bool playEnable = false;
    int stageIndex = 0;
    int giftCount = 0;
    int selectedIndex = -1;
    std::array<int, 4> sceneOrder{{0, 1, 2, 3}};
    std::array<engine::Layer*, 4> layers{};
    engine::RefVector<skeleton::SkeletonNode> skeletons;
    engine::RefVector<engine::Sprite> options;
};
