/*
 * Holds what the story games share: touch routing, the opening, reward popups, the ending, the
 * pause menu, sound and the way back to the menu. init must succeed first; initOpeningScene then
 * builds the reusable reward popup and starts the game. Touches become playGame calls with a phase
 * number, and won rewards are parked in itemLayer until initEndingScene turns them into buttons.
 * The flags isPauseMenu, isEnding and isExiting decide what a touch or the back key may do. Both
 * ways out end in exitGame.
 */
#include "GameScene.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "BlingBling.h"
#include "HostBridge.h"
#include "MainScene.h"
#include "MyMenuItem.h"
#include "RandomSeed.h"
#include "StoryTexts.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/AnimationCache.h"
#include "media/ClippingNode.h"
#include "media/FileUtils.h"
#include "media/Label.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "media/Texture2D.h"
#include "services/EffectAudioEngine.h"
#include "services/MusicChannel.h"
#include "services/UserDefault.h"

using namespace engine;

// The row is chosen by itemScaleIndex, which init sets to 1. The columns are the reward's scale in
// the popup, in its slot and as an ending button: 1.0, 0.15 and 0.21 for row 1.
const float GameScene::itemScaleTable[2][3] = {{2.0f, 0.6f, 0.84f}, {1.0f, 0.15f, 0.21f}};
std::string GameScene::narrPath[GameScene::kNarrMax];
int GameScene::narrCnt = 0;
int GameScene::narrIdx = 0;
// Raised for each new narration list. A finish callback carrying an older number does nothing, so
// a replaced list cannot advance the current one.
unsigned GameScene::narrGeneration_ = 0;

namespace {
constexpr float kStartFade = 3.0f;
constexpr float kEndingButtonDelay = 3.0f;
constexpr float kExitFade = 1.0f;
constexpr float kSceneFade = 3.0f;
constexpr float kNarrationDelay = 1.5f;
constexpr int kStopDepth = 6;
const char* const kPlayMusic = "sound/play0.mp3";
const char* const kGameSheet = "img_game.plist";
const char* const kCommonSheets[] = {kGameSheet, "data_game.plist", "img_effect.plist"};

bool soundOn() { return Util::getInstance()->isBackSound; }

// Stops the actions of descendants down to the given depth but not those of the node itself. Depth
// 6 reaches six levels of children. It walks a copy of the child list, so a change to the real
// list does not disturb the loop.
void stopActionsBelow(Node* node, int depth) {
    if (!node || depth <= 0) return;
    RefVector<Node> children = node->getChildren();
    for (Node* child : children) {
        child->stopAllActions();
        stopActionsBelow(child, depth - 1);
    }
}
}  // namespace

void GameScene::onEnter() {
    Layer::onEnter();
    otherFingers_ = EventListenerTouchOneByOne::create();
    otherFingers_->setSwallowTouches(true);
    // Claims and swallows every finger but the first, so a second finger reaches neither the game
    // nor a menu button.
    otherFingers_->onTouchBegan = [](Touch* touch, Event*) { return touch->getId() != 0; };
    // Priority -1 puts it ahead of the scene-graph listeners. A fixed-priority listener is not
    // tied to a node, so onExit has to remove it.
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(otherFingers_, -1);
}

void GameScene::onExit() {
    if (otherFingers_) Director::getInstance()->getEventDispatcher()->removeEventListener(otherFingers_);
    otherFingers_ = nullptr;
    Layer::onExit();
}

void GameScene::listenForTouches(bool swallow) {
    auto* touches = EventListenerTouchOneByOne::create();
    touches->setSwallowTouches(swallow);
    touches->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    touches->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    touches->onTouchEnded = [this](Touch* t, Event* e) {
        // Lifted under the pause menu: the drag ends there, but nothing is dropped.
        if (isPauseMenu)
            abandonTouch();
        else
            onTouchEnded(t, e);
    };
    touches->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, this);
}

void GameScene::playGame(int) {}

// The number passed to playGame is the touch phase: 0 for began, 1 for moved, 2 for ended.
// touchPoint is set before each call because playGame receives no position.
bool GameScene::onTouchBegan(Touch* touch, Event*) {
    if (touch->getId() != 0) return false;
    touchPoint = touch->getLocation();
    playGame(0);
    return true;
}

void GameScene::onTouchMoved(Touch* touch, Event*) {
    touchPoint = touch->getLocation();
    playGame(1);
}

void GameScene::onTouchEnded(Touch* touch, Event*) {
    touchPoint = touch->getLocation();
    playGame(2);
}

// A cancelled touch never reaches phase 2, so it is not taken for a drop.
void GameScene::onTouchCancelled(Touch*, Event*) { abandonTouch(); }

void GameScene::abandonTouch() {}

// Zero-length moves make the node jump 3 points up and back with 0.05 s pauses. Five rounds take
// half a second and leave the node where it began.
Action* GameScene::wrongShake() {
    return Repeat::create(Sequence::create(MoveBy::create(0, Vec2(0, 3)), DelayTime::create(0.05f),
                                           MoveBy::create(0, Vec2(0, -3)), DelayTime::create(0.05f)),
                          5);
}

