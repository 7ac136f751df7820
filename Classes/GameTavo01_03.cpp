/*
 * Plays five rounds of guessing a hidden friend, one layer for each round. makeBg builds the round
 * for stageIndex: friend, cover with a hole, and a menu of four faces whose tags tell right (0)
 * from wrong (1 to 3). callBack receives both the face taps and the end of the cover's slide; a
 * right tap goes through rightFace to coverGone, which raises stageIndex and builds the next round
 * behind the old layer or ends the game. The fields for skeleton, still picture, menu and cover
 * describe the newest round only, as makeBg overwrites them.
 */
#include "GameTavo01_03.h"

#include <cstdlib>
#include <string>

#include "BlingBling.h"
#include "MyMenuItem.h"
#include "RandomGenerator.h"
#include "RandomSeed.h"
#include "core/EngineCore.h"
#include "media/RenderTexture.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

// The order must match kStandX and kStandDown, which are read with the same index. The keys also
// form the names of skeleton, picture and sound files.
const char* const GameTavo01_03::kKeys[kCharacterCount] = {"vesto", "tavo",  "lirra",   "tamuka",
                                                            "kuno",  "nessa", "zoppelle"};

namespace {
const char* const kFolder = "game_Tavo01_03/";
// Where each friend stands: x, and y below the top of the window.
const float kStandX[GameTavo01_03::kCharacterCount] = {250, 251, 256, 251, 258, 257, 255};
const float kStandDown[GameTavo01_03::kCharacterCount] = {329, 259, 289, 296, 298, 274, 308};
constexpr float kSlide = 2.0f;
// Covers the time the old layer still hides a new round. coverGone calls makeBg at 1 s and removes
// the old layer at 4 s, so a wait of 3 s starts narration and menu just as the new round is
// uncovered.
constexpr float kLaterStageWait = 3.0f;

// Two places swapped on a coin toss.
void tossPair(float (&pair)[2]) {
    if (RandomGenerator::below(2) == 1) std::swap(pair[0], pair[1]);
}
}  // namespace

Scene* GameTavo01_03::createScene() { return sceneOf<GameTavo01_03>(); }

GameTavo01_03* GameTavo01_03::create() { return createGame<GameTavo01_03>(); }

GameTavo01_03::~GameTavo01_03() = default;

bool GameTavo01_03::init() {
    itemCount = kStages;
    gamePath = kFolder;
    if (!GameScene::init()) return false;
    RandomSeed::reseed();
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(gamePath + "data_item.plist");
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(gamePath + "data_card.plist");
    initOpeningScene(nullptr, "");
    return true;
}

void GameTavo01_03::gameBegin() {
    initGame();
    makeBg();
}

void GameTavo01_03::initGame() {
    const float H = visibleSize.height;
    stageIndex = 0;
    for (int s = 0; s < kStages; ++s) {
        Layer* layer = Layer::create();
        // Earlier stages lie higher: stage 0 gets z 5 and stage 4 gets z 1, so the next round can
        // be built unseen.
        addChild(layer, kStages - s);
        layers[static_cast<size_t>(s)] = layer;
    }
    characters.clear();
    for (int i = 0; i < kCharacterCount; ++i)
        characters.pushBack(Tav3Info::create(kKeys[i], Vec2(kStandX[i], H - kStandDown[i])));
    // Positions are stored with each friend before the shuffle, so they stay matched. Five of the
    // seven are used, and no friend comes twice.
    shuffleWithRand(characters.rawMutable());
    // Each number is used for one round and selects its cover, its narration and the item earned.
    pictureNumbers = {1, 2, 3, 4, 5};
    shuffleWithRand(pictureNumbers);
}

