/*
 * Runs a drag-and-drop colour game on two layers that take turns on screen. makeFirstBg and
 * makeSecondBg build the turns, playGame routes touches to the drop methods, and the last right
 * drop calls endVehicleTurn or endCargoTurn. These close input, have the next layer built while it
 * waits off to the right, slide both layers left and clear the one that left. Places are bare
 * nodes whose position and tag hold the rules; vehicles and cargo pieces are matched to them by
 * index, so fill order matters. After the third cargo turn endGame follows instead.
 */
#include "GameTavo01_01.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "BlingBling.h"
#include "MoveBackGround.h"
#include "RandomGenerator.h"
#include "RandomSeed.h"
#include "ToolTipNode.h"
#include "core/EngineCore.h"
#include "media/AnimationCache.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

namespace {
const char* const kFolder = "game_Tavo01_01/";
const char* const kCharacters[4] = {"tamuka", "tavo", "vesto", "lirra"};
const char* const kBusColours[6] = {"black", "blue", "green", "red", "white", "yellow"};
const char* const kCartColours[4] = {"green", "orange", "red", "yellow"};
// The index of a kind is also the tag of its place and the index into kRiderOffsets, so both
// tables must keep the same order. A truck is kind 2, and its rider sits at (-17, -7) inside the
// vehicle.
const char* const kKinds[3] = {"bus", "car", "truck"};
// Where a rider sits on each kind of vehicle.
const Vec2 kRiderOffsets[3] = {{22, -9}, {13, -2}, {-17, -7}};
const float kPlaceX[5] = {106, 309, 512, 716, 917};
// Offsets from the left edge of the board, unlike kPlaceX, which holds positions in the layer.
const float kUpperX[6] = {112, 201, 290, 380, 468, 557};
const float kLowerX[6] = {82, 184, 286, 387, 489, 590};
const Color4B kPlainText(54, 54, 54, 255);
// The closest two vehicle places are 172 apart (the rows at H - 202 and H - 374), more than twice
// this reach, so a point is near one place at most. A reach above 86 would make the order of
// slotNodes decide between two.
constexpr float kReach = 80.f;
constexpr float kSlide = 1.0f;

const std::map<std::string, Color4B>& busTints() {
    static const std::map<std::string, Color4B> tints = {
        {"black", {0, 0, 0, 255}},     {"blue", {0, 84, 255, 255}},    {"green", {47, 157, 39, 255}},
        {"red", {255, 0, 0, 255}},     {"white", {255, 255, 255, 255}}, {"yellow", {255, 255, 0, 255}}};
    return tints;
}

const std::map<std::string, Color4B>& cartTints() {
    static const std::map<std::string, Color4B> tints = {
        {"green", {0, 255, 0, 255}}, {"orange", {255, 127, 0, 255}}, {"red", {255, 0, 0, 255}},
        {"yellow", {255, 255, 0, 255}}};
    return tints;
}

// A colour without an entry gets the plain text tint, so a new colour still yields a readable
// caption.
Color4B tintOf(const std::map<std::string, Color4B>& table, const std::string& colour) {
    auto it = table.find(colour);
    return it == table.end() ? kPlainText : it->second;
}
}  // namespace

Scene* GameTavo01_01::createScene() { return sceneOf<GameTavo01_01>(); }

GameTavo01_01* GameTavo01_01::create() { return createGame<GameTavo01_01>(); }

GameTavo01_01::~GameTavo01_01() = default;