// The whole flash lasts 0.2 + 0.5 + 0.2 + 0.1 = 1 second. done is called just before the mark
// removes itself, so the mark is still in the scene at that time.
Action* GameScene::wrongMarkFlash(std::function<void()> done) {
    if (!done)
        return Sequence::create(FadeIn::create(0.2f), DelayTime::create(0.5f), FadeOut::create(0.2f),
                                DelayTime::create(0.1f), RemoveSelf::create());
    return Sequence::create(FadeIn::create(0.2f), DelayTime::create(0.5f), FadeOut::create(0.2f),
                            DelayTime::create(0.1f), CallFunc::create(std::move(done)), RemoveSelf::create());
}

std::string GameScene::formatName(const char* pattern, ...) {
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    // Text longer than 511 characters is cut to fit the buffer.
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

// The lead is added to the first wait and taken from the last, so each order has the same 5.2 s
// period and items keep pulsing one after another. Order 3 waits 3.3 s, pulses, then waits 1.7 s.
// An order above 20 would make the last wait negative.
RepeatForever* GameScene::attentionPulse(int order) {
    const float lead = 0.1f * static_cast<float>(order);
    return RepeatForever::create(Sequence::create(DelayTime::create(3.0f + lead), ScaleTo::create(0.1f, 1.1f),
                                                  ScaleTo::create(0.1f, 1.0f), DelayTime::create(2.0f - lead)));
}

Sprite* GameScene::frameSprite(const std::string& name) {
    Sprite* s = Sprite::createWithSpriteFrameName(name);
    // A missing frame yields an empty sprite instead of null, so callers can position and add the
    // result without a check.
    return s ? s : Sprite::create();
}

Sprite* GameScene::addHiddenMark(const std::string& frame, const Vec2& at, Node* parent, int z) {
    Sprite* mark = frameSprite(frame);
    mark->setPosition(at);
    // Invisible through opacity, not through the visible flag, so a plain fade-in can reveal it.
    mark->setOpacity(0);
    parent->addChild(mark, z);
    return mark;
}

GameScene::~GameScene() {
    // Leaving while the pause menu holds everything must not leave stale holds behind.
    releaseAll();
}

bool GameScene::init() {
    if (!Layer::init()) {
        log("GameScene: %s does not start: its layer could not be made", gamePath.c_str());
        return false;
    }

    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode code, Event* event) { onKeyReleased(code, event); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    RandomSeed::reseed();

    visibleSize = Director::getInstance()->getVisibleSize();
    // Selects the scale row used by the popups, the slots and the ending buttons.
    itemScaleIndex = 1;
    isPauseMenu = false;
    itemIndex = 0;
    isBackPause = false;
    isEnding = isExiting = isEdEnable = false;
    // Below 2 means a single narration file; playNarration reads this.
    edNarrCount = -1;
    log("gamePath===%s", gamePath.c_str());

    loadStoryTexts();
    loadEndingText();

    for (const char* sheet : kCommonSheets) {
        // The pause button and the pause menu are drawn from the game sheet: without it the
        // child would have no way back, so the game does not start and the menu stays.
        if (!SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet) && std::string(sheet) == kGameSheet) {
            log("GameScene: %s does not start: the shared sheet %s cannot be loaded", gamePath.c_str(), sheet);
            return false;
        }
    }

    const float W = visibleSize.width;
    const float H = visibleSize.height;
    itemLayer = Layer::create();
    addChild(itemLayer, kZItemLayer);
    for (int i = 0; i < itemCount; ++i) {
        Sprite* slot = frameSprite("item_slot.png");
        // Slots run from the left, 75 points apart: slot 2 sits at x = 190. The slot number is
        // also its tag, by which setItemAnimation finds the place for a reward.
        slot->setPosition(Vec2(40.f + 75.f * static_cast<float>(i), H - 40.f));
        itemLayer->addChild(slot, 0, i);
    }

    auto* pause = new MyMenuItem("option.png", [this](Ref* sender) { menuStopCallback(sender); });
    pause->setPosition(Vec2(W - 40.f, H - 40.f));
    optionMenu = Menu::create(pause);
    optionMenu->setPosition(Vec2(0, 0));
    addChild(optionMenu, kZOptionMenu);

    std::vector<std::string> stars;
    for (int i = 0; i < 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "effectStar%d.png", i);
        stars.push_back(name);
    }
    // Ten frames at 0.05 s give the half-second burst that showEffect plays by this name.
    AnimationCache::getInstance()->addAnimationWithFrameNames("effect_anim", stars, 0.05f);
    return true;
}

void GameScene::loadStoryTexts() {
    // Cleared first, so a missing or unreadable file leaves no texts from an earlier load.
    stringDict.clear();
    const std::string name = gamePath + "strings_game.xml";
    std::string full = FileUtils::getInstance()->fullPathForFilename(name);
    std::vector<uint8_t> data;
    if (full.empty() || !FileUtils::getInstance()->readFile(full, data)) {
        log("story texts: %s is missing or unreadable; no texts", name.c_str());
        return;
    }
    std::string why;
    if (!StoryTexts::readDictionary(data.data(), data.size(), &stringDict, &why))
        log("story texts: %s %s; no texts", name.c_str(), why.c_str());
}

