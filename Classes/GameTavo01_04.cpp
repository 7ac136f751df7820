/*
 * Runs a guessing game of five stages, each on its own layer, stacked so that an earlier stage
 * covers the later ones. makeBg builds the stage at stageIndex, and a tap on a face goes through
 * callBack to answerRight or answerWrong. A right answer raises the stencil, whose finished move
 * comes back through the same callBack into finishWipe. That advances stageIndex before the next
 * makeBg, so work that outlives a stage has to keep its own copy of the index. initGame must run
 * before makeBg, which needs the layers and the shuffled characters.
 */
#include "GameTavo01_04.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "BlingBling.h"
#include "MyMenuItem.h"
#include "RandomGenerator.h"
#include "RandomSeed.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/ClippingNode.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "services/EffectAudioEngine.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

namespace {
const char* const kFolder = "game_Tavo01_04/";

struct CharacterPoses {
    const char* key;
    float x1, fromTop1;  // pose 1: (x, H - fromTop)
    float x2, fromTop2;  // pose 2
};
// Six characters serve five stages, so each round leaves one of them out as an answer, though it
// can still turn up as a wrong face.
const CharacterPoses kCharacters[6] = {
    {"vesto", 247, 349, 247, 355}, {"tavo", 246, 317, 241, 326},  {"grum", 234, 331, 258, 335},
    {"kuno", 257, 326, 257, 325},  {"nessa", 254, 330, 241, 321}, {"zoppelle", 260, 327, 258, 325},
};

constexpr float kCurtainX = 252.f;
constexpr float kCurtainFromTop = 302.f;
// The shadow's place on the curtain, from the pose position.
const Vec2 kShadowOffset(-25.f, -47.f);
const float kFaceX[2] = {689.f, 897.f};
const float kFaceFromTop[2] = {158.f, 420.f};
constexpr float kWipeTime = 2.0f;
constexpr float kLaterStageDelay = 3.0f;

// A pair in random order: a draw of 0 or 1, swapped on 1.
void shufflePair(float (&pair)[2]) {
    if (RandomGenerator::below(2) == 1) std::swap(pair[0], pair[1]);
}
}  // namespace

Scene* GameTavo01_04::createScene() { return sceneOf<GameTavo01_04>(); }

GameTavo01_04* GameTavo01_04::create() { return createGame<GameTavo01_04>(); }

GameTavo01_04::~GameTavo01_04() = default;

bool GameTavo01_04::init() {
    // finishWipe ends the game when stageIndex reaches this number, so it has to agree with
    // kStageCount, which sizes the arrays.
    itemCount = 5;
    gamePath = kFolder;
    if (!GameScene::init()) return false;
    RandomSeed::reseed();
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(gamePath + "data_item.plist");
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(gamePath + "data_card.plist");
    initOpeningScene(nullptr, "");
    return true;
}

void GameTavo01_04::gameBegin() {
    initGame();
    makeBg();
    playEffectDelayed(gamePath + "narr.mp3", 2.0f);
}

void GameTavo01_04::initGame() {
    const float H = visibleSize.height;
    stageIndex = 0;
    for (int s = 0; s < kStageCount; ++s) {
        layers[s] = Layer::create();
        // Stage 0 gets z-order 5 and stage 4 gets 1, so a fading layer uncovers the stage that
        // follows it.
        addChild(layers[s], kStageCount - s);
    }
    characters.clear();
    for (const CharacterPoses& c : kCharacters)
        characters.pushBack(Tav4Info::create(c.key, Vec2(c.x1, H - c.fromTop1), Vec2(c.x2, H - c.fromTop2)));
    // The shuffled position is the stage number: stage s asks for characters[s], so no character
    // is asked for twice.
    shuffleWithRand(characters.rawMutable());
}

// With six characters an index of 5, reached after the last stage, still yields one; callers test
// kStageCount as well.
Tav4Info* GameTavo01_04::currentCharacter() const {
    if (stageIndex < 0 || static_cast<size_t>(stageIndex) >= characters.size()) return nullptr;
    return characters[static_cast<size_t>(stageIndex)];
}