bool GameTavo01_01::init() {
    itemCount = 0;
    gamePath = kFolder;
    if (!GameScene::init()) return false;
    // Comes ahead of addInfo, which does the first shuffles of the game.
    RandomSeed::reseed();

    listenForTouches();

    playEnable = false;
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameTavo01_01::addInfo() {
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(gamePath + "data_item.plist");
    stageIndex = 0;
    // Shuffled once per game and then read by stageIndex, so the three cycles ask for three
    // different colours. cartColors below works the same way.
    busColors.assign(std::begin(kBusColours), std::end(kBusColours));
    shuffleWithRand(busColors.data(), busColors.size());
    for (size_t i = 0; i < 4; ++i) {
        const char* key = kCharacters[i];
        characterNames[i] = key;
        // Two frames of 0.3 s each, stored under a key built from the name. dropCharacter builds
        // the same key to fetch the animation for the rider.
        AnimationCache::getInstance()->addAnimationWithFrameNames(
            formatName("animation%s", key), {formatName("b_%s_%s.png", key, "1"), formatName("b_%s_%s.png", key, "2")}, 0.3f);
    }
    homePositions = {Vec2(210, 79), Vec2(418, 79), Vec2(631, 79), Vec2(840, 79)};
    cartColors.assign(std::begin(kCartColours), std::end(kCartColours));
    shuffleWithRand(cartColors.data(), cartColors.size());
}

// The second layer starts one screen width to the right, so the first slide by -W brings it
// exactly to x = 0 while the first layer leaves on the left.
void GameTavo01_01::gameBegin() {
    firstLayer = Layer::create();
    firstLayer->setPosition(Vec2(0, 0));
    addChild(firstLayer);
    secondLayer = Layer::create();
    secondLayer->setPosition(Vec2(visibleSize.width, 0));
    addChild(secondLayer);
    makeFirstBg();
}

Node* GameTavo01_01::makeCaption(Layer* layer, const std::string& colour, const Color4B& tint, const char* textKey) {
    ToolTipNode* caption = ToolTipNode::create();
    const std::string texts[2] = {getStoryText(colour), getStoryText(textKey)};
    const Color4B colours[2] = {tint, kPlainText};
    caption->setStrings(texts, colours, 2);
    // Order 10 keeps the caption above the background, which is added to the layer after it. The
    // tag lets the end of the turn find the caption again.
    layer->addChild(caption, 10, kTagCaption);
    // Starts faded out; the method that builds the turn fades it in after its own delay.
    fadeAll(caption, true, 0);
    return caption;
}

// Builds a vehicle turn: ten places in random order, four vehicles of the asked colour, six of
// other colours, and four friends to drag. Input stays closed until the strip has faded in. The
// layer must be empty by now, which clearLayer saw to when the layer last left the screen.
void GameTavo01_01::makeFirstBg() {
    const float W = visibleSize.width;
    const float H = visibleSize.height;

    slotNodes.clear();
    for (float x : kPlaceX) {
        for (float y : {H - 202.f, H - 374.f}) {
            Node* place = Node::create();
            // Places are never added to a layer; slotNodes alone holds them, with positions in the
            // coordinates of the layer being played.
            place->setPosition(Vec2(x, y));
            // Each place starts as another colour's. The first four after the shuffle are retagged
            // below with the kind of their vehicle.
            place->setTag(kPlaceOtherColour);
            slotNodes.pushBack(place);
        }
    }
    shuffleWithRand(slotNodes.rawMutable().data(), slotNodes.size());

    playEnable = false;
    isBusStage = true;
    rightCount = 0;
    selectedIndex = -1;
    characterButtons.clear();
    vehicles.clear();

    float t = 0.f;
    if (stageIndex > 0) {
        // In later cycles this method runs 1 s into the changeover and the slide ends 6 s into it,
        // so 5 s from here is the moment the layer comes to rest. Narration, caption, buttons and
        // strip wait for that.
        t = 5.0f;
        firstLayer->setPositionX(W);
    }
    shuffleWithRand(characterNames.data(), characterNames.size());

    const std::string c = busColors[static_cast<size_t>(stageIndex % 6)];
    playEffectDelayed(formatName("%snarr_bus_%s.mp3", gamePath.c_str(), c.c_str()), stageIndex == 0 ? 2.0f : t);

    Node* caption = makeCaption(firstLayer, c, tintOf(busTints(), c), "tooltip1");
    caption->runAction(Sequence::create(DelayTime::create(t), CallFuncN::create([this](Node* n) {
                                            fadeAll(n, false, 1.0f);
                                        })));

    if (MoveBackGround* back = MoveBackGround::create(gamePath + "1_back.jpg", false, 5.0f)) {
        back->setAnchorPoint(Vec2(0, 0));
        firstLayer->addChild(back);
    }
    LayerColor* strip = LayerColor::create(Color4B(0, 217, 173, 255), W, kStripHeight);
    strip->setTag(kTagStrip);
    strip->setOpacity(0);
    firstLayer->addChild(strip);

    // Adds a vehicle at a place. Other methods take vehicles[i] to stand at slotNodes[i], so calls
    // must follow the order of slotNodes.
    auto addVehicle = [&](int kind, const std::string& colour, Node* place) {
        const std::string stem = gamePath + kKinds[kind] + "_" + colour;
        SkeletonNode* vehicle = SkeletonNode::createWithFile(stem + ".json", stem + ".atlas", 0.9f);
        if (!vehicle) return;
        vehicle->setPosition(place->getPosition());
        vehicle->setAnimation(0, "1", true);
        vehicle->setTag(-1);
        firstLayer->addChild(vehicle);
        vehicles.pushBack(vehicle);
    };
    for (size_t i = 0; i < 4; ++i) {
        const int kind = RandomGenerator::belowInt(3);
        addVehicle(kind, c, slotNodes[i]);
        // A tag from 0 to 2 marks an open place of the asked colour and tells dropCharacter which
        // rider offset to use.
        slotNodes[i]->setTag(kind);
    }
    int j = 0;
    for (const std::string& other : busColors) {
        if (other == c) continue;
        if (j >= 3) break;
        // Places 0 to 3 are used, so other colour j takes 4 + 2j and the one after it: 4 and 5, 6
        // and 7, 8 and 9. That fills all ten places, and two of the six colours stay out of the
        // turn.
        for (int k = 0; k < 2; ++k) addVehicle(RandomGenerator::belowInt(3), other, slotNodes[static_cast<size_t>(4 + 2 * j + k)]);
        ++j;
    }

    wrongMark = frameSprite("x.png");
    wrongMark->setVisible(false);
    firstLayer->addChild(wrongMark);

    for (size_t k = 0; k < 4; ++k) {
        Sprite* button = frameSprite(formatName("a_%s.png", characterNames[k].c_str()));
        // Any value but kButtonRiding would do; it keeps the button pickable in playGame.
        button->setTag(999);
        // Names were shuffled above while home positions stay fixed, so the friends change seats
        // between turns. Name, button and home position share the index k.
        button->setPosition(homePositions[k]);
        button->setOpacity(0);
        firstLayer->addChild(button);
        button->runAction(Sequence::create(DelayTime::create(t), FadeIn::create(1.0f)));
        button->runAction(attentionPulse(static_cast<int>(k)));
        characterButtons.pushBack(button);
    }

    // Input opens only once the strip and the buttons have faded in, t + 1 s after building.
    strip->runAction(Sequence::create(DelayTime::create(t), FadeIn::create(1.0f),
                                      CallFunc::create([this] { setPlayEnable(true); })));
}

// Builds a cargo turn while the layer is still off screen: twelve shuffled places on the board,
// three pieces for each of four colours, and the cart. Clearing isBusStage switches playGame and
// abandonTouch to the cargo rules. Input is not opened here; endVehicleTurn does that after the
// slide.
void GameTavo01_01::makeSecondBg() {
    const float H = visibleSize.height;
    isBusStage = false;
    rightCount = 0;
    slotNodes.clear();
    cargoPieces.clear();

    Size board;
    if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName("b_back.png"))
        board = f->getOriginalSize();
    const Vec2 boardCentre(687, H - 444);
    // Lower left corner of the board. The place offsets are measured from it horizontally and from
    // the top edge vertically, hence board.height - 28 and board.height - 125.
    const Vec2 corner(boardCentre.x - board.width / 2, boardCentre.y - board.height / 2);
    for (float x : kUpperX) {
        Node* place = Node::create();
        place->setPosition(corner + Vec2(x, board.height - 28));
        place->setTag(kPlaceUpperRow);
        slotNodes.pushBack(place);
    }
    for (float x : kLowerX) {
        Node* place = Node::create();
        place->setPosition(corner + Vec2(x, board.height - 125));
        place->setTag(kPlaceLowerRow);
        slotNodes.pushBack(place);
    }
    shuffleWithRand(slotNodes.rawMutable().data(), slotNodes.size());

    if (Sprite* back = Sprite::create(gamePath + "2_back.jpg")) {
        back->setAnchorPoint(Vec2(0, 0));
        secondLayer->addChild(back);
    }

    // Returns null when the skeleton can't be created, which is why the later uses of both friends
    // test the pointer.
    auto makeFriend = [&](const char* name, const Vec2& at) -> SkeletonNode* {
        const std::string stem = gamePath + name;
        SkeletonNode* s = SkeletonNode::createWithFile(stem + ".json", stem + ".atlas", 1.0f);
        if (!s) return nullptr;
        s->setPosition(at);
        s->setAnimation(0, "1", true);
        secondLayer->addChild(s);
        return s;
    };
    grumSkeleton = makeFriend("a_grum", Vec2(696, H - 265));
    nessaSkeleton = makeFriend("a_nessa", Vec2(77, H - 456));

    Sprite* boardSprite = frameSprite("b_back.png");
    boardSprite->setPosition(boardCentre);
    secondLayer->addChild(boardSprite);
    cart = frameSprite("c.png");
    // With the anchor at the bottom edge, the squash in dropCargo keeps the cart on the ground.
    // The position below subtracts half the height, so the centre still lies at H - 481, where the
    // wrong mark is placed.
    cart->setAnchorPoint(Vec2(0.5f, 0.f));
    cart->setPosition(Vec2(250, H - 481 - cart->getContentSize().height / 2));
    secondLayer->addChild(cart, 1);
    wrongMark = frameSprite("x.png");
    wrongMark->setPosition(Vec2(250, H - 481));
    wrongMark->setVisible(false);
    secondLayer->addChild(wrongMark, 2);

    const int target = stageIndex % 4;
    const std::string c = cartColors[static_cast<size_t>(target)];
    // The layer is built 4 s before a slide of 1 s, so narration and caption begin as it comes to
    // rest.
    playEffectDelayed(formatName("%snarr_cart_%s.mp3", gamePath.c_str(), c.c_str()), 5.0f);

    Node* caption = makeCaption(secondLayer, c, tintOf(cartTints(), c), "tooltip2");
    caption->runAction(Sequence::create(DelayTime::create(5.0f), CallFuncN::create([this](Node* n) {
                                            fadeAll(n, false, 1.0f);
                                        })));

    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 3; ++k) {
            // Pieces are added in this same order, so cargoPieces[i] belongs to slotNodes[i].
            // Colour 2, piece 1 gives index 7 in both. returnPiece depends on this to find the way
            // home.
            Node* place = slotNodes[static_cast<size_t>(3 * j + k)];
            Sprite* piece = frameSprite(formatName("b_%s_%s.png", cartColors[static_cast<size_t>(j)].c_str(),
                                               RandomGenerator::below(2) == 0 ? "1" : "2"));
            piece->setPosition(place->getPosition());
            if (place->getTag() == kPlaceUpperRow) piece->setScale(0.9f);
            piece->setTag(j == target ? kPieceTarget : -1);
            secondLayer->addChild(piece);
            cargoPieces.pushBack(piece);
        }
    }
}

