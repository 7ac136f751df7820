// Show-all letterboxing and window-to-design touch conversion.
#include <gtest/gtest.h>

#include "HeadlessDriver.h"

using namespace engine;

namespace {

// Checks how the fixed 1024 x 614 design area is fitted into windows of other shapes, and how
// points convert between the two. Each case gives a window size and the viewport expected in it;
// the one test body builds a driver of that size, compares the viewport and then maps points both
// ways.
struct ViewportCase {
    const char* name;
    Size frame;
    Rect viewport;  // expected, in window pixels from the top left
    friend void PrintTo(const ViewportCase& c, std::ostream* os) { *os << c.name; }
};

class Letterbox : public ::testing::TestWithParam<ViewportCase> {};

TEST_P(Letterbox, WholeDesignAreaVisibleWithBars) {
    const ViewportCase& c = GetParam();
    HeadlessDriver driver(c.frame);
    Rect v = Director::getInstance()->getViewportRect();
    EXPECT_NEAR(v.origin.x, c.viewport.origin.x, 0.01);
    EXPECT_NEAR(v.origin.y, c.viewport.origin.y, 0.01);
    EXPECT_NEAR(v.size.width, c.viewport.size.width, 0.01);
    EXPECT_NEAR(v.size.height, c.viewport.size.height, 0.01);
    EXPECT_EQ(Director::getInstance()->getVisibleSize(), Size(1024, 614));

    // Corners and centre of the viewport land on the design area's.
    Director* d = Director::getInstance();
    // Window y runs down and design y runs up, so the window's top edge maps to 614 and its bottom
    // edge to 0.
    Vec2 topLeft = d->convertToDesign(v.origin);
    Vec2 bottomRight = d->convertToDesign(Vec2(v.getMaxX(), v.getMaxY()));
    Vec2 centre = d->convertToDesign(Vec2(c.frame.width / 2, c.frame.height / 2));
    EXPECT_NEAR(topLeft.x, 0, 0.01);
    EXPECT_NEAR(topLeft.y, 614, 0.01);
    EXPECT_NEAR(bottomRight.x, 1024, 0.01);
    EXPECT_NEAR(bottomRight.y, 0, 0.01);
    EXPECT_NEAR(centre.x, 512, 0.01);
    EXPECT_NEAR(centre.y, 307, 0.01);
    Vec2 there = d->convertToFrame(Vec2(100, 50));
    Vec2 andBack = d->convertToDesign(there);
    EXPECT_NEAR(andBack.x, 100, 0.01);
    EXPECT_NEAR(andBack.y, 50, 0.01);
}

// The smaller of the two ratios sets the scale. For 2048 x 1536 that is 2048 / 1024 = 2, so the
// height is 1228 and each bar (1536 - 1228) / 2 = 154. For 2520 x 1080 it is 1080 / 614, about
// 1.759, giving a width near 1801.2 and side bars near 359.4.
INSTANTIATE_TEST_SUITE_P(
    Viewport, Letterbox,
    ::testing::Values(
        // 4:3: full width, bars above and below.
        ViewportCase{"FourByThree", Size(1024, 768), Rect(0, 77, 1024, 614)},
        ViewportCase{"TabletFourByThree", Size(2048, 1536), Rect(0, 154, 2048, 1228)},
        // 21:9: full height, bars left and right.
        ViewportCase{"TwentyOneByNine", Size(2520, 1080), Rect((2520 - 1024 * 1080 / 614.f) / 2, 0, 1024 * 1080 / 614.f, 1080)},
        ViewportCase{"DesignAspect", Size(2048, 1228), Rect(0, 0, 2048, 1228)}),
    [](const ::testing::TestParamInfo<ViewportCase>& info) { return std::string(info.param.name); });

}  // namespace
