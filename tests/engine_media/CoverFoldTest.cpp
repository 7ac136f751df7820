// A translucent black layer over the whole window (a fade's cover) is folded into what was
// queued beneath it: that is darkened instead, and the frame fills a screen less. Where the
// queue cannot be darkened (something already sent, a clip or render target in the way, a
// blend that adds), the layer is drawn as a quad.
#include "FrameDifference.h"
#include "MediaFixture.h"

using namespace engine;
using namespace mediatest;
using framepixels::Difference;
using framepixels::differenceOf;
using framepixels::PixelBox;

namespace {

constexpr double kScreen = 1024.0 * 614.0;

class CoverFolding : public MediaFixture {
protected:
    // Opaque, every level of red and green, blue in a pattern.
    static Image gradient() {
        Image img(256, 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                img.setPixel(x, y, Color4B(uint8_t(x), uint8_t(y), uint8_t((x * 7 + y) & 255), 255));
        return img;
    }
    Sprite* addSprite(const std::string& name, const Vec2& at, Node* parent = nullptr) {
        Sprite* s = Sprite::create(name);
        s->setPosition(at);
        (parent ? parent : scene)->addChild(s);
        return s;
    }
    struct Shots {
        Image folded, drawn;
        GlRenderer::FrameStats foldedStats, drawnStats;
    };
    // The same frame twice: with covers folded, and with them drawn as quads.
    Shots shootBoth() {
        Shots s;
        renderer->setFoldCovers(true);
        s.folded = shoot();
        s.foldedStats = renderer->frameStats();
        renderer->setFoldCovers(false);
        s.drawn = shoot();
        s.drawnStats = renderer->frameStats();
        renderer->setFoldCovers(true);
        return s;
    }
    PixelBox boxOf(Node* node) const {
        const Rect b = node->getBoundingBox();
        const Vec2 p = renderer->designToWindowPixel(node->getParent()->convertToWorldSpace(b.origin));
        const Vec2 q = renderer->designToWindowPixel(
            node->getParent()->convertToWorldSpace(Vec2(b.getMaxX(), b.getMaxY())));
        return PixelBox{int(std::floor(std::min(p.x, q.x))), int(std::floor(std::min(p.y, q.y))),
                        int(std::ceil(std::max(p.x, q.x))), int(std::ceil(std::max(p.y, q.y)))};
    }
};

// On a window of half the design size, so that each of the 254 alphas is quick to shoot.
class CoverFoldingSmall : public CoverFolding {
protected:
    Size frameSize() const override { return Size(512, 307); }
};

// Darkening a picture's vertex colour and blending black over it are the same sum, but on
// this driver the shader's product and the blender's round differently: of an untinted
// opaque picture's levels, 0 to 10 of 256 per channel come out one lower or higher, over
// every alpha of the cover (measured 1 to 254: at most 17 % of its pixels, never by more
// than 1).
TEST_F(CoverFoldingSmall, AnOpaquePictureDarkensAsUnderTheQuadWithinOneLevelAtEveryAlpha) {
    renderer->setCountFill(true);
    writePng("gradient.png", gradient());
    Sprite* picture = addSprite("gradient.png", Vec2(512, 307));
    picture->setScale(2.f);  // a texel a pixel
    LayerColor* cover = LayerColor::create(Color4B(0, 0, 0, 1));
    scene->addChild(cover);
    const PixelBox box = boxOf(picture);
    for (int a = 1; a < 255; ++a) {
        SCOPED_TRACE(a);
        cover->setOpacity(uint8_t(a));
        const Shots s = shootBoth();
        ASSERT_EQ(s.foldedStats.folded, 1);
        ASSERT_EQ(s.drawnStats.folded, 0);
        const Difference d = differenceOf(s.folded, s.drawn, framepixels::wholeFrame(s.folded));
        ASSERT_LE(d.most, 1);
        ASSERT_LE(d.pixels, box.area() * 17 / 100);
        // A screen less: the clear and the picture are all that is filled.
        ASSERT_NEAR((s.drawnStats.pixelsFilled - s.foldedStats.pixelsFilled) / (512.0 * 307.0), 1.0, 1e-9);
        ASSERT_EQ(s.drawnStats.drawCalls - s.foldedStats.drawCalls, 1);
    }
    // The darkened level is the blend's (one level off at most), not the picture's.
    cover->setOpacity(128);
    const Image shot = shoot();
    const Vec2 p = renderer->designToWindowPixel(picture->convertToWorldSpace(Vec2(200.25f, 255.75f - 100.f)));
    EXPECT_TRUE(sameColour(shot.pixel(int(p.x), int(p.y)), Color4B(100, 50, 110, 255), 1))
        << "at " << p.x << "," << p.y;
}

// A game's start: its scene under a black layer fading out over 1 s, every frame of it
// shot with the layer folded and with it drawn. Beneath it lie what the games draw: an
// opaque background, untinted, tinted, faded and half-clear pictures, a render target's
// (premultiplied) picture, a turned one; over it a picture the layer leaves alone.
// Measured on this driver over the 60 frames: at most 22 % of the window's pixels differ, by
// one level; in the faded picture's blend with the background the roundings add up to two
// levels in at most 0.9 % (one frame; most frames none).
TEST_F(CoverFolding, EveryFrameOfAFadingCoverLooksAsDrawnAndFillsAScreenLess) {
    renderer->setCountFill(true);
    writePng("gradient.png", gradient());
    writePng("half.png", Image(64, 64, Color4B(200, 100, 50, 128)));
    scene->addChild(LayerColor::create(Color4B(40, 90, 160, 255)));
    addSprite("gradient.png", Vec2(150, 300));
    addSprite("gradient.png", Vec2(420, 300))->setColor(Color3B(200, 130, 77));
    addSprite("gradient.png", Vec2(700, 300))->setOpacity(150);
    addSprite("half.png", Vec2(900, 500))->setScale(2.f);
    addSprite("gradient.png", Vec2(900, 150))->setRotation(30.f);
    RenderTexture* target = RenderTexture::create(128, 128);
    ASSERT_NE(target, nullptr);
    target->beginWithClear(0.8f, 0.2f, 0.1f, 0.6f);
    target->end();
    target->setPosition(Vec2(60, 480));
    scene->addChild(target);
    LayerColor* cover = LayerColor::create(Color4B(0, 0, 0, 255));
    scene->addChild(cover);
    Sprite* front = addSprite("half.png", Vec2(512, 560));
    cover->runAction(Sequence::create(FadeOut::create(1.f), RemoveSelf::create()));
    const PixelBox frontBox = boxOf(front);
    int frames = 0, folded = 0;
    for (;;) {
        driver->step();
        const bool covering = cover->getParent() != nullptr;
        const uint8_t alpha = covering ? cover->getDisplayedOpacity() : 0;
        SCOPED_TRACE(int(alpha));
        const Shots s = shootBoth();
        ++frames;
        const Difference d = differenceOf(s.folded, s.drawn, framepixels::wholeFrame(s.folded));
        EXPECT_LE(d.most, 2);
        EXPECT_LE(d.pixels, int(kScreen * 0.25));
        EXPECT_LE(differenceOf(s.folded, s.drawn, framepixels::wholeFrame(s.folded), 1).pixels, int(kScreen * 0.01));
        EXPECT_EQ(differenceOf(s.folded, s.drawn, frontBox).pixels, 0);
        // Opaque, the layer hides what lies beneath (nothing of it is sent); translucent, it
        // folds and fills nothing.
        const bool translucent = alpha > 0 && alpha < 255;
        EXPECT_EQ(s.foldedStats.folded, translucent ? 1 : 0);
        folded += s.foldedStats.folded;
        EXPECT_NEAR((s.drawnStats.pixelsFilled - s.foldedStats.pixelsFilled) / kScreen, translucent ? 1.0 : 0.0, 1e-9);
        if (!covering) break;
        ASSERT_LT(frames, 100);
    }
    EXPECT_GE(folded, 58);
}

}  // namespace
