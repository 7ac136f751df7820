/*
 * Builds the scrolling menu, asks the server for its settings as the last step of init, and then
 * answers touches, the reply and the back key. A successful reply leads to a maintenance popup, an
 * update notice, or the header buttons followed by a chain of event popups that ends in the ad
 * popup. The lists and links come from the Util singleton, and the chain uses up its event list
 * from the front. A press on an icon is remembered, cancelled by a sideways drag, and starts the
 * game on release.
 */
#include "MainScene.h"

#include <cstdio>
#include <string>

#include "AdAppPopup.h"
#include "CommonPopup.h"
#include "CommonRPC.h"
#include "EventAppPopup.h"
#include "GameTavo01_01.h"
#include "GameTavo01_02.h"
#include "GameTavo01_03.h"
#include "GameTavo01_04.h"
#include "GameTavo01_05.h"
#include "GameTavo01_06.h"
#include "GameTavo01_07.h"
#include "GameTavo01_08.h"
#include "HostLinkFilter.h"
#include "OptionPopup.h"
#include "PolicySite.h"
#include "PopupFrame.h"
#include "ProcessExit.h"
#include "ScaleMenuItem.h"
#include "ToastBox.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/AnimationCache.h"
#include "media/FileUtils.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "media/Texture2D.h"
#include "services/EffectAudioEngine.h"
#include "services/MusicChannel.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

MainScene* gameScene = nullptr;

namespace {
// x counts from the background's left edge, fromTop downwards from the top of the window.
// makeGameMenu turns the latter into an upward y: in a window 720 high, 248 becomes 472.
struct IconPlace {
    const char* frame;
    float x;
    float fromTop;
};
// Launch order on screen; index 2 starts the first game.
const IconPlace kIcons[8] = {
    {"tavo_c_1.png", 472, 248},  {"tavo_c_2.png", 748, 248},  {"tavo_c_3.png", 1020, 248},
    {"tavo_c_5.png", 1297, 248}, {"tavo_c_7.png", 1569, 248}, {"tavo_c_9.png", 591, 425},
    {"tavo_c_11.png", 863, 425}, {"tavo_c_13.png", 1139, 425},
};
// Stems only: loadSheets adds ".plist" and firstPictures adds ".png", so one array keeps the
// loading and the decoding ahead in step.
const char* const kSheets[] = {"data_game", "data_item", "img_effect", "img_game", "img_loading"};
const char* const kBackground = "tavo_back.jpg";
// The two characters' skeletons, each NAME.json + NAME.atlas with its page NAME.png.
const char* const kCharacterStems[2] = {"tavo_d", "tavo_a"};
// Radius around a character's position, in the background's units, inside which a touch counts as
// touching it.
constexpr float kCharacterReach = 150.f;
// Sideways travel that must be exceeded before a press turns into a drag. Up to this distance it
// still counts as a tap.
constexpr float kDragThreshold = 10.f;
constexpr float kLaunchFade = 3.0f;
// Raised before it is copied into a menu, so the first menu gets 1 and the field's default 0 never
// matches an initialised one.
unsigned long g_menuGeneration = 0;

// The menu keeps no pointers to its popups. These tags are how hideLoading and onKeyReleased find
// out what is open and remove it.
enum ChildTag {
    kTagLoading = 2,
    kTagOption = 100,
    kTagUpdate = 102,
    kTagAdPopup = 103,
    kTagFinish = 105,
    kTagEvent = 106,
    kTagNetworkError = 190,
};
// Stacking on the menu layer: the loading cover lies over ordinary popups, the network error over
// both, and the quit question below them all.
constexpr int kPopupZ = 180;
constexpr int kLoadingZ = 185;
constexpr int kNetworkErrorZ = 190;
constexpr int kFinishZ = 100;
constexpr int kBadgeZ = 2;
// These numbers are also the buttons' tags in headerMenu: setHeader uses them to see which buttons
// exist, callbackHeaderButtons to tell which one was tapped.
constexpr int kHeaderPromotion = 0;
constexpr int kHeaderVideo = 1;
constexpr int kHeaderSettings = 3;
constexpr float kResumeWait = 0.3f;
const char* const kCharacterVoices[2] = {"sound/character/tavo_smile.mp3", "sound/character/tavo_a_voice.mp3"};

// Art may come as a sheet frame or as a picture file of that name.
Sprite* frameOrFile(const std::string& name) {
    if (SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) return Sprite::createWithSpriteFrameName(name);
    return Sprite::create(name);
}

void loadSheets() {
    for (const char* stem : kSheets) SpriteFrameCache::getInstance()->addSpriteFramesWithFile(std::string(stem) + ".plist");
}

void registerLoadingAnimation() {
    Animation* anim = Animation::create();
    // Frame 2 comes again after 3, so the endless repeat swings back and forth instead of jumping
    // from 3 to 1. Four frames at 0.2 seconds make a round of 0.8 seconds; a frame that is not in
    // the cache is skipped and shortens it.
    for (int frame : {1, 2, 3, 2}) {
        char name[32];
        std::snprintf(name, sizeof name, "load_%d.png", frame);
        if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) anim->addFrame(f);
    }
    anim->setDelayPerUnit(0.2f);
    AnimationCache::getInstance()->addAnimation(anim, "load_anim");
}
}  // namespace