void GameScene::loadEndingText() {
    _edText.clear();
    const std::string name = gamePath + "strings.json";
    std::string full = FileUtils::getInstance()->fullPathForFilename(name);
    std::vector<uint8_t> data;
    if (full.empty() || !FileUtils::getInstance()->readFile(full, data)) {
        log("story texts: %s is missing or unreadable; no ending text", name.c_str());
    } else {
        std::string why;
        if (!StoryTexts::readEndingText(data.data(), data.size(), &_edText, &why))
            log("story texts: %s %s; no ending text", name.c_str(), why.c_str());
    }
    log("_edText = %s", loggable(_edText).c_str());
}

std::string GameScene::getStoryText(const std::string& key) const {
    auto it = stringDict.find(key);
    // An unknown key gives an empty string, the same as when the file could not be read.
    return it == stringDict.end() ? std::string() : it->second;
}

void GameScene::gameBegin() {}

// Builds the hidden popup that showGetItemPopup reuses when a reward is looked at again in the
// ending. itemSprite is created here, so this must run before such a showing. Neither argument is
// used.
void GameScene::initOpeningScene(Node*, const std::string&) {
    const float W = visibleSize.width;
    const float H = visibleSize.height;
    Layer* popup = Layer::create();
    popup->setVisible(false);
    addChild(popup, kZRewardPopup, kTagRewardPopup);
    Sprite* light = frameSprite("light.png");
    light->setPosition(Vec2(W / 2, H / 2));
    light->runAction(RepeatForever::create(RotateBy::create(4.0f, 360.f)));
    popup->addChild(light);
    itemSprite = Sprite::create();
    itemSprite->setScale(itemScaleTable[itemScaleIndex][0] * 0.5f);
    itemSprite->setPosition(light->getPosition());
    popup->addChild(itemSprite);
    startGame(nullptr);
}

void GameScene::startGame(Node*) {
    if (soundOn())
        MusicChannel::getInstance()->playBackgroundMusic(kPlayMusic, true);
    else
        MusicChannel::getInstance()->stopBackgroundMusic();  // the menu's music plays whatever the switch says
    optionMenu->setEnabled(true);
    // The game begins at once under this cover, which takes 3 seconds to clear; gameBegin does not
    // wait for it.
    LayerColor* cover = LayerColor::create(Color4B(0, 0, 0, 255), visibleSize.width, visibleSize.height);
    addChild(cover, kZCover);
    cover->runAction(Sequence::create(FadeOut::create(kStartFade), RemoveSelf::create()));
    gameBegin();
}

// Unlocks both ways out of the ending together: the screen button, and the back key through
// isEdEnable.
void GameScene::setIsEdEnable(MenuItem* item) {
    if (item) item->setEnabled(true);
    isEdEnable = true;
}

void GameScene::playNarration(const std::string& kind) {
    if (!soundOn()) return;
    narrIdx = 0;
    narrCnt = 1;
    // Any kind other than "op" counts as the ending.
    const std::string tag = kind == "op" ? "op" : "ed";
    // A count of 2 or more asks for numbered files, capped at kNarrMax. With 2, the ending plays
    // narr_ed.mp3 and then narr_ed_2.mp3.
    if (edNarrCount >= 2) narrCnt = edNarrCount < kNarrMax ? edNarrCount : kNarrMax;
    std::string paths[kNarrMax];
    for (int i = 0; i < narrCnt; ++i) {
        std::string suffix = i == 0 ? std::string() : "_" + std::to_string(i + 1);
        paths[i] = gamePath + "narr_" + tag + suffix + ".mp3";
    }
    playEffects(paths, narrCnt);
}

// Fades all descendants but not the node itself. Each one gets its own action, as the recursion
// goes into every child that has children.
void GameScene::fadeAll(Node* node, bool fadeOut, float duration) {
    if (!node) return;
    const uint8_t target = fadeOut ? 0 : 255;
    RefVector<Node> children = node->getChildren();
    for (Node* child : children) {
        // A zero-length fade lands now, so a fade started right after starts from it.
        if (duration <= 0.f) child->setOpacity(target);
        child->runAction(FadeTo::create(duration, target));
        if (child->getChildrenCount() > 0) fadeAll(child, fadeOut, duration);
    }
}

void GameScene::fadeAllLater(Node* node, float delay, bool fadeOut, float duration) {
    if (!node) return;
    // The wait is an action of the node, so stopping the node's actions before the delay ends
    // cancels the fade.
    node->runAction(Sequence::create(DelayTime::create(delay), CallFuncN::create([this, fadeOut, duration](Node* n) {
                                         fadeAll(n, fadeOut, duration);
                                     })));
}