void GameTavo01_03::makeBg() {
    const float H = visibleSize.height;
    const size_t s = static_cast<size_t>(stageIndex);
    Tav3Info* k = characters[s];
    const int n = pictureNumbers[s];
    Layer* L = layers[s];

    Sprite* background = Sprite::create(gamePath + "bg.jpg");
    // An empty sprite stands in for a missing image, because the rest of the round is attached to
    // this node.
    if (!background) background = Sprite::create();
    background->setAnchorPoint(Vec2(0, 0));
    L->addChild(background);

    // The skeleton waits hidden at the same spot as the still picture; rightFace swaps the two. It
    // may be null, in which case the round goes on without the animation.
    skeleton = SkeletonNode::createWithFile(formatName("%s%s.json", gamePath.c_str(), k->name.c_str()),
                                            formatName("%s%s.atlas", gamePath.c_str(), k->name.c_str()), 1.0f);
    if (skeleton) {
        skeleton->setPosition(k->position);
        skeleton->setVisible(false);
        background->addChild(skeleton);
    }
    fullSprite = frameSprite(formatName("%s_full.png", k->name.c_str()));
    fullSprite->setPosition(k->position);
    background->addChild(fullSprite);

    playEffectDelayed(formatName("%snarr_%d.mp3", gamePath.c_str(), n), stageIndex == 0 ? 2.0f : kLaterStageWait);

    drawCover(background, n);

    float xs[2] = {662, 889};
    float ys[2] = {H - 170, H - 426};
    tossPair(xs);
    tossPair(ys);

    std::vector<std::string> keys(std::begin(kKeys), std::end(kKeys));
    shuffleWithRand(keys);
    // The right answer takes slot 0, and the first three other keys of the shuffled list fill the
    // rest. For kuno with nessa, kuno, tavo, vesto in front, the choices are kuno, nessa, tavo,
    // vesto.
    std::string choices[4] = {k->name};
    int filled = 1;
    for (const std::string& key : keys) {
        if (filled == 4) break;
        if (key != k->name) choices[filled++] = key;
    }

    answerMenu = Menu::create();
    answerMenu->setAnchorPoint(Vec2(0, 0));
    answerMenu->setPosition(Vec2(0, 0));
    answerMenu->setEnabled(false);
    background->addChild(answerMenu, 0);
    // The menu stays disabled until the round can be seen; the first round has nothing in front of
    // it and needs no wait.
    runAction(Sequence::create(DelayTime::create(stageIndex == 0 ? 0.f : kLaterStageWait),
                               CallFunc::create([this] { setMenuEnable(true); })));

    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            // The tag is the index into choices, so tag 0 is the right face. Its corner still
            // varies, since xs and ys were each swapped or not: tag 0 sits at xs[0], ys[0], which
            // can be any of the four.
            const int tag = 2 * i + j;
            auto* face = new MyMenuItem(formatName("f_%s.png", choices[tag].c_str()), [this](Ref* sender) { callBack(sender); });
            face->setPosition(Vec2(xs[i], ys[j]));
            answerMenu->addChild(face, 0, tag);
        }
    }
}

void GameTavo01_03::drawCover(Node* background, int picture) {
    const float H = visibleSize.height;
    Sprite* a = frameSprite(formatName("a_%d.png", picture));
    a->setAnchorPoint(Vec2(0, 0));
    a->setPosition(Vec2(0, 0));
    const float h = a->getContentSize().height;
    const Vec2 spots[2] = {Vec2(253, 2 * H - 232 - h), Vec2(253, 2 * H - 355 - h)};
    // The hole appears at one of two heights, 123 apart, so the same picture does not always show
    // the same part of the friend.
    holeSpot = spots[RandomGenerator::below(2)];
    // Drawn with source zero and destination one minus source alpha: it erases the picture
    // where the shape is opaque.
    Sprite* b = frameSprite(formatName("b_%d.png", picture));
    b->setPosition(holeSpot);
    b->setBlendFunc(BlendFunc::ERASE);
    Sprite* c = frameSprite(formatName("c_%d.png", picture));
    c->setPosition(holeSpot);

    coverTexture = RenderTexture::create(kCoverWidth, kCoverHeight);
    coverTexture->setPosition(Vec2(255, H - 293));
    background->addChild(coverTexture, kZCoverTexture);
    // The order matters: a lays down the picture, b cuts the hole into it, and c is drawn at the
    // same spot afterwards so that it is not erased. The result is a single node that rightFace
    // can slide away.
    coverTexture->begin();
    coverTexture->drawNode(a);
    coverTexture->drawNode(b);
    coverTexture->drawNode(c);
    coverTexture->end();
}

