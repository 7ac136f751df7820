/*
 * Plays two puzzles in a row: balancing a seesaw with friends of different weight, then measuring
 * three objects with a unit stick. Each half has its own layer; seesawPhase tells playGame which
 * half a touch belongs to, and playEnable shuts both out during the changes. Balance is reached
 * through seatFriend and settleBoard or through takeOffBoard and sendHome, and either way callBack
 * leads to levelBoard, which slides the seesaw out and the measuring layer in. There makeSecondBg,
 * dropUnit, fillPlace and checkPuzzle repeat per object until stageIndex reaches 3. friends,
 * boardFriends and shadows share one index per friend.
 */
#include "GameTavo01_06.h"

#include <cstdlib>
#include <iterator>

#include "BlingBling.h"
#include "RandomSeed.h"
#include "ToolTipNode.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "services/EffectAudioEngine.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

namespace {
const char* const kFolder = "game_Tavo01_06/";
// Two pools: the first four names are light friends, the last two heavy ones. initGame shuffles
// each pool within itself, so the border after index 3 must stay.
const char* const kNames[6] = {"vesto", "tavo", "nessa", "lirra", "kuno", "zoppelle"};
// Seats and homes are given from the top of the window.
const float kHomes[4][2] = {{567, 571}, {682, 554}, {793, 537}, {923, 505}};
const float kSeatX[4] = {567, 630, 696, 771};
constexpr float kSeatFromTop = 321.f;
constexpr float kStandX = 449.f;
// The board takes friends dropped here (absolute, whatever the window's height).
constexpr float kDropLeft = 470.f, kDropRight = 830.f, kDropBottom = 300.f, kDropTop = 500.f;
// The board leans to the riders' side at rest and to the friends' side when overloaded; 0 is
// level.
constexpr float kRestAngle = -10.f;
constexpr float kTippedAngle = 10.f;
constexpr float kHoldFraction = 0.45f;
constexpr float kReach = 50.f;
constexpr float kUnitPickTop = 150.f;
constexpr float kBandHeight = 118.f;

// One object to measure: its place, the common height of the marks and their x values. xs points
// at a static table of count entries.
struct Puzzle {
    float objectX, objectFromTop, placesFromTop;
    const float* xs;
    size_t count;
};
const float kPlacesA[6] = {396, 482, 567, 652, 737, 822};
const float kPlacesB[4] = {399, 540, 681, 821};
const float kPlacesC[3] = {456, 604, 753};
const Puzzle kPuzzles[3] = {{609, 200, 369, kPlacesA, 6}, {610, 189, 337, kPlacesB, 4}, {605, 193, 341, kPlacesC, 3}};

const Puzzle& puzzleAt(int p) { return kPuzzles[p >= 0 && p < 3 ? p : 0]; }
char letterOf(int p) { return static_cast<char>('a' + (p >= 0 && p < 3 ? p : 0)); }

ActionInterval* bounce(ActionInterval* action) { return EaseBounceOut::create(action); }
}  // namespace

Scene* GameTavo01_06::createScene() { return sceneOf<GameTavo01_06>(); }

GameTavo01_06::~GameTavo01_06() = default;

