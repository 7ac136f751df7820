/*
 * Runs a series of find-the-odd-one-out stages, each on its own layer: cards after a shuffle, then
 * characters or animals, where one of four differs. Cards answer through a menu, while characters
 * and animals answer through touches that playGame turns into a selection and judges. Either way a
 * right answer reaches callBack with the finish tag, and finishStage moves stageIndex on, then
 * times the building and sliding of the next layer. Most steps find their layer through
 * stageIndex, so whatever belongs to the finished stage must be fetched or added before that index
 * changes.
 */
#include "GameTavo01_07.h"

#include <cstdlib>
#include <utility>

#include "MyMenuItem.h"
#include "RandomGenerator.h"
#include "RandomSeed.h"
#include "ToolTipNode.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

namespace {
const char* const kFolder = "game_Tavo01_07/";
// Two letters times three numbers give the six pictures that flicker over one card place.
constexpr int kFlashPerCard = 6;
// At kFlashStep seconds a step, one card's shuffle lasts 20 * 0.05 = 1 second.
constexpr int kShuffleSteps = 20;
constexpr float kFlashStep = 0.05f;
constexpr float kSlide = 1.0f;
// The next two delays must add up to this one (3 + 2 = 5), so that the old layer leaves and the
// new one enters in the same second.
constexpr float kLeaveAfter = 5.0f;
constexpr float kBuildNextAfter = 3.0f;
constexpr float kSlideNextAfter = 2.0f;
}  // namespace

Scene* GameTavo01_07::createScene() { return sceneOf<GameTavo01_07>(); }

GameTavo01_07* GameTavo01_07::create() { return createGame<GameTavo01_07>(); }

GameTavo01_07::~GameTavo01_07() = default;

bool GameTavo01_07::init() {
    itemCount = 0;
    gamePath = kFolder;
    if (!GameScene::init()) return false;
    // Reseeding comes before addInfo, which makes the first random draws of the game.
    RandomSeed::reseed();

    listenForTouches();

    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

// Entries 2 * kind and 2 * kind + 1 hold the two variants of one kind. Swapping only inside a pair
// makes both variants of a kind turn up once, in random order; for kind 1 the swap exchanges
// entries 2 and 3.
void GameTavo01_07::addInfo() {
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(gamePath + "data_item.plist");
    variants = {1, 2, 1, 2, 1, 2};
    for (size_t kind = 0; kind < 3; ++kind)
        if (RandomGenerator::below(2) == 1) std::swap(variants[2 * kind], variants[2 * kind + 1]);
}

// Picks the entry of variants by integer division, offset by the pair of the kind: card stage 0
// reads entry 0, and a colour stage 4 would read 3 / 2 + 2 = 3. A stage out of range gets variant
// 1, so the array is not read past its end.
int GameTavo01_07::variantOf(int stage) const {
    if (stage < 0 || stage >= kStageCount) return 1;
    switch (kindOf(stage)) {
        case kCardKind: return variants[static_cast<size_t>(stage / 2)];
        case kColourKind: return variants[static_cast<size_t>((stage - 1) / 2 + 2)];
        default: return variants[static_cast<size_t>((stage - 2) / 2 + 4)];
    }
}

// Gives null for a stage out of range, which includes the index reached after the last stage, and
// for a layer that forgetLayer has dropped. Callers have to check.
Layer* GameTavo01_07::getLayer(int stage) const {
    return stage >= 0 && stage < kStageCount ? layers[static_cast<size_t>(stage)] : nullptr;
}

Layer* GameTavo01_07::currentLayer() const { return getLayer(stageIndex); }

void GameTavo01_07::gameBegin() {
    initGame();
    makeFirstBg();
}

// Layers start one screen width to the right and finishStage moves them left by that width, so a
// waiting layer can be filled out of sight. Only layer 0 starts on screen. This must run before
// makeFirstBg, which needs a current layer.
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

// Called from the timer in finishStage, when stageIndex already names the stage to build.
void GameTavo01_07::makeBg() {
    switch (kindOf(stageIndex)) {
        case kCardKind: makeFirstBg(); break;
        case kColourKind: makeSecondBg(); break;
        default: makeThirdBg(); break;
    }
}

// Card stages are switched through their menu, the other kinds through playEnable, which playGame
// checks. The kind is taken at the time of the call, so a delayed call acts on the stage current
// by then.
void GameTavo01_07::setPlayEnable(bool flag) {
    if (kindOf(stageIndex) == kCardKind) {
        if (cardMenu) cardMenu->setEnabled(flag);
    } else {
        playEnable = flag;
    }
}

// The zero-length fade hides the bubble at once and the one-second fade after the delay brings it
// in. The tag is how finishStage finds the bubble again to fade it out.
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
    // A later card stage is built 3 seconds before its layer comes to rest (2 of waiting, 1 of
    // sliding), so its shuffle starts just as it arrives. The first stage has no slide to wait
    // for.
    const float t = stageIndex == 0 ? 2.0f : 3.0f;

    // shuffleAnimation finds pictures and cards by index, so leftovers from an earlier card stage
    // would shift every lookup.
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

    // Adds the flicker pictures in blocks of six, so card c owns places 6c to 6c + 5 of
    // flashSprites; card 2 has 12 to 17. shuffleAnimation relies on this layout. They start
    // transparent and get their position later.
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
    // Stays off until the last card is revealed, so no card can be tapped during the shuffle.
    cardMenu->setEnabled(false);
    L->addChild(cardMenu);

    addCards(v);

    const Vec2 places[4] = {{499, H - 189}, {815, H - 189}, {499, H - 396}, {815, H - 396}};
    // Only the order of the list is shuffled, and with it the place each card gets below. Tags
    // travel with the cards, so the right answer lands on a random place.
    shuffleWithRand(cards.rawMutable());
    for (size_t j = 0; j < cards.size() && j < 4; ++j) {
        cards[j]->setPosition(places[j]);
        cards[j]->setVisible(false);
    }

    // Four timer chains start 0.2 seconds apart. As each lasts about a second, card 3 is the last
    // to finish, at about t + 1.6, and its final step can clean up for the others.
    for (int j = 0; j < 4; ++j)
        runAction(Sequence::create(DelayTime::create(t + 0.2f * static_cast<float>(j)),
                                   CallFunc::create([this, j] { shuffleAnimation(j, kShuffleSteps); })));
    playEffectDelayed(gamePath + "snd_suffle.mp3", t);
}

