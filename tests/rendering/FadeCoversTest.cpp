// A game's launch under its fades: the transition's black layer over the menu for 1.5 s,
// then over the game, where the game's own black cover fades out beneath it. Every frame
// from the tap until both are gone (180), shot with the layers folded into what lies beneath
// and with them drawn as quads (as the renderer did before folding, byte for byte): they
// look the same within the driver's rounding, and no frame fills more than 2 screens (drawn,
// games 1 / 5: 2.87 / 2.75 over the menu, 3.75 / 3.49 under both layers; game 4: 3.99).
//
// Game 4 draws its curtain through a clip that hides nothing at first, which leaves the
// frame unsent for the layers to fold (it fills 1.99 at worst).
//
// Measured on this driver, game 1 / game 4 / game 5, the worst frame: pixels one level apart
// or more 455,498 / 501,708 / 580,764 of 628,736 (both layers mid-fade: each rounds every
// pixel anew); more than one level 537 / 24 / 44,131; more than two 9 / 0 / 24; never more
// than three.
#include <gtest/gtest.h>

#include "AppDriver.h"
#include "FrameDifference.h"
#include "GamePlay.h"
#include "GameScene.h"
#include "MainScene.h"
#include "core/EngineCore.h"
#include "media/EngineMedia.h"

using namespace engine;
using framepixels::Difference;
using framepixels::differenceOf;

namespace {

constexpr double kScreen = 1024.0 * 614.0;

struct Launch {
    const char* game;
    int icon;
};

class FadeCovers : public ::testing::TestWithParam<Launch> {};

TEST_P(FadeCovers, EveryFrameOfALaunchLooksAsWithTheLayersDrawnAndFillsAtMostTwoScreens) {
    AppDriver::Options o;
    o.render = true;  // frames drawn only when shot
    AppDriver app(o);
    ASSERT_NE(app.renderer(), nullptr);
    GlRenderer& r = *app.renderer();
    r.setCountFill(true);
    app.bootToMainMenu();

    ASSERT_TRUE(gameplay::tapGameIcon(app, GetParam().icon));
    int frames = 0, folded = 0, worstPixels = 0, worstOverOne = 0, worstOverTwo = 0, most = 0;
    double worstFill = 0;
    auto covered = [&] {
        if (dynamic_cast<TransitionScene*>(Director::getInstance()->getRunningScene())) return true;
        GameScene* game = app.runningLayer<GameScene>();
        if (!game) return false;
        for (Node* child : game->getChildren())
            if (child->getLocalZOrder() == GameScene::kZCover && dynamic_cast<LayerColor*>(child)) return true;
        return false;
    };
    while (covered() && frames < 600) {
        r.setFoldOverdraw(true);
        const Image foldedShot = r.captureFrame();
        const GlRenderer::FrameStats f = r.frameStats();
        r.setFoldOverdraw(false);
        const Image drawnShot = r.captureFrame();
        const GlRenderer::FrameStats d = r.frameStats();
        const Difference diff = differenceOf(foldedShot, drawnShot, framepixels::wholeFrame(foldedShot));
        worstPixels = std::max(worstPixels, diff.pixelsOver(0));
        worstOverOne = std::max(worstOverOne, diff.pixelsOver(1));
        worstOverTwo = std::max(worstOverTwo, diff.pixelsOver(2));
        most = std::max(most, diff.most);
        worstFill = std::max(worstFill, f.pixelsFilled / kScreen);
        folded += f.folded;
        // Each layer folded is a screen less, unless an opaque one over it hid it anyway.
        EXPECT_GE((d.pixelsFilled - f.pixelsFilled) / kScreen, -1e-6) << frames;
        EXPECT_LE((d.pixelsFilled - f.pixelsFilled) / kScreen, f.folded + 1e-6) << frames;
        ++frames;
        app.step();
    }
    EXPECT_GE(frames, 179);  // the 3 s of the transition
    EXPECT_LE(worstOverOne, int(kScreen * 0.08));
    EXPECT_LE(worstOverTwo, 64);
    EXPECT_GT(worstPixels, 0);  // the layers did fold
    EXPECT_GT(folded, frames);  // two layers in most frames
    EXPECT_LE(worstFill, 2.0);
    EXPECT_LE(most, 3);
}

INSTANTIATE_TEST_SUITE_P(Games, FadeCovers, ::testing::Values(Launch{"game1", 2}, Launch{"game4", 3}, Launch{"game5", 4}),
                         [](const ::testing::TestParamInfo<Launch>& i) { return std::string(i.param.game); });

}  // namespace
