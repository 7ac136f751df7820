// Screenshots: the whole window, the design area scaled into it by show-all with black
// bars, saved as a PNG that reads back with the same colours.
#include "MediaFixture.h"

using namespace engine;
using namespace mediatest;

namespace {

// 2048 x 1536 holds the 1024 x 614 design at scale 2 (2048 x 1228): bars of 154 pixels
// above and below.
class ScreenshotLetterbox : public MediaFixture {
protected:
    Size frameSize() const override { return Size(2048, 1536); }
};

TEST_F(ScreenshotLetterbox, NamedPointsHaveTheExpectedColoursBarsIncluded) {
    scene->addChild(LayerColor::create(kWhite));
    LayerColor* red = LayerColor::create(kRed, 100, 100);
    scene->addChild(red);
    LayerColor* green = LayerColor::create(kGreen, 100, 100);
    green->setPosition(Vec2(924, 514));
    scene->addChild(green);
    // Drawn past the design area: the bars must stay black.
    LayerColor* spill = LayerColor::create(kBlue, 200, 100);
    spill->setPosition(Vec2(400, -60));
    scene->addChild(spill);

    std::string path = FileUtils::getInstance()->getWritablePath() + "shot.png";
    ASSERT_TRUE(renderer->saveScreenshot(path));
    Image shot;
    ASSERT_TRUE(shot.decode(FileUtils::getInstance()->getDataFromFile(path)));
    ASSERT_EQ(shot.width(), 2048);
    ASSERT_EQ(shot.height(), 1536);

    struct Point {
        const char* name;
        int x, y;  // window pixels, from the top left
        Color4B colour;
    };
    const Point points[] = {
        {"top bar", 1024, 70, kBlack},
        {"bottom bar", 1024, 1470, kBlack},
        {"last bar row above", 1500, 153, kBlack},
        {"first design row", 1500, 154, kWhite},
        {"last design row", 1500, 1381, kWhite},
        {"first bar row below", 1500, 1382, kBlack},
        {"design bottom-left (red)", 10, 1370, kRed},
        {"red square's top-right corner inside", 198, 1184, kRed},
        {"just past the red square", 202, 1180, kWhite},
        {"design top-right (green)", 2040, 160, kGreen},
        {"design centre", 1024, 768, kWhite},
        {"spill inside the design", 1000, 1370, kBlue},
        {"spill cut at the bar", 1000, 1400, kBlack},
    };
    for (const Point& p : points) EXPECT_TRUE(sameColour(shot.pixel(p.x, p.y), p.colour)) << p.name;
    EXPECT_EQ(renderer->designToWindowPixel(Vec2(0, 0)), Vec2(0, 1382));
    EXPECT_EQ(renderer->designToWindowPixel(Vec2(1024, 614)), Vec2(2048, 154));
}

TEST_F(ScreenshotLetterbox, UnwritablePathFailsWithALogLine) {
    EXPECT_FALSE(renderer->saveScreenshot("/nonexistent-folder/shot.png"));
    EXPECT_GE(logsMentioning("/nonexistent-folder/shot.png"), 1);
}

}  // namespace
