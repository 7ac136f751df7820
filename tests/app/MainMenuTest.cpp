// The main menu's picture, icons and characters, touched like a child would.
#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

#include "AppDriver.h"
#include "GamePlay.h"
#include "GameTavo01_01.h"
#include "GameTavo01_02.h"
#include "GameTavo01_03.h"
#include "GameTavo01_04.h"
#include "GameTavo01_05.h"
#include "GameTavo01_06.h"
#include "GameTavo01_07.h"
#include "GameTavo01_08.h"
#include "MainScene.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "services/MusicChannel.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;

namespace {

class MainMenu : public ::testing::Test {
protected:
    void SetUp() override {
        app.bootToMainMenu();
        menu = app.runningLayer<MainScene>();
        ASSERT_NE(menu, nullptr);
    }
    // A design point over the icon with that launch index.
    Vec2 iconPoint(int index) { return AppDriver::worldCentre(menu->getGameIcons()[static_cast<size_t>(index)]); }
    size_t plays(const std::string& path) { return app.timesPlayed(path); }

    AppDriver app;
    MainScene* menu = nullptr;
};

TEST_F(MainMenu, BuildsEightIconsInLaunchOrderOnAPictureWiderThanTheWindow) {
    const auto& icons = menu->getGameIcons();
    ASSERT_EQ(icons.size(), 8u);
    // Indexed by launch index: the first five stand in the upper row at y = 366, the last three in
    // the lower one at y = 189. Tags start at 1, so icon 0 carries tag 1.
    const Vec2 expected[8] = {{472, 366}, {748, 366}, {1020, 366}, {1297, 366},
                              {1569, 366}, {591, 189}, {863, 189}, {1139, 189}};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(icons[i]->getPosition(), expected[i]) << i;
        EXPECT_EQ(icons[i]->getTag(), static_cast<int>(i) + 1);
        // The icons are children of the picture, so these positions are in its space and the icons
        // move with it when it scrolls.
        EXPECT_EQ(icons[i]->getParent(), menu->getBgNode());
        EXPECT_GT(icons[i]->getContentSize().width, 0.f) << "icon frame missing: " << i;
    }
    EXPECT_GT(menu->getBgNode()->getContentSize().width, 1024.f);
    ASSERT_EQ(menu->getCharacterAnims().size(), 2u);
    EXPECT_EQ(menu->getCharacterAnims()[0]->getPosition(), Vec2(125, 266));
    EXPECT_EQ(menu->getCharacterAnims()[1]->getPosition(), Vec2(1353, 525));
    EXPECT_EQ(plays("sound/back.mp3"), 1u);
}

TEST_F(MainMenu, SmallMoveKeepsTheTapElevenPointsMakeADrag) {
    Vec2 p = iconPoint(1);
    app.touchDown(p);
    EXPECT_EQ(menu->getSelectedIcon(), 1);
    app.touchMove(p + Vec2(10, 0));
    EXPECT_EQ(menu->getSelectedIcon(), 1);
    // From +10 to -1 is 11 points since the last move but only 1 from where the finger went down.
    // The tap survives, so the distance counts from the touch-down point.
    app.touchMove(p + Vec2(-1, 0));
    EXPECT_EQ(menu->getSelectedIcon(), 1);
    // 11 points from the start is over the limit: the icon is let go, and lifting the finger on it
    // no longer launches anything.
    app.touchMove(p + Vec2(11, 0));
    EXPECT_EQ(menu->getSelectedIcon(), -1);
    app.touchUp(p + Vec2(11, 0));
    EXPECT_EQ(plays("sound/ui_base_4.mp3"), 0u) << "a drag launches nothing";
}

TEST_F(MainMenu, DraggingScrollsThePictureButNeverPastItsEnds) {
    Sprite* bg = menu->getBgNode();
    // The picture's x when its right edge meets the window's right edge; it is negative, as the
    // picture is wider than 1024.
    float minX = 1024.f - bg->getContentSize().width;
    Vec2 start(600, 300);
    app.touchDown(start);
    app.touchMove(start + Vec2(-20, 0));  // turns into a drag; the picture stays
    EXPECT_EQ(bg->getPositionX(), 0.f);
    // Scrolling counts from the move that began the drag: from -20 to -220 is 200 points, so x
    // becomes -200.
    app.touchMove(start + Vec2(-220, 0));
    EXPECT_FLOAT_EQ(bg->getPositionX(), -200.f);
    app.touchMove(start + Vec2(-3000, 0));  // beyond the far end: stays at the last accepted place
    EXPECT_FLOAT_EQ(bg->getPositionX(), -200.f);
    // Coming back from far outside must give a place strictly between the two ends again; the
    // exact x is left open.
    app.touchMove(start + Vec2(-220 - 50, 0));
    EXPECT_LT(bg->getPositionX(), 0.f);
    EXPECT_GT(bg->getPositionX(), minX);
    app.touchUp(start);
    // Back to the left end: x = 0 itself is never reached.
    app.touchDown(Vec2(100, 300));
    app.touchMove(Vec2(120, 300));
    // 780 points to the right of the last move, more than the picture has left to scroll, so this
    // would carry it past x = 0.
    app.touchMove(Vec2(900, 300));
    EXPECT_LT(bg->getPositionX(), 0.f);
    app.touchUp(Vec2(900, 300));
}