Scene* MainScene::createScene() {
    Scene* scene = Scene::create();
    if (MainScene* layer = MainScene::create()) scene->addChild(layer);
    return scene;
}

MainScene* MainScene::create() {
    auto* layer = new MainScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

std::vector<std::string> MainScene::firstPictures() {
    // In the order the menu asks for them, so the first is ready first.
    std::vector<std::string> files;
    for (const char* stem : kSheets) files.push_back(std::string(stem) + ".png");
    files.push_back(kBackground);
    for (const char* stem : kCharacterStems) files.push_back(std::string(stem) + ".png");
    return files;
}

MainScene::~MainScene() {
    // When one menu replaces another, the new one's init may set the global before the old one is
    // destroyed. The test keeps the old menu from clearing its successor's entry.
    if (gameScene == this) gameScene = nullptr;
}

bool MainScene::init() {
    if (!Layer::init()) return false;
    gameScene = this;
    generation = ++g_menuGeneration;
    isFirstBuild = true;
    winSize = Director::getInstance()->getVisibleSize();

    auto* touches = EventListenerTouchOneByOne::create();
    touches->setSwallowTouches(true);
    touches->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    touches->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    touches->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithSceneGraphPriority(touches, this);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode code, Event* e) { onKeyReleased(code, e); };
    dispatcher->addEventListenerWithSceneGraphPriority(keys, this);

    // The sheets must be in the cache first: the loading animation and the icons of makeBg both
    // look up their frames by name.
    loadSheets();
    registerLoadingAnimation();
    makeBg();
    // What was decoded ahead and not asked for is not needed.
    TextureCache::getInstance()->discardPrefetched();
    playBackMusic();
    isTouchEnabled = true;
    // Comes last because it may add a popup or the loading cover at once, and these rely on
    // winSize and the registered animation.
    requestInfo();
    return true;
}

// The decoration, icons and characters are children of bgNode and scroll with it. The title and
// header menu hang on the layer itself and stay in place during a drag.
void MainScene::makeBg() {
    if (!isFirstBuild) return;
    voiceId = -1;
    bgNode = Sprite::create(kBackground);
    if (!bgNode) bgNode = Sprite::create();  // an empty picture still carries the icons
    bgNode->setAnchorPoint(Vec2(0, 0));
    bgNode->setPosition(Vec2(0, 0));
    addChild(bgNode);

    if (Sprite* title = frameOrFile("tavo_title.png")) {
        title->setPosition(Vec2(602, winSize.height - 39));
        addChild(title, 0);
    }
    headerMenu = Menu::create();
    headerMenu->setPosition(Vec2(0, 0));
    addChild(headerMenu, 3);

    if (Sprite* deco = frameOrFile("tavo_b-2_re.png")) {
        deco->setPosition(Vec2(1029, winSize.height - 335));
        bgNode->addChild(deco, 1);
    }
    makeGameMenu(true);
    addCharacter(0);
    addCharacter(1);
}

void MainScene::addCharacter(int index) {
    const char* stem = kCharacterStems[index == 0 ? 0 : 1];
    SkeletonNode* character =
        SkeletonNode::createWithFile(std::string(stem) + ".json", std::string(stem) + ".atlas", 1.0f);
    if (!character) return;
    character->setPosition(index == 0 ? Vec2(125, winSize.height - 348) : Vec2(1353, winSize.height - 89));
    // Track 0 loops the idle animation; reactCharacter plays its reaction on track 1 and then
    // starts this loop again.
    character->setAnimation(0, "1", true);
    bgNode->addChild(character, 0);
    characterAnims.pushBack(character);
}

