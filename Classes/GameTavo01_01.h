/*
 * Holds the state of a game whose two kinds of turn share one set of fields. slotNodes,
 * rightCount, selectedIndex and wrongMark belong to whichever turn was built last, and isBusStage
 * tells which one that is. Touches arrive through playGame, an interrupted drag through
 * abandonTouch, and delayed steps of the changeover through callBack.
 */
#pragma once
// Mini-game 1: colours. A vehicle turn (put the four friends on the vehicles of the named
// colour) and a cargo turn (put the three pieces of the named colour into the cart) make a
// cycle; three cycles lead to the ending.
#include <array>
#include <string>
#include <vector>

#include "GameScene.h"
#include "core/Ref.h"

namespace skeleton {
class SkeletonNode;
}

class GameTavo01_01 : public GameScene {
public:
    static engine::Scene* createScene();
    static GameTavo01_01* create();
    ~GameTavo01_01() override;
    bool init() override;
    void gameBegin() override;

    void addInfo();
    void makeFirstBg();
    void makeSecondBg();
    void playGame(int phase) override;
    // Codes 1 and 2 follow a friend's one-time animation in the cargo turn; 100 and 101 clear the
    // first and second layer after a slide. Other codes do nothing.
    void callBack(int code);
    void setPlayEnable(bool flag) { playEnable = flag; }
    void endGame();


    // State tags.
    static constexpr int kPlaceOtherColour = -1;
    static constexpr int kPlaceTaken = -2;
    static constexpr int kVehicleHighlighted = 20;
    static constexpr int kPlaceUpperRow = 10;
    static constexpr int kPlaceLowerRow = 11;
    static constexpr int kPieceTarget = 12;
    static constexpr int kPieceInCart = 13;
    static constexpr int kButtonRiding = -1;
    static constexpr int kTagStrip = 100;
    static constexpr int kTagCaption = 200;
    static constexpr float kStripHeight = 158.f;

    // Read by tests.
    bool isPlayEnabled() const { return playEnable; }
    bool isVehicleStage() const { return isBusStage; }
    int getStageIndex() const { return stageIndex; }
    int getRightCount() const { return rightCount; }
    int getSelectedIndex() const { return selectedIndex; }
    engine::Layer* getFirstLayer() const { return firstLayer; }
    engine::Layer* getSecondLayer() const { return secondLayer; }
    const engine::RefVector<engine::Node>& getSlotNodes() const { return slotNodes; }
    const engine::RefVector<engine::Sprite>& getCharacterButtons() const { return characterButtons; }
    const engine::RefVector<engine::Sprite>& getCargoPieces() const { return cargoPieces; }
    const engine::RefVector<skeleton::SkeletonNode>& getVehicles() const { return vehicles; }
    engine::Sprite* getCart() const { return cart; }
    engine::Sprite* getWrongMark() const { return wrongMark; }
    const std::vector<std::string>& getBusColors() const { return busColors; }
    const std::vector<std::string>& getCartColors() const { return cartColors; }
    const std::array<engine::Vec2, 4>& getHomePositions() const { return homePositions; }

private:
    friend class GameScene;  // createGame
    GameTavo01_01() = default;
    void dropCharacter();
    void dropCargo();
    void endVehicleTurn();
    void endCargoTurn();
    void pulseButtons();
    void returnPiece(engine::Sprite* piece, engine::Node* place);
    void abandonTouch() override;
    void clearLayer(engine::Layer* layer);
    engine::Node* makeCaption(engine::Layer* layer, const std::string& colour, const engine::Color4B& tint,
                              const char* textKey);
    engine::Vec2 inLayer(engine::Layer* layer) const;

    bool playEnable = false;
    bool isBusStage = false;
    // Right drops in the current turn: four end a vehicle turn, three a cargo turn.
    int rightCount = 0;
    // Index of the held button or piece, or -1 when nothing is held.
    int selectedIndex = -1;
    // Cycles finished so far; it also selects the asked colours.
    int stageIndex = 0;
    std::array<std::string, 4> characterNames;
    std::array<engine::Vec2, 4> homePositions;
    engine::Layer* firstLayer = nullptr;
    engine::Layer* secondLayer = nullptr;
    std::vector<std::string> busColors;
    std::vector<std::string> cartColors;
    engine::RefVector<engine::Node> slotNodes;
    engine::RefVector<engine::Sprite> characterButtons;
    engine::RefVector<engine::Sprite> cargoPieces;
    // This pointer and the three after it refer to children of a layer, and clearLayer resets them
    // when that layer is emptied.
    engine::Sprite* cart = nullptr;
    engine::Sprite* wrongMark = nullptr;
    skeleton::SkeletonNode* grumSkeleton = nullptr;
    skeleton::SkeletonNode* nessaSkeleton = nullptr;
    engine::RefVector<skeleton::SkeletonNode> vehicles;
};
