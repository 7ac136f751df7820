/*
 * Runs a drag-and-drop game in which tags carry the rules: a present and a friend match when their
 * tags are equal, and both become kTagGiven once served. Touches arrive at playGame as press, move
 * and release, and selectedIndex holds the dragged present between them. playEnable gates all
 * three and is withheld while a stage appears, while a friend cries and once the stage is done.
 * Two thanked friends lead to finishStage, which advances stageIndex and lets the old layer build
 * the next stage beneath itself. skeletons and options describe the current stage and are refilled
 * by makeBg.
 */
#include "GameTavo01_05.h"

#include <cstdlib>

#include "BlingBling.h"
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
const char* const kFolder = "game_Tavo01_05/";

struct SceneInfo {
    const char* keys[2];
    float heightBelowTop[2];  // y = H - this
    float x[2];
    int presents;
    float slots[4];
};
// A row's index also gives its letter in the file names: row 1 is 'b', with nessa and lirra and
// four presents. Slots beyond the number of presents are filled with 0.
const SceneInfo kScenes[GameTavo01_05::kStages] = {
    {{"grum", "zabel"}, {293, 333}, {370, 707}, 2, {432, 592, 0, 0}},
    {{"nessa", "lirra"}, {299, 299}, {361, 698}, 4, {272, 432, 592, 752}},
    {{"vesto", "tamuka"}, {306, 306}, {363, 694}, 4, {272, 432, 592, 752}},
    {{"tavo", "kuno"}, {286, 272}, {355, 699}, 3, {312, 512, 712, 0}},
};

constexpr int kTrackIdle = 0;
constexpr int kTrackSad = 2;
constexpr int kCallbackThanked = 1;

// Sets up a picture so that it shows `delay` seconds from now, fading in over 1 s.
void fadeInLater(Node* node, float delay) {
    node->setOpacity(0);
    node->runAction(Sequence::create(DelayTime::create(delay), FadeIn::create(1.0f)));
}
}  // namespace

int GameTavo01_05::presentCount(int scene) { return scene >= 0 && scene < kStages ? kScenes[scene].presents : 0; }

const char* GameTavo01_05::characterKey(int scene, int index) {
    if (scene < 0 || scene >= kStages || index < 0 || index > 1) return "";
    return kScenes[scene].keys[index];
}

Scene* GameTavo01_05::createScene() { return sceneOf<GameTavo01_05>(); }

GameTavo01_05* GameTavo01_05::create() { return createGame<GameTavo01_05>(); }

GameTavo01_05::~GameTavo01_05() = default;

