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
        renderer->setFoldOverdraw(true);
        s.folded = shoot();
        s.foldedStats = renderer->frameStats();
        renderer->setFoldOverdraw(false);
        s.drawn = shoot();
        s.drawnStats = renderer->frameStats();
        renderer->setFoldOverdraw(true);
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
        ASSERT_LE(d.pixelsOver(0), box.area() * 17 / 100);
        // A screen less: the clear and the picture are all that is filled.
        ASSERT_NEAR((s.drawnStats.pixelsFilled - s.foldedStats.pixelsFilled) / (512.0 * 307.0), 1.0, 1e-9);
        // Drawn, the layer shares the picture's call: a solid colour draws from its page.
        ASSERT_EQ(s.foldedStats.drawCalls, s.drawnStats.drawCalls);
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
    cover->retain();  // past its removal, to see it gone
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
        EXPECT_LE(d.pixelsOver(0), int(kScreen * 0.25));
        EXPECT_LE(d.pixelsOver(1), int(kScreen * 0.01));
        EXPECT_EQ(differenceOf(s.folded, s.drawn, frontBox).most, 0);
        // Opaque, the layer hides what lies beneath (nothing of it is sent); translucent, it
        // folds and fills nothing.
        const bool translucent = alpha > 0 && alpha < 255;
        EXPECT_EQ(s.foldedStats.folded, translucent ? 1 : 0);
        folded += s.foldedStats.folded;
        EXPECT_NEAR((s.drawnStats.pixelsFilled - s.foldedStats.pixelsFilled) / kScreen, translucent ? 1.0 : 0.0, 1e-9);
        if (!covering) break;
        if (frames >= 100) break;
    }
    cover->release();
    EXPECT_LT(frames, 100);
    EXPECT_GE(folded, 58);
}

// A picture fading in over black alone (the frame's clear, an ending's black layer) is drawn
// opaque, darkened by its alpha: the black beneath is not drawn, a screen less. Measured on
// this driver, at every alpha from 1 to 254: at most 16.7 % of the picture's pixels one level
// off, never more. Over anything else it blends as ever.
TEST_F(CoverFoldingSmall, AFadedPictureOverBlackAloneIsDrawnOpaqueDarkened) {
    renderer->setCountFill(true);
    const double screen = 512.0 * 307.0;
    writePng("gradient.png", gradient());
    writePng("holed.png", [] {
        Image img = gradient();
        img.setPixel(0, 0, kClear);
        return img;
    }());
    struct Case {
        const char* what;
        Color4B beneath;  // a layer over the whole window beneath the picture (alpha 0: none)
        const char* file;
        float scale;  // of the picture, 4 x 2.4 covering the window
        bool folds;
    };
    for (const Case& c : {Case{"over the clear", kClear, "gradient.png", 1.f, true},
                          Case{"over a black layer", kBlack, "gradient.png", 1.f, true},
                          Case{"over a dark grey layer", Color4B(1, 1, 1, 255), "gradient.png", 1.f, false},
                          Case{"a picture with a clear pixel", kClear, "holed.png", 1.f, false},
                          Case{"short of the window", kClear, "gradient.png", 0.9f, false}}) {
        SCOPED_TRACE(c.what);
        scene->removeAllChildren();
        if (c.beneath.a) scene->addChild(LayerColor::create(c.beneath));
        Sprite* picture = addSprite(c.file, Vec2(512, 307));
        picture->setScaleX(4.f * c.scale);
        picture->setScaleY(2.4f * c.scale);
        int most = 0, pixels = 0;
        for (int a = 1; a < 255; a += c.folds ? 1 : 23) {
            picture->setOpacity(uint8_t(a));
            const Shots s = shootBoth();
            ASSERT_EQ(s.foldedStats.folded, c.folds ? 1 : 0) << a;
            const Difference d = differenceOf(s.folded, s.drawn, framepixels::wholeFrame(s.folded));
            most = std::max(most, d.most);
            pixels = std::max(pixels, d.pixelsOver(0));
            ASSERT_NEAR((s.drawnStats.pixelsFilled - s.foldedStats.pixelsFilled) / screen, c.folds ? 1.0 : 0.0, 1e-9)
                << a;
        }
        EXPECT_LE(most, c.folds ? 1 : 0);
        EXPECT_LE(pixels, int(screen * 0.17));
    }
}

