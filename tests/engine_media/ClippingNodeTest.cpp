// Clipping nodes show their content only inside (or, inverted, outside) the stencil's
// pixels whose alpha is above the threshold.
#include "MediaFixture.h"

using namespace engine;
using namespace mediatest;

namespace {

// 40 x 40 stencil: an opaque 20 x 20 square in the middle in a ring of alpha 40, clear outside.
Image stencilImage() {
    Image img(40, 40);
    for (int y = 4; y < 36; ++y)
        for (int x = 4; x < 36; ++x) img.setPixel(x, y, Color4B(255, 255, 255, 40));
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x) img.setPixel(x, y, Color4B(255, 255, 255, 255));
    return img;
}

struct ClipCase {
    const char* name;
    bool inverted;
    float threshold;
    // Colour seen in the square, in the faint ring, in the stencil's clear margin and
    // outside the stencil (content red, background blue).
    Color4B square, ring, margin, outside;
};

class ClippingNodeStencil : public MediaFixture, public ::testing::WithParamInterface<ClipCase> {
protected:
    ClippingNode* build(bool inverted, float threshold, Sprite** stencilOut = nullptr) {
        writePng("stencil.png", stencilImage());
        scene->addChild(LayerColor::create(kBlue), -1);
        Sprite* stencil = Sprite::create("stencil.png");
        stencil->setPosition(Vec2(300, 300));
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setAnchorPoint(Vec2(0, 0));
        clip->setInverted(inverted);
        clip->setAlphaThreshold(threshold);
        LayerColor* content = LayerColor::create(kRed, 200, 200);
        content->setPosition(Vec2(200, 200));
        clip->addChild(content);
        scene->addChild(clip);
        if (stencilOut) *stencilOut = stencil;
        return clip;
    }
};

TEST_P(ClippingNodeStencil, ShowsContentByTheStencilsPixels) {
    const ClipCase& c = GetParam();
    build(c.inverted, c.threshold);
    Image shot = shoot();
    // Stencil lower-left at (280, 280): square 290..310, ring 284..316.
    for (float x = 291; x < 310; x += 3)
        for (float y = 291; y < 310; y += 3) ASSERT_TRUE(sameColour(at(shot, x, y), c.square)) << x << "," << y;
    EXPECT_TRUE(sameColour(at(shot, 286, 300), c.ring));
    EXPECT_TRUE(sameColour(at(shot, 300, 314), c.ring));
    EXPECT_TRUE(sameColour(at(shot, 250, 250), c.outside));
    EXPECT_TRUE(sameColour(at(shot, 282, 300), c.margin));
    // Exactly at the square's edge.
    EXPECT_TRUE(sameColour(at(shot, 290.5f, 300), c.square));
    EXPECT_TRUE(sameColour(at(shot, 289.5f, 300), c.ring));
    // Never outside the content.
    EXPECT_TRUE(sameColour(at(shot, 150, 150), kBlue));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClippingNodeStencil,
    ::testing::Values(ClipCase{"inverted_threshold_0", true, 0.f, kBlue, kBlue, kRed, kRed},
                      ClipCase{"inverted_threshold_half", true, 0.5f, kBlue, kRed, kRed, kRed},
                      ClipCase{"plain_threshold_0", false, 0.f, kRed, kRed, kBlue, kBlue},
                      ClipCase{"plain_threshold_half", false, 0.5f, kRed, kBlue, kBlue, kBlue},
                      ClipCase{"plain_whole_geometry", false, 1.f, kRed, kRed, kRed, kBlue},
                      ClipCase{"inverted_whole_geometry", true, 1.f, kBlue, kBlue, kBlue, kRed}),
    [](const auto& info) { return std::string(info.param.name); });

using ClippingNodeMovingStencil = ClippingNodeStencil;

TEST_F(ClippingNodeMovingStencil, StencilRunsActionsAndTheHoleMovesWithIt) {
    Sprite* stencil = nullptr;
    build(true, 0.f, &stencil);
    stencil->runAction(MoveBy::create(1.f, Vec2(60, 0)));
    driver->advance(1.0);
    Image shot = shoot();
    EXPECT_TRUE(sameColour(at(shot, 300, 300), kRed));
    EXPECT_TRUE(sameColour(at(shot, 360, 300), kBlue));
    // A stencil swapped for none shows everything when inverted.
    auto* clip = driver->findFirstOf<ClippingNode>();
    clip->setStencil(nullptr);
    EXPECT_TRUE(sameColour(at(shoot(), 360, 300), kRed));
}

TEST_F(ClippingNodeMovingStencil, ClippingInsideARenderTexture) {
    writePng("stencil.png", stencilImage());
    Sprite* stencil = Sprite::create("stencil.png");
    stencil->setPosition(Vec2(30, 30));
    ClippingNode* clip = ClippingNode::create(stencil);
    clip->setInverted(true);
    clip->setAlphaThreshold(0.f);
    clip->setAnchorPoint(Vec2(0, 0));
    clip->addChild(LayerColor::create(kRed, 60, 60));
    RenderTexture* rt = RenderTexture::create(60, 60);
    rt->begin();
    rt->drawNode(clip);
    rt->end();
    Image px = rt->newImage();
    EXPECT_EQ(px.pixel(30, 30).a, 0);
    EXPECT_TRUE(sameColour(px.pixel(3, 3), kRed));
}

}  // namespace
