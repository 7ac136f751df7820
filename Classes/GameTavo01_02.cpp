/*
 * Runs a two-stage counting game on one scene, with touches arriving through playGame as press
 * (0), move (1) and lift. rightCount drives both stages: it is the number of friends done so far
 * and also the index of the next one in places, skeletons and numberLabels, so those lists have to
 * stay in step. In the machine stage a press and lift lead through sendFriend to landFriend, and
 * the tenth landing calls endFirstStage; in the cookie stage pick, drag and drop lead to
 * serveFriend until endSecondStage. playEnable shuts touches out while a friend flies or the stage
 * changes. Timed actions chain the steps, so delays in separate sequences must agree.
 */
#include "GameTavo01_02.h"

#include <cstdlib>

#include "BlingBling.h"
#include "RandomGenerator.h"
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
const char* const kFolder = "game_Tavo01_02/";
// Five columns, used once for each of the two rows built in initGame, which gives the ten places.
const float kPlaceX[5] = {170, 345, 518, 673, 846};
const float kCookieX[GameTavo01_02::kFriends] = {81, 177, 272, 368, 465, 566, 663, 757, 853, 950};
constexpr float kCookieY = 60.f;
constexpr float kLabelRise = 75.f;
constexpr float kStartRise = 100.f;

// A jump with no travel: the node hops 10 units up and lands where it was, every half second,
// until its actions are stopped.
RepeatForever* bounce() { return RepeatForever::create(JumpBy::create(0.5f, Vec2(0, 0), 10, 1)); }
}  // namespace

Scene* GameTavo01_02::createScene() { return sceneOf<GameTavo01_02>(); }

GameTavo01_02* GameTavo01_02::create() { return createGame<GameTavo01_02>(); }

GameTavo01_02::~GameTavo01_02() = default;

bool GameTavo01_02::init() {
    itemCount = 0;
    gamePath = kFolder;
    if (!GameScene::init()) return false;
    RandomSeed::reseed();

    listenForTouches();

    playEnable = false;
    isMachineStage = true;
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(gamePath + "data_item.plist");
    initOpeningScene(nullptr, "");
    return true;
}

void GameTavo01_02::gameBegin() {
    initGame();
    makeFirstBg();
    playEnable = true;
}

// Resets the counters and builds what both stages share. It must run before makeFirstBg, which
// needs firstLayer and the places.
void GameTavo01_02::initGame() {
    const float H = visibleSize.height;
    playEnable = false;
    isMachineStage = true;
    rightCount = 0;
    selectedIndex = -1;
    places.clear();
    // Places are numbered along the upper row first: index 0 to 4 at H - 209, then 5 to 9 at H -
    // 373. Index 7 is therefore (518, H - 373). The nodes are never added to the scene; they only
    // hold positions in its coordinates.
    for (float y : {H - 209.f, H - 373.f}) {
        for (float x : kPlaceX) {
            Node* place = Node::create();
            place->setPosition(Vec2(x, y));
            places.pushBack(place);
        }
    }
    // The first layer lies above the second, so the second stage can be prepared while the first
    // is still in view.
    firstLayer = Layer::create();
    addChild(firstLayer, 1);
    secondLayer = Layer::create();
    addChild(secondLayer, 0);
}

// Returns null when the image cannot be loaded, so code that uses the arrow field has to test it
// first.
Sprite* GameTavo01_02::makeArrow(Layer* layer, const Vec2& at, float scale, int z) {
    Sprite* pointer = Sprite::create(gamePath + "arrow.png");
    if (!pointer) return nullptr;
    pointer->setPosition(at);
    pointer->setRotation(180);
    pointer->setScale(scale);
    layer->addChild(pointer, z);
    pointer->runAction(bounce());
    return pointer;
}

Sprite* GameTavo01_02::makeNumberLabel(const char* pattern, size_t place, Layer* layer) {
    // Places count from 0 but the pictures from 1: place 0 with "c_%d.png" gives c_1.png.
    Sprite* label = frameSprite(formatName(pattern, static_cast<int>(place) + 1));
    label->setPosition(places[place]->getPosition() + Vec2(0, kLabelRise));
    // The label starts transparent and is faded in once the friend at its place has landed or been
    // fed. It is appended to numberLabels, so calls must come in place order, on an empty list,
    // for index and place to match.
    label->setOpacity(0);
    layer->addChild(label);
    numberLabels.pushBack(label);
    return label;
}