// A stage sliding in over a scrolling background of two pictures (all opaque): what it hides
// of them is cut off and never filled, and the rest looks the same, wherever they stand.
// On this driver the cut corners' texture coordinates, computed anew, give the same pixels.
TEST_F(CoverFolding, AnOpaqueStageSlidingOverOthersCutsWhatItHidesFromThem) {
    renderer->setCountFill(true);
    writePng("gradient.png", gradient());
    struct Case {
        const char* what;
        float scroll;  // of the background pair, to the left
        float stageX;  // the sliding stage's left edge
        float stageHeight;  // its height, the window's 614 or less
        uint8_t stageOpacity;
        double hidden;  // screens of the background not filled
    };
    const double W = 1024;
    for (const Case& c : std::vector<Case>{
             {"covering the second picture's right part", 100.3f, 600.5f, 614, 255, (923.7 - 600.5) / W},
             {"covering the whole second and part of the first", 30.75f, 400.25f, 614, 255, (993.25 - 400.25) / W},
             {"over the seam", 0, 512, 614, 255, 512 / W},
             {"short of the window's height", 100.3f, 600.5f, 600, 255, 0},
             {"faded", 100.3f, 600.5f, 614, 200, 0},
         }) {
        SCOPED_TRACE(c.what);
        scene->removeAllChildren();
        for (int i = 0; i < 2; ++i) {
            Sprite* back = addSprite("gradient.png", Vec2(256.f + 512.f * float(i) - c.scroll, 307));
            back->setScaleX(2.f);
            back->setScaleY(2.4f);
        }
        Sprite* stage = addSprite("gradient.png", Vec2(c.stageX + 512.f, c.stageHeight / 2));
        stage->setScaleX(4.f);
        stage->setScaleY(c.stageHeight / 256.f);
        stage->setRotation(180.f);
        stage->setOpacity(c.stageOpacity);
        const Shots s = shootBoth();
        const Difference d = differenceOf(s.folded, s.drawn, framepixels::wholeFrame(s.folded));
        EXPECT_EQ(d.most, 0);
        EXPECT_NEAR((s.drawnStats.pixelsFilled - s.foldedStats.pixelsFilled) / kScreen, c.hidden, 1e-4);
        EXPECT_EQ(s.foldedStats.drawCalls, s.drawnStats.drawCalls);
    }
}

// An inverted clip whose stencil lies beside its content (a curtain's eraser waiting below
// it) hides nothing and sends nothing: a layer over the whole window after it still folds.
// Where its stencil does reach the content, the clip is sent and the layer is drawn.
TEST_F(CoverFolding, AClipThatHidesNothingLeavesTheFrameToFold) {
    renderer->setCountFill(true);
    writePng("white.png", Image(100, 100, kWhite));
    for (const bool meets : {false, true}) {
        SCOPED_TRACE(meets ? "its stencil over the content" : "its stencil beside the content");
        scene->removeAllChildren();
        scene->addChild(LayerColor::create(Color4B(200, 200, 0, 255)));
        Sprite* stencil = Sprite::create("white.png");
        stencil->setPosition(meets ? Vec2(200, 200) : Vec2(800, 500));
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setAnchorPoint(Vec2(0, 0));
        clip->setInverted(true);
        LayerColor* red = LayerColor::create(kRed, 200, 200);
        red->setPosition(Vec2(100, 100));
        clip->addChild(red);
        scene->addChild(clip);
        scene->addChild(LayerColor::create(Color4B(0, 0, 0, 128)));
        const Shots s = shootBoth();
        EXPECT_EQ(s.foldedStats.folded, meets ? 0 : 1);
        EXPECT_NEAR((s.drawnStats.pixelsFilled - s.foldedStats.pixelsFilled) / kScreen, meets ? 0.0 : 1.0, 1e-9);
        EXPECT_LE(differenceOf(s.folded, s.drawn, framepixels::wholeFrame(s.folded)).most, 1);
        EXPECT_TRUE(sameColour(at(s.folded, 120, 120), Color4B(127, 0, 0, 255), 1));
        EXPECT_TRUE(sameColour(at(s.folded, 200, 200), meets ? Color4B(100, 100, 0, 255) : Color4B(127, 0, 0, 255), 1));
        EXPECT_TRUE(sameColour(at(s.folded, 600, 400), Color4B(100, 100, 0, 255), 1));
    }
}