Node* GameScene::celebrateTurn(Node* layer) {
    const float W = visibleSize.width;
    const float H = visibleSize.height;
    // The 2 second delay matches the one given to the sparkle field, so sound and stars begin
    // together.
    playEffectDelayed("sound/game_base_7.mp3", 2.0f);
    BlingBling* field = BlingBling::create(Size(W * 0.8f, H * 0.8f), BlingBling::kTwinkle, 1.5f, 2.0f, true);
    // Without a layer the field is returned with no parent, and the caller has to add it for it to
    // be seen. The result is null when the field could not be made.
    if (!field || !layer) return field;
    field->setAnchorPoint(Vec2(0.5f, 0.5f));
    field->setPosition(Vec2(W / 2, H / 2));
    layer->addChild(field, 10);
    return field;
}

void GameScene::flashStillMark(Node* mark) {
    if (!mark) return;
    // The flash ends by hiding the mark, so it must be made visible again each time. Stopping the
    // old actions and setting the opacity to 0 lets a repeated call start afresh.
    mark->setVisible(true);
    mark->stopAllActions();
    mark->setOpacity(0);
    mark->runAction(Sequence::create(FadeIn::create(0.5f), FadeOut::create(0.5f), Hide::create()));
}

// ---------------------------------------------------------------- ending, rewards, exit

void GameScene::initEndingScene(Node* picture, Node*, const std::string&) {
    const float W = visibleSize.width;
    const float H = visibleSize.height;
    // From here the back key leaves the game instead of opening the pause menu, and only once
    // isEdEnable is set.
    isEnding = true;
    MusicChannel::getInstance()->stopAllEffects();
    MusicChannel::getInstance()->stopBackgroundMusic();
    EffectAudioEngine::getInstance()->stopAll();
    if (soundOn()) {
        playEffect("sound/game_base_4.mp3");
        MusicChannel::getInstance()->playBackgroundMusic("sound/end.mp3", true);
    }
    // The wait lets the ending sound and picture begin before the voice.
    runAction(Sequence::create(DelayTime::create(kNarrationDelay), CallFunc::create([this] { endingNarration(); })));
    optionMenu->setEnabled(false);

    LayerColor* ending = LayerColor::create(Color4B(0, 0, 0, 255), W, H);
    addChild(ending, kZCover, kTagEndingLayer);

    if (picture) {
        picture->setPosition(Vec2(W / 2, H / 2));
        picture->setOpacity(0);
        picture->runAction(FadeIn::create(1.0f));
        ending->addChild(picture, 0);
    } else {
        log("ending: no ending picture");
    }

    if (Label* label = Label::createWithTTF(_edText, "myfont.ttf", 38, Size::ZERO, TextHAlignment::CENTER,
                                            TextVAlignment::TOP)) {
        label->setTextColor(Color4B(255, 255, 255, 255));
        label->enableShadow(Color4B(0, 0, 0, 255), Size(0, -3), 1);
        label->enableOutline(Color4B(0, 0, 0, 255), 5);
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        // With reward slots the text moves up to 120 to leave room for the row at height 60.
        label->setPosition(Vec2(W / 2, itemCount >= 1 ? 120.f : 80.f));
        ending->addChild(label, 1, kTagEndingLabel);
    }

    MenuItem* endButton = MenuItem::create(Size(W / 2, H / 2), [this](Ref* sender) { menuEndCallback(sender); });
    endButton->setPosition(Vec2(W / 2, H / 2));
    // Starts disabled and is enabled after 3 seconds, so a tap left over from play cannot skip the
    // ending.
    endButton->setEnabled(false);
    Menu* endMenu = Menu::create(endButton);
    endMenu->setPosition(Vec2(0, 0));
    ending->addChild(endMenu, 2);
    endButton->runAction(Sequence::create(DelayTime::create(kEndingButtonDelay), CallFuncN::create([this](Node* n) {
                                              setIsEdEnable(static_cast<MenuItem*>(n));
                                          })));

    Menu* rewardMenu = Menu::create();
    rewardMenu->setPosition(Vec2(0, 0));
    // Placed above the end button's menu, since the reward buttons must be reachable on their own.
    ending->addChild(rewardMenu, 3, kTagRewardMenu);
    Layer* slotPictures = Layer::create();
    ending->addChild(slotPictures, 0, kTagSlotPictures);

    const float buttonScale = itemScaleTable[itemScaleIndex][2];
    for (int i = 0; i < itemCount; ++i) {
        Sprite* slot = frameSprite("item_slot.png");
        slot->setScale(1.4f);
        // Keeps the row centred on x = 512 for any count: three slots land at 410, 512 and 614.
        slot->setPosition(Vec2(563.f - 51.f * static_cast<float>(itemCount) + 102.f * static_cast<float>(i), 60.f));
        slotPictures->addChild(slot);

        // setItemAnimation parked the reward under this tag. A slot whose reward was never won
        // stays empty.
        auto* reward = dynamic_cast<Sprite*>(itemLayer->getChildByTag(kTagParkedReward + i));
        if (!reward) continue;
        // Taken before the parked sprite is removed below; the button's two images are built from
        // this frame.
        SpriteFrame* frame = reward->getSpriteFrame();
        MenuItemSprite* button = MenuItemSprite::create(nullptr, nullptr, [this](Ref* s) { menuItemClickCallback(s); });
        button->setNormalImage(Sprite::createWithSpriteFrame(frame));
        Sprite* pressed = Sprite::createWithSpriteFrame(frame);
        button->setSelectedImage(pressed);
        if (pressed) {
            pressed->setScale(1.1f);
            pressed->setAnchorPoint(Vec2(0.5f, 0.5f));
            pressed->setPosition(Vec2(button->getContentSize().width / 2, button->getContentSize().height / 2));
        }
        button->setScale(buttonScale);
        button->setPosition(slot->getPosition());
        // The tag is the slot number, which menuItemClickCallback turns into the popup's argument.
        rewardMenu->addChild(button, 0, i);
        itemLayer->removeChild(reward, true);
        // As in attentionPulse, the lead moves between the two waits: all buttons repeat every 2.6
        // s, each 0.05 s behind its left neighbour.
        const float lead = 0.05f * static_cast<float>(i);
        button->runAction(RepeatForever::create(
            Sequence::create(DelayTime::create(lead), ScaleTo::create(0.3f, buttonScale * 1.3f),
                             ScaleTo::create(0.3f, buttonScale), DelayTime::create(2.0f - lead))));
    }
}