// Turns the touch into layer coordinates, in which places, buttons and pieces are positioned.
Vec2 GameTavo01_01::inLayer(Layer* layer) const { return layer ? layer->convertToNodeSpace(touchPoint) : touchPoint; }

// Handles one touch step: phase 0 picks something up, phase 1 drags it, and any other phase drops
// it. selectedIndex links the steps; it is -1 when nothing is held, so a drag or drop without a
// pick does nothing, and a second press can't replace the item in hand.
void GameTavo01_01::playGame(int phase) {
    if (!playEnable || isPauseMenu) return;
    if (phase == 0) {
        showEffect(touchPoint);
        if (selectedIndex != -1) return;
        if (isBusStage) {
            if (touchPoint.y >= kStripHeight) return;
            const int k = pickAt(characterButtons, inLayer(firstLayer),
                                 [](Sprite* b) { return b->getTag() != kButtonRiding; });
            if (k == -1) return;
            // Every friend stops pulsing while one is held, and the scale is reset because a pulse
            // may be cut off halfway. pulseButtons starts them again after the drop.
            for (Sprite* b : characterButtons) {
                b->stopAllActions();
                b->setScale(1.0f);
            }
            playEffect("sound/snd_click.mp3");
            Sprite* button = characterButtons[static_cast<size_t>(k)];
            button->setScale(1.1f);
            button->setLocalZOrder(1);
            selectedIndex = k;
        } else {
            const int k = pickAt(cargoPieces, inLayer(secondLayer),
                                 [](Sprite* piece) { return piece->getTag() != kPieceInCart; });
            if (k == -1) return;
            playEffect("sound/snd_click.mp3");
            selectedIndex = k;
            Sprite* piece = cargoPieces[static_cast<size_t>(k)];
            piece->setLocalZOrder(1);
            piece->setScale(1.1f);
        }
        return;
    }
    if (selectedIndex == -1) return;
    const size_t sel = static_cast<size_t>(selectedIndex);
    if (phase == 1) {
        if (isBusStage) {
            const Vec2 p = inLayer(firstLayer);
            characterButtons[sel]->setPosition(p);
            SkeletonNode* highlighted = nullptr;
            // Only the first four places can be of the asked colour. Each move resets all four
            // vehicles before enlarging the one in reach, so a vehicle shrinks again when the
            // friend moves away.
            for (size_t i = 0; i < 4 && i < vehicles.size(); ++i) {
                vehicles[i]->setScale(1.0f);
                vehicles[i]->setTag(-1);
                Node* place = slotNodes[i];
                if (place->getPosition().distance(p) < kReach && place->getTag() != kPlaceOtherColour &&
                    place->getTag() != kPlaceTaken)
                    highlighted = vehicles[i];
            }
            if (highlighted) {
                highlighted->setScale(1.2f);
                highlighted->setTag(kVehicleHighlighted);
            }
        } else {
            const Vec2 p = inLayer(secondLayer);
            cargoPieces[sel]->setPosition(p);
            // A barely larger cart shows that the piece would land in it. The piece has the same
            // parent as the cart, so the point can be tested against the bounding box directly.
            if (cart) cart->setScale(cart->getBoundingBox().containsPoint(p) ? 1.01f : 1.0f);
        }
        return;
    }
    if (isBusStage)
        dropCharacter();
    else
        dropCargo();
}