// Makes one right card of one letter and three wrong cards of the other, the three with different
// numbers. It needs cardMenu to exist and leaves position and visibility to makeFirstBg.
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
    // The b cards are added before the c cards in both variants, so the single card goes in first
    // for variant 1 and last for variant 2.
    if (variant == 1) addCard(single, singleNumbers[0], kTagRightCard);
    for (int number : tripleNumbers) addCard(triple, number, kTagWrongCard);
    if (variant != 1) addCard(single, singleNumbers[0], kTagRightCard);
}

// One step of a card's shuffle, counting down and scheduling the next step itself. The first step
// moves the six pictures onto the card's place, steps 19 to 1 flash one picture each, and step 0
// shows the card and ends the chain. A card index outside the list ends it at once.
void GameTavo01_07::shuffleAnimation(int card, int step) {
    if (card < 0 || static_cast<size_t>(card) >= cards.size()) return;
    MyMenuItem* item = cards[static_cast<size_t>(card)];
    const size_t first = static_cast<size_t>(card * kFlashPerCard);
    if (step == kShuffleSteps) {
        for (size_t k = 0; k < kFlashPerCard && first + k < flashSprites.size(); ++k)
            flashSprites[first + k]->setPosition(item->getPosition());
    } else if (step == 0) {
        item->setVisible(true);
        // Card 3 started last, so the flickering of the other cards is over and the pictures of
        // all four can go. Only now does the menu accept taps.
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
        // Walks round the card's block of six: step 19 flashes place 1, step 14 gives 6 % 6 = 0,
        // and step 13 is at place 1 again.
        const size_t place = first + static_cast<size_t>((kShuffleSteps - step) % kFlashPerCard);
        if (place < flashSprites.size())
            flashSprites[place]->runAction(Sequence::create(FadeIn::create(kFlashStep), FadeOut::create(kFlashStep)));
    }
    runAction(Sequence::create(DelayTime::create(kFlashStep),
                               CallFunc::create([this, card, step] { shuffleAnimation(card, step - 1); })));
}