void GameScene::endingNarration() { playNarration("ed"); }

void GameScene::menuEndCallback(Ref* sender) {
    MusicChannel::getInstance()->stopAllEffects();
    MusicChannel::getInstance()->stopBackgroundMusic();
    EffectAudioEngine::getInstance()->stopAll();
    // The disabled button and isExiting keep a second tap or the back key from starting another
    // exit during the fade.
    if (auto* item = dynamic_cast<MenuItem*>(sender)) item->setEnabled(false);
    isExiting = true;
    coverAndExit();
}

void GameScene::coverAndExit() {
    // Starts transparent and darkens for 1 second; exitGame runs only when the screen is black.
    LayerColor* cover = LayerColor::create(Color4B(0, 0, 0, 0), visibleSize.width, visibleSize.height);
    addChild(cover, kZCover);
    cover->runAction(Sequence::create(FadeIn::create(kExitFade), CallFunc::create([this] { exitGame(); })));
}

void GameScene::menuItemClickCallback(Ref* sender) {
    auto* button = dynamic_cast<MenuItemSprite*>(sender);
    if (!button) return;
    const int t = button->getTag();
    const float buttonScale = itemScaleTable[itemScaleIndex][2];
    if (Node* menu = button->getParent()) {
        RefVector<Node> buttons = menu->getChildren();
        for (Node* b : buttons) {
            // All the buttons stop pulsing, and the scale is reset because a pulse may be cut off
            // halfway.
            b->stopAllActions();
            b->setScale(buttonScale);
        }
    }
    auto* image = dynamic_cast<Sprite*>(button->getNormalImage());
    // The tag becomes a negative number to ask for a second look: tag 0 gives -1, tag 2 gives -3.
    // Without the + 1 the first reward would be taken for a newly won one.
    showGetItemPopup(image ? image->getSpriteFrame() : nullptr, -(t + 1));
}

// The sign of n chooses the mode. A negative n replays a reward already won in the reusable popup
// and ends in endItemAnimation. Zero or more presents a new reward in a popup of its own and ends
// in setItemAnimation, which parks it in a slot.
void GameScene::showGetItemPopup(SpriteFrame* frame, int n) {
    const float W = visibleSize.width;
    const float H = visibleSize.height;
    const float popupScale = itemScaleTable[itemScaleIndex][0];
    if (soundOn()) MusicChannel::getInstance()->setBackgroundMusicVolume(0.5f);
    if (n < 0) {
        playEffect("sound/ui_base_4.mp3");
        // An earlier showing may still be running; left alone, its final step would hide the popup
        // while the new reward is on view.
        itemSprite->stopAllActions();
        if (frame) itemSprite->setSpriteFrame(frame);
        itemSprite->setScale(0);
        if (Node* popup = itemSprite->getParent()) popup->setVisible(true);
        itemSprite->runAction(Sequence::create(EaseElasticOut::create(ScaleTo::create(1.0f, popupScale), 0.3f),
                                               DelayTime::create(1.0f), CallFuncN::create([this](Node* s) {
                                                   endItemAnimation(static_cast<Sprite*>(s));
                                               })));
        return;
    }
    if (soundOn()) {
        char card[512];
        // The spoken card belongs to the game's folder: n = 2 plays card_2.mp3.
        std::snprintf(card, sizeof card, "%scard_%d.mp3", gamePath.c_str(), n);
        playEffect(card);
        playEffect("sound/game_base_3.mp3");
    }
    Layer* popup = Layer::create();
    addChild(popup, kZRewardPopup);
    Sprite* light = frameSprite("light.png");
    light->setPosition(Vec2(W / 2, H / 2));
    light->runAction(RepeatForever::create(RotateBy::create(4.0f, 360.f)));
    popup->addChild(light);
    Sprite* reward = frame ? Sprite::createWithSpriteFrame(frame) : Sprite::create();
    reward->setPosition(light->getPosition());
    reward->setScale(0);
    popup->addChild(reward);
    reward->runAction(Sequence::create(EaseElasticOut::create(ScaleTo::create(1.0f, popupScale), 0.3f),
                                       CallFuncN::create([this, n](Node* s) {
                                           setItemAnimation(static_cast<Sprite*>(s), n);
                                       })));
}