bool GameTavo01_05::init() {
    itemCount = 0;
    gamePath = kFolder;
    if (!GameScene::init()) return false;
    RandomSeed::reseed();

    listenForTouches();

    playEnable = false;
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameTavo01_05::addInfo() {
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(gamePath + "data_item.plist");
    const float H = visibleSize.height;
    // Table heights count down from the top edge: grum in scene 0 stands at (370, H - 293).
    for (size_t f = 0; f < kStages; ++f) {
        for (size_t i = 0; i < 2; ++i)
            characterPositions[f][i] = Vec2(kScenes[f].x[i], H - kScenes[f].heightBelowTop[i]);
        for (size_t j = 0; j < 4; ++j) slotXs[f][j] = kScenes[f].slots[j];
    }
}

void GameTavo01_05::gameBegin() {
    initGame();
    makeBg();
}

void GameTavo01_05::initGame() {
    playEnable = false;
    stageIndex = 0;
    selectedIndex = -1;
    // A permutation of the scenes: every scene comes up once in a round, in random order.
    sceneOrder = {{0, 1, 2, 3}};
    shuffleWithRand(sceneOrder);
    for (size_t i = 0; i < kStages; ++i) {
        layers[i] = Layer::create();
        addChild(layers[i], kStages - static_cast<int>(i));
    }
}

void GameTavo01_05::makeBg() {
    const int s = stageIndex;
    const int f = sceneOrder[static_cast<size_t>(s)];
    const char c = sceneLetter(f);
    const SceneInfo& info = kScenes[f];
    Layer* L = layers[static_cast<size_t>(s)];
    // A later stage starts under the old layer, which waits 2 s and fades for 1 s; 3 s lets it
    // appear when that layer is gone.
    const float u = s == 0 ? 2.0f : 3.0f;

    // This drops the lists' references only; the old nodes stay in the finished layer until it
    // goes.
    skeletons.clear();
    options.clear();
    giftCount = 0;
    selectedIndex = -1;
    const int g = RandomGenerator::belowInt(2);

    ToolTipNode* bubble = ToolTipNode::create();
    bubble->setString(getStoryText(formatName("tooltip%d_%d", f, g)));
    L->addChild(bubble, 10, kTagBubble);
    fadeAll(bubble, true, 0.0f);
    bubble->runAction(Sequence::create(DelayTime::create(u), CallFuncN::create([this](Node* n) {
                                           fadeAll(n, false, 1.0f);
                                       })));

    playEffectDelayed(formatName("%snarr_%d_%d.mp3", gamePath.c_str(), f, g), u);

    Node* back = Sprite::create(formatName("%sback_%c.jpg", gamePath.c_str(), c));
    if (!back) back = Node::create();
    back->setAnchorPoint(Vec2(0, 0));
    L->addChild(back);

    for (int i = 0; i < 2; ++i) {
        const std::string stem = formatName("%s%c_%d", gamePath.c_str(), c, i + 1);
        SkeletonNode* character = SkeletonNode::createWithFile(stem + ".json", stem + ".atlas", 1.0f);
        if (!character) {
            log("presents: no skeleton %s; the friend stays away", stem.c_str());
            continue;
        }
        character->setPosition(characterPositions[static_cast<size_t>(f)][static_cast<size_t>(i)]);
        character->setToSetupPose();
        character->setAnimation(kTrackIdle, "1", true);
        // The tag is the present this friend wants. With g = 1 the first friend gets 1 and the
        // second 0; with g = 0 it is the other way round. Text and narration use the same g.
        character->setTag(i == 0 ? g : 1 - g);
        character->setName(info.keys[i]);
        back->addChild(character);
        skeletons.pushBack(character);
    }

    Sprite* box = frameSprite("back_box.png");
    box->setAnchorPoint(Vec2(0, 0));
    box->setTag(kTagBox);
    fadeInLater(box, u);
    L->addChild(box, 1);

    for (int i = 1; i <= info.presents; ++i) {
        Sprite* present = frameSprite(formatName("%c_3_%d.png", c, i));
        present->setPositionY(kSlotY);
        // The first picture matches the friend tagged 1 and the last the friend tagged 0; those
        // between suit nobody. Four presents get the tags 1, -1, -1, 0.
        present->setTag(i == 1 ? 1 : i == info.presents ? 0 : kTagNobody);
        fadeInLater(present, u);
        box->addChild(present);
        options.pushBack(present);
    }
    // After the shuffle a present's index in options is its slot, and sendBack relies on that, so
    // the list must keep its order and length for the whole stage.
    shuffleWithRand(options.rawMutable());
    for (size_t j = 0; j < options.size(); ++j) options[j]->setPositionX(slotXs[static_cast<size_t>(f)][j]);
    bounceAll();

    runAction(Sequence::create(DelayTime::create(u), CallFunc::create([this] { setPlayEnable(true); })));
}

void GameTavo01_05::bounceAll() {
    int j = 0;
    for (Sprite* present : options) {
        if (present->getTag() == kTagGiven) continue;
        // j counts the presents still in the box, so given ones leave no gap in the numbering
        // passed on.
        Action* bounce = attentionPulse(j++);
        bounce->setTag(kTagBounce);
        present->runAction(bounce);
    }
}

// Only the bounce: a present picked while the box still fades in must not stay half seen.
void GameTavo01_05::stopBounces() {
    for (Sprite* present : options) present->stopActionByTag(kTagBounce);
}

// A drag that ends without a drop is a drop nowhere: the present would otherwise hang where
// the finger left it, out of the box where nothing can pick it again.
void GameTavo01_05::abandonTouch() {
    if (selectedIndex < 0 || static_cast<size_t>(selectedIndex) >= options.size()) return;
    for (SkeletonNode* character : skeletons) character->setScale(1.0f);
    sendBack(options[static_cast<size_t>(selectedIndex)]);
    bounceAll();
}

// Phase 0 is the press, 1 the move and anything else the release. Move and release do nothing
// unless a press picked a present.
void GameTavo01_05::playGame(int phase) {
    if (!playEnable || isPauseMenu) return;
    if (phase == 0) {
        pickPresent();
        return;
    }
    if (selectedIndex < 0 || static_cast<size_t>(selectedIndex) >= options.size()) return;
    if (phase == 1)
        dragPresent();
    else
        dropPresent();
}

void GameTavo01_05::pickPresent() {
    showEffect(touchPoint);
    if (touchPoint.y > kBoxTop) return;
    int found = -1;
    for (size_t i = 0; i < options.size(); ++i) {
        Sprite* present = options[i];
        // Slots are at least 160 apart, twice the reach, so two presents are both in reach only at
        // the exact midpoint: at x = 352 between slots 272 and 432 the lower index wins.
        if (present->getTag() != kTagGiven && present->getPosition().distance(touchPoint) <= kPickReach) {
            found = static_cast<int>(i);
            break;
        }
    }
    if (found < 0) return;
    playEffect("sound/snd_click.mp3");
    Sprite* present = options[static_cast<size_t>(found)];
    present->setLocalZOrder(1);
    present->setScale(1.2f);
    selectedIndex = found;
    stopBounces();
}

void GameTavo01_05::dragPresent() {
    options[static_cast<size_t>(selectedIndex)]->setPosition(touchPoint);
    for (SkeletonNode* character : skeletons)
        character->setScale(character->getPosition().distance(touchPoint) <= kDropReach ? 1.1f : 1.0f);
}

// Friends stand at least 331 apart in every scene, more than twice kDropReach, so at most one is
// in reach and the first hit is the only one.
int GameTavo01_05::characterNear(float reach) const {
    for (size_t i = 0; i < skeletons.size(); ++i)
        if (skeletons[i]->getPosition().distance(touchPoint) <= reach) return static_cast<int>(i);
    return -1;
}

void GameTavo01_05::dropPresent() {
    Sprite* present = options[static_cast<size_t>(selectedIndex)];
    for (SkeletonNode* character : skeletons) character->setScale(1.0f);
    const int k = characterNear(kDropReach);
    SkeletonNode* character = k < 0 ? nullptr : skeletons[static_cast<size_t>(k)];
    // A present tagged -1 equals no friend's tag, and a served friend, tagged 2, takes nothing
    // more.
    const bool right = character && character->getTag() != kTagGiven && present->getTag() == character->getTag();
    if (right) {
        thank(character, present);
    } else {
        if (character) refuse(character);
        sendBack(present);
    }
    // Bouncing restarts for what is left; thank has already marked its present as given, so that
    // one is skipped.
    bounceAll();
}

void GameTavo01_05::refuse(SkeletonNode* character) {
    playEffect("sound/game_base_6.mp3");
    // A served friend keeps its happy animation; just the sound plays.
    if (character->getTag() == kTagGiven) return;
    character->setToSetupPose();
    character->clearTracks();
    // Play waits for the tears to dry (the sad track's end gives it back).
    if (character->playOnce(kTrackSad, "4", [this, character] { tearsDried(character); })) playEnable = false;
    playEffect(formatName("sound/character/%s_cry.mp3", character->getName().c_str()));
}

void GameTavo01_05::thank(SkeletonNode* character, Sprite* present) {
    character->clearTracks();
    character->setToSetupPose();
    // The wanted tag selects the animation, so it is read before kTagGiven overwrites it.
    character->setAnimation(kTrackIdle, character->getTag() == 0 ? "2" : "3", true);
    character->setTag(kTagGiven);
    present->setVisible(false);
    present->setTag(kTagGiven);
    if (BlingBling* burst = BlingBling::create(Size(100, 100), BlingBling::kBurst, 1.0f, 0.0f, true)) {
        burst->setAnchorPoint(Vec2(0.5f, 0.5f));
        burst->setPosition(character->getPosition());
        addChild(burst, kZThanksBurst);
    }
    playEffect(formatName("sound/character/%s_thanks.mp3", character->getName().c_str()));
    selectedIndex = -1;
    // Play stays open during this second, so the other friend can be served or made to cry before
    // the count goes up.
    runAction(Sequence::create(DelayTime::create(1.0f),
                               CallFunc::create([this] { callBack(this, kCallbackThanked); })));
}

void GameTavo01_05::sendBack(Sprite* present) {
    // After the last stage stageIndex is 4, so it is held to 3 to stay inside sceneOrder.
    const int f = sceneOrder[static_cast<size_t>(stageIndex < kStages ? stageIndex : kStages - 1)];
    const long j = options.indexOf(present);
    if (j >= 0 && j < 4) present->setPosition(Vec2(slotXs[static_cast<size_t>(f)][static_cast<size_t>(j)], kSlotY));
    present->setLocalZOrder(0);
    present->setScale(1.0f);
    selectedIndex = -1;
}

bool GameTavo01_05::anyoneCrying() const {
    for (SkeletonNode* character : skeletons) {
        const skeleton::TrackEntry* sad = character->getCurrent(kTrackSad);
        // The cry counts while the track holds a one-shot that has not yet run through once.
        if (sad && !sad->loop && sad->completions == 0) return true;
    }
    return false;
}

void GameTavo01_05::tearsDried(SkeletonNode* character) {
    // Play comes back only once every cry is over, whichever ends first.
    playEnable = !anyoneCrying();
    // refuse cleared the idle track, so it is started again here.
    character->setAnimation(kTrackIdle, "1", true);
}

void GameTavo01_05::callBack(Node*, int kind) {
    if (kind != kCallbackThanked) return;
    // The other friend may have begun to cry since the gift; play then stays locked until that cry
    // ends. finishStage, called after this line, locks it again.
    playEnable = !anyoneCrying();
    giftCount += 1;
    if (giftCount == 2) finishStage();
}

void GameTavo01_05::finishStage() {
    Layer* L = layers[static_cast<size_t>(stageIndex)];
    playEnable = false;
    if (Node* box = L->getChildByTag(kTagBox)) box->runAction(FadeOut::create(1.0f));
    fadeAll(L->getChildByTag(kTagBubble), true, 1.0f);
    playEffectDelayed("sound/game_base_7.mp3", 1.0f);
    if (BlingBling* field = BlingBling::create(visibleSize * 0.8f, BlingBling::kTwinkle, 1.5f, 1.0f, true)) {
        field->setAnchorPoint(Vec2(0.5f, 0.5f));
        field->setPosition(Vec2(visibleSize.width / 2, visibleSize.height / 2));
        L->addChild(field, 10);
    }
    stageIndex += 1;
    for (Sprite* present : options) present->runAction(FadeOut::create(1.0f));
    if (stageIndex == kStages) {
        runAction(Sequence::create(DelayTime::create(5.0f), CallFunc::create([this] { endGame(); })));
        return;
    }
    passLayer(L);
}

// The finished stage's layer builds the next stage beneath itself, then fades and goes.
void GameTavo01_05::passLayer(Layer* layer) {
    // stageIndex already names the next stage, which is what makeBg needs; the finished index is
    // kept apart for clearing the pointer.
    const size_t finished = static_cast<size_t>(stageIndex - 1);
    // The next stage is built at 2 s, the fade starts at 4 s, and at 5 s the layer is gone, just
    // as the new stage's 3 s wait ends.
    layer->runAction(Sequence::create(DelayTime::create(2.0f), CallFunc::create([this] { makeBg(); }),
                                      DelayTime::create(2.0f), CallFuncN::create([this](Node* n) {
                                          fadeAll(n, true, 1.0f);
                                      }),
                                      DelayTime::create(1.0f), CallFunc::create([this, finished] {
                                          layers[finished] = nullptr;
                                      }),
                                      RemoveSelf::create()));
}

void GameTavo01_05::endGame() {
    Sprite* picture = Sprite::create(gamePath + "ed.jpg");
    initEndingScene(picture, nullptr, "");
}
