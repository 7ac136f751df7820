// What a person sees: the main menu on a 4:3 tablet, letterboxed, read back as pixels.
#include <gtest/gtest.h>


#include "AppDriver.h"
#include "MainScene.h"
#include "core/EngineCore.h"
#include "media/Image.h"
#include "media/SdlRenderer.h"

using namespace engine;

namespace {

bool isBlack(const Color4B& c) { return c.r < 8 && c.g < 8 && c.b < 8; }

TEST(MainMenuScreenshot, FourByThreeShowsTheWholeMenuBetweenBars) {
    AppDriver::Options options;
    options.frame = Size(1024, 768);
    options.render = true;
    AppDriver app(options);
    app.bootToMainMenu();
    ASSERT_NE(app.runningLayer<MainScene>(), nullptr);
    ASSERT_NE(app.renderer(), nullptr);
    Image frame = app.renderer()->captureFrame();
    ASSERT_EQ(frame.width(), 1024);
    ASSERT_EQ(frame.height(), 768);
    // Bars of 77 pixels above and below; the picture in between.
    for (int x : {5, 512, 1018}) {
        EXPECT_TRUE(isBlack(frame.pixel(x, 30))) << x;
        EXPECT_TRUE(isBlack(frame.pixel(x, 740))) << x;
    }
    EXPECT_FALSE(isBlack(frame.pixel(512, 100)));
    EXPECT_FALSE(isBlack(frame.pixel(512, 680)));
    // The first icon stands at design (472, 366): window (472, 77 + 614 - 366).
    Vec2 at = app.renderer()->designToWindowPixel(Vec2(472, 366));
    EXPECT_NEAR(at.x, 472, 1);
    EXPECT_NEAR(at.y, 77 + 614 - 366, 1);
    EXPECT_FALSE(isBlack(frame.pixel(static_cast<int>(at.x), static_cast<int>(at.y))));
    EXPECT_FALSE(app.saveTestScreenshot("main_menu_4x3.png").empty());
}

}  // namespace

namespace {

TEST(ConsentScreenshot, ShowsThePopupOverItsBackground) {
    AppDriver::Options options;
    options.render = true;
    AppDriver app(options);
    app.bootToMainMenu(false);
    ASSERT_NE(app.renderer(), nullptr);
    Image frame = app.renderer()->captureFrame();
    // The popup's accept button and the background both show; nothing is left black.
    EXPECT_FALSE(isBlack(frame.pixel(512, 307)));
    EXPECT_FALSE(isBlack(frame.pixel(20, 20)));
    EXPECT_FALSE(app.saveTestScreenshot("consent.png").empty());
}

}  // namespace