void MainScene::makeGameMenu(bool firstSet) {
    (void)firstSet;  // this build has one icon set
    // Icons from an earlier call leave the background as well as the list, so calling this again
    // replaces the set instead of doubling it.
    for (Sprite* icon : gameIcons) icon->removeFromParent();
    gameIcons.clear();
    for (int i = 0; i < 8; ++i) {
        Sprite* icon = Sprite::createWithSpriteFrameName(kIcons[i].frame);
        if (!icon) icon = Sprite::create();  // keeps launch indices aligned
        icon->setPosition(Vec2(kIcons[i].x, winSize.height - kIcons[i].fromTop));
        // The tag is the launch index plus one, 1 to 8. Touch handling goes by the position in
        // gameIcons, which is the launch index itself.
        bgNode->addChild(icon, 2, i + 1);
        gameIcons.pushBack(icon);
    }
}

void MainScene::playBackMusic() { MusicChannel::getInstance()->playBackgroundMusic("sound/back.mp3", true); }

bool MainScene::onTouchBegan(Touch* touch, Event*) {
    // Only the touch with id 0 is followed, so a second finger cannot disturb touchStart or the
    // selected icon.
    if (touch->getId() != 0 || !isTouchEnabled) return false;
    // Positions are compared in the background's space, so hits stay right after scrolling. With
    // the background at x -300, a touch at window x 172 gives 472, the centre of the first icon.
    touchStart = bgNode->convertToNodeSpace(touch->getLocation());
    for (size_t i = 0; i < characterAnims.size(); ++i) {
        // Characters are tested before icons and win where the two overlap. The reaction starts on
        // the press itself, and returning false leaves nothing to drag or release.
        if (characterAnims[i]->getPosition().distance(touchStart) <= kCharacterReach) {
            reactCharacter(i);
            return false;
        }
    }
    selectedIcon = -1;
    isDragging = false;
    for (size_t i = 0; i < gameIcons.size(); ++i) {
        if (gameIcons[i]->getBoundingBox().containsPoint(touchStart)) {
            selectedIcon = static_cast<int>(i);
            break;
        }
    }
    return true;
}

void MainScene::reactCharacter(size_t index) {
    SkeletonNode* character = characterAnims[index];
    character->setToSetupPose();
    character->clearTracks();
    // Idle again when the reaction ends.
    character->playOnce(1, "2", [character] { character->setAnimation(0, "1", true); });
    // Stops the voice of the previous reaction so that quick taps do not pile up sounds. With
    // sound off the id goes back to -1, and the next tap has nothing to stop.
    if (voiceId != -1) {
        EffectAudioEngine::getInstance()->stop(voiceId);
        MusicChannel::getInstance()->stopEffect(voiceId);
    }
    voiceId = Util::getInstance()->isBackSound
                  ? EffectAudioEngine::getInstance()->play(kCharacterVoices[index < 2 ? index : 0], false, 1.f)
                  : -1;
}

// Takes two stages. The first move past the threshold only drops the icon and resets the
// reference, so the picture does not jump by the distance already travelled. Later moves shift it:
// with the background at -100 and the reference at 580, a finger at window x 470 gives cur 570 and
// newX 570 - 100 - 580 = -110, ten to the left.
void MainScene::onTouchMoved(Touch* touch, Event*) {
    float cur = bgNode->convertToNodeSpace(touch->getLocation()).x;
    if (!isDragging && std::abs(cur - touchStart.x) > kDragThreshold) {
        isDragging = true;
        selectedIcon = -1;
        touchStart.x = cur;
        return;
    }
    if (!isDragging) return;
    float newX = cur + bgNode->getPositionX() - touchStart.x;
    // A step that would reach or pass an edge is dropped, not shortened. With a picture 1700 wide
    // in a window of 1280, newX must lie strictly between -420 and 0.
    if (newX < 0 && newX > winSize.width - bgNode->getContentSize().width) bgNode->setPositionX(newX);
    // Converted again because the background may just have moved, which changes the result for the
    // same finger position. After a dropped step this makes the finger's present place the
    // reference, so dragging back takes effect at once.
    touchStart.x = bgNode->convertToNodeSpace(touch->getLocation()).x;
}

void MainScene::onTouchEnded(Touch*, Event*) {
    // Still set only if the press hit an icon and no drag began. The release point is not tested,
    // and vertical travel does not cancel the launch.
    if (selectedIcon != -1) goGame(selectedIcon);
}

