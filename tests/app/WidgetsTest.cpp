// The small reusable pieces: swelling buttons, the scrolling strip, the speech bubble.
#include <gtest/gtest.h>

#include "AppDriver.h"
#include "MoveBackGround.h"
#include "MyMenuItem.h"
#include "ScaleMenuItem.h"
#include "ToolTipNode.h"
#include "core/EngineCore.h"
#include "media/Label.h"
#include "media/ParallaxNode.h"
#include "media/SpriteFrameCache.h"

using namespace engine;

namespace {

// Each test places a widget in a fresh running scene, drives it through AppDriver with touches or
// advancing time, and measures the nodes that result. SetUp steps once after handing the scene to
// the director, so that the scene is running before a test adds to it. Expected sizes are mostly
// worked out from the widget's own images and labels, which keeps the checks independent of the
// artwork and font.
class Widgets : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        app.step();
    }
    AppDriver app;
    Scene* scene = nullptr;
};

TEST_F(Widgets, ScaleMenuItemWithAMissingImageLogsAndReactsToNoTap) {
    // The sink is swapped only while the item is built. It holds a reference to this local vector,
    // so the old sink must be back before the test returns.
    std::vector<std::string> lines;
    LogSink old = setLogSink([&](const std::string& l) { lines.push_back(l); });
    int taps = 0;
    auto* item = new ScaleMenuItem("image/nothing_here.png", [&](Ref*) { ++taps; });
    setLogSink(old);
    item->setPosition(Vec2(100, 100));
    scene->addChild(Menu::create(item));
    // The tap lands exactly on the item's position, so a count of zero means that the item ignored
    // it and not that the touch missed.
    app.tap(Vec2(100, 100));
    EXPECT_EQ(taps, 0);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "____ ScaleMenuItem, IMAGE IS NOT CONSIST :: image/nothing_here.png"),
              lines.end());
}

TEST_F(Widgets, PressedButtonsShowTheirImageTenPercentLargerAroundTheSameCentre) {
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("img_game.plist");
    int taps = 0;
    MenuItemSprite* items[] = {new ScaleMenuItem("image/main/button_setup.png", [&](Ref*) { ++taps; }),
                               new MyMenuItem("home.png", [&](Ref*) { ++taps; })};
    float x = 200;
    for (MenuItemSprite* item : items) {
        // Without this check an item of no size could pass the growth test below, since 0 equals 0
        // * 1.1.
        ASSERT_GT(item->getContentSize().width, 0.f);
        item->setPosition(Vec2(x, 300));
        scene->addChild(Menu::create(item));
        Node* normal = item->getNormalImage();
        Node* pressed = item->getSelectedImage();
        Rect before = normal->getBoundingBox();
        app.touchDown(Vec2(x, 300));
        EXPECT_FALSE(normal->isVisible());
        ASSERT_TRUE(pressed->isVisible());
        Rect grown = pressed->getBoundingBox();
        // An image 100 wide must show as 110 wide, with 5 more on either side, because the middle
        // may not move.
        EXPECT_NEAR(grown.size.width, before.size.width * 1.1f, 0.01);
        EXPECT_NEAR(grown.getMidX(), before.getMidX(), 0.01);
        EXPECT_NEAR(grown.getMidY(), before.getMidY(), 0.01);
        app.touchUp(Vec2(x, 300));
        EXPECT_TRUE(normal->isVisible());
        EXPECT_FALSE(pressed->isVisible());
        // Earlier items stay in the scene, so the next one is placed 300 further right, where its
        // touches do not fall on them.
        x += 300;
    }
    EXPECT_EQ(taps, 2);
}

TEST_F(Widgets, ToolTipBubbleIsFiftySixWiderThanItsRunsAndOutlinesOnlyHighlights) {
    auto* tip = ToolTipNode::create();
    scene->addChild(tip);
    std::string texts[] = {"빨간색", "자동차", "에 태워요"};
    Color4B colours[] = {Color4B(54, 54, 54, 255), Color4B(230, 30, 30, 255), Color4B(54, 54, 54, 255)};
    tip->setStrings(texts, colours, 3);
    auto labels = app.findAllOf<Label>(tip);
    ASSERT_EQ(labels.size(), 3u);
    float sum = 0;
    for (Label* l : labels) sum += l->getContentSize().width;
    // The 56 is a margin of 28 on both sides. Runs 60, 70 and 80 wide would give a bubble of 266,
    // with the first run at 28 and the second at 88.
    EXPECT_NEAR(tip->getContentSize().width, sum + 56, 0.01);
    EXPECT_EQ(tip->getContentSize().height, 60);
    EXPECT_FALSE(labels[0]->isOutlined());
    EXPECT_TRUE(labels[1]->isOutlined());
    EXPECT_FALSE(labels[2]->isOutlined());
    // Runs sit side by side from x = 28.
    EXPECT_EQ(labels[0]->getPositionX(), 28);
    EXPECT_NEAR(labels[1]->getPositionX(), 28 + labels[0]->getContentSize().width, 0.01);

    // One child and one label afterwards mean that the three earlier runs were removed and not
    // just covered.
    tip->setString("한 번 더");
    EXPECT_EQ(tip->getChildrenCount(), 1u) << "a second call replaces the bubble";
    EXPECT_EQ(app.findAllOf<Label>(tip).size(), 1u);
}