void GameTavo01_03::setMenuEnable(bool enable) {
    if (answerMenu) answerMenu->setEnabled(enable);
}

void GameTavo01_03::callBack(Ref* sender) {
    auto* node = dynamic_cast<Node*>(sender);
    if (!node) return;
    const int tag = node->getTag();
    // Tested before the pause check, so a slide that ends while the pause menu is open still moves
    // the game on.
    if (tag == kTagCoverGone) {
        coverGone();
        return;
    }
    // The faces stay under the pause menu's dim layer; they must not answer through it.
    if (isPauseMenu) return;
    if (tag == kTagRightFace)
        rightFace(node);
    else if (tag >= 1 && tag <= 3)
        wrongFace(node);
}

Sprite* GameTavo01_03::markAt(const char* frame, Node* button) {
    // The button's position can be used on the layer unchanged because menu and background both
    // have their origin at (0, 0).
    return addHiddenMark(frame, button->getPosition(), layers[static_cast<size_t>(stageIndex)], kZMark);
}

void GameTavo01_03::wrongFace(Node* button) {
    // Further taps are shut out until the mark has finished flashing.
    setMenuEnable(false);
    coverTexture->runAction(wrongShake());
    playEffect("sound/game_base_6.mp3");
    markAt("e_2.png", button)->runAction(wrongMarkFlash([this] { setMenuEnable(true); }));
}

void GameTavo01_03::rightFace(Node* button) {
    const float H = visibleSize.height;
    Tav3Info* k = characters[static_cast<size_t>(stageIndex)];
    // Not enabled again for this round; the next makeBg creates a new menu.
    setMenuEnable(false);
    playEffect(gamePath + "snd_succes.mp3");
    playEffect(formatName("sound/character/%s_yaho.mp3", k->name.c_str()));
    if (skeleton) {
        skeleton->setVisible(true);
        skeleton->setToSetupPose();
        skeleton->setAnimation(0, "1", true);
    }
    fullSprite->setVisible(false);
    // The cover is the sender when the slide ends, and this tag leads callBack to coverGone. It
    // lies outside the face tags 0 to 3.
    coverTexture->setTag(kTagCoverGone);
    coverTexture->runAction(Sequence::create(MoveBy::create(kSlide, Vec2(0, H)),
                                             CallFuncN::create([this](Node* cover) { callBack(cover); })));
    Sprite* mark = markAt("e_1.png", button);
    mark->runAction(FadeIn::create(0.5f));
}

void GameTavo01_03::coverGone() {
    // Friend, picture number and layer are read before stageIndex is raised, since they belong to
    // the round just won.
    const size_t s = static_cast<size_t>(stageIndex);
    Tav3Info* k = characters[s];
    const int n = pictureNumbers[s];
    Layer* L = layers[s];
    showGetItemPopup(SpriteFrameCache::getInstance()->getSpriteFrameByName(formatName("%d.png", n)), n);
    if (BlingBling* sparkle = BlingBling::create(Size(400, 500), BlingBling::kTwinkle, 1.5f, 0.0f, true)) {
        sparkle->setAnchorPoint(Vec2(0.5f, 0.5f));
        sparkle->setPosition(k->position);
        L->addChild(sparkle, kZSparkle);
    }
    stageIndex += 1;
    if (stageIndex == kStages) {
        runAction(Sequence::create(DelayTime::create(3.0f), CallFunc::create([this] { endGame(); })));
        return;
    }
    // The new round is built after 1 s, the old layer fades from 3 to 4 s and is then removed. Its
    // entry in layers is cleared just before that, through the captured s, because stageIndex
    // already points to the next round.
    L->runAction(Sequence::create(DelayTime::create(1.0f), CallFunc::create([this] { makeBg(); }),
                                  DelayTime::create(2.0f), CallFuncN::create([this](Node* layer) {
                                      fadeAll(layer, true, 1.0f);
                                  }),
                                  DelayTime::create(1.0f), CallFunc::create([this, s] { layers[s] = nullptr; }),
                                  RemoveSelf::create()));
}

void GameTavo01_03::endGame() {
    Sprite* picture = Sprite::create(gamePath + "ed.jpg");
    initEndingScene(picture, nullptr, "");
}