// Numbers only the friends still waiting, so the order has no gaps. If button 1 is riding, buttons
// 0, 2 and 3 get 0, 1 and 2.
void GameTavo01_01::pulseButtons() {
    int order = 0;
    for (Sprite* b : characterButtons) {
        if (b->getTag() == kButtonRiding) continue;
        b->runAction(attentionPulse(order++));
    }
}

// Settles the drop of a friend by the tag of the place in reach. A kind from 0 to 2 seats the
// friend, another colour shows the wrong mark, and a taken place or no place at all just sends the
// button home.
void GameTavo01_01::dropCharacter() {
    const Vec2 p = inLayer(firstLayer);
    const size_t sel = static_cast<size_t>(selectedIndex);
    Sprite* button = characterButtons[sel];
    long found = -1;
    for (size_t i = 0; i < slotNodes.size(); ++i) {
        if (slotNodes[i]->getPosition().distance(p) < kReach) {
            found = static_cast<long>(i);
            break;
        }
    }
    bool right = false;
    if (found >= 0) {
        Node* place = slotNodes[static_cast<size_t>(found)];
        const int tag = place->getTag();
        if (tag == kPlaceOtherColour) {
            playEffect("sound/game_base_6.mp3");
            if (wrongMark) wrongMark->setPosition(place->getPosition());
            flashStillMark(wrongMark);
        } else if (tag >= 0 && tag < 3 && static_cast<size_t>(found) < vehicles.size()) {
            right = true;
            const std::string& who = characterNames[sel];
            playEffect(formatName("sound/character/%s_yaho.mp3", who.c_str()));
            button->setVisible(false);
            // Takes the button out of picking and pulsing. It stays in characterButtons so that
            // the indices of the others don't shift.
            button->setTag(kButtonRiding);
            SkeletonNode* vehicle = vehicles[static_cast<size_t>(found)];
            Sprite* rider = frameSprite(formatName("b_%s_%s.png", who.c_str(), "1"));
            rider->setAnchorPoint(Vec2(0.5f, 0.f));
            rider->setPosition(kRiderOffsets[tag]);
            rider->setOpacity(0);
            vehicle->addChild(rider);
            rider->runAction(FadeIn::create(0.5f));
            if (Animation* ride = AnimationCache::getInstance()->getAnimation(formatName("animation%s", who.c_str())))
                rider->runAction(RepeatForever::create(Animate::create(ride)));
            const Vec2 at = vehicle->getPosition();
            // Three hops of falling height, 30, 10 and 0, all ending where the vehicle stands. The
            // last step shrinks it from the 1.2 it was given while the friend hovered over it.
            vehicle->runAction(Sequence::create(JumpTo::create(0.6f, at, 30, 1), JumpTo::create(0.3f, at, 10, 1),
                                                JumpTo::create(0.1f, at, 0, 1), ScaleTo::create(0.1f, 1.0f)));
            selectedIndex = -1;
            // A taken place no longer matches a kind, so a second friend dropped here goes home
            // and isn't counted.
            place->setTag(kPlaceTaken);
            if (BlingBling* burst = BlingBling::create(Size(100, 100), BlingBling::kBurst, 1.0f, 0, true)) {
                burst->setAnchorPoint(Vec2(0.5f, 0.5f));
                burst->setPosition(place->getPosition());
                firstLayer->addChild(burst);
            }
            rightCount += 1;
            // All four are seated, so there is nobody left to pulse and nothing to send home.
            if (rightCount == 4) {
                endVehicleTurn();
                return;
            }
        }
    }
    pulseButtons();
    if (!right) {
        button->setPosition(homePositions[sel]);
        button->setScale(1.0f);
        button->setLocalZOrder(0);
        selectedIndex = -1;
    }
}