// Where friends leave from, in scene coordinates. The machine's position is its foot, so this is
// 100 above the foot; without a machine it falls back to the middle of the window's width.
Vec2 GameTavo01_02::startPoint() const {
    return machine ? machine->getPosition() + Vec2(0, kStartRise) : Vec2(visibleSize.width / 2, kStartRise);
}

void GameTavo01_02::makeFirstBg() {
    const float H = visibleSize.height;
    playEffectDelayed(gamePath + "narr_1.mp3", 2.0f);

    ToolTipNode* caption = ToolTipNode::create();
    caption->setString(getStoryText("tooltip1"));
    firstLayer->addChild(caption, 10, kTagCaption);

    if (Sprite* back = Sprite::create(gamePath + "back_1.jpg")) {
        back->setAnchorPoint(Vec2(0, 0));
        firstLayer->addChild(back);
    }
    Sprite* base = frameSprite("b_1.png");
    base->setPosition(Vec2(514, H - 599));
    firstLayer->addChild(base);
    machine = frameSprite("b_2.png");
    // Anchored at the middle of its lower edge, so the squash in pressMachine pulls the top down
    // and leaves the foot standing. The position below makes up for the anchor: with a height of
    // 200 the foot is at H - 610 and the centre at H - 510.
    machine->setAnchorPoint(Vec2(0.5f, 0.f));
    const float machineHeight = machine->getContentSize().height;
    machine->setPosition(Vec2(516, H - 510 - machineHeight / 2));
    machine->setTag(kTagMachineIdle);
    firstLayer->addChild(machine, 2);

    arrow = makeArrow(firstLayer, machine->getPosition() + Vec2(0, machineHeight + 20), 1.0f, 2);

    // The shuffle decides which friend flies first, while places and number labels keep counting
    // from 1 to 10.
    for (size_t i = 0; i < kFriends; ++i) friendNumbers[i] = static_cast<int>(i) + 1;
    shuffleWithRand(friendNumbers);
    skeletons.clear();
    numberLabels.clear();
    for (size_t i = 0; i < kFriends; ++i) {
        const std::string stem = formatName("%sa_%d", gamePath.c_str(), friendNumbers[i]);
        if (SkeletonNode* friendNode = SkeletonNode::createWithFile(stem + ".json", stem + ".atlas", 1.0f)) {
            friendNode->setPosition(startPoint());
            friendNode->setVisible(false);
            // Friends hang from the scene and not from firstLayer, because they must survive that
            // layer's removal and reappear in the cookie stage.
            addChild(friendNode, 1);
            skeletons.pushBack(friendNode);
        } else {
            log("game 2: friend %d could not be loaded", friendNumbers[i]);
        }
        makeNumberLabel("c_%d.png", i, firstLayer);
    }
    playEnable = true;
}

// Every phase is dropped while playEnable is false or the pause menu is open. The machine stage
// has no use for moves; in the cookie stage any phase other than 0 and 1 counts as a lift.
void GameTavo01_02::playGame(int phase) {
    if (!playEnable || isPauseMenu) return;
    if (phase == 0) showEffect(touchPoint);
    if (isMachineStage) {
        if (phase == 0)
            pressMachine();
        else if (phase == 2)
            releaseMachine();
        return;
    }
    if (phase == 0)
        pickCookie();
    else if (phase == 1)
        dragCookie();
    else
        dropCookie();
}

// ---------------------------------------------------------------- first stage

void GameTavo01_02::pressMachine() {
    // A bounding box is in the parent's coordinates, so the touch is converted to firstLayer space
    // before the test.
    if (!machine || !machine->getBoundingBox().containsPoint(firstLayer->convertToNodeSpace(touchPoint))) return;
    // The hint has done its work after the first press. The pointer is cleared with it, because
    // the field is used again for the cookie stage's arrow.
    if (arrow) {
        arrow->removeFromParent();
        arrow = nullptr;
    }
    playEffect(gamePath + "snd_click.mp3");
    machine->stopAllActions();
    // The tag remembers that this touch began on the machine; releaseMachine ignores a lift
    // without it.
    machine->setTag(kTagMachinePressed);
    machine->runAction(ScaleTo::create(0.1f, 1.0f, 0.9f));
}