// The launch index is not the game's number: 0, 1 and 2 open scenes 02, 03 and 01, and from 3 on
// the number is the index plus one. Only the function's address is returned; no scene is built
// until it is called.
MainScene::GameFactory MainScene::gameFactory(int index) {
    switch (index) {
        case 0: return &GameTavo01_02::createScene;
        case 1: return &GameTavo01_03::createScene;
        case 2: return &GameTavo01_01::createScene;
        case 3: return &GameTavo01_04::createScene;
        case 4: return &GameTavo01_05::createScene;
        case 5: return &GameTavo01_06::createScene;
        case 6: return &GameTavo01_07::createScene;
        case 7: return &GameTavo01_08::createScene;
        default: return nullptr;  // games join this table as they are built
    }
}

Scene* MainScene::createGameScene(int index) {
    GameFactory make = gameFactory(index);
    return make ? make() : nullptr;
}

void MainScene::goGame(int index) {
    if (Util::getInstance()->isBackSound) EffectAudioEngine::getInstance()->play("sound/ui_base_4.mp3", false, 1.f);
    // Touches go off before the scene is built and stay off through the three-second fade, so a
    // second tap cannot launch another game meanwhile.
    isTouchEnabled = false;
    Scene* game = createGameScene(index);
    if (!game) {
        // Not in this build: stay on the menu.
        isTouchEnabled = true;
        return;
    }
    Director::getInstance()->replaceScene(TransitionFade::create(kLaunchFade, game));
}

// ---- server flow, header buttons, popups, back key

namespace {
bool isKorean() { return Util::getLanguage() == "korean"; }

void placeAtOrigin(Node* popup) {
    popup->setAnchorPoint(Vec2(0, 0));
    popup->setPosition(Vec2(0, 0));
}
}  // namespace

bool MainScene::checkInternet() { return Util::isWifiConnected() || Util::isNetWorkConnected(); }

void MainScene::requestInfo() {
    if (!checkInternet()) {
        showNetworkError();
        return;
    }
    showLoading();
    // The reply may come after this menu is gone (a game started): answer only a live menu.
    unsigned long mine = generation;
    // Captures the number, not this: the callback touches no member until gameScene shows that the
    // same menu is still there.
    CommonRPC::getInstance()->startNetwork([mine](bool ok) {
        if (gameScene && gameScene->generation == mine) gameScene->onInitResult(ok);
    });
}

// The loading cover goes first, whatever the result. The checks then run in order of weight,
// failure, maintenance, update, normal start, and the first that applies ends the method.
void MainScene::onInitResult(bool ok) {
    hideLoading();
    if (!ok) {
        showNetworkError();
        isFirstBuild = false;
        return;
    }
    if (!checkActive()) {
        auto* maintenance = new CommonPopup(CommonPopup::MAINTENANCE, [](int) { ProcessExit::quit(0); });
        placeAtOrigin(maintenance);
        addChild(maintenance, kPopupZ);
        return;
    }
    if (checkUpdate()) {
        // Makes onKeyReleased ignore the back key, which would otherwise close the notice and
        // leave the outdated app usable.
        isUpdateRequired = true;
        auto* notice = new ToastBox([](ToastBox*, int) { Util::updateApp(); },
                                    isKorean() ? "최신 버전으로 업데이트가 필요해요." : "Update the app to the latest version.",
                                    isKorean() ? "확인" : "Ok", "", true);
        addChild(notice, kPopupZ, kTagUpdate);
        return;
    }
    // Must run while isFirstBuild is still true, since setHeader does nothing once it is false.
    setHeader();
    // From here on onResume may continue the chain. On the earlier exits the flag stays false, so
    // a return from the background opens nothing over their popups.
    isPopupChainRunning = true;
    showEventPopUp();
    isFirstBuild = false;
}

// Exactly 1 means the service is open; any other value leads to the maintenance popup.
bool MainScene::checkActive() { return Util::getInstance()->active == 1; }

// Strictly older only: version 12 against a required 13 brings the notice, while 13 against 13, or
// anything newer, passes.
bool MainScene::checkUpdate() { return Util::getVersionCode() < Util::getInstance()->versionCode; }