// Moves the reward from its popup to the next free slot. The flying sprite is a copy with the same
// position and scale, because the original goes away with the popup.
void GameScene::setItemAnimation(Sprite* sprite, int) {
    if (!sprite) return;
    Sprite* copy = sprite->getSpriteFrame() ? Sprite::createWithSpriteFrame(sprite->getSpriteFrame()) : Sprite::create();
    copy->setPosition(sprite->getPosition());
    copy->setScale(sprite->getScale());
    // itemIndex is both the slot number and the offset of the parked tag, which is how
    // initEndingScene pairs rewards with slots.
    itemLayer->addChild(copy, 1, kTagParkedReward + itemIndex);
    const float slotScale = itemScaleTable[itemScaleIndex][1];
    Node* slot = itemLayer->getChildByTag(itemIndex);
    if (slot) {
        copy->runAction(Spawn::create(EaseExponentialIn::create(ScaleTo::create(1.0f, slotScale)),
                                      EaseExponentialIn::create(MoveTo::create(1.0f, slot->getPosition()))));
    } else {
        // With more rewards than slots the copy shrinks where it is, and the index still moves on.
        log("item reward %d has no slot (item count %d)", itemIndex, itemCount);
        copy->runAction(EaseExponentialIn::create(ScaleTo::create(1.0f, slotScale)));
    }
    // Takes the sprite down with its popup, so everything needed from the sprite is read before
    // this line.
    if (Node* popup = sprite->getParent()) popup->removeFromParentAndCleanup(true);
    itemIndex += 1;
}

void GameScene::endItemAnimation(Sprite* sprite) {
    if (soundOn()) MusicChannel::getInstance()->setBackgroundMusicVolume(1.0f);
    // Only hidden, not removed, since the next look at a reward uses the same popup.
    if (sprite && sprite->getParent()) sprite->getParent()->setVisible(false);
}

void GameScene::removeSprite(Node* node) {
    if (node) node->removeFromParentAndCleanup(true);
}

void GameScene::exitGame() {
    // Must happen before the scene changes: the scheduler and action manager belong to the
    // director, so targets held by the pause menu would otherwise stay paused beyond this game.
    releaseAll();
    stopAllActions();
    MusicChannel::getInstance()->stopAllEffects();
    MusicChannel::getInstance()->stopBackgroundMusic();
    EffectAudioEngine::getInstance()->stopAll();
    stopActionsBelow(this, kStopDepth);
    stopEffect();
    // Only the game's own pictures go: the menu and the next game share the rest, and
    // decoding them again would cost every return.
    SpriteFrameCache::getInstance()->removeSpriteFramesFromFolder(gamePath);
    TextureCache::getInstance()->removeTexturesFromFolder(gamePath);
    // The game's frames and textures are dropped from the caches before the menu scene is made,
    // and a 3 second fade then brings the menu in.
    Director::getInstance()->replaceScene(TransitionFade::create(kSceneFade, MainScene::createScene()));
    EffectAudioEngine::getInstance()->stopAll();
}

// ---------------------------------------------------------------- pause menu

void GameScene::menuStopCallback(Ref*) {
    // The option button and the back key both lead here; a second call must not stack another
    // menu.
    if (isPauseMenu) return;
    isPauseMenu = true;
    optionMenu->setEnabled(false);
    const float W = visibleSize.width;
    const float H = visibleSize.height;

    LayerColor* dim = LayerColor::create(Color4B(0, 0, 0, 150), W, H);
    addChild(dim, kZPauseMenu);
    Sprite* panel = frameSprite("edit_box.png");
    panel->setPosition(Vec2(W / 2, H / 2));
    dim->addChild(panel);
    const float h = panel->getContentSize().height;

    auto* home = new MyMenuItem("home.png", [this](Ref* s) { menuExitCallback(s); });
    home->setPosition(Vec2(59.5f, h / 2));
    // The icon shows the present state of the switch; menuSoundCallback swaps it later.
    auto* sound = new MyMenuItem(soundOn() ? "edit_1.png" : "edit_1_1.png", [this](Ref* s) { menuSoundCallback(s); });
    sound->setPosition(Vec2(150.5f, h / 2 - 11.5f));
    sound->setScale(1.3f);
    auto* resume = new MyMenuItem("cancel.png", [this](Ref* s) { menuResumeCallback(s); });
    resume->setPosition(Vec2(243.5f, h / 2));
    // The nesting of dim, panel, menu and button matters: menuResumeCallback climbs from the
    // tapped button through these parents to remove it all.
    Menu* buttons = Menu::create(home, sound, resume);
    buttons->setPosition(Vec2(0, 0));
    panel->addChild(buttons);

    EffectAudioEngine::getInstance()->pauseAll();
    MusicChannel::getInstance()->pauseAllEffects();
    MusicChannel::getInstance()->pauseBackgroundMusic();
    EffectAudioEngine::getInstance()->pauseAll();
    holdAll();

    // Played after everything was paused, so this sound is not paused with the rest.
    playEffect("sound/ui_base_10.mp3");
}

