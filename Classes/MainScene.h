#pragma once
// The main menu: a wide picture to drag sideways, eight game icons, two characters.
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/Ref.h"
#include "ToastBoxDelegate.h"
#include "core/Scene.h"

namespace engine {
class Menu;
class Sprite;
class Touch;
}  // namespace engine
namespace skeleton {
class SkeletonNode;
}

class MainScene : public engine::Layer, public ToastBoxDelegate {
public:
    static engine::Scene* createScene();
    static MainScene* create();
    // The picture files building the menu opens (its sheets' pictures, the background, the
    // characters' pages), for decoding ahead of it.
    static std::vector<std::string> firstPictures();
    ~MainScene() override;
    bool init() override;

    void makeBg();
    void makeGameMenu(bool firstSet);
    void playBackMusic();
    void setAllTouchEnable(bool enable) { isTouchEnabled = enable; }
    void goGame(int index);
    // The server flow, header buttons, popups and the back key.
    void requestInfo();
    bool checkInternet();
    void showLoading();
    void hideLoading();
    void showNetworkError();
    void setHeader();
    void callbackHeaderButtons(engine::Ref* sender);
    void showEventPopUp();
    void showAppAdPopUp();
    void makeFinishPopup();
    void showWebView();
    bool checkActive();
    bool checkUpdate();
    void onKeyReleased(engine::KeyCode keyCode, engine::Event* event);
    static void onResume(engine::Node* node, void* data);
    // The menu gives its dialogs callbacks instead.
    void clickedButtonAtIndex(ToastBox* box, int index) override;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);

    // Read by tests and the server flow.
    engine::Sprite* getBgNode() const { return bgNode; }
    engine::Menu* getHeaderMenu() const { return headerMenu; }
    const engine::RefVector<engine::Sprite>& getGameIcons() const { return gameIcons; }
    const engine::RefVector<skeleton::SkeletonNode>& getCharacterAnims() const { return characterAnims; }
    int getSelectedIcon() const { return selectedIcon; }
    bool isTouchEnabledNow() const { return isTouchEnabled; }

    // Launch index -> the maker of the game's scene; null for a game not in this build.
    using GameFactory = engine::Scene* (*)();
    static GameFactory gameFactory(int index);
    static engine::Scene* createGameScene(int index);

private:
    void addCharacter(int index);
    void reactCharacter(size_t index);
    void onInitResult(bool ok);
    void addHeaderButton(int index);
    void dropFirstEventAndShowNext();

    // Tells this menu apart from a later one that may reuse its address.
    unsigned long generation = 0;

    engine::Size winSize;
    engine::Sprite* bgNode = nullptr;
    engine::Menu* headerMenu = nullptr;
    engine::RefVector<engine::Sprite> gameIcons;
    engine::RefVector<skeleton::SkeletonNode> characterAnims;
    engine::Vec2 touchStart;
    bool isDragging = false;
    int selectedIcon = -1;
    int voiceId = -1;
    bool isTouchEnabled = false;
    bool isFirstBuild = true;
    bool isUpdateRequired = false;
    // This menu's reply was handled and led to the normal start (no notice): the events and
    // the promotion it shows are from that reply.
    bool isPopupChainRunning = false;
};

// The main-menu layer while it exists; null otherwise.
extern MainScene* gameScene;