void GameTavo01_04::makeBg() {
    const float H = visibleSize.height;
    const int s = stageIndex;
    Tav4Info* k = currentCharacter();
    if (s >= kStageCount || !k || !layers[s]) return;
    Layer* L = layers[s];

    Sprite* back = Sprite::create(gamePath + "bg.jpg");
    if (!back) back = Sprite::create();
    back->setAnchorPoint(Vec2(0, 0));
    L->addChild(back);

    // The stencil waits just below the curtain; rising, it erases the curtain from the bottom.
    Sprite* stencil = frameSprite("c_1.png");
    stencil->setPosition(Vec2(kCurtainX, H - kCurtainFromTop - stencil->getContentSize().height));
    wipeStencils[s] = stencil;
    ClippingNode* clipper = ClippingNode::create(stencil);
    clipper->setAnchorPoint(Vec2(0, 0));
    clipper->setPosition(Vec2(0, 0));
    clipper->setInverted(true);
    clipper->setAlphaThreshold(0.0f);
    back->addChild(clipper, 1);

    Sprite* curtain = frameSprite("c_1.png");
    curtain->setPosition(Vec2(kCurtainX, H - kCurtainFromTop));
    clipper->addChild(curtain, 0, kTagCurtain);
    curtains[s] = curtain;

    // The pose is 1 or 2 and picks position, skeleton and shadow together: tavo in pose 2 stands
    // at (241, H - 326) with tavo2.json and tavo2_shadow.png.
    const int pose = RandomGenerator::belowInt(2) + 1;
    const Vec2& at = k->positionOf(pose);
    const std::string stem = formatName("%s%s%d", gamePath.c_str(), k->name.c_str(), pose);
    skeleton = SkeletonNode::createWithFile(stem + ".json", stem + ".atlas", 1.0f);
    if (skeleton) {
        skeleton->setPosition(at);
        // The character lies at z-order 0, under the clipper at 1, and shows as the curtain is
        // wiped away. It gets no animation until finishWipe.
        back->addChild(skeleton);
    }

    Sprite* shadow = frameSprite(formatName("%s%d_shadow.png", k->name.c_str(), pose));
    shadow->setPosition(at + kShadowOffset);
    // As a child of the curtain the shadow takes its position in the curtain's space, and is
    // clipped and hidden along with it.
    clipper->getChildByTag(kTagCurtain)->addChild(shadow);

    float xs[2] = {kFaceX[0], kFaceX[1]};
    float ys[2] = {H - kFaceFromTop[0], H - kFaceFromTop[1]};
    // Columns and rows are swapped independently, which can bring the right face to any corner:
    // with only xs swapped it sits at (897, H - 158).
    shufflePair(xs);
    shufflePair(ys);

    std::vector<std::string> keys;
    for (const CharacterPoses& c : kCharacters) keys.push_back(c.key);
    shuffleWithRand(keys);
    // The right name goes in first, so its index 0 equals kTagRightFace; three different others
    // follow from the shuffled keys.
    std::vector<std::string> choices = {k->name};
    for (const std::string& key : keys) {
        if (choices.size() == 4) break;
        if (key != k->name) choices.push_back(key);
    }

    answerMenu = Menu::create();
    answerMenu->setAnchorPoint(Vec2(0, 0));
    answerMenu->setPosition(Vec2(0, 0));
    answerMenu->setEnabled(false);
    back->addChild(answerMenu);
    // A later stage is built 2 s before the old layer starts its 1 s fade, so its faces answer
    // after 3 s, when the old picture is gone.
    runAction(Sequence::create(DelayTime::create(s == 0 ? 0.f : kLaterStageDelay),
                               CallFunc::create([this] { setMenuEnable(true); })));

    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            const int tag = 2 * i + j;
            auto* face = new MyMenuItem(formatName("a_%s.png", choices[static_cast<size_t>(tag)].c_str()),
                                        [this](Ref* sender) { callBack(sender); });
            face->setPosition(Vec2(xs[i], ys[j]));
            answerMenu->addChild(face, 0, tag);
        }
    }
}

void GameTavo01_04::setMenuEnable(bool enable) {
    if (answerMenu) answerMenu->setEnabled(enable);
}

