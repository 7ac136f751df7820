#include "GameTavo01_07.h"

#include <cstdlib>
#include <ctime>
#include <utility>

#include "BlingBling.h"
#include "MyMenuItem.h"
#include "ToolTipNode.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

namespace {
const char* const kFolder = "game_Tavo01_07/";
constexpr int kFlashPerCard = 6;
constexpr int kShuffleSteps = 20;
constexpr float kFlashStep = 0.05f;
constexpr float kSlide = 1.0f;
constexpr float kLeaveAfter = 5.0f;
constexpr float kBuildNextAfter = 3.0f;
constexpr float kSlideNextAfter = 2.0f;
}  // namespace

Scene* GameTavo01_07::createScene() {
    Scene* scene = Scene::create();
    if (GameTavo01_07* layer = GameTavo01_07::create()) scene->addChild(layer);
    return scene;
}

GameTavo01_07* GameTavo01_07::create() {
    auto* layer = new GameTavo01_07();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

GameTavo01_07::~GameTavo01_07() = default;

bool GameTavo01_07::init() {
    itemCount = 0;
    gamePath = kFolder;
    if (!GameScene::init()) return false;
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    auto* touches = EventListenerTouchOneByOne::create();
    touches->setSwallowTouches(true);
    touches->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    touches->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    touches->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    touches->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, this);

    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameTavo01_07::addInfo() {
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(gamePath + "data_item.plist");
    variants = {1, 2, 1, 2, 1, 2};
    for (size_t kind = 0; kind < 3; ++kind)
        if (std::rand() % 2 == 1) std::swap(variants[2 * kind], variants[2 * kind + 1]);
}

int GameTavo01_07::variantOf(int stage) const {
    if (stage < 0 || stage >= kStageCount) return 1;
    switch (kindOf(stage)) {
        case kCardKind: return variants[static_cast<size_t>(stage / 2)];
        case kColourKind: return variants[static_cast<size_t>((stage - 1) / 2 + 2)];
        default: return variants[static_cast<size_t>((stage - 2) / 2 + 4)];
    }
}

Layer* GameTavo01_07::getLayer(int stage) const {
    return stage >= 0 && stage < kStageCount ? layers[static_cast<size_t>(stage)] : nullptr;
}

Layer* GameTavo01_07::currentLayer() const { return getLayer(stageIndex); }

void GameTavo01_07::gameBegin() {
    initGame();
    makeFirstBg();
}

void GameTavo01_07::initGame() {
    selectedIndex = -1;
    stageIndex = 0;
    playEnable = false;
    for (Layer*& layer : layers) {
        layer = Layer::create();
        layer->setPosition(Vec2(visibleSize.width, 0));
        addChild(layer);
    }
    layers[0]->setPositionX(0);
}

void GameTavo01_07::makeBg() {
    switch (kindOf(stageIndex)) {
        case kCardKind: makeFirstBg(); break;
        case kColourKind: makeSecondBg(); break;
        default: makeThirdBg(); break;
    }
}

void GameTavo01_07::setPlayEnable(bool flag) {
    if (kindOf(stageIndex) == kCardKind) {
        if (cardMenu) cardMenu->setEnabled(flag);
    } else {
        playEnable = flag;
    }
}

Node* GameTavo01_07::addBubble(Layer* layer, const char* textKey, float delay) {
    ToolTipNode* bubble = ToolTipNode::create();
    bubble->setString(getStoryText(textKey));
    layer->addChild(bubble, 10, kTagBubble);
    fadeAll(bubble, true, 0.0f);
    bubble->runAction(Sequence::create(DelayTime::create(delay),
                                       CallFuncN::create([this](Node* n) { fadeAll(n, false, 1.0f); })));
    return bubble;
}

// ---------------------------------------------------------------- card shuffle

void GameTavo01_07::makeFirstBg() {
    const float H = visibleSize.height;
    Layer* L = currentLayer();
    if (!L) return;
    const int v = variantOf(stageIndex);
    const float t = stageIndex == 0 ? 2.0f : 3.0f;

    flashSprites.clear();
    cards.clear();

    addBubble(L, "tooltip1", t);

    if (Sprite* back = Sprite::create(gamePath + "catch_bg.jpg")) {
        back->setAnchorPoint(Vec2(0, 0));
        L->addChild(back);
    }
    const std::string host = gamePath + "catch_d";
    catchHost = SkeletonNode::createWithFile(host + ".json", host + ".atlas", 1.0f);
    if (catchHost) {
        catchHost->setPosition(Vec2(149, H - 381));
        catchHost->setAnimation(0, "1", true);
        L->addChild(catchHost);
    }

    Sprite* picture = frameSprite(formatName("catch_a_%d.png", v));
    picture->setPosition(Vec2(651, H - 291));
    L->addChild(picture);

    for (int card = 0; card < 4; ++card) {
        char letters[2] = {'b', 'c'};
        int numbers[3] = {1, 2, 3};
        shuffleWithRand(letters, 2);
        shuffleWithRand(numbers, 3);
        for (char letter : letters) {
            for (int number : numbers) {
                Sprite* flash = frameSprite(formatName("catch_%c_%d.png", letter, number));
                flash->setOpacity(0);
                L->addChild(flash);
                flashSprites.pushBack(flash);
            }
        }
    }

    cardMenu = Menu::create();
    cardMenu->setAnchorPoint(Vec2(0, 0));
    cardMenu->setPosition(Vec2(0, 0));
    cardMenu->setEnabled(false);
    L->addChild(cardMenu);

    addCards(v);

    const Vec2 places[4] = {{499, H - 189}, {815, H - 189}, {499, H - 396}, {815, H - 396}};
    shuffleWithRand(cards.rawMutable());
    for (size_t j = 0; j < cards.size() && j < 4; ++j) {
        cards[j]->setPosition(places[j]);
        cards[j]->setVisible(false);
    }

    for (int j = 0; j < 4; ++j)
        runAction(Sequence::create(DelayTime::create(t + 0.2f * static_cast<float>(j)),
                                   CallFunc::create([this, j] { shuffleAnimation(j, kShuffleSteps); })));
    playEffectDelayed(gamePath + "snd_suffle.mp3", t);
}

void GameTavo01_07::addCards(int variant) {
    auto addCard = [this](char letter, int number, int tag) {
        auto* card = new MyMenuItem(formatName("catch_%c_%d.png", letter, number),
                                    [this](Ref* sender) { callBack(dynamic_cast<Node*>(sender)); });
        card->setSoundEnable(true);
        card->setTag(tag);
        cardMenu->addChild(card);
        cards.pushBack(card);
    };
    // The single card of its letter is the right one.
    const char single = variant == 1 ? 'b' : 'c';
    const char triple = variant == 1 ? 'c' : 'b';
    int singleNumbers[3] = {1, 2, 3};
    int tripleNumbers[3] = {1, 2, 3};
    shuffleWithRand(singleNumbers, 3);
    shuffleWithRand(tripleNumbers, 3);
    if (variant == 1) addCard(single, singleNumbers[0], kTagRightCard);
    for (int number : tripleNumbers) addCard(triple, number, kTagWrongCard);
    if (variant != 1) addCard(single, singleNumbers[0], kTagRightCard);
}

void GameTavo01_07::shuffleAnimation(int card, int step) {
    if (card < 0 || static_cast<size_t>(card) >= cards.size()) return;
    MyMenuItem* item = cards[static_cast<size_t>(card)];
    const size_t first = static_cast<size_t>(card * kFlashPerCard);
    if (step == kShuffleSteps) {
        for (size_t k = 0; k < kFlashPerCard && first + k < flashSprites.size(); ++k)
            flashSprites[first + k]->setPosition(item->getPosition());
    } else if (step == 0) {
        item->setVisible(true);
        if (card == 3) {
            for (Sprite* flash : flashSprites) {
                flash->stopAllActions();
                flash->removeFromParent();
            }
            flashSprites.clear();
            if (cardMenu) cardMenu->setEnabled(true);
            playEffect(gamePath + "narr_1.mp3");
        }
        return;
    } else {
        const size_t place = first + static_cast<size_t>((kShuffleSteps - step) % kFlashPerCard);
        if (place < flashSprites.size())
            flashSprites[place]->runAction(Sequence::create(FadeIn::create(kFlashStep), FadeOut::create(kFlashStep)));
    }
    runAction(Sequence::create(DelayTime::create(kFlashStep),
                               CallFunc::create([this, card, step] { shuffleAnimation(card, step - 1); })));
}

void GameTavo01_07::callBack(Node* sender) {
    if (!sender) return;
    switch (sender->getTag()) {
        case kTagWrongCard:
        case kTagRightCard:
            // The pause menu does not cover the cards; a tap under it must not play on.
            if (isPauseMenu) return;
            tapCard(sender, sender->getTag() == kTagRightCard);
            break;
        case kTagStageFinished: finishStage(); break;
        default: break;
    }
}

void GameTavo01_07::flashMark(const char* frame, const Vec2& at, int tag, bool right) {
    Layer* L = currentLayer();
    if (!L) return;
    Sprite* mark = frameSprite(frame);
    mark->setPosition(at);
    mark->setOpacity(0);
    mark->setTag(tag);
    L->addChild(mark, 100);
    if (right)
        mark->runAction(Sequence::create(FadeIn::create(0.5f), DelayTime::create(1.0f), FadeOut::create(0.5f),
                                         RemoveSelf::create()));
    else
        mark->runAction(Sequence::create(FadeIn::create(0.2f), DelayTime::create(0.5f), FadeOut::create(0.2f),
                                         DelayTime::create(0.1f), RemoveSelf::create()));
}

void GameTavo01_07::tapCard(Node* card, bool right) {
    if (!right) {
        playEffect("sound/game_base_6.mp3");
        flashMark("x.png", card->getPosition(), -1, false);
        return;
    }
    if (cardMenu) cardMenu->setEnabled(false);
    if (catchHost) {
        catchHost->setToSetupPose();
        catchHost->setAnimation(10, "2", false);
    }
    playEffect(gamePath + "snd_succes.mp3");
    playEffect("sound/character/tavo_smile.mp3");
    flashMark("o.png", card->getPosition(), -1, true);
    Node* finished = Node::create();
    finished->setTag(kTagStageFinished);
    callBack(finished);
}

void GameTavo01_07::finishStage() {
    const float W = visibleSize.width;
    const float H = visibleSize.height;
    const int finished = stageIndex;
    Layer* L = currentLayer();
    if (!L) return;
    if (kindOf(finished) == kCardKind) {
        if (cardMenu) cardMenu->setEnabled(false);
    } else {
        playEnable = false;
    }
    if (Node* bubble = L->getChildByTag(kTagBubble))
        bubble->runAction(Sequence::create(DelayTime::create(1.0f),
                                           CallFuncN::create([this](Node* n) { fadeAll(n, true, 1.0f); })));
    playEffectDelayed("sound/game_base_7.mp3", 2.0f);
    if (BlingBling* field = BlingBling::create(Size(W * 0.8f, H * 0.8f), BlingBling::kTwinkle, 1.5f, 2.0f, true)) {
        field->setAnchorPoint(Vec2(0.5f, 0.5f));
        field->setPosition(Vec2(W / 2, H / 2));
        L->addChild(field, 10);
    }

    stageIndex += 1;
    if (finished == kStageCount - 1) {
        runAction(Sequence::create(DelayTime::create(5.0f), CallFunc::create([this] { endGame(); })));
        return;
    }
    L->runAction(Sequence::create(DelayTime::create(kLeaveAfter), MoveBy::create(kSlide, Vec2(-W, 0)),
                                  CallFunc::create([this, finished] { forgetLayer(finished); }), RemoveSelf::create()));
    if (Layer* next = getLayer(stageIndex))
        next->runAction(Sequence::create(DelayTime::create(kBuildNextAfter), CallFunc::create([this] { makeBg(); }),
                                         DelayTime::create(kSlideNextAfter), MoveBy::create(kSlide, Vec2(-W, 0))));
}

void GameTavo01_07::forgetLayer(int stage) {
    Layer* layer = getLayer(stage);
    if (!layer) return;
    // Pointers into the layer go with it.
    if (catchHost && catchHost->getParent() == layer) catchHost = nullptr;
    if (cardMenu && cardMenu->getParent() == layer) cardMenu = nullptr;
    layers[static_cast<size_t>(stage)] = nullptr;
}

// ---------------------------------------------------------------- colour and animal

void GameTavo01_07::makeSecondBg() {}

void GameTavo01_07::makeThirdBg() {}

void GameTavo01_07::setShadowOpacity(Node*, float) {}

Vec2 GameTavo01_07::pickPoint(const SkeletonNode* character) const { return character->getPosition(); }

Vec2 GameTavo01_07::pickPointOnScreen(size_t index) const {
    if (index >= characters.size()) return Vec2();
    SkeletonNode* c = characters[index];
    const Vec2 p = pickPoint(c);
    return c->getParent() ? c->getParent()->convertToWorldSpace(p) : p;
}

// ---------------------------------------------------------------- touches

bool GameTavo01_07::onTouchBegan(Touch* touch, Event*) {
    if (touch->getId() != 0) return false;
    touchPoint = touch->getLocation();
    // The cards have their own menu.
    if (kindOf(stageIndex) == kCardKind) return false;
    playGame(0);
    return true;
}

void GameTavo01_07::onTouchMoved(Touch* touch, Event*) {
    touchPoint = touch->getLocation();
    playGame(1);
}

void GameTavo01_07::onTouchEnded(Touch* touch, Event*) {
    touchPoint = touch->getLocation();
    playGame(2);
}

void GameTavo01_07::onTouchCancelled(Touch* touch, Event*) {
    touchPoint = touch->getLocation();
    // A lost touch judges nothing; it only lets go of the selection.
    if (playEnable) clearSelection();
}

void GameTavo01_07::playGame(int) {}

void GameTavo01_07::clearSelection() {}

void GameTavo01_07::endGame() {
    Sprite* picture = Sprite::create(gamePath + "ed.jpg");
    initEndingScene(picture, nullptr, "");
}