// Changes from vehicles to cargo. At 1 s the second layer is built, at 5 s both layers slide, and
// at 6 s input opens and the first layer is cleared. The delays before the two slides must add up
// to the same time, 1 + 4 and 5, or the layers drift apart.
void GameTavo01_01::endVehicleTurn() {
    const float W = visibleSize.width;
    playEnable = false;
    celebrateTurn(firstLayer);
    if (Node* strip = firstLayer->getChildByTag(kTagStrip))
        strip->runAction(Sequence::create(DelayTime::create(1.0f), FadeOut::create(1.0f)));
    fadeAllLater(firstLayer->getChildByTag(kTagCaption), 1.0f, true, 1.0f);
    secondLayer->runAction(Sequence::create(DelayTime::create(1.0f), CallFunc::create([this] { makeSecondBg(); }),
                                            DelayTime::create(4.0f), MoveBy::create(kSlide, Vec2(-W, 0)),
                                            CallFunc::create([this] { setPlayEnable(true); })));
    firstLayer->runAction(Sequence::create(DelayTime::create(5.0f), MoveBy::create(kSlide, Vec2(-W, 0)),
                                           CallFunc::create([this] { callBack(100); })));
}

void GameTavo01_01::returnPiece(Sprite* piece, Node* place) {
    piece->setPosition(place->getPosition());
    piece->setScale(place->getTag() == kPlaceUpperRow ? 0.9f : 1.0f);
}