void GameTavo01_02::releaseMachine() {
    if (!machine || machine->getTag() != kTagMachinePressed) return;
    // Touches stay off from here until landFriend, so only one friend is in the air at a time.
    // That is what lets landFriend take rightCount as the index of the friend that has just
    // arrived.
    playEnable = false;
    machine->setTag(kTagMachineIdle);
    // Ends a squash that may still be running after a quick tap, so it does not compete with the
    // scaling back.
    machine->stopAllActions();
    machine->runAction(Sequence::create(ScaleTo::create(0.1f, 1.0f, 1.0f),
                                        CallFuncN::create([this](Node* n) { callBack(n, kSendFriend); })));
}

// Entry point for steps that timed actions trigger; an unknown code does nothing.
void GameTavo01_02::callBack(Node* node, int code) {
    switch (code) {
        case kSendFriend: sendFriend(); break;
        case kFriendLanded: landFriend(node); break;
        case kSetUpCookies: setUpCookies(); break;
        default: break;
    }
}

void GameTavo01_02::sendFriend() {
    const size_t k = static_cast<size_t>(rightCount);
    if (k >= skeletons.size() || k >= places.size()) {
        log("game 2: no friend left to send (%d)", rightCount);
        return;
    }
    const Vec2 target = places[k]->getPosition();
    SkeletonNode* friendNode = skeletons[k];
    friendNode->setVisible(true);
    const Vec2 from = startPoint();
    const float d = from.distance(target);
    // Both control points sit straight above the start, 100 higher than the target, so the friend
    // climbs first and then curves over and down to its place.
    const Vec2 control(from.x, target.y + 100);
    // The spin has no end of its own; landFriend stops it and sets the rotation back to 0.
    friendNode->runAction(RepeatForever::create(RotateBy::create(0.5f, 360)));
    // The flight time comes from the straight distance: 600 units at 400 per second take 1.5 s.
    // The curve is longer than that line, so the real speed is somewhat higher.
    friendNode->runAction(Sequence::create(BezierTo::create(d / kFlightSpeed, BezierConfig{control, control, target}),
                                           CallFuncN::create([this](Node* n) { callBack(n, kFriendLanded); })));
    // The id is kept so that landFriend can stop the sound on arrival.
    moveSoundId = playClip(gamePath + "snd_move.mp3", true);
}

void GameTavo01_02::landFriend(Node* node) {
    EffectAudioEngine::getInstance()->stop(moveSoundId);
    moveSoundId = -1;
    playEffect(gamePath + "snd_stop.mp3");
    const size_t k = static_cast<size_t>(rightCount);
    if (auto* friendNode = dynamic_cast<SkeletonNode*>(node)) {
        friendNode->stopAllActions();
        friendNode->setRotation(0);
        friendNode->setAnimation(0, "1", true);
    }
    if (k < numberLabels.size()) numberLabels[k]->runAction(FadeIn::create(0.5f));
    playEffect(formatName("%s44_%d.mp3", gamePath.c_str(), rightCount + 1));
    // Raised only after the label and the spoken number have used the old value: the first landing
    // shows label 0 and plays 44_1.mp3.
    rightCount += 1;
    // After the tenth landing touches stay off; setUpCookies turns them on again once the tray has
    // faded in.
    if (rightCount < kFriends)
        playEnable = true;
    else
        endFirstStage();
}

void GameTavo01_02::celebrate(Layer* layer) {
    if (Node* field = celebrateTurn(layer)) field->runAction(Sequence::create(DelayTime::create(5.0f), RemoveSelf::create()));
    fadeAllLater(layer->getChildByTag(kTagCaption), 1.0f, true, 1.0f);
}

// The random wait f before the jump is made up for after it, so a round lasts f + 0.5 + (1 - f) =
// 1.5 s for every friend. With f = 0.3 that is 0.3 + 0.5 + 0.7. Two rounds thus end at 3 s, before
// endFirstStage fades the friends at 4 s.
void GameTavo01_02::jumpFriends(int times) {
    for (SkeletonNode* friendNode : skeletons) {
        const int r1 = RandomGenerator::belowInt(10);
        const int r2 = RandomGenerator::belowInt(20);
        const float f = static_cast<float>(r1) / 10.f;
        const float height = static_cast<float>(r2 + 20);
        auto* once = Sequence::create(DelayTime::create(f), JumpBy::create(0.5f, Vec2(0, 0), height, 1),
                                      DelayTime::create(1.0f - f));
        friendNode->runAction(Repeat::create(once, static_cast<unsigned>(times)));
    }
}

