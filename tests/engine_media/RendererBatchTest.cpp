// The renderer sends sprites of one texture and blend as one draw call; a change of
// texture or blend starts another. The frame's clear is a draw call too, and its pixels
// count as fill. Menu items of images show the pressed image.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MediaFixture.h"

using namespace engine;
using namespace mediatest;

namespace {

class RendererBatching : public MediaFixture {};

// Opaque flat pictures at whole pixels, as a painter would lay them: the frame each scene
// must give, pixel for pixel, however its draws are joined.
struct Flat {
    const char* file;
    float x, y;  // centre, design space (a window pixel each)
};
Image painted(const std::vector<Flat>& scene, const std::map<std::string, std::pair<Size, Color4B>>& pictures) {
    Image out(1024, 614, kBlack);
    for (const Flat& f : scene) {
        const auto& [size, colour] = pictures.at(f.file);
        const int x0 = static_cast<int>(f.x - size.width / 2), top = static_cast<int>(614 - f.y - size.height / 2);
        for (int y = top; y < top + static_cast<int>(size.height); ++y)
            for (int x = x0; x < x0 + static_cast<int>(size.width); ++x) out.setPixel(x, y, colour);
    }
    return out;
}
int pixelsDiffering(const Image& a, const Image& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Color4B p = a.pixel(x, y), q = b.pixel(x, y);
            n += p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a;
        }
    return n;
}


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
    // The clear asked for (a new target needs no other) and the layer, into the target and out.
    EXPECT_EQ(drawn.drawCalls, plain.drawCalls + 2);
    EXPECT_EQ(drawn.clears, plain.clears + 1);
    EXPECT_GE(drawn.targetSwitches, plain.targetSwitches + 2);
    EXPECT_NEAR(drawn.pixelsFilled / screen, (plain.pixelsFilled + 200 * 100 + 100 * 100) / screen, 1e-4);

    driver->step();
    EXPECT_EQ(renderer->frameStats().drawCalls, plain.drawCalls);
    EXPECT_NEAR(renderer->frameStats().pixelsFilled, plain.pixelsFilled, 1e-6);
    paint->release();
    rt->release();
}