void MainScene::showLoading() {
    LayerColor* loading = PopupFrame::createDimLayer();
    placeAtOrigin(loading);
    PopupFrame::addBlockMenus(loading);
    Sprite* spinner = Sprite::create();
    // The sprite starts without a picture and gets its frames from the animation. If that is not
    // in the cache, the dim layer is shown without a spinner.
    spinner->setPosition(Vec2(winSize.width / 2, winSize.height / 2));
    if (Animation* anim = AnimationCache::getInstance()->getAnimation("load_anim"))
        spinner->runAction(RepeatForever::create(Animate::create(anim)));
    loading->addChild(spinner);
    addChild(loading, kLoadingZ, kTagLoading);
}

void MainScene::hideLoading() { removeChildByTag(kTagLoading); }

void MainScene::showNetworkError() {
    // The callback ignores which button was pressed: every answer it receives ends the app.
    auto* error = new CommonPopup(CommonPopup::NETWORK_ERROR, [](int) { ProcessExit::quit(0); });
    placeAtOrigin(error);
    addChild(error, kNetworkErrorZ, kTagNetworkError);
}

void MainScene::setHeader() {
    if (!isFirstBuild) return;
    for (int index : {kHeaderPromotion, kHeaderVideo, kHeaderSettings})
        if (!headerMenu->getChildByTag(index)) addHeaderButton(index);
    // A promotion whose picture cannot be shown has no button: no badge, and not shown.
    if (!headerMenu->getChildByTag(kHeaderPromotion)) return;
    if (Sprite* badge = Sprite::create("image/main/button_ad.png")) {
        badge->setPosition(Vec2(145, winSize.height - 69));
        addChild(badge, kBadgeZ);
    }
    // Reached only when the promotion button exists, so "show" is reported only for a promotion
    // that has a button. The matching "click" is sent from callbackHeaderButtons.
    Util* util = Util::getInstance();
    CommonRPC::getInstance()->setUserAction("show", Util::getPackageID(), Util::getOS(), Util::getLanguage(), 1, 0, 0,
                                            0, util->morePackage);
}

void MainScene::addHeaderButton(int index) {
    auto onTap = [this](Ref* sender) { callbackHeaderButtons(sender); };
    ScaleMenuItem* button = nullptr;
    Vec2 at;
    if (index == kHeaderSettings) {
        button = new ScaleMenuItem("image/main/button_setup.png", onTap);
        at = Vec2(967, winSize.height - 9);
    } else {
        Util* util = Util::getInstance();
        // Downloaded pictures: without one that can be shown there is no button.
        const std::string& address = index == kHeaderPromotion ? util->moreIcon : util->youtubeImg;
        std::string path = CommonRPC::localPathOf(address);
        std::string what = "MainScene header button " + std::to_string(index);
        // Leaving here adds no child with this tag, and setHeader reads that absence as the sign
        // that there is no promotion to badge or report.
        if (path.empty() || !PopupFrame::loadDownloadedPicture(Util::getImageName(address), what)) return;
        button = new ScaleMenuItem(path, onTap);
        float w = button->getContentSize().width;
        // Brings downloaded pictures of different sizes to a similar width: 100 wide is scaled by
        // 1.12 to 112, while 210 wide is halved to 105. The test for zero avoids a division by
        // zero.
        if (w > 0) button->setScale(w <= 112 ? 112 / w : 105 / w);
        at = Vec2(index == kHeaderPromotion ? 102 : 216, winSize.height - 19);
    }
    // Anchored at the top centre, so the y in "at" is the button's upper edge and pictures of
    // different heights hang from the same line.
    button->setAnchorPoint(Vec2(0.5f, 1.f));
    button->setPosition(at);
    headerMenu->addChild(button, 0, index);
}

void MainScene::callbackHeaderButtons(Ref* sender) {
    auto* node = dynamic_cast<Node*>(sender);
    if (!node) return;
    PopupFrame::playClick();
    Util* util = Util::getInstance();
    switch (node->getTag()) {
        case kHeaderPromotion:
            // A package the store cannot take is no click either.
            if (!HostLinkFilter::allowPackageName(util->morePackage, "promotion button")) break;
            Util::move_app(util->morePackage);
            CommonRPC::getInstance()->setUserAction("click", Util::getPackageID(), Util::getOS(), Util::getLanguage(), 1,
                                                    0, 0, 0, util->morePackage);
            break;
        case kHeaderVideo: Util::moveYoutube(util->youtubeLink); break;
        case kHeaderSettings: {
            // Only the privacy button is answered; other tags are ignored. The dialog stays open
            // behind the web page, as a tap does not close it.
            auto* option = new OptionPopup(OptionPopup::SETTINGS, [this](int button) {
                if (button == OptionPopup::kPrivacyTag) showWebView();
            });
            placeAtOrigin(option);
            addChild(option, kPopupZ, kTagOption);
            break;
        }
        default: break;
    }
}