void GameScene::menuResumeCallback(Ref* sender) {
    // Lets the back key open the pause menu again.
    isBackPause = false;
    playEffect("sound/ui_base_2.mp3");
    MusicChannel::getInstance()->resumeAllEffects();
    MusicChannel::getInstance()->resumeBackgroundMusic();
    if (soundOn()) {
        EffectAudioEngine::getInstance()->resumeAll();
        startMusicIfSilent();
    } else {
        // Sounds paused with the menu belong to a game whose sound is now off: they must not
        // come back when sound is next switched on.
        EffectAudioEngine::getInstance()->stopAll();
    }
    optionMenu->setEnabled(true);
    isPauseMenu = false;
    auto* item = dynamic_cast<Node*>(sender);
    Node* menu = item ? item->getParent() : nullptr;
    Node* panel = menu ? menu->getParent() : nullptr;
    Node* dim = panel ? panel->getParent() : nullptr;
    // The dim layer owns the whole menu, so removing it is enough. A null sender finds no layer
    // and removes nothing.
    if (dim) dim->removeFromParentAndCleanup(true);
    // Comes last, so timers and actions move again only after the menu is gone.
    releaseAll();
}

void GameScene::menuSoundCallback(Ref* sender) {
    Util* util = Util::getInstance();
    // The switch is read before it flips, so turning sound on makes no click.
    playEffect("sound/ui_base_1.mp3");
    const bool turnOn = !util->isBackSound;
    util->isBackSound = turnOn;
    // The volumes change together with the switch, so music that goes on later is heard at the
    // right level without being restarted.
    MusicChannel::getInstance()->setBackgroundMusicVolume(turnOn ? 1.0f : 0.f);
    MusicChannel::getInstance()->setEffectsVolume(turnOn ? 1.0f : 0.f);
    if (!turnOn) {
        // Only what is heard now stops: what the menu paused waits for the menu to close,
        // to go on if sound is on again by then.
        MusicChannel::getInstance()->stopAllEffects();
        EffectAudioEngine::getInstance()->stopAllPlaying();
    }
    UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsBackSound, turnOn);
    UserDefault::getInstance()->flush();
    const char* frame = turnOn ? "edit_1.png" : "edit_1_1.png";
    if (auto* item = dynamic_cast<MenuItemSprite*>(sender)) {
        // Both images are changed, otherwise the button would show the old state while pressed.
        if (auto* normal = dynamic_cast<Sprite*>(item->getNormalImage())) normal->setSpriteFrame(frame);
        if (auto* pressed = dynamic_cast<Sprite*>(item->getSelectedImage())) pressed->setSpriteFrame(frame);
    }
}

// A game begun with sound off never started its music.
void GameScene::startMusicIfSilent() {
    MusicChannel* music = MusicChannel::getInstance();
    // Music that was merely paused is already playing again here and must not start over.
    if (!music->isBackgroundMusicPlaying()) music->playBackgroundMusic(kPlayMusic, true);
}

void GameScene::menuExitCallback(Ref* sender) {
    if (auto* item = dynamic_cast<MenuItem*>(sender)) item->setEnabled(false);
    // No fading cover here, unlike the ending: exitGame runs at once, and its first step lifts the
    // hold set by the pause menu.
    exitGame();
}

// During an exit the key is ignored. In the ending it leaves the game once the button is enabled.
// Otherwise it opens the pause menu, once until the menu is closed.
void GameScene::onKeyReleased(KeyCode keyCode, Event*) {
    if (keyCode != KeyCode::BACK || isExiting) return;
    if (isEnding) {
        if (!isEdEnable) return;
        isExiting = true;
        coverAndExit();
        return;
    }
    if (isBackPause) return;
    isBackPause = true;
    menuStopCallback(nullptr);
}

// Freezes the game under the pause menu and remembers exactly what it froze. Timers come from the
// scheduler, and actions are found by walking the running scene. The sets are added to, not
// replaced, so an earlier hold is not forgotten.
void GameScene::holdAll() {
    Director* director = Director::getInstance();
    std::set<const void*> timers = director->getScheduler()->pauseAllTargets();
    heldTimers_.insert(timers.begin(), timers.end());
    ActionManager* actions = director->getActionManager();
    Node* root = director->getRunningScene();
    // With no running scene yet, at least this layer's own tree is held.
    if (!root) root = this;
    std::function<void(Node*)> hold = [&](Node* n) {
        // A clipping stencil is no child, yet it runs actions (a wipe): hold it too.
        if (auto* clip = dynamic_cast<ClippingNode*>(n))
            if (Node* stencil = clip->getStencil()) stencil->enumerateDescendants(hold);
        // A node that was paused already is left out of the set, so releaseAll will not wake
        // something paused for another reason.
        if (actions->isTargetPaused(n)) return;
        actions->pauseTarget(n);
        heldActions_.insert(n);
    };
    root->enumerateDescendants(hold);
}

