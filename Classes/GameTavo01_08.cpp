/*
 * Runs a counting game in two parts: the player first drags an even number of cookies onto two
 * friends' plates, then answers three addition questions by tapping the picture of the total. Both
 * parts are built up front as layers, with the adding one parked a screen width to the right until
 * the last cookie is placed and the two slide left together. The touch handlers choose their work
 * from playState, and anything that must play out undisturbed sets it to busy until a timed
 * callback opens play again. A drag has both pickedNode and dragCopy set, a pressed answer has
 * pickedNode alone.
 */
#include "GameTavo01_08.h"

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
#include "services/MusicChannel.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

// Each row is first addend, second addend, total. The rows cover every ordered pair whose total is
// at most 6, which keeps a total within the 1 to 6 that makeAnswer deals from.
const int GameTavo01_08::sumTable[GameTavo01_08::kSumRows][3] = {
    {1, 1, 2}, {1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {2, 1, 3}, {2, 2, 4}, {2, 3, 5},
    {2, 4, 6}, {3, 1, 4}, {3, 2, 5}, {3, 3, 6}, {4, 1, 5}, {4, 2, 6}, {5, 1, 6}};

namespace {
const char* const kFolder = "game_Tavo01_08/";
const char* const kCookie = "1_f_1.png";
// Where the k-th cookie sits on a plate, per cookies a friend gets: x and the depth below
// the plate's top edge.
const Vec2 kPlateSlots[3][4] = {{{88, 56}, {147, 56}, {0, 0}, {0, 0}},
                                {{58, 56}, {117, 56}, {176, 56}, {0, 0}},
                                {{103, 33}, {75, 80}, {163, 33}, {134, 80}}};
// A cookie dropped in one of these reaches that friend.
const Rect kLeftFriendArea(200, 150, 240, 350);
const Rect kRightFriendArea(590, 150, 240, 350);
// Left to right: first addend, second addend, total.
const float kStandX[3] = {380, 618, 849};
constexpr float kStripHeight = 114.f;
constexpr uint8_t kStripOpacity = 100;
constexpr float kFade = 0.5f;
// finishSharing gives both layers this same wait and the same slide time, so the two backgrounds
// stay edge to edge while moving.
constexpr float kSlideWait = 4.0f;
constexpr float kSlide = 1.0f;
constexpr float kRedealDelay = 1.0f;
constexpr float kTotalFadeIn = 1.0f;
constexpr float kNextQuestionWait = 3.0f;
constexpr float kEndingWait = 4.0f;
constexpr float kHelloDelay = 2.5f;
// Serves both as the number of right answers that ends the game and as the limit on the index into
// setOrder, so setOrder needs at least this many entries.
constexpr int kQuestions = 3;


// The skeletons may be null when their files fail to load, so a missing one is skipped here and in
// loopAfter. Going back to the setup pose first keeps the last animation's pose from leaking into
// the new one.
void playLoop(SkeletonNode* anim, const char* name) {
    if (!anim) return;
    anim->setToSetupPose();
    anim->setAnimation(0, name, true);
}
}  // namespace

Scene* GameTavo01_08::createScene() { return sceneOf<GameTavo01_08>(); }

GameTavo01_08* GameTavo01_08::create() { return createGame<GameTavo01_08>(); }

GameTavo01_08::~GameTavo01_08() = default;

// Loads the pictures and shows the opening; the play layers do not exist until gameBegin calls
// initGame.
bool GameTavo01_08::init() {
    itemCount = 0;
    gamePath = kFolder;
    if (!GameScene::init()) return false;
    // Later code sets pictures by frame name, which is looked up in this cache, so the sheet has
    // to be loaded before makeQuestion runs.
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(gamePath + "game_cookie_img.plist");

    listenForTouches(false);  // the answer buttons below take their taps too

    RandomSeed::reseed();
    initOpeningScene(nullptr, "");
    return true;
}

void GameTavo01_08::gameBegin() { initGame(); }

// ---------------------------------------------------------------- building

void GameTavo01_08::initGame() {
    shuffleWithRand(setOrder);
    // Minus one means no voice is playing, which is what stopVoice tests for.
    narrationId = helloId = -1;
    questionNumber = 0;

    buildShareScene();
    // The caption hangs on the scene and not on either layer, so it stays in place while the
    // layers slide and serves both parts.
    caption = ToolTipNode::create();
    caption->setString(getStoryText("tooltip1"));
    addChild(caption, 2);
    buildQuizScene();
    // The order of these three calls matters. makeQuestion ends in makeAnswer, which sets the
    // adding state, so dealCookies must follow to set it to sharing. resetScenes comes last
    // because it cancels the fades that makeQuestion has just started.
    makeQuestion();
    dealCookies();
    resetScenes();
    playEffectDelayed(gamePath + "narr_1.mp3", 2.0f);
}

void GameTavo01_08::buildShareScene() {
    const float W = visibleSize.width;
    const float H = visibleSize.height;
    shareLayer = Layer::create();
    addChild(shareLayer, 0);
    if (Sprite* back = Sprite::create(gamePath + "1_back.jpg")) {
        back->setPosition(Vec2(W / 2, H / 2));
        shareLayer->addChild(back, 0);
    }
    auto makeFriend = [&](const char* name, const Vec2& at) -> SkeletonNode* {
        const std::string stem = gamePath + name;
        SkeletonNode* anim = SkeletonNode::createWithFile(stem + ".json", stem + ".atlas", 1.0f);
        if (!anim) return nullptr;
        anim->setPosition(at);
        // Called at the end of each pass of an animation, so the next pass or the next queued
        // animation starts from a clean pose.
        anim->setCompletionListener([anim](int) { anim->setToSetupPose(); });
        shareLayer->addChild(anim, 1);
        return anim;
    };
    leftFriend = makeFriend("1_a", Vec2(319, H - 269));
    rightFriend = makeFriend("1_b", Vec2(710, H - 271));

    Sprite* tray = frameSprite("1_c.png");
    tray->setPosition(Vec2(512, H - 491));
    shareLayer->addChild(tray, 2);
    leftPlate = frameSprite("1_d_1.png");
    leftPlate->setPosition(Vec2(321, H - 416));
    shareLayer->addChild(leftPlate, 2);
    rightPlate = frameSprite("1_d_2.png");
    rightPlate->setPosition(Vec2(717, H - 416));
    shareLayer->addChild(rightPlate, 2);

    // A full-screen black layer squashed to kStripHeight. With the anchor on the bottom edge, the
    // scaling leaves a band 114 high along the bottom of the screen, behind the row of cookies.
    LayerColor* strip = LayerColor::create(Color4B(0, 0, 0, kStripOpacity), W, H);
    strip->setAnchorPoint(Vec2(0.5f, 0.f));
    strip->setScaleY(kStripHeight / H);
    shareLayer->addChild(strip, 2, kTagStrip);
}

void GameTavo01_08::buildQuizScene() {
    const float W = visibleSize.width;
    const float H = visibleSize.height;
    quizLayer = Layer::create();
    addChild(quizLayer, 1);
    if (Sprite* back = Sprite::create(gamePath + "2_back.jpg")) {
        back->setPosition(Vec2(W / 2, H / 2));
        quizLayer->addChild(back, 0);
    }
    for (size_t r = 0; r < 3; ++r) {
        Sprite* stand = Sprite::create();
        stand->setPosition(Vec2(kStandX[r], H - 221));
        quizLayer->addChild(stand, 1);
        Sprite* number = Sprite::create();
        number->setPosition(Vec2(kStandX[r], H - 354));
        // The numbers are siblings of the stands and not their children, so each can be faded
        // without the other.
        number->setScale(1.5f);
        quizLayer->addChild(number, 1);
        stand->setUserObject(number);
        standPictures[r] = stand;
        countPictures[r] = number;
    }
    // The total stays hidden until answerRight fades it in.
    countPictures[2]->setOpacity(0);

    LayerColor* strip = LayerColor::create(Color4B(0, 0, 0, kStripOpacity), W, H);
    strip->setAnchorPoint(Vec2(0.5f, 0.f));
    strip->setScaleY(kStripHeight / H);
    quizLayer->addChild(strip, 2, kTagStrip);

    answerButtons.clear();
    for (size_t k = 0; k < 4; ++k) {
        Sprite* button = frameSprite("2_b_2.png");
        // Button centres fall at x = 315, 451, 587 and 723.
        button->setPosition(Vec2(315.f + 136.f * static_cast<float>(k), 57));
        quizLayer->addChild(button, 2);
        Sprite* picture = Sprite::create();
        picture->setScale(0.6f);
        picture->setPosition(Vec2(button->getContentSize().width / 2, button->getContentSize().height / 2));
        // As a child of the button the picture follows its scaling and shaking, but it is faded
        // separately in fadeQuizControls.
        button->addChild(picture, 2);
        answerButtons.pushBack(button);
        answerPictures[k] = picture;
    }

    const std::string stem = gamePath + "2_a";
    tavoAnim = SkeletonNode::createWithFile(stem + ".json", stem + ".atlas", 1.0f);
    if (tavoAnim) {
        // The listener captures this local copy and so holds the node itself, instead of reading
        // the tavoAnim member, which endGame sets to null.
        SkeletonNode* anim = tavoAnim;
        anim->setPosition(Vec2(135, H - 280));
        anim->setCompletionListener([anim](int) { anim->setToSetupPose(); });
        quizLayer->addChild(anim, 2);
    }

    // One cross is shared by all the buttons; answerWrong moves it onto the one that was tapped.
    crossMark = frameSprite("x.png");
    crossMark->setOpacity(0);
    crossMark->setScale(0.6f);
    quizLayer->addChild(crossMark, 3);
}

void GameTavo01_08::dealCookies() {
    // Gives 4, 6 or 8 cookies, so halfCount is 2, 3 or 4, matching the three rows of kPlateSlots.
    // A wider range needs new rows there.
    const int n = 2 * (2 + RandomGenerator::belowInt(3));
    halfCount = n / 2;
    leftCount = rightCount = correctCount = 0;
    playState = kStateSharing;
    pickedNode = dragCopy = nullptr;
    cookies.clear();
    for (int i = 0; i < n; ++i) {
        Sprite* cookie = frameSprite(kCookie);
        // The row is centred on x = 515.5 for each count: 4 cookies run from 355 to 676, and 8 run
        // from 141 to 890.
        cookie->setPosition(Vec2(569.f + 107.f * static_cast<float>(i - halfCount), 57));
        shareLayer->addChild(cookie, 3);
        cookies.pushBack(cookie);
        // Each cookie starts its pulse 0.1 s after its left neighbour, and the closing delay is
        // shorter by the same lead. Every cycle therefore lasts 2.4 s and the wave along the row
        // never drifts apart.
        const float lead = 0.1f * static_cast<float>(i);
        cookie->runAction(RepeatForever::create(Sequence::create(DelayTime::create(lead), ScaleTo::create(0.2f, 1.2f),
                                                                 ScaleTo::create(0.2f, 1.0f),
                                                                 DelayTime::create(2.0f - lead))));
    }
}

void GameTavo01_08::resetScenes() {
    leftPlate->removeAllChildren();
    rightPlate->removeAllChildren();
    playLoop(leftFriend, "1");
    playLoop(rightFriend, "1");
    if (tavoAnim) tavoAnim->clearTracks();

    shareLayer->setPosition(Vec2(0, 0));
    // Exactly one width to the right, so the slide of minus W in finishSharing brings it to x = 0.
    quizLayer->setPosition(Vec2(visibleSize.width, 0));
    if (Node* strip = shareLayer->getChildByTag(kTagStrip)) strip->setOpacity(kStripOpacity);
    // The first question's fades would otherwise bring the adding scene's controls up
    // while it waits off screen.
    if (Node* strip = quizLayer->getChildByTag(kTagStrip)) {
        strip->stopAllActions();
        strip->setOpacity(0);
    }
    for (size_t k = 0; k < answerButtons.size(); ++k) {
        answerButtons[k]->stopAllActions();
        answerButtons[k]->setOpacity(0);
        answerPictures[k]->stopAllActions();
        answerPictures[k]->setOpacity(0);
    }
    // makeQuestion started a fade on the caption as well, but the sharing part needs its first
    // text fully visible at once.
    caption->enumerateDescendants([](Node* n) {
        n->stopAllActions();
        n->setOpacity(255);
    });
}

// ---------------------------------------------------------------- adding questions

void GameTavo01_08::makeQuestion() {
    // Read before questionNumber goes up, so the three questions use entries 0, 1 and 2 of the
    // shuffled setOrder. The limit only guards against a further call.
    questionSet = setOrder[static_cast<size_t>(questionNumber < kQuestions ? questionNumber : kQuestions - 1)];
    questionIndex = RandomGenerator::belowInt(kSumRows);
    const int* row = sumRow(questionIndex);

    standPictures[0]->setSpriteFrame(formatName("2_c_%d_%d.png", questionSet, row[0]));
    standPictures[1]->setSpriteFrame(formatName("2_c_%d_%d.png", questionSet, row[1]));
    // An earlier right answer left the total's picture on this stand, so it is put back to the
    // neutral one.
    standPictures[2]->stopAllActions();
    standPictures[2]->setOpacity(255);
    standPictures[2]->setSpriteFrame("2_c_4.png");
    // The third number already gets the true total here; it is kept from view by the zero opacity
    // set below.
    for (size_t r = 0; r < 3; ++r) countPictures[r]->setSpriteFrame(formatName("2_d_%d.png", row[r]));
    countPictures[2]->stopAllActions();
    countPictures[2]->setOpacity(0);

    showQuizControls(kFade);
    makeAnswer(questionSet, questionIndex);

    // The count goes up by one in both branches; only the first question also starts the hello
    // clip.
    if (questionNumber == 0) {
        helloId = playClip(gamePath + "snd_tavo_hello.mp3", false);
        questionNumber = 1;
    } else {
        questionNumber += 1;
    }
}

// Returns a pointer into the static table, so the caller owns nothing. An index out of range is
// logged and answered with row 0, which is 1 + 1 = 2.
const int* GameTavo01_08::sumRow(int index) {
    if (index < 0 || index >= kSumRows) {
        log("game 8: no sum row %d; using row 0", index);
        index = 0;
    }
    return sumTable[index];
}

// Deals the total into one random slot and three different wrong values into the others, and opens
// the buttons for touches. answerWrong calls it again with the same question, which only
// reshuffles the choices.
void GameTavo01_08::makeAnswer(int set, int row) {
    playState = kStateAdding;
    const int total = sumRow(row)[2];
    std::array<int, 6> values{{1, 2, 3, 4, 5, 6}};
    shuffleWithRand(values);
    const size_t rightSlot = static_cast<size_t>(RandomGenerator::below(4));
    size_t next = 0;
    // With total 5, rightSlot 2 and values 3, 5, 1, 6, 2, 4, the buttons become 3, 1, 5, 6: the 5
    // in values is skipped so that it cannot appear twice. At most four entries are consumed, so
    // next stays inside the array.
    for (size_t k = 0; k < answerButtons.size(); ++k) {
        int value = total;
        if (k != rightSlot) {
            while (values[next] == total) ++next;
            value = values[next++];
        }
        answerPictures[k]->setSpriteFrame(formatName("2_c_%d_%d.png", set, value));
        // The tag carries the value that releaseAnswer compares with the total.
        answerButtons[k]->setTag(value);
    }
}

void GameTavo01_08::fadeQuizControls(uint8_t opacity, float duration) {
    // The strip is meant to be see-through, so any non-zero opacity brings it to kStripOpacity and
    // not to the value passed in.
    if (Node* strip = quizLayer->getChildByTag(kTagStrip))
        strip->runAction(FadeTo::create(duration, opacity ? kStripOpacity : 0));
    for (size_t k = 0; k < answerButtons.size(); ++k) {
        answerButtons[k]->runAction(FadeTo::create(duration, opacity));
        answerPictures[k]->runAction(FadeTo::create(duration, opacity));
    }
    // The second argument asks for a fade out, so it is true when the controls are being hidden.
    fadeAll(caption, opacity == 0, duration);
}

void GameTavo01_08::showQuizControls(float duration) { fadeQuizControls(255, duration); }
void GameTavo01_08::hideQuizControls(float duration) { fadeQuizControls(0, duration); }

// Runs when the slide has ended and opens the adding part, whose first question was already made
// in initGame.
void GameTavo01_08::nextScene() {
    playState = kStateAdding;
    caption->setString(getStoryText("tooltip2"));
    // Takes the new text to invisible at once, so that showQuizControls below fades it in together
    // with the buttons.
    fadeAll(caption, true, 0);
    playLoop(tavoAnim, "1");
    if (leftFriend) leftFriend->clearTracks();
    if (rightFriend) rightFriend->clearTracks();
    showQuizControls(kFade);
    narrationId = playClip(gamePath + "narr_2.mp3", false);
    Action* hello = Sequence::create(DelayTime::create(kHelloDelay), CallFunc::create([this] { playTavoSnd(); }));
    // The tag lets answerRight cancel the hello when the player answers before it is due.
    hello->setTag(kTagTavoVoice);
    runAction(hello);
}

void GameTavo01_08::playTavoSnd() {
    // Cancelling the timer first means a call made ahead of time is not followed by a second
    // hello.
    stopActionByTag(kTagTavoVoice);
    stopVoice(narrationId);
    stopVoice(helloId);
    helloId = playClip(gamePath + "snd_tavo_hello.mp3", false);
}

// ---------------------------------------------------------------- touches

Vec2 GameTavo01_08::inLayer(Layer* layer, const Vec2& point) const {
    // The layers slide, so a screen point has to be converted before it is compared with the
    // positions of their children.
    return layer ? layer->convertToNodeSpace(point) : point;
}

bool GameTavo01_08::onTouchBegan(Touch* touch, Event*) {
    // Only the first finger plays, so a second one cannot start another drag.
    if (touch->getId() != 0 || isPauseMenu || isEnding) return false;
    const Vec2 point = touch->getLocation();
    showEffect(point);
    // A drag the pause menu or a lost touch cut short ends before a new one starts.
    if (pickedNode) abandonTouch();
    if (playState == kStateSharing) {
        pickCookie(point);
        // The touch is claimed only when something was picked up; otherwise no move or end events
        // follow for it.
        return pickedNode != nullptr;
    }
    if (playState == kStateAdding) {
        pickAnswer(point);
        return pickedNode != nullptr;
    }
    return false;
}

void GameTavo01_08::onTouchMoved(Touch* touch, Event*) {
    if (!pickedNode || isPauseMenu) return;
    if (dragCopy) {
        const Vec2 p = inLayer(shareLayer, touch->getLocation());
        // Keeps the finger's offset from the cookie's centre. A cookie at (355, 57) touched at
        // (365, 60) and dragged to (465, 260) puts the copy at (455, 257). The hidden cookie stays
        // at its home spot and supplies the base position.
        dragCopy->setPosition(p - touchStart + pickedNode->getPosition());
        return;
    }
    const bool inside = pickedNode->getBoundingBox().containsPoint(inLayer(quizLayer, touch->getLocation()));
    // The button shrinks when the finger slides off it, showing that letting go there gives no
    // answer.
    pickedNode->setScale(inside ? 1.1f : 1.0f);
}

void GameTavo01_08::onTouchEnded(Touch* touch, Event*) {
    if (!pickedNode) return;
    if (dragCopy && playState == kStateSharing) {
        dropCookie();
    } else if (!dragCopy && playState == kStateAdding) {
        releaseAnswer(touch->getLocation());
    } else {
        // The state no longer fits what was picked, so the touch is undone without counting as a
        // drop or an answer.
        abandonTouch();
    }
}

void GameTavo01_08::abandonTouch() {
    if (dragCopy)
        returnCookie();
    else if (pickedNode)
        pickedNode->setScale(1.0f);
    pickedNode = nullptr;
}

// ---------------------------------------------------------------- sharing

void GameTavo01_08::pickCookie(const Vec2& point) {
    const Vec2 p = inLayer(shareLayer, point);
    // Hidden cookies are skipped, so one that is being dragged cannot be picked again.
    const int k = pickAt(cookies, p, [](Sprite* c) { return c->isVisible(); });
    if (k < 0) return;
    pickedNode = cookies[static_cast<size_t>(k)];
    // The cookie is hidden and a copy is dragged in its place. The original keeps its position and
    // its endless pulse, while the copy keeps its own larger scale.
    pickedNode->setVisible(false);
    dragCopy = frameSprite(kCookie);
    dragCopy->setScale(1.4f);
    dragCopy->setPosition(pickedNode->getPosition());
    shareLayer->addChild(dragCopy, 4);
    touchStart = p;
    playEffect(gamePath + "snd_pickup.mp3");
}

void GameTavo01_08::returnCookie() {
    if (pickedNode) pickedNode->setVisible(true);
    if (dragCopy) dragCopy->removeFromParentAndCleanup(true);
    dragCopy = nullptr;
    pickedNode = nullptr;
}

// Finds the spot for the k-th cookie, counted from 0, on a plate. With halfCount 3 and k = 1 the
// slot is {117, 56}, which on a plate 100 high gives (117, 44). The check on k also keeps the
// unused zero entries of kPlateSlots from being read.
Vec2 GameTavo01_08::plateSlot(Sprite* plate, int k) const {
    const int row = halfCount - 2;
    if (row < 0 || row > 2 || k < 0 || k >= halfCount) return Vec2::ZERO;
    const Vec2& slot = kPlateSlots[row][k];
    return Vec2(slot.x, plate->getContentSize().height - slot.y);
}

void GameTavo01_08::dropCookie() {
    const Vec2 p = dragCopy->getPosition();
    // The copy's position is tested, not the finger's. The left area spans x 200 to 440 and y 150
    // to 500, so a copy dropped at (455, 257) misses it and the cookie reappears in its row.
    if (kLeftFriendArea.containsPoint(p))
        giveCookie(true);
    else if (kRightFriendArea.containsPoint(p))
        giveCookie(false);
    else
        pickedNode->setVisible(true);
    dragCopy->removeFromParentAndCleanup(true);
    dragCopy = nullptr;
    pickedNode = nullptr;
    // There are exactly twice halfCount cookies and neither plate takes more than halfCount, so
    // this holds only once the last cookie has been placed. It is tested after the drag is
    // cleared, so no pointer to it is left when the state turns busy.
    if (leftCount == halfCount && rightCount == halfCount) finishSharing();
}

void GameTavo01_08::giveCookie(bool toLeft) {
    // A reference to the member, so the increment at the end updates leftCount or rightCount
    // itself.
    int& count = toLeft ? leftCount : rightCount;
    SkeletonNode* taker = toLeft ? leftFriend : rightFriend;
    SkeletonNode* other = toLeft ? rightFriend : leftFriend;
    if (count >= halfCount) {
        // That plate is full: the cookie goes back and the other friend, still waiting, cries.
        playEffect(toLeft ? "sound/character/vesto_cry.mp3" : "sound/character/tamuka_cry.mp3");
        pickedNode->setVisible(true);
        loopAfter(other, "3", 1);
        return;
    }
    playEffect(toLeft ? "sound/character/tamuka_smile.mp3" : "sound/character/vesto_smile.mp3");
    loopAfter(taker, "2", 1);
    // Leaving the list makes the cookie unpickable. Its hidden sprite is still held by shareLayer,
    // so pickedNode stays valid until dropCookie clears it.
    cookies.eraseObject(pickedNode);
    Sprite* plate = toLeft ? leftPlate : rightPlate;
    Sprite* onPlate = frameSprite(kCookie);
    onPlate->setScale(0.7f);
    // count is used before it goes up, so the first cookie takes slot 0.
    onPlate->setPosition(plateSlot(plate, count));
    plate->addChild(onPlate, 0);
    onPlate->runAction(EaseElasticOut::create(ScaleTo::create(0.4f, 0.55f), 0.3f));
    count += 1;
}

void GameTavo01_08::finishSharing() {
    const float W = visibleSize.width;
    const float H = visibleSize.height;
    playEffect("sound/character/tamuka_thanks.mp3");
    playEffect("sound/character/vesto_thanks.mp3");
    playLoop(leftFriend, "2");
    playLoop(rightFriend, "2");
    // Shuts out touches during the celebration and the slide, about 5 s, until nextScene opens
    // play again.
    playState = kStateBusy;

    fadeAll(caption, true, kFade);
    if (Node* strip = shareLayer->getChildByTag(kTagStrip)) strip->runAction(FadeTo::create(kFade, 0));
    for (Sprite* plate : {leftPlate, rightPlate})
        plate->runAction(Sequence::create(JumpBy::create(0.5f, Vec2::ZERO, 20, 1), JumpBy::create(0.3f, Vec2::ZERO, 10, 1)));

    playEffectDelayed("sound/game_base_7.mp3", 1.0f);
    if (BlingBling* field = BlingBling::create(Size(W * 0.8f, H * 0.8f), BlingBling::kTwinkle, 1.5f, 1.0f, true)) {
        field->setAnchorPoint(Vec2(0.5f, 0.5f));
        field->setPosition(Vec2(W / 2, H / 2));
        shareLayer->addChild(field, 10);
    }

    shareLayer->runAction(Sequence::create(DelayTime::create(kSlideWait), MoveBy::create(kSlide, Vec2(-W, 0))));
    // Only this layer's sequence carries the callback, so nextScene runs once, after the slide.
    quizLayer->runAction(Sequence::create(DelayTime::create(kSlideWait), MoveBy::create(kSlide, Vec2(-W, 0)),
                                          CallFunc::create([this] { nextScene(); })));
}

// ---------------------------------------------------------------- adding

void GameTavo01_08::pickAnswer(const Vec2& point) {
    const int k = pickAt(answerButtons, inLayer(quizLayer, point), [](Sprite*) { return true; });
    if (k < 0) return;
    pickedNode = answerButtons[static_cast<size_t>(k)];
    pickedNode->setScale(1.1f);
}

void GameTavo01_08::releaseAnswer(const Vec2& point) {
    Sprite* button = pickedNode;
    // The box is measured before the scale is reset, so a button still enlarged by the press is
    // tested at its larger size.
    const bool inside = button->getBoundingBox().containsPoint(inLayer(quizLayer, point));
    button->setScale(1.0f);
    // Cleared before the answer is judged, so neither outcome starts with a button still marked as
    // pressed.
    pickedNode = nullptr;
    if (!inside) return;
    if (button->getTag() == sumRow(questionIndex)[2])
        answerRight();
    else
        answerWrong(button);
}

void GameTavo01_08::answerWrong(Sprite* button) {
    playEffect("minigame_sets/sound/game_base_10.mp3");
    playEffect("sound/character/tavo_cry.mp3");
    loopAfter(tavoAnim, "3", 1);
    // No answer is accepted until makeAnswer, run from the cross's sequence after kRedealDelay,
    // sets the adding state again.
    playState = kStateBusy;

    // Touches stay shut until the redeal has happened, so this can cut short the last fade of an
    // earlier cross but never a pending makeAnswer.
    crossMark->stopAllActions();
    crossMark->setPosition(button->getPosition());
    crossMark->setOpacity(255);
    crossMark->runAction(Sequence::create(DelayTime::create(kRedealDelay),
                                          CallFunc::create([this] { makeAnswer(questionSet, questionIndex); }),
                                          FadeOut::create(0.2f)));
    // Each shake goes 5 down and 5 back up, five times in 0.5 s, so the buttons are home again
    // before the new choices appear at 1 s.
    for (Sprite* b : answerButtons)
        b->runAction(Repeat::create(
            Sequence::create(MoveBy::create(0.05f, Vec2(0, -5)), MoveBy::create(0.05f, Vec2(0, 5))), 5));
}

void GameTavo01_08::answerRight() {
    const float W = visibleSize.width;
    const float H = visibleSize.height;
    const int total = sumRow(questionIndex)[2];
    // Silences whatever is still speaking or about to speak, so that the spoken total is heard
    // alone.
    stopActionByTag(kTagTavoVoice);
    stopVoice(narrationId);
    stopVoice(helloId);
    playEffect(formatName("%s85_%d.mp3", gamePath.c_str(), total));
    // A question is repeated until it is answered right, so this count also tells how many
    // questions are finished.
    correctCount += 1;

    BlingBling* field = BlingBling::create(Size(W * 0.8f, H * 0.8f), BlingBling::kTwinkle, 1.5f, 1.0f, true);
    if (field) {
        field->setAnchorPoint(Vec2(0.5f, 0.5f));
        field->setPosition(Vec2(W / 2, H / 2));
        quizLayer->addChild(field, 10);
    }
    hideQuizControls(kFade);

    Sprite* found = standPictures[2];
    found->stopAllActions();
    found->setOpacity(0);
    found->setSpriteFrame(formatName("2_c_%d_%d.png", questionSet, total));
    found->runAction(FadeIn::create(1.0f));

    playState = kStateBusy;
    Sprite* number = countPictures[2];
    number->stopAllActions();
    // The third right answer leads to the ending, 5 s later; the earlier ones lead to another
    // question.
    if (correctCount >= kQuestions) {
        playEffectDelayed("sound/character/tamuka_yaho.mp3", 1.0f);
        playLoop(tavoAnim, "2");
        number->runAction(FadeIn::create(kTotalFadeIn));
        // The ending takes the number's layer away, so the game layer keeps the time.
        runAction(Sequence::create(DelayTime::create(kTotalFadeIn + kEndingWait),
                                   CallFunc::create([this] { endGame(); })));
        return;
    }
    // Goes after 4 s, the same time as the number's fade of 1 s plus its wait of 3 s, so the
    // twinkling ends as the next question comes up. After the last answer it stays until endGame
    // removes the layer.
    if (field) field->runAction(Sequence::create(DelayTime::create(4.0f), RemoveSelf::create()));
    loopAfter(tavoAnim, "2", 3);
    number->runAction(Sequence::create(FadeIn::create(kTotalFadeIn), DelayTime::create(kNextQuestionWait),
                                       CallFunc::create([this] { makeQuestion(); })));
}

// Removing the layers with cleanup stops their actions and frees the nodes below them, so every
// raw pointer into them is set to null before the ending picture is shown.
void GameTavo01_08::endGame() {
    cookies.clear();
    answerButtons.clear();
    pickedNode = dragCopy = nullptr;
    for (Node* node : {static_cast<Node*>(caption), static_cast<Node*>(shareLayer), static_cast<Node*>(quizLayer)})
        if (node) node->removeFromParentAndCleanup(true);
    caption = nullptr;
    shareLayer = quizLayer = nullptr;
    leftFriend = rightFriend = tavoAnim = nullptr;
    leftPlate = rightPlate = crossMark = nullptr;
    standPictures.fill(nullptr);
    countPictures.fill(nullptr);
    answerPictures.fill(nullptr);
    initEndingScene(Sprite::create(gamePath + "ed.jpg"), nullptr, "");
}

// ---------------------------------------------------------------- sounds and animations

void GameTavo01_08::stopVoice(int& id) {
    // The id is taken by reference and set back to -1, so stopping the same voice twice does
    // nothing the second time.
    if (id == -1) return;
    EffectAudioEngine::getInstance()->stop(id);
    MusicChannel::getInstance()->stopEffect(id);
    id = -1;
}

// Plays the animation the given number of times and then goes back to looping animation 1. With
// times = 3, one pass starts at once and two more are queued ahead of the loop; a value below 1
// still plays it once.
void GameTavo01_08::loopAfter(SkeletonNode* anim, const char* name, int times) {
    if (!anim) return;
    anim->setToSetupPose();
    anim->setAnimation(0, name, false);
    for (int i = 1; i < times; ++i) anim->addAnimation(0, name, false);
    anim->addAnimation(0, "1", true);
}
