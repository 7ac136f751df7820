// Parallax children follow the node by their ratio, from their offset.
#include "MediaFixture.h"

using namespace engine;
using namespace mediatest;

namespace {

class ParallaxFollow : public MediaFixture {};

TEST_F(ParallaxFollow, ChildrenMoveByTheirRatioFromTheirOffset) {
    ParallaxNode* p = ParallaxNode::create();
    p->setAnchorPoint(Vec2(0, 0));
    Node* near = Node::create();
    Node* far = Node::create();
    Node* fixed = Node::create();
    p->addChild(near, 1, Vec2(1, 1), Vec2(0, 0));
    p->addChild(far, 0, Vec2(0.5f, 0.25f), Vec2(300, 10));
    p->addChild(fixed, 0, Vec2(0, 0), Vec2(50, 50));
    scene->addChild(p);
    // No frame is stepped between this move and the checks below, so the children's places must be
    // right as soon as they are asked for.
    p->setPosition(Vec2(-200, 40));
    EXPECT_EQ(near->convertToWorldSpace(Vec2::ZERO), Vec2(-200, 40));
    // Each axis has its own ratio: x is -200 * 0.5 + 300 = 200, y is 40 * 0.25 + 10 = 20.
    EXPECT_EQ(far->convertToWorldSpace(Vec2::ZERO), Vec2(-100 + 300, 10 + 10));
    // A ratio of zero cancels the node's movement and leaves just the offset.
    EXPECT_EQ(fixed->convertToWorldSpace(Vec2::ZERO), Vec2(50, 50));

    // Moved by an action, checked on screen: a sprite with ratio 1 and offset (w, 0)
    // continues the strip seamlessly.
    writePng("strip.png", Image(100, 20, kWhite));
    ParallaxNode* strip = ParallaxNode::create();
    strip->setAnchorPoint(Vec2(0, 0));
    Sprite* a = Sprite::create("strip.png");
    Sprite* b = Sprite::create("strip.png");
    a->setAnchorPoint(Vec2(0, 0));
    b->setAnchorPoint(Vec2(0, 0));
    // Tinting the white picture gives each half its own colour, so the seam can be found in the
    // shot.
    a->setColor(Color3B(255, 0, 0));
    b->setColor(Color3B(0, 255, 0));
    strip->addChild(a, 0, Vec2(1, 1), Vec2(0, 0));
    strip->addChild(b, 0, Vec2(1, 1), Vec2(100, 0));
    scene->addChild(strip);
    strip->runAction(MoveBy::create(1.f, Vec2(-50, 0)));
    driver->advance(1.0);
    Image shot = shoot();
    // After the full move the strip's origin is at x = -50: red spans -50 to 50, green 50 to 150,
    // and beyond that nothing is drawn.
    EXPECT_TRUE(sameColour(at(shot, 10, 10), kRed));
    EXPECT_TRUE(sameColour(at(shot, 60, 10), kGreen));
    EXPECT_TRUE(sameColour(at(shot, 145, 10), kGreen));
    EXPECT_TRUE(sameColour(at(shot, 155, 10), kBlack));

    // Removed children are forgotten.
    p->removeChild(far);
    // Moving again makes the node place its remaining children after the removal.
    p->setPosition(Vec2(0, 0));
    EXPECT_EQ(near->convertToWorldSpace(Vec2::ZERO), Vec2(0, 0));
}

}  // namespace