// Several sequences start together and meet by their delays. At 1.5 s the second background is
// built and hidden; at 4 s friends and labels fade out; from 5 to 6 s the first layer fades out as
// the second fades in; at 6 s the first layer goes, setUpCookies runs and the friends fade back
// in. Changing one delay means checking the others.
void GameTavo01_02::endFirstStage() {
    celebrate(firstLayer);
    firstLayer->runAction(Sequence::create(
        DelayTime::create(5.0f), CallFuncN::create([this](Node* n) { fadeAll(n, true, 1.0f); }), DelayTime::create(1.0f),
        CallFunc::create([this] {
            // The machine goes with the layer.
            machine = nullptr;
            firstLayer->removeFromParent();
            firstLayer = nullptr;
        })));
    secondLayer->runAction(Sequence::create(DelayTime::create(1.5f), CallFunc::create([this] { makeSecondBg(); }),
                                            CallFuncN::create([this](Node* n) { fadeAll(n, true, 0); }),
                                            DelayTime::create(3.5f),
                                            CallFuncN::create([this](Node* n) { fadeAll(n, false, 1.0f); })));
    playEffectDelayed(gamePath + "narr_2.mp3", 6.0f);
    if (machine)
        machine->runAction(Sequence::create(DelayTime::create(5.0f), FadeOut::create(1.0f), CallFunc::create([this] {
                                                // The layer's own sequence also ends at 6 s and
                                                // clears this pointer, so it is tested again here.
                                                if (!machine) return;
                                                machine->removeFromParent();
                                                machine = nullptr;
                                            })));
    // Run on the scene itself, since firstLayer is removed at about the same moment.
    runAction(Sequence::create(DelayTime::create(6.0f),
                               CallFuncN::create([this](Node* n) { callBack(n, kSetUpCookies); })));
    jumpFriends(2);
    for (SkeletonNode* friendNode : skeletons)
        friendNode->runAction(Sequence::create(DelayTime::create(4.0f), FadeOut::create(1.0f), DelayTime::create(1.0f),
                                               FadeIn::create(1.0f)));
    for (Sprite* label : numberLabels) label->runAction(Sequence::create(DelayTime::create(4.0f), FadeOut::create(1.0f)));
}

// ---------------------------------------------------------------- second stage

void GameTavo01_02::makeSecondBg() {
    isMachineStage = false;
    // Counting starts again from zero, now for friends who have been given a cookie.
    rightCount = 0;
    for (size_t k = 0; k < kFriends; ++k) cookieHomes[k] = Vec2(kCookieX[k], kCookieY);
    // The old labels remain children of firstLayer and finish their fade there. The list is
    // emptied so that the labels made in setUpCookies get indices 0 to 9 again.
    numberLabels.clear();
    if (Sprite* back = Sprite::create(gamePath + "back_2.jpg")) {
        back->setAnchorPoint(Vec2(0, 0));
        secondLayer->addChild(back);
    }
}

void GameTavo01_02::setUpCookies() {
    ToolTipNode* caption = ToolTipNode::create();
    caption->setString(getStoryText("tooltip2"));
    secondLayer->addChild(caption, 10, kTagCaption);
    // Hidden at once, then faded in over a second.
    fadeAll(caption, true, 0);
    fadeAll(caption, false, 1.0f);

    Sprite* tray = frameSprite("e_back.png");
    tray->setAnchorPoint(Vec2(0, 0));
    tray->setPosition(Vec2(0, 0));
    tray->setOpacity(0);
    // The tray is a child of the scene, above the friends (z 1), so a dragged cookie passes in
    // front of them. Later methods find it by its tag.
    addChild(tray, 2, kTagTray);
    wrongMark = frameSprite("x.png");
    wrongMark->setVisible(false);
    // Being a child of the tray, the mark needs its position in tray coordinates; flashWrongMarkAt
    // does that conversion.
    tray->addChild(wrongMark);

    cookies.clear();
    for (size_t k = 0; k < kFriends; ++k) {
        Sprite* cookie = frameSprite("e_cookie.png");
        cookie->setPosition(cookieHomes[k]);
        cookie->setTag(kTagCookieHome);
        cookie->setOpacity(0);
        tray->addChild(cookie);
        cookies.pushBack(cookie);
        cookie->runAction(FadeIn::create(1.0f));
        cookie->runAction(attentionPulse(static_cast<int>(k)));
    }
    for (size_t j = 0; j < kFriends && j < places.size(); ++j) makeNumberLabel("d_%d.png", j, secondLayer);

    if (!numberLabels.empty()) arrow = makeArrow(secondLayer, numberLabels[0]->getPosition(), 0.7f, 1);
    // Touches are accepted only when the tray is fully visible.
    tray->runAction(Sequence::create(FadeIn::create(1.0f), CallFunc::create([this] { setPlayEnable(true); })));
}