TEST_F(MainMenu, TappingACharacterPlaysItsVoiceAndReactionNeverAGame) {
    auto* tavo = menu->getCharacterAnims()[0];
    // A point 100 to the right of and above the character's position, turned from the picture's
    // space into the screen's.
    Vec2 near = tavo->getParent()->convertToWorldSpace(tavo->getPosition() + Vec2(100, 100));
    app.tap(near);
    EXPECT_EQ(plays("sound/character/tavo_smile.mp3"), 1u);
    ASSERT_NE(tavo->getCurrent(1), nullptr);
    EXPECT_EQ(menu->getSelectedIcon(), -1);
    // Tapped again with no time passed, so the first voice is still playing and has to be stopped.
    app.tap(near);
    auto stops = app.audio().eventsOf("stop");
    ASSERT_FALSE(stops.empty()) << "the first voice is stopped before the second starts";
    EXPECT_EQ(AppDriver::assetName(stops.back().path), "sound/character/tavo_smile.mp3");
    EXPECT_EQ(plays("sound/character/tavo_smile.mp3"), 2u);
    // The reaction ends and the idle animation comes back on track 0.
    app.advance(2.0);
    EXPECT_EQ(tavo->getCurrent(1), nullptr);
    EXPECT_NE(tavo->getCurrent(0), nullptr);
    // One second is about 60 frames, so more than 50 changes of pose means the idle moves in
    // nearly all of them.
    EXPECT_GT(gameplay::poseChangesOver(app, tavo, 1.0), 50) << "idling again, not frozen";
}

TEST_F(MainMenu, SecondFingerIsIgnored) {
    // The last argument is the finger's id. Finger 1 goes down and up over another icon while
    // finger 0 holds the first, and neither event may change the selection.
    app.touchDown(iconPoint(0), 0);
    app.touchDown(iconPoint(3), 1);
    EXPECT_EQ(menu->getSelectedIcon(), 0);
    app.touchUp(iconPoint(3), 1);
    EXPECT_EQ(menu->getSelectedIcon(), 0);
}

TEST_F(MainMenu, WithSoundOffMusicStillPlaysButTapsAreSilent) {
    // Switched off after the boot, when the music is already running; only the sounds of taps
    // depend on it.
    Util::getInstance()->isBackSound = false;
    auto* tavo = menu->getCharacterAnims()[0];
    app.tap(tavo->getParent()->convertToWorldSpace(tavo->getPosition()));
    EXPECT_EQ(plays("sound/character/tavo_smile.mp3"), 0u);
    EXPECT_TRUE(MusicChannel::getInstance()->isBackgroundMusicPlaying());
}

// The launch order on screen is not the numbering of the games.
class EveryIcon : public ::testing::TestWithParam<int> {};

TEST_P(EveryIcon, StartsItsGameThroughTheTouchPath) {
    const int index = GetParam();
    // Indexed by launch index. Only the first three differ from the numbering: 0 starts 01_02, 1
    // starts 01_03 and 2 starts 01_01; from 3 on, the game's number is the index plus one.
    const std::type_info* expected[8] = {&typeid(GameTavo01_02), &typeid(GameTavo01_03), &typeid(GameTavo01_01),
                                         &typeid(GameTavo01_04), &typeid(GameTavo01_05), &typeid(GameTavo01_06),
                                         &typeid(GameTavo01_07), &typeid(GameTavo01_08)};
    AppDriver app;
    app.bootToMainMenu();
    GameScene* game = gameplay::launch<GameScene>(app, index);
    ASSERT_NE(game, nullptr) << "launch index " << index << " started no game";
    // Applied to the object, typeid gives its actual class, so a different game behind the same
    // base pointer is told apart.
    EXPECT_EQ(typeid(*game), *expected[index]);
    EXPECT_EQ(app.timesPlayed("sound/ui_base_4.mp3"), 1u) << "the icon's click";
    app.advance(1.0);
    EXPECT_EQ(app.runningLayer<GameScene>(), game) << "the game runs on";
}

// Range leaves out its end, so the indices are 0 to 7, matching the eight entries of `expected`.
INSTANTIATE_TEST_SUITE_P(LaunchIndex, EveryIcon, ::testing::Range(0, 8));

}  // namespace
