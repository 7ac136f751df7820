#pragma once
// Mini-game 3: who hides behind the picture. Each of five stages covers a friend with a
// picture that has a small peek hole; the child taps the matching face among four. A right
// face slides the picture away, the friend comes alive and earns the stage's item.
#include <array>
#include <vector>

#include "GameScene.h"
#include "Tav3Info.h"
#include "core/Ref.h"

namespace engine {
class EventListenerTouchOneByOne;
class RenderTexture;
}
namespace skeleton {
class SkeletonNode;
}

class GameTavo01_03 : public GameScene {
public:
    static engine::Scene* createScene();
    static GameTavo01_03* create();
    ~GameTavo01_03() override;
    bool init() override;
    void gameBegin() override;

    void initGame();
    void makeBg();
    void setMenuEnable(bool enable);
    void callBack(engine::Ref* sender);
    void endGame();

    static constexpr int kStages = 5;
    static constexpr int kCharacterCount = 7;
    static constexpr int kTagRightFace = 0;
    static constexpr int kTagCoverGone = 10;
    static constexpr int kCoverWidth = 511;
    static constexpr int kCoverHeight = 586;
    static constexpr int kZMark = 1;
    static constexpr int kZSparkle = 10;
    static constexpr int kZCoverTexture = 1;
    // The character keys in table order.
    static const char* const kKeys[kCharacterCount];

    // Read by tests.
    int getStageIndex() const { return stageIndex; }
    engine::Layer* getStageLayer(int s) const { return s >= 0 && s < kStages ? layers[static_cast<size_t>(s)] : nullptr; }
    engine::Sprite* getFullSprite() const { return fullSprite; }
    engine::Menu* getAnswerMenu() const { return answerMenu; }
    const std::vector<int>& getPictureNumbers() const { return pictureNumbers; }
    const engine::RefVector<Tav3Info>& getCharacters() const { return characters; }
    skeleton::SkeletonNode* getSkeleton() const { return skeleton; }
    engine::RenderTexture* getCoverTexture() const { return coverTexture; }
    // Where the hole was cut in the current cover, in texture pixels (origin lower left).
    const engine::Vec2& getHoleSpot() const { return holeSpot; }

private:
    friend class GameScene;  // createGame
    GameTavo01_03() = default;
    void wrongFace(engine::Node* button);
    void rightFace(engine::Node* button);
    void coverGone();
    void drawCover(engine::Node* background, int picture);
    engine::Sprite* markAt(const char* frame, engine::Node* button);

    int stageIndex = 0;
    std::array<engine::Layer*, kStages> layers{};
    engine::Sprite* fullSprite = nullptr;
    engine::Menu* answerMenu = nullptr;
    std::vector<int> pictureNumbers;
    engine::RefVector<Tav3Info> characters;
    skeleton::SkeletonNode* skeleton = nullptr;
    engine::RenderTexture* coverTexture = nullptr;
    engine::Vec2 holeSpot;
    // Takes every touch but the first finger's before the faces see it.
};
