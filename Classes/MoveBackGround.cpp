/*
 * Two copies of a picture ride on one ParallaxNode strip, which an endless action moves by one
 * picture width and then hands to bgChange to be put back at x 0. Because the copies look the
 * same, the jump back is not seen.
 */
#include "MoveBackGround.h"

#include "core/InstantActions.h"
#include "core/IntervalActions.h"
#include "media/ParallaxNode.h"
#include "media/Sprite.h"

using namespace engine;

MoveBackGround* MoveBackGround::create(const std::string& imagePath, bool direction, float duration) {
    auto* node = new MoveBackGround();
    if (!node->initWithPath(imagePath, direction, duration)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool MoveBackGround::initWithPath(const std::string& imagePath, bool direction, float duration) {
    if (!Node::init()) return false;
    direction_ = direction;
    Sprite* first = Sprite::create(imagePath);
    Sprite* second = Sprite::create(imagePath);
    if (!first || !second) return false;
    float w = first->getContentSize().width;
    first->setAnchorPoint(Vec2(0, 0));
    second->setAnchorPoint(Vec2(0, 0));
    ParallaxNode* strip = ParallaxNode::create();
    strip->addChild(first, 0, Vec2(1, 1), Vec2(0, 0));
    // For a 1000-wide picture scrolling left, the second copy starts at x 1000 and fills the gap
    // the first leaves; scrolling right, it starts at -1000.
    strip->addChild(second, 0, Vec2(1, 1), Vec2(direction ? w : -w, 0));
    strip->setAnchorPoint(Vec2(0, 0));
    strip->setPosition(Vec2(0, 0));
    addChild(strip);
    strip->runAction(RepeatForever::create(Sequence::create(
        MoveBy::create(duration, Vec2(direction ? -w : w, 0)), CallFuncN::create([this](Node* n) { bgChange(n); }))));
    return true;
}

void MoveBackGround::bgChange(Node* node) {
    if (node) node->setPositionX(0);
}