void GameTavo01_02::pickCookie() {
    // One cookie at a time: while one is held, a second press is refused.
    if (selectedIndex != -1 || touchPoint.y > kPickHeight) return;
    Node* tray = getChildByTag(kTagTray);
    if (!tray) return;
    // Only cookies tagged as home can be taken. A served cookie stays in the list, which keeps
    // indices equal to those of cookieHomes, but it still has the dragged tag and so is passed
    // over.
    const int k = pickAt(cookies, tray->convertToNodeSpace(touchPoint),
                         [](Sprite* c) { return c->getTag() == kTagCookieHome; });
    if (k == -1) return;
    playEffect("sound/snd_click.mp3");
    Sprite* cookie = cookies[static_cast<size_t>(k)];
    cookie->setScale(1.2f);
    cookie->setTag(kTagCookieDragged);
    cookie->setLocalZOrder(1);
    selectedIndex = k;
    // All pulsing stops while a cookie is held; pulseCookies starts it again after an unfinished
    // round.
    for (Sprite* c : cookies) c->stopAllActions();
}

void GameTavo01_02::dragCookie() {
    if (selectedIndex == -1) return;
    Sprite* cookie = cookies[static_cast<size_t>(selectedIndex)];
    if (Node* tray = cookie->getParent()) cookie->setPosition(tray->convertToNodeSpace(touchPoint));
    const size_t k = static_cast<size_t>(rightCount);
    // Only the friend whose turn it is reacts, swelling while the finger is within reach. The
    // limit is included: a finger 60 across and 80 up from the place is exactly 100 away and
    // counts.
    if (k < skeletons.size() && k < places.size())
        skeletons[k]->setScale(places[k]->getPosition().distance(convertToNodeSpace(touchPoint)) <= kReach ? 1.2f
                                                                                                            : 1.0f);
}

void GameTavo01_02::dropCookie() {
    if (selectedIndex == -1) return;
    Sprite* cookie = cookies[static_cast<size_t>(selectedIndex)];
    const size_t k = static_cast<size_t>(rightCount);
    Node* tray = cookie->getParent();
    // The cookie's position is in tray coordinates and the places are in scene coordinates, so it
    // goes through world space before the distance is taken.
    const Vec2 cookieAt = tray ? convertToNodeSpace(tray->convertToWorldSpace(cookie->getPosition())) : Vec2();
    // The current place is tested first. Reaches overlap, so at x = 430 between places at 345 and
    // 518 a cookie is 85 from one and 88 from the other, and the friend whose turn it is gets it.
    if (k < places.size() && places[k]->getPosition().distance(cookieAt) <= kReach) {
        serveFriend(cookie);
        if (rightCount == kFriends) {
            endSecondStage();
            return;
        }
        if (arrow && static_cast<size_t>(rightCount) < numberLabels.size())
            arrow->setPosition(numberLabels[static_cast<size_t>(rightCount)]->getPosition());
    } else {
        sendCookieHome(cookie);
        const Vec2 finger = convertToNodeSpace(touchPoint);
        // The wrong mark is shown only over friends still waiting after the current one. Dropping
        // on a friend already fed, or on no one, sends the cookie home without a mark. The lowest
        // index within reach wins.
        for (size_t j = k + 1; j < places.size(); ++j) {
            if (places[j]->getPosition().distance(finger) > kReach) continue;
            playEffect("sound/game_base_6.mp3");
            flashWrongMarkAt(places[j]->getPosition());
            break;
        }
        // Wherever it was dropped, the cookie is home and no longer held.
        selectedIndex = -1;
    }
    pulseCookies();
}

