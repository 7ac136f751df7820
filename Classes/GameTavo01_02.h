#pragma once
// Mini-game 2: counting to ten. Each press of the machine sends the next friend flying to
// the next numbered place; then the child gives the friends one cookie each, in number order.
#include <array>

#include "GameScene.h"
#include "core/Ref.h"

namespace skeleton {
class SkeletonNode;
}

class GameTavo01_02 : public GameScene {
public:
    static engine::Scene* createScene();
    static GameTavo01_02* create();
    ~GameTavo01_02() override;
    bool init() override;
    void gameBegin() override;

    void initGame();
    void makeFirstBg();
    void makeSecondBg();
    void callBack(engine::Node* node, int code);
    void playGame(int phase) override;
    void setPlayEnable(bool flag) { playEnable = flag; }
    void endGame();


    static constexpr int kFriends = 10;
    // callBack codes.
    static constexpr int kSendFriend = 1;
    static constexpr int kFriendLanded = 2;
    static constexpr int kSetUpCookies = 3;
    // Tags.
    static constexpr int kTagMachinePressed = 1;
    static constexpr int kTagMachineIdle = -1;
    static constexpr int kTagCookieHome = 10;
    static constexpr int kTagCookieDragged = -1;
    static constexpr int kTagCaption = 100;
    static constexpr int kTagTray = 999;
    // Cookies are picked only by touches this close to the bottom.
    static constexpr float kPickHeight = 120.f;
    // How near a cookie or finger must come to a place to count as on it.
    static constexpr float kReach = 100.f;
    static constexpr float kFlightSpeed = 400.f;

    // Read by tests.
    bool isPlayEnabled() const { return playEnable; }
    bool isFirstStage() const { return isMachineStage; }
    int getRightCount() const { return rightCount; }
    int getSelectedIndex() const { return selectedIndex; }
    int getMoveSoundId() const { return moveSoundId; }
    const std::array<engine::Vec2, kFriends>& getCookieHomes() const { return cookieHomes; }
    engine::Layer* getFirstLayer() const { return firstLayer; }
    engine::Layer* getSecondLayer() const { return secondLayer; }
    engine::Sprite* getMachine() const { return machine; }
    engine::Sprite* getArrow() const { return arrow; }
    engine::Sprite* getWrongMark() const { return wrongMark; }
    const engine::RefVector<engine::Node>& getPlaces() const { return places; }
    const engine::RefVector<skeleton::SkeletonNode>& getSkeletons() const { return skeletons; }
    const engine::RefVector<engine::Sprite>& getCookies() const { return cookies; }
    const engine::RefVector<engine::Sprite>& getNumberLabels() const { return numberLabels; }
    // The place of each friend in the machine's shuffled order: which skeleton file it came from.
    const std::array<int, kFriends>& getFriendNumbers() const { return friendNumbers; }

private:
    friend class GameScene;  // createGame
    GameTavo01_02() = default;
    void pressMachine();
    void releaseMachine();
    void sendFriend();
    void landFriend(engine::Node* node);
    void endFirstStage();
    void setUpCookies();
    void pickCookie();
    void dragCookie();
    void dropCookie();
    void serveFriend(engine::Sprite* cookie);
    void endSecondStage();
    void sendCookieHome(engine::Sprite* cookie);
    void abandonTouch() override;
    void flashWrongMarkAt(const engine::Vec2& at);
    // A turn won: the shared celebration (its field gone after 5 s) and the caption's fade.
    void celebrate(engine::Layer* layer);
    void pulseCookies();
    // Friends jump in their own rhythm `times` times.
    void jumpFriends(int times);
    // The big twinkle over the window and the stage-end sound.
    engine::Sprite* makeArrow(engine::Layer* layer, const engine::Vec2& at, float scale, int z);
    engine::Sprite* makeNumberLabel(const char* pattern, size_t place, engine::Layer* layer);
    engine::Vec2 startPoint() const;

    bool playEnable = false;
    bool isMachineStage = false;
    int rightCount = 0;
    int selectedIndex = -1;
    int moveSoundId = -1;
    std::array<engine::Vec2, kFriends> cookieHomes;
    engine::Layer* firstLayer = nullptr;
    engine::Layer* secondLayer = nullptr;
    engine::Sprite* machine = nullptr;
    engine::Sprite* arrow = nullptr;
    engine::Sprite* wrongMark = nullptr;
    engine::RefVector<engine::Node> places;
    engine::RefVector<skeleton::SkeletonNode> skeletons;
    engine::RefVector<engine::Sprite> cookies;
    engine::RefVector<engine::Sprite> numberLabels;
    std::array<int, kFriends> friendNumbers{};
};