// Shared entry for tapped cards and for nodes that merely carry the finish tag. Other tags and a
// null sender are ignored.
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
    Sprite* mark = addHiddenMark(frame, at, L, 100);
    mark->setTag(tag);
    if (right) {
        // A mark that carries the finish tag hands it on as it appears.
        FiniteTimeAction* handOn = tag == kTagStageFinished
                                       ? static_cast<FiniteTimeAction*>(CallFuncN::create([this](Node* n) { callBack(n); }))
                                       : DelayTime::create(0.0f);
        mark->runAction(Sequence::create(handOn, FadeIn::create(0.5f), DelayTime::create(1.0f), FadeOut::create(0.5f),
                                         RemoveSelf::create()));
    } else {
        mark->runAction(wrongMarkFlash());
    }
}

// A wrong card only gets a sound and a mark, and the menu stays on for another try. A right card
// ends the stage.
void GameTavo01_07::tapCard(Node* card, bool right) {
    if (!right) {
        playEffect("sound/game_base_6.mp3");
        flashMark("x.png", card->getPosition(), -1, false);
        return;
    }
    // Switched off first, so a second tap on the right card cannot finish the stage twice and skip
    // the next one.
    if (cardMenu) cardMenu->setEnabled(false);
    if (catchHost) {
        catchHost->setToSetupPose();
        // Plays on track 10, apart from the idle loop on track 0.
        catchHost->playOnce(10, "2");
    }
    playEffect(gamePath + "snd_succes.mp3");
    playEffect("sound/character/tavo_smile.mp3");
    // Has to come before callBack below: flashMark asks for the current layer, and callBack moves
    // stageIndex on, which would put the mark on the next layer.
    flashMark("o.png", card->getPosition(), -1, true);
    // This node is never added to a layer; it only carries the tag into callBack, which uses it
    // before returning.
    Node* finished = Node::create();
    finished->setTag(kTagStageFinished);
    callBack(finished);
}

// Stops input, celebrates and starts the change of layers. Counted from here, the next stage is
// built at 3 seconds, both layers slide from 5 to 6, and then the old one is removed.
void GameTavo01_07::finishStage() {
    const float W = visibleSize.width;
    // Kept because stageIndex changes below, while the delayed forgetLayer still needs the old
    // number.
    const int finished = stageIndex;
    Layer* L = currentLayer();
    if (!L) return;
    if (kindOf(finished) == kCardKind) {
        if (cardMenu) cardMenu->setEnabled(false);
    } else {
        playEnable = false;
    }
    fadeAllLater(L->getChildByTag(kTagBubble), 1.0f, true, 1.0f);
    celebrateTurn(L);

    // Moves on at once, not when the slide ends, so makeBg and the other delayed calls see the new
    // stage. L was fetched earlier and still points to the old layer.
    stageIndex += 1;
    // After the last stage there is no layer to slide in, so the old one stays on screen until the
    // ending.
    if (finished == kStageCount - 1) {
        runAction(Sequence::create(DelayTime::create(5.0f), CallFunc::create([this] { endGame(); })));
        return;
    }
    // forgetLayer runs before RemoveSelf because it compares parents, which needs the layer and
    // its children still in place.
    L->runAction(Sequence::create(DelayTime::create(kLeaveAfter), MoveBy::create(kSlide, Vec2(-W, 0)),
                                  CallFunc::create([this, finished] { forgetLayer(finished); }), RemoveSelf::create()));
    if (Layer* next = getLayer(stageIndex))
        next->runAction(Sequence::create(DelayTime::create(kBuildNextAfter), CallFunc::create([this] { makeBg(); }),
                                         DelayTime::create(kSlideNextAfter), MoveBy::create(kSlide, Vec2(-W, 0))));
}

// The next stage is built about 3 seconds before the old layer goes, so catchHost and cardMenu may
// already belong to a newer layer. Comparing the parent clears them only if they sit in the layer
// being removed.
void GameTavo01_07::forgetLayer(int stage) {
    Layer* layer = getLayer(stage);
    if (!layer) return;
    // Pointers into the layer go with it.
    if (catchHost && catchHost->getParent() == layer) catchHost = nullptr;
    if (cardMenu && cardMenu->getParent() == layer) cardMenu = nullptr;
    layers[static_cast<size_t>(stage)] = nullptr;
}

// ---------------------------------------------------------------- colour and animal

