#pragma once
// Mini-game 8: sharing and adding. The child shares 4, 6 or 8 cookies between two friends'
// plates; then, on the adding scene that slides in, picks the picture of how many two groups
// make together, three times, before the ending.
#include <array>

#include "GameScene.h"
#include "core/Ref.h"

namespace engine {
class Touch;
}
namespace skeleton {
class SkeletonNode;
}
class ToolTipNode;

class GameTavo01_08 : public GameScene {
public:
    static engine::Scene* createScene();
    static GameTavo01_08* create();
    ~GameTavo01_08() override;
    bool init() override;
    void gameBegin() override;

    void initGame();
    void makeQuestion();
    void makeAnswer(int set, int row);
    void nextScene();
    void playTavoSnd();
    void endGame();

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

    static constexpr int kStateSharing = 0;
    static constexpr int kStateAdding = 1;
    static constexpr int kStateBusy = 2;
    static constexpr int kTagStrip = 128;
    static constexpr int kTagTavoVoice = 654;
    static constexpr int kSumRows = 15;
    // First addend, second addend, total.
    static const int sumTable[kSumRows][3];
    // The table's row `index`; row 0, with a log line, for an index outside it. Every read
    // of the table goes through here.
    static const int* sumRow(int index);

    // Read by tests.
    int getPlayState() const { return playState; }
    int getHalfCount() const { return halfCount; }
    int getLeftCount() const { return leftCount; }
    int getRightCount() const { return rightCount; }
    int getCorrectCount() const { return correctCount; }
    int getQuestionSet() const { return questionSet; }
    int getQuestionIndex() const { return questionIndex; }
    const std::array<int, 3>& getSetOrder() const { return setOrder; }
    const engine::RefVector<engine::Sprite>& getCookies() const { return cookies; }
    const engine::RefVector<engine::Sprite>& getAnswerButtons() const { return answerButtons; }
    engine::Sprite* getPickedNode() const { return pickedNode; }
    engine::Sprite* getDragCopy() const { return dragCopy; }
    engine::Sprite* getLeftPlate() const { return leftPlate; }
    engine::Sprite* getRightPlate() const { return rightPlate; }
    engine::Layer* getShareLayer() const { return shareLayer; }
    engine::Layer* getQuizLayer() const { return quizLayer; }
    ToolTipNode* getCaption() const { return caption; }
    skeleton::SkeletonNode* getLeftFriend() const { return leftFriend; }
    skeleton::SkeletonNode* getRightFriend() const { return rightFriend; }
    skeleton::SkeletonNode* getTavoAnim() const { return tavoAnim; }
    const std::array<engine::Sprite*, 3>& getStandPictures() const { return standPictures; }
    const std::array<engine::Sprite*, 3>& getCountPictures() const { return countPictures; }
    const std::array<engine::Sprite*, 4>& getAnswerPictures() const { return answerPictures; }
    engine::Sprite* getCrossMark() const { return crossMark; }

private:
    friend class GameScene;  // createGame
    GameTavo01_08() = default;
    void buildShareScene();
    void buildQuizScene();
    void dealCookies();
    void resetScenes();
    void pickCookie(const engine::Vec2& point);
    void dropCookie();
    // The held cookie goes back to the tray.
    void returnCookie();
    void giveCookie(bool toLeft);
    void finishSharing();
    void pickAnswer(const engine::Vec2& point);
    void releaseAnswer(const engine::Vec2& point);
    void answerWrong(engine::Sprite* button);
    void answerRight();
    // A finger lifted or lost while something is held: nothing of it is left half done.
    void abandonTouch() override;
    void showQuizControls(float duration);
    void hideQuizControls(float duration);
    void fadeQuizControls(uint8_t opacity, float duration);
    // A voice on the effect engine when sound is on; its id, or -1.
    void stopVoice(int& id);
    void loopAfter(skeleton::SkeletonNode* anim, const char* name, int times);
    engine::Vec2 inLayer(engine::Layer* layer, const engine::Vec2& point) const;
    engine::Vec2 plateSlot(engine::Sprite* plate, int k) const;

    skeleton::SkeletonNode* leftFriend = nullptr;
    skeleton::SkeletonNode* rightFriend = nullptr;
    skeleton::SkeletonNode* tavoAnim = nullptr;
    engine::RefVector<engine::Sprite> cookies;
    engine::RefVector<engine::Sprite> answerButtons;
    engine::Sprite* pickedNode = nullptr;
    engine::Sprite* dragCopy = nullptr;
    engine::Sprite* leftPlate = nullptr;
    engine::Sprite* rightPlate = nullptr;
    engine::Layer* shareLayer = nullptr;
    engine::Layer* quizLayer = nullptr;
    ToolTipNode* caption = nullptr;
    std::array<engine::Sprite*, 3> standPictures{};
    std::array<engine::Sprite*, 3> countPictures{};
    std::array<engine::Sprite*, 4> answerPictures{};
    engine::Sprite* crossMark = nullptr;
    engine::Vec2 touchStart;
    int halfCount = 0;
    int leftCount = 0;
    int rightCount = 0;
    int playState = kStateBusy;
    int correctCount = 0;
    int narrationId = -1;
    int helloId = -1;
    std::array<int, 3> setOrder{{1, 2, 3}};
    int questionNumber = 0;
    int questionSet = 1;
    int questionIndex = 0;
};
