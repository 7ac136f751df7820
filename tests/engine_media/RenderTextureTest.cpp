// Render textures: nodes drawn into them land where their position says, and the
// erasing blend (source zero, destination one minus source alpha) cuts holes exactly
// where the brush is opaque.
#include <cmath>

#include "MediaFixture.h"

using namespace engine;
using namespace mediatest;

namespace {

// 16 x 16: opaque inside a radius-5 disk, half transparent in a ring to radius 7, clear outside.
Image brushImage() {
    Image img(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            float d = std::hypot(x + 0.5f - 8.f, y + 0.5f - 8.f);
            if (d < 5.f) img.setPixel(x, y, Color4B(0, 0, 255, 255));
            else if (d < 7.f) img.setPixel(x, y, Color4B(0, 0, 255, 128));
        }
    return img;
}

class RenderTextureErase : public MediaFixture {};

TEST_F(RenderTextureErase, EraseBlendLeavesAHoleExactlyWhereTheBrushIsOpaque) {
    Image brush = brushImage();
    writePng("brush.png", brush);
    RenderTexture* rt = RenderTexture::create(64, 48);
    ASSERT_NE(rt, nullptr);
    ASSERT_NE(rt->getTexture(), nullptr);
    Sprite* b = Sprite::create("brush.png");
    ASSERT_NE(b, nullptr);
    b->setBlendFunc(BlendFunc{BlendFactor::ZERO, BlendFactor::ONE_MINUS_SRC_ALPHA});
    b->setAnchorPoint(Vec2(0, 0));
    b->setPosition(Vec2(20, 10));  // texture pixels x 20..36, rows 48-26 = 22 .. 38
    rt->beginWithClear(1, 0, 0, 1);
    rt->drawNode(b);
    rt->end();

    Image px = rt->newImage();
    ASSERT_EQ(px.width(), 64);
    ASSERT_EQ(px.height(), 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t a = brush.pixel(x - 20, y - 22).a;
            Color4B got = px.pixel(x, y);
            if (a == 255) ASSERT_EQ(got.a, 0) << x << "," << y;
            else if (a == 0) ASSERT_TRUE(sameColour(got, kRed)) << x << "," << y;
            else ASSERT_NEAR(got.a, 127, 2) << x << "," << y;
        }

    // Drawn on screen over green: the hole shows green, the rest red.
    LayerColor* bg = LayerColor::create(kGreen);
    scene->addChild(bg, -1);
    rt->setAnchorPoint(Vec2(0, 0));
    rt->setPosition(Vec2(500, 300));
    scene->addChild(rt);
    Image shot = shoot();
    EXPECT_TRUE(sameColour(at(shot, 500 + 28, 300 + 18), kGreen));  // the brush centre
    EXPECT_TRUE(sameColour(at(shot, 500 + 5, 300 + 5), kRed));
    EXPECT_TRUE(sameColour(at(shot, 500 + 60, 300 + 45), kRed));
    EXPECT_TRUE(sameColour(at(shot, 495, 305), kGreen));
}

TEST_F(RenderTextureErase, NodesLandByTheirPositionWithTheOriginAtTheLowerLeft) {
    writePng("quad.png", quadrants(10, 10));
    RenderTexture* rt = RenderTexture::create(40, 30);
    ASSERT_NE(rt, nullptr);
    Sprite* a = Sprite::create("quad.png");
    a->setAnchorPoint(Vec2(0, 0));
    a->setPosition(Vec2(0, 0));
    Sprite* c = Sprite::create("quad.png");
    c->setPosition(Vec2(35, 25));  // centred: the top-right corner
    rt->begin();
    rt->drawNode(a);
    rt->drawNode(c);
    rt->end();
    Image px = rt->newImage();
    // Rows from the top: the lower-left sprite occupies rows 20..29, columns 0..9.
    EXPECT_TRUE(sameColour(px.pixel(2, 22), kRed));
    EXPECT_TRUE(sameColour(px.pixel(7, 27), kYellow));
    EXPECT_TRUE(sameColour(px.pixel(32, 2), kRed));
    EXPECT_TRUE(sameColour(px.pixel(38, 8), kYellow));
    EXPECT_EQ(px.pixel(20, 15).a, 0);

    // On screen it draws like a sprite of its size, the same way up.
    rt->setAnchorPoint(Vec2(0, 0));
    rt->setPosition(Vec2(200, 100));
    scene->addChild(rt);
    Image shot = shoot();
    EXPECT_TRUE(sameColour(at(shot, 202, 108), kRed));
    EXPECT_TRUE(sameColour(at(shot, 208, 102), kYellow));
    EXPECT_TRUE(sameColour(at(shot, 238, 122), kYellow));
    EXPECT_TRUE(sameColour(at(shot, 220, 115), kBlack));
    // Half opacity halves the picture over black.
    rt->setOpacity(128);
    EXPECT_TRUE(sameColour(at(shot = shoot(), 202, 108), Color4B(128, 0, 0, 255), 3));
}

// What is drawn half transparent into a clear target stays half transparent there: its
// alpha counts once, and on screen it shows as it would drawn directly.
TEST_F(RenderTextureErase, AHalfTransparentDrawKeepsItsAlphaInTheTarget) {
    writePng("half.png", Image(10, 10, Color4B(255, 0, 0, 128)));
    RenderTexture* rt = RenderTexture::create(20, 20);
    ASSERT_NE(rt, nullptr);
    Sprite* s = Sprite::create("half.png");
    s->setPosition(Vec2(10, 10));
    rt->begin();
    rt->drawNode(s);
    rt->end();
    EXPECT_TRUE(sameColour(rt->newImage().pixel(10, 10), Color4B(255, 0, 0, 128), 2));
    rt->setPosition(Vec2(300, 300));
    scene->addChild(rt);
    EXPECT_TRUE(sameColour(at(shoot(), 300, 300), Color4B(128, 0, 0, 255), 3));
}

TEST_F(RenderTextureErase, WithoutARendererItIsABlankNodeOfItsSize) {
    renderer.reset();
    RenderTexture* rt = RenderTexture::create(30, 20);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->getContentSize(), Size(30, 20));
    rt->begin();
    rt->drawNode(Sprite::create());
    rt->end();
    EXPECT_TRUE(rt->newImage().empty());
    scene->addChild(rt);
    driver->step();
    EXPECT_EQ(RenderTexture::create(0, 10), nullptr);
}

}  // namespace