TEST_F(Widgets, ToolTipBubbleTopLeftCornerSitsAtTwentyEightInFromTheTopLeftOnScreen) {
    // Placed as the games place it: at the origin of a window-sized layer that has slid in.
    auto* layer = Layer::create();
    // The text is set while the layer is still one window width to the right. A bubble placed by
    // screen position at that moment would end up in the wrong spot once the layer moves to zero.
    layer->setPosition(Vec2(1024, 0));
    scene->addChild(layer);
    auto* tip = ToolTipNode::create();
    layer->addChild(tip, 10);
    std::string texts[] = {"빨간색", "자동차에 태워요"};
    Color4B colours[] = {Color4B(230, 30, 30, 255), Color4B(54, 54, 54, 255)};
    tip->setStrings(texts, colours, 2);
    layer->setPosition(Vec2::ZERO);
    app.step();

    Node* bubble = tip->getChildren().at(0);
    Size size = bubble->getContentSize();
    // The y axis points up, so the top left corner is at (0, height). On screen the top must be at
    // 614 - 28 = 586 and the bottom at 526.
    Vec2 topLeft = bubble->convertToWorldSpace(Vec2(0, size.height));
    Vec2 bottomRight = bubble->convertToWorldSpace(Vec2(size.width, 0));
    EXPECT_NEAR(topLeft.x, 28, 0.01);
    EXPECT_NEAR(topLeft.y, 614 - 28, 0.01);
    EXPECT_NEAR(bottomRight.y, 614 - 28 - 60, 0.01);
    // The first (coloured) run starts inside the screen, 28 points into the bubble.
    auto labels = app.findAllOf<Label>(tip);
    ASSERT_EQ(labels.size(), 2u);
    // The run starts at 56: 28 from the screen edge to the bubble and 28 more inside it.
    EXPECT_NEAR(labels[0]->convertToWorldSpace(Vec2::ZERO).x, 56, 0.01);
}

TEST_F(Widgets, MoveBackGroundScrollsOneWidthPerDurationWithoutASeam) {
    auto* strip = MoveBackGround::create("tavo_back.jpg", true, 10.0f);
    ASSERT_NE(strip, nullptr);
    scene->addChild(strip);
    auto* parallax = app.findFirstOf<ParallaxNode>(strip);
    ASSERT_NE(parallax, nullptr);
    auto sprites = parallax->getChildren();
    ASSERT_EQ(sprites.size(), 2u);
    float w = sprites[0]->getContentSize().width;
    // The copies must be exactly one width apart: as the first leaves the view the second covers
    // the gap, and jumping back by one width then shows the same picture.
    EXPECT_EQ(sprites[1]->getPositionX() - sprites[0]->getPositionX(), w) << "second copy right behind the first";
    app.advance(5.0);
    // The strip moves a tenth of its width each second: half a width after 5 seconds, 0.99 after
    // 9.9, and after 10.1 it has jumped back and covered only 0.01 again.
    EXPECT_NEAR(parallax->getPositionX(), -w / 2, 1.0);
    app.advance(4.9);
    EXPECT_LT(parallax->getPositionX(), -w * 0.98f);
    app.advance(0.2);
    EXPECT_GT(parallax->getPositionX(), -w * 0.05f) << "snapped back after one width";

    auto* right = MoveBackGround::create("tavo_back.jpg", false, 10.0f);
    scene->addChild(right);
    app.advance(5.0);
    // The first strip is still in the scene, so the search starts at the second strip to find the
    // right parallax node.
    EXPECT_GT(app.findFirstOf<ParallaxNode>(right)->getPositionX(), 0.f);
}

}  // namespace