// Receives both the tapped faces, tagged 0 to 3, and the risen stencil, tagged 10. The wipe's end
// is handled ahead of the pause test since it is reported once, and the stage could not go on
// without it.
void GameTavo01_04::callBack(Ref* sender) {
    auto* node = dynamic_cast<Node*>(sender);
    if (!node) return;
    const int tag = node->getTag();
    if (tag == kTagWipeDone) {
        finishWipe();
        return;
    }
    // A face held down while the pause menu opened must not answer behind it.
    if (isPauseMenu) return;
    if (tag == kTagRightFace)
        answerRight(node);
    else if (tag >= 1 && tag <= 3)
        answerWrong(node);
}

Sprite* GameTavo01_04::addMark(const char* frame, Node* button) {
    // The button's position can be used in the layer as it is, because menu and background both
    // sit at the layer's origin.
    return addHiddenMark(frame, button->getPosition(), layers[stageIndex], 1);
}

void GameTavo01_04::answerWrong(Node* button) {
    if (Sprite* stencil = wipeStencils[stageIndex].get()) {
        stencil->runAction(wrongShake());
    }
    playEffect("sound/game_base_6.mp3");
    setMenuEnable(false);
    addMark("b_2.png", button)->runAction(wrongMarkFlash([this] { setMenuEnable(true); }));
}

void GameTavo01_04::answerRight(Node* button) {
    setMenuEnable(false);
    playEffect(gamePath + "snd_succes.mp3");
    addMark("b_1.png", button)->runAction(FadeIn::create(0.5f));
    Sprite* stencil = wipeStencils[stageIndex].get();
    if (!stencil) return;
    stencil->setTag(kTagWipeDone);
    // Rising by its own height undoes the offset given in makeBg, so the stencil ends exactly over
    // the curtain.
    stencil->runAction(Sequence::create(MoveBy::create(kWipeTime, Vec2(0, stencil->getContentSize().height)),
                                        CallFuncN::create([this](Node* n) { callBack(n); })));
}

void GameTavo01_04::finishWipe() {
    const int s = stageIndex;
    Tav4Info* k = currentCharacter();
    if (s >= kStageCount || !k) return;
    Layer* L = layers[s];
    // The stencil now lies on the curtain it was cut from: nothing of the curtain or its
    // shadow shows any more, so neither is drawn (nor, with nothing to clip, the stencil).
    if (curtains[s]) curtains[s]->setVisible(false);
    if (skeleton) {
        skeleton->setVisible(true);
        skeleton->setToSetupPose();
        skeleton->setAnimation(0, "1", true);
    }
    playEffect(formatName("sound/character/%s_yaho.mp3", k->name.c_str()));
    showGetItemPopup(SpriteFrameCache::getInstance()->getSpriteFrameByName(k->name + ".png"), 0);
    if (BlingBling* sparkle = BlingBling::create(Size(400, 500), BlingBling::kTwinkle, 1.5f, 0.0f, true)) {
        sparkle->setAnchorPoint(Vec2(0.5f, 0.5f));
        sparkle->setPosition(skeleton ? skeleton->getPosition() : k->positionOf(1));
        L->addChild(sparkle, 10);
    }
    // From here stageIndex names the next stage, while s, k and L still belong to the finished
    // one.
    stageIndex += 1;
    if (stageIndex == itemCount) {
        runAction(Sequence::create(DelayTime::create(3.0f), CallFunc::create([this] { endGame(); })));
        return;
    }
    // The next stage is built beneath this one, whose picture hides it wholly until it fades:
    // until then it is not drawn.
    L->runAction(Sequence::create(DelayTime::create(1.0f), CallFunc::create([this] { makeBg(); showNextStage(false); }),
                                  DelayTime::create(2.0f), CallFuncN::create([this](Node* n) {
                                      showNextStage(true);
                                      fadeAll(n, true, 1.0f);
                                  }),
                                  DelayTime::create(1.0f), CallFunc::create([this, s] {
                                      layers[s] = nullptr;
                                      curtains[s] = nullptr;
                                  }),
                                  RemoveSelf::create()));
}

void GameTavo01_04::showNextStage(bool shown) {
    if (stageIndex < kStageCount && layers[stageIndex]) layers[stageIndex]->setVisible(shown);
}

void GameTavo01_04::endGame() {
    Sprite* picture = Sprite::create(gamePath + "ed.jpg");
    initEndingScene(picture, nullptr, "");
}
