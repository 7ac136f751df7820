// The pause menu dims the game where a person sees it: every part of the window outside the
// panel shows the game at the dim layer's darkness, and the panel is drawn over it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GamePlay.h"
#include "GameTavo01_05.h"
#include "core/EngineCore.h"
#include "media/Image.h"
#include "media/GlRenderer.h"

using namespace engine;

namespace {

TEST(PauseMenuDim, DarkensTheWholeGameBehindThePanel) {
    auto app = gameplay::bootedApp(true, true);
    auto* game = gameplay::launch<GameTavo01_05>(*app, 4);
    ASSERT_NE(game, nullptr);
    app->advance(3.5);  // the start's fade from black is over, the box is in
    const Vec2 points[] = {{60, 200}, {960, 200}, {512, 560}, {300, 40}};
    auto pixelAt = [&](const Image& frame, const Vec2& design) {
        const Vec2 p = app->renderer()->designToWindowPixel(design);
        return frame.pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    const Image before = app->renderer()->captureFrame();
    app->tap(gameplay::pauseButtonPoint());
    ASSERT_TRUE(game->isPauseMenuOpen());
    const Image after = app->renderer()->captureFrame();
    // Black at 150 of 255 over the game leaves 105 of 255 of each colour.
    for (const Vec2& p : points) {
        const Color4B was = pixelAt(before, p), now = pixelAt(after, p);
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_NEAR(now.r, was.r * 105 / 255, 3);
        EXPECT_NEAR(now.g, was.g * 105 / 255, 3);
        EXPECT_NEAR(now.b, was.b * 105 / 255, 3);
        EXPECT_GT(was.r + was.g + was.b, 60) << "a lit part of the game, where dimming shows";
    }
    // The panel in the middle is drawn over the dim, not under it.
    const Color4B under = pixelAt(before, Vec2(512, 307)), panel = pixelAt(after, Vec2(512, 307));
    const int dimmed = (under.r + under.g + under.b) * 105 / 255;
    EXPECT_GT(std::abs(panel.r + panel.g + panel.b - dimmed), 30) << "the panel, not the dimmed game";
}

}  // namespace