void GameTavo01_07::makeSecondBg() {
    const float W = visibleSize.width;
    const float H = visibleSize.height;
    Layer* L = currentLayer();
    if (!L) return;
    // F is the group of the single right character, and G is the other group, which supplies the
    // three wrong ones.
    const int F = variantOf(stageIndex);
    const int G = F == 1 ? 2 : 1;

    characters.clear();
    selectedIndex = -1;
    playEnable = false;
    playEffectDelayed(gamePath + "narr_2.mp3", 4.0f);
    addBubble(L, "tooltip2", 3.0f);
    if (Sprite* back = Sprite::create(gamePath + "color_bg.jpg")) {
        back->setAnchorPoint(Vec2(0, 0));
        L->addChild(back);
    }

    char letters[4] = {'a', 'b', 'c', 'd'};
    shuffleWithRand(letters, 4);
    // A character whose skeleton cannot be created is left out, so later loops go by the size of
    // the list and not by a fixed four.
    auto addCharacter = [&](int group, char letter, int tag) {
        const std::string stem = formatName("%scolor_%d_%c", gamePath.c_str(), group, letter);
        SkeletonNode* c = SkeletonNode::createWithFile(stem + ".json", stem + ".atlas", 1.0f);
        if (!c) return;
        c->setTag(tag);
        c->setAnimation(0, "1", true);
        L->addChild(c);
        characters.pushBack(c);
    };
    // The right character takes the first shuffled letter and the wrong ones share the second, so
    // it differs from them in letter as well as in group.
    addCharacter(F, letters[0], kTagRightCharacter);
    for (int k = 0; k < 3; ++k) addCharacter(G, letters[1], kTagWrongCharacter);

    shuffleWithRand(characters.rawMutable());
    // Shuffled apart from the characters, so the order of arrival tells nothing about which one is
    // right.
    float delays[4] = {0.0f, 0.1f, 0.2f, 0.3f};
    shuffleWithRand(delays, 4);
    const Vec2 places[4] = {{315, H - 182}, {743, H - 182}, {315, H - 454}, {743, H - 454}};
    for (size_t i = 0; i < characters.size() && i < 4; ++i) {
        SkeletonNode* c = characters[i];
        // They fly in from the top right corner, growing from nothing and fading in on the way to
        // their places.
        c->setPosition(Vec2(W, H));
        c->setScale(0);
        c->setOpacity(0);
        c->runAction(Sequence::create(DelayTime::create(3.0f + delays[i]),
                                      Spawn::create(MoveTo::create(1.0f, places[i]), FadeIn::create(1.0f),
                                                    ScaleTo::create(1.0f, 1.0f))));
    }
    // The latest arrival starts at 3 + 0.3 seconds and flies for 1, so touches open at 4.3, when
    // the last character has landed.
    runAction(Sequence::create(DelayTime::create(4.3f), CallFunc::create([this] { setPlayEnable(true); })));
}

void GameTavo01_07::makeThirdBg() {
    Layer* L = currentLayer();
    if (!L) return;
    const int V = variantOf(stageIndex);

    characters.clear();
    playEnable = false;
    selectedIndex = -1;
    addBubble(L, "tooltip3", 3.0f);
    if (Sprite* back = Sprite::create(formatName("%sanimal_bg_%d.jpg", gamePath.c_str(), V))) {
        back->setAnchorPoint(Vec2(0, 0));
        L->addChild(back);
    }

    char groupA[3] = {'a', 'b', 'c'};
    char groupB[3] = {'d', 'e', 'f'};
    shuffleWithRand(groupA, 3);
    shuffleWithRand(groupB, 3);
    // The single animal of the smaller group is the one that is different.
    auto addAnimal = [&](char letter, int tag) {
        const std::string stem = formatName("%sanimal_%c", gamePath.c_str(), letter);
        SkeletonNode* animal = SkeletonNode::createWithFile(stem + ".json", stem + ".atlas", 1.0f);
        if (!animal) return;
        animal->setAnimation(0, "1", true);
        animal->setTag(tag);
        L->addChild(animal);
        // This hidden picture is never shown; pickPoint reads its height to find the middle of the
        // animal.
        Sprite* still = frameSprite(formatName("animal_%c_full.png", letter));
        still->setVisible(false);
        animal->addChild(still, 0, kTagStillPicture);
        characters.pushBack(animal);
    };
    // Variant 1 takes three animals from a to c and one from d to f; variant 2 does the reverse.
    // The total is four either way, and the group that gives three is the wrong one.
    const int fromA = V == 1 ? 3 : 1;
    const int fromB = V == 2 ? 3 : 1;
    for (int k = 0; k < fromA; ++k) addAnimal(groupA[k], fromA == 3 ? kTagWrongCharacter : kTagRightCharacter);
    for (int k = 0; k < fromB; ++k) addAnimal(groupB[k], fromB == 3 ? kTagWrongCharacter : kTagRightCharacter);

    shuffleWithRand(characters.rawMutable());
    for (size_t j = 0; j < characters.size() && j < 4; ++j) placeAnimal(characters[j], static_cast<int>(j), V);

    // The moment the last animal lands. It starts at 3 + 0.2 * 3 = 3.6 and travels 1.5 seconds in
    // variant 1 or 2.5 in variant 2, giving 5.1 and 6.1. A change to the moves in placeAnimal has
    // to be carried over here.
    const float D = V == 1 ? 5.1f : 6.1f;
    runAction(Sequence::create(DelayTime::create(D), CallFunc::create([this] { setPlayEnable(true); })));
    playEffectDelayed(formatName("%ssnd_layer_%d.mp3", gamePath.c_str(), V), 3.0f);
    playEffectDelayed(gamePath + "narr_3.mp3", D);
}