// The caller must have checked that rightCount is a valid place, as dropCookie does, because the
// burst reads places[k] without a test.
void GameTavo01_02::serveFriend(Sprite* cookie) {
    const size_t k = static_cast<size_t>(rightCount);
    if (k < skeletons.size()) {
        SkeletonNode* friendNode = skeletons[k];
        // The old pose and track are cleared before the new animation, so nothing of animation "1"
        // carries over. The scale undoes the swelling from dragCookie.
        friendNode->setToSetupPose();
        friendNode->clearTracks();
        friendNode->setAnimation(0, "2", true);
        friendNode->setScale(1.0f);
    }
    if (k < numberLabels.size()) numberLabels[k]->runAction(FadeIn::create(0.5f));
    // The cookie leaves the tray but not the cookies list; its missing parent is how pulseCookies
    // knows to skip it.
    cookie->removeFromParent();
    selectedIndex = -1;
    playEffect(formatName("%s45_%d.mp3", gamePath.c_str(), rightCount + 1));
    if (BlingBling* burst = BlingBling::create(Size(100, 100), BlingBling::kBurst, 1.0f, 0, true)) {
        burst->setAnchorPoint(Vec2(0.5f, 0.5f));
        burst->setPosition(places[k]->getPosition());
        addChild(burst, 199);
    }
    // Last on purpose: the label, sound and burst above belong to the old count.
    rightCount += 1;
}

void GameTavo01_02::endSecondStage() {
    playEnable = false;
    celebrate(secondLayer);
    if (Node* tray = getChildByTag(kTagTray))
        tray->runAction(Sequence::create(DelayTime::create(1.0f), FadeOut::create(1.0f)));
    jumpFriends(3);
    // Six seconds leave room for three rounds of jumping (4.5 s) and for the celebration field,
    // which is removed at 5 s.
    runAction(Sequence::create(DelayTime::create(6.0f), CallFunc::create([this] { endGame(); })));
    if (arrow) {
        arrow->removeFromParent();
        arrow = nullptr;
    }
}

void GameTavo01_02::sendCookieHome(Sprite* cookie) {
    // The home is looked up through selectedIndex, so callers reset that to -1 only after this
    // call.
    cookie->setPosition(cookieHomes[static_cast<size_t>(selectedIndex)]);
    cookie->setScale(1.0f);
    cookie->setTag(kTagCookieHome);
    cookie->setLocalZOrder(0);
}

// A drag ended without a drop: the cookie goes home as from a drop nowhere. A pressed
// machine stays pressed; the next lift sends its friend, as a lift anywhere does.
void GameTavo01_02::abandonTouch() {
    if (isMachineStage || selectedIndex == -1) return;
    sendCookieHome(cookies[static_cast<size_t>(selectedIndex)]);
    selectedIndex = -1;
    const size_t k = static_cast<size_t>(rightCount);
    // The drag may have left the friend swollen, and no drop will follow to set it back.
    if (k < skeletons.size()) skeletons[k]->setScale(1.0f);
    pulseCookies();
}

void GameTavo01_02::flashWrongMarkAt(const Vec2& at) {
    if (!wrongMark || !wrongMark->getParent()) return;
    wrongMark->setPosition(wrongMark->getParent()->convertToNodeSpace(convertToWorldSpace(at)));
    flashStillMark(wrongMark);
}

void GameTavo01_02::pulseCookies() {
    for (size_t j = 0; j < cookies.size(); ++j) {
        // A served cookie has left the tray.
        if (cookies[j]->getParent()) cookies[j]->runAction(attentionPulse(static_cast<int>(j)));
    }
}

void GameTavo01_02::endGame() {
    places.clear();
    cookies.clear();
    numberLabels.clear();
    // The friends belong to the scene, so removing secondLayer would not take them away; each is
    // removed before the list is emptied.
    for (SkeletonNode* friendNode : skeletons) friendNode->removeFromParent();
    skeletons.clear();
    if (secondLayer) {
        secondLayer->removeFromParent();
        secondLayer = nullptr;
    }
    arrow = nullptr;
    Sprite* picture = Sprite::create(gamePath + "ed.jpg");
    initEndingScene(picture, nullptr, "");
}