// A new render target is transparent. Its clear is needless when the first picture drawn
// into it covers it whole (a cover made from a card, a hole and a frame): that picture is
// drawn as the plain blend would draw it over transparent black. Otherwise, or when the
// target is shown or read before anything is drawn into it, the clear goes first.
TEST_F(RendererBatching, ANewRenderTargetIsClearedUnlessItsFirstPictureCoversIt) {
    writePng("card.png", Image(64, 48, Color4B(200, 120, 40, 170)));  // faded, so it blends
    struct Case {
        const char* what;
        Vec2 at;  // of the card's lower left corner, in the target
        int clears;  // of the target
    };
    for (const Case& c : {Case{"the card over the whole target", Vec2(0, 0), 0},
                          Case{"the card a pixel aside", Vec2(1, 0), 1}}) {
        SCOPED_TRACE(c.what);
        driver->step();
        const int plainClears = renderer->frameStats().clears;
        Image made[2];
        for (int cleared = 0; cleared < 2; ++cleared) {
            RenderTexture* rt = RenderTexture::create(64, 48);
            ASSERT_NE(rt, nullptr);
            rt->retain();
            Sprite* card = Sprite::create("card.png");
            card->setAnchorPoint(Vec2(0, 0));
            card->setPosition(c.at);
            card->retain();
            if (cleared)
                rt->beginWithClear(0, 0, 0, 0);  // the reference: drawn over a clear
            else
                rt->begin();
            rt->drawNode(card);
            rt->end();
            driver->step();
            if (!cleared) {
                EXPECT_EQ(renderer->frameStats().clears - plainClears, c.clears);
            }
            made[cleared] = renderer->readRenderTarget(rt->getSprite()->getTexture());
            card->release();
            rt->release();
        }
        ASSERT_FALSE(made[0].empty());
        EXPECT_EQ(pixelsDiffering(made[0], made[1]), 0);
        if (c.at.x > 0) {
            EXPECT_EQ(made[0].pixel(0, 10).a, 0);  // left of the card: still clear
        }
    }

    // Shown before anything is drawn into it: transparent over the red below.
    scene->removeAllChildren();
    scene->addChild(LayerColor::create(kRed));
    RenderTexture* shown = RenderTexture::create(100, 100);
    shown->setPosition(Vec2(300, 300));
    scene->addChild(shown);
    EXPECT_TRUE(sameColour(at(shoot(), 300, 300), kRed));
    // The target's own clear, sent before it is drawn from (the red layer spares the frame's).
    EXPECT_EQ(renderer->frameStats().clears, 1);
    EXPECT_EQ(renderer->readRenderTarget(shown->getSprite()->getTexture()).pixel(50, 50).a, 0);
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

// Vehicles and riders from two sheets, each rider on its own vehicle: a later picture joins
// an earlier batch of its texture unless one of the pictures queued since may share a pixel
// with it, judged picture by picture and not by the box around a whole batch.
TEST_F(RendererBatching, APictureJoinsAnEarlierBatchUnlessAPictureSinceSharesAPixelWithIt) {
    TextureCache::getInstance()->atlas().setEnabled(false);
    const std::map<std::string, std::pair<Size, Color4B>> pictures = {{"vehicle.png", {Size(40, 40), kRed}},
                                                                      {"rider.png", {Size(20, 20), kBlue}}};
    for (const auto& [file, picture] : pictures)
        writePng(file, Image(static_cast<int>(picture.first.width), static_cast<int>(picture.first.height), picture.second));
    struct Case {
        const char* what;
        std::vector<Flat> scene;  // in drawing order
        int drawCalls;  // beyond the frame's clear
    };
    const Case cases[] = {
        // The riders' batch spans x 100..320, y 400..430 around the middle vehicles, touching
        // none of them: one box a batch made this 4 calls (vehicles, riders, vehicles, riders).
        {"riders on their vehicles, vehicles between them",
         {{"vehicle.png", 100, 400}, {"rider.png", 110, 420}, {"vehicle.png", 300, 400}, {"rider.png", 310, 420},
          {"vehicle.png", 200, 380}, {"rider.png", 210, 370}, {"vehicle.png", 250, 380}, {"rider.png", 250, 370}},
         2},
        // A rider whose edge lies on the next vehicle's edge shares no pixel with it.
        {"a rider edge to edge with the next vehicle",
         {{"vehicle.png", 100, 400}, {"rider.png", 110, 410}, {"vehicle.png", 140, 430}, {"rider.png", 140, 430}}, 2},
        // Where a rider lies under the next vehicle, that vehicle must come after it.
        {"a rider under the next vehicle",
         {{"vehicle.png", 100, 400}, {"rider.png", 115, 415}, {"vehicle.png", 140, 430}, {"rider.png", 140, 440}}, 4},
        {"the next vehicle over a rider's corner, a pixel deep",
         {{"vehicle.png", 100, 400}, {"rider.png", 110, 410}, {"vehicle.png", 139, 439}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->removeAllChildren();
        for (const Flat& f : c.scene) {
            Sprite* s = Sprite::create(f.file);
            s->setPosition(Vec2(f.x, f.y));
            scene->addChild(s);
        }
        Image shot = shoot();
        EXPECT_EQ(renderer->frameStats().drawCalls, 1 + c.drawCalls);
        EXPECT_EQ(pixelsDiffering(shot, painted(c.scene, pictures)), 0);
    }
}

// An opaque picture is drawn without blending, but blending it gives the same pixels: it
// joins a blended batch of its texture rather than start a call of its own, and a batch of
// opaque pictures takes a blended one of its texture the same way.
TEST_F(RendererBatching, OpaquePicturesJoinBlendedBatchesOfTheirTexture) {
    TextureCache::getInstance()->atlas().setEnabled(false);
    writePng("card.png", Image(40, 40, kRed));
    writePng("mark.png", Image(20, 20, kGreen));
    struct Case {
        const char* what;
        uint8_t firstOpacity, lastOpacity;  // of the two cards, one on each side of the mark
        int drawCalls;  // beyond the frame's clear
    };
    for (const Case& c : {Case{"a faded card, then an opaque one", 128, 255, 2},
                          Case{"an opaque card, then a faded one", 255, 128, 2},
                          Case{"both opaque", 255, 255, 2}}) {
        SCOPED_TRACE(c.what);
        scene->removeAllChildren();
        const float xs[3] = {100, 300, 500};
        for (int i = 0; i < 3; ++i) {
            Sprite* s = Sprite::create(i == 1 ? "mark.png" : "card.png");
            s->setPosition(Vec2(xs[i], 300));
            if (i != 1) s->setOpacity(i == 0 ? c.firstOpacity : c.lastOpacity);
            scene->addChild(s);
        }
        Image shot = shoot();
        EXPECT_EQ(renderer->frameStats().drawCalls, 1 + c.drawCalls);
        EXPECT_EQ(renderer->frameStats().blendedDraws, c.firstOpacity == 255 && c.lastOpacity == 255 ? 0 : 1);
        EXPECT_TRUE(sameColour(at(shot, 300, 300), kGreen));
        // An opaque card shows its own colour exactly; a faded one half of it over the black.
        for (int i : {0, 2}) {
            const uint8_t opacity = i == 0 ? c.firstOpacity : c.lastOpacity;
            const Color4B p = at(shot, xs[i], 300);
            if (opacity == 255) {
                EXPECT_TRUE(sameColour(p, kRed)) << i;
            } else {
                EXPECT_NEAR(p.r, 128, 1) << i;
                EXPECT_EQ(p.g, 0) << i;
            }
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