// Sends animal j out of the background to its place in the bottom row, 0.2 seconds after the one
// before. j must be 0 to 3, as it indexes the start points. The shadow is off during the journey
// and returns on landing.
void GameTavo01_07::placeAnimal(SkeletonNode* animal, int j, int V) {
    const float W = visibleSize.width;
    const float H = visibleSize.height;
    Layer* L = currentLayer();
    const float fj = static_cast<float>(j);
    // Gives 6, 4, 2, 0, leaving a free level above each animal for its own cover piece at z + 1.
    // Animal 1 at 4 is hidden behind its cover at 5, while animal 0 at 6 stays in front of both.
    const int z = 6 - 2 * j;
    const float K = 3.0f + 0.2f * fj;
    const Vec2 finalPlace(212 + 200 * fj, H - 564);
    animal->setLocalZOrder(z);
    auto shadowOff = CallFuncN::create([this](Node* n) { setShadowOpacity(n, 0.0f); });
    auto shadowOn = CallFuncN::create([this](Node* n) { setShadowOpacity(n, 1.0f); });
    Sprite* front = nullptr;
    if (V == 1) {
        const Vec2 starts[4] = {{482, H - 220}, {542, H - 220}, {482, H - 180}, {542, H - 180}};
        animal->setPosition(starts[j]);
        animal->setScale(0.1f);
        animal->runAction(Sequence::create(
            DelayTime::create(K), shadowOff,
            Spawn::create(MoveTo::create(1.0f, Vec2(W / 2, H - 350)), ScaleTo::create(1.0f, 0.6f)),
            Spawn::create(JumpTo::create(0.5f, finalPlace, 200, 1), ScaleTo::create(0.5f, 1.0f)), shadowOn));
        front = frameSprite("animal_bg_1_1.png");
        front->setPosition(Vec2(511, H - 359.5f));
        // The cover goes as the first move ends and the jump begins, so the animal comes out in
        // front of the scenery.
        front->runAction(Sequence::create(DelayTime::create(K + 1.0f), RemoveSelf::create()));
    } else {
        animal->setPosition(Vec2(900, H - 110));
        animal->setScale(0.05f);
        auto step = [](float d, const Vec2& to, float scale) {
            return Spawn::create(MoveTo::create(d, to), ScaleTo::create(d, scale));
        };
        animal->runAction(Sequence::create(
            {DelayTime::create(K), shadowOff, step(0.2f, Vec2(880, H - 130), 0.1f), step(0.3f, Vec2(860, H - 190), 0.15f),
             step(0.5f, Vec2(740, H - 250), 0.2f), step(0.5f, Vec2(810, H - 205), 0.5f), step(1.0f, finalPlace, 1.0f),
             shadowOn}));
        front = frameSprite("animal_bg_2_1.png");
        front->setPosition(Vec2(772.5f, H - 311.5f));
        // The first four moves take 0.2 + 0.3 + 0.5 + 0.5 = 1.5 seconds, so the cover goes just as
        // the last move to the final place starts.
        front->runAction(Sequence::create(DelayTime::create(K + 1.5f), RemoveSelf::create()));
    }
    if (L) L->addChild(front, z + 1);
}

// Takes a plain Node because it is called from node actions. A node that is no skeleton, or has no
// slot named shadow, is logged and left alone. alpha runs from 0 for hidden to 1 for full.
void GameTavo01_07::setShadowOpacity(Node* node, float alpha) {
    auto* skeleton = dynamic_cast<SkeletonNode*>(node);
    skeleton::Slot* slot = skeleton ? skeleton->findSlot("shadow") : nullptr;
    if (!slot) {
        log("setShadowOpacity: no shadow slot to set");
        return;
    }
    slot->color.a = alpha;
}

