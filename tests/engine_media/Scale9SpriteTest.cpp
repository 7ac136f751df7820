// Nine-slice sprites stretch their edges and centre and keep their corners pixel for pixel.
#include "MediaFixture.h"

using namespace engine;
using namespace mediatest;

namespace {

// 30 x 30: four 10 x 10 corners with a diagonal pattern each, grey edges, white centre.
Image ninePatch() {
    Image img(30, 30, Color4B(128, 128, 128, 255));
    const Color4B corner[4] = {kRed, kGreen, kBlue, kYellow};
    const int cx[4] = {0, 20, 0, 20}, cy[4] = {0, 0, 20, 20};
    for (int k = 0; k < 4; ++k)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                img.setPixel(cx[k] + x, cy[k] + y, (x + y) % 3 == 0 ? kBlack : corner[k]);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x) img.setPixel(x, y, kWhite);
    return img;
}

class Scale9Stretch : public MediaFixture {};

TEST_F(Scale9Stretch, StretchedTo660WideKeepsItsCornerPixels) {
    Image src = ninePatch();
    writePng("panel.png", src);
    Scale9Sprite* s = Scale9Sprite::create("panel.png", Rect(10, 10, 10, 10));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize(), Size(30, 30));
    s->setPreferredSize(Size(660, 90));
    EXPECT_EQ(s->getContentSize(), Size(660, 90));
    s->setAnchorPoint(Vec2(0, 0));
    s->setPosition(Vec2(100, 200));
    scene->addChild(s);
    Image shot = shoot();

    // Corners: source pixel (x, y) from the top left of each corner, on screen.
    const int srcX[4] = {0, 20, 0, 20}, srcY[4] = {0, 0, 20, 20};
    const float dstX[4] = {100, 100 + 650, 100, 100 + 650}, dstTop[4] = {290, 290, 210, 210};
    for (int k = 0; k < 4; ++k)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_TRUE(sameColour(at(shot, dstX[k] + x + 0.5f, dstTop[k] - y - 0.5f),
                                       src.pixel(srcX[k] + x, srcY[k] + y)))
                    << "corner " << k << " pixel " << x << "," << y;
    // Edges stretched, centre filled, nothing drawn past the preferred size.
    EXPECT_TRUE(sameColour(at(shot, 430, 285), Color4B(128, 128, 128, 255)));
    EXPECT_TRUE(sameColour(at(shot, 105, 245), Color4B(128, 128, 128, 255)));
    EXPECT_TRUE(sameColour(at(shot, 430, 245), kWhite));
    EXPECT_TRUE(sameColour(at(shot, 762, 245), kBlack));
    EXPECT_TRUE(sameColour(at(shot, 430, 292), kBlack));
}

TEST_F(Scale9Stretch, DefaultInsetsAreTheMiddleThirdAndSmallSizesShrinkCorners) {
    writePng("panel.png", ninePatch());
    Scale9Sprite* s = Scale9Sprite::create("panel.png");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getCapInsets(), Rect(10, 10, 10, 10));
    s->setPreferredSize(Size(10, 10));
    s->setAnchorPoint(Vec2(0, 0));
    s->setPosition(Vec2(100, 100));
    scene->addChild(s);
    Image shot = shoot();
    // Four corners at half size fill the 10 x 10 box; nothing spills over.
    EXPECT_FALSE(sameColour(at(shot, 101.5f, 108.5f), kBlack, 40) && sameColour(at(shot, 108.5f, 101.5f), kBlack, 40));
    EXPECT_TRUE(sameColour(at(shot, 111, 105), kBlack));
    EXPECT_TRUE(sameColour(at(shot, 105, 111), kBlack));
}

TEST_F(Scale9Stretch, MissingImageGivesNullAndALogLine) {
    EXPECT_EQ(Scale9Sprite::create("nowhere.png"), nullptr);
    EXPECT_EQ(logsMentioning("nowhere.png"), 1);
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("nowhere_frame.png"), nullptr);
    EXPECT_EQ(logsMentioning("nowhere_frame.png"), 1);
}

}  // namespace
