// Opaque pictures draw without blending and look the same as blended; what an opaque quad
// over the whole window hides is never sent; a texture going away mid-frame is drawn first.
#include "MediaFixture.h"

using namespace engine;
using namespace mediatest;

namespace {

class OpaqueDrawing : public MediaFixture {
protected:
    // A quadrant picture; with a hole, one corner pixel is clear, so the texture is not opaque.
    Image picture(bool hole) const {
        Image img = quadrants(64, 64);
        if (hole) img.setPixel(0, 0, kClear);
        return img;
    }
    Sprite* addSprite(const std::string& name, const Vec2& at) {
        Sprite* s = Sprite::create(name);
        s->setPosition(at);
        scene->addChild(s);
        return s;
    }
};

TEST_F(OpaqueDrawing, AnOpaquePictureDrawsUnblendedAndLooksAsIfBlended) {
    // Textures of their own: the layer's colour would draw from a page in the picture's call.
    TextureCache::getInstance()->atlas().setEnabled(false);
    writePng("solid.png", picture(false));
    writePng("holed.png", picture(true));
    scene->addChild(LayerColor::create(Color4B(0, 90, 200, 120)));
    Sprite* s = addSprite("solid.png", Vec2(300.4f, 300.6f));
    s->setRotation(17.f);
    s->setScale(1.7f);
    driver->step();
    EXPECT_TRUE(s->getTexture()->isOpaque());
    EXPECT_EQ(renderer->frameStats().blendedDraws, 1);  // the half-clear layer only
    EXPECT_EQ(renderer->frameStats().drawCalls, 1 + 2);  // the clear first
    const Image unblended = shoot();

    s->setTexture(TextureCache::getInstance()->addImage("holed.png"));
    EXPECT_FALSE(s->getTexture()->isOpaque());
    driver->step();
    EXPECT_EQ(renderer->frameStats().blendedDraws, 2);
    const Image blended = shoot();
    // Every pixel away from the clear corner is the same, edges and filtering included.
    const Vec2 hole = renderer->designToWindowPixel(s->convertToWorldSpace(Vec2(0.5f, 63.5f)));
    int differing = 0;
    for (int y = 0; y < unblended.height(); ++y)
        for (int x = 0; x < unblended.width(); ++x) {
            if (std::abs(x - hole.x) < 4 && std::abs(y - hole.y) < 4) continue;
            differing += !sameColour(unblended.pixel(x, y), blended.pixel(x, y), 0);
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(OpaqueDrawing, WhatStillBlendsIsBlended) {
    writePng("solid.png", picture(false));
    struct Case {
        const char* what;
        uint8_t opacity;
        BlendFunc blend;
        Color4B layer;  // under the sprite
        int blendedDraws;
        Color4B seen;  // in the red quadrant
    };
    for (const Case& c : {
             Case{"opaque", 255, BlendFunc::ALPHA_NON_PREMULTIPLIED, Color4B(0, 255, 0, 255), 0, kRed},
             Case{"faded", 128, BlendFunc::ALPHA_NON_PREMULTIPLIED, Color4B(0, 255, 0, 255), 1, Color4B(128, 127, 0, 255)},
             Case{"additive", 255, BlendFunc::ADDITIVE, Color4B(0, 255, 0, 255), 1, kYellow},
             Case{"over a half-clear layer", 255, BlendFunc::ALPHA_NON_PREMULTIPLIED, Color4B(0, 255, 0, 128), 1, kRed},
         }) {
        SCOPED_TRACE(c.what);
        scene->removeAllChildren();
        scene->addChild(LayerColor::create(c.layer));
        Sprite* s = addSprite("solid.png", Vec2(300, 300));
        s->setOpacity(c.opacity);
        s->setBlendFunc(c.blend);
        driver->step();
        EXPECT_EQ(renderer->frameStats().blendedDraws, c.blendedDraws);
        EXPECT_TRUE(sameColour(at(shoot(), 280, 320), c.seen));
    }
}

TEST_F(OpaqueDrawing, WhatAnOpaqueQuadOverTheWholeWindowHidesIsNotSent) {
    renderer->setCountFill(true);
    writePng("small.png", picture(true));
    writePng("back.png", Image(1024, 614, kBlue));
    const double screen = 1024.0 * 614.0;
    struct Case {
        const char* what;
        std::function<Node*()> cover;
        int covered;  // of the three sprites beneath
        // A colour layer draws from the sprites' page, in their call.
        bool solid = false;
    };
    auto back = [](float opacity, float scaleX, float rotation, Vec2 at) {
        return [=]() -> Node* {
            Sprite* s = Sprite::create("back.png");
            s->setPosition(at);
            s->setOpacity(static_cast<uint8_t>(opacity));
            s->setScaleX(scaleX);
            s->setRotation(rotation);
            return s;
        };
    };
    const Vec2 middle(512, 307);
    for (const Case& c : {
             Case{"an opaque background", back(255, 1.f, 0, middle), 3},
             Case{"turned half round", back(255, 1.f, 180, middle), 3},
             Case{"bigger than the window", back(255, 1.5f, 0, middle), 3},
             Case{"the ending's black layer", [] { return LayerColor::create(Color4B(0, 0, 0, 255)); }, 3, true},
             Case{"nearly opaque", back(254, 1.f, 0, middle), 0},
             Case{"two pixels short", back(255, 1.f, 0, Vec2(514, 307)), 0},
             Case{"tilted, though covering", [] {
                  Sprite* s = Sprite::create("back.png");
                  s->setPosition(Vec2(512, 307));
                  s->setScale(3.f);
                  s->setRotation(1.f);
                  return s;
              }, 0},
             Case{"a clear layer", [] { return LayerColor::create(Color4B(0, 0, 0, 200)); }, 0, true},
         }) {
        SCOPED_TRACE(c.what);
        scene->removeAllChildren();
        for (int i = 0; i < 3; ++i) addSprite("small.png", Vec2(100.f + 200.f * static_cast<float>(i), 300.f));
        Node* cover = c.cover();
        scene->addChild(cover);
        addSprite("small.png", Vec2(900, 100));  // in front: always drawn
        driver->step();
        const auto& stats = renderer->frameStats();
        EXPECT_EQ(stats.covered, c.covered);
        // Covered, the frame's clear goes with what lies beneath.
        EXPECT_EQ(stats.clears, c.covered == 3 ? 0 : 1);
        const int calls = c.solid ? (c.covered == 3 ? 1 : 1 + 1) : (c.covered == 3 ? 2 : 1 + 3);
        EXPECT_EQ(stats.drawCalls, calls);
        const Image shot = shoot();
        if (c.covered == 3) {
            EXPECT_NEAR(stats.pixelsFilled / screen, (screen + 64 * 64) / screen, 1e-3);
            // Nothing of what was dropped shows; the sprite in front does.
            const Color4B cov = at(shot, 512, 500);
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(sameColour(at(shot, 100.f + 200.f * static_cast<float>(i) - 10.f, 310.f), cov)) << i;
            EXPECT_TRUE(sameColour(at(shot, 890, 110), kRed));
        }
    }
}

// A scrolling background of two pictures side by side hides the whole window: the frame
// needs no clear. Where they leave a gap, the clear is sent and the gap shows black, not
// what the last frame left there.
TEST_F(OpaqueDrawing, OpaquePicturesThatTogetherCoverTheWindowMakeTheClearNeedless) {
    writePng("half.png", Image(512, 614, kBlue));
    writePng("red.png", Image(1024, 614, kRed));
    struct Case {
        const char* what;
        float gap;  // between the halves, in points
        float rotation;
        int clears;
        Vec2 seenBlack;  // a design point neither half covers
    };
    for (const Case& c : {Case{"side by side", 0.f, 0.f, 0, Vec2(-1, -1)},
                          Case{"two points apart", 2.f, 0.f, 1, Vec2(512, 307)},
                          Case{"turned a little", 0.f, 2.f, 1, Vec2(1, 1)}}) {
        SCOPED_TRACE(c.what);
        scene->removeAllChildren();
        Sprite* last = addSprite("red.png", Vec2(512, 307));  // what the window held before
        driver->step();
        last->removeFromParent();
        for (int i = 0; i < 2; ++i) {
            Sprite* half = addSprite("half.png", Vec2(256.f + static_cast<float>(i) * (512.f + c.gap), 307.f));
            half->setRotation(c.rotation);
        }
        driver->step();
        EXPECT_EQ(renderer->frameStats().clears, c.clears);
        const Image shot = shoot();
        EXPECT_TRUE(sameColour(at(shot, 100, 300), kBlue));
        EXPECT_TRUE(sameColour(at(shot, 900, 300), kBlue));
        if (c.seenBlack.x >= 0) {
            EXPECT_TRUE(sameColour(at(shot, c.seenBlack.x, c.seenBlack.y), kBlack));
        }
    }
}

TEST_F(OpaqueDrawing, ATextureReleasedWhileItsDrawIsQueuedIsDrawnFirst) {
    Texture2D* target = renderer->createRenderTarget(64, 64);
    ASSERT_NE(target, nullptr);
    target->retain();
    Texture2D* red = Texture2D::createWithImage(Image(64, 64, kRed));
    red->retain();
    AutoreleasePool::instance().clear();
    const TexturedVertex quad[4] = {{Vec2(0, 0), Vec2(0, 1), kWhite},
                                    {Vec2(64, 0), Vec2(1, 1), kWhite},
                                    {Vec2(64, 64), Vec2(1, 0), kWhite},
                                    {Vec2(0, 64), Vec2(0, 0), kWhite}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    renderer->beginRenderTarget(target);
    renderer->drawTriangles(red, quad, 4, idx, 6, BlendMode::ALPHA);
    red->release();  // gone before anything is sent
    renderer->endRenderTarget();
    const Image out = renderer->readRenderTarget(target);
    EXPECT_TRUE(sameColour(out.pixel(32, 32), kRed));
    target->release();
}

}  // namespace

namespace {

TEST_F(OpaqueDrawing, AClipCostsItsStencilAndWhatItsContentShows) {
    renderer->setCountFill(true);
    writePng("content.png", Image(100, 100, kRed));
    writePng("stencil.png", Image(50, 50, kWhite));
    const double screen = 1024.0 * 614.0;
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        scene->removeAllChildren();
        Sprite* stencil = Sprite::create("stencil.png");
        stencil->setPosition(Vec2(300, 300));
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setInverted(inverted);
        Sprite* content = Sprite::create("content.png");
        content->setPosition(Vec2(300, 300));
        clip->addChild(content);
        scene->addChild(clip);
        driver->step();
        // The clear (stencil with it), the stencil's 50 x 50, then the content: inside, only
        // over the stencil; outside, all of its 100 x 100. No layer, no other clear.
        const auto& stats = renderer->frameStats();
        EXPECT_NEAR(stats.pixelsFilled / screen, (screen + 50 * 50 + (inverted ? 100 * 100 : 50 * 50)) / screen, 1e-4);
        EXPECT_EQ(stats.drawCalls, 3);
        EXPECT_EQ(stats.clears, 1);
        EXPECT_EQ(stats.clipPasses, 1);
        EXPECT_EQ(stats.targetSwitches, 0);
        const Image shot = shoot();
        EXPECT_TRUE(sameColour(at(shot, 300, 300), inverted ? kBlack : kRed));
        EXPECT_TRUE(sameColour(at(shot, 260, 260), inverted ? kRed : kBlack));
        EXPECT_TRUE(sameColour(at(shot, 400, 400), kBlack));
    }
    // Over an opaque background the frame has no clear, and the background zeroes the
    // stencil as it is drawn: no clip needs a clear of its own, and what an earlier frame's
    // clip left in the stencil counts not.
    writePng("back.png", Image(1024, 614, kBlue));
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        scene->removeAllChildren();
        Sprite* back = Sprite::create("back.png");
        back->setPosition(Vec2(512, 307));
        scene->addChild(back);
        // First frame: a plain clip whose stencil lies where the next frame's content goes.
        Sprite* stencil = Sprite::create("stencil.png");
        stencil->setPosition(frame == 0 ? Vec2(600, 300) : Vec2(540, 300));
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setInverted(frame == 1);
        Sprite* content = Sprite::create("content.png");
        content->setPosition(frame == 0 ? Vec2(600, 300) : Vec2(600, 300));
        clip->addChild(content);
        scene->addChild(clip);
        driver->step();
        const auto& stats = renderer->frameStats();
        // The background, the stencil, then the content (inside, over the stencil only).
        const double shown = frame == 0 ? 50 * 50 : 100 * 100;
        EXPECT_NEAR(stats.pixelsFilled / screen, (screen + 50 * 50 + shown) / screen, 1e-4);
        EXPECT_EQ(stats.clears, 0);
        EXPECT_EQ(stats.drawCalls, 3);
        const Image shot = shoot();
        EXPECT_TRUE(sameColour(at(shot, 600, 300), kRed));
        EXPECT_TRUE(sameColour(at(shot, 640, 340), frame == 0 ? kBlue : kRed));
        EXPECT_TRUE(sameColour(at(shot, 200, 300), kBlue));
        EXPECT_TRUE(sameColour(at(shot, 557, 300), kBlue));
    }

    // A layer reused after a larger one shows none of what the larger one drew.
    scene->removeAllChildren();
    Sprite* big = Sprite::create("content.png");
    big->setScale(4.f);
    big->setPosition(Vec2(600, 300));
    ClippingNode* first = ClippingNode::create(Sprite::create("stencil.png"));
    first->setInverted(true);
    first->addChild(big);
    scene->addChild(first);
    driver->step();
    scene->removeAllChildren();
    Sprite* small = Sprite::create("content.png");
    small->setPosition(Vec2(300, 300));
    ClippingNode* second = ClippingNode::create(Sprite::create("stencil.png"));
    second->setInverted(true);
    second->addChild(small);
    scene->addChild(second);
    driver->step();
    const Image shot = shoot();
    EXPECT_TRUE(sameColour(at(shot, 600, 300), kBlack));
    EXPECT_TRUE(sameColour(at(shot, 300, 300), kRed));
}

// An inverted clip hides its content only where its stencil lies: a stencil wholly beside
// the content costs no stencil pass and no clear, and the content shows whole.
Sprite* placed(const char* file, const Vec2& at) {
    Sprite* s = Sprite::create(file);
    s->setPosition(at);
    return s;
}
// The 100 x 100 red content in an inverted clip by the 50 x 50 stencil.
ClippingNode* invertedClip(const Vec2& stencilAt, const Vec2& contentAt) {
    ClippingNode* clip = ClippingNode::create(placed("stencil.png", stencilAt));
    clip->setInverted(true);
    clip->setAlphaThreshold(0.f);
    clip->addChild(placed("content.png", contentAt));
    return clip;
}

TEST_F(OpaqueDrawing, AnInvertedClipWhoseStencilMissesItsContentDrawsNoStencil) {
    renderer->setCountFill(true);
    writePng("content.png", Image(100, 100, kRed));
    writePng("stencil.png", Image(50, 50, kWhite));
    writePng("back.png", Image(1024, 614, kBlue));
    const double screen = 1024.0 * 614.0;
    auto sceneOver = [&](Node* top) {
        scene->removeAllChildren();
        scene->addChild(placed("back.png", Vec2(512, 307)));
        scene->addChild(top);
        driver->step();
        return renderer->frameStats();
    };
    struct Case {
        const char* name;
        Vec2 stencilAt;  // the content spans 250..350 each way
        int clipPasses;
        Color4B atContentsEdge;  // design (348, 300)
    };
    const Case cases[] = {
        {"beside", {400, 300}, 0, kRed},
        {"touching", {375, 300}, 0, kRed},
        {"overlapping four points", {371, 300}, 1, kBlue},
        {"below, partly off the screen", {300, 10}, 0, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stats = sceneOver(invertedClip(c.stencilAt, Vec2(300, 300)));
        EXPECT_EQ(stats.clipPasses, c.clipPasses);
        EXPECT_EQ(stats.drawCalls, 2 + c.clipPasses);
        EXPECT_EQ(stats.clears, 0);
        const double stencilShown = c.clipPasses ? 50 * 50 : 0;
        EXPECT_NEAR(stats.pixelsFilled / screen, (screen + stencilShown + 100 * 100) / screen, 1e-4);
        const Image shot = shoot();
        EXPECT_TRUE(sameColour(at(shot, 300, 300), kRed));
        EXPECT_TRUE(sameColour(at(shot, 252, 252), kRed));
        EXPECT_TRUE(sameColour(at(shot, 348, 300), c.atContentsEdge));
    }

    // Content wholly off the screen: neither it nor its stencil (on the screen) costs anything.
    const auto offScreen = sceneOver(invertedClip(Vec2(300, 600), Vec2(300, 720)));
    EXPECT_EQ(offScreen.drawCalls, 1);
    EXPECT_NEAR(offScreen.pixelsFilled / screen, 1.0, 1e-4);

    // Inside a plain clip the outer stencil still holds when the inner one is left out.
    ClippingNode* outer = ClippingNode::create(placed("stencil.png", Vec2(300, 300)));
    outer->addChild(invertedClip(Vec2(600, 300), Vec2(300, 300)));
    EXPECT_EQ(sceneOver(outer).clipPasses, 1);
    const Image shot = shoot();
    EXPECT_TRUE(sameColour(at(shot, 300, 300), kRed));
    EXPECT_TRUE(sameColour(at(shot, 260, 260), kBlue));
    EXPECT_TRUE(sameColour(at(shot, 600, 300), kBlue));

    // A clip at the same depth earlier in the frame leaves its bit set under the content:
    // the content of the clip left out must not test that bit.
    ClippingNode* whole = ClippingNode::create(placed("back.png", Vec2(512, 307)));
    ClippingNode* earlier = ClippingNode::create(placed("stencil.png", Vec2(300, 300)));
    LayerColor* green = LayerColor::create(kGreen, 10, 10);
    green->setPosition(Vec2(290, 290));
    earlier->addChild(green);
    whole->addChild(earlier);
    whole->addChild(invertedClip(Vec2(600, 300), Vec2(300, 300)));
    sceneOver(whole);
    const Image layered = shoot();
    EXPECT_TRUE(sameColour(at(layered, 295, 295), kRed));
    EXPECT_TRUE(sameColour(at(layered, 310, 310), kRed));
}

}  // namespace