// A drag ended without a drop: the friend or piece goes back as from a drop nowhere.
void GameTavo01_01::abandonTouch() {
    if (selectedIndex == -1) return;
    const size_t sel = static_cast<size_t>(selectedIndex);
    selectedIndex = -1;
    if (isBusStage) {
        Sprite* button = characterButtons[sel];
        button->setPosition(homePositions[sel]);
        button->setScale(1.0f);
        button->setLocalZOrder(0);
        // Only the vehicle enlarged by the last move carries this tag.
        for (SkeletonNode* vehicle : vehicles) {
            if (vehicle->getTag() != kVehicleHighlighted) continue;
            vehicle->setScale(1.0f);
            vehicle->setTag(-1);
        }
        pulseButtons();
        return;
    }
    Sprite* piece = cargoPieces[sel];
    returnPiece(piece, slotNodes[sel]);
    piece->setLocalZOrder(0);
    if (cart) cart->setScale(1.0f);
}

// Settles the drop of a piece. Inside the cart, a piece of the asked colour is hidden and a copy
// falls in, while another colour goes back with the wrong mark; outside the cart the piece just
// returns. The test uses the position from the last drag step, not the touch point.
void GameTavo01_01::dropCargo() {
    const size_t sel = static_cast<size_t>(selectedIndex);
    Sprite* piece = cargoPieces[sel];
    Node* place = slotNodes[sel];
    if (cart && cart->getBoundingBox().containsPoint(piece->getPosition())) {
        if (piece->getTag() == kPieceTarget) {
            // The piece stays in cargoPieces, hidden and no longer pickable, so the indices keep
            // matching slotNodes.
            piece->setTag(kPieceInCart);
            piece->setVisible(false);
            Sprite* copy = piece->getSpriteFrame() ? Sprite::createWithSpriteFrame(piece->getSpriteFrame())
                                                   : Sprite::create();
            copy->setAnchorPoint(Vec2(0.5f, 0.f));
            const float cartHeight = cart->getContentSize().height;
            // rightCount is still the count before this piece, so the three copies land at -40, 10
            // and 60 from the middle of the cart. Each starts 50 too high and the bounce below
            // brings it down, leaving its centre level with the cart's.
            const Vec2 inSecond(cart->getPositionX() + 50.f * static_cast<float>(rightCount) - 40.f,
                                cart->getPositionY() + cartHeight / 2 - copy->getContentSize().height / 2 + 50.f);
            // The copy becomes a child of the cart and moves with it, so the point goes from the
            // layer through world space into the cart's own space.
            copy->setPosition(cart->convertToNodeSpace(secondLayer->convertToWorldSpace(inSecond)));
            cart->addChild(copy, -1);
            copy->runAction(EaseBounceOut::create(MoveBy::create(1.0f, Vec2(0, -50))));
            cart->setScaleX(1.0f);
            cart->runAction(Sequence::create(ScaleTo::create(0.1f, 1.0f, 0.9f),
                                             EaseBounceOut::create(ScaleTo::create(1.0f, 1.0f))));
            if (BlingBling* burst = BlingBling::create(Size(100, 100), BlingBling::kBurst, 1.0f, 0, true)) {
                burst->setAnchorPoint(Vec2(0.5f, 0.5f));
                burst->setPosition(wrongMark ? wrongMark->getPosition() : cart->getPosition());
                secondLayer->addChild(burst);
            }
            playEffect("sound/character/grum_yaho.mp3");
            playEffect("sound/character/nessa_yaho.mp3");
            if (nessaSkeleton) {
                nessaSkeleton->clearTracks();
                nessaSkeleton->playOnce(1, "2", [this] { callBack(1); });
            }
            if (grumSkeleton) {
                grumSkeleton->clearTracks();
                grumSkeleton->playOnce(2, "2", [this] { callBack(2); });
            }
            rightCount += 1;
            if (rightCount == 3) {
                selectedIndex = -1;
                cart->setScale(1.0f);
                endCargoTurn();
                return;
            }
        } else {
            flashStillMark(wrongMark);
            playEffect("sound/game_base_6.mp3");
            returnPiece(piece, place);
            piece->setLocalZOrder(0);
            selectedIndex = -1;
            playEffect("sound/character/grum_cry.mp3");
            playEffect("sound/character/nessa_cry.mp3");
            if (nessaSkeleton) {
                nessaSkeleton->setToSetupPose();
                nessaSkeleton->playOnce(1, "3", [this] { callBack(1); });
            }
            if (grumSkeleton) {
                grumSkeleton->setToSetupPose();
                grumSkeleton->playOnce(2, "3", [this] { callBack(2); });
            }
        }
    } else {
        returnPiece(piece, place);
    }
    selectedIndex = -1;
    if (cart) cart->setScale(1.0f);
}

