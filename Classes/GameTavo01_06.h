#pragma once
// Mini-game 6: weights and lengths. First the child levels a seesaw by seating friends on
// its right end (light friends weigh 1, the heavy one 2, level at 4); then three measuring
// puzzles in a random order, where a unit is laid on every dotted place beside an object.
#include <array>
#include <string>

#include "GameScene.h"
#include "core/Ref.h"

namespace skeleton {
class SkeletonNode;
}

class GameTavo01_06 : public GameScene {
public:
    static engine::Scene* createScene();
    ~GameTavo01_06() override;
    bool init() override;
    void gameBegin() override;

    void addInfo();
    void initGame();
    void makeFirstBg();
    void makeSecondBg();
    void playGame(int phase) override;
    void callBack(engine::Node* node, int code);
    void setPlayEnable(bool flag) { playEnable = flag; }
    void endGame();


    // A seat on the board, in screen coordinates; mark kSeatFree or kSeatTaken.
    struct BoardSlot {
        float x = 0;
        float y = 0;
        float mark = -1;
    };
    static constexpr float kSeatFree = -1.f;
    static constexpr float kSeatTaken = 2.f;
    static constexpr int kLevelWeight = 4;
    // A friend's tag is its weight on the ground, weight + kSeatTagStep * (seat + 1) seated.
    static constexpr int kSeatTagStep = 10;

    // Event codes of callBack.
    static constexpr int kCodeLevel = 1;
    static constexpr int kCodeCheckPuzzle = 4;
    static constexpr int kCodeClosing = 5;
    static constexpr int kCodeFinalVoice = 10;
    static constexpr int kCodeNarration = 99;

    // Tags.
    static constexpr int kTagBubble = 100;
    static constexpr int kTagBand = 200;
    static constexpr int kTagObject = 3000;
    static constexpr int kTagUnitAtRest = 4;
    static constexpr int kTagUnitDragged = 3;
    static constexpr int kTagPlaceEmpty = 1;
    static constexpr int kTagPlaceFilled = 2;
    static constexpr int kTagPendingNarration = 654;
    static constexpr int kHostReactTrack = 100;

    // Read by tests.
    bool isPlayEnabled() const { return playEnable; }
    bool isSeesawPhase() const { return seesawPhase; }
    int getPlacedCount() const { return placedCount; }
    int getSelectedIndex() const { return selectedIndex; }
    int getBoardWeight() const { return boardWeight; }
    int getStageIndex() const { return stageIndex; }
    const std::array<int, 3>& getPuzzleOrder() const { return puzzleOrder; }
    int getNarrationId() const { return narrationId; }
    const std::array<engine::Vec2, 4>& getHomePositions() const { return homePositions; }
    const std::array<BoardSlot, 4>& getBoardSlots() const { return boardSlots; }
    const std::array<std::string, 6>& getNames() const { return names; }
    engine::Layer* getSeesawLayer() const { return seesawLayer; }
    engine::Layer* getLengthLayer() const { return lengthLayer; }
    engine::Sprite* getBoard() const { return board; }
    engine::Sprite* getUnitStick() const { return unitStick; }
    skeleton::SkeletonNode* getRider1() const { return rider1; }
    skeleton::SkeletonNode* getRider2() const { return rider2; }
    skeleton::SkeletonNode* getLengthHost() const { return lengthHost; }
    const engine::RefVector<engine::Sprite>& getShadows() const { return shadows; }
    const engine::RefVector<engine::Sprite>& getUnitSlots() const { return unitSlots; }
    const engine::RefVector<engine::Sprite>& getPlacedUnits() const { return placedUnits; }
    const engine::RefVector<skeleton::SkeletonNode>& getFriends() const { return friends; }
    const engine::RefVector<skeleton::SkeletonNode>& getBoardFriends() const { return boardFriends; }
    // The friend key of place i of `friends`, and the height its full picture has.
    const std::string& friendKey(size_t i) const;
    float friendHeight(size_t i) const;
    static int weightOf(int tag) { return tag % kSeatTagStep; }
    // Where the puzzles put things, by puzzle number.
    static engine::Vec2 objectPosition(int puzzle, float H);
    static size_t placeCount(int puzzle);
    static engine::Vec2 placePosition(int puzzle, size_t i, float H);
    static engine::Vec2 unitHome(float H);

private:
    friend class GameScene;  // createGame
    GameTavo01_06() = default;

    // Seesaw phase.
    void pickFriend();
    void dragFriend();
    void dropFriend();
    void takeOffBoard(skeleton::SkeletonNode* f);
    void sendHome(size_t index);
    void seatFriend(size_t index);
    void settleBoard();
    void resumeSeesawPlay();
    void levelBoard();
    // The success sound at 2 s and a twinkle field over the middle of `layer`.
    engine::Vec2 boardPointFor(const engine::Vec2& screen) const;

    // Length phase.
    void pickUnit();
    void dropUnit();
    void fillPlace(engine::Sprite* place);
    void returnUnit(engine::Sprite* stick);
    void abandonTouch() override;
    void checkPuzzle();
    void clearPuzzle();
    void closeLength();
    void startNarration();
    void stopNarration();
    void hostIdle();
    // The host's one-shot reaction to a placed unit, over its idle, which it then restarts.
    void hostReact();
    int currentPuzzle() const { return puzzleOrder[static_cast<size_t>(stageIndex % 3)]; }

    engine::Vec2 inLayer(engine::Layer* layer) const;

    bool playEnable = false;
    bool seesawPhase = true;
    // The board is level: the seesaw is done, whatever still lands.
    bool levelling = false;
    int placedCount = 0;
    int selectedIndex = -1;
    int boardWeight = 0;
    int stageIndex = 0;
    std::array<int, 3> puzzleOrder{{0, 1, 2}};
    int narrationId = -1;
    std::array<engine::Vec2, 4> homePositions;
    std::array<BoardSlot, 4> boardSlots;
    std::array<std::string, 6> names;
    engine::Layer* seesawLayer = nullptr;
    engine::Layer* lengthLayer = nullptr;
    engine::Sprite* board = nullptr;
    engine::Sprite* unitStick = nullptr;
    skeleton::SkeletonNode* rider1 = nullptr;
    skeleton::SkeletonNode* rider2 = nullptr;
    skeleton::SkeletonNode* lengthHost = nullptr;
    engine::RefVector<engine::Sprite> shadows;
    engine::RefVector<engine::Sprite> unitSlots;
    engine::RefVector<engine::Sprite> placedUnits;
    engine::RefVector<skeleton::SkeletonNode> friends;
    engine::RefVector<skeleton::SkeletonNode> boardFriends;
};