void MainScene::showWebView() {
    Util::openNativeWebView(PolicySite::address() + (isKorean() ? "/policy/kr/privacy/" : "/policy/en/privacy/"));
}

void MainScene::showEventPopUp() {
    std::vector<EventInfo>& events = Util::getInstance()->eventList;
    // Entries whose picture cannot be shown go instead of a broken popup. The popup shows
    // the first entry, so each one tried is moved there; those passed over leave together.
    for (size_t i = 0; i < events.size(); ++i) {
        if (i > 0) events[0] = std::move(events[i]);
        auto* popup = new EventAppPopup([this] { dropFirstEventAndShowNext(); });
        if (popup->isBuilt()) {
            // Removes slots 1 to i, whose entries were moved to the front or passed over. With A,
            // B, C, D where only C and D can be shown, C is in front when i is 2, slots 1 and 2
            // go, and C, D remain. When i is 0 the range is empty.
            events.erase(events.begin() + 1, events.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            placeAtOrigin(popup);
            addChild(popup, kPopupZ, kTagEvent);
            return;
        }
    }
    // Either the list was empty or no entry could be shown. Both end the event part, and the chain
    // goes on to the ad popup.
    events.clear();
    showAppAdPopUp();
}

// The single step of the chain, shared by the popup's callback, the back key and onResume. The
// shown event is always entry 0, so dropping the first entry retires it; an empty list is allowed
// and leads on to the ad popup.
void MainScene::dropFirstEventAndShowNext() {
    std::vector<EventInfo>& events = Util::getInstance()->eventList;
    if (!events.empty()) events.erase(events.begin());
    showEventPopUp();
}

void MainScene::showAppAdPopUp() {
    Util* util = Util::getInstance();
    if (!util->isTimeToShowPopup() || util->popupList.empty()) return;
    // It passes over entries whose picture cannot be shown; with none to show it builds nothing.
    auto* popup = new AdAppPopup();
    if (!popup->isBuilt()) return;
    placeAtOrigin(popup);
    addChild(popup, kPopupZ, kTagAdPopup);
}

void MainScene::makeFinishPopup() {
    auto* box = new ToastBox(
        [](ToastBox*, int index) {
            // Index 1 is the second caption, the one that quits. The other button does nothing
            // here.
            if (index == 1) ProcessExit::quit(0);
        },
        "앱을 종료할까요?", "아니요", "종료", true);
    addChild(box, kFinishZ, kTagFinish);
}

void MainScene::onKeyReleased(KeyCode keyCode, Event*) {
    if (keyCode != KeyCode::BACK || isUpdateRequired) return;
    // Handled apart from the other popups because closing an event must also advance the list;
    // otherwise the same entry would stay in front and the chain would stop.
    if (Node* event = getChildByTag(kTagEvent)) {
        event->removeFromParent();
        dropFirstEventAndShowNext();
        return;
    }
    // One press closes one popup, the first found in this order. The quit question is in the list
    // too, so a second press takes it away instead of stacking another.
    for (int tag : {kTagAdPopup, kTagOption, kTagUpdate, kTagFinish}) {
        if (Node* open = getChildByTag(tag)) {
            open->removeFromParent();
            return;
        }
    }
    makeFinishPopup();
}

void MainScene::clickedButtonAtIndex(ToastBox*, int) {}

void MainScene::onResume(Node* node, void*) {
    auto* menu = dynamic_cast<MainScene*>(node);
    // Before this menu's reply (its lists are a previous reply's) or under a notice that
    // ends the app, a return from the background has no popup chain to go on with.
    if (!menu || !menu->isPopupChainRunning) return;
    menu->runAction(Sequence::create(DelayTime::create(kResumeWait), CallFunc::create([menu] {
                                         // Back from the background with an event still up: it
                                         // stays, and nothing stacks over it.
                                         if (menu->getChildByTag(kTagEvent)) return;
                                         // Once the chain has run through, the event list is
                                         // empty, so this leads straight to showAppAdPopUp, whose
                                         // time check decides whether the ad appears after the
                                         // return.
                                         menu->dropFirstEventAndShowNext();
                                     })));
}