void GameScene::releaseAll() {
    Director* director = Director::peekInstance();
    // The destructor calls this too, and by then there may be no director; nothing is resumed in
    // that case.
    if (!director) return;
    director->getScheduler()->resumeTargets(heldTimers_);
    // Held pointers are only looked up, never followed: a node gone meanwhile is harmless.
    for (const Node* n : heldActions_) director->getActionManager()->resumeTarget(n);
    // Emptying the sets makes a second call harmless: the destructor's call after exitGame cannot
    // resume targets that someone else has paused since.
    heldTimers_.clear();
    heldActions_.clear();
}

// ---------------------------------------------------------------- sounds and effects

void GameScene::playEffect(const std::string& path) { playClip(path, false); }

int GameScene::playClip(const std::string& path, bool loop) {
    // With sound off nothing plays and the id is -1, so a caller that keeps the id must expect
    // that value.
    return soundOn() ? EffectAudioEngine::getInstance()->play(path, loop, 1.0f) : -1;
}

void GameScene::playEffectDelayed(const std::string& path, float delay) {
    // The call fires after the caller's string may be gone, so the action keeps its own copy. The
    // sound switch is read at that later time.
    std::string copy = path;
    runAction(Sequence::create(DelayTime::create(delay), CallFunc::create([this, copy] { playEffect(copy); })));
}

// Starts a list of clips that play one after another. The paths are copied into the static
// narrPath, so the caller's array may go away as soon as this returns.
void GameScene::playEffects(const std::string* paths, int n) {
    if (!paths || n < 1) return;
    if (n > kNarrMax) {
        log("playEffects: %d paths, only the first %d play", n, kNarrMax);
        n = kNarrMax;
    }
    ++narrGeneration_;
    narrIdx = 0;
    narrCnt = n;
    for (int i = 0; i < n; ++i) {
        // playEffectsDelayed passes narrPath itself, and then there is nothing to copy.
        if (paths != narrPath) narrPath[i] = paths[i];
        log("path[%d] === %s", i, narrPath[i].c_str());
    }
    playNarrationEntry(narrGeneration_);
}

void GameScene::playNarrationEntry(unsigned generation) {
    EffectAudioEngine* audio = EffectAudioEngine::getInstance();
    int id = audio->play(narrPath[narrIdx], false, 1.0f);
    // A clip that cannot play gets no finish callback, so the rest of the list is not played.
    if (id == EffectAudioEngine::INVALID_ID) return;
    // Captures only the generation, not a scene, so it can fire after the layer is gone. Each
    // finish moves narrIdx on: a list of three plays entries 0, 1 and 2 and stops when the index
    // reaches 3.
    audio->setFinishCallback(id, [generation](int, const std::string&) {
        if (generation != narrGeneration_) return;
        narrIdx += 1;
        if (narrIdx < narrCnt) playNarrationEntry(generation);
    });
}

void GameScene::playEffectsDelayed(const std::string* paths, int n, float delay) {
    if (!paths || n < 1) return;
    if (n > kNarrMax) n = kNarrMax;
    // Raised before the paths are overwritten: otherwise a clip of the old list that ends during
    // the delay would go on with a new path too early.
    ++narrGeneration_;
    for (int i = 0; i < n; ++i)
        if (paths != narrPath) narrPath[i] = paths[i];
    runAction(Sequence::create(DelayTime::create(delay), CallFunc::create([this, n] { playEffects(narrPath, n); })));
}

void GameScene::showEffect(const Vec2& position) {
    Animation* anim = AnimationCache::getInstance()->getAnimation("effect_anim");
    // Without the animation that init registers, no star is added.
    if (!anim) return;
    Sprite* star = Sprite::create();
    star->setScale(1.2f);
    star->setPosition(position);
    addChild(star, kZStarBurst);
    star->runAction(Sequence::create(Animate::create(anim), RemoveSelf::create()));
}

// Pauses or resumes all descendants but not the node itself, which a caller must handle
// separately.
void GameScene::actionControl(Node* node, bool pause) {
    if (!node) return;
    RefVector<Node> children = node->getChildren();
    for (Node* child : children) {
        if (pause)
            child->pause();
        else
            child->resume();
        if (child->getChildrenCount() > 0) actionControl(child, pause);
    }
}

void GameScene::stopEffect() {
    MusicChannel::getInstance()->stopAllEffects();
    // Ends the channel after its effects were stopped; the effect engine and the host's music are
    // separate outlets and are stopped on their own.
    MusicChannel::end();
    EffectAudioEngine::getInstance()->stopAll();
    HostBridge::get()->stopMusic();
}