// Runs a step of its own in the frame while it is drawn (drawing into a render target).
class DrawsInTheFrame : public Node {
public:
    std::function<void()> step;
    void draw(Renderer*, const AffineTransform&) override {
        if (step) step();
    }
};

// Where what lies beneath cannot be darkened, the layer is drawn as a quad and looks as it
// always did: over a yellow background (200, 200, 0) a black layer at alpha 128 leaves
// (100, 100, 0) where nothing else lies.
TEST_F(CoverFolding, WhereTheQueueCannotBeDarkenedTheLayerIsDrawnAndLooksRight) {
    renderer->setCountFill(true);
    writePng("white.png", Image(100, 100, kWhite));
    writePng("olive.png", Image(100, 100, Color4B(100, 100, 0, 255)));
    writePng("faint.png", Image(100, 100, Color4B(255, 255, 255, 64)));
    const Color4B background(200, 200, 0, 255), darkened(100, 100, 0, 255);
    struct Probe {
        Vec2 at;
        Color4B seen;
    };
    struct Case {
        const char* what;
        // Adds what lies beneath; returns the layer's parent (the scene, or a clip's content).
        std::function<Node*()> beneath;
        Color4B layer;
        std::vector<Probe> probes;
    };
    RenderTexture* target = nullptr;
    auto clipOf = [&](const Vec2& at) {
        Sprite* stencil = Sprite::create("white.png");
        stencil->setPosition(at);
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setAnchorPoint(Vec2(0, 0));
        scene->addChild(clip);
        return clip;
    };
    const Color4B black128(0, 0, 0, 128), none(0, 0, 0, 0);
    // A target of 200 x 200 at (300, 300): red in its lower left quarter, then the layer
    // over all of it; where it was clear, the layer's alpha stays in it.
    auto paintTarget = [&] {
        target->beginWithClear(0, 0, 0, 0);
        target->drawNode(LayerColor::create(kRed, 100, 100));
        target->drawNode(LayerColor::create(black128, 200, 200));
        target->end();
    };
    auto showTarget = [&] {
        target = RenderTexture::create(200, 200);
        target->retain();
        target->setPosition(Vec2(300, 300));
        scene->addChild(target);
    };
    // A picture of 100 x 100 at (300, 300) drawn with a blend of its own.
    auto blended = [&](const char* file, const BlendFunc& blend) {
        return [&, file, blend]() -> Node* {
            Sprite* s = Sprite::create(file);
            s->setPosition(Vec2(300, 300));
            s->setBlendFunc(blend);
            scene->addChild(s);
            return scene;
        };
    };
    // A render target of 100 x 100 filled with yellow of this level.
    auto fillTarget = [&](float level) {
        target = RenderTexture::create(100, 100);
        target->retain();
        target->clear(level, level, 0, 1);
    };
    const std::vector<Probe> targetProbes{
        {Vec2(250, 250), Color4B(127, 0, 0, 255)}, {Vec2(350, 350), darkened}, {Vec2(500, 500), background}};
    for (const Case& c : std::vector<Case>{
             {"a clip drawn before it (already sent)",
              [&] {
                  ClippingNode* clip = clipOf(Vec2(300, 300));
                  LayerColor* red = LayerColor::create(kRed, 400, 400);
                  red->setPosition(Vec2(100, 100));
                  clip->addChild(red);
                  return scene;
              },
              black128, {{Vec2(300, 300), Color4B(127, 0, 0, 255)}, {Vec2(200, 200), darkened}}},
             {"inside a clip", [&] { return clipOf(Vec2(300, 300)); }, black128,
              {{Vec2(300, 300), darkened}, {Vec2(200, 200), background}}},
             {"a render target drawn in the frame",
              [&] {
                  target = RenderTexture::create(100, 100);
                  target->retain();
                  auto* drawer = new DrawsInTheFrame();
                  drawer->autorelease();
                  drawer->step = [&] {
                      target->beginWithClear(0, 0, 1, 1);
                      target->end();
                  };
                  scene->addChild(drawer);
                  target->setPosition(Vec2(600, 100));
                  scene->addChild(target);
                  return scene;
              },
              black128, {{Vec2(600, 100), Color4B(0, 0, 127, 255)}, {Vec2(200, 200), darkened}}},
             {"an additive picture beneath (its sum is clamped)", blended("olive.png", BlendFunc::ADDITIVE), black128, {{Vec2(300, 300), Color4B(127, 127, 0, 255)}, {Vec2(200, 200), darkened}}},
             {"a render target's picture added beneath (clamped too)",
              [&] {
                  fillTarget(0.4f);
                  target->getSprite()->setBlendFunc(BlendFunc::ADDITIVE);
                  target->setPosition(Vec2(300, 300));
                  scene->addChild(target);
                  return scene;
              },
              black128, {{Vec2(300, 300), Color4B(127, 127, 0, 255)}, {Vec2(200, 200), darkened}}},
             {"a mesh brighter than its alpha over a render target's picture (clamped too)",
              [&] {
                  fillTarget(0.5f);
                  auto* mesh = new DrawsInTheFrame();
                  mesh->autorelease();
                  mesh->step = [&] {
                      const Color4B c(255, 255, 255, 64);
                      const TexturedVertex v[4] = {{Vec2(250, 250), Vec2(0, 0), c}, {Vec2(350, 250), Vec2(1, 0), c},
                                                   {Vec2(350, 350), Vec2(1, 1), c}, {Vec2(250, 350), Vec2(0, 1), c}};
                      const int idx[6] = {0, 1, 2, 0, 2, 3};
                      renderer->drawTrianglesBlended(target->getTexture(), v, 4, idx, 6, BlendFunc::ALPHA_PREMULTIPLIED);
                  };
                  scene->addChild(mesh);
                  return scene;
              },
              black128, {{Vec2(300, 300), Color4B(127, 127, 0, 255)}, {Vec2(200, 200), darkened}}},
             {"straight-alpha texels weighed as premultiplied (clamped too)",
              blended("faint.png", BlendFunc::ALPHA_PREMULTIPLIED), black128, {{Vec2(300, 300), Color4B(127, 127, 127, 255)}, {Vec2(200, 200), darkened}}},
             {"into a render target, between frames",
              [&] {
                  showTarget();
                  paintTarget();
                  return scene;
              },
              none, targetProbes},
             {"into a render target, in the frame",
              [&] {
                  showTarget();
                  auto* drawer = new DrawsInTheFrame();
                  drawer->autorelease();
                  drawer->step = paintTarget;
                  scene->addChild(drawer, -1);
                  return scene;
              },
              none, targetProbes},
             {"a white layer", [&] { return scene; }, Color4B(255, 255, 255, 128),
              {{Vec2(200, 200), Color4B(228, 228, 128, 255)}}},
         }) {
        SCOPED_TRACE(c.what);
        scene->removeAllChildren();
        scene->addChild(LayerColor::create(background));
        Node* parent = c.beneath();
        parent->addChild(LayerColor::create(c.layer));
        driver->step();
        // Drawn as with folding off: the same fill and the same pixels.
        const Shots s = shootBoth();
        EXPECT_EQ(s.foldedStats.folded, 0);
        EXPECT_NEAR(s.foldedStats.pixelsFilled, s.drawnStats.pixelsFilled, 1e-6);
        EXPECT_EQ(differenceOf(s.folded, s.drawn, framepixels::wholeFrame(s.folded)).most, 0);
        for (const Probe& p : c.probes)
            EXPECT_TRUE(sameColour(at(s.folded, p.at.x, p.at.y), p.seen, 1)) << p.at.x << "," << p.at.y;
        if (target) {
            target->release();
            target = nullptr;
        }
    }
}

}  // namespace