// Works in the coordinates of the layer. The characters of the colour stage have no still picture,
// so their own position is used.
Vec2 GameTavo01_07::pickPoint(const SkeletonNode* character) const {
    Vec2 p = character->getPosition();
    // An animal is picked at the middle of its body, not at its feet.
    if (Node* still = character->getChildByTag(kTagStillPicture)) p.y += still->getContentSize().height / 2;
    return p;
}

// An index outside the list gives the point (0, 0).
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

// Once a right answer is judged playEnable is false, so the chosen character keeps its larger
// size.
void GameTavo01_07::abandonTouch() {
    // A lost touch judges nothing; it only lets go of the selection.
    if (playEnable) clearSelection();
}

// Takes a point in layer coordinates and returns the first character in list order within
// kPickReach, the limit included, or -1. Where two are in reach, the earlier one wins even if the
// other is nearer.
int GameTavo01_07::characterNear(const Vec2& point) const {
    for (size_t i = 0; i < characters.size(); ++i)
        if (pickPoint(characters[i]).distance(point) <= kPickReach) return static_cast<int>(i);
    return -1;
}

// Phase 0 starts a selection, phase 1 lets it follow the finger, and any other phase judges it.
// Nothing happens while play is off or the pause menu is open.
void GameTavo01_07::playGame(int phase) {
    if (!playEnable || isPauseMenu) return;
    Layer* L = currentLayer();
    // Characters are placed in the layer, so the screen point is converted before distances are
    // measured.
    const Vec2 P = L ? L->convertToNodeSpace(touchPoint) : touchPoint;
    if (phase == 0) {
        showEffect(touchPoint);
        // A new touch starts afresh: no choice left behind is judged by this one.
        clearSelection();
        const int k = characterNear(P);
        if (k == -1) return;
        playEffect("sound/snd_click.mp3");
        selectedIndex = k;
        characters[static_cast<size_t>(k)]->setScale(1.2f);
        return;
    }
    if (phase == 1) {
        // A drag may pick up a character even if the touch began on empty ground. Sliding off the
        // characters drops the selection, so letting go there judges nothing.
        const int k = characterNear(P);
        if (k == -1) {
            clearSelection();
            return;
        }
        // Still on the same character, so the click is not repeated with every small movement.
        if (k == selectedIndex) return;
        playEffect(gamePath + "snd_click.mp3");
        if (selectedIndex != -1) characters[static_cast<size_t>(selectedIndex)]->setScale(1.0f);
        SkeletonNode* c = characters[static_cast<size_t>(k)];
        c->setLocalZOrder(1);
        c->setScale(1.2f);
        selectedIndex = k;
        return;
    }
    judgeSelection();
}

// Does nothing for -1 or for an index beyond the present list, so it can be called without a
// selection.
void GameTavo01_07::clearSelection() {
    if (selectedIndex < 0 || static_cast<size_t>(selectedIndex) >= characters.size()) return;
    SkeletonNode* c = characters[static_cast<size_t>(selectedIndex)];
    c->setLocalZOrder(0);
    c->setScale(1.0f);
    selectedIndex = -1;
}

// A right choice closes play first, so no further touch is judged, and ends the stage through the
// finish tag on its mark. A wrong choice is released and play stays open for another try.
void GameTavo01_07::judgeSelection() {
    if (selectedIndex < 0 || static_cast<size_t>(selectedIndex) >= characters.size()) return;
    SkeletonNode* c = characters[static_cast<size_t>(selectedIndex)];
    if (c->getTag() == kTagRightCharacter) {
        playEnable = false;
        c->setAnimation(0, "2", true);
        playEffect(gamePath + "snd_succes.mp3");
        flashMark("o.png", pickPoint(c), kTagStageFinished, true);
        return;
    }
    c->setScale(1.0f);
    selectedIndex = -1;
    playEffect("sound/game_base_6.mp3");
    flashMark("x.png", pickPoint(c), -1, false);
}

// Reached 5 seconds after the last stage is finished, which leaves time for the celebration.
void GameTavo01_07::endGame() {
    Sprite* picture = Sprite::create(gamePath + "ed.jpg");
    initEndingScene(picture, nullptr, "");
}
