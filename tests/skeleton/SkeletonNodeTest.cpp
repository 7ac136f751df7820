// The node on real pixels (SDL offscreen renderer), its bounding box, and files that are
// missing or malformed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SkeletonFixture.h"
#include "core/Scene.h"

using namespace skeleton;
using namespace skeltest;

namespace {

::testing::AssertionResult sameColour(const engine::Color4B& a, const engine::Color4B& b, int tolerance = 3) {
    // Only red, green and blue are compared, each within the tolerance, which leaves room for
    // rounding in blending. Alpha is ignored.
    auto close = [&](int u, int v) { return std::abs(u - v) <= tolerance; };
    if (close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b)) return ::testing::AssertionSuccess();
    // The casts make the stream print numbers, where a byte channel would come out as a character.
    return ::testing::AssertionFailure() << "(" << int(a.r) << "," << int(a.g) << "," << int(a.b) << ") vs ("
                                         << int(b.r) << "," << int(b.g) << "," << int(b.b) << ")";
}

}  // namespace

// Every test starts with a walker at (512, 307) over a plain grey layer, so a grey sample means
// that nothing was drawn there.
class SkeletonDrawing : public SkeletonFixture {
protected:
    bool wantsRenderer() const override { return true; }
    void SetUp() override {
        SkeletonFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the code below would go on with no scene or renderer.
        if (HasFatalFailure()) return;
        engine::LayerColor* bg = engine::LayerColor::create(kGrey);
        // The negative z order puts the background behind the walker.
        scene->addChild(bg, -1);
        walker = addWalker();
        ASSERT_NE(walker, nullptr);
    }
    // Takes design coordinates, as the tests write them, and lets the renderer map them to window
    // pixels. Flooring before the cast sends -0.5 to -1, where a plain cast would give pixel 0.
    engine::Color4B at(const engine::Image& shot, float x, float y) const {
        engine::Vec2 p = renderer->designToWindowPixel(engine::Vec2(x, y));
        return shot.pixel(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    }
    SkeletonNode* walker = nullptr;
};

TEST_F(SkeletonDrawing, DrawsEachRegionWhereItsBonePutsIt) {
    engine::Image shot = renderer->captureFrame();
    ASSERT_FALSE(shot.empty());
    EXPECT_TRUE(sameColour(at(shot, 512, 267), kBlue));    // shadow under the root
    EXPECT_TRUE(sameColour(at(shot, 512, 327), kRed));     // body
    EXPECT_TRUE(sameColour(at(shot, 552, 338), kGreen));   // flag, stored turned: its top
    EXPECT_TRUE(sameColour(at(shot, 552, 316), kYellow));  // and its bottom
    EXPECT_TRUE(sameColour(at(shot, 512, 290), kGrey));    // between shadow and body
    EXPECT_TRUE(sameColour(at(shot, 600, 327), kGrey));

    // The bounding box is what is drawn, in the parent's space.
    engine::Rect box = walker->getBoundingBox();
    // Seen from the node at (512, 307), the box reaches 16 left, 48 right, 48 down and 36 up. The
    // shadow sets its left edge and the flag its top.
    EXPECT_FLOAT_EQ(box.getMinX(), 496.f);
    EXPECT_FLOAT_EQ(box.getMaxX(), 560.f);
    EXPECT_FLOAT_EQ(box.getMinY(), 259.f);
    EXPECT_FLOAT_EQ(box.getMaxY(), 343.f);
    // Samples lie just inside and just outside the box, so a box that is too large or too small by
    // a few pixels fails.
    EXPECT_TRUE(sameColour(at(shot, box.getMinX() + 1, 267), kBlue));
    EXPECT_TRUE(sameColour(at(shot, box.getMinX() - 2, 267), kGrey));
    EXPECT_TRUE(sameColour(at(shot, 552, box.getMaxY() - 1), kGreen));
    EXPECT_TRUE(sameColour(at(shot, 552, box.getMaxY() + 2), kGrey));
}

TEST_F(SkeletonDrawing, SlotAlphaSetsHowMuchOfItsAttachmentShows) {
    // At alpha 0.5, blue over the grey 40 gives 0.5 * 0 + 0.5 * 40 = 20 for red and green, and 0.5
    // * 255 + 0.5 * 40 = 147.5 for blue, rounded to 148.
    const struct {
        float alpha;
        engine::Color4B shadow;
    } cases[] = {
        {0.f, kGrey},
        {0.5f, engine::Color4B(20, 20, 148, 255)},
        {1.f, kBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        Slot* shadow = walker->findSlot("shadow");
        ASSERT_NE(shadow, nullptr);
        // The slot is changed directly and no frame is stepped, so the capture itself has to pick
        // up the new colour.
        shadow->color.a = c.alpha;
        engine::Image shot = renderer->captureFrame();
        EXPECT_TRUE(sameColour(at(shot, 512, 267), c.shadow));
        EXPECT_TRUE(sameColour(at(shot, 512, 327), kRed));
    }
    // Naming an unknown slot returns false and does not create one, as the next check shows.
    EXPECT_FALSE(walker->setSlotColor("nose", Color4f(1, 1, 1, 0)));
    EXPECT_EQ(walker->findSlot("nose"), nullptr);
}

TEST_F(SkeletonDrawing, AnimationMovesAndSwapsWhatIsDrawn) {
    ASSERT_TRUE(walker->setAnimation(0, "2", false));
    // The animation lasts 0.5 s and does not loop, so 0.6 s is past its end and the last pose has
    // to hold.
    driver->advance(0.6);
    engine::Image shot = renderer->captureFrame();
    EXPECT_TRUE(sameColour(at(shot, 552, 327), kRed));    // body moved 40 to the right
    EXPECT_TRUE(sameColour(at(shot, 500, 327), kGrey));   // and left its old place
    EXPECT_TRUE(sameColour(at(shot, 512, 267), kGrey));   // shadow faded out
    // The body now stands at (552, 307), and the trimmed gem's centre is (100, 48) from it, which
    // gives (652, 355).
    EXPECT_TRUE(sameColour(at(shot, 652, 355), kWhite));  // gem shown on the body
    // The flag's top was at x 552 and would have moved with the body to 592.
    EXPECT_TRUE(sameColour(at(shot, 592, 338), kGrey));   // flag taken away
}

TEST_F(SkeletonDrawing, NodeOpacityAndColourTintEverySlot) {
    walker->setColor(engine::Color3B(0, 255, 0));
    engine::Image shot = renderer->captureFrame();
    // Tint multiplies channel by channel: (255, 0, 0) times (0, 255, 0) is black. That is far
    // enough from the grey background to tell a tinted body from one not drawn.
    EXPECT_TRUE(sameColour(at(shot, 512, 327), engine::Color4B(0, 0, 0, 255)));  // red times green
    EXPECT_TRUE(sameColour(at(shot, 552, 316), kGreen));                         // yellow times green
    walker->setOpacity(0);
    shot = renderer->captureFrame();
    EXPECT_TRUE(sameColour(at(shot, 512, 327), kGrey));
    EXPECT_TRUE(sameColour(at(shot, 512, 267), kGrey));
}

// Keeps the default of no renderer, so loading and its failures are tested without a GL window.
class SkeletonFiles : public SkeletonFixture {};

TEST_F(SkeletonFiles, GoodFilesMakeANodeAndLogNothing) {
    SkeletonNode* node = SkeletonNode::createWithFile("walker.json", "walker.atlas", 1.f);
    ASSERT_NE(node, nullptr);
    // SetUp clears the log as its last step, so any line here would come from creating the node.
    EXPECT_TRUE(logLines.empty());
    EXPECT_NE(node->getSkeleton().data().findAnimation("1"), nullptr);
}

TEST_F(SkeletonFiles, MissingOrMalformedFilesGiveNullAndOneLogLine) {
    std::string json = readFixture("walker.json");
    std::string atlas = readFixture("walker.atlas");
    // The broken files go into the temporary asset folder, which is searched before the fixtures.
    // The good walker files are still found behind it.
    writeText("broken.json", "{ \"bones\": [ { \"name\": ");
    writeText("half.json", json.substr(0, json.size() / 2));
    writeText("empty.json", "");
    // Keeps nine characters of the match, "size: 16,", so the atlas ends with the second number
    // missing.
    writeText("cut.atlas", atlas.substr(0, atlas.find("size: 16, 16") + 9));
    auto withPage = [&](const std::string& page) {
        std::string a = atlas;
        // 10 is the length of "walker.png", so just the page name is replaced.
        a.replace(a.find("walker.png"), 10, page);
        return a;
    };
    writeText("lost.atlas", withPage("lost.png"));
    // This file exists but cannot be decoded, unlike lost.png, which is never written.
    writeText("notpng.png", "this is not a picture");
    writeText("notpng.atlas", withPage("notpng.png"));
    writeText("climb.atlas", withPage("../walker.png"));
    // This atlas is valid by itself but has only the body, so the failure shows up while reading
    // the skeleton and the log names the JSON file.
    writeText("short.atlas", "\nwalker.png\nsize: 64,32\nbody\n  xy: 0,0\n  size: 16,16\n");
    const struct {
        const char* json;
        const char* atlas;
        const char* named;  // the file the log line must name
    } cases[] = {
        {"nobody.json", "walker.atlas", "nobody.json"},
        {"walker.json", "nobody.atlas", "nobody.atlas"},
        {"broken.json", "walker.atlas", "broken.json"},
        {"half.json", "walker.atlas", "half.json"},
        {"empty.json", "walker.atlas", "empty.json"},
        {"walker.json", "cut.atlas", "cut.atlas"},
        {"walker.json", "lost.atlas", "lost.png"},
        {"walker.json", "notpng.atlas", "notpng.png"},
        {"walker.json", "climb.atlas", "climb.atlas"},
        {"walker.json", "short.atlas", "walker.json"},  // regions the skeleton needs are missing
        {"../walker.json", "walker.atlas", "../walker.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.json) + " + " + c.atlas);
        logLines.clear();
        EXPECT_EQ(SkeletonNode::createWithFile(c.json, c.atlas, 1.f), nullptr);
        // One failure gives one line, not a report from each layer it passes through. This is an
        // ASSERT because the next line indexes the log.
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_NE(logLines[0].find(c.named), std::string::npos) << logLines[0];
    }
    // Nothing broke for the next good one.
    EXPECT_NE(SkeletonNode::createWithFile("walker.json", "walker.atlas", 1.f), nullptr);
}
