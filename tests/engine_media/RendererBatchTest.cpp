// The renderer sends sprites of one texture and blend as one draw call; a change of
// texture or blend starts another. The frame's clear is a draw call too, and its pixels
// count as fill. Menu items of images show the pressed image.
#include "MediaFixture.h"

using namespace engine;
using namespace mediatest;

namespace {

class RendererBatching : public MediaFixture {};

TEST_F(RendererBatching, OneCallPerRunOfTextureAndBlend) {
    // Device textures of their own: in a shared page the runs below would be one.
    TextureCache::getInstance()->atlas().setEnabled(false);
    writePng("a.png", Image(4, 4, kRed));
    writePng("b.png", Image(4, 4, kGreen));
    for (int i = 0; i < 300; ++i) {
        Sprite* s = Sprite::create("a.png");
        s->setPosition(Vec2(static_cast<float>(i % 100) * 10.f, static_cast<float>(i / 100) * 10.f + 5.f));
        s->setRotation(static_cast<float>(i));
        scene->addChild(s);
    }
    driver->step();
    // The clear, then the sprites.
    EXPECT_EQ(renderer->frameStats().clears, 1);
    EXPECT_EQ(renderer->frameStats().drawCalls, 1 + 1);
    EXPECT_EQ(renderer->frameStats().triangles, 600);

    // a, b, a: three runs; an additive sprite after them a fourth.
    Sprite* b = Sprite::create("b.png");
    scene->addChild(b);
    scene->addChild(Sprite::create("a.png"));
    Sprite* add = Sprite::create("a.png");
    add->setBlendFunc(BlendFunc::ADDITIVE);
    scene->addChild(add);
    driver->step();
    EXPECT_EQ(renderer->frameStats().drawCalls, 1 + 4);
    // Hidden and fully transparent sprites cost nothing.
    b->setVisible(false);
    add->setOpacity(0);
    add->setBlendFunc(BlendFunc::ALPHA_NON_PREMULTIPLIED);
    driver->step();
    EXPECT_EQ(renderer->frameStats().drawCalls, 1 + 1);
}

TEST_F(RendererBatching, WhatLiesOutsideTheWindowIsNotSentAndFillCountsWhatIsDrawn) {
    renderer->setCountFill(true);
    writePng("a.png", Image(100, 100, kRed));
    struct Case {
        const char* what;
        Vec2 position;
        float scale;
        int drawCalls;  // of the sprite
        double screens;  // of 1024 x 614 pixels, beyond the frame's clear
    };
    const double screen = 1024.0 * 614.0;
    for (const Case& c : {Case{"inside", Vec2(300, 300), 1.f, 1, 10000 / screen},
                          Case{"half past the left edge", Vec2(0, 300), 1.f, 1, 5000 / screen},
                          Case{"wholly left of the window", Vec2(-51, 300), 1.f, 0, 0},
                          Case{"wholly above the window", Vec2(300, 700), 1.f, 0, 0},
                          Case{"covering the window twice over", Vec2(512, 307), 20.f, 1, 1.0}}) {
        SCOPED_TRACE(c.what);
        scene->removeAllChildren();
        Sprite* s = Sprite::create("a.png");
        s->setPosition(c.position);
        s->setScale(c.scale);
        scene->addChild(s);
        driver->step();
        // An opaque sprite over the whole window makes the clear needless.
        const int clears = c.screens >= 1.0 ? 0 : 1;
        EXPECT_EQ(renderer->frameStats().clears, clears);
        EXPECT_EQ(renderer->frameStats().drawCalls, clears + c.drawCalls);
        EXPECT_EQ(renderer->frameStats().culled, 1 - c.drawCalls);
        EXPECT_NEAR(renderer->frameStats().pixelsFilled / screen, clears + c.screens, 1e-4);
    }
}

class MenuItemImageFiles : public MediaFixture {};

// A render target drawn between frames (a cover made once a stage) is work of the frame
// that follows, the one that shows it; the frame after it counts only its own.
TEST_F(RendererBatching, RenderTargetWorkBetweenFramesCountsInTheNextFrame) {
    renderer->setCountFill(true);
    const double screen = 1024.0 * 614.0;
    driver->step();
    const auto plain = renderer->frameStats();
    ASSERT_EQ(plain.drawCalls, 1);  // the clear alone

    RenderTexture* rt = RenderTexture::create(200, 100);
    ASSERT_NE(rt, nullptr);
    LayerColor* paint = LayerColor::create(Color4B(0, 0, 255, 128), 100, 100);
    rt->retain();
    paint->retain();
    rt->beginWithClear(1, 0, 0, 1);
    rt->drawNode(paint);
    rt->end();
    driver->step();
    const auto drawn = renderer->frameStats();
    // The new target's clear, the clear asked for and the layer, into the target and out.
    EXPECT_EQ(drawn.drawCalls, plain.drawCalls + 3);
    EXPECT_EQ(drawn.clears, plain.clears + 2);
    EXPECT_GE(drawn.targetSwitches, plain.targetSwitches + 2);
    EXPECT_NEAR(drawn.pixelsFilled / screen, (plain.pixelsFilled + 2 * 200 * 100 + 100 * 100) / screen, 1e-4);

    driver->step();
    EXPECT_EQ(renderer->frameStats().drawCalls, plain.drawCalls);
    EXPECT_NEAR(renderer->frameStats().pixelsFilled, plain.pixelsFilled, 1e-6);
    paint->release();
    rt->release();
}

// Pairs of pictures from two textures, one over the other (a vehicle and its rider), take
// one call per texture when the pairs lie apart; where a later picture meets an earlier
// one of the other texture, the order holds and so do the pixels.
TEST_F(RendererBatching, PicturesOfTwoTexturesInTurnShareCallsOnlyWhereTheyLieApart) {
    TextureCache::getInstance()->atlas().setEnabled(false);
    writePng("vehicle.png", Image(40, 40, kRed));
    writePng("rider.png", Image(20, 20, kBlue));
    struct Case {
        const char* what;
        float spacing;  // between the pairs' centres
        int drawCalls;  // beyond the frame's clear
    };
    for (const Case& c : {Case{"apart", 100.f, 2}, Case{"each rider over the next vehicle too", 30.f, 8}}) {
        SCOPED_TRACE(c.what);
        scene->removeAllChildren();
        for (int i = 0; i < 4; ++i) {
            Sprite* vehicle = Sprite::create("vehicle.png");
            vehicle->setPosition(Vec2(100.f + c.spacing * static_cast<float>(i), 300));
            scene->addChild(vehicle);
            Sprite* rider = Sprite::create("rider.png");
            rider->setPosition(Vec2(40, 30));  // over the vehicle's right edge, towards the next
            vehicle->addChild(rider);
        }
        Image shot = shoot();
        EXPECT_EQ(renderer->frameStats().drawCalls, 1 + c.drawCalls);
        for (int i = 0; i < 4; ++i) {
            const float x = 100.f + c.spacing * static_cast<float>(i);
            // The vehicle's lower left corner shows it; its rider lies over its upper right.
            EXPECT_TRUE(sameColour(at(shot, x - 15, 300 - 15), kRed)) << i;
            // A rider stays under the next vehicle where they meet.
            const bool nextOver = c.spacing < 50.f && i < 3;
            EXPECT_TRUE(sameColour(at(shot, x + 15, 300 + 15), nextOver ? kRed : kBlue)) << i;
        }
    }
}

TEST_F(MenuItemImageFiles, ShowsTheSelectedImageWhilePressed) {
    writePng("off.png", Image(60, 40, kRed));
    writePng("on.png", Image(60, 40, kGreen));
    int taps = 0;
    MenuItemImage* item = MenuItemImage::create("off.png", "on.png", [&](Ref*) { ++taps; });
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentSize(), Size(60, 40));
    item->setPosition(Vec2(300, 300));
    scene->addChild(Menu::create(item));
    scene->getChildren().back()->setPosition(Vec2(0, 0));
    driver->step();
    EXPECT_TRUE(sameColour(at(shoot(), 300, 300), kRed));
    driver->touchDown(Vec2(300, 300));
    driver->step();
    EXPECT_TRUE(sameColour(at(shoot(), 300, 300), kGreen));
    driver->touchUp(Vec2(300, 300));
    driver->step();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(sameColour(at(shoot(), 300, 300), kRed));

    // A missing picture leaves an empty item and a log line, not a crash.
    logLines.clear();
    MenuItemImage* broken = MenuItemImage::create("gone.png", "", nullptr);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->getContentSize(), Size(0, 0));
    EXPECT_EQ(logsMentioning("gone.png"), 1);
}

}  // namespace