// Ends a cycle. The first layer is built at 1 s, both layers slide at 5 s, and the second is
// cleared at 6 s. Input isn't opened here, since makeFirstBg does that itself.
void GameTavo01_01::endCargoTurn() {
    const float W = visibleSize.width;
    playEnable = false;
    celebrateTurn(secondLayer);
    fadeAllLater(secondLayer->getChildByTag(kTagCaption), 1.0f, true, 1.0f);
    const int finished = stageIndex;
    // Raised before the delayed makeFirstBg runs, which reads it to choose the next colour. The
    // old value, 2 in the third cycle, decides whether the game ends.
    stageIndex += 1;
    if (finished == 2) {
        runAction(Sequence::create(DelayTime::create(5.0f), CallFunc::create([this] { endGame(); })));
        return;
    }
    firstLayer->runAction(Sequence::create(DelayTime::create(1.0f), CallFunc::create([this] { makeFirstBg(); }),
                                           DelayTime::create(4.0f), MoveBy::create(kSlide, Vec2(-W, 0))));
    secondLayer->runAction(Sequence::create(DelayTime::create(5.0f), MoveBy::create(kSlide, Vec2(-W, 0)),
                                            CallFunc::create([this] { callBack(101); })));
}

// Empties a layer that has slid out and parks it on the right for its next slide. By now the other
// layer is already built and may own wrongMark, so a pointer is dropped only if its node sits in
// this layer. The vectors are left alone; the next build clears them.
void GameTavo01_01::clearLayer(Layer* layer) {
    // Pointers into the layer go with it.
    auto inLayer = [layer](Node* n) { return n && n->getParent() == layer; };
    if (inLayer(wrongMark)) wrongMark = nullptr;
    if (inLayer(cart)) cart = nullptr;
    if (inLayer(grumSkeleton)) grumSkeleton = nullptr;
    if (inLayer(nessaSkeleton)) nessaSkeleton = nullptr;
    layer->removeAllChildren();
    layer->setPositionX(visibleSize.width);
}

void GameTavo01_01::callBack(int code) {
    switch (code) {
        case 1:
            if (grumSkeleton) {
                grumSkeleton->setToSetupPose();
                grumSkeleton->setAnimation(0, "1", true);
            }
            // Input must stay closed after the third piece. rightCount guards that at first, but
            // makeFirstBg sets it back to 0 a second later, so an animation ending after that is
            // caught by isBusStage.
            if (rightCount != 3 && !isBusStage) playEnable = true;
            break;
        case 2:
            if (nessaSkeleton) {
                nessaSkeleton->setToSetupPose();
                nessaSkeleton->setAnimation(0, "1", true);
            }
            break;
        case 100: clearLayer(firstLayer); break;
        case 101: clearLayer(secondLayer); break;
        default: break;
    }
}

void GameTavo01_01::endGame() {
    Sprite* picture = Sprite::create(gamePath + "ed.jpg");
    initEndingScene(picture, nullptr, "");
}