bool GameTavo01_06::init() {
    itemCount = 0;
    gamePath = kFolder;
    if (!GameScene::init()) return false;
    RandomSeed::reseed();

    listenForTouches();

    playEnable = false;
    seesawPhase = true;
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameTavo01_06::addInfo() {
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(gamePath + "data_item.plist");
    const float H = visibleSize.height;
    for (size_t i = 0; i < 4; ++i) homePositions[i] = Vec2(kHomes[i][0], H - kHomes[i][1]);
}

void GameTavo01_06::gameBegin() {
    initGame();
    makeFirstBg();
}

void GameTavo01_06::initGame() {
    const float H = visibleSize.height;
    narrationId = -1;
    placedCount = 0;
    selectedIndex = -1;
    boardWeight = 0;
    stageIndex = 0;
    seesawPhase = true;
    levelling = false;

    seesawLayer = Layer::create();
    addChild(seesawLayer, 1);
    puzzleOrder = {{0, 1, 2}};
    shuffleWithRand(puzzleOrder);
    lengthLayer = Layer::create();
    // The measuring layer waits one window width to the right; levelBoard later moves both layers
    // left by that width.
    lengthLayer->setPositionX(visibleSize.width);
    addChild(lengthLayer, 0);

    std::copy(std::begin(kNames), std::end(kNames), names.begin());
    // Shuffling within the pools keeps weights and names in agreement. friendKey uses indexes 0 to
    // 2 and 4, so the names at 3 and 5 sit this round out.
    shuffleWithRand(names.data(), 4);
    shuffleWithRand(names.data() + 4, 2);

    for (size_t k = 0; k < 4; ++k) boardSlots[k] = BoardSlot{kSeatX[k], H - kSeatFromTop, kSeatFree};
}

const std::string& GameTavo01_06::friendKey(size_t i) const { return names[i < 3 ? i : 4]; }

// The height comes from the original size of the full picture; without that frame it is 0 and the
// friend is held at its own origin.
float GameTavo01_06::friendHeight(size_t i) const {
    SpriteFrame* full =
        SpriteFrameCache::getInstance()->getSpriteFrameByName(formatName("seesaw_%s_full.png", friendKey(i).c_str()));
    return full ? full->getOriginalSize().height : 0.f;
}

// Converts through the world to the board's own space, so the result depends on how the board is
// tilted at that moment. Seat points come out right only for a level board.
Vec2 GameTavo01_06::boardPointFor(const Vec2& screen) const {
    return board->convertToNodeSpace(seesawLayer->convertToWorldSpace(screen));
}

void GameTavo01_06::makeFirstBg() {
    const float H = visibleSize.height;
    playEffectDelayed(gamePath + "narr_1.mp3", 2.0f);

    ToolTipNode* bubble = ToolTipNode::create();
    bubble->setString(getStoryText("tooltip1"));
    seesawLayer->addChild(bubble, 10, kTagBubble);

    if (Sprite* back = Sprite::create(gamePath + "seesaw_bg.jpg")) {
        back->setAnchorPoint(Vec2(0, 0));
        seesawLayer->addChild(back);
    }
    Sprite* standBack = frameSprite("seesaw_a_1.png");
    standBack->setPosition(Vec2(kStandX, H - 344));
    seesawLayer->addChild(standBack, 0);
    board = frameSprite("seesaw_a_2.png");
    board->setPosition(Vec2(kStandX, H - 319));
    seesawLayer->addChild(board, 0);
    Sprite* standFront = frameSprite("seesaw_a_3.png");
    standFront->setPosition(Vec2(kStandX, H - 369));
    seesawLayer->addChild(standFront, 1);

    // Riders and the friends' copies are children of the board, so they tilt with it. A rider that
    // fails to load is null and simply missing.
    auto makeRider = [&](const char* key, float screenX) {
        const std::string stem = formatName("%sseesaw_%s", gamePath.c_str(), key);
        SkeletonNode* rider = SkeletonNode::createWithFile(stem + ".json", stem + ".atlas", 0.8f);
        if (!rider) return rider;
        rider->setPosition(boardPointFor(Vec2(screenX, H - kSeatFromTop)));
        rider->setAnimation(0, "1", true);
        board->addChild(rider);
        return rider;
    };
    rider1 = makeRider("tamuka", 253);
    rider2 = makeRider("grum", 150);

    // Each friend exists twice: one skeleton on the ground, which is dragged, and a smaller copy
    // on the board, hidden until the friend is seated. Weights are 1, 1, 1 and 2, so the board
    // levels at 3 with three light friends or with one light and the heavy one.
    for (size_t i = 0; i < 4; ++i) {
        const int weight = i < 3 ? 1 : 2;
        const std::string stem = formatName("%sseesaw_%s", gamePath.c_str(), friendKey(i).c_str());
        SkeletonNode* ground = SkeletonNode::createWithFile(stem + ".json", stem + ".atlas", 1.0f);
        SkeletonNode* copy = SkeletonNode::createWithFile(stem + ".json", stem + ".atlas", 0.8f);
        if (!ground || !copy) {
            log("game 6: friend %s has no skeleton; it stays off the ground", friendKey(i).c_str());
            continue;
        }
        ground->setTag(weight);
        ground->setAnimation(0, "1", true);
        ground->setPosition(homePositions[i]);
        seesawLayer->addChild(ground, 1);
        friends.pushBack(ground);

        copy->setTag(weight);
        copy->setAnimation(0, "1", true);
        copy->setPosition(boardPointFor(Vec2(boardSlots[i].x, boardSlots[i].y)));
        copy->setVisible(false);
        board->addChild(copy, 1);
        boardFriends.pushBack(copy);

        Sprite* shadow = frameSprite(formatName("shadow_%s.png", friendKey(i).c_str()));
        shadow->setPosition(homePositions[i]);
        seesawLayer->addChild(shadow);
        shadows.pushBack(shadow);
    }

    // The board tilts last: the points above were converted while it was level.
    board->setRotation(kRestAngle);
    playEnable = true;
}

// Touches come in world coordinates; this turns them into the layer's, and leaves them unchanged
// without a layer.
Vec2 GameTavo01_06::inLayer(Layer* layer) const { return layer ? layer->convertToNodeSpace(touchPoint) : touchPoint; }

// Routes press, move and release to the half being played. The unit follows a move only while its
// tag says it is dragged, so a press elsewhere cannot drag it along.
void GameTavo01_06::playGame(int phase) {
    if (!playEnable || isPauseMenu) return;
    if (seesawPhase) {
        if (phase == 0) pickFriend();
        else if (phase == 1) dragFriend();
        else dropFriend();
    } else {
        if (phase == 0) pickUnit();
        else if (phase == 1 && unitStick && unitStick->getTag() == kTagUnitDragged) unitStick->setPosition(inLayer(lengthLayer));
        else if (phase == 2) dropUnit();
    }
}

// ---------------------------------------------------------------- seesaw

void GameTavo01_06::pickFriend() {
    showEffect(touchPoint);
    const Vec2 p = inLayer(seesawLayer);
    // Seated friends can be picked too: seatFriend leaves the hidden ground skeleton at the seat,
    // so a touch there finds it.
    const int found = pickAt(friends, p, [](SkeletonNode*) { return true; });
    if (found < 0) return;
    const size_t i = static_cast<size_t>(found);
    SkeletonNode* f = friends[i];
    playEffect("sound/snd_click.mp3");
    // A tag above kSeatTagStep means the friend sits on the board; on the ground the tag is the
    // bare weight.
    if (f->getTag() > kSeatTagStep) takeOffBoard(f);
    // A friend caught while it still lands at home follows the finger, not the landing.
    f->stopAllActions();
    shadows[i]->setVisible(false);
    // The friend hangs below the finger by 0.45 of its height; dragFriend uses the same offset, so
    // it does not jump on the first move.
    f->setPosition(Vec2(p.x, p.y - kHoldFraction * friendHeight(i)));
    f->setLocalZOrder(2);
    f->setScale(0.9f);
    selectedIndex = found;
}

void GameTavo01_06::takeOffBoard(SkeletonNode* f) {
    const size_t i = static_cast<size_t>(friends.indexOf(f));
    // The seat is read from the tag before the tag is stripped down to the weight. Seat 1 and
    // weight 2 are stored as 2 + 2 * kSeatTagStep; the division gives 2, and less 1 that is the
    // seat.
    const int seat = f->getTag() / kSeatTagStep - 1;
    if (seat >= 0 && seat < 4) boardSlots[static_cast<size_t>(seat)].mark = kSeatFree;
    f->setTag(weightOf(f->getTag()));
    f->setVisible(true);
    boardWeight -= f->getTag();
    boardFriends[i]->setVisible(false);
    placedCount -= 1;
    // Lighter than 3 the board is already on its way to rest: stopping it there would leave
    // it tipped towards an empty end.
    if (boardWeight == kLevelWeight - 1) {
        board->stopAllActions();
        board->runAction(bounce(RotateTo::create(2.0f, kRestAngle)));
    } else if (boardWeight == kLevelWeight) {
        board->stopAllActions();
        // Removing a friend can also level the board, as 4 - 1 or 5 - 2. The cheer waits for the
        // friend to be dropped, because dropping it back on the board would overload it again.
        board->runAction(bounce(RotateTo::create(1.0f, 0.f)));
    }
}

void GameTavo01_06::dragFriend() {
    if (selectedIndex < 0) return;
    const size_t i = static_cast<size_t>(selectedIndex);
    const Vec2 p = inLayer(seesawLayer);
    friends[i]->setPosition(Vec2(p.x, p.y - kHoldFraction * friendHeight(i)));
}

void GameTavo01_06::dropFriend() {
    if (selectedIndex < 0) return;
    const size_t i = static_cast<size_t>(selectedIndex);
    const Vec2 p = inLayer(seesawLayer);
    const bool onBoard = p.x >= kDropLeft && p.x <= kDropRight && p.y >= kDropBottom && p.y <= kDropTop;
    if (onBoard)
        seatFriend(i);
    else
        sendHome(i);
}

void GameTavo01_06::sendHome(size_t i) {
    SkeletonNode* f = friends[i];
    // Taking a friend off may have levelled the board: the game moves on once it lands, and
    // no further friend may be moved meanwhile.
    const bool levelled = boardWeight == kLevelWeight;
    f->setPosition(homePositions[i] + Vec2(0, 20));
    f->setScale(1.0f);
    f->setLocalZOrder(1);
    ActionInterval* land = bounce(MoveBy::create(1.0f, Vec2(0, -20)));
    // When the board is level the landing gets no callback, since play must stay locked for the
    // change of layers.
    if (levelled) {
        levelling = true;
        playEnable = false;
        f->runAction(land);
    } else {
        f->runAction(Sequence::create(land, CallFunc::create([this] { resumeSeesawPlay(); })));
    }
    Sprite* shadow = shadows[i];
    shadow->setVisible(true);
    shadow->setScale(0.8f);
    shadow->runAction(bounce(ScaleTo::create(1.0f, 1.0f)));
    selectedIndex = -1;
    if (!levelled) return;
    // A drag that ended under the pause menu cheers once play goes on: the game layer's
    // actions are held with everything else.
    if (isPauseMenu)
        runAction(CallFunc::create([this] { callBack(nullptr, kCodeLevel); }));
    else
        callBack(nullptr, kCodeLevel);
}

void GameTavo01_06::seatFriend(size_t i) {
    SkeletonNode* f = friends[i];
    int seat = -1;
    // The lowest free seat is taken, wherever on the board the friend was dropped. With a seat for
    // each of the four friends, the way home below is a fallback.
    for (size_t k = 0; k < boardSlots.size() && seat < 0; ++k)
        if (boardSlots[k].mark == kSeatFree) seat = static_cast<int>(k);
    if (seat < 0) {
        sendHome(i);
        return;
    }
    const size_t k = static_cast<size_t>(seat);
    const int weight = weightOf(f->getTag());
    boardWeight += weight;
    const Vec2 seatPoint(boardSlots[k].x, boardSlots[k].y);
    f->setPosition(seatPoint);
    // Seat and weight share the tag; seats count from 1 here, so that a seated friend's tag
    // exceeds kSeatTagStep even in seat 0.
    f->setTag(weight + kSeatTagStep * (seat + 1));
    boardSlots[k].mark = kSeatTaken;
    f->setVisible(false);
    f->setToSetupPose();
    f->clearTracks();

    SkeletonNode* copy = boardFriends[i];
    const float angle = board->getRotation();
    // The seat point is converted with the board briefly level and the tilt then put back; nothing
    // is drawn between. Converted at -10 degrees, the copy would land beside its seat.
    board->setRotation(0);
    const Vec2 q = boardPointFor(seatPoint);
    board->setRotation(angle);
    // An earlier landing of this copy may still be running and would pull against the new one.
    copy->stopAllActions();
    copy->setPosition(q + Vec2(0, 20));
    copy->setVisible(true);
    copy->setLocalZOrder(seat);
    copy->runAction(bounce(MoveTo::create(1.0f, q)));

    selectedIndex = -1;
    if (BlingBling* burst = BlingBling::create(Size(100, 100), BlingBling::kBurst, 1.0f, 0.0f, true)) {
        burst->setAnchorPoint(Vec2(0.5f, 0.5f));
        burst->setPosition(seatPoint + Vec2(0, 0.5f * friendHeight(i)));
        seesawLayer->addChild(burst, 199);
    }
    placedCount += 1;
    // Old tilts end here with their callbacks, leaving settleBoard's action as the one that turns
    // the board.
    board->stopAllActions();
    settleBoard();
}

// Three outcomes by total weight: 3 levels the board and locks play, 4 or 5 tips it over, 1 or 2
// lets it shake and return to -10. Friends can still be moved while it tips or shakes; just the
// level board leads on to callBack with kCodeLevel.
void GameTavo01_06::settleBoard() {
    if (boardWeight == kLevelWeight) {
        levelling = true;
        playEnable = false;
        board->runAction(Sequence::create(bounce(RotateTo::create(1.0f, 0.f)),
                                          CallFuncN::create([this](Node* n) { callBack(n, kCodeLevel); })));
        return;
    }
    if (boardWeight > kLevelWeight) {
        board->runAction(Sequence::create(bounce(RotateTo::create(2.0f, kTippedAngle)),
                                          CallFunc::create([this] { resumeSeesawPlay(); })));
        return;
    }
    // Too light: the board shakes and falls back to rest.
    board->runAction(Sequence::create(RotateTo::create(0.1f, -6.f), RotateTo::create(0.15f, -8.f),
                                      RotateTo::create(0.1f, -7.f), RotateTo::create(0.2f, -8.f),
                                      RotateTo::create(0.1f, -9.f), RotateTo::create(0.25f, kRestAngle),
                                      CallFunc::create([this] { resumeSeesawPlay(); })));
}

// A friend landing or a board settling hands play back, except once the board is level:
// from then on only the measuring layer's arrival does.
void GameTavo01_06::resumeSeesawPlay() {
    if (!levelling) playEnable = true;
}

// Runs once the board is level, after its turn or after a friend is sent home. Seesaw and
// measuring layer are timed to move together: both slide left from 5 s to 6 s, the second having
// been built at 1 s. Play opens at 6 s.
void GameTavo01_06::levelBoard() {
    const float W = visibleSize.width;
    for (SkeletonNode* rider : {rider1, rider2}) {
        if (!rider) continue;
        rider->setToSetupPose();
        rider->setAnimation(0, "2", true);
    }
    for (SkeletonNode* copy : boardFriends) {
        copy->setToSetupPose();
        copy->setAnimation(0, "2", true);
    }
    playEffect("sound/character/tamuka_yaho.mp3");
    playEffect("sound/character/grum_yaho.mp3");
    playEffect(formatName("sound/character/%s_yaho.mp3", names[4].c_str()));

    if (Node* bubble = seesawLayer->getChildByTag(kTagBubble))
        bubble->runAction(Sequence::create(DelayTime::create(1.0f), CallFuncN::create([this](Node* n) {
                                               fadeAll(n, true, 1.0f);
                                           })));
    // The seesaw's pointers go with its layer.
    seesawLayer->runAction(Sequence::create(DelayTime::create(5.0f), MoveBy::create(1.0f, Vec2(-W, 0)),
                                            CallFunc::create([this] {
                                                board = nullptr;
                                                rider1 = rider2 = nullptr;
                                                seesawLayer = nullptr;
                                            }),
                                            RemoveSelf::create()));
    celebrateTurn(seesawLayer);
    lengthLayer->runAction(Sequence::create(DelayTime::create(1.0f), CallFunc::create([this] { makeSecondBg(); }),
                                            DelayTime::create(4.0f), MoveBy::create(1.0f, Vec2(-W, 0)),
                                            CallFunc::create([this] { setPlayEnable(true); })));
}

// ---------------------------------------------------------------- lengths

Vec2 GameTavo01_06::objectPosition(int puzzle, float H) {
    const Puzzle& p = puzzleAt(puzzle);
    return Vec2(p.objectX, H - p.objectFromTop);
}

size_t GameTavo01_06::placeCount(int puzzle) { return puzzleAt(puzzle).count; }

// An index past the puzzle's count gives x = 0. For puzzle 1, place 2 is at (681, H - 337).
Vec2 GameTavo01_06::placePosition(int puzzle, size_t i, float H) {
    const Puzzle& p = puzzleAt(puzzle);
    return Vec2(i < p.count ? p.xs[i] : 0.f, H - p.placesFromTop);
}

Vec2 GameTavo01_06::unitHome(float H) { return Vec2(512, H - 550); }

// Sets up the puzzle at stageIndex. The first call, from levelBoard, also adds background and host
// and delays the stick and text by 4 s, which is when the layer starts to slide in; later calls
// reuse both and start at once.
void GameTavo01_06::makeSecondBg() {
    const float W = visibleSize.width;
    const float H = visibleSize.height;
    const int s = stageIndex;
    const int p = currentPuzzle();
    const char c = letterOf(p);
    const float d = s == 0 ? 4.0f : 0.f;
    // The same counter served the seated friends; from here it counts filled places.
    placedCount = 0;
    playEnable = false;
    seesawPhase = false;

    Action* narration =
        runAction(Sequence::create(DelayTime::create(d), CallFuncN::create([this](Node* n) {
                                       callBack(n, kCodeNarration);
                                   })));
    narration->setTag(kTagPendingNarration);

    ToolTipNode* bubble = ToolTipNode::create();
    bubble->setString(getStoryText(formatName("tooltip2_%d", p)));
    bubble->setScale(0);
    lengthLayer->addChild(bubble, 10, kTagBubble);
    fadeAll(bubble, true, 0.f);
    bubble->runAction(Sequence::create(DelayTime::create(d), ScaleTo::create(0.f, 1.f), CallFuncN::create([this](Node* n) {
                                           fadeAll(n, false, 1.0f);
                                       })));

    if (s > 0) {
        // The layer is already in place, so play opens at once, and the host goes back to idling
        // after its cheer. For the first puzzle levelBoard opens play after the slide.
        playEnable = true;
        hostIdle();
    } else {
        if (Sprite* back = Sprite::create(gamePath + "length_bg.jpg")) {
            back->setAnchorPoint(Vec2(0, 0));
            lengthLayer->addChild(back);
        }
        const std::string stem = gamePath + "length_d";
        lengthHost = SkeletonNode::createWithFile(stem + ".json", stem + ".atlas", 1.0f);
        if (lengthHost) {
            lengthHost->setPosition(Vec2(127, H - 278));
            lengthHost->setAnimation(0, "1", true);
            lengthLayer->addChild(lengthHost);
        }
    }

    LayerColor* band = LayerColor::create(Color4B(0, 0, 0, 0), W, kBandHeight);
    lengthLayer->addChild(band, 0, kTagBand);
    band->runAction(Sequence::create(DelayTime::create(d), FadeTo::create(1.0f, 153)));

    unitStick = frameSprite(formatName("length_%c_1.png", c));
    unitStick->setPosition(unitHome(H));
    unitStick->setScale(1.2f);
    unitStick->setTag(kTagUnitAtRest);
    unitStick->setOpacity(0);
    lengthLayer->addChild(unitStick);
    unitStick->runAction(Sequence::create(DelayTime::create(d), FadeIn::create(1.0f)));

    // The first puzzle is built off screen and needs no fade-in; later ones are built in view.
    auto appear = [s](Node* n) {
        if (s == 0) return;
        n->setOpacity(0);
        n->runAction(FadeIn::create(1.0f));
    };
    Sprite* object = frameSprite(formatName("length_%c_3.png", c));
    object->setPosition(objectPosition(p, H));
    lengthLayer->addChild(object, 0, kTagObject);
    appear(object);

    unitSlots.clear();
    for (size_t i = 0; i < placeCount(p); ++i) {
        Sprite* place = frameSprite(formatName("length_%c_2.png", c));
        place->setPosition(placePosition(p, i, H));
        place->setTag(kTagPlaceEmpty);
        lengthLayer->addChild(place);
        unitSlots.pushBack(place);
        appear(place);
    }
}

void GameTavo01_06::pickUnit() {
    showEffect(touchPoint);
    if (!unitStick) return;
    const Vec2 p = inLayer(lengthLayer);
    if (touchPoint.y > kUnitPickTop || !unitStick->getBoundingBox().containsPoint(p)) return;
    playEffect("sound/snd_click.mp3");
    unitStick->setScale(1.0f);
    unitStick->setTag(kTagUnitDragged);
    unitStick->setLocalZOrder(1);
}

void GameTavo01_06::dropUnit() {
    if (!unitStick || unitStick->getTag() != kTagUnitDragged) return;
    const Vec2 p = inLayer(lengthLayer);
    // Places lie closer than twice the reach: the nearest empty one takes the unit.
    Sprite* nearest = nullptr;
    // best starts at the reach and shrinks with each nearer place. In puzzle 0 a drop at x = 440
    // on the marks' height is 44 from 396 and 42 from 482, so 482 wins, unless it is filled; then
    // 396 takes it. A place exactly 50 away still counts.
    float best = kReach;
    for (Sprite* place : unitSlots) {
        const float distance = place->getPosition().distance(p);
        if (place->getTag() == kTagPlaceEmpty && distance <= best && (!nearest || distance < best)) {
            nearest = place;
            best = distance;
        }
    }
    // Solving the puzzle lets go of the unit; it still goes home while it fades.
    Sprite* stick = unitStick;
    if (nearest) fillPlace(nearest);
    returnUnit(stick);
}

// Hides the mark and puts a unit picture in its place. The unit joins placedUnits and the host
// reacts before the check, because a solved puzzle empties that list and replaces the host's
// reaction with a looping cheer. The mark must not be used after the check, which may have removed
// it.
void GameTavo01_06::fillPlace(Sprite* place) {
    stopNarration();
    placedCount += 1;
    playEffect(formatName("%ssnd_%d.mp3", gamePath.c_str(), placedCount));
    place->setTag(kTagPlaceFilled);
    place->runAction(FadeOut::create(0.f));
    Sprite* unit = frameSprite(formatName("length_%c_1.png", letterOf(currentPuzzle())));
    unit->setPosition(place->getPosition());
    unit->setOpacity(0);
    unit->runAction(FadeIn::create(1.0f));
    lengthLayer->addChild(unit);
    placedUnits.pushBack(unit);
    hostReact();
    callBack(nullptr, kCodeCheckPuzzle);
}

void GameTavo01_06::returnUnit(Sprite* stick) {
    stick->setScale(1.2f);
    stick->setLocalZOrder(0);
    stick->setTag(kTagUnitAtRest);
    stick->setPosition(unitHome(visibleSize.height));
}

// A drag that ends without a drop is a drop nowhere: the friend goes home (levelling the
// board if taking it off did), the unit back to its place.
void GameTavo01_06::abandonTouch() {
    if (seesawPhase) {
        if (selectedIndex >= 0 && static_cast<size_t>(selectedIndex) < friends.size())
            sendHome(static_cast<size_t>(selectedIndex));
        return;
    }
    if (unitStick && unitStick->getTag() == kTagUnitDragged) returnUnit(unitStick);
}

// Plays the reaction once and returns to idling through the callback; hostIdle starts track 0
// afresh.
void GameTavo01_06::hostReact() {
    if (!lengthHost) return;
    lengthHost->setToSetupPose();
    lengthHost->playOnce(kHostReactTrack, "2", [this] { hostIdle(); });
}

void GameTavo01_06::hostIdle() {
    if (!lengthHost) return;
    lengthHost->setToSetupPose();
    lengthHost->setAnimation(0, "1", true);
}

// Stops the narration in either state, waiting as a tagged action or already playing; -1 means
// that no clip is held.
void GameTavo01_06::stopNarration() {
    stopActionByTag(kTagPendingNarration);
    if (narrationId != -1) EffectAudioEngine::getInstance()->stop(narrationId);
    narrationId = -1;
}

void GameTavo01_06::startNarration() {
    // An older clip is stopped before its id is overwritten. Files count from 1: puzzle 0 plays
    // narr_2_1.mp3.
    stopNarration();
    const std::string path = formatName("%snarr_2_%d.mp3", gamePath.c_str(), currentPuzzle() + 1);
    narrationId = playClip(path, false);
}

// Called after each filled place. With places left it only keeps play open; at the last one, for
// example the fourth in puzzle 1, it locks play, cheers and either prepares the next object or
// closes the game.
void GameTavo01_06::checkPuzzle() {
    if (static_cast<size_t>(placedCount) < unitSlots.size()) {
        playEnable = true;
        return;
    }
    playEnable = false;
    if (lengthHost) {
        lengthHost->setToSetupPose();
        lengthHost->clearTracks();
        lengthHost->setAnimation(0, "2", true);
    }
    if (Node* field = celebrateTurn(lengthLayer)) field->runAction(Sequence::create(DelayTime::create(4.9f), RemoveSelf::create()));
    stageIndex += 1;
    if (stageIndex == 3) {
        runAction(Sequence::create(DelayTime::create(1.0f), CallFuncN::create([this](Node* n) {
                                       callBack(n, kCodeFinalVoice);
                                   })));
        callBack(nullptr, kCodeClosing);
        return;
    }
    playEffectDelayed("sound/character/tavo_smile.mp3", 1.0f);
    clearPuzzle();
    runAction(Sequence::create(DelayTime::create(5.0f), CallFunc::create([this] { makeSecondBg(); })));
}

void GameTavo01_06::clearPuzzle() {
    if (Node* bubble = lengthLayer->getChildByTag(kTagBubble)) {
        // The next puzzle's bubble takes the tag before this one is gone.
        bubble->setTag(-1);
        bubble->runAction(Sequence::create(DelayTime::create(1.0f), CallFuncN::create([this](Node* n) {
                                               fadeAll(n, true, 1.0f);
                                           }),
                                           DelayTime::create(1.0f), RemoveSelf::create()));
    }
    if (Node* band = lengthLayer->getChildByTag(kTagBand)) {
        // Like the bubble, the band gives up its tag, so that a search by tag finds the next
        // puzzle's node.
        band->setTag(-1);
        band->runAction(Sequence::create(DelayTime::create(1.0f), FadeOut::create(1.0f), RemoveSelf::create()));
    }
    if (unitStick) {
        unitStick->runAction(Sequence::create(DelayTime::create(1.0f), FadeOut::create(1.0f), RemoveSelf::create()));
        // With the pointer cleared, touches and abandonTouch ignore the stick while it fades out.
        unitStick = nullptr;
    }
    if (Node* object = lengthLayer->getChildByTag(kTagObject)) {
        object->setTag(-1);
        // Object and units stay for 5 s, until the next puzzle is built, so the solved picture
        // remains in view meanwhile.
        object->runAction(Sequence::create(DelayTime::create(5.0f), RemoveSelf::create()));
    }
    for (Sprite* place : unitSlots) place->removeFromParent();
    unitSlots.clear();
    for (Sprite* unit : placedUnits) unit->runAction(Sequence::create(DelayTime::create(5.0f), RemoveSelf::create()));
    placedUnits.clear();
}

// Fades bubble, band and stick after the last object but leaves them in the layer, which endGame
// removes 5 s after this call.
void GameTavo01_06::closeLength() {
    if (Node* bubble = lengthLayer->getChildByTag(kTagBubble))
        bubble->runAction(Sequence::create(DelayTime::create(1.0f), CallFuncN::create([this](Node* n) {
                                               fadeAll(n, true, 1.0f);
                                           })));
    if (Node* band = lengthLayer->getChildByTag(kTagBand))
        band->runAction(Sequence::create(DelayTime::create(1.0f), FadeOut::create(1.0f)));
    if (unitStick) unitStick->runAction(Sequence::create(DelayTime::create(1.0f), FadeOut::create(1.0f)));
    runAction(Sequence::create(DelayTime::create(5.0f), CallFunc::create([this] { endGame(); })));
}

// Common entry for the timed and direct steps, chosen by code; the node is not used, so callers
// may pass null.
void GameTavo01_06::callBack(Node*, int code) {
    switch (code) {
        case kCodeLevel: levelBoard(); break;
        case kCodeCheckPuzzle: checkPuzzle(); break;
        case kCodeClosing: closeLength(); break;
        case kCodeFinalVoice:
            playClip("sound/character/tavo_smile.mp3", true);
            break;
        case kCodeNarration: startNarration(); break;
        default: break;
    }
}

void GameTavo01_06::endGame() {
    // unitStick and lengthHost point to children of this layer, so they are cleared with it.
    // Emptying the lists also lets go of the seesaw's friends, copies and shadows, which stayed
    // listed after their layer left.
    if (lengthLayer) lengthLayer->removeFromParent();
    lengthLayer = nullptr;
    unitStick = nullptr;
    lengthHost = nullptr;
    shadows.clear();
    unitSlots.clear();
    placedUnits.clear();
    friends.clear();
    boardFriends.clear();
    initEndingScene(Sprite::create(gamePath + "ed.jpg"), nullptr, "");
}
